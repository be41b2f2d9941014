// The GL_POLYGON, GL_QUADS and GL_QUAD_STRIP render procedures as packets in a sentinel-filled
// buffer: vertex order, sizes and first-vertex marks of the batch path, the per-triangle path of a
// clipped batch (packets, dropped triangles and clip-and-emit calls with their own ORs and
// provoking vertices), flat colours of quads, the two-sided facing per triangle, and the
// projective hand-over of every list-writing family.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string>

#include "icd/hwtris/clip.h"
#include "icd/hwtris/hwtris.h"
#include "tests/icd/hwtris/render_fixture.h"

namespace kvxtest {
namespace {

using Packets = std::vector<TriListPacket>;
using Ids = std::vector<int>;
using Marks = std::vector<bool>;

class HwPolygons : public HwTriFixture {};

// Every member of every triangle-type family, below the family's vertex count, writes nothing and
// calls nothing, on both paths and with the projective flag too.
TEST_F(HwPolygons, BatchesBelowTheFamilysCountWriteNothing) {
    struct Family {
        const char* name;
        const __GLNamedProc<__GLContextProc>* procs;
        size_t count;
        int least;
    };
    const Family families[] = {
        {"polygon", __glHwRenderPolygonProcs.data(), __glHwRenderPolygonProcs.size(), 3},
        {"quads", __glHwRenderQuadsProcs.data(), __glHwRenderQuadsProcs.size(), 4},
        {"quad strip", __glHwRenderQuadStripProcs.data(), __glHwRenderQuadStripProcs.size(), 4},
        {"fan", __glHwListFanProcs.data(), __glHwListFanProcs.size(), 3},
        {"strip", __glHwListStripProcs.data(), __glHwListStripProcs.size(), 3},
        {"chip fan", __glHwChipFanProcs.data(), __glHwChipFanProcs.size(), 3},
        {"chip strip", __glHwChipStripProcs.data(), __glHwChipStripProcs.size(), 3},
    };
    for (const Family& f : families) {
        for (size_t m = 0; m < f.count; ++m) {
            for (int n = 0; n < f.least; ++n) {
                for (GLuint orCodes : {0u, 0x2u}) {
                    for (GLboolean projective : {GL_FALSE, GL_TRUE}) {
                        SCOPED_TRACE(testing::Message() << f.procs[m].name << " n " << n << " or "
                                                        << orCodes << " proj " << int(projective));
                        Batch(n);
                        for (int i = 0; i < n; ++i) {
                            V(i).clipCode = orCodes;
                        }
                        gc->clipCodeOr = orCodes;
                        gc->projectiveTexCoord = projective;
                        GLubyte* const cur = gc->dmaBuffer.cur;
                        f.procs[m].proc(gc);
                        EXPECT_EQ(gc->dmaBuffer.cur, cur);
                        EXPECT_TRUE(Clips().empty());
                    }
                }
            }
        }
    }
    EXPECT_EQ(WordsFromMark(4), std::vector<GLuint>(4, kHwTriSentinel));
}

// A batch that lies inside is one packet of triangles (P0, Pi, Pi+1), P0 marked each time.
TEST_F(HwPolygons, PolygonInsideIsOneFanPacketAroundTheFirstVertex) {
    for (const int n : {3, 4, 72}) {
        SCOPED_TRACE(n);
        Batch(n);
        const std::vector<GLuint> words = Run(__glHwRenderPolygonProcs[0].proc);
        ASSERT_EQ(words.size() * 4, size_t(96 * n - 184));
        const Packets packets = ListPackets(words);
        ASSERT_EQ(packets.size(), 1u);
        EXPECT_EQ(packets[0].header0, GLuint(24 * n - 48));
        EXPECT_EQ(packets[0].header1, GLuint(n - 3));
        Ids ids;
        Marks marks;
        for (int i = 1; i <= n - 2; ++i) {
            ids.insert(ids.end(), {0, i, i + 1});
            marks.insert(marks.end(), {true, false, false});
        }
        EXPECT_EQ(IdsOf(packets[0]), ids);
        EXPECT_EQ(MarksOf(packets[0]), marks);
        // P0 is converted once and written the same each time (the members' fields only).
        for (const TriPacketVertex& v : packets[0].vertices) {
            if (v.id == 0) {
                EXPECT_EQ(std::memcmp(v.words, packets[0].vertices[0].words, 32), 0);
            }
        }
    }
    // The full batch's figures.
    Batch(72);
    const std::vector<GLuint> words = Run(__glHwRenderPolygonProcs[8].proc);
    EXPECT_EQ(words.size() * 4, 6728u);
    EXPECT_EQ(words[0], 1680u);
    EXPECT_EQ(words[1], 69u);
}

// A batch with clip codes goes triangle by triangle: inside ones as 104-byte packets, crossing
// ones to the clip-and-emit slot with their own OR and P0 as provoking vertex, in batch order;
// those beyond one common plane vanish.
TEST_F(HwPolygons, PolygonWithClipCodesGoesTriangleByTriangle) {
    Batch(7);
    V(3).clipCode = 0x2;                  // T2 (0, 2, 3) and T3 (0, 3, 4) cross x = w
    V(5).clipCode = V(6).clipCode = 0x10; // T5 (0, 5, 6) crosses near, T4 (0, 4, 5) too
    V(0).clipCode = 0;
    gc->clipCodeOr = 0x12;
    GLubyte* const start = gc->dmaBuffer.cur;
    const Packets packets = ListPackets(Run(__glHwRenderPolygonProcs[5].proc));
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(IdsOf(packets[0]), (Ids{0, 1, 2}));
    EXPECT_EQ(MarksOf(packets[0]), (Marks{true, false, false}));
    EXPECT_EQ(packets[0].header0, 24u);
    EXPECT_EQ(packets[0].header1, 0u);
    ASSERT_EQ(Clips().size(), 4u);
    const struct {
        Ids ids;
        GLuint orCodes;
    } expected[] = {{{0, 2, 3}, 0x2}, {{0, 3, 4}, 0x2}, {{0, 4, 5}, 0x10}, {{0, 5, 6}, 0x10}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(Clips()[i].ids, expected[i].ids);
        EXPECT_EQ(Clips()[i].count, 3);
        EXPECT_EQ(Clips()[i].clipCodeOr, expected[i].orCodes);
        EXPECT_EQ(Clips()[i].provokingId, 0);
        EXPECT_FALSE(Clips()[i].copies);
        EXPECT_EQ(Clips()[i].cursor, start + 104); // after T1's packet
    }

    // A triangle whose three vertices share a plane: nothing, and no call.
    Clips().clear();
    Batch(4);
    V(0).clipCode = V(2).clipCode = V(3).clipCode = 0x1;
    gc->clipCodeOr = 0x1;
    const Packets rest = ListPackets(Run(__glHwRenderPolygonProcs[0].proc));
    ASSERT_EQ(Clips().size(), 1u); // T1 (0, 1, 2): 1 inside
    EXPECT_EQ(Clips()[0].ids, (Ids{0, 1, 2}));
    EXPECT_TRUE(rest.empty());
}

// Two-sided members decide each triangle's facing: a bow-tie whose two fan triangles wind
// opposite ways mixes front and back colours in one packet; the front-face mode swaps them. A
// back-facing triangle that needs clipping goes over as copies with the back colour; the batch
// is left as it was.
TEST_F(HwPolygons, TwoSidedPolygonChoosesColoursPerTriangle) {
    auto bowTie = [this] {
        Batch(4);
        V(0).y = 0.0f; // (0, 0) (1, 0) (2, 2): counter-clockwise
        V(1).y = 0.0f; // (0, 0) (2, 2) (3, 0): clockwise
        V(2).y = 2.0f;
        V(3).y = 0.0f;
    };
    for (const GLuint member : {4u, 9u}) {
        for (const GLenum mode : {GLenum(GL_CCW), GLenum(GL_CW)}) {
            SCOPED_TRACE(testing::Message() << member << " mode 0x" << std::hex << mode);
            gc->polygon.frontFaceMode = mode;
            bowTie();
            gc->clipCodeOr = 0;
            const Packets packets = ListPackets(Run(__glHwRenderPolygonProcs[member].proc));
            ASSERT_EQ(packets.size(), 1u);
            const int first = mode == GL_CCW ? 100 : 200;
            const int second = mode == GL_CCW ? 200 : 100;
            for (int i = 0; i < 6; ++i) {
                EXPECT_EQ(packets[0].vertices[i].green, i < 3 ? first : second) << i;
            }
            EXPECT_EQ(MarksOf(packets[0]), (Marks{true, false, false, true, false, false}));

            // The same with vertex 3 beyond x = w.
            bowTie();
            V(3).clipCode = 0x2;
            gc->clipCodeOr = 0x2;
            Clips().clear();
            const Packets clipped = ListPackets(Run(__glHwRenderPolygonProcs[member].proc));
            ASSERT_EQ(clipped.size(), 1u);
            EXPECT_EQ(clipped[0].vertices[0].green, first);
            ASSERT_EQ(Clips().size(), 1u);
            EXPECT_EQ(Clips()[0].ids, (Ids{0, 2, 3}));
            EXPECT_EQ(Clips()[0].copies, second == 200);
            EXPECT_EQ(Clips()[0].greens, Ids(3, second));
            EXPECT_EQ(V(3).g, 100.0f);
        }
    }
}

// Quads: triangles (V0, V1, V2) and (V3, V0, V2), marks on packet vertices 0 and 3; trailing
// vertices ignored; under GL_FLAT packet vertex 0 keeps V0's position and fog but takes V3's
// colour.
TEST_F(HwPolygons, QuadsInsideAreOnePacketPerQuad) {
    for (const int n : {6, 12, 15}) {
        for (const GLenum shade : {GLenum(GL_SMOOTH), GLenum(GL_FLAT)}) {
            SCOPED_TRACE(testing::Message() << n << " shade 0x" << std::hex << shade);
            Batch(n);
            for (int i = 0; i < n; ++i) {
                V(i).fog = float(10 * i);
            }
            V(1).r = 255.5f; // 256 saturates to 255
            V(1).a = -0.6f;  // -1 gives 0
            gc->lighting.shadeModel = shade;
            const Packets packets = ListPackets(Run(__glHwRenderQuadsProcs[1].proc));
            ASSERT_EQ(packets.size(), size_t(n / 4));
            for (int q = 0; q < n / 4; ++q) {
                const TriListPacket& p = packets[q];
                const int b = 4 * q;
                EXPECT_EQ(p.header0, 48u);
                EXPECT_EQ(p.header1, 1u);
                EXPECT_EQ(IdsOf(p), (Ids{b, b + 1, b + 2, b + 3, b, b + 2}));
                EXPECT_EQ(MarksOf(p), (Marks{true, false, false, true, false, false}));
                EXPECT_EQ(p.vertices[0].red, shade == GL_FLAT ? b + 3 : b);
                EXPECT_EQ(p.vertices[4].red, b);
                EXPECT_EQ(int(p.vertices[0].words[5] >> 24), 10 * b); // V0's fog byte
            }
            EXPECT_EQ(packets[0].vertices[1].words[4], 0x00FF6400u); // alpha 0, red 255
        }
    }
}

// A clipped quads batch: each triangle on its own codes; an inside quad gives two 104-byte
// packets; the clip calls get the triangle's own OR and V3 as the provoking vertex of both
// triangles under GL_FLAT.
TEST_F(HwPolygons, QuadsWithClipCodesGoTriangleByTriangle) {
    for (const GLenum shade : {GLenum(GL_SMOOTH), GLenum(GL_FLAT)}) {
        SCOPED_TRACE(shade);
        Clips().clear();
        gc->lighting.shadeModel = shade;
        Batch(12);
        V(5).clipCode = 0x4;                                  // quad 1: triangle 1 crosses
        V(8).clipCode = V(9).clipCode = V(10).clipCode = 0x1; // quad 2: triangle 1 beyond
        gc->clipCodeOr = 0x5;
        const Packets packets = ListPackets(Run(__glHwRenderQuadsProcs[0].proc));
        ASSERT_EQ(packets.size(), 3u);
        EXPECT_EQ(IdsOf(packets[0]), (Ids{0, 1, 2}));
        EXPECT_EQ(IdsOf(packets[1]), (Ids{3, 0, 2}));
        EXPECT_EQ(IdsOf(packets[2]), (Ids{7, 4, 6}));
        EXPECT_EQ(packets[0].vertices[0].red, shade == GL_FLAT ? 3 : 0);
        for (const auto& p : packets) {
            EXPECT_EQ(MarksOf(p), (Marks{true, false, false}));
        }
        ASSERT_EQ(Clips().size(), 2u);
        EXPECT_EQ(Clips()[0].ids, (Ids{4, 5, 6}));
        EXPECT_EQ(Clips()[0].clipCodeOr, 0x4u);
        EXPECT_EQ(Clips()[0].provokingId, shade == GL_FLAT ? 7 : 4);
        EXPECT_EQ(Clips()[1].ids, (Ids{11, 8, 10}));
        EXPECT_EQ(Clips()[1].clipCodeOr, 0x1u);
        EXPECT_EQ(Clips()[1].provokingId, 11);
    }
}

// Two-sided quads: each half by its own facing; a back-facing triangle 1 that needs clipping
// under GL_FLAT goes as copies, the first carrying V0's position and V3's back colour.
TEST_F(HwPolygons, TwoSidedQuadsFaceEachHalfOnItsOwn) {
    Batch(4);
    // (0,0) (1,0) (2,2) counter-clockwise; (0,0) (2,2) (3,3)... triangle 2 as V0, V2, V3.
    V(0).y = 0.0f;
    V(1).y = 0.0f;
    V(2).y = 2.0f;
    V(3).y = 0.0f; // (0,0) (2,2) (3,0): clockwise
    const Packets packets = ListPackets(Run(__glHwRenderQuadsProcs[4].proc));
    ASSERT_EQ(packets.size(), 1u);
    const int greens[] = {100, 100, 100, 200, 200, 200};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(packets[0].vertices[i].green, greens[i]) << i;
    }

