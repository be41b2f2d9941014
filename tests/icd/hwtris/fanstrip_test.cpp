// Triangle fans and strips as packets: the list form's order and marks (reused copies keep
// theirs), the two-sided members' facing in GL order, the chip form's fan and strip packets with
// their allowances, flat colour shift and room test, the per-triangle path both forms share, the
// projective hand-over of the chip form, and which form the register-shadow initialiser installs.
#include <gtest/gtest.h>

#include <bit>

#include "icd/hwtris/hwtris.h"
#include "icd/spine/spine.h"
#include "tests/icd/hwtris/render_fixture.h"

namespace kvxtest {
namespace {

using Packets = std::vector<TriListPacket>;
using Ids = std::vector<int>;
using Marks = std::vector<bool>;

class HwFanStrip : public HwTriFixture {};

// The list form of an inside batch: one packet, fan triangles (i + 1, 0, i) with every rim
// vertex marked and the hub never, strip triangles (k + 2, k, k + 1) / (k + 2, k + 1, k) with
// every vertex from the third on marked.
TEST_F(HwFanStrip, ListFormInsideIsOnePacketWithReusedMarks) {
    const struct {
        bool fan;
        int n;
        Ids ids;
        Marks marks;
    } cases[] = {
        {true, 3, {2, 0, 1}, {true, false, true}},
        {true, 5, {2, 0, 1, 3, 0, 2, 4, 0, 3}, {1, 0, 1, 1, 0, 1, 1, 0, 1}},
        {false, 3, {2, 0, 1}, {true, false, false}},
        {false, 4, {2, 0, 1, 3, 2, 1}, {1, 0, 0, 1, 1, 0}},
        {false, 5, {2, 0, 1, 3, 2, 1, 4, 2, 3}, {1, 0, 0, 1, 1, 0, 1, 1, 1}},
    };
    for (const auto& c : cases) {
        for (GLuint member : {0u, 3u, 8u}) {
            SCOPED_TRACE(testing::Message() << (c.fan ? "fan " : "strip ") << c.n << " " << member);
            Batch(c.n);
            gc->lighting.shadeModel = GL_FLAT; // never read by the list form
            const __GLContextProc proc =
                c.fan ? __glHwListFanProcs[member].proc : __glHwListStripProcs[member].proc;
            const std::vector<GLuint> words = Run(proc);
            EXPECT_EQ(words.size() * 4, size_t(96 * c.n - 184));
            const Packets packets = ListPackets(words);
            ASSERT_EQ(packets.size(), 1u);
            EXPECT_EQ(packets[0].header1, GLuint(c.n - 3));
            EXPECT_EQ(IdsOf(packets[0]), c.ids);
            EXPECT_EQ(MarksOf(packets[0]), c.marks);
            for (const TriPacketVertex& v : packets[0].vertices) {
                EXPECT_EQ(v.red, v.id);
            }
        }
    }
    // A full strip batch: 70 triangles, 6,728 bytes.
    Batch(72);
    const std::vector<GLuint> words = Run(__glHwListStripProcs[0].proc);
    EXPECT_EQ(words.size() * 4, 6728u);
    EXPECT_EQ(words[1], 69u);
}

// A batch with clip codes, both forms: a 104-byte packet per inside triangle in the same orders,
// only the first vertex marked, each vertex in its own colour whatever the shade model; crossing
// triangles to the slot with the provoking vertex first; common-plane ones dropped.
TEST_F(HwFanStrip, ClippedBatchesGoTriangleByTriangleInBothForms) {
    const __GLContextProc procs[] = {__glHwListFanProcs[0].proc, __glHwChipFanProcs[0].proc,
                                     __glHwListStripProcs[5].proc, __glHwChipStripProcs[5].proc};
    for (int f = 0; f < 4; ++f) {
        const bool fan = f < 2;
        SCOPED_TRACE(__glProcName(procs[f]));
        Clips().clear();
        Batch(6);
        gc->lighting.shadeModel = GL_FLAT;
        V(3).clipCode = 0x4;
        V(4).clipCode = V(5).clipCode = 0x4;
        gc->clipCodeOr = 0x4;
        const Packets packets = ListPackets(Run(procs[f]));
        // Fan: (2, 0, 1) inside, (3, 0, 2), (4, 0, 3), (5, 0, 4) cross. Strip: (2, 0, 1) inside,
        // (3, 2, 1) and (4, 2, 3) cross, (5, 4, 3) lies wholly beyond y = -w.
        const std::vector<Ids> inside = {{2, 0, 1}};
        const std::vector<Ids> crossing = fan ? std::vector<Ids>{{3, 0, 2}, {4, 0, 3}, {5, 0, 4}}
                                              : std::vector<Ids>{{3, 2, 1}, {4, 2, 3}};
        ASSERT_EQ(packets.size(), inside.size());
        for (size_t i = 0; i < inside.size(); ++i) {
            EXPECT_EQ(IdsOf(packets[i]), inside[i]);
            EXPECT_EQ(MarksOf(packets[i]), (Marks{true, false, false}));
            EXPECT_EQ(packets[i].header0, 24u);
            for (const TriPacketVertex& v : packets[i].vertices) {
                EXPECT_EQ(v.red, v.id);
            }
        }
        ASSERT_EQ(Clips().size(), crossing.size());
        for (size_t i = 0; i < crossing.size(); ++i) {
            EXPECT_EQ(Clips()[i].ids, crossing[i]);
            EXPECT_EQ(Clips()[i].provokingId, crossing[i][0]);
            EXPECT_EQ(Clips()[i].clipCodeOr, 0x4u);
        }
        EXPECT_EQ(hw->expansionAllowance, 0u);
    }
}

// Two-sided lists: facing in GL order (odd strip triangles reversed), colours of the side shown,
// only the first vertex of each triangle marked; the strip writes a packet per triangle.
TEST_F(HwFanStrip, TwoSidedListsFaceEachTriangleInGlOrder) {
    // Strip vertices (i, i % 2): every triangle clockwise in GL order, odd ones included; the fan
    // gets a rim that winds clockwise around (0, 0).
    for (const GLenum mode : {GLenum(GL_CW), GLenum(GL_CCW)}) {
        SCOPED_TRACE(mode);
        gc->polygon.frontFaceMode = mode;
        const int green = mode == GL_CW ? 100 : 200;
        Batch(5);
        const Packets strip = ListPackets(Run(__glHwListStripProcs[4].proc));
        ASSERT_EQ(strip.size(), 3u);
        const Ids order[] = {{2, 0, 1}, {3, 2, 1}, {4, 2, 3}};
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(strip[k].header0, 24u);
            EXPECT_EQ(IdsOf(strip[k]), order[k]);
            EXPECT_EQ(MarksOf(strip[k]), (Marks{true, false, false}));
            for (const TriPacketVertex& v : strip[k].vertices) {
                EXPECT_EQ(v.green, green);
            }
        }

        Batch(4);
        V(1).y = 5.0f; // (0, 0) (1, 5) (2, 3) and (0, 0) (2, 3) (3, 0): both clockwise
        V(2).y = 3.0f;
        V(3).y = 0.0f;
        const Packets fan = ListPackets(Run(__glHwListFanProcs[9].proc));
        ASSERT_EQ(fan.size(), 1u);
        EXPECT_EQ(IdsOf(fan[0]), (Ids{2, 0, 1, 3, 0, 2}));
        EXPECT_EQ(MarksOf(fan[0]), (Marks{true, false, false, true, false, false}));
        for (const TriPacketVertex& v : fan[0].vertices) {
            EXPECT_EQ(v.green, green);
        }
    }
    // An odd strip triangle with a vertex behind the near plane takes the clipped test in GL
    // order (2, 1, 3): it faces as the even ones do, so it goes to clipping as the batch's own.
    gc->polygon.frontFaceMode = GL_CW;
    Batch(4);
    V(3).clipCode = 0x10;
    V(3).z = -2.0f; // behind the near plane z = -w
    gc->clipCodeOr = 0x10;
    const Packets clipped = ListPackets(Run(__glHwListStripProcs[4].proc));
    ASSERT_EQ(clipped.size(), 1u);
    EXPECT_EQ(clipped[0].vertices[0].green, 100);
    ASSERT_EQ(Clips().size(), 1u);
    EXPECT_EQ(Clips()[0].ids, (Ids{3, 2, 1}));
    EXPECT_FALSE(Clips()[0].copies);
}

// The chip form of an inside batch: one fan or strip packet carrying each vertex once in GL
// order, every vertex marked, the header words of the expanded list behind the packet's own, and
// 64 (n - 3) bytes added to both allowances.
TEST_F(HwFanStrip, ChipFormIsOnePacketThatCarriesEachVertexOnce) {
    const struct {
        bool fan;
        int n;
        GLuint header[3];
    } cases[] = {
        {true, 3, {(0xB002u << 16) + 25, 24, 0}},       {false, 3, {(0xB001u << 16) + 25, 24, 0}},
        {true, 4, {(0xB002u << 16) + 33, 48, 1}},       {false, 4, {(0xB001u << 16) + 33, 48, 1}},
        {false, 72, {(0xB001u << 16) + 577, 1680, 69}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.fan ? "fan " : "strip ") << c.n);
        hw->expansionAllowance = 100;
        hw->tailAllowance = 40;
        Batch(c.n);
        const std::vector<GLuint> words =
            Run(c.fan ? __glHwChipFanProcs[6].proc : __glHwChipStripProcs[6].proc);
        ASSERT_EQ(words.size() * 4, size_t(12 + 32 * c.n));
        EXPECT_EQ(words[0], c.header[0]);
        EXPECT_EQ(words[1], c.header[1]);
        EXPECT_EQ(words[2], c.header[2]);
        for (int j = 0; j < c.n; ++j) {
            const TriPacketVertex v = HwTriFixture::Decode(&words[3 + 8 * j]);
            EXPECT_EQ(v.id, j);
            EXPECT_TRUE(v.marked);
            EXPECT_EQ(v.red, j);
            EXPECT_EQ(v.words[5] >> 24, 50u);                   // fog
            EXPECT_EQ(v.words[5] & 0xFFFFFF, 0xA5A5A5u);        // bytes 20-22 untouched
            EXPECT_EQ(v.words[3], kHwTriSentinel);              // no texture in DepthFog
            EXPECT_EQ(std::bit_cast<float>(v.words[2]), 0.75f); // z
        }
        EXPECT_EQ(hw->expansionAllowance, 100u + 64 * GLuint(c.n - 3));
        EXPECT_EQ(hw->tailAllowance, 40u + 64 * GLuint(c.n - 3));
    }
}

