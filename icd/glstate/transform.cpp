// The transform state of a context: the three matrix stacks and the commands that build, load,
// multiply, push and pop their matrices; the combined matrix (projection times modelview) kept
// per modelview entry and the lazily computed inverse transpose; the viewport and depth range;
// the scissor box and the window clip box derived from it; the user clip planes. The defaults
// of all of it come from __glInitTransform.
//
// A change of the projection is numbered (projectionSerial), and each modelview entry keeps the
// number of the projection its combined matrix was built with, so that a pop rebuilds the
// combined matrix only when the projection differs from the one it was built with.
#include <cmath>
#include <cstring>

#include "glstate/glstate.h"
#include "spine/spine.h"

namespace {

constexpr GLfloat kFrustumClipPlanes[6][4] = {
    {1, 0, 0, 1}, {-1, 0, 0, 1}, {0, 1, 0, 1}, {0, -1, 0, 1}, {0, 0, 1, 1}, {0, 0, -1, 1},
};

// Identity, classified.
void MakeIdentityClassified(__GLContext* gc, __GLMatrix* matrix) {
    __glMakeIdentity(matrix);
    gc->classifyMatrixProc(gc, matrix);
}

// The combined matrix of the top modelview entry: the projection times the modelview, built
// with the projection's serial.
void RebuildCombined(__GLContext* gc) {
    __GLTransform* mv = gc->modelviewTop;
    mv->projectionSerial = gc->projectionTop->projectionSerial;
    __glMultiplyMatrix(&mv->matrix, &gc->projectionTop->matrix, &mv->combined);
    gc->classifyMatrixProc(gc, &mv->combined);
}

// Serial numbers ran out: every modelview entry is marked as built with no projection, the
// projection entries are numbered by stack position.
void RenumberProjectionSerials(__GLContext* gc) {
    for (__GLTransform& entry : gc->modelviewStack) {
        entry.projectionSerial = 0;
    }
    GLuint serial = 1;
    for (__GLTransform& entry : gc->projectionStack) {
        entry.projectionSerial = serial++;
    }
    gc->nextProjectionSerial = serial;
}

// The texture matrix feeds the vertex procedures of both paths.
void PickAfterTextureMatrix(__GLContext* gc) {
    gc->pickHwVertexProcs(gc);
    if (gc->pickHwProcs != nullptr) {
        gc->pickHwProcs(gc);
    }
}

// What depends on the current matrix, after it changed. `identity`: the modelview became the
// identity (its inverse transpose is then the identity too, built when first needed).
void CurrentMatrixChanged(__GLContext* gc, bool identity) {
    switch (gc->matrixMode) {
    case GL_MODELVIEW: {
        __GLTransform* mv = gc->modelviewTop;
        gc->classifyMatrixProc(gc, &mv->matrix);
        if (identity) {
            __glMakeIdentity(&mv->inverseTranspose);
            mv->inverseState = __GL_INVERSE_IDENTITY;
        } else {
            mv->inverseState = __GL_INVERSE_STALE;
        }
        RebuildCombined(gc);
        break;
    }
    case GL_PROJECTION:
        gc->classifyMatrixProc(gc, &gc->projectionTop->matrix);
        if (++gc->nextProjectionSerial == 0) {
            RenumberProjectionSerials(gc);
        } else {
            gc->projectionTop->projectionSerial = gc->nextProjectionSerial;
        }
        RebuildCombined(gc);
        __glNotifyScissorChanged(gc);
        break;
    default: // GL_TEXTURE
        gc->classifyMatrixProc(gc, &gc->textureTop->matrix);
        PickAfterTextureMatrix(gc);
        break;
    }
}

__GLMatrix* CurrentMatrix(__GLContext* gc) {
    switch (gc->matrixMode) {
    case GL_MODELVIEW:
        return &gc->modelviewTop->matrix;
    case GL_PROJECTION:
        return &gc->projectionTop->matrix;
    default:
        return &gc->textureTop->matrix;
    }
}

// The stack of the matrix mode: its top pointer and its first and last entries.
struct Stack {
    __GLTransform** top;
    __GLTransform* first;
    __GLTransform* last;
};

Stack CurrentStack(__GLContext* gc) {
    switch (gc->matrixMode) {
    case GL_MODELVIEW:
        return {&gc->modelviewTop, &gc->modelviewStack[0],
                &gc->modelviewStack[__GL_MAX_MODELVIEW_STACK_DEPTH - 1]};
    case GL_PROJECTION:
        return {&gc->projectionTop, &gc->projectionStack[0],
                &gc->projectionStack[__GL_MAX_PROJECTION_STACK_DEPTH - 1]};
    default:
        return {&gc->textureTop, &gc->textureStack[0],
                &gc->textureStack[__GL_MAX_TEXTURE_STACK_DEPTH - 1]};
    }
}

enum class Move : bool { Push, Pop };

// The checks of a push or a pop: outside Begin/End, and the top of the matrix mode's stack not
// at the end it would move past (GL_STACK_OVERFLOW or GL_STACK_UNDERFLOW recorded otherwise).
bool TopCanMove(__GLContext*& gc, Stack& stack, Move move) {
    gc = __glContextOutsideBeginEnd();
    if (gc == nullptr) {
        return false;
    }
    stack = CurrentStack(gc);
    if (move == Move::Push && *stack.top == stack.last) {
        __glRecordError(gc, GL_STACK_OVERFLOW);
        return false;
    }
    if (move == Move::Pop && *stack.top == stack.first) {
        __glRecordError(gc, GL_STACK_UNDERFLOW);
        return false;
    }
    return true;
}

// glLoadMatrix and glMultMatrix of either type: doubles are rounded to float.
template <typename T>
void LoadOrMultMatrix(const T* m, void (*apply)(__GLContext*, const __GLMatrix*)) {
    if (__GLContext* gc = __glContextOutsideBeginEnd()) {
        __GLMatrix matrix;
        for (int i = 0; i < 16; ++i) {
            matrix.m[i] = static_cast<GLfloat>(m[i]);
        }
        apply(gc, &matrix);
    }
}

// The first checks of glViewport and glScissor: outside Begin/End, and no negative size
// (GL_INVALID_VALUE). NULL when a check failed.
__GLContext* ContextForRectangle(GLsizei width, GLsizei height) {
    __GLContext* gc = __glContextOutsideBeginEnd();
    if (gc != nullptr && (width < 0 || height < 0)) {
        __glRecordError(gc, GL_INVALID_VALUE);
        return nullptr;
    }
    return gc;
}

// The eye-space equation of user clip plane `plane` (GL_CLIP_PLANE0..5), outside Begin/End;
// NULL with the error recorded otherwise.
GLfloat* UserClipPlane(__GLContext*& gc, GLenum plane) {
    gc = __glContextOutsideBeginEnd();
    if (gc == nullptr) {
        return nullptr;
    }
    if (plane < GL_CLIP_PLANE0 || plane >= GL_CLIP_PLANE0 + __GL_MAX_USER_CLIP_PLANES) {
        __glRecordError(gc, GL_INVALID_ENUM);
        return nullptr;
    }
    return gc->eyeClipPlanes[plane - GL_CLIP_PLANE0];
}

enum class Projection : bool { Perspective, Parallel };

// glFrustum and glOrtho: the box's matrix, computed in double and stored as float, multiplied
// into the current matrix. A frustum needs near and far above 0 and no extent that is 0 in float
// (a matrix entry would be infinite); a parallel box only non-zero extents.
void MultProjectionBox(GLdouble left, GLdouble right, GLdouble bottom, GLdouble top, GLdouble zNear,
                       GLdouble zFar, Projection kind) {
    __GLContext* gc = __glContextOutsideBeginEnd();
    if (gc == nullptr) {
        return;
    }
    const GLdouble dx = right - left;
    const GLdouble dy = top - bottom;
    const GLdouble dz = zFar - zNear;
    const bool valid = kind == Projection::Perspective
                           ? zNear > 0.0 && zFar > 0.0 && GLfloat(dx) != 0.0f &&
                                 GLfloat(dy) != 0.0f && GLfloat(dz) != 0.0f
                           : dx != 0.0 && dy != 0.0 && dz != 0.0;
    if (!valid) {
        __glRecordError(gc, GL_INVALID_VALUE);
        return;
    }
    __GLMatrix p;
    __glMakeIdentity(&p);
    GLfloat* m = p.m; // element (row, column) at 4 column + row
    if (kind == Projection::Perspective) {
        m[0] = GLfloat(zNear / dx * 2.0);          // (0, 0)
        m[5] = GLfloat(zNear / dy * 2.0);          // (1, 1)
        m[8] = GLfloat((right + left) / dx);       // (0, 2)
        m[9] = GLfloat((top + bottom) / dy);       // (1, 2)
        m[10] = GLfloat(-(zFar + zNear) / dz);     // (2, 2)
        m[11] = -1.0f;                             // (3, 2)
        m[14] = GLfloat(zFar / dz * zNear * -2.0); // (2, 3)
        m[15] = 0.0f;                              // (3, 3)
    } else {
        m[0] = GLfloat(2.0 / dx);
        m[5] = GLfloat(2.0 / dy);
        m[10] = GLfloat(-2.0 / dz);
        m[12] = GLfloat(-(right + left) / dx);
        m[13] = GLfloat(-(top + bottom) / dy);
        m[14] = GLfloat(-(zFar + zNear) / dz);
    }
    __glMultCurrentMatrix(gc, &p);
}

void ToFloats(GLfloat* out, const GLdouble* in, int count) {
    for (int i = 0; i < count; ++i) {
        out[i] = static_cast<GLfloat>(in[i]);
    }
}

void Rotate(GLfloat angle, GLfloat x, GLfloat y, GLfloat z) {
    if (__GLContext* gc = __glContextOutsideBeginEnd()) {
        __glRotate(gc, angle, x, y, z);
    }
}

void Scale(GLfloat x, GLfloat y, GLfloat z) {
    if (__GLContext* gc = __glContextOutsideBeginEnd()) {
        __glScale(gc, x, y, z);
    }
}

void Translate(GLfloat x, GLfloat y, GLfloat z) {
    if (__GLContext* gc = __glContextOutsideBeginEnd()) {
        __glTranslate(gc, x, y, z);
    }
}

} // namespace

