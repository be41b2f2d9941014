// The polygon decomposition procedures of the hardware path. The triangle render procedures can
// only fill both faces alike; when a polygon-class batch (GL_TRIANGLES .. GL_POLYGON) asks for
// more — polygon modes GL_LINE or GL_POINT, a different mode per face, polygon offset, face
// culling, or two-sided colours with one of these — the End variant hands the batch to one of
// these procedures instead (primitiveProcs, five groups of ten by primitive mode). Each walks the
// batch, forms triangles, edges or vertices, decides facing, culling, polygon mode and depth
// offset itself, and hands the pieces one at a time to the render slots of GL_POINTS, GL_LINES,
// GL_LINE_STRIP and GL_TRIANGLES.
//
// Pieces are copies in a scratch array of six records on the stack, never the batch itself
// (but for the smooth point forms, which hand the batch whole), so that the both-buffers End,
// which calls a procedure twice, sees the same batch both times. In GL_FLAT shading a copy takes
// the provoking vertex's colour wherever the render procedure would take another vertex's: the
// second vertex of a segment, every point, the third vertex of a triangle.
//
// The face-aware groups (mixed modes and offset, culling, two-sided) project every vertex of the
// batch once and judge each triangle on the projections, or on its clip coordinates through the
// near-plane clip of the facing test when a vertex lies behind the eye; a triangle's offset is
// added to the viewport's zOffset around its render calls only.
#include <bit>
#include <cmath>

#include "glstate/glstate.h"
#include "hwtris/clip.h"
#include "vertex/vertex.h"

namespace {

#define KVX_GL_DECOMPOSE_NAMES(Group)                                                              \
    "__glHwRenderTriangles" Group, "__glHwRenderTriangleStrip" Group,                              \
        "__glHwRenderTriangleFan" Group, "__glHwRenderQuads" Group, "__glHwRenderQuadStrip" Group, \
        "__glHwRenderPolygon" Group
constexpr std::array<const char*, __GL_PRIM_GROUPS* 6> kNames = {
    KVX_GL_DECOMPOSE_NAMES("PolyLine"), KVX_GL_DECOMPOSE_NAMES("PolyPoint"),
    KVX_GL_DECOMPOSE_NAMES("PolyMode"), KVX_GL_DECOMPOSE_NAMES("Cull"),
    KVX_GL_DECOMPOSE_NAMES("TwoSide")};
#undef KVX_GL_DECOMPOSE_NAMES

// ---- colours of the copies ----------------------------------------------------------------------
inline void FrontFromFront(__GLVertex* d, const __GLVertex* s) {
    d->r = s->r;
    d->g = s->g;
    d->b = s->b;
    d->a = s->a;
}

inline void FrontFromBack(__GLVertex* d, const __GLVertex* s) {
    d->r = s->backR;
    d->g = s->backG;
    d->b = s->backB;
    d->a = s->backA;
}

inline void BackFromBack(__GLVertex* d, const __GLVertex* s) {
    d->backR = s->backR;
    d->backG = s->backG;
    d->backB = s->backB;
    d->backA = s->backA;
}

// The pieces of one decomposition call: the batch, the shading, the scratch copies and the
// render calls.
class Pieces {
public:
    explicit Pieces(__GLContext* gc)
        : gc_(gc), v_(gc->vertices), n_(gc->vertexCount),
          flat_(gc->lighting.shadeModel == GL_FLAT) {}

    const __GLVertex* V(GLint i) const { return &v_[i]; }
    GLint Count() const { return n_; }
    bool Flat() const { return flat_; }

    // Scratch record k as a copy of batch vertex i, its front colour taken from `colour`'s front
    // or (`back`) back colour.
    __GLVertex* Put(int k, GLint i, const __GLVertex* colour, bool back = false) {
        __GLVertex* s = &scratch_[k];
        *s = v_[i];
        if (back) {
            FrontFromBack(s, colour);
        } else if (colour != &v_[i]) {
            FrontFromFront(s, colour);
        }
        return s;
    }
    // The colour a copy of vertex i takes where the flat rule places the provoking colour.
    const __GLVertex* Provoked(GLint i, GLint provoking) const {
        return flat_ ? &v_[provoking] : &v_[i];
    }
    __GLVertex* Scratch() { return scratch_; }

