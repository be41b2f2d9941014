// Tests of the stand-in I/O manager and the user-mode file calls, through a small test driver:
// loading, opens and closes (CLEANUP at once, CLOSE once no request holds the file), buffered
// requests that copy back only what the driver returned, overlapped requests that pend, complete
// from a DPC or are cancelled, synchronous handles that wait, the rundown of an ending process,
// kernel-mode requests, and the driver mistakes the I/O manager reports.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/kernel/clock.h"
#include "platform/kernel/system.h"
#include "platform/ntddk/iomanager.h"
#include "platform/ntddk/ntddk.h"
#include "platform/win32/win32.h"
#include "tests/platform/violations.h"

using namespace plat;

namespace testdrv {

// A small driver in testdrv is loaded through the I/O manager, and the tests reach it with the
// Win32 file calls or, in the last test, with a request built in kernel mode. Dispatch notes each
// major function in gMajors and acts on the control code: it completes the request at once, queues
// it or leaves it to a timer DPC. Queued requests end in CompleteOldest, called by a test, or in
// Cancel. The fixture loads the driver and creates a process before each test; afterwards it
// checks that no request, file or device is left.
constexpr ULONG kType = 0x9000;
constexpr ULONG IOCTL_ECHO = CTL_CODE(kType, 0x800, METHOD_BUFFERED, FILE_ANY_ACCESS);
// Fills the whole system buffer with 0x5A and reports 2 bytes.
constexpr ULONG IOCTL_SHORT = CTL_CODE(kType, 0x801, METHOD_BUFFERED, FILE_ANY_ACCESS);
// Queues the request with a cancel routine.
constexpr ULONG IOCTL_PEND = CTL_CODE(kType, 0x802, METHOD_BUFFERED, FILE_ANY_ACCESS);
// Queues the request; a DPC at a clock event 1 ms later completes it with 3 bytes of 0x77.
constexpr ULONG IOCTL_TIMER = CTL_CODE(kType, 0x803, METHOD_BUFFERED, FILE_ANY_ACCESS);
// Copies the system buffer as the driver got it into the output (shows what was not zeroed).
constexpr ULONG IOCTL_PEEK = CTL_CODE(kType, 0x804, METHOD_BUFFERED, FILE_ANY_ACCESS);
constexpr ULONG IOCTL_NEITHER = CTL_CODE(kType, 0x805, METHOD_NEITHER, FILE_ANY_ACCESS);
// Mistakes.
constexpr ULONG IOCTL_TWICE = CTL_CODE(kType, 0x810, METHOD_BUFFERED, FILE_ANY_ACCESS);
constexpr ULONG IOCTL_FORGET = CTL_CODE(kType, 0x811, METHOD_BUFFERED, FILE_ANY_ACCESS);
constexpr ULONG IOCTL_OVERRUN = CTL_CODE(kType, 0x812, METHOD_BUFFERED, FILE_ANY_ACCESS);

// Lives in the device extension, so it goes away with the device. The queue is changed only under
// the cancel spin lock. There is a single timed slot, so only one IOCTL_TIMER request may be
// outstanding at a time.
struct Extension {
    LIST_ENTRY queue;
    KDPC dpc;
    PIRP timed;
};

std::vector<UCHAR> gMajors; // every major function the driver saw, in order
std::u16string gRegistryPath;
// Set by DriverEntry and cleared by Unload. It lets CompleteOldest find the queue when a test
// calls it with no device object at hand.
PDEVICE_OBJECT gDevice = nullptr;

Extension* ExtensionOf(PDEVICE_OBJECT d) {
    return static_cast<Extension*>(d->DeviceExtension);
}

// A cancel routine is entered with the cancel spin lock held, so the entry can be unlinked before
// CompleteOldest could take it. The lock must be released, with the IRQL saved in the request,
// before the request is completed.
void Cancel(PDEVICE_OBJECT, PIRP irp) {
    RemoveEntryList(&irp->Tail.Overlay.ListEntry);
    IoReleaseCancelSpinLock(irp->CancelIrql);
    irp->IoStatus.Status = STATUS_CANCELLED;
    irp->IoStatus.Information = 0;
    IoCompleteRequest(irp, IO_NO_INCREMENT);
}

// The request is marked pending, given its cancel routine and linked under one hold of the cancel
// spin lock, so Cancel never runs on a request that is not in the list yet. Once the lock is
// released the request may be completed by others, so it is not touched again; STATUS_PENDING has
// to go with the pending mark.
NTSTATUS Queue(Extension* e, PIRP irp) {
    KIRQL irql;
    IoAcquireCancelSpinLock(&irql);
    IoMarkIrpPending(irp);
    IoSetCancelRoutine(irp, Cancel);
    InsertTailList(&e->queue, &irp->Tail.Overlay.ListEntry);
    IoReleaseCancelSpinLock(irql);
    return STATUS_PENDING;
}

// Completes the oldest queued request with `bytes` bytes of 0x77; false when none is queued.
bool CompleteOldest(ULONG bytes) {
    Extension* e = ExtensionOf(gDevice);
    KIRQL irql;
    IoAcquireCancelSpinLock(&irql);
    if (IsListEmpty(&e->queue)) {
        IoReleaseCancelSpinLock(irql);
        return false;
    }
    PIRP irp = CONTAINING_RECORD(RemoveHeadList(&e->queue), IRP, Tail.Overlay.ListEntry);
    // Clearing the cancel routine under the same lock as the removal decides who owns the request:
    // from here on Cancel can no longer be called for it, so it is completed once.
    IoSetCancelRoutine(irp, nullptr);
    IoReleaseCancelSpinLock(irql);
    // The caller must keep bytes within the system buffer. The tests pass 6 and 1 for requests
    // with 8 bytes of output.
    std::memset(irp->AssociatedIrp.SystemBuffer, 0x77, bytes);
    irp->IoStatus.Status = STATUS_SUCCESS;
    irp->IoStatus.Information = bytes;
    IoCompleteRequest(irp, IO_NO_INCREMENT);
    return true;
}

// Needs a request in the timed slot and room for 3 bytes in its buffer. The slot is emptied before
// completion, because the request no longer belongs to the driver afterwards.
void TimerDpc(PKDPC, PVOID context, PVOID, PVOID) {
    auto* e = static_cast<Extension*>(context);
    PIRP irp = e->timed;
    e->timed = nullptr;
    std::memset(irp->AssociatedIrp.SystemBuffer, 0x77, 3);
    irp->IoStatus.Status = STATUS_SUCCESS;
    irp->IoStatus.Information = 3;
    IoCompleteRequest(irp, IO_NO_INCREMENT);
}

// Serves all the major functions the driver registers. Anything but a device control succeeds with
// 0 bytes. Most control codes only set a status and a byte count and fall through to the common
// completion at the end; those that return early have completed the request themselves or left it
// open.
NTSTATUS Dispatch(PDEVICE_OBJECT device, PIRP irp) {
    PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
    gMajors.push_back(stack->MajorFunction);
    Extension* e = ExtensionOf(device);
    irp->IoStatus.Information = 0;
    NTSTATUS status = STATUS_SUCCESS;
    if (stack->MajorFunction == IRP_MJ_DEVICE_CONTROL) {
        const ULONG in = stack->Parameters.DeviceIoControl.InputBufferLength;
        const ULONG out = stack->Parameters.DeviceIoControl.OutputBufferLength;
        auto* buffer = static_cast<BYTE*>(irp->AssociatedIrp.SystemBuffer);
        switch (stack->Parameters.DeviceIoControl.IoControlCode) {
        case IOCTL_ECHO:
            // With METHOD_BUFFERED, input and output share one system buffer, so the echo needs no
            // copy. For 8 bytes in and 16 out it reports 8.
            irp->IoStatus.Information = std::min(in, out);
            break;
        case IOCTL_SHORT:
            // The larger of the two lengths is the size of the shared buffer. With 4 in and 16
            // out, 16 bytes are filled but only 2 reported, which shows whether the I/O manager
            // copies back more than it was told.
            std::memset(buffer, 0x5A, std::max(in, out));
            irp->IoStatus.Information = 2;
            break;
        case IOCTL_PEEK:
            irp->IoStatus.Information = out;
            break;
        case IOCTL_PEND:
            return Queue(e, irp);
        case IOCTL_TIMER:
            IoMarkIrpPending(irp);
            e->timed = irp;
            // The clock callback only queues the DPC; the request itself is completed in TimerDpc.
            // The slot is filled before the event is scheduled, so the DPC finds it.
            ClockSchedule(ClockNow() + kTicksPerMillisecond,
                          [e] { KeInsertQueueDpc(&e->dpc, nullptr, nullptr); });
            return STATUS_PENDING;
        case IOCTL_NEITHER: {
            auto* user = static_cast<BYTE*>(irp->UserBuffer);
            try {
                // The driver gets the caller's raw address here, so it is probed before the write.
                // A bad address throws NtException, whose status becomes the result of the
                // request.
                ProbeForWrite(user, out, 1);
                std::memset(user, 0x42, out);
                irp->IoStatus.Information = out;
            } catch (const NtException& x) {
                status = x.status;
            }
            break;
        }
        case IOCTL_TWICE:
            irp->IoStatus.Status = STATUS_SUCCESS;
            IoCompleteRequest(irp, IO_NO_INCREMENT);
            IoCompleteRequest(irp, IO_NO_INCREMENT);
            return STATUS_SUCCESS;
        case IOCTL_FORGET:
            return STATUS_SUCCESS;
        case IOCTL_OVERRUN:
            // Claims 4 bytes more than the caller has room for: with 4 bytes of output it reports
            // 8.
            irp->IoStatus.Information = out + 4;
            break;
        default:
            status = STATUS_INVALID_DEVICE_REQUEST;
            break;
        }
    }
    irp->IoStatus.Status = status;
    IoCompleteRequest(irp, IO_NO_INCREMENT);
    // The status comes from the local variable, since the request must not be read once it has
    // been completed.
    return status;
}

void Unload(PDRIVER_OBJECT driver) {
    UNICODE_STRING link;
    RtlInitUnicodeString(&link, u"\\DosDevices\\TestDev");
    IoDeleteSymbolicLink(&link);
    IoDeleteDevice(driver->DeviceObject);
    gDevice = nullptr;
}

NTSTATUS DriverEntry(PDRIVER_OBJECT driver, PUNICODE_STRING registryPath) {
    // Length counts bytes and the string holds 16-bit units, hence the division by 2.
    gRegistryPath.assign(registryPath->Buffer, registryPath->Length / 2);
    UNICODE_STRING name, link;
    RtlInitUnicodeString(&name, u"\\Device\\TestDev0");
    RtlInitUnicodeString(&link, u"\\DosDevices\\TestDev");
    NTSTATUS status = IoCreateDevice(driver, sizeof(Extension), &name, kType, 0, FALSE, &gDevice);
    if (!NT_SUCCESS(status)) {
        return status;
    }
    // The queue and the DPC are made ready before the symbolic link exists, so no open through the
    // link can meet an extension that is not set up.
    Extension* e = ExtensionOf(gDevice);
    InitializeListHead(&e->queue);
    KeInitializeDpc(&e->dpc, TimerDpc, e);
    status = IoCreateSymbolicLink(&link, &name);
    // The unload routine is not called for a driver whose entry fails, so the device has to be
    // deleted here.
    if (!NT_SUCCESS(status)) {
        IoDeleteDevice(gDevice);
        return status;
    }
    for (UCHAR major : {IRP_MJ_CREATE, IRP_MJ_CLEANUP, IRP_MJ_CLOSE, IRP_MJ_DEVICE_CONTROL,
                        IRP_MJ_READ, IRP_MJ_WRITE}) {
        driver->MajorFunction[major] = Dispatch;
    }
    driver->DriverUnload = Unload;
    return STATUS_SUCCESS;
}

} // namespace testdrv

