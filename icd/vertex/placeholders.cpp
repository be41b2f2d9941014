// Named placeholders for the vertex pipeline: the generic Begin and End with the primitive
// assembly, the polygon clippers and clip-interpolation pickers, the hardware vertex-procedure
// picker, the hardware scissor emulation, and the hardware template's Begin, End and Vertex
// slots. Each does nothing until the vertex pipeline replaces it.
#include "glstate/glstate.h"
#include "spine/immediate.h"
#include "spine/spine.h"
#include "vertex/vertex.h"

// Placeholders until the generic Begin, End and primitive assembly land.
void __glImmBegin(GLenum) {}
void __glImmEnd() {}
void __glBeginPoints(__GLContext*) {}
void __glBeginLines(__GLContext*) {}
void __glBeginLineLoop(__GLContext*) {}
void __glBeginLineStrip(__GLContext*) {}
void __glBeginTriangles(__GLContext*) {}
void __glBeginTriangleStrip(__GLContext*) {}
void __glBeginTriangleFan(__GLContext*) {}
void __glBeginQuads(__GLContext*) {}
void __glBeginQuadStrip(__GLContext*) {}
void __glBeginPolygon(__GLContext*) {}

// Placeholders until polygon clipping and clip interpolation land.
void __glClipPolygon(__GLContext*, __GLGenericVertex**, GLint) {}
void __glClipTriangle(__GLContext*, __GLGenericVertex*, __GLGenericVertex*, __GLGenericVertex*) {}
void __glPickClipInterp(__GLContext*) {}
void __glHwPickClipInterp(__GLContext*) {}

// The way choice of the hardware vertex-procedure picker: the software way when anything forces
// it (contextMask), else the hardware way, each with its procedure table, viewport record, depth
// scale, colour scale and device procedures. Placeholder until the vertex pipeline lands: the
// per-state choice of vertex, lighting, normal and texture-coordinate procedures is not made.
// (No list is compiled until display lists land, so the table is always switched.)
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

// Placeholder until the polygon decomposition procedures land: primitiveProcs stays empty.
void __glHwInitPrimitiveProcs(__GLContext*) {}

// Placeholder until the hardware vertex procedures land: no scissor planes are written.
void __glHwScissorChanged(__GLContext*) {}

// Placeholders until the hardware Begin, End and vertex batch land.
void __glHwBegin(GLenum) {}
void __glHwBeginGeneral(GLenum) {}
void __glHwEnd() {}
void __glHwVertex2f(GLfloat, GLfloat) {}
void __glHwVertex3f(GLfloat, GLfloat, GLfloat) {}
void __glHwVertex4f(GLfloat, GLfloat, GLfloat, GLfloat) {}