    // One render call of `count` consecutive records from `first`, with their own clip-code OR.
    void Render(GLuint mode, __GLVertex* first, GLint count) {
        GLuint clipCodeOr = 0;
        for (GLint i = 0; i < count; ++i) {
            clipCodeOr |= first[i].clipCode;
        }
        gc_->renderFirst = first;
        gc_->renderCount = count;
        gc_->clipCodeOr = clipCodeOr;
        gc_->renderProcs[mode](gc_);
    }
    // A segment a -> b of batch vertices in one GL_LINES call: b carries the provoking colour.
    void Segment(GLint a, GLint b, GLint provoking) {
        Put(0, a, V(a));
        Put(1, b, Provoked(b, provoking));
        Render(GL_LINES, scratch_, 2);
    }
    void Point(GLint i, GLint provoking) {
        Put(0, i, Provoked(i, provoking));
        Render(GL_POINTS, scratch_, 1);
    }
    // Restarts the line-stipple pattern of the software line procedures.
    void RestartStipple() {
        gc_->lineStippleBit = 0;
        gc_->lineStippleRepeat = 0;
    }

private:
    __GLContext* gc_;
    __GLVertex* v_;
    GLint n_;
    bool flat_;
    __GLVertex scratch_[6];
};

// ---- polygon mode GL_LINE, both faces -----------------------------------------------------------
template <GLenum Mode> void PolyLine(__GLContext* gc) {
    Pieces p(gc);
    const GLint n = p.Count();
    auto flag = [&](GLint i) { return p.V(i)->edgeFlag != 0; };
    if constexpr (Mode == GL_TRIANGLES) {
        for (GLint b = 0; b + 2 < n; b += 3) {
            p.RestartStipple();
            if (flag(b)) {
                p.Segment(b, b + 1, b + 2);
            }
            if (flag(b + 1)) {
                p.Segment(b + 1, b + 2, b + 2);
            }
            if (flag(b + 2)) {
                p.Segment(b, b + 2, b + 2);
            }
        }
    } else if constexpr (Mode == GL_TRIANGLE_STRIP) {
        if (n < 3) {
            return;
        }
        p.RestartStipple();
        __GLVertex* s = p.Scratch();
        for (GLint i = 0; i + 2 < n; ++i) {
            // V(i+1) -> Vi -> V(i+2): both segments end on the triangle's provoking colour.
            p.Put(0, i + 1, p.V(i + 1));
            p.Put(1, i, p.Provoked(i, i + 2));
            p.Put(2, i + 2, p.V(i + 2));
            p.Render(GL_LINE_STRIP, s, 3);
        }
        p.Put(0, n - 2, p.V(n - 2));
        p.Put(1, n - 1, p.V(n - 1));
        p.Render(GL_LINE_STRIP, s, 2);
    } else if constexpr (Mode == GL_TRIANGLE_FAN) {
        if (n < 3) {
            return;
        }
        p.RestartStipple();
        __GLVertex* s = p.Scratch();
        for (GLint i = 1; i + 1 < n; ++i) {
            p.Put(0, 0, p.V(0));
            p.Put(1, i, p.Provoked(i, i + 1));
            p.Put(2, i, p.V(i));
            p.Put(3, i + 1, p.V(i + 1));
            p.Put(4, 0, p.V(0));
            p.Put(5, i + 1, p.V(i + 1));
            p.Render(GL_LINES, s, 6);
        }
    } else if constexpr (Mode == GL_QUADS) {
        for (GLint b = 0; b + 3 < n; b += 4) {
            p.RestartStipple();
            if (flag(b)) {
                p.Segment(b, b + 1, b + 3);
            }
            if (flag(b + 1)) {
                p.Segment(b + 2, b + 1, b + 3);
            }
            if (flag(b + 2)) {
                p.Segment(b + 2, b + 3, b + 3);
            }
            if (flag(b + 3)) {
                p.Segment(b, b + 3, b + 3);
            }
        }
    } else if constexpr (Mode == GL_QUAD_STRIP) {
        if (n < 4) {
            return;
        }
        const GLint quads = (n - 2) / 2;
        p.RestartStipple();
        __GLVertex* s = p.Scratch();
        for (GLint q = 0; q < quads; ++q) {
            // V(2q+2) -> V(2q) -> V(2q+1) -> V(2q+3): every segment ends on the quad's colour.
            const GLint a = 2 * q;
            p.Put(0, a + 2, p.V(a + 2));
            p.Put(1, a, p.Provoked(a, a + 3));
            p.Put(2, a + 1, p.Provoked(a + 1, a + 3));
            p.Put(3, a + 3, p.V(a + 3));
            p.Render(GL_LINE_STRIP, s, 4);
        }
        p.Put(0, 2 * quads, p.V(2 * quads));
        p.Put(1, 2 * quads + 1, p.V(2 * quads + 1));
        p.Render(GL_LINE_STRIP, s, 2);
    } else { // GL_POLYGON
        if (n < 1) {
            return;
        }
        p.RestartStipple();
        for (GLint i = 0; i + 1 < n; ++i) {
            if (flag(i)) {
                p.Segment(i, i + 1, 0);
            }
        }
        if (flag(n - 1)) {
            p.Segment(n - 1, 0, 0);
        }
    }
}

// ---- polygon mode GL_POINT, both faces ----------------------------------------------------------
template <GLenum Mode> void PolyPoint(__GLContext* gc) {
    Pieces p(gc);
    const GLint n = p.Count();
    auto flag = [&](GLint i) { return p.V(i)->edgeFlag != 0; };
    __GLVertex* s = p.Scratch();
    if constexpr (Mode == GL_TRIANGLES || Mode == GL_QUADS) {
        constexpr GLint k = Mode == GL_TRIANGLES ? 3 : 4;
        for (GLint b = 0; b + k - 1 < n; b += k) {
            for (GLint i = b; i < b + k; ++i) {
                if (flag(i)) {
                    p.Point(i, b + k - 1);
                }
            }
        }
    } else if constexpr (Mode == GL_TRIANGLE_STRIP) {
        if (n < 3) {
            return;
        }
        if (!p.Flat()) {
            p.Render(GL_POINTS, gc->vertices, n);
            return;
        }
        for (GLint i = 0; i + 3 < n; ++i) {
            p.Point(i, i + 2);
        }
        for (GLint k = 0; k < 3; ++k) {
            p.Put(k, n - 3 + k, p.V(n - 1));
        }
        p.Render(GL_POINTS, s, 3);
    } else if constexpr (Mode == GL_TRIANGLE_FAN) {
        if (n < 3) {
            return;
        }
        if (!p.Flat()) {
            p.Render(GL_POINTS, gc->vertices, n);
            return;
        }
        for (GLint i = 1; i + 1 < n; ++i) {
            p.Put(0, 0, p.V(i + 1));
            p.Put(1, i, p.V(i + 1));
            p.Put(2, i + 1, p.V(i + 1));
            p.Render(GL_POINTS, s, 3);
        }
    } else if constexpr (Mode == GL_QUAD_STRIP) {
        if (n < 4) {
            return;
        }
        const GLint quads = (n - 2) / 2;
        if (!p.Flat()) {
            p.Render(GL_POINTS, gc->vertices, 2 * quads + 2);
            return;
        }
        for (GLint k = 0; k <= quads; ++k) {
            const GLint colour = k < quads ? 2 * k + 3 : 2 * quads + 1;
            p.Put(0, 2 * k, p.V(colour));
            p.Put(1, 2 * k + 1, p.V(colour));
            p.Render(GL_POINTS, s, 2);
        }
    } else { // GL_POLYGON
        for (GLint i = 0; i < n; ++i) {
            if (flag(i)) {
                p.Point(i, 0);
            }
        }
    }
}

// ---- the face-aware groups ----------------------------------------------------------------------
// ------------------------------------------------------------------------ One triangle of the
// batch as the face-aware groups see it: its vertices in winding order, the provoking vertex, and
// the outline segments and points of the primitive that belong to it (edge flags already applied).
struct Triangle {
    GLint v[3];
    GLint provoking;
    GLint segments[3][2];
    GLint segmentCount = 0;
    GLint points[3];
    GLint pointCount = 0;
    bool restartStipple = false;

