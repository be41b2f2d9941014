// EngStretchBlt: nearest-pixel sampling (each target pixel shows the source pixel under its
// centre), mirroring by reversed target rectangles, the translation and the clip, and the
// arguments it refuses.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "platform/ddi/engine.h"
#include "tests/platform/engblt/test_surface.h"

namespace {

using enginetest::Inside;
using enginetest::SameSurface;
using enginetest::TestSurface;

// Rectangles come by value so that tests can write them as braces and the engine still gets
// addresses. No colour adjustment, halftone origin or mask origin is passed.
BOOL Stretch(TestSurface& dst, TestSurface& src, RECTL to, RECTL from, CLIPOBJ* clip = nullptr,
             XLATEOBJ* xlate = nullptr, ULONG mode = COLORONCOLOR, SURFOBJ* mask = nullptr) {
    return EngStretchBlt(dst.Obj(), src.Obj(), mask, clip, xlate, nullptr, nullptr, &to, &from,
                         nullptr, mode);
}

// Source pixel for target step i of n over extent e: floor((2i + 1) e / 2n).
LONG Sample(LONG i, LONG n, LONG e) {
    // The 64-bit factors keep the products from overflowing. With n = 7 and e = 20, step 0 gives
    // 20 / 14 = 1 and step 6 gives 260 / 14 = 18; for i below n the result stays below e.
    return static_cast<LONG>((2LL * i + 1) * e / (2LL * n));
}

TEST(EngStretchBlt, SamplesTheSourceUnderEachPixelCentre) {
    std::mt19937 rng(2);
    const std::vector<RECTL> clipRects = {{0, 0, 25, 14}, {27, 3, 50, 30}};
    plat::EngClip clip;
    plat::InitClip(clip, clipRects);
    struct Case {
        RECTL to;
        RECTL from;
        bool clipped;
    } const cases[] = {
        {{4, 3, 10, 9}, {2, 1, 8, 7}, false},     // same size: a copy
        {{0, 0, 30, 20}, {3, 2, 13, 7}, false},   // enlarged 3 x 4
        {{5, 5, 12, 9}, {0, 0, 20, 17}, false},   // shrunk
        {{40, 2, 10, 28}, {1, 1, 9, 12}, true},   // mirrored left-right, clipped
        {{3, 30, 45, 1}, {4, 0, 15, 9}, false},   // mirrored top-bottom
        {{48, 29, -20, -9}, {0, 3, 20, 13}, true} // both, partly outside
    };
    for (ULONG format : {BMF_1BPP, BMF_8BPP, BMF_24BPP}) {
        for (const Case& c : cases) {
            TestSurface src(format, 20, 17);
            // The 8 bpp target is bottom-up while its source is top-down, so rows run in opposite
            // directions in memory.
            TestSurface dst(format, 50, 32, format == BMF_8BPP);
            src.Randomize(rng);
            dst.Randomize(rng);
            // The copy is taken after the random fill and before the call, so pixels that must not
            // change, and the row padding, are compared too.
            TestSurface expected(dst);
            ASSERT_TRUE(Stretch(dst, src, c.to, c.from, c.clipped ? &clip : nullptr));
            // A reversed target is put in order here and its direction kept in mx and my. {40, 2,
            // 10, 28} becomes left 10, width 30; its column i = 0 samples step 29, 59 * 8 / 60 =
            // 7, so sx = 1 + 7 = 8, the last source column.
            const bool mx = c.to.left > c.to.right, my = c.to.top > c.to.bottom;
            const LONG left = std::min(c.to.left, c.to.right),
                       top = std::min(c.to.top, c.to.bottom);
            const LONG w = std::abs(c.to.right - c.to.left), h = std::abs(c.to.bottom - c.to.top);
            for (LONG j = 0; j < h; ++j) {
                for (LONG i = 0; i < w; ++i) {
                    const LONG x = left + i, y = top + j;
                    // Hidden pixels are skipped but still counted: steps run over the whole
                    // target, so cutting it at the surface or clip must not shift the sampling.
                    if (x < 0 || y < 0 || x >= dst.cx() || y >= dst.cy() ||
                        (c.clipped && !Inside(clipRects, x, y))) {
                        continue;
                    }
                    const LONG sx =
                        c.from.left + Sample(mx ? w - 1 - i : i, w, c.from.right - c.from.left);
                    const LONG sy =
                        c.from.top + Sample(my ? h - 1 - j : j, h, c.from.bottom - c.from.top);
                    expected.Set(x, y, src.Get(sx, sy));
                }
            }
            EXPECT_TRUE(SameSurface(expected, dst))
                << "format " << format << " to (" << c.to.left << "," << c.to.top << ","
                << c.to.right << "," << c.to.bottom << ")";
        }
    }
}

TEST(EngStretchBlt, TranslatesColours) {
    TestSurface src(BMF_1BPP, 4, 2);
    src.Set(0, 0, 1);
    src.Set(3, 1, 1);
    TestSurface dst(BMF_16BPP, 8, 4);
    plat::EngXlate xlate;
    plat::InitTableXlate(xlate, {0x0123, 0xBEEF});
    // Each source pixel covers 2 x 2 target pixels: (0,0) lands on columns and rows 0 to 1, (3,1)
    // on columns 6 to 7 and rows 2 to 3. Even under HALFTONE the exact table colours are expected,
    // with no blending.
    ASSERT_TRUE(Stretch(dst, src, {0, 0, 8, 4}, {0, 0, 4, 2}, nullptr, &xlate, HALFTONE));
    EXPECT_EQ(0xBEEFu, dst.Get(1, 1));
    EXPECT_EQ(0x0123u, dst.Get(2, 1));
    EXPECT_EQ(0xBEEFu, dst.Get(7, 3));
    EXPECT_EQ(0xBEEFu, dst.Get(6, 2));
    EXPECT_EQ(0x0123u, dst.Get(5, 3));
}

TEST(EngStretchBlt, RefusesBadArguments) {
    TestSurface src(BMF_8BPP, 8, 8);
    TestSurface dst(BMF_8BPP, 8, 8);
    TestSurface mask(BMF_1BPP, 8, 8);
    EXPECT_FALSE(
        Stretch(dst, src, {0, 0, 4, 4}, {0, 0, 8, 8}, nullptr, nullptr, COLORONCOLOR, mask.Obj()))
        << "masks";
    // The stretch modes run from BLACKONWHITE to HALFTONE, so these two values lie just outside
    // the range.
    EXPECT_FALSE(Stretch(dst, src, {0, 0, 4, 4}, {0, 0, 8, 8}, nullptr, nullptr, 0));
    EXPECT_FALSE(Stretch(dst, src, {0, 0, 4, 4}, {0, 0, 8, 8}, nullptr, nullptr, HALFTONE + 1));
    EXPECT_FALSE(Stretch(dst, src, {0, 0, 4, 4}, {0, 0, 9, 8})) << "source outside its surface";
    EXPECT_FALSE(Stretch(dst, src, {0, 0, 4, 4}, {-1, 0, 8, 8}));
    // Reversal is accepted on the target but refused on the source.
    EXPECT_FALSE(Stretch(dst, src, {0, 0, 4, 4}, {8, 0, 0, 8})) << "reversed source";
    EXPECT_FALSE(Stretch(dst, src, {0, 0, 4, 4}, {3, 3, 3, 8})) << "empty source";
    EXPECT_TRUE(Stretch(dst, src, {2, 2, 2, 9}, {0, 0, 8, 8})) << "empty target: nothing to do";
    // A target far larger than the surface samples only what shows.
    src.Set(0, 0, 0x77);
    // Pixel (7,7) samples 15 * 8 / 400000000 = 0 across and 15 * 8 / 200000000 = 0 down, the one
    // source pixel that is not zero.
    ASSERT_TRUE(Stretch(dst, src, {0, 0, 200000000, 100000000}, {0, 0, 8, 8}));
    EXPECT_EQ(0x77u, dst.Get(7, 7));
}

} // namespace
