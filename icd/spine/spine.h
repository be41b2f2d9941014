// The OpenGL driver's spine as the state machine sees it: the thread's current context, the
// page-granular allocator every part of the driver takes its memory from, the process-wide
// context list, the pixel-format description and the procedure-table instances, and the
// creation steps that set a context's defaults.
#pragma once

#include "platform/loader/libloader.h"
#include "platform/opengl/glclient.h"
#include "platform/opengl/icd.h"
#include "platform/win32/wingdi.h"
#include "spine/IcdTypes.h"

// ---- the current context --------------------------------------------------------------------
// Each thread's current context, NULL while it has none. Every GL implementation procedure reads
// it itself; only make-current, release and delete write it.
extern thread_local __GLContext* __glTlsContext;

inline __GLContext* __glGetCurrentContext() {
    return __glTlsContext;
}
inline void __glSetCurrentContext(__GLContext* gc) {
    __glTlsContext = gc;
}

// ---- memory ---------------------------------------------------------------------------------
// Fresh committed read-write page-granular blocks, zero-filled. A size of 0 yields NULL.
void* __glAlloc(SIZE_T size);
// count x size bytes of zeros; NULL when either is 0 or when the product does not fit.
void* __glCalloc(SIZE_T count, SIZE_T size);
// Releases a whole block; NULL is ignored.
void __glFree(void* block);
// NULL with the block kept for a block with old size 0 or when the new block cannot be had;
// new size 0 frees the block and yields NULL; otherwise a new block holding min(old, new)
// bytes of the old one, which is freed.
void* __glRealloc(void* block, SIZE_T oldSize, SIZE_T newSize);
// Message sinks; they do nothing.
void __glDebugWarning(const char* text);
void __glDebugAssert(const char* text);

// ---- the context list -----------------------------------------------------------------------
// Every live context, oldest first; changed only under the driver's process-wide mutex.
struct __GLContextList {
    __GLContext* head;
    __GLContext* tail;
};
extern __GLContextList __glContextList;

// Appends a context at the tail.
void __glLinkContext(__GLContext* gc);
// Takes a context off the list, moving the head or tail past it when it is at an end. A context
// that is not on the list is left alone.
void __glUnlinkContext(__GLContext* gc);

// ---- pixel format ---------------------------------------------------------------------------
// Fills the pixel-format description and the component shifts from the device context's pixel
// format, and points frontBuffer, backBuffer, frontRightBuffer and backRightBuffer at the
// colour-buffer records the format has.
void __glSetPixelFormatInfo(__GLContext* gc, const PIXELFORMATDESCRIPTOR* pfd);

// ---- procedure tables -----------------------------------------------------------------------
// The generic implementations: the table of a new context and of every context on the software
// path.
extern const __GLProcTable __glImmediateProcs;
// The hardware template: the immediate table with the hardware Begin, End, Vertex and Clear;
// the hardware layer patches a few more slots at process attach, so it is writable.
extern __GLProcTable __glHwProcTemplate;

// ---- creation steps -------------------------------------------------------------------------
// Initialises the software buffer records of the context's pixel format (the colour buffers by
// pixel type, accumulation, depth by its bits, stencil); the front record's active scale becomes
// the context's colour scale.
void __glInitContextBuffers(__GLContext* gc);
// Clears the window origin and size and runs the state machine's context initialisation.
void __glSetupContextDefaults(__GLContext* gc);

// ---- procedures the creator installs --------------------------------------------------------
// Flush and Finish of the generic device procedures: presents the software colour buffer to
// the window.
void __glSwPresentColorBuffer(__GLContext* gc);

// ---- the driver's process-wide state (entry.cpp) ------------------------------------------------
// This library's instance (the window hooks are installed with it), the mutex held around every
// context-changing export and the watcher's walk of the context list, and the runtime's callback
// table (kept, never called).
extern HINSTANCE __glDllInstance;
extern HANDLE __glDllMutex;
extern PROC* __glCallbackProcs;
void __glLockDll();
void __glUnlockDll();
// Creates the mutex; FALSE when it cannot be had. __glFreeDllGlobals closes it.
BOOL __glInitDllGlobals();
void __glFreeDllGlobals();

// The exports: the runtime binds them by name; they are the library's only visible symbols.
#define KVX_ICD_EXPORT extern "C" __attribute__((visibility("default")))
KVX_ICD_EXPORT BOOL DllInitialize(HINSTANCE instance, DWORD reason, LPVOID reserved);
KVX_ICD_EXPORT BOOL DrvValidateVersion(ULONG version);
KVX_ICD_EXPORT DHGLRC DrvCreateContext(HDC hdc);
KVX_ICD_EXPORT BOOL DrvDeleteContext(DHGLRC context);
KVX_ICD_EXPORT const GLCLTPROCTABLE* DrvSetContext(HDC hdc, DHGLRC context,
                                                   PFN_SETPROCTABLE setTable);
KVX_ICD_EXPORT BOOL DrvReleaseContext(DHGLRC context);
KVX_ICD_EXPORT BOOL DrvShareLists(DHGLRC source, DHGLRC target);
KVX_ICD_EXPORT PROC* DrvSetCallbackProcs(int count, PROC* procs);
KVX_ICD_EXPORT PROC DrvGetProcAddress(LPCSTR name);
KVX_ICD_EXPORT LONG DrvDescribePixelFormat(HDC hdc, LONG format, ULONG bytes,
                                           PIXELFORMATDESCRIPTOR* pfd);
KVX_ICD_EXPORT BOOL DrvSetPixelFormat(HDC hdc, LONG format);
KVX_ICD_EXPORT BOOL DrvSwapBuffers(HDC hdc);

// ---- the client table and the extension entries (client.cpp) ------------------------------------
// The 336-entry client dispatch table in the runtime's order, with its count: one typed member
// per entry of KVX_GL_CLIENT_LIST, laid out as the runtime's GLCLTPROCTABLE.
#define KVX_GL_CLIENT_MEMBER(Index, Name, Result, Params, Args) Result(*Name) Params;
struct __GLClientProcTable {
    GLint count;
    KVX_GL_CLIENT_LIST(KVX_GL_CLIENT_MEMBER)
};
#undef KVX_GL_CLIENT_MEMBER
static_assert(sizeof(__GLClientProcTable) == sizeof(GLCLTPROCTABLE));
extern const __GLClientProcTable __glClientProcTable;

// The extension entries DrvGetProcAddress hands out, then the terminating entry {"", NULL}.
struct __GLExtensionProc {
    const char* name;
    PROC entry;
};
inline constexpr int __GL_EXTENSION_PROCS = 14;
extern const __GLExtensionProc __glExtensionProcs[__GL_EXTENSION_PROCS];

// glFinish and glFlush: the active device procedures' Finish and Flush outside Begin/End.
void __glImmFinish();
void __glImmFlush();

// ---- context life (context.cpp) --------------------------------------------------------------
// Each runs under __glDllMutex.
__GLContext* __glCreateContext(HDC hdc);
const __GLClientProcTable* __glMakeCurrent(HDC hdc, __GLContext* gc);
void __glReleaseContext(__GLContext* gc);
BOOL __glDeleteContext(__GLContext* gc);
BOOL __glShareLists(__GLContext* source, __GLContext* target);

// The hardware layer's installation at process attach: fills __glHwHooks and patches the hardware
// template (a named placeholder until the hardware layer is built: the table stays empty).
void __glHwInstallHooks();
