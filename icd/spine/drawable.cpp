// Drawables and window tracking (see drawable.h): the window table, the drawables' buffers and
// context lists, the WH_CALLWNDPROC hook through which moves, resizes, repaints, display changes
// and the window's destruction reach the contexts, and the software present that copies a
// software colour buffer into the window.
#include <atomic>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "glstate/glstate.h"
#include "spine/drawable.h"
#include "spine/hooks.h"
#include "spine/spine.h"
#include "swrast/swrast.h"

// One hook per window thread, shared by the drawables of that thread's windows: a message is
// then handled once however many tracked windows the thread has, and passed on with the hook of
// the thread it runs on. The process's hooks are listed in its record (threadHooks).
struct __GLThreadHook {
    __GLThreadHook* next;
    DWORD thread;
    HHOOK hook;
    GLuint users;
};

namespace {

// The process's window table: 256 buckets by the low byte of the handle.
__GLWindowEntry*& Bucket(HWND hwnd) {
    return __glProcess().windowTable[reinterpret_cast<ULONG_PTR>(hwnd) & 0xFF];
}

bool Present(const PIXELFORMATDESCRIPTOR& pfd, DWORD flag) {
    return (pfd.dwFlags & flag) != 0;
}

// Reads a value the hook procedure writes under the mutex, without the mutex.
template <typename T> T Peek(T& value) {
    return std::atomic_ref<T>(value).load(std::memory_order_acquire);
}
template <typename T> void Poke(T& value, T v) {
    std::atomic_ref<T>(value).store(v, std::memory_order_release);
}

// The calling thread's context takes the drawable's last change: its window size, the
// draw-buffer hook queued, and the hardware layer's refresh. A size change carries the client
// size; the others the size of the buffers, as they are when the context takes the change (a
// deferred resize has been made by then).
void TakeWindowChange(__GLContext* gc, const __GLDrawable* drawable) {
    const __GLWindowChange& change = drawable->change;
    gc->windowChangeSerial = change.serial;
    gc->windowWidth = change.message == WM_SIZE ? change.width : drawable->width;
    gc->windowHeight = change.message == WM_SIZE ? change.height : drawable->height;
    __glQueueHook(gc, __GL_HW_HOOK_DRAW_BUFFER); // once: a queued hook is not queued again
    __glHwHooks.RefreshDrawBufferState(gc);
}

// Whether every context bound to the drawable is current on the calling thread (none current on
// another thread), so its buffers may change under none.
bool OnlyThisThread(const __GLDrawable* drawable) {
    for (const __GLContextNode* node = drawable->contexts; node != nullptr; node = node->next) {
        if (node->context != __glGetCurrentContext()) {
            return false;
        }
    }
    return true;
}

// A resize the hook saw: now when no other thread draws into the buffers, else at the next sync
// of a context bound to them.
void ResizeOrDefer(__GLDrawable* drawable) {
    if (OnlyThisThread(drawable)) {
        __glDrawableResizeIfChanged(drawable);
    } else {
        Poke(drawable->resizePending, GLboolean(GL_TRUE));
    }
}

// The window's destruction: the hardware layer hears of it, the hook goes, and the drawable leaves
// the table (a new window with the same handle gets a new one); it is freed once no context is
// bound to it.
void WindowDestroyed(__GLDrawable* drawable) {
    if (drawable->windowDestroyed) {
        return;
    }
    if (__glHwHooks.WindowDestroyed != nullptr) {
        __glHwHooks.WindowDestroyed(drawable->hwnd);
    }
    __glUnhookWindowThread(drawable);
    drawable->windowDestroyed = GL_TRUE;
    __glRemoveWindowDrawable(drawable->hwnd);
    if (drawable->contexts == nullptr) {
        __glFreeDrawable(drawable);
    }
}

} // namespace

