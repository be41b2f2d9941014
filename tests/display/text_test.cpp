// The commands DrvTextOut and DrvLineTo write: the glyph state, start and inline-data commands
// (their sizes, skips and re-packed rows), the blocks of a long string, the fills of horizontal
// and vertical lines and the packets of a diagonal one; and what goes to the engine instead: a
// glyph too big for one block, colours the mode cannot draw, diagonal lines off the surface, text
// on device bitmaps, filled paths and stretches. Pixels are checked against the engine drawing the
// same call on a copy of the screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "display/blt.h"
#include "display/drv.h"
#include "display/fence.h"
#include "kvx/miniport.h"
#include "kvx/packets.h"
#include "tests/support/boot_fixture.h"

namespace {

using kvxtest::BlitCommand;
using kvxtest::Hex;

constexpr MIX kCopyPen = R2_COPYPEN << 8 | R2_COPYPEN;

// A glyph image of cx x cy pixels whose byte i is (i * 37 + seed) & 0xFF.
std::vector<BYTE> GlyphBits(LONG cx, LONG cy, ULONG seed = 1) {
    std::vector<BYTE> bits(static_cast<size_t>(cy) * ((cx + 7) / 8));
    for (size_t i = 0; i < bits.size(); ++i)
        bits[i] = static_cast<BYTE>(i * 37 + seed);
    return bits;
}

size_t Count(const std::vector<BlitCommand>& commands, std::uint32_t header) {
    return static_cast<size_t>(
        std::count_if(commands.begin(), commands.end(),
                      [&](const BlitCommand& c) { return c.header == header; }));
}

class TextTest : public kvxtest::BootFixture {
protected:
    bool BootMode(ULONG cx, ULONG cy, ULONG bpp,
                  std::uint32_t attributes = board::kDefaultBoardAttributes, ULONG dma = 0) {
        reference_.Destroy();
        board::BoardConfig config;
        config.boardAttributes = attributes;
        config.dmaMode = dma;
        if (!Boot(kvxtest::MakeDevMode(cx, cy, bpp), config))
            return false;
        screen_ = Device().PrimarySurface();
        // A background that is not a glyph colour: byte i of each row is i * 7 + row.
        for (LONG y = 0; y < screen_->sizlBitmap.cy; ++y) {
            BYTE* row = static_cast<BYTE*>(screen_->pvScan0) + y * screen_->lDelta;
            for (LONG i = 0; i < screen_->lDelta; ++i)
                row[i] = static_cast<BYTE>(i * 7 + y);
        }
        reference_.Create(screen_->sizlBitmap.cx, screen_->sizlBitmap.cy, screen_->iBitmapFormat,
                          screen_->lDelta);
        std::memcpy(reference_.so()->pvBits, screen_->pvScan0,
                    static_cast<size_t>(screen_->lDelta) * screen_->sizlBitmap.cy);
        return true;
    }
    void TearDown() override {
        reference_.Destroy();
        BootFixture::TearDown();
    }

    BOOL Text(SURFOBJ* target, plat::EngString& str, CLIPOBJ* clip, ULONG fore,
              RECTL* opaque = nullptr, ULONG back = 0) {
        plat::EngBrush foreBrush, backBrush;
        plat::InitSolidBrush(foreBrush, fore);
        plat::InitSolidBrush(backBrush, back);
        POINTL origin{0, 0};
        return Device().TextOut(target, &str, nullptr, clip, nullptr, opaque, &foreBrush,
                                &backBrush, &origin, kCopyPen);
    }
    // The same text drawn by the engine on the reference.
    void ReferenceText(plat::EngString& str, CLIPOBJ* clip, ULONG fore, RECTL* opaque = nullptr,
                       ULONG back = 0) {
        plat::EngBrush foreBrush, backBrush;
        plat::InitSolidBrush(foreBrush, fore);
        plat::InitSolidBrush(backBrush, back);
        POINTL origin{0, 0};
        EXPECT_TRUE(EngTextOut(reference_.so(), &str, nullptr, clip, nullptr, opaque, &foreBrush,
                               &backBrush, &origin, kCopyPen));
    }
    BOOL Line(LONG x1, LONG y1, LONG x2, LONG y2, ULONG color, CLIPOBJ* clip = nullptr) {
        plat::EngBrush brush;
        plat::InitSolidBrush(brush, color);
        return Device().LineTo(screen_, clip, &brush, x1, y1, x2, y2, nullptr, kCopyPen);
    }
    void ReferenceLine(LONG x1, LONG y1, LONG x2, LONG y2, ULONG color, bool withEnd) {
        plat::EngBrush brush;
        plat::InitSolidBrush(brush, color);
        EXPECT_TRUE(EngLineTo(reference_.so(), nullptr, &brush, x1, y1, x2, y2, nullptr, kCopyPen));
        if (withEnd) {
            RECTL end = {x2, y2, x2 + 1, y2 + 1};
            EXPECT_TRUE(EngBitBlt(reference_.so(), nullptr, nullptr, nullptr, nullptr, &end,
                                  nullptr, nullptr, &brush, nullptr, 0xF0F0));
        }
    }

