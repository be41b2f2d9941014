// The evaluators: glMap1 and glMap2 with their control points, the grids, glEvalCoord,
// glEvalPoint and glEvalMesh, and glGetMap. Evaluation computes Bernstein bases (with their
// derivatives for the automatic normal), puts the evaluated colour or index, normal and texture
// coordinate into the current attributes, issues the vertex through the execute table, and
// restores the current attributes afterwards, so evaluation never changes them.
//
// Each context keeps the last basis it computed for u and for v, so evaluating every enabled map
// at one parameter computes each basis once; two contexts evaluating on two threads at once
// share nothing. The fill and line meshes record the points of one grid column and replay them
// as the next strip's first column.
#include <cmath>
#include <cstring>

#include "glstate/glstate.h"
#include "spine/spine.h"

namespace {

// ---- the maps -----------------------------------------------------------------------------------
enum MapIndex : int {
    kColor = 0,
    kIndex = 1,
    kNormal = 2,
    kTexCoord1 = 3,
    kTexCoord4 = 6,
    kVertex3 = 7,
    kVertex4 = 8,
};

// Floats per control point and the default point of each map, in map order.
struct MapRule {
    GLint k;
    GLfloat defaults[4];
};
constexpr MapRule kMaps[__GL_EVAL_MAPS] = {
    {4, {1.0f, 1.0f, 1.0f, 1.0f}}, // colour
    {1, {1.0f}},                   // index
    {3, {0.0f, 0.0f, 1.0f}},       // normal
    {1, {0.0f}},                   // texture coordinate 1
    {2, {0.0f, 0.0f}},             // texture coordinate 2
    {3, {0.0f, 0.0f, 0.0f}},       // texture coordinate 3
    {4, {0.0f, 0.0f, 0.0f, 1.0f}}, // texture coordinate 4
    {3, {0.0f, 0.0f, 0.0f}},       // vertex 3
    {4, {0.0f, 0.0f, 0.0f, 1.0f}}, // vertex 4
};

// The map number of a GL_MAP1_* or GL_MAP2_* target; -1 for any other value.
int Map1Index(GLenum target) {
    return target >= GL_MAP1_COLOR_4 && target <= GL_MAP1_VERTEX_4
               ? static_cast<int>(target - GL_MAP1_COLOR_4)
               : -1;
}

int Map2Index(GLenum target) {
    return target >= GL_MAP2_COLOR_4 && target <= GL_MAP2_VERTEX_4
               ? static_cast<int>(target - GL_MAP2_COLOR_4)
               : -1;
}

// A map's points, once glMap replaced its default point, are its own block.
void FreePoints(const GLfloat*& points, int map) {
    if (points != kMaps[map].defaults) {
        __glFree(const_cast<GLfloat*>(points));
    }
    points = kMaps[map].defaults;
}

// A non-empty domain: u1 and u2 differ as floats (NaN refused).
bool ValidDomain(GLfloat u1, GLfloat u2) {
    return u1 < u2 || u1 > u2;
}

bool ValidOrder(GLint order) {
    return order >= 1 && order <= __GL_MAX_EVAL_ORDER;
}

template <typename T>
void CopyPoints(GLint k, GLint uorder, GLint vorder, GLint ustride, GLint vstride, const T* source,
                GLfloat* destination) {
    for (GLint i = 0; i < uorder; ++i) {
        for (GLint j = 0; j < vorder; ++j) {
            // In unsigned arithmetic (the strides are at least k, so positive): a stride too
            // large for the client's array wraps instead of overflowing a signed product.
            const T* point = source +
                             static_cast<std::size_t>(i) * static_cast<std::size_t>(ustride) +
                             static_cast<std::size_t>(j) * static_cast<std::size_t>(vstride);
            for (GLint c = 0; c < k; ++c) {
                *destination++ = static_cast<GLfloat>(point[c]);
            }
        }
    }
}

// glMap1 and glMap2 (a 1D map is a 2D one with one column). Every test comes before anything
// changes, the stride's included, so a refused command leaves the map exactly as it was; new
// storage is had before the old storage goes.
template <typename T>
void SetMap(GLenum target, T u1, T u2, GLint ustride, GLint uorder, T v1, T v2, GLint vstride,
            GLint vorder, const T* points, bool twoD) {
    __GLContext* gc = __glContextOutsideBeginEnd();
    if (gc == nullptr) {
        return;
    }
    const int map = twoD ? Map2Index(target) : Map1Index(target);
    if (map < 0) {
        __glRecordError(gc, GL_INVALID_ENUM);
        return;
    }
    const GLint k = kMaps[map].k;
    const GLfloat fu1 = static_cast<GLfloat>(u1), fu2 = static_cast<GLfloat>(u2);
    const GLfloat fv1 = static_cast<GLfloat>(v1), fv2 = static_cast<GLfloat>(v2);
    if (!ValidDomain(fu1, fu2) || !ValidOrder(uorder) || ustride < k ||
        (twoD && (!ValidDomain(fv1, fv2) || !ValidOrder(vorder) || vstride < k))) {
        __glRecordError(gc, GL_INVALID_VALUE);
        return;
    }
    const GLuint bytes = static_cast<GLuint>(uorder * vorder * k) * sizeof(GLfloat);
    GLfloat* storage = static_cast<GLfloat*>(__glAlloc(bytes));
    if (storage == nullptr) {
        __glRecordError(gc, GL_OUT_OF_MEMORY);
        return;
    }
    CopyPoints(k, uorder, vorder, ustride, vstride, points, storage);
    __GLEvaluators& ev = gc->evaluators;
    if (twoD) {
        FreePoints(ev.points2[map], map);
        ev.points2[map] = storage;
        ev.eval2[map] = {k, uorder, vorder, fu1, fu2, fv1, fv2, bytes};
    } else {
        FreePoints(ev.points1[map], map);
        ev.points1[map] = storage;
        ev.eval1[map] = {k, uorder, fu1, fu2, bytes};
    }
}

// ---- the Bernstein basis ------------------------------------------------------------------------
// Raises the m values of a basis at t by one degree, in place, to m + 1 values.
void RaiseDegree(GLfloat* b, GLint m, GLfloat t) {
    const GLfloat s = 1.0f - t;
    b[m] = t * b[m - 1];
    for (GLint i = m - 1; i >= 1; --i) {
        b[i] = t * b[i - 1] + s * b[i];
    }
    b[0] = s * b[0];
}

const GLfloat* Basis(__GLEvalBasisCache& cache, GLfloat t, GLint order) {
    if (cache.order != order || !(cache.t == t)) {
        __glBernstein(order, t, cache.basis);
        cache.t = t;
        cache.order = order;
        cache.withDerivative = GL_FALSE;
    }
    return cache.basis;
}

void BasisWithDerivative(__GLEvalBasisCache& cache, GLfloat t, GLint order) {
    if (cache.order != order || !(cache.t == t) || !cache.withDerivative) {
        __glBernsteinWithDerivative(order, t, cache.basis, cache.derivative);
        cache.t = t;
        cache.order = order;
        cache.withDerivative = GL_TRUE;
    }
}

// ---- evaluating one map -------------------------------------------------------------------------
// Each writes the map's k values; false (nothing written) for an empty domain.
bool __glEvalMap1(__GLContext* gc, int map, GLfloat u, GLfloat* out) {
    __GLEvaluators& ev = gc->evaluators;
    const __GLEvaluator1& e = ev.eval1[map];
    if (!ValidDomain(e.u1, e.u2)) {
        return false;
    }
    const GLfloat* b = Basis(ev.uCache, (u - e.u1) / (e.u2 - e.u1), e.order);
    const GLfloat* p = ev.points1[map];
    for (GLint c = 0; c < e.k; ++c) {
        GLfloat sum = 0.0f;
        for (GLint i = 0; i < e.order; ++i) {
            sum += b[i] * p[i * e.k + c];
        }
        out[c] = sum;
    }
    return true;
}

// Sum over i and j of bu[i] x bv[j] x P[i][j].
void SumPatch(const __GLEvaluator2& e, const GLfloat* p, const GLfloat* bu, const GLfloat* bv,
              GLfloat* out) {
    for (GLint c = 0; c < e.k; ++c) {
        GLfloat sum = 0.0f;
        for (GLint i = 0; i < e.uorder; ++i) {
            GLfloat column = 0.0f;
            for (GLint j = 0; j < e.vorder; ++j) {
                column += bv[j] * p[(i * e.vorder + j) * e.k + c];
            }
            sum += bu[i] * column;
        }
        out[c] = sum;
    }
}

bool __glEvalMap2(__GLContext* gc, int map, GLfloat u, GLfloat v, GLfloat* out) {
    __GLEvaluators& ev = gc->evaluators;
    const __GLEvaluator2& e = ev.eval2[map];
    if (!ValidDomain(e.u1, e.u2) || !ValidDomain(e.v1, e.v2)) {
        return false;
    }
    const GLfloat* bu = Basis(ev.uCache, (u - e.u1) / (e.u2 - e.u1), e.uorder);
    const GLfloat* bv = Basis(ev.vCache, (v - e.v1) / (e.v2 - e.v1), e.vorder);
    SumPatch(e, ev.points2[map], bu, bv, out);
    return true;
}

// The value and the two partial derivatives (in the unit parameters).
bool __glEvalMap2Derivatives(__GLContext* gc, int map, GLfloat u, GLfloat v, GLfloat* out,
                             GLfloat* du, GLfloat* dv) {
    __GLEvaluators& ev = gc->evaluators;
    const __GLEvaluator2& e = ev.eval2[map];
    if (!ValidDomain(e.u1, e.u2) || !ValidDomain(e.v1, e.v2)) {
        return false;
    }
    BasisWithDerivative(ev.uCache, (u - e.u1) / (e.u2 - e.u1), e.uorder);
    BasisWithDerivative(ev.vCache, (v - e.v1) / (e.v2 - e.v1), e.vorder);
    const GLfloat* p = ev.points2[map];
    SumPatch(e, p, ev.uCache.basis, ev.vCache.basis, out);
    SumPatch(e, p, ev.uCache.derivative, ev.vCache.basis, du);
    SumPatch(e, p, ev.uCache.basis, ev.vCache.derivative, dv);
    return true;
}

// ---- evaluating at one parameter ----------------------------------------------------------------
// The parts a recorded mesh point holds.
constexpr GLuint kPartColor = 0x1; // colour or index
constexpr GLuint kPartNormal = 0x2;
constexpr GLuint kPartTexture = 0x4;
constexpr GLuint kPartVertex3 = 0x8;
constexpr GLuint kPartVertex4 = 0x10;

// An evaluated point of a mesh, kept to be issued again as the next strip's first column.
struct __GLEvalPoint {
    GLuint parts;
    GLfloat color[4];
    GLfloat normal[4];
    GLfloat texture[4];
    GLfloat vertex[4];
};

// The current attributes evaluation writes.
struct SavedAttributes {
    GLfloat color[4];
    GLfloat normal[4];
    GLfloat texture[4];
};

void Save(const __GLContext* gc, SavedAttributes* saved) {
    std::memcpy(saved->color, gc->current.color, sizeof(saved->color));
    std::memcpy(saved->normal, gc->current.normal, sizeof(saved->normal));
    std::memcpy(saved->texture, gc->current.texture, sizeof(saved->texture));
}

void Restore(__GLContext* gc, const SavedAttributes* saved) {
    std::memcpy(gc->current.color, saved->color, sizeof(saved->color));
    std::memcpy(gc->current.normal, saved->normal, sizeof(saved->normal));
    std::memcpy(gc->current.texture, saved->texture, sizeof(saved->texture));
}

void IssueVertex(const __GLContext* gc, GLint size, const GLfloat* v) {
    if (size == 4) {
        gc->execProcs->Vertex4f(v[0], v[1], v[2], v[3]);
    } else if (size == 3) {
        gc->execProcs->Vertex3f(v[0], v[1], v[2]);
    }
}

// The colour or index, then the texture coordinate, of the enabled maps of one dimension;
// `eval` evaluates one map of that dimension. Returns the parts written.
template <typename Eval>
GLuint EvalColorAndTexture(__GLContext* gc, const GLboolean* on, Eval eval) {
    GLuint parts = 0;
    __GLCurrentAttribs& current = gc->current;
    if (gc->formatInfo.colorIndexMode) {
        GLfloat index;
        if (on[kIndex] && eval(kIndex, &index)) {
            current.color[0] = index;
            parts |= kPartColor;
        }
    } else {
        GLfloat rgba[4];
        if (on[kColor] && eval(kColor, rgba)) {
            if (!gc->enables.lighting) {
                __glClampColor01(gc, rgba, rgba);
            }
            __glScaleColor(gc, current.color, rgba);
            parts |= kPartColor;
        }
    }
    // The first enabled of the four texture-coordinate maps, the largest first; the components it
    // lacks are t = 0, r = 0, q = 1.
    for (int map = kTexCoord4; map >= kTexCoord1; --map) {
        if (on[map]) {
            GLfloat tex[4] = {0.0f, 0.0f, 0.0f, 1.0f};
            if (eval(map, tex)) {
                std::memcpy(current.texture, tex, sizeof(tex));
                parts |= kPartTexture;
            }
            break;
        }
    }
    return parts;
}

void __glDoEvalCoord1(__GLContext* gc, GLfloat u) {
    const GLboolean* on = gc->enables.map1;
    const auto eval = [gc, u](int map, GLfloat* out) { return __glEvalMap1(gc, map, u, out); };
    EvalColorAndTexture(gc, on, eval);
    if (on[kNormal]) {
        GLfloat normal[3];
        if (eval(kNormal, normal)) {
            std::memcpy(gc->current.normal, normal, sizeof(normal));
        }
    }
    const int vertexMap = on[kVertex4] ? kVertex4 : on[kVertex3] ? kVertex3 : -1;
    GLfloat vertex[4];
    if (vertexMap >= 0 && eval(vertexMap, vertex)) {
        IssueVertex(gc, kMaps[vertexMap].k, vertex);
    }
}

// The homogeneous form of a derivative D of the point P: D.xyz x P.w - P.xyz x D.w.
void __glHomogeneousDerivatives(GLfloat* d, const GLfloat* p) {
    for (int c = 0; c < 3; ++c) {
        d[c] = d[c] * p[3] - p[c] * d[3];
    }
}

// The unit normal du x dv (a zero vector when the cross product vanishes).
void __glCrossNormal(const GLfloat* du, const GLfloat* dv, GLfloat* normal) {
    const GLfloat cross[3] = {du[1] * dv[2] - du[2] * dv[1], du[2] * dv[0] - du[0] * dv[2],
                              du[0] * dv[1] - du[1] * dv[0]};
    __glNormalize(cross, normal);
}

// Evaluates the enabled 2D maps at (u, v) into the current attributes and issues the vertex;
// records what it evaluated into `point` when one is given.
void __glDoEvalCoord2(__GLContext* gc, GLfloat u, GLfloat v, __GLEvalPoint* point) {
    const GLboolean* on = gc->enables.map2;
    const auto eval = [gc, u, v](int map, GLfloat* out) {
        return __glEvalMap2(gc, map, u, v, out);
    };
    __GLCurrentAttribs& current = gc->current;
    const int vertexMap = on[kVertex4] ? kVertex4 : on[kVertex3] ? kVertex3 : -1;
    GLuint parts = 0;
    GLfloat vertex[4] = {};
    if (!gc->enables.autoNormal) {
        GLfloat normal[3];
        if (on[kNormal] && eval(kNormal, normal)) {
            std::memcpy(current.normal, normal, sizeof(normal));
            parts |= kPartNormal;
        }
        if (vertexMap >= 0 && eval(vertexMap, vertex)) {
            parts |= vertexMap == kVertex4 ? kPartVertex4 : kPartVertex3;
        }
    } else if (vertexMap >= 0) {
        GLfloat du[4], dv[4];
        if (__glEvalMap2Derivatives(gc, vertexMap, u, v, vertex, du, dv)) {
            if (vertexMap == kVertex4) {
                __glHomogeneousDerivatives(du, vertex);
                __glHomogeneousDerivatives(dv, vertex);
                parts |= kPartVertex4;
            } else {
                parts |= kPartVertex3;
            }
            __glCrossNormal(du, dv, current.normal);
            parts |= kPartNormal;
        }
    }
    parts |= EvalColorAndTexture(gc, on, eval);
    if (point != nullptr) {
        point->parts = parts;
        std::memcpy(point->color, current.color, sizeof(point->color));
        std::memcpy(point->normal, current.normal, sizeof(point->normal));
        std::memcpy(point->texture, current.texture, sizeof(point->texture));
        std::memcpy(point->vertex, vertex, sizeof(point->vertex));
    }
    IssueVertex(gc, (parts & kPartVertex4) ? 4 : (parts & kPartVertex3) ? 3 : 0, vertex);
}

// Makes a recorded point's parts current and issues its vertex.
void __glReplayEvalPoint(__GLContext* gc, const __GLEvalPoint* point) {
    __GLCurrentAttribs& current = gc->current;
    if (point->parts & kPartColor) {
        std::memcpy(current.color, point->color, sizeof(current.color));
    }
    if (point->parts & kPartNormal) {
        std::memcpy(current.normal, point->normal, 3 * sizeof(GLfloat));
    }
    if (point->parts & kPartTexture) {
        std::memcpy(current.texture, point->texture, sizeof(current.texture));
    }
    IssueVertex(gc,
                (point->parts & kPartVertex4)   ? 4
                : (point->parts & kPartVertex3) ? 3
                                                : 0,
                point->vertex);
}

// ---- grids --------------------------------------------------------------------------------------
// Grid value i of n steps over [u1, u2]: u2 exactly at i = n.
GLfloat GridValue(GLfloat u1, GLfloat u2, GLint n, long long i) {
    if (i == n) {
        return u2;
    }
    return u1 + static_cast<GLfloat>(i) * ((u2 - u1) / static_cast<GLfloat>(n));
}

// The points of one grid column, recorded for the next strip; columns taller than this are
// evaluated again beyond it.
constexpr long long kRecordedPoints = 1024;

// The grid of glEvalMesh2 with its recording buffer.
class MeshWalker {
public:
    MeshWalker(__GLContext* gc, GLint j1) : gc_(gc), grid_(gc->evalGrids.grid2), j1_(j1) {}

