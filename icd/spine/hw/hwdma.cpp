// The register shadow and the DMA buffer of a hardware context. The shadow is the 328-byte
// register-state block (kvx::RegisterStateBlock) that opens every DMA buffer, so that a buffer is
// complete in itself whatever the chip ran before; state hooks keep it current. The flush hands a
// filled buffer to the display driver and starts the next one with the block; after the display
// driver moved the window's buffers it repairs the block and every buffer descriptor written
// since, and then sends no state bytes for the display driver to skip.
//
// A context never writes through a cursor the display driver did not hand out: while no buffer
// can be had (a refused request or dispatch, or no connection) the cursor points into the
// context's own discard area, whose content is dropped, and every flush asks for a buffer again.
// The shadow still takes every state change, so the first real buffer carries the whole state.
#include <cstring>

#include "hwtris/fanstrip.h"
#include "spine/drawable.h"
#include "spine/hw/hwcontext.h"
#include "spine/spine.h"

namespace {

using kvx::Reg3D;

// GL function codes of the depth and alpha registers: GL_NEVER is 1, GL_ALWAYS 8.
constexpr GLuint FunctionCode(GLenum func) {
    return func - GL_NEVER + 1;
}

// The block a new context starts with: the GL defaults, all fixed registers, no buffers yet.
constexpr kvx::RegisterStateBlock DefaultBlock(bool rgb565) {
    kvx::RegisterStateBlock b{};
    b.flush = kvx::kCmdFlush;
    b.colorBuffer = Reg3D(kvx::k3DRegColorBuffer, 1);
    b.colorFormat = rgb565 ? kvx::kColor565 : 0;
    b.depthBuffer = Reg3D(kvx::k3DRegDepthBuffer, 1);
    b.antialias = Reg3D(kvx::k3DRegAntialias, 0);
    b.depthTest = Reg3D(kvx::k3DRegDepthTest, 0);
    b.alphaTest = Reg3D(kvx::k3DRegAlphaTest, 0);
    b.blend = Reg3D(kvx::k3DRegBlend, 0);
    b.fog = Reg3D(kvx::k3DRegFog, 0);
    b.fixed08 = Reg3D(kvx::k3DRegFixed08, 0);
    b.stipple = Reg3D(kvx::k3DRegStipple, 0);
    b.fixed0B = Reg3D(kvx::k3DRegFixed0B, 0);
    b.fixed0C = Reg3D(kvx::k3DRegFixed0C, 0);
    b.texture = Reg3D(kvx::k3DRegTexture, 0);
    b.fixed25 = Reg3D(kvx::k3DRegFixed25, 1);
    b.wrapS = Reg3D(kvx::k3DRegWrapS, 1);           // GL_REPEAT
    b.wrapT = Reg3D(kvx::k3DRegWrapT, 1);           // GL_REPEAT
    b.minFilter = Reg3D(kvx::k3DRegMinFilter, 3);   // GL_NEAREST_MIPMAP_LINEAR
    b.magFilter = Reg3D(kvx::k3DRegMagFilter, 2);   // GL_LINEAR
    b.mipmapMode = Reg3D(kvx::k3DRegMipmapMode, 3); // between levels
    b.fixed13 = Reg3D(kvx::k3DRegFixed13, 0x78);
    b.texEnv = Reg3D(kvx::k3DRegTexEnv, 3); // GL_MODULATE
    b.fixed22 = Reg3D(kvx::k3DRegFixed22, 0);
    b.fixed26 = Reg3D(kvx::k3DRegFixed26, 0);
    b.fixed23 = Reg3D(kvx::k3DRegFixed23, 0);
    b.fixed24 = Reg3D(kvx::k3DRegFixed24, 0);
    b.fixed02 = Reg3D(kvx::k3DRegFixed02, 2);
    b.writeMask = Reg3D(kvx::k3DRegWriteMask, 2); // colour writes on, depth writes off
    b.depthFunc = Reg3D(kvx::k3DRegDepthFunc, FunctionCode(GL_LESS));
    b.fixed1D = Reg3D(kvx::k3DRegFixed1D, 0);
    b.alphaRef = Reg3D(kvx::k3DRegAlphaRef, 0);
    b.alphaFunc = Reg3D(kvx::k3DRegAlphaFunc, FunctionCode(GL_ALWAYS));
    b.blendSrc = Reg3D(kvx::k3DRegBlendSrc, 2); // GL_ONE
    b.blendDst = Reg3D(kvx::k3DRegBlendDst, 1); // GL_ZERO
    b.cull = Reg3D(kvx::k3DRegCull, 1);         // none
    b.fixed1B = Reg3D(kvx::k3DRegFixed1B, 3);
    b.shade = Reg3D(kvx::k3DRegShade, 0);         // smooth
    b.dither = Reg3D(kvx::k3DRegDither, 0xF);     // on
    b.lineWidth = Reg3D(kvx::k3DRegLineWidth, 2); // 1.0 x 2
    b.fixed20 = Reg3D(kvx::k3DRegFixed20, 1);
    b.fixed1F = Reg3D(kvx::k3DRegFixed1F, 0);
    b.fixed21 = Reg3D(kvx::k3DRegFixed21, 1);
    b.fogColorCmd = Reg3D(kvx::k3DRegFogColor, 0);
    b.fogColor = 0;
    b.fixed14 = Reg3D(kvx::k3DRegFixed14, 0);
    b.stippleCmd = kvx::kCmdStippleBlock;
    b.stippleControl = 0;
    for (std::uint32_t& row : b.stippleRows) {
        row = 0xFFFFFFFF;
    }
    return b;
}

// The colour format word for the ApiContext's buffer size and pitch, the 5-6-5 bit kept.
GLuint ColorFormat(const kvx::ApiContext& api, GLuint old) {
    return kvx::ColorBufferFormat(api.bufferWidth, api.bufferHeight, api.bufferPitch, false) |
           (old & ~(kvx::kColorWidthMask | kvx::kColorRowsMask | kvx::kColorPitchMask));
}

GLuint ColorOffset(const kvx::ApiContext& api, GLenum drawBuffer) {
    return __glHwDrawsToBack(drawBuffer) ? api.backOffset : api.frontOffset;
}

// Points the cursor at the discard area: nothing written from here on reaches the chip.
void StartDiscarding(__GLContext* gc) {
    __GLHwContext* hw = gc->hwContext;
    hw->discarding = GL_TRUE;
    hw->dmaHandle = 0;
    gc->dmaBuffer = {hw->discardBuffer, hw->discardBuffer,
                     hw->discardBuffer + __GL_HW_DISCARD_BYTES};
}

// Makes the display driver's buffer current and opens it with the register shadow; FALSE (the
// buffer given back) when it cannot hold the state block.
bool StartBuffer(__GLContext* gc, GLuint handle, GLuint begin, GLuint size) {
    __GLHwContext* hw = gc->hwContext;
    if (handle == 0 || begin == 0 || size < __GL_HW_STATE_BYTES + 4) {
        if (handle != 0) {
            _KVX_ApiReleaseDmaBuffer(&hw->apiContext, &handle);
        }
        return false;
    }
    auto* start = reinterpret_cast<GLubyte*>(static_cast<ULONG_PTR>(begin));
    gc->dmaBuffer = {start, start + __GL_HW_STATE_BYTES, start + size};
    hw->dmaHandle = handle;
    hw->discarding = GL_FALSE;
    hw->expansionAllowance = 0;
    hw->tailAllowance = 0;
    std::memcpy(start, &hw->shadow, __GL_HW_STATE_BYTES);
    hw->shadowDrawBuffer = gc->colorBuffer.drawBuffer;
    return true;
}

// Asks the display driver for a fresh buffer; into the discard area when none can be had.
void RequestBuffer(__GLContext* gc) {
    __GLHwContext* hw = gc->hwContext;
    GLuint handle = 0, begin = 0, size = 0;
    if (__glProcess().hwConnection == nullptr ||
        _KVX_ApiRequestDmaBuffer(&hw->apiContext, &handle, &begin, &size) != 0 ||
        !StartBuffer(gc, handle, begin, size)) {
        StartDiscarding(gc);
    }
}

} // namespace

