// The D3D Advanced Settings dialog (d3dsettings.h).
//
// Choice beyond the dialog's own description: when the default scheme cannot be created (the
// root does not take the subkey " 0"), the list is filled once more without it and left so,
// instead of trying to create it again and again.
#include "d3dsettings.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "boardinfo.h"
#include "module.h"
#include "platform/ui/controls.h"
#include "platform/win32/wingdi.h"
#include "registry.h"
#include "resource_ids.h"

namespace kvxpanel {

namespace {

constexpr int kBiasSlider = 406;
constexpr int kFilterSlider = 407;
constexpr int kAntialiasSlider = 408;
constexpr int kBiasEdit = 1092;
constexpr int kFilterName = 1146;
constexpr int kAntialiasName = 1148;
constexpr int kAntialias = 1093;
constexpr int kNoBlendedAntialias = 1094;
constexpr int kAutoMipMap = 1150;
constexpr int kSchemes = 1096;
constexpr int kSaveScheme = 1097;
constexpr int kDeleteScheme = 1098;
constexpr int kLoadDefault = 1095;

constexpr DWORD kMissingBias = 8;
constexpr DWORD kMissingFilter = 2;
// A missing value has just bit 4 set, so LoadValues checks the hidden box, clears the bit and
// arrives at mode 0.
constexpr DWORD kMissingAntialias = 16;
// Bit 4 of "SortIndependentType": the flag of the hidden box 1094.
constexpr DWORD kNoBlendedFlag = 0x10;
// Anti-alias mode (slider position) and stored value.
constexpr DWORD kAntialiasValues[5] = {0, 1, 2, 4, 6};

LRESULT Pos(HWND dialog, int slider) {
    return SendDlgItemMessageA(dialog, slider, TBM_GETPOS, 0, 0);
}

// The range goes first because a trackbar limits a new position to its current range.
void SetSlider(HWND dialog, int slider, LONG max, LONG position) {
    SendDlgItemMessageA(dialog, slider, TBM_SETRANGE, TRUE, MAKELPARAM(0, static_cast<WORD>(max)));
    SendDlgItemMessageA(dialog, slider, TBM_SETPOS, TRUE, position);
}

// Both ends are included, so a maximum of 4 suits a table of five. Most table lookups below depend
// on this to keep their index in bounds.
LONG Clamp(LONG value, LONG max) {
    return value < 0 ? 0 : value > max ? max : value;
}

// Only the first letter counts, so "True", "true" and "T" are all true, and empty text is false.
bool IsTrue(const char* text) {
    return text[0] == 't' || text[0] == 'T';
}

bool Checked(HWND dialog, int id) {
    return IsDlgButtonChecked(dialog, id) == BST_CHECKED;
}

// The result is null before WM_INITDIALOG has stored the pointer and again once WM_DESTROY has
// cleared it. The pointer travels in a LONG, so this needs 32-bit pointers.
CD3DScheme* SchemeOf(HWND dialog) {
    return reinterpret_cast<CD3DScheme*>(GetWindowLongA(dialog, DWL_USER));
}

} // namespace

// The stored number divided by 8 is read as a signed four-bit value and moved up by 8. Stored 0
// gives position 8, 56 gives 15, 64 wraps to 0 and 120 gives 7. Numbers of 128 and up give
// positions past the table, so the caller must clamp.
int BiasPosition(DWORD stored) {
    const DWORD q = stored >> 3;
    return q < 8 ? static_cast<int>(q) + 8 : static_cast<int>(q) - 8;
}

void SendRenderStateOverride(HDC dc, DWORD state, DWORD value) {
    kvx::D3DRenderStatePair pair{state, value};
    // The record holds the address of pair in a 32-bit field, not a copy, so pair must stay alive
    // until ExtEscape returns.
    kvx::D3DRenderStateOverride record{
        kvx::kDciRenderStateCommand, kvx::kDciRenderStateVersion, 0,
        static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(&pair))};
    ExtEscape(dc, kvx::kEscDciCommand, 4, reinterpret_cast<const char*>(&record), 4,
              reinterpret_cast<char*>(&record));
}

// ---- values ------------------------------------------------------------------------------------