    void AddSegment(GLint a, GLint b) {
        segments[segmentCount][0] = a;
        segments[segmentCount][1] = b;
        ++segmentCount;
    }
    void AddPoint(GLint i) { points[pointCount++] = i; }
};

// Calls visit(triangle) for every triangle of the batch, in order, as the primitive cuts it.
template <GLenum Mode, typename Visit> void ForEachTriangle(const Pieces& p, Visit visit) {
    const GLint n = p.Count();
    auto flag = [&](GLint i) { return p.V(i)->edgeFlag != 0; };
    auto make = [](GLint a, GLint b, GLint c, GLint provoking, bool restart) {
        Triangle t;
        t.v[0] = a;
        t.v[1] = b;
        t.v[2] = c;
        t.provoking = provoking;
        t.restartStipple = restart;
        return t;
    };
    if constexpr (Mode == GL_TRIANGLES) {
        for (GLint b = 0; b + 2 < n; b += 3) {
            Triangle t = make(b, b + 1, b + 2, b + 2, true);
            for (GLint k = 0; k < 3; ++k) {
                if (flag(b + k)) {
                    // V0 -> V1, V1 -> V2, V0 -> V2
                    t.AddSegment(k == 2 ? b : b + k, k == 2 ? b + 2 : b + k + 1);
                    t.AddPoint(b + k);
                }
            }
            visit(t);
        }
    } else if constexpr (Mode == GL_TRIANGLE_STRIP) {
        for (GLint i = 0; i + 2 < n; ++i) {
            Triangle t = (i & 1) == 0 ? make(i, i + 1, i + 2, i + 2, i == 0)
                                      : make(i + 1, i, i + 2, i + 2, false);
            t.AddSegment(i, i + 1);
            t.AddSegment(i + 1, i + 2);
            t.AddSegment(i, i + 2);
            t.AddPoint(i);
            t.AddPoint(i + 1);
            t.AddPoint(i + 2);
            visit(t);
        }
    } else if constexpr (Mode == GL_TRIANGLE_FAN) {
        for (GLint i = 1; i + 1 < n; ++i) {
            Triangle t = make(0, i, i + 1, i + 1, i == 1);
            t.AddSegment(0, i);
            t.AddSegment(i, i + 1);
            t.AddSegment(0, i + 1);
            t.AddPoint(0);
            t.AddPoint(i);
            t.AddPoint(i + 1);
            visit(t);
        }
    } else if constexpr (Mode == GL_QUADS) {
        for (GLint b = 0; b + 3 < n; b += 4) {
            Triangle a = make(b, b + 1, b + 2, b + 3, true);
            for (GLint k = 0; k < 2; ++k) {
                if (flag(b + k)) {
                    a.AddSegment(b + k, b + k + 1); // V0 -> V1, V1 -> V2
                    a.AddPoint(b + k);
                }
            }
            visit(a);
            Triangle c = make(b, b + 2, b + 3, b + 3, false);
            if (flag(b + 2)) {
                c.AddSegment(b + 2, b + 3);
                c.AddPoint(b + 2);
            }
            if (flag(b + 3)) {
                c.AddSegment(b, b + 3);
                c.AddPoint(b + 3);
            }
            visit(c);
        }
    } else if constexpr (Mode == GL_QUAD_STRIP) {
        const GLint quads = n >= 4 ? (n - 2) / 2 : 0;
        for (GLint q = 0; q < quads; ++q) {
            const GLint a = 2 * q, b = a + 1, c = a + 2, d = a + 3;
            Triangle first = make(a, b, d, d, q == 0);
            first.AddSegment(a, b);
            first.AddSegment(b, d);
            first.AddPoint(a);
            first.AddPoint(b);
            visit(first);
            Triangle second = make(a, d, c, d, false);
            second.AddSegment(a, c);
            second.AddSegment(c, d);
            second.AddPoint(c);
            second.AddPoint(d);
            visit(second);
        }
    } else { // GL_POLYGON: the fan from V0, the first vertex provoking
        for (GLint i = 1; i + 1 < n; ++i) {
            Triangle t = make(0, i, i + 1, 0, i == 1);
            if (i == 1 && flag(0)) {
                t.AddSegment(0, 1);
                t.AddPoint(0);
            }
            if (flag(i)) {
                t.AddSegment(i, i + 1);
                t.AddPoint(i);
            }
            if (i + 2 == n && flag(n - 1)) {
                t.AddSegment(n - 1, 0);
                t.AddPoint(n - 1);
            }
            visit(t);
        }
    }
}

// A vertex projected to (x/w, y/w, z/w); unchanged when w is exactly 1.0.
struct Projected {
    GLfloat p[3];
};

inline Projected Project(const __GLVertex& v) {
    if (std::bit_cast<GLuint>(v.w) == 0x3F800000u) {
        return {{v.x, v.y, v.z}};
    }
    const GLfloat r = 1.0f / v.w;
    return {{v.x * r, v.y * r, v.z * r}};
}

template <int Group, GLenum Mode> void FaceAware(__GLContext* gc) {
    Pieces p(gc);
    const GLint n = p.Count();
    if (n < 3) {
        return;
    }
    const __GLPolygonState& poly = gc->polygon;
    const __GLFallbackMasks& f = gc->fallback;
    const bool anyOffset = f.offsetFill || f.offsetLine || f.offsetPoint;
    const bool cull = Group == __GL_PRIM_GROUP_CULL ||
                      (Group == __GL_PRIM_GROUP_TWO_SIDE && gc->enables.cullFace);
    const bool keepFront = poly.cullFaceMode == GL_BACK;
    const GLenum frontFace = poly.frontFaceMode;
    GLfloat& zOffset = gc->viewport->zOffset;
    const GLfloat zOffsetAtEntry = zOffset;

    Projected projected[__GL_BATCH_RECORDS];
    for (GLint i = 0; i < n; ++i) {
        projected[i] = Project(*p.V(i));
    }
    __GLVertex* s = p.Scratch();

    ForEachTriangle<Mode>(p, [&](const Triangle& t) {
        if (t.restartStipple) {
            p.RestartStipple();
        }
        const __GLVertex* a = p.V(t.v[0]);
        const __GLVertex* b = p.V(t.v[1]);
        const __GLVertex* c = p.V(t.v[2]);
        const GLfloat* pa = projected[t.v[0]].p;
        const GLfloat* pb = projected[t.v[1]].p;
        const GLfloat* pc = projected[t.v[2]].p;

        bool front;
        if (((a->clipCode | b->clipCode | c->clipCode) & __GL_CLIP_NEAR) == 0 ||
            (a->clipCode & b->clipCode & c->clipCode) != 0) {
            const __GLHwFacingPoint fa{pa[0], pa[1]}, fb{pb[0], pb[1]}, fc{pc[0], pc[1]};
            front = __glHwTriangleFrontFacing(frontFace, &fa, &fb, &fc) != 0;
        } else {
            const GLfloat clip[12] = {a->x, a->y, a->z, a->w, b->x, b->y,
                                      b->z, b->w, c->x, c->y, c->z, c->w};
            front = __glHwTriangleFrontFacingClipped(gc, frontFace, clip) != 0;
        }
        if (cull && front != keepFront) {
            return;
        }
        const GLfloat offset = anyOffset ? __glHwPolygonOffsetDepth(gc, pa, pb, pc) : 0.0f;
        // Back faces of a two-sided group draw their outlines and points in back colours.
        const bool backColours = Group == __GL_PRIM_GROUP_TWO_SIDE && !front;
        const __GLVertex* provoking = p.V(t.provoking);

        switch (front ? poly.polygonFrontMode : poly.polygonBackMode) {
        case GL_FILL: {
            if (f.offsetFill) {
                zOffset = zOffsetAtEntry + offset;
            }
            p.Put(0, t.v[0], a);
            p.Put(1, t.v[1], b);
            __GLVertex* third = p.Put(2, t.v[2], c);
            if (p.Flat() && third != provoking) {
                // The triangle procedure colours a flat triangle by its third vertex (and a
                // back face of the two-sided one by that vertex's back colour).
                FrontFromFront(third, provoking);
                BackFromBack(third, provoking);
            }
            p.Render(GL_TRIANGLES, s, 3);
            break;
        }
        case GL_LINE:
            if (f.offsetLine) {
                zOffset = zOffsetAtEntry + offset;
            }
            for (GLint k = 0; k < t.segmentCount; ++k) {
                const GLint from = t.segments[k][0], to = t.segments[k][1];
                p.Put(0, from, p.V(from), backColours);
                p.Put(1, to, p.Provoked(to, t.provoking), backColours);
                p.Render(GL_LINES, s, 2);
            }
            break;
        default: // GL_POINT
            if (f.offsetPoint) {
                zOffset = zOffsetAtEntry + offset;
            }
            for (GLint k = 0; k < t.pointCount; ++k) {
                const GLint i = t.points[k];
                p.Put(0, i, p.Provoked(i, t.provoking), backColours);
                p.Render(GL_POINTS, s, 1);
            }
            break;
        }
        if (anyOffset) {
            zOffset = zOffsetAtEntry;
        }
    });
}

template <std::size_t... I>
constexpr __GLFamilyTable<__GLContextProc, sizeof...(I)> MakeTable(std::index_sequence<I...>) {
    return {{{kNames[I], &__glHwDecompose<int(I / 6), GLenum(GL_TRIANGLES + I % 6)>}...}};
}

} // namespace

