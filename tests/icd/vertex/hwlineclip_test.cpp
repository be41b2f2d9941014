// The hardware line clippers, through the clipper the picker installs for the state: the cut end
// on the plane, a segment wholly outside one plane, flat shading's colour, the user planes before
// the view volume (with the moved end's eye position carried along), a moved end's fog, and ends
// lying on a plane.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "icd/glstate/glstate.h"
#include "icd/hwtris/clip.h"
#include "icd/vertex/vertex.h"
#include "tests/icd/support/float_values.h"
#include "tests/icd/support/hw_layer_fixture.h"

namespace kvxtest {
namespace {

class HwLineClip : public HwLayerFixture {
protected:
    void SetUp() override {
        HwLayerFixture::SetUp();
        CreateHwContext();
        __glHwSetContextLimits(gc); // fogScale 250
        gc->pickHwProcs = nullptr;
        gc->validate(gc);
        ASSERT_EQ(gc->procs, &gc->hwProcs);
    }
    const __GLProcTable& p() { return *gc->procs; }

    // A record with clip coordinates, a colour, s and t, eye coordinates equal to the clip ones
    // (the tests use identity matrices) and a fog value no clipper would compute.
    static __GLVertex End(GLfloat x, GLfloat y, GLfloat z, GLfloat w, GLfloat shade) {
        __GLVertex v{};
        v.x = v.eyeX = x;
        v.y = v.eyeY = y;
        v.z = v.eyeZ = z;
        v.w = v.eyeW = w;
        v.r = v.g = v.b = shade;
        v.a = 255;
        v.s = shade / 10;
        v.t = -shade / 10;
        v.fog = 123;
        return v;
    }
    GLboolean Clip(__GLVertex& a, __GLVertex& b, GLuint clipCodeOr) {
        return gc->lineClipProc(gc, &a, &b, clipCodeOr);
    }
    std::string ClipperName() { return __glProcName(gc->lineClipProc); }
};

TEST_F(HwLineClip, TheCutEndLiesOnThePlaneAndTheInsideEndStays) {
    EXPECT_EQ(ClipperName(), "__glHwClipLine");
    // Expected from t = d_in / (d_in - d_out) on the right plane -x + w >= 0, values chosen so
    // that the crossing is exact in single precision.
    struct Case {
        GLfloat x0, x1;
        GLfloat t; // of the moved end, from the inside end
    } cases[] = {{-0.5f, 1.5f, 0.75f}, {0, 3, 1.0f / 3}, {0.5f, 4.5f, 0.125f}};
    for (const Case& c : cases) {
        __GLVertex a = End(c.x0, 0.25f, 0, 1, 100);
        __GLVertex b = End(c.x1, 0.75f, 0.5f, 1, 200);
        const __GLVertex before = a;
        ASSERT_TRUE(Clip(a, b, __GL_CLIP_RIGHT));
        EXPECT_EQ(b.x, b.w) << c.x0;
        EXPECT_EQ(b.w, 1.0f);
        EXPECT_FLOAT_EQ(b.y, 0.25f + c.t * 0.5f);
        EXPECT_FLOAT_EQ(b.z, c.t * 0.5f);
        EXPECT_FLOAT_EQ(b.r, 100 + c.t * 100) << "smooth shading interpolates the colour";
        EXPECT_EQ(std::memcmp(&a, &before, sizeof a), 0) << "the inside end is not touched";
    }
    // The moved end may be the first one: the same segment given the other way round.
    __GLVertex a = End(1.5f, 0.75f, 0.5f, 1, 200);
    __GLVertex b = End(-0.5f, 0.25f, 0, 1, 100);
    ASSERT_TRUE(Clip(a, b, __GL_CLIP_RIGHT));
    EXPECT_EQ(a.x, 1.0f);
    EXPECT_EQ(b.x, -0.5f);
}

TEST_F(HwLineClip, BothEndsOutsideOnePlaneAnswerFalse) {
    // Both left of the volume; the first end also above it, which is visited after left.
    __GLVertex a = End(-2, 3, 0, 1, 100);
    __GLVertex b = End(-3, 0, 0, 1, 200);
    EXPECT_FALSE(Clip(a, b, __GL_CLIP_LEFT | __GL_CLIP_TOP));
    // Crossing the left plane, then both above the top: false after the first end moved.
    a = End(-2, 3, 0, 1, 100);
    b = End(0.5f, 2, 0, 1, 200);
    EXPECT_FALSE(Clip(a, b, __GL_CLIP_LEFT | __GL_CLIP_TOP));
}

TEST_F(HwLineClip, FlatShadingKeepsTheSecondEndsColour) {
    p().ShadeModel(GL_FLAT);
    for (bool secondMoves : {true, false}) {
        __GLVertex a = End(secondMoves ? 0 : 3, 0, 0, 1, 100);
        __GLVertex b = End(secondMoves ? 3 : 0, 0, 0, 1, 200);
        ASSERT_TRUE(Clip(a, b, __GL_CLIP_RIGHT));
        EXPECT_EQ((secondMoves ? b : a).x, 1.0f);
        EXPECT_EQ(b.r, 200.0f);
        EXPECT_EQ(b.g, 200.0f);
        EXPECT_EQ(b.a, 255.0f);
    }
    // Even with an interpolator that carries colour: the second end's colour is put back.
    gc->hwLineClipInterp = __glHwClipInterpAll;
    __GLVertex a = End(0, 0, 0, 1, 100);
    __GLVertex b = End(3, 0, 0, 1, 200);
    ASSERT_TRUE(Clip(a, b, __GL_CLIP_RIGHT));
    EXPECT_EQ(b.x, 1.0f);
    EXPECT_EQ(b.r, 200.0f);
}

TEST_F(HwLineClip, AUserPlaneCutsBeforeTheNearPlane) {
    const GLdouble plane[] = {0, 0, 1, 0.5}; // z >= -0.5 in eye space
    p().ClipPlane(GL_CLIP_PLANE0, plane);
    p().Enable(GL_CLIP_PLANE0);
    EXPECT_EQ(ClipperName(), "__glHwClipLineUser");
    // Identity matrices: eye = clip. The near plane z >= -w would cut the second end at z = -1;
    // the user plane, visited first, cuts it at z = -0.5 (t = 1/6 from the first end), after which
    // the near plane finds it inside. Cut the other way round, the near cut would leave a stale
    // eye position and the user cut would land at z = -1/6.
    __GLVertex a = End(0, 0, 0, 1, 100);
    __GLVertex b = End(0.6f, 0, -3, 1, 220);
    ASSERT_TRUE(Clip(a, b, __GL_CLIP_NEAR | __GL_CLIP_USER0));
    EXPECT_FLOAT_EQ(b.z, -0.5f);
    EXPECT_FLOAT_EQ(b.eyeZ, -0.5f) << "the eye position moves with the end";
    EXPECT_FLOAT_EQ(b.eyeX, 0.1f);
    EXPECT_FLOAT_EQ(b.x, 0.1f);
    EXPECT_EQ(b.eyeW, 1.0f);
    // Behind the user plane at both ends: false before the view volume is looked at.
    a = End(0, 0, -1, 1, 100);
    b = End(0, 0, -2, 1, 200);
    EXPECT_FALSE(Clip(a, b, __GL_CLIP_USER0));
}

TEST_F(HwLineClip, AMovedEndsFogIsComputedAgain) {
    p().Enable(GL_FOG);
    p().Fogi(GL_FOG_MODE, GL_LINEAR);
    EXPECT_EQ(ClipperName(), "__glHwClipLineFog");
    // The far plane z <= w with w = 8 moves the second end to eye z 8: |eye z| = 8.
    struct Case {
        const char* what;
        GLfloat start, end;
        GLfloat fog;
    } cases[] = {{"start = end", 5, 5, 0},
                 {"beyond the end", 2, 6, 0},
                 {"before the start", 9, 20, 250},
                 {"between", 4, 12, 250.0f * (12 - 8) / (12 - 4)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        p().Fogf(GL_FOG_START, c.start);
        p().Fogf(GL_FOG_END, c.end);
        __GLVertex a = End(0, 0, 0, 8, 100);
        __GLVertex b = End(0, 0, 16, 8, 200);
        ASSERT_TRUE(Clip(a, b, __GL_CLIP_FAR));
        EXPECT_EQ(b.z, 8.0f);
        EXPECT_EQ(b.eyeZ, 8.0f);
        EXPECT_FLOAT_EQ(b.fog, c.fog);
        EXPECT_EQ(a.fog, 123.0f) << "an end that did not move keeps its fog";
    }
    // The same through a user plane (the user-and-fog clipper).
    const GLdouble plane[] = {0, 0, -1, 4}; // z <= 4
    p().ClipPlane(GL_CLIP_PLANE0, plane);
    p().Enable(GL_CLIP_PLANE0);
    EXPECT_EQ(ClipperName(), "__glHwClipLineUserFog");
    p().Fogf(GL_FOG_START, 0);
    p().Fogf(GL_FOG_END, 10);
    __GLVertex a = End(0, 0, 0, 1, 100);
    __GLVertex b = End(0, 0, 6, 1, 200);
    ASSERT_TRUE(Clip(a, b, __GL_CLIP_USER0));
    EXPECT_FLOAT_EQ(b.eyeZ, 4.0f);
    EXPECT_FLOAT_EQ(b.fog, 250.0f * 6 / 10);
}

TEST_F(HwLineClip, AnEndOnAPlaneDoesNotMove) {
    // Distance +0 (x = w on the right plane) and -0 (every coordinate -0 on the left plane,
    // whose distance x + w then sums negative zeros).
    const GLfloat negativeZero = -0.0f;
    const __GLVertex onPlanes[] = {
        End(1, 0, 0, 1, 200), End(negativeZero, negativeZero, negativeZero, negativeZero, 200)};
    const GLuint codes[] = {__GL_CLIP_RIGHT, __GL_CLIP_LEFT};
    for (int i = 0; i < 2; ++i) {
        __GLVertex a = End(0.5f, 0.5f, 0.5f, 1, 100);
        __GLVertex b = onPlanes[i];
        ASSERT_TRUE(Clip(a, b, codes[i])) << i;
        EXPECT_EQ(std::memcmp(&b, &onPlanes[i], sizeof b), 0) << i;
    }
}

} // namespace
} // namespace kvxtest
