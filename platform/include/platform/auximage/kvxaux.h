// The kernel-mode support image "kvxaux.dll" as its callers see it: the entry point
// "DSGetDriverEntryPoints" fills a table of 18 32-bit words with the addresses of its services.
// The caller sets word 0 to the table's size in bytes (72) before the call. Every service is a
// plain C function (cdecl) whose address is stored as a 32-bit word.
//
// Registry services address keys by a "relative to" value and a wide key path:
//   0  the path is absolute: "\Registry\Machine\<path under HKLM>"
//   1  the path lies under the services key (HKLM\System\CurrentControlSet\Services)
// Their statuses are NTSTATUS values, success when not negative.
//
// Client events are named events "\BaseNamedObjects\IcdEvent<n>" (auto-reset) that a user-mode
// client opens by that name. Their services return 1 for success and 0 for failure.
#pragma once

#include "platform/base/ntdef.h"

namespace kvxaux {

inline constexpr WCHAR kImageName[] = u"kvxaux.dll";
inline constexpr char kEntryPointName[] = "DSGetDriverEntryPoints";

inline constexpr ULONG kTableWords = 18;
inline constexpr ULONG kTableBytes = kTableWords * sizeof(ULONG); // 72

inline constexpr ULONG kRelativeToAbsolute = 0;
inline constexpr ULONG kRelativeToServices = 1;

// Word indices of the table. Words 1-9 and 12 are services the system does not use; the image
// leaves them 0.
inline constexpr ULONG kSlotSize = 0;
inline constexpr ULONG kSlotCheckKey = 10;
inline constexpr ULONG kSlotCreateKey = 11;
inline constexpr ULONG kSlotQueryValue = 13;
inline constexpr ULONG kSlotWriteValue = 14;
inline constexpr ULONG kSlotCreateClientEvent = 15;
inline constexpr ULONG kSlotSignalClientEvent = 16;
inline constexpr ULONG kSlotCloseClientEvent = 17;

// The entry point: STATUS_SUCCESS, STATUS_INVALID_PARAMETER for a NULL table or
// STATUS_BUFFER_TOO_SMALL when word 0 is below 72 (the table is then left alone).
using PFN_GetDriverEntryPoints = NTSTATUS (*)(ULONG* table);

// STATUS_SUCCESS when the key exists, else STATUS_OBJECT_NAME_NOT_FOUND.
using PFN_CheckKey = NTSTATUS (*)(ULONG relativeTo, const WCHAR* path);
// Creates the key and any missing parents.
using PFN_CreateKey = NTSTATUS (*)(ULONG relativeTo, const WCHAR* path);
// Reads the value `name` of type `type` into `destination` when it exists with that type and fits:
// REG_DWORD exactly 4 bytes; REG_BINARY at most `defaultLength` bytes; REG_SZ at most `extra`
// characters including the terminator (`defaultLength` / 2 when `extra` is 0). Otherwise the
// destination is left untouched and the status is negative: STATUS_OBJECT_NAME_NOT_FOUND (no key
// or value), STATUS_OBJECT_TYPE_MISMATCH, STATUS_BUFFER_TOO_SMALL or STATUS_INVALID_PARAMETER.
// The default is the caller's business: it copies it into the destination before the call.
using PFN_QueryValue = NTSTATUS (*)(ULONG relativeTo, const WCHAR* path, const WCHAR* name,
                                    ULONG type, PVOID defaultData, ULONG defaultLength,
                                    PVOID destination, ULONG extra);
// Writes the value into an existing key.
using PFN_WriteValue = NTSTATUS (*)(ULONG relativeTo, const WCHAR* path, const WCHAR* name,
                                    ULONG type, PVOID data, ULONG length);
// Creates event number `eventNumber`; *signalHandle is what SignalClientEvent takes, *object what
// CloseClientEvent takes. 0 (outputs untouched) for NULL outputs or when the name is taken.
using PFN_CreateClientEvent = ULONG (*)(ULONG eventNumber, ULONG* signalHandle, ULONG* object);
// 1 when the handle names a live client event (which is then set), else 0.
using PFN_SignalClientEvent = ULONG (*)(ULONG signalHandle);
// 1 when the object names a live client event (whose name is then removed), else 0.
using PFN_CloseClientEvent = ULONG (*)(ULONG object);

} // namespace kvxaux
