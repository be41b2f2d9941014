// The GL_LINES, GL_LINE_STRIP and GL_LINE_LOOP render procedures, by the bytes they write into a
// sentinel-filled DMA buffer: pairing and vertex order, whole-batch and per-segment packets, the
// fields each member writes, the clipped path on copies, loops closed on their first vertex
// across batches, the plain strip's merging of sub-pixel steps, and two calls on one batch.
// Vertices are told apart by their clip x, which the test viewport passes through as window x.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "icd/spine/hw/hwpick.h"
#include "icd/vertex/vertex.h"
#include "tests/icd/hwpoints/primitive_fixture.h"
#include "tests/icd/support/recording_render.h"

namespace kvxtest::pointline {
namespace {

using Xs = std::vector<GLfloat>;

// The window x of each vertex of the packets, in writing order.
Xs XsOf(const std::vector<Packet>& packets) {
    Xs xs;
    for (const Packet& p : packets) {
        for (const kvx::HwVertex& v : p.vertices) {
            xs.push_back(v.x);
        }
    }
    return xs;
}

// Records at x = 0, 1, .., n - 1 (y = 2x so no two segments coincide).
std::vector<VertexInput> Sequence(int n) {
    std::vector<VertexInput> inputs(n);
    for (int i = 0; i < n; ++i) {
        inputs[i].x = GLfloat(i);
        inputs[i].y = GLfloat(2 * i);
    }
    return inputs;
}

constexpr GLuint kLineList = kvx::kPacketLineList << kvx::kPacketTypeShift;

class HwLines : public PrimitiveFixture {
protected:
    void SetUp() override {
        PrimitiveFixture::SetUp();
        gc->lineClipProc = RecordingLineClip;
        ClipCalls().clear();
        ClipMisses() = false;
    }
    void Lines(GLuint member = 0) { __glHwRenderLinesProcs[member].proc(gc); }
    void Strip(GLuint member = 0) { __glHwRenderLineStripProcs[member].proc(gc); }
    // Draws with every strip member; all must write `expected` x values in one packet.
    void ExpectEveryStripMember(GLenum mode, const Xs& expected, const char* name) {
        for (GLuint member = 0; member < 8; ++member) {
            gc->primitiveMode = mode;
            Fill();
            Strip(member);
            const auto packets = Read();
            ASSERT_EQ(packets.size(), 1u) << name << ", member " << member;
            EXPECT_EQ(packets[0].typeLength, kLineList | GLuint(8 * expected.size()))
                << name << ", member " << member;
            EXPECT_EQ(packets[0].countLess1, expected.size() / 2 - 1) << name;
            EXPECT_EQ(XsOf(packets), expected) << name << ", member " << member;
        }
    }
};

TEST_F(HwLines, FewerThanTwoVerticesWriteNothingAndLeaveTheCursor) {
    __GLVertex kept = Make({.x = 99});
    struct Case {
        const char* name;
        bool strip;
        GLenum mode;
        int n;
        bool loopVertexKept;
    };
    const Case cases[] = {
        {"lines, none", false, GL_LINES, 0, false},
        {"lines, one", false, GL_LINES, 1, false},
        {"strip, none", true, GL_LINE_STRIP, 0, false},
        {"strip, one", true, GL_LINE_STRIP, 1, false},
        {"loop, one", true, GL_LINE_LOOP, 1, false},
        // A kept loop vertex alone would make a packet of -1 lines.
        {"loop, none but the kept vertex", true, GL_LINE_LOOP, 0, true},
        {"strip, one, a stale kept vertex", true, GL_LINE_STRIP, 1, true},
    };
    for (const Case& c : cases) {
        SetBatch(Sequence(c.n));
        gc->primitiveMode = c.mode;
        gc->loopFirst = c.loopVertexKept ? &kept : nullptr;
        GLubyte* const cursor = gc->dmaBuffer.cur;
        c.strip ? Strip() : Lines();
        EXPECT_EQ(gc->dmaBuffer.cur, cursor) << c.name;
        EXPECT_EQ(*cursor, kSentinel) << c.name;
    }
}

TEST_F(HwLines, LinesPairTheBatchAndWriteTheSecondVertexFirst) {
    SetBatch(Sequence(3)); // the third vertex has no partner
    Lines();
    auto packets = Read();
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0].typeLength, kLineList | 16u);
    EXPECT_EQ(packets[0].countLess1, 0u);
    EXPECT_EQ(XsOf(packets), (Xs{1, 0}));

