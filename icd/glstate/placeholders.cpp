// Named placeholders for the state areas that later work builds: their procedure-table slots,
// their defaults and teardown, the state work other commands call, the procedures the context
// initialisation and the pickers install, and the per-object getters. Each does nothing (a
// getter writes nothing, as a failing query does) unless its comment says otherwise; the work
// named above each group replaces it.
#include "glstate/glstate.h"

#define KVX_PLACEHOLDER(Name, Params)                                                              \
    void __glImm##Name Params {}

// ---- placeholders until the fragment, buffer and rectangle commands land ------------------------
KVX_PLACEHOLDER(Rectd, (GLdouble, GLdouble, GLdouble, GLdouble))
KVX_PLACEHOLDER(Rectdv, (const GLdouble*, const GLdouble*))
KVX_PLACEHOLDER(Rectf, (GLfloat, GLfloat, GLfloat, GLfloat))
KVX_PLACEHOLDER(Rectfv, (const GLfloat*, const GLfloat*))
KVX_PLACEHOLDER(Recti, (GLint, GLint, GLint, GLint))
KVX_PLACEHOLDER(Rectiv, (const GLint*, const GLint*))
KVX_PLACEHOLDER(Rects, (GLshort, GLshort, GLshort, GLshort))
KVX_PLACEHOLDER(Rectsv, (const GLshort*, const GLshort*))
KVX_PLACEHOLDER(DrawBuffer, (GLenum))
KVX_PLACEHOLDER(Clear, (GLbitfield))
KVX_PLACEHOLDER(ClearIndex, (GLfloat))
KVX_PLACEHOLDER(ClearColor, (GLclampf, GLclampf, GLclampf, GLclampf))
KVX_PLACEHOLDER(ClearStencil, (GLint))
KVX_PLACEHOLDER(StencilMask, (GLuint))
KVX_PLACEHOLDER(ColorMask, (GLboolean, GLboolean, GLboolean, GLboolean))
KVX_PLACEHOLDER(IndexMask, (GLuint))
KVX_PLACEHOLDER(AlphaFunc, (GLenum, GLclampf))
KVX_PLACEHOLDER(BlendFunc, (GLenum, GLenum))
KVX_PLACEHOLDER(LogicOp, (GLenum))
KVX_PLACEHOLDER(StencilFunc, (GLenum, GLint, GLuint))
KVX_PLACEHOLDER(StencilOp, (GLenum, GLenum, GLenum))
KVX_PLACEHOLDER(BlendColorEXT, (GLclampf, GLclampf, GLclampf, GLclampf))
KVX_PLACEHOLDER(BlendEquationEXT, (GLenum))

void __glHwImmClear(GLbitfield) {}
void __glGenericRect(__GLContext*, GLfloat, GLfloat, GLfloat, GLfloat) {}

// ---- placeholders until render modes, feedback and selection land -------------------------------
KVX_PLACEHOLDER(InitNames, ())
KVX_PLACEHOLDER(LoadName, (GLuint))
KVX_PLACEHOLDER(PassThrough, (GLfloat))
KVX_PLACEHOLDER(PopName, ())
KVX_PLACEHOLDER(PushName, (GLuint))

void __glFeedbackPoint(__GLContext*, __GLGenericVertex*) {}
void __glSelectPoint(__GLContext*, __GLGenericVertex*) {}
void __glFeedbackLine(__GLContext*, __GLGenericVertex*, __GLGenericVertex*) {}
void __glSelectLine(__GLContext*, __GLGenericVertex*, __GLGenericVertex*) {}
void __glFeedbackTriangle(__GLContext*, __GLGenericVertex*, __GLGenericVertex*,
                          __GLGenericVertex*) {}
void __glSelectTriangle(__GLContext*, __GLGenericVertex*, __GLGenericVertex*, __GLGenericVertex*) {}

// ---- placeholders until lighting and materials land ---------------------------------------------
KVX_PLACEHOLDER(ColorMaterial, (GLenum, GLenum))
KVX_PLACEHOLDER(Lightf, (GLenum, GLenum, GLfloat))
KVX_PLACEHOLDER(Lightfv, (GLenum, GLenum, const GLfloat*))
KVX_PLACEHOLDER(Lighti, (GLenum, GLenum, GLint))
KVX_PLACEHOLDER(Lightiv, (GLenum, GLenum, const GLint*))
KVX_PLACEHOLDER(LightModelf, (GLenum, GLfloat))
KVX_PLACEHOLDER(LightModelfv, (GLenum, const GLfloat*))
KVX_PLACEHOLDER(LightModeli, (GLenum, GLint))
KVX_PLACEHOLDER(LightModeliv, (GLenum, const GLint*))
KVX_PLACEHOLDER(Materialf, (GLenum, GLenum, GLfloat))
KVX_PLACEHOLDER(Materialfv, (GLenum, GLenum, const GLfloat*))
KVX_PLACEHOLDER(Materiali, (GLenum, GLenum, GLint))
KVX_PLACEHOLDER(Materialiv, (GLenum, GLenum, const GLint*))
KVX_PLACEHOLDER(ShadeModel, (GLenum))

