// The platform's version as the user-mode deliverables ask for it (GetVersionExA). The stand-in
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

namespace plat::win32 {

// The platform GetVersionExA reports: VER_PLATFORM_WIN32_NT (4.0, build 1381) or
// VER_PLATFORM_WIN32_WINDOWS (4.10, build 1998). ResetSystem() returns it to NT.
void SetPlatformId(DWORD platformId);
DWORD PlatformId();

} // namespace plat::win32
