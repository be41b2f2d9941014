// The software clip of one triangle of a hardware-path batch whose clip codes are mixed: the
// triangle is cut by the one clipper (hwtris/clip.h) against every plane its clip-code OR names,
// eye-space planes (user planes, then the scissor planes) first, then the view volume's, each
// lowest bit first; what is left is projected through the active viewport (the software viewport
// while a fallback draws), held on the viewport's rectangle, and drawn as a fan of triangles
// (p0, pi, pi+1) through the software set-up slot with the provoking vertex handed in.
//
// All working storage is the call's own: the new vertices (two for each of the 16 planes, 32),
// the two pointer lists and the window positions (a triangle gains at most one vertex per plane,
// so at most 19). A triangle cut by every plane is drawn whole; nothing is taken from the heap and
// contexts on several threads share nothing.
#include "hwtris/clip.h"
#include "glstate/glstate.h"
#include "hwtris/hwvertex.h"
#include "swrast/swrast.h"

namespace {

constexpr int kPlanes = 6 + __GL_EYE_CLIP_PLANES;
constexpr int kPoolVertices = 2 * kPlanes;
constexpr int kMaxVertices = 3 + kPlanes;

// new = inside + t x (outside - inside) over four floats.
inline void Lerp4(GLfloat* out, const GLfloat* outside, const GLfloat* inside, GLfloat t) {
    for (int i = 0; i < 4; ++i) {
        out[i] = inside[i] + t * (outside[i] - inside[i]);
    }
}

} // namespace

void __glSwClipPolygonHw(__GLContext* gc, __GLVertex* a, __GLVertex* b, __GLVertex* c,
                         GLuint clipCodeOr, __GLVertex* provoking) {
    __GLVertex poolRecords[kPoolVertices];
    __GLClipPool<__GLVertex> pool{poolRecords, poolRecords + kPoolVertices};
    __GLVertex* lists[2][kMaxVertices];
    __GLVertex* first[3] = {a, b, c};
    __GLVertex* const* polygon = first;
    GLint n = 3;
    int next = 0;

    const __GLHwClipInterpProc interp = gc->hwPolygonClipInterp;
    // A back-facing triangle of a two-sided lit context is drawn in its back colours: new vertices
    // carry them too.
    const bool backColors = gc->enables.lighting && gc->lighting.twoSide;
    auto clip = [&](auto distance, bool eyePlane) {
        __GLVertex** out = lists[next];
        n = __glClipPolygonToPlane(
            polygon, n, out, pool, distance,
            [interp, eyePlane, backColors](__GLVertex* made, const __GLVertex* outside,
                                           const __GLVertex* inside, GLfloat t, bool) {
                interp(made, outside, inside, t);
                if (eyePlane) {
                    // The next eye-space plane measures the new vertex too.
                    Lerp4(&made->eyeX, &outside->eyeX, &inside->eyeX, t);
                }
                if (backColors) {
                    Lerp4(&made->backR, &outside->backR, &inside->backR, t);
                }
            });
        polygon = out;
        next ^= 1;
        return n >= 3;
    };
    for (GLuint bits = (clipCodeOr >> __GL_CLIP_EYE_SHIFT) & __GL_CLIP_EYE_BITS, i = 0; bits != 0;
         bits >>= 1, ++i) {
        if ((bits & 1) == 0) {
            continue;
        }
        const GLfloat* plane = gc->eyeClipPlanes[i];
        if (!clip(
                [plane](const __GLVertex* v) {
                    return __glClipDistance(plane, v->eyeX, v->eyeY, v->eyeZ, v->eyeW);
                },
                true)) {
            return;
        }
    }
    for (GLuint bits = clipCodeOr & __GL_CLIP_FRUSTUM_BITS, i = 0; bits != 0; bits >>= 1, ++i) {
        if ((bits & 1) == 0) {
            continue;
        }
        const GLfloat* plane = gc->frustumClipPlanes[i];
        if (!clip(
                [plane](const __GLVertex* v) {
                    return __glClipDistance(plane, v->x, v->y, v->z, v->w);
                },
                false)) {
            return;
        }
    }

    // Window positions, x and y held on the viewport's rectangle: a vertex made on a plane may
    // round a step beyond it. With fog the fog value of every vertex is worked out again from its
    // eye z, in hardware units as the vertices carry it.
    const __GLViewport* vp = gc->viewport;
    const GLfloat xMin = vp->xOffset - vp->xScale, xMax = vp->xOffset + vp->xScale;
    const GLfloat yMin = vp->yOffset - vp->yScale, yMax = vp->yOffset + vp->yScale;
    const bool fog = gc->enables.fog;
    GLfloat windows[kMaxVertices][4];
    for (GLint i = 0; i < n; ++i) {
        __GLVertex* v = polygon[i];
        GLfloat* w = windows[i];
        if (__builtin_bit_cast(GLuint, v->w) == 0x3F800000u) {
            w[0] = v->x * vp->xScale + vp->xOffset;
            w[1] = v->y * vp->yScale + vp->yOffset;
            w[2] = v->z * vp->zScale + vp->zOffset;
            w[3] = 1.0f;
        } else {
            const GLfloat r = 1.0f / v->w;
            w[0] = v->x * vp->xScale * r + vp->xOffset;
            w[1] = v->y * vp->yScale * r + vp->yOffset;
            w[2] = v->z * vp->zScale * r + vp->zOffset;
            w[3] = r;
        }
        w[0] = w[0] < xMin ? xMin : w[0] > xMax ? xMax : w[0];
        w[1] = w[1] < yMin ? yMin : w[1] > yMax ? yMax : w[1];
        if (fog) {
            v->fog = __glHwClipFog(gc, v->eyeZ);
        }
    }
    const __GLHwSetupProc setup = gc->fallbackSetupProc;
    for (GLint i = 1; i <= n - 2; ++i) {
        setup(gc, polygon[0], polygon[i], polygon[i + 1], windows[0], windows[i], windows[i + 1],
              provoking);
    }
}