// ---- device procedures --------------------------------------------------------------------------
// The hardware viewport and the scissor-emulation planes are built from the software state by
// the hardware set's procedures. They are told of every change, also while the software set is
// active (feedback, selection, forced software): the context may return to the hardware path
// without another viewport or scissor command.
void __glNotifyViewportChanged(__GLContext* gc) {
    gc->deviceProcs->ViewportChanged(gc);
    if (gc->deviceProcs != &gc->hwDeviceProcs && gc->hwDeviceProcs.ViewportChanged != nullptr) {
        gc->hwDeviceProcs.ViewportChanged(gc);
    }
}

void __glNotifyScissorChanged(__GLContext* gc) {
    gc->deviceProcs->ScissorChanged(gc);
    if (gc->deviceProcs != &gc->hwDeviceProcs && gc->hwDeviceProcs.ScissorChanged != nullptr) {
        gc->hwDeviceProcs.ScissorChanged(gc);
    }
}

// ---- the current matrix -------------------------------------------------------------------------
void __glLoadCurrentMatrix(__GLContext* gc, const __GLMatrix* m) {
    __glCopyMatrix(m, CurrentMatrix(gc));
    CurrentMatrixChanged(gc, false);
}

void __glMultCurrentMatrix(__GLContext* gc, const __GLMatrix* m) {
    __GLMatrix* current = CurrentMatrix(gc);
    __glMultiplyMatrix(m, current, current); // current := current x m
    CurrentMatrixChanged(gc, false);
}

