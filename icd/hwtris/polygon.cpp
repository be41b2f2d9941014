// The GL_POLYGON render procedures of the hardware path: twelve members, ten by state
// (__glHwRenderTriIndex) and two projective ones (__glHwProjectiveIndex), one body.
//
// A batch of n vertices P0 .. P(n-1) is the fan of triangles (P0, Pi, Pi+1), i = 1 .. n - 2,
// written in that order: P0, the polygon's provoking vertex, first and marked, the winding GL's.
// After a full batch the vertex pipeline carries P0 and the batch's last vertex into the next, so
// a long polygon continues without a gap. While no vertex since glBegin lay outside a plane the
// batch is one packet, each vertex converted once (the converted P0 is written n - 2 times);
// otherwise each triangle is classified on its own codes (render.h). The polygon is never
// clipped whole, and no convexity test is made.
//
// The two-sided members decide each triangle's facing and write front or back colours, so a
// vertex is converted anew for every triangle it belongs to. With the projective flag set every
// state member hands the batch to the projective member of its depth.
#include "glstate/glstate.h"
#include "hwtris/render.h"

namespace {

template <GLuint V> void RenderPolygon(__GLContext* gc) {
    constexpr __GLHwFields F = __glHwTriMemberFields(V);
    const __GLHwViewportValues vp = __glHwViewportValues(gc);
    if constexpr (!F.projective) {
        if (gc->projectiveTexCoord) {
            RenderPolygon<__glHwProjectiveIndex(F.depth)>(gc);
            return;
        }
    }
    const GLint n = gc->renderCount;
    if (n < 3) {
        return;
    }
    const __GLVertex* p = gc->renderFirst;
    constexpr GLuint stride = sizeof(kvx::HwVertex);
    [[maybe_unused]] __GLHwFacingPoint p0Projected{}, previous{}, next{};
    if constexpr (F.twoSided) {
        p0Projected = __glHwProjectVertex(&p[0]);
        previous = __glHwProjectVertex(&p[1]);
    }

    if (gc->clipCodeOr == 0) {
        const GLuint vertices = 3 * GLuint(n - 2);
        GLubyte* at = __glHwReserve(gc, kvx::ListPacketBytes(vertices));
        at = __glHwWriteListHeader(at, kvx::kPacketTriangleList, vertices, GLuint(n - 2));
        if constexpr (F.twoSided) {
            for (GLint i = 1; i <= n - 2; ++i, at += 3 * stride) {
                next = __glHwProjectVertex(&p[i + 1]);
                const bool front = __glHwFacing(gc, &p[0], &p[i], &p[i + 1], p0Projected, previous,
                                                next, false) != 0;
                __glHwWriteTriangle<F>(at, vp, &p[0], &p[i], &p[i + 1], &p[0], front);
                previous = next;
            }
        } else {
            kvx::HwVertex first, held;
            __glHwConvertVertex<F>(&p[0], vp, __glHwFrontColor(&p[0]), p[0].fog, &first);
            __glHwConvertVertex<F>(&p[1], vp, __glHwFrontColor(&p[1]), p[1].fog, &held);
            for (GLint i = 1; i <= n - 2; ++i, at += 3 * stride) {
                __glHwStoreVertex<F>(at, first, true);
                __glHwStoreVertex<F>(at + stride, held, false);
                __glHwConvertVertex<F>(&p[i + 1], vp, __glHwFrontColor(&p[i + 1]), p[i + 1].fog,
                                       &held);
                __glHwStoreVertex<F>(at + 2 * stride, held, false);
            }
        }
        return;
    }

    const __GLHwClipEmitProc clip = __glHwClipProcFor<F>(gc);
    for (GLint i = 1; i <= n - 2; ++i) {
        const __GLVertex* a = &p[0];
        const __GLVertex* b = &p[i];
        const __GLVertex* c = &p[i + 1];
        const GLuint orCodes = a->clipCode | b->clipCode | c->clipCode;
        const GLuint andCodes = a->clipCode & b->clipCode & c->clipCode;
        bool front = true;
        if constexpr (F.twoSided) {
            next = __glHwProjectVertex(c);
            front = __glHwFacing(gc, a, b, c, p0Projected, previous, next,
                                 __glHwNearCrossing(orCodes, andCodes)) != 0;
            previous = next;
        }
        __glHwRenderClippedTriangle<F>(gc, vp, clip, a, b, c, a, orCodes, andCodes, front);
    }
}

} // namespace

const __GLHwRenderTable __glHwRenderPolygonProcs = __glMakeFamily<__GLContextProc>(
    __glHwRenderPolygonNames, []<GLuint V>() { return &RenderPolygon<V>; });
KVX_GL_REGISTER_FAMILY(__glHwRenderPolygonProcs, "__glHwRenderPolygon");
