// The hardware path's pixel and bitmap device procedures and the hardware template's
// copy-texture entries.
//
// Interim routes until the hardware pixel paths land: each lets the chip finish what was queued,
// binds the software buffer records to the window's buffers and runs the generic procedure on
// them, so that pixels read and drawn on the hardware path are right, only slower. The hardware
// pixel paths replace the bodies; the entry points stay.
#include "hwpoints/hwpixels.h"
#include "spine/drawable.h"
#include "spine/hw/hwcontext.h"
#include "spine/immediate.h"
#include "spine/spine.h"
#include "vertex/vertex.h"

namespace {

// Everything queued for the chip has run, and the software records address the window's buffers;
// false when the chip could not be confirmed idle (nothing is then read or drawn).
bool WaitForChip(__GLContext* gc) {
    if (!__glHwSyncForSoftware(gc)) {
        return false;
    }
    __glHwRebindBuffers(gc);
    return true;
}

} // namespace

void __glHwReadPixels(__GLContext* gc, GLint x, GLint y, GLsizei width, GLsizei height,
                      GLenum format, GLenum type, GLvoid* pixels) {
    if (!WaitForChip(gc)) {
        return;
    }
    gc->genericDeviceProcs.ReadPixels(gc, x, y, width, height, format, type, pixels);
}

void __glHwDrawPixels(__GLContext* gc, GLsizei width, GLsizei height, GLenum format, GLenum type,
                      const GLvoid* image) {
    if (!WaitForChip(gc)) {
        return;
    }
    gc->genericDeviceProcs.DrawPixels(gc, width, height, format, type, image);
}

void __glHwCopyPixels(__GLContext* gc, GLint x, GLint y, GLsizei width, GLsizei height,
                      GLenum type) {
    if (!WaitForChip(gc)) {
        return;
    }
    gc->genericDeviceProcs.CopyPixels(gc, x, y, width, height, type);
}

// The generic rasteriser works in the software path's units: the raster position's window y
// counted from the bottom of the window (the hardware viewport counts rows from the top), depth in
// the software depth buffer's units, colours in the software colour scale. The route moves the
// raster position there and back around it, and the next flush waits for the window.
void __glHwBitmap(__GLContext* gc, const __GLBitmap* bitmap, const GLubyte* bits) {
    if (!WaitForChip(gc)) {
        return;
    }
    GLfloat* window = gc->rasterPos.window;
    const GLfloat height =
        gc->drawable != nullptr ? GLfloat(gc->drawable->height) : GLfloat(gc->windowHeight);
    __GLSwDepthBuffer& depth = gc->depthBuffer;
    const GLfloat depthScale =
        GLfloat(depth.depthMax) / GLfloat(depth.hwDepthMax != 0 ? depth.hwDepthMax : 1);
    window[1] = height - window[1];
    window[2] *= depthScale;
    __glUseSoftwareColorScale(gc);
    depth.activeDepthMax = depth.depthMax;
    gc->genericDeviceProcs.Bitmap(gc, bitmap, bits);
    __glUseHardwareColorScale(gc);
    depth.activeDepthMax = depth.hwDepthMax;
    window[1] = height - window[1];
    window[2] /= depthScale;
    gc->fallback.syncPending = 1;
}

// The copy-texture entries read the frame buffer through the software records: the chip finishes
// first, then the generic commands run with the same arguments.
void __glHwCopyTexImage1D(GLenum target, GLint level, GLenum internalFormat, GLint x, GLint y,
                          GLsizei width, GLint border) {
    if (!WaitForChip(__glGetCurrentContext())) {
        return;
    }
    __glImmCopyTexImage1D(target, level, internalFormat, x, y, width, border);
}

void __glHwCopyTexImage2D(GLenum target, GLint level, GLenum internalFormat, GLint x, GLint y,
                          GLsizei width, GLsizei height, GLint border) {
    if (!WaitForChip(__glGetCurrentContext())) {
        return;
    }
    __glImmCopyTexImage2D(target, level, internalFormat, x, y, width, height, border);
}

void __glHwCopyTexSubImage1D(GLenum target, GLint level, GLint xoffset, GLint x, GLint y,
                             GLsizei width) {
    if (!WaitForChip(__glGetCurrentContext())) {
        return;
    }
    __glImmCopyTexSubImage1D(target, level, xoffset, x, y, width);
}

void __glHwCopyTexSubImage2D(GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint x,
                             GLint y, GLsizei width, GLsizei height) {
    if (!WaitForChip(__glGetCurrentContext())) {
        return;
    }
    __glImmCopyTexSubImage2D(target, level, xoffset, yoffset, x, y, width, height);
}
