// The hardware pointer and the DAC's extended entries, through the board's ports and the
// scan-out: the image format of board/pointer.h (built here by an encoder written from that
// description, not by the driver), the four pixel kinds, both sizes, signed positions, and the
// pointer colours loaded through the extended entries.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "board_harness.h"

namespace {

using board::Board;
using boardtest::ReadPort;
using boardtest::SetMode640;
using boardtest::WriteExt;
using boardtest::WritePort;

constexpr std::uint32_t kImageOffset = 0x12300; // 256-byte aligned: bits 8-15 0x23, 16-23 0x01
constexpr std::uint32_t kBackground = 0x00336699;

// Pixel kinds as (AND, XOR).
enum class Kind { Color0, Color1, Transparent, Invert };

// The pointer image of board/pointer.h, pixel by pixel.
class PointerImage {
public:
    explicit PointerImage(std::uint32_t size) : size_(size), bytes_(size * size / 4) {
        for (std::uint32_t y = 0; y < size; ++y)
            for (std::uint32_t x = 0; x < size; ++x)
                Set(x, y, Kind::Transparent);
    }
    void Set(std::uint32_t x, std::uint32_t y, Kind kind) {
        // 64: one row per 16-byte group; 32: two rows per group, 4 bytes each.
        const std::uint32_t row = size_ == 64 ? y * 16 : y / 2 * 16 + y % 2 * 4;
        const std::uint8_t bit = static_cast<std::uint8_t>(0x80 >> (x % 8));
        const bool a = kind == Kind::Transparent || kind == Kind::Invert;
        const bool b = kind == Kind::Color1 || kind == Kind::Invert;
        std::uint8_t& andByte = bytes_[row + x / 8];
        std::uint8_t& xorByte = bytes_[row + 8 + x / 8];
        andByte = static_cast<std::uint8_t>(a ? andByte | bit : andByte & ~bit);
        xorByte = static_cast<std::uint8_t>(b ? xorByte | bit : xorByte & ~bit);
    }
    const std::vector<std::uint8_t>& Bytes() const { return bytes_; }

private:
    std::uint32_t size_;
    std::vector<std::uint8_t> bytes_;
};

// A 32 bpp 640x480 frame of one colour, the pointer colours red (0) and green (1), and the image
// at kImageOffset.
class BoardPointerTest : public ::testing::Test {
protected:
    void SetUp() override {
        stride_ = SetMode640(board_, 32);
        ASSERT_EQ(stride_, 640u * 4);
        for (std::uint32_t i = 0; i < 640 * 480; ++i)
            std::memcpy(board_.Vram() + 4 * i, &kBackground, 4);
        WriteExt(kvx::kExtDacControl, kvx::kDacControlExtended);
        WritePort(kvx::kPortDacWriteIndex, kvx::kDacPointerColor0);
        for (std::uint8_t v : {255, 0, 0, 0, 255, 0})
            WritePort(kvx::kPortDacData, v);
        WriteExt(kvx::kExtDacControl, kvx::kDacControlPointerColors);
        WriteExt(kvx::kExtPointerBaseLow, kImageOffset >> 8 & 0xFF);
        WriteExt(kvx::kExtPointerBaseHigh, kImageOffset >> 16 & 0xFF);
    }

    void Place(std::int32_t x, std::int32_t y) {
        auto put = [](std::uint8_t low, std::uint8_t high, std::int32_t v) {
            const std::uint32_t m = static_cast<std::uint32_t>(v < 0 ? -v : v);
            WriteExt(low, m & 0xFF);
            WriteExt(high, static_cast<std::uint8_t>((m >> 8 & 0x7F) | (v < 0 ? 0x80 : 0)));
        };
        put(kvx::kExtPointerXLow, kvx::kExtPointerXHigh, x);
        put(kvx::kExtPointerYLow, kvx::kExtPointerYHigh, y);
    }

    std::vector<std::uint32_t> Frame() {
        std::uint32_t w = 0, h = 0;
        auto pixels = board_.ScanOut(&w, &h);
        EXPECT_EQ(w, 640u);
        EXPECT_EQ(h, 480u);
        return pixels;
    }

