// Drawables: the record each window that contexts of the process draw into has, shared by all
// contexts bound to the window. It owns the window's buffers as the driver sees them (card
// addresses the hardware layer reports, or system memory), lists the bound contexts, and keeps
// the window tracked through a WH_CALLWNDPROC hook on the window's thread. The drawables are
// found by window handle in a process-wide 256-bucket table.
//
// Window changes reach the contexts without racing their threads: the hook procedure takes the
// driver's mutex and records the change in the drawable; a context current on the hook's thread
// takes it at once, any other at its next make-current or flush (__glDrawableSync). Buffers are
// reallocated only while no bound context is current on another thread, else by the first such
// context that syncs. A destroyed window's drawable leaves the table at WM_DESTROY and is freed
// when its last context leaves it.
#pragma once

#include "IcdTypes.h"
#include "platform/loader/libloader.h"
#include "platform/ui/gdi.h"
#include "platform/ui/user.h"
#include "platform/win32/wingdi.h"
#include "platform/win32/winuser.h"

struct __GLBufferRegion;

// One of the drawable's buffers.
struct __GLDrawableBuffer {
    GLuint size; // bytes reserved
    GLuint bytesPerPixel;
    GLubyte* base;      // the first pixel, aligned to bytesPerPixel
    GLubyte* raw;       // the allocation, or the card address
    GLboolean external; // raw is card memory the drawable does not own
    GLint stride;       // row length in pixels
};

// A context bound to the drawable.
struct __GLContextNode {
    __GLContext* context;
    __GLContextNode* next;
};

// A window change the hook procedure recorded for the contexts to take.
struct __GLWindowChange {
    GLuint serial; // raised by every change; a context has taken the changes up to its own
    UINT message;
    GLint x, y, width, height;
};

using __GLPixelGetProc = GLuint (*)(const GLubyte* pixel);
using __GLPixelPutProc = void (*)(GLubyte* pixel, GLuint value);

struct __GLDrawable {
    HHOOK hook;                // the window thread's hook, NULL while the window is not tracked
    __GLContextNode* contexts; // newest first
    PIXELFORMATDESCRIPTOR pfd;
    HWND hwnd;
    __GLPixelGetProc getPixel;
    __GLPixelPutProc putPixel;
    GLint clientWidth, clientHeight; // the client size last seen
    GLint width, height;             // the size the buffers are allocated for
    __GLDrawableBuffer front, back, stencil, depth, accum, frontRight, backRight;
    GLuint reserved0;
    void* savedRegions; // the saved buffer regions of the buffer-region extension
    GLuint reserved1;
    // Beyond the system's record: the change the contexts have yet to take, whether the buffers
    // wait for a resize, and whether the window is gone (the drawable then only waits for its
    // last context to leave).
    __GLWindowChange change;
    GLboolean resizePending;
    GLboolean windowDestroyed;
    // The buffer regions' counter (the last id handed out), the list tail (savedRegions is the
    // head), and the lock held for the whole of each region command (0 free, 1 taken).
    GLuint regionCounter;
    __GLBufferRegion* regionTail;
    GLint regionLock;
};

// A window-table entry.
struct __GLWindowEntry {
    __GLWindowEntry* next;
    __GLDrawable* drawable;
    HWND hwnd;
};

// ---- the window table ------------------------------------------------------------------------
__GLDrawable* __glCreateDrawable(HDC hdc, GLint pixelFormat);
BOOL __glAddWindowDrawable(HWND hwnd, __GLDrawable* drawable);
__GLDrawable* __glLookupWindowDrawable(HWND hwnd);
// Takes the window's entry out of the table (nothing when it has none).
void __glRemoveWindowDrawable(HWND hwnd);
// Frees the drawable's buffers and the record; its contexts must be gone.
void __glFreeDrawable(__GLDrawable* drawable);
// Frees the drawable's buffer regions (system copies and nodes).
void __glFreeBufferRegions(__GLDrawable* drawable);
// Frees every drawable and entry (process detach).
void __glFreeWindowTable();

// ---- bound contexts -----------------------------------------------------------------------------
BOOL __glDrawableAddContext(__GLContext* gc, __GLContextNode** contexts);
void __glDrawableRemoveContext(__GLContext* gc, __GLContextNode** contexts);
// Takes the context off its drawable's list and frees the drawable when its window is gone and
// no context is left on it.
void __glLeaveDrawable(__GLContext* gc, __GLDrawable* drawable);

// ---- buffers -----------------------------------------------------------------------------------
BOOL __glDrawableSetBuffer(__GLDrawableBuffer* buffer, GLubyte* cardAddress, GLint stride,
                           GLint rows);
BOOL __glDrawableResizeBuffers(__GLDrawable* drawable, GLint width, GLint height);
void __glDrawableResizeIfChanged(__GLDrawable* drawable);
void __glAttachDrawableBuffer(__GLSwBuffer* record, const __GLDrawableBuffer* buffer, GLint width,
                              GLint height);
void __glAttachDrawableBuffers(__GLDrawable* drawable, __GLContext* gc);
// The calling thread's context takes the window changes recorded since it last looked, and the
// buffers are resized when they wait for it. Called by make-current and the flush and finish
// commands; cheap when nothing changed.
void __glDrawableSync(__GLContext* gc);

// ---- window tracking ---------------------------------------------------------------------------
BOOL __glHookWindowThread(HINSTANCE instance, HWND hwnd, __GLDrawable* drawable);
void __glUnhookWindowThread(__GLDrawable* drawable);
LRESULT CALLBACK __glCallWndProcHook(int code, WPARAM wParam, LPARAM message);
void __glHandleWindowMessage(UINT message, WPARAM wParam, LPARAM lParam, __GLDrawable* drawable);
BOOL CALLBACK __glEnumChildWindowProc(HWND hwnd, LPARAM message);
void __glNotifyWindowChanged(__GLDrawable* drawable, UINT message, GLint x, GLint y, GLint width,
                             GLint height);
void __glGetWindowClientOrigin(__GLDrawable* drawable, GLint* x, GLint* y);
