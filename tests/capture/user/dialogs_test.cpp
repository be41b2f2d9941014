// The capture dialogs through DVM_DIALOG, played by scripts inside their modal loops: what each
// dialog shows when it opens, what reaches the decoder, the tuner and the camera chip while it is
// open, and what OK, Cancel and the close box leave in the records and the user's settings.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "capture/user/decoder.h"
#include "capture/user/resource_ids.h"
#include "capture/user/tuner.h"
#include "platform/ddraw/ddraw.h"
#include "platform/loader/libloader.h"
#include "platform/ui/automation.h"
#include "platform/ui/controls.h"
#include "platform/ui/resources.h"
#include "platform/ui/user.h"
#include "platform/win32/messagebox.h"
#include "tests/capture/user/driver_fixture.h"
#include "tests/support/template_labels.h"

namespace kvxtest {
namespace {

using namespace kvxcap32;

// Gives the control's text cut to 63 characters, which is ample for the numbers compared here. A
// control without text gives an empty string.
std::string Text(HWND dialog, int id) {
    char text[64] = {};
    GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
}

bool Enabled(HWND dialog, int id) {
    return IsWindowEnabled(GetDlgItem(dialog, id)) != FALSE;
}

bool Checked(HWND dialog, int id) {
    return IsDlgButtonChecked(dialog, id) == BST_CHECKED;
}

// Starts from -9999, outside the range of the settings read here (-128 to 511), so a getter that
// reports success without writing fails the caller's comparison.
LONG DecoderValue(DWORD (*get)(LONG*)) {
    LONG value = -9999;
    EXPECT_EQ(get(&value), 0u);
    return value;
}

// Returns 0 when the tuner writes no channel. The broadcast plan runs from 2 to 69, so 0 cannot
// pass for a tuned channel.
DWORD TunedChannel() {
    DWORD channel = 0;
    TVT_GetChannel(&channel);
    return channel;
}

// Types into an edit and moves the focus on, as the user tabbing out of it does.
void TypeAndLeave(HWND dialog, int id, const char* text) {
    // The edit has to hold the focus first, because its value is sent when the focus leaves it.
    // Moving to the OK button does not press it, so the dialog stays open.
    SetFocus(GetDlgItem(dialog, id));
    plat::ui::TypeText(GetDlgItem(dialog, id), text);
    SetFocus(GetDlgItem(dialog, IDOK));
}

class DialogsTest : public DriverTest {
protected:
    // Opens the channels and runs the channel's dialog with `script` inside its loop; false when
    // the script did not run or the dialog had to be abandoned.
    bool RunDialog(HDRVR channel, const std::function<void(HWND)>& script) {
        // The caller must have run OpenAll first, since the channel handle is used as it is.
        bool ran = false;
        // The script is queued before the message is sent, because Send does not return until the
        // dialog's loop has ended. That also keeps the captured references valid while the script
        // runs.
        plat::ui::PushModalScript([&](HWND dialog) {
            ran = true;
            script(dialog);
        });
        // The count of abandoned loops adds up across dialogs, so it is compared with its value
        // from before this one.
        const std::size_t abandoned = plat::ui::AbandonedModalLoops();
        EXPECT_EQ(Send(channel, DVM_DIALOG, 0, 0), 0);
        // A script left pending would run in the next dialog opened, so that counts as a failure
        // too.
        return ran && plat::ui::AbandonedModalLoops() == abandoned &&
               plat::ui::PendingModalScripts() == 0;
    }
};

TEST_F(DialogsTest, AQueryShowsNothing) {
    OpenAll();
    // Zero is the success code, so each of these channels reports that it has a dialog, and the
    // query opens no window.
    for (HDRVR channel : {externalIn_, externalOut_, videoIn_}) {
        EXPECT_EQ(Send(channel, DVM_DIALOG, 0, VIDEO_DLG_QUERY), 0);
    }
    EXPECT_TRUE(plat::ui::TopLevelWindows().empty());
}

// The Format, Source and Monitor templates' labels fit their controls in the built-in font.
TEST_F(DialogsTest, EveryLabelOfTheTemplatesFitsItsControl) {
    HMODULE library = LoadLibraryA("kvxcapres.lrc");
    ASSERT_NE(library, nullptr);
    const plat::ui::ModuleResources* resources = plat::ui::ResourcesOf(library);
    ASSERT_NE(resources, nullptr);
    ASSERT_EQ(resources->dialogs.size(), 3u);
    for (const plat::ui::DialogTemplate& dialog : resources->dialogs) {
        ExpectEveryLabelFits(dialog, 8);
    }
    FreeLibrary(library);
}

TEST_F(DialogsTest, TheFormatDialogShowsTheFormatAndCancelChangesNothing) {
    // Standard 2 is PAL, whose full size is 768 x 576. The stored 288 x 216 is three eighths of
    // that, a size this dialog does not offer on 625 lines. The values are stored before the
    // channels open, so that the format starts from them.
    SetUserValue(u"VideoStd", 2);
    SetUserValue(u"Width", 288);
    SetUserValue(u"Height", 216);
    OpenAll();
    RecordingDevice::ClearRequests();
    EXPECT_TRUE(RunDialog(videoIn_, [&](HWND dialog) {
        EXPECT_FALSE(Enabled(dialog, IDC_SIZE_THREE_EIGHTHS)) << "625 lines";
        EXPECT_TRUE(Checked(dialog, IDC_SIZE_HALF)) << "288 shown as half of 768";
        // Dlg_Format is the dialog's working copy. It already holds 384, half of 768, while the
        // driver's own format is still 288.
        EXPECT_EQ(Dlg_Format.dwWidth, 384u);
        EXPECT_TRUE(Checked(dialog, IDC_FORMAT_YUY2));
        for (int id :
             {IDC_FORMAT_RGB24, IDC_FORMAT_RGB555, IDC_FORMAT_PALETTE8, IDC_FORMAT_OTHER}) {
            EXPECT_FALSE(Enabled(dialog, id)) << id;
        }
        EXPECT_TRUE(plat::ui::ClickItem(dialog, IDC_SIZE_QUARTER));
        // The click changes the working copy at once, to 768 / 4 = 192. Cancel drops it, so the
        // driver's format stays at 288 and the device receives no request.
        EXPECT_EQ(Dlg_Format.dwWidth, 192u);
        EXPECT_TRUE(plat::ui::ClickItem(dialog, IDCANCEL));
    }));
    EXPECT_EQ(Info()->format.dwWidth, 288u);
    EXPECT_TRUE(RecordingDevice::Codes().empty());
}

// The last video-port request: 1 a start, 2 a stop.
DWORD LastPortCommand() {
    // With no update in the log the answer is 0, which is neither command. Tests clear the log
    // after OpenAll so that requests sent while opening are not counted.
    const auto updates = RequestsOf(kvx::IOCTL_VC_UPDATE_VIDEO_PORT);
    return updates.empty() ? 0 : InputAs<kvx::VC_VideoPortUpdate>(updates.back()).dwCommand;
}

TEST_F(DialogsTest, FormatOkAppliesTheSizeItShows) {
    SetUserValue(u"VideoStd", 2);
    SetUserValue(u"Width", 288);
    SetUserValue(u"Height", 216);
    OpenAll();
    RecordingDevice::ClearRequests();
    // Nothing is chosen before OK, yet the format changes from 288 x 216 to 384 x 288, because OK
    // applies the size shown and not the one that was stored.
    EXPECT_TRUE(
        RunDialog(videoIn_, [&](HWND dialog) { EXPECT_TRUE(plat::ui::ClickItem(dialog, IDOK)); }));
    EXPECT_EQ(Info()->format.dwWidth, 384u);
    EXPECT_EQ(Info()->format.dwHeight, 288u);
    // The destination header and the overlay's source rectangle have to follow the format. If one
    // kept 288, the parts of the driver would disagree on the picture's size.
    EXPECT_EQ(Info()->destHeader.biWidth, 384);
    EXPECT_EQ(Info()->rcOverlaySource.right, 384);
    EXPECT_EQ(UserValue(u"Width"), 384);
    EXPECT_EQ(UserValue(u"Height"), 288);
    EXPECT_EQ(Info()->bRestartCountdown, 2);
    EXPECT_EQ(LastPortCommand(), kvx::kPortProgram) << "the video started";
    const auto port = RequestsOf(kvx::IOCTL_VC_CREATE_VIDEO_PORT);
    ASSERT_EQ(port.size(), 1u);
    // The port is set 17 lines taller than the picture: 288 + 17 = 305.
    EXPECT_EQ(InputAs<kvx::VC_VideoPortConfig>(port[0]).dwHeight, 288u + 17);
    EXPECT_TRUE(plat::win32::MessageBoxes().empty());
}

TEST_F(DialogsTest, FormatOkStepsDownWhereTheSizeDoesNotFit) {
    OpenAll();
    EXPECT_TRUE(RunDialog(videoIn_, [&](HWND dialog) {
        // Full size is 640 x 480 here. The failure is armed after the channels are open and just
        // before OK, so it hits the first surface OK asks for. The next size down then succeeds.
        EXPECT_TRUE(plat::ui::ClickItem(dialog, IDC_SIZE_FULL));
        plat::ddraw::FailSurfaceCreations(1); // only 320 x 240 fits
        EXPECT_TRUE(plat::ui::ClickItem(dialog, IDOK));
    }));
    EXPECT_EQ(Info()->format.dwWidth, 320u);
    EXPECT_EQ(Info()->format.dwHeight, 240u);
    // The settings receive the size that fitted, not the 640 x 480 that was chosen.
    EXPECT_EQ(UserValue(u"Width"), 320);
    EXPECT_EQ(UserValue(u"Height"), 240);
    const auto boxes = plat::win32::MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Using smaller format");
    EXPECT_EQ(boxes[0].caption, "Video Memory Error");
    // 0x30 is MB_ICONWARNING with a single OK button. The box has no owner window.
    EXPECT_EQ(boxes[0].type, 0x30u);
    EXPECT_EQ(boxes[0].owner, nullptr);
    EXPECT_NE(Info()->overlaySurface, nullptr);
}

// When no overlay size can be made, OK ends the dialog with the video stopped and the surfaces
// released, and nothing saved; the next frame rebuilds them.
TEST_F(DialogsTest, FormatOkEndsWhenNoOverlayCanBeMade) {
    OpenAll();
    RecordingDevice::ClearRequests();
    EXPECT_TRUE(RunDialog(videoIn_, [&](HWND dialog) {
        // 1000 is far more failures than there are sizes to step through, so no attempt in this
        // dialog can succeed.
        plat::ddraw::FailSurfaceCreations(1000);
        EXPECT_TRUE(plat::ui::ClickItem(dialog, IDOK));
    }));
    // UserValue gives -1 for a value that was never stored. No box appears either, because the
    // warning belongs to a smaller size that worked.
    EXPECT_EQ(UserValue(u"Width"), -1) << "nothing saved";
    EXPECT_EQ(LastPortCommand(), kvx::kPortStop);
    EXPECT_EQ(Info()->overlaySurface, nullptr);
    EXPECT_TRUE(plat::win32::MessageBoxes().empty());
    // Surfaces can be created again from here, which the frame below needs in order to rebuild the
    // overlay.
    plat::ddraw::FailSurfaceCreations(0);
    ::VIDEOHDR header{};
    EXPECT_EQ(Send(videoIn_, DVM_FRAME, &header), 0);
    EXPECT_NE(Info()->overlaySurface, nullptr);
}

TEST_F(DialogsTest, TheSourceDialogShowsTheDecoderAndTunesAsTheUserGoes) {
    OpenAll();
    // The input is set on the decoder itself before the dialog opens, and the dialog shows it
    // checked: it reads the decoder's state, not the source record.
    ASSERT_EQ(HwVD_SetVideoSource(kInputTunerBroadcast), 0u);
    EXPECT_TRUE(RunDialog(externalIn_, [&](HWND dialog) {
        EXPECT_EQ(Text(dialog, IDC_CHANNEL), "2");
        EXPECT_TRUE(Checked(dialog, IDC_INPUT_TUNER_BROADCAST));
        EXPECT_TRUE(Checked(dialog, IDC_STANDARD_FIRST)) << "NTSC, the decoder's format 1";
        EXPECT_TRUE(Enabled(dialog, IDC_CHANNEL));
        HWND spin = GetDlgItem(dialog, IDC_CHANNEL_SPIN);

        // The up-down comes round at both ends of the broadcast plan.
        EXPECT_TRUE(plat::ui::ClickUpDown(spin, -1));
        EXPECT_EQ(Text(dialog, IDC_CHANNEL), "69");
        EXPECT_EQ(TunedChannel(), 69u);
        EXPECT_TRUE(plat::ui::ClickUpDown(spin, +1));
        EXPECT_EQ(TunedChannel(), 2u);
        // And so does the dialog with a position past either end.
        SendMessageA(dialog, WM_VSCROLL, MAKEWPARAM(4, 70), reinterpret_cast<LPARAM>(spin));
        EXPECT_EQ(TunedChannel(), 2u);
        // The low word 4 is SB_THUMBPOSITION and the high word is the position. Position 1, one
        // below the plan, comes round to 69, as 70, one above it, came round to 2.
        SendMessageA(dialog, WM_VSCROLL, MAKEWPARAM(4, 1), reinterpret_cast<LPARAM>(spin));
        EXPECT_EQ(TunedChannel(), 69u);

        // A typed channel is tuned as it stands when the edit is left; choosing the broadcast
        // input again keeps it within the plan.
        TypeAndLeave(dialog, IDC_CHANNEL, "12");
        EXPECT_EQ(TunedChannel(), 12u);
        // A typed number is clamped and does not come round: 200 becomes 69, where stepping past
        // the top gives 2.
        plat::ui::TypeText(GetDlgItem(dialog, IDC_CHANNEL), "200");
        EXPECT_TRUE(plat::ui::ClickItem(dialog, IDC_INPUT_TUNER_BROADCAST));
        EXPECT_EQ(Text(dialog, IDC_CHANNEL), "69");
        EXPECT_EQ(TunedChannel(), 69u);

        // The channel controls belong to the tuner, so choosing S-Video disables them. The decoder
        // switches at the click, before OK.
        EXPECT_TRUE(plat::ui::ClickItem(dialog, IDC_INPUT_SVIDEO));
        EXPECT_FALSE(Enabled(dialog, IDC_CHANNEL));
        EXPECT_FALSE(Enabled(dialog, IDC_CHANNEL_SPIN));
        BYTE input = 0;
        HwVD_GetVideoSource(&input);
        EXPECT_EQ(input, kInputLumaChroma);

        // Cleared inside the script, right before OK, so that the empty log checked afterwards
        // speaks for OK alone.
        RecordingDevice::ClearRequests();
        EXPECT_TRUE(plat::ui::ClickItem(dialog, IDOK)) << "the standard is the same";
    }));
    EXPECT_TRUE(RecordingDevice::Codes().empty()) << "OK with the same standard sends nothing";
    EXPECT_EQ(UserValue(u"VideoStd"), -1);
    EXPECT_EQ(Info()->source.dwConnector, 0u) << "the inputs act on the decoder only";
}

TEST_F(DialogsTest, SourceOkWithAnotherStandardCarriesTheSizeOver) {
    OpenAll();
    RecordingDevice::ClearRequests();
    EXPECT_TRUE(RunDialog(externalIn_, [&](HWND dialog) {
        // Three numberings meet here. PAL is the button at offset 2, standard 2 in the source
        // record and format 3 in the decoder. NTSC is offset 0, standard 1 and format 1, so a
        // button's offset cannot serve as the record's code.
        EXPECT_TRUE(plat::ui::ClickItem(dialog, IDC_STANDARD_FIRST + 2)); // PAL
        EXPECT_EQ(Dlg_Source.dwVideoStandard, 2u);
        EXPECT_EQ(Info()->source.dwVideoStandard, 1u) << "only the working copy";
        EXPECT_TRUE(plat::ui::ClickItem(dialog, IDOK));
    }));
    EXPECT_EQ(Info()->source.dwVideoStandard, 2u);
    EXPECT_EQ(UserValue(u"VideoStd"), 2);
    // The flag holds 8 for PAL, not 1, so comparing it with TRUE would miss a 625-line standard.
    EXPECT_EQ(Info()->b625Lines, 8);
    // The fraction of the full frame is kept, not the pixel count: 320 x 240 is half of 640 x 480,
    // and half of 768 x 576 is 384 x 288.
    EXPECT_EQ(Info()->format.dwWidth, 384u) << "half of 640 is half of 768";
    EXPECT_EQ(Info()->format.dwHeight, 288u);
    EXPECT_EQ(UserValue(u"Width"), 384);
    EXPECT_EQ(UserValue(u"Height"), 288);
    const auto sources = RequestsOf(kvx::IOCTL_VC_CONFIG_SOURCE);
    ASSERT_EQ(sources.size(), 1u);
    EXPECT_EQ(InputAs<kvx::VC_SourceConfig>(sources[0]).dwVideoStandard, 2u);
    EXPECT_EQ(LastPortCommand(), kvx::kPortProgram) << "the video restarted";
    // Read back from the decoder, because the standard must reach it as well as the record, the
    // settings and the device.
    DWORD format = 0;
    ASSERT_EQ(HwVD_GetTVFormat(&format), 0u);
    EXPECT_EQ(format, 3u) << "the decoder's PAL code";
    EXPECT_TRUE(plat::win32::MessageBoxes().empty());
}

// Without room for any overlay the new standard stays stored and saved, each size tried is saved,
// and the dialog ends with the video stopped.
TEST_F(DialogsTest, SourceOkKeepsTheStandardWhenNoOverlayCanBeMade) {
    OpenAll();
    RecordingDevice::ClearRequests();
    EXPECT_TRUE(RunDialog(externalIn_, [&](HWND dialog) {
        EXPECT_TRUE(plat::ui::ClickItem(dialog, IDC_STANDARD_FIRST + 2));
        // Armed after the standard is chosen, so the failures fall on the surfaces OK tries to
        // make.
        plat::ddraw::FailSurfaceCreations(1000);
        EXPECT_TRUE(plat::ui::ClickItem(dialog, IDOK));
    }));
    plat::ddraw::FailSurfaceCreations(0);
    EXPECT_EQ(Info()->source.dwVideoStandard, 2u);
    EXPECT_EQ(UserValue(u"VideoStd"), 2);
    // 96 is 768 / 8, so the sizes were stepped all the way down from half. The Format dialog's OK,
    // by contrast, saves no size when none fits.
    EXPECT_EQ(UserValue(u"Width"), 96) << "the last size tried";
    // The record and the settings hold PAL, but the device has not been told of it: the source
    // request is not sent when no overlay can be made.
    EXPECT_TRUE(RequestsOf(kvx::IOCTL_VC_CONFIG_SOURCE).empty());
    EXPECT_EQ(LastPortCommand(), kvx::kPortStop);
}

TEST_F(DialogsTest, TheMonitorDialogClampsAndSendsAsTheUserGoes) {
    OpenAll();
    EXPECT_TRUE(RunDialog(externalOut_, [&](HWND dialog) {
        EXPECT_EQ(Text(dialog, IDC_CONTRAST), "223");
        EXPECT_EQ(Text(dialog, IDC_SATURATION), "127");
        EXPECT_EQ(Text(dialog, IDC_BRIGHTNESS), "0");
        EXPECT_EQ(Text(dialog, IDC_HUE), "0");
        EXPECT_TRUE(Enabled(dialog, IDC_HUE));
        for (int id :
             {IDC_BLUE_SPIN, IDC_RED_SPIN, IDC_BLUE, IDC_RED, IDC_CAMERA_LABEL, IDC_AUTO_GAIN}) {
            EXPECT_FALSE(Enabled(dialog, id)) << id;
        }
        // UDM_GETRANGE returns the maximum in the low word and the minimum in the high word. For
        // brightness the minimum of -128 therefore comes back as the 16-bit value 0xFF80.
        EXPECT_EQ(SendDlgItemMessageA(dialog, IDC_CONTRAST_SPIN, UDM_GETRANGE, 0, 0),
                  MAKELONG(511, 0));
        EXPECT_EQ(SendDlgItemMessageA(dialog, IDC_BRIGHTNESS_SPIN, UDM_GETRANGE, 0, 0),
                  MAKELONG(127, static_cast<WORD>(-128)));

        // Done step by step instead of with TypeAndLeave, because the decoder has to be read
        // between typing and leaving. The text is clamped from 600 to 511 at once, while the
        // decoder keeps 223 until the focus moves.
        SetFocus(GetDlgItem(dialog, IDC_CONTRAST));
        plat::ui::TypeText(GetDlgItem(dialog, IDC_CONTRAST), "600");
        EXPECT_EQ(Text(dialog, IDC_CONTRAST), "511") << "at once";
        EXPECT_EQ(DecoderValue(&HwVD_GetContrast), 223) << "not before the edit is left";
        SetFocus(GetDlgItem(dialog, IDOK));
        EXPECT_EQ(DecoderValue(&HwVD_GetContrast), 511);
        TypeAndLeave(dialog, IDC_BRIGHTNESS, "-200");
        EXPECT_EQ(Text(dialog, IDC_BRIGHTNESS), "-128");
        EXPECT_EQ(DecoderValue(&HwVD_GetBrightness), -128);
        // Brightness has a signed range, so -200 stops at its minimum. Saturation is bounded as an
        // unsigned number: -5 counts as a huge value and lands on 255, not on 0.
        TypeAndLeave(dialog, IDC_SATURATION, "-5");
        EXPECT_EQ(Text(dialog, IDC_SATURATION), "255") << "a negative number is above the bound";

        // A drag fills the edit and reaches the decoder at once, with no change of focus needed.
        EXPECT_TRUE(plat::ui::DragTrackbar(GetDlgItem(dialog, IDC_HUE_BAR), 40));
        EXPECT_EQ(Text(dialog, IDC_HUE), "40");
        EXPECT_EQ(DecoderValue(&HwVD_GetHue), 40);

        EXPECT_TRUE(plat::ui::ClickItem(dialog, IDOK));
    }));
    EXPECT_EQ(Info()->display.dwContrast, 511u);
    // The record keeps brightness in an unsigned field, so -128 is stored as 0xFFFFFF80 and has to
    // be cast back before comparing.
    EXPECT_EQ(static_cast<LONG>(Info()->display.dwBrightness), -128);
    EXPECT_EQ(Info()->display.dwHue, 40u);
    EXPECT_EQ(UserValue(u"Contrast"), 511);
    EXPECT_EQ(UserValue(u"Hue"), 40);
}

TEST_F(DialogsTest, MonitorDefaultsThenCancelRestoreTheStoredValues) {
    SetUserValue(u"Contrast", 300);
    SetUserValue(u"Brightness", 20);
    SetUserValue(u"Saturation", 90);
    SetUserValue(u"Hue", 10);
    OpenAll();
    // Both ways of closing run on the same open channels, so the second pass also starts from what
    // the first one restored.
    for (bool cancel : {true, false}) {
        SCOPED_TRACE(cancel ? "Cancel" : "the close box");
        EXPECT_TRUE(RunDialog(externalOut_, [&](HWND dialog) {
            EXPECT_TRUE(plat::ui::ClickItem(dialog, IDC_DEFAULTS));
            EXPECT_EQ(Text(dialog, IDC_CONTRAST), "223");
            // Defaults acts on the decoder at once. Closing without OK must therefore write the
            // stored values back to it, since dropping the dialog's copy would leave 223 in place
            // of 300.
            EXPECT_EQ(DecoderValue(&HwVD_GetContrast), 223);
            EXPECT_EQ(DecoderValue(&HwVD_GetSaturation), 127);
            if (cancel) {
                EXPECT_TRUE(plat::ui::ClickItem(dialog, IDCANCEL));
            } else {
                EXPECT_TRUE(plat::ui::CloseBox(dialog));
            }
        }));
        EXPECT_EQ(DecoderValue(&HwVD_GetContrast), 300);
        EXPECT_EQ(DecoderValue(&HwVD_GetBrightness), 20);
        EXPECT_EQ(DecoderValue(&HwVD_GetSaturation), 90);
        EXPECT_EQ(DecoderValue(&HwVD_GetHue), 10);
        EXPECT_EQ(Info()->display.dwContrast, 300u);
    }
}

TEST_F(DialogsTest, TheMonitorTrackbarsSpanTheirSettingsAndFollowTheValues) {
    // Stored values that differ from the defaults and from the trackbars' default range 0-100.
    SetUserValue(u"Contrast", 300);
    // The settings hold DWORDs, so -20 is stored as its unsigned bit pattern and must come back as
    // a signed number.
    SetUserValue(u"Brightness", static_cast<DWORD>(-20));
    SetUserValue(u"Saturation", 190);
    SetUserValue(u"Hue", 110);
    OpenAll();
    EXPECT_TRUE(RunDialog(externalOut_, [&](HWND dialog) {
        // The settings' ranges, as the up-down controls and the edits bound them.
        const struct {
            int bar;
            LONG minimum, maximum, stored;
        } kBars[] = {{IDC_BRIGHTNESS_BAR, -128, 127, -20},
                     {IDC_CONTRAST_BAR, 0, 511, 300},
                     {IDC_HUE_BAR, 0, 128, 110},
                     {IDC_SATURATION_BAR, 0, 255, 190}};
        // The position is checked together with the limits: a trackbar left at its default range
        // of 0 to 100 could show neither 300 nor -20.
        for (const auto& b : kBars) {
            SCOPED_TRACE(b.bar);
            EXPECT_EQ(SendDlgItemMessageA(dialog, b.bar, TBM_GETRANGEMIN, 0, 0), b.minimum);
            EXPECT_EQ(SendDlgItemMessageA(dialog, b.bar, TBM_GETRANGEMAX, 0, 0), b.maximum);
            EXPECT_EQ(SendDlgItemMessageA(dialog, b.bar, TBM_GETPOS, 0, 0), b.stored);
        }

        // A drag sends the setting's own number: past 100, and up to the range's end.
        EXPECT_TRUE(plat::ui::DragTrackbar(GetDlgItem(dialog, IDC_CONTRAST_BAR), 400));
        EXPECT_EQ(Text(dialog, IDC_CONTRAST), "400");
        EXPECT_EQ(DecoderValue(&HwVD_GetContrast), 400);
        // Dragging past the end stops at the range's maximum, so 600 arrives as 511.
        EXPECT_TRUE(plat::ui::DragTrackbar(GetDlgItem(dialog, IDC_CONTRAST_BAR), 600));
        EXPECT_EQ(DecoderValue(&HwVD_GetContrast), 511);
        EXPECT_TRUE(plat::ui::DragTrackbar(GetDlgItem(dialog, IDC_BRIGHTNESS_BAR), -100));
        EXPECT_EQ(DecoderValue(&HwVD_GetBrightness), -100);

        // The thumb follows a typed number (clamped as the edit is), an arrow and Defaults.
        TypeAndLeave(dialog, IDC_SATURATION, "300");
        // The typed 300 is clamped to 255 in the edit, and the thumb takes the clamped value.
        EXPECT_EQ(SendDlgItemMessageA(dialog, IDC_SATURATION_BAR, TBM_GETPOS, 0, 0), 255);
        EXPECT_TRUE(plat::ui::ClickUpDown(GetDlgItem(dialog, IDC_HUE_SPIN), -1));
        EXPECT_EQ(Text(dialog, IDC_HUE), "109") << "an arrow steps from the value shown";
        EXPECT_EQ(DecoderValue(&HwVD_GetHue), 109);
        EXPECT_EQ(SendDlgItemMessageA(dialog, IDC_HUE_BAR, TBM_GETPOS, 0, 0), 109);
        // The up-down control has to take over the thumb's position. If it kept its own 109, the
        // arrow would give 110 and not 20 + 1 = 21.
        EXPECT_TRUE(plat::ui::DragTrackbar(GetDlgItem(dialog, IDC_HUE_BAR), 20));
        EXPECT_TRUE(plat::ui::ClickUpDown(GetDlgItem(dialog, IDC_HUE_SPIN), 1));
        EXPECT_EQ(DecoderValue(&HwVD_GetHue), 21) << "and from the thumb's";
        EXPECT_TRUE(plat::ui::ClickItem(dialog, IDC_DEFAULTS));
        // Defaults has to move the thumbs as well as the edits and the decoder, or the next arrow
        // or drag would start from a stale position.
        EXPECT_EQ(SendDlgItemMessageA(dialog, IDC_CONTRAST_BAR, TBM_GETPOS, 0, 0), 223);
        EXPECT_EQ(SendDlgItemMessageA(dialog, IDC_BRIGHTNESS_BAR, TBM_GETPOS, 0, 0), 0);
        EXPECT_TRUE(plat::ui::ClickItem(dialog, IDCANCEL));
    }));
}

TEST_F(DialogsTest, TheMonitorDialogHasNoHueOn625Lines) {
    SetUserValue(u"VideoStd", 2);
    OpenAll();
    Board().ClearI2cLog();
    EXPECT_TRUE(RunDialog(externalOut_, [&](HWND dialog) {
        // Standard 2 is PAL, for which hue cannot be set, so the edit, its arrows and its trackbar
        // are disabled together.
        EXPECT_FALSE(Enabled(dialog, IDC_HUE));
        EXPECT_FALSE(Enabled(dialog, IDC_HUE_SPIN));
        EXPECT_FALSE(Enabled(dialog, IDC_HUE_BAR));
        // The hue edit is left empty, not filled with 0, while contrast still shows its default of
        // 223: only the hue is withheld.
        EXPECT_EQ(Text(dialog, IDC_HUE), "");
        EXPECT_EQ(Text(dialog, IDC_CONTRAST), "223");
        EXPECT_TRUE(plat::ui::ClickItem(dialog, IDCANCEL));
    }));
}

} // namespace
} // namespace kvxtest
