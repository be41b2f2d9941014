// The DirectDraw part of the display-driver interface: what DrvGetDirectDrawInfo reports
// (DD_HALINFO, the heap list, the FOURCC codes), the callback tables DrvEnableDirectDraw fills,
// the system's records of a DirectDraw object and of each surface, and the parameter record of
// every callback. Declared from the interface's documented names; only what this system's driver
// and the stand-in's DirectDraw runtime use. Every callback returns DDHAL_DRIVER_HANDLED with its
// result in ddRVal, or DDHAL_DRIVER_NOTHANDLED and the runtime does the work itself.
#pragma once

#include <cstddef>

#include "platform/ddi/winddi.h"
#include "platform/ddraw/ddraw.h"

// A callback's return value is separate from ddRVal. DDHAL_DRIVER_HANDLED with a failing ddRVal
// still settles the call with that error. DD_OK is also 0, so a callback that returned its HRESULT
// instead of one of these two words would turn success into "not handled".
inline constexpr DWORD DDHAL_DRIVER_NOTHANDLED = 0;
inline constexpr DWORD DDHAL_DRIVER_HANDLED = 1;
// A surface's fpVidMem before placement: the driver asks the runtime to allocate dwBlockSizeX x
// dwBlockSizeY bytes (this system's driver places its surfaces itself and never leaves it so
// when it succeeds).
inline constexpr FLATPTR DDHAL_PLEASEALLOC_BLOCKSIZE = 2;

// ---- what the driver reports --------------------------------------------------------------------
struct VIDEOMEMORY {
    // One heap of video memory. fpEnd is the last byte inside it, not one past it: 0x96000 to
    // 0x3FFFFF holds 0x36A000 bytes. ddsCaps names the surface kinds the heap must not take, and
    // ddsCapsAlt those still refused when the other heaps are full.
    DWORD dwFlags;
    FLATPTR fpStart;
    FLATPTR fpEnd;
    DDSCAPS ddsCaps;
    DDSCAPS ddsCapsAlt;
};

struct VIDEOMEMORYINFO {
    FLATPTR fpPrimary;
    DWORD dwFlags;
    DWORD dwDisplayWidth;
    DWORD dwDisplayHeight;
    LONG lDisplayPitch;
    DDPIXELFORMAT ddpfDisplay;
    DWORD dwOffscreenAlign;
    DWORD dwOverlayAlign;
    DWORD dwTextureAlign;
    DWORD dwZBufferAlign;
    DWORD dwAlphaAlign;
    PVOID pvPrimary;
};
// The sum is 4 + 16 + 32 + 20 + 4 and holds only with 4-byte FLATPTR and PVOID; with 8-byte
// pointers the build stops here.
static_assert(sizeof(VIDEOMEMORYINFO) == 76);

// The core capabilities: the blit, overlay and key abilities, the raster operations, the stretch
// limits, and the later words for the system-to-video blits (left 0 by this driver).
struct DDCORECAPS {
    // This is not the DDCAPS that GetCaps hands to a program: that record is shorter and departs
    // from this one after dwCaps, so values pass between them field by field, not as a block.
    DWORD dwSize;
    DWORD dwCaps;
    DWORD dwCaps2;
    DWORD dwCKeyCaps;
    DWORD dwFXCaps;
    DWORD dwFXAlphaCaps;
    DWORD dwPalCaps;
    DWORD dwSVCaps;
    DWORD dwAlphaBltConstBitDepths;
    DWORD dwAlphaBltPixelBitDepths;
    DWORD dwAlphaBltSurfaceBitDepths;
    DWORD dwAlphaOverlayConstBitDepths;
    DWORD dwAlphaOverlayPixelBitDepths;
    DWORD dwAlphaOverlaySurfaceBitDepths;
    DWORD dwZBufferBitDepths;
    DWORD dwVidMemTotal;
    DWORD dwVidMemFree;
    DWORD dwMaxVisibleOverlays;
    DWORD dwCurrVisibleOverlays;
    DWORD dwNumFourCCCodes;
    DWORD dwAlignBoundarySrc;
    DWORD dwAlignSizeSrc;
    DWORD dwAlignBoundaryDest;
    DWORD dwAlignSizeDest;
    DWORD dwAlignStrideAlign;
    // One bit for each of the 256 ternary raster operations, indexed by the code in bits 16-23 of
    // a ROP. SRCCOPY has code 0xCC (204), so its bit is bit 12 of dwRops[6], as 204 = 6 * 32 + 12.
    DWORD dwRops[8];
    DDSCAPS ddsCaps;
    // Stretch limits are in thousandths: 1000 is unscaled, and a 320-pixel source shown 640 wide
    // is 2000.
    DWORD dwMinOverlayStretch;
    DWORD dwMaxOverlayStretch;
    DWORD dwMinLiveVideoStretch;
    DWORD dwMaxLiveVideoStretch;
    DWORD dwMinHwCodecStretch;
    DWORD dwMaxHwCodecStretch;
    DWORD dwReserved1;
    DWORD dwReserved2;
    DWORD dwReserved3;
    DWORD dwSVBCaps;
    DWORD dwSVBCKeyCaps;
    DWORD dwSVBFXCaps;
    DWORD dwSVBRops[8];
    DWORD dwVSBCaps;
    DWORD dwVSBCKeyCaps;
    DWORD dwVSBFXCaps;
    DWORD dwVSBRops[8];
    DWORD dwSSBCaps;
    DWORD dwSSBCKeyCaps;
    DWORD dwSSBFXCaps;
    DWORD dwSSBRops[8];
    DWORD dwMaxVideoPorts;
    DWORD dwCurrVideoPorts;
    DWORD dwSVBCaps2;
};
static_assert(sizeof(DDCORECAPS) == 316);

