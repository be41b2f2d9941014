// The hardware path's clip interpolators with their picker, and the facing tests of the
// hardware triangle paths (two-sided render procedures, polygon decomposition). The interpolators
// build a __GLVertex on a clip edge for the clip-and-emit procedures and the hardware line
// clippers; the facing tests decide front or back from projected points, or from clip
// coordinates through the one clipper (hwtris/clip.h) when a vertex may lie behind the eye.
#include "glstate/glstate.h"
#include "hwtris/clip.h"
#include "vertex/vertex.h"

namespace {

// new = inside + t x (outside - inside), in single precision.
inline GLfloat Lerp(GLfloat outside, GLfloat inside, GLfloat t) {
    return inside + t * (outside - inside);
}

// One body for the eight table entries (V = smooth + 2 x fog + 4 x texture) and, with All, for
// __glHwClipInterpAll. Each field is read from both ends before it is written, so the new record
// may be one of them (the line clippers move an end in place).
template <GLuint V, bool All = false>
void ClipInterp(__GLVertex* out, const __GLVertex* a, const __GLVertex* b, GLfloat t) {
    constexpr bool smooth = All || (V & 1) != 0;
    constexpr bool fog = All || (V & 2) != 0;
    constexpr bool texture = All || (V & 4) != 0;
    out->x = Lerp(a->x, b->x, t);
    out->y = Lerp(a->y, b->y, t);
    out->z = Lerp(a->z, b->z, t);
    out->w = Lerp(a->w, b->w, t);
    if constexpr (smooth) {
        out->r = Lerp(a->r, b->r, t);
        out->g = Lerp(a->g, b->g, t);
        out->b = Lerp(a->b, b->b, t);
        out->a = Lerp(a->a, b->a, t);
    }
    if constexpr (fog) {
        out->eyeZ = Lerp(a->eyeZ, b->eyeZ, t);
    }
    if constexpr (texture) {
        out->s = Lerp(a->s, b->s, t);
        out->t = Lerp(a->t, b->t, t);
    }
    if constexpr (All) {
        out->q = Lerp(a->q, b->q, t);
    }
}

// A clip-space point of the facing clip.
struct Point {
    GLfloat v[4];
};

} // namespace

const __GLFamilyTable<__GLHwClipInterpProc, 8> __glHwClipInterpProcs =
    __glMakeFamily<__GLHwClipInterpProc>(__glHwClipInterpNames,
                                         []<GLuint V>() { return &ClipInterp<V>; });
KVX_GL_REGISTER_FAMILY(__glHwClipInterpProcs, "__glHwClipInterp");

void __glHwClipInterpAll(__GLVertex* out, const __GLVertex* outside, const __GLVertex* inside,
                         GLfloat t) {
    ClipInterp<0, true>(out, outside, inside, t);
}

void __glHwPickClipInterp(__GLContext* gc) {
    const GLuint index = __glHwClipInterpIndex(gc->lighting.shadeModel != GL_FLAT, gc->enables.fog,
                                               gc->texturingActive);
    gc->hwLineClipInterp = gc->hwPolygonClipInterp = __glHwClipInterpProcs[index].proc;
}

GLubyte __glHwTriangleFrontFacing(GLenum frontFace, const __GLHwFacingPoint* a,
                                  const __GLHwFacingPoint* b, const __GLHwFacingPoint* c) {
    const GLfloat area = (b->y - c->y) * (a->x - c->x) - (a->y - c->y) * (b->x - c->x);
    const bool counterClockwise = area >= 0.0f; // NaN counts as negative
    return (frontFace == GL_CCW) == counterClockwise ? 1 : 0;
}

GLint __glHwClipTriangleForFacing(const GLfloat* in, GLfloat* out, const GLfloat* plane) {
    Point points[3];
    Point made[2];
    Point* list[3];
    for (int i = 0; i < 3; ++i) {
        for (int k = 0; k < 4; ++k) {
            points[i].v[k] = in[4 * i + k];
        }
        list[i] = &points[i];
    }
    Point* result[4];
    __GLClipPool<Point> pool{made, made + 2};
    const GLint n = __glClipPolygonToPlane(
        list, 3, result, pool,
        [plane](const Point* p) {
            return __glClipDistance(plane, p->v[0], p->v[1], p->v[2], p->v[3]);
        },
        [](Point* m, const Point* outside, const Point* inside, GLfloat t, bool) {
            for (int k = 0; k < 4; ++k) {
                m->v[k] = Lerp(outside->v[k], inside->v[k], t);
            }
        });
    for (GLint i = 0; i < n; ++i) {
        for (int k = 0; k < 4; ++k) {
            out[4 * i + k] = result[i]->v[k];
        }
    }
    return n;
}

GLubyte __glHwTriangleFrontFacingClipped(const __GLContext* gc, GLenum frontFace,
                                         const GLfloat* clip) {
    GLfloat out[16];
    const GLint n = __glHwClipTriangleForFacing(clip, out, gc->frustumClipPlanes[4]);
    if (n < 3) {
        return 0;
    }
    __GLHwFacingPoint p[3];
    for (int i = 0; i < 3; ++i) {
        p[i] = __glHwProjectForFacing(out[4 * i], out[4 * i + 1], out[4 * i + 3]);
    }
    return __glHwTriangleFrontFacing(frontFace, &p[0], &p[1], &p[2]);
}
