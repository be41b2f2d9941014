// Dialogs of the stand-in user interface made from a module's templates: the geometry of dialog
// units, the controls' state and notifications, modal loops with scripts (nested and ownerless),
// posted messages and timers, message boxes and help records.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/loader/libloader.h"
#include "platform/ui/resources.h"
#include "platform/win32/messagebox.h"
#include "tests/platform/ui/ui_fixture.h"

namespace kvxtest {
namespace {

using plat::ui::DialogItem;
using plat::ui::DialogTemplate;

// Most tests build a dialog from the tables below and drive it with a script that runs inside its
// modal loop. Run queues the script and then blocks in DialogBoxParamA. The script's clicks come
// back to TestDlgProc as WM_COMMAND, and that procedure writes what it receives through g_seen
// into the fixture's seen_, where script and test read it. A script has to be queued before the
// loop that is to take it starts.
constexpr DWORD kVis = WS_VISIBLE | WS_TABSTOP;
// The order matters: a radio group runs from one WS_GROUP control to the next, so 20 and 21
// exclude each other while 22 stands alone. The last four numbers are position and size in dialog
// units, which the geometry test repeats for control 30.
constexpr DialogItem kItems[] = {
    {10, WC_BUTTONA, BS_AUTOCHECKBOX | kVis | WS_GROUP, 0, "Check", 0, 10, 10, 60, 10},
    {11, WC_BUTTONA, BS_AUTO3STATE | kVis, 0, "Three", 0, 10, 22, 60, 10},
    {20, WC_BUTTONA, BS_AUTORADIOBUTTON | kVis | WS_GROUP, 0, "A", 0, 80, 10, 30, 10},
    {21, WC_BUTTONA, BS_AUTORADIOBUTTON | kVis, 0, "B", 0, 80, 22, 30, 10},
    {22, WC_BUTTONA, BS_AUTORADIOBUTTON | kVis | WS_GROUP, 0, "C", 0, 80, 34, 30, 10},
    {30, WC_EDITA, ES_LEFT | WS_BORDER | kVis | WS_GROUP, 0, "", 0, 10, 40, 50, 12},
    {40, WC_COMBOBOXA, CBS_DROPDOWN | kVis, 0, "", 0, 10, 56, 60, 50},
    {50, TRACKBAR_CLASSA, kVis, 0, "", 0, 10, 74, 80, 14},
    {60, WC_BUTTONA, BS_PUSHBUTTON | kVis, 0, "Nested", 0, 100, 74, 40, 14},
    {IDOK, WC_BUTTONA, BS_DEFPUSHBUTTON | kVis | WS_GROUP, 0, "OK", 0, 100, 90, 40, 14},
    {IDCANCEL, WC_BUTTONA, BS_PUSHBUTTON | kVis, 0, "Cancel", 0, 50, 90, 40, 14},
};
constexpr DialogTemplate kDialogs[] = {
    {100, WS_POPUP | WS_CAPTION | DS_CENTER, 0, "Test", "MS Sans Serif", 8, 0, 0, 150, 110, kItems},
};
// Has static storage because the fixture registers it by address.
constexpr plat::ui::ModuleResources kResources{kDialogs, {}, {}, {}};

// What the dialog procedure saw.
struct Seen {
    std::vector<std::pair<int, int>> commands; // (id, code)
    int timers = 0;
    int posted = 0;
    std::vector<LPARAM> inits;
};
// A dialog procedure gets no pointer to the fixture, so the record is reached through this global.
// TestDlgProc uses it without a null check, so it must be set while a dialog exists.
Seen* g_seen = nullptr;

// Serves the outer and the nested dialog alike, so both write into the same record. OK ends a
// dialog with 7 and Cancel with 8, values that differ from the button ids and so show that the
// result came from EndDialog.
INT_PTR CALLBACK TestDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        g_seen->inits.push_back(lParam);
        return TRUE;
    case WM_COMMAND:
        g_seen->commands.emplace_back(LOWORD(wParam), HIWORD(wParam));
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, LOWORD(wParam) == IDOK ? 7 : 8);
        } else if (LOWORD(wParam) == 60) {
            // Blocks here until the inner dialog ends, so the click on 60 returns to the outer
            // script only after that. The parameter 2 tells this WM_INITDIALOG from the one Run
            // causes with 1.
            const INT_PTR inner =
                DialogBoxParamA(reinterpret_cast<HINSTANCE>(GetWindowLongA(dialog, GWL_HINSTANCE)),
                                MAKEINTRESOURCEA(100), dialog, &TestDlgProc, 2);
            // Keeps the inner result in the outer dialog's own storage, where the script can read
            // it after the click.
            SetWindowLongA(dialog, DWL_USER, static_cast<LONG>(inner));
        }
        return TRUE;
    case WM_TIMER:
        ++g_seen->timers;
        return TRUE;
    // Lies above WM_USER + 0 to + 2, which dialogs use for their DM_ messages.
    case WM_USER + 5:
        ++g_seen->posted;
        return TRUE;
    default:
        // FALSE hands the message to the default dialog handling; WM_CLOSE depends on this to
        // become IDCANCEL.
        return FALSE;
    }
}

class DialogTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // The image and its resources are registered under one name before LoadLibraryA asks for
        // that name.
        plat::RegisterModuleImage(u"uitest.dll", plat::ModuleImage{});
        plat::ui::RegisterModuleResources(u"uitest.dll", &kResources);
        module_ = LoadLibraryA("uitest.dll");
        ASSERT_NE(module_, nullptr);
        g_seen = &seen_;
    }
    void TearDown() override {
        // seen_ dies with the fixture, so the global is cleared rather than left pointing at it.
        g_seen = nullptr;
        FreeLibrary(module_);
        UiTest::TearDown();
    }
    // Returns the value given to EndDialog, once the whole script has run. The owner is null
    // unless a test passes one.
    INT_PTR Run(plat::ui::ModalScript script, HWND owner = nullptr) {
        plat::ui::PushModalScript(std::move(script));
        return DialogBoxParamA(module_, MAKEINTRESOURCEA(100), owner, &TestDlgProc, 1);
    }
    HMODULE module_ = nullptr;
    Seen seen_;
};

TEST_F(DialogTest, DialogUnitsAndGeometry) {
    Run([](HWND dialog) {
        HWND edit = GetDlgItem(dialog, 30);
        RECT r{};
        ASSERT_TRUE(GetWindowRect(edit, &r));
        // 3/2 pixel a horizontal unit, 13/8 a vertical one: (10, 40, 50 x 12) units.
        EXPECT_EQ(r.right - r.left, 75);
        EXPECT_EQ(r.bottom - r.top, 19);
        POINT p{r.left, r.top};
        // GetWindowRect answers in screen coordinates, and DS_CENTER makes the dialog's place
        // depend on the screen, so the corner is first made relative to the dialog.
        ASSERT_TRUE(ScreenToClient(dialog, &p));
        EXPECT_EQ(p.x, 15);
        EXPECT_EQ(p.y, 65);
        POINT q{0, 0};
        // Maps the edit's client origin, not its window corner; both are expected at (15, 65)
        // although the template gives the edit WS_BORDER.
        MapWindowPoints(edit, dialog, &q, 1);
        EXPECT_EQ(q.x, 15);
        EXPECT_EQ(q.y, 65);
        // Here the corners are scaled, not a size: 52 * 13 / 8 is 84.5, cut to 84, just as the
        // height 12 * 13 / 8 = 19.5 above is cut to 19.
        RECT units{10, 40, 60, 52};
        MapDialogRect(dialog, &units);
        EXPECT_EQ(units.left, 15);
        EXPECT_EQ(units.bottom, 84);
    });
    // The script pressed no button, so the loop had to finish the dialog by itself, and that must
    // not count as abandoned.
    EXPECT_EQ(plat::ui::AbandonedModalLoops(), 0u);
}