    GLfloat U(long long i) const { return GridValue(grid_.u1, grid_.u2, grid_.nu, i); }
    GLfloat V(long long j) const { return GridValue(grid_.v1, grid_.v2, grid_.nv, j); }

    // Point (i, j) of the column recorded last, replayed when it was recorded.
    void Recorded(long long i, long long j) {
        const long long slot = j - j1_;
        if (haveColumn_ && slot < kRecordedPoints) {
            __glReplayEvalPoint(gc_, &points_[slot]);
        } else {
            __glDoEvalCoord2(gc_, U(i), V(j), nullptr);
        }
    }
    // Point (i, j), evaluated and recorded for the next column.
    void Record(long long i, long long j) {
        const long long slot = j - j1_;
        __glDoEvalCoord2(gc_, U(i), V(j), slot < kRecordedPoints ? &points_[slot] : nullptr);
    }
    void ColumnRecorded() { haveColumn_ = true; }

private:
    __GLContext* gc_;
    const __GLEvalGrid2& grid_;
    long long j1_;
    bool haveColumn_ = false;
    __GLEvalPoint points_[kRecordedPoints];
};

void EvalMesh2(__GLContext* gc, GLenum mode, GLint i1, GLint i2, GLint j1, GLint j2) {
    MeshWalker mesh(gc, j1);
    switch (mode) {
    case GL_POINT:
        gc->execProcs->Begin(GL_POINTS);
        for (long long i = i1; i <= i2; ++i) {
            for (long long j = j1; j <= j2; ++j) {
                __glDoEvalCoord2(gc, mesh.U(i), mesh.V(j), nullptr);
            }
        }
        gc->execProcs->End();
        break;
    case GL_FILL:
        // Each strip walks v downwards, from j2 to j1.
        for (long long i = i1; i < i2; ++i) {
            gc->execProcs->Begin(GL_QUAD_STRIP);
            for (long long j = j2; j >= j1; --j) {
                mesh.Recorded(i, j);
                mesh.Record(i + 1, j);
            }
            gc->execProcs->End();
            mesh.ColumnRecorded();
        }
        break;
    default: // GL_LINE
        for (long long i = i1; i < i2; ++i) {
            for (long long j = j1; j <= j2; ++j) {
                gc->execProcs->Begin(GL_LINE_STRIP);
                if (j != j2) {
                    mesh.Recorded(i, j + 1);
                }
                mesh.Recorded(i, j);
                mesh.Record(i + 1, j);
                gc->execProcs->End();
            }
            mesh.ColumnRecorded();
        }
        // The closing column along u_i2; an empty range of columns (i1 above i2) has none, as the
        // other modes draw nothing for it.
        if (i1 <= i2) {
            gc->execProcs->Begin(GL_LINE_STRIP);
            for (long long j = j2; j >= j1; --j) {
                mesh.Recorded(i2, j);
            }
            gc->execProcs->End();
        }
        break;
    }
}

// ---- glGetMap -----------------------------------------------------------------------------------
// Truncation toward zero, saturated to the GLint range; NaN reads 0.
GLint TruncateToInt(GLfloat value) {
    if (std::isnan(value)) {
        return 0;
    }
    const double whole = std::trunc(static_cast<double>(value));
    if (whole >= 2147483647.0) {
        return 2147483647;
    }
    return whole <= -2147483648.0 ? static_cast<GLint>(-2147483647 - 1) : static_cast<GLint>(whole);
}

template <typename T> T FromFloat(GLfloat value) {
    if constexpr (std::is_same_v<T, GLint>) {
        return TruncateToInt(value);
    } else {
        return static_cast<T>(value);
    }
}

template <typename T> void GetMap(GLenum target, GLenum query, T* result) {
    __GLContext* gc = __glContextOutsideBeginEnd();
    if (gc == nullptr) {
        return;
    }
    const __GLEvaluators& ev = gc->evaluators;
    const int map1 = Map1Index(target);
    const int map2 = Map2Index(target);
    if (map1 < 0 && map2 < 0) {
        __glRecordError(gc, GL_INVALID_ENUM);
        return;
    }
    // A 1D map answers as a 2D map of one column on an empty v domain it does not report.
    const __GLEvaluator2 e = map1 >= 0 ? __GLEvaluator2{ev.eval1[map1].k,
                                                        ev.eval1[map1].order,
                                                        1,
                                                        ev.eval1[map1].u1,
                                                        ev.eval1[map1].u2,
                                                        0.0f,
                                                        0.0f,
                                                        ev.eval1[map1].byteSize}
                                       : ev.eval2[map2];
    switch (query) {
    case GL_COEFF: {
        const GLfloat* points = map1 >= 0 ? ev.points1[map1] : ev.points2[map2];
        const GLint count = e.uorder * e.vorder * e.k;
        for (GLint n = 0; n < count; ++n) {
            result[n] = FromFloat<T>(points[n]);
        }
        break;
    }
    case GL_ORDER:
        result[0] = static_cast<T>(e.uorder);
        if (map2 >= 0) {
            result[1] = static_cast<T>(e.vorder);
        }
        break;
    case GL_DOMAIN:
        result[0] = FromFloat<T>(e.u1);
        result[1] = FromFloat<T>(e.u2);
        if (map2 >= 0) {
            result[2] = FromFloat<T>(e.v1);
            result[3] = FromFloat<T>(e.v2);
        }
        break;
    default:
        __glRecordError(gc, GL_INVALID_ENUM);
        break;
    }
}

GLint ValueCount(int map, GLint uorder, GLint vorder) {
    if (map < 0 || !ValidOrder(uorder) || !ValidOrder(vorder)) {
        return 0;
    }
    return uorder * vorder * kMaps[map].k;
}

} // namespace

