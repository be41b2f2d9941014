// The packets DrvBitBlt and DrvPaint write: blitter format words, colours, direction bits, the
// pattern slots and their rotation, the mix table, monochrome-source colour words, and which
// calls go to the engine instead.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <vector>

#include "display/blt.h"
#include "display/drv.h"
#include "display/fence.h"
#include "kvx/packets.h"
#include "tests/support/boot_fixture.h"

namespace {

using kvxtest::Hex;
using Packet = std::array<ULONG, 12>;

// R2 codes of the mixes used below.
constexpr ULONG kR2CopyPen = 13;
constexpr ULONG kR2White = 16;

// Blit packets in the command buffer between two CPU addresses (everything else skipped).
std::vector<Packet> PacketsBetween(ULONG begin, ULONG end) {
    std::vector<Packet> packets;
    for (const kvxtest::BlitCommand& c : kvxtest::BlitCommandsBetween(begin, end)) {
        if (c.header != kvx::kCmdBlit)
            continue;
        Packet packet{c.header};
        std::copy(c.words.begin(), c.words.end(), packet.begin() + 1);
        packets.push_back(packet);
    }
    return packets;
}

// A copy's expected direction: {target, source point, control direction bits, first source
// byte, first destination byte}.
struct DirectionCase {
    RECTL target;
    POINTL source;
    ULONG bits;
    ULONG src;
    ULONG dst;
};

class BltTest : public kvxtest::BootFixture {
protected:
    bool BootDepth(ULONG bpp, std::uint32_t attributes = board::kDefaultBoardAttributes) {
        board::BoardConfig config;
        config.boardAttributes = attributes;
        if (!Boot(kvxtest::MakeDevMode(640, 480, bpp), config))
            return false;
        screen_ = Device().PrimarySurface();
        return true;
    }

    // Runs `draw` and returns the blit packets it wrote to the command buffer.
    template <typename Fn> std::vector<Packet> Capture(Fn draw) {
        const ULONG begin = Shared()->pjCmdWrite;
        draw();
        const ULONG end = Shared()->pjCmdWrite;
        EXPECT_GE(end, begin) << "the command buffer wrapped during a capture";
        return PacketsBetween(begin, end);
    }

    BOOL Fill(const RECTL& r, ULONG color, ULONG rop3 = kvxdisp::kRopPatCopy,
              CLIPOBJ* clip = nullptr) {
        plat::EngBrush brush;
        plat::InitSolidBrush(brush, color);
        RECTL rect = r;
        POINTL origin{0, 0};
        return Device().BitBlt(screen_, nullptr, nullptr, clip, nullptr, &rect, nullptr, nullptr,
                               &brush, &origin, ROP4_FROM_ROP3(rop3));
    }

    // Copies c.target from c.source of `source` to the screen and checks the one packet: its
    // direction bits, its first source byte (from `sourceOffset`) and destination byte, the
    // pitches, and that a plain copy carries no format.
    void ExpectCopyPacket(SURFOBJ* source, const DirectionCase& c, ULONG sourceOffset,
                          ULONG sourcePitch) {
        RECTL target = c.target;
        POINTL point = c.source;
        const auto packets = Capture([&] {
            EXPECT_TRUE(Device().CopyBits(screen_, source, nullptr, nullptr, &target, &point));
        });
        ASSERT_EQ(packets.size(), 1u);
        const Packet& p = packets[0];
        EXPECT_EQ(p[5] & (kvx::kBlitXDec | kvx::kBlitYDec), c.bits) << Hex(p[5]);
        EXPECT_EQ(p[5] & 0xFF, 0xCCu);
        EXPECT_EQ(p[5] & kvx::kBlitFormatMask, 0u) << "plain copies carry no format";
        EXPECT_EQ(p[7], sourceOffset + c.src) << Hex(p[7]);
        EXPECT_EQ(p[8], c.dst) << Hex(p[8]);
        EXPECT_EQ(p[1], sourcePitch | static_cast<ULONG>(Pdev()->lDelta) << 16) << Hex(p[1]);
    }