    SetBatch(Sequence(72));
    Fill();
    Lines();
    packets = Read();
    ASSERT_EQ(packets.size(), 1u);
    // 36 lines: 576 dwords, 8 + 72 x 32 = 2,312 bytes.
    EXPECT_EQ(packets[0].typeLength, kLineList | 576u);
    EXPECT_EQ(packets[0].countLess1, 35u);
    Xs expected;
    for (int i = 0; i < 72; i += 2) {
        expected.insert(expected.end(), {GLfloat(i + 1), GLfloat(i)});
    }
    EXPECT_EQ(XsOf(packets), expected);
}

// End minus current equal to the packet plus the expansion allowance: written in place. One byte
// less: the buffer is flushed first (the fixture has no display driver, so the cursor moves to
// the context's discard area and nothing reaches the fixture's buffer).
TEST_F(HwLines, APacketThatExactlyFitsIsWrittenWithoutAFlush) {
    struct Case {
        const char* name;
        bool strip;
        int n;
        GLuint allowance;
        GLuint shortBy;
    };
    const Case cases[] = {
        {"lines", false, 2, 0, 0},
        {"lines with an expansion allowance", false, 4, 100, 0},
        {"strip", true, 3, 0, 0},
        {"strip one byte short", true, 3, 100, 1},
    };
    for (const Case& c : cases) {
        SetBatch(Sequence(c.n));
        gc->primitiveMode = GL_LINE_STRIP;
        hw->expansionAllowance = c.allowance;
        const GLuint bytes = c.strip ? 64 * c.n - 56 : 32 * c.n + 8;
        GLubyte* const cursor = gc->dmaBuffer.cur;
        SetRoom(bytes + c.allowance - c.shortBy);
        c.strip ? Strip() : Lines();
        if (c.shortBy != 0) {
            EXPECT_TRUE(Discarding()) << c.name << ": flushed before the packet";
            EXPECT_EQ(WordsFromMark(1)[0], kSentinelWord) << c.name << ": nothing written here";
            continue;
        }
        EXPECT_FALSE(Discarding()) << c.name;
        EXPECT_EQ(gc->dmaBuffer.cur, cursor + bytes) << c.name;
        EXPECT_EQ(Read().size(), 1u) << c.name;
        hw->expansionAllowance = 0;
    }
}

