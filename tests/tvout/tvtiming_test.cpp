// The TV timing search and the register layout of its results. The tests read the image back
// field by field with the encoder's register layout (a decoder written from the layout, not from
// the code that packs it) and compare with reference timings of the encoder family.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>

#include "tvout/tvtiming.h"

namespace {

using namespace kvxtvout;

// The timing fields as the encoder sees them, unpacked from the timing block.
struct Decoded {
    int hc, hact, hsw, hbb, hbe, hblanko, vblanko, vacto;
    int hci, hblanki, vl, vblanki, ah, vscale, pllint, pllfract;
    std::uint32_t msc;
};

Decoded Decode(const TVEncoderImage& image) {
    auto b = [&image](std::uint8_t subaddress) -> int {
        return image.timing.value[TVTimingIndex(subaddress)];
    };
    Decoded d;
    d.hc = b(0x76) | (b(0x86) & 0x0F) << 8;
    d.hact = b(0x78) | (b(0x86) >> 4 & 3) << 8;
    d.hsw = b(0x7A);
    d.hbb = b(0x7C);
    d.hbe = b(0x7E);
    d.hblanko = b(0x80) | (b(0x9A) >> 6) << 8;
    d.vblanko = b(0x82);
    d.vacto = b(0x84) | (b(0x86) >> 7) << 8;
    d.hci = b(0x8A) | (b(0x8E) & 7) << 8;
    d.hblanki = b(0x8C) | (b(0x8E) >> 3 & 1) << 8;
    d.vl = b(0x90) | (b(0x96) & 3) << 8;
    d.vblanki = b(0x92);
    d.ah = b(0x94) | (b(0x96) >> 2 & 3) << 8;
    d.vscale = b(0x98) | (b(0x9A) & 0x3F) << 8;
    d.pllint = b(0xA0) & 0x3F;
    d.pllfract = b(0x9C) | b(0x9E) << 8;
    d.msc = std::uint32_t(b(0xAE)) | std::uint32_t(b(0xB0)) << 8 | std::uint32_t(b(0xB2)) << 16 |
            std::uint32_t(b(0xB4)) << 24;
    return d;
}

// An image whose every byte is a marker, to see what a call writes.
TVEncoderImage MarkedImage() {
    TVEncoderImage image;
    std::memset(static_cast<void*>(&image), 0xA5, sizeof image);
    return image;
}

std::string Hex(const std::uint8_t* p, std::size_t n) {
    std::string s;
    char buf[4];
    for (std::size_t i = 0; i < n; ++i) {
        std::snprintf(buf, sizeof buf, "%02X ", p[i]);
        s += buf;
    }
    return s;
}

TVTimingParams Params(int w, int h, double hos, double vos, int standard, int dx = 0, int dy = 0) {
    return {w, h, hos, vos, standard, dx, dy};
}

// The reference timings. Expected values of -1 are not part of the reference.
struct SearchCase {
    const char* name;
    TVTimingParams params;
    int vl, hc, hci, vscale, vacto, vblanko, hblanko, hblanki, vblanki, pllint, pllfract;
    long long msc;
};

const SearchCase kSearchCases[] = {
    // The desktop modes' default overscans (640 x 480 and 800 x 600 on NTSC-M).
    {"640x480", Params(640, 480, 0.1379, 0.1359, 0), 600, 1792, 784, 5266, 212, 34, 382, 126, 75,
     12, 34830, 545261802},
    {"800x600", Params(800, 600, 0.2162, 0.1152, 0), 735, 2464, 880, 7373, -1, -1, -1, -1, -1, -1,
     -1, -1},
    // (1856 / 625) * 312.5 is just under 928 in double arithmetic, so HC = 1856 does not give a
    // whole number of characters and the search moves on to 1872; any extra precision or
    // reassociation would keep 1856.
    {"720x576 PAL", Params(720, 576, 0.0471, 0.01235, 2), 625, 1872, 936, 4096, -1, -1, -1, -1, -1,
     13, 0, -1},
    {"640x480 no overscan", Params(640, 480, 0.0, 0.0, 0), 525, 1552, 776, -1, -1, -1, -1, -1, -1,
     -1, -1, -1},
};

TEST(TVTiming, ReferenceTimings) {
    for (const SearchCase& c : kSearchCases) {
        SCOPED_TRACE(c.name);
        TVEncoderImage image = MarkedImage();
        ASSERT_EQ(ComputeEncoderTiming(c.params, image), kTVTimingOk);
        const Decoded d = Decode(image);
        EXPECT_EQ(d.vl, c.vl);
        EXPECT_EQ(d.hc, c.hc);
        EXPECT_EQ(d.hci, c.hci);
        EXPECT_EQ(d.hact, c.params.width);
        EXPECT_EQ(d.ah, c.params.height);
        auto check = [](const char* what, long long actual, long long expected) {
            if (expected >= 0) {
                EXPECT_EQ(actual, expected) << what;
            }
        };
        check("VSCALE", d.vscale, c.vscale);
        check("VACTO", d.vacto, c.vacto);
        check("VBLANKO", d.vblanko, c.vblanko);
        check("HBLANKO", d.hblanko, c.hblanko);
        check("HBLANKI", d.hblanki, c.hblanki);
        check("VBLANKI", d.vblanki, c.vblanki);
        check("PLLINT", d.pllint, c.pllint);
        check("PLLFRACT", d.pllfract, c.pllfract);
        check("MSC", d.msc, c.msc);
        // The start subaddresses and the filter block belong to the object, not to the timing.
        EXPECT_EQ(image.timing.start, 0xA5);
        EXPECT_EQ(image.filter.start, 0xA5);
        EXPECT_EQ(Hex(image.filter.value, 3), "A5 A5 A5 ");
        EXPECT_EQ(image.extra.start, 0xA5);
    }
}

// The whole image of 640 x 480 NTSC-M. Beyond the reference values above, the bytes are the
// layout's formulas evaluated by hand: HSW 2 * 66, HBB 2 * 75, HBE 2 * 110 - 128, MY 133, the
// encoder clock 2.25 * 821262 / 65536 MHz giving sin(x)/x = 0.97370, so MCR 121, MCB 68 and
// BST 118; the extra values J = 342 and I = 2340; the CRTC from HCI 784 / 8 = 98 characters, 80
// displayed, a blank of 18, vertical total 600 and sync start 538.
TEST(TVTiming, WholeImageOf640x480) {
    TVEncoderImage image;
    ASSERT_EQ(ComputeEncoderTiming(Params(640, 480, 0.1379, 0.1359, 0), image), kTVTimingOk);
    EXPECT_EQ(Hex(image.timing.value, 32), "00 80 84 96 5C 7E 22 D4 27 00 10 7E 03 58 4B E0 "
                                           "36 92 54 0E 88 0C 0A E5 76 79 44 85 EA 08 80 20 ");
    EXPECT_EQ(Hex(image.extra.value, 3), "56 24 19 ");
    EXPECT_EQ(Hex(image.crtc, TV_CRTC_COUNT),
              "5D 4F 50 81 52 94 56 BA 1B 0D DF DF 56 02 01 02 01 00 01 02 0E ");
    // The start subaddresses an image is built with.
    const TVEncoderImage fresh;
    EXPECT_EQ(fresh.timing.start, 0x76);
    EXPECT_EQ(fresh.filter.start, 0xC8);
    EXPECT_EQ(fresh.extra.start, 0xD0);
}

// Register 0xA2 carries the standard's flags and 0xA4 the line system's sync amplitude; the
// 525-line standards keep 640 x 480 at VL 600, the 625-line ones move to VL 625.
TEST(TVTiming, StandardFlagsAndLineSystems) {
    struct {
        int standard;
        std::uint8_t flags, sync;
        int vl;
    } const cases[] = {
        {0, 0x0A, 229, 600}, {1, 0x08, 229, 600}, {2, 0x24, 240, 625}, {3, 0x2E, 240, 625},
        {4, 0x24, 240, 625}, {5, 0x2A, 229, 600}, {6, 0x28, 229, 600},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.standard);
        TVEncoderImage image;
        ASSERT_EQ(ComputeEncoderTiming(Params(640, 480, 0.1379, 0.1359, c.standard), image),
                  kTVTimingOk);
        EXPECT_EQ(image.timing.value[TVTimingIndex(0xA2)], c.flags);
        EXPECT_EQ(image.timing.value[TVTimingIndex(0xA4)], c.sync);
        EXPECT_EQ(Decode(image).vl, c.vl);
    }
}

