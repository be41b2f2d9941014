// The demo's control-panel part; see panel.h.
#include "tools/demo/panel.h"

#include <cstdio>
#include <vector>

#include "board/scanout.h"
#include "i2c/kvxi2c.h"
#include "kvx/tvout.h"
#include "panel/module.h"
#include "panel/resource_ids.h"
#include "platform/com/objbase.h"
#include "platform/kernel/system.h"
#include "platform/loader/libloader.h"
#include "platform/shell/host.h"
#include "platform/ui/automation.h"
#include "tools/demo/tvout.h"
#include "tvout/module.h"

namespace demo {

namespace {

// Writes a window as the screen shows it; false when the file cannot be written.
bool WriteWindow(HWND window, const std::string& path) {
    const plat::ui::Image image = plat::ui::Snapshot(window, true);
    const bool written =
        image.width > 0 &&
        board::ScanOut::WritePng(path, image.pixels, static_cast<std::uint32_t>(image.width),
                                 static_cast<std::uint32_t>(image.height));
    std::printf("  %s %s (%ldx%ld)\n", written ? "wrote" : "FAILED", path.c_str(),
                static_cast<long>(image.width), static_cast<long>(image.height));
    return written;
}

// The user's part inside the sheet.
struct PanelScript {
    std::string prefix;
    bool ok = true;
    std::vector<std::string> tabs;

    void Write(HWND window, const std::string& name) {
        ok = WriteWindow(window, prefix + "_panel_" + name + ".png") && ok;
    }
    int Tab(const std::string& title) const {
        for (std::size_t i = 0; i < tabs.size(); ++i) {
            if (tabs[i] == title) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }
    HWND Show(HWND sheet, const std::string& title) {
        const int index = Tab(title);
        if (index < 0 || !plat::ui::PickSheetPage(sheet, index)) {
            std::printf("  no %s page\n", title.c_str());
            ok = false;
            return nullptr;
        }
        return plat::ui::SheetPage(sheet, index);
    }

    void Run(HWND sheet) {
        tabs = plat::ui::SheetTabs(sheet);
        std::printf("  the sheet's pages:");
        for (const std::string& t : tabs) {
            std::printf(" \"%s\"", t.c_str());
        }
        std::printf("\n");
        if (HWND settings = Show(sheet, "Kavrix")) {
            Write(sheet, "settings");
            plat::ui::PushModalScript([this](HWND dialog) {
                Write(dialog, "select_tabs");
                plat::ui::ClickItem(dialog, IDCANCEL);
            });
            plat::ui::ClickItem(settings, kvxpanel::IDC_SELECT_TABS);
        }
        if (Show(sheet, "Color") != nullptr) {
            Write(sheet, "color");
        }
        if (Show(sheet, "Information") != nullptr) {
            Write(sheet, "information");
        }
        if (HWND tv = Show(sheet, "TV Out")) {
            Write(sheet, "tvout_off");
            // The TV on, the picture three steps right and two down.
            plat::ui::ClickItem(tv, kvxpanel::IDC_TV_ENABLE);
            for (int i = 0; i < 3; ++i) {
                plat::ui::ClickItem(tv, kvxpanel::IDC_TV_RIGHT);
            }
            plat::ui::ClickItem(tv, kvxpanel::IDC_TV_DOWN);
            plat::ui::ClickItem(tv, kvxpanel::IDC_TV_DOWN);
            Write(sheet, "tvout_on");
            plat::ui::PushModalScript([this](HWND dialog) {
                plat::ui::TypeText(GetDlgItem(dialog, kvxpanel::IDC_SCHEME_NAME), "Evening");
                Write(dialog, "save_scheme");
                plat::ui::ClickItem(dialog, IDCANCEL);
            });
            plat::ui::ClickItem(tv, kvxpanel::IDC_TV_SAVE_SCHEME);
        }
        // Cancel: the TV Out page switches the changed TV output off again.
        plat::ui::ClickItem(sheet, IDCANCEL);
    }
};

} // namespace

bool RunPanel(const std::string& prefix) {
    kvxi2c::RegisterImage();
    kvxtvout::RegisterImage();
    kvxpanel::RegisterImage();
    const plat::ProcessId shell = plat::CreateProcess(true);
    bool ok = true;
    {
        plat::ProcessScope scope(shell);
        CoInitialize(nullptr);
        HMODULE tvout = LoadLibraryA("kvxtvout.dll");
        const auto registerServer =
            plat::ProcAs<PFN_DllRegisterServer>(GetProcAddress(tvout, "DllRegisterServer"));
        ok = tvout != nullptr && registerServer() == S_OK;

        PanelScript script;
        script.prefix = prefix;
        plat::shell::DisplayProperties request;
        request.module = kvxpanel::kModuleName;
        request.extension = kvxpanel::CLSID_DisplayPanelExt;
        request.script = [&script](HWND sheet) { script.Run(sheet); };
        std::printf("control panel: the shell opens the Display properties with %s\n",
                    kvxpanel::kModuleName);
        const plat::shell::DisplayPropertiesResult result =
            plat::shell::OpenDisplayProperties(request);
        std::printf("  loaded %s, %u of %u pages taken, sheet %ld, module freed %s\n",
                    result.loaded ? "yes" : "no", result.pagesTaken, result.pagesOffered,
                    static_cast<long>(result.sheetResult), result.freed ? "yes" : "no");
        ok = ok && script.ok && result.loaded && result.pagesTaken == 4 && result.freed;
        kvx::ITVOut* tv = nullptr;
        CoCreateInstance(kvx::CLSID_TVOut, nullptr, CLSCTX_INPROC_SERVER, kvx::IID_ITVOut,
                         reinterpret_cast<void**>(&tv));
        const bool off = tv != nullptr && tv->IsTVOff() != 0;
        std::printf("  the TV output after Cancel: %s\n", off ? "off" : "STILL ON");
        ok = ok && off;
        if (tv != nullptr) {
            tv->Release();
        }

        const auto unregisterServer =
            plat::ProcAs<PFN_DllRegisterServer>(GetProcAddress(tvout, "DllUnregisterServer"));
        if (unregisterServer != nullptr) {
            unregisterServer();
        }
        FreeLibrary(tvout);
        CoUninitialize();
        ok = RemoveBusDriverService() && ok;
    }
    plat::DestroyProcess(shell);
    const bool clean = plat::DeviceObjectCount() == 0 && plat::IoSpaceMappings() == 0;
    if (!clean) {
        std::printf("the control panel left devices or mappings behind\n");
    }
    return ok && clean;
}

} // namespace demo