    SURFOBJ* screen_ = nullptr;
};

TEST_F(BltTest, BlitFormatWordPerDepth) {
    // Bit 23 marks the format, bits 24-25 hold bytes per pixel - 1 (as the blitter reads them).
    const struct {
        ULONG bpp;
        ULONG format;
    } cases[] = {{8, 0x00800000}, {16, 0x01800000}, {24, 0x02800000}, {32, 0x03800000}};
    for (const auto& c : cases) {
        ASSERT_TRUE(BootDepth(c.bpp));
        EXPECT_EQ(Pdev()->ulBlitFormat, c.format) << c.bpp << " bpp: " << Hex(Pdev()->ulBlitFormat);
    }
}

TEST_F(BltTest, SolidFill8bppDoublesTheIndex) {
    ASSERT_TRUE(BootDepth(8));
    const auto packets = Capture([&] { EXPECT_TRUE(Fill({8, 2, 24, 6}, 0x12)); });
    ASSERT_EQ(packets.size(), 1u);
    const Packet& p = packets[0];
    EXPECT_EQ(p[2], 0x1212u) << Hex(p[2]);
    EXPECT_EQ(p[5], 0x00800000u | kvx::kBlitPatternSolid | (2u << 20) | 0xF0) << Hex(p[5]);
    EXPECT_EQ(p[1], static_cast<ULONG>(Pdev()->lDelta) << 16);
    EXPECT_EQ(p[8], static_cast<ULONG>(2 * Pdev()->lDelta + 8));
    EXPECT_EQ(p[11], 16u | 4u << 16) << Hex(p[11]);
    Synchronize();
    EXPECT_EQ(*Pixel(8, 2), 0x12);
    EXPECT_EQ(*Pixel(23, 5), 0x12);
    EXPECT_EQ(*Pixel(24, 5), 0x00);
}

TEST_F(BltTest, FillsWithoutPatternArePlainPackets) {
    ASSERT_TRUE(BootDepth(16));
    const ULONG pitch = static_cast<ULONG>(Pdev()->lDelta);
    std::memset(Board().Vram() + 3 * pitch, 0x3C, 4 * pitch);
    // ROPs that read no pattern: the control word is the ROP alone (no format, no pattern row
    // even though the rectangle's top is not a multiple of 8) and there is no pattern slot.
    const struct {
        ULONG rop3;
        USHORT pixel; // what 0x3C3C becomes
    } cases[] = {{0x55, 0xC3C3}, {0x00, 0x0000}, {0xFF, 0xFFFF}};
    LONG left = 0;
    for (const auto& c : cases) {
        const RECTL rect = {left, 3, left + 10, 7};
        const auto packets = Capture([&] { EXPECT_TRUE(Fill(rect, 0x1234, c.rop3)); });
        ASSERT_EQ(packets.size(), 1u) << "ROP " << Hex(c.rop3);
        const Packet& p = packets[0];
        EXPECT_EQ(p[5], c.rop3) << Hex(p[5]);
        EXPECT_EQ(p[6], 0u) << Hex(p[6]);
        EXPECT_EQ(p[1], pitch << 16) << Hex(p[1]);
        EXPECT_EQ(p[8], 3 * pitch + static_cast<ULONG>(left) * 2) << Hex(p[8]);
        EXPECT_EQ(p[11], 20u | 4u << 16) << Hex(p[11]);
        Synchronize();
        USHORT v;
        std::memcpy(&v, Pixel(left + 9, 6), 2);
        EXPECT_EQ(v, c.pixel) << "ROP " << Hex(c.rop3);
        left += 20;
    }
    EXPECT_TRUE(Board().StreamErrors().empty());
}

TEST_F(BltTest, SolidColourWithoutFullColourAttribute) {
    // Without bit 22 the blitter draws only colours whose three low bytes are equal.
    ASSERT_TRUE(BootDepth(32, kvx::kModeAttrPointer24 | kvx::kModeAttrPointer25));
    auto packets = Capture([&] { EXPECT_TRUE(Fill({0, 0, 4, 4}, 0x00808080)); });
    EXPECT_EQ(packets.size(), 1u) << "0x00808080 is accelerated";
    packets = Capture([&] { EXPECT_TRUE(Fill({4, 0, 8, 4}, 0x00808081)); });
    EXPECT_TRUE(packets.empty()) << "0x00808081 goes to the engine";
    Synchronize();
    ULONG a, b;
    std::memcpy(&a, Pixel(1, 1), 4);
    std::memcpy(&b, Pixel(5, 1), 4);
    EXPECT_EQ(a, 0x00808080u);
    EXPECT_EQ(b, 0x00808081u);
}

TEST_F(BltTest, ScreenCopyDirectionBits) {
    ASSERT_TRUE(BootDepth(16));
    const ULONG pitch = static_cast<ULONG>(Pdev()->lDelta);
    // From the blitter's rule: with bit 8 words 7 and 8 address the last byte of a row, with
    // bit 9 the last row.
    const DirectionCase cases[] = {
        {{11, 10, 31, 20},
         {10, 10},
         kvx::kBlitXDec,
         10 * pitch + 30 * 2 - 1,
         10 * pitch + 31 * 2 - 1},
        {{10, 11, 30, 21}, {10, 10}, kvx::kBlitYDec, 19 * pitch + 10 * 2, 20 * pitch + 10 * 2},
        {{9, 9, 29, 19}, {10, 10}, 0, 10 * pitch + 10 * 2, 9 * pitch + 9 * 2},
        {{100, 100, 120, 110}, {10, 10}, 0, 10 * pitch + 10 * 2, 100 * pitch + 100 * 2},
    };
    for (const auto& c : cases)
        ExpectCopyPacket(screen_, c, 0, pitch);
    Synchronize();
    EXPECT_TRUE(Board().StreamErrors().empty());
}

TEST_F(BltTest, PatternSlotsRotate) {
    ASSERT_TRUE(BootDepth(8));
    Board().SetPolicy(board::ExecPolicy::EntriesPerPause, 1);
    // An 8x8 colour pattern in the screen's format.
    HSURF hpat = EngCreateBitmap(SIZEL{8, 8}, 8, BMF_8BPP, BMF_TOPDOWN, nullptr);
    SURFOBJ* pat = EngLockSurface(hpat);
    for (int i = 0; i < 64; ++i)
        static_cast<BYTE*>(pat->pvScan0)[i] = static_cast<BYTE>(i);
    plat::EngBrush brush;
    plat::InitPatternBrush(brush, Device().hdev(), screen_, pat, nullptr);

    const ULONG slot0 = Pdev()->cjScreenAndCursor;
    for (ULONG n = 1; n <= 260; ++n) {
        RECTL rect = {0, 0, 16, 2};
        POINTL origin{0, 0};
        const auto packets = Capture([&] {
            EXPECT_TRUE(Device().BitBlt(screen_, nullptr, nullptr, nullptr, nullptr, &rect, nullptr,
                                        nullptr, &brush, &origin, 0xF0F0));
        });
        ASSERT_EQ(packets.size(), 1u);
        // Slots 1 to 255 after the enable, then slot 0 once everything before has run.
        const ULONG expected = slot0 + 256 * (n % 256);
        EXPECT_EQ(packets[0][6], expected) << "blit " << n << ": " << Hex(packets[0][6]);
        if (n == 256) {
            EXPECT_LE(Board().Pending(board::kRing2D), 1u)
                << "the ring drained before slot 0 was rewritten";
        }
    }
    Synchronize();
    EXPECT_EQ(*Pixel(0, 0), 0);
    EXPECT_EQ(*Pixel(9, 1), 9);
    EXPECT_TRUE(Board().StreamErrors().empty());
    plat::InitSolidBrush(brush, 0);
    EngUnlockSurface(pat);
    EngDeleteSurface(hpat);
}

// A pattern blit takes its slot at the brush step, whether it then draws or not: one whose clip
// leaves nothing to draw and one whose source sends it to the engine take theirs too.
TEST_F(BltTest, APatternBlitTakesItsSlotAtTheBrushStep) {
    ASSERT_TRUE(BootDepth(8));
    kvxtest::Bitmap pat(8, 8, BMF_8BPP);
    for (int i = 0; i < 64; ++i)
        static_cast<BYTE*>(pat.so()->pvScan0)[i] = static_cast<BYTE>(i);
    kvxtest::Bitmap mono(16, 16, BMF_1BPP);
    plat::EngBrush brush;
    plat::InitPatternBrush(brush, Device().hdev(), screen_, pat.so(), nullptr);
    plat::EngClip elsewhere;
    plat::InitClip(elsewhere, {RECTL{200, 200, 210, 210}});
    POINTL origin{0, 0};
    POINTL src{0, 0};
    auto blit = [&](CLIPOBJ* clip, SURFOBJ* source, ULONG rop4) {
        RECTL rect = {0, 0, 16, 4};
        return Capture([&] {
            EXPECT_TRUE(Device().BitBlt(screen_, source, nullptr, clip, nullptr, &rect,
                                        source != nullptr ? &src : nullptr, nullptr, &brush,
                                        &origin, rop4));
        });
    };
    const ULONG slot0 = Pdev()->cjScreenAndCursor;
    auto packets = blit(nullptr, nullptr, 0xF0F0);
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0][6], slot0 + 256 * 1) << Hex(packets[0][6]);
    EXPECT_TRUE(blit(&elsewhere, nullptr, 0xF0F0).empty()) << "clipped away";
    // A 1 bpp source with a pattern brush is the engine's.
    EXPECT_TRUE(blit(nullptr, mono.so(), 0xB8B8).empty()) << "drawn by the engine";
    packets = blit(nullptr, nullptr, 0xF0F0);
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0][6], slot0 + 256 * 4) << Hex(packets[0][6]);
    EXPECT_EQ(Pdev()->ulBlitState, 4u);
    Synchronize();
}

