// Texture-coordinate generation on the hardware vertex path, record by record: each procedure
// against GL's equations in double precision, the sphere map's centre, S generated alone, R alone
// passing s and t through, and texture matrices applied through their 2D affine part only.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "icd/glstate/glstate.h"
#include "icd/spine/hw/hwcontext.h"
#include "icd/vertex/vertex.h"
#include "tests/icd/support/hw_layer_fixture.h"
#include "tests/icd/support/recording_render.h"

namespace kvxtest {
namespace {

__GLTextureState gTexture;
void PickATexture(__GLContext* gc) {
    gc->currentTexture = &gTexture;
}

class HwTexGen : public HwLayerFixture {
protected:
    void SetUp() override {
        HwLayerFixture::SetUp();
        std::copy(std::begin(__glHwBatchSize), std::end(__glHwBatchSize), savedSizes_);
        std::fill(std::begin(__glHwBatchSize), std::end(__glHwBatchSize), 72u); // as at attach
        CreateHwContext();
        gc->pickHwProcs = nullptr;
        gc->pickTextureProcs = PickATexture;
        gc->validate(gc);
        InstallRecordingRenderSlots(gc);
        p().Enable(GL_TEXTURE_2D);
        p().TexCoord4f(0.125f, 0.375f, 0.625f, 2.0f);
        ASSERT_TRUE(gc->texturingActive);
    }
    void TearDown() override {
        std::copy(std::begin(savedSizes_), std::end(savedSizes_), __glHwBatchSize);
        HwLayerFixture::TearDown();
    }
    const __GLProcTable& p() { return *gc->procs; }

