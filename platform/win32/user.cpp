// The system metrics the OpenGL driver reads, and the roads of SetPixel and SetDIBitsToDevice for
// a window of the window manager alone (platform/gdi/draw.cpp draws on the surfaces of GDI): a
// one-pixel paint of the screen through the display driver, and a block copy of a bitmap in the
// display's format.
#include <algorithm>
#include <bit>
#include <climits>
#include <vector>

#include "../ddi/engine.h"
#include "../wm/harness.h"
#include "../wm/windows.h"
#include "platform/ui/gdi.h"
#include "platform/ui/user.h"
#include "platform/win32/win32.h"
#include "platform/win32/winuser.h"
#include "win32_internal.h"

namespace {

using namespace plat;

// The sizing frame GetSystemMetrics reports; windows here are drawn without one.
constexpr int kFrameSize = 4;

// The pixel value of an 0x00BBGGRR colour on the display, and the colour it shows.
struct MappedColor {
    ULONG pixel;
    COLORREF shown;
};

MappedColor MapColor(const wm::DisplayDevice& display, COLORREF color) {
    const LONG red = color & 0xFF, green = (color >> 8) & 0xFF, blue = (color >> 16) & 0xFF;
    const EngPalette* palette = PaletteFromHandle(display.devInfo().hpalDefault);
    if (palette != nullptr && palette->iMode == PAL_INDEXED && !palette->colors.empty()) {
        // The nearest entry of the device palette (entries are 0x00RRGGBB).
        ULONG best = 0;
        LONG bestDistance = LONG_MAX;
        for (ULONG i = 0; i < palette->colors.size(); ++i) {
            const ULONG c = palette->colors[i];
            const LONG dr = red - LONG((c >> 16) & 0xFF), dg = green - LONG((c >> 8) & 0xFF),
                       db = blue - LONG(c & 0xFF);
            const LONG distance = dr * dr + dg * dg + db * db;
            if (distance < bestDistance) {
                bestDistance = distance;
                best = i;
            }
        }
        const ULONG c = palette->colors[best];
        return {best, RGB(BYTE(c >> 16), BYTE(c >> 8), BYTE(c))};
    }
    // Bit fields: the device palette's masks, or 8-8-8 without them.
    FLONG masks[3] = {0x00FF0000, 0x0000FF00, 0x000000FF};
    if (palette != nullptr && palette->flRed != 0 && palette->flGreen != 0 &&
        palette->flBlue != 0) {
        masks[0] = palette->flRed;
        masks[1] = palette->flGreen;
        masks[2] = palette->flBlue;
    }
    const LONG components[3] = {red, green, blue};
    ULONG pixel = 0;
    BYTE shown[3];
    for (int i = 0; i < 3; ++i) {
        const int shift = std::countr_zero(masks[i]);
        const int bits = std::min(std::popcount(masks[i]), 8);
        const ULONG value = ULONG(components[i]) >> (8 - bits);
        pixel |= value << shift;
        // The shown component: the kept bits widened back to 8 by repeating them.
        ULONG wide = value << (8 - bits);
        for (int have = bits; have < 8 && bits > 0; have += bits) {
            wide |= wide >> bits;
        }
        shown[i] = BYTE(wide);
    }
    return {pixel, RGB(shown[0], shown[1], shown[2])};
}

// What shows of a client rectangle on the screen: the window's visible region cut to it.
bool VisibleParts(HWND hwnd, const RECTL& client, std::vector<RECTL>* parts, RECTL* screen) {
    std::vector<RECTL> visible;
    if (hwnd == nullptr || !wm::VisibleRegion(hwnd, &visible)) {
        return false;
    }
    POINTL at{client.left, client.top};
    ClientToScreen(hwnd, &at);
    *screen =
        RECTL{at.x, at.y, at.x + (client.right - client.left), at.y + (client.bottom - client.top)};
    for (const RECTL& r : visible) {
        const RECTL part{std::max(r.left, screen->left), std::max(r.top, screen->top),
                         std::min(r.right, screen->right), std::min(r.bottom, screen->bottom)};
        if (part.left < part.right && part.top < part.bottom) {
            parts->push_back(part);
        }
    }
    return true;
}

} // namespace