// ---- the Bernstein basis ------------------------------------------------------------------------
void __glBernstein(GLint n, GLfloat t, GLfloat* basis) {
    basis[0] = 1.0f;
    for (GLint m = 1; m < n; ++m) {
        RaiseDegree(basis, m, t);
    }
}

void __glBernsteinWithDerivative(GLint n, GLfloat t, GLfloat* basis, GLfloat* derivative) {
    if (n == 1) {
        basis[0] = 1.0f;
        derivative[0] = 0.0f;
        return;
    }
    // From the basis b of order n - 1: (-b0, b0 - b1, ..., b(n-3) - b(n-2), b(n-2)).
    __glBernstein(n - 1, t, basis);
    derivative[0] = -basis[0];
    for (GLint i = 1; i < n - 1; ++i) {
        derivative[i] = basis[i - 1] - basis[i];
    }
    derivative[n - 1] = basis[n - 2];
    RaiseDegree(basis, n - 1, t);
}

// ---- map commands -------------------------------------------------------------------------------
void __glImmMap1d(GLenum target, GLdouble u1, GLdouble u2, GLint stride, GLint order,
                  const GLdouble* points) {
    SetMap<GLdouble>(target, u1, u2, stride, order, 0.0, 1.0, 0, 1, points, false);
}