int CD3DScheme::LoadValues(HKEY key) {
    // The buffers start empty, so a value that is not filled in counts as false in IsTrue.
    char antialias[8] = {};
    char bilinear[8] = {};
    char autoMipMap[8] = {};
    ReadRegText(key, antialias, sizeof antialias, "Antialias", nullptr);
    ReadRegText(key, bilinear, sizeof bilinear, "Bilinear Filter", nullptr);
    ReadRegText(key, autoMipMap, sizeof autoMipMap, "AutoMipMap", nullptr);
    DWORD bias = 0, filter = 0, sortType = 0;
    ReadRegDword(key, &bias, kMissingBias, "Mip-Map Bias Index");
    ReadRegDword(key, &filter, kMissingFilter, "Filter Mode");
    ReadRegDword(key, &sortType, kMissingAntialias, "SortIndependentType");
    if (sortType & kNoBlendedFlag) {
        CheckDlgButton(dialog_, kNoBlendedAntialias, BST_CHECKED);
        // The flag is taken out before the table search, or no entry would match: 0x12 becomes 2,
        // which is mode 2.
        sortType &= ~kNoBlendedFlag;
    }
    // A stored value outside the table is taken as a mode and brought into 0 to 4.
    LONG mode = Clamp(static_cast<LONG>(sortType), 4);
    // The table decides over the clamped number: stored 4 is mode 3 and stored 6 is mode 4. A
    // value that is not in the table, such as 3, keeps its clamped number.
    for (LONG m = 0; m < 5; ++m) {
        if (kAntialiasValues[m] == sortType) {
            mode = m;
        }
    }
    const LONG biasPosition = Clamp(BiasPosition(bias), 15);
    SetSlider(dialog_, kBiasSlider, 15, biasPosition);
    SetSlider(dialog_, kAntialiasSlider, 4, mode);
    // The mode is both the slider position and the index of the name. InitD3DDialog must have
    // loaded the names before this runs.
    SetDlgItemTextA(dialog_, kAntialiasName, antialiasNames_[mode]);
    const LONG filterPosition = Clamp(static_cast<LONG>(filter), 4);
    SetSlider(dialog_, kFilterSlider, 4, filterPosition);
    SetDlgItemTextA(dialog_, kFilterName, filterNames_[filterPosition]);
    CheckDlgButton(dialog_, kAntialias, IsTrue(antialias) ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(dialog_, kAutoMipMap, IsTrue(autoMipMap) ? BST_CHECKED : BST_UNCHECKED);
    // The text is set after the slider. The change notice of an edit box comes back through
    // WM_COMMAND to SyncBiasSliderFromEdit, which should then find the slider already in place.
    ShowBias(biasPosition);
    return 1;
}

// The values come straight from the dialog's controls, so these must be set before the call.
// Besides writing the key, each save sends render states to the driver, even when only a named
// scheme is being stored.
int CD3DScheme::SaveValues(HKEY key) {
    HDC dc = GetDC(dialog_);
    const auto bias =
        static_cast<std::size_t>(Clamp(static_cast<LONG>(Pos(dialog_, kBiasSlider)), 15));
    WriteRegText(key, Checked(dialog_, kAutoMipMap) ? "True" : "False", "AutoMipMap");
    WriteRegDword(key, &MipMapBiasTable[bias], "Mip-Map Bias Index");
    // The driver gets eight times the number that goes into the registry.
    SendRenderStateOverride(dc, kvx::kD3DRenderStateMipMapLodBias, MipMapBiasTable[bias] * 8);
    WriteRegText(key, Checked(dialog_, kAntialias) ? "True" : "False", "Antialias");
    // The text is the same for every filter choice; the choice itself is stored in "Filter Mode".
    WriteRegText(key, "False", "Bilinear Filter");
    const DWORD filter = static_cast<DWORD>(Pos(dialog_, kFilterSlider));
    WriteRegDword(key, &filter, "Filter Mode");
    // This reverses the search in LoadValues: slider position 3 is stored as 4, and position 4 as
    // 6.
    const DWORD sortType =
        kAntialiasValues[Clamp(static_cast<LONG>(Pos(dialog_, kAntialiasSlider)), 4)];
    WriteRegDword(key, &sortType, "SortIndependentType");
    // The driver hears only whether the box is checked. The slider's mode goes to the registry
    // alone.
    SendRenderStateOverride(dc, kvx::kD3DRenderStateAntialias,
                            Checked(dialog_, kAntialias) ? 1 : 0);
    SendRenderStateOverride(dc, kvx::kD3DRenderStateTextureMin, 1);
    ReleaseDC(dialog_, dc);
    return 1;
}

// Only the controls change here; storing them is left to a later SaveValues. Position 8 is where
// BiasPosition puts a stored 0.
int CD3DScheme::LoadFactoryDefaults(HWND dialog) {
    SendDlgItemMessageA(dialog, kBiasSlider, TBM_SETPOS, TRUE, 8);
    SendDlgItemMessageA(dialog, kFilterSlider, TBM_SETPOS, TRUE, 2);
    SendDlgItemMessageA(dialog, kAntialiasSlider, TBM_SETPOS, TRUE, 2);
    CheckDlgButton(dialog, kNoBlendedAntialias, BST_CHECKED);
    CheckDlgButton(dialog, kAntialias, BST_UNCHECKED);
    CheckDlgButton(dialog, kAutoMipMap, BST_UNCHECKED);
    // TBM_SETPOS sends no WM_HSCROLL, so OnSliderScroll does not run and the three texts have to
    // be set by hand.
    ShowBias(8);
    SetDlgItemTextA(dialog, kFilterName, filterNames_[2]);
    SetDlgItemTextA(dialog, kAntialiasName, antialiasNames_[2]);
    return 1;
}

int CD3DScheme::SelectDefault() {
    SelectScheme(Module().defaultSchemeName);
    return 1;
}

// The text takes the form ToLocalDecimal gives, the same one SyncBiasSliderFromEdit compares with.
// The temporary string lives until the call has returned.
void CD3DScheme::ShowBias(LRESULT position) {
    SetDlgItemTextA(
        dialog_, kBiasEdit,
        ToLocalDecimal(MipMapBiasTexts[Clamp(static_cast<LONG>(position), 15)]).c_str());
}

// ---- schemes ------------------------------------------------------------------------------------

void CD3DScheme::ListSchemes() {
    HWND list = GetDlgItem(dialog_, kSchemes);
    // The list is filled again after each save, so without this every refill would add the names a
    // second time.
    SendMessageA(list, CB_RESETCONTENT, 0, 0);
    for (DWORD i = 0; i < 256; ++i) {
        SchemeSubkey s = OpenSchemeSubkey(RootPath(), i);
        if (s.at.key == nullptr) {
            break;
        }
        const bool named = s.named;
        CloseSchemeSubkey(s);
        // The first subkey without a name ends the list, as does the first that does not open, so
        // schemes after it are not shown.
        if (!named) {
            break;
        }
        // The default scheme is stored under a fixed name but shown under the module's name for
        // it. FillSchemeList looks for the shown one.
        const char* shown =
            std::strcmp(s.name, kDefaultSchemeName) == 0 ? Module().defaultSchemeName : s.name;
        SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(shown));
    }
}

