// The context's place in the process and its life: the thread-local current-context slot, the
// process-wide list of live contexts, the pixel-format description filled once at creation, the
// creation step that hands a fresh context to the state machine for its defaults, and the five
// operations behind the context exports: create, make current, release, delete, share lists.
#include "dlist/dlist.h"
#include "glstate/glstate.h"
#include "glstate/texture.h"
#include "spine/drawable.h"
#include "spine/entry.h"
#include "spine/hooks.h"
#include "spine/spine.h"
#include "swrast/swrast.h"
#include "vertex/vertex.h"

constinit thread_local __GLContext* __glTlsContext KVX_GL_TLS_MODEL = nullptr;

void __glLinkContext(__GLContext* gc) {
    __GLContextList& list = __glProcess().contextList;
    gc->nextContext = nullptr;
    gc->prevContext = list.tail;
    if (list.tail != nullptr) {
        list.tail->nextContext = gc;
    } else {
        list.head = gc;
    }
    list.tail = gc;
}

void __glUnlinkContext(__GLContext* gc) {
    __GLContextList& list = __glProcess().contextList;
    const bool listed = gc->prevContext != nullptr || list.head == gc;
    if (!listed) {
        return;
    }
    if (gc->prevContext != nullptr) {
        gc->prevContext->nextContext = gc->nextContext;
    } else {
        list.head = gc->nextContext;
    }
    if (gc->nextContext != nullptr) {
        gc->nextContext->prevContext = gc->prevContext;
    } else {
        list.tail = gc->prevContext;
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

void __glInitContextBuffers(__GLContext* gc) {
    const __GLPixelFormatInfo& info = gc->formatInfo;
    for (__GLSwColorBuffer* buffer :
         {gc->frontBuffer, gc->frontRightBuffer, gc->backBuffer, gc->backRightBuffer}) {
        if (buffer == nullptr) {
            continue;
        }
        if (info.rgbaMode) {
            __glSwInitRGBAColorBuffer(gc, buffer);
        } else {
            __glSwInitIndexColorBuffer(gc, buffer);
        }
    }
    // The front record's scale is the context's colour scale from here on.
    gc->colorScale = gc->frontBuffer->activeScale;
    if (info.hasAccum) {
        __glSwInitAccumBuffer(gc, &gc->accumBuffer);
    }
    if (info.hasDepth) {
        if (info.depthBits == 16) {
            __glSwInitDepthBuffer16(gc, &gc->depthBuffer);
        } else {
            __glSwInitDepthBuffer32(gc, &gc->depthBuffer);
        }
    }
    if (info.hasStencil) {
        __glSwInitStencilBuffer(gc, &gc->stencilBuffer);
    }
}

void __glSetupContextDefaults(__GLContext* gc) {
    gc->windowOriginX = 0;
    gc->windowOriginY = 0;
    gc->windowWidth = 0;
    gc->windowHeight = 0;
    __glInitContext(gc);
}

// ---- context life -------------------------------------------------------------------------------
// Creation, make-current, release, deletion and list sharing, each under the process's mutex
// (__glLockDll) (the exports take it). A context is created unbound; make-current binds it to a
// window's drawable and the calling thread; release and delete undo that.

namespace {

// Frees a drawable made for a context that never got bound to it, when nothing else uses it.
void DropUnusedDrawable(HWND hwnd, __GLDrawable* drawable, bool listed) {
    if (drawable->contexts != nullptr) {
        return;
    }
    if (listed) {
        __glRemoveWindowDrawable(hwnd);
    }
    __glFreeDrawable(drawable);
}

} // namespace

__GLContext* __glCreateContext(HDC hdc) {
    // 1-2: the window, the record and the device context's pixel format.
    const HWND hwnd = WindowFromDC(hdc);
    if (hwnd == nullptr) {
        return nullptr;
    }
    const GLint pixelFormat = GetPixelFormat(hdc);
    PIXELFORMATDESCRIPTOR pfd{};
    if (pixelFormat == 0 || DescribePixelFormat(hdc, pixelFormat, sizeof pfd, &pfd) == 0) {
        return nullptr;
    }
    auto* gc = static_cast<__GLContext*>(__glCalloc(1, sizeof(__GLContext)));
    if (gc == nullptr) {
        return nullptr;
    }
    gc->madeCurrentOnce = GL_FALSE;
    gc->bound = GL_FALSE;
    gc->pixelFormat = pixelFormat;

    // 3: the window's drawable, when it has none yet; a drawable that cannot be made fails the
    // creation.
    __GLDrawable* drawable = __glLookupWindowDrawable(hwnd);
    bool madeDrawable = false;
    bool listed = false;
    if (drawable == nullptr) {
        drawable = __glCreateDrawable(hdc, pixelFormat);
        if (drawable == nullptr) {
            __glFree(gc);
            return nullptr;
        }
        // Unlisted, the drawable would serve nothing: make-current makes the window's own.
        if (!__glAddWindowDrawable(hwnd, drawable)) {
            __glFreeDrawable(drawable);
            __glFree(gc);
            return nullptr;
        }
        listed = true;
        drawable->hwnd = hwnd;
        madeDrawable = true;
    }

    // 4-7: the pixel-format description and shifts, the list, the procedure tables.
    __glSetPixelFormatInfo(gc, &pfd);
    __glLinkContext(gc);
    gc->hwProcs = __glHwProcTemplate;
    gc->procs = &__glImmediateProcs;

    // 8: the software buffer records of the format.
    __glInitContextBuffers(gc);

    // 9-10: the defaults, the namespaces. The internal-format substitutes are the component
    // counts themselves until the hardware creator sets its own.
    __glSetupContextDefaults(gc);
    gc->listNamespace = __glNewListNamespace(gc);
    gc->textureNamespace = __glCreateTextureNamespace(gc);
    for (GLint i = 0; i < 4; ++i) {
        gc->formatSubstitutes[i] = i + 1;
    }

    // 11-14.
    gc->hwDeviceProcs.Rect = __glRectAsQuad;
    gc->normalProc = gc->modelviewTop->inverseTranspose.xform4;
    gc->genericDeviceProcs.Flush = __glSwPresentColorBuffer;
    gc->genericDeviceProcs.Finish = __glSwPresentColorBuffer;
    gc->errorHook = __glDefaultErrorHook;
    gc->hookQueue.count = 0;
    gc->hookQueue.queuedBits = 0;
    __glHwInitPrimitiveProcs(gc);
    gc->fogScale = 255.0f;

    // 15-17: the hardware layer's limits, context and device procedures. A list or texture
    // namespace that could not be had fails the creation as a refused hardware context does:
    // the list and texture commands need them.
    if (__glHwHooks.SetContextLimits != nullptr) {
        __glHwHooks.SetContextLimits(gc);
    }
    bool created = gc->listNamespace != nullptr && gc->textureNamespace != nullptr;
    if (created && __glHwHooks.CreateContext != nullptr) {
        created = __glHwHooks.CreateContext(hdc, gc) != FALSE;
    }
    if (!created) {
        __glDestroyContext(gc); // unlinks and frees what steps 8 to 10 made
        if (madeDrawable) {
            DropUnusedDrawable(hwnd, drawable, listed);
        }
        return nullptr;
    }
    if (__glHwHooks.InstallDeviceProcs != nullptr) {
        __glHwHooks.InstallDeviceProcs(gc);
    }
    return gc;
}

const __GLClientProcTable* __glMakeCurrent(HDC hdc, __GLContext* gc) {
    // 1-2: the window and its drawable, made on the spot when the window has none.
    const HWND hwnd = WindowFromDC(hdc);
    if (gc == nullptr || hwnd == nullptr) {
        return nullptr;
    }
    // The context's buffers and descriptors are those of its pixel format: a window of another
    // format (one without the depth buffer it assumes, say) is refused.
    if (GetPixelFormat(hdc) != gc->pixelFormat) {
        return nullptr;
    }
    __GLDrawable* drawable = __glLookupWindowDrawable(hwnd);
    bool madeDrawable = false;
    bool listed = false;
    if (drawable == nullptr) {
        drawable = __glCreateDrawable(hdc, gc->pixelFormat);
        if (drawable == nullptr) {
            return nullptr;
        }
        listed = __glAddWindowDrawable(hwnd, drawable) != FALSE;
        drawable->hwnd = hwnd;
        madeDrawable = true;
    }

    // 3: the window's size as the drawable and the transform see it.
    RECTL client{};
    GetClientRect(hwnd, &client);
    drawable->clientWidth = client.right - client.left;
    drawable->clientHeight = client.bottom - client.top;
    gc->windowWidth = drawable->clientWidth;
    gc->windowHeight = drawable->clientHeight;

    // 4: the context joins the drawable; changes recorded before it are not its to take.
    if (!__glDrawableAddContext(gc, &drawable->contexts)) {
        if (madeDrawable) {
            DropUnusedDrawable(hwnd, drawable, listed);
        }
        return nullptr;
    }
    gc->windowChangeSerial = drawable->change.serial;

    // 5-8.
    __GLContext* const previous = __glGetCurrentContext();
    __glSetCurrentContext(gc);
    gc->currentSlot = &__glTlsContext;
    __glHookWindowThread(__glDllInstance, hwnd, drawable);
    gc->drawable = drawable;
    gc->hdc = hdc;
    __glDrawableResizeIfChanged(drawable);

    // 9-10: the hardware binding, once per bind. A refusal undoes the binding, so that a later
    // make-current does not add a second node for the context.
    if (__glHwHooks.MakeCurrent != nullptr && !gc->bound && !__glHwHooks.MakeCurrent(gc)) {
        gc->drawable = nullptr;
        gc->hdc = nullptr;
        gc->currentSlot = nullptr;
        __glSetCurrentContext(previous);
        __glLeaveDrawable(gc, drawable);
        return nullptr;
    }
    gc->bound = GL_TRUE;

    // 11: the pickers on a later bind; the full validation with a window-sized viewport and
    // scissor on the first.
    if (gc->madeCurrentOnce) {
        gc->pickHwVertexProcs(gc);
        gc->pickHwClipInterp(gc);
        if (gc->pickHwProcs != nullptr) {
            gc->pickHwProcs(gc);
        }
    } else {
        gc->validate(gc);
        __glClientProcTable.Viewport(0, 0, drawable->width, drawable->height);
        __glClientProcTable.Scissor(0, 0, drawable->width, drawable->height);
        gc->madeCurrentOnce = GL_TRUE;
    }

    // 12-13.
    __glAttachDrawableBuffers(drawable, gc);
    return &__glClientProcTable;
}

namespace {

// Clears the slot of the thread the context is current on, when it still holds the context.
void ClearOwnerSlot(__GLContext* gc) {
    __GLContext** slot = gc->currentSlot;
    gc->currentSlot = nullptr;
    if (slot != nullptr && *slot == gc) {
        *slot = nullptr;
    }
}

} // namespace

void __glReleaseContext(__GLContext* gc) {
    if (gc->drawable != nullptr) {
        __GLDrawable* drawable = gc->drawable;
        gc->drawable = nullptr;
        __glLeaveDrawable(gc, drawable);
    }
    gc->bound = GL_FALSE;
    if (__glHwHooks.LoseCurrent != nullptr) {
        __glHwHooks.LoseCurrent(gc);
    }
    ClearOwnerSlot(gc);
}

BOOL __glDeleteContext(__GLContext* gc) {
    gc->bound = GL_FALSE;
    if (gc->drawable != nullptr) {
        __GLDrawable* drawable = gc->drawable;
        gc->drawable = nullptr;
        __glLeaveDrawable(gc, drawable);
    }
    // The drawable's memory is not the context's to free.
    const __GLPixelFormatInfo& info = gc->formatInfo;
    for (__GLSwColorBuffer* buffer :
         {gc->frontBuffer, gc->frontRightBuffer, gc->backBuffer, gc->backRightBuffer}) {
        if (buffer != nullptr) {
            buffer->buffer.rawAllocation = nullptr;
        }
    }
    if (info.hasAccum) {
        gc->accumBuffer.buffer.rawAllocation = nullptr;
    }
    if (info.hasDepth) {
        gc->depthBuffer.buffer.rawAllocation = nullptr;
    }
    if (info.hasStencil) {
        gc->stencilBuffer.buffer.rawAllocation = nullptr;
    }
    gc->fallback.contextMask = __GL_FALLBACK_SOFTWARE;
    // Whichever thread deletes it, only the thread the context is current on loses its current
    // context; a deleting thread keeps its own.
    ClearOwnerSlot(gc);
    __glDestroyContext(gc);
    return TRUE;
}

BOOL __glShareLists(__GLContext* source, __GLContext* target) {
    if (source == target) {
        return TRUE; // a context shares everything with itself already
    }
    const __GLTextureNamespace* textures = target->textureNamespace;
    if (!__glListNamespaceReplaceable(target) || textures == nullptr || textures->refCount != 1 ||
        textures->buckets != nullptr) {
        return FALSE;
    }
    __glReleaseListNamespace(target);
    __glReleaseTextureNamespace(target);
    target->listNamespace = __glReferenceListNamespace(source);
    target->textureNamespace = __glReferenceTextureNamespace(source);
    return TRUE;
}
