// Texture parameters, the texture environment and texture-coordinate generation: the accepted
// and refused values of each command and form, where each value is stored (live copy, bound
// object, environment colour in colour units), the hooks and the environment-BLEND fallback,
// the eye plane under the modelview of the moment, the getters, the parameter counts, and the
// texture-coordinate procedures with the sphere map.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <limits>

#include "tests/icd/support/gl_state_fixture.h"
#include "tests/icd/support/texture_doubles.h"

namespace {

using kvxtest::ContextFormat;
using kvxtest::GlStateFixture;

// out = m x in, the matrix stored by columns.
void Transform4(GLfloat* out, const GLfloat* in, const __GLMatrix* m) {
    // Each result is stored while later rows still read the input, so out must not be the same
    // array as in.
    for (int r = 0; r < 4; ++r) {
        out[r] = m->m[r] * in[0] + m->m[4 + r] * in[1] + m->m[8 + r] * in[2] + m->m[12 + r] * in[3];
    }
}

// Fills a matrix without going through the matrix commands. Only the four-component procedure is
// replaced; xform2 and xform3 keep whatever they held, so a test that needs those must set them
// itself.
void Load(__GLMatrix& matrix, const GLfloat (&m)[16]) {
    std::memcpy(matrix.m, m, sizeof(matrix.m));
    // The general type promises nothing about zero or one entries, so it holds for whatever values
    // a test passes.
    matrix.matrixType = __GL_MATRIX_GENERAL;
    matrix.xform4 = Transform4;
}

constexpr GLfloat kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// The modelview top as a translation by (0, 0, tz), with its inverse transpose current.
void TranslateModelview(__GLContext* gc, GLfloat tz) {
    const GLfloat matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, tz, 1};
    // The transpose of the inverse, by columns: the inverse by rows.
    const GLfloat inverseTranspose[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, -tz, 0, 0, 0, 1};
    // Both matrices have to change together: planes are carried by the inverse transpose, points
    // by the matrix itself. With tz = -5 the matrix holds -5 at index 14 and the inverse transpose
    // holds 5 at index 11.
    Load(gc->modelviewTop->matrix, matrix);
    Load(gc->modelviewTop->inverseTranspose, inverseTranspose);
    gc->modelviewTop->inverseState = 1; // current
}

// ---- glTexParameter
// --------------------------------------------------------------------------------
TEST_F(GlStateFixture, TexParameterChecksTargetNameAndValue) {
    CreateContext();
    struct Case {
        GLenum target, name;
        GLint value;
        GLenum error;
    };
    // Most rows break one condition of the command: the target, the value for that name, or the
    // name itself. The last two are accepted, and their stored values are checked after the loop.
    const Case cases[] = {
        {GL_PROXY_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST, GL_INVALID_ENUM},
        {GL_TEXTURE_ENV, GL_TEXTURE_MIN_FILTER, GL_NEAREST, GL_INVALID_ENUM},
        {GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST_MIPMAP_NEAREST, GL_INVALID_ENUM},
        {GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR + 1, GL_INVALID_ENUM},
        {GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_LINEAR, GL_INVALID_ENUM},
        {GL_TEXTURE_2D, GL_TEXTURE_ENV_MODE, GL_DECAL, GL_INVALID_ENUM},
        {GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, 0, GL_INVALID_ENUM}, // not a scalar name
        {GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST, GL_NO_ERROR},
        {GL_TEXTURE_1D, GL_TEXTURE_WRAP_T, GL_CLAMP, GL_NO_ERROR},
    };
    // The error is taken after each call, so a refusal in one row cannot be mistaken for the
    // result of the next.
    for (const Case& c : cases) {
        __glImmTexParameteri(c.target, c.name, c.value);
        EXPECT_EQ(TakeError(), c.error) << std::hex << c.target << " " << c.name;
    }
    // Index 1 of the per-target arrays is the 2D target and index 0 the 1D target.
    EXPECT_EQ(gc->texParams[1].minFilter, GLenum(GL_LINEAR_MIPMAP_NEAREST));
    EXPECT_EQ(gc->curTexState[1]->minFilter, GLenum(GL_LINEAR_MIPMAP_NEAREST))
        << "filters reach the bound object at once";
    // The T wrap mode is accepted and kept for a 1D texture, although such a texture has no T
    // direction.
    EXPECT_EQ(gc->texParams[0].wrapT, GLenum(GL_CLAMP));
    // The float form truncates before the enum test.
    __glImmTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GLfloat(GL_NEAREST) + 0.75f);
    EXPECT_EQ(TakeError(), GL_NO_ERROR);
    // GL_NEAREST is 9728, so 9728.75 must become 9728. Rounding would give 9729, which is
    // GL_LINEAR and just as valid, so the missing error alone would not prove truncation.
    EXPECT_EQ(gc->texParams[1].magFilter, GLenum(GL_NEAREST));
    EnterBeginEnd();
    // The value is valid and differs from the stored one, so the unchanged filter below shows that
    // the refusal comes before the store.
    __glImmTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    LeaveBeginEnd();
    EXPECT_EQ(TakeError(), GLenum(GL_INVALID_OPERATION));
    EXPECT_EQ(gc->texParams[1].magFilter, GLenum(GL_NEAREST));
}

