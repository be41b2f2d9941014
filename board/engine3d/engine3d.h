// The chip's 3D engine: it claims the primitive packets from the command processor (triangle and
// line lists; fan and strip packets reach it only expanded by the bus-interface block of DMA mode
// 1, see command_processor.cpp), checks each packet whole and draws it into the buffers the
// colour and depth descriptors of the 3D register file (reg3d.h) name, with the state of that
// file. A device block like the blitter: it takes the board's memory and a read-only view of the
// register file, decodes the file into one state record (engine3d/state.h), re-decoded only when
// the file has changed since the last packet, and draws through one span procedure per state.
//
// Chip behaviour the drivers rely on (the rest is in engine3d/state.h, raster.h, texture.cpp and
// span.cpp):
//
// * A packet is checked whole before a pixel is written: its length against what remains, the
//   list's primitive count against its length (the length governs), the state it draws with (a
//   depth buffer that reaches beyond video memory, a texture block the chip cannot read, a
//   texture level outside device memory are refused). A refused packet is a stream error: the
//   part stops there, with the reason in the processor's error list and trace.
// * A fan or strip packet that reaches the engine itself (DMA mode 0, or a mode-1 chip entry that
//   bypasses the bus-interface block) is a stream error.
// * Each primitive of a taken packet is drawn or dropped on its own: a vertex with a read field
//   that is not finite, or a position 2^24 pixels or more away, drops its primitive (counted).
//   A vertex field is read only under the state that makes the driver write it: z with the depth
//   test or depth writes, rhw, s and t with texturing, the fog byte with fog; bytes 20-22 never.
// * Pixels: 16-bit, 5-6-5 or 5-5-5 (colour format bit 26). Vertex colours are on the hardware
//   scale (full intensity 248/252/248): the low bits are dropped into the pixel and a pixel read
//   back for blending is expanded by shifting. Depth is trunc(z x 65535) clamped to 0..65535, the
//   software depth buffer's and the clear's encoding (z 0.5 gives 32767): identical packets give
//   bit-identical depth.
// * Tiled ranges are stored linearly: the descriptors' offsets and pitches address the pixels.
// * Skip mode (SetSkip) checks every packet's form and length and draws nothing: streams, fences
//   and links run as usual, for the driver's benchmarks.
// * The antialias bit (register 0x01) is not modelled.
#pragma once

#include <cstdint>
#include <string>

#include "../command_processor.h"
#include "../device_memory.h"
#include "../reg3d.h"
#include "state.h"

namespace board {

struct Engine3DCounts {
    std::uint64_t packets = 0;    // list packets taken
    std::uint64_t primitives = 0; // primitives in them
    std::uint64_t drawn = 0;      // primitives rasterised (culled and empty ones included)
    std::uint64_t dropped = 0;    // primitives a vertex dropped
    std::uint64_t pixels = 0;     // pixels the drawn primitives covered
};

class Engine3D {
public:
    Engine3D(CommandProcessor& commands, DeviceMemory& memory, const Registers3D& registers,
             std::uint32_t vramBytes);
    Engine3D(const Engine3D&) = delete;
    Engine3D& operator=(const Engine3D&) = delete;

    void SetSkip(bool skip) { skip_ = skip; }
    bool Skip() const { return skip_; }
    const Engine3DCounts& Counts() const { return counts_; }

private:
    std::uint32_t List(const std::uint32_t* words, std::uint32_t available, std::string* why);
    std::uint32_t FanStrip(const std::uint32_t* words, std::uint32_t available, std::string* why);

    DeviceMemory& memory_;
    const Registers3D& registers_;
    std::uint32_t vramBytes_;
    bool skip_ = false;
    Engine3DCounts counts_;
    e3d::DrawState state_;
};

} // namespace board
