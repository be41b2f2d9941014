// DrvSynchronize: GDI calls it before the engine touches the frame buffer, so that every 2D
// command queued before has been executed.
#include "drv.h"
#include "fence.h"
#include "kvx/packets.h"

namespace kvxdisp {
namespace {

// The 2D issued count at the last synchronisation. The counts are even, so the initial odd
// value matches none of them.
ULONG g_ulLastSyncIssued = 0xFFFFFFFF;

} // namespace

void ForgetLastSynchronize() {
    g_ulLastSyncIssued = 0xFFFFFFFF;
}

void DrvSynchronize(DHPDEV dhpdev, RECTL* /*prcl*/) {
    PDEV* ppdev = reinterpret_cast<PDEV*>(dhpdev);
    kvx::MiniportSharedBlock* s = ppdev->pShared;
    // Nothing issued since the last synchronisation and nothing held back in an open batch: the
    // chip has nothing left to do for us, so it is not touched at all.
    if (s->ul2DIssued == g_ulLastSyncIssued && s->ulCaptureState == 0 && s->ulBatchDevice == 0)
        return;

    ULONG* p = RingReserve(ppdev, 4);
    p[0] = kvx::kCmdFlush;
    p[1] = kvx::kCmdNop;
    p[2] = kvx::kCmdSync;
    p[3] = kvx::kCmdNop;
    RingQueueDwords(ppdev, p, 4);
    RingWaitIdle(ppdev);
    WaitEngineIdle(ppdev);
    g_ulLastSyncIssued = s->ul2DIssued;
    // One read of the frame buffer flushes the writes still posted on the bus.
    (void)*reinterpret_cast<volatile BYTE*>(ppdev->pjScreen + ppdev->cjScreenAndCursor);
}

} // namespace kvxdisp
