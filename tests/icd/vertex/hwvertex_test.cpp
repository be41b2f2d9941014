// The hardware vertex procedures, record by record: the view-volume clip codes at their
// boundaries and for NaN, the fog value of every mode and its edges, the 2f and 4f members against
// the 3f one in every state (clip members too), a whole lit, fogged, textured vertex against a
// double-precision evaluation of GL's equations, the in-line one-light members against the
// lighting procedure and the lit, textured ones against the LitTex member, user plane 0, and the
// scissor planes for glOrtho and glFrustum.
//
// Records are read from the batch before glEnd; the render slots record and draw nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "icd/glstate/glstate.h"
#include "icd/spine/hw/hwcontext.h"
#include "icd/vertex/hwvertex.h"
#include "tests/icd/support/float_values.h"
#include "tests/icd/support/hw_layer_fixture.h"
#include "tests/icd/support/recording_render.h"

namespace kvxtest {
namespace {

__GLTextureState gTexture;
void PickATexture(__GLContext* gc) {
    gc->currentTexture = &gTexture;
}

// A 4 x 4 matrix in column order, in double precision: the tests' own model of GL's transforms.
struct Mat {
    double m[16];
    static Mat Identity() { return {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}}; }
    Mat operator*(const Mat& b) const {
        Mat r{};
        for (int c = 0; c < 4; ++c) {
            for (int row = 0; row < 4; ++row) {
                double s = 0;
                for (int k = 0; k < 4; ++k) {
                    s += m[4 * k + row] * b.m[4 * c + k];
                }
                r.m[4 * c + row] = s;
            }
        }
        return r;
    }
    void Apply(const double* in, double* out) const {
        for (int row = 0; row < 4; ++row) {
            out[row] =
                m[row] * in[0] + m[4 + row] * in[1] + m[8 + row] * in[2] + m[12 + row] * in[3];
        }
    }
    std::vector<GLfloat> Floats() const { return std::vector<GLfloat>(m, m + 16); }
};

// The matrices the tests load: exactly representable in float, so that the double model and the
// driver start from the same numbers.
const Mat kModelview = {
    {0.5, 0.25, -0.5, 0, -0.25, 0.75, 0.125, 0, 0.5, 0.0625, 0.5, 0, 1.5, -0.75, -6, 1}};
// glFrustum(-1, 1, -0.75, 0.75, 1, 20).
const Mat kFrustum = {
    {1, 0, 0, 0, 0, 1.0 / 0.75, 0, 0, 0, 0, -21.0 / 19.0, -1, 0, 0, -40.0 / 19.0, 0}};

// Relative tolerance of a float result of a few float operations against the exact value.
constexpr double kRel = 2e-6;
::testing::AssertionResult Near(double expected, GLfloat actual, double scale = 1.0) {
    const double tol = kRel * (std::fabs(expected) + scale);
    if (std::fabs(double(actual) - expected) <= tol) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "expected " << expected << ", got " << actual << " (tolerance " << tol << ")";
}

class HwVertex : public HwLayerFixture {
protected:
    void SetUp() override {
        HwLayerFixture::SetUp();
        std::copy(std::begin(__glHwBatchSize), std::end(__glHwBatchSize), savedSizes_);
        std::fill(std::begin(__glHwBatchSize), std::end(__glHwBatchSize), 72u); // as at attach
    }
    void TearDown() override {
        std::copy(std::begin(savedSizes_), std::end(savedSizes_), __glHwBatchSize);
        HwLayerFixture::TearDown();
    }
    void Create(const ContextFormat& format = {}) {
        CreateHwContext(format);
        // fogScale 250 and the device procedures, as a hardware context's creation sets them.
        __glHwSetContextLimits(gc);
        __glHwInstallDeviceProcs(gc);
        gc->pickHwProcs = nullptr; // the render slots stay the recorders
        gc->validate(gc);
        ASSERT_EQ(gc->procs, &gc->hwProcs);
        InstallRecordingRenderSlots(gc);
        RenderCalls().clear();
    }
    const __GLProcTable& p() { return *gc->procs; }

    void Load(GLenum mode, const Mat& m) {
        const std::vector<GLfloat> f = m.Floats();
        p().MatrixMode(mode);
        p().LoadMatrixf(f.data());
        p().MatrixMode(GL_MODELVIEW);
    }

    // One vertex through a slot inside glBegin(GL_POINTS); the record it made.
    template <typename Give> __GLVertex One(Give give) {
        p().Begin(GL_POINTS);
        give();
        EXPECT_EQ(gc->vertexCount, 1);
        const __GLVertex v = gc->vertices[0];
        lastClipCodeOr_ = gc->clipCodeOr;
        p().End();
        return v;
    }
    __GLVertex Vertex3(GLfloat x, GLfloat y, GLfloat z) {
        return One([&] { p().Vertex3f(x, y, z); });
    }
    __GLVertex Vertex4(GLfloat x, GLfloat y, GLfloat z, GLfloat w) {
        return One([&] { p().Vertex4f(x, y, z, w); });
    }

