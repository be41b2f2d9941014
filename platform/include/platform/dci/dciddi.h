// The Display Control Interface between GDI and a display driver: the DCICOMMAND escape's
// records (the command header, the create-primary request) and the surface record a driver hands
// back, with the three callbacks the system calls through it. Declared from the interface's
// documented names and layouts; only the primary surface, which is all this system's driver
// offers.
#pragma once

#include <cstddef>

#include "platform/base/ntdef.h"

inline constexpr DWORD DCI_VERSION = 0x100;
inline constexpr DWORD DCICREATEPRIMARYSURFACE = 1;

// DCI results: 0 or positive for success, negative for failure.
using DCIRVAL = LONG;
inline constexpr DCIRVAL DCI_OK = 0;
inline constexpr DCIRVAL DCI_STATUS_POINTERCHANGED = 1;
inline constexpr DCIRVAL DCI_FAIL_GENERIC = -1;
inline constexpr DCIRVAL DCI_FAIL_UNSUPPORTEDVERSION = -2;
inline constexpr DCIRVAL DCI_FAIL_INVALIDSURFACE = -3;
inline constexpr DCIRVAL DCI_FAIL_UNSUPPORTED = -4;
inline constexpr DCIRVAL DCI_ERR_OUTOFMEMORY = -12;

// DCISURFACEINFO.dwDCICaps: a primary surface.
inline constexpr DWORD DCI_PRIMARY = 0x10;

// Every DCICOMMAND input starts with this header.
struct DCICMD {
    DWORD dwCommand;
    DWORD dwParam1;
    DWORD dwParam2;
    DWORD dwVersion;
    DWORD dwReserved;
};
static_assert(sizeof(DCICMD) == 20);

struct DCICREATEINPUT {
    DCICMD cmd;
    DWORD dwCompression;
    DWORD dwMask[3];
    DWORD dwWidth;
    DWORD dwHeight;
    DWORD dwDCICaps;
    DWORD dwBitCount;
    PVOID lpSurface;
};
static_assert(sizeof(DCICREATEINPUT) == 56);

struct DCISURFACEINFO;
using PFN_DCIBeginAccess = DCIRVAL (*)(DCISURFACEINFO* surface, RECTL* rect);
using PFN_DCIEndAccess = DCIRVAL (*)(DCISURFACEINFO* surface);
using PFN_DCIDestroySurface = void (*)(DCISURFACEINFO* surface);

// The surface as the driver describes it; the driver's own fields follow it in its record.
struct DCISURFACEINFO {
    DWORD dwSize; // 72
    DWORD dwDCICaps;
    DWORD dwCompression; // 0 (BI_RGB) or 3 (BI_BITFIELDS)
    DWORD dwMask[3];
    DWORD dwWidth;
    DWORD dwHeight;
    LONG lStride;
    DWORD dwBitCount;
    ULONG_PTR dwOffSurface; // the surface's address in the process while it is mapped, else 0
    WORD wSelSurface;
    WORD wReserved;
    DWORD dwReserved1;
    DWORD dwReserved2;
    DWORD dwReserved3;
    PFN_DCIBeginAccess BeginAccess;
    PFN_DCIEndAccess EndAccess;
    PFN_DCIDestroySurface DestroySurface;
};
static_assert(sizeof(DCISURFACEINFO) == 72);
static_assert(offsetof(DCISURFACEINFO, BeginAccess) == 60);
