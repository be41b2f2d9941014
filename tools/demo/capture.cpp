// The demo's capture part; see capture.h.
#include "tools/demo/capture.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "board/overlay.h"
#include "board/scanout.h"
#include "capture/resources/kvxcapres.h"
#include "capture/user/channel.h"
#include "capture/user/decoder.h"
#include "capture/user/resource_ids.h"
#include "platform/ddraw/ddraw.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/system.h"
#include "platform/mmsystem/vfw.h"
#include "platform/ntddk/iomanager.h"
#include "platform/ui/automation.h"
#include "platform/ui/controls.h"
#include "platform/ui/user.h"
#include "platform/win32/messagebox.h"
#include "tools/demo/panel.h"

namespace demo {

namespace {

constexpr int kStreamedFrames = 8;
constexpr std::uint32_t kFrameBytes = 2 * kCaptureWidth * kCaptureHeight;
// The overlay's window on the desktop, in screen coordinates: twice the capture size where the
// desktop has room for it, else the capture size.
RECTL OverlayWindow() {
    HDC screen = GetDC(nullptr);
    const int width = GetDeviceCaps(screen, HORZRES);
    const int height = GetDeviceCaps(screen, VERTRES);
    ReleaseDC(nullptr, screen);
    const LONG scale = width >= 64 + 2 * static_cast<int>(kCaptureWidth) &&
                               height >= 48 + 2 * static_cast<int>(kCaptureHeight)
                           ? 2
                           : 1;
    return RECTL{64, 48, 64 + scale * static_cast<LONG>(kCaptureWidth),
                 48 + scale * static_cast<LONG>(kCaptureHeight)};
}

// YUY2 to 0x00RRGGBB by the board's own conversion, the one its overlay shows: the saved frames
// and the overlay agree pixel for pixel.
std::vector<std::uint32_t> ToRgb(const std::uint8_t* frame) {
    std::vector<std::uint32_t> pixels(std::size_t(kCaptureWidth) * kCaptureHeight);
    for (std::uint32_t i = 0; i < kCaptureWidth * kCaptureHeight; ++i) {
        const std::uint8_t* pair = frame + (i & ~1u) * 2;
        pixels[i] = board::Yuy2ToRgb(frame[2 * i], pair[1], pair[3]);
    }
    return pixels;
}

std::uint32_t FieldOf(const std::uint8_t* frame) {
    return board::TestPicture::DecodeNumber(frame);
}

bool WriteFrame(const std::string& path, const std::uint8_t* frame) {
    const bool ok = board::ScanOut::WritePng(path, ToRgb(frame), kCaptureWidth, kCaptureHeight);
    std::printf("  %s: field %u%s\n", path.c_str(), FieldOf(frame), ok ? "" : " (NOT WRITTEN)");
    return ok;
}

const char* InputName(int input) {
    switch (input) {
    case kvxcap32::kInputComposite:
        return "composite";
    case kvxcap32::kInputLumaChroma:
        return "luma/chroma";
    case kvxcap32::kInputComposite2:
        return "second composite";
    case kvxcap32::kInputTunerCable:
        return "tuner, cable channels";
    case kvxcap32::kInputTunerBroadcast:
        return "tuner, broadcast channels";
    default:
        return "unknown";
    }
}

HDRVR OpenChannel(DWORD channel, const char* name) {
    VIDEO_OPEN_PARMS parms{};
    parms.dwSize = sizeof parms;
    parms.fccType = kFourCCVideoCapture;
    parms.dwVersion = VIDEOAPIVERSION;
    parms.dwFlags = channel;
    HDRVR driver = OpenDriver(u"kvxcap32.dll", nullptr, reinterpret_cast<LPARAM>(&parms));
    std::printf("  %s: %s (dwError %lu)\n", name, driver ? "open" : "REFUSED",
                static_cast<unsigned long>(parms.dwError));
    return driver;
}

LRESULT Send(HDRVR driver, UINT message, const void* p1, LPARAM p2 = 0) {
    return SendDriverMessage(driver, message, reinterpret_cast<LPARAM>(p1), p2);
}

void PrintCaps(HDRVR driver, const char* name) {
    CHANNEL_CAPS caps{};
    Send(driver, DVM_GET_CHANNEL_CAPS, &caps, sizeof caps);
    std::printf("  %s: capabilities 0x%lX, source modulus %lu x %lu, destination modulus %lu x "
                "%lu\n",
                name, static_cast<unsigned long>(caps.dwFlags),
                static_cast<unsigned long>(caps.dwSrcRectWidthMod),
                static_cast<unsigned long>(caps.dwSrcRectHeightMod),
                static_cast<unsigned long>(caps.dwDstRectWidthMod),
                static_cast<unsigned long>(caps.dwDstRectHeightMod));
}

// The channel's dialog, written as the screen shows it, then left with `finish` (Cancel unless
// the caller's script does more).
bool ShowDialog(HDRVR driver, const char* name, const std::string& path,
                const std::function<void(HWND)>& finish = nullptr) {
    bool written = false;
    plat::ui::PushModalScript([&](HWND dialog) {
        if (finish) {
            finish(dialog);
        }
        written = WriteWindow(dialog, path);
        plat::ui::ClickItem(dialog, IDCANCEL);
    });
    const LRESULT shown = SendDriverMessage(driver, DVM_DIALOG, 0, 0);
    std::printf("  the %s dialog: %ld\n", name, static_cast<long>(shown));
    return shown == DV_ERR_OK && written;
}

// The user's choice of input and channel in the Source dialog (which acts on the decoder and the
// tuner at once); false when the tuner did not lock on the channel asked for.
bool ChooseSource(board::Board& board, HDRVR externalIn, const CaptureOptions& options,
                  const std::string& path) {
    constexpr struct {
        int input;
        WORD button;
    } kButtons[] = {{0, kvxcap32::IDC_INPUT_COMPOSITE},
                    {1, kvxcap32::IDC_INPUT_SVIDEO},
                    {2, kvxcap32::IDC_INPUT_COMPOSITE2},
                    {5, kvxcap32::IDC_INPUT_TUNER_BROADCAST},
                    {4, kvxcap32::IDC_INPUT_TUNER_CABLE}};
    WORD button = 0;
    for (const auto& b : kButtons) {
        if (b.input == options.input) {
            button = b.button;
        }
    }
    const bool shown = ShowDialog(externalIn, "Source", path, [&](HWND dialog) {
        plat::ui::ClickItem(dialog, button);
        if (options.channel >= 0) {
            HWND edit = GetDlgItem(dialog, kvxcap32::IDC_CHANNEL);
            SetFocus(edit);
            plat::ui::TypeText(edit, std::to_string(options.channel));
            SetFocus(GetDlgItem(dialog, IDOK)); // leaving the edit tunes the channel
        }
    });
    std::printf("  input %d (%s)%s\n", options.input, InputName(options.input),
                button != 0 ? "" : " UNKNOWN");
    bool ok = shown && button != 0;
    if (options.channel >= 0) {
        const bool locked = board.Tuner().Locked();
        std::printf("  tuner: channel %d (%s plan): %s, vision carrier %.2f MHz\n", options.channel,
                    options.input == kvxcap32::kInputTunerCable ? "cable" : "broadcast",
                    locked ? "locked" : "NO LOCK", board.Tuner().VisionCarrierKhz() / 1000.0);
        ok = ok && locked;
    }
    return ok;
}

// The stream's client: every frame the driver returns is counted and handed straight back until
// the stream stops, the first ones kept; skips are reported.
struct StreamClient {
    HDRVR video = nullptr;
    std::atomic<int> frames{0};     // every filled buffer that came back
    std::atomic<int> handedBack{0}; // buffers added again from the callback
    std::atomic<DWORD> skipped{0};
    // Written on the driver's worker only, read once it has ended: the fields of the frames in
    // order, and the first and the last frame (their buffers are filled again).
    std::vector<std::uint32_t> fields;
    std::vector<std::uint8_t> first, last;
};
StreamClient gClient;

void StreamCallback(HDRVR, UINT message, DWORD_PTR, DWORD_PTR parameter, DWORD_PTR) {
    if (message == MM_DRVM_ERROR) {
        gClient.skipped = static_cast<DWORD>(parameter);
        return;
    }
    if (message != MM_DRVM_DATA) {
        return;
    }
    auto* header = reinterpret_cast<LPVIDEOHDR>(parameter);
    if ((header->dwFlags & VHDR_KEYFRAME) == 0) {
        return; // returned unfilled by the reset
    }
    if (gClient.frames < kStreamedFrames) {
        gClient.fields.push_back(FieldOf(header->lpData));
        (gClient.first.empty() ? gClient.first : gClient.last)
            .assign(header->lpData, header->lpData + kFrameBytes);
    }
    // Handed back until the stream stops, as a capture application does: fields that pass before
    // the stop find a buffer.
    header->dwFlags = 0;
    Send(gClient.video, DVM_STREAM_ADDBUFFER, header, sizeof *header); // on the worker
    ++gClient.handedBack;
    ++gClient.frames;
}

// Moves the clock field by field until enough frames came back (or 400 fields passed). A field
// moves only once the device holds both of the client's buffers again: a filled one must have
// reached the client through the driver's worker, been handed back and been sent to the device
// again. `held` is the count of requests pending at the I/O manager while it does (the two
// buffers and the worker's wait-error request); the drawing beside it sends none. So the demo
// never runs ahead of the worker, as real fields, milliseconds apart, never do.
void RunFields(board::Board& board, ULONG held) {
    const plat::ClockTime field =
        plat::ClockTime{board.FieldMicroseconds()} * plat::kTicksPerMicrosecond;
    auto wait = [](const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::yield();
        }
    };
    for (int n = 0; n < 400 && gClient.frames < kStreamedFrames; ++n) {
        wait([held] { return plat::PendingRequestCount() >= held; });
        // A field may be ending on another thread that moved the clock (a waiting thread lets it
        // run): the next move counts only once that field is done.
        const std::uint64_t fields = board.VideoFields();
        plat::ClockAdvance(field);
        wait([&] { return board.VideoFields() != fields; });
    }
}

// The video-in stream: two buffers, each handed back by the callback as soon as it returns
// filled, while kvxdisp draws the desktop again.
bool Stream(board::Board& board, HDRVR video, const std::string& pngPrefix,
            const std::function<bool()>& draw) {
    LPVIDEOHDR headers[2];
    for (LPVIDEOHDR& header : headers) {
        header = static_cast<LPVIDEOHDR>(plat::ProcessVirtualAlloc(sizeof(VIDEOHDR)));
        header->lpData = static_cast<BYTE*>(plat::ProcessVirtualAlloc(kFrameBytes));
        header->dwBufferLength = kFrameBytes;
    }
    gClient.video = video;
    gClient.frames = 0;
    gClient.handedBack = 0;
    gClient.skipped = 0;
    gClient.fields.clear();
    gClient.first.clear();
    gClient.last.clear();
    // The requests the stream keeps at the device: two buffers and a wait-error request.
    const ULONG held = plat::PendingRequestCount() + 3;
    VIDEO_STREAM_INIT_PARMS init{33333, reinterpret_cast<DWORD_PTR>(&StreamCallback), 0,
                                 CALLBACK_FUNCTION, reinterpret_cast<DWORD_PTR>(video)};
    bool ok = Send(video, DVM_STREAM_INIT, &init) == DV_ERR_OK;
    for (LPVIDEOHDR header : headers) {
        ok = ok && Send(video, DVM_STREAM_ADDBUFFER, header, sizeof *header) == DV_ERR_OK;
    }
    ok = ok && Send(video, DVM_STREAM_START, nullptr) == DV_ERR_OK;
    bool drawn = true;
    std::thread drawing;
    if (ok) {
        drawing = std::thread([&] { drawn = draw(); });
        RunFields(board, held);
    }
    MMTIME position{};
    Send(video, DVM_STREAM_GETPOSITION, &position, sizeof position);
    ok = Send(video, DVM_STREAM_STOP, nullptr) == DV_ERR_OK && ok;
    if (drawing.joinable()) {
        drawing.join();
    }
    ok = Send(video, DVM_STREAM_RESET, nullptr) == DV_ERR_OK && ok;
    DWORD error = 0, skips = 0;
    Send(video, DVM_STREAM_GETERROR, &error, reinterpret_cast<LPARAM>(&skips));
    ok = Send(video, DVM_STREAM_FINI, nullptr) == DV_ERR_OK && ok;
    // The frames kept (those that came after them until the stop were handed back unread).
    const int delivered = static_cast<int>(gClient.fields.size());
    std::printf("  streamed %d frames through the video-in channel (two buffers in flight, each "
                "handed back from the callback) in %u ms of stream time while kvxdisp drew (%s); "
                "%u frames skipped; stream errors on the board: %zu\n",
                delivered, position.u.ms, drawn ? "drawing done" : "drawing FAILED",
                static_cast<unsigned>(std::max<DWORD>(skips, gClient.skipped)),
                board.StreamErrors().size());
    if (!gClient.fields.empty()) {
        std::printf("  fields of the frames:");
        for (std::uint32_t f : gClient.fields) {
            std::printf(" %u", f);
        }
        std::printf("\n");
    }
    ok = ok && drawn && delivered == kStreamedFrames && board.StreamErrors().empty();
    if (delivered > 0) {
        ok = WriteFrame(pngPrefix + "_frame1.png", gClient.first.data()) && ok;
    }
    if (delivered > 1) {
        ok = WriteFrame(pngPrefix + "_frame" + std::to_string(delivered) + ".png",
                        gClient.last.data()) &&
             ok;
    }

    // One more frame, copied by the processor from the capture surface.
    headers[0]->dwFlags = 0;
    const bool single = Send(video, DVM_FRAME, headers[0], sizeof(VIDEOHDR)) == DV_ERR_OK &&
                        (headers[0]->dwFlags & VHDR_DONE) != 0;
    std::printf("  DVM_FRAME took a frame: %s\n", single ? "yes" : "NO");
    ok = single && WriteFrame(pngPrefix + "_single.png", headers[0]->lpData) && ok;
    for (LPVIDEOHDR h : headers) {
        plat::ProcessVirtualFree(h->lpData);
        plat::ProcessVirtualFree(h);
    }
    return ok;
}

// The destination key where the overlay's window lies on the desktop, as the window shows it: the
// host paints the key into its window (DVM_UPDATE, which also starts the video), and the window's
// pixels on the screen are the primary surface's.
bool PaintKey(HDRVR out, HWND window, RECTL area) {
    HDC dc = GetDC(window);
    const bool updated = Send(out, DVM_UPDATE, window, reinterpret_cast<LPARAM>(dc)) == DV_ERR_OK;
    ReleaseDC(window, dc);
    IDirectDraw* directDraw = nullptr;
    if (!updated || DirectDrawCreate(nullptr, &directDraw, nullptr) != DD_OK) {
        return false;
    }
    DDSURFACEDESC mode{};
    mode.dwSize = sizeof mode;
    DDSURFACEDESC desc{};
    desc.dwSize = sizeof desc;
    desc.dwFlags = DDSD_CAPS;
    desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
    IDirectDrawSurface* primary = nullptr;
    bool painted = directDraw->SetCooperativeLevel(nullptr, DDSCL_NORMAL) == DD_OK &&
                   directDraw->GetDisplayMode(&mode) == DD_OK &&
                   directDraw->CreateSurface(&desc, &primary, nullptr) == DD_OK;
    if (painted) {
        DDBLTFX fx{};
        fx.dwSize = sizeof fx;
        fx.dwFillColor = kvxcap32::ColourKey(mode.ddpfPixelFormat.dwRGBBitCount);
        painted = primary->Blt(&area, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx) == DD_OK;
        primary->Release();
    }
    directDraw->Release();
    return painted;
}

// The overlay shown in its window on the desktop, the desktop written with it.
bool ShowOverlay(board::Board& board, HDRVR out, const std::string& pngPrefix) {
    RECTL source{0, 0, static_cast<LONG>(kCaptureWidth), static_cast<LONG>(kCaptureHeight)};
    const RECTL window = OverlayWindow();
    RECTL dest = window;
    bool ok = Send(out, DVM_SRC_RECT, &source, VIDEO_CONFIGURE_SET) == DV_ERR_OK &&
              Send(out, DVM_DST_RECT, &dest, VIDEO_CONFIGURE_SET) == DV_ERR_OK;
    const LRESULT shown = Send(out, DVM_STREAM_INIT, nullptr);
    HWND host = CreateWindowExA(0, WC_STATICA, "capture", WS_POPUP | WS_VISIBLE, window.left,
                                window.top, window.right - window.left, window.bottom - window.top,
                                nullptr, nullptr, nullptr, nullptr);
    const bool keyed = host != nullptr && PaintKey(out, host, window);
    std::printf("  overlay of %ux%u shown in the window (%ld, %ld)-(%ld, %ld): %ld, colour key "
                "painted: %s\n",
                kCaptureWidth, kCaptureHeight, static_cast<long>(dest.left),
                static_cast<long>(dest.top), static_cast<long>(dest.right),
                static_cast<long>(dest.bottom), static_cast<long>(shown), keyed ? "yes" : "NO");
    // A few fields, so that the surfaces hold the picture the overlay shows.
    const plat::ClockTime field =
        plat::ClockTime{board.FieldMicroseconds()} * plat::kTicksPerMicrosecond;
    for (int n = 0; n < 4; ++n) {
        plat::ClockAdvance(field);
    }
    board.RunUntilIdle();
    const std::string path = pngPrefix + "_desktop.png";
    const bool written = board.WritePng(path);
    std::printf("  %s: the desktop with the overlay%s\n", path.c_str(),
                written ? "" : " (NOT WRITTEN)");
    if (host != nullptr) {
        DestroyWindow(host);
    }
    return ok && shown == DV_ERR_OK && keyed && written;
}

bool SetFormat(HDRVR video) {
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = kCaptureWidth;
    header.biHeight = kCaptureHeight;
    header.biPlanes = 1;
    header.biBitCount = 16;
    header.biCompression = kvx::kFourCCYuy2;
    header.biSizeImage = kFrameBytes;
    DWORD unused = 0;
    VIDEOCONFIGPARMS parms{&unused, &header, sizeof header, nullptr, 0};
    const LRESULT format =
        SendDriverMessage(video, DVM_FORMAT, VIDEO_CONFIGURE_SET, reinterpret_cast<LPARAM>(&parms));
    std::printf("  DVM_FORMAT YUY2 %ux%u: %ld\n", kCaptureWidth, kCaptureHeight,
                static_cast<long>(format));
    return format == DV_ERR_OK;
}

// The capture application's part, with the three channels open.
bool Capture(board::Board& board, HDRVR in, HDRVR out, HDRVR video, const std::string& pngPrefix,
             const std::function<bool()>& draw, const CaptureOptions& options) {
    const kvxcap32::BoardInfo* b = kvxcap32::pBoardInfo;
    std::printf("  the shared record: %lu references, bus type %lu (packet buffers in %s, mapped "
                "into the process), capture surfaces at 0x%08lX and 0x%08lX in video memory\n",
                static_cast<unsigned long>(b->lReferences),
                static_cast<unsigned long>(kvxcap32::chmode),
                kvxcap32::chmode == 1 ? "bus-interface memory" : "AGP memory",
                static_cast<unsigned long>(b->dwSurfaceAddress1),
                static_cast<unsigned long>(b->dwSurfaceAddress2));
    PrintCaps(in, "external in");
    PrintCaps(out, "external out");
    PrintCaps(video, "video in");
    bool ok = ChooseSource(board, in, options, pngPrefix + "_dialog_source.png");
    ok = SetFormat(video) && ok;
    ok = ok && Stream(board, video, pngPrefix, draw);
    ok = ok && ShowOverlay(board, out, pngPrefix);
    const LRESULT hidden = Send(out, DVM_STREAM_FINI, nullptr);
    std::printf("  overlay hidden: %ld\n", static_cast<long>(hidden));
    ok = ok && hidden == DV_ERR_OK;
    ok = ShowDialog(out, "Monitor", pngPrefix + "_dialog_monitor.png") && ok;
    ok = ShowDialog(video, "Format", pngPrefix + "_dialog_format.png") && ok;
    return ok;
}

} // namespace

