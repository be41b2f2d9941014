// The capture path's chips on the board's I2C bus, driven by the bit-banging master: the video
// decoder (read-only status and identification, the reset register, the line system its format
// gives the video port), the tuner (its four-byte programming, lock by divider and band, the
// power-on flag, the status a test sets) and the camera-control chips.
#include <gtest/gtest.h>

#include <vector>

#include "board/board.h"
#include "kvx/videochips.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/system.h"
#include "tests/board/i2c_master.h"

namespace {

using kvxtest::Master;
using Bytes = std::vector<std::uint8_t>;

class DecoderTest : public ::testing::Test {
protected:
    void SetUp() override { bus_.Attach(kvx::kI2cVideoDecoder, &decoder_); }
    std::uint8_t ReadRegister(std::uint8_t reg) {
        const Bytes bytes = m_.ReadRegisters(kvx::kI2cVideoDecoder, reg, 1);
        return bytes.empty() ? 0xEE : bytes[0];
    }
    void WriteRegister(std::uint8_t reg, std::uint8_t value) {
        ASSERT_TRUE(m_.WriteTransfer(kvx::kI2cVideoDecoder, {reg, value}));
    }

    std::vector<std::uint32_t> lineSystems_;
    board::I2cBus bus_;
    board::VideoDecoder decoder_{board::VideoSignal{},
                                 [this](std::uint32_t lines) { lineSystems_.push_back(lines); }};
    Master m_{bus_};
};

TEST_F(DecoderTest, StatusFollowsTheInputSignal) {
    struct Case {
        board::VideoSignal signal;
        std::uint8_t status;
    };
    // Bit 7 present, bit 6 horizontal lock, bit 4 625 lines; lock and lines only with a signal.
    const Case cases[] = {
        {{true, true, 525}, 0xC0},  {{true, true, 625}, 0xD0},  {{true, false, 625}, 0x90},
        {{true, false, 525}, 0x80}, {{false, true, 625}, 0x00}, {{false, false, 525}, 0x00},
    };
    for (const Case& c : cases) {
        decoder_.SetSignal(c.signal);
        EXPECT_EQ(ReadRegister(kvx::kVdStatus), c.status)
            << "present " << c.signal.present << " locked " << c.signal.locked << " lines "
            << c.signal.lines;
    }
}

// The scaling registers pick the picture's sample and line behind an output pixel: HSCALE in
// 1/4096 added per pixel, VSCALE a 13-bit two's-complement step in 1/512 (512 - VSCALE); the
// upper three bits of 0x13 are not part of it; a step of 0 or less counts as 1/512; a reset
// brings back 1:1. Worked values: HSCALE 0x15C0 (5,568) makes pixel 100 sample
// 100 x 9,664 / 4,096 = 235; VSCALE 0x1E00 (-512) makes line 7 line 14; 0x1300 (-3,328) line 7
// line 7 x 3,840 / 512 = 52; 0x0100 (+256) line 7 line 3; 0x0FFF (+4,095) line 1000 line 1.
TEST_F(DecoderTest, ScalingPicksTheSampleAndLineBehindAnOutputPixel) {
    EXPECT_EQ(decoder_.SampleOfColumn(719), 719u) << "1:1 at power-on";
    EXPECT_EQ(decoder_.LineOfRow(479), 479u);
    WriteRegister(kvx::kVdHScaleHi, 0x15);
    WriteRegister(kvx::kVdHScaleLo, 0xC0);
    EXPECT_EQ(decoder_.SampleOfColumn(100), 235u);
    EXPECT_EQ(decoder_.SampleOfColumn(0), 0u);
    const struct {
        std::uint8_t high, low;
        std::uint32_t row, line;
    } cases[] = {
        {0xFE, 0x00, 7, 14}, // the comb and the upper bits set: 0x1E00
        {0x13, 0x00, 7, 52}, {0x01, 0x00, 7, 3}, {0x0F, 0xFF, 1000, 1}, {0x00, 0x00, 7, 7},
    };
    for (const auto& c : cases) {
        WriteRegister(kvx::kVdVScaleHi, c.high);
        WriteRegister(kvx::kVdVScaleLo, c.low);
        EXPECT_EQ(decoder_.LineOfRow(c.row), c.line)
            << std::hex << "VSCALE 0x" << int(c.high) << " 0x" << int(c.low);
    }
    WriteRegister(kvx::kVdSoftwareReset, 0);
    EXPECT_EQ(decoder_.SampleOfColumn(100), 100u);
}

TEST_F(DecoderTest, RegistersReadBackExceptTheReadOnlyOnesAndResetRestoresThem) {
    EXPECT_EQ(ReadRegister(kvx::kVdIdentification) >> 4, kvx::kVdPartNumber);
    const std::uint8_t identification = ReadRegister(kvx::kVdIdentification);
    const std::uint8_t powerOnContrast = ReadRegister(kvx::kVdContrastLo);

    // One run over the whole file: every writable register takes its byte.
    Bytes run = {0x00};
    for (std::uint8_t r = 0; r < 0x1F; ++r) {
        run.push_back(static_cast<std::uint8_t>(0x40 + r));
    }
    ASSERT_TRUE(m_.WriteTransfer(kvx::kI2cVideoDecoder, run));
    const Bytes back = m_.ReadRegisters(kvx::kI2cVideoDecoder, 0x01, 0x1E);
    ASSERT_EQ(back.size(), 0x1Eu);
    for (std::uint8_t r = 1; r < 0x1F; ++r) {
        const std::uint8_t expected =
            r == kvx::kVdIdentification ? identification : static_cast<std::uint8_t>(0x40 + r);
        EXPECT_EQ(back[r - 1], expected) << "register 0x" << std::hex << int{r};
    }
    EXPECT_EQ(ReadRegister(kvx::kVdStatus), 0xC0) << "status stays the signal's";
    EXPECT_EQ(ReadRegister(0x20), 0x00) << "nothing beyond 0x1F";

    WriteRegister(kvx::kVdSoftwareReset, 0x5A);
    EXPECT_EQ(decoder_.Resets(), 1u);
    EXPECT_EQ(ReadRegister(kvx::kVdContrastLo), powerOnContrast);
    EXPECT_EQ(ReadRegister(kvx::kVdInputFormat) & kvx::kVdFormatMask, kvx::kVdFormatAuto);
}

TEST_F(DecoderTest, TheFormatCodeChoosesTheLineSystem) {
    EXPECT_EQ(lineSystems_, (std::vector<std::uint32_t>{525})) << "told once at power-on";
    struct Case {
        std::uint8_t format;
        std::uint32_t signalLines;
        std::uint32_t lines;
    };
    // Codes 1, 2, 4 are the 525-line standards, 3, 5, 6, 7 the 625-line ones; automatic (0)
    // follows the signal.
    const Case cases[] = {{1, 625, 525}, {2, 625, 525}, {3, 525, 625}, {4, 625, 525}, {5, 525, 625},
                          {6, 525, 625}, {7, 525, 625}, {0, 625, 625}, {0, 525, 525}};
    for (const Case& c : cases) {
        decoder_.SetSignal({true, true, c.signalLines});
        WriteRegister(kvx::kVdInputFormat, static_cast<std::uint8_t>(0x58 | c.format));
        EXPECT_EQ(decoder_.LineSystem(), c.lines) << "format " << int{c.format};
    }
    lineSystems_.clear();
    WriteRegister(kvx::kVdSoftwareReset, 0);
    decoder_.SetSignal({true, true, 625});
    decoder_.SetSignal({false, false, 625});
    EXPECT_EQ(lineSystems_, (std::vector<std::uint32_t>{625})) << "only changes are told";
}

TEST(BoardDecoderTest, TheVideoPortRunsFieldsOfTheDecodersLineSystem) {
    plat::ResetSystem();
    board::Board board;
    Master m{board.I2c()};
    // Fields in ten seconds: 600 at 16,666 us, 500 at 20,000 us.
    auto fieldsIn10Seconds = [&] {
        const std::uint64_t before = board.VideoFields();
        plat::ClockAdvance(10'000 * plat::kTicksPerMillisecond);
        return static_cast<double>(board.VideoFields() - before);
    };
    EXPECT_EQ(board.FieldMicroseconds(), 16666u);
    EXPECT_NEAR(fieldsIn10Seconds(), 600, 1);
    ASSERT_TRUE(m.WriteTransfer(kvx::kI2cVideoDecoder, {kvx::kVdInputFormat, 0x5B})); // PAL
    EXPECT_EQ(board.FieldMicroseconds(), 20000u);
    EXPECT_NEAR(fieldsIn10Seconds(), 500, 1) << "the field under way ends at the old period";
    ASSERT_TRUE(m.WriteTransfer(kvx::kI2cVideoDecoder, {kvx::kVdInputFormat, 0x58})); // automatic
    board.SetVideoSignal({true, true, 625});
    EXPECT_EQ(board.FieldMicroseconds(), 20000u) << "automatic follows a 625-line signal";
    board.SetVideoSignal({true, true, 525});
    EXPECT_EQ(board.FieldMicroseconds(), 16666u);
}

TEST(BoardDecoderTest, ChipsLeftOffTheBoardDoNotAnswer) {
    plat::ResetSystem();
    board::BoardConfig config;
    config.videoDecoderFitted = false;
    config.cameraChipsFitted = false;
    board::Board board(config);
    Master m{board.I2c()};
    for (std::uint8_t address :
         {kvx::kI2cVideoDecoder, kvx::kI2cCameraBalance, kvx::kI2cCameraGain}) {
        EXPECT_FALSE(m.WriteTransfer(address, {0x01})) << std::hex << int{address};
    }
    EXPECT_TRUE(m.WriteTransfer(kvx::kI2cTvTuner, {0x0C, 0xA0, 0xCA, 0xA0}));
}

class TunerTest : public ::testing::Test {
protected:
    void SetUp() override { bus_.Attach(kvx::kI2cTvTuner, &tuner_); }
    std::uint8_t Status() {
        const Bytes bytes = m_.ReadBytes(kvx::kI2cTvTuner, 1);
        return bytes.empty() ? 0xEE : bytes[0];
    }

    board::I2cBus bus_;
    board::TvTuner tuner_;
    Master m_{bus_};
};

TEST_F(TunerTest, PowerOnIsReportedUntilTheFirstStatusRead) {
    EXPECT_EQ(Status(), kvx::kTunerStatusPowerOn);
    EXPECT_EQ(Status(), 0x00) << "nothing programmed: no lock";
}

TEST_F(TunerTest, LockNeedsAValidDividerInTheBandItsByteNames) {
    Status(); // past power-on
    struct Case {
        Bytes program;
        std::uint8_t status;
        const char* what;
    };
    // Dividers are 32 x (carrier + 45.75 MHz): 0x0CA0 is 55.25 MHz, 0x69E0 801.25 MHz, 0x14E0
    // 121.25 MHz (in the low and mid bands' overlap), 0x0180 below 45.75 MHz (no carrier).
    const Case cases[] = {
        {{0x0C, 0xA0, 0xCA, 0xA0}, 0x42, "low channel in the low band"},
        {{0x69, 0xE0, 0xCA, 0x30}, 0x42, "high channel in the high band"},
        {{0x14, 0xE0, 0xCA, 0x90}, 0x42, "in the overlap, mid band"},
        {{0x14, 0xE0, 0xCA, 0xA0}, 0x42, "in the overlap, low band"},
        {{0x0C, 0xA0, 0xCA, 0x30}, 0x00, "low channel in the high band"},
        {{0x69, 0xE0, 0xCA, 0x90}, 0x00, "high channel in the mid band"},
        {{0x0C, 0xA0, 0xCA, 0xB0}, 0x00, "two bands at once"},
        {{0x0C, 0xA0, 0xCB, 0xA0}, 0x00, "charge pump off"},
        {{0x0C, 0xA0, 0x4A, 0xA0}, 0x00, "control byte without bit 7"},
        {{0x01, 0x80, 0xCA, 0xA0}, 0x00, "divider below the carrier range"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(m_.WriteTransfer(kvx::kI2cTvTuner, c.program)) << c.what;
        EXPECT_EQ(Status(), c.status) << c.what;
    }
    EXPECT_EQ(tuner_.Programmings(), std::size(cases));
}

TEST_F(TunerTest, OnlyAWholeFourByteWriteProgramsIt) {
    ASSERT_TRUE(m_.WriteTransfer(kvx::kI2cTvTuner, {0x0C, 0xA0, 0xCA, 0xA0}));
    EXPECT_EQ(tuner_.Divider(), 0x0CA0);
    EXPECT_EQ(tuner_.VisionCarrierKhz(), 55'250u);
    EXPECT_FALSE(m_.WriteTransfer(kvx::kI2cTvTuner, {0x69, 0xE0, 0xCA, 0x30, 0x00}))
        << "a fifth byte is refused";
    EXPECT_EQ(tuner_.Divider(), 0x0CA0) << "a refused transfer programs nothing";
    ASSERT_TRUE(m_.WriteTransfer(kvx::kI2cTvTuner, {0x69, 0xE0}));
    EXPECT_EQ(tuner_.Divider(), 0x0CA0) << "two bytes program nothing";
    EXPECT_EQ(tuner_.Programmings(), 1u);
}

TEST_F(TunerTest, ATestMaySetTheStatusByte) {
    ASSERT_TRUE(m_.WriteTransfer(kvx::kI2cTvTuner, {0x0C, 0xA0, 0xCA, 0xA0}));
    tuner_.SetStatus(0x40);
    EXPECT_EQ(m_.ReadBytes(kvx::kI2cTvTuner, 3), (Bytes{0x40, 0x40, 0x40}));
    tuner_.SetStatus(std::nullopt);
    EXPECT_EQ(Status(), 0x42) << "its own status again, the power-on flag read by now";
}

TEST(CameraChipTest, BalanceAndGainRegistersKeepWhatTheyAreTold) {
    board::I2cBus bus;
    board::CameraControlChip balance(kvx::kI2cCameraBalance);
    board::CameraControlChip gain(kvx::kI2cCameraGain);
    bus.Attach(kvx::kI2cCameraBalance, &balance);
    bus.Attach(kvx::kI2cCameraGain, &gain);
    Master m{bus};
    EXPECT_EQ(m.ReadRegisters(kvx::kI2cCameraBalance, kvx::kCameraRedBalance, 2),
              (Bytes{0x80, 0x80}))
        << "neutral at power-on";
    EXPECT_FALSE(gain.AutomaticGain());

    ASSERT_TRUE(m.WriteTransfer(kvx::kI2cCameraBalance, {kvx::kCameraRedBalance, 0x12, 0x34}));
    EXPECT_EQ(balance.RedBalance(), 0x12);
    EXPECT_EQ(balance.BlueBalance(), 0x34);
    ASSERT_TRUE(m.WriteTransfer(kvx::kI2cCameraGain, {kvx::kCameraGainControl, 0x05}));
    EXPECT_TRUE(gain.AutomaticGain());
    EXPECT_EQ(m.ReadRegisters(kvx::kI2cCameraGain, kvx::kCameraGainControl, 1), (Bytes{0x05}));
    ASSERT_TRUE(m.WriteTransfer(kvx::kI2cCameraGain, {0x3F, 0x77, 0x66}));
    EXPECT_EQ(m.ReadRegisters(kvx::kI2cCameraGain, 0x3F, 2), (Bytes{0x77, 0x00}))
        << "nothing beyond 0x3F";
}

} // namespace