struct DD_HALINFO {
    DWORD dwSize; // 404
    VIDEOMEMORYINFO vmiData;
    DDCORECAPS ddCaps;
    PVOID GetDriverInfo;
    DWORD dwFlags;
};
static_assert(sizeof(DD_HALINFO) == 404);
// dwSize (4) plus vmiData (76) puts ddCaps at 80. The two size checks alone would not catch
// members that changed places.
static_assert(offsetof(DD_HALINFO, ddCaps) == 80);

// DDCORECAPS.dwCaps, dwCKeyCaps and dwFXCaps bits the driver reports.
inline constexpr DWORD DDCAPS_BLT = 0x40;
inline constexpr DWORD DDCAPS_OVERLAY = 0x800;
inline constexpr DWORD DDCAPS_OVERLAYCANTCLIP = 0x1000;
inline constexpr DWORD DDCAPS_OVERLAYFOURCC = 0x2000;
inline constexpr DWORD DDCAPS_OVERLAYSTRETCH = 0x4000;
inline constexpr DWORD DDCAPS_READSCANLINE = 0x20000;
inline constexpr DWORD DDCAPS_COLORKEY = 0x400000;
inline constexpr DWORD DDCAPS_BLTCOLORFILL = 0x4000000;
// These bits are numbered differently from the DDCKEY_ flags of SetColorKey: a source blit key is
// 0x200 here and 0x8 there, so neither set can be tested against the other.
inline constexpr DWORD DDCKEYCAPS_DESTBLT = 0x1;
inline constexpr DWORD DDCKEYCAPS_DESTOVERLAY = 0x10;
inline constexpr DWORD DDCKEYCAPS_SRCBLT = 0x200;
inline constexpr DWORD DDCKEYCAPS_NOCOSTOVERLAY = 0x40000;
inline constexpr DWORD DDFXCAPS_OVERLAYARITHSTRETCHY = 0x40000;
inline constexpr DWORD DDFXCAPS_OVERLAYSTRETCHX = 0x800000;
inline constexpr DWORD DDFXCAPS_OVERLAYSTRETCHY = 0x2000000;

// ---- the system's records of an object and a surface -------------------------------------------
struct DD_DIRECTDRAW_GLOBAL {
    // The driver's own device handle, the value its DrvEnablePDEV returned. Each callback record
    // starts with lpDD, which is how a callback reaches the driver's state.
    DHPDEV dhpdev;
    ULONG_PTR dwReserved1;
    ULONG_PTR dwReserved2;
};

struct DD_DIRECTDRAW_LOCAL {
    DD_DIRECTDRAW_GLOBAL* lpGbl;
};

struct DD_SURFACE_GLOBAL {
    // What the driver keeps per surface (this system's driver: its placement record).
    ULONG_PTR dwReserved1;
    FLATPTR fpVidMem; // an offset in video memory, or DDHAL_PLEASEALLOC_BLOCKSIZE
    // Bytes from one row to the next, so row y starts at fpVidMem + y * lPitch. At 640 pixels of
    // 16 bits the pitch is at least 1280.
    LONG lPitch;
    DWORD wWidth;
    DWORD wHeight;
    DWORD dwBlockSizeX;
    DWORD dwBlockSizeY;
    DDPIXELFORMAT ddpfSurface;
};

