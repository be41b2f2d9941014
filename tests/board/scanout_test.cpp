// Scan-out: pixels written into video memory come out as 0x00RRGGBB in every depth; the CRTC's
// display start and offset are honoured; the PNG file reads back.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "board_harness.h"

namespace {

using board::Board;
using boardtest::Ioctl;
using boardtest::SetMode640;

// Expected values: 5:6:5 fields widened by repeating their top bits; 24 bpp is B, G, R in memory;
// 32 bpp X8R8G8B8 little-endian; 8 bpp through the 6-bit DAC entry 5 = (0x3F, 0x20, 0x01), each
// component widened as (v << 2) | (v >> 4).
struct PixelCase {
    std::uint32_t bpp;
    std::vector<std::uint8_t> bytes;
    std::uint32_t rgb;
};

TEST(BoardScanOut, PixelsConvertInEveryDepth) {
    const PixelCase cases[] = {
        {8, {5}, 0xFF8204},
        {16, {0x00, 0xF8}, 0xFF0000},
        {16, {0xE0, 0x07}, 0x00FF00},
        {16, {0x1F, 0x00}, 0x0000FF},
        {16, {0x10, 0x84}, 0x848284},
        {24, {0x11, 0x22, 0x33}, 0x332211},
        {32, {0x11, 0x22, 0x33, 0x44}, 0x332211},
        {32, {0xFF, 0xFF, 0xFF, 0x00}, 0xFFFFFF},
    };
    Board b;
    WRITE_PORT_UCHAR(reinterpret_cast<PUCHAR>(kvx::kPortDacWriteIndex), 5);
    for (UCHAR v : {0x3F, 0x20, 0x01})
        WRITE_PORT_UCHAR(reinterpret_cast<PUCHAR>(kvx::kPortDacData), v);
    for (const PixelCase& c : cases) {
        SCOPED_TRACE(c.bpp);
        const std::uint32_t stride = SetMode640(b, c.bpp);
        ASSERT_EQ(stride, 640 * c.bpp / 8);
        if (c.bpp == 8) {
            // The mode set loads the default palette: program entry 5 again.
            WRITE_PORT_UCHAR(reinterpret_cast<PUCHAR>(kvx::kPortDacWriteIndex), 5);
            for (UCHAR v : {0x3F, 0x20, 0x01})
                WRITE_PORT_UCHAR(reinterpret_cast<PUCHAR>(kvx::kPortDacData), v);
        }
        std::memset(b.Vram(), 0, stride * 480);
        std::memcpy(b.Vram() + 2 * stride + 3 * (c.bpp / 8), c.bytes.data(), c.bytes.size());
        std::uint32_t w = 0, h = 0;
        const auto pixels = b.ScanOut(&w, &h);
        ASSERT_EQ(w, 640u);
        ASSERT_EQ(h, 480u);
        EXPECT_EQ(pixels[2 * 640 + 3], c.rgb) << std::hex << pixels[2 * 640 + 3];
        EXPECT_EQ(pixels[2 * 640 + 2], 0u);
        EXPECT_EQ(pixels[2 * 640 + 4], 0u);
        EXPECT_EQ(pixels[3 * 640 + 3], 0u);
    }
}

TEST(BoardScanOut, DisplayStartAndOffsetComeFromTheCrtc) {
    Board b;
    const std::uint32_t stride = SetMode640(b, 32);
    std::memset(b.Vram(), 0, stride * 481);
    const std::uint32_t red = 0x00FF0000;
    std::memcpy(b.Vram() + stride + 64, &red, 4);
    // Start := 16 units of 4 bytes: the pixel at byte 64 of line 1 shows at (0, 1).
    auto crtc = [](std::uint8_t index, std::uint8_t value) {
        WRITE_PORT_USHORT(reinterpret_cast<PUSHORT>(kvx::kPortCrtcIndex),
                          static_cast<USHORT>(index | value << 8));
    };
    crtc(kvx::kCrtcStartLow, 0x10);
    std::uint32_t w = 0, h = 0;
    auto pixels = b.ScanOut(&w, &h);
    EXPECT_EQ(pixels[640], red);
    // A virtual-desktop offset of 4096 bytes: (4096 / 8) = 0x200 → 0x13 := 0, 0x41 := 2.
    crtc(kvx::kCrtcStartLow, 0);
    crtc(kvx::kCrtcOffset, 0);
    crtc(kvx::kCrtcOffsetExtension, 2);
    std::memcpy(b.Vram() + 4096 + 8, &red, 4);
    pixels = b.ScanOut(&w, &h);
    EXPECT_EQ(pixels[640 + 2], red);
}

// The DAC's gamma path: only with bit 7 of extended register 0x80 and bit 3 of 0x82 both set do
// direct-colour pixels go through the palette, each component through its own one. The ramp
// here is red v -> 255 - v, green v -> v / 2, blue -> 0x10, so a pixel (r, g, b) shows
// (255 - r, g / 2, 0x10); 8 bpp always goes through the palette, and a mode set turns the path
// off.
TEST(BoardScanOut, GammaPathTakesDirectColourThroughThePalette) {
    struct Case {
        std::uint32_t bpp;
        std::vector<std::uint8_t> bytes;
        std::uint32_t plain, corrected;
    };
    const Case cases[] = {
        {32, {0x20, 0x40, 0x80, 0x00}, 0x804020, 0x7F2010},
        {16, {0x00, 0xF8}, 0xFF0000, 0x000010},
        {24, {0xFF, 0x00, 0x00}, 0x0000FF, 0xFF0010},
    };
    Board b;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bpp);
        const std::uint32_t stride = SetMode640(b, c.bpp);
        ASSERT_NE(stride, 0u);
        EXPECT_EQ(b.DacBits(), 8u) << "direct-colour modes take an 8-bit ramp";
        std::uint8_t clut[4 + 256 * 4] = {0, 1, 0, 0}; // 256 entries from 0
        for (std::uint32_t v = 0; v < 256; ++v) {
            clut[4 + 4 * v] = static_cast<std::uint8_t>(255 - v);
            clut[5 + 4 * v] = static_cast<std::uint8_t>(v / 2);
            clut[6 + 4 * v] = 0x10;
        }
        ASSERT_EQ(Ioctl(b, IOCTL_VIDEO_SET_COLOR_REGISTERS, clut, sizeof clut, nullptr, 0), 0u);
        std::memcpy(b.Vram(), c.bytes.data(), c.bytes.size());
        std::uint32_t w = 0, h = 0;
        const struct {
            std::uint8_t dac, pixel;
            bool corrected;
        } switches[] = {{0x80, 0x00, false}, {0x00, 0x08, false}, {0x80, 0x08, true}};
        for (const auto& sw : switches) {
            boardtest::WriteExt(kvx::kExtDacControl, sw.dac);
            boardtest::WriteExt(kvx::kExtPixelControl, sw.pixel);
            EXPECT_EQ(b.ScanOut(&w, &h)[0], sw.corrected ? c.corrected : c.plain)
                << std::hex << int(sw.dac) << " " << int(sw.pixel);
        }
    }
    ASSERT_NE(SetMode640(b, 8), 0u);
    EXPECT_EQ(b.ExtReg(kvx::kExtDacControl) & kvx::kDacControlGamma, 0) << "the mode set";
    EXPECT_EQ(b.ExtReg(kvx::kExtPixelControl) & kvx::kPixelControlGamma, 0);
    boardtest::WriteExt(kvx::kExtDacControl, 0x80);
    boardtest::WriteExt(kvx::kExtPixelControl, 0x08);
    b.Vram()[0] = 15; // the default palette's white
    std::uint32_t w = 0, h = 0;
    EXPECT_EQ(b.ScanOut(&w, &h)[0], 0xFFFFFFu) << "8 bpp goes through the palette once";
}

