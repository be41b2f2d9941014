// GL_TRIANGLES drawn by the board: batches written by the render procedures the picker installs
// (depth-tested, flat and smooth, two-sided, fogged, clipped by the view volume, a user clip plane
// and the scissor planes) reach the
// chip through the DMA buffer, in both DMA modes, and the window's back buffer shows them (read
// in emulated video memory). The batch is filled here as the vertex procedures fill it, so the
// test stands on the render path alone.
#include <gtest/gtest.h>

#include <cstring>

#include "board/probe.h"
#include "icd/glstate/glstate.h"
#include "icd/spine/hw/hwcontext.h"
#include "tests/icd/support/spine_fixture.h"

namespace kvxtest {
namespace {

class BoardTriangles : public SpineFixture, public ::testing::WithParamInterface<ULONG> {
protected:
    bool HardwareLayer() const override { return true; }
    ULONG DmaMode() const override { return GetParam(); }

    __GLContext* Current() {
        __GLContext* gc = Create(hdc_);
        EXPECT_NE(gc, nullptr);
        if (gc != nullptr) {
            EXPECT_TRUE(MakeCurrent(hdc_, gc));
        }
        return gc;
    }
    // The back buffer's 5-6-5 pixel at window (x, y), y counted from the bottom as GL does.
    USHORT Pixel(const __GLContext* gc, GLuint x, GLuint y) {
        const GLuint row = GLuint(gc->windowHeight) - 1 - y;
        const GLuint offset = gc->hwContext->apiContext.backOffset +
                              row * gc->hwContext->apiContext.bufferPitch + 2 * x;
        USHORT v = 0;
        std::memcpy(&v, Board().Vram() + offset, 2);
        return v;
    }
    // A batch vertex at clip (x, y, z, 1) with eye coordinates equal to the clip ones, the
    // colour in 0..255 units and its clip code against the frustum and the enabled user planes.
    static void Set(__GLContext* gc, int i, float x, float y, float z, float r, float g, float b) {
        __GLVertex& v = gc->vertices[i];
        v = {};
        v.x = v.eyeX = x;
        v.y = v.eyeY = y;
        v.z = v.eyeZ = z;
        v.w = v.eyeW = 1.0f;
        v.r = r;
        v.g = g;
        v.b = b;
        v.a = 255.0f;
        v.clipCode = (x < -1 ? __GL_CLIP_LEFT : 0) | (x > 1 ? __GL_CLIP_RIGHT : 0) |
                     (y < -1 ? __GL_CLIP_BOTTOM : 0) | (y > 1 ? __GL_CLIP_TOP : 0) |
                     (z < -1 ? __GL_CLIP_NEAR : 0) | (z > 1 ? __GL_CLIP_FAR : 0);
        for (int p = 0; p < __GL_EYE_CLIP_PLANES; ++p) {
            const GLfloat* e = gc->eyeClipPlanes[p];
            if ((gc->enables.clipPlaneMask >> p & 1) != 0 &&
                e[0] * x + e[1] * y + e[2] * z + e[3] < 0) {
                v.clipCode |= __GL_CLIP_USER0 << p;
            }
        }
    }
    // Hands `count` vertices to the GL_TRIANGLES render slot as the End procedure does.
    static void Render(__GLContext* gc, GLint count) {
        gc->validate(gc);
        __glRunHookQueue(gc);
        GLuint codes = 0;
        for (GLint i = 0; i < count; ++i) {
            codes |= gc->vertices[i].clipCode;
        }
        gc->clipCodeOr = codes;
        gc->renderFirst = gc->vertices;
        gc->renderCount = count;
        gc->projectiveTexCoord = GL_FALSE;
        gc->renderProcs[GL_TRIANGLES](gc);
    }
    const __GLClientProcTable& gl = __glClientProcTable;
};

// A flat red triangle behind a smooth one in front, with the depth test: where they overlap the
// front one shows; the red one shows its provoking (third) vertex's colour everywhere.
TEST_P(BoardTriangles, DepthTestedFlatAndSmoothTriangles) {
    __GLContext* gc = Current();
    ASSERT_NE(gc, nullptr);
    gl.ClearColor(0, 0, 0, 1);
    gl.Enable(GL_DEPTH_TEST);
    gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    gl.ShadeModel(GL_FLAT);
    // Behind (z = 0.5): the left half of the window; its third vertex is red.
    Set(gc, 0, -0.9f, -0.9f, 0.5f, 0, 0, 255);
    Set(gc, 1, 0.1f, -0.9f, 0.5f, 0, 255, 0);
    Set(gc, 2, -0.9f, 0.9f, 0.5f, 255, 0, 0);
    Render(gc, 3);
    gl.ShadeModel(GL_SMOOTH);
    // In front (z = -0.5), all three vertices white: smooth white over the red one's corner.
    Set(gc, 0, -0.5f, -0.5f, -0.5f, 255, 255, 255);
    Set(gc, 1, 0.5f, -0.5f, -0.5f, 255, 255, 255);
    Set(gc, 2, -0.5f, 0.5f, -0.5f, 255, 255, 255);
    // And one more behind the red one (z = 0.9): hidden where they overlap.
    Set(gc, 3, -0.9f, -0.2f, 0.9f, 0, 0, 255);
    Set(gc, 4, -0.6f, -0.2f, 0.9f, 0, 0, 255);
    Set(gc, 5, -0.9f, 0.1f, 0.9f, 0, 0, 255);
    Render(gc, 6);
    gl.Finish();
    // Window 320 x 240: clip (-0.8, -0.8) is (32, 24), inside the red one only.
    EXPECT_EQ(Pixel(gc, 32, 24), 0xF800);
    EXPECT_EQ(Pixel(gc, 150, 110), 0xFFFF) << "the white one in front";
    EXPECT_EQ(Pixel(gc, 20, 110), 0xF800) << "the blue one behind is hidden";
    EXPECT_EQ(Pixel(gc, 300, 220), 0x0000) << "outside every triangle";
}

// A triangle crossing the left edge of the view volume and the near plane is drawn where it is
// inside; one cut by user clip plane 0 (x <= 0.2 in eye space) stops at the plane.
TEST_P(BoardTriangles, ClippedTrianglesStopAtTheirPlanes) {
    __GLContext* gc = Current();
    ASSERT_NE(gc, nullptr);
    gl.ClearColor(0, 0, 0, 1);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    // Green, from beyond the left edge and the near plane to the middle of the window.
    Set(gc, 0, -3.0f, -0.9f, -2.0f, 0, 255, 0);
    Set(gc, 1, 0.0f, -0.9f, 0.0f, 0, 255, 0);
    Set(gc, 2, 0.0f, -0.1f, 0.0f, 0, 255, 0);
    Render(gc, 3);
    const GLdouble plane[4] = {-1.0, 0.0, 0.0, 0.2};
    gl.ClipPlane(GL_CLIP_PLANE0, plane);
    gl.Enable(GL_CLIP_PLANE0);
    gc->validate(gc);
    // Blue, across the whole upper half; the plane keeps x <= 0.2 (window x 192).
    Set(gc, 0, -0.9f, 0.1f, 0.0f, 0, 0, 255);
    Set(gc, 1, 0.9f, 0.1f, 0.0f, 0, 0, 255);
    Set(gc, 2, -0.9f, 0.9f, 0.0f, 0, 0, 255);
    Render(gc, 3);
    gl.Finish();
    EXPECT_EQ(Pixel(gc, 2, 15), 0x07E0) << "green up to the left edge";
    EXPECT_EQ(Pixel(gc, 150, 40), 0x07E0);
    EXPECT_EQ(Pixel(gc, 2, 100), 0x0000) << "above the green one's long edge";
    EXPECT_EQ(Pixel(gc, 200, 40), 0x0000) << "right of the green one";
    EXPECT_EQ(Pixel(gc, 30, 140), 0x001F) << "blue inside the plane";
    EXPECT_EQ(Pixel(gc, 188, 135), 0x001F) << "blue just inside the plane";
    EXPECT_EQ(Pixel(gc, 196, 135), 0x0000) << "nothing just beyond the plane";
}

// Two-sided lighting: the same triangle drawn clockwise shows its back colour, counter-clockwise
// its front one; fog: a fog value of 0 shows the fog colour, 250 the vertex colour; four scissor
// planes (eye planes 6-9 with their mask bits, as the scissor emulation sets them) keep a
// triangle larger than the window inside the box.
TEST_P(BoardTriangles, TwoSidedFoggedAndScissoredTriangles) {
    __GLContext* gc = Current();
    ASSERT_NE(gc, nullptr);
    gl.ClearColor(0, 0, 0, 1);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    gl.Enable(GL_LIGHTING);
    gl.LightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);
    // Counter-clockwise (front) at the bottom left, clockwise (back) at the bottom right; front
    // colour red, back colour blue.
    const float corners[2][3][2] = {{{-0.9f, -0.9f}, {-0.3f, -0.9f}, {-0.9f, -0.3f}},
                                    {{0.3f, -0.9f}, {0.3f, -0.3f}, {0.9f, -0.9f}}};
    for (int t = 0; t < 2; ++t) {
        for (int i = 0; i < 3; ++i) {
            Set(gc, 3 * t + i, corners[t][i][0], corners[t][i][1], 0.0f, 255, 0, 0);
            gc->vertices[3 * t + i].backB = 255.0f;
            gc->vertices[3 * t + i].backA = 255.0f;
        }
    }
    Render(gc, 6);
    gl.Disable(GL_LIGHTING);

