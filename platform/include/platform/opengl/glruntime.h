// What the stand-in's OpenGL runtime exports to applications: the 336 OpenGL 1.1 entry points that
// GL/gl.h declares (each goes to entry i of the calling thread's dispatch table, a table that does
// nothing while no driver context is current on the thread; the runtime defines them from the
// client list, so a prototype that differs from the list does not compile) and the wgl calls that
// create, bind, share and delete rendering contexts and find extension entries.
#pragma once

#include "GL/gl.h"
#include "platform/loader/libloader.h"
#include "platform/opengl/glclient.h"
#include "platform/win32/wingdi.h"

struct HGLRC__;
using HGLRC = HGLRC__*;

// A rendering context for the device context's window, made by the display's OpenGL driver,
// which the first call in a process loads; NULL with the thread's last error.
extern "C" HGLRC wglCreateContext(HDC hdc);
// Deletes a context: one current on the calling thread is released first; one current on another
// thread is refused (ERROR_BUSY).
extern "C" BOOL wglDeleteContext(HGLRC hglrc);
// Binds the context to the calling thread and the device context's window, releasing the thread's
// current one first; a NULL context only releases. A context current on another thread is
// refused (ERROR_BUSY).
extern "C" BOOL wglMakeCurrent(HDC hdc, HGLRC hglrc);
extern "C" HGLRC wglGetCurrentContext();
extern "C" HDC wglGetCurrentDC();
// The target context takes the source's display lists and texture names.
extern "C" BOOL wglShareLists(HGLRC source, HGLRC target);
// An extension entry of the current context's driver; NULL without a current context.
extern "C" PROC wglGetProcAddress(LPCSTR name);
