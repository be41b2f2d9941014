// The VC_ framework's routines that do not depend on a driver's extension: names and links,
// the Parameters path and its values, pool, delays, the release of reported resources.
#include "vc_framework.h"

namespace vc {

namespace {

constexpr WCHAR kDevicePrefix[] = u"\\Device";
// Counts characters without the terminating zero, so it can be used both as a pointer offset and,
// times sizeof(WCHAR), as a byte length.
constexpr USHORT kDevicePrefixChars = 7;
constexpr WCHAR kDosDevices[] = u"\\DosDevices";
// The link name's buffer: "\DosDevices" and the rest of the device name.
constexpr USHORT kLinkBufferBytes = 160;
constexpr WCHAR kParameters[] = u"\\Parameters";

} // namespace

// Appends in place, so `string` must arrive initialised with a buffer large enough for all the
// parts. A failing append returns its status at once, and parts appended earlier stay in the
// string.
NTSTATUS VC_CreateNumberedName(ULONG number, PCWSTR prefix, PCWSTR name, PUNICODE_STRING string) {
    if (prefix != nullptr) {
        const NTSTATUS status = RtlAppendUnicodeToString(string, prefix);
        if (!NT_SUCCESS(status)) {
            return status;
        }
    }
    NTSTATUS status = RtlAppendUnicodeToString(string, name);
    if (!NT_SUCCESS(status)) {
        return status;
    }
    // The largest ULONG, 4294967295, takes ten digits, which leaves room for a terminating zero.
    WCHAR digits[12];
    UNICODE_STRING text{0, sizeof digits, digits};
    status = RtlIntegerToUnicodeString(number, 10, &text);
    return NT_SUCCESS(status) ? RtlAppendUnicodeStringToString(string, &text) : status;
}

namespace {

// The link name of a device name; false when the name does not start with "\Device".
bool LinkNameOf(PUNICODE_STRING deviceName, WCHAR* buffer, PUNICODE_STRING link) {
    if (deviceName->Length < kDevicePrefixChars * sizeof(WCHAR)) {
        return false;
    }
    *link = UNICODE_STRING{0, kLinkBufferBytes, buffer};
    // `rest` borrows the tail of the device name without copying it. For \Device\VidCap0, 30 bytes
    // long, it starts at character 7 and holds 16 bytes, "\VidCap0".
    UNICODE_STRING rest;
    rest.Buffer = deviceName->Buffer + kDevicePrefixChars;
    rest.Length = static_cast<USHORT>(deviceName->Length - kDevicePrefixChars * sizeof(WCHAR));
    rest.MaximumLength = rest.Length;
    // The appends fail rather than overrun: of the buffer's 80 characters "\DosDevices" takes 11,
    // leaving 69 for the rest.
    return NT_SUCCESS(RtlAppendUnicodeToString(link, kDosDevices)) &&
           NT_SUCCESS(RtlAppendUnicodeStringToString(link, &rest));
}

} // namespace

NTSTATUS VC_CreateLink(PUNICODE_STRING deviceName) {
    WCHAR buffer[kLinkBufferBytes / sizeof(WCHAR)];
    UNICODE_STRING link;
    if (!LinkNameOf(deviceName, buffer, &link)) {
        return STATUS_OBJECT_NAME_INVALID;
    }
    return IoCreateSymbolicLink(&link, deviceName);
}

NTSTATUS VC_DeleteLink(PUNICODE_STRING deviceName) {
    WCHAR buffer[kLinkBufferBytes / sizeof(WCHAR)];
    UNICODE_STRING link;
    if (!LinkNameOf(deviceName, buffer, &link)) {
        return STATUS_OBJECT_NAME_INVALID;
    }
    return IoDeleteSymbolicLink(&link);
}

// The caller owns the returned block. It is pageable, so it must not be touched at DISPATCH_LEVEL
// or above.
PWSTR VC_SaveRegistryPathName(PUNICODE_STRING registryPath) {
    // The path, "\Parameters" (11 characters) and a terminating zero: 24 bytes beyond the path.
    const ULONG bytes = registryPath->Length + sizeof(kParameters);
    auto* path = static_cast<PWSTR>(ExAllocatePoolWithTag(PagedPool, bytes, kPoolTag));
    if (path == nullptr) {
        return nullptr;
    }
    UNICODE_STRING text{0, static_cast<USHORT>(bytes), path};
    RtlAppendUnicodeStringToString(&text, registryPath);
    RtlAppendUnicodeToString(&text, kParameters);
    // Registry routines take this path as a plain PCWSTR, so it needs its own terminator; the size
    // of kParameters already includes room for it.
    path[text.Length / sizeof(WCHAR)] = 0;
    return path;
}

BOOLEAN VC_WriteDword(PCWSTR parametersPath, PCWSTR valueName, ULONG value) {
    // A null result of VC_SaveRegistryPathName can be passed straight in and simply makes the
    // write fail.
    if (parametersPath == nullptr) {
        return FALSE;
    }
    return NT_SUCCESS(RtlWriteRegistryValue(RTL_REGISTRY_ABSOLUTE, parametersPath, valueName,
                                            REG_DWORD, &value, sizeof value))
               ? TRUE
               : FALSE;
}

PUCHAR VC_TranslateAndMap(INTERFACE_TYPE interfaceType, ULONG busNumber, PHYSICAL_ADDRESS address,
                          ULONG length, PULONG space) {
    *space = 0;
    PHYSICAL_ADDRESS translated;
    if (!HalTranslateBusAddress(interfaceType, busNumber, address, space, &translated)) {
        return nullptr;
    }
    // A port address gets no mapping, which is why VC_UnmapPort calls MmUnmapIoSpace only when the
    // recorded space is 0.
    return *space == 0 ? static_cast<PUCHAR>(MmMapIoSpace(translated, length, MmNonCached))
                       : reinterpret_cast<PUCHAR>(static_cast<ULONG_PTR>(translated.u.LowPart));
}

// Nonpaged, so the block may be used at raised IRQL; null when the pool is exhausted.
PVOID VC_AllocMem(ULONG bytes) {
    return ExAllocatePoolWithTag(NonPagedPool, bytes, kPoolTag);
}

void VC_FreeMem(PVOID block, ULONG) {
    if (block != nullptr) {
        ExFreePool(block);
    }
}

void VC_Delay(ULONG milliseconds) {
    LARGE_INTEGER interval;
    // Negative intervals are relative to now, in units of 100 ns.
    interval.QuadPart = -1;
    KeDelayExecutionThread(KernelMode, FALSE, &interval);
    // 5 ms becomes -50000. Widening before the multiplication keeps delays above 429496 ms from
    // wrapping in 32 bits.
    interval.QuadPart = -static_cast<LONGLONG>(milliseconds) * 10000;
    KeDelayExecutionThread(KernelMode, FALSE, &interval);
}

void VC_ReleaseResources(PDRIVER_OBJECT driver, PDEVICE_OBJECT device) {
    CM_RESOURCE_LIST empty{};
    empty.Count = 0;
    BOOLEAN conflict = FALSE;
    // A list with a count of zero replaces the earlier claim. Only the count is passed, hence
    // sizeof(ULONG); without a device just the driver's list is cleared.
    IoReportResourceUsage(nullptr, driver, &empty, sizeof(ULONG), device, device ? &empty : nullptr,
                          device ? sizeof(ULONG) : 0, FALSE, &conflict);
}

} // namespace vc