    // Fog: white triangles with fog colour green; fog value 0 (all fog) on the left, 250 (none)
    // on the right, at the top of the window.
    const GLfloat green[4] = {0, 1, 0, 1};
    gl.Fogfv(GL_FOG_COLOR, green);
    gl.Enable(GL_FOG);
    for (int t = 0; t < 2; ++t) {
        const float x = t == 0 ? -0.9f : 0.3f;
        Set(gc, 3 * t + 0, x, 0.3f, 0.0f, 255, 255, 255);
        Set(gc, 3 * t + 1, x + 0.6f, 0.3f, 0.0f, 255, 255, 255);
        Set(gc, 3 * t + 2, x, 0.9f, 0.0f, 255, 255, 255);
        for (int i = 0; i < 3; ++i) {
            gc->vertices[3 * t + i].fog = t == 0 ? 0.0f : 250.0f;
        }
    }
    Render(gc, 6);
    gl.Disable(GL_FOG);

    // The scissor box as four eye planes around window x 140..180, y 100..140 (clip -0.125 ..
    // 0.125 by -0.167 .. 0.167), and a yellow triangle over the whole window.
    const GLfloat planes[4][4] = {
        {1, 0, 0, 0.125f}, {-1, 0, 0, 0.125f}, {0, 1, 0, 1.0f / 6}, {0, -1, 0, 1.0f / 6}};
    for (int p = 0; p < 4; ++p) {
        std::memcpy(gc->eyeClipPlanes[6 + p], planes[p], sizeof planes[p]);
    }
    gc->enables.clipPlaneMask |= 0x3C0;
    gc->validate(gc);
    Set(gc, 0, -3.0f, -3.0f, 0.0f, 255, 255, 0);
    Set(gc, 1, 3.0f, -3.0f, 0.0f, 255, 255, 0);
    Set(gc, 2, 0.0f, 3.0f, 0.0f, 255, 255, 0);
    gc->renderFirst = gc->vertices;
    gc->renderCount = 3;
    gc->clipCodeOr = gc->vertices[0].clipCode | gc->vertices[1].clipCode | gc->vertices[2].clipCode;
    gc->renderProcs[GL_TRIANGLES](gc);
    gc->enables.clipPlaneMask &= ~0x3C0u;
    gl.Finish();

    EXPECT_EQ(Pixel(gc, 40, 40), 0xF800) << "front face: red";
    EXPECT_EQ(Pixel(gc, 250, 30), 0x001F) << "back face: blue";
    EXPECT_EQ(Pixel(gc, 40, 180), 0x07E0) << "fog value 0: the fog colour";
    EXPECT_EQ(Pixel(gc, 230, 180), 0xFFFF) << "fog value 250: the vertex colour";
    EXPECT_EQ(Pixel(gc, 160, 120), 0xFFE0) << "inside the scissor box";
    EXPECT_EQ(Pixel(gc, 143, 103), 0xFFE0);
    EXPECT_EQ(Pixel(gc, 136, 120), 0x0000) << "left of the box";
    EXPECT_EQ(Pixel(gc, 160, 144), 0x0000) << "above the box";
}

INSTANTIATE_TEST_SUITE_P(DmaModes, BoardTriangles, ::testing::Values(0u, 1u),
                         [](const ::testing::TestParamInfo<ULONG>& info) {
                             return "DmaMode" + std::to_string(info.param);
                         });

} // namespace
} // namespace kvxtest
