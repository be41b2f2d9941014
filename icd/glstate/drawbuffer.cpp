// The frame-buffer commands: glDrawBuffer with its mapping of the requested mode onto the
// buffers the pixel format has (and the emulation of GL_FRONT_AND_BACK on a double-buffered
// mono context), glClear in its generic and hardware forms, and the eight glRect forms with the
// two Rect device procedures that draw them: as a generic polygon, or as a quad through the
// procedure table that list execution uses, so that the hardware path draws it as any quad.
#include "glstate/glstate.h"
#include "spine/spine.h"

namespace {

// What glDrawBuffer makes of a mode: the buffer drawn into, or the error.
struct DrawBufferChoice {
    GLenum error;
    GLenum buffer;
    bool emulated; // GL_FRONT_AND_BACK drawn into the back buffer and copied to the front
};

DrawBufferChoice MapDrawBuffer(const __GLPixelFormatInfo& f, GLenum mode) {
    const bool db = f.doubleBuffered;
    const bool stereo = f.stereo;
    constexpr DrawBufferChoice kMissing = {GL_INVALID_OPERATION, 0, false};
    switch (mode) {
    case GL_NONE:
    case GL_FRONT_LEFT:
        return {GL_NO_ERROR, mode, false};
    case GL_FRONT_RIGHT:
        return stereo ? DrawBufferChoice{GL_NO_ERROR, mode, false} : kMissing;
    case GL_BACK_LEFT:
        return db ? DrawBufferChoice{GL_NO_ERROR, mode, false} : kMissing;
    case GL_BACK_RIGHT:
        return db && stereo ? DrawBufferChoice{GL_NO_ERROR, mode, false} : kMissing;
    case GL_FRONT:
        return {GL_NO_ERROR, stereo ? GL_FRONT : GL_FRONT_LEFT, false};
    case GL_BACK:
        return db ? DrawBufferChoice{GL_NO_ERROR, stereo ? GL_BACK : GL_BACK_LEFT, false}
                  : kMissing;
    case GL_LEFT:
        return {GL_NO_ERROR, db ? GL_LEFT : GL_FRONT_LEFT, false};
    case GL_RIGHT:
        return stereo ? DrawBufferChoice{GL_NO_ERROR, db ? GL_RIGHT : GL_FRONT_RIGHT, false}
                      : kMissing;
    case GL_FRONT_AND_BACK:
        if (!db) {
            return {GL_NO_ERROR, stereo ? GL_FRONT : GL_FRONT_LEFT, false};
        }
        return stereo ? DrawBufferChoice{GL_NO_ERROR, GL_FRONT_AND_BACK, false}
                      : DrawBufferChoice{GL_NO_ERROR, GL_BACK_LEFT, true};
    case GL_AUX0:
    case GL_AUX1:
    case GL_AUX2:
    case GL_AUX3:
        return mode - GL_AUX0 < f.auxBuffers ? DrawBufferChoice{GL_NO_ERROR, mode, false}
                                             : kMissing;
    default:
        return {GL_INVALID_ENUM, 0, false};
    }
}

// The buffers glClear may name: colour, depth, accumulation and stencil.
constexpr GLbitfield kClearBits =
    GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_ACCUM_BUFFER_BIT | GL_STENCIL_BUFFER_BIT;
static_assert(kClearBits == 0x4700);

// The hardware form runs the queued state hooks first, so that the clear sees the state.
template <bool kHardware> void Clear(GLbitfield mask) {
    __GLContext* gc = __glContextOutsideBeginEnd();
    if (gc == nullptr) {
        return;
    }
    if (gc->renderMode != GL_RENDER) {
        return; // feedback and selection draw nothing, and check nothing
    }
    if ((mask & ~kClearBits) != 0) {
        __glRecordError(gc, GL_INVALID_VALUE);
        return;
    }
    if constexpr (kHardware) {
        __glRunHookQueue(gc);
    }
    gc->deviceProcs->Clear(gc, mask);
}

// The corners (x1, y1), (x2, y1), (x2, y2), (x1, y2) in this order, as floats: doubles rounded,
// integers and shorts converted.
template <typename T> void Rect(T x1, T y1, T x2, T y2) {
    __GLContext* gc = __glContextOutsideBeginEnd();
    if (gc == nullptr) {
        return;
    }
    const GLfloat left = static_cast<GLfloat>(x1);
    const GLfloat bottom = static_cast<GLfloat>(y1);
    const GLfloat right = static_cast<GLfloat>(x2);
    const GLfloat top = static_cast<GLfloat>(y2);
    const GLfloat v1[2] = {left, bottom};
    const GLfloat v2[2] = {right, bottom};
    const GLfloat v3[2] = {right, top};
    const GLfloat v4[2] = {left, top};
    gc->deviceProcs->Rect(gc, v1, v2, v3, v4);
}

} // namespace

