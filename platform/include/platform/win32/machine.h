// The machine the user-mode stand-in reports: its processor and memory (GetSystemInfo,
// GlobalMemoryStatus), its computer name, the processes' environment ("windir" and whatever a
// test sets), the date and time with their conversions (GetLocalTime, the file-time calls), the
// one locale every call formats in (GetDateFormatA, GetThreadLocale), and the desktop settings
// that SystemParametersInfoA changes, which are recorded. Declared from the interface's
// documented names; only what the system uses.
//
// The facts are the system's, the same for every process, and a test may replace them
// (SetMachineFacts); ResetSystem() returns them to the defaults below. The clock's time 0 is
// 1 March 1999, 00:00 (the kernel's system time at boot), and local time is that time: the
// machine's time zone is UTC, without daylight saving time. The one locale is English (United
// States), 0x0409, whatever locale a caller names.
#pragma once

#include <string>
#include <vector>

#include "platform/win32/win32.h"

struct SYSTEM_INFO {
    WORD wProcessorArchitecture;
    WORD wReserved;
    DWORD dwPageSize;
    LPVOID lpMinimumApplicationAddress;
    LPVOID lpMaximumApplicationAddress;
    ULONG_PTR dwActiveProcessorMask;
    DWORD dwNumberOfProcessors;
    DWORD dwProcessorType;
    DWORD dwAllocationGranularity;
    WORD wProcessorLevel;
    WORD wProcessorRevision;
};
static_assert(sizeof(SYSTEM_INFO) == 36);
inline constexpr WORD PROCESSOR_ARCHITECTURE_INTEL = 0;
inline constexpr DWORD PROCESSOR_INTEL_386 = 386;
inline constexpr DWORD PROCESSOR_INTEL_486 = 486;
inline constexpr DWORD PROCESSOR_INTEL_PENTIUM = 586;
void GetSystemInfo(SYSTEM_INFO* lpSystemInfo);

struct MEMORYSTATUS {
    DWORD dwLength;
    DWORD dwMemoryLoad;
    SIZE_T dwTotalPhys;
    SIZE_T dwAvailPhys;
    SIZE_T dwTotalPageFile;
    SIZE_T dwAvailPageFile;
    SIZE_T dwTotalVirtual;
    SIZE_T dwAvailVirtual;
};
static_assert(sizeof(MEMORYSTATUS) == 32);
void GlobalMemoryStatus(MEMORYSTATUS* lpBuffer);

inline constexpr DWORD MAX_COMPUTERNAME_LENGTH = 15;
// The name into a buffer of *nSize characters; FALSE with ERROR_BUFFER_OVERFLOW (and the size
// needed, terminator included) when it does not fit. On success *nSize is the length.
inline constexpr DWORD ERROR_BUFFER_OVERFLOW = 111;
BOOL GetComputerNameA(LPSTR lpBuffer, LPDWORD nSize);

// The variable's value (names compare without regard to case) and its length; the size needed
// (terminator included) when nSize is too small; 0 with ERROR_ENVVAR_NOT_FOUND when it is not set.
inline constexpr DWORD ERROR_ENVVAR_NOT_FOUND = 203;
DWORD GetEnvironmentVariableA(LPCSTR lpName, LPSTR lpBuffer, DWORD nSize);

// ---- dates and times ---------------------------------------------------------------------------
// 100 ns units since 1 January 1601.
struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};
struct SYSTEMTIME {
    WORD wYear;
    WORD wMonth;     // 1 = January
    WORD wDayOfWeek; // 0 = Sunday
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
};
static_assert(sizeof(SYSTEMTIME) == 16);
void GetLocalTime(SYSTEMTIME* lpSystemTime);
void GetSystemTime(SYSTEMTIME* lpSystemTime);
BOOL FileTimeToLocalFileTime(const FILETIME* lpFileTime, FILETIME* lpLocalFileTime);
// FALSE (ERROR_INVALID_PARAMETER) for a time past the year 30827.
BOOL FileTimeToSystemTime(const FILETIME* lpFileTime, SYSTEMTIME* lpSystemTime);
// FALSE (ERROR_INVALID_PARAMETER) for a date before 1601 or out of its ranges.
BOOL SystemTimeToFileTime(const SYSTEMTIME* lpSystemTime, FILETIME* lpFileTime);

