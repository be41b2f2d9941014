// Named placeholders for the parts of the display driver that later work builds: the 3D layer's
// start-up and its escapes, the overlay, DirectDraw, DCI, the video-port escapes, and the Drv
// entries of pixel formats and swaps. Each answers what the interface expects from a
// driver that does not do the work (FALSE or 0), so GDI takes its own path.
#include "display.h"

namespace kvxdisp {

// Placeholder until the 3D layer lands: no client, context or DMA-buffer state is set up or
// handed over; answers 1 as a finished set-up does.
LONG ZnlInitialize(PDEV*, PDEV*, ULONG) {
    return 1;
}

// Placeholder until the overlay lands: the overlay registers are not programmed.
void OverlaySetUp(PDEV*, LONG, ULONG) {}

// Placeholder until the overlay lands: no overlay to place. The overlay work computes the window
// from the overlay's source and destination sizes and must not divide by a zero overlay height.
void OverlayComputeWindow(PDEV*) {}

// Placeholder until the OpenGL kernel half lands: every OpenGL escape is answered 0 (refused).
ULONG ZnlEscape(PDEV*, ULONG, ULONG, PVOID, ULONG, PVOID) {
    return 0;
}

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

// Placeholder until the pixel formats land: no pixel format is offered.
LONG DrvDescribePixelFormat(DHPDEV, LONG, ULONG, PIXELFORMATDESCRIPTOR*) {
    return 0;
}

// Placeholder until the pixel formats land: refuses.
BOOL DrvSetPixelFormat(SURFOBJ*, LONG, HWND) {
    return FALSE;
}

// Placeholder until buffer swaps land: refuses.
BOOL DrvSwapBuffers(SURFOBJ*, WNDOBJ*) {
    return FALSE;
}

} // namespace kvxdisp
