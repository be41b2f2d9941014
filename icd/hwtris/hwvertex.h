// The one writer of the chip's vertex: how a batch __GLVertex becomes a kvx::HwVertex of a
// primitive packet, for every render procedure of the hardware path (points, lines, triangles,
// strips, fans, quads, polygons, their clipped pieces) and the list executors.
//
// A writer is a template over its field set (__GLHwFields: depth, texture, fog, two-sided,
// projective), resolved when the picker chooses the procedure, so the per-vertex code tests no
// state. It converts in two steps: __glHwConvertVertex computes the fields of the set into a
// local kvx::HwVertex, and __glHwStoreVertex copies exactly those fields into the packet. Every
// other byte of the packet vertex (the fields the set leaves out and always bytes 20-22) keeps
// what the DMA buffer held there: a packet is never cleared. A converted vertex that is written
// several times (the first vertex of a clipped polygon's fan) is kept in its local form and stored
// again, so it too writes only its fields.
//
// Arithmetic: single precision by type (the build keeps every float operation in SSE single
// precision and never contracts), colour and fog bytes rounded to nearest with ties to even by the
// rounding mode the End procedures put in force around every render procedure.
//
// Room: a writer reserves a whole packet with __glHwReserve before it writes any byte of it
// (kvx::ListPacketBytes(vertices)), fills the header with __glHwWriteListHeader and the vertices
// after it.
#pragma once

#include <bit>
#include <cmath>
#include <cstring>
#include <emmintrin.h>

#include "IcdTypes.h"
#include "kvx/packets.h"
#include "spine/hw/hwcontext.h"

// ---- colour and fog bytes ---------------------------------------------------------------------
// A colour channel or fog value (0..255 units) as a packet byte: rounded to nearest, ties to even,
// below 0 gives 0, above 255 gives 255, NaN gives 0 (so 254.5 gives 254, 255.5 gives 255, 1e9 and
// +infinity give 255, -infinity 0). The clamp comes first, in float, so the conversion only ever
// sees a value in [0, 255]; cvtss2si rounds by MXCSR, round to nearest under the End procedures.
inline GLubyte __glHwColorByte(GLfloat v) {
    v = v > 0.0f ? v : 0.0f; // NaN and negative values give 0
    v = v < 255.0f ? v : 255.0f;
    return static_cast<GLubyte>(_mm_cvtss_si32(_mm_set_ss(v)));
}

// The four colour bytes of `rgba` (r, g, b, a; four consecutive floats) as the packet's colour
// word 0xAARRGGBB, each channel converted as __glHwColorByte converts it: max and min keep the
// scalar form's NaN and saturation rule lane by lane, and cvtps2dq rounds by MXCSR as cvtss2si
// does. One word, so a vertex's colour is stored and read back with single 4-byte moves.
inline GLuint __glHwColorWord(const GLfloat* rgba) {
    __m128 v = _mm_loadu_ps(rgba);
    v = _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 0, 1, 2)); // b, g, r, a
    v = _mm_max_ps(v, _mm_setzero_ps());               // v > 0 ? v : 0 (NaN gives 0)
    v = _mm_min_ps(v, _mm_set1_ps(255.0f));            // v < 255 ? v : 255
    const __m128i words = _mm_cvtps_epi32(v);
    const __m128i halves = _mm_packs_epi32(words, words);
    return GLuint(_mm_cvtsi128_si32(_mm_packus_epi16(halves, halves)));
}

// ---- the field set ------------------------------------------------------------------------------
// What a writer puts into each vertex. x, y and the four colour bytes are always written.
struct __GLHwFields {
    bool depth;      // z
    bool texture;    // rhw, s, t
    bool fog;        // the fog byte
    bool twoSided;   // rhw, s, t and the fog byte whatever texture and fog say; colour chosen per
                     // primitive (front or back) by the caller
    bool projective; // rhw = q / w, s / q, t / q and the fog byte
    // Clamp window x and y to the viewport rectangle (the clip-and-emit procedures).
    bool clamp = false;

    constexpr bool WritesTexture() const { return texture || twoSided || projective; }
    constexpr bool WritesFog() const { return fog || twoSided || projective; }
};

// The triangle variants by index (__glHwRenderTriIndex): 5 x depth + (4 two-sided, else
// 2 x texture + fog).
constexpr __GLHwFields __glHwTriFields(GLuint v) {
    const bool depth = v >= 5;
    const GLuint rest = v % 5;
    return {depth, rest == 2 || rest == 3, rest == 1 || rest == 3, rest == 4, false};
}
// The projective variants, without and with depth.
constexpr __GLHwFields __glHwProjectiveFields(bool depth) {
    return {depth, true, true, false, true};
}

// ---- the viewport
// -------------------------------------------------------------------------------- The six values
// of the active viewport record a writer reads once per call, and the clamp rectangle of the
// clip-and-emit procedures: window x from xOffset - xScale to xOffset + xScale, window y from
// yOffset + yScale to yOffset - yScale (the hardware y scale is negative).
struct __GLHwViewportValues {
    GLfloat xScale, xOffset, yScale, yOffset, zScale, zOffset;
    GLfloat xLow, xHigh, yLow, yHigh;
};

inline __GLHwViewportValues __glHwViewportValues(const __GLContext* gc) {
    const __GLViewport* vp = gc->viewport;
    return {vp->xScale,
            vp->xOffset,
            vp->yScale,
            vp->yOffset,
            vp->zScale,
            vp->zOffset,
            vp->xOffset - vp->xScale,
            vp->xOffset + vp->xScale,
            vp->yOffset + vp->yScale,
            vp->yOffset - vp->yScale};
}

