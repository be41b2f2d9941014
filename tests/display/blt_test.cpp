// The packets DrvBitBlt and DrvPaint write: blitter format words, colours, direction bits, the
// pattern slots and their rotation, the mix table, monochrome-source colour words, and which
// calls go to the engine instead.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "display/blt.h"
#include "display/drv.h"
#include "display/fence.h"
#include "kvx/packets.h"
#include "tests/display/boot_fixture.h"

namespace {

using Packet = std::array<ULONG, 12>;

std::string Hex(std::uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", v);
    return text;
}

// Blit packets in the command buffer between two CPU addresses (fences, NOPs and inline data
// skipped).
std::vector<Packet> PacketsBetween(ULONG begin, ULONG end) {
    std::vector<Packet> packets;
    const ULONG* p = reinterpret_cast<const ULONG*>(static_cast<ULONG_PTR>(begin));
    const ULONG* e = reinterpret_cast<const ULONG*>(static_cast<ULONG_PTR>(end));
    while (p < e) {
        if (*p == kvx::kCmdBlit) {
            Packet packet;
            std::memcpy(packet.data(), p, sizeof packet);
            packets.push_back(packet);
            p += 12;
            if (packet[5] & kvx::kBlitInline) {
                while (*p == kvx::kCmdNop)
                    ++p;
                p += 1 + (*p & 0xFFFF) + 1;
            }
        } else if (*p == kvx::kCmdStoreDword) {
            p += 3;
        } else {
            ++p;
        }
    }
    return packets;
}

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

    void Synchronize() {
        Device().Call<plat::PFN_DrvSynchronize>(INDEX_DrvSynchronize, Device().dhpdev(), nullptr);
    }

    const BYTE* Pixel(LONG x, LONG y) {
        return Board().Vram() + y * Pdev()->lDelta + x * Pdev()->cjPelSize;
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
    // {target, source point, control direction bits, first source byte, first destination byte}
    // From the blitter's rule: with bit 8 words 7 and 8 address the last byte of a row, with
    // bit 9 the last row.
    const struct {
        RECTL target;
        POINTL source;
        ULONG bits;
        ULONG src;
        ULONG dst;
    } cases[] = {
        {{11, 10, 31, 20},
         {10, 10},
         kvx::kBlitXDec,
         10 * pitch + 30 * 2 - 1,
         10 * pitch + 31 * 2 - 1},
        {{10, 11, 30, 21}, {10, 10}, kvx::kBlitYDec, 19 * pitch + 10 * 2, 20 * pitch + 10 * 2},
        {{9, 9, 29, 19}, {10, 10}, 0, 10 * pitch + 10 * 2, 9 * pitch + 9 * 2},
        {{100, 100, 120, 110}, {10, 10}, 0, 10 * pitch + 10 * 2, 100 * pitch + 100 * 2},
    };
    for (const auto& c : cases) {
        RECTL target = c.target;
        POINTL source = c.source;
        const auto packets = Capture([&] {
            EXPECT_TRUE(Device().CopyBits(screen_, screen_, nullptr, nullptr, &target, &source));
        });
        ASSERT_EQ(packets.size(), 1u);
        const Packet& p = packets[0];
        EXPECT_EQ(p[5] & (kvx::kBlitXDec | kvx::kBlitYDec), c.bits) << Hex(p[5]);
        EXPECT_EQ(p[5] & 0xFF, 0xCCu);
        EXPECT_EQ(p[5] & kvx::kBlitFormatMask, 0u) << "plain copies carry no format";
        EXPECT_EQ(p[7], c.src) << Hex(p[7]);
        EXPECT_EQ(p[8], c.dst) << Hex(p[8]);
        EXPECT_EQ(p[1], pitch | pitch << 16);
    }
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

TEST_F(BltTest, PaintMixTable) {
    ASSERT_TRUE(BootDepth(16));
    // R2 code -> ROP3 (the code modulo 16 indexes the table; R2_WHITE is 16).
    const BYTE rops[17] = {0,    0x00, 0x05, 0x0A, 0x0F, 0x50, 0x55, 0x5A, 0x5F,
                           0xA0, 0xA5, 0xAA, 0xAF, 0xF0, 0xF5, 0xFA, 0xFF};
    plat::EngBrush brush;
    plat::InitSolidBrush(brush, 0x1234);
    plat::EngClip clip;
    plat::InitClip(clip, {RECTL{0, 0, 8, 8}});
    for (ULONG r2 = 1; r2 <= 16; ++r2) {
        const auto packets = Capture(
            [&] { EXPECT_TRUE(Device().Paint(screen_, &clip, &brush, nullptr, r2 << 8 | r2)); });
        ASSERT_EQ(packets.size(), 1u) << "R2 code " << r2;
        EXPECT_EQ(packets[0][5] & 0xFF, rops[r2]) << "R2 code " << r2;
    }
    // Different foreground and background mixes need a mask: the engine draws them.
    const auto packets = Capture(
        [&] { EXPECT_TRUE(Device().Paint(screen_, &clip, &brush, nullptr, 16u << 8 | 13u)); });
    EXPECT_TRUE(packets.empty());
    Synchronize();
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
