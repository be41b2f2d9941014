// The stand-in I/O manager: driver objects and their loading, device objects with zeroed
// extensions, symbolic links, file objects, IRPs from user mode and kernel mode, completion
// with the buffered copy-back, cancellation with the cancel spin lock, and the rundown of an
// ending process.
//
// How a request travels: the caller's thread builds the IRP (a system buffer of unzeroed pool
// for METHOD_BUFFERED, the input copied in after a probe; a locked MDL for the direct methods;
// the raw user addresses for METHOD_NEITHER), calls the dispatch routine at PASSIVE_LEVEL with
// the requester's process current, and learns the outcome from the completion. Completion may
// happen anywhere (a DPC on the thread that moved the clock, a cancel routine): it copies a
// buffered reply into the requester's memory when that process still owns it, frees the system
// buffer, unlocks and frees the MDLs, writes the overlapped record and signals the event.
//
// Lifetimes: an IRP lives until it is completed and no canceller still looks at it; a file until
// its handle is closed and its last request completed (then IRP_MJ_CLOSE); a device until it is
// deleted and its last file closed; a driver's unload waits for its devices' last files. Closes
// that become due at raised IRQL are deferred to IoRunDeferredWork, which the user-mode calls run
// where the thread holds no driver's lock.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <deque>
#include <list>
#include <mutex>
#include <new>
#include <vector>

#include "../kernel/system_internal.h"
#include "io_internal.h"
#include "ke_internal.h"
#include "platform/kernel/system.h"
#include "platform/ntddk/iomanager.h"

