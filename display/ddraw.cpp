// DirectDraw: what the driver reports (DrvGetDirectDrawInfo), the callbacks it installs
// (DrvEnableDirectDraw) and each callback: fills and copies on the 2D blitter, flips of the
// primary chain through a display-start command on the 2D ring, the lock flush, blit and flip
// status, vertical-blank waits and the scan line, the mapping of video memory into a process,
// and the placement of surfaces in heap 0. Also the DirectDraw set-up of every mode set and the
// two display-type tests the overlay shares.
//
// A surface placed in heap 0 carries its DdSurfaceRecord (a node of ppdev->ddSurfaces) in its
// global record's dwReserved1. The primary surface of a create list is the visible screen: offset
// 0, the screen's pitch, no record. Every record goes back to the pool when its surface is
// destroyed, the primary's included (after flips the primary may hold a back buffer's block);
// a block the display shows is first taken off the screen. A mode set loses every surface: their
// records go back to the pool and its growth blocks are freed; a record that is not in the list
// any more is never touched.
#include <cstring>

#include "blt.h"
#include "display.h"
#include "escape.h"
#include "fence.h"
#include "kvx/miniport.h"
#include "kvx/packets.h"
#include "kvx/registers.h"
#include "platform/ddraw/ddrawint.h"
#include "platform/hal/hal.h"

