// The GL_POINTS render procedures of the hardware path: every point an aliased, axis-aligned
// square of whole pixels, written as two triangles of a triangle-list packet.
//
// Sixteen members, one body: by DEPTH_TEST (z), texturing (rhw, s, t), FOG (the fog byte) and
// distance attenuation (how the edge is found). The plain members take the integer point size
// and its corner offsets from the point state and move the square by the sub-pixel offsets of its
// size; the attenuated members size each point from its clip z. A batch wholly inside the view
// volume is one packet; any other batch writes one 200-byte packet per point inside and drops
// every point with a clip code (points are never clipped). With culling on, the cull-mode word is
// set to "no culling" around the batch, in the shadow too, so a flush inside the batch opens the
// next buffer with culling still off and both triangles of every square are drawn whatever their
// winding.
//
// The procedures only read the batch and the point state: GL_FRONT_AND_BACK's second pass writes
// the same bytes as the first.
#include <algorithm>
#include <cmath>

#include "hwpoints/hwpoints.h"
#include "hwtris/hwvertex.h"
#include "spine/hw/hwcontext.h"

namespace {

// The sub-pixel offsets of the square by integer size (entry 0 unused). They put the square's
// pixel centres where the chip's sampling of a size-i square covers the i x i pixels nearest the
// point: sizes 2, 6 and 8 move on both axes, 4 and 10 on y only, odd sizes not at all.
constexpr GLfloat __glHwPointOffsetX[11] = {0.0f, 0.0f, 0.5f, 0.0f, 0.0f, 0.0f,
                                            0.5f, 0.0f, 0.5f, 0.0f, 0.0f};
constexpr GLfloat __glHwPointOffsetY[11] = {0.0f, 0.0f, 0.5f, 0.0f, 0.5f, 0.0f,
                                            0.5f, 0.0f, 0.5f, 0.0f, 0.5f};
constexpr GLint kLargestPoint = 10;

constexpr GLuint kVerticesPerPoint = 6;
constexpr GLuint kPointPacketBytes = kvx::ListPacketBytes(kVerticesPerPoint); // 200
static_assert(kPointPacketBytes == 200);

// Sets bits 1..0 of the cull-mode word in the shadow and appends the word.
void WriteCullBits(__GLContext* gc, GLuint bits) {
    __GLHwContext* hw = gc->hwContext;
    hw->shadow.cull = (hw->shadow.cull & ~3u) | bits;
    __glHwWriteWord(gc, hw->shadow.cull);
}

// The per-call terms of a square's corners: offsets from the point's window position.
struct Corners {
    GLfloat xa, xb, ya, yb;
};

// Plain members: the integer size's corner offsets moved by its sub-pixel offsets, once per call.
Corners PlainCorners(const __GLPointState& point) {
    // The point state keeps the size within 1..10; the index is held there so that a size from
    // anywhere else can never read past the tables.
    const GLint i = std::clamp(point.pointSizeInt, 1, kLargestPoint);
    const GLfloat* half = point.pointHalfExtents; // left, right, lower, upper
    return {__glHwPointOffsetX[i] + half[0], __glHwPointOffsetX[i] + half[1],
            half[3] - __glHwPointOffsetY[i], half[2] - __glHwPointOffsetY[i]};
}

// Attenuated members: the terms the per-point size needs, once per call.
struct Attenuation {
    GLfloat size; // the integer point size
    GLfloat a, b, c;
    GLfloat minimum, maximum;
};

Attenuation AttenuationTerms(const __GLPointState& point) {
    const GLfloat* k = point.pointDistanceAttenuation;
    return {GLfloat(point.pointSizeInt), k[0], k[1], k[2], point.pointSizeMinExt,
            point.pointSizeMaxExt};
}

// Half the edge of an attenuated square at clip z d: the size i / sqrt(|a + b d + c d^2|) held
// to [minimum, maximum] (a size that is not a number, from a NaN coefficient or a 0 / 0, takes
// the minimum; a zero denominator gives infinity and so the maximum), rounded to whole pixels.
GLfloat AttenuatedHalfEdge(const Attenuation& at, GLfloat d) {
    GLfloat s = at.size * std::sqrt(std::fabs(1.0f / ((d * d) * at.c + d * at.b + at.a)));
    if (!(s >= at.minimum)) {
        s = at.minimum;
    } else if (s > at.maximum) {
        s = at.maximum;
    }
    // s lies within 0.5..10 here: the conversion cannot leave the integer range.
    return GLfloat(GLint(s + 0.5f)) * 0.5f;
}

// The six vertices of one square, triangles (x0, y0) (x0, y1) (x1, y1) and (x0, y0) (x1, y1)
// (x1, y0) sharing the diagonal; every vertex carries the point's attributes.
template <__GLHwFields F>
GLubyte* WriteSquare(GLubyte* at, kvx::HwVertex& staged, GLfloat x0, GLfloat x1, GLfloat y0,
                     GLfloat y1) {
    const GLfloat xs[kVerticesPerPoint] = {x0, x0, x1, x0, x1, x1};
    const GLfloat ys[kVerticesPerPoint] = {y0, y1, y1, y0, y1, y0};
    for (GLuint k = 0; k < kVerticesPerPoint; ++k) {
        staged.x = xs[k];
        staged.y = ys[k];
        __glHwStoreVertex<F>(at, staged, false);
        at += sizeof(kvx::HwVertex);
    }
    return at;
}

template <GLuint V> void RenderPoints(__GLContext* gc) {
    constexpr bool kDepth = (V & 8) != 0;
    constexpr bool kTex = (V & 4) != 0;
    constexpr bool kFog = (V & 2) != 0;
    constexpr bool kAttenuated = (V & 1) != 0;
    static_assert(__glHwRenderPointsIndex(kDepth, kTex, kFog, kAttenuated) == V);
    constexpr __GLHwFields F{kDepth, kTex, kFog, false, false};

    const GLint n = gc->renderCount;
    if (n <= 0) {
        return;
    }
    const __GLHwViewportValues viewport = __glHwViewportValues(gc);
    Corners corners{};
    Attenuation attenuation{};
    if constexpr (kAttenuated) {
        attenuation = AttenuationTerms(gc->point);
    } else {
        corners = PlainCorners(gc->point);
    }
    const auto writePoint = [&](GLubyte* at, const __GLVertex* v) {
        kvx::HwVertex staged;
        __glHwConvertVertex<F>(v, viewport, __glHwFrontColor(v), v->fog, &staged);
        const GLfloat x = staged.x;
        const GLfloat y = staged.y;
        if constexpr (kAttenuated) {
            const GLfloat h = AttenuatedHalfEdge(attenuation, v->z);
            return WriteSquare<F>(at, staged, x - h, x + h, y + h, y - h);
        } else {
            return WriteSquare<F>(at, staged, x + corners.xa, x + corners.xb, y + corners.ya,
                                  y + corners.yb);
        }
    };

    const bool cullGuard = gc->hwContext->mirrors.cullEnable != 0;
    const GLuint cullBits = gc->hwContext->shadow.cull & 3u;
    if (cullGuard) {
        WriteCullBits(gc, 1); // no culling
    }
    const __GLVertex* v = gc->renderFirst;
    if (gc->clipCodeOr == 0) {
        const GLuint count = GLuint(n);
        GLubyte* at = __glHwReserve(gc, count * kVerticesPerPoint * sizeof(kvx::HwVertex) +
                                            sizeof(kvx::HwPacketHeader));
        at = __glHwWriteListHeader(at, kvx::kPacketTriangleList, count * kVerticesPerPoint,
                                   2 * count);
        for (GLint k = 0; k < n; ++k) {
            at = writePoint(at, v + k);
        }
    } else {
        for (GLint k = 0; k < n; ++k) {
            if (v[k].clipCode != 0) {
                continue; // outside: dropped whole, never clipped
            }
            GLubyte* at = __glHwReserve(gc, kPointPacketBytes);
            writePoint(__glHwWriteListHeader(at, kvx::kPacketTriangleList, kVerticesPerPoint, 2),
                       v + k);
        }
    }
    if (cullGuard) {
        WriteCullBits(gc, cullBits);
    }
}

} // namespace

const __GLFamilyTable<__GLContextProc, 16> __glHwRenderPointsProcs =
    __glMakeFamily<__GLContextProc>(__glHwRenderPointsNames,
                                    []<GLuint V>() { return &RenderPoints<V>; });
KVX_GL_REGISTER_FAMILY(__glHwRenderPointsProcs, "__glHwRenderPoints");
