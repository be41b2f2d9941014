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

// Holds the hardware-ownership lock as the display driver for its lifetime, spinning (with
// PlatformPause) until it is granted. The lock is recursive: the ring operations below take it
// again inside, and a caller that writes a run of commands holds it across the run.
class HwOwnershipGuard {
public:
    explicit HwOwnershipGuard(PDEV* ppdev);
    ~HwOwnershipGuard();
    HwOwnershipGuard(const HwOwnershipGuard&) = delete;
    HwOwnershipGuard& operator=(const HwOwnershipGuard&) = delete;

private:
    kvx::HwOwnershipLock* lock_;
};

// The largest reservation RingReserve accepts in one call (dwords). It keeps every reservation
// far below the smallest command buffer (0x7FFE0 bytes in DMA mode 1), so a reservation always
// fits once the buffer has wrapped.
inline constexpr ULONG kMaxRingReserveDwords = 0x4000;

// Room for `dwords` commands in the 2D command buffer; fill them, then RingQueueDwords. NULL (and
// nothing reserved) for more than kMaxRingReserveDwords.
ULONG* RingReserve(PDEV* ppdev, ULONG dwords);
// Gives back reserved space that was not used: the write pointer returns to `address`.
void RingRewind(PDEV* ppdev, ULONG* address);
// Adds the commands at `address` to the 2D batch and issues it when the ring has room. The
// commands must end at the write pointer (rewind what was reserved and not written first).
void RingQueueDwords(PDEV* ppdev, ULONG* address, ULONG dwords);
// Closes and issues the open 2D batch, if any.
void RingKick(PDEV* ppdev);

// The same operations for a caller that holds the ownership lock (HwOwnershipGuard) across a
// run of commands, as the packet writer does: they do not take the lock again.
ULONG* RingReserveHeld(PDEV* ppdev, ULONG dwords);
void RingRewindHeld(PDEV* ppdev, ULONG* address);
void RingQueueDwordsHeld(PDEV* ppdev, ULONG* address, ULONG dwords);

// Issues an external batch (a 3D DMA buffer) on the 3D ring. `lastOfGroup` says that the batch
// stores the 3D ring's completed count itself: only then may the counters restart here, since a
// restart waits for that count (the 3D queue's chains leave it to the entry that follows them).
void RingQueueBuffer(PDEV* ppdev, ULONG deviceAddress, ULONG dwords, ULONG outDwords,
                     BOOL lastOfGroup = TRUE);
// Makes sure that `bytes` (rounded up to 8) fit behind the host-data cursor; FALSE when they
// cannot fit the buffer at all (after the ring has drained).
BOOL HostDataReserve(PDEV* ppdev, ULONG bytes);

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
