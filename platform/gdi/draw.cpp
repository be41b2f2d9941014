// GDI's drawing on its 32-bit surfaces through the engine's routines: BitBlt and PatBlt through
// EngBitBlt, StretchBlt through EngStretchBlt onto a scratch bitmap and then EngBitBlt with the
// raster operation, rectangles and fills through the engine's rectangle fill, lines through
// EngLineTo, icons as a masked blit. Every call works in the context's coordinates, which the
// target (gdi_internal.h) moves onto its surface and clips.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "../win32/win32_internal.h"
#include "gdi_internal.h"
#include "platform/ui/user.h"

namespace plat::gdi {
namespace {

// The ROP3's truth table is indexed by P << 2 | S << 1 | D: an operand is used when flipping it
// changes some result bit.
constexpr bool UsesSource(ULONG rop3) {
    return (((rop3 >> 2) ^ rop3) & 0x33) != 0;
}
constexpr bool UsesPattern(ULONG rop3) {
    return (((rop3 >> 4) ^ rop3) & 0x0F) != 0;
}

constexpr MIX kCopyPen = R2_COPYPEN | R2_COPYPEN << 8;

bool Empty(const RECTL& r) {
    return r.right <= r.left || r.bottom <= r.top;
}

// The brush of a context as the engine takes it; false for the hollow brush.
bool ContextBrush(const DeviceContext& dc, EngBrush& brush) {
    COLORREF color = 0;
    const HGDIOBJ handle =
        dc.brush != nullptr ? static_cast<HGDIOBJ>(dc.brush) : GetStockObject(WHITE_BRUSH);
    if (!ObjectColor(handle, &color)) {
        return false;
    }
    InitSolidBrush(brush, PixelOf(color));
    return true;
}

struct PenInfo {
    bool draws = false;
    COLORREF color = 0;
    int width = 1;
};

PenInfo ContextPen(const DeviceContext& dc) {
    PenInfo pen;
    const HGDIOBJ handle =
        dc.pen != nullptr ? static_cast<HGDIOBJ>(dc.pen) : GetStockObject(BLACK_PEN);
    Object o;
    if (!FindObject(handle, &o) || !ObjectColor(handle, &pen.color)) {
        return pen;
    }
    pen.draws = true;
    pen.width = std::max(o.width, 1);
    return pen;
}

// A line in the pen, in surface coordinates, the end point left out; a wide pen as parallel lines
// across the line's minor axis.
void DrawPenLine(Target& t, const PenInfo& pen, LONG x1, LONG y1, LONG x2, LONG y2) {
    EngBrush brush;
    InitSolidBrush(brush, PixelOf(pen.color));
    const bool xMajor = std::abs(x2 - x1) >= std::abs(y2 - y1);
    for (int i = 0; i < pen.width; ++i) {
        const LONG shift = i - (pen.width - 1) / 2;
        const LONG dx = xMajor ? 0 : shift;
        const LONG dy = xMajor ? shift : 0;
        EngLineTo(t.so(), t.ClipObject(), &brush, x1 + dx, y1 + dy, x2 + dx, y2 + dy, nullptr,
                  kCopyPen);
    }
}

// A scratch engine bitmap, deleted with this object.
class Scratch {
public:
    Scratch(LONG cx, LONG cy, ULONG format, LONG stride, void* bits) {
        handle_ = EngCreateBitmap(SIZEL{cx, cy}, stride, format, BMF_TOPDOWN, bits);
        so_ = handle_ != nullptr ? EngLockSurface(reinterpret_cast<HSURF>(handle_)) : nullptr;
    }
    ~Scratch() {
        if (so_ != nullptr) {
            EngUnlockSurface(so_);
        }
        if (handle_ != nullptr) {
            EngDeleteSurface(reinterpret_cast<HSURF>(handle_));
        }
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    SURFOBJ* so() const { return so_; }

private:
    HBITMAP handle_ = nullptr;
    SURFOBJ* so_ = nullptr;
};

// The blit itself once both sides are known: `to` in target surface coordinates, `from` the
// source's top-left corner in its surface coordinates.
BOOL Blit(Target& target, SURFOBJ* source, RECTL to, POINTL from, const DeviceContext& dc,
          ULONG rop3) {
    EngBrush brush;
    const bool pattern = UsesPattern(rop3);
    if (pattern && !ContextBrush(dc, brush)) {
        return TRUE; // the hollow brush paints nothing
    }
    POINTL origin{0, 0};
    return EngBitBlt(target.so(), source, nullptr, target.ClipObject(), nullptr, &to,
                     source != nullptr ? &from : nullptr, nullptr, pattern ? &brush : nullptr,
                     &origin, rop3 | rop3 << 8);
}

} // namespace
} // namespace plat::gdi

using namespace plat;

BOOL BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD rop) {
    gdi::DeviceContext dc;
    if (!gdi::FindContext(hdc, &dc)) {
        return FALSE;
    }
    const ULONG rop3 = (rop >> 16) & 0xFF;
    gdi::Target target(dc);
    if (!target.Valid()) {
        return FALSE;
    }
    if (cx <= 0 || cy <= 0 || gdi::Empty(target.clip())) {
        return TRUE;
    }
    RECTL to = target.ToSurface(RECTL{x, y, x + cx, y + cy});
    if (!gdi::UsesSource(rop3)) {
        return gdi::Blit(target, nullptr, to, POINTL{}, dc, rop3);
    }
    gdi::DeviceContext src;
    if (!gdi::FindContext(hdcSrc, &src)) {
        return FALSE;
    }
    gdi::Target source(src);
    if (!source.Valid()) {
        return FALSE;
    }
    // Only the part of the source inside its bitmap is read; the target shrinks with it.
    POINTL from{x1 + source.origin().x, y1 + source.origin().y};
    const LONG width = source.so()->sizlBitmap.cx;
    const LONG height = source.so()->sizlBitmap.cy;
    if (from.x < 0) {
        to.left -= from.x;
        from.x = 0;
    }
    if (from.y < 0) {
        to.top -= from.y;
        from.y = 0;
    }
    to.right = std::min(to.right, to.left + (width - from.x));
    to.bottom = std::min(to.bottom, to.top + (height - from.y));
    if (gdi::Empty(to)) {
        return TRUE;
    }
    return gdi::Blit(target, source.so(), to, from, dc, rop3);
}