TEST_F(GlStateFixture, BorderColourAndPriorityAreClamped) {
    CreateContext();
    const GLfloat border[4] = {-1.0f, 0.5f, 2.0f, 1.0f};
    __glImmTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
    const GLfloat* stored = gc->texParams[1].borderColor;
    EXPECT_EQ(stored[0], 0.0f);
    EXPECT_EQ(stored[1], 0.5f);
    EXPECT_EQ(stored[2], 1.0f);
    EXPECT_EQ(stored[3], 1.0f);
    // The 16 bytes are the four floats of the colour: the bound object receives the clamped
    // values, not the ones given.
    EXPECT_EQ(std::memcmp(gc->curTexState[1]->borderColor, stored, 16), 0);
    // Integer components: (2c + 1) / 4294965000 before clamping.
    const GLint integers[4] = {INT_MAX, 0, -5, INT_MAX / 2};
    __glImmTexParameteriv(GL_TEXTURE_1D, GL_TEXTURE_BORDER_COLOR, integers);
    // INT_MAX gives 4294967295 / 4294965000, slightly above 1, so even the largest integer relies
    // on the clamp.
    EXPECT_EQ(gc->texParams[0].borderColor[0], 1.0f);
    EXPECT_FLOAT_EQ(gc->texParams[0].borderColor[1], 1.0f / 4294965000.0f);
    // -5 gives -9 / 4294965000, a tiny negative number that the clamp raises to 0.
    EXPECT_EQ(gc->texParams[0].borderColor[2], 0.0f);
    EXPECT_NEAR(gc->texParams[0].borderColor[3], 0.5f, 1e-6f);
    GLint asInteger[4];
    __glImmGetTexParameteriv(GL_TEXTURE_1D, GL_TEXTURE_BORDER_COLOR, asInteger);
    // The stored 1.0 reads back as half of 4294965000, not as the INT_MAX that was given, so a
    // round trip through integers is not exact.
    EXPECT_EQ(asInteger[0], 2147482500) << "normalised for the integer form";

    // The priority is clamped and goes to the live copy only while bound.
    GLuint name;
    // A named texture is needed here because the test must unbind it and still look at it
    // afterwards.
    __glImmGenTextures(1, &name);
    __glImmBindTexture(GL_TEXTURE_2D, name);
    __glImmTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_PRIORITY, -0.5f);
    EXPECT_EQ(gc->texParams[1].priority, 0.0f);
    __glImmTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_PRIORITY, 3.0f);
    EXPECT_EQ(gc->texParams[1].priority, 1.0f);
    __glImmTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_PRIORITY, 0.25f);
    // The pointer is taken while the texture is bound; after the bind to 0 below, this slot
    // belongs to a different object.
    __GLTextureObject* object = gc->boundObject[1];
    EXPECT_EQ(object->state.priority, 1.0f) << "not before the object is unbound";
    // Binding another texture is what writes the live priority back to the object being left.
    __glImmBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(object->state.priority, 0.25f);
    // The start value lies outside the range 0 to 1, so a getter that wrote nothing would be
    // noticed.
    GLfloat priority = -1;
    __glImmGetTexParameterfv(GL_PROXY_TEXTURE_2D, GL_TEXTURE_PRIORITY, &priority);
    EXPECT_EQ(priority, 1.0f) << "the priority answers for the proxies";
    __glImmGetTexParameterfv(GL_PROXY_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &priority);
    EXPECT_EQ(TakeError(), GLenum(GL_INVALID_ENUM));
}

