// The hardware device procedures that work on whole buffers: Flush and Finish, which hand the DMA
// buffer to the display driver and present; Clear, which fills the window's buffers with the
// board's blitter; accumulation on the hardware path; the binding of the software buffer records
// to the window's buffers in video memory (or to system copies), on which every software fallback
// relies; front-buffer mode; and the buffer-region hooks.
#include <algorithm>
#include <cstring>

#include "spine/drawable.h"
#include "spine/hw/hwcontext.h"
#include "spine/immediate.h"
#include "spine/spine.h"
#include "swrast/swrast.h"
#include "vertex/vertex.h"

// ---- flush
// ---------------------------------------------------------------------------------------
void __glHwFlush(__GLContext* gc) {
    __GLHwContext* hw = gc->hwContext;
    if (hw == nullptr) {
        return;
    }
    __glHwFlushDmaBuffer(gc, hw->frontDrawing);
    // The buffer just sent is presented when it was drawn into the front buffer; the next one
    // when the front buffer is still the one drawn into.
    const GLenum draw = gc->colorBuffer.drawBuffer;
    hw->frontDrawing = gc->frontAndBackEmulated || draw == GL_FRONT_LEFT || draw == GL_FRONT;
}

void __glHwFlushSystemFrontBuffer(__GLContext* gc) {
    __GLHwContext* hw = gc->hwContext;
    if (hw == nullptr) {
        return;
    }
    const __GLSwColorBuffer* record = gc->drawBufferRecord;
    if (record != nullptr && record->buffer.base != nullptr && record->buffer.width != 0 &&
        record->buffer.height != 0 && gc->fallback.syncPending) {
        _KVX_ApiCopySystemToPrimary(&hw->apiContext,
                                    GLuint(reinterpret_cast<ULONG_PTR>(record->buffer.base)),
                                    GLuint(record->buffer.height), GLuint(record->buffer.width));
    }
    // Read, not taken: the next DMA flush sees the move too.
    if (hw->buffersMoved.load() != 0) {
        _KVX_ApiUpdateBufferPointers(&hw->apiContext);
        __glHwSetDrawBufferState(gc, &hw->shadow, gc->colorBuffer.drawBuffer);
        __glHwBindSoftwareBuffers(gc);
    }
}

void __glHwSyncWindowRect(__GLContext* gc) {
    __GLHwContext* hw = gc->hwContext;
    if (hw == nullptr) {
        return;
    }
    const GLint* box = gc->clipBox;
    _KVX_ApiSyncBuffers(&hw->apiContext, 1, box[0], box[1], box[2] - box[0], box[3] - box[1]);
}

// ---- clear
// ----------------------------------------------------------------------------------------
namespace {

// One blitter fill of width x height 16-bit pixels at a video-memory offset.
void WriteFill(__GLContext* gc, GLuint offset, GLuint width, GLuint height, GLuint value) {
    const GLuint pitch = gc->hwContext->apiContext.bufferPitch;
    const kvx::BlitPacket fill = kvx::SolidFillPacket(offset, pitch, 2 * width, height, 2, value);
    std::memcpy(__glHwReserve(gc, sizeof fill), &fill, sizeof fill);
}

// A colour component in hardware units as a field of `bits` bits.
GLuint Field(GLfloat component, GLuint bits, GLuint shift) {
    const auto value = static_cast<GLuint>(component); // truncated, as the chip's units are
    return (value >> (8 - bits)) << shift;
}

} // namespace

