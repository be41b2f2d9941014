// The demo's drawing layer: colours in the screen's pixel format, engine bitmaps the demo owns
// (host images, 1 bpp masks and pattern bitmaps), device bitmaps the driver makes, clip regions,
// and a Canvas that draws on the primary surface only through the window-manager harness
// (BitBlt, CopyBits, Paint, TextOut, LineTo), so every call reaches the display driver's
// DrvBitBlt, DrvCopyBits, DrvPaint, DrvTextOut or DrvLineTo as it would from GDI, and dithered
// brushes come from DrvDitherColor. The canvas counts the calls and how many of them put packets
// into the driver's command buffer.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/ddi/engine.h"
#include "platform/wm/harness.h"

namespace demo {

struct Rgb {
    BYTE r, g, b;
};

// RGB to the screen's pixel values, as GDI translates through the device palette: the bit fields
// of the 16, 24 and 32 bpp formats, and in 8 bpp the nearest entry of the colours the DAC shows.
class ColorMap {
public:
    // `iFormat` is the screen's BMF_* format; `palette` the device's default palette (its bit
    // fields are used outside 8 bpp); `dac` the 256 colours the board displays in 8 bpp.
    ColorMap(ULONG iFormat, HPALETTE palette, const std::array<Rgb, 256>& dac);

    ULONG Format() const { return format_; }
    ULONG BytesPerPixel() const { return bytesPerPixel_; }
    ULONG Map(Rgb c) const;
    // Map for a pixel of an image at (x, y): in 8 bpp an ordered dither first spreads the
    // colour over the neighbouring palette colours, so gradients do not band.
    ULONG MapDithered(Rgb c, LONG x, LONG y) const;
    // The value with every bit of a pixel set (the ones of a transparent monochrome source).
    ULONG AllOnes() const;

private:
    struct Field {
        ULONG shift = 0;
        ULONG bits = 0;
    };
    ULONG Nearest(LONG r, LONG g, LONG b) const;

    ULONG format_;
    ULONG bytesPerPixel_;
    Field red_, green_, blue_;
    std::array<Rgb, 256> dac_;
};

// An engine bitmap owned by the demo, locked while it lives.
class Bitmap {
public:
    Bitmap(LONG cx, LONG cy, ULONG iFormat);
    ~Bitmap();
    Bitmap(Bitmap&& other) noexcept;
    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;
    Bitmap& operator=(Bitmap&&) = delete;

    bool Valid() const { return so_ != nullptr; }
    SURFOBJ* so() const { return so_; }
    LONG cx() const { return so_->sizlBitmap.cx; }
    LONG cy() const { return so_->sizlBitmap.cy; }
    BYTE* Row(LONG y) const { return static_cast<BYTE*>(so_->pvScan0) + y * so_->lDelta; }
    // Sets pixel x of a 1 bpp row (bit 7 of the first byte is the leftmost pixel).
    void SetMonoPixel(LONG x, LONG y) const;
    // Stores a pixel value of `bytes` bytes, low byte first.
    void StorePixel(LONG x, LONG y, ULONG value, ULONG bytes) const;

private:
    HSURF handle_ = nullptr;
    SURFOBJ* so_ = nullptr;
};

// A device bitmap the driver made (DrvCreateDeviceBitmap), locked while it lives and deleted
// through the driver with it. Not valid when the driver declined to make one.
class DeviceBitmap {
public:
    DeviceBitmap(plat::wm::DisplayDevice& device, LONG cx, LONG cy, ULONG iFormat);
    ~DeviceBitmap();
    DeviceBitmap(const DeviceBitmap&) = delete;
    DeviceBitmap& operator=(const DeviceBitmap&) = delete;

    bool Valid() const { return so_ != nullptr; }
    SURFOBJ* so() const { return so_; }

private:
    plat::wm::DisplayDevice& device_;
    HBITMAP handle_ = nullptr;
    SURFOBJ* so_ = nullptr;
};

// A list of disjoint rectangles: a window's visible region or an exposed area.
using Region = std::vector<RECTL>;
// `from` without `hole`: at most four rectangles, in bands from top to bottom.
Region Subtract(const RECTL& from, const RECTL& hole);
Region Subtract(const Region& from, const RECTL& hole);

// A clip object over a region. An empty region clips everything away, so callers test Empty()
// before drawing (the engine's empty rectangle list would mean "no clipping").
class Clip {
public:
    explicit Clip(const Region& region);
    bool Empty() const { return empty_; }
    CLIPOBJ* get() { return empty_ ? nullptr : &clip_; }

private:
    plat::EngClip clip_;
    bool empty_;
};

// A pattern brush: an 8x8 bitmap in the screen's format, or 1 bpp with two colours.
class PatternBrush {
public:
    // A colour pattern (copied in the screen's format) or a 1 bpp one with its two colours:
    // `colors[0]` for the 0 bits, `colors[1]` for the 1 bits. `iHatch` is the HS_* style when
    // the pattern is one of the driver's hatch bitmaps.
    PatternBrush(plat::wm::DisplayDevice& device, SURFOBJ* pattern, const ColorMap& map,
                 const Rgb* colors = nullptr, ULONG iHatch = HS_DDI_MAX);
    BRUSHOBJ* get() { return &brush_; }

private:
    plat::EngXlate xlate_;
    plat::EngBrush brush_;
};

struct DrawStats {
    ULONG bitBlt = 0;
    ULONG copyBits = 0;
    ULONG paint = 0;
    ULONG textOut = 0;
    ULONG lineTo = 0;
    ULONG accelerated = 0; // calls after which the driver's command buffer had grown
    ULONG failed = 0;      // calls that returned FALSE
    ULONG dithers = 0;     // brushes the driver dithered (DrvDitherColor)
    ULONG Calls() const { return bitBlt + copyBits + paint + textOut + lineTo; }
};

class Canvas {
public:
    // `commandWrite` reads the driver's command-buffer write position: a call after which it
    // moved was (at least partly) drawn by the blitter.
    Canvas(plat::wm::DisplayDevice& device, const ColorMap& map,
           std::function<ULONG()> commandWrite);