// A copy from a device bitmap to the screen follows the same direction rule as one within the
// screen: its coordinates are compared as they stand.
TEST_F(BltTest, CopyFromADeviceBitmapTakesTheDirectionRule) {
    ASSERT_TRUE(BootDepth(16));
    HBITMAP hbm = Device().CreateDeviceBitmap(SIZEL{64, 64}, BMF_16BPP);
    ASSERT_NE(hbm, nullptr);
    SURFOBJ* dev = EngLockSurface(hbm);
    auto* record = reinterpret_cast<kvxdisp::DeviceSurfaceRecord*>(dev->dhsurf);
    for (ULONG y = 0; y < 64; ++y)
        for (ULONG x = 0; x < 64; ++x) {
            const USHORT v = static_cast<USHORT>(x * 64 + y);
            std::memcpy(record->pjBits + y * record->lStride + x * 2, &v, 2);
        }
    const ULONG pitch = static_cast<ULONG>(Pdev()->lDelta);
    const ULONG devPitch = static_cast<ULONG>(record->lStride);
    const DirectionCase cases[] = {
        // The source lies up and to the left in coordinates: the last byte of the last row.
        {{10, 12, 30, 28},
         {9, 11},
         kvx::kBlitXDec | kvx::kBlitYDec,
         26 * devPitch + 29 * 2 - 1,
         27 * pitch + 30 * 2 - 1},
        // No overlap in coordinates: top left first.
        {{100, 100, 120, 116}, {9, 11}, 0, 11 * devPitch + 9 * 2, 100 * pitch + 100 * 2},
    };
    for (const auto& c : cases) {
        ExpectCopyPacket(dev, c, record->ulDeviceOffset, devPitch);
        const RECTL& target = c.target;
        const POINTL& source = c.source;
        Synchronize();
        for (LONG y = target.top; y < target.bottom; y += 5)
            for (LONG x = target.left; x < target.right; x += 3)
                ASSERT_EQ(PixelValue(x, y), static_cast<ULONG>((x - target.left + source.x) * 64 +
                                                               y - target.top + source.y))
                    << "(" << x << "," << y << ")";
    }
    EngUnlockSurface(dev);
    Device().DeleteDeviceBitmap(hbm);
}

