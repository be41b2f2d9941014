// DirectDraw as the stand-in platform offers it to a program: DirectDrawCreate, the IDirectDraw
// and IDirectDrawSurface interfaces, their records (surface description, pixel format, colour
// key, blit and overlay effects) and the result codes and flags. Declared from the interface's
// documented names and meanings; only what the system's programs use (the display driver's
// surfaces, blits, flips and overlay, and the capture driver's colour-keyed overlay). The
// records the display driver sees are in ddrawint.h.
//
// How a call travels: the runtime (platform/ddraw/) checks the call, then asks the primary
// display's driver through the callbacks DrvEnableDirectDraw installed, under the device lock, as
// the system's DirectDraw does; what the driver declines (a lock's address, a blit it does not
// accelerate) the runtime does itself on the memory it mapped into the calling process.
#pragma once

#include "platform/com/objbase.h"
#include "platform/win32/wingdi.h"

using FLATPTR = ULONG_PTR;

// A four-character code as one little-endian word ("YUY2" is 0x32595559).
inline constexpr DWORD MAKEFOURCC(char a, char b, char c, char d) {
    return static_cast<DWORD>(static_cast<BYTE>(a)) |
           static_cast<DWORD>(static_cast<BYTE>(b)) << 8 |
           static_cast<DWORD>(static_cast<BYTE>(c)) << 16 |
           static_cast<DWORD>(static_cast<BYTE>(d)) << 24;
}
inline constexpr DWORD FOURCC_YUY2 = MAKEFOURCC('Y', 'U', 'Y', '2');

// ---- results ------------------------------------------------------------------------------------
inline constexpr HRESULT DD_OK = 0;
inline constexpr HRESULT DDERR_GENERIC = E_FAIL;
inline constexpr HRESULT DDERR_INVALIDPARAMS = E_INVALIDARG;
inline constexpr HRESULT DDERR_OUTOFMEMORY = E_OUTOFMEMORY;
inline constexpr HRESULT DDERR_UNSUPPORTED = E_NOTIMPL;
// The facility's own codes: 0x88760000 | code.
inline constexpr HRESULT MakeDdResult(DWORD code) {
    return static_cast<HRESULT>(0x88760000u | code);
}
inline constexpr HRESULT DDERR_INVALIDCAPS = MakeDdResult(100);
inline constexpr HRESULT DDERR_INVALIDOBJECT = MakeDdResult(130);
inline constexpr HRESULT DDERR_INVALIDPIXELFORMAT = MakeDdResult(145);
inline constexpr HRESULT DDERR_INVALIDRECT = MakeDdResult(150);
inline constexpr HRESULT DDERR_NOTFOUND = MakeDdResult(255);
inline constexpr HRESULT DDERR_OUTOFCAPS = MakeDdResult(360);
inline constexpr HRESULT DDERR_OUTOFVIDEOMEMORY = MakeDdResult(380);
inline constexpr HRESULT DDERR_SURFACEBUSY = MakeDdResult(430);
inline constexpr HRESULT DDERR_SURFACELOST = MakeDdResult(450);
inline constexpr HRESULT DDERR_VERTICALBLANKINPROGRESS = MakeDdResult(537);
inline constexpr HRESULT DDERR_WASSTILLDRAWING = MakeDdResult(540);
inline constexpr HRESULT DDERR_NODIRECTDRAWHW = MakeDdResult(561);
inline constexpr HRESULT DDERR_OVERLAYNOTVISIBLE = MakeDdResult(577);
inline constexpr HRESULT DDERR_NOTAOVERLAYSURFACE = MakeDdResult(580);
inline constexpr HRESULT DDERR_NOTFLIPPABLE = MakeDdResult(582);
inline constexpr HRESULT DDERR_NOTLOCKED = MakeDdResult(584);

// ---- records ------------------------------------------------------------------------------------
struct DDCOLORKEY {
    DWORD dwColorSpaceLowValue;
    DWORD dwColorSpaceHighValue;
};
static_assert(sizeof(DDCOLORKEY) == 8);

struct DDSCAPS {
    DWORD dwCaps;
};

