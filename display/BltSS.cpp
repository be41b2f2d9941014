// Block transfers on the screen and on device bitmaps in video memory: DrvBitBlt, DrvPaint, the
// accelerated path they share with DrvCopyBits, the solid-colour and pattern set-up, the
// rectangle routines for fills, video-to-video copies and same-format host sources, the punt
// surfaces and the engine fallback.
//
// An accelerated call is decided first and drawn afterwards. The decision (BlitPlan) records the
// brush, the kind of source, the rectangles to draw, the order of a complex clip's enumeration
// and checks every rectangle against the limits of its path; only a call whose every rectangle
// the blitter can draw reaches DrawBlit, and everything else goes to the engine whole. So no
// rectangle is ever drawn twice, which would be wrong for ROPs that read the destination.
#include <algorithm>
#include <climits>
#include <cstring>
#include <iterator>

#include "blt.h"
#include "display.h"
#include "drv.h"
#include "fence.h"

namespace kvxdisp {
namespace {

ULONG Size(const RECTL& r, ULONG bpp) {
    return static_cast<ULONG>(r.right - r.left) * bpp | static_cast<ULONG>(r.bottom - r.top) << 16;
}

ULONG DestAddress(const BlitContext& bc, ULONG xByte, LONG row) {
    return bc.pdsDst->ulDeviceOffset + xByte +
           static_cast<ULONG>(row) * static_cast<ULONG>(bc.pdsDst->lStride);
}

// ---- the decision ------------------------------------------------------------------------------

// Where the source pixels come from, and the rectangle routine that reads them.
enum class BlitSource { None, Video, Host, Mono, Convert4, Convert8 };

using RectRoutine = void (*)(BlitContext&, ULONG, const RECTL*);
constexpr RectRoutine kRoutines[] = {&BlitFillRects, &BlitCopyRects, &BlitHostRects,
                                     &BlitMonoRects, &Blit4bppRects, &Blit8bppRects};
static_assert(std::size(kRoutines) == static_cast<size_t>(BlitSource::Convert8) + 1);

// Everything one accelerated call decided before its first packet.
struct BlitPlan {
    BlitContext bc;    // destination, control word, template colours and pattern, source
    BlitSource source; // which routine draws
    BYTE complexity;   // the clip: DC_TRIVIAL, DC_RECT or DC_COMPLEX
    RECTL rcl;         // the target rectangle within the surface (and within a DC_RECT clip)
    ULONG direction;   // the enumeration order of a complex clip
};

enum class Decision {
    Draw, // DrawBlit draws the plan
    Done, // nothing to draw: the call succeeded
    Punt, // the engine draws the whole call
};

// The brush (the ROP reads the pattern): a solid colour the blitter can draw, or a pattern
// brush in a mode with the full-colour attribute on a destination whose pitch keeps pattern
// columns aligned. A pattern brush takes its pattern slot here, before the clip or the source
// are looked at, so every pattern blit that gets this far takes the next slot whether it draws
// or not. `*solid` says whether the brush is a solid colour.
bool DecideBrush(const BlitCall& call, BlitPlan& plan, bool* solid) {
    BlitContext& bc = plan.bc;
    PDEV* ppdev = bc.ppdev;
    *solid = false;
    if (!RopUsesPattern(bc.ulControl))
        return true;
    if (call.pbo == nullptr)
        return false;
    if (call.pbo->iSolidColor != kPatternBrush) {
        const ULONG control = BlitSolidColor(ppdev, bc.packet, call.pbo->iSolidColor);
        if (control == kBlitCannotDraw)
            return false;
        bc.ulControl |= control;
        *solid = true;
        return true;
    }
    if ((ppdev->flModeAttributes & kvx::kModeAttrFullColorBlit) == 0 ||
        !BlitPatternAligned(ppdev, bc.pdsDst))
        return false;
    auto* prb = static_cast<RealizedBrush*>(BRUSHOBJ_pvGetRbrush(call.pbo));
    if (prb == nullptr)
        return false;
    bc.ulControl |= BlitRealizePattern(ppdev, bc.packet, prb, bc.ptlBrush, bc.pdsDst);
    return true;
}

// The source (the ROP reads it): video memory of this device without translation, or an engine
// bitmap (a device bitmap moved to system memory included) of the destination's format, of
// 1 bpp (with no pattern or a solid one), or of 4 or 8 bpp the blitter paths convert.
bool DecideSource(const BlitCall& call, bool solidBrush, BlitPlan& plan) {
    BlitContext& bc = plan.bc;
    PDEV* ppdev = bc.ppdev;
    plan.source = BlitSource::None;
    if (!RopUsesSource(bc.ulControl & kvx::kBlitRopMask))
        return true;
    if (call.psoSrc == nullptr || call.pptlSrc == nullptr)
        return false;
    DeviceSurfaceRecord* pdsSrc = ResolveSurface(call.psoSrc);
    SURFOBJ* psoHost = call.psoSrc;
    LONG srcCx = call.psoSrc->sizlBitmap.cx;
    LONG srcCy = call.psoSrc->sizlBitmap.cy;
    if (pdsSrc != nullptr) {
        if (pdsSrc->ppdev != ppdev)
            return false;
        srcCx = static_cast<LONG>(pdsSrc->cx);
        srcCy = static_cast<LONG>(pdsSrc->cy);
        if (pdsSrc->iKind != kSurfaceSystem) {
            // Copies in video memory do not translate colours.
            if (!XlateIsTrivial(call.pxlo) || !FitsField(pdsSrc->lStride))
                return false;
            plan.source = BlitSource::Video;
            bc.pdsSrc = pdsSrc;
            TouchDeviceBitmap(pdsSrc);
        } else {
            psoHost = pdsSrc->psoBitmap;
        }
    }

    // The whole source rectangle must lie in the source (the engine refuses the blit too).
    const RECTL& t = *call.prclTrg;
    const POINTL& s = *call.pptlSrc;
    const LONGLONG width = LONGLONG{t.right} - t.left;
    const LONGLONG height = LONGLONG{t.bottom} - t.top;
    if (width > 0 && height > 0 &&
        (s.x < 0 || s.y < 0 || s.x + width > srcCx || s.y + height > srcCy))
        return false;
    // The offset from destination to source, in 64 bits: a target rectangle far outside its
    // surface gives one that a LONG cannot hold (such a rectangle draws nothing anyway).
    const LONGLONG dx = LONGLONG{s.x} - t.left;
    const LONGLONG dy = LONGLONG{s.y} - t.top;
    if (dx < LONG_MIN || dx > LONG_MAX || dy < LONG_MIN || dy > LONG_MAX)
        return false;
    bc.dx = static_cast<LONG>(dx);
    bc.dy = static_cast<LONG>(dy);
    if (plan.source == BlitSource::Video)
        return true;

    if (psoHost == nullptr || psoHost->pvScan0 == nullptr)
        return false;
    bc.psoSrc = psoHost;
    const ULONG format = psoHost->iBitmapFormat;
    const ULONG bpp = ppdev->cjPelSize;
    if (format == ppdev->iBitmapFormat) {
        if (!XlateIsTrivial(call.pxlo))
            return false;
        plan.source = BlitSource::Host;
    } else if (format == BMF_1BPP &&
               (!RopUsesPattern(bc.ulControl & kvx::kBlitRopMask) || solidBrush)) {
        plan.source = BlitSource::Mono;
    } else if (format == BMF_4BPP && (bpp == 1 || bpp == 2)) {
        plan.source = BlitSource::Convert4;
    } else if (format == BMF_8BPP && bpp == 2) {
        plan.source = BlitSource::Convert8;
    } else {
        return false;
    }
    return true;
}

// The host-data bytes one row takes on the host paths and the most one rectangle may take;
// false for the paths without such a limit.
bool HostRowLimit(const BlitPlan& plan, ULONG* rowBytes, ULONG* limit) {
    const BlitContext& bc = plan.bc;
    switch (plan.source) {
    case BlitSource::Host: {
        const LONG delta = bc.psoSrc->lDelta;
        *rowBytes = RoundUp8(static_cast<ULONG>(delta < 0 ? -delta : delta));
        *limit = HostDataBytes(bc.ppdev);
        return true;
    }
    case BlitSource::Convert4:
    case BlitSource::Convert8:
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

// The rectangles: the target rectangle within the surface, cut by the clip; the enumeration
// order of a copy from video memory; and the limits of every rectangle (the 16-bit fields, the
// host-data limits, the band order of a copy overlapping its own source).
Decision DecideRectangles(const BlitCall& call, BlitPlan& plan) {
    const BlitContext& bc = plan.bc;
    const DeviceSurfaceRecord* pdsDst = bc.pdsDst;
    const RECTL& t = *call.prclTrg;
    const RECTL surface = {0, 0, static_cast<LONG>(pdsDst->cx), static_cast<LONG>(pdsDst->cy)};
    if (LONGLONG{t.right} - t.left <= 0 || LONGLONG{t.bottom} - t.top <= 0 ||
        !IntersectRect(&t, &surface, &plan.rcl))
        return Decision::Done;
    plan.complexity = call.pco != nullptr ? call.pco->iDComplexity : DC_TRIVIAL;
    RECTL bounds = plan.rcl;
    if (plan.complexity != DC_TRIVIAL && !IntersectRect(&plan.rcl, &call.pco->rclBounds, &bounds))
        return Decision::Done;
    if (plan.complexity == DC_RECT)
        plan.rcl = bounds;
    const ULONG widthBytes = static_cast<ULONG>(bounds.right - bounds.left) * bc.ppdev->cjPelSize;
    if (widthBytes > (plan.source == BlitSource::Host ? kMaxBlitField & ~7u : kMaxBlitField) ||
        static_cast<ULONG>(bounds.bottom - bounds.top) > kMaxBlitField)
        return Decision::Punt;

    // A copy from video memory whose source rectangle (the target rectangle moved by the offset)
    // overlaps the target rectangle enumerates the clip from the end the source lies towards.
    // Only a copy within one surface can overwrite its own source; for those the clip must also
    // come in bands.
    plan.direction = CD_RIGHTDOWN;
    bool overlapping = false;
    if (plan.source == BlitSource::Video) {
        const RECTL& r = plan.rcl;
        const RECTL rs = {r.left + bc.dx, r.top + bc.dy, r.right + bc.dx, r.bottom + bc.dy};
        RECTL overlap;
        if (IntersectRect(&rs, &r, &overlap)) {
            const bool above = bc.dy < 0;
            const bool left = bc.dx < 0;
            plan.direction =
                above ? (left ? CD_LEFTUP : CD_RIGHTUP) : (left ? CD_LEFTDOWN : CD_RIGHTDOWN);
            overlapping = bc.pdsSrc == pdsDst;
        }
    }

    ULONG rowBytes = 0;
    ULONG limit = 0;
    const bool limited = HostRowLimit(plan, &rowBytes, &limit);
    // The converting paths give the blitter their row pitch; the host path rounds each
    // rectangle's own row instead.
    if (limited && (rowBytes == 0 || (plan.source != BlitSource::Host && rowBytes > kMaxBlitField)))
        return Decision::Punt;
    const ULONG maxRows = limited ? limit / rowBytes : 0;
    const bool rowsFit = !limited || static_cast<ULONG>(bounds.bottom - bounds.top) <= maxRows;
    if (plan.complexity != DC_COMPLEX)
        return rowsFit ? Decision::Draw : Decision::Punt;
    if (rowsFit && !overlapping)
        return Decision::Draw;

    // Walk the clip once in the drawing order to check each rectangle.
    BandOrderCheck bands(plan.direction == CD_LEFTUP || plan.direction == CD_RIGHTUP);
    ClipEnum ce;
    CLIPOBJ_cEnumStart(call.pco, FALSE, CT_RECTANGLES, plan.direction, 0);
    bool more;
    do {
        more = CLIPOBJ_bEnum(call.pco, sizeof(ce), reinterpret_cast<ULONG*>(&ce)) != FALSE;
        const ULONG c = IntersectRectList(&plan.rcl, ce.arcl, ce.c);
        for (ULONG j = 0; j < c; ++j) {
            if ((limited && static_cast<ULONG>(ce.arcl[j].bottom - ce.arcl[j].top) > maxRows) ||
                (overlapping && !bands.Next(ce.arcl[j])))
                return Decision::Punt;
        }
    } while (more);
    return Decision::Draw;
}

// Decides how the blitter draws the call, in the order of DrvBitBlt's steps: the destination,
// the ROP4, the brush, the source, then the rectangles.
Decision DecideBlit(const BlitCall& call, BlitPlan& plan) {
    DeviceSurfaceRecord* pdsDst = ResolveSurface(call.psoTrg);
    if (pdsDst == nullptr || pdsDst->iKind == kSurfaceSystem || pdsDst->ppdev == nullptr ||
        call.prclTrg == nullptr)
        return Decision::Punt;
    TouchDeviceBitmap(pdsDst);
    // Only ROP4s with one ROP3 for foreground and background: the blitter has no mask.
    const ULONG rop3 = call.rop4 & 0xFF;
    if (((call.rop4 >> 8) & 0xFF) != rop3 || !FitsField(pdsDst->lStride))
        return Decision::Punt;

    BlitContext& bc = plan.bc;
    bc.ppdev = pdsDst->ppdev;
    bc.pdsDst = pdsDst;
    bc.packet = kvx::BlitPacket{};
    bc.ulControl = rop3;
    bc.ptlBrush = call.pptlBrush != nullptr ? *call.pptlBrush : POINTL{0, 0};
    bc.pdsSrc = nullptr;
    bc.psoSrc = nullptr;
    bc.dx = 0;
    bc.dy = 0;
    bc.pxlo = call.pxlo;

    bool solidBrush = false;
    if (!DecideBrush(call, plan, &solidBrush) || !DecideSource(call, solidBrush, plan))
        return Decision::Punt;
    return DecideRectangles(call, plan);
}

// Draws a plan: the one rectangle, or the clip's rectangles in the decided order.
void DrawBlit(BlitPlan& plan, CLIPOBJ* pco) {
    const RectRoutine routine = kRoutines[static_cast<int>(plan.source)];
    if (plan.complexity != DC_COMPLEX) {
        routine(plan.bc, 1, &plan.rcl);
        return;
    }
    ClipEnum ce;
    CLIPOBJ_cEnumStart(pco, FALSE, CT_RECTANGLES, plan.direction, 0);
    bool more;
    do {
        more = CLIPOBJ_bEnum(pco, sizeof(ce), reinterpret_cast<ULONG*>(&ce)) != FALSE;
        const ULONG c = IntersectRectList(&plan.rcl, ce.arcl, ce.c);
        if (c != 0)
            routine(plan.bc, c, ce.arcl);
    } while (more);
}

} // namespace

// ---- shared helpers ----------------------------------------------------------------------------

void TouchDeviceBitmap(DeviceSurfaceRecord* pds) {
    if (pds->iKind == kSurfaceVideo && pds->ppdev != nullptr)
        DblLinkListMoveToTail(&pds->ppdev->DeviceBitmaps, pds);
}

BOOL PuntSurface(SURFOBJ* pso, SURFOBJ** ppsoPunt) {
    *ppsoPunt = pso;
    if (pso == nullptr || pso->iType == STYPE_BITMAP)
        return TRUE;
    auto* pds = reinterpret_cast<DeviceSurfaceRecord*>(pso->dhsurf);
    if (pds == nullptr || pds->psoBitmap == nullptr)
        return FALSE;
    TouchDeviceBitmap(pds);
    *ppsoPunt = pds->psoBitmap;
    return TRUE;
}

void BlitPacketWriter::Flush() {
    if (begin_ == nullptr)
        return;
    if (cursor_ != end_)
        RingRewindHeld(ppdev_, cursor_);
    if (cursor_ != begin_)
        RingQueueDwordsHeld(ppdev_, begin_, static_cast<ULONG>(cursor_ - begin_));
    begin_ = cursor_ = end_ = nullptr;
}

void BlitPacketWriter::Refill(ULONG dwords) {
    Flush();
    const ULONG want = std::max(dwords, std::min(expected_, kMaxRingReserveDwords));
    begin_ = RingReserveHeld(ppdev_, want);
    cursor_ = begin_;
    end_ = begin_ != nullptr ? begin_ + want : nullptr;
}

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
        DrainAndWaitIdle(ppdev);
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
    BlitPacketWriter writer(ppdev, kvx::kBlitPacketDwords * c);
    for (ULONG i = 0; i < c; ++i) {
        const RECTL& r = prcl[i];
        writer.Packet(t, pattern ? bc.ulControl | PatternRowBits(bc, r.top) : bc.ulControl, 0,
                      DestAddress(bc, static_cast<ULONG>(r.left) * bpp, r.top), Size(r, bpp));
    }
}

void BlitCopyRects(BlitContext& bc, ULONG c, const RECTL* prcl) {
    PDEV* ppdev = bc.ppdev;
    const ULONG bpp = ppdev->cjPelSize;
    const DeviceSurfaceRecord* src = bc.pdsSrc;
    const ULONG srcPitch = static_cast<ULONG>(src->lStride);
    kvx::BlitPacket& t = bc.packet;
    t.ulPitches = srcPitch | static_cast<ULONG>(bc.pdsDst->lStride) << 16;
    t.ulPattern = PatternSlotOffset(ppdev);
    BlitPacketWriter writer(ppdev, kvx::kBlitPacketDwords * c);
    for (ULONG i = 0; i < c; ++i) {
        const RECTL& r = prcl[i];
        ULONG control = bc.ulControl | PatternRowBits(bc, r.top);
        ULONG xByte = static_cast<ULONG>(r.left) * bpp;
        LONG row = r.top;
        // A rectangle whose source rectangle overlaps it starts at the end the source lies
        // towards: the last byte of each row when the source is to the left, the last row when it
        // is above. (Between two surfaces the coordinates are compared all the same.)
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
        const ULONG source = src->ulDeviceOffset + xByte + static_cast<ULONG>(bc.dx) * bpp +
                             static_cast<ULONG>(row + bc.dy) * srcPitch;
        writer.Packet(t, control, source, DestAddress(bc, xByte, row), Size(r, bpp));
    }
}

void QueueHostPacket(BlitContext& bc, const RECTL& rcl, ULONG hostPitch, ULONG cjReserved) {
    PDEV* ppdev = bc.ppdev;
    kvx::BlitPacket& t = bc.packet;
    t.ulPitches = hostPitch | static_cast<ULONG>(bc.pdsDst->lStride) << 16;
    t.ulPattern = PatternSlotOffset(ppdev);
    const ULONG control = (bc.ulControl & ~(kvx::kBlitInline | kvx::kBlitXDec | kvx::kBlitYDec |
                                            7u << kvx::kBlitPatternRowShift)) |
                          PatternRowBits(bc, rcl.top);
    const ULONG source =
        ppdev->ulHostDataDevice + static_cast<ULONG>(ppdev->pjHostDataCursor - ppdev->pjHostData);
    const ULONG bpp = ppdev->cjPelSize;
    {
        BlitPacketWriter writer(ppdev, kvx::kBlitPacketDwords);
        writer.Packet(t, control, source,
                      DestAddress(bc, static_cast<ULONG>(rcl.left) * bpp, rcl.top), Size(rcl, bpp));
        // The host data may be overwritten once the chip has passed this packet's batch, whose
        // fence will store the issued count as it is now plus 2.
        ppdev->ulHostDataFence = ppdev->pShared->ul2DIssued + 2;
    }
    ppdev->pjHostDataCursor += cjReserved;
}

void BlitHostRects(BlitContext& bc, ULONG c, const RECTL* prcl) {
    PDEV* ppdev = bc.ppdev;
    const SURFOBJ* src = bc.psoSrc;
    const ULONG bpp = ppdev->cjPelSize;
    const LONG delta = src->lDelta;
    const ULONG rowReserve = RoundUp8(static_cast<ULONG>(delta < 0 ? -delta : delta));
    for (ULONG i = 0; i < c; ++i) {
        const RECTL& r = prcl[i];
        const ULONG rows = static_cast<ULONG>(r.bottom - r.top);
        const ULONG rowBytes = static_cast<ULONG>(r.right - r.left) * bpp;
        const ULONG hostPitch = RoundUp8(rowBytes);
        const ULONG reserved = rows * rowReserve;
        // The decision checked the rectangle against the buffer's size: the reservation holds.
        HostDataReserve(ppdev, reserved);
        BYTE* out = ppdev->pjHostDataCursor;
        const BYTE* in = static_cast<const BYTE*>(src->pvScan0) +
                         static_cast<LONG_PTR>(r.top + bc.dy) * delta +
                         static_cast<ULONG>(r.left + bc.dx) * bpp;
        for (ULONG k = 0; k < rows; ++k, out += hostPitch, in += delta)
            std::memcpy(out, in, rowBytes);
        QueueHostPacket(bc, r, hostPitch, reserved);
    }
}

BOOL FillRectsClipped(PDEV* ppdev, ULONG c, const RECTL* prcl, ULONG ulColor, CLIPOBJ* pco) {
    if (c == 0)
        return TRUE;
    BlitContext bc{};
    bc.ppdev = ppdev;
    bc.pdsDst = ppdev->pScreenSurface;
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
    if (ppdev != nullptr && ppdev->pScreenSurface != nullptr && ppdev->pjScreen != nullptr &&
        pso->pvScan0 == ppdev->pjScreen)
        return ppdev->pScreenSurface;
    return nullptr;
}

BOOL BitBltFallback(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                    XLATEOBJ* pxlo, RECTL* prclTrg, POINTL* pptlSrc, POINTL* pptlMask,
                    BRUSHOBJ* pbo, POINTL* pptlBrush, ULONG rop4) {
    SURFOBJ* trg;
    SURFOBJ* src;
    SURFOBJ* mask;
    if (!PuntSurface(psoTrg, &trg) || !PuntSurface(psoSrc, &src) || !PuntSurface(psoMask, &mask))
        return FALSE;
    return EngBitBlt(trg, src, mask, pco, pxlo, prclTrg, pptlSrc, pptlMask, pbo, pptlBrush, rop4);
}

// ---- the accelerated block transfer ------------------------------------------------------------

BOOL BitBltAccelerated(const BlitCall& call) {
    BlitPlan plan;
    switch (DecideBlit(call, plan)) {
    case Decision::Draw:
        DrawBlit(plan, call.pco);
        return TRUE;
    case Decision::Done:
        return TRUE;
    case Decision::Punt:
        break;
    }
    return call.bCopyBits ? CopyBitsFallback(call.psoTrg, call.psoSrc, call.pco, call.pxlo,
                                             call.prclTrg, call.pptlSrc)
                          : BitBltFallback(call.psoTrg, call.psoSrc, call.psoMask, call.pco,
                                           call.pxlo, call.prclTrg, call.pptlSrc, call.pptlMask,
                                           call.pbo, call.pptlBrush, call.rop4);
}

// ---- entry points ------------------------------------------------------------------------------

BOOL DrvBitBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
               RECTL* prclTrg, POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush,
               ULONG rop4) {
    return BitBltAccelerated(BlitCall{psoTrg, psoSrc, psoMask, pco, pxlo, prclTrg, pptlSrc,
                                      pptlMask, pbo, pptlBrush, rop4, false});
}

BOOL DrvPaint(SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, ULONG mix) {
    // The low byte of the mix is the foreground R2 code, the next the background one; each
    // indexes the table modulo 16, so a background of 0 paints as R2_WHITE does (0xFF). GDI's
    // clip object always bounds the area to paint, a trivial one included; without one the
    // whole surface is painted.
    const ULONG rop4 = MixToRop3(mix >> 8) << 8 | MixToRop3(mix);
    RECTL rcl =
        pco != nullptr ? pco->rclBounds : RECTL{0, 0, pso->sizlBitmap.cx, pso->sizlBitmap.cy};
    return DrvBitBlt(pso, nullptr, nullptr, pco, nullptr, &rcl, nullptr, nullptr, pbo, pptlBrushOrg,
                     rop4);
}

} // namespace kvxdisp
