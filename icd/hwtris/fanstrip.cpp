// The triangle-fan and triangle-strip render procedures of the hardware path, in both forms.
//
// Fan triangle i (i = 1 .. n - 2) is GL's (0, i, i + 1) and is written (i + 1, 0, i); strip
// triangle k (k = 0 .. n - 3) is GL's (k, k + 1, k + 2) for even k and (k + 1, k, k + 2) for odd
// k and is written (k + 2, k, k + 1) or (k + 2, k + 1, k): GL's order rotated to put the provoking
// vertex first, so the winding is kept. Parity counts from the batch's first triangle; a full
// strip batch holds 70 triangles, so every batch starts even.
//
// List form (twelve members: ten by state, two projective): a batch whose clip-code OR is zero
// is one triangle-list packet, each vertex converted once and its converted copy reused; a reused
// copy keeps its mark, so every rim vertex of a fan and every strip vertex from the third on is
// marked wherever it is written. Otherwise each triangle is classified on its own codes
// (render.h). The two-sided members convert every vertex anew per triangle with the colours of
// its facing and mark only the first vertex of each; the two-sided strip writes one 104-byte
// packet per triangle. The list form never reads the shade model.
//
// Chip form (eight members; two-sided lighting exists only in list form): a batch that lies
// wholly inside is one fan or strip packet that carries each vertex once, every vertex marked;
// the bus-interface block expands it into the triangle list on its way to the chip. Under GL_FLAT
// the colours are shifted so that the expanded triangles find their provoking colour on their
// first vertex (fan packet vertex j carries GL vertex j + 1's colour, strip vertex j GL vertex
// j + 2's; the last vertices their own). The room test covers the expansion too, and the growth,
// 64(n - 3) bytes, is added to both allowance words, which the flush and the texture list hand to
// the display driver. A batch with clip codes goes triangle by triangle exactly as the list form
// does, each vertex with its own colour. A batch with a projective texture coordinate is handed
// to the list form's projective member of the same depth, so the picture does not depend on
// whether the board expands fans and strips.
#include "glstate/glstate.h"
#include "hwtris/render.h"