namespace plat {

// Keeps one locked table of drivers, devices, files and pending IRPs and moves requests through
// it. LoadDriver registers a driver and calls its entry, which may create devices; OpenFile
// resolves a name to a device. Send or IoBuildDeviceIoControlRequest prepares a record, Track
// lists it and Dispatch calls the driver, while IofCompleteRequest takes it off the list and
// delivers the result. Driver routines run with the table's lock released, because they call back
// into functions here that take it.
struct LoadedDriver {
    DRIVER_OBJECT object{};
    DRIVER_EXTENSION extension{};
    std::u16string driverName;
    std::u16string serviceName;
    HANDLE image = nullptr;
    DriverState state = DriverState::Running;
};

namespace io {
namespace {

constexpr ULONG kDeviceTag = MakeTag('D', 'e', 'v', 'i');
constexpr ULONG kIrpTag = MakeTag('I', 'r', 'p', ' ');
constexpr ULONG kSystemBufferTag = MakeTag('S', 'y', 's', 'B');
constexpr UCHAR SL_PENDING_RETURNED = 0x01;
// Bounds Resolve so that links pointing at each other end in a failed lookup. Eight lookups allow
// at most seven links, as the eighth must find the device.
constexpr int kMaxLinkDepth = 8;

// Lives in one pool block with the driver's extension behind it. After deletion with files still
// open it stays in IoState::devices, nameless and unlinked from its driver, until DropFile frees
// it.
struct DeviceRecord {
    DEVICE_OBJECT object{}; // first: the DEVICE_OBJECT pointer is the record's
    std::u16string name;
    LoadedDriver* driver = nullptr;
    bool deleted = false;
};

// Namespace entries of devices and symbolic links.
struct DeviceEntry final : Object {
    // The pointer does not own the record, so Resolve checks it against the device list before
    // using it.
    explicit DeviceEntry(DeviceRecord* d) : device(d) {}
    ObjectKind Kind() const override { return ObjectKind::Device; }
    DeviceRecord* device;
};

struct LinkEntry final : Object {
    explicit LinkEntry(std::u16string t) : target(std::move(t)) {}
    ObjectKind Kind() const override { return ObjectKind::SymbolicLink; }
    std::u16string target;
};

} // namespace

// The driver sees only the FILE_OBJECT; because it is the first member, ObDereferenceObject can
// cast that pointer back to the File.
struct File {
    FILE_OBJECT object{}; // first
    DeviceRecord* device = nullptr;
    KPROCESSOR_MODE mode = UserMode;
    bool overlapped = false;
    KEVENT event{};
    LONG requests = 0; // IRPs that name the file and are not completed
    bool cleanedUp = false;
    // Makes sure that one path alone sends the close. The IRP_MJ_CLOSE request itself takes
    // `requests` from 0 to 1 and back to 0 on a cleaned-up file, and without this flag its
    // completion would queue a second close.
    bool closeStarted = false;
};

namespace {

// Everything the I/O manager must remember about a request that the IRP has no place for. The
// requester is stored because completion may run while another process is current.
struct IrpRecord {
    IRP irp{}; // first
    IO_STACK_LOCATION stack{};
    File* file = nullptr;
    ProcessId requester = kSystemProcess;
    bool kernelRequest = false;
    bool ownsSystemBuffer = false;
    bool copyBack = false; // a buffered reply goes to `replyTo`
    PVOID replyTo = nullptr;
    ULONG replyLength = 0;
    void* overlapped = nullptr;
    PKEVENT event = nullptr;
    // Holds what the sender passed along, until completion has signalled the event.
    std::shared_ptr<void> keepAlive;
    PIO_STATUS_BLOCK kernelIosb = nullptr;
    // Shared with the waiter, which reads the result here after the record itself may have been
    // freed.
    std::shared_ptr<Completion> completion;
    // The initial reference belongs to completion, or to Discard when the request is never sent.
    // Dispatch and CancelWhere add their own for as long as they look at the record.
    std::atomic<int> refs{1};
    bool completed = false; // under the I/O lock
};

// The lock guards these lists, the files' request counts and close flags, and the devices'
// reference counts. It is not recursive, so no path may hold it while calling a driver.
struct IoState {
    std::mutex lock;
    std::list<IrpRecord*> pending;
    std::vector<DeviceRecord*> devices;
    std::vector<File*> files;
    std::deque<File*> closesDue;
    std::vector<std::shared_ptr<LoadedDriver>> drivers;
};

IoState& State() {
    static IoState state;
    return state;
}

KSPIN_LOCK gCancelLock = 0;

void Violation(const char* format, unsigned a = 0) {
    char text[200];
    std::snprintf(text, sizeof text, format, a);
    ReportViolation(text);
}

IrpRecord* RecordOf(PIRP irp) {
    return reinterpret_cast<IrpRecord*>(irp);
}

// The record was built in pool memory with placement new, so the last reference runs the
// destructor by hand before the block goes back.
void Release(IrpRecord* rec) {
    if (rec->refs.fetch_sub(1) == 1) {
        rec->~IrpRecord();
        PoolFree(rec);
    }
}

// The entry LoadDriver puts in each slot of the dispatch table. It completes the IRP as well as
// returning the status, as Dispatch demands of any routine that does not return STATUS_PENDING.
NTSTATUS InvalidDeviceRequest(PDEVICE_OBJECT, PIRP irp) {
    irp->IoStatus.Status = STATUS_INVALID_DEVICE_REQUEST;
    irp->IoStatus.Information = 0;
    IofCompleteRequest(irp, IO_NO_INCREMENT);
    return STATUS_INVALID_DEVICE_REQUEST;
}

IrpRecord* AllocateIrp() {
    void* memory = PoolAllocate(sizeof(IrpRecord), kIrpTag, true);
    if (memory == nullptr) {
        return nullptr;
    }
    auto* rec = new (memory) IrpRecord;
    rec->irp.Size = sizeof(IRP);
    // There is one stack location per IRP, so a driver that passes the request on shares it with
    // the next driver.
    rec->irp.StackCount = 1;
    rec->irp.CurrentLocation = 1;
    rec->irp.Tail.Overlay.CurrentStackLocation = &rec->stack;
    // The thread that builds the IRP is noted for CancelThreadRequests, which compares against it.
    rec->irp.Tail.Overlay.Thread = KeGetCurrentThread();
    rec->irp.IoStatus.Status = STATUS_PENDING;
    rec->completion = std::make_shared<Completion>();
    return rec;
}

// Frees what the I/O manager attached to an IRP that never reached a driver.
void Discard(IrpRecord* rec) {
    if (rec->ownsSystemBuffer) {
        PoolFree(rec->irp.AssociatedIrp.SystemBuffer);
    }
    for (PMDL mdl = rec->irp.MdlAddress; mdl != nullptr;) {
        // Read first, because IoFreeMdl releases the descriptor that holds the link. The lock flag
        // is tested because locking may be the very step that failed.
        PMDL next = mdl->Next;
        if (mdl->MdlFlags & MDL_PAGES_LOCKED) {
            MmUnlockPages(mdl);
        }
        IoFreeMdl(mdl);
        mdl = next;
    }
    rec->irp.MdlAddress = nullptr;
    Release(rec);
}

// Follows links from `name` to a device; null when a name is missing, the object is of another
// type or the chain is too long. The caller holds the I/O lock, since the device list is read.
DeviceRecord* Resolve(IoState& s, std::u16string_view name) {
    std::u16string current(name);
    for (int depth = 0; depth < kMaxLinkDepth; ++depth) {
        std::shared_ptr<Object> object = NamespaceLookup(current);
        if (!object) {
            return nullptr;
        }
        if (object->Kind() == ObjectKind::Device) {
            auto* entry = dynamic_cast<DeviceEntry*>(object.get());
            if (entry == nullptr) {
                return nullptr;
            }
            DeviceRecord* d = entry->device;
            // A name can be found before IoCreateDevice has listed its device; such a device
            // counts as absent.
            return std::find(s.devices.begin(), s.devices.end(), d) != s.devices.end() ? d
                                                                                       : nullptr;
        }
        auto* link = dynamic_cast<LinkEntry*>(object.get());
        if (link == nullptr) {
            return nullptr;
        }
        current = link->target;
    }
    return nullptr;
}

// Calls the driver at PASSIVE_LEVEL; the thread's previous mode is the request's.
NTSTATUS Dispatch(IrpRecord* rec) {
    DeviceRecord* d = reinterpret_cast<DeviceRecord*>(rec->stack.DeviceObject);
    PDRIVER_DISPATCH routine = d->object.DriverObject->MajorFunction[rec->stack.MajorFunction];
    // Saved and restored around the call, because a driver may send a kernel-mode request from
    // inside a user-mode one and must find its own previous mode afterwards.
    const KPROCESSOR_MODE previous = ExGetPreviousMode();
    ke::SetPreviousMode(rec->irp.RequestorMode);
    const KIRQL before = ThreadIrql();
    rec->refs.fetch_add(1); // the sender looks at the record after the call
    const NTSTATUS status = routine(&d->object, &rec->irp);
    if (ThreadIrql() != before) {
        Violation("a dispatch routine returned at IRQL %u", ThreadIrql());
        // The old level is put back after the report so that the fault does not spread to the
        // caller's later calls.
        SetThreadIrql(before);
    }
    ke::SetPreviousMode(previous);
    bool completed;
    {
        std::lock_guard guard(State().lock);
        // Read under the lock because another thread may be completing the request at this moment.
        completed = rec->completed;
    }
    if (status == STATUS_PENDING) {
        // A request already completed passes without the pending mark, so this reports only one
        // that is still outstanding and unmarked.
        if (!completed && !(rec->stack.Control & SL_PENDING_RETURNED)) {
            Violation("a dispatch routine returned STATUS_PENDING without IoMarkIrpPending "
                      "(major function %u)",
                      rec->stack.MajorFunction);
        }
    } else if (!completed) {
        Violation("a dispatch routine returned a status without completing the request "
                  "(major function %u)",
                  rec->stack.MajorFunction);
    }
    Release(rec);
    return status;
}

// Registers the IRP as pending and counts it on its file.
void Track(IrpRecord* rec) {
    IoState& s = State();
    std::lock_guard guard(s.lock);
    // Has to happen before the driver is called: it may complete the request inside its dispatch
    // routine, and completion removes the record from this list and lowers the file's count.
    s.pending.push_back(rec);
    if (rec->file) {
        ++rec->file->requests;
    }
}

// The caller holds the I/O lock; this function changes the device list without taking it.
void FreeDevice(DeviceRecord* d) {
    IoState& s = State();
    s.devices.erase(std::remove(s.devices.begin(), s.devices.end(), d), s.devices.end());
    d->~DeviceRecord();
    PoolFree(d);
}

// Reads reference counts along the driver's own device chain, so the caller holds the I/O lock.
bool DriverHasOpenDevices(const LoadedDriver& driver) {
    for (PDEVICE_OBJECT dev = driver.object.DeviceObject; dev != nullptr; dev = dev->NextDevice) {
        if (dev->ReferenceCount > 0) {
            return true;
        }
    }
    return false;
}

// Must be called without the I/O lock, because the unload routine calls IoDeleteDevice, which
// takes it. The image is unloaded only after that routine has returned from its code.
void RunUnload(LoadedDriver& driver) {
    ProcessScope scope(kSystemProcess);
    driver.object.DriverUnload(&driver.object);
    if (driver.object.DeviceObject != nullptr) {
        ReportViolation("a driver's unload routine left a device object behind");
    }
    UnloadImage(driver.image);
    driver.image = nullptr;
    driver.state = DriverState::Unloaded;
}

// Sends a request of the file's that carries no buffers (CREATE, CLEANUP, CLOSE) from the calling
// thread and, when `wait`, waits for it; its status (STATUS_PENDING when not waited for), or
// STATUS_INSUFFICIENT_RESOURCES without an IRP.
NTSTATUS SendFileRequest(File* file, UCHAR major, KPROCESSOR_MODE mode, bool wait) {
    IrpRecord* rec = AllocateIrp();
    if (rec == nullptr) {
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    rec->file = file;
    rec->requester = CurrentProcess();
    rec->irp.RequestorMode = mode;
    rec->stack.MajorFunction = major;
    rec->stack.FileObject = &file->object;
    rec->stack.DeviceObject = &file->device->object;
    // Copied before the send, since the record may be freed by the time Dispatch returns.
    std::shared_ptr<Completion> completion = rec->completion;
    Track(rec);
    Dispatch(rec);
    if (!wait) {
        return STATUS_PENDING;
    }
    WaitForCompletion(completion);
    return completion->status;
}

// Drops the file: its device loses the reference, a deleted device goes with its last file, and a
// driver whose unload waited for it is unloaded.
void DropFile(File* file) {
    IoState& s = State();
    LoadedDriver* unload = nullptr;
    {
        std::lock_guard guard(s.lock);
        DeviceRecord* d = file->device;
        --d->object.ReferenceCount;
        s.files.erase(std::remove(s.files.begin(), s.files.end(), file), s.files.end());
        // Fetched before FreeDevice, which may destroy the record it is read from.
        LoadedDriver* driver = d->driver;
        if (d->deleted && d->object.ReferenceCount == 0) {
            FreeDevice(d);
        }
        if (driver->state == DriverState::UnloadPending && !DriverHasOpenDevices(*driver)) {
            // Only noted here; the unload runs below, after the lock is released. An example is
            // UnloadDriver called with one file open: it leaves the state at UnloadPending, and
            // closing that file brings the count to 0 and starts the unload.
            unload = driver;
        }
    }
    // Matches the allocation in OpenFile, which constructs the File inside a char array.
    file->~File();
    delete[] reinterpret_cast<char*>(file);
    if (unload != nullptr) {
        RunUnload(*unload);
    }
}

// Sends IRP_MJ_CLOSE and drops the file.
void FinishClose(File* file) {
    SendFileRequest(file, IRP_MJ_CLOSE, KernelMode, false);
    DropFile(file);
}

} // namespace

// ---- files and requests ----------------------------------------------------------------------

NTSTATUS OpenFile(std::u16string_view name, KPROCESSOR_MODE mode, bool overlapped, File** out) {
    // Lookup, checks and the new reference are one step under the lock, so the device cannot be
    // freed and two openers cannot both pass the exclusive check. IRP_MJ_CREATE follows with the
    // lock released.
    IoState& s = State();
    File* file = nullptr;
    {
        std::lock_guard guard(s.lock);
        DeviceRecord* d = Resolve(s, name);
        if (d == nullptr) {
            return STATUS_OBJECT_NAME_NOT_FOUND;
        }
        // Once an unload is pending no new file may open, or the wait for the last file might not
        // end.
        if (d->driver->state != DriverState::Running) {
            return STATUS_DELETE_PENDING;
        }
        if ((d->object.Flags & DO_EXCLUSIVE) && d->object.ReferenceCount > 0) {
            return STATUS_ACCESS_DENIED;
        }
        file = new (new char[sizeof(File)]) File;
        file->object.Size = sizeof(FILE_OBJECT);
        file->object.DeviceObject = &d->object;
        file->device = d;
        file->mode = mode;
        file->overlapped = overlapped;
        KeInitializeEvent(&file->event, NotificationEvent, FALSE);
        // Counted before IRP_MJ_CREATE goes out, so that a device deleted meanwhile survives until
        // DropFile takes the reference back.
        ++d->object.ReferenceCount;
        s.files.push_back(file);
    }
    const NTSTATUS status = SendFileRequest(file, IRP_MJ_CREATE, mode, true);
    if (!NT_SUCCESS(status)) {
        DropFile(file); // a refused open gets neither CLEANUP nor CLOSE
        return status;
    }
    *out = file;
    return STATUS_SUCCESS;
}

// Sends the cleanup and waits for it, then closes at once if no request is left. With requests
// outstanding it only sets `cleanedUp`, and the completion that brings the count to 0 queues the
// close. The caller may not use the file afterwards.
void CloseFile(File* file) {
    SendFileRequest(file, IRP_MJ_CLEANUP, file->mode, true);
    bool closeNow = false;
    {
        std::lock_guard guard(State().lock);
        // Set after the cleanup request has finished, and under the same lock as the count, so
        // that either this function or the last completion sees both conditions met.
        file->cleanedUp = true;
        if (file->requests == 0 && !file->closeStarted) {
            file->closeStarted = true;
            closeNow = true;
        }
    }
    if (closeNow) {
        FinishClose(file);
    }
}

bool FileIsOverlapped(const File* file) {
    return file->overlapped;
}

PKEVENT FileEvent(File* file) {
    return &file->event;
}

// Gives the IRP the buffers its method wants: METHOD_NEITHER the caller's addresses; buffered one
// system buffer of unzeroed pool for input and reply (the input copied in, from a user-mode caller
// through a probe); the direct methods the input in a system buffer and the other buffer in an
// MDL locked against the caller. The caller discards the IRP when this fails.
NTSTATUS AttachBuffers(IrpRecord* rec, const Request& request, ULONG method, KPROCESSOR_MODE mode) {
    IO_STACK_LOCATION& stack = rec->stack;
    if (method == METHOD_NEITHER) {
        stack.Parameters.DeviceIoControl.Type3InputBuffer = request.input;
        rec->irp.UserBuffer = request.major == IRP_MJ_WRITE ? request.input : request.output;
        return STATUS_SUCCESS;
    }
    const bool transfer = request.major == IRP_MJ_READ || request.major == IRP_MJ_WRITE;
    const bool direct = method == METHOD_IN_DIRECT || method == METHOD_OUT_DIRECT;
    // Buffered control requests share one buffer for both directions, so 16 bytes in and 64 out
    // take 64. A direct control request needs only its 16 input bytes here, a buffered read or
    // write its transfer length, and a direct transfer none.
    const ULONG bytes = !transfer ? (direct ? request.inputLength
                                            : std::max(request.inputLength, request.outputLength))
                                  : (direct ? 0 : stack.Parameters.Read.Length);
    if (bytes != 0) {
        void* buffer = ExAllocatePoolWithTag(NonPagedPool, bytes, kSystemBufferTag);
        if (buffer == nullptr) {
            return STATUS_INSUFFICIENT_RESOURCES;
        }
        rec->irp.AssociatedIrp.SystemBuffer = buffer;
        // Set before the copy, so that Discard frees the buffer if the caller's input turns out to
        // be unreadable.
        rec->ownsSystemBuffer = true;
        const ULONG in = request.major == IRP_MJ_READ ? 0 : request.inputLength;
        if (in != 0) {
            if (mode == KernelMode) {
                std::memcpy(buffer, request.input, in);
            } else if (!NT_SUCCESS(ProbeAndCopyIn(buffer, request.input, in))) {
                return STATUS_ACCESS_VIOLATION;
            }
        }
    }
    // Arranges the copy that IofCompleteRequest makes later. Writes have no reply, and with the
    // direct methods the driver reaches the caller's memory through the MDL.
    if (!direct && request.major != IRP_MJ_WRITE) {
        rec->copyBack = true;
        rec->replyTo = request.output;
        rec->replyLength = request.outputLength;
    }
    PVOID mdlBuffer = request.major == IRP_MJ_WRITE ? request.input : request.output;
    const ULONG mdlLength =
        request.major == IRP_MJ_WRITE ? request.inputLength : request.outputLength;
    if (direct && mdlLength != 0) {
        // Passing the IRP hangs the MDL on its MdlAddress, where Discard and completion find it; a
        // failure below therefore needs no cleanup here.
        PMDL mdl = IoAllocateMdl(mdlBuffer, mdlLength, FALSE, FALSE, &rec->irp);
        if (mdl == nullptr) {
            return STATUS_INSUFFICIENT_RESOURCES;
        }
        try {
            // Reports failure by raising an exception, which becomes a status here.
            // METHOD_OUT_DIRECT demands write access because the driver fills the buffer; for
            // METHOD_IN_DIRECT read access is enough.
            MmProbeAndLockPages(mdl, mode,
                                method == METHOD_OUT_DIRECT ? IoWriteAccess : IoReadAccess);
        } catch (const NtException&) {
            return STATUS_ACCESS_VIOLATION;
        }
    }
    return STATUS_SUCCESS;
}

// Builds and sends one read, write or control request on an open file. `completion` is filled only
// when the request reaches the driver, so a caller must not wait on it after an earlier failure.
NTSTATUS Send(File* file, const Request& request, std::shared_ptr<Completion>* completion) {
    IrpRecord* rec = AllocateIrp();
    if (rec == nullptr) {
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    DeviceRecord* d = file->device;
    rec->file = file;
    rec->requester = CurrentProcess();
    rec->irp.RequestorMode = file->mode;
    rec->overlapped = request.overlapped;
    rec->event = request.event;
    rec->keepAlive = request.keepAlive;
    IO_STACK_LOCATION& stack = rec->stack;
    stack.MajorFunction = request.major;
    stack.FileObject = &file->object;
    stack.DeviceObject = &d->object;

    ULONG method;
    if (request.major == IRP_MJ_DEVICE_CONTROL) {
        stack.Parameters.DeviceIoControl.IoControlCode = request.code;
        stack.Parameters.DeviceIoControl.InputBufferLength = request.inputLength;
        stack.Parameters.DeviceIoControl.OutputBufferLength = request.outputLength;
        method = METHOD_FROM_CTL_CODE(request.code);
    } else {
        stack.Parameters.Read.Length =
            request.major == IRP_MJ_READ ? request.outputLength : request.inputLength;
        // For reads and writes the device's flags choose the method, and DO_BUFFERED_IO wins when
        // both are set. A direct read maps to METHOD_OUT_DIRECT, since the driver writes into the
        // caller's buffer.
        method = (d->object.Flags & DO_BUFFERED_IO) ? METHOD_BUFFERED
                 : (d->object.Flags & DO_DIRECT_IO)
                     ? (request.major == IRP_MJ_READ ? METHOD_OUT_DIRECT : METHOD_IN_DIRECT)
                     : METHOD_NEITHER;
    }

    // The I/O manager touches the caller's buffers only after probing them.
    const bool user = file->mode == UserMode;
    // A zero length skips its probe, so a null pointer is accepted with it. The check covers
    // METHOD_NEITHER as well, where the driver gets the addresses unchanged.
    if (user && ((request.inputLength && !ProbeForRead(request.input, request.inputLength)) ||
                 (request.outputLength && !ProbeForWrite(request.output, request.outputLength)))) {
        Discard(rec);
        return STATUS_ACCESS_VIOLATION;
    }
    const NTSTATUS attached = AttachBuffers(rec, request, method, file->mode);
    if (!NT_SUCCESS(attached)) {
        Discard(rec);
        return attached;
    }
    *completion = rec->completion;
    // From here on completion releases the record; calling Discard after this point would free it
    // twice.
    Track(rec);
    return Dispatch(rec);
}

void WaitForCompletion(const std::shared_ptr<Completion>& completion) {
    // Completion sets `done` under this same lock and notifies afterwards, so a wake-up cannot
    // slip between the test and the sleep.
    std::unique_lock guard(ke::DispatcherLock());
    ke::Wait(
        guard, [&] { return completion->done; }, kClockNever);
}

namespace {

// Cancels every pending request that `match` selects; a request may complete meanwhile.
template <typename Match> void CancelWhere(Match match) {
    std::vector<IrpRecord*> chosen;
    {
        IoState& s = State();
        std::lock_guard guard(s.lock);
        for (IrpRecord* rec : s.pending) {
            if (match(*rec)) {
                // Keeps the record alive if the request completes between this selection and the
                // cancel below.
                rec->refs.fetch_add(1);
                chosen.push_back(rec);
            }
        }
    }
    for (IrpRecord* rec : chosen) {
        // Done after the I/O lock is released, because a cancel routine usually completes the
        // request and completion takes that lock.
        IoCancelIrp(&rec->irp);
        Release(rec);
    }
}

} // namespace

// Takes both conditions: requests other threads sent on the same file stay pending.
void CancelThreadRequests(File* file) {
    const PKTHREAD self = KeGetCurrentThread();
    CancelWhere([&](const IrpRecord& rec) {
        return rec.file == file && rec.irp.Tail.Overlay.Thread == self;
    });
}

} // namespace io

// ---- driver loading
// ------------------------------------------------------------------------------

using namespace io;

NTSTATUS LoadDriver(std::u16string_view imagePath, std::u16string_view serviceName,
                    DriverRef* out) {
    HANDLE image = LoadImage(imagePath);
    if (image == nullptr) {
        return STATUS_OBJECT_NAME_NOT_FOUND;
    }
    auto entry = reinterpret_cast<PDRIVER_INITIALIZE>(FindImageExport(image, "DriverEntry"));
    if (entry == nullptr) {
        UnloadImage(image);
        return STATUS_INVALID_IMAGE_FORMAT;
    }
    auto driver = std::make_shared<LoadedDriver>();
    driver->image = image;
    driver->serviceName = serviceName;
    driver->driverName = u"\\Driver\\" + std::u16string(serviceName);
    driver->object.Size = sizeof(DRIVER_OBJECT);
    driver->object.DriverExtension = &driver->extension;
    driver->extension.DriverObject = &driver->object;
    // A UNICODE_STRING only points at its text, so the names live in LoadedDriver for as long as
    // the objects do.
    RtlInitUnicodeString(&driver->object.DriverName, driver->driverName.c_str());
    RtlInitUnicodeString(&driver->extension.ServiceKeyName, driver->serviceName.c_str());
    driver->object.DriverInit = entry;
    // Filled before DriverEntry runs, so that functions the driver does not set still complete
    // their requests.
    for (PDRIVER_DISPATCH& routine : driver->object.MajorFunction) {
        routine = InvalidDeviceRequest;
    }
    {
        IoState& s = State();
        std::lock_guard guard(s.lock);
        // Must precede the call of DriverEntry, because IoCreateDevice accepts only driver objects
        // it finds in this list.
        s.drivers.push_back(driver);
    }
    std::u16string registryPath = u"\\REGISTRY\\MACHINE\\" + std::u16string(kServicesPath) + u"\\" +
                                  std::u16string(serviceName);
    UNICODE_STRING path;
    // `path` refers to the local string, so it is valid only during DriverEntry; a driver that
    // needs it later has to copy it.
    RtlInitUnicodeString(&path, registryPath.c_str());
    NTSTATUS status;
    {
        ProcessScope scope(kSystemProcess);
        status = entry(&driver->object, &path);
    }
    if (!NT_SUCCESS(status)) {
        if (driver->object.DeviceObject != nullptr) {
            ReportViolation("a driver whose DriverEntry failed left a device object behind");
        }
        UnloadImage(image);
        driver->image = nullptr;
        driver->state = DriverState::Unloaded;
        IoState& s = State();
        std::lock_guard guard(s.lock);
        // A failed driver is forgotten altogether, and `out` stays untouched.
        s.drivers.erase(std::remove(s.drivers.begin(), s.drivers.end(), driver), s.drivers.end());
        return status;
    }
    *out = driver;
    return STATUS_SUCCESS;
}

NTSTATUS UnloadDriver(const DriverRef& driver, DriverState* state) {
    // A repeated unload is no error: it reports the present state, UnloadPending or Unloaded, and
    // does nothing more.
    if (!driver || driver->state != DriverState::Running) {
        *state = driver ? driver->state : DriverState::Unloaded;
        return STATUS_SUCCESS;
    }
    if (driver->object.DriverUnload == nullptr) {
        *state = DriverState::Running;
        return STATUS_INVALID_DEVICE_REQUEST;
    }
    bool now;
    {
        std::lock_guard guard(State().lock);
        // Counting the open devices and marking the unload pending happen under one lock, so a
        // file dropped at the same time is either counted here or sees the mark in DropFile.
        now = !DriverHasOpenDevices(*driver);
        driver->state = DriverState::UnloadPending;
    }
    if (now) {
        RunUnload(*driver);
    }
    *state = driver->state;
    return STATUS_SUCCESS;
}

DriverState QueryDriverState(const DriverRef& driver) {
    std::lock_guard guard(State().lock);
    return driver ? driver->state : DriverState::Unloaded;
}

PDRIVER_OBJECT DriverObjectOf(const DriverRef& driver) {
    return driver ? &driver->object : nullptr;
}

// Takes one file at a time and closes it with the lock released, since the close calls the driver.
// The loop goes on until the queue is empty, which includes closes that become due on the way.
void IoRunDeferredWork() {
    for (;;) {
        File* file = nullptr;
        {
            IoState& s = State();
            std::lock_guard guard(s.lock);
            if (s.closesDue.empty()) {
                return;
            }
            file = s.closesDue.front();
            s.closesDue.pop_front();
        }
        FinishClose(file);
    }
}

// Deleted devices that still have open files are included.
ULONG DeviceObjectCount() {
    std::lock_guard guard(State().lock);
    return static_cast<ULONG>(State().devices.size());
}

ULONG OpenFileCount() {
    std::lock_guard guard(State().lock);
    return static_cast<ULONG>(State().files.size());
}

// Includes requests from IoBuildDeviceIoControlRequest that have not been passed to a driver yet.
ULONG PendingRequestCount() {
    std::lock_guard guard(State().lock);
    return static_cast<ULONG>(State().pending.size());
}

// Reads one link without following it further. A missing name or an object of another kind gives
// an empty string.
std::u16string SymbolicLinkTarget(std::u16string_view link) {
    std::shared_ptr<Object> object = NamespaceLookup(link);
    auto* entry = dynamic_cast<LinkEntry*>(object.get());
    return entry ? entry->target : std::u16string();
}

namespace internal {

void IoProcessExit(ProcessId pid) {
    // Cancel routines run with the ending process current.
    ProcessScope scope(pid);
    CancelWhere([&](const IrpRecord& rec) { return rec.requester == pid; });
    Win32ProcessExit(pid);
    ServiceManagerProcessExit(pid);
    // Comes last so that closes made due by the completions above are sent before the exit is
    // done.
    IoRunDeferredWork();
}

void ResetIoManager() {
    IoState& s = State();
    std::lock_guard guard(s.lock);
    // Everything still alive belongs to the boot that ends: it is forgotten, not run down. Pool
    // blocks stay counted, so a test that leaked requests or devices still sees them.
    s.pending.clear();
    s.devices.clear();
    s.files.clear();
    s.closesDue.clear();
    s.drivers.clear();
    gCancelLock = 0;
    ResetResources();
    ResetWin32();
}

} // namespace internal
} // namespace plat

using namespace plat;
using namespace plat::io;

// ---- devices and links
// ---------------------------------------------------------------------------

NTSTATUS IoCreateDevice(PDRIVER_OBJECT DriverObject, ULONG DeviceExtensionSize,
                        PUNICODE_STRING DeviceName, DEVICE_TYPE DeviceType,
                        ULONG DeviceCharacteristics, BOOLEAN Exclusive,
                        PDEVICE_OBJECT* DeviceObject) {
    if (DriverObject == nullptr || DeviceObject == nullptr) {
        return STATUS_INVALID_PARAMETER;
    }
    LoadedDriver* driver = nullptr;
    {
        IoState& s = State();
        std::lock_guard guard(s.lock);
        for (const auto& loaded : s.drivers) {
            if (&loaded->object == DriverObject) {
                driver = loaded.get();
            }
        }
    }
    if (driver == nullptr) {
        Violation("IoCreateDevice with a driver object the I/O manager did not create");
        return STATUS_INVALID_PARAMETER;
    }
    // Rounds the record's size up to a multiple of 8 so that the extension behind it starts
    // aligned: 201 becomes 208, and 208 stays 208.
    constexpr SIZE_T kHeader = (sizeof(DeviceRecord) + 7) & ~SIZE_T{7};
    void* memory = PoolAllocate(kHeader + DeviceExtensionSize, kDeviceTag, true);
    if (memory == nullptr) {
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    auto* d = new (memory) DeviceRecord;
    d->driver = driver;
    d->object.Size = static_cast<USHORT>(sizeof(DEVICE_OBJECT) + DeviceExtensionSize);
    d->object.DriverObject = DriverObject;
    d->object.DeviceType = DeviceType;
    d->object.Characteristics = DeviceCharacteristics;
    d->object.Flags = Exclusive ? DO_EXCLUSIVE : 0;
    d->object.StackSize = 1;
    d->object.DeviceExtension =
        DeviceExtensionSize ? static_cast<BYTE*>(memory) + kHeader : nullptr;
    if (DeviceName != nullptr && DeviceName->Length != 0) {
        d->name.assign(DeviceName->Buffer, DeviceName->Length / sizeof(WCHAR));
        // Done before the device is linked anywhere, so that a name already taken only costs the
        // memory to be given back.
        const NTSTATUS inserted = NamespaceInsert(d->name, std::make_shared<DeviceEntry>(d));
        if (!NT_SUCCESS(inserted)) {
            d->~DeviceRecord();
            PoolFree(memory);
            return inserted;
        }
    }
    IoState& s = State();
    std::lock_guard guard(s.lock);
    // New devices go to the head of the driver's chain, so walking it meets the newest first.
    d->object.NextDevice = DriverObject->DeviceObject;
    DriverObject->DeviceObject = &d->object;
    s.devices.push_back(d);
    *DeviceObject = &d->object;
    return STATUS_SUCCESS;
}

// Removes the name and the driver's link at once, so new opens fail, but frees the record only
// when no file refers to it. A second call for a device that is still open is reported.
void IoDeleteDevice(PDEVICE_OBJECT DeviceObject) {
    auto* d = reinterpret_cast<DeviceRecord*>(DeviceObject);
    IoState& s = State();
    std::lock_guard guard(s.lock);
    if (std::find(s.devices.begin(), s.devices.end(), d) == s.devices.end() || d->deleted) {
        Violation("IoDeleteDevice of a device that does not exist");
        return;
    }
    if (!d->name.empty()) {
        NamespaceRemove(d->name);
    }
    // Walks the address of each link instead of the device, so the head of the chain is unlinked
    // in the same way as any later entry.
    PDEVICE_OBJECT* link = &DeviceObject->DriverObject->DeviceObject;
    while (*link != nullptr && *link != DeviceObject) {
        link = &(*link)->NextDevice;
    }
    if (*link == DeviceObject) {
        *link = DeviceObject->NextDevice;
    }
    d->deleted = true;
    if (d->object.ReferenceCount == 0) {
        FreeDevice(d);
    }
}

NTSTATUS IoCreateSymbolicLink(PUNICODE_STRING SymbolicLinkName, PUNICODE_STRING DeviceName) {
    if (SymbolicLinkName == nullptr || DeviceName == nullptr || SymbolicLinkName->Length == 0) {
        return STATUS_INVALID_PARAMETER;
    }
    std::u16string link(SymbolicLinkName->Buffer, SymbolicLinkName->Length / sizeof(WCHAR));
    // The target is not looked up here; a link may be created before its device, and Resolve
    // follows it at open time.
    std::u16string target(DeviceName->Buffer, DeviceName->Length / sizeof(WCHAR));
    return NamespaceInsert(link, std::make_shared<LinkEntry>(std::move(target)));
}

NTSTATUS IoDeleteSymbolicLink(PUNICODE_STRING SymbolicLinkName) {
    if (SymbolicLinkName == nullptr) {
        return STATUS_INVALID_PARAMETER;
    }
    std::u16string link(SymbolicLinkName->Buffer, SymbolicLinkName->Length / sizeof(WCHAR));
    std::shared_ptr<Object> object = NamespaceLookup(link);
    // The kind is checked so that a device's name cannot be removed through this call.
    if (!object || object->Kind() != ObjectKind::SymbolicLink) {
        return STATUS_OBJECT_NAME_NOT_FOUND;
    }
    return NamespaceRemove(link);
}

// ---- completion and cancellation ---------------------------------------------------------------

void IofCompleteRequest(PIRP Irp, CCHAR) {
    IrpRecord* rec = RecordOf(Irp);
    if (ThreadIrql() > DISPATCH_LEVEL) {
        Violation("IoCompleteRequest at IRQL %u", ThreadIrql());
    }
    if (Irp->CancelRoutine != nullptr) {
        Violation("IoCompleteRequest of a request that still has a cancel routine");
    }
    IoState& s = State();
    {
        std::lock_guard guard(s.lock);
        if (rec->completed) {
            Violation("IoCompleteRequest of a request completed already");
            return;
        }
        // Marked and unlisted in one step, so a second completion is caught and CancelWhere can no
        // longer choose the record.
        rec->completed = true;
        s.pending.remove(rec);
    }
    const NTSTATUS status = Irp->IoStatus.Status;
    ULONG_PTR information = Irp->IoStatus.Information;
    if (status == STATUS_PENDING) {
        Violation("IoCompleteRequest with the status STATUS_PENDING");
    }

    // The buffered reply: what the driver says it wrote, never beyond the caller's buffer.
    if (rec->copyBack && !NT_ERROR(status) && information != 0) {
        if (information > rec->replyLength) {
            Violation("a request completed with %u bytes, more than the caller's buffer",
                      static_cast<unsigned>(information));
            // A driver that reports 100 bytes for a 64-byte buffer has 64 copied, and the caller
            // is told 64.
            information = rec->replyLength;
        }
        const void* from = Irp->AssociatedIrp.SystemBuffer;
        // The requester may have ended or released the memory since it sent the request; then the
        // reply is dropped. Kernel requests have no such owner to check.
        if (from != nullptr &&
            (rec->kernelRequest ||
             internal::ProcessOwnsRange(rec->requester, rec->replyTo, information, true))) {
            std::memcpy(rec->replyTo, from, information);
        }
    }
    if (NT_ERROR(status)) {
        // Failed requests report zero bytes, whatever the driver left in the field.
        information = 0;
    }
    if (rec->ownsSystemBuffer) {
        PoolFree(Irp->AssociatedIrp.SystemBuffer);
        Irp->AssociatedIrp.SystemBuffer = nullptr;
    }
    for (PMDL mdl = Irp->MdlAddress; mdl != nullptr;) {
        PMDL next = mdl->Next;
        if (mdl->MdlFlags & MDL_PAGES_LOCKED) {
            MmUnlockPages(mdl);
        }
        IoFreeMdl(mdl);
        mdl = next;
    }
    Irp->MdlAddress = nullptr;

    if (rec->overlapped != nullptr &&
        internal::ProcessOwnsRange(rec->requester, rec->overlapped, 2 * sizeof(ULONG_PTR), true)) {
        auto* words = static_cast<ULONG_PTR*>(rec->overlapped);
        // The byte count is written before the status, so a thread polling the first word finds
        // the count in place once the status has changed.
        words[1] = information;
        std::atomic_ref<ULONG_PTR>(words[0]).store(static_cast<ULONG_PTR>(status));
    }
    if (rec->kernelIosb != nullptr) {
        rec->kernelIosb->Status = status;
        rec->kernelIosb->Information = information;
    }
    {
        std::lock_guard guard(ke::DispatcherLock());
        rec->completion->status = status;
        rec->completion->information = information;
        rec->completion->done = true;
    }
    // An event given with the request takes precedence; the file's own event is set only for
    // overlapped requests without one.
    if (rec->event != nullptr) {
        KeSetEvent(rec->event, 0, FALSE);
    } else if (rec->file != nullptr && rec->overlapped != nullptr) {
        KeSetEvent(&rec->file->event, 0, FALSE);
    }
    ke::DispatcherNotify();
    rec->keepAlive.reset();

    if (File* file = rec->file) {
        std::lock_guard guard(s.lock);
        // The close is only queued, because this may run at raised IRQL or inside a driver.
        // IoRunDeferredWork sends it later.
        if (--file->requests == 0 && file->cleanedUp && !file->closeStarted) {
            file->closeStarted = true;
            s.closesDue.push_back(file);
        }
    }
    Release(rec);
}

// The exchange decides who owns the request: of a canceller and a completing driver that both swap
// in null, only one gets the routine back, and the other must leave the request alone.
PDRIVER_CANCEL IoSetCancelRoutine(PIRP Irp, PDRIVER_CANCEL CancelRoutine) {
    return std::atomic_ref<PDRIVER_CANCEL>(const_cast<PDRIVER_CANCEL&>(Irp->CancelRoutine))
        .exchange(CancelRoutine);
}

void IoAcquireCancelSpinLock(PKIRQL Irql) {
    KeAcquireSpinLock(&gCancelLock, Irql);
}

void IoReleaseCancelSpinLock(KIRQL Irql) {
    KeReleaseSpinLock(&gCancelLock, Irql);
}

BOOLEAN IoCancelIrp(PIRP Irp) {
    KIRQL irql;
    IoAcquireCancelSpinLock(&irql);
    // Set before the routine is taken, so a driver that installs its routine and then reads Cancel
    // cannot miss the cancellation.
    Irp->Cancel = TRUE;
    PDRIVER_CANCEL routine = IoSetCancelRoutine(Irp, nullptr);
    // With no routine installed the request stays with the driver, which can still notice the
    // Cancel flag; FALSE tells the caller that nothing was called.
    if (routine == nullptr) {
        IoReleaseCancelSpinLock(irql);
        return FALSE;
    }
    // The routine is entered with the cancel spin lock held and has to release it with this saved
    // level.
    Irp->CancelIrql = irql;
    routine(IoGetCurrentIrpStackLocation(Irp)->DeviceObject, Irp);
    return TRUE;
}

// ---- kernel-mode requests ----------------------------------------------------------------------

NTSTATUS IoGetDeviceObjectPointer(PUNICODE_STRING ObjectName, ACCESS_MASK, PFILE_OBJECT* FileObject,
                                  PDEVICE_OBJECT* DeviceObject) {
    if (ObjectName == nullptr || FileObject == nullptr || DeviceObject == nullptr) {
        return STATUS_INVALID_PARAMETER;
    }
    File* file = nullptr;
    // Opens a real file in kernel mode, so the driver sees IRP_MJ_CREATE. The open lasts until the
    // caller passes the file object to ObDereferenceObject.
    const NTSTATUS status =
        OpenFile(std::u16string_view(ObjectName->Buffer, ObjectName->Length / sizeof(WCHAR)),
                 KernelMode, false, &file);
    if (!NT_SUCCESS(status)) {
        return status;
    }
    *FileObject = &file->object;
    *DeviceObject = &file->device->object;
    return STATUS_SUCCESS;
}

// Only file objects are supported, and there is no count behind them: a single call closes the
// file.
void ObDereferenceObject(PVOID Object) {
    auto* file = static_cast<File*>(Object);
    {
        IoState& s = State();
        std::lock_guard guard(s.lock);
        if (std::find(s.files.begin(), s.files.end(), file) == s.files.end()) {
            Violation("ObDereferenceObject of an object that is not an open file");
            return;
        }
    }
    CloseFile(file);
}

// Builds a request that belongs to no file, so it does not hold back a close. The result arrives
// through IoStatusBlock and Event, which must stay valid until completion. Null stands for any
// failure, whether memory or buffers.
PIRP IoBuildDeviceIoControlRequest(ULONG IoControlCode, PDEVICE_OBJECT DeviceObject,
                                   PVOID InputBuffer, ULONG InputBufferLength, PVOID OutputBuffer,
                                   ULONG OutputBufferLength, BOOLEAN InternalDeviceIoControl,
                                   PKEVENT Event, PIO_STATUS_BLOCK IoStatusBlock) {
    IrpRecord* rec = AllocateIrp();
    if (rec == nullptr) {
        return nullptr;
    }
    rec->kernelRequest = true;
    rec->irp.RequestorMode = KernelMode;
    rec->event = Event;
    rec->kernelIosb = IoStatusBlock;
    IO_STACK_LOCATION& stack = rec->stack;
    stack.MajorFunction =
        InternalDeviceIoControl ? IRP_MJ_INTERNAL_DEVICE_CONTROL : IRP_MJ_DEVICE_CONTROL;
    stack.DeviceObject = DeviceObject;
    stack.Parameters.DeviceIoControl.IoControlCode = IoControlCode;
    stack.Parameters.DeviceIoControl.InputBufferLength = InputBufferLength;
    stack.Parameters.DeviceIoControl.OutputBufferLength = OutputBufferLength;
    Request request;
    request.major = stack.MajorFunction;
    request.code = IoControlCode;
    request.input = InputBuffer;
    request.inputLength = InputBufferLength;
    request.output = OutputBuffer;
    request.outputLength = OutputBufferLength;
    if (!NT_SUCCESS(AttachBuffers(rec, request, METHOD_FROM_CTL_CODE(IoControlCode), KernelMode))) {
        Discard(rec);
        return nullptr;
    }
    // Listed already when built, so the caller is expected to send it; only completion takes it
    // off again.
    Track(rec);
    return &rec->irp;
}

NTSTATUS IofCallDriver(PDEVICE_OBJECT DeviceObject, PIRP Irp) {
    IrpRecord* rec = RecordOf(Irp);
    // Overwrites the device in the single stack location, so a driver forwarding the request loses
    // its own entry there. The sender must not read the IRP after this call, as completion may
    // have freed it.
    rec->stack.DeviceObject = DeviceObject;
    return Dispatch(rec);
}
