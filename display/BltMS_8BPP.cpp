// Blits from system-memory sources whose format differs from the destination's: monochrome
// sources, which the blitter expands with two colours from data placed inline behind the packet,
// and 4 and 8 bpp sources, translated pixel by pixel into the host-data buffer and then drawn as
// same-format host blits.
#include <algorithm>
#include <cstring>

#include "blt.h"
#include "fence.h"

namespace kvxdisp {
namespace {

// A monochrome packet: the 12-word packet, the inline-data header and the closing NOP.
constexpr ULONG kMonoOverhead = 14;
// Rows of one monochrome packet are capped so that a packet fits one command-buffer reservation.
constexpr ULONG kMonoMaxBytes = (kMaxRingReserveDwords - kMonoOverhead) * 4;

// In 8 bpp the blitter's colour words carry the index in both bytes of a 16-bit value.
ULONG ColorWord(const PDEV* ppdev, ULONG color) {
    return ppdev->cjPelSize == 1 ? (color & 0xFF) | (color & 0xFF) << 8 : color;
}

const BYTE* SourceRow(const SURFOBJ* pso, LONG y) {
    return static_cast<const BYTE*>(pso->pvScan0) + static_cast<LONG_PTR>(y) * pso->lDelta;
}

// Translates n pixels of a 4 bpp row from pixel x on into Bpp-byte values.
template <ULONG Bpp> void Convert4(BYTE* out, const BYTE* row, ULONG x, ULONG n, const ULONG* lut) {
    for (ULONG i = 0; i < n; ++i, ++x, out += Bpp) {
        const ULONG index = (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0x0F;
        const ULONG v = lut[index];
        out[0] = static_cast<BYTE>(v);
        if constexpr (Bpp == 2)
            out[1] = static_cast<BYTE>(v >> 8);
    }
}

void Convert8To16(BYTE* out, const BYTE* row, ULONG x, ULONG n, const ULONG* lut) {
    row += x;
    for (ULONG i = 0; i < n; ++i, out += 2) {
        const ULONG v = lut[row[i]];
        out[0] = static_cast<BYTE>(v);
        out[1] = static_cast<BYTE>(v >> 8);
    }
}

using ConvertFn = void (*)(BYTE* out, const BYTE* row, ULONG x, ULONG n, const ULONG* lut);

// Translates each rectangle's source rows into the host-data buffer and queues its packet.
BOOL ConvertRects(BlitContext& bc, ULONG c, const RECTL* prcl, ConvertFn convert,
                  const ULONG* lut) {
    PDEV* ppdev = bc.ppdev;
    const ULONG hostPitch = ConvertedPitch(ppdev, bc.psoSrc);
    const ULONG limit = std::min(kConvertLimitBytes, HostDataBytes(ppdev));
    for (ULONG i = 0; i < c; ++i) {
        const RECTL& r = prcl[i];
        const ULONG rows = static_cast<ULONG>(r.bottom - r.top);
        const ULONG width = static_cast<ULONG>(r.right - r.left);
        const ULONGLONG reserved = ULONGLONG{rows} * hostPitch;
        if (reserved > limit || !HostDataReserve(ppdev, static_cast<ULONG>(reserved)))
            return FALSE;
        BYTE* out = ppdev->pjHostDataCursor;
        const ULONG x = static_cast<ULONG>(r.left + bc.dx);
        for (ULONG k = 0; k < rows; ++k, out += hostPitch)
            convert(out, SourceRow(bc.psoSrc, r.top + bc.dy + static_cast<LONG>(k)), x, width, lut);
        QueueHostPacket(bc, r, hostPitch, static_cast<ULONG>(reserved));
    }
    return TRUE;
}

} // namespace

ULONG ConvertedPitch(const PDEV* ppdev, const SURFOBJ* psoSrc) {
    const ULONGLONG stride =
        static_cast<ULONGLONG>(psoSrc->lDelta < 0 ? -LONGLONG{psoSrc->lDelta} : psoSrc->lDelta);
    const ULONG pixelsPerByte = psoSrc->iBitmapFormat == BMF_4BPP ? 2 : 1;
    const ULONGLONG pitch = (stride * pixelsPerByte * ppdev->cjPelSize + 7) & ~ULONGLONG{7};
    return pitch > 0xFFFFFFFF ? 0xFFFFFFFF : static_cast<ULONG>(pitch);
}

BOOL BlitMonoRects(BlitContext& bc, ULONG c, const RECTL* prcl) {
    PDEV* ppdev = bc.ppdev;
    const DeviceSurfaceRecord* dst = bc.pdsDst;
    const SURFOBJ* src = bc.psoSrc;
    const ULONG bpp = ppdev->cjPelSize;
    const ULONG color0 = ColorWord(ppdev, XLATEOBJ_iXlate(bc.pxlo, 0));
    const ULONG color1 = ColorWord(ppdev, XLATEOBJ_iXlate(bc.pxlo, 1));

    // With a solid-colour pattern in words 2 and 3's place, the source colours go to words 9
    // (0 bits) and 10 (1 bits); otherwise words 2 (0 bits) and 3 (1 bits) carry them.
    kvx::BlitPacket t = bc.packet;
    ULONG mode;
    if ((bc.ulControl & kvx::kBlitPatternMask) == kvx::kBlitPatternSolid) {
        t.ulFore = color0;
        t.ulBack = color1;
        mode = kvx::kBlitModeMonoColors;
    } else {
        t.ulColor0 = color0;
        mode = kvx::kBlitModeMono;
    }
    t.ulColor1 = color1;
    t.ulPitches = static_cast<ULONG>(dst->lStride) << 16;
    t.ulPattern = PatternSlotOffset(ppdev);
    const ULONG control = (bc.ulControl & ~(kvx::kBlitXDec | kvx::kBlitYDec | kvx::kBlitFormatMask |
                                            (7u << kvx::kBlitPatternRowShift))) |
                          kvx::kBlitInline | kvx::kBlitMonoSource | kvx::kBlitFormatPresent |
                          (bpp - 1) << kvx::kBlitFormatBppShift;

    // Bytes of a source row that exist: no byte beyond them is read.
    const ULONG srcRowBytes = (static_cast<ULONG>(src->sizlBitmap.cx) + 7) / 8;
    for (ULONG i = 0; i < c; ++i) {
        const RECTL& r = prcl[i];
        const ULONG width = static_cast<ULONG>(r.right - r.left);
        const ULONG sx = static_cast<ULONG>(r.left + bc.dx);
        const ULONG phase = sx & 7;
        const ULONG firstByte = sx >> 3;
        const ULONG rowBytes = (width + phase + 7) / 8;
        const ULONG pitch = (rowBytes + 7) & ~7u;
        const ULONG copyBytes = std::min(rowBytes, srcRowBytes - firstByte);
        const LONG bandRows = static_cast<LONG>(kMonoMaxBytes / pitch);
        const ULONG dest = dst->ulDeviceOffset + static_cast<ULONG>(r.left) * bpp;

        // A tall rectangle goes as several packets of whole rows, each within one reservation.
        for (LONG top = r.top; top < r.bottom; top += bandRows) {
            const ULONG rows = static_cast<ULONG>(std::min(bandRows, r.bottom - top));
            const ULONG data = rows * pitch / 4;
            ULONG* p = RingReserve(ppdev, kMonoOverhead + data);
            p[0] = kvx::kCmdBlit;
            p[1] = t.ulPitches;
            p[2] = t.ulColor0;
            p[3] = t.ulColor1;
            p[4] = mode | phase;
            p[5] = control | (static_cast<ULONG>(top - bc.ptlBrush.y) & 7)
                                 << kvx::kBlitPatternRowShift;
            p[6] = t.ulPattern;
            p[7] = 0;
            p[8] = dest + static_cast<ULONG>(top) * static_cast<ULONG>(dst->lStride);
            p[9] = t.ulFore;
            p[10] = t.ulBack;
            p[11] = width * bpp | rows << 16;
            p[12] = kvx::kCmdInlineData | (data - 1);
            BYTE* out = reinterpret_cast<BYTE*>(p + 13);
            const BYTE* in = SourceRow(src, top + bc.dy) + firstByte;
            for (ULONG k = 0; k < rows; ++k, out += pitch, in += src->lDelta) {
                std::memcpy(out, in, copyBytes);
                std::memset(out + copyBytes, 0, pitch - copyBytes);
            }
            p[13 + data] = kvx::kCmdNop;
            RingQueueDwords(ppdev, p, kMonoOverhead + data);
        }
    }
    return TRUE;
}

BOOL Blit4bppRects(BlitContext& bc, ULONG c, const RECTL* prcl) {
    const ULONG bpp = bc.ppdev->cjPelSize;
    if (bpp != 1 && bpp != 2)
        return FALSE;
    ULONG lut[16];
    for (ULONG i = 0; i < 16; ++i)
        lut[i] = XLATEOBJ_iXlate(bc.pxlo, i);
    return ConvertRects(bc, c, prcl, bpp == 1 ? &Convert4<1> : &Convert4<2>, lut);
}

BOOL Blit8bppRects(BlitContext& bc, ULONG c, const RECTL* prcl) {
    if (bc.ppdev->cjPelSize != 2)
        return FALSE;
    ULONG lut[256];
    for (ULONG i = 0; i < 256; ++i)
        lut[i] = XLATEOBJ_iXlate(bc.pxlo, i);
    return ConvertRects(bc, c, prcl, &Convert8To16, lut);
}

} // namespace kvxdisp
