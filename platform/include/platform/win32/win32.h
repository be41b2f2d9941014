// Win32 user-mode services of the stand-in platform, as the system's user-mode deliverables call
// them: virtual memory, the thread's last error, files on devices ("\\.\name"), device control,
// reads and writes, overlapped I/O with events, cancellation, handles, process handles and
// identities, named events and waits, sleeps and the tick count, and the data a module keeps per
// process. Declared from the interface's documented names; only what the system uses. Windows and
// device contexts are in winuser.h, GDI's calls in wingdi.h; later work extends this folder with
// the rest of the user-mode interface (modules, threads, window hooks and the registry calls).
//
// Each call runs in the calling thread's current simulated process (plat::ProcessScope), and
// handles belong to that process: a handle of one process means nothing in another. Waits and
// sleeps run on the system's virtual clock.
#pragma once

#include <type_traits>

#include "platform/base/ntdef.h"
#include "platform/kernel/system.h"

using LPVOID = void*;
using LPCVOID = const void*;
using LPDWORD = DWORD*;
using LPHANDLE = HANDLE*;

inline const HANDLE INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(~ULONG_PTR{0});

// Win32 error codes (the first few are the platform's own).
using plat::ERROR_INSUFFICIENT_BUFFER;
using plat::ERROR_INVALID_FUNCTION;
using plat::ERROR_INVALID_PARAMETER;
using plat::ERROR_NOT_ENOUGH_MEMORY;
using plat::ERROR_SUCCESS;
inline constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
inline constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
inline constexpr DWORD ERROR_ACCESS_DENIED = 5;
inline constexpr DWORD ERROR_INVALID_HANDLE = 6;
inline constexpr DWORD ERROR_BAD_COMMAND = 22;
inline constexpr DWORD ERROR_GEN_FAILURE = 31;
inline constexpr DWORD ERROR_NOT_SUPPORTED = 50;
inline constexpr DWORD ERROR_INVALID_NAME = 123;
inline constexpr DWORD ERROR_PROC_NOT_FOUND = 127;
inline constexpr DWORD ERROR_BUSY = 170;
inline constexpr DWORD ERROR_ALREADY_EXISTS = 183;
inline constexpr DWORD ERROR_BAD_EXE_FORMAT = 193;
inline constexpr DWORD ERROR_MR_MID_NOT_FOUND = 317;
inline constexpr DWORD ERROR_INVALID_ADDRESS = 487;
inline constexpr DWORD ERROR_OPERATION_ABORTED = 995;
inline constexpr DWORD ERROR_IO_INCOMPLETE = 996;
inline constexpr DWORD ERROR_IO_PENDING = 997;
inline constexpr DWORD ERROR_NOACCESS = 998;
inline constexpr DWORD ERROR_INTERNAL_ERROR = 1359;
inline constexpr DWORD ERROR_NO_SYSTEM_RESOURCES = 1450;
inline constexpr DWORD ERROR_BAD_CONFIGURATION = 1610;
inline constexpr DWORD ERROR_INVALID_WINDOW_HANDLE = 1400;
inline constexpr DWORD ERROR_DC_NOT_FOUND = 1425;
inline constexpr DWORD ERROR_INVALID_PIXEL_FORMAT = 2000;

// The Win32 error that a kernel status turns into.
DWORD RtlNtStatusToDosError(NTSTATUS Status);

DWORD GetLastError();
void SetLastError(DWORD dwErrCode);

// ---- virtual memory ---------------------------------------------------------------------------
inline constexpr DWORD MEM_COMMIT = 0x1000;
inline constexpr DWORD MEM_RESERVE = 0x2000;
inline constexpr DWORD MEM_DECOMMIT = 0x4000;
inline constexpr DWORD MEM_RELEASE = 0x8000;
inline constexpr DWORD PAGE_READWRITE = 0x04;

// The stand-in's page size; blocks start on a page and their size is rounded up to whole pages.
inline constexpr SIZE_T kVirtualPageSize = 4096;

