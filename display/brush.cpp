// Brush realization: DrvRealizeBrush turns an 8x8 pattern (or a colour GDI asks to have
// dithered) into the driver's RealizedBrush, from which the blitter paths fill a pattern slot.
// Also the colour dither of 8 bpp that the dithered brushes use, and DrvDitherColor, which hands
// GDI that dither or a monochrome one.
#include <cstring>

#include "blt.h"
#include "drv.h"

namespace kvxdisp {
namespace {

// ---- the colour dither (8 bpp, default palette) ------------------------------------------------

// Dither vertex (the 16 colours of the cube: bit 0 red, bit 1 green, bit 2 blue at half
// intensity; 8 light grey; 9 to 15 the full-intensity colours) to palette index.
constexpr BYTE kVertexIndex[16] = {0, 1, 2, 3, 4, 5, 6, 248, 7, 249, 250, 251, 252, 253, 254, 255};

// Vertex order by the sort of the channels.
constexpr BYTE kVertexOrder[8][16] = {
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
    {0, 2, 1, 3, 4, 6, 5, 7, 8, 10, 9, 11, 12, 14, 13, 15},
    {0, 1, 4, 5, 2, 3, 6, 7, 8, 9, 12, 13, 10, 11, 14, 15},
    {0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15},
    {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15},
    {0, 2, 4, 6, 1, 3, 5, 7, 8, 10, 12, 14, 9, 11, 13, 15},
    {0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15},
    {0, 1, 4, 5, 2, 3, 6, 7, 8, 9, 12, 13, 10, 11, 14, 15},
};

// The byte position in the 8x8 pattern of the j-th dither pixel: an ordered-dither sequence, so
// every run of the sequence spreads evenly over the pattern.
constexpr BYTE kPixelOrder[64] = {0, 36, 4,  32, 18, 54, 22, 50, 2,  38, 6,  34, 16, 52, 20, 48,
                                  9, 45, 13, 41, 27, 63, 31, 59, 11, 47, 15, 43, 25, 61, 29, 57,
                                  1, 37, 5,  33, 19, 55, 23, 51, 3,  39, 7,  35, 17, 53, 21, 49,
                                  8, 44, 12, 40, 26, 62, 30, 58, 10, 46, 14, 42, 24, 60, 28, 56};

// The monochrome dither: the k-th pixel of a grey level sets bit kMonoMask[k] of row kMonoRow[k]
// (of eight 32-bit rows, the pattern in the low byte, bit 7 the leftmost pixel). A level of n
// pixels lights the first n, so each level adds to the one below it; every four pixels in the
// order put one in each 4 x 4 quarter, so any level is spread evenly.
constexpr BYTE kMonoRow[64] = {0, 4, 0, 4, 2, 6, 2, 6, 0, 4, 0, 4, 2, 6, 2, 6, 1, 5, 1, 5, 3, 7,
                               3, 7, 1, 5, 1, 5, 3, 7, 3, 7, 0, 4, 0, 4, 2, 6, 2, 6, 0, 4, 0, 4,
                               2, 6, 2, 6, 1, 5, 1, 5, 3, 7, 3, 7, 1, 5, 1, 5, 3, 7, 3, 7};
constexpr BYTE kMonoMask[64] = {128, 8, 8, 128, 32, 2, 2, 32, 32, 2, 2, 32, 128, 8, 8, 128,
                                64,  4, 4, 64,  16, 1, 1, 16, 16, 1, 1, 16, 64,  4, 4, 64,
                                64,  4, 4, 64,  16, 1, 1, 16, 16, 1, 1, 16, 64,  4, 4, 64,
                                128, 8, 8, 128, 32, 2, 2, 32, 32, 2, 2, 32, 128, 8, 8, 128};

// Appends a run when its count is positive.
DitherPair* Add(DitherPair* out, LONG count, ULONG vertex) {
    if (count > 0)
        *out++ = DitherPair{static_cast<ULONG>(count), vertex};
    return out;
}

const BYTE* PatternRow(const SURFOBJ* pso, LONG y) {
    return static_cast<const BYTE*>(pso->pvScan0) + static_cast<LONG_PTR>(y) * pso->lDelta;
}

// A 24x24 pattern that is one 8x8 tile repeated: each row equal in its three thirds, and rows
// r, r + 8 and r + 16 equal.
bool RepeatedTile(const SURFOBJ* pso, ULONG bytesPerPixel) {
    const ULONG third = 8 * bytesPerPixel;
    for (LONG y = 0; y < 24; ++y) {
        const BYTE* row = PatternRow(pso, y);
        if (std::memcmp(row, row + third, third) != 0 ||
            std::memcmp(row, row + 2 * third, third) != 0 ||
            std::memcmp(row, PatternRow(pso, y % 8), 3 * third) != 0)
            return false;
    }
    return true;
}

void StoreValue(BYTE* out, ULONG value, ULONG bytes) {
    for (ULONG i = 0; i < bytes; ++i)
        out[i] = static_cast<BYTE>(value >> (8 * i));
}

} // namespace

DitherPair* DitherVertices(ULONG ulRGB, DitherPair* pOut) {
    const LONG red = static_cast<LONG>(ulRGB & 0xFF);
    const LONG green = static_cast<LONG>((ulRGB >> 8) & 0xFF);
    const LONG blue = static_cast<LONG>((ulRGB >> 16) & 0xFF);

    // Sort the channels: c ends as the smallest; the index records the order.
    LONG b = red;
    LONG c = blue;
    ULONG index = 0;
    if (red < blue) {
        index = 4;
        b = blue;
        c = red;
    }
    LONG e = green;
    if (green < c) {
        index |= 2;
        const LONG t = c;
        c = e;
        e = t;
    }
    const LONG max = b > e ? b : e;
    const LONG mid = b > e ? e : b;
    if (b < e)
        index |= 1;
    const BYTE* P = kVertexOrder[index];

    // Quantise to 0..64.
    const LONG f = (max + 1) / 4;
    const LONG g = (mid + 1) / 4;
    const LONG h = (c + 1) / 4;
    const LONG l = 2 * (64 - f);
    const LONG m = f - g;
    const LONG o = 2 * h;
    const LONG d = l - o;

    DitherPair* out = pOut;
    if (max + mid <= 256) {
        const LONG g2 = 2 * (64 - g - f);
        const LONG u = 2 * f - 64;
        if (max <= 128) {
            out = Add(out, 2 * (32 - f), P[0]);
            out = Add(out, 2 * m, P[1]);
            out = Add(out, d - g2, P[3]);
            if (c >= 3)
                out = Add(out, o, P[7]);
        } else {
            out = Add(out, g2, P[1]);
            out = Add(out, d - g2, P[3]);
            if (c > 2)
                out = Add(out, o, P[7]);
            out = Add(out, u, P[9]);
        }
    } else if (c + max <= 256) {
        out = Add(out, d, P[3]);
        if (c > 2)
            out = Add(out, o, P[7]);
        out = Add(out, m, P[9]);
        out = Add(out, g + f - 64, P[11]);
    } else {
        if (max != 255)
            out = Add(out, l, P[7]);
        out = Add(out, m, P[9]);
        out = Add(out, g - h, P[11]);
        out = Add(out, f + h - 64, P[15]);
    }
    return out;
}

void DitherFill(BYTE* pjPattern, const DitherPair* pBegin, const DitherPair* pEnd) {
    ULONG position = 0;
    for (const DitherPair* pair = pBegin; pair != pEnd; ++pair) {
        const BYTE value = kVertexIndex[pair->vertex & 0x0F];
        for (ULONG n = 0; n < pair->count && position < 64; ++n)
            pjPattern[kPixelOrder[position++]] = value;
    }
}

ULONG DrvDitherColor(DHPDEV /*dhpdev*/, ULONG iMode, ULONG rgb, ULONG* pul) {
    if (iMode == DM_MONOCHROME) {
        // Luminance in 0..255 (weights 77, 151 and 28 of 256), then the number of the 64
        // pixels that are white.
        const ULONG red = rgb & 0xFF;
        const ULONG green = (rgb >> 8) & 0xFF;
        const ULONG blue = (rgb >> 16) & 0xFF;
        const ULONG n = ((77 * red + 151 * green + 28 * blue) / 256 + 1) / 4;
        for (ULONG row = 0; row < 8; ++row)
            pul[row] = 0;
        for (ULONG k = 0; k < n; ++k)
            pul[kMonoRow[k]] |= kMonoMask[k];
        return DCR_DRIVER;
    }
    // The colour dither: 64 palette indices, 8 rows of 8.
    DitherPair pairs[4];
    DitherPair* end = DitherVertices(rgb & 0x00FFFFFF, pairs);
    DitherFill(reinterpret_cast<BYTE*>(pul), pairs, end);
    return DCR_DRIVER;
}

BOOL DrvRealizeBrush(BRUSHOBJ* pbo, SURFOBJ* psoTarget, SURFOBJ* psoPattern, SURFOBJ* /*psoMask*/,
                     XLATEOBJ* pxlo, ULONG iHatch) {
    PDEV* ppdev = nullptr;
    if (psoTarget != nullptr) {
        if (const DeviceSurfaceRecord* pds = ResolveSurface(psoTarget))
            ppdev = pds->ppdev;
        else
            ppdev = reinterpret_cast<PDEV*>(psoTarget->dhpdev);
    }
    if (pbo == nullptr || ppdev == nullptr)
        return FALSE;
    const ULONG cjBrush = RealizedBrushBytes(ppdev->cBitsPerPel);
    const ULONG devBytes = ppdev->cjPelSize;
    const ULONG devFormat = ppdev->iBitmapFormat;

    // iHatch with bit 31 set asks for a brush dithering the RGB colour in its low 24 bits.
    if ((iHatch & RB_DITHERCOLOR) != 0) {
        // The dither is made of palette indices: it exists only for the 8 bpp device.
        if (devFormat != BMF_8BPP)
            return FALSE;
        auto* prb = static_cast<RealizedBrush*>(BRUSHOBJ_pvAllocRbrush(pbo, cjBrush));
        if (prb == nullptr)
            return FALSE;
        DitherPair pairs[4];
        DitherPair* end = DitherVertices(iHatch & 0x00FFFFFF, pairs);
        DitherFill(BrushPattern(prb), pairs, end);
        prb->cjPattern = 64;
        prb->flBrush = 0;
        prb->xOrigin = 0;
        return TRUE;
    }

    if (psoPattern == nullptr || psoPattern->pvScan0 == nullptr)
        return FALSE;
    const ULONG patFormat = psoPattern->iBitmapFormat;
    const SIZEL size = psoPattern->sizlBitmap;
    const bool tile8 = size.cx == 8 && size.cy == 8;
    const bool tile24 = size.cx == 24 && size.cy == 24 && patFormat == devFormat &&
                        RepeatedTile(psoPattern, devBytes);
    if (!tile8 && !tile24)
        return FALSE;

    const bool equal = patFormat == devFormat;
    const bool trivial = XlateIsTrivial(pxlo);
    const bool allowed =
        equal || patFormat == BMF_1BPP || (patFormat == BMF_4BPP && devFormat == BMF_8BPP) ||
        (patFormat == BMF_8BPP && (devFormat == BMF_16BPP || devFormat == BMF_24BPP));
    if (!allowed || (equal && !trivial && devFormat != BMF_8BPP))
        return FALSE;

    auto* prb = static_cast<RealizedBrush*>(BRUSHOBJ_pvAllocRbrush(pbo, cjBrush));
    if (prb == nullptr)
        return FALSE;
    prb->xOrigin = 0;
    prb->flBrush = 0;
    BYTE* out = BrushPattern(prb);

    if (patFormat == BMF_1BPP) {
        for (LONG y = 0; y < 8; ++y)
            out[y] = PatternRow(psoPattern, y)[0];
        prb->cjPattern = 8;
        prb->flBrush = kBrushMonochrome;
        prb->ulColor1 = XLATEOBJ_iXlate(pxlo, 1);
        prb->ulColor0 = XLATEOBJ_iXlate(pxlo, 0);
        return TRUE;
    }

    const ULONG rowBytes = 8 * devBytes;
    prb->cjPattern = 8 * rowBytes;
    for (LONG y = 0; y < 8; ++y, out += rowBytes) {
        const BYTE* in = PatternRow(psoPattern, y);
        if (equal && trivial) {
            std::memcpy(out, in, rowBytes);
        } else if (patFormat == BMF_4BPP) {
            for (ULONG x = 0; x < 8; ++x)
                out[x] = static_cast<BYTE>(
                    XLATEOBJ_iXlate(pxlo, (in[x >> 1] >> ((x & 1) ? 0 : 4)) & 0x0F));
        } else {
            // 8 bpp translated into 8, 16 or 24 bpp.
            for (ULONG x = 0; x < 8; ++x)
                StoreValue(out + x * devBytes, XLATEOBJ_iXlate(pxlo, in[x]), devBytes);
        }
    }
    return TRUE;
}

} // namespace kvxdisp
