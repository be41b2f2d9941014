// The demo: boots the display driver on the emulated board in a chosen mode and DMA mode, draws
// a simple test desktop on the primary surface, lists the modes the driver offers, hands the
// device to the system and back, writes the board's scan-out to a PNG file, and shuts the device
// down again, checking that the driver left nothing allocated in the kernel pool.
//
//   kvxdemo [--mode WxHxBPP] [--dma 0|1] [--out FILE]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "board/board.h"
#include "display/drv.h"
#include "platform/kernel/system.h"
#include "platform/wm/harness.h"

namespace {

struct Options {
    ULONG width = 1024;
    ULONG height = 768;
    ULONG bpp = 16;
    ULONG dma = 0;
    std::string out = "desktop.png";
};

bool ParseOptions(int argc, char** argv, Options* options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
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
        } else if (arg == "--dma") {
            options->dma = static_cast<ULONG>(std::strtoul(value, nullptr, 10));
            if (options->dma > 1)
                return false;
        } else if (arg == "--out") {
            options->out = value;
        } else {
            return false;
        }
    }
    return true;
}

// ---- drawing on the primary surface --------------------------------------------------------
// The desktop is drawn by writing pixels into the primary surface's bits, in the mode's pixel
// format. These helpers are kept apart so they can give way to drawing through the driver.

struct Rgb {
    BYTE r, g, b;
};

// A colour in the surface's format: 8 bpp picks the nearest entry of the 3-3-2 part of the
// default palette, 16 bpp is 5-6-5, 24 and 32 bpp are 8-8-8.
ULONG PixelValue(const SURFOBJ* pso, Rgb c) {
    switch (pso->iBitmapFormat) {
    case BMF_8BPP:
        return static_cast<ULONG>((c.r >> 5) | (c.g >> 5) << 3 | (c.b >> 6) << 6);
    case BMF_16BPP:
        return static_cast<ULONG>((c.r >> 3) << 11 | (c.g >> 2) << 5 | (c.b >> 3));
    default:
        return static_cast<ULONG>(c.r) << 16 | static_cast<ULONG>(c.g) << 8 | c.b;
    }
}

ULONG BytesPerPixel(const SURFOBJ* pso) {
    switch (pso->iBitmapFormat) {
    case BMF_8BPP:
        return 1;
    case BMF_16BPP:
        return 2;
    case BMF_24BPP:
        return 3;
    default:
        return 4;
    }
}

void FillRect(SURFOBJ* pso, LONG left, LONG top, LONG right, LONG bottom, Rgb colour) {
    left = left < 0 ? 0 : left;
    top = top < 0 ? 0 : top;
    right = right > pso->sizlBitmap.cx ? pso->sizlBitmap.cx : right;
    bottom = bottom > pso->sizlBitmap.cy ? pso->sizlBitmap.cy : bottom;
    const ULONG value = PixelValue(pso, colour);
    const ULONG cj = BytesPerPixel(pso);
    for (LONG y = top; y < bottom; ++y) {
        BYTE* row = static_cast<BYTE*>(pso->pvScan0) + y * pso->lDelta;
        for (LONG x = left; x < right; ++x)
            std::memcpy(row + x * cj, &value, cj);
    }
}

void DrawDesktop(SURFOBJ* pso) {
    const LONG w = pso->sizlBitmap.cx;
    const LONG h = pso->sizlBitmap.cy;
    FillRect(pso, 0, 0, w, h, Rgb{0, 128, 128}); // teal background
    FillRect(pso, w / 16, h / 12, w / 16 + w / 4, h / 12 + h / 4, Rgb{192, 0, 0});
    FillRect(pso, w / 3, h / 6, w / 3 + w / 5, h / 6 + h / 3, Rgb{0, 160, 0});
    FillRect(pso, w / 2 + w / 8, h / 10, w - w / 12, h / 10 + h / 5, Rgb{32, 32, 224});
    FillRect(pso, w / 8, h / 2 + h / 10, w / 8 + w / 6, h / 2 + h / 4, Rgb{240, 240, 0});
    // A grey gradient bar along the bottom, above a taskbar strip.
    const LONG barTop = h - h / 8;
    const LONG barBottom = h - h / 16;
    for (LONG x = 0; x < w; ++x) {
        const BYTE level = static_cast<BYTE>(x * 255 / (w > 1 ? w - 1 : 1));
        FillRect(pso, x, barTop, x + 1, barBottom, Rgb{level, level, level});
    }
    FillRect(pso, 0, barBottom, w, h, Rgb{192, 192, 192});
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

int Run(const Options& options) {
    plat::ResetSystem();
    board::BoardConfig config;
    config.dmaMode = options.dma;
    board::Board board(config);
    const plat::PoolUsage before = plat::PoolOutstanding();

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

        DrawDesktop(device.PrimarySurface());
        ListModes(driver, board.Miniport());

        if (!device.AssertMode(false) || !device.AssertMode(true)) {
            std::fprintf(stderr, "kvxdemo: the hand-over of the hardware failed\n");
            status = 1;
        }
        board.RunUntilIdle();
        if (!board.WritePng(options.out)) {
            std::fprintf(stderr, "kvxdemo: cannot write %s\n", options.out.c_str());
            status = 1;
        } else {
            std::printf("wrote %s\n", options.out.c_str());
        }
        device.Disable();
    }

    const plat::PoolUsage after = plat::PoolOutstanding();
    if (after.blocks != before.blocks || after.bytes != before.bytes) {
        std::fprintf(stderr, "kvxdemo: kernel pool leak: %lu blocks (%lu bytes) outstanding\n",
                     static_cast<unsigned long>(after.blocks - before.blocks),
                     static_cast<unsigned long>(after.bytes - before.bytes));
        status = 1;
    }
    return status;
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, &options)) {
        std::fprintf(stderr, "usage: kvxdemo [--mode WxHxBPP] [--dma 0|1] [--out FILE]\n");
        return 2;
    }
    return Run(options);
}
