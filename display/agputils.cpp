// The miniport's memory services as the display driver uses them: AGP page reservations and
// commits and the device (bus) address of a system-space CPU address. Every request is a fixed
// record of 32-bit words; the words not named are 0. (The bus-interface memory requests and the
// release of an AGP allocation come with the 3D layer's buffers, their first users.)
#include "display.h"
#include "kvx/miniport.h"

namespace kvxdisp {

namespace {

// Sends one vendor request; TRUE when the miniport accepts it.
BOOL Request(PDEV* ppdev, ULONG code, void* in, ULONG cjIn, void* out, ULONG cjOut) {
    DWORD returned = 0;
    return EngDeviceIoControl(ppdev->hDriver, code, in, cjIn, out, cjOut, &returned) == 0 ? TRUE
                                                                                          : FALSE;
}

} // namespace

BOOL MiniportIoctlFull(HANDLE hDriver, ULONG code, void* in, ULONG cjIn, void* out, ULONG cjOut) {
    DWORD returned = 0;
    return EngDeviceIoControl(hDriver, code, in, cjIn, out, cjOut, &returned) == 0 &&
                   returned >= cjOut
               ? TRUE
               : FALSE;
}

PVOID AgpReservePages(PDEV* ppdev, ULONG cPages) {
    kvx::MiniportRequestIn in{};
    kvx::MiniportRequestOut out{};
    in.ulWord[1] = 0;
    in.ulWord[3] = cPages;
    in.ulWord[4] = 0;
    if (!Request(ppdev, kvx::IOCTL_KVX_AGP_RESERVE, &in, sizeof(in), &out, sizeof(out)))
        return nullptr;
    return PointerOf<void>(out.ulWord[0]);
}

BOOL AgpCommitPages(PDEV* ppdev, PVOID pvReservation, ULONG iFirstPage, ULONG cPages) {
    kvx::MiniportRequestIn in{};
    kvx::MiniportRequestOut out{};
    in.ulWord[0] = AddressOf(pvReservation);
    in.ulWord[2] = iFirstPage;
    in.ulWord[3] = cPages;
    in.ulWord[4] = 0;
    if (!Request(ppdev, kvx::IOCTL_KVX_AGP_COMMIT, &in, sizeof(in), &out, sizeof(out)))
        return FALSE;
    // Byte 4 of the reply is non-zero when the pages were committed.
    return (out.ulWord[1] & 0xFF) != 0 ? TRUE : FALSE;
}

void AgpFreePages(PDEV* ppdev, PVOID pvReservation) {
    kvx::MiniportRequestIn in{};
    kvx::MiniportRequestOut out{};
    in.ulWord[0] = AddressOf(pvReservation);
    Request(ppdev, kvx::IOCTL_KVX_AGP_FREE, &in, sizeof(in), &out, sizeof(out));
}

ULONG MiniportDeviceAddress(PDEV* ppdev, PVOID pv) {
    kvx::MiniportRequestIn in{};
    kvx::MiniportRequestOut out{};
    in.ulWord[0] = AddressOf(pv);
    if (!Request(ppdev, kvx::IOCTL_KVX_DEVICE_ADDRESS, &in, sizeof(in), &out, sizeof(out)))
        return 0;
    return out.ulWord[3];
}

PVOID OstAllocateMemory(PDEV* ppdev, ULONG cj) {
    kvx::BusMemoryRequestIn in{};
    kvx::MiniportRequestOut out{};
    in.ulWord[1] = cj;
    if (!Request(ppdev, kvx::IOCTL_KVX_BUS_MEMORY_ALLOCATE, &in, sizeof(in), &out, sizeof(out)))
        return nullptr;
    return PointerOf<void>(out.ulWord[0]);
}

void OstFreeMemory(PDEV* ppdev, PVOID pv) {
    kvx::BusMemoryRequestIn in{};
    kvx::MiniportRequestOut out{};
    in.ulWord[0] = AddressOf(pv);
    Request(ppdev, kvx::IOCTL_KVX_BUS_MEMORY_FREE, &in, sizeof(in), &out, sizeof(out));
}

PVOID AgpAllocate(PDEV* ppdev, ULONG cj, ULONG* pulDeviceAddress) {
    const ULONG cPages = static_cast<ULONG>((static_cast<ULONGLONG>(cj) + kvx::kAgpPageBytes - 1) /
                                            kvx::kAgpPageBytes);
    if (cPages == 0)
        return nullptr;
    PVOID pv = AgpReservePages(ppdev, cPages);
    if (pv == nullptr)
        return nullptr;
    if (!AgpCommitPages(ppdev, pv, 0, cPages)) {
        AgpFreePages(ppdev, pv);
        return nullptr;
    }
    // Memory the chip cannot address is of no use: give it back.
    const ULONG device = MiniportDeviceAddress(ppdev, pv);
    if (device == 0) {
        AgpFreePages(ppdev, pv);
        return nullptr;
    }
    if (pulDeviceAddress != nullptr)
        *pulDeviceAddress = device;
    return pv;
}

BOOL AgpIsDriverMemory(PDEV* ppdev, ULONG address) {
    const kvx::MiniportSharedBlock* block = ppdev->pShared;
    if (block == nullptr || ppdev->ulDmaMode != 0)
        return FALSE;
    const struct {
        ULONG start;
        ULONG pages;
    } buffers[] = {{block->pjCmdStart, kCmdBufferPages}, {block->pjHostData, kHostDataPages}};
    for (const auto& b : buffers) {
        if (b.start != 0 && address - b.start < b.pages * kvx::kAgpPageBytes)
            return TRUE;
    }
    return ZnlIsDmaBufferMemory(ppdev, address);
}

} // namespace kvxdisp
