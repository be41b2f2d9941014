// kvxcap32's tuner driver over the real kvxi2c on the board's tuner model: the channel range by
// input, the four programming bytes of the plans' channels on the bus, the lock test on the status
// byte, the settling wait, and the current channel after failures. The bytes are the plans'
// dividers (32 x (vision carrier + 45.75 MHz)), the control byte and the band byte.
#include <gtest/gtest.h>

#include <cstdio>

#include "tests/capture/user/chip_fixture.h"

namespace kvxtest {
namespace {

using namespace kvxcap32;

class TunerDriverTest : public ChipDriverTest {
protected:
    // The programming write and the status read the tuner gets for these bytes.
    static std::string Traffic(BYTE n1, BYTE n0, BYTE band, BYTE status) {
        char text[96];
        std::snprintf(text, sizeof text, "S C2+ %02X+ %02X+ CA+ %02X+ P S C2+ P S C3+ r%02X. P", n1,
                      n0, band, status);
        return text;
    }
};

TEST_F(TunerDriverTest, TheRangeFollowsTheInputAndOutsideItNothingIsSent) {
    DWORD minimum = 0, maximum = 0;
    for (BYTE input : {kInputComposite, kInputTunerBroadcast, kInputTunerCable}) {
        ASSERT_EQ(HwVD_SetVideoSource(input), ERROR_SUCCESS);
        EXPECT_EQ(TVT_ChannelMinMax(&minimum, &maximum), ERROR_SUCCESS);
        EXPECT_EQ(minimum, 2u);
        EXPECT_EQ(maximum, input == kInputTunerCable ? 125u : 69u);
    }
    ASSERT_EQ(HwVD_SetVideoSource(kInputTunerBroadcast), ERROR_SUCCESS);
    Board().ClearI2cLog();
    for (DWORD channel : {0u, 1u, 70u, 125u, 0xFFFFFFFFu}) {
        EXPECT_EQ(TVT_SetChannel(channel), kTunerOutOfRange) << channel;
    }
    EXPECT_EQ(Transcript(), "") << "no bus traffic";
    DWORD current = 0;
    EXPECT_EQ(TVT_GetChannel(&current), ERROR_SUCCESS);
    EXPECT_EQ(current, 2u);
}

TEST_F(TunerDriverTest, ChannelsOfBothPlansProgramTheirBytesAndLock) {
    struct Case {
        BYTE input;
        DWORD channel;
        BYTE n1, n0, band;
        DWORD carrierKhz;
    };
    const Case cases[] = {
        {kInputTunerBroadcast, 69, 0x69, 0xE0, 0x30, 801'250},
        {kInputTunerBroadcast, 2, 0x0C, 0xA0, 0xA0, 55'250},
        {kInputComposite, 7, 0x1B, 0xA0, 0x90, 175'250},
        {kInputTunerCable, 125, 0x69, 0xA0, 0x30, 799'250},
        {kInputTunerCable, 95, 0x11, 0x20, 0xA0, 91'250},
        {kInputTunerCable, 2, 0x0C, 0xA0, 0xA0, 55'250},
        {kInputTunerCable, 14, 0x14, 0xE0, 0x90, 121'250},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "input " << int{c.input} << " channel " << c.channel);
        ASSERT_EQ(HwVD_SetVideoSource(c.input), ERROR_SUCCESS);
        Board().Tuner().SetStatus(std::nullopt);
        Board().ClearI2cLog();
        const plat::ClockTime start = plat::ClockNow();
        EXPECT_EQ(TVT_SetChannel(c.channel), ERROR_SUCCESS);
        EXPECT_GE(plat::ClockNow() - start, 750 * plat::kTicksPerMillisecond) << "settled";
        // Locked and centred; the first read after power-on also carries the power-on flag.
        const BYTE status = &c == &cases[0] ? 0xC2 : 0x42;
        EXPECT_EQ(Transcript(), Traffic(c.n1, c.n0, c.band, status));
        EXPECT_EQ(Board().Tuner().VisionCarrierKhz(), c.carrierKhz);
        DWORD current = 0;
        TVT_GetChannel(&current);
        EXPECT_EQ(current, c.channel);
    }
}

TEST_F(TunerDriverTest, LockNeedsBit6AndAWindowBit) {
    struct Case {
        BYTE status;
        DWORD result;
    };
    const Case cases[] = {{0x40, kTunerNoLock},  {0x41, ERROR_SUCCESS}, {0x42, ERROR_SUCCESS},
                          {0x43, ERROR_SUCCESS}, {0x44, kTunerNoLock},  {0x03, kTunerNoLock},
                          {0xC1, ERROR_SUCCESS}};
    DWORD channel = 3;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "status 0x" << std::hex << int{c.status});
        Board().Tuner().SetStatus(c.status);
        EXPECT_EQ(TVT_SetChannel(channel), c.result);
        DWORD current = 0;
        TVT_GetChannel(&current);
        EXPECT_EQ(current, channel) << "the channel is current even without lock";
        ++channel;
    }
}

TEST_F(TunerDriverTest, AFailedProgrammingKeepsTheChannelAndAMissingTunerDoesNotLock) {
    ASSERT_EQ(TVT_SetChannel(5), ERROR_SUCCESS);
    const HANDLE device = hDriver;
    hDriver = INVALID_HANDLE_VALUE; // every request refused
    EXPECT_EQ(TVT_SetChannel(6), ERROR_INVALID_HANDLE);
    hDriver = device;
    DWORD current = 0;
    TVT_GetChannel(&current);
    EXPECT_EQ(current, 5u);

    // A tuner that does not answer: its write is not reported, its status read fails.
    Board().I2c().SetAbsent(kvx::kI2cTvTuner, true);
    EXPECT_EQ(TVT_SetChannel(8), kTunerNoLock);
    TVT_GetChannel(&current);
    EXPECT_EQ(current, 8u);
    Board().I2c().SetAbsent(kvx::kI2cTvTuner, false);
}

} // namespace
} // namespace kvxtest