    GLuint lastClipCodeOr_ = 0; // the batch's OR when the last vertex was given

private:
    GLuint savedSizes_[__GL_PRIMITIVE_MODES] = {};
};

// ---- clip codes ---------------------------------------------------------------------------------
TEST_F(HwVertex, ClipCodesAreStrictAndNaNIsOutside) {
    Create();
    // The recorders name records by their x, which a NaN vertex has none of: draw nothing.
    for (__GLContextProc& render : gc->renderProcs) {
        render = __glNop<__GLContext*>;
    }
    const GLfloat above1 = std::nextafter(1.0f, 2.0f);
    const GLfloat belowMinus1 = std::nextafter(-1.0f, -2.0f);
    // Identity matrices: the clip coordinates are the vertex itself. Expected codes from the
    // table of bits: x < -w LEFT, x > w RIGHT, y < -w BOTTOM, y > w TOP, z < -w NEAR, z > w FAR.
    struct Case {
        const char* what;
        GLfloat x, y, z, w;
        GLuint code;
    } cases[] = {
        {"x exactly w", 1, 0, 0, 1, 0},
        {"x the next float above w", above1, 0, 0, 1, __GL_CLIP_RIGHT},
        {"x exactly -w", -1, 0, 0, 1, 0},
        {"x the next float below -w", belowMinus1, 0, 0, 1, __GL_CLIP_LEFT},
        {"y exactly w and -w", 0, 1, -1, 1, 0},
        {"y above w", 0, above1, 0, 1, __GL_CLIP_TOP},
        {"y below -w", 0, belowMinus1, 0, 1, __GL_CLIP_BOTTOM},
        {"z above w", 0, 0, above1, 1, __GL_CLIP_FAR},
        {"z below -w", 0, 0, belowMinus1, 1, __GL_CLIP_NEAR},
        {"w = 2: x = 2 inside, y = -2.5 out, z = 3 out", 2, -2.5f, 3, 2,
         __GL_CLIP_BOTTOM | __GL_CLIP_FAR},
        {"negative w: the origin is outside every plane pair's one side", 0, 0, 0, -1,
         __GL_CLIP_LEFT | __GL_CLIP_RIGHT | __GL_CLIP_BOTTOM | __GL_CLIP_TOP | __GL_CLIP_NEAR |
             __GL_CLIP_FAR},
        {"NaN x: every clip coordinate NaN", kNaN, 0, 0, 1, __GL_CLIP_BOTTOM | __GL_CLIP_NEAR},
        {"NaN w", 0, 0, 0, kNaN, __GL_CLIP_BOTTOM | __GL_CLIP_NEAR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const __GLVertex v = Vertex4(c.x, c.y, c.z, c.w);
        EXPECT_EQ(v.clipCode, c.code) << std::hex << v.clipCode;
        EXPECT_EQ(lastClipCodeOr_, c.code) << "the batch OR";
    }
    EXPECT_EQ(Vertex3(above1, 0, 0).clipCode, __GL_CLIP_RIGHT) << "the 3f member";
}

// ---- fog ----------------------------------------------------------------------------------------
TEST_F(HwVertex, FogOfEveryModeOnTheHardwareScale) {
    Create();
    p().Enable(GL_FOG);
    ASSERT_EQ(gc->fogScale, 250.0f);
    // Expected: GL's fog factor times 250, from the equations in double precision (e as the
    // true constant: the driver's single-precision e differs by 3e-8, far inside the tolerance).
    struct Case {
        const char* what;
        GLenum mode;
        GLfloat start, end, density;
        GLfloat eyeZ;
        double fog;
    } cases[] = {
        {"linear, start = end", GL_LINEAR, 10, 10, 1, -5, 0},
        {"linear, start = end, beyond", GL_LINEAR, 10, 10, 1, -20, 0},
        {"linear, beyond the end", GL_LINEAR, 2, 10, 1, -12, 0},
        {"linear, just past the end", GL_LINEAR, 2, 10, 1, std::nextafter(-10.0f, -11.0f), 0},
        {"linear, before the start", GL_LINEAR, 2, 10, 1, -1, 250},
        {"linear, at the start", GL_LINEAR, 2, 10, 1, -2, 250},
        {"linear, between", GL_LINEAR, 2, 10, 1, -4, 250.0 * 6 / 8},
        {"linear, between, |eye z| of a positive z", GL_LINEAR, 2, 10, 1, 4, 250.0 * 6 / 8},
        {"linear, end below start", GL_LINEAR, 10, 2, 1, -4, 250.0 * (2 - 4) / (2 - 10)},
        {"exp, density 0", GL_EXP, 0, 1, 0, -5, 250},
        {"exp", GL_EXP, 0, 1, 0.5f, -3, 250 * std::exp(-1.5)},
        {"exp2", GL_EXP2, 0, 1, 0.25f, -4, 250 * std::exp(-1.0)},
        {"exp2, density 0", GL_EXP2, 0, 1, 0, -7, 250},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        p().Fogi(GL_FOG_MODE, GLint(c.mode));
        p().Fogf(GL_FOG_START, c.start);
        p().Fogf(GL_FOG_END, c.end);
        p().Fogf(GL_FOG_DENSITY, c.density);
        EXPECT_TRUE(Near(c.fog, Vertex3(0.25f, 0.5f, c.eyeZ).fog, 250));
    }
}

TEST_F(HwVertex, ALitFoggedVertexHasTheFogOfAnUnlitOne) {
    Create();
    Load(GL_MODELVIEW, kModelview);
    p().Enable(GL_FOG);
    p().Fogi(GL_FOG_MODE, GL_EXP);
    p().Fogf(GL_FOG_DENSITY, 0.3f);
    const GLfloat position[] = {1, 2, 3, 1}; // positional: the lighting computes the eye position
    p().Lightfv(GL_LIGHT0, GL_POSITION, position);
    p().Enable(GL_LIGHT0);
    const GLfloat places[][3] = {{0.5f, -1.25f, 2}, {3, 0.75f, -0.5f}, {-2, -2, -4}};
    for (const auto& at : places) {
        p().Disable(GL_LIGHTING);
        const __GLVertex unlit = Vertex3(at[0], at[1], at[2]);
        p().Enable(GL_LIGHTING);
        const __GLVertex lit = Vertex3(at[0], at[1], at[2]);
        // The eye z both used, from the model: row 2 of the modelview times the place.
        const double in[4] = {at[0], at[1], at[2], 1};
        double eye[4];
        kModelview.Apply(in, eye);
        EXPECT_TRUE(Near(250 * std::exp(-0.3 * std::fabs(eye[2])), unlit.fog, 250));
        EXPECT_TRUE(Near(unlit.fog, lit.fog, 250));
        EXPECT_TRUE(Near(eye[2], lit.eyeZ));
    }
}

// ---- every member: 2f and 4f against 3f ---------------------------------------------------------
TEST_F(HwVertex, TwoAndFourCoordinatesMatchThreeInEveryMember) {
    const GLfloat places[][3] = {{0.5f, -1.25f, 2}, {3, 0.75f, -0.5f}, {-0.3f, 0.1f, 7}};
    for (int state = 0; state < __GL_HW_VERTEX_STATES; ++state) {
        for (bool clipPlane : {false, true}) {
            const bool lit = (state & __GL_HW_STATE_LIT) != 0;
            const bool tex = (state & __GL_HW_STATE_TEX) != 0;
            const bool fog = (state & __GL_HW_STATE_FOG) != 0;
            SCOPED_TRACE("state " + std::to_string(state) + (clipPlane ? ", a clip plane" : ""));
            Create();
            Load(GL_MODELVIEW, kModelview);
            Load(GL_PROJECTION, kFrustum);
            p().Normal3f(0.6f, 0.0f, 0.8f);
            p().Color4f(0.25f, 0.5f, 0.75f, 1.0f);
            p().TexCoord4f(0.125f, 0.375f, 0.5f, 2.0f);
            p().EdgeFlag(GL_FALSE);
            if (lit) {
                // Two lights: the general lighting procedure in every slot.
                const GLfloat a[] = {1, 2, 3, 0}, b[] = {-1, 0.5f, 2, 1};
                p().Lightfv(GL_LIGHT0, GL_POSITION, a);
                p().Lightfv(GL_LIGHT1, GL_POSITION, b);
                p().Enable(GL_LIGHT0);
                p().Enable(GL_LIGHT1);
                p().Enable(GL_LIGHTING);
            }
            if (tex) {
                gc->pickTextureProcs = PickATexture;
                p().Enable(GL_TEXTURE_2D);
                p().TexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_EYE_LINEAR);
                p().TexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
                p().Enable(GL_TEXTURE_GEN_S);
                p().Enable(GL_TEXTURE_GEN_T);
            }
            if (fog) {
                p().Enable(GL_FOG);
                p().Fogi(GL_FOG_MODE, GL_EXP);
                p().Fogf(GL_FOG_DENSITY, 0.1f);
            }
            if (clipPlane) {
                const GLdouble plane[] = {1, 1, 0, 0.5};
                p().ClipPlane(GL_CLIP_PLANE0, plane);
                p().Enable(GL_CLIP_PLANE0);
                ASSERT_EQ(gc->hwProcs.Vertex3f, __glHwVertex3fClip);
            } else {
                ASSERT_EQ(gc->hwProcs.Vertex3f, __glHwVertex3fProcs[GLuint(state)].proc);
            }
            ASSERT_EQ(bool(gc->texturingActive), tex);
            for (const auto& at : places) {
                const __GLVertex three = Vertex3(at[0], at[1], 0);
                const __GLVertex two = One([&] { p().Vertex2f(at[0], at[1]); });
                const __GLVertex three3 = Vertex3(at[0], at[1], at[2]);
                const __GLVertex four = Vertex4(at[0], at[1], at[2], 1);
                for (const auto& [a, b] : {std::pair{two, three}, std::pair{four, three3}}) {
                    EXPECT_EQ(Vec(&a.x), Vec(&b.x)) << "clip coordinates";
                    EXPECT_EQ(a.clipCode, b.clipCode);
                    EXPECT_EQ(Vec(&a.r), Vec(&b.r)) << "colour";
                    EXPECT_EQ(a.edgeFlag, 0);
                    EXPECT_EQ(b.edgeFlag, 0);
                    if (tex) {
                        EXPECT_EQ(Vec(&a.s, 2), Vec(&b.s, 2));
                        EXPECT_EQ(a.q, 2.0f);
                    }
                    if (fog) {
                        EXPECT_EQ(a.fog, b.fog);
                    }
                    if (clipPlane) {
                        EXPECT_EQ(Vec(&a.eyeX), Vec(&b.eyeX)) << "eye coordinates";
                    }
                }
            }
        }
    }
}

// ---- one whole vertex against GL's equations ----------------------------------------------------
TEST_F(HwVertex, ALitFoggedTexturedVertexFollowsTheEquations) {
    Create();
    Load(GL_MODELVIEW, kModelview);
    Load(GL_PROJECTION, kFrustum);
    // One positional light (not the one-light state), shininess 0 so that the specular share
    // is the whole specular colour wherever the diffuse share is positive.
    const GLfloat lightEye[] = {2, 1, 4, 1}; // given with the modelview below as identity
    p().MatrixMode(GL_MODELVIEW);
    p().LoadIdentity();
    p().Lightfv(GL_LIGHT0, GL_POSITION, lightEye);
    Load(GL_MODELVIEW, kModelview);
    const GLfloat diffuse[] = {0.5f, 0.25f, 1.0f, 0.75f}, specular[] = {0.25f, 0.5f, 0.125f, 1};
    const GLfloat ambient[] = {0.125f, 0.25f, 0.0f, 1}, emission[] = {0.0625f, 0, 0.125f, 1};
    p().Materialfv(GL_FRONT, GL_DIFFUSE, diffuse);
    p().Materialfv(GL_FRONT, GL_SPECULAR, specular);
    p().Materialfv(GL_FRONT, GL_AMBIENT, ambient);
    p().Materialfv(GL_FRONT, GL_EMISSION, emission);
    p().Materialf(GL_FRONT, GL_SHININESS, 0);
    p().Enable(GL_LIGHT0);
    p().Enable(GL_LIGHTING);
    gc->pickTextureProcs = PickATexture;
    p().Enable(GL_TEXTURE_2D);
    const GLfloat sPlane[] = {0.5f, 0.25f, -1, 2}, tPlane[] = {0, 1, 0.5f, -1};
    p().TexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
    p().TexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
    p().TexGenfv(GL_S, GL_OBJECT_PLANE, sPlane);
    p().TexGenfv(GL_T, GL_OBJECT_PLANE, tPlane);
    p().Enable(GL_TEXTURE_GEN_S);
    p().Enable(GL_TEXTURE_GEN_T);
    const Mat texture = {{2, 0.5, 0, 0, -1, 1.5, 0, 0, 0, 0, 1, 0, 0.25, -0.5, 0, 1}};
    Load(GL_TEXTURE, texture);
    p().Enable(GL_FOG);
    p().Fogi(GL_FOG_MODE, GL_LINEAR);
    p().Fogf(GL_FOG_START, 1);
    p().Fogf(GL_FOG_END, 11);
    ASSERT_EQ(gc->hwProcs.Vertex3f,
              __glHwVertex3fProcs[__glHwVertexStateIndex(true, true, true)].proc);

    const double scale[3] = {248, 252, 248}; // the hardware colour scale
    const double normal[3] = {0, 0.6, 0.8};
    const double places[][3] = {{0.5, -1.25, 2}, {1, 0.5, 1}, {-0.75, 2, 0.25}};
    p().Normal3f(GLfloat(normal[0]), GLfloat(normal[1]), GLfloat(normal[2]));
    for (const auto& at : places) {
        const __GLVertex v = Vertex3(GLfloat(at[0]), GLfloat(at[1]), GLfloat(at[2]));
        const double obj[4] = {at[0], at[1], at[2], 1};
        double eye[4], clip[4];
        kModelview.Apply(obj, eye);
        (kFrustum * kModelview).Apply(obj, clip);
        EXPECT_TRUE(Near(clip[0], v.x, 10));
        EXPECT_TRUE(Near(clip[1], v.y, 10));
        EXPECT_TRUE(Near(clip[2], v.z, 10));
        EXPECT_TRUE(Near(clip[3], v.w, 10));
        // The eye normal: the upper 3 x 3 of the modelview's inverse transpose times the normal.
        // kModelview's upper part is not orthogonal, so solve M^T n' = ... via the inverse.
        const double* m = kModelview.m;
        const double a = m[0], b = m[4], c = m[8], d = m[1], e = m[5], f = m[9], g = m[2], h = m[6],
                     k = m[10];
        const double det = a * (e * k - f * h) - b * (d * k - f * g) + c * (d * h - e * g);
        const double inv[9] = {(e * k - f * h) / det, (c * h - b * k) / det, (b * f - c * e) / det,
                               (f * g - d * k) / det, (a * k - c * g) / det, (c * d - a * f) / det,
                               (d * h - e * g) / det, (b * g - a * h) / det, (a * e - b * d) / det};
        // n' = inv^T n, inv in row order.
        double n[3];
        for (int i = 0; i < 3; ++i) {
            n[i] = inv[i] * normal[0] + inv[3 + i] * normal[1] + inv[6 + i] * normal[2];
        }
        double L[3] = {2 - eye[0], 1 - eye[1], 4 - eye[2]};
        const double len = std::sqrt(L[0] * L[0] + L[1] * L[1] + L[2] * L[2]);
        for (double& x : L) {
            x /= len;
        }
        const double nL = n[0] * L[0] + n[1] * L[1] + n[2] * L[2];
        // Light defaults: ambient 0, diffuse and specular 1; the model's ambient 0.2.
        for (int i = 0; i < 3; ++i) {
            double color = emission[i] + 0.2 * ambient[i];
            if (nL > 0) {
                color += nL * diffuse[i] + specular[i];
            }
            EXPECT_TRUE(Near(color * scale[i], (&v.r)[i], 255)) << "channel " << i;
        }
        EXPECT_TRUE(Near(0.75 * 255, v.a, 255));
        const double s = sPlane[0] * at[0] + sPlane[1] * at[1] + sPlane[2] * at[2] + sPlane[3];
        const double t = tPlane[0] * at[0] + tPlane[1] * at[1] + tPlane[2] * at[2] + tPlane[3];
        EXPECT_TRUE(Near(2 * s - 1 * t + 0.25, v.s, 4));
        EXPECT_TRUE(Near(0.5 * s + 1.5 * t - 0.5, v.t, 4));
        const double factor = (11 - std::fabs(eye[2])) / 10;
        EXPECT_TRUE(Near(250 * std::clamp(factor, 0.0, 1.0), v.fog, 250));
    }
}

// ---- the one-light members ----------------------------------------------------------------------
class HwVertexOneLight : public HwVertex {
protected:
    void SetUpLight(bool twoSide) {
        Create();
        Load(GL_MODELVIEW, kModelview);
        const GLfloat direction[] = {0.3f, 0.4f, 1.0f, 0};
        const GLfloat ambient[] = {0.2f, 0.1f, 0.3f, 1};
        p().Lightfv(GL_LIGHT0, GL_POSITION, direction);
        p().Lightfv(GL_LIGHT0, GL_AMBIENT, ambient);
        const GLfloat front[] = {0.7f, 0.6f, 0.9f, 1}, back[] = {0.4f, 0.8f, 0.3f, 1};
        p().Materialfv(GL_FRONT, GL_SPECULAR, front);
        p().Materialfv(GL_BACK, GL_SPECULAR, back);
        p().Materialfv(GL_BACK, GL_DIFFUSE, front);
        p().Materialf(GL_FRONT, GL_SHININESS, 20);
        p().Materialf(GL_BACK, GL_SHININESS, 7);
        p().LightModeli(GL_LIGHT_MODEL_TWO_SIDE, twoSide ? 1 : 0);
        p().Enable(GL_LIGHT0);
        p().Enable(GL_LIGHTING);
    }
    // The largest change of a face's power between neighbouring table entries: how far the
    // in-line index (rounded to nearest) and the lighting procedure's (half up) may part, times
    // the largest specular product.
    GLfloat Tolerance(const __GLFaceLighting& face, const __GLMaterial& m) {
        GLfloat step = 0;
        for (int i = 0; i < 255; ++i) {
            step = std::max(step, std::fabs(face.values[i + 1] - face.values[i]));
        }
        const __GLLight& light = gc->lighting.lights[0];
        GLfloat product = 0;
        for (int k = 0; k < 3; ++k) {
            product = std::max(product, light.specular[k] * m.specular[k]);
        }
        return step * product + 1e-3f;
    }
};

TEST_F(HwVertexOneLight, InLineMembersEqualTheLightingProcedure) {
    for (bool twoSide : {false, true}) {
        SCOPED_TRACE(twoSide ? "two-sided" : "one face");
        SetUpLight(twoSide);
        const __GLHwVertex3fProc inLine =
            twoSide ? __glHwVertex3fLitOneLightTwoSide : __glHwVertex3fLitOneLight;
        ASSERT_EQ(gc->hwProcs.Vertex3f, inLine);
        const auto general = __glHwVertex3fProcs[__glHwVertexStateIndex(true, false, false)].proc;
        gc->lightingProc = twoSide ? __glLightVertexTwoSided : __glLightVertex;
        const GLfloat tolFront = Tolerance(gc->frontLighting, gc->lighting.frontMaterial);
        const GLfloat tolBack = Tolerance(gc->backLighting, gc->lighting.backMaterial);
        int specular = 0;
        for (int i = 0; i < 64; ++i) {
            // Normals round a cone about the light direction and the half vector.
            const GLfloat a = GLfloat(i) * 0.1f, r = GLfloat(i % 8) * 0.08f;
            p().Normal3f(r * std::cos(a) + 0.1f, r * std::sin(a) + 0.2f, 0.9f);
            p().Begin(GL_POINTS);
            inLine(0.5f, 0.25f, -1);
            general(0.5f, 0.25f, -1);
            const __GLVertex x = gc->vertices[0], y = gc->vertices[1];
            p().End();
            EXPECT_EQ(Vec(&x.x), Vec(&y.x));
            for (int k = 0; k < 4; ++k) {
                EXPECT_NEAR((&x.r)[k], (&y.r)[k], tolFront) << "normal " << i << " channel " << k;
                if (twoSide) {
                    EXPECT_NEAR((&x.backR)[k], (&y.backR)[k], tolBack) << i << " back " << k;
                }
            }
            const __GLLightSetup* l = gc->lightList;
            const GLfloat* n = gc->objectNormal; // the general procedure's eye normal
            specular +=
                n[0] * l->halfVector[0] + n[1] * l->halfVector[1] + n[2] * l->halfVector[2] >=
                gc->frontLighting.specularTable.threshold;
        }
        EXPECT_GT(specular, 8) << "the sample reaches the specular table";
    }
}

// The lit, textured one-light members replace the LitTex member with the one-light lighting
// procedure: every record field the same to the bit, on the specular table too (both add one half
// before the index is converted), with the current s, t and q as they are.
TEST_F(HwVertexOneLight, LitTexturedMembersAreTheLitTexMemberToTheBit) {
    for (bool twoSide : {false, true}) {
        SCOPED_TRACE(twoSide ? "two-sided" : "one face");
        SetUpLight(twoSide);
        gc->pickTextureProcs = PickATexture;
        p().Enable(GL_TEXTURE_2D);
        ASSERT_TRUE(gc->texturingActive);
        const __GLHwVertex3fProc fused =
            twoSide ? __glHwVertex3fLitTexOneLightTwoSide : __glHwVertex3fLitTexOneLight;
        ASSERT_EQ(gc->hwProcs.Vertex3f, fused);
        const auto general = __glHwVertex3fProcs[__glHwVertexStateIndex(true, false, true)].proc;
        int specular = 0;
        for (int i = 0; i < 64; ++i) {
            const GLfloat a = GLfloat(i) * 0.1f, r = GLfloat(i % 8) * 0.08f;
            p().Normal3f(r * std::cos(a) + 0.1f, r * std::sin(a) + 0.2f, 0.9f);
            p().TexCoord4f(0.25f * GLfloat(i), -0.5f, 0.75f, 1.0f + GLfloat(i % 3));
            p().Begin(GL_POINTS);
            std::memset(&gc->vertices[0], 0xA5, 2 * sizeof(__GLVertex));
            fused(0.5f, 0.25f, -1);
            general(0.5f, 0.25f, -1);
            ASSERT_EQ(std::memcmp(&gc->vertices[0], &gc->vertices[1], sizeof(__GLVertex)), 0)
                << "normal " << i;
            const __GLVertex v = gc->vertices[0];
            p().End();
            EXPECT_EQ(Vec(&v.s, 2), Vec(gc->current.texture, 2));
            EXPECT_EQ(v.q, gc->current.texture[3]);
            const __GLLightSetup* l = gc->lightList;
            const GLfloat* n = gc->objectNormal; // the general member left the object normal
            const GLfloat* it = gc->modelviewTop->inverseTranspose.m;
            GLfloat e[3];
            for (int k = 0; k < 3; ++k) {
                e[k] = it[k] * n[0] + it[4 + k] * n[1] + it[8 + k] * n[2] + it[12 + k];
            }
            specular +=
                e[0] * l->halfVector[0] + e[1] * l->halfVector[1] + e[2] * l->halfVector[2] >=
                gc->frontLighting.specularTable.threshold;
        }
        EXPECT_GT(specular, 8) << "the sample reaches the specular table";
    }
}

// The picker's choice: only with no texture-coordinate work at all, and only filled.
TEST_F(HwVertexOneLight, LitTexturedMembersOnlyWhereTheTextureCoordinatesPassAsTheyAre) {
    SetUpLight(false);
    gc->pickTextureProcs = PickATexture;
    p().Enable(GL_TEXTURE_2D);
    EXPECT_EQ(gc->hwProcs.Vertex3f, __glHwVertex3fLitTexOneLight);
    const auto general = __glHwVertex3fProcs[__glHwVertexStateIndex(true, false, true)].proc;
    p().Enable(GL_TEXTURE_GEN_R); // R alone: the general texture-coordinate procedure runs
    EXPECT_EQ(gc->hwProcs.Vertex3f, general);
    p().Disable(GL_TEXTURE_GEN_R);
    EXPECT_EQ(gc->hwProcs.Vertex3f, __glHwVertex3fLitTexOneLight);
    p().MatrixMode(GL_TEXTURE);
    p().Scalef(2.0f, 1.0f, 1.0f);
    EXPECT_EQ(gc->hwProcs.Vertex3f, general);
    p().LoadIdentity();
    p().PolygonMode(GL_FRONT, GL_LINE);
    EXPECT_EQ(gc->hwProcs.Vertex3f, general);
}

// A specular index far past the table, or NaN, counts as the last power (1) without ever being
// converted: the conversion of 1e30 gives the integer indefinite value, an index far before the
// table.
TEST_F(HwVertexOneLight, AnIndexPastTheTableIsFullPower) {
    SetUpLight(false);
    p().Normal3f(0.3f, 0.4f, 1.0f); // along the light direction: diffuse and specular
    gc->frontLighting.specularTable.threshold = -2; // every normal is on the table
    for (GLfloat scale : {1e30f, kInf, kNaN}) {
        SCOPED_TRACE(scale);
        gc->frontLighting.specularTable.scale = scale;
        const __GLVertex v = Vertex3(0, 0, -1);
        // Expected: the same light with the power forced to 1, from the face's own terms.
        const __GLLightSetup* l = gc->lightList;
        const __GLMaterial& m = gc->lighting.frontMaterial;
        const GLfloat* it = gc->modelviewTop->inverseTranspose.m;
        const GLfloat on[3] = {0.3f, 0.4f, 1.0f};
        GLfloat n[3];
        for (int r = 0; r < 3; ++r) {
            n[r] = it[r] * on[0] + it[4 + r] * on[1] + it[8 + r] * on[2] + it[12 + r];
        }
        const GLfloat nL = n[0] * l->direction[0] + n[1] * l->direction[1] + n[2] * l->direction[2];
        ASSERT_GT(nL, 0.0f);
        for (int k = 0; k < 3; ++k) {
            const GLfloat want = gc->frontLighting.baseColor[k] + m.ambient[k] * l->ambient[k] +
                                 nL * l->diffuse[k] * m.diffuse[k] + l->specular[k] * m.specular[k];
            EXPECT_NEAR((&v.r)[k], want, 1e-3f) << k;
        }
    }
}

// ---- user plane 0 -------------------------------------------------------------------------------
TEST_F(HwVertex, UserPlaneZeroOnThePlaneIsInsideAndTheBatchKeepsTheBit) {
    Create();
    const GLdouble plane[] = {1, 0, 0, 0}; // x >= 0 in eye space (identity modelview)
    p().ClipPlane(GL_CLIP_PLANE0, plane);
    p().Enable(GL_CLIP_PLANE0);
    const GLfloat tiny = std::numeric_limits<GLfloat>::denorm_min();
    struct Case {
        GLfloat x;
        GLuint code;
    } cases[] = {
        {0.0f, 0}, {-0.0f, 0}, {tiny, 0}, {-tiny, __GL_CLIP_USER0}, {-0.5f, __GL_CLIP_USER0}};
    for (const Case& c : cases) {
        EXPECT_EQ(Vertex3(c.x, 0.25f, 0).clipCode, c.code) << "x " << c.x;
    }
    p().Begin(GL_LINE_STRIP);
    p().Vertex3f(-0.5f, 0, 0);
    p().Vertex3f(0.5f, 0, 0);
    p().Vertex3f(0.25f, 0, 0);
    EXPECT_EQ(gc->clipCodeOr, __GL_CLIP_USER0) << "the OR keeps the bit after inside vertices";
    p().End();
    EXPECT_EQ(RenderCalls().back().clipCodeOr, __GL_CLIP_USER0);
    p().Begin(GL_LINE_STRIP);
    EXPECT_EQ(gc->clipCodeOr, 0u) << "until the next glBegin";
    p().End();
}

// ---- the scissor planes -------------------------------------------------------------------------
constexpr GLuint kScissorLeft = __GL_CLIP_USER0 << 6, kScissorRight = __GL_CLIP_USER0 << 7,
                 kScissorBottom = __GL_CLIP_USER0 << 8, kScissorTop = __GL_CLIP_USER0 << 9;
constexpr GLuint kScissorAll = kScissorLeft | kScissorRight | kScissorBottom | kScissorTop;

class HwScissor : public HwVertex {
protected:
    // A projection and, for window position (wx, wy), the object position that lands there
    // (identity modelview), at eye depth -4 for the frustum.
    struct Projection {
        const char* name;
        bool perspective;
    };
    void SetProjection(bool perspective) {
        p().MatrixMode(GL_PROJECTION);
        p().LoadIdentity();
        if (perspective) {
            p().Frustum(-1, 1, -0.75, 0.75, 1, 10);
        } else {
            p().Ortho(-2, 6, -1, 5, -1, 1);
        }
        p().MatrixMode(GL_MODELVIEW);
        perspective_ = perspective;
    }
    // Window coordinates inside the viewport (vx, vy, vw, vh) to an object position, inverting the
    // projection by hand: normalised device x = 2 (wx - vx) / vw - 1.
    GLuint CodeAt(double wx, double wy) {
        const __GLViewport& vp = gc->swViewport;
        const double nx = 2 * (wx - vp.x) / vp.width - 1;
        const double ny = 2 * (wy - vp.y) / vp.height - 1;
        double x, y, z;
        if (perspective_) { // x_ndc = x / (-z) for this symmetric frustum with near 1
            z = -4;
            x = nx * 4;
            y = ny * 0.75 * 4;
        } else { // ortho: x from [-2, 6], y from [-1, 5]
            x = -2 + (nx + 1) * 4;
            y = -1 + (ny + 1) * 3;
            z = 0;
        }
        return Vertex3(GLfloat(x), GLfloat(y), GLfloat(z)).clipCode & kScissorAll;
    }
    bool perspective_ = false;
};

TEST_F(HwScissor, PlanesFollowTheBoxForOrthoAndFrustum) {
    for (bool perspective : {false, true}) {
        SCOPED_TRACE(perspective ? "glFrustum" : "glOrtho");
        Create();
        SetProjection(perspective);
        p().Viewport(40, 30, 400, 300);
        // A box equal to the viewport, off the window's origin: the planes are on, and clip
        // nothing of the viewport.
        p().Scissor(40, 30, 400, 300);
        p().Enable(GL_SCISSOR_TEST);
        ASSERT_EQ(gc->enables.clipPlaneMask & __GL_SCISSOR_CLIP_PLANES, __GL_SCISSOR_CLIP_PLANES);
        for (double wx : {40.5, 200.0, 439.5}) {
            for (double wy : {30.5, 180.0, 329.5}) {
                EXPECT_EQ(CodeAt(wx, wy), 0u) << wx << ", " << wy;
            }
        }
        // A box off the viewport's centre: rows 50..149, columns 100..299.
        p().Scissor(100, 50, 200, 100);
        struct Case {
            double wx, wy;
            GLuint code;
        } cases[] = {{101, 51, 0},
                     {299, 149, 0},
                     {200, 100, 0},
                     {99, 100, kScissorLeft},
                     {301, 100, kScissorRight},
                     {200, 49, kScissorBottom},
                     {200, 151, kScissorTop},
                     {99, 151, kScissorLeft | kScissorTop},
                     {301, 49, kScissorRight | kScissorBottom}};
        for (const Case& c : cases) {
            EXPECT_EQ(CodeAt(c.wx, c.wy), c.code) << c.wx << ", " << c.wy;
        }
        // An empty box: every vertex is behind all four planes, even one at infinity.
        p().Scissor(200, 100, 0, 0);
        for (double wx : {41.0, 200.0, 438.0}) {
            EXPECT_EQ(CodeAt(wx, 150), kScissorAll) << wx;
        }
        EXPECT_EQ(Vertex4(0.5f, 0.5f, -1, 0).clipCode & kScissorAll, kScissorAll);
        EXPECT_EQ(Vertex4(0, 0, 0, 0).clipCode & kScissorAll, kScissorAll);
    }
}

TEST_F(HwScissor, ABoxOfRows513To691IsLeftAsGiven) {
    ContextFormat format;
    format.windowWidth = 800;
    format.windowHeight = 800;
    Create(format);
    SetProjection(false);
    p().Viewport(0, 0, 800, 800);
    p().Scissor(10, 513, 300, 178);
    p().Enable(GL_SCISSOR_TEST);
    EXPECT_EQ(std::vector<GLint>(gc->clipBox, gc->clipBox + 4),
              (std::vector<GLint>{10, 513, 310, 691}));
    EXPECT_EQ(CodeAt(100, 520), 0u);
    EXPECT_EQ(CodeAt(100, 690), 0u);
    EXPECT_EQ(CodeAt(100, 500), kScissorBottom);
    EXPECT_EQ(CodeAt(100, 300), kScissorBottom) << "rows 176-354 are not the box";
    EXPECT_EQ(CodeAt(100, 700), kScissorTop);
}

TEST_F(HwScissor, ASingularProjectionRejectsEverything) {
    Create();
    p().Viewport(40, 30, 400, 300);
    p().Scissor(100, 50, 200, 100);
    p().Enable(GL_SCISSOR_TEST);
    const GLfloat singular[16] = {0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    p().MatrixMode(GL_PROJECTION);
    p().LoadMatrixf(singular); // p[0] = 0: the planes come out infinite
    p().MatrixMode(GL_MODELVIEW);
    EXPECT_EQ(Vertex3(0, 0, 0).clipCode & kScissorAll, kScissorAll);
}

} // namespace
} // namespace kvxtest
