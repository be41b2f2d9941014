// The Color page in the shell's Display properties: the darkness guard on sliders and typed
// values, the All channel, the decimal mark, Cancel putting the live ramp back, the hidden
// built-in picture, and which controls are greyed.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "panel/module.h"
#include "panel/resources.h"
#include "platform/ui/controls.h"
#include "platform/ui/resources.h"
#include "tests/panel/panel_fixture.h"

namespace kvxtest {
namespace {

// Drives the real page through its control ids. A test plants registry values, runs a script on
// the open page, then checks what the sheet's closing button stored or put back.
class ColorPageTest : public PanelTest {
protected:
    void SetUp() override {
        PanelTest::SetUp();
        BootPanel();
    }
    // Writes one text value per channel, such as Gamma_Red, below the colour root. Call it before
    // OnColorPage so that the page opens with these values. Gamma is kept in tenths: 25 is shown
    // as 2.5.
    void SetChannels(const char* name, LONG r, LONG g, LONG b) {
        const LONG values[3] = {r, g, b};
        const char* channels[3] = {"Red", "Green", "Blue"};
        for (int i = 0; i < 3; ++i) {
            SetText(kColorRoot, (std::string(name) + "_" + channels[i]).c_str(),
                    std::to_string(values[i]).c_str());
        }
    }
    // Opens the sheet on the Color page and runs the script there, then presses `button`.
    void OnColorPage(std::function<void(HWND page)> script, int button = IDOK) {
        // The sheet is closed by the time OpenSheet returns, so checks placed after OnColorPage
        // see the stored values, while checks in the script see the live page.
        const auto result = OpenSheet([&](HWND sheet) {
            HWND page = ShowPage(sheet, "Color");
            ASSERT_NE(page, nullptr);
            script(page);
            plat::ui::ClickItem(sheet, button);
        });
        // The sheet answers 1 for OK and 0 for Cancel, the two buttons this helper is used with.
        EXPECT_EQ(result.sheetResult, button == IDOK ? 1 : 0);
    }
    static LRESULT Pos(HWND page, int slider) {
        return SendDlgItemMessageA(page, slider, TBM_GETPOS, 0, 0);
    }
    static std::string EditText(HWND page, int edit) {
        // Zero-filled, so that an empty edit field reads as an empty string.
        char text[32] = {};
        GetDlgItemTextA(page, edit, text, sizeof text);
        return text;
    }
};

// With gamma 1.0 and brightness 0, contrast 10 is too dark (4G + C' = 40 < 89), 27 too (94 < 95
// with B + 100 < 125) and 28 the lowest accepted.
TEST_F(ColorPageTest, DarknessGuardRefusesAMoveAndRaisesATypedValue) {
    OnColorPage([](HWND page) {
        // The two inputs are treated differently. A drag to 10 is refused and the slider returns
        // to 50, while a typed 10 is accepted and raised to 28, the lowest contrast the guard
        // allows here.
        EXPECT_TRUE(plat::ui::DragTrackbar(GetDlgItem(page, 1051), 10));
        EXPECT_EQ(Pos(page, 1051), 50);
        EXPECT_EQ(EditText(page, 1010), "50");
        EXPECT_TRUE(plat::ui::TypeText(GetDlgItem(page, 1010), "10"));
        EXPECT_EQ(Pos(page, 1051), 28);
        EXPECT_EQ(EditText(page, 1010), "28");
        EXPECT_TRUE(plat::ui::TypeText(GetDlgItem(page, 1010), "101")); // out of bounds
        // An out-of-bounds entry changes nothing: the slider keeps the 28 from the step before and
        // is not clamped to its end.
        EXPECT_EQ(Pos(page, 1051), 28);
    });
    // In All mode the change reached every channel; Apply stored it.
    EXPECT_EQ(Text(kColorRoot, "Contrast_Red"), "28");
    EXPECT_EQ(Text(kColorRoot, "Contrast_Blue"), "28");
    // "Color" holds the selected channel: 3 here in All mode, and 0 in the test that selects Red.
    EXPECT_EQ(Dword(kColorRoot, "Color"), 3u);
}

// A contrast too dark by itself cannot be lifted by the brightness: the raising ends at the
// brightness slider's maximum.
TEST_F(ColorPageTest, BrightnessEditEndsAtTheSlidersMaximum) {
    // The guard does not touch stored values when the page opens: the slider starts at 10, which
    // the guard would refuse as a move.
    SetChannels("Contrast", 10, 10, 10);
    OnColorPage([](HWND page) {
        EXPECT_EQ(Pos(page, 1051), 10);
        // The typed 5 is raised step after step in search of an accepted value; none exists at
        // this contrast, so it stops at 100 in both the slider and the edit field.
        EXPECT_TRUE(plat::ui::TypeText(GetDlgItem(page, 1017), "5"));
        EXPECT_EQ(Pos(page, 1001), 100);
        EXPECT_EQ(EditText(page, 1017), "100");
    });
    EXPECT_EQ(Text(kColorRoot, "Bright_Green"), "100");
}

TEST_F(ColorPageTest, AllModeMovesEveryChannelByTheDifference) {
    // Three different values, so that adding a difference can be told from setting all channels
    // alike. The slider shows 20 and moves to 25, so 5 is added to each: 10, 20, 30 become 15, 25,
    // 35.
    SetChannels("Gamma", 10, 20, 30);
    OnColorPage([](HWND page) {
        EXPECT_EQ(IsDlgButtonChecked(page, 1213), BST_CHECKED);
        EXPECT_EQ(Pos(page, 1023), 20);
        EXPECT_TRUE(plat::ui::DragTrackbar(GetDlgItem(page, 1023), 25));
        EXPECT_EQ(EditText(page, 1025), "2.5");
    });
    EXPECT_EQ(Text(kColorRoot, "Gamma_Red"), "15");
    EXPECT_EQ(Text(kColorRoot, "Gamma_Green"), "25");
    EXPECT_EQ(Text(kColorRoot, "Gamma_Blue"), "35");
}

// ShowChannel writes the gamma with a point; a slider move writes the string table's mark.
TEST_F(ColorPageTest, DecimalMarkAfterShowChannelAndAfterASliderMove) {
    UseDecimalSeparator(",");
    // Only red has 25, so the 2.5 below proves that the click on 1210 switched to the red channel.
    SetChannels("Gamma", 25, 10, 10);
    OnColorPage([](HWND page) {
        EXPECT_TRUE(plat::ui::ClickItem(page, 1210));
        EXPECT_EQ(EditText(page, 1025), "2.5");
        EXPECT_TRUE(plat::ui::DragTrackbar(GetDlgItem(page, 1023), 30));
        EXPECT_EQ(EditText(page, 1025), "3,0");
        // Typed text is read with the string table's mark: "3,5" becomes slider position 35, and
        // OK stores that as "35".
        EXPECT_TRUE(plat::ui::TypeText(GetDlgItem(page, 1025), "3,5"));
        EXPECT_EQ(Pos(page, 1023), 35);
    });
    EXPECT_EQ(Text(kColorRoot, "Gamma_Red"), "35");
    EXPECT_EQ(Dword(kColorRoot, "Color"), 0u);
}

TEST_F(ColorPageTest, CancelSendsTheRootsRampAgain) {
    SetChannels("Gamma", 10, 10, 10);
    // Kept outside the script because the value exists only while the sheet is open and is checked
    // after it has closed.
    int moved = 0;
    OnColorPage(
        [&](HWND page) {
            // With gamma 1.0 the ramp is the identity, so entry 128 holds 128. Gamma 2.0 gives 255
            // x (128 / 255)^(1 / 2) = 180.7, stored as 180, which is the value checked below.
            EXPECT_EQ(Board().Dac(128).red, 128);
            EXPECT_TRUE(plat::ui::DragTrackbar(GetDlgItem(page, 1023), 20));
            moved = Board().Dac(128).red;
        },
        IDCANCEL);
    EXPECT_EQ(moved, 180);
    EXPECT_EQ(Board().Dac(128).red, 128);
    EXPECT_EQ(Board().Dac(128).blue, 128);
    EXPECT_EQ(Text(kColorRoot, "Gamma_Red"), "10") << "Cancel writes nothing";
}

TEST_F(ColorPageTest, CancelFromAnotherPageSendsTheRootsRampAgain) {
    SetChannels("Gamma", 10, 10, 10);
    // Here Cancel is pressed while another page is in front, so putting the ramp back must not
    // depend on the Color page being shown. The second round can start from the same values
    // because Cancel stored nothing in the first.
    for (const char* other : {"TV Out", "Information"}) {
        SCOPED_TRACE(other);
        int moved = 0;
        const auto result = OpenSheet([&](HWND sheet) {
            HWND page = ShowPage(sheet, "Color");
            ASSERT_NE(page, nullptr);
            EXPECT_TRUE(plat::ui::DragTrackbar(GetDlgItem(page, 1023), 20));
            moved = Board().Dac(128).red;
            ASSERT_NE(ShowPage(sheet, other), nullptr);
            plat::ui::ClickItem(sheet, IDCANCEL);
        });
        EXPECT_EQ(result.sheetResult, 0);
        EXPECT_EQ(moved, 180) << "gamma 2.0 on the board while the page was shown";
        EXPECT_EQ(Board().Dac(128).red, 128) << "gamma 1.0 again after Cancel";
        EXPECT_EQ(Board().Dac(128).green, 128);
        EXPECT_EQ(Text(kColorRoot, "Gamma_Red"), "10");
    }
}

TEST_F(ColorPageTest, CtrlShiftClickInThePictureShowsTheBuiltInPicture) {
    OnColorPage([](HWND page) {
        RECT frame{};
        GetWindowRect(GetDlgItem(page, 1015), &frame);
        POINT inside{(frame.left + frame.right) / 2, frame.top + 5};
        // GetWindowRect answers screen coordinates, while the clicks and the snapshot use the
        // page's client area, so both points are converted.
        ScreenToClient(page, &inside);
        POINT edge{frame.left, frame.top};
        ScreenToClient(page, &edge);
        // Two clicks that must not show the picture: the right keys on the frame's corner, then a
        // point inside with Ctrl alone. They come before the first snapshot, so a picture they had
        // brought up would already be in `before` and the comparison would find no change.
        EXPECT_TRUE(plat::ui::LeftClick(page, edge.x, edge.y, MK_CONTROL | MK_SHIFT));
        EXPECT_TRUE(plat::ui::LeftClick(page, inside.x, inside.y, MK_CONTROL));
        plat::ui::Image before = plat::ui::SnapshotClient(page);
        EXPECT_TRUE(plat::ui::LeftClick(page, inside.x, inside.y, MK_CONTROL | MK_SHIFT));
        plat::ui::Image after = plat::ui::SnapshotClient(page);
        EXPECT_NE(before.At(inside.x, inside.y + 20), after.At(inside.x, inside.y + 20));
    });
    // OK stores the built-in picture by its resource name, as it would a file name.
    EXPECT_EQ(Text(kColorRoot, "BitmapName"), "RES23");
}

TEST_F(ColorPageTest, GreyedControls) {
    OnColorPage([](HWND page) {
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, 1113))) << "greyed on Windows NT";
        for (int id : {1023, 1025, 1026, 1018, 1213, 1075}) {
            EXPECT_TRUE(IsWindowEnabled(GetDlgItem(page, id))) << id;
        }
        // The message carries the new colour depth in its first parameter. At 8 bits per pixel
        // every control listed here is greyed; at 32 the gamma slider works again without
        // reopening the sheet.
        SendMessageA(page, WM_DISPLAYCHANGE, 8, 0);
        for (int id : {1015, 1013, 1029, 1020, 1019, 1026, 1023, 1025, 1001, 1017, 1051, 1010, 1213,
                       1210, 1211, 1212, 1009, 1018, 1075}) {
            EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, id))) << id;
        }
        SendMessageA(page, WM_DISPLAYCHANGE, 32, 0);
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(page, 1023)));
    });
}