TEST_F(DialogTest, ControlsKeepTheirState) {
    Run([&](HWND dialog) {
        // An automatic three-state box cycles through its three states.
        HWND three = GetDlgItem(dialog, 11);
        std::vector<UINT> states;
        for (int i = 0; i < 3; ++i) {
            plat::ui::Click(three);
            states.push_back(IsDlgButtonChecked(dialog, 11));
        }
        EXPECT_EQ(states, (std::vector<UINT>{BST_CHECKED, BST_INDETERMINATE, BST_UNCHECKED}));
        // Radio buttons: A and B are one group (C starts another).
        plat::ui::ClickItem(dialog, 20);
        // C is clicked between A and B so that the click on B has both a button to clear, A, and
        // one to leave alone, C.
        plat::ui::ClickItem(dialog, 22);
        plat::ui::ClickItem(dialog, 21);
        EXPECT_EQ(IsDlgButtonChecked(dialog, 20), BST_UNCHECKED);
        EXPECT_EQ(IsDlgButtonChecked(dialog, 21), BST_CHECKED);
        EXPECT_EQ(IsDlgButtonChecked(dialog, 22), BST_CHECKED) << "another group";
        // SetDlgItemText raises EN_CHANGE as typing does.
        seen_.commands.clear();
        SetDlgItemTextA(dialog, 30, "42");
        EXPECT_EQ(GetDlgItemInt(dialog, 30, nullptr, TRUE), 42u);
        // Searches instead of comparing the whole list, so other notifications of the same change
        // do no harm.
        EXPECT_NE(std::find(seen_.commands.begin(), seen_.commands.end(),
                            std::pair<int, int>{30, EN_CHANGE}),
                  seen_.commands.end());
        // An unsorted combo box keeps the order of adding; CB_SETCURSEL does not notify.
        HWND combo = GetDlgItem(dialog, 40);
        for (const char* s : {"b", "a", "c"}) {
            SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
        }
        // Index 1 tells the orders apart: as added it is "a", sorted it would be "b".
        char text[8] = {};
        SendMessageA(combo, CB_GETLBTEXT, 1, reinterpret_cast<LPARAM>(text));
        EXPECT_STREQ(text, "a");
        seen_.commands.clear();
        SendMessageA(combo, CB_SETCURSEL, 2, 0);
        EXPECT_TRUE(seen_.commands.empty());
        // Item 0 differs from the silently selected item 2, so the user's pick is a real change.
        plat::ui::PickComboItem(combo, 0);
        EXPECT_NE(std::find(seen_.commands.begin(), seen_.commands.end(),
                            std::pair<int, int>{40, CBN_SELCHANGE}),
                  seen_.commands.end());
        // A trackbar keeps its position inside its signed range.
        HWND bar = GetDlgItem(dialog, 50);
        // The low word is the minimum, so -7 travels as 0xFFF9 and has to be read back as signed;
        // position -9 is then raised to -7.
        SendMessageA(bar, TBM_SETRANGE, TRUE, MAKELPARAM(static_cast<WORD>(-7), 0));
        SendMessageA(bar, TBM_SETPOS, TRUE, -9);
        EXPECT_EQ(SendMessageA(bar, TBM_GETPOS, 0, 0), -7);
        // A disabled control takes no user input.
        EnableWindow(three, FALSE);
        EXPECT_FALSE(plat::ui::Click(three));
        EXPECT_FALSE(IsWindowEnabled(three));
        ShowWindow(three, SW_HIDE);
        EXPECT_FALSE(IsWindowVisible(three));
        plat::ui::ClickItem(dialog, IDOK);
    });
}

