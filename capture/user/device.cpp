// The capture device client (device.h): opening and closing the device, and one synchronous
// request per control code.
#include <cstdio>
#include <cstring>

#include "device.h"
#include "platform/win32/globalmem.h"
#include "transfer.h"

namespace kvxcap32 {

namespace {

// The device path "\\.\<name>" lives in 22 characters: the name may have 17.
constexpr std::size_t kPathChars = 22;
constexpr char16_t kPathPrefix[] = u"\\\\.\\";
// std::size counts the terminator, so the prefix is 5 - 1 = 4 characters, and 22 - 4 - 1 leaves 17
// for the name.
constexpr std::size_t kMaxDeviceName = kPathChars - (std::size(kPathPrefix) - 1) - 1;
static_assert(kMaxDeviceName == 17);
// "DeviceName" is read into 44 bytes: 21 characters and the terminator.
constexpr DWORD kDeviceNameBytes = 44;

// The wrappers below reach the driver through here, so a null device becomes FALSE in this one
// place and they test only their own pointers.
BOOL Send(VC_UserDevice* d, DWORD code, const void* in, DWORD inBytes, void* out = nullptr,
          DWORD outBytes = 0) {
    if (d == nullptr) {
        return FALSE;
    }
    return DeviceControl(d->hDevice, code, in, inBytes, out, outBytes, nullptr);
}

// A record whose first word is its size.
template <typename Record> BOOL SendSized(VC_UserDevice* d, DWORD code, const Record* record) {
    // The caller must fill in the record's first word before the call, because that word, not
    // sizeof(Record), decides how many bytes are sent.
    if (record == nullptr) {
        return FALSE;
    }
    DWORD size = 0;
    std::memcpy(&size, record, sizeof size);
    return Send(d, code, record, size);
}

// Counts characters without the terminator; the text must be non-null and terminated.
std::size_t Length(const char16_t* text) {
    std::size_t n = 0;
    while (text[n] != 0) {
        ++n;
    }
    return n;
}

} // namespace

VC_UserDevice* VC_OpenDevice(LPCWSTR serviceName, DWORD index) {
    // 44 bytes make 22 characters. The zero fill also terminates the name that the loop below
    // copies without its terminator.
    char16_t name[kDeviceNameBytes / sizeof(char16_t)] = {};
    if (serviceName != nullptr) {
        if (index != 0) {
            return nullptr;
        }
        VC_ProfileAccess profile{nullptr, serviceName};
        if (!VC_ReadProfileString(&profile, u"DeviceName", name, sizeof name) || name[0] == 0) {
            return nullptr;
        }
    } else {
        // "VidCap" and at most 10 digits of a 32-bit index make 16 characters, which fits this
        // buffer and the limit of 17.
        char text[32];
        std::snprintf(text, sizeof text, "%s%lu", "VidCap", static_cast<unsigned long>(index));
        for (std::size_t i = 0; text[i] != 0; ++i) {
            name[i] = static_cast<char16_t>(text[i]);
        }
    }
    // A name the path cannot hold is refused, not cut short or written past the path.
    if (Length(name) > kMaxDeviceName) {
        return nullptr;
    }
    char16_t path[kPathChars] = {};
    // The prefix is copied without its terminator (10 - 2 = 8 bytes) so that the name follows
    // directly. A 17-character name ends at path[20], and path[21] stays zero from the initialiser
    // to end the string.
    std::memcpy(path, kPathPrefix, sizeof kPathPrefix - sizeof(char16_t));
    std::memcpy(path + std::size(kPathPrefix) - 1, name, Length(name) * sizeof(char16_t));

    // GPTR gives fixed, zeroed memory: the pointer itself goes to GlobalFree, and the worker's
    // fields start as null or 0.
    auto* d = static_cast<VC_UserDevice*>(GlobalAlloc(GPTR, sizeof(VC_UserDevice)));
    if (d == nullptr) {
        return nullptr;
    }
    d->hDevice =
        CreateFileW(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    // CreateFileW reports failure with INVALID_HANDLE_VALUE, not null. The record is freed
    // directly here because VC_CloseDevice would pass that value to CloseHandle.
    if (d->hDevice == INVALID_HANDLE_VALUE) {
        GlobalFree(d);
        return nullptr;
    }
    d->hThread = nullptr;
    d->dwCommand = kStreamNone;
    d->hCommandEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    d->hReplyEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    // Both events are tried before the test; VC_CloseDevice skips one that is null and, with
    // hThread null, does not try to end a worker.
    if (d->hCommandEvent == nullptr || d->hReplyEvent == nullptr) {
        VC_CloseDevice(d);
        return nullptr;
    }
    return d;
}

void VC_CloseDevice(VC_UserDevice* device) {
    if (device == nullptr) {
        return;
    }
    // The worker must end first, since it uses the device handle, the events and the record
    // released below.
    if (device->hThread != nullptr) {
        VC_StreamFini(device);
    }
    CloseHandle(device->hDevice);
    for (HANDLE event : {device->hCommandEvent, device->hReplyEvent}) {
        if (event != nullptr) {
            CloseHandle(event);
        }
    }
    GlobalFree(device);
}

BOOL VC_ConfigFormat(VC_UserDevice* device, const kvx::VC_FormatConfig* record) {
    return SendSized(device, kvx::IOCTL_VC_CONFIG_FORMAT, record);
}

BOOL VC_ConfigSource(VC_UserDevice* device, const kvx::VC_SourceConfig* record) {
    return SendSized(device, kvx::IOCTL_VC_CONFIG_SOURCE, record);
}

BOOL VC_ConfigDisplay(VC_UserDevice* device, const kvx::VC_DisplayConfig* record) {
    return SendSized(device, kvx::IOCTL_VC_CONFIG_DISPLAY, record);
}

BOOL VC_SetOverlayRect(VC_UserDevice* device, const kvx::VC_OverlayRects* rectangles) {
    // Dividing the transfer limit, instead of multiplying the count, keeps a huge dwCount from
    // wrapping round; after this test the byte count below is at most kTransferBytes.
    if (rectangles == nullptr || rectangles->dwCount == 0 ||
        rectangles->dwCount > (kTransferBytes - sizeof(DWORD)) / sizeof(kvx::VC_OverlayRect)) {
        return FALSE;
    }
    const DWORD bytes =
        rectangles->dwCount * static_cast<DWORD>(sizeof(kvx::VC_OverlayRect)) + sizeof(DWORD);
    return Send(device, kvx::IOCTL_VC_SET_OVERLAY_RECTS, rectangles, bytes);
}

BOOL VC_SetOverlayOffset(VC_UserDevice* device, const kvx::VC_OverlayRect* rectangle) {
    return rectangle != nullptr &&
           Send(device, kvx::IOCTL_VC_SET_OVERLAY_OFFSET, rectangle, sizeof *rectangle);
}

BOOL VC_Capture(VC_UserDevice* device, DWORD on) {
    return Send(device, on != 0 ? kvx::IOCTL_VC_CAPTURE_ON : kvx::IOCTL_VC_CAPTURE_OFF, nullptr, 0);
}

// The same header is request and reply buffer. VHDR_DONE is added after the reply is in, leaving
// the other flags as they are.
BOOL VC_Frame(VC_UserDevice* device, LPVIDEOHDR header) {
    if (header == nullptr ||
        !Send(device, kvx::IOCTL_VC_FRAME, header, sizeof *header, header, sizeof *header)) {
        return FALSE;
    }
    header->dwFlags |= VHDR_DONE;
    return TRUE;
}

BOOL VC_GetStreamPos(VC_UserDevice* device, LPMMTIME time) {
    DWORD milliseconds = 0;
    // The position goes to a local first, so the caller's record is untouched on failure.
    if (device == nullptr || device->hThread == nullptr || time == nullptr ||
        !Send(device, kvx::IOCTL_VC_GET_POSITION, nullptr, 0, &milliseconds, sizeof milliseconds)) {
        return FALSE;
    }
    time->wType = TIME_MS;
    time->u.ms = milliseconds;
    return TRUE;
}

BOOL VC_CreateVideoPort(VC_UserDevice* device, const kvx::VC_VideoPortConfig* record) {
    // The video port records are sent at their fixed type size, with no size word read as in
    // SendSized.
    return record != nullptr &&
           Send(device, kvx::IOCTL_VC_CREATE_VIDEO_PORT, record, sizeof *record);
}

BOOL VC_UpdateVideoPort(VC_UserDevice* device, const kvx::VC_VideoPortUpdate* record) {
    return record != nullptr &&
           Send(device, kvx::IOCTL_VC_UPDATE_VIDEO_PORT, record, sizeof *record);
}

BOOL VC_BusMasterSetup(VC_UserDevice* device, DWORD bufferA, DWORD bufferB, DWORD pitch,
                       DWORD surface1, DWORD surface2) {
    const kvx::VC_BusMasterConfig record{bufferA, bufferB, pitch, surface1, surface2};
    return Send(device, kvx::IOCTL_VC_BUS_MASTER, &record, sizeof record);
}

BOOL VC_GetBusType(VC_UserDevice* device, DWORD* busType) {
    DWORD type = 0;
    if (busType == nullptr ||
        !Send(device, kvx::IOCTL_VC_GET_BUS_TYPE, nullptr, 0, &type, sizeof type)) {
        return FALSE;
    }
    *busType = type;
    return TRUE;
}

BOOL VC_UpdateBusMaster(VC_UserDevice* device, DWORD surface1, DWORD surface2, DWORD pitch) {
    // The pitch is the last argument here but the third in VC_BusMasterSetup; all are DWORDs, so
    // the compiler would not notice a swap.
    return VC_BusMasterSetup(device, 0, 0, pitch, surface1, surface2);
}

} // namespace kvxcap32
