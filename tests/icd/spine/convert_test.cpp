// The driver's float-to-integer conversions: every float has a defined result, NaN 0 and values
// beyond the range the range's end; in range they truncate, round half up, follow the rounding
// mode or dither as their comments say. Expected values are worked out by hand from the rules.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <limits>

#include "icd/spine/convert.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

struct IntCase {
    float value;
    GLint trunc, nearest, round;
};

// round is the default mode (to nearest, ties to even); nearest is truncate(v + 0.5) in float.
const IntCase kIntCases[] = {
    {0.0f, 0, 0, 0},
    {-0.0f, 0, 0, 0},
    {2.5f, 2, 3, 2}, // ties: nearest goes up, rounding to the even neighbour
    {3.5f, 3, 4, 4},
    {-0.7f, 0, 0, -1},       // -0.7 + 0.5 = -0.2 truncates to 0
    {-1.5f, -1, -1, -2},     // -1.5 + 0.5 = -1.0
    {127.5f, 127, 128, 128}, // the alpha reference 0.5 x 255
    {0.49999997f, 0, 1, 0},  // the float sum 0.49999997 + 0.5 rounds to 1.0
    {2147483520.0f, 2147483520, 2147483520, 2147483520}, // the largest float below 2^31
    {2147483648.0f, INT32_MAX, INT32_MAX, INT32_MAX},    // 2^31: one past the range
    {-2147483648.0f, INT32_MIN, INT32_MIN, INT32_MIN},   // -2^31 fits
    {-3.0e9f, INT32_MIN, INT32_MIN, INT32_MIN},
    {kInf, INT32_MAX, INT32_MAX, INT32_MAX},
    {-kInf, INT32_MIN, INT32_MIN, INT32_MIN},
    {kNaN, 0, 0, 0},
    {-kNaN, 0, 0, 0},
};

TEST(Convert, IntegersOfEveryFloat) {
    for (const IntCase& c : kIntCases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(__glTruncToInt(c.value), c.trunc);
        EXPECT_EQ(__glNearestToInt(c.value), c.nearest);
        EXPECT_EQ(__glRoundToInt(c.value), c.round);
    }
}

TEST(Convert, RoundingFollowsTheModeInForce) {
    const int saved = std::fegetround();
    ASSERT_EQ(std::fesetround(FE_UPWARD), 0);
    const GLint up = __glRoundToInt(127.25f);
    std::fesetround(FE_TOWARDZERO);
    const GLint down = __glRoundToInt(127.75f);
    std::fesetround(saved);
    EXPECT_EQ(up, 128);
    EXPECT_EQ(down, 127);
}

struct UintCase {
    double value;
    GLuint max;
    GLuint expected;
};

const UintCase kUintCases[] = {
    {0.0, 0xFFFF, 0},
    {-0.0, 0xFFFF, 0},
    {-1.0, 0xFFFF, 0},
    {32767.9, 0xFFFF, 32767},
    {65535.0, 0xFFFF, 0xFFFF},
    {65535.5, 0xFFFF, 0xFFFF},
    {65536.0, 0xFFFF, 0xFFFF},
    {1.0e30, 0xFFFFFF, 0xFFFFFF},
    {16777214.5, 0xFFFFFF, 16777214},
    {4294967295.0, 0xFFFFFFFF, 0xFFFFFFFF},
    {2147483648.0, 0xFFFFFFFF, 0x80000000u}, // beyond the signed range, still in the unsigned one
    {std::numeric_limits<double>::quiet_NaN(), 0xFFFF, 0},
    {-1.0 / 0.0, 0xFFFF, 0},
};

TEST(Convert, UnsignedIntegersInARange) {
    for (const UintCase& c : kUintCases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(__glTruncToUint(c.value, c.max), c.expected);
        EXPECT_EQ(__glTruncToUint(static_cast<float>(c.value), c.max),
                  __glTruncToUint(static_cast<double>(static_cast<float>(c.value)), c.max));
    }
}

TEST(Convert, RangesGiveTheirEnds) {
    EXPECT_EQ(__glTruncToIntIn(-5.5f, 0, 255), 0);
    EXPECT_EQ(__glTruncToIntIn(300.0f, 0, 255), 255);
    EXPECT_EQ(__glTruncToIntIn(254.9f, 0, 255), 254);
    EXPECT_EQ(__glTruncToIntIn(kNaN, 0, 255), 0);
    EXPECT_EQ(__glTruncToIntIn(kNaN, 3, 255), 3) << "NaN counts as 0, held to the range";
}

// (truncate(v x 16 + 0.5) + d) >> 4, worked out: 31.4 x 16 = 502.4, + 0.5 truncates to 502.
TEST(Convert, DitherAddsSixteenthsBeforeTheWholePart) {
    struct Case {
        float value;
        GLint dither, expected;
    } cases[] = {
        {31.4f, 0, 31}, {31.4f, 10, 32},       {31.4f, 9, 31}, // 502 + 9 = 511 -> 31; + 10 -> 32
        {30.7f, 0, 30}, {30.7f, 5, 31},        {30.7f, 4, 30}, // 491.7 -> 491; + 5 = 496 -> 31
        {0.0f, 15, 0},  {-0.1f, 0, -1},        {-0.1f, 15, 0}, // -1.1 truncates to -1; -1 >> 4 = -1
        {kNaN, 15, 0},  {kInf, 15, 0x7FFFFFF}, {-kInf, 0, INT32_MIN >> 4},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(__glDitherToInt(c.value, c.dither), c.expected) << c.value << " + " << c.dither;
    }
}

} // namespace
