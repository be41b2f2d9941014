// Named placeholders for the parts of the display driver that later work builds: the overlay,
// DirectDraw, DCI and the video-port escapes. Each answers what the interface expects
// from a driver that does not do the work (FALSE or 0), so GDI takes its own paths.
#include "display.h"

namespace kvxdisp {

// Placeholder until the overlay lands: the overlay registers are not programmed.
void OverlaySetUp(PDEV*, LONG, ULONG) {}

// Placeholder until the overlay lands: no overlay to place. The overlay work computes the window
// from the overlay's source and destination sizes and must not divide by a zero overlay height.
void OverlayComputeWindow(PDEV*) {}

// Placeholder until the DCI primary surface lands (DciCheckShareable keeps the surface
// unshareable, so the guard refuses first): answers the DCI "unsupported" code.
LONG DciCommand(PDEV*, ULONG, PVOID, ULONG, PVOID) {
    constexpr LONG kDciUnsupported = -4;
    return kDciUnsupported;
}

// Placeholder until the video-port escapes land: every one is answered 0 (refused).
ULONG VideoPortEscape(PDEV*, ULONG, ULONG, PVOID, ULONG, PVOID) {
    return 0;
}

// Placeholder until DirectDraw lands: no DirectDraw surface list is kept.
void DdSurfaceListInit(PDEV*) {}

// Placeholder until DirectDraw lands: DirectDraw stays unavailable.
void DirectDrawSetUp(PDEV*) {}

// Placeholder until the DCI primary surface lands: video memory is reported as not shareable.
void DciCheckShareable(PDEV* ppdev) {
    ppdev->bDciShareable = 0;
}

// Placeholder until DirectDraw lands: refuses, so the system offers no DirectDraw acceleration.
BOOL DrvGetDirectDrawInfo(DHPDEV, DD_HALINFO*, DWORD*, VIDEOMEMORY*, DWORD*, DWORD*) {
    return FALSE;
}

// Placeholder until DirectDraw lands: refuses.
BOOL DrvEnableDirectDraw(DHPDEV, DD_CALLBACKS*, DD_SURFACECALLBACKS*, DD_PALETTECALLBACKS*) {
    return FALSE;
}

// Placeholder until DirectDraw lands: nothing to disable.
void DrvDisableDirectDraw(DHPDEV) {}

} // namespace kvxdisp
