// DrvRealizeBrush: the realized-brush record for each accepted pattern format, the refused
// sizes and format pairs, and the dithered brushes of 8 bpp.
#include <gtest/gtest.h>

#include <cstring>

#include "display/blt.h"
#include "display/drv.h"
#include "tests/support/boot_fixture.h"

namespace {

using kvxdisp::RealizedBrush;

class BrushTest : public kvxtest::BootFixture {
protected:
    void TearDown() override {
        for (HSURF h : surfaces_)
            EngDeleteSurface(h);
        BootFixture::TearDown();
    }

    // A pattern bitmap whose byte i is value(i).
    template <typename Fn> SURFOBJ* Pattern(LONG cx, LONG cy, ULONG format, Fn value) {
        HSURF h = EngCreateBitmap(SIZEL{cx, cy}, 0, format, BMF_TOPDOWN, nullptr);
        surfaces_.push_back(h);
        SURFOBJ* so = EngLockSurface(h);
        EngUnlockSurface(so); // the record stays until the surface is deleted
        BYTE* bits = static_cast<BYTE*>(so->pvBits);
        for (ULONG i = 0; i < so->cjBits; ++i)
            bits[i] = static_cast<BYTE>(value(i));
        return so;
    }

    // Realizes through the driver; the record or nullptr.
    RealizedBrush* Realize(plat::EngBrush& brush, SURFOBJ* pattern, XLATEOBJ* xlate,
                           ULONG hatch = HS_DDI_MAX) {
        plat::InitPatternBrush(brush, Device().hdev(), Device().PrimarySurface(), pattern, xlate);
        auto lock = Device().Lock();
        if (!kvxdisp::DrvRealizeBrush(&brush, Device().PrimarySurface(), pattern, nullptr, xlate,
                                      hatch))
            return nullptr;
        EXPECT_EQ(brush.realization.size(), kvxdisp::RealizedBrushBytes(Pdev()->cBitsPerPel));
        return static_cast<RealizedBrush*>(brush.pvRbrush);
    }