BOOL PatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop) {
    const ULONG rop3 = (rop >> 16) & 0xFF;
    if (gdi::UsesSource(rop3)) {
        return FALSE;
    }
    // A negative size counts from the other corner.
    const int left = w < 0 ? x + w : x;
    const int top = h < 0 ? y + h : y;
    return BitBlt(hdc, left, top, std::abs(w), std::abs(h), nullptr, 0, 0, rop);
}

BOOL StretchBlt(HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HDC hdcSrc, int xSrc,
                int ySrc, int wSrc, int hSrc, DWORD rop) {
    const ULONG rop3 = (rop >> 16) & 0xFF;
    if (!gdi::UsesSource(rop3)) {
        return PatBlt(hdcDest, xDest, yDest, wDest, hDest, rop);
    }
    if (wDest == wSrc && hDest == hSrc && wSrc > 0 && hSrc > 0) {
        return BitBlt(hdcDest, xDest, yDest, wDest, hDest, hdcSrc, xSrc, ySrc, rop);
    }
    gdi::DeviceContext dc, src;
    if (!gdi::FindContext(hdcDest, &dc) || !gdi::FindContext(hdcSrc, &src)) {
        return FALSE;
    }
    if (wDest == 0 || hDest == 0 || wSrc == 0 || hSrc == 0) {
        return TRUE;
    }
    gdi::Target target(dc);
    gdi::Target source(src);
    if (!target.Valid() || !source.Valid()) {
        return FALSE;
    }
    if (gdi::Empty(target.clip())) {
        return TRUE;
    }
    // The source rectangle in its surface, and its part inside the bitmap; the target rectangle
    // shrinks in proportion.
    const double sx0 = xSrc + source.origin().x, sy0 = ySrc + source.origin().y;
    const double sx1 = sx0 + wSrc, sy1 = sy0 + hSrc;
    const double cx0 = std::clamp(std::min(sx0, sx1), 0.0, double(source.so()->sizlBitmap.cx));
    const double cx1 = std::clamp(std::max(sx0, sx1), 0.0, double(source.so()->sizlBitmap.cx));
    const double cy0 = std::clamp(std::min(sy0, sy1), 0.0, double(source.so()->sizlBitmap.cy));
    const double cy1 = std::clamp(std::max(sy0, sy1), 0.0, double(source.so()->sizlBitmap.cy));
    if (cx1 - cx0 < 1 || cy1 - cy0 < 1) {
        return TRUE;
    }
    const double scaleX = double(wDest) / wSrc, scaleY = double(hDest) / hSrc;
    auto mapX = [&](double s) { return xDest + (s - sx0) * scaleX; };
    auto mapY = [&](double s) { return yDest + (s - sy0) * scaleY; };
    const LONG dx0 = static_cast<LONG>(std::lround(std::min(mapX(cx0), mapX(cx1))));
    const LONG dx1 = static_cast<LONG>(std::lround(std::max(mapX(cx0), mapX(cx1))));
    const LONG dy0 = static_cast<LONG>(std::lround(std::min(mapY(cy0), mapY(cy1))));
    const LONG dy1 = static_cast<LONG>(std::lround(std::max(mapY(cy0), mapY(cy1))));
    if (dx1 <= dx0 || dy1 <= dy0) {
        return TRUE;
    }
    const bool mirrorX = (wDest < 0) != (wSrc < 0);
    const bool mirrorY = (hDest < 0) != (hSrc < 0);
    // The source sampled at the target's size into a scratch bitmap, which then meets the target
    // through the raster operation.
    const LONG cx = dx1 - dx0, cy = dy1 - dy0;
    if (LONGLONG{cx} * cy > LONGLONG{1} << 26) {
        return FALSE;
    }
    gdi::Scratch scratch(cx, cy, BMF_32BPP, cx * 4, nullptr);
    if (scratch.so() == nullptr) {
        return FALSE;
    }
    RECTL sampleTo{mirrorX ? cx : 0, mirrorY ? cy : 0, mirrorX ? 0 : cx, mirrorY ? 0 : cy};
    RECTL sampleFrom{static_cast<LONG>(cx0), static_cast<LONG>(cy0),
                     static_cast<LONG>(std::ceil(cx1)), static_cast<LONG>(std::ceil(cy1))};
    if (!EngStretchBlt(scratch.so(), source.so(), nullptr, nullptr, nullptr, nullptr, nullptr,
                       &sampleTo, &sampleFrom, nullptr, COLORONCOLOR)) {
        return FALSE;
    }
    const RECTL to = target.ToSurface(RECTL{dx0, dy0, dx1, dy1});
    return gdi::Blit(target, scratch.so(), to, POINTL{0, 0}, dc, rop3);
}

