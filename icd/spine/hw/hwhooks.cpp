// The hardware layer's installation and the hardware context's life: the hook table filled at
// process attach, the process's connection to the display driver with the watcher thread that
// learns of buffer moves through the client event "IcdEvent%d", the option word, and creation,
// binding, unbinding and deletion of the __GLHwContext every GL context carries. Also the
// context's hardware identity (strings, extensions), colour scale and limits.
//
// A failed connect leaves no connection record: every context then starts on the software path
// (its hardware context still exists, so the hooks run, but nothing is sent to the chip).
#include <cstdio>
#include <cstring>

#include "hwpoints/hwpixels.h"
#include "platform/win32/machine.h"
#include "platform/win32/threads.h"
#include "spine/drawable.h"
#include "spine/hw/hwcontext.h"
#include "spine/spine.h"
#include "vertex/vertex.h"

GLuint __glHwBatchSize[__GL_PRIMITIVE_MODES] = {};

void __glHwInstallHooks() {
    __GLHwHookTable& h = __glHwHooks;
    h.Connect = __glHwConnect;
    h.Disconnect = __glHwDisconnect;
    h.SetOptions = __glHwSetOptions;
    h.CreateContext = __glHwCreateContext;
    h.DeleteContext = __glHwDeleteContext;
    h.LoseCurrent = __glHwLoseCurrent;
    h.MakeCurrent = __glHwMakeCurrent;
    h.InstallDeviceProcs = __glHwInstallDeviceProcs;
    h.DescribeColorScale = __glHwDescribeColorScale;
    h.SetContextLimits = __glHwSetContextLimits;
    h.GetBufferAddresses = __glHwGetBufferAddresses;
    h.RefreshDrawBufferState = __glHwRefreshDrawBufferState;
    h.NewBufferRegion = __glHwNewBufferRegion;
    h.DeleteBufferRegion = __glHwDeleteBufferRegion;
    h.ReadBufferRegion = __glHwReadBufferRegion;
    h.DrawBufferRegion = __glHwDrawBufferRegion;
    h.BufferRegionEnabled = __glHwBufferRegionEnabled;
    h.AddSwapHintRect = __glHwAddSwapHintRect;
    __glHwInstallRenderHooks(&h);
    __glHwProcTemplate.Accum = __glHwAccum;
    __glHwProcTemplate.CopyTexImage1D = __glHwCopyTexImage1D;
    __glHwProcTemplate.CopyTexImage2D = __glHwCopyTexImage2D;
    __glHwProcTemplate.CopyTexSubImage1D = __glHwCopyTexSubImage1D;
    __glHwProcTemplate.CopyTexSubImage2D = __glHwCopyTexSubImage2D;
}

// ---- connection and watcher --------------------------------------------------------------------
void __glHwConnect() {
    GLuint base = 0;
    GLubyte mode = 0;
    if (_KVX_ApiConnect(&base, &mode) != 0) {
        return; // not connected: contexts take the software path
    }
    auto* connection = static_cast<__GLHwConnection*>(__glAlloc(sizeof(__GLHwConnection)));
    if (connection == nullptr) {
        _KVX_ApiDisconnect();
        return;
    }
    connection->frameBufferBase = base;
    connection->chipFanStrip = mode;
    __glProcess().hwConnection = connection;
    __glHwStartWatcher();
    for (GLuint& size : __glHwBatchSize) {
        size = 72;
    }
}

void __glHwDisconnect() {
    __GLHwConnection* connection = __glProcess().hwConnection;
    if (connection == nullptr) {
        return;
    }
    __glHwFreeTexturePage(connection->currentTexturePage);
    __glHwStopWatcher();
    _KVX_ApiDisconnect();
    __glProcess().hwConnection = nullptr;
    __glFree(connection);
}

