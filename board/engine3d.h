// The chip's 3D engine as far as the board models it so far: it claims the 3D command words from
// the command processor (register words, the polygon stipple, triangle and line lists, and the
// fan and strip packets the bus-interface block of DMA mode 1 takes) and checks each against its
// form and what remains of the part, so that a chain of DMA buffers runs through it command by
// command; it draws nothing yet and keeps no state beyond a count of what it saw. The register
// words that carry payload (colour buffer, display start, depth buffer, fog colour) take their
// payload with them.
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

    std::uint64_t RegisterWrites() const { return registers_; }
    std::uint64_t Primitives() const { return primitives_; }

private:
    std::uint32_t Register(const std::uint32_t* words, std::uint32_t available, std::string* why);
    std::uint32_t Stipple(const std::uint32_t* words, std::uint32_t available, std::string* why);
    std::uint32_t Primitive(const std::uint32_t* words, std::uint32_t available, std::string* why);

    std::uint64_t registers_ = 0;
    std::uint64_t primitives_ = 0;
};

} // namespace board
