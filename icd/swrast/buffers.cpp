// The software buffer records: their initialisers (one per kind, run by context creation for the
// buffers of the pixel format), the colour records' pick, resize and empty procedures, the
// allocator of records that own their memory, their teardown, and the context clear that sends
// glClear to every buffer's clear procedure.
//
// A colour record carries two colour scales: the software scale, built here from the pixel
// format's bit counts, and the hardware scale the colour-scale hook fills. The hardware scale is
// the active one after creation (the vertex pipeline's path switch moves between them); a context
// without the hook, or in colour-index mode, keeps the software scale active. Memory normally
// comes from the window's drawable (__glAttachDrawableBuffers); only a record whose own resize
// procedure allocated memory frees it.
#include "glstate/glstate.h"
#include "spine/hooks.h"
#include "spine/spine.h"
#include "swrast/swbuffer.h"
#include "swrast/swrast.h"

namespace {

// The software scale of a format (table of the colour buffers): RGBA maxima (1 << bits) - 1,
// alpha 255 without alpha bits; colour index: the index mask and scales of 1.
void FillSoftwareScale(const __GLPixelFormatInfo& info, __GLColorScale* s) {
    if (info.colorIndexMode) {
        s->indexMask = info.colorBits >= 32 ? 0xFFFFFFFFu : (1u << info.colorBits) - 1;
        s->redMax = s->greenMax = s->blueMax = s->alphaMax = 1.0f;
        s->redMaxInt = s->greenMaxInt = s->blueMaxInt = s->alphaMaxInt = 1;
        return;
    }
    auto max = [](GLuint bits) {
        return bits == 0 ? 255 : bits >= 31 ? 0x7FFFFFFF : (1 << bits) - 1;
    };
    const GLint red = max(info.redBits), green = max(info.greenBits), blue = max(info.blueBits),
                alpha = max(info.alphaBits);
    s->redClampMax = s->redMaxInt = red;
    s->greenClampMax = s->greenMaxInt = green;
    s->blueClampMax = s->blueMaxInt = blue;
    s->alphaClampMax = s->alphaMaxInt = alpha;
    s->redMax = GLfloat(red);
    s->greenMax = GLfloat(green);
    s->blueMax = GLfloat(blue);
    s->alphaMax = GLfloat(alpha);
    s->redRecip = 1.0f / s->redMax;
    s->greenRecip = 1.0f / s->greenMax;
    s->blueRecip = 1.0f / s->blueMax;
    s->alphaRecip = 1.0f / s->alphaMax;
}

void InitColorBufferCommon(__GLContext* gc, __GLSwColorBuffer* buffer) {
    buffer->buffer.context = gc;
    const __GLPixelFormatInfo& info = gc->formatInfo;
    buffer->buffer.elementSize = GLint(info.colorBits == 4 ? 1 : (info.colorBits + 7) / 8);
    buffer->readSpan = __glSwFetchColorSpan;
    buffer->storeAccumSpan = __glSwStoreAccumSpan;
    FillSoftwareScale(info, &buffer->softwareScale);
    buffer->activeScale = &buffer->softwareScale;
    // The maps of 1-byte buffers: a pixel is the packed colour (or index) itself.
    for (int i = 0; i < 256; ++i) {
        gc->indexMap[i] = GLubyte(i);
        gc->reverseIndexMap[i] = GLubyte(i);
    }
}

void InitDepthBuffer(__GLContext* gc, __GLSwDepthBuffer* buffer, GLint elementSize,
                     GLuint depthMax) {
    buffer->buffer.kind = 3;
    buffer->buffer.context = gc;
    buffer->buffer.bits = elementSize * 8;
    buffer->buffer.elementSize = elementSize;
    buffer->depthMax = depthMax;
    buffer->activeDepthMax = depthMax;
    buffer->spanTest = elementSize == 2 ? __glSwDepthTestSpan16 : __glSwDepthTestSpan32;
    buffer->maskedSpanTest =
        elementSize == 2 ? __glSwDepthTestMaskedSpan16 : __glSwDepthTestMaskedSpan32;
    buffer->nop = __glSwDepthBufferNop;
}

} // namespace

// ---- initialisers -------------------------------------------------------------------------------
void __glSwInitIndexColorBuffer(__GLContext* gc, __GLSwColorBuffer* buffer) {
    InitColorBufferCommon(gc, buffer);
    buffer->buffer.kind = 0;
    buffer->effectiveWriteMask = GLint(buffer->softwareScale.indexMask);
    const GLuint size = __glSwPixelSizeIndex(buffer->buffer.elementSize);
    buffer->pick = __glSwPickIndexSpanProcs;
    buffer->spanStore = __glSwStoreSpanIndexSmooth;
    buffer->maskedSpanStore = __glSwStoreMaskedSpanIndexSmooth;
    buffer->resize = __glSwResizeColorBuffer;
    buffer->nop = __glSwColorBufferNop;
    buffer->store = __glSwStoreIndexProcs[size].proc;
    buffer->fetch = __glSwFetchIndexProcs[size].proc;
    buffer->read = buffer->fetch;
    buffer->clear = __glSwClearIndexProcs[size].proc;
}

