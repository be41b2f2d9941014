// The installable-client-driver interface between the stand-in's OpenGL runtime and an OpenGL
// driver: the twelve exports the runtime binds by name, the client dispatch table a driver hands
// back from DrvSetContext, the escape through which the runtime asks the display driver which
// OpenGL driver it has, and the registry key that maps that name to the driver's file.
#pragma once

#include <cstddef>

#include "platform/loader/libloader.h"
#include "platform/opengl/glclient.h"
#include "platform/win32/wingdi.h"

// A procedure as a table entry (PROC), and back as the function type it has.
template <typename Fn> PROC ToProc(Fn fn) {
    return reinterpret_cast<PROC>(reinterpret_cast<void*>(fn));
}

// A driver's rendering-context handle, as the runtime keeps it.
using DHGLRC = ULONG_PTR;

// The client dispatch table: the entry count, then the entries in the order of
// KVX_GL_CLIENT_LIST.
struct GLCLTPROCTABLE {
    int cEntries;
    PROC glDispatchTable[GL_CLIENT_ENTRY_COUNT];
};
static_assert(sizeof(GLCLTPROCTABLE) == 4 + GL_CLIENT_ENTRY_COUNT * sizeof(PROC));

// The runtime's procedure that installs a table for the calling thread (DrvSetContext's third
// argument).
using PFN_SETPROCTABLE = void (*)(const GLCLTPROCTABLE* table);

// The exports by name, with their signatures.
using PFN_DllInitialize = BOOL (*)(HINSTANCE instance, DWORD reason, LPVOID reserved);
using PFN_DrvValidateVersion = BOOL (*)(ULONG version);
using PFN_DrvCreateContext = DHGLRC (*)(HDC hdc);
using PFN_DrvDeleteContext = BOOL (*)(DHGLRC context);
using PFN_DrvSetContext = const GLCLTPROCTABLE* (*)(HDC hdc, DHGLRC context,
                                                    PFN_SETPROCTABLE setTable);
using PFN_DrvReleaseContext = BOOL (*)(DHGLRC context);
using PFN_DrvShareLists = BOOL (*)(DHGLRC source, DHGLRC target);
using PFN_DrvSetCallbackProcs = PROC* (*)(int count, PROC* procs);
using PFN_DrvGetProcAddress = PROC (*)(LPCSTR name);
using PFN_DrvDescribePixelFormat = LONG (*)(HDC hdc, LONG format, ULONG bytes,
                                            PIXELFORMATDESCRIPTOR* pfd);
using PFN_DrvSetPixelFormat = BOOL (*)(HDC hdc, LONG format);
using PFN_DrvSwapBuffers = BOOL (*)(HDC hdc);

// The interface version the runtime asks for in DrvValidateVersion.
inline constexpr ULONG kIcdInterfaceVersion = 1;

// The escape that names a display's OpenGL driver: input one ULONG 0, output OPENGL_INFO.
inline constexpr int kOpenGLGetInfoEscape = 0x1101; // OPENGL_GETINFO
inline constexpr int kOpenGLInfoNameChars = 261;    // MAX_PATH + 1
struct OPENGL_INFO {
    DWORD dwVersion;
    DWORD dwDriverVersion;
    WCHAR awch[kOpenGLInfoNameChars]; // the driver's name, a value of kOpenGLDriversKey
};
static_assert(sizeof(OPENGL_INFO) == 532);
static_assert(offsetof(OPENGL_INFO, awch) == 8);

// Under HKEY_LOCAL_MACHINE: one REG_SZ value per OpenGL driver, named as the display driver names
// it, holding the file the runtime loads ("kvxicd.dll").
inline constexpr char kOpenGLDriversKey[] = "Software\\Windows NT\\CurrentVersion\\OpenGLDrivers";
