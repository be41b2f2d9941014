// GDI device bitmaps in off-screen video memory (heap 0). Each is a DeviceSurfaceRecord node of
// the PDEV's DeviceBitmaps list, kept in use order (least recently used at the head). When video
// memory runs short the least recently used bitmaps are moved to system memory; all of them move
// when the hardware is handed over or a 3D or DirectDraw user takes the board. A bitmap never
// returns to video memory.
#include <cstring>

#include "display.h"
#include "drv.h"
#include "fence.h"

namespace kvxdisp {

namespace {

constexpr ULONG kRecordsPerGrowth = 256;

// Hooks of the engine's device bitmap: the screen's, with access synchronisation in place of
// the plain one (the engine reaches the pixels through psoBitmap).
FLONG DeviceBitmapHooks(const PDEV* ppdev) {
    return (ppdev->flHooks & ~HOOK_SYNCHRONIZE) | HOOK_SYNCHRONIZEACCESS;
}

// Stride of a device bitmap: width x bytes per pixel, raised to a multiple of 8 bytes in 8 bpp,
// 16 in 16 bpp and 24 in 24 bpp; 32 bpp rows are used as they are. 0 when it does not fit.
ULONGLONG DeviceBitmapStride(ULONG cx, ULONG cjPelSize, ULONG cBitsPerPel) {
    ULONGLONG stride = static_cast<ULONGLONG>(cx) * cjPelSize;
    ULONG multiple = 1;
    switch (cBitsPerPel) {
    case 8:
        multiple = 8;
        break;
    case 16:
        multiple = 16;
        break;
    case 24:
        multiple = 24;
        break;
    default:
        break;
    }
    return (stride + multiple - 1) / multiple * multiple;
}

// Waits until the chip has finished everything that might still draw into video memory.
void DrainForCopy(PDEV* ppdev) {
    RingKick(ppdev);
    RingWaitIdle(ppdev);
    WaitEngineIdle(ppdev);
}

// Video memory of a record, as the heap request that granted it.
VideoHeapRequest RequestOf(const DeviceSurfaceRecord* record) {
    return VideoHeapRequest{record->pjBits, 0, record->cjSize, 0};
}

} // namespace

void InitDeviceBitmapList(PDEV* ppdev) {
    DblLinkListInit(&ppdev->DeviceBitmaps, sizeof(DeviceSurfaceRecord), kRecordsPerGrowth);
}

ULONG DestroyDeviceBitmapList(PDEV* ppdev) {
    return DblLinkListDestroyIfIdle(&ppdev->DeviceBitmaps);
}

HBITMAP DrvCreateDeviceBitmap(DHPDEV dhpdev, SIZEL sizl, ULONG iFormat) {
    PDEV* ppdev = PdevOf(dhpdev);
    // The board belongs to 3D or DirectDraw users; tiny bitmaps are cheaper in system memory.
    if (ppdev->znlUsers != 0 || iFormat != ppdev->iBitmapFormat)
        return nullptr;
    if (sizl.cx <= 0 || sizl.cy <= 0 || (sizl.cx <= 8 && sizl.cy <= 8))
        return nullptr;

    // Sizes in 64 bits: a huge width or height must not wrap into a small allocation.
    const ULONGLONG stride =
        DeviceBitmapStride(static_cast<ULONG>(sizl.cx), ppdev->cjPelSize, ppdev->cBitsPerPel);
    const ULONGLONG bytes = stride * static_cast<ULONG>(sizl.cy);
    if (stride == 0 || bytes > kMaxDeviceBitmapBytes)
        return nullptr;

    VideoHeapRequest request{nullptr, 0, static_cast<ULONG>(bytes), 0};
    ULONG deviceOffset = 0;
    BYTE* pjBits = VideoHeapAlloc(&request, &deviceOffset);
    if (pjBits == nullptr) {
        // Evict least recently used bitmaps one at a time until the request fits.
        for (void* node = ppdev->DeviceBitmaps.pHead; node != nullptr && pjBits == nullptr;) {
            auto* victim = static_cast<DeviceSurfaceRecord*>(node);
            node = DblLinkListNext(&ppdev->DeviceBitmaps, node);
            if (victim->iKind != kSurfaceVideo)
                continue;
            DrainForCopy(ppdev);
            if (!MoveBitmapToSystem(ppdev, victim))
                continue;
            request = VideoHeapRequest{nullptr, 0, static_cast<ULONG>(bytes), 0};
            pjBits = VideoHeapAlloc(&request, &deviceOffset);
        }
        if (pjBits == nullptr)
            return nullptr;
    }

    auto* record = static_cast<DeviceSurfaceRecord*>(DblLinkListAlloc(&ppdev->DeviceBitmaps));
    HBITMAP hbmDevice = nullptr;
    HBITMAP hbmBits = nullptr;
    SURFOBJ* psoBits = nullptr;
    if (record == nullptr)
        goto failed;

    hbmDevice = EngCreateDeviceBitmap(reinterpret_cast<DHSURF>(record), sizl, iFormat);
    if (hbmDevice == nullptr ||
        !EngAssociateSurface(hbmDevice, ppdev->hdevEng, DeviceBitmapHooks(ppdev)))
        goto failed;

    *record = DeviceSurfaceRecord{kSurfaceVideo,
                                  static_cast<ULONG>(sizl.cx),
                                  static_cast<ULONG>(sizl.cy),
                                  request.cjSize,
                                  nullptr,
                                  deviceOffset,
                                  pjBits,
                                  static_cast<LONG>(stride),
                                  ppdev};

    // The engine draws on the pixels through this bitmap when the driver punts; it synchronises
    // with the chip first.
    hbmBits = EngCreateBitmap(sizl, static_cast<LONG>(stride), iFormat, BMF_TOPDOWN, pjBits);
    if (hbmBits == nullptr || !EngAssociateSurface(hbmBits, ppdev->hdevEng, HOOK_SYNCHRONIZE))
        goto failed;
    psoBits = EngLockSurface(hbmBits);
    if (psoBits == nullptr)
        goto failed;
    record->psoBitmap = psoBits;

    DblLinkListInsertAfter(&ppdev->DeviceBitmaps, record, ppdev->DeviceBitmaps.pTail);
    return hbmDevice;

failed:
    if (hbmBits != nullptr)
        EngDeleteSurface(hbmBits);
    if (hbmDevice != nullptr)
        EngDeleteSurface(hbmDevice);
    if (record != nullptr)
        DblLinkListFree(&ppdev->DeviceBitmaps, record);
    VideoHeapFree(&request);
    return nullptr;
}

void DrvDeleteDeviceBitmap(DHSURF dhsurf) {
    auto* record = reinterpret_cast<DeviceSurfaceRecord*>(dhsurf);
    if (record == nullptr || record->iKind == kSurfaceScreen)
        return;
    PDEV* ppdev = record->ppdev;
    SURFOBJ* pso = record->psoBitmap;
    if (pso != nullptr) {
        HSURF hsurf = pso->hsurf;
        EngUnlockSurface(pso);
        EngDeleteSurface(hsurf);
    }
    if (record->iKind == kSurfaceVideo) {
        VideoHeapRequest request = RequestOf(record);
        VideoHeapFree(&request);
    }
    record->psoBitmap = nullptr;
    DblLinkListUnlink(&ppdev->DeviceBitmaps, record);
    DblLinkListFree(&ppdev->DeviceBitmaps, record);
}

BOOL MoveBitmapToSystem(PDEV* ppdev, DeviceSurfaceRecord* record) {
    if (record->iKind != kSurfaceVideo)
        return FALSE;
    const SIZEL sizl{static_cast<LONG>(record->cx), static_cast<LONG>(record->cy)};
    HBITMAP hbm = EngCreateBitmap(sizl, 0, ppdev->iBitmapFormat, BMF_TOPDOWN, nullptr);
    if (hbm == nullptr)
        return FALSE;
    SURFOBJ* pso = nullptr;
    if (!EngAssociateSurface(hbm, ppdev->hdevEng, 0) || (pso = EngLockSurface(hbm)) == nullptr) {
        EngDeleteSurface(hbm);
        return FALSE;
    }

    // One read of the frame buffer makes posted writes land before the copy.
    static_cast<void>(
        *reinterpret_cast<volatile BYTE*>(ppdev->pjScreen + ppdev->cjScreenAndCursor));

    const LONG newStride = pso->lDelta;
    const ULONG cjRow = static_cast<ULONG>(newStride < 0 ? -newStride : newStride);
    const ULONG cjCopy =
        cjRow < static_cast<ULONG>(record->lStride) ? cjRow : static_cast<ULONG>(record->lStride);
    auto* dst = static_cast<BYTE*>(pso->pvScan0);
    const BYTE* src = record->pjBits;
    for (ULONG y = 0; y < record->cy; ++y) {
        std::memcpy(dst, src, cjCopy);
        dst += newStride;
        src += record->lStride;
    }

    SURFOBJ* psoOld = record->psoBitmap;
    HSURF hsurfOld = psoOld->hsurf;
    EngUnlockSurface(psoOld);
    EngDeleteSurface(hsurfOld);
    VideoHeapRequest request = RequestOf(record);
    VideoHeapFree(&request);

    record->iKind = kSurfaceSystem;
    record->cx = static_cast<ULONG>(pso->sizlBitmap.cx);
    record->cy = static_cast<ULONG>(pso->sizlBitmap.cy);
    record->cjSize = 0;
    record->ulDeviceOffset = 0;
    record->pjBits = nullptr;
    record->lStride = 0;
    record->psoBitmap = pso;
    return TRUE;
}

BOOL MoveAllBitmapsToSystem(PDEV* ppdev) {
    for (void* node = ppdev->DeviceBitmaps.pHead; node != nullptr;
         node = DblLinkListNext(&ppdev->DeviceBitmaps, node)) {
        auto* record = static_cast<DeviceSurfaceRecord*>(node);
        if (record->iKind == kSurfaceVideo && !MoveBitmapToSystem(ppdev, record))
            return FALSE;
    }
    return TRUE;
}

} // namespace kvxdisp