TEST_F(GlStateFixture, TexParameterQueuesTheTextureHookExceptForThePriority) {
    CreateContext();
    InstallRecordingStateHooks();
    // 0 differs from the initial priority of 1, so the empty queue is not merely the result of an
    // unchanged value.
    __glImmTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_PRIORITY, 0);
    EXPECT_TRUE(QueuedHookSlots().empty());
    __glImmTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
    __glImmTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_WRAP_S, GL_CLAMP);
    // Two changes on two targets leave a single entry, as a slot already queued is not queued
    // again.
    EXPECT_EQ(QueuedHookSlots(), std::vector<int>{25});
}

// ---- glTexEnv
// ------------------------------------------------------------------------------------
TEST_F(GlStateFixture, TexEnvModeAndColour) {
    CreateContext(); // the hardware colour scale 248, 252, 248, 255
    InstallRecordingStateHooks();
    __glImmTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    EXPECT_EQ(gc->texEnv.mode, GLenum(GL_REPLACE));
    // GL_LINEAR is a real enum but no environment mode, so it has to be refused by the mode check
    // itself.
    __glImmTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GLfloat(GL_LINEAR));
    EXPECT_EQ(TakeError(), GLenum(GL_INVALID_ENUM));
    __glImmTexEnvi(GL_TEXTURE_2D, GL_TEXTURE_ENV_MODE, GL_DECAL);
    EXPECT_EQ(TakeError(), GLenum(GL_INVALID_ENUM));
    __glImmTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, 1.0f);
    EXPECT_EQ(TakeError(), GLenum(GL_INVALID_ENUM)) << "the colour takes the vector form";
    // Three refused commands have run since GL_REPLACE was set, and none of them may disturb it.
    EXPECT_EQ(gc->texEnv.mode, GLenum(GL_REPLACE));

    const GLfloat color[4] = {0.5f, 2.0f, -1.0f, 1.0f};
    __glImmTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, color);
    // Each component is clamped to 0..1 and multiplied by its own channel scale: 0.5 x 248 = 124,
    // and 2.0 becomes 1 x 252.
    EXPECT_EQ(gc->texEnv.color[0], 124.0f);
    EXPECT_EQ(gc->texEnv.color[1], 252.0f) << "clamped to the maximum";
    EXPECT_EQ(gc->texEnv.color[2], 0.0f);
    EXPECT_EQ(gc->texEnv.color[3], 255.0f);
    GLfloat read[4];
    __glImmGetTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, read);
    // The getter divides the scale out again, 124 / 248 = 0.5, so callers do not see the internal
    // units.
    EXPECT_FLOAT_EQ(read[0], 0.5f);
    EXPECT_FLOAT_EQ(read[1], 1.0f);
    GLint mode = 0;
    __glImmGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &mode);
    EXPECT_EQ(mode, GLint(GL_REPLACE));
    GLint colorInt[4];
    __glImmGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, colorInt);
    // Alpha is stored as 255, reads as 1.0 and converts with the same integer scale as the border
    // colour.
    EXPECT_EQ(colorInt[3], 2147482500);
    EXPECT_EQ(QueuedHookSlots(), std::vector<int>{25});
}

// With the option that leaves environment BLEND to software, a complete enabled texture in
// GL_BLEND moves every primitive class to software; GL_MODULATE brings them back.
TEST_F(GlStateFixture, EnvironmentBlendFallsBackWithACompleteTexture) {
    CreateContext();
    kvxtest::InstallFormatHooks();
    // The expectations below hold only with this option set, so the test stops here if the build
    // or setup lacks it.
    ASSERT_NE(__glHwOptions & __GL_HW_OPTION_TEX_ENV_BLEND, 0u);
    const GLubyte texel[4] = {255, 255, 255, 255};
    // With a filter that uses no mipmaps, completeness depends on level 0 alone.
    __glImmTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    __glImmTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_BLEND);
    EXPECT_EQ(gc->fallback.polygonMask & __GL_FALLBACK_TEX_ENV_BLEND, 0u) << "no texture yet";
    __glImmTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
    __glImmEnable(GL_TEXTURE_2D);
    // The mode is given again now that the texture is complete and enabled, so the command meets
    // all the conditions of the fallback.
    __glImmTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_BLEND);
    // Comparing the whole mask, not just the bit, also shows that no other reason for software
    // rendering is present.
    EXPECT_EQ(gc->fallback.pointMask, __GL_FALLBACK_TEX_ENV_BLEND);
    EXPECT_EQ(gc->fallback.lineMask, __GL_FALLBACK_TEX_ENV_BLEND);
    EXPECT_EQ(gc->fallback.polygonMask, __GL_FALLBACK_TEX_ENV_BLEND);
    __glImmTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    EXPECT_EQ(gc->fallback.polygonMask, 0u);
}

