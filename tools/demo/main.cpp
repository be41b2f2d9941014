// The demo: boots the display driver on the emulated board in a chosen mode and DMA mode, gives
// an 8 bpp device its palette as GDI does, draws a test desktop through the driver's drawing entry
// points (desktop.cpp), reports how much of it the blitter drew, lists the modes the driver
// offers, starts the I2C and capture kernel drivers as services and uses the I2C bus from user
// processes while the desktop is drawn again, captures video frames through the capture driver
// into PNG files while the desktop is drawn once more (kernel_drivers.cpp, capture.cpp), hands
// the device to the system and back, runs an OpenGL client that paints colour bands into its
// window's back buffer through kvxapi and the 3D queue and swaps it onto the desktop, or with
// --flip flips a window that fills the screen through its three buffers (gl_client.cpp), with
// --ddraw flips a DirectDraw primary chain and shows a YUY2 colour-bar overlay in a keyed window
// over the desktop (directdraw.cpp), sets
// the hardware pointer (an arrow) and, with --gamma, a brightening gamma ramp through the vendor
// escape, with --tvout switches the TV output on at the desktop mode through the TV-output server
// and prints what the encoder and the CRTC received (tvout.cpp), with --panel opens the Display
// properties with the control panel's pages and writes each page and dialog as a PNG image
// (panel.cpp), writes the board's scan-out to a PNG file, and shuts the device down again,
// checking that the drivers left nothing allocated in the kernel pool and no engine surface or
// palette behind.
//
//   kvxdemo [--mode WxHxBPP] [--dma 0|1] [--gamma] [--tvout] [--panel] [--flip] [--ddraw]
//           [--input N] [--channel N] [--out FILE]
//
// --tvout and --panel without --mode run at 640x480x16, a desktop the TV timing is made for.
// --input chooses the video decoder's input for the capture (0 composite, 1 luma/chroma, 2 second
// composite, 4 tuner on the cable plan, 5 tuner on the broadcast plan) and --channel tunes the
// tuner to a channel of that plan before the capture streams.
#include <array>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "board/board.h"
#include "display/DAV9.h"
#include "display/display.h"
#include "display/drv.h"
#include "platform/kernel/system.h"
#include "platform/wm/harness.h"
#include "tools/demo/canvas.h"
#include "tools/demo/desktop.h"
#include "tools/demo/directdraw.h"
#include "tools/demo/gl_client.h"
#include "tools/demo/kernel_drivers.h"
#include "tools/demo/panel.h"
#include "tools/demo/pointer.h"
#include "tools/demo/tvout.h"

namespace {

struct Options {
    ULONG width = 1024;
    ULONG height = 768;
    ULONG bpp = 16;
    ULONG dma = 0;
    bool gamma = false;
    bool tvout = false;
    bool flip = false;
    bool panel = false;
    bool ddraw = false;
    bool modeGiven = false;
    std::string out = "desktop.png";
    demo::CaptureOptions capture;
};

// The gamma of the --gamma ramp: brightens the mid-tones.
constexpr double kDemoGamma = 1.6;

bool ParseOptions(int argc, char** argv, Options* options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--gamma") {
            options->gamma = true;
            continue;
        }
        if (arg == "--tvout") {
            options->tvout = true;
            continue;
        }
        if (arg == "--ddraw") {
            options->ddraw = true;
            continue;
        }
        if (arg == "--flip") {
            options->flip = true;
            continue;
        }
        if (arg == "--panel") {
            options->panel = true;
            continue;
        }
        if (i + 1 >= argc)
            return false;
        const char* value = argv[++i];
        if (arg == "--mode") {
            unsigned w = 0, h = 0, b = 0;
            if (std::sscanf(value, "%ux%ux%u", &w, &h, &b) != 3)
                return false;
            options->width = w;
            options->height = h;
            options->bpp = b;
            options->modeGiven = true;
        } else if (arg == "--dma") {
            options->dma = static_cast<ULONG>(std::strtoul(value, nullptr, 10));
            if (options->dma > 1)
                return false;
        } else if (arg == "--out") {
            options->out = value;
        } else if (arg == "--input") {
            options->capture.input = static_cast<int>(std::strtoul(value, nullptr, 10));
        } else if (arg == "--channel") {
            options->capture.channel = static_cast<int>(std::strtoul(value, nullptr, 10));
        } else {
            return false;
        }
    }
    if ((options->tvout || options->panel) && !options->modeGiven) {
        options->width = 640;
        options->height = 480;
        options->bpp = 16;
    }
    return true;
}

// ---- the run --------------------------------------------------------------------------------

