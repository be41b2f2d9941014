// Software triangles over the generic vertex: the triangle procedures (sort by window y, facing,
// culling, two-sided and flat colours, polygon modes) and the fills that walk a sorted triangle
// as two halves with 16.16 edges and hand every non-empty row to the span chain. Polygon offset's
// term and clamp live here too.
//
// Fill rule: a pixel is drawn when its centre lies on or right of the left edge and strictly left
// of the right edge (edges rounded to 1/65536 pixel), and its row centre on or after the start y
// and strictly before the end y of its half; triangles sharing an edge share no pixel.
//
// Window positions are held to +-__GL_SW_COORD_LIMIT after triangles wholly outside the clip box
// are dropped, so every edge, step and row index below fits its integer.
#include <algorithm>
#include <cmath>

#include "glstate/glstate.h"
#include "spine/convert.h"
#include "swrast/swbuffer.h"
#include "swrast/swrast.h"

namespace {

// A window position that has been through __glSwClampWindowCoord. Sorting, area and edge setup all
// read this held form, so they agree with each other even where the vertex's own window values lie
// beyond the limit.
struct Pos {
    GLfloat x, y;
};

// What a fill reads of a vertex, in either form: the window position (held), the window depth,
// the colour to draw with (active scale) and the eye z.
struct View {
    Pos p;
    GLfloat z;
    // Borrowed pointer, not a copy: the colour it points at must stay in place and unchanged until
    // the fill returns.
    const GLfloat* color;
    // Read by the antialiased fill, which interpolates it as its own fog plane; the row-walking
    // fills use fog below instead.
    GLfloat eyeZ;
    // What textured or fogged fills interpolate: s x w, t x w, q x w (w the window w, 1 / clip w)
    // and the fog value (the vertex's fog factor, or its eye z when fog is worked out per pixel).
    GLfloat stq[3];
    // For generic vertices this is 0 while fog is off, see FogValueOf.
    GLfloat fog;
};

inline Pos PositionOf(const __GLGenericVertex* v) {
    return {__glSwClampWindowCoord(v->window[0]), __glSwClampWindowCoord(v->window[1])};
}

// Whether the triangle lies wholly outside the clip box (the positions as given, NaN outside).
bool OutsideClipBox(const __GLContext* gc, const __GLGenericVertex* a, const __GLGenericVertex* b,
                    const __GLGenericVertex* c) {
    // The test must see the raw positions: holding them first would hide infinities and move far
    // vertices towards the box.
    const GLfloat* pa = a->window;
    const GLfloat* pb = b->window;
    const GLfloat* pc = c->window;
    const GLfloat x0 = GLfloat(gc->clipBox[0]), y0 = GLfloat(gc->clipBox[1]);
    const GLfloat x1 = GLfloat(gc->clipBox[2]), y1 = GLfloat(gc->clipBox[3]);
    auto finite = [](const GLfloat* p) { return std::isfinite(p[0]) && std::isfinite(p[1]); };
    // A NaN compares false with everything, so without this test a triangle with a NaN vertex
    // would pass every rejection below and reach the integer conversions.
    if (!finite(pa) || !finite(pb) || !finite(pc)) {
        return true;
    }
    // Rejection needs all three vertices beyond the same side. A triangle that passes diagonally
    // by a corner is kept, which costs time but draws nothing wrong. The comparisons are strict,
    // so touching a side counts as inside.
    return (pa[0] < x0 && pb[0] < x0 && pc[0] < x0) || (pa[0] > x1 && pb[0] > x1 && pc[0] > x1) ||
           (pa[1] < y0 && pb[1] < y0 && pc[1] < y0) || (pa[1] > y1 && pb[1] > y1 && pc[1] > y1);
}

// The row of a y: (trunc(y x 65536 + 0.5) + 0x7FFF) >> 16, the first row whose centre lies on or
// after y.
inline GLint RowOf(GLfloat y) {
    // With y = 2.5 the sum is 163840 + 32767 = 196607, and the shift gives row 2, whose centre is
    // exactly 2.5. One unit of 1/65536 more makes 196608 and row 3. Used for both ends of a half,
    // this makes the start inclusive and the end exclusive.
    return (__glTruncToInt(y * 65536.0f + 0.5f) + 0x7FFF) >> 16;
}

// An edge position at a row centre in 16.16, plus 0x7FFF (the pixel x0 = value >> 16 is the first
// whose centre lies on or right of it).
inline long long EdgeFixed(GLfloat x) {
    // With x = 1.25 the value is 81920 + 32767 = 114687, so the pixel is 1 (centre 1.5); x = 1.75
    // gives 147455 and pixel 2. The 64-bit type leaves room for the steps that Walk adds
    // afterwards.
    return static_cast<long long>(__glTruncToInt(x * 65536.0f + 0.5f)) + 0x7FFF;
}

// A slope rounded half up to 1/65536, held to a range no row walk can overflow with.
inline long long StepFixed(GLfloat dxdy) {
    // Near-horizontal edges give huge slopes. At the limit of 2^40 per row a 64-bit edge position
    // still has room for millions of rows, so the additions in Walk cannot overflow.
    const GLfloat v = std::floor(dxdy * 65536.0f + 0.5f);
    constexpr GLfloat limit = 1099511627776.0f; // 2^40
    const GLfloat c = v > -limit ? (v < limit ? v : limit) : -limit;
    return c == c ? static_cast<long long>(c) : 0;
}

// The vertices in order of rising window y, called A, B and C from here on. A to C is the long
// edge, and B splits the triangle into an upper and a lower half.
struct Sorted {
    __GLGenericVertex* v[3];
    // Each swap reverses the winding, so FrontFacing needs this to recover the facing of the
    // submitted order from the sorted area.
    bool odd; // the permutation from the submitted order is odd
};

// Three compare-and-swap steps. Equal y values keep their submitted order because the tests are
// strict. For y = 3, 1, 2 the first swap gives 1, 3, 2 and the second 1, 2, 3; two swaps leave odd
// false.
Sorted Sort(__GLGenericVertex* v0, __GLGenericVertex* v1, __GLGenericVertex* v2) {
    Sorted s{{v0, v1, v2}, false};
    auto swap = [&](int i, int j) {
        std::swap(s.v[i], s.v[j]);
        s.odd = !s.odd;
    };
    // Compares the held y, the same value SetupShade uses, so dyAC and dyBC cannot come out
    // positive for a sorted triangle.
    auto y = [&](int i) { return __glSwClampWindowCoord(s.v[i]->window[1]); };
    if (y(1) < y(0)) {
        swap(0, 1);
    }
    if (y(2) < y(1)) {
        swap(1, 2);
        // The first two can be out of order again only if the second swap has just moved a smaller
        // y into the middle.
        if (y(1) < y(0)) {
            swap(0, 1);
        }
    }
    return s;
}

// Deltas, area and long-edge flag of the sorted triangle; false for a zero area.
bool SetupShade(__GLShade* shade, const Sorted& s) {
    // Everything is measured from C, and area is twice the signed area. For A = (0,0), B = (4,2),
    // C = (0,4) it is 0 x -2 - 4 x -4 = 16: positive means B lies right of the long edge, so the
    // long edge bounds the rows on the left.
    const Pos a = PositionOf(s.v[0]), b = PositionOf(s.v[1]), c = PositionOf(s.v[2]);
    shade->dxAC = a.x - c.x;
    shade->dxBC = b.x - c.x;
    shade->dyAC = a.y - c.y;
    shade->dyBC = b.y - c.y;
    const GLfloat p = shade->dxAC * shade->dyBC;
    const GLfloat q = shade->dxBC * shade->dyAC;
    shade->area = p - q;
    shade->longEdgeLeft = shade->area > 0.0f;
    // A non-zero area also proves dyAC is not zero, since A and C on one y would put B there too
    // and make both products zero. Run divides by area and dyAC on the strength of this.
    return shade->area != 0.0f;
}

bool FrontFacing(const __GLContext* gc, const __GLShade* shade, bool odd) {
    // For a triangle in its submitted order, positive area is front unless clockwise is the front
    // winding. Sorting by an odd permutation negates the area, and the last comparison undoes
    // that: positive area, GL_CCW and odd together give a back face.
    return ((shade->area > 0.0f) != (gc->polygon.frontFaceMode == GL_CW)) != odd;
}

bool Culled(const __GLContext* gc, bool front) {
    if (!gc->enables.cullFace) {
        return false;
    }
    // The default case culls back faces, so GL_BACK needs no case of its own.
    switch (gc->polygon.cullFaceMode) {
    case GL_FRONT_AND_BACK:
        return true;
    case GL_FRONT:
        return front;
    default:
        return !front;
    }
}

bool BackColors(const __GLContext* gc, bool front) {
    // Back colours apply when lighting is on as well as two-sided; otherwise a back face is drawn
    // with the front colour.
    return !front && gc->enables.lighting && gc->lighting.twoSide;
}

void Complete(__GLContext* gc, __GLGenericVertex* v, GLuint needs) {
    // Skips the callback when every wanted bit is already set, so a vertex shared by several
    // triangles is not worked out again. The callback receives the whole request, including bits
    // that are already complete.
    if ((v->completed & needs) != needs) {
        v->complete(gc, v, needs);
    }
}

bool OffsetEnabled(const __GLContext* gc) {
    // Reads the face mode that the triangle procedures store in the context just before drawing,
    // so that store has to come before any fill or depth setup that asks for the offset.
    switch (gc->polygonFaceMode) {
    case GL_POINT:
        return gc->enables.polygonOffsetPoint;
    case GL_LINE:
        return gc->enables.polygonOffsetLine;
    default:
        return gc->enables.polygonOffsetFill;
    }
}

// ---- the fills
// ------------------------------------------------------------------------------------ Kind: the
// interpolants a fill carries. Smooth: colour interpolated (Comps components; with FullAlpha alpha
// is the draw scale's maximum instead); Depth: z interpolated.
// Extra: s, t, q and the fog value are interpolated too (texturing or fog on).
template <bool Smooth, bool Depth, GLint Comps, bool FullAlpha, bool Extra = false> struct Fill {
    // Draws rows iyStart to iyEnd - 1. The edge positions are references so that Run can carry the
    // long edge on into the lower half. With writeBack the left-edge values are also left in
    // shade, where the next Walk picks them up as its starting point.
    static void Walk(__GLContext* gc, __GLSwColorBuffer* draw, __GLShade* shade, long long& ixL,
                     long long& ixR, bool writeBack) {
        const long long stepL = StepFixed(shade->dxdyLeft), stepR = StepFixed(shade->dxdyRight);
        __GLFragment span{};
        // A flat colour, or the constant alpha, goes into the span once here and is not rewritten
        // per row.
        if constexpr (!Smooth) {
            span.red = shade->colorLeft[0];
            span.green = shade->colorLeft[1];
            span.blue = shade->colorLeft[2];
            span.alpha = shade->colorLeft[3];
        } else if constexpr (FullAlpha) {
            span.alpha = shade->colorLeft[3];
        }
        // Local running values for the left edge at the current row's centre. SetupLeftEdge, or an
        // earlier Walk with writeBack, must have filled the shade fields for every interpolant
        // this fill carries.
        GLfloat color[4] = {shade->colorLeft[0], shade->colorLeft[1], shade->colorLeft[2],
                            shade->colorLeft[3]};
        GLfloat z = shade->zLeft;
        GLfloat stq[3] = {shade->stqLeft[0], shade->stqLeft[1], shade->stqLeft[2]};
        GLfloat fog = shade->fogLeft;
        const __GLSpanProc stage = gc->spanProc;
        for (GLint iy = shade->iyStart; iy < shade->iyEnd; ++iy) {
            // x1 is the pixel after the last one. Both edges are rounded the same way, so where
            // one triangle's right edge is its neighbour's left edge, the first stops at the pixel
            // where the second begins.
            const GLint x0 = GLint(ixL >> 16), x1 = GLint(ixR >> 16);
            if (x1 > x0) {
                span.x = x0;
                span.y = iy;
                // Distance from the exact left edge to the centre of pixel x0. The 0xFFFF is the
                // half pixel to the centre (0x8000) plus the 0x7FFF bias already inside ixL. For
                // an edge at 1.25, 65536 - 114687 + 65535 = 16384, which is 0.25, or 1.5 - 1.25.
                const GLfloat frac =
                    GLfloat(static_cast<long long>(x0) * 65536 - ixL + 0xFFFF) * (1.0f / 65536.0f);
                if constexpr (Smooth) {
                    span.red = color[0] + frac * shade->dColordx[0];
                    if constexpr (Comps > 1) {
                        span.green = color[1] + frac * shade->dColordx[1];
                        span.blue = color[2] + frac * shade->dColordx[2];
                    }
                    if constexpr (Comps > 3 && !FullAlpha) {
                        span.alpha = color[3] + frac * shade->dColordx[3];
                    }
                }
                if constexpr (Depth) {
                    // This z is without polygon offset; the offset is constant over the triangle
                    // and travels separately in shade->zOffset.
                    span.z = z + frac * shade->dzdx;
                }
                if constexpr (Extra) {
                    span.s = stq[0] + frac * shade->dstqdx[0];
                    span.t = stq[1] + frac * shade->dstqdx[1];
                    span.q = stq[2] + frac * shade->dstqdx[2];
                    span.fog = fog + frac * shade->dfogdx;
                }
                // The stage gets the values at the first pixel's centre and the pixel count; the
                // gradients for the rest of the row are in shade.
                stage(draw, &span, shade, x1 - x0);
            }
            // Edges and values advance on empty rows too. Stepping inside the test above would
            // shift every row that follows an empty one.
            ixL += stepL;
            ixR += stepR;
            if constexpr (Smooth) {
                for (GLint i = 0; i < Comps; ++i) {
                    color[i] += shade->colorStep[i];
                }
            }
            if constexpr (Depth) {
                z += shade->zStep;
            }
            if constexpr (Extra) {
                for (GLint i = 0; i < 3; ++i) {
                    stq[i] += shade->stqStep[i];
                }
                fog += shade->fogStep;
            }
        }
        // Done after the upper half when a lower half follows. If the long edge is on the left,
        // the lower half starts from these values directly; otherwise SetupLeftEdge overwrites the
        // interpolated ones from B.
        if (writeBack) {
            shade->ixLeft = GLint(ixL);
            shade->ixRight = GLint(ixR);
            for (GLint i = 0; i < 4; ++i) {
                shade->colorLeft[i] = color[i];
            }
            shade->zLeft = z;
            for (GLint i = 0; i < 3; ++i) {
                shade->stqLeft[i] = stq[i];
            }
            shade->fogLeft = fog;
        }
    }

    // The left edge's values at the half's first row, from vertex v, and their steps per row.
    static void SetupLeftEdge(__GLContext* gc, __GLShade* shade, const View* v, GLfloat dyFirst) {
        // One row down moves the left edge sideways by dxdyLeft, so a value changes by its x
        // gradient times that, plus its y gradient: gradients 2 and 1 with slope 0.5 give 2 per
        // row. Vertex v must lie on the left edge, and dyFirst must be the distance from v's y to
        // the first row centre.
        if constexpr (Smooth) {
            for (GLint i = 0; i < Comps; ++i) {
                const GLfloat step = shade->dColordx[i] * shade->dxdyLeft + shade->dColordy[i];
                shade->colorStep[i] = step;
                shade->colorLeft[i] = v->color[i] + step * dyFirst;
            }
        }
        if constexpr (Depth) {
            shade->zStep = shade->dzdx * shade->dxdyLeft + shade->dzdy;
            shade->zLeft = v->z + shade->zStep * dyFirst;
            // Passing 0 as z yields the bare offset, to be kept apart from the interpolated depth.
            // It reads dzdx and dzdy, so Run has to compute the depth gradients first.
            shade->zOffset = OffsetEnabled(gc) ? __glSwPolygonOffsetTerm(gc, shade, 0) : 0.0f;
        }
        if constexpr (Extra) {
            for (GLint i = 0; i < 3; ++i) {
                const GLfloat step = shade->dstqdx[i] * shade->dxdyLeft + shade->dstqdy[i];
                shade->stqStep[i] = step;
                shade->stqLeft[i] = v->stq[i] + step * dyFirst;
            }
            shade->fogStep = shade->dfogdx * shade->dxdyLeft + shade->dfogdy;
            shade->fogLeft = v->fog + shade->fogStep * dyFirst;
        }
    }

    // Turns yStart and yEnd into rows, the end row not drawn, and sets dyFirst, the way from
    // yStart down to the first row centre: yStart = 2.25 gives row 2 and 0.25. A half that
    // contains no row centre, such as 2.6 to 3.4 (row 3 at both ends), returns false.
    static bool RowRange(__GLShade* shade) {
        shade->iyStart = RowOf(shade->yStart);
        shade->iyEnd = RowOf(shade->yEnd);
        shade->dyFirst = GLfloat(shade->iyStart) + 0.5f - shade->yStart;
        return shade->iyStart < shade->iyEnd;
    }

    // Expects A, B and C sorted by y and shade prepared from the same held positions. It computes
    // the gradients once for the whole triangle, then walks A to B and B to C. The flat colour is
    // read only by fills that are not Smooth.
    static void Run(__GLContext* gc, const View* va, const View* vb, const View* vc,
                    const GLfloat* flat, __GLShade* shade) {
        const GLfloat area = shade->area;
        if (area == 0.0f) {
            return;
        }
        __GLSwColorBuffer* draw =
            gc->drawBufferRecord != nullptr ? gc->drawBufferRecord : gc->frontBuffer;
        const Pos a = va->p, b = vb->p, c = vc->p;
        const GLfloat dxdyAC = shade->dxAC / shade->dyAC;
        // A flat top (A and B on one y) has no upper half and a flat bottom (B and C on one y) has
        // no lower one. Their slopes would divide by zero, so they are set to 0 and not used.
        const bool upper = a.y != b.y, lower = shade->dyBC != 0.0f;
        const GLfloat dxdyAB = upper ? (a.x - b.x) / (a.y - b.y) : 0.0f;
        const GLfloat dxdyBC = lower ? shade->dxBC / shade->dyBC : 0.0f;
        shade->smooth = Smooth;
        shade->depth = Depth;

        // The factors that solve the plane through three values for its slopes. For A = (0,0), B =
        // (4,2), C = (0,4), area 16, and the value x itself (0, 4, 0), t2 = -0.25 and ddx = 0 - 4
        // x -0.25 = 1, while t3 = 0 makes ddy 0.
        const GLfloat t1 = shade->dyBC / area, t2 = shade->dyAC / area;
        const GLfloat t3 = shade->dxAC / area, t4 = shade->dxBC / area;
        auto gradient = [&](GLfloat vA, GLfloat vB, GLfloat vC, GLfloat& ddx, GLfloat& ddy) {
            ddx = (vA - vC) * t1 - (vB - vC) * t2;
            ddy = (vB - vC) * t3 - (vA - vC) * t4;
        };
        if constexpr (Smooth) {
            for (GLint i = 0; i < (FullAlpha ? 4 : Comps); ++i) {
                gradient(va->color[i], vb->color[i], vc->color[i], shade->dColordx[i],
                         shade->dColordy[i]);
            }
            if constexpr (FullAlpha) {
                shade->dColordx[3] = 0.0f; // alpha is not interpolated
                shade->colorLeft[3] = draw->activeScale->alphaMax;
            }
        } else {
            // Walk copies all four into its span before the first row.
            for (GLint i = 0; i < 4; ++i) {
                shade->colorLeft[i] = flat[i];
            }
        }
        if constexpr (Depth) {
            // Must come before either SetupLeftEdge call, which uses these slopes for the depth
            // step and the offset.
            gradient(va->z, vb->z, vc->z, shade->dzdx, shade->dzdy);
        }
        if constexpr (Extra) {
            shade->texture = gc->texturingActive;
            shade->fog = gc->enables.fog;
            for (GLint i = 0; i < 3; ++i) {
                gradient(va->stq[i], vb->stq[i], vc->stq[i], shade->dstqdx[i], shade->dstqdy[i]);
            }
            gradient(va->fog, vb->fog, vc->fog, shade->dfogdx, shade->dfogdy);
        }

        long long ixL = 0, ixR = 0;
        // Stays false when A to B crosses no row centre, even though that half exists. The lower
        // half must then set up the long edge itself, since there is no position to continue from.
        bool walkedUpper = false;
        if (upper) {
            // Both edges leave from A; the long edge takes the side that SetupShade chose and A to
            // B takes the other.
            shade->xLeft = shade->xRight = a.x;
            shade->yStart = a.y;
            shade->yEnd = b.y;
            shade->dxdyLeft = shade->longEdgeLeft ? dxdyAC : dxdyAB;
            shade->dxdyRight = shade->longEdgeLeft ? dxdyAB : dxdyAC;
            if (RowRange(shade)) {
                SetupLeftEdge(gc, shade, va, shade->dyFirst);
                ixL = EdgeFixed(shade->dyFirst * shade->dxdyLeft + shade->xLeft);
                ixR = EdgeFixed(shade->dyFirst * shade->dxdyRight + shade->xRight);
                Walk(gc, draw, shade, ixL, ixR, lower);
                walkedUpper = true;
            }
        }
        if (!lower) {
            return;
        }
        // The long edge's x at B's y, found from C by the share of the height that is left. With A
        // = (0,0), C = (8,4) and B at y = 1 it is 8 - 8 x 0.75 = 2.
        const GLfloat xAC = c.x + shade->dxAC * (shade->dyBC / shade->dyAC);
        shade->yStart = b.y;
        shade->yEnd = c.y;
        if (!RowRange(shade)) {
            return;
        }
        // An edge that continues keeps its accumulated fixed-point position instead of being
        // computed again, so the long edge has no jump at B. Its slope, and with it the steps per
        // row, are the same in both halves.
        bool leftContinues = false, rightContinues = false;
        if (shade->longEdgeLeft) {
            shade->xLeft = xAC;
            shade->xRight = b.x;
            shade->dxdyLeft = dxdyAC;
            shade->dxdyRight = dxdyBC;
            if (walkedUpper) {
                leftContinues = true;
            } else {
                // The left edge is A to C, so its values start from A; dyFirst is measured from B
                // and needs the height of the undrawn upper part added.
                SetupLeftEdge(gc, shade, va, shade->dyFirst + (b.y - a.y));
            }
        } else {
            shade->xLeft = b.x;
            shade->xRight = xAC;
            shade->dxdyLeft = dxdyBC;
            shade->dxdyRight = dxdyAC;
            // The left edge is now B to C. The values start again at B with steps for the new
            // slope, while the long edge carries on at the right if the upper half was walked.
            SetupLeftEdge(gc, shade, vb, shade->dyFirst);
            rightContinues = walkedUpper;
        }
        if (!leftContinues) {
            ixL = EdgeFixed(shade->dyFirst * shade->dxdyLeft + shade->xLeft);
        }
        if (!rightContinues) {
            ixR = EdgeFixed(shade->dyFirst * shade->dxdyRight + shade->xRight);
        }
        Walk(gc, draw, shade, ixL, ixR, false);
    }
};

// The fog value a fill interpolates: the vertex's fog factor, or (fog per pixel) its eye z.
inline GLfloat FogValueOf(__GLContext* gc, const __GLGenericVertex* v) {
    // A null fogVertexProc means fog is worked out per pixel, so the eye z is interpolated in
    // place of a factor.
    if (!gc->enables.fog) {
        return 0.0f;
    }
    return gc->fogVertexProc != nullptr ? gc->fogVertexProc(gc, v) : v->eye[2];
}

inline View ViewOf(__GLContext* gc, const __GLGenericVertex* v) {
    // Multiplying by w makes s, t and q linear across the window, so plain gradients suffice and
    // dividing by the interpolated q x w restores the perspective. The third texture coordinate is
    // not carried.
    const GLfloat w = v->window[3];
    return {PositionOf(v),
            v->window[2],
            v->color,
            v->eye[2],
            {v->texture[0] * w, v->texture[1] * w, v->texture[3] * w},
            FogValueOf(gc, v)};
}

// Runs a fill whose interpolants are fixed at compile time. The flat colour is taken through the
// provoking vertex's colour pointer, so the triangle procedure must have set that pointer first.
template <typename F>
void RunFill(__GLContext* gc, __GLGenericVertex* a, __GLGenericVertex* b, __GLGenericVertex* c,
             __GLShade* shade) {
    const View va = ViewOf(gc, a), vb = ViewOf(gc, b), vc = ViewOf(gc, c);
    F::Run(gc, &va, &vb, &vc, gc->provokingVertex->color, shade);
}

// ---- triangle procedures
// --------------------------------------------------------------------------
template <bool Flat>
void RenderTriangle(__GLContext* gc, __GLGenericVertex* v0, __GLGenericVertex* v1,
                    __GLGenericVertex* v2) {
    // The tests run from cheap to costly: clip box, zero area, then facing. The vertices are
    // completed only after all of them pass, so a dropped triangle causes no completion work.
    if (OutsideClipBox(gc, v0, v1, v2)) {
        return;
    }
    __GLShade shade{};
    const Sorted s = Sort(v0, v1, v2);
    if (!SetupShade(&shade, s)) {
        return;
    }
    const bool front = FrontFacing(gc, &shade, s.odd);
    if (Culled(gc, front)) {
        return;
    }
    const bool back = BackColors(gc, front);
    if constexpr (Flat) {
        // With flat shading the three vertices need only what the state asks of every vertex. The
        // colour is requested below for the provoking vertex alone.
        for (__GLGenericVertex* v : s.v) {
            Complete(gc, v, gc->vertexNeeds);
        }
        __GLGenericVertex* pv = gc->provokingVertex;
        const GLuint bit = back ? __GL_NEED_BACK : __GL_NEED_FRONT;
        pv->color = back ? pv->backColor : pv->frontColor;
        if ((pv->completed & bit) == 0) {
            // Asks for the missing colour together with the eye and normal bits, where the state
            // needs them.
            pv->complete(gc, pv, bit | (gc->vertexNeeds & (__GL_NEED_EYE | __GL_NEED_NORMAL)));
        }
    } else {
        const GLuint needs = gc->vertexNeeds | (back ? __GL_NEED_BACK : __GL_NEED_FRONT);
        for (__GLGenericVertex* v : s.v) {
            // Points each vertex at the colour of the visible face, which the fill then reads
            // through View.
            v->color = back ? v->backColor : v->frontColor;
        }
        for (__GLGenericVertex* v : s.v) {
            Complete(gc, v, needs);
        }
    }
    // Has to be set before the fill, because OffsetEnabled chooses the offset switch by it. The
    // front fill procedure serves both facings here.
    gc->polygonFaceMode = GL_FILL;
    gc->frontFillProc(gc, s.v[0], s.v[1], s.v[2], &shade);
    // The colour pointers go back to the front colours, since the next triangle may share these
    // vertices and face the other way.
    if constexpr (Flat) {
        gc->provokingVertex->color = gc->provokingVertex->frontColor;
    } else {
        for (__GLGenericVertex* v : s.v) {
            v->color = v->frontColor;
        }
    }
}

} // namespace