void __glSwInitRGBAColorBuffer(__GLContext* gc, __GLSwColorBuffer* buffer) {
    InitColorBufferCommon(gc, buffer);
    buffer->buffer.kind = 1;
    if (__glHwHooks.DescribeColorScale != nullptr) {
        __glHwHooks.DescribeColorScale(&buffer->hardwareScale);
        buffer->activeScale = &buffer->hardwareScale;
    }
    buffer->effectiveWriteMask = 255;
    const GLuint size = __glSwPixelSizeIndex(buffer->buffer.elementSize);
    buffer->pick = __glSwPickRGBASpanProcs;
    buffer->spanStore = __glSwStoreSpanRGBASmooth;
    buffer->maskedSpanStore = __glSwStoreMaskedSpanRGBASmooth;
    buffer->resize = __glSwResizeColorBuffer;
    buffer->nop = __glSwColorBufferNop;
    buffer->store = __glSwStoreRGBAProcs[size].proc;
    buffer->fetch = __glSwFetchRGBAProcs[size].proc;
    buffer->read = buffer->fetch;
    buffer->clear = __glSwClearRGBAProcs[size].proc;
}

void __glSwInitStencilBuffer(__GLContext* gc, __GLSwStencilBuffer* buffer) {
    buffer->buffer.kind = 2;
    buffer->buffer.context = gc;
    buffer->buffer.bits = 8;
    buffer->buffer.elementSize = 1;
    buffer->pick = __glSwStencilBufferPickNop;
    buffer->resize = __glSwResizeStencilBuffer;
    buffer->nop = __glSwStencilBufferNop;
    buffer->store = __glSwStoreStencil;
    buffer->fetch = __glSwFetchStencil;
    buffer->test = __glSwTestStencil;
    buffer->failOp = __glSwStencilOpFail;
    buffer->depthFailOp = __glSwStencilOpZFail;
    buffer->depthPassOp = __glSwStencilOpZPass;
    buffer->spanTest = __glSwStencilTestSpan;
    buffer->maskedSpanTest = __glSwStencilTestSpanMasked;
    buffer->clear = __glSwClearStencilBuffer;
}

void __glSwInitDepthBuffer16(__GLContext* gc, __GLSwDepthBuffer* buffer) {
    InitDepthBuffer(gc, buffer, 2, 0xFFFF);
    buffer->pick = __glSwPickDepthTest16;
    buffer->fetch = __glSwFetchDepth16;
    buffer->store = __glSwDepthPixel16Procs[__glSwDepthPixelIndex(GL_ALWAYS, true)];
    buffer->pixelTest = __glSwDepthPixel16Procs[__glSwDepthPixelIndex(GL_LESS, true)];
    buffer->clear = __glSwClearDepthBuffer16;
    buffer->resize = __glSwResizeDepthBuffer;
}

void __glSwInitDepthBuffer32(__GLContext* gc, __GLSwDepthBuffer* buffer) {
    InitDepthBuffer(gc, buffer, 4, 0xFFFFFF);
    buffer->pick = __glSwPickDepthTest32;
    buffer->fetch = __glSwFetchDepth32;
    buffer->store = __glSwDepthPixel32Procs[__glSwDepthPixelIndex(GL_ALWAYS, true)];
    buffer->pixelTest = __glSwDepthPixel32Procs[__glSwDepthPixelIndex(GL_LESS, true)];
    buffer->clear = __glSwClearDepthBuffer32;
    buffer->resize = __glSwResizeDepthBuffer;
}

// ---- colour records' own procedures -------------------------------------------------------------
void __glSwResizeColorBuffer(__GLSwColorBuffer* buffer, GLint width, GLint height) {
    buffer->buffer.width = width;
    buffer->buffer.height = height;
    buffer->buffer.stride = width;
}

void __glSwColorBufferNop(__GLSwColorBuffer*, GLint) {}

void __glSwComputeWriteMasks(__GLContext* gc, __GLSwColorBuffer* buffer) {
    if (buffer->buffer.kind == 0) {
        const GLuint indexMask = buffer->softwareScale.indexMask;
        const GLuint writable = gc->colorBuffer.indexWriteMask & indexMask;
        buffer->effectiveWriteMask = GLint(writable);
        gc->writableBits = writable;
        gc->protectedBits = ~writable & indexMask;
        gc->partialMask = writable != indexMask;
        return;
    }
    // The pixel's fields are those of the format, whichever scale is active.
    const __GLColorScale& s = buffer->softwareScale;
    const GLuint fields[4] = {
        __glSwShiftField(GLuint(s.redClampMax), gc->redShift),
        __glSwShiftField(GLuint(s.greenClampMax), gc->greenShift),
        __glSwShiftField(GLuint(s.blueClampMax), gc->blueShift),
        __glSwShiftField(GLuint(s.alphaClampMax), gc->alphaShift),
    };
    GLuint writable = 0, kept = 0;
    for (int i = 0; i < 4; ++i) {
        (gc->colorBuffer.colorWriteMask[i] ? writable : kept) |= fields[i];
    }
    gc->writableBits = writable;
    gc->protectedBits = kept;
    gc->partialMask = kept != 0;
}

