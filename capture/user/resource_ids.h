// What kvxcap32 needs of its resource library "kvxcapres.lrc": the dialog templates' numbers and
// the identifiers of the controls its dialog procedures drive, and the texts it loads (texts 1 and
// 2 of the rebuild message box; each error number's text has the error number as identifier).
#pragma once

#include "platform/base/ntdef.h"

namespace kvxcap32 {

// Dialog templates.
inline constexpr WORD IDD_FORMAT = 117;
inline constexpr WORD IDD_SOURCE = 118;
inline constexpr WORD IDD_MONITOR = 119;

// 117, Format: the size buttons, then the pixel-format buttons.
inline constexpr WORD IDC_SIZE_FULL = 1201;
inline constexpr WORD IDC_SIZE_HALF = 1202;
inline constexpr WORD IDC_SIZE_QUARTER = 1203;
inline constexpr WORD IDC_SIZE_EIGHTH = 1204;
inline constexpr WORD IDC_SIZE_THREE_EIGHTHS = 1205; // 525-line standards only
inline constexpr WORD IDC_FORMAT_RGB24 = 1206;
inline constexpr WORD IDC_FORMAT_RGB555 = 1207;
inline constexpr WORD IDC_FORMAT_YUY2 = 1208;
inline constexpr WORD IDC_FORMAT_PALETTE8 = 1209;
inline constexpr WORD IDC_FORMAT_OTHER = 1210; // always disabled

// 118, Source: the tuner's channel, the inputs, the video standards.
inline constexpr WORD IDC_CHANNEL = 1050;
inline constexpr WORD IDC_CHANNEL_SPIN = 1229;
inline constexpr WORD IDC_INPUT_COMPOSITE = 1069;
inline constexpr WORD IDC_INPUT_SVIDEO = 1070;
inline constexpr WORD IDC_INPUT_COMPOSITE2 = 1071;
inline constexpr WORD IDC_INPUT_TUNER_BROADCAST = 1072;
inline constexpr WORD IDC_INPUT_TUNER_CABLE = 1073;
inline constexpr WORD IDC_STANDARD_FIRST = 1074; // 1074 to 1080: standards 1, 0x4000, 2, 32,
inline constexpr WORD IDC_STANDARD_LAST = 1080;  // 64, 128, 0x8000

// 119, Monitor: up-downs, edits and trackbars of brightness, contrast, hue and saturation; the
// camera chip's blue and red balance; the defaults button; two controls disabled at the start.
inline constexpr WORD IDC_BRIGHTNESS_SPIN = 1081;
inline constexpr WORD IDC_CONTRAST_SPIN = 1082;
inline constexpr WORD IDC_HUE_SPIN = 1083;
inline constexpr WORD IDC_SATURATION_SPIN = 1084;
inline constexpr WORD IDC_BRIGHTNESS = 1085;
inline constexpr WORD IDC_CONTRAST = 1086;
inline constexpr WORD IDC_HUE = 1087;
inline constexpr WORD IDC_SATURATION = 1088;
inline constexpr WORD IDC_DEFAULTS = 1090;
inline constexpr WORD IDC_BLUE = 1097;
inline constexpr WORD IDC_RED = 1098;
inline constexpr WORD IDC_BLUE_SPIN = 1099;
inline constexpr WORD IDC_RED_SPIN = 1100;
inline constexpr WORD IDC_BRIGHTNESS_BAR = 1223;
inline constexpr WORD IDC_CONTRAST_BAR = 1224;
inline constexpr WORD IDC_HUE_BAR = 1225;
inline constexpr WORD IDC_SATURATION_BAR = 1226;
inline constexpr WORD IDC_CAMERA_LABEL = 102;
inline constexpr WORD IDC_AUTO_GAIN = 1212;

} // namespace kvxcap32
