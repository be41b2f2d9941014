// The 3D engine's buffer registers on the board: the display start from the command stream (the
// CRTC takes it, the scan-out shows it, CRTC 0x40 bit 7 says it waits for the retrace, and the
// wait command or a retrace completes it), the colour- and depth-buffer descriptors with their
// checks, and the tile registers, decoded and checked after each write.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "board_harness.h"

namespace {

using board::Board;
using boardtest::ChipHeader;
using boardtest::Commit;
using boardtest::PutBatch;
using boardtest::SetMode640;

// Runs the words as one 3D ring entry from video memory at 1 MB.
void Run3D(Board& b, std::vector<std::uint32_t> words) {
    std::uint32_t dwords = 0;
    const std::uint32_t at = PutBatch(b, 0x100000, std::move(words), &dwords);
    Commit(b, kvx::kReg3DRingSlot, ChipHeader(dwords), at);
}

std::vector<std::uint32_t> DisplayStart(std::uint32_t offset) {
    return {kvx::Reg3D(kvx::k3DRegDisplayStart, 0), offset};
}

void Fill16(Board& b, std::uint32_t offset, std::uint32_t bytes, std::uint16_t value) {
    for (std::uint32_t i = 0; i < bytes; i += 2)
        std::memcpy(b.Vram() + offset + i, &value, 2);
}

// A display start from the stream moves the scan-out to the buffer at once; the change stays
// pending until the wait command lets the retrace pass.
TEST(BoardDisplayStart, TheStreamMovesTheScanOutAndTheWaitCompletesIt) {
    Board b;
    const std::uint32_t stride = SetMode640(b, 16);
    ASSERT_EQ(1280u, stride);
    const std::uint32_t buffer = 0x200000;
    Fill16(b, 0, stride * 480, 0x001F);      // the screen: blue
    Fill16(b, buffer, stride * 480, 0xF800); // the buffer: red

    Run3D(b, DisplayStart(buffer));
    EXPECT_TRUE(b.StreamErrors().empty());
    EXPECT_EQ(buffer, b.DisplayStart());
    EXPECT_TRUE(b.DisplayStartPending());
    EXPECT_EQ(1u, b.DisplayStartChanges());
    std::uint32_t w = 0, h = 0;
    std::vector<std::uint32_t> frame = b.ScanOut(&w, &h);
    ASSERT_EQ(640u * 480u, frame.size());
    EXPECT_EQ(0xFF0000u, frame[0]);
    EXPECT_EQ(0xFF0000u, frame[frame.size() - 1]);

    Run3D(b, {kvx::kCmdWaitDisplayStart});
    EXPECT_FALSE(b.DisplayStartPending());

    // Back to the primary surface; a retrace of the input status completes it too.
    Run3D(b, DisplayStart(0));
    EXPECT_TRUE(b.DisplayStartPending());
    for (std::uint32_t i = 0; i < board::kFrameReads && b.DisplayStartPending(); ++i)
        boardtest::ReadPort(kvx::kPortInputStatus);
    EXPECT_FALSE(b.DisplayStartPending());
    frame = b.ScanOut(&w, &h);
    EXPECT_EQ(0x0000FFu, frame[0]);
}

// CRTC 0x40 read through its port shows bit 7 while the change is pending; the read lets the
// retrace pass, so the next read sees it clear.
TEST(BoardDisplayStart, ThePendingBitReadsThroughTheCrtc) {
    Board b;
    ASSERT_NE(0u, SetMode640(b, 16));
    Run3D(b, DisplayStart(0x12344));
    boardtest::WritePort(kvx::kPortCrtcIndex, kvx::kCrtcStartExtension);
    const std::uint8_t first = boardtest::ReadPort(kvx::kPortCrtcIndex + 1);
    const std::uint8_t second = boardtest::ReadPort(kvx::kPortCrtcIndex + 1);
    EXPECT_EQ(kvx::kCrtcStartPending | (0x12344 / 4) >> 16, first);
    EXPECT_EQ((0x12344 / 4) >> 16, second);
    EXPECT_EQ(0x12344u, b.DisplayStart());
}

// What the engine refuses stops the part with a stream error and changes nothing; what it takes
// it keeps.
TEST(BoardDisplayStart, DescriptorsAndStartsAreChecked) {
    Board b;
    ASSERT_NE(0u, SetMode640(b, 16));
    const std::uint32_t vram = b.VramBytes();
    const std::uint32_t good = kvx::ColorBufferFormat(640, 480, 1280, true);
    struct Case {
        const char* what;
        std::vector<std::uint32_t> words;
        bool refused;
    };
    const Case cases[] = {
        {"colour buffer", {kvx::Reg3D(kvx::k3DRegColorBuffer, 0), 0x200000, good}, false},
        {"colour buffer with a reserved bit",
         {kvx::Reg3D(kvx::k3DRegColorBuffer, 0), 0x200000, good | 0x08000000},
         true},
        {"colour buffer past the end of video memory",
         {kvx::Reg3D(kvx::k3DRegColorBuffer, 1), vram - 1280 * 100, good},
         true},
        {"depth buffer", {kvx::Reg3D(kvx::k3DRegDepthBuffer, 1), 0x300800, 160}, false},
        {"depth format with reserved bits",
         {kvx::Reg3D(kvx::k3DRegDepthBuffer, 1), 0x300800, 0x200},
         true},
        {"depth buffer outside video memory",
         {kvx::Reg3D(kvx::k3DRegDepthBuffer, 1), vram, 160},
         true},
        {"unaligned display start", DisplayStart(0x200002), true},
        {"display start outside video memory", DisplayStart(vram), true},
    };
    for (const Case& c : cases) {
        b.ClearStreamErrors();
        const board::BufferDescriptor color = b.ColorBuffer();
        const board::BufferDescriptor depth = b.DepthBuffer();
        const std::uint32_t start = b.DisplayStart();
        Run3D(b, c.words);
        EXPECT_EQ(c.refused, !b.StreamErrors().empty()) << c.what;
        if (c.refused) {
            EXPECT_EQ(color.offset, b.ColorBuffer().offset) << c.what;
            EXPECT_EQ(depth.offset, b.DepthBuffer().offset) << c.what;
            EXPECT_EQ(start, b.DisplayStart()) << c.what;
        }
    }
    EXPECT_EQ(0x200000u, b.ColorBuffer().offset);
    EXPECT_EQ(good, b.ColorBuffer().format);
    EXPECT_EQ(0x300800u, b.DepthBuffer().offset);
    EXPECT_EQ(160u, b.DepthBuffer().format);
}

// Each write is decoded; a register is well-formed while free or while its range is inside video
// memory, not empty and apart from the other active ranges.
TEST(BoardTiles, RegistersAreDecodedAndChecked) {
    Board b;
    auto reg = [](std::uint32_t start, std::uint32_t end, std::uint32_t pitch) {
        return start / 2048 | (end / 2048) << kvx::kTileEndShift |
               (pitch / 128) << kvx::kTilePitchShift;
    };
    boardtest::WriteReg(b, kvx::kRegTileBase, reg(0x200000, 0x200000 + 1280 * 480, 1280));
    board::TileRange r = b.TileRegister(0);
    EXPECT_TRUE(r.active);
    EXPECT_TRUE(r.wellFormed);
    EXPECT_EQ(0x200000u, r.start);
    EXPECT_EQ(0x200000u + 1280 * 480, r.end);
    EXPECT_EQ(1280u, r.pitch);

    // An overlapping second range makes both malformed; moving it away mends both.
    boardtest::WriteReg(b, kvx::kRegTileBase + 4, reg(0x210000, 0x300000, 2048));
    EXPECT_FALSE(b.TileRegister(0).wellFormed);
    EXPECT_FALSE(b.TileRegister(1).wellFormed);
    boardtest::WriteReg(b, kvx::kRegTileBase + 4, reg(0x300000, 0x340000, 2048));
    EXPECT_TRUE(b.TileRegister(0).wellFormed);
    EXPECT_TRUE(b.TileRegister(1).wellFormed);

    // An empty range, and a freed register (pitch 0), whatever its range says.
    boardtest::WriteReg(b, kvx::kRegTileBase + 8, reg(0x400000, 0x400000, 1024));
    EXPECT_FALSE(b.TileRegister(2).wellFormed);
    boardtest::WriteReg(b, kvx::kRegTileBase + 8, reg(0x400000, 0x400000, 0));
    EXPECT_FALSE(b.TileRegister(2).active);
    EXPECT_TRUE(b.TileRegister(2).wellFormed);
}

} // namespace