    gc->polygon.frontFaceMode = GL_CW; // now triangle 1 faces back
    gc->lighting.shadeModel = GL_FLAT;
    V(1).clipCode = 0x8;
    gc->clipCodeOr = 0x8;
    const Packets clipped = ListPackets(Run(__glHwRenderQuadsProcs[9].proc));
    ASSERT_EQ(Clips().size(), 1u);
    EXPECT_TRUE(Clips()[0].copies);
    EXPECT_EQ(Clips()[0].ids, (Ids{0, 1, 2}));
    EXPECT_EQ(Clips()[0].reds, (Ids{3, 1, 2}));
    EXPECT_EQ(Clips()[0].greens, (Ids{200, 200, 200}));
    EXPECT_EQ(Clips()[0].provokingId, 0);
    EXPECT_EQ(Clips()[0].provokingRed, 3);
    ASSERT_EQ(clipped.size(), 1u);
    EXPECT_EQ(IdsOf(clipped[0]), (Ids{3, 0, 2}));
    EXPECT_EQ(clipped[0].vertices[0].green, 100);
    EXPECT_EQ(V(0).r, 0.0f);
    EXPECT_EQ(V(0).g, 100.0f);
}

// Quad strips: quad k is vertices 2k .. 2k + 3, written (P3, P0, P1, P3, P2, P0); an odd last
// vertex is not drawn; a full batch is 35 quads.
TEST_F(HwPolygons, QuadStripInsideIsOnePacketPerQuad) {
    for (const int n : {4, 5, 8, 72}) {
        SCOPED_TRACE(n);
        Batch(n);
        const Packets packets = ListPackets(Run(__glHwRenderQuadStripProcs[7].proc));
        ASSERT_EQ(packets.size(), size_t(n / 2 - 1));
        for (size_t q = 0; q < packets.size(); ++q) {
            const int b = 2 * int(q);
            EXPECT_EQ(packets[q].header0, 48u);
            EXPECT_EQ(packets[q].header1, 1u);
            EXPECT_EQ(IdsOf(packets[q]), (Ids{b + 3, b, b + 1, b + 3, b + 2, b}));
            EXPECT_EQ(MarksOf(packets[q]), (Marks{true, false, false, true, false, false}));
        }
    }
    // n = 4 and n = 5 write the same bytes.
    Batch(4);
    const std::vector<GLuint> four = Run(__glHwRenderQuadStripProcs[8].proc);
    Batch(5);
    EXPECT_EQ(Run(__glHwRenderQuadStripProcs[8].proc), four);
}

// A clipped quad-strip batch: triangle A (P3, P0, P1) and B (P3, P2, P0) on their own codes,
// provoking P3; the shade model plays no part.
TEST_F(HwPolygons, QuadStripWithClipCodesGoesTriangleByTriangle) {
    Batch(6);
    gc->lighting.shadeModel = GL_FLAT;
    V(4).clipCode = 0x20; // quad 1 triangle B (5, 4, 2) crosses far
    gc->clipCodeOr = 0x20;
    const Packets packets = ListPackets(Run(__glHwRenderQuadStripProcs[0].proc));
    ASSERT_EQ(packets.size(), 3u);
    EXPECT_EQ(IdsOf(packets[0]), (Ids{3, 0, 1}));
    EXPECT_EQ(IdsOf(packets[1]), (Ids{3, 2, 0}));
    EXPECT_EQ(IdsOf(packets[2]), (Ids{5, 2, 3}));
    EXPECT_EQ(packets[1].vertices[1].red, 2);
    ASSERT_EQ(Clips().size(), 1u);
    EXPECT_EQ(Clips()[0].ids, (Ids{5, 4, 2}));
    EXPECT_EQ(Clips()[0].clipCodeOr, 0x20u);
    EXPECT_EQ(Clips()[0].provokingId, 5);
}

// With the projective flag set every state member of a list-writing family writes exactly what
// the projective member of its depth writes: rhw = q / w, s / q, t / q, the fog byte, the front
// colour (two-sided included), and crossing triangles go to the projective clip procedure, not
// the slot.
TEST_F(HwPolygons, ProjectiveBatchesGoToTheProjectiveMembers) {
    const std::pair<const char*, const __GLHwRenderTable*> families[] = {
        {"polygon", &__glHwRenderPolygonProcs},
        {"quads", &__glHwRenderQuadsProcs},
        {"quad strip", &__glHwRenderQuadStripProcs},
        {"fan", &__glHwListFanProcs},
        {"strip", &__glHwListStripProcs},
        {"triangles", &__glHwRenderTrianglesProcs},
    };
    auto batch = [this] {
        Batch(8);
        for (int i = 0; i < 8; ++i) {
            V(i).q = 2.0f;
            V(i).w = 4.0f; // window x = i / 4: ids no longer hold
            V(i).x = 4.0f * float(i);
            V(i).s = 1.0f;
            V(i).t = 3.0f;
        }
        V(1).y = 5.0f; // a back face or two for the two-sided members
    };
    for (const auto& [name, table] : families) {
        for (GLuint m = 0; m < 10; ++m) {
            SCOPED_TRACE(testing::Message() << name << " " << m);
            const bool depth = m >= 5;
            batch();
            gc->projectiveTexCoord = GL_TRUE;
            FillBuffer(kHwTriSentinel);
            const std::vector<GLuint> expected = Run((*table)[__glHwProjectiveIndex(depth)].proc);
            batch();
            FillBuffer(kHwTriSentinel);
            EXPECT_EQ(Run((*table)[m].proc), expected);
            const Packets packets = ListPackets(expected);
            ASSERT_FALSE(packets.empty());
            const TriPacketVertex& v = packets[0].vertices[1];
            EXPECT_EQ(std::bit_cast<float>(v.words[3]), 0.5f); // q / w
            EXPECT_EQ(std::bit_cast<float>(v.words[6]), 0.5f); // s / q
            EXPECT_EQ(std::bit_cast<float>(v.words[7]), 1.5f); // t / q
            EXPECT_EQ(v.words[5] >> 24, 50u);
            EXPECT_EQ(v.green, 100);
        }
    }
    // A crossing triangle goes to the projective clip procedure, not the slot.
    batch();
    gc->projectiveTexCoord = GL_TRUE;
    V(2).clipCode = 0x2;
    gc->clipCodeOr = 0x2;
    Run(__glHwRenderQuadStripProcs[2].proc);
    EXPECT_TRUE(Clips().empty());
    EXPECT_EQ(gc->hwPolygonClipInterp, &__glHwClipInterpAll);
}

} // namespace
} // namespace kvxtest
