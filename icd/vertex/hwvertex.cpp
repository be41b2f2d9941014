// The hardware vertex procedures as the procedure table holds them: the __glHwVertex<n>f<State>
// family (one body, hwvertex.h, over the lighting, fog and texturing state and the coordinate
// count), the extra members of slot 125 (texturing with an identity texture matrix, the one-light
// forms, lit and lit-textured) and the Clip members; the user and scissor plane codes; and the
// scissor emulation, which turns the scissor box into four eye-space planes when the chip's scissor
// is done by clipping.
#include <cmath>
#include <limits>

#include "vertex/hwvertex.h"

namespace {

template <std::size_t... I>
constexpr __GLFamilyTable<__GLHwVertex2fProc, sizeof...(I)>
MakeVertex2fTable(const std::array<const char*, sizeof...(I)>& names, std::index_sequence<I...>) {
    return {{{names[I], &__glHwVertex2fState<GLuint(I)>}...}};
}
template <std::size_t... I>
constexpr __GLFamilyTable<__GLHwVertex3fProc, sizeof...(I)>
MakeVertex3fTable(const std::array<const char*, sizeof...(I)>& names, std::index_sequence<I...>) {
    return {{{names[I], &__glHwVertex3fState<GLuint(I)>}...}};
}
template <std::size_t... I>
constexpr __GLFamilyTable<__GLHwVertex4fProc, sizeof...(I)>
MakeVertex4fTable(const std::array<const char*, sizeof...(I)>& names, std::index_sequence<I...>) {
    return {{{names[I], &__glHwVertex4fState<GLuint(I)>}...}};
}

constexpr std::array<const char*, __GL_HW_VERTEX_STATES> kVertex2fNames =
    KVX_GL_HW_STATE_NAMES("__glHwVertex2f");
constexpr std::array<const char*, __GL_HW_VERTEX_STATES> kVertex3fNames =
    KVX_GL_HW_STATE_NAMES("__glHwVertex3f");
constexpr std::array<const char*, __GL_HW_VERTEX_STATES> kVertex4fNames =
    KVX_GL_HW_STATE_NAMES("__glHwVertex4f");

constexpr auto kStates = std::make_index_sequence<__GL_HW_VERTEX_STATES>();

bool Finite(const GLfloat (&plane)[4]) {
    return std::isfinite(plane[0]) && std::isfinite(plane[1]) && std::isfinite(plane[2]) &&
           std::isfinite(plane[3]);
}

} // namespace

// ---- the family ---------------------------------------------------------------------------------
template <GLuint State> void __glHwVertex2fState(GLfloat x, GLfloat y) {
    __GLContext* gc = __glGetCurrentContext();
    __glHwVertexBody<State, 2>(gc, x, y, 0.0f, 1.0f, gc->current.normal, gc->current.texture);
}
template <GLuint State> void __glHwVertex3fState(GLfloat x, GLfloat y, GLfloat z) {
    __GLContext* gc = __glGetCurrentContext();
    __glHwVertexBody<State, 3>(gc, x, y, z, 1.0f, gc->current.normal, gc->current.texture);
}
template <GLuint State> void __glHwVertex4fState(GLfloat x, GLfloat y, GLfloat z, GLfloat w) {
    __GLContext* gc = __glGetCurrentContext();
    __glHwVertexBody<State, 4>(gc, x, y, z, w, gc->current.normal, gc->current.texture);
}

const __GLFamilyTable<__GLHwVertex2fProc, __GL_HW_VERTEX_STATES> __glHwVertex2fProcs =
    MakeVertex2fTable(kVertex2fNames, kStates);
const __GLFamilyTable<__GLHwVertex3fProc, __GL_HW_VERTEX_STATES> __glHwVertex3fProcs =
    MakeVertex3fTable(kVertex3fNames, kStates);
const __GLFamilyTable<__GLHwVertex4fProc, __GL_HW_VERTEX_STATES> __glHwVertex4fProcs =
    MakeVertex4fTable(kVertex4fNames, kStates);
KVX_GL_REGISTER_FAMILY(__glHwVertex2fProcs, "__glHwVertex2f");
KVX_GL_REGISTER_FAMILY(__glHwVertex3fProcs, "__glHwVertex3f");
KVX_GL_REGISTER_FAMILY(__glHwVertex4fProcs, "__glHwVertex4f");

// Reached from other files by address (the procedure template).
template void __glHwVertex2fState<0>(GLfloat, GLfloat);
template void __glHwVertex3fState<0>(GLfloat, GLfloat, GLfloat);
template void __glHwVertex4fState<0>(GLfloat, GLfloat, GLfloat, GLfloat);

// ---- the extra members --------------------------------------------------------------------------
void __glHwVertex3fTexIdentity(GLfloat x, GLfloat y, GLfloat z) {
    __glHwVertexTexIdentityBody(__glGetCurrentContext(), x, y, z);
}

void __glHwVertex3fLitOneLight(GLfloat x, GLfloat y, GLfloat z) {
    __GLContext* gc = __glGetCurrentContext();
    __glHwVertexOneLightBody<false>(gc, x, y, z, gc->current.normal, nullptr);
}

void __glHwVertex3fLitOneLightTwoSide(GLfloat x, GLfloat y, GLfloat z) {
    __GLContext* gc = __glGetCurrentContext();
    __glHwVertexOneLightBody<true>(gc, x, y, z, gc->current.normal, nullptr);
}

void __glHwVertex3fLitTexOneLight(GLfloat x, GLfloat y, GLfloat z) {
    __GLContext* gc = __glGetCurrentContext();
    __glHwVertexOneLightBody<false, __GLOneLightTexture::Given, __GLSpecularIndex::HalfUp>(
        gc, x, y, z, gc->current.normal, gc->current.texture);
}

