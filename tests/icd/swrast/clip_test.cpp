// The software clip of hardware-path triangles: what reaches the software set-up slot (recorded in
// place of it) for triangles cut by the view volume and the eye-space planes: the fan's order, the
// provoking vertex, window positions held on the viewport, fog worked out again, back colours of
// new vertices, and a triangle cut by all sixteen planes.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "icd/hwtris/clip.h"
#include "icd/swrast/swrast.h"
#include "tests/icd/swrast/swrast_fixture.h"

namespace kvxtest {
namespace {

struct SetupCall {
    __GLVertex *a, *b, *c;
    __GLVertex copies[3];
    GLfloat w[3][4];
    __GLVertex* provoking;
};
std::vector<SetupCall>& Calls() {
    static std::vector<SetupCall> calls;
    return calls;
}
void RecordSetup(__GLContext*, __GLVertex* a, __GLVertex* b, __GLVertex* c, const GLfloat* wa,
                 const GLfloat* wb, const GLfloat* wc, __GLVertex* provoking) {
    SetupCall call{a, b, c, {*a, *b, *c}, {}, provoking};
    for (int i = 0; i < 4; ++i) {
        call.w[0][i] = wa[i];
        call.w[1][i] = wb[i];
        call.w[2][i] = wc[i];
    }
    Calls().push_back(call);
}

class SwClip : public SwBufferFixture {
protected:
    void SetUp() override {
        SwBufferFixture::SetUp();
        Build({});
        Calls().clear();
        gc->fallbackSetupProc = RecordSetup;
        gc->hwPolygonClipInterp = __glHwClipInterpAll;
        gc->fogScale = 250.0f;
        viewport_ = *gc->viewport;
        viewport_.xScale = 100.0f;
        viewport_.xOffset = 100.0f;
        viewport_.yScale = 50.0f;
        viewport_.yOffset = 60.0f;
        viewport_.zScale = 0.5f;
        viewport_.zOffset = 0.5f;
        gc->viewport = &viewport_;
    }

    static __GLVertex At(GLfloat x, GLfloat y, GLfloat z = 0.0f, GLfloat w = 1.0f) {
        __GLVertex v{};
        v.x = x;
        v.y = y;
        v.z = z;
        v.w = w;
        v.eyeX = x;
        v.eyeY = y;
        v.eyeZ = z;
        v.eyeW = w;
        return v;
    }
    static bool IsOneOf(const __GLVertex* v, std::initializer_list<const __GLVertex*> list) {
        for (const __GLVertex* p : list) {
            if (v == p) {
                return true;
            }
        }
        return false;
    }