// DrvPaint paints the clip's bounds, a trivial clip's included (GDI bounds every clip it
// passes), and reads both mixes through the table: a background mix of 0 is entry 0, 0xFF.
TEST_F(BltTest, PaintUsesTheClipBoundsAndBothMixes) {
    ASSERT_TRUE(BootDepth(16));
    plat::EngBrush brush;
    plat::InitSolidBrush(brush, 0x1234);
    plat::EngClip bounded;
    plat::InitClip(bounded, {RECTL{8, 8, 24, 16}}, true);
    auto packets = Capture([&] {
        EXPECT_TRUE(
            Device().Paint(screen_, &bounded, &brush, nullptr, kR2CopyPen << 8 | kR2CopyPen));
    });
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0][8], 8 * static_cast<ULONG>(Pdev()->lDelta) + 16) << Hex(packets[0][8]);
    EXPECT_EQ(packets[0][11], 32u | 8u << 16) << Hex(packets[0][11]);
    Synchronize();
    EXPECT_EQ(PixelValue(8, 8), 0x1234u);
    EXPECT_EQ(PixelValue(23, 15), 0x1234u);
    EXPECT_EQ(PixelValue(7, 8), 0u);
    EXPECT_EQ(PixelValue(24, 8), 0u);
    EXPECT_EQ(PixelValue(8, 16), 0u);

    // Foreground kR2CopyPen, background 0 (ROP4 0xFFF0): the blitter has no mask, the engine
    // paints (with no mask it applies the foreground everywhere).
    plat::EngClip rect;
    plat::InitClip(rect, {RECTL{40, 8, 56, 16}});
    for (ULONG mix : {ULONG{kR2CopyPen}, ULONG{kR2White} << 8 | kR2CopyPen}) {
        packets =
            Capture([&] { EXPECT_TRUE(Device().Paint(screen_, &rect, &brush, nullptr, mix)); });
        EXPECT_TRUE(packets.empty()) << "mix " << Hex(mix);
    }
    Synchronize();
    EXPECT_EQ(PixelValue(40, 8), 0x1234u);
}