// ---- the window table ---------------------------------------------------------------------------
__GLDrawable* __glCreateDrawable(HDC hdc, GLint pixelFormat) {
    auto* drawable = static_cast<__GLDrawable*>(__glCalloc(1, sizeof(__GLDrawable)));
    if (drawable == nullptr) {
        return nullptr;
    }
    if (DescribePixelFormat(hdc, pixelFormat, sizeof drawable->pfd, &drawable->pfd) == 0) {
        __glFree(drawable);
        return nullptr;
    }
    switch (drawable->pfd.cColorBits) {
    case 8:
        drawable->getPixel = __glSwGetPixel8;
        drawable->putPixel = __glSwPutPixel8;
        break;
    case 16:
        drawable->getPixel = __glSwGetPixel16;
        drawable->putPixel = __glSwPutPixel16;
        break;
    case 24:
        drawable->getPixel = __glSwGetPixel24;
        drawable->putPixel = __glSwPutPixel24;
        break;
    case 32:
        drawable->getPixel = __glSwGetPixel32;
        drawable->putPixel = __glSwPutPixel32;
        break;
    default:
        break;
    }
    return drawable;
}

BOOL __glAddWindowDrawable(HWND hwnd, __GLDrawable* drawable) {
    auto* entry = static_cast<__GLWindowEntry*>(__glCalloc(1, sizeof(__GLWindowEntry)));
    if (entry == nullptr) {
        return FALSE;
    }
    entry->drawable = drawable;
    entry->hwnd = hwnd;
    entry->next = Bucket(hwnd);
    Bucket(hwnd) = entry;
    return TRUE;
}

__GLDrawable* __glLookupWindowDrawable(HWND hwnd) {
    for (__GLWindowEntry* e = Bucket(hwnd); e != nullptr; e = e->next) {
        if (e->hwnd == hwnd) {
            return e->drawable;
        }
    }
    return nullptr;
}

void __glRemoveWindowDrawable(HWND hwnd) {
    for (__GLWindowEntry** link = &Bucket(hwnd); *link != nullptr; link = &(*link)->next) {
        if ((*link)->hwnd == hwnd) {
            __GLWindowEntry* entry = *link;
            *link = entry->next;
            __glFree(entry);
            return;
        }
    }
}

void __glFreeDrawable(__GLDrawable* drawable) {
    __glUnhookWindowThread(drawable);
    for (__GLDrawableBuffer* b :
         {&drawable->front, &drawable->back, &drawable->stencil, &drawable->depth, &drawable->accum,
          &drawable->frontRight, &drawable->backRight}) {
        if (b->raw != nullptr && !b->external) {
            __glFree(b->raw);
        }
    }
    while (drawable->contexts != nullptr) {
        __GLContextNode* node = drawable->contexts;
        drawable->contexts = node->next;
        __glFree(node);
    }
    __glFree(drawable);
}

void __glFreeWindowTable() {
    for (__GLWindowEntry*& head : __glProcess().windowTable) {
        while (head != nullptr) {
            __GLWindowEntry* entry = head;
            head = entry->next;
            __glFreeDrawable(entry->drawable);
            __glFree(entry);
        }
    }
    while (__glProcess().threadHooks != nullptr) {
        __GLThreadHook* record = __glProcess().threadHooks;
        __glProcess().threadHooks = record->next;
        UnhookWindowsHookEx(record->hook);
        __glFree(record);
    }
}

// ---- bound contexts -----------------------------------------------------------------------------
BOOL __glDrawableAddContext(__GLContext* gc, __GLContextNode** contexts) {
    auto* node = static_cast<__GLContextNode*>(__glCalloc(1, sizeof(__GLContextNode)));
    if (node == nullptr) {
        return FALSE;
    }
    node->context = gc;
    node->next = *contexts;
    *contexts = node;
    return TRUE;
}

