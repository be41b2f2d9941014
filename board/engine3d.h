// The chip's 3D engine as far as the board models it so far: it claims the 3D command words from
// the command processor (register words, the polygon stipple, triangle and line lists, and the
// fan and strip packets the bus-interface block of DMA mode 1 takes) and checks each against its
// form and what remains of the part, so that a chain of DMA buffers runs through it command by
// command; it draws nothing yet. A texture's register block (register 0x80 with its payload) and
// the texture palette are taken whole after their lengths are checked. The register words that
// carry payload (colour buffer, display start, depth buffer, fog colour) take their payload with
// them.
//
// State it keeps: the colour-buffer descriptor (register 0x81: a video-memory offset and the
// format word of kvx::ColorBufferFormat) and the depth-buffer descriptor (register 0x83: offset
// and kvx::DepthBufferFormat), each checked before it is taken: no reserved bit set, and the
// buffer it describes (16-bit pixels, the rows the format gives, the pitch apart) inside video
// memory. The display start (register 0x82) goes to the CRTC through the port block
// (VgaPorts::SetDisplayStart); its offset must be a multiple of 4 inside video memory. A refused
// descriptor or start stops the part with a stream error and changes nothing.
//
// Tiled ranges (the tile registers) are stored linearly: the engine, the blitter, the scan-out
// and the CPU see one layout, so a descriptor's offset and pitch address its pixels directly.
#pragma once

#include <cstdint>
#include <string>

#include "command_processor.h"
#include "vga_ports.h"

namespace board {

// A buffer descriptor as the engine took it: video-memory offset and format word.
struct BufferDescriptor {
    std::uint32_t offset = 0;
    std::uint32_t format = 0;
};

class Engine3D {
public:
    Engine3D(CommandProcessor& commands, VgaPorts& ports, std::uint32_t vramBytes);
    Engine3D(const Engine3D&) = delete;
    Engine3D& operator=(const Engine3D&) = delete;

    std::uint64_t RegisterWrites() const { return registers_; }
    std::uint64_t Primitives() const { return primitives_; }
    BufferDescriptor ColorBuffer() const { return color_; }
    BufferDescriptor DepthBuffer() const { return depth_; }
    std::uint64_t DisplayStarts() const { return displayStarts_; }

private:
    std::uint32_t Register(const std::uint32_t* words, std::uint32_t available, std::string* why);
    std::uint32_t Stipple(const std::uint32_t* words, std::uint32_t available, std::string* why);
    std::uint32_t Palette(const std::uint32_t* words, std::uint32_t available, std::string* why);
    std::uint32_t Primitive(const std::uint32_t* words, std::uint32_t available, std::string* why);

    // The payload of a register with payload: false (with the reason) when it is refused.
    bool Payload(std::uint8_t reg, const std::uint32_t* payload, std::string* why);

    VgaPorts& ports_;
    std::uint32_t vramBytes_;
    std::uint64_t registers_ = 0;
    std::uint64_t primitives_ = 0;
    std::uint64_t displayStarts_ = 0;
    BufferDescriptor color_;
    BufferDescriptor depth_;
};

} // namespace board