void __glHwInitRegisterShadow(__GLContext* gc) {
    __GLHwContext* hw = gc->hwContext;
    hw->shadow = DefaultBlock(gc->formatInfo.greenBits == 6);
    hw->systemFront = 0;
    hw->buffersMoved.store(0);
    hw->sendWholeBlock = GL_FALSE;
    hw->descriptorCount = 0;
    hw->expansionAllowance = 0;
    hw->tailAllowance = 0;

    __GLHwStateMirrors& m = hw->mirrors;
    m = {};
    m.wrapS = m.wrapT = GL_REPEAT;
    m.colorWrites = 1;
    m.minFilter = GL_NEAREST_MIPMAP_LINEAR;
    m.magFilter = GL_LINEAR;
    m.texEnv = GL_MODULATE;
    m.mipmapMode = 3;
    m.blendSrc = GL_ONE;
    m.blendDst = GL_ZERO;
    m.cullClockwise = 1;
    m.depthFunc = GL_LESS;
    m.alphaFunc = GL_ALWAYS;
    m.shadeModel = GL_SMOOTH;
    m.dither = 1;
    m.lineWidth = 1.0f;
    m.colorWritable = 1;
    m.paletteFormat = ~0u;
    hw->scissorEnable = 0;
    hw->scissorX0 = hw->scissorX1 = hw->scissorY0 = hw->scissorY1 = 0;
    hw->scissorHeight = 0;

    const GLuint single = gc->formatInfo.doubleBuffered ? 0 : 1;
    hw->frontDrawing = single;
    hw->frontBufferWanted = single;
    hw->frontBufferMode = single;
    hw->frontBufferEntries = 0;
    hw->drawBufferMirror = gc->colorBuffer.drawBuffer;
    hw->shadowDrawBuffer = gc->colorBuffer.drawBuffer;

    // The chip form of fans and strips only where the bus-interface block expands them.
    const bool chip =
        __glProcess().hwConnection != nullptr && __glProcess().hwConnection->chipFanStrip != 0;
    for (size_t i = 0; i < std::size(hw->fanProcs); ++i) {
        hw->fanProcs[i] = chip ? __glHwChipFanProcs[i].proc : __glHwListFanProcs[i].proc;
        hw->stripProcs[i] = chip ? __glHwChipStripProcs[i].proc : __glHwListStripProcs[i].proc;
    }
}