// Reserves and commits a fresh zero-filled read-write block (address NULL, MEM_COMMIT with or
// without MEM_RESERVE, PAGE_READWRITE). Any other request, a size of 0 or a size the process
// cannot have answers NULL with the thread's last error set.
LPVOID VirtualAlloc(LPVOID address, SIZE_T size, DWORD allocationType, DWORD protect);
// Releases a whole block (MEM_RELEASE with size 0 and the block's base address). Anything else
// answers FALSE with the last error set and leaves the block alone.
BOOL VirtualFree(LPVOID address, SIZE_T size, DWORD freeType);

namespace plat::win32 {

// Blocks handed out by VirtualAlloc and not yet released, for leak checks.
struct VirtualUsage {
    SIZE_T blocks = 0;
    SIZE_T bytes = 0;
};
VirtualUsage VirtualOutstanding();
// Makes the next `count` VirtualAlloc calls (after `skip` successful ones) fail, for failure
// tests; VirtualFailNone() cancels what is left of it.
void VirtualFailAfter(SIZE_T skip, SIZE_T count = 1);
void VirtualFailNone();

// The data a module keeps for the calling thread's process. A real library has its own globals
// in every process that loads it; a stand-in module is one host image shared by the simulated
// processes, so what it keeps per process it keeps here. The record is `bytes` zeroed bytes,
// made at the first call in a process, which runs `attach` on it (the module's process attach);
// it is dropped when the process ends or the system is reset. `key` names the module's record.
void* ProcessModuleData(const void* key, SIZE_T bytes, void (*attach)(void* data));
// The record as a type: T is a plain record of zero-initialisable words; Attach fills it.
template <typename T, void (*Attach)(T&)> T& ProcessModuleData() {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_default_constructible_v<T>);
    static const char key = 0;
    return *static_cast<T*>(
        ProcessModuleData(&key, sizeof(T), [](void* data) { Attach(*static_cast<T*>(data)); }));
}

} // namespace plat::win32

// ---- processes and threads -------------------------------------------------------------------
// The current-process handle ((HANDLE)-1), valid only in the calling process.
HANDLE GetCurrentProcess();
DWORD GetCurrentProcessId();
DWORD GetCurrentThreadId();

inline constexpr DWORD DUPLICATE_CLOSE_SOURCE = 0x00000001;
inline constexpr DWORD DUPLICATE_SAME_ACCESS = 0x00000002;
inline constexpr DWORD HANDLE_FLAG_INHERIT = 0x00000001;
inline constexpr DWORD PROCESS_ALL_ACCESS = 0x001F0FFF;

// Copies a handle (the current-process handle included, which gives a real process handle) into
// a new handle of the calling process; both process handles must name the calling process.
// bInheritHandle decides whether the copy would pass to a child process.
BOOL DuplicateHandle(HANDLE hSourceProcessHandle, HANDLE hSourceHandle, HANDLE hTargetProcessHandle,
                     LPHANDLE lpTargetHandle, DWORD dwDesiredAccess, BOOL bInheritHandle,
                     DWORD dwOptions);
// HANDLE_FLAG_INHERIT when the handle is inheritable.
BOOL GetHandleInformation(HANDLE hObject, LPDWORD lpdwFlags);

// ---- files and devices -------------------------------------------------------------------

struct SECURITY_ATTRIBUTES {
    DWORD nLength;
    LPVOID lpSecurityDescriptor;
    BOOL bInheritHandle;
};
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;

struct OVERLAPPED {
    ULONG_PTR Internal;     // the request's status; STATUS_PENDING while it runs
    ULONG_PTR InternalHigh; // bytes transferred
    DWORD Offset;
    DWORD OffsetHigh;
    HANDLE hEvent;
};
using LPOVERLAPPED = OVERLAPPED*;
static_assert(sizeof(OVERLAPPED) == 20);

inline constexpr DWORD GENERIC_READ = 0x80000000;
inline constexpr DWORD GENERIC_WRITE = 0x40000000;
inline constexpr DWORD FILE_SHARE_READ = 0x00000001;
inline constexpr DWORD FILE_SHARE_WRITE = 0x00000002;
inline constexpr DWORD CREATE_NEW = 1;
inline constexpr DWORD CREATE_ALWAYS = 2;
inline constexpr DWORD OPEN_EXISTING = 3;
inline constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x00000080;
inline constexpr DWORD FILE_FLAG_OVERLAPPED = 0x40000000;
inline constexpr DWORD FILE_FLAG_DELETE_ON_CLOSE = 0x04000000;

