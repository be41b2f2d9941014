// The hardware pointer as a scan-out layer (pointer.h).
#include "pointer.h"

#include "kvx/registers.h"

namespace board {

namespace {

constexpr std::uint32_t kGroupBytes = 16; // 8 bytes of AND mask, 8 of XOR mask
constexpr std::uint32_t kXorOffset = 8;

// A coordinate from its two registers: a 15-bit magnitude, negative with bit 7 of the high byte.
std::int32_t Coordinate(std::uint8_t low, std::uint8_t high) {
    const std::int32_t magnitude = (high & 0x7F) << 8 | low;
    return (high & 0x80) != 0 ? -magnitude : magnitude;
}

} // namespace

HardwarePointer::HardwarePointer(Bus& bus, const VgaPorts& ports, const AddressSpace& memory,
                                 ScanOut& scanOut)
    : ports_(ports), memory_(memory) {
    // The registers are plain storage; the region claims them for this block.
    bus.Map(Space::Extended,
            {kvx::kExtPointerControl, kvx::kExtPointerYHigh + 1u - kvx::kExtPointerControl, nullptr,
             nullptr, "hardware pointer"});
    scanOut.AddLayer([this](std::uint32_t* pixels, std::uint32_t width, std::uint32_t height) {
        Compose(pixels, width, height);
    });
}

void HardwarePointer::Compose(std::uint32_t* pixels, std::uint32_t width,
                              std::uint32_t height) const {
    const std::uint8_t control = ports_.Ext(kvx::kExtPointerControl);
    if ((control & kvx::kPointerShow) == 0)
        return;
    const bool large = (control & kvx::kPointer64) != 0;
    const std::uint32_t size = large ? 64 : 32;
    const std::uint32_t imageBytes = size * size / 4; // two bits per pixel
    const std::uint32_t offset =
        ports_.Ext(kvx::kExtPointerBaseLow) << 8 | ports_.Ext(kvx::kExtPointerBaseHigh) << 16;
    if (std::uint64_t(offset) + imageBytes > memory_.VramBytes())
        return;
    const std::uint8_t* image = memory_.Vram() + offset;
    const std::int32_t left =
        Coordinate(ports_.Ext(kvx::kExtPointerXLow), ports_.Ext(kvx::kExtPointerXHigh));
    const std::int32_t top =
        Coordinate(ports_.Ext(kvx::kExtPointerYLow), ports_.Ext(kvx::kExtPointerYHigh));
    const std::uint32_t colors[2] = {ports_.DacExtendedColor(kvx::kDacPointerColor0),
                                     ports_.DacExtendedColor(kvx::kDacPointerColor1)};

    for (std::uint32_t row = 0; row < size; ++row) {
        const std::int64_t y = std::int64_t(top) + row;
        if (y < 0 || y >= height)
            continue;
        // 64 x 64: one row per group; 32 x 32: two rows per group, 4 bytes each.
        const std::uint8_t* andMask =
            large ? image + row * kGroupBytes : image + row / 2 * kGroupBytes + row % 2 * 4;
        const std::uint8_t* xorMask = andMask + kXorOffset;
        std::uint32_t* line = pixels + std::size_t(y) * width;
        for (std::uint32_t column = 0; column < size; ++column) {
            const std::int64_t x = std::int64_t(left) + column;
            if (x < 0 || x >= width)
                continue;
            const std::uint32_t shift = 7 - column % 8;
            const bool a = (andMask[column / 8] >> shift) & 1;
            const bool b = (xorMask[column / 8] >> shift) & 1;
            if (!a)
                line[x] = colors[b];
            else if (b)
                line[x] ^= 0xFFFFFF;
        }
    }
}

} // namespace board