int GetSystemMetrics(int nIndex) {
    const RECTL screen = wm::ScreenRect();
    switch (nIndex) {
    case SM_CXSCREEN:
        return screen.right - screen.left;
    case SM_CYSCREEN:
        return screen.bottom - screen.top;
    case SM_CXFRAME:
    case SM_CYFRAME:
        return kFrameSize;
    default:
        return 0;
    }
}

namespace plat::win32 {

COLORREF PaintScreenPixel(HWND hwnd, int x, int y, COLORREF color) {
    wm::DisplayDevice* display = wm::PrimaryDisplay();
    std::vector<RECTL> visible;
    if (hwnd == nullptr || display == nullptr || !display->Enabled() ||
        !wm::VisibleRegion(hwnd, &visible)) {
        return CLR_INVALID;
    }
    POINTL at{x, y};
    ClientToScreen(hwnd, &at);
    // Clipped as GDI clips: to what shows of the window.
    const bool inside = std::any_of(visible.begin(), visible.end(), [&at](const RECTL& r) {
        return at.x >= r.left && at.x < r.right && at.y >= r.top && at.y < r.bottom;
    });
    if (!inside) {
        return CLR_INVALID;
    }
    const MappedColor mapped = MapColor(*display, color);
    EngClip clip;
    InitClip(clip, {RECTL{at.x, at.y, at.x + 1, at.y + 1}});
    EngBrush brush;
    InitSolidBrush(brush, mapped.pixel);
    const ULONG copy = R2_COPYPEN | R2_COPYPEN << 8;
    if (!display->Paint(display->PrimarySurface(), &clip, &brush, nullptr, copy)) {
        return CLR_INVALID;
    }
    return mapped.shown;
}

bool PaintScreenBits(HWND hwnd, int x, int y, int width, int height, const DWORD* top,
                     LONG stride) {
    wm::DisplayDevice* display = wm::PrimaryDisplay();
    if (display == nullptr || !display->Enabled() || top == nullptr) {
        return false;
    }
    if (width <= 0 || height <= 0) {
        return true;
    }
    std::vector<RECTL> parts;
    RECTL screen{};
    if (!VisibleParts(hwnd, RECTL{x, y, x + width, y + height}, &parts, &screen)) {
        return false;
    }
    if (parts.empty()) {
        return true; // nothing of it shows
    }
    SURFOBJ* primary = display->PrimarySurface();
    const ULONG format = primary->iBitmapFormat;
    HBITMAP bitmap = EngCreateBitmap(SIZEL{width, height}, 0, format, BMF_TOPDOWN, nullptr);
    SURFOBJ* source = bitmap != nullptr ? EngLockSurface(reinterpret_cast<HSURF>(bitmap)) : nullptr;
    if (source == nullptr) {
        if (bitmap != nullptr) {
            EngDeleteSurface(reinterpret_cast<HSURF>(bitmap));
        }
        return false;
    }
    // Each colour in the display's pixel; runs of one colour are mapped once.
    std::vector<ULONG> row(static_cast<size_t>(width));
    DWORD last = ~0u;
    ULONG lastPixel = 0;
    for (int j = 0; j < height; ++j) {
        const DWORD* in = top + static_cast<std::ptrdiff_t>(j) * stride;
        for (int i = 0; i < width; ++i) {
            const DWORD p = in[i] & 0xFFFFFF;
            if (p != last) {
                last = p;
                lastPixel = MapColor(*display, RGB(BYTE(p >> 16), BYTE(p >> 8), BYTE(p))).pixel;
            }
            row[static_cast<size_t>(i)] = lastPixel;
        }
        WritePixels(format, static_cast<BYTE*>(source->pvScan0) + j * source->lDelta, 0,
                    static_cast<ULONG>(width), row.data());
    }
    EngClip clip;
    InitClip(clip, parts);
    EngXlate xlate;
    InitTrivialXlate(xlate);
    POINTL origin{0, 0};
    const BOOL copied = display->CopyBits(primary, source, &clip, &xlate, &screen, &origin);
    EngUnlockSurface(source);
    EngDeleteSurface(reinterpret_cast<HSURF>(bitmap));
    return copied != FALSE;
}

} // namespace plat::win32