namespace {

// The general fill's interpolants by state: colour smooth or flat (colour index: the index alone,
// unless all four are asked for), depth when the depth test is on, s, t, q and fog (Extra) when
// texturing or fog is on.
template <bool Extra>
void GeneralFillOf(__GLContext* gc, const View* a, const View* b, const View* c,
                   const GLfloat* flat, __GLShade* shade, bool allFour) {
    const bool smooth = gc->lighting.shadeModel == GL_SMOOTH;
    const bool depth = gc->enables.depthTest != GL_FALSE;
    // In colour index mode a smooth fill interpolates the first component alone, which holds the
    // index. The hardware path passes allFour and gets all four in either mode.
    const bool four = allFour || gc->formatInfo.rgbaMode != GL_FALSE;
    if (smooth) {
        if (four) {
            depth ? Fill<true, true, 4, false, Extra>::Run(gc, a, b, c, flat, shade)
                  : Fill<true, false, 4, false, Extra>::Run(gc, a, b, c, flat, shade);
        } else {
            depth ? Fill<true, true, 1, false, Extra>::Run(gc, a, b, c, flat, shade)
                  : Fill<true, false, 1, false, Extra>::Run(gc, a, b, c, flat, shade);
        }
    } else {
        // The component count has no effect in a flat fill, as it is read only by the smooth
        // branches.
        depth ? Fill<false, true, 4, false, Extra>::Run(gc, a, b, c, flat, shade)
              : Fill<false, false, 4, false, Extra>::Run(gc, a, b, c, flat, shade);
    }
}

void GeneralFill(__GLContext* gc, const View* a, const View* b, const View* c, const GLfloat* flat,
                 __GLShade* shade, bool allFour) {
    // Texture and fog share one variant: with either on, s, t, q and fog are all interpolated, and
    // shade->texture and shade->fog tell the span stages which apply.
    if (gc->texturingActive || gc->enables.fog) {
        GeneralFillOf<true>(gc, a, b, c, flat, shade, allFour);
    } else {
        GeneralFillOf<false>(gc, a, b, c, flat, shade, allFour);
    }
}

} // namespace

