// Clipping on the generic (software) path: triangles and polygons of the primitive assembly
// (__glClipTriangle, __glClipPolygon) and segments (__glClipLine), clipped against the enabled
// user and scissor planes and the view volume by the one clipper, projected to
// window coordinates and handed on: polygons as a fan of triangles through triangleProc whose
// inner edges are hidden, segments through lineProc. Also the twenty generic clip interpolators
// and their picker. The passes over one plane are the one clipper's, as every clipper of the
// driver uses them.
//
// New polygon vertices are built in the context's clipScratchVertices, which every polygon clip
// takes from the start again; 32 records cover the worst case of two new vertices on each of the
// 16 planes. A segment builds its new ends in two records on the stack.
#include <cstring>

#include "glstate/glstate.h"
#include "hwtris/clip.h"
#include "swrast/swrast.h"
#include "vertex/vertex.h"

namespace {

// ---- interpolators ------------------------------------------------------------------------------
// Interpolator kinds: what colour a new vertex carries.
enum InterpKind : GLuint {
    kFlat = 0,       // none: flat shading takes the provoking vertex's
    kIndex = 1,      // the front index
    kRGBA = 2,       // the front RGBA
    kIndex2Side = 3, // front and back index
    kRGBA2Side = 4,  // front and back RGBA
    kInterpKinds = 5,
};
constexpr GLuint kFogOffset = 5;
constexpr GLuint kTexOffset = 10;

// dst := b + t (a - b) over n floats; a (outside) may be dst itself.
template <int N> inline void Lerp(GLfloat* dst, const GLfloat* a, const GLfloat* b, GLfloat t) {
    for (int i = 0; i < N; ++i) {
        dst[i] = b[i] + t * (a[i] - b[i]);
    }
}

// One body for the twenty: clip coordinates always, then the colours of the kind, eye z for fog
// and s, t, r, q for texturing. Window coordinates, flags and the completion state are the
// clipper's.
template <GLuint Index>
void Interp(__GLGenericVertex* dst, const __GLGenericVertex* a, const __GLGenericVertex* b,
            GLfloat t) {
    constexpr GLuint kind = Index % kFogOffset;
    constexpr bool fog = (Index / kFogOffset) % 2 != 0;
    constexpr bool tex = Index >= kTexOffset;
    Lerp<4>(dst->clip, a->clip, b->clip, t);
    if constexpr (kind == kIndex || kind == kIndex2Side) {
        Lerp<1>(dst->frontColor, a->frontColor, b->frontColor, t);
    } else if constexpr (kind == kRGBA || kind == kRGBA2Side) {
        Lerp<4>(dst->frontColor, a->frontColor, b->frontColor, t);
    }
    if constexpr (kind == kIndex2Side) {
        Lerp<1>(dst->backColor, a->backColor, b->backColor, t);
    } else if constexpr (kind == kRGBA2Side) {
        Lerp<4>(dst->backColor, a->backColor, b->backColor, t);
    }
    if constexpr (fog) {
        Lerp<1>(dst->eye + 2, a->eye + 2, b->eye + 2, t);
    }
    if constexpr (tex) {
        Lerp<4>(dst->texture, a->texture, b->texture, t);
    }
}

// ---- the planes, in clip order ------------------------------------------------------------------
inline GLfloat Distance(const GLfloat* plane, const GLfloat* v) {
    return __glClipDistance(plane, v[0], v[1], v[2], v[3]);
}

// Calls visit(plane, eyePlane) for every plane of clipCodeOr in clip order: the eye-space planes
// of bits 6-15 (user planes, then the scissor planes), then the view volume's of bits 0-5, each
// lowest bit first; stops and answers false as soon as a visit answers false.
template <typename Visit>
bool ForEachClipPlane(const __GLContext* gc, GLuint clipCodeOr, Visit visit) {
    for (GLuint bits = clipCodeOr >> __GL_CLIP_EYE_SHIFT, i = 0; bits != 0; bits >>= 1, ++i) {
        if ((bits & 1) != 0 && !visit(gc->eyeClipPlanes[i], true)) {
            return false;
        }
    }
    for (GLuint bits = clipCodeOr & __GL_CLIP_FRUSTUM_BITS, i = 0; bits != 0; bits >>= 1, ++i) {
        if ((bits & 1) != 0 && !visit(gc->frustumClipPlanes[i], false)) {
            return false;
        }
    }
    return true;
}

// The coordinates a plane's distance reads.
inline const GLfloat* PlaneCoords(const __GLGenericVertex* v, bool eyePlane) {
    return eyePlane ? v->eye : v->clip;
}

// Window coordinates of a vertex: x r xScale + xOffset and so on, with r = 1/w kept in window w.
inline void Project(const __GLViewport* vp, __GLGenericVertex* v) {
    const GLfloat r = 1.0f / v->clip[3];
    v->window[0] = v->clip[0] * r * vp->xScale + vp->xOffset;
    v->window[1] = v->clip[1] * r * vp->yScale + vp->yOffset;
    v->window[2] = v->clip[2] * r * vp->zScale + vp->zOffset;
    v->window[3] = r;
    v->completed |= __GL_NEED_WINDOW;
}

// Parts a vertex must carry before it is clipped: everything the interpolators read, lit.
void CompleteForClipping(__GLContext* gc, __GLGenericVertex* v, GLuint base, bool twoSided) {
    const GLuint front = base | __GL_NEED_FRONT;
    if ((front & ~v->completed) != 0) {
        v->complete(gc, v, front);
    }
    if (twoSided) {
        const GLuint back = base | __GL_NEED_BACK;
        if ((back & ~v->completed) != 0) {
            v->complete(gc, v, back);
        }
    }
}

// The triangles of a polygon fan (V0, Vi, Vi+1): each diagonal flag cleared for its call only.
void RenderFan(__GLContext* gc, __GLGenericVertex** v, GLint count) {
    if (count == 3) {
        gc->triangleProc(gc, v[0], v[1], v[2]);
        return;
    }
    __GLGenericVertex* v0 = v[0];
    const GLuint flag0 = v0->edgeFlag;
    for (GLint i = 1; i <= count - 2; ++i) {
        __GLGenericVertex* far = v[i + 1];
        const GLuint farFlag = far->edgeFlag;
        v0->edgeFlag = i == 1 ? flag0 : 0;            // V0 -> Vi is a diagonal but for the first
        far->edgeFlag = i == count - 2 ? farFlag : 0; // Vi+1 -> V0 is one but for the last
        gc->triangleProc(gc, v0, v[i], far);
        far->edgeFlag = farFlag;
    }
    v0->edgeFlag = flag0;
}

} // namespace

