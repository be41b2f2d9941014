// Frames by bus master: the set-up of IOCTL_VC_BUS_MASTER (packet buffers and capture surfaces),
// the page list of a destination, the packet list that copies a frame from a capture surface into
// physically scattered pages, its submission to the chip's command FIFO under the shared block's
// lock bit, and the wait for the fence that ends it.
//
// What this driver accepts, since any user may open the device:
// - Packet buffers: memory the video miniport handed out, an AGP commit or bus-interface memory
//   (the ranges the miniport names in the shared block), physically contiguous over
//   kPacketBufferBytes and owned by the caller. Both are locked and mapped into system space for
//   as long as they are in use; the deferred procedure writes packets only through that mapping,
//   whatever process is current, and the chip reads them by DMA.
// - Surfaces: the caller's own addresses that translate into video memory.
// - A packet list is written only when all of it fits its packet buffer, and its blits read only
//   inside video memory.
// - The fence wait is bounded: a list whose fence does not come within kFenceTimeoutMs puts its
//   frame back as a skip, and no other list is submitted until that fence is seen or the stream
//   is initialised again (the chip may still read the packet buffer).
//
// The deferred procedure holds the device's CaptureLock around HW_CaptureService; the requests
// that replace packet buffers, surfaces or the fence word take it too.
#include <cstring>

#include "kvx/packets.h"
#include "kvx/registers.h"
#include "kvxcap.h"
#include "platform/hal/hal.h"