    // The screen equals the reference, pixel for pixel (after the chip has finished).
    ::testing::AssertionResult ScreenIsReference() {
        Synchronize();
        const ULONG bytes = static_cast<ULONG>(screen_->sizlBitmap.cx) * Pdev()->cjPelSize;
        for (LONG y = 0; y < screen_->sizlBitmap.cy; ++y) {
            const BYTE* a = static_cast<const BYTE*>(screen_->pvScan0) + y * screen_->lDelta;
            const BYTE* e = reference_.Row(y);
            for (ULONG i = 0; i < bytes; ++i) {
                if (a[i] != e[i])
                    return ::testing::AssertionFailure()
                           << "pixel (" << i / Pdev()->cjPelSize << "," << y << ") byte "
                           << i % Pdev()->cjPelSize << " is " << Hex(a[i]) << ", the engine drew "
                           << Hex(e[i]);
            }
        }
        if (!Board().StreamErrors().empty())
            return ::testing::AssertionFailure()
                   << "stream error: " << Board().StreamErrors()[0].text;
        return ::testing::AssertionSuccess();
    }

    SURFOBJ* screen_ = nullptr;
    kvxtest::Bitmap reference_;
};

// A glyph of 10 x 12 pixels: 2 bytes a row, 24 bytes, 6 data dwords (8 in 24 bpp, which sends
// two more); one state command, one start command in packed mode.
TEST_F(TextTest, TenByTwelveGlyphPerDepth) {
    for (ULONG bpp : {8u, 16u, 24u, 32u}) {
        ASSERT_TRUE(BootMode(640, 480, bpp));
        const std::vector<BYTE> bits = GlyphBits(10, 12);
        plat::EngString str;
        // Position (20, 41) with the image starting 11 rows above it: top-left (20, 30).
        ASSERT_TRUE(plat::InitString(str, {{{20, 41}, {0, -11}, {10, 12}, bits.data()}}));
        const ULONG fore = 0x00A1B2C3 & (bpp == 32 ? 0xFFFFFFFF : (1u << bpp) - 1);
        const auto written =
            CaptureCommands([&] { EXPECT_TRUE(Text(screen_, str, nullptr, fore)); });
        ASSERT_EQ(2u, written.size()) << bpp << " bpp";
        const BlitCommand& state = written[0];
        ASSERT_EQ(kvx::kCmdBlitState, state.header);
        const ULONG pel = Pdev()->cjPelSize;
        EXPECT_EQ(static_cast<ULONG>(Pdev()->lDelta) << 16, state.words[0]);
        EXPECT_EQ(0u, state.words[1]);
        EXPECT_EQ(kvxdisp::ColorWord(Pdev(), fore), state.words[2]);
        EXPECT_EQ((Pdev()->ulBlitFormat & kvx::kBlitFormatMask) | 0x34CC, state.words[3])
            << Hex(state.words[3]);
        EXPECT_EQ(0u, state.words[4]);
        const BlitCommand& start = written[1];
        ASSERT_EQ(kvx::kCmdBlitStart, start.header);
        EXPECT_EQ(kvx::kBlitModePacked, start.words[0]);
        EXPECT_EQ(0u, start.words[1]);
        EXPECT_EQ(30 * static_cast<ULONG>(Pdev()->lDelta) + 20 * pel, start.words[2]);
        EXPECT_EQ(12u << 16 | 10 * pel, start.words[3]);
        ASSERT_EQ(bpp == 24 ? 8u : 6u, start.data.size()) << bpp << " bpp";
        EXPECT_EQ(0, std::memcmp(start.data.data(), bits.data(), bits.size()));
        ReferenceText(str, nullptr, fore);
        EXPECT_TRUE(ScreenIsReference()) << bpp << " bpp";
    }
}

// A glyph 150 pixels wide (19 bytes a row) cut 70 pixels in from its left: 8 bytes of each row
// are dropped and 6 pixels stay in the mode word's left skip; 11 bytes are kept at a pitch of 16.
// Cut 130 pixels before its right end instead: 16 bytes dropped, 2 in the right skip.
TEST_F(TextTest, LongSkipsAreTakenOutOfTheData) {
    ASSERT_TRUE(BootMode(640, 480, 16));
    const std::vector<BYTE> bits = GlyphBits(150, 4, 9);
    plat::EngString str;
    ASSERT_TRUE(plat::InitString(str, {{{100, 50}, {0, 0}, {150, 4}, bits.data()}}));
    const ULONG pel = Pdev()->cjPelSize;

    plat::EngClip left;
    plat::InitClip(left, {RECTL{170, 0, 640, 480}});
    auto written = CaptureCommands([&] { EXPECT_TRUE(Text(screen_, str, &left, 0x7BEF)); });
    ASSERT_EQ(2u, written.size());
    const BlitCommand& cut = written[1];
    EXPECT_EQ(kvx::kBlitModeMono | 0u << 8 | 6u, cut.words[0]) << Hex(cut.words[0]);
    EXPECT_EQ(50 * static_cast<ULONG>(Pdev()->lDelta) + 170 * pel, cut.words[2]);
    EXPECT_EQ(4u << 16 | 80 * pel, cut.words[3]);
    ASSERT_EQ(4u * 16 / 4, cut.data.size());
    const auto* data = reinterpret_cast<const BYTE*>(cut.data.data());
    for (int row = 0; row < 4; ++row)
        EXPECT_EQ(0, std::memcmp(data + row * 16, bits.data() + row * 19 + 8, 11)) << "row " << row;
    ReferenceText(str, &left, 0x7BEF);

    plat::EngClip right;
    plat::InitClip(right, {RECTL{0, 51, 120, 53}});
    written = CaptureCommands([&] { EXPECT_TRUE(Text(screen_, str, &right, 0x001F)); });
    ASSERT_EQ(2u, written.size());
    EXPECT_EQ(kvx::kBlitModeMono | 2u << 8 | 0u, written[1].words[0]) << Hex(written[1].words[0]);
    EXPECT_EQ(2u << 16 | 20 * pel, written[1].words[3]);
    ASSERT_EQ(2u * 8 / 4, written[1].data.size()); // 3 bytes kept a row, at a pitch of 8
    ReferenceText(str, &right, 0x001F);
    EXPECT_TRUE(ScreenIsReference());
}

// A string whose commands pass one block goes as two, each opened by its state command and
// short of the reservation's end by at least 7 dwords.
TEST_F(TextTest, LongStringsGoInBlocks) {
    ASSERT_TRUE(BootMode(800, 600, 8));
    const std::vector<BYTE> bits = GlyphBits(16, 16, 3); // 32 bytes: 8 data dwords, 16 in all
    std::vector<plat::EngGlyphInput> glyphs;
    for (LONG i = 0; i < 1100; ++i)
        glyphs.push_back({{(i % 48) * 16, 20 + (i / 48) * 20}, {0, 0}, {16, 16}, bits.data()});
    plat::EngString str;
    ASSERT_TRUE(plat::InitString(str, glyphs, 0, false, 50));
    const auto written = CaptureCommands([&] { EXPECT_TRUE(Text(screen_, str, nullptr, 0x5A)); });
    EXPECT_EQ(2u, Count(written, kvx::kCmdBlitState));
    EXPECT_EQ(1100u, Count(written, kvx::kCmdBlitStart));
    // The first block: its state and the starts before the second state.
    size_t first = 0;
    while (first + 1 < written.size() && written[first + 1].header != kvx::kCmdBlitState)
        ++first;
    EXPECT_LE(6 + first * 16, kvxdisp::kMaxRingReserveDwords - 7);
    EXPECT_GT(6 + (first + 1) * 16, kvxdisp::kMaxRingReserveDwords - 7);
    ReferenceText(str, nullptr, 0x5A);
    EXPECT_TRUE(ScreenIsReference());
}

// A glyph whose commands cannot fit one block (1000 x 600 pixels: 75000 bytes) is drawn by the
// engine; the glyphs around it stay on the blitter, and everything lands in order.
TEST_F(TextTest, GlyphTooBigForOneBlockGoesToTheEngine) {
    ASSERT_TRUE(BootMode(1024, 768, 16));
    const std::vector<BYTE> small = GlyphBits(12, 9, 5);
    const std::vector<BYTE> huge = GlyphBits(1000, 600, 7);
    plat::EngString str;
    ASSERT_TRUE(plat::InitString(str, {{{4, 100}, {0, 0}, {12, 9}, small.data()},
                                       {{10, 110}, {0, 0}, {1000, 600}, huge.data()},
                                       {{8, 104}, {0, 0}, {12, 9}, small.data()}}));
    auto written = CaptureCommands([&] { EXPECT_TRUE(Text(screen_, str, nullptr, 0x1234)); });
    EXPECT_EQ(2u, Count(written, kvx::kCmdBlitStart)) << "the small glyphs on the blitter";
    for (const BlitCommand& c : written)
        EXPECT_FALSE(c.header == kvx::kCmdBlitStart && (c.words[3] >> 16) == 600);
    ReferenceText(str, nullptr, 0x1234);
    EXPECT_TRUE(ScreenIsReference());

    // Clipped, the same.
    plat::EngClip clip;
    plat::InitClip(clip,
                   {RECTL{0, 0, 500, 300}, RECTL{600, 0, 1024, 768}, RECTL{0, 400, 300, 768}});
    ASSERT_TRUE(Text(screen_, str, &clip, 0x4321));
    ReferenceText(str, &clip, 0x4321);
    EXPECT_TRUE(ScreenIsReference());
}

// Without the full-colour attribute (bit 22) the blitter draws only colours whose three low bytes
// are equal: text and lines in another colour go to the engine, in one it can draw to the
// blitter.
TEST_F(TextTest, ColoursTheModeCannotDrawGoToTheEngine) {
    ASSERT_TRUE(
        BootMode(640, 480, 32, board::kDefaultBoardAttributes & ~kvx::kModeAttrFullColorBlit));
    ASSERT_EQ(0u, Pdev()->flModeAttributes & kvx::kModeAttrFullColorBlit);
    const std::vector<BYTE> bits = GlyphBits(9, 7);
    plat::EngString str;
    ASSERT_TRUE(plat::InitString(str, {{{30, 30}, {0, 0}, {9, 7}, bits.data()}}));
    RECTL opaque = {28, 28, 44, 40};

    auto written = CaptureCommands([&] {
        EXPECT_TRUE(Text(screen_, str, nullptr, 0x00123456, &opaque, 0x00808080));
        EXPECT_TRUE(Text(screen_, str, nullptr, 0x00FFFFFF, &opaque, 0x00654321));
        EXPECT_TRUE(Line(50, 10, 50, 90, 0x00123456));
        EXPECT_TRUE(Line(60, 10, 90, 30, 0x00123456));
    });
    EXPECT_TRUE(written.empty()) << written.size() << " commands for colours the mode cannot draw";
    ReferenceText(str, nullptr, 0x00123456, &opaque, 0x00808080);
    ReferenceText(str, nullptr, 0x00FFFFFF, &opaque, 0x00654321);
    ReferenceLine(50, 10, 50, 90, 0x00123456, false);
    ReferenceLine(60, 10, 90, 30, 0x00123456, false);
    EXPECT_TRUE(ScreenIsReference());

    // Grey is drawn by the blitter, with the driver's end points.
    written = CaptureCommands([&] {
        EXPECT_TRUE(Text(screen_, str, nullptr, 0x00404040, &opaque, 0x00808080));
        EXPECT_TRUE(Line(60, 40, 90, 60, 0x00C0C0C0));
    });
    EXPECT_EQ(1u, Count(written, kvx::kCmdBlitStart));
    EXPECT_EQ(1u + 31u, Count(written, kvx::kCmdBlit)); // the opaque fill and the line's pixels
    ReferenceText(str, nullptr, 0x00404040, &opaque, 0x00808080);
    ReferenceLine(60, 40, 90, 60, 0x00C0C0C0, true);
    EXPECT_TRUE(ScreenIsReference());
}

// Text on a device bitmap is the engine's, on the bitmap's bits; a bitmap in video memory becomes
// the most recently used.
TEST_F(TextTest, DeviceBitmapsGoToTheEngine) {
    ASSERT_TRUE(BootMode(640, 480, 16));
    HBITMAP older = Device().CreateDeviceBitmap(SIZEL{64, 32}, BMF_16BPP);
    HBITMAP newer = Device().CreateDeviceBitmap(SIZEL{64, 32}, BMF_16BPP);
    ASSERT_NE(nullptr, older);
    ASSERT_NE(nullptr, newer);
    SURFOBJ* so = EngLockSurface(older);
    auto* record = reinterpret_cast<kvxdisp::DeviceSurfaceRecord*>(so->dhsurf);
    ASSERT_EQ(record, Pdev()->DeviceBitmaps.pHead);
    const std::vector<BYTE> bits = GlyphBits(9, 7);
    plat::EngString str;
    ASSERT_TRUE(plat::InitString(str, {{{3, 3}, {0, 0}, {9, 7}, bits.data()}}));
    const auto written = CaptureCommands([&] { EXPECT_TRUE(Text(so, str, nullptr, 0xFFFF)); });
    EXPECT_EQ(0u, Count(written, kvx::kCmdBlitStart));
    EXPECT_EQ(record, Pdev()->DeviceBitmaps.pTail);
    // The image's first byte is 0x01: its eighth pixel, at (10, 3), is set.
    ASSERT_EQ(0x01, bits[0]);
    const auto* pixels = static_cast<const USHORT*>(record->psoBitmap->pvScan0);
    EXPECT_EQ(0xFFFF, pixels[3 * record->psoBitmap->lDelta / 2 + 10]);
    // What the engine refuses (here: no foreground brush) is reported, not taken as drawn.
    EXPECT_FALSE(Device().TextOut(so, &str, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, kCopyPen));
    EngUnlockSurface(so);
    Device().DeleteDeviceBitmap(newer);
    Device().DeleteDeviceBitmap(older);
}

// A vertical line from (5, 10) to (5, 3) is one fill of rows 3 to 9; a diagonal one from (0, 0)
// to (4, 2) is five packets, one per pixel, both ends included.
TEST_F(TextTest, LinePackets) {
    ASSERT_TRUE(BootMode(640, 480, 24));
    const ULONG pel = Pdev()->cjPelSize;
    const ULONG pitch = static_cast<ULONG>(Pdev()->lDelta);
    auto written = CaptureCommands([&] { EXPECT_TRUE(Line(5, 10, 5, 3, 0x00102030)); });
    ASSERT_EQ(1u, written.size());
    const auto& fill = written[0].words; // words 1 to 11
    EXPECT_EQ(3 * pitch + 5 * pel, fill[7]);
    EXPECT_EQ(7u << 16 | pel, fill[10]) << Hex(fill[10]);
    EXPECT_EQ(0xF0u, fill[4] & kvx::kBlitRopMask);
    EXPECT_EQ(kvx::kBlitPatternSolid, fill[4] & kvx::kBlitPatternMask);
    ReferenceLine(5, 3, 5, 10, 0x00102030, false);

    written = CaptureCommands([&] { EXPECT_TRUE(Line(0, 0, 4, 2, 0x00405060)); });
    const POINTL pixels[] = {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}};
    ASSERT_EQ(5u, written.size());
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(pixels[i].y * pitch + pixels[i].x * pel, written[i].words[7]) << "pixel " << i;
        EXPECT_EQ(1u << 16 | pel, written[i].words[10]);
        // The colour in word 2 (the solid pattern) and word 3.
        EXPECT_EQ(kvxdisp::ColorWord(Pdev(), 0x00405060), written[i].words[1]);
        EXPECT_EQ(kvxdisp::ColorWord(Pdev(), 0x00405060), written[i].words[2]);
    }
    // Drawn backwards: the same pixels.
    written = CaptureCommands([&] { EXPECT_TRUE(Line(24, 12, 20, 10, 0x00405060)); });
    ASSERT_EQ(5u, written.size());
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ((10 + pixels[i].y) * pitch + (20 + pixels[i].x) * pel, written[i].words[7]);
    ReferenceLine(0, 0, 4, 2, 0x00405060, true);
    ReferenceLine(20, 10, 24, 12, 0x00405060, true);
    EXPECT_TRUE(ScreenIsReference());
}