BOOL __glHwStartWatcher() {
    __GLHwConnection* c = __glProcess().hwConnection;
    c->bufferEvent = nullptr;
    GLuint number = 0;
    if (_KVX_ApiCreateEvents(&number) != 0) {
        return 0;
    }
    c->eventNumber = number;
    char name[32];
    std::snprintf(name, sizeof name, kvx::kClientEventFormat, static_cast<int>(number));
    c->bufferEvent = OpenEventA(SYNCHRONIZE, FALSE, name);
    if (c->bufferEvent == nullptr) {
        c->watcherThread = nullptr;
        return 0;
    }
    // The watcher returns when this is set, so that disconnect can join it instead of killing
    // it (a killed thread could hold the process mutex).
    c->stopEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (c->stopEvent != nullptr) {
        c->watcherThread =
            CreateThread(nullptr, 64, __glHwWatcherThread, c, 0, &c->watcherThreadId);
    }
    if (c->watcherThread == nullptr) {
        if (c->stopEvent != nullptr) {
            CloseHandle(c->stopEvent);
            c->stopEvent = nullptr;
        }
        CloseHandle(c->bufferEvent);
        c->bufferEvent = nullptr;
        return 0;
    }
    return 1;
}

DWORD __glHwWatcherThread(LPVOID parameter) {
    const auto* c = static_cast<const __GLHwConnection*>(parameter);
    const HANDLE events[2] = {c->bufferEvent, c->stopEvent};
    for (;;) {
        const DWORD which = WaitForMultipleObjects(2, events, FALSE, INFINITE);
        if (which != WAIT_OBJECT_0) {
            return 0; // stopped (or the wait itself failed)
        }
        __glHwMarkBuffersMoved();
    }
}

void __glHwMarkBuffersMoved() {
    __glLockDll();
    for (__GLContext* gc = __glProcess().contextList.head; gc != nullptr; gc = gc->nextContext) {
        if (gc->hwContext != nullptr) {
            gc->hwContext->buffersMoved.store(1);
        }
    }
    __glUnlockDll();
}

void __glHwStopWatcher() {
    __GLHwConnection* c = __glProcess().hwConnection;
    if (c->watcherThread != nullptr) {
        SetEvent(c->stopEvent);
        WaitForSingleObject(c->watcherThread, INFINITE);
        CloseHandle(c->watcherThread);
        c->watcherThread = nullptr;
    }
    if (c->stopEvent != nullptr) {
        CloseHandle(c->stopEvent);
        c->stopEvent = nullptr;
    }
    if (c->bufferEvent != nullptr) {
        CloseHandle(c->bufferEvent);
        c->bufferEvent = nullptr;
    }
}

void __glHwSetOptions() {
    __glHwOptions = __GL_HW_DEFAULT_OPTIONS;
}

// ---- the hardware context -----------------------------------------------------------------------
namespace {

// The context's extension string goes back to the generic one it extended.
void FreeExtensions(__GLContext* gc) {
    __GLHwContext* hw = gc->hwContext;
    if (hw->extensions != nullptr && gc->extensionsString == hw->extensions) {
        gc->extensionsString = nullptr;
    }
    __glFree(hw->extensions);
    hw->extensions = nullptr;
}

// Frees what creation made, in reverse order.
void FreeHwContext(__GLContext* gc, bool apiContextMade) {
    __GLHwContext* hw = gc->hwContext;
    if (apiContextMade) {
        _KVX_ApiDeleteContext(&hw->apiContext);
    }
    _KVX_ApiDestroyTextureList(hw->textureList);
    FreeExtensions(gc);
    __glFree(hw);
    gc->hwContext = nullptr;
}

} // namespace