void ListModes(const plat::wm::DisplayDriver& driver, HANDLE miniport) {
    const ULONG bytes = driver.GetModes(miniport, 0, nullptr);
    std::vector<DEVMODEW> modes(bytes / sizeof(DEVMODEW));
    const ULONG written = driver.GetModes(
        miniport, static_cast<ULONG>(modes.size() * sizeof(DEVMODEW)), modes.data());
    std::printf("modes (%lu):\n", static_cast<unsigned long>(written / sizeof(DEVMODEW)));
    for (ULONG i = 0; i < written / sizeof(DEVMODEW); ++i) {
        const DEVMODEW& dm = modes[i];
        std::printf("  %lux%lux%lu @ %lu Hz\n", static_cast<unsigned long>(dm.dmPelsWidth),
                    static_cast<unsigned long>(dm.dmPelsHeight),
                    static_cast<unsigned long>(dm.dmBitsPerPel),
                    static_cast<unsigned long>(dm.dmDisplayFrequency));
    }
}

// The colours the board displays in 8 bpp: its DAC, widened to 8 bits per component.
std::array<demo::Rgb, 256> DacColors(const board::Board& board) {
    const std::uint32_t bits = board.DacBits();
    auto widen = [bits](std::uint8_t v) {
        return static_cast<BYTE>(bits >= 8 ? v : (v << 2) | (v >> 4));
    };
    std::array<demo::Rgb, 256> colors{};
    for (ULONG i = 0; i < colors.size(); ++i) {
        const board::DacEntry e = board.Dac(static_cast<std::uint8_t>(i));
        colors[i] = demo::Rgb{widen(e.red), widen(e.green), widen(e.blue)};
    }
    return colors;
}

// Draws the desktop through the driver, waits for the blitter with DrvSynchronize, and prints how
// many calls reached the driver and how many of them the blitter drew. False when a call failed
// or the board found an error in the command stream.
bool DrawThroughDriver(board::Board& board, plat::wm::DisplayDevice& device, bool report = true) {
    const SURFOBJ* screen = device.PrimarySurface();
    const demo::ColorMap map(screen->iBitmapFormat, device.devInfo().hpalDefault, DacColors(board));
    const std::uint64_t entriesBefore = board.EntriesExecuted(board::kRing2D);
    kvx::MiniportSharedBlock* shared = board.Shared();
    demo::Canvas canvas(device, map, [shared] { return static_cast<ULONG>(shared->pjCmdWrite); });
    demo::DrawDesktop(canvas);
    canvas.Synchronize();

    const demo::DrawStats& stats = canvas.Stats();
    if (!report)
        return stats.failed == 0 && board.StreamErrors().empty();
    std::printf("drawing: %lu calls to the driver (%lu DrvBitBlt, %lu DrvCopyBits, %lu DrvPaint, "
                "%lu DrvTextOut, %lu DrvLineTo), %lu of them queued blitter work, %lu failed; "
                "%lu brushes dithered by DrvDitherColor\n",
                static_cast<unsigned long>(stats.Calls()), static_cast<unsigned long>(stats.bitBlt),
                static_cast<unsigned long>(stats.copyBits), static_cast<unsigned long>(stats.paint),
                static_cast<unsigned long>(stats.textOut), static_cast<unsigned long>(stats.lineTo),
                static_cast<unsigned long>(stats.accelerated),
                static_cast<unsigned long>(stats.failed),
                static_cast<unsigned long>(stats.dithers));
    std::printf(
        "blitter: %llu entries executed on the 2D ring, %zu stream errors\n",
        static_cast<unsigned long long>(board.EntriesExecuted(board::kRing2D) - entriesBefore),
        board.StreamErrors().size());
    return stats.failed == 0 && board.StreamErrors().empty();
}

