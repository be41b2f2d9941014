// The GL_TRIANGLES render procedures on a hardware-layer context: the batch frame (whole
// triangles only, the written order c, a, b with c marked, one packet per unclipped batch), the
// per-triangle path once the batch OR is set (inside, dropped, handed to clip-and-emit with its
// own OR and provoking vertex), the two-sided colour choice and the projective hand-over.
#include <gtest/gtest.h>

#include <bit>
#include <vector>

#include "icd/hwtris/clip.h"
#include "icd/hwtris/hwtris.h"
#include "icd/hwtris/hwvertex.h"
#include "tests/icd/support/hw_layer_fixture.h"

namespace kvxtest {
namespace {

struct ClipCall {
    std::vector<__GLVertex> vertices; // copies of what was handed over, in order
    GLint count;
    GLuint clipCodeOr;
    GLint provoking; // index of the provoking vertex in the list
};
std::vector<ClipCall>& ClipCalls() {
    static std::vector<ClipCall> calls;
    return calls;
}
void RecordClip(__GLContext*, __GLVertex** v, GLint count, GLuint clipCodeOr,
                __GLVertex* provoking) {
    ClipCall call{{}, count, clipCodeOr, -1};
    for (GLint i = 0; i < count; ++i) {
        call.vertices.push_back(*v[i]);
        if (v[i] == provoking) {
            call.provoking = i;
        }
    }
    ClipCalls().push_back(call);
}

class HwTriangles : public HwLayerFixture {
protected:
    void SetUp() override {
        HwLayerFixture::SetUp();
        CreateHwContext();
        UseWindowViewport(32.0f, 24.0f);
        gc->projectiveTexCoord = GL_FALSE;
        gc->clipCodeOr = 0;
        gc->hwClipPolygonProc = RecordClip;
        ClipCalls().clear();
    }

