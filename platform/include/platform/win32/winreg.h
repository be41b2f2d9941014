// The Win32 registry calls of the stand-in platform, over the system's in-memory registry
// (platform/kernel/system.h). Declared from the interface's documented names, in the ANSI and
// wide forms the user-mode deliverables call; only what the system uses.
//
// The predefined keys: HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER are the two hives;
// HKEY_CLASSES_ROOT is HKLM "Software\Classes", where COM finds its classes. An opened key is a
// handle of the calling process (closed with RegCloseKey, or when the process ends); it names
// its key by path, so a key deleted while open answers ERROR_KEY_DELETED to later calls.
// REG_SZ, REG_EXPAND_SZ and REG_MULTI_SZ data written through the ANSI calls is stored as UTF-16,
// as the system stores it, and read back as ANSI; the wide calls store and read the bytes given.
#pragma once

#include "platform/win32/win32.h"

struct HKEY__;
using HKEY = HKEY__*;
using PHKEY = HKEY*;
using REGSAM = DWORD;
using LSTATUS = LONG;
using LPBYTE = BYTE*;

inline const HKEY HKEY_CLASSES_ROOT = reinterpret_cast<HKEY>(ULONG_PTR{0x80000000});
inline const HKEY HKEY_CURRENT_USER = reinterpret_cast<HKEY>(ULONG_PTR{0x80000001});
inline const HKEY HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(ULONG_PTR{0x80000002});

inline constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
inline constexpr REGSAM KEY_SET_VALUE = 0x0002;
inline constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr REGSAM KEY_READ = 0x20019;
inline constexpr REGSAM KEY_WRITE = 0x20006;
inline constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

inline constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
inline constexpr DWORD REG_CREATED_NEW_KEY = 1;
inline constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

inline constexpr DWORD ERROR_MORE_DATA = 234;
inline constexpr DWORD ERROR_KEY_DELETED = 1018;

// Opens the key, creating it and any missing key on its path. *phkResult is null on failure.
LSTATUS RegCreateKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD Reserved, LPSTR lpClass, DWORD dwOptions,
                        REGSAM samDesired, LPSECURITY_ATTRIBUTES lpSecurityAttributes,
                        PHKEY phkResult, LPDWORD lpdwDisposition);
LSTATUS RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD Reserved, LPWSTR lpClass,
                        DWORD dwOptions, REGSAM samDesired,
                        LPSECURITY_ATTRIBUTES lpSecurityAttributes, PHKEY phkResult,
                        LPDWORD lpdwDisposition);
// ERROR_FILE_NOT_FOUND when the key does not exist.
LSTATUS RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD ulOptions, REGSAM samDesired,
                      PHKEY phkResult);
LSTATUS RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD ulOptions, REGSAM samDesired,
                      PHKEY phkResult);
LSTATUS RegCloseKey(HKEY hKey);
// A null or empty name is the key's default value.
LSTATUS RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD Reserved, DWORD dwType,
                       const BYTE* lpData, DWORD cbData);
LSTATUS RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD Reserved, DWORD dwType,
                       const BYTE* lpData, DWORD cbData);
// ERROR_FILE_NOT_FOUND for a missing value; ERROR_MORE_DATA (with *lpcbData the size needed) when
// the data does not fit, leaving the buffer alone. lpData null asks for the size only.
LSTATUS RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType,
                         LPBYTE lpData, LPDWORD lpcbData);
LSTATUS RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType,
                         LPBYTE lpData, LPDWORD lpcbData);
// Deletes a key that has no subkeys (ERROR_ACCESS_DENIED when it has some, as on the platform).
LSTATUS RegDeleteKeyA(HKEY hKey, LPCSTR lpSubKey);
inline constexpr DWORD ERROR_NO_MORE_ITEMS = 259;
// The name of subkey dwIndex in the registry's order (names compared without regard to case);
// ERROR_NO_MORE_ITEMS past the last, ERROR_MORE_DATA when the name with its terminator does not fit
// *lpcchName characters (which then holds the length needed). lpClass and the time are not kept.
LSTATUS RegEnumKeyExA(HKEY hKey, DWORD dwIndex, LPSTR lpName, LPDWORD lpcchName, LPDWORD lpReserved,
                      LPSTR lpClass, LPDWORD lpcchClass, void* lpftLastWriteTime);
// The registry is in memory: a flush of an open key succeeds, and only checks the handle.
LSTATUS RegFlushKey(HKEY hKey);

namespace plat::win32 {

// Keys the current process holds open (for leak checks).
ULONG OpenKeyCount();
// Makes the next `count` registry writes (key creation, value writes, key deletion) after
// `skip` successful ones fail with ERROR_ACCESS_DENIED, for failure tests; RegistryFailNone()
// cancels what is left of it.
void RegistryFailAfter(SIZE_T skip, SIZE_T count = 1);
void RegistryFailNone();

} // namespace plat::win32