// The general entry for generic vertices: it looks at shading, depth, texture and fog state on
// every call, where the fast fills below have those choices compiled in.
void __glSwFillTriangle(__GLContext* gc, __GLGenericVertex* a, __GLGenericVertex* b,
                        __GLGenericVertex* c, __GLShade* shade) {
    const View va = ViewOf(gc, a), vb = ViewOf(gc, b), vc = ViewOf(gc, c);
    GeneralFill(gc, &va, &vb, &vc, gc->provokingVertex->color, shade, false);
}

// Does not look at the depth test, texturing or fog, so it suits only state in which all three are
// off and shading is flat.
void __glSwFillTriangleFlatFast(__GLContext* gc, __GLGenericVertex* a, __GLGenericVertex* b,
                                __GLGenericVertex* c, __GLShade* shade) {
    RunFill<Fill<false, false, 4, false>>(gc, a, b, c, shade);
}

// Interpolates red, green and blue and gives every pixel the draw scale's maximum alpha, whatever
// the vertices' alphas are.
void __glSwFillTriangleSmoothFast(__GLContext* gc, __GLGenericVertex* a, __GLGenericVertex* b,
                                  __GLGenericVertex* c, __GLShade* shade) {
    RunFill<Fill<true, false, 3, true>>(gc, a, b, c, shade);
}