void __glDrawableRemoveContext(__GLContext* gc, __GLContextNode** contexts) {
    for (__GLContextNode** link = contexts; *link != nullptr; link = &(*link)->next) {
        if ((*link)->context == gc) {
            __GLContextNode* node = *link;
            *link = node->next;
            __glFree(node);
            return;
        }
    }
}

void __glLeaveDrawable(__GLContext* gc, __GLDrawable* drawable) {
    __glDrawableRemoveContext(gc, &drawable->contexts);
    if (drawable->contexts != nullptr) {
        return;
    }
    // A drawable nothing can find any more (its window is gone, or its table entry could never be
    // made) ends with its last context.
    if (drawable->windowDestroyed || __glLookupWindowDrawable(drawable->hwnd) != drawable) {
        __glFreeDrawable(drawable);
    }
}

// ---- buffers ------------------------------------------------------------------------------------
BOOL __glDrawableSetBuffer(__GLDrawableBuffer* buffer, GLubyte* cardAddress, GLint stride,
                           GLint rows) {
    // One pixel of slack for the alignment of base. Counted in 64 bits: a size beyond 32 bits is
    // refused, not wrapped.
    const std::uint64_t bytes =
        (std::uint64_t(GLuint(stride)) * GLuint(rows) + 1) * buffer->bytesPerPixel - 1;
    if (bytes > 0xFFFFFFFFu) {
        return FALSE;
    }
    GLubyte* raw = cardAddress;
    if (raw == nullptr) {
        raw = static_cast<GLubyte*>(__glAlloc(SIZE_T(bytes)));
        if (raw == nullptr) {
            return FALSE;
        }
    }
    if (buffer->raw != nullptr && !buffer->external) {
        __glFree(buffer->raw);
    }
    buffer->raw = raw;
    buffer->external = cardAddress != nullptr;
    const ULONG_PTR align = buffer->bytesPerPixel;
    buffer->base =
        reinterpret_cast<GLubyte*>((reinterpret_cast<ULONG_PTR>(raw) + align - 1) / align * align);
    buffer->size = GLuint(bytes);
    buffer->stride = stride;
    return TRUE;
}

BOOL __glDrawableResizeBuffers(__GLDrawable* drawable, GLint width, GLint height) {
    if (width == drawable->width && height == drawable->height) {
        return TRUE;
    }
    GLubyte* addresses[7] = {}; // front, back, front-right, back-right, depth, stencil, accum
    GLint cardStride = 0;
    if (__glHwHooks.GetBufferAddresses != nullptr) {
        if (drawable->contexts == nullptr) {
            return FALSE;
        }
        if (!__glHwHooks.GetBufferAddresses(
                drawable->contexts->context, &addresses[0], &addresses[1], &addresses[2],
                &addresses[3], &addresses[4], &addresses[5], &addresses[6], &cardStride)) {
            std::memset(addresses, 0, sizeof addresses);
        }
    }
    const PIXELFORMATDESCRIPTOR& pfd = drawable->pfd;
    const GLuint colorBytes = pfd.cColorBits == 4 ? 1 : pfd.cColorBits / 8;
    const bool stereo = Present(pfd, PFD_STEREO);
    const bool doubled = Present(pfd, PFD_DOUBLEBUFFER);
    struct Plan {
        __GLDrawableBuffer* buffer;
        bool present;
        GLuint bytesPerPixel;
        GLubyte* address;
        GLint stride; // in system memory
    };
    const GLint w = width > 0 ? width : 0;
    auto rowOf = [w](GLuint bpp) { return GLint(((bpp * GLuint(w) + 3) & ~3u) / bpp); };
    const Plan plans[] = {
        {&drawable->front, true, colorBytes, addresses[0], rowOf(colorBytes)},
        {&drawable->frontRight, stereo, colorBytes, addresses[2], rowOf(colorBytes)},
        {&drawable->back, doubled, colorBytes, addresses[1], rowOf(colorBytes)},
        {&drawable->backRight, stereo && doubled, colorBytes, addresses[3], rowOf(colorBytes)},
        {&drawable->depth, pfd.cDepthBits != 0, pfd.cDepthBits == 16 ? 2u : 4u, addresses[4],
         rowOf(pfd.cDepthBits == 16 ? 2 : 4)},
        {&drawable->stencil, pfd.cStencilBits != 0, 1, addresses[5], (w + 3) & ~3},
        {&drawable->accum, pfd.cAccumBits != 0, 8, addresses[6], w},
    };
    // Every new buffer is had before an old one goes: a buffer that cannot be allocated leaves
    // the drawable, and the contexts attached to its buffers, as they were.
    __GLDrawableBuffer fresh[std::size(plans)] = {};
    size_t made = 0;
    for (; made < std::size(plans); ++made) {
        const Plan& p = plans[made];
        if (!p.present) {
            continue;
        }
        fresh[made].bytesPerPixel = p.bytesPerPixel;
        const GLint stride = p.address != nullptr ? cardStride : p.stride;
        if (!__glDrawableSetBuffer(&fresh[made], p.address, stride, height > 0 ? height : 0)) {
            break;
        }
    }
    if (made != std::size(plans)) {
        for (size_t i = 0; i < made; ++i) {
            if (fresh[i].raw != nullptr && !fresh[i].external) {
                __glFree(fresh[i].raw);
            }
        }
        return FALSE;
    }
    for (size_t i = 0; i < std::size(plans); ++i) {
        if (!plans[i].present) {
            continue;
        }
        __GLDrawableBuffer* old = plans[i].buffer;
        if (old->raw != nullptr && !old->external) {
            __glFree(old->raw);
        }
        *old = fresh[i];
    }
    drawable->width = width;
    drawable->height = height;
    return TRUE;
}

