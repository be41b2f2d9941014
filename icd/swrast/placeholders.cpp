// Named placeholders for the software rasteriser and its buffers: the buffer records' procedures,
// buffer teardown, the fragment pickers' work, span stages, the primitive procedures of both vertex
// kinds and bitmaps. Each does nothing (draws nothing, stores
// nothing) until the software rasteriser replaces it.
#include "glstate/glstate.h"
#include "spine/immediate.h"
#include "swrast/swrast.h"

// Placeholders until the software lines land.
void __glSwRenderLine(__GLContext*, __GLGenericVertex*, __GLGenericVertex*) {}
void __glSwRenderAntialiasedLine(__GLContext*, __GLGenericVertex*, __GLGenericVertex*) {}

// Placeholders until the software fallback procedures land.
void __glSwRenderLineHw(__GLContext*, __GLVertex*, __GLVertex*) {}
void __glSwRenderAntialiasedLineHw(__GLContext*, __GLVertex*, __GLVertex*) {}
void __glSwClipPolygonHw(__GLContext*, __GLVertex**, GLint, GLuint) {}

// Placeholders until the buffer-region extension lands: no region is made, none is enabled.
GLuint __glImmNewBufferRegion(GLenum) {
    return 0;
}
void __glImmDeleteBufferRegion(GLuint) {}
GLboolean __glImmReadBufferRegion(GLuint, GLint, GLint, GLsizei, GLsizei) {
    return GL_FALSE;
}
void __glImmDrawBufferRegion(GLuint, GLint, GLint, GLsizei, GLsizei, GLint, GLint) {}
GLuint __glImmBufferRegionEnabled() {
    return 0;
}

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
