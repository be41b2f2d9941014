// The tile registers: see tile_registers.h.
#include "tile_registers.h"

namespace board {

TileRegisters::TileRegisters(Bus& bus, std::uint32_t vramBytes) : vramBytes_(vramBytes) {
    bus.Map(Space::Register,
            {kvx::kRegTileBase, kvx::kTileRegisterCount * 4, nullptr,
             [this, &bus](std::uint32_t offset, std::uint32_t, int) {
                 // A narrower write changes part of a register: check the whole of it.
                 const std::uint32_t index = offset / 4;
                 Written(index, bus[Space::Register].Load(kvx::kRegTileBase + index * 4, 4));
             },
             "tile registers"});
}

void TileRegisters::Written(std::uint32_t index, std::uint32_t value) {
    TileRange& r = ranges_[index];
    r.raw = value;
    r.pitch = kvx::TilePitch(value);
    r.active = r.pitch != 0;
    r.start = kvx::TileStart(value);
    r.end = kvx::TileEnd(value);
    Check();
}

// Every register is checked again, since a write may end or start an overlap.
void TileRegisters::Check() {
    for (TileRange& r : ranges_) {
        r.wellFormed = !r.active || (r.start < r.end && r.end <= vramBytes_);
    }
    for (std::size_t i = 0; i < ranges_.size(); ++i) {
        for (std::size_t j = i + 1; j < ranges_.size(); ++j) {
            TileRange& a = ranges_[i];
            TileRange& b = ranges_[j];
            if (a.active && b.active && a.start < b.end && b.start < a.end) {
                a.wellFormed = false;
                b.wellFormed = false;
            }
        }
    }
}

const TileRange* TileRegisters::Covering(std::uint32_t offset) const {
    for (const TileRange& r : ranges_) {
        if (r.active && r.wellFormed && offset >= r.start && offset < r.end)
            return &r;
    }
    return nullptr;
}

} // namespace board
