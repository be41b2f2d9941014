// The tiled texture layout, shared by the display driver (which copies texture levels into it) and
// the board's 3D engine (which samples them from it). A level of pitch P (its row bytes) is cut
// into bands of R rows (R = the texture's tile rows, a power of two from 1 to 64: 32 for 16-bit
// texels, 64 for 8-bit index texels); each band is stored as 8-byte columns of R rows, column
// after column, so a 2 KB tile holds 256 / R columns (2048 / R bytes of width), and the byte at
// column byte x, row y lies at
//
//     (y div R) * R * P  +  (x div 8) * 8R  +  (y mod R) * 8  +  (x mod 8).
#pragma once

#include <cstdint>

namespace kvx {

// Bytes of one column of a band: its rows are 8 bytes wide.
inline constexpr std::uint32_t kTileColumnBytes = 8;

// The byte offset of column byte x, row y of a level `pitch` bytes wide in the tiled layout.
// A caller that passes tileRows as (1u << k) gets shifts and masks from the compiler; one that
// knows the level spans less than 4 GB (the 3D engine checks each level's extent) may compute in
// 32 bits (Offset = std::uint32_t).
template <typename Offset = std::uint64_t>
constexpr Offset ZnlTiledOffset(std::uint32_t x, std::uint32_t y, std::uint32_t tileRows,
                                std::uint32_t pitch) {
    const Offset band = Offset(y / tileRows) * tileRows * pitch;
    return band + Offset(x / kTileColumnBytes) * kTileColumnBytes * tileRows +
           Offset(y % tileRows) * kTileColumnBytes + x % kTileColumnBytes;
}
// R = 4, pitch 64: byte (9, 5) lies at 4 x 64 + 8 x 4 + 1 x 8 + 1 = 297.
static_assert(ZnlTiledOffset(9, 5, 4, 64) == 297);
static_assert(ZnlTiledOffset<std::uint32_t>(9, 5, 4, 64) == 297);

} // namespace kvx
