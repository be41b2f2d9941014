// Paths in the stand-in engine: path objects of straight-line subpaths (InitPath builds one for
// tests and the demo; PATHOBJ_vEnumStart and PATHOBJ_bEnum hand out its points), EngStrokePath
// for cosmetic solid polylines and EngFillPath for polygons.
//
// What the stand-in draws of paths: straight segments only. A path with Bezier curves, a wide
// (geometric) or styled pen is refused (FALSE); nothing of the platform's drivers here needs them.
// Coordinates are 28.4 fixed point.
// - Strokes: each point is rounded to the nearest pixel and each segment drawn as by EngLineTo
//   (its last pixel left out, so the joints of a polyline are drawn once and an open figure's
//   last point not at all).
// - Fills: pixel (x, y) is filled when its centre, the point (x, y) in path coordinates, lies
//   inside; a centre on an edge belongs to the area right of and below it (the top-left rule), so
//   a rectangle from (0, 0) to (4, 4) fills 4 x 4 pixels. Subpaths are closed implicitly;
//   FP_ALTERNATEMODE fills where a ray crosses an odd number of edges, FP_WINDINGMODE where the
//   edges' directions do not cancel. Points beyond +-2^27 (the platform's device space) are
//   refused.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine.h"

namespace plat {
namespace {

using Int64 = std::int64_t;

// Device coordinates are limited to 27 bits; beyond them the fill's arithmetic could overflow.
constexpr Int64 kMaxFix = Int64{1} << 27;

LONG PixelOf(FIX v) {
    return static_cast<LONG>((Int64{v} + FIX_ONE / 2) >> FIX_SHIFT);
}

Int64 CeilDiv(Int64 num, Int64 den) { // den > 0
    return num >= 0 ? (num + den - 1) / den : -((-num) / den);
}

struct Edge {
    Int64 x0, y0, x1, y1; // y0 < y1
    int dir;              // +1 for an edge going down in the path, -1 going up
};

struct Crossing {
    Int64 x; // first pixel column at or right of the crossing
    int dir;
};

// Hands each run of the path's points to `fn`, from the start; false (after the runs before it)
// at a run of Bezier points, which the engine does not draw.
template <typename Fn> bool ForEachRun(PATHOBJ* ppo, Fn fn) {
    PATHOBJ_vEnumStart(ppo);
    BOOL more;
    do {
        PATHDATA pd;
        more = PATHOBJ_bEnum(ppo, &pd);
        if ((pd.flags & PD_BEZIERS) != 0) {
            return false;
        }
        fn(pd);
    } while (more);
    return true;
}

} // namespace

void InitPath(EngPath& path, const std::vector<EngSubpath>& subpaths, ULONG batch) {
    path.subpaths = subpaths;
    path.batch = batch;
    path.subpath = 0;
    path.point = 0;
    path.fl = 0;
    path.cCurves = 0;
    for (const EngSubpath& sp : subpaths) {
        const ULONG n = static_cast<ULONG>(sp.points.size());
        if (sp.beziers) {
            path.fl |= PO_BEZIERS;
            path.cCurves += n > 1 ? (n - 1) / 3 : 0;
        } else {
            path.cCurves += n > 1 ? n - 1 : 0;
        }
        path.cCurves += sp.closed && n > 1 ? 1 : 0;
    }
}

EngSubpath Polyline(const std::vector<POINTL>& points, bool closed) {
    EngSubpath sp;
    sp.closed = closed;
    for (const POINTL& p : points) {
        sp.points.push_back(POINTFIX{p.x * FIX_ONE, p.y * FIX_ONE});
    }
    return sp;
}

} // namespace plat

void PATHOBJ_vEnumStart(PATHOBJ* ppo) {
    if (ppo != nullptr) {
        auto* path = static_cast<plat::EngPath*>(ppo);
        path->subpath = 0;
        path->point = 0;
    }
}

