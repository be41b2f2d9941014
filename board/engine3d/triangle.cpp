// Triangle setup and rasterisation (the rules are in raster.h): edges walked row by row with exact
// integer steps on the 1/16-pixel grid, attributes as planes in double precision, one span per row.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine3d/raster.h"

namespace board::e3d {

namespace {

// Half a pixel in grid units: pixel centres lie at 16 i + 8.
constexpr std::int64_t kHalf = kSubPixel / 2;

// The most rows a colour rectangle has (the format's 8-bit field of 4-row units).
constexpr std::int32_t kMaxRows = 1024;
// Columns of a strip: a triangle wider than two strips is drawn strip by strip, all rows of one
// before the next, so the colour, depth and texels a strip touches stay in the processor's cache
// (a window-wide row would push them out before the next row comes back to them).
constexpr std::int32_t kStripColumns = 64;

struct GridPoint {
    std::int64_t x, y;
};

// ceil((v - 8) / 16): the first pixel index whose centre is not below v.
std::int64_t FirstCentreAtOrAfter(std::int64_t v) {
    return -FloorDiv(kHalf - v, kSubPixel);
}

// One edge from its upper vertex a to its lower vertex b: the first pixel of each row whose
// centre is on or right of the edge, ceil((x(yc) - 8) / 16).
struct EdgeWalk {
    FloorStepper s;
    void Start(GridPoint a, GridPoint b, std::int64_t row) {
        const std::int64_t dy = b.y - a.y; // > 0
        const std::int64_t dx = b.x - a.x;
        const std::int64_t num = (a.x - kHalf) * dy + (kSubPixel * row + kHalf - a.y) * dx;
        s.Start(num, kSubPixel * dx, kSubPixel * dy);
    }
    std::int64_t X() const { return s.Ceil(); }
};

} // namespace

std::int64_t Snap(float v) {
    const double d = static_cast<double>(v) * kSubPixel + 0.5;
    auto t = static_cast<std::int64_t>(d);
    if (static_cast<double>(t) > d)
        --t;
    return t;
}

bool Usable(const DrawState& st, const kvx::HwVertex& v) {
    auto inRange = [](float c) { return std::fabs(c) < kCoordinateLimit; }; // false for NaN
    if (!inRange(v.x) || !inRange(v.y))
        return false;
    if (st.readZ && !std::isfinite(v.z))
        return false;
    if (st.readTex && !(std::isfinite(v.rhw) && std::isfinite(v.s) && std::isfinite(v.t)))
        return false;
    return true;
}

VertexAttrs AttrsOf(const DrawState& st, const kvx::HwVertex& v) {
    VertexAttrs out{};
    out.a[kAttrR] = v.red;
    out.a[kAttrG] = v.green;
    out.a[kAttrB] = v.blue;
    out.a[kAttrA] = v.alpha;
    out.a[kAttrZ] = st.readZ ? v.z : 0.0;
    out.a[kAttrFog] = st.readFog ? v.fog : 255.0;
    if (st.readTex) {
        out.a[kAttrS] = static_cast<double>(v.s) * v.rhw;
        out.a[kAttrT] = static_cast<double>(v.t) * v.rhw;
        out.a[kAttrQ] = v.rhw;
    }
    return out;
}

std::int64_t DrawTriangle(const DrawState& st, const kvx::HwVertex* in) {
    kvx::HwVertex v[3];
    std::memcpy(v, in, sizeof v);
    for (kvx::HwVertex& p : v) {
        std::uint32_t bits;
        std::memcpy(&bits, &p.x, 4);
        bits &= ~kvx::kVertexMark;
        std::memcpy(&p.x, &bits, 4);
        if (!Usable(st, p))
            return -1;
    }
    GridPoint g[3];
    for (int i = 0; i < 3; ++i)
        g[i] = {Snap(v[i].x), Snap(v[i].y)};
    const std::int64_t area =
        (g[1].x - g[0].x) * (g[2].y - g[0].y) - (g[2].x - g[0].x) * (g[1].y - g[0].y);
    if (area == 0)
        return 0;
    // Positive area is clockwise on the screen (y grows downwards).
    if ((st.cull == 1 && area > 0) || (st.cull == 2 && area < 0))
        return 0;

    // Top, middle, bottom by row, then by column: one order whatever the packet's.
    int order[3] = {0, 1, 2};
    std::sort(order, order + 3,
              [&g](int a, int b) { return g[a].y != g[b].y ? g[a].y < g[b].y : g[a].x < g[b].x; });
    const GridPoint top = g[order[0]], mid = g[order[1]], bottom = g[order[2]];

    // Attribute planes from the sorted vertices: value = base + dx (px - x0) + dy (py - y0).
    VertexAttrs attr[3];
    for (int i = 0; i < 3; ++i)
        attr[i] = AttrsOf(st, v[order[i]]);
    if (st.flat) {
        const VertexAttrs first = AttrsOf(st, v[0]);
        for (VertexAttrs& a : attr)
            for (int k = kAttrR; k <= kAttrA; ++k)
                a.a[k] = first.a[k];
    }
    const double x0 = static_cast<double>(top.x) / kSubPixel;
    const double y0 = static_cast<double>(top.y) / kSubPixel;
    const double x1 = static_cast<double>(mid.x) / kSubPixel - x0;
    const double y1 = static_cast<double>(mid.y) / kSubPixel - y0;
    const double x2 = static_cast<double>(bottom.x) / kSubPixel - x0;
    const double y2 = static_cast<double>(bottom.y) / kSubPixel - y0;
    const double det = x1 * y2 - x2 * y1;
    double dx[kAttrs], dy[kAttrs];
    for (int k = 0; k < kAttrs; ++k) {
        const double a1 = attr[1].a[k] - attr[0].a[k];
        const double a2 = attr[2].a[k] - attr[0].a[k];
        dx[k] = (a1 * y2 - a2 * y1) / det;
        dy[k] = (a2 * x1 - a1 * x2) / det;
    }
    LodDerivatives lod{static_cast<float>(dx[kAttrS]), static_cast<float>(dy[kAttrS]),
                       static_cast<float>(dx[kAttrT]), static_cast<float>(dy[kAttrT]),
                       static_cast<float>(dx[kAttrQ]), static_cast<float>(dy[kAttrQ])};

    // Rows whose centres lie in [top, bottom), inside the colour rectangle.
    const std::int64_t rowTop = FirstCentreAtOrAfter(top.y);
    const std::int64_t rowMid = FirstCentreAtOrAfter(mid.y);
    const std::int64_t rowEnd =
        std::min<std::int64_t>(FirstCentreAtOrAfter(bottom.y), st.color.rows);
    std::int64_t row = std::max<std::int64_t>(rowTop, 0);
    if (row >= rowEnd)
        return 0;
    // The long edge is on the right when the middle vertex lies left of it.
    const bool longRight =
        (bottom.x - top.x) * (mid.y - top.y) - (mid.x - top.x) * (bottom.y - top.y) > 0;
    EdgeWalk longEdge, shortEdge;
    longEdge.Start(top, bottom, row);
    const bool upper = row < rowMid;
    if (upper)
        shortEdge.Start(top, mid, row);
    else
        shortEdge.Start(mid, bottom, row);

    // The texture terms are interpolated only for a textured state.
    const int attrs = st.readTex ? kAttrs : kAttrS;
    LaneSteps lanes;
    PrepareLaneSteps(dx, &lanes);
    Span span;
    span.stipple = st.frag.stipple;
    span.lanes = &lanes;
    for (int k = 0; k < kAttrs; ++k)
        span.step[k] = dx[k];
    const std::int64_t width = st.color.width;
    // The row extents first (rows are at most the rectangle's 1,024).
    const std::int64_t firstRow = row;
    std::int32_t lefts[kMaxRows], rights[kMaxRows];
    std::int32_t minLeft = static_cast<std::int32_t>(width), maxRight = 0;
    bool onUpper = upper;
    for (; row < rowEnd; ++row) {
        if (onUpper && row >= rowMid) {
            shortEdge.Start(mid, bottom, row);
            onUpper = false;
        }
        const std::int64_t a = longEdge.X(), b = shortEdge.X();
        const auto left = static_cast<std::int32_t>(std::max<std::int64_t>(longRight ? b : a, 0));
        const auto right =
            static_cast<std::int32_t>(std::min<std::int64_t>(longRight ? a : b, width));
        lefts[row - firstRow] = left;
        rights[row - firstRow] = right;
        if (left < right) {
            minLeft = std::min(minLeft, left);
            maxRight = std::max(maxRight, right);
        }
        longEdge.s.Next();
        shortEdge.s.Next();
    }
    std::int64_t pixels = 0;
    auto draw = [&](std::int32_t r, std::int32_t left, std::int32_t right) {
        if (left >= right)
            return;
        span.x = left;
        span.y = r;
        span.n = right - left;
        const double px = static_cast<double>(left) + 0.5 - x0;
        const double py = static_cast<double>(r) + 0.5 - y0;
        for (int k = 0; k < attrs; ++k)
            span.base[k] = attr[0].a[k] + dx[k] * px + dy[k] * py;
        st.span(st, span, lod);
        pixels += span.n;
    };
    const auto rows = static_cast<std::int32_t>(rowEnd - firstRow);
    const auto base = static_cast<std::int32_t>(firstRow);
    if (maxRight - minLeft <= 2 * kStripColumns) {
        for (std::int32_t i = 0; i < rows; ++i)
            draw(base + i, lefts[i], rights[i]);
    } else {
        // Wide triangles in strips of columns, each strip's rows before the next strip.
        for (std::int32_t strip = minLeft & ~(kStripColumns - 1); strip < maxRight;
             strip += kStripColumns) {
            for (std::int32_t i = 0; i < rows; ++i)
                draw(base + i, std::max(lefts[i], strip),
                     std::min(rights[i], strip + kStripColumns));
        }
    }
    return pixels;
}

} // namespace board::e3d
