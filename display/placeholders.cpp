// Named placeholders for the parts of the display driver that later work builds: the 3D layer's
// window buffers, front buffer, buffer regions, window tracking and swaps, its textures, the
// overlay, DirectDraw, DCI and the video-port escapes. Each answers what the interface expects
// from a driver that does not do the work (FALSE or 0), so GDI and the OpenGL driver take their
// own paths.
#include "znl3d.h"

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

// Placeholder until buffer swaps land: refuses.
BOOL DrvSwapBuffers(SURFOBJ*, WNDOBJ*) {
    return FALSE;
}

// ---- the 3D layer's window buffers, regions and tracking (replaced by the window-buffer work)
// -------

// Placeholder until the window buffers land: places nothing, as for a desktop window; the size
// asked for is kept, and the window's buffers stay unplaced (its ApiContext gets offsets 0).
ULONG ZnlLayOutWindowBuffers(PDEV*, ZnlWindow* window, ULONG width, ULONG height, ULONG) {
    window->clientWidth = width;
    window->clientHeight = height;
    return 1;
}

// Placeholder until the window buffers land: nothing is ever placed, so nothing is freed.
ULONG ZnlFreeWindowBuffers(PDEV*, ZnlWindow*) {
    return 1;
}

// Placeholder until the window tracking lands: no other window waits for memory.
void ZnlRelayOutOthers(PDEV*, ZnlWindow*) {}

// Placeholder until the front buffers land: no private front buffer has memory.
void ZnlRefreshFrontBuffer(PDEV*, ZnlWindow*) {}

// Placeholder until the front buffers land: nothing to present.
void ZnlPresentFrontBuffer(PDEV*, ZnlWindow*) {}

// Placeholder until the buffer regions land: no saved copies are made.
void ZnlFreeSavedBuffers(ZnlWindow*) {}

// Placeholder until the window tracking lands: a change of the client region is not followed.
void ZnlTrackWindow(PDEV*, ZnlWindow*, WNDOBJ*) {}

// Placeholder until the buffer regions land: the region list stays empty and has no pool.
void ZnlInitRegions(PDEV* ppdev) {
    ppdev->regionList = DblLinkList{};
}

// Placeholder until the buffer regions land: no region exists.
void ZnlReleaseRegions(PDEV*) {}

// Placeholder until the buffer regions land: a client has no region.
void ZnlDeleteClientRegions(PDEV*, ZnlClient*) {}

// Placeholder until the window buffers, front buffers, regions and flips land: sub-codes
// 5013-5021, 5024 and 5025 are answered 0 (not done) and change nothing.
ULONG ZnlWindowBufferCmd(PDEV*, ZnlWindow*, ULONG, const BYTE*, ULONG, BYTE*) {
    return 0;
}

// ---- the 3D layer's textures (replaced by the texture work)
// ---------------------------------------

// Placeholder until the textures land: both texture lists stay empty and have no pool.
void ZnlInitTextures(PDEV* ppdev) {
    ppdev->residentTextures = DblLinkList{};
    ppdev->idleTextures = DblLinkList{};
}

// Placeholder until the textures land: no texture exists.
void ZnlReleaseTextures(PDEV*) {}

// Placeholder until the textures land: a client has no texture.
void ZnlDeleteClientTextures(PDEV*, ZnlClient*) {}

// Placeholder until the textures land: no residency slot has a fence.
void ZnlClearTextureFences(PDEV*) {}

// Placeholder until the textures land: escapes 5009-5012 are answered 0 (not done), with a
// texture handle or resident flag of 0.
ULONG ZnlTextureEscape(PDEV*, ULONG, const BYTE*, ULONG, BYTE*) {
    return 0;
}

// Placeholder until the textures land: no handle names a texture, so a dispatch's texture list
// only clears its entries' flag words (the routines below are not reached before then).
ZnlTexture* ZnlFindTexture(PDEV*, const ZnlClient*, ULONG) {
    return nullptr;
}

// Placeholder until the textures land.
BOOL ZnlTextureResident(const ZnlTexture*) {
    return FALSE;
}

// Placeholder until the textures land.
void ZnlTouchTexture(PDEV*, ZnlTexture*) {}

// Placeholder until the textures land: nothing can be made resident.
BOOL ZnlMakeTextureResident(PDEV*, ZnlTexture*) {
    return FALSE;
}

// Placeholder until the textures land.
void ZnlSetTextureInUse(ZnlTexture*, BOOL) {}

// Placeholder until the textures land: no level address is patched.
void ZnlPatchTextureBlock(PDEV*, ZnlTexture*, ULONG*, const BYTE*) {}

// Placeholder until the textures land.
void ZnlClearTextureChanged(ZnlTexture*) {}

} // namespace kvxdisp