TEST_F(HwLines, EachMemberWritesItsFieldsAndLeavesTheRest) {
    // Clip (4, 6, 1, 2) and (8, 10, 3, 2): window (2, 3) z 0.5 and (4, 5) z 1.5; rhw 0.5; fog
    // 300 saturates to 255 and -3 to 0.
    for (const auto* family : {&__glHwRenderLinesProcs, &__glHwRenderLineStripProcs}) {
        for (GLuint member = 0; member < 8; ++member) {
            const bool depth = member & 4, tex = member & 2, fog = member & 1;
            const std::string name = (*family)[member].name;
            SetBatch({{.x = 4, .y = 6, .z = 1, .w = 2, .s = 0.125f, .t = 0.5f, .fog = 300, .q = 3},
                      {.x = 8, .y = 10, .z = 3, .w = 2, .s = 0.25f, .t = 0.75f, .fog = -3}});
            gc->primitiveMode = GL_LINE_STRIP;
            Fill();
            (*family)[member].proc(gc);
            const auto packets = Read();
            ASSERT_EQ(packets.size(), 1u) << name;
            ASSERT_EQ(packets[0].vertices.size(), 2u) << name;
            struct Expected {
                GLfloat x, y, z, s, t;
                std::uint8_t fog;
            };
            const Expected expected[2] = {{4, 5, 1.5f, 0.25f, 0.75f, 0},
                                          {2, 3, 0.5f, 0.125f, 0.5f, 255}};
            for (int k = 0; k < 2; ++k) {
                const kvx::HwVertex& v = packets[0].vertices[k];
                const Expected& e = expected[k];
                EXPECT_EQ(v.x, e.x) << name;
                EXPECT_EQ(v.y, e.y) << name;
                EXPECT_EQ(Bits(v.z), depth ? Bits(e.z) : kSentinelWord) << name;
                EXPECT_EQ(Bits(v.rhw), tex ? Bits(0.5f) : kSentinelWord) << name;
                EXPECT_EQ(Bits(v.s), tex ? Bits(e.s) : kSentinelWord) << name;
                EXPECT_EQ(Bits(v.t), tex ? Bits(e.t) : kSentinelWord) << name;
                EXPECT_EQ(v.fog, fog ? e.fog : kSentinel) << name;
                EXPECT_EQ(v.unused[0], kSentinel) << name;
                EXPECT_EQ(v.unused[2], kSentinel) << name;
                EXPECT_EQ(v.blue, 30) << name;
                EXPECT_EQ(v.alpha, 40) << name;
            }
        }
    }
}

TEST_F(HwLines, OutsideTheViewEveryLineIsAPacketOfItsOwnAndCrossingOnesAreCutOnCopies) {
    // Pair 0 inside; pair 1 crosses x = w; pair 2 lies beyond x = -w; pair 3 inside.
    SetBatch({{.x = 0.1f},
              {.x = 0.2f},
              {.x = 0.3f},
              {.x = 2.5f, .clipCode = __GL_CLIP_RIGHT},
              {.x = -2, .clipCode = __GL_CLIP_LEFT},
              {.x = -3, .clipCode = __GL_CLIP_LEFT},
              {.x = 0.4f},
              {.x = 0.5f}});
    __GLVertex before[8];
    std::memcpy(before, gc->vertices, sizeof(before));
    Lines();
    const auto packets = Read();
    ASSERT_EQ(packets.size(), 3u);
    for (const Packet& p : packets) {
        EXPECT_EQ(p.typeLength, kLineList | 16u);
        EXPECT_EQ(p.countLess1, 0u);
    }
    // The crossing pair ends on the plane (x = w = 1), its inside end as given.
    EXPECT_EQ(XsOf(packets), (Xs{0.2f, 0.1f, 1.0f, 0.3f, 0.5f, 0.4f}));
    ASSERT_EQ(ClipCalls().size(), 1u) << "the pair beyond one plane is dropped unclipped";
    const ClipCall& call = ClipCalls()[0];
    EXPECT_EQ(call.codeOr, __GL_CLIP_RIGHT);
    EXPECT_EQ(call.firstIn.x, 0.3f) << "the first end first";
    EXPECT_EQ(call.secondIn.x, 2.5f);
    EXPECT_TRUE(call.first < gc->vertices || call.first >= gc->vertices + __GL_BATCH_RECORDS)
        << "the clipper is handed a copy, not the batch record";
    EXPECT_EQ(std::memcmp(before, gc->vertices, sizeof(before)), 0) << "the batch is unchanged";

    // Ends beyond two different planes that miss the view: the clipper says so, nothing drawn.
    SetBatch({{.x = -2, .y = 0.9f, .clipCode = __GL_CLIP_LEFT},
              {.x = 0.9f, .y = 2, .clipCode = __GL_CLIP_TOP}});
    ClipMisses() = true;
    Fill();
    Lines();
    EXPECT_TRUE(Read().empty());
    EXPECT_EQ(ClipCalls().size(), 2u);
    EXPECT_EQ(ClipCalls()[1].codeOr, __GL_CLIP_LEFT | __GL_CLIP_TOP);
}

