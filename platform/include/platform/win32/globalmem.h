// Global memory of the Win32 stand-in: blocks of the calling process's own memory, which user-mode
// modules keep their records in (and hand to device control, whose buffers must be the process's,
// or to the clipboard). Declared from the interface's documented names.
//
// A moveable block is made like a fixed one: its handle is its address, and GlobalLock answers
// that address (the stand-in never moves memory). Each block remembers the size it was asked for.
#pragma once

#include "platform/win32/win32.h"

using HGLOBAL = void*;

inline constexpr UINT GMEM_FIXED = 0x0000;
inline constexpr UINT GMEM_MOVEABLE = 0x0002;
inline constexpr UINT GMEM_ZEROINIT = 0x0040;
inline constexpr UINT GMEM_DDESHARE = 0x2000;
inline constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;
inline constexpr UINT GPTR = GMEM_FIXED | GMEM_ZEROINIT;

// A zero-filled block of the current process; null with the last error set for flags the
// stand-in does not know (ERROR_INVALID_PARAMETER) or when the process has no room.
HGLOBAL GlobalAlloc(UINT uFlags, SIZE_T dwBytes);
// Null on success; the handle, with ERROR_INVALID_HANDLE, when it is not a block of the process.
HGLOBAL GlobalFree(HGLOBAL hMem);
// The block's memory (its handle), null for a handle that is not a block of the process.
LPVOID GlobalLock(HGLOBAL hMem);
BOOL GlobalUnlock(HGLOBAL hMem);
// The size the block was asked for, 0 for a handle that is not a block of the process.
SIZE_T GlobalSize(HGLOBAL hMem);