void __glRotate(__GLContext* gc, GLfloat angle, GLfloat x, GLfloat y, GLfloat z) {
    GLfloat axis[3] = {x, y, z};
    __glNormalize(axis, axis);
    x = axis[0];
    y = axis[1];
    z = axis[2];
    // Exact zeros where the sine or cosine of these angles would leave rounding residue.
    const GLfloat radians = angle * 0.017453292f;
    const GLfloat s = angle == 0.0f || angle == 180.0f ? 0.0f : std::sin(radians);
    const GLfloat c = angle == 90.0f || angle == 270.0f ? 0.0f : std::cos(radians);
    const GLfloat t = 1.0f - c;

    __GLMatrix r;
    __glMakeIdentity(&r);
    GLfloat* m = r.m; // element (row, column) at 4 column + row
    m[0] = x * x + (1.0f - x * x) * c;
    m[5] = y * y + (1.0f - y * y) * c;
    m[10] = z * z + (1.0f - z * z) * c;
    m[4] = t * x * y - z * s; // (0, 1)
    m[1] = t * x * y + z * s; // (1, 0)
    m[8] = t * x * z + y * s; // (0, 2)
    m[2] = t * x * z - y * s; // (2, 0)
    m[9] = t * y * z - x * s; // (1, 2)
    m[6] = t * y * z + x * s; // (2, 1)
    __glMultCurrentMatrix(gc, &r);
}