// The span stores of the colour records are chosen with the span stages; the pick procedures
// derive the write masks.

// ---- memory
// ---------------------------------------------------------------------------------------
GLint __glSwAllocBufferMemory(__GLSwBuffer* buffer, GLint width, GLint height) {
    const GLint w = width > 0 ? width : 0, h = height > 0 ? height : 0;
    const unsigned long long need =
        (static_cast<unsigned long long>(w) * static_cast<unsigned long long>(h) + 1) *
            static_cast<unsigned long long>(buffer->elementSize) -
        1;
    if (need > buffer->size) {
        // A size beyond the address space cannot be had either.
        void* raw = need <= 0x7FFFFFFFull ? __glAlloc(SIZE_T(need)) : nullptr;
        if (raw == nullptr) {
            if (buffer->context != nullptr) {
                __glRecordError(buffer->context, GL_OUT_OF_MEMORY);
            }
            return 0;
        }
        __glSwFreeBufferMemory(buffer);
        buffer->rawAllocation = static_cast<GLubyte*>(raw);
        buffer->externalMemory = GL_FALSE;
        buffer->ownedMemory = GL_TRUE;
        const auto e = static_cast<ULONG_PTR>(buffer->elementSize);
        const auto a = reinterpret_cast<ULONG_PTR>(raw);
        buffer->base = reinterpret_cast<GLubyte*>((a + e - 1) / e * e);
        buffer->size = GLuint(need);
    }
    buffer->width = w;
    buffer->height = h;
    return width;
}

void __glSwFreeBufferMemory(__GLSwBuffer* buffer) {
    if (buffer->ownedMemory && buffer->rawAllocation != nullptr) {
        __glFree(buffer->rawAllocation);
        buffer->rawAllocation = nullptr;
        buffer->base = nullptr;
        buffer->size = 0;
    }
    buffer->ownedMemory = GL_FALSE;
}

void __glSwFreeBuffers(__GLContext* gc) {
    // The alpha-test and stencil tables are part of the records; only memory that a record's own
    // resize procedure allocated is freed here.
    __glSwFreeBufferMemory(&gc->depthBuffer.buffer);
    __glSwFreeBufferMemory(&gc->stencilBuffer.buffer);
    __glSwFreeBufferMemory(&gc->accumBuffer.buffer);
}

// ---- the context clear --------------------------------------------------------------------------
void __glSwClear(__GLContext* gc, GLbitfield mask) {
    if ((mask & GL_COLOR_BUFFER_BIT) != 0) {
        __GLSwColorBuffer* const front = gc->frontBuffer;
        __GLSwColorBuffer* const frontRight = gc->frontRightBuffer;
        __GLSwColorBuffer* const back = gc->backBuffer;
        __GLSwColorBuffer* const backRight = gc->backRightBuffer;
        __GLSwColorBuffer* targets[4] = {};
        switch (gc->colorBuffer.drawBuffer) {
        case GL_FRONT_LEFT:
            targets[0] = front;
            break;
        case GL_FRONT_RIGHT:
            targets[0] = frontRight;
            break;
        case GL_BACK_LEFT:
            targets[0] = back;
            break;
        case GL_BACK_RIGHT:
            targets[0] = backRight;
            break;
        case GL_FRONT:
            targets[0] = front;
            targets[1] = frontRight;
            break;
        case GL_BACK:
            targets[0] = back;
            targets[1] = backRight;
            break;
        case GL_LEFT:
            targets[0] = front;
            targets[1] = back;
            break;
        case GL_RIGHT:
            targets[0] = frontRight;
            targets[1] = backRight;
            break;
        case GL_FRONT_AND_BACK:
            targets[0] = front;
            targets[1] = frontRight;
            targets[2] = back;
            targets[3] = backRight;
            break;
        default: // NONE and the auxiliary buffers
            break;
        }
        for (__GLSwColorBuffer* target : targets) {
            if (target != nullptr) {
                target->clear(target);
            }
        }
    }
    const __GLPixelFormatInfo& info = gc->formatInfo;
    if ((mask & GL_ACCUM_BUFFER_BIT) != 0 && info.hasAccum) {
        __glSwClearAccumBuffer(&gc->accumBuffer);
    }
    if ((mask & GL_STENCIL_BUFFER_BIT) != 0 && info.hasStencil) {
        gc->stencilBuffer.clear(&gc->stencilBuffer);
    }
    if ((mask & GL_DEPTH_BUFFER_BIT) != 0 && info.hasDepth) {
        gc->depthBuffer.clear(&gc->depthBuffer);
    }
}
