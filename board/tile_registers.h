// The tile registers: seven 32-bit registers at kvx::kRegTileBase that make the chip address a
// range of video memory tiled (kvx/registers.h has the fields). The board checks every register
// after each write and records what it describes; it stores tiled ranges linearly, so tiling
// changes no byte's address for anyone: the blitter, the 3D engine, the scan-out and the CPU (the
// OpenGL driver's software path writes window buffers directly) all see one layout.
//
// A register is free while its pitch field is 0. An active one is well-formed when its range is
// not empty, lies inside video memory and does not overlap another active register's range; the
// driver writes the three fields one after another, so a register may pass through malformed
// states, and the board keeps the check of the latest state only.
#pragma once

#include <array>
#include <cstdint>

#include "bus.h"
#include "kvx/registers.h"

namespace board {

struct TileRange {
    std::uint32_t raw = 0;
    bool active = false;    // the pitch field is not 0
    bool wellFormed = true; // free, or a range the chip can tile
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    std::uint32_t pitch = 0;
};

class TileRegisters {
public:
    TileRegisters(Bus& bus, std::uint32_t vramBytes);
    TileRegisters(const TileRegisters&) = delete;
    TileRegisters& operator=(const TileRegisters&) = delete;

    const TileRange& Range(std::uint32_t index) const { return ranges_[index]; }
    // The active, well-formed register whose range holds the offset, or nullptr.
    const TileRange* Covering(std::uint32_t offset) const;

private:
    void Written(std::uint32_t index, std::uint32_t value);
    void Check();

    std::uint32_t vramBytes_;
    std::array<TileRange, kvx::kTileRegisterCount> ranges_{};
};

} // namespace board
