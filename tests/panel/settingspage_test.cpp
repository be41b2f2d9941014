// The Settings page: what Apply writes to the user's desktop settings on Windows NT and, on
// Windows 9x, the cursor scheme's files, the quality slider's bias and its override; the logo
// animation's frames; the D3D dialog's return keeping the unapplied boxes.
#include <gtest/gtest.h>

#include <string>

#include "panel/module.h"
#include "panel/settingspage.h"
#include "platform/ui/controls.h"
#include "platform/win32/machine.h"
#include "platform/win32/messagebox.h"
#include "tests/panel/panel_fixture.h"

namespace kvxtest {
namespace {

// Plays a user on the Settings page inside the whole property sheet and then reads what reached
// the registry, the message boxes, the system-parameter calls and, on Windows 9x, the board.
// OnSettingsPage opens the sheet, runs the test's script on the page and presses OK, so the page
// is applied even if the script never does so, and results are compared after it returns.
// Win9xSettingsTest starts the board's Windows 9x side beforehand, which makes the same page keep
// its Direct3D values below this key. The animation test opens the sheet itself, so that it can
// cancel.
constexpr char kBase9x[] = "Software\\Kavrix\\kvxdisp\\Parameters";

class SettingsPageTest : public PanelTest {
protected:
    void SetUp() override {
        PanelTest::SetUp();
        BootPanel();
    }
    void OnSettingsPage(std::function<void(HWND sheet, HWND page)> script) {
        OpenSheet([&](HWND sheet) {
            HWND page = ShowPage(sheet, "Kavrix");
            // Ends only this lambda when the page is missing: neither the script nor OK runs, and
            // the test goes on with its own expectations.
            ASSERT_NE(page, nullptr);
            script(sheet, page);
            // Whatever the script left on the page is applied here, which is why most scripts do
            // not press Apply themselves.
            plat::ui::ClickItem(sheet, IDOK);
        });
    }
};

TEST_F(SettingsPageTest, NtApplyWritesTheDesktopSettingsOnce) {
    OnSettingsPage([](HWND sheet, HWND page) {
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, 5))) << "Advanced D3D is Windows 9x's";
        EXPECT_FALSE(IsWindowVisible(GetDlgItem(page, 6)));
        // 404 is the box for the board's wait cursor, 405 the one for its wallpaper. Both start
        // unchecked here, so a click checks them.
        EXPECT_TRUE(plat::ui::ClickItem(page, 404));
        EXPECT_TRUE(plat::ui::ClickItem(page, 405));
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(sheet, ID_APPLY_NOW)));
        EXPECT_TRUE(plat::ui::ClickItem(sheet, ID_APPLY_NOW));
    }); // OK applies a second time: nothing changed since
    const std::string cursor = "C:\\WINNT\\Cursors\\kvxspin.ani";
    EXPECT_EQ(Text(HKEY_CURRENT_USER, "Control Panel\\Cursors", "Wait"), cursor);
    EXPECT_EQ(Text(HKEY_CURRENT_USER, "Control Panel\\Cursors", "AppStarting"), cursor);
    EXPECT_EQ(Text(HKEY_CURRENT_USER, "Control Panel\\Desktop", "Wallpaper"),
              "C:\\WINNT\\plcragp.bmp");
    EXPECT_EQ(Text(HKEY_CURRENT_USER, "Control Panel\\Colors", "Background"), "0 0 0");
    const auto spi = plat::win32::SystemParametersCalls();
    // Apply and OK both ran, so a second entry would mean that an unchanged wallpaper was set
    // again. The single message box below follows the same rule.
    ASSERT_EQ(spi.size(), 1u);
    EXPECT_EQ(spi[0].action, SPI_SETDESKWALLPAPER);
    EXPECT_EQ(spi[0].text, "C:\\WINNT\\plcragp.bmp");
    EXPECT_EQ(GetSysColor(COLOR_BACKGROUND), 0u);
    const auto boxes = plat::win32::MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Cursor Change");
    EXPECT_EQ(plat::RegEnumValues(plat::Hive::LocalMachine,
                                  u"System\\CurrentControlSet\\Services\\kvxdisp\\Device0\\"
                                  u"Parameters\\OpenGL")
                  .size(),
              0u)
        << "nothing of the board's settings on Windows NT";
}

