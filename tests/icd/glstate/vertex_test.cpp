// Generic vertices and the raster position: the clip codes and attributes a submitted vertex
// gets, lazy completion against completion in one call, the normal's plane distance, window
// coordinates for w = 0, the point vertex procedures (general, plain, lit), and glRasterPos in
// all its forms with its validity (view volume, user planes, NaN), kept values when invalid and
// its eye distance.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include "icd/families.h"
#include "tests/icd/support/float_values.h"
#include "tests/icd/support/gl_state_fixture.h"

namespace {

using kvxtest::ContextFormat;
using kvxtest::GlStateFixture;
using kvxtest::kNaN;
using kvxtest::Vec;

// ---- recording procedures -----------------------------------------------------------------------
std::vector<__GLGenericVertex*> gStateCalls;
void RecordVertexState(__GLContext*, __GLGenericVertex* v) {
    gStateCalls.push_back(v);
}

int gTexCoordCalls;
// Texture coordinates from the object coordinates, so that the defaults z = 0, w = 1 show.
void TexCoordFromObject(__GLContext*, __GLGenericVertex* v) {
    ++gTexCoordCalls;
    std::memcpy(v->texture, v->obj, sizeof(v->texture));
}

std::vector<GLuint> gLightingFaces;
std::vector<std::vector<GLfloat>> gLitNormals;
// Records the face and the normal it lit with, and writes a colour of its own.
void RecordLighting(__GLContext*, GLuint face, __GLGenericVertex* v) {
    gLightingFaces.push_back(face);
    gLitNormals.push_back(Vec(v->normal));
    GLfloat* out = face == 1 ? v->frontColor : v->backColor;
    out[0] = 10.0f * GLfloat(face);
    out[1] = out[2] = out[3] = 1.0f;
}

std::vector<__GLFragment> gFragments;
std::vector<__GLSwColorBuffer*> gFragmentBuffers;
void RecordFragment(__GLSwColorBuffer* buffer, const __GLFragment* f) {
    gFragments.push_back(*f);
    gFragmentBuffers.push_back(buffer);
}

std::vector<std::vector<GLfloat>> gPointWindows;
void RecordPoint(__GLContext*, __GLGenericVertex* v) {
    gPointWindows.push_back(Vec(v->window));
}

void ResetRecords() {
    gStateCalls.clear();
    gTexCoordCalls = 0;
    gLightingFaces.clear();
    gLitNormals.clear();
    gFragments.clear();
    gFragmentBuffers.clear();
    gPointWindows.clear();
}

// A software-path context (the software viewport active) with a 100 x 100 viewport at (0, 0).
class VertexTest : public GlStateFixture {
protected:
    void SetUp() override {
        GlStateFixture::SetUp();
        ResetRecords();
        ContextFormat format;
        format.hardwarePath = false;
        CreateContext(format);
        __glImmViewport(0, 0, 100, 100);
    }

    // Installs the recording procedures for the vertex parts that other areas compute.
    void RecordOtherAreas() {
        gc->texCoordProc = TexCoordFromObject;
        gc->genericLightingProc = RecordLighting;
        gc->fragmentStoreProc = RecordFragment;
        gc->pointProc = RecordPoint;
    }

