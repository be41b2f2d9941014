// kvxpanel's resource tables (resources.h). The Select Tabs, Save Scheme, Settings, Color and
// Information templates hold the controls, texts and rectangles (dialog units) the pages were
// designed with; the TV Out page's template 108 is laid out here from the page's controls. The
// pictures are drawn by pictures.cpp.
#include "resources.h"

#include <array>
#include <utility>

#include "pictures.h"
#include "platform/ui/controls.h"
#include "resource_ids.h"

namespace kvxpanel {

namespace {

using plat::ui::BitmapResource;
using plat::ui::DialogItem;
using plat::ui::DialogTemplate;
using plat::ui::IconResource;
using plat::ui::StringResource;

// The Tab key visits controls in the order of their rows in a template, not by position on screen.
// Moving a row therefore changes the keyboard order even when its rectangle stays the same.
constexpr DWORD kTab = WS_TABSTOP;
// Starts a group that runs until the next row with this style. Arrow keys move inside a group, and
// automatic radio buttons clear each other only within it. On the Color page the group opens at
// "All" (1213) and ends before "Reset" (1018), which carries the style for that reason.
constexpr DWORD kGroup = WS_GROUP;
// A control without this bit is created hidden and stays so until code shows it. Check box 1094 of
// the D3D dialog is the one row that leaves it out.
constexpr DWORD kVisible = WS_VISIBLE;
// The button types are values in the low four bits, not independent flags, so a row may use just
// one of these button constants. Joining this one (type 3) with kRadio (type 9) would give 11, the
// owner-drawn type. Being automatic, the box flips its own mark on a click, and code only has to
// read the state.
constexpr DWORD kCheck = BS_AUTOCHECKBOX | kTab | kVisible;
// Checking one button clears the others of its group without help from the page. The constant
// leaves out kGroup on purpose of layout: the first button of each set adds it, as NTSC does
// before PAL, and the others must not, or each would form a group of its own.
constexpr DWORD kRadio = BS_AUTORADIOBUTTON | kTab | kVisible;
constexpr DWORD kPush = BS_PUSHBUTTON | kTab | kVisible;
// The default button answers the Enter key. In the three pop-up dialogs only OK has this style, so
// Enter there means OK.
constexpr DWORD kDefPush = BS_DEFPUSHBUTTON | kTab | kVisible;
// Only a frame with a caption: it has no tab stop and doesn't own the controls drawn inside it.
// Those are siblings with coordinates relative to the dialog, so moving a box means moving its
// contents row by row.
constexpr DWORD kGroupBox = BS_GROUPBOX | kVisible;
// SS_LEFT is zero and wraps long text at word ends. That is why the driver description (1047) has
// a height of 19 units where one-line fields have 9: a long text can continue on a second line.
constexpr DWORD kLabel = SS_LEFT | kVisible;
// The number after the row's text names the bitmap to show. Where it is 0, as for 1120 and 1125,
// the control starts without a picture and code has to supply one.
constexpr DWORD kPicture = SS_BITMAP | kVisible;
// BS_BITMAP makes the button show an image in place of its text. The rows using it name no bitmap,
// so the arrows have to be set at run time; the text column still gives each button a window text
// such as "H. Up".
constexpr DWORD kArrow = BS_PUSHBUTTON | BS_BITMAP | kTab | kVisible;
// A template can't hold a slider's range, and a Win32 trackbar starts with 0 to 100. The page has
// to set its own range, and the automatic ticks then follow it, one for each step.
constexpr DWORD kSlider = TBS_AUTOTICKS | kTab | kVisible;
// Used for the Color page's three sliders, each of which has an edit box at its right end for the
// exact number. The two controls show one value, so code that changes one must keep the other in
// step.
constexpr DWORD kPlainSlider = TBS_NOTICKS | kTab | kVisible;
// ES_AUTOHSCROLL lets the text grow past the visible width; without it typing would stop at the
// right edge. ES_LEFT is zero, so a row can still add ES_CENTER, as the two TV position boxes do.
constexpr DWORD kEdit = ES_LEFT | ES_AUTOHSCROLL | WS_BORDER | kTab | kVisible;

// A property page: a child dialog in the sheet.
constexpr DWORD kPageStyle = WS_CHILD | DS_SETFONT | DS_3DLOOK;
// DS_CENTER places the dialog itself, so the zero x and y in the templates don't put it in a
// corner. WS_SYSMENU brings the close box and is also needed for the question-mark button that the
// D3D dialog adds. DS_SETFONT makes the template's font name and size count.
constexpr DWORD kDialogStyle =
    WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER | DS_SETFONT | DS_3DLOOK;
// Dialog units scale with the font, so another face or size would resize every control and push
// pictures out of fit. With this font at 8 points the usual base unit is 6 by 13 pixels: the 87 by
// 45 unit picture box 1005 becomes 87*6/4 = 130 by 45*13/8 = 73 pixels, exactly the size of its
// bitmap.
constexpr char kFont[] = "MS Sans Serif";

// ---- 420: Display Panel Tabs to Load ------------------------------------------------------------
constexpr DialogItem kSelectTabsItems[] = {
    {IDC_TAB_COLOR, WC_BUTTONA, kCheck | kGroup, 0, "Color Adjustment", 0, 16, 22, 102, 13},
    {IDC_TAB_TVOUT, WC_BUTTONA, kCheck, 0, "TV I/O Settings", 0, 16, 38, 98, 13},
    {IDC_TAB_INFO, WC_BUTTONA, kCheck, 0, "Information", 0, 16, 55, 69, 11},
    {IDOK, WC_BUTTONA, kDefPush | kGroup, 0, "OK", 0, 14, 81, 50, 14},
    {IDCANCEL, WC_BUTTONA, kPush, 0, "Cancel", 0, 69, 81, 50, 14},
    {IDC_TAB_GROUP, WC_BUTTONA, kGroupBox, 0, "Select Which Tabs to Display", 0, 7, 7, 120, 67},
};

// ---- 419: Save Scheme ---------------------------------------------------------------------------
constexpr DialogItem kSaveSchemeItems[] = {
    {IDC_SCHEME_NAME, WC_EDITA, kEdit | kGroup, 0, "", 0, 7, 27, 173, 14},
    {IDOK, WC_BUTTONA, kDefPush | kGroup, 0, "OK", 0, 7, 47, 50, 14},
    {IDCANCEL, WC_BUTTONA, kPush, 0, "Cancel", 0, 62, 47, 50, 14},
    {0xFFFF, WC_STATICA, kLabel, 0, "Enter a name for your Scheme.", 0, 7, 10, 167, 11},
};

// ---- 430: the Settings page (Windows NT) ------------------------------------------------------
constexpr DialogItem kSettingsItems[] = {
    {405, WC_BUTTONA, kCheck | kGroup, 0, "Use Kavrix Background", 0, 13, 146, 95, 10},
    {404, WC_BUTTONA, kCheck | kGroup, 0, "Use Kavrix Cursor", 0, 13, 172, 79, 10},
    {6, WC_BUTTONA, kDefPush, 0, "Advanced &OpenGL", 0, 153, 144, 77, 14},
    {5, WC_BUTTONA, kDefPush, 0, "Advanced &D3D", 0, 153, 170, 77, 14},
    {IDC_SELECT_TABS, WC_BUTTONA, kDefPush, 0, "&Select Tabs", 0, 4, 199, 60, 14},
    {0xFFFF, WC_BUTTONA, kGroupBox | kGroup, 0, "Settings", 0, 4, 122, 252, 76},
    {1005, WC_STATICA, kPicture, 0, "", IDB_SETTINGS_STATIC, 163, 71, 87, 45},
    {1120, WC_STATICA, kPicture, 0, "", 0, 12, 55, 15, 13},
    {1125, WC_STATICA, kPicture, 0, "", 0, 9, 10, 15, 13},
};

// ---- 418: the Color page ----------------------------------------------------------------------
constexpr DialogItem kColorItems[] = {
    {1075, WC_BUTTONA, kCheck, 0, "&Load this tab in the &future", 0, 10, 197, 102, 11},
    {1113, WC_BUTTONA, kCheck, 0, "Enable Color Adjustments", 0, 10, 1, 125, 8},
    {1015, WC_STATICA, kPicture | WS_BORDER, 0, "", 0, 9, 9, 152, 97},
    {1013, WC_BUTTONA, kPush, 0, "&Load New Bitmap", 0, 168, 9, 62, 14},
    {1029, WC_BUTTONA, kPush, 0, "Load &Default", 0, 168, 36, 62, 14},
    {1020, WC_BUTTONA, kPush, 0, "D&elete Scheme", 0, 168, 52, 62, 14},
    {1019, WC_BUTTONA, kPush, 0, "&Save Scheme", 0, 168, 68, 62, 14},
    {1026, WC_COMBOBOXA, CBS_DROPDOWNLIST | WS_VSCROLL | kTab | kVisible, 0, "", 0, 168, 85, 84,
     100},
    {1023, TRACKBAR_CLASSA, kPlainSlider, 0, "", 0, 44, 119, 101, 14},
    {1025, WC_EDITA, kEdit, 0, "", 0, 146, 120, 19, 12},
    {1001, TRACKBAR_CLASSA, kPlainSlider, 0, "", 0, 44, 137, 101, 14},
    {1017, WC_EDITA, kEdit, 0, "", 0, 146, 138, 19, 12},
    {1051, TRACKBAR_CLASSA, kPlainSlider, 0, "", 0, 44, 155, 101, 14},
    {1010, WC_EDITA, kEdit, 0, "", 0, 146, 157, 19, 12},
    {1213, WC_BUTTONA, kRadio | kGroup, 0, "&All", 0, 13, 180, 24, 10},
    {1210, WC_BUTTONA, kRadio, 0, "&Red", 0, 39, 180, 31, 10},
    {1211, WC_BUTTONA, kRadio, 0, "&Green", 0, 71, 180, 35, 10},
    {1212, WC_BUTTONA, kRadio, 0, "&Blue", 0, 107, 180, 28, 10},
    {1018, WC_BUTTONA, kPush | kGroup, 0, "Rese&t", 0, 188, 196, 62, 14},
    {1027, WC_BUTTONA, kGroupBox, 0, "Color Adjustment", 0, 7, 109, 248, 105},
    {1114, WC_BUTTONA, kGroupBox, 0, "Color", 0, 9, 170, 129, 23},
    {1009, WC_STATICA, SS_BLACKFRAME | kVisible, 0, "", 0, 172, 118, 78, 75},
    {1022, WC_STATICA, kLabel, 0, "Brightness", 0, 10, 140, 36, 8},
    {1140, WC_STATICA, kLabel, 0, "Contrast", 0, 10, 159, 36, 12},
    {1024, WC_STATICA, kLabel, 0, "Gamma", 0, 10, 120, 36, 8},
    {1076, WC_BUTTONA, kGroupBox, 0, "Color Schemes", 0, 165, 26, 89, 76},
};

// ---- 431: the Information page (Windows NT) -----------------------------------------------------
constexpr DialogItem kInfoItems[] = {
    {1087, WC_BUTTONA, kCheck, 0, "&Load this tab in the future", 0, 7, 178, 102, 11},
    {1121, WC_BUTTONA, kDefPush, 0, "&Save to File", 0, 194, 177, 60, 14},
    {1049, WC_BUTTONA, kGroupBox, 0, "General System Info", 0, 7, 4, 247, 109},
    {1040, WC_BUTTONA, kGroupBox, 0, "Video Card and Driver Info", 0, 7, 121, 247, 53},
    {1050, WC_STATICA, kLabel, 0, "Date:", 0, 10, 12, 72, 9},
    {1051, WC_STATICA, kLabel, 0, "Computer Name:", 0, 10, 23, 70, 9},
    {1052, WC_STATICA, kLabel, 0, "Operating System:", 0, 10, 34, 70, 9},
    {1053, WC_STATICA, kLabel, 0, "Operating System Version:", 0, 10, 45, 90, 9},
    {1054, WC_STATICA, kLabel, 0, "CPU:", 0, 10, 56, 70, 9},
    {1101, WC_STATICA, kLabel, 0, "CPU Speed:", 0, 10, 67, 70, 9},
    {1055, WC_STATICA, kLabel, 0, "CPU Vendor:", 0, 10, 78, 70, 9},
    {1056, WC_STATICA, kLabel, 0, "Number of CPUs:", 0, 10, 89, 70, 9},
    {1057, WC_STATICA, kLabel, 0, "Memory Size:", 0, 10, 100, 70, 9},
    {1058, WC_STATICA, kLabel, 0, "Video Memory Size:", 0, 10, 133, 70, 9},
    {1059, WC_STATICA, kLabel, 0, "Video Bios Version:", 0, 10, 142, 70, 9},
    {1060, WC_STATICA, kLabel, 0, "Driver Description:", 0, 10, 151, 70, 9},
    {1037, WC_STATICA, kLabel, 0, "Date", 0, 115, 12, 133, 9},
    {1038, WC_STATICA, kLabel, 0, "Computer Name", 0, 115, 23, 121, 9},
    {1039, WC_STATICA, kLabel, 0, "OS", 0, 115, 34, 70, 9},
    {107, WC_STATICA, kLabel, 0, "OS Version", 0, 115, 45, 133, 9},
    {1041, WC_STATICA, kLabel, 0, "CPU", 0, 115, 56, 135, 9},
    {1102, WC_STATICA, kLabel, 0, "CPUSPEED", 0, 115, 67, 123, 9},
    {1044, WC_STATICA, kLabel, 0, "Vendor", 0, 115, 78, 70, 9},
    {1042, WC_STATICA, kLabel, 0, "Num CPUs", 0, 115, 89, 70, 9},
    {1043, WC_STATICA, kLabel, 0, "Mem Size", 0, 115, 100, 70, 9},
    {1045, WC_STATICA, kLabel, 0, "VIDMEMSIZE", 0, 115, 133, 70, 9},
    {1046, WC_STATICA, kLabel, 0, "VIDBIOS", 0, 115, 142, 70, 9},
    {1047, WC_STATICA, kLabel, 0, "DRIVDESC", 0, 116, 152, 137, 19},
};

// ---- 422: the Settings page (Windows 9x) -----------------------------------------------------
constexpr DialogItem kSettings9xItems[] = {
    {1071, WC_BUTTONA, kCheck, 0, "Use Windows Default", 0, 162, 17, 83, 12},
    {1011, WC_COMBOBOXA, CBS_DROPDOWNLIST | WS_VSCROLL | kTab | kVisible, 0, "", 0, 162, 48, 78,
     72},
    {1085, TRACKBAR_CLASSA, TBS_AUTOTICKS | TBS_BOTH | kTab | kVisible, 0, "", 0, 10, 147, 120, 25},
    {405, WC_BUTTONA, kCheck | kGroup, 0, "Use Kavrix Background", 0, 150, 136, 95, 10},
    {404, WC_BUTTONA, kCheck | kGroup, 0, "Use Kavrix Cursor", 0, 150, 150, 76, 10},
    {6, WC_BUTTONA, kDefPush, 0, "Advanced &OpenGL", 0, 150, 162, 77, 14},
    {5, WC_BUTTONA, kDefPush, 0, "Advanced &D3D", 0, 150, 179, 77, 14},
    {1126, WC_BUTTONA, kDefPush, 0, "&Default", 0, 7, 180, 61, 14},
    {IDC_SELECT_TABS, WC_BUTTONA, kDefPush, 0, "&Select Tabs", 0, 7, 198, 60, 14},
    {1151, WC_BUTTONA, kGroupBox | kGroup, 0, "Settings", 0, 143, 126, 114, 71},
    {2098, WC_BUTTONA, kGroupBox, 0, "3D Image Quality/Performance", 0, 4, 126, 133, 71},
    {1099, WC_STATICA, kLabel | kGroup, 0, "Sharper", 0, 8, 136, 26, 10},
    {1086, WC_STATICA, kLabel | kGroup, 0, "Faster", 0, 112, 136, 21, 10},
    {1120, WC_STATICA, kPicture, 0, "", 0, 12, 55, 15, 13},
    {1125, WC_STATICA, kPicture, 0, "", 0, 9, 10, 15, 13},
    {1137, WC_BUTTONA, kGroupBox, 0, "Refresh Rates", 0, 143, 6, 114, 61},
    {1005, WC_STATICA, kPicture, 0, "", IDB_SETTINGS_STATIC, 159, 14, 87, 45},
    {1073, WC_BUTTONA, kCheck, 0, "Use Optimal", 0, 162, 32, 80, 12},
    {1157, WC_BUTTONA, kGroupBox, 0, "DirectX Mode", 0, 91, 79, 166, 47},
    {1155, WC_BUTTONA, kRadio | kGroup, 0, "Standard DirectX 5 and DirectX 6 software", 0, 99, 92,
     147, 10},
    {1156, WC_BUTTONA, kRadio, 0, "Legacy software with DirectX 6", 0, 99, 106, 117, 10},
};

// ---- 137: the Information page (Windows 9x) -----------------------------------------------------
constexpr DialogItem kInfo9xItems[] = {
    {1087, WC_BUTTONA, kCheck, 0, "&Load this tab in the future", 0, 8, 183, 102, 11},
    {3, WC_BUTTONA, kDefPush, 0, "&Copy to Clipboard", 0, 118, 183, 68, 14},
    {1121, WC_BUTTONA, kDefPush, 0, "&Save to File", 0, 194, 183, 60, 14},
    {1049, WC_BUTTONA, kGroupBox, 0, "General System Info", 0, 7, 4, 247, 106},
    {1040, WC_BUTTONA, kGroupBox, 0, "Video Card and Driver Info", 0, 7, 115, 247, 62},
    {1050, WC_STATICA, kLabel, 0, "Date:", 0, 10, 12, 70, 9},
    {1051, WC_STATICA, kLabel, 0, "Computer Name:", 0, 10, 23, 70, 9},
    {1052, WC_STATICA, kLabel, 0, "Operating System:", 0, 10, 34, 70, 9},
    {1053, WC_STATICA, kLabel, 0, "Operating System Version:", 0, 10, 45, 90, 9},
    {1066, WC_STATICA, kLabel, 0, "DirectX Version:", 0, 10, 56, 70, 9},
    {1054, WC_STATICA, kLabel, 0, "CPU:", 0, 10, 67, 70, 9},
    {1055, WC_STATICA, kLabel, 0, "CPU Vendor:", 0, 10, 77, 70, 9},
    {1056, WC_STATICA, kLabel, 0, "Number of CPUs:", 0, 10, 88, 70, 9},
    {1057, WC_STATICA, kLabel, 0, "Memory Size:", 0, 10, 99, 70, 9},
    {1058, WC_STATICA, kLabel, 0, "Video Memory Size:", 0, 10, 126, 70, 9},
    {1059, WC_STATICA, kLabel, 0, "Video Bios Version:", 0, 10, 136, 70, 9},
    {1061, WC_STATICA, kLabel, 0, "Driver Date:", 0, 10, 146, 70, 9},
    {1060, WC_STATICA, kLabel, 0, "Driver Description:", 0, 10, 156, 70, 9},
    {1037, WC_STATICA, kLabel, 0, "Date", 0, 115, 12, 133, 9},
    {1038, WC_STATICA, kLabel, 0, "Computer Name", 0, 115, 23, 121, 9},
    {1039, WC_STATICA, kLabel, 0, "OS", 0, 115, 34, 70, 9},
    {107, WC_STATICA, kLabel, 0, "OS Version", 0, 115, 45, 70, 9},
    {1067, WC_STATICA, kLabel, 0, "DIRECTXVERSION", 0, 115, 56, 123, 9},
    {1041, WC_STATICA, kLabel, 0, "CPU", 0, 115, 67, 135, 9},
    {1044, WC_STATICA, kLabel, 0, "Vendor", 0, 115, 77, 70, 9},
    {1042, WC_STATICA, kLabel, 0, "Num CPUs", 0, 115, 88, 70, 9},
    {1043, WC_STATICA, kLabel, 0, "Mem Size", 0, 115, 99, 70, 9},
    {1045, WC_STATICA, kLabel, 0, "VIDMEMSIZE", 0, 116, 126, 70, 9},
    {1046, WC_STATICA, kLabel, 0, "VIDBIOS", 0, 116, 136, 70, 9},
    {1048, WC_STATICA, kLabel, 0, "DRIVDATE", 0, 116, 146, 70, 9},
    {1047, WC_STATICA, kLabel, 0, "DRIVDESC", 0, 116, 156, 136, 19},
};

// ---- 428: D3D Advanced Settings -----------------------------------------------------------------
constexpr DWORD kBothTicks = TBS_AUTOTICKS | TBS_BOTH | kTab | kVisible;
// For captions whose text changes while the dialog is open, so that any length stays in the
// middle. Caption 1146 spans 86 to 209 and its slider 407 spans 60 to 235, both centred on 147.5.
// Move or widen the two together.
constexpr DWORD kCentred = SS_CENTER | kVisible;
// The last four numbers of a row are x, y, width and height. Rows numbered 0xFFFF are fixed labels
// that share that number, so code can't address them one by one; a label that must change needs
// its own number, as 1146 and 1148 have. Sliders 407 and 408 run between the end labels above
// them, and the mode names in the string table, five for each, follow the same order from left to
// right.
constexpr DialogItem kD3DItems[] = {
    {1153, WC_BUTTONA, kGroupBox, 0, "D3D Settings", 0, 7, 7, 254, 210},
    {1090, WC_BUTTONA, kGroupBox, 0, "Scene Detail (Mip-Map Bias and Filter Modes)", 0, 14, 16, 241,
     123},
    {1150, WC_BUTTONA, kCheck, 0, "Enable Auto Mip-Mapping", 0, 19, 28, 104, 10},
    {0xFFFF, WC_STATICA, kLabel, 0, "Sharper", 0, 55, 40, 37, 10},
    {0xFFFF, WC_STATICA, kLabel, 0, "Smoother", 0, 212, 39, 31, 10},
    {1143, WC_STATICA, kCentred, 0, "Mip-Map Bias", 0, 18, 53, 37, 21},
    {406, TRACKBAR_CLASSA, kBothTicks, 0, "", 0, 60, 50, 175, 27},
    {1092, WC_EDITA, kEdit, 0, "", 0, 136, 78, 23, 13},
    {0xFFFF, WC_STATICA, kLabel, 0, "No Filtering", 0, 49, 89, 42, 8},
    {0xFFFF, WC_STATICA, kLabel, 0, "Force Tri-Linear", 0, 199, 87, 50, 8},
    {1144, WC_STATICA, kCentred, 0, "Filter Mode", 0, 22, 100, 30, 21},
    {407, TRACKBAR_CLASSA, kBothTicks, 0, "", 0, 60, 97, 175, 27},
    {1146, WC_STATICA, kCentred, 0, "Static", 0, 86, 129, 123, 8},
    {1091, WC_BUTTONA, kGroupBox, 0, "Anti-Aliasing", 0, 14, 140, 241, 73},
    {1147, WC_STATICA, kCentred, 0, "Anti-Alias Modes", 0, 141, 149, 58, 10},
    {0xFFFF, WC_STATICA, kLabel, 0, "None", 0, 96, 157, 24, 10},
    {0xFFFF, WC_STATICA, kLabel, 0, "Smoothest", 0, 215, 157, 34, 10},
    {1093, WC_BUTTONA, kCheck, 0, "Force &Anti-Aliasing", 0, 19, 159, 77, 14},
    {1094, WC_BUTTONA, BS_AUTOCHECKBOX | BS_MULTILINE | kTab, 0,
     "Turn off Anti-Aliasing for blended triangles", 0, 19, 176, 79, 20},
    {408, TRACKBAR_CLASSA, kBothTicks, 0, "", 0, 98, 167, 139, 27},
    {1148, WC_STATICA, kCentred, 0, "Static", 0, 106, 199, 123, 9},
    {1078, WC_BUTTONA, kGroupBox, 0, "D3D Settings Schemes", 0, 7, 219, 254, 33},
    {1096, WC_COMBOBOXA, CBS_DROPDOWNLIST | WS_VSCROLL | kTab | kVisible, 0, "", 0, 12, 232, 65,
     81},
    {1097, WC_BUTTONA, kPush, 0, "&Save Scheme", 0, 80, 231, 55, 14},
    {1098, WC_BUTTONA, kPush, 0, "D&elete Scheme", 0, 138, 231, 55, 14},
    {1095, WC_BUTTONA, kPush, 0, "Load &Default", 0, 196, 231, 50, 14},
    {IDOK, WC_BUTTONA, kDefPush, 0, "OK", 0, 7, 260, 50, 14},
    {IDCANCEL, WC_BUTTONA, kPush, 0, "Cancel", 0, 60, 260, 50, 14},
};

// ---- 108: the TV Out page ---------------------------------------------------------------------
// Top row: the Enable box over the TV picture, the screen-size steps, the connectors and the
// format; then the three sliders, the two position groups and the schemes. The scheme buttons
// start disabled: the page enables them once the user changes something.
constexpr DialogItem kTvOutItems[] = {
    {IDC_TV_ENABLE, WC_BUTTONA, kCheck | kGroup, 0, "Enable", 0, 7, 4, 60, 10},
    {IDC_TV_PICTURE, WC_STATICA, kPicture, 0, "", 0, 7, 18, 80, 60},
    {IDC_TV_SIZE_GROUP, WC_BUTTONA, kGroupBox, 0, "TV screen size", 0, 92, 14, 76, 64},
    {IDC_TV_H_UP, WC_BUTTONA, kArrow | kGroup, 0, "H. Up", 0, 100, 26, 24, 16},
    {IDC_TV_H_DOWN, WC_BUTTONA, kArrow, 0, "H. Down", 0, 136, 26, 24, 16},
    {IDC_TV_V_UP, WC_BUTTONA, kArrow, 0, "V. Up", 0, 100, 52, 24, 16},
    {IDC_TV_V_DOWN, WC_BUTTONA, kArrow, 0, "V. Down", 0, 136, 52, 24, 16},
    {IDC_TV_OUTPUT_GROUP, WC_BUTTONA, kGroupBox, 0, "Output Type", 0, 172, 14, 82, 40},
    {IDC_TV_SVIDEO, WC_BUTTONA, kCheck | kGroup, 0, "S-Video", 0, 180, 26, 66, 10},
    {IDC_TV_COMPOSITE, WC_BUTTONA, kCheck, 0, "Composite", 0, 180, 39, 66, 10},
    {IDC_TV_FORMAT_GROUP, WC_BUTTONA, kGroupBox, 0, "Video Format", 0, 172, 58, 82, 40},
    {IDC_TV_NTSC, WC_BUTTONA, kRadio | kGroup, 0, "NTSC", 0, 180, 70, 60, 10},
    {IDC_TV_PAL, WC_BUTTONA, kRadio, 0, "PAL", 0, 180, 83, 60, 10},
    {IDC_TV_BRIGHTNESS_GROUP, WC_BUTTONA, kGroupBox, 0, "Brightness", 0, 7, 102, 77, 32},
    {IDC_TV_BRIGHTNESS, TRACKBAR_CLASSA, kSlider | kGroup, 0, "", 0, 11, 113, 69, 16},
    {IDC_TV_SATURATION_GROUP, WC_BUTTONA, kGroupBox, 0, "Saturation", 0, 92, 102, 77, 32},
    {IDC_TV_SATURATION, TRACKBAR_CLASSA, kSlider | kGroup, 0, "", 0, 96, 113, 69, 16},
    {IDC_TV_FLICKER_GROUP, WC_BUTTONA, kGroupBox, 0, "Flicker", 0, 177, 102, 77, 32},
    {IDC_TV_FLICKER, TRACKBAR_CLASSA, kSlider | kGroup, 0, "", 0, 181, 113, 69, 16},
    {IDC_TV_HPOS_GROUP, WC_BUTTONA, kGroupBox, 0, "Horizontal position", 0, 7, 138, 120, 30},
    {IDC_TV_LEFT, WC_BUTTONA, kArrow | kGroup, 0, "Left", 0, 14, 149, 20, 14},
    {IDC_TV_HPOS, WC_EDITA, kEdit | ES_READONLY | ES_CENTER, 0, "", 0, 40, 150, 30, 12},
    {IDC_TV_RIGHT, WC_BUTTONA, kArrow, 0, "Right", 0, 76, 149, 20, 14},
    {IDC_TV_VPOS_GROUP, WC_BUTTONA, kGroupBox, 0, "Vertical position", 0, 134, 138, 120, 30},
    {IDC_TV_DOWN, WC_BUTTONA, kArrow | kGroup, 0, "Down", 0, 141, 149, 20, 14},
    {IDC_TV_VPOS, WC_EDITA, kEdit | ES_READONLY | ES_CENTER, 0, "", 0, 167, 150, 30, 12},
    {IDC_TV_UP, WC_BUTTONA, kArrow, 0, "Up", 0, 203, 149, 20, 14},
    {IDC_TV_SCHEME_GROUP, WC_BUTTONA, kGroupBox, 0, "Schemes", 0, 7, 172, 247, 38},
    {IDC_TV_SCHEMES, WC_COMBOBOXA, CBS_DROPDOWN | WS_VSCROLL | kTab | kVisible | kGroup, 0, "", 0,
     12, 184, 64, 80},
    {IDC_TV_SAVE_SCHEME, WC_BUTTONA, kPush | WS_DISABLED | kGroup, 0, "&Save Scheme", 0, 80, 183,
     56, 14},
    {IDC_TV_DELETE_SCHEME, WC_BUTTONA, kPush | WS_DISABLED, 0, "D&elete Scheme", 0, 139, 183, 56,
     14},
    {IDC_TV_LOAD_DEFAULT, WC_BUTTONA, kPush | WS_DISABLED, 0, "Load &Default", 0, 198, 183, 54, 14},
};

// Each row gives number, style, extended style, title, font, point size, rectangle and controls.
// The property pages are all about 261 by 215 units because they share one sheet; a page made much
// larger would enlarge the sheet or be cut off. Settings and Information have two rows each, one
// for Windows NT and one for 9x, and the caller picks by number. The pop-up dialogs are sized to
// their own contents.
constexpr DialogTemplate kDialogs[] = {
    {IDD_TVOUT, kPageStyle, 0, "TV Out", kFont, 8, 0, 0, 261, 215, kTvOutItems},
    {IDD_COLOR, kPageStyle, 0, "Color", kFont, 8, 0, 0, 261, 215, kColorItems},
    {IDD_SAVE_SCHEME, kDialogStyle, 0, "Save Scheme", kFont, 8, 0, 0, 194, 69, kSaveSchemeItems},
    {IDD_SELECT_TABS, kDialogStyle, 0, "Display Panel Tabs to Load", kFont, 8, 0, 0, 134, 102,
     kSelectTabsItems},
    {IDD_SETTINGS, kPageStyle, 0, "Kavrix", kFont, 8, 0, 0, 261, 216, kSettingsItems},
    {IDD_INFO, kPageStyle, 0, "Information", kFont, 8, 0, 0, 261, 215, kInfoItems},
    {IDD_SETTINGS_9X, kPageStyle | WS_BORDER, WS_EX_TRANSPARENT, "Kavrix", kFont, 8, 0, 0, 262, 215,
     kSettings9xItems},
    {IDD_INFO_9X, kPageStyle, 0, "Information", kFont, 8, 0, 0, 261, 215, kInfo9xItems},
    {IDD_D3D_ADVANCED, kDialogStyle | DS_CONTEXTHELP, WS_EX_CONTEXTHELP, "D3D Advanced Settings",
     kFont, 8, 0, 0, 268, 279, kD3DItems},
};

// The mode names are written as first number plus mode to keep them in step with the sliders:
// filter 2, "Let App Decide", is the middle of five. In the date picture, quoted parts are copied
// literally and "dd" pads to two digits, so the fifth of a month reads "05," before the year.
// Changing an unquoted letter there changes the output format, not just the wording.
constexpr StringResource kStrings[] = {
    {IDS_ERROR, "ERROR"},
    {IDS_CANNOT_DELETE_DEFAULT, "You cannot delete the default scheme!"},
    {IDS_CONFIRM_DELETE, "Are you sure you want to delete the scheme named "},
    {IDS_DELETE_SCHEME, "Delete Scheme"},
    {IDS_CURSOR_CHANGE, "Cursor Change"},
    {IDS_CURSOR_RESTART,
     "The Changes that you have made will take take effect the next time you restart."},
    {IDS_ENTER_NAME, "You must enter a name or select cancel"},
    {IDS_ANTIALIAS_FIRST + 0, "None"},
    {IDS_ANTIALIAS_FIRST + 1, "Sort Dependent"},
    {IDS_ANTIALIAS_FIRST + 2, "Sort Independent"},
    {IDS_ANTIALIAS_FIRST + 3, "SubPixel"},
    {IDS_ANTIALIAS_FIRST + 4, "SubPixel with Lines"},
    {IDS_FILTER_FIRST + 0, "Force Off Bilinear"},
    {IDS_FILTER_FIRST + 1, "Force Off Trilinear"},
    {IDS_FILTER_FIRST + 2, "Let App Decide"},
    {IDS_FILTER_FIRST + 3, "Force Bilinear"},
    {IDS_FILTER_FIRST + 4, "Force Trilinear"},
    {IDS_SAVE_INFO, "Save system information to a File"},
    {IDS_OPEN_FILE, "Open a File"},
    {IDS_BITMAP_FILTER, "Bitmap Files (*.bmp)"},
    {IDS_TEXT_FILTER, "Text Files (*.txt)"},
    {IDS_TITLE_SETTINGS, "Kavrix"},
    {IDS_TITLE_COLOR, "Color"},
    {IDS_TITLE_INFO, "Information"},
    {IDS_TITLE_TVOUT, "TV Out"},
    {IDS_DEFAULT_SCHEME, "Default"},
    {IDS_DATE_PICTURE, "dddd' 'MMMM dd',' yyyy"},
    {IDS_DECIMAL, "."},
};

// The 30 frames of the Settings page's logo animation, one painter per frame.
template <int N> void PaintLogoFrame(std::uint32_t* p, LONG w, LONG h) {
    // A row of the bitmap table stores a plain function pointer taking only pixels, width and
    // height, which leaves no room for a frame number. Making the number a template argument gives
    // every frame its own function with the same signature.
    pictures::LogoFrame(N, p, w, h);
}
// Both ends count: 229 - 200 + 1 = 30. Adding a frame means raising IDB_LOGO_LAST, which first
// needs 230 to be free, and adjusting the bitmap total checked below.
constexpr int kLogoFrames = IDB_LOGO_LAST - IDB_LOGO_FIRST + 1;
// The unnamed parameter carries no data. It is there so that the compiler can deduce the pack 0,
// 1, ... from its type, and sizeof...(N) then gives the array its length.
template <std::size_t... N>
constexpr std::array<BitmapResource, sizeof...(N)> LogoFrames(std::index_sequence<N...>) {
    // The pack expands into one row per frame: N = 0 gives number 200 with PaintLogoFrame<0>, N =
    // 29 gives 229 with PaintLogoFrame<29>. Number and painter come from the same N, so they can't
    // drift apart. The casts are there because N is a std::size_t, while the row wants a WORD and
    // the painter an int.
    return {BitmapResource{static_cast<WORD>(IDB_LOGO_FIRST + N), 32, 32,
                           &PaintLogoFrame<static_cast<int>(N)>}...};
}
// Element i holds bitmap 200 + i. The array is built at compile time, so nothing has to run before
// the resources can be used.
constexpr auto kLogoFrameBitmaps = LogoFrames(std::make_index_sequence<kLogoFrames>());

// The logo frames first, then the other pictures.
constexpr BitmapResource kOtherBitmaps[] = {
    {IDB_SETTINGS_STATIC, 130, 73, &pictures::SettingsStatic},
    {IDB_LOGO, 160, 120, &pictures::Logo},
    {IDB_RES23, 160, 120, &pictures::ColourBars},
    {IDB_ARROW_UP, 16, 16, &pictures::ArrowUp},
    {IDB_ARROW_RIGHT, 16, 16, &pictures::ArrowRight},
    {IDB_ARROW_DOWN, 16, 16, &pictures::ArrowDown},
    {IDB_DESKTOP, 80, 60, &pictures::TvDesktop},
    {IDB_STATIC, 80, 60, &pictures::TvStatic},
    {IDB_TV_MASK, 120, 96, &pictures::TvSetOnWhite},
    {IDB_SETTINGS_LOGO, 64, 48, &pictures::SettingsLogo},
    {IDB_TV_SET, 120, 96, &pictures::TvSetOnBlack},
    {IDB_WATER, 160, 120, &pictures::Water},
    {IDB_ARROW_LEFT, 16, 16, &pictures::ArrowLeft},
};

// Joins the generated frames and the handwritten rows, since the module description takes one
// bitmap table. The return type is left to the compiler because its length depends on both
// sources.
constexpr auto AllBitmaps() {
    // The length is 30 + 13 = 43. The empty braces matter: before C++20 a constexpr function may
    // not declare an uninitialised variable, even one that is filled completely afterwards.
    std::array<BitmapResource, kLogoFrameBitmaps.size() + std::size(kOtherBitmaps)> all{};
    // One index serves both loops and is not reset between them. After the frames it stands at 30,
    // where the second loop puts IDB_SETTINGS_STATIC, and it ends at 43, the array's length.
    std::size_t i = 0;
    for (const BitmapResource& b : kLogoFrameBitmaps) {
        all[i++] = b;
    }
    // The rows keep their table order, which is not fully ascending: 446 comes last but 430 to 445
    // before it already mix groups, so search by number and don't index by it.
    for (const BitmapResource& b : kOtherBitmaps) {
        all[i++] = b;
    }
    return all;
}
// The rows are copied here, so this array and not its two sources is what the module description
// refers to. Being constexpr, it would fail to compile if the joining code wrote past its end.
constexpr auto kBitmaps = AllBitmaps();
// Stops the build when a picture is added or removed without this number being changed too. It
// checks the count only: a number used twice would pass.
static_assert(kBitmaps.size() == 43); // 200-230, 409, 423, 430, 432, 433, 437-439, 443-446

// The icon row has a field the bitmap rows lack, the transparent value that the painter and the
// user of the icon must agree on, which is why it comes from pictures.h beside the painter.
constexpr IconResource kIcons[] = {
    {IDI_PANEL, 32, &pictures::PanelIcon, pictures::kIconTransparent},
};

// The order is dialogs, strings, bitmaps, icons. With a table for each kind, a number has to be
// unique only within its kind: 430 is both the Settings dialog and the up arrow.
constexpr plat::ui::ModuleResources kResources{kDialogs, kStrings, kBitmaps, kIcons};

} // namespace

// The tables have internal linkage, so this reference is how code elsewhere reaches them. It
// refers to a constant that lives as long as the module: callers may keep it and must not free it.
// As the data is initialised at compile time, the call also works from another file's static
// initialisers.
const plat::ui::ModuleResources& PanelResources() {
    return kResources;
}

} // namespace kvxpanel
