// The extension as the shell loads it: the presence handshake, the page set by colour depth, TV
// availability and the page-selection values, the Select Tabs dialog, and the COM objects.
#include <gtest/gtest.h>

#include <algorithm>

#include "panel/module.h"
#include "panel/resource_ids.h"
#include "panel/shellext.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/version.h"
#include "tests/panel/panel_fixture.h"

namespace kvxtest {
namespace {

using Tabs = std::vector<std::string>;

// Each opening of the sheet goes through OpenSheet, and what one opening leaves in the registry is
// what the next one reads. The tests therefore put the board and the values in place first, open
// the sheet, and look at the registry after it has closed.
class ShellExtTest : public PanelTest {
protected:
    // The sheet's tab titles, read inside the sheet.
    Tabs OpenAndListTabs(plat::shell::DisplayPropertiesResult* result = nullptr) {
        // Filled from inside the sheet through the captured reference. It stays empty when no
        // sheet comes up to run the callback, and the test without a display driver relies on
        // that.
        Tabs tabs;
        auto r = OpenSheet([&](HWND sheet) { tabs = plat::ui::SheetTabs(sheet); });
        if (result != nullptr) {
            *result = r;
        }
        return tabs;
    }
};

// The selection values are not set beforehand, so the three "True" texts read below come from the
// opening itself. The tab list is compared as a whole, which fixes the order of the pages as well
// as their presence.
TEST_F(ShellExtTest, CleanRegistryCreatesTheSelectionValuesAndShowsEveryPage) {
    BootPanel();
    plat::shell::DisplayPropertiesResult result;
    EXPECT_EQ(OpenAndListTabs(&result), (Tabs{"Kavrix", "Color", "Information", "TV Out"}));
    EXPECT_TRUE(result.loaded);
    EXPECT_EQ(result.addPages, S_OK);
    EXPECT_EQ(result.pagesTaken, 4u);
    EXPECT_EQ(Text(kColorRoot, "Load"), "True");
    EXPECT_EQ(Text(kPanelBase, "Load Info"), "True");
    EXPECT_EQ(Text(kTvRoot, "Load"), "True");
    EXPECT_TRUE(KeyExists(std::string(kPanelBase) + "\\OpenGL"));
    // The pages held the module while they existed; the sheet closed them and it was freed.
    EXPECT_EQ(result.canUnloadWithPages, S_FALSE);
    EXPECT_EQ(result.canUnloadAfterSheet, S_OK);
    EXPECT_TRUE(result.freed);
}

TEST_F(ShellExtTest, NoHandshakeNoModuleAndNoPage) {
    // The board without kvxdisp: the escape reaches no display driver.
    CreateBoard();
    // The second service is started here as in the eight-bit test, so the step that differs
    // between the two boards is the missing BootDisplay. A failure to load can then be put down to
    // the handshake.
    ASSERT_EQ(StartService(u"kvxi2c", u"kvxi2c.sys"), 0u);
    plat::shell::DisplayPropertiesResult result;
    EXPECT_EQ(OpenAndListTabs(&result), Tabs{});
    EXPECT_FALSE(result.loaded);
    EXPECT_EQ(result.pagesOffered, 0u);
    // The absent key shows that the page selection was not reached: with a driver present, the
    // test above finds a "Load" value under this same key.
    EXPECT_FALSE(KeyExists(kColorRoot));
}

// The start-up steps are written out because BootPanel gives a depth at which the Color page
// appears, as the first test shows. The TV server is registered too, so the depth is what keeps
// Color out.
TEST_F(ShellExtTest, AtEightBitsNoColorPageAndItsValueUntouched) {
    CreateBoard();
    BootDisplay(); // 640 x 480 x 8
    ASSERT_EQ(StartService(u"kvxi2c", u"kvxi2c.sys"), 0u);
    RegisterTvServer();
    plat::shell::DisplayPropertiesResult result;
    const Tabs tabs = OpenAndListTabs(&result);
    // Stops here if there are no tabs, because tabs[0] below needs at least one element. The
    // printed values tell a module that did not load from one that offered no pages.
    ASSERT_FALSE(tabs.empty()) << result.loaded << " " << result.pagesOffered << " "
                               << result.sheetResult;
    EXPECT_EQ(tabs[0], "Kavrix");
    EXPECT_EQ(std::count(tabs.begin(), tabs.end(), "Color"), 0);
    EXPECT_EQ(std::count(tabs.begin(), tabs.end(), "Information"), 1);
    EXPECT_FALSE(KeyExists(kColorRoot)) << "\\Color is neither read nor created";
}

// How a stored "Load Info" selects the Information page: exactly "True" adds it; a text that
// fails to read as text ("NO ...", here a DWORD) or begins with "N" is rewritten as "True".
TEST_F(ShellExtTest, SelectionValuesAreExactAndRepairedWhenNotText) {
    // One stored value with its outcome: whether the Information tab appears in that same opening,
    // and the text found in the registry afterwards.
    struct Case {
        const char* stored; // nullptr: a REG_DWORD 1
        bool added;
        const char* after;
    };
    // "true" and "TRUE" show that case counts, and "TrueTrueTrue" that a matching beginning is not
    // enough. "False" hides the page and is kept as it is. "No" is rewritten before the choice is
    // made, so it ends as "True" and its page is already there in the same opening.
    const Case cases[] = {
        {"True", true, "True"},
        {"true", false, "true"},
        {"TRUE", false, "TRUE"},
        {"No", true, "True"},
        {nullptr, true, "True"},
        {"False", false, "False"},
        {"TrueTrueTrue", false, "TrueTrueTrue"},
    };
    // One boot serves the whole table. Each row writes "Load Info" again before its opening, so
    // the text left by the row before does not matter.
    BootPanel();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored != nullptr ? c.stored : "DWORD");
        if (c.stored != nullptr) {
            SetText(kPanelBase, "Load Info", c.stored);
        } else {
            // Written under the same name as the texts, so the value changes its type here and the
            // next row turns it back into text.
            SetDword(kPanelBase, "Load Info", 1);
        }
        const Tabs tabs = OpenAndListTabs();
        EXPECT_EQ(std::count(tabs.begin(), tabs.end(), "Information"), c.added ? 1 : 0);
        EXPECT_EQ(Text(kPanelBase, "Load Info"), c.after);
    }
}