TEST_F(SettingsPageTest, ClearingTheBoxesEmptiesOnlyTheBoardsOwn) {
    // "Wait" alone is enough to show the cursor box as checked; "AppStarting" is not planted, yet
    // clearing the box writes both.
    SetText(HKEY_CURRENT_USER, "Control Panel\\Cursors", "Wait", "C:\\WINNT\\Cursors\\kvxspin.ani");
    SetText(HKEY_CURRENT_USER, "Control Panel\\Desktop", "Wallpaper", "C:\\WINNT\\plcragp.bmp");
    OnSettingsPage([](HWND, HWND page) {
        EXPECT_EQ(IsDlgButtonChecked(page, 404), BST_CHECKED);
        EXPECT_EQ(IsDlgButtonChecked(page, 405), BST_CHECKED);
        // The user picked another wallpaper elsewhere meanwhile.
        SetText(HKEY_CURRENT_USER, "Control Panel\\Desktop", "Wallpaper", "C:\\WINNT\\clouds.bmp");
        // These clicks clear the boxes. On OK the cursor is still the board's and is emptied, but
        // the wallpaper is now clouds.bmp, so it stays and no system-parameter call is made.
        EXPECT_TRUE(plat::ui::ClickItem(page, 404));
        EXPECT_TRUE(plat::ui::ClickItem(page, 405));
    });
    EXPECT_EQ(Text(HKEY_CURRENT_USER, "Control Panel\\Cursors", "Wait"), "");
    EXPECT_EQ(Text(HKEY_CURRENT_USER, "Control Panel\\Cursors", "AppStarting"), "");
    EXPECT_EQ(Text(HKEY_CURRENT_USER, "Control Panel\\Desktop", "Wallpaper"),
              "C:\\WINNT\\clouds.bmp");
    EXPECT_TRUE(plat::win32::SystemParametersCalls().empty());
}

// The desktop texts are read into their 512-byte buffers, cut there: a cursor named past the
// 511th character does not count.
TEST_F(SettingsPageTest, LongDesktopTextsAreCutToTheirBuffers) {
    // The cursor's name starts at character 600, wholly behind the cut.
    const std::string wait = std::string(600, 'x') + "kvxspin.ani";
    SetText(HKEY_CURRENT_USER, "Control Panel\\Cursors", "Wait", wait.c_str());
    // This name straddles the cut: 505 characters leave room for six more, so the page sees it end
    // in "plcrag" and does not recognise it.
    const std::string paper = std::string(505, 'y') + "plcragp.bmp";
    SetText(HKEY_CURRENT_USER, "Control Panel\\Desktop", "Wallpaper", paper.c_str());
    OnSettingsPage([](HWND, HWND page) {
        EXPECT_EQ(IsDlgButtonChecked(page, 404), BST_UNCHECKED);
        EXPECT_EQ(IsDlgButtonChecked(page, 405), BST_UNCHECKED);
    });
}

// One frame every 50 ms: 201 to 229, then 200; the sequence goes on where it stopped.
TEST_F(SettingsPageTest, LogoFramesFollowTheTimer) {
    OpenSheet([](HWND sheet) {
        ASSERT_NE(ShowPage(sheet, "Kavrix"), nullptr);
        // Refers to the page's live state, so the frame is read afresh at each check; it is used
        // only while the sheet is open.
        const kvxpanel::SettingsPageState& s = *kvxpanel::Module().settingsPage;
        EXPECT_EQ(s.frame, 200);
        // Twenty-nine ticks lead from 201 to 229, and the thirtieth, below, returns to 200.
        for (int expected = 201; expected <= 229; ++expected) {
            plat::ui::AdvanceTimers(50);
            ASSERT_EQ(s.frame, expected);
        }
        plat::ui::AdvanceTimers(50);
        EXPECT_EQ(s.frame, 200);
        // One millisecond short of a tick. With the 50 ms that follow the page change, 99 ms have
        // passed, which makes one frame and not two.
        plat::ui::AdvanceTimers(49);
        EXPECT_EQ(s.frame, 200);
        ShowPage(sheet, "Color");
        plat::ui::AdvanceTimers(50); // switching pages does not stop the timer
        EXPECT_EQ(s.frame, 201);
        ShowPage(sheet, "Kavrix");
        plat::ui::AdvanceTimers(50);
        EXPECT_EQ(s.frame, 202);
        plat::ui::ClickItem(sheet, IDCANCEL);
    });
}

class Win9xSettingsTest : public SettingsPageTest {
protected:
    void SetUp() override {
        SettingsPageTest::SetUp();
        // Needs the board that SettingsPageTest::SetUp has booted; TearDown stops it again before
        // that fixture goes.
        ASSERT_TRUE(Board().Win9x().Start());
    }
    void TearDown() override {
        Board().Win9x().Stop();
        SettingsPageTest::TearDown();
    }
    const std::string d3d_ = std::string(kBase9x) + "\\D3D";
};