namespace kvxdisp {

namespace {

// The callbacks and their flags: the always-installed ones, and those of overlay mode.
constexpr DWORD kCallbacksAlways = DDHAL_CB32_WAITFORVERTICALBLANK | DDHAL_CB32_MAPMEMORY;
constexpr DWORD kCallbacksOverlay =
    DDHAL_CB32_CREATESURFACE | DDHAL_CB32_CANCREATESURFACE | DDHAL_CB32_GETSCANLINE;
constexpr DWORD kSurfaceCallbacksAlways = DDHAL_SURFCB32_FLIP | DDHAL_SURFCB32_LOCK |
                                          DDHAL_SURFCB32_UNLOCK | DDHAL_SURFCB32_GETBLTSTATUS |
                                          DDHAL_SURFCB32_GETFLIPSTATUS;
constexpr DWORD kSurfaceCallbacksOverlay =
    DDHAL_SURFCB32_BLT | DDHAL_SURFCB32_DESTROYSURFACE | DDHAL_SURFCB32_SETCOLORKEY |
    DDHAL_SURFCB32_UPDATEOVERLAY | DDHAL_SURFCB32_SETOVERLAYPOSITION;
static_assert(kCallbacksAlways == 0x80000010 && kCallbacksOverlay == 0xA2);
static_assert(kSurfaceCallbacksAlways == 0x31A && kSurfaceCallbacksOverlay == 0xC61);

constexpr DWORD kHalCaps = DDCAPS_BLT | DDCAPS_OVERLAY | DDCAPS_OVERLAYCANTCLIP |
                           DDCAPS_OVERLAYFOURCC | DDCAPS_OVERLAYSTRETCH | DDCAPS_READSCANLINE |
                           DDCAPS_COLORKEY | DDCAPS_BLTCOLORFILL;
static_assert(kHalCaps == 0x04427840);
constexpr DWORD kHalFXCaps =
    DDFXCAPS_OVERLAYARITHSTRETCHY | DDFXCAPS_OVERLAYSTRETCHX | DDFXCAPS_OVERLAYSTRETCHY;
static_assert(kHalFXCaps == 0x02840000);
constexpr DWORD kHalSurfaceCaps =
    DDSCAPS_FLIP | DDSCAPS_OFFSCREENPLAIN | DDSCAPS_OVERLAY | DDSCAPS_PRIMARYSURFACE;
static_assert(kHalSurfaceCaps == 0x2D0);
// Stretch factors in 1/1000.
constexpr DWORD kMinStretch = 1000;
constexpr DWORD kMaxStretch = 9999;

// The ROP of a source copy, the blit flags the driver reads and the control bits of its packets.
constexpr DWORD kRopSourceCopy = 0xCC;
// The green mask of 5-6-5 pixels.
constexpr DWORD kGreen565 = 0x7E0;
constexpr DWORD kDdBlitFormatBit = 0x100000;
constexpr DWORD kDdFillControl = kvx::kBlitPatternSolid | 0xF0;
static_assert(kDdFillControl == 0xC00F0);

// The panel memory an STN panel keeps, by the width of the visible window.
struct StnReserve {
    ULONG cx;
    ULONG cj;
};
constexpr StnReserve kStnReserve[] = {{640, 0xF000}, {800, 0x17800}, {1024, 0x27000}};
// Extended register 0x5F: bit 7 keeps 64 KB; with bit 0 as well, 128 KB in all.
constexpr UCHAR kPanelMemory64K = 0x80;
constexpr UCHAR kPanelMemory128K = 0x01;
constexpr ULONG k64K = 65536;

// The pending-bit reads of the flip: extended register 9 bit 0 opens the CRTC extension.
constexpr UCHAR kStartPendingBit = kvx::kCrtcStartPending;

// The 2D ring is busy when 7 or 8 entries are outstanding (counts step by 2).
bool RingNearlyFull(ULONG issued, ULONG completed) {
    const ULONG outstanding = issued - completed;
    return outstanding == 15 || outstanding == 16;
}

ULONG BytesPerPixelOf(const DD_SURFACE_GLOBAL* g) {
    return g->ddpfSurface.dwRGBBitCount / 8;
}

// A colour key for word 2: the key's low value repeated over the word's bytes by the pixel size.
ULONG KeyWord(const DDCOLORKEY& key, ULONG bytesPerPixel) {
    const ULONG low = key.dwColorSpaceLowValue;
    switch (bytesPerPixel) {
    case 1:
        return (low & 0xFF) * 0x01010101u;
    case 2:
        return (low & 0xFFFF) * 0x00010001u;
    default:
        return key.dwColorSpaceHighValue << 16 | (low & 0xFFFF);
    }
}

// A blit packet to the 2D ring: reserve, write, queue and kick.
void QueueBlitPacket(PDEV* ppdev, const kvx::BlitPacket& packet) {
    ULONG* p = RingReserve(ppdev, kvx::kBlitPacketDwords);
    std::memcpy(p, &packet, sizeof(packet));
    RingQueueDwords(ppdev, p, kvx::kBlitPacketDwords);
    RingKick(ppdev);
}

// Flush and NOP on the 2D ring; returns the issued count at which they will have run.
ULONG QueueFlush(PDEV* ppdev) {
    ULONG* p = RingReserve(ppdev, 2);
    p[0] = kvx::kCmdFlush;
    p[1] = kvx::kCmdNop;
    const ULONG target = ppdev->pShared->ul2DIssued + 2;
    RingQueueDwords(ppdev, p, 2);
    RingKick(ppdev);
    return target;
}

void Wait2DCompleted(PDEV* ppdev, ULONG target) {
    while (ppdev->pShared->ul2DCompleted.Load() < target)
        PlatformPause();
}

// Queues the display start of `offset` on the 2D ring; returns the issued count after it.
ULONG QueueDisplayStart(PDEV* ppdev, ULONG offset) {
    ULONG* p = RingReserve(ppdev, 4);
    p[0] = kvx::kCmdFlush;
    p[1] = kvx::kCmdNop;
    p[2] = kvx::Reg3D(kvx::k3DRegDisplayStart, 0);
    p[3] = offset;
    const ULONG target = ppdev->pShared->ul2DIssued + 2;
    RingQueueDwords(ppdev, p, 4);
    RingKick(ppdev);
    return target;
}

bool IsPrimary(const DD_SURFACE_LOCAL* l) {
    return (l->ddsCaps.dwCaps & DDSCAPS_PRIMARYSURFACE) != 0;
}

// The record in a global's dwReserved1 when it is one of this device's live records.
DdSurfaceRecord* LiveRecord(PDEV* ppdev, const DD_SURFACE_GLOBAL* g) {
    if (g->dwReserved1 == 0)
        return nullptr;
    for (void* node = ppdev->ddSurfaces.pHead; node != nullptr;
         node = DblLinkListNext(&ppdev->ddSurfaces, node)) {
        if (reinterpret_cast<ULONG_PTR>(node) == g->dwReserved1)
            return static_cast<DdSurfaceRecord*>(node);
    }
    return nullptr;
}

// ---- callbacks
// ------------------------------------------------------------------------------------

DWORD DirectDrawWaitForVerticalBlank(DD_WAITFORVERTICALBLANKDATA* d);
DWORD DirectDrawMapMemory(DD_MAPMEMORYDATA* d);
DWORD DirectDrawCreateSurface(DD_CREATESURFACEDATA* d);
DWORD DirectDrawCanCreateSurface(DD_CANCREATESURFACEDATA* d);
DWORD DirectDrawGetScanLine(DD_GETSCANLINEDATA* d);
DWORD DirectDrawFlip(DD_FLIPDATA* d);
DWORD DirectDrawLock(DD_LOCKDATA* d);
DWORD DirectDrawUnlock(DD_UNLOCKDATA* d);
DWORD DirectDrawGetBltStatus(DD_GETBLTSTATUSDATA* d);
DWORD DirectDrawGetFlipStatus(DD_GETFLIPSTATUSDATA* d);
DWORD DirectDrawBlt(DD_BLTDATA* d);
DWORD DirectDrawDestroySurface(DD_DESTROYSURFACEDATA* d);

PDEV* PdevOfDd(const DD_DIRECTDRAW_GLOBAL* dd) {
    return PdevOf(dd->dhpdev);
}

bool InVerticalRetrace() {
    return (ReadPort(kvx::kPortInputStatus) & kvx::kStatusRetrace) != 0;
}

DWORD DirectDrawWaitForVerticalBlank(DD_WAITFORVERTICALBLANKDATA* d) {
    switch (d->dwFlags) {
    case DDWAITVB_BLOCKBEGIN:
        while (InVerticalRetrace())
            PlatformPause();
        while (!InVerticalRetrace())
            PlatformPause();
        break;
    case DDWAITVB_BLOCKEND:
        if (!InVerticalRetrace()) {
            while (!InVerticalRetrace())
                PlatformPause();
        }
        while (InVerticalRetrace())
            PlatformPause();
        break;
    case DDWAITVB_I_TESTVB:
        d->bIsInVB = InVerticalRetrace() ? 1 : 0;
        break;
    default:
        return DDHAL_DRIVER_NOTHANDLED;
    }
    d->ddRVal = DD_OK;
    return DDHAL_DRIVER_HANDLED;
}

DWORD DirectDrawGetScanLine(DD_GETSCANLINEDATA* d) {
    PDEV* ppdev = PdevOfDd(d->lpDD);
    if (InVerticalRetrace()) {
        d->ddRVal = DDERR_VERTICALBLANKINPROGRESS;
        return DDHAL_DRIVER_HANDLED;
    }
    const ULONG low = ReadIndexed(ppdev->ioIndex3D2, kvx::kMrScanLineLow);
    const ULONG high = ReadIndexed(ppdev->ioIndex3D2, kvx::kMrScanLineHigh);
    d->dwScanLine = (high << 8 | low) & kvx::kScanLineMask;
    d->ddRVal = DD_OK;
    return DDHAL_DRIVER_HANDLED;
}

DWORD DirectDrawMapMemory(DD_MAPMEMORYDATA* d) {
    PDEV* ppdev = PdevOfDd(d->lpDD);
    DWORD returned = 0;
    if (d->bMap) {
        const ULONG granule = kvx::kClientViewGranularity;
        VIDEO_SHARE_MEMORY in{d->hProcess, 0,
                              (ppdev->cjVideoMemory + granule - 1) / granule * granule, nullptr};
        VIDEO_SHARE_MEMORY_INFORMATION out{};
        if (EngDeviceIoControl(ppdev->hDriver, IOCTL_VIDEO_SHARE_VIDEO_MEMORY, &in, sizeof(in),
                               &out, sizeof(out), &returned) != 0) {
            d->ddRVal = E_FAIL;
            return DDHAL_DRIVER_HANDLED;
        }
        d->fpProcess = reinterpret_cast<FLATPTR>(out.VirtualAddress);
    } else {
        VIDEO_SHARE_MEMORY in{d->hProcess, 0, 0, reinterpret_cast<PVOID>(d->fpProcess)};
        EngDeviceIoControl(ppdev->hDriver, IOCTL_VIDEO_UNSHARE_VIDEO_MEMORY, &in, sizeof(in),
                           nullptr, 0, &returned);
    }
    d->ddRVal = DD_OK;
    return DDHAL_DRIVER_HANDLED;
}

// ---- surfaces -----------------------------------------------------------------------------------

bool FourCCListed(DWORD fourCC) {
    return fourCC == FOURCC_YUY2;
}

DWORD DirectDrawCanCreateSurface(DD_CANCREATESURFACEDATA* d) {
    PDEV* ppdev = PdevOfDd(d->lpDD);
    OverlayState& overlay = Overlay();
    overlay.cxOverlayLimit = static_cast<USHORT>(ppdev->cxScreen);
    const DDSURFACEDESC* desc = d->lpDDSurfaceDesc;
    const bool wantsOverlay = (desc->ddsCaps.dwCaps & DDSCAPS_OVERLAY) != 0;
    // One overlay at a time. Other surfaces may still be created while an overlay exists.
    if (wantsOverlay && (ppdev->flPointerState[2] & kPointerStateOverlay)) {
        d->ddRVal = DDERR_OUTOFCAPS;
        return DDHAL_DRIVER_HANDLED;
    }
    d->ddRVal = DD_OK;
    if (d->bIsDifferentPixelFormat) {
        const DDPIXELFORMAT& pf = desc->ddpfPixelFormat;
        const bool rgb16 = (pf.dwFlags & DDPF_RGB) != 0 && pf.dwRGBBitCount == 16 &&
                           pf.dwBBitMask == 0x1F &&
                           (pf.dwGBitMask == 0x3E0 || pf.dwGBitMask == 0x7E0) &&
                           (pf.dwRBitMask == 0x7C00 || pf.dwRBitMask == 0xF800);
        const bool fourCC = (pf.dwFlags & DDPF_FOURCC) != 0 && FourCCListed(pf.dwFourCC);
        if (!wantsOverlay || overlay.bOverlayUnavailable || !(rgb16 || fourCC))
            d->ddRVal = DDERR_INVALIDPIXELFORMAT;
        else if (desc->dwWidth > overlay.cxOverlayLimit)
            d->ddRVal = DDERR_INVALIDRECT;
    } else if (wantsOverlay && (ppdev->cBitsPerPel != 16 || overlay.bOverlayUnavailable)) {
        d->ddRVal = DDERR_INVALIDPIXELFORMAT;
    }
    return DDHAL_DRIVER_HANDLED;
}

// Places every surface of the list that has no record yet in heap 0. The primary is the visible
// screen and takes no block.
void DdAllocSurfaces(PDEV* ppdev, DD_CREATESURFACEDATA* d) {
    d->ddRVal = DD_OK;
    for (DWORD i = 0; i < d->dwSCnt; ++i) {
        DD_SURFACE_LOCAL* local = d->lplpSList[i];
        DD_SURFACE_GLOBAL* g = local->lpGbl;
        if (g->dwReserved1 != 0)
            continue;
        if (IsPrimary(local)) {
            g->fpVidMem = 0;
            g->lPitch = ppdev->lDelta;
            continue;
        }
        auto* record = static_cast<DdSurfaceRecord*>(DblLinkListAlloc(&ppdev->ddSurfaces));
        if (record == nullptr) {
            g->fpVidMem = 0;
            d->ddRVal = E_OUTOFMEMORY;
            continue;
        }
        DblLinkListInsertAfter(&ppdev->ddSurfaces, record, nullptr);
        g->dwReserved1 = reinterpret_cast<ULONG_PTR>(record);
        record->Request = VideoHeapRequest{nullptr, 0, g->dwBlockSizeX, 0};
        ULONG device = 0;
        BYTE* cpu = VideoHeapAlloc(&record->Request, &device);
        if (cpu != nullptr) {
            g->fpVidMem = static_cast<FLATPTR>(cpu - ppdev->pjScreen);
        } else {
            DblLinkListUnlink(&ppdev->ddSurfaces, record);
            DblLinkListFree(&ppdev->ddSurfaces, record);
            g->dwReserved1 = 0;
            d->ddRVal = DDERR_OUTOFVIDEOMEMORY;
        }
    }
}

DWORD DirectDrawCreateSurface(DD_CREATESURFACEDATA* d) {
    PDEV* ppdev = PdevOfDd(d->lpDD);
    OverlayState& overlay = Overlay();
    for (DWORD i = 0; i < d->dwSCnt; ++i) {
        DD_SURFACE_LOCAL* local = d->lplpSList[i];
        DD_SURFACE_GLOBAL* g = local->lpGbl;
        const DDPIXELFORMAT& pf = g->ddpfSurface;
        ULONG pitch;
        if (local->ddsCaps.dwCaps & DDSCAPS_OVERLAY) {
            local->dwFlags |= DDRAWISURF_HASOVERLAYDATA;
            ULONG format;
            if (pf.dwFlags & DDPF_FOURCC) {
                // Only YUY2 has a layout here; another code never passes CanCreateSurface, and
                // one that reaches this point anyway is refused rather than left without a pitch.
                if (pf.dwFourCC != FOURCC_YUY2) {
                    d->ddRVal = DDERR_INVALIDPIXELFORMAT;
                    return DDHAL_DRIVER_HANDLED;
                }
                pitch = g->wWidth * 2;
                g->ddpfSurface.dwYUVBitCount = 16;
                format = kOverlayYuy2;
            } else if (pf.dwFlags & DDPF_RGB) {
                pitch = (g->wWidth * 2 + 7) & ~7u;
                format = pf.dwGBitMask == kGreen565 ? kOverlayRgb565 : kOverlayRgb555;
            } else {
                d->ddRVal = DDERR_OUTOFVIDEOMEMORY;
                return DDHAL_DRIVER_HANDLED;
            }
            pitch = (pitch + 7) & ~7u;
            OverlaySetUp(ppdev, static_cast<LONG>(pitch), format);
            overlay.cjOverlayPitch = pitch;
            if (overlay.bOverlayUnavailable) {
                d->ddRVal = DDERR_OUTOFVIDEOMEMORY;
                return DDHAL_DRIVER_HANDLED;
            }
            ppdev->flPointerState[2] |= kPointerStateOverlay;
        } else if (local->ddsCaps.dwCaps & DDSCAPS_FLIP) {
            pitch = static_cast<ULONG>(ppdev->lDelta);
        } else {
            if (pf.dwFlags & DDPF_RGB)
                pitch = static_cast<ULONG>((ULONGLONG{g->wWidth} * pf.dwRGBBitCount + 7) / 8 &
                                           0xFFFFFFFF);
            else if (pf.dwFlags & DDPF_PALETTEINDEXED8)
                pitch = g->wWidth;
            else if (pf.dwFlags & DDPF_PALETTEINDEXED4)
                pitch = (g->wWidth + 1) / 2;
            else if (pf.dwFlags & DDPF_PALETTEINDEXED2)
                pitch = (g->wWidth + 3) / 4;
            else if (pf.dwFlags & DDPF_PALETTEINDEXED1)
                pitch = (g->wWidth + 7) / 8;
            else
                pitch = g->wWidth * 4;
            pitch = (pitch + 7) & ~7u;
        }
        // The block is computed in 64 bits: a surface as large as 65535 x 32769 at 16 bpp
        // (over 4 GB) must not wrap to a small block that DirectDraw then describes whole.
        const ULONGLONG block = ULONGLONG{g->wHeight} * pitch;
        if (block > 0xFFFFFFFFull || pitch > 0x7FFFFFFF) {
            d->ddRVal = DDERR_OUTOFVIDEOMEMORY;
            return DDHAL_DRIVER_HANDLED;
        }
        g->fpVidMem = DDHAL_PLEASEALLOC_BLOCKSIZE;
        g->dwBlockSizeX = static_cast<ULONG>(block);
        g->dwBlockSizeY = 1;
        g->lPitch = static_cast<LONG>(pitch);
        d->lpDDSurfaceDesc->lPitch = static_cast<LONG>(pitch);
        d->lpDDSurfaceDesc->dwFlags |= DDSD_PITCH;
    }
    DdAllocSurfaces(ppdev, d);
    return DDHAL_DRIVER_HANDLED;
}

// Gives a surface's block and record back. A block the display shows (after flips the primary
// may show any block of its chain) is taken off the screen first: the display returns to the
// visible screen at offset 0.
void DdFreeSurfaceMemory(PDEV* ppdev, DD_DESTROYSURFACEDATA* d) {
    DD_SURFACE_GLOBAL* g = d->lpDDSurface->lpGbl;
    DdSurfaceRecord* record = LiveRecord(ppdev, g);
    if (record == nullptr)
        return;
    const ULONG fp = static_cast<ULONG>(g->fpVidMem);
    DdFlipBusy(ppdev, 0);
    const bool shown = fp != 0 && (fp == ppdev->fpFlipShown || fp == ppdev->fpFlipTarget);
    if (shown) {
        Wait2DCompleted(ppdev, QueueDisplayStart(ppdev, 0));
        while (DdFlipBusy(ppdev, 0) != 0)
            PlatformPause();
        ppdev->fpFlipTarget = 0;
        ppdev->fpFlipShown = 0;
    } else {
        // Nothing may still be drawing into the block.
        Wait2DCompleted(ppdev, QueueFlush(ppdev));
    }
    if (record->Request.cjSize != 0)
        VideoHeapFree(&record->Request);
    DblLinkListUnlink(&ppdev->ddSurfaces, record);
    DblLinkListFree(&ppdev->ddSurfaces, record);
    g->dwReserved1 = 0;
}

DWORD DirectDrawDestroySurface(DD_DESTROYSURFACEDATA* d) {
    PDEV* ppdev = PdevOfDd(d->lpDD);
    // The one overlay is absent again only when an overlay surface goes: an ordinary surface
    // destroyed while the overlay shows must not let a second overlay take the engine over.
    if (d->lpDDSurface->ddsCaps.dwCaps & DDSCAPS_OVERLAY)
        ppdev->flPointerState[2] &= static_cast<BYTE>(~kPointerStateOverlay);
    DdFreeSurfaceMemory(ppdev, d);
    d->ddRVal = DD_OK;
    return DDHAL_DRIVER_HANDLED;
}

// ---- blits, flips and locks ---------------------------------------------------------------------

DWORD DirectDrawBlt(DD_BLTDATA* d) {
    PDEV* ppdev = PdevOfDd(d->lpDD);
    DD_SURFACE_LOCAL* destLocal = d->lpDDDestSurface;
    DD_SURFACE_GLOBAL* dest = destLocal->lpGbl;
    const HRESULT busy = DdFlipBusy(ppdev, static_cast<ULONG>(dest->fpVidMem));
    if (busy != 0) {
        d->ddRVal = busy;
        return DDHAL_DRIVER_HANDLED;
    }
    if (ppdev->flipPending && dest->fpVidMem == ppdev->fpFlipTarget) {
        d->ddRVal = DDERR_WASSTILLDRAWING;
        return DDHAL_DRIVER_HANDLED;
    }

    kvx::BlitPacket packet{};
    packet.ulCommand = kvx::kCmdBlit;
    ULONG control = ppdev->ulBlitFormat;
    const ULONG b = BytesPerPixelOf(dest);
    const ULONG rop = (d->bltFX.dwROP >> 16) & 0xFF;
    const bool plainCopy =
        rop == kRopSourceCopy && !(d->dwFlags & (DDBLT_KEYSRCOVERRIDE | DDBLT_KEYDESTOVERRIDE));
    if ((destLocal->dwFlags & DDRAWISURF_HASPIXELFORMAT) && !plainCopy)
        control = (b - 1) << kvx::kBlitFormatBppShift | kDdBlitFormatBit;
    const LONG destPitch = dest->lPitch;

    if (!(d->dwFlags & DDBLT_ROP)) {
        if (!(d->dwFlags & DDBLT_COLORFILL))
            return DDHAL_DRIVER_NOTHANDLED;
        const ULONG w = static_cast<ULONG>(d->rDest.right - d->rDest.left);
        const ULONG h = static_cast<ULONG>(d->rDest.bottom - d->rDest.top);
        packet.ulPitches = static_cast<ULONG>(destPitch) << 16;
        packet.ulControl = control | kDdFillControl;
        packet.ulColor0 = d->bltFX.dwFillColor;
        packet.ulDest = static_cast<ULONG>(dest->fpVidMem) +
                        static_cast<ULONG>(d->rDest.top) * static_cast<ULONG>(destPitch) +
                        static_cast<ULONG>(d->rDest.left) * b;
        packet.ulSize = (h & 0xFFFF) << 16 | ((w * b) & 0xFFFF);
        d->ddRVal = DD_OK;
        QueueBlitPacket(ppdev, packet);
        return DDHAL_DRIVER_HANDLED;
    }

    if (rop != kRopSourceCopy || d->lpDDSrcSurface == nullptr)
        return DDHAL_DRIVER_NOTHANDLED;
    const DD_SURFACE_GLOBAL* src = d->lpDDSrcSurface->lpGbl;
    LONG sx = d->rSrc.left, sy = d->rSrc.top;
    LONG dx = d->rDest.left, dy = d->rDest.top;
    const LONG w = d->rDest.right - d->rDest.left;
    const LONG h = d->rDest.bottom - d->rDest.top;
    if (src == dest && w + sx > dx && sy + h > dy && w + dx > sx && sy < h + dy) {
        if (sx < dx)
            control |= kvx::kBlitXDec;
        if (sy < dy) {
            control |= kvx::kBlitYDec;
            sy += h - 1;
            dy += h - 1;
        }
    }
    LONG sxb = sx * static_cast<LONG>(b);
    LONG dxb = dx * static_cast<LONG>(b);
    const LONG wb = w * static_cast<LONG>(b);
    if (control & kvx::kBlitXDec) {
        sxb += wb - 1;
        dxb += wb - 1;
    }
    if (d->dwFlags & DDBLT_KEYSRCOVERRIDE) {
        control |= kvx::kBlitColorKey;
        packet.ulColor0 = KeyWord(d->bltFX.ddckSrcColorkey, b);
    }
    if (d->dwFlags & DDBLT_KEYDESTOVERRIDE) {
        control |= kvx::kBlitColorKey | kvx::kBlitColorKeyDest;
        packet.ulColor0 = KeyWord(d->bltFX.ddckDestColorkey, b);
    }
    packet.ulPitches =
        (static_cast<ULONG>(destPitch) & 0xFFFF) << 16 | (static_cast<ULONG>(src->lPitch) & 0xFFFF);
    packet.ulControl = control | rop;
    packet.ulSource = static_cast<ULONG>(src->fpVidMem) +
                      static_cast<ULONG>(sy) * static_cast<ULONG>(src->lPitch) +
                      static_cast<ULONG>(sxb);
    packet.ulDest = static_cast<ULONG>(dest->fpVidMem) +
                    static_cast<ULONG>(dy) * static_cast<ULONG>(destPitch) +
                    static_cast<ULONG>(dxb);
    packet.ulSize = (static_cast<ULONG>(h) & 0xFFFF) << 16 | (static_cast<ULONG>(wb) & 0xFFFF);
    QueueBlitPacket(ppdev, packet);
    d->ddRVal = DD_OK;
    return DDHAL_DRIVER_HANDLED;
}

DWORD DirectDrawFlip(DD_FLIPDATA* d) {
    PDEV* ppdev = PdevOfDd(d->lpDD);
    if (DdFlipBusy(ppdev, 0) != 0 || DdRingBusy(ppdev)) {
        d->ddRVal = DDERR_WASSTILLDRAWING;
        return DDHAL_DRIVER_HANDLED;
    }
    const DD_SURFACE_LOCAL* current = d->lpSurfCurr;
    const ULONG target = static_cast<ULONG>(d->lpSurfTarg->lpGbl->fpVidMem);
    if ((current->ddsCaps.dwCaps & DDSCAPS_OVERLAY) &&
        (current->dwFlags & (DDRAWISURF_HASPIXELFORMAT | DDRAWISURF_HASOVERLAYDATA))) {
        // The overlay shows the target from the next frame on; nothing waits for the retrace.
        d->ddRVal = DD_OK;
        OverlaySetStart(ppdev, Overlay().cjOverlayStart + target);
        return DDHAL_DRIVER_HANDLED;
    }
    ppdev->flipRingCount = QueueDisplayStart(ppdev, target);
    ppdev->flipPending = 1;
    ppdev->fpFlipTarget = target;
    d->ddRVal = DD_OK;
    return DDHAL_DRIVER_HANDLED;
}

DWORD DirectDrawLock(DD_LOCKDATA* d) {
    PDEV* ppdev = PdevOfDd(d->lpDD);
    // A read of video memory behind the screen and the pointer image: it waits for the frame
    // buffer's write path to drain.
    static_cast<void>(*static_cast<volatile BYTE*>(ppdev->pjScreen + ppdev->cjScreenAndCursor));
    const ULONG fp = static_cast<ULONG>(d->lpDDSurface->lpGbl->fpVidMem);
    HRESULT busy = DdFlipBusy(ppdev, fp);
    if (busy != 0) {
        if (!(d->dwFlags & DDLOCK_WAIT)) {
            d->ddRVal = DDERR_WASSTILLDRAWING;
            return DDHAL_DRIVER_HANDLED;
        }
        while (DdFlipBusy(ppdev, fp) != 0)
            PlatformPause();
    } else {
        RingKick(ppdev);
    }
    Wait2DCompleted(ppdev, QueueFlush(ppdev));
    return DDHAL_DRIVER_NOTHANDLED;
}

DWORD DirectDrawUnlock(DD_UNLOCKDATA* d) {
    PDEV* ppdev = PdevOfDd(d->lpDD);
    static_cast<void>(*static_cast<volatile BYTE*>(ppdev->pjScreen + ppdev->cjScreenAndCursor));
    return DDHAL_DRIVER_NOTHANDLED;
}

DWORD DirectDrawGetBltStatus(DD_GETBLTSTATUSDATA* d) {
    PDEV* ppdev = PdevOfDd(d->lpDD);
    if (d->dwFlags == DDGBS_CANBLT) {
        const HRESULT r = DdFlipBusy(ppdev, static_cast<ULONG>(d->lpDDSurface->lpGbl->fpVidMem));
        if (r != 0) {
            d->ddRVal = r;
            return DDHAL_DRIVER_HANDLED;
        }
    }
    d->ddRVal = DdRingBusy(ppdev) ? DDERR_WASSTILLDRAWING : DD_OK;
    return DDHAL_DRIVER_HANDLED;
}

DWORD DirectDrawGetFlipStatus(DD_GETFLIPSTATUSDATA* d) {
    PDEV* ppdev = PdevOfDd(d->lpDD);
    d->ddRVal = DdFlipBusy(ppdev, 0);
    if (d->dwFlags == DDGFS_CANFLIP && d->ddRVal == 0 && DdRingBusy(ppdev))
        d->ddRVal = DDERR_WASSTILLDRAWING;
    return DDHAL_DRIVER_HANDLED;
}

} // namespace

// ---- display types
// --------------------------------------------------------------------------------

ULONG QueryDisplayType(PDEV* ppdev) {
    UCHAR status;
    {
        RegisterSemaphoreLock lock(ppdev);
        status = ReadExtReg(ppdev, kvx::kExtDisplayStatus);
    }
    if (status & kvx::kDisplayStatusPanelA)
        return 4;
    if (status & kvx::kDisplayStatusPanelB)
        return 5;
    return 1;
}

// The panel registers are read under the register semaphore, like every index/data sequence of
// this driver.
BOOL DisplayIsStn(PDEV* ppdev) {
    RegisterSemaphoreLock lock(ppdev);
    if (ppdev->flModeAttributes & kvx::kModeAttrPanelRegisters)
        return (ReadExtReg(ppdev, kvx::kExtPanelType) & 3) == 3 ? TRUE : FALSE;
    if (ppdev->flModeAttributes & kvx::kModeAttrExtendedCrtc) {
        ReadPort(ppdev->ioIndex3D0 + 1);
        return (ReadIndexed(ppdev->ioIndex3D0, kvx::kIdx3D0PanelType) & kvx::kPanelTypeStn) ==
                       kvx::kPanelTypeStn
                   ? TRUE
                   : FALSE;
    }
    return FALSE;
}

// ---- ring and flip state
// --------------------------------------------------------------------------

BOOL DdRingBusy(PDEV* ppdev) {
    const kvx::MiniportSharedBlock* s = ppdev->pShared;
    return RingNearlyFull(s->ul3DIssued, s->ul3DCompleted.Load()) ||
                   RingNearlyFull(s->ul2DIssued, s->ul2DCompleted.Load())
               ? TRUE
               : FALSE;
}

HRESULT DdFlipBusy(PDEV* ppdev, ULONG fpSurface) {
    if (fpSurface != 0 && fpSurface != ppdev->fpFlipTarget && fpSurface != ppdev->fpFlipShown)
        return DD_OK;
    if (!ppdev->flipPending)
        return DD_OK;
    if (ppdev->pShared->ul2DCompleted.Load() < ppdev->flipRingCount)
        return DDERR_WASSTILLDRAWING;
    UCHAR start;
    {
        RegisterSemaphoreLock lock(ppdev);
        const UCHAR saved = ReadExtReg(ppdev, kvx::kExtCrtcExtension);
        WriteExtReg(ppdev, kvx::kExtCrtcExtension, saved | kvx::kExtCrtcExtensionOpen);
        start = ReadCrtcReg(ppdev, kvx::kCrtcStartExtension);
        WriteExtReg(ppdev, kvx::kExtCrtcExtension, saved);
    }
    if (start & kStartPendingBit)
        return DDERR_WASSTILLDRAWING;
    ppdev->fpFlipShown = ppdev->fpFlipTarget;
    ppdev->flipPending = 0;
    ppdev->flipRingCount = 0;
    return DD_OK;
}

// ---- set-up at the mode set
// -----------------------------------------------------------------------

void DdSurfaceListInit(PDEV* ppdev) {
    // The mode set lost every surface of the previous mode: their records go back to the pool
    // and the pool's growth blocks with them.
    DblLinkList* list = &ppdev->ddSurfaces;
    if (list->cGrow != 0) {
        while (void* node = list->pHead) {
            DblLinkListUnlink(list, node);
            DblLinkListFree(list, node);
        }
        DblLinkListDestroy(list);
    }
    DblLinkListInit(list, sizeof(DdSurfaceRecord), kDdSurfaceGrowth);
}

void DdSurfaceListRelease(PDEV* ppdev) {
    DdSurfaceListInit(ppdev);
    DblLinkListDestroy(&ppdev->ddSurfaces);
}

void DirectDrawSetUp(PDEV* ppdev) {
    ppdev->flPointerState[2] &= static_cast<BYTE>(~kPointerStateOverlay);
    ppdev->cjPanelReserve = 0;
    ppdev->bDirectDrawAvailable = 0;
    const ULONG engine = ppdev->flModeAttributes & kvx::kModeAttrDisplayEngine;
    if (engine == 0)
        return;
    ppdev->bDirectDrawAvailable = 1;

    if (DisplayIsStn(ppdev)) {
        for (const StnReserve& r : kStnReserve) {
            if (r.cx == ppdev->cxPanMax + 1)
                ppdev->cjPanelReserve = r.cj;
        }
    }
    if (engine & kvx::kModeAttrPanelRegisters) {
        UCHAR memory;
        {
            RegisterSemaphoreLock lock(ppdev);
            memory = ReadExtReg(ppdev, kvx::kExtPanelMemory);
        }
        if (memory & kPanelMemory64K) {
            ppdev->cjPanelReserve += k64K;
            if (memory & kPanelMemory128K)
                ppdev->cjPanelReserve = 2 * k64K;
        }
    }
    if (engine & kvx::kModeAttrExtendedCrtc) {
        kvx::VideoBiosRegisters request{};
        request.ulEax = kvx::kBiosPanelMemory;
        request.ulEbx = kvx::kBiosPanelMemorySub;
        kvx::VideoBiosRegisters answer{};
        DWORD returned = 0;
        if (EngDeviceIoControl(ppdev->hDriver, kvx::IOCTL_KVX_VIDEO_BIOS, &request, sizeof(request),
                               &answer, sizeof(answer), &returned) == 0 &&
            answer.ulEax == kvx::kBiosPanelMemoryAnswer)
            ppdev->cjPanelReserve += (answer.ulEcx & 0xFFFF) * ((answer.ulEdx & 0xFF) + 1);
    }
}

// ---- the entry points
// -----------------------------------------------------------------------------

BOOL DrvGetDirectDrawInfo(DHPDEV dhpdev, DD_HALINFO* pHalInfo, DWORD* pdwNumHeaps, VIDEOMEMORY*,
                          DWORD* pdwNumFourCCCodes, DWORD* pdwFourCC) {
    PDEV* ppdev = PdevOf(dhpdev);
    if (!ppdev->bDirectDrawAvailable)
        return FALSE;
    DD_HALINFO& h = *pHalInfo;
    h.dwSize = sizeof(DD_HALINFO);
    VIDEOMEMORYINFO& vmi = h.vmiData;
    vmi.fpPrimary = 0;
    vmi.dwDisplayWidth = ppdev->cxScreen;
    vmi.dwDisplayHeight = ppdev->cyScreen;
    vmi.lDisplayPitch = ppdev->lDelta;
    DDPIXELFORMAT& pf = vmi.ddpfDisplay;
    pf.dwSize = sizeof(DDPIXELFORMAT);
    pf.dwFlags = ppdev->cBitsPerPel == 8 ? DDPF_RGB | DDPF_PALETTEINDEXED8 : DDPF_RGB;
    pf.dwRGBBitCount = ppdev->cBitsPerPel;
    pf.dwRBitMask = ppdev->flRed;
    pf.dwGBitMask = ppdev->flGreen;
    pf.dwBBitMask = ppdev->flBlue;
    pf.dwRGBAlphaBitMask =
        ppdev->cBitsPerPel == 32 ? ~(ppdev->flRed | ppdev->flGreen | ppdev->flBlue) : 0;
    vmi.dwOffscreenAlign = 8;
    vmi.dwOverlayAlign = 8;
    vmi.pvPrimary = ppdev->pjScreen;

    DDCORECAPS& caps = h.ddCaps;
    caps.dwCaps = kHalCaps;
    if (ppdev->cBitsPerPel < 24)
        caps.dwCKeyCaps = DDCKEYCAPS_DESTBLT | DDCKEYCAPS_SRCBLT;
    caps.dwCKeyCaps |= DDCKEYCAPS_DESTOVERLAY | DDCKEYCAPS_NOCOSTOVERLAY;
    caps.dwFXCaps = kHalFXCaps;
    caps.dwVidMemTotal = ppdev->cjVideoMemory;
    caps.dwMaxVisibleOverlays = 1;
    caps.ddsCaps.dwCaps = kHalSurfaceCaps;
    caps.dwMinOverlayStretch = caps.dwMinLiveVideoStretch = caps.dwMinHwCodecStretch = kMinStretch;
    caps.dwMaxOverlayStretch = caps.dwMaxLiveVideoStretch = caps.dwMaxHwCodecStretch = kMaxStretch;

    *pdwNumHeaps = 0;
    *pdwNumFourCCCodes = 1;
    if (pdwFourCC != nullptr)
        pdwFourCC[0] = FOURCC_YUY2;
    return TRUE;
}

BOOL DrvEnableDirectDraw(DHPDEV dhpdev, DD_CALLBACKS* pCallbacks,
                         DD_SURFACECALLBACKS* pSurfaceCallbacks, DD_PALETTECALLBACKS*) {
    PDEV* ppdev = PdevOf(dhpdev);
    if (ppdev->znlUsers == 0)
        MoveAllBitmapsToSystem(ppdev);
    ppdev->znlUsers += 1;

    const bool overlayMode =
        (ppdev->flModeAttributes & kvx::kModeAttrDisplayEngine) == kvx::kModeAttrExtendedCrtc;
    pCallbacks->dwSize = sizeof(DD_CALLBACKS);
    pCallbacks->WaitForVerticalBlank = &DirectDrawWaitForVerticalBlank;
    pCallbacks->MapMemory = &DirectDrawMapMemory;
    pCallbacks->dwFlags = kCallbacksAlways;
    pSurfaceCallbacks->dwSize = sizeof(DD_SURFACECALLBACKS);
    pSurfaceCallbacks->Flip = &DirectDrawFlip;
    pSurfaceCallbacks->Lock = &DirectDrawLock;
    pSurfaceCallbacks->Unlock = &DirectDrawUnlock;
    pSurfaceCallbacks->GetBltStatus = &DirectDrawGetBltStatus;
    pSurfaceCallbacks->GetFlipStatus = &DirectDrawGetFlipStatus;
    pSurfaceCallbacks->dwFlags = kSurfaceCallbacksAlways;
    if (overlayMode) {
        pCallbacks->CreateSurface = &DirectDrawCreateSurface;
        pCallbacks->CanCreateSurface = &DirectDrawCanCreateSurface;
        pCallbacks->GetScanLine = &DirectDrawGetScanLine;
        pCallbacks->dwFlags |= kCallbacksOverlay;
        pSurfaceCallbacks->Blt = &DirectDrawBlt;
        pSurfaceCallbacks->DestroySurface = &DirectDrawDestroySurface;
        pSurfaceCallbacks->SetColorKey = &DirectDrawSetColorKey;
        pSurfaceCallbacks->UpdateOverlay = &DirectDrawUpdateOverlay;
        pSurfaceCallbacks->SetOverlayPosition = &DirectDrawSetOverlayPosition;
        pSurfaceCallbacks->dwFlags |= kSurfaceCallbacksOverlay;
    }
    return TRUE;
}

void DrvDisableDirectDraw(DHPDEV dhpdev) {
    PDEV* ppdev = PdevOf(dhpdev);
    if (ppdev->znlUsers != 0)
        ppdev->znlUsers -= 1;
}

} // namespace kvxdisp