TEST(TVTiming, Standards2And4GiveIdenticalImages) {
    const TVTimingParams modes[] = {
        Params(640, 480, 0.1379, 0.1359, 2, 0, 0), Params(800, 600, 0.1453, 0.1319, 2, 3, -2),
        Params(720, 576, 0.0471, 0.01235, 2, 0, 0), Params(720, 480, 0.01245, 0.01235, 2, -5, 4)};
    for (const TVTimingParams& p : modes) {
        SCOPED_TRACE(std::to_string(p.width) + "x" + std::to_string(p.height));
        TVEncoderImage a = MarkedImage(), b = MarkedImage();
        TVTimingParams q = p;
        q.standard = 4;
        ASSERT_EQ(ComputeEncoderTiming(p, a), kTVTimingOk);
        ASSERT_EQ(ComputeEncoderTiming(q, b), kTVTimingOk);
        EXPECT_EQ(Hex(reinterpret_cast<const std::uint8_t*>(&a), sizeof a),
                  Hex(reinterpret_cast<const std::uint8_t*>(&b), sizeof b));
    }
}

// A failed call (pre-check, empty search, unusable input) writes nothing.
TEST(TVTiming, FailureLeavesTheImage) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct {
        const char* name;
        TVTimingParams params;
        int result;
    } const cases[] = {
        {"800x600 NTSC, no overscan: too wide", Params(800, 600, 0, 0, 0), kTVTimingTooWide},
        {"800x600 PAL, no overscan: no pair", Params(800, 600, 0, 0, 2), kTVTimingNotFound},
        {"640x480 PAL, no overscan: no pair", Params(640, 480, 0, 0, 2), kTVTimingNotFound},
        {"1024x768 without overscan", Params(1024, 768, 0, 0, 0), kTVTimingTooWide},
        {"no desktop", Params(0, 0, 0.1379, 0.1359, 0), kTVTimingNotFound},
        {"negative width", Params(-640, 480, 0.1379, 0.1359, 0), kTVTimingNotFound},
        {"negative height", Params(640, -480, 0.1379, 0.1359, 0), kTVTimingNotFound},
        {"standard -1", Params(640, 480, 0.1379, 0.1359, -1), kTVTimingNotFound},
        {"standard 7", Params(640, 480, 0.1379, 0.1359, 7), kTVTimingNotFound},
        {"full overscan", Params(640, 480, 1.0, 1.0, 0), kTVTimingTooWide},
        {"NaN overscan", Params(640, 480, nan, nan, 0), kTVTimingNotFound},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TVEncoderImage image = MarkedImage();
        const TVEncoderImage before = image;
        EXPECT_EQ(ComputeEncoderTiming(c.params, image), c.result);
        EXPECT_EQ(std::memcmp(&image, &before, sizeof image), 0)
            << Hex(reinterpret_cast<const std::uint8_t*>(&image), sizeof image);
    }
}