int CD3DScheme::FillSchemeList(HWND) {
    ListSchemes();
    HWND list = GetDlgItem(dialog_, kSchemes);
    char first[kSchemeNameChars + 256] = {};
    // The order of the tests matters: there must be an entry, and its length must fit, before
    // CB_GETLBTEXT copies it, because that message takes no buffer size. A name that is too long
    // counts as no first entry.
    const bool hasFirst =
        SendMessageA(list, CB_GETCOUNT, 0, 0) > 0 &&
        SendMessageA(list, CB_GETLBTEXTLEN, 0, 0) < static_cast<LRESULT>(sizeof first) &&
        SendMessageA(list, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(first)) >= 0;
    // The default scheme is expected at the top and is made when something else is there.
    // CreateDefaultScheme calls this method again, and the flag ends that second pass after
    // listing.
    if ((!hasFirst || std::strcmp(first, Module().defaultSchemeName) != 0) && !creatingDefault_) {
        creatingDefault_ = true;
        CreateDefaultScheme(dialog_);
        creatingDefault_ = false;
    }
    return 1;
}

int CD3DScheme::CreateDefaultScheme(HWND) {
    HKEY root = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, RootPath(), 0, KEY_WRITE, &root) == ERROR_SUCCESS) {
        char name[8];
        // The width of 2 pads with a space, giving " 0", which is a different key from the "00"
        // SaveScheme would make.
        std::snprintf(name, sizeof name, "%2d", 0);
        if (HKEY scheme = CreateRegKey(root, name, "REG_SZ")) {
            WriteRegText(scheme, kDefaultSchemeName, "Name");
            // The controls are set to the factory values first because SaveValues reads them, so
            // the dialog shows those values afterwards.
            LoadFactoryDefaults(dialog_);
            SaveValues(scheme);
            FlushAndCloseKey(scheme);
        }
        FlushAndCloseKey(root);
    }
    // This runs even when the key could not be made, so the list still shows what exists.
    FillSchemeList(dialog_);
    SelectListItem(Module().defaultSchemeName, dialog_);
    return 1;
}