namespace {

// Multiplies the current matrix by the identity with x, y and z at three of its indices.
void MultIdentityWith(__GLContext* gc, const int (&at)[3], GLfloat x, GLfloat y, GLfloat z) {
    __GLMatrix m;
    __glMakeIdentity(&m);
    m.m[at[0]] = x;
    m.m[at[1]] = y;
    m.m[at[2]] = z;
    __glMultCurrentMatrix(gc, &m);
}

} // namespace

void __glScale(__GLContext* gc, GLfloat x, GLfloat y, GLfloat z) {
    MultIdentityWith(gc, {0, 5, 10}, x, y, z); // the diagonal
}

void __glTranslate(__GLContext* gc, GLfloat x, GLfloat y, GLfloat z) {
    MultIdentityWith(gc, {12, 13, 14}, x, y, z); // column 3
}

void __glUpdateInverseModelview(__GLContext* gc) {
    __GLTransform* mv = gc->modelviewTop;
    if (mv->inverseState == __GL_INVERSE_IDENTITY) {
        __glMakeIdentity(&mv->inverseTranspose);
    } else {
        __glInvertMatrix(&mv->matrix, &mv->inverseTranspose);
    }
    gc->classifyMatrixProc(gc, &mv->inverseTranspose);
    mv->inverseState = __GL_INVERSE_VALID;
}

// ---- matrix commands ----------------------------------------------------------------------------
void __glImmMatrixMode(GLenum mode) {
    __GLContext* gc = __glContextOutsideBeginEnd();
    if (gc == nullptr) {
        return;
    }
    switch (mode) {
    case GL_MODELVIEW:
    case GL_PROJECTION:
    case GL_TEXTURE:
        gc->matrixMode = mode;
        break;
    default:
        __glRecordError(gc, GL_INVALID_ENUM);
        break;
    }
}

void __glImmLoadIdentity() {
    if (__GLContext* gc = __glContextOutsideBeginEnd()) {
        __glMakeIdentity(CurrentMatrix(gc));
        CurrentMatrixChanged(gc, true);
    }
}

void __glImmLoadMatrixf(const GLfloat* m) {
    LoadOrMultMatrix(m, __glLoadCurrentMatrix);
}

void __glImmLoadMatrixd(const GLdouble* m) {
    LoadOrMultMatrix(m, __glLoadCurrentMatrix);
}

void __glImmMultMatrixf(const GLfloat* m) {
    LoadOrMultMatrix(m, __glMultCurrentMatrix);
}

void __glImmMultMatrixd(const GLdouble* m) {
    LoadOrMultMatrix(m, __glMultCurrentMatrix);
}

void __glImmRotatef(GLfloat angle, GLfloat x, GLfloat y, GLfloat z) {
    Rotate(angle, x, y, z);
}

void __glImmRotated(GLdouble angle, GLdouble x, GLdouble y, GLdouble z) {
    Rotate(GLfloat(angle), GLfloat(x), GLfloat(y), GLfloat(z));
}

void __glImmScalef(GLfloat x, GLfloat y, GLfloat z) {
    Scale(x, y, z);
}

void __glImmScaled(GLdouble x, GLdouble y, GLdouble z) {
    Scale(GLfloat(x), GLfloat(y), GLfloat(z));
}

void __glImmTranslatef(GLfloat x, GLfloat y, GLfloat z) {
    Translate(x, y, z);
}