// As the smooth fill, with depth interpolated and the polygon offset set up as well; texture and
// fog are still not carried.
void __glSwFillTriangleSmoothDepthFast(__GLContext* gc, __GLGenericVertex* a, __GLGenericVertex* b,
                                       __GLGenericVertex* c, __GLShade* shade) {
    RunFill<Fill<true, true, 3, true>>(gc, a, b, c, shade);
}

void __glRenderTriangleFlat(__GLContext* gc, __GLGenericVertex* a, __GLGenericVertex* b,
                            __GLGenericVertex* c) {
    RenderTriangle<true>(gc, a, b, c);
}

void __glRenderTriangleSmooth(__GLContext* gc, __GLGenericVertex* a, __GLGenericVertex* b,
                              __GLGenericVertex* c) {
    RenderTriangle<false>(gc, a, b, c);
}

// Handles faces drawn as points, lines or fills. Facing comes from the submitted order, so no
// parity is needed, and sorting waits until a fill is certain. Points and lines are reached
// without the clip box test made for fills.
void __glRenderTrianglePolygonMode(__GLContext* gc, __GLGenericVertex* v0, __GLGenericVertex* v1,
                                   __GLGenericVertex* v2) {
    __GLShade shade{};
    const Pos p0 = PositionOf(v0), p1 = PositionOf(v1), p2 = PositionOf(v2);
    const GLfloat area = (p0.x - p2.x) * (p1.y - p2.y) - (p1.x - p2.x) * (p0.y - p2.y);
    // A zero-area triangle is not dropped here: with GL_CCW it counts as back, with GL_CW as
    // front, and its points or lines are still drawn in that face's mode.
    const bool front = (area > 0.0f) == (gc->polygon.frontFaceMode == GL_CCW);
    if (Culled(gc, front)) {
        return;
    }
    __GLGenericVertex* const vs[3] = {v0, v1, v2};
    const bool back = BackColors(gc, front);
    GLuint needs = gc->vertexNeeds;
    if (gc->lighting.shadeModel == GL_FLAT) {
        __GLGenericVertex* pv = gc->provokingVertex;
        GLfloat* color = back ? pv->backColor : pv->frontColor;
        // All three vertices share the provoking colour, so whichever vertex a point, line or fill
        // takes its colour from, the result is the same.
        for (__GLGenericVertex* v : vs) {
            v->color = color;
        }
        pv->color = color;
        const GLuint bit = back ? __GL_NEED_BACK : __GL_NEED_FRONT;
        if ((pv->completed & bit) == 0) {
            pv->complete(gc, pv, bit | (gc->vertexNeeds & (__GL_NEED_EYE | __GL_NEED_NORMAL)));
        }
    } else {
        for (__GLGenericVertex* v : vs) {
            v->color = back ? v->backColor : v->frontColor;
        }
        // Smooth shading needs the visible face's colour at every vertex; the flat branch has
        // already requested it for the provoking vertex alone.
        needs |= back ? __GL_NEED_BACK : __GL_NEED_FRONT;
    }
    for (__GLGenericVertex* v : vs) {
        Complete(gc, v, needs);
    }
    const GLenum mode = front ? gc->polygon.polygonFrontMode : gc->polygon.polygonBackMode;
    const __GLFillProc fill = front ? gc->frontFillProc : gc->backFillProc;
    // Stored before anything is drawn, because the choice between the point, line and fill offset
    // switches depends on it.
    gc->polygonFaceMode = mode;
    if (mode == GL_POINT) {
        for (__GLGenericVertex* v : vs) {
            if (v->edgeFlag) {
                gc->pointProc(gc, v);
            }
        }
    } else if (mode == GL_LINE) {
        for (int i = 0; i < 3; ++i) {
            // A vertex's edge flag governs the edge that starts at it, and the third edge runs
            // from v2 back to v0. Interior edges of a split polygon are left out this way.
            if (vs[i]->edgeFlag) {
                gc->lineProc(gc, vs[i], vs[(i + 1) % 3]);
            }
        }
    } else if (area != 0.0f && fill != nullptr && !OutsideClipBox(gc, v0, v1, v2)) {
        const Sorted s = Sort(v0, v1, v2);
        if (SetupShade(&shade, s)) {
            fill(gc, s.v[0], s.v[1], s.v[2], &shade);
        }
    }
    // The pointers return to the front colours for later primitives that use the same vertices.
    for (__GLGenericVertex* v : vs) {
        v->color = v->frontColor;
    }
}

