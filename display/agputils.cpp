// The miniport's memory services as the display driver uses them: AGP page reservations and
// commits, the device (bus) address of a system-space CPU address, and bus-interface memory in
// DMA mode 1. Every request is a fixed record of 32-bit words; the words not named are 0.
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

void AgpRelease(PDEV* ppdev, PVOID pv) {
    if (pv != nullptr)
        AgpFreePages(ppdev, pv);
}

} // namespace kvxdisp