TEST_F(Win9xSettingsTest, ClearedCursorTakesTheSchemesFourthAndFifthFiles) {
    SetText(HKEY_CURRENT_USER, "Control Panel\\Cursors", "Wait",
            "C:\\WINDOWS\\Cursors\\kvxspin.ani");
    SetText(HKEY_CURRENT_USER, "Control Panel\\Cursors", "", "Tidy");
    // The file list is found through the scheme name "Tidy" planted above. Counting from one, the
    // fourth file, d.ani, goes to "AppStarting" and the fifth, e.ani, to "Wait".
    SetText(HKEY_CURRENT_USER, "Control Panel\\Cursors\\Schemes", "Tidy",
            "a.cur,b.cur,c.cur,d.ani,e.ani,f.cur");
    OnSettingsPage([](HWND, HWND page) {
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, 6)));
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(page, 5)));
        EXPECT_TRUE(plat::ui::ClickItem(page, 404));
    });
    EXPECT_EQ(Text(HKEY_CURRENT_USER, "Control Panel\\Cursors", "AppStarting"), "d.ani");
    EXPECT_EQ(Text(HKEY_CURRENT_USER, "Control Panel\\Cursors", "Wait"), "e.ani");
}

TEST_F(Win9xSettingsTest, QualitySliderStoresAndSendsTheBias) {
    struct Case {
        DWORD stored;
        int position;
    };
    // The page reads the stored index when it opens, so each case needs a sheet of its own. 64
    // shows as position 0 and 56 as position 15.
    for (const Case c : {Case{64, 0}, Case{56, 15}}) {
        SetDword(d3d_, "Mip-Map Bias Index", c.stored);
        OnSettingsPage([&](HWND, HWND page) {
            EXPECT_EQ(SendDlgItemMessageA(page, 1085, TBM_GETPOS, 0, 0), c.position);
        });
    }
    // Drops what the two sheets above may have sent, so that the comparison at the end covers this
    // sheet alone.
    Board().Win9x().ClearLog();
    OnSettingsPage([](HWND, HWND page) {
        EXPECT_TRUE(plat::ui::ClickItem(page, 1126)); // Default
        EXPECT_EQ(SendDlgItemMessageA(page, 1085, TBM_GETPOS, 0, 0), 8);
        EXPECT_TRUE(plat::ui::ClickItem(page, 1155));
    });
    // The default position 8 is stored as index 0, and the same 0 is sent to the board, as the
    // second number of the pair below.
    EXPECT_EQ(Dword(d3d_, "Mip-Map Bias Index"), 0u);
    EXPECT_EQ(Text(d3d_, "DX6"), "True");
    EXPECT_EQ(Board().Win9x().RenderStates(), (std::vector<board::Win9xRenderState>{{46, 0}}));
}

TEST_F(Win9xSettingsTest, ReturningFromTheD3DDialogKeepsUnappliedBoxes) {
    SetDword(d3d_, "Mip-Map Bias Index", 64);
    OnSettingsPage([&](HWND, HWND page) {
        EXPECT_TRUE(plat::ui::ClickItem(page, 404));
        EXPECT_TRUE(plat::ui::DragTrackbar(GetDlgItem(page, 1085), 5));
        // Has to be queued before the click on button 5, which opens the dialog and returns only
        // after it has closed.
        plat::ui::PushModalScript([this](HWND dialog) {
            // Changes the stored index behind the page's back. The slider then has to show 15, the
            // position for 56, and neither the dragged 5 nor the 0 it opened with.
            SetDword(d3d_, "Mip-Map Bias Index", 56);
            plat::ui::ClickItem(dialog, IDCANCEL);
        });
        EXPECT_TRUE(plat::ui::ClickItem(page, 5));
        EXPECT_EQ(IsDlgButtonChecked(page, 404), BST_CHECKED);
        EXPECT_EQ(SendDlgItemMessageA(page, 1085, TBM_GETPOS, 0, 0), 15) << "reloaded";
    });
    // Nothing was applied before the dialog opened, so this text shows that the box kept its check
    // mark and that OK then wrote it.
    EXPECT_EQ(Text(HKEY_CURRENT_USER, "Control Panel\\Cursors", "Wait"),
              "C:\\WINNT\\Cursors\\kvxspin.ani");
}

} // namespace
} // namespace kvxtest
