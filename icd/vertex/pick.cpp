// The hardware vertex-procedure picker, run by every validation of a context with a hardware
// layer. Its way choice: the software way when anything forces it (contextMask), else the
// hardware way, each with its procedure table, viewport record, depth scale, colour scale and
// device procedures.
//
// Interim until the hardware vertex procedures land: only the way is chosen; the per-state choice
// of the vertex, lighting, normal and texture-coordinate procedures comes with them. (No list is
// compiled until display lists land, so the table is always switched.)
#include "glstate/glstate.h"
#include "spine/spine.h"
#include "vertex/vertex.h"

void __glHwPickVertexProcs(__GLContext* gc) {
    __GLFallbackMasks& f = gc->fallback;
    if (gc->hwContext == nullptr) {
        // No hardware layer: the software path with the software viewport.
        if (gc->viewport == nullptr) {
            gc->viewport = &gc->swViewport;
        }
        return;
    }
    if (f.contextMask != 0) {
        gc->procs = &__glImmediateProcs;
        gc->execProcs = &__glImmediateProcs;
        if (!f.softwarePathActive) {
            gc->viewport = &gc->swViewport;
            gc->depthBuffer.activeDepthMax = gc->depthBuffer.depthMax;
            if (gc->hwDeviceProcs.Flush != nullptr) {
                gc->hwDeviceProcs.Flush(gc); // what was queued for the chip goes first
            }
            __glUseSoftwareColorScale(gc);
            f.softwarePathActive = GL_TRUE;
        }
        gc->frontAndBackEmulated = GL_FALSE;
        gc->deviceProcs = &gc->genericDeviceProcs;
        return;
    }
    // The hardware procedures: glBegin and glClear run the queued state hooks, so state changes
    // reach the chip before it draws.
    gc->procs = &gc->hwProcs;
    gc->execProcs = &gc->hwProcs;
    if (f.softwarePathActive) {
        gc->viewport = &gc->hwViewport;
        gc->depthBuffer.activeDepthMax = gc->depthBuffer.hwDepthMax;
        __glUseHardwareColorScale(gc);
        // The chip's texture state is written again at the next glBegin.
        if (gc->texturingActive) {
            __glQueueTextureBindingHook(gc);
            __glQueueHook(gc, __GL_HW_HOOK_TEXTURE);
        }
        f.softwarePathActive = GL_FALSE;
    }
    gc->deviceProcs = &gc->hwDeviceProcs;
}
