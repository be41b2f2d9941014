// What the triangle-type render procedures of the hardware path share beyond the vertex writer:
// the field set of a member of a twelve-entry family, the projection and facing tests of the
// two-sided members, their back-colour copies, and the per-triangle step of a batch whose
// clip-code OR is not zero (one 104-byte packet, dropped, or handed to a clip-and-emit procedure).
//
// Every family built on this writes each triangle starting with the vertex that carries the
// triangle's provoking colour, marked, in an order that keeps the triangle's winding.
#pragma once

#include "hwtris/clip.h"
#include "hwtris/hwtris.h"
#include "hwtris/hwvertex.h"

// Member v of a family of ten state members (__glHwRenderTriIndex) and two projective ones
// (__glHwProjectiveIndex).
constexpr __GLHwFields __glHwTriMemberFields(GLuint v) {
    return v >= __GL_HW_PROJECTIVE ? __glHwProjectiveFields(v == __GL_HW_PROJECTIVE + 1)
                                   : __glHwTriFields(v);
}

// The clip-and-emit procedure a member hands crossing triangles to: the projective members call
// the projective clip procedure of their depth, the others the context's slot.
template <__GLHwFields F> inline __GLHwClipEmitProc __glHwClipProcFor(const __GLContext* gc) {
    if constexpr (F.projective) {
        return __glHwClipProcs[__glHwProjectiveIndex(F.depth)].proc;
    } else {
        return gc->hwClipPolygonProc;
    }
}

// The projected position of a vertex for the facing tests.
inline __GLHwFacingPoint __glHwProjectVertex(const __GLVertex* v) {
    return __glHwProjectForFacing(v->x, v->y, v->w);
}

// Front (1) or back (0) for the triangle (a, b, c) in GL order with its projected positions;
// `nearCrossing` (a vertex behind the near plane, no plane common to all three) takes the test
// that clips the triangle against the near plane first.
inline GLubyte __glHwFacing(const __GLContext* gc, const __GLVertex* a, const __GLVertex* b,
                            const __GLVertex* c, const __GLHwFacingPoint& pa,
                            const __GLHwFacingPoint& pb, const __GLHwFacingPoint& pc,
                            bool nearCrossing) {
    const GLenum frontFace = gc->polygon.frontFaceMode;
    if (nearCrossing) {
        const GLfloat clip[12] = {a->x, a->y, a->z, a->w, b->x, b->y,
                                  b->z, b->w, c->x, c->y, c->z, c->w};
        return __glHwTriangleFrontFacingClipped(gc, frontFace, clip);
    }
    return __glHwTriangleFrontFacing(frontFace, &pa, &pb, &pc);
}

// Whether a triangle with these codes takes the near-plane facing test.
inline bool __glHwNearCrossing(GLuint orCodes, GLuint andCodes) {
    return (orCodes & __GL_CLIP_NEAR) != 0 && andCodes == 0;
}

// The colour a vertex is written with: its front colour on a front-facing triangle, else its
// back colour.
inline const GLfloat* __glHwFacingColor(const __GLVertex* v, bool front) {
    return front ? __glHwFrontColor(v) : __glHwBackColor(v);
}

// A whole copy of `v` whose front colour is the back colour of `colorFrom`.
inline void __glHwBackCopy(__GLVertex* copy, const __GLVertex* v, const __GLVertex* colorFrom) {
    *copy = *v;
    copy->r = colorFrom->backR;
    copy->g = colorFrom->backG;
    copy->b = colorFrom->backB;
    copy->a = colorFrom->backA;
}

// Writes the three vertices of one triangle at `at`: `first` marked, with the colour of
// `provoking` (its own, or the provoking vertex's under GL_FLAT), `second` and `third` with
// their own; front or back colours by `front`.
template <__GLHwFields F>
inline void __glHwWriteTriangle(GLubyte* at, const __GLHwViewportValues& vp,
                                const __GLVertex* first, const __GLVertex* second,
                                const __GLVertex* third, const __GLVertex* provoking, bool front) {
    constexpr GLuint stride = sizeof(kvx::HwVertex);
    kvx::HwVertex local;
    __glHwConvertVertex<F>(first, vp, __glHwFacingColor(provoking, front), first->fog, &local);
    __glHwStoreVertex<F>(at, local, true);
    __glHwWriteVertex<F>(at + stride, second, vp, __glHwFacingColor(second, front), false);
    __glHwWriteVertex<F>(at + 2 * stride, third, vp, __glHwFacingColor(third, front), false);
}

// One triangle of a batch whose clip-code OR is not zero, classified on its own codes: inside,
// a 104-byte packet (first, second, third); all three beyond one plane, nothing; otherwise the
// clip-and-emit procedure with (first, second, third), 3, the triangle's OR and `provoking`. A
// back-facing triangle of a two-sided member goes to clipping as copies whose front colour holds
// the back colour (the first copy `provoking`'s), the first copy as the provoking vertex. The
// caller decides the facing before it calls (with __glHwNearCrossing on the same codes).
template <__GLHwFields F>
inline void __glHwRenderClippedTriangle(__GLContext* gc, const __GLHwViewportValues& vp,
                                        __GLHwClipEmitProc clip, const __GLVertex* first,
                                        const __GLVertex* second, const __GLVertex* third,
                                        const __GLVertex* provoking, GLuint orCodes,
                                        GLuint andCodes, bool front) {
    if (orCodes == 0) {
        GLubyte* at = __glHwReserve(gc, kvx::ListPacketBytes(3));
        at = __glHwWriteListHeader(at, kvx::kPacketTriangleList, 3, 1);
        __glHwWriteTriangle<F>(at, vp, first, second, third, provoking, front);
        return;
    }
    if (andCodes != 0) {
        return;
    }
    if (F.twoSided && !front) {
        __GLVertex copies[3];
        __glHwBackCopy(&copies[0], first, provoking);
        __glHwBackCopy(&copies[1], second, second);
        __glHwBackCopy(&copies[2], third, third);
        __GLVertex* list[3] = {&copies[0], &copies[1], &copies[2]};
        clip(gc, list, 3, orCodes, &copies[0]);
        return;
    }
    // The clip-and-emit procedures only read the records they are given.
    __GLVertex* list[3] = {const_cast<__GLVertex*>(first), const_cast<__GLVertex*>(second),
                           const_cast<__GLVertex*>(third)};
    clip(gc, list, 3, orCodes, const_cast<__GLVertex*>(provoking));
}
