// Base types of the stand-in platform: the 32-bit integer, pointer and handle types that the
// driver set's interfaces are declared with. Only what the system uses is declared.
#pragma once

#include <cstddef>
#include <cstdint>

// Maps the Windows type names onto fixed-width C++ types, so that records built from them keep the
// same layout whatever widths the compiler gives int and long. Pointers and handles take their
// width from the target, and this check stops a build where they are not 4 bytes, before any
// record holding one could change size. Status codes travel as signed 32-bit NTSTATUS values whose
// top two bits give the severity, and NT_SUCCESS and NT_ERROR sort them by those bits alone.
static_assert(sizeof(void*) == 4, "the driver set is built for 32-bit x86");

using BYTE = std::uint8_t;
using UCHAR = std::uint8_t;
using CHAR = char;
using USHORT = std::uint16_t;
using WORD = std::uint16_t;
using SHORT = std::int16_t;
using ULONG = std::uint32_t;
using DWORD = std::uint32_t;
using UINT = std::uint32_t;
using LONG = std::int32_t;
using INT = std::int32_t;
using FLONG = std::uint32_t;
using ULONGLONG = std::uint64_t;
using LONGLONG = std::int64_t;
using WCHAR = char16_t;
using BOOL = std::int32_t;
using BOOLEAN = std::uint8_t;
using NTSTATUS = std::int32_t;
using ULONG_PTR = std::uintptr_t;
using PULONG_PTR = ULONG_PTR*;
using LONG_PTR = std::intptr_t;
using SIZE_T = std::size_t;

using PVOID = void*;
using PBOOLEAN = BOOLEAN*;
using PBYTE = BYTE*;
using PUCHAR = UCHAR*;
using PUSHORT = USHORT*;
using PULONG = ULONG*;
using PLONG = LONG*;
using PWSTR = WCHAR*;
using LPWSTR = WCHAR*;
using LPCWSTR = const WCHAR*;
using PCWSTR = const WCHAR*;
using PSTR = char*;
using LPSTR = char*;
using PCHAR = char*;
using LPCSTR = const char*;

using HANDLE = void*;

// BOOL is 4 bytes wide but BOOLEAN is 1, so a pointer to one must not be passed where the other is
// expected.
inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;

// Both views share the same 8 bytes. On little-endian x86 the low half comes first: QuadPart
// 0x100000002 reads as LowPart 2 and HighPart 1. Only the high half is signed, as it carries the
// sign of the whole.
union LARGE_INTEGER {
    struct {
        ULONG LowPart;
        LONG HighPart;
    } u;
    LONGLONG QuadPart;
};
static_assert(sizeof(LARGE_INTEGER) == 8);
using PLARGE_INTEGER = LARGE_INTEGER*;

// A window of the window manager and a device context, by handle.
struct HWND__;
// Left incomplete here, so HDC and HWND are distinct pointer types and the compiler rejects
// passing one for the other, which plain void* handles would allow.
struct HDC__;
using HWND = HWND__*;
using HDC = HDC__*;

struct RECTL {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};
using PRECTL = RECTL*;

struct POINTL {
    LONG x;
    LONG y;
};
using PPOINTL = POINTL*;

struct SIZEL {
    LONG cx;
    LONG cy;
};