// A scheme of the same name is overwritten; otherwise a new subkey is added at the first index
// that does not open. If all 256 indexes open and none matches, nothing is stored.
int CD3DScheme::SaveScheme(const char* name, HWND) {
    int next = 0;
    for (DWORD i = 0; i < 256; ++i) {
        SchemeSubkey s = OpenSchemeSubkey(RootPath(), i);
        if (s.at.key == nullptr) {
            HKEY root = nullptr;
            if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, RootPath(), 0, KEY_WRITE, &root) ==
                ERROR_SUCCESS) {
                char subkey[16];
                // The number is one above that of the last subkey seen, written with at least two
                // digits: "00" in an empty root, "05" after 4, "10" after 9.
                std::snprintf(subkey, sizeof subkey, next < 10 ? "0%d" : "%d", next);
                if (HKEY scheme = CreateRegKey(root, subkey, "REG_SZ")) {
                    WriteRegText(scheme, name, "Name");
                    SaveValues(scheme);
                    FlushAndCloseKey(scheme);
                }
                FlushAndCloseKey(root);
            }
            break;
        }
        next = s.number + 1;
        // The comparison is with the stored name and minds upper and lower case, so "Game" and
        // "game" are two schemes.
        const bool match = s.named && std::strcmp(s.name, name) == 0;
        if (match) {
            SaveValues(s.at.key);
        }
        // The key is closed before the loop is left, so a match does not leak it.
        CloseSchemeSubkey(s);
        if (match) {
            break;
        }
    }
    // The refill empties the list and its selection, so the name can be selected only afterwards.
    FillSchemeList(dialog_);
    SelectListItem(name, dialog_);
    return 1;
}

// ---- the dialog's values -----------------------------------------------------------------------

CD3DScheme::Snapshot CD3DScheme::Current() const {
    // These are the raw control states in the order of Snapshot's fields. The hidden box is
    // included, so a change to it counts too.
    return Snapshot{IsDlgButtonChecked(dialog_, kAntialias),
                    IsDlgButtonChecked(dialog_, kAutoMipMap),
                    IsDlgButtonChecked(dialog_, kNoBlendedAntialias),
                    Pos(dialog_, kBiasSlider),
                    Pos(dialog_, kFilterSlider),
                    Pos(dialog_, kAntialiasSlider)};
}

void CD3DScheme::TakeSnapshot() {
    snapshot_ = Current();
}

bool CD3DScheme::Changed() const {
    // Only the end states are compared: a slider moved away and back again counts as unchanged.
    return !(Current() == snapshot_);
}

int CD3DScheme::Apply() {
    // With no change, both the registry and the driver are left alone, since SaveValues would
    // write to both.
    if (Changed()) {
        char path[256];
        std::snprintf(path, sizeof path, "%s%s", BaseKeyPath(), kD3DSuffix);
        HKEY root = nullptr;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_WRITE, &root) == ERROR_SUCCESS) {
            SaveValues(root);
            FlushAndCloseKey(root);
        }
    }
    // The present state becomes the new baseline even if the key did not open, so another Apply
    // writes nothing until a control changes.
    TakeSnapshot();
    return 1;
}

