// The driver's float-to-integer conversions. A C++ conversion of a float that is not a number or
// lies outside the integer's range is undefined, and the chip's own values (colours, depths,
// window positions) come from application input, so every such conversion of the driver goes
// through one of these: each is defined for every float, NaN giving 0 and a value beyond the range
// giving the range's end. The arithmetic stays in single precision under the build's SSE flags
// (v + 0.5 is the float sum), so the software path gives the same integers on every machine.
//
//   truncate   toward zero                          __glTruncToInt, __glTruncToUint
//   nearest    truncate(v + 0.5)                    __glNearestToInt
//   rounding   the rounding mode in force (lrint)   __glRoundToInt
//   dither     (truncate(v x 16 + 0.5) + d) >> 4    __glDitherToInt
#pragma once

#include <cmath>
#include <cstdint>

#include "IcdTypes.h"

// trunc(v) clamped to [lo, hi]; NaN gives 0 clamped to [lo, hi]. Comparisons are made in the
// type of v, so a bound that the type cannot hold exactly (2^31 - 1 as a float is 2^31) is never
// passed to the conversion.
template <typename F> inline GLint __glTruncToIntIn(F v, GLint lo, GLint hi) {
    if (!(v == v)) {
        return 0 < lo ? lo : (0 > hi ? hi : 0);
    }
    if (v <= static_cast<F>(lo)) {
        return lo;
    }
    if (v >= static_cast<F>(hi)) {
        // static_cast<F>(hi) may round up past hi: the conversion below is only reached by values
        // that lie under it, which fit.
        return hi;
    }
    return static_cast<GLint>(v);
}

// trunc(v) as a GLint, saturated; NaN gives 0.
template <typename F> inline GLint __glTruncToInt(F v) {
    return __glTruncToIntIn(v, INT32_MIN, INT32_MAX);
}

// trunc(v) as an unsigned value in [0, max]: NaN, negative values and -0 give 0, values above max
// give max.
template <typename F> inline GLuint __glTruncToUint(F v, GLuint max) {
    if (!(v > F(0))) {
        return 0;
    }
    if (v >= static_cast<F>(max)) {
        return max;
    }
    return static_cast<GLuint>(v);
}

// The nearest integer as the software path rounds: truncate(v + 0.5), so that 2.5 gives 3 and
// -0.7 gives 0 (the sum is truncated toward zero).
inline GLint __glNearestToInt(GLfloat v) {
    return __glTruncToInt(v + 0.5f);
}

// The integer the floating-point rounding mode in force gives (to nearest, ties to even, unless
// the application changed it), saturated; NaN gives 0.
inline GLint __glRoundToInt(GLfloat v) {
    return __glTruncToInt(std::nearbyint(v));
}

// A component dithered at a pixel whose entry of the 4 x 4 dither matrix is `dither` (0..15):
// the component in sixteenths, rounded, plus the entry, then the whole part (an arithmetic
// shift). The sixteenths saturate 15 below the integer range, so adding the entry cannot wrap.
inline GLint __glDitherToInt(GLfloat v, GLint dither) {
    return (__glTruncToIntIn(v * 16.0f + 0.5f, INT32_MIN, INT32_MAX - 15) + dither) >> 4;
}