using LCID = DWORD;
inline constexpr LCID LOCALE_SYSTEM_DEFAULT = 0x0800;
inline constexpr LCID LOCALE_USER_DEFAULT = 0x0400;
inline constexpr LCID kLocaleEnglishUs = 0x0409;
LCID GetThreadLocale();

inline constexpr DWORD DATE_SHORTDATE = 0x00000001;
inline constexpr DWORD DATE_LONGDATE = 0x00000002;
// The date (today's when lpDate is NULL) by the picture lpFormat, or without one by the
// locale's short ("M/d/yyyy") or long ("dddd, MMMM dd, yyyy") form. The picture's elements: d,
// dd, ddd, dddd (day, two-digit day, weekday's abbreviation and name), M, MM, MMM, MMMM, y, yy,
// yyyy; text in single quotes stands as it is ('' is a quote) and any other character too. A
// picture together with a form's flag is refused. The characters written with the terminator;
// with cchDate 0 the size needed; 0 with ERROR_INSUFFICIENT_BUFFER when it does not fit, with
// ERROR_INVALID_PARAMETER for an invalid date or request.
int GetDateFormatA(LCID Locale, DWORD dwFlags, const SYSTEMTIME* lpDate, LPCSTR lpFormat,
                   LPSTR lpDateStr, int cchDate);

// ---- desktop settings ----------------------------------------------------------------------
inline constexpr UINT SPI_SETDESKWALLPAPER = 0x0014;
inline constexpr UINT SPIF_UPDATEINIFILE = 0x0001;
inline constexpr UINT SPIF_SENDCHANGE = 0x0002;
// SPI_SETDESKWALLPAPER takes the wallpaper's path (pvParam, a text; empty for none) and answers
// TRUE; another action answers FALSE with ERROR_INVALID_PARAMETER. Every call is recorded.
BOOL SystemParametersInfoA(UINT uiAction, UINT uiParam, LPVOID pvParam, UINT fWinIni);

namespace plat::win32 {

struct MachineFacts {
    DWORD processors = 1;
    DWORD processorType = PROCESSOR_INTEL_PENTIUM;
    WORD processorLevel = 6;
    WORD processorRevision = 0x0502;
    SIZE_T physicalBytes = SIZE_T{64} << 20;
    std::string computerName = "KVXTEST";
    // The desktop's wallpaper as the last SPI_SETDESKWALLPAPER left it.
    std::string wallpaper;
};
MachineFacts CurrentMachineFacts();
void SetMachineFacts(const MachineFacts& facts);

// Sets (or, with an empty value, removes) a variable of the environment every process sees. A boot
// (plat::ResetSystem) starts it as the host's environment, the shell's that ran the program, with
// "windir" and "SystemRoot" "C:\WINNT" whatever the host has.
void SetEnvironmentVariableForAll(const std::string& name, const std::string& value);
// Sets a variable to the empty value (present, with nothing in it).
void SetEmptyEnvironmentVariableForAll(const std::string& name);

struct SystemParametersRecord {
    UINT action;
    UINT param;
    std::string text; // SPI_SETDESKWALLPAPER's path
    UINT winIni;
};
std::vector<SystemParametersRecord> SystemParametersCalls();
void ClearSystemParametersCalls();

// FILETIME and the 64-bit count of 100 ns units since 1601.
inline unsigned long long FileTimeValue(const FILETIME& t) {
    return static_cast<unsigned long long>(t.dwHighDateTime) << 32 | t.dwLowDateTime;
}
inline FILETIME MakeFileTime(unsigned long long value) {
    return FILETIME{static_cast<DWORD>(value), static_cast<DWORD>(value >> 32)};
}

} // namespace plat::win32
