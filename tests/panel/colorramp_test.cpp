// The colour scheme's ramps and the gamma record: the places of the ramp table against values
// worked out by hand from the curve 255 x (x / 255)^p, the record's form on both platforms, and
// the ramp reaching the display driver, the board's DAC and the displayed pixels.
#include <gtest/gtest.h>

#include <cstring>

#include "panel/colorscheme.h"
#include "panel/module.h"
#include "tests/panel/panel_fixture.h"

namespace kvxtest {
namespace {

using kvxpanel::RampExponent;
using kvxpanel::RampPlace;
using kvxpanel::RampSlope;

// Chains the ramp's three helpers the way a table entry needs them: contrast becomes a slope,
// gamma an exponent, and brightness goes in as a plain offset. With gamma 20, brightness 0 and
// contrast 50, place 128 gives 255 x (128 / 255)^0.5 = 180.67, so 180.
int Place(int i, LONG gamma, LONG brightness, LONG contrast) {
    return RampPlace(i, RampSlope(contrast), static_cast<float>(brightness), RampExponent(gamma));
}

// Expected places from the worked examples: x = trunc(i x slope + brightness), place
// 255 x (x / 255)^(10 / gamma) truncated, 1 below 1 and 255 above 254.
TEST(ColorRamp, PlacesOfTheCurve) {
    struct Case {
        LONG gamma, brightness, contrast;
        int i;
        int place;
    };
    // The rows with brightness -50 show that the curve is not monotonic: x runs from -50 to 204
    // and the exponent is 2, so negative x squares to a positive place. Place 0 has x = -50 and
    // gives 2500 / 255 = 9.8, so 9; place 50 has x = 0 and is raised to 1; place 100 has x = 50
    // and gives 9 again.
    const Case cases[] = {
        {10, 0, 50, 0, 1},
        {10, 0, 50, 1, 1},
        {10, 0, 50, 128, 128},
        {10, 0, 50, 254, 254},
        {10, 0, 100, 50, 250},
        {10, 0, 100, 51, 255},
        {10, 0, 100, 200, 255},
        {10, 0, 10, 254, 50},
        {5, -50, 50, 0, 9},
        {5, -50, 50, 28, 1},
        {5, -50, 50, 50, 1},
        {5, -50, 50, 72, 1},
        {5, -50, 50, 100, 9},
        {5, -50, 50, 254, 163},
        {20, 0, 50, 1, 15},
        {20, 0, 50, 16, 63},
        {20, 0, 50, 64, 127},
        {20, 0, 50, 128, 180},
        // A gamma below 1 counts as 1: the exponent stays finite.
        {0, 0, 50, 128, 1},
    };
    // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the message
    // names the row that failed.
    for (const Case& c : cases) {
        EXPECT_EQ(Place(c.i, c.gamma, c.brightness, c.contrast), c.place)
            << "gamma " << c.gamma << " brightness " << c.brightness << " contrast " << c.contrast
            << " place " << c.i;
    }
    // Starts at 1 because place 0 is raised to 1 and so is not the identity. Truncation makes this
    // strict: a result a hair below i would come out as i - 1.
    for (int i = 1; i < 255; ++i) {
        ASSERT_EQ(Place(i, 10, 0, 50), i) << "the neutral values are the identity";
    }
    // The slope is not contrast / 50 over the whole range: 10 gives 0.2, which fits, but 100 gives
    // 5 rather than 2.
    EXPECT_FLOAT_EQ(RampSlope(100), 5.0f);
    EXPECT_FLOAT_EQ(RampSlope(10), 0.2f);
}

TEST(ColorRamp, RecordOnBothPlatforms) {
    std::array<kvxpanel::RampEntry, kvxpanel::kRampEntries> ramp{};
    for (int i = 0; i < kvxpanel::kRampEntries; ++i) {
        // Each field gets a different pattern, so swapped planes show. The fourth value, 7,
        // belongs to no plane and must not turn up in the record's tail.
        ramp[static_cast<std::size_t>(i)] = {static_cast<BYTE>(i / 2), static_cast<BYTE>(i / 3),
                                             static_cast<BYTE>(i), 7};
    }
    for (const bool nt : {true, false}) {
        const kvx::VendorEscapeIn r = kvxpanel::GammaRampRecord(ramp, nt);
        EXPECT_EQ(r.ulCommand, 0x300u);
        EXPECT_EQ(r.ulArg1, 0x300u);
        // Compared as bytes in memory, so the expected order of the four letters does not depend
        // on how a multi-character constant is packed.
        EXPECT_EQ(std::memcmp(&r.ulArg2, "GESC", 4), 0);
        EXPECT_EQ(r.ulArg3, nt ? 3u : 1u);
        // The entry's third value lands in plane 0 and its first in plane 2, the reverse of the
        // initializer's order: at place 200 the planes hold 200, 200 / 3 = 66 and 200 / 2 = 100.
        EXPECT_EQ(r.u.ajRamp[0][200], 200);
        EXPECT_EQ(r.u.ajRamp[1][200], 66);
        EXPECT_EQ(r.u.ajRamp[2][200], 100);
        for (int c = 0; c < 3; ++c) {
            // The last place is 255 in each plane, although the patterns i / 2 and i / 3 would
            // give 127 and 85 there.
            EXPECT_EQ(r.u.ajRamp[c][255], 255);
        }
        const auto* bytes = reinterpret_cast<const BYTE*>(&r);
        // Four 4-byte words and three planes of 256 bytes make 16 + 768 = 784, so this walks the
        // rest of the record, which must be zero.
        for (std::size_t at = 784; at < sizeof r; ++at) {
            ASSERT_EQ(bytes[at], 0) << "byte " << at;
        }
    }
}

class ColorSchemeTest : public PanelTest {
protected:
    void SetUp() override {
        PanelTest::SetUp();
        BootPanel();
    }
    // Stores one setting for the three channels as decimal text, under names such as "Gamma_Red".
    // Call it before a CColorScheme is constructed, since the constructor reads the values.
    void SetChannels(const char* name, LONG r, LONG g, LONG b) {
        char text[16];
        const LONG values[3] = {r, g, b};
        const char* channels[3] = {"Red", "Green", "Blue"};
        for (int i = 0; i < 3; ++i) {
            std::snprintf(text, sizeof text, "%d", static_cast<int>(values[i]));
            SetText(kColorRoot, (std::string(name) + "_" + channels[i]).c_str(), text);
        }
    }
};

// Loading the root sends its ramp: the driver takes it, the DAC holds it, and the displayed
// frame shows each pixel through it.
TEST_F(ColorSchemeTest, LoadingSendsTheRampToTheDisplay) {
    SetChannels("Gamma", 20, 10, 10);
    SetChannels("Contrast", 50, 50, 100);
    std::uint32_t w = 0, h = 0;
    // A grey pixel at the top left: 16-bit 5-6-5 red 15, green 31, blue 15.
    std::uint16_t grey = 15 << 11 | 31 << 5 | 15;
    std::memcpy(Board().Memory().Vram(), &grey, sizeof grey);
    // Taken before the scheme exists; the channels of this pixel later serve as the indexes into
    // the ramp.
    const std::uint32_t before = Board().ScanOut(&w, &h)[0];

    plat::ProcessScope scope(Shell());
    ASSERT_NE(LoadPanel(), nullptr);
    // Constructing the scheme is enough to send the ramp, so the DAC and the frame can be read
    // straight after it, without a page or an Apply.
    kvxpanel::CColorScheme scheme(nullptr);
    EXPECT_EQ(scheme.Channel(kvxpanel::kChannelAll).gamma, 13); // (20 + 10 + 10) / 3
    const auto& ramp = scheme.Ramp();
    EXPECT_EQ(ramp[128].red, 180);
    EXPECT_EQ(ramp[128].green, 128);
    // Contrast 100 has slope 5, so place 60 reaches 300 and is held at 255.
    EXPECT_EQ(ramp[60].blue, 255);
    for (int i : {0, 64, 128, 254}) {
        const board::DacEntry dac = Board().Dac(static_cast<std::uint8_t>(i));
        EXPECT_EQ(dac.red, ramp[static_cast<std::size_t>(i)].red) << i;
        EXPECT_EQ(dac.green, ramp[static_cast<std::size_t>(i)].green) << i;
        EXPECT_EQ(dac.blue, ramp[static_cast<std::size_t>(i)].blue) << i;
    }
    EXPECT_EQ(Board().Dac(255).red, 255);
    const std::uint32_t after = Board().ScanOut(&w, &h)[0];
    const auto channel = [](std::uint32_t p, int shift) { return (p >> shift) & 0xFF; };
    EXPECT_EQ(channel(after, 16), ramp[channel(before, 16)].red);
    EXPECT_EQ(channel(after, 8), ramp[channel(before, 8)].green);
    // Blue 15 of 31 widens to about half of 255, far above 51, the first place that slope 5 takes
    // to 255.
    EXPECT_EQ(channel(after, 0), 255u);
    EXPECT_NE(after, before);
}

TEST_F(ColorSchemeTest, AllIsTheTruncatedAverageAndBadTextsTakeTheDefaults) {
    SetChannels("Gamma", 10, 10, 11);
    SetChannels("Bright", 0, 10, 21);
    SetText(kColorRoot, "Contrast_Red", "fifty");
    // Overwrites the 10 stored above. The average uses the value after it is raised to 1: with -4
    // it would be 17 / 3 = 5, not 7.
    SetText(kColorRoot, "Gamma_Green", "-4"); // counts as 1
    plat::ProcessScope scope(Shell());
    ASSERT_NE(LoadPanel(), nullptr);
    kvxpanel::CColorScheme scheme(nullptr);
    EXPECT_EQ(scheme.Channel(kvxpanel::kChannelGreen).gamma, 1);
    EXPECT_EQ(scheme.Channel(kvxpanel::kChannelRed).contrast, 50);
    EXPECT_EQ(scheme.Channel(kvxpanel::kChannelAll).gamma, 7); // (10 + 1 + 11) / 3
    EXPECT_EQ(scheme.Channel(kvxpanel::kChannelAll).brightness, 10);
    EXPECT_EQ(scheme.Channel(kvxpanel::kChannelLastAll), scheme.Channel(kvxpanel::kChannelAll));
    EXPECT_STREQ(scheme.PictureName(), "gamma.bmp");
}

TEST_F(ColorSchemeTest, Windows9xSendsEscape6000WithFlags1) {
    ASSERT_TRUE(Board().Win9x().Start());
    SetText("Software\\Kavrix\\kvxdisp\\Parameters\\Color", "Gamma_Blue", "20");
    {
        plat::ProcessScope scope(Shell());
        ASSERT_NE(LoadPanel(), nullptr);
        // Cleared after the module has loaded, so the count below covers only what the scheme's
        // constructor sends.
        Board().Win9x().ClearLog();
        kvxpanel::CColorScheme scheme(nullptr);
        const auto escapes = Board().Win9x().Escapes();
        // One ramp per channel load and one for All.
        ASSERT_EQ(escapes.size(), 4u);
        for (const board::Win9xEscape& e : escapes) {
            ASSERT_EQ(e.escape, 0x6000);
            ASSERT_EQ(e.in.size(), 1084u);
            kvx::VendorEscapeIn r;
            // Copied into a record of its own, since the logged bytes carry no promise of the
            // record's alignment.
            std::memcpy(&r, e.in.data(), sizeof r);
            EXPECT_EQ(r.ulArg3, 1u);
            EXPECT_EQ(r.u.ajRamp[2][255], 255);
        }
        kvx::VendorEscapeIn last;
        std::memcpy(&last, escapes.back().in.data(), sizeof last);
        // The last escape follows the loading of all channels, so plane 2 holds blue with gamma
        // 20, 255 x (16 / 255)^0.5 = 63, while plane 0, red, stays neutral at 16.
        EXPECT_EQ(last.u.ajRamp[2][16], 63);
        EXPECT_EQ(last.u.ajRamp[0][16], 16);
    }
    Board().Win9x().Stop();
}

} // namespace
} // namespace kvxtest