BOOL __glHwAllocDmaBuffer(__GLContext* gc) {
    __GLHwContext* hw = gc->hwContext;
    hw->discardBuffer = static_cast<GLubyte*>(__glAlloc(__GL_HW_DISCARD_BYTES));
    if (hw->discardBuffer == nullptr) {
        return FALSE;
    }
    StartDiscarding(gc); // no buffer until make-current
    return TRUE;
}

void __glHwFreeDmaBuffer(__GLContext* gc) {
    __GLHwContext* hw = gc->hwContext;
    if (hw == nullptr || hw->discardBuffer == nullptr) {
        return;
    }
    __glFree(hw->discardBuffer);
    hw->discardBuffer = nullptr;
    gc->dmaBuffer = {nullptr, nullptr, nullptr};
}

// Every writer's largest single write (a batch's packet, a palette) is far below the area's size.
GLubyte* __glHwDiscardWrite(__GLContext* gc) {
    return gc->hwContext->discardBuffer;
}

void __glHwWriteWords(__GLContext* gc, const GLuint* words, GLuint count) {
    std::memcpy(__glHwReserve(gc, count * 4), words, count * 4);
}

void __glHwFlushDmaBuffer(__GLContext* gc, GLuint present) {
    __GLHwContext* hw = gc->hwContext;
    if (hw == nullptr) {
        return;
    }
    __GLDmaBuffer& dma = gc->dmaBuffer;
    const GLuint used = GLuint(dma.cur - dma.begin);
    GLuint stateBytes = hw->sendWholeBlock ? 0 : __GL_HW_STATE_BYTES;
    kvx::ApiContext& api = hw->apiContext;

    if (gc->fallback.syncPending) {
        const GLint* box = gc->clipBox;
        _KVX_ApiSyncBuffers(&api, present, box[0], box[1], box[2] - box[0], box[3] - box[1]);
        gc->fallback.syncPending = 0;
    }

    const GLuint moved = hw->buffersMoved.exchange(0);
    if (api.buffersChanged != 0 || moved != 0) {
        if (moved != 0) {
            _KVX_ApiUpdateBufferPointers(&api);
            __glHwSetDrawBufferState(gc, &hw->shadow, gc->colorBuffer.drawBuffer);
            __glHwBindSoftwareBuffers(gc);
        } else {
            __glHwSetDrawBufferState(gc, &hw->shadow, gc->colorBuffer.drawBuffer);
            api.buffersChanged = 0;
        }
        __glHwSetDrawBufferState(gc, reinterpret_cast<__GLHwRegisterShadow*>(dma.begin),
                                 hw->shadowDrawBuffer);
        stateBytes = 0;
        hw->sendWholeBlock = GL_TRUE; // until a dispatch takes it to the chip
        if (hw->descriptorCount != 0) {
            __glHwPatchBufferDescriptors(hw);
        }
    }

    if (hw->discarding) {
        // What was written had nowhere to go; try for a real buffer again.
        RequestBuffer(gc);
    } else {
        if (used <= __GL_HW_STATE_BYTES) {
            return; // nothing but the state block: the buffer stays current
        }
        GLuint newHandle = 0, newBegin = 0, newSize = 0;
        const GLuint refused = _KVX_ApiDispatchDmaBuffer(
            &api, hw->textureList, &hw->dmaHandle, used, stateBytes, hw->expansionAllowance,
            hw->tailAllowance, &newHandle, &newBegin, &newSize, present);
        // A refused dispatch hands out no buffer: ask for one, and write into the discard area
        // when that fails too.
        if (refused == 0) {
            hw->sendWholeBlock = GL_FALSE;
        }
        if (refused != 0 || !StartBuffer(gc, newHandle, newBegin, newSize)) {
            RequestBuffer(gc);
        }
    }
    _KVX_ApiResetTextureList(hw->textureList);
    hw->descriptorCount = 0;
}

