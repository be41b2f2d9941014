// EngStretchBlt of the stand-in engine: a source rectangle scaled onto a target rectangle by
// nearest-pixel sampling, mirrored when the target rectangle is given right to left or bottom to
// top, then copied through the colour translation and the clip as EngCopyBits copies.
//
// Target pixel i of a row (counted from the rectangle's first column, or from its last when
// mirrored) shows source column left + floor((2i + 1) x source width / (2 x target width)): the
// source pixel under the target pixel's centre. Rows likewise. Every mode samples so; the
// stand-in does not blend pixels (HALFTONE) or keep black or white ones when shrinking
// (BLACKONWHITE, WHITEONBLACK). Masks are not supported.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine.h"

namespace plat {
namespace {

using Int64 = std::int64_t;
using Uint64 = std::uint64_t;

constexpr ULONG kRopSrcCopy4 = 0xCCCC;

// The sample of target step i of n over a source extent of `extent`.
LONG Sample(Uint64 i, Uint64 n, Uint64 extent) {
    return static_cast<LONG>((2 * i + 1) * extent / (2 * n));
}

} // namespace
} // namespace plat

// Scales the source rectangle (well ordered, wholly inside the source) onto the target
// rectangle. FALSE for a mask, an unknown mode, a missing or malformed rectangle or surface, or a
// source rectangle outside its surface; an empty target rectangle draws nothing.
BOOL EngStretchBlt(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                   XLATEOBJ* pxlo, COLORADJUSTMENT* /*pca*/, POINTL* /*pptlHTOrg*/, RECTL* prclDest,
                   RECTL* prclSrc, POINTL* /*pptlMask*/, ULONG iMode) {
    using plat::Int64;
    using plat::Uint64;
    if (psoDest == nullptr || psoSrc == nullptr || psoMask != nullptr || prclDest == nullptr ||
        prclSrc == nullptr || iMode < BLACKONWHITE || iMode > HALFTONE) {
        return FALSE;
    }
    const ULONG format = psoSrc->iBitmapFormat;
    const ULONG bpp = plat::BitsPerPixel(format);
    const RECTL src = *prclSrc;
    if (psoSrc->pvScan0 == nullptr || bpp == 0 || src.left < 0 || src.top < 0 ||
        src.left >= src.right || src.top >= src.bottom || src.right > psoSrc->sizlBitmap.cx ||
        src.bottom > psoSrc->sizlBitmap.cy) {
        return FALSE;
    }

    const bool mirrorX = prclDest->left > prclDest->right;
    const bool mirrorY = prclDest->top > prclDest->bottom;
    const RECTL dest = {
        std::min(prclDest->left, prclDest->right), std::min(prclDest->top, prclDest->bottom),
        std::max(prclDest->left, prclDest->right), std::max(prclDest->top, prclDest->bottom)};
    const Uint64 width = static_cast<Uint64>(Int64{dest.right} - dest.left);
    const Uint64 height = static_cast<Uint64>(Int64{dest.bottom} - dest.top);

    // Only the part of the target that can be seen is sampled.
    const RECTL window = plat::DrawingWindow(psoDest, pco);
    RECTL visible = {std::max(dest.left, window.left), std::max(dest.top, window.top),
                     std::min(dest.right, window.right), std::min(dest.bottom, window.bottom)};
    if (width == 0 || height == 0 || visible.left >= visible.right ||
        visible.top >= visible.bottom) {
        // Nothing to draw; the target must still be a surface the engine can draw on.
        return psoDest->pvScan0 != nullptr ? TRUE : FALSE;
    }

    // The sampled pixels, in the source's format, in a bitmap of their own.
    const ULONG cx = static_cast<ULONG>(visible.right - visible.left);
    const ULONG cy = static_cast<ULONG>(visible.bottom - visible.top);
    const ULONG stride = (cx * bpp + 31) / 32 * 4;
    std::vector<BYTE> bits(static_cast<size_t>(stride) * cy, 0);
    const ULONG srcCx = static_cast<ULONG>(src.right - src.left);
    std::vector<ULONG> sourceRow(srcCx);
    std::vector<ULONG> row(cx);
    RECTL syncRect = src;
    plat::SynchronizeSurface(psoSrc, &syncRect);
    for (ULONG k = 0; k < cy; ++k) {
        Uint64 j = static_cast<Uint64>(Int64{visible.top} + k - dest.top);
        if (mirrorY) {
            j = height - 1 - j;
        }
        const LONG sy =
            src.top + plat::Sample(j, height, static_cast<Uint64>(src.bottom - src.top));
        const BYTE* in = static_cast<const BYTE*>(psoSrc->pvScan0) +
                         static_cast<std::ptrdiff_t>(sy) * psoSrc->lDelta;
        plat::ReadPixels(format, in, static_cast<ULONG>(src.left), srcCx, sourceRow.data());
        for (ULONG x = 0; x < cx; ++x) {
            Uint64 i = static_cast<Uint64>(Int64{visible.left} + x - dest.left);
            if (mirrorX) {
                i = width - 1 - i;
            }
            row[x] = sourceRow[static_cast<ULONG>(plat::Sample(i, width, srcCx))];
        }
        plat::WritePixels(format, bits.data() + static_cast<size_t>(stride) * k, 0, cx, row.data());
    }

    SURFOBJ sampled{};
    sampled.sizlBitmap = SIZEL{static_cast<LONG>(cx), static_cast<LONG>(cy)};
    sampled.cjBits = static_cast<ULONG>(bits.size());
    sampled.pvBits = bits.data();
    sampled.pvScan0 = bits.data();
    sampled.lDelta = static_cast<LONG>(stride);
    sampled.iBitmapFormat = format;
    sampled.iType = STYPE_BITMAP;
    POINTL origin = {0, 0};
    return EngBitBlt(psoDest, &sampled, nullptr, pco, pxlo, &visible, &origin, nullptr, nullptr,
                     nullptr, plat::kRopSrcCopy4);
}
