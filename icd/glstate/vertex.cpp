// The generic vertex of the software path: glVertex, the submit procedures that clip-code a
// vertex and hand it to the primitive assembly, lazy completion (eye coordinates, eye normal,
// texture coordinates, lit colours, window coordinates, each computed at most once and only when
// a consumer asks), the user clip-plane codes, and the vertex procedures of GL_POINTS with their
// plain and lit fast forms. Each procedure exists for 2, 3 and 4 coordinates, generated from one
// body over the coordinate count.
#include <cstring>

#include "glstate/glstate.h"
#include "spine/spine.h"

namespace {

// The one of three values that belongs to a coordinate count of 2, 3 or 4.
template <int N, typename T> T ByCount(T two, T three, T four) {
    if constexpr (N == 2) {
        return two;
    } else if constexpr (N == 3) {
        return three;
    } else {
        return four;
    }
}

template <int N> __GLPointTransformProc XformOf(const __GLMatrix& m) {
    return ByCount<N>(m.xform2, m.xform3, m.xform4);
}

template <int N> __GLVertexProc VertexProcOf(const __GLContext* gc) {
    return ByCount<N>(gc->vertex2Proc, gc->vertex3Proc, gc->vertex4Proc);
}

template <int N> __GLCompleteProc CompleteProcOf(const __GLContext* gc) {
    return ByCount<N>(gc->complete2Proc, gc->complete3Proc, gc->complete4Proc);
}

// The view-volume clip code of clip coordinates; a NaN coordinate sets no bit.
inline GLuint FrustumClipCode(const GLfloat* c) {
    const GLfloat w = c[3];
    return GLuint(-w > c[0]) * __GL_CLIP_LEFT | GLuint(c[0] > w) * __GL_CLIP_RIGHT |
           GLuint(-w > c[1]) * __GL_CLIP_BOTTOM | GLuint(c[1] > w) * __GL_CLIP_TOP |
           GLuint(-w > c[2]) * __GL_CLIP_NEAR | GLuint(c[2] > w) * __GL_CLIP_FAR;
}

// What the submit and the point procedures set first: the given coordinates, nothing computed
// yet, the completion procedure of the coordinate count.
template <int N> void Begin(__GLContext* gc, __GLGenericVertex* v, const GLfloat* coords) {
    std::memcpy(v->obj, coords, N * sizeof(GLfloat));
    v->completed = 0;
    v->complete = CompleteProcOf<N>(gc);
}

// The point passes the view volume and, when user or scissor planes are on, every plane.
bool PointVisible(__GLContext* gc, __GLGenericVertex* v) {
    if (!__glInsideViewVolume(v->clip)) {
        return false;
    }
    const GLuint mask = gc->enables.clipPlaneMask;
    return mask == 0 || __glUserPlaneClipCodes(gc, v, mask) == 0;
}

template <int N> GLfloat DotObject(const GLfloat* n, const GLfloat* obj) {
    GLfloat d = n[0] * obj[0] + n[1] * obj[1];
    if constexpr (N >= 3) {
        d += n[2] * obj[2];
    }
    return d;
}

// Window coordinates from clip coordinates through the active viewport; 1/w is taken as 0 for
// w = +0 or -0, which puts the vertex at the viewport offsets.
void ComputeWindow(const __GLContext* gc, __GLGenericVertex* v) {
    const __GLViewport* vp = gc->viewport;
    const GLfloat w = v->clip[3];
    const GLfloat r = w == 0.0f ? 0.0f : 1.0f / w;
    v->window[0] = vp->xScale * v->clip[0] * r + vp->xOffset;
    v->window[1] = vp->yScale * v->clip[1] * r + vp->yOffset;
    v->window[2] = vp->zScale * v->clip[2] * r + vp->zOffset;
    v->window[3] = r;
}

template <int N> void Complete(__GLContext* gc, __GLGenericVertex* v, GLuint needs) {
    const GLuint todo = needs & ~v->completed;
    GLuint done = needs;
    if (todo & (__GL_NEED_EYE | __GL_NEED_FOG_EYE)) {
        const __GLMatrix& mv = gc->modelviewTop->matrix;
        XformOf<N>(mv)(v->eye, v->obj, &mv);
        done |= __GL_NEED_EYE | __GL_NEED_FOG_EYE;
    }
    if (todo & __GL_NEED_NORMAL) {
        // The normal's plane distance through the given point, kept in the fourth float.
        GLfloat d = -DotObject<N>(v->normal, v->obj);
        if constexpr (N == 4) {
            const GLfloat w = v->obj[3];
            d = w == 0.0f ? 0.0f : d / w;
        }
        v->normal[3] = d;
        const __GLMatrix& it = gc->modelviewTop->inverseTranspose;
        if (gc->enables.normalize) {
            GLfloat eye[4];
            it.xform4(eye, v->normal, &it);
            __glNormalize(eye, v->normal);
        } else {
            it.xform4(v->normal, v->normal, &it);
        }
    }
    if (todo & __GL_NEED_TEXTURE) {
        if constexpr (N == 2) {
            v->obj[2] = 0.0f;
        }
        if constexpr (N <= 3) {
            v->obj[3] = 1.0f;
        }
        gc->texCoordProc(gc, v);
    }
    if (todo & __GL_NEED_FRONT) {
        gc->genericLightingProc(gc, 1, v);
    }
    if (todo & __GL_NEED_BACK) {
        gc->genericLightingProc(gc, 2, v);
    }
    if (todo & __GL_NEED_WINDOW) {
        ComputeWindow(gc, v);
    }
    v->completed |= done;
}

template <int N> void Submit(__GLContext* gc, __GLGenericVertex* v, const GLfloat* coords) {
    GLuint code = FrustumClipCode(v->clip);
    Begin<N>(gc, v, coords);
    const GLuint mask = gc->enables.clipPlaneMask;
    if (mask != 0) {
        code |= __glUserPlaneClipCodes(gc, v, mask);
    }
    v->clipCode = code;
    const __GLCurrentAttribs& cur = gc->current;
    std::memcpy(v->frontColor, cur.color, sizeof(v->frontColor));
    std::memcpy(v->texture, cur.texture, sizeof(v->texture));
    std::memcpy(v->normal, cur.normal, 3 * sizeof(GLfloat));
    gc->vertexStateProc(gc, v);
}

template <int N> void ImmVertex(const GLfloat* coords) {
    __GLContext* gc = __glGetCurrentContext();
    __GLGenericVertex* v = gc->nextVertexSlot;
    const __GLMatrix& combined = gc->modelviewTop->combined;
    XformOf<N>(combined)(v->clip, coords, &combined);
    VertexProcOf<N>(gc)(gc, v, coords);
}

// ---- points -------------------------------------------------------------------------------------
template <int N> void PointVertex(__GLContext* gc, __GLGenericVertex* v, const GLfloat* coords) {
    Begin<N>(gc, v, coords);
    if (!PointVisible(gc, v)) {
        return;
    }
    const __GLCurrentAttribs& cur = gc->current;
    std::memcpy(v->normal, cur.normal, sizeof(v->normal));
    std::memcpy(v->frontColor, cur.color, sizeof(v->frontColor));
    std::memcpy(v->texture, cur.texture, sizeof(v->texture));
    v->complete(gc, v, gc->vertexNeeds | __GL_NEED_FRONT);
    gc->pointProc(gc, v);
}

// One fragment at the point's window position, stored without the point rasteriser. A position
// that is not finite or not representable (w = 0 gives one) is not stored.
void StorePointFragment(__GLContext* gc, const GLfloat* clip, const GLfloat* color) {
    const __GLViewport* vp = gc->viewport;
    const GLfloat r = 1.0f / clip[3];
    const GLfloat x = vp->xScale * r * clip[0] + vp->xOffset;
    const GLfloat y = vp->yScale * r * clip[1] + vp->yOffset;
    constexpr GLfloat kIntLimit = 2147483648.0f;
    if (!(x > -kIntLimit && x < kIntLimit && y > -kIntLimit && y < kIntLimit)) {
        return;
    }
    __GLFragment f;
    f.x = static_cast<GLint>(x); // truncated toward zero
    f.y = static_cast<GLint>(y);
    f.z = vp->zScale * r * clip[2] + vp->zOffset;
    f.red = color[0];
    f.green = color[1];
    f.blue = color[2];
    f.alpha = color[3];
    // The fragment store writes every buffer the draw buffer names.
    gc->fragmentStoreProc(gc->drawBufferRecord, &f);
}

template <int N>
void PointVertexPlain(__GLContext* gc, __GLGenericVertex* v, const GLfloat* coords) {
    Begin<N>(gc, v, coords);
    if (PointVisible(gc, v)) {
        StorePointFragment(gc, v->clip, gc->current.color);
    }
}

template <int N> void PointVertexLit(__GLContext* gc, __GLGenericVertex* v, const GLfloat* coords) {
    Begin<N>(gc, v, coords);
    if (!PointVisible(gc, v)) {
        return;
    }
    const __GLTransform* mv = gc->modelviewTop;
    XformOf<N>(mv->matrix)(v->eye, v->obj, &mv->matrix);
    // The current normal's fourth float is scratch for its plane distance.
    GLfloat* normal = gc->current.normal;
    normal[3] = -DotObject<N>(normal, v->obj);
    GLfloat eye[4];
    mv->inverseTranspose.xform4(eye, normal, &mv->inverseTranspose);
    __glNormalize(eye, v->normal); // always normalised: lighting needs unit normals
    gc->genericLightingProc(gc, 1, v);
    StorePointFragment(gc, v->clip, v->frontColor);
}

} // namespace