TEST_F(ShellExtTest, RefusedPagesAreDestroyedAndReleaseTheModule) {
    BootPanel();
    // The first argument is empty because nothing has to happen inside the sheet. The second plays
    // the shell's answer to each offered page: index 0 is taken, and 1, 2 and 3 are refused.
    const auto result = OpenSheet({}, [](UINT index) { return index == 0 ? TRUE : FALSE; });
    EXPECT_EQ(result.pagesOffered, 4u);
    EXPECT_EQ(result.pagesTaken, 1u);
    // A refusal by the shell is not a failure of the extension: four pages were offered, one was
    // taken, and the call still reports success.
    EXPECT_EQ(result.addPages, S_OK);
    EXPECT_EQ(result.canUnloadWithPages, S_FALSE);
    // S_OK here means that the three refused pages gave back their hold on the module as well. One
    // hold left over would make this S_FALSE.
    EXPECT_EQ(result.canUnloadAfterSheet, S_OK);
}

// The three values are stored as "True" beforehand, so that a write made in spite of Cancel would
// show as a changed text.
TEST_F(ShellExtTest, SelectTabsCancelWritesNothing) {
    BootPanel();
    SetText(kColorRoot, "Load", "True");
    SetText(kPanelBase, "Load Info", "True");
    SetText(kTvRoot, "Load", "True");
    // The checks on the dialog run inside its script. Without this flag the test would also pass
    // if the dialog never opened.
    bool seen = false;
    OpenSheet([&](HWND sheet) {
        HWND settings = ShowPage(sheet, "Kavrix");
        // The script has to be waiting before IDC_SELECT_TABS is clicked, since a modal dialog
        // keeps that click from returning until the dialog is closed.
        plat::ui::PushModalScript([&](HWND dialog) {
            seen = true;
            EXPECT_EQ(plat::ui::WindowText(dialog), "Display Panel Tabs to Load");
            EXPECT_EQ(IsDlgButtonChecked(dialog, kvxpanel::IDC_TAB_COLOR), BST_CHECKED);
            EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, kvxpanel::IDC_TAB_TVOUT)));
            // Two boxes are switched before Cancel, so the dialog holds changes that differ from
            // the registry and have to be dropped.
            EXPECT_TRUE(plat::ui::ClickItem(dialog, kvxpanel::IDC_TAB_COLOR));
            EXPECT_TRUE(plat::ui::ClickItem(dialog, kvxpanel::IDC_TAB_TVOUT));
            EXPECT_TRUE(plat::ui::ClickItem(dialog, IDCANCEL));
        });
        EXPECT_TRUE(plat::ui::ClickItem(settings, kvxpanel::IDC_SELECT_TABS));
    });
    EXPECT_TRUE(seen);
    EXPECT_EQ(Text(kColorRoot, "Load"), "True");
    EXPECT_EQ(Text(kTvRoot, "Load"), "True");
}