// A diagonal line of more than 1365 pixels has more packets than one reservation holds
// (kMaxRingReserveDwords / 12): it goes in several, all of it drawn.
TEST_F(TextTest, LongDiagonalLines) {
    for (ULONG dma : {0u, 1u}) {
        ASSERT_TRUE(BootMode(1600, 1200, 8, board::kDefaultBoardAttributes, dma));
        const auto written = CaptureCommands([&] { EXPECT_TRUE(Line(0, 3, 1599, 1190, 0x77)); });
        EXPECT_EQ(1600u, Count(written, kvx::kCmdBlit));
        ReferenceLine(0, 3, 1599, 1190, 0x77, true);
        EXPECT_TRUE(ScreenIsReference()) << "DMA mode " << dma;
    }
}

// An unclipped diagonal line reaching off the surface is the engine's (with its end points).
TEST_F(TextTest, DiagonalsOffTheSurfaceGoToTheEngine) {
    ASSERT_TRUE(BootMode(640, 480, 16));
    const auto written = CaptureCommands([&] {
        EXPECT_TRUE(Line(600, 440, 700, 500, 0x1111));
        EXPECT_TRUE(Line(-5, 20, 30, 2, 0x2222));
    });
    EXPECT_TRUE(written.empty());
    ReferenceLine(600, 440, 700, 500, 0x1111, false);
    ReferenceLine(-5, 20, 30, 2, 0x2222, false);
    EXPECT_TRUE(ScreenIsReference());
}

