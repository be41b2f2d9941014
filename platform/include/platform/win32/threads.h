// Threads of the Win32 stand-in: a user-mode module starts a thread of its own process and waits
// for it to end through its handle (GetCurrentThreadId, in win32.h, tells threads apart). Declared
// from the interface's documented names; only what the system uses.
//
// A thread runs on a host thread with the creator's simulated process current. Its handle is a
// waitable object of the creating process that becomes signalled when the thread's routine has
// returned; CloseHandle releases it (the thread runs on). CreateThread reports the identifier
// GetCurrentThreadId gives on the new thread.
#pragma once

#include "platform/win32/win32.h"

using LPTHREAD_START_ROUTINE = DWORD (*)(LPVOID lpThreadParameter);

inline constexpr DWORD CREATE_SUSPENDED = 0x00000004;

// Starts `lpStartAddress(lpParameter)` at once on a new thread (dwStackSize 0 or any size: the
// host chooses the stack). Null with ERROR_INVALID_PARAMETER for a missing routine or a creation
// flag (suspended threads are not offered), ERROR_NOT_ENOUGH_MEMORY when no thread can be made.
HANDLE CreateThread(LPSECURITY_ATTRIBUTES lpThreadAttributes, SIZE_T dwStackSize,
                    LPTHREAD_START_ROUTINE lpStartAddress, LPVOID lpParameter,
                    DWORD dwCreationFlags, LPDWORD lpThreadId);

namespace plat::win32 {

// Threads made by CreateThread whose routine has not returned yet (for leak checks).
ULONG RunningThreadCount();
// Makes the next CreateThread calls fail (ERROR_NOT_ENOUGH_MEMORY) until cleared.
void ThreadCreationFails(bool fail);

} // namespace plat::win32
