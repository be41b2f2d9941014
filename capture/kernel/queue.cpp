// kvxcap's pending requests: the buffer list (IOCTL_VC_ADD_BUFFER and IOCTL_VC_CAP_TO_SYSBUF)
// and the wait-error list (IOCTL_VC_WAIT_ERROR) with their cancellation, the parked request, the
// skip reports, the reset, the close, and the deferred procedure that fills buffers as frames
// become due.
//
// The two lists, the skip count's report and the parked request are guarded by the system's
// cancel spin lock. A request on a list has VC_Cancel as its cancel routine; one taken off a list
// has none, so that exactly one party completes it. The parked request (a buffer whose packet
// list the chip took while the frame answered nothing, Part of the deferred procedure) is on
// neither list but has VC_Cancel too, and it ends on every path: the next frame with data, a
// reset, a new stream, the handle's clean-up, the last close, the unload, or its cancellation.
//
// Lock order: the device mutex, then the CaptureLock, then the cancel spin lock; the FIFO lock
// bit of the shared block is innermost.
#include <cstring>

#include "kvxcap.h"

namespace kvxcap {

namespace {

using Ext = VC_DeviceExtension;

// The priority boost of a completed frame or skip report.
constexpr CCHAR kFrameBoost = 8;
constexpr ULONG kHeaderBytes = sizeof(kvx::VIDEOHDR);

Ext* ExtensionOf(PDEVICE_OBJECT device) {
    return static_cast<Ext*>(device->DeviceExtension);
}

PIRP IrpOf(PLIST_ENTRY entry) {
    return CONTAINING_RECORD(entry, IRP, Tail.Overlay.ListEntry);
}

ULONG CodeOf(PIRP irp) {
    return IoGetCurrentIrpStackLocation(irp)->Parameters.DeviceIoControl.IoControlCode;
}

kvx::VIDEOHDR* HeaderOf(PIRP irp) {
    return static_cast<kvx::VIDEOHDR*>(irp->AssociatedIrp.SystemBuffer);
}

void Complete(PIRP irp, NTSTATUS status, ULONG_PTR information, CCHAR boost) {
    irp->IoStatus.Status = status;
    irp->IoStatus.Information = information;
    IoCompleteRequest(irp, boost);
}

void StoreSkips(PIRP irp, ULONG skips) {
    std::memcpy(irp->AssociatedIrp.SystemBuffer, &skips, sizeof skips);
}

bool Insert(PIRP irp, PLIST_ENTRY list, PDRIVER_CANCEL cancel, bool atHead) {
    KIRQL irql;
    IoAcquireCancelSpinLock(&irql);
    if (irp->Cancel) {
        IoReleaseCancelSpinLock(irql);
        return false;
    }
    IoSetCancelRoutine(irp, cancel);
    irp->IoStatus.Status = STATUS_PENDING;
    IoMarkIrpPending(irp);
    if (atHead) {
        InsertHeadList(list, &irp->Tail.Overlay.ListEntry);
    } else {
        InsertTailList(list, &irp->Tail.Overlay.ListEntry);
    }
    IoReleaseCancelSpinLock(irql);
    return true;
}

// Takes the parked request, if any, off its slot with its cancel routine cleared; the caller holds
// the cancel spin lock.
PIRP TakeParked(Ext* e) {
    PIRP irp = e->ParkedRequest;
    e->ParkedRequest = nullptr;
    if (irp != nullptr) {
        IoSetCancelRoutine(irp, nullptr);
    }
    return irp;
}

// Completes every request of a list with the status; wait-error requests with `skips` in their
// output when `report`.
void CompleteAll(PLIST_ENTRY list, NTSTATUS status, bool report, ULONG skips) {
    while (PIRP irp = VC_ExtractNextIrp(list, FALSE)) {
        if (report) {
            StoreSkips(irp, skips);
        }
        Complete(irp, status, report ? sizeof skips : 0, IO_NO_INCREMENT);
    }
}

// The buffer request goes back to the head of the list for the next frame, or, cancelled
// meanwhile, ends.
void PutBack(Ext* e, PIRP irp) {
    if (!VC_ReplaceRequest(irp, &e->BufferRequests, VC_Cancel)) {
        Complete(irp, STATUS_CANCELLED, 0, kFrameBoost);
    }
}

// A buffer whose packet list the chip took although the frame answered nothing: the request
// waits, claiming the whole buffer, for the next frame that brings data.
void Park(Ext* e, PIRP irp) {
    HeaderOf(irp)->dwBytesUsed = HeaderOf(irp)->dwBufferLength;
    e->BlitAccepted = FALSE;
    KIRQL irql;
    IoAcquireCancelSpinLock(&irql);
    PIRP earlier = TakeParked(e);
    const bool cancelled = irp->Cancel;
    if (!cancelled) {
        IoSetCancelRoutine(irp, VC_Cancel);
        e->ParkedRequest = irp;
    }
    IoReleaseCancelSpinLock(irql);
    if (earlier != nullptr) {
        Complete(earlier, STATUS_SUCCESS, kHeaderBytes, kFrameBoost);
    }
    if (cancelled) {
        Complete(irp, STATUS_CANCELLED, 0, kFrameBoost);
    }
}

} // namespace

// ---- queues ------------------------------------------------------------------------------------

BOOLEAN VC_QueueRequest(PIRP Irp, PLIST_ENTRY list, PDRIVER_CANCEL cancel) {
    return Insert(Irp, list, cancel, false) ? TRUE : FALSE;
}

BOOLEAN VC_ReplaceRequest(PIRP Irp, PLIST_ENTRY list, PDRIVER_CANCEL cancel) {
    return Insert(Irp, list, cancel, true) ? TRUE : FALSE;
}

PIRP VC_ExtractNextIrp(PLIST_ENTRY list, BOOLEAN cancelLockHeld) {
    KIRQL irql = 0;
    if (!cancelLockHeld) {
        IoAcquireCancelSpinLock(&irql);
    }
    PIRP irp = nullptr;
    if (!IsListEmpty(list)) {
        irp = IrpOf(RemoveHeadList(list));
        IoSetCancelRoutine(irp, nullptr);
    }
    if (!cancelLockHeld) {
        IoReleaseCancelSpinLock(irql);
    }
    return irp;
}

PIRP VC_ExtractThisIrp(PLIST_ENTRY list, PIRP Irp, BOOLEAN cancelLockHeld) {
    KIRQL irql = 0;
    if (!cancelLockHeld) {
        IoAcquireCancelSpinLock(&irql);
    }
    PIRP found = nullptr;
    for (PLIST_ENTRY entry = list->Flink; entry != list; entry = entry->Flink) {
        if (IrpOf(entry) == Irp) {
            RemoveEntryList(entry);
            IoSetCancelRoutine(Irp, nullptr);
            found = Irp;
            break;
        }
    }
    if (!cancelLockHeld) {
        IoReleaseCancelSpinLock(irql);
    }
    return found;
}

// Called by the I/O manager with the cancel spin lock held.
void VC_Cancel(PDEVICE_OBJECT DeviceObject, PIRP Irp) {
    Ext* e = ExtensionOf(DeviceObject);
    PIRP found = VC_ExtractThisIrp(&e->WaitErrorRequests, Irp, TRUE);
    if (found == nullptr) {
        found = VC_ExtractThisIrp(&e->BufferRequests, Irp, TRUE);
    }
    if (found == nullptr && e->ParkedRequest == Irp) {
        e->ParkedRequest = nullptr;
        found = Irp;
    }
    IoReleaseCancelSpinLock(Irp->CancelIrql);
    if (found != nullptr) {
        Complete(found, STATUS_CANCELLED, 0, IO_NO_INCREMENT);
    }
}

// ---- skip reports ------------------------------------------------------------------------------

void VC_ReportSkip(Ext* e) {
    KIRQL irql;
    IoAcquireCancelSpinLock(&irql);
    ++e->SkipCount;
    PIRP irp = VC_ExtractNextIrp(&e->WaitErrorRequests, TRUE);
    if (irp != nullptr) {
        StoreSkips(irp, e->SkipCount);
        e->SkipCount = 0;
    }
    IoReleaseCancelSpinLock(irql);
    if (irp != nullptr) {
        Complete(irp, STATUS_SUCCESS, sizeof(ULONG), kFrameBoost);
    }
}

NTSTATUS VC_QueueWaitError(Ext* e, PIRP Irp) {
    if (!VC_QueueRequest(Irp, &e->WaitErrorRequests, VC_Cancel)) {
        return STATUS_CANCELLED;
    }
    KIRQL irql;
    IoAcquireCancelSpinLock(&irql);
    PIRP oldest = nullptr;
    if (e->SkipCount != 0) {
        oldest = VC_ExtractNextIrp(&e->WaitErrorRequests, TRUE);
        StoreSkips(oldest, e->SkipCount);
        e->SkipCount = 0;
    }
    IoReleaseCancelSpinLock(irql);
    if (oldest == Irp) {
        // Answered at once: the dispatch routine completes it, so it is no longer pending.
        IoGetCurrentIrpStackLocation(Irp)->Control &= static_cast<UCHAR>(~0x01);
        Irp->IoStatus.Information = sizeof(ULONG);
        return STATUS_SUCCESS;
    }
    if (oldest != nullptr) {
        Complete(oldest, STATUS_SUCCESS, sizeof(ULONG), IO_NO_INCREMENT);
    }
    return STATUS_PENDING;
}

// ---- stream, parked request, close
// ---------------------------------------------------------------

void VC_SetImageSize(Ext* e, LONG bytes) {
    KIRQL irql;
    KeAcquireSpinLock(&e->CaptureLock, &irql);
    PVOID buffer = e->SystemFrameBuffer;
    e->ImageSize = bytes;
    e->SystemBufferFull = 0;
    e->SystemFrameBuffer = nullptr;
    KeReleaseSpinLock(&e->CaptureLock, irql);
    VC_FreeMem(e, buffer, 0);
}

void VC_CompleteParked(Ext* e) {
    KIRQL irql;
    IoAcquireCancelSpinLock(&irql);
    PIRP irp = TakeParked(e);
    IoReleaseCancelSpinLock(irql);
    if (irp != nullptr) {
        Complete(irp, STATUS_SUCCESS, kHeaderBytes, kFrameBoost);
    }
}

void VC_ResetStream(Ext* e) {
    if (e->StreamState == 2) {
        e->Callbacks.StreamStop(e);
        e->StreamState = 1;
    }
    CompleteAll(&e->BufferRequests, STATUS_SUCCESS, false, 0);
    KIRQL irql;
    IoAcquireCancelSpinLock(&irql);
    const ULONG skips = e->SkipCount;
    e->SkipCount = 0;
    IoReleaseCancelSpinLock(irql);
    CompleteAll(&e->WaitErrorRequests, STATUS_SUCCESS, true, skips);
    VC_CompleteParked(e);
}

void VC_CancelQueued(Ext* e) {
    CompleteAll(&e->WaitErrorRequests, STATUS_CANCELLED, false, 0);
    CompleteAll(&e->BufferRequests, STATUS_CANCELLED, false, 0);
    VC_CompleteParked(e);
}

void VC_Close(Ext* e) {
    VC_CancelQueued(e);
    KIRQL irql;
    KeAcquireSpinLock(&e->CaptureLock, &irql);
    PVOID buffer = e->SystemFrameBuffer;
    e->SystemFrameBuffer = nullptr;
    e->SystemBufferFull = 0;
    KeReleaseSpinLock(&e->CaptureLock, irql);
    VC_FreeMem(e, buffer, 0);
    // The buffers belong to the client that set them: the miniport may take them back now.
    HW_ReleasePacketBuffers(e);
}

// ---- the deferred procedure ------------------------------------------------------------------

void VC_Deferred(PKDPC, PVOID, PVOID, PVOID SystemArgument2) {
    auto* e = static_cast<Ext*>(SystemArgument2);
    e->DeferredCallQueued = FALSE;
    if (e->SystemFrameBuffer != nullptr && e->SystemBufferFull != 0) {
        VC_ReportSkip(e); // the frame before was not taken yet
    }
    PUCHAR view = (VC_GetHWInfo(e)->FieldFlags & 0x10) ? e->CaptureView2 : e->CaptureView1;
    PIRP irp = VC_ExtractNextIrp(&e->BufferRequests, FALSE);
    if (irp == nullptr) {
        VC_ReportSkip(e);
        return;
    }
    kvx::VIDEOHDR* header = HeaderOf(irp);
    NTSTATUS status = STATUS_SUCCESS;
    ULONG_PTR information = 0;
    switch (CodeOf(irp)) {
    case kvx::IOCTL_VC_ADD_BUFFER: {
        PVOID data = MmGetSystemAddressForMdl(irp->MdlAddress);
        if (data == nullptr) {
            status = STATUS_INSUFFICIENT_RESOURCES;
            break;
        }
        KeAcquireSpinLockAtDpcLevel(&e->CaptureLock);
        const ULONG used = e->Callbacks.CaptureService(e, view, data, &header->dwTimeCaptured,
                                                       header->dwBufferLength);
        const BOOLEAN accepted = e->BlitAccepted;
        KeReleaseSpinLockFromDpcLevel(&e->CaptureLock);
        if (used != 0) {
            VC_CompleteParked(e);
            header->dwBytesUsed = used;
            information = kHeaderBytes;
        } else if (accepted) {
            Park(e, irp);
            return;
        } else {
            PutBack(e, irp);
            return;
        }
        break;
    }
    case kvx::IOCTL_VC_CAP_TO_SYSBUF: {
        KeAcquireSpinLockAtDpcLevel(&e->CaptureLock);
        ULONG used = 0;
        const bool present = e->SystemFrameBuffer != nullptr;
        if (present) {
            used = e->Callbacks.CaptureService(e, view, e->SystemFrameBuffer, &e->SystemBufferTime,
                                               static_cast<ULONG>(e->ImageSize));
            // Full only when a frame arrived: a capture that answered nothing leaves the buffer
            // free for the next one instead of offering an old frame as new.
            e->SystemBufferFull = used != 0 ? 1 : 0;
        }
        KeReleaseSpinLockFromDpcLevel(&e->CaptureLock);
        if (!present) {
            status = STATUS_INVALID_DEVICE_STATE;
        } else if (used == 0) {
            PutBack(e, irp);
            return;
        }
        break;
    }
    default:
        status = STATUS_DRIVER_INTERNAL_ERROR;
        break;
    }
    Complete(irp, status, information, kFrameBoost);
}

} // namespace kvxcap
