// The TV Out page in the shell's sheet, driving the TV-output server on the board: its settings
// root, the position steps and their limits, the sliders' levels, the screen-size steps, Cancel
// and OK, the schemes, and the TV picture it draws.
#include <gtest/gtest.h>

#include <cstdio>

#include "panel/resource_ids.h"
#include "panel/resources.h"
#include "panel/tvpage.h"
#include "platform/win32/messagebox.h"
#include "tests/panel/panel_fixture.h"

namespace kvxtest {
namespace {

using namespace kvxpanel;

// The tests work the page by clicks and compare three places: what the controls show, what stands
// under the page's settings root, and what the TV server stored for the hardware. A value can
// reach the TV at once while the root still holds the old one, so each is checked separately.
class TvPageTest : public PanelTest {
protected:
    // The root's nine values (NTSC, SVideo and Composite on, the given position and brightness).
    void Preset(DWORD hpos, DWORD vpos, DWORD brightness = 2) {
        // Flicker 4 and the default brightness 2 differ from the factory values, which are 3 for
        // both, so preset values can be told from defaults.
        const std::pair<const char*, DWORD> values[] = {{"NTSC", 1},
                                                        {"PAL", 0},
                                                        {"SVideo", 1},
                                                        {"Composite", 1},
                                                        {"Brightness", brightness},
                                                        {"Flicker", 4},
                                                        {"Saturation", 5},
                                                        {"HPos", hpos},
                                                        {"VPos", vpos}};
        // Call Preset before WithPage: the page takes its starting values from the root when it is
        // set up.
        for (const auto& [name, value] : values) {
            SetDword(kTvRoot, name, value);
        }
    }
    // Opens the sheet, shows the TV Out page and runs the body inside the sheet.
    plat::shell::DisplayPropertiesResult WithPage(std::function<void(HWND sheet, HWND page)> body) {
        return OpenSheet([&](HWND sheet) {
            HWND page = ShowPage(sheet, "TV Out");
            // A failed ASSERT leaves just this lambda, so the body is skipped and does not run on
            // a null page. The checks after WithPage in the calling test are still carried out.
            ASSERT_NE(page, nullptr);
            body(sheet, page);
        });
    }
    static bool Enabled(HWND page, int id) {
        return IsWindowEnabled(GetDlgItem(page, id)) != FALSE;
    }
    // The last argument asks for a signed reading, and the cast turns the unsigned return value
    // back into that number.
    static int Value(HWND page, int id) {
        BOOL ok = FALSE;
        return static_cast<int>(GetDlgItemInt(page, id, &ok, TRUE));
    }
    // Reads what the TV server stored under its encoder key, which shows the level that arrived
    // and not the one on the page.
    static std::optional<DWORD> Sent(const char* name) {
        return Dword(kvxtvout::kVideoEncoderKey, name);
    }
    // What the TV stored for NTSC-M at 640 x 480 (mode 0).
    static std::optional<DWORD> SentPosition(const char* name) {
        char path[128];
        // The key path is built from the video format and the mode number. The braces turn the
        // format constant into an unsigned, the type that a variable argument needs for an
        // unsigned conversion.
        std::snprintf(path, sizeof path, kvxtvout::kModeKeyFormat, unsigned{kvx::kTVFormatNtscM},
                      0u);
        return Dword(path, name);
    }
    // Asks a TV object made in the client process, so the answer does not depend on what the page
    // remembers. IsTVOff answers with a number, 0 for on, and so it is compared with 0 instead of
    // being tested as a success code.
    bool TvOff() {
        plat::ProcessScope scope(Client());
        return NewTv()->IsTVOff() != 0;
    }
};

// Preset is left out on purpose. Showing the page is enough to fill the root, because the test
// never clicks OK and still finds the values afterwards.
TEST_F(TvPageTest, EmptyRootGetsTheFactoryValues) {
    BootPanel();
    WithPage([&](HWND, HWND page) {
        EXPECT_EQ(IsDlgButtonChecked(page, IDC_TV_ENABLE), BST_UNCHECKED) << "the TV starts off";
        EXPECT_TRUE(Enabled(page, IDC_TV_ENABLE));
        EXPECT_FALSE(Enabled(page, IDC_TV_BRIGHTNESS)) << "the controls wait for Enable";
        EXPECT_EQ(Value(page, IDC_TV_HPOS), 50);
        EXPECT_EQ(Value(page, IDC_TV_VPOS), 10);
    });
    EXPECT_EQ(Dword(kTvRoot, "NTSC"), 1u);
    EXPECT_EQ(Dword(kTvRoot, "PAL"), 0u);
    EXPECT_EQ(Dword(kTvRoot, "SVideo"), 1u);
    EXPECT_EQ(Dword(kTvRoot, "Brightness"), 3u);
    EXPECT_EQ(Dword(kTvRoot, "Flicker"), 3u);
    EXPECT_EQ(Dword(kTvRoot, "HPos"), 50u);
    // The factory values also go into a first scheme, numbered 00 and kept in a key below the
    // root.
    EXPECT_EQ(Text(kTvRoot + "\\00", "Name"), "Default");
    EXPECT_EQ(Dword(kTvRoot + "\\00", "VPos"), 10u);
}

// The position buttons at their limits: the value stays within 0-75 and 6-14 and the button that
// would pass the limit is disabled; the TV receives the position.
TEST_F(TvPageTest, PositionStepsStopAtTheirLimits) {
    // The start position, the button to click, the field that shows the result, the value expected
    // there, and the name under which the TV stores it.
    struct Case {
        DWORD hpos, vpos;
        int button;
        int field;
        int expected;
        const char* sent;
    };
    // Rows one and three begin on the limit: the first click is still taken, changes nothing and
    // disables the button. Rows two and four reach the limit with that click, as 5 goes down by 5
    // to 0 and 13 goes up by 1 to 14.
    const Case cases[] = {
        {75, 10, IDC_TV_RIGHT, IDC_TV_HPOS, 75, "XPos"},
        {5, 10, IDC_TV_LEFT, IDC_TV_HPOS, 0, "XPos"},
        {50, 6, IDC_TV_UP, IDC_TV_VPOS, 6, "YPos"},
        {50, 13, IDC_TV_DOWN, IDC_TV_VPOS, 14, "YPos"},
    };
    BootPanel();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        Preset(c.hpos, c.vpos);
        WithPage([&](HWND, HWND page) {
            // The TV is switched on first because the page's controls stay disabled until then.
            ASSERT_TRUE(plat::ui::ClickItem(page, IDC_TV_ENABLE));
            ASSERT_TRUE(plat::ui::ClickItem(page, c.button));
            EXPECT_EQ(Value(page, c.field), c.expected);
            EXPECT_FALSE(Enabled(page, c.button));
            EXPECT_EQ(SentPosition(c.sent), static_cast<DWORD>(c.expected));
            EXPECT_FALSE(plat::ui::ClickItem(page, c.button)) << "a disabled button takes no click";
            // Switches the TV off again. Its state outlives the sheet, so without this the next
            // row's opening click on the same box would turn it off.
            ASSERT_TRUE(plat::ui::ClickItem(page, IDC_TV_ENABLE));
        });
    }
}

TEST_F(TvPageTest, BrightnessThreeSendsLevelFour) {
    BootPanel();
    Preset(50, 10, 3);
    WithPage([&](HWND, HWND page) {
        HWND slider = GetDlgItem(page, IDC_TV_BRIGHTNESS);
        // The slider works with negated values: brightness 3 stands at -3, and the range -7 to 0
        // covers brightness 7 to 0.
        EXPECT_EQ(SendMessageA(slider, TBM_GETPOS, 0, 0), -3);
        EXPECT_EQ(SendMessageA(slider, TBM_GETRANGEMIN, 0, 0), -7);
        EXPECT_EQ(SendMessageA(slider, TBM_GETRANGEMAX, 0, 0), 0);
        ASSERT_TRUE(plat::ui::ClickItem(page, IDC_TV_ENABLE));
        EXPECT_FALSE(TvOff());
        // The level sent is 7 minus the value: brightness 3 gives 4, and saturation 5 gives 2. The
        // flicker value 4 arrives as 4.
        EXPECT_EQ(Sent("LumaBrightness"), 4u);
        EXPECT_EQ(Sent("ChromaBrightness"), 2u) << "saturation 5";
        EXPECT_EQ(Sent("LumaFlickerFilter"), 4u);
        // Position -6 is brightness 6, so the level becomes 7 - 6 = 1. It reaches the TV during
        // the drag, without OK.
        ASSERT_TRUE(plat::ui::DragTrackbar(slider, -6));
        EXPECT_EQ(Sent("LumaBrightness"), 1u);
        EXPECT_TRUE(Enabled(page, IDC_TV_SAVE_SCHEME)) << "a change by the user";
    });
}

// A mode in which the TV can be used but has a single screen size, so there is no other size to
// step to.
TEST_F(TvPageTest, OneScreenSizeStepGreysTheSizeGroup) {
    Boot(720, 576);
    RegisterTvServer();
    Preset(50, 10);
    WithPage([&](HWND, HWND page) {
        ASSERT_TRUE(plat::ui::ClickItem(page, IDC_TV_ENABLE));
        // Shows that Enable did release the page's controls, so the disabled controls checked next
        // are held back for their own reason.
        EXPECT_TRUE(Enabled(page, IDC_TV_BRIGHTNESS));
        for (int id : {IDC_TV_SIZE_GROUP, IDC_TV_H_UP, IDC_TV_H_DOWN, IDC_TV_V_UP, IDC_TV_V_DOWN}) {
            EXPECT_FALSE(Enabled(page, id)) << id;
        }
    });
}

// The two openings differ in one click. Switching the TV on does not count as a change and
// outlives Cancel, whereas moving the picture does count and makes Cancel switch the TV off.
TEST_F(TvPageTest, CancelAfterAChangeSwitchesTheTvOff) {
    BootPanel();
    Preset(50, 10);
    auto result = WithPage([&](HWND sheet, HWND page) {
        ASSERT_TRUE(plat::ui::ClickItem(page, IDC_TV_ENABLE));
        EXPECT_FALSE(TvOff());
        ASSERT_TRUE(plat::ui::ClickItem(sheet, IDCANCEL));
    });
    EXPECT_EQ(result.sheetResult, 0);
    EXPECT_FALSE(TvOff()) << "nothing changed: the TV stays as the user left it";

    // The TV is still on from the first opening, so the box is not clicked again; a click would
    // switch it off.
    result = WithPage([&](HWND sheet, HWND page) {
        EXPECT_EQ(IsDlgButtonChecked(page, IDC_TV_ENABLE), BST_CHECKED) << "read from the TV";
        ASSERT_TRUE(plat::ui::ClickItem(page, IDC_TV_RIGHT));
        ASSERT_TRUE(plat::ui::ClickItem(sheet, IDCANCEL));
    });
    EXPECT_TRUE(TvOff());
    EXPECT_EQ(Dword(kTvRoot, "HPos"), 50u) << "Cancel writes nothing";
}

TEST_F(TvPageTest, CancelFromAnotherPageSwitchesTheTvOffToo) {
    BootPanel();
    Preset(50, 10);
    const auto result = WithPage([&](HWND sheet, HWND page) {
        ASSERT_TRUE(plat::ui::ClickItem(page, IDC_TV_ENABLE));
        ASSERT_TRUE(plat::ui::ClickItem(page, IDC_TV_RIGHT));
        EXPECT_FALSE(TvOff());
        // The TV page is no longer in front when Cancel is pressed, yet its change still has to
        // lead to the TV being switched off.
        ASSERT_NE(ShowPage(sheet, "Color"), nullptr);
        ASSERT_TRUE(plat::ui::ClickItem(sheet, IDCANCEL));
    });
    EXPECT_EQ(result.sheetResult, 0);
    EXPECT_TRUE(TvOff());
    EXPECT_EQ(Dword(kTvRoot, "HPos"), 50u) << "Cancel writes nothing";
}

TEST_F(TvPageTest, OkWritesTheRootAndSchemesKeepValues) {
    BootPanel();
    Preset(50, 10);
    auto result = WithPage([&](HWND sheet, HWND page) {
        ASSERT_TRUE(plat::ui::ClickItem(page, IDC_TV_ENABLE));
        // Moves the vertical position from 10 to 11. This unsaved change is what makes the save
        // button available.
        ASSERT_TRUE(plat::ui::ClickItem(page, IDC_TV_DOWN));
        EXPECT_TRUE(Enabled(page, IDC_TV_SAVE_SCHEME));
        // Queued before the save button is clicked, because that click opens the dialog asking for
        // the name and waits for it to close.
        plat::ui::PushModalScript([](HWND dialog) {
            EXPECT_TRUE(plat::ui::TypeText(GetDlgItem(dialog, IDC_SCHEME_NAME), "night"));
            EXPECT_TRUE(plat::ui::ClickItem(dialog, IDOK));
        });
        ASSERT_TRUE(plat::ui::ClickItem(page, IDC_TV_SAVE_SCHEME));
        // The new scheme takes the next number after 00 and is written at once, while the sheet is
        // still open and OK has not been pressed.
        EXPECT_EQ(Text(kTvRoot + "\\01", "Name"), "night");
        EXPECT_EQ(Dword(kTvRoot + "\\01", "VPos"), 11u);
        EXPECT_FALSE(Enabled(page, IDC_TV_SAVE_SCHEME));
        EXPECT_TRUE(Enabled(page, IDC_TV_DELETE_SCHEME));

        // Loading a scheme changes the field and the TV together: back to 10 here, and to 11 again
        // once "night" is picked as the second entry of the list.
        ASSERT_TRUE(plat::ui::ClickItem(page, IDC_TV_LOAD_DEFAULT));
        EXPECT_EQ(Value(page, IDC_TV_VPOS), 10);
        EXPECT_EQ(SentPosition("YPos"), 10u);
        ASSERT_TRUE(plat::ui::PickComboItem(GetDlgItem(page, IDC_TV_SCHEMES), 1));
        EXPECT_EQ(Value(page, IDC_TV_VPOS), 11);
        EXPECT_EQ(SentPosition("YPos"), 11u);
        ASSERT_TRUE(plat::ui::ClickItem(sheet, IDOK));
    });
    EXPECT_EQ(result.sheetResult, 1);
    // The root receives the values in use when OK was pressed, here those of the picked scheme, in
    // place of the preset 10.
    EXPECT_EQ(Dword(kTvRoot, "VPos"), 11u);
}

// The TV picture: the desktop picture's sun (a yellow square 6 pixels into the picture) sits 14
// pixels plus the horizontal offset HPos - 50 into the TV set drawn at the picture frame.
TEST_F(TvPageTest, ThePictureMovesWithTheHorizontalPosition) {
    BootPanel();
    Preset(50, 10);
    WithPage([&](HWND, HWND page) {
        // The frame's corner comes in screen coordinates and is converted, because the snapshot is
        // addressed from the page's client area.
        RECT frame{};
        GetWindowRect(GetDlgItem(page, IDC_TV_PICTURE), &frame);
        POINT corner{frame.left, frame.top};
        ScreenToClient(page, &corner);
        // Takes a new snapshot at each call and searches one row, 120 pixels wide from the frame's
        // left edge, for the first yellow pixel. The result is counted from that edge, or is -1 if
        // there is none, so call it again after each click.
        auto sunX = [&]() -> LONG {
            const plat::ui::Image image = plat::ui::SnapshotClient(page);
            for (LONG x = corner.x; x < corner.x + 120; ++x) {
                if (image.At(x, corner.y + kTvScreenY + 7) == 0xFFFF00) {
                    return x - corner.x;
                }
            }
            return -1;
        };
        EXPECT_EQ(sunX(), -1) << "the TV is off: no desktop on its screen";
        ASSERT_TRUE(plat::ui::ClickItem(page, IDC_TV_ENABLE));
        EXPECT_EQ(sunX(), kTvScreenX + 6);
        // One step moves HPos from 50 to 55, and the picture follows by the same 5 pixels.
        ASSERT_TRUE(plat::ui::ClickItem(page, IDC_TV_RIGHT));
        EXPECT_EQ(sunX(), kTvScreenX + 6 + 5);
        // Two steps back, because the first merely undoes the step to the right: 55, 50, 45, which
        // puts the sun 5 pixels left of where it began.
        ASSERT_TRUE(plat::ui::ClickItem(page, IDC_TV_LEFT));
        ASSERT_TRUE(plat::ui::ClickItem(page, IDC_TV_LEFT));
        EXPECT_EQ(sunX(), kTvScreenX + 6 - 5);
        ASSERT_TRUE(plat::ui::ClickItem(page, IDC_TV_ENABLE));
    });
}

} // namespace
} // namespace kvxtest
