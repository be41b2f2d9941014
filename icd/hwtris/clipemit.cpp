// The clip-and-emit procedures of the hardware triangle paths: a triangle that crosses the view
// volume, a user clip plane or a scissor plane is cut against every plane its clip-code OR names
// (eye-space planes first, in plane order, then the frustum planes, left to far) with the one
// clipper of clip.h, and what is left, a convex polygon p0 .. p(n-1), is written as one
// triangle-list packet in fan order: (p0, p1, p2), (p0, p2, p3), ... Every triangle starts with
// p0, marked, which under GL_FLAT carries the provoking vertex's colour; window x and y of every
// vertex are clamped to the viewport rectangle, so a created vertex that lands a rounding step
// outside is written on the edge.
//
// The members that write the fog byte recompute the fog value of every vertex they write from its
// eye z; the value stays local: no batch record is written, so the both-buffers End writes the
// same bytes in both passes. New vertices come from the context's own pool (hwClipPool), 32
// records, two for each of the 16 planes a triangle can be cut by.
#include "glstate/glstate.h"
#include "hwtris/clip.h"
#include "hwtris/hwtris.h"
#include "hwtris/hwvertex.h"

namespace {

// What member E of the table writes and clips: 0-9 by __glHwClipIndex, 10 and 11 projective.
struct Member {
    bool depth, userPlanes, projective, texture, fog;
};
constexpr Member MemberOf(GLuint e) {
    if (e >= __GL_HW_PROJECTIVE) {
        return {e == __GL_HW_PROJECTIVE + 1, true, true, true, true};
    }
    const GLuint rest = e % 5;
    const bool user = rest == 4;
    return {e >= 5, user, false, user || rest >= 2, user || rest == 1 || rest == 3};
}
constexpr __GLHwFields FieldsOf(const Member m) {
    return {m.depth, m.texture, m.fog, false, m.projective, true};
}

template <GLuint E>
void ClipEmit(__GLContext* gc, __GLVertex** vertices, GLint count, GLuint clipCodeOr,
              __GLVertex* provoking) {
    constexpr Member m = MemberOf(E);
    constexpr __GLHwFields F = FieldsOf(m);
    // A polygon longer than the lists can take after 16 passes is never handed in (every caller
    // passes a triangle); refuse it rather than run past them.
    if (count < 3 || count > __GL_HW_CLIP_LIST - 16) {
        return;
    }
    if constexpr (m.projective) {
        gc->hwPolygonClipInterp = __glHwClipInterpAll;
    }
    const bool flat = gc->lighting.shadeModel == GL_FLAT;
    const __GLHwClipInterpProc interp = gc->hwPolygonClipInterp;
    __GLClipPool<__GLVertex> pool{gc->hwClipPool, gc->hwClipPool + __GL_HW_CLIP_POOL_VERTICES};

    __GLVertex* lists[2][__GL_HW_CLIP_LIST];
    __GLVertex* const* polygon = vertices;
    GLint n = count;
    int nextList = 0;

    if constexpr (m.userPlanes) {
        // Only the ten planes the table has: no code sets a bit above them.
        for (GLuint bits = clipCodeOr >> __GL_CLIP_EYE_SHIFT & __GL_CLIP_EYE_BITS, i = 0; bits != 0;
             bits >>= 1, ++i) {
            if ((bits & 1) == 0) {
                continue;
            }
            const GLfloat* plane = gc->eyeClipPlanes[i];
            __GLVertex** out = lists[nextList];
            n = __glClipPolygonToPlane(
                polygon, n, out, pool,
                [plane](const __GLVertex* v) {
                    return __glClipDistance(plane, v->eyeX, v->eyeY, v->eyeZ, v->eyeW);
                },
                [interp](__GLVertex* made, const __GLVertex* outside, const __GLVertex* inside,
                         GLfloat t, bool) {
                    interp(made, outside, inside, t);
                    // The next eye-space plane measures the new vertex too.
                    made->eyeX = inside->eyeX + t * (outside->eyeX - inside->eyeX);
                    made->eyeY = inside->eyeY + t * (outside->eyeY - inside->eyeY);
                    made->eyeZ = inside->eyeZ + t * (outside->eyeZ - inside->eyeZ);
                    made->eyeW = inside->eyeW + t * (outside->eyeW - inside->eyeW);
                });
            if (n < 3) {
                return;
            }
            polygon = out;
            nextList ^= 1;
        }
    }
    for (GLuint bits = clipCodeOr & __GL_CLIP_FRUSTUM_BITS, k = 0; bits != 0; bits >>= 1, ++k) {
        if ((bits & 1) == 0) {
            continue;
        }
        const GLfloat* plane = gc->frustumClipPlanes[k];
        __GLVertex** out = lists[nextList];
        n = __glClipPolygonToPlane(
            polygon, n, out, pool,
            [plane](const __GLVertex* v) {
                return __glClipDistance(plane, v->x, v->y, v->z, v->w);
            },
            [interp](__GLVertex* made, const __GLVertex* outside, const __GLVertex* inside,
                     GLfloat t, bool) { interp(made, outside, inside, t); });
        if (n < 3) {
            return;
        }
        polygon = out;
        nextList ^= 1;
    }

    const __GLHwViewportValues vp = __glHwViewportValues(gc);
    // The fog value to convert: recomputed by the members that write the fog byte.
    constexpr bool recomputeFog = F.WritesFog();
    auto fogOf = [gc](const __GLVertex* v) {
        return recomputeFog ? __glHwClipFog(gc, v->eyeZ) : v->fog;
    };
    const GLuint vertexCount = 3 * GLuint(n - 2);
    GLubyte* at = __glHwReserve(gc, kvx::ListPacketBytes(vertexCount));
    at = __glHwWriteListHeader(at, kvx::kPacketTriangleList, vertexCount, GLuint(n - 2));

    const __GLVertex* p0 = polygon[0];
    kvx::HwVertex first{}, held{};
    __glHwConvertVertex<F>(p0, vp, __glHwFrontColor(flat ? provoking : p0), fogOf(p0), &first);
    __glHwStoreVertex<F>(at, first, true);
    at += sizeof(kvx::HwVertex);
    __glHwConvertVertex<F>(polygon[1], vp, __glHwFrontColor(polygon[1]), fogOf(polygon[1]), &held);
    __glHwStoreVertex<F>(at, held, false);
    at += sizeof(kvx::HwVertex);
    __glHwConvertVertex<F>(polygon[2], vp, __glHwFrontColor(polygon[2]), fogOf(polygon[2]), &held);
    __glHwStoreVertex<F>(at, held, false);
    at += sizeof(kvx::HwVertex);
    for (GLint i = 3; i < n; ++i) {
        __glHwStoreVertex<F>(at, first, true);
        __glHwStoreVertex<F>(at + sizeof(kvx::HwVertex), held, false);
        const __GLVertex* p = polygon[i];
        __glHwConvertVertex<F>(p, vp, __glHwFrontColor(p), fogOf(p), &held);
        __glHwStoreVertex<F>(at + 2 * sizeof(kvx::HwVertex), held, false);
        at += 3 * sizeof(kvx::HwVertex);
    }
}

} // namespace

const __GLFamilyTable<__GLHwClipEmitProc, 12> __glHwClipProcs =
    __glMakeFamily<__GLHwClipEmitProc>(__glHwClipNames, []<GLuint E>() { return &ClipEmit<E>; });
KVX_GL_REGISTER_FAMILY(__glHwClipProcs, "__glHwClipPolygon");