struct DD_SURFACE_LOCAL {
    DD_SURFACE_GLOBAL* lpGbl;
    DWORD dwFlags;
    DDSCAPS ddsCaps;
    ULONG_PTR dwReserved1;
    // A key counts only while its DDRAWISURF_HASCKEY bit is set in dwFlags, since 0 is a valid
    // colour. The four keys stand in another order than in DDSURFACEDESC, so they must be copied
    // by name.
    DDCOLORKEY ddckCKSrcOverlay;
    DDCOLORKEY ddckCKDestOverlay;
    DDCOLORKEY ddckCKSrcBlt;
    DDCOLORKEY ddckCKDestBlt;
};

// DD_SURFACE_LOCAL.dwFlags.
inline constexpr DWORD DDRAWISURF_HASCKEYDESTOVERLAY = 0x100;
inline constexpr DWORD DDRAWISURF_HASCKEYSRCBLT = 0x800;
// Set when ddpfSurface describes the surface; when clear, the surface has the display's format.
inline constexpr DWORD DDRAWISURF_HASPIXELFORMAT = 0x2000;
inline constexpr DWORD DDRAWISURF_HASOVERLAYDATA = 0x4000;

// ---- callback parameter records ---------------------------------------------------------------
struct DD_CREATESURFACEDATA {
    DD_DIRECTDRAW_GLOBAL* lpDD;
    DDSURFACEDESC* lpDDSurfaceDesc;
    // An array of dwSCnt surfaces, created in one call: a primary with two back buffers arrives as
    // three entries.
    DD_SURFACE_LOCAL** lplpSList;
    DWORD dwSCnt;
    HRESULT ddRVal;
    PVOID CreateSurface;
};

struct DD_CANCREATESURFACEDATA {
    DD_DIRECTDRAW_GLOBAL* lpDD;
    DDSURFACEDESC* lpDDSurfaceDesc;
    // Nonzero when the requested pixel format differs from the display's; the driver then has to
    // judge the format in lpDDSurfaceDesc.
    DWORD bIsDifferentPixelFormat;
    HRESULT ddRVal;
    PVOID CanCreateSurface;
};

struct DD_DESTROYSURFACEDATA {
    DD_DIRECTDRAW_GLOBAL* lpDD;
    DD_SURFACE_LOCAL* lpDDSurface;
    HRESULT ddRVal;
    PVOID DestroySurface;
};

struct DD_BLTDATA {
    DD_DIRECTDRAW_GLOBAL* lpDD;
    DD_SURFACE_LOCAL* lpDDDestSurface;
    RECTL rDest;
    DD_SURFACE_LOCAL* lpDDSrcSurface;
    RECTL rSrc;
    DWORD dwFlags;
    DWORD dwROPFlags;
    DDBLTFX bltFX;
    HRESULT ddRVal;
    PVOID Blt;
};

struct DD_FLIPDATA {
    DD_DIRECTDRAW_GLOBAL* lpDD;
    // lpSurfCurr is the surface being shown and lpSurfTarg the one to show next.
    DD_SURFACE_LOCAL* lpSurfCurr;
    DD_SURFACE_LOCAL* lpSurfTarg;
    DWORD dwFlags;
    HRESULT ddRVal;
    PVOID Flip;
};

struct DD_LOCKDATA {
    DD_DIRECTDRAW_GLOBAL* lpDD;
    DD_SURFACE_LOCAL* lpDDSurface;
    // rArea has meaning only when this is nonzero; otherwise the whole surface is locked.
    DWORD bHasRect;
    RECTL rArea;
    PVOID lpSurfData;
    HRESULT ddRVal;
    PVOID Lock;
    DWORD dwFlags;
};

struct DD_UNLOCKDATA {
    DD_DIRECTDRAW_GLOBAL* lpDD;
    DD_SURFACE_LOCAL* lpDDSurface;
    HRESULT ddRVal;
    PVOID Unlock;
};