struct DDPIXELFORMAT {
    DWORD dwSize; // 32
    DWORD dwFlags;
    DWORD dwFourCC;
    union {
        DWORD dwRGBBitCount;
        DWORD dwYUVBitCount;
    };
    DWORD dwRBitMask;
    DWORD dwGBitMask;
    DWORD dwBBitMask;
    DWORD dwRGBAlphaBitMask;
};
static_assert(sizeof(DDPIXELFORMAT) == 32);

struct DDSURFACEDESC {
    DWORD dwSize; // 108
    DWORD dwFlags;
    DWORD dwHeight;
    DWORD dwWidth;
    LONG lPitch;
    DWORD dwBackBufferCount;
    DWORD dwRefreshRate;
    DWORD dwAlphaBitDepth;
    DWORD dwReserved;
    PVOID lpSurface;
    DDCOLORKEY ddckCKDestOverlay;
    DDCOLORKEY ddckCKDestBlt;
    DDCOLORKEY ddckCKSrcOverlay;
    DDCOLORKEY ddckCKSrcBlt;
    DDPIXELFORMAT ddpfPixelFormat;
    DDSCAPS ddsCaps;
};
static_assert(sizeof(DDSURFACEDESC) == 108);

struct DDBLTFX {
    DWORD dwSize;
    DWORD dwDDFX;
    DWORD dwROP; // the ternary raster operation in bits 16-23
    DWORD dwFillColor;
    DDCOLORKEY ddckDestColorkey;
    DDCOLORKEY ddckSrcColorkey;
};

struct DDOVERLAYFX {
    DWORD dwSize;
    DDCOLORKEY dckDestColorkey;
    DDCOLORKEY dckSrcColorkey;
    DWORD dwDDFX;
    DWORD dwFlags;
};

// ---- flags --------------------------------------------------------------------------------------
// DDSURFACEDESC.dwFlags: the fields that hold a value.
inline constexpr DWORD DDSD_CAPS = 0x1;
inline constexpr DWORD DDSD_HEIGHT = 0x2;
inline constexpr DWORD DDSD_WIDTH = 0x4;
inline constexpr DWORD DDSD_PITCH = 0x8;
inline constexpr DWORD DDSD_BACKBUFFERCOUNT = 0x20;
inline constexpr DWORD DDSD_REFRESHRATE = 0x40000;
inline constexpr DWORD DDSD_LPSURFACE = 0x800;
inline constexpr DWORD DDSD_PIXELFORMAT = 0x1000;
inline constexpr DWORD DDSD_CKDESTOVERLAY = 0x2000;
inline constexpr DWORD DDSD_CKDESTBLT = 0x4000;
inline constexpr DWORD DDSD_CKSRCOVERLAY = 0x8000;
inline constexpr DWORD DDSD_CKSRCBLT = 0x10000;

// DDSCAPS.dwCaps.
inline constexpr DWORD DDSCAPS_BACKBUFFER = 0x4;
inline constexpr DWORD DDSCAPS_COMPLEX = 0x8;
inline constexpr DWORD DDSCAPS_FLIP = 0x10;
inline constexpr DWORD DDSCAPS_FRONTBUFFER = 0x20;
inline constexpr DWORD DDSCAPS_OFFSCREENPLAIN = 0x40;
inline constexpr DWORD DDSCAPS_OVERLAY = 0x80;
inline constexpr DWORD DDSCAPS_PRIMARYSURFACE = 0x200;
inline constexpr DWORD DDSCAPS_SYSTEMMEMORY = 0x800;
inline constexpr DWORD DDSCAPS_VIDEOMEMORY = 0x4000;
inline constexpr DWORD DDSCAPS_VISIBLE = 0x8000;

// DDPIXELFORMAT.dwFlags.
inline constexpr DWORD DDPF_ALPHAPIXELS = 0x1;
inline constexpr DWORD DDPF_FOURCC = 0x4;
inline constexpr DWORD DDPF_PALETTEINDEXED4 = 0x8;
inline constexpr DWORD DDPF_PALETTEINDEXED8 = 0x20;
inline constexpr DWORD DDPF_RGB = 0x40;
inline constexpr DWORD DDPF_PALETTEINDEXED1 = 0x800;
inline constexpr DWORD DDPF_PALETTEINDEXED2 = 0x1000;

