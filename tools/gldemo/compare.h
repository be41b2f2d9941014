// The GL demo's comparison of the hardware and the software path (kvxgldemo --compare).
#pragma once

#include <string>

namespace gldemo {

// Draws the comparison scene at 1024 x 768 on both paths (the board in DMA mode `dma`), writes
// <stem>_hardware.png, <stem>_software.png and <stem>_diff.png (stem: `out` without ".png") and
// prints the comparison; 0 when both paths drew and the pictures agree within the tolerance.
int RunComparison(const std::string& out, unsigned long dma);

} // namespace gldemo