TEST_F(DialogTest, NestedModalLoopsTakeTheNextScripts) {
    HWND outerSeen = nullptr;
    // Receives the inner dialog's handle; staying null would mean that the inner script, with its
    // checks, never ran.
    HWND innerOwnerDisabled = nullptr;
    const INT_PTR result = Run([&](HWND outer) {
        outerSeen = outer;
        // Queued from within the outer script, which has already been taken, so the loop started
        // by the click on 60 picks up this one.
        plat::ui::PushModalScript([&](HWND inner) {
            EXPECT_NE(inner, outer);
            EXPECT_FALSE(IsWindowEnabled(outer)) << "the owner waits for the inner dialog";
            innerOwnerDisabled = inner;
            plat::ui::ClickItem(inner, IDCANCEL);
        });
        plat::ui::ClickItem(outer, 60);
        EXPECT_EQ(GetWindowLongA(outer, DWL_USER), 8) << "the inner dialog's result";
        EXPECT_TRUE(IsWindowEnabled(outer));
        plat::ui::ClickItem(outer, IDOK);
    });
    EXPECT_EQ(result, 7);
    EXPECT_NE(innerOwnerDisabled, nullptr);
    EXPECT_FALSE(IsWindow(outerSeen)) << "an ended dialog is destroyed";
    EXPECT_EQ(seen_.inits, (std::vector<LPARAM>{1, 2})) << "WM_INITDIALOG carries the parameter";
}

TEST_F(DialogTest, UnendedDialogsAreClosedAndWideTemplatesWork) {
    // Without a script the loop closes the dialog from its title bar: WM_CLOSE, which the
    // default procedure turns into IDCANCEL.
    EXPECT_EQ(DialogBoxParamW(module_, MAKEINTRESOURCEW(100), nullptr, &TestDlgProc, 0), 8);
    // A missing template gives -1, which cannot be confused with the 7 or 8 of an ended dialog.
    EXPECT_EQ(DialogBoxParamA(module_, MAKEINTRESOURCEA(999), nullptr, &TestDlgProc, 0), -1)
        << "no such template";
}

TEST_F(DialogTest, PostedMessagesAndTimersRunInTheLoop) {
    Run([&](HWND dialog) {
        PostMessageA(dialog, WM_USER + 5, 0, 0);
        EXPECT_EQ(seen_.posted, 0) << "posted, not sent";
        plat::ui::DeliverPostedMessages();
        EXPECT_EQ(seen_.posted, 1);
        SetTimer(dialog, 1, 100, nullptr);
        // The period is 100: 99 is one short, 1 more completes it, and the next 100 shows that the
        // timer repeats. After KillTimer even 500 adds nothing.
        plat::ui::AdvanceTimers(99);
        EXPECT_EQ(seen_.timers, 0);
        plat::ui::AdvanceTimers(1);
        EXPECT_EQ(seen_.timers, 1);
        plat::ui::AdvanceTimers(100);
        EXPECT_EQ(seen_.timers, 2);
        KillTimer(dialog, 1);
        plat::ui::AdvanceTimers(500);
        EXPECT_EQ(seen_.timers, 2);
        plat::ui::ClickItem(dialog, IDOK);
    });
}

TEST_F(DialogTest, MessageBoxesAndHelpAreRecorded) {
    // Drops earlier records so that the count of two below covers this test's boxes alone.
    plat::win32::ClearMessageBoxes();
    // Answers one box only: the first takes IDNO, the second falls back to the default.
    plat::win32::AnswerMessageBox(IDNO);
    EXPECT_EQ(MessageBoxExA(nullptr, "Sure?", "Ask", MB_YESNO, LANG_SYSTEM_DEFAULT), IDNO);
    EXPECT_EQ(MessageBoxExA(nullptr, "Again?", "Ask", MB_YESNO, LANG_SYSTEM_DEFAULT), IDYES)
        << "without an answer the first button";
    ASSERT_EQ(plat::win32::MessageBoxes().size(), 2u);
    EXPECT_EQ(plat::win32::MessageBoxes()[0].language, LANG_SYSTEM_DEFAULT);

    // Pairs of control id and help id, ended by a zero pair that the record leaves out.
    const DWORD map[] = {10, 5, 11, 6, 0, 0};
    EXPECT_TRUE(WinHelpA(nullptr, "C:\\help.hlp", HELP_WM_HELP, reinterpret_cast<ULONG_PTR>(map)));
    const auto help = plat::ui::HelpRequests();
    ASSERT_EQ(help.size(), 1u);
    EXPECT_EQ(help[0].file, "C:\\help.hlp");
    EXPECT_EQ(help[0].map, (std::vector<std::pair<DWORD, DWORD>>{{10, 5}, {11, 6}}));
}

} // namespace
} // namespace kvxtest