bool CD3DScheme::LoadRoot() {
    char path[256];
    std::snprintf(path, sizeof path, "%s%s", BaseKeyPath(), kD3DSuffix);
    HKEY root = nullptr;
    // On failure the controls keep their state and the scheme root is not set. InitD3DDialog then
    // disables the scheme controls.
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &root) != ERROR_SUCCESS) {
        return false;
    }
    LoadValues(root);
    RegCloseKey(root);
    SetRoot(kD3DSuffix, kSchemes);
    return true;
}

// A move only refreshes the text beside the slider. Nothing is stored or sent until SaveValues
// runs.
void CD3DScheme::OnSliderScroll(HWND slider) {
    const LRESULT position = SendMessageA(slider, TBM_GETPOS, 0, 0);
    switch (GetDlgCtrlID(slider)) {
    case kAntialiasSlider:
        SetDlgItemTextA(dialog_, kAntialiasName,
                        antialiasNames_[Clamp(static_cast<LONG>(position), 4)]);
        break;
    case kFilterSlider:
        SetDlgItemTextA(dialog_, kFilterName, filterNames_[Clamp(static_cast<LONG>(position), 4)]);
        break;
    case kBiasSlider:
        ShowBias(position);
        break;
    default:
        break;
    }
}

void CD3DScheme::SyncBiasSliderFromEdit() {
    char typed[10] = {};
    GetDlgItemTextA(dialog_, kBiasEdit, typed, sizeof typed);
    // Both sides go through ToLocalDecimal, so the typed number and the table text are compared in
    // the same form.
    const std::string text = ToLocalDecimal(typed);
    for (LRESULT i = 0; i < 16; ++i) {
        if (ToLocalDecimal(MipMapBiasTexts[i]) == text) {
            // Moving the slider this way sends no scroll message, so the edit box is not rewritten
            // while someone is typing. Text that matches no entry, such as a half-typed number,
            // leaves the slider where it is.
            if (i != Pos(dialog_, kBiasSlider)) {
                SendDlgItemMessageA(dialog_, kBiasSlider, TBM_SETPOS, TRUE, i);
            }
            return;
        }
    }
}

// ---- the dialog ------------------------------------------------------------------------------

HWND OpenD3DDialogWindow() {
    return Module().d3dDialog;
}

void InitD3DDialog(HWND dialog) {
    CD3DScheme* scheme = SchemeOf(dialog);
    // The names must be in place before LoadRoot, whose LoadValues shows them.
    for (int i = 0; i < 5; ++i) {
        LoadResourceString(IDS_ANTIALIAS_FIRST + i, scheme->antialiasNames_[i],
                           sizeof scheme->antialiasNames_[i]);
        LoadResourceString(IDS_FILTER_FIRST + i, scheme->filterNames_[i],
                           sizeof scheme->filterNames_[i]);
    }
    const bool root = scheme->LoadRoot();
    // Saving, deleting and choosing schemes all need the root key, so these controls are disabled
    // without it. The sliders and check boxes stay usable.
    for (int id : {kSchemes, kSaveScheme, kDeleteScheme, kLoadDefault}) {
        EnableWindow(GetDlgItem(dialog, id), root ? TRUE : FALSE);
    }
    if (root) {
        scheme->FillSchemeList(dialog);
    }
    // The snapshot comes last because loading, and creating a default scheme, both change the
    // controls. Taken earlier, it would make an untouched dialog look changed.
    scheme->TakeSnapshot();
}

void OpenD3DAdvancedDialog() {
    // The dialog has no owner window, so the caller's window stays enabled and can ask again. An
    // open dialog is then reloaded from the registry, dropping unsaved edits, and brought to the
    // front.
    if (HWND open = Module().d3dDialog) {
        InitD3DDialog(open);
        SetForegroundWindow(open);
        return;
    }
    DialogBoxParamA(Module().instance, MAKEINTRESOURCEA(IDD_D3D_ADVANCED), nullptr,
                    &D3DAdvancedDlgProc, 0);
}