// SetColorKey: which key.
inline constexpr DWORD DDCKEY_COLORSPACE = 0x1;
inline constexpr DWORD DDCKEY_DESTBLT = 0x2;
inline constexpr DWORD DDCKEY_DESTOVERLAY = 0x4;
inline constexpr DWORD DDCKEY_SRCBLT = 0x8;
inline constexpr DWORD DDCKEY_SRCOVERLAY = 0x10;

// Blt.
inline constexpr DWORD DDBLT_COLORFILL = 0x400;
inline constexpr DWORD DDBLT_KEYDEST = 0x2000;
inline constexpr DWORD DDBLT_KEYDESTOVERRIDE = 0x4000;
inline constexpr DWORD DDBLT_KEYSRC = 0x8000;
inline constexpr DWORD DDBLT_KEYSRCOVERRIDE = 0x10000;
inline constexpr DWORD DDBLT_ROP = 0x20000;
inline constexpr DWORD DDBLT_WAIT = 0x1000000;
// The raster operation the runtime draws itself when the driver declines is GDI's SRCCOPY
// (platform/win32/wingdi.h): a copy of the source.

// Lock, Flip, GetBltStatus, GetFlipStatus, WaitForVerticalBlank.
inline constexpr DWORD DDLOCK_WAIT = 0x1;
inline constexpr DWORD DDFLIP_WAIT = 0x1;
inline constexpr DWORD DDGBS_CANBLT = 0x1;
inline constexpr DWORD DDGBS_ISBLTDONE = 0x2;
inline constexpr DWORD DDGFS_CANFLIP = 0x1;
inline constexpr DWORD DDGFS_ISFLIPDONE = 0x2;
inline constexpr DWORD DDWAITVB_BLOCKBEGIN = 0x1;
inline constexpr DWORD DDWAITVB_BLOCKEND = 0x4;

// UpdateOverlay.
inline constexpr DWORD DDOVER_HIDE = 0x200;
inline constexpr DWORD DDOVER_KEYDEST = 0x400;
inline constexpr DWORD DDOVER_KEYDESTOVERRIDE = 0x800;
inline constexpr DWORD DDOVER_SHOW = 0x4000;
inline constexpr DWORD DDOVER_DDFX = 0x80000;

// SetCooperativeLevel.
inline constexpr DWORD DDSCL_FULLSCREEN = 0x1;
inline constexpr DWORD DDSCL_NORMAL = 0x8;
inline constexpr DWORD DDSCL_EXCLUSIVE = 0x10;

// ---- the driver's capabilities, as GetCaps reports them
// ------------------------------------------
struct DDCAPS {
    DWORD dwSize;
    DWORD dwCaps;
    DWORD dwCKeyCaps;
    DWORD dwFXCaps;
    DWORD dwVidMemTotal;
    DWORD dwMaxVisibleOverlays;
    DWORD dwNumFourCCCodes;
    DDSCAPS ddsCaps;
    DWORD dwMinOverlayStretch;
    DWORD dwMaxOverlayStretch;
};

// ---- interfaces ---------------------------------------------------------------------------------
struct IDirectDrawSurface;

