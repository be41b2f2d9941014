// The D3D Advanced Settings dialog (Windows 9x): the bias, filter and anti-alias values read and
// stored, the three render-state overrides, OK without changes, the bias edit, the schemes with
// their default " 0", and a default that cannot be created.
#include <gtest/gtest.h>

#include <string>

#include "panel/d3dsettings.h"
#include "panel/module.h"
#include "platform/ui/controls.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/winreg.h"
#include "tests/panel/panel_fixture.h"

namespace kvxtest {
namespace {

using board::Win9xRenderState;

const std::string kD3D = "Software\\Kavrix\\kvxdisp\\Parameters\\D3D";

// Runs the dialog against a simulated Windows 9x driver whose log records the render states sent.
// Tests prepare the registry first, drive the dialog through RunDialog, then compare the stored
// values with the logged overrides.
class D3DDialogTest : public PanelTest {
protected:
    void SetUp() override {
        PanelTest::SetUp();
        BootPanel();
        ASSERT_TRUE(Board().Win9x().Start());
        SetText(kD3D, "AutoMipMap", "False"); // the root exists
    }
    void TearDown() override {
        // The driver is stopped before the base fixture takes the rest down, the reverse of the
        // order in SetUp.
        Board().Win9x().Stop();
        PanelTest::TearDown();
    }
    // A default scheme as the dialog makes it.
    void PutDefaultScheme() {
        // The key's name starts with a space, unlike the saved schemes' "01" and "02". With this
        // key present the dialog has no default to create, and so sends no overrides on opening;
        // tests that expect an empty log depend on that.
        const std::string key = kD3D + "\\ 0";
        SetText(key, "Name", "Default");
        SetText(key, "AutoMipMap", "False");
        SetDword(key, "Mip-Map Bias Index", 0);
        SetText(key, "Antialias", "False");
        SetText(key, "Bilinear Filter", "False");
        SetDword(key, "Filter Mode", 2);
        SetDword(key, "SortIndependentType", 2);
    }
    // Opens the dialog in the shell's process; the script plays the user, then OK or Cancel.
    void RunDialog(std::function<void(HWND)> script, int button = IDOK) {
        plat::ProcessScope scope(Shell());
        ASSERT_NE(LoadPanel(), nullptr);
        // Clears whatever loading the module logged, so that Overrides() returns what this one run
        // of the dialog sent.
        Board().Win9x().ClearLog();
        // Queued before the dialog opens, because the opening call returns only once the dialog
        // has closed. The script therefore has to end with the click that closes it.
        plat::ui::PushModalScript([&](HWND dialog) {
            script(dialog);
            plat::ui::ClickItem(dialog, button);
        });
        kvxpanel::OpenD3DAdvancedDialog();
        // The module must have forgotten its dialog window once the call returns.
        EXPECT_EQ(kvxpanel::OpenD3DDialogWindow(), nullptr);
    }
    static LRESULT Pos(HWND dialog, int slider) {
        return SendDlgItemMessageA(dialog, slider, TBM_GETPOS, 0, 0);
    }
    static std::string ItemText(HWND dialog, int id) {
        char text[64] = {};
        GetDlgItemTextA(dialog, id, text, sizeof text);
        return text;
    }
    std::vector<Win9xRenderState> Overrides() { return Board().Win9x().RenderStates(); }
};

TEST_F(D3DDialogTest, MissingBiasShowsPosition9AndLoadDefault8) {
    PutDefaultScheme();
    RunDialog(
        [](HWND dialog) {
            // Slider position p stands for a bias of (p - 8) / 2: 9 shows "0.5" and 8 shows "0.0".
            // The default scheme's stored index 0 leads to position 8, while a missing value leads
            // to 9.
            EXPECT_EQ(Pos(dialog, 406), 9);
            EXPECT_EQ(ItemText(dialog, 1092), "0.5");
            EXPECT_EQ(Pos(dialog, 407), 2);
            EXPECT_EQ(ItemText(dialog, 1146), "Let App Decide");
            EXPECT_FALSE(IsWindowVisible(GetDlgItem(dialog, 1094)));
            EXPECT_TRUE(plat::ui::ClickItem(dialog, 1095));
            EXPECT_EQ(Pos(dialog, 406), 8);
            EXPECT_EQ(ItemText(dialog, 1092), "0.0");
            EXPECT_EQ(SendDlgItemMessageA(dialog, 1096, CB_GETCURSEL, 0, 0), 0);
        },
        IDCANCEL);
    EXPECT_EQ(Dword(kD3D, "Mip-Map Bias Index"), std::nullopt) << "Cancel writes nothing";
    EXPECT_TRUE(Overrides().empty());
}

// The table: ((p - 8) mod 16) x 8 stored, eight times that sent.
TEST_F(D3DDialogTest, BiasPositionsStoreAndSend) {
    PutDefaultScheme();
    // Worked through: position 0 gives (-8 mod 16) x 8 = 64, position 15 gives 7 x 8 = 56 and
    // position 8 gives 0; the driver gets 512, 448 and 0. The stored value carries over to the
    // next pass, so the slider starts at 9, 0 and 15, and each drag is a real change.
    for (const auto& [position, stored] : {std::pair{0, 64u}, {15, 56u}, {8, 0u}}) {
        // The init capture copies the value, since a structured binding cannot be captured by name
        // before C++20.
        RunDialog([position = position](HWND dialog) {
            EXPECT_TRUE(plat::ui::DragTrackbar(GetDlgItem(dialog, 406), position));
        });
        EXPECT_EQ(Dword(kD3D, "Mip-Map Bias Index"), stored);
        EXPECT_EQ(Overrides(), (std::vector<Win9xRenderState>{{46, stored * 8}, {2, 0}, {18, 1}}));
    }
}

TEST_F(D3DDialogTest, SortType20ChecksTheHiddenBoxAndSavesMode3As4) {
    PutDefaultScheme();
    SetDword(kD3D, "SortIndependentType", 20);
    RunDialog([](HWND dialog) {
        // 20 is 16 + 4: the 16 checks the hidden box and the remaining 4 selects slider position
        // 3.
        EXPECT_EQ(IsDlgButtonChecked(dialog, 1094), BST_CHECKED);
        EXPECT_EQ(Pos(dialog, 408), 3);
        EXPECT_EQ(ItemText(dialog, 1148), "SubPixel");
        EXPECT_TRUE(plat::ui::ClickItem(dialog, 1093));
    });
    // After the click on 1093 the 16 is gone and only the mode's 4 is written back.
    EXPECT_EQ(Dword(kD3D, "SortIndependentType"), 4u);
    EXPECT_EQ(Text(kD3D, "Antialias"), "True");
    // State 2 is now 1, following the "Antialias" value. The bias was never touched, yet it is
    // sent from its shown position: 9 stores 8, and 8 x 8 = 64.
    EXPECT_EQ(Overrides(), (std::vector<Win9xRenderState>{{46, 64}, {2, 1}, {18, 1}}));
}

TEST_F(D3DDialogTest, BiasEditMovesTheSliderOnlyForItsTexts) {
    PutDefaultScheme();
    RunDialog(
        [](HWND dialog) {
            EXPECT_TRUE(plat::ui::TypeText(GetDlgItem(dialog, 1092), "2.5"));
            // "2.5" is the text of position 8 + 2.5 x 2 = 13. "2.4" falls between two positions
            // and matches none, so the slider stays where it was.
            EXPECT_EQ(Pos(dialog, 406), 13);
            EXPECT_TRUE(plat::ui::TypeText(GetDlgItem(dialog, 1092), "2.4"));
            EXPECT_EQ(Pos(dialog, 406), 13);
            EXPECT_EQ(ItemText(dialog, 1092), "2.4") << "the move sends no notification";
        },
        IDCANCEL);
}

TEST_F(D3DDialogTest, OkWritesAndSendsOnlyAfterAChange) {
    PutDefaultScheme();
    RunDialog([](HWND) {});
    EXPECT_EQ(
        plat::RegEnumValues(plat::Hive::LocalMachine, u"Software\\Kavrix\\kvxdisp\\Parameters\\D3D")
            .size(),
        1u);
    EXPECT_TRUE(Overrides().empty());
    // One changed box is enough to have all six values written, including those the registry
    // lacked, which take what the dialog was showing.
    RunDialog([](HWND dialog) { EXPECT_TRUE(plat::ui::ClickItem(dialog, 1150)); });
    EXPECT_EQ(Text(kD3D, "AutoMipMap"), "True");
    EXPECT_EQ(Dword(kD3D, "Mip-Map Bias Index"), 8u) << "position 9";
    EXPECT_EQ(Text(kD3D, "Antialias"), "False");
    EXPECT_EQ(Text(kD3D, "Bilinear Filter"), "False");
    EXPECT_EQ(Dword(kD3D, "Filter Mode"), 2u);
    EXPECT_EQ(Dword(kD3D, "SortIndependentType"), 0u) << "a missing value reads as 16, mode 0";
    EXPECT_EQ(Overrides(), (std::vector<Win9xRenderState>{{46, 64}, {2, 0}, {18, 1}}));
}

TEST_F(D3DDialogTest, FirstOpenCreatesTheDefaultAndSchemesNumberOn) {
    // No default scheme is stored here, so opening the dialog has to create it. This also explains
    // position 8, where a root without a scheme's values would show 9.
    RunDialog([](HWND dialog) {
        HWND list = GetDlgItem(dialog, 1096);
        EXPECT_EQ(SendMessageA(list, CB_GETCOUNT, 0, 0), 1);
        EXPECT_EQ(SendMessageA(list, CB_GETCURSEL, 0, 0), 0);
        EXPECT_EQ(Pos(dialog, 406), 8) << "the factory values";
        for (const char* name : {"one", "two", "three"}) {
            // The save dialog opens inside the click on 1097, so its script must be queued before
            // that click.
            plat::ui::PushModalScript([name](HWND save) {
                plat::ui::TypeText(GetDlgItem(save, 1035), name);
                plat::ui::ClickItem(save, IDOK);
            });
            EXPECT_TRUE(plat::ui::ClickItem(dialog, 1097));
        }
        EXPECT_EQ(SendMessageA(list, CB_GETCOUNT, 0, 0), 4);
        // The list holds the default and the three saved schemes, with the newest, at index 3,
        // selected.
        EXPECT_EQ(SendMessageA(list, CB_GETCURSEL, 0, 0), 3);
        // Deleting the default is refused; deleting another refills the list unselected.
        plat::ui::PickComboItem(list, 0);
        EXPECT_TRUE(plat::ui::ClickItem(dialog, 1098));
        plat::ui::PickComboItem(list, 2);
        // Queued only for the second deletion: the first shows a refusal, and an answer given
        // earlier could be used up by that box.
        plat::win32::AnswerMessageBox(IDYES);
        EXPECT_TRUE(plat::ui::ClickItem(dialog, 1098));
        EXPECT_EQ(SendMessageA(list, CB_GETCOUNT, 0, 0), 3);
        EXPECT_EQ(SendMessageA(list, CB_GETCURSEL, 0, 0), CB_ERR);
    });
    EXPECT_EQ(Text(kD3D + "\\ 0", "Name"), "Default");
    EXPECT_EQ(Text(kD3D + "\\01", "Name"), "one");
    // Deleting "two" leaves a gap; "three" keeps its key "03" and is not renumbered.
    EXPECT_FALSE(KeyExists(kD3D + "\\02"));
    EXPECT_EQ(Text(kD3D + "\\03", "Name"), "three");
    const auto boxes = plat::win32::MessageBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, "You cannot delete the default scheme!");
    EXPECT_EQ(boxes[1].text, "Are you sure you want to delete the scheme named two?");
    // The default's creation and each save sent the overrides.
    EXPECT_EQ(Overrides().size(), 4u * 3u);
}

TEST_F(D3DDialogTest, SchemesAfterZeroOneAndTwoGetThree) {
    PutDefaultScheme();
    SetText(kD3D + "\\01", "Name", "a");
    SetText(kD3D + "\\02", "Name", "b");
    RunDialog(
        [](HWND dialog) {
            plat::ui::PushModalScript([](HWND save) {
                plat::ui::TypeText(GetDlgItem(save, 1035), "c");
                plat::ui::ClickItem(save, IDOK);
            });
            EXPECT_TRUE(plat::ui::ClickItem(dialog, 1097));
        },
        IDCANCEL);
    // The scheme is stored as soon as the save dialog is confirmed, so cancelling the settings
    // dialog afterwards does not undo it.
    EXPECT_EQ(Text(kD3D + "\\03", "Name"), "c");
}

// A root that takes no new subkey: the default is tried once, and the dialog still works.
TEST_F(D3DDialogTest, DefaultThatCannotBeCreatedIsTriedOnce) {
    plat::win32::RegistryFailAfter(0, 1000);
    RunDialog(
        [](HWND dialog) {
            // With no default to list, the combo box stays empty and the bias falls back to the
            // position of a missing value.
            EXPECT_EQ(SendDlgItemMessageA(dialog, 1096, CB_GETCOUNT, 0, 0), 0);
            EXPECT_EQ(Pos(dialog, 406), 9);
        },
        IDCANCEL);
    // The failures end before the checks below, so an absent key means it was not created rather
    // than that the look-up failed.
    plat::win32::RegistryFailNone();
    EXPECT_FALSE(KeyExists(kD3D + "\\ 0"));
    EXPECT_TRUE(Overrides().empty());
}

} // namespace
} // namespace kvxtest