void __glImmTranslated(GLdouble x, GLdouble y, GLdouble z) {
    Translate(GLfloat(x), GLfloat(y), GLfloat(z));
}

void __glImmFrustum(GLdouble left, GLdouble right, GLdouble bottom, GLdouble top, GLdouble zNear,
                    GLdouble zFar) {
    MultProjectionBox(left, right, bottom, top, zNear, zFar, Projection::Perspective);
}

void __glImmOrtho(GLdouble left, GLdouble right, GLdouble bottom, GLdouble top, GLdouble zNear,
                  GLdouble zFar) {
    MultProjectionBox(left, right, bottom, top, zNear, zFar, Projection::Parallel);
}

void __glImmPushMatrix() {
    __GLContext* gc;
    Stack stack;
    if (!TopCanMove(gc, stack, Move::Push)) {
        return;
    }
    (*stack.top)[1] = **stack.top; // the whole entry: matrices, serial and inverse state
    ++*stack.top;
}

void __glImmPopMatrix() {
    __GLContext* gc;
    Stack stack;
    if (!TopCanMove(gc, stack, Move::Pop)) {
        return;
    }
    --*stack.top;
    if (gc->matrixMode == GL_PROJECTION) {
        __glNotifyScissorChanged(gc);
    } else if (gc->matrixMode == GL_TEXTURE) {
        PickAfterTextureMatrix(gc);
    }
    // The entry now on top of the modelview stack may have been combined with another
    // projection than the one on top now.
    if (gc->modelviewTop->projectionSerial != gc->projectionTop->projectionSerial) {
        RebuildCombined(gc);
    }
}

// ---- viewport, depth range, scissor -------------------------------------------------------------
void __glSetDepthRange(__GLContext* gc, GLdouble zNear, GLdouble zFar) {
    // Below 0 gives 0; above 1, and NaN, give 1.
    auto clamp = [](GLdouble v) { return v < 0.0 ? 0.0 : (v <= 1.0 ? v : 1.0); };
    __GLViewport& vp = gc->swViewport;
    vp.zNear = clamp(zNear);
    vp.zFar = clamp(zFar);
    const double depthMax = gc->depthBuffer.depthMax;
    vp.zScale = GLfloat(depthMax * 0.5 * (vp.zFar - vp.zNear));
    vp.zOffset = GLfloat(depthMax * 0.5 * (vp.zFar + vp.zNear));
}

void __glImmViewport(GLint x, GLint y, GLsizei width, GLsizei height) {
    __GLContext* gc = ContextForRectangle(width, height);
    if (gc == nullptr) {
        return;
    }
    if (width > gc->windowWidth) {
        width = gc->windowWidth;
    }
    if (height > gc->windowHeight) {
        height = gc->windowHeight;
    }
    __GLViewport& vp = gc->swViewport;
    vp.givenX = x;
    vp.givenY = y;
    vp.x = GLfloat(x);
    vp.y = GLfloat(y);
    vp.width = GLfloat(width);
    vp.height = GLfloat(height);
    vp.xScale = vp.width * 0.5f;
    vp.xOffset = vp.x + vp.xScale;
    vp.yScale = vp.height * 0.5f;
    vp.yOffset = vp.y + vp.yScale;
    __glNotifyViewportChanged(gc);
    __glNotifyScissorChanged(gc);
    // Whether the scissor box leaves part of the viewport uncovered decides the scissor-emulation
    // planes: a new viewport can need them, or no longer need them. They feed the vertex needs.
    const GLuint planesBefore = gc->enables.clipPlaneMask;
    __glUpdateScissorClipPlanes(gc);
    if (gc->enables.clipPlaneMask != planesBefore) {
        gc->validate(gc);
    }
}

void __glImmDepthRange(GLclampd zNear, GLclampd zFar) {
    if (__GLContext* gc = __glContextOutsideBeginEnd()) {
        __glSetDepthRange(gc, zNear, zFar);
        __glNotifyViewportChanged(gc);
    }
}