// Returns units x depth range x resolution + factor x slope + z. The row fills pass z = 0 and keep
// the result as a constant; the antialiased fill passes each vertex's depth and builds its plane
// from the sums.
GLfloat __glSwPolygonOffsetTerm(const __GLContext* gc, const __GLShade* shade, GLuint z) {
    // The slopes are cut to whole depth units: dzdy = -3.7 and dzdx = 2.9 become 3 and 2, and the
    // larger, 3, is used. A slope below one unit adds nothing.
    const GLint gy = __glTruncToInt(shade->dzdy), gx = __glTruncToInt(shade->dzdx);
    // Negating as unsigned keeps the most negative integer from overflowing.
    const GLuint ay = gy < 0 ? 0u - GLuint(gy) : GLuint(gy);
    const GLuint ax = gx < 0 ? 0u - GLuint(gx) : GLuint(gx);
    const GLfloat slope = GLfloat(ax > ay ? ax : ay);
    const GLfloat unit = GLfloat(gc->depthBuffer.activeDepthMax);
    return gc->polygon.polygonOffsetUnits * unit * gc->polygon.polygonOffsetResolution +
           gc->polygon.polygonOffsetFactor * slope + GLfloat(z);
}

// An offset can push a depth below 0 or past the buffer's maximum; either end is held rather than
// allowed to wrap when stored as an integer.
GLfloat __glSwClampOffsetDepth(const __GLContext* gc, GLfloat z) {
    const GLfloat max = GLfloat(gc->depthBuffer.activeDepthMax);
    if (z < 0.0f) {
        return 0.0f;
    }
    return z > max ? max : z;
}

