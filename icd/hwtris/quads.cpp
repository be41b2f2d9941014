// The GL_QUADS render procedures of the hardware path: twelve members, ten by state
// (__glHwRenderTriIndex) and two projective ones (__glHwProjectiveIndex), one body.
//
// Every four vertices V0 .. V3 of the batch are a quad (trailing ones are ignored), drawn as
// triangle 1 (V0, V1, V2) and triangle 2 (V3, V0, V2), both in the quad's winding. V3 is the
// quad's provoking vertex: triangle 2 starts with it, and under GL_FLAT the first vertex of
// triangle 1 carries V3's colour (only the colour: its position, fog and texture stay V0's). Both
// first vertices are marked. While no vertex since glBegin lay outside a plane each quad is one
// 200-byte packet; otherwise each triangle is classified on its own codes (render.h), so even a
// quad wholly inside becomes two 104-byte packets.
//
// The two-sided members decide the facing of each triangle (triangle 2 in the cyclic order
// V0, V2, V3) and write front or back colours; with the projective flag set every state member
// hands the batch to the projective member of its depth.
#include "glstate/glstate.h"
#include "hwtris/render.h"

namespace {

template <GLuint V> void RenderQuads(__GLContext* gc) {
    constexpr __GLHwFields F = __glHwTriMemberFields(V);
    const __GLHwViewportValues vp = __glHwViewportValues(gc);
    if constexpr (!F.projective) {
        if (gc->projectiveTexCoord) {
            RenderQuads<__glHwProjectiveIndex(F.depth)>(gc);
            return;
        }
    }
    const GLint n = gc->renderCount;
    if (n < 4) {
        return;
    }
    const __GLVertex* const end = gc->renderFirst + (n & ~3);
    const bool flat = gc->lighting.shadeModel == GL_FLAT;
    constexpr GLuint stride = sizeof(kvx::HwVertex);

    if (gc->clipCodeOr == 0) {
        for (const __GLVertex* v = gc->renderFirst; v != end; v += 4) {
            GLubyte* at = __glHwReserve(gc, kvx::ListPacketBytes(6));
            at = __glHwWriteListHeader(at, kvx::kPacketTriangleList, 6, 2);
            if constexpr (F.twoSided) {
                const __GLHwFacingPoint p0 = __glHwProjectVertex(&v[0]);
                const __GLHwFacingPoint p1 = __glHwProjectVertex(&v[1]);
                const __GLHwFacingPoint p2 = __glHwProjectVertex(&v[2]);
                const __GLHwFacingPoint p3 = __glHwProjectVertex(&v[3]);
                const bool front1 = __glHwFacing(gc, &v[0], &v[1], &v[2], p0, p1, p2, false) != 0;
                const bool front2 = __glHwFacing(gc, &v[0], &v[2], &v[3], p0, p2, p3, false) != 0;
                __glHwWriteTriangle<F>(at, vp, &v[0], &v[1], &v[2], flat ? &v[3] : &v[0], front1);
                __glHwWriteTriangle<F>(at + 3 * stride, vp, &v[3], &v[0], &v[2], &v[3], front2);
            } else {
                kvx::HwVertex c[4];
                for (int i = 0; i < 4; ++i) {
                    __glHwConvertVertex<F>(&v[i], vp, __glHwFrontColor(&v[i]), v[i].fog, &c[i]);
                }
                // Triangle 1's first vertex: V0 with the provoking colour.
                kvx::HwVertex first = c[0];
                if (flat) {
                    std::memcpy(&first.blue, &c[3].blue, 4);
                }
                __glHwStoreVertex<F>(at, first, true);
                __glHwStoreVertex<F>(at + stride, c[1], false);
                __glHwStoreVertex<F>(at + 2 * stride, c[2], false);
                __glHwStoreVertex<F>(at + 3 * stride, c[3], true);
                __glHwStoreVertex<F>(at + 4 * stride, c[0], false);
                __glHwStoreVertex<F>(at + 5 * stride, c[2], false);
            }
        }
        return;
    }

    const __GLHwClipEmitProc clip = __glHwClipProcFor<F>(gc);
    for (const __GLVertex* v = gc->renderFirst; v != end; v += 4) {
        [[maybe_unused]] __GLHwFacingPoint p[4];
        if constexpr (F.twoSided) {
            for (int i = 0; i < 4; ++i) {
                p[i] = __glHwProjectVertex(&v[i]);
            }
        }
        const __GLVertex* provoking = flat ? &v[3] : &v[0];
        GLuint orCodes = v[0].clipCode | v[1].clipCode | v[2].clipCode;
        GLuint andCodes = v[0].clipCode & v[1].clipCode & v[2].clipCode;
        bool front = true;
        if constexpr (F.twoSided) {
            front = __glHwFacing(gc, &v[0], &v[1], &v[2], p[0], p[1], p[2],
                                 __glHwNearCrossing(orCodes, andCodes)) != 0;
        }
        __glHwRenderClippedTriangle<F>(gc, vp, clip, &v[0], &v[1], &v[2], provoking, orCodes,
                                       andCodes, front);

        orCodes = v[3].clipCode | v[0].clipCode | v[2].clipCode;
        andCodes = v[3].clipCode & v[0].clipCode & v[2].clipCode;
        if constexpr (F.twoSided) {
            front = __glHwFacing(gc, &v[0], &v[2], &v[3], p[0], p[2], p[3],
                                 __glHwNearCrossing(orCodes, andCodes)) != 0;
        }
        __glHwRenderClippedTriangle<F>(gc, vp, clip, &v[3], &v[0], &v[2], &v[3], orCodes, andCodes,
                                       front);
    }
}

} // namespace

const __GLHwRenderTable __glHwRenderQuadsProcs = __glMakeFamily<__GLContextProc>(
    __glHwRenderQuadsNames, []<GLuint V>() { return &RenderQuads<V>; });
KVX_GL_REGISTER_FAMILY(__glHwRenderQuadsProcs, "__glHwRenderQuads");
