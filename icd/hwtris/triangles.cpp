// The GL_TRIANGLES render procedures of the hardware path: twelve members, ten by state
// (__glHwRenderTriIndex) and two projective ones (__glHwProjectiveIndex), one body.
//
// A batch of n vertices draws floor(n / 3) triangles (a, b, c) = (3j, 3j + 1, 3j + 2); c, the
// provoking vertex, is written first and marked, then a and b, which keeps the winding. While no
// vertex since glBegin lay outside a plane (the batch clip-code OR is 0) the whole batch is one
// packet; otherwise each triangle is classified on its own codes: inside, one 104-byte packet;
// all three beyond one plane, dropped; else handed to the clip-and-emit procedure as [c, a, b]
// with its own OR and c as the provoking vertex.
//
// The two-sided members choose front or back colours per triangle by its facing; a back-facing
// triangle that needs clipping is handed over as copies whose front colour holds the back colour.
// With the projective flag set (a glTexCoord4 since glBegin) every state member hands the batch
// to the projective member of its depth, which writes rhw = q / w, s / q, t / q and the fog byte,
// takes the front colour and clips through the projective clip-and-emit procedures. The batch is
// read, never written, so the both-buffers End writes the same bytes twice.
#include "glstate/glstate.h"
#include "hwtris/clip.h"
#include "hwtris/hwtris.h"
#include "hwtris/hwvertex.h"

namespace {

constexpr __GLHwFields FieldsOf(GLuint v) {
    return v >= __GL_HW_PROJECTIVE ? __glHwProjectiveFields(v == __GL_HW_PROJECTIVE + 1)
                                   : __glHwTriFields(v);
}

template <GLuint V> void RenderTriangles(__GLContext* gc);

// Front (1) or back (0) for triangle (a, b, c) in GL order; `clipped` selects the test that clips
// against the near plane first.
GLubyte Facing(const __GLContext* gc, const __GLVertex* a, const __GLVertex* b, const __GLVertex* c,
               bool clipped) {
    const GLenum frontFace = gc->polygon.frontFaceMode;
    if (clipped) {
        const GLfloat clip[12] = {a->x, a->y, a->z, a->w, b->x, b->y,
                                  b->z, b->w, c->x, c->y, c->z, c->w};
        return __glHwTriangleFrontFacingClipped(gc, frontFace, clip);
    }
    const __GLHwFacingPoint pa = __glHwProjectForFacing(a->x, a->y, a->w);
    const __GLHwFacingPoint pb = __glHwProjectForFacing(b->x, b->y, b->w);
    const __GLHwFacingPoint pc = __glHwProjectForFacing(c->x, c->y, c->w);
    return __glHwTriangleFrontFacing(frontFace, &pa, &pb, &pc);
}

// A copy of `v` whose front colour is its back colour.
void BackCopy(__GLVertex* copy, const __GLVertex* v) {
    *copy = *v;
    copy->r = v->backR;
    copy->g = v->backG;
    copy->b = v->backB;
    copy->a = v->backA;
}

template <GLuint V> void RenderTriangles(__GLContext* gc) {
    constexpr __GLHwFields F = FieldsOf(V);
    constexpr bool projective = V >= __GL_HW_PROJECTIVE;
    const __GLHwViewportValues vp = __glHwViewportValues(gc);
    if constexpr (!projective) {
        if (gc->projectiveTexCoord) {
            RenderTriangles<__glHwProjectiveIndex(F.depth)>(gc);
            return;
        }
    }
    const GLint n = gc->renderCount;
    if (n < 3) {
        return;
    }
    const GLint triangles = n / 3;
    const __GLVertex* batch = gc->renderFirst;
    constexpr GLuint triangleBytes = kvx::ListPacketBytes(3);
    constexpr GLuint stride = sizeof(kvx::HwVertex);

    if (gc->clipCodeOr == 0) {
        const GLuint vertices = 3 * GLuint(triangles);
        GLubyte* at = __glHwReserve(gc, kvx::ListPacketBytes(vertices));
        at = __glHwWriteListHeader(at, kvx::kPacketTriangleList, vertices, GLuint(triangles));
        for (const __GLVertex* a = batch; a != batch + 3 * triangles; a += 3, at += 3 * stride) {
            const __GLVertex* b = a + 1;
            const __GLVertex* c = a + 2;
            bool front = true;
            if constexpr (F.twoSided) {
                front = Facing(gc, a, b, c, false) != 0;
            }
            const auto color = [front](const __GLVertex* v) {
                return front ? __glHwFrontColor(v) : __glHwBackColor(v);
            };
            __glHwWriteVertex<F>(at, c, vp, color(c), true);
            __glHwWriteVertex<F>(at + stride, a, vp, color(a), false);
            __glHwWriteVertex<F>(at + 2 * stride, b, vp, color(b), false);
        }
        return;
    }

    const __GLHwClipEmitProc clip = projective ? __glHwClipProcs[V].proc : gc->hwClipPolygonProc;
    for (const __GLVertex* a = batch; a != batch + 3 * triangles; a += 3) {
        const __GLVertex* b = a + 1;
        const __GLVertex* c = a + 2;
        const GLuint orCodes = a->clipCode | b->clipCode | c->clipCode;
        const GLuint andCodes = a->clipCode & b->clipCode & c->clipCode;
        bool front = true;
        if constexpr (F.twoSided) {
            front = Facing(gc, a, b, c, (orCodes & __GL_CLIP_NEAR) != 0 && andCodes == 0) != 0;
        }
        if (orCodes == 0) {
            const auto color = [front](const __GLVertex* v) {
                return front ? __glHwFrontColor(v) : __glHwBackColor(v);
            };
            GLubyte* at = __glHwReserve(gc, triangleBytes);
            at = __glHwWriteListHeader(at, kvx::kPacketTriangleList, 3, 1);
            __glHwWriteVertex<F>(at, c, vp, color(c), true);
            __glHwWriteVertex<F>(at + stride, a, vp, color(a), false);
            __glHwWriteVertex<F>(at + 2 * stride, b, vp, color(b), false);
        } else if (andCodes == 0) {
            if (F.twoSided && !front) {
                __GLVertex copies[3];
                BackCopy(&copies[0], c);
                BackCopy(&copies[1], a);
                BackCopy(&copies[2], b);
                __GLVertex* list[3] = {&copies[0], &copies[1], &copies[2]};
                clip(gc, list, 3, orCodes, &copies[0]);
            } else {
                // The clip-and-emit procedures only read the records.
                __GLVertex* list[3] = {const_cast<__GLVertex*>(c), const_cast<__GLVertex*>(a),
                                       const_cast<__GLVertex*>(b)};
                clip(gc, list, 3, orCodes, list[0]);
            }
        }
    }
}

} // namespace

const __GLFamilyTable<__GLContextProc, 12> __glHwRenderTrianglesProcs =
    __glMakeFamily<__GLContextProc>(__glHwRenderTrianglesNames,
                                    []<GLuint V>() { return &RenderTriangles<V>; });
KVX_GL_REGISTER_FAMILY(__glHwRenderTrianglesProcs, "__glHwRenderTriangles");