// ---- glTexGen
// ------------------------------------------------------------------------------------
TEST_F(GlStateFixture, TexGenModesPlanesAndRefusals) {
    CreateContext();
    __glImmTexGeni(GL_R, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    EXPECT_EQ(TakeError(), GLenum(GL_INVALID_ENUM)) << "sphere map is for S and T only";
    __glImmTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    // GL_OBJECT_LINEAR is 9217, so 9217.5 must be truncated to 9217. Rounded up to 9218 it would
    // be GL_SPHERE_MAP, which Q does not accept.
    __glImmTexGend(GL_Q, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR + 0.5);
    EXPECT_EQ(TakeError(), GL_NO_ERROR);
    EXPECT_EQ(gc->texGen[0].mode, GLenum(GL_SPHERE_MAP));
    EXPECT_EQ(gc->texGen[3].mode, GLenum(GL_OBJECT_LINEAR));
    __glImmTexGeni(GL_Q + 1, GL_TEXTURE_GEN_MODE, GL_EYE_LINEAR);
    // A plane needs four values, so the scalar form refuses the name.
    __glImmTexGenf(GL_S, GL_OBJECT_PLANE, 1.0f);
    EXPECT_EQ(TakeError(), GLenum(GL_INVALID_ENUM));
    const GLint plane[4] = {1, 2, 3, 4};
    __glImmTexGeniv(GL_T, GL_OBJECT_PLANE, plane);
    GLdouble read[4];
    __glImmGetTexGendv(GL_T, GL_OBJECT_PLANE, read);
    // Integer plane values are converted as they are, without the normalisation that integer
    // colours get: 3 reads back as 3.0.
    EXPECT_EQ(read[2], 3.0);
    GLint mode = 0;
    __glImmGetTexGeniv(GL_S, GL_TEXTURE_GEN_MODE, &mode);
    EXPECT_EQ(mode, GLint(GL_SPHERE_MAP));
    // Defaults: eye linear, S = (1, 0, 0, 0), T = (0, 1, 0, 0), R and Q zero.
    GLfloat eye[4];
    __glImmGetTexGenfv(GL_R, GL_EYE_PLANE, eye);
    EXPECT_EQ(eye[0] + eye[1] + eye[2] + eye[3], 0.0f);
    __glImmGetTexGenfv(GL_S, GL_EYE_PLANE, eye);
    EXPECT_EQ(eye[0], 1.0f);
}

// The eye plane is stored times the inverse of the modelview matrix of the moment, and keeps that
// value when the modelview changes afterwards.
TEST_F(GlStateFixture, EyePlaneIsStoredUnderTheModelviewOfTheMoment) {
    CreateContext();
    TranslateModelview(gc, -5.0f);
    const GLfloat plane[4] = {0.0f, 0.0f, 1.0f, 0.0f};
    // The modelview must be in place before this command, because the plane is transformed when it
    // is given, not when it is used.
    __glImmTexGenfv(GL_S, GL_EYE_PLANE, plane);
    GLfloat stored[4];
    __glImmGetTexGenfv(GL_S, GL_EYE_PLANE, stored);
    EXPECT_EQ(stored[2], 1.0f);
    // The inverse transpose times (0, 0, 1, 0) picks its third column, (0, 0, 1, -tz), and -tz is
    // 5 here.
    EXPECT_EQ(stored[3], 5.0f) << "the plane z = 0 in object space is z = -5 in eye space";
    TranslateModelview(gc, 7.0f);
    __glImmGetTexGenfv(GL_S, GL_EYE_PLANE, stored);
    // A plane worked out again under the new modelview would have -7 here.
    EXPECT_EQ(stored[3], 5.0f);
    // The object plane is taken as given.
    __glImmTexGenfv(GL_S, GL_OBJECT_PLANE, plane);
    // The modelview still translates by 7, so an unchanged fourth value of 0 shows that it played
    // no part.
    __glImmGetTexGenfv(GL_S, GL_OBJECT_PLANE, stored);
    EXPECT_EQ(stored[3], 0.0f);
}

// The integer form of a plane truncates each value toward zero and saturates to the int range;
// NaN reads 0.
TEST_F(GlStateFixture, IntegerPlanesTruncateAndSaturate) {
    CreateContext();
    const GLfloat inf = std::numeric_limits<GLfloat>::infinity();
    const GLfloat nan = std::numeric_limits<GLfloat>::quiet_NaN();
    struct Case {
        GLfloat given[4];
        GLint read[4];
    };
    // The second row sits at the edges of the int range: 2147483520 is the largest float below
    // 2^31 and converts exactly, 2^31 is the first to saturate, -2^31 is INT_MIN itself, and
    // -2147483904 is the next float below it.
    const Case cases[] = {
        {{2.75f, -2.75f, 0.5f, -0.5f}, {2, -2, 0, 0}},
        {{2147483520.0f, 2147483648.0f, -2147483648.0f, -2147483904.0f},
         {0x7FFFFF80, INT_MAX, INT_MIN, INT_MIN}},
        {{inf, -inf, nan, -nan}, {INT_MAX, INT_MIN, 0, 0}},
        {{3e9f, -3e9f, 1e30f, -1e30f}, {INT_MAX, INT_MIN, INT_MAX, INT_MIN}},
    };
    for (const Case& c : cases) {
        // The object plane is used because it is stored untransformed, so the readings depend on
        // the conversion alone.
        __glImmTexGenfv(GL_R, GL_OBJECT_PLANE, c.given);
        ASSERT_EQ(TakeError(), GL_NO_ERROR);
        GLint read[4] = {};
        __glImmGetTexGeniv(GL_R, GL_OBJECT_PLANE, read);
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(read[k], c.read[k]) << c.given[k] << ": 0x" << std::hex << read[k];
        }
    }
}