void __glDrawableResizeIfChanged(__GLDrawable* drawable) {
    if (drawable->clientWidth == drawable->width && drawable->clientHeight == drawable->height) {
        Poke(drawable->resizePending, GLboolean(GL_FALSE));
        return;
    }
    if (!__glDrawableResizeBuffers(drawable, drawable->clientWidth, drawable->clientHeight)) {
        return; // the old buffers stay; the next make-current or resize tries again
    }
    Poke(drawable->resizePending, GLboolean(GL_FALSE));
    for (__GLContextNode* node = drawable->contexts; node != nullptr; node = node->next) {
        __glAttachDrawableBuffers(drawable, node->context);
    }
}

void __glAttachDrawableBuffer(__GLSwBuffer* record, const __GLDrawableBuffer* buffer, GLint width,
                              GLint height) {
    __glSwFreeBufferMemory(record); // memory a record allocated itself gives way to the window's
    record->externalMemory = buffer->external;
    record->size = buffer->size;
    record->base = buffer->base;
    record->rawAllocation = buffer->raw;
    record->stride = buffer->stride;
    record->width = width;
    record->height = height;
}

void __glAttachDrawableBuffers(__GLDrawable* drawable, __GLContext* gc) {
    const GLint w = drawable->width, h = drawable->height;
    const __GLPixelFormatInfo& info = gc->formatInfo;
    __glAttachDrawableBuffer(&gc->frontBuffer->buffer, &drawable->front, w, h);
    if (gc->frontRightBuffer != nullptr) {
        __glAttachDrawableBuffer(&gc->frontRightBuffer->buffer, &drawable->frontRight, w, h);
    }
    if (gc->backBuffer != nullptr) {
        __glAttachDrawableBuffer(&gc->backBuffer->buffer, &drawable->back, w, h);
    }
    if (gc->backRightBuffer != nullptr) {
        __glAttachDrawableBuffer(&gc->backRightBuffer->buffer, &drawable->backRight, w, h);
    }
    if (info.hasAccum) {
        __glAttachDrawableBuffer(&gc->accumBuffer.buffer, &drawable->accum, w, h);
    }
    if (info.hasDepth) {
        __glAttachDrawableBuffer(&gc->depthBuffer.buffer, &drawable->depth, w, h);
    }
    if (info.hasStencil) {
        __glAttachDrawableBuffer(&gc->stencilBuffer.buffer, &drawable->stencil, w, h);
    }
    gc->bufferWidth = w;
    gc->bufferHeight = h;
    __glComputeClipBox(gc);
    // The chip counts rows from the top of the buffers: with another height the hardware viewport
    // and the scissor rectangle's rows move, though neither GL rectangle changed.
    __glNotifyViewportChanged(gc);
    __glQueueHook(gc, __GL_HW_HOOK_SCISSOR);
}

