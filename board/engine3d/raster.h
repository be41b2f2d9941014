// The rasterisers: a triangle or a line of packet vertices becomes spans for the span procedure of
// the state. Both share the vertex conversion and the fixed-point grid:
//
// * Every coordinate is snapped to 1/16 pixel (round to nearest). A triangle vertex's x first
//   loses the three low bits of its float pattern (the first-vertex mark), so a vertex marked in
//   one triangle and not in the next gives one edge.
// * A vertex whose read fields are not all finite, or whose x or y lies 2^24 pixels or more from
//   the origin, drops its primitive.
// * Pixel centres lie at half-integers. A pixel belongs to a triangle when its centre is inside,
//   or on an edge with the triangle to the centre's right, or on a horizontal edge with the
//   triangle below: triangles sharing an edge cover each pixel once, and a triangle covers the
//   same pixels whichever vertex comes first (edges run from their upper vertex, attribute planes
//   are formed in one vertex order).
// * Nothing outside the colour descriptor's rectangle is drawn. A triangle wider than 128 pixels
//   is drawn in strips of 64 columns (a cache measure; the pixels are the same).
#pragma once

#include <cstdint>

#include "kvx/packets.h"
#include "state.h"

namespace board::e3d {

// Draws a triangle of packet vertices (the first gives a flat colour); answers the pixels it
// covered, or -1 when a vertex dropped it.
std::int64_t DrawTriangle(const DrawState& st, const kvx::HwVertex* v);

// Draws the line of a line-list packet's two vertices. The line runs from the second to the first
// (the driver writes each line's provoking vertex first), so the pixel left out at its end is the
// provoking vertex's, as GL leaves out a segment's last; the first gives a flat colour. Answers
// the pixels drawn, or -1 when a vertex dropped it.
std::int64_t DrawLine(const DrawState& st, const kvx::HwVertex& first, const kvx::HwVertex& second);

// ---- shared by the two ------------------------------------------------------------------------

inline constexpr std::int64_t kSubPixel = 16;          // fixed-point units per pixel
inline constexpr float kCoordinateLimit = 16777216.0f; // 2^24 pixels

// floor(a / b) for b > 0; in 32 bits when both fit (a 64-bit division is a library call here).
inline std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    if (a == static_cast<std::int32_t>(a) && b == static_cast<std::int32_t>(b)) {
        const auto a32 = static_cast<std::int32_t>(a), b32 = static_cast<std::int32_t>(b);
        return a32 / b32 - ((a32 % b32) < 0 ? 1 : 0);
    }
    const std::int64_t q = a / b;
    return q - ((a % b) < 0 ? 1 : 0);
}

// The value floor(num(k) / den) of a numerator that grows by `step` with every k, kept as a
// quotient and a remainder so that each step is exact.
struct FloorStepper {
    std::int64_t q = 0, r = 0, dq = 0, dr = 0, den = 1;
    void Start(std::int64_t num, std::int64_t step, std::int64_t denominator) {
        den = denominator;
        q = FloorDiv(num, den);
        r = num - q * den;
        dq = FloorDiv(step, den);
        dr = step - dq * den;
    }
    std::int64_t Floor() const { return q; }
    std::int64_t Ceil() const { return q + (r > 0 ? 1 : 0); }
    void Next() {
        q += dq;
        r += dr;
        if (r >= den) {
            r -= den;
            ++q;
        }
    }
};

// The attribute values a vertex brings under the state: colour, depth, fog and the perspective
// texture terms.
struct VertexAttrs {
    double a[kAttrs];
};
VertexAttrs AttrsOf(const DrawState& st, const kvx::HwVertex& v);
// Whether the fields the state reads are finite and the position inside the coordinate range.
bool Usable(const DrawState& st, const kvx::HwVertex& v);
// A coordinate in 1/16 pixels.
std::int64_t Snap(float v);

} // namespace board::e3d
