// Software lines over the generic vertex and over a hardware-path vertex, one fragment at a time.
//
// Aliased lines are walked along their major axis with a 16.16 DDA under the diamond-exit rule:
// an end point inside its pixel's diamond (|fx - 1/2| + |fy - 1/2| < 1/2) owns that pixel, one
// outside it hands it on, so lines joined end to end share no pixel. A line of width w is w
// parallel one-pixel lines centred on the ideal line along the minor axis, each with the same
// stipple phase. Antialiased lines are walked as a rectangle of parallel scan lines one pixel
// apart; each pixel gets the share of its 8 x 8 samples that lie inside the line's rectangle.
//
// Attributes step once per pixel along the major axis from the first end point's values (no
// sub-pixel correction). Window positions are held to +-__GL_SW_COORD_LIMIT before any 16.16
// conversion, and the fixed-point differences are kept in 64 bits, so nothing overflows however
// far away a line lies.
//
// Both forms share one body: a line is first read into two LineEnd records (window position,
// colour in the active scale, s, t, q times w and the fog source); only the store, the level of
// detail and the colour-index coverage depend on the form.
#include <cmath>
#include <cstdlib>

#include "glstate/glstate.h"
#include "spine/convert.h"
#include "swrast/swrast.h"

namespace {

// An end point as the rasterisers read it.
struct LineEnd {
    GLfloat x, y;         // window position, held
    GLfloat z;            // window depth
    GLfloat w;            // 1 / clip w
    const GLfloat* color; // red (the index in colour-index mode), green, blue, alpha
    GLfloat stq[3];       // s x w, t x w, q x w
    GLfloat fog;          // the fog factor, or the eye z when fog is worked out per pixel
};

// The values a line carries from pixel to pixel and their per-pixel changes.
struct LineAttribs {
    GLfloat color[4], dColor[4];
    GLfloat z, dz;
    GLfloat fog, dfog;
    GLfloat stq[3], dstq[3];
    GLfloat coverage;
};

// ---- the two vertex forms ----------------------------------------------------------------------
// The generic vertex: window coordinates and colour pointer as the clipper completed them.
struct GenericForm {
    using Vertex = __GLGenericVertex;
    struct Storage {};

    static void Read(__GLContext* gc, Vertex* v, Storage&, LineEnd* e) {
        e->x = __glSwClampWindowCoord(v->window[0]);
        e->y = __glSwClampWindowCoord(v->window[1]);
        e->z = v->window[2];
        e->w = v->window[3];
        e->color = v->color;
        if (gc->texturingActive) {
            e->stq[0] = v->texture[0] * e->w;
            e->stq[1] = v->texture[1] * e->w;
            e->stq[2] = v->texture[3] * e->w;
        } else {
            e->stq[0] = e->stq[1] = e->stq[2] = 0.0f;
        }
        e->fog = 0.0f;
        if (gc->enables.fog) {
            e->fog = gc->fogVertexProc != nullptr ? gc->fogVertexProc(gc, v) : v->eye[2];
        }
    }
    static GLint Components(const __GLContext* gc) { return gc->formatInfo.colorIndexMode ? 1 : 4; }
    static GLfloat Lod(__GLContext* gc, const Vertex* a, const Vertex* b, const LineEnd*,
                       const LineEnd*, GLfloat s, GLfloat t, GLfloat qw) {
        return gc->texLodLineProc(gc, a, b, s, t, qw);
    }
    static bool IndexMode(const __GLContext* gc) { return gc->formatInfo.colorIndexMode; }
    static void Store(__GLContext* gc, const __GLFragment* f) {
        gc->fragmentStoreProc(gc->drawBufferRecord, f);
    }
};

// The level of detail of a textured line over hardware-path vertices: as the generic line's, from
// the ends' window positions and s x w, t x w (q is 1 on this path).
GLfloat LineTexLodHw(__GLContext* gc, const LineEnd* a, const LineEnd* b, GLfloat s, GLfloat t,
                     GLfloat qw) {
    const __GLTextureLevel& base = gc->currentTexture->levels[0];
    const GLfloat dx = b->x - a->x, dy = b->y - a->y;
    const GLfloat len2 = dx * dx + dy * dy;
    GLfloat ds = 0.0f, dt = 0.0f;
    if (qw != 0.0f) {
        ds = ((b->stq[0] - a->stq[0]) - (b->w - a->w) * s) / qw;
        dt = ((b->stq[1] - a->stq[1]) - (b->w - a->w) * t) / qw;
    }
    const GLfloat u = base.innerWidthF * ds, v = base.innerHeightF * dt;
    return (u * u + v * v) / len2;
}

// The hardware-path vertex: the window position from its clip coordinates through the active
// viewport (the software viewport while a fallback draws), its front colour converted from
// hardware units into the active scale (kept as it is in a context that renders in software for
// good), s and t with q = 1, and its fog value in hardware units over the fog scale.
struct HwForm {
    using Vertex = __GLVertex;
    struct Storage {
        GLfloat color[4];
    };