// ---- the named procedures of each coordinate count ----------------------------------------------
#define KVX_GL_VERTEX_FORMS(N)                                                                     \
    void __glSubmitVertex##N(__GLContext* gc, __GLGenericVertex* v, const GLfloat* coords) {       \
        Submit<N>(gc, v, coords);                                                                  \
    }                                                                                              \
    void __glCompleteVertex##N(__GLContext* gc, __GLGenericVertex* v, GLuint needs) {              \
        Complete<N>(gc, v, needs);                                                                 \
    }                                                                                              \
    void __glPointVertex##N(__GLContext* gc, __GLGenericVertex* v, const GLfloat* coords) {        \
        PointVertex<N>(gc, v, coords);                                                             \
    }                                                                                              \
    void __glPointVertex##N##Plain(__GLContext* gc, __GLGenericVertex* v, const GLfloat* coords) { \
        PointVertexPlain<N>(gc, v, coords);                                                        \
    }
KVX_GL_VERTEX_FORMS(2)
KVX_GL_VERTEX_FORMS(3)
KVX_GL_VERTEX_FORMS(4)
#undef KVX_GL_VERTEX_FORMS

// The lit fast form exists for 2 and 3 coordinates; a point of 4 takes the general procedure.
void __glPointVertex2Lit(__GLContext* gc, __GLGenericVertex* v, const GLfloat* coords) {
    PointVertexLit<2>(gc, v, coords);
}

