// Global memory of the Win32 stand-in: fixed blocks of the calling process's own memory, which
// user-mode modules keep their records in (and hand to device control, whose buffers must be
// the process's). Declared from the interface's documented names; only fixed blocks.
#pragma once

#include "platform/win32/win32.h"

using HGLOBAL = void*;

inline constexpr UINT GMEM_FIXED = 0x0000;
inline constexpr UINT GMEM_ZEROINIT = 0x0040;
inline constexpr UINT GPTR = GMEM_FIXED | GMEM_ZEROINIT;

// A fixed, zero-filled block of the current process (its pointer is its handle); null with the
// last error set for a moveable block (ERROR_INVALID_PARAMETER) or when the process has no room.
HGLOBAL GlobalAlloc(UINT uFlags, SIZE_T dwBytes);
// Null on success; the handle, with ERROR_INVALID_HANDLE, when it is not a block of the process.
HGLOBAL GlobalFree(HGLOBAL hMem);