void __glHwClear(__GLContext* gc, GLbitfield mask) {
    __GLHwContext* hw = gc->hwContext;
    if (hw == nullptr) {
        return;
    }
    kvx::ApiContext& api = hw->apiContext;
    const __GLPixelFormatInfo& info = gc->formatInfo;

    // The blitter fills every channel: a clear under a partial colour mask goes through software,
    // and one that masks every channel writes no colour.
    const GLboolean* writeMask = gc->colorBuffer.colorWriteMask;
    const GLuint channels = GLuint(writeMask[0] != 0) + (writeMask[1] != 0) + (writeMask[2] != 0);
    if ((mask & GL_COLOR_BUFFER_BIT) != 0 && channels != 3) {
        if (channels != 0) {
            __glHwClearViaSoftware(gc, GL_COLOR_BUFFER_BIT);
        }
        mask &= ~GL_COLOR_BUFFER_BIT;
    }

    // 1: the rectangle, rows counted from the top; never outside the buffers.
    GLint x = 0, top = 0;
    GLint width = GLint(api.bufferWidth), height = GLint(api.bufferHeight);
    if (gc->enables.scissorTest) {
        const GLint* box = gc->clipBox;
        x = box[0];
        top = GLint(api.bufferHeight) - box[3];
        width = box[2] - box[0];
        height = box[3] - box[1];
        if (x < 0) {
            width += x;
            x = 0;
        }
        if (top < 0) {
            height += top;
            top = 0;
        }
        width = std::min(width, GLint(api.bufferWidth) - x);
        height = std::min(height, GLint(api.bufferHeight) - top);
    }
    if (width <= 0 || height <= 0) {
        return;
    }

    // 2-3.
    if (hw->buffersMoved.load() != 0) {
        _KVX_ApiUpdateBufferPointers(&api);
    }
    const GLuint offset = api.bufferPitch * GLuint(top) + 2 * GLuint(x);

    // 4: colour, from the clear colour in hardware units (1.0 is 248, 252, 248).
    if ((mask & GL_COLOR_BUFFER_BIT) != 0 && gc->colorBuffer.drawBuffer != GL_NONE) {
        const GLfloat* c = gc->frontBuffer->clearValue;
        const GLuint value = Field(c[1], info.greenBits, gc->greenShift) |
                             Field(c[2], info.blueBits, gc->blueShift) |
                             Field(c[0], info.redBits, gc->redShift);
        if (gc->frontAndBackEmulated) {
            WriteFill(gc, api.backOffset + offset, GLuint(width), GLuint(height), value);
            WriteFill(gc, api.frontOffset + offset, GLuint(width), GLuint(height), value);
            hw->frontDrawing = 1;
        } else {
            const GLuint buffer =
                __glHwDrawsToBack(gc->colorBuffer.drawBuffer) ? api.backOffset : api.frontOffset;
            WriteFill(gc, buffer + offset, GLuint(width), GLuint(height), value);
        }
    }

    // 5: depth, when there is one and it is writable.
    if ((mask & GL_DEPTH_BUFFER_BIT) != 0 && info.hasDepth && gc->depth.depthWriteMask) {
        const auto value = static_cast<GLuint>(gc->depth.depthClearValue * 65535.0);
        WriteFill(gc, api.depthOffset + offset, GLuint(width), GLuint(height), value);
    }

    // 6: accumulation and stencil live in system memory only.
    for (const GLbitfield bit :
         {GLbitfield(GL_ACCUM_BUFFER_BIT), GLbitfield(GL_STENCIL_BUFFER_BIT)}) {
        const bool present = bit == GL_ACCUM_BUFFER_BIT ? info.hasAccum : info.hasStencil;
        if ((mask & bit) != 0 && present) {
            __glUseSoftwareColorScale(gc);
            __glSwClear(gc, bit);
            __glUseHardwareColorScale(gc);
        }
    }
}

bool __glHwSyncForSoftware(__GLContext* gc) {
    __GLHwContext* hw = gc->hwContext;
    if (hw == nullptr) {
        return true;
    }
    __glHwFlushDmaBuffer(gc, 0);
    return _KVX_ApiSyncBuffers(&hw->apiContext, 0, 0, 0, 0, 0) == 0;
}