TEST_F(ShellExtTest, SelectTabsOkWithoutTvWritesTheKeptTvFlag) {
    // At 1024 x 768 the TV output is not available: no TV page and the TV box disabled.
    Boot(1024, 768);
    // The server is registered although no TV page is expected. That leaves the screen mode, not a
    // missing server, as the reason why TV Out is absent.
    RegisterTvServer();
    SetText(kTvRoot, "Load", "True");
    SetText(kColorRoot, "Load", "True");
    // Stored as "False" so that ticking the box and pressing OK has a visible result.
    SetText(kPanelBase, "Load Info", "False");
    Tabs tabs;
    OpenSheet([&](HWND sheet) {
        // Read before the dialog opens. The pages are chosen when the sheet is built, so
        // Information is missing from this list although OK stores "True" for it a moment later.
        tabs = plat::ui::SheetTabs(sheet);
        HWND settings = ShowPage(sheet, "Kavrix");
        plat::ui::PushModalScript([&](HWND dialog) {
            EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, kvxpanel::IDC_TAB_TVOUT)));
            EXPECT_EQ(IsDlgButtonChecked(dialog, kvxpanel::IDC_TAB_INFO), BST_UNCHECKED);
            EXPECT_TRUE(plat::ui::ClickItem(dialog, kvxpanel::IDC_TAB_INFO));
            EXPECT_TRUE(plat::ui::ClickItem(dialog, IDOK));
        });
        EXPECT_TRUE(plat::ui::ClickItem(settings, kvxpanel::IDC_SELECT_TABS));
    });
    EXPECT_EQ(tabs, (Tabs{"Kavrix", "Color"}));
    EXPECT_EQ(Text(kPanelBase, "Load Info"), "True");
    EXPECT_EQ(Text(kColorRoot, "Load"), "True");
    // OK writes the TV value too, although its box is disabled: the "True" stored at the start of
    // the test has become "False".
    EXPECT_EQ(Text(kTvRoot, "Load"), "False") << "the TV flag was never set in this process";
}

// The module's COM objects, called as the shell would but directly.
class PanelComTest : public PanelTest {
protected:
    // Turns an export into a typed function pointer. A name that is not exported has to be caught
    // by the caller, which is why the test asserts both pointers before it calls them.
    template <typename Fn> Fn Export(const char* name) {
        return plat::ProcAs<Fn>(GetProcAddress(module_, name));
    }
    // The board is booted before the module is loaded. The function returns void because ASSERT_NE
    // can only be used in a function without a return value.
    void Load() {
        BootPanel();
        module_ = LoadPanel();
        ASSERT_NE(module_, nullptr);
    }
    // Holds the reference taken by LoadPanel. The test that loads the module gives it back itself
    // with FreeLibrary, after the last object is gone.
    HMODULE module_ = nullptr;
};