template <int Group, GLenum Mode> void __glHwDecompose(__GLContext* gc) {
    if constexpr (Group == __GL_PRIM_GROUP_POLY_LINE) {
        PolyLine<Mode>(gc);
    } else if constexpr (Group == __GL_PRIM_GROUP_POLY_POINT) {
        PolyPoint<Mode>(gc);
    } else {
        FaceAware<Group, Mode>(gc);
    }
}

const __GLFamilyTable<__GLContextProc, __GL_PRIM_GROUPS* 6> __glHwDecomposeProcs =
    MakeTable(std::make_index_sequence<__GL_PRIM_GROUPS * 6>());
KVX_GL_REGISTER_FAMILY(__glHwDecomposeProcs, "polygon decomposition");

void __glHwInitPrimitiveProcs(__GLContext* gc) {
    for (int group = 0; group < __GL_PRIM_GROUPS; ++group) {
        for (GLuint mode = GL_POINTS; mode < GL_TRIANGLES; ++mode) {
            gc->primitiveProcs[group][mode] = __glNop<__GLContext*>;
        }
        for (GLuint mode = GL_TRIANGLES; mode <= GL_POLYGON; ++mode) {
            gc->primitiveProcs[group][mode] =
                __glHwDecomposeProcs[6 * group + (mode - GL_TRIANGLES)].proc;
        }
    }
}