// The pixel panning moves the start on by its bits 0-1, in bytes: with start 0 and panning 2, a
// 16 bpp pixel at byte 2 shows at x = 0.
TEST(BoardScanOut, PixelPanningMovesTheStartByBytes) {
    Board b;
    ASSERT_NE(SetMode640(b, 16), 0u);
    const std::uint16_t red = 0xF800;
    std::memcpy(b.Vram() + 2, &red, 2);
    boardtest::ReadPort(kvx::kPortInputStatus); // the attribute flip-flop: next is an index
    boardtest::WritePort(kvx::kPortAttrIndex, kvx::kAttrPixelPanning | kvx::kAttrVideoOn);
    boardtest::WritePort(kvx::kPortAttrIndex, 2);
    EXPECT_EQ(b.AttrReg(kvx::kAttrPixelPanning), 2);
    std::uint32_t w = 0, h = 0;
    EXPECT_EQ(b.ScanOut(&w, &h)[0], 0xFF0000u);
    ASSERT_NE(SetMode640(b, 16), 0u);
    EXPECT_EQ(b.AttrReg(kvx::kAttrPixelPanning), 0) << "the mode set clears the panning";
    EXPECT_EQ(b.ScanOut(&w, &h)[1], 0xFF0000u);
}

TEST(BoardScanOut, NothingWithoutAPackedMode) {
    Board b;
    std::uint32_t w = 1, h = 1;
    EXPECT_TRUE(b.ScanOut(&w, &h).empty());
    EXPECT_EQ(w, 0u);
    VIDEO_MODE planar{0};
    ASSERT_EQ(Ioctl(b, IOCTL_VIDEO_SET_CURRENT_MODE, &planar, sizeof planar, nullptr, 0), 0u);
    EXPECT_TRUE(b.ScanOut(&w, &h).empty());
    EXPECT_FALSE(b.WritePng(testing::TempDir() + "never.png"));
}

