// The numbers of kvxpanel's resources (dialog templates, strings, bitmaps, the icon) and of the
// controls its code addresses. The tables themselves are in resources.cpp.
#pragma once

namespace kvxpanel {

// ---- dialog templates -------------------------------------------------------------------------
inline constexpr int IDD_TVOUT = 108;
inline constexpr int IDD_COLOR = 418;
inline constexpr int IDD_SAVE_SCHEME = 419;
inline constexpr int IDD_SELECT_TABS = 420;
// Keeps the control numbers of template 430 for what both Settings pages have, such as 404, 405, 5
// and 6, so the same handler code can address either page.
inline constexpr int IDD_SETTINGS_9X = 422;
inline constexpr int IDD_SETTINGS = 430;
inline constexpr int IDD_INFO = 431;
// Fields found on both Information pages have one number in both templates, for example 1041 for
// the CPU text. CPU speed exists only in 431, DirectX version and driver date only in 137.
inline constexpr int IDD_INFO_9X = 137;
inline constexpr int IDD_D3D_ADVANCED = 428;

// ---- strings ------------------------------------------------------------------------------------
inline constexpr int IDS_ERROR = 2;
inline constexpr int IDS_CANNOT_DELETE_DEFAULT = 123;
// Its text ends in a space so that the scheme's name can be put straight after it.
inline constexpr int IDS_CONFIRM_DELETE = 124;
inline constexpr int IDS_DELETE_SCHEME = 125;
inline constexpr int IDS_CURSOR_CHANGE = 126;
inline constexpr int IDS_CURSOR_RESTART = 127;
inline constexpr int IDS_ENTER_NAME = 129;
// A mode's name is this number plus the mode, so mode 3 is string 138. A sixth name would land on
// 140, the first filter name.
inline constexpr int IDS_ANTIALIAS_FIRST = 135; // the five anti-alias mode names, 135 to 139
// Works the same way: filter mode 2 is string 142. The next number, 145, is already another
// string.
inline constexpr int IDS_FILTER_FIRST = 140;    // the five filter mode names, 140 to 144
inline constexpr int IDS_SAVE_INFO = 145;
inline constexpr int IDS_OPEN_FILE = 146;
inline constexpr int IDS_BITMAP_FILTER = 147;
inline constexpr int IDS_TEXT_FILTER = 148;
inline constexpr int IDS_TITLE_SETTINGS = 149;
inline constexpr int IDS_TITLE_COLOR = 150;
inline constexpr int IDS_TITLE_INFO = 151;
inline constexpr int IDS_TITLE_TVOUT = 152;
inline constexpr int IDS_DEFAULT_SCHEME = 153;
inline constexpr int IDS_DATE_PICTURE = 154;
inline constexpr int IDS_DECIMAL = 155;

// ---- bitmaps and the icon -----------------------------------------------------------------------
inline constexpr int IDB_LOGO_FIRST = 200; // the Settings page's logo animation, 200 to 229
// Inclusive. The frame count is derived from this and the first number, and 230 just after it is
// taken by another picture.
inline constexpr int IDB_LOGO_LAST = 229;
inline constexpr int IDB_SETTINGS_STATIC = 230;
inline constexpr int IDB_LOGO = 409;
inline constexpr int IDB_RES23 = 423;
// Equal to IDD_SETTINGS without a clash, because dialogs and bitmaps are kept in separate tables.
inline constexpr int IDB_ARROW_UP = 430;
inline constexpr int IDB_ARROW_RIGHT = 432;
inline constexpr int IDB_ARROW_DOWN = 433;
inline constexpr int IDB_DESKTOP = 437;
inline constexpr int IDB_STATIC = 438;
inline constexpr int IDB_TV_MASK = 439;
inline constexpr int IDB_SETTINGS_LOGO = 443;
inline constexpr int IDB_TV_SET = 444;
inline constexpr int IDB_WATER = 445;
inline constexpr int IDB_ARROW_LEFT = 446;
inline constexpr int IDI_PANEL = 416;

// ---- controls -----------------------------------------------------------------------------------
// The Select Tabs dialog.
inline constexpr int IDC_TAB_COLOR = 1074;
inline constexpr int IDC_TAB_TVOUT = 2077;
inline constexpr int IDC_TAB_INFO = 1123;
inline constexpr int IDC_TAB_GROUP = 1122;
// The Save Scheme dialog.
inline constexpr int IDC_SCHEME_NAME = 1035;
// The TV Out page.
inline constexpr int IDC_TV_ENABLE = 2023;
inline constexpr int IDC_TV_OUTPUT_GROUP = 2134;
inline constexpr int IDC_TV_SVIDEO = 2135;
inline constexpr int IDC_TV_COMPOSITE = 2136;
inline constexpr int IDC_TV_SIZE_GROUP = 1155;
// Control numbers need to be unique only within one template: 1153 is also the D3D dialog's outer
// group box.
inline constexpr int IDC_TV_H_UP = 1153;
inline constexpr int IDC_TV_H_DOWN = 1154;
// Up is the higher number here but the lower one in the horizontal pair, so don't compute one
// button from another.
inline constexpr int IDC_TV_V_UP = 1157;
inline constexpr int IDC_TV_V_DOWN = 1156;
inline constexpr int IDC_TV_PICTURE = 2118;
inline constexpr int IDC_TV_BRIGHTNESS_GROUP = 2108;
inline constexpr int IDC_TV_BRIGHTNESS = 2050;
inline constexpr int IDC_TV_SATURATION_GROUP = 2111;
inline constexpr int IDC_TV_SATURATION = 2130;
inline constexpr int IDC_TV_FLICKER_GROUP = 2112;
inline constexpr int IDC_TV_FLICKER = 2052;
inline constexpr int IDC_TV_FORMAT_GROUP = 2106;
inline constexpr int IDC_TV_NTSC = 2037;
inline constexpr int IDC_TV_PAL = 2038;
inline constexpr int IDC_TV_HPOS_GROUP = 2109;
inline constexpr int IDC_TV_LEFT = 2031;
// A read-only edit box: the user can't type into it, but code can still set its text.
inline constexpr int IDC_TV_HPOS = 2110;
inline constexpr int IDC_TV_RIGHT = 2030;
inline constexpr int IDC_TV_VPOS_GROUP = 1143;
inline constexpr int IDC_TV_DOWN = 2033;
inline constexpr int IDC_TV_VPOS = 2113;
inline constexpr int IDC_TV_UP = 2029;
inline constexpr int IDC_TV_SCHEME_GROUP = 2105;
// An editable combo box, unlike the drop-down lists of the other pages, so its text may match no
// entry in the list.
inline constexpr int IDC_TV_SCHEMES = 2039;
inline constexpr int IDC_TV_SAVE_SCHEME = 2040;
inline constexpr int IDC_TV_DELETE_SCHEME = 2041;
inline constexpr int IDC_TV_LOAD_DEFAULT = 2042;
// The Settings page's Select Tabs button.
inline constexpr int IDC_SELECT_TABS = 4;

} // namespace kvxpanel