// ---- the interpolator tables and picker ---------------------------------------------------------
const __GLFamilyTable<__GLClipInterpProc, __GL_CLIP_INTERP_PROCS> __glClipInterpProcs =
    __glMakeFamily<__GLClipInterpProc>(__glClipInterpNames, []<GLuint V>() { return &Interp<V>; });
KVX_GL_REGISTER_FAMILY(__glClipInterpProcs, "__glClipInterp");

void __glPickClipInterp(__GLContext* gc) {
    const GLuint fog = gc->enables.fog ? kFogOffset : 0;
    const GLuint tex = gc->texturingActive ? kTexOffset : 0;
    GLuint lineKind = kFlat;
    GLuint polygonKind = kFlat;
    if (gc->lighting.shadeModel != GL_FLAT) {
        lineKind = gc->formatInfo.rgbaMode ? kRGBA : kIndex;
        const bool twoSided = gc->enables.lighting && gc->lighting.twoSide;
        polygonKind = lineKind + (twoSided ? kIndex2Side - kIndex : 0);
    }
    gc->lineClipInterp = __glClipInterpProcs[lineKind + fog + tex].proc;
    gc->polygonClipInterp = __glClipInterpProcs[polygonKind + fog + tex].proc;
}

// ---- polygons -----------------------------------------------------------------------------------
void __glClipPolygonToPlanes(__GLContext* gc, __GLGenericVertex** vertices, GLint count,
                             GLuint clipCodeOr) {
    // A pass lengthens the list by at most one vertex: 100 inputs and 16 planes fit in 116.
    __GLGenericVertex* lists[2][__GL_VERTEX_SLOTS + 16];
    __GLGenericVertex** list = vertices;
    gc->clipScratchNext = &gc->clipScratchVertices[0];
    if (clipCodeOr != 0) {
        const GLuint base = gc->vertexNeeds & ~__GL_NEED_WINDOW;
        const bool twoSided = gc->enables.lighting && gc->lighting.twoSide;
        for (GLint i = 0; i < count; ++i) {
            CompleteForClipping(gc, vertices[i], base, twoSided);
        }
        const __GLClipInterpProc interp = gc->polygonClipInterp;
        __GLClipPool<__GLGenericVertex> pool{gc->clipScratchNext,
                                             gc->clipScratchVertices + __GL_CLIP_SCRATCH_VERTICES};
        int next = 0;
        ForEachClipPlane(gc, clipCodeOr, [&](const GLfloat* plane, bool eyePlane) {
            __GLGenericVertex** out = lists[next];
            next ^= 1;
            count = __glClipPolygonToPlane(
                list, count, out, pool,
                [plane, eyePlane](const __GLGenericVertex* v) {
                    return Distance(plane, PlaneCoords(v, eyePlane));
                },
                // An entering vertex keeps the outline of the edge it cuts (the outside vertex
                // begins that edge); a leaving one begins the edge along the plane, which is
                // outlined. Its parts are those of the edge's first vertex, its window
                // coordinates yet to be computed.
                [interp, eyePlane](__GLGenericVertex* made, const __GLGenericVertex* outside,
                                   const __GLGenericVertex* inside, GLfloat t, bool entering) {
                    const __GLGenericVertex* first = entering ? outside : inside;
                    const GLuint completed = first->completed & ~__GL_NEED_WINDOW;
                    const GLuint edgeFlag = entering ? outside->edgeFlag : 1;
                    interp(made, outside, inside, t);
                    if (eyePlane) {
                        Lerp<4>(made->eye, outside->eye, inside->eye, t);
                    }
                    made->edgeFlag = edgeFlag;
                    made->completed = completed;
                });
            list = out;
            return count >= 3;
        });
        gc->clipScratchNext = pool.next;
        if (count < 3) {
            return;
        }
    }

    // Window coordinates of the vertices that lack them, x and y kept on the viewport: a vertex
    // made on a plane may round a step beyond it.
    const __GLViewport* vp = gc->viewport;
    const GLfloat xMin = GLfloat(GLint(vp->xOffset - vp->xScale));
    const GLfloat xMax = GLfloat(GLint(vp->xOffset + vp->xScale));
    const GLfloat yMin = GLfloat(GLint(vp->yOffset - vp->yScale));
    const GLfloat yMax = GLfloat(GLint(vp->yOffset + vp->yScale));
    for (GLint i = 0; i < count; ++i) {
        __GLGenericVertex* v = list[i];
        if ((v->completed & __GL_NEED_WINDOW) == 0) {
            Project(vp, v);
            v->window[0] = v->window[0] < xMin ? xMin : v->window[0] > xMax ? xMax : v->window[0];
            v->window[1] = v->window[1] < yMin ? yMin : v->window[1] > yMax ? yMax : v->window[1];
        }
    }
    RenderFan(gc, list, count);
}

