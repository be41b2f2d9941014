// Render modes: glRenderMode between GL_RENDER, GL_FEEDBACK and GL_SELECT, the feedback buffer
// with its tokens and transformed vertices, and the selection buffer with the name stack and
// its hit records. In the two other modes the pickers install the point, line and triangle
// procedures below in place of the rasteriser's, so every primitive reaches them after
// transformation, clipping and culling; the raster position and the pixel paths report
// themselves here too. A full buffer is not an error: the overflow flag is set, the rest is
// dropped, and glRenderMode answers -1.
#include <cmath>

#include "glstate/glstate.h"
#include "spine/spine.h"

namespace {

// The feedback tokens, written as floats.
constexpr GLfloat Token(GLenum token) {
    return static_cast<GLfloat>(token);
}
static_assert(Token(GL_PASS_THROUGH_TOKEN) == 1792.0f && Token(GL_LINE_RESET_TOKEN) == 1799.0f);

void Write(__GLContext* gc, GLfloat value) {
    __glFeedbackWriteValue(gc, value);
}

// A vertex's parts up to its front colour, computed unless it has them all.
void CompleteFront(__GLContext* gc, __GLGenericVertex* v) {
    const GLuint needs = gc->vertexNeeds | __GL_NEED_FRONT;
    if ((v->completed & needs) != needs) {
        v->complete(gc, v, needs);
    }
}

// Facing of a triangle by its window coordinates: back-facing when (front face is GL_CCW)
// differs from (area >= 0), so a zero area is front-facing for GL_CCW and back-facing for GL_CW.
bool BackFacing(const __GLContext* gc, const __GLGenericVertex* a, const __GLGenericVertex* b,
                const __GLGenericVertex* c) {
    const GLfloat area = (a->window[0] - c->window[0]) * (b->window[1] - c->window[1]) -
                         (b->window[0] - c->window[0]) * (a->window[1] - c->window[1]);
    return (gc->polygon.frontFaceMode == GL_CCW) != (area >= 0.0f);
}

// The cull test of a triangle of the given facing, with GL_CULL_FACE on.
bool Culled(const __GLContext* gc, bool backFacing) {
    if (!gc->enables.cullFace) {
        return false;
    }
    switch (gc->polygon.cullFaceMode) {
    case GL_FRONT_AND_BACK:
        return true;
    case GL_FRONT:
        return !backFacing;
    default: // GL_BACK
        return backFacing;
    }
}

// Unsigned 32-bit depth of a window z for a hit record: z / depth maximum x (2^32 - 1), rounded
// half up. Kept in [0, 2^32 - 1] (NaN gives 0), so a z a rounding step above the maximum cannot
// overflow the conversion; without a depth buffer (maximum 0) window z is already the fraction.
GLuint SelectDepth(const __GLContext* gc, GLfloat z) {
    const GLuint depthMax = gc->depthBuffer.activeDepthMax;
    const GLdouble fraction =
        depthMax != 0 ? static_cast<GLdouble>(z) / static_cast<GLdouble>(depthMax) : z;
    const GLdouble scaled = fraction * 4294967295.0 + 0.5;
    if (!(scaled > 0.0)) {
        return 0;
    }
    return scaled >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<GLuint>(scaled);
}

} // namespace

// ---- glRenderMode, the buffers --------------------------------------------------------------
GLint __glImmRenderMode(GLenum mode) {
    __GLContext* gc = __glContextOutsideBeginEnd();
    if (gc == nullptr) {
        return 0;
    }
    if (mode < GL_RENDER || mode > GL_SELECT) {
        __glRecordError(gc, GL_INVALID_ENUM);
        return 0;
    }
    if ((mode == GL_FEEDBACK && gc->feedbackBuffer == nullptr) ||
        (mode == GL_SELECT && gc->selectBuffer == nullptr)) {
        __glRecordError(gc, GL_INVALID_OPERATION);
        return 0;
    }

    // The answer describes the mode being left.
    GLint result = 0;
    switch (gc->renderMode) {
    case GL_FEEDBACK:
        result =
            gc->feedbackOverflow ? -1 : static_cast<GLint>(gc->feedbackCursor - gc->feedbackBuffer);
        break;
    case GL_SELECT:
        result = gc->selectOverflow ? -1 : gc->selectHitCount;
        break;
    default:
        break;
    }

    gc->renderMode = mode;
    __glUpdateRenderModeFallback(gc);
    gc->validate(gc);

    if (mode == GL_FEEDBACK) {
        gc->feedbackOverflow = GL_FALSE;
        gc->feedbackCursor = gc->feedbackBuffer;
    } else if (mode == GL_SELECT) {
        gc->selectCursor = gc->selectBuffer;
        gc->selectOverflow = GL_FALSE;
        gc->nameStackTop = gc->nameStack;
        gc->selectHit = GL_FALSE;
        gc->selectHitCount = 0;
        gc->selectDepthRange = nullptr;
    }
    return result;
}