GLubyte* __glHwSetDrawBufferState(__GLContext* gc, __GLHwRegisterShadow* block, GLenum drawBuffer) {
    const __GLHwConnection* connection = __glProcess().hwConnection;
    __GLHwContext* hw = gc->hwContext;
    if (connection == nullptr || hw == nullptr) {
        return nullptr;
    }
    const kvx::ApiContext& api = hw->apiContext;
    __GLFallbackMasks& f = gc->fallback;
    if (api.softwareOnly != 0 && hw->systemFront == 0) {
        hw->systemFront = 1;
        f.pointMask |= __GL_FALLBACK_SYSTEM_FRONT;
        f.lineMask |= __GL_FALLBACK_SYSTEM_FRONT;
        f.polygonMask |= __GL_FALLBACK_SYSTEM_FRONT;
        gc->validate(gc);
    } else if (api.softwareOnly == 0 && hw->systemFront != 0) {
        hw->systemFront = 0;
        f.pointMask &= ~__GL_FALLBACK_SYSTEM_FRONT;
        f.lineMask &= ~__GL_FALLBACK_SYSTEM_FRONT;
        f.polygonMask &= ~__GL_FALLBACK_SYSTEM_FRONT;
        gc->validate(gc);
    }
    block->colorOffset = ColorOffset(api, drawBuffer);
    hw->drawBufferMirror = GLenum(-1); // the draw-buffer hook rewrites the draw buffer next time
    block->colorFormat = ColorFormat(api, block->colorFormat);
    block->depthOffset = api.depthOffset;
    block->depthFormat = kvx::DepthBufferFormat(api.bufferPitch);

    GLubyte* const base =
        reinterpret_cast<GLubyte*>(static_cast<ULONG_PTR>(connection->frameBufferBase));
    hw->frontAddress = base + api.frontOffset;
    hw->backAddress = base + api.backOffset;
    hw->depthAddress = base + api.depthOffset;
    return hw->backAddress;
}

