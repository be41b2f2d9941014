// The hardware Begin, End and vertex batch, seen through the recording render slot: what each
// render or decomposition call is handed for every primitive mode across batch seams, the errors
// and the primitive-open marker, stray vertices, the both-buffers End and MXCSR around End.
#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "icd/glstate/glstate.h"
#include "icd/spine/hw/hwcontext.h"
#include "icd/spine/hw/hwpick.h"
#include "icd/vertex/vertex.h"
#include "tests/icd/support/hw_layer_fixture.h"
#include "tests/icd/support/recording_render.h"

namespace kvxtest {
namespace {

using Primitive = std::vector<int>;

class HwBatch : public HwLayerFixture {
protected:
    void SetUp() override {
        HwLayerFixture::SetUp();
        std::copy(std::begin(__glHwBatchSize), std::end(__glHwBatchSize), savedSizes_);
        std::fill(std::begin(__glHwBatchSize), std::end(__glHwBatchSize), 72u); // as at attach
        savedMxcsr_ = _mm_getcsr();
        RenderCalls().clear();
    }
    void TearDown() override {
        _mm_setcsr(savedMxcsr_);
        std::copy(std::begin(savedSizes_), std::end(savedSizes_), __glHwBatchSize);
        HwLayerFixture::TearDown();
    }

    // A hardware context on the hardware way with recording render slots, which the render
    // picker leaves alone (it would fill the slots again at every validation).
    void Create(const ContextFormat& format = {}) {
        CreateHwContext(format);
        gc->pickHwProcs = nullptr;
        gc->validate(gc);
        ASSERT_EQ(gc->procs, &gc->hwProcs);
        InstallRecordingRenderSlots(gc);
        RenderCalls().clear();
    }

    // glBegin, `count` vertices with ids 0.. (edge flags from `flag`), glEnd, through the
    // context's procedure table.
    void Draw(GLenum mode, int count, const std::function<GLubyte(int)>& flag = {}) {
        gc->procs->Begin(mode);
        for (int i = 0; i < count; ++i) {
            AppendTestVertex(i, flag ? flag(i) : 1);
        }
        gc->procs->End();
    }