BOOL PATHOBJ_bEnum(PATHOBJ* ppo, PATHDATA* ppd) {
    if (ppo == nullptr || ppd == nullptr) {
        return FALSE;
    }
    auto* path = static_cast<plat::EngPath*>(ppo);
    *ppd = PATHDATA{0, 0, nullptr};
    if (path->subpath >= path->subpaths.size()) {
        return FALSE;
    }
    plat::EngSubpath& sp = path->subpaths[path->subpath];
    const size_t size = sp.points.size();
    const size_t point = std::min(path->point, size);
    size_t count = size - point;
    if (path->batch != 0) {
        count = std::min<size_t>(count, path->batch);
    }
    const bool last = point + count == size;
    ppd->flags = (point == 0 ? PD_BEGINSUBPATH : 0) | (sp.beziers ? PD_BEZIERS : 0) |
                 (last ? PD_ENDSUBPATH | (sp.closed ? PD_CLOSEFIGURE : 0) : 0);
    ppd->count = static_cast<ULONG>(count);
    ppd->pptfx = count != 0 ? sp.points.data() + point : nullptr;
    path->point = point + count;
    if (last) {
        ++path->subpath;
        path->point = 0;
    }
    return path->subpath < path->subpaths.size() ? TRUE : FALSE;
}

// Draws the path's segments as cosmetic lines with the brush under the mix's foreground code,
// through the clip. FALSE for a mix that is no R2 code, no path, curves, a geometric, styled or
// alternate pen, a surface without bits or a missing brush.
BOOL EngStrokePath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* /*pxo*/, BRUSHOBJ* pbo,
                   POINTL* pptlBrushOrg, LINEATTRS* plineattrs, MIX mix) {
    ULONG rop3 = 0;
    if (pso == nullptr || ppo == nullptr || !plat::Rop3FromMix(mix, &rop3) ||
        (ppo->fl & PO_BEZIERS) != 0) {
        return FALSE;
    }
    if (plineattrs != nullptr &&
        ((plineattrs->fl & (LA_GEOMETRIC | LA_STYLED | LA_ALTERNATE)) != 0 ||
         plineattrs->pstyle != nullptr)) {
        return FALSE;
    }
    const RECTL window = plat::DrawingWindow(pso, pco);
    std::vector<RECTL> runs;
    POINTL start{0, 0};
    POINTL current{0, 0};
    bool open = false; // a subpath has a first point
    const bool straight = plat::ForEachRun(ppo, [&](const PATHDATA& pd) {
        ULONG i = 0;
        if (((pd.flags & PD_BEGINSUBPATH) != 0 || !open) && pd.count != 0) {
            start = current = POINTL{plat::PixelOf(pd.pptfx[0].x), plat::PixelOf(pd.pptfx[0].y)};
            open = true;
            i = 1;
        }
        for (; i < pd.count; ++i) {
            const POINTL p = {plat::PixelOf(pd.pptfx[i].x), plat::PixelOf(pd.pptfx[i].y)};
            plat::LineRuns(current.x, current.y, p.x, p.y, false, window, runs);
            current = p;
        }
        if ((pd.flags & PD_ENDSUBPATH) != 0) {
            if ((pd.flags & PD_CLOSEFIGURE) != 0 && open) {
                plat::LineRuns(current.x, current.y, start.x, start.y, false, window, runs);
            }
            open = false;
        }
    });
    if (!straight) {
        return FALSE;
    }
    return plat::FillRects(pso, pco, runs.data(), static_cast<ULONG>(runs.size()), pbo,
                           pptlBrushOrg, rop3);
}

