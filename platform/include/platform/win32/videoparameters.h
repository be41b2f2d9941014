// The display driver interface's TV-output record VIDEOPARAMETERS and its escape, as an
// application sends it with ExtEscape (and as a display system hands it to a TV-output module).
// Declared from the interface's documented layout; only what the system uses.
#pragma once

#include <cstddef>

#include "platform/com/objbase.h"

// Defines the record and constants with which a caller reads or changes TV-output settings through
// one escape. The GUID identifies the record, the command picks get or set, and the flag bits tell
// which of the later fields take part in the request. The layout is a binary contract between
// separately built modules, so the assertions at the end pin it.
inline constexpr int VIDEO_PARAMETERS = 3077; // the escape

// {02C62061-1097-11D1-920F-00A024DF156E}
inline constexpr GUID GUID_VIDEOPARAMETERS = {
    0x02C62061, 0x1097, 0x11D1, {0x92, 0x0F, 0x00, 0xA0, 0x24, 0xDF, 0x15, 0x6E}};

inline constexpr DWORD VP_COMMAND_GET = 0x0001;
inline constexpr DWORD VP_COMMAND_SET = 0x0002;

// Each flag is its own bit, so one request can cover several settings: standard with overscan is
// 0x0002 | 0x0008 = 0x000A. Overscan, unscaled size and position each have one flag for an X and Y
// pair of fields.
inline constexpr DWORD VP_FLAGS_TV_MODE = 0x0001;
inline constexpr DWORD VP_FLAGS_TV_STANDARD = 0x0002;
inline constexpr DWORD VP_FLAGS_FLICKER = 0x0004;
inline constexpr DWORD VP_FLAGS_OVERSCAN = 0x0008;
inline constexpr DWORD VP_FLAGS_MAX_UNSCALED = 0x0010;
inline constexpr DWORD VP_FLAGS_POSITION = 0x0020;
inline constexpr DWORD VP_FLAGS_BRIGHTNESS = 0x0040;
inline constexpr DWORD VP_FLAGS_CONTRAST = 0x0080;

inline constexpr DWORD VP_MODE_WIN_GRAPHICS = 0x0001;
inline constexpr DWORD VP_MODE_TV_PLAYBACK = 0x0002;

// Single bits, so that dwAvailableTVStandard can hold a set of standards: NTSC_M with PAL_B gives
// 0x0005.
inline constexpr DWORD VP_TV_STANDARD_NTSC_M = 0x0001;
inline constexpr DWORD VP_TV_STANDARD_NTSC_M_J = 0x0002;
inline constexpr DWORD VP_TV_STANDARD_PAL_B = 0x0004;
inline constexpr DWORD VP_TV_STANDARD_PAL_D = 0x0008;
inline constexpr DWORD VP_TV_STANDARD_PAL_H = 0x0010;
inline constexpr DWORD VP_TV_STANDARD_PAL_I = 0x0020;
inline constexpr DWORD VP_TV_STANDARD_PAL_M = 0x0040;
inline constexpr DWORD VP_TV_STANDARD_PAL_N = 0x0080;
inline constexpr DWORD VP_TV_STANDARD_WIN_VGA = 0x8000;

struct VIDEOPARAMETERS {
    GUID Guid;
    ULONG dwOffset;
    ULONG dwCommand;
    ULONG dwFlags;
    ULONG dwMode;
    ULONG dwTVStandard;
    ULONG dwAvailableModes;
    ULONG dwAvailableTVStandard;
    ULONG dwFlickerFilter;
    ULONG dwOverScanX;
    ULONG dwOverScanY;
    ULONG dwMaxUnscaledX;
    ULONG dwMaxUnscaledY;
    ULONG dwPositionX;
    ULONG dwPositionY;
    ULONG dwBrightness;
    ULONG dwContrast;
    ULONG dwCPType;
    ULONG dwCPCommand;
    ULONG dwCPStandard;
    ULONG dwCPKey;
    ULONG bCP_APSTriggerBits;
    // Starts at offset 100: the 16-byte GUID and 21 four-byte words precede it, and its 256 bytes
    // bring the record to 356.
    UCHAR bOEMCopyProtection[256];
};
using PVIDEOPARAMETERS = VIDEOPARAMETERS*;
static_assert(sizeof(VIDEOPARAMETERS) == 356);
// These offsets catch a field inserted, dropped or resized ahead of them, even where the total
// size still matches.
static_assert(offsetof(VIDEOPARAMETERS, dwCommand) == 20);
static_assert(offsetof(VIDEOPARAMETERS, dwTVStandard) == 32);
static_assert(offsetof(VIDEOPARAMETERS, dwAvailableTVStandard) == 40);
static_assert(offsetof(VIDEOPARAMETERS, dwFlickerFilter) == 44);
static_assert(offsetof(VIDEOPARAMETERS, dwPositionX) == 64);
static_assert(offsetof(VIDEOPARAMETERS, dwBrightness) == 72);