    std::vector<HSURF> surfaces_;
};

TEST_F(BrushTest, MonochromePattern) {
    ASSERT_TRUE(Boot(640, 480, 16));
    SURFOBJ* pat = Pattern(8, 8, BMF_1BPP, [](ULONG i) { return i * 7 + 1; });
    plat::EngXlate xlate;
    plat::InitTableXlate(xlate, {0x1357, 0x2468});
    plat::EngBrush brush;
    RealizedBrush* rb = Realize(brush, pat, &xlate);
    ASSERT_NE(rb, nullptr);
    EXPECT_EQ(rb->cjPattern, 8u);
    EXPECT_EQ(rb->flBrush, kvxdisp::kBrushMonochrome);
    EXPECT_EQ(rb->ulColor0, 0x1357u);
    EXPECT_EQ(rb->ulColor1, 0x2468u);
    EXPECT_EQ(rb->xOrigin, 0);
    for (int y = 0; y < 8; ++y) // one byte per row: the row's first byte (stride 4)
        EXPECT_EQ(kvxdisp::BrushPattern(rb)[y], static_cast<BYTE>(y * 4 * 7 + 1)) << "row " << y;
}

TEST_F(BrushTest, ColourPatternsPerFormatPair) {
    // {device bpp, pattern format, translated}: the device-format bytes expected per pixel come
    // from the translation table (entry = 0x00A0B0C0 + index) or the pattern itself.
    const struct {
        ULONG bpp;
        ULONG format;
        bool xlate;
    } cases[] = {{8, BMF_8BPP, false},   {8, BMF_8BPP, true},   {8, BMF_4BPP, true},
                 {16, BMF_8BPP, true},   {24, BMF_8BPP, true},  {16, BMF_16BPP, false},
                 {24, BMF_24BPP, false}, {32, BMF_32BPP, false}};
    std::vector<ULONG> table(256);
    for (ULONG i = 0; i < 256; ++i)
        table[i] = 0x00A0B0C0 + i;
    for (const auto& c : cases) {
        ASSERT_TRUE(Boot(640, 480, c.bpp));
        SURFOBJ* pat = Pattern(8, 8, c.format, [](ULONG i) { return i * 5 + 3; });
        plat::EngXlate xlate;
        plat::InitTableXlate(xlate, table);
        plat::EngBrush brush;
        RealizedBrush* rb = Realize(brush, pat, c.xlate ? &xlate : nullptr);
        ASSERT_NE(rb, nullptr) << c.bpp << " bpp from format " << c.format;
        const ULONG bytes = c.bpp / 8;
        EXPECT_EQ(rb->cjPattern, 64 * bytes);
        EXPECT_EQ(rb->flBrush, 0u);
        for (ULONG y = 0; y < 8; ++y) {
            const BYTE* row = static_cast<const BYTE*>(pat->pvScan0) + y * pat->lDelta;
            for (ULONG x = 0; x < 8; ++x) {
                ULONG expected = 0;
                if (c.format == BMF_4BPP)
                    expected = table[(row[x / 2] >> (x & 1 ? 0 : 4)) & 0xF];
                else if (c.xlate)
                    expected = table[row[x]];
                else
                    std::memcpy(&expected, row + x * bytes, bytes);
                ULONG actual = 0;
                std::memcpy(&actual, kvxdisp::BrushPattern(rb) + (y * 8 + x) * bytes, bytes);
                expected &= bytes == 4 ? 0xFFFFFFFF : (1u << (8 * bytes)) - 1;
                ASSERT_EQ(actual, expected)
                    << c.bpp << " bpp, format " << c.format << ", pixel (" << x << "," << y << ")";
            }
        }
    }
}

TEST_F(BrushTest, RefusedSizesAndFormats) {
    ASSERT_TRUE(Boot(640, 480, 16));
    plat::EngXlate xlate;
    plat::InitTableXlate(xlate, std::vector<ULONG>(256, 7));
    plat::EngBrush brush;
    EXPECT_EQ(Realize(brush, Pattern(16, 16, BMF_16BPP, [](ULONG) { return 0; }), nullptr), nullptr)
        << "16x16";
    EXPECT_EQ(Realize(brush, Pattern(8, 8, BMF_16BPP, [](ULONG i) { return i; }), &xlate), nullptr)
        << "a translated pattern of the device's format other than 8 bpp";
    EXPECT_EQ(Realize(brush, Pattern(8, 8, BMF_4BPP, [](ULONG i) { return i; }), &xlate), nullptr)
        << "4 bpp patterns only for 8 bpp devices";
    EXPECT_EQ(Realize(brush, Pattern(8, 8, BMF_32BPP, [](ULONG i) { return i; }), nullptr), nullptr)
        << "32 bpp pattern on 16 bpp";
}

TEST_F(BrushTest, TwentyFourByTwentyFourTiles) {
    ASSERT_TRUE(Boot(640, 480, 8));
    // 24x24 at 8 bpp with the engine's stride of 24: pixel (x, y) = tile(x % 8, y % 8).
    auto tiled = [](ULONG i) { return (i % 24) % 8 + 8 * ((i / 24) % 8); };
    plat::EngBrush brush;
    RealizedBrush* rb = Realize(brush, Pattern(24, 24, BMF_8BPP, tiled), nullptr);
    ASSERT_NE(rb, nullptr);
    for (ULONG i = 0; i < 64; ++i)
        ASSERT_EQ(kvxdisp::BrushPattern(rb)[i], i) << "byte " << i;
    // One third differs in one pixel: refused.
    auto differs = [&](ULONG i) { return i == 24 * 3 + 17 ? 0xEE : tiled(i); };
    EXPECT_EQ(Realize(brush, Pattern(24, 24, BMF_8BPP, differs), nullptr), nullptr);
    // Rows r and r + 16 differ: refused.
    auto rowDiffers = [&](ULONG i) { return i == 24 * 18 + 2 ? 0xEE : tiled(i); };
    EXPECT_EQ(Realize(brush, Pattern(24, 24, BMF_8BPP, rowDiffers), nullptr), nullptr);
}

TEST_F(BrushTest, DitheredBrushes) {
    ASSERT_TRUE(Boot(640, 480, 8));
    // {RGB, palette index every pixel takes}: the corners of the cube and its half-intensity grey
    // are single dither vertices.
    const struct {
        ULONG rgb;
        BYTE index;
    } cases[] = {{0x000000, 0},   {0xFFFFFF, 255}, {0x0000FF, 249},
                 {0x00FF00, 250}, {0xFF0000, 252}, {0x808080, 248}};
    for (const auto& c : cases) {
        plat::EngBrush brush;
        // Bit 31 alone makes the request; bits 24-30 do not matter.
        for (ULONG request : {RB_DITHERCOLOR, RB_DITHERCOLOR | 0x7F000000u}) {
            RealizedBrush* rb = Realize(brush, nullptr, nullptr, request | c.rgb);
            ASSERT_NE(rb, nullptr) << "request 0x" << std::hex << (request | c.rgb);
            EXPECT_EQ(rb->cjPattern, 64u);
            EXPECT_EQ(rb->flBrush, 0u);
            for (ULONG i = 0; i < 64; ++i)
                ASSERT_EQ(kvxdisp::BrushPattern(rb)[i], c.index)
                    << "RGB 0x" << std::hex << c.rgb << std::dec << " byte " << i;
        }
    }
    // Every colour splits into at most four runs of 64 pixels in total.
    for (ULONG r = 0; r < 256; r += 17) {
        for (ULONG g = 0; g < 256; g += 15) {
            for (ULONG b = 0; b < 256; b += 51) {
                kvxdisp::DitherPair pairs[4];
                const ULONG rgb = r | g << 8 | b << 16;
                kvxdisp::DitherPair* end = kvxdisp::DitherVertices(rgb, pairs);
                ULONG total = 0;
                for (const kvxdisp::DitherPair* p = pairs; p != end; ++p)
                    total += p->count;
                ASSERT_EQ(total, 64u) << "RGB 0x" << std::hex << rgb;
            }
        }
    }
}

TEST_F(BrushTest, MonochromeDitherColor) {
    ASSERT_TRUE(Boot(640, 480, 16));
    // {RGB, white pixels}: n = ((77 R + 151 G + 28 B) / 256 + 1) / 4.
    const struct {
        ULONG rgb;
        ULONG pixels;
    } cases[] = {{0xFFFFFF, 64}, {0x000000, 0},  {0x101010, 4},
                 {0x0000FF, 19}, {0x00FF00, 37}, {0xFF0000, 7}};
    for (const auto& c : cases) {
        ULONG rows[8];
        std::memset(rows, 0xEE, sizeof rows);
        EXPECT_EQ(static_cast<ULONG>(DCR_DRIVER),
                  kvxdisp::DrvDitherColor(Device().dhpdev(), DM_MONOCHROME, c.rgb, rows));
        ULONG count = 0;
        for (ULONG row : rows) {
            EXPECT_EQ(row & ~0xFFu, 0u) << "only the first byte of a row holds pixels";
            count += static_cast<ULONG>(__builtin_popcount(row));
        }
        EXPECT_EQ(count, c.pixels) << "RGB 0x" << std::hex << c.rgb;
        if (c.pixels == 4) { // the first four pixels: one in each 4 x 4 quarter
            EXPECT_EQ(rows[0], 0x88u);
            EXPECT_EQ(rows[4], 0x88u);
        }
    }
    // Each grey level keeps the pixels of the levels below it.
    ULONG previous[8] = {};
    for (ULONG v = 0; v < 256; ++v) {
        ULONG rows[8];
        kvxdisp::DrvDitherColor(Device().dhpdev(), DM_MONOCHROME, v | v << 8 | v << 16, rows);
        for (int r = 0; r < 8; ++r)
            ASSERT_EQ(rows[r] & previous[r], previous[r]) << "grey " << v << " row " << r;
        std::memcpy(previous, rows, sizeof rows);
    }
}

// The colour dither GDI asks for is the pattern of the dithered brush the driver realizes.
TEST_F(BrushTest, ColourDitherColorIsTheDitherBrush) {
    ASSERT_TRUE(Boot(640, 480, 8));
    for (ULONG rgb :
         {0x000000u, 0xFFFFFFu, 0x336699u, 0x808080u, 0x10F0A0u, 0xC04000u, 0x7F7F80u, 0x0102FEu}) {
        BYTE dither[64];
        EXPECT_EQ(static_cast<ULONG>(DCR_DRIVER),
                  kvxdisp::DrvDitherColor(Device().dhpdev(), DM_DEFAULT, rgb,
                                          reinterpret_cast<ULONG*>(dither)));
        plat::EngBrush brush;
        RealizedBrush* rb = Realize(brush, nullptr, nullptr, 0x80000000 | rgb);
        ASSERT_NE(rb, nullptr);
        EXPECT_EQ(std::memcmp(dither, kvxdisp::BrushPattern(rb), 64), 0)
            << "RGB 0x" << std::hex << rgb;
    }
}

// GDI's dithered brush (the harness asks DrvDitherColor, as GDI does for a device claiming
// GCAPS_COLOR_DITHER) painted through the driver shows the dither on the screen.
TEST_F(BrushTest, DitheredBrushPaintsThroughTheBlitter) {
    ASSERT_TRUE(Boot(640, 480, 8));
    SURFOBJ* screen = Device().PrimarySurface();
    plat::wm::DitherBrush brush;
    ASSERT_TRUE(Device().MakeDitherBrush(brush, screen, 0x4080C0));
    plat::EngClip clip;
    plat::InitClip(clip, {RECTL{13, 21, 61, 50}});
    POINTL origin{0, 0};
    const std::uint64_t entries = Board().EntriesExecuted(board::kRing2D);
    ASSERT_TRUE(Device().Paint(screen, &clip, brush.get(), &origin, 0x0D0D));
    Device().Call<plat::PFN_DrvSynchronize>(INDEX_DrvSynchronize, Device().dhpdev(), nullptr);
    EXPECT_GT(Board().EntriesExecuted(board::kRing2D), entries + 1) << "the blitter drew it";
    const BYTE* pattern = static_cast<const BYTE*>(brush.pattern()->pvScan0);
    for (LONG y = 21; y < 50; ++y)
        for (LONG x = 13; x < 61; ++x)
            ASSERT_EQ(static_cast<const BYTE*>(screen->pvScan0)[y * screen->lDelta + x],
                      pattern[(y % 8) * 8 + x % 8])
                << "(" << x << "," << y << ")";
}

TEST_F(BrushTest, DitherOnlyAtEightBpp) {
    ASSERT_TRUE(Boot(640, 480, 16));
    plat::EngBrush brush;
    // The dither is made of 8 bpp palette indices: other depths refuse the request.
    EXPECT_EQ(Realize(brush, nullptr, nullptr, RB_DITHERCOLOR | 0x123456), nullptr);
}

} // namespace
