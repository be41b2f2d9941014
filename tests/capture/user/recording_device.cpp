// The scripted test device; see recording_device.h.
#include "tests/capture/user/recording_device.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/kernel/system.h"

namespace kvxtest {

namespace {

struct PendingIrp {
    PIRP irp;
    // A copy taken at dispatch; Complete() takes the output room from it and Pending() hands it to
    // the test.
    RecordedRequest request;
};

struct State {
    // Guards the handler and both lists. It is released before the handler runs and before an IRP
    // is completed.
    std::mutex lock;
    std::u16string device, link;
    bool exclusive = false;
    std::function<Answer(const RecordedRequest&)> handler;
    std::vector<RecordedRequest> requests;
    std::vector<PendingIrp> pending;
    PDEVICE_OBJECT object = nullptr;
};

// A function-local static, built on first use, so the driver routines and the static
// RecordingDevice methods share one state.
State& S() {
    static State state;
    return state;
}

// Copies at most `room` bytes: 8 bytes of output into a room of 4 copies 4 and reports 4. A
// failing status reports 0 bytes. The IRP must already be off the pending list and must not be
// touched afterwards.
void Finish(PIRP irp, NTSTATUS status, const std::vector<BYTE>& output, ULONG room) {
    const ULONG bytes = std::min<ULONG>(static_cast<ULONG>(output.size()), room);
    if (bytes != 0) {
        std::memcpy(irp->AssociatedIrp.SystemBuffer, output.data(), bytes);
    }
    irp->IoStatus.Status = status;
    irp->IoStatus.Information = NT_SUCCESS(status) ? bytes : 0;
    IoCompleteRequest(irp, IO_NO_INCREMENT);
}

// Takes the request off the pending list; false when it was not there (completed already).
bool TakePending(PIRP irp, RecordedRequest* request) {
    State& s = S();
    std::lock_guard guard(s.lock);
    auto it = std::find_if(s.pending.begin(), s.pending.end(),
                           [&](const PendingIrp& p) { return p.irp == irp; });
    if (it == s.pending.end()) {
        return false;
    }
    if (request != nullptr) {
        *request = it->request;
    }
    s.pending.erase(it);
    return true;
}

void Cancel(PDEVICE_OBJECT, PIRP irp) {
    // The routine is entered with the cancel spin lock held. It must be released before
    // TakePending() takes the state lock, because Dispatch() takes the two in the opposite order
    // and could deadlock.
    IoReleaseCancelSpinLock(irp->CancelIrql);
    if (TakePending(irp, nullptr)) {
        Finish(irp, STATUS_CANCELLED, {}, 0);
    }
}

// Completes the pending request as cancelled unless its cancel routine already runs.
void CancelPending(PIRP irp) {
    KIRQL irql;
    IoAcquireCancelSpinLock(&irql);
    // The exchange decides the race: a null result means that someone else has already claimed the
    // IRP.
    const bool ours = IoSetCancelRoutine(irp, nullptr) != nullptr;
    IoReleaseCancelSpinLock(irql);
    if (ours && TakePending(irp, nullptr)) {
        Finish(irp, STATUS_CANCELLED, {}, 0);
    }
}

NTSTATUS Dispatch(PDEVICE_OBJECT, PIRP irp) {
    PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
    irp->IoStatus.Information = 0;
    switch (stack->MajorFunction) {
    case IRP_MJ_DEVICE_CONTROL: {
        RecordedRequest request;
        request.code = stack->Parameters.DeviceIoControl.IoControlCode;
        const ULONG in = stack->Parameters.DeviceIoControl.InputBufferLength;
        const auto* buffer = static_cast<const BYTE*>(irp->AssociatedIrp.SystemBuffer);
        // Input and output share the system buffer, so the input is copied before Finish() can
        // overwrite it.
        request.input.assign(buffer, buffer + in);
        request.outputLength = stack->Parameters.DeviceIoControl.OutputBufferLength;
        std::function<Answer(const RecordedRequest&)> handler;
        {
            State& s = S();
            std::lock_guard guard(s.lock);
            // Recorded before the handler is called, so a handler that reads Requests() finds its
            // own request there.
            s.requests.push_back(request);
            // The handler is copied out and called without the lock; it may then call
            // RecordingDevice methods, which take the same non-recursive mutex.
            handler = s.handler;
        }
        const Answer answer = handler ? handler(request) : Answer{};
        if (answer.pend) {
            // Marked before it is listed, since another thread may complete the IRP as soon as the
            // locks are released. The return value must then be STATUS_PENDING.
            IoMarkIrpPending(irp);
            // Listed and cancellable in one step, so that neither a completion by the test nor a
            // cancellation finds it half queued.
            State& s = S();
            std::lock_guard guard(s.lock);
            s.pending.push_back({irp, request});
            KIRQL irql;
            IoAcquireCancelSpinLock(&irql);
            IoSetCancelRoutine(irp, Cancel);
            IoReleaseCancelSpinLock(irql);
            return STATUS_PENDING;
        }
        Finish(irp, answer.status, answer.output, request.outputLength);
        return answer.status;
    }
    case IRP_MJ_CLEANUP: {
        // Collected first and cancelled after the lock is released, because CancelPending() takes
        // the same mutex through TakePending().
        std::vector<PIRP> mine;
        {
            State& s = S();
            std::lock_guard guard(s.lock);
            for (const PendingIrp& p : s.pending) {
                if (IoGetCurrentIrpStackLocation(p.irp)->FileObject == stack->FileObject) {
                    mine.push_back(p.irp);
                }
            }
        }
        for (PIRP p : mine) {
            CancelPending(p);
        }
        break;
    }
    default:
        break;
    }
    irp->IoStatus.Status = STATUS_SUCCESS;
    IoCompleteRequest(irp, IO_NO_INCREMENT);
    return STATUS_SUCCESS;
}

void Unload(PDRIVER_OBJECT driver) {
    State& s = S();
    // RtlInitUnicodeString() only points at the characters, so this string must live until the
    // link is deleted.
    const std::u16string link = u"\\DosDevices\\" + s.link;
    UNICODE_STRING name;
    RtlInitUnicodeString(&name, link.c_str());
    IoDeleteSymbolicLink(&name);
    IoDeleteDevice(driver->DeviceObject);
    s.object = nullptr;
}

NTSTATUS DriverEntry(PDRIVER_OBJECT driver, PUNICODE_STRING) {
    State& s = S();
    const std::u16string device = u"\\Device\\" + s.device;
    const std::u16string link = u"\\DosDevices\\" + s.link;
    UNICODE_STRING deviceName, linkName;
    RtlInitUnicodeString(&deviceName, device.c_str());
    RtlInitUnicodeString(&linkName, link.c_str());
    NTSTATUS status =
        IoCreateDevice(driver, 0, &deviceName, 0x9100, 0, s.exclusive ? TRUE : FALSE, &s.object);
    if (!NT_SUCCESS(status)) {
        return status;
    }
    status = IoCreateSymbolicLink(&linkName, &deviceName);
    if (!NT_SUCCESS(status)) {
        // Unload does not run after a failed DriverEntry, so the device is deleted here.
        IoDeleteDevice(s.object);
        return status;
    }
    for (UCHAR major : {IRP_MJ_CREATE, IRP_MJ_CLEANUP, IRP_MJ_CLOSE, IRP_MJ_DEVICE_CONTROL}) {
        driver->MajorFunction[major] = Dispatch;
    }
    driver->DriverUnload = Unload;
    return STATUS_SUCCESS;
}

} // namespace

// The names are kept in the state because DriverEntry reads them from there when the image is
// loaded. Call this with no request pending: the list is emptied without completing its IRPs.
void RecordingDevice::Register(const std::u16string& image, const std::u16string& device,
                               const std::u16string& link, bool exclusive) {
    State& s = S();
    {
        std::lock_guard guard(s.lock);
        s.device = device;
        s.link = link;
        s.exclusive = exclusive;
        s.handler = nullptr;
        s.requests.clear();
        s.pending.clear();
    }
    plat::RegisterImage(
        image, plat::ImageExports{{{"DriverEntry", reinterpret_cast<PVOID>(&DriverEntry)}}});
}

// A request already being answered keeps the handler it copied; an empty function restores the
// default answer.
void RecordingDevice::SetHandler(std::function<Answer(const RecordedRequest&)> handler) {
    State& s = S();
    std::lock_guard guard(s.lock);
    s.handler = std::move(handler);
}

std::vector<RecordedRequest> RecordingDevice::Requests() {
    State& s = S();
    std::lock_guard guard(s.lock);
    return s.requests;
}

std::vector<ULONG> RecordingDevice::Codes() {
    std::vector<ULONG> codes;
    // Works on the copy that Requests() returns, so the lock is not held during the loop.
    for (const RecordedRequest& r : Requests()) {
        codes.push_back(r.code);
    }
    return codes;
}

void RecordingDevice::ClearRequests() {
    State& s = S();
    std::lock_guard guard(s.lock);
    s.requests.clear();
}

std::vector<RecordedRequest> RecordingDevice::Pending() {
    State& s = S();
    std::lock_guard guard(s.lock);
    std::vector<RecordedRequest> pending;
    for (const PendingIrp& p : s.pending) {
        pending.push_back(p.request);
    }
    return pending;
}

// The index counts from the oldest request at the time of the call. With three pending, completing
// 0 makes the former 1 the new 0.
bool RecordingDevice::Complete(std::size_t index, NTSTATUS status,
                               const std::vector<BYTE>& output) {
    PIRP irp = nullptr;
    {
        State& s = S();
        std::lock_guard guard(s.lock);
        if (index >= s.pending.size()) {
            return false;
        }
        irp = s.pending[index].irp;
    }
    KIRQL irql;
    IoAcquireCancelSpinLock(&irql);
    // Removing the cancel routine claims the IRP; null means a cancellation came first, and the
    // result is false.
    const bool ours = IoSetCancelRoutine(irp, nullptr) != nullptr;
    IoReleaseCancelSpinLock(irql);
    RecordedRequest request;
    if (!ours || !TakePending(irp, &request)) {
        return false;
    }
    Finish(irp, status, output, request.outputLength);
    return true;
}

// Polls every 200 microseconds against the steady clock; a count of 0 returns true at once.
bool RecordingDevice::WaitPending(std::size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (Pending().size() < count) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

} // namespace kvxtest
