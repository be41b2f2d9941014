// The stand-in's Win32 user-mode calls: per-process handle tables, files on devices through
// the I/O manager, device control and reads and writes (synchronous or overlapped), overlapped
// results and cancellation, events and waits on the virtual clock, the last error.
//
// Every call runs the I/O manager's deferred work (final closes of files whose last request
// completed at raised IRQL) on entry and exit: a user-mode call is a point where the thread
// holds no driver's lock.
#include "platform/win32/win32.h"
#include "platform/win32/version.h"

#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

#include "../kernel/system_internal.h"
#include "../ntddk/io_internal.h"
#include "../ntddk/ke_internal.h"
#include "../wm/windows.h"
#include "platform/kernel/clock.h"
#include "platform/ntddk/iomanager.h"
#include "platform/win32/files.h"
#include "win32_internal.h"

namespace {

using namespace plat;

using win32::UserEvent;

// A file handle keeps its file until CloseHandle.
struct FileHandle {
    io::File* file;
};

// A handle of a file of the store: its key, what it may do and its position (shared by the
// handle's copies).
struct StoreFile {
    // The result of win32::StoreKey for the name. The handle holds no store object: each read,
    // write or query passes this key and looks the file up again, so any of them can fail after a
    // successful open.
    std::string key;
    bool read = false;
    bool write = false;
    // Byte offset of the next transfer. ReadFile adds what was read and WriteFile what was
    // written. Because the table holds a shared_ptr, a read through one duplicate moves the
    // position seen through the other.
    DWORD position = 0;
};
using StoreFileHandle = std::shared_ptr<StoreFile>;

// A process handle names a process; an inheritable one would pass to a child process.
struct ProcessHandle {
    ProcessId pid;
    // Set by DuplicateHandle and reported by GetHandleInformation; the other kinds of handle carry
    // no such flag.
    bool inheritable;
};

// An unnamed mutex: a kernel mutex, owned by the thread whose wait took it.
struct UserMutex final : Object {
    // Waits keep raw pointers into this member, so whoever uses them must hold the shared_ptr of
    // the UserMutex as long.
    KMUTEX mutex{};
    ObjectKind Kind() const override { return ObjectKind::Other; }
};

using HandleObject = std::variant<FileHandle, std::shared_ptr<UserEvent>, ProcessHandle,
                                  StoreFileHandle, std::shared_ptr<UserMutex>>;

// One table per process, so a handle value of one process is not found by another, even though the
// values come from one counter. The lock guards the tables and the counter, and is held just for
// the lookup or change itself, not while the object found is used.
struct HandleState {
    std::mutex lock;
    std::map<ProcessId, std::map<ULONG_PTR, HandleObject>> tables;
    // Shared by all processes and stepped by 4: 0x7400, 0x7404, 0x7408. A closed handle's value is
    // not handed out again, so a stale handle is refused instead of naming a newer object.
    ULONG_PTR next = 0x7400;
};

HandleState& State() {
    static HandleState state;
    return state;
}

// Files the object under the calling process, so it must run in the context of the process that is
// to own the handle. The table takes over the object; for a FileHandle that includes the duty to
// close the file.
HANDLE Insert(HandleObject object) {
    HandleState& s = State();
    std::lock_guard guard(s.lock);
    const ULONG_PTR value = s.next;
    s.next += 4;
    s.tables[CurrentProcess()].emplace(value, std::move(object));
    return reinterpret_cast<HANDLE>(value);
}

// A copy of the handle's object, or nullptr when the current process has no such handle.
std::unique_ptr<HandleObject> Find(HANDLE handle) {
    // Returning a copy lets the lock go before the caller uses the object. For the kinds held by
    // shared_ptr the copy is also a reference, so the object survives a CloseHandle by another
    // thread in the meantime.
    HandleState& s = State();
    std::lock_guard guard(s.lock);
    // find rather than operator[], which would leave an empty table behind for a process that has
    // merely asked.
    auto table = s.tables.find(CurrentProcess());
    if (table == s.tables.end()) {
        return nullptr;
    }
    auto found = table->second.find(reinterpret_cast<ULONG_PTR>(handle));
    return found == table->second.end() ? nullptr : std::make_unique<HandleObject>(found->second);
}

// An unknown handle and a handle of another kind both give nullptr. ReadFile, WriteFile and
// WaitForHandles depend on that when they try one kind after the other.
io::File* FindFile(HANDLE handle) {
    auto object = Find(handle);
    if (!object || !std::holds_alternative<FileHandle>(*object)) {
        return nullptr;
    }
    return std::get<FileHandle>(*object).file;
}

StoreFileHandle FindStoreFile(HANDLE handle) {
    auto object = Find(handle);
    if (!object || !std::holds_alternative<StoreFileHandle>(*object)) {
        return nullptr;
    }
    return std::get<StoreFileHandle>(*object);
}

std::shared_ptr<UserEvent> FindEvent(HANDLE handle) {
    auto object = Find(handle);
    if (!object || !std::holds_alternative<std::shared_ptr<UserEvent>>(*object)) {
        return nullptr;
    }
    return std::get<std::shared_ptr<UserEvent>>(*object);
}

// T has to be a type whose shared_ptr is one of the alternatives of HandleObject; anything else
// does not compile.
template <typename T> std::shared_ptr<T> FindShared(HANDLE handle) {
    auto object = Find(handle);
    if (!object || !std::holds_alternative<std::shared_ptr<T>>(*object)) {
        return nullptr;
    }
    return std::get<std::shared_ptr<T>>(*object);
}

// Returns FALSE so that a BOOL call can set the error and return in one statement. Calls that
// return a handle use it for the error alone and return their own failure value.
BOOL Fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

BOOL FailStatus(NTSTATUS status) {
    return Fail(RtlNtStatusToDosError(status));
}

// Runs the deferred work on entry and on exit of a call.
struct UserCall {
    // Declared as the first local of a call, so its destructor runs last: by then the guards and
    // object references of the call's body have been released.
    UserCall() { IoRunDeferredWork(); }
    ~UserCall() { IoRunDeferredWork(); }
    UserCall(const UserCall&) = delete;
    UserCall& operator=(const UserCall&) = delete;
};

std::u16string Widen(LPCSTR text) {
    std::u16string wide;
    for (; text && *text; ++text) {
        // The step through unsigned char prevents sign extension where char is signed: byte 0xE9
        // becomes 0x00E9, not 0xFFE9.
        wide += static_cast<char16_t>(static_cast<unsigned char>(*text));
    }
    return wide;
}

// Sends one request; the common part of DeviceIoControl, ReadFile and WriteFile.
BOOL Transfer(HANDLE handle, io::Request request, LPDWORD transferred, LPOVERLAPPED overlapped) {
    UserCall call;
    // Cleared before any check, so a call that fails early or stays pending reports 0 bytes
    // instead of the caller's old value.
    if (transferred) {
        *transferred = 0;
    }
    io::File* file = FindFile(handle);
    if (file == nullptr) {
        return Fail(ERROR_INVALID_HANDLE);
    }
    // Without an OVERLAPPED record the call waits for the request, on an overlapped handle too.
    const bool async = io::FileIsOverlapped(file) && overlapped != nullptr;
    std::shared_ptr<UserEvent> event;
    if (overlapped != nullptr) {
        if (overlapped->hEvent != nullptr) {
            event = FindEvent(overlapped->hEvent);
            if (!event) {
                return Fail(ERROR_INVALID_HANDLE);
            }
            // The reset must come before the send. A request can complete inside io::Send, and a
            // later reset would wipe out its signal and leave the caller waiting for good.
            KeResetEvent(&event->event);
            request.event = &event->event;
            // The request holds its own reference, so the event stays valid if the caller closes
            // its handle while the request is pending.
            request.keepAlive = event;
        } else {
            // With no event in the record, the file's own event stands in for it;
            // GetOverlappedResult and a wait on the file handle use the same one.
            KeResetEvent(io::FileEvent(file));
        }
        // Written before the send for the same reason as the reset: afterwards it could overwrite
        // the final status of a request that has already completed, and GetOverlappedResult would
        // see it as pending for ever.
        overlapped->Internal = static_cast<ULONG_PTR>(STATUS_PENDING);
        overlapped->InternalHigh = 0;
        request.overlapped = overlapped;
    }
    std::shared_ptr<io::Completion> completion;
    const NTSTATUS sent = io::Send(file, request, &completion);
    if (!completion) {
        return FailStatus(sent); // refused by the I/O manager before any driver saw it
    }
    // If the request finished during the send, this block is skipped and the result is returned at
    // once, even for an overlapped call. Otherwise an overlapped caller gets ERROR_IO_PENDING and
    // asks GetOverlappedResult later, while a synchronous one waits here.
    if (sent == STATUS_PENDING) {
        if (async) {
            return Fail(ERROR_IO_PENDING);
        }
        io::WaitForCompletion(completion);
    }
    if (transferred) {
        *transferred = static_cast<DWORD>(completion->information);
    }
    // NT_SUCCESS holds for success and informational statuses, so a warning status makes the call
    // fail although the byte count above has been stored.
    return NT_SUCCESS(completion->status) ? TRUE : FailStatus(completion->status);
}

// One waitable object of a wait: its dispatcher header, and for a mutex the mutex.
struct Waitable {
    DISPATCHER_HEADER* header;
    PKMUTEX mutex;
};

// Whether the object is signalled for the calling thread (a mutex: unowned, or owned by it).
bool Signalled(const Waitable& w, PKTHREAD self) {
    if (w.mutex != nullptr) {
        // SignalState is 1 for a free mutex, 0 once taken and -1 when its owner takes it a second
        // time. The owner test lets that second wait succeed instead of deadlocking the thread on
        // itself.
        return w.header->SignalState > 0 || w.mutex->OwnerThread == self;
    }
    return w.header->SignalState > 0;
}

// What a satisfied wait does to the object: an auto-reset event is consumed, a mutex taken.
void Consume(const Waitable& w, PKTHREAD self) {
    if (w.mutex != nullptr) {
        // Counts one level of ownership; ReleaseMutex must undo each of them before another thread
        // can take the mutex.
        --w.header->SignalState;
        w.mutex->OwnerThread = self;
    } else if (w.header->Type == SynchronizationEvent) {
        // A notification event matches neither branch and stays signalled, so it satisfies further
        // waits until someone resets it.
        w.header->SignalState = 0;
    }
}

// Waits for handles on the virtual clock. Returns the index satisfied, WAIT_TIMEOUT or
// WAIT_FAILED.
DWORD WaitForHandles(DWORD count, const HANDLE* handles, bool all, DWORD milliseconds) {
    if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || handles == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    std::vector<Waitable> objects;
    // References to the events and mutexes behind the raw pointers in objects; without them a
    // CloseHandle during the wait could free what the predicate reads.
    std::vector<std::shared_ptr<void>> keep;
    for (DWORD i = 0; i < count; ++i) {
        // Tries the kinds in turn: event, mutex, device file. A handle that is none of them, such
        // as a process or store file handle, fails the whole wait before any object has been
        // consumed.
        if (auto event = FindEvent(handles[i])) {
            objects.push_back({&event->event.Header, nullptr});
            keep.push_back(event);
        } else if (auto mutex = FindShared<UserMutex>(handles[i])) {
            objects.push_back({&mutex->mutex.Header, &mutex->mutex});
            keep.push_back(mutex);
        } else if (io::File* file = FindFile(handles[i])) {
            // A device file is waited on through its own event, the one Transfer resets when an
            // OVERLAPPED record names no event.
            objects.push_back({&io::FileEvent(file)->Header, nullptr});
        } else {
            SetLastError(ERROR_INVALID_HANDLE);
            return WAIT_FAILED;
        }
    }
    const PKTHREAD self = KeGetCurrentThread();
    DWORD index = WAIT_TIMEOUT;
    // Tests and consumes in one step, so it must run under the dispatcher lock, and a true result
    // must end the wait: calling it again would consume the objects a second time. The index
    // satisfied is left in index.
    auto satisfied = [&]() -> bool {
        if (all) {
            // Two passes: first every object must be signalled, and only then are they consumed.
            // With a single pass, a wait for a signalled auto-reset event and a mutex owned
            // elsewhere would use up the event and still not be satisfied.
            for (const Waitable& w : objects) {
                if (!Signalled(w, self)) {
                    return false;
                }
            }
            for (const Waitable& w : objects) {
                Consume(w, self);
            }
            index = WAIT_OBJECT_0;
            return true;
        }
        // The lowest signalled index wins and only that object is consumed. If handles 1 and 2 are
        // signalled, the result is WAIT_OBJECT_0 + 1 and handle 2 stays signalled.
        for (DWORD i = 0; i < count; ++i) {
            if (Signalled(objects[i], self)) {
                Consume(objects[i], self);
                index = WAIT_OBJECT_0 + i;
                return true;
            }
        }
        return false;
    };
    // INFINITE is tested first because it is the largest DWORD; taken as a count of milliseconds
    // it would end the wait after about 49.7 days of virtual time.
    const ClockTime deadline =
        milliseconds == INFINITE ? kClockNever : ClockNow() + milliseconds * kTicksPerMillisecond;
    // The handles were resolved before this point, so the handle table's lock is not taken while
    // the dispatcher lock is held.
    std::unique_lock guard(ke::DispatcherLock());
    // A zero timeout is a poll: the predicate runs once and the thread does not block, but an
    // object found signalled is consumed as in a real wait.
    if (milliseconds == 0) {
        return satisfied() ? index : WAIT_TIMEOUT;
    }
    return ke::Wait(guard, satisfied, deadline) == STATUS_SUCCESS ? index : WAIT_TIMEOUT;
}

} // namespace

