// The stand-in engine's own block transfers (EngBitBlt, EngCopyBits) on engine bitmaps: every
// ROP4, source formats of 1 to 32 bits per pixel translated into the target's format, solid and
// 8x8 pattern brushes, 1 bpp masks, clipping, and overlapping copies within one surface. The
// display driver falls back to these for everything its blitter cannot draw, and the tests use
// them as the reference for the accelerated paths.
//
// FillRects, the brush-only form over a list of rectangles, is what the engine's text, line and
// path routines draw with.
//
// A blit runs row by row over three row buffers of pixel values already in the target's format
// (pattern, source, destination), combines them with the ROP3 picked once per call from a table
// of 256 generated row procedures, and stores the result. Copies of one format without colour
// translation and solid fills skip the buffers.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "engine.h"

namespace plat {
namespace {

using Int64 = std::int64_t;

// ---- pixel formats -----------------------------------------------------------------------------

// One surface as the blit sees it. Row y starts at scan0 + y * delta (delta is negative for a
// bottom-up surface).
struct Bitmap {
    BYTE* scan0 = nullptr;
    LONG delta = 0;
    LONG cx = 0;
    LONG cy = 0;
    ULONG format = 0;
    ULONG bpp = 0;

    BYTE* Row(Int64 y) const { return scan0 + static_cast<std::ptrdiff_t>(y) * delta; }
    Int64 RowBytes() const { return (static_cast<Int64>(cx) * bpp + 7) / 8; }
};

// Accepts any surface with bits (engine bitmaps, punt bitmaps, device surfaces that expose their
// memory) of a known format whose stride can hold a row.
bool DescribeSurface(const SURFOBJ* pso, Bitmap& bm) {
    if (pso == nullptr || pso->pvScan0 == nullptr) {
        return false;
    }
    bm.bpp = BitsPerPixel(pso->iBitmapFormat);
    if (bm.bpp == 0 || pso->sizlBitmap.cx < 0 || pso->sizlBitmap.cy < 0) {
        return false;
    }
    bm.scan0 = static_cast<BYTE*>(pso->pvScan0);
    bm.delta = pso->lDelta;
    bm.cx = pso->sizlBitmap.cx;
    bm.cy = pso->sizlBitmap.cy;
    bm.format = pso->iBitmapFormat;
    const Int64 stride = bm.delta < 0 ? -static_cast<Int64>(bm.delta) : bm.delta;
    return bm.cy <= 1 || stride >= bm.RowBytes();
}

// The address range [first, last) that a surface's rows occupy.
std::pair<std::uintptr_t, std::uintptr_t> AddressRange(const Bitmap& bm) {
    const auto top = reinterpret_cast<std::uintptr_t>(bm.scan0);
    const auto bottom = reinterpret_cast<std::uintptr_t>(bm.Row(bm.cy > 0 ? bm.cy - 1 : 0));
    const auto rowBytes = static_cast<std::uintptr_t>(bm.RowBytes());
    return {std::min(top, bottom), std::max(top, bottom) + rowBytes};
}

bool Overlaps(const Bitmap& a, const Bitmap& b) {
    auto [aFirst, aLast] = AddressRange(a);
    auto [bFirst, bLast] = AddressRange(b);
    return aFirst < bLast && bFirst < aLast;
}

using ReadRowFn = void (*)(const BYTE* row, ULONG x, ULONG n, ULONG* out);
using WriteRowFn = void (*)(BYTE* row, ULONG x, ULONG n, const ULONG* in);
using FillRowFn = void (*)(BYTE* row, ULONG x, ULONG n, ULONG value);

// Reads n pixels from x on as raw values. Sub-byte formats hold the leftmost pixel in the most
// significant bits; multi-byte pixels are little-endian.
template <ULONG Bpp> void ReadRow(const BYTE* row, ULONG x, ULONG n, ULONG* out) {
    if constexpr (Bpp == 1) {
        const BYTE* p = row + (x >> 3);
        unsigned shift = 7 - (x & 7);
        for (ULONG i = 0; i < n; ++i) {
            out[i] = (*p >> shift) & 1;
            p += shift == 0;
            shift = (shift - 1) & 7;
        }
    } else if constexpr (Bpp == 4) {
        const BYTE* p = row + (x >> 1);
        unsigned shift = (x & 1) ? 0 : 4;
        for (ULONG i = 0; i < n; ++i) {
            out[i] = (*p >> shift) & 0xF;
            p += shift == 0;
            shift ^= 4;
        }
    } else if constexpr (Bpp == 8) {
        const BYTE* p = row + x;
        for (ULONG i = 0; i < n; ++i) {
            out[i] = p[i];
        }
    } else if constexpr (Bpp == 16) {
        const BYTE* p = row + x * 2;
        for (ULONG i = 0; i < n; ++i, p += 2) {
            out[i] = p[0] | (ULONG{p[1]} << 8);
        }
    } else if constexpr (Bpp == 24) {
        const BYTE* p = row + x * 3;
        for (ULONG i = 0; i < n; ++i, p += 3) {
            out[i] = p[0] | (ULONG{p[1]} << 8) | (ULONG{p[2]} << 16);
        }
    } else {
        const BYTE* p = row + x * 4;
        for (ULONG i = 0; i < n; ++i, p += 4) {
            std::memcpy(&out[i], p, 4);
        }
    }
}

// Stores n pixels from x on, keeping only the format's bits of each value.
template <ULONG Bpp> void WriteRow(BYTE* row, ULONG x, ULONG n, const ULONG* in) {
    if constexpr (Bpp == 1) {
        BYTE* p = row + (x >> 3);
        unsigned shift = 7 - (x & 7);
        for (ULONG i = 0; i < n; ++i) {
            *p = static_cast<BYTE>((*p & ~(1u << shift)) | ((in[i] & 1) << shift));
            p += shift == 0;
            shift = (shift - 1) & 7;
        }
    } else if constexpr (Bpp == 4) {
        BYTE* p = row + (x >> 1);
        unsigned shift = (x & 1) ? 0 : 4;
        for (ULONG i = 0; i < n; ++i) {
            *p = static_cast<BYTE>((*p & ~(0xFu << shift)) | ((in[i] & 0xF) << shift));
            p += shift == 0;
            shift ^= 4;
        }
    } else if constexpr (Bpp == 8) {
        BYTE* p = row + x;
        for (ULONG i = 0; i < n; ++i) {
            p[i] = static_cast<BYTE>(in[i]);
        }
    } else if constexpr (Bpp == 16) {
        BYTE* p = row + x * 2;
        for (ULONG i = 0; i < n; ++i, p += 2) {
            p[0] = static_cast<BYTE>(in[i]);
            p[1] = static_cast<BYTE>(in[i] >> 8);
        }
    } else if constexpr (Bpp == 24) {
        BYTE* p = row + x * 3;
        for (ULONG i = 0; i < n; ++i, p += 3) {
            p[0] = static_cast<BYTE>(in[i]);
            p[1] = static_cast<BYTE>(in[i] >> 8);
            p[2] = static_cast<BYTE>(in[i] >> 16);
        }
    } else {
        BYTE* p = row + x * 4;
        for (ULONG i = 0; i < n; ++i, p += 4) {
            std::memcpy(p, &in[i], 4);
        }
    }
}

// Stores one value into n pixels from x on (the solid fill path; byte-sized formats only).
template <ULONG Bpp> void FillRow(BYTE* row, ULONG x, ULONG n, ULONG value) {
    static_assert(Bpp % 8 == 0);
    constexpr ULONG bytes = Bpp / 8;
    BYTE* p = row + x * bytes;
    if constexpr (Bpp == 8) {
        std::memset(p, static_cast<BYTE>(value), n);
    } else {
        BYTE pixel[4];
        std::memcpy(pixel, &value, 4); // little-endian: the low bytes are the pixel
        for (ULONG i = 0; i < n; ++i, p += bytes) {
            std::memcpy(p, pixel, bytes);
        }
    }
}

struct FormatOps {
    ReadRowFn read;
    WriteRowFn write;
    FillRowFn fill; // nullptr for sub-byte formats
};

template <ULONG Bpp> constexpr FormatOps MakeFormatOps() {
    if constexpr (Bpp % 8 == 0) {
        return {&ReadRow<Bpp>, &WriteRow<Bpp>, &FillRow<Bpp>};
    } else {
        return {&ReadRow<Bpp>, &WriteRow<Bpp>, nullptr};
    }
}

// By BMF_* format (1..6); entry 0 is the unknown format.
constexpr std::array<FormatOps, 7> kFormatOps = {
    FormatOps{nullptr, nullptr, nullptr},
    MakeFormatOps<1>(),
    MakeFormatOps<4>(),
    MakeFormatOps<8>(),
    MakeFormatOps<16>(),
    MakeFormatOps<24>(),
    MakeFormatOps<32>(),
};
static_assert(kFormatOps.size() == BMF_32BPP + 1);

// ---- raster operations -------------------------------------------------------------------------
// A ROP3 is the truth table of a function of pattern P, source S and destination D: bit
// (P << 2 | S << 1 | D) of the code is the result for those operand bits. The functions below
// expand it bitwise on whole pixel values by splitting on P, then S, then D, so that each of the
// 256 instances reduces to the few logic operations it needs.

// Two-entry table over D: bit 0 for D = 0, bit 1 for D = 1.
template <unsigned T> constexpr ULONG RopOfD(ULONG d) {
    if constexpr (T == 0) {
        return 0;
    } else if constexpr (T == 3) {
        return ~ULONG{0};
    } else if constexpr (T == 2) {
        return d;
    } else {
        return ~d;
    }
}

// Four-entry table over S and D: the low two bits for S = 0, the high two for S = 1.
template <unsigned T> constexpr ULONG RopOfSD(ULONG s, ULONG d) {
    constexpr unsigned s0 = T & 3, s1 = T >> 2;
    if constexpr (s0 == s1) {
        return RopOfD<s0>(d);
    } else if constexpr (s0 == 0) {
        return s & RopOfD<s1>(d);
    } else if constexpr (s1 == 0) {
        return ~s & RopOfD<s0>(d);
    } else {
        return (s & RopOfD<s1>(d)) | (~s & RopOfD<s0>(d));
    }
}

// The ROP3 itself: the low nibble for P = 0, the high one for P = 1.
template <unsigned Rop> constexpr ULONG Rop3(ULONG p, ULONG s, ULONG d) {
    constexpr unsigned p0 = Rop & 0xF, p1 = Rop >> 4;
    if constexpr (p0 == p1) {
        return RopOfSD<p0>(s, d);
    } else if constexpr (p0 == 0) {
        return p & RopOfSD<p1>(s, d);
    } else if constexpr (p1 == 0) {
        return ~p & RopOfSD<p0>(s, d);
    } else {
        return (p & RopOfSD<p1>(s, d)) | (~p & RopOfSD<p0>(s, d));
    }
}

static_assert(Rop3<0xCC>(1, 0x1234, 7) == 0x1234);
static_assert(Rop3<0xF0>(0x55, 1, 2) == 0x55);
static_assert(Rop3<0x66>(0, 0xF0, 0x3C) == 0xCC);
static_assert(Rop3<0x55>(0, 0, 0x0F) == ~ULONG{0x0F});

using RopRowFn = void (*)(ULONG* out, const ULONG* p, const ULONG* s, const ULONG* d, ULONG n);

template <unsigned Rop>
void RopRow(ULONG* out, const ULONG* p, const ULONG* s, const ULONG* d, ULONG n) {
    for (ULONG i = 0; i < n; ++i) {
        out[i] = Rop3<Rop>(p[i], s[i], d[i]);
    }
}

template <size_t... I> constexpr std::array<RopRowFn, 256> MakeRopRows(std::index_sequence<I...>) {
    return {&RopRow<I>...};
}
constexpr std::array<RopRowFn, 256> kRopRows = MakeRopRows(std::make_index_sequence<256>{});
static_assert(kRopRows.size() == 256);

// Whether a ROP3's result depends on an operand: its truth table differs between the operand's
// values 0 and 1 (P selects nibbles, S bit pairs, D single bits).
constexpr bool RopUsesP(ULONG rop) {
    return ((rop >> 4) & 0x0F) != (rop & 0x0F);
}
constexpr bool RopUsesS(ULONG rop) {
    return ((rop >> 2) & 0x33) != (rop & 0x33);
}
constexpr bool RopUsesD(ULONG rop) {
    return ((rop >> 1) & 0x55) != (rop & 0x55);
}

constexpr ULONG kRopSrcCopy = 0xCC;
constexpr ULONG kRopPatCopy = 0xF0;
constexpr ULONG kPatternBrushColor = 0xFFFFFFFF;

// ---- geometry ----------------------------------------------------------------------------------

bool Intersect(const RECTL& a, const RECTL& b, RECTL& out) {
    out.left = std::max(a.left, b.left);
    out.top = std::max(a.top, b.top);
    out.right = std::min(a.right, b.right);
    out.bottom = std::min(a.bottom, b.bottom);
    return out.left < out.right && out.top < out.bottom;
}

// Whether the rectangle at (x, y) of cx by cy pixels lies inside a surface.
bool InsideSurface(const Bitmap& bm, Int64 x, Int64 y, Int64 cx, Int64 cy) {
    return x >= 0 && y >= 0 && x + cx <= bm.cx && y + cy <= bm.cy;
}

// ---- the blit ----------------------------------------------------------------------------------

enum class BlitKind { General, Copy, Fill };

// Everything a blit decided once per call.
struct Blit {
    BlitKind kind = BlitKind::General;
    Bitmap trg, src, mask;
    FormatOps trgOps{}, srcOps{};
    RopRowFn fgRop = nullptr, bgRop = nullptr;
    bool useS = false, useP = false, useD = false, useMask = false;
    Int64 sdx = 0, sdy = 0; // source pixel = target pixel + (sdx, sdy)
    Int64 mdx = 0, mdy = 0; // mask pixel = target pixel + (mdx, mdy)

