// The per-user capture settings (channel.h): REG_DWORD values under the current user's
// "Software\Microsoft\Multimedia\Video Capture\kvxcap", loaded and bounded by the first open and
// sent to the capture device, written back by the dialogs and the overlay's size steps. Ranges are
// compared as unsigned 32-bit numbers, so a negative value is out of range; a missing value, one of
// another type or a key that cannot be opened reads as the default.
#include "channel.h"
#include "decoder.h"

namespace kvxcap32 {

namespace {

constexpr DWORD kDefaultFormat = kvx::kFormatYuy2;
constexpr DWORD kDefaultWidth = 320;
constexpr DWORD kDefaultHeight = 240;
constexpr DWORD kDefaultSaturation = 127;
constexpr DWORD kDefaultContrast = 223;
constexpr DWORD kDefaultBrightness = 0;
constexpr DWORD kDefaultHue = 0;

// A value read with its default and, when it lies outside [low, high], its replacement.
DWORD ReadBounded(VC_ProfileAccess* profile, LPCWSTR name, DWORD defaultValue, DWORD low,
                  DWORD high, DWORD replacement) {
    const DWORD value = VC_ReadProfileUser(profile, name, defaultValue);
    return value < low || value > high ? replacement : value;
}

// The format size's bounds and replacements by line system.
struct SizeBounds {
    DWORD minWidth, maxWidth, replacementWidth;
    DWORD minHeight, maxHeight, replacementHeight;
};
constexpr SizeBounds k525Size{48, 640, 320, 36, 480, 240};
constexpr SizeBounds k625Size{60, 768, 384, 45, 576, 288};

} // namespace

void cfg_SetDefaultSource(kvx::VC_SourceConfig* source, VC_ProfileAccess* profile) {
    source->dwConnector = 0;
    source->dwVideoStandard = kStdNtsc;
    source->dwCableFormat = 0;
    if (profile == nullptr) {
        return;
    }
    source->dwVideoStandard =
        ReadBounded(profile, u"VideoStd", kStdNtsc, kStdNtsc, kStdPal, kStdNtsc);
    source->dwConnector = VC_ReadProfileUser(profile, u"Connector", 0);
    source->dwCableFormat = VC_ReadProfileUser(profile, u"CableFormat", 0);
}

void cfg_SetDefaultFormat(BoardInfo* b, VC_ProfileAccess* profile) {
    b->format.dwFormatType = kDefaultFormat;
    b->format.dwWidth = kDefaultWidth;
    b->format.dwHeight = kDefaultHeight;
    CaptureTop(b->format) = 0;
    CaptureLeft(b->format) = 0;
    if (profile == nullptr) {
        return;
    }
    // YUY2 is the only format the overlay path captures in.
    b->format.dwFormatType = ReadBounded(profile, u"Format", kDefaultFormat, kvx::kFormatYuy2,
                                         kvx::kFormatYuy2, kDefaultFormat);
    const SizeBounds& bounds = b->source.dwVideoStandard == kStdPal ? k625Size : k525Size;
    b->format.dwWidth = ReadBounded(profile, u"Width", kDefaultWidth, bounds.minWidth,
                                    bounds.maxWidth, bounds.replacementWidth);
    b->format.dwHeight = ReadBounded(profile, u"Height", kDefaultHeight, bounds.minHeight,
                                     bounds.maxHeight, bounds.replacementHeight);
}

void cfg_SetDefaultDisplay(kvx::VC_DisplayConfig* display, VC_ProfileAccess* profile) {
    display->dwSaturation = kDefaultSaturation;
    display->dwContrast = kDefaultContrast;
    display->dwBrightness = kDefaultBrightness;
    display->dwHue = kDefaultHue;
    if (profile == nullptr) {
        return;
    }
    display->dwSaturation =
        ReadBounded(profile, u"Saturation", kDefaultSaturation, 0, 255, kDefaultSaturation);
    display->dwBrightness = VC_ReadProfileUser(profile, u"Brightness", kDefaultBrightness);
    display->dwContrast =
        ReadBounded(profile, u"Contrast", kDefaultContrast, 0, 511, kDefaultContrast);
    display->dwHue = ReadBounded(profile, u"Hue", kDefaultHue, 0, 128, kDefaultHue);
    // The colour balance of a camera-control chip: read, never written here.
    display->dwRed = ReadBounded(profile, u"Red", display->dwRed, 0, 255, 35);
    display->dwBlue = ReadBounded(profile, u"Blue", display->dwBlue, 0, 255, 90);
}

void cfg_InitDefaults(BoardInfo* b) {
    cfg_SetDefaultSource(&b->source, b->profile);
    cfg_SetDefaultFormat(b, b->profile);
    InitDestBIHeader(&b->destHeader, b->format.dwFormatType, b->format.dwWidth);
    VC_ConfigFormat(b->device, &b->format);
    b->rcOverlaySource =
        RECTL{0, 0, static_cast<LONG>(b->format.dwWidth), static_cast<LONG>(b->format.dwHeight)};
    if (b->source.dwVideoStandard == kStdPal) {
        b->dwFullWidth = 768;
        b->dwFullHeight = 576;
    } else {
        b->dwFullWidth = 640;
        b->dwFullHeight = 480;
    }
    VC_ConfigSource(b->device, &b->source);
    cfg_SetDefaultDisplay(&b->display, b->profile);
    VC_ConfigDisplay(b->device, &b->display);
}

void cfg_SaveFormat(BoardInfo* b) {
    VC_WriteProfileUser(b->profile, u"Format", b->format.dwFormatType);
    VC_WriteProfileUser(b->profile, u"Width", b->format.dwWidth);
    VC_WriteProfileUser(b->profile, u"Height", b->format.dwHeight);
}

void cfg_SaveSource(BoardInfo* b) {
    VC_WriteProfileUser(b->profile, u"VideoStd", b->source.dwVideoStandard);
    VC_WriteProfileUser(b->profile, u"Connector", b->source.dwConnector);
    VC_WriteProfileUser(b->profile, u"CableFormat", b->source.dwCableFormat);
}

void cfg_SaveDisplay(BoardInfo* b) {
    VC_WriteProfileUser(b->profile, u"Saturation", b->display.dwSaturation);
    VC_WriteProfileUser(b->profile, u"Brightness", b->display.dwBrightness);
    VC_WriteProfileUser(b->profile, u"Contrast", b->display.dwContrast);
    VC_WriteProfileUser(b->profile, u"Hue", b->display.dwHue);
}

} // namespace kvxcap32
