// The buffer-region extension: numbered saved rectangles of the front, back, depth or stencil
// buffer of a window, shared by every context of the window. A region whose buffer lives in the
// board's memory is kept by the display driver through the hardware layer's region hooks when they
// are installed; otherwise its pixels are copied into system memory here.
//
// The drawable's region list and counter are guarded by the drawable's region lock, held for the
// whole of each command (find, copy, free), so that contexts of one window on several threads
// neither lose a node nor hand out one number twice. Every buffer is addressed top-down (memory
// row = window height - y - height for the top row of a rectangle), the stencil buffer included.
#include <cstdint>
#include <cstring>
#include <thread>

#include "glstate/glstate.h"
#include "spine/drawable.h"
#include "spine/hooks.h"
#include "spine/spine.h"
#include "swrast/swrast.h"

// Saves rectangles of pixels from a window's buffers and puts them back on request. Creating a
// region only appends an empty node to the drawable's doubly linked list; reading finds the node
// by number, clips the rectangle and stores its pixels, and drawing clips against that stored
// rectangle before copying back. A region must therefore be read before drawing has any pixels to
// copy. The buffer is looked up again from the current context at each read and draw, so the node
// holds a type and not a pointer.
struct __GLBufferRegion {
    GLuint id;
    GLint type; // 0 front, 1 back, 2 depth, 3 stencil
    GLuint hardwareHandle;
    // Set by the last hardware read attempt; drawing uses it to choose between the driver's hook
    // and systemCopy.
    GLubyte heldByHardware;
    GLubyte* systemCopy;
    // The rectangle as clipped by the last read, in window coordinates with y counted upwards. All
    // zero until the first read, so drawing clips to nothing.
    GLint x, y, width, height;
    // Bytes allocated at systemCopy, 0 when there is no copy.
    GLuint size;
    __GLBufferRegion* previous;
    __GLBufferRegion* next;
};

namespace {

// Scoped spin lock on the drawable's integer, 0 free and 1 taken. It is not recursive: a thread
// taking it twice would wait for itself forever.
class RegionLock {
public:
    explicit RegionLock(__GLDrawable* d) : lock_(&d->regionLock) {
        // The exchange returns the old value, so only the thread that saw 0 owns the lock. Acquire
        // here pairs with the release store in the destructor, making the previous owner's list
        // changes visible.
        while (__atomic_exchange_n(lock_, 1, __ATOMIC_ACQUIRE) != 0) {
            std::this_thread::yield();
        }
    }
    ~RegionLock() { __atomic_store_n(lock_, 0, __ATOMIC_RELEASE); }
    RegionLock(const RegionLock&) = delete;
    RegionLock& operator=(const RegionLock&) = delete;

private:
    GLint* lock_;
};

// Takes no lock itself; the caller must hold the region lock while it uses the returned node.
__GLBufferRegion* Find(__GLDrawable* d, GLuint id) {
    for (auto* node = static_cast<__GLBufferRegion*>(d->savedRegions); node != nullptr;
         node = node->next) {
        if (node->id == id) {
            return node;
        }
    }
    return nullptr;
}

// The record a region type saves, or null when the context has no such buffer.
__GLSwBuffer* BufferOf(__GLContext* gc, GLint type) {
    const __GLPixelFormatInfo& info = gc->formatInfo;
    switch (type) {
    case 0:
        return gc->frontBuffer != nullptr ? &gc->frontBuffer->buffer : nullptr;
    case 1:
        return info.doubleBuffered && gc->backBuffer != nullptr ? &gc->backBuffer->buffer : nullptr;
    case 2:
        // Depth and stencil records are members of the context, so this address says nothing about
        // storage; callers still test base.
        return info.hasDepth ? &gc->depthBuffer.buffer : nullptr;
    case 3:
        return info.hasStencil ? &gc->stencilBuffer.buffer : nullptr;
    default:
        return nullptr;
    }
}

inline GLint Clamp(GLint v, GLint lo, GLint hi) {
    return v < lo ? lo : v > hi ? hi : v;
}

} // namespace

// Strides and positions count elements, not bytes. With stride 100, x 3, y 2 and 4-byte elements,
// a row starts at (2 * 100 + 3) * 4 = 812 bytes. The caller must have clipped the rectangle.
void __glCopyBufferRegionRect(const GLubyte* source, GLint sourceStride, GLint sourceX,
                              GLint sourceY, GLubyte* destination, GLint destinationStride,
                              GLint destinationX, GLint destinationY, GLint width, GLint height,
                              GLint elementSize) {
    if (width <= 0 || height <= 0) {
        return;
    }
    const SIZE_T e = SIZE_T(elementSize);
    const SIZE_T rowBytes = SIZE_T(width) * e;
    for (GLint j = 0; j < height; ++j) {
        std::memmove(
            destination +
                (SIZE_T(destinationY + j) * SIZE_T(destinationStride) + SIZE_T(destinationX)) * e,
            source + (SIZE_T(sourceY + j) * SIZE_T(sourceStride) + SIZE_T(sourceX)) * e, rowBytes);
    }
}

