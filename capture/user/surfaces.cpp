// The overlay's DirectDraw objects (channel.h): the DirectDraw object of the primary display, the
// primary surface with the destination colour key the overlay is shown through, the YUY2 overlay
// surface with its one back buffer (the two surfaces the capture engine writes fields into, whose
// addresses in this process the capture device is given), and the overlay's showing and hiding.
// Every object is the platform's (platform/ddraw/ddraw.h) and lives in the shared record.
#include "channel.h"

namespace kvxcap32 {

namespace {

// A primary surface of video memory.
constexpr DWORD kPrimaryCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_VIDEOMEMORY;
static_assert(kPrimaryCaps == 0x4200);
// The overlay: a YUY2 flipping chain of two surfaces in video memory.
constexpr DWORD kOverlayFields =
    DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_BACKBUFFERCOUNT | DDSD_PIXELFORMAT;
static_assert(kOverlayFields == 0x1027);
constexpr DWORD kOverlayCaps =
    DDSCAPS_OVERLAY | DDSCAPS_FLIP | DDSCAPS_COMPLEX | DDSCAPS_VIDEOMEMORY;
static_assert(kOverlayCaps == 0x4098);

template <typename T> void Release(T*& object) {
    if (object != nullptr) {
        object->Release();
        object = nullptr;
    }
}

// Locks a surface once for its address in this process and its pitch. `flags` 0 repeats the lock
// while DirectDraw is still drawing; DDLOCK_WAIT has DirectDraw wait.
HRESULT Address(IDirectDrawSurface* surface, DWORD flags, DWORD* address, DWORD* pitch) {
    DDSURFACEDESC desc{};
    desc.dwSize = sizeof desc;
    HRESULT hr = DDERR_WASSTILLDRAWING;
    while (hr == DDERR_WASSTILLDRAWING) {
        hr = surface->Lock(nullptr, &desc, flags, nullptr);
    }
    if (hr != DD_OK) {
        return hr;
    }
    *address = static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(desc.lpSurface));
    if (pitch != nullptr) {
        *pitch = static_cast<DWORD>(desc.lPitch);
    }
    surface->Unlock(desc.lpSurface);
    return DD_OK;
}

} // namespace

BOOL CreateDirectDraw(BoardInfo* b) {
    IDirectDraw* directDraw = nullptr;
    if (DirectDrawCreate(nullptr, &directDraw, nullptr) != DD_OK) {
        return FALSE;
    }
    IDirectDrawSurface* primary = nullptr;
    DDSURFACEDESC mode{};
    mode.dwSize = sizeof mode;
    DDSURFACEDESC desc{};
    desc.dwSize = sizeof desc;
    desc.dwFlags = DDSD_CAPS;
    desc.ddsCaps.dwCaps = kPrimaryCaps;
    const bool made = directDraw->SetCooperativeLevel(nullptr, DDSCL_NORMAL) == DD_OK &&
                      directDraw->GetDisplayMode(&mode) == DD_OK &&
                      directDraw->CreateSurface(&desc, &primary, nullptr) == DD_OK;
    DDCOLORKEY key{};
    key.dwColorSpaceLowValue = key.dwColorSpaceHighValue =
        ColourKey(mode.ddpfPixelFormat.dwRGBBitCount);
    if (!made || primary->SetColorKey(DDCKEY_DESTOVERLAY, &key) != DD_OK) {
        Release(primary);
        Release(directDraw);
        return FALSE;
    }
    b->directDraw = directDraw;
    b->primarySurface = primary;
    b->displayMode = {mode.dwWidth, mode.dwHeight, mode.ddpfPixelFormat.dwRGBBitCount};
    return TRUE;
}

BOOL ReleaseDirectDraw(BoardInfo* b) {
    Release(b->primarySurface);
    Release(b->directDraw);
    return TRUE;
}

HRESULT CreateOverlaySurface(BoardInfo* b, DWORD width, DWORD height) {
    if (b->directDraw == nullptr) {
        return DDERR_GENERIC;
    }
    DDSURFACEDESC desc{};
    desc.dwSize = sizeof desc;
    desc.dwFlags = kOverlayFields;
    desc.dwWidth = width;
    desc.dwHeight = height;
    desc.dwBackBufferCount = 1;
    desc.ddpfPixelFormat.dwSize = sizeof desc.ddpfPixelFormat;
    desc.ddpfPixelFormat.dwFlags = DDPF_FOURCC;
    desc.ddpfPixelFormat.dwFourCC = FOURCC_YUY2;
    desc.ddsCaps.dwCaps = kOverlayCaps;
    return b->directDraw->CreateSurface(&desc, &b->overlaySurface, nullptr);
}

HRESULT LockOverlaySurfaces(BoardInfo* b, DWORD lockFlags) {
    HRESULT hr = Address(b->overlaySurface, lockFlags, &b->dwSurfaceAddress1, &b->dwSurfacePitch);
    if (hr != DD_OK) {
        return hr;
    }
    DDSCAPS caps{DDSCAPS_BACKBUFFER};
    hr = b->overlaySurface->GetAttachedSurface(&caps, &b->backBufferSurface);
    if (hr != DD_OK) {
        return hr;
    }
    return Address(b->backBufferSurface, lockFlags, &b->dwSurfaceAddress2, nullptr);
}

void ReleaseOverlaySurfaces(BoardInfo* b) {
    Release(b->backBufferSurface);
    Release(b->overlaySurface);
    b->dwSurfaceAddress1 = 0;
    b->dwSurfaceAddress2 = 0;
}

BOOL OverlaySurfaceLost(BoardInfo* b) {
    DDSCAPS caps{DDSCAPS_BACKBUFFER};
    IDirectDrawSurface* back = nullptr;
    const HRESULT hr = b->overlaySurface->GetAttachedSurface(&caps, &back);
    Release(back);
    return hr == DDERR_SURFACELOST;
}

HRESULT UpdateOverlay(BoardInfo* b, const RECTL* source, const RECTL* dest) {
    if (b->overlaySurface == nullptr || b->primarySurface == nullptr) {
        return DDERR_GENERIC;
    }
    RECTL s{}, d{};
    if (source == nullptr || dest == nullptr) {
        return b->overlaySurface->UpdateOverlay(nullptr, b->primarySurface, nullptr, DDOVER_HIDE,
                                                nullptr);
    }
    s = *source;
    d = *dest;
    return b->overlaySurface->UpdateOverlay(&s, b->primarySurface, &d, DDOVER_SHOW | DDOVER_KEYDEST,
                                            nullptr);
}

HRESULT RestoreSurfaces(BoardInfo* b) {
    if (b->overlaySurface != nullptr) {
        b->overlaySurface->Restore();
    }
    return b->primarySurface != nullptr ? b->primarySurface->Restore() : DDERR_GENERIC;
}

} // namespace kvxcap32