// The blitter's size and pitch fields are 16 bits: a destination pitch, a row or a host row
// beyond them, or more than 65535 rows, go to the engine; within them the blitter draws.
TEST_F(BltTest, SixteenBitFieldLimits) {
    struct Case {
        const char* what;
        ULONG bpp;
        SIZEL bitmap; // the device bitmap drawn on
        LONG width;   // pixels drawn from the left edge, every row
        bool host;    // copied from a host bitmap of that width, else a fill
        bool accelerated;
    };
    const Case cases[] = {
        {"pitch 65532", 32, {16383, 9}, 16383, false, true},
        {"pitch 65536, a row of 65536 bytes", 32, {16384, 9}, 16384, false, false},
        {"pitch 65536, a narrow rectangle", 32, {16384, 9}, 16, false, false},
        {"host row of 65528 bytes", 32, {16383, 9}, 16382, true, true},
        {"host row of 65532 bytes", 32, {16383, 9}, 16383, true, false},
        {"65535 rows", 8, {9, 65535}, 9, false, true},
        {"65536 rows", 8, {9, 65536}, 9, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(BootDepth(c.bpp));
        HBITMAP hbm = Device().CreateDeviceBitmap(c.bitmap, Pdev()->iBitmapFormat);
        ASSERT_NE(hbm, nullptr);
        SURFOBJ* dev = EngLockSurface(hbm);
        auto* record = reinterpret_cast<kvxdisp::DeviceSurfaceRecord*>(dev->dhsurf);
        ASSERT_EQ(record->iKind, kvxdisp::kSurfaceVideo);
        RECTL rect = {0, 0, c.width, c.bitmap.cy};
        kvxtest::Bitmap host;
        std::vector<Packet> packets;
        if (c.host) {
            host.Create(c.width, c.bitmap.cy, Pdev()->iBitmapFormat);
            std::memset(host.so()->pvBits, 0x5C, host.so()->cjBits);
            POINTL src{0, 0};
            packets = Capture([&] {
                EXPECT_TRUE(Device().CopyBits(dev, host.so(), nullptr, nullptr, &rect, &src));
            });
        } else {
            plat::EngBrush brush;
            plat::InitSolidBrush(brush, c.bpp == 32 ? 0x005C5C5C : 0x5C);
            POINTL origin{0, 0};
            packets = Capture([&] {
                EXPECT_TRUE(Device().BitBlt(dev, nullptr, nullptr, nullptr, nullptr, &rect, nullptr,
                                            nullptr, &brush, &origin, 0xF0F0));
            });
        }
        EXPECT_EQ(!packets.empty(), c.accelerated);
        Synchronize();
        const LONG bytes = c.width * static_cast<LONG>(c.bpp / 8);
        for (LONG y : {LONG{0}, LONG{1}, c.bitmap.cy - 1}) {
            EXPECT_EQ(record->pjBits[y * record->lStride], 0x5C) << "row " << y;
            EXPECT_EQ(record->pjBits[y * record->lStride + bytes - 2], 0x5C) << "row " << y;
        }
        EngUnlockSurface(dev);
        Device().DeleteDeviceBitmap(hbm);
    }
}

// A monochrome source of a whole 1600 x 1200 screen needs more inline data than one command
// buffer reservation holds: it goes as several packets of whole rows, and draws what the engine
// draws.
TEST_F(BltTest, AMonochromeSourceLargerThanOneReservationGoesInBands) {
    ASSERT_TRUE(Boot(1600, 1200, 8));
    screen_ = Device().PrimarySurface();
    kvxtest::Bitmap mono(1600, 1200, BMF_1BPP);
    BYTE* bits = static_cast<BYTE*>(mono.so()->pvBits);
    ULONG state = 1;
    for (ULONG i = 0; i < mono.so()->cjBits; ++i) {
        state = state * 1664525u + 1013904223u;
        bits[i] = static_cast<BYTE>(state >> 24);
    }
    plat::EngXlate xlate;
    plat::InitTableXlate(xlate, {0x11, 0xEE});
    RECTL rect = {0, 0, 1600, 1200};
    POINTL src{0, 0};
    const auto packets = Capture(
        [&] { EXPECT_TRUE(Device().CopyBits(screen_, mono.so(), nullptr, &xlate, &rect, &src)); });
    EXPECT_GT(packets.size(), 1u) << "one packet per band of rows";
    Synchronize();
    kvxtest::Bitmap expected(1600, 1200, BMF_8BPP);
    ASSERT_TRUE(EngCopyBits(expected.so(), mono.so(), nullptr, &xlate, &rect, &src));
    for (LONG y = 0; y < 1200; ++y)
        ASSERT_EQ(0, std::memcmp(Pixel(0, y), expected.Row(y), 1600)) << "row " << y;
    EXPECT_TRUE(Board().StreamErrors().empty());
}

// Coordinates near the ends of a LONG: a copy whose target lies far left of the surface draws
// nothing (the offset to its source does not fit a LONG), and a brush origin near INT_MIN
// aligns patterns by the row's distance to it modulo 8, as the engine does.
TEST_F(BltTest, CoordinatesNearTheLimitsOfALong) {
    ASSERT_TRUE(BootDepth(16));
    std::memset(Board().Vram(), 0x3C, 64 * Pdev()->lDelta);
    RECTL far = {-2147483600, 0, -2147483590, 10};
    POINTL src{50, 0};
    EXPECT_TRUE(Device().CopyBits(screen_, screen_, nullptr, nullptr, &far, &src));
    EXPECT_TRUE(Device().BitBlt(screen_, screen_, nullptr, nullptr, nullptr, &far, &src, nullptr,
                                nullptr, nullptr, 0x6666));
    Synchronize();
    EXPECT_EQ(PixelValue(0, 0), 0x3C3Cu);

    // A pattern fill and a monochrome source with a solid brush, both with the origin's y near
    // INT_MIN; the reference is the engine on a copy of the screen.
    kvxtest::Bitmap pat(8, 8, BMF_1BPP);
    for (int r = 0; r < 8; ++r)
        static_cast<BYTE*>(pat.so()->pvScan0)[r * pat.so()->lDelta] = static_cast<BYTE>(1 << r);
    kvxtest::Bitmap mono(32, 32, BMF_1BPP);
    std::memset(mono.so()->pvBits, 0x96, mono.so()->cjBits);
    plat::EngXlate two;
    plat::InitTableXlate(two, {0x0F0F, 0xF0F0});
    kvxtest::Bitmap expected(640, 480, BMF_16BPP);
    for (LONG y = 0; y < 480; ++y)
        std::memcpy(expected.Row(y), Pixel(0, y), 1280);
    POINTL origin{3, INT_MIN + 5};
    POINTL zero{0, 0};
    const struct {
        RECTL rect;
        bool mono;
    } draws[] = {{{10, 10, 50, 30}, false}, {{60, 13, 92, 40}, true}};
    for (const auto& d : draws) {
        plat::EngBrush driverBrush, engineBrush;
        if (d.mono) {
            plat::InitSolidBrush(driverBrush, 0x1234);
            plat::InitSolidBrush(engineBrush, 0x1234);
        } else {
            plat::InitPatternBrush(driverBrush, Device().hdev(), screen_, pat.so(), &two);
            plat::InitPatternBrush(engineBrush, nullptr, expected.so(), pat.so(), &two);
        }
        RECTL rect = d.rect;
        SURFOBJ* source = d.mono ? mono.so() : nullptr;
        const ULONG rop4 = d.mono ? 0xE2E2 : 0xF0F0;
        EXPECT_TRUE(Device().BitBlt(screen_, source, nullptr, nullptr, d.mono ? &two : nullptr,
                                    &rect, d.mono ? &zero : nullptr, nullptr, &driverBrush, &origin,
                                    rop4));
        EXPECT_TRUE(EngBitBlt(expected.so(), source, nullptr, nullptr, d.mono ? &two : nullptr,
                              &rect, d.mono ? &zero : nullptr, nullptr, &engineBrush, &origin,
                              rop4));
    }
    Synchronize();
    for (LONG y = 0; y < 64; ++y)
        ASSERT_EQ(0, std::memcmp(Pixel(0, y), expected.Row(y), 1280)) << "row " << y;
    EXPECT_TRUE(Board().StreamErrors().empty());
}

TEST_F(BltTest, MonoSourceColourWords) {
    ASSERT_TRUE(BootDepth(16));
    HSURF hmono = EngCreateBitmap(SIZEL{32, 4}, 4, BMF_1BPP, BMF_TOPDOWN, nullptr);
    SURFOBJ* mono = EngLockSurface(hmono);
    std::memset(mono->pvScan0, 0xA5, 16);
    plat::EngXlate xlate;
    plat::InitTableXlate(xlate, {0x1111, 0x2222});
    plat::EngBrush brush;
    plat::InitSolidBrush(brush, 0x0F0F);
    POINTL src{3, 0};

    // Without a pattern: colour 0 in word 2, colour 1 in word 3, mode 0x05 with the phase.
    RECTL rect = {0, 0, 20, 4};
    auto packets = Capture([&] {
        EXPECT_TRUE(Device().BitBlt(screen_, mono, nullptr, nullptr, &xlate, &rect, &src, nullptr,
                                    nullptr, nullptr, 0xCCCC));
    });
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0][2], 0x1111u);
    EXPECT_EQ(packets[0][3], 0x2222u);
    EXPECT_EQ(packets[0][4], kvx::kBlitModeMono | 3u) << Hex(packets[0][4]);
    EXPECT_EQ(packets[0][5], 0xCCu | kvx::kBlitInline | kvx::kBlitMonoSource | 0x01800000u)
        << Hex(packets[0][5]);

    // With a solid brush the pattern takes word 2: colour 0 goes to word 9, colour 1 to word 10.
    rect = {0, 8, 20, 12};
    POINTL origin{0, 0};
    packets = Capture([&] {
        EXPECT_TRUE(Device().BitBlt(screen_, mono, nullptr, nullptr, &xlate, &rect, &src, nullptr,
                                    &brush, &origin, 0xE2E2));
    });
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0][2], 0x0F0Fu);
    EXPECT_EQ(packets[0][9], 0x1111u);
    EXPECT_EQ(packets[0][10], 0x2222u);
    EXPECT_EQ(packets[0][4], kvx::kBlitModeMonoColors | 3u) << Hex(packets[0][4]);
    Synchronize();
    EXPECT_TRUE(Board().StreamErrors().empty());
    // 0xA5 from source x 3: bits 0 0 1 0 1 ... -> pixel 0 is colour 0, pixel 2 colour 1.
    USHORT v0, v2;
    std::memcpy(&v0, Pixel(0, 0), 2);
    std::memcpy(&v2, Pixel(2, 0), 2);
    EXPECT_EQ(v0, 0x1111);
    EXPECT_EQ(v2, 0x2222);
    EngUnlockSurface(mono);
    EngDeleteSurface(hmono);
}

