// The current attributes and colour units: the conversion of every component type in every
// glColor, glNormal, glIndex and glTexCoord form, the colour procedures (clamped when unlit,
// unscaled-clamped under lighting, the masked index with its fraction), the colour-conversion
// helpers other areas use, and the edge flag.
#include <gtest/gtest.h>

#include <bit>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "tests/icd/support/float_values.h"
#include "tests/icd/support/gl_state_fixture.h"

namespace {

using kvxtest::ContextFormat;
using kvxtest::GlStateFixture;
using kvxtest::kNaN;
using kvxtest::Vec;

// The conversion factors, from their bit patterns and 1 / 4294965000 (an independent spelling of
// what the driver uses).
const double k8 = std::bit_cast<GLfloat>(0x3B808081u);
// The float pattern widens to double without change, so the factor carries the rounding of a
// GLfloat constant and is not the double nearest to 1 / 65535.
const double k16 = std::bit_cast<GLfloat>(0x37800080u);
// The divisor is 2295 less than the largest GLuint, so that value maps slightly above one:
// 4294967295 x k32 is about 1.00000053, which rounds to the GLfloat 1.0000005. An integer colour
// that is not clamped can therefore exceed 1.0.
const double k32 = 1.0 / 4294965000.0;

// ---- the conversion table -----------------------------------------------------------------------
template <typename T> struct ColorForms {
    // The order of these four pointers is fixed by FORMS, which fills them by position: three
    // values, three by pointer, four values, four by pointer.
    void (*c3)(T, T, T);
    void (*c3v)(const T*);
    void (*c4)(T, T, T, T);
    void (*c4v)(const T*);
};

template <typename T> struct ConversionCase {
    ColorForms<T> forms;
    T v[4];
    // The results for the four-component forms. The fourth value is ignored for the
    // three-component forms, where alpha must be 1.0 whatever v[3] holds.
    GLfloat expected[4];
};

// Calls the four glColor forms of one type and checks the colour as given after each; the
// three-component forms give alpha 1.0.
template <typename T> void CheckColorForms(__GLContext* gc, const ConversionCase<T>& c) {
    // Points into the live context, so each Vec(user) below reads the colour as the last call left
    // it.
    const GLfloat* user = gc->current.userColor;
    const std::vector<GLfloat> rgb1 = {c.expected[0], c.expected[1], c.expected[2], 1.0f};
    const std::vector<GLfloat> rgba = Vec(c.expected);
    c.forms.c3(c.v[0], c.v[1], c.v[2]);
    EXPECT_EQ(Vec(user), rgb1) << "3";
    // Alpha is spoiled here because the previous call already left 1.0 there; without this the 3v
    // check would pass even if that form did not write alpha.
    gc->current.userColor[3] = 0.0f;
    c.forms.c3v(c.v);
    EXPECT_EQ(Vec(user), rgb1) << "3v";
    c.forms.c4(c.v[0], c.v[1], c.v[2], c.v[3]);
    EXPECT_EQ(Vec(user), rgba) << "4";
    // Red is spoiled for the same reason: the four-value form has just stored the expected colour.
    // It works because expected[0] is non-zero in each case passed in.
    gc->current.userColor[0] = 0.0f;
    c.forms.c4v(c.v);
    EXPECT_EQ(Vec(user), rgba) << "4v";
}

// Pastes the type suffix into the four entry-point names, so FORMS(ub) yields the 3ub, 3ubv, 4ub
// and 4ubv functions as one brace list for ColorForms.
#define FORMS(Suffix)                                                                              \
    {                                                                                              \
        __glImmColor3##Suffix, __glImmColor3##Suffix##v, __glImmColor4##Suffix,                    \
            __glImmColor4##Suffix##v                                                               \
    }

TEST_F(GlStateFixture, ColourComponentsConvertByTheirType) {
    CreateContext();
    // Unsigned c x k, signed (2c + 1) x k, formed in double and rounded once: 255 x k8 rounds to
    // exactly 1.0, the int extremes to +-1.0000005 (k32 is 1 / 4294965000).
    const GLfloat intMax = GLfloat(4294967295.0 * k32);
    CheckColorForms<GLubyte>(
        gc, {FORMS(ub), {255, 0, 1, 128}, {1.0f, 0, GLfloat(k8), GLfloat(128 * k8)}});
    // Traced by the signed rule: 127 gives 255 x k8, -128 gives -255 x k8, 0 gives 1 x k8 and -1
    // gives -1 x k8. A signed zero input therefore becomes a small positive value, not 0.
    CheckColorForms<GLbyte>(
        gc, {FORMS(b), {127, -128, 0, -1}, {1.0f, -1.0f, GLfloat(k8), GLfloat(-k8)}});
    CheckColorForms<GLushort>(
        gc, {FORMS(us), {65535, 0, 1, 32768}, {1.0f, 0, GLfloat(k16), GLfloat(32768 * k16)}});
    CheckColorForms<GLshort>(
        gc, {FORMS(s), {32767, -32768, 0, -1}, {1.0f, -1.0f, GLfloat(k16), GLfloat(-k16)}});
    // 2147482500 is half of 4294965000, so its product with k32 is one half, while 4294967295
    // lands just above 1.0.
    CheckColorForms<GLuint>(gc, {FORMS(ui),
                                 {4294967295u, 0, 1, 2147482500u},
                                 {intMax, 0, GLfloat(k32), GLfloat(2147482500.0 * k32)}});
    // The same extremes reached from the signed side: 2 x INT_MAX + 1 is 4294967295 and 2 x
    // INT_MIN + 1 is -4294967295. The sum does not fit in a GLint, so the conversion has to widen
    // before it doubles.
    CheckColorForms<GLint>(
        gc, {FORMS(i), {INT_MAX, INT_MIN, 0, -1}, {intMax, -intMax, GLfloat(k32), GLfloat(-k32)}});
    // Floats pass through unscaled and unclamped into userColor; clamping belongs to the colour
    // procedure that derives current.color. The comparison takes -0.0 and 0.0 as equal, so the
    // sign of zero is not tested here.
    CheckColorForms<GLfloat>(gc,
                             {FORMS(f), {2.0f, -1.0f, 0.5f, -0.0f}, {2.0f, -1.0f, 0.5f, -0.0f}});
    CheckColorForms<GLdouble>(gc, {FORMS(d), {0.1, -3.0, 1e30, 0}, {0.1f, -3.0f, 1e30f, 0}});
    // Ties the computed expectation to a literal, so that a wrong k32 cannot shift the expected
    // value and go unnoticed.
    EXPECT_EQ(intMax, 1.0000005f);
    EXPECT_EQ(TakeError(), GL_NO_ERROR);
}

#undef FORMS

TEST_F(GlStateFixture, NormalComponentsConvertLikeColours) {
    CreateContext();
    auto normal = [this] { return Vec(gc->current.normal, 3); };
    // A marker in the fourth float. Normals have three components, and a store that wrote four
    // would overwrite it.
    gc->current.normal[3] = 42.0f;
    __glImmNormal3b(127, 0, -128);
    EXPECT_EQ(normal(), (std::vector<GLfloat>{1.0f, GLfloat(k8), -1.0f}));
    const GLshort s[3] = {32767, -1, 0};
    __glImmNormal3sv(s);
    EXPECT_EQ(normal(), (std::vector<GLfloat>{1.0f, GLfloat(-k16), GLfloat(k16)}));
    // INT_MAX exceeds 1.0 here too: a normal is stored as converted, with no clamping or
    // normalising.
    __glImmNormal3i(INT_MAX, 0, -1);
    EXPECT_EQ(normal(), (std::vector<GLfloat>{1.0000005f, GLfloat(k32), GLfloat(-k32)}));
    __glImmNormal3d(0.1, 2, -3);
    EXPECT_EQ(normal(), (std::vector<GLfloat>{0.1f, 2, -3}));
    const GLfloat f[3] = {5, 6, 7};
    __glImmNormal3fv(f);
    EXPECT_EQ(normal(), (std::vector<GLfloat>{5, 6, 7}));
    EXPECT_EQ(gc->current.normal[3], 42.0f) << "the scratch float is untouched";
    GLfloat queried[3];
    __glImmGetFloatv(GL_CURRENT_NORMAL, queried);
    EXPECT_EQ(Vec(queried, 3), (std::vector<GLfloat>{5, 6, 7}));
}

TEST_F(GlStateFixture, TextureCoordinatesDefaultTheMissingComponents) {
    CreateContext();
    auto tex = [this] { return Vec(gc->current.texture); };
    // Fills the four components with 9 so that the shorter form that follows must write its
    // defaults: s and t as given, r 0 and q 1.
    __glImmTexCoord4f(9, 9, 9, 9);
    __glImmTexCoord2s(3, 4);
    EXPECT_EQ(tex(), (std::vector<GLfloat>{3, 4, 0, 1}));
    __glImmTexCoord4f(9, 9, 9, 9);
    __glImmTexCoord1f(5);
    EXPECT_EQ(tex(), (std::vector<GLfloat>{5, 0, 0, 1}));
    const GLint i[3] = {-1, 70000, 2};
    // 70000 does not fit in 16 bits and -1 stays -1, which shows that integer coordinates are
    // neither narrowed nor scaled as colours are.
    __glImmTexCoord3iv(i);
    EXPECT_EQ(tex(), (std::vector<GLfloat>{-1, 70000, 2, 1}));
    const GLdouble d[4] = {0.1, 0.2, 0.3, 0.5};
    __glImmTexCoord4dv(d);
    EXPECT_EQ(tex(), (std::vector<GLfloat>{0.1f, 0.2f, 0.3f, 0.5f})) << "by value, no scaling";
}

TEST_F(GlStateFixture, EdgeFlagAndAttributesAreAllowedInsideBeginEnd) {
    CreateContext();
    EnterBeginEnd();
    __glImmEdgeFlag(GL_FALSE);
    EXPECT_EQ(gc->current.edgeFlag, GL_FALSE);
    // Neither GL_TRUE nor GL_FALSE, so a store that normalised the flag to 0 or 1 would show.
    const GLboolean two = 2;
    __glImmEdgeFlagv(&two);
    EXPECT_EQ(gc->current.edgeFlag, 2) << "stored as given";
    __glImmColor3f(0.5f, 0.5f, 0.5f);
    __glImmNormal3f(1, 0, 0);
    __glImmTexCoord2f(1, 1);
    __glImmIndexi(3);
    LeaveBeginEnd();
    // Read after leaving Begin/End, since glGetError is itself not permitted between glBegin and
    // glEnd.
    EXPECT_EQ(TakeError(), GL_NO_ERROR);
    EXPECT_EQ(gc->current.userColor[0], 0.5f);
}

// ---- colour procedures --------------------------------------------------------------------------
TEST_F(GlStateFixture, UnlitColourIsClampedAndScaled) {
    CreateContext(); // the hardware scale: 248, 252, 248, 255
    // An assertion rather than an expectation, because the values below hold for this procedure
    // alone.
    ASSERT_EQ(gc->colorProc, __glApplyColorClamped);
    __glImmColor3ub(255, 0, 0);
    EXPECT_EQ(Vec(gc->current.color), (std::vector<GLfloat>{248, 0, 0, 255}));
    __glImmColor3f(2.0f, -1.0f, 0.5f);
    // Clamping comes before the scale in effect: 2.0 becomes 1.0 and gives 248, -1.0 becomes 0,
    // and 0.5 x 248 is 124. The absent alpha is 1.0 and gives 255.
    EXPECT_EQ(Vec(gc->current.color), (std::vector<GLfloat>{248, 0, 124, 255}));
    // Extremes: the largest int clamps to the maximum, the smallest to 0; -0.0 gives 0, positive
    // NaN the maximum.
    __glImmColor4i(INT_MAX, INT_MIN, 0, 0);
    // Just two components are compared, as the zero inputs convert to k32 and leave a tiny
    // non-zero blue and alpha.
    EXPECT_EQ(Vec(gc->current.color, 2), (std::vector<GLfloat>{248, 0}));
    __glImmColor4f(-0.0f, kNaN, -kNaN, 0.999999f);
    EXPECT_EQ(Vec(gc->current.color), (std::vector<GLfloat>{0, 252, 0, 0.999999f * 255}));
    // Needed beside the comparison above, because -0.0 equals 0.0 under ==.
    EXPECT_FALSE(std::signbit(gc->current.color[0]));
}

TEST_F(GlStateFixture, LitColourIsScaledWithoutClamping) {
    CreateContext();
    __glImmEnable(GL_LIGHTING);
    ASSERT_EQ(gc->colorProc, __glApplyColorScaled);
    __glImmColor3f(2.0f, -1.0f, 0.5f);
    // The same input as in the unlit test, now unclamped: 2.0 x 248 is 496 and -1.0 x 252 is -252.
    EXPECT_EQ(Vec(gc->current.color), (std::vector<GLfloat>{496, -252, 124, 255}));
    __glImmDisable(GL_LIGHTING);
    // The procedure is picked again on each change of the enables, so turning lighting off brings
    // back the clamped one without a new colour being given.
    EXPECT_EQ(gc->colorProc, __glApplyColorClamped);
    // Colour material takes the colour whether lighting is on or off.
    __glImmEnable(GL_COLOR_MATERIAL);
    EXPECT_EQ(gc->colorProc, __glApplyColorMaterial);
    __glImmEnable(GL_LIGHTING);
    EXPECT_EQ(gc->colorProc, __glApplyColorMaterial);
}

TEST_F(GlStateFixture, ColourIndexKeepsItsFractionUnderTheMask) {
    ContextFormat format;
    format.rgba = false;
    // Eight index bits give the mask 2^8 - 1, which the expected results below rely on.
    format.colorBits = 8; // index mask 255
    CreateContext(format);
    ASSERT_EQ(gc->colorProc, __glApplyColorIndex);
    __glImmEnable(GL_COLOR_MATERIAL);
    EXPECT_EQ(gc->colorProc, __glApplyColorIndex) << "colour-index mode comes first";
    struct Case {
        GLfloat index;
        GLfloat result;
    };
    const Case cases[] = {
        {300.75f, 44.75f}, // above the mask: 300 AND 255 = 44, the fraction kept
        {-1.5f, 254.5f},   // negative: floor -2, (-1.5 - -2) + (-2 AND 255)
        {255.0f, 255.0f},  // not above the mask: as given
        {256.0f, 0.0f},    //
        {3.25f, 3.25f},    //
        {-256.0f, 0.0f},   //
        {-0.0f, -0.0f},    // -0.0 is not negative here
        {1e10f, 0.0f},     // 10000000000 = 0x2540BE400: its low byte is 0
        {511.5f, 255.5f},  //
        {kNaN, kNaN},      // left as given
    };
    for (const Case& c : cases) {
        __glImmIndexf(c.index);
        const GLfloat got = gc->current.color[0];
        // NaN compares unequal to itself, so it needs a test of its own.
        if (std::isnan(c.result)) {
            EXPECT_TRUE(std::isnan(got));
        } else {
            EXPECT_EQ(got, c.result) << c.index;
            // Tells -0.0, which must stay negative, from the +0.0 that masking -256 must give.
            EXPECT_EQ(std::signbit(got), std::signbit(c.result)) << c.index;
        }
        // Compared as bits so that NaN and -0.0 count too: masking may change current.color but
        // must leave userIndex alone.
        EXPECT_EQ(std::bit_cast<GLuint>(gc->current.userIndex), std::bit_cast<GLuint>(c.index))
            << "the index as given";
    }

    // The forms: unsigned bytes by value (not scaled), doubles rounded.
    __glImmIndexub(200);
    EXPECT_EQ(gc->current.userIndex, 200.0f);
    const GLshort s = -3;
    __glImmIndexsv(&s);
    EXPECT_EQ(gc->current.userIndex, -3.0f);
    // The negative rule on a whole number: floor is -3, the fraction is 0, and -3 AND 255 is 253.
    EXPECT_EQ(gc->current.color[0], 253.0f);
    __glImmIndexd(0.1);
    EXPECT_EQ(gc->current.userIndex, 0.1f);

    // glColor in colour-index mode stores the colour and recomputes the index from userIndex.
    __glImmIndexf(7.5f);
    __glImmColor3f(0.25f, 0.5f, 1.0f);
    EXPECT_EQ(gc->current.userColor[1], 0.5f);
    // The colour call must not disturb the index: 7.5 is not above the mask, so the recomputed
    // value is again 7.5.
    EXPECT_EQ(gc->current.color[0], 7.5f);
}

// ---- colour-conversion helpers ------------------------------------------------------------------
TEST_F(GlStateFixture, ColourConversionHelpers) {
    CreateContext(); // maxima 248, 252, 248, 255
    GLfloat out[4];
    const GLfloat in[4] = {0.5f, -0.25f, 2.0f, kNaN};
    // Unlike the unlit colour procedure, which turns a positive NaN into the maximum, this helper
    // gives 0 for it. The rest is traced as 0.5 x 248 = 124, -0.25 to 0 and 2.0 to 248.
    __glScaleClampColor(gc, out, in);
    EXPECT_EQ(Vec(out), (std::vector<GLfloat>{124, 0, 248, 0})) << "negative and NaN give 0";

    const GLint ints[4] = {INT_MAX, INT_MIN, 0, 1073741823};
    __glScaleColorInt(gc, out, ints);
    // Converts and scales without clamping, so the integer extremes overshoot the maxima slightly
    // in both directions.
    EXPECT_EQ(out[0], 1.0000005f * 248);
    EXPECT_EQ(out[1], -1.0000005f * 252);
    EXPECT_EQ(out[2], GLfloat(k32) * 248);
    __glScaleClampColorInt(gc, out, ints);
    EXPECT_EQ(Vec(out, 3), (std::vector<GLfloat>{248, 0, GLfloat(k32) * 248}));
    // 2 x 1073741823 + 1 is 2147483647, and times k32 that is just over one half, so the product
    // with 255 is about 127.50007 and needs a tolerance.
    EXPECT_NEAR(out[3], 127.5, 1e-3);

    const GLfloat unit[4] = {-0.0f, -1e-30f, 1.5f, kNaN};
    // Here NaN follows its sign: positive NaN gives 1 and, in the next call, negative NaN gives 0.
    // Callers cannot swap this helper for __glScaleClampColor, which gives 0 for positive NaN.
    __glClampColor01(gc, out, unit);
    EXPECT_TRUE(std::signbit(out[0])) << "-0.0 is kept";
    EXPECT_EQ(Vec(out), (std::vector<GLfloat>{0, 0, 1, 1}));
    const GLfloat negNaN[4] = {-kNaN, 0.25f, 1.0f, 0};
    __glClampColor01(gc, out, negNaN);
    EXPECT_EQ(Vec(out), (std::vector<GLfloat>{0, 0.25f, 1, 0}));

    __glIntColorToClamped01(gc, out, ints);
    EXPECT_EQ(Vec(out, 3), (std::vector<GLfloat>{1, 0, GLfloat(k32)}));

    const GLfloat scaled[4] = {300, -0.0f, kNaN, 100};
    // The input is already in internal units, so it is held between 0 and the component's maximum
    // and not multiplied: 300 becomes 248 and 100 stays below 255.
    __glClampScaledColor(gc, out, scaled);
    EXPECT_EQ(Vec(out), (std::vector<GLfloat>{248, 0, 0, 100}));
    EXPECT_FALSE(std::signbit(out[1]));
}

} // namespace
