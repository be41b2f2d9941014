// The control panel's test fixture (panel_fixture.h).
#include "tests/panel/panel_fixture.h"

#include <cstring>

#include "panel/resources.h"
#include "platform/com/objbase.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/winreg.h"

namespace kvxtest {

// Gives each test a control panel to work on, in layers. SetUp adds the panel's image to the
// TV-output fixture and empties the records of earlier windows and message boxes; BootPanel then
// boots the display and registers the TV-output server in the shell's process, where OpenSheet and
// LoadPanel run too. LoadedPanelTest goes one step further and keeps that process current, with
// the panel loaded, for the whole test. The registry helpers are independent of this: each call
// opens its key, does one thing and closes it, and a failed read comes back as an empty optional.
void PanelTest::SetUp() {
    TvOutTest::SetUp();
    kvxpanel::RegisterImage();
    plat::ui::ClearRecords();
    plat::win32::ClearMessageBoxes();
}

void PanelTest::TearDown() {
    // Puts the shipped tables back, so that a separator set by UseDecimalSeparator does not reach
    // the next test. It has to happen while separated_ still exists, since that member's address
    // was what was registered.
    plat::ui::RegisterModuleResources(kvxpanel::kModuleFileName, &kvxpanel::PanelResources());
    EXPECT_EQ(plat::ui::PendingModalScripts(), 0u) << "a scripted dialog never opened";
    plat::ui::ClearRecords();
    TvOutTest::TearDown();
}

void PanelTest::BootPanel(std::uint32_t width, std::uint32_t height) {
    Boot(width, height);
    RegisterTvServer();
}

plat::ProcessId PanelTest::Shell() {
    return Client();
}

void PanelTest::RegisterTvServer() {
    // One registration per fixture is enough, so later calls return here. The flag is set after
    // both assertions below, so a failed registration does not count as done.
    if (tvRegistered_) {
        return;
    }
    // Both the lookup of the export and the call have to run as the shell, because the shell is
    // the process that later opens the sheet.
    plat::ProcessScope scope(Shell());
    const auto reg =
        plat::ProcAs<PFN_DllRegisterServer>(GetProcAddress(ModuleHandle(), "DllRegisterServer"));
    ASSERT_NE(reg, nullptr);
    ASSERT_EQ(reg(), S_OK);
    tvRegistered_ = true;
}

void PanelTest::UseDecimalSeparator(const char* mark) {
    const plat::ui::ModuleResources& shipped = kvxpanel::PanelResources();
    strings_.assign(shipped.strings.begin(), shipped.strings.end());
    for (plat::ui::StringResource& s : strings_) {
        // Only the separator is replaced in the copy; the dialogs, bitmaps and icons are still the
        // shipped ones. If no string had this number, the copy would be registered unchanged.
        if (s.id == 155) {
            s.text = mark;
        }
    }
    separated_ =
        plat::ui::ModuleResources{shipped.dialogs, strings_, shipped.bitmaps, shipped.icons};
    plat::ui::RegisterModuleResources(kvxpanel::kModuleFileName, &separated_);
}

HMODULE PanelTest::LoadPanel() {
    return LoadLibraryA(kvxpanel::kModuleName);
}

plat::shell::DisplayPropertiesResult PanelTest::OpenSheet(std::function<void(HWND)> script,
                                                          std::function<BOOL(UINT)> acceptPage) {
    // Stays current until the sheet has closed, so the script's own calls also run as the shell.
    plat::ProcessScope scope(Shell());
    plat::shell::DisplayProperties request;
    request.module = kvxpanel::kModuleName;
    request.extension = kvxpanel::CLSID_DisplayPanelExt;
    request.script = std::move(script);
    request.acceptPage = std::move(acceptPage);
    return plat::shell::OpenDisplayProperties(request);
}

HWND PanelTest::ShowPage(HWND sheet, const std::string& title) {
    const std::vector<std::string> tabs = plat::ui::SheetTabs(sheet);
    // Titles are compared exactly, and a tab's index is also its page's index. A missing title
    // records a failure without ending the test, so the caller has to check for a null window.
    for (std::size_t i = 0; i < tabs.size(); ++i) {
        if (tabs[i] == title) {
            EXPECT_TRUE(plat::ui::PickSheetPage(sheet, static_cast<int>(i)));
            return plat::ui::SheetPage(sheet, static_cast<int>(i));
        }
    }
    ADD_FAILURE() << "no page " << title;
    return nullptr;
}

std::optional<std::string> PanelTest::Text(const std::string& key, const char* name) {
    return Text(HKEY_LOCAL_MACHINE, key, name);
}

std::optional<std::string> PanelTest::Text(HKEY root, const std::string& key, const char* name) {
    HKEY h = nullptr;
    if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    char text[512] = {};
    DWORD type = 0;
    // One byte of the zeroed buffer is held back, so a text stored without its terminator still
    // ends. The largest value that fits is 511 bytes, 510 characters and the terminator; a longer
    // one fails the query and reads as absent.
    DWORD bytes = sizeof text - 1;
    const LONG error =
        RegQueryValueExA(h, name, nullptr, &type, reinterpret_cast<BYTE*>(text), &bytes);
    RegCloseKey(h);
    // A value of another type is treated like a missing one, so an expectation on the text also
    // checks the type.
    if (error != ERROR_SUCCESS || type != REG_SZ) {
        return std::nullopt;
    }
    return std::string(text);
}

std::optional<DWORD> PanelTest::Dword(const std::string& key, const char* name) {
    HKEY h = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    DWORD value = 0;
    DWORD type = 0;
    DWORD bytes = sizeof value;
    const LONG error =
        RegQueryValueExA(h, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &bytes);
    RegCloseKey(h);
    if (error != ERROR_SUCCESS || type != REG_DWORD) {
        return std::nullopt;
    }
    return value;
}

void PanelTest::SetText(const std::string& key, const char* name, const char* text) {
    SetText(HKEY_LOCAL_MACHINE, key, name, text);
}

void PanelTest::SetText(HKEY root, const std::string& key, const char* name, const char* text) {
    HKEY h = nullptr;
    // Creates the missing keys along the path and opens an existing key without emptying it, so a
    // test can plant a deep path in one call and add values to it in later ones.
    ASSERT_EQ(RegCreateKeyExA(root, key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_ALL_ACCESS, nullptr, &h, nullptr),
              ERROR_SUCCESS);
    // The size includes the terminator: "day" is stored as 4 bytes.
    RegSetValueExA(h, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                   static_cast<DWORD>(std::strlen(text) + 1));
    RegCloseKey(h);
}

void PanelTest::SetDword(const std::string& key, const char* name, DWORD value) {
    HKEY h = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_ALL_ACCESS, nullptr, &h, nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(h, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    RegCloseKey(h);
}

bool PanelTest::KeyExists(const std::string& key) {
    HKEY h = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) {
        return false;
    }
    RegCloseKey(h);
    return true;
}

void LoadedPanelTest::SetUp() {
    PanelTest::SetUp();
    BootPanel();
    // Comes after BootPanel and before LoadPanel, because LoadLibraryA loads into the current
    // process; the window below is made in the shell for the same reason.
    scope_.emplace(Shell());
    ASSERT_NE(LoadPanel(), nullptr);
    window_ = CreateWindowExA(0, WC_DIALOG, "shell", WS_POPUP, 0, 0, 600, 500, nullptr, nullptr,
                              nullptr, nullptr);
    ASSERT_NE(window_, nullptr);
}

void LoadedPanelTest::TearDown() {
    // The window goes while its process is still current; the scope then ends before the base
    // fixture is torn down.
    DestroyWindow(window_);
    scope_.reset();
    PanelTest::TearDown();
}

std::vector<BYTE> BitmapFile(LONG width, LONG height, std::uint32_t colour) {
    // Rows of a bitmap are padded to a multiple of 4 bytes: a width of 5 needs 15 bytes and takes
    // 16, a width of 4 needs 12 and takes 12.
    const LONG stride = (width * 3 + 3) & ~3;
    const DWORD imageBytes = static_cast<DWORD>(stride * height);
    // File header, info header, then the pixels. The vector starts as zeros, which leaves the
    // fields not set below (among them the compression, 0 for none) and the row padding at zero.
    std::vector<BYTE> file(14 + 40 + imageBytes);
    auto put16 = [&](std::size_t at, WORD v) { std::memcpy(&file[at], &v, 2); };
    auto put32 = [&](std::size_t at, DWORD v) { std::memcpy(&file[at], &v, 4); };
    file[0] = 'B';
    file[1] = 'M';
    put32(2, static_cast<DWORD>(file.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<DWORD>(width));
    // A positive height is what marks the rows as bottom-up.
    put32(22, static_cast<DWORD>(height));
    put16(26, 1);
    put16(28, 24);
    put32(34, imageBytes);
    for (LONG y = 0; y < height; ++y) {
        for (LONG x = 0; x < width; ++x) {
            // Pixels are stored blue first: the colour 0x00112233 becomes the bytes 33 22 11.
            BYTE* p = &file[54 + static_cast<std::size_t>(y * stride + x * 3)];
            p[0] = static_cast<BYTE>(colour);
            p[1] = static_cast<BYTE>(colour >> 8);
            p[2] = static_cast<BYTE>(colour >> 16);
        }
    }
    return file;
}

} // namespace kvxtest
