// EngTextOut and the string objects. Strings of random glyphs are drawn on surfaces of every
// format, through every clip kind, with and without opaque and extra rectangles, fixed and
// variable pitch, their glyph list in the object or enumerated in batches; the result must equal
// a per-pixel reference that paints the opaque rectangle, then each set glyph bit under the mix,
// then the extra rectangles.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "platform/ddi/engine.h"
#include "tests/platform/engblt/test_surface.h"

namespace {

using enginetest::BppMask;
using enginetest::EvalRop3;
using enginetest::Inside;
using enginetest::SameSurface;
using enginetest::TestSurface;

// A MIX carries the foreground R2 code in its low byte and the background code in the next one.
constexpr MIX kCopyPen = R2_COPYPEN << 8 | R2_COPYPEN;

// The bits pointers in inputs point into images, so images must outlive every use of inputs, and a
// copied Glyphs would still point into the original.
struct Glyphs {
    std::vector<std::vector<BYTE>> images;
    std::vector<plat::EngGlyphInput> inputs;
};

// n glyphs of random sizes (0 x 0 blanks among them) and bits, left to right from (x, y).
Glyphs RandomGlyphs(std::mt19937& rng, int n, LONG x, LONG y) {
    Glyphs g;
    g.images.resize(n);
    for (int i = 0; i < n; ++i) {
        const bool blank = rng() % 7 == 0;
        // Braced initialisers are evaluated left to right, so width and height take their random
        // numbers in a fixed order and a failing case can be repeated.
        const SIZEL size =
            blank ? SIZEL{0, 0}
                  : SIZEL{1 + static_cast<LONG>(rng() % 19), 1 + static_cast<LONG>(rng() % 15)};
        auto& bits = g.images[i];
        // Each row is rounded up to whole bytes, so a 19 pixel row takes 3. The 5 spare bits are
        // random too, which exposes a drawer that reads past the width.
        bits.resize(static_cast<size_t>(size.cy) * ((size.cx + 7) / 8));
        for (BYTE& b : bits) {
            b = static_cast<BYTE>(rng());
        }
        // The y offset puts the bottom edge at y + 2 whatever the height: with y = 14, a glyph 15
        // high covers rows 1 to 15. The x offset of -1 to 1 can make neighbours share a column.
        const POINTL origin = {static_cast<LONG>(rng() % 3) - 1, -size.cy + 2};
        g.inputs.push_back({POINTL{x, y}, origin, size, bits.data()});
        x += size.cx + 1;
    }
    return g;
}

// One combination of drawing options, derived from the loop counters in the test below.
struct Text {
    ULONG format;
    int clip; // 0 none, 1 trivial, 2 rect, 3 complex
    bool opaque;
    bool extra;
    ULONG charInc;
    bool listInObject;
    ULONG batch;
    MIX mix;
};

// Paints the part of a half-open rectangle that lies on the surface and, if clip is not null,
// inside its rectangles. The colour enters as the pattern and the source is 0; the result is
// masked because EvalRop3 works on 32 bits whatever the depth.
void ReferenceFill(TestSurface& s, const RECTL& r, const std::vector<RECTL>* clip, ULONG rop3,
                   ULONG color) {
    for (LONG y = std::max<LONG>(r.top, 0); y < std::min<LONG>(r.bottom, s.cy()); ++y) {
        for (LONG x = std::max<LONG>(r.left, 0); x < std::min<LONG>(r.right, s.cx()); ++x) {
            if (clip == nullptr || Inside(*clip, x, y)) {
                s.Set(x, y, EvalRop3(rop3, color, 0, s.Get(x, y)) & BppMask(s.bpp()));
            }
        }
    }
}

TEST(EngTextOut, StringsMatchThePerPixelReference) {
    std::mt19937 rng(5);
    // The gaps at columns 40 to 43 and rows 12 to 13 cut through the text, so glyphs are split
    // between clip rectangles.
    const std::vector<RECTL> complexRects = {{0, 0, 40, 12}, {44, 0, 90, 12}, {10, 14, 70, 30}};
    int n = 0;
    for (ULONG format : {BMF_1BPP, BMF_4BPP, BMF_8BPP, BMF_16BPP, BMF_24BPP, BMF_32BPP}) {
        for (int clipKind = 0; clipKind < 4; ++clipKind) {
            for (int variant = 0; variant < 6; ++variant, ++n) {
                // Even variants are opaque and variant 3 has the extra rectangles. Variants 4 and
                // 5 use a fixed pitch of 9, and variants 1 and 4 enumerate their glyphs in batches
                // of one. Variant 5 replaces the copy pen; as glyphs up to 19 wide overlap at that
                // pitch, a pixel set in two of them is mixed twice.
                const Text t = {format,
                                clipKind,
                                variant % 2 == 0,
                                variant == 3,
                                variant >= 4 ? 9u : 0u,
                                variant % 3 != 1,
                                static_cast<ULONG>(variant % 3),
                                variant == 5 ? (7u << 8 | 7u) : kCopyPen};
                // Some strings start left of the surface.
                Glyphs g = RandomGlyphs(rng, 8, n % 4 == 0 ? -6 : 3, 14);
                plat::EngString str;
                ASSERT_TRUE(plat::InitString(str, g.inputs, t.charInc, t.listInObject, t.batch));

                // n runs on across formats and clips, so the bottom-up surfaces and the strings
                // starting at -6 fall on changing variants.
                TestSurface s(format, 90, 32, n % 5 == 0);
                s.Randomize(rng);
                TestSurface expected(s);
                const ULONG mask = BppMask(s.bpp());
                const ULONG fore = rng() & mask, back = rng() & mask;
                plat::EngBrush foreBrush, opaqueBrush;
                plat::InitSolidBrush(foreBrush, fore);
                plat::InitSolidBrush(opaqueBrush, back);
                plat::EngClip clip;
                std::vector<RECTL> clipRects;
                if (clipKind == 2) {
                    clipRects = {{5, 3, 60, 25}};
                } else if (clipKind == 3) {
                    clipRects = complexRects;
                }
                // Kinds 0 and 1 both leave clipRects empty. Kind 1 still passes a clip object,
                // marked trivial, and the reference draws both unclipped.
                plat::InitClip(clip, clipRects, clipKind == 1);
                CLIPOBJ* pco = clipKind == 0 ? nullptr : &clip;
                const std::vector<RECTL>* refClip = clipKind >= 2 ? &clipRects : nullptr;
                // The rectangle reaches past the text box on the left, top and right, so filling
                // just the text box would show as a mismatch.
                RECTL opaque = {str.rclBkGround.left - 1, str.rclBkGround.top - 1,
                                str.rclBkGround.right + 2, str.rclBkGround.bottom};
                // The all-zero rectangle ends the list, which carries no count; the reference
                // therefore paints just the first two.
                RECTL extra[] = {{4, 15, 70, 16}, {2, 28, 9, 31}, {0, 0, 0, 0}};
                POINTL origin{0, 0};
                ASSERT_TRUE(EngTextOut(s.Obj(), &str, nullptr, pco, t.extra ? extra : nullptr,
                                       t.opaque ? &opaque : nullptr, &foreBrush, &opaqueBrush,
                                       &origin, t.mix));

                const ULONG rop3 = plat::Rop3FromR2(t.mix & 0xFF);
                if (t.opaque) {
                    // 0xF0 has bits 4 to 7 set, the indexes where the pattern bit is 1, so it
                    // writes the background colour whatever the surface held and whatever the mix.
                    ReferenceFill(expected, opaque, refClip, 0xF0, back);
                }
                for (size_t i = 0; i < g.inputs.size(); ++i) {
                    const plat::EngGlyphInput& in = g.inputs[i];
                    // With a fixed pitch the first position counts and the others are ignored:
                    // from x = 3, glyph 2 stands at 3 + 2 * 9 = 21 plus its own origin. Blank
                    // glyphs advance the pen as well.
                    const LONG gx =
                        (t.charInc ? g.inputs[0].position.x + LONG(i * t.charInc) : in.position.x) +
                        in.origin.x;
                    const LONG gy = in.position.y + in.origin.y;
                    const LONG rowBytes = (in.size.cx + 7) / 8;
                    for (LONG v = 0; v < in.size.cy; ++v) {
                        for (LONG u = 0; u < in.size.cx; ++u) {
                            // The leftmost pixel is the highest bit of its byte: u = 0 reads bit 7
                            // of byte 0, u = 9 reads bit 6 of byte 1.
                            if (((in.bits[v * rowBytes + u / 8] >> (7 - u % 8)) & 1) != 0) {
                                // Each set bit becomes a one-pixel rectangle, so glyphs share the
                                // surface bounds and clip test of the fills.
                                ReferenceFill(expected, {gx + u, gy + v, gx + u + 1, gy + v + 1},
                                              refClip, rop3, fore);
                            }
                        }
                    }
                }
                if (t.extra) {
                    for (int i = 0; i < 2; ++i) {
                        // The extra rectangles use the foreground colour and the text's mix, and
                        // come after the glyphs because the mix may depend on what is already
                        // there.
                        ReferenceFill(expected, extra[i], refClip, rop3, fore);
                    }
                }
                ASSERT_TRUE(SameSurface(expected, s))
                    << "format " << format << " clip " << clipKind << " variant " << variant;
            }
        }
    }
}

TEST(EngTextOut, RefusesBadArguments) {
    std::mt19937 rng(3);
    Glyphs g = RandomGlyphs(rng, 3, 2, 12);
    plat::EngString str;
    ASSERT_TRUE(plat::InitString(str, g.inputs));
    TestSurface s(BMF_8BPP, 40, 16);
    plat::EngBrush brush;
    plat::InitSolidBrush(brush, 9);
    EXPECT_FALSE(
        EngTextOut(s.Obj(), &str, nullptr, nullptr, nullptr, nullptr, &brush, nullptr, nullptr, 0))
        << "no R2 code";
    EXPECT_FALSE(EngTextOut(s.Obj(), nullptr, nullptr, nullptr, nullptr, nullptr, &brush, nullptr,
                            nullptr, kCopyPen));
    EXPECT_FALSE(EngTextOut(s.Obj(), &str, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                            nullptr, kCopyPen))
        << "no foreground brush";
    RECTL opaque = {0, 0, 40, 16};
    EXPECT_FALSE(EngTextOut(s.Obj(), &str, nullptr, nullptr, nullptr, &opaque, &brush, nullptr,
                            nullptr, kCopyPen))
        << "an opaque rectangle without its brush";
    // The surface began as zeros and the brush colour is 9, so any drawing by the refused calls
    // would show here.
    for (LONG y = 0; y < 16; ++y) {
        for (LONG x = 0; x < 40; ++x) {
            ASSERT_EQ(0u, s.Get(x, y));
        }
    }
    const BYTE bits[2] = {0xFF, 0xFF};
    plat::EngString bad;
    // A negative width is refused, and so is a glyph that has a size but no bits.
    EXPECT_FALSE(plat::InitString(bad, {{{0, 0}, {0, 0}, {-1, 2}, bits}}));
    EXPECT_FALSE(plat::InitString(bad, {{{0, 0}, {0, 0}, {8, 2}, nullptr}}));
}

TEST(StrObj, EnumerationAndLayout) {
    const BYTE bits[6] = {0x80, 0x40, 0x20, 0x10, 0x08, 0x04};
    std::vector<plat::EngGlyphInput> glyphs;
    // Glyph i covers 3 x 6 pixels from (101 + 7i, 44), so the text box runs from 101 to 129 + 3 =
    // 132 and from 44 to 50.
    for (LONG i = 0; i < 5; ++i) {
        glyphs.push_back({POINTL{100 + 7 * i, 50}, POINTL{1, -6}, SIZEL{3, 6}, bits});
    }
    plat::EngString str;
    ASSERT_TRUE(plat::InitString(str, glyphs, 0, false, 2));
    EXPECT_EQ(nullptr, str.pgp);
    EXPECT_EQ(5u, str.cGlyphs);
    EXPECT_EQ(101, str.rclBkGround.left);
    EXPECT_EQ(44, str.rclBkGround.top);
    EXPECT_EQ(101 + 28 + 3, str.rclBkGround.right);
    EXPECT_EQ(50, str.rclBkGround.bottom);
    const ULONG batches[] = {2, 2, 1};
    // The second pass shows that STROBJ_vEnumStart rewinds a finished enumeration.
    for (int pass = 0; pass < 2; ++pass) {
        STROBJ_vEnumStart(&str);
        LONG x = 100;
        for (size_t b = 0; b < 3; ++b) {
            ULONG c = 0;
            GLYPHPOS* gp = nullptr;
            // TRUE means that more glyphs follow. The last call returns FALSE yet still delivers a
            // batch, so a caller must draw the batch before it tests the result.
            EXPECT_EQ(b < 2 ? TRUE : FALSE, STROBJ_bEnum(&str, &c, &gp));
            ASSERT_EQ(batches[b], c);
            for (ULONG i = 0; i < c; ++i, x += 7) {
                EXPECT_EQ(x, gp[i].ptl.x);
                EXPECT_EQ(3, gp[i].pgdf->pgb->sizlBitmap.cx);
                // A row 3 pixels wide takes one byte, so aj[2] is the third row.
                EXPECT_EQ(0x20, gp[i].pgdf->pgb->aj[2]);
            }
        }
    }

    // Fixed pitch: only the first position is given; the list is handed out whole.
    ASSERT_TRUE(plat::InitString(str, glyphs, 7, true, 2));
    EXPECT_EQ(str.positions.data(), str.pgp);
    EXPECT_EQ(7u, str.ulCharInc);
    EXPECT_EQ(100, str.pgp[0].ptl.x);
    // Later positions stay zero, so code that draws fixed pitch text must work them out from
    // ulCharInc.
    EXPECT_EQ(0, str.pgp[3].ptl.x);
    EXPECT_EQ(101 + 28 + 3, str.rclBkGround.right);
    ULONG c = 0;
    GLYPHPOS* gp = nullptr;
    // With the list in the object the batch size of 2 has no effect: one call hands out all 5
    // glyphs and reports that none remain.
    EXPECT_FALSE(STROBJ_bEnum(&str, &c, &gp));
    EXPECT_EQ(5u, c);
}

} // namespace