TEST_F(HwLines, StripsWriteEachSegmentSecondVertexFirst) {
    SetBatch(Sequence(2));
    ExpectEveryStripMember(GL_LINE_STRIP, {1, 0}, "two vertices");
    SetBatch(Sequence(4));
    ExpectEveryStripMember(GL_LINE_STRIP, {1, 0, 2, 1, 3, 2}, "four vertices");
}

TEST_F(HwLines, LoopsCloseOnTheirFirstVertex) {
    SetBatch(Sequence(3));
    ExpectEveryStripMember(GL_LINE_LOOP, {1, 0, 2, 1, 0, 2}, "three vertices");
    SetBatch(Sequence(2));
    ExpectEveryStripMember(GL_LINE_LOOP, {1, 0, 0, 1}, "two vertices: the line twice");

    // The last batch of a loop that outgrew a batch: the carried vertex and the kept first one.
    __GLVertex kept = Make({.x = 50, .y = 7});
    gc->loopFirst = &kept;
    SetBatch({{.x = 40}});
    ExpectEveryStripMember(GL_LINE_LOOP, {50, 40}, "only the carried vertex");
    SetBatch({{.x = 40}, {.x = 41}});
    ExpectEveryStripMember(GL_LINE_LOOP, {41, 40, 50, 41}, "carried vertex and one more");
    EXPECT_EQ(gc->loopFirst, &kept) << "the kept vertex is read, not used up";
    EXPECT_EQ(kept.x, 50);

    // Not a loop (a polygon's outline through the strip slot): a kept vertex is not read.
    gc->primitiveMode = GL_POLYGON;
    SetBatch(Sequence(3));
    Fill();
    Strip();
    EXPECT_EQ(XsOf(Read()), (Xs{1, 0, 2, 1}));
}

// glBegin(GL_LINE_LOOP) with 77 vertices through the hardware Begin, batch and End: the full
// batch is a strip of 71 segments, the last one the carried vertex 71, five more and the loop's
// very first vertex.
TEST_F(HwLines, ALoopLongerThanABatchClosesOnItsVeryFirstVertex) {
    GLuint savedSizes[__GL_PRIMITIVE_MODES];
    std::copy(std::begin(__glHwBatchSize), std::end(__glHwBatchSize), savedSizes);
    std::fill(std::begin(__glHwBatchSize), std::end(__glHwBatchSize), 72u); // as at attach
    gc->validate(gc);
    ASSERT_EQ(gc->renderProcs[GL_LINE_LOOP], __glHwRenderLineStripProcs[0].proc);
    for (__GLVertex& v : gc->vertices) {
        v = Make({});
    }
    gc->procs->Begin(GL_LINE_LOOP);
    Fill();
    for (int i = 0; i < 77; ++i) {
        AppendTestVertex(i);
    }
    gc->procs->End();
    const auto packets = Read();
    ASSERT_EQ(packets.size(), 2u);
    EXPECT_EQ(packets[0].countLess1, 70u);
    EXPECT_EQ(packets[1].countLess1, 5u);
    const __GLViewport& vp = *gc->viewport;
    Xs expected;
    for (int i = 0; i < 76; ++i) {
        expected.insert(expected.end(), {GLfloat(i + 1), GLfloat(i)});
    }
    expected.insert(expected.end(), {0, 76});
    for (GLfloat& x : expected) {
        x = x * vp.xScale + vp.xOffset;
    }
    EXPECT_EQ(XsOf(packets), expected);
    std::copy(std::begin(savedSizes), std::end(savedSizes), __glHwBatchSize);
}