BOOL __glHwCreateContext(HDC hdc, __GLContext* gc) {
    auto* hw = static_cast<__GLHwContext*>(__glAlloc(sizeof(__GLHwContext)));
    if (hw == nullptr) {
        return 0;
    }
    gc->hwContext = hw;
    gc->fallback.contextMask = 0;
    gc->fallback.softwarePathActive = 0;
    gc->fallback.syncPending = 0;
    gc->frontAndBackEmulated = 0;
    __glHwInitRegisterShadow(gc);
    __glHwSetFormatSubstitutes(gc);

    // Without the texture list no texture could ever be made resident: the creation fails.
    hw->textureList = _KVX_ApiCreateTextureList(__GL_HW_TEXTURE_LIST_ENTRIES);
    if (hw->textureList == nullptr) {
        FreeHwContext(gc, false);
        return 0;
    }
    if (GetEnvironmentVariableA(__glHwSoftwareRenderVariable, nullptr, 0) != 0 ||
        __glProcess().hwConnection == nullptr) {
        gc->fallback.contextMask = __GL_FALLBACK_SOFTWARE;
        gc->fallback.softwarePathActive = 1;
    }
    hw->apiContext.hdc = static_cast<GLuint>(reinterpret_cast<ULONG_PTR>(hdc));
    const bool connected = __glProcess().hwConnection != nullptr;
    if (connected && _KVX_ApiCreateContext(&hw->apiContext) != 0) {
        FreeHwContext(gc, false);
        return 0;
    }
    gc->vendorString = __glHwVendorString;
    gc->rendererString = __glHwRendererString;
    gc->versionString = __glHwVersionString;
    __glHwAppendExtensions(gc);

    if (gc->fallback.contextMask != 0) {
        __glUseSoftwareColorScale(gc);
        gc->viewport = &gc->swViewport;
    } else {
        __glUseHardwareColorScale(gc);
        gc->viewport = &gc->hwViewport;
        gc->depthBuffer.activeDepthMax = gc->depthBuffer.hwDepthMax;
    }
    if (!__glHwAllocDmaBuffer(gc)) {
        FreeHwContext(gc, connected);
        return 0;
    }
    hw->dotTexture = nullptr;
    hw->stippleTexture = nullptr;
    hw->stippleScale = 0.0f;
    return 1;
}

void __glHwSetFormatSubstitutes(__GLContext* gc) {
    for (GLint i = 0; i < 4; ++i) {
        gc->formatSubstitutes[i] = i + 1;
    }
}

void __glHwAppendExtensions(__GLContext* gc) {
    const char* generic = gc->extensionsString != nullptr ? gc->extensionsString : "";
    const SIZE_T genericLength = std::strlen(generic);
    const SIZE_T size = genericLength + sizeof(__glHwExtensionNames); // with the NUL
    auto* joined = static_cast<char*>(__glAlloc(size));
    if (joined == nullptr) {
        return; // the generic extensions stay
    }
    std::memcpy(joined, generic, genericLength);
    std::memcpy(joined + genericLength, __glHwExtensionNames, sizeof(__glHwExtensionNames));
    gc->extensionsString = joined;
    __glFree(gc->hwContext->extensions);
    gc->hwContext->extensions = joined;
}

BOOL __glHwMakeCurrent(__GLContext* gc) {
    __GLHwContext* hw = gc->hwContext;
    if (hw == nullptr || __glProcess().hwConnection == nullptr ||
        !IsWindow(WindowFromDC(gc->hdc))) {
        return 1; // a destroyed window (or no display driver) binds without the chip
    }
    _KVX_ApiSetContext(static_cast<GLuint>(reinterpret_cast<ULONG_PTR>(gc->hdc)), &hw->apiContext);
    __glHwRebindBuffers(gc);
    GLuint handle = 0, begin = 0, size = 0;
    if (_KVX_ApiRequestDmaBuffer(&hw->apiContext, &handle, &begin, &size) != 0 || handle == 0 ||
        size < __GL_HW_STATE_BYTES) {
        if (handle != 0) {
            _KVX_ApiReleaseDmaBuffer(&hw->apiContext, &handle);
        }
        return 0;
    }
    hw->dmaHandle = handle;
    hw->discarding = GL_FALSE;
    auto* start = reinterpret_cast<GLubyte*>(static_cast<ULONG_PTR>(begin));
    gc->dmaBuffer = {start, start, start + size};
    if (GLuint(gc->dmaBuffer.end - gc->dmaBuffer.cur) <
        hw->expansionAllowance + __GL_HW_STATE_BYTES) {
        __glHwFlushDmaBuffer(gc, 0);
    }
    std::memcpy(__glHwReserve(gc, __GL_HW_STATE_BYTES), &hw->shadow, __GL_HW_STATE_BYTES);
    hw->shadowDrawBuffer = gc->colorBuffer.drawBuffer;
    return 1;
}