int Run(const Options& options) {
    plat::ResetSystem();
    board::BoardConfig config;
    config.dmaMode = options.dma;
    board::Board board(config);
    const plat::PoolUsage before = plat::PoolOutstanding();
    const ULONG surfacesBefore = plat::LiveSurfaceCount();
    const ULONG palettesBefore = plat::LivePaletteCount();

    int status = 0;
    {
        plat::wm::DisplayDriver driver(&::DrvEnableDriver);
        if (!driver.Loaded()) {
            std::fprintf(stderr, "kvxdemo: the display driver did not load\n");
            return 1;
        }
        plat::wm::DisplayDevice device(driver, board.Miniport());
        DEVMODEW mode{};
        mode.dmSize = sizeof(DEVMODEW);
        mode.dmLogPixels = 96;
        mode.dmPelsWidth = options.width;
        mode.dmPelsHeight = options.height;
        mode.dmBitsPerPel = options.bpp;
        if (!device.Enable(mode)) {
            std::fprintf(stderr, "kvxdemo: the board has no mode %lux%lux%lu\n",
                         static_cast<unsigned long>(options.width),
                         static_cast<unsigned long>(options.height),
                         static_cast<unsigned long>(options.bpp));
            return 1;
        }
        std::printf("enabled %lux%lux%lu @ %lu Hz, DMA mode %lu\n",
                    static_cast<unsigned long>(device.gdiInfo().ulHorzRes),
                    static_cast<unsigned long>(device.gdiInfo().ulVertRes),
                    static_cast<unsigned long>(device.gdiInfo().cBitsPixel),
                    static_cast<unsigned long>(device.gdiInfo().ulVRefresh),
                    static_cast<unsigned long>(options.dma));

        if (options.bpp == 8) {
            // GDI realizes the device palette on a palette-managed device.
            const BOOL set = device.SetPalette(device.devInfo().hpalDefault, 0, 256);
            std::printf("palette: the driver's 256 colours %s\n",
                        set ? "loaded into the DAC" : "refused");
            status |= set ? 0 : 1;
        }
        if (!DrawThroughDriver(board, device)) {
            std::fprintf(stderr, "kvxdemo: drawing the desktop through the driver failed\n");
            status = 1;
        }
        // The desktop's picture: shown again where a window goes away.
        std::optional<demo::DesktopPicture> picture(std::in_place, device);
        ListModes(driver, board.Miniport());

        const std::string prefix =
            options.out.size() > 4 && options.out.compare(options.out.size() - 4, 4, ".png") == 0
                ? options.out.substr(0, options.out.size() - 4)
                : options.out;
        if (!demo::RunKernelDrivers(
                board, [&] { return DrawThroughDriver(board, device, false); }, prefix + "_capture",
                options.capture)) {
            std::fprintf(stderr, "kvxdemo: the kernel drivers' part failed\n");
            status = 1;
        }

        if (!device.AssertMode(false) || !device.AssertMode(true)) {
            std::fprintf(stderr, "kvxdemo: the hand-over of the hardware failed\n");
            status = 1;
        }
        // The client's window stays until the scan-out is written: a flipping one is the screen.
        std::optional<demo::OpenGLSession> openGL(std::in_place);
        if (!openGL->Run(board, device, options.flip)) {
            std::fprintf(stderr, "kvxdemo: the OpenGL client's part failed\n");
            status = 1;
        }
        // The DirectDraw page stays until the scan-out is written: its flipped buffer is the
        // screen.
        std::optional<demo::DirectDrawSession> directDraw;
        if (options.ddraw) {
            directDraw.emplace();
            if (!directDraw->Run(board, device)) {
                std::fprintf(stderr, "kvxdemo: the DirectDraw page failed\n");
                status = 1;
            }
        }
        // After the hand-over GDI sets the pointer again.
        // The arrow over the desktop between the windows and the notes.
        const ULONG pointer =
            demo::ShowArrowPointer(device, static_cast<LONG>(options.width * 62 / 100),
                                   static_cast<LONG>(options.height * 58 / 100));
        std::printf("pointer: %s\n", pointer == SPS_ACCEPT_NOEXCLUDE
                                         ? "the hardware pointer shows the arrow"
                                         : "declined; GDI would draw it");
        if (pointer != SPS_ACCEPT_NOEXCLUDE)
            status = 1;
        if (options.tvout && !demo::RunTvOut(board)) {
            std::fprintf(stderr, "kvxdemo: the TV-output part failed\n");
            status = 1;
        }
        if (options.panel && !demo::RunPanel(board, prefix)) {
            std::fprintf(stderr, "kvxdemo: the control panel's part failed\n");
            status = 1;
        }
        if (options.gamma) {
            const ULONG loaded = demo::ApplyGamma(device, kDemoGamma);
            std::printf("gamma: a ramp of gamma %.1f %s\n", kDemoGamma,
                        loaded ? "loaded" : "refused by the DAC");
            if (!loaded)
                status = 1;
        }
        board.RunUntilIdle();
        if (!board.WritePng(options.out)) {
            std::fprintf(stderr, "kvxdemo: cannot write %s\n", options.out.c_str());
            status = 1;
        } else {
            std::printf("wrote %s\n", options.out.c_str());
        }
        // The clients end: the DirectDraw surfaces (the display returns to the screen), the OpenGL
        // window (flip mode with it), before the device does.
        directDraw.reset();
        openGL.reset();
        picture.reset();
        board.RunUntilIdle();
        device.Disable();
    }

    const plat::PoolUsage after = plat::PoolOutstanding();
    if (after.blocks != before.blocks || after.bytes != before.bytes) {
        std::fprintf(stderr, "kvxdemo: kernel pool leak: %lu blocks (%lu bytes) outstanding\n",
                     static_cast<unsigned long>(after.blocks - before.blocks),
                     static_cast<unsigned long>(after.bytes - before.bytes));
        status = 1;
    }
    if (plat::LiveSurfaceCount() != surfacesBefore || plat::LivePaletteCount() != palettesBefore) {
        std::fprintf(stderr, "kvxdemo: engine objects left: %lu surfaces, %lu palettes\n",
                     static_cast<unsigned long>(plat::LiveSurfaceCount() - surfacesBefore),
                     static_cast<unsigned long>(plat::LivePaletteCount() - palettesBefore));
        status = 1;
    }
    return status;
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, &options)) {
        std::fprintf(stderr,
                     "usage: kvxdemo [--mode WxHxBPP] [--dma 0|1] [--gamma] [--tvout] [--panel] "
                     "[--flip] [--ddraw] [--input N] [--channel N] [--out FILE]\n");
        return 2;
    }
    return Run(options);
}