    // Source colour translation into target values: none, a lookup table covering every value of
    // a source of up to 8 bits per pixel, or the translation's own table with a range check.
    enum class Xlate { None, Lut, Table } xlate = Xlate::None;
    std::array<ULONG, 256> lut{};
    const ULONG* table = nullptr;
    ULONG tableEntries = 0;

    // Brush: a solid colour, or a pattern already translated into target values.
    bool solid = true;
    ULONG color = 0;
    std::vector<ULONG> pattern; // patternCy rows of patternCx values
    LONG patternCx = 0, patternCy = 0;
    POINTL origin{0, 0};

    // Row buffers: pattern, source, destination, result, background result, mask.
    std::vector<ULONG> buffers;
    ULONG width = 0; // pixels each buffer holds
    ULONG* Buffer(int i) { return buffers.data() + static_cast<size_t>(i) * width; }
};

void TranslateRow(const Blit& b, ULONG* v, ULONG n) {
    if (b.xlate == Blit::Xlate::Lut) {
        for (ULONG i = 0; i < n; ++i) {
            v[i] = b.lut[v[i]];
        }
    } else if (b.xlate == Blit::Xlate::Table) {
        for (ULONG i = 0; i < n; ++i) {
            v[i] = v[i] < b.tableEntries ? b.table[v[i]] : 0;
        }
    }
}

// Mathematical modulo for brush alignment (coordinates left of or above the origin).
LONG Wrap(Int64 v, LONG m) {
    const Int64 r = v % m;
    return static_cast<LONG>(r < 0 ? r + m : r);
}

// Fills `out` with the pattern values for n target pixels from (x, y): target pixel (x, y) uses
// pattern pixel ((x - origin.x) mod cx, (y - origin.y) mod cy).
void PatternRow(const Blit& b, LONG x, LONG y, ULONG n, ULONG* out) {
    const ULONG* row = b.pattern.data() +
                       static_cast<size_t>(Wrap(Int64{y} - b.origin.y, b.patternCy)) * b.patternCx;
    ULONG column = static_cast<ULONG>(Wrap(Int64{x} - b.origin.x, b.patternCx));
    for (ULONG done = 0; done < n;) {
        const ULONG run = std::min<ULONG>(static_cast<ULONG>(b.patternCx) - column, n - done);
        std::memcpy(out + done, row + column, run * sizeof(ULONG));
        done += run;
        column = 0;
    }
}

// Draws one target rectangle (already clipped), rows top down or bottom up.
void BlitRect(Blit& b, const RECTL& r, bool bottomUp) {
    const ULONG n = static_cast<ULONG>(r.right - r.left);
    const ULONG x = static_cast<ULONG>(r.left);
    const LONG rows = r.bottom - r.top;
    const ULONG bytesPerPixel = b.trg.bpp / 8;
    ULONG* pat = b.Buffer(0);
    ULONG* src = b.Buffer(1);
    ULONG* dst = b.Buffer(2);
    ULONG* out = b.Buffer(3);
    ULONG* bgOut = b.Buffer(4);
    ULONG* msk = b.Buffer(5);

    for (LONG k = 0; k < rows; ++k) {
        const LONG y = bottomUp ? r.bottom - 1 - k : r.top + k;
        BYTE* trgRow = b.trg.Row(y);
        switch (b.kind) {
        case BlitKind::Copy:
            std::memmove(trgRow + x * bytesPerPixel,
                         b.src.Row(y + b.sdy) + static_cast<size_t>(x + b.sdx) * bytesPerPixel,
                         n * bytesPerPixel);
            continue;
        case BlitKind::Fill:
            b.trgOps.fill(trgRow, x, n, b.color);
            continue;
        case BlitKind::General:
            break;
        }
        if (b.useP && !b.solid) {
            PatternRow(b, r.left, y, n, pat);
        }
        if (b.useS) {
            b.srcOps.read(b.src.Row(y + b.sdy), static_cast<ULONG>(x + b.sdx), n, src);
            TranslateRow(b, src, n);
        }
        if (b.useD) {
            b.trgOps.read(trgRow, x, n, dst);
        }
        b.fgRop(out, pat, src, dst, n);
        if (b.useMask) {
            b.bgRop(bgOut, pat, src, dst, n);
            kFormatOps[BMF_1BPP].read(b.mask.Row(y + b.mdy), static_cast<ULONG>(x + b.mdx), n, msk);
            for (ULONG i = 0; i < n; ++i) {
                const ULONG select = 0 - msk[i]; // all ones where the mask bit is 1
                out[i] = (out[i] & select) | (bgOut[i] & ~select);
            }
        }
        b.trgOps.write(trgRow, x, n, out);
    }
}

// Reads the brush's pattern into target values once per call. False for a malformed brush.
bool PreparePattern(Blit& b, BRUSHOBJ* pbo, const POINTL* pptlBrush) {
    if (pbo->iSolidColor != kPatternBrushColor) {
        b.solid = true;
        b.color = pbo->iSolidColor;
        return true;
    }
    // Pattern brushes come from InitPatternBrush and are EngBrushes.
    auto* brush = static_cast<EngBrush*>(pbo);
    Bitmap pattern;
    if (!DescribeSurface(brush->psoPattern, pattern) || pattern.cx == 0 || pattern.cy == 0) {
        return false;
    }
    b.solid = false;
    b.patternCx = pattern.cx;
    b.patternCy = pattern.cy;
    b.origin = pptlBrush != nullptr ? *pptlBrush : POINTL{0, 0};
    b.pattern.assign(static_cast<size_t>(pattern.cx) * pattern.cy, 0);
    for (LONG y = 0; y < pattern.cy; ++y) {
        ULONG* row = b.pattern.data() + static_cast<size_t>(y) * pattern.cx;
        kFormatOps[pattern.format].read(pattern.Row(y), 0, static_cast<ULONG>(pattern.cx), row);
        for (LONG x = 0; x < pattern.cx; ++x) {
            row[x] = XLATEOBJ_iXlate(brush->pxlo, row[x]);
        }
    }
    return true;
}

void PrepareXlate(Blit& b, XLATEOBJ* pxlo) {
    const bool isTable =
        pxlo != nullptr && (pxlo->flXlate & XO_TRIVIAL) == 0 && (pxlo->flXlate & XO_TABLE) != 0;
    if (!isTable) {
        b.xlate = Blit::Xlate::None;
        return;
    }
    if (b.src.bpp <= 8) {
        b.xlate = Blit::Xlate::Lut;
        for (ULONG i = 0; i < (1u << b.src.bpp); ++i) {
            b.lut[i] = XLATEOBJ_iXlate(pxlo, i);
        }
        return;
    }
    b.xlate = Blit::Xlate::Table;
    b.table = pxlo->pulXlate;
    b.tableEntries = pxlo->pulXlate != nullptr ? pxlo->cEntries : 0;
}

// Copies the part of the source that the blit reads into a buffer of its own, for a source that
// shares memory with the target in a way row ordering cannot make safe. The copy keeps the
// source's format and the bit position of its pixels within bytes.
void SnapshotSource(Blit& b, const RECTL& srcBounds, std::vector<BYTE>& storage) {
    const Int64 firstByte = static_cast<Int64>(srcBounds.left) * b.src.bpp / 8;
    const Int64 endByte = (static_cast<Int64>(srcBounds.right) * b.src.bpp + 7) / 8;
    const size_t rowBytes = static_cast<size_t>(endByte - firstByte);
    const LONG rows = srcBounds.bottom - srcBounds.top;
    storage.resize(rowBytes * rows);
    for (LONG y = 0; y < rows; ++y) {
        std::memcpy(storage.data() + rowBytes * y, b.src.Row(srcBounds.top + y) + firstByte,
                    rowBytes);
    }
    // The buffer's pixel 0 is the source pixel at the first copied byte.
    const Int64 firstPixel = firstByte * 8 / b.src.bpp;
    b.src.scan0 = storage.data();
    b.src.delta = static_cast<LONG>(rowBytes);
    b.src.cx = static_cast<LONG>(rowBytes * 8 / b.src.bpp);
    b.src.cy = rows;
    b.sdx -= firstPixel;
    b.sdy -= srcBounds.top;
}

// Appends the parts of `target` (already within the surface) that the clip lets through.
void AppendClipped(const RECTL& target, const CLIPOBJ* pco, std::vector<RECTL>& rects) {
    RECTL r;
    if (pco == nullptr || pco->iDComplexity == DC_TRIVIAL) {
        rects.push_back(target);
    } else if (pco->iDComplexity == DC_RECT) {
        if (Intersect(target, pco->rclBounds, r)) {
            rects.push_back(r);
        }
    } else {
        // Complex clips come from InitClip and are EngClips.
        for (const RECTL& clipRect : static_cast<const EngClip*>(pco)->rects) {
            if (Intersect(target, clipRect, r)) {
                rects.push_back(r);
            }
        }
    }
}

RECTL Bounds(const std::vector<RECTL>& rects) {
    RECTL bounds = rects.front();
    for (const RECTL& r : rects) {
        bounds.left = std::min(bounds.left, r.left);
        bounds.top = std::min(bounds.top, r.top);
        bounds.right = std::max(bounds.right, r.right);
        bounds.bottom = std::max(bounds.bottom, r.bottom);
    }
    return bounds;
}

// Picks the fast path the blit can take (a plain copy of one format, a solid fill) or sets up the
// row buffers of the general one, which cover the bounds' width.
void ChooseKind(Blit& b, ULONG rop, const RECTL& bounds) {
    const bool tableXlate = b.xlate != Blit::Xlate::None;
    if (rop == kRopSrcCopy && b.src.format == b.trg.format && b.trg.bpp % 8 == 0 && !tableXlate) {
        b.kind = BlitKind::Copy;
    } else if (rop == kRopPatCopy && b.solid && b.trg.bpp % 8 == 0) {
        b.kind = BlitKind::Fill;
    } else {
        b.kind = BlitKind::General;
        b.width = static_cast<ULONG>(bounds.right - bounds.left);
        b.buffers.assign(static_cast<size_t>(b.width) * 6, 0);
        if (b.useP && b.solid) {
            std::fill_n(b.Buffer(0), b.width, b.color);
        }
    }
}

} // namespace

ULONG Rop3FromR2(ULONG r2) {
    // A ROP3 has one bit per combination of pattern P, source S and destination D at bit
    // (P << 2 | S << 1 | D); an R2 code minus 1 has one bit per combination at (P << 1 | D). The
    // mix ignores the source, so every R2 bit lands on both S = 0 and S = 1.
    const ULONG table = r2 - 1;
    ULONG rop3 = 0;
    for (ULONG bit = 0; bit < 8; ++bit) {
        const ULONG p = (bit >> 2) & 1;
        const ULONG d = bit & 1;
        if ((table >> (p << 1 | d)) & 1) {
            rop3 |= 1u << bit;
        }
    }
    return rop3;
}

bool Rop3FromMix(MIX mix, ULONG* rop3) {
    const ULONG r2 = mix & 0xFF;
    if (r2 < 1 || r2 > 16) {
        return false;
    }
    *rop3 = Rop3FromR2(r2);
    return true;
}

void ReadPixels(ULONG iFormat, const BYTE* row, ULONG x, ULONG n, ULONG* out) {
    kFormatOps[iFormat < kFormatOps.size() ? iFormat : 0].read(row, x, n, out);
}

void WritePixels(ULONG iFormat, BYTE* row, ULONG x, ULONG n, const ULONG* in) {
    kFormatOps[iFormat < kFormatOps.size() ? iFormat : 0].write(row, x, n, in);
}

BOOL FillRects(SURFOBJ* pso, CLIPOBJ* pco, const RECTL* prcl, ULONG c, BRUSHOBJ* pbo,
               POINTL* pptlBrush, ULONG rop3) {
    Blit b;
    rop3 &= 0xFF;
    if (!DescribeSurface(pso, b.trg) || RopUsesS(rop3) || (c != 0 && prcl == nullptr)) {
        return FALSE;
    }
    b.useP = RopUsesP(rop3);
    b.useD = RopUsesD(rop3);
    b.fgRop = b.bgRop = kRopRows[rop3];
    b.trgOps = kFormatOps[b.trg.format];
    if (b.useP && (pbo == nullptr || !PreparePattern(b, pbo, pptlBrush))) {
        return FALSE;
    }
    std::vector<RECTL> rects;
    const RECTL surface = {0, 0, b.trg.cx, b.trg.cy};
    for (ULONG i = 0; i < c; ++i) {
        RECTL target;
        if (Intersect(prcl[i], surface, target)) {
            AppendClipped(target, pco, rects);
        }
    }
    if (rects.empty()) {
        return TRUE;
    }
    RECTL bounds = Bounds(rects);
    SynchronizeSurface(pso, &bounds);
    ChooseKind(b, rop3, bounds);
    for (const RECTL& r : rects) {
        BlitRect(b, r, false);
    }
    return TRUE;
}

} // namespace plat