namespace {

class IoTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetSystem();
        testdrv::gMajors.clear();
        RegisterImage(
            u"testdrv.sys",
            ImageExports{{{"DriverEntry", reinterpret_cast<PVOID>(&testdrv::DriverEntry)}}});
        ASSERT_EQ(LoadDriver(u"\\SystemRoot\\System32\\drivers\\TESTDRV.SYS", u"testdrv", &driver_),
                  STATUS_SUCCESS);
        process_ = CreateProcess();
    }
    void TearDown() override {
        // The process goes first: ending it cancels its requests and closes its handles, so the
        // unload below can finish at once instead of staying pending.
        DestroyProcess(process_);
        // A test may have unloaded the driver already, and a failed load leaves driver_ empty.
        if (driver_ && QueryDriverState(driver_) == DriverState::Running) {
            DriverState state;
            UnloadDriver(driver_, &state);
            EXPECT_EQ(state, DriverState::Unloaded);
        }
        EXPECT_EQ(PendingRequestCount(), 0u);
        EXPECT_EQ(OpenFileCount(), 0u);
        EXPECT_EQ(DeviceObjectCount(), 0u);
        ResetSystem();
    }

    // The name reaches the device through the DosDevices link, whatever its case. Only a handle
    // opened as overlapped lets a request return while it is still pending.
    HANDLE Open(bool overlapped) {
        return CreateFileW(u"\\\\.\\testdev", GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                           OPEN_EXISTING, overlapped ? FILE_FLAG_OVERLAPPED : 0, nullptr);
    }

    // The memory belongs to the current process, so this must be called inside a ProcessScope. It
    // is not freed one by one but goes with the process.
    BYTE* UserBuffer(SIZE_T bytes) { return static_cast<BYTE*>(ProcessVirtualAlloc(bytes)); }

    DriverRef driver_;
    ProcessId process_ = 0;
};

