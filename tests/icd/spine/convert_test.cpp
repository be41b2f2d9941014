// The driver's float-to-integer conversions: both sides of each end of the range, the halves of
// the nearest rounding, infinities and NaN, for the types the driver converts to. Expected values
// are written out by hand: toward zero or halves up, then the type's end when beyond it.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "icd/spine/convert.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

template <typename I> struct Case {
    double given;
    I truncated, nearest;
};

template <typename I> void Check(const Case<I>* cases, size_t count) {
    for (size_t k = 0; k < count; ++k) {
        const Case<I>& c = cases[k];
        EXPECT_EQ(__glTruncate<I>(c.given), c.truncated)
            << std::hexfloat << c.given << " toward zero: 0x" << std::hex
            << std::int64_t(__glTruncate<I>(c.given));
        EXPECT_EQ(__glNearest<I>(c.given), c.nearest)
            << std::hexfloat << c.given << " nearest: 0x" << std::hex
            << std::int64_t(__glNearest<I>(c.given));
    }
}

TEST(Convert, SignedThirtyTwoBits) {
    constexpr std::int32_t kMax = 0x7FFFFFFF, kMin = -0x7FFFFFFF - 1;
    const Case<std::int32_t> cases[] = {
        {0.0, 0, 0},
        {-0.0, 0, 0},
        {2.5, 2, 3},
        {-2.5, -2, -2},
        {-2.5000001, -2, -3},
        {0.49999999999999994, 0, 0}, // the largest double below 0.5: a sum with 0.5 rounds to 1
        {2147483646.5, 0x7FFFFFFE, kMax},
        {2147483647.0, kMax, kMax},
        {2147483647.75, kMax, kMax},
        {2147483648.0, kMax, kMax}, // float(0x7FFFFFFF)
        {1e30, kMax, kMax},
        {kInf, kMax, kMax},
        {-2147483647.5, -0x7FFFFFFF, -0x7FFFFFFF},
        {-2147483648.0, kMin, kMin},
        {-2147483648.75, kMin, kMin},
        {-2147483649.0, kMin, kMin},
        {-kInf, kMin, kMin},
        {kNaN, 0, 0},
        {-kNaN, 0, 0},
    };
    Check(cases, std::size(cases));
}

TEST(Convert, UnsignedAndNarrowTypes) {
    const Case<std::uint32_t> words[] = {
        {-0.75, 0, 0},
        {-0.25, 0, 0},
        {-1.0, 0, 0},
        {-kInf, 0, 0},
        {4294967294.5, 0xFFFFFFFE, 0xFFFFFFFF},
        {4294967295.0, 0xFFFFFFFF, 0xFFFFFFFF},
        {4294967296.0, 0xFFFFFFFF, 0xFFFFFFFF},
        {kInf, 0xFFFFFFFF, 0xFFFFFFFF},
        {kNaN, 0, 0},
    };
    Check(words, std::size(words));
    const Case<std::uint8_t> bytes[] = {
        {254.5, 254, 255}, {255.0, 255, 255}, {255.5, 255, 255}, {256.0, 255, 255},
        {-0.5, 0, 0},      {-1.0, 0, 0},      {kNaN, 0, 0},
    };
    Check(bytes, std::size(bytes));
    const Case<std::int16_t> shorts[] = {
        {32767.0, 32767, 32767},    {32768.0, 32767, 32767},    {-32768.0, -32768, -32768},
        {-32769.0, -32768, -32768}, {-32768.5, -32768, -32768},
    };
    Check(shorts, std::size(shorts));
}

// 2^63 is the 64-bit maximum rounded up to a double: it and everything above saturate, the
// largest double below it converts exactly.
TEST(Convert, SixtyFourBitsAtTheRoundedMaximum) {
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    const Case<std::int64_t> cases[] = {
        {9223372036854774784.0, 0x7FFFFFFFFFFFFC00, 0x7FFFFFFFFFFFFC00},
        {9223372036854775808.0, kMax, kMax},
        {-9223372036854775808.0, kMin, kMin},
        {-9223372036854777856.0, kMin, kMin},
    };
    Check(cases, std::size(cases));
    static_assert(__glTruncate<std::int32_t>(-7.9) == -7, "usable in constant expressions");
}

} // namespace