    GLuint savedSizes_[__GL_PRIMITIVE_MODES] = {};
    GLuint savedMxcsr_ = 0;
};

// What one primitive mode draws from a run of vertices (ids and edge flags) in one call: the
// reference model of the modes. A polygon is given by its outline, the edges whose starting
// vertex has its edge flag set, which is what polygon line mode draws (and point mode draws
// their starting vertices).
std::vector<Primitive> Expand(GLuint mode, const std::vector<int>& v, const std::vector<int>& flag,
                              int closeId) {
    std::vector<Primitive> out;
    const int n = int(v.size());
    switch (mode) {
    case GL_POINTS:
        for (int i = 0; i < n; ++i) {
            out.push_back({v[i]});
        }
        break;
    case GL_LINES:
        for (int i = 0; i + 1 < n; i += 2) {
            out.push_back({v[i], v[i + 1]});
        }
        break;
    case GL_LINE_STRIP:
    case GL_LINE_LOOP:
        for (int i = 0; i + 1 < n; ++i) {
            out.push_back({v[i], v[i + 1]});
        }
        if (mode == GL_LINE_LOOP && n > 0 && (n >= 2 || closeId != v[0])) {
            out.push_back({v[n - 1], closeId});
        }
        break;
    case GL_TRIANGLES:
        for (int i = 0; i + 2 < n; i += 3) {
            out.push_back({v[i], v[i + 1], v[i + 2]});
        }
        break;
    case GL_TRIANGLE_STRIP:
        for (int i = 0; i + 2 < n; ++i) { // odd triangles swap their first two: one winding
            out.push_back(i % 2 == 0 ? Primitive{v[i], v[i + 1], v[i + 2]}
                                     : Primitive{v[i + 1], v[i], v[i + 2]});
        }
        break;
    case GL_TRIANGLE_FAN:
        for (int i = 1; i + 1 < n; ++i) {
            out.push_back({v[0], v[i], v[i + 1]});
        }
        break;
    case GL_QUADS:
        for (int i = 0; i + 3 < n; i += 4) {
            out.push_back({v[i], v[i + 1], v[i + 2], v[i + 3]});
        }
        break;
    case GL_QUAD_STRIP:
        for (int i = 0; i + 3 < n; i += 2) {
            out.push_back({v[i], v[i + 1], v[i + 3], v[i + 2]});
        }
        break;
    case GL_POLYGON:
        for (int i = 0; i < n && n >= 3; ++i) {
            if (flag[i] != 0) {
                out.push_back({v[i], v[(i + 1) % n]});
            }
        }
        break;
    }
    return out;
}

std::vector<Primitive> Drawn(const std::vector<RenderCall>& calls) {
    std::vector<Primitive> out;
    for (const RenderCall& c : calls) {
        const std::vector<Primitive> p = Expand(c.mode, c.ids, c.edgeFlags, c.closeId);
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

// The same mode over the whole run at once: what an unbroken primitive draws.
std::vector<Primitive> Unbroken(GLuint mode, int count, const std::function<GLubyte(int)>& flag) {
    std::vector<int> ids, flags;
    for (int i = 0; i < count; ++i) {
        ids.push_back(i);
        flags.push_back(flag ? flag(i) : 1);
    }
    return Expand(mode, ids, flags, 0);
}

std::vector<int> Counts(const std::vector<RenderCall>& calls) {
    std::vector<int> counts;
    for (const RenderCall& c : calls) {
        counts.push_back(int(c.ids.size()));
    }
    return counts;
}

// ---- modes across batch seams
// ---------------------------------------------------------------------
struct SeamCase {
    const char* what;
    GLenum mode;
    int count;
    std::vector<int> counts; // records per render call, worked out by hand from the batch of 72
};

// A batch of 72 records: what stays after a full batch is 0 (points, lines, triangles, quads), 1
// (strips of lines, loops), 2 (strips of triangles and quads, fans, polygons); 72 and 73 stand on
// both sides of the first seam.
const SeamCase kSeams[] = {
    {"points 145", GL_POINTS, 145, {72, 72, 1}},
    {"lines 73: 36 segments at the 72nd vertex, one vertex at End", GL_LINES, 73, {72, 1}},
    {"lines 72", GL_LINES, 72, {72, 0}},
    {"line strip 144", GL_LINE_STRIP, 144, {72, 72, 2}},
    {"line loop 150 closes to the very first vertex", GL_LINE_LOOP, 150, {72, 72, 8}},
    {"line loop 143: the last batch is the carried vertex alone", GL_LINE_LOOP, 143, {72, 72, 1}},
    {"line loop 71 never leaves its batch", GL_LINE_LOOP, 71, {71}},
    {"triangles 73", GL_TRIANGLES, 73, {72, 1}},
    {"triangle strip 100: 70 + 28 triangles", GL_TRIANGLE_STRIP, 100, {72, 30}},
    {"triangle strip 72", GL_TRIANGLE_STRIP, 72, {72, 2}},
    {"triangle strip 73", GL_TRIANGLE_STRIP, 73, {72, 3}},
    {"triangle fan 150 keeps its centre", GL_TRIANGLE_FAN, 150, {72, 72, 10}},
    {"quads 146", GL_QUADS, 146, {72, 72, 2}},
    {"quad strip 150", GL_QUAD_STRIP, 150, {72, 72, 10}},
    {"polygon 150", GL_POLYGON, 150, {72, 72, 10}},
    // A polygon is cut when the vertex after a full batch arrives and carries three: the last
    // batch always holds a triangle (0, 71, 72), never the two carried vertices alone.
    {"polygon 72 is drawn whole at End", GL_POLYGON, 72, {72}},
    {"polygon 73", GL_POLYGON, 73, {72, 3}},
    {"polygon 142", GL_POLYGON, 142, {72, 72}},
    {"polygon 143", GL_POLYGON, 143, {72, 72, 3}},
    {"empty", GL_TRIANGLES, 0, {0}},
};

TEST_F(HwBatch, EveryModeDrawsAcrossSeamsWhatTheUnbrokenPrimitiveDraws) {
    Create();
    for (const SeamCase& c : kSeams) {
        SCOPED_TRACE(c.what);
        RenderCalls().clear();
        Draw(c.mode, c.count);
        const std::vector<RenderCall> calls = RenderCalls();
        EXPECT_EQ(Counts(calls), c.counts);
        EXPECT_EQ(Drawn(calls), Unbroken(c.mode, c.count, {}));
        for (const RenderCall& call : calls) {
            EXPECT_EQ(call.group, -1);
        }
        // The mode each call sees: a loop's full batches go as strips.
        for (std::size_t i = 0; i < calls.size(); ++i) {
            const bool lastCall = i + 1 == calls.size();
            const GLuint seen = c.mode == GL_LINE_LOOP && !lastCall ? GL_LINE_STRIP : c.mode;
            EXPECT_EQ(calls[i].mode, seen) << "call " << i;
        }
        EXPECT_EQ(gc->primitiveMode, c.mode);
        EXPECT_EQ(gc->loopFirst, nullptr) << "the loop's render slot used the kept vertex";
    }
}

TEST_F(HwBatch, StripCountsAndTheFanCentre) {
    Create();
    Draw(GL_TRIANGLE_STRIP, 100);
    const std::vector<Primitive> first = Drawn({RenderCalls()[0]});
    const std::vector<Primitive> second = Drawn({RenderCalls()[1]});
    EXPECT_EQ(first.size(), 70u);
    EXPECT_EQ(second.size(), 28u);
    EXPECT_EQ(second.front(), (Primitive{70, 71, 72})) << "triangle 70 is even: unswapped";
    EXPECT_EQ(second[1], (Primitive{72, 71, 73}));

    RenderCalls().clear();
    Draw(GL_TRIANGLE_FAN, 150);
    ASSERT_EQ(RenderCalls().size(), 3u);
    EXPECT_EQ(RenderCalls()[1].ids.front(), 0);
    EXPECT_EQ(RenderCalls()[1].ids[1], 71);
    EXPECT_EQ(RenderCalls()[2].ids.front(), 0);
    EXPECT_EQ(RenderCalls()[2].ids[1], 141);
}

// A polygon across seams, with edge flags the application gave: the outline shows no edge at a
// seam and misses none; the seam vertex 71 and its neighbour carry flags of their own.
TEST_F(HwBatch, PolygonEdgeFlagsAcrossSeamsGiveTheOutlineOnce) {
    Create();
    const auto flag = [](int i) -> GLubyte { return i == 71 || i == 100 || i == 149 ? 0 : 1; };
    for (GLenum mode : {GLenum(GL_POLYGON), GLenum(GL_TRIANGLE_FAN)}) {
        SCOPED_TRACE(mode);
        RenderCalls().clear();
        Draw(mode, 150, flag);
        const std::vector<RenderCall> calls = RenderCalls();
        ASSERT_EQ(calls.size(), 3u);
        // The flags each batch was handed: the closing edge and the interior edge from vertex 0
        // are off, the carried vertex has its own flag back.
        EXPECT_EQ(calls[1].ids.back(), 141);
        EXPECT_EQ(calls[1].edgeFlags.back(), 0) << "vertex 141 closes batch 2: its edge is off";
        EXPECT_EQ(calls[1].edgeFlags[0], 0) << "vertex 0 to the carried vertex is interior";
        EXPECT_EQ(calls[1].ids[1], 71);
        EXPECT_EQ(calls[1].edgeFlags[1], 0) << "vertex 71's own flag, which was 0";
        EXPECT_EQ(calls[1].edgeFlags[2], 1);
        EXPECT_EQ(calls[2].ids[1], 141);
        EXPECT_EQ(calls[2].edgeFlags[1], 1) << "vertex 141 carried with its own flag back";
        EXPECT_EQ(calls[2].edgeFlags.back(), 0) << "vertex 149's own flag";
        std::vector<Primitive> drawn = Drawn(calls);
        std::vector<Primitive> whole = Unbroken(mode, 150, flag);
        if (mode == GL_TRIANGLE_FAN) {
            EXPECT_EQ(drawn, whole); // a fan's triangles ignore the flags
            continue;
        }
        std::sort(drawn.begin(), drawn.end());
        std::sort(whole.begin(), whole.end());
        EXPECT_EQ(drawn, whole) << "each outline edge exactly once";
        EXPECT_EQ(whole.size(), 147u);
    }
}

TEST_F(HwBatch, TheClipCodeOrLastsUntilTheNextBegin) {
    Create();
    gc->procs->Begin(GL_LINES);
    for (int i = 0; i < 80; ++i) {
        AppendTestVertex(i, 1, i == 5 ? __GL_CLIP_LEFT : 0);
    }
    gc->procs->End();
    ASSERT_EQ(RenderCalls().size(), 2u);
    EXPECT_EQ(RenderCalls()[0].clipCodeOr, __GL_CLIP_LEFT);
    EXPECT_EQ(RenderCalls()[1].clipCodeOr, __GL_CLIP_LEFT) << "a full batch does not clear it";
    Draw(GL_LINES, 2);
    EXPECT_EQ(RenderCalls()[2].clipCodeOr, 0u);
}

// ---- errors and the primitive-open marker ------------------------------------------------------
TEST_F(HwBatch, ABadModeLeavesTheOpenPrimitiveAsItWas) {
    Create();
    gc->procs->Begin(GL_LINES);
    AppendTestVertex(0);
    AppendTestVertex(1);
    gc->procs->Begin(GL_POLYGON + 1);
    AppendTestVertex(2);
    AppendTestVertex(3);
    gc->procs->End();
    EXPECT_EQ(TakeError(), GLenum(GL_INVALID_ENUM)) << "the mode is checked before the marker";
    ASSERT_EQ(RenderCalls().size(), 1u);
    EXPECT_EQ(RenderCalls()[0].mode, GLuint(GL_LINES));
    EXPECT_EQ(RenderCalls()[0].ids, (std::vector<int>{0, 1, 2, 3}));

    // Outside Begin/End too: nothing changes, not even the hook queue.
    __glImmEnable(GL_BLEND);
    const GLuint queued = gc->hookQueue.queuedBits;
    ASSERT_NE(queued, 0u);
    gc->procs->Begin(0xFFFFFFFFu);
    EXPECT_EQ(TakeError(), GLenum(GL_INVALID_ENUM));
    EXPECT_EQ(gc->hookQueue.queuedBits, queued);
    EXPECT_FALSE(__glInBeginEnd(gc));
}

TEST_F(HwBatch, BeginInsideAndEndOutsideAreRefusedAndDrawNothing) {
    Create();
    gc->procs->End();
    EXPECT_EQ(TakeError(), GLenum(GL_INVALID_OPERATION)) << "a stray glEnd";
    EXPECT_TRUE(RenderCalls().empty());

    gc->procs->Begin(GL_TRIANGLES);
    AppendTestVertex(0);
    gc->procs->Begin(GL_POINTS);
    AppendTestVertex(1);
    AppendTestVertex(2);
    gc->procs->End();
    EXPECT_EQ(TakeError(), GLenum(GL_INVALID_OPERATION)) << "glBegin inside";
    ASSERT_EQ(RenderCalls().size(), 1u);
    EXPECT_EQ(RenderCalls()[0].mode, GLuint(GL_TRIANGLES)) << "the open primitive went on";
    EXPECT_EQ(RenderCalls()[0].ids, (std::vector<int>{0, 1, 2}));

    gc->procs->End();
    EXPECT_EQ(TakeError(), GLenum(GL_INVALID_OPERATION)) << "glEnd after glEnd";
    EXPECT_EQ(RenderCalls().size(), 1u) << "draws nothing";
}

TEST_F(HwBatch, StateCommandsAreRefusedWhileAPrimitiveIsOpen) {
    Create();
    const GLfloat size = gc->point.pointSize;
    gc->procs->Begin(GL_POINTS);
    EXPECT_EQ(gc->vertexStateProc, __glHwPrimitiveOpen);
    gc->procs->PointSize(4.0f);
    gc->procs->Enable(GL_FOG);
    gc->procs->End();
    EXPECT_EQ(TakeError(), GLenum(GL_INVALID_OPERATION));
    EXPECT_EQ(gc->point.pointSize, size);
    EXPECT_FALSE(gc->enables.fog);
    EXPECT_FALSE(__glInBeginEnd(gc));
    gc->procs->PointSize(4.0f);
    EXPECT_EQ(TakeError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(gc->point.pointSize, 4.0f);
}

// Every Begin variant (the render picker chooses among them) marks the primitive open, forgets a
// kept loop vertex and refuses to begin inside Begin/End.
TEST_F(HwBatch, EveryBeginVariantMarksOpensAndForgetsAKeptLoopVertex) {
    Create();
    for (const auto& [name, begin] : __glHwBeginProcs) {
        SCOPED_TRACE(name);
        RenderCalls().clear();
        gc->loopFirstCopy.x = 999.0f;
        gc->loopFirst = &gc->loopFirstCopy; // kept by a loop whose close never came
        begin(GL_LINE_LOOP);
        EXPECT_TRUE(__glInBeginEnd(gc));
        EXPECT_EQ(gc->loopFirst, nullptr);
        AppendTestVertex(0);
        AppendTestVertex(1);
        AppendTestVertex(2);
        begin(GL_LINE_STRIP);
        gc->procs->End();
        EXPECT_EQ(TakeError(), GLenum(GL_INVALID_OPERATION));
        ASSERT_EQ(RenderCalls().size(), 1u);
        EXPECT_EQ(RenderCalls()[0].mode, GLuint(GL_LINE_LOOP));
        EXPECT_EQ(RenderCalls()[0].closeId, 0) << "closed to its own first vertex";
    }
}

// A vertex outside Begin/End draws nothing and never writes beyond the batch's threshold: on a
// context that has never begun (threshold 0) and after a glEnd (threshold 72).
TEST_F(HwBatch, StrayVerticesDrawNothingAndStayInsideTheBatch) {
    Create();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "before any glBegin" : "after a glEnd");
        const GLuint limit = round == 0 ? 0u : 72u;
        EXPECT_EQ(gc->batchThreshold, limit);
        for (int i = 72; i < __GL_BATCH_RECORDS; ++i) {
            gc->vertices[i].x = -7.0f;
        }
        gc->renderCount = 0x5A5A;
        RenderCalls().clear();
        GLint highest = 0;
        for (int i = 0; i < 500; ++i) {
            AppendTestVertex(1000 + i);
            highest = std::max(highest, gc->vertexCount);
        }
        EXPECT_TRUE(RenderCalls().empty());
        EXPECT_LT(highest, 72);
        EXPECT_EQ(gc->renderCount, 0x5A5A);
        for (int i = 72; i < __GL_BATCH_RECORDS; ++i) {
            ASSERT_EQ(gc->vertices[i].x, -7.0f) << "record " << i;
        }
        EXPECT_EQ(TakeError(), GLenum(GL_NO_ERROR));
        Draw(GL_POINTS, 3);
        ASSERT_EQ(RenderCalls().size(), 1u);
        EXPECT_EQ(RenderCalls()[0].ids, (std::vector<int>{0, 1, 2})) << "glBegin emptied it";
    }
}

// ---- what each End variant does with each class of mode -----------------------------------------
// The draw-buffer and depth hooks as the both-buffers variants call them: slot and value.
struct HookCall {
    int slot;
    GLenum value;
    bool operator==(const HookCall&) const = default;
};
std::vector<HookCall> gHooks;
void RecordDrawBuffer(__GLContext* gc) {
    gHooks.push_back({23, gc->colorBuffer.drawBuffer});
}
void RecordDepth(__GLContext* gc) {
    gHooks.push_back({24, gc->depth.depthFunc});
}

TEST_F(HwBatch, EachEndVariantRendersDecomposesOrCulls) {
    Create();
    __glHwHooks.UpdateDrawBuffer = RecordDrawBuffer;
    __glHwHooks.UpdateDepth = RecordDepth;
    // Per kind: the group a polygon mode goes to (-1 render, -2 nothing); point and line modes
    // always render.
    const int kPolygonGroup[__GL_HW_END_KINDS] = {-1,
                                                  -2,
                                                  __GL_PRIM_GROUP_POLY_LINE,
                                                  __GL_PRIM_GROUP_POLY_POINT,
                                                  __GL_PRIM_GROUP_POLY_MODE,
                                                  __GL_PRIM_GROUP_CULL,
                                                  __GL_PRIM_GROUP_TWO_SIDE};
    for (std::size_t index = 0; index < __glHwEndProcs.size(); ++index) {
        const auto& variant = __glHwEndProcs[index];
        const bool both = index >= __GL_HW_END_KINDS;
        for (GLenum mode :
             {GLenum(GL_POINTS), GLenum(GL_LINE_STRIP), GLenum(GL_TRIANGLES), GLenum(GL_POLYGON)}) {
            SCOPED_TRACE(std::string(variant.name) + " mode " + std::to_string(mode));
            gc->hwProcs.End = variant.proc;
            RenderCalls().clear();
            Draw(mode, 6);
            const int group = mode >= GL_TRIANGLES ? kPolygonGroup[index % __GL_HW_END_KINDS] : -1;
            const std::size_t passes = group == -2 ? 0 : both ? 2 : 1;
            ASSERT_EQ(RenderCalls().size(), passes);
            for (const RenderCall& call : RenderCalls()) {
                EXPECT_EQ(call.group, group);
                EXPECT_EQ(call.ids.size(), 6u);
                EXPECT_EQ(call.mode, mode);
            }
            EXPECT_FALSE(__glInBeginEnd(gc));
        }
    }
}

// ---- both buffers -------------------------------------------------------------------------------
TEST_F(HwBatch, FrontAndBackDrawsBackThenFrontWithEqualAndRestores) {
    ContextFormat format;
    format.doubleBuffered = true;
    Create(format);
    __glImmDepthFunc(GL_LEQUAL);
    __glImmDrawBuffer(GL_FRONT_AND_BACK);
    EXPECT_EQ(gc->hwProcs.End, __glHwEndProcs[__glHwEndIndex(__GL_HW_END_RENDER, true)].proc);
    __glRunHookQueue(gc);
    __glHwHooks.UpdateDrawBuffer = RecordDrawBuffer;
    __glHwHooks.UpdateDepth = RecordDepth;
    gHooks.clear();

    Draw(GL_TRIANGLES, 3);
    ASSERT_EQ(RenderCalls().size(), 2u);
    EXPECT_EQ(RenderCalls()[0].drawBuffer, GLenum(GL_BACK_LEFT));
    EXPECT_EQ(RenderCalls()[0].depthFunc, GLenum(GL_LEQUAL));
    EXPECT_EQ(RenderCalls()[1].drawBuffer, GLenum(GL_FRONT_LEFT));
    EXPECT_EQ(RenderCalls()[1].depthFunc, GLenum(GL_EQUAL));
    const std::vector<HookCall> expected = {{23, GL_BACK_LEFT},
                                            {23, GL_FRONT_LEFT},
                                            {24, GL_EQUAL},
                                            {23, GL_BACK_LEFT},
                                            {24, GL_LEQUAL}};
    EXPECT_TRUE(gHooks == expected) << "hooks called at once, in order, and restored";
    GLint drawBuffer = 0, depthFunc = 0;
    __glImmGetIntegerv(GL_DRAW_BUFFER, &drawBuffer);
    __glImmGetIntegerv(GL_DEPTH_FUNC, &depthFunc);
    EXPECT_EQ(drawBuffer, GL_FRONT_AND_BACK);
    EXPECT_EQ(depthFunc, GL_LEQUAL);
    EXPECT_EQ(gc->hookQueue.count, 0u) << "nothing queued by the passes";
}

// A loop longer than a batch, drawn into both buffers: the front pass closes to the very first
// vertex too, although the back pass's render procedure used the kept vertex up.
TEST_F(HwBatch, FrontAndBackLoopClosesToTheFirstVertexInBothPasses) {
    ContextFormat format;
    format.doubleBuffered = true;
    Create(format);
    __glImmDrawBuffer(GL_FRONT_AND_BACK);
    Draw(GL_LINE_LOOP, 150);
    const std::vector<RenderCall> calls = RenderCalls();
    ASSERT_EQ(calls.size(), 6u);
    EXPECT_EQ(calls[4].closeId, 0);
    EXPECT_EQ(calls[5].closeId, 0);
    EXPECT_EQ(calls[4].drawBuffer, GLenum(GL_BACK_LEFT));
    EXPECT_EQ(calls[5].drawBuffer, GLenum(GL_FRONT_LEFT));
}

// ---- MXCSR around End
// ----------------------------------------------------------------------------
TEST_F(HwBatch, EndRoundsToNearestAndGivesTheApplicationItsModeBack) {
    Create();
    // Rounding toward zero, up and down, with flush-to-zero on for the last: every other bit must
    // come back as it was too.
    for (GLuint mode : {0x6000u, 0x4000u, 0x2000u | 0x8000u}) {
        SCOPED_TRACE(mode);
        const GLuint application = (savedMxcsr_ & ~0xE000u) | mode;
        _mm_setcsr(application);
        RenderCalls().clear();
        Draw(GL_LINES, 73);
        const GLuint after = _mm_getcsr();
        _mm_setcsr(savedMxcsr_);
        ASSERT_EQ(RenderCalls().size(), 2u);
        for (const RenderCall& call : RenderCalls()) {
            EXPECT_EQ(call.roundingMode, 0u) << "to nearest inside End, the seam's included";
        }
        EXPECT_EQ(after, application) << std::hex << after;
        EXPECT_EQ(gc->savedFpuControl, application);
    }
}

} // namespace
} // namespace kvxtest