    // `count` inside vertices; vertex i has red = i, x = (i % 3) / 4 and so on, so that every
    // vertex is told apart by its red byte.
    void Batch(GLint count) {
        for (GLint i = 0; i < count; ++i) {
            __GLVertex& v = gc->vertices[i];
            v = {};
            v.x = i % 3 == 1 ? 0.5f : 0.0f;
            v.y = i % 3 == 2 ? 0.5f : 0.0f;
            v.w = 1.0f;
            v.r = float(i);
            v.a = 255.0f;
            v.backG = 200.0f;
            v.backA = 255.0f;
        }
        gc->renderFirst = gc->vertices;
        gc->renderCount = count;
    }
    static GLuint Red(const GLuint* vertex) { return vertex[4] >> 16 & 0xFF; }
    static GLuint Green(const GLuint* vertex) { return vertex[4] >> 8 & 0xFF; }
    static bool Marked(const GLuint* vertex) { return (vertex[0] & 7) == 7; }
};

// 5 vertices draw one triangle from the first three (written 2, 0, 1, vertex 2 marked); 2 draw
// nothing; 72 are one packet of 24 triangles, 2,312 bytes.
TEST_F(HwTriangles, WholeTrianglesOnlyInOnePacketWrittenFromTheProvokingVertex) {
    const struct {
        GLint count;
        size_t words;
    } cases[] = {{5, 26}, {2, 0}, {3, 26}, {72, 2312 / 4}, {0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        Batch(c.count);
        __glHwRenderTrianglesProcs[0].proc(gc);
        const std::vector<GLuint> w = TakeWords();
        ASSERT_EQ(w.size(), c.words);
        if (w.empty()) {
            continue;
        }
        const GLuint triangles = (w.size() - 2) / 24;
        EXPECT_EQ(w[0], 24 * triangles);
        EXPECT_EQ(w[1], triangles - 1);
        for (GLuint t = 0; t < triangles; ++t) {
            const GLuint* v = &w[2 + 24 * t];
            EXPECT_EQ(Red(v), 3 * t + 2);
            EXPECT_EQ(Red(v + 8), 3 * t);
            EXPECT_EQ(Red(v + 16), 3 * t + 1);
            EXPECT_TRUE(Marked(v));
            EXPECT_FALSE(Marked(v + 8) || Marked(v + 16));
        }
    }
}

// With the batch OR set (a vertex outside since glBegin), every triangle is classified on its own
// codes: inside, a 104-byte packet; all beyond one plane, dropped without a clip call; codes that
// share no bit, handed over as [c, a, b] with their own OR and c as the provoking vertex. Two
// calls on the same batch write the same bytes.
TEST_F(HwTriangles, ASetBatchOrClassifiesEachTriangleOnItsOwnCodes) {
    Batch(12);
    gc->clipCodeOr = __GL_CLIP_RIGHT | __GL_CLIP_USER0; // from an earlier batch
    // Triangle 1: all three beyond the left plane (other bits differing).
    gc->vertices[3].clipCode = __GL_CLIP_LEFT | __GL_CLIP_TOP;
    gc->vertices[4].clipCode = __GL_CLIP_LEFT;
    gc->vertices[5].clipCode = __GL_CLIP_LEFT | __GL_CLIP_NEAR;
    // Triangle 2: beyond two different planes only.
    gc->vertices[6].clipCode = __GL_CLIP_LEFT;
    gc->vertices[8].clipCode = __GL_CLIP_USER0 << 7;
    // Triangle 3: inside.
    std::vector<GLuint> first;
    for (int pass = 0; pass < 2; ++pass) {
        ClipCalls().clear();
        __glHwRenderTrianglesProcs[5].proc(gc);
        const std::vector<GLuint> w = TakeWords();
        ASSERT_EQ(w.size(), 2 * 26u);
        for (int p = 0; p < 2; ++p) {
            EXPECT_EQ(w[26 * p], 24u);
            EXPECT_EQ(w[26 * p + 1], 0u);
            EXPECT_EQ(Red(&w[26 * p + 2]), p == 0 ? 2u : 11u);
        }
        ASSERT_EQ(ClipCalls().size(), 1u);
        const ClipCall& call = ClipCalls()[0];
        EXPECT_EQ(call.count, 3);
        EXPECT_EQ(call.clipCodeOr, __GL_CLIP_LEFT | __GL_CLIP_USER0 << 7);
        EXPECT_EQ(call.vertices[0].r, 8.0f);
        EXPECT_EQ(call.vertices[1].r, 6.0f);
        EXPECT_EQ(call.vertices[2].r, 7.0f);
        EXPECT_EQ(call.provoking, 0);
        if (pass == 0) {
            first = w;
        } else {
            EXPECT_EQ(w, first);
        }
    }
}

// Two-sided: a triangle of zero area faces front under GL_CCW and back under GL_CW; a back face
// takes the back colours, and goes to clip-and-emit as copies whose front colour is the back one.
TEST_F(HwTriangles, TwoSidedChoosesColoursByFacing) {
    for (GLenum frontFace : {GLenum(GL_CCW), GLenum(GL_CW)}) {
        SCOPED_TRACE(frontFace);
        gc->polygon.frontFaceMode = frontFace;
        Batch(3);
        for (int i = 0; i < 3; ++i) {
            gc->vertices[i].x = 0.25f * float(i); // on one line: area 0
            gc->vertices[i].y = 0.25f * float(i);
        }
        const bool front = frontFace == GL_CCW;
        __glHwRenderTrianglesProcs[9].proc(gc);
        std::vector<GLuint> w = TakeWords();
        ASSERT_EQ(w.size(), 26u);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(Green(&w[2 + 8 * i]), front ? 0u : 200u) << i;
        }
        gc->clipCodeOr = __GL_CLIP_NEAR;
        gc->vertices[0].clipCode = __GL_CLIP_NEAR;
        ClipCalls().clear();
        __glHwRenderTrianglesProcs[4].proc(gc);
        ASSERT_EQ(ClipCalls().size(), 1u);
        EXPECT_EQ(ClipCalls()[0].vertices[0].g, front ? 0.0f : 200.0f);
        EXPECT_EQ(gc->vertices[2].g, 0.0f) << "the batch record is not written";
        gc->clipCodeOr = 0;
    }
}

// The clipped facing test: a triangle with a vertex behind the eye is judged on what is left of
// it in front of the near plane. a = (0, 0), b = (0.5, 0) at w = 1 and c = (0, -0.5, -2) at w = -1:
// projected plainly c lands at (0, 0.5) and the triangle looks counter-clockwise (front); clipped
// at z = -w it is (N1, a, b, N2) with N1 = (0, -0.25) and N2 = (0.75, -0.25) after projection,
// which is clockwise: back-facing, so the back colours are handed over.
TEST_F(HwTriangles, TwoSidedJudgesANearCrossingTriangleClipped) {
    Batch(3);
    gc->vertices[1].x = 0.5f;
    gc->vertices[1].y = 0.0f;
    gc->vertices[2].x = 0.0f;
    gc->vertices[2].y = -0.5f;
    gc->vertices[2].z = -2.0f;
    gc->vertices[2].w = -1.0f;
    gc->vertices[2].clipCode = __GL_CLIP_NEAR;
    gc->clipCodeOr = __GL_CLIP_NEAR;
    gc->polygon.frontFaceMode = GL_CCW;
    __glHwRenderTrianglesProcs[4].proc(gc);
    ASSERT_EQ(ClipCalls().size(), 1u);
    EXPECT_EQ(ClipCalls()[0].vertices[0].g, 200.0f) << "judged back-facing";

    // The facing procedures themselves on the same points.
    const GLfloat clip[12] = {0, 0, 0, 1, 0.5f, 0, 0, 1, 0, -0.5f, -2, -1};
    EXPECT_EQ(__glHwTriangleFrontFacingClipped(gc, GL_CCW, clip), 0);
    EXPECT_EQ(__glHwTriangleFrontFacingClipped(gc, GL_CW, clip), 1);
    GLfloat out[16];
    ASSERT_EQ(__glHwClipTriangleForFacing(clip, out, gc->frustumClipPlanes[4]), 4);
    const GLfloat expected[16] = {0,    -0.125f, -0.5f, 0.5f, 0,      0,       0,     1,
                                  0.5f, 0,       0,     1,    0.375f, -0.125f, -0.5f, 0.5f};
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(out[i], expected[i]) << i;
    }
    // Wholly behind: nothing left, back-facing.
    const GLfloat behind[12] = {0, 0, -2, -1, 1, 0, -2, -1, 0, 1, -2, -1};
    EXPECT_EQ(__glHwTriangleFrontFacingClipped(gc, GL_CCW, behind), 0);
    EXPECT_EQ(__glHwTriangleFrontFacingClipped(gc, GL_CW, behind), 0);
}

// The projective flag hands every member's batch to the projective member of its depth: q = 2,
// w = 4, s = 1, t = 3 gives rhw 0.5, s 0.5, t 1.5 and the front colour; two vertices draw nothing.
TEST_F(HwTriangles, TheProjectiveFlagHandsTheBatchToTheProjectiveMember) {
    gc->projectiveTexCoord = GL_TRUE;
    for (size_t m = 0; m < 10; ++m) {
        SCOPED_TRACE(__glHwRenderTrianglesProcs[m].name);
        Batch(2);
        __glHwRenderTrianglesProcs[m].proc(gc);
        EXPECT_TRUE(TakeWords().empty());
        Batch(3);
        for (int i = 0; i < 3; ++i) {
            gc->vertices[i].w = 4.0f;
            gc->vertices[i].q = 2.0f;
            gc->vertices[i].s = 1.0f;
            gc->vertices[i].t = 3.0f;
            gc->vertices[i].z = 2.0f;
            gc->vertices[i].x *= 4.0f;
            gc->vertices[i].y *= 4.0f;
        }
        gc->polygon.frontFaceMode = GL_CW; // would be back-facing for the two-sided members
        FillBuffer(0xA5A5A5A5);
        __glHwRenderTrianglesProcs[m].proc(gc);
        const std::vector<GLuint> w = TakeWords();
        ASSERT_EQ(w.size(), 26u);
        const bool depth = m >= 5;
        for (int i = 0; i < 3; ++i) {
            const GLuint* v = &w[2 + 8 * i];
            EXPECT_EQ(std::bit_cast<float>(v[3]), 0.5f);
            EXPECT_EQ(std::bit_cast<float>(v[6]), 0.5f);
            EXPECT_EQ(std::bit_cast<float>(v[7]), 1.5f);
            EXPECT_EQ(Green(v), 0u) << "front colour";
            EXPECT_EQ(v[2] == 0xA5A5A5A5u, !depth) << "z";
            if (depth) {
                EXPECT_EQ(std::bit_cast<float>(v[2]), 0.75f); // 2 / 4 x 0.5 + 0.5
            }
        }
        gc->polygon.frontFaceMode = GL_CCW;
    }
}

} // namespace
} // namespace kvxtest