void __glPointVertex3Lit(__GLContext* gc, __GLGenericVertex* v, const GLfloat* coords) {
    PointVertexLit<3>(gc, v, coords);
}

// ---- glVertex -----------------------------------------------------------------------------------
void __glImmVertex2f(GLfloat x, GLfloat y) {
    const GLfloat coords[2] = {x, y};
    ImmVertex<2>(coords);
}

void __glImmVertex3f(GLfloat x, GLfloat y, GLfloat z) {
    const GLfloat coords[3] = {x, y, z};
    ImmVertex<3>(coords);
}

void __glImmVertex4f(GLfloat x, GLfloat y, GLfloat z, GLfloat w) {
    const GLfloat coords[4] = {x, y, z, w};
    ImmVertex<4>(coords);
}

// ---- window-only completion, clip codes ---------------------------------------------------------
// Only the window coordinates are ever computed here (nothing else is needed, or the vertex is
// one the clipper built with everything else interpolated), and only when the vertex lacks them:
// the clipper's own, kept on the viewport, must survive a later request for more parts.
void __glCompleteVertexWindow(__GLContext* gc, __GLGenericVertex* v, GLuint needs) {
    if ((v->completed & __GL_NEED_WINDOW) == 0) {
        ComputeWindow(gc, v);
    }
    v->completed |= needs | __GL_NEED_WINDOW;
}

GLuint __glUserPlaneClipCodes(__GLContext* gc, __GLGenericVertex* v, GLuint mask) {
    v->complete(gc, v, __GL_NEED_EYE);
    GLuint code = 0;
    for (int i = 0; i < __GL_EYE_CLIP_PLANES; ++i) {
        if (mask & (1u << i)) {
            const GLfloat* p = gc->eyeClipPlanes[i];
            const GLfloat d =
                p[0] * v->eye[0] + p[1] * v->eye[1] + p[2] * v->eye[2] + p[3] * v->eye[3];
            if (!(d >= 0.0f)) { // behind the plane, or NaN
                code |= __GL_CLIP_USER0 << i;
            }
        }
    }
    return code;
}

// ---- End, defaults ------------------------------------------------------------------------------
void __glEndPrimitive(__GLContext* gc) {
    gc->vertexStateProc = __glOutsideBeginEnd;
    gc->endProc = __glEndPrimitive;
}

void __glInitVertexSlots(__GLContext* gc) {
    __GLGenericVertex& rp = gc->rasterPos;
    rp.window[0] = GLfloat(gc->windowOriginX);
    rp.window[1] = GLfloat(gc->windowOriginY);
    rp.clip[3] = 1.0f;
    rp.texture[3] = 1.0f;
    if (gc->formatInfo.rgbaMode) {
        const GLfloat white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        __glScaleColor(gc, rp.frontColor, white);
    } else {
        rp.frontColor[0] = 1.0f;
    }
    rp.color = rp.frontColor;
    gc->rasterPosValid = GL_TRUE;
    gc->current.texture[3] = 1.0f; // current texture coordinates (0, 0, 0, 1)
    gc->nextVertexSlot = &gc->vertexSlots[0];
    for (__GLGenericVertex& v : gc->vertexSlots) {
        v.color = v.frontColor;
    }
}