    __GLViewport viewport_{};
};

// Only c beyond the right plane: the list (n1, a, b, n2), n1 on the edge from c to a and n2 on the
// edge from b to c, drawn as (n1, a, b) and (n1, b, n2), both with the provoking vertex handed in.
TEST_F(SwClip, OneVertexBeyondTheRightPlane) {
    __GLVertex a = At(-0.5f, -0.5f), b = At(0.5f, -0.5f), c = At(1.5f, 0.5f);
    a.r = 10.0f;
    b.r = 20.0f;
    c.r = 30.0f;
    __glSwClipPolygonHw(gc, &a, &b, &c, __GL_CLIP_RIGHT, &c);
    ASSERT_EQ(Calls().size(), 2u);
    const SetupCall& first = Calls()[0];
    const SetupCall& second = Calls()[1];
    EXPECT_EQ(first.b, &a);
    EXPECT_EQ(first.c, &b);
    EXPECT_EQ(second.a, first.a);
    EXPECT_EQ(second.b, &b);
    const __GLVertex& n1 = first.copies[0];
    const __GLVertex& n2 = second.copies[2];
    EXPECT_FALSE(IsOneOf(first.a, {&a, &b, &c}));
    EXPECT_FALSE(IsOneOf(second.c, {&a, &b, &c}));
    // On x = w: n1 halfway from a (-0.5, -0.5) to c (1.5, 0.5) at x = 1 is 3/4 of the way.
    EXPECT_FLOAT_EQ(n1.x, 1.0f);
    EXPECT_FLOAT_EQ(n1.y, 0.25f);
    EXPECT_FLOAT_EQ(n2.x, 1.0f);
    EXPECT_FLOAT_EQ(n2.y, 0.0f);
    EXPECT_FLOAT_EQ(n1.r, 25.0f) << "smooth colour along the cut edge";
    for (const SetupCall& call : Calls()) {
        EXPECT_EQ(call.provoking, &c) << "a flat fill keeps the provoking vertex handed in";
    }
    // Window positions: x = clip x x 100 + 100, a and b as given.
    EXPECT_FLOAT_EQ(first.w[1][0], 50.0f);
    EXPECT_FLOAT_EQ(first.w[1][1], 35.0f);
    EXPECT_FLOAT_EQ(first.w[0][0], 200.0f);
}

// A vertex on a plane (distance +0 or -0) is inside: no new vertex and the triangle as it came.
TEST_F(SwClip, AVertexOnThePlaneStays) {
    for (GLfloat x : {1.0f, -1.0f}) {
        Calls().clear();
        // Right plane: distance -x + 0y + 0z + w: +0 at (1, 0, 0, 1), -0 at (0, -0, -0, -0).
        __GLVertex a = x > 0.0f ? At(1.0f, 0.0f) : At(0.0f, -0.0f, -0.0f, -0.0f);
        __GLVertex b = At(-0.5f, 0.5f), c = At(-0.5f, -0.5f);
        if (x < 0.0f) {
            a.eyeW = 1.0f;
        }
        __glSwClipPolygonHw(gc, &a, &b, &c, __GL_CLIP_RIGHT, &a);
        ASSERT_EQ(Calls().size(), 1u) << x;
        EXPECT_EQ(Calls()[0].a, &a);
        EXPECT_EQ(Calls()[0].b, &b);
        EXPECT_EQ(Calls()[0].c, &c);
    }
}

// However the division rounds, a vertex made on the right or top plane lands on the viewport.
TEST_F(SwClip, WindowPositionsStayOnTheViewport) {
    viewport_.xScale = 213.3f;
    viewport_.xOffset = 517.7f;
    viewport_.yScale = 97.1f;
    viewport_.yOffset = 101.9f;
    for (int i = 1; i < 200; ++i) {
        Calls().clear();
        const GLfloat k = GLfloat(i) * 0.013f;
        __GLVertex a = At(-0.3f, -0.2f, 0.0f, 0.7f + k), b = At(0.1f + 3.0f * k, 0.1f, 0.0f, 0.9f);
        __GLVertex c = At(0.2f, 2.0f + k, 0.0f, 1.1f + k);
        __glSwClipPolygonHw(gc, &a, &b, &c, __GL_CLIP_RIGHT | __GL_CLIP_TOP, &c);
        for (const SetupCall& call : Calls()) {
            for (const auto& w : call.w) {
                EXPECT_LE(w[0], viewport_.xOffset + viewport_.xScale);
                EXPECT_LE(w[1], viewport_.yOffset + viewport_.yScale);
            }
        }
    }
}

TEST_F(SwClip, FogIsWorkedOutAgainFromEyeZ) {
    gc->enables.fog = GL_TRUE;
    gc->fog.fogMode = GL_LINEAR;
    gc->fog.fogStart = 5.0f;
    gc->fog.fogEnd = 5.0f;
    __GLVertex a = At(-0.5f, -0.5f, -0.2f), b = At(0.5f, -0.5f, -0.4f), c = At(1.5f, 0.5f, 0.3f);
    a.fog = b.fog = c.fog = 200.0f;
    __glSwClipPolygonHw(gc, &a, &b, &c, __GL_CLIP_RIGHT, &c);
    ASSERT_EQ(Calls().size(), 2u);
    for (const SetupCall& call : Calls()) {
        for (const __GLVertex& v : call.copies) {
            EXPECT_EQ(v.fog, 0.0f) << "start = end gives 0";
        }
    }
    EXPECT_EQ(a.fog, 0.0f) << "the caller's vertices are rewritten too";

    Calls().clear();
    gc->fog.fogStart = 0.0f;
    gc->fog.fogEnd = 1.0f;
    __glSwClipPolygonHw(gc, &a, &b, &c, __GL_CLIP_RIGHT, &c);
    EXPECT_FLOAT_EQ(a.fog, 0.8f * 250.0f) << "in hardware units, as the fills read it";
}

// A two-sided lit triangle carries its back colours onto the cut edges.
TEST_F(SwClip, NewVerticesCarryBackColoursWhenTwoSided) {
    gc->enables.lighting = GL_TRUE;
    gc->lighting.twoSide = GL_TRUE;
    __GLVertex a = At(-0.5f, -0.5f), b = At(0.5f, -0.5f), c = At(1.5f, 0.5f);
    a.backG = 100.0f;
    c.backG = 200.0f;
    __glSwClipPolygonHw(gc, &a, &b, &c, __GL_CLIP_RIGHT, &c);
    ASSERT_EQ(Calls().size(), 2u);
    EXPECT_FLOAT_EQ(Calls()[0].copies[0].backG, 175.0f); // 3/4 of the way from a to c

    Calls().clear();
    gc->lighting.twoSide = GL_FALSE;
    __glSwClipPolygonHw(gc, &a, &b, &c, __GL_CLIP_RIGHT, &c);
    ASSERT_EQ(Calls().size(), 2u);
}

// One triangle cut by all sixteen planes (six user planes, four scissor planes, the view volume),
// every plane cutting off a corner: 32 new vertices and 19 window positions. Every plane and the
// triangle's sides touch the unit circle, so the polygon left has 19 sides.
TEST_F(SwClip, ATriangleCutByEveryPlaneIsDrawnWhole) {
    // Eye-space planes 1 - (x cos t + y sin t) >= 0 at ten directions; the view volume's
    // planes face 0, 90, 180 and 270 degrees, and z = (x cos 30 + y sin 30) makes near and far
    // face 210 and 30 degrees.
    const GLfloat eyeDegrees[10] = {15, 50, 70, 110, 135, 160, 240, 255, 300, 320};
    const GLfloat pi = 3.14159265f;
    for (int i = 0; i < 10; ++i) {
        const GLfloat t = eyeDegrees[i] * pi / 180.0f;
        gc->eyeClipPlanes[i][0] = -std::cos(t);
        gc->eyeClipPlanes[i][1] = -std::sin(t);
        gc->eyeClipPlanes[i][2] = 0.0f;
        gc->eyeClipPlanes[i][3] = 1.0f;
    }
    // The triangle's sides touch the circle at 45, 165 and 285 degrees.
    const GLfloat sides[3] = {45, 165, 285};
    __GLVertex v[3];
    for (int i = 0; i < 3; ++i) {
        const GLfloat t0 = sides[i] * pi / 180.0f, t1 = sides[(i + 1) % 3] * pi / 180.0f;
        // The corner where the tangents at t0 and t1 meet.
        const GLfloat mid = (t0 + t1 + (i == 2 ? 2.0f * pi : 0.0f)) * 0.5f;
        const GLfloat r = 1.0f / std::cos((t1 - t0 + (i == 2 ? 2.0f * pi : 0.0f)) * 0.5f);
        const GLfloat x = r * std::cos(mid), y = r * std::sin(mid);
        const GLfloat c30 = std::cos(pi / 6.0f), s30 = std::sin(pi / 6.0f);
        v[i] = At(x, y, x * c30 + y * s30);
        v[i].eyeZ = 0.0f;
    }
    const GLuint all = 0xFFFFu;
    __glSwClipPolygonHw(gc, &v[0], &v[1], &v[2], all, &v[2]);
    ASSERT_EQ(Calls().size(), 17u) << "19 vertices drawn as a fan";
    for (const SetupCall& call : Calls()) {
        for (const __GLVertex& p : call.copies) {
            EXPECT_LE(std::hypot(p.x, p.y), 1.07f); // the widest gap, 40 degrees: 1 / cos 20
            EXPECT_LE(std::fabs(p.z), p.w * 1.0001f);
        }
        EXPECT_EQ(call.a, Calls()[0].a);
    }
}

} // namespace
} // namespace kvxtest