void __glHwClearViaSoftware(__GLContext* gc, GLbitfield mask) {
    // Triangles queued before the clear land before it, and the chip no longer writes.
    if (!__glHwSyncForSoftware(gc)) {
        return;
    }
    __glHwRebindBuffers(gc);
    __glUseSoftwareColorScale(gc);
    gc->depthBuffer.activeDepthMax = gc->depthBuffer.depthMax;
    gc->genericDeviceProcs.Clear(gc, mask);
    __glUseHardwareColorScale(gc);
    gc->depthBuffer.activeDepthMax = gc->depthBuffer.hwDepthMax;
}

void __glHwAccum(GLenum op, GLfloat value) {
    __GLContext* gc = __glGetCurrentContext();
    __GLHwContext* hw = gc->hwContext;
    if (!__glHwSyncForSoftware(gc)) {
        return; // the chip may still write the colour buffers the accumulation reads
    }
    __glUseSoftwareColorScale(gc);
    if (hw != nullptr) {
        __glHwRebindBuffers(gc);
    }
    __glImmAccum(op, value);
    gc->fallback.syncPending = 1; // the next flush waits for the chip first
    __glUseHardwareColorScale(gc);
}

// ---- buffer binding
// -------------------------------------------------------------------------------
void __glHwRebindBuffers(__GLContext* gc) {
    if (gc->hwContext == nullptr) {
        return;
    }
    __glHwSetDrawBufferState(gc, &gc->hwContext->shadow, gc->colorBuffer.drawBuffer);
    __glHwBindSoftwareBuffers(gc);
}

void __glHwBindSoftwareBuffers(__GLContext* gc) {
    __GLHwContext* hw = gc->hwContext;
    if (hw == nullptr || __glProcess().hwConnection == nullptr) {
        return;
    }
    const kvx::ApiContext& api = hw->apiContext;
    const GLint rows = GLint(api.bufferHeight);
    const GLint element = gc->frontBuffer->buffer.elementSize;
    __GLDrawable* d = gc->drawable;
    const bool doubled = gc->backBuffer != nullptr;
    const bool depth = gc->formatInfo.hasDepth;
    if (hw->systemFront == 0) {
        const GLint stride = ((GLint(api.bufferPitch) / 2 * element + 3) & ~3) / element;
        __glHwMapBufferAccess(&gc->frontBuffer->buffer, d ? &d->front : nullptr, hw->frontAddress,
                              stride, rows);
        if (doubled) {
            __glHwMapBufferAccess(&gc->backBuffer->buffer, d ? &d->back : nullptr, hw->backAddress,
                                  stride, rows);
        }
        if (depth) {
            __glHwMapBufferAccess(&gc->depthBuffer.buffer, d ? &d->depth : nullptr,
                                  hw->depthAddress, stride, rows);
        }
    } else {
        const GLint stride = ((GLint(api.bufferWidth) * element + 3) & ~3) / element;
        __glHwAllocSystemBuffer(&gc->frontBuffer->buffer, d ? &d->front : nullptr, stride, rows);
        if (doubled) {
            __glHwAllocSystemBuffer(&gc->backBuffer->buffer, d ? &d->back : nullptr, stride, rows);
        }
        if (depth) {
            __glHwAllocSystemBuffer(&gc->depthBuffer.buffer, d ? &d->depth : nullptr, stride, rows);
        }
    }
}

namespace {

GLubyte* AlignTo(GLubyte* address, GLint element) {
    const auto a = reinterpret_cast<ULONG_PTR>(address);
    const auto e = static_cast<ULONG_PTR>(element);
    return reinterpret_cast<GLubyte*>((a + e - 1) / e * e);
}

} // namespace

GLubyte* __glHwMapBufferAccess(__GLSwBuffer* record, __GLDrawableBuffer* drawableBuffer,
                               GLubyte* address, GLint stride, GLint rows) {
    // The system copy belongs to the drawable, whose buffer the record shares.
    if (drawableBuffer != nullptr && !drawableBuffer->external && drawableBuffer->raw != nullptr) {
        __glFree(drawableBuffer->raw);
    }
    const GLint element = record->elementSize;
    record->externalMemory = GL_TRUE;
    record->size = GLuint((stride * rows + 1) * element - 1);
    record->stride = stride;
    record->rawAllocation = address;
    record->base = AlignTo(address, element);
    if (drawableBuffer != nullptr) {
        drawableBuffer->size = record->size;
        drawableBuffer->base = record->base;
        drawableBuffer->raw = address;
        drawableBuffer->stride = stride;
        drawableBuffer->external = GL_TRUE;
    }
    return record->base;
}

