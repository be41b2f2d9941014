// The chip's video overlay: a window of the displayed frame that shows a YUY2 or 16-bit RGB
// surface from video memory, stretched, wherever the frame shows the destination key. A layer of
// the scan-out, composed before the hardware pointer (the pointer stays on top). Also the scan
// line that the multimedia registers 0x43 and 0x44 read.
//
// Registers (multimedia file, kvx/registers.h):
//   0x3C       bits 0 and 2 both set show the overlay; bit 1 turns the colour key on
//   0x22-0x24  the video-memory offset of the first source pixel shown (low byte first)
//   0x28       the source pitch in units of 8 bytes, less one
//   0x1F       bits 0-4 the source format: 0 YUY2, 9 RGB 5-5-5, 8 RGB 5-6-5 (another shows nothing)
//   0x2A-0x31  the window's left, right, top and bottom (inclusive, 16 bits each, low byte first)
//              in the overlay's coordinates, which start before the frame's first pixel by the
//              display timing: x by (CRTC 0x00 - CRTC 0x02) x 8 + 23 (bytes, 16-bit result), y by
//              the vertical total less the retrace end (both as the display driver reads them:
//              CRTC 0x06, 0x07 bits 0 and 5, 0x30 bits 0-2; CRTC 0x10 bits 4-7 with 0x11 bits 0-3,
//              0x07 bits 2 and 7, 0x32 bits 0-2)
//   0x1E       bit 2: stretch horizontally by 0x32; bit 3: vertically by 0x33 (source pixel =
//              window pixel x factor / 256); without the bit the source maps 1:1
//   0x3D-0x3F  the key's red, green and blue bytes; 0x40-0x42 the bits of each not compared. A
//              frame pixel matches when every compared bit equals the key's: in 8 bpp its index
//              against 0x3F; in 16 bpp its 5-6-5 fields at the top of each byte; in 24 and 32 bpp
//              its three bytes
//   0x43/0x44  read: the scan line (bits 0-7, bits 8-11) of the emulated timing: the frame's lines
//              over the input status's active reads, then the blanking lines over its retrace
//
// YUY2 to RGB, per pixel, by the integer form of the ITU-R BT.601 studio-range conversion:
// c = Y - 16, d = U - 128, e = V - 128; R = (298c + 409e + 128) >> 8, G = (298c - 100d - 208e +
// 128) >> 8, B = (298c + 516d + 128) >> 8, each clamped to 0-255. The overlay's colours do not go
// through the DAC's gamma path. Source pixels outside video memory show nothing. The window is
// placed by the CRT timing only; panel timings and CRTC 0x70 bit 7 are modelled as register
// values, not composed.
#pragma once

#include <cstdint>

#include "address_space.h"
#include "bus.h"
#include "scanout.h"
#include "vga_ports.h"

namespace board {

class VideoOverlay {
public:
    VideoOverlay(Bus& bus, const VgaPorts& ports, const AddressSpace& memory, ScanOut& scanOut);
    VideoOverlay(const VideoOverlay&) = delete;
    VideoOverlay& operator=(const VideoOverlay&) = delete;

    // The window's offsets from the display timing, as the overlay sees them.
    std::int32_t OffsetX() const;
    std::int32_t OffsetY() const;
    // The scan line registers 0x43/0x44 read now.
    std::uint32_t ScanLine() const;

private:
    std::uint8_t Mr(std::uint8_t index) const;
    std::uint32_t MrWord(std::uint8_t index) const;
    std::uint32_t VerticalTotal() const;
    bool KeyMatches(const std::uint8_t* pixel, std::uint32_t bytesPerPixel) const;
    void Compose(std::uint32_t* pixels, std::uint32_t width, std::uint32_t height) const;

    Bus& bus_;
    const VgaPorts& ports_;
    const AddressSpace& memory_;
    const ScanOut& scanOut_;
};

// One YUY2 pixel as 0x00RRGGBB.
std::uint32_t Yuy2ToRgb(std::uint8_t y, std::uint8_t u, std::uint8_t v);

} // namespace board