// {6C14DB80-A733-11CE-A521-0020AF0BE560}
inline constexpr IID IID_IDirectDraw = {
    0x6C14DB80, 0xA733, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
// {6C14DB81-A733-11CE-A521-0020AF0BE560}
inline constexpr IID IID_IDirectDrawSurface = {
    0x6C14DB81, 0xA733, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};

struct IDirectDraw : IUnknown {
    // DDSCL_NORMAL or DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN; the window may be null for normal use.
    virtual HRESULT STDMETHODCALLTYPE SetCooperativeLevel(HWND hWnd, DWORD dwFlags) = 0;
    // The current mode as a surface description: size, pitch, pixel format, refresh rate.
    virtual HRESULT STDMETHODCALLTYPE GetDisplayMode(DDSURFACEDESC* lpDDSurfaceDesc) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCaps(DDCAPS* lpDDDriverCaps, DDCAPS* lpDDHELCaps) = 0;
    // *lpNumCodes := the count; the codes are written when lpCodes is given (at most *lpNumCodes).
    virtual HRESULT STDMETHODCALLTYPE GetFourCCCodes(DWORD* lpNumCodes, DWORD* lpCodes) = 0;
    // A primary surface (with DDSCAPS_FLIP | DDSCAPS_COMPLEX and a back-buffer count, a flipping
    // chain whose back buffers GetAttachedSurface finds), an overlay (with back buffers, a chain
    // too) or an off-screen plain surface, in video memory.
    virtual HRESULT STDMETHODCALLTYPE CreateSurface(DDSURFACEDESC* lpDDSurfaceDesc,
                                                    IDirectDrawSurface** lplpDDSurface,
                                                    IUnknown* pUnkOuter) = 0;
    virtual HRESULT STDMETHODCALLTYPE WaitForVerticalBlank(DWORD dwFlags, HANDLE hEvent) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetScanLine(DWORD* lpdwScanLine) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetVerticalBlankStatus(BOOL* lpbIsInVB) = 0;
};

struct IDirectDrawSurface : IUnknown {
    // A null rectangle means the whole surface; source and destination sizes must match.
    virtual HRESULT STDMETHODCALLTYPE Blt(RECTL* lpDestRect, IDirectDrawSurface* lpDDSrcSurface,
                                          RECTL* lpSrcRect, DWORD dwFlags, DDBLTFX* lpDDBltFx) = 0;
    // Flips to the next buffer of the chain (or to lpDDSurfaceTargetOverride).
    virtual HRESULT STDMETHODCALLTYPE Flip(IDirectDrawSurface* lpDDSurfaceTargetOverride,
                                           DWORD dwFlags) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetAttachedSurface(DDSCAPS* lpDDSCaps,
                                                         IDirectDrawSurface** lplpDDAttached) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetBltStatus(DWORD dwFlags) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetFlipStatus(DWORD dwFlags) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetSurfaceDesc(DDSURFACEDESC* lpDDSurfaceDesc) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetColorKey(DWORD dwFlags, DDCOLORKEY* lpDDColorKey) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetColorKey(DWORD dwFlags, DDCOLORKEY* lpDDColorKey) = 0;
    // DD_OK, or DDERR_SURFACELOST after a mode change or hand-over lost the surface's memory.
    virtual HRESULT STDMETHODCALLTYPE IsLost() = 0;
    // Places a lost surface (and its chain) in video memory again; the contents are undefined.
    virtual HRESULT STDMETHODCALLTYPE Restore() = 0;
    // The surface's memory in the calling process: lpSurface points at the rectangle's first
    // pixel (the surface's first without one), lPitch is its pitch.
    virtual HRESULT STDMETHODCALLTYPE Lock(RECTL* lpDestRect, DDSURFACEDESC* lpDDSurfaceDesc,
                                           DWORD dwFlags, HANDLE hEvent) = 0;
    virtual HRESULT STDMETHODCALLTYPE Unlock(PVOID lpSurfaceData) = 0;
    // Shows, moves or hides this overlay over lpDDDestSurface (the primary surface).
    virtual HRESULT STDMETHODCALLTYPE UpdateOverlay(RECTL* lpSrcRect,
                                                    IDirectDrawSurface* lpDDDestSurface,
                                                    RECTL* lpDestRect, DWORD dwFlags,
                                                    DDOVERLAYFX* lpDDOverlayFx) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetOverlayPosition(LONG lX, LONG lY) = 0;
};
using LPDIRECTDRAW = IDirectDraw*;
using LPDIRECTDRAWSURFACE = IDirectDrawSurface*;

// A DirectDraw object of the primary display for the calling process (lpGUID null: the default
// display). DDERR_NODIRECTDRAWHW when the display's driver offers no DirectDraw in its mode;
// CLASS_E_NOAGGREGATION with an outer object.
HRESULT DirectDrawCreate(GUID* lpGUID, IDirectDraw** lplpDD, IUnknown* pUnkOuter);

namespace plat::ddraw {

// What a program meets on a busy system, for the tests of DirectDraw's users (surfaces are lost
// as on the system: at a mode change or a hand-over of the display, after which every call of a
// lost surface, GetAttachedSurface included, answers DDERR_SURFACELOST until it is restored). A
// system reset cancels all of it.
// The next `count` creations of surfaces that take video memory (every one but a primary, which
// is the visible screen) answer DDERR_OUTOFVIDEOMEMORY without reaching the driver; 0 cancels
// what is left.
void FailSurfaceCreations(ULONG count);
// The next `count` locks that do not wait (without DDLOCK_WAIT) answer DDERR_WASSTILLDRAWING.
void StillDrawingLocks(ULONG count);

} // namespace plat::ddraw
