// kvxcap32's decoder and camera-chip driver over the real kvxi2c on the board's decoder model:
// the scaling registers of the cases the decoder's own tables give, the standards, inputs and
// picture controls, the status reads, and a decoder that does not answer. Expected bytes come
// from the decoder's scaling rules worked by hand (crop = bits 9-8 of vertical delay, vertical
// active, horizontal delay and horizontal active; delay = 2 x ceil(D x width / 2P)).
#include <gtest/gtest.h>

#include <cstdio>
#include <utility>
#include <vector>

#include "platform/kernel/clock.h"
#include "tests/board/board_harness.h"
#include "tests/capture/user/chip_fixture.h"

namespace kvxtest {
namespace {

using namespace kvxcap32;

class DecoderDriverTest : public ChipDriverTest {};

TEST_F(DecoderDriverTest, ScalingWritesTheCropScaleAndFilterRegisters) {
    struct Case {
        DWORD standard;
        DWORD width, height;
        BYTE run[7]; // registers 0x03-0x09
        std::uint16_t vscale;
        BYTE vfilter;
        BYTE hfilter;
    };
    const Case cases[] = {
        // NTSC: P 754, D 135, 240 lines; 640 wide: delay 2 x ceil(86400 / 1508) = 116 (0x74).
        {kStdNtsc, 640, 480, {0x12, 0x17, 0xF4, 0x74, 0x80, 0x02, 0xDD}, 0x0000, 0, 0},
        {kStdNtsc, 320, 480, {0x11, 0x17, 0xF4, 0x3A, 0x40, 0x15, 0xC0}, 0x0000, 0, 0},
        // 120 lines a field: scale 0x200 - 240 x 512 / 120 = -0x200, 13 bits 0x1E00.
        {kStdNtsc, 320, 240, {0x11, 0x17, 0xF4, 0x3A, 0x40, 0x15, 0xC0}, 0x1E00, 0, 0},
        // 60 lines: 0x200 - 2048 = 0x1A00. 160 <= 182 and 60 <= 96 lines: filter 3; delay
        // 2 x ceil(21600 / 1508) = 30.
        {kStdNtsc, 160, 120, {0x10, 0x17, 0xF4, 0x1E, 0xA0, 0x3B, 0x35}, 0x1A00, 3, 0},
        // 240 <= 182 fails: no filter although 60 lines would allow it; the rule's scale
        // 754 x 4096 / 240 - 4096 = 0x2244.
        {kStdNtsc, 240, 120, {0x10, 0x17, 0xF4, 0x2C, 0xF0, 0x22, 0x44}, 0x1A00, 0, 0},
        // Clamped to 748 x 240 (scale 0) and to 48 x 32 lines (0x200 - 3840 = 0x1300).
        {kStdNtsc, 2000, 1000, {0x12, 0x17, 0xF4, 0x86, 0xEC, 0x00, 0x00}, 0x0000, 0, 0},
        {kStdNtsc, 10, 10, {0x10, 0x17, 0xF4, 0x0A, 0x30, 0xED, 0x19}, 0x1300, 3, 0},
        // PAL: P 922, D 186, 284 lines; 144 lines: 0x200 - 145408 / 144 = 0x1E0F; delay 78.
        {kStdPal, 384, 288, {0x21, 0x17, 0x38, 0x4E, 0x80, 0x16, 0x52}, 0x1E0F, 0, 0},
        // SECAM takes the PAL record; the horizontal filter by width against 922 / 7 = 131.
        // The rule's scales: 922 x 4096 / 100 - 4096 = 0x8385, / 320: 0x1E19.
        {kStdSecam, 100, 288, {0x20, 0x17, 0x38, 0x16, 0x64, 0x83, 0x85}, 0x1E0F, 0, 3},
        {kStdSecam, 320, 288, {0x21, 0x17, 0x38, 0x42, 0x40, 0x1E, 0x19}, 0x1E0F, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "standard 0x" << std::hex << c.standard << std::dec
                                        << " " << c.width << "x" << c.height);
        ASSERT_EQ(HwVD_SetTVFormat(c.standard), ERROR_SUCCESS);
        // The upper three bits of 0x13 are kept: set them all (the comb is among them).
        ASSERT_EQ(I2C_Write(kvx::kI2cVideoDecoder, kvx::kVdVScaleHi, 0xFF), ERROR_SUCCESS);
        EXPECT_EQ(HwVD_SetScale(c.width, c.height), ERROR_SUCCESS);
        for (int r = 0; r < 7; ++r) {
            EXPECT_EQ(Decoder(static_cast<BYTE>(0x03 + r)), c.run[r]) << "register " << 3 + r;
        }
        EXPECT_EQ(Decoder(kvx::kVdVScaleHi), 0xE0 | c.vscale >> 8);
        EXPECT_EQ(Decoder(kvx::kVdVScaleLo), c.vscale & 0xFF);
        EXPECT_EQ(Decoder(kvx::kVdTimingControl) & 3, c.vfilter);
        EXPECT_EQ((Decoder(kvx::kVdScalingLoop) >> 3) & 3, c.hfilter);
    }
}

TEST_F(DecoderDriverTest, AnAutomaticStandardScalesForTheSignalsLineCount) {
    ASSERT_EQ(HwVD_SetTVFormat(kStdAuto), ERROR_SUCCESS);
    Board().SetVideoSignal({true, true, 625});
    EXPECT_EQ(HwVD_SetScale(384, 288), ERROR_SUCCESS);
    EXPECT_EQ(gDecoderScaling.m_videoFormat, kStdPal);
    EXPECT_EQ(Decoder(kvx::kVdHScaleHi), 0x16) << "the PAL table";
    Board().SetVideoSignal({true, true, 525});
    EXPECT_EQ(HwVD_SetScale(640, 480), ERROR_SUCCESS);
    EXPECT_EQ(gDecoderScaling.m_videoFormat, kStdNtsc);
    EXPECT_EQ(Decoder(kvx::kVdHScaleLo), 0xDD) << "the NTSC table";
}

TEST_F(DecoderDriverTest, ScalingWaitsForTheLockReadAndTheRegisterRunIsOneWritePerRegister) {
    ASSERT_EQ(HwVD_SetTVFormat(kStdNtsc), ERROR_SUCCESS);
    Board().ClearI2cLog();
    const plat::ClockTime start = plat::ClockNow();
    EXPECT_EQ(HwVD_SetScale(640, 480), ERROR_SUCCESS);
    EXPECT_GE(plat::ClockNow() - start, 150 * plat::kTicksPerMillisecond);
    const std::string log = Transcript();
    EXPECT_NE(log.find("S 88+ 03+ 12+ P S 88+ 04+ 17+ P S 88+ 05+ F4+ P S 88+ 06+ 74+ P "
                       "S 88+ 07+ 80+ P S 88+ 08+ 02+ P S 88+ 09+ DD+ P"),
              std::string::npos)
        << log;
}

TEST_F(DecoderDriverTest, StandardsSetFormatCrystalScaleDelaysAndComb) {
    struct Case {
        DWORD standard;
        BYTE format; // 0x01 bits 4-0: crystal and format
        BYTE hscale[2], burst[2];
        int comb; // -1 unchanged
    };
    const Case cases[] = {
        {kStdNtsc, 0x09, {0x02, 0xAA}, {0x68, 0x5D}, 1},
        {kStdPal, 0x13, {0x03, 0x3C}, {0x7F, 0x72}, 1},
        {16, 0x13, {0x03, 0x3C}, {0x7F, 0x72}, 1},
        {kStdPalM, 0x0C, {0x02, 0xAC}, {0x68, 0x5D}, -1},
        {kStdPalN, 0x15, {0x03, 0x3C}, {0x7F, 0x72}, -1},
        {kStdSecam, 0x16, {0x03, 0x3C}, {0x7F, 0xA0}, 0},
        {kStdNtscJapan, 0x0A, {0x02, 0xAA}, {0x68, 0x5D}, 1},
        {kStdPalNCombination, 0x0F, {0x00, 0xF8}, {0x7F, 0x72}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "standard 0x" << std::hex << c.standard);
        // Mark the comb with the opposite of what the standard sets, and the multiplexer.
        ASSERT_EQ(I2C_Write(kvx::kI2cVideoDecoder, kvx::kVdVScaleHi, c.comb == 1 ? 0x00 : 0x40),
                  ERROR_SUCCESS);
        ASSERT_EQ(I2C_Write(kvx::kI2cVideoDecoder, kvx::kVdInputFormat, 0x40), ERROR_SUCCESS);
        EXPECT_EQ(HwVD_SetTVFormat(c.standard), ERROR_SUCCESS);
        EXPECT_EQ(Decoder(kvx::kVdInputFormat), 0x40 | c.format) << "multiplexer kept";
        EXPECT_EQ(Decoder(kvx::kVdHScaleHi), c.hscale[0]);
        EXPECT_EQ(Decoder(kvx::kVdHScaleLo), c.hscale[1]);
        EXPECT_EQ(Decoder(kvx::kVdBurstDelayA), c.burst[0]);
        EXPECT_EQ(Decoder(kvx::kVdBurstDelayB), c.burst[1]);
        const int comb = (Decoder(kvx::kVdVScaleHi) & kvx::kVdChromaComb) != 0 ? 1 : 0;
        EXPECT_EQ(comb, c.comb == -1 ? 1 : c.comb);
        DWORD format = 9;
        EXPECT_EQ(HwVD_GetTVFormat(&format), ERROR_SUCCESS);
        EXPECT_EQ(format, c.format & 7u);
    }
    // Automatic: format 0 and both crystals, nothing else written.
    Board().ClearI2cLog();
    EXPECT_EQ(HwVD_SetTVFormat(kStdAuto), ERROR_SUCCESS);
    EXPECT_EQ(Decoder(kvx::kVdInputFormat) & 0x1F, 0x18);
    EXPECT_EQ(Transcript().find("S 88+ 08+"), std::string::npos);
    // A standard the decoder does not serve: read, then nothing written.
    Board().ClearI2cLog();
    EXPECT_EQ(HwVD_SetTVFormat(3), kVdUnsupported);
    EXPECT_EQ(Transcript(), "S 88+ 01+ P S 89+ r58. P");
}

TEST_F(DecoderDriverTest, InputsSetMultiplexerLumaChromaAndConverter) {
    struct Case {
        BYTE input;
        BYTE mux;
        bool lumaChroma;
        bool asleep;
    };
    const Case cases[] = {{0, 3, false, true},
                          {1, 1, true, false},
                          {2, 0, false, true},
                          {4, 2, false, true},
                          {5, 2, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "input " << int{c.input});
        EXPECT_EQ(HwVD_SetVideoSource(c.input), ERROR_SUCCESS);
        EXPECT_EQ((Decoder(kvx::kVdInputFormat) >> 5) & 3, c.mux);
        EXPECT_EQ((Decoder(kvx::kVdControl) & kvx::kVdControlLumaChroma) != 0, c.lumaChroma);
        EXPECT_EQ((Decoder(kvx::kVdConverter) & kvx::kVdChromaSleep) != 0, c.asleep);
        BYTE input = 0xEE;
        EXPECT_EQ(HwVD_GetVideoSource(&input), ERROR_SUCCESS);
        EXPECT_EQ(input, c.input);
    }
    Board().ClearI2cLog();
    EXPECT_EQ(HwVD_SetVideoSource(3), kVdUnsupported);
    EXPECT_EQ(VideoSrc, 5) << "the input stays";
    char reads[128];
    std::snprintf(
        reads, sizeof reads,
        "S 88+ 01+ P S 89+ r%02X. P S 88+ 0B+ P S 89+ r%02X. P S 88+ 1A+ P S 89+ r%02X. P",
        Decoder(kvx::kVdInputFormat), Decoder(kvx::kVdControl), Decoder(kvx::kVdConverter));
    EXPECT_EQ(Transcript(), reads) << "three reads, nothing written";
}

TEST_F(DecoderDriverTest, PictureControlsAndTheirGetters) {
    EXPECT_EQ(HwVD_SetSaturation(127), ERROR_SUCCESS);
    // U = 254 (bit 1 clear), V = 254 x 100 / 141 = 180.
    EXPECT_EQ(Decoder(kvx::kVdControl) & 3, 0);
    EXPECT_EQ(Decoder(kvx::kVdSatULo), 254);
    EXPECT_EQ(Decoder(kvx::kVdSatVLo), 180);
    LONG value = 0;
    EXPECT_EQ(HwVD_GetSaturation(&value), ERROR_SUCCESS);
    EXPECT_EQ(value, 127);
    // U = 400 (bit 1, 0x90), V = 283 (bit 0, 0x1B).
    EXPECT_EQ(HwVD_SetSaturation(200), ERROR_SUCCESS);
    EXPECT_EQ(Decoder(kvx::kVdControl) & 3, 3);
    EXPECT_EQ(Decoder(kvx::kVdSatULo), 0x90);
    EXPECT_EQ(Decoder(kvx::kVdSatVLo), 0x1B);
    EXPECT_EQ(HwVD_GetSaturation(&value), ERROR_SUCCESS);
    EXPECT_EQ(value, 200);

    EXPECT_EQ(HwVD_SetContrast(300), ERROR_SUCCESS);
    EXPECT_NE(Decoder(kvx::kVdControl) & kvx::kVdControlContrast8, 0);
    EXPECT_EQ(Decoder(kvx::kVdContrastLo), 0x2C);
    EXPECT_EQ(HwVD_GetContrast(&value), ERROR_SUCCESS);
    EXPECT_EQ(value, 300);
    EXPECT_EQ(HwVD_SetContrast(-1), ERROR_SUCCESS) << "0xFFFF as 16 bits is above 255";
    EXPECT_EQ(HwVD_GetContrast(&value), ERROR_SUCCESS);
    EXPECT_EQ(value, 511);

    EXPECT_EQ(HwVD_SetBrightness(-5), ERROR_SUCCESS);
    EXPECT_EQ(Decoder(kvx::kVdBrightness), 0xFB);
    EXPECT_EQ(HwVD_GetBrightness(&value), ERROR_SUCCESS);
    EXPECT_EQ(value, -5);
    EXPECT_EQ(HwVD_SetHue(200), ERROR_SUCCESS);
    EXPECT_EQ(HwVD_GetHue(&value), ERROR_SUCCESS);
    EXPECT_EQ(value, 200);
    EXPECT_EQ(Decoder(kvx::kVdControl) & 3, 3) << "the saturation bits stayed";
}

TEST_F(DecoderDriverTest, InitStartsTheDecoderAndResetRestoresIt) {
    EXPECT_EQ(HwVD_Init(), ERROR_SUCCESS);
    EXPECT_EQ((Decoder(kvx::kVdInputFormat) >> 5) & 3, 3) << "composite input";
    EXPECT_EQ(Decoder(kvx::kVdTimingControl) & 0x60, 0x60);
    EXPECT_NE(Decoder(kvx::kVdOutputPolarity) & kvx::kVdOutputEnable, 0);
    EXPECT_EQ(HwVD_SetSyncPolarity(1, 0), ERROR_SUCCESS);
    EXPECT_EQ(Decoder(kvx::kVdOutputPolarity) & 5, 4);
    EXPECT_EQ(SetOutputTo16bit(1), ERROR_SUCCESS);
    EXPECT_EQ(IsOutput16bit(), 1u);
    EXPECT_EQ(SetOutputTo16bit(2), ERROR_SUCCESS) << "only 1 sets it";
    EXPECT_EQ(IsOutput16bit(), 0u);
    BYTE id = 0;
    EXPECT_EQ(HwVD_GetPartID(&id), ERROR_SUCCESS);
    EXPECT_EQ(id >> 4, kvx::kVdPartNumber);
    EXPECT_EQ(HwVD_Reset(), ERROR_SUCCESS);
    EXPECT_EQ(Board().Decoder().Resets(), 1u);
    EXPECT_EQ(Decoder(kvx::kVdOutputPolarity) & kvx::kVdOutputEnable, 0);
}

// The capture engine's window programmed 1:1 (no chip scaling, pitch 2 bytes a pixel) over the
// decoder's output, at video-memory offset `offset`; one field of each parity ends.
void CaptureDecoderOutput(board::Board& b, std::uint32_t width, std::uint32_t height,
                          std::uint32_t offset) {
    auto mr = [](std::uint8_t index, std::uint32_t value) {
        boardtest::WritePair(kvx::kPortIndex3D2, index, static_cast<std::uint8_t>(value));
    };
    auto mr2 = [&](std::uint8_t index, std::uint32_t value) {
        mr(index, value & 0xFF);
        mr(static_cast<std::uint8_t>(index + 1), value >> 8);
    };
    mr2(kvx::kMrLeft, 0);
    mr2(kvx::kMrTop, 0);
    mr2(kvx::kMrRight, width - 1);
    mr2(kvx::kMrBottom, height - 1);
    mr(kvx::kMrPitch, 2 * width / kvx::kMrPitchUnit - 1);
    for (std::uint8_t first : {kvx::kMrAddress1, kvx::kMrAddress2}) {
        for (std::uint8_t i = 0; i < 3; ++i)
            mr(static_cast<std::uint8_t>(first + i), offset >> (8 * i));
    }
    mr(kvx::kMrMirror, 0);
    mr(kvx::kMrEngineControl, kvx::kMrEngineOn);
    for (int field = 0; field < 2; ++field)
        plat::ClockAdvance(plat::ClockTime{b.FieldMicroseconds()} * plat::kTicksPerMicrosecond);
}

// The scaling the driver programs for each size it offers makes the decoder deliver the whole
// test picture: its eight 90-column bars over 754 samples (NTSC) share the width, each about
// 90 x width / 754 pixels (an edge within two pixels: the first whole column, and the table's
// scale, which is truncated or the decoder's own), black after the last; and its 480 lines share
// the height, the grey box of lines 96-143 landing on lines 96 x height / 480 to 144 x height /
// 480. Expected bar edges are those fractions, computed here from the picture's layout, not from
// the decoder's registers.
TEST_F(DecoderDriverTest, TheScaledPictureHoldsTheWholeBarPattern) {
    constexpr std::uint8_t kBarY[] = {235, 210, 170, 145, 106, 81, 41, 16};
    constexpr std::uint32_t kOffset = 8u << 20;
    ASSERT_EQ(HwVD_SetTVFormat(kStdNtsc), ERROR_SUCCESS);
    for (const auto& [width, height] : {std::pair{320u, 240u}, {640u, 480u}, {160u, 120u}}) {
        SCOPED_TRACE(testing::Message() << width << " x " << height);
        ASSERT_EQ(HwVD_SetScale(width, height), ERROR_SUCCESS);
        CaptureDecoderOutput(Board(), width, height, kOffset);
        const std::uint8_t* frame = Board().Vram() + kOffset;
        // Line 1 (line 0 carries the field's number): runs of equal Y.
        const std::uint8_t* line = frame + 2 * width;
        std::vector<std::pair<std::uint8_t, std::uint32_t>> runs; // Y, first column
        for (std::uint32_t x = 0; x < width; ++x) {
            if (runs.empty() || runs.back().first != line[2 * x])
                runs.emplace_back(line[2 * x], x);
        }
        ASSERT_EQ(runs.size(), 8u) << "eight bars, the last running into the black beyond";
        for (std::uint32_t k = 0; k < 8; ++k) {
            EXPECT_EQ(runs[k].first, kBarY[k]) << "bar " << k;
            const double edge = 90.0 * k * width / 754.0;
            EXPECT_NEAR(runs[k].second, edge, 2.0) << "bar " << k;
        }
        // The grey box (Y 126) on its lines, and not on the lines around them.
        auto grey = [&](std::uint32_t y) {
            for (std::uint32_t x = 0; x < width; ++x) {
                if (frame[y * 2 * width + 2 * x] == 126)
                    return true;
            }
            return false;
        };
        const std::uint32_t first = 96 * height / 480, end = 144 * height / 480;
        EXPECT_FALSE(grey(first - 1));
        EXPECT_TRUE(grey(first));
        EXPECT_TRUE(grey(end - 1));
        EXPECT_FALSE(grey(end));
    }
}

TEST_F(DecoderDriverTest, StatusReadsFollowTheSignal) {
    DWORD lines = 1, locked = 7;
    Board().SetVideoSignal({true, true, 625});
    EXPECT_EQ(HwVD_NumberOfLines(&lines), ERROR_SUCCESS);
    EXPECT_EQ(lines, 625u);
    const plat::ClockTime start = plat::ClockNow();
    EXPECT_EQ(HorizontalLocked(&locked), ERROR_SUCCESS);
    EXPECT_EQ(locked, 1u);
    EXPECT_GE(plat::ClockNow() - start, 150 * plat::kTicksPerMillisecond);
    Board().SetVideoSignal({true, false, 525});
    EXPECT_EQ(HwVD_NumberOfLines(&lines), ERROR_SUCCESS);
    EXPECT_EQ(lines, 525u);
    EXPECT_EQ(HorizontalLocked(&locked), ERROR_SUCCESS);
    EXPECT_EQ(locked, 0u);
    Board().SetVideoSignal({false, true, 625});
    EXPECT_EQ(HwVD_NumberOfLines(&lines), ERROR_SUCCESS);
    EXPECT_EQ(lines, 0u);
}

TEST_F(DecoderDriverTest, CameraChipsTakeBalanceAndGain) {
    EXPECT_EQ(HwCC_SetRedBalance(0x1234), ERROR_SUCCESS);
    EXPECT_EQ(HwCC_SetBlueBalance(0x56), ERROR_SUCCESS);
    EXPECT_EQ(Board().CameraBalanceChip().RedBalance(), 0x34);
    EXPECT_EQ(Board().CameraBalanceChip().BlueBalance(), 0x56);
    EXPECT_EQ(HwCC_SetAutoGain(1), ERROR_SUCCESS);
    EXPECT_TRUE(Board().CameraGainChip().AutomaticGain());
    EXPECT_EQ(HwCC_SetAutoGain(0), ERROR_SUCCESS);
    EXPECT_FALSE(Board().CameraGainChip().AutomaticGain());
}

class MissingDecoderTest : public ChipDriverTest {
protected:
    board::BoardConfig Config() override {
        board::BoardConfig config;
        config.videoDecoderFitted = false;
        config.cameraChipsFitted = false;
        return config;
    }
};

TEST_F(MissingDecoderTest, ReadsFailScalingChangesNothingAndTheBusStaysUsable) {
    BYTE id = 0xEE;
    EXPECT_EQ(HwVD_GetPartID(&id), ERROR_GEN_FAILURE);
    EXPECT_EQ(id, 0xEE);
    DWORD lines = 7;
    EXPECT_EQ(HwVD_NumberOfLines(&lines), ERROR_GEN_FAILURE);
    EXPECT_EQ(lines, 0u);
    EXPECT_EQ(HwVD_SetVideoSource(1), ERROR_GEN_FAILURE);
    EXPECT_EQ(HwCC_SetAutoGain(1), ERROR_GEN_FAILURE) << "the gain chip cannot be read";
    Board().ClearI2cLog();
    EXPECT_EQ(HwVD_SetScale(640, 480), ERROR_SUCCESS);
    EXPECT_EQ(Transcript().find("03+"), std::string::npos) << "no register written";
    EXPECT_EQ(gDecoderScaling.m_ptrVideoIn, nullptr);

    // Another client (the TV-output driver's kind) still takes and releases the bus lock.
    Client other = OpenClient(u"kvxi2c", false);
    const kvx::I2C_LockRequest lock{kvx::kI2cLockClientA};
    EXPECT_TRUE(other.Ioctl(kvx::IOCTL_I2C_OPEN_DEVICE, &lock, sizeof lock, 0).ok);
    EXPECT_TRUE(other.Ioctl(kvx::IOCTL_I2C_CLOSE_DEVICE, &lock, sizeof lock, 0).ok);
}

} // namespace
} // namespace kvxtest