// GetBltStatus and GetFlipStatus.
struct DD_GETBLTSTATUSDATA {
    DD_DIRECTDRAW_GLOBAL* lpDD;
    DD_SURFACE_LOCAL* lpDDSurface;
    // DDGBS_CANBLT asks whether another blit can be accepted now, DDGBS_ISBLTDONE whether the
    // earlier ones have finished. ddRVal answers DD_OK or DDERR_WASSTILLDRAWING.
    DWORD dwFlags;
    HRESULT ddRVal;
    PVOID GetBltStatus;
};
struct DD_GETFLIPSTATUSDATA {
    DD_DIRECTDRAW_GLOBAL* lpDD;
    DD_SURFACE_LOCAL* lpDDSurface;
    DWORD dwFlags;
    HRESULT ddRVal;
    PVOID GetFlipStatus;
};

// Asks for the present state in bIsInVB without waiting. Compare the whole word: it contains bit
// 0x4, so a test for DDWAITVB_BLOCKEND alone would match it as well.
inline constexpr DWORD DDWAITVB_I_TESTVB = 0x80000006;
struct DD_WAITFORVERTICALBLANKDATA {
    DD_DIRECTDRAW_GLOBAL* lpDD;
    DWORD dwFlags;
    DWORD bIsInVB;
    ULONG_PTR hEvent;
    HRESULT ddRVal;
    PVOID WaitForVerticalBlank;
};

struct DD_GETSCANLINEDATA {
    DD_DIRECTDRAW_GLOBAL* lpDD;
    DWORD dwScanLine;
    HRESULT ddRVal;
    PVOID GetScanLine;
};

struct DD_MAPMEMORYDATA {
    DD_DIRECTDRAW_GLOBAL* lpDD;
    // TRUE maps video memory into hProcess, FALSE removes the mapping.
    BOOL bMap;
    HANDLE hProcess; // the process to map into (the caller's own)
    // Base of the mapping in that process. A surface's address there is this plus its fpVidMem:
    // 0x10000000 + 0x4B000 gives 0x1004B000.
    FLATPTR fpProcess;
    HRESULT ddRVal;
};

struct DD_SETCOLORKEYDATA {
    DD_DIRECTDRAW_GLOBAL* lpDD;
    DD_SURFACE_LOCAL* lpDDSurface;
    DWORD dwFlags;
    DDCOLORKEY ckNew;
    HRESULT ddRVal;
    PVOID SetColorKey;
};

struct DD_UPDATEOVERLAYDATA {
    DD_DIRECTDRAW_GLOBAL* lpDD;
    // The surface being covered; the overlay itself is lpDDSrcSurface. The ratio of rDest to rSrc
    // is what the overlay stretch limits bound.
    DD_SURFACE_LOCAL* lpDDDestSurface;
    RECTL rDest;
    DD_SURFACE_LOCAL* lpDDSrcSurface;
    RECTL rSrc;
    DWORD dwFlags;
    DDOVERLAYFX overlayFX;
    HRESULT ddRVal;
    PVOID UpdateOverlay;
};

struct DD_SETOVERLAYPOSITIONDATA {
    DD_DIRECTDRAW_GLOBAL* lpDD;
    // The overlay comes first here, the reverse of DD_UPDATEOVERLAYDATA, so a positional
    // initializer copied from there would swap the two surfaces.
    DD_SURFACE_LOCAL* lpDDSrcSurface;
    DD_SURFACE_LOCAL* lpDDDestSurface;
    LONG lXPos;
    LONG lYPos;
    HRESULT ddRVal;
    PVOID SetOverlayPosition;
};

// ---- callback tables ----------------------------------------------------------------------------
using PDD_CREATESURFACE = DWORD (*)(DD_CREATESURFACEDATA*);
using PDD_CANCREATESURFACE = DWORD (*)(DD_CANCREATESURFACEDATA*);
using PDD_WAITFORVERTICALBLANK = DWORD (*)(DD_WAITFORVERTICALBLANKDATA*);
using PDD_GETSCANLINE = DWORD (*)(DD_GETSCANLINEDATA*);
using PDD_MAPMEMORY = DWORD (*)(DD_MAPMEMORYDATA*);
using PDD_SURFCB_DESTROYSURFACE = DWORD (*)(DD_DESTROYSURFACEDATA*);
using PDD_SURFCB_FLIP = DWORD (*)(DD_FLIPDATA*);
using PDD_SURFCB_LOCK = DWORD (*)(DD_LOCKDATA*);
using PDD_SURFCB_UNLOCK = DWORD (*)(DD_UNLOCKDATA*);
using PDD_SURFCB_BLT = DWORD (*)(DD_BLTDATA*);
using PDD_SURFCB_SETCOLORKEY = DWORD (*)(DD_SETCOLORKEYDATA*);
using PDD_SURFCB_GETBLTSTATUS = DWORD (*)(DD_GETBLTSTATUSDATA*);
using PDD_SURFCB_GETFLIPSTATUS = DWORD (*)(DD_GETFLIPSTATUSDATA*);
using PDD_SURFCB_UPDATEOVERLAY = DWORD (*)(DD_UPDATEOVERLAYDATA*);
using PDD_SURFCB_SETOVERLAYPOSITION = DWORD (*)(DD_SETOVERLAYPOSITIONDATA*);

