// kvxcap's dispatch routine: the device's opens, clean-ups and closes, and its 30 control codes
// through one descriptor table {code, handler, input bytes, output bytes, name}. The dispatcher
// checks the minimum sizes (STATUS_BUFFER_TOO_SMALL), hands the handler the request's system
// buffer (every code is METHOD_BUFFERED, so the record is already the system's copy) and
// completes whatever does not stay pending.
//
// Every request runs under the device mutex (released around slot 0 of an open). Sizes and
// offsets from a record are compared as unsigned values; addresses in a record are the caller's,
// reached only after a probe, and destinations the driver copies into stay locked while it does.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "kvxcap.h"

namespace kvxcap {

namespace {

using Ext = VC_DeviceExtension;

constexpr ULONG kHeaderBytes = sizeof(kvx::VIDEOHDR);
// A record's addresses are 32-bit: a range may not wrap past the end of the address space.
constexpr ULONGLONG kAddressSpaceEnd = 0x100000000ull;

// One control request as a handler sees it.
struct VC_Request {
    Ext* e;
    PIRP irp;
    PUCHAR buffer; // the system buffer: the record in, the reply out
    ULONG inBytes;
    ULONG outBytes;
    ULONG_PTR* information;
};

template <typename T> T Record(const VC_Request& r) {
    T value;
    std::memcpy(&value, r.buffer, sizeof value);
    return value;
}

ULONG FirstWord(const VC_Request& r) {
    return Record<ULONG>(r);
}

NTSTATUS Reply(const VC_Request& r, ULONG value) {
    std::memcpy(r.buffer, &value, sizeof value);
    *r.information = sizeof value;
    return STATUS_SUCCESS;
}

NTSTATUS SlotResult(BOOLEAN ok, NTSTATUS failure) {
    return ok ? STATUS_SUCCESS : failure;
}

// ---- a caller's destination --------------------------------------------------------------------

// The caller's [address, address + bytes), locked for writing while the driver copies into it, so
// that the pages stay even when another thread of the caller frees them meanwhile.
class LockedDestination {
public:
    LockedDestination(ULONG address, ULONG bytes, KPROCESSOR_MODE mode) {
        if (bytes == 0) {
            status_ = STATUS_SUCCESS;
            return;
        }
        if (ULONGLONG{address} + bytes > kAddressSpaceEnd) {
            status_ = STATUS_ACCESS_VIOLATION;
            return;
        }
        PVOID start = reinterpret_cast<PVOID>(static_cast<ULONG_PTR>(address));
        mdl_ = IoAllocateMdl(start, bytes, FALSE, FALSE, nullptr);
        if (mdl_ == nullptr) {
            status_ = STATUS_INSUFFICIENT_RESOURCES;
            return;
        }
        try {
            if (mode == UserMode) {
                ProbeForWrite(start, bytes, 1);
            }
            MmProbeAndLockPages(mdl_, mode, IoWriteAccess);
        } catch (const NtException&) {
            IoFreeMdl(mdl_);
            mdl_ = nullptr;
            status_ = STATUS_ACCESS_VIOLATION;
            return;
        }
        system_ = static_cast<PUCHAR>(MmGetSystemAddressForMdl(mdl_));
        status_ = system_ != nullptr ? STATUS_SUCCESS : STATUS_INSUFFICIENT_RESOURCES;
    }
    ~LockedDestination() {
        if (mdl_ != nullptr) {
            MmUnlockPages(mdl_);
            IoFreeMdl(mdl_);
        }
    }
    LockedDestination(const LockedDestination&) = delete;
    LockedDestination& operator=(const LockedDestination&) = delete;