int FillRect(HDC hDC, const RECTL* lprc, HBRUSH hbr) {
    gdi::DeviceContext dc;
    COLORREF color = 0;
    if (lprc == nullptr || !gdi::FindContext(hDC, &dc)) {
        return 0;
    }
    // A system colour index + 1 stands for that colour's brush, as in a window class.
    const auto value = reinterpret_cast<ULONG_PTR>(hbr);
    if (value >= 1 && value <= static_cast<ULONG_PTR>(kSystemColors)) {
        hbr = GetSysColorBrush(static_cast<int>(value - 1));
    }
    if (!gdi::ObjectColor(hbr, &color)) {
        return 0;
    }
    gdi::Target target(dc);
    if (!target.Valid()) {
        return 0;
    }
    gdi::FillSurfaceRects(target, {target.ToSurface(*lprc)}, gdi::PixelOf(color));
    return 1;
}

int FrameRect(HDC hDC, const RECTL* lprc, HBRUSH hbr) {
    if (lprc == nullptr || gdi::Empty(*lprc)) {
        return lprc != nullptr ? 1 : 0;
    }
    const RECTL& r = *lprc;
    const RECTL sides[4] = {{r.left, r.top, r.right, r.top + 1},
                            {r.left, r.bottom - 1, r.right, r.bottom},
                            {r.left, r.top, r.left + 1, r.bottom},
                            {r.right - 1, r.top, r.right, r.bottom}};
    int done = 1;
    for (const RECTL& side : sides) {
        done &= FillRect(hDC, &side, hbr);
    }
    return done;
}

BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom) {
    gdi::DeviceContext dc;
    if (!gdi::FindContext(hdc, &dc)) {
        return FALSE;
    }
    gdi::Target target(dc);
    if (!target.Valid()) {
        return FALSE;
    }
    const RECTL r{std::min(left, right), std::min(top, bottom), std::max(left, right),
                  std::max(top, bottom)};
    if (r.right - r.left < 2 || r.bottom - r.top < 2) {
        return TRUE;
    }
    const gdi::PenInfo pen = gdi::ContextPen(dc);
    const LONG w = pen.draws ? pen.width : 0;
    // The inside: within the outline, or (without a pen) one pixel short at right and bottom.
    const RECTL inside = pen.draws ? RECTL{r.left + w, r.top + w, r.right - w, r.bottom - w}
                                   : RECTL{r.left, r.top, r.right - 1, r.bottom - 1};
    COLORREF fill = 0;
    const HGDIOBJ brush =
        dc.brush != nullptr ? static_cast<HGDIOBJ>(dc.brush) : GetStockObject(WHITE_BRUSH);
    if (!gdi::Empty(inside) && gdi::ObjectColor(brush, &fill)) {
        gdi::FillSurfaceRects(target, {target.ToSurface(inside)}, gdi::PixelOf(fill));
    }
    if (pen.draws) {
        const std::vector<RECTL> outline = {
            target.ToSurface({r.left, r.top, r.right, r.top + w}),
            target.ToSurface({r.left, r.bottom - w, r.right, r.bottom}),
            target.ToSurface({r.left, r.top + w, r.left + w, r.bottom - w}),
            target.ToSurface({r.right - w, r.top + w, r.right, r.bottom - w})};
        gdi::FillSurfaceRects(target, outline, gdi::PixelOf(pen.color));
    }
    return TRUE;
}

BOOL LineTo(HDC hdc, int x, int y) {
    gdi::DeviceContext dc;
    if (!gdi::FindContext(hdc, &dc)) {
        return FALSE;
    }
    gdi::Target target(dc);
    if (!target.Valid()) {
        return FALSE;
    }
    const gdi::PenInfo pen = gdi::ContextPen(dc);
    if (pen.draws) {
        const POINTL o = target.origin();
        gdi::DrawPenLine(target, pen, dc.position.x + o.x, dc.position.y + o.y, x + o.x, y + o.y);
    }
    gdi::ChangeContext(hdc, [x, y](gdi::DeviceContext& c) { c.position = POINTL{x, y}; });
    return TRUE;
}

BOOL Polyline(HDC hdc, const POINTL* apt, int cpt) {
    gdi::DeviceContext dc;
    if (apt == nullptr || cpt < 2 || !gdi::FindContext(hdc, &dc)) {
        return FALSE;
    }
    gdi::Target target(dc);
    if (!target.Valid()) {
        return FALSE;
    }
    const gdi::PenInfo pen = gdi::ContextPen(dc);
    if (!pen.draws) {
        return TRUE;
    }
    const POINTL o = target.origin();
    for (int i = 1; i < cpt; ++i) {
        gdi::DrawPenLine(target, pen, apt[i - 1].x + o.x, apt[i - 1].y + o.y, apt[i].x + o.x,
                         apt[i].y + o.y);
    }
    return TRUE;
}

