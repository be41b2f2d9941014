// The OpenGL driver's base services, which every tier may include: the thread's current context,
// the page-granular allocator every part of the driver takes its memory from, the process-wide
// context list, the pixel-format description, the procedure-table instances, the creation steps
// that set a context's defaults and the driver's process lock. It includes no subsystem; the
// exports and the context life are the wiring's (entry.h).
#pragma once

#include "IcdTypes.h"
#include "platform/loader/libloader.h"
#include "platform/win32/wingdi.h"

// ---- the current context --------------------------------------------------------------------
// Each thread's current context, NULL while it has none. Every GL implementation procedure reads
// it itself; only make-current, release and delete write it. Read once or more in every gl call,
// so it is a plain word of the thread's static block: constant-initialised (no per-read check for
// a dynamic initialiser) and initial-exec (an offset from the thread pointer, no call into the
// dynamic loader). The driver is opened once per host process and its four bytes fit the static
// block's reserve the dynamic loader keeps for libraries opened later.
#define KVX_GL_TLS_MODEL __attribute__((tls_model("initial-exec")))
extern constinit thread_local __GLContext* __glTlsContext KVX_GL_TLS_MODEL;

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
// Every live context of the process, oldest first; changed only under the process's mutex.
struct __GLContextList {
    __GLContext* head;
    __GLContext* tail;
};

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

// ---- the process's own data (entry.cpp) ---------------------------------------------------------
// What the driver keeps per process: on the system each process that loads the driver has its own
// copy of it; here one host image serves every simulated process, so the copy is the calling
// process's record, made zeroed at its first use in the process and dropped with the process.
// Only the process's own threads touch it. Every new piece of per-process state goes here.
struct __GLHwConnection;
struct __GLTextureNamePage;
struct __GLThreadHook;
struct __GLWindowEntry;
inline constexpr int __GL_WINDOW_BUCKETS = 256;
struct __GLProcessData {
    GLboolean attached;  // the process attach ran and its detach has not
    HANDLE dllMutex;     // behind __glLockDll
    PROC* callbackProcs; // the runtime's callback table (kept, never called)
    __GLContextList contextList;
    __GLTextureNamePage* currentNamePage; // the texture-name page nodes are taken from
    __GLHwConnection* hwConnection;       // NULL without a connection to the display driver
    __GLThreadHook* threadHooks;          // one window hook per window thread
    __GLWindowEntry* windowTable[__GL_WINDOW_BUCKETS];
};
__GLProcessData& __glProcess();

// The process's lock, held around every context-changing export, the window hooks' bookkeeping
// and the watcher's walk of the context list.
void __glLockDll();
void __glUnlockDll();