// Fills the area of the path's subpaths (each closed implicitly) with the brush under the mix's
// foreground code, through the clip. FALSE for a mix that is no R2 code, no path, curves, points
// beyond the device space, neither fill mode, a surface without bits or a missing brush.
BOOL EngFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg,
                 MIX mix, FLONG flOptions) {
    using plat::Int64;
    ULONG rop3 = 0;
    const FLONG mode = flOptions & (FP_ALTERNATEMODE | FP_WINDINGMODE);
    if (pso == nullptr || ppo == nullptr || !plat::Rop3FromMix(mix, &rop3) ||
        (ppo->fl & PO_BEZIERS) != 0 || (mode != FP_ALTERNATEMODE && mode != FP_WINDINGMODE)) {
        return FALSE;
    }

    // The edges of every subpath, closed.
    std::vector<plat::Edge> edges;
    Int64 minY = 0, maxY = 0;
    std::vector<POINTFIX> figure;
    auto closeFigure = [&] {
        for (size_t i = 0; i < figure.size() && figure.size() > 1; ++i) {
            const POINTFIX a = figure[i];
            const POINTFIX b = figure[(i + 1) % figure.size()];
            if (a.y == b.y) {
                continue; // a horizontal edge crosses no sample row
            }
            const bool down = a.y < b.y;
            const POINTFIX top = down ? a : b;
            const POINTFIX bottom = down ? b : a;
            if (edges.empty()) {
                minY = top.y;
                maxY = bottom.y;
            }
            minY = std::min<Int64>(minY, top.y);
            maxY = std::max<Int64>(maxY, bottom.y);
            edges.push_back({top.x, top.y, bottom.x, bottom.y, down ? 1 : -1});
        }
        figure.clear();
    };
    bool inRange = true;
    const bool straight = plat::ForEachRun(ppo, [&](const PATHDATA& pd) {
        if ((pd.flags & PD_BEGINSUBPATH) != 0) {
            closeFigure();
        }
        for (ULONG i = 0; i < pd.count; ++i) {
            const POINTFIX p = pd.pptfx[i];
            inRange = inRange && p.x >= -plat::kMaxFix && p.x <= plat::kMaxFix &&
                      p.y >= -plat::kMaxFix && p.y <= plat::kMaxFix;
            figure.push_back(p);
        }
        if ((pd.flags & PD_ENDSUBPATH) != 0) {
            closeFigure();
        }
    });
    if (!straight || !inRange) {
        return FALSE;
    }
    closeFigure();

    // One span list per pixel row whose centre lies within the edges' rows and the window.
    const RECTL window = plat::DrawingWindow(pso, pco);
    std::vector<RECTL> spans;
    if (!edges.empty()) {
        const Int64 firstRow = std::max<Int64>(window.top, plat::CeilDiv(minY, FIX_ONE));
        const Int64 endRow = std::min<Int64>(window.bottom, plat::CeilDiv(maxY, FIX_ONE));
        std::vector<plat::Crossing> crossings;
        for (Int64 row = firstRow; row < endRow; ++row) {
            const Int64 y = row * FIX_ONE;
            crossings.clear();
            for (const plat::Edge& e : edges) {
                if (y < e.y0 || y >= e.y1) {
                    continue;
                }
                // The edge's x at y is x0 + (y - y0)(x1 - x0) / (y1 - y0); the first pixel
                // centre at or right of it is the ceiling of that over 16.
                const Int64 dy = e.y1 - e.y0;
                const Int64 num = e.x0 * dy + (y - e.y0) * (e.x1 - e.x0);
                crossings.push_back({plat::CeilDiv(num, dy * FIX_ONE), e.dir});
            }
            std::sort(crossings.begin(), crossings.end(),
                      [](const plat::Crossing& a, const plat::Crossing& b) { return a.x < b.x; });
            auto addSpan = [&](Int64 left, Int64 right) {
                left = std::max<Int64>(left, window.left);
                right = std::min<Int64>(right, window.right);
                if (left < right) {
                    spans.push_back(RECTL{static_cast<LONG>(left), static_cast<LONG>(row),
                                          static_cast<LONG>(right), static_cast<LONG>(row + 1)});
                }
            };
            int winding = 0;
            Int64 spanStart = 0;
            for (size_t i = 0; i < crossings.size(); ++i) {
                const int before = winding;
                winding = mode == FP_ALTERNATEMODE ? winding ^ 1 : winding + crossings[i].dir;
                if (before == 0 && winding != 0) {
                    spanStart = crossings[i].x;
                } else if (before != 0 && winding == 0) {
                    addSpan(spanStart, crossings[i].x);
                }
            }
        }
    }
    return plat::FillRects(pso, pco, spans.data(), static_cast<ULONG>(spans.size()), pbo,
                           pptlBrushOrg, rop3);
}