std::vector<UCHAR> Majors() {
    return testdrv::gMajors;
}

} // namespace

TEST_F(IoTest, LoadingMakesDeviceAndLinkAndPassesTheServiceKey) {
    EXPECT_EQ(testdrv::gRegistryPath,
              u"\\REGISTRY\\MACHINE\\System\\CurrentControlSet\\Services\\testdrv");
    EXPECT_EQ(DeviceObjectCount(), 1u);
    EXPECT_EQ(SymbolicLinkTarget(u"\\DOSDEVICES\\TESTDEV"), u"\\Device\\TestDev0");

    // A second device of the same name collides; a second link too.
    PDEVICE_OBJECT other = nullptr;
    UNICODE_STRING name;
    // Spelled in lower case on purpose: object names collide regardless of case.
    RtlInitUnicodeString(&name, u"\\device\\testdev0");
    EXPECT_EQ(IoCreateDevice(DriverObjectOf(driver_), 0, &name, 1, 0, FALSE, &other),
              STATUS_OBJECT_NAME_COLLISION);
    UNICODE_STRING link;
    RtlInitUnicodeString(&link, u"\\DosDevices\\TestDev");
    EXPECT_EQ(IoCreateSymbolicLink(&link, &name), STATUS_OBJECT_NAME_COLLISION);

    DriverRef missing;
    EXPECT_EQ(LoadDriver(u"nothere.sys", u"nothere", &missing), STATUS_OBJECT_NAME_NOT_FOUND);
}

