// Placeholders for the Settings, Color and Information pages, which later work replaces with the
// pages themselves (the Settings page with its logo, options and the Select Tabs and D3D/OpenGL
// buttons; the Color page with its gamma ramp and schemes; the Information page with its system
// report). Each shows its template as it stands and answers context help with the module's help
// file; the Settings placeholder already opens the Select Tabs dialog from its button, so the
// optional pages can be chosen.
#include "pages.h"

#include "boardinfo.h"
#include "module.h"
#include "resource_ids.h"
#include "shellext.h"

namespace kvxpanel {

namespace {

INT_PTR PlaceholderPage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        return TRUE;
    }
    const ModuleData& m = Module();
    if (HandleContextHelp(m.helpBoardInfo != nullptr ? m.helpBoardInfo->HelpFile() : nullptr,
                          message, wParam, lParam)) {
        return TRUE;
    }
    return FALSE;
}

} // namespace

INT_PTR CALLBACK SettingsPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND && LOWORD(wParam) == IDC_SELECT_TABS) {
        ShowSelectTabsDialog(page);
        return TRUE;
    }
    return PlaceholderPage(message, wParam, lParam);
}

} // namespace kvxpanel
