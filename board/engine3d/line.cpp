// Lines by GL's rules for aliased lines (raster.h gives the grid and the vertex rules):
//
// * A line is x-major when |dx| >= |dy|. An x-major line gives one pixel for each column whose
//   centre lies in the half-open range from its start to its end along x (the start's side
//   included); the pixel's row is the one whose rows the line crosses at that centre,
//   floor(y(xc)). A y-major line likewise by rows, the column floor(x(yc)).
// * Width w (code / 2, GL-rounded, at least 1): each pixel becomes w pixels along the minor axis,
//   from pixel - floor((w - 1) / 2).
// * Attributes change along the major axis only (the replicated pixels share them); the level of
//   detail takes the derivatives along the major axis.
// * Lines are not stippled by the polygon stipple and not culled.
#include <algorithm>
#include <cstdlib>

#include "engine3d/raster.h"

namespace board::e3d {

namespace {

constexpr std::int64_t kHalf = kSubPixel / 2;

// All ones: lines ignore the polygon stipple.
constexpr std::uint32_t kNoStipple[32] = {~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u,
                                          ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u,
                                          ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u};

// Pixel indices along one axis whose centres 16 i + 8 lie in [from, to) when from < to, or in
// (to, from] when from > to: [first, last] in increasing order.
void MajorRange(std::int64_t from, std::int64_t to, std::int64_t* first, std::int64_t* last) {
    if (from < to) {
        *first = -FloorDiv(kHalf - from, kSubPixel); // ceil((from - 8) / 16)
        *last = -FloorDiv(kHalf - to, kSubPixel) - 1;
    } else {
        *first = FloorDiv(to - kHalf, kSubPixel) + 1;
        *last = FloorDiv(from - kHalf, kSubPixel);
    }
}

} // namespace

std::int64_t DrawLine(const DrawState& st, const kvx::HwVertex& first,
                      const kvx::HwVertex& second) {
    if (!Usable(st, first) || !Usable(st, second))
        return -1;
    // From the second vertex (start) to the first (end).
    const std::int64_t X0 = Snap(second.x), Y0 = Snap(second.y);
    const std::int64_t X1 = Snap(first.x), Y1 = Snap(first.y);
    const std::int64_t dX = X1 - X0, dY = Y1 - Y0;
    if (dX == 0 && dY == 0)
        return 0;
    VertexAttrs a0 = AttrsOf(st, second);
    const VertexAttrs a1 = AttrsOf(st, first);
    if (st.flat) {
        for (int k = kAttrR; k <= kAttrA; ++k)
            a0.a[k] = a1.a[k];
    }
    const bool xMajor = std::llabs(dX) >= std::llabs(dY);
    // Along the major axis: grid positions, their pixel ranges and the minor coordinate as a
    // stepped quotient.
    const std::int64_t M0 = xMajor ? X0 : Y0, M1 = xMajor ? X1 : Y1;
    const std::int64_t N0 = xMajor ? Y0 : X0;
    const std::int64_t dM = M1 - M0, dN = xMajor ? dY : dX;
    const std::int64_t majorLimit = xMajor ? st.color.width : st.color.rows;
    const std::int64_t minorLimit = xMajor ? st.color.rows : st.color.width;
    std::int64_t lo = 0, hi = 0;
    MajorRange(M0, M1, &lo, &hi);
    lo = std::max<std::int64_t>(lo, 0);
    hi = std::min<std::int64_t>(hi, majorLimit - 1);
    if (lo > hi)
        return 0;

    // Per pixel along the major axis, in the major direction of increasing index.
    const double length = static_cast<double>(dM) / kSubPixel;
    double step[kAttrs];
    for (int k = 0; k < kAttrs; ++k)
        step[k] = (a1.a[k] - a0.a[k]) / length;
    const double m0 = static_cast<double>(M0) / kSubPixel;
    auto attrsAt = [&](std::int64_t index, double* out) {
        const double d = static_cast<double>(index) + 0.5 - m0;
        for (int k = 0; k < kAttrs; ++k)
            out[k] = a0.a[k] + step[k] * d;
    };
    LodDerivatives lod{};
    if (xMajor) {
        lod.sx = static_cast<float>(step[kAttrS]);
        lod.tx = static_cast<float>(step[kAttrT]);
        lod.qx = static_cast<float>(step[kAttrQ]);
    } else {
        lod.sy = static_cast<float>(step[kAttrS]);
        lod.ty = static_cast<float>(step[kAttrT]);
        lod.qy = static_cast<float>(step[kAttrQ]);
    }

    // minor(index) = floor((N0 * dM + (16 index + 8 - M0) * dN) / (16 dM)) with dM made positive.
    const std::int64_t sign = dM > 0 ? 1 : -1;
    FloorStepper minor;
    minor.Start(sign * (N0 * dM + (kSubPixel * lo + kHalf - M0) * dN), sign * kSubPixel * dN,
                sign * kSubPixel * dM);

    const std::int64_t w = st.lineWidth;
    const std::int64_t back = (w - 1) / 2;
    // x-major runs step along x; y-major rows repeat one value.
    const double none[kAttrs] = {};
    LaneSteps lanes;
    PrepareLaneSteps(xMajor ? step : none, &lanes);
    Span span;
    span.stipple = kNoStipple;
    span.lanes = &lanes;
    std::int64_t pixels = 0;
    auto emit = [&](std::int64_t x, std::int64_t y, std::int64_t n, const double* base,
                    const double* perPixel) {
        const std::int64_t left = std::max<std::int64_t>(x, 0);
        const std::int64_t right = std::min<std::int64_t>(x + n, st.color.width);
        if (y < 0 || y >= st.color.rows || left >= right)
            return;
        span.x = static_cast<std::int32_t>(left);
        span.y = static_cast<std::int32_t>(y);
        span.n = static_cast<std::int32_t>(right - left);
        for (int k = 0; k < kAttrs; ++k) {
            span.base[k] = base[k] + perPixel[k] * static_cast<double>(left - x);
            span.step[k] = perPixel[k];
        }
        st.span(st, span, lod);
        pixels += span.n;
    };

    if (xMajor) {
        // Runs of columns that share a row, each replicated over w rows.
        std::int64_t runStart = lo;
        std::int64_t runRow = minor.Floor();
        for (std::int64_t i = lo; i <= hi + 1; ++i) {
            const std::int64_t r = i <= hi ? minor.Floor() : runRow + 1;
            if (i > hi || r != runRow) {
                double base[kAttrs];
                attrsAt(runStart, base);
                const std::int64_t top = runRow - back;
                for (std::int64_t k = 0; k < w; ++k) {
                    if (top + k >= minorLimit)
                        break;
                    emit(runStart, top + k, i - runStart, base, step);
                }
                runStart = i;
                runRow = r;
            }
            if (i <= hi)
                minor.Next();
        }
    } else {
        for (std::int64_t j = lo; j <= hi; ++j) {
            double base[kAttrs];
            attrsAt(j, base);
            emit(minor.Floor() - back, j, w, base, none);
            minor.Next();
        }
    }
    return pixels;
}

} // namespace board::e3d