void __glDrawableSync(__GLContext* gc) {
    __GLDrawable* drawable = gc->drawable;
    if (drawable == nullptr) {
        return;
    }
    // Cheap when nothing changed: two reads, no lock.
    if (Peek(drawable->change.serial) == gc->windowChangeSerial && !Peek(drawable->resizePending)) {
        return;
    }
    __glLockDll();
    if (drawable->resizePending) {
        __glDrawableResizeIfChanged(drawable);
    }
    if (drawable->change.serial != gc->windowChangeSerial) {
        TakeWindowChange(gc, drawable);
    }
    __glUnlockDll();
}

// ---- window tracking ----------------------------------------------------------------------------
BOOL __glHookWindowThread(HINSTANCE instance, HWND hwnd, __GLDrawable* drawable) {
    if (drawable->hook != nullptr) {
        return TRUE;
    }
    const DWORD thread = GetWindowThreadProcessId(hwnd, nullptr);
    if (thread == 0) {
        return FALSE;
    }
    __GLThreadHook* record = __glProcess().threadHooks;
    while (record != nullptr && record->thread != thread) {
        record = record->next;
    }
    if (record == nullptr) {
        record = static_cast<__GLThreadHook*>(__glCalloc(1, sizeof(__GLThreadHook)));
        if (record == nullptr) {
            return FALSE;
        }
        record->hook = SetWindowsHookExA(WH_CALLWNDPROC, __glCallWndProcHook, instance, thread);
        if (record->hook == nullptr) {
            __glFree(record);
            return FALSE;
        }
        record->thread = thread;
        record->next = __glProcess().threadHooks;
        __glProcess().threadHooks = record;
    }
    ++record->users;
    drawable->hook = record->hook;
    return TRUE;
}

void __glUnhookWindowThread(__GLDrawable* drawable) {
    if (drawable->hook == nullptr) {
        return;
    }
    for (__GLThreadHook** link = &__glProcess().threadHooks; *link != nullptr;
         link = &(*link)->next) {
        __GLThreadHook* record = *link;
        if (record->hook != drawable->hook) {
            continue;
        }
        if (--record->users == 0) {
            UnhookWindowsHookEx(record->hook);
            *link = record->next;
            __glFree(record);
        }
        break;
    }
    drawable->hook = nullptr;
}

LRESULT CALLBACK __glCallWndProcHook(int code, WPARAM wParam, LPARAM message) {
    const auto* cwp = reinterpret_cast<const CWPSTRUCT*>(message);
    if (code == HC_ACTION && cwp != nullptr) {
        switch (cwp->message) {
        case WM_DESTROY:
        case WM_MOVE:
        case WM_SIZE:
        case WM_ERASEBKGND:
        case WM_DISPLAYCHANGE: {
            // The drawables change under the mutex, as make-current and creation change them.
            __glLockDll();
            if (__GLDrawable* drawable = __glLookupWindowDrawable(cwp->hwnd)) {
                __glHandleWindowMessage(cwp->message, cwp->wParam, cwp->lParam, drawable);
            } else {
                EnumChildWindows(cwp->hwnd, __glEnumChildWindowProc, message);
            }
            __glUnlockDll();
            break;
        }
        default:
            break;
        }
    }
    return CallNextHookEx(nullptr, code, wParam, message);
}