void __glClipTriangle(__GLContext* gc, __GLGenericVertex* a, __GLGenericVertex* b,
                      __GLGenericVertex* c) {
    const GLuint clipCodeOr = a->clipCode | b->clipCode | c->clipCode;
    if (clipCodeOr != 0) {
        if ((a->clipCode & b->clipCode & c->clipCode) != 0) {
            return; // wholly beyond one plane: nothing is computed for it
        }
        __GLGenericVertex* vertices[3] = {a, b, c};
        __glClipPolygonToPlanes(gc, vertices, 3, clipCodeOr);
        return;
    }
    const __GLViewport* vp = gc->viewport;
    for (__GLGenericVertex* v : {a, b, c}) {
        if ((v->completed & __GL_NEED_WINDOW) == 0) {
            Project(vp, v);
        }
    }
    gc->triangleProc(gc, a, b, c);
}

void __glClipPolygon(__GLContext* gc, __GLGenericVertex* first, GLint count) {
    gc->provokingVertex = first;
    __GLGenericVertex* vertices[__GL_VERTEX_SLOTS];
    GLuint clipCodeOr = 0;
    GLuint clipCodeAnd = ~0u;
    for (GLint i = 0; i < count; ++i) {
        vertices[i] = first + i;
        clipCodeOr |= first[i].clipCode;
        clipCodeAnd &= first[i].clipCode;
    }
    if (clipCodeAnd == 0) {
        __glClipPolygonToPlanes(gc, vertices, count, clipCodeOr);
    }
}

