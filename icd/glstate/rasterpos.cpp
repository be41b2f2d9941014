// The raster position: a generic vertex kept in the context, set by glRasterPos in its 24 forms.
// A position inside the view volume and every enabled clip plane is valid and gets its window
// coordinates, eye coordinates, colour and texture coordinates completed as a vertex would; an
// invalid one keeps the window coordinates, colour and texture coordinates it had.
#include <cstring>

#include "glstate/glstate.h"
#include "spine/spine.h"

namespace {

// The completion procedure of the raster position, by coordinate count. It is always the full
// one: a valid position needs its eye coordinates (the raster distance) and its texture
// coordinates even when the vertices of the state in force need only window coordinates.
template <int N> struct RasterForm;
template <> struct RasterForm<2> {
    static constexpr __GLCompleteProc complete = __glCompleteVertex2;
    static __GLPointTransformProc Xform(const __GLMatrix& m) { return m.xform2; }
};
template <> struct RasterForm<3> {
    static constexpr __GLCompleteProc complete = __glCompleteVertex3;
    static __GLPointTransformProc Xform(const __GLMatrix& m) { return m.xform3; }
};
template <> struct RasterForm<4> {
    static constexpr __GLCompleteProc complete = __glCompleteVertex4;
    static __GLPointTransformProc Xform(const __GLMatrix& m) { return m.xform4; }
};

// What a valid raster position is completed with besides the vertex needs: front colour,
// texture coordinates, normal, eye coordinates and window coordinates.
constexpr GLuint kRasterNeeds =
    __GL_NEED_FRONT | __GL_NEED_TEXTURE | __GL_NEED_NORMAL | __GL_NEED_FOG_EYE | __GL_NEED_WINDOW;
static_assert(kRasterNeeds == 0x6D);

template <int N> void RasterPos(__GLContext* gc, const GLfloat* coords) {
    __GLTransform* mv = gc->modelviewTop;
    if ((gc->enables.lighting || gc->texturingActive) && mv->inverseState != __GL_INVERSE_VALID) {
        __glUpdateInverseModelview(gc);
    }
    __GLGenericVertex& rp = gc->rasterPos;
    RasterForm<N>::Xform(mv->combined)(rp.clip, coords, &mv->combined);
    std::memcpy(rp.obj, coords, N * sizeof(GLfloat));
    rp.completed = 0;
    rp.complete = RasterForm<N>::complete;

    bool valid = __glInsideViewVolume(rp.clip);
    const GLuint mask = gc->enables.clipPlaneMask;
    if (valid && mask != 0) {
        valid = __glUserPlaneClipCodes(gc, &rp, mask) == 0;
    }
    if (!valid) {
        gc->rasterPosValid = GL_FALSE;
        return;
    }
    gc->rasterPosValid = GL_TRUE;
    const __GLCurrentAttribs& cur = gc->current;
    std::memcpy(rp.normal, cur.normal, sizeof(rp.normal));
    std::memcpy(rp.frontColor, cur.color, sizeof(rp.frontColor));
    std::memcpy(rp.texture, cur.texture, sizeof(rp.texture));
    rp.complete(gc, &rp, gc->vertexNeeds | kRasterNeeds);
    if (gc->renderMode == GL_SELECT) {
        __glSelectPoint(gc, &rp); // a valid raster position is a selection hit
    }
}

// The client's coordinates as floats (integers by value, doubles rounded), outside Begin/End.
template <int N, typename T> void RasterPosFrom(const T* v) {
    __GLContext* gc = __glGetCurrentContext();
    if (__glInBeginEnd(gc)) {
        __glRecordError(gc, GL_INVALID_OPERATION);
        return;
    }
    GLfloat coords[N];
    for (int i = 0; i < N; ++i) {
        coords[i] = static_cast<GLfloat>(v[i]);
    }
    RasterPos<N>(gc, coords);
}

} // namespace

void __glRasterPos2(__GLContext* gc, const GLfloat* coords) {
    RasterPos<2>(gc, coords);
}

void __glRasterPos3(__GLContext* gc, const GLfloat* coords) {
    RasterPos<3>(gc, coords);
}

void __glRasterPos4(__GLContext* gc, const GLfloat* coords) {
    RasterPos<4>(gc, coords);
}

// The 24 forms: 2, 3 or 4 coordinates of each type, by value and by pointer.
#define KVX_GL_RASTER_POS_FORMS(Suffix, T)                                                         \
    void __glImmRasterPos2##Suffix(T x, T y) {                                                     \
        const T v[2] = {x, y};                                                                     \
        RasterPosFrom<2>(v);                                                                       \
    }                                                                                              \
    void __glImmRasterPos2##Suffix##v(const T* v) {                                                \
        RasterPosFrom<2>(v);                                                                       \
    }                                                                                              \
    void __glImmRasterPos3##Suffix(T x, T y, T z) {                                                \
        const T v[3] = {x, y, z};                                                                  \
        RasterPosFrom<3>(v);                                                                       \
    }                                                                                              \
    void __glImmRasterPos3##Suffix##v(const T* v) {                                                \
        RasterPosFrom<3>(v);                                                                       \
    }                                                                                              \
    void __glImmRasterPos4##Suffix(T x, T y, T z, T w) {                                           \
        const T v[4] = {x, y, z, w};                                                               \
        RasterPosFrom<4>(v);                                                                       \
    }                                                                                              \
    void __glImmRasterPos4##Suffix##v(const T* v) {                                                \
        RasterPosFrom<4>(v);                                                                       \
    }
KVX_GL_RASTER_POS_FORMS(d, GLdouble)
KVX_GL_RASTER_POS_FORMS(f, GLfloat)
KVX_GL_RASTER_POS_FORMS(i, GLint)
KVX_GL_RASTER_POS_FORMS(s, GLshort)
#undef KVX_GL_RASTER_POS_FORMS