// ---- glDrawBuffer -------------------------------------------------------------------------------
void __glImmDrawBuffer(GLenum mode) {
    __GLContext* gc = __glContextOutsideBeginEnd();
    if (gc == nullptr) {
        return;
    }
    if (gc->frontAndBackEmulated && mode != GL_FRONT_AND_BACK) {
        // What was drawn for both buffers goes to the chip before the back buffer stops
        // standing for both. A refused mode below has still flushed, which changes no state.
        gc->deviceProcs->Flush(gc);
    }
    const DrawBufferChoice choice = MapDrawBuffer(gc->formatInfo, mode);
    if (choice.error != GL_NO_ERROR) {
        __glRecordError(gc, choice.error);
        return;
    }
    __GLColorBufferState& cb = gc->colorBuffer;
    cb.drawBuffer = choice.buffer;
    cb.drawBufferRequested = mode;
    gc->frontAndBackEmulated = choice.emulated;
    __glQueueHook(gc, __GL_HW_HOOK_DRAW_BUFFER);
    gc->validate(gc);
}

// ---- glClear ------------------------------------------------------------------------------------
void __glImmClear(GLbitfield mask) {
    Clear<false>(mask);
}

void __glHwImmClear(GLbitfield mask) {
    Clear<true>(mask);
}

// ---- glRect -------------------------------------------------------------------------------------
#define KVX_GL_RECT_FORMS(Suffix, T)                                                               \
    void __glImmRect##Suffix(T x1, T y1, T x2, T y2) {                                             \
        Rect(x1, y1, x2, y2);                                                                      \
    }                                                                                              \
    void __glImmRect##Suffix##v(const T* v1, const T* v2) {                                        \
        Rect(v1[0], v1[1], v2[0], v2[1]);                                                          \
    }
KVX_GL_RECT_FORMS(d, GLdouble)
KVX_GL_RECT_FORMS(f, GLfloat)
KVX_GL_RECT_FORMS(i, GLint)
KVX_GL_RECT_FORMS(s, GLshort)
#undef KVX_GL_RECT_FORMS

void __glGenericRect(__GLContext* gc, const GLfloat* v1, const GLfloat* v2, const GLfloat* v3,
                     const GLfloat* v4) {
    if (__glInBeginEnd(gc)) {
        __glRecordError(gc, GL_INVALID_OPERATION);
        return;
    }
    gc->beginProcs[GL_POLYGON](gc);
    for (const GLfloat* corner : {v1, v2, v3, v4}) {
        // Each corner goes into the slot the polygon takes next, transformed as glVertex2f does.
        __GLGenericVertex* v = gc->nextVertexSlot;
        const __GLMatrix& combined = gc->modelviewTop->combined;
        combined.xform2(v->clip, corner, &combined);
        gc->vertex2Proc(gc, v, corner);
    }
    gc->endProc(gc);
}

void __glRectAsQuad(__GLContext* gc, const GLfloat* v1, const GLfloat* v2, const GLfloat* v3,
                    const GLfloat* v4) {
    // Through the table list execution uses, never the list compiler's: a rectangle compiled
    // with GL_COMPILE_AND_EXECUTE is listed once, as glRect, and drawn here as a quad.
    const __GLProcTable* procs = gc->execProcs;
    procs->Begin(GL_QUADS);
    for (const GLfloat* corner : {v1, v2, v3, v4}) {
        procs->Vertex2f(corner[0], corner[1]);
    }
    procs->End();
}