    plat::wm::DisplayDevice& device() { return device_; }
    const ColorMap& map() const { return map_; }
    LONG Width() const { return screen_->sizlBitmap.cx; }
    LONG Height() const { return screen_->sizlBitmap.cy; }
    const DrawStats& Stats() const { return stats_; }

    // A host image in the screen's format, pixel (x, y) coloured by `pixel`. Pixels of the colour
    // `plain` (when given) are not dithered, so they match solid fills of that colour around it.
    Bitmap MakeImage(LONG cx, LONG cy, const std::function<Rgb(LONG x, LONG y)>& pixel,
                     const Rgb* plain = nullptr) const;

    // Solid fill (BitBlt, PATCOPY) of a rectangle.
    void Fill(const RECTL& rect, Rgb color, CLIPOBJ* clip = nullptr);
    // Paint (DrvPaint, copy-pen mix) of a clip region, or of the whole screen without one.
    void Paint(CLIPOBJ* clip, Rgb color);
    void Paint(CLIPOBJ* clip, PatternBrush& brush, POINTL origin = {0, 0});
    // Pattern fill (BitBlt, PATCOPY) of a rectangle.
    void FillPattern(const RECTL& rect, PatternBrush& brush, POINTL origin = {0, 0},
                     CLIPOBJ* clip = nullptr);
    // A fill in a colour the device may not show: where the driver dithers (8 bpp) the brush is
    // its dither (DrvDitherColor), elsewhere the nearest solid colour.
    void FillDithered(const RECTL& rect, Rgb color, CLIPOBJ* clip = nullptr);
    // A 3D edge of four lines: `light` along the top and left, `dark` along the bottom and right.
    void Edge(const RECTL& rect, Rgb light, Rgb dark, CLIPOBJ* clip = nullptr);
    // A cosmetic line (LineTo, copy pen) from (x1, y1) towards (x2, y2).
    void Line(LONG x1, LONG y1, LONG x2, LONG y2, Rgb color, CLIPOBJ* clip = nullptr);
    // A string of glyphs (TextOut) in `fg`; with `opaque`, over that rectangle filled with `bg`.
    void Text(STROBJ* str, Rgb fg, const RECTL* opaque, Rgb bg, CLIPOBJ* clip = nullptr);

    // Screen to screen: CopyBits, or BitBlt with SRCCOPY.
    void CopyScreen(const RECTL& to, POINTL from, CLIPOBJ* clip = nullptr);
    void BltScreen(const RECTL& to, POINTL from, CLIPOBJ* clip = nullptr);
    // A host image in the screen's format at (x, y), by CopyBits.
    void PutImage(const Bitmap& image, LONG x, LONG y, CLIPOBJ* clip = nullptr);
    // A host image into a device bitmap at (0, 0), and a device bitmap to the screen, by
    // CopyBits.
    void PutImage(const Bitmap& image, const DeviceBitmap& target);
    void PutBitmap(const DeviceBitmap& bitmap, LONG x, LONG y, CLIPOBJ* clip = nullptr);
    // A 1 bpp bitmap drawn transparently: its 1 bits in `fg`, its 0 bits leave the screen as it
    // is (ROP 0xE2 with a solid brush over the source expanded to all zeros and all ones).
    void PutMonoTransparent(const Bitmap& mono, LONG x, LONG y, Rgb fg, CLIPOBJ* clip = nullptr);

    // DrvSynchronize: everything queued has reached video memory when it returns.
    void Synchronize();

private:
    // Runs one harness call and counts it.
    void Count(ULONG* counter, const std::function<BOOL()>& call);

    plat::wm::DisplayDevice& device_;
    const ColorMap& map_;
    std::function<ULONG()> commandWrite_;
    SURFOBJ* screen_;
    DrawStats stats_;
};

} // namespace demo