void __glHwAllocSystemBuffer(__GLSwBuffer* record, __GLDrawableBuffer* drawableBuffer, GLint stride,
                             GLint rows) {
    if (!record->externalMemory) {
        return; // already a system copy
    }
    const GLint element = record->elementSize;
    const GLuint size = GLuint((stride * rows + 1) * element - 1);
    auto* raw = static_cast<GLubyte*>(__glAlloc(size));
    if (raw == nullptr) {
        return; // the record stays as it was
    }
    record->rawAllocation = raw;
    record->base = AlignTo(raw, element);
    record->size = size;
    record->stride = stride;
    record->externalMemory = GL_FALSE;
    if (drawableBuffer != nullptr) {
        drawableBuffer->raw = raw;
        drawableBuffer->base = record->base;
        drawableBuffer->size = size;
        drawableBuffer->stride = stride;
        drawableBuffer->external = GL_FALSE;
    }
}

// ---- front-buffer mode
// ----------------------------------------------------------------------------
void __glHwEnterFrontBufferMode(__GLContext* gc) {
    __GLHwContext* hw = gc->hwContext;
    if (hw == nullptr || hw->systemFront != 0) {
        return;
    }
    _KVX_ApiAllocateFrontBuffer(&hw->apiContext);
    __glHwRebindBuffers(gc);
    if (hw->systemFront != 0) {
        // No private front buffer in video memory: the system copy starts as the screen shows it.
        const __GLSwBuffer& front = gc->frontBuffer->buffer;
        _KVX_ApiCopyPrimaryToSystem(&hw->apiContext,
                                    GLuint(reinterpret_cast<ULONG_PTR>(front.base)),
                                    GLuint(front.height), GLuint(front.width));
    }
}

void __glHwLeaveFrontBufferMode(__GLContext* gc) {
    __GLHwContext* hw = gc->hwContext;
    if (hw == nullptr) {
        return;
    }
    _KVX_ApiFreeFrontBuffer(&hw->apiContext);
    __glHwRebindBuffers(gc);
}

// ---- buffer regions
// -------------------------------------------------------------------------------
GLuint __glHwNewBufferRegion(__GLContext* gc, GLenum type) {
    GLuint region = 0;
    if (gc->hwContext == nullptr ||
        _KVX_ApiNewBufferRegion(&gc->hwContext->apiContext, type, &region) != 0) {
        return 0;
    }
    return region;
}

void __glHwDeleteBufferRegion(__GLContext* gc, GLuint region) {
    if (gc->hwContext != nullptr) {
        _KVX_ApiDeleteBufferRegion(&gc->hwContext->apiContext, region);
    }
}

BOOL __glHwReadBufferRegion(__GLContext* gc, GLuint region, GLint x, GLint y, GLsizei width,
                            GLsizei height) {
    return gc->hwContext != nullptr &&
                   _KVX_ApiReadBufferRegion(&gc->hwContext->apiContext, region, GLuint(x),
                                            GLuint(y), GLuint(width), GLuint(height)) == 0
               ? TRUE
               : FALSE;
}

void __glHwDrawBufferRegion(__GLContext* gc, GLuint region, GLint x, GLint y, GLsizei width,
                            GLsizei height, GLint xDest, GLint yDest) {
    if (gc->hwContext != nullptr) {
        _KVX_ApiDrawBufferRegion(&gc->hwContext->apiContext, region, GLuint(x), GLuint(y),
                                 GLuint(width), GLuint(height), GLuint(xDest), GLuint(yDest));
    }
}

GLuint __glHwBufferRegionEnabled() {
    return 1;
}