// ---- polygon offset -----------------------------------------------------------------------------
GLfloat __glHwDepthResolution(const __GLContext* gc) {
    return 0.5f * gc->polygon.polygonOffsetResolution * GLfloat(gc->depthBuffer.activeDepthMax);
}

GLfloat __glHwPolygonOffsetDepth(const __GLContext* gc, const GLfloat* p0, const GLfloat* p1,
                                 const GLfloat* p2) {
    const __GLViewport* vp = gc->viewport;
    const GLfloat dx0 = (p0[0] - p2[0]) * vp->xScale;
    const GLfloat dx1 = (p1[0] - p2[0]) * vp->xScale;
    const GLfloat dy0 = (p0[1] - p2[1]) * vp->yScale;
    const GLfloat dy1 = (p1[1] - p2[1]) * vp->yScale;
    const GLfloat area = dx0 * dy1 - dx1 * dy0;
    GLfloat slope = 0.0f;
    if (area != 0.0f) {
        const GLfloat r = 1.0f / area;
        const GLfloat dz0 = (p2[2] - p0[2]) * vp->zScale;
        const GLfloat dz1 = (p2[2] - p1[2]) * vp->zScale;
        const GLfloat dzdy = std::fabs(r * (dz1 * dx0) - r * (dx1 * dz0));
        const GLfloat dzdx = std::fabs(r * (dy1 * dz0) - r * (dy0 * dz1));
        slope = dzdy > dzdx ? dzdy : dzdx;
    }
    return gc->polygon.polygonOffsetFactor * slope +
           gc->polygon.polygonOffsetUnits * __glHwDepthResolution(gc);
}