// The encoder holds HC in 12 bits and VL in 10: a pair beyond them would be written truncated,
// so the search does not return one.
TEST(TVTiming, SearchStaysWithinTheRegisters) {
    const TVTimingParams cases[] = {
        Params(1600, 1200, 0.5, 0.1, 2), // the window starts above HC 4095
        Params(640, 480, 0.8, 0.6, 0),
    };
    for (const TVTimingParams& p : cases) {
        SCOPED_TRACE(std::to_string(p.width) + "x" + std::to_string(p.height) + " overscan " +
                     std::to_string(p.horzOverscan));
        TVEncoderImage image = MarkedImage();
        const TVEncoderImage before = image;
        EXPECT_EQ(ComputeEncoderTiming(p, image), kTVTimingNotFound);
        EXPECT_EQ(std::memcmp(&image, &before, sizeof image), 0);
    }
    // Near the top of the range a pair is still found, and it fits.
    TVEncoderImage image;
    ASSERT_EQ(ComputeEncoderTiming(Params(640, 480, 0.6, 0.3, 0), image), kTVTimingOk);
    EXPECT_EQ(Decode(image).hc, 3936);
    EXPECT_EQ(Decode(image).vl, 738);
}

// Overscans near 0.95 open windows of millions of lines and clocks per line; the search ends at
// once because none of them fits the registers.
TEST(TVTiming, WideOverscanWindowEnds) {
    TVEncoderImage image = MarkedImage();
    const TVEncoderImage before = image;
    EXPECT_EQ(ComputeEncoderTiming(Params(640, 480, 0.9499, 0.9499, 0), image), kTVTimingNotFound);
    EXPECT_EQ(std::memcmp(&image, &before, sizeof image), 0);
}