// ---- segments -----------------------------------------------------------------------------------
void __glClipLine(__GLContext* gc, __GLGenericVertex* a, __GLGenericVertex* b) {
    if ((a->clipCode & b->clipCode) != 0) {
        return;
    }
    __GLGenericVertex* const given = b; // a flat segment takes the second end's colour as given
    // The new ends: the first record replaces the first end, the second the second.
    __GLGenericVertex scratch[2];
    const GLuint clipCodeOr = a->clipCode | b->clipCode;
    if (clipCodeOr != 0) {
        const GLuint needs = (gc->vertexNeeds & ~__GL_NEED_WINDOW) | __GL_NEED_FRONT;
        for (__GLGenericVertex* v : {a, b}) {
            if ((needs & ~v->completed) != 0) {
                v->complete(gc, v, needs);
            }
        }
        const __GLClipInterpProc interp = gc->lineClipInterp;
        const bool visible =
            ForEachClipPlane(gc, clipCodeOr, [&](const GLfloat* plane, bool eyePlane) {
                return __glClipSegmentToPlane(
                    a, b,
                    [plane, eyePlane](const __GLGenericVertex* v) {
                        return Distance(plane, PlaneCoords(v, eyePlane));
                    },
                    // The outside end is rebuilt in its own scratch record (the caller's vertices
                    // are never written), drawn in its own colour, its window coordinates computed
                    // when the line procedure completes it.
                    [&](__GLGenericVertex* outside, const __GLGenericVertex* inside, GLfloat t) {
                        __GLGenericVertex*& end = outside == a ? a : b;
                        __GLGenericVertex* made = &scratch[outside == a ? 0 : 1];
                        const GLuint completed = inside->completed & ~__GL_NEED_WINDOW;
                        if (made != outside) {
                            *made = *inside; // what the interpolator does not cover
                        }
                        interp(made, outside, inside, t);
                        if (eyePlane) {
                            Lerp<4>(made->eye, outside->eye, inside->eye, t);
                        }
                        made->color = made->frontColor;
                        made->complete = __glCompleteVertexWindow;
                        made->completed = completed;
                        end = made;
                    });
            });
        if (!visible) {
            return;
        }
    }

    GLuint needs = gc->vertexNeeds;
    if (gc->lighting.shadeModel == GL_FLAT) {
        if ((given->completed & __GL_NEED_FRONT) == 0) {
            given->complete(gc, given,
                            (needs & (__GL_NEED_NORMAL | __GL_NEED_EYE)) | __GL_NEED_FRONT);
        }
        needs &= ~(__GL_NEED_NORMAL | __GL_NEED_EYE);
        a->color = given->frontColor;
        b->color = given->frontColor;
        for (__GLGenericVertex* v : {a, b}) {
            if ((needs & ~v->completed) != 0) {
                v->complete(gc, v, needs);
            }
        }
        gc->lineProc(gc, a, b);
        a->color = a->frontColor;
        b->color = b->frontColor;
        return;
    }
    needs |= __GL_NEED_FRONT;
    for (__GLGenericVertex* v : {a, b}) {
        if ((needs & ~v->completed) != 0) {
            v->complete(gc, v, needs);
        }
    }
    gc->lineProc(gc, a, b);
}
