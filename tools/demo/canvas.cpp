// The demo's drawing layer: colour mapping, demo-owned bitmaps, regions and clips, pattern brushes,
// and the Canvas whose every drawing call goes through the window-manager harness to the display
// driver.
#include "tools/demo/canvas.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>
#include <utility>

namespace demo {
namespace {

// ROP3 codes: the pattern copied, the source copied, and "the pattern where the source is 1, the
// screen where it is 0" (DSPDxax: ((P ^ D) & S) ^ D; bit P << 2 | S << 1 | D of the code is the
// result, so the code is 0xE2).
constexpr ULONG kRopPatCopy = 0xF0;
constexpr ULONG kRopSrcCopy = 0xCC;
constexpr ULONG kRopPatWhereSource = 0xE2;
// The copy-pen mix (R2 code 13) for both foreground and background.
constexpr ULONG kMixCopyPen = 0x0D0D;

// A 4x4 ordered-dither matrix (values 0-15, each step spreading the next threshold as far as
// possible from the previous ones).
constexpr int kBayer4[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
// The dither's amplitude: about one step of the palette's six-level cube (51 of 255).
constexpr int kDitherSpread = 48;

// Saturates instead of wrapping, because the dither offset can push a channel outside 0 to 255:
// 250 + 22 becomes 255, where a bare cast to BYTE would give 16 and turn a bright pixel dark.
BYTE Clamp(int v) {
    return static_cast<BYTE>(v < 0 ? 0 : v > 255 ? 255 : v);
}

ULONG BytesOf(ULONG iFormat) {
    return (plat::BitsPerPixel(iFormat) + 7) / 8;
}

} // namespace

// ---- colours -------------------------------------------------------------------------------

ColorMap::ColorMap(ULONG iFormat, HPALETTE palette, const std::array<Rgb, 256>& dac)
    : format_(iFormat), bytesPerPixel_(BytesOf(iFormat)), dac_(dac) {
    // The bit fields from the device palette; the usual masks should the device give none.
    FLONG masks[3] = {0x00FF0000, 0x0000FF00, 0x000000FF};
    if (iFormat == BMF_16BPP) {
        masks[0] = 0xF800;
        masks[1] = 0x07E0;
        masks[2] = 0x001F;
    }
    // The device's masks are taken only as a complete set, so they never mix with the defaults
    // above. The zero tests matter too: countr_zero of an empty mask is 32, and Map would then
    // shift a 32-bit value by its full width.
    if (const plat::EngPalette* pal = plat::PaletteFromHandle(palette);
        pal != nullptr && pal->flRed != 0 && pal->flGreen != 0 && pal->flBlue != 0) {
        masks[0] = pal->flRed;
        masks[1] = pal->flGreen;
        masks[2] = pal->flBlue;
    }
    Field* fields[3] = {&red_, &green_, &blue_};
    for (int i = 0; i < 3; ++i) {
        // A field is kept as its lowest bit and its width: the mask 0x07E0 gives shift 5 and 6
        // bits.
        fields[i]->shift = static_cast<ULONG>(std::countr_zero(masks[i]));
        fields[i]->bits = static_cast<ULONG>(std::popcount(masks[i]));
        // Map shifts an 8-bit channel right by 8 - bits. That is unsigned arithmetic, so a width
        // above 8 would wrap to a huge shift count.
        if (fields[i]->bits > 8)
            fields[i]->bits = 8;
    }
}

// A linear search of all the DAC colours by weighted squared distance. The largest possible
// distance is 9 * 255 * 255 = 585225, which fits a LONG.
ULONG ColorMap::Nearest(LONG r, LONG g, LONG b) const {
    ULONG best = 0;
    LONG bestDistance = LONG_MAX;
    for (ULONG i = 0; i < dac_.size(); ++i) {
        const LONG dr = r - dac_[i].r;
        const LONG dg = g - dac_[i].g;
        const LONG db = b - dac_[i].b;
        // Weighted by the eye's sensitivity (green most, blue least).
        const LONG distance = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
        // The strict comparison keeps the lowest index when entries tie, so duplicate colours in
        // the DAC resolve the same way each time.
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    return best;
}

// Outside 8 bpp the channels are truncated, not rounded, to their field widths. With 5:6:5 masks
// (255, 128, 0) gives 31 << 11 | 32 << 5 = 0xFC00. The 8 bpp path costs a full palette search per
// call.
ULONG ColorMap::Map(Rgb c) const {
    if (format_ == BMF_8BPP)
        return Nearest(c.r, c.g, c.b);
    auto put = [](BYTE v, const Field& f) { return (ULONG{v} >> (8 - f.bits)) << f.shift; };
    return put(c.r, red_) | put(c.g, green_) | put(c.b, blue_);
}

ULONG ColorMap::MapDithered(Rgb c, LONG x, LONG y) const {
    if (format_ != BMF_8BPP)
        return Map(c);
    // Centres the matrix values around zero: 0 gives -15 * 48 / 32 = -22 and 15 gives 22, so the
    // average brightness is kept. The multiplication must come before the division, or the small
    // steps would be lost. The same offset goes to all three channels, and the masks repeat the
    // pattern every four pixels both ways.
    const int offset = (kBayer4[y & 3][x & 3] * 2 - 15) * kDitherSpread / 32;
    return Nearest(Clamp(c.r + offset), Clamp(c.g + offset), Clamp(c.b + offset));
}

ULONG ColorMap::AllOnes() const {
    // Four-byte pixels need their own case because shifting a 32-bit 1 by 32 is undefined. Two
    // bytes give 0xFFFF and three give 0xFFFFFF.
    return bytesPerPixel_ >= 4 ? 0xFFFFFFFF : (1u << (8 * bytesPerPixel_)) - 1;
}

// ---- bitmaps -------------------------------------------------------------------------------

Bitmap::Bitmap(LONG cx, LONG cy, ULONG iFormat) {
    // If creation or locking fails, so_ stays null and Valid() is false. The size accessors and
    // Row dereference so_ without a check, so callers test Valid() first.
    handle_ = EngCreateBitmap(SIZEL{cx, cy}, 0, iFormat, BMF_TOPDOWN, nullptr);
    if (handle_ != nullptr)
        so_ = EngLockSurface(handle_);
    // The bits start at zero because SetMonoPixel only ORs ones in: pixels of a mask that are
    // never set must read as 0.
    if (so_ != nullptr)
        std::memset(so_->pvBits, 0, so_->cjBits);
}

// The lock is released before the surface it belongs to is deleted. Each handle is tested
// separately, which covers a surface that was created but not locked, and a moved-from object.
Bitmap::~Bitmap() {
    if (so_ != nullptr)
        EngUnlockSurface(so_);
    if (handle_ != nullptr)
        EngDeleteSurface(handle_);
}

// Leaves the source with null handles, so that its destructor does nothing and the surface is
// released once.
Bitmap::Bitmap(Bitmap&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), so_(std::exchange(other.so_, nullptr)) {}

void Bitmap::SetMonoPixel(LONG x, LONG y) const {
    // For x = 10 this is byte 1 and 0x80 >> 2 = 0x20. Neither coordinate is checked against the
    // bitmap's size.
    Row(y)[x >> 3] |= static_cast<BYTE>(0x80 >> (x & 7));
}

// `bytes` must be the pixel size of this bitmap's format, since it also sets the step along the
// row. The value 0x123456 in three bytes is stored as 56 34 12.
void Bitmap::StorePixel(LONG x, LONG y, ULONG value, ULONG bytes) const {
    BYTE* p = Row(y) + x * static_cast<LONG>(bytes);
    for (ULONG i = 0; i < bytes; ++i)
        p[i] = static_cast<BYTE>(value >> (8 * i));
}

// ---- device bitmaps --------------------------------------------------------------------------

DeviceBitmap::DeviceBitmap(plat::wm::DisplayDevice& device, LONG cx, LONG cy, ULONG iFormat)
    : device_(device), handle_(device.CreateDeviceBitmap(SIZEL{cx, cy}, iFormat)) {
    so_ = handle_ != nullptr ? EngLockSurface(handle_) : nullptr;
}

// Deletion goes back through the device held by reference, so the device must outlive this object.
DeviceBitmap::~DeviceBitmap() {
    if (so_ != nullptr)
        EngUnlockSurface(so_);
    if (handle_ != nullptr)
        device_.DeleteDeviceBitmap(handle_);
}

// ---- regions and clips ---------------------------------------------------------------------

Region Subtract(const RECTL& from, const RECTL& hole) {
    const RECTL cut = {std::max(from.left, hole.left), std::max(from.top, hole.top),
                       std::min(from.right, hole.right), std::min(from.bottom, hole.bottom)};
    // Right and bottom edges are exclusive, so rectangles that merely touch do not overlap and
    // `from` comes back whole.
    if (cut.left >= cut.right || cut.top >= cut.bottom)
        return {from};
    Region out;
    // The top and bottom bands take the full width and the side pieces only the height of the cut,
    // so no pixel is in two pieces. Cutting (20, 30)-(60, 70) from (0, 0)-(100, 100) gives (0,
    // 0)-(100, 30), (0, 30)-(20, 70), (60, 30)-(100, 70) and (0, 70)-(100, 100). A hole that
    // covers `from` leaves an empty region.
    if (from.top < cut.top)
        out.push_back({from.left, from.top, from.right, cut.top});
    if (from.left < cut.left)
        out.push_back({from.left, cut.top, cut.left, cut.bottom});
    if (cut.right < from.right)
        out.push_back({cut.right, cut.top, from.right, cut.bottom});
    if (cut.bottom < from.bottom)
        out.push_back({from.left, cut.bottom, from.right, from.bottom});
    return out;
}

// Each piece lies inside the rectangle it was cut from, so a disjoint region stays disjoint.
// Neighbouring pieces are not merged, so repeated cuts can lengthen the list.
Region Subtract(const Region& from, const RECTL& hole) {
    Region out;
    for (const RECTL& r : from)
        for (const RECTL& piece : Subtract(r, hole))
            out.push_back(piece);
    return out;
}

// For an empty region get() returns null, the same value the Canvas methods take for drawing
// unclipped.
Clip::Clip(const Region& region) : empty_(region.empty()) {
    plat::InitClip(clip_, region);
}

// ---- brushes -------------------------------------------------------------------------------

PatternBrush::PatternBrush(plat::wm::DisplayDevice& device, SURFOBJ* pattern, const ColorMap& map,
                           const Rgb* colors, ULONG iHatch) {
    XLATEOBJ* pxlo = nullptr;
    if (colors != nullptr) {
        // The table is indexed by the pattern's bit. It is a member, so it lasts as long as the
        // brush built with it.
        plat::InitTableXlate(xlate_, {map.Map(colors[0]), map.Map(colors[1])});
        pxlo = &xlate_;
    }
    plat::InitPatternBrush(brush_, device.hdev(), device.PrimarySurface(), pattern, pxlo, iHatch);
}

// ---- the canvas ----------------------------------------------------------------------------

Canvas::Canvas(plat::wm::DisplayDevice& device, const ColorMap& map,
               std::function<ULONG()> commandWrite)
    : device_(device), map_(map), commandWrite_(std::move(commandWrite)),
      screen_(device.PrimarySurface()) {}

// Runs the call exactly once, between two readings of the write position. The counter goes up even
// when the call fails, and a call can count as both accelerated and failed. Testing for inequality
// rather than growth also catches a position that has wrapped to a lower value.
void Canvas::Count(ULONG* counter, const std::function<BOOL()>& call) {
    const ULONG before = commandWrite_();
    const BOOL ok = call();
    ++*counter;
    if (commandWrite_() != before)
        ++stats_.accelerated;
    if (!ok)
        ++stats_.failed;
}

Bitmap Canvas::MakeImage(LONG cx, LONG cy, const std::function<Rgb(LONG x, LONG y)>& pixel,
                         const Rgb* plain) const {
    Bitmap image(cx, cy, map_.Format());
    if (!image.Valid())
        return image;
    for (LONG y = 0; y < cy; ++y)
        for (LONG x = 0; x < cx; ++x) {
            const Rgb c = pixel(x, y);
            // A kept pixel goes through Map, as the colour of Fill does, which is what makes the
            // two match. The others are dithered by their position in the image, not on the
            // screen, so the pattern moves with the image.
            const bool keep =
                plain != nullptr && c.r == plain->r && c.g == plain->g && c.b == plain->b;
            image.StorePixel(x, y, keep ? map_.Map(c) : map_.MapDithered(c, x, y),
                             map_.BytesPerPixel());
        }
    return image;
}

void Canvas::Fill(const RECTL& rect, Rgb color, CLIPOBJ* clip) {
    plat::EngBrush brush;
    plat::InitSolidBrush(brush, map_.Map(color));
    // The harness takes a pointer to a non-const rectangle, hence the local copy. It, the brush
    // and the origin live on this stack frame, which is enough because Count runs the call before
    // it returns.
    RECTL r = rect;
    POINTL origin{0, 0};
    Count(&stats_.bitBlt, [&] {
        return device_.BitBlt(screen_, nullptr, nullptr, clip, nullptr, &r, nullptr, nullptr,
                              &brush, &origin, ROP4_FROM_ROP3(kRopPatCopy));
    });
}

void Canvas::Paint(CLIPOBJ* clip, Rgb color) {
    plat::EngBrush brush;
    plat::InitSolidBrush(brush, map_.Map(color));
    POINTL origin{0, 0};
    Count(&stats_.paint,
          [&] { return device_.Paint(screen_, clip, &brush, &origin, kMixCopyPen); });
}

void Canvas::Paint(CLIPOBJ* clip, PatternBrush& brush, POINTL origin) {
    Count(&stats_.paint,
          [&] { return device_.Paint(screen_, clip, brush.get(), &origin, kMixCopyPen); });
}

void Canvas::FillPattern(const RECTL& rect, PatternBrush& brush, POINTL origin, CLIPOBJ* clip) {
    RECTL r = rect;
    Count(&stats_.bitBlt, [&] {
        return device_.BitBlt(screen_, nullptr, nullptr, clip, nullptr, &r, nullptr, nullptr,
                              brush.get(), &origin, ROP4_FROM_ROP3(kRopPatCopy));
    });
}

void Canvas::FillDithered(const RECTL& rect, Rgb color, CLIPOBJ* clip) {
    plat::wm::DitherBrush brush;
    // Packed with red in the low byte, as in a COLORREF: (255, 128, 0) becomes 0x000080FF.
    const ULONG rgb = ULONG{color.r} | ULONG{color.g} << 8 | ULONG{color.b} << 16;
    // When no dither brush is made, Fill draws and counts the call itself, so the dither counter
    // stays unchanged. Making the brush happens outside Count, so any commands it queues are not
    // credited to the fill.
    if (!device_.MakeDitherBrush(brush, screen_, rgb)) {
        Fill(rect, color, clip);
        return;
    }
    ++stats_.dithers;
    RECTL r = rect;
    POINTL origin{0, 0};
    Count(&stats_.bitBlt, [&] {
        return device_.BitBlt(screen_, nullptr, nullptr, clip, nullptr, &r, nullptr, nullptr,
                              brush.get(), &origin, ROP4_FROM_ROP3(kRopPatCopy));
    });
}

void Canvas::Edge(const RECTL& r, Rgb light, Rgb dark, CLIPOBJ* clip) {
    // Each line covers its pixels from its first point up to, not including, its second, so the
    // four meet at the corners without overlapping.
    Line(r.left, r.top, r.right - 1, r.top, light, clip);
    // For (10, 10)-(20, 15) the top line covers x 10 to 18, this one y 11 to 13, the bottom x 10
    // to 19 and the right y 10 to 13. The top right and bottom left corners are therefore dark.
    // One edge adds four to the LineTo count.
    Line(r.left, r.top + 1, r.left, r.bottom - 1, light, clip);
    Line(r.left, r.bottom - 1, r.right, r.bottom - 1, dark, clip);
    Line(r.right - 1, r.top, r.right - 1, r.bottom - 1, dark, clip);
}

void Canvas::Line(LONG x1, LONG y1, LONG x2, LONG y2, Rgb color, CLIPOBJ* clip) {
    plat::EngBrush brush;
    plat::InitSolidBrush(brush, map_.Map(color));
    Count(&stats_.lineTo, [&] {
        return device_.LineTo(screen_, clip, &brush, x1, y1, x2, y2, nullptr, kMixCopyPen);
    });
}

void Canvas::Text(STROBJ* str, Rgb fg, const RECTL* opaque, Rgb bg, CLIPOBJ* clip) {
    plat::EngBrush fore, back;
    plat::InitSolidBrush(fore, map_.Map(fg));
    plat::InitSolidBrush(back, map_.Map(bg));
    RECTL rect = opaque != nullptr ? *opaque : RECTL{};
    POINTL origin{0, 0};
    Count(&stats_.textOut, [&] {
        return device_.TextOut(screen_, str, nullptr, clip, nullptr,
                               opaque != nullptr ? &rect : nullptr, &fore, &back, &origin,
                               kMixCopyPen);
    });
}

// `from` is the top left of the source and `to` gives the size: scrolling up by 10 uses to = (0,
// 0)-(100, 90) and from = (0, 10). The two areas may then overlap on the same surface, and the
// copy order is left to the called driver.
void Canvas::CopyScreen(const RECTL& to, POINTL from, CLIPOBJ* clip) {
    RECTL r = to;
    Count(&stats_.copyBits,
          [&] { return device_.CopyBits(screen_, screen_, clip, nullptr, &r, &from); });
}

void Canvas::BltScreen(const RECTL& to, POINTL from, CLIPOBJ* clip) {
    RECTL r = to;
    Count(&stats_.bitBlt, [&] {
        return device_.BitBlt(screen_, screen_, nullptr, clip, nullptr, &r, &from, nullptr, nullptr,
                              nullptr, ROP4_FROM_ROP3(kRopSrcCopy));
    });
}

void Canvas::PutImage(const Bitmap& image, LONG x, LONG y, CLIPOBJ* clip) {
    // A bitmap that could not be made is skipped silently and appears in no statistic, not even as
    // a failure.
    if (!image.Valid())
        return;
    // No colour translation is passed to the copy, so the image must already hold screen pixel
    // values, as those from MakeImage do.
    RECTL r = {x, y, x + image.cx(), y + image.cy()};
    POINTL from{0, 0};
    Count(&stats_.copyBits,
          [&] { return device_.CopyBits(screen_, image.so(), clip, nullptr, &r, &from); });
}

void Canvas::PutImage(const Bitmap& image, const DeviceBitmap& target) {
    if (!image.Valid() || !target.Valid())
        return;
    // The copied size is the image's, not the target's, and no clip is given, so the target must
    // be at least as large as the image.
    RECTL r = {0, 0, image.cx(), image.cy()};
    POINTL from{0, 0};
    Count(&stats_.copyBits,
          [&] { return device_.CopyBits(target.so(), image.so(), nullptr, nullptr, &r, &from); });
}

void Canvas::PutBitmap(const DeviceBitmap& bitmap, LONG x, LONG y, CLIPOBJ* clip) {
    if (!bitmap.Valid())
        return;
    RECTL r = {x, y, x + bitmap.so()->sizlBitmap.cx, y + bitmap.so()->sizlBitmap.cy};
    POINTL from{0, 0};
    Count(&stats_.copyBits,
          [&] { return device_.CopyBits(screen_, bitmap.so(), clip, nullptr, &r, &from); });
}

void Canvas::PutMonoTransparent(const Bitmap& mono, LONG x, LONG y, Rgb fg, CLIPOBJ* clip) {
    if (!mono.Valid())
        return;
    plat::EngXlate xlate;
    // The ROP works bit by bit, so a source pixel must be all zeros or all ones to select whole
    // pixels. At 16 bpp with brush 0xF800 over screen 0x001F, source 0xFFFF gives (0xF81F &
    // 0xFFFF) ^ 0x001F = 0xF800, and source 0 gives 0x001F again.
    plat::InitTableXlate(xlate, {0, map_.AllOnes()});
    plat::EngBrush brush;
    plat::InitSolidBrush(brush, map_.Map(fg));
    RECTL r = {x, y, x + mono.cx(), y + mono.cy()};
    POINTL from{0, 0};
    POINTL origin{0, 0};
    Count(&stats_.bitBlt, [&] {
        return device_.BitBlt(screen_, mono.so(), nullptr, clip, &xlate, &r, &from, nullptr, &brush,
                              &origin, ROP4_FROM_ROP3(kRopPatWhereSource));
    });
}

void Canvas::Synchronize() {
    // Goes to the driver's entry directly rather than through Count, so waiting never changes the
    // drawing statistics.
    device_.Call<plat::PFN_DrvSynchronize>(INDEX_DrvSynchronize, device_.dhpdev(),
                                           static_cast<RECTL*>(nullptr));
}

} // namespace demo