TEST_F(HwLines, ThePlainStripMergesOnlySubPixelSteps) {
    // (10, 10), (10.2, 10.1), (20, 10): the first step stays within 0.3 pixel and is merged into
    // the last segment, which starts from the last vertex written.
    SetBatch({{.x = 10, .y = 10}, {.x = 10.2f, .y = 10.1f}, {.x = 20, .y = 10}});
    gc->primitiveMode = GL_LINE_STRIP;
    GLubyte* const cursor = gc->dmaBuffer.cur;
    Strip(0);
    EXPECT_EQ(gc->dmaBuffer.cur, cursor + 72) << "the room for the merged segment is given back";
    auto packets = Read();
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0].typeLength, kLineList | 16u);
    EXPECT_EQ(packets[0].countLess1, 0u);
    EXPECT_EQ(XsOf(packets), (Xs{20, 10}));
    Fill();
    Strip(1);
    packets = Read();
    EXPECT_EQ(packets[0].countLess1, 1u) << "the other members write every segment";
    EXPECT_EQ(XsOf(packets), (Xs{10.2f, 10, 20, 10.2f}));

    // A curve in quarter-pixel steps: written in half-pixel segments, connected end to end.
    std::vector<VertexInput> curve(9);
    for (int i = 0; i < 9; ++i) {
        curve[i].x = 0.25f * GLfloat(i);
    }
    SetBatch(curve);
    Fill();
    Strip(0);
    EXPECT_EQ(XsOf(Read()), (Xs{0.5f, 0, 1, 0.5f, 1.5f, 1, 2, 1.5f}));

    // A step along y alone counts too.
    SetBatch({{.x = 5, .y = 0}, {.x = 5, .y = 0.5f}, {.x = 5, .y = 0.6f}});
    Fill();
    Strip(0);
    EXPECT_EQ(Read()[0].countLess1, 1u);
}

TEST_F(HwLines, AClippedFirstEndDoesNotDisturbTheNextSegment) {
    SetBatch({{.x = 3, .clipCode = __GL_CLIP_RIGHT}, {.x = 0.5f}, {.x = 0.25f}});
    gc->primitiveMode = GL_LINE_STRIP;
    __GLVertex before[3];
    std::memcpy(before, gc->vertices, sizeof(before));
    for (GLuint member = 0; member < 8; ++member) {
        Fill();
        Strip(member);
        const auto packets = Read();
        ASSERT_EQ(packets.size(), 2u) << member;
        EXPECT_EQ(XsOf(packets), (Xs{0.5f, 1, 0.25f, 0.5f})) << member;
        EXPECT_EQ(std::memcmp(before, gc->vertices, sizeof(before)), 0) << member;
    }
    EXPECT_EQ(ClipCalls().size(), 8u);
    EXPECT_EQ(ClipCalls()[0].secondIn.x, 0.5f);
}

// GL_FRONT_AND_BACK draws a batch twice: the second call writes what the first wrote, for a
// split loop's last batch with a crossing segment and for clipped lines.
TEST_F(HwLines, TwoCallsOnOneBatchWriteTheSameBytes) {
    __GLVertex kept = Make({.x = 0.75f, .y = 0.5f});
    struct Case {
        const char* name;
        bool strip;
        GLenum mode;
        __GLVertex* loopFirst;
    };
    const Case cases[] = {{"lines", false, GL_LINES, nullptr},
                          {"split loop", true, GL_LINE_LOOP, &kept},
                          {"loop", true, GL_LINE_LOOP, nullptr}};
    for (const Case& c : cases) {
        SetBatch({{.x = 0.1f},
                  {.x = 4, .clipCode = __GL_CLIP_RIGHT},
                  {.x = 0.2f, .y = 0.5f},
                  {.x = 0.3f}});
        gc->primitiveMode = c.mode;
        gc->loopFirst = c.loopFirst;
        Fill();
        c.strip ? Strip() : Lines();
        const auto first = Words();
        ASSERT_FALSE(first.empty());
        c.strip ? Strip() : Lines();
        EXPECT_EQ(Words(), first) << c.name;
        EXPECT_EQ(gc->loopFirst, c.loopFirst) << c.name;
    }
}

} // namespace
} // namespace kvxtest::pointline