// ---- conversion
// ------------------------------------------------------------------------------------ Computes the
// fields of F for `v` into `out`, the colour from `rgba` (the vertex's front r, g, b, a or its back
// colour; four consecutive floats). `fog` is the fog value to convert (the vertex's, or the one a
// clip-and-emit procedure recomputed).
template <__GLHwFields F>
inline void __glHwConvertVertex(const __GLVertex* v, const __GLHwViewportValues& vp,
                                const GLfloat* rgba, GLfloat fog, kvx::HwVertex* out) {
    const GLfloat r = 1.0f / v->w;
    GLfloat x = v->x * r * vp.xScale + vp.xOffset;
    GLfloat y = v->y * r * vp.yScale + vp.yOffset;
    if constexpr (F.clamp) {
        // Written so that NaN ends as the lower bound.
        if (!(x >= vp.xLow)) {
            x = vp.xLow;
        } else if (x > vp.xHigh) {
            x = vp.xHigh;
        }
        if (y > vp.yHigh) {
            y = vp.yHigh;
        } else if (!(y >= vp.yLow)) {
            y = vp.yLow;
        }
    }
    out->x = x;
    out->y = y;
    if constexpr (F.depth) {
        out->z = v->z * r * vp.zScale + vp.zOffset;
    }
    if constexpr (F.projective) {
        out->rhw = v->q * r;
        out->s = v->s / v->q;
        out->t = v->t / v->q;
    } else if constexpr (F.WritesTexture()) {
        out->rhw = r;
        out->s = v->s; // copied bit for bit
        out->t = v->t;
    }
    const GLuint colour = __glHwColorWord(rgba);
    std::memcpy(&out->blue, &colour, 4);
    if constexpr (F.WritesFog()) {
        out->fog = __glHwColorByte(fog);
    }
}

// Copies the fields of F from a converted vertex into the packet at `dst`; `mark` sets the
// first-vertex mark on the stored x.
template <__GLHwFields F>
inline void __glHwStoreVertex(GLubyte* dst, const kvx::HwVertex& in, bool mark) {
    auto* out = reinterpret_cast<kvx::HwVertex*>(dst);
    GLuint xBits = std::bit_cast<GLuint>(in.x);
    if (mark) {
        xBits = kvx::MarkedX(xBits);
    }
    std::memcpy(&out->x, &xBits, 4);
    out->y = in.y;
    if constexpr (F.depth) {
        out->z = in.z;
    }
    if constexpr (F.WritesTexture()) {
        out->rhw = in.rhw;
        out->s = in.s;
        out->t = in.t;
    }
    // The four colour bytes as one word: 0xAARRGGBB.
    std::memcpy(&out->blue, &in.blue, 4);
    if constexpr (F.WritesFog()) {
        out->fog = in.fog;
    }
}

// Converts and stores in one step, the colour from `rgba`.
template <__GLHwFields F>
inline void __glHwWriteVertex(GLubyte* dst, const __GLVertex* v, const __GLHwViewportValues& vp,
                              const GLfloat* rgba, bool mark) {
    kvx::HwVertex local;
    __glHwConvertVertex<F>(v, vp, rgba, v->fog, &local);
    __glHwStoreVertex<F>(dst, local, mark);
}

// The front and back colours of a batch vertex as __glHwConvertVertex takes them.
inline const GLfloat* __glHwFrontColor(const __GLVertex* v) {
    return &v->r;
}
inline const GLfloat* __glHwBackColor(const __GLVertex* v) {
    return &v->backR;
}

// ---- packets
// ---------------------------------------------------------------------------------------- Writes
// the two header words of a list packet of `vertices` vertices and `primitives` primitives at `at`,
// and answers where the first vertex goes.
inline GLubyte* __glHwWriteListHeader(GLubyte* at, GLuint type, GLuint vertices,
                                      GLuint primitives) {
    const kvx::HwPacketHeader header{kvx::ListHeaderWord(type, vertices), primitives - 1};
    std::memcpy(at, &header, sizeof header);
    return at + sizeof header;
}

// ---- fog of a clipped vertex
// ------------------------------------------------------------------------ The fog value (the GL
// fog factor times the fog scale) of a vertex at eye z `eyeZ`, recomputed by the clippers for the
// vertices they create and emit; the formula of the hardware vertex procedures. e is Euler's number
// rounded to single precision.
inline GLfloat __glHwClipFog(const __GLContext* gc, GLfloat eyeZ) {
    constexpr GLdouble kE = 2.7182817459106445;
    const GLfloat z = eyeZ < 0.0f ? -eyeZ : eyeZ; // -0.0 stays as it is
    const __GLFogState& fog = gc->fog;
    switch (fog.fogMode) {
    case GL_LINEAR: {
        if (!(fog.fogEnd != fog.fogStart)) {
            return 0.0f; // equal or unordered
        }
        const GLfloat f = (fog.fogEnd - z) / (fog.fogEnd - fog.fogStart);
        if (f < 0.0f) {
            return 0.0f;
        }
        return f > 1.0f ? gc->fogScale : gc->fogScale * f;
    }
    case GL_EXP:
        return gc->fogScale * static_cast<GLfloat>(std::pow(kE, -(fog.fogDensity * z)));
    case GL_EXP2:
        return gc->fogScale *
               static_cast<GLfloat>(std::pow(kE, -(fog.fogDensity * fog.fogDensity * z * z)));
    default:
        return 0.0f;
    }
}