// The position moves the blank only; the kept pair and every other byte stay.
TEST(TVTiming, OffsetsMoveOnlyTheBlank) {
    TVEncoderImage base;
    ASSERT_EQ(ComputeEncoderTiming(Params(640, 480, 0.1379, 0.1359, 0), base), kTVTimingOk);
    const auto differences = [&base](const TVEncoderImage& moved) {
        std::string s;
        const auto* a = reinterpret_cast<const std::uint8_t*>(&base);
        const auto* b = reinterpret_cast<const std::uint8_t*>(&moved);
        for (std::size_t i = 0; i < sizeof base; ++i) {
            if (a[i] != b[i]) {
                char buf[32];
                std::snprintf(buf, sizeof buf, "+%zu:%02X>%02X ", i, a[i], b[i]);
                s += buf;
            }
        }
        return s;
    };
    // Byte offsets in the image: timing register s at 1 + (s - 0x76) / 2, CRTC entries from 41.
    TVEncoderImage moved;
    ASSERT_EQ(ComputeEncoderTiming(Params(640, 480, 0.1379, 0.1359, 0, 1, 0), moved), kTVTimingOk);
    EXPECT_EQ(differences(moved), "+6:7E>7F "); // 0x80: HBLANKO 382 -> 383
    ASSERT_EQ(ComputeEncoderTiming(Params(640, 480, 0.1379, 0.1359, 0, 0, 1), moved), kTVTimingOk);
    // 0x82: VBLANKO 34 -> 35; 0x92: VBLANKI 75 -> 77; CR79: the TV vertical adjustment.
    EXPECT_EQ(differences(moved), "+7:22>23 +15:4B>4D +61:0E>0C ");

    // A move past the 8-bit fields carries into HBLANKO's bits 9-8 in 0x9A.
    ASSERT_EQ(ComputeEncoderTiming(Params(640, 480, 0.1379, 0.1359, 0, 200, 0), moved),
              kTVTimingOk);
    EXPECT_EQ(Decode(moved).hblanko, 582);
    EXPECT_EQ(Decode(moved).hc, 1792);

    // Offsets at the ends of their range keep the pair and stay defined arithmetic (the blank
    // may still change the quantised scale).
    for (int offset : {std::numeric_limits<int>::min(), std::numeric_limits<int>::max()}) {
        SCOPED_TRACE(offset);
        ASSERT_EQ(ComputeEncoderTiming(Params(640, 480, 0.1379, 0.1359, 0, offset, offset), moved),
                  kTVTimingOk);
        EXPECT_EQ(Decode(moved).hc, 1792);
        EXPECT_EQ(Decode(moved).vl, 600);
    }
}