void __glImmFeedbackBuffer(GLsizei size, GLenum type, GLfloat* buffer) {
    __GLContext* gc = __glContextOutsideBeginEnd();
    if (gc == nullptr) {
        return;
    }
    if (type < GL_2D || type > GL_4D_COLOR_TEXTURE) {
        __glRecordError(gc, GL_INVALID_ENUM);
        return;
    }
    if (size < 0) {
        __glRecordError(gc, GL_INVALID_VALUE);
        return;
    }
    if (gc->renderMode == GL_FEEDBACK) {
        __glRecordError(gc, GL_INVALID_OPERATION); // the buffer in use stays
        return;
    }
    gc->feedbackSize = size;
    gc->feedbackBuffer = buffer;
    gc->feedbackType = type;
    gc->feedbackCursor = buffer;
    gc->feedbackOverflow = GL_FALSE;
}

void __glImmSelectBuffer(GLsizei size, GLuint* buffer) {
    __GLContext* gc = __glContextOutsideBeginEnd();
    if (gc == nullptr) {
        return;
    }
    if (size < 0) {
        __glRecordError(gc, GL_INVALID_VALUE);
        return;
    }
    if (gc->renderMode == GL_SELECT) {
        __glRecordError(gc, GL_INVALID_OPERATION);
        return;
    }
    gc->selectBuffer = buffer;
    gc->selectSize = size;
    gc->selectCursor = buffer;
    gc->selectOverflow = GL_FALSE;
}

void __glImmPassThrough(GLfloat token) {
    __GLContext* gc = __glContextOutsideBeginEnd();
    if (gc == nullptr || gc->renderMode != GL_FEEDBACK) {
        return;
    }
    Write(gc, Token(GL_PASS_THROUGH_TOKEN));
    Write(gc, token);
}

// ---- the name stack -------------------------------------------------------------------------
// Each command is refused inside Begin/End and does nothing outside GL_SELECT; a change of the
// stack closes the open hit record.
void __glImmInitNames() {
    __GLContext* gc = __glContextOutsideBeginEnd();
    if (gc == nullptr || gc->renderMode != GL_SELECT) {
        return;
    }
    gc->nameStackTop = gc->nameStack;
    gc->selectHit = GL_FALSE;
}

void __glImmLoadName(GLuint name) {
    __GLContext* gc = __glContextOutsideBeginEnd();
    if (gc == nullptr || gc->renderMode != GL_SELECT) {
        return;
    }
    if (gc->nameStackTop == gc->nameStack) {
        __glRecordError(gc, GL_INVALID_OPERATION);
        return;
    }
    gc->nameStackTop[-1] = name;
    gc->selectHit = GL_FALSE;
}

void __glImmPushName(GLuint name) {
    __GLContext* gc = __glContextOutsideBeginEnd();
    if (gc == nullptr || gc->renderMode != GL_SELECT) {
        return;
    }
    if (gc->nameStackTop == gc->nameStack + __GL_MAX_NAME_STACK_DEPTH) {
        __glRecordError(gc, GL_STACK_OVERFLOW);
        return;
    }
    *gc->nameStackTop++ = name;
    gc->selectHit = GL_FALSE;
}

void __glImmPopName() {
    __GLContext* gc = __glContextOutsideBeginEnd();
    if (gc == nullptr || gc->renderMode != GL_SELECT) {
        return;
    }
    if (gc->nameStackTop == gc->nameStack) {
        __glRecordError(gc, GL_STACK_UNDERFLOW);
        return;
    }
    --gc->nameStackTop;
    gc->selectHit = GL_FALSE;
}