TEST_F(ColorPageTest, SchemesLoadAndResetClearsTheSelection) {
    SetChannels("Gamma", 10, 10, 10);
    OnColorPage([this](HWND page) {
        EXPECT_TRUE(plat::ui::DragTrackbar(GetDlgItem(page, 1023), 30));
        // The script has to be queued before the click on 1019, because the dialog that asks for
        // the name runs inside that click and returns only when it is closed.
        plat::ui::PushModalScript([](HWND dialog) {
            plat::ui::TypeText(GetDlgItem(dialog, 1035), "bright");
            plat::ui::ClickItem(dialog, IDOK);
        });
        EXPECT_TRUE(plat::ui::ClickItem(page, 1019));
        HWND list = GetDlgItem(page, 1026);
        // The saved scheme is the second entry, at index 1, and is selected at once.
        EXPECT_EQ(SendMessageA(list, CB_GETCOUNT, 0, 0), 2);
        EXPECT_EQ(SendMessageA(list, CB_GETCURSEL, 0, 0), 1);
        EXPECT_TRUE(plat::ui::ClickItem(page, 1029)); // Load Default
        EXPECT_EQ(Pos(page, 1023), 10);
        EXPECT_EQ(Board().Dac(128).red, 128);
        // Picking the entry brings gamma 3.0 back to the slider and to the board. Loading the
        // default first makes this visible, since both stood at gamma 1.0.
        EXPECT_TRUE(plat::ui::PickComboItem(list, 1));
        EXPECT_EQ(Pos(page, 1023), 30);
        EXPECT_EQ(Board().Dac(16).red, 101);          // 255 x (16 / 255)^(1 / 3)
        EXPECT_TRUE(plat::ui::ClickItem(page, 1018)); // Reset: the root's values
        EXPECT_EQ(Pos(page, 1023), 10);
        // After Reset the sliders show the root's values, which belong to no scheme, so the list
        // has no selection.
        EXPECT_EQ(SendMessageA(list, CB_GETCURSEL, 0, 0), CB_ERR);
    });
    // The scheme lives in a numbered key below the colour root and keeps its 30, although the page
    // itself went back to 10 before OK.
    EXPECT_EQ(Text(kColorRoot + "\\01", "Gamma_Red"), "30");
    EXPECT_EQ(Text(kColorRoot + "\\01", "Name"), "bright");
}

} // namespace
} // namespace kvxtest