    void Generate(GLenum coord, GLenum mode) {
        p().TexGeni(coord, GL_TEXTURE_GEN_MODE, GLint(mode));
        p().Enable(coord == GL_S ? GL_TEXTURE_GEN_S : GL_TEXTURE_GEN_T);
    }
    void TextureMatrix(const GLfloat* m) {
        p().MatrixMode(GL_TEXTURE);
        p().LoadMatrixf(m);
        p().MatrixMode(GL_MODELVIEW);
    }
    // One vertex through slot 125; its s, t and q.
    __GLVertex Vertex(GLfloat x, GLfloat y, GLfloat z) {
        p().Begin(GL_POINTS);
        p().Vertex3f(x, y, z);
        const __GLVertex v = gc->vertices[0];
        p().End();
        return v;
    }
    std::string TexGenName() { return __glProcName(gc->texGenProc); }

private:
    GLuint savedSizes_[__GL_PRIMITIVE_MODES] = {};
};

// The sphere map of GL: u the unit vector from the eye to the vertex, n the eye normal,
// r = u - 2 (n.u) n, m = 2 sqrt(rx^2 + ry^2 + (rz + 1)^2), (s, t) = (rx / m + 1/2, ry / m + 1/2).
void SphereMap(const double* eye, const double* n, double* st) {
    const double len = std::sqrt(eye[0] * eye[0] + eye[1] * eye[1] + eye[2] * eye[2]);
    const double u[3] = {eye[0] / len, eye[1] / len, eye[2] / len};
    const double nu = n[0] * u[0] + n[1] * u[1] + n[2] * u[2];
    const double r[3] = {u[0] - 2 * nu * n[0], u[1] - 2 * nu * n[1], u[2] - 2 * nu * n[2]};
    const double m = 2 * std::sqrt(r[0] * r[0] + r[1] * r[1] + (r[2] + 1) * (r[2] + 1));
    st[0] = r[0] / m + 0.5;
    st[1] = r[1] / m + 0.5;
}

TEST_F(HwTexGen, SphereMapFollowsTheReflectionAndItsCentreIsAHalf) {
    Generate(GL_S, GL_SPHERE_MAP);
    Generate(GL_T, GL_SPHERE_MAP);
    EXPECT_EQ(TexGenName(), "__glHwTexGenSphereMap");
    // Reflection straight along -z: a normal across the view direction at the eye's axis.
    p().Normal3f(1, 0, 0);
    __GLVertex v = Vertex(0, 0, -5);
    EXPECT_EQ(v.s, 0.5f);
    EXPECT_EQ(v.t, 0.5f);
    EXPECT_EQ(v.q, 2.0f) << "q stays the current q";
    // Other places and unit normals, identity modelview: eye = object.
    const double cases[][6] = {
        {1, 2, -5, 0, 0, 1}, {-3, 0.5, -2, 0.6, 0, 0.8}, {2, -1, -1, 0, 0.8, 0.6}};
    for (const auto& c : cases) {
        p().Normal3f(GLfloat(c[3]), GLfloat(c[4]), GLfloat(c[5]));
        v = Vertex(GLfloat(c[0]), GLfloat(c[1]), GLfloat(c[2]));
        double st[2];
        SphereMap(c, c + 3, st);
        EXPECT_NEAR(v.s, st[0], 1e-6) << c[0];
        EXPECT_NEAR(v.t, st[1], 1e-6) << c[0];
    }
    // Through a texture matrix's affine part: s' = 2s + 0.5t - 1, t' = -s + t + 0.25.
    const GLfloat m[16] = {2, -1, 0, 0, 0.5f, 1, 0, 0, 0, 0, 1, 0, -1, 0.25f, 0, 1};
    TextureMatrix(m);
    p().Normal3f(0.6f, 0, 0.8f);
    v = Vertex(-3, 0.5f, -2);
    double st[2];
    const double place[3] = {-3, 0.5, -2}, normal[3] = {0.6, 0, 0.8};
    SphereMap(place, normal, st);
    EXPECT_NEAR(v.s, 2 * st[0] + 0.5 * st[1] - 1, 4e-6);
    EXPECT_NEAR(v.t, -st[0] + st[1] + 0.25, 4e-6);
}

TEST_F(HwTexGen, LinearGenerationUsesTheEyeOrTheObjectPosition) {
    // Modelview: translate by (1, -2, -3) after scaling x by 2; eye = (2x + 1, y - 2, z - 3).
    const GLfloat mv[16] = {2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, -2, -3, 1};
    const GLfloat s[4] = {0.5f, -1, 0.25f, 2}, t[4] = {1, 0.5f, -0.5f, -1};
    for (GLenum mode : {GL_EYE_LINEAR, GL_OBJECT_LINEAR}) {
        SCOPED_TRACE(mode == GL_EYE_LINEAR ? "eye linear" : "object linear");
        p().LoadIdentity(); // planes given under the identity: eye planes stay as given
        const GLenum plane = mode == GL_EYE_LINEAR ? GL_EYE_PLANE : GL_OBJECT_PLANE;
        p().TexGenfv(GL_S, plane, s);
        p().TexGenfv(GL_T, plane, t);
        Generate(GL_S, mode);
        Generate(GL_T, mode);
        p().LoadMatrixf(mv);
        EXPECT_EQ(TexGenName(),
                  mode == GL_EYE_LINEAR ? "__glHwTexGenEyeLinear" : "__glHwTexGenObjectLinear");
        const double x = 1.5, y = -0.5, z = 2;
        const double pos[4] = {mode == GL_EYE_LINEAR ? 2 * x + 1 : x,
                               mode == GL_EYE_LINEAR ? y - 2 : y, mode == GL_EYE_LINEAR ? z - 3 : z,
                               1};
        const __GLVertex v = Vertex(GLfloat(x), GLfloat(y), GLfloat(z));
        EXPECT_NEAR(v.s, s[0] * pos[0] + s[1] * pos[1] + s[2] * pos[2] + s[3] * pos[3], 1e-6);
        EXPECT_NEAR(v.t, t[0] * pos[0] + t[1] * pos[1] + t[2] * pos[2] + t[3] * pos[3], 1e-6);
    }
}

TEST_F(HwTexGen, SAloneIsGeneratedAndTIsTheCurrentT) {
    const GLfloat s[4] = {0.5f, -1, 0.25f, 2};
    p().TexGenfv(GL_S, GL_OBJECT_PLANE, s);
    Generate(GL_S, GL_OBJECT_LINEAR);
    EXPECT_EQ(TexGenName(), "__glHwTexGenGeneral");
    const __GLVertex v = Vertex(2, 4, -8);
    EXPECT_NEAR(v.s, 0.5 * 2 - 1 * 4 + 0.25 * -8 + 2, 1e-6);
    EXPECT_EQ(v.t, 0.375f);
    EXPECT_EQ(v.q, 2.0f);
    // T by sphere map beside S object-linear: the general procedure, each by its own mode.
    Generate(GL_T, GL_SPHERE_MAP);
    p().Normal3f(1, 0, 0);
    const __GLVertex w = Vertex(0, 0, -5);
    EXPECT_NEAR(w.s, 0.25 * -5 + 2, 1e-6);
    EXPECT_EQ(w.t, 0.5f);
}

// R alone on routes the context to the general procedure, which generates nothing: s and t are
// the current ones through the texture matrix. A projective matrix (last row not 0 0 0 1, r and
// q columns filled) applies only its 2D affine part.
TEST_F(HwTexGen, RAloneAndAProjectiveMatrixPassThroughTheAffinePart) {
    const GLfloat projective[16] = {2,  3,  5,  0.5f, 7,  11, 13, 0.25f,
                                    17, 19, 23, 29,   31, 37, 41, 43};
    TextureMatrix(projective);
    EXPECT_EQ(TexGenName(), "__glHwTexMatrixOnly");
    __GLVertex v = Vertex(1, 2, 3);
    // s' = m0 s + m4 t + m12, t' = m1 s + m5 t + m13, with (s, t) = (0.125, 0.375).
    const double sx = 2 * 0.125 + 7 * 0.375 + 31, tx = 3 * 0.125 + 11 * 0.375 + 37;
    EXPECT_NEAR(v.s, sx, 1e-5);
    EXPECT_NEAR(v.t, tx, 1e-5);
    EXPECT_EQ(v.q, 2.0f);
    p().Enable(GL_TEXTURE_GEN_R);
    EXPECT_EQ(TexGenName(), "__glHwTexGenGeneral");
    v = Vertex(1, 2, 3);
    EXPECT_NEAR(v.s, sx, 1e-5);
    EXPECT_NEAR(v.t, tx, 1e-5);
    EXPECT_EQ(v.q, 2.0f);
}

} // namespace
} // namespace kvxtest