// DrvFillPath and DrvStretchBlt hand the call to the engine as it came.
TEST_F(TextTest, FillsAndStretchesAreTheEngines) {
    ASSERT_TRUE(BootMode(640, 480, 16));
    plat::EngPath path;
    plat::InitPath(path, {plat::Polyline({{10, 10}, {60, 15}, {30, 50}})});
    plat::EngBrush brush;
    plat::InitSolidBrush(brush, 0xF00F);
    POINTL origin{0, 0};
    {
        auto lock = Device().Lock();
        EXPECT_TRUE(kvxdisp::DrvFillPath(screen_, &path, nullptr, &brush, &origin, kCopyPen,
                                         FP_WINDINGMODE));
    }
    EXPECT_TRUE(
        EngFillPath(reference_.so(), &path, nullptr, &brush, &origin, kCopyPen, FP_WINDINGMODE));
    kvxtest::Bitmap source(4, 3, BMF_16BPP);
    for (LONG y = 0; y < 3; ++y)
        for (LONG x = 0; x < 4; ++x)
            reinterpret_cast<USHORT*>(source.Row(y))[x] = static_cast<USHORT>(0x100 * y + x);
    RECTL to = {100, 100, 140, 118};
    RECTL from = {0, 0, 4, 3};
    {
        auto lock = Device().Lock();
        EXPECT_TRUE(kvxdisp::DrvStretchBlt(screen_, source.so(), nullptr, nullptr, nullptr, nullptr,
                                           nullptr, &to, &from, nullptr, COLORONCOLOR));
    }
    EXPECT_TRUE(EngStretchBlt(reference_.so(), source.so(), nullptr, nullptr, nullptr, nullptr,
                              nullptr, &to, &from, nullptr, COLORONCOLOR));
    EXPECT_TRUE(ScreenIsReference());
}

} // namespace
