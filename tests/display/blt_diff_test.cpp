// Differential tests of the blitter paths: every case draws once through the driver on the
// emulated board (DrvBitBlt, DrvCopyBits, DrvPaint, then DrvSynchronize) and once through the
// engine's EngBitBlt on plain engine bitmaps holding the same pixels; the two results must be
// equal byte for byte. The cases cross ROPs, brushes (solid, colour and monochrome patterns at
// several origins), sources (none, the screen with and without overlap in every direction, host
// bitmaps of 1, 4 and 8 bpp and of the screen's format, device bitmaps in video and in system
// memory, sources reaching outside their surface, video-memory sources with a translation), clips
// (trivial, one rectangle, banded and unbanded rectangle lists) and targets (the screen, a device
// bitmap in video memory at a base column that is not a multiple of 8 pixels in 24 bpp, one whose
// pitch is not a whole number of 8-pixel groups in 32 bpp, and one moved to system memory), at 8,
// 16, 24 and 32 bpp, in DMA modes 0 and 1.
//
// Text (DrvTextOut) is compared with EngTextOut: strings with their glyph list or enumerated,
// fixed and variable pitch, a glyph wider than 64 pixels cut on both sides, opaque rectangles,
// every clip kind. Lines (DrvLineTo) are compared with EngLineTo with the driver's end points
// applied to the reference: a horizontal or vertical line drawn by the blitter covers
// [min, max) whichever way it runs, an unclipped diagonal has both ends; what the driver gives the
// engine keeps the engine's rule. Stroked paths go to the engine on the punt bitmap.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <tuple>

#include "display/blt.h"
#include "display/display.h"
#include "display/drv.h"
#include "tests/support/boot_fixture.h"