    GLfloat DepthMax() const { return GLfloat(gc->depthBuffer.depthMax); }
};

// ---- submit -------------------------------------------------------------------------------------
TEST_F(VertexTest, SubmitClipCodesAndAttributes) {
    gc->vertexStateProc = RecordVertexState;
    const GLfloat color[4] = {1, 2, 3, 4};
    std::memcpy(gc->current.color, color, sizeof(color));
    gc->current.normal[3] = 99.0f; // scratch: not copied
    struct Case {
        GLfloat x, y, z, w;
        GLuint code;
    };
    // Clip coordinates equal the object coordinates under identity matrices.
    const Case cases[] = {
        {0, 0, 0, 1, 0},
        {1, -1, 1, 1, 0}, // on the planes: inside
        {-1.5f, 0, 0, 1, __GL_CLIP_LEFT},
        {1.5f, 0, 0, 1, __GL_CLIP_RIGHT},
        {0, -2, 0, 1, __GL_CLIP_BOTTOM},
        {0, 2, 0, 1, __GL_CLIP_TOP},
        {0, 0, -2, 1, __GL_CLIP_NEAR},
        {0, 0, 2, 1, __GL_CLIP_FAR},
        {2, 2, 2, 1, __GL_CLIP_RIGHT | __GL_CLIP_TOP | __GL_CLIP_FAR},
        {0.5f, 0, 0, -1,
         __GL_CLIP_RIGHT | __GL_CLIP_BOTTOM | __GL_CLIP_TOP | __GL_CLIP_NEAR | __GL_CLIP_FAR |
             __GL_CLIP_LEFT},
        {kNaN, 0, 0, 1, 0}, // a NaN sets no view-volume bit
    };
    for (const Case& c : cases) {
        gStateCalls.clear();
        __glImmVertex4f(c.x, c.y, c.z, c.w);
        ASSERT_EQ(gStateCalls.size(), 1u);
        const __GLGenericVertex* v = gStateCalls[0];
        EXPECT_EQ(v, gc->nextVertexSlot);
        EXPECT_EQ(v->clipCode, c.code) << std::hex << c.x << " " << c.y << " " << c.z << " " << c.w;
        EXPECT_EQ(Vec(v->frontColor), Vec(color));
        EXPECT_EQ(Vec(v->texture), (std::vector<GLfloat>{0, 0, 0, 1}));
        EXPECT_EQ(Vec(v->normal, 3), (std::vector<GLfloat>{0, 0, 1}));
        EXPECT_EQ(v->completed, 0u);
        EXPECT_EQ(v->complete, gc->complete4Proc);
    }
    // Two and three coordinates: only those are given to obj.
    gStateCalls.clear();
    gc->nextVertexSlot->obj[2] = 77.0f;
    __glImmVertex2f(0.25f, 0.5f);
    EXPECT_EQ(gStateCalls[0]->obj[0], 0.25f);
    EXPECT_EQ(gStateCalls[0]->obj[2], 77.0f);
    EXPECT_EQ(gStateCalls[0]->complete, gc->complete2Proc);
    EXPECT_EQ(Vec(gStateCalls[0]->clip), (std::vector<GLfloat>{0.25f, 0.5f, 0, 1}));
}

TEST_F(VertexTest, SubmitAddsTheBitsOfThePlanesBehindTheVertex) {
    // Eye-space planes: x >= 0 (plane 0), y >= 0.5 (plane 3), and an emulated scissor plane
    // -x >= -0.25 (plane 7).
    const GLfloat planes[][4] = {{1, 0, 0, 0}, {0, 1, 0, -0.5f}, {-1, 0, 0, 0.25f}};
    std::memcpy(gc->eyeClipPlanes[0], planes[0], sizeof(planes[0]));
    std::memcpy(gc->eyeClipPlanes[3], planes[1], sizeof(planes[1]));
    std::memcpy(gc->eyeClipPlanes[7], planes[2], sizeof(planes[2]));
    __glImmEnable(GL_CLIP_PLANE0);
    __glImmEnable(GL_CLIP_PLANE3);
    gc->enables.clipPlaneMask |= 1u << 7;
    gc->validate(gc);
    gc->vertexStateProc = RecordVertexState;
    struct Case {
        GLfloat x, y;
        GLuint code;
    };
    const Case cases[] = {
        {0.0f, 0.5f, 0}, // on planes 0 and 3: not clipped by them
        {0.1f, 0.6f, 0}, //
        {-0.1f, 0.6f, __GL_CLIP_USER0 << 0},
        {0.1f, 0.4f, __GL_CLIP_USER0 << 3},
        {0.3f, 0.6f, __GL_CLIP_USER0 << 7},
        {-2.0f, 0.0f, __GL_CLIP_LEFT | __GL_CLIP_USER0 << 0 | __GL_CLIP_USER0 << 3},
        {kNaN, 0.6f,
         __GL_CLIP_USER0 << 0 | __GL_CLIP_USER0 << 3 | __GL_CLIP_USER0 << 7}, // 0 x NaN is NaN
    };
    for (const Case& c : cases) {
        gStateCalls.clear();
        __glImmVertex2f(c.x, c.y);
        ASSERT_EQ(gStateCalls.size(), 1u);
        EXPECT_EQ(gStateCalls[0]->clipCode, c.code) << c.x << ", " << c.y;
        EXPECT_NE(gStateCalls[0]->completed & __GL_NEED_EYE, 0u);
    }
}

TEST_F(VertexTest, VertexOutsideBeginEndIsIgnored) {
    __glImmVertex3f(1, 2, 3); // reaches __glOutsideBeginEnd
    EXPECT_EQ(TakeError(), GL_NO_ERROR);
    EXPECT_EQ(gc->nextVertexSlot, &gc->vertexSlots[0]);
}

// ---- completion ---------------------------------------------------------------------------------
// A state with every part of the vertex at work: a general modelview, a perspective projection, a
// viewport off the origin.
void SetUpTransform(__GLContext* gc) {
    __glImmMatrixMode(GL_PROJECTION);
    __glImmFrustum(-1, 1, -1, 1, 1, 100);
    __glImmMatrixMode(GL_MODELVIEW);
    __glImmTranslatef(0.5f, -1, -10);
    __glImmRotatef(30, 1, 2, 3);
    __glImmScalef(1, 2, 0.5f);
    __glImmViewport(20, 10, 200, 100);
    __glUpdateInverseModelview(gc);
}

constexpr GLuint kAllNeeds = __GL_NEED_FRONT | __GL_NEED_BACK | __GL_NEED_TEXTURE |
                             __GL_NEED_NORMAL | __GL_NEED_EYE | __GL_NEED_FOG_EYE |
                             __GL_NEED_WINDOW;

void ExpectSameVertex(const __GLGenericVertex& a, const __GLGenericVertex& b, const char* what) {
    EXPECT_EQ(Vec(a.eye), Vec(b.eye)) << what;
    EXPECT_EQ(Vec(a.normal), Vec(b.normal)) << what;
    EXPECT_EQ(Vec(a.texture), Vec(b.texture)) << what;
    EXPECT_EQ(Vec(a.window), Vec(b.window)) << what;
    EXPECT_EQ(Vec(a.frontColor), Vec(b.frontColor)) << what;
    EXPECT_EQ(Vec(a.backColor), Vec(b.backColor)) << what;
    EXPECT_EQ(Vec(a.obj), Vec(b.obj)) << what;
    EXPECT_EQ(a.completed, b.completed) << what;
}

TEST_F(VertexTest, LazyCompletionEqualsCompletionInOneCall) {
    RecordOtherAreas();
    SetUpTransform(gc);
    const __GLCompleteProc procs[3] = {__glCompleteVertex2, __glCompleteVertex3,
                                       __glCompleteVertex4};
    const GLfloat coords[4] = {1.5f, -0.5f, 2.0f, 1.25f};
    // Orders in which consumers may ask, one need or several at a time.
    const std::vector<std::vector<GLuint>> orders = {
        {__GL_NEED_WINDOW, __GL_NEED_EYE, __GL_NEED_NORMAL, __GL_NEED_TEXTURE, __GL_NEED_FRONT,
         __GL_NEED_BACK},
        {__GL_NEED_FOG_EYE, __GL_NEED_BACK | __GL_NEED_WINDOW, kAllNeeds},
        {__GL_NEED_TEXTURE, __GL_NEED_NORMAL | __GL_NEED_FRONT, __GL_NEED_EYE, kAllNeeds,
         kAllNeeds},
    };
    for (GLboolean normalize : {GL_FALSE, GL_TRUE}) {
        gc->enables.normalize = normalize;
        for (int n = 2; n <= 4; ++n) {
            __GLGenericVertex eager{};
            std::memcpy(eager.obj, coords, n * sizeof(GLfloat));
            const GLfloat normal[4] = {0.25f, 1.0f, -2.0f, 0.0f};
            std::memcpy(eager.normal, normal, sizeof(normal));
            __glXformProc(__GL_MATRIX_GENERAL, n)(eager.clip, coords, &gc->modelviewTop->combined);
            __GLGenericVertex start = eager;
            procs[n - 2](gc, &eager, kAllNeeds);
            for (const std::vector<GLuint>& order : orders) {
                __GLGenericVertex lazy = start;
                ResetRecords();
                for (GLuint needs : order) {
                    procs[n - 2](gc, &lazy, needs);
                }
                ExpectSameVertex(lazy, eager, "lazy");
                // Each part at most once however often it was asked for.
                EXPECT_EQ(gTexCoordCalls, 1);
                std::sort(gLightingFaces.begin(), gLightingFaces.end());
                EXPECT_EQ(gLightingFaces, (std::vector<GLuint>{1, 2}));
            }
        }
    }
}

TEST_F(VertexTest, CompletionComputesEachPartFromTheStandardFormulas) {
    RecordOtherAreas();
    SetUpTransform(gc);
    __GLGenericVertex v{};
    const GLfloat obj[3] = {1, 2, 3};
    std::memcpy(v.obj, obj, sizeof(obj));
    v.obj[3] = 55.0f; // not given: completion takes w = 1
    const GLfloat normal[3] = {0, 0, 2};
    std::memcpy(v.normal, normal, sizeof(normal));
    const __GLMatrix& mv = gc->modelviewTop->matrix;
    const __GLMatrix& combined = gc->modelviewTop->combined;
    __glXformProc(__GL_MATRIX_GENERAL, 3)(v.clip, obj, &combined);
    gc->enables.normalize = GL_TRUE;
    __glCompleteVertex3(gc, &v, kAllNeeds);

    // Eye: the modelview times (x, y, z, 1).
    for (int r = 0; r < 4; ++r) {
        const double e = double(mv.m[r]) * 1 + double(mv.m[4 + r]) * 2 + double(mv.m[8 + r]) * 3 +
                         double(mv.m[12 + r]);
        EXPECT_NEAR(v.eye[r], e, 1e-5) << r;
    }
    // The normal: unit length and perpendicular to the image of a surface vector (1, 0, 0) of the
    // plane z = const through the point; its plane distance -(n . obj) = -6 stays in the fourth.
    EXPECT_EQ(v.normal[3], -6.0f);
    const double len =
        std::sqrt(double(v.normal[0]) * v.normal[0] + double(v.normal[1]) * v.normal[1] +
                  double(v.normal[2]) * v.normal[2]);
    EXPECT_NEAR(len, 1.0, 1e-5);
    EXPECT_NEAR(v.normal[0] * mv.m[0] + v.normal[1] * mv.m[1] + v.normal[2] * mv.m[2], 0.0, 1e-5);
    // The texture procedure saw z and w of a 3-coordinate vertex as given and 1.
    EXPECT_EQ(Vec(v.texture), (std::vector<GLfloat>{1, 2, 3, 1}));
    // Window: the viewport's scale and offset over clip / w, and 1/w.
    const __GLViewport& vp = gc->swViewport;
    const double rw = 1.0 / v.clip[3];
    EXPECT_NEAR(v.window[0], 100.0 * v.clip[0] * rw + 120.0, 1e-3);
    EXPECT_NEAR(v.window[1], 50.0 * v.clip[1] * rw + 60.0, 1e-3);
    EXPECT_NEAR(v.window[2], double(vp.zScale) * v.clip[2] * rw + vp.zOffset, 0.05);
    EXPECT_FLOAT_EQ(v.window[3], GLfloat(rw));
    EXPECT_EQ(v.completed, kAllNeeds);
    EXPECT_EQ(v.frontColor[0], 10.0f);
    EXPECT_EQ(v.backColor[0], 20.0f);
}

TEST_F(VertexTest, NormalPlaneDistanceOfFourCoordinates) {
    // Identity matrices: the normal transform leaves the normal as it is without GL_NORMALIZE.
    struct Case {
        GLfloat w;
        GLfloat d;
    };
    // -(n . (x, y, z)) / w with n = (1, 2, 3) and the point (1, 1, 1, w); 0 for w = +-0.
    const Case cases[] = {{2.0f, -3.0f}, {-1.0f, 6.0f}, {0.0f, 0.0f}, {-0.0f, 0.0f}};
    for (const Case& c : cases) {
        __GLGenericVertex v{};
        const GLfloat obj[4] = {1, 1, 1, c.w};
        std::memcpy(v.obj, obj, sizeof(obj));
        const GLfloat n[3] = {1, 2, 3};
        std::memcpy(v.normal, n, sizeof(n));
        __glCompleteVertex4(gc, &v, __GL_NEED_NORMAL);
        EXPECT_EQ(Vec(v.normal), (std::vector<GLfloat>{1, 2, 3, c.d})) << c.w;
    }
}

TEST_F(VertexTest, ZeroWPutsTheVertexAtTheViewportOffsets) {
    __glImmViewport(10, 20, 60, 40);
    for (GLfloat w : {0.0f, -0.0f}) {
        __GLGenericVertex v{};
        const GLfloat clip[4] = {5, -7, 3, w};
        std::memcpy(v.clip, clip, sizeof(clip));
        for (__GLCompleteProc complete : {__glCompleteVertex4, __glCompleteVertexWindow}) {
            complete(gc, &v, __GL_NEED_WINDOW);
            EXPECT_EQ(v.window[0], 40.0f);
            EXPECT_EQ(v.window[1], 40.0f);
            EXPECT_EQ(v.window[2], gc->swViewport.zOffset);
            EXPECT_EQ(v.window[3], 0.0f);
            v.completed = 0;
        }
    }
}

// ---- points -------------------------------------------------------------------------------------
TEST_F(VertexTest, PlainPointsStoreOneFragmentWithTheCurrentColour) {
    RecordOtherAreas();
    gc->vertex3Proc = __glPointVertex3Plain;
    gc->vertex4Proc = __glPointVertex4Plain;
    const GLfloat color[4] = {5, 6, 7, 8};
    std::memcpy(gc->current.color, color, sizeof(color));
    __glImmVertex3f(0.5f, -0.5f, 0.0f);
    ASSERT_EQ(gFragments.size(), 1u);
    const __GLFragment& f = gFragments[0];
    EXPECT_EQ(f.x, 75);
    EXPECT_EQ(f.y, 25);
    EXPECT_EQ(f.z, GLfloat(DepthMax() * 0.5));
    EXPECT_EQ((std::vector<GLfloat>{f.red, f.green, f.blue, f.alpha}), Vec(color));
    EXPECT_EQ(gFragmentBuffers[0], gc->drawBufferRecord);
    // Truncation toward zero: 100 * 0.999 / 2 + 50 = 99.95 gives 99.
    __glImmVertex3f(0.999f, 0.0f, 0.0f);
    EXPECT_EQ(gFragments.back().x, 99);

    // Outside the view volume, or at w = 0 (inside it, but at no finite position): nothing.
    gFragments.clear();
    __glImmVertex3f(1.5f, 0, 0);
    __glImmVertex4f(0, 0, 0, 0);
    __glImmVertex3f(kNaN, 0, 0);
    EXPECT_TRUE(gFragments.empty());
    EXPECT_TRUE(gPointWindows.empty()) << "the plain procedures bypass the point procedure";
}

// The fragment store the picker installs for GL_FRONT_AND_BACK writes every buffer: the point
// stores its fragment once.
TEST_F(VertexTest, PlainPointsStoreOnceThroughTheFrontAndBackFragmentStore) {
    ContextFormat format;
    format.hardwarePath = false;
    format.doubleBuffered = true;
    CreateContext(format);
    RecordOtherAreas();
    __glImmViewport(0, 0, 100, 100);
    gc->colorBuffer.drawBuffer = GL_FRONT_AND_BACK;
    gc->validate(gc);
    EXPECT_STREQ(__glProcName(gc->fragmentStoreProc), "__glSwStoreFragmentFrontAndBack");
    gc->fragmentStoreProc = RecordFragment;
    gc->vertex2Proc = __glPointVertex2Plain;
    __glImmVertex2f(0, 0);
    EXPECT_EQ(gFragmentBuffers, (std::vector<__GLSwColorBuffer*>{gc->backBuffer}));
}

TEST_F(VertexTest, GeneralPointsCompleteAndCallThePointProcedure) {
    RecordOtherAreas();
    gc->vertex4Proc = __glPointVertex4;
    gc->complete4Proc = __glCompleteVertex4; // as validation installs it beyond window-only needs
    __glImmVertex4f(0, 0, 0, 0);             // passes the view-volume test
    ASSERT_EQ(gPointWindows.size(), 1u);
    EXPECT_EQ(gPointWindows[0], (std::vector<GLfloat>{50, 50, GLfloat(DepthMax() * 0.5), 0}));
    EXPECT_EQ(gLightingFaces, std::vector<GLuint>{1}) << "completed with the front colour";
    __glImmVertex4f(0, 0, 2, 1);
    EXPECT_EQ(gPointWindows.size(), 1u) << "outside the far plane";
}

TEST_F(VertexTest, LitPointsAlwaysNormalise) {
    RecordOtherAreas();
    gc->vertex3Proc = __glPointVertex3Lit;
    __glImmScalef(1, 1, 1); // the inverse transpose becomes stale
    __glUpdateInverseModelview(gc);
    gc->current.normal[2] = 2.0f;
    ASSERT_FALSE(gc->enables.normalize);
    __glImmVertex3f(0.5f, 0, 0.25f);
    ASSERT_EQ(gLitNormals.size(), 1u);
    EXPECT_NEAR(gLitNormals[0][2], 1.0, 1e-5);
    EXPECT_EQ(gc->current.normal[3], -0.5f) << "the plane distance in the current normal";
    ASSERT_EQ(gFragments.size(), 1u);
    EXPECT_EQ(gFragments[0].red, 10.0f) << "the lit colour";

    // The general procedure normalises only with GL_NORMALIZE.
    gc->vertex3Proc = __glPointVertex3;
    gc->complete3Proc = __glCompleteVertex3;
    gc->vertexNeeds = __GL_NEED_WINDOW | __GL_NEED_NORMAL;
    __glImmVertex3f(0.5f, 0, 0.25f);
    ASSERT_EQ(gLitNormals.size(), 2u);
    EXPECT_EQ(gLitNormals[1][2], 2.0f);
}

TEST_F(VertexTest, EndPrimitiveRestoresTheOutsideMarker) {
    gc->vertexStateProc = RecordVertexState;
    gc->endProc = nullptr;
    __glEndPrimitive(gc);
    EXPECT_EQ(gc->vertexStateProc, __glOutsideBeginEnd);
    EXPECT_EQ(gc->endProc, __glEndPrimitive);
}

// ---- raster position ----------------------------------------------------------------------------
std::vector<GLfloat> RasterPosition() {
    GLfloat v[4];
    __glImmGetFloatv(GL_CURRENT_RASTER_POSITION, v);
    return Vec(v);
}

bool RasterValid() {
    GLboolean valid = 2;
    __glImmGetBooleanv(GL_CURRENT_RASTER_POSITION_VALID, &valid);
    return valid == GL_TRUE;
}

TEST_F(VertexTest, DefaultsOfTheRasterPositionAndTheVertexSlots) {
    EXPECT_TRUE(RasterValid());
    EXPECT_EQ(RasterPosition(), (std::vector<GLfloat>{0, 0, 0, 1}));
    GLfloat color[4];
    __glImmGetFloatv(GL_CURRENT_RASTER_COLOR, color);
    EXPECT_EQ(Vec(color), (std::vector<GLfloat>{1, 1, 1, 1}));
    GLfloat tex[4];
    __glImmGetFloatv(GL_CURRENT_RASTER_TEXTURE_COORDS, tex);
    EXPECT_EQ(Vec(tex), (std::vector<GLfloat>{0, 0, 0, 1}));
    __glImmGetFloatv(GL_CURRENT_TEXTURE_COORDS, tex);
    EXPECT_EQ(Vec(tex), (std::vector<GLfloat>{0, 0, 0, 1}));
    EXPECT_EQ(gc->rasterPos.color, gc->rasterPos.frontColor);
    for (const __GLGenericVertex& v : gc->vertexSlots) {
        EXPECT_EQ(v.color, v.frontColor);
    }
}

TEST_F(VertexTest, RasterPositionAtTheOriginLandsInTheViewportCentre) {
    __glImmRasterPos2f(0, 0);
    EXPECT_TRUE(RasterValid());
    EXPECT_EQ(Vec(gc->rasterPos.window, 3), (std::vector<GLfloat>{50, 50, DepthMax() / 2}));
    EXPECT_EQ(RasterPosition(), (std::vector<GLfloat>{50, 50, 0.5f, 1}));
}

TEST_F(VertexTest, RasterPositionValidity) {
    struct Case {
        GLfloat x, y, z, w;
        bool valid;
    };
    const Case cases[] = {
        {0.5f, -0.5f, 0.25f, 1, true},
        {1, -1, 1, 1, true}, // on the volume's faces
        {1.001f, 0, 0, 1, false},
        {0, -1.001f, 0, 1, false},
        {0, 0, -1.5f, 1, false},
        {0, 0, 0, -1, false}, // -w <= 0 <= w fails for w < 0
        {0, 0, 0, 0, true},
        {kNaN, 0, 0, 1, false},
        {0, 0, 0, kNaN, false},
    };
    for (const Case& c : cases) {
        __glImmRasterPos4f(0.25f, 0.25f, 0, 1); // a valid position first
        const std::vector<GLfloat> window = Vec(gc->rasterPos.window);
        __glImmRasterPos4f(c.x, c.y, c.z, c.w);
        EXPECT_EQ(RasterValid(), c.valid) << c.x << " " << c.y << " " << c.z << " " << c.w;
        if (!c.valid) {
            EXPECT_EQ(Vec(gc->rasterPos.window), window) << "kept when invalid";
        }
    }
}

TEST_F(VertexTest, InvalidRasterPositionKeepsItsColourAndTextureCoordinates) {
    __glImmColor3f(0.5f, 0.25f, 1);
    __glImmTexCoord2f(3, 4);
    __glImmRasterPos2f(-0.5f, 0.5f);
    const std::vector<GLfloat> window = Vec(gc->rasterPos.window);
    const std::vector<GLfloat> color = Vec(gc->rasterPos.frontColor);
    EXPECT_EQ(Vec(gc->rasterPos.texture), (std::vector<GLfloat>{3, 4, 0, 1}));

    __glImmColor3f(0, 0, 0);
    __glImmTexCoord2f(7, 8);
    __glImmRasterPos3f(5, 0, 0);
    EXPECT_FALSE(RasterValid());
    EXPECT_EQ(Vec(gc->rasterPos.window), window);
    EXPECT_EQ(Vec(gc->rasterPos.frontColor), color);
    EXPECT_EQ(Vec(gc->rasterPos.texture), (std::vector<GLfloat>{3, 4, 0, 1}));
}

TEST_F(VertexTest, UserPlanesMakeTheRasterPositionInvalid) {
    // z >= 0 in object space, which is eye space under the identity modelview.
    const GLdouble plane[4] = {0, 0, 1, 0};
    __glImmClipPlane(GL_CLIP_PLANE1, plane);
    __glImmEnable(GL_CLIP_PLANE1);
    __glImmRasterPos3f(0, 0, -0.5f);
    EXPECT_FALSE(RasterValid());
    __glImmRasterPos3f(0, 0, 0); // on the plane: not clipped by it
    EXPECT_TRUE(RasterValid());
    __glImmRasterPos3f(0, 0, 0.5f);
    EXPECT_TRUE(RasterValid());
    __glImmDisable(GL_CLIP_PLANE1);
    __glImmRasterPos3f(0, 0, -0.5f);
    EXPECT_TRUE(RasterValid());
}

TEST_F(VertexTest, RasterPositionInsideBeginEndIsAnError) {
    __glImmRasterPos2f(0.5f, 0.5f);
    const std::vector<GLfloat> window = Vec(gc->rasterPos.window);
    EnterBeginEnd();
    __glImmRasterPos2f(-0.5f, -0.5f);
    __glImmRasterPos4dv(std::array<GLdouble, 4>{0, 0, 0, 1}.data());
    LeaveBeginEnd();
    EXPECT_EQ(TakeError(), GL_INVALID_OPERATION);
    EXPECT_EQ(Vec(gc->rasterPos.window), window);
}

TEST_F(VertexTest, EveryRasterPositionFormConvertsItsCoordinates) {
    // With this projection window coordinates equal object x, y (and z at the middle of the
    // depth range for z = 0).
    __glImmMatrixMode(GL_PROJECTION);
    __glImmOrtho(0, 100, 0, 100, -1, 1);
    __glImmMatrixMode(GL_MODELVIEW);
    const GLdouble d[4] = {10.5, 20.25, 0, 2};
    const GLfloat f[4] = {10.5f, 20.25f, 0, 2};
    const GLint i[4] = {10, 20, 0, 2};
    const GLshort s[4] = {10, 20, 0, 2};
    struct Form {
        const char* name;
        std::function<void()> call;
        std::vector<GLfloat> window; // x, y
    };
    const std::vector<GLfloat> dWindow = {10.5f, 20.25f};
    const std::vector<GLfloat> iWindow = {10, 20};
    const std::vector<GLfloat> d4Window = {5.25f, 10.125f}; // divided by w = 2
    const std::vector<GLfloat> i4Window = {5, 10};
    const Form forms[] = {
        {"2d", [&] { __glImmRasterPos2d(d[0], d[1]); }, dWindow},
        {"2dv", [&] { __glImmRasterPos2dv(d); }, dWindow},
        {"2f", [&] { __glImmRasterPos2f(f[0], f[1]); }, dWindow},
        {"2fv", [&] { __glImmRasterPos2fv(f); }, dWindow},
        {"2i", [&] { __glImmRasterPos2i(i[0], i[1]); }, iWindow},
        {"2iv", [&] { __glImmRasterPos2iv(i); }, iWindow},
        {"2s", [&] { __glImmRasterPos2s(s[0], s[1]); }, iWindow},
        {"2sv", [&] { __glImmRasterPos2sv(s); }, iWindow},
        {"3d", [&] { __glImmRasterPos3d(d[0], d[1], d[2]); }, dWindow},
        {"3dv", [&] { __glImmRasterPos3dv(d); }, dWindow},
        {"3f", [&] { __glImmRasterPos3f(f[0], f[1], f[2]); }, dWindow},
        {"3fv", [&] { __glImmRasterPos3fv(f); }, dWindow},
        {"3i", [&] { __glImmRasterPos3i(i[0], i[1], i[2]); }, iWindow},
        {"3iv", [&] { __glImmRasterPos3iv(i); }, iWindow},
        {"3s", [&] { __glImmRasterPos3s(s[0], s[1], s[2]); }, iWindow},
        {"3sv", [&] { __glImmRasterPos3sv(s); }, iWindow},
        {"4d", [&] { __glImmRasterPos4d(d[0], d[1], d[2], d[3]); }, d4Window},
        {"4dv", [&] { __glImmRasterPos4dv(d); }, d4Window},
        {"4f", [&] { __glImmRasterPos4f(f[0], f[1], f[2], f[3]); }, d4Window},
        {"4fv", [&] { __glImmRasterPos4fv(f); }, d4Window},
        {"4i", [&] { __glImmRasterPos4i(i[0], i[1], i[2], i[3]); }, i4Window},
        {"4iv", [&] { __glImmRasterPos4iv(i); }, i4Window},
        {"4s", [&] { __glImmRasterPos4s(s[0], s[1], s[2], s[3]); }, i4Window},
        {"4sv", [&] { __glImmRasterPos4sv(s); }, i4Window},
    };
    for (const Form& form : forms) {
        __glImmRasterPos2f(90, 90);
        form.call();
        EXPECT_TRUE(RasterValid()) << form.name;
        // 2 / 100 is not exact in float: a rounding of the window's size is allowed.
        EXPECT_NEAR(gc->rasterPos.window[0], form.window[0], 1e-4) << form.name;
        EXPECT_NEAR(gc->rasterPos.window[1], form.window[1], 1e-4) << form.name;
        EXPECT_EQ(gc->rasterPos.window[2], DepthMax() / 2) << form.name;
    }
    // Doubles are rounded to float.
    __glImmRasterPos2d(0.1, 0.2);
    EXPECT_EQ(gc->rasterPos.obj[0], 0.1f);
    EXPECT_EQ(TakeError(), GL_NO_ERROR);
}

TEST_F(VertexTest, RasterPositionCarriesItsEyeDistanceWhenVerticesNeedOnlyWindows) {
    __glImmMatrixMode(GL_PROJECTION);
    __glImmOrtho(-10, 10, -10, 10, -10, 10);
    __glImmMatrixMode(GL_MODELVIEW);
    __glImmTranslatef(0, 0, -5);
    ASSERT_EQ(gc->vertexNeeds, __GL_NEED_WINDOW);
    ASSERT_EQ(gc->complete3Proc, __glCompleteVertexWindow);
    __glImmRasterPos3f(3, 4, 0);
    ASSERT_TRUE(RasterValid());
    EXPECT_EQ(Vec(gc->rasterPos.eye), (std::vector<GLfloat>{3, 4, -5, 1}));
    GLfloat distance = 0;
    __glImmGetFloatv(GL_CURRENT_RASTER_DISTANCE, &distance);
    EXPECT_FLOAT_EQ(distance, std::sqrt(50.0f));
    // The texture coordinates went through the texture procedure too.
    gc->texCoordProc = TexCoordFromObject;
    gTexCoordCalls = 0;
    __glImmRasterPos2f(1, 2);
    EXPECT_EQ(gTexCoordCalls, 1);
    EXPECT_EQ(Vec(gc->rasterPos.texture), (std::vector<GLfloat>{1, 2, 0, 1}));
}

TEST_F(VertexTest, RasterColourIsTheCurrentColourInBothModes) {
    __glImmColor4f(0.5f, 0.25f, 0.0f, 1.0f);
    __glImmRasterPos2f(0, 0);
    GLfloat color[4];
    __glImmGetFloatv(GL_CURRENT_RASTER_COLOR, color);
    const GLfloat expected[4] = {0.5f, 0.25f, 0, 1};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(color[i], expected[i], 1e-6) << i; // via the 5-6-5 scale and back
    }

    ContextFormat format;
    format.rgba = false;
    format.colorBits = 8;
    format.hardwarePath = false;
    CreateContext(format);
    __glImmViewport(0, 0, 100, 100);
    __glImmIndexf(7.5f);
    __glImmRasterPos2f(0, 0);
    GLfloat index = 0;
    __glImmGetFloatv(GL_CURRENT_RASTER_INDEX, &index);
    EXPECT_EQ(index, 7.5f);
}

} // namespace
