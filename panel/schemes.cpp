// The scheme list operations, the Save Scheme dialog and the delete confirmation (schemes.h).
//
// Choices beyond the system's own description:
// - A stored "Name" longer than 49 characters is read cut to 49 characters.
// - A list item's text is read only when it fits the name buffer; a longer one matches no name.
// - Creating the default scheme puts the factory values on the page only to save them: the page
//   then shows its root's live values again, so a first start over a root that has values but no
//   default scheme does not show, and Apply does not store, the factory values in their place.
#include "schemes.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "module.h"
#include "platform/ui/controls.h"
#include "registry.h"
#include "resource_ids.h"

namespace kvxpanel {

namespace {

// The registry's name of a scheme the lists show by `name`: the default display name stands for
// "Default".
const char* TargetName(const char* name) {
    // A name that is not the default display name comes back as the caller's own pointer, so the
    // result lives no longer than that text.
    return std::strcmp(name, Module().defaultSchemeName) == 0 ? kDefaultSchemeName : name;
}

// Asks for the length first because CB_GETLBTEXT takes no buffer size and would write past a short
// buffer. The length leaves out the terminator: with a 306-byte buffer an item of 305 characters
// is read and one of 306 is refused.
bool ListItemText(HWND list, LRESULT index, char* text, std::size_t size) {
    const LRESULT length = SendMessageA(list, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
    if (length == CB_ERR || static_cast<std::size_t>(length) >= size) {
        return false;
    }
    return SendMessageA(list, CB_GETLBTEXT, static_cast<WPARAM>(index),
                        reinterpret_cast<LPARAM>(text)) != CB_ERR;
}

int SchemeMessageBox(HWND owner, const char* text, const char* caption, UINT type) {
    return MessageBoxExA(owner, text, caption, type, LANG_SYSTEM_DEFAULT);
}

} // namespace

// The index is a position in the enumeration, not the scheme's number: with subkeys "00", "02" and
// "05", index 1 gives number 2. A null key means there is nothing to close; an open key with
// `named` false is a subkey whose "Name" could not be read. The caller owns the key until
// CloseSchemeSubkey.
SchemeSubkey OpenSchemeSubkey(const char* root, DWORD index) {
    SchemeSubkey s;
    s.at = OpenClassInstanceFrom(root, "", index, &s.number);
    if (s.at.key != nullptr) {
        s.named = ReadRegText(s.at.key, s.name, sizeof s.name, "Name", nullptr) == ERROR_SUCCESS;
    }
    return s;
}

// Gives up only the key: number, name and path stay readable, which DeleteScheme relies on.
// Clearing the handle makes a second call do nothing.
void CloseSchemeSubkey(SchemeSubkey& s) {
    if (s.at.key != nullptr) {
        FlushAndCloseKey(s.at.key);
        s.at.key = nullptr;
    }
}

void CSchemeList::SetRoot(const char* suffix, int listControl) {
    std::snprintf(rootPath_, sizeof rootPath_, "%s%s", BaseKeyPath(), suffix);
    listControl_ = listControl;
}

// Rebuilds the list from the registry and leaves nothing selected, so a caller that wants a
// selection follows with SelectListItem. It is not a pure read: without a valid default scheme it
// creates one, which also reloads the page's values.
int CSchemeList::FillSchemeList(HWND page) {
    HWND list = GetDlgItem(page, listControl_);
    SendMessageA(list, CB_RESETCONTENT, 0, 0);
    const char* defaultName = Module().defaultSchemeName;
    auto add = [list](const char* text) {
        SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    };
    for (DWORD i = 0; i < 256; ++i) {
        SchemeSubkey s = OpenSchemeSubkey(rootPath_, i);
        if (s.at.key == nullptr) {
            if (i == 0) {
                CreateDefaultScheme(page);
                add(defaultName);
            }
            continue;
        }
        if (!s.named) {
            CloseSchemeSubkey(s);
            break;
        }
        const bool isDefault = std::strcmp(s.name, kDefaultSchemeName) == 0;
        CloseSchemeSubkey(s);
        // Number 0 is reserved for the default scheme. A subkey "00" named "Games" is listed under
        // the default display name, then renamed "Default" and given the factory values. Its key
        // is already closed here, since CreateDefaultScheme opens the same subkey again.
        if (s.number == 0 && !isDefault) {
            add(defaultName);
            CreateDefaultScheme(page);
            continue;
        }
        add(isDefault ? defaultName : s.name);
    }
    SendMessageA(list, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    return 1;
}

// LoadValues gets the scheme's key while it is still open, so the key is closed only afterwards.
// Without a match the page keeps its values, and the result is 1 either way.
int CSchemeList::SelectScheme(const char* name) {
    const char* target = TargetName(name);
    for (DWORD i = 0; i < 256; ++i) {
        SchemeSubkey s = OpenSchemeSubkey(rootPath_, i);
        if (s.at.key == nullptr) {
            break;
        }
        if (s.named && std::strcmp(s.name, target) == 0) {
            LoadValues(s.at.key);
            CloseSchemeSubkey(s);
            break;
        }
        CloseSchemeSubkey(s);
    }
    return 1;
}

// Compares with the stored names and does not translate the default display name as SelectScheme
// and SaveScheme do. ConfirmDeleteScheme turns the default scheme away before it calls this.
int CSchemeList::DeleteScheme(const char* name) {
    for (DWORD i = 0; i < 256; ++i) {
        SchemeSubkey s = OpenSchemeSubkey(rootPath_, i);
        if (s.at.key == nullptr) {
            break;
        }
        const bool match = s.named && std::strcmp(s.name, name) == 0;
        // The key is closed before the deletion, because Windows NT keeps a deleted key alive
        // until its last handle closes. The walk stops after a deletion, as the later subkeys then
        // move down one index.
        CloseSchemeSubkey(s);
        if (match) {
            DeleteRegKey(HKEY_LOCAL_MACHINE, s.at.path);
            break;
        }
    }
    return 1;
}

// Overwrites the values of the scheme with this name, or, once the walk runs out of subkeys,
// creates a new one from the page's current values. The stored name is the translated one, while
// the list is searched for the name as it was given.
int CSchemeList::SaveScheme(const char* name, HWND page) {
    const char* target = TargetName(name);
    int next = 0;
    for (DWORD i = 0; i < 256; ++i) {
        SchemeSubkey s = OpenSchemeSubkey(rootPath_, i);
        if (s.at.key == nullptr) {
            char path[300];
            std::snprintf(path, sizeof path, next < 10 ? "%s\\0%d" : "%s\\%d", rootPath_, next);
            if (HKEY key = CreateRegKey(HKEY_LOCAL_MACHINE, path, "REG_SZ")) {
                WriteRegText(key, target, "Name");
                SaveValues(key);
                FlushAndCloseKey(key);
            }
            break;
        }
        // Keeps the highest number seen plus one, not the last one, because the sorted order is
        // not numeric: "100" comes before "11". Gaps are not reused: "00", "01" and "04" lead to
        // "05", and a highest number of 9 leads to "10" without the leading zero.
        if (s.number + 1 > next) {
            next = s.number + 1;
        }
        if (s.named && std::strcmp(s.name, target) == 0) {
            SaveValues(s.at.key);
            CloseSchemeSubkey(s);
            break;
        }
        CloseSchemeSubkey(s);
    }
    // The rebuild clears the selection, so the saved scheme can be selected only after it.
    FillSchemeList(page);
    SelectListItem(name, page);
    return 1;
}

int CSchemeList::SelectListItem(const char* name, HWND page) {
    HWND list = GetDlgItem(page, listControl_);
    const LRESULT count = SendMessageA(list, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        char text[kSchemeNameChars + 256] = {};
        if (ListItemText(list, i, text, sizeof text) && std::strcmp(text, name) == 0) {
            SendMessageA(list, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
            return 1;
        }
    }
    SendMessageA(list, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    return 1;
}

// The factory values travel through the page: LoadFactoryDefaults puts them there and SaveValues
// stores what the page holds, so the two calls cannot change places. When the key cannot be
// created, the page is left untouched.
int CSchemeList::CreateDefaultScheme(HWND page) {
    char path[300];
    std::snprintf(path, sizeof path, "%s\\%s", rootPath_, kDefaultSchemeKey);
    HKEY key = CreateRegKey(HKEY_LOCAL_MACHINE, path, "REG_SZ");
    if (key == nullptr) {
        return 1;
    }
    WriteRegText(key, kDefaultSchemeName, "Name");
    LoadFactoryDefaults(page);
    SaveValues(key);
    FlushAndCloseKey(key);
    // The factory values went to the page to be saved: the page shows the live values of its root
    // again, or Apply would write the factory values over them.
    HKEY root = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, rootPath_, 0, KEY_ALL_ACCESS, &root) == ERROR_SUCCESS) {
        LoadValues(root);
        FlushAndCloseKey(root);
    }
    return 1;
}

// ---- the Save Scheme dialog ---------------------------------------------------------------------

INT_PTR ShowSaveSchemeDialog(HWND owner) {
    return DialogBoxParamA(Module().instance, MAKEINTRESOURCEA(IDD_SAVE_SCHEME), owner,
                           &SaveSchemeDlgProc, 0);
}

// Returns its result through the module's scheme name, which is emptied at the start and stays
// empty after Cancel or closing. An empty name on OK shows a message and keeps the dialog open.
INT_PTR CALLBACK SaveSchemeDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    ModuleData& m = Module();
    switch (message) {
    case WM_INITDIALOG:
        m.schemeName[0] = '\0';
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK: {
            // The count includes the terminator, so a longer entry is cut to 49 characters, the
            // most that OpenSchemeSubkey reads back.
            GetDlgItemTextA(dialog, IDC_SCHEME_NAME, m.schemeName, kSchemeNameChars);
            if (m.schemeName[0] == '\0') {
                char text[256] = {};
                char caption[kSchemeNameChars] = {};
                LoadResourceString(IDS_ENTER_NAME, text, sizeof text);
                LoadResourceString(IDS_ERROR, caption, sizeof caption);
                SchemeMessageBox(dialog, text, caption, MB_OK);
                return TRUE;
            }
            EndDialog(dialog, 1);
            return TRUE;
        }
        case IDCANCEL:
            EndDialog(dialog, 0);
            return TRUE;
        default:
            return FALSE;
        }
    case WM_CLOSE:
        EndDialog(dialog, 0);
        return TRUE;
    default:
        return FALSE;
    }
}

// ---- the delete confirmation ------------------------------------------------------------------

bool ConfirmDeleteScheme(CSchemeList& schemes, HWND page, int listControl) {
    char caption[kSchemeNameChars] = {};
    LoadResourceString(IDS_DELETE_SCHEME, caption, sizeof caption);
    HWND list = GetDlgItem(page, listControl);
    const LRESULT selected = SendMessageA(list, CB_GETCURSEL, 0, 0);
    char text[kSchemeNameChars + 256] = {};
    if (selected == CB_ERR || !ListItemText(list, selected, text, sizeof text)) {
        return false;
    }
    // The list holds display names, so the default scheme is recognized by its display name and
    // not by the stored "Default".
    if (std::strcmp(text, Module().defaultSchemeName) == 0) {
        char refusal[256] = {};
        LoadResourceString(IDS_CANNOT_DELETE_DEFAULT, refusal, sizeof refusal);
        SchemeMessageBox(page, refusal, caption, MB_OK);
        return false;
    }
    char question[kSchemeNameChars] = {};
    LoadResourceString(IDS_CONFIRM_DELETE, question, sizeof question);
    const std::string ask = std::string(question) + text + "?";
    if (SchemeMessageBox(page, ask.c_str(), caption, MB_YESNO | MB_ICONQUESTION) != IDYES) {
        return false;
    }
    // The text can go straight to DeleteScheme, since items other than the default are listed
    // under their stored names. The list is rebuilt afterwards and ends with no selection.
    schemes.DeleteScheme(text);
    schemes.FillSchemeList(page);
    return true;
}

} // namespace kvxpanel