// NT status codes used by the system.
inline constexpr NTSTATUS STATUS_SUCCESS = 0;
// The cast turns the unsigned literal into a negative NTSTATUS: 0xC0000001 becomes -1073741823,
// which is what makes NT_SUCCESS false.
inline constexpr NTSTATUS STATUS_UNSUCCESSFUL = static_cast<NTSTATUS>(0xC0000001);
inline constexpr NTSTATUS STATUS_NOT_IMPLEMENTED = static_cast<NTSTATUS>(0xC0000002);
inline constexpr NTSTATUS STATUS_INVALID_PARAMETER = static_cast<NTSTATUS>(0xC000000D);
inline constexpr NTSTATUS STATUS_NO_MEMORY = static_cast<NTSTATUS>(0xC0000017);
inline constexpr NTSTATUS STATUS_ACCESS_VIOLATION = static_cast<NTSTATUS>(0xC0000005);
inline constexpr NTSTATUS STATUS_BUFFER_TOO_SMALL = static_cast<NTSTATUS>(0xC0000023);
inline constexpr NTSTATUS STATUS_OBJECT_NAME_NOT_FOUND = static_cast<NTSTATUS>(0xC0000034);
inline constexpr NTSTATUS STATUS_OBJECT_NAME_COLLISION = static_cast<NTSTATUS>(0xC0000035);
inline constexpr NTSTATUS STATUS_INSUFFICIENT_RESOURCES = static_cast<NTSTATUS>(0xC000009A);
inline constexpr NTSTATUS STATUS_INVALID_DEVICE_REQUEST = static_cast<NTSTATUS>(0xC0000010);
inline constexpr NTSTATUS STATUS_OBJECT_TYPE_MISMATCH = static_cast<NTSTATUS>(0xC0000024);
// This code and the next two are positive, so NT_SUCCESS accepts them; a caller that must tell a
// timeout or a pending request from completion has to compare the value itself.
inline constexpr NTSTATUS STATUS_ALERTED = 0x00000101;
inline constexpr NTSTATUS STATUS_TIMEOUT = 0x00000102;
inline constexpr NTSTATUS STATUS_PENDING = 0x00000103;
// Warning severity (top bits 10): negative, so NT_SUCCESS is false, yet NT_ERROR is false too.
inline constexpr NTSTATUS STATUS_DATATYPE_MISALIGNMENT = static_cast<NTSTATUS>(0x80000002);
inline constexpr NTSTATUS STATUS_DEVICE_BUSY = static_cast<NTSTATUS>(0x80000011);
inline constexpr NTSTATUS STATUS_INVALID_HANDLE = static_cast<NTSTATUS>(0xC0000008);
inline constexpr NTSTATUS STATUS_NO_SUCH_DEVICE = static_cast<NTSTATUS>(0xC000000E);
inline constexpr NTSTATUS STATUS_CONFLICTING_ADDRESSES = static_cast<NTSTATUS>(0xC0000018);
inline constexpr NTSTATUS STATUS_ACCESS_DENIED = static_cast<NTSTATUS>(0xC0000022);
inline constexpr NTSTATUS STATUS_OBJECT_NAME_INVALID = static_cast<NTSTATUS>(0xC0000033);
inline constexpr NTSTATUS STATUS_OBJECT_PATH_NOT_FOUND = static_cast<NTSTATUS>(0xC000003A);
inline constexpr NTSTATUS STATUS_MUTANT_NOT_OWNED = static_cast<NTSTATUS>(0xC0000046);
inline constexpr NTSTATUS STATUS_DELETE_PENDING = static_cast<NTSTATUS>(0xC0000056);
inline constexpr NTSTATUS STATUS_INVALID_IMAGE_FORMAT = static_cast<NTSTATUS>(0xC000007B);
inline constexpr NTSTATUS STATUS_CANCELLED = static_cast<NTSTATUS>(0xC0000120);
inline constexpr NTSTATUS STATUS_DEVICE_CONFIGURATION_ERROR = static_cast<NTSTATUS>(0xC0000182);
inline constexpr NTSTATUS STATUS_DRIVER_INTERNAL_ERROR = static_cast<NTSTATUS>(0xC0000183);
inline constexpr NTSTATUS STATUS_INVALID_DEVICE_STATE = static_cast<NTSTATUS>(0xC0000184);
inline constexpr bool NT_SUCCESS(NTSTATUS s) {
    return s >= 0;
}
// Error severity (the top two bits both set): a request that ends so returns no data.
inline constexpr bool NT_ERROR(NTSTATUS s) {
    // Shifting as unsigned keeps the sign bit from being copied down: 0xC000000D gives 3,
    // 0x80000002 gives 2 and 0x103 gives 0.
    return (static_cast<ULONG>(s) >> 30) == 3;
}

// A counted UTF-16 string; Length and MaximumLength are in bytes, the buffer need not end in 0.
struct UNICODE_STRING {
    // Three characters make a Length of 6; divide by sizeof(WCHAR) before using it as an index.
    // Being 16-bit, it cannot describe more than 65535 bytes.
    USHORT Length;
    USHORT MaximumLength;
    PWSTR Buffer;
};
using PUNICODE_STRING = UNICODE_STRING*;
using PCUNICODE_STRING = const UNICODE_STRING*;
static_assert(sizeof(UNICODE_STRING) == 8);

using PHYSICAL_ADDRESS = LARGE_INTEGER;
using PPHYSICAL_ADDRESS = LARGE_INTEGER*;

// Registry value types.
inline constexpr ULONG REG_NONE = 0;
inline constexpr ULONG REG_SZ = 1;
inline constexpr ULONG REG_EXPAND_SZ = 2;
inline constexpr ULONG REG_BINARY = 3;
inline constexpr ULONG REG_DWORD = 4;
// The values are the registry's own type numbers, so the jump from 4 to 7 must stay.
inline constexpr ULONG REG_MULTI_SZ = 7;
