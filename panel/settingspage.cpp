// The Settings page (settingspage.h).
//
// Choice beyond the page's own description: a cursor scheme list with fewer than five files gives
// the empty text for each missing field.
#include "settingspage.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "boardinfo.h"
#include "d3dsettings.h"
#include "module.h"
#include "pages.h"
#include "platform/ui/controls.h"
#include "platform/win32/machine.h"
#include "platform/win32/wingdi.h"
#include "registry.h"
#include "resource_ids.h"
#include "shellext.h"

namespace kvxpanel {

namespace {

constexpr int kCursorBox = 404;
constexpr int kBackgroundBox = 405;
constexpr int kAdvancedD3D = 5;
constexpr int kAdvancedOpenGL = 6;
constexpr int kQualitySlider = 1085;
constexpr int kDefaultQuality = 1126;
constexpr int kStandardDx = 1155;
constexpr int kLegacyDx = 1156;
constexpr int kLogoPlace = 1125;
constexpr UINT_PTR kAnimationTimer = 1;
// At 50 ms a tick the animation shows at most about 20 frames a second.
constexpr UINT kAnimationMs = 50;
constexpr int kFrameBlock = 100;
constexpr int kFrameX = 25;
constexpr int kFrameY = 91;
constexpr char kCursorFile[] = "kvxspin.ani";
constexpr char kCursorsKey[] = "Control Panel\\Cursors";
constexpr char kSchemesKey[] = "Control Panel\\Cursors\\Schemes";
constexpr char kDesktopKey[] = "Control Panel\\Desktop";
constexpr char kColorsKey[] = "Control Panel\\Colors";
// The background colour: black, bit 25 marking a colour that dithers to the nearest solid one.
constexpr COLORREF kBlackBackground = 0x02000000;
// Serves both as the starting value and as the fallback handed to ReadRegDword, so a missing bias
// value shows the default position.
constexpr DWORD kDefaultBias = 8;

// Creates the state on first use and keeps it in the module, so it outlives the page window.
// Handles left in it can therefore belong to an earlier page, which is why InitPage and
// ReadSettingsIntoControls release old ones before they store new ones.
SettingsPageState& State() {
    ModuleData& m = Module();
    if (!m.settingsPage) {
        m.settingsPage = std::make_unique<SettingsPageState>();
    }
    return *m.settingsPage;
}

// GetEnvironmentVariableA returns 0 when the variable is missing and the needed size when the
// buffer is too small; both cases give an empty text here. The callers add their own backslash.
std::string WindowsDirectory() {
    char windir[260] = {};
    const DWORD n = GetEnvironmentVariableA("windir", windir, sizeof windir);
    return n > 0 && n < sizeof windir ? windir : "";
}

// Works on the button of the property sheet, the page's parent. It does not tell the sheet that
// the page changed; MarkChanged does that.
void EnableApply(HWND page) {
    EnableWindow(GetDlgItem(GetParent(page), ID_APPLY_NOW), TRUE);
}

void MarkChanged(HWND page) {
    SendMessageA(GetParent(page), PSM_CHANGED, reinterpret_cast<WPARAM>(page), 0);
}

// Records the controls as the baseline that later changes are measured against. It has to run
// after the controls are filled or applied, or a value just loaded would count as a change by the
// user. Windows NT does not use the slider, so its position counts as 0 there and in
// QualitySliderChanged alike.
void TakeSnapshot(HWND page, SettingsPageState& s) {
    s.slider = Module().nt ? 0 : SendDlgItemMessageA(page, kQualitySlider, TBM_GETPOS, 0, 0);
    s.cursorBox = IsDlgButtonChecked(page, kCursorBox);
    s.backgroundBox = IsDlgButtonChecked(page, kBackgroundBox);
    s.standardDx = IsDlgButtonChecked(page, kStandardDx);
}

// Fills the controls from two places: the slider and DirectX mode from the board's settings key,
// on Windows 9x only, and the two boxes from the current user's cursor and desktop keys. The boxes
// have no stored flag of their own; each is checked when the user's setting names the board's
// file.
void ReadSettingsIntoControls(SettingsPageState& s, HKEY settings) {
    const HWND page = s.page;
    if (s.pageDc != nullptr) {
        ReleaseDC(page, s.pageDc);
    }
    // This device context is kept beyond the call, because ApplySettingsPage sends the render
    // state override through it. WM_DESTROY or the next load releases it.
    s.pageDc = GetDC(page);
    if (!Module().nt) {
        ReadRegText(settings, s.directXMode, sizeof s.directXMode, "DX6", nullptr);
        DWORD bias = kDefaultBias;
        ReadRegDword(settings, &bias, kDefaultBias, "Mip-Map Bias Index");
        const int position = BiasPosition(bias);
        // The range is set before the position, since a trackbar limits a position to its current
        // range. Positions 0 to 15 are also the indexes ApplySettingsPage uses in MipMapBiasTable.
        SendDlgItemMessageA(page, kQualitySlider, TBM_SETRANGE, TRUE, MAKELPARAM(0, 15));
        SendDlgItemMessageA(page, kQualitySlider, TBM_SETPOS, TRUE, position);
        SendDlgItemMessageA(page, kQualitySlider, TBM_SETTIC, 0, position);
    }
    char text[512] = {};
    if (HKEY cursors = CreateRegKey(HKEY_CURRENT_USER, kCursorsKey, "REG_SZ")) {
        ReadRegText(cursors, text, sizeof text, "Wait", nullptr);
        FlushAndCloseKey(cursors);
    }
    CheckDlgButton(page, kCursorBox,
                   std::strstr(text, kCursorFile) != nullptr ? BST_CHECKED : BST_UNCHECKED);
    // Empties the text so that, if the desktop key does not open, the cursor path read above is
    // not searched for the wallpaper name.
    text[0] = '\0';
    if (HKEY desktop = CreateRegKey(HKEY_CURRENT_USER, kDesktopKey, "REG_SZ")) {
        ReadRegText(desktop, text, sizeof text, "Wallpaper", nullptr);
        FlushAndCloseKey(desktop);
    }
    CheckDlgButton(page, kBackgroundBox,
                   std::strstr(text, s.wallpaper) != nullptr ? BST_CHECKED : BST_UNCHECKED);
    if (!Module().nt) {
        // Only the first letter counts: "True" and "true" select the standard mode, while "False"
        // or a missing value selects the legacy one.
        const bool standard = s.directXMode[0] == 't' || s.directXMode[0] == 'T';
        CheckRadioButton(page, kStandardDx, kLegacyDx, standard ? kStandardDx : kLegacyDx);
    }
}

// Field `n` (from 1) of a comma-separated list; empty when the list has fewer fields.
std::string Field(const char* list, int n) {
    // For the list "a,b,,d", field 2 is "b", field 3 is empty and field 4 is "d", the last one
    // running to the end of the text. Asking for field 5 runs out of commas and gives an empty
    // text.
    const char* start = list;
    for (int i = 1; i < n; ++i) {
        start = std::strchr(start, ',');
        if (start == nullptr) {
            return "";
        }
        ++start;
    }
    const char* end = std::strchr(start, ',');
    return end != nullptr ? std::string(start, end) : std::string(start);
}

// Changes the cursors in the registry only and then shows a message. A checked box sets both busy
// cursors to the board's file. A cleared box on Windows 9x looks up the user's current cursor
// scheme: its name is the key's default value, and that name is in turn the value name under the
// schemes key.
void ApplyCursor(SettingsPageState& s) {
    HKEY cursors = CreateRegKey(HKEY_CURRENT_USER, kCursorsKey, "REG_SZ");
    if (cursors == nullptr) {
        return;
    }
    std::string appStarting, wait;
    if (IsDlgButtonChecked(s.page, kCursorBox) == BST_CHECKED) {
        appStarting = wait = WindowsDirectory() + "\\Cursors\\" + kCursorFile;
    } else if (!Module().nt) {
        // The current cursor scheme's files: "AppStarting" is its fourth, "Wait" its fifth.
        char scheme[512] = {};
        if (ReadRegText(cursors, scheme, sizeof scheme, "", nullptr) == ERROR_SUCCESS &&
            scheme[0] != '\0') {
            if (HKEY schemes = CreateRegKey(HKEY_CURRENT_USER, kSchemesKey, "REG_SZ")) {
                char files[2048] = {};
                if (ReadRegText(schemes, files, sizeof files, scheme, nullptr) == ERROR_SUCCESS) {
                    appStarting = Field(files, 4);
                    wait = Field(files, 5);
                }
                FlushAndCloseKey(schemes);
            }
        }
    }
    // Both values are written in every case. With the box cleared on Windows NT, or with no scheme
    // found, they are written empty, which takes the board's file out of them.
    WriteRegText(cursors, appStarting.c_str(), "AppStarting");
    WriteRegText(cursors, wait.c_str(), "Wait");
    FlushAndCloseKey(cursors);
    char caption[256] = {};
    char text[256] = {};
    LoadResourceString(IDS_CURSOR_CHANGE, caption, sizeof caption);
    LoadResourceString(IDS_CURSOR_RESTART, text, sizeof text);
    MessageBoxExA(s.page, text, caption, MB_OK, LANG_SYSTEM_DEFAULT);
}

// Setting the wallpaper takes a registry write, which later sessions read, and a system call,
// which changes the running desktop. The background colour is handled in the same two steps.
void ApplyWallpaper(SettingsPageState& s) {
    HKEY desktop = CreateRegKey(HKEY_CURRENT_USER, kDesktopKey, "REG_SZ");
    if (desktop == nullptr) {
        return;
    }
    if (IsDlgButtonChecked(s.page, kBackgroundBox) == BST_CHECKED) {
        std::string path = WindowsDirectory() + "\\" + s.wallpaper;
        WriteRegText(desktop, path.c_str(), "Wallpaper");
        // The last argument is 0 because the value was stored just above, so the call need not
        // update the user's profile. The call takes a non-const pointer, hence data() instead of
        // c_str().
        SystemParametersInfoA(SPI_SETDESKWALLPAPER, 0, path.data(), 0);
        if (HKEY colors = CreateRegKey(HKEY_CURRENT_USER, kColorsKey, "REG_SZ")) {
            WriteRegText(colors, "0 0 0", "Background");
            FlushAndCloseKey(colors);
        }
        const INT element = COLOR_BACKGROUND;
        const COLORREF colour = kBlackBackground;
        SetSysColors(1, &element, &colour);
    } else {
        char current[512] = {};
        ReadRegText(desktop, current, sizeof current, "Wallpaper", nullptr);
        // Clears the wallpaper only while it is still the board's picture. If the user has chosen
        // another one since the page was loaded, clearing the box leaves that choice alone.
        if (std::strstr(current, s.wallpaper) != nullptr) {
            WriteRegText(desktop, "", "Wallpaper");
            char none[] = "";
            SystemParametersInfoA(SPI_SETDESKWALLPAPER, 0, none, 0);
        }
    }
    FlushAndCloseKey(desktop);
}

// Each box is applied only when it differs from the snapshot, so changing the slider alone neither
// rewrites the cursors nor shows their message. On Windows 9x the bias is written each time, even
// when only a box changed.
void ApplySettingsPage(SettingsPageState& s, HKEY settings) {
    if (IsDlgButtonChecked(s.page, kCursorBox) != s.cursorBox) {
        ApplyCursor(s);
    }
    if (IsDlgButtonChecked(s.page, kBackgroundBox) != s.backgroundBox) {
        ApplyWallpaper(s);
    }
    if (Module().nt) {
        return;
    }
    const LRESULT p = SendDlgItemMessageA(s.page, kQualitySlider, TBM_GETPOS, 0, 0);
    // Limits the position to the table's indexes before the lookup: -1 becomes 0 and 20 becomes
    // 15.
    const DWORD bias = MipMapBiasTable[static_cast<std::size_t>(p < 0 ? 0 : p > 15 ? 15 : p)];
    WriteRegDword(settings, &bias, "Mip-Map Bias Index");
    // The registry keeps the bias for later; this call passes it, multiplied by 8, to the display
    // driver at once. A bias of 3 is stored as 3 and sent as 24.
    SendRenderStateOverride(s.pageDc, kvx::kD3DRenderStateMipMapLodBias, bias * 8);
    if (IsDlgButtonChecked(s.page, kStandardDx) != s.standardDx) {
        WriteRegText(settings,
                     IsDlgButtonChecked(s.page, kStandardDx) == BST_CHECKED ? "True" : "False",
                     "DX6");
    }
}

// Prepares the page once per window: settings and snapshot first, then the logo's place, the
// memory device context for the animation, the bitmaps, and last the controls to disable or hide.
// LoadSettingsPageState comes first because it records the page's window in the shared state.
void InitPage(HWND page) {
    SettingsPageState& s = State();
    LoadSettingsPageState(page);
    ModuleData& m = Module();
    m.helpBoardInfo = NewBoardInfo();
    RECT place{};
    GetWindowRect(GetDlgItem(page, kLogoPlace), &place);
    s.logoAt = POINT{place.left, place.top};
    // GetWindowRect gives screen coordinates, while Paint draws in the page's client area.
    ScreenToClient(page, &s.logoAt);
    HDC window = GetDC(page);
    if (s.memory != nullptr) {
        DeleteDC(s.memory);
    }
    s.memory = CreateCompatibleDC(window);
    ReleaseDC(page, window);
    RECT r{};
    GetWindowRect(page, &r);
    s.width = r.right - r.left;
    s.height = r.bottom - r.top;
    for (HBITMAP* old : {&s.background, &s.logoMask, &s.logo}) {
        if (*old != nullptr) {
            DeleteObject(*old);
            *old = nullptr;
        }
    }
    char water[kPictureNameChars] = "WATER";
    s.background = LoadNamedBitmap(page, water);
    char logo[kPictureNameChars] = "LOGO";
    s.logoMask = LoadNamedBitmap(page, logo);
    s.logo = LoadResourceBitmap(IDB_SETTINGS_LOGO);
    auto hide = [page](std::initializer_list<int> ids) {
        for (int id : ids) {
            ShowWindow(GetDlgItem(page, id), SW_HIDE);
        }
    };
    if (m.nt) {
        EnableWindow(GetDlgItem(page, kAdvancedD3D), FALSE);
        // Windows NT has no image-quality setting on this page, so the slider goes together with
        // the controls around it.
        hide({2098, 1099, 1086, 1087, kQualitySlider});
    } else {
        EnableWindow(GetDlgItem(page, kAdvancedOpenGL), FALSE);
    }
    hide({1071, 1011, 1073, 1137, kAdvancedOpenGL, 1005});
}

// Draws the whole page picture and also brings the quality controls up to date: they are disabled
// while the D3D settings window is open. Bitmaps that did not load are skipped, so a missing
// picture leaves the others visible.
void Paint(HWND page, SettingsPageState& s) {
    const BOOL quality = OpenD3DDialogWindow() == nullptr ? TRUE : FALSE;
    for (int id : {kQualitySlider, 1099, 1086, 2098, kDefaultQuality}) {
        EnableWindow(GetDlgItem(page, id), quality);
    }
    PAINTSTRUCT ps{};
    HDC dc = BeginPaint(page, &ps);
    auto draw = [&](HBITMAP bitmap, DWORD rop, bool stretch) {
        BITMAP bm{};
        if (bitmap == nullptr || GetObjectA(bitmap, sizeof bm, &bm) == 0) {
            return;
        }
        HDC memory = CreateCompatibleDC(dc);
        HGDIOBJ old = SelectObject(memory, bitmap);
        if (stretch) {
            StretchBlt(dc, 0, 0, s.width, s.height, memory, 0, 0, bm.bmWidth, bm.bmHeight, rop);
        } else {
            BitBlt(dc, s.logoAt.x, s.logoAt.y, bm.bmWidth, bm.bmHeight, memory, 0, 0, rop);
        }
        SelectObject(memory, old);
        DeleteDC(memory);
    };
    draw(s.background, SRCCOPY, true);
    // The order matters: the result is (background OR logo) AND logoMask. Where logo is black and
    // logoMask white, the background stays; where logo is white, logoMask's own pixels show. For a
    // set background bit with logo 1 and logoMask 0 the result is 0, but with the two steps
    // swapped it would be 1.
    draw(s.logo, SRCPAINT, false);
    draw(s.logoMask, SRCAND, false);
    EndPaint(page, &ps);
}

// Moves to the next frame and draws it straight onto the page, outside WM_PAINT. The frame number
// is a bitmap resource id that runs from IDB_LOGO_FIRST to IDB_LOGO_LAST and starts over. It
// advances even when a bitmap fails to load, so one missing frame does not stop the animation.
void Animate(HWND page, SettingsPageState& s) {
    s.frame = s.frame + 1 > IDB_LOGO_LAST ? IDB_LOGO_FIRST : s.frame + 1;
    HBITMAP frame = LoadResourceBitmap(s.frame);
    if (frame == nullptr || s.memory == nullptr) {
        return;
    }
    HGDIOBJ old = SelectObject(s.memory, frame);
    HDC dc = GetDC(page);
    BitBlt(dc, kFrameX, kFrameY, kFrameBlock, kFrameBlock, s.memory, 0, 0, SRCCOPY);
    ReleaseDC(page, dc);
    // A bitmap cannot be deleted while it is selected into a device context, so the old one goes
    // back first. Without the deletion, each tick would leave a bitmap behind.
    SelectObject(s.memory, old);
    DeleteObject(frame);
}

void Command(HWND page, int id) {
    switch (id) {
    case IDC_SELECT_TABS:
        ShowSelectTabsDialog(page);
        return;
    case kAdvancedD3D: {
        // The reload below sets the boxes from the registry, which would drop choices not yet
        // applied, so they are saved here and put back afterwards. The snapshot is taken during
        // the reload, before they are put back, so a pending choice still differs from it and is
        // applied later.
        const UINT cursor = IsDlgButtonChecked(page, kCursorBox);
        const UINT background = IsDlgButtonChecked(page, kBackgroundBox);
        OpenD3DAdvancedDialog();
        LoadSettingsPageState(page);
        CheckDlgButton(page, kCursorBox, cursor);
        CheckDlgButton(page, kBackgroundBox, background);
        return;
    }
    case kCursorBox:
    case kBackgroundBox:
    case kStandardDx:
    case kLegacyDx:
        MarkChanged(page);
        break;
    case kDefaultQuality:
        // Setting the position from code sends no WM_HSCROLL, so the slider test after the switch
        // is what notices this move.
        SendDlgItemMessageA(page, kQualitySlider, TBM_SETPOS, TRUE, 8);
        break;
    default:
        break;
    }
    if (QualitySliderChanged(page)) {
        EnableApply(page);
    }
}

} // namespace

// Sets the names the rest of the page works with, fills the controls and takes the snapshot. It
// runs when the page opens and again after the D3D dialog call. If the settings key does not open,
// the controls stay as they are and the snapshot records them that way, so nothing counts as
// changed.
void LoadSettingsPageState(HWND page) {
    SettingsPageState& s = State();
    const ModuleData& m = Module();
    s.page = page;
    std::snprintf(s.settingsKey, sizeof s.settingsKey, "%s%s", BaseKeyPath(),
                  m.nt ? "\\OpenGL" : kD3DSuffix);
    // The longest name takes 12 of the 13 bytes with its terminator. ApplyWallpaper writes the
    // same spelling that the case-sensitive search in ReadSettingsIntoControls looks for.
    std::strcpy(s.wallpaper, m.nt ? "plcragp.bmp" : m.agp ? "PLCRAGP.BMP" : "PLCRPCI.BMP");
    HKEY settings = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, s.settingsKey, 0, KEY_WRITE, &settings) ==
        ERROR_SUCCESS) {
        ReadSettingsIntoControls(s, settings);
        FlushAndCloseKey(settings);
    }
    TakeSnapshot(page, s);
}

