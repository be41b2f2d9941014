// The demo's control-panel part; see panel.h.
#include "tools/demo/panel.h"

#include <cstdio>
#include <cstring>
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
#include "platform/ui/controls.h"
#include "platform/win32/files.h"
#include "platform/win32/machine.h"
#include "platform/win32/winreg.h"
#include "tools/demo/tvout.h"
#include "tvout/module.h"

namespace demo {

namespace {

// What the machine's own registry and system directory hold for the Information page: the
// operating system's version, the first processor, the driver set's files with their version
// resources, and the description setup gave the display driver's device.
void InstallMachineFacts() {
    // Creates the key when it is missing and opens it otherwise, so several values can go under
    // one key through separate calls.
    auto set = [](const char* key, const char* name, const char* text) {
        HKEY h = nullptr;
        RegCreateKeyExA(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h,
                        nullptr);
        // The size counts the terminating null, which a REG_SZ value is stored with: "4.0" goes in
        // as 4 bytes.
        RegSetValueExA(h, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                       static_cast<DWORD>(std::strlen(text) + 1));
        RegCloseKey(h);
    };
    constexpr char kNt[] = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
    set(kNt, "CurrentVersion", "4.0");
    set(kNt, "CSDVersion", "Service Pack 6");
    set(kNt, "CurrentBuildNumber", "1381");
    constexpr char kCpu[] = "Hardware\\Description\\System\\CentralProcessor\\0";
    set(kCpu, "Identifier", "x86 Family 6 Model 5 Stepping 2");
    set(kCpu, "VendorIdentifier", "DemoVendor");
    set("System\\CurrentControlSet\\Services\\kvxdisp\\Device0", "Device Description",
        "OrvaneQ9 AGP");
    // The driver set's files as setup copied them on 12 February 1999.
    SYSTEMTIME when{1999, 2, 0, 12, 9, 30, 0, 0};
    // The third field of `when` is the day of the week, which the conversion ignores, so 0 serves
    // there. All the files below share this one write time.
    FILETIME written{};
    SystemTimeToFileTime(&when, &written);
    struct File {
        const char* name;
        std::size_t size;
        const char* version;
    };
    for (const File& f : {File{"kvxdisp.dll", 187'904, "4.00.1381.0101"},
                          File{"drivers\\kvxdisp.sys", 41'216, "4.00.1381.0101"},
                          File{"kvxaux.dll", 9'728, "4.00.1381.0101"},
                          File{"kvxpanel.dll", 312'832, "4.00.1381.0103"}}) {
        // The pair 0x0409, 0x04B0 (US English, Unicode) stands in both lists and has to match: a
        // reader takes the pair from the translations and looks up FileVersion in the string block
        // of that pair.
        plat::win32::VersionResource version;
        version.translations = {{0x0409, 0x04B0}};
        version.strings = {{0x0409, 0x04B0, {{"FileVersion", f.version}}}};
        // The contents are zero bytes of the listed length; only the size, time and version
        // resource carry information.
        plat::win32::PutFile(std::string(plat::kSystemDirectory) + "\\" + f.name,
                             std::vector<BYTE>(f.size), {written, version});
    }
}

// The user's part inside the sheet.
struct PanelScript {
    // Must be set before Run, which draws the board's scan-out on the Color page.
    board::Board* board = nullptr;
    std::string prefix;
    // Only ever goes from true to false, so one failed step marks the whole script while the later
    // steps still run. RunPanel reads it after the sheet has closed.
    bool ok = true;
    // The sheet's tab titles in sheet order, filled at the start of Run; until then Tab finds
    // nothing.
    std::vector<std::string> tabs;

    void Write(HWND window, const std::string& name) {
        // The call stands left of && so that the picture is still written after an earlier
        // failure. With prefix "desktop" and name "settings" the file is
        // desktop_panel_settings.png.
        ok = WriteWindow(window, prefix + "_panel_" + name + ".png") && ok;
    }
    // Matches the whole title, case included, and gives the first match's index, or -1 when no tab
    // has it.
    int Tab(const std::string& title) const {
        for (std::size_t i = 0; i < tabs.size(); ++i) {
            if (tabs[i] == title) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }
    // Brings a page to the front and returns its window. A null return makes the caller skip that
    // page's steps, and the run counts as failed.
    HWND Show(HWND sheet, const std::string& title) {
        const int index = Tab(title);
        // The index test comes first so that -1 never reaches PickSheetPage.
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
            // The script is handed over before the click because the button opens a modal dialog,
            // which has to be answered while the click is still being handled. Cancel ends the
            // dialog without applying a selection.
            plat::ui::PushModalScript([this](HWND dialog) {
                Write(dialog, "select_tabs");
                plat::ui::ClickItem(dialog, IDCANCEL);
            });
            plat::ui::ClickItem(settings, kvxpanel::IDC_SELECT_TABS);
        }
        if (HWND color = Show(sheet, "Color")) {
            Write(sheet, "color");
            // The desktop before and after the gamma slider moves to 2.0: the ramp reaches the
            // display driver at once.
            board->RunUntilIdle();
            ok = board->WritePng(prefix + "_panel_desktop_before_gamma.png") && ok;
            // The slider counts in tenths, so position 20 is gamma 2.0. The board runs until idle
            // before each of the two pictures, so that each shows finished work.
            plat::ui::DragTrackbar(GetDlgItem(color, 1023), 20);
            board->RunUntilIdle();
            ok = board->WritePng(prefix + "_panel_desktop_after_gamma.png") && ok;
            std::printf("  wrote the desktop before and after gamma 2.0 (%s_panel_desktop_*.png)\n",
                        prefix.c_str());
            Write(sheet, "color_gamma");
        }
        if (HWND info = Show(sheet, "Information")) {
            Write(sheet, "information");
            // Save to File, into the machine's files; the report is then copied out beside the
            // pictures.
            plat::ui::AnswerFileDialog("C:\\report");
            // The file dialog's answer is set before this click, which needs it at once. The
            // answer has no extension, while the report is read back as C:\report.txt.
            plat::ui::ClickItem(info, 1121);
            std::vector<BYTE> report;
            const std::string path = prefix + "_panel_report.txt";
            FILE* out = nullptr;
            // The output file is opened only once the report has been read, so a failed save
            // creates no empty file. Binary mode keeps the report's bytes and line ends as they
            // are.
            if (plat::win32::ReadStoredFile("C:\\report.txt", &report) &&
                (out = std::fopen(path.c_str(), "wb")) != nullptr) {
                std::fwrite(report.data(), 1, report.size(), out);
                std::fclose(out);
                std::printf("  wrote %s (%zu bytes)\n", path.c_str(), report.size());
            } else {
                std::printf("  FAILED to save the report\n");
                ok = false;
            }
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
            // Queued before the click, as for the Select Tabs dialog. The name is typed for the
            // picture; Cancel then leaves the dialog without saving the scheme.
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

bool WriteWindow(HWND window, const std::string& path) {
    const plat::ui::Image image = plat::ui::Snapshot(window, true);
    // An image of zero width counts as a failure and skips the PNG writer; the line printed below
    // names the path in either case.
    const bool written =
        image.width > 0 &&
        board::ScanOut::WritePng(path, image.pixels, static_cast<std::uint32_t>(image.width),
                                 static_cast<std::uint32_t>(image.height));
    std::printf("  %s %s (%ldx%ld)\n", written ? "wrote" : "FAILED", path.c_str(),
                static_cast<long>(image.width), static_cast<long>(image.height));
    return written;
}

// Runs the panel in a process of its own and undoes its setup in reverse: objects are released
// before their DLL, the bus driver's service is removed, and the process ends before leftovers are
// counted.
bool RunPanel(board::Board& board, const std::string& prefix) {
    // The facts and the three module images are put in place first, since the loader and the
    // Information page look for them once the shell process is at work.
    InstallMachineFacts();
    kvxi2c::RegisterImage();
    kvxtvout::RegisterImage();
    kvxpanel::RegisterImage();
    const plat::ProcessId shell = plat::CreateProcess(true);
    bool ok = true;
    {
        // The scope closes before DestroyProcess, so the shell is no longer the current process
        // when it is destroyed.
        plat::ProcessScope scope(shell);
        CoInitialize(nullptr);
        HMODULE tvout = LoadLibraryA("kvxtvout.dll");
        const auto registerServer =
            plat::ProcAs<PFN_DllRegisterServer>(GetProcAddress(tvout, "DllRegisterServer"));
        // The null test guards the call. Registration is what lets CoCreateInstance find
        // CLSID_TVOut, both for the panel and for the check further down.
        ok = tvout != nullptr && registerServer() == S_OK;

        PanelScript script;
        script.board = &board;
        script.prefix = prefix;
        plat::shell::DisplayProperties request;
        request.module = kvxpanel::kModuleName;
        request.extension = kvxpanel::CLSID_DisplayPanelExt;
        // The lambda holds `script` by reference, so the object has to outlive
        // OpenDisplayProperties; its result flag is read afterwards.
        request.script = [&script](HWND sheet) { script.Run(sheet); };
        std::printf("control panel: the shell opens the Display properties with %s\n",
                    kvxpanel::kModuleName);
        const plat::shell::DisplayPropertiesResult result =
            plat::shell::OpenDisplayProperties(request);
        std::printf("  loaded %s, %u of %u pages taken, sheet %ld, module freed %s\n",
                    result.loaded ? "yes" : "no", result.pagesTaken, result.pagesOffered,
                    static_cast<long>(result.sheetResult), result.freed ? "yes" : "no");
        // The four pages are the ones the script visits: Kavrix, Color, Information and TV Out. A
        // page refused by the sheet fails the run even if the rest went well.
        ok = ok && script.ok && result.loaded && result.pagesTaken == 4 && result.freed;
        kvx::ITVOut* tv = nullptr;
        CoCreateInstance(kvx::CLSID_TVOut, nullptr, CLSCTX_INPROC_SERVER, kvx::IID_ITVOut,
                         reinterpret_cast<void**>(&tv));
        // Asks the server itself through a separate interface pointer instead of relying on the
        // page. If the object cannot be created, the output counts as not off.
        const bool off = tv != nullptr && tv->IsTVOff() != 0;
        std::printf("  the TV output after Cancel: %s\n", off ? "off" : "STILL ON");
        ok = ok && off;
        // Released before FreeLibrary, because the in-process object's code lives in that DLL.
        if (tv != nullptr) {
            tv->Release();
        }

        // The registration type fits here too: both exports take no arguments and return an
        // HRESULT.
        const auto unregisterServer =
            plat::ProcAs<PFN_DllRegisterServer>(GetProcAddress(tvout, "DllUnregisterServer"));
        if (unregisterServer != nullptr) {
            unregisterServer();
        }
        FreeLibrary(tvout);
        CoUninitialize();
        // The removal stands left of && so that the service goes away even after a failure.
        ok = RemoveBusDriverService() && ok;
    }
    plat::DestroyProcess(shell);
    // Counted after the process is gone, so what it held is no longer included. The counts are
    // compared with zero, not with earlier values, so a device left by a previous part of the demo
    // fails here too.
    const bool clean = plat::DeviceObjectCount() == 0 && plat::IoSpaceMappings() == 0;
    if (!clean) {
        std::printf("the control panel left devices or mappings behind\n");
    }
    return ok && clean;
}

} // namespace demo