void __glImmMap1f(GLenum target, GLfloat u1, GLfloat u2, GLint stride, GLint order,
                  const GLfloat* points) {
    SetMap<GLfloat>(target, u1, u2, stride, order, 0.0f, 1.0f, 0, 1, points, false);
}

void __glImmMap2d(GLenum target, GLdouble u1, GLdouble u2, GLint ustride, GLint uorder, GLdouble v1,
                  GLdouble v2, GLint vstride, GLint vorder, const GLdouble* points) {
    SetMap<GLdouble>(target, u1, u2, ustride, uorder, v1, v2, vstride, vorder, points, true);
}

void __glImmMap2f(GLenum target, GLfloat u1, GLfloat u2, GLint ustride, GLint uorder, GLfloat v1,
                  GLfloat v2, GLint vstride, GLint vorder, const GLfloat* points) {
    SetMap<GLfloat>(target, u1, u2, ustride, uorder, v1, v2, vstride, vorder, points, true);
}

// ---- grids --------------------------------------------------------------------------------------
// The grids are stored as given.
void __glImmMapGrid1f(GLint n, GLfloat u1, GLfloat u2) {
    __GLContext* gc = __glContextOutsideBeginEnd();
    if (gc == nullptr) {
        return;
    }
    gc->evalGrids.grid1 = {u1, u2, n};
}

