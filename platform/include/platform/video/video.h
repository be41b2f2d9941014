// The video miniport interface of the stand-in platform: the standard video control codes and the
// records they carry. The display driver reaches the miniport only through EngDeviceIoControl with
// these codes (and the board's vendor codes, declared in include/kvx/miniport.h).
#pragma once

#include "platform/base/ntdef.h"

inline constexpr ULONG IOCTL_VIDEO_QUERY_AVAIL_MODES = 0x230400;
inline constexpr ULONG IOCTL_VIDEO_QUERY_NUM_AVAIL_MODES = 0x230404;
inline constexpr ULONG IOCTL_VIDEO_QUERY_CURRENT_MODE = 0x230408;
inline constexpr ULONG IOCTL_VIDEO_SET_CURRENT_MODE = 0x23040C;
inline constexpr ULONG IOCTL_VIDEO_RESET_DEVICE = 0x230410;
inline constexpr ULONG IOCTL_VIDEO_MAP_VIDEO_MEMORY = 0x230458;
inline constexpr ULONG IOCTL_VIDEO_UNMAP_VIDEO_MEMORY = 0x23045C;
inline constexpr ULONG IOCTL_VIDEO_QUERY_PUBLIC_ACCESS_RANGES = 0x230460;
inline constexpr ULONG IOCTL_VIDEO_FREE_PUBLIC_ACCESS_RANGES = 0x230464;
inline constexpr ULONG IOCTL_VIDEO_QUERY_COLOR_CAPABILITIES = 0x230468;
// A view of video memory in a process (input VIDEO_SHARE_MEMORY, output
// VIDEO_SHARE_MEMORY_INFORMATION), and its removal (input VIDEO_SHARE_MEMORY with the view's
// address in RequestedVirtualAddress).
inline constexpr ULONG IOCTL_VIDEO_SHARE_VIDEO_MEMORY = 0x230474;
inline constexpr ULONG IOCTL_VIDEO_UNSHARE_VIDEO_MEMORY = 0x230478;
// Input: a VIDEO_CLUT {16-bit entry count, 16-bit first entry, entries of {red, green, blue,
// unused}}.
inline constexpr ULONG IOCTL_VIDEO_SET_COLOR_REGISTERS = 0x23041C;

struct VIDEO_CLUTDATA {
    UCHAR Red;
    UCHAR Green;
    UCHAR Blue;
    UCHAR Unused;
};

// A header and the first entry; a request carries as many entries as NumEntries says.
struct VIDEO_CLUT {
    USHORT NumEntries;
    USHORT FirstEntry;
    union {
        VIDEO_CLUTDATA RgbArray;
        ULONG RgbLong;
    } LookupTable[1];
};
static_assert(sizeof(VIDEO_CLUT) == 8);

// Mode attribute flags.
inline constexpr ULONG VIDEO_MODE_COLOR = 0x0001;
inline constexpr ULONG VIDEO_MODE_GRAPHICS = 0x0002;
inline constexpr ULONG VIDEO_MODE_PALETTE_DRIVEN = 0x0004;

struct VIDEO_NUM_MODES {
    ULONG NumModes;
    ULONG ModeInformationLength;
};
static_assert(sizeof(VIDEO_NUM_MODES) == 8);

struct VIDEO_MODE {
    ULONG RequestedMode;
};

struct VIDEO_MODE_INFORMATION {
    ULONG Length;
    ULONG ModeIndex;
    ULONG VisScreenWidth;
    ULONG VisScreenHeight;
    ULONG ScreenStride;
    ULONG NumberOfPlanes;
    ULONG BitsPerPlane;
    ULONG Frequency;
    ULONG XMillimeter;
    ULONG YMillimeter;
    ULONG NumberRedBits;
    ULONG NumberGreenBits;
    ULONG NumberBlueBits;
    ULONG RedMask;
    ULONG GreenMask;
    ULONG BlueMask;
    ULONG AttributeFlags;
    ULONG VideoMemoryBitmapWidth;
    ULONG VideoMemoryBitmapHeight;
    ULONG DriverSpecificAttributeFlags;
};
static_assert(sizeof(VIDEO_MODE_INFORMATION) == 80);

struct VIDEO_MEMORY {
    PVOID RequestedVirtualAddress;
};

struct VIDEO_MEMORY_INFORMATION {
    PVOID VideoRamBase;
    ULONG VideoRamLength;
    PVOID FrameBufferBase;
    ULONG FrameBufferLength;
};
static_assert(sizeof(VIDEO_MEMORY_INFORMATION) == 16);

struct VIDEO_PUBLIC_ACCESS_RANGES {
    ULONG InIoSpace;
    ULONG MappedInIoSpace;
    PVOID VirtualAddress;
};
static_assert(sizeof(VIDEO_PUBLIC_ACCESS_RANGES) == 12);

struct VIDEO_COLOR_CAPABILITIES {
    ULONG Length;
    ULONG AttributesFlags;
    LONG RedPhosphoreDecay;
    LONG GreenPhosphoreDecay;
    LONG BluePhosphoreDecay;
    LONG WhiteChromaticity_x;
    LONG WhiteChromaticity_y;
    LONG WhiteChromaticity_Y;
    LONG RedChromaticity_x;
    LONG RedChromaticity_y;
    LONG GreenChromaticity_x;
    LONG GreenChromaticity_y;
    LONG BlueChromaticity_x;
    LONG BlueChromaticity_y;
    LONG WhiteGamma;
    LONG RedGamma;
    LONG GreenGamma;
    LONG BlueGamma;
};
static_assert(sizeof(VIDEO_COLOR_CAPABILITIES) == 72);
inline constexpr ULONG VIDEO_DEVICE_COLOR = 0x0001;

// The process handle is resolved in the context of the calling thread's process; the
// current-process handle names that process itself.
struct VIDEO_SHARE_MEMORY {
    HANDLE ProcessHandle;
    ULONG ViewOffset;
    ULONG ViewSize;
    PVOID RequestedVirtualAddress;
};
static_assert(sizeof(VIDEO_SHARE_MEMORY) == 16);

struct VIDEO_SHARE_MEMORY_INFORMATION {
    ULONG SharedViewOffset;
    ULONG SharedViewSize;
    PVOID VirtualAddress;
};
static_assert(sizeof(VIDEO_SHARE_MEMORY_INFORMATION) == 12);