GLuint __glImmNewBufferRegion(GLenum type) {
    __GLContext* gc = __glGetCurrentContext();
    if (gc == nullptr || gc->drawable == nullptr) {
        return 0;
    }
    // Zeroed memory gives the node a null copy, a null next link and an empty rectangle.
    // Allocating before the lock keeps the failure path free of it.
    auto* node = static_cast<__GLBufferRegion*>(__glCalloc(1, sizeof(__GLBufferRegion)));
    if (node == nullptr) {
        return 0;
    }
    __GLDrawable* d = gc->drawable;
    RegionLock lock(d);
    // Incremented under the lock before use; 0 is the value returned on failure.
    node->id = ++d->regionCounter;
    // Stored unchecked: for an unknown type BufferOf returns null, so reads return GL_FALSE and
    // draws do nothing.
    node->type = GLint(type);
    if (__glHwHooks.NewBufferRegion != nullptr) {
        node->hardwareHandle = __glHwHooks.NewBufferRegion(gc, type);
    }
    node->previous = d->regionTail;
    if (d->regionTail != nullptr) {
        d->regionTail->next = node;
    } else {
        d->savedRegions = node;
    }
    d->regionTail = node;
    return node->id;
}

void __glImmDeleteBufferRegion(GLuint id) {
    __GLContext* gc = __glGetCurrentContext();
    if (gc == nullptr || gc->drawable == nullptr) {
        return;
    }
    __GLDrawable* d = gc->drawable;
    RegionLock lock(d);
    __GLBufferRegion* node = Find(d, id);
    if (node == nullptr) {
        return;
    }
    __glFree(node->systemCopy);
    // A node without a previous one is the head, and one without a next is the tail, so the
    // drawable's own pointers change instead.
    if (node->previous != nullptr) {
        node->previous->next = node->next;
    } else {
        d->savedRegions = node->next;
    }
    if (node->next != nullptr) {
        node->next->previous = node->previous;
    } else {
        d->regionTail = node->previous;
    }
    // Must precede freeing the node, which holds the handle.
    if (__glHwHooks.DeleteBufferRegion != nullptr) {
        __glHwHooks.DeleteBufferRegion(gc, node->hardwareHandle);
    }
    __glFree(node);
}

GLboolean __glImmReadBufferRegion(GLuint id, GLint x, GLint y, GLsizei width, GLsizei height) {
    __GLContext* gc = __glGetCurrentContext();
    if (gc == nullptr || gc->drawable == nullptr) {
        return GL_FALSE;
    }
    __GLDrawable* d = gc->drawable;
    RegionLock lock(d);
    __GLBufferRegion* node = Find(d, id);
    __GLSwBuffer* b = node != nullptr ? BufferOf(gc, node->type) : nullptr;
    if (b == nullptr || b->base == nullptr) {
        return GL_FALSE;
    }
    gc->deviceProcs->Flush(gc);
    // The upper bound is the width itself, not width - 1: a start beyond the edge leaves zero
    // columns rather than one.
    x = Clamp(x, 0, b->width);
    y = Clamp(y, 0, b->height);
    width = width > 0 ? width : 0;
    height = height > 0 ? height : 0;
    if (width > b->width - x) {
        width = b->width - x;
    }
    if (height > b->height - y) {
        height = b->height - y;
    }
    node->x = x;
    node->y = y;
    node->width = width;
    node->height = height;
    // Turns the bottom-up rectangle into its top memory row: height 100, y 10 and 20 rows give row
    // 70.
    const GLint row = b->height - y - height;
    // If the hook declines, control falls through to the system memory copy below.
    if (b->externalMemory && __glHwHooks.ReadBufferRegion != nullptr) {
        const bool wasHeld = node->heldByHardware != 0;
        node->heldByHardware =
            __glHwHooks.ReadBufferRegion(gc, node->hardwareHandle, x, row, width, height) ? 1 : 0;
        if (node->heldByHardware) {
            // On the change from system memory to hardware the old copy is dropped; a region
            // already held has none left to free.
            if (!wasHeld) {
                __glFree(node->systemCopy);
                node->systemCopy = nullptr;
                node->size = 0;
            }
            return GL_TRUE;
        }
    }
    // Multiplied in 64 bits because 65536 x 65536 x 4 would wrap to 0 in 32.
    const std::uint64_t bytes =
        std::uint64_t(b->elementSize) * std::uint64_t(width) * std::uint64_t(height);
    // Only the byte count matters for reuse, so a 10 x 20 copy can be overwritten by a 20 x 10
    // one.
    if (bytes != node->size || node->systemCopy == nullptr) {
        __glFree(node->systemCopy);
        node->systemCopy = bytes != 0 && bytes <= 0x7FFFFFFFu
                               ? static_cast<GLubyte*>(__glAlloc(SIZE_T(bytes)))
                               : nullptr;
        node->size = node->systemCopy != nullptr ? GLuint(bytes) : 0;
    }
    // Reached for an empty rectangle, an oversized one or a failed allocation. Emptying the saved
    // rectangle makes later draws clip to nothing.
    if (node->systemCopy == nullptr) {
        node->x = node->y = node->width = node->height = 0;
        node->size = 0;
        return GL_FALSE;
    }
    // The copy is packed without gaps, so its stride is the rectangle's width.
    __glCopyBufferRegionRect(b->base, b->stride, x, row, node->systemCopy, width, 0, 0, width,
                             height, b->elementSize);
    return GL_TRUE;
}