void __glImmMapGrid1d(GLint n, GLdouble u1, GLdouble u2) {
    __glImmMapGrid1f(n, static_cast<GLfloat>(u1), static_cast<GLfloat>(u2));
}

void __glImmMapGrid2f(GLint nu, GLfloat u1, GLfloat u2, GLint nv, GLfloat v1, GLfloat v2) {
    __GLContext* gc = __glContextOutsideBeginEnd();
    if (gc == nullptr) {
        return;
    }
    gc->evalGrids.grid2 = {u1, u2, nu, v1, v2, nv};
}

void __glImmMapGrid2d(GLint nu, GLdouble u1, GLdouble u2, GLint nv, GLdouble v1, GLdouble v2) {
    __glImmMapGrid2f(nu, static_cast<GLfloat>(u1), static_cast<GLfloat>(u2), nv,
                     static_cast<GLfloat>(v1), static_cast<GLfloat>(v2));
}

// ---- evaluation ---------------------------------------------------------------------------------
void __glEvaluateMap1(__GLContext* gc, GLfloat u) {
    SavedAttributes saved;
    Save(gc, &saved);
    __glDoEvalCoord1(gc, u);
    Restore(gc, &saved);
}

void __glEvaluateMap2(__GLContext* gc, GLfloat u, GLfloat v) {
    SavedAttributes saved;
    Save(gc, &saved);
    __glDoEvalCoord2(gc, u, v, nullptr);
    Restore(gc, &saved);
}

