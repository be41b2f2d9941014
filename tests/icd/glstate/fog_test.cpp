// Fog: the glFog parameter checks in the float and integer forms, the defaults, the fog factor
// by mode, and the blending of a fragment with the fog colour by factor and by depth.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "tests/icd/support/float_values.h"
#include "tests/icd/support/gl_state_fixture.h"

namespace {

using kvxtest::ContextFormat;
using kvxtest::GlStateFixture;
using kvxtest::kInf;
using kvxtest::kNaN;

// A freshly created context must hold these values before any glFog call. The fog colour is all
// zeros, so the comparison holds whatever scale the colour buffer applies to stored colours.
TEST_F(GlStateFixture, FogDefaults) {
    CreateContext();
    EXPECT_EQ(gc->fog.fogMode, GLenum(GL_EXP));
    EXPECT_EQ(gc->fog.fogDensity, 1.0f);
    EXPECT_EQ(gc->fog.fogStart, 0.0f);
    EXPECT_EQ(gc->fog.fogEnd, 1.0f);
    EXPECT_EQ(gc->fog.fogIndex, 0.0f);
    EXPECT_EQ(kvxtest::Vec(gc->fog.fogColor), (std::vector<GLfloat>{0, 0, 0, 0}));
}

// The rows run in order on one context, so accepted values stay in place for the rows that follow.
// A refused command has to leave the whole fog state byte for byte as it was, not just the field
// it names.
TEST_F(GlStateFixture, FogParameterChecks) {
    CreateContext();
    struct Case {
        const char* what;
        std::function<void()> command;
        GLenum error;
    };
    const GLfloat color[4] = {1, 1, 1, 1};
    // Negative zero passes while a NaN with its sign bit set is refused. A plain v < 0 is false
    // for both, so that comparison alone cannot meet these rows. Mode 2050 is one above GL_EXP2
    // (2049), and GL_FOG_INDEX - 1 is GL_FOG, which is an enable and not a glFog parameter.
    const std::vector<Case> cases = {
        {"density -0.5", [] { __glImmFogf(GL_FOG_DENSITY, -0.5f); }, GL_INVALID_VALUE},
        {"density -NaN", [] { __glImmFogf(GL_FOG_DENSITY, -kNaN); }, GL_INVALID_VALUE},
        {"density int -1", [] { __glImmFogi(GL_FOG_DENSITY, -1); }, GL_INVALID_VALUE},
        {"density -0.0", [] { __glImmFogf(GL_FOG_DENSITY, -0.0f); }, GL_NO_ERROR},
        {"start -10", [] { __glImmFogf(GL_FOG_START, -10.0f); }, GL_NO_ERROR},
        {"mode 2050", [] { __glImmFogi(GL_FOG_MODE, 2050); }, GL_INVALID_ENUM},
        {"mode NaN", [] { __glImmFogf(GL_FOG_MODE, kNaN); }, GL_INVALID_ENUM},
        {"mode 1e10", [] { __glImmFogf(GL_FOG_MODE, 1e10f); }, GL_INVALID_ENUM},
        {"scalar colour", [] { __glImmFogf(GL_FOG_COLOR, 1.0f); }, GL_INVALID_ENUM},
        {"scalar int colour", [] { __glImmFogi(GL_FOG_COLOR, 1); }, GL_INVALID_ENUM},
        {"unknown name", [&] { __glImmFogfv(GL_FOG_HINT, color); }, GL_INVALID_ENUM},
        {"unknown scalar name", [] { __glImmFogf(GL_FOG_INDEX - 1, 1.0f); }, GL_INVALID_ENUM},
    };
    for (const Case& c : cases) {
        // The copy is taken anew for each row because the accepted rows change the state in
        // between.
        const __GLFogState before = gc->fog;
        c.command();
        // Reading the error also has to clear it: the accepted row for density -0.0 follows
        // refused ones and expects GL_NO_ERROR.
        EXPECT_EQ(TakeError(), c.error) << c.what;
        if (c.error != GL_NO_ERROR) {
            EXPECT_EQ(0, std::memcmp(&before, &gc->fog, sizeof(before))) << c.what;
        }
    }
    // The value of the accepted start row is still there after the refused rows behind it.
    EXPECT_EQ(gc->fog.fogStart, -10.0f);

    // The float mode is truncated toward zero before it is compared.
    struct Mode {
        GLfloat given;
        GLenum mode;
    };
    // 2048.7 tells truncation from rounding: truncated it is 2048, GL_EXP, while rounded to
    // nearest it would be 2049, GL_EXP2.
    const Mode modes[] = {{9729.0f, GL_LINEAR}, {2048.7f, GL_EXP}, {2049.0f, GL_EXP2}};
    for (const Mode& m : modes) {
        __glImmFogf(GL_FOG_MODE, m.given);
        EXPECT_EQ(TakeError(), GL_NO_ERROR);
        EXPECT_EQ(gc->fog.fogMode, m.mode) << m.given;
    }

    // The arguments are valid, so being between Begin and End is the sole reason to refuse. Start
    // keeps the -10 from the table and does not become 3.
    EnterBeginEnd();
    __glImmFogf(GL_FOG_START, 3.0f);
    __glImmFogfv(GL_FOG_COLOR, color);
    LeaveBeginEnd();
    EXPECT_EQ(TakeError(), GL_INVALID_OPERATION);
    EXPECT_EQ(gc->fog.fogStart, -10.0f);
}

TEST_F(GlStateFixture, FogColourIsClampedAndOnlyItQueuesTheHook) {
    CreateContext(); // hardware scale 248, 252, 248, 255
    InstallRecordingStateHooks();
    // Density and mode are set first, while the queue is still empty, to show that neither of them
    // queues a hook.
    __glImmFogf(GL_FOG_DENSITY, 0.5f);
    __glImmFogi(GL_FOG_MODE, GL_LINEAR);
    EXPECT_TRUE(QueuedHookSlots().empty());
    // The colour is clamped to 0..1 and then scaled by the channel maxima: 2 becomes 1 x 248, -1
    // becomes 0, 0.5 becomes 124 and alpha 1 becomes 255.
    const GLfloat color[4] = {2, -1, 0.5f, 1};
    __glImmFogfv(GL_FOG_COLOR, color);
    EXPECT_EQ(kvxtest::Vec(gc->fog.fogColor), (std::vector<GLfloat>{248, 0, 124, 255}));
    EXPECT_EQ(QueuedHookSlots(), std::vector<int>{15});
    // Integer components map the largest int to 1.0, so 0x3FFFFFFF is about one half and gives
    // about 124 of 248. The small negative value ends at 0 after the clamp.
    const GLint half[4] = {0x3FFFFFFF, -5, 0x7FFFFFFF, 0};
    __glImmFogiv(GL_FOG_COLOR, half);
    EXPECT_NEAR(gc->fog.fogColor[0], 124.0f, 1e-3);
    EXPECT_EQ(gc->fog.fogColor[1], 0.0f);
    EXPECT_EQ(gc->fog.fogColor[2], 248.0f);
    GLfloat back[4];
    // The query undoes the scaling: the stored 124 divided by 248 comes back as about 0.5.
    __glImmGetFloatv(GL_FOG_COLOR, back);
    EXPECT_NEAR(back[0], 0.5f, 1e-6);
}

TEST_F(GlStateFixture, FogIndexIsMaskedToTheFormatsBits) {
    ContextFormat format;
    format.rgba = false;
    format.colorBits = 8;
    CreateContext(format);
    struct Case {
        std::function<void()> command;
        GLfloat stored;
    };
    // The value is truncated to an integer first and then cut to the low 8 bits. 300 is 0x12C,
    // which leaves 0x2C = 44; -1.5 becomes -1, whose bits are all set, which leaves 255.
    const Case cases[] = {
        {[] { __glImmFogi(GL_FOG_INDEX, 300); }, 44.0f},
        {[] { __glImmFogf(GL_FOG_INDEX, 12.9f); }, 12.0f},
        {[] { __glImmFogf(GL_FOG_INDEX, -1.5f); }, 255.0f},
        {[] { __glImmFogf(GL_FOG_INDEX, kNaN); }, 0.0f},
        // Beyond the int range the index saturates before it is masked: the largest float below
        // 2^31 is 0x7FFFFF80, 2^31 and above give 0x7FFFFFFF, -2^31 and below 0x80000000.
        {[] { __glImmFogf(GL_FOG_INDEX, 2147483520.0f); }, 128.0f},
        {[] { __glImmFogf(GL_FOG_INDEX, 2147483648.0f); }, 255.0f},
        {[] { __glImmFogf(GL_FOG_INDEX, -kInf); }, 0.0f},
        {[] { __glImmFogf(GL_FOG_INDEX, 1e20f); }, 255.0f},
        {[] { __glImmFogf(GL_FOG_INDEX, -2147483648.0f); }, 0.0f},
        {[] { __glImmFogf(GL_FOG_INDEX, kInf); }, 255.0f},
        {[] { __glImmFogf(GL_FOG_INDEX, -2147483904.0f); }, 0.0f},
    };
    for (const Case& c : cases) {
        c.command();
        // The pointer difference prints the row number, as the rows carry no name.
        EXPECT_EQ(gc->fog.fogIndex, c.stored) << &c - cases;
    }
    EXPECT_EQ(TakeError(), GL_NO_ERROR);
}

// ---- the fog factor -----------------------------------------------------------------------------
GLfloat FactorAt(__GLContext* gc, GLfloat eyeZ) {
    // The braces zero every field, so the factor can depend on nothing but the eye z given and w =
    // 1. With w = 1 a division by w would not change z.
    __GLGenericVertex v{};
    v.eye[2] = eyeZ;
    v.eye[3] = 1.0f;
    return __glFogFactor(gc, &v);
}

TEST_F(GlStateFixture, FogFactorByMode) {
    CreateContext();
    struct Case {
        GLenum mode;
        GLfloat density, start, end, z;
        double expected; // the fog equations with the true e
    };
    // The depth used is the absolute eye z: z = 3 with density 0.25 gives exp(-0.75), not
    // exp(0.75). Linear fog is (end - |z|) / (end - start), so start 2, end 6 and z -8 give (6 -
    // 8) / 4 = -0.5. Equal start and end must give 0 instead of a division by zero.
    const Case cases[] = {
        {GL_EXP, 1.0f, 0, 1, -2.0f, std::exp(-2.0)},
        {GL_EXP, 0.25f, 0, 1, 3.0f, std::exp(-0.75)},
        {GL_EXP, 0.0f, 0, 1, -100.0f, 1.0}, // density 0: no fog
        {GL_EXP2, 0.5f, 0, 1, -3.0f, std::exp(-2.25)},
        {GL_LINEAR, 1, 0, 6, -3.0f, 0.5},
        {GL_LINEAR, 1, 2, 6, -8.0f, -0.5}, // beyond the end: unclamped
        {GL_LINEAR, 1, 2, 6, 0.0f, 1.5},   // before the start: unclamped
        {GL_LINEAR, 1, 5, 5, -3.0f, 0.0},  // start = end: the full fog colour
        {GL_LINEAR, 1, 5, 5, -5.0f, 0.0},
    };
    for (const Case& c : cases) {
        // Fog state carries over from row to row, so all four parameters are set every time,
        // including those the mode does not use.
        __glImmFogi(GL_FOG_MODE, GLint(c.mode));
        __glImmFogf(GL_FOG_DENSITY, c.density);
        __glImmFogf(GL_FOG_START, c.start);
        __glImmFogf(GL_FOG_END, c.end);
        EXPECT_NEAR(FactorAt(gc, c.z), c.expected, 1e-6) << std::hex << c.mode << " z " << c.z;
    }
}

TEST_F(GlStateFixture, FogBlendsTheFragmentColourByTheClampedFactor) {
    ContextFormat format;
    format.hardwarePath = false;
    format.colorBits = 32;
    format.alphaBits = 8; // 8-8-8-8: maxima 255
    CreateContext(format);
    const GLfloat fog[4] = {1, 0, 0, 1};
    __glImmFogfv(GL_FOG_COLOR, fog);
    struct Case {
        GLfloat factor;
        GLfloat red, green;
    };
    // The fragment (0, 200, 100, 50) against fog (255, 0, 0, 255).
    const Case cases[] = {{1.0f, 0, 200}, {0.0f, 255, 0}, {0.5f, 127.5f, 100}, {-0.5f, 255, 0},
                          {2.0f, 0, 200}, {kNaN, 0, 200}, {-0.0f, 255, 0}};
    for (const Case& c : cases) {
        // The fourth to seventh values are red, green, blue and alpha, in internal units from 0 to
        // 255. The fragment is rebuilt for each row because the blend changes it in place.
        __GLFragment f{3, 4, 0.0f, 0.0f, 200.0f, 100.0f, 50.0f, 0.0f, 0.0f, 0.0f, 0.0f};
        __glFogColorByFactor(gc, &f, c.factor);
        EXPECT_EQ(f.red, c.red) << c.factor;
        EXPECT_EQ(f.green, c.green) << c.factor;
        EXPECT_EQ(f.alpha, 50.0f) << "alpha is not fogged";
    }
    // The start stays at its default 0, so the factor is (4 - 3) / 4 = 0.25. Red is 0.75 x 255 =
    // 191.25 and green 0.25 x 200 = 50.
    __glImmFogi(GL_FOG_MODE, GL_LINEAR);
    __glImmFogf(GL_FOG_END, 4.0f);
    __GLFragment f{0, 0, 0.0f, 0.0f, 200.0f, 100.0f, 50.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    __glFogColorByDepth(gc, &f, -3.0f); // factor 0.25
    EXPECT_FLOAT_EQ(f.red, 191.25f);
    EXPECT_FLOAT_EQ(f.green, 50.0f);
}

TEST_F(GlStateFixture, FogOfAColourIndexFragmentAddsTheIndex) {
    ContextFormat format;
    format.rgba = false;
    format.colorBits = 8;
    CreateContext(format);
    __glImmFogi(GL_FOG_INDEX, 40);
    // The fragment carries its colour index in the red field. The index itself is not scaled by
    // the factor: a blend as for RGBA would give 0.25 x 10 + 0.75 x 40 = 32.5 instead of 40.
    __GLFragment f{0, 0, 0.0f, 10.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    __glFogColorByFactor(gc, &f, 0.25f);
    EXPECT_EQ(f.red, 40.0f); // 10 + 0.75 x 40
}

// The count functions are called without creating a context here. An unknown name gives
// GL_INVALID_ENUM (0x500) negated, so one return value carries either a count or an error.
TEST_F(GlStateFixture, FogParameterCounts) {
    EXPECT_EQ(__glFogfvParamCount(GL_FOG_INDEX), 1);
    EXPECT_EQ(__glFogivParamCount(GL_FOG_MODE), 1);
    EXPECT_EQ(__glFogfvParamCount(GL_FOG_COLOR), 4);
    EXPECT_EQ(__glFogivParamCount(GL_FOG_HINT), -0x500);
}

} // namespace