    NTSTATUS Status() const { return status_; }
    PUCHAR System() const { return system_; }

private:
    PMDL mdl_ = nullptr;
    PUCHAR system_ = nullptr;
    NTSTATUS status_ = STATUS_ACCESS_VIOLATION;
};

// A buffer record's data length against the image and the bytes one frame copy writes.
bool HoldsFrame(const Ext* e, const kvx::VIDEOHDR& header, bool copyToo) {
    const ULONG image = static_cast<ULONG>(e->ImageSize);
    return header.dwBufferLength >= image &&
           (!copyToo || header.dwBufferLength >= HW_FrameCopyBytes(const_cast<Ext*>(e)));
}

// ---- configuration -----------------------------------------------------------------------------

// The records with a size word: it may not claim more than arrived.
NTSTATUS Configure(const VC_Request& r, BOOLEAN (*slot)(Ext*, PVOID)) {
    if (FirstWord(r) > r.inBytes) {
        return STATUS_BUFFER_TOO_SMALL;
    }
    return SlotResult(slot(r.e, r.buffer), STATUS_DEVICE_CONFIGURATION_ERROR);
}

NTSTATUS ConfigFormat(VC_Request& r) {
    return Configure(r, r.e->Callbacks.ConfigFormat);
}
NTSTATUS ConfigSource(VC_Request& r) {
    return Configure(r, r.e->Callbacks.ConfigSource);
}
NTSTATUS ConfigDisplay(VC_Request& r) {
    return Configure(r, r.e->Callbacks.ConfigDisplay);
}
NTSTATUS GetOverlayMode(VC_Request& r) {
    return Reply(r, r.e->Callbacks.GetOverlayMode(r.e));
}
NTSTATUS SetKeyRgb(VC_Request& r) {
    return SlotResult(r.e->Callbacks.SetKeyRGB(r.e, r.buffer), STATUS_DEVICE_CONFIGURATION_ERROR);
}
NTSTATUS SetKeyPalIdx(VC_Request& r) {
    return SlotResult(r.e->Callbacks.SetKeyPalIdx(r.e, FirstWord(r)),
                      STATUS_DEVICE_CONFIGURATION_ERROR);
}
NTSTATUS GetKeyColour(VC_Request& r) {
    return Reply(r, r.e->Callbacks.GetKeyColour(r.e));
}
NTSTATUS SetOverlayRects(VC_Request& r) {
    const ULONG count = FirstWord(r);
    if (count > 1 && r.inBytes < ULONGLONG{count} * sizeof(kvx::VC_OverlayRect) + sizeof count) {
        return STATUS_BUFFER_TOO_SMALL;
    }
    return SlotResult(r.e->Callbacks.SetOverlayRects(r.e, r.buffer),
                      STATUS_DEVICE_CONFIGURATION_ERROR);
}
NTSTATUS SetOverlayOffset(VC_Request& r) {
    return SlotResult(r.e->Callbacks.SetOverlayOffset(r.e, reinterpret_cast<PRECTL>(r.buffer)),
                      STATUS_DEVICE_CONFIGURATION_ERROR);
}
template <BOOLEAN On> NTSTATUS CaptureSwitch(VC_Request& r) {
    return SlotResult(r.e->Callbacks.Capture(r.e, On), STATUS_DEVICE_CONFIGURATION_ERROR);
}
template <BOOLEAN On> NTSTATUS OverlaySwitch(VC_Request& r) {
    return SlotResult(r.e->Callbacks.Overlay(r.e, On), STATUS_DEVICE_CONFIGURATION_ERROR);
}

// ---- stream ------------------------------------------------------------------------------------

NTSTATUS StreamInit(VC_Request& r) {
    Ext* e = r.e;
    e->StreamState = 1;
    KIRQL irql;
    IoAcquireCancelSpinLock(&irql);
    e->SkipCount = 0;
    IoReleaseCancelSpinLock(irql);
    // A request parked by the stream before ends with it.
    VC_CompleteParked(e);
    return SlotResult(e->Callbacks.StreamInit(e, FirstWord(r)), STATUS_DRIVER_INTERNAL_ERROR);
}

NTSTATUS StreamFini(VC_Request& r) {
    Ext* e = r.e;
    KIRQL irql;
    IoAcquireCancelSpinLock(&irql);
    const bool idle = IsListEmpty(&e->BufferRequests) && IsListEmpty(&e->WaitErrorRequests);
    IoReleaseCancelSpinLock(irql);
    if (!idle || e->StreamState == 2) {
        return STATUS_DEVICE_BUSY;
    }
    e->StreamState = 0;
    return SlotResult(e->Callbacks.StreamFini(e), STATUS_DRIVER_INTERNAL_ERROR);
}

NTSTATUS StreamStart(VC_Request& r) {
    Ext* e = r.e;
    if (e->StreamState != 1) {
        return STATUS_INVALID_DEVICE_STATE;
    }
    if (!e->Callbacks.StreamStart(e)) {
        return STATUS_DRIVER_INTERNAL_ERROR;
    }
    e->StreamState = 2;
    return STATUS_SUCCESS;
}

NTSTATUS StreamStop(VC_Request& r) {
    Ext* e = r.e;
    if (e->StreamState == 0) {
        return STATUS_INVALID_DEVICE_STATE;
    }
    const BOOLEAN stopped = e->Callbacks.StreamStop(e);
    e->StreamState = 1;
    return SlotResult(stopped, STATUS_DRIVER_INTERNAL_ERROR);
}

NTSTATUS StreamReset(VC_Request& r) {
    if (r.e->StreamState == 0) {
        return STATUS_INVALID_DEVICE_STATE;
    }
    VC_ResetStream(r.e);
    return STATUS_SUCCESS;
}

NTSTATUS WaitError(VC_Request& r) {
    return VC_QueueWaitError(r.e, r.irp);
}

NTSTATUS GetPosition(VC_Request& r) {
    return Reply(r, r.e->Callbacks.StreamGetPosition(r.e));
}

// ---- buffers -----------------------------------------------------------------------------------

NTSTATUS AddBuffer(VC_Request& r) {
    const auto header = Record<kvx::VIDEOHDR>(r);
    if (!HoldsFrame(r.e, header, true)) {
        return STATUS_BUFFER_TOO_SMALL;
    }
    // The chip's packets copy 2-byte pixels: a frame must start on a pixel boundary.
    if ((header.lpData & 1) != 0) {
        return STATUS_DATATYPE_MISALIGNMENT;
    }
    PIRP irp = r.irp;
    PMDL mdl = IoAllocateMdl(reinterpret_cast<PVOID>(static_cast<ULONG_PTR>(header.lpData)),
                             header.dwBufferLength, FALSE, TRUE, irp);
    if (mdl == nullptr) {
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    try {
        MmProbeAndLockPages(mdl, irp->RequestorMode, IoWriteAccess);
    } catch (const NtException&) {
        IoFreeMdl(mdl);
        irp->MdlAddress = nullptr;
        return STATUS_ACCESS_VIOLATION;
    }
    return VC_QueueRequest(irp, &r.e->BufferRequests, VC_Cancel) ? STATUS_PENDING
                                                                 : STATUS_CANCELLED;
}

NTSTATUS CapToSysBuf(VC_Request& r) {
    Ext* e = r.e;
    if (e->ImageSize <= 0 || e->SystemBufferFull != 0) {
        return STATUS_DRIVER_INTERNAL_ERROR;
    }
    if (e->SystemFrameBuffer == nullptr) {
        // Room for the image and for what the chip's copy writes (2 bytes a pixel, which is more
        // than a palette image).
        const ULONG bytes = std::max(static_cast<ULONG>(e->ImageSize), HW_FrameCopyBytes(e));
        PVOID buffer = VC_AllocMem(e, bytes);
        if (buffer == nullptr) {
            return STATUS_INSUFFICIENT_RESOURCES;
        }
        KIRQL irql;
        KeAcquireSpinLock(&e->CaptureLock, &irql);
        e->SystemFrameBuffer = buffer;
        KeReleaseSpinLock(&e->CaptureLock, irql);
    }
    return VC_QueueRequest(r.irp, &e->BufferRequests, VC_Cancel) ? STATUS_PENDING
                                                                 : STATUS_CANCELLED;
}

NTSTATUS PartialCapture(VC_Request& r) {
    Ext* e = r.e;
    if (e->SystemFrameBuffer == nullptr || e->SystemBufferFull == 0) {
        return STATUS_DRIVER_INTERNAL_ERROR;
    }
    if (r.inBytes < kHeaderBytes || r.outBytes < kHeaderBytes) {
        return STATUS_BUFFER_TOO_SMALL;
    }
    auto header = Record<kvx::VIDEOHDR>(r);
    if (!HoldsFrame(e, header, false)) {
        return STATUS_BUFFER_TOO_SMALL;
    }
    // Offset and count are unsigned: a piece that starts beyond the image copies nothing, and
    // none reaches past the image (which the buffer holds).
    const ULONG image = static_cast<ULONG>(e->ImageSize);
    const ULONG offset = header.dwReserved[0];
    const ULONG count = offset <= image ? std::min(image - offset, header.dwReserved[1]) : 0;
    header.dwTimeCaptured = e->SystemBufferTime;
    header.dwBytesUsed = image;
    if (count != 0) {
        if (ULONGLONG{header.lpData} + offset + count > kAddressSpaceEnd) {
            return STATUS_ACCESS_VIOLATION;
        }
        LockedDestination destination(header.lpData + offset, count, r.irp->RequestorMode);
        if (!NT_SUCCESS(destination.Status())) {
            return destination.Status();
        }
        std::memcpy(destination.System(), static_cast<const UCHAR*>(e->SystemFrameBuffer) + offset,
                    count);
    }
    std::memcpy(r.buffer, &header, sizeof header);
    *r.information = kHeaderBytes;
    return STATUS_SUCCESS;
}

NTSTATUS FreePartial(VC_Request& r) {
    r.e->SystemBufferFull = 0;
    return STATUS_SUCCESS;
}

NTSTATUS DrawFrame(VC_Request& r) {
    return SlotResult(r.e->Callbacks.DrawFrame(r.e, r.buffer), STATUS_DRIVER_INTERNAL_ERROR);
}

// ---- video port, frames ------------------------------------------------------------------------

NTSTATUS CreateVideoPort(VC_Request& r) {
    return VC_CreateVideoPort(r.e, Record<kvx::VC_VideoPortConfig>(r));
}

NTSTATUS UpdateVideoPortRequest(VC_Request& r) {
    return VC_UpdateVideoPort(r.e, Record<kvx::VC_VideoPortUpdate>(r));
}

NTSTATUS Frame(VC_Request& r) {
    Ext* e = r.e;
    auto header = Record<kvx::VIDEOHDR>(r);
    if (!HoldsFrame(e, header, true)) {
        return STATUS_BUFFER_TOO_SMALL;
    }
    LockedDestination destination(header.lpData, HW_FrameCopyBytes(e), r.irp->RequestorMode);
    if (!NT_SUCCESS(destination.Status())) {
        return destination.Status();
    }
    const ULONG used = e->Callbacks.CaptureFrame(e, e->CaptureView1, destination.System(),
                                                 &header.dwTimeCaptured, header.dwBufferLength);
    if (used == 0) {
        return STATUS_CANCELLED;
    }
    header.dwBytesUsed = used;
    std::memcpy(r.buffer, &header, sizeof header);
    *r.information = kHeaderBytes;
    return STATUS_SUCCESS;
}

NTSTATUS BusMaster(VC_Request& r) {
    return HW_BusMaster(r.e, Record<kvx::VC_BusMasterConfig>(r), r.irp->RequestorMode);
}

NTSTATUS GetBusType(VC_Request& r) {
    if (!VC_MapSharedBlock(r.e)) {
        return STATUS_INVALID_DEVICE_REQUEST;
    }
    return Reply(r, r.e->SharedBlock->ulDmaMode);
}

// ---- the table
// -----------------------------------------------------------------------------------

struct ControlCode {
    ULONG code;
    NTSTATUS (*handler)(VC_Request&);
    ULONG inBytes;  // minimum input
    ULONG outBytes; // minimum output
    const char* name;
};

constexpr ULONG kWord = sizeof(ULONG);

constexpr ControlCode kControlCodes[] = {
    {kvx::IOCTL_VC_CONFIG_FORMAT, ConfigFormat, kWord, 0, "CONFIG_FORMAT"},
    {kvx::IOCTL_VC_CONFIG_SOURCE, ConfigSource, kWord, 0, "CONFIG_SOURCE"},
    {kvx::IOCTL_VC_CONFIG_DISPLAY, ConfigDisplay, kWord, 0, "CONFIG_DISPLAY"},
    {kvx::IOCTL_VC_GET_OVERLAY_MODE, GetOverlayMode, 0, kWord, "GET_OVERLAY_MODE"},
    {kvx::IOCTL_VC_SET_KEY_RGB, SetKeyRgb, kWord, 0, "SET_KEY_RGB"},
    {kvx::IOCTL_VC_SET_KEY_PALIDX, SetKeyPalIdx, kWord, 0, "SET_KEY_PALIDX"},
    {kvx::IOCTL_VC_GET_KEY_COLOUR, GetKeyColour, 0, kWord, "GET_KEY_COLOUR"},
    {kvx::IOCTL_VC_SET_OVERLAY_RECTS, SetOverlayRects, sizeof(kvx::VC_OverlayRects), 0,
     "SET_OVERLAY_RECTS"},
    {kvx::IOCTL_VC_SET_OVERLAY_OFFSET, SetOverlayOffset, sizeof(kvx::VC_OverlayRect), 0,
     "SET_OVERLAY_OFFSET"},
    {kvx::IOCTL_VC_CAPTURE_ON, CaptureSwitch<TRUE>, 0, 0, "CAPTURE_ON"},
    {kvx::IOCTL_VC_CAPTURE_OFF, CaptureSwitch<FALSE>, 0, 0, "CAPTURE_OFF"},
    {kvx::IOCTL_VC_OVERLAY_ON, OverlaySwitch<TRUE>, 0, 0, "OVERLAY_ON"},
    {kvx::IOCTL_VC_OVERLAY_OFF, OverlaySwitch<FALSE>, 0, 0, "OVERLAY_OFF"},
    {kvx::IOCTL_VC_STREAM_INIT, StreamInit, kWord, 0, "STREAM_INIT"},
    {kvx::IOCTL_VC_STREAM_FINI, StreamFini, 0, 0, "STREAM_FINI"},
    {kvx::IOCTL_VC_STREAM_START, StreamStart, 0, 0, "STREAM_START"},
    {kvx::IOCTL_VC_STREAM_STOP, StreamStop, 0, 0, "STREAM_STOP"},
    {kvx::IOCTL_VC_STREAM_RESET, StreamReset, 0, 0, "STREAM_RESET"},
    {kvx::IOCTL_VC_WAIT_ERROR, WaitError, 0, kWord, "WAIT_ERROR"},
    {kvx::IOCTL_VC_ADD_BUFFER, AddBuffer, kHeaderBytes, kHeaderBytes, "ADD_BUFFER"},
    {kvx::IOCTL_VC_GET_POSITION, GetPosition, 0, kWord, "GET_POSITION"},
    {kvx::IOCTL_VC_CAP_TO_SYSBUF, CapToSysBuf, 0, 0, "CAP_TO_SYSBUF"},
    // Its state checks come before its sizes: the handler makes both.
    {kvx::IOCTL_VC_PARTIAL_CAPTURE, PartialCapture, 0, 0, "PARTIAL_CAPTURE"},
    {kvx::IOCTL_VC_FREE_PARTIAL, FreePartial, 0, 0, "FREE_PARTIAL"},
    {kvx::IOCTL_VC_DRAW_FRAME, DrawFrame, 32, 0, "DRAW_FRAME"},
    {kvx::IOCTL_VC_CREATE_VIDEO_PORT, CreateVideoPort, sizeof(kvx::VC_VideoPortConfig), 0,
     "CREATE_VIDEO_PORT"},
    {kvx::IOCTL_VC_UPDATE_VIDEO_PORT, UpdateVideoPortRequest, sizeof(kvx::VC_VideoPortUpdate), 0,
     "UPDATE_VIDEO_PORT"},
    {kvx::IOCTL_VC_FRAME, Frame, kHeaderBytes, kHeaderBytes, "FRAME"},
    {kvx::IOCTL_VC_BUS_MASTER, BusMaster, sizeof(kvx::VC_BusMasterConfig), 0, "BUS_MASTER"},
    {kvx::IOCTL_VC_GET_BUS_TYPE, GetBusType, 0, kWord, "GET_BUS_TYPE"},
};
static_assert(std::size(kControlCodes) == kvx::kCaptureCodeCount);

NTSTATUS DeviceControl(Ext* e, PIRP irp, ULONG_PTR* information) {
    PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
    const ULONG code = stack->Parameters.DeviceIoControl.IoControlCode;
    const ControlCode* entry =
        std::find_if(std::begin(kControlCodes), std::end(kControlCodes),
                     [code](const ControlCode& c) { return c.code == code; });
    if (entry == std::end(kControlCodes)) {
        return STATUS_INVALID_DEVICE_REQUEST;
    }
    VC_Request request{e,
                       irp,
                       static_cast<PUCHAR>(irp->AssociatedIrp.SystemBuffer),
                       stack->Parameters.DeviceIoControl.InputBufferLength,
                       stack->Parameters.DeviceIoControl.OutputBufferLength,
                       information};
    if (request.inBytes < entry->inBytes || request.outBytes < entry->outBytes) {
        return STATUS_BUFFER_TOO_SMALL;
    }
    return entry->handler(request);
}

// Releases the device mutex completely, however often this thread holds it.
void ReleaseMutex(Ext* e) {
    while (KeReleaseMutex(&e->DeviceMutex, FALSE) != 0) {
    }
}

void AcquireMutex(Ext* e) {
    while (KeWaitForSingleObject(&e->DeviceMutex, Executive, KernelMode, FALSE, nullptr) !=
           STATUS_SUCCESS) {
    }
}

NTSTATUS Create(Ext* e) {
    if (e->OpenCount > 0) {
        return STATUS_DEVICE_BUSY;
    }
    e->OpenCount = 1;
    // A display driver that set a mode since the load makes the register semaphore known.
    VC_MapSharedBlock(e);
    ReleaseMutex(e);
    const BOOLEAN opened = e->Callbacks.DeviceOpen(e);
    AcquireMutex(e);
    if (!opened) {
        e->OpenCount = 0;
        return STATUS_DRIVER_INTERNAL_ERROR;
    }
    return STATUS_SUCCESS;
}

NTSTATUS Close(Ext* e) {
    if (--e->OpenCount > 0) {
        return STATUS_SUCCESS;
    }
    // The last close ends a stream the client left running, so that no interrupt keeps coming
    // for nobody.
    if (e->StreamState == 2) {
        e->Callbacks.StreamStop(e);
    }
    e->StreamState = 0;
    if (!e->Callbacks.DeviceClose(e)) {
        e->OpenCount = 1;
        return STATUS_DRIVER_INTERNAL_ERROR;
    }
    VC_Close(e);
    return STATUS_SUCCESS;
}

} // namespace

NTSTATUS VC_Dispatch(PDEVICE_OBJECT DeviceObject, PIRP Irp) {
    auto* e = static_cast<Ext*>(DeviceObject->DeviceExtension);
    AcquireMutex(e);
    Irp->IoStatus.Information = 0;
    NTSTATUS status = STATUS_SUCCESS;
    switch (IoGetCurrentIrpStackLocation(Irp)->MajorFunction) {
    case IRP_MJ_CREATE:
        status = Create(e);
        break;
    case IRP_MJ_CLEANUP:
        // The handle is gone: its queued requests end, or the close would never come.
        VC_CancelQueued(e);
        break;
    case IRP_MJ_CLOSE:
        status = Close(e);
        break;
    case IRP_MJ_DEVICE_CONTROL:
        status = DeviceControl(e, Irp, &Irp->IoStatus.Information);
        break;
    default:
        status = STATUS_INVALID_DEVICE_REQUEST;
        break;
    }
    if (status != STATUS_PENDING) {
        if (NT_ERROR(status)) {
            Irp->IoStatus.Information = 0;
        }
        Irp->IoStatus.Status = status;
        IoCompleteRequest(Irp, IO_NO_INCREMENT);
    }
    ReleaseMutex(e);
    return status;
}

} // namespace kvxcap
