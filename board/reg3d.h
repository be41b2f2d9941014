// The chip's 3D register file: it claims the 3D engine's register commands from the command
// processor (the register words of kvx/packets.h with the payload of the registers that carry
// one, a texture's register block, the polygon stipple and the texture palette), checks each
// against its form and what remains of the part, and keeps what they load. While the command
// processor traces an entry, every write goes into the entry's trace (ChainTrace::registers) in
// the order the chip took it, so that a test sees what each dispatch programmed.
//
// Chip behaviour the drivers rely on:
//
// * Value registers 0x00 - 0x26 (kvx::Reg3DNumber): each keeps the 16-bit value last written,
//   as written; the chip reads only the fields kvx/state3d.h names and the file does not mask
//   them. Registers 0x27 - 0x7F and 0x85 - 0xFF are not in the file: a write to one is one word,
//   taken and traced, and stores nothing.
// * The colour-buffer descriptor (0x81: offset, kvx::ColorBufferFormat), the depth-buffer
//   descriptor (0x83: offset, kvx::DepthBufferFormat) and the display start (0x82) are checked
//   before they are taken: no reserved format bit set, the colour buffer (16-bit pixels, the
//   rows of its format, the pitch apart) inside video memory, the depth offset inside video
//   memory, the display start a multiple of 4 inside video memory. The display start goes to the
//   CRTC through the port block (VgaPorts::SetDisplayStart). Bit 26 of the colour format clear
//   means 5-5-5 pixels.
// * The fog colour (0x84) takes its payload word whole (red in bits 19-23, green 10-15, blue
//   3-7).
// * A texture's register block (0x80, value = levels + 2) takes levels + 3 payload words: the
//   level count, the texel format word, the log2 sizes (width bits 0-3, height bits 16-19) and
//   one device address per level, 1 to kvx::kMaxTextureLevels levels. The addresses are kept as
//   they stand: the chip reads texels only when it draws.
// * The polygon stipple {0x4000 | n, control, n rows} loads rows 0 to n - 1 (row 0 is the top of
//   the window), at most the chip's 32; the rows after them keep their values.
// * The texture palette {0x4001 | n, start, n entries} loads entries start to start + n - 1 of
//   the chip's 256, n at least 1.
// * A command that breaks these rules stops the part with a stream error and changes nothing.
//   After reset every register, row and entry is 0: the OpenGL driver opens every DMA buffer
//   with its whole state block, so nothing relies on the reset values.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "command_processor.h"
#include "kvx/opengl.h"
#include "kvx/state3d.h"
#include "vga_ports.h"

namespace board {

// A buffer descriptor as the register file took it: video-memory offset and format word.
struct BufferDescriptor {
    std::uint32_t offset = 0;
    std::uint32_t format = 0;
};

// The texture register block last taken.
struct TextureBlock3D {
    std::uint32_t levels = 0;
    std::uint32_t format = 0; // the texel format word
    std::uint32_t log2Width = 0;
    std::uint32_t log2Height = 0;
    std::array<std::uint32_t, kvx::kMaxTextureLevels> levelAddresses{};
};

// Everything the register file holds.
struct RegisterFile3D {
    std::array<std::uint16_t, kvx::k3DRegisterCount> value{};
    BufferDescriptor color;
    BufferDescriptor depth;
    std::uint32_t displayStart = 0;
    std::uint32_t fogColor = 0;
    std::uint32_t stippleControl = 0;
    std::array<std::uint32_t, kvx::kStippleRows> stipple{};
    TextureBlock3D texture;
    std::array<std::uint32_t, kvx::kPaletteEntries> palette{};
};

class Registers3D {
public:
    Registers3D(CommandProcessor& commands, VgaPorts& ports, std::uint32_t vramBytes);
    Registers3D(const Registers3D&) = delete;
    Registers3D& operator=(const Registers3D&) = delete;

    const RegisterFile3D& File() const { return file_; }
    // Commands taken since reset, and display-start changes among them.
    std::uint64_t Writes() const { return writes_; }
    std::uint64_t DisplayStarts() const { return displayStarts_; }
    // Changes with every command the file takes: the 3D engine re-decodes its state when it moved.
    std::uint64_t Generation() const { return writes_; }

private:
    std::uint32_t Register(const std::uint32_t* words, std::uint32_t available, std::string* why);
    std::uint32_t Stipple(const std::uint32_t* words, std::uint32_t available, std::string* why);
    std::uint32_t Palette(const std::uint32_t* words, std::uint32_t available, std::string* why);

    // The payload of a register with payload, checked and then taken; false (with the reason)
    // when it is refused.
    bool Payload(std::uint8_t reg, const std::uint32_t* payload, std::string* why);
    // Counts a taken command of `dwords` words and traces it.
    std::uint32_t Taken(const std::uint32_t* words, std::uint32_t dwords);

    CommandProcessor& commands_;
    VgaPorts& ports_;
    std::uint32_t vramBytes_;
    RegisterFile3D file_;
    std::uint64_t writes_ = 0;
    std::uint64_t displayStarts_ = 0;
};

} // namespace board