// glEvalCoord and glEvalPoint run inside Begin/End and make no test.
void __glImmEvalCoord1f(GLfloat u) {
    __GLContext* gc = __glGetCurrentContext();
    gc->evaluate1Proc(gc, u);
}

void __glImmEvalCoord1fv(const GLfloat* u) {
    __glImmEvalCoord1f(u[0]);
}

void __glImmEvalCoord1d(GLdouble u) {
    __glImmEvalCoord1f(static_cast<GLfloat>(u));
}

void __glImmEvalCoord1dv(const GLdouble* u) {
    __glImmEvalCoord1f(static_cast<GLfloat>(u[0]));
}

void __glImmEvalCoord2f(GLfloat u, GLfloat v) {
    __GLContext* gc = __glGetCurrentContext();
    gc->evaluate2Proc(gc, u, v);
}

void __glImmEvalCoord2fv(const GLfloat* uv) {
    __glImmEvalCoord2f(uv[0], uv[1]);
}

void __glImmEvalCoord2d(GLdouble u, GLdouble v) {
    __glImmEvalCoord2f(static_cast<GLfloat>(u), static_cast<GLfloat>(v));
}

void __glImmEvalCoord2dv(const GLdouble* uv) {
    __glImmEvalCoord2f(static_cast<GLfloat>(uv[0]), static_cast<GLfloat>(uv[1]));
}