namespace {

constexpr GLuint kStride = sizeof(kvx::HwVertex);

// The per-triangle path of a fan batch, both forms.
template <__GLHwFields F>
void FanTriangles(__GLContext* gc, const __GLHwViewportValues& vp, const __GLVertex* p, GLint n) {
    const __GLHwClipEmitProc clip = __glHwClipProcFor<F>(gc);
    [[maybe_unused]] __GLHwFacingPoint hub{}, previous{}, next{};
    if constexpr (F.twoSided) {
        hub = __glHwProjectVertex(&p[0]);
        previous = __glHwProjectVertex(&p[1]);
    }
    for (GLint i = 1; i <= n - 2; ++i) {
        const GLuint orCodes = p[0].clipCode | p[i].clipCode | p[i + 1].clipCode;
        const GLuint andCodes = p[0].clipCode & p[i].clipCode & p[i + 1].clipCode;
        bool front = true;
        if constexpr (F.twoSided) {
            next = __glHwProjectVertex(&p[i + 1]);
            front = __glHwFacing(gc, &p[0], &p[i], &p[i + 1], hub, previous, next,
                                 __glHwNearCrossing(orCodes, andCodes)) != 0;
            previous = next;
        }
        __glHwRenderClippedTriangle<F>(gc, vp, clip, &p[i + 1], &p[0], &p[i], &p[i + 1], orCodes,
                                       andCodes, front);
    }
}

// The per-triangle path of a strip batch, both forms (and every batch of the two-sided list
// members, whose triangles are always packets of their own).
template <__GLHwFields F>
void StripTriangles(__GLContext* gc, const __GLHwViewportValues& vp, const __GLVertex* p, GLint n) {
    const __GLHwClipEmitProc clip = __glHwClipProcFor<F>(gc);
    // The ring of projections: (a, b, fresh) is always the triangle's GL order.
    [[maybe_unused]] __GLHwFacingPoint a{}, b{}, fresh{};
    if constexpr (F.twoSided) {
        a = __glHwProjectVertex(&p[0]);
        b = __glHwProjectVertex(&p[1]);
    }
    for (GLint k = 0; k <= n - 3; ++k) {
        const bool even = (k & 1) == 0;
        const __GLVertex* first = &p[k + 2];
        const __GLVertex* second = even ? &p[k] : &p[k + 1];
        const __GLVertex* third = even ? &p[k + 1] : &p[k];
        const GLuint orCodes = first->clipCode | second->clipCode | third->clipCode;
        const GLuint andCodes = first->clipCode & second->clipCode & third->clipCode;
        bool front = true;
        if constexpr (F.twoSided) {
            fresh = __glHwProjectVertex(first);
            // GL's order: (second, third, first).
            front = __glHwFacing(gc, second, third, first, a, b, fresh,
                                 __glHwNearCrossing(orCodes, andCodes)) != 0;
            (even ? a : b) = fresh;
        }
        __glHwRenderClippedTriangle<F>(gc, vp, clip, first, second, third, first, orCodes, andCodes,
                                       front);
    }
}

template <GLuint V> void RenderFanAsList(__GLContext* gc) {
    constexpr __GLHwFields F = __glHwTriMemberFields(V);
    const __GLHwViewportValues vp = __glHwViewportValues(gc);
    if constexpr (!F.projective) {
        if (gc->projectiveTexCoord) {
            RenderFanAsList<__glHwProjectiveIndex(F.depth)>(gc);
            return;
        }
    }
    const GLint n = gc->renderCount;
    if (n < 3) {
        return;
    }
    const __GLVertex* p = gc->renderFirst;
    if (gc->clipCodeOr != 0) {
        FanTriangles<F>(gc, vp, p, n);
        return;
    }
    const GLuint vertices = 3 * GLuint(n - 2);
    GLubyte* at = __glHwReserve(gc, kvx::ListPacketBytes(vertices));
    at = __glHwWriteListHeader(at, kvx::kPacketTriangleList, vertices, GLuint(n - 2));
    if constexpr (F.twoSided) {
        const __GLHwFacingPoint hub = __glHwProjectVertex(&p[0]);
        __GLHwFacingPoint previous = __glHwProjectVertex(&p[1]);
        for (GLint i = 1; i <= n - 2; ++i, at += 3 * kStride) {
            const __GLHwFacingPoint next = __glHwProjectVertex(&p[i + 1]);
            const bool front =
                __glHwFacing(gc, &p[0], &p[i], &p[i + 1], hub, previous, next, false) != 0;
            __glHwWriteTriangle<F>(at, vp, &p[i + 1], &p[0], &p[i], &p[i + 1], front);
            previous = next;
        }
    } else {
        kvx::HwVertex hub, ring[2];
        __glHwConvertVertex<F>(&p[0], vp, __glHwFrontColor(&p[0]), p[0].fog, &hub);
        __glHwConvertVertex<F>(&p[1], vp, __glHwFrontColor(&p[1]), p[1].fog, &ring[1]);
        for (GLint i = 1, slot = 0; i <= n - 2; ++i, slot ^= 1, at += 3 * kStride) {
            const __GLVertex* v = &p[i + 1];
            __glHwConvertVertex<F>(v, vp, __glHwFrontColor(v), v->fog, &ring[slot]);
            __glHwStoreVertex<F>(at, ring[slot], true);
            __glHwStoreVertex<F>(at + kStride, hub, false);
            __glHwStoreVertex<F>(at + 2 * kStride, ring[slot ^ 1], true);
        }
    }
}

template <GLuint V> void RenderStripAsList(__GLContext* gc) {
    constexpr __GLHwFields F = __glHwTriMemberFields(V);
    const __GLHwViewportValues vp = __glHwViewportValues(gc);
    if constexpr (!F.projective) {
        if (gc->projectiveTexCoord) {
            RenderStripAsList<__glHwProjectiveIndex(F.depth)>(gc);
            return;
        }
    }
    const GLint n = gc->renderCount;
    if (n < 3) {
        return;
    }
    const __GLVertex* p = gc->renderFirst;
    if (F.twoSided || gc->clipCodeOr != 0) {
        StripTriangles<F>(gc, vp, p, n);
        return;
    }
    const GLuint vertices = 3 * GLuint(n - 2);
    GLubyte* at = __glHwReserve(gc, kvx::ListPacketBytes(vertices));
    at = __glHwWriteListHeader(at, kvx::kPacketTriangleList, vertices, GLuint(n - 2));
    // Triangle k is written (k + 2, k, k + 1) for even k and (k + 2, k + 1, k) for odd k; vertices
    // 0 and 1 are never marked, every later one always. Vertex i is converted once, into slot
    // i mod 3, where it stays while the triangles that use it are written: no converted vertex is
    // ever copied whole.
    kvx::HwVertex slots[3];
    __glHwConvertVertex<F>(&p[0], vp, __glHwFrontColor(&p[0]), p[0].fog, &slots[0]);
    __glHwConvertVertex<F>(&p[1], vp, __glHwFrontColor(&p[1]), p[1].fog, &slots[1]);
    kvx::HwVertex* a = &slots[0]; // vertex k
    kvx::HwVertex* b = &slots[1]; // vertex k + 1
    kvx::HwVertex* c = &slots[2]; // vertex k + 2
    for (GLint k = 0; k <= n - 3; ++k, at += 3 * kStride) {
        const __GLVertex* v = &p[k + 2];
        __glHwConvertVertex<F>(v, vp, __glHwFrontColor(v), v->fog, c);
        __glHwStoreVertex<F>(at, *c, true);
        // Vertex k is marked from k = 2 on, vertex k + 1 from k = 1 on.
        const bool even = (k & 1) == 0;
        __glHwStoreVertex<F>(at + kStride, even ? *a : *b, !even || k >= 2);
        __glHwStoreVertex<F>(at + 2 * kStride, even ? *b : *a, k >= 2);
        kvx::HwVertex* oldest = a;
        a = b;
        b = c;
        c = oldest;
    }
}

// The chip form: member V (0-3, 5-8) of the fan (Fan) or strip procedures.
template <bool Fan, GLuint V> void RenderChipFanStrip(__GLContext* gc) {
    constexpr __GLHwFields F = __glHwTriFields(V);
    static_assert(!F.twoSided);
    if (gc->projectiveTexCoord) {
        if constexpr (Fan) {
            RenderFanAsList<__glHwProjectiveIndex(F.depth)>(gc);
        } else {
            RenderStripAsList<__glHwProjectiveIndex(F.depth)>(gc);
        }
        return;
    }
    const GLint n = gc->renderCount;
    if (n < 3) {
        return;
    }
    const __GLHwViewportValues vp = __glHwViewportValues(gc);
    const __GLVertex* p = gc->renderFirst;
    if (gc->clipCodeOr != 0) {
        if constexpr (Fan) {
            FanTriangles<F>(gc, vp, p, n);
        } else {
            StripTriangles<F>(gc, vp, p, n);
        }
        return;
    }
    const GLuint count = GLuint(n);
    const GLuint growth = 64 * (count - 3);
    const kvx::HwFanStripHeader header =
        kvx::FanStripHeader(Fan ? kvx::kPacketFan : kvx::kPacketStrip, count);
    GLubyte* at = __glHwReserveWithHeadroom(
        gc, GLuint(sizeof header) + count * GLuint(sizeof(kvx::HwVertex)), growth);
    std::memcpy(at, &header, sizeof header);
    at += sizeof header;
    __GLHwContext* hw = gc->hwContext;
    hw->expansionAllowance += growth;
    hw->tailAllowance += growth;
    // Under GL_FLAT packet vertex j carries the colour of GL vertex j + shift, where there is one.
    const GLint shift = gc->lighting.shadeModel == GL_FLAT ? (Fan ? 1 : 2) : 0;
    kvx::HwVertex local;
    for (GLint j = 0; j < n; ++j, at += kStride) {
        const __GLVertex* colour = j + shift < n ? &p[j + shift] : &p[j];
        __glHwConvertVertex<F>(&p[j], vp, __glHwFrontColor(colour), p[j].fog, &local);
        __glHwStoreVertex<F>(at, local, true);
    }
}

constexpr bool IsTwoSided(GLuint v) {
    return __glHwTriFields(v).twoSided;
}

} // namespace

