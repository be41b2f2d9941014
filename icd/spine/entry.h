// The OpenGL driver's wiring: the exports the runtime binds, the process attach and detach, the
// client dispatch table and the extension entries, and the context life behind the exports. Only
// the spine's own files include it: the subsystems reach the spine through spine.h.
#pragma once

#include "platform/loader/libloader.h"
#include "platform/opengl/glclient.h"
#include "platform/opengl/icd.h"
#include "platform/win32/wingdi.h"
#include "spine/spine.h"

// ---- the driver's image and process state (entry.cpp) -------------------------------------------
// This library's instance (the window hooks are installed with it; one for every process).
extern HINSTANCE __glDllInstance;
// Creates the process's mutex; FALSE when it cannot be had. __glFreeDllGlobals closes it.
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
// Each runs under the process's mutex (__glLockDll).
__GLContext* __glCreateContext(HDC hdc);
const __GLClientProcTable* __glMakeCurrent(HDC hdc, __GLContext* gc);
void __glReleaseContext(__GLContext* gc);
BOOL __glDeleteContext(__GLContext* gc);
BOOL __glShareLists(__GLContext* source, __GLContext* target);