void __glImmEvalPoint1(GLint i) {
    __GLContext* gc = __glGetCurrentContext();
    const __GLEvalGrid1& g = gc->evalGrids.grid1;
    gc->evaluate1Proc(gc, GridValue(g.u1, g.u2, g.n, i));
}

void __glImmEvalPoint2(GLint i, GLint j) {
    __GLContext* gc = __glGetCurrentContext();
    const __GLEvalGrid2& g = gc->evalGrids.grid2;
    gc->evaluate2Proc(gc, GridValue(g.u1, g.u2, g.nu, i), GridValue(g.v1, g.v2, g.nv, j));
}

void __glImmEvalMesh1(GLenum mode, GLint i1, GLint i2) {
    __GLContext* gc = __glContextOutsideBeginEnd();
    if (gc == nullptr) {
        return;
    }
    if (mode != GL_POINT && mode != GL_LINE) {
        __glRecordError(gc, GL_INVALID_ENUM);
        return;
    }
    const __GLEvalGrid1& g = gc->evalGrids.grid1;
    if (g.n == 0) {
        return;
    }
    SavedAttributes saved;
    Save(gc, &saved);
    gc->execProcs->Begin(mode == GL_POINT ? GL_POINTS : GL_LINE_STRIP);
    for (long long i = i1; i <= i2; ++i) {
        __glDoEvalCoord1(gc, GridValue(g.u1, g.u2, g.n, i));
    }
    gc->execProcs->End();
    Restore(gc, &saved);
}