    static void Read(__GLContext* gc, Vertex* v, Storage& storage, LineEnd* e) {
        const __GLViewport* vp = gc->viewport;
        const GLfloat w = 1.0f / v->w;
        e->x = __glSwClampWindowCoord(vp->xScale * v->x * w + vp->xOffset);
        e->y = __glSwClampWindowCoord(vp->yScale * v->y * w + vp->yOffset);
        e->z = vp->zScale * v->z * w + vp->zOffset;
        e->w = w;
        GLfloat* color = storage.color;
        if ((gc->fallback.contextMask & __GL_FALLBACK_SOFTWARE) != 0) {
            color[0] = v->r;
            color[1] = v->g;
            color[2] = v->b;
            color[3] = v->a;
        } else {
            const __GLSwColorBuffer* draw =
                gc->drawBufferRecord != nullptr ? gc->drawBufferRecord : gc->frontBuffer;
            const __GLColorScale& hw = draw->hardwareScale;
            const __GLColorScale* active = gc->colorScale;
            color[0] = v->r * hw.redRecip * active->redMax;
            color[1] = v->g * hw.greenRecip * active->greenMax;
            color[2] = v->b * hw.blueRecip * active->blueMax;
            color[3] = v->a * hw.alphaRecip * active->alphaMax;
        }
        e->color = color;
        if (gc->texturingActive) {
            e->stq[0] = v->s * w;
            e->stq[1] = v->t * w;
            e->stq[2] = w;
        } else {
            e->stq[0] = e->stq[1] = e->stq[2] = 0.0f;
        }
        e->fog = 0.0f;
        if (gc->enables.fog) {
            const GLfloat scale = gc->fogScale != 0.0f ? gc->fogScale : 1.0f;
            e->fog = gc->fogVertexProc != nullptr ? v->fog / scale : v->eyeZ;
        }
    }
    static GLint Components(const __GLContext*) { return 4; }
    static GLfloat Lod(__GLContext* gc, const Vertex*, const Vertex*, const LineEnd* a,
                       const LineEnd* b, GLfloat s, GLfloat t, GLfloat qw) {
        return gc->texLodLineProc == __glSwTexLodConstantLine ? 0.0f
                                                              : LineTexLodHw(gc, a, b, s, t, qw);
    }
    static bool IndexMode(const __GLContext*) { return false; }
    static void Store(__GLContext* gc, const __GLFragment* f) {
        __glSwStoreFragmentHw(gc->drawBufferRecord, f);
    }
};

// ---- attributes --------------------------------------------------------------------------------
// Steps per pixel along the major axis and the start values: depth with DEPTH_TEST, fog with FOG,
// colour under GL_SMOOTH (GL_FLAT draws the second end's colour throughout), s, t, q x w with
// texturing; every step 0 otherwise.
template <typename Form>
void SetupLineAttribs(const __GLContext* gc, const LineEnd& a, const LineEnd& b, bool xMajor,
                      LineAttribs* at) {
    const GLfloat delta = xMajor ? b.x - a.x : b.y - a.y;
    const GLfloat f = delta != 0.0f ? 1.0f / std::fabs(delta) : 0.0f;
    const bool smooth = gc->lighting.shadeModel != GL_FLAT;
    const GLint comps = Form::Components(gc);
    for (GLint i = 0; i < 4; ++i) {
        at->color[i] = 0.0f;
        at->dColor[i] = 0.0f;
    }
    for (GLint i = 0; i < comps; ++i) {
        at->color[i] = smooth ? a.color[i] : b.color[i];
        at->dColor[i] = smooth ? (b.color[i] - a.color[i]) * f : 0.0f;
    }
    at->z = a.z;
    at->dz = gc->enables.depthTest ? (b.z - a.z) * f : 0.0f;
    at->fog = a.fog;
    at->dfog = gc->enables.fog ? (b.fog - a.fog) * f : 0.0f;
    for (GLint i = 0; i < 3; ++i) {
        at->stq[i] = a.stq[i];
        at->dstq[i] = (b.stq[i] - a.stq[i]) * f;
    }
    at->coverage = 1.0f;
}

inline void StepLineAttribs(LineAttribs* at) {
    for (GLint i = 0; i < 4; ++i) {
        at->color[i] += at->dColor[i];
    }
    at->z += at->dz;
    at->fog += at->dfog;
    for (GLint i = 0; i < 3; ++i) {
        at->stq[i] += at->dstq[i];
    }
}

// What a line's fragments need besides the attributes: the ends (for the level of detail) and
// which optional stages run.
template <typename Form> struct LineContext {
    __GLContext* gc;
    const typename Form::Vertex* va;
    const typename Form::Vertex* vb;
    const LineEnd* a;
    const LineEnd* b;
    bool texture, fog, smooth, indexMode;
};

// One fragment at pixel (x, y) from the current attributes: colour, texture, fog, coverage, store.
template <typename Form>
inline void LineFragment(const LineContext<Form>& lc, GLint x, GLint y, const LineAttribs& at) {
    __GLContext* gc = lc.gc;
    __GLFragment f{};
    f.x = x;
    f.y = y;
    f.z = at.z;
    f.red = at.color[0];
    f.green = at.color[1];
    f.blue = at.color[2];
    f.alpha = at.color[3];
    if (lc.texture) {
        const GLfloat qw = at.stq[2];
        const GLfloat iq = qw != 0.0f ? 1.0f / qw : 0.0f;
        const GLfloat s = at.stq[0] * iq, t = at.stq[1] * iq;
        const GLfloat rho = Form::Lod(gc, lc.va, lc.vb, lc.a, lc.b, s, t, qw);
        gc->textureProc(gc, &f, s, t, rho);
    }
    if (lc.fog) {
        gc->fogSpanProc(gc, &f, at.fog);
    }
    if (lc.smooth) {
        if (lc.indexMode) {
            f.red = __glSwApplyIndexCoverage(f.red, at.coverage);
        } else {
            f.alpha *= at.coverage;
        }
    }
    Form::Store(gc, &f);
}

template <typename Form>
LineContext<Form> MakeLineContext(__GLContext* gc, const typename Form::Vertex* va,
                                  const typename Form::Vertex* vb, const LineEnd* a,
                                  const LineEnd* b, bool smooth) {
    return {gc,
            va,
            vb,
            a,
            b,
            gc->texturingActive && gc->textureProc != nullptr,
            gc->enables.fog && gc->fogSpanProc != nullptr,
            smooth,
            Form::IndexMode(gc)};
}

inline GLuint StippleRepeat(const __GLContext* gc) {
    return GLuint(gc->line.lineStippleFactor > 0 ? gc->line.lineStippleFactor : 1);
}

// ---- aliased lines -----------------------------------------------------------------------------
// A 16.16 position: trunc(v x 65536 + 0.5), v held to +-__GL_SW_COORD_LIMIT (at most 2^30).
inline GLint Fixed(GLfloat v) {
    return __glTruncToInt(v * 65536.0f + 0.5f);
}

// Whether a 16.16 point lies inside the diamond of its pixel (signed remainders).
inline bool InDiamond(GLint x, GLint y) {
    const GLint fx = x % 65536 - 0x8000, fy = y % 65536 - 0x8000;
    return std::abs(fx) + std::abs(fy) < 0x8000;
}

struct LineDda {
    GLint x, y;         // 16.16
    GLint xStep, yStep; // 16.16
    GLint count;
};

// Walks one one-pixel line: count pixels from (x, y); under LINE_STIPPLE a pixel is drawn only
// when the pattern's current bit is set, and the counters advance after every pixel.
template <typename Form>
void RasterizeLine(const LineContext<Form>& lc, LineDda dda, LineAttribs at) {
    __GLContext* gc = lc.gc;
    if (gc->enables.lineStipple) {
        const GLuint pattern = gc->line.lineStipplePattern;
        const GLuint repeat = StippleRepeat(gc);
        GLuint bit = gc->lineStippleBit & 15;
        GLuint count = gc->lineStippleRepeat;
        for (GLint i = 0; i < dda.count; ++i) {
            if (((pattern >> bit) & 1) != 0) {
                LineFragment(lc, dda.x >> 16, dda.y >> 16, at);
            }
            if (++count >= repeat) {
                count = 0;
                bit = (bit + 1) & 15;
            }
            StepLineAttribs(&at);
            dda.x += dda.xStep;
            dda.y += dda.yStep;
        }
        gc->lineStippleBit = bit;
        gc->lineStippleRepeat = count;
        return;
    }
    for (GLint i = 0; i < dda.count; ++i) {
        LineFragment(lc, dda.x >> 16, dda.y >> 16, at);
        StepLineAttribs(&at);
        dda.x += dda.xStep;
        dda.y += dda.yStep;
    }
}

template <typename Form>
void RenderLine(__GLContext* gc, typename Form::Vertex* va, typename Form::Vertex* vb) {
    typename Form::Storage sa, sb;
    LineEnd a, b;
    Form::Read(gc, va, sa, &a);
    Form::Read(gc, vb, sb, &b);
    const GLint x0 = Fixed(a.x), y0 = Fixed(a.y), x1 = Fixed(b.x), y1 = Fixed(b.y);
    const long long dX = (long long)x1 - x0, dY = (long long)y1 - y0;
    const bool xMajor = std::llabs(dX) >= std::llabs(dY);
    const GLint m0 = xMajor ? x0 : y0, m1 = xMajor ? x1 : y1, n0 = xMajor ? y0 : x0;
    const long long dM = xMajor ? dX : dY, dN = xMajor ? dY : dX;
    const GLint start = InDiamond(x0, y0) ? m0 : dM > 0 ? m0 + 0x8000 : m0 - 0x8000;
    const GLint end = InDiamond(x1, y1) ? m1 : dM > 0 ? m1 + 0x8000 : m1 - 0x8000;
    const GLint first = start >> 16, last = end >> 16;
    if (first == last) {
        return;
    }
    const GLint count = last > first ? last - first : first - last;
    const GLint majorStep = last > first ? 0x10000 : -0x10000;
    const GLfloat slope = GLfloat(dN) / GLfloat(dM);
    const GLint width = gc->line.lineWidthInt > 0 ? gc->line.lineWidthInt : 1;
    // The minor offset of the first of the width parallel lines: (1 - width) / 2 pixels.
    const GLint h = ((1 - width) * 0x10000) / 2;
    const GLint majorStart = first * 0x10000 + 0x8000;
    GLint minor = GLint(std::trunc(GLdouble(majorStart - m0) * slope + h + n0));
    const GLint minorStep = GLint(std::trunc(GLfloat(majorStep) * slope));

    LineAttribs start0;
    SetupLineAttribs<Form>(gc, a, b, xMajor, &start0);
    const LineContext<Form> lc = MakeLineContext<Form>(gc, va, vb, &a, &b, false);
    const GLuint bit = gc->lineStippleBit, repeat = gc->lineStippleRepeat;
    for (GLint k = 0; k < width; ++k) {
        gc->lineStippleBit = bit;
        gc->lineStippleRepeat = repeat;
        const LineDda dda = xMajor ? LineDda{majorStart, minor, majorStep, minorStep, count}
                                   : LineDda{minor, majorStart, minorStep, majorStep, count};
        RasterizeLine(lc, dda, start0);
        minor += 0x10000;
    }
}

// ---- antialiased lines -------------------------------------------------------------------------
// The rectangle of an antialiased line: its first end, unit direction, length and half width.
struct LineRect {
    GLfloat x0, y0;
    GLfloat ux, uy;
    GLfloat len;
    GLfloat hw;
};

// The coverage of pixel (px, py): the share of its 8 x 8 samples at (px + 1/16 + i/8,
// py + 1/16 + j/8) inside the rectangle (0 <= along < length, |across| < half width); under
// LINE_STIPPLE an inside sample counts only where the pattern's bit at its distance along the
// line is set. `inside` tells whether any sample lies inside.
GLfloat AntialiasedLineCoverage(const __GLContext* gc, const LineRect& r, GLint px, GLint py,
                                GLuint bit, GLuint repeatCount, bool* inside) {
    // The samples lie within 7/16 of the pixel centre on each axis, so within 0.62 of it: a
    // centre that far outside the rectangle has no sample inside, one that far inside has all.
    constexpr GLfloat kReach = 0.625f;
    const GLfloat cx = GLfloat(px) + 0.5f - r.x0, cy = GLfloat(py) + 0.5f - r.y0;
    const GLfloat alongC = r.ux * cx + r.uy * cy, acrossC = r.uy * cx - r.ux * cy;
    const GLfloat acrossAbs = std::fabs(acrossC);
    if (acrossAbs >= r.hw + kReach || alongC < -kReach || alongC >= r.len + kReach) {
        *inside = false;
        return 0.0f;
    }
    const bool stipple = gc->enables.lineStipple;
    if (!stipple && acrossAbs + kReach < r.hw && alongC >= kReach && alongC + kReach < r.len) {
        *inside = true;
        return 1.0f;
    }
    const GLuint pattern = gc->line.lineStipplePattern;
    const GLuint repeat = StippleRepeat(gc);
    const GLuint phase = bit * repeat + repeatCount;
    GLint count = 0;
    bool any = false;
    for (GLint j = 0; j < 8; ++j) {
        const GLfloat sy = GLfloat(py) + 0.0625f + GLfloat(j) * 0.125f - r.y0;
        for (GLint i = 0; i < 8; ++i) {
            const GLfloat sx = GLfloat(px) + 0.0625f + GLfloat(i) * 0.125f - r.x0;
            const GLfloat along = r.ux * sx + r.uy * sy;
            const GLfloat across = r.uy * sx - r.ux * sy;
            if (!(along >= 0.0f && along < r.len && across > -r.hw && across < r.hw)) {
                continue;
            }
            any = true;
            if (stipple) {
                const GLuint index = (GLuint(GLint(along)) + phase) / repeat;
                if (((pattern >> (index & 15)) & 1) == 0) {
                    continue;
                }
            }
            ++count;
        }
    }
    *inside = any;
    return GLfloat(count) * 0.015625f;
}

template <typename Form>
void RenderAntialiasedLine(__GLContext* gc, typename Form::Vertex* va, typename Form::Vertex* vb) {
    typename Form::Storage sa, sb;
    LineEnd a, b;
    Form::Read(gc, va, sa, &a);
    Form::Read(gc, vb, sb, &b);
    const GLfloat dx = b.x - a.x, dy = b.y - a.y;
    if ((dx == 0.0f && dy == 0.0f) || !std::isfinite(dx) || !std::isfinite(dy)) {
        return;
    }
    const GLfloat sx = dx > 0.0f ? 1.0f : -1.0f, sy = dy > 0.0f ? 1.0f : -1.0f;
    const bool xMajor = std::fabs(dx) >= std::fabs(dy);
    const GLfloat ratio = xMajor ? std::fabs(dy / dx) : std::fabs(dx / dy);
    const GLfloat minorSlope = ratio * (xMajor ? sy : sx);
    const GLfloat angle = std::atan(ratio);
    const GLfloat c = std::cos(angle), s = std::sin(angle);
    LineRect rect;
    rect.hw = gc->line.lineWidthInUse * 0.5f;
    rect.len = std::sqrt(dx * dx + dy * dy);
    rect.ux = dx / rect.len;
    rect.uy = dy / rect.len;
    rect.x0 = a.x;
    rect.y0 = a.y;
    const GLfloat majorSpan = std::fabs(xMajor ? dx : dy) + 1.0f + (s / c) * rect.hw * 2.0f;
    // The first scan line lies one pixel beyond the rectangle's side; the others follow one pixel
    // apart across it.
    GLfloat majorStart, minorStart, majorSign, minorSign;
    if (xMajor) {
        majorStart = a.x - (rect.hw + 1.0f) * s * sx;
        minorStart = a.y + (rect.hw + 1.0f) * c * sy;
        majorSign = sx;
        minorSign = sy;
    } else {
        majorStart = a.y - (rect.hw + 1.0f) * s * sy;
        minorStart = a.x + (rect.hw + 1.0f) * c * sx;
        majorSign = sy;
        minorSign = sx;
    }
    LineAttribs start0;
    SetupLineAttribs<Form>(gc, a, b, xMajor, &start0);
    const LineContext<Form> lc = MakeLineContext<Form>(gc, va, vb, &a, &b, true);
    const bool stipple = gc->enables.lineStipple;
    const GLuint repeat = StippleRepeat(gc);
    // Every scan line starts the pattern from the same bit, its repeat count at 0.
    const GLuint bit = gc->lineStippleBit & 15, repeatCount = 0;
    const GLfloat rows = (rect.hw / c + 2.0f) * 2.0f;
    const GLint steps = GLint(std::ceil(majorSpan + 2.0f));
    const GLint across = GLint(minorSign);
    for (GLint r = 0; GLfloat(r) < rows; ++r) {
        LineAttribs at = start0;
        bool entered = false;
        // Every scan line walks the same positions from the same start, its pixels r whole pixels
        // further across: each pixel is visited once. Pixels come from floor, so positions of
        // -0.7 and 0.3 fall into different pixels.
        GLfloat major = majorStart - majorSign, minor = minorStart - minorSlope;
        for (GLint k = 0; k < steps; ++k) {
            const GLint pMajor = GLint(std::floor(major));
            const GLint pMinor = GLint(std::floor(minor)) - r * across;
            const GLint px = xMajor ? pMajor : pMinor, py = xMajor ? pMinor : pMajor;
            bool inside;
            at.coverage = AntialiasedLineCoverage(gc, rect, px, py, bit, repeatCount, &inside);
            entered = entered || inside;
            if (at.coverage > 0.0f) {
                LineFragment(lc, px, py, at);
            }
            if (entered) {
                StepLineAttribs(&at);
            }
            major += majorSign;
            minor += minorSlope;
        }
    }
    if (stipple) {
        const GLuint total = GLuint(GLint(rect.len + 0.999f)) + bit * repeat + repeatCount;
        gc->lineStippleBit = (total / repeat) & 15;
        gc->lineStippleRepeat = total % repeat;
    }
}

} // namespace

void __glSwRenderLine(__GLContext* gc, __GLGenericVertex* a, __GLGenericVertex* b) {
    RenderLine<GenericForm>(gc, a, b);
}

void __glSwRenderAntialiasedLine(__GLContext* gc, __GLGenericVertex* a, __GLGenericVertex* b) {
    RenderAntialiasedLine<GenericForm>(gc, a, b);
}

void __glSwRenderLineHw(__GLContext* gc, __GLVertex* a, __GLVertex* b) {
    RenderLine<HwForm>(gc, a, b);
}

void __glSwRenderAntialiasedLineHw(__GLContext* gc, __GLVertex* a, __GLVertex* b) {
    RenderAntialiasedLine<HwForm>(gc, a, b);
}
