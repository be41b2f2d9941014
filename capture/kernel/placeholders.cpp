// Placeholders for the capture driver's request side and the hardware callbacks that serve
// requests; the capture request work (control codes, queues, deferred procedure, hardware layer,
// video port) replaces them. Until then the device opens and closes, refuses every control code
// with STATUS_INVALID_DEVICE_REQUEST, and no request can be queued, so the deferred procedure and
// the close have nothing to complete.
#include "kvxcap.h"

namespace kvxcap {

namespace {

using Ext = VC_DeviceExtension;

BOOLEAN Refuse(Ext*) {
    return FALSE;
}
BOOLEAN RefuseRecord(Ext*, PVOID) {
    return FALSE;
}
BOOLEAN RefuseValue(Ext*, ULONG) {
    return FALSE;
}
BOOLEAN RefuseRectangle(Ext*, PRECTL) {
    return FALSE;
}
BOOLEAN RefuseSwitch(Ext*, BOOLEAN) {
    return FALSE;
}
ULONG Nothing(Ext*) {
    return 0;
}
ULONG NoFrame(Ext*, PUCHAR, PVOID, PULONG, ULONG) {
    return 0;
}
// Slot 22 at unload: no translate table can exist before the format is configurable.
BOOLEAN NothingToClean(Ext*) {
    return TRUE;
}

} // namespace

const VC_CallbackTable kHardwareCallbacks = {
    Refuse,                  // 0 DeviceOpen
    NothingToClean,          // 1 DeviceClose
    RefuseRecord,            // 2 ConfigFormat
    RefuseRecord,            // 3 ConfigDisplay
    RefuseRecord,            // 4 ConfigSource
    Nothing,                 // 5 GetOverlayMode
    RefuseRecord,            // 6 SetKeyRGB
    RefuseValue,             // 7 SetKeyPalIdx
    RefuseRecord,            // 8 SetOverlayRects
    RefuseRectangle,         // 9 SetOverlayOffset
    Nothing,                 // 10 GetKeyColour
    RefuseSwitch,            // 11 Capture
    RefuseSwitch,            // 12 Overlay
    RefuseValue,             // 13 StreamInit
    Refuse,                  // 14 StreamFini
    Refuse,                  // 15 StreamStart
    Refuse,                  // 16 StreamStop
    Nothing,                 // 17 StreamGetPosition
    HW_InterruptAcknowledge, // 18 InterruptAcknowledge
    NoFrame,                 // 19 CaptureService
    NoFrame,                 // 20 CaptureFrame
    RefuseRecord,            // 21 DrawFrame
    NothingToClean,          // 22 Cleanup
};

NTSTATUS VC_Dispatch(PDEVICE_OBJECT, PIRP Irp) {
    const UCHAR major = IoGetCurrentIrpStackLocation(Irp)->MajorFunction;
    const NTSTATUS status =
        major == IRP_MJ_DEVICE_CONTROL ? STATUS_INVALID_DEVICE_REQUEST : STATUS_SUCCESS;
    Irp->IoStatus.Status = status;
    Irp->IoStatus.Information = 0;
    IoCompleteRequest(Irp, IO_NO_INCREMENT);
    return status;
}

// Without queued requests a due frame has nowhere to go; the flag lets the next one queue.
void VC_Deferred(PKDPC, PVOID, PVOID, PVOID SystemArgument2) {
    static_cast<VC_DeviceExtension*>(SystemArgument2)->DeferredCallQueued = FALSE;
}

void VC_Close(VC_DeviceExtension*) {}

} // namespace kvxcap