TEST_F(BltTest, FourBppSourceBeyondTheHostLimitGoesToTheEngine) {
    ASSERT_TRUE(BootDepth(8));
    // 1024 pixels of 4 bpp are 1024 bytes per converted row: 256 rows fill the 0x40000-byte
    // limit exactly, 257 rows exceed it.
    const struct {
        LONG rows;
        bool accelerated;
    } cases[] = {{256, true}, {257, false}};
    for (const auto& c : cases) {
        HSURF h = EngCreateBitmap(SIZEL{1024, c.rows}, 512, BMF_4BPP, BMF_TOPDOWN, nullptr);
        SURFOBJ* src = EngLockSurface(h);
        for (LONG y = 0; y < c.rows; ++y)
            std::memset(static_cast<BYTE*>(src->pvScan0) + y * 512, 0x12 + y % 3, 512);
        RECTL rect = {0, 0, 16, c.rows};
        POINTL point{0, 0};
        const auto packets = Capture(
            [&] { EXPECT_TRUE(Device().CopyBits(screen_, src, nullptr, nullptr, &rect, &point)); });
        EXPECT_EQ(!packets.empty(), c.accelerated) << c.rows << " rows";
        Synchronize();
        EXPECT_EQ(*Pixel(0, c.rows - 1), 1);
        EXPECT_EQ(*Pixel(1, c.rows - 1), 2 + (c.rows - 1) % 3);
        EngUnlockSurface(src);
        EngDeleteSurface(h);
    }
}