// Compares the controls with the snapshot and opens the key only when something differs. The new
// snapshot at the end makes a second Apply without further changes do nothing.
void ApplySettingsIfChanged(HWND page) {
    SettingsPageState& s = State();
    const bool changed = QualitySliderChanged(page) ||
                         IsDlgButtonChecked(page, kCursorBox) != s.cursorBox ||
                         IsDlgButtonChecked(page, kBackgroundBox) != s.backgroundBox ||
                         IsDlgButtonChecked(page, kStandardDx) != s.standardDx;
    if (changed) {
        HKEY settings = nullptr;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, s.settingsKey, 0, KEY_WRITE, &settings) ==
            ERROR_SUCCESS) {
            ApplySettingsPage(s, settings);
            FlushAndCloseKey(settings);
        }
    }
    TakeSnapshot(page, s);
}

int QualitySliderChanged(HWND page) {
    const LRESULT now =
        Module().nt ? 0 : SendDlgItemMessageA(page, kQualitySlider, TBM_GETPOS, 0, 0);
    return now != State().slider ? 1 : 0;
}

INT_PTR CALLBACK SettingsPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        InitPage(page);
        return TRUE;
    case WM_PAINT:
        Paint(page, State());
        return TRUE;
    case WM_NOTIFY:
        switch (reinterpret_cast<const NMHDR*>(lParam)->code) {
        case PSN_SETACTIVE:
            // Setting a timer with an id already in use replaces it, so activating the page
            // repeatedly does not add timers.
            SetTimer(page, kAnimationTimer, kAnimationMs, nullptr);
            return TRUE;
        case PSN_APPLY:
            KillTimer(page, kAnimationTimer);
            ApplySettingsIfChanged(page);
            // ApplySettingsIfChanged has just taken a new snapshot, so the button stays off until
            // the next change.
            EnableWindow(GetDlgItem(GetParent(page), ID_APPLY_NOW), FALSE);
            return TRUE;
        case PSN_QUERYCANCEL:
            KillTimer(page, kAnimationTimer);
            return TRUE;
        default:
            return FALSE;
        }
    case WM_TIMER:
        Animate(page, State());
        return TRUE;
    case WM_COMMAND:
        Command(page, LOWORD(wParam));
        return TRUE;
    case WM_HSCROLL:
        MarkChanged(page);
        if (QualitySliderChanged(page)) {
            EnableApply(page);
        }
        return TRUE;
    case WM_HELP:
    case WM_CONTEXTMENU: {
        const CDisplayBoardInfo* help = Module().helpBoardInfo;
        HandleContextHelp(help != nullptr ? help->HelpFile() : nullptr, message, wParam, lParam);
        return TRUE;
    }
    case WM_DESTROY: {
        SettingsPageState& s = State();
        // The state is shared, so only the page recorded in it may release its handles; a late
        // WM_DESTROY from an older page must not free those of a newer one. The frame number is
        // kept on purpose for the next page.
        if (s.page == page) {
            if (s.pageDc != nullptr) {
                ReleaseDC(page, s.pageDc);
                s.pageDc = nullptr;
            }
            for (HBITMAP* b : {&s.background, &s.logoMask, &s.logo}) {
                if (*b != nullptr) {
                    DeleteObject(*b);
                    *b = nullptr;
                }
            }
            if (s.memory != nullptr) {
                DeleteDC(s.memory);
                s.memory = nullptr;
            }
            s.page = nullptr;
        }
        return FALSE;
    }
    default:
        return FALSE;
    }
}

} // namespace kvxpanel