void __glHwVertex3fLitTexOneLightTwoSide(GLfloat x, GLfloat y, GLfloat z) {
    __GLContext* gc = __glGetCurrentContext();
    __glHwVertexOneLightBody<true, __GLOneLightTexture::Given, __GLSpecularIndex::HalfUp>(
        gc, x, y, z, gc->current.normal, gc->current.texture);
}

void __glHwVertex2fClip(GLfloat x, GLfloat y) {
    __GLContext* gc = __glGetCurrentContext();
    __glHwVertexClipBody<2>(gc, x, y, 0.0f, 1.0f, gc->current.normal, gc->current.texture);
}

void __glHwVertex3fClip(GLfloat x, GLfloat y, GLfloat z) {
    __GLContext* gc = __glGetCurrentContext();
    __glHwVertexClipBody<3>(gc, x, y, z, 1.0f, gc->current.normal, gc->current.texture);
}

void __glHwVertex4fClip(GLfloat x, GLfloat y, GLfloat z, GLfloat w) {
    __GLContext* gc = __glGetCurrentContext();
    __glHwVertexClipBody<4>(gc, x, y, z, w, gc->current.normal, gc->current.texture);
}

// ---- user and scissor planes --------------------------------------------------------------------
GLuint __glHwUserClipCodes(const __GLContext* gc, const __GLVertex* v) {
    GLuint result = 0;
    GLuint mask = gc->enables.clipPlaneMask;
    for (int i = 0; i < __GL_EYE_CLIP_PLANES && mask != 0; ++i, mask >>= 1) {
        if ((mask & 1) != 0) {
            const GLfloat* p = gc->eyeClipPlanes[i];
            const GLfloat d = p[0] * v->eyeX + p[1] * v->eyeY + p[2] * v->eyeZ + p[3] * v->eyeW;
            if (!(d >= 0.0f)) {
                result |= __GL_CLIP_USER0 << i;
            }
        }
    }
    return result;
}

// The scissor box (clipBox, already met with the buffer) as planes 6-9 of eyeClipPlanes: left,
// right, bottom and top, through the box's edges on the near plane. The box is taken as a fraction
// of the viewport and placed on the near plane's extent read back from the projection: for a
// glOrtho matrix (p[15] exactly 1) planes x = X0, x = X1, y = Y0, y = Y1; for a glFrustum matrix
// planes through the eye, each scaled by the box's extent along the other axis. The planes are
// worked out in double precision and stored as floats.
//
// clipBox is read, never written: the box belongs to every user of it (the chip's scissor
// registers, the pixel paths). An empty box, and a projection or viewport from which the planes
// come out infinite or NaN, give planes of NaN, which every vertex lies behind (see
// __glHwUserClipCodes): nothing is drawn, as the scissor test itself would draw nothing.
void __glHwScissorChanged(__GLContext* gc) {
    if (!gc->enables.scissorTest) {
        return;
    }
    GLfloat(*planes)[4] = &gc->eyeClipPlanes[6];
    const GLint* box = gc->clipBox;
    const __GLViewport& vp = gc->swViewport;
    const GLfloat* p = gc->projectionTop->matrix.m;
    bool valid = box[2] > box[0] && box[3] > box[1];
    if (valid) {
        const double fx0 = (double(box[0]) - vp.x) / vp.width;
        const double fx1 = (double(box[2]) - vp.x) / vp.width;
        const double fy0 = (double(box[1]) - vp.y) / vp.height;
        const double fy1 = (double(box[3]) - vp.y) / vp.height;
        double q[4][4] = {};
        if (p[15] == 1.0f) {
            const double ax = (-1.0 - p[12]) / p[0];
            const double cx = (1.0 - p[12]) / p[0] - ax;
            const double ay = (-1.0 - p[13]) / p[5];
            const double cy = (1.0 - p[13]) / p[5] - ay;
            q[0][0] = 1.0;
            q[0][3] = -(ax + fx0 * cx);
            q[1][0] = -1.0;
            q[1][3] = ax + fx1 * cx;
            q[2][1] = 1.0;
            q[2][3] = -(ay + fy0 * cy);
            q[3][1] = -1.0;
            q[3][3] = ay + fy1 * cy;
        } else {
            const double n = p[14] / (double(p[10]) - 1.0); // the near distance
            const double left = n * (double(p[8]) - 1.0) / p[0];
            const double right = n * (double(p[8]) + 1.0) / p[0];
            const double bottom = n * (double(p[9]) - 1.0) / p[5];
            const double top = n * (double(p[9]) + 1.0) / p[5];
            const double x0 = left + fx0 * (right - left);
            const double x1 = left + fx1 * (right - left);
            const double y0 = bottom + fy0 * (top - bottom);
            const double y1 = bottom + fy1 * (top - bottom);
            const double h = y1 - y0;
            const double w = x1 - x0;
            q[0][0] = n * h;
            q[0][2] = x0 * h;
            q[1][0] = -n * h;
            q[1][2] = -x1 * h;
            q[2][1] = n * w;
            q[2][2] = y0 * w;
            q[3][1] = -n * w;
            q[3][2] = -y1 * w;
        }
        for (int i = 0; i < 4; ++i) {
            for (int k = 0; k < 4; ++k) {
                planes[i][k] = GLfloat(q[i][k]);
            }
            valid = valid && Finite(planes[i]);
        }
    }
    if (!valid) {
        constexpr GLfloat kNaN = std::numeric_limits<GLfloat>::quiet_NaN();
        for (int i = 0; i < 4; ++i) {
            planes[i][0] = planes[i][1] = planes[i][2] = planes[i][3] = kNaN;
        }
    }
}
