// The chip's hardware pointer: a two-colour image of 32 x 32 or 64 x 64 pixels in video memory,
// composed onto the scan-out as a layer, over the colours the DAC puts out.
//
// Registers (extended file, kvx/registers.h):
//   0xA0       control: bit 0 shows the pointer, bit 2 selects the 64 x 64 image (else 32 x 32);
//              other bits are stored (the drivers keep bit 4 set)
//   0xA2/0xA3  bits 8-15 and 16-23 of the image's offset in video memory (bits 0-7 are 0)
//   0xA4/0xA5  x of the image's top-left pixel in the displayed frame: bits 0-7, then bits 8-14
//              with bit 7 set for a negative value (a magnitude, not two's complement)
//   0xA6/0xA7  y, the same way
// Colours: the DAC's extended entries 4 (colour 0) and 5 (colour 1), widened like the palette.
//
// Image format: groups of 16 bytes, each 8 bytes of AND mask followed by 8 bytes of XOR mask.
// In 32 x 32 mode the image is 256 bytes and a group holds two rows: bytes 0-3 are the AND mask
// of row 2k and bytes 4-7 that of row 2k + 1, bytes 8-11 and 12-15 their XOR masks. In 64 x 64
// mode the image is 1024 bytes and a group holds one row. Within a row, byte j holds pixels
// 8j to 8j + 7, the most significant bit first. Per pixel (AND, XOR): (0, 0) colour 0, (0, 1)
// colour 1, (1, 0) the frame's pixel (transparent), (1, 1) the frame's pixel inverted.
//
// An image that does not lie wholly inside video memory is not shown; pixels outside the frame
// are clipped.
#pragma once

#include <cstdint>

#include "address_space.h"
#include "bus.h"
#include "scanout.h"
#include "vga_ports.h"

namespace board {

class HardwarePointer {
public:
    HardwarePointer(Bus& bus, const VgaPorts& ports, const AddressSpace& memory, ScanOut& scanOut);
    HardwarePointer(const HardwarePointer&) = delete;
    HardwarePointer& operator=(const HardwarePointer&) = delete;

private:
    void Compose(std::uint32_t* pixels, std::uint32_t width, std::uint32_t height) const;

    const VgaPorts& ports_;
    const AddressSpace& memory_;
};

} // namespace board
