// Settings schemes: named sets of a page's values kept as numbered subkeys of the page's
// settings root, the root's own values being the live settings. CSchemeList holds the list
// operations every scheme class shares; a class supplies its values (load, save, factory
// values), its default command and its Apply. Also the Save Scheme dialog and the delete
// confirmation every page with a scheme list shows.
//
// A scheme is the subkey "0N" (below 10) or "N" of its root, with the REG_SZ "Name" and the
// page's values; "00" named "Default" is the default scheme, shown under the default display
// name (string 153). Subkeys are visited by enumeration index 0 to 255, which the registry gives
// in its sorted, case-insensitive order.
#pragma once

#include "platform/ui/user.h"
#include "platform/win32/winreg.h"
#include "registry.h"

namespace kvxpanel {

inline constexpr int kSchemeNameChars = 50; // 49 characters and the terminator
inline constexpr char kDefaultSchemeKey[] = "00";
inline constexpr char kDefaultSchemeName[] = "Default";

class CSchemeList {
public:
    CSchemeList() = default;
    virtual ~CSchemeList() = default;
    CSchemeList(const CSchemeList&) = delete;
    CSchemeList& operator=(const CSchemeList&) = delete;

    virtual int SelectDefault() = 0;
    // Reads the class's values from the key (its own root when NULL) and shows them.
    virtual int LoadValues(HKEY key) = 0;
    virtual int SaveValues(HKEY key) = 0;
    virtual int FillSchemeList(HWND page);
    virtual int SelectScheme(const char* name);
    virtual int DeleteScheme(const char* name);
    virtual int SaveScheme(const char* name, HWND page);
    virtual int SelectListItem(const char* name, HWND page);
    virtual int Apply() = 0;
    virtual int CreateDefaultScheme(HWND page);
    virtual int LoadFactoryDefaults(HWND page) = 0;

protected:
    // The root's full path below HKEY_LOCAL_MACHINE: the base key and the class's suffix.
    void SetRoot(const char* suffix, int listControl);
    const char* RootPath() const { return rootPath_; }
    int ListControl() const { return listControl_; }

private:
    int listControl_ = 0;
    char rootPath_[256] = {};
};

// The scheme at enumeration index `index` of a root (below HKEY_LOCAL_MACHINE), or none: its key,
// the number its name spells and its "Name" when that could be read.
struct SchemeSubkey {
    DisplayClassKey at;
    int number = 0;
    char name[kSchemeNameChars] = {};
    bool named = false;
};
SchemeSubkey OpenSchemeSubkey(const char* root, DWORD index);
void CloseSchemeSubkey(SchemeSubkey& s);

// The Save Scheme dialog over the owner; 1 when a name was accepted (it is then in the module's
// scheme name), 0 otherwise.
INT_PTR ShowSaveSchemeDialog(HWND owner);
INT_PTR CALLBACK SaveSchemeDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// The delete confirmation for the page's list: true when a scheme was deleted (and the list
// rebuilt).
bool ConfirmDeleteScheme(CSchemeList& schemes, HWND page, int listControl);

} // namespace kvxpanel