// ---- feedback -------------------------------------------------------------------------------
void __glFeedbackWriteValue(__GLContext* gc, GLfloat value) {
    if (gc->feedbackOverflow) {
        return;
    }
    if (gc->feedbackCursor < gc->feedbackBuffer + gc->feedbackSize) {
        *gc->feedbackCursor++ = value;
    } else {
        gc->feedbackOverflow = GL_TRUE; // this value is lost, and everything after it
    }
}

void __glFeedbackVertex(__GLContext* gc, __GLGenericVertex* v) {
    const GLenum type = gc->feedbackType;
    Write(gc, v->window[0] - static_cast<GLfloat>(gc->windowOriginX));
    Write(gc, v->window[1] - static_cast<GLfloat>(gc->windowOriginY));
    if (type == GL_2D) {
        return;
    }
    // Without a depth buffer (maximum 0) window z is already a fraction; dividing gives NaN.
    const GLuint depthMax = gc->depthBuffer.activeDepthMax;
    Write(gc, depthMax != 0 ? v->window[2] / static_cast<GLfloat>(depthMax) : v->window[2]);
    if (type == GL_4D_COLOR_TEXTURE) {
        Write(gc, v->clip[3]);
    }
    if (type == GL_3D) {
        return;
    }
    if (gc->formatInfo.colorIndexMode) {
        Write(gc, v->color[0]);
    } else {
        const __GLColorScale* s = gc->colorScale;
        Write(gc, v->color[0] * s->redRecip);
        Write(gc, v->color[1] * s->greenRecip);
        Write(gc, v->color[2] * s->blueRecip);
        Write(gc, v->color[3] * s->alphaRecip);
    }
    if (type == GL_3D_COLOR) {
        return;
    }
    if ((v->completed & __GL_NEED_TEXTURE) == 0) {
        v->complete(gc, v, gc->vertexNeeds | __GL_NEED_TEXTURE);
    }
    for (GLfloat coordinate : v->texture) {
        Write(gc, coordinate);
    }
}

void __glFeedbackPoint(__GLContext* gc, __GLGenericVertex* v) {
    CompleteFront(gc, v);
    Write(gc, Token(GL_POINT_TOKEN));
    __glFeedbackVertex(gc, v);
}

void __glFeedbackLine(__GLContext* gc, __GLGenericVertex* a, __GLGenericVertex* b) {
    CompleteFront(gc, a);
    CompleteFront(gc, b);
    // The first segment since Begin reset the stipple counter starts a new connected line.
    if (gc->lineStippleBit == 0) {
        Write(gc, Token(GL_LINE_RESET_TOKEN));
        gc->lineStippleBit = 1;
    } else {
        Write(gc, Token(GL_LINE_TOKEN));
    }
    __glFeedbackVertex(gc, a);
    __glFeedbackVertex(gc, b);
}

void __glFeedbackTriangle(__GLContext* gc, __GLGenericVertex* a, __GLGenericVertex* b,
                          __GLGenericVertex* c) {
    const bool back = BackFacing(gc, a, b, c);
    if (Culled(gc, back)) {
        return;
    }
    __GLGenericVertex* const vertices[3] = {a, b, c};

    // The colours: the back colours of a back-facing two-sided triangle, else the front ones;
    // flat shading takes the provoking vertex's for all three.
    const bool backColors = back && gc->enables.lighting && gc->lighting.twoSide;
    GLuint needs;
    if (gc->lighting.shadeModel == GL_FLAT) {
        __GLGenericVertex* pv = gc->provokingVertex;
        const GLuint bit = backColors ? __GL_NEED_BACK : __GL_NEED_FRONT;
        if ((pv->completed & bit) == 0) {
            pv->complete(gc, pv, (gc->vertexNeeds & (__GL_NEED_EYE | __GL_NEED_NORMAL)) | bit);
        }
        GLfloat* color = backColors ? pv->backColor : pv->frontColor;
        for (__GLGenericVertex* v : vertices) {
            v->color = color;
        }
        needs = gc->vertexNeeds;
    } else if (backColors) {
        for (__GLGenericVertex* v : vertices) {
            v->color = v->backColor;
        }
        needs = gc->vertexNeeds | __GL_NEED_BACK;
    } else {
        needs = gc->vertexNeeds | __GL_NEED_FRONT;
    }
    for (__GLGenericVertex* v : vertices) {
        if ((v->completed & needs) != needs) {
            v->complete(gc, v, needs);
        }
    }

    switch (back ? gc->polygon.polygonBackMode : gc->polygon.polygonFrontMode) {
    case GL_POINT:
        for (__GLGenericVertex* v : vertices) {
            if (v->edgeFlag) {
                Write(gc, Token(GL_POINT_TOKEN));
                __glFeedbackVertex(gc, v);
            }
        }
        break;
    case GL_LINE: {
        GLenum token = GL_LINE_RESET_TOKEN; // the first edge written, then GL_LINE_TOKEN
        for (int i = 0; i < 3; ++i) {
            __GLGenericVertex* from = vertices[i];
            if (from->edgeFlag) {
                Write(gc, Token(token));
                __glFeedbackVertex(gc, from);
                __glFeedbackVertex(gc, vertices[(i + 1) % 3]);
                token = GL_LINE_TOKEN;
            }
        }
        break;
    }
    default: // GL_FILL
        Write(gc, Token(GL_POLYGON_TOKEN));
        Write(gc, 3.0f);
        for (__GLGenericVertex* v : vertices) {
            __glFeedbackVertex(gc, v);
        }
        break;
    }

    for (__GLGenericVertex* v : vertices) {
        v->color = v->frontColor;
    }
}