void __glImmDrawBufferRegion(GLuint id, GLint x, GLint y, GLsizei width, GLsizei height,
                             GLint xDest, GLint yDest) {
    __GLContext* gc = __glGetCurrentContext();
    if (gc == nullptr || gc->drawable == nullptr) {
        return;
    }
    __GLDrawable* d = gc->drawable;
    RegionLock lock(d);
    __GLBufferRegion* node = Find(d, id);
    __GLSwBuffer* b = node != nullptr ? BufferOf(gc, node->type) : nullptr;
    if (b == nullptr || b->base == nullptr) {
        return;
    }
    gc->deviceProcs->Flush(gc);
    x = x > 0 ? x : 0;
    y = y > 0 ? y : 0;
    width = width > 0 ? width : 0;
    height = height > 0 ? height : 0;
    xDest = xDest > 0 ? xDest : 0;
    yDest = yDest > 0 ? yDest : 0;
    // The source is cut to the saved rectangle, the destination to the buffer.
    x = Clamp(x, node->x, node->x + node->width);
    y = Clamp(y, node->y, node->y + node->height);
    // x is already within the saved rectangle, so the remaining width cannot be negative.
    if (width > node->x + node->width - x) {
        width = node->x + node->width - x;
    }
    if (height > node->y + node->height - y) {
        height = node->y + node->height - y;
    }
    xDest = Clamp(xDest, 0, b->width);
    yDest = Clamp(yDest, 0, b->height);
    if (width > b->width - xDest) {
        width = b->width - xDest;
    }
    if (height > b->height - yDest) {
        height = b->height - yDest;
    }
    // Offsets inside the saved rectangle, then memory rows (top-down).
    x -= node->x;
    y -= node->y;
    // Flips the offset to top-down rows within the saved copy: of 20 saved rows, drawing 5 from
    // offset 5 starts at row 20 - 5 - 5 = 10. This uses the final height, so it must follow all
    // clipping.
    y = node->height - height - y;
    yDest = b->height - height - yDest;
    if (node->heldByHardware) {
        if (__glHwHooks.DrawBufferRegion != nullptr) {
            __glHwHooks.DrawBufferRegion(gc, node->hardwareHandle, x, y, width, height, xDest,
                                         yDest);
        }
    } else if (node->systemCopy != nullptr) {
        __glCopyBufferRegionRect(node->systemCopy, node->width, x, y, b->base, b->stride, xDest,
                                 yDest, width, height, b->elementSize);
    }
    // Set even when clipping left nothing to copy.
    gc->fallback.syncPending = 1;
}

// Reports the driver hook's answer, or 0 without one; the system memory path does not depend on
// it.
GLuint __glImmBufferRegionEnabled() {
    return __glHwHooks.BufferRegionEnabled != nullptr ? __glHwHooks.BufferRegionEnabled() : 0;
}

// Takes no lock, so no other thread may be using the list. The region counter is left alone, so
// numbering continues from where it was.
void __glFreeBufferRegions(__GLDrawable* drawable) {
    auto* node = static_cast<__GLBufferRegion*>(drawable->savedRegions);
    while (node != nullptr) {
        // Read before the node is freed, since the link lies inside it.
        __GLBufferRegion* next = node->next;
        __glFree(node->systemCopy);
        __glFree(node);
        node = next;
    }
    drawable->savedRegions = nullptr;
    drawable->regionTail = nullptr;
}
