// The colour path: the driver's palette at 8 bpp, DrvSetPalette, the gamma ramps through the
// vendor escape (applied to the palette at 8 bpp, loaded into the DAC's gamma path in the other
// depths), a failed DAC load, and the ramps kept in the registry across a driver reload.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "display/display.h"
#include "kvx/escapes.h"
#include "kvx/registers.h"
#include "platform/ddi/engine.h"
#include "tests/display/escape_client.h"
#include "tests/support/boot_fixture.h"

namespace {

using kvxtest::MakeDevMode;

// An indexed engine palette, colour i = {i, 255 - i, 3i} (each modulo 256).
class TestPalette {
public:
    explicit TestPalette(ULONG count = 256) {
        for (ULONG i = 0; i < count; ++i)
            colors_[i] = Red(i) | Green(i) << 8 | Blue(i) << 16;
        hpal_ = EngCreatePalette(PAL_INDEXED, count, colors_, 0, 0, 0);
    }
    ~TestPalette() { EngDeletePalette(hpal_); }
    TestPalette(const TestPalette&) = delete;
    TestPalette& operator=(const TestPalette&) = delete;
    HPALETTE Handle() const { return hpal_; }
    static BYTE Red(ULONG i) { return static_cast<BYTE>(i); }
    static BYTE Green(ULONG i) { return static_cast<BYTE>(255 - i); }
    static BYTE Blue(ULONG i) { return static_cast<BYTE>(3 * i); }

private:
    ULONG colors_[512];
    HPALETTE hpal_ = nullptr;
};

// Ramps: red inverted, green halved, blue constant 0x40.
BYTE RampRed(ULONG v) {
    return static_cast<BYTE>(255 - v);
}
BYTE RampGreen(ULONG v) {
    return static_cast<BYTE>(v / 2);
}
BYTE RampBlue(ULONG) {
    return 0x40;
}

kvx::VendorEscapeIn GammaRecord(ULONG flags) {
    kvx::VendorEscapeIn in{};
    in.ulCommand = in.ulArg1 = kvx::kVescSetGamma;
    in.ulArg2 = kvx::kVescTagGamma;
    in.ulArg3 = flags;
    for (ULONG v = 0; v < 256; ++v) {
        in.u.ajRamp[0][v] = RampRed(v);
        in.u.ajRamp[1][v] = RampGreen(v);
        in.u.ajRamp[2][v] = RampBlue(v);
    }
    return in;
}

class PaletteTest : public kvxtest::BootFixture {
protected:
    ULONG SetGamma(ULONG flags) {
        kvx::VendorEscapeIn in = GammaRecord(flags);
        return kvxtest::Vesc(Device(), in, nullptr);
    }
    bool GammaPathOn() {
        return (Board().ExtReg(kvx::kExtDacControl) & kvx::kDacControlGamma) != 0 &&
               (Board().ExtReg(kvx::kExtPixelControl) & kvx::kPixelControlGamma) != 0;
    }
    void ExpectDac(ULONG index, BYTE red, BYTE green, BYTE blue, ULONG shift) {
        const board::DacEntry e = Board().Dac(static_cast<std::uint8_t>(index));
        EXPECT_EQ(e.red, red >> shift) << "entry " << index;
        EXPECT_EQ(e.green, green >> shift) << "entry " << index;
        EXPECT_EQ(e.blue, blue >> shift) << "entry " << index;
    }
};

// At 8 bpp the DAC shows the driver's palette (not the board's default) from the enable on;
// DrvSetPalette on entries 16-31 changes those entries only, shifted to the 6-bit DAC.
TEST_F(PaletteTest, SetPaletteChangesOnlyItsEntries) {
    ASSERT_TRUE(Boot(640, 480, 8));
    ASSERT_EQ(Pdev()->cPaletteShift, 2u);
    ExpectDac(9, 166, 202, 240, 2);      // a reserved colour of the driver's palette
    ExpectDac(15, 7 * 32, 1 * 32, 0, 2); // the 3-3-2 cube: index 15 = red 7, green 1
    {
        TestPalette palette;
        Probe().ClearRequestLog();
        ASSERT_TRUE(Device().SetPalette(palette.Handle(), 16, 16));
        for (ULONG i = 16; i < 32; ++i) {
            EXPECT_EQ(kvxdisp::gGamma.ajPalRed[i], TestPalette::Red(i));
            ExpectDac(i, TestPalette::Red(i), TestPalette::Green(i), TestPalette::Blue(i), 2);
        }
        EXPECT_EQ(kvxdisp::gGamma.ajPalRed[15], 0);
        EXPECT_EQ(kvxdisp::gGamma.ajPalGreen[32], 0);
        ExpectDac(15, 7 * 32, 1 * 32, 0, 2);
        ExpectDac(32, 0, 4 * 32, 0, 2);
        const auto log = Probe().RequestLog();
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].code, IOCTL_VIDEO_SET_COLOR_REGISTERS);
        ASSERT_EQ(log[0].input.size(), 1032u) << "the table always has room for 256 entries";
        EXPECT_EQ(log[0].input[0] | log[0].input[1] << 8, 16) << "count";
        EXPECT_EQ(log[0].input[2] | log[0].input[3] << 8, 16) << "first entry";
    }
    {
        // Entries past the DAC's 256 are refused without a request, even from a larger palette.
        TestPalette large(512);
        Probe().ClearRequestLog();
        const BYTE green0 = kvxdisp::gGamma.ajPalGreen[0];
        EXPECT_FALSE(Device().SetPalette(large.Handle(), 250, 10));
        EXPECT_FALSE(Device().SetPalette(large.Handle(), 300, 10));
        EXPECT_TRUE(Probe().RequestLog().empty());
        EXPECT_EQ(kvxdisp::gGamma.ajPalGreen[0], green0) << "nothing stored past the red table";
    }
    ShutdownAndCheckLeaks();
}

