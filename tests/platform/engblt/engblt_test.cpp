// EngBitBlt and EngCopyBits against a per-pixel reference written here for clarity rather than
// speed: every pixel of the clipped target rectangle evaluates its ROP3 bit by bit from the
// translated source, the pattern and the destination, with the source read from a copy taken
// before drawing. The engine's results must equal the reference on the whole surface, padding
// bytes included. A few hand-worked cases check the reference's own reading of the rules.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/ddi/engine.h"
#include "tests/platform/engblt/test_surface.h"

namespace {

using enginetest::EvalRop3;
using enginetest::Hex;
using enginetest::Inside;
using enginetest::SameSurface;
using enginetest::TestSurface;

// ---- the reference -----------------------------------------------------------------------------

ULONG LookUp(const std::vector<ULONG>* table, ULONG v) {
    // A null table returns the value unchanged. A value past the end of the table becomes 0, so
    // with 400 entries the value 400 already gives 0, and the engine has to agree.
    if (table == nullptr) {
        return v;
    }
    return v < table->size() ? (*table)[v] : 0;
}

// The % operator keeps the sign of its left operand, so the remainder is shifted by m and reduced
// again: Mod(-3, 8) goes from -3 to 5. It needs m greater than 0, which here is a pattern width or
// height.
LONG Mod(LONG v, LONG m) {
    return ((v % m) + m) % m;
}

// Everything one blit takes, for both the engine and the reference.
struct Blt {
    TestSurface* src = nullptr;
    TestSurface* mask = nullptr;
    const std::vector<RECTL>* clip = nullptr;  // nullptr: no clip object
    // Takes effect only together with a non-null clip. The reference then ignores the rectangles
    // in clip, although they are still handed to InitClip.
    bool trivialClip = false;                  // a DC_TRIVIAL clip object
    const std::vector<ULONG>* xlate = nullptr; // nullptr: no translation (or trivialXlate)
    bool trivialXlate = false;
    RECTL rect{};
    POINTL srcPoint{};
    POINTL maskPoint{};
    // Decides only whether the engine is given a brush. The reference uses color or pattern
    // regardless, so a case whose ROP uses the pattern has to set this as well.
    bool brush = false;
    ULONG color = 0;
    TestSurface* pattern = nullptr; // with a brush: pattern instead of the colour
    const std::vector<ULONG>* patternXlate = nullptr;
    POINTL origin{};
    // The low byte is the ROP3 where the mask bit is 1, the next byte the one where it is 0. Equal
    // bytes, as in this source copy, make a mask irrelevant.
    ULONG rop4 = 0xCCCC;
};

// Draws on trg without checking any argument. The caller has to supply a source, and a mask when
// the two ROP bytes differ, that cover the visible part of the rectangle, because both are read at
// the matching offset for each unclipped pixel.
void ReferenceBlt(TestSurface& trg, const Blt& c) {
    // The source as it was before drawing, even when it is the target itself.
    const TestSurface* source = c.src != nullptr ? new TestSurface(*c.src) : nullptr;
    // For 0xAACC this gives fg 0xCC, the source, and bg 0xAA, the destination.
    const ULONG fg = c.rop4 & 0xFF, bg = (c.rop4 >> 8) & 0xFF;
    const bool useMask = c.mask != nullptr && fg != bg;
    for (LONG y = c.rect.top; y < c.rect.bottom; ++y) {
        for (LONG x = c.rect.left; x < c.rect.right; ++x) {
            // Pixels off the surface are skipped one by one instead of shrinking the rectangle, so
            // the offsets below still count from its original corner.
            if (x < 0 || y < 0 || x >= trg.cx() || y >= trg.cy()) {
                continue;
            }
            if (c.clip != nullptr && !c.trivialClip && !Inside(*c.clip, x, y)) {
                continue;
            }
            // Source and mask move with the target rectangle. With rect.left -5 and srcPoint.x 2,
            // target column 0 has u 5 and reads source column 7.
            const LONG u = x - c.rect.left, v = y - c.rect.top;
            ULONG s = 0;
            if (source != nullptr) {
                s = LookUp(c.trivialXlate ? nullptr : c.xlate,
                           source->Get(c.srcPoint.x + u, c.srcPoint.y + v));
            }
            ULONG p = c.color;
            // The pattern repeats over the target from the brush origin, not from the rectangle's
            // corner, so moving the rectangle does not shift the pattern. Pixels left of or above
            // the origin give negative differences, which Mod wraps.
            if (c.pattern != nullptr) {
                p = LookUp(c.patternXlate, c.pattern->Get(Mod(x - c.origin.x, c.pattern->cx()),
                                                          Mod(y - c.origin.y, c.pattern->cy())));
            }
            ULONG rop3 = fg;
            if (useMask && c.mask->Get(c.maskPoint.x + u, c.maskPoint.y + v) == 0) {
                rop3 = bg;
            }
            // Each target pixel is visited once, so the Get here still sees the value from before
            // the blit. Drawing order therefore cannot affect the reference's result.
            trg.Set(x, y, EvalRop3(rop3, p, s, trg.Get(x, y)));
        }
    }
    delete source;
}

// Engine objects built from a Blt.
struct EngineArgs {
    // The engine receives the addresses of these members, so the EngineArgs object has to live
    // until the call returns. Members the Blt does not ask for are not initialized by the
    // constructor, and EngineBlt passes null in place of the clip or translation.
    plat::EngClip clip;
    plat::EngXlate xlate;
    plat::EngXlate patternXlate;
    plat::EngBrush brush;

