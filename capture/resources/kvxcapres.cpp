// The resource library "kvxcapres.lrc" (kvxcapres.h).
#include "kvxcapres.h"

#include "capture/user/resource_ids.h"
#include "platform/loader/libloader.h"
#include "platform/mmsystem/vfw.h"
#include "platform/ui/controls.h"
#include "platform/ui/resources.h"
#include "platform/ui/user.h"

namespace kvxcapres {

namespace {

using namespace kvxcap32;
using plat::ui::DialogItem;
using plat::ui::DialogTemplate;
using plat::ui::StringResource;

// Holds the dialog templates and texts of the capture driver as constant tables and puts them in
// the loader's registry under one file name. RegisterLibrary adds an image and then the resource
// record, which points at the dialog and string tables; UnregisterLibrary takes both away in the
// opposite order. The tables are built at compile time and have static storage, so the registered
// pointer stays valid for the life of the process. The same name stands as a narrow string in
// kResourceLibrary (channel.h), and the two must change together.
constexpr char16_t kFileName[] = u"kvxcapres.lrc";

constexpr DWORD kTab = WS_TABSTOP;
// Starts a control group that runs until the next control with WS_GROUP. The first radio button of
// a set carries it and the others do not, so checking one clears only its own set. In the Format
// dialog the size set ends where YUY2 starts the next, and the pixel format set ends at OK.
constexpr DWORD kGroup = WS_GROUP;
constexpr DWORD kVisible = WS_VISIBLE;
// Auto radio buttons clear their group's other buttons themselves, so the order of the items in a
// table is part of their behaviour. A new button belongs between the first of its set and the next
// kGroup item.
constexpr DWORD kRadio = BS_AUTORADIOBUTTON | kTab | kVisible;
constexpr DWORD kCheck = BS_AUTOCHECKBOX | kTab | kVisible;
constexpr DWORD kPush = BS_PUSHBUTTON | kTab | kVisible;
// The default button answers Enter; each dialog gives this style to IDOK alone.
constexpr DWORD kDefPush = BS_DEFPUSHBUTTON | kTab | kVisible;
// Frames take no tab stop, so the keyboard passes over them to the controls they enclose.
constexpr DWORD kGroupBox = BS_GROUPBOX | kVisible;
constexpr DWORD kLabel = SS_LEFT | kVisible;
constexpr DWORD kEdit = ES_LEFT | ES_AUTOHSCROLL | WS_BORDER | kTab | kVisible;
// No UDS_AUTOBUDDY is set, so the template does not pair the spin with its edit. UDS_SETBUDDYINT
// is added for the channel spin alone; the Monitor spins do not write into an edit by themselves.
// The spin has no tab stop, as the edit beside it takes the focus.
constexpr DWORD kSpin = UDS_ALIGNRIGHT | UDS_ARROWKEYS | kVisible;
constexpr DWORD kSlider = TBS_HORZ | TBS_NOTICKS | kTab | kVisible;
// DS_SETFONT makes the dialog use the font name and size given in its template, so each entry of
// kDialogs has to supply both.
constexpr DWORD kDialogStyle =
    WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER | DS_SETFONT | DS_3DLOOK;
constexpr char kFont[] = "MS Sans Serif";
// For labels and frames that share one number because nothing needs to address them singly. A
// control whose text or state is to change at run time needs an identifier of its own, as the
// camera frame has with IDC_CAMERA_LABEL.
constexpr WORD kNoId = 0xFFFF;

// ---- 117: Video Format
// ----------------------------------------------------------------------------
constexpr DialogItem kFormatItems[] = {
    {kNoId, WC_BUTTONA, kGroupBox, 0, "Image size", 0, 7, 7, 90, 86},
    {IDC_SIZE_FULL, WC_BUTTONA, kRadio | kGroup, 0, "Full size", 0, 14, 20, 76, 12},
    {IDC_SIZE_HALF, WC_BUTTONA, kRadio, 0, "1/2 size", 0, 14, 34, 76, 12},
    {IDC_SIZE_THREE_EIGHTHS, WC_BUTTONA, kRadio, 0, "3/8 size", 0, 14, 48, 76, 12},
    {IDC_SIZE_QUARTER, WC_BUTTONA, kRadio, 0, "1/4 size", 0, 14, 62, 76, 12},
    {IDC_SIZE_EIGHTH, WC_BUTTONA, kRadio, 0, "1/8 size", 0, 14, 76, 76, 12},
    {kNoId, WC_BUTTONA, kGroupBox, 0, "Pixel format", 0, 104, 7, 100, 86},
    {IDC_FORMAT_YUY2, WC_BUTTONA, kRadio | kGroup, 0, "YUY2 (4:2:2)", 0, 111, 20, 86, 12},
    {IDC_FORMAT_RGB24, WC_BUTTONA, kRadio, 0, "RGB 24-bit", 0, 111, 34, 86, 12},
    {IDC_FORMAT_RGB555, WC_BUTTONA, kRadio, 0, "RGB 15-bit", 0, 111, 48, 86, 12},
    {IDC_FORMAT_PALETTE8, WC_BUTTONA, kRadio, 0, "8-bit palette", 0, 111, 62, 86, 12},
    {IDC_FORMAT_OTHER, WC_BUTTONA, kRadio | WS_DISABLED, 0, "Other", 0, 111, 76, 86, 12},
    {IDOK, WC_BUTTONA, kDefPush | kGroup, 0, "OK", 0, 97, 101, 50, 14},
    {IDCANCEL, WC_BUTTONA, kPush, 0, "Cancel", 0, 154, 101, 50, 14},
};

// ---- 118: Video Source
// ----------------------------------------------------------------------------
constexpr DialogItem kSourceItems[] = {
    {kNoId, WC_BUTTONA, kGroupBox, 0, "Input", 0, 7, 7, 110, 104},
    {IDC_INPUT_COMPOSITE, WC_BUTTONA, kRadio | kGroup, 0, "Composite", 0, 14, 20, 96, 12},
    {IDC_INPUT_SVIDEO, WC_BUTTONA, kRadio, 0, "S-Video", 0, 14, 34, 96, 12},
    {IDC_INPUT_COMPOSITE2, WC_BUTTONA, kRadio, 0, "Composite 2", 0, 14, 48, 96, 12},
    {IDC_INPUT_TUNER_BROADCAST, WC_BUTTONA, kRadio, 0, "TV tuner, antenna", 0, 14, 62, 96, 12},
    {IDC_INPUT_TUNER_CABLE, WC_BUTTONA, kRadio, 0, "TV tuner, cable", 0, 14, 76, 96, 12},
    {kNoId, WC_STATICA, kLabel, 0, "Channel:", 0, 14, 94, 34, 10},
    {IDC_CHANNEL, WC_EDITA, kEdit | kGroup, 0, "", 0, 50, 92, 40, 13},
    {IDC_CHANNEL_SPIN, UPDOWN_CLASSA, kSpin | UDS_SETBUDDYINT | UDS_WRAP, 0, "", 0, 90, 92, 11, 13},
    {kNoId, WC_BUTTONA, kGroupBox, 0, "Video standard", 0, 124, 7, 110, 104},
    {IDC_STANDARD_FIRST, WC_BUTTONA, kRadio | kGroup, 0, "NTSC", 0, 131, 19, 96, 11},
    {IDC_STANDARD_FIRST + 1, WC_BUTTONA, kRadio, 0, "NTSC Japan", 0, 131, 31, 96, 11},
    {IDC_STANDARD_FIRST + 2, WC_BUTTONA, kRadio, 0, "PAL B, D, G, H, I", 0, 131, 43, 96, 11},
    {IDC_STANDARD_FIRST + 3, WC_BUTTONA, kRadio, 0, "PAL M", 0, 131, 55, 96, 11},
    {IDC_STANDARD_FIRST + 4, WC_BUTTONA, kRadio, 0, "PAL N", 0, 131, 67, 96, 11},
    {IDC_STANDARD_FIRST + 5, WC_BUTTONA, kRadio, 0, "SECAM", 0, 131, 79, 96, 11},
    {IDC_STANDARD_LAST, WC_BUTTONA, kRadio, 0, "PAL N combination", 0, 131, 91, 96, 11},
    {IDOK, WC_BUTTONA, kDefPush | kGroup, 0, "OK", 0, 127, 119, 50, 14},
    {IDCANCEL, WC_BUTTONA, kPush, 0, "Cancel", 0, 184, 119, 50, 14},
};

// ---- 119: Video Monitor -----------------------------------------------------------------------
// One row per picture control: label, trackbar, edit with its up-down.
#define KVX_MONITOR_ROW(label, bar, edit, spin, y)                                                 \
    {kNoId, WC_STATICA, kLabel, 0, label, 0, 7, (y) + 2, 44, 10},                                  \
        {bar, TRACKBAR_CLASSA, kSlider | kGroup, 0, "", 0, 52, y, 110, 14},                        \
        {edit, WC_EDITA, kEdit, 0, "", 0, 166, y, 32, 13}, {                                       \
        spin, UPDOWN_CLASSA, kSpin, 0, "", 0, 198, y, 11, 13                                       \
    }
// The first four rows lie 18 units apart. With y = 8 the label is at 10, to stand level with the
// text in the edit, while trackbar, edit and spin are at 8. The last row starts at 62 and its
// trackbar ends at 76, which leaves 6 units before the camera frame at 82.
constexpr DialogItem kMonitorItems[] = {
    KVX_MONITOR_ROW("Brightness", IDC_BRIGHTNESS_BAR, IDC_BRIGHTNESS, IDC_BRIGHTNESS_SPIN, 8),
    KVX_MONITOR_ROW("Contrast", IDC_CONTRAST_BAR, IDC_CONTRAST, IDC_CONTRAST_SPIN, 26),
    KVX_MONITOR_ROW("Hue", IDC_HUE_BAR, IDC_HUE, IDC_HUE_SPIN, 44),
    KVX_MONITOR_ROW("Saturation", IDC_SATURATION_BAR, IDC_SATURATION, IDC_SATURATION_SPIN, 62),
    {IDC_CAMERA_LABEL, WC_BUTTONA, kGroupBox, 0, "Camera colour balance", 0, 7, 82, 202, 34},
    {kNoId, WC_STATICA, kLabel, 0, "Blue", 0, 14, 97, 18, 10},
    {IDC_BLUE, WC_EDITA, kEdit | kGroup, 0, "", 0, 33, 95, 28, 13},
    {IDC_BLUE_SPIN, UPDOWN_CLASSA, kSpin, 0, "", 0, 61, 95, 11, 13},
    {kNoId, WC_STATICA, kLabel, 0, "Red", 0, 80, 97, 16, 10},
    {IDC_RED, WC_EDITA, kEdit | kGroup, 0, "", 0, 97, 95, 28, 13},
    {IDC_RED_SPIN, UPDOWN_CLASSA, kSpin, 0, "", 0, 125, 95, 11, 13},
    {IDC_AUTO_GAIN, WC_BUTTONA, kCheck | kGroup, 0, "Auto gain", 0, 144, 96, 60, 12},
    {IDC_DEFAULTS, WC_BUTTONA, kPush | kGroup, 0, "&Defaults", 0, 7, 124, 50, 14},
    {IDOK, WC_BUTTONA, kDefPush, 0, "OK", 0, 102, 124, 50, 14},
    {IDCANCEL, WC_BUTTONA, kPush, 0, "Cancel", 0, 159, 124, 50, 14},
};
#undef KVX_MONITOR_ROW

// Width and height leave a margin of 7 units beyond the Cancel button. For Format that is 154 + 50
// + 7 = 211 across and 101 + 14 + 7 = 122 down; moving the bottom row of buttons means working
// these out again. All sizes are dialog units, so they scale with the font.
constexpr DialogTemplate kDialogs[] = {
    {IDD_FORMAT, kDialogStyle, 0, "Video Format", kFont, 8, 0, 0, 211, 122, kFormatItems},
    {IDD_SOURCE, kDialogStyle, 0, "Video Source", kFont, 8, 0, 0, 241, 140, kSourceItems},
    {IDD_MONITOR, kDialogStyle, 0, "Video Monitor", kFont, 8, 0, 0, 216, 145, kMonitorItems},
};

// Texts 1 and 2 are the message box's text and caption when the overlay cannot be made again;
// they are also the texts of error numbers 1 and 2, which they read well as.
constexpr StringResource kStrings[] = {
    {DV_ERR_NONSPECIFIC,
     "The video could not be set up again: video memory is short. Close programs that use video "
     "memory, or choose a smaller capture size or desktop, and start the capture again."},
    {DV_ERR_BADFORMAT, "Video format or memory error"},
    {DV_ERR_STILLPLAYING, "The video is still being captured."},
    {DV_ERR_UNPREPARED, "The buffer header has not been prepared."},
    {DV_ERR_SYNC, "The capture device is busy with another request."},
    {DV_ERR_TOOMANYCHANNELS, "Every channel of the capture board is in use."},
    {DV_ERR_NOTDETECTED, "The capture board was not found, or its drivers are not running."},
    {DV_ERR_BADINSTALL, "The capture driver is not installed correctly."},
    {DV_ERR_CREATEPALETTE, "The capture palette could not be made."},
    {DV_ERR_SIZEFIELD, "A size field is wrong."},
    {DV_ERR_PARAM1, "The first parameter is not valid."},
    {DV_ERR_PARAM2, "The second parameter is not valid."},
    {DV_ERR_CONFIG1, "The capture board's settings are wrong."},
    {DV_ERR_CONFIG2, "The capture board's second settings are wrong."},
    {DV_ERR_FLAGS, "The flags are not valid for this request."},
    {DV_ERR_13, "The capture driver met an undefined error."},
    {DV_ERR_NOTSUPPORTED, "This channel does not support the request."},
    {DV_ERR_NOMEM, "There is not enough memory for the capture."},
    {DV_ERR_ALLOCATED, "The capture board is in use by another program."},
    {DV_ERR_BADDEVICEID, "The capture device number is not valid."},
    {DV_ERR_INVALHANDLE, "The capture handle is not valid."},
    {DV_ERR_BADERRNUM, "The error number is not valid."},
    {DV_ERR_NO_BUFFERS, "Frames were skipped: the program gave the driver no buffers to fill."},
};

// The two empty members are resource kinds this library does not have. The record refers to the
// tables above, so they need static storage just as it does.
constexpr plat::ui::ModuleResources kResources{kDialogs, kStrings, {}, {}};

} // namespace

void RegisterLibrary() {
    // An empty image is enough, as the library has no code and no exports; the entry exists so
    // that the name can be loaded.
    plat::RegisterModuleImage(kFileName, plat::ModuleImage{});
    plat::ui::RegisterModuleResources(kFileName, &kResources);
}

// The null pointer withdraws the resource record before the image goes, so no resources stay
// registered under a name without an image.
void UnregisterLibrary() {
    plat::ui::RegisterModuleResources(kFileName, nullptr);
    plat::UnregisterModuleImage(kFileName);
}

} // namespace kvxcapres