// Opens a device through its DOS name "\\.\name" (looked up as "\DosDevices\name", case
// insensitively); other names are files of the platform's file store (platform/win32/files.h).
HANDLE CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                   LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                   DWORD dwFlagsAndAttributes, HANDLE hTemplateFile);
HANDLE CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                   LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                   DWORD dwFlagsAndAttributes, HANDLE hTemplateFile);

// On a handle opened without FILE_FLAG_OVERLAPPED, and without an OVERLAPPED record on any
// handle, the call waits for the request to complete. With an OVERLAPPED record on an overlapped
// handle, a request the driver leaves pending returns FALSE with ERROR_IO_PENDING; the record's
// event (or the handle, without one) is signalled at completion.
BOOL DeviceIoControl(HANDLE hDevice, DWORD dwIoControlCode, LPVOID lpInBuffer, DWORD nInBufferSize,
                     LPVOID lpOutBuffer, DWORD nOutBufferSize, LPDWORD lpBytesReturned,
                     LPOVERLAPPED lpOverlapped);
BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead,
              LPDWORD lpNumberOfBytesRead, LPOVERLAPPED lpOverlapped);
BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite,
               LPDWORD lpNumberOfBytesWritten, LPOVERLAPPED lpOverlapped);
// ERROR_IO_INCOMPLETE while the request runs and bWait is FALSE.
BOOL GetOverlappedResult(HANDLE hFile, LPOVERLAPPED lpOverlapped,
                         LPDWORD lpNumberOfBytesTransferred, BOOL bWait);
// Cancels the calling thread's pending requests on the handle.
BOOL CancelIo(HANDLE hFile);
// A file handle: IRP_MJ_CLEANUP now, IRP_MJ_CLOSE once no request holds the file.
BOOL CloseHandle(HANDLE hObject);

HANDLE CreateEventW(LPSECURITY_ATTRIBUTES lpEventAttributes, BOOL bManualReset, BOOL bInitialState,
                    LPCWSTR lpName);
HANDLE CreateEventA(LPSECURITY_ATTRIBUTES lpEventAttributes, BOOL bManualReset, BOOL bInitialState,
                    LPCSTR lpName);
// Opens an existing named event ("\BaseNamedObjects\" + the name), the support image's client
// events included; NULL with ERROR_FILE_NOT_FOUND when there is none.
inline constexpr DWORD SYNCHRONIZE = 0x00100000;
inline constexpr DWORD EVENT_MODIFY_STATE = 0x0002;
inline constexpr DWORD EVENT_ALL_ACCESS = 0x001F0003;
HANDLE OpenEventW(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCWSTR lpName);
HANDLE OpenEventA(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCSTR lpName);
BOOL SetEvent(HANDLE hEvent);
BOOL ResetEvent(HANDLE hEvent);

inline constexpr DWORD INFINITE = 0xFFFFFFFF;
inline constexpr DWORD WAIT_OBJECT_0 = 0;
inline constexpr DWORD WAIT_TIMEOUT = 0x102;
inline constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;
inline constexpr DWORD MAXIMUM_WAIT_OBJECTS = 64;

// Events and file handles (signalled by the completion of an overlapped request without an
// event of its own) can be waited for.
DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds);
DWORD WaitForMultipleObjects(DWORD nCount, const HANDLE* lpHandles, BOOL bWaitAll,
                             DWORD dwMilliseconds);

void Sleep(DWORD dwMilliseconds);
DWORD GetTickCount();

// ---- mutexes -----------------------------------------------------------------------------------
// An unnamed mutex (a name is refused with ERROR_INVALID_PARAMETER): owned by the thread whose
// wait took it, which may take it again and releases it as often; signalled while unowned.
HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES lpMutexAttributes, BOOL bInitialOwner, LPCSTR lpName);
// FALSE with ERROR_NOT_OWNER when the calling thread does not own it.
BOOL ReleaseMutex(HANDLE hMutex);
inline constexpr DWORD ERROR_NOT_OWNER = 288;

namespace plat {
// Handles the current process holds (for leak checks).
ULONG OpenHandleCount();
} // namespace plat