void __glImmEvalMesh2(GLenum mode, GLint i1, GLint i2, GLint j1, GLint j2) {
    __GLContext* gc = __glContextOutsideBeginEnd();
    if (gc == nullptr) {
        return;
    }
    if (mode != GL_POINT && mode != GL_LINE && mode != GL_FILL) {
        __glRecordError(gc, GL_INVALID_ENUM);
        return;
    }
    const __GLEvalGrid2& g = gc->evalGrids.grid2;
    if (g.nu == 0 || g.nv == 0) {
        return;
    }
    SavedAttributes saved;
    Save(gc, &saved);
    EvalMesh2(gc, mode, i1, i2, j1, j2);
    Restore(gc, &saved);
}

// ---- getters ------------------------------------------------------------------------------------
void __glImmGetMapfv(GLenum target, GLenum query, GLfloat* result) {
    GetMap(target, query, result);
}

void __glImmGetMapdv(GLenum target, GLenum query, GLdouble* result) {
    GetMap(target, query, result);
}

void __glImmGetMapiv(GLenum target, GLenum query, GLint* result) {
    GetMap(target, query, result);
}

// ---- context life -------------------------------------------------------------------------------
void __glInitEvaluators(__GLContext* gc) {
    __GLEvaluators& ev = gc->evaluators;
    for (int map = 0; map < __GL_EVAL_MAPS; ++map) {
        const GLint k = kMaps[map].k;
        const GLuint bytes = static_cast<GLuint>(k) * sizeof(GLfloat);
        ev.eval1[map] = {k, 1, 0.0f, 1.0f, bytes};
        ev.eval2[map] = {k, 1, 1, 0.0f, 1.0f, 0.0f, 1.0f, bytes};
        ev.points1[map] = kMaps[map].defaults;
        ev.points2[map] = kMaps[map].defaults;
    }
    ev.uCache.order = 0;
    ev.vCache.order = 0;
    gc->evalGrids.grid1 = {0.0f, 1.0f, 1};
    gc->evalGrids.grid2 = {0.0f, 1.0f, 1, 0.0f, 1.0f, 1};
}

void __glFreeEvaluators(__GLContext* gc) {
    __GLEvaluators& ev = gc->evaluators;
    for (int map = 0; map < __GL_EVAL_MAPS; ++map) {
        FreePoints(ev.points1[map], map);
        FreePoints(ev.points2[map], map);
    }
}

// ---- support of the list compiler ---------------------------------------------------------------
GLint __glEvalComponentCount(GLenum target) {
    int map = Map1Index(target);
    if (map < 0) {
        map = Map2Index(target);
    }
    return map >= 0 ? kMaps[map].k : -1;
}

GLint __glMap1fValueCount(GLenum target, GLint order) {
    return ValueCount(Map1Index(target), order, 1);
}

GLint __glMap1dValueCount(GLenum target, GLint order) {
    return __glMap1fValueCount(target, order);
}

GLint __glMap2ValueCount(GLenum target, GLint uorder, GLint vorder) {
    return ValueCount(Map2Index(target), uorder, vorder);
}

GLint __glMap2SetupValueCount(GLenum target, GLint uorder, GLint vorder) {
    return __glMap2ValueCount(target, uorder, vorder);
}

void __glCopyMap1Points(GLint k, GLint order, GLint stride, const GLfloat* source,
                        GLfloat* destination) {
    CopyPoints(k, order, 1, stride, 0, source, destination);
}

void __glConvertMap1Points(GLint k, GLint order, GLint stride, const GLdouble* source,
                           GLfloat* destination) {
    CopyPoints(k, order, 1, stride, 0, source, destination);
}

void __glCopyMap2Points(GLint k, GLint uorder, GLint vorder, GLint ustride, GLint vstride,
                        const GLfloat* source, GLfloat* destination) {
    CopyPoints(k, uorder, vorder, ustride, vstride, source, destination);
}

void __glConvertMap2Points(GLint k, GLint uorder, GLint vorder, GLint ustride, GLint vstride,
                           const GLdouble* source, GLfloat* destination) {
    CopyPoints(k, uorder, vorder, ustride, vstride, source, destination);
}