namespace {

// The pixel at (x, y) of the context's coordinates on the target's surface; nullptr outside what
// the context may change.
BYTE* TargetPixel(gdi::Target& target, int x, int y) {
    const LONG sx = x + target.origin().x, sy = y + target.origin().y;
    const RECTL& clip = target.clip();
    if (sx < clip.left || sx >= clip.right || sy < clip.top || sy >= clip.bottom) {
        return nullptr;
    }
    return static_cast<BYTE*>(target.so()->pvScan0) +
           static_cast<std::ptrdiff_t>(sy) * target.so()->lDelta + static_cast<std::size_t>(sx) * 4;
}

} // namespace

COLORREF GetPixel(HDC hdc, int x, int y) {
    gdi::DeviceContext dc;
    if (!gdi::FindContext(hdc, &dc)) {
        return CLR_INVALID;
    }
    gdi::Target target(dc);
    const BYTE* at = target.Valid() ? TargetPixel(target, x, y) : nullptr;
    if (at == nullptr) {
        return CLR_INVALID;
    }
    std::uint32_t pixel;
    std::memcpy(&pixel, at, sizeof pixel);
    return gdi::ColorOf(pixel);
}

COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color) {
    gdi::DeviceContext dc;
    if (!gdi::FindContext(hdc, &dc)) {
        return CLR_INVALID;
    }
    gdi::Target target(dc);
    if (!target.Valid()) {
        // A window of the window manager alone is on the screen, which the display driver paints.
        return dc.kind == gdi::DcKind::Window ? win32::PaintScreenPixel(dc.hwnd, x, y, color)
                                              : CLR_INVALID;
    }
    BYTE* at = TargetPixel(target, x, y);
    if (at == nullptr) {
        return CLR_INVALID;
    }
    const std::uint32_t pixel = gdi::PixelOf(color);
    std::memcpy(at, &pixel, sizeof pixel);
    return gdi::ColorOf(pixel);
}

int SetDIBitsToDevice(HDC hdc, int xDest, int yDest, DWORD w, DWORD h, int xSrc, int ySrc,
                      UINT startScan, UINT cLines, const void* bits, const BITMAPINFO* bmi,
                      UINT colorUse) {
    gdi::DeviceContext dc;
    if (bits == nullptr || bmi == nullptr || colorUse != DIB_RGB_COLORS ||
        !gdi::FindContext(hdc, &dc)) {
        return 0;
    }
    const BITMAPINFOHEADER& header = bmi->bmiHeader;
    const LONG width = header.biWidth;
    const bool topDown = header.biHeight < 0;
    const LONG height = topDown ? -header.biHeight : header.biHeight;
    if (header.biBitCount != 32 || header.biCompression != BI_RGB || width <= 0 || height <= 0 ||
        startScan != 0 || cLines != static_cast<UINT>(height)) {
        return 0;
    }
    // The source rectangle's columns and rows inside the bitmap, in its own coordinates (row y of
    // those coordinates is memory row y in either row order).
    const long long sx0 = std::max<long long>(xSrc, 0);
    const long long sx1 = std::min<long long>(static_cast<long long>(xSrc) + w, width);
    const long long sy0 = std::max<long long>(ySrc, 0);
    const long long sy1 = std::min<long long>(static_cast<long long>(ySrc) + h, height);
    if (sx1 <= sx0 || sy1 <= sy0) {
        return static_cast<int>(cLines);
    }
    // The destination's top row shows source row sy0 (top-down) or sy1 - 1 (bottom-up).
    const LONG dx = static_cast<LONG>(xDest + (sx0 - xSrc));
    const LONG dy =
        static_cast<LONG>(topDown ? yDest + (sy0 - ySrc)
                                  : yDest + (static_cast<long long>(ySrc) + h - 1 - (sy1 - 1)));
    const auto* pixels = static_cast<const DWORD*>(bits);
    const long long firstRow = topDown ? sy0 : sy1 - 1;
    const DWORD* top = pixels + firstRow * width + sx0;
    const LONG stride = topDown ? width : -width;
    const LONG x1 = static_cast<LONG>(sx1), x0 = static_cast<LONG>(sx0);
    const LONG y1 = static_cast<LONG>(sy1), y0 = static_cast<LONG>(sy0);
    const LONG cx = x1 - x0, cy = y1 - y0;
    gdi::Target target(dc);
    if (!target.Valid()) {
        if (dc.kind != gdi::DcKind::Window) {
            return 0;
        }
        return win32::PaintScreenBits(dc.hwnd, dx, dy, cx, cy, top, stride)
                   ? static_cast<int>(cLines)
                   : 0;
    }
    for (LONG j = 0; j < cy; ++j) {
        const DWORD* row = top + static_cast<std::ptrdiff_t>(j) * stride;
        for (LONG i = 0; i < cx; ++i) {
            BYTE* at = TargetPixel(target, dx + i, dy + j);
            if (at != nullptr) {
                const DWORD p = row[i];
                const std::uint32_t pixel = gdi::PixelOf(RGB(BYTE(p >> 16), BYTE(p >> 8), BYTE(p)));
                std::memcpy(at, &pixel, sizeof pixel);
            }
        }
    }
    return static_cast<int>(cLines);
}

