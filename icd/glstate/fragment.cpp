// The per-fragment state the chip and the software rasteriser share: alpha test, blending with
// the blend-colour and blend-equation extensions, logic op, the colour and index write masks,
// the clear values and the stencil state. Each command stores, queues the hardware hook of its
// state, keeps the fallback bits its state drives and validates; the clear values are read only
// by glClear and need neither.
#include <cstring>

#include "glstate/glstate.h"
#include "spine/convert.h"
#include "spine/spine.h"
#include "swrast/swrast.h"

namespace {

bool IsComparison(GLenum func) {
    return func >= GL_NEVER && func <= GL_ALWAYS; // 0x200..0x207
}

bool IsStencilOp(GLenum op) {
    switch (op) {
    case GL_KEEP:
    case GL_ZERO:
    case GL_REPLACE:
    case GL_INCR:
    case GL_DECR:
    case GL_INVERT:
        return true;
    default:
        return false;
    }
}

bool IsConstantBlendFactor(GLenum factor) {
    return factor >= GL_CONSTANT_COLOR_EXT && factor <= GL_ONE_MINUS_CONSTANT_ALPHA_EXT;
}

// The source factors: the destination colour is allowed, the source colour is not.
bool IsBlendSource(GLenum factor) {
    return factor == GL_ZERO || factor == GL_ONE ||
           (factor >= GL_SRC_ALPHA && factor <= GL_SRC_ALPHA_SATURATE) ||
           IsConstantBlendFactor(factor);
}

// The destination factors: the source colour is allowed, the destination colour is not.
bool IsBlendDestination(GLenum factor) {
    return factor == GL_ZERO || factor == GL_ONE ||
           (factor >= GL_SRC_COLOR && factor <= GL_ONE_MINUS_DST_ALPHA) ||
           IsConstantBlendFactor(factor);
}

// The stencil commands' common tail: the software stencil tables, the hook, the fallback.
void StencilChanged(__GLContext* gc) {
    __glSwUpdateStencilTables(gc);
    __glQueueHook(gc, __GL_HW_HOOK_STENCIL);
    __glUpdateStencilFallback(gc);
}

// One of the colour-buffer state's colours, each value clamped to [0, 1]; the context, or NULL
// inside Begin/End.
__GLContext* StoreUnitColor(GLfloat (__GLColorBufferState::*field)[4], GLclampf red, GLclampf green,
                            GLclampf blue, GLclampf alpha) {
    __GLContext* gc = __glContextOutsideBeginEnd();
    if (gc != nullptr) {
        const GLfloat color[4] = {red, green, blue, alpha};
        __glClampColor01(gc, gc->colorBuffer.*field, color);
    }
    return gc;
}

} // namespace

void __glStoreClearValues(__GLContext* gc) {
    const __GLColorBufferState& cb = gc->colorBuffer;
    GLfloat clear[4] = {cb.clearIndex, 0.0f, 0.0f, 0.0f};
    if (gc->formatInfo.rgbaMode) {
        __glScaleColor(gc, clear, cb.clearColor);
    }
    for (__GLSwColorBuffer* buffer :
         {gc->frontBuffer, gc->backBuffer, gc->frontRightBuffer, gc->backRightBuffer}) {
        if (buffer != nullptr) {
            std::memcpy(buffer->clearValue, clear, sizeof(clear));
        }
    }
}

// ---- alpha test, blending, logic op ------------------------------------------------------------
void __glImmAlphaFunc(GLenum func, GLclampf ref) {
    __GLContext* gc = __glContextOutsideBeginEnd();
    if (gc == nullptr) {
        return;
    }
    if (!IsComparison(func)) {
        __glRecordError(gc, GL_INVALID_ENUM);
        return;
    }
    gc->colorBuffer.alphaFunc = func;
    gc->colorBuffer.alphaRef = __glClampUnit(ref);
    __glQueueHook(gc, __GL_HW_HOOK_ALPHA_TEST);
    __glMarkAlphaTableStale(gc);
    gc->validate(gc);
}

void __glImmBlendColorEXT(GLclampf red, GLclampf green, GLclampf blue, GLclampf alpha) {
    StoreUnitColor(&__GLColorBufferState::blendColor, red, green, blue, alpha);
}

void __glImmBlendEquationEXT(GLenum mode) {
    __GLContext* gc = __glContextOutsideBeginEnd();
    if (gc == nullptr) {
        return;
    }
    switch (mode) {
    case GL_FUNC_ADD_EXT:
    case GL_MIN_EXT:
    case GL_MAX_EXT:
    case GL_FUNC_SUBTRACT_EXT:
    case GL_FUNC_REVERSE_SUBTRACT_EXT:
        break;
    default: // 0x8009, between MAX and SUBTRACT, is no equation
        __glRecordError(gc, GL_INVALID_ENUM);
        return;
    }
    gc->colorBuffer.blendEquation = mode;
    gc->validate(gc);
}