// Under GL_FLAT the chip form shifts colours so that each expanded triangle finds its provoking
// colour on its first vertex; positions and everything else stay the vertex's own.
TEST_F(HwFanStrip, ChipFormShiftsFlatColours) {
    const struct {
        bool fan;
        GLenum shade;
        Ids reds;
    } cases[] = {
        {true, GL_FLAT, {1, 2, 3, 4, 4}},
        {false, GL_FLAT, {2, 3, 4, 3, 4}},
        {true, GL_SMOOTH, {0, 1, 2, 3, 4}},
        {false, GL_SMOOTH, {0, 1, 2, 3, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fan << " " << c.shade);
        gc->lighting.shadeModel = c.shade;
        Batch(5);
        const std::vector<GLuint> words =
            Run(c.fan ? __glHwChipFanProcs[1].proc : __glHwChipStripProcs[1].proc);
        ASSERT_EQ(words.size(), 3u + 40);
        for (int j = 0; j < 5; ++j) {
            const TriPacketVertex v = HwTriFixture::Decode(&words[3 + 8 * j]);
            EXPECT_EQ(v.id, j);
            EXPECT_EQ(v.red, c.reds[j]) << j;
        }
    }
}

// The chip form's room test covers the packet and its expansion on top of the allowance: exactly
// allowance + 96n - 180 bytes left writes in place, one byte less flushes first.
TEST_F(HwFanStrip, ChipFormRoomCoversTheExpansion) {
    for (const GLuint less : {0u, 1u}) {
        SCOPED_TRACE(less);
        CreateHwContext();
        gc->viewport = &gc->hwViewport;
        gc->hwViewport.xScale = gc->hwViewport.yScale = 1.0f;
        gc->clipCodeOr = 0;
        gc->projectiveTexCoord = GL_FALSE;
        gc->dmaBuffer.cur += 512; // past the state block: a flush dispatches
        TakeWords();
        FillBuffer(kHwTriSentinel);
        hw->expansionAllowance = 64;
        SetRoom(64 + 96 * 6 - 180 - less);
        Batch(6);
        __glHwChipFanProcs[0].proc(gc);
        EXPECT_EQ(Discarding(), less == 1);
        if (less == 0) {
            EXPECT_EQ(TakeWords().size() * 4, 12u + 32 * 6);
            EXPECT_EQ(hw->expansionAllowance, 64u + 192);
        }
    }
}

// A projective batch on the chip form is drawn by the list form's projective member of the same
// depth, so the picture does not depend on the board's fan and strip capability.
TEST_F(HwFanStrip, ChipFormHandsProjectiveBatchesToTheListForm) {
    for (GLuint m : {0u, 2u, 5u, 8u}) {
        for (const bool fan : {true, false}) {
            SCOPED_TRACE(testing::Message() << m << " " << fan);
            const bool depth = m >= 5;
            Batch(6);
            for (int i = 0; i < 6; ++i) {
                V(i).q = 2.0f;
            }
            gc->projectiveTexCoord = GL_TRUE;
            FillBuffer(kHwTriSentinel);
            const __GLHwListFanStripTable& list = fan ? __glHwListFanProcs : __glHwListStripProcs;
            const __GLHwFanStripTable& chip = fan ? __glHwChipFanProcs : __glHwChipStripProcs;
            const std::vector<GLuint> expected = Run(list[__glHwProjectiveIndex(depth)].proc);
            FillBuffer(kHwTriSentinel);
            const std::vector<GLuint> words = Run(chip[m].proc);
            EXPECT_EQ(words, expected);
            ASSERT_FALSE(words.empty());
            EXPECT_EQ(words[0] >> 16, 0u); // a triangle list
            EXPECT_EQ(hw->expansionAllowance, 0u);
        }
    }
}

// The register-shadow initialiser installs the chip form only where the connection says the
// bus-interface block expands it, and the list form's two-sided members in slots 4 and 9 always.
TEST_F(HwFanStrip, TheConnectionsCapabilityChoosesTheForm) {
    __GLHwConnection* const saved = __glProcess().hwConnection;
    __GLHwConnection connection{};
    for (const int capability : {-1, 0, 1}) {
        SCOPED_TRACE(capability);
        connection.chipFanStrip = GLubyte(capability == 1);
        __glProcess().hwConnection = capability < 0 ? nullptr : &connection;
        __glHwInitRegisterShadow(gc);
        for (GLuint v = 0; v < 10; ++v) {
            const bool chip = capability == 1 && v != 4 && v != 9;
            EXPECT_EQ(hw->fanProcs[v],
                      chip ? __glHwChipFanProcs[v].proc : __glHwListFanProcs[v].proc)
                << v;
            EXPECT_EQ(hw->stripProcs[v],
                      chip ? __glHwChipStripProcs[v].proc : __glHwListStripProcs[v].proc)
                << v;
        }
        // Without the capability no fan or strip packet is ever written.
        if (capability != 1) {
            for (GLuint v = 0; v < 10; ++v) {
                Batch(7);
                for (const std::vector<GLuint>& words :
                     {Run(hw->fanProcs[v]), Run(hw->stripProcs[v])}) {
                    ASSERT_FALSE(words.empty());
                    EXPECT_EQ(words[0] >> 16, 0u);
                }
            }
        }
    }
    __glProcess().hwConnection = saved;
}

} // namespace
} // namespace kvxtest