void __glInitLighting(__GLContext*) {}
void __glApplyColorMaterial(__GLContext*) {}
void __glValidateLighting(__GLContext*) {}
// Every vertex is unlit: the generic lighting procedure leaves the colours as they are.
void __glPickLightingProcs(__GLContext* gc) {
    gc->genericLightingProc = __glNop<__GLContext*, GLuint, __GLGenericVertex*>;
}

// ---- placeholders until the fog commands land ---------------------------------------------------
KVX_PLACEHOLDER(Fogf, (GLenum, GLfloat))
KVX_PLACEHOLDER(Fogfv, (GLenum, const GLfloat*))
KVX_PLACEHOLDER(Fogi, (GLenum, GLint))
KVX_PLACEHOLDER(Fogiv, (GLenum, const GLint*))

void __glInitFog(__GLContext*) {}
GLfloat __glFogFactor(__GLContext*, const __GLGenericVertex*) {
    return 1.0f; // no fog
}
void __glFogColorByDepth(__GLContext*, __GLFragment*, GLfloat) {}
void __glFogColorByFactor(__GLContext*, __GLFragment*, GLfloat) {}

// ---- placeholders until the software pixel paths land -------------------------------------------
KVX_PLACEHOLDER(CopyPixels, (GLint, GLint, GLsizei, GLsizei, GLenum))
KVX_PLACEHOLDER(DrawPixels, (GLsizei, GLsizei, GLenum, GLenum, const GLvoid*))

void __glGenericReadPixels(__GLContext*, GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, GLvoid*) {}
void __glGenericDrawPixels(__GLContext*, GLsizei, GLsizei, GLenum, GLenum, const GLvoid*) {}
void __glGenericCopyPixels(__GLContext*, GLint, GLint, GLsizei, GLsizei, GLenum) {}
void __glReadPixelRect(__GLContext*, GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, GLvoid*) {}

// ---- placeholders until the evaluators land -----------------------------------------------------
KVX_PLACEHOLDER(Map1d, (GLenum, GLdouble, GLdouble, GLint, GLint, const GLdouble*))
KVX_PLACEHOLDER(Map1f, (GLenum, GLfloat, GLfloat, GLint, GLint, const GLfloat*))
KVX_PLACEHOLDER(Map2d, (GLenum, GLdouble, GLdouble, GLint, GLint, GLdouble, GLdouble, GLint, GLint,
                        const GLdouble*))
KVX_PLACEHOLDER(Map2f, (GLenum, GLfloat, GLfloat, GLint, GLint, GLfloat, GLfloat, GLint, GLint,
                        const GLfloat*))
KVX_PLACEHOLDER(MapGrid1d, (GLint, GLdouble, GLdouble))
KVX_PLACEHOLDER(MapGrid1f, (GLint, GLfloat, GLfloat))
KVX_PLACEHOLDER(MapGrid2d, (GLint, GLdouble, GLdouble, GLint, GLdouble, GLdouble))
KVX_PLACEHOLDER(MapGrid2f, (GLint, GLfloat, GLfloat, GLint, GLfloat, GLfloat))
KVX_PLACEHOLDER(EvalCoord1d, (GLdouble))
KVX_PLACEHOLDER(EvalCoord1dv, (const GLdouble*))
KVX_PLACEHOLDER(EvalCoord1f, (GLfloat))
KVX_PLACEHOLDER(EvalCoord1fv, (const GLfloat*))
KVX_PLACEHOLDER(EvalCoord2d, (GLdouble, GLdouble))
KVX_PLACEHOLDER(EvalCoord2dv, (const GLdouble*))
KVX_PLACEHOLDER(EvalCoord2f, (GLfloat, GLfloat))
KVX_PLACEHOLDER(EvalCoord2fv, (const GLfloat*))
KVX_PLACEHOLDER(EvalMesh1, (GLenum, GLint, GLint))
KVX_PLACEHOLDER(EvalPoint1, (GLint))
KVX_PLACEHOLDER(EvalMesh2, (GLenum, GLint, GLint, GLint, GLint))
KVX_PLACEHOLDER(EvalPoint2, (GLint, GLint))

void __glInitEvaluators(__GLContext*) {}
void __glFreeEvaluators(__GLContext*) {}
void __glEvaluateMap1(__GLContext*, GLfloat) {}
void __glEvaluateMap2(__GLContext*, GLfloat, GLfloat) {}

// ---- placeholders until the vertex arrays land --------------------------------------------------
KVX_PLACEHOLDER(ArrayElement, (GLint))
KVX_PLACEHOLDER(DrawArrays, (GLenum, GLint, GLsizei))
KVX_PLACEHOLDER(DrawElements, (GLenum, GLsizei, GLenum, const GLvoid*))

void __glInitVertexArrayState(__GLContext*) {}
void __glSetArrayFetchProcs(__GLContext*) {}

// ---- per-object getters: placeholders until the areas whose objects they read land --------------
// Lights and materials.
void __glImmGetLightfv(GLenum, GLenum, GLfloat*) {}
void __glImmGetLightiv(GLenum, GLenum, GLint*) {}
void __glImmGetMaterialfv(GLenum, GLenum, GLfloat*) {}
void __glImmGetMaterialiv(GLenum, GLenum, GLint*) {}
// Evaluator maps.
void __glImmGetMapfv(GLenum, GLenum, GLfloat*) {}
void __glImmGetMapdv(GLenum, GLenum, GLdouble*) {}
void __glImmGetMapiv(GLenum, GLenum, GLint*) {}
