// Block transfers on the screen and on device bitmaps in video memory: DrvBitBlt, DrvPaint, the
// accelerated path they share with DrvCopyBits, the solid-colour and pattern set-up, the
// rectangle routines for fills, video-to-video copies and same-format host sources, and the
// engine fallback on the punt bitmaps.
//
// An accelerated call decides everything first (ROP, brush, source, every rectangle's limits)
// and only then writes packets, so a call either draws wholly on the blitter or wholly through
// the engine: a rectangle is never drawn twice, which would be wrong for ROPs that read the
// destination.
#include <algorithm>
#include <cstring>

#include "blt.h"
#include "display.h"
#include "drv.h"
#include "fence.h"

namespace kvxdisp {
namespace {

// Mix (R2 code modulo 16) to ROP3.
constexpr BYTE kMixToRop[16] = {0xFF, 0x00, 0x05, 0x0A, 0x0F, 0x50, 0x55, 0x5A,
                                0x5F, 0xA0, 0xA5, 0xAA, 0xAF, 0xF0, 0xF5, 0xFA};

// The blitter's size and pitch fields are 16 bits wide.
constexpr ULONG kMaxField = 0xFFFF;

constexpr ULONG kPatternRowMask = 7u << kvx::kBlitPatternRowShift;

// The iSolidColor of a pattern brush.
constexpr ULONG kPatternBrush = 0xFFFFFFFF;

struct ClipEnum {
    ULONG c;
    RECTL arcl[kClipBatch];
};

ULONG RoundUp8(ULONG v) {
    return (v + 7) & ~7u;
}

ULONG RowBits(const BlitContext& bc, LONG top) {
    return (static_cast<ULONG>(top - bc.ptlBrush.y) & 7) << kvx::kBlitPatternRowShift;
}

ULONG ColorWord(const PDEV* ppdev, ULONG color) {
    return ppdev->cjPelSize == 1 ? (color & 0xFF) | (color & 0xFF) << 8 : color;
}

void WritePacket(ULONG* p, const kvx::BlitPacket& t, ULONG control, ULONG source, ULONG dest,
                 ULONG size) {
    p[0] = kvx::kCmdBlit;
    p[1] = t.ulPitches;
    p[2] = t.ulColor0;
    p[3] = t.ulColor1;
    p[4] = t.ulMode;
    p[5] = control;
    p[6] = t.ulPattern;
    p[7] = source;
    p[8] = dest;
    p[9] = t.ulFore;
    p[10] = t.ulBack;
    p[11] = size;
}

ULONG DestAddress(const BlitContext& bc, ULONG xByte, LONG row) {
    return bc.pdsDst->ulDeviceOffset + xByte +
           static_cast<ULONG>(row) * static_cast<ULONG>(bc.pdsDst->lStride);
}

// A device bitmap in video memory that is drawn on or read moves to the tail of the list, so
// that eviction takes the least recently used first.
void TouchDeviceBitmap(DeviceSurfaceRecord* pds) {
    if (pds->iKind == kSurfaceVideo && pds->ppdev != nullptr)
        DblLinkListMoveToTail(&pds->ppdev->DeviceBitmaps, pds);
}

bool XlateTrivial(const XLATEOBJ* pxlo) {
    return pxlo == nullptr || (pxlo->flXlate & XO_TRIVIAL) != 0 || (pxlo->flXlate & XO_TABLE) == 0;
}

// The surface the engine draws on in place of a device surface: its punt bitmap. `ok` turns
// false for a device surface without a record.
SURFOBJ* PuntSurface(SURFOBJ* pso, bool& ok) {
    if (pso == nullptr || pso->iType == STYPE_BITMAP)
        return pso;
    auto* pds = reinterpret_cast<DeviceSurfaceRecord*>(pso->dhsurf);
    if (pds == nullptr || pds->psoBitmap == nullptr) {
        ok = false;
        return nullptr;
    }
    TouchDeviceBitmap(pds);
    return pds->psoBitmap;
}

enum class SourceKind { None, Video, Host, Mono, Convert4, Convert8 };

using RectRoutine = BOOL (*)(BlitContext&, ULONG, const RECTL*);

BOOL FillRoutine(BlitContext& bc, ULONG c, const RECTL* prcl) {
    BlitFillRects(bc, c, prcl);
    return TRUE;
}

BOOL CopyRoutine(BlitContext& bc, ULONG c, const RECTL* prcl) {
    BlitCopyRects(bc, c, prcl);
    return TRUE;
}

RectRoutine RoutineFor(SourceKind kind) {
    switch (kind) {
    case SourceKind::None:
        return &FillRoutine;
    case SourceKind::Video:
        return &CopyRoutine;
    case SourceKind::Host:
        return &BlitHostRects;
    case SourceKind::Mono:
        return &BlitMonoRects;
    case SourceKind::Convert4:
        return &Blit4bppRects;
    case SourceKind::Convert8:
        return &Blit8bppRects;
    }
    return nullptr;
}

// The host-data bytes one row takes on the host paths and the most one rectangle may take;
// false for the paths without such a limit.
bool HostRowLimit(const BlitContext& bc, SourceKind kind, ULONG* rowBytes, ULONG* limit) {
    switch (kind) {
    case SourceKind::Host: {
        const LONG delta = bc.psoSrc->lDelta;
        *rowBytes = RoundUp8(static_cast<ULONG>(delta < 0 ? -delta : delta));
        *limit = HostDataBytes(bc.ppdev);
        return true;
    }
    case SourceKind::Convert4:
    case SourceKind::Convert8:
        *rowBytes = ConvertedPitch(bc.ppdev, bc.psoSrc);
        *limit = std::min(kConvertLimitBytes, HostDataBytes(bc.ppdev));
        return true;
    default:
        return false;
    }
}

// Whether the rectangles of a complex clip, in the enumeration order chosen for an overlapping
// copy, come in horizontal bands walked in that order (as window-manager regions do). Only then
// does the order guarantee that no rectangle overwrites the source of a later one.
class BandOrderCheck {
public:
    explicit BandOrderCheck(bool up) : up_(up) {}
    bool Next(const RECTL& r) {
        if (first_) {
            first_ = false;
        } else if (r.top == band_.top && r.bottom == band_.bottom) {
            return true;
        } else if (up_ ? r.bottom > band_.top : r.top < band_.bottom) {
            return false;
        }
        band_ = r;
        return true;
    }

private:
    bool up_;
    bool first_ = true;
    RECTL band_{};
};

} // namespace

// ---- set-up ------------------------------------------------------------------------------------

void SetBlitFormat(PDEV* ppdev) {
    // Bit 23 marks a format; bits 24-25 hold bytes per pixel - 1, which the blitter uses to
    // size pixels for colours, patterns and monochrome expansion.
    const ULONG bytes = ppdev->cBitsPerPel <= 8 ? 1 : (ppdev->cBitsPerPel + 7) / 8;
    ppdev->ulBlitFormat = kvx::kBlitFormatPresent | (bytes - 1) << kvx::kBlitFormatBppShift;
}

ULONG BlitSolidColor(PDEV* ppdev, kvx::BlitPacket& packet, ULONG ulColor) {
    // Modes without the full-colour attribute draw only colours whose low three bytes are equal.
    if ((ppdev->flModeAttributes & kvx::kModeAttrFullColorBlit) == 0 &&
        ((ulColor >> 8) & 0xFFFF) != (ulColor & 0xFFFF))
        return kBlitCannotDraw;
    packet.ulColor0 = ColorWord(ppdev, ulColor);
    return ppdev->ulBlitFormat | kvx::kBlitPatternSolid;
}

ULONG PatternSlotOffset(const PDEV* ppdev) {
    return ppdev->cjScreenAndCursor + kvx::kPatternSlotBytes * (ppdev->ulBlitState & 0xFF);
}

BOOL BlitPatternAligned(const PDEV* ppdev, const DeviceSurfaceRecord* pdsDst) {
    const ULONG group = 8 * ppdev->cjPelSize;
    return pdsDst->lStride > 0 && static_cast<ULONG>(pdsDst->lStride) % group == 0;
}

ULONG BlitRealizePattern(PDEV* ppdev, kvx::BlitPacket& packet, RealizedBrush* prb,
                         const POINTL& ptlBrush, const DeviceSurfaceRecord* pdsDst) {
    ULONG result = ppdev->ulBlitFormat;
    const bool mono = (prb->flBrush & kBrushMonochrome) != 0;
    if (mono) {
        packet.ulColor0 = ColorWord(ppdev, prb->ulColor0);
        packet.ulColor1 = ColorWord(ppdev, prb->ulColor1);
        result |= kvx::kBlitPatternMono;
    }

    // Every pattern blit takes the next slot; before slot 0 is reused, everything that may still
    // read one of the slots has finished.
    if (++ppdev->ulBlitState >= kvx::kPatternSlots) {
        RingWaitIdle(ppdev);
        WaitEngineIdle(ppdev);
        ppdev->ulBlitState = 0;
    }
    const ULONG slotOffset = PatternSlotOffset(ppdev);
    BYTE* slot = ppdev->pjScreen + slotOffset;

    // The blitter takes pattern column (linear pixel position & 7); the pixel at x on this
    // surface has column (x + base) & 7. GDI wants brush column (x - origin x) & 7 there, so slot
    // column c holds brush column (c - k) & 7 with k = base + origin x.
    const ULONG bpp = ppdev->cjPelSize;
    const ULONG base = (pdsDst->ulDeviceOffset / bpp) & 7;
    const ULONG k = (base + static_cast<ULONG>(ptlBrush.x)) & 7;
    const BYTE* pattern = BrushPattern(prb);
    if (mono) {
        // Row r in byte r ^ 2 (two dwords of four rows, 16-bit halves swapped); bit 7 is column 0,
        // so moving columns right is a right rotation of the byte.
        for (ULONG r = 0; r < 8; ++r) {
            const ULONG b = pattern[r];
            slot[kvx::MonoPatternByte(r)] = static_cast<BYTE>((b >> k) | (b << ((8 - k) & 7)));
        }
    } else {
        // 8 rows of 8 pixels at a pitch of 8, 16 or (3 and 4 bytes per pixel) 32 bytes.
        const ULONG rowBytes = 8 * bpp;
        const ULONG pitch = kvx::PatternSlotPitch(bpp);
        const ULONG head = k * bpp;
        for (ULONG r = 0; r < 8; ++r) {
            const BYTE* in = pattern + r * rowBytes;
            BYTE* out = slot + r * pitch;
            std::memcpy(out + head, in, rowBytes - head);
            std::memcpy(out, in + rowBytes - head, head);
        }
    }
    prb->xOrigin = ptlBrush.x;
    packet.ulPattern = slotOffset;
    return result;
}

// ---- rectangle routines ------------------------------------------------------------------------

void BlitFillRects(BlitContext& bc, ULONG c, const RECTL* prcl) {
    PDEV* ppdev = bc.ppdev;
    const ULONG bpp = ppdev->cjPelSize;
    kvx::BlitPacket& t = bc.packet;
    t.ulPitches = static_cast<ULONG>(bc.pdsDst->lStride) << 16;
    // A fill whose ROP reads no pattern (DSTINVERT, BLACKNESS, ...) is the plain packet: pitch,
    // destination and size over the cleared template, no pattern slot and no pattern row.
    const bool pattern = RopUsesPattern(bc.ulControl & kvx::kBlitRopMask);
    t.ulPattern = pattern ? PatternSlotOffset(ppdev) : 0;
    ULONG* const p = RingReserve(ppdev, 12 * c);
    ULONG* q = p;
    for (ULONG i = 0; i < c; ++i, q += 12) {
        const RECTL& r = prcl[i];
        const ULONG size =
            static_cast<ULONG>(r.right - r.left) * bpp | static_cast<ULONG>(r.bottom - r.top) << 16;
        WritePacket(q, t, pattern ? bc.ulControl | RowBits(bc, r.top) : bc.ulControl, 0,
                    DestAddress(bc, static_cast<ULONG>(r.left) * bpp, r.top), size);
    }
    RingQueueDwords(ppdev, p, 12 * c);
}

void BlitCopyRects(BlitContext& bc, ULONG c, const RECTL* prcl) {
    PDEV* ppdev = bc.ppdev;
    const ULONG bpp = ppdev->cjPelSize;
    const DeviceSurfaceRecord* src = bc.pdsSrc;
    const bool sameSurface = src == bc.pdsDst;
    const ULONG srcPitch = static_cast<ULONG>(src->lStride);
    kvx::BlitPacket& t = bc.packet;
    t.ulPitches = srcPitch | static_cast<ULONG>(bc.pdsDst->lStride) << 16;
    t.ulPattern = PatternSlotOffset(ppdev);
    ULONG* const p = RingReserve(ppdev, 12 * c);
    ULONG* q = p;
    for (ULONG i = 0; i < c; ++i, q += 12) {
        const RECTL& r = prcl[i];
        ULONG control = bc.ulControl | RowBits(bc, r.top);
        ULONG xByte = static_cast<ULONG>(r.left) * bpp;
        LONG row = r.top;
        if (sameSurface) {
            // A rectangle overlapping its own source starts at the end the source lies towards:
            // the last byte of each row when the source is to the left, the last row when it is
            // above.
            const RECTL rs = {r.left + bc.dx, r.top + bc.dy, r.right + bc.dx, r.bottom + bc.dy};
            RECTL overlap;
            if (IntersectRect(&rs, &r, &overlap)) {
                if (bc.dx < 0) {
                    control |= kvx::kBlitXDec;
                    xByte = static_cast<ULONG>(r.right) * bpp - 1;
                }
                if (bc.dy < 0) {
                    control |= kvx::kBlitYDec;
                    row = r.bottom - 1;
                }
            }
        }
        const ULONG source = src->ulDeviceOffset + xByte + static_cast<ULONG>(bc.dx) * bpp +
                             static_cast<ULONG>(row + bc.dy) * srcPitch;
        const ULONG size =
            static_cast<ULONG>(r.right - r.left) * bpp | static_cast<ULONG>(r.bottom - r.top) << 16;
        WritePacket(q, t, control, source, DestAddress(bc, xByte, row), size);
    }
    RingQueueDwords(ppdev, p, 12 * c);
}

void QueueHostPacket(BlitContext& bc, const RECTL& rcl, ULONG hostPitch, ULONG cjReserved) {
    PDEV* ppdev = bc.ppdev;
    kvx::BlitPacket& t = bc.packet;
    t.ulPitches = hostPitch | static_cast<ULONG>(bc.pdsDst->lStride) << 16;
    t.ulPattern = PatternSlotOffset(ppdev);
    const ULONG control =
        (bc.ulControl & ~(kvx::kBlitInline | kvx::kBlitXDec | kvx::kBlitYDec | kPatternRowMask)) |
        RowBits(bc, rcl.top);
    const ULONG source =
        ppdev->ulHostDataDevice + static_cast<ULONG>(ppdev->pjHostDataCursor - ppdev->pjHostData);
    const ULONG bpp = ppdev->cjPelSize;
    const ULONG size = static_cast<ULONG>(rcl.right - rcl.left) * bpp |
                       static_cast<ULONG>(rcl.bottom - rcl.top) << 16;
    ULONG* p = RingReserve(ppdev, 12);
    WritePacket(p, t, control, source, DestAddress(bc, static_cast<ULONG>(rcl.left) * bpp, rcl.top),
                size);
    // The host data may be overwritten once the chip has passed this packet's batch.
    ppdev->ulHostDataFence = ppdev->pShared->ul2DIssued + 2;
    RingQueueDwords(ppdev, p, 12);
    ppdev->pjHostDataCursor += cjReserved;
}

BOOL BlitHostRects(BlitContext& bc, ULONG c, const RECTL* prcl) {
    PDEV* ppdev = bc.ppdev;
    const SURFOBJ* src = bc.psoSrc;
    const ULONG bpp = ppdev->cjPelSize;
    const LONG delta = src->lDelta;
    const ULONG rowReserve = RoundUp8(static_cast<ULONG>(delta < 0 ? -delta : delta));
    const ULONG limit = HostDataBytes(ppdev);
    for (ULONG i = 0; i < c; ++i) {
        if (ULONGLONG{static_cast<ULONG>(prcl[i].bottom - prcl[i].top)} * rowReserve > limit)
            return FALSE;
    }
    for (ULONG i = 0; i < c; ++i) {
        const RECTL& r = prcl[i];
        const ULONG rows = static_cast<ULONG>(r.bottom - r.top);
        const ULONG rowBytes = static_cast<ULONG>(r.right - r.left) * bpp;
        const ULONG hostPitch = RoundUp8(rowBytes);
        const ULONG reserved = rows * rowReserve;
        if (!HostDataReserve(ppdev, reserved))
            return FALSE;
        BYTE* out = ppdev->pjHostDataCursor;
        const BYTE* in = static_cast<const BYTE*>(src->pvScan0) +
                         static_cast<LONG_PTR>(r.top + bc.dy) * delta +
                         static_cast<ULONG>(r.left + bc.dx) * bpp;
        for (ULONG k = 0; k < rows; ++k, out += hostPitch, in += delta)
            std::memcpy(out, in, rowBytes);
        QueueHostPacket(bc, r, hostPitch, reserved);
    }
    return TRUE;
}

BOOL FillRectsClipped(PDEV* ppdev, ULONG c, const RECTL* prcl, ULONG ulColor, CLIPOBJ* pco) {
    if (c == 0)
        return TRUE;
    BlitContext bc{};
    bc.ppdev = ppdev;
    bc.pdsDst = reinterpret_cast<const DeviceSurfaceRecord*>(ppdev->psoScreen->dhsurf);
    const ULONG solid = BlitSolidColor(ppdev, bc.packet, ulColor);
    if (solid == kBlitCannotDraw)
        return FALSE;
    bc.ulControl = (solid & ~kvx::kBlitRopMask) | kRopPatCopy;

    RECTL batch[kClipBatch];
    // Fills the rectangles cut by one clip rectangle, in batches.
    auto fillCut = [&](const RECTL& clip) {
        ULONG n = 0;
        for (ULONG i = 0; i < c; ++i) {
            if (IntersectRect(&prcl[i], &clip, &batch[n]) && ++n == kClipBatch) {
                BlitFillRects(bc, n, batch);
                n = 0;
            }
        }
        if (n != 0)
            BlitFillRects(bc, n, batch);
    };

    const RECTL screen = {0, 0, static_cast<LONG>(ppdev->cxScreen),
                          static_cast<LONG>(ppdev->cyScreen)};
    if (pco == nullptr || pco->iDComplexity == DC_TRIVIAL) {
        fillCut(screen);
        return TRUE;
    }
    if (pco->iDComplexity == DC_RECT) {
        RECTL clip;
        if (IntersectRect(&pco->rclBounds, &screen, &clip))
            fillCut(clip);
        return TRUE;
    }
    // The rectangles are sorted top down: clip rectangles wholly above the first one are skipped,
    // and the walk ends at the first clip rectangle below the last one.
    const LONG firstTop = prcl[0].top;
    const LONG lastBottom = prcl[c - 1].bottom;
    ClipEnum ce;
    CLIPOBJ_cEnumStart(pco, FALSE, CT_RECTANGLES, CD_RIGHTDOWN, 0);
    bool more;
    do {
        more = CLIPOBJ_bEnum(pco, sizeof(ce), reinterpret_cast<ULONG*>(&ce)) != FALSE;
        for (ULONG j = 0; j < ce.c; ++j) {
            RECTL clip;
            if (ce.arcl[j].top >= lastBottom)
                return TRUE;
            if (ce.arcl[j].bottom > firstTop && IntersectRect(&ce.arcl[j], &screen, &clip))
                fillCut(clip);
        }
    } while (more);
    return TRUE;
}

// ---- surfaces and the fallback ---------------------------------------------------------------

DeviceSurfaceRecord* ResolveSurface(SURFOBJ* pso) {
    if (pso == nullptr)
        return nullptr;
    if (pso->iType != STYPE_BITMAP)
        return reinterpret_cast<DeviceSurfaceRecord*>(pso->dhsurf);
    // GDI's primary surface is the engine bitmap over the frame buffer: recognised by its first
    // scan line, it stands for the screen's device surface.
    PDEV* ppdev = reinterpret_cast<PDEV*>(pso->dhpdev);
    if (ppdev != nullptr && ppdev->psoScreen != nullptr && ppdev->pjScreen != nullptr &&
        pso->pvScan0 == ppdev->pjScreen)
        return reinterpret_cast<DeviceSurfaceRecord*>(ppdev->psoScreen->dhsurf);
    return nullptr;
}

BOOL BitBltFallback(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                    XLATEOBJ* pxlo, RECTL* prclTrg, POINTL* pptlSrc, POINTL* pptlMask,
                    BRUSHOBJ* pbo, POINTL* pptlBrush, ULONG rop4) {
    bool ok = true;
    SURFOBJ* trg = PuntSurface(psoTrg, ok);
    SURFOBJ* src = PuntSurface(psoSrc, ok);
    SURFOBJ* mask = PuntSurface(psoMask, ok);
    if (!ok)
        return FALSE;
    return EngBitBlt(trg, src, mask, pco, pxlo, prclTrg, pptlSrc, pptlMask, pbo, pptlBrush, rop4);
}

// ---- the accelerated block transfer ------------------------------------------------------------

BOOL BitBltAccelerated(SURFOBJ* psoTrg, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo,
                       RECTL* prclTrg, POINTL* pptlSrc, BRUSHOBJ* pbo, POINTL* pptlBrush,
                       ULONG rop4, SURFOBJ* psoMask, POINTL* pptlMask, BOOL bCopyBits) {
    auto fallback = [&]() -> BOOL {
        return bCopyBits ? CopyBitsFallback(psoTrg, psoSrc, pco, pxlo, prclTrg, pptlSrc)
                         : BitBltFallback(psoTrg, psoSrc, psoMask, pco, pxlo, prclTrg, pptlSrc,
                                          pptlMask, pbo, pptlBrush, rop4);
    };

    DeviceSurfaceRecord* pdsDst = ResolveSurface(psoTrg);
    if (pdsDst == nullptr || pdsDst->iKind == kSurfaceSystem || pdsDst->ppdev == nullptr ||
        prclTrg == nullptr)
        return fallback();
    PDEV* ppdev = pdsDst->ppdev;
    TouchDeviceBitmap(pdsDst);

    // Only ROP4s with one ROP3 for foreground and background: the blitter has no mask.
    const ULONG rop3 = rop4 & 0xFF;
    if (((rop4 >> 8) & 0xFF) != rop3)
        return fallback();
    const ULONG bpp = ppdev->cjPelSize;
    if (pdsDst->lStride <= 0 || static_cast<ULONG>(pdsDst->lStride) > kMaxField)
        return fallback();

    BlitContext bc{};
    bc.ppdev = ppdev;
    bc.pdsDst = pdsDst;
    bc.ulControl = rop3;
    bc.pxlo = pxlo;
    bc.ptlBrush = pptlBrush != nullptr ? *pptlBrush : POINTL{0, 0};

    // Brush.
    const bool usesPattern = RopUsesPattern(rop3);
    RealizedBrush* prb = nullptr;
    bool solidBrush = false;
    if (usesPattern) {
        if (pbo == nullptr)
            return fallback();
        if (pbo->iSolidColor != kPatternBrush) {
            const ULONG solid = BlitSolidColor(ppdev, bc.packet, pbo->iSolidColor);
            if (solid == kBlitCannotDraw)
                return fallback();
            bc.ulControl |= solid;
            solidBrush = true;
        } else {
            if ((ppdev->flModeAttributes & kvx::kModeAttrFullColorBlit) == 0 ||
                !BlitPatternAligned(ppdev, pdsDst))
                return fallback();
            prb = static_cast<RealizedBrush*>(BRUSHOBJ_pvGetRbrush(pbo));
            if (prb == nullptr)
                return fallback();
        }
    }

    // Source.
    const LONGLONG width = LONGLONG{prclTrg->right} - prclTrg->left;
    const LONGLONG height = LONGLONG{prclTrg->bottom} - prclTrg->top;
    SourceKind kind = SourceKind::None;
    if (RopUsesSource(rop3)) {
        if (psoSrc == nullptr || pptlSrc == nullptr)
            return fallback();
        DeviceSurfaceRecord* pdsSrc = ResolveSurface(psoSrc);
        SURFOBJ* psoHost = psoSrc;
        LONG srcCx = psoSrc->sizlBitmap.cx;
        LONG srcCy = psoSrc->sizlBitmap.cy;
        if (pdsSrc != nullptr) {
            srcCx = static_cast<LONG>(pdsSrc->cx);
            srcCy = static_cast<LONG>(pdsSrc->cy);
            if (pdsSrc->ppdev != ppdev)
                return fallback();
            if (pdsSrc->iKind != kSurfaceSystem) {
                // Copies in video memory do not translate colours.
                if (!XlateTrivial(pxlo) || pdsSrc->lStride <= 0 ||
                    static_cast<ULONG>(pdsSrc->lStride) > kMaxField)
                    return fallback();
                kind = SourceKind::Video;
                bc.pdsSrc = pdsSrc;
                TouchDeviceBitmap(pdsSrc);
            } else {
                psoHost = pdsSrc->psoBitmap;
            }
        }
        // The whole source rectangle must lie in the source (the engine refuses the blit too).
        if (width > 0 && height > 0 &&
            (pptlSrc->x < 0 || pptlSrc->y < 0 || pptlSrc->x + width > srcCx ||
             pptlSrc->y + height > srcCy))
            return fallback();
        bc.dx = pptlSrc->x - prclTrg->left;
        bc.dy = pptlSrc->y - prclTrg->top;

        if (kind == SourceKind::None) {
            if (psoHost == nullptr || psoHost->pvScan0 == nullptr)
                return fallback();
            bc.psoSrc = psoHost;
            const ULONG format = psoHost->iBitmapFormat;
            if (format == ppdev->iBitmapFormat) {
                if (!XlateTrivial(pxlo))
                    return fallback();
                kind = SourceKind::Host;
            } else if (format == BMF_1BPP && (!usesPattern || solidBrush)) {
                kind = SourceKind::Mono;
            } else if (format == BMF_4BPP && (bpp == 1 || bpp == 2)) {
                kind = SourceKind::Convert4;
            } else if (format == BMF_8BPP && bpp == 2) {
                kind = SourceKind::Convert8;
            } else {
                return fallback();
            }
        }
    }

    // Rectangles: the target rectangle within the surface, then the clip.
    const RECTL surface = {0, 0, static_cast<LONG>(pdsDst->cx), static_cast<LONG>(pdsDst->cy)};
    RECTL rcl;
    if (width <= 0 || height <= 0 || !IntersectRect(prclTrg, &surface, &rcl))
        return TRUE;
    const BYTE complexity = pco != nullptr ? pco->iDComplexity : DC_TRIVIAL;
    RECTL bounds = rcl;
    if (complexity != DC_TRIVIAL && !IntersectRect(&rcl, &pco->rclBounds, &bounds))
        return TRUE;
    if (complexity == DC_RECT)
        rcl = bounds;
    const ULONG widthBytes = static_cast<ULONG>(bounds.right - bounds.left) * bpp;
    if (widthBytes > (kind == SourceKind::Host ? kMaxField & ~7u : kMaxField) ||
        static_cast<ULONG>(bounds.bottom - bounds.top) > kMaxField)
        return fallback();

    // The enumeration order for a copy that overlaps its own source.
    ULONG direction = CD_RIGHTDOWN;
    bool overlapping = false;
    if (kind == SourceKind::Video && bc.pdsSrc == pdsDst) {
        const RECTL rs = {rcl.left + bc.dx, rcl.top + bc.dy, rcl.right + bc.dx, rcl.bottom + bc.dy};
        RECTL overlap;
        if (IntersectRect(&rs, &rcl, &overlap)) {
            overlapping = true;
            const bool above = bc.dy < 0;
            const bool left = bc.dx < 0;
            direction =
                above ? (left ? CD_LEFTUP : CD_RIGHTUP) : (left ? CD_LEFTDOWN : CD_RIGHTDOWN);
        }
    }

    // Limits of the host paths, for every rectangle before anything is drawn.
    ULONG rowBytes = 0;
    ULONG limit = 0;
    const bool limited = HostRowLimit(bc, kind, &rowBytes, &limit);
    // The converting paths give the blitter their row pitch; the host path rounds each
    // rectangle's own row instead.
    if (limited && (rowBytes == 0 || (kind != SourceKind::Host && rowBytes > kMaxField)))
        return fallback();
    const ULONG maxRows = limited ? limit / rowBytes : 0;
    const bool rowsFit = !limited || static_cast<ULONG>(bounds.bottom - bounds.top) <= maxRows;
    if (complexity == DC_COMPLEX && (!rowsFit || overlapping)) {
        BandOrderCheck bands(direction == CD_LEFTUP || direction == CD_RIGHTUP);
        ClipEnum ce;
        CLIPOBJ_cEnumStart(pco, FALSE, CT_RECTANGLES, direction, 0);
        bool more;
        do {
            more = CLIPOBJ_bEnum(pco, sizeof(ce), reinterpret_cast<ULONG*>(&ce)) != FALSE;
            const ULONG c = IntersectRectList(&rcl, ce.arcl, ce.c);
            for (ULONG j = 0; j < c; ++j) {
                if ((limited && static_cast<ULONG>(ce.arcl[j].bottom - ce.arcl[j].top) > maxRows) ||
                    (overlapping && !bands.Next(ce.arcl[j])))
                    return fallback();
            }
        } while (more);
    } else if (!rowsFit) {
        return fallback();
    }

    // Everything is decided: draw.
    if (prb != nullptr)
        bc.ulControl |= BlitRealizePattern(ppdev, bc.packet, prb, bc.ptlBrush, pdsDst);
    const RectRoutine routine = RoutineFor(kind);

    // Draws rectangles until a routine refuses one; returns how many were drawn. The routines
    // that can refuse (the host paths) write one packet per rectangle anyway, so they are called
    // one rectangle at a time: a refusal then says exactly which rectangles are still undrawn.
    const bool fallible = kind != SourceKind::None && kind != SourceKind::Video;
    auto draw = [&](ULONG c, const RECTL* prcl) -> ULONG {
        if (!fallible)
            return routine(bc, c, prcl) ? c : 0;
        for (ULONG j = 0; j < c; ++j) {
            if (!routine(bc, 1, &prcl[j]))
                return j;
        }
        return c;
    };

    // Should a routine refuse a rectangle nonetheless (the checks above make that unexpected),
    // that rectangle and the rest go to the engine one by one; the ones already drawn are not
    // drawn again. Each lies within the clip already, so the engine gets no clip object: it
    // must not restart the enumeration this loop is walking.
    auto punt = [&](ULONG c, const RECTL* prcl) -> BOOL {
        BOOL result = TRUE;
        for (ULONG j = 0; j < c; ++j) {
            RECTL r = prcl[j];
            POINTL src = {r.left + bc.dx, r.top + bc.dy};
            POINTL msk = pptlMask != nullptr ? POINTL{pptlMask->x + r.left - prclTrg->left,
                                                      pptlMask->y + r.top - prclTrg->top}
                                             : POINTL{0, 0};
            const BOOL done = bCopyBits ? CopyBitsFallback(psoTrg, psoSrc, nullptr, pxlo, &r,
                                                           pptlSrc != nullptr ? &src : nullptr)
                                        : BitBltFallback(psoTrg, psoSrc, psoMask, nullptr, pxlo, &r,
                                                         pptlSrc != nullptr ? &src : nullptr,
                                                         pptlMask != nullptr ? &msk : nullptr, pbo,
                                                         pptlBrush, rop4);
            result = result && done;
        }
        return result;
    };

    if (complexity != DC_COMPLEX)
        return draw(1, &rcl) == 1 ? TRUE : punt(1, &rcl);

    BOOL result = TRUE;
    bool punting = false;
    ClipEnum ce;
    CLIPOBJ_cEnumStart(pco, FALSE, CT_RECTANGLES, direction, 0);
    bool more;
    do {
        more = CLIPOBJ_bEnum(pco, sizeof(ce), reinterpret_cast<ULONG*>(&ce)) != FALSE;
        const ULONG c = IntersectRectList(&rcl, ce.arcl, ce.c);
        if (c == 0)
            continue;
        const ULONG drawn = punting ? 0 : draw(c, ce.arcl);
        if (drawn < c) {
            punting = true;
            result = punt(c - drawn, ce.arcl + drawn) && result;
        }
    } while (more);
    return result;
}

// ---- entry points ------------------------------------------------------------------------------

BOOL DrvBitBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
               RECTL* prclTrg, POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush,
               ULONG rop4) {
    return BitBltAccelerated(psoTrg, psoSrc, pco, pxlo, prclTrg, pptlSrc, pbo, pptlBrush, rop4,
                             psoMask, pptlMask, FALSE);
}

BOOL DrvPaint(SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, ULONG mix) {
    // The low byte of the mix is the foreground R2 code, the next the background one; a
    // background of 0 (no code) paints as the foreground.
    const ULONG fg = mix & 0xFF;
    ULONG bg = (mix >> 8) & 0xFF;
    if (bg == 0)
        bg = fg;
    const ULONG rop4 = ULONG{kMixToRop[bg & 0x0F]} << 8 | kMixToRop[fg & 0x0F];
    RECTL rcl = {0, 0, pso->sizlBitmap.cx, pso->sizlBitmap.cy};
    if (pco != nullptr && pco->iDComplexity != DC_TRIVIAL)
        rcl = pco->rclBounds;
    return DrvBitBlt(pso, nullptr, nullptr, pco, nullptr, &rcl, nullptr, nullptr, pbo, pptlBrushOrg,
                     rop4);
}

} // namespace kvxdisp