void __glComputeClipBox(__GLContext* gc) {
    GLint x0 = 0;
    GLint y0 = 0;
    GLint x1 = gc->bufferWidth;
    GLint y1 = gc->bufferHeight;
    if (gc->enables.scissorTest) {
        const GLint* box = gc->scissorBox;
        x0 = box[0];
        y0 = box[1];
        // In 64 bits: a box near the integer range must not wrap to a small one.
        const long long right = static_cast<long long>(box[0]) + box[2];
        const long long top = static_cast<long long>(box[1]) + box[3];
        if (right < 0 || top < 0 || right <= x0 || top <= y0 || x0 >= gc->bufferWidth ||
            y0 >= gc->bufferHeight) {
            x0 = y0 = x1 = y1 = 0;
        } else {
            x0 = x0 < 0 ? 0 : x0;
            y0 = y0 < 0 ? 0 : y0;
            x1 = right < gc->bufferWidth ? GLint(right) : gc->bufferWidth;
            y1 = top < gc->bufferHeight ? GLint(top) : gc->bufferHeight;
        }
    }
    gc->clipBox[0] = x0 + gc->windowOriginX;
    gc->clipBox[1] = y0 + gc->windowOriginY;
    gc->clipBox[2] = x1 + gc->windowOriginX;
    gc->clipBox[3] = y1 + gc->windowOriginY;
}

void __glImmScissor(GLint x, GLint y, GLsizei width, GLsizei height) {
    __GLContext* gc = ContextForRectangle(width, height);
    if (gc == nullptr) {
        return;
    }
    gc->scissorBox[0] = x;
    gc->scissorBox[1] = y;
    gc->scissorBox[2] = width;
    gc->scissorBox[3] = height;
    __glComputeClipBox(gc);
    __glNotifyScissorChanged(gc);
    __glQueueHook(gc, __GL_HW_HOOK_SCISSOR);
    __glUpdateScissorClipPlanes(gc);
    gc->validate(gc);
}

// ---- user clip planes ---------------------------------------------------------------------------
void __glImmClipPlane(GLenum plane, const GLdouble* equation) {
    __GLContext* gc;
    GLfloat* eye = UserClipPlane(gc, plane);
    if (eye == nullptr) {
        return;
    }
    GLfloat object[4];
    ToFloats(object, equation, 4);
    __GLTransform* mv = gc->modelviewTop;
    if (mv->inverseState != __GL_INVERSE_VALID) {
        __glUpdateInverseModelview(gc);
    }
    // The row vector times the inverse modelview: the inverse transpose applied as a point
    // transform.
    mv->inverseTranspose.xform4(eye, object, &mv->inverseTranspose);
}

void __glImmGetClipPlane(GLenum plane, GLdouble* equation) {
    __GLContext* gc;
    if (const GLfloat* eye = UserClipPlane(gc, plane)) {
        for (int i = 0; i < 4; ++i) {
            equation[i] = eye[i];
        }
    }
}

// ---- defaults -----------------------------------------------------------------------------------
void __glInitTransform(__GLContext* gc) {
    gc->matrixMode = GL_MODELVIEW;
    __glSetDepthRange(gc, 0.0, 1.0);
    gc->deviceProcs->ViewportChanged(gc);

    __GLTransform* mv = &gc->modelviewStack[0];
    gc->modelviewTop = mv;
    MakeIdentityClassified(gc, &mv->matrix);
    MakeIdentityClassified(gc, &mv->inverseTranspose);
    MakeIdentityClassified(gc, &mv->combined);
    mv->inverseState = __GL_INVERSE_VALID;
    mv->projectionSerial = 0;
    gc->projectionTop = &gc->projectionStack[0];
    MakeIdentityClassified(gc, &gc->projectionTop->matrix);
    gc->projectionTop->projectionSerial = 0;
    gc->textureTop = &gc->textureStack[0];
    MakeIdentityClassified(gc, &gc->textureTop->matrix);
    gc->nextProjectionSerial = 0;

    std::memcpy(gc->frustumClipPlanes, kFrustumClipPlanes, sizeof(kFrustumClipPlanes));
    for (__GLGenericVertex& v : gc->clipScratchVertices) {
        v.color = v.frontColor;
        v.complete = __glCompleteVertexWindow;
    }
    gc->current.normal[2] = 1.0f;
    gc->enables.normalize = GL_FALSE;
}