using plat::Blit;
using plat::Int64;

// Invalid arguments (no target or target rectangle, a target or needed source/mask/brush that is
// missing or malformed, a source or mask rectangle not wholly inside its surface) fail without
// drawing. The target rectangle is clipped to the target surface. Without a mask, or when both
// ROP3s of the ROP4 are equal, the low byte is applied everywhere.
BOOL EngBitBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
               RECTL* prclTrg, POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush,
               ULONG rop4) {
    Blit b;
    if (prclTrg == nullptr || !plat::DescribeSurface(psoTrg, b.trg)) {
        return FALSE;
    }
    const ULONG fg = rop4 & 0xFF;
    const ULONG bg = (rop4 >> 8) & 0xFF;
    b.useMask = psoMask != nullptr && fg != bg;
    b.useS = plat::RopUsesS(fg) || (b.useMask && plat::RopUsesS(bg));
    b.useP = plat::RopUsesP(fg) || (b.useMask && plat::RopUsesP(bg));
    b.useD = plat::RopUsesD(fg) || (b.useMask && plat::RopUsesD(bg));
    b.fgRop = plat::kRopRows[fg];
    b.bgRop = plat::kRopRows[bg];
    b.trgOps = plat::kFormatOps[b.trg.format];

    const Int64 width = Int64{prclTrg->right} - prclTrg->left;
    const Int64 height = Int64{prclTrg->bottom} - prclTrg->top;
    const bool empty = width <= 0 || height <= 0;

    if (b.useS) {
        if (pptlSrc == nullptr || !plat::DescribeSurface(psoSrc, b.src)) {
            return FALSE;
        }
        if (!empty && !plat::InsideSurface(b.src, pptlSrc->x, pptlSrc->y, width, height)) {
            return FALSE;
        }
        b.srcOps = plat::kFormatOps[b.src.format];
        b.sdx = Int64{pptlSrc->x} - prclTrg->left;
        b.sdy = Int64{pptlSrc->y} - prclTrg->top;
        plat::PrepareXlate(b, pxlo);
    }
    if (b.useMask) {
        if (pptlMask == nullptr || !plat::DescribeSurface(psoMask, b.mask) ||
            b.mask.format != BMF_1BPP) {
            return FALSE;
        }
        if (!empty && !plat::InsideSurface(b.mask, pptlMask->x, pptlMask->y, width, height)) {
            return FALSE;
        }
        b.mdx = Int64{pptlMask->x} - prclTrg->left;
        b.mdy = Int64{pptlMask->y} - prclTrg->top;
    }
    if (b.useP && (pbo == nullptr || !plat::PreparePattern(b, pbo, pptlBrush))) {
        return FALSE;
    }
    if (empty) {
        return TRUE;
    }

    // The rectangles to draw: the target rectangle within the surface, cut by the clip.
    RECTL target;
    if (!plat::Intersect(*prclTrg, RECTL{0, 0, b.trg.cx, b.trg.cy}, target)) {
        return TRUE;
    }
    std::vector<RECTL> rects;
    plat::AppendClipped(target, pco, rects);
    if (rects.empty()) {
        return TRUE;
    }
    const RECTL bounds = plat::Bounds(rects);

    // Let the owning drivers finish any drawing of their own on the surfaces first. They get
    // copies of the rectangles, so nothing a driver does to them changes the blit.
    RECTL syncRect = bounds;
    plat::SynchronizeSurface(psoTrg, &syncRect);
    RECTL srcBounds{};
    if (b.useS) {
        srcBounds = {static_cast<LONG>(bounds.left + b.sdx), static_cast<LONG>(bounds.top + b.sdy),
                     static_cast<LONG>(bounds.right + b.sdx),
                     static_cast<LONG>(bounds.bottom + b.sdy)};
        syncRect = srcBounds;
        plat::SynchronizeSurface(psoSrc, &syncRect);
    }
    if (b.useMask) {
        RECTL maskBounds = {
            static_cast<LONG>(bounds.left + b.mdx), static_cast<LONG>(bounds.top + b.mdy),
            static_cast<LONG>(bounds.right + b.mdx), static_cast<LONG>(bounds.bottom + b.mdy)};
        plat::SynchronizeSurface(psoMask, &maskBounds);
    }

    // A source sharing memory with the target: one rectangle on the same surface is drawn with
    // its rows ordered so that no source row is overwritten before it is read (each row is read
    // whole before it is written, which settles overlap within a row). Anything else reads the
    // source from a copy taken before drawing.
    bool bottomUp = false;
    std::vector<BYTE> snapshot;
    if (b.useS && plat::Overlaps(b.src, b.trg)) {
        const bool sameSurface = b.src.scan0 == b.trg.scan0 && b.src.delta == b.trg.delta &&
                                 b.src.format == b.trg.format;
        if (sameSurface && rects.size() == 1) {
            bottomUp = b.sdy < 0;
        } else {
            plat::SnapshotSource(b, srcBounds, snapshot);
        }
    }

    const ULONG rop = b.useMask ? 0xFFFF : fg; // no fast path when a mask selects per pixel
    plat::ChooseKind(b, rop, bounds);

    for (const RECTL& r : rects) {
        plat::BlitRect(b, r, bottomUp);
    }
    return TRUE;
}

BOOL EngCopyBits(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest,
                 POINTL* pptlSrc) {
    return EngBitBlt(psoDest, psoSrc, nullptr, pco, pxlo, prclDest, pptlSrc, nullptr, nullptr,
                     nullptr, 0xCCCC);
}
