// The platform's version as the user-mode deliverables ask for it (GetVersionExA), and the version
// resources of the files of the store (platform/win32/files.h). The stand-in
// reports Windows NT 4.0 unless a test switches the system to Windows 9x (platform/win9x/win9x.h
// does so together with the Windows 9x drivers of the board); the deliverables that keep both
// platform branches choose theirs by the platform identifier.
#pragma once

#include "platform/win32/win32.h"

struct OSVERSIONINFOA {
    DWORD dwOSVersionInfoSize; // the caller's sizeof(OSVERSIONINFOA)
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    CHAR szCSDVersion[128];
};
using LPOSVERSIONINFOA = OSVERSIONINFOA*;
static_assert(sizeof(OSVERSIONINFOA) == 148);

inline constexpr DWORD VER_PLATFORM_WIN32s = 0;
inline constexpr DWORD VER_PLATFORM_WIN32_WINDOWS = 1;
inline constexpr DWORD VER_PLATFORM_WIN32_NT = 2;

// FALSE with ERROR_INSUFFICIENT_BUFFER unless dwOSVersionInfoSize is the record's size.
BOOL GetVersionExA(LPOSVERSIONINFOA lpVersionInformation);

// A file's version resource: the block's size (0 with ERROR_RESOURCE_TYPE_NOT_FOUND for a file
// without one, with ERROR_FILE_NOT_FOUND for no such file), and the block itself. The block is
// the platform's own layout, read only through VerQueryValueA: "\VarFileInfo\Translation"
// gives the translations as 32-bit words (the language in the low half, the code page in the
// high half), "\StringFileInfo\LLLLCCCC\Name" a string value with its terminator (the length
// in characters, the terminator included). Paths compare without regard to case. A block
// shorter than its size asks is refused.
inline constexpr DWORD ERROR_RESOURCE_TYPE_NOT_FOUND = 1813;
DWORD GetFileVersionInfoSizeA(LPCSTR lptstrFilename, LPDWORD lpdwHandle);
BOOL GetFileVersionInfoA(LPCSTR lptstrFilename, DWORD dwHandle, DWORD dwLen, LPVOID lpData);
// TRUE with a pointer into the block and the value's length; FALSE for a path the block lacks.
BOOL VerQueryValueA(LPCVOID pBlock, LPCSTR lpSubBlock, LPVOID* lplpBuffer, UINT* puLen);

namespace plat::win32 {

// The platform GetVersionExA reports: VER_PLATFORM_WIN32_NT (4.0, build 1381) or
// VER_PLATFORM_WIN32_WINDOWS (4.10, build 1998). ResetSystem() returns it to NT.
void SetPlatformId(DWORD platformId);
DWORD PlatformId();

} // namespace plat::win32
