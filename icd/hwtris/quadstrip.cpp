// The GL_QUAD_STRIP render procedures of the hardware path: twelve members, ten by state
// (__glHwRenderTriIndex) and two projective ones (__glHwProjectiveIndex), one body.
//
// Quad k of a batch is P0 .. P3 = vertices 2k .. 2k + 3 (n / 2 - 1 quads; the last vertex of an
// odd batch is not drawn); its outline runs P0, P1, P3, P2 and it is split along P0-P3 into
// triangle A (P3, P0, P1) and triangle B (P3, P2, P0). P3, the quad's provoking vertex, comes
// first in both and is marked; every vertex carries its own colour, so the shade model is never
// read. After a full batch of 72 (35 quads) the vertex pipeline carries the last two vertices
// into the next, which continues the strip. While no vertex since glBegin lay outside a plane
// each quad is one 200-byte packet, every vertex converted once (P2 and P3 of a quad are P0 and
// P1 of the next); otherwise each triangle is classified on its own codes (render.h).
//
// The two-sided members decide each triangle's facing (A as P0, P1, P3; B as P0, P3, P2: the
// written orders' winding) and write front or back colours. Textures with q other than 1 are
// honoured as by every other triangle family: with the projective flag set every state member
// hands the batch to the projective member of its depth, which follows the same order and clips
// through the projective clip-and-emit procedures.
#include "hwtris/render.h"

namespace {

template <GLuint V> void RenderQuadStrip(__GLContext* gc) {
    constexpr __GLHwFields F = __glHwTriMemberFields(V);
    const __GLHwViewportValues vp = __glHwViewportValues(gc);
    if constexpr (!F.projective) {
        if (gc->projectiveTexCoord) {
            RenderQuadStrip<__glHwProjectiveIndex(F.depth)>(gc);
            return;
        }
    }
    const GLint n = gc->renderCount;
    if (n < 4) {
        return;
    }
    const GLint quads = ((n & ~1) - 1) >> 1;
    const __GLVertex* const end = gc->renderFirst + 2 * quads;
    constexpr GLuint stride = sizeof(kvx::HwVertex);
    [[maybe_unused]] __GLHwFacingPoint p[4];
    if constexpr (F.twoSided) {
        p[0] = __glHwProjectVertex(&gc->renderFirst[0]);
        p[1] = __glHwProjectVertex(&gc->renderFirst[1]);
    }

    if (gc->clipCodeOr == 0) {
        [[maybe_unused]] kvx::HwVertex c[4];
        if constexpr (!F.twoSided) {
            for (int i = 0; i < 2; ++i) {
                const __GLVertex* v = &gc->renderFirst[i];
                __glHwConvertVertex<F>(v, vp, __glHwFrontColor(v), v->fog, &c[i]);
            }
        }
        for (const __GLVertex* v = gc->renderFirst; v != end; v += 2) {
            GLubyte* at = __glHwReserve(gc, kvx::ListPacketBytes(6));
            at = __glHwWriteListHeader(at, kvx::kPacketTriangleList, 6, 2);
            if constexpr (F.twoSided) {
                p[2] = __glHwProjectVertex(&v[2]);
                p[3] = __glHwProjectVertex(&v[3]);
                const bool frontA =
                    __glHwFacing(gc, &v[0], &v[1], &v[3], p[0], p[1], p[3], false) != 0;
                const bool frontB =
                    __glHwFacing(gc, &v[0], &v[3], &v[2], p[0], p[3], p[2], false) != 0;
                __glHwWriteTriangle<F>(at, vp, &v[3], &v[0], &v[1], &v[3], frontA);
                __glHwWriteTriangle<F>(at + 3 * stride, vp, &v[3], &v[2], &v[0], &v[3], frontB);
                p[0] = p[2];
                p[1] = p[3];
            } else {
                for (int i = 2; i < 4; ++i) {
                    __glHwConvertVertex<F>(&v[i], vp, __glHwFrontColor(&v[i]), v[i].fog, &c[i]);
                }
                __glHwStoreVertex<F>(at, c[3], true);
                __glHwStoreVertex<F>(at + stride, c[0], false);
                __glHwStoreVertex<F>(at + 2 * stride, c[1], false);
                __glHwStoreVertex<F>(at + 3 * stride, c[3], true);
                __glHwStoreVertex<F>(at + 4 * stride, c[2], false);
                __glHwStoreVertex<F>(at + 5 * stride, c[0], false);
                c[0] = c[2];
                c[1] = c[3];
            }
        }
        return;
    }

    const __GLHwClipEmitProc clip = __glHwClipProcFor<F>(gc);
    for (const __GLVertex* v = gc->renderFirst; v != end; v += 2) {
        GLuint orCodes = v[3].clipCode | v[0].clipCode | v[1].clipCode;
        GLuint andCodes = v[3].clipCode & v[0].clipCode & v[1].clipCode;
        bool front = true;
        if constexpr (F.twoSided) {
            p[2] = __glHwProjectVertex(&v[2]);
            p[3] = __glHwProjectVertex(&v[3]);
            front = __glHwFacing(gc, &v[0], &v[1], &v[3], p[0], p[1], p[3],
                                 __glHwNearCrossing(orCodes, andCodes)) != 0;
        }
        __glHwRenderClippedTriangle<F>(gc, vp, clip, &v[3], &v[0], &v[1], &v[3], orCodes, andCodes,
                                       front);

        orCodes = v[3].clipCode | v[2].clipCode | v[0].clipCode;
        andCodes = v[3].clipCode & v[2].clipCode & v[0].clipCode;
        if constexpr (F.twoSided) {
            front = __glHwFacing(gc, &v[0], &v[3], &v[2], p[0], p[3], p[2],
                                 __glHwNearCrossing(orCodes, andCodes)) != 0;
            p[0] = p[2];
            p[1] = p[3];
        }
        __glHwRenderClippedTriangle<F>(gc, vp, clip, &v[3], &v[2], &v[0], &v[3], orCodes, andCodes,
                                       front);
    }
}

} // namespace

const __GLHwRenderTable __glHwRenderQuadStripProcs = __glMakeFamily<__GLContextProc>(
    __glHwRenderQuadStripNames, []<GLuint V>() { return &RenderQuadStrip<V>; });
KVX_GL_REGISTER_FAMILY(__glHwRenderQuadStripProcs, "__glHwRenderQuadStrip");