TEST_F(PanelComTest, InterfacesShareOneObject) {
    // Has to come before Load, because a module is loaded into the current process. The later
    // calls and the final FreeLibrary run in that same process.
    plat::ProcessScope scope(Shell());
    Load();
    const auto getClassObject = Export<PFN_DllGetClassObject>("DllGetClassObject");
    const auto canUnload = Export<PFN_DllCanUnloadNow>("DllCanUnloadNow");
    ASSERT_NE(getClassObject, nullptr);
    ASSERT_NE(canUnload, nullptr);
    // The export can be found by ordinal 3 as well as by its name, and both lookups have to lead
    // to the same address.
    EXPECT_EQ(GetProcAddress(module_, MAKEINTRESOURCEA(3)),
              GetProcAddress(module_, "DllGetClassObject"));

    // Points at itself so that it is not null at the start. The check after the refused call then
    // proves that the callee cleared it.
    void* out = &out;
    EXPECT_EQ(getClassObject(IID_IUnknown, IID_IClassFactory, &out), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(getClassObject(kvxpanel::CLSID_DisplayPanelExt, IID_IShellExtInit, &out),
              E_NOINTERFACE);
    EXPECT_EQ(canUnload(), S_OK) << "a refused factory is not left behind";

    IClassFactory* factory = nullptr;
    ASSERT_EQ(getClassObject(kvxpanel::CLSID_DisplayPanelExt, IID_IClassFactory,
                             reinterpret_cast<void**>(&factory)),
              S_OK);
    // The factory alone is enough to keep the module in use, before it has created an object.
    EXPECT_EQ(canUnload(), S_FALSE);
    IUnknown* unknown = nullptr;
    // The factory serves as the outer object simply because a non-null pointer is needed.
    // Aggregation is refused, and the same request with a null outer then succeeds.
    EXPECT_EQ(factory->CreateInstance(factory, IID_IUnknown, reinterpret_cast<void**>(&unknown)),
              CLASS_E_NOAGGREGATION);
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&unknown)),
              S_OK);
    IShellExtInit* init = nullptr;
    IShellPropSheetExt* sheetExt = nullptr;
    void* other = nullptr;
    EXPECT_EQ(unknown->QueryInterface(IID_IShellExtInit, reinterpret_cast<void**>(&init)), S_OK);
    // The casts to void* compare the plain addresses. IShellExtInit lies at the same address as
    // IUnknown, while IShellPropSheetExt below has an address of its own within the object.
    EXPECT_EQ(static_cast<void*>(init), static_cast<void*>(unknown));
    EXPECT_EQ(unknown->QueryInterface(IID_IShellPropSheetExt, reinterpret_cast<void**>(&sheetExt)),
              S_OK);
    EXPECT_NE(static_cast<void*>(sheetExt), static_cast<void*>(unknown));
    EXPECT_EQ(unknown->QueryInterface(IID_IClassFactory, &other), E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);
    EXPECT_EQ(sheetExt->ReplacePage(0, nullptr, 0), E_FAIL);
    // Three references to the object exist here: one each from CreateInstance and the two
    // successful queries. Releasing init and unknown leaves the one behind sheetExt, and its
    // Release returns 0, so the interfaces share one count.
    init->Release();
    unknown->Release();
    factory->Release();
    EXPECT_EQ(canUnload(), S_FALSE) << "the second interface still holds the object";
    EXPECT_EQ(sheetExt->Release(), 0u);
    EXPECT_EQ(canUnload(), S_OK);

    // The refused IClassFactory query above leads to this message. The line ending is part of the
    // text that is looked for.
    EXPECT_TRUE(plat::DebugLogContains("CShellExt::QueryInterface()==>Unknown Interface!\r\n"));
    EXPECT_TRUE(plat::DebugLogContains("In DLLMain, DLL_PROCESS_ATTACH\r\n"));
    // Comes after the last Release, because the code that runs in those calls lives in the module.
    FreeLibrary(module_);
}

} // namespace
} // namespace kvxtest
