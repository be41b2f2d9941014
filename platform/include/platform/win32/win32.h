// Win32 user-mode services of the stand-in platform, as the OpenGL driver and the other user-mode
// deliverables call them: virtual memory and the thread's last error. Later work extends this
// folder with the rest of the user-mode interface (modules, windows, device contexts, threads,
// events and the registry calls).
#pragma once

#include "platform/base/ntdef.h"

using LPVOID = void*;
using HDC = struct HDC__*;

// ---- the thread's last error ------------------------------------------------------------------
inline constexpr DWORD ERROR_SUCCESS = 0;
inline constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
inline constexpr DWORD ERROR_INVALID_PARAMETER = 87;
inline constexpr DWORD ERROR_PROC_NOT_FOUND = 127;
inline constexpr DWORD ERROR_INVALID_ADDRESS = 487;

DWORD GetLastError();
void SetLastError(DWORD error);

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

} // namespace plat::win32
