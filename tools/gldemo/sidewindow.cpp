/*
 * Opens a second GL window, makes a new context current on it and later hands the thread back to
 * the caller's context. The caller's pair is kept in one file-wide slot, so each open overwrites
 * what the previous one saved, and opens do not nest. When a step fails after the device context
 * was obtained, the open runs the close path, which tests each handle and so undoes just what was
 * made.
 */
#include "tools/gldemo/sidewindow.h"

#include "platform/wm/windows.h"

namespace gldemo {

namespace {
HDC gPreviousDc = nullptr;
HGLRC gPreviousContext = nullptr;
} // namespace

bool OpenSideWindow(LONG x, LONG y, LONG width, LONG height, int pixelFormat, SideWindow* window,
                    const char** why) {
    *window = SideWindow{};
    window->width = width;
    window->height = height;
    gPreviousDc = wglGetCurrentDC();
    gPreviousContext = wglGetCurrentContext();
    window->hwnd = plat::wm::CreateWindow(RECTL{x, y, x + width, y + height});
    window->hdc = window->hwnd != nullptr ? GetDC(window->hwnd) : nullptr;
    if (window->hdc == nullptr) {
        *why = "no window";
        return false;
    }
    if (!SetPixelFormat(window->hdc, pixelFormat, nullptr)) {
        *why = "SetPixelFormat";
    } else if ((window->context = wglCreateContext(window->hdc)) == nullptr) {
        *why = "wglCreateContext";
    } else if (!wglMakeCurrent(window->hdc, window->context)) {
        *why = "wglMakeCurrent";
    } else {
        return true;
    }
    CloseSideWindow(window);
    return false;
}

void CloseSideWindow(SideWindow* window) {
    if (window->context != nullptr) {
        wglMakeCurrent(nullptr, nullptr);
        wglDeleteContext(window->context);
        window->context = nullptr;
    }
    if (window->hdc != nullptr) {
        ReleaseDC(window->hwnd, window->hdc);
        window->hdc = nullptr;
    }
    // When no context was current before the open, the thread is left with none.
    if (gPreviousContext != nullptr) {
        wglMakeCurrent(gPreviousDc, gPreviousContext);
    }
}

void PixelProjection(const SideWindow& window) {
    glViewport(0, 0, window.width, window.height);
    glMatrixMode(GL_PROJECTION);
    // glOrtho multiplies the current matrix, so the identity must come first; y = 0 is the bottom
    // row.
    glLoadIdentity();
    glOrtho(0.0, double(window.width), 0.0, double(window.height), -100.0, 100.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

} // namespace gldemo