void __glHwPatchBufferDescriptors(__GLHwContext* hw) {
    const kvx::ApiContext& api = hw->apiContext;
    for (GLuint i = 0; i < hw->descriptorCount; ++i) {
        GLuint* color = hw->colorDescriptorAt[i]; // command, offset, format
        color[1] = ColorOffset(api, hw->descriptorDrawBuffer[i]);
        color[2] = ColorFormat(api, color[2]);
        GLuint* depth = hw->depthDescriptorAt[i];
        depth[1] = api.depthOffset;
        depth[2] = kvx::DepthBufferFormat(api.bufferPitch);
    }
}

void __glHwWriteBufferDescriptors(__GLContext* gc, GLenum drawBuffer) {
    __GLHwContext* hw = gc->hwContext;
    if (hw->descriptorCount == __GL_HW_MAX_DESCRIPTORS) {
        __glHwFlushDmaBuffer(gc, 0);
    }
    // Reserved before the pair is counted: a flush to make room starts a new list.
    auto* at = reinterpret_cast<GLuint*>(__glHwReserve(gc, kvx::kDescriptorWords * 4));
    std::memcpy(at, &hw->shadow, kvx::kDescriptorWords * 4);
    const GLuint i = hw->descriptorCount;
    hw->colorDescriptorAt[i] = at + 1;
    hw->depthDescriptorAt[i] = at + 4;
    hw->descriptorDrawBuffer[i] = drawBuffer;
    hw->descriptorCount = i + 1;
}

BOOL __glHwGetBufferAddresses(__GLContext* gc, GLubyte** front, GLubyte** back,
                              GLubyte** frontRight, GLubyte** backRight, GLubyte** depth,
                              GLubyte** stencil, GLubyte** accum, GLint* stride) {
    __GLHwContext* hw = gc->hwContext;
    if (hw == nullptr ||
        __glHwSetDrawBufferState(gc, &hw->shadow, gc->colorBuffer.drawBuffer) == nullptr ||
        hw->systemFront != 0) {
        return FALSE; // the buffers go to system memory
    }
    *front = hw->frontAddress;
    *back = hw->backAddress;
    *depth = hw->depthAddress;
    *frontRight = *backRight = *stencil = *accum = nullptr;
    *stride = GLint(hw->apiContext.bufferPitch / 2);
    return TRUE;
}

void __glHwRefreshDrawBufferState(__GLContext* gc) {
    if (gc->hwContext != nullptr) {
        __glHwSetDrawBufferState(gc, &gc->hwContext->shadow, gc->colorBuffer.drawBuffer);
    }
}

void __glHwAddSwapHintRect(GLint, GLint, GLsizei, GLsizei) {}

void __glHwViewportChanged(__GLContext* gc) {
    const __GLViewport& sw = gc->swViewport;
    __GLViewport& hw = gc->hwViewport;
    // The chip counts rows from the top of the window.
    const GLfloat height =
        gc->drawable != nullptr ? GLfloat(gc->drawable->height) : GLfloat(gc->windowHeight);
    const GLfloat depthScale = GLfloat(gc->depthBuffer.hwDepthMax);
    hw.x = sw.x;
    hw.width = sw.width;
    hw.height = sw.height;
    hw.zNear = sw.zNear;
    hw.zFar = sw.zFar;
    hw.y = height - sw.y - sw.height;
    hw.xScale = sw.xScale;
    hw.xOffset = hw.xScale + hw.x;
    hw.yScale = -sw.yScale;
    hw.yOffset = sw.yScale + hw.y;
    hw.zScale = GLfloat((sw.zFar - sw.zNear) * depthScale / 2);
    hw.zOffset = GLfloat((sw.zFar + sw.zNear) * depthScale / 2);
}