const __GLHwListFanStripTable __glHwListFanProcs = __glMakeFamily<__GLContextProc>(
    __glHwListFanNames, []<GLuint V>() { return &RenderFanAsList<V>; });
const __GLHwListFanStripTable __glHwListStripProcs = __glMakeFamily<__GLContextProc>(
    __glHwListStripNames, []<GLuint V>() { return &RenderStripAsList<V>; });
// Slots 4 and 9 of the chip tables hold the list form's two-sided members.
const __GLHwFanStripTable __glHwChipFanProcs =
    __glMakeFamily<__GLContextProc>(__glHwChipFanNames, []<GLuint V>() {
        if constexpr (IsTwoSided(V)) {
            return &RenderFanAsList<V>;
        } else {
            return &RenderChipFanStrip<true, V>;
        }
    });
const __GLHwFanStripTable __glHwChipStripProcs =
    __glMakeFamily<__GLContextProc>(__glHwChipStripNames, []<GLuint V>() {
        if constexpr (IsTwoSided(V)) {
            return &RenderStripAsList<V>;
        } else {
            return &RenderChipFanStrip<false, V>;
        }
    });
KVX_GL_REGISTER_FAMILY(__glHwChipFanProcs, "__glHwRenderTriangleFan");
KVX_GL_REGISTER_FAMILY(__glHwListFanProcs, "__glHwRenderTriangleFanAsList");
KVX_GL_REGISTER_FAMILY(__glHwChipStripProcs, "__glHwRenderTriangleStrip");
KVX_GL_REGISTER_FAMILY(__glHwListStripProcs, "__glHwRenderTriangleStripAsList");