TEST_F(IoTest, BufferedRequestsCopyBackOnlyWhatTheDriverReturned) {
    ProcessScope scope(process_);
    HANDLE h = Open(false);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(Majors(), (std::vector<UCHAR>{IRP_MJ_CREATE}));

    BYTE* in = UserBuffer(PAGE_SIZE);
    BYTE* out = UserBuffer(PAGE_SIZE);
    std::memcpy(in, "abcdefgh", 8);
    DWORD returned = 99;
    ASSERT_TRUE(DeviceIoControl(h, testdrv::IOCTL_ECHO, in, 8, out, 16, &returned, nullptr));
    EXPECT_EQ(returned, 8u);
    EXPECT_EQ(std::memcmp(out, "abcdefgh", 8), 0);

    std::memset(out, 0x11, 16);
    ASSERT_TRUE(DeviceIoControl(h, testdrv::IOCTL_SHORT, in, 4, out, 16, &returned, nullptr));
    EXPECT_EQ(returned, 2u);
    EXPECT_EQ(out[0], 0x5A);
    EXPECT_EQ(out[1], 0x5A);
    EXPECT_EQ(out[2], 0x11) << "bytes the driver did not return stay the caller's";

    // The system buffer is unzeroed pool: what the driver does not write is not zero.
    ASSERT_TRUE(DeviceIoControl(h, testdrv::IOCTL_PEEK, in, 4, out, 12, &returned, nullptr));
    EXPECT_EQ(std::memcmp(out, "abcd", 4), 0);
    // The input filled bytes 0 to 3 of a 12-byte buffer. Bytes 4 to 11 were written by nobody and
    // still hold the pool's fill value.
    EXPECT_EQ(out[4], 0xA5);
    EXPECT_EQ(out[11], 0xA5);

    // METHOD_NEITHER hands the caller's own addresses to the driver.
    ASSERT_TRUE(DeviceIoControl(h, testdrv::IOCTL_NEITHER, nullptr, 0, out, 5, &returned, nullptr));
    EXPECT_EQ(returned, 5u);
    EXPECT_EQ(out[4], 0x42);

    EXPECT_FALSE(DeviceIoControl(h, CTL_CODE(testdrv::kType, 0x8FF, METHOD_BUFFERED, 0), in, 4, out,
                                 4, &returned, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_FUNCTION);

    // Reads and writes of a device without buffering flags go to it with the caller's buffer.
    EXPECT_TRUE(ReadFile(h, out, 8, &returned, nullptr));
    EXPECT_TRUE(WriteFile(h, in, 8, &returned, nullptr));
    EXPECT_TRUE(CloseHandle(h));
    EXPECT_EQ(Majors().back(), IRP_MJ_CLOSE);
}

TEST_F(IoTest, BuffersAndHandlesTheProcessDoesNotOwnAreRefused) {
    const ProcessId other = CreateProcess();
    BYTE* foreign;
    {
        ProcessScope scope(other);
        foreign = UserBuffer(PAGE_SIZE);
    }
    ProcessScope scope(process_);
    HANDLE h = Open(false);
    BYTE* mine = UserBuffer(PAGE_SIZE);
    DWORD returned;
    // Both refused calls must leave this count unchanged, which shows that the buffers are checked
    // before a request is sent to the driver.
    const std::size_t before = Majors().size();
    EXPECT_FALSE(DeviceIoControl(h, testdrv::IOCTL_ECHO, foreign, 4, mine, 4, &returned, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_NOACCESS);
    EXPECT_FALSE(DeviceIoControl(h, testdrv::IOCTL_ECHO, mine, 4, foreign, 4, &returned, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_NOACCESS);
    EXPECT_EQ(Majors().size(), before) << "the driver never saw them";
    {
        ProcessScope otherScope(other);
        EXPECT_FALSE(
            DeviceIoControl(h, testdrv::IOCTL_ECHO, nullptr, 0, nullptr, 0, &returned, nullptr));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE) << "a handle of another process";
    }
    EXPECT_EQ(CreateFileW(u"\\\\.\\nodevice", 0, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    CloseHandle(h);
    DestroyProcess(other);
}

TEST_F(IoTest, AnOverlappedRequestPendsCompletesOrIsCancelled) {
    ProcessScope scope(process_);
    HANDLE h = Open(true);
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    auto* ov = reinterpret_cast<OVERLAPPED*>(UserBuffer(PAGE_SIZE));
    BYTE* out = UserBuffer(PAGE_SIZE);
    ov->hEvent = event;
    DWORD returned = 0;

    // Pends, then completes when the driver gets to it.
    EXPECT_FALSE(DeviceIoControl(h, testdrv::IOCTL_PEND, nullptr, 0, out, 8, &returned, ov));
    EXPECT_EQ(GetLastError(), ERROR_IO_PENDING);
    EXPECT_FALSE(GetOverlappedResult(h, ov, &returned, FALSE));
    EXPECT_EQ(GetLastError(), ERROR_IO_INCOMPLETE);
    // A zero timeout only polls, so the event is seen unsignalled before the completion and
    // signalled right after it.
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
    ASSERT_TRUE(testdrv::CompleteOldest(6));
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(GetOverlappedResult(h, ov, &returned, FALSE));
    EXPECT_EQ(returned, 6u);
    EXPECT_EQ(out[5], 0x77);

    // Pends, then is cancelled by its thread.
    EXPECT_FALSE(DeviceIoControl(h, testdrv::IOCTL_PEND, nullptr, 0, out, 8, &returned, ov));
    EXPECT_EQ(GetLastError(), ERROR_IO_PENDING);
    EXPECT_TRUE(CancelIo(h));
    // Waiting is allowed here, yet the call fails at once with the request's own status, because
    // CancelIo has already run Cancel.
    EXPECT_FALSE(GetOverlappedResult(h, ov, &returned, TRUE));
    EXPECT_EQ(GetLastError(), ERROR_OPERATION_ABORTED);
    EXPECT_EQ(static_cast<NTSTATUS>(ov->Internal), STATUS_CANCELLED);

    // Completed by a DPC when the clock reaches the driver's event: the waiter lets virtual time
    // run to it. Without an event of its own the handle is signalled.
    ov->hEvent = nullptr;
    const ClockTime start = ClockNow();
    EXPECT_FALSE(DeviceIoControl(h, testdrv::IOCTL_TIMER, nullptr, 0, out, 8, &returned, ov));
    EXPECT_EQ(GetLastError(), ERROR_IO_PENDING);
    EXPECT_EQ(WaitForSingleObject(h, INFINITE), WAIT_OBJECT_0);
    EXPECT_GE(ClockNow() - start, kTicksPerMillisecond);
    EXPECT_TRUE(GetOverlappedResult(h, ov, &returned, FALSE));
    EXPECT_EQ(returned, 3u);

    EXPECT_TRUE(CloseHandle(event));
    EXPECT_TRUE(CloseHandle(h));
    EXPECT_EQ(OpenHandleCount(), 0u);
}

TEST_F(IoTest, ASynchronousHandleOrACallWithoutARecordWaitsForThePendingRequest) {
    ProcessScope scope(process_);
    for (bool overlapped : {false, true}) {
        SCOPED_TRACE(overlapped ? "overlapped handle" : "synchronous handle");
        HANDLE h = Open(overlapped);
        BYTE* out = UserBuffer(PAGE_SIZE);
        DWORD returned = 0;
        // The driver still answers STATUS_PENDING, but with no OVERLAPPED there is nowhere to
        // report a later result. The call therefore waits for the DPC and returns the final 3
        // bytes, even on an overlapped handle.
        EXPECT_TRUE(
            DeviceIoControl(h, testdrv::IOCTL_TIMER, nullptr, 0, out, 8, &returned, nullptr));
        EXPECT_EQ(returned, 3u);
        EXPECT_EQ(out[2], 0x77);
        CloseHandle(h);
    }
}

TEST_F(IoTest, CloseSendsCleanupAtOnceAndCloseAfterTheLastRequest) {
    ProcessScope scope(process_);
    HANDLE h = Open(true);
    auto* ov = reinterpret_cast<OVERLAPPED*>(UserBuffer(PAGE_SIZE));
    BYTE* out = UserBuffer(PAGE_SIZE);
    DWORD returned;
    EXPECT_FALSE(DeviceIoControl(h, testdrv::IOCTL_PEND, nullptr, 0, out, 8, &returned, ov));
    EXPECT_TRUE(CloseHandle(h));
    EXPECT_EQ(Majors().back(), IRP_MJ_CLEANUP);
    EXPECT_EQ(OpenFileCount(), 1u) << "the pending request holds the file";
    ASSERT_TRUE(testdrv::CompleteOldest(1));
    // The final close is sent as deferred work after the request lets go of the file, so that work
    // is run before looking for IRP_MJ_CLOSE.
    IoRunDeferredWork();
    EXPECT_EQ(Majors().back(), IRP_MJ_CLOSE);
    EXPECT_EQ(OpenFileCount(), 0u);
    EXPECT_EQ(out[0], 0x77) << "the reply still reached the process";
}

TEST_F(IoTest, AnEndingProcessHasItsRequestsCancelledAndHandlesClosed) {
    {
        ProcessScope scope(process_);
        HANDLE h = Open(true);
        auto* ov = reinterpret_cast<OVERLAPPED*>(UserBuffer(PAGE_SIZE));
        DWORD returned;
        EXPECT_FALSE(DeviceIoControl(h, testdrv::IOCTL_PEND, nullptr, 0, UserBuffer(PAGE_SIZE), 8,
                                     &returned, ov));
        Open(false); // a second handle, never closed by the process itself
    }
    EXPECT_EQ(PendingRequestCount(), 1u);
    // Drops the creates and the control request seen so far, leaving only what the rundown sends.
    testdrv::gMajors.clear();
    DestroyProcess(process_);
    EXPECT_EQ(PendingRequestCount(), 0u);
    EXPECT_EQ(OpenFileCount(), 0u);
    // The pending request was cancelled first, so each handle closes at once.
    EXPECT_EQ(Majors(),
              (std::vector<UCHAR>{IRP_MJ_CLEANUP, IRP_MJ_CLOSE, IRP_MJ_CLEANUP, IRP_MJ_CLOSE}));
}

TEST_F(IoTest, DriverMistakesAreReported) {
    ProcessScope scope(process_);
    HANDLE h = Open(false);
    BYTE* out = UserBuffer(PAGE_SIZE);
    DWORD returned;
    plattest::ViolationRecorder violations;
    DeviceIoControl(h, testdrv::IOCTL_TWICE, nullptr, 0, out, 4, &returned, nullptr);
    EXPECT_TRUE(violations.Saw("completed already"));
    DeviceIoControl(h, testdrv::IOCTL_OVERRUN, nullptr, 0, out, 4, &returned, nullptr);
    EXPECT_TRUE(violations.Saw("more than the caller's buffer"));
    // The driver reported 8 bytes for a 4-byte buffer; the count the caller sees is cut to 4.
    EXPECT_EQ(returned, 4u) << "never more than the caller's buffer";
    CloseHandle(h);
}

TEST_F(IoTest, UnloadWaitsForTheLastOpenFile) {
    ProcessScope scope(process_);
    HANDLE h = Open(false);
    DriverState state;
    // The unload request succeeds although a file is open, but the driver stays loaded. The
    // CloseHandle below closes the last file and so lets Unload run and delete the device and
    // link.
    ASSERT_EQ(UnloadDriver(driver_, &state), STATUS_SUCCESS);
    EXPECT_EQ(state, DriverState::UnloadPending);
    EXPECT_EQ(Open(false), INVALID_HANDLE_VALUE) << "no new opens while the unload waits";
    EXPECT_EQ(DeviceObjectCount(), 1u);
    CloseHandle(h);
    EXPECT_EQ(QueryDriverState(driver_), DriverState::Unloaded);
    EXPECT_EQ(DeviceObjectCount(), 0u);
    EXPECT_EQ(SymbolicLinkTarget(u"\\DosDevices\\TestDev"), u"");
}

TEST_F(IoTest, KernelModeRequestsGoThroughASystemBuffer) {
    UNICODE_STRING name;
    RtlInitUnicodeString(&name, u"\\DosDevices\\TestDev");
    PFILE_OBJECT file = nullptr;
    PDEVICE_OBJECT device = nullptr;
    ASSERT_EQ(IoGetDeviceObjectPointer(&name, 0, &file, &device), STATUS_SUCCESS);
    char in[6] = "hello";
    char out[8] = {};
    KEVENT done;
    KeInitializeEvent(&done, NotificationEvent, FALSE);
    IO_STATUS_BLOCK status{};
    PIRP irp = IoBuildDeviceIoControlRequest(testdrv::IOCTL_ECHO, device, in, 6, out, 8, FALSE,
                                             &done, &status);
    ASSERT_NE(irp, nullptr);
    EXPECT_EQ(irp->RequestorMode, KernelMode);
    // Echo completes inside the call, so the event is set and the status block filled on return.
    // Six bytes come back, which include the terminating zero of the string.
    EXPECT_EQ(IoCallDriver(device, irp), STATUS_SUCCESS);
    EXPECT_EQ(KeReadStateEvent(&done), 1);
    EXPECT_EQ(status.Information, 6u);
    EXPECT_STREQ(out, "hello");
    ObDereferenceObject(file);
}
