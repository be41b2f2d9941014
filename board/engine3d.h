// The chip's 3D engine as far as the board models it so far: it claims the primitive packets
// from the command processor (triangle and line lists, and the fan and strip packets the
// bus-interface block of DMA mode 1 takes) and checks each against its form and what remains of
// the part, so that a chain of DMA buffers runs through it command by command; it draws nothing
// yet. The register commands that set its state (register words, texture blocks, the stipple,
// the palette) belong to the 3D register file (reg3d.h).
//
// Tiled ranges (the tile registers) are stored linearly: the engine, the blitter, the scan-out
// and the CPU see one layout, so a descriptor's offset and pitch address its pixels directly.
#pragma once

#include <cstdint>
#include <string>

#include "command_processor.h"

namespace board {

class Engine3D {
public:
    explicit Engine3D(CommandProcessor& commands);
    Engine3D(const Engine3D&) = delete;
    Engine3D& operator=(const Engine3D&) = delete;

    std::uint64_t Primitives() const { return primitives_; }

private:
    std::uint32_t Primitive(const std::uint32_t* words, std::uint32_t available, std::string* why);

    std::uint64_t primitives_ = 0;
};

} // namespace board
