// Placeholders until the command ring and the 2D blitter paths land: the ring functions do
// nothing and every drawing call goes to the engine on the punt bitmaps.
#include "display/drv.h"
#include "display/fence.h"

namespace kvxdisp {

ULONG AcquireHwOwnership(kvx::HwOwnershipLock*, ULONG) { return 1; }
LONG ReleaseHwOwnership(kvx::HwOwnershipLock*, ULONG) { return 0; }
ULONG* RingReserve(PDEV*, ULONG) { return nullptr; }
void RingRewind(PDEV*, ULONG*) {}
void RingQueueDwords(PDEV*, ULONG*, ULONG) {}
void RingKick(PDEV*) {}
void RingQueueBuffer(PDEV*, ULONG, ULONG, ULONG) {}
BOOL HostDataReserve(PDEV*, ULONG) { return FALSE; }
void RingWaitIdle(PDEV*) {}
void ResetRingCounters(PDEV*) {}
void Dd3DRingReset(PDEV*) {}
void DrvSynchronize(DHPDEV, RECTL*) {}
BOOL DrvBitBlt(SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, POINTL*, POINTL*,
               BRUSHOBJ*, POINTL*, ULONG) {
    return FALSE;
}
BOOL DrvCopyBits(SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, POINTL*) { return FALSE; }
BOOL DrvPaint(SURFOBJ*, CLIPOBJ*, BRUSHOBJ*, POINTL*, ULONG) { return FALSE; }
BOOL DrvRealizeBrush(BRUSHOBJ*, SURFOBJ*, SURFOBJ*, SURFOBJ*, XLATEOBJ*, ULONG) { return FALSE; }

} // namespace kvxdisp