// The doubled and 9-pixel-character modes: 320-pixel modes run as 640 pixels in 16-pixel
// characters, 720 x 400 and 720 x 350 in 9-pixel characters, so the horizontal total is a
// multiple of the character width.
TEST(TVTiming, CharacterWidths) {
    struct {
        int w, h, aw, ah, cw;
    } const cases[] = {{320, 240, 640, 480, 16},
                       {320, 200, 640, 400, 16},
                       {720, 400, 720, 400, 9},
                       {720, 350, 720, 350, 9},
                       {720, 480, 720, 480, 8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        TVEncoderImage image;
        ASSERT_EQ(ComputeEncoderTiming(Params(c.w, c.h, 0.1, 0.1, 0), image), kTVTimingOk);
        const Decoded d = Decode(image);
        EXPECT_EQ(d.hact, c.aw);
        EXPECT_EQ(d.ah, c.ah);
        EXPECT_EQ(d.hci % c.cw, 0) << d.hci;
        EXPECT_EQ(image.crtc[TV_CR02], c.aw / c.cw);
        EXPECT_EQ(image.crtc[TV_CR00], (d.hci / c.cw - 5) & 0xFF);
        // Sync width: 2 characters up to 9 pixels wide, 1 for the doubled modes.
        EXPECT_EQ((image.crtc[TV_CR05] - image.crtc[TV_CR04]) & 0x1F, c.cw <= 9 ? 2 : 1);
    }
}

// Every field of the CRTC image from chosen timings; the values put bits 8 and 9 of the vertical
// values into different overflow positions.
TEST(TVTiming, CrtcImageLayout) {
    struct {
        CrtcTiming t;
        const char* expected;
    } const cases[] = {
        // VLt - 2 = 0x300, Aht - 1 = 0x100, vss + 1 = 0x200; blank end 100 + 20 - 1 = 0x77.
        {{130, 99, 100, 20, 103, 2, 0x302, 0x101, 0x100, 17, 0x1FF, 2, 0x123, -3},
         "7D 63 64 97 67 89 00 BB 00 02 00 00 10 03 01 02 01 01 23 FF FD "},
        // VLt - 2 = 0x0FF, Aht - 1 = 0x2FF, vss + 1 = 0x300; blank end 0x3F.
        {{80, 49, 50, 14, 52, 1, 0x101, 0x300, 0x2FF, 2, 0x2FF, 2, 1, 0x20E},
         "4B 31 32 9F 34 95 FF D4 00 02 FF FF 00 00 02 03 02 00 01 02 0E "},
    };
    for (const auto& c : cases) {
        std::uint8_t crtc[TV_CRTC_COUNT];
        EXPECT_EQ(BuildCrtcImage(c.t, crtc), 0);
        EXPECT_EQ(Hex(crtc, TV_CRTC_COUNT), c.expected);
    }
    // Values far outside any timing wrap into their register fields.
    const int lo = std::numeric_limits<int>::min();
    const CrtcTiming extreme = {lo, lo, lo, lo, lo, lo, lo, lo, lo, lo, lo, lo, lo, lo};
    std::uint8_t crtc[TV_CRTC_COUNT];
    EXPECT_EQ(BuildCrtcImage(extreme, crtc), 0);
    EXPECT_EQ(crtc[TV_CR00], 0xFB);
}

TEST(TVTiming, CrtcRegisterOrder) {
    const std::uint8_t expected[] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06,
                                     0x07, 0x10, 0x11, 0x12, 0x15, 0x16, 0x30,
                                     0x31, 0x32, 0x33, 0x76, 0x77, 0x78, 0x79};
    static_assert(sizeof expected == TV_CRTC_COUNT);
    EXPECT_EQ(Hex(kTVCrtcRegister, TV_CRTC_COUNT), Hex(expected, TV_CRTC_COUNT));
}

} // namespace
