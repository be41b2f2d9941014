// The control panel's test fixture: the TV-output server's fixture (the board, kvxdisp booted,
// kvxi2c started, kvxtvout's image) with kvxpanel's image registered, a shell process in which
// the TV-output server is registered with COM, the shell's Display properties opened there with
// a script that plays the user's part, and the registry values the panel keeps.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "panel/module.h"
#include "platform/shell/host.h"
#include "platform/ui/automation.h"
#include "platform/ui/resources.h"
#include "tests/tvout/tv_fixture.h"

namespace kvxtest {

// The panel's keys below HKEY_LOCAL_MACHINE.
inline constexpr char kPanelBase[] =
    "System\\CurrentControlSet\\Services\\kvxdisp\\Device0\\Parameters";
inline const std::string kColorRoot = std::string(kPanelBase) + "\\Color";
inline const std::string kTvRoot = std::string(kPanelBase) + "\\TVOut";

class PanelTest : public TvOutTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Boots the display at width x height x 16 with kvxi2c, and registers the TV-output server in
    // the shell's process.
    void BootPanel(std::uint32_t width = 640, std::uint32_t height = 480);
    // The shell's process (made by the first call).
    plat::ProcessId Shell();
    void RegisterTvServer();

    // Opens the Display properties in the shell's process; the script runs inside the sheet.
    plat::shell::DisplayPropertiesResult OpenSheet(std::function<void(HWND sheet)> script = {},
                                                   std::function<BOOL(UINT)> acceptPage = {});
    // Inside a sheet's script: shows the page with that tab title and answers its window.
    static HWND ShowPage(HWND sheet, const std::string& title);

    // Registry values below HKEY_LOCAL_MACHINE (the texts also below another root).
    static std::optional<std::string> Text(const std::string& key, const char* name);
    static std::optional<std::string> Text(HKEY root, const std::string& key, const char* name);
    static void SetText(HKEY root, const std::string& key, const char* name, const char* text);
    static std::optional<DWORD> Dword(const std::string& key, const char* name);
    static void SetText(const std::string& key, const char* name, const char* text);
    static void SetDword(const std::string& key, const char* name, DWORD value);
    static bool KeyExists(const std::string& key);

    // Loads kvxpanel into the shell's process (the caller holds a ProcessScope of Shell()).
    HMODULE LoadPanel();

    // The panel's tables with a string table whose decimal separator (string 155) is `mark`,
    // until the test ends.
    void UseDecimalSeparator(const char* mark);

private:
    bool tvRegistered_ = false;
    std::vector<plat::ui::StringResource> strings_;
    plat::ui::ModuleResources separated_{};
};

// kvxpanel loaded in the shell's process, whose scope is current during the test, with a
// top-level window of the shell to own what the test opens.
class LoadedPanelTest : public PanelTest {
protected:
    void SetUp() override;
    void TearDown() override;

    std::optional<plat::ProcessScope> scope_;
    HWND window_ = nullptr;
};

// A bitmap file of 24 bits per pixel, bottom-up, every pixel `colour` (0x00RRGGBB).
std::vector<BYTE> BitmapFile(LONG width, LONG height, std::uint32_t colour);

} // namespace kvxtest