void __glImmBlendFunc(GLenum sfactor, GLenum dfactor) {
    __GLContext* gc = __glContextOutsideBeginEnd();
    if (gc == nullptr) {
        return;
    }
    if (!IsBlendSource(sfactor) || !IsBlendDestination(dfactor)) {
        __glRecordError(gc, GL_INVALID_ENUM);
        return;
    }
    gc->colorBuffer.blendSrc = sfactor;
    gc->colorBuffer.blendDst = dfactor;
    __glQueueHook(gc, __GL_HW_HOOK_BLEND);
    gc->validate(gc);
}

void __glImmLogicOp(GLenum opcode) {
    __GLContext* gc = __glContextOutsideBeginEnd();
    if (gc == nullptr) {
        return;
    }
    if (opcode < GL_CLEAR || opcode > GL_SET) { // 0x1500..0x150F
        __glRecordError(gc, GL_INVALID_ENUM);
        return;
    }
    gc->colorBuffer.logicOp = opcode;
    __glQueueHook(gc, __GL_HW_HOOK_COLOR_WRITE);
    __glUpdateLogicOpFallback(gc);
    gc->validate(gc);
}

// ---- write masks --------------------------------------------------------------------------------
void __glImmColorMask(GLboolean red, GLboolean green, GLboolean blue, GLboolean alpha) {
    __GLContext* gc = __glContextOutsideBeginEnd();
    if (gc == nullptr) {
        return;
    }
    GLboolean* mask = gc->colorBuffer.colorWriteMask;
    mask[0] = red; // as given: any non-zero byte is TRUE, but the partial test ANDs the bytes
    mask[1] = green;
    mask[2] = blue;
    mask[3] = alpha;
    __glQueueHook(gc, __GL_HW_HOOK_COLOR_WRITE);
    __glUpdateColorMaskFallback(gc);
    gc->validate(gc);
}

void __glImmIndexMask(GLuint mask) {
    __GLContext* gc = __glContextOutsideBeginEnd();
    if (gc == nullptr) {
        return;
    }
    gc->colorBuffer.indexWriteMask = mask & gc->colorScale->indexMask;
    gc->validate(gc);
}

// ---- clear values -------------------------------------------------------------------------------
void __glImmClearColor(GLclampf red, GLclampf green, GLclampf blue, GLclampf alpha) {
    __GLContext* gc = StoreUnitColor(&__GLColorBufferState::clearColor, red, green, blue, alpha);
    if (gc != nullptr && gc->formatInfo.rgbaMode) {
        __glStoreClearValues(gc);
    }
}

void __glImmClearIndex(GLfloat c) {
    __GLContext* gc = __glContextOutsideBeginEnd();
    if (gc == nullptr) {
        return;
    }
    // Sixteenths of an index: the integer part masked to the index bits, four fraction bits
    // kept. The sixteenths are taken as a 32-bit int, saturated (NaN gives 0), so every float has
    // a defined result; a negative one masks in two's complement.
    const GLuint mask = (gc->colorScale->indexMask << 4) | 0xF;
    const GLuint sixteenths =
        static_cast<GLuint>(__glTruncToInt(static_cast<GLdouble>(c) * 16.0)) & mask;
    gc->colorBuffer.clearIndex = static_cast<GLfloat>(sixteenths) * 0.0625f;
    if (gc->formatInfo.colorIndexMode) {
        __glStoreClearValues(gc);
    }
}

void __glImmClearStencil(GLint s) {
    __GLContext* gc = __glContextOutsideBeginEnd();
    if (gc == nullptr) {
        return;
    }
    gc->stencil.stencilClear = static_cast<GLuint>(s) & 0xFF;
}

// ---- stencil ------------------------------------------------------------------------------------
void __glImmStencilMask(GLuint mask) {
    __GLContext* gc = __glContextOutsideBeginEnd();
    if (gc == nullptr) {
        return;
    }
    gc->stencil.stencilWriteMask = mask & 0xFF;
    __glSwUpdateStencilTables(gc);
    __glQueueHook(gc, __GL_HW_HOOK_STENCIL);
}

void __glImmStencilFunc(GLenum func, GLint ref, GLuint mask) {
    __GLContext* gc = __glContextOutsideBeginEnd();
    if (gc == nullptr) {
        return;
    }
    if (!IsComparison(func)) {
        __glRecordError(gc, GL_INVALID_ENUM);
        return;
    }
    __GLStencilState& s = gc->stencil;
    s.stencilFunc = func;
    s.stencilRef = static_cast<GLuint>(ref < 0 ? 0 : (ref > 255 ? 255 : ref));
    s.stencilValueMask = mask & 0xFF;
    StencilChanged(gc);
    gc->validate(gc);
}

void __glImmStencilOp(GLenum fail, GLenum zfail, GLenum zpass) {
    __GLContext* gc = __glContextOutsideBeginEnd();
    if (gc == nullptr) {
        return;
    }
    if (!IsStencilOp(fail) || !IsStencilOp(zfail) || !IsStencilOp(zpass)) {
        __glRecordError(gc, GL_INVALID_ENUM);
        return;
    }
    __GLStencilState& s = gc->stencil;
    s.stencilFail = fail;
    s.stencilDepthFail = zfail;
    s.stencilDepthPass = zpass;
    StencilChanged(gc);
    gc->validate(gc);
}