void __glHwLoseCurrent(__GLContext* gc) {
    __GLHwContext* hw = gc->hwContext;
    if (hw == nullptr) {
        return;
    }
    // What was drawn since the last flush reaches the window while it exists.
    if (hw->dmaHandle != 0 && !hw->discarding && IsWindow(WindowFromDC(gc->hdc))) {
        __glHwFlushDmaBuffer(gc, hw->frontDrawing);
    }
    _KVX_ApiReleaseDmaBuffer(&hw->apiContext, &hw->dmaHandle);
    _KVX_ApiReleaseContext(&hw->apiContext);
    // Until the next make-current the context writes nowhere that matters.
    hw->discarding = GL_TRUE;
    gc->dmaBuffer = {hw->discardBuffer, hw->discardBuffer,
                     hw->discardBuffer + __GL_HW_DISCARD_BYTES};
}

BOOL __glHwDeleteContext(__GLContext* gc) {
    __GLHwContext* hw = gc->hwContext;
    if (hw == nullptr) {
        return 1;
    }
    // The private textures go first: deleting a chip copy may flush the buffer that names it.
    __glHwFreePrivateTexture(gc, &hw->dotTexture);
    __glHwFreePrivateTexture(gc, &hw->stippleTexture);
    _KVX_ApiDestroyTextureList(hw->textureList);
    _KVX_ApiReleaseDmaBuffer(&hw->apiContext, &hw->dmaHandle);
    _KVX_ApiDeleteContext(&hw->apiContext);
    __glHwFreeDmaBuffer(gc);
    FreeExtensions(gc);
    __glFree(hw);
    gc->hwContext = nullptr;
    return 1;
}

// ---- colour scale, limits, device procedures
// ------------------------------------------------------
void __glHwDescribeColorScale(__GLColorScale* scale) {
    // The chip keeps 5-6-5 colours in 8-bit channels: full red and blue are 248 (31 << 3), full
    // green 252 (63 << 2); alpha is a whole byte.
    scale->redClampMax = scale->greenClampMax = scale->blueClampMax = scale->alphaClampMax = 255;
    scale->redMax = 248.0f;
    scale->greenMax = 252.0f;
    scale->blueMax = 248.0f;
    scale->alphaMax = 255.0f;
    scale->redMaxInt = 248;
    scale->greenMaxInt = 252;
    scale->blueMaxInt = 248;
    scale->alphaMaxInt = 255;
    scale->redRecip = 1.0f / 248.0f;
    scale->greenRecip = 1.0f / 252.0f;
    scale->blueRecip = 1.0f / 248.0f;
    scale->alphaRecip = 1.0f / 255.0f;
}

BOOL __glHwSetContextLimits(__GLContext* gc) {
    gc->fogScale = 250.0f;
    gc->lineWidthMax = 3.5f;
    gc->lineWidthGranularity = 0.5f;
    gc->depthBuffer.hwDepthMax = 1;
    gc->depthBuffer.hwOffsetUnit = 1;
    return TRUE;
}

void __glHwInstallDeviceProcs(__GLContext* gc) {
    __GLDeviceProcs& p = gc->hwDeviceProcs;
    p.ReadPixels = __glHwReadPixels;
    p.DrawPixels = __glHwDrawPixels;
    p.CopyPixels = __glHwCopyPixels;
    p.Flush = __glHwFlush;
    p.Finish = __glHwFlush;
    p.Clear = __glHwClear;
    p.Bitmap = __glHwBitmap;
    p.ViewportChanged = __glHwViewportChanged;
}
