// The 2D/3D hardware-ownership lock, the 2D command buffer and its batches, the 2D and 3D ring
// slots, the fences, the host-data buffer and the restart of the ring counters.
//
// The chip learns of a batch from a two-word ring entry (header with the length in qwords less
// one, then the batch's device address) and reports progress through the fence that closes every
// 2D batch: a StoreDwordPacket that writes the new issued count into ul2DCompleted. Commands
// queued while the 2D ring is full stay in one open batch that grows until the ring has room or
// the batch is kicked, so a burst of small operations costs one ring entry.
//
// Counters are compared as unsigned 32-bit values and restart at 0 once they pass 0x80000000
// and their ring has drained. Every count the driver recorded from a ring before such a restart
// is cleared at the restart (RingCountersRestarted), so that it reads as completed afterwards
// and no wait compares an old count with the new, small ones.
#include "fence.h"

#include "DAV9.h"
#include "blt.h"
#include "kvx/packets.h"
#include "kvx/registers.h"
#include "platform/hal/hal.h"

namespace kvxdisp {
namespace {

// The 2D ring takes an entry while issued - completed + 2 <= 14, the 3D ring while it is <= 16
// (counts go up by 2 per entry: at most 7 and 8 entries outstanding).
constexpr ULONG kRing2DLimit = 14;
constexpr ULONG kRing3DLimit = 16;
// A parked entry is moved into the 2D ring while fewer than 8 entries are outstanding.
constexpr ULONG kParkedLimit = 16;
// Counters restart once an increment takes them past this value.
constexpr ULONG kCounterRestart = 0x80000000;
// A batch never grows past 0x1FFF9 dwords.
constexpr ULONG kMaxBatchDwords = 0x1FFFA;
// Room kept free behind every reservation for the fence and padding that close a batch.
constexpr ULONG kReserveSlack = 32;

// The batch-pending signal: raised while commands wait in an open batch. Initially set, so that
// the first kick lowers the signal whatever state the miniport left it in.
bool g_bBatchSignal = true;

// Spins on a locked bit-test-and-set of bit 1 of a 16-bit lock word.
void SpinAcquire(volatile USHORT* word) {
    while (__atomic_fetch_or(word, kvx::kSpinLockBit, __ATOMIC_ACQUIRE) & kvx::kSpinLockBit)
        PlatformPause();
}

void SpinRelease(volatile USHORT* word) {
    __atomic_fetch_and(word, static_cast<USHORT>(~kvx::kSpinLockBit), __ATOMIC_RELEASE);
}

ULONG Outstanding2D(const kvx::MiniportSharedBlock* s) {
    return s->ul2DIssued - s->ul2DCompleted.Load();
}
ULONG Outstanding3D(const kvx::MiniportSharedBlock* s) {
    return s->ul3DIssued - s->ul3DCompleted.Load();
}

bool Ring2DFull(const kvx::MiniportSharedBlock* s) {
    return Outstanding2D(s) + 2 > kRing2DLimit;
}

void Wait2DRoom(const kvx::MiniportSharedBlock* s) {
    while (Ring2DFull(s))
        PlatformPause();
}

void Wait2DIdle(const kvx::MiniportSharedBlock* s) {
    while (s->ul2DCompleted.Load() != s->ul2DIssued)
        PlatformPause();
}

void Wait3DIdle(const kvx::MiniportSharedBlock* s) {
    while (s->ul3DCompleted.Load() != s->ul3DIssued)
        PlatformPause();
}

BYTE* CpuAddress(ULONG value) {
    return reinterpret_cast<BYTE*>(static_cast<ULONG_PTR>(value));
}
ULONG CpuWord(const void* p) {
    return static_cast<ULONG>(reinterpret_cast<ULONG_PTR>(p));
}

volatile USHORT* Register16(PDEV* ppdev, ULONG offset) {
    return reinterpret_cast<volatile USHORT*>(ppdev->pjMmio + offset);
}

// The interrupt enable and mask registers are shared with the capture driver, which changes its
// own bit in them: every read-modify-write of either driver runs under the register semaphore, so
// neither writes back a stale copy of the other's bit.
void SetRegisterBit(PDEV* ppdev, ULONG offset, bool set) {
    RegisterSemaphoreLock lock(ppdev);
    volatile USHORT* reg = Register16(ppdev, offset);
    const USHORT value = READ_REGISTER_USHORT(reg);
    WRITE_REGISTER_USHORT(reg, set ? static_cast<USHORT>(value | kvx::kInterruptBatchPending)
                                   : static_cast<USHORT>(value & ~kvx::kInterruptBatchPending));
}

// Writes one two-word entry: header first, the address write commits it.
void WriteEntry(volatile ULONG* slot, ULONG header, ULONG address) {
    WRITE_REGISTER_ULONG(slot, header);
    WRITE_REGISTER_ULONG(slot + 1, address);
}

// Issues a 2D batch of `qwords` qwords at `device`. The capture driver writes its own entries
// to the same ring slot and bus-interface FIFO under the FIFO lock bit, so the two words of each
// of our entries are written under that bit too; otherwise an entry of each party could
// interleave word by word.
void Issue2DEntry(PDEV* ppdev, ULONG device, ULONG qwords) {
    kvx::MiniportSharedBlock* s = ppdev->pShared;
    SpinAcquire(&s->usFifoLock);
    if (ppdev->ulDmaMode == 1) {
        // The bus-interface block turns the batch into an output stream one qword shorter.
        WriteEntry(ppdev->pul2DBusFifo, kvx::kRingEntryBus | (qwords - 1), device);
        WriteEntry(ppdev->pul2DRingSlot, kvx::kRingEntryChip | (qwords - 2),
                   ppdev->ul2DOutputAddress);
    } else {
        WriteEntry(ppdev->pul2DRingSlot, kvx::kRingEntryChip | (qwords - 1), device);
    }
    SpinRelease(&s->usFifoLock);
}

// Writes the fence that closes a 2D batch at q: it makes the chip store the issued count that
// this batch will have into ul2DCompleted. Returns the dwords written (4, or 6 in mode 1, where
// the bus-interface block needs two more words of padding).
ULONG WriteFence(PDEV* ppdev, ULONG* q) {
    const kvx::MiniportSharedBlock* s = ppdev->pShared;
    q[0] = kvx::kCmdStoreDword;
    q[1] = s->ul2DFenceAddress;
    q[2] = s->ul2DIssued + 2;
    q[3] = kvx::kCmdNop;
    if (ppdev->ulDmaMode == 1) {
        q[4] = kvx::kCmdNop;
        q[5] = kvx::kCmdNop;
        return 6;
    }
    return 4;
}

void AdvanceCmdWrite(kvx::MiniportSharedBlock* s, ULONG bytes) {
    s->pjCmdWrite = s->pjCmdWrite + bytes;
}

// Every count recorded from the 2D ring (the host-data fence, the last DrvSynchronize) or from
// either ring (a flip in flight) is cleared when the counters restart: the ring has drained, so
// what they waited for has completed. A flip records its count from either ring; it is cleared
// only once the other ring has drained too, so its commands are done whichever ring carried them.
void RingCountersRestarted(PDEV* ppdev, bool b2D, bool b3D) {
    kvx::MiniportSharedBlock* s = ppdev->pShared;
    if (b2D) {
        ppdev->ulHostDataFence = 0;
        ForgetLastSynchronize();
    }
    if (b3D)
        s->ul3DWaitCount = 0;
    if (ppdev->flipRingCount != 0) {
        if (!b3D)
            Wait3DIdle(s);
        if (!b2D)
            Wait2DIdle(s);
        ppdev->flipRingCount = 0;
    }
}

// ul2DIssued += 2; past 0x80000000 the ring drains and both 2D counters restart at 0.
void Advance2DIssued(PDEV* ppdev) {
    kvx::MiniportSharedBlock* s = ppdev->pShared;
    const ULONG issued = s->ul2DIssued + 2;
    s->ul2DIssued = issued;
    if (issued > kCounterRestart) {
        Wait2DIdle(s);
        s->ul2DCompleted.Store(0);
        s->ul2DIssued = 0;
        RingCountersRestarted(ppdev, true, false);
    }
}

// Closes the open batch (the caller holds the lock, a batch is open and the ring has room).
void CloseOpenBatch(PDEV* ppdev) {
    kvx::MiniportSharedBlock* s = ppdev->pShared;
    ULONG* q = reinterpret_cast<ULONG*>(CpuAddress(s->pjBatchEnd));
    const ULONG fence = WriteFence(ppdev, q);
    AdvanceCmdWrite(s, 4 * fence);
    const ULONG dwords = s->cdwBatch + fence;
    Issue2DEntry(ppdev, s->ulBatchDevice, dwords / 2);
    s->ulBatchDevice = 0;
    s->cdwBatch = 0;
    Advance2DIssued(ppdev);
}

// Moves an entry parked by another driver into the 2D ring when the ring has room for it.
void MoveParkedEntry(PDEV* ppdev) {
    kvx::MiniportSharedBlock* s = ppdev->pShared;
    if (s->ParkedEntry.ulHeader == 0 || Outstanding2D(s) >= kParkedLimit)
        return;
    SpinAcquire(&s->usFifoLock);
    if (s->ParkedEntry.ulHeader != 0) {
        WriteEntry(ppdev->pul2DRingSlot, s->ParkedEntry.ulHeader, s->ParkedEntry.ulAddress);
        s->ParkedEntry.ulHeader = 0;
    }
    SpinRelease(&s->usFifoLock);
}

} // namespace

// ---- the ownership lock ----------------------------------------------------------------------

ULONG AcquireHwOwnership(kvx::HwOwnershipLock* lock, ULONG owner) {
    SpinAcquire(&lock->usSpin);
    ULONG result = 0;
    if (lock->ulOwner == 0 || lock->ulOwner == owner) {
        lock->ulOwner = owner;
        result = lock->ulCount + 1;
        lock->ulCount = result;
    }
    SpinRelease(&lock->usSpin);
    return result;
}

LONG ReleaseHwOwnership(kvx::HwOwnershipLock* lock, ULONG owner) {
    SpinAcquire(&lock->usSpin);
    LONG result = -1;
    if (lock->ulOwner == owner) {
        ULONG count = lock->ulCount;
        if (count != 0)
            lock->ulCount = --count;
        if (count == 0)
            lock->ulOwner = 0;
        result = static_cast<LONG>(count);
    }
    SpinRelease(&lock->usSpin);
    return result;
}

HwOwnershipGuard::HwOwnershipGuard(PDEV* ppdev) : lock_(&ppdev->pShared->HwOwnershipLock) {
    while (AcquireHwOwnership(lock_, kOwnerDisplay) == 0)
        PlatformPause();
}

HwOwnershipGuard::~HwOwnershipGuard() {
    ReleaseHwOwnership(lock_, kOwnerDisplay);
}

// ---- the 2D command buffer -------------------------------------------------------------------

namespace {

// Raises the batch-pending signal: interrupt mask bit 8 clear, enable bit 8 set. Only when the
// miniport maps the registers too (it watches the signal).
void RaiseBatchSignal(PDEV* ppdev) {
    if (ppdev->pShared->pjMmioMiniport != 0) {
        SetRegisterBit(ppdev, kvx::kRegInterruptMask, false);
        SetRegisterBit(ppdev, kvx::kRegInterruptEnable, true);
        g_bBatchSignal = true;
    }
}

void KickHeld(PDEV* ppdev) {
    kvx::MiniportSharedBlock* s = ppdev->pShared;
    if (g_bBatchSignal) {
        if (s->pjMmioMiniport != 0) {
            SetRegisterBit(ppdev, kvx::kRegInterruptMask, true);
            SetRegisterBit(ppdev, kvx::kRegInterruptEnable, false);
        }
        g_bBatchSignal = false;
    }
    if (s->ulBatchDevice == 0)
        return;
    Wait2DRoom(s);
    CloseOpenBatch(ppdev);
    s->ulKickWord0 = 0;
    s->ulKickWord1 = 0;
}

} // namespace

ULONG* RingReserveHeld(PDEV* ppdev, ULONG dwords) {
    if (dwords > kMaxRingReserveDwords)
        return nullptr;
    kvx::MiniportSharedBlock* s = ppdev->pShared;
    // pjCmdWrite + 4 x dwords + 32 >= pjCmdEnd, compared as the room left so that a buffer
    // near the top of the address space cannot make the sum wrap.
    if (s->pjCmdEnd - s->pjCmdWrite <= 4 * dwords + kReserveSlack) {
        // The buffer wraps only once the ring is empty, so nothing the chip still has to read
        // is overwritten.
        KickHeld(ppdev);
        Wait2DIdle(s);
        s->pjCmdWrite = s->pjCmdStart;
    } else if (s->cdwBatch + dwords >= kMaxBatchDwords) {
        KickHeld(ppdev);
    }
    ULONG* address = reinterpret_cast<ULONG*>(CpuAddress(s->pjCmdWrite));
    AdvanceCmdWrite(s, 4 * dwords);
    return address;
}

ULONG* RingReserve(PDEV* ppdev, ULONG dwords) {
    HwOwnershipGuard lock(ppdev);
    return RingReserveHeld(ppdev, dwords);
}

void RingRewindHeld(PDEV* ppdev, ULONG* address) {
    ppdev->pShared->pjCmdWrite = CpuWord(address);
}

void RingRewind(PDEV* ppdev, ULONG* address) {
    HwOwnershipGuard lock(ppdev);
    RingRewindHeld(ppdev, address);
}

void RingQueueDwordsHeld(PDEV* ppdev, ULONG* address, ULONG dwords) {
    kvx::MiniportSharedBlock* s = ppdev->pShared;

    MoveParkedEntry(ppdev);

    // 2D work must not overtake 3D work that the 3D layer marked.
    while (s->ul3DWaitCount > s->ul3DCompleted.Load())
        PlatformPause();

    // A batch is always a whole number of qwords: pad an odd count with a NOP (the slack kept
    // behind every reservation has room for it).
    if (dwords & 1) {
        address[dwords++] = kvx::kCmdNop;
        AdvanceCmdWrite(s, 4);
    }

    const ULONG device = CpuWord(address) + static_cast<ULONG>(ppdev->lCommandDelta);

    if (Ring2DFull(s)) {
        // No room: the commands join the open batch (they follow it directly in the buffer).
        // The batch-pending signal goes up when the batch opens and stays up until the kick
        // that issues it, so commands that join it later leave the registers alone.
        if (s->ulBatchDevice == 0) {
            s->ulBatchDevice = device;
            RaiseBatchSignal(ppdev);
        }
        s->cdwBatch = s->cdwBatch + dwords;
        s->pjBatchEnd = CpuWord(address + dwords);
        return;
    }

    ULONG* q = address + dwords;
    const ULONG fence = WriteFence(ppdev, q);
    AdvanceCmdWrite(s, 4 * fence);
    if (s->ulBatchDevice != 0) {
        // The open batch, these commands and the fence go as one entry.
        const ULONG total = s->cdwBatch + dwords + fence;
        Issue2DEntry(ppdev, s->ulBatchDevice, total / 2);
        s->ulBatchDevice = 0;
        s->cdwBatch = 0;
    } else {
        Issue2DEntry(ppdev, device, (dwords + fence) / 2);
    }
    Advance2DIssued(ppdev);
}

void RingQueueDwords(PDEV* ppdev, ULONG* address, ULONG dwords) {
    HwOwnershipGuard lock(ppdev);
    RingQueueDwordsHeld(ppdev, address, dwords);
}

void RingKick(PDEV* ppdev) {
    HwOwnershipGuard lock(ppdev);
    KickHeld(ppdev);
}

void DrainAndWaitIdle(PDEV* ppdev) {
    RingKick(ppdev);
    Wait2DIdle(ppdev->pShared);
    WaitEngineIdle(ppdev);
}

// ---- the 3D ring -----------------------------------------------------------------------------

void RingQueueBuffer(PDEV* ppdev, ULONG deviceAddress, ULONG dwords, ULONG outDwords,
                     BOOL lastOfGroup) {
    // 2D work queued before the 3D batch runs first.
    RingKick(ppdev);
    kvx::MiniportSharedBlock* s = ppdev->pShared;
    while (Outstanding3D(s) + 2 > kRing3DLimit)
        PlatformPause();
    if (ppdev->ulDmaMode == 1) {
        WriteEntry(ppdev->pul3DBusFifo, kvx::kRingEntryBus | (dwords / 2 - 1), deviceAddress);
        WriteEntry(ppdev->pul3DRingSlot, kvx::kRingEntryChip | (outDwords / 2 - 1),
                   ppdev->ul3DOutputAddress);
    } else {
        WriteEntry(ppdev->pul3DRingSlot, kvx::kRingEntryChip | (dwords / 2 - 1), deviceAddress);
    }
    const ULONG issued = s->ul3DIssued + 2;
    s->ul3DIssued = issued;
    if (issued > kCounterRestart && lastOfGroup)
        Dd3DRingReset(ppdev);
}

// Drains the 3D ring and restarts its counters; what was recorded against the old counts is
// cleared, the 2D-before-3D wait count included (left at its old value it would hold every later
// 2D batch back forever).
void Dd3DRingReset(PDEV* ppdev) {
    kvx::MiniportSharedBlock* s = ppdev->pShared;
    Wait3DIdle(s);
    s->ul3DIssued = 0;
    s->ul3DCompleted.Store(0);
    RingCountersRestarted(ppdev, false, true);
}

// ---- restart at mode set and hand-over -----------------------------------------------------

void ResetRingCounters(PDEV* ppdev) {
    kvx::MiniportSharedBlock* s = ppdev->pShared;
    s->ul2DIssued = 0;
    s->ul2DCompleted.Store(0);
    s->ul3DIssued = 0;
    s->ul3DCompleted.Store(0);
    s->ul3DWaitCount = 0;
    s->ulCaptureState = 0;
    s->ulCaptureFence = 0;
    // Both rings have drained (the caller saw to it): nothing recorded is outstanding.
    ppdev->ulHostDataFence = 0;
    ppdev->flipRingCount = 0;
    ForgetLastSynchronize();
}

// ---- the host-data buffer --------------------------------------------------------------------

ULONG HostDataBytes(const PDEV* ppdev) {
    // In DMA mode 1 the host-data buffer and the 2D command buffer share the first 2 MB of the
    // bus-interface memory; the host data must stop where the command buffer begins.
    const ULONG start = CpuWord(ppdev->pjHostData);
    const ULONG cmd = ppdev->pShared->pjCmdStart;
    if (cmd > start && cmd - start < kvx::kHostDataBytes)
        return cmd - start;
    return kvx::kHostDataBytes;
}

BOOL HostDataReserve(PDEV* ppdev, ULONG bytes) {
    const ULONG limit = HostDataBytes(ppdev);
    // Rounded up to whole qwords; a request within 7 bytes of 4 GB must not round to 0.
    const ULONG b = bytes > limit ? bytes : (bytes + 7) & ~7u;
    const ULONG used = static_cast<ULONG>(ppdev->pjHostDataCursor - ppdev->pjHostData);
    if (b > limit || limit - used < b) {
        kvx::MiniportSharedBlock* s = ppdev->pShared;
        RingKick(ppdev);
        Wait2DIdle(s);
        if (b > limit)
            return FALSE;
        while (s->ul2DCompleted.Load() < ppdev->ulHostDataFence)
            PlatformPause();
        ppdev->pjHostDataCursor = ppdev->pjHostData;
    }
    return TRUE;
}

} // namespace kvxdisp