TEST_F(GlStateFixture, ParameterCountsByName) {
    EXPECT_EQ(__glTexParameterfvParamCount(GL_TEXTURE_PRIORITY), 1);
    EXPECT_EQ(__glTexParameterivParamCount(GL_TEXTURE_BORDER_COLOR), 4);
    // A name that belongs to another command gives a negative number, which a caller can tell from
    // a count by its sign.
    EXPECT_EQ(__glTexParameterfvParamCount(GL_TEXTURE_ENV_MODE), -0x500);
    EXPECT_EQ(__glTexEnvfvParamCount(GL_TEXTURE_ENV_COLOR), 4);
    EXPECT_EQ(__glTexEnvivParamCount(GL_TEXTURE_ENV_MODE), 1);
    EXPECT_EQ(__glTexEnvivParamCount(GL_TEXTURE_GEN_MODE), -0x500);
    EXPECT_EQ(__glTexGendvParamCount(GL_EYE_PLANE), 4);
    EXPECT_EQ(__glTexGenfvParamCount(GL_OBJECT_PLANE), 4);
    EXPECT_EQ(__glTexGenivParamCount(GL_TEXTURE_GEN_MODE), 1);
    EXPECT_EQ(__glTexGenivParamCount(GL_TEXTURE_WRAP_S), -0x500);
}

// ---- texture-coordinate procedures
// -----------------------------------------------------------------
struct SphereCase {
    // The eye position need not have unit length, since the procedure normalises it; the normal is
    // used as given.
    GLfloat eye[3];
    GLfloat normal[3];
    GLfloat s, t;
};

