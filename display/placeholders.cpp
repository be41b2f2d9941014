// Named placeholders for the parts of the display driver that later work builds: the 3D layer's
// start-up, the hardware pointer, the overlay, DirectDraw, DCI, and the Drv
// entries of drawing, palette, escapes, pixel formats and swaps. Each answers what the interface
// expects from a driver that does not do the work (FALSE or 0), so GDI takes its own path.
#include "display.h"

namespace kvxdisp {

// Placeholder until the 3D layer lands: no client, context or DMA-buffer state is set up or
// handed over; answers 1 as a finished set-up does.
LONG ZnlInitialize(PDEV*, PDEV*, ULONG) {
    return 1;
}

// Placeholder until the hardware pointer lands: the pointer registers are not programmed.
void PointerInit(PDEV*, BOOL) {}

// Placeholder until the hardware pointer lands: nothing to hide.
void PointerHideForReset(PDEV*) {}

// Placeholder until the overlay lands: the overlay registers are not programmed.
void OverlaySetUp(PDEV*, LONG, ULONG) {}

// Placeholder until DirectDraw lands: no DirectDraw surface list is kept.
void DdSurfaceListInit(PDEV*) {}

// Placeholder until DirectDraw lands: DirectDraw stays unavailable.
void DirectDrawSetUp(PDEV*) {}

// Placeholder until the DCI primary surface lands: video memory is reported as not shareable.
void DciCheckShareable(PDEV* ppdev) {
    ppdev->bDciShareable = 0;
}

// Placeholder until the palette code lands: refuses, so the DAC keeps its colours.
BOOL DrvSetPalette(DHPDEV, PALOBJ*, FLONG, ULONG, ULONG) {
    return FALSE;
}

// Placeholder until the hardware pointer lands: does nothing.
void DrvMovePointer(SURFOBJ*, LONG, LONG, RECTL*) {}

// Placeholder until the hardware pointer lands: declines every shape, so GDI draws the pointer.
ULONG DrvSetPointerShape(SURFOBJ*, SURFOBJ*, SURFOBJ*, XLATEOBJ*, LONG, LONG, LONG, LONG, RECTL*,
                         FLONG) {
    constexpr ULONG kShapeDeclined = 1; // the interface's "decline" answer
    return kShapeDeclined;
}

// Placeholder until the text path lands: draws nothing and reports failure.
BOOL DrvTextOut(SURFOBJ*, STROBJ*, FONTOBJ*, CLIPOBJ*, RECTL*, RECTL*, BRUSHOBJ*, BRUSHOBJ*,
                POINTL*, MIX) {
    return FALSE;
}

// Placeholder until the line path lands: draws nothing and reports failure.
BOOL DrvLineTo(SURFOBJ*, CLIPOBJ*, BRUSHOBJ*, LONG, LONG, LONG, LONG, RECTL*, MIX) {
    return FALSE;
}

// Placeholder until the path fallbacks land: draws nothing and reports failure.
BOOL DrvFillPath(SURFOBJ*, PATHOBJ*, CLIPOBJ*, BRUSHOBJ*, POINTL*, MIX, FLONG) {
    return FALSE;
}

// Placeholder until the stretch fallback lands: draws nothing and reports failure.
BOOL DrvStretchBlt(SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, COLORADJUSTMENT*, POINTL*,
                   RECTL*, RECTL*, POINTL*, ULONG) {
    return FALSE;
}

// Placeholder until the path fallbacks land: draws nothing and reports failure.
BOOL DrvStrokePath(SURFOBJ*, PATHOBJ*, CLIPOBJ*, XFORMOBJ*, BRUSHOBJ*, POINTL*, LINEATTRS*, MIX) {
    return FALSE;
}

// Placeholder until the dither code lands: answers 0, the solid-colour answer, so GDI picks the
// nearest colour itself.
ULONG DrvDitherColor(DHPDEV, ULONG, ULONG, ULONG*) {
    return 0;
}

// Placeholder until the escape dispatch lands: every escape is answered 0 (not supported).
ULONG DrvEscape(SURFOBJ*, ULONG, ULONG, PVOID, ULONG, PVOID) {
    return 0;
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
