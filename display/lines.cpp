// Cosmetic solid lines: DrvLineTo draws horizontal and vertical lines as fills cut by the clip and
// other unclipped lines one packet per pixel (HwLine); what the blitter cannot draw, and clipped
// diagonal lines, go to the engine on the punt bitmap.
//
// The lines keep the system's own end points: a horizontal or vertical line covers the pixels
// from the smaller end coordinate up to, not including, the larger one, whichever way it is
// drawn; a diagonal line has both end points. The engine's lines leave out the end point they are
// drawn to instead, so the two differ only at the ends.
#include <algorithm>

#include "blt.h"
#include "display.h"
#include "drv.h"
#include "fence.h"

namespace kvxdisp {
namespace {

// A horizontal or vertical line: the fill of [min, max) along the line, one pixel across, cut by
// the surface and each clip rectangle.
void AxisLine(BlitContext& bc, CLIPOBJ* pco, const RECTL& surface, LONG x1, LONG y1, LONG x2,
              LONG y2) {
    // The line's rectangle within the surface (in 64 bits: an end at LONG_MAX has no right edge
    // a LONG can hold).
    const bool vertical = x1 == x2;
    const LONGLONG left = vertical ? x1 : std::min(x1, x2);
    const LONGLONG right = vertical ? LONGLONG{x1} + 1 : std::max(x1, x2);
    const LONGLONG top = vertical ? std::min(y1, y2) : y1;
    const LONGLONG bottom = vertical ? std::max(y1, y2) : LONGLONG{y1} + 1;
    const RECTL line = {static_cast<LONG>(std::max<LONGLONG>(left, surface.left)),
                        static_cast<LONG>(std::max<LONGLONG>(top, surface.top)),
                        static_cast<LONG>(std::min<LONGLONG>(right, surface.right)),
                        static_cast<LONG>(std::min<LONGLONG>(bottom, surface.bottom))};
    if (line.left >= line.right || line.top >= line.bottom)
        return;

    RECTL batch[kClipBatch];
    ULONG n = 0;
    auto add = [&](const RECTL& clip) {
        if (IntersectRect(&line, &clip, &batch[n]) && ++n == kClipBatch) {
            BlitFillRects(bc, n, batch);
            n = 0;
        }
    };
    if (pco == nullptr || pco->iDComplexity == DC_TRIVIAL) {
        add(line);
    } else if (pco->iDComplexity == DC_RECT) {
        add(pco->rclBounds);
    } else {
        ClipEnum ce;
        CLIPOBJ_cEnumStart(pco, FALSE, CT_RECTANGLES, CD_ANY, kClipBatch);
        bool more;
        do {
            more = CLIPOBJ_bEnum(pco, sizeof(ce), reinterpret_cast<ULONG*>(&ce)) != FALSE;
            for (ULONG j = 0; j < ce.c; ++j)
                add(ce.arcl[j]);
        } while (more);
    }
    if (n != 0)
        BlitFillRects(bc, n, batch);
}

} // namespace

void HwLine(const BlitContext& bc, LONG x1, LONG y1, LONG x2, LONG y2) {
    PDEV* ppdev = bc.ppdev;
    const DeviceSurfaceRecord* pds = bc.pdsDst;
    const ULONG bpp = ppdev->cjPelSize;

    // The major axis has the larger extent (a tie is y major); the walk goes towards the larger
    // major coordinate.
    const LONG adx = x2 > x1 ? x2 - x1 : x1 - x2;
    const LONG ady = y2 > y1 ? y2 - y1 : y1 - y2;
    const bool xMajor = ady < adx;
    const bool reverse = xMajor ? x2 < x1 : y2 < y1;
    LONG x = reverse ? x2 : x1;
    LONG y = reverse ? y2 : y1;
    const LONG endMinor = xMajor ? (reverse ? y1 : y2) : (reverse ? x1 : x2);
    const LONG step = endMinor < (xMajor ? y : x) ? -1 : 1;
    const LONG major = xMajor ? adx : ady;
    const LONG s = 2 * (xMajor ? ady : adx);
    LONG error = s - major;

    kvx::BlitPacket t = bc.packet;
    t.ulPitches = static_cast<ULONG>(pds->lStride) << 16;
    const ULONG size = 1u << 16 | bpp;
    BlitPacketWriter writer(ppdev, static_cast<ULONG>(major + 1) * kvx::kBlitPacketDwords);
    for (LONG k = 0;; ++k) {
        writer.Packet(t, bc.ulControl, 0,
                      pds->ulDeviceOffset +
                          static_cast<ULONG>(y) * static_cast<ULONG>(pds->lStride) +
                          static_cast<ULONG>(x) * bpp,
                      size);
        if (k == major)
            break;
        // One step along the major axis; the minor one follows when the error says so.
        if (xMajor)
            ++x;
        else
            ++y;
        if (error > 0) {
            if (xMajor)
                y += step;
            else
                x += step;
            error += s - 2 * major;
        } else {
            error += s;
        }
    }
}

BOOL DrvLineTo(SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, LONG x1, LONG y1, LONG x2, LONG y2,
               RECTL* prclBounds, MIX mix) {
    auto punt = [&]() -> BOOL {
        SURFOBJ* target = nullptr;
        if (!PuntSurface(pso, &target))
            return FALSE;
        return EngLineTo(target, pco, pbo, x1, y1, x2, y2, prclBounds, mix);
    };
    DeviceSurfaceRecord* pds = ResolveSurface(pso);
    if (pds == nullptr || pds->iKind == kSurfaceSystem || pds->ppdev == nullptr || pbo == nullptr ||
        pbo->iSolidColor == kPatternBrush || !FitsField(pds->lStride))
        return punt();
    PDEV* ppdev = pds->ppdev;

    // A colour the mode cannot draw (no full-colour attribute) goes to the engine as well.
    BlitContext bc{};
    bc.ppdev = ppdev;
    bc.pdsDst = pds;
    const ULONG solid = BlitSolidColor(ppdev, bc.packet, pbo->iSolidColor);
    if (solid == kBlitCannotDraw)
        return punt();
    bc.ulControl = solid | MixToRop3(mix);
    bc.packet.ulColor1 = bc.packet.ulColor0;
    TouchDeviceBitmap(pds);

    const RECTL surface = {0, 0, static_cast<LONG>(pds->cx), static_cast<LONG>(pds->cy)};
    if (x1 == x2 || y1 == y2) {
        AxisLine(bc, pco, surface, x1, y1, x2, y2);
        return TRUE;
    }
    // A diagonal line goes pixel by pixel only without a clip; GDI promises that such a line lies
    // on the surface, and one that does not is left to the engine too.
    const bool unclipped = pco == nullptr || pco->iDComplexity == DC_TRIVIAL;
    const bool inside = std::min(x1, x2) >= 0 && std::min(y1, y2) >= 0 &&
                        std::max(x1, x2) < surface.right && std::max(y1, y2) < surface.bottom;
    if (!unclipped || !inside)
        return punt();
    HwLine(bc, x1, y1, x2, y2);
    return TRUE;
}

} // namespace kvxdisp
