// The scan-out: the frame the CRTC displays, as 0x00RRGGBB pixels, and its PNG form. It reads the
// current mode from the miniport, the display start, the pixel panning, the scan-line stride and
// the DAC (palette and gamma path) from the port block, and the pixels from video memory. A block
// that shows something over the frame (the hardware pointer, a video overlay) adds a layer, which
// composes onto the frame in the order added.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "address_space.h"
#include "vga_ports.h"
#include "video_miniport.h"

namespace board {

// Draws onto the frame (0x00RRGGBB, `width` x `height`, row by row); runs under the board's lock.
using ScanOutLayer =
    std::function<void(std::uint32_t* pixels, std::uint32_t width, std::uint32_t height)>;

// Where the displayed frame lies in video memory: its first byte (the display start moved on by
// the pixel panning), the scan-line stride, the bytes per pixel and the size in pixels.
struct FrameGeometry {
    std::uint64_t start = 0;
    std::uint32_t stride = 0;
    std::uint32_t bytesPerPixel = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

class ScanOut {
public:
    ScanOut(const AddressSpace& memory, const VgaPorts& ports, const VideoMiniport& miniport)
        : memory_(memory), ports_(ports), miniport_(miniport) {}

    // The displayed frame row by row; empty (0 x 0) without a packed-pixel mode. The caller holds
    // the board's lock.
    std::vector<std::uint32_t> Frame(std::uint32_t* width, std::uint32_t* height) const;

    // The displayed frame's geometry; false without a packed-pixel mode.
    bool Geometry(FrameGeometry* geometry) const;

    void AddLayer(ScanOutLayer layer) { layers_.push_back(std::move(layer)); }

    // Writes `pixels` (width x height) as an 8-bit RGB PNG; false when the file cannot be written.
    static bool WritePng(const std::string& path, const std::vector<std::uint32_t>& pixels,
                         std::uint32_t width, std::uint32_t height);

private:
    void ApplyGamma(std::vector<std::uint32_t>& pixels) const;

    const AddressSpace& memory_;
    const VgaPorts& ports_;
    const VideoMiniport& miniport_;
    std::vector<ScanOutLayer> layers_;
};

} // namespace board