namespace {

using kvxdisp::DeviceSurfaceRecord;

enum class Op { BitBlt, CopyBits, Paint, Text, Line, Stroke };
enum class Dst { Screen, DevVideo, DevSystem, DevOdd };
enum class Src {
    None,
    Screen,
    Same,
    Mono,
    Four,
    Eight,
    DevVideo,
    DevSystem,
    Wide,
    FourTall,
    ScreenXlate,   // the screen through a translation table
    DevVideoXlate, // a device bitmap in video memory through a translation table
};
enum class Brush { None, Solid, Color, Mono };
enum class Clip { Trivial, Rect, Complex, Unbanded, TallPiece, Narrow, Slices };
// The strings of the text cases (see BltDiffTest::MakeString).
enum class Str { None, Listed, Enumerated, Fixed, Wide, Opaque };

struct Case {
    Op op;
    Dst dst;
    Src src;
    ULONG rop3; // for Paint: the R2 code of both mixes
    Brush brush;
    Clip clip;
    RECTL rect;
    POINTL srcPt;
    POINTL origin;
    Str str = Str::None; // text: the string; its baseline starts at (rect.left, rect.top)
};

std::string Describe(const Case& c) {
    static const char* ops[] = {"BitBlt", "CopyBits", "Paint", "TextOut", "LineTo", "StrokePath"};
    static const char* strs[] = {"", " listed", " enumerated", " fixed-pitch", " wide", " opaque"};
    static const char* dsts[] = {"screen", "devbitmap", "sysbitmap", "odd-devbitmap"};
    static const char* srcs[] = {"none", "screen",    "same",         "1bpp",
                                 "4bpp", "8bpp",      "devbitmap",    "sysbitmap",
                                 "wide", "4bpp-tall", "screen-xlate", "devbitmap-xlate"};
    static const char* brushes[] = {"none", "solid", "colour", "mono"};
    static const char* clips[] = {"trivial",    "rect",   "complex", "unbanded",
                                  "tall-piece", "narrow", "slices"};
    std::ostringstream s;
    s << ops[int(c.op)] << " to " << dsts[int(c.dst)] << " from " << srcs[int(c.src)] << " rop 0x"
      << std::hex << c.rop3 << std::dec << " brush " << brushes[int(c.brush)] << " clip "
      << clips[int(c.clip)] << " rect (" << c.rect.left << "," << c.rect.top << ")-("
      << c.rect.right << "," << c.rect.bottom << ") src (" << c.srcPt.x << "," << c.srcPt.y
      << ") origin (" << c.origin.x << "," << c.origin.y << ")" << strs[int(c.str)];
    return s.str();
}

// The clip rectangles of a kind, placed around the target rectangle.
std::vector<RECTL> ClipRects(Clip clip, const RECTL& t) {
    switch (clip) {
    case Clip::Trivial:
        return {};
    case Clip::Rect:
        return {{t.left + 8, t.top - 9, t.left + 38, t.top + 26}};
    case Clip::Complex: // bands, as window regions come
        return {{t.left - 5, t.top + 2, t.left + 10, t.top + 12},
                {t.left + 15, t.top + 2, t.left + 30, t.top + 12},
                {t.left + 40, t.top + 2, t.right + 5, t.top + 12},
                {t.left + 3, t.top + 12, t.left + 25, t.top + 30},
                {t.left + 28, t.top + 12, t.left + 50, t.top + 30},
                {t.left, t.top + 30, t.right, t.bottom + 4}};
    case Clip::Unbanded: // disjoint, but a tall rectangle spans the others' rows
        return {{t.left, t.top, t.left + 10, t.bottom},
                {t.left + 12, t.top + 10, t.left + 30, t.top + 20},
                {t.left + 14, t.top + 24, t.right, t.top + 33}};
    case Clip::TallPiece: // a short piece first, then one too tall for the host-data limits
        return {{t.left, t.top, t.right, t.top + 20}, {t.left, t.top + 20, t.left + 8, t.bottom}};
    case Clip::Narrow: // bands whose rectangles are 1 pixel apart: a copy moving pixels across
                       // the gap is right only when each band is walked in the copy's direction
        return {{t.left, t.top, t.left + 20, t.top + 15},
                {t.left + 21, t.top, t.right, t.top + 15},
                {t.left - 2, t.top + 15, t.left + 30, t.bottom},
                {t.left + 31, t.top + 15, t.right + 2, t.bottom}};
    case Clip::Slices: // a wide glyph at the left edge cut 70 pixels in on the left (8 bytes
                       // dropped), its lowest rows 130 pixels in on the right, and 120 pixels in
                       // on the left of its lower rows
        return {{t.left + 70, t.top, t.left + 110, t.bottom},
                {t.left + 3, t.bottom - 6, t.left + 20, t.bottom},
                {t.left + 120, t.top + 5, t.right, t.bottom}};
    }
    return {};
}

ULONG FormatMask(ULONG bpp) {
    return bpp == 32 ? 0xFFFFFFFF : (1u << bpp) - 1;
}

class Lcg {
public:
    explicit Lcg(ULONG seed) : state_(seed) {}
    ULONG Next() {
        state_ = state_ * 1664525u + 1013904223u;
        return state_ >> 8 ^ state_ << 13;
    }
    void Fill(BYTE* p, size_t n) {
        for (size_t i = 0; i < n; ++i)
            p[i] = static_cast<BYTE>(Next());
    }

private:
    ULONG state_;
};

using kvxtest::Bitmap;

// Parameters: bits per pixel, DMA mode.
class BltDiffTest : public kvxtest::BootFixture,
                    public ::testing::WithParamInterface<std::tuple<ULONG, ULONG>> {
protected:
    void SetUp() override {
        BootFixture::SetUp();
        bpp_ = std::get<0>(GetParam());
        ASSERT_TRUE(Boot(640, 480, bpp_, 0, std::get<1>(GetParam())));
        format_ = Pdev()->iBitmapFormat;
        screen_ = Device().PrimarySurface();
        Lcg rng(bpp_);

        // The screen and its reference.
        refScreen_.Create(screen_->sizlBitmap.cx, screen_->sizlBitmap.cy, format_, screen_->lDelta);
        for (LONG y = 0; y < screen_->sizlBitmap.cy; ++y)
            rng.Fill(static_cast<BYTE*>(screen_->pvScan0) + y * screen_->lDelta, screen_->lDelta);
        CopyRows(refScreen_.so(), screen_);

        // Device bitmaps in video and in system memory, and their references. A small bitmap first
        // moves the others one heap granule (2048 bytes) on: in 24 bpp that puts the video
        // bitmap at a base column (device offset / 3) that is not a multiple of 8 pixels. The odd
        // one is 97 pixels wide: in 32 bpp its pitch is no whole number of 8-pixel groups.
        hDummy_ = Device().CreateDeviceBitmap(SIZEL{9, 9}, format_);
        hDevVideo_ = Device().CreateDeviceBitmap(SIZEL{96, 64}, format_);
        hDevSystem_ = Device().CreateDeviceBitmap(SIZEL{96, 64}, format_);
        hDevOdd_ = Device().CreateDeviceBitmap(SIZEL{97, 64}, format_);
        ASSERT_NE(hDummy_, nullptr);
        ASSERT_NE(hDevVideo_, nullptr);
        ASSERT_NE(hDevSystem_, nullptr);
        ASSERT_NE(hDevOdd_, nullptr);
        devVideo_ = EngLockSurface(hDevVideo_);
        devSystem_ = EngLockSurface(hDevSystem_);
        devOdd_ = EngLockSurface(hDevOdd_);
        {
            auto lock = Device().Lock();
            ASSERT_TRUE(kvxdisp::MoveBitmapToSystem(Pdev(), Record(devSystem_)));
        }
        ASSERT_EQ(Record(devVideo_)->iKind, kvxdisp::kSurfaceVideo);
        ASSERT_EQ(Record(devSystem_)->iKind, kvxdisp::kSurfaceSystem);
        ASSERT_EQ(Record(devOdd_)->iKind, kvxdisp::kSurfaceVideo);
        if (bpp_ == 24) {
            ASSERT_NE((Record(devVideo_)->ulDeviceOffset / 3) & 7, 0u);
        }
        if (bpp_ == 32) {
            ASSERT_NE(Record(devOdd_)->lStride % 32, 0);
        }
        for (SURFOBJ* dev : {devVideo_, devSystem_, devOdd_}) {
            SURFOBJ* bits = Record(dev)->psoBitmap;
            for (LONG y = 0; y < bits->sizlBitmap.cy; ++y)
                rng.Fill(static_cast<BYTE*>(bits->pvScan0) + y * bits->lDelta,
                         (bits->sizlBitmap.cx * bpp_) / 8);
        }
        refDevVideo_.Create(96, 64, format_);
        refDevSystem_.Create(96, 64, format_);
        refDevOdd_.Create(97, 64, format_);
        CopyRows(refDevVideo_.so(), Record(devVideo_)->psoBitmap);
        CopyRows(refDevSystem_.so(), Record(devSystem_)->psoBitmap);
        CopyRows(refDevOdd_.so(), Record(devOdd_)->psoBitmap);

        // Host sources: they are only read.
        same_.Create(100, 80, format_);
        mono_.Create(100, 80, BMF_1BPP);
        four_.Create(100, 80, BMF_4BPP);
        eight_.Create(100, 80, BMF_8BPP);
        wide_.Create(256, 320, format_, 8200); // 320 rows of 8200 bytes exceed 2 MB
        fourTall_.Create(1024, 300, BMF_4BPP);
        for (Bitmap* b : {&same_, &mono_, &four_, &eight_, &wide_, &fourTall_})
            rng.Fill(static_cast<BYTE*>(b->so()->pvBits), b->so()->cjBits);

        const ULONG mask = FormatMask(bpp_);
        std::vector<ULONG> table(256);
        for (ULONG& v : table)
            v = rng.Next() & mask;
        plat::InitTableXlate(xlateMono_, {table[0], table[1]});
        plat::InitTableXlate(xlate4_, std::vector<ULONG>(table.begin(), table.begin() + 16));
        plat::InitTableXlate(xlate8_, table);

        // Brush patterns: 8x8 in the screen's format, and 1 bpp with two colours.
        colorPattern_.Create(8, 8, format_);
        monoPattern_.Create(8, 8, BMF_1BPP);
        rng.Fill(static_cast<BYTE*>(colorPattern_.so()->pvBits), colorPattern_.so()->cjBits);
        rng.Fill(static_cast<BYTE*>(monoPattern_.so()->pvBits), monoPattern_.so()->cjBits);
        plat::InitTableXlate(xlateBrush_, {rng.Next() & mask, rng.Next() & mask});
        solidColor_ = rng.Next() & mask;
        opaqueColor_ = rng.Next() & mask;

        // A font of random glyphs 1 to 10 pixels wide and 5 to 16 high (one of them a blank, as
        // a space is), and a glyph 150 pixels wide.
        for (int i = 0; i < 12; ++i) {
            const SIZEL size = i == 5 ? SIZEL{0, 0}
                                      : SIZEL{1 + static_cast<LONG>(rng.Next() % 10),
                                              5 + static_cast<LONG>(rng.Next() % 12)};
            std::vector<BYTE> bits(static_cast<size_t>(size.cy) * ((size.cx + 7) / 8));
            rng.Fill(bits.data(), bits.size());
            font_.push_back({size, std::move(bits)});
        }
        wide_glyph_.size = SIZEL{150, 10};
        wide_glyph_.bits.resize(10 * 19);
        rng.Fill(wide_glyph_.bits.data(), wide_glyph_.bits.size());
    }

    struct GlyphImage {
        SIZEL size;
        std::vector<BYTE> bits;
    };

    // Builds the string of a text case with its baseline starting at `at`; returns whether it
    // has an opaque rectangle (then in *opaque). Glyph images hang from two pixels below the
    // baseline. Fixed-pitch strings advance 11 pixels a glyph; enumerated ones come four glyphs
    // a batch; the wide string starts with the 150-pixel glyph.
    bool MakeString(Str kind, POINTL at, plat::EngString& str, RECTL* opaque) {
        std::vector<plat::EngGlyphInput> glyphs;
        auto add = [&](const GlyphImage& g, LONG x) {
            glyphs.push_back({POINTL{x, at.y}, POINTL{0, 2 - g.size.cy}, g.size, g.bits.data()});
            return x + g.size.cx + 1;
        };
        LONG x = at.x;
        if (kind == Str::Wide)
            x = add(wide_glyph_, x);
        for (size_t i = 0; i < 9; ++i) {
            const GlyphImage& g = font_[(i * 5 + (kind == Str::Wide ? 3 : 0)) % font_.size()];
            x = kind == Str::Fixed ? add(g, at.x + static_cast<LONG>(11 * i)) : add(g, x);
        }
        EXPECT_TRUE(
            plat::InitString(str, glyphs, kind == Str::Fixed ? 11 : 0, kind != Str::Enumerated, 4));
        const RECTL& bk = str.rclBkGround;
        *opaque = {bk.left - 2, bk.top - 1, bk.right + 3, bk.bottom + 2};
        return kind == Str::Opaque;
    }

    void TearDown() override {
        for (Bitmap* b : {&refScreen_, &refDevVideo_, &refDevSystem_, &refDevOdd_, &same_, &mono_,
                          &four_, &eight_, &wide_, &fourTall_, &colorPattern_, &monoPattern_})
            b->Destroy();
        for (SURFOBJ* so : {devVideo_, devSystem_, devOdd_}) {
            if (so != nullptr)
                EngUnlockSurface(so);
        }
        for (HBITMAP h : {hDummy_, hDevVideo_, hDevSystem_, hDevOdd_}) {
            if (h != nullptr)
                Device().DeleteDeviceBitmap(h);
        }
        BootFixture::TearDown();
    }

    static DeviceSurfaceRecord* Record(SURFOBJ* so) {
        return reinterpret_cast<DeviceSurfaceRecord*>(so->dhsurf);
    }

    void CopyRows(SURFOBJ* to, const SURFOBJ* from) {
        const ULONG bytes = (from->sizlBitmap.cx * bpp_) / 8;
        for (LONG y = 0; y < from->sizlBitmap.cy; ++y)
            std::memcpy(static_cast<BYTE*>(to->pvScan0) + y * to->lDelta,
                        static_cast<const BYTE*>(from->pvScan0) + y * from->lDelta, bytes);
    }

    // The surfaces of a case: driver side and engine side.
    SURFOBJ* Target(Dst d, bool driver) {
        switch (d) {
        case Dst::Screen:
            return driver ? screen_ : refScreen_.so();
        case Dst::DevVideo:
            return driver ? devVideo_ : refDevVideo_.so();
        case Dst::DevSystem:
            return driver ? devSystem_ : refDevSystem_.so();
        case Dst::DevOdd:
            return driver ? devOdd_ : refDevOdd_.so();
        }
        return nullptr;
    }
    SURFOBJ* Source(Src s, bool driver) {
        switch (s) {
        case Src::None:
            return nullptr;
        case Src::Screen:
        case Src::ScreenXlate:
            return Target(Dst::Screen, driver);
        case Src::Same:
            return same_.so();
        case Src::Mono:
            return mono_.so();
        case Src::Four:
            return four_.so();
        case Src::Eight:
            return eight_.so();
        case Src::DevVideo:
        case Src::DevVideoXlate:
            return Target(Dst::DevVideo, driver);
        case Src::DevSystem:
            return Target(Dst::DevSystem, driver);
        case Src::Wide:
            return wide_.so();
        case Src::FourTall:
            return fourTall_.so();
        }
        return nullptr;
    }
    XLATEOBJ* Xlate(Src s) {
        switch (s) {
        case Src::Mono:
            return &xlateMono_;
        case Src::Four:
        case Src::FourTall:
            return &xlate4_;
        case Src::Eight:
            return format_ == BMF_8BPP ? nullptr : &xlate8_;
        case Src::ScreenXlate:
        case Src::DevVideoXlate:
            return &xlate8_; // 256 entries: pixel values beyond them as the engine maps them
        default:
            return nullptr;
        }
    }
    void InitBrush(plat::EngBrush& brush, Brush kind, SURFOBJ* target) {
        switch (kind) {
        case Brush::None:
        case Brush::Solid:
            plat::InitSolidBrush(brush, solidColor_);
            break;
        case Brush::Color:
            plat::InitPatternBrush(brush, Device().hdev(), target, colorPattern_.so(), nullptr);
            break;
        case Brush::Mono:
            plat::InitPatternBrush(brush, Device().hdev(), target, monoPattern_.so(), &xlateBrush_);
            break;
        }
    }

    BOOL Draw(const Case& c, bool driver) {
        SURFOBJ* target = Target(c.dst, driver);
        SURFOBJ* source = Source(c.src, driver);
        // The clip is placed around the area drawn: the target rectangle, the string's glyphs,
        // or the line's pixels with 10 pixels around them (so that its rectangles meet the line).
        RECTL box = c.rect;
        plat::EngString str;
        RECTL opaque{};
        bool hasOpaque = false;
        if (c.op == Op::Text) {
            hasOpaque = MakeString(c.str, POINTL{c.rect.left, c.rect.top}, str, &opaque);
            box = str.rclBkGround;
        } else if (c.op == Op::Line) {
            box = {
                std::min(c.rect.left, c.rect.right) - 10, std::min(c.rect.top, c.rect.bottom) - 10,
                std::max(c.rect.left, c.rect.right) + 11, std::max(c.rect.top, c.rect.bottom) + 11};
        }
        plat::EngClip clip;
        const std::vector<RECTL> rects = ClipRects(c.clip, box);
        plat::InitClip(clip, rects, rects.empty());
        plat::EngBrush brush;
        InitBrush(brush, c.brush, target);
        RECTL rect = c.rect;
        POINTL src = c.srcPt;
        POINTL origin = c.origin;
        XLATEOBJ* xlate = Xlate(c.src);
        CLIPOBJ* pco = c.clip == Clip::Trivial ? nullptr : &clip;
        switch (c.op) {
        case Op::BitBlt:
            return driver ? Device().BitBlt(target, source, nullptr, pco, xlate, &rect,
                                            source ? &src : nullptr, nullptr, &brush, &origin,
                                            ROP4_FROM_ROP3(c.rop3))
                          : EngBitBlt(target, source, nullptr, pco, xlate, &rect,
                                      source ? &src : nullptr, nullptr, &brush, &origin,
                                      ROP4_FROM_ROP3(c.rop3));
        case Op::CopyBits:
            return driver ? Device().CopyBits(target, source, pco, xlate, &rect, &src)
                          : EngCopyBits(target, source, pco, xlate, &rect, &src);
        case Op::Paint: {
            const ULONG mix = c.rop3 << 8 | c.rop3;
            if (driver)
                return Device().Paint(target, &clip, &brush, &origin, mix);
            ULONG rop4 = 0;
            EXPECT_TRUE(plat::wm::Rop4FromMix(mix, &rop4));
            RECTL bounds = {0, 0, target->sizlBitmap.cx, target->sizlBitmap.cy};
            if (clip.iDComplexity != DC_TRIVIAL)
                bounds = clip.rclBounds;
            return EngBitBlt(target, nullptr, nullptr, &clip, nullptr, &bounds, nullptr, nullptr,
                             &brush, &origin, rop4);
        }
        case Op::Text: {
            constexpr MIX kCopyPen = R2_COPYPEN << 8 | R2_COPYPEN;
            plat::EngBrush back;
            plat::InitSolidBrush(back, opaqueColor_);
            RECTL* prclOpaque = hasOpaque ? &opaque : nullptr;
            return driver ? Device().TextOut(target, &str, nullptr, pco, nullptr, prclOpaque,
                                             &brush, &back, &origin, kCopyPen)
                          : EngTextOut(target, &str, nullptr, pco, nullptr, prclOpaque, &brush,
                                       &back, &origin, kCopyPen);
        }
        case Op::Line: {
            const LONG x1 = c.rect.left, y1 = c.rect.top, x2 = c.rect.right, y2 = c.rect.bottom;
            const MIX mix = c.rop3 << 8 | c.rop3;
            if (driver)
                return Device().LineTo(target, pco, &brush, x1, y1, x2, y2, nullptr, mix);
            // The driver's end points where the blitter draws (a device bitmap in system memory
            // goes to the engine): [min, max) for a horizontal or vertical line, both ends of an
            // unclipped diagonal one.
            const bool blitter = c.dst != Dst::DevSystem;
            if (blitter && (x1 == x2 || y1 == y2))
                return EngLineTo(target, pco, &brush, std::min(x1, x2), std::min(y1, y2),
                                 std::max(x1, x2), std::max(y1, y2), nullptr, mix);
            const BOOL drawn = EngLineTo(target, pco, &brush, x1, y1, x2, y2, nullptr, mix);
            if (blitter && pco == nullptr) {
                RECTL end = {x2, y2, x2 + 1, y2 + 1};
                ULONG rop4 = 0;
                EXPECT_TRUE(plat::wm::Rop4FromMix(mix, &rop4));
                EXPECT_TRUE(EngBitBlt(target, nullptr, nullptr, nullptr, nullptr, &end, nullptr,
                                      nullptr, &brush, &origin, rop4));
            }
            return drawn;
        }
        case Op::Stroke: {
            const RECTL& r = c.rect;
            plat::EngPath path;
            plat::InitPath(path, {plat::Polyline({{r.left, r.top},
                                                  {r.right, r.top + 3},
                                                  {r.right - 4, r.bottom},
                                                  {r.left + 6, r.bottom - 9}},
                                                 true),
                                  plat::Polyline({{r.left, r.bottom}, {r.right, r.top}})});
            const MIX mix = c.rop3 << 8 | c.rop3;
            return driver
                       ? Device().StrokePath(target, &path, pco, nullptr, &brush, &origin, nullptr,
                                             mix)
                       : EngStrokePath(target, &path, pco, nullptr, &brush, &origin, nullptr, mix);
        }
        }
        return FALSE;
    }

    // Compares a driver surface's pixels with its reference; on a difference reports the first
    // one and copies the driver's pixels over the reference, so later cases start equal.
    bool Same(const SURFOBJ* actual, SURFOBJ* expected, const char* what, const Case& c) {
        const ULONG bytes = (actual->sizlBitmap.cx * bpp_) / 8;
        for (LONG y = 0; y < actual->sizlBitmap.cy; ++y) {
            const BYTE* a = static_cast<const BYTE*>(actual->pvScan0) + y * actual->lDelta;
            const BYTE* e = static_cast<const BYTE*>(expected->pvScan0) + y * expected->lDelta;
            if (std::memcmp(a, e, bytes) == 0)
                continue;
            ULONG x = 0;
            while (a[x] == e[x])
                ++x;
            const ULONG px = x / (bpp_ / 8);
            ULONG av = 0, ev = 0;
            std::memcpy(&av, a + px * (bpp_ / 8), bpp_ / 8);
            std::memcpy(&ev, e + px * (bpp_ / 8), bpp_ / 8);
            ADD_FAILURE() << bpp_ << " bpp, DMA mode " << std::get<1>(GetParam()) << ", "
                          << Describe(c) << ": " << what << " pixel (" << px << "," << y
                          << ") is 0x" << std::hex << av << ", the engine drew 0x" << ev;
            CopyRows(expected, actual);
            return false;
        }
        return true;
    }

    void Run(const Case& c) {
        const std::uint64_t entries = Board().EntriesExecuted(board::kRing2D);
        const BOOL drv = Draw(c, true);
        // Counts the cases that the blitter drew (the synchronisation below adds one entry).
        Device().Call<plat::PFN_DrvSynchronize>(INDEX_DrvSynchronize, Device().dhpdev(), nullptr);
        accelerated_ += Board().EntriesExecuted(board::kRing2D) > entries + 1 ? 1 : 0;
        ++cases_;
        const BOOL eng = Draw(c, false);
        EXPECT_EQ(drv, eng) << bpp_ << " bpp, DMA mode " << std::get<1>(GetParam()) << ", "
                            << Describe(c);
        Same(screen_, refScreen_.so(), "screen", c);
        Same(Record(devVideo_)->psoBitmap, refDevVideo_.so(), "device bitmap", c);
        Same(Record(devSystem_)->psoBitmap, refDevSystem_.so(), "system bitmap", c);
        Same(Record(devOdd_)->psoBitmap, refDevOdd_.so(), "odd device bitmap", c);
    }

    ULONG bpp_ = 0;
    ULONG format_ = 0;
    SURFOBJ* screen_ = nullptr;
    HBITMAP hDummy_ = nullptr;
    HBITMAP hDevVideo_ = nullptr;
    HBITMAP hDevSystem_ = nullptr;
    HBITMAP hDevOdd_ = nullptr;
    SURFOBJ* devVideo_ = nullptr;
    SURFOBJ* devSystem_ = nullptr;
    SURFOBJ* devOdd_ = nullptr;
    Bitmap refScreen_, refDevVideo_, refDevSystem_, refDevOdd_;
    Bitmap same_, mono_, four_, eight_, wide_, fourTall_;
    Bitmap colorPattern_, monoPattern_;
    plat::EngXlate xlateMono_, xlate4_, xlate8_, xlateBrush_;
    ULONG solidColor_ = 0;
    ULONG opaqueColor_ = 0;
    std::vector<GlyphImage> font_;
    GlyphImage wide_glyph_;
    int cases_ = 0;
    int accelerated_ = 0;

    // Guards against comparing the engine with itself: most cases must reach the blitter.
    void ExpectMostlyAccelerated() {
        EXPECT_GE(accelerated_ * 2, cases_)
            << accelerated_ << " of " << cases_ << " cases were drawn by the blitter";
        EXPECT_TRUE(Board().StreamErrors().empty());
    }
};

constexpr RECTL kScreenRect = {37, 29, 90, 70};
constexpr RECTL kDevRect = {7, 5, 60, 46};
constexpr POINTL kOrigins[] = {{0, 0}, {3, 5}, {-2, 7}};

// ROP3s with a pattern, a source, or both.
constexpr ULONG kFillRops[] = {0xF0, 0x5A, 0x0F, 0xA0, 0x55, 0x00, 0xFF, 0xAF, 0xFA};
constexpr ULONG kSourceRops[] = {0xCC, 0x66, 0x88, 0xEE, 0x33, 0x44, 0xBB, 0xC0, 0xB8, 0xE2};
constexpr Clip kClips[] = {Clip::Trivial, Clip::Rect, Clip::Complex};

POINTL SourcePoint(Src s) {
    switch (s) {
    case Src::Screen:
        return {300, 200};
    case Src::DevVideo:
    case Src::DevSystem:
        return {9, 11};
    default:
        return {5, 7};
    }
}

TEST_P(BltDiffTest, FillsWithEveryBrush) {
    int n = 0;
    for (Dst dst : {Dst::Screen, Dst::DevVideo, Dst::DevSystem, Dst::DevOdd}) {
        const RECTL rect = dst == Dst::Screen ? kScreenRect : kDevRect;
        for (ULONG rop : kFillRops) {
            for (Brush brush : {Brush::Solid, Brush::Color, Brush::Mono}) {
                if (!kvxdisp::RopUsesPattern(rop) && brush != Brush::Solid)
                    continue;
                for (Clip clip : kClips)
                    Run({Op::BitBlt,
                         dst,
                         Src::None,
                         rop,
                         brush,
                         clip,
                         rect,
                         {},
                         kOrigins[n++ % 3]});
            }
        }
    }
    ExpectMostlyAccelerated();
}

TEST_P(BltDiffTest, PaintWithEveryMix) {
    int n = 0;
    for (ULONG r2 = 1; r2 <= 16; ++r2) {
        for (Brush brush : {Brush::Solid, Brush::Color, Brush::Mono}) {
            for (Clip clip : {Clip::Rect, Clip::Complex})
                Run({Op::Paint,
                     Dst::Screen,
                     Src::None,
                     r2,
                     brush,
                     clip,
                     kScreenRect,
                     {},
                     kOrigins[n++ % 3]});
        }
    }
    ExpectMostlyAccelerated();
}

TEST_P(BltDiffTest, SourcesWithEveryRop) {
    int n = 0;
    for (Src src : {Src::Screen, Src::Same, Src::Mono, Src::Four, Src::Eight, Src::DevVideo,
                    Src::DevSystem}) {
        for (Dst dst : {Dst::Screen, Dst::DevVideo}) {
            if (dst == Dst::DevVideo && src == Src::DevVideo)
                continue; // its own overlap cases below
            const RECTL rect = dst == Dst::Screen ? kScreenRect : kDevRect;
            for (ULONG rop : kSourceRops) {
                const Brush brushes[] = {Brush::Solid, rop == 0xB8 ? Brush::Color : Brush::Mono};
                for (Brush brush : brushes) {
                    if (!kvxdisp::RopUsesPattern(rop) && brush != Brush::Solid)
                        continue;
                    for (Clip clip : kClips)
                        Run({Op::BitBlt, dst, src, rop, brush, clip, rect, SourcePoint(src),
                             kOrigins[n++ % 3]});
                }
            }
            for (Clip clip : kClips)
                Run({Op::CopyBits, dst, src, 0xCC, Brush::None, clip, rect, SourcePoint(src), {}});
        }
    }
    ExpectMostlyAccelerated();
}

TEST_P(BltDiffTest, OverlappingCopiesInEveryDirection) {
    const RECTL screenRect = {100, 100, 153, 141};
    const RECTL devRect = {20, 12, 73, 53};
    for (LONG dy : {-2, 0, 2}) {
        for (LONG dx : {-3, 0, 3}) {
            if (dx == 0 && dy == 0)
                continue;
            for (Dst dst : {Dst::Screen, Dst::DevVideo}) {
                const RECTL r = dst == Dst::Screen ? screenRect : devRect;
                const Src src = dst == Dst::Screen ? Src::Screen : Src::DevVideo;
                const POINTL pt = {r.left + dx, r.top + dy};
                for (Clip clip :
                     {Clip::Trivial, Clip::Rect, Clip::Complex, Clip::Unbanded, Clip::Narrow}) {
                    Run({Op::BitBlt, dst, src, 0xCC, Brush::None, clip, r, pt, {}});
                    Run({Op::BitBlt, dst, src, 0x66, Brush::None, clip, r, pt, {}});
                    Run({Op::CopyBits, dst, src, 0xCC, Brush::None, clip, r, pt, {}});
                }
            }
        }
    }
    ExpectMostlyAccelerated();
}

// A rectangle beyond the host-data limits after others were drawn: the whole call goes to the
// engine, and XOR shows any rectangle drawn twice.
TEST_P(BltDiffTest, HostLimitsWithXor) {
    Run({Op::BitBlt,
         Dst::Screen,
         Src::Wide,
         0x66,
         Brush::None,
         Clip::TallPiece,
         {0, 100, 40, 420},
         {0, 0},
         {}});
    Run({Op::BitBlt,
         Dst::Screen,
         Src::Wide,
         0x66,
         Brush::None,
         Clip::Trivial,
         {200, 10, 240, 70},
         {3, 9},
         {}});
    Run({Op::BitBlt,
         Dst::Screen,
         Src::FourTall,
         0x66,
         Brush::None,
         Clip::TallPiece,
         {300, 100, 316, 400},
         {5, 0},
         {}});
    EXPECT_TRUE(Board().StreamErrors().empty());
}

// Sources whose rectangle reaches outside the source surface on one side: the engine refuses the
// call, and so must the driver, without drawing.
TEST_P(BltDiffTest, SourcesReachingOutsideTheirSurface) {
    const RECTL rect = {40, 30, 72, 54}; // 32 x 24
    for (Src src : {Src::Screen, Src::Same, Src::Mono, Src::Four, Src::DevVideo, Src::DevSystem}) {
        SURFOBJ* so = Source(src, true);
        const DeviceSurfaceRecord* pds = so->iType == STYPE_BITMAP ? nullptr : Record(so);
        const LONG cx = pds != nullptr ? static_cast<LONG>(pds->cx) : so->sizlBitmap.cx;
        const LONG cy = pds != nullptr ? static_cast<LONG>(pds->cy) : so->sizlBitmap.cy;
        const POINTL points[] = {{-1, 0}, {0, -1}, {cx - 31, 0}, {0, cy - 23}};
        for (const POINTL& pt : points) {
            for (Op op : {Op::BitBlt, Op::CopyBits})
                Run({op, Dst::Screen, src, 0xCC, Brush::None, Clip::Trivial, rect, pt, {}});
        }
    }
    EXPECT_TRUE(Board().StreamErrors().empty());
}

// Copies in video memory do not translate: with a translation the engine draws them.
TEST_P(BltDiffTest, TranslatedVideoSourcesGoToTheEngine) {
    int n = 0;
    for (Src src : {Src::ScreenXlate, Src::DevVideoXlate}) {
        for (Clip clip : kClips) {
            Run({Op::CopyBits,
                 Dst::Screen,
                 src,
                 0xCC,
                 Brush::None,
                 clip,
                 kScreenRect,
                 SourcePoint(src == Src::ScreenXlate ? Src::Screen : Src::DevVideo),
                 {}});
            Run({Op::BitBlt, Dst::Screen, src, 0x66, Brush::Solid, clip, kScreenRect,
                 SourcePoint(src == Src::ScreenXlate ? Src::Screen : Src::DevVideo),
                 kOrigins[n++ % 3]});
        }
    }
    EXPECT_EQ(accelerated_, 0) << "a translated copy reached the blitter";
    EXPECT_TRUE(Board().StreamErrors().empty());
}

TEST_P(BltDiffTest, TextWithEveryClip) {
    // On the screen: every string through every clip kind, and unclipped strings reaching past
    // the screen's left and bottom edges (GDI would clip those; the driver must not draw beyond
    // the screen either).
    const RECTL at = {37, 60, 0, 0};
    for (Str str : {Str::Listed, Str::Enumerated, Str::Fixed, Str::Wide, Str::Opaque}) {
        for (Clip clip : {Clip::Trivial, Clip::Rect, Clip::Complex, Clip::Unbanded})
            Run({Op::Text, Dst::Screen, Src::None, 0, Brush::Solid, clip, at, {}, {}, str});
    }
    Run({Op::Text, Dst::Screen, Src::None, 0, Brush::Solid, Clip::Slices, at, {}, {}, Str::Wide});
    Run({Op::Text,
         Dst::Screen,
         Src::None,
         0,
         Brush::Solid,
         Clip::Trivial,
         {-6, 12, 0, 0},
         {},
         {},
         Str::Opaque});
    Run({Op::Text,
         Dst::Screen,
         Src::None,
         0,
         Brush::Solid,
         Clip::Trivial,
         {600, 484, 0, 0},
         {},
         {},
         Str::Listed});
    // Device bitmaps: the engine draws on their bits.
    for (Dst dst : {Dst::DevVideo, Dst::DevSystem}) {
        for (Str str : {Str::Enumerated, Str::Opaque})
            Run({Op::Text,
                 dst,
                 Src::None,
                 0,
                 Brush::Solid,
                 Clip::Complex,
                 {5, 30, 0, 0},
                 {},
                 {},
                 str});
    }
    ExpectMostlyAccelerated();
}

TEST_P(BltDiffTest, LinesAlongTheAxesAndDiagonal) {
    // Lines around (100, 80) on the screen, around (40, 30) on a device bitmap: vertical and
    // horizontal both ways, x-major and y-major diagonals with rising and falling minor
    // coordinates, 45 degrees, and ends off the clip.
    const RECTL lines[] = {{5, 10, 5, 3},    {5, 3, 5, 10},  {-20, 2, 30, 2}, {30, 7, -20, 7},
                           {0, 0, 4, 2},     {4, 2, 0, 0},   {0, 20, 37, 5},  {12, -9, 3, 33},
                           {-8, -8, 16, 16}, {20, 0, 0, 20}, {3, 3, 3, 3},    {2, -25, 2, 40}};
    int n = 0;
    for (Dst dst : {Dst::Screen, Dst::DevVideo, Dst::DevSystem}) {
        const POINTL base = dst == Dst::Screen ? POINTL{100, 80} : POINTL{40, 30};
        // A device bitmap in system memory is the engine's: a few lines show it keeps the
        // engine's end points.
        for (const RECTL& l : dst == Dst::DevSystem
                                  ? std::vector<RECTL>(lines, lines + 6)
                                  : std::vector<RECTL>(std::begin(lines), std::end(lines))) {
            const RECTL line = {base.x + l.left, base.y + l.top, base.x + l.right,
                                base.y + l.bottom};
            const bool diagonal = l.left != l.right && l.top != l.bottom;
            for (Clip clip : kClips) {
                // Diagonal lines with a clip are the engine's: one clip kind of them is enough.
                if (diagonal && clip == Clip::Complex)
                    continue;
                const ULONG mix = (n++ % 3 == 0) ? 7 : (n % 5 == 0 ? 6 : R2_COPYPEN);
                Run({Op::Line, dst, Src::None, mix, Brush::Solid, clip, line, {}, {}});
            }
        }
    }
    ExpectMostlyAccelerated();
}

TEST_P(BltDiffTest, StrokedPathsGoToTheEngineOnThePuntBitmap) {
    for (Dst dst : {Dst::Screen, Dst::DevVideo, Dst::DevSystem, Dst::DevOdd}) {
        const RECTL rect = dst == Dst::Screen ? kScreenRect : kDevRect;
        for (Clip clip : kClips)
            Run({Op::Stroke, dst, Src::None, 7, Brush::Solid, clip, rect, {}, {}});
    }
    EXPECT_TRUE(Board().StreamErrors().empty());
}

INSTANTIATE_TEST_SUITE_P(DepthsAndDmaModes, BltDiffTest,
                         ::testing::Combine(::testing::Values(8u, 16u, 24u, 32u),
                                            ::testing::Values(0u, 1u)),
                         [](const auto& info) {
                             return std::to_string(std::get<0>(info.param)) + "bpp_Mode" +
                                    std::to_string(std::get<1>(info.param));
                         });

} // namespace