// ---- the antialiased fill
// ------------------------------------------------------------------------ Every pixel of the
// triangle's bounding box (held to the clip box) gets its coverage from an n x n grid of
// sub-samples (n = 8 under GL_NICEST, else 4) tested against the three edge functions; a covered
// pixel becomes one fragment whose attributes are the planes' values at the centre of the covered
// samples' box (textured at s/q and t/q there, then fogged), alpha (RGBA) or the index's low four
// bits (colour index) carrying the coverage.
namespace {

// A value that varies linearly over the window, kept as the plane a x + b y + value + d = 0, so
// that At solves for the value at any point, inside the triangle or not.
struct Plane {
    GLfloat a, b, d;
    GLfloat At(GLfloat x, GLfloat y) const { return -(a * x + b * y + d); }
};

// Takes the normal of the plane through the three points (x, y, value) and divides by its third
// part, R. R is twice the signed window area, so the caller must have ruled out zero area.
Plane SetupPlane(Pos A, Pos B, Pos C, GLfloat vA, GLfloat vB, GLfloat vC) {
    const GLfloat x1 = B.x - A.x, y1 = B.y - A.y, g1 = vB - vA;
    const GLfloat x2 = C.x - A.x, y2 = C.y - A.y, g2 = vC - vA;
    const GLfloat P = g2 * y1 - y2 * g1, Q = x2 * g1 - g2 * x1, R = y2 * x1 - x2 * y1;
    return {P / R, Q / R, -(P * A.x + Q * A.y + R * vA) / R};
}

// A line with the side on which the triangle lies. A sample exactly on the line evaluates to 0 and
// counts as the non-positive side, so of two triangles on opposite sides of an edge just one
// claims it.
struct Edge {
    GLfloat a, b, c;
    bool inside;
    bool In(GLfloat x, GLfloat y) const { return (a * x + b * y + c > 0.0f) == inside; }
};

Edge SetupEdge(Pos p, Pos q, Pos r) {
    // Orders the end points by y, then x, so that two triangles sharing the edge compute identical
    // coefficients whichever way each of them runs along it. The rule for samples on the line
    // depends on this.
    if (q.y < p.y || (q.y == p.y && q.x < p.x)) {
        std::swap(p, q);
    }
    Edge e{-(q.y - p.y), q.x - p.x, (q.y - p.y) * p.x - (q.x - p.x) * p.y, false};
    // The third vertex tells which sign means inside, so the test works for either winding.
    e.inside = e.a * r.x + e.b * r.y + e.c > 0.0f;
    return e;
}

// The sample grid of a pixel: n samples a side, step apart, the first one at offset first from the
// centre, each worth weight. For n = 4 these are 0.25, -0.375 and 1/16.
struct Sampler {
    GLint n;
    GLfloat step, first, weight;
    bool full; // the previous pixel of the row was wholly covered
};

// The coverage of the pixel centred at (px, py); moves the point to the centre of the covered
// samples' box.
GLfloat PixelCoverage(Sampler& s, const Edge* e, GLfloat& px, GLfloat& py) {
    auto in = [e](GLfloat x, GLfloat y) { return e[0].In(x, y) && e[1].In(x, y) && e[2].In(x, y); };
    // Offsets of the outermost samples, 0.375 for n = 4. If an earlier pixel to the left was fully
    // covered and this pixel's two right corner samples are inside, the triangle's convexity puts
    // every sample between them inside too, so the grid need not be tested. The point stays at the
    // pixel centre.
    const GLfloat hi = 0.5f - 0.5f / GLfloat(s.n), lo = -hi;
    if (s.full && in(px + hi, py + hi) && in(px + hi, py + lo)) {
        return 1.0f;
    }
    GLint count = 0;
    GLfloat x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    for (GLint j = 0; j < s.n; ++j) {
        const GLfloat y = py + s.first + GLfloat(j) * s.step;
        for (GLint i = 0; i < s.n; ++i) {
            const GLfloat x = px + s.first + GLfloat(i) * s.step;
            if (in(x, y)) {
                // The first covered sample starts the box; later ones widen it.
                if (count == 0) {
                    x0 = x1 = x;
                    y0 = y1 = y;
                } else {
                    x0 = x < x0 ? x : x0;
                    x1 = x > x1 ? x : x1;
                    y0 = y < y0 ? y : y0;
                    y1 = y > y1 ? y : y1;
                }
                ++count;
            }
        }
    }
    // Attributes are then read near the covered part instead of at a centre that may lie outside
    // the triangle. If just the two left columns of a 4 x 4 grid are covered, the point moves 0.25
    // left and the coverage is 8/16. With no sample covered it stays where it was.
    if (count != 0) {
        px = (x0 + x1) * 0.5f;
        py = (y0 + y1) * 0.5f;
    }
    s.full = count == s.n * s.n;
    return s.full ? 1.0f : GLfloat(count) * s.weight;
}

// Cuts a coordinate towards zero to a multiple of 1/8 pixel: 2.3 becomes 2.25.
inline GLfloat Snap(GLfloat v) {
    return GLfloat(__glTruncToInt(v * 8.0f)) * 0.125f;
}

} // namespace