// 0x300 at 8 bpp reloads the colours of the last DrvSetPalette: through the ramps with gamma on,
// as they were with gamma off.
TEST_F(PaletteTest, GammaOffReloadsTheUncorrectedColours) {
    ASSERT_TRUE(Boot(640, 480, 8));
    {
        TestPalette palette;
        ASSERT_TRUE(Device().SetPalette(palette.Handle(), 0, 256));
    }
    EXPECT_EQ(SetGamma(kvx::kGammaOn), 1u);
    for (ULONG i : {0u, 16u, 100u, 255u})
        ExpectDac(i, RampRed(TestPalette::Red(i)), RampGreen(TestPalette::Green(i)),
                  RampBlue(TestPalette::Blue(i)), 2);
    EXPECT_FALSE(GammaPathOn()) << "8 bpp corrects the palette, not the pixels";
    EXPECT_EQ(SetGamma(0), 1u);
    for (ULONG i : {0u, 16u, 100u, 255u})
        ExpectDac(i, TestPalette::Red(i), TestPalette::Green(i), TestPalette::Blue(i), 2);
    ShutdownAndCheckLeaks();
}

// In the direct-colour depths 0x300 loads the ramps into the DAC and switches its gamma path on
// (extended registers 0x80 bit 7, 0x82 bit 3), or off; the scan-out shows the corrected colours.
TEST_F(PaletteTest, DirectColourRampAndGammaPath) {
    ASSERT_TRUE(Boot(640, 480, 32));
    const std::uint32_t pixel = 0x00804020;
    std::memcpy(Pdev()->pjScreen, &pixel, 4);
    std::uint32_t w = 0, h = 0;
    ASSERT_EQ(Board().ScanOut(&w, &h)[0], pixel);

    EXPECT_EQ(SetGamma(kvx::kGammaOn), 1u);
    EXPECT_TRUE(GammaPathOn());
    ExpectDac(0x80, RampRed(0x80), RampGreen(0x80), RampBlue(0x80), 0);
    EXPECT_EQ(Board().ScanOut(&w, &h)[0],
              std::uint32_t{RampRed(0x80)} << 16 | RampGreen(0x40) << 8 | RampBlue(0x20));

    EXPECT_EQ(SetGamma(0), 1u);
    EXPECT_FALSE(GammaPathOn());
    EXPECT_EQ(Board().ExtReg(kvx::kExtDacControl) & kvx::kDacControlGamma, 0);
    EXPECT_EQ(Board().ScanOut(&w, &h)[0], pixel);
    ShutdownAndCheckLeaks();
}

