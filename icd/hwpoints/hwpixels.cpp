// The hardware path's pixel and bitmap device procedures and the hardware template's
// copy-texture entries.
//
// The pixel and bitmap procedures are interim routes until the hardware pixel paths land: each
// lets the chip finish what was queued, binds the software buffer records to the window's buffers
// and runs the generic procedure on them in the software path's units, so that pixels read and
// drawn on the hardware path are right, only slower. The hardware pixel paths replace those
// bodies; the entry points stay. The copy-texture entries always read through the software
// records.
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

// The generic rasteriser works in the software path's units: the raster position's window y
// counted from the bottom of the window (the hardware viewport counts rows from the top), depth in
// the software depth buffer's units, colours in the software colour scale. A route moves the
// raster position there and back around the generic procedure, and the next flush waits for the
// window.
class SoftwareUnits {
public:
    explicit SoftwareUnits(__GLContext* gc) : gc_(gc) {
        GLfloat* window = gc->rasterPos.window;
        __GLSwDepthBuffer& depth = gc->depthBuffer;
        height_ =
            gc->drawable != nullptr ? GLfloat(gc->drawable->height) : GLfloat(gc->windowHeight);
        depthScale_ =
            GLfloat(depth.depthMax) / GLfloat(depth.hwDepthMax != 0 ? depth.hwDepthMax : 1);
        window[1] = height_ - window[1];
        window[2] *= depthScale_;
        __glUseSoftwareColorScale(gc);
        depth.activeDepthMax = depth.depthMax;
    }
    ~SoftwareUnits() {
        GLfloat* window = gc_->rasterPos.window;
        __glUseHardwareColorScale(gc_);
        gc_->depthBuffer.activeDepthMax = gc_->depthBuffer.hwDepthMax;
        window[1] = height_ - window[1];
        window[2] /= depthScale_;
    }
    SoftwareUnits(const SoftwareUnits&) = delete;
    SoftwareUnits& operator=(const SoftwareUnits&) = delete;

private:
    __GLContext* gc_;
    GLfloat height_;
    GLfloat depthScale_;
};

} // namespace

void __glHwReadPixels(__GLContext* gc, GLint x, GLint y, GLsizei width, GLsizei height,
                      GLenum format, GLenum type, GLvoid* pixels) {
    if (!WaitForChip(gc)) {
        return;
    }
    SoftwareUnits units(gc);
    gc->genericDeviceProcs.ReadPixels(gc, x, y, width, height, format, type, pixels);
}

void __glHwDrawPixels(__GLContext* gc, GLsizei width, GLsizei height, GLenum format, GLenum type,
                      const GLvoid* image) {
    if (!WaitForChip(gc)) {
        return;
    }
    {
        SoftwareUnits units(gc);
        gc->genericDeviceProcs.DrawPixels(gc, width, height, format, type, image);
    }
    gc->fallback.syncPending = 1;
}

void __glHwCopyPixels(__GLContext* gc, GLint x, GLint y, GLsizei width, GLsizei height,
                      GLenum type) {
    if (!WaitForChip(gc)) {
        return;
    }
    {
        SoftwareUnits units(gc);
        gc->genericDeviceProcs.CopyPixels(gc, x, y, width, height, type);
    }
    gc->fallback.syncPending = 1;
}

void __glHwBitmap(__GLContext* gc, const __GLBitmap* bitmap, const GLubyte* bits) {
    if (!WaitForChip(gc)) {
        return;
    }
    {
        SoftwareUnits units(gc);
        gc->genericDeviceProcs.Bitmap(gc, bitmap, bits);
    }
    gc->fallback.syncPending = 1;
}

// The copy-texture entries read the frame buffer through the software records: under the
// software colour scale the chip finishes first and the records are bound to the window, then the
// generic commands run with the same arguments. The viewport, the depth maximum and the
// sync-first flag stay as they are: nothing is written to the frame buffer.
namespace {

template <typename Command> void WithSoftwareRead(Command command) {
    __GLContext* gc = __glGetCurrentContext();
    __glUseSoftwareColorScale(gc);
    if (WaitForChip(gc)) {
        command();
    }
    __glUseHardwareColorScale(gc);
}

} // namespace

void __glHwCopyTexImage1D(GLenum target, GLint level, GLenum internalFormat, GLint x, GLint y,
                          GLsizei width, GLint border) {
    WithSoftwareRead(
        [&] { __glImmCopyTexImage1D(target, level, internalFormat, x, y, width, border); });
}

void __glHwCopyTexImage2D(GLenum target, GLint level, GLenum internalFormat, GLint x, GLint y,
                          GLsizei width, GLsizei height, GLint border) {
    WithSoftwareRead(
        [&] { __glImmCopyTexImage2D(target, level, internalFormat, x, y, width, height, border); });
}

void __glHwCopyTexSubImage1D(GLenum target, GLint level, GLint xoffset, GLint x, GLint y,
                             GLsizei width) {
    WithSoftwareRead([&] { __glImmCopyTexSubImage1D(target, level, xoffset, x, y, width); });
}

void __glHwCopyTexSubImage2D(GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint x,
                             GLint y, GLsizei width, GLsizei height) {
    WithSoftwareRead(
        [&] { __glImmCopyTexSubImage2D(target, level, xoffset, yoffset, x, y, width, height); });
}