namespace {

void AntialiasedFill(__GLContext* gc, const View* va, const View* vb, const View* vc,
                     const GLfloat* flatColor, __GLShade* shade, __GLFragmentStoreProc store,
                     bool allFour) {
    const Pos A = va->p, B = vb->p, C = vc->p;
    // The area over the snapped positions. A sliver that collapses on the 1/8 pixel grid is not
    // drawn, and the texture gradients below may divide by this value.
    const GLfloat snapped = (Snap(A.x) - Snap(C.x)) * (Snap(B.y) - Snap(C.y)) -
                            (Snap(B.x) - Snap(C.x)) * (Snap(A.y) - Snap(C.y));
    if (snapped == 0.0f || shade->area == 0.0f) {
        return;
    }
    __GLSwColorBuffer* draw =
        gc->drawBufferRecord != nullptr ? gc->drawBufferRecord : gc->frontBuffer;
    const bool rgba = gc->formatInfo.rgbaMode != GL_FALSE;
    const bool four = allFour || rgba;
    const bool smooth = gc->lighting.shadeModel == GL_SMOOTH;
    const bool depth = gc->enables.depthTest != GL_FALSE;
    const bool fog = gc->enables.fog != GL_FALSE;
    const bool texture = gc->texturingActive != GL_FALSE;

    Plane zPlane{}, fogPlane{}, color[4]{}, stq[3]{};
    bool offset = false;
    if (depth) {
        GLfloat zA = va->z, zB = vb->z, zC = vc->z;
        if (gc->enables.polygonOffsetFill) {
            // The offset's slope part needs the depth gradients, which no row fill has computed on
            // this path.
            const GLfloat t1 = shade->dyBC / shade->area, t2 = shade->dyAC / shade->area;
            const GLfloat t3 = shade->dxAC / shade->area, t4 = shade->dxBC / shade->area;
            shade->dzdx = (zA - zC) * t1 - (zB - zC) * t2;
            shade->dzdy = (zB - zC) * t3 - (zA - zC) * t4;
            // The offset is added to each vertex's depth, cut to a whole number, so the plane
            // already contains it and nothing is added per pixel.
            zA = __glSwPolygonOffsetTerm(gc, shade, __glTruncToUint(zA, 0xFFFFFFFFu));
            zB = __glSwPolygonOffsetTerm(gc, shade, __glTruncToUint(zB, 0xFFFFFFFFu));
            zC = __glSwPolygonOffsetTerm(gc, shade, __glTruncToUint(zC, 0xFFFFFFFFu));
            offset = true;
        }
        zPlane = SetupPlane(A, B, C, zA, zB, zC);
    }
    if (fog) {
        // Fog is applied per pixel from the eye z here, even when the vertices have fog factors.
        fogPlane = SetupPlane(A, B, C, va->eyeZ, vb->eyeZ, vc->eyeZ);
    }
    if (texture) {
        // The level of detail reads the gradients of s x w, t x w and q x w over the snapped
        // area (the one that decided the triangle is drawn at all).
        const GLfloat t1 = shade->dyBC / snapped, t2 = shade->dyAC / snapped;
        const GLfloat t3 = shade->dxAC / snapped, t4 = shade->dxBC / snapped;
        for (GLint i = 0; i < 3; ++i) {
            const GLfloat a = va->stq[i], b = vb->stq[i], c = vc->stq[i];
            shade->dstqdx[i] = (a - c) * t1 - (b - c) * t2;
            shade->dstqdy[i] = (b - c) * t3 - (a - c) * t4;
            stq[i] = SetupPlane(A, B, C, a, b, c);
        }
    }
    GLfloat flat[4] = {};
    if (smooth) {
        for (GLint i = 0; i < (four ? 4 : 1); ++i) {
            color[i] = SetupPlane(A, B, C, va->color[i], vb->color[i], vc->color[i]);
        }
    } else {
        for (GLint i = 0; i < 4; ++i) {
            flat[i] = flatColor[i];
        }
    }
    // Each edge is given the vertex opposite to it as the inside reference.
    const Edge edges[3] = {SetupEdge(A, B, C), SetupEdge(B, C, A), SetupEdge(C, A, B)};

    auto lowest = [](GLfloat p, GLfloat q, GLfloat r) { return std::min(p, std::min(q, r)); };
    auto highest = [](GLfloat p, GLfloat q, GLfloat r) { return std::max(p, std::max(q, r)); };
    // Truncation goes towards zero, so -0.4 becomes 0; the extra pixel on each side makes sure the
    // box still covers the pixel that holds the extreme point.
    GLint xmin = __glTruncToInt(lowest(A.x, B.x, C.x)) - 1;
    GLint xmax = __glTruncToInt(highest(A.x, B.x, C.x)) + 1;
    GLint ymin = __glTruncToInt(lowest(A.y, B.y, C.y)) - 1;
    GLint ymax = __glTruncToInt(highest(A.y, B.y, C.y)) + 1;
    // Pixels outside the clip box would be dropped by the store: not visited at all.
    xmin = std::max(xmin, gc->clipBox[0]);
    ymin = std::max(ymin, gc->clipBox[1]);
    // The upper clip bounds are exclusive while these loops are inclusive, hence the - 1. A box
    // with no overlap ends up with its maximum below its minimum and the loops do not run.
    xmax = std::min(xmax, gc->clipBox[2] - 1);
    ymax = std::min(ymax, gc->clipBox[3] - 1);

    Sampler sampler{};
    sampler.n = gc->hints[3] == GL_NICEST ? 8 : 4;
    sampler.step = 1.0f / GLfloat(sampler.n);
    sampler.first = -0.5f + 0.5f / GLfloat(sampler.n);
    sampler.weight = 1.0f / GLfloat(sampler.n * sampler.n);
    const bool stipple = gc->enables.polygonStipple != GL_FALSE;
    for (GLint y = ymin; y <= ymax; ++y) {
        // The full-coverage shortcut reasons from a pixel to the left on the same row, so it must
        // not carry over to the next one.
        sampler.full = false;
        const GLuint stippleRow = gc->polygonStippleWords[y & 31];
        for (GLint x = xmin; x <= xmax; ++x) {
            // The pattern repeats every 32 pixels both ways, with the highest bit leftmost: x = 33
            // tests bit 30.
            if (stipple && ((stippleRow >> (31 - (x & 31))) & 1u) == 0) {
                continue;
            }
            // The point starts at the pixel centre and PixelCoverage may move it, so every
            // attribute below is read at the moved point.
            GLfloat px = GLfloat(x) + 0.5f, py = GLfloat(y) + 0.5f;
            const GLfloat coverage = PixelCoverage(sampler, edges, px, py);
            if (coverage == 0.0f) {
                continue;
            }
            __GLFragment f{};
            f.x = x;
            f.y = y;
            if (smooth) {
                f.red = color[0].At(px, py);
                if (four) {
                    f.green = color[1].At(px, py);
                    f.blue = color[2].At(px, py);
                    f.alpha = color[3].At(px, py);
                }
            } else {
                f.red = flat[0];
                f.green = flat[1];
                f.blue = flat[2];
                f.alpha = flat[3];
            }
            if (texture) {
                const GLfloat sw = stq[0].At(px, py), tw = stq[1].At(px, py);
                const GLfloat qw = stq[2].At(px, py);
                // The level of detail takes the values still multiplied by w, along with the
                // matching gradients in shade; the texture lookup gets them divided by q x w, or 0
                // if that is zero.
                const GLfloat rho2 = gc->texLodPolygonProc(gc, shade, sw, tw, qw);
                const GLfloat iq = qw != 0.0f ? 1.0f / qw : 0.0f;
                gc->textureProc(gc, &f, sw * iq, tw * iq, rho2);
            }
            // The order matters: the texture changes the fragment's colour first, fog blends the
            // textured result, and coverage scales the final alpha last.
            if (fog) {
                __glFogColorByDepth(gc, &f, fogPlane.At(px, py));
            }
            if (rgba) {
                f.alpha *= coverage;
            } else {
                // The index keeps its upper bits and its low four become the coverage from 0 to
                // 15: index 37 at half coverage gives 32 + 8 = 40.
                const GLint index = __glTruncToInt(f.red) & ~15;
                f.red = GLfloat(index | __glTruncToInt(coverage * 15.0f + 0.5f));
            }
            if (depth) {
                f.z = zPlane.At(px, py);
                // The plane with the offset in it can leave the depth range, so each pixel is
                // clamped; without offset the value goes on as it is.
                if (offset) {
                    f.z = __glSwClampOffsetDepth(gc, f.z);
                }
            }
            store(draw, &f);
        }
    }
}

} // namespace

void __glSwFillAntialiasedTriangle(__GLContext* gc, __GLGenericVertex* a, __GLGenericVertex* b,
                                   __GLGenericVertex* c, __GLShade* shade) {
    const View va = ViewOf(gc, a), vb = ViewOf(gc, b), vc = ViewOf(gc, c);
    AntialiasedFill(gc, &va, &vb, &vc, gc->provokingVertex->color, shade, gc->fragmentStoreProc,
                    false);
}

// ---- hardware-path vertices ---------------------------------------------------------------------
namespace {

// A hardware-path vertex's front colour in the active scale: hardware units times the draw
// record's hardware-scale reciprocals, then into the active scale; a context that renders in
// software for good holds its vertex colours in the active scale already.
void ConvertColor(const __GLContext* gc, const __GLSwColorBuffer* draw, const __GLVertex* v,
                  GLfloat* out) {
    // With redRecip = 1/255 and redMax = 31, for example, a red of 255 becomes 31.
    const GLfloat in[4] = {v->r, v->g, v->b, v->a};
    if ((gc->fallback.contextMask & __GL_FALLBACK_SOFTWARE) != 0) {
        std::copy(in, in + 4, out);
        return;
    }
    const __GLColorScale& hw = draw->hardwareScale;
    const __GLColorScale* active = gc->colorScale;
    out[0] = in[0] * hw.redRecip * active->redMax;
    out[1] = in[1] * hw.greenRecip * active->greenMax;
    out[2] = in[2] * hw.blueRecip * active->blueMax;
    out[3] = in[3] * hw.alphaRecip * active->alphaMax;
}

// The views point into colors of the same object, so it has to outlive the fill and must not be
// copied: a copy's views would still point at the original.
struct HwViews {
    GLfloat colors[3][4];
    View v[3];
};

// The views of A, B and C: positions from the window records (held), colours converted (all
// three when smooth, C's alone when flat), eye z for fog.
void MakeHwViews(const __GLContext* gc, __GLVertex* const* vs, const GLfloat* const* ws,
                 HwViews* out) {
    const __GLSwColorBuffer* draw =
        gc->drawBufferRecord != nullptr ? gc->drawBufferRecord : gc->frontBuffer;
    const bool smooth = gc->lighting.shadeModel == GL_SMOOTH;
    for (int i = 0; i < 3; ++i) {
        // With flat shading the triangle's colour is expected in the third sorted vertex, where
        // __glSwSetupTriangleHw puts it; the other two are not converted and all three views point
        // at the third colour.
        if (smooth || i == 2) {
            ConvertColor(gc, draw, vs[i], out->colors[i]);
        }
        // s and t of a hardware-path vertex are used as they are (q = 1); the fog value is the
        // vertex's fog factor (its fog over the fog scale), or its eye z for fog per pixel.
        const GLfloat w = ws[i][3];
        // A fog scale of 0 is treated as 1 to avoid dividing by zero.
        const GLfloat scale = gc->fogScale != 0.0f ? gc->fogScale : 1.0f;
        const GLfloat fog = gc->fogVertexProc != nullptr ? vs[i]->fog / scale : vs[i]->eyeZ;
        out->v[i] = {{__glSwClampWindowCoord(ws[i][0]), __glSwClampWindowCoord(ws[i][1])},
                     ws[i][2],
                     out->colors[smooth ? i : 2],
                     vs[i]->eyeZ,
                     {vs[i]->s * w, vs[i]->t * w, w},
                     fog};
    }
}

// The counterpart of RunFill for hardware-path vertices. It hands over the third converted colour
// as the flat one; smooth fills ignore it.
template <typename F>
void RunFillHw(__GLContext* gc, __GLVertex* a, __GLVertex* b, __GLVertex* c, const GLfloat* wa,
               const GLfloat* wb, const GLfloat* wc, __GLShade* shade) {
    __GLVertex* const vs[3] = {a, b, c};
    const GLfloat* const ws[3] = {wa, wb, wc};
    HwViews views;
    MakeHwViews(gc, vs, ws, &views);
    F::Run(gc, &views.v[0], &views.v[1], &views.v[2], views.colors[2], shade);
}

bool OutsideClipBoxHw(const __GLContext* gc, const GLfloat* wa, const GLfloat* wb,
                      const GLfloat* wc) {
    // Blank generic vertices carry x and y so that both paths share one rejection rule; the test
    // reads nothing else of them.
    __GLGenericVertex p[3]{};
    for (int k = 0; k < 2; ++k) {
        p[0].window[k] = wa[k];
        p[1].window[k] = wb[k];
        p[2].window[k] = wc[k];
    }
    return OutsideClipBox(gc, &p[0], &p[1], &p[2]);
}

// Copies four consecutive floats. Callers pass the address of r or backR, so this relies on each
// colour's four components lying next to each other in __GLVertex.
void CopyColor(GLfloat* to, const GLfloat* from) {
    std::copy(from, from + 4, to);
}

} // namespace

