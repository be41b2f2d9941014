// The demo's Video for Windows part; see vfw_host.h.
#include "tools/demo/vfw_host.h"

#include <cstdio>

#include "capture/resources/kvxcapres.h"
#include "capture/user/channel.h"
#include "platform/kernel/system.h"
#include "platform/mmsystem/vfw.h"
#include "platform/ui/automation.h"
#include "platform/win32/messagebox.h"
#include "tools/demo/panel.h"

namespace demo {

namespace {

// Plays a capture application against the kvxcap32 driver: three channels are opened on one DLL,
// driven by driver messages and closed again. OpenChannel supplies the handles that PrintCaps,
// ShowDialog and RunCaptureHost send their messages to. The channels share one board record,
// pBoardInfo, which is read only while they are open and must be null once the last is closed. A
// failed check lowers the result but does not stop the later steps, except that no messages are
// sent unless all three channels opened.
HDRVR OpenChannel(DWORD channel, const char* name) {
    VIDEO_OPEN_PARMS parms{};
    parms.dwSize = sizeof parms;
    parms.fccType = kFourCCVideoCapture;
    parms.dwVersion = VIDEOAPIVERSION;
    parms.dwFlags = channel;
    // The parameters travel as the last argument's pointer and the driver's error comes back in
    // the same structure, so dwError is read only after the call. A null handle means the channel
    // was refused.
    HDRVR driver = OpenDriver(u"kvxcap32.dll", nullptr, reinterpret_cast<LPARAM>(&parms));
    std::printf("  %s: %s (dwError %lu)\n", name, driver ? "open" : "REFUSED",
                static_cast<unsigned long>(parms.dwError));
    return driver;
}

void PrintCaps(HDRVR driver, const char* name) {
    // Zeroed because the message's result is not checked: if the driver writes nothing, the line
    // prints zeros.
    CHANNEL_CAPS caps{};
    SendDriverMessage(driver, DVM_GET_CHANNEL_CAPS, reinterpret_cast<LPARAM>(&caps), sizeof caps);
    std::printf("  %s: capabilities 0x%lX, source modulus %lu x %lu, destination modulus %lu x "
                "%lu\n",
                name, static_cast<unsigned long>(caps.dwFlags),
                static_cast<unsigned long>(caps.dwSrcRectWidthMod),
                static_cast<unsigned long>(caps.dwSrcRectHeightMod),
                static_cast<unsigned long>(caps.dwDstRectWidthMod),
                static_cast<unsigned long>(caps.dwDstRectHeightMod));
}

// The channel's dialog, written as the screen shows it, then cancelled.
bool ShowDialog(HDRVR driver, const char* name, const std::string& path) {
    // Stays false if the script never runs, so a dialog that did not appear fails even when the
    // driver answers DV_ERR_OK.
    bool written = false;
    // The script must be queued before DVM_DIALOG is sent, because that call returns only when the
    // modal dialog has ended. It runs inside the call, while the locals it captures by reference
    // are still alive. The picture is written before the cancel is posted, as the window is gone
    // afterwards.
    plat::ui::PushModalScript([&](HWND dialog) {
        written = WriteWindow(dialog, path);
        PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
        plat::ui::DeliverPostedMessages();
    });
    const LRESULT shown = SendDriverMessage(driver, DVM_DIALOG, 0, 0);
    std::printf("  the %s dialog: %ld\n", name, static_cast<long>(shown));
    return shown == DV_ERR_OK && written;
}

} // namespace

bool RunCaptureHost(board::Board& board, const std::string& pngPrefix) {
    std::printf("a capture application drives kvxcap32 through the driver manager:\n");
    kvxcap32::RegisterImage();
    kvxcapres::RegisterLibrary();
    const plat::ProcessId pid = plat::CreateProcess(false);
    bool ok = true;
    {
        plat::ProcessScope scope(pid);
        HDRVR in = OpenChannel(VIDEO_EXTERNALIN, "external in");
        HDRVR out = OpenChannel(VIDEO_EXTERNALOUT, "external out");
        HDRVR video = OpenChannel(VIDEO_IN, "video in");
        // All three are needed for the messages below; if one was refused, those that did open are
        // still closed at the end.
        ok = in && out && video;
        if (ok) {
            const kvxcap32::BoardInfo* b = kvxcap32::pBoardInfo;
            std::printf("  the shared record: %lu references, bus type %lu, packet buffers in %s "
                        "mapped into the process, decoder's line system %u lines\n",
                        static_cast<unsigned long>(b->lReferences),
                        static_cast<unsigned long>(kvxcap32::chmode),
                        kvxcap32::chmode == 1 ? "bus-interface memory" : "AGP memory",
                        board.Decoder().LineSystem());
            PrintCaps(in, "external in");
            PrintCaps(out, "external out");
            PrintCaps(video, "video in");

            BITMAPINFOHEADER header{};
            header.biSize = sizeof header;
            header.biWidth = 320;
            header.biHeight = 240;
            header.biPlanes = 1;
            header.biBitCount = 16;
            header.biCompression = kvx::kFourCCYuy2;
            // YUY2 takes two bytes a pixel, which gives 320 * 240 * 2 = 153600 bytes and matches
            // the 16 bits above.
            header.biSizeImage = 320 * 240 * 2;
            DWORD unused = 0;
            // The format goes in as the first data block with its size; the second block is empty.
            // The first member needs an address for a returned value, which is not used here.
            VIDEOCONFIGPARMS parms{&unused, &header, sizeof header, nullptr, 0};
            const LRESULT format = SendDriverMessage(video, DVM_FORMAT, VIDEO_CONFIGURE_SET,
                                                     reinterpret_cast<LPARAM>(&parms));
            // Starts at zero, so a request that fills in nothing leaves right at 0 and fails the
            // width check below. The height is printed but not checked.
            RECTL nominal{};
            SendDriverMessage(video, DVM_SRC_RECT, reinterpret_cast<LPARAM>(&nominal),
                              VIDEO_CONFIGURE_GET | VIDEO_CONFIGURE_NOMINAL);
            std::printf("  DVM_FORMAT YUY2 320x240: %ld; nominal source %ldx%ld\n",
                        static_cast<long>(format), static_cast<long>(nominal.right),
                        static_cast<long>(nominal.bottom));
            ok = format == DV_ERR_OK && nominal.right == 320;

            // 384 - 64 = 320 and 288 - 48 = 240, so the overlay has the size of the format set
            // above and needs no scaling.
            RECTL dest{64, 48, 384, 288};
            const LRESULT placed = SendDriverMessage(
                out, DVM_DST_RECT, reinterpret_cast<LPARAM>(&dest), VIDEO_CONFIGURE_SET);
            const LRESULT shown = SendDriverMessage(out, DVM_STREAM_INIT, 0, 0);
            std::printf("  overlay placed at (64, 48)-(384, 288): %ld; shown: %ld (%s)\n",
                        static_cast<long>(placed), static_cast<long>(shown),
                        shown == DV_ERR_OK ? "colour-keyed"
                                           : "no overlay surfaces without DirectDraw");
            // Only the placement counts towards the result; the answer to showing the overlay is
            // printed and may be a refusal.
            ok = ok && placed == DV_ERR_OK;
            SendDriverMessage(out, DVM_STREAM_FINI, 0, 0);

            // 33333 microseconds a frame is about 30 frames a second. CALLBACK_NULL asks for no
            // notification, so the stream is checked by its messages' answers alone.
            VIDEO_STREAM_INIT_PARMS init{33333, 0, 0, CALLBACK_NULL, 0};
            const LRESULT started =
                SendDriverMessage(video, DVM_STREAM_INIT, reinterpret_cast<LPARAM>(&init), 0);
            MMTIME position{};
            // The position is asked between init and fini, while the stream exists.
            const LRESULT where =
                SendDriverMessage(video, DVM_STREAM_GETPOSITION,
                                  reinterpret_cast<LPARAM>(&position), sizeof position);
            const LRESULT ended = SendDriverMessage(video, DVM_STREAM_FINI, 0, 0);
            std::printf("  video-in stream: init %ld, position %ld (%lu ms), fini %ld\n",
                        static_cast<long>(started), static_cast<long>(where),
                        static_cast<unsigned long>(position.u.ms), static_cast<long>(ended));
            ok = ok && started == DV_ERR_OK && where == DV_ERR_OK && ended == DV_ERR_OK;
            // ShowDialog stands left of && so that each dialog is shown and written even after an
            // earlier failure.
            ok = ShowDialog(in, "Source", pngPrefix + "_dialog_source.png") && ok;
            ok = ShowDialog(out, "Monitor", pngPrefix + "_dialog_monitor.png") && ok;
            ok = ShowDialog(video, "Format", pngPrefix + "_dialog_format.png") && ok;
        }
        // Closes in the reverse of the opening order and skips channels that were refused.
        for (HDRVR driver : {video, out, in}) {
            if (driver != nullptr) {
                CloseDriver(driver, 0, 0);
            }
        }
        std::printf("  channels closed: the shared record %s, %zu message box(es)\n",
                    kvxcap32::pBoardInfo == nullptr ? "freed" : "LEFT",
                    plat::win32::MessageBoxes().size());
        // Checked after the last close, when no channel should hold the shared record any more.
        // The number of message boxes is printed but does not affect the result.
        ok = ok && kvxcap32::pBoardInfo == nullptr;
    }
    // The process scope ended with the block above, so the process is no longer the current one
    // when it is destroyed.
    plat::DestroyProcess(pid);
    kvxcapres::UnregisterLibrary();
    return ok;
}

} // namespace demo