TEST_F(BltTest, FillRectsClippedCutsByTheClip) {
    ASSERT_TRUE(BootDepth(16));
    const RECTL rects[2] = {{10, 10, 60, 20}, {10, 30, 60, 40}};
    // {clip rectangles, pixels expected filled, pixels expected untouched}
    const struct {
        std::vector<RECTL> clip;
        std::vector<POINTL> in;
        std::vector<POINTL> out;
    } cases[] = {
        {{{0, 0, 30, 100}}, {{10, 10}, {29, 39}}, {{30, 10}, {59, 35}}},
        {{{0, 0, 20, 15}, {40, 15, 50, 35}, {0, 38, 640, 480}},
         {{19, 14}, {45, 18}, {45, 31}, {59, 39}},
         {{20, 14}, {19, 15}, {39, 31}, {45, 36}, {45, 20}}},
    };
    ULONG color = 0x1000;
    for (const auto& c : cases) {
        ++color;
        plat::EngClip clip;
        plat::InitClip(clip, c.clip);
        {
            auto lock = Device().Lock();
            EXPECT_TRUE(kvxdisp::FillRectsClipped(Pdev(), 2, rects, color, &clip));
        }
        Synchronize();
        for (const POINTL& p : c.in) {
            USHORT v;
            std::memcpy(&v, Pixel(p.x, p.y), 2);
            EXPECT_EQ(v, color) << "(" << p.x << "," << p.y << ") inside";
        }
        for (const POINTL& p : c.out) {
            USHORT v;
            std::memcpy(&v, Pixel(p.x, p.y), 2);
            EXPECT_NE(v, color) << "(" << p.x << "," << p.y << ") outside";
        }
    }
}

TEST_F(BltTest, FillRectsClippedRefusesColoursTheBlitterCannotDraw) {
    ASSERT_TRUE(BootDepth(32, kvx::kModeAttrPointer24 | kvx::kModeAttrPointer25));
    const RECTL rect = {0, 0, 8, 8};
    auto lock = Device().Lock();
    const ULONG write = Shared()->pjCmdWrite;
    EXPECT_FALSE(kvxdisp::FillRectsClipped(Pdev(), 1, &rect, 0x00123456, nullptr));
    EXPECT_EQ(Shared()->pjCmdWrite, write);
    EXPECT_TRUE(kvxdisp::FillRectsClipped(Pdev(), 1, &rect, 0x00777777, nullptr));
}

} // namespace
