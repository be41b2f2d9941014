// The shell's side of a property sheet with extensions, as the Display control panel opens it: a
// stand-in of the shell (which is not part of the system) for tests and the demo. It loads the
// extension's module into the calling process, asks its DllGetClassObject for the class factory,
// creates the extension (IShellExtInit), initialises it with a data object, asks it for pages
// (IShellPropSheetExt::AddPages through the shell's callback), releases the extension and the
// factory, and shows the pages in a modal property sheet (platform/ui/controls.h). When the sheet
// has closed and its pages are destroyed, the module is freed if DllCanUnloadNow allows it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/shell/shlobj.h"

namespace plat::shell {

struct DisplayProperties {
    std::string module; // the extension's file name ("kvxpanel.dll")
    CLSID extension{};  // its class
    std::string caption = "Display Properties";
    // The add-page callback's answer for the n-th page offered (0-based); TRUE when not given.
    std::function<BOOL(UINT index)> acceptPage;
    // The user's part inside the sheet's modal loop (platform/ui/automation.h); without one the
    // sheet is closed from its title bar.
    std::function<void(HWND sheet)> script;
    UINT startPage = 0;
};

struct DisplayPropertiesResult {
    bool loaded = false; // the module loaded (its entry point accepted the process)
    HRESULT getClassObject = E_FAIL;
    HRESULT createInstance = E_FAIL;
    HRESULT initialize = E_FAIL;
    HRESULT addPages = E_FAIL;
    UINT pagesOffered = 0;
    UINT pagesTaken = 0;
    // DllCanUnloadNow once the extension and the factory were released (pages still exist), and
    // once the sheet had closed.
    HRESULT canUnloadWithPages = E_FAIL;
    HRESULT canUnloadAfterSheet = E_FAIL;
    INT_PTR sheetResult = -1; // PropertySheetA's answer; -1 when no sheet was shown
    bool freed = false;       // the module was freed at the end
};

DisplayPropertiesResult OpenDisplayProperties(const DisplayProperties& request);

} // namespace plat::shell
