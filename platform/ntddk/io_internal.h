// Private between the I/O manager and the user-mode calls of the stand-in (CreateFile,
// DeviceIoControl, ReadFile, WriteFile, CancelIo, CloseHandle): files opened on devices and
// requests sent through them.
#pragma once

#include <memory>
#include <string_view>

#include "platform/ntddk/ntddk.h"

namespace plat::io {

struct File;

// The outcome of a request, kept for the requester beyond the IRP's life.
struct Completion {
    bool done = false; // under the dispatcher lock
    NTSTATUS status = STATUS_PENDING;
    ULONG_PTR information = 0;
};

struct Request {
    UCHAR major = IRP_MJ_DEVICE_CONTROL; // DEVICE_CONTROL, READ or WRITE
    ULONG code = 0;
    PVOID input = nullptr;
    ULONG inputLength = 0;
    PVOID output = nullptr;
    ULONG outputLength = 0;
    // The requester's overlapped record (user memory: status at +0, byte count at +4), written
    // at completion; null for a synchronous request.
    void* overlapped = nullptr;
    // Signalled at completion; `keepAlive` holds the object it lives in until then.
    PKEVENT event = nullptr;
    std::shared_ptr<void> keepAlive;
};

// Opens the device that `name` resolves to through symbolic links ("\DosDevices\kvxi2c") and
// sends IRP_MJ_CREATE from the calling thread; the file belongs to the current process.
NTSTATUS OpenFile(std::u16string_view name, KPROCESSOR_MODE mode, bool overlapped, File** file);
// The handle is gone: IRP_MJ_CLEANUP now, IRP_MJ_CLOSE once no request holds the file.
void CloseFile(File* file);
bool FileIsOverlapped(const File* file);
PKEVENT FileEvent(File* file); // signalled by completions of requests that name no event

// Builds the IRP in the calling thread, in the current process, and calls the driver. Returns
// what the dispatch routine returned (or the I/O manager's own refusal: STATUS_ACCESS_VIOLATION
// for buffers the process cannot reach, STATUS_INSUFFICIENT_RESOURCES); *completion tells the
// final outcome.
NTSTATUS Send(File* file, const Request& request, std::shared_ptr<Completion>* completion);
// Waits (as a user-mode wait) until the request completed.
void WaitForCompletion(const std::shared_ptr<Completion>& completion);
// Cancels the calling thread's pending requests on the file.
void CancelThreadRequests(File* file);

} // namespace plat::io