namespace kvxcap {

namespace {

using Ext = VC_DeviceExtension;

// Field-flags bit 4 chooses packet buffer B and the surface for B.
constexpr ULONG kFieldFlagBufferB = 0x10;
// The blit packet of a capture copy: 12 dwords, a plain copy of 2-byte pixels.
constexpr ULONG kPacketDwords = 12;
constexpr ULONG kCopyControl = 0x018000CC; // format present, 2 bytes per pixel, ROP 0xCC
// The list's tail: flush, no-op, store-dword (3 words), no-op; DMA mode 1 pads a qword more for
// the bus-interface block.
constexpr ULONG kTailDwords = 6;
constexpr ULONG kTailDwordsBus = 8;
// How long the deferred procedure waits for a fence, in 100 ns units: three fields.
constexpr ULONG kFenceTimeout = 50 * 10000;

ULONG Low(PHYSICAL_ADDRESS address) {
    return address.u.LowPart;
}

// The chip stores the fence from its own thread: read it with an acquiring load.
ULONG Fence(const HW_DeviceInfo* hw) {
    return __atomic_load_n(hw->FenceWord, __ATOMIC_ACQUIRE);
}

// ---- the packet list's walk --------------------------------------------------------------------

// Walks the lines of a frame over the page list: each run of whole lines inside a page is one
// packet, a line split by a page boundary is two. `emit(lines, bytes, source, destination)` gets
// every packet in order; false when the walk needs a page the list does not hold.
template <typename Emit>
bool WalkLines(const ULONG* pages, ULONG pageCount, ULONG offset, ULONG width2, ULONG height,
               ULONG pitch, ULONG source, Emit&& emit) {
    ULONG linesDone = 0;
    ULONG pending = 0;   // bytes of a split line still to copy at the start of the page
    ULONG used = offset; // bytes of the current page before the free space
    ULONG destination = pages[0] + offset;
    ULONG page = 1;
    while (linesDone < height) {
        if (pending > 0) {
            emit(1, pending, source, destination);
            if (++linesDone == height) {
                break;
            }
            source += pending + (pitch - width2);
            destination += pending;
            used = pending;
        }
        ULONG n = (PAGE_SIZE - used) / width2;
        if (n > height - linesDone) {
            n = height - linesDone;
        }
        if (n > 0) {
            emit(n, width2, source, destination);
            linesDone += n;
            if (linesDone == height) {
                break;
            }
            source += n * pitch;
            destination += width2 * n;
        }
        const ULONG rest = PAGE_SIZE - used - width2 * n;
        if (page >= pageCount) {
            return false;
        }
        if (rest == 0) {
            pending = 0;
            used = 0;
        } else {
            emit(1, rest, source, destination);
            source += rest;
            pending = width2 - rest;
        }
        destination = pages[page++];
    }
    return true;
}

// ---- the packet buffers
// --------------------------------------------------------------------------

struct PacketBuffer {
    PMDL mdl = nullptr;
    PUCHAR system = nullptr;
    ULONG physical = 0;
};

bool InWindow(ULONGLONG start, ULONGLONG bytes, ULONG base, ULONG size) {
    return start >= base && start + bytes <= ULONGLONG{base} + size;
}

void Release(PacketBuffer& buffer) {
    if (buffer.mdl != nullptr) {
        MmUnlockPages(buffer.mdl);
        IoFreeMdl(buffer.mdl);
    }
    buffer = PacketBuffer{};
}

// Locks the caller's packet buffer at `address` and maps it into system space, after checking
// that it is the caller's, physically contiguous and memory the miniport hands out.
NTSTATUS LockPacketBuffer(Ext* e, ULONG address, KPROCESSOR_MODE mode, PacketBuffer* buffer) {
    PVOID start = reinterpret_cast<PVOID>(static_cast<ULONG_PTR>(address));
    if (address == 0 || (address & 3) != 0) {
        return STATUS_INVALID_PARAMETER; // a batch starts on a dword boundary
    }
    PMDL mdl = IoAllocateMdl(start, kvx::kPacketBufferBytes, FALSE, FALSE, nullptr);
    if (mdl == nullptr) {
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    try {
        if (mode == UserMode) {
            ProbeForWrite(start, kvx::kPacketBufferBytes, 1);
        }
        MmProbeAndLockPages(mdl, mode, IoWriteAccess);
    } catch (const NtException&) {
        IoFreeMdl(mdl);
        return STATUS_ACCESS_VIOLATION;
    }
    buffer->mdl = mdl;
    const PFN_NUMBER* pfn = MmGetMdlPfnArray(mdl);
    const ULONG pages = (mdl->ByteOffset + kvx::kPacketBufferBytes + PAGE_SIZE - 1) / PAGE_SIZE;
    for (ULONG i = 1; i < pages; ++i) {
        if (pfn[i] != pfn[0] + i) {
            Release(*buffer);
            return STATUS_INVALID_PARAMETER;
        }
    }
    const ULONGLONG physical = (ULONGLONG{pfn[0]} << PAGE_SHIFT) + mdl->ByteOffset;
    const kvx::MiniportSharedBlock* block = e->SharedBlock;
    if (!InWindow(physical, kvx::kPacketBufferBytes, block->ulAgpDevice, block->cjAgp) &&
        !InWindow(physical, kvx::kPacketBufferBytes, block->ulBusMemDevice,
                  block->cjBusMemWindow)) {
        Release(*buffer);
        return STATUS_INVALID_PARAMETER;
    }
    buffer->system = static_cast<PUCHAR>(MmGetSystemAddressForMdl(mdl));
    if (buffer->system == nullptr) {
        Release(*buffer);
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    buffer->physical = static_cast<ULONG>(physical);
    return STATUS_SUCCESS;
}

// The physical address of a capture surface, which must be the caller's (one line of it at
// least) and lie in video memory. Surface 0 is refused.
NTSTATUS SurfaceAddress(Ext* e, ULONG address, ULONG pitch, KPROCESSOR_MODE mode, ULONG* physical) {
    PVOID start = reinterpret_cast<PVOID>(static_cast<ULONG_PTR>(address));
    if (address == 0) {
        return STATUS_INVALID_PARAMETER;
    }
    try {
        if (mode == UserMode) {
            ProbeForRead(start, pitch != 0 ? pitch : 1, 1);
        }
    } catch (const NtException&) {
        return STATUS_ACCESS_VIOLATION;
    }
    const ULONGLONG at = static_cast<ULONGLONG>(MmGetPhysicalAddress(start).QuadPart);
    if (!InWindow(at, 1, e->FrameBufferBase, e->SharedBlock->cjVideoMemory)) {
        return STATUS_INVALID_PARAMETER;
    }
    *physical = static_cast<ULONG>(at);
    return STATUS_SUCCESS;
}

// Spins on a locked bit-test-and-set of the shared block's FIFO lock bit.
void AcquireFifoLock(kvx::MiniportSharedBlock* block) {
    while (__atomic_fetch_or(&block->usFifoLock, kvx::kSpinLockBit, __ATOMIC_ACQUIRE) &
           kvx::kSpinLockBit) {
        PlatformPause();
    }
}

void ReleaseFifoLock(kvx::MiniportSharedBlock* block) {
    __atomic_fetch_and(&block->usFifoLock, static_cast<USHORT>(~kvx::kSpinLockBit),
                       __ATOMIC_RELEASE);
}

} // namespace

// ---- the set-up
// ----------------------------------------------------------------------------------

NTSTATUS HW_BusMaster(Ext* e, const kvx::VC_BusMasterConfig& config, KPROCESSOR_MODE mode) {
    if (!VC_MapSharedBlock(e)) {
        return STATUS_INVALID_DEVICE_REQUEST;
    }
    // The blit packet holds the surface pitch in 16 bits.
    if (config.dwLinePitch > 0xFFFF) {
        return STATUS_INVALID_PARAMETER;
    }
    PacketBuffer a, b;
    if (config.dwPacketBufferA != 0) {
        NTSTATUS status = LockPacketBuffer(e, config.dwPacketBufferA, mode, &a);
        if (NT_SUCCESS(status)) {
            status = LockPacketBuffer(e, config.dwPacketBufferB, mode, &b);
        }
        if (!NT_SUCCESS(status)) {
            Release(a);
            return status;
        }
    }
    // Surface 2 of 0 means the port writes every field to surface 1, as its address registers
    // do.
    ULONG surface1 = 0, surface2 = 0;
    NTSTATUS status = SurfaceAddress(e, config.dwSurface1, config.dwLinePitch, mode, &surface1);
    if (NT_SUCCESS(status)) {
        status = config.dwSurface2 == 0
                     ? STATUS_SUCCESS
                     : SurfaceAddress(e, config.dwSurface2, config.dwLinePitch, mode, &surface2);
    }
    if (!NT_SUCCESS(status)) {
        Release(a);
        Release(b);
        return status;
    }

    PacketBuffer oldA, oldB;
    KIRQL irql;
    KeAcquireSpinLock(&e->CaptureLock, &irql);
    if (config.dwPacketBufferA != 0) {
        oldA = {e->PacketMdlA, e->PacketSystemA, e->PacketBufferAPhysical};
        oldB = {e->PacketMdlB, e->PacketSystemB, e->PacketBufferBPhysical};
        e->PacketBufferA = reinterpret_cast<PVOID>(static_cast<ULONG_PTR>(config.dwPacketBufferA));
        e->PacketBufferB = reinterpret_cast<PVOID>(static_cast<ULONG_PTR>(config.dwPacketBufferB));
        e->PacketMdlA = a.mdl;
        e->PacketMdlB = b.mdl;
        e->PacketSystemA = a.system;
        e->PacketSystemB = b.system;
        e->PacketBufferAPhysical = a.physical;
        e->PacketBufferBPhysical = b.physical;
        PUCHAR window = e->RegisterWindow;
        if (e->SharedBlock->ulDmaMode == 1) {
            auto* fifo = reinterpret_cast<volatile ULONG*>(
                static_cast<ULONG_PTR>(e->SharedBlock->pulBus2DFifo));
            e->FifoCommandRegister = fifo;
            e->FifoAddressRegister = fifo + 1;
            e->SecondCommandRegister =
                reinterpret_cast<volatile ULONG*>(window + kvx::kReg2DRingSlot);
            e->SecondAddressRegister =
                reinterpret_cast<volatile ULONG*>(window + kvx::kReg2DRingSlot + 4);
        } else {
            e->FifoCommandRegister =
                reinterpret_cast<volatile ULONG*>(window + kvx::kReg2DRingSlot);
            e->FifoAddressRegister =
                reinterpret_cast<volatile ULONG*>(window + kvx::kReg2DRingSlot + 4);
            e->SecondCommandRegister = nullptr;
            e->SecondAddressRegister = nullptr;
        }
    }
    e->LinePitch = config.dwLinePitch;
    e->SurfaceForB = surface1;
    e->SurfaceForA = config.dwSurface2 != 0 ? surface2 : surface1;
    KeReleaseSpinLock(&e->CaptureLock, irql);
    Release(oldA);
    Release(oldB);
    return STATUS_SUCCESS;
}

void HW_ReleasePacketBuffers(Ext* e) {
    KIRQL irql;
    KeAcquireSpinLock(&e->CaptureLock, &irql);
    PacketBuffer a{e->PacketMdlA, e->PacketSystemA, e->PacketBufferAPhysical};
    PacketBuffer b{e->PacketMdlB, e->PacketSystemB, e->PacketBufferBPhysical};
    e->PacketMdlA = e->PacketMdlB = nullptr;
    e->PacketSystemA = e->PacketSystemB = nullptr;
    e->PacketBufferA = e->PacketBufferB = nullptr;
    e->PacketBufferAPhysical = e->PacketBufferBPhysical = 0;
    KeReleaseSpinLock(&e->CaptureLock, irql);
    Release(a);
    Release(b);
}

// ---- the page list and the packet list
// -----------------------------------------------------------

ULONG HW_MapPageTable(Ext* e, PVOID destination, ULONG length) {
    const auto start = reinterpret_cast<ULONG_PTR>(destination);
    const ULONG pages = static_cast<ULONG>(
        ((start & (PAGE_SIZE - 1)) + ULONGLONG{length} + PAGE_SIZE - 1) / PAGE_SIZE);
    if (pages > kPageListEntries) {
        return 0;
    }
    // The first page through the destination itself (its page may start before the block that
    // holds it), the others through their first bytes.
    const ULONG_PTR first = start & ~ULONG_PTR{PAGE_SIZE - 1};
    for (ULONG i = 0; i < pages; ++i) {
        const ULONG_PTR at = i == 0 ? start : first + ULONG_PTR{i} * PAGE_SIZE;
        const ULONG physical = Low(MmGetPhysicalAddress(reinterpret_cast<PVOID>(at)));
        if (physical == 0) {
            return 0;
        }
        e->PageList[i] = physical & ~(PAGE_SIZE - 1);
    }
    return pages;
}

void Make_Blit_Packet(Ext* e, BOOLEAN, ULONG lines, ULONG bytesPerLine, ULONG source,
                      ULONG destination, PULONG packet) {
    const HW_DeviceInfo* hw = VC_GetHWInfo(e);
    ULONG words[kPacketDwords] = {};
    words[0] = kvx::kCmdBlitBus;
    words[1] = (2 * hw->Width) << 16 | e->LinePitch; // destination pitch | source pitch
    words[5] = kCopyControl;
    words[7] = source - e->FrameBufferBase; // an offset in video memory
    words[8] = destination;                 // a physical address in system memory
    words[11] = lines << 16 | bytesPerLine;
    std::memcpy(packet, words, sizeof words);
}

BOOLEAN HW_SetupPacketForLineBlt(Ext* e, BOOLEAN bufferA, ULONG offset) {
    const HW_DeviceInfo* hw = VC_GetHWInfo(e);
    const ULONG width2 = 2 * hw->Width;
    const ULONG source = bufferA ? e->SurfaceForA : e->SurfaceForB;
    const ULONG pages = static_cast<ULONG>(
        (ULONGLONG{offset} + ULONGLONG{width2} * hw->Height + PAGE_SIZE - 1) / PAGE_SIZE);
    const bool bus = e->SharedBlock->ulDmaMode == 1;
    const ULONG tail = bus ? kTailDwordsBus : kTailDwords;

    // Count first: a list that does not fit its packet buffer is never written.
    ULONG packets = 0;
    if (!WalkLines(e->PageList, pages, offset, width2, hw->Height, e->LinePitch, source,
                   [&](ULONG, ULONG, ULONG, ULONG) { ++packets; })) {
        return FALSE;
    }
    const ULONGLONG dwords = ULONGLONG{packets} * kPacketDwords + tail;
    if (dwords * sizeof(ULONG) > kvx::kPacketBufferBytes) {
        return FALSE;
    }
    auto* list = reinterpret_cast<PULONG>(bufferA ? e->PacketSystemA : e->PacketSystemB);
    ULONG at = 0;
    WalkLines(e->PageList, pages, offset, width2, hw->Height, e->LinePitch, source,
              [&](ULONG lines, ULONG bytes, ULONG from, ULONG to) {
                  Make_Blit_Packet(e, bufferA, lines, bytes, from, to, list + at);
                  at += kPacketDwords;
              });
    const ULONG fence = bufferA ? kvx::kCaptureFenceA : kvx::kCaptureFenceB;
    const ULONG words[kTailDwordsBus] = {kvx::kCmdFlush,    kvx::kCmdNop, kvx::kCmdStoreDword,
                                         hw->FencePhysical, fence,        kvx::kCmdNop,
                                         kvx::kCmdNop,      kvx::kCmdNop};
    std::memcpy(list + at, words, tail * sizeof(ULONG));
    at += tail;
    (bufferA ? e->DwordCountA : e->DwordCountB) = at;
    return TRUE;
}

// ---- submission
// ------------------------------------------------------------------------------------

BOOLEAN HW_HPFBltFrameBuffer(Ext* e, BOOLEAN bufferA) {
    kvx::MiniportSharedBlock* block = e->SharedBlock;
    if (block->ParkedEntry.ulHeader != 0) {
        e->BlitAccepted = FALSE; // the display driver's parked batch goes first
        return FALSE;
    }
    const ULONG dwords = bufferA ? e->DwordCountA : e->DwordCountB;
    const ULONG physical = bufferA ? e->PacketBufferAPhysical : e->PacketBufferBPhysical;
    AcquireFifoLock(block);
    WRITE_REGISTER_ULONG(e->FifoCommandRegister, kvx::kRingEntryChip | (dwords / 2 - 1));
    WRITE_REGISTER_ULONG(e->FifoAddressRegister, physical);
    if (e->SecondCommandRegister != nullptr) {
        // The bus-interface block hands the chip the list less its last qword (the pad).
        WRITE_REGISTER_ULONG(e->SecondCommandRegister, kvx::kRingEntryChip | (dwords / 2 - 2));
        WRITE_REGISTER_ULONG(e->SecondAddressRegister, block->ulBus2DOutput);
    }
    ReleaseFifoLock(block);
    e->BlitAccepted = TRUE;
    return TRUE;
}

// ---- the frame
// ---------------------------------------------------------------------------------------

// In the deferred procedure, with CaptureLock held.
ULONG HW_CaptureService(Ext* e, PUCHAR, PVOID destination, PULONG time, ULONG length) {
    HW_DeviceInfo* hw = VC_GetHWInfo(e);
    if (destination == nullptr || e->PacketSystemA == nullptr || e->PacketSystemB == nullptr ||
        e->SharedBlock == nullptr || hw->FenceWord == nullptr) {
        return 0;
    }
    if (hw->FencePending != 0) {
        if (Fence(hw) != hw->FencePending) {
            // The chip may still read the packet buffer: this frame is lost too.
            e->BlitAccepted = FALSE;
            VC_ReportSkip(e);
            return 0;
        }
        *hw->FenceWord = 0;
        hw->FencePending = 0;
    }
    const bool bufferA = (hw->FieldFlags & kFieldFlagBufferB) == 0;
    const ULONG surface = bufferA ? e->SurfaceForA : e->SurfaceForB;
    // The blits read height lines at the surface pitch: all of it must be video memory.
    const ULONGLONG reads =
        hw->Height == 0 ? 0 : ULONGLONG{hw->Height - 1} * e->LinePitch + 2ull * hw->Width;
    if (surface < e->FrameBufferBase ||
        surface - e->FrameBufferBase + reads > e->SharedBlock->cjVideoMemory) {
        return 0;
    }
    const auto start = reinterpret_cast<ULONG_PTR>(destination);
    if (HW_MapPageTable(e, destination, HW_FrameCopyBytes(e)) == 0) {
        return 0;
    }
    *time = hw->StreamTime;
    hw->Busy = 1;
    const ULONG fence = bufferA ? kvx::kCaptureFenceA : kvx::kCaptureFenceB;
    if (!HW_SetupPacketForLineBlt(e, bufferA, static_cast<ULONG>(start & (PAGE_SIZE - 1))) ||
        !HW_HPFBltFrameBuffer(e, bufferA)) {
        hw->Busy = 0;
        return 0;
    }
    LARGE_INTEGER started;
    KeQuerySystemTime(&started);
    while (Fence(hw) != fence) {
        if (TimeSince(started.u.LowPart, started.u.HighPart) >= kFenceTimeout) {
            hw->FencePending = fence;
            e->BlitAccepted = FALSE;
            hw->Busy = 0;
            VC_ReportSkip(e);
            return 0;
        }
        PlatformPause();
    }
    *hw->FenceWord = 0;
    hw->Busy = 0;
    return length;
}

} // namespace kvxcap
