// Contexts the driver benchmarks build around the procedure they time: a zeroed context with a
// zeroed hardware context on a 640 x 480 window viewport (the render procedures' benchmarks), the
// 5-6-5 RGBA pixel format of the hardware path's contexts, and an execute table whose Begin, End
// and Vertex3f only count and sum what they receive (the benchmarks of what runs in front of the
// vertex pipeline).
#pragma once

#include "icd/spine/hw/hwcontext.h"
#include "icd/spine/spine.h"
#include "platform/win32/wingdi.h"

namespace kvxbench {

// A zeroed context and hardware context, linked, with the viewport of a 640 x 480 window (y down,
// depth range 0..1) as the context's viewport. Freed with the rig.
struct ZeroedHwContext {
    __GLContext* gc;
    __GLHwContext* hw;

    ZeroedHwContext() {
        gc = static_cast<__GLContext*>(__glCalloc(1, sizeof(__GLContext)));
        hw = static_cast<__GLHwContext*>(__glCalloc(1, sizeof(__GLHwContext)));
        gc->hwContext = hw;
        gc->viewport = &gc->hwViewport;
        __GLViewport& vp = gc->hwViewport;
        vp.xScale = 320.0f;
        vp.xOffset = 320.0f;
        vp.yScale = -240.0f;
        vp.yOffset = 240.0f;
        vp.zScale = 0.5f;
        vp.zOffset = 0.5f;
    }
    ~ZeroedHwContext() {
        __glFree(hw);
        __glFree(gc);
    }
    ZeroedHwContext(const ZeroedHwContext&) = delete;
    ZeroedHwContext& operator=(const ZeroedHwContext&) = delete;
};

// The 5-6-5 RGBA pixel format of the hardware path, with `depthBits` of depth.
inline PIXELFORMATDESCRIPTOR Rgb565Format(BYTE depthBits) {
    PIXELFORMATDESCRIPTOR pfd{};
    pfd.nSize = sizeof(pfd);
    pfd.iPixelType = PFD_TYPE_RGBA;
    pfd.cColorBits = 16;
    pfd.cRedBits = 5;
    pfd.cGreenBits = 6;
    pfd.cBlueBits = 5;
    pfd.cDepthBits = depthBits;
    return pfd;
}

// What the counting execute table received.
struct Tally {
    long long vertices = 0;
    GLfloat sum = 0.0f;
};
inline Tally gTally;

inline void CountBegin(GLenum) {}
inline void CountEnd() {}
inline void CountVertex3f(GLfloat x, GLfloat y, GLfloat z) {
    ++gTally.vertices;
    gTally.sum += x + y + z;
}

// The immediate table with Begin, End and Vertex3f replaced by the counting ones.
inline const __GLProcTable kCountingProcs = [] {
    __GLProcTable table = __glImmediateProcs;
    table.Begin = CountBegin;
    table.End = CountEnd;
    table.Vertex3f = CountVertex3f;
    return table;
}();

} // namespace kvxbench