struct DD_CALLBACKS {
    // Entries typed PVOID have no signature here but must keep their place, or the entries after
    // them would shift.
    DWORD dwSize;
    DWORD dwFlags;
    PVOID DestroyDriver;
    PDD_CREATESURFACE CreateSurface;
    PVOID SetColorKey;
    PVOID SetMode;
    PDD_WAITFORVERTICALBLANK WaitForVerticalBlank;
    PDD_CANCREATESURFACE CanCreateSurface;
    PVOID CreatePalette;
    PDD_GETSCANLINE GetScanLine;
    PDD_MAPMEMORY MapMemory;
};
// Bits for DD_CALLBACKS.dwFlags; an entry counts only if its bit is set. Bits follow the order of
// the entries, CreateSurface being second and so 0x2, except for MapMemory, which has the top bit.
inline constexpr DWORD DDHAL_CB32_CREATESURFACE = 0x2;
inline constexpr DWORD DDHAL_CB32_WAITFORVERTICALBLANK = 0x10;
inline constexpr DWORD DDHAL_CB32_CANCREATESURFACE = 0x20;
inline constexpr DWORD DDHAL_CB32_GETSCANLINE = 0x80;
inline constexpr DWORD DDHAL_CB32_MAPMEMORY = 0x80000000;

struct DD_SURFACECALLBACKS {
    DWORD dwSize;
    DWORD dwFlags;
    PDD_SURFCB_DESTROYSURFACE DestroySurface;
    PDD_SURFCB_FLIP Flip;
    PVOID SetClipList;
    PDD_SURFCB_LOCK Lock;
    PDD_SURFCB_UNLOCK Unlock;
    PDD_SURFCB_BLT Blt;
    PDD_SURFCB_SETCOLORKEY SetColorKey;
    PVOID AddAttachedSurface;
    PDD_SURFCB_GETBLTSTATUS GetBltStatus;
    PDD_SURFCB_GETFLIPSTATUS GetFlipStatus;
    PDD_SURFCB_UPDATEOVERLAY UpdateOverlay;
    PDD_SURFCB_SETOVERLAYPOSITION SetOverlayPosition;
    PVOID reserved4;
    PVOID SetPalette;
};
// Bits for DD_SURFACECALLBACKS.dwFlags, in entry order without exception: Lock is the fourth
// entry, so 1 << 3 = 0x8. The gaps at 0x4 and 0x80 belong to the untyped SetClipList and
// AddAttachedSurface.
inline constexpr DWORD DDHAL_SURFCB32_DESTROYSURFACE = 0x1;
inline constexpr DWORD DDHAL_SURFCB32_FLIP = 0x2;
inline constexpr DWORD DDHAL_SURFCB32_LOCK = 0x8;
inline constexpr DWORD DDHAL_SURFCB32_UNLOCK = 0x10;
inline constexpr DWORD DDHAL_SURFCB32_BLT = 0x20;
inline constexpr DWORD DDHAL_SURFCB32_SETCOLORKEY = 0x40;
inline constexpr DWORD DDHAL_SURFCB32_GETBLTSTATUS = 0x100;
inline constexpr DWORD DDHAL_SURFCB32_GETFLIPSTATUS = 0x200;
inline constexpr DWORD DDHAL_SURFCB32_UPDATEOVERLAY = 0x400;
inline constexpr DWORD DDHAL_SURFCB32_SETOVERLAYPOSITION = 0x800;

struct DD_PALETTECALLBACKS {
    DWORD dwSize;
    DWORD dwFlags;
    PVOID DestroyPalette;
    PVOID SetEntries;
};