void __glFeedbackBitmap(__GLContext* gc, __GLGenericVertex* v) {
    Write(gc, Token(GL_BITMAP_TOKEN));
    __glFeedbackVertex(gc, v);
}

void __glFeedbackDrawPixel(__GLContext* gc, __GLGenericVertex* v) {
    Write(gc, Token(GL_DRAW_PIXEL_TOKEN));
    __glFeedbackVertex(gc, v);
}

void __glFeedbackCopyPixel(__GLContext* gc, __GLGenericVertex* v) {
    Write(gc, Token(GL_COPY_PIXEL_TOKEN));
    __glFeedbackVertex(gc, v);
}

// ---- selection ------------------------------------------------------------------------------
void __glRecordSelectHit(__GLContext* gc, GLfloat z) {
    if (gc->selectOverflow) {
        return;
    }
    const GLuint depth = SelectDepth(gc, z);
    if (gc->selectHit) {
        // The record is open: only its depth range changes.
        GLuint* range = gc->selectDepthRange;
        if (depth < range[0]) {
            range[0] = depth;
        }
        if (depth > range[1]) {
            range[1] = depth;
        }
        return;
    }
    gc->selectHit = GL_TRUE;

    // A new record, each word checked against the end; what fits of a partial record stays.
    GLuint* cursor = gc->selectCursor;
    GLuint* const end = gc->selectBuffer + gc->selectSize;
    const GLuint names = static_cast<GLuint>(gc->nameStackTop - gc->nameStack);
    bool fits = cursor < end;
    if (fits) {
        *cursor++ = names;
        ++gc->selectHitCount;
        gc->selectDepthRange = cursor;
        fits = cursor < end;
    }
    if (fits) {
        *cursor++ = depth; // minimum
        fits = cursor < end;
    }
    if (fits) {
        *cursor++ = depth; // maximum
    }
    for (const GLuint* name = gc->nameStack; fits && name < gc->nameStackTop; ++name) {
        fits = cursor < end;
        if (fits) {
            *cursor++ = *name;
        }
    }
    if (!fits) {
        gc->selectCursor = end;
        gc->selectOverflow = GL_TRUE;
        return;
    }
    gc->selectCursor = cursor;
}

void __glSelectPoint(__GLContext* gc, __GLGenericVertex* v) {
    __glRecordSelectHit(gc, v->window[2]);
}

void __glSelectLine(__GLContext* gc, __GLGenericVertex* a, __GLGenericVertex* b) {
    __glRecordSelectHit(gc, a->window[2]);
    __glRecordSelectHit(gc, b->window[2]);
}

void __glSelectTriangle(__GLContext* gc, __GLGenericVertex* a, __GLGenericVertex* b,
                        __GLGenericVertex* c) {
    if (gc->enables.cullFace && Culled(gc, BackFacing(gc, a, b, c))) {
        return;
    }
    __glRecordSelectHit(gc, a->window[2]);
    __glRecordSelectHit(gc, b->window[2]);
    __glRecordSelectHit(gc, c->window[2]);
}
