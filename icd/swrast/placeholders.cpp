// Named placeholders for the software rasteriser and its buffers: the buffer records' procedures,
// buffer teardown, the fragment pickers' work, span stages, the primitive procedures of both vertex
// kinds, bitmaps, clears, accumulation and texturing. Each does nothing (draws nothing, stores
// nothing) until the software rasteriser replaces it.
#include "glstate/glstate.h"
#include "spine/immediate.h"
#include "swrast/swrast.h"

// Placeholders until the software points and lines land.
void __glSwRenderPoint(__GLContext*, __GLGenericVertex*) {}
void __glSwRenderWidePoint(__GLContext*, __GLGenericVertex*) {}
void __glSwRenderAntialiasedPointRGBA(__GLContext*, __GLGenericVertex*) {}
void __glSwRenderAntialiasedPointIndex(__GLContext*, __GLGenericVertex*) {}
void __glSwRenderLine(__GLContext*, __GLGenericVertex*, __GLGenericVertex*) {}
void __glSwRenderAntialiasedLine(__GLContext*, __GLGenericVertex*, __GLGenericVertex*) {}

// Placeholders until the software fallback procedures land.
void __glSwRenderPointHw(__GLContext*, __GLVertex*) {}
void __glSwRenderWidePointHw(__GLContext*, __GLVertex*) {}
void __glSwRenderAntialiasedPointHw(__GLContext*, __GLVertex*) {}
void __glSwRenderLineHw(__GLContext*, __GLVertex*, __GLVertex*) {}
void __glSwRenderAntialiasedLineHw(__GLContext*, __GLVertex*, __GLVertex*) {}
void __glSwSetupTriangleHw(__GLContext*, __GLVertex*, __GLVertex*, __GLVertex*) {}
void __glSwClipPolygonHw(__GLContext*, __GLVertex**, GLint, GLuint) {}
void __glSwFillTriangleHw(__GLContext*, __GLVertex*, __GLVertex*, __GLVertex*) {}
void __glSwFillTriangleFlatFastHw(__GLContext*, __GLVertex*, __GLVertex*, __GLVertex*) {}
void __glSwFillTriangleSmoothFastHw(__GLContext*, __GLVertex*, __GLVertex*, __GLVertex*) {}
void __glSwFillTriangleSmoothDepthFastHw(__GLContext*, __GLVertex*, __GLVertex*, __GLVertex*) {}
void __glSwFillAntialiasedTriangleHw(__GLContext*, __GLVertex*, __GLVertex*, __GLVertex*) {}

// Placeholders until software texturing lands.
GLfloat __glSwTexLodLine(__GLContext*, const GLfloat*) {
    return 0.0f;
}
GLfloat __glSwTexLodPolygon(__GLContext*, const GLfloat*) {
    return 0.0f;
}
GLfloat __glSwTexLodConstantLine(__GLContext*, const GLfloat*) {
    return 0.0f;
}
GLfloat __glSwTexLodConstantPolygon(__GLContext*, const GLfloat*) {
    return 0.0f;
}
void __glSwTextureSampleMagOnly(__GLContext*, __GLFragment*, GLfloat, GLfloat, GLfloat) {}
void __glSwTextureSampleMinMag(__GLContext*, __GLFragment*, GLfloat, GLfloat, GLfloat) {}
void __glSwTextureSampleMipmap(__GLContext*, __GLFragment*, GLfloat, GLfloat, GLfloat) {}
void __glSwSampleNearest1D(__GLContext*, __GLTextureState*, const __GLTextureLevel*, GLfloat,
                           GLfloat, GLfloat*) {}
void __glSwSampleLinear1D(__GLContext*, __GLTextureState*, const __GLTextureLevel*, GLfloat,
                          GLfloat, GLfloat*) {}
void __glSwSampleNearest2D(__GLContext*, __GLTextureState*, const __GLTextureLevel*, GLfloat,
                           GLfloat, GLfloat*) {}
void __glSwSampleLinear2D(__GLContext*, __GLTextureState*, const __GLTextureLevel*, GLfloat,
                          GLfloat, GLfloat*) {}
#define KVX_GL_TEX_FILTER_PLACEHOLDER(Name)                                                        \
    void Name(__GLContext*, __GLTextureState*, GLfloat, GLfloat, GLfloat, GLfloat*) {}
KVX_GL_TEX_FILTER_PLACEHOLDER(__glSwTexFilterNearest)
KVX_GL_TEX_FILTER_PLACEHOLDER(__glSwTexFilterLinear)
KVX_GL_TEX_FILTER_PLACEHOLDER(__glSwTexFilterNearestMipmapNearest)
KVX_GL_TEX_FILTER_PLACEHOLDER(__glSwTexFilterLinearMipmapNearest)
KVX_GL_TEX_FILTER_PLACEHOLDER(__glSwTexFilterNearestMipmapLinear)
KVX_GL_TEX_FILTER_PLACEHOLDER(__glSwTexFilterLinearMipmapLinear)
#undef KVX_GL_TEX_FILTER_PLACEHOLDER
#define KVX_GL_TEX_ENV_PLACEHOLDER(Name)                                                           \
    void __glSwTexEnv##Name(__GLContext*, GLfloat*, const GLfloat*) {}
KVX_GL_TEX_ENV_LIST(KVX_GL_TEX_ENV_PLACEHOLDER)
#undef KVX_GL_TEX_ENV_PLACEHOLDER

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