// When the DAC refuses the colours, 0x300 reports failure; in the direct-colour depths the gamma
// path stays off (0x82 untouched), so the pixels never go through a ramp that is not there.
TEST_F(PaletteTest, RefusedDacLoadIsReportedAsFailure) {
    for (const ULONG bpp : {8u, 16u}) {
        SCOPED_TRACE(bpp);
        ASSERT_TRUE(Boot(640, 480, bpp));
        Probe().FailRequest(IOCTL_VIDEO_SET_COLOR_REGISTERS);
        EXPECT_EQ(SetGamma(kvx::kGammaOn), 0u);
        EXPECT_EQ(Board().ExtReg(kvx::kExtPixelControl) & kvx::kPixelControlGamma, 0);
        Probe().FailRequest(IOCTL_VIDEO_SET_COLOR_REGISTERS, false);
        EXPECT_EQ(SetGamma(kvx::kGammaOn), 1u);
        EXPECT_EQ(GammaPathOn(), bpp != 8);
        EXPECT_EQ(SetGamma(0), 1u); // the next boot starts with gamma off again
        ShutdownAndCheckLeaks();
    }
}

// 0x300 with bit 0 keeps the ramps ("GammaTable") and the flags ("GammaEnabled") in the registry;
// the next driver load reads them back and the mode set loads them again.
TEST_F(PaletteTest, GammaTableSurvivesAReloadThroughTheRegistry) {
    ASSERT_TRUE(Boot(640, 480, 16));
    EXPECT_EQ(SetGamma(kvx::kGammaOn | kvx::kGammaSave), 1u);
    const std::u16string key =
        std::u16string(plat::kServicesPath) + u"\\kvxdisp\\Device0\\Parameters\\GammaSettings";
    ULONG type = 0, enabled = 0, bytes = sizeof(enabled);
    ASSERT_EQ(plat::RegQueryValue(plat::Hive::LocalMachine, key, u"GammaEnabled", &type, &enabled,
                                  &bytes),
              STATUS_SUCCESS);
    EXPECT_EQ(enabled, kvx::kGammaOn | kvx::kGammaSave);
    BYTE table[768] = {};
    bytes = sizeof(table);
    ASSERT_EQ(
        plat::RegQueryValue(plat::Hive::LocalMachine, key, u"GammaTable", &type, table, &bytes),
        STATUS_SUCCESS);
    EXPECT_EQ(type, REG_BINARY);
    EXPECT_EQ(table[10], RampRed(10));
    EXPECT_EQ(table[256 + 10], RampGreen(10));
    EXPECT_EQ(table[512 + 10], RampBlue(10));
    ShutdownAndCheckLeaks();

    // A fresh driver image (DrvEnableDriver) on a fresh board.
    kvxdisp::SupportImageUnload();
    std::memset(&kvxdisp::gGamma, 0, sizeof(kvxdisp::gGamma));
    CreateBoard();
    EXPECT_EQ(kvxdisp::gGamma.flGamma, kvx::kGammaOn | kvx::kGammaSave);
    ASSERT_TRUE(Enable(MakeDevMode(640, 480, 16)));
    EXPECT_TRUE(GammaPathOn());
    ExpectDac(200, RampRed(200), RampGreen(200), RampBlue(200), 0);
    kvx::VendorEscapeIn get{};
    get.ulCommand = kvx::kVescGetGamma;
    kvx::VendorEscapeOut out{};
    out.ulResult = 7;
    EXPECT_EQ(kvxtest::Vesc(Device(), get, &out), kvx::kVescOutBytes);
    EXPECT_EQ(out.ulResult, 0u);
    for (ULONG v : {0u, 77u, 255u}) {
        EXPECT_EQ(out.u.ajRamp[0][v], RampRed(v));
        EXPECT_EQ(out.u.ajRamp[1][v], RampGreen(v));
        EXPECT_EQ(out.u.ajRamp[2][v], RampBlue(v));
    }

    // Without bit 0 only the flags are kept: the table in the registry stays the saved one.
    kvx::VendorEscapeIn identity = GammaRecord(kvx::kGammaOn);
    for (ULONG v = 0; v < 256; ++v)
        identity.u.ajRamp[0][v] = identity.u.ajRamp[1][v] = identity.u.ajRamp[2][v] =
            static_cast<BYTE>(v);
    EXPECT_EQ(kvxtest::Vesc(Device(), identity, nullptr), 1u);
    bytes = sizeof(table);
    ASSERT_EQ(
        plat::RegQueryValue(plat::Hive::LocalMachine, key, u"GammaTable", &type, table, &bytes),
        STATUS_SUCCESS);
    EXPECT_EQ(table[10], RampRed(10));
    ShutdownAndCheckLeaks();
}

} // namespace
