// The 2D/3D hardware-ownership lock, the 2D command buffer and its batches, the 2D and 3D rings,
// the host-data buffer and the waits on the chip's counters.
#pragma once

#include "DAV9.h"

namespace kvxdisp {

// The display driver's owner identifier in the hardware-ownership lock.
inline constexpr ULONG kOwnerDisplay = 1;

// Returns the new recursion count, or 0 when another owner holds the lock.
ULONG AcquireHwOwnership(kvx::HwOwnershipLock* lock, ULONG owner);
// Returns the new recursion count, or -1 when the caller is not the owner.
LONG ReleaseHwOwnership(kvx::HwOwnershipLock* lock, ULONG owner);

// Holds the hardware-ownership lock as the display driver for its lifetime (spinning until it
// is granted). Recursive: the ring operations take it again inside.
class HwOwnershipGuard {
public:
    explicit HwOwnershipGuard(PDEV* ppdev);
    ~HwOwnershipGuard();
    HwOwnershipGuard(const HwOwnershipGuard&) = delete;
    HwOwnershipGuard& operator=(const HwOwnershipGuard&) = delete;

private:
    kvx::HwOwnershipLock* lock_;
};

// The largest reservation RingReserve accepts in one call (dwords).
inline constexpr ULONG kMaxRingReserveDwords = 0x4000;

// Room for `dwords` commands in the 2D command buffer; fill them, then RingQueueDwords.
ULONG* RingReserve(PDEV* ppdev, ULONG dwords);
// Gives back reserved space that was not used.
void RingRewind(PDEV* ppdev, ULONG* address);
// Adds the commands at `address` to the 2D batch and issues it when the ring has room.
void RingQueueDwords(PDEV* ppdev, ULONG* address, ULONG dwords);
// Closes and issues the open 2D batch, if any.
void RingKick(PDEV* ppdev);
// Issues an external batch (a 3D DMA buffer) on the 3D ring.
void RingQueueBuffer(PDEV* ppdev, ULONG deviceAddress, ULONG dwords, ULONG outDwords);
// Makes sure that `bytes` (rounded up to 8) fit behind the host-data cursor.
BOOL HostDataReserve(PDEV* ppdev, ULONG bytes);

// Kicks the open batch and waits until the 2D ring has completed everything issued.
void RingWaitIdle(PDEV* ppdev);
// Zeroes the shared block's ring and fence counters after the rings drained (mode set, hand-over).
void ResetRingCounters(PDEV* ppdev);
// Waits for the 3D ring to drain and restarts its counters.
void Dd3DRingReset(PDEV* ppdev);

// Bytes of the host-data buffer usable by HostDataReserve.
ULONG HostDataBytes(const PDEV* ppdev);

// Forgets the 2D issued count recorded by the last DrvSynchronize, so that the next one does
// its work (the counters restarted, so an old count no longer says "nothing issued since").
void ForgetLastSynchronize();

void DrvSynchronize(DHPDEV dhpdev, RECTL* prcl);

} // namespace kvxdisp