TEST_F(GlStateFixture, SphereMapFollowsTheReflectionFormula) {
    CreateContext();
    // Generated coordinates pass through the texture matrix, so the identity leaves the bare
    // formula to compare.
    Load(gc->textureTop->matrix, kIdentity);
    // u = eye normalised, r = u - 2 (n . u) n, m = 2 sqrt(rx^2 + ry^2 + (rz + 1)^2),
    // (s, t) = (rx / m + 0.5, ry / m + 0.5), and (0.5, 0.5) when m is 0.
    const SphereCase cases[] = {
        {{0, 0, -1}, {0, 0, 1}, 0.5f, 0.5f},
        {{0, 0, -3}, {0, 0.6f, 0.8f}, 0.5f, 0.8f},  // r = (0, 0.96, 0.28), m = 3.2
        {{0, 0, -1}, {0, 0, 0}, 0.5f, 0.5f},        // r = (0, 0, -1): m = 0
        {{1, 0, 0}, {-1, 0, 0}, 0.14644661f, 0.5f}, // r = (-1, 0, 0), m = 2 sqrt(2)
    };
    // In the second case n . u = -0.8, so t = 0.96 / 3.2 + 0.5 = 0.8. In the last one s = -1 /
    // 2.828 + 0.5 = 0.1464.
    for (const SphereCase& c : cases) {
        __GLGenericVertex v{};
        std::memcpy(v.eye, c.eye, sizeof(c.eye));
        v.eye[3] = 1.0f;
        std::memcpy(v.normal, c.normal, sizeof(c.normal));
        // R and Q get known values beforehand, so the checks below can tell whether the procedure
        // touched them.
        v.texture[2] = 0.25f;
        v.texture[3] = 1.0f;
        __glSwTexGenSphereMapST(gc, &v);
        SCOPED_TRACE(testing::Message() << c.eye[0] << "," << c.eye[1] << "," << c.eye[2]);
        EXPECT_NEAR(v.texture[0], c.s, 1e-6f);
        EXPECT_NEAR(v.texture[1], c.t, 1e-6f);
        EXPECT_EQ(v.texture[2], 0.25f) << "R is not generated";
        EXPECT_EQ(v.texture[3], 1.0f);
    }
}

TEST_F(GlStateFixture, GeneratedCoordinatesGoThroughTheTextureMatrix) {
    CreateContext();
    // The texture matrix doubles S and adds 1 to T.
    const GLfloat texture[16] = {2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 1, 0, 1};
    // The 1 added to T is multiplied by Q, so the results below depend on Q being 1 in the current
    // coordinates.
    Load(gc->textureTop->matrix, texture);
    __GLGenericVertex v{};
    const GLfloat obj[4] = {1, 2, 3, 1};
    const GLfloat eye[4] = {4, 5, 6, 1};
    std::memcpy(v.obj, obj, sizeof(obj));
    std::memcpy(v.eye, eye, sizeof(eye));
    const GLfloat current[4] = {0.5f, 0.5f, 0.5f, 1.0f};

    // Each procedure overwrites the coordinates in place, so they are reset before every call;
    // otherwise the matrix would be applied to an earlier result.
    std::memcpy(v.texture, current, sizeof(current));
    __glSwTexGenEyeLinearST(gc, &v); // S = eye x, T = eye y by the default planes
    // S is eye x, 4, doubled to 8; T is eye y, 5, plus 1.
    EXPECT_EQ(v.texture[0], 8.0f);
    EXPECT_EQ(v.texture[1], 6.0f);
    EXPECT_EQ(v.texture[2], 0.5f);

    std::memcpy(v.texture, current, sizeof(current));
    __glSwTexGenObjectLinearST(gc, &v);
    // The same planes applied to the object position: 1 x 2 = 2 and 2 + 1 = 3.
    EXPECT_EQ(v.texture[0], 2.0f);
    EXPECT_EQ(v.texture[1], 3.0f);

    std::memcpy(v.texture, current, sizeof(current));
    __glSwTexMatrixOnly(gc, &v);
    // Nothing is generated here; the current 0.5 values only go through the matrix, giving 0.5 x 2
    // and 0.5 + 1.
    EXPECT_EQ(v.texture[0], 1.0f);
    EXPECT_EQ(v.texture[1], 1.5f);

    // The general procedure: only the enabled coordinates are generated, each by its mode.
    const GLfloat rPlane[4] = {0, 0, 1, 0};
    // The default R plane is all zero and would generate 0, so a plane that selects object z is
    // set first.
    __glImmTexGenfv(GL_R, GL_OBJECT_PLANE, rPlane);
    __glImmTexGeni(GL_R, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
    // The flags are set directly because the procedure is called directly below. T keeps its
    // default eye-linear mode while R is object linear, so one call covers two modes.
    gc->enables.texGen[1] = GL_TRUE;
    gc->enables.texGen[2] = GL_TRUE;
    std::memcpy(v.texture, current, sizeof(current));
    __glSwTexGen(gc, &v);
    // Generating S as well would have given 8, as in the eye-linear call above.
    EXPECT_EQ(v.texture[0], 1.0f) << "S as it was, through the matrix";
    EXPECT_EQ(v.texture[1], 6.0f) << "T = eye y + 1";
    EXPECT_EQ(v.texture[2], 3.0f) << "R = object z";
    EXPECT_EQ(v.texture[3], 1.0f);
}

} // namespace