INT_PTR CALLBACK D3DAdvancedDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    // Some messages, such as WM_SETFONT, arrive before WM_INITDIALOG, so the pointer can be null
    // here and is tested before use.
    CD3DScheme* scheme = SchemeOf(dialog);
    switch (message) {
    case WM_INITDIALOG:
        scheme = new CD3DScheme(dialog);
        // The pointer must be stored before InitD3DDialog, which fetches it from the window.
        SetWindowLongA(dialog, DWL_USER, static_cast<LONG>(reinterpret_cast<LONG_PTR>(scheme)));
        InitD3DDialog(dialog);
        Module().d3dDialog = dialog;
        ShowWindow(GetDlgItem(dialog, kNoBlendedAntialias), SW_HIDE);
        return TRUE;
    case WM_DESTROY:
        // Only the dialog's own handle is cleared. OK and Cancel have already done so; this covers
        // the window being destroyed in another way.
        if (Module().d3dDialog == dialog) {
            Module().d3dDialog = nullptr;
        }
        // The pointer is cleared before the object goes, so later messages such as WM_NCDESTROY
        // find null instead of a deleted object.
        SetWindowLongA(dialog, DWL_USER, 0);
        delete scheme;
        return TRUE;
    case WM_HELP:
    case WM_CONTEXTMENU: {
        const CDisplayBoardInfo* help = Module().helpBoardInfo;
        HandleContextHelp(help != nullptr ? help->HelpFile() : nullptr, message, wParam, lParam);
        return TRUE;
    }
    case WM_HSCROLL:
        if (scheme != nullptr) {
            // For a trackbar, lParam is the control's window handle, from which OnSliderScroll
            // learns which slider moved.
            scheme->OnSliderScroll(reinterpret_cast<HWND>(lParam));
        }
        return TRUE;
    case WM_COMMAND:
        break;
    default:
        return FALSE;
    }
    if (scheme == nullptr) {
        return FALSE;
    }
    switch (LOWORD(wParam)) {
    case IDOK:
        // The values are saved while the controls still exist, before EndDialog starts to close
        // the window.
        scheme->Apply();
        Module().d3dDialog = nullptr;
        EndDialog(dialog, IDOK);
        return TRUE;
    case IDCANCEL:
        Module().d3dDialog = nullptr;
        EndDialog(dialog, IDCANCEL);
        return TRUE;
    // Every notice from the edit box leads here, whatever its code. The sync has no effect when
    // the slider already matches.
    case kBiasEdit:
        scheme->SyncBiasSliderFromEdit();
        return TRUE;
    case kLoadDefault:
        scheme->SelectDefault();
        // Entry 0 is where FillSchemeList expects the default scheme. CB_SETCURSEL sends no
        // CBN_SELCHANGE, so the scheme is not loaded a second time.
        SendDlgItemMessageA(dialog, kSchemes, CB_SETCURSEL, 0, 0);
        return TRUE;
    case kSchemes:
        // The combo box also reports focus changes and opening or closing; only a new selection
        // should load a scheme.
        if (HIWORD(wParam) == CBN_SELCHANGE) {
            HWND list = GetDlgItem(dialog, kSchemes);
            const LRESULT selected = SendMessageA(list, CB_GETCURSEL, 0, 0);
            char text[kSchemeNameChars + 256] = {};
            // The reported length leaves out the closing zero, so it must be strictly less than
            // the buffer size before the text is copied.
            if (selected != CB_ERR && SendMessageA(list, CB_GETLBTEXTLEN, selected, 0) <
                                          static_cast<LRESULT>(sizeof text)) {
                SendMessageA(list, CB_GETLBTEXT, selected, reinterpret_cast<LPARAM>(text));
                scheme->SelectScheme(text);
            }
        }
        return TRUE;
    case kSaveScheme:
        // Any result other than 1 leaves the stored schemes as they are.
        if (ShowSaveSchemeDialog(dialog) == 1) {
            scheme->SaveScheme(Module().schemeName, dialog);
        }
        return TRUE;
    case kDeleteScheme:
        ConfirmDeleteScheme(*scheme, dialog, kSchemes);
        return TRUE;
    default:
        return TRUE;
    }
}

} // namespace kvxpanel