// A file of the store by its name (not a device's).
HANDLE OpenStoreFile(std::u16string_view wide, DWORD access, DWORD disposition) {
    std::string name;
    for (const char16_t c : wide) {
        // Keeps the low byte of each character, which exactly undoes Widen for names that came
        // through CreateFileA: 0xE9, widened to 0x00E9, is 0xE9 again.
        name += static_cast<char>(c);
    }
    const bool create = disposition == CREATE_ALWAYS;
    // Only OPEN_EXISTING and CREATE_ALWAYS are accepted, at least one of read and write access
    // must be asked for, and creating needs write access.
    if (name.empty() || (disposition != OPEN_EXISTING && !create) ||
        (access & (GENERIC_READ | GENERIC_WRITE)) == 0 ||
        (create && (access & GENERIC_WRITE) == 0)) {
        // The empty name takes precedence over the other errors. A null name given to CreateFileW
        // arrives here as an empty one and gets the same answer.
        Fail(name.empty() ? ERROR_PATH_NOT_FOUND : ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    auto file = std::make_shared<StoreFile>();
    file->key = win32::StoreKey(name);
    file->read = (access & GENERIC_READ) != 0;
    file->write = (access & GENERIC_WRITE) != 0;
    // Opened before Insert, so a refusal by the store leaves no handle behind.
    const DWORD error = win32::StoreOpen(file->key, create);
    if (error != ERROR_SUCCESS) {
        Fail(error);
        return INVALID_HANDLE_VALUE;
    }
    SetLastError(ERROR_SUCCESS);
    return Insert(std::move(file));
}

// ---- errors ------------------------------------------------------------------------------------

DWORD RtlNtStatusToDosError(NTSTATUS Status) {
    struct Mapping {
        NTSTATUS status;
        DWORD error;
    };
    // Several statuses share an error, for example STATUS_NOT_IMPLEMENTED and
    // STATUS_INVALID_DEVICE_REQUEST, so the original status cannot be recovered from the last
    // error.
    static constexpr Mapping kMappings[] = {
        {STATUS_SUCCESS, ERROR_SUCCESS},
        {STATUS_UNSUCCESSFUL, ERROR_GEN_FAILURE},
        {STATUS_NOT_IMPLEMENTED, ERROR_INVALID_FUNCTION},
        {STATUS_INVALID_HANDLE, ERROR_INVALID_HANDLE},
        {STATUS_INVALID_PARAMETER, ERROR_INVALID_PARAMETER},
        {STATUS_NO_SUCH_DEVICE, ERROR_FILE_NOT_FOUND},
        {STATUS_INVALID_DEVICE_REQUEST, ERROR_INVALID_FUNCTION},
        {STATUS_NO_MEMORY, ERROR_NOT_ENOUGH_MEMORY},
        {STATUS_ACCESS_VIOLATION, ERROR_NOACCESS},
        {STATUS_DATATYPE_MISALIGNMENT, ERROR_NOACCESS},
        {STATUS_ACCESS_DENIED, ERROR_ACCESS_DENIED},
        {STATUS_BUFFER_TOO_SMALL, ERROR_INSUFFICIENT_BUFFER},
        {STATUS_OBJECT_NAME_INVALID, ERROR_INVALID_NAME},
        {STATUS_OBJECT_NAME_NOT_FOUND, ERROR_FILE_NOT_FOUND},
        {STATUS_OBJECT_PATH_NOT_FOUND, ERROR_PATH_NOT_FOUND},
        {STATUS_DELETE_PENDING, ERROR_ACCESS_DENIED},
        {STATUS_INVALID_IMAGE_FORMAT, ERROR_BAD_EXE_FORMAT},
        {STATUS_INSUFFICIENT_RESOURCES, ERROR_NO_SYSTEM_RESOURCES},
        {STATUS_CANCELLED, ERROR_OPERATION_ABORTED},
        {STATUS_PENDING, ERROR_IO_PENDING},
        {STATUS_DEVICE_BUSY, ERROR_BUSY},
        {STATUS_DEVICE_CONFIGURATION_ERROR, ERROR_BAD_CONFIGURATION},
        {STATUS_DRIVER_INTERNAL_ERROR, ERROR_INTERNAL_ERROR},
        {STATUS_INVALID_DEVICE_STATE, ERROR_BAD_COMMAND},
    };
    for (const Mapping& m : kMappings) {
        if (m.status == Status) {
            return m.error;
        }
    }
    // The answer for every status not in the table; a status that callers need to tell apart must
    // get its own row.
    return ERROR_MR_MID_NOT_FOUND;
}

// ---- files
// ---------------------------------------------------------------------------------------

HANDLE CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD, LPSECURITY_ATTRIBUTES,
                   DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes, HANDLE) {
    UserCall call;
    constexpr std::u16string_view kDevicePrefix = u"\\\\.\\";
    std::u16string_view name = lpFileName ? std::u16string_view(lpFileName) : u"";
    // substr clips to the length of the name, so names shorter than the four-character prefix, the
    // empty one included, compare unequal and go to the store.
    if (name.substr(0, kDevicePrefix.size()) != kDevicePrefix) {
        return OpenStoreFile(name, dwDesiredAccess, dwCreationDisposition);
    }
    if (name.size() == kDevicePrefix.size()) {
        Fail(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    // Devices exist or they do not; nothing is created through a device name. Windows 9x opens
    // its VxDs whatever the disposition, and their callers pass 0.
    const bool windows9x = plat::win32::PlatformId() != VER_PLATFORM_WIN32_NT;
    if (dwCreationDisposition != OPEN_EXISTING && !(windows9x && dwCreationDisposition == 0)) {
        Fail(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    // Turns "\\.\NAME" into "\DosDevices\NAME". The 4 is the length of kDevicePrefix, and the two
    // must change together.
    const std::u16string ntName = u"\\DosDevices\\" + std::u16string(name.substr(4));
    io::File* file = nullptr;
    // Overlapped use is fixed here for the life of the file; Transfer reads it back with
    // io::FileIsOverlapped.
    const NTSTATUS status =
        io::OpenFile(ntName, UserMode, (dwFlagsAndAttributes & FILE_FLAG_OVERLAPPED) != 0, &file);
    if (!NT_SUCCESS(status)) {
        FailStatus(status);
        return INVALID_HANDLE_VALUE;
    }
    SetLastError(ERROR_SUCCESS);
    // From here on the handle owns the file, which is closed by CloseHandle or, for handles left
    // open, by Win32ProcessExit.
    return Insert(FileHandle{file});
}

HANDLE CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                   LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                   DWORD dwFlagsAndAttributes, HANDLE hTemplateFile) {
    const std::u16string wide = Widen(lpFileName);
    // A null name is passed on as null, not as the empty string Widen makes of it, so CreateFileW
    // decides what null means.
    return CreateFileW(lpFileName ? wide.c_str() : nullptr, dwDesiredAccess, dwShareMode,
                       lpSecurityAttributes, dwCreationDisposition, dwFlagsAndAttributes,
                       hTemplateFile);
}

BOOL DeviceIoControl(HANDLE hDevice, DWORD dwIoControlCode, LPVOID lpInBuffer, DWORD nInBufferSize,
                     LPVOID lpOutBuffer, DWORD nOutBufferSize, LPDWORD lpBytesReturned,
                     LPOVERLAPPED lpOverlapped) {
    io::Request request;
    request.major = IRP_MJ_DEVICE_CONTROL;
    request.code = dwIoControlCode;
    request.input = lpInBuffer;
    // A null buffer counts as zero bytes whatever length the caller states: a null input with
    // length 16 is sent as length 0. The output buffer and the buffers of ReadFile and WriteFile
    // are treated alike.
    request.inputLength = lpInBuffer ? nInBufferSize : 0;
    request.output = lpOutBuffer;
    request.outputLength = lpOutBuffer ? nOutBufferSize : 0;
    return Transfer(hDevice, request, lpBytesReturned, lpOverlapped);
}

BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead,
              LPDWORD lpNumberOfBytesRead, LPOVERLAPPED lpOverlapped) {
    // Store files are read at once, at the handle's own position, without the I/O manager. Any
    // other handle goes on to Transfer, which refuses those that are not device files.
    if (StoreFileHandle file = FindStoreFile(hFile)) {
        DWORD read = 0;
        if (lpNumberOfBytesRead != nullptr) {
            *lpNumberOfBytesRead = 0;
        }
        // A null buffer is accepted for a read of zero bytes. When both the access and the buffer
        // are wrong, the access error is reported.
        if (!file->read || (lpBuffer == nullptr && nNumberOfBytesToRead != 0)) {
            return Fail(file->read ? ERROR_INVALID_PARAMETER : ERROR_ACCESS_DENIED);
        }
        if (!win32::StoreRead(file->key, file->position, lpBuffer, nNumberOfBytesToRead, &read)) {
            return Fail(ERROR_FILE_NOT_FOUND);
        }
        // Advances by the bytes delivered, not by those asked for: if 10 of 20 bytes arrive at
        // position 90, the next read starts at 100.
        file->position += read;
        if (lpNumberOfBytesRead != nullptr) {
            *lpNumberOfBytesRead = read;
        }
        return TRUE;
    }
    io::Request request;
    request.major = IRP_MJ_READ;
    request.output = lpBuffer;
    request.outputLength = lpBuffer ? nNumberOfBytesToRead : 0;
    return Transfer(hFile, request, lpNumberOfBytesRead, lpOverlapped);
}

BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite,
               LPDWORD lpNumberOfBytesWritten, LPOVERLAPPED lpOverlapped) {
    if (StoreFileHandle file = FindStoreFile(hFile)) {
        if (lpNumberOfBytesWritten != nullptr) {
            *lpNumberOfBytesWritten = 0;
        }
        if (!file->write || (lpBuffer == nullptr && nNumberOfBytesToWrite != 0)) {
            return Fail(file->write ? ERROR_INVALID_PARAMETER : ERROR_ACCESS_DENIED);
        }
        if (!win32::StoreWrite(file->key, file->position, lpBuffer, nNumberOfBytesToWrite)) {
            return Fail(ERROR_FILE_NOT_FOUND);
        }
        // StoreWrite reports just success or failure, without a partial count, so success moves
        // the position by the whole length.
        file->position += nNumberOfBytesToWrite;
        if (lpNumberOfBytesWritten != nullptr) {
            *lpNumberOfBytesWritten = nNumberOfBytesToWrite;
        }
        return TRUE;
    }
    io::Request request;
    request.major = IRP_MJ_WRITE;
    // The request has one input field of non-const type, which DeviceIoControl uses as well; hence
    // the cast.
    request.input = const_cast<LPVOID>(lpBuffer);
    request.inputLength = lpBuffer ? nNumberOfBytesToWrite : 0;
    return Transfer(hFile, request, lpNumberOfBytesWritten, lpOverlapped);
}

BOOL GetOverlappedResult(HANDLE hFile, LPOVERLAPPED lpOverlapped,
                         LPDWORD lpNumberOfBytesTransferred, BOOL bWait) {
    UserCall call;
    // A missing record is reported before a bad handle. A store file's handle is refused too,
    // since its transfers leave nothing to ask about.
    if (lpOverlapped == nullptr || FindFile(hFile) == nullptr) {
        return Fail(lpOverlapped ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
    }
    auto status = [&] {
        // Reads the status afresh at each call and atomically, because the request may be
        // completed on another thread while this one is checking.
        return static_cast<NTSTATUS>(std::atomic_ref<ULONG_PTR>(lpOverlapped->Internal).load());
    };
    // For a request that is already complete nothing is waited on, so an auto-reset event in the
    // record stays signalled.
    if (status() == STATUS_PENDING) {
        if (!bWait) {
            return Fail(ERROR_IO_INCOMPLETE);
        }
        // The same choice Transfer made when it reset an event: the record's if it has one,
        // otherwise the file's.
        HANDLE waitOn = lpOverlapped->hEvent ? lpOverlapped->hEvent : hFile;
        // The event alone proves nothing: the program may set it, or another request on the same
        // file may signal it. So the status is checked again after each wait.
        while (status() == STATUS_PENDING) {
            if (WaitForHandles(1, &waitOn, false, INFINITE) == WAIT_FAILED) {
                // WaitForHandles has set the last error already.
                return FALSE;
            }
        }
    }
    if (lpNumberOfBytesTransferred) {
        *lpNumberOfBytesTransferred = static_cast<DWORD>(lpOverlapped->InternalHigh);
    }
    return NT_SUCCESS(status()) ? TRUE : FailStatus(status());
}

BOOL CancelIo(HANDLE hFile) {
    UserCall call;
    io::File* file = FindFile(hFile);
    if (file == nullptr) {
        return Fail(ERROR_INVALID_HANDLE);
    }
    // A request that ends as cancelled carries STATUS_CANCELLED, which GetOverlappedResult reports
    // as ERROR_OPERATION_ABORTED.
    io::CancelThreadRequests(file);
    return TRUE;
}

BOOL CloseHandle(HANDLE hObject) {
    UserCall call;
    // Declared outside the locked block, so the last reference to an event, mutex or store file is
    // dropped after the table's lock has been released.
    HandleObject object;
    {
        HandleState& s = State();
        std::lock_guard guard(s.lock);
        auto table = s.tables.find(CurrentProcess());
        if (table == s.tables.end()) {
            return Fail(ERROR_INVALID_HANDLE);
        }
        auto found = table->second.find(reinterpret_cast<ULONG_PTR>(hObject));
        if (found == table->second.end()) {
            return Fail(ERROR_INVALID_HANDLE);
        }
        // Taking the object and erasing the entry happen under one lock, so when two threads close
        // the same handle, one gets the file and the other ERROR_INVALID_HANDLE.
        object = std::move(found->second);
        table->second.erase(found);
    }
    if (std::holds_alternative<FileHandle>(object)) {
        // Runs without the table's lock: that mutex is not recursive, and any handle call made
        // during the close would deadlock on it. The other kinds need no explicit step, since
        // their shared_ptr releases them.
        io::CloseFile(std::get<FileHandle>(object).file);
    }
    return TRUE;
}

BOOL GetFileTime(HANDLE hFile, FILETIME* lpCreationTime, FILETIME* lpLastAccessTime,
                 FILETIME* lpLastWriteTime) {
    StoreFileHandle file = FindStoreFile(hFile);
    DWORD size = 0;
    FILETIME written{};
    // Device files have no store entry and fail here, as does a store file that can no longer be
    // found by its key.
    if (!file || !win32::StoreInfo(file->key, &size, &written)) {
        return Fail(ERROR_INVALID_HANDLE);
    }
    // The store keeps one time: the file was made, last read and last written then.
    for (FILETIME* t : {lpCreationTime, lpLastAccessTime, lpLastWriteTime}) {
        if (t != nullptr) {
            *t = written;
        }
    }
    return TRUE;
}

DWORD GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh) {
    StoreFileHandle file = FindStoreFile(hFile);
    DWORD size = 0;
    FILETIME written{};
    if (!file || !win32::StoreInfo(file->key, &size, &written)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return INVALID_FILE_SIZE;
    }
    if (lpFileSizeHigh != nullptr) {
        *lpFileSizeHigh = 0;
    }
    // INVALID_FILE_SIZE is also a possible low half of a size, so callers check the last error to
    // tell them apart; it must therefore be cleared on success.
    SetLastError(ERROR_SUCCESS);
    return size;
}

// ---- processes and threads ---------------------------------------------------------------------

HANDLE GetCurrentProcess() {
    // The result has no entry in the handle table. DuplicateHandle turns it into a real handle,
    // which can be closed and looked up.
    return CurrentProcessHandle();
}

DWORD GetCurrentProcessId() {
    return CurrentProcess();
}

DWORD GetCurrentThreadId() {
    return wm::CurrentThreadId();
}

BOOL DuplicateHandle(HANDLE hSourceProcessHandle, HANDLE hSourceHandle, HANDLE hTargetProcessHandle,
                     LPHANDLE lpTargetHandle, DWORD, BOOL bInheritHandle, DWORD dwOptions) {
    if (lpTargetHandle == nullptr) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    *lpTargetHandle = nullptr;
    // Handles move only within the calling process here: both process handles must name it.
    const ProcessId self = CurrentProcess();
    if (ProcessFromHandle(hSourceProcessHandle) != self ||
        ProcessFromHandle(hTargetProcessHandle) != self) {
        return Fail(ERROR_INVALID_HANDLE);
    }
    const bool inheritable = bInheritHandle != FALSE;
    HandleObject copy;
    // Must be tested before Find, which knows only table entries and would refuse the
    // current-process handle.
    if (hSourceHandle == CurrentProcessHandle()) {
        copy = ProcessHandle{self, inheritable};
    } else {
        auto object = Find(hSourceHandle);
        // A FileHandle is a bare pointer and closing its handle closes the file, so two handles
        // would close it twice. Store files are held by shared_ptr and may be duplicated.
        if (!object || std::holds_alternative<FileHandle>(*object)) {
            return Fail(ERROR_INVALID_HANDLE); // files keep one handle each here
        }
        // Copies the reference, not the object: both handles then name the same event, mutex or
        // file position.
        copy = *object;
        if (std::holds_alternative<ProcessHandle>(copy)) {
            std::get<ProcessHandle>(copy).inheritable = inheritable;
        }
    }
    // The source can go before the copy is inserted because copy already holds its own reference.
    // The duplicate gets a new value even when it replaces the source.
    if (dwOptions & DUPLICATE_CLOSE_SOURCE) {
        CloseHandle(hSourceHandle);
    }
    *lpTargetHandle = Insert(std::move(copy));
    return TRUE;
}

BOOL GetHandleInformation(HANDLE hObject, LPDWORD lpdwFlags) {
    auto object = Find(hObject);
    if (!object || lpdwFlags == nullptr) {
        return Fail(object ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    }
    const bool inheritable = std::holds_alternative<ProcessHandle>(*object) &&
                             std::get<ProcessHandle>(*object).inheritable;
    *lpdwFlags = inheritable ? HANDLE_FLAG_INHERIT : 0;
    return TRUE;
}

// ---- events and waits --------------------------------------------------------------------------

HANDLE CreateEventW(LPSECURITY_ATTRIBUTES, BOOL bManualReset, BOOL bInitialState, LPCWSTR lpName) {
    std::shared_ptr<UserEvent> event;
    bool existed = false;
    if (lpName != nullptr && *lpName != 0) {
        const std::u16string name = u"\\BaseNamedObjects\\" + std::u16string(lpName);
        std::shared_ptr<Object> found = NamespaceLookup(name);
        if (found) {
            event = std::dynamic_pointer_cast<UserEvent>(found);
            if (!event) {
                Fail(ERROR_INVALID_HANDLE);
                return nullptr;
            }
            // For an existing event the caller's reset mode and initial state are ignored; it
            // keeps those it was created with and its present signal state.
            existed = true;
        } else {
            event = win32::NewUserEvent(bManualReset != FALSE, bInitialState != FALSE);
            NamespaceInsert(name, event);
        }
    } else {
        event = win32::NewUserEvent(bManualReset != FALSE, bInitialState != FALSE);
    }
    // The handle is valid in both cases; ERROR_ALREADY_EXISTS is the only sign that the event was
    // there before. Insert does not change the last error, so it may follow.
    SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return Insert(event);
}

HANDLE CreateEventA(LPSECURITY_ATTRIBUTES lpEventAttributes, BOOL bManualReset, BOOL bInitialState,
                    LPCSTR lpName) {
    const std::u16string wide = Widen(lpName);
    return CreateEventW(lpEventAttributes, bManualReset, bInitialState,
                        lpName ? wide.c_str() : nullptr);
}

HANDLE OpenEventW(DWORD, BOOL, LPCWSTR lpName) {
    if (lpName == nullptr || *lpName == 0) {
        Fail(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const std::u16string name = u"\\BaseNamedObjects\\" + std::u16string(lpName);
    std::shared_ptr<Object> found = NamespaceLookup(name);
    if (!found) {
        Fail(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    // Namespace entries are of the base type Object, so the cast is what checks that the name
    // belongs to an event.
    auto event = std::dynamic_pointer_cast<UserEvent>(found);
    if (!event) {
        Fail(ERROR_INVALID_HANDLE); // the name is another kind of object
        return nullptr;
    }
    SetLastError(ERROR_SUCCESS);
    return Insert(event);
}

HANDLE OpenEventA(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCSTR lpName) {
    const std::u16string wide = Widen(lpName);
    return OpenEventW(dwDesiredAccess, bInheritHandle, lpName ? wide.c_str() : nullptr);
}

BOOL SetEvent(HANDLE hEvent) {
    auto event = FindEvent(hEvent);
    if (!event) {
        return Fail(ERROR_INVALID_HANDLE);
    }
    // The local shared_ptr keeps the event alive for this call even if another thread closes the
    // handle now.
    KeSetEvent(&event->event, 0, FALSE);
    return TRUE;
}

BOOL ResetEvent(HANDLE hEvent) {
    auto event = FindEvent(hEvent);
    if (!event) {
        return Fail(ERROR_INVALID_HANDLE);
    }
    KeResetEvent(&event->event);
    return TRUE;
}

DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds) {
    UserCall call;
    return WaitForHandles(1, &hHandle, false, dwMilliseconds);
}

DWORD WaitForMultipleObjects(DWORD nCount, const HANDLE* lpHandles, BOOL bWaitAll,
                             DWORD dwMilliseconds) {
    UserCall call;
    return WaitForHandles(nCount, lpHandles, bWaitAll != FALSE, dwMilliseconds);
}

void Sleep(DWORD dwMilliseconds) {
    UserCall call;
    // Moves the virtual clock on instead of blocking in real time. The conversion comes before the
    // multiplication so that the product is computed in ClockTime rather than in 32 bits.
    ClockAdvance(ClockTime{dwMilliseconds} * kTicksPerMillisecond);
}

DWORD GetTickCount() {
    // Wraps to 0 after 2^32 milliseconds, about 49.7 days of virtual time; intervals come out
    // right across the wrap when taken as unsigned differences.
    return static_cast<DWORD>(ClockNow() / kTicksPerMillisecond);
}

// ---- mutexes -----------------------------------------------------------------------------------

HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES, BOOL bInitialOwner, LPCSTR lpName) {
    // Any name is refused, the empty string included; only null makes a mutex.
    if (lpName != nullptr) {
        Fail(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto mutex = std::make_shared<UserMutex>();
    KeInitializeMutex(&mutex->mutex, 0);
    if (bInitialOwner) {
        // No other thread can see the mutex before Insert, so this wait succeeds at once and makes
        // the caller the owner.
        KeWaitForSingleObject(&mutex->mutex, Executive, KernelMode, FALSE, nullptr);
    }
    SetLastError(ERROR_SUCCESS);
    return Insert(mutex);
}

BOOL ReleaseMutex(HANDLE hMutex) {
    auto mutex = FindShared<UserMutex>(hMutex);
    if (!mutex) {
        return Fail(ERROR_INVALID_HANDLE);
    }
    {
        // OwnerThread and SignalState are read and changed by waiting threads under this same
        // lock, so the owner check and the release must be one step.
        std::lock_guard guard(ke::DispatcherLock());
        if (mutex->mutex.OwnerThread != KeGetCurrentThread()) {
            return Fail(ERROR_NOT_OWNER);
        }
        // A mutex taken twice stands at -1: the first release brings it to 0 and it stays owned,
        // the second to 1, which clears the owner and frees it.
        if (++mutex->mutex.Header.SignalState == 1) {
            mutex->mutex.OwnerThread = nullptr;
        }
    }
    // Comes after the guard's scope, so that a thread woken by it can take the dispatcher lock and
    // test its wait again.
    ke::DispatcherNotify();
    return TRUE;
}

namespace plat {

ULONG OpenHandleCount() {
    HandleState& s = State();
    std::lock_guard guard(s.lock);
    auto table = s.tables.find(CurrentProcess());
    return table == s.tables.end() ? 0 : static_cast<ULONG>(table->second.size());
}

namespace win32 {

std::shared_ptr<UserEvent> NewUserEvent(bool manualReset, bool initialState) {
    auto event = std::make_shared<UserEvent>();
    // The type chosen here decides what Consume does: a synchronization event is reset by the wait
    // it satisfies, a notification event is not. The event has no handle or name until the caller
    // inserts it.
    KeInitializeEvent(&event->event, manualReset ? NotificationEvent : SynchronizationEvent,
                      initialState ? TRUE : FALSE);
    return event;
}

} // namespace win32

namespace internal {

ProcessId Win32ProcessOfHandle(HANDLE handle) {
    auto object = Find(handle);
    if (!object || !std::holds_alternative<ProcessHandle>(*object)) {
        // Also the answer for the value of GetCurrentProcess, which is not in the table.
        return 0;
    }
    return std::get<ProcessHandle>(*object).pid;
}

void Win32ProcessExit(ProcessId pid) {
    // Its hooks go (its threads end; the loader has detached its modules already). Windows,
    // device contexts, module data and virtual memory end with it; its windows first, so that a
    // display driver tracking one hears of it while the process still exists.
    wm::RemoveProcessHooks(pid);
    wm::DestroyProcessWindows(pid);
    DirectDrawProcessExit(pid);
    DriverObjectsProcessExit(pid);
    win32::GdiProcessExit(pid);
    win32::ModuleDataProcessExit(pid);
    win32::SwapProcessExit(pid);
    win32::VirtualProcessExit(pid);
    // The table is moved out under the lock and emptied after it, as in CloseHandle, so that
    // closing files does not hold up or deadlock other handle calls.
    std::map<ULONG_PTR, HandleObject> handles;
    {
        HandleState& s = State();
        std::lock_guard guard(s.lock);
        auto table = s.tables.find(pid);
        if (table == s.tables.end()) {
            // A process that never received a handle has no table and nothing left to close.
            return;
        }
        handles = std::move(table->second);
        s.tables.erase(table);
    }
    // Files need an explicit close; references to events, mutexes and store files are dropped when
    // handles goes out of scope. An event shared with another process lives on through that
    // process's reference.
    for (auto& [value, object] : handles) {
        if (std::holds_alternative<FileHandle>(object)) {
            io::CloseFile(std::get<FileHandle>(object).file);
        }
    }
}

void ResetWin32() {
    win32::GdiReset();
    win32::SwapReset();
    win32::ModuleDataReset();
    win32::VirtualReset();
    HandleState& s = State();
    std::lock_guard guard(s.lock);
    // The counter next is left as it is, so a handle value kept from before the reset does not
    // come to name a new object.
    s.tables.clear();
}

} // namespace internal
} // namespace plat