BOOL DrawIconEx(HDC hdc, int xLeft, int yTop, HICON hIcon, int cxWidth, int cyWidth, UINT, HBRUSH,
                UINT) {
    gdi::DeviceContext dc;
    gdi::Object icon;
    if (!gdi::FindContext(hdc, &dc) || !gdi::FindObject(hIcon, &icon) ||
        icon.kind != gdi::ObjectKind::Icon || icon.size <= 0) {
        return FALSE;
    }
    const LONG cx = cxWidth > 0 ? cxWidth : icon.size;
    const LONG cy = cyWidth > 0 ? cyWidth : icon.size;
    if (cx > 1024 || cy > 1024) {
        return FALSE;
    }
    // The picture at the size asked for (nearest pixel) and its mask: 1 where it is opaque.
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(cx) * cy);
    const LONG maskStride = (cx + 31) / 32 * 4;
    std::vector<BYTE> mask(static_cast<std::size_t>(maskStride) * cy, 0);
    for (LONG y = 0; y < cy; ++y) {
        for (LONG x = 0; x < cx; ++x) {
            const std::uint32_t p =
                icon.pixels[static_cast<std::size_t>(y * icon.size / cy) * icon.size +
                            static_cast<std::size_t>(x * icon.size / cx)];
            pixels[static_cast<std::size_t>(y) * cx + x] = p;
            if (p != icon.transparent) {
                mask[static_cast<std::size_t>(y) * maskStride + x / 8] |=
                    static_cast<BYTE>(0x80 >> (x % 8));
            }
        }
    }
    gdi::Target target(dc);
    if (!target.Valid()) {
        return FALSE;
    }
    gdi::Scratch picture(cx, cy, BMF_32BPP, cx * 4, pixels.data());
    gdi::Scratch opaque(cx, cy, BMF_1BPP, maskStride, mask.data());
    if (picture.so() == nullptr || opaque.so() == nullptr) {
        return FALSE;
    }
    RECTL to = target.ToSurface(RECTL{xLeft, yTop, xLeft + cx, yTop + cy});
    POINTL zero{0, 0};
    // Where the mask is 1 the picture is copied (0xCC), where it is 0 the target stays (0xAA).
    return EngBitBlt(target.so(), picture.so(), opaque.so(), target.ClipObject(), nullptr, &to,
                     &zero, &zero, nullptr, nullptr, 0xAACC);
}