// Takes vertices already sorted, with their window records in the same order. It asks for all four
// colour components even in colour index mode.
void __glSwFillTriangleHw(__GLContext* gc, __GLVertex* a, __GLVertex* b, __GLVertex* c,
                          const GLfloat* wa, const GLfloat* wb, const GLfloat* wc,
                          __GLShade* shade) {
    __GLVertex* const vs[3] = {a, b, c};
    const GLfloat* const ws[3] = {wa, wb, wc};
    HwViews views;
    MakeHwViews(gc, vs, ws, &views);
    GeneralFill(gc, &views.v[0], &views.v[1], &views.v[2], views.colors[2], shade, true);
}

void __glSwFillTriangleFlatFastHw(__GLContext* gc, __GLVertex* a, __GLVertex* b, __GLVertex* c,
                                  const GLfloat* wa, const GLfloat* wb, const GLfloat* wc,
                                  __GLShade* shade) {
    RunFillHw<Fill<false, false, 4, false>>(gc, a, b, c, wa, wb, wc, shade);
}

void __glSwFillTriangleSmoothFastHw(__GLContext* gc, __GLVertex* a, __GLVertex* b, __GLVertex* c,
                                    const GLfloat* wa, const GLfloat* wb, const GLfloat* wc,
                                    __GLShade* shade) {
    RunFillHw<Fill<true, false, 3, true>>(gc, a, b, c, wa, wb, wc, shade);
}

void __glSwFillTriangleSmoothDepthFastHw(__GLContext* gc, __GLVertex* a, __GLVertex* b,
                                         __GLVertex* c, const GLfloat* wa, const GLfloat* wb,
                                         const GLfloat* wc, __GLShade* shade) {
    RunFillHw<Fill<true, true, 3, true>>(gc, a, b, c, wa, wb, wc, shade);
}

// Stores through the hardware-path store directly, where the generic version uses the context's
// store procedure.
void __glSwFillAntialiasedTriangleHw(__GLContext* gc, __GLVertex* a, __GLVertex* b, __GLVertex* c,
                                     const GLfloat* wa, const GLfloat* wb, const GLfloat* wc,
                                     __GLShade* shade) {
    __GLVertex* const vs[3] = {a, b, c};
    const GLfloat* const ws[3] = {wa, wb, wc};
    HwViews views;
    MakeHwViews(gc, vs, ws, &views);
    AntialiasedFill(gc, &views.v[0], &views.v[1], &views.v[2], views.colors[2], shade,
                    __glSwStoreFragmentHw, true);
}

// The hardware-path version of the triangle procedure: reject, sort, find the facing, cull, place
// the colours, fill, restore. Window positions come in separate records, so vertex and record must
// move together in every swap.
void __glSwSetupTriangleHw(__GLContext* gc, __GLVertex* v0, __GLVertex* v1, __GLVertex* v2,
                           const GLfloat* w0, const GLfloat* w1, const GLfloat* w2,
                           __GLVertex* provoking) {
    if (OutsideClipBoxHw(gc, w0, w1, w2)) {
        return;
    }
    // Sort by window y with the records, the parity kept.
    __GLVertex* v[3] = {v0, v1, v2};
    const GLfloat* w[3] = {w0, w1, w2};
    bool odd = false;
    auto y = [&](int i) { return __glSwClampWindowCoord(w[i][1]); };
    auto swap = [&](int i, int j) {
        std::swap(v[i], v[j]);
        std::swap(w[i], w[j]);
        odd = !odd;
    };
    if (y(1) < y(0)) {
        swap(0, 1);
    }
    if (y(2) < y(1)) {
        swap(1, 2);
        if (y(1) < y(0)) {
            swap(0, 1);
        }
    }
    __GLShade shade{};
    const Pos a{__glSwClampWindowCoord(w[0][0]), y(0)}, b{__glSwClampWindowCoord(w[1][0]), y(1)},
        c{__glSwClampWindowCoord(w[2][0]), y(2)};
    shade.dxAC = a.x - c.x;
    shade.dxBC = b.x - c.x;
    shade.dyAC = a.y - c.y;
    shade.dyBC = b.y - c.y;
    const GLfloat p = shade.dxAC * shade.dyBC, q = shade.dxBC * shade.dyAC;
    shade.area = p - q;
    // The same sign rule as in SetupShade; the fills rely on it for the side of the long edge.
    shade.longEdgeLeft = shade.area > 0.0f;
    if (shade.area == 0.0f) {
        return;
    }
    const bool front = FrontFacing(gc, &shade, odd);
    if (Culled(gc, front)) {
        return;
    }
    gc->polygonFaceMode = GL_FILL;
    const bool flat = gc->lighting.shadeModel == GL_FLAT;
    GLfloat saved[3][4];
    // The fill reads colours from the vertices themselves, so they are overwritten for the draw.
    // Saving all three first lets them be put back whatever is replaced below.
    for (int i = 0; i < 3; ++i) {
        CopyColor(saved[i], &v[i]->r);
    }
    if (BackColors(gc, front)) {
        CopyColor(&v[0]->r, &v[0]->backR);
        CopyColor(&v[1]->r, &v[1]->backR);
        // The flat colour has to go into the last sorted vertex, the one MakeHwViews converts for
        // flat shading, wherever the provoking vertex ended up after sorting.
        CopyColor(&v[2]->r, flat ? &provoking->backR : &v[2]->backR);
    } else if (flat) {
        // The provoking vertex need not be one of the three. If it is, its saved colour is used,
        // which also avoids copying v[2] onto itself; otherwise its colour is read directly.
        const GLfloat* pv = v[0] == provoking   ? saved[0]
                            : v[1] == provoking ? saved[1]
                            : v[2] == provoking ? saved[2]
                                                : &provoking->r;
        CopyColor(&v[2]->r, pv);
    }
    gc->fallbackFillProc(gc, v[0], v[1], v[2], w[0], w[1], w[2], &shade);
    // Neighbouring triangles may use the same vertices and must find their front colours
    // unchanged.
    for (int i = 0; i < 3; ++i) {
        CopyColor(&v[i]->r, saved[i]);
    }
}