void __glHandleWindowMessage(UINT message, WPARAM, LPARAM lParam, __GLDrawable* drawable) {
    GLint x = 0, y = 0;
    __glGetWindowClientOrigin(drawable, &x, &y);
    switch (message) {
    case WM_SIZE:
        drawable->clientWidth = LOWORD(ULONG_PTR(lParam));
        drawable->clientHeight = HIWORD(ULONG_PTR(lParam));
        __glNotifyWindowChanged(drawable, message, x, y, drawable->clientWidth,
                                drawable->clientHeight);
        ResizeOrDefer(drawable);
        break;
    case WM_DESTROY:
        WindowDestroyed(drawable);
        break;
    default: // WM_MOVE, WM_ERASEBKGND, WM_DISPLAYCHANGE
        __glNotifyWindowChanged(drawable, message, x, y, drawable->width, drawable->height);
        break;
    }
}

BOOL CALLBACK __glEnumChildWindowProc(HWND hwnd, LPARAM message) {
    __GLDrawable* drawable = __glLookupWindowDrawable(hwnd);
    if (drawable == nullptr) {
        return TRUE;
    }
    const auto* cwp = reinterpret_cast<const CWPSTRUCT*>(message);
    if (cwp->message == WM_SIZE) {
        // The child's own size, which the parent's message does not carry.
        RECTL r{};
        GetWindowRect(hwnd, &r);
        __glHandleWindowMessage(
            WM_SIZE, 0, MAKELPARAM(WORD(r.right - r.left), WORD(r.bottom - r.top)), drawable);
    } else {
        __glHandleWindowMessage(cwp->message, cwp->wParam, cwp->lParam, drawable);
    }
    return TRUE;
}

void __glNotifyWindowChanged(__GLDrawable* drawable, UINT message, GLint x, GLint y, GLint width,
                             GLint height) {
    if (__glHwHooks.RefreshDrawBufferState == nullptr) {
        return;
    }
    drawable->change.message = message;
    drawable->change.x = x;
    drawable->change.y = y;
    drawable->change.width = width;
    drawable->change.height = height;
    Poke(drawable->change.serial, drawable->change.serial + 1);
    // The context current on this thread takes the change now; the others at their next flush.
    for (__GLContextNode* node = drawable->contexts; node != nullptr; node = node->next) {
        if (node->context == __glGetCurrentContext()) {
            TakeWindowChange(node->context, drawable);
        }
    }
}

void __glGetWindowClientOrigin(__GLDrawable* drawable, GLint* x, GLint* y) {
    POINTL origin{0, 0};
    if (ClientToScreen(drawable->hwnd, &origin)) {
        *x = origin.x;
        *y = origin.y;
        return;
    }
    RECTL window{}, client{};
    GetWindowRect(drawable->hwnd, &window);
    GetClientRect(drawable->hwnd, &client);
    if (window.right - client.right == window.left && window.bottom - client.bottom == window.top) {
        *x = window.left;
        *y = window.top;
    } else {
        *x = window.right - GetSystemMetrics(SM_CXFRAME) - client.right;
        *y = window.bottom - GetSystemMetrics(SM_CYFRAME) - client.bottom;
    }
}

