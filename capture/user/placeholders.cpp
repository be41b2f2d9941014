// Named placeholders for the overlay's DirectDraw objects (the DirectDraw object, the primary
// surface with its colour key, the YUY2 overlay surface with its back buffer, UpdateOverlay),
// which the DirectDraw overlay work replaces once the platform offers DirectDraw.
//
// Until then the channels open without an overlay: there is no DirectDraw object and no overlay
// surface, so the capture device is given no surfaces to capture into. Everything that needs the
// overlay fails as it would without one: showing or hiding it (the rebuild it tries finds no
// surface), a single frame, a size change through DVM_FORMAT, and CreateVideoSurfaces (so OK in
// the Format dialog, and in the Source dialog after a change of standard, ends the dialog with 0).
#include "channel.h"
#include "platform/ui/user.h"

namespace kvxcap32 {

// Placeholder until the DirectDraw overlay work lands: no DirectDraw object or primary surface is
// made; the display mode is the desktop's as GDI reports it, which the overlay's geometry uses.
BOOL CreateDirectDraw(BoardInfo* b) {
    HDC screen = GetDC(nullptr);
    b->displayMode.dwWidth = static_cast<DWORD>(GetDeviceCaps(screen, HORZRES));
    b->displayMode.dwHeight = static_cast<DWORD>(GetDeviceCaps(screen, VERTRES));
    b->displayMode.dwBitsPerPixel = static_cast<DWORD>(GetDeviceCaps(screen, BITSPIXEL));
    ReleaseDC(nullptr, screen);
    return TRUE;
}

// Placeholder until the DirectDraw overlay work lands: nothing was made, so nothing is released.
BOOL ReleaseDirectDraw(BoardInfo* b) {
    b->primarySurface = nullptr;
    b->directDraw = nullptr;
    return TRUE;
}

// Placeholder until the DirectDraw overlay work lands: no surface is made and the capture
// surfaces' addresses stay 0; the first open goes on without the overlay.
HRESULT CreateOverlaySurface(BoardInfo* b, DWORD, DWORD) {
    b->overlaySurface = nullptr;
    b->backBufferSurface = nullptr;
    b->dwSurfaceAddress1 = 0;
    b->dwSurfaceAddress2 = 0;
    b->dwSurfacePitch = 0;
    return S_OK;
}

// Placeholder until the DirectDraw overlay work lands: there are no surfaces to release.
void ReleaseOverlaySurfaces(BoardInfo* b) {
    b->backBufferSurface = nullptr;
    b->overlaySurface = nullptr;
    b->dwSurfaceAddress1 = 0;
    b->dwSurfaceAddress2 = 0;
}

// Placeholder until the DirectDraw overlay work lands: without a surface nothing is lost.
BOOL OverlaySurfaceLost(BoardInfo*) {
    return FALSE;
}

// Placeholder until the DirectDraw overlay work lands: there is no overlay to show or hide.
HRESULT UpdateOverlay(BoardInfo*, const RECTL*, const RECTL*) {
    return E_FAIL;
}

// Placeholder until the DirectDraw overlay work lands: there is nothing to restore.
HRESULT RestoreSurfaces(BoardInfo*) {
    return E_FAIL;
}

} // namespace kvxcap32