    Board board_;
    std::uint32_t stride_ = 0;
};

TEST_F(BoardPointerTest, ExtendedEntriesHoldThePointerColoursApartFromThePalette) {
    const board::DacEntry palette4 = board_.Dac(4);
    EXPECT_EQ(board_.DacExtended(4).red, 255);
    EXPECT_EQ(board_.DacExtended(5).green, 255);
    EXPECT_EQ(board_.Dac(4).red, palette4.red) << "the palette's entry 4 is untouched";
    // Read back through the read index while the extended entries are open.
    WriteExt(kvx::kExtDacControl, kvx::kDacControlExtended);
    WritePort(kvx::kPortDacReadIndex, kvx::kDacPointerColor1);
    EXPECT_EQ(ReadPort(kvx::kPortDacData), 0);
    EXPECT_EQ(ReadPort(kvx::kPortDacData), 255);
    WriteExt(kvx::kExtDacControl, 0);
    WritePort(kvx::kPortDacWriteIndex, 4);
    for (std::uint8_t v : {1, 2, 3})
        WritePort(kvx::kPortDacData, v);
    EXPECT_EQ(board_.Dac(4).blue, 3);
    EXPECT_EQ(board_.DacExtended(4).red, 255) << "closed again: the palette takes the write";
}

// Expected colours: red and green from the extended entries, the background 0x336699 and its
// inverse 0xCC9966.
TEST_F(BoardPointerTest, FourPixelKindsInBothSizes) {
    for (std::uint32_t size : {32u, 64u}) {
        SCOPED_TRACE(size);
        PointerImage image(size);
        image.Set(0, 0, Kind::Color0);
        image.Set(size - 1, 0, Kind::Color1);
        image.Set(1, 1, Kind::Invert);
        image.Set(size - 1, size - 1, Kind::Color1);
        image.Set(7, 2, Kind::Color0);
        image.Set(8, 3, Kind::Color1);
        std::memcpy(board_.Vram() + kImageOffset, image.Bytes().data(), image.Bytes().size());
        Place(100, 50);
        WriteExt(kvx::kExtPointerControl,
                 static_cast<std::uint8_t>(kvx::kPointerControlBase | kvx::kPointerShow |
                                           (size == 64 ? kvx::kPointer64 : 0)));
        const auto p = Frame();
        auto at = [&](std::uint32_t x, std::uint32_t y) { return p[(50 + y) * 640 + 100 + x]; };
        EXPECT_EQ(at(0, 0), 0xFF0000u) << std::hex << at(0, 0);
        EXPECT_EQ(at(size - 1, 0), 0x00FF00u);
        EXPECT_EQ(at(1, 1), 0xCC9966u);
        EXPECT_EQ(at(size - 1, size - 1), 0x00FF00u);
        EXPECT_EQ(at(7, 2), 0xFF0000u);
        EXPECT_EQ(at(8, 3), 0x00FF00u);
        EXPECT_EQ(at(1, 0), kBackground) << "transparent";
        EXPECT_EQ(at(size, 0), kBackground) << "beyond the image";
        EXPECT_EQ(p[50 * 640 + 99], kBackground);
    }
}

TEST_F(BoardPointerTest, NegativePositionsClipAndTheControlHidesIt) {
    PointerImage image(32);
    for (std::uint32_t i = 0; i < 32; ++i)
        image.Set(i, i, Kind::Color1); // a diagonal
    std::memcpy(board_.Vram() + kImageOffset, image.Bytes().data(), image.Bytes().size());
    WriteExt(kvx::kExtPointerControl, kvx::kPointerControlBase | kvx::kPointerShow);
    Place(-3, -5);
    auto p = Frame();
    // Image pixel (i, i) shows at (i - 3, i - 5): the first visible one is i = 5, at (2, 0).
    EXPECT_EQ(p[0 * 640 + 2], 0x00FF00u);
    EXPECT_EQ(p[10 * 640 + 12], 0x00FF00u);
    EXPECT_EQ(p[0], kBackground);
    Place(630, 470); // the bottom-right corner clips too
    p = Frame();
    EXPECT_EQ(p[479 * 640 + 639], 0x00FF00u);

    WriteExt(kvx::kExtPointerControl, kvx::kPointerControlBase);
    p = Frame();
    EXPECT_EQ(p[479 * 640 + 639], kBackground) << "0x10 alone turns the pointer off";
}

TEST_F(BoardPointerTest, AnImageBeyondVideoMemoryIsNotShown) {
    // The last 256-byte offset the registers can name that still holds a 64x64 image is 1 KB
    // before the end; one step further the image would run past it.
    const std::uint32_t last = board_.VramBytes() - kvx::kPointerImageBytes;
    PointerImage image(64);
    image.Set(0, 0, Kind::Color1);
    for (const auto& [offset, shown] : {std::pair{last, true}, std::pair{last + 256, false}}) {
        std::memset(board_.Vram() + last, 0, kvx::kPointerImageBytes);
        std::memcpy(board_.Vram() + offset, image.Bytes().data(),
                    std::min<std::size_t>(image.Bytes().size(), board_.VramBytes() - offset));
        WriteExt(kvx::kExtPointerBaseLow, offset >> 8 & 0xFF);
        WriteExt(kvx::kExtPointerBaseHigh, offset >> 16 & 0xFF);
        WriteExt(kvx::kExtPointerControl,
                 kvx::kPointerControlBase | kvx::kPointerShow | kvx::kPointer64);
        Place(0, 0);
        EXPECT_EQ(Frame()[0], shown ? 0x00FF00u : kBackground) << std::hex << offset;
    }
}

} // namespace
