// The driver's float-to-integer conversions: every float and double has a defined result. NaN
// gives 0 and a value beyond the integer type's range gives the nearest end of that range; a
// plain cast of such a value is undefined (x86 answers 0x80000000 for a 32-bit int and leaves
// narrower and unsigned types to chance). Each takes a double, which holds every float exactly.
#pragma once

#include <cmath>
#include <concepts>
#include <limits>

// Toward zero, saturated; NaN gives 0.
template <std::integral I> constexpr I __glTruncate(double value) {
    constexpr double lo = static_cast<double>(std::numeric_limits<I>::min());
    constexpr double hi = static_cast<double>(std::numeric_limits<I>::max());
    // Strictly inside (lo, hi) the truncated value fits; hi may be the type's maximum rounded up
    // (2^63 for a 64-bit int), so its end is taken by the saturating branch.
    if (value > lo && value < hi) {
        return static_cast<I>(value);
    }
    if (value <= lo) {
        return std::numeric_limits<I>::min();
    }
    if (value >= hi) {
        return std::numeric_limits<I>::max();
    }
    return 0; // NaN
}

// The nearest integer with halves rounded up (2.5 gives 3, -2.5 gives -2), saturated; NaN gives
// 0. value - floor(value) is exact in double, so no tie is decided by a rounding of the sum.
template <std::integral I> inline I __glNearest(double value) {
    const double below = std::floor(value);
    return __glTruncate<I>(value - below >= 0.5 ? below + 1.0 : below);
}
