// The DCI primary surface: escape 3075 (DCICOMMAND, after the dispatcher's guard) creates a
// surface record whose callbacks map the whole screen into the calling process and unmap it
// again. DCI is offered only when the miniport can share the screen (DciCheckShareable at every
// surface enable).
//
// The record is the platform's DCISURFACEINFO followed by the driver's fields; its address is the
// surface handle the caller receives. The system calls the callbacks only for a handle it saw
// returned to the same process, one call at a time per record, and the callbacks check that the
// record they are given is still one of the driver's. A record lives until DciDestroySurface, the
// end of the process that created it (its driver object) or the disable of its PDEV, whichever
// comes first: the escape can be sent without the DCI manager, which would destroy the record.
#include <cstring>

#include "display.h"
#include "kvx/miniport.h"
#include "platform/dci/dciddi.h"

namespace kvxdisp {

namespace {

struct DciSurfaceRecord {
    DCISURFACEINFO info;
    PDEV* pdev;
    ULONG ulViewOffset;
    ULONG cjView;
    BYTE bMapped;
    HDRVOBJ driverObject;    // destroys the record when its process ends
    DciSurfaceRecord* pNext; // the driver's live records
};

// Every live record of the driver. The callbacks reach a record only through a pointer someone
// else kept, so a record is used only while it is on this list. DCI runs under the primary
// display's device lock.
DciSurfaceRecord* gDciRecords = nullptr;

bool Live(const DCISURFACEINFO* info) {
    for (const DciSurfaceRecord* r = gDciRecords; r != nullptr; r = r->pNext) {
        if (&r->info == info)
            return true;
    }
    return false;
}

void Unlink(DciSurfaceRecord* record) {
    for (DciSurfaceRecord** link = &gDciRecords; *link != nullptr; link = &(*link)->pNext) {
        if (*link == record) {
            *link = record->pNext;
            return;
        }
    }
}

// Views are whole 64 KB units.
constexpr ULONG kViewUnit = kvx::kClientViewGranularity;
constexpr DWORD kBiRgb = 0;
constexpr DWORD kBiBitfields = 3;

ULONG ScreenViewBytes(const PDEV* ppdev) {
    const ULONG cj = ppdev->cyScreen * static_cast<ULONG>(ppdev->lDelta);
    return (cj + kViewUnit - 1) / kViewUnit * kViewUnit;
}

// The screen in the process `process` names; 0 when the miniport refuses.
ULONG_PTR ShareScreen(PDEV* ppdev, HANDLE process, ULONG offset, ULONG cj) {
    VIDEO_SHARE_MEMORY in{process, offset, cj, nullptr};
    VIDEO_SHARE_MEMORY_INFORMATION out{};
    DWORD returned = 0;
    if (EngDeviceIoControl(ppdev->hDriver, IOCTL_VIDEO_SHARE_VIDEO_MEMORY, &in, sizeof(in), &out,
                           sizeof(out), &returned) != 0)
        return 0;
    return reinterpret_cast<ULONG_PTR>(out.VirtualAddress);
}

BOOL UnshareScreen(PDEV* ppdev, HANDLE process, ULONG_PTR view) {
    VIDEO_SHARE_MEMORY in{process, 0, 0, reinterpret_cast<PVOID>(view)};
    DWORD returned = 0;
    return EngDeviceIoControl(ppdev->hDriver, IOCTL_VIDEO_UNSHARE_VIDEO_MEMORY, &in, sizeof(in),
                              nullptr, 0, &returned) == 0
               ? TRUE
               : FALSE;
}

DciSurfaceRecord* RecordOf(DCISURFACEINFO* info) {
    return reinterpret_cast<DciSurfaceRecord*>(info);
}

DCIRVAL DciBeginAccess(DCISURFACEINFO* info, RECTL*) {
    if (!Live(info))
        return DCI_FAIL_INVALIDSURFACE;
    DciSurfaceRecord* r = RecordOf(info);
    if (r->bMapped)
        return 0; // the mapping already stands
    const ULONG_PTR view = ShareScreen(r->pdev, EngGetProcessHandle(), r->ulViewOffset, r->cjView);
    if (view == 0)
        return DCI_FAIL_GENERIC;
    r->bMapped = 1;
    r->info.wSelSurface = 0;
    r->info.dwOffSurface = view;
    return DCI_STATUS_POINTERCHANGED;
}

DCIRVAL DciEndAccess(DCISURFACEINFO* info) {
    if (!Live(info))
        return DCI_FAIL_INVALIDSURFACE;
    DciSurfaceRecord* r = RecordOf(info);
    if (!r->bMapped)
        return 0;
    if (r->info.dwOffSurface == 0)
        return 1;
    // A refused unmap leaves the record mapped: a later call tries again.
    if (UnshareScreen(r->pdev, EngGetProcessHandle(), r->info.dwOffSurface)) {
        r->info.dwOffSurface = 0;
        r->bMapped = 0;
    }
    return 1;
}

// Unlinks and frees a record; with `unmap`, a standing mapping of the calling process is undone
// first (the record is the only thing that knows of it).
void FreeRecord(DciSurfaceRecord* r, bool unmap) {
    Unlink(r);
    if (r->driverObject != nullptr)
        EngDeleteDriverObj(r->driverObject, FALSE, TRUE);
    if (unmap && r->bMapped && r->info.dwOffSurface != 0)
        UnshareScreen(r->pdev, EngGetProcessHandle(), r->info.dwOffSurface);
    EngFreeMem(r);
}

void DciDestroySurface(DCISURFACEINFO* info) {
    if (Live(info))
        FreeRecord(RecordOf(info), true);
}

// The creating process ended without destroying the record: it goes, with the process current.
BOOL DciProcessEnded(DRIVEROBJ* pdo) {
    auto* r = static_cast<DciSurfaceRecord*>(pdo->pvObj);
    if (Live(&r->info)) {
        r->driverObject = nullptr; // the engine has forgotten it
        FreeRecord(r, true);
    }
    return TRUE;
}

} // namespace

void DciReleaseSurfaces(PDEV* ppdev) {
    DciSurfaceRecord* r = gDciRecords;
    while (r != nullptr) {
        DciSurfaceRecord* next = r->pNext;
        // The process that mapped the screen need not be the current one: its view goes with it.
        if (r->pdev == ppdev)
            FreeRecord(r, false);
        r = next;
    }
}

void DciCheckShareable(PDEV* ppdev) {
    // A share with no process handle maps into system space: it only asks whether the miniport
    // can share the screen at all.
    const ULONG_PTR view = ShareScreen(ppdev, nullptr, 0, ScreenViewBytes(ppdev));
    ppdev->bDciShareable = view != 0 ? 1 : 0;
    if (view != 0)
        UnshareScreen(ppdev, nullptr, view);
}

LONG DciCommand(PDEV* ppdev, ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut) {
    if (pvIn == nullptr)
        return DCI_FAIL_INVALIDSURFACE;
    if (cjIn < sizeof(DCICREATEINPUT))
        return DCI_FAIL_GENERIC;
    DCICREATEINPUT input;
    std::memcpy(&input, pvIn, sizeof(input));
    if (input.cmd.dwVersion != DCI_VERSION)
        return DCI_FAIL_UNSUPPORTEDVERSION;
    // The handle goes into the output's first word: an output too short for it gets nothing, and
    // nothing is allocated that no one could destroy.
    if (pvOut == nullptr || cjOut < sizeof(ULONG))
        return DCI_FAIL_GENERIC;
    auto* r = static_cast<DciSurfaceRecord*>(
        EngAllocMem(FL_ZERO_MEMORY, sizeof(DciSurfaceRecord), kTagDriver));
    if (r == nullptr)
        return DCI_ERR_OUTOFMEMORY;
    DCISURFACEINFO& info = r->info;
    info.dwSize = sizeof(DCISURFACEINFO);
    info.dwDCICaps = DCI_PRIMARY;
    info.dwCompression = ppdev->cBitsPerPel == 8 ? kBiRgb : kBiBitfields;
    info.dwMask[0] = ppdev->flRed;
    info.dwMask[1] = ppdev->flGreen;
    info.dwMask[2] = ppdev->flBlue;
    info.dwWidth = ppdev->cxScreen;
    info.dwHeight = ppdev->cyScreen;
    info.lStride = ppdev->lDelta;
    info.dwBitCount = ppdev->cBitsPerPel;
    info.BeginAccess = &DciBeginAccess;
    info.EndAccess = &DciEndAccess;
    info.DestroySurface = &DciDestroySurface;
    r->pdev = ppdev;
    r->ulViewOffset = 0;
    r->cjView = ScreenViewBytes(ppdev);
    r->bMapped = 0;
    r->driverObject = EngCreateDriverObj(r, &DciProcessEnded, ppdev->hdevEng);
    if (r->driverObject == nullptr) {
        EngFreeMem(r);
        return DCI_ERR_OUTOFMEMORY;
    }
    r->pNext = gDciRecords;
    gDciRecords = r;
    const ULONG handle = AddressOf(r);
    std::memcpy(pvOut, &handle, sizeof(handle));
    return DCI_OK;
}

} // namespace kvxdisp
