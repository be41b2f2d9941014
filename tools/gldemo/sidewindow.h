// A window of the GL demo's own beside the main one, in the screen's free room: made with a pixel
// format and a context current on it. The parts that draw in one (listobjects.cpp,
// pixelsdemo.cpp) leave it on the screen when they are done: the process's end destroys it.
#pragma once

#include "platform/opengl/glruntime.h"
#include "platform/win32/win32.h"

namespace gldemo {

struct SideWindow {
    HWND hwnd = nullptr;
    HDC hdc = nullptr;
    HGLRC context = nullptr;
    LONG width = 0;
    LONG height = 0;
};

// A window with its client area at (x, y) on the screen, `pixelFormat` set and a context made
// current; the caller's current context and device context are kept for CloseSideWindow. False
// (nothing left current of it) when a step fails; `why` then says which.
bool OpenSideWindow(LONG x, LONG y, LONG width, LONG height, int pixelFormat, SideWindow* window,
                    const char** why);

// Deletes the window's context and releases its device context, and makes the context that was
// current before OpenSideWindow current again.
void CloseSideWindow(SideWindow* window);

// An orthographic projection of one unit per pixel over the whole window, depth -100 .. 100,
// identity modelview.
void PixelProjection(const SideWindow& window);

} // namespace gldemo
