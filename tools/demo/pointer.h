// The demo's pointer and colour correction, through the window manager's pointer calls and the
// display driver's vendor escape as the system and the control panel would send them.
#pragma once

#include "platform/wm/harness.h"

namespace demo {

// Gives the device a 32x32 arrow (black outline, white inside) and moves it to (x, y), the tip
// being the hot spot. The driver's answer to the shape (SPS_ACCEPT_NOEXCLUDE for the hardware
// pointer).
ULONG ShowArrowPointer(plat::wm::DisplayDevice& device, LONG x, LONG y);

// Sends a gamma ramp through the vendor escape: each channel v -> 255 * (v / 255)^(1 / gamma),
// brighter for gamma above 1, with the correction on. The escape's result (1 when the DAC took it).
ULONG ApplyGamma(plat::wm::DisplayDevice& device, double gamma);

} // namespace demo
