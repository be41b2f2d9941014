// Named placeholders for the state areas that later work builds: their procedure-table slots,
// their defaults and teardown, the state work other commands call, the procedures the context
// initialisation and the pickers install, and the per-object getters. Each does nothing (a
// getter writes nothing, as a failing query does) unless its comment says otherwise; the work
// named above each group replaces it.
#include "glstate/glstate.h"

#define KVX_PLACEHOLDER(Name, Params)                                                              \
    void __glImm##Name Params {}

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
// Evaluator maps.
void __glImmGetMapfv(GLenum, GLenum, GLfloat*) {}
void __glImmGetMapdv(GLenum, GLenum, GLdouble*) {}
void __glImmGetMapiv(GLenum, GLenum, GLint*) {}
