// The capture engine and the video port through the chip's registers: what a field writes into
// video memory for a programmed window (address by parity, pitch, scale, mirroring, the field's
// number in its first line), a window that would leave video memory, the sync bit at the start of
// a field; and the command processor's side of the capture driver's entries (the chip form of a
// header in the bus-interface FIFO, a slot written by two parties at once).
#include <gtest/gtest.h>

#include <cstring>

#include "board_harness.h"
#include "platform/kernel/clock.h"

namespace {

using board::Board;
using board::BoardConfig;
using board::TestPicture;
using board::Yuv;

void WriteMr(std::uint8_t index, std::uint8_t value) {
    boardtest::WritePair(kvx::kPortIndex3D2, index, value);
}

void WriteMr11(std::uint8_t low, std::uint32_t value) {
    WriteMr(low, static_cast<std::uint8_t>(value & 0xFF));
    WriteMr(static_cast<std::uint8_t>(low + 1), static_cast<std::uint8_t>(value >> 8));
}

void WriteMr24(std::uint8_t first, std::uint32_t value) {
    for (std::uint8_t i = 0; i < 3; ++i)
        WriteMr(static_cast<std::uint8_t>(first + i), static_cast<std::uint8_t>(value >> (8 * i)));
}

std::uint8_t ReadMr(std::uint8_t index) {
    boardtest::WritePort(kvx::kPortIndex3D2, index);
    return boardtest::ReadPort(kvx::kPortIndex3D2 + 1);
}

struct Window {
    std::uint32_t left, top, right, bottom;
    std::uint32_t pitchUnits;
    std::uint8_t control; // MR03
    std::uint8_t mirror;  // MR04
    std::uint8_t scaleH, scaleV;
    std::uint32_t address1, address2;
};

void Program(const Window& w) {
    WriteMr11(kvx::kMrLeft, w.left);
    WriteMr11(kvx::kMrTop, w.top);
    WriteMr11(kvx::kMrRight, w.right);
    WriteMr11(kvx::kMrBottom, w.bottom);
    WriteMr(kvx::kMrPitch, static_cast<std::uint8_t>(w.pitchUnits - 1));
    WriteMr24(kvx::kMrAddress1, w.address1);
    WriteMr24(kvx::kMrAddress2, w.address2);
    WriteMr(kvx::kMrScaleH, w.scaleH);
    WriteMr(kvx::kMrScaleV, w.scaleV);
    WriteMr(kvx::kMrMirror, w.mirror);
    WriteMr(kvx::kMrEngineControl, w.control);
}

// One field of the board's default period.
void Field(const Board& b) {
    plat::ClockAdvance(plat::ClockTime{b.Config().fieldMicroseconds} * plat::kTicksPerMicrosecond);
}

// The pixel written at byte `at` of video memory: its Y and chroma bytes as the engine's layout
// says (chroma U at a multiple of 4, V two bytes on).
Yuv At(const Board& b, std::uint32_t at) {
    const std::uint8_t* p = b.Vram() + at;
    return Yuv{p[0], (at & 2) == 0 ? p[1] : std::uint8_t{0},
               (at & 2) != 0 ? p[1] : std::uint8_t{0}};
}

bool SameAs(const Yuv& written, const Yuv& source, std::uint32_t at) {
    return written.y == source.y && ((at & 2) == 0 ? written.u == source.u : written.v == source.v);
}

TEST(BoardCapture, AFieldWritesTheWindowAtTheAddressOfItsParity) {
    Board b;
    // A window of 100 x 20 from column 50, line 90 (the moving box crosses it), pitch 256.
    const Window w{50, 90, 149, 109, 32, kvx::kMrEngineOn, 0, 0, 0, 0x100000, 0x200000};
    Program(w);
    const std::uint64_t field = b.VideoFields() + 1; // the field ending next
    Field(b);
    const std::uint32_t address = field % 2 == 1 ? w.address1 : w.address2;
    const std::uint32_t other = field % 2 == 1 ? w.address2 : w.address1;
    EXPECT_EQ(b.CaptureFieldsWritten(), 1u);
    EXPECT_EQ(TestPicture::DecodeNumber(b.Vram() + address), field);
    int wrong = 0;
    for (std::uint32_t y = 0; y < 20; ++y) {
        for (std::uint32_t x = 0; x < 100; ++x) {
            if (y == 0 && x < TestPicture::kNumberPixels)
                continue;
            const std::uint32_t at = address + y * 256 + 2 * x;
            wrong += !SameAs(At(b, at), TestPicture::Source(50 + x, 90 + y, field), at);
        }
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(b.Vram()[other], 0) << "the other address waits for the next field";
    EXPECT_EQ(b.Vram()[address + 2 * 100], 0) << "nothing right of the window";
    Field(b);
    EXPECT_EQ(TestPicture::DecodeNumber(b.Vram() + other), field + 1);
    // The box moves 4 columns a field.
    EXPECT_NE(std::memcmp(b.Vram() + address + 10 * 256, b.Vram() + other + 10 * 256, 200), 0);
}

TEST(BoardCapture, ScaleAndMirrorFollowTheRegisters) {
    Board b;
    struct Case {
        const char* what;
        std::uint8_t control, mirror, scaleH, scaleV;
        std::uint32_t width, height; // written
        bool flipX, flipY;
    };
    // 64 x 32 window; 128/256 halves it; mirrored lines run to lower addresses from the address.
    const Case cases[] = {
        {"plain", kvx::kMrEngineOn, 0, 0, 0, 64, 32, false, false},
        {"half in both", kvx::kMrEngineOn | kvx::kMrScaleHorizontal | kvx::kMrScaleVertical, 0, 128,
         128, 32, 16, false, false},
        {"a factor without its bit", kvx::kMrEngineOn, 0, 128, 128, 64, 32, false, false},
        {"mirror both", kvx::kMrEngineOn, 3, 0, 0, 64, 32, true, true},
        {"mirror x, scale y", kvx::kMrEngineOn | kvx::kMrScaleVertical, 1, 0, 192, 64, 24, true,
         false},
    };
    for (const Case& c : cases) {
        std::memset(b.Vram() + 0x300000, 0, 0x20000);
        const std::uint32_t base = 0x300000 + 0x8000 + 126; // room before it for mirroring
        Program({0, 0, 63, 31, 16, c.control, c.mirror, c.scaleH, c.scaleV, base, base});
        const std::uint64_t field = b.VideoFields() + 1;
        Field(b);
        const auto g = b.CaptureProgramming();
        EXPECT_EQ(g.width, c.width) << c.what;
        EXPECT_EQ(g.height, c.height) << c.what;
        int wrong = 0, written = 0;
        for (std::uint32_t j = 0; j < c.height; ++j) {
            for (std::uint32_t i = 0; i < c.width; ++i) {
                const std::int64_t at = std::int64_t(base) +
                                        (c.flipY ? -1 : 1) * std::int64_t(j) * 128 +
                                        (c.flipX ? -2 : 2) * std::int64_t(i);
                Yuv expected = TestPicture::Source(i * 64 / c.width, j * 32 / c.height, field);
                TestPicture::NumberPixel(j == 0 ? i : 99, field, &expected);
                wrong += !SameAs(At(b, static_cast<std::uint32_t>(at)), expected,
                                 static_cast<std::uint32_t>(at));
            }
        }
        for (std::uint32_t k = 0; k < 0x20000; ++k)
            written += b.Vram()[0x300000 + k] != 0;
        EXPECT_EQ(wrong, 0) << c.what;
        EXPECT_EQ(written, static_cast<int>(2 * c.width * c.height)) << c.what << ": nothing else";
    }
}

TEST(BoardCapture, AFieldThatWouldLeaveVideoMemoryIsNotWrittenAtAll) {
    Board b;
    const std::uint32_t end = b.VramBytes();
    // The last line would end 2 bytes past video memory; mirrored upwards from line 0 the first
    // would start before it.
    Program({0, 0, 63, 1, 16, kvx::kMrEngineOn, 0, 0, 0, end - 128 - 126, end - 128 - 126});
    Field(b);
    EXPECT_EQ(b.CaptureFieldsRefused(), 1u);
    EXPECT_EQ(b.Vram()[end - 1], 0);
    Program({0, 0, 63, 1, 16, kvx::kMrEngineOn, kvx::kMrMirrorVertical, 0, 0, 64, 64});
    Field(b);
    EXPECT_EQ(b.CaptureFieldsRefused(), 2u);
    EXPECT_EQ(b.Vram()[64], 0);
    // With the engine off nothing is written or refused.
    Program({0, 0, 63, 1, 16, 0, 0, 0, 0, 0x1000, 0x1000});
    Field(b);
    EXPECT_EQ(b.CaptureFieldsWritten(), 0u);
    EXPECT_EQ(b.CaptureFieldsRefused(), 2u);
}

TEST(BoardCapture, SyncReadsOneInTheBlankingAtAFieldsStart) {
    BoardConfig config;
    config.fieldMicroseconds = 20000; // 625 lines: the blanking is 20000 x 20 / 262 = 1,526 us
    Board b(config);
    Field(b);
    EXPECT_EQ(ReadMr(kvx::kMrVideoStatus) & kvx::kMrSyncIndication, kvx::kMrSyncIndication);
    plat::ClockAdvance(1525 * plat::kTicksPerMicrosecond);
    EXPECT_EQ(ReadMr(kvx::kMrVideoStatus) & kvx::kMrSyncIndication, kvx::kMrSyncIndication);
    plat::ClockAdvance(2 * plat::kTicksPerMicrosecond);
    EXPECT_EQ(ReadMr(kvx::kMrVideoStatus) & kvx::kMrSyncIndication, 0);
    // Field N + 1 is odd when N is even: the board starts in an odd field.
    EXPECT_EQ((ReadMr(kvx::kMrVideoStatus) & kvx::kMrFieldIndication) != 0,
              b.VideoFields() % 2 == 0);
}

// ---- the capture driver's entries --------------------------------------------------------------

TEST(BoardCapture, TheBusInterfaceTakesTheChipFormOfAHeaderToo) {
    BoardConfig config;
    config.dmaMode = 1;
    Board b(config);
    const kvx::MiniportSharedBlock* s = b.Shared();
    // The capture driver's form: the FIFO gets the chip header of the whole list, the ring slot
    // one qword less for the block's pad.
    auto* batch = reinterpret_cast<std::uint32_t*>(b.Memory().BusMem());
    const std::uint32_t words[] = {
        kvx::kCmdStoreDword,
        boardtest::SharedField(b, offsetof(kvx::MiniportSharedBlock, ul2DCompleted)),
        6,
        kvx::kCmdNop,
        kvx::kCmdNop,
        kvx::kCmdNop};
    std::memcpy(batch, words, sizeof words);
    boardtest::Commit(b, kvx::kRegBus2DFifo, kvx::kRingEntryChip | 2, s->ulBusMemDevice);
    boardtest::Commit(b, kvx::kReg2DRingSlot, kvx::kRingEntryChip | 1, s->ulBus2DOutput);
    EXPECT_TRUE(b.StreamErrors().empty());
    EXPECT_EQ(s->ul2DCompleted.Load(), 6u);
}

TEST(BoardCapture, WordsOfTwoWritersMixedInOneSlotAreStreamErrors) {
    Board b;
    const std::uint32_t fence =
        boardtest::SharedField(b, offsetof(kvx::MiniportSharedBlock, ul2DCompleted));
    std::uint32_t dwords = 0;
    const std::uint32_t first =
        boardtest::PutBatch(b, 0x100000, boardtest::Fence(fence, 2), &dwords);
    const std::uint32_t second = boardtest::PutBatch(b, 0x100100, boardtest::Fence(fence, 4));
    // Writer 1's header, writer 2's header, writer 1's address, writer 2's address.
    boardtest::WriteReg(b, kvx::kReg2DRingSlot, boardtest::ChipHeader(dwords));
    boardtest::WriteReg(b, kvx::kReg2DRingSlot, boardtest::ChipHeader(dwords));
    boardtest::WriteReg(b, kvx::kReg2DRingSlot + 4, first);
    boardtest::WriteReg(b, kvx::kReg2DRingSlot + 4, second);
    const std::vector<board::StreamError> errors = b.StreamErrors();
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NE(errors[0].text.find("replaced"), std::string::npos) << errors[0].text;
    EXPECT_NE(errors[1].text.find("without a header"), std::string::npos) << errors[1].text;
    EXPECT_EQ(b.EntriesExecuted(board::kRing2D), 1u) << "only the address after a header commits";
    EXPECT_EQ(b.Shared()->ul2DCompleted.Load(), 2u);
}

} // namespace
