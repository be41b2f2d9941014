// The context's place in the process: the thread-local current-context slot, the process-wide
// list of live contexts, the pixel-format description filled once at creation, and the creation
// step that hands a fresh context to the state machine for its defaults.
#include "glstate/glstate.h"
#include "spine/spine.h"

thread_local __GLContext* __glTlsContext = nullptr;

__GLContextList __glContextList = {nullptr, nullptr};

void __glLinkContext(__GLContext* gc) {
    gc->nextContext = nullptr;
    gc->prevContext = __glContextList.tail;
    if (__glContextList.tail != nullptr) {
        __glContextList.tail->nextContext = gc;
    } else {
        __glContextList.head = gc;
    }
    __glContextList.tail = gc;
}

void __glUnlinkContext(__GLContext* gc) {
    const bool listed = gc->prevContext != nullptr || __glContextList.head == gc;
    if (!listed) {
        return;
    }
    if (gc->prevContext != nullptr) {
        gc->prevContext->nextContext = gc->nextContext;
    } else {
        __glContextList.head = gc->nextContext;
    }
    if (gc->nextContext != nullptr) {
        gc->nextContext->prevContext = gc->prevContext;
    } else {
        __glContextList.tail = gc->prevContext;
    }
    gc->nextContext = nullptr;
    gc->prevContext = nullptr;
}

void __glSetPixelFormatInfo(__GLContext* gc, const PIXELFORMATDESCRIPTOR* pfd) {
    __GLPixelFormatInfo& info = gc->formatInfo;
    info.colorIndexMode = pfd->iPixelType == PFD_TYPE_COLORINDEX;
    info.rgbaMode = pfd->iPixelType == PFD_TYPE_RGBA;
    info.auxBuffers = pfd->cAuxBuffers;
    info.hasAccum = pfd->cAccumBits != 0;
    info.doubleBuffered = (pfd->dwFlags & PFD_DOUBLEBUFFER) != 0;
    info.stereo = (pfd->dwFlags & PFD_STEREO) != 0;
    info.hasDepth = pfd->cDepthBits != 0;
    info.hasStencil = pfd->cStencilBits != 0;
    info.colorBits = pfd->cColorBits;
    info.redBits = pfd->cRedBits;
    info.greenBits = pfd->cGreenBits;
    info.blueBits = pfd->cBlueBits;
    info.alphaBits = pfd->cAlphaBits;
    info.depthBits = pfd->cDepthBits;
    info.stencilBits = pfd->cStencilBits;
    info.accumRedBits = pfd->cAccumRedBits;
    info.accumGreenBits = pfd->cAccumGreenBits;
    info.accumBlueBits = pfd->cAccumBlueBits;
    info.accumAlphaBits = pfd->cAccumAlphaBits;

    if (info.rgbaMode) {
        gc->redShift = pfd->cRedShift;
        gc->greenShift = pfd->cGreenShift;
        gc->blueShift = pfd->cBlueShift;
        // Without alpha bits, alpha lies above the pixel.
        gc->alphaShift = pfd->cAlphaBits != 0 ? pfd->cAlphaShift : pfd->cColorBits;
    }

    gc->frontBuffer = &gc->frontBufferRecord;
    gc->frontRightBuffer = info.stereo ? &gc->frontRightBufferRecord : nullptr;
    gc->backBuffer = info.doubleBuffered ? &gc->backBufferRecord : nullptr;
    gc->backRightBuffer = info.doubleBuffered && info.stereo ? &gc->backRightBufferRecord : nullptr;
}

void __glSetupContextDefaults(__GLContext* gc) {
    gc->windowOriginX = 0;
    gc->windowOriginY = 0;
    gc->windowWidth = 0;
    gc->windowHeight = 0;
    __glInitContext(gc);
}