// ---- the software present -----------------------------------------------------------------------
// The draw buffer goes to the window in bands of rows: each band is converted to 0x00RRGGBB pixels
// (every field widened to 8 bits, rounded) and copied in one block through the window's device
// context, which paints only what shows of the window.
namespace {

// Each colour field of a pixel: its shift, its mask (0 for a field outside the pixel) and the
// field's values widened to 8 bits.
struct PresentFields {
    GLuint shift[3];
    GLuint mask[3];
    GLubyte expand[3][256];
};

template <GLint Bytes>
void ConvertRow(const GLubyte* p, DWORD* out, GLint width, const PresentFields& f) {
    for (GLint j = 0; j < width; ++j, p += Bytes) {
        GLuint pixel = p[0];
        if constexpr (Bytes >= 2) {
            pixel |= GLuint(p[1]) << 8;
        }
        if constexpr (Bytes >= 3) {
            pixel |= GLuint(p[2]) << 16;
        }
        if constexpr (Bytes >= 4) {
            pixel |= GLuint(p[3]) << 24;
        }
        out[j] = DWORD(f.expand[0][(pixel >> f.shift[0]) & f.mask[0]]) << 16 |
                 DWORD(f.expand[1][(pixel >> f.shift[1]) & f.mask[1]]) << 8 |
                 DWORD(f.expand[2][(pixel >> f.shift[2]) & f.mask[2]]);
    }
}

} // namespace

void __glSwPresentColorBuffer(__GLContext* gc) {
    const __GLSwColorBuffer* record = gc->drawBufferRecord;
    if (gc->drawable == nullptr || record == nullptr || record->buffer.base == nullptr) {
        return;
    }
    const __GLSwBuffer& b = record->buffer;
    if (b.width <= 0 || b.height <= 0 || b.elementSize < 1 || b.elementSize > 4) {
        return;
    }
    constexpr GLint kBandRows = 32;
    const GLint bandRows = b.height < kBandRows ? b.height : kBandRows;
    auto* band = static_cast<DWORD*>(__glAlloc(SIZE_T(b.width) * SIZE_T(bandRows) * 4));
    if (band == nullptr) {
        return;
    }
    const HDC hdc = GetDC(gc->drawable->hwnd);
    if (hdc == nullptr) {
        __glFree(band);
        return;
    }
    // A field of `max` (at most 255) widened to 8 bits: round(v x 255 / max). An index shows as
    // its grey level.
    PresentFields fields{};
    const __GLColorScale& s = record->softwareScale;
    const bool index = b.kind == 0;
    const GLuint shifts[3] = {gc->redShift, gc->greenShift, gc->blueShift};
    const GLuint masks[3] = {GLuint(s.redClampMax), GLuint(s.greenClampMax),
                             GLuint(s.blueClampMax)};
    for (int c = 0; c < 3; ++c) {
        GLuint mask = index ? 0xFF : (masks[c] > 255 ? 255 : masks[c]);
        GLuint shift = index ? 0 : shifts[c];
        if (shift >= 32) {
            shift = 0;
            mask = 0;
        }
        fields.shift[c] = shift;
        fields.mask[c] = mask;
        for (GLuint v = 0; v <= mask; ++v) {
            fields.expand[c][v] = mask == 0 ? 0 : GLubyte((v * 255 + mask / 2) / mask);
        }
    }
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = b.width;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    using RowConverter = void (*)(const GLubyte*, DWORD*, GLint, const PresentFields&);
    constexpr RowConverter kConverters[4] = {ConvertRow<1>, ConvertRow<2>, ConvertRow<3>,
                                             ConvertRow<4>};
    const RowConverter convert = kConverters[b.elementSize - 1];
    const SIZE_T rowBytes = SIZE_T(b.stride) * SIZE_T(b.elementSize);
    for (GLint first = 0; first < b.height; first += bandRows) {
        const GLint rows = b.height - first < bandRows ? b.height - first : bandRows;
        for (GLint i = 0; i < rows; ++i) {
            // Memory rows are top-down, as the window's rows.
            convert(b.base + SIZE_T(first + i) * rowBytes, band + SIZE_T(i) * SIZE_T(b.width),
                    b.width, fields);
        }
        info.bmiHeader.biHeight = -rows; // top-down
        SetDIBitsToDevice(hdc, 0, first, DWORD(b.width), DWORD(rows), 0, 0, 0, UINT(rows), band,
                          &info, DIB_RGB_COLORS);
    }
    ReleaseDC(gc->drawable->hwnd, hdc);
    __glFree(band);
}
