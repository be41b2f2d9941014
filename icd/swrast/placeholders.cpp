// Named placeholders for the software rasteriser and its buffers: the buffer records' procedures,
// buffer teardown, the fragment pickers' work, span stages, the primitive procedures of both vertex
// kinds and bitmaps. Each does nothing (draws nothing, stores
// nothing) until the software rasteriser replaces it.
#include "glstate/glstate.h"
#include "spine/immediate.h"
#include "swrast/swrast.h"

// Placeholders until the software fallbacks of the hardware path land: the batch is not drawn.
void __glHwFallbackPoints(__GLContext*) {}
void __glHwFallbackLines(__GLContext*) {}
void __glHwFallbackLineStrip(__GLContext*) {}
void __glHwFallbackTriangles(__GLContext*) {}
void __glHwFallbackTriangleStrip(__GLContext*) {}
void __glHwFallbackQuads(__GLContext*) {}
void __glHwFallbackQuadStrip(__GLContext*) {}
void __glHwFallbackPolygon(__GLContext*) {}
#define KVX_SW_NAMED_PROC(Name)                                                                    \
    __GLNamedProc<__GLContextProc> {                                                               \
#Name, Name                                                                                \
    }
const __GLFamilyTable<__GLContextProc, 8> __glHwFallbackProcs = {{
    KVX_SW_NAMED_PROC(__glHwFallbackPoints),
    KVX_SW_NAMED_PROC(__glHwFallbackLines),
    KVX_SW_NAMED_PROC(__glHwFallbackLineStrip),
    KVX_SW_NAMED_PROC(__glHwFallbackTriangles),
    KVX_SW_NAMED_PROC(__glHwFallbackTriangleStrip),
    KVX_SW_NAMED_PROC(__glHwFallbackQuads),
    KVX_SW_NAMED_PROC(__glHwFallbackQuadStrip),
    KVX_SW_NAMED_PROC(__glHwFallbackPolygon),
}};
#undef KVX_SW_NAMED_PROC
KVX_GL_REGISTER_FAMILY(__glHwFallbackProcs, "__glHwFallback");
