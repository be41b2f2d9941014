// The registry routines every page of the panel uses, and the walks over subkeys: the lookup of
// the board's Windows 9x display-class key and the visit of a key's subkeys by enumeration index
// that the scheme lists and the board information use.
#pragma once

#include <cstddef>

#include "platform/win32/winreg.h"

namespace kvxpanel {

// Reads a value. A REG_SZ value is copied into the caller's buffer of `size` bytes, cut to fit
// and always terminated; any other outcome leaves the text "NO %d" with the query's error (0 for
// a value of another type, 2 for a missing one). Answers the query's error and, through
// `stored`, the value's stored size.
LONG ReadRegText(HKEY key, char* text, std::size_t size, const char* name, DWORD* stored);
// Writes REG_SZ with its terminating zero.
void WriteRegText(HKEY key, const char* text, const char* name);
// Reads a 4-byte value; the default is stored on any failure, a value of another size included.
LONG ReadRegDword(HKEY key, DWORD* value, DWORD fallback, const char* name);
// Reads `count` 16-bit words; on failure only the first receives the default.
LONG ReadRegWords(HKEY key, WORD* values, WORD fallback, const char* name, DWORD count);
LONG WriteRegDword(HKEY key, const DWORD* value, const char* name);
LONG WriteRegBinary(HKEY key, const void* data, const char* name, DWORD size);
// Creates or opens the key (non-volatile, full access, with the class text) and flushes it; NULL
// on failure.
HKEY CreateRegKey(HKEY root, const char* path, const char* className);
// Flushes the key and closes it when the flush succeeded.
void FlushAndCloseKey(HKEY key);
LONG DeleteRegKey(HKEY key, const char* subkey);

// A key below HKEY_LOCAL_MACHINE opened for full access, with its path.
struct DisplayClassKey {
    HKEY key = nullptr;
    char path[256] = {};
};

inline constexpr char kDisplayClassPath[] = "System\\CurrentControlSet\\Services\\Class\\Display";
inline constexpr char kDriverSuffix[] = "\\kvxdisp";
inline constexpr char kBaseKeyNt[] =
    "System\\CurrentControlSet\\Services\\kvxdisp\\Device0\\Parameters";
inline constexpr char kBaseKey9x[] = "Software\\Kavrix\\kvxdisp\\Parameters";

// The board's Windows 9x display-class instance key, or none.
DisplayClassKey FindDisplayClassKey();
// The first subkey of HKEY_LOCAL_MACHINE + parent, from enumeration index `start` on, whose path
// with the suffix opens for full access; `number` is the decimal value its name spells. None
// (with an empty path) when no subkey opens. Names longer than 15 characters are passed over.
DisplayClassKey OpenClassInstanceFrom(const char* parent, const char* suffix, DWORD start,
                                      int* number);

} // namespace kvxpanel