    explicit EngineArgs(TestSurface& trg, const Blt& c) {
        if (c.clip != nullptr) {
            plat::InitClip(clip, *c.clip, c.trivialClip);
        }
        if (c.trivialXlate) {
            plat::InitTrivialXlate(xlate);
        } else if (c.xlate != nullptr) {
            plat::InitTableXlate(xlate, *c.xlate);
        }
        // This has to come before the brush is set up, since InitPatternBrush is given the address
        // of patternXlate.
        if (c.patternXlate != nullptr) {
            plat::InitTableXlate(patternXlate, *c.patternXlate);
        }
        if (c.pattern != nullptr) {
            plat::InitPatternBrush(brush, nullptr, trg.Obj(), c.pattern->Obj(),
                                   c.patternXlate != nullptr ? &patternXlate : nullptr);
        } else {
            // Also runs when c.brush is false; EngineBlt then passes a null brush, and this one
            // goes unused.
            plat::InitSolidBrush(brush, c.color);
        }
    }
};

// Translates a Blt into the engine's argument list and returns the engine's own result. A missing
// surface, clip, translation or brush becomes a null pointer, while the rectangle, the points and
// the origin are always passed.
BOOL EngineBlt(TestSurface& trg, const Blt& c) {
    EngineArgs a(trg, c);
    // The engine takes non-const pointers and c is const, so it gets local copies. The Blt thus
    // stays the same for any later use by the caller.
    RECTL rect = c.rect;
    POINTL srcPoint = c.srcPoint, maskPoint = c.maskPoint, origin = c.origin;
    return EngBitBlt(trg.Obj(), c.src != nullptr ? c.src->Obj() : nullptr,
                     c.mask != nullptr ? c.mask->Obj() : nullptr,
                     c.clip != nullptr ? &a.clip : nullptr,
                     c.xlate != nullptr || c.trivialXlate ? &a.xlate : nullptr, &rect, &srcPoint,
                     &maskPoint, c.brush ? &a.brush : nullptr, &origin, c.rop4);
}

// Runs the blit on trg through the engine and on a copy through the reference; compares.
::testing::AssertionResult MatchesReference(TestSurface& trg, const Blt& c) {
    // The copy is taken before either side draws, so both start from the same pixels and padding.
    TestSurface expected(trg);
    // A source that is the target is read from the copy by the reference.
    Blt onCopy = c;
    // When the surface is blitted onto itself, both pointers in the reference's Blt must name the
    // same copy, so that the overlap is reproduced there too. ReferenceBlt then snapshots that
    // copy before its first write.
    if (c.src == &trg) {
        onCopy.src = &expected;
    }
    ReferenceBlt(expected, onCopy);
    if (!EngineBlt(trg, c)) {
        return ::testing::AssertionFailure() << "EngBitBlt returned FALSE";
    }
    return SameSurface(expected, trg);
}

// Entries are full 32-bit random values, wider than most target formats. The comparisons therefore
// also cover how a translated value is reduced to the target's pixel size.
std::vector<ULONG> RandomTable(std::mt19937& rng, size_t n) {
    std::vector<ULONG> table(n);
    for (ULONG& v : table) {
        v = rng();
    }
    return table;
}

constexpr ULONG kFormats[] = {BMF_1BPP, BMF_4BPP, BMF_8BPP, BMF_16BPP, BMF_24BPP, BMF_32BPP};

// ---- hand-worked cases -----------------------------------------------------------------------

TEST(EngBitBlt, HandWorkedCases) {
    // A 1 bpp source through a two-colour translation into 32 bpp.
    {
        TestSurface src(BMF_1BPP, 8, 1);
        // Pixel 0 has bit 1 and must become 0x00AABBCC; pixel 1 has bit 0 and must become
        // 0x00112233.
        const ULONG bits[] = {1, 0, 1, 1, 0, 0, 0, 1};
        for (LONG x = 0; x < 8; ++x) {
            src.Set(x, 0, bits[x]);
        }
        TestSurface trg(BMF_32BPP, 8, 1);
        std::vector<ULONG> colors = {0x00112233, 0x00AABBCC};
        Blt c;
        c.src = &src;
        c.xlate = &colors;
        c.rect = {0, 0, 8, 1};
        ASSERT_TRUE(EngineBlt(trg, c));
        for (LONG x = 0; x < 8; ++x) {
            EXPECT_EQ(Hex(colors[bits[x]]), Hex(trg.Get(x, 0))) << "x " << x;
        }
    }
    // ROP 0x66 is source XOR destination.
    {
        TestSurface src(BMF_8BPP, 2, 1), trg(BMF_8BPP, 2, 1);
        src.Set(0, 0, 0xF0);
        src.Set(1, 0, 0x0F);
        trg.Set(0, 0, 0x3C);
        trg.Set(1, 0, 0x3C);
        Blt c;
        c.src = &src;
        c.rect = {0, 0, 2, 1};
        c.rop4 = 0x6666;
        ASSERT_TRUE(EngineBlt(trg, c));
        // 0xF0 XOR 0x3C is 0xCC, and 0x0F XOR 0x3C is 0x33.
        EXPECT_EQ(Hex(0xCC), Hex(trg.Get(0, 0)));
        EXPECT_EQ(Hex(0x33), Hex(trg.Get(1, 0)));
    }
    // ROP4 0xAACC: the source where the mask bit is 1, the destination (0xAA) where it is 0.
    {
        TestSurface src(BMF_16BPP, 4, 1), trg(BMF_16BPP, 4, 1), mask(BMF_1BPP, 4, 1);
        for (LONG x = 0; x < 4; ++x) {
            src.Set(x, 0, 0x1000 + x);
            trg.Set(x, 0, 0x2000 + x);
            // Odd columns get mask bit 1 and take the source; even columns get 0 and keep the
            // destination. The 0x1000 and 0x2000 bases show which operand each result came from.
            mask.Set(x, 0, x & 1);
        }
        Blt c;
        c.src = &src;
        c.mask = &mask;
        c.rect = {0, 0, 4, 1};
        c.rop4 = 0xAACC;
        ASSERT_TRUE(EngineBlt(trg, c));
        EXPECT_EQ(Hex(0x2000), Hex(trg.Get(0, 0)));
        EXPECT_EQ(Hex(0x1001), Hex(trg.Get(1, 0)));
        EXPECT_EQ(Hex(0x2002), Hex(trg.Get(2, 0)));
        EXPECT_EQ(Hex(0x1003), Hex(trg.Get(3, 0)));
    }
    // The brush origin: target pixel (x, y) takes pattern pixel ((x - 3) & 7, (y - 5) & 7).
    {
        TestSurface pattern(BMF_8BPP, 8, 8), trg(BMF_8BPP, 16, 16);
        for (LONG y = 0; y < 8; ++y) {
            for (LONG x = 0; x < 8; ++x) {
                // Every pattern pixel holds its own index, 0 to 63, so a value read from the
                // target tells exactly which pattern pixel landed there.
                pattern.Set(x, y, static_cast<ULONG>(y * 8 + x));
            }
        }
        Blt c;
        c.brush = true;
        c.pattern = &pattern;
        c.origin = {3, 5};
        c.rect = {0, 0, 16, 16};
        c.rop4 = 0xF0F0;
        ASSERT_TRUE(EngineBlt(trg, c));
        // The origin itself shows pattern pixel (0, 0). One column to the left wraps to column 7,
        // value 7, and one row up wraps to row 7, value 56. Pixel (12, 14) is 9 away on both axes,
        // which wraps to (1, 1), value 9.
        EXPECT_EQ(0u, trg.Get(3, 5));
        EXPECT_EQ(7u, trg.Get(2, 5));
        EXPECT_EQ(56u, trg.Get(3, 4));
        EXPECT_EQ(63u, trg.Get(10, 12));
        EXPECT_EQ(9u, trg.Get(12, 14));
    }
}

// ---- the reference comparisons -----------------------------------------------------------------

// Every ROP of the list, every source format into every target format (all through a table
// translation), with a solid or a pattern brush and each kind of clip.
TEST(EngBitBlt, MatchesReferenceAcrossRopsFormatsAndClips) {
    // Only the last three entries have two different bytes and so depend on the mask. The mask is
    // passed with the others as well, where it must have no effect. In all, 16 ROPs, 36 format
    // pairs and 4 clip kinds make 2304 blits.
    const ULONG rops[] = {0x0000, 0xFFFF, 0xCCCC, 0x3333, 0x6666, 0x8888, 0xEEEE, 0xF0F0,
                          0x5A5A, 0xA5A5, 0xFBFB, 0xB8B8, 0xE2E2, 0xAACC, 0x0FCC, 0x5AB8};
    const std::vector<RECTL> rectClip = {{6, 4, 30, 21}};
    // The first two rectangles meet at column 15, rows 12 to 14 lie in no rectangle, and some
    // edges reach beyond the target rectangle. This covers seams, gaps and the intersection with
    // the blit.
    const std::vector<RECTL> complexClip = {{4, 3, 15, 12}, {15, 3, 36, 12}, {0, 15, 25, 29}};
    enum { kNoClip, kTrivial, kRect, kComplex };
    std::mt19937 rng(1234);
    int failures = 0;
    for (ULONG rop4 : rops) {
        for (ULONG srcFormat : kFormats) {
            for (ULONG trgFormat : kFormats) {
                for (int clipKind = kNoClip; clipKind <= kComplex; ++clipKind) {
                    // An odd width leaves a partly used last byte at 1 and 4 bpp, so writes that
                    // spill past the row's last pixel show up in the comparison.
                    TestSurface trg(trgFormat, 37, 29);
                    trg.Randomize(rng);
                    TestSurface src(srcFormat, 41, 33);
                    const ULONG srcBpp = plat::BitsPerPixel(srcFormat);
                    src.Randomize(rng, srcBpp <= 8 ? 0 : 512);
                    // Up to 8 bpp the table has an entry for each possible source value. Wider
                    // sources get 400 entries against the 512 passed to Randomize, so that values
                    // beyond the table, which translate to 0, can be met too.
                    const std::vector<ULONG> xlate =
                        RandomTable(rng, srcBpp <= 8 ? 1u << srcBpp : 400);
                    TestSurface mask(BMF_1BPP, 40, 31);
                    mask.Randomize(rng);
                    TestSurface pattern(BMF_8BPP, 8, 8);
                    pattern.Randomize(rng);
                    const std::vector<ULONG> patternXlate = RandomTable(rng, 256);

                    Blt c;
                    c.rop4 = rop4;
                    c.src = &src;
                    c.xlate = &xlate;
                    c.mask = &mask;
                    // The blit is 30 by 25 and stays inside the 41 by 33 source and the 40 by 31
                    // mask. Target, source and mask start at columns 3, 5 and 2, so at 1 bpp their
                    // bits sit at different positions within a byte.
                    c.rect = {3, 2, 33, 27};
                    c.srcPoint = {5, 4};
                    c.maskPoint = {2, 1};
                    c.brush = true;
                    // Brush and clip kind are tied together: no clip and the single rectangle use
                    // the pattern, the trivial and the complex clip use a solid colour.
                    if (clipKind % 2 == 0) {
                        c.pattern = &pattern;
                        c.patternXlate = &patternXlate;
                        c.origin = {1, 6};
                    } else {
                        c.color = rng();
                    }
                    // The last arm is the trivial clip. It deliberately carries the complex
                    // rectangles: the reference draws the whole target rectangle there, so an
                    // engine that obeyed them would fail the comparison.
                    c.clip = clipKind == kNoClip    ? nullptr
                             : clipKind == kRect    ? &rectClip
                             : clipKind == kComplex ? &complexClip
                                                    : &complexClip;
                    c.trivialClip = clipKind == kTrivial;
                    auto result = MatchesReference(trg, c);
                    EXPECT_TRUE(result) << "rop4 " << Hex(rop4) << " source bpp " << srcBpp
                                        << " target bpp " << trg.bpp() << " clip " << clipKind;
                    // Stops the test at the tenth failure, so that one broken path does not print
                    // thousands of messages.
                    if (!result && ++failures == 10) {
                        return;
                    }
                }
            }
        }
    }
}

// Without a translation, or with a trivial one, a source of the target's format is copied bit
// for bit, including the bits a palette would not use.
TEST(EngBitBlt, WithoutTranslationValuesPassUnchanged) {
    std::mt19937 rng(77);
    for (ULONG format : kFormats) {
        for (bool trivial : {false, true}) {
            for (ULONG rop4 : {0xCCCCu, 0x3333u, 0x8888u}) {
                TestSurface trg(format, 30, 20), src(format, 30, 20);
                trg.Randomize(rng);
                src.Randomize(rng);
                Blt c;
                c.src = &src;
                c.trivialXlate = trivial;
                c.rect = {1, 2, 28, 19};
                c.srcPoint = {2, 0};
                c.rop4 = rop4;
                EXPECT_TRUE(MatchesReference(trg, c))
                    << "bpp " << trg.bpp() << " trivial " << trivial << " rop4 " << Hex(rop4);
                if (rop4 == 0xCCCC) {
                    // Checks the copy without the reference: the rectangle's corner (1, 2) must
                    // hold the source pixel at srcPoint (2, 0).
                    EXPECT_EQ(Hex(src.Get(2, 0)), Hex(trg.Get(1, 2)));
                }
            }
        }
    }
    // Across formats without a translation the raw value passes, cut to the target's bits.
    const std::pair<ULONG, ULONG> pairs[] = {
        {BMF_8BPP, BMF_32BPP}, {BMF_32BPP, BMF_16BPP}, {BMF_24BPP, BMF_8BPP}, {BMF_4BPP, BMF_1BPP}};
    for (auto [srcFormat, trgFormat] : pairs) {
        TestSurface trg(trgFormat, 30, 20), src(srcFormat, 30, 20);
        trg.Randomize(rng);
        src.Randomize(rng);
        Blt c;
        c.src = &src;
        c.rect = {1, 2, 28, 19};
        c.srcPoint = {2, 0};
        EXPECT_TRUE(MatchesReference(trg, c)) << "bpp " << src.bpp() << " to " << trg.bpp();
    }
}

// Source and target on one surface, moved in each of eight directions, top-down and bottom-up,
// unclipped (rows ordered in place) and with a complex clip.
TEST(EngBitBlt, OverlappingCopiesWithinOneSurface) {
    // Each move is the offset from the target to the source. With {-3, 0} target column 8 reads
    // column 5 and column 11 reads column 8, so a left-to-right copy would overwrite column 8
    // before it is read. {3, 0} has the same problem from right to left, and the vertical moves
    // have it with rows.
    const POINTL moves[] = {{3, 0}, {-3, 0}, {0, 2}, {0, -2}, {3, 2}, {-3, -2}, {3, -2}, {-3, 2}};
    // These three rectangles tile the whole 40 by 30 surface, so nothing is clipped away and only
    // the splitting is tested. With move {3, 0} the left piece's columns 17 to 19 read columns 20
    // to 22, which the right piece overwrites; with {-3, 0} the dependency is reversed, so no
    // fixed order of the pieces suits both.
    const std::vector<RECTL> complexClip = {{0, 0, 20, 15}, {20, 0, 40, 15}, {0, 15, 40, 30}};
    const std::vector<RECTL> rectClip = {{10, 8, 25, 20}};
    std::mt19937 rng(99);
    for (bool bottomUp : {false, true}) {
        for (ULONG format : {BMF_4BPP, BMF_8BPP, BMF_24BPP, BMF_32BPP}) {
            for (POINTL move : moves) {
                for (ULONG rop4 : {0xCCCCu, 0x6666u}) {
                    // The cast gives the braced list a single element type, without which the loop
                    // would not compile. The null entry stands for no clip object.
                    for (const std::vector<RECTL>* clip :
                         {(const std::vector<RECTL>*)nullptr, &rectClip, &complexClip}) {
                        TestSurface s(format, 40, 30, bottomUp);
                        s.Randomize(rng);
                        Blt c;
                        c.src = &s;
                        c.rect = {8, 6, 32, 24};
                        // With moves of at most 3 columns and 2 rows the source stays within
                        // columns 5 to 34 and rows 4 to 25, inside the surface, so the engine has
                        // no reason to refuse the blit.
                        c.srcPoint = {8 + move.x, 6 + move.y};
                        c.clip = clip;
                        c.rop4 = rop4;
                        EXPECT_TRUE(MatchesReference(s, c))
                            << "move (" << move.x << "," << move.y << ") bpp " << s.bpp()
                            << " bottom-up " << bottomUp << " rop4 " << Hex(rop4) << " clip "
                            << (clip == nullptr ? 0 : clip->size());
                    }
                }
            }
        }
    }
}

// Bottom-up targets, sources and masks in every combination.
TEST(EngBitBlt, BottomUpSurfaces) {
    struct Case {
        ULONG srcFormat, trgFormat, rop4;
    };
    const Case cases[] = {
        {BMF_32BPP, BMF_32BPP, 0xCCCC}, // same-format copy
        {BMF_8BPP, BMF_32BPP, 0xCCCC},  {BMF_24BPP, BMF_24BPP, 0x6666},
        {BMF_1BPP, BMF_16BPP, 0xAACC},  {BMF_4BPP, BMF_8BPP, 0xB8E2},
    };
    std::mt19937 rng(5);
    for (const Case& k : cases) {
        // The three bits of layout choose bottom-up for target, source and mask in turn: layout 5
        // turns the target and the mask over and leaves the source top-down.
        for (int layout = 0; layout < 8; ++layout) {
            TestSurface trg(k.trgFormat, 33, 21, layout & 1);
            TestSurface src(k.srcFormat, 35, 25, layout & 2);
            TestSurface mask(BMF_1BPP, 33, 22, layout & 4);
            trg.Randomize(rng);
            src.Randomize(rng);
            mask.Randomize(rng);
            const std::vector<ULONG> xlate = RandomTable(rng, 256);
            Blt c;
            c.src = &src;
            c.mask = &mask;
            // The same-format cases run without a translation. The other sources have at most 8
            // bpp, so 256 entries cover all their values.
            if (k.srcFormat != k.trgFormat) {
                c.xlate = &xlate;
            }
            c.brush = true;
            c.color = rng();
            c.rect = {2, 1, 31, 20};
            c.srcPoint = {4, 3};
            c.maskPoint = {1, 2};
            c.rop4 = k.rop4;
            EXPECT_TRUE(MatchesReference(trg, c)) << "rop4 " << Hex(k.rop4) << " layout " << layout;
        }
    }
}

// Patterns of each format, aligned to origins on, left of and above the target.
TEST(EngBitBlt, PatternFollowsTheBrushOrigin) {
    // Negative and large origins exercise the wrapping. For origin (-2, -9) the rectangle's corner
    // (1, 2) is 3 columns and 11 rows away and takes pattern pixel (3, 3).
    const POINTL origins[] = {{0, 0}, {3, 5}, {-2, -9}, {13, 2}, {7, 7}, {-8, 16}};
    std::mt19937 rng(42);
    for (ULONG patternFormat : {BMF_1BPP, BMF_4BPP, BMF_8BPP, BMF_32BPP}) {
        for (ULONG trgFormat : {BMF_8BPP, BMF_32BPP, BMF_4BPP}) {
            for (POINTL origin : origins) {
                // 0xF0F0 writes the pattern alone, while 0x5A5A XORs it with the destination and
                // so also depends on what was there before.
                for (ULONG rop4 : {0xF0F0u, 0x5A5Au}) {
                    TestSurface pattern(patternFormat, 8, 8);
                    pattern.Randomize(rng);
                    // 1 bpp patterns take their two colours from the translation.
                    const std::vector<ULONG> xlate =
                        RandomTable(rng, patternFormat == BMF_1BPP ? 2 : 16);
                    TestSurface trg(trgFormat, 27, 19);
                    trg.Randomize(rng);
                    Blt c;
                    c.brush = true;
                    c.pattern = &pattern;
                    // An 8 bpp pattern still gets just 16 entries, so its values from 16 up turn
                    // into 0. The 32 bpp pattern has no translation and supplies its raw values.
                    if (patternFormat != BMF_32BPP) {
                        c.patternXlate = &xlate;
                    }
                    c.origin = origin;
                    c.rect = {1, 2, 26, 17};
                    c.rop4 = rop4;
                    EXPECT_TRUE(MatchesReference(trg, c))
                        << "pattern format " << patternFormat << " target bpp " << trg.bpp()
                        << " origin (" << origin.x << "," << origin.y << ") rop4 " << Hex(rop4);
                }
            }
        }
    }
}

TEST(EngBitBlt, TargetRectangleIsClippedToTheSurface) {
    std::mt19937 rng(8);
    for (ULONG format : {BMF_1BPP, BMF_8BPP, BMF_24BPP}) {
        TestSurface trg(format, 37, 29), src(BMF_8BPP, 60, 50);
        trg.Randomize(rng);
        src.Randomize(rng);
        const std::vector<ULONG> xlate = RandomTable(rng, 256);
        Blt c;
        c.src = &src;
        c.xlate = &xlate;
        // The rectangle sticks out on all four sides of the 37 by 29 target. The first visible
        // pixel (0, 0) must take source pixel (7, 5), not the one at srcPoint, and the full 46 by
        // 38 source area still fits in the 60 by 50 source.
        c.rect = {-5, -3, 41, 35};
        c.srcPoint = {2, 2};
        // XOR exposes a pixel drawn twice, because the second pass would restore the old
        // destination.
        c.rop4 = 0x6666;
        EXPECT_TRUE(MatchesReference(trg, c)) << "bpp " << trg.bpp();
    }
}

TEST(EngCopyBits, IsSourceCopyThroughTranslationAndClip) {
    std::mt19937 rng(3);
    // Columns 10 and 11 are uncovered beside the upper rectangles and rows 10 and 11 across the
    // full width, so the target must keep its old pixels there.
    const std::vector<RECTL> clip = {{0, 0, 10, 10}, {12, 0, 30, 10}, {0, 12, 30, 20}};
    TestSurface trg(BMF_16BPP, 30, 20), src(BMF_4BPP, 30, 20);
    trg.Randomize(rng);
    src.Randomize(rng);
    const std::vector<ULONG> xlate = RandomTable(rng, 16);
    Blt c;
    c.src = &src;
    c.xlate = &xlate;
    c.clip = &clip;
    c.rect = {2, 3, 29, 19};
    c.srcPoint = {1, 0};
    TestSurface expected(trg);
    // The Blt keeps its default ROP4 0xCCCC, which is what EngCopyBits, having no ROP parameter,
    // is expected to do.
    ReferenceBlt(expected, c);
    EngineArgs a(trg, c);
    RECTL rect = c.rect;
    POINTL point = c.srcPoint;
    ASSERT_TRUE(EngCopyBits(trg.Obj(), src.Obj(), &a.clip, &a.xlate, &rect, &point));
    EXPECT_TRUE(SameSurface(expected, trg));
}

// ---- arguments -------------------------------------------------------------------------------

struct CallArgs {
    // The members follow the parameter order of EngBitBlt. The valid set below is filled by
    // position, so reordering them would silently swap arguments of the same type.
    SURFOBJ* trg;
    SURFOBJ* src;
    SURFOBJ* mask;
    CLIPOBJ* pco;
    XLATEOBJ* pxlo;
    RECTL* rect;
    POINTL* srcPoint;
    POINTL* maskPoint;
    BRUSHOBJ* pbo;
    POINTL* origin;
    ULONG rop4;
};

TEST(EngBitBlt, InvalidArgumentsFailWithoutDrawing) {
    std::mt19937 rng(11);
    TestSurface trg(BMF_32BPP, 20, 20), src(BMF_32BPP, 20, 20), mask(BMF_1BPP, 20, 20);
    TestSurface mask8(BMF_8BPP, 20, 20);
    trg.Randomize(rng);
    src.Randomize(rng);
    mask.Randomize(rng);
    plat::EngBrush solid, noPattern;
    plat::InitSolidBrush(solid, 0x123456);
    plat::InitPatternBrush(noPattern, nullptr, trg.Obj(), nullptr, nullptr);
    RECTL rect = {2, 2, 12, 12};
    POINTL srcPoint = {0, 0}, maskPoint = {0, 0}, origin = {0, 0};
    // The rectangle is 10 by 10 and the surfaces 20 by 20, so a source start of 11 would need
    // pixels up to 21, one too many. The mask start of 15 would need 25.
    POINTL srcOverRight = {11, 0}, srcOverBottom = {0, 11}, srcNegative = {-1, 3};
    POINTL maskOutside = {15, 15};
    // These are copies of the target's descriptor with one field changed each. The real surface
    // keeps its own descriptor, so it can still be compared after every call.
    SURFOBJ noBits = *trg.Obj();
    noBits.pvScan0 = nullptr;
    SURFOBJ badFormat = *trg.Obj();
    badFormat.iBitmapFormat = 0;
    SURFOBJ shortStride = *trg.Obj();
    // A row of 20 pixels at 4 bytes needs 80 bytes; this stride of 79 is one short.
    shortStride.lDelta = 20 * 4 - 1;

    // ROP 0xE2 takes the pattern where a source bit is 1 and the destination where it is 0, so a
    // missing source or brush matters. Its two bytes are equal, so the mask does not count, and
    // the mask cases below have to switch to 0xAACC.
    const CallArgs valid = {trg.Obj(), src.Obj(),  mask.Obj(), nullptr, nullptr, &rect,
                            &srcPoint, &maskPoint, &solid,     &origin, 0xE2E2};
    struct Case {
        const char* name;
        std::function<void(CallArgs&)> change;
    };
    const Case cases[] = {
        {"no target", [](CallArgs& a) { a.trg = nullptr; }},
        {"no target rectangle", [](CallArgs& a) { a.rect = nullptr; }},
        {"target without bits", [&](CallArgs& a) { a.trg = &noBits; }},
        {"target of unknown format", [&](CallArgs& a) { a.trg = &badFormat; }},
        {"stride shorter than a row", [&](CallArgs& a) { a.trg = &shortStride; }},
        {"source ROP without source", [](CallArgs& a) { a.src = nullptr; }},
        {"source ROP without source point", [](CallArgs& a) { a.srcPoint = nullptr; }},
        {"source past the right edge", [&](CallArgs& a) { a.srcPoint = &srcOverRight; }},
        {"source past the bottom edge", [&](CallArgs& a) { a.srcPoint = &srcOverBottom; }},
        {"source left of the surface", [&](CallArgs& a) { a.srcPoint = &srcNegative; }},
        {"pattern ROP without brush", [](CallArgs& a) { a.pbo = nullptr; }},
        {"pattern brush without pattern", [&](CallArgs& a) { a.pbo = &noPattern; }},
        {"mask ROP4 without mask point",
         [](CallArgs& a) {
             a.rop4 = 0xAACC;
             a.maskPoint = nullptr;
         }},
        {"mask not 1 bpp",
         [&](CallArgs& a) {
             a.rop4 = 0xAACC;
             a.mask = mask8.Obj();
         }},
        {"mask rectangle outside the mask",
         [&](CallArgs& a) {
             a.rop4 = 0xAACC;
             a.maskPoint = &maskOutside;
         }},
    };
    const TestSurface before(trg);
    for (const Case& c : cases) {
        // Each case starts from a fresh copy of the valid arguments, so its single fault is the
        // only possible cause of the failure.
        CallArgs a = valid;
        c.change(a);
        EXPECT_FALSE(EngBitBlt(a.trg, a.src, a.mask, a.pco, a.pxlo, a.rect, a.srcPoint, a.maskPoint,
                               a.pbo, a.origin, a.rop4))
            << c.name;
        EXPECT_TRUE(SameSurface(before, trg)) << c.name;
    }
    // The unchanged arguments do draw.
    CallArgs a = valid;
    EXPECT_TRUE(EngBitBlt(a.trg, a.src, a.mask, a.pco, a.pxlo, a.rect, a.srcPoint, a.maskPoint,
                          a.pbo, a.origin, a.rop4));
    // Without this the checks above would prove little, since arguments that never draw would pass
    // them as well.
    EXPECT_FALSE(SameSurface(before, trg));
}

TEST(EngBitBlt, OperandsTheRopDoesNotUseAreIgnored) {
    std::mt19937 rng(12);
    TestSurface trg(BMF_8BPP, 16, 16);
    trg.Randomize(rng);
    TestSurface expected(trg);
    RECTL rect = {0, 0, 16, 16};
    // DSTINVERT needs neither source nor brush.
    EXPECT_TRUE(EngBitBlt(trg.Obj(), nullptr, nullptr, nullptr, nullptr, &rect, nullptr, nullptr,
                          nullptr, nullptr, 0x5555));
    Blt c;
    c.rect = rect;
    c.rop4 = 0x5555;
    // With no source or brush in the Blt the reference feeds zeros for both, which is harmless
    // because 0x55 inverts the destination whatever they are.
    ReferenceBlt(expected, c);
    EXPECT_TRUE(SameSurface(expected, trg));
    // A solid fill without source; an empty rectangle draws nothing but succeeds.
    plat::EngBrush brush;
    plat::InitSolidBrush(brush, 0x42);
    EXPECT_TRUE(EngBitBlt(trg.Obj(), nullptr, nullptr, nullptr, nullptr, &rect, nullptr, nullptr,
                          &brush, nullptr, 0xF0F0));
    EXPECT_EQ(0x42u, trg.Get(15, 15));
    // Left equals right, so the rectangle is empty although it is 4 rows high. ROP 0x0000 would
    // set any drawn pixel to 0, so the 0x42 still at its corner shows that nothing was written.
    RECTL empty = {5, 5, 5, 9};
    EXPECT_TRUE(EngBitBlt(trg.Obj(), nullptr, nullptr, nullptr, nullptr, &empty, nullptr, nullptr,
                          &brush, nullptr, 0x0000));
    EXPECT_EQ(0x42u, trg.Get(5, 5));
}

// ---- synchronization -------------------------------------------------------------------------

struct SyncLog {
    std::vector<std::pair<DHPDEV, RECTL>> calls;
    SURFOBJ* watched = nullptr; // its pixel (0, 0) at each call
    std::vector<ULONG> watchedPixel;
};
// The driver callback has no parameter for test data, so its log has to be global. The test resets
// it before use.
SyncLog g_sync;

void FakeSynchronize(DHPDEV dhpdev, RECTL* prcl) {
    // Stores the rectangle by value, so the log does not depend on the caller's RECTL after the
    // callback returns.
    g_sync.calls.emplace_back(dhpdev, *prcl);
    ULONG pixel;
    // Needs watched to be set and its surface to be 32 bpp, since 4 bytes are read from the start
    // of its first row.
    std::memcpy(&pixel, g_sync.watched->pvScan0, 4);
    g_sync.watchedPixel.push_back(pixel);
}

// A surface associated with HOOK_SYNCHRONIZE has its driver synchronized, for the rectangle the
// blit touches, before the engine reads or writes it.
TEST(EngBitBlt, SynchronizesHookedSurfacesBeforeDrawing) {
    g_sync = SyncLog{};
    plat::EngDevice device;
    // A made-up handle that the test compares but never dereferences.
    device.dhpdev = reinterpret_cast<DHPDEV>(0x1234);
    device.functions[INDEX_DrvSynchronize] = reinterpret_cast<PFN>(&FakeSynchronize);
    HBITMAP hTrg = EngCreateBitmap(SIZEL{16, 16}, 0, BMF_32BPP, BMF_TOPDOWN, nullptr);
    HBITMAP hSrc = EngCreateBitmap(SIZEL{16, 16}, 0, BMF_32BPP, BMF_TOPDOWN, nullptr);
    ASSERT_NE(nullptr, hTrg);
    ASSERT_NE(nullptr, hSrc);
    ASSERT_TRUE(EngAssociateSurface(hTrg, plat::HandleFromDevice(&device), HOOK_SYNCHRONIZE));
    ASSERT_TRUE(EngAssociateSurface(hSrc, plat::HandleFromDevice(&device), HOOK_SYNCHRONIZE));
    SURFOBJ* trg = EngLockSurface(hTrg);
    SURFOBJ* src = EngLockSurface(hSrc);
    ASSERT_NE(nullptr, trg);
    ASSERT_NE(nullptr, src);
    const ULONG marker = 0xA5A5A5A5;
    for (LONG y = 0; y < 16; ++y) {
        // Steps by lDelta, not by 16 * 4, because the engine chose the stride when it created the
        // bitmap.
        auto* row = reinterpret_cast<BYTE*>(src->pvScan0) + y * src->lDelta;
        for (LONG x = 0; x < 16; ++x) {
            std::memcpy(row + 4 * x, &marker, 4);
        }
    }
    // Must happen before the copy, because FakeSynchronize reads through this pointer.
    g_sync.watched = trg;

    RECTL rect = {0, 0, 10, 9};
    POINTL point = {1, 2};
    ASSERT_TRUE(EngCopyBits(trg, src, nullptr, nullptr, &rect, &point));
    // One call per surface is expected, the target first and then the source. The source rectangle
    // is the 10 by 9 target size moved to (1, 2), which ends at (11, 11).
    ASSERT_EQ(2u, g_sync.calls.size());
    EXPECT_EQ(device.dhpdev, g_sync.calls[0].first);
    const RECTL& t = g_sync.calls[0].second;
    EXPECT_EQ((std::vector<LONG>{0, 0, 10, 9}),
              (std::vector<LONG>{t.left, t.top, t.right, t.bottom}));
    const RECTL& s = g_sync.calls[1].second;
    EXPECT_EQ((std::vector<LONG>{1, 2, 11, 11}),
              (std::vector<LONG>{s.left, s.top, s.right, s.bottom}));
    // Neither call saw the copy done yet; afterwards it is.
    EXPECT_EQ(Hex(0), Hex(g_sync.watchedPixel[0]));
    EXPECT_EQ(Hex(0), Hex(g_sync.watchedPixel[1]));
    ULONG pixel;
    std::memcpy(&pixel, trg->pvScan0, 4);
    EXPECT_EQ(Hex(marker), Hex(pixel));

    // Both locks are released before the surfaces are deleted, and the deletions are expected to
    // succeed.
    EngUnlockSurface(trg);
    EngUnlockSurface(src);
    EXPECT_TRUE(EngDeleteSurface(hTrg));
    EXPECT_TRUE(EngDeleteSurface(hSrc));
}

} // namespace