TEST(BoardScanOut, PngReadsBackAsTheFrame) {
    Board b;
    const std::uint32_t stride = SetMode640(b, 16);
    std::memset(b.Vram(), 0, stride * 480);
    const std::uint16_t green = 0x07E0;
    std::memcpy(b.Vram() + 10 * stride + 20 * 2, &green, 2);
    const std::string path = testing::TempDir() + "board_scanout.png";
    ASSERT_TRUE(b.WritePng(path));

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_NE(png_image_begin_read_from_file(&image, path.c_str()), 0) << image.message;
    EXPECT_EQ(image.width, 640u);
    EXPECT_EQ(image.height, 480u);
    image.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
    ASSERT_NE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr), 0) << image.message;
    const std::uint8_t* p = &rgb[(10 * 640 + 20) * 3];
    EXPECT_EQ(p[0], 0);
    EXPECT_EQ(p[1], 0xFF);
    EXPECT_EQ(p[2], 0);
    EXPECT_EQ(rgb[0] | rgb[1] | rgb[2], 0);
    std::filesystem::remove(path);
    EXPECT_FALSE(b.WritePng("/nonexistent-dir/x.png"));
}

// A block that shows something over the frame (the hardware pointer, say) adds a layer; layers
// compose in the order added, over the pixels of video memory.
TEST(BoardScanOut, LayersComposeOntoTheFrame) {
    board::AddressSpace memory(4u << 20, 1u << 20, 0, kvx::kRegisterBlockBytes);
    board::Bus bus(memory.RegisterBlock(), memory.RegisterBlockBytes());
    board::VgaPorts ports(bus, 0x22);
    board::VideoMiniport miniport(memory, bus, ports, board::DefaultModes(memory.VramBytes()));
    board::ScanOut scanOut(memory, ports, miniport);
    scanOut.AddLayer([](std::uint32_t* pixels, std::uint32_t width, std::uint32_t) {
        pixels[width + 1] = 0x00ABCDEF;
        pixels[width + 2] = 0x00111111;
    });
    scanOut.AddLayer([](std::uint32_t* pixels, std::uint32_t width, std::uint32_t) {
        pixels[width + 2] = 0x00222222;
    });
    std::uint32_t w = 0, h = 0;
    EXPECT_TRUE(scanOut.Frame(&w, &h).empty()) << "no mode, no frame, no layers";
    for (const VIDEO_MODE_INFORMATION& m : miniport.Modes()) {
        if (m.VisScreenWidth == 640 && m.NumberOfPlanes == 1 && m.BitsPerPlane == 32) {
            VIDEO_MODE mode{m.ModeIndex};
            ASSERT_EQ(miniport.Dispatch(IOCTL_VIDEO_SET_CURRENT_MODE, &mode, sizeof mode, nullptr,
                                        0, nullptr, false),
                      0u);
            break;
        }
    }
    const std::uint32_t white = 0x00FFFFFF;
    std::memcpy(memory.Vram() + 640 * 4 + 3 * 4, &white, 4);
    const auto pixels = scanOut.Frame(&w, &h);
    ASSERT_EQ(w, 640u);
    EXPECT_EQ(pixels[641], 0x00ABCDEFu);
    EXPECT_EQ(pixels[642], 0x00222222u) << "the later layer is on top";
    EXPECT_EQ(pixels[643], white) << "video memory shows where no layer draws";
}

} // namespace