bool RunCapture(board::Board& board, const std::string& pngPrefix,
                const std::function<bool()>& draw, const CaptureOptions& options) {
    std::printf("a capture application drives kvxcap32 through the driver manager:\n");
    kvxcap32::RegisterImage();
    kvxcapres::RegisterLibrary();
    const plat::ProcessId pid = plat::CreateProcess(false);
    bool ok = false;
    {
        plat::ProcessScope scope(pid);
        HDRVR in = OpenChannel(VIDEO_EXTERNALIN, "external in");
        HDRVR out = OpenChannel(VIDEO_EXTERNALOUT, "external out");
        HDRVR video = OpenChannel(VIDEO_IN, "video in");
        ok = in && out && video && Capture(board, in, out, video, pngPrefix, draw, options);
        for (HDRVR driver : {video, out, in}) {
            if (driver != nullptr) {
                CloseDriver(driver, 0, 0);
            }
        }
        const std::size_t boxes = plat::win32::MessageBoxes().size();
        std::printf("  channels closed: the shared record %s, %zu message box(es)\n",
                    kvxcap32::pBoardInfo == nullptr ? "freed" : "LEFT", boxes);
        ok = ok && kvxcap32::pBoardInfo == nullptr && boxes == 0;
    }
    plat::DestroyProcess(pid);
    kvxcapres::UnregisterLibrary();
    return ok;
}

} // namespace demo
