// Named placeholders for the state areas that later work builds: their procedure-table slots,
// their defaults and teardown, the state work other commands call, the procedures the context
// initialisation and the pickers install, and the per-object getters. Each does nothing (a
// getter writes nothing, as a failing query does) unless its comment says otherwise; the work
// named above each group replaces it.
#include "glstate/glstate.h"

#define KVX_PLACEHOLDER(Name, Params)                                                              \
    void __glImm##Name Params {}

// ---- placeholders until the current-attribute commands land ------------------------------------
KVX_PLACEHOLDER(Color3b, (GLbyte, GLbyte, GLbyte))
KVX_PLACEHOLDER(Color3bv, (const GLbyte*))
KVX_PLACEHOLDER(Color3d, (GLdouble, GLdouble, GLdouble))
KVX_PLACEHOLDER(Color3dv, (const GLdouble*))
KVX_PLACEHOLDER(Color3f, (GLfloat, GLfloat, GLfloat))
KVX_PLACEHOLDER(Color3fv, (const GLfloat*))
KVX_PLACEHOLDER(Color3i, (GLint, GLint, GLint))
KVX_PLACEHOLDER(Color3iv, (const GLint*))
KVX_PLACEHOLDER(Color3s, (GLshort, GLshort, GLshort))
KVX_PLACEHOLDER(Color3sv, (const GLshort*))
KVX_PLACEHOLDER(Color3ub, (GLubyte, GLubyte, GLubyte))
KVX_PLACEHOLDER(Color3ubv, (const GLubyte*))
KVX_PLACEHOLDER(Color3ui, (GLuint, GLuint, GLuint))
KVX_PLACEHOLDER(Color3uiv, (const GLuint*))
KVX_PLACEHOLDER(Color3us, (GLushort, GLushort, GLushort))
KVX_PLACEHOLDER(Color3usv, (const GLushort*))
KVX_PLACEHOLDER(Color4b, (GLbyte, GLbyte, GLbyte, GLbyte))
KVX_PLACEHOLDER(Color4bv, (const GLbyte*))
KVX_PLACEHOLDER(Color4d, (GLdouble, GLdouble, GLdouble, GLdouble))
KVX_PLACEHOLDER(Color4dv, (const GLdouble*))
KVX_PLACEHOLDER(Color4f, (GLfloat, GLfloat, GLfloat, GLfloat))
KVX_PLACEHOLDER(Color4fv, (const GLfloat*))
KVX_PLACEHOLDER(Color4i, (GLint, GLint, GLint, GLint))
KVX_PLACEHOLDER(Color4iv, (const GLint*))
KVX_PLACEHOLDER(Color4s, (GLshort, GLshort, GLshort, GLshort))
KVX_PLACEHOLDER(Color4sv, (const GLshort*))
KVX_PLACEHOLDER(Color4ub, (GLubyte, GLubyte, GLubyte, GLubyte))
KVX_PLACEHOLDER(Color4ubv, (const GLubyte*))
KVX_PLACEHOLDER(Color4ui, (GLuint, GLuint, GLuint, GLuint))
KVX_PLACEHOLDER(Color4uiv, (const GLuint*))
KVX_PLACEHOLDER(Color4us, (GLushort, GLushort, GLushort, GLushort))
KVX_PLACEHOLDER(Color4usv, (const GLushort*))
KVX_PLACEHOLDER(EdgeFlag, (GLboolean))
KVX_PLACEHOLDER(EdgeFlagv, (const GLboolean*))
KVX_PLACEHOLDER(Indexd, (GLdouble))
KVX_PLACEHOLDER(Indexdv, (const GLdouble*))
KVX_PLACEHOLDER(Indexf, (GLfloat))
KVX_PLACEHOLDER(Indexfv, (const GLfloat*))
KVX_PLACEHOLDER(Indexi, (GLint))
KVX_PLACEHOLDER(Indexiv, (const GLint*))
KVX_PLACEHOLDER(Indexs, (GLshort))
KVX_PLACEHOLDER(Indexsv, (const GLshort*))
KVX_PLACEHOLDER(Indexub, (GLubyte))
KVX_PLACEHOLDER(Indexubv, (const GLubyte*))
KVX_PLACEHOLDER(Normal3b, (GLbyte, GLbyte, GLbyte))
KVX_PLACEHOLDER(Normal3bv, (const GLbyte*))
KVX_PLACEHOLDER(Normal3d, (GLdouble, GLdouble, GLdouble))
KVX_PLACEHOLDER(Normal3dv, (const GLdouble*))
KVX_PLACEHOLDER(Normal3f, (GLfloat, GLfloat, GLfloat))
KVX_PLACEHOLDER(Normal3fv, (const GLfloat*))
KVX_PLACEHOLDER(Normal3i, (GLint, GLint, GLint))
KVX_PLACEHOLDER(Normal3iv, (const GLint*))
KVX_PLACEHOLDER(Normal3s, (GLshort, GLshort, GLshort))
KVX_PLACEHOLDER(Normal3sv, (const GLshort*))
KVX_PLACEHOLDER(TexCoord1d, (GLdouble))
KVX_PLACEHOLDER(TexCoord1dv, (const GLdouble*))
KVX_PLACEHOLDER(TexCoord1f, (GLfloat))
KVX_PLACEHOLDER(TexCoord1fv, (const GLfloat*))
KVX_PLACEHOLDER(TexCoord1i, (GLint))
KVX_PLACEHOLDER(TexCoord1iv, (const GLint*))
KVX_PLACEHOLDER(TexCoord1s, (GLshort))
KVX_PLACEHOLDER(TexCoord1sv, (const GLshort*))
KVX_PLACEHOLDER(TexCoord2d, (GLdouble, GLdouble))
KVX_PLACEHOLDER(TexCoord2dv, (const GLdouble*))
KVX_PLACEHOLDER(TexCoord2f, (GLfloat, GLfloat))
KVX_PLACEHOLDER(TexCoord2fv, (const GLfloat*))
KVX_PLACEHOLDER(TexCoord2i, (GLint, GLint))
KVX_PLACEHOLDER(TexCoord2iv, (const GLint*))
KVX_PLACEHOLDER(TexCoord2s, (GLshort, GLshort))
KVX_PLACEHOLDER(TexCoord2sv, (const GLshort*))
KVX_PLACEHOLDER(TexCoord3d, (GLdouble, GLdouble, GLdouble))
KVX_PLACEHOLDER(TexCoord3dv, (const GLdouble*))
KVX_PLACEHOLDER(TexCoord3f, (GLfloat, GLfloat, GLfloat))
KVX_PLACEHOLDER(TexCoord3fv, (const GLfloat*))
KVX_PLACEHOLDER(TexCoord3i, (GLint, GLint, GLint))
KVX_PLACEHOLDER(TexCoord3iv, (const GLint*))
KVX_PLACEHOLDER(TexCoord3s, (GLshort, GLshort, GLshort))
KVX_PLACEHOLDER(TexCoord3sv, (const GLshort*))
KVX_PLACEHOLDER(TexCoord4d, (GLdouble, GLdouble, GLdouble, GLdouble))
KVX_PLACEHOLDER(TexCoord4dv, (const GLdouble*))
KVX_PLACEHOLDER(TexCoord4f, (GLfloat, GLfloat, GLfloat, GLfloat))
KVX_PLACEHOLDER(TexCoord4fv, (const GLfloat*))
KVX_PLACEHOLDER(TexCoord4i, (GLint, GLint, GLint, GLint))
KVX_PLACEHOLDER(TexCoord4iv, (const GLint*))
KVX_PLACEHOLDER(TexCoord4s, (GLshort, GLshort, GLshort, GLshort))
KVX_PLACEHOLDER(TexCoord4sv, (const GLshort*))

// ---- placeholders until the generic vertices and the raster position land -----------------------
KVX_PLACEHOLDER(RasterPos2d, (GLdouble, GLdouble))
KVX_PLACEHOLDER(RasterPos2dv, (const GLdouble*))
KVX_PLACEHOLDER(RasterPos2f, (GLfloat, GLfloat))
KVX_PLACEHOLDER(RasterPos2fv, (const GLfloat*))
KVX_PLACEHOLDER(RasterPos2i, (GLint, GLint))
KVX_PLACEHOLDER(RasterPos2iv, (const GLint*))
KVX_PLACEHOLDER(RasterPos2s, (GLshort, GLshort))
KVX_PLACEHOLDER(RasterPos2sv, (const GLshort*))
KVX_PLACEHOLDER(RasterPos3d, (GLdouble, GLdouble, GLdouble))
KVX_PLACEHOLDER(RasterPos3dv, (const GLdouble*))
KVX_PLACEHOLDER(RasterPos3f, (GLfloat, GLfloat, GLfloat))
KVX_PLACEHOLDER(RasterPos3fv, (const GLfloat*))
KVX_PLACEHOLDER(RasterPos3i, (GLint, GLint, GLint))
KVX_PLACEHOLDER(RasterPos3iv, (const GLint*))
KVX_PLACEHOLDER(RasterPos3s, (GLshort, GLshort, GLshort))
KVX_PLACEHOLDER(RasterPos3sv, (const GLshort*))
KVX_PLACEHOLDER(RasterPos4d, (GLdouble, GLdouble, GLdouble, GLdouble))
KVX_PLACEHOLDER(RasterPos4dv, (const GLdouble*))
KVX_PLACEHOLDER(RasterPos4f, (GLfloat, GLfloat, GLfloat, GLfloat))
KVX_PLACEHOLDER(RasterPos4fv, (const GLfloat*))
KVX_PLACEHOLDER(RasterPos4i, (GLint, GLint, GLint, GLint))
KVX_PLACEHOLDER(RasterPos4iv, (const GLint*))
KVX_PLACEHOLDER(RasterPos4s, (GLshort, GLshort, GLshort, GLshort))
KVX_PLACEHOLDER(RasterPos4sv, (const GLshort*))
KVX_PLACEHOLDER(Vertex2f, (GLfloat, GLfloat))
KVX_PLACEHOLDER(Vertex3f, (GLfloat, GLfloat, GLfloat))
KVX_PLACEHOLDER(Vertex4f, (GLfloat, GLfloat, GLfloat, GLfloat))

void __glInitVertexSlots(__GLContext*) {}
void __glSubmitVertex2(__GLContext*, __GLGenericVertex*, const GLfloat*) {}
void __glSubmitVertex3(__GLContext*, __GLGenericVertex*, const GLfloat*) {}
void __glSubmitVertex4(__GLContext*, __GLGenericVertex*, const GLfloat*) {}
void __glCompleteVertex2(__GLContext*, __GLGenericVertex*, GLuint) {}
void __glCompleteVertex3(__GLContext*, __GLGenericVertex*, GLuint) {}
void __glCompleteVertex4(__GLContext*, __GLGenericVertex*, GLuint) {}
void __glCompleteVertexWindow(__GLContext*, __GLGenericVertex*, GLuint) {}
void __glEndPrimitive(__GLContext*) {}
void __glPointVertex2(__GLContext*, __GLGenericVertex*, const GLfloat*) {}
void __glPointVertex3(__GLContext*, __GLGenericVertex*, const GLfloat*) {}
void __glPointVertex4(__GLContext*, __GLGenericVertex*, const GLfloat*) {}
void __glPointVertex2Plain(__GLContext*, __GLGenericVertex*, const GLfloat*) {}
void __glPointVertex3Plain(__GLContext*, __GLGenericVertex*, const GLfloat*) {}
void __glPointVertex4Plain(__GLContext*, __GLGenericVertex*, const GLfloat*) {}
void __glPointVertex2Lit(__GLContext*, __GLGenericVertex*, const GLfloat*) {}
void __glPointVertex3Lit(__GLContext*, __GLGenericVertex*, const GLfloat*) {}
void __glPickColorProc(__GLContext*) {}

// ---- placeholders until the matrices, viewport and clip state land ------------------------------
KVX_PLACEHOLDER(ClipPlane, (GLenum, const GLdouble*))
KVX_PLACEHOLDER(Scissor, (GLint, GLint, GLsizei, GLsizei))
KVX_PLACEHOLDER(DepthRange, (GLclampd, GLclampd))
KVX_PLACEHOLDER(Frustum, (GLdouble, GLdouble, GLdouble, GLdouble, GLdouble, GLdouble))
KVX_PLACEHOLDER(LoadIdentity, ())
KVX_PLACEHOLDER(LoadMatrixf, (const GLfloat*))
KVX_PLACEHOLDER(LoadMatrixd, (const GLdouble*))
KVX_PLACEHOLDER(MatrixMode, (GLenum))
KVX_PLACEHOLDER(MultMatrixf, (const GLfloat*))
KVX_PLACEHOLDER(MultMatrixd, (const GLdouble*))
KVX_PLACEHOLDER(Ortho, (GLdouble, GLdouble, GLdouble, GLdouble, GLdouble, GLdouble))
KVX_PLACEHOLDER(PopMatrix, ())
KVX_PLACEHOLDER(PushMatrix, ())
KVX_PLACEHOLDER(Rotated, (GLdouble, GLdouble, GLdouble, GLdouble))
KVX_PLACEHOLDER(Rotatef, (GLfloat, GLfloat, GLfloat, GLfloat))
KVX_PLACEHOLDER(Scaled, (GLdouble, GLdouble, GLdouble))
KVX_PLACEHOLDER(Scalef, (GLfloat, GLfloat, GLfloat))
KVX_PLACEHOLDER(Translated, (GLdouble, GLdouble, GLdouble))
KVX_PLACEHOLDER(Translatef, (GLfloat, GLfloat, GLfloat))
KVX_PLACEHOLDER(Viewport, (GLint, GLint, GLsizei, GLsizei))

// Points each stack top at the stack's first entry so that the stack queries read a defined
// (zeroed) entry; the identity entries, their classification, the depth range and the frustum
// planes come with the transform defaults.
void __glInitTransform(__GLContext* gc) {
    gc->modelviewTop = &gc->modelviewStack[0];
    gc->projectionTop = &gc->projectionStack[0];
    gc->textureTop = &gc->textureStack[0];
}
void __glComputeClipBox(__GLContext*) {}
void __glClassifyMatrix(__GLContext*, __GLMatrix*) {}

// ---- placeholders until the point, line and polygon commands land -------------------------------
KVX_PLACEHOLDER(CullFace, (GLenum))
KVX_PLACEHOLDER(FrontFace, (GLenum))
KVX_PLACEHOLDER(LineStipple, (GLint, GLushort))
KVX_PLACEHOLDER(LineWidth, (GLfloat))
KVX_PLACEHOLDER(PointSize, (GLfloat))
KVX_PLACEHOLDER(PolygonMode, (GLenum, GLenum))
KVX_PLACEHOLDER(PolygonStipple, (const GLubyte*))
KVX_PLACEHOLDER(PolygonOffset, (GLfloat, GLfloat))
KVX_PLACEHOLDER(PointParameterfEXT, (GLenum, GLfloat))
KVX_PLACEHOLDER(PointParameterfvEXT, (GLenum, const GLfloat*))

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
void __glPickLightingProcs(__GLContext*) {}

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

// ---- placeholders until texture parameters, environment and generation land ---------------------
KVX_PLACEHOLDER(TexParameterf, (GLenum, GLenum, GLfloat))
KVX_PLACEHOLDER(TexParameterfv, (GLenum, GLenum, const GLfloat*))
KVX_PLACEHOLDER(TexParameteri, (GLenum, GLenum, GLint))
KVX_PLACEHOLDER(TexParameteriv, (GLenum, GLenum, const GLint*))
KVX_PLACEHOLDER(TexEnvf, (GLenum, GLenum, GLfloat))
KVX_PLACEHOLDER(TexEnvfv, (GLenum, GLenum, const GLfloat*))
KVX_PLACEHOLDER(TexEnvi, (GLenum, GLenum, GLint))
KVX_PLACEHOLDER(TexEnviv, (GLenum, GLenum, const GLint*))
KVX_PLACEHOLDER(TexGend, (GLenum, GLenum, GLdouble))
KVX_PLACEHOLDER(TexGendv, (GLenum, GLenum, const GLdouble*))
KVX_PLACEHOLDER(TexGenf, (GLenum, GLenum, GLfloat))
KVX_PLACEHOLDER(TexGenfv, (GLenum, GLenum, const GLfloat*))
KVX_PLACEHOLDER(TexGeni, (GLenum, GLenum, GLint))
KVX_PLACEHOLDER(TexGeniv, (GLenum, GLenum, const GLint*))

void __glSwTexGenEyeLinearST(__GLContext*, __GLGenericVertex*) {}
void __glSwTexGenObjectLinearST(__GLContext*, __GLGenericVertex*) {}
void __glSwTexGenSphereMapST(__GLContext*, __GLGenericVertex*) {}
void __glSwTexGen(__GLContext*, __GLGenericVertex*) {}
void __glSwTexMatrixOnly(__GLContext*, __GLGenericVertex*) {}

// ---- placeholders until texture objects and names land ------------------------------------------
KVX_PLACEHOLDER(BindTexture, (GLenum, GLuint))
KVX_PLACEHOLDER(PrioritizeTextures, (GLsizei, const GLuint*, const GLclampf*))

void __glInitContextTextureState(__GLContext*) {}
void __glFreeContextTextureState(__GLContext*) {}
void __glBindTextureObject(__GLContext*, GLint, GLuint) {}

// ---- placeholders until texture levels and images land ------------------------------------------
KVX_PLACEHOLDER(TexImage1D, (GLenum, GLint, GLint, GLsizei, GLint, GLenum, GLenum, const GLvoid*))
KVX_PLACEHOLDER(TexImage2D,
                (GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const GLvoid*))
KVX_PLACEHOLDER(TexSubImage1D, (GLenum, GLint, GLint, GLsizei, GLenum, GLenum, const GLvoid*))
KVX_PLACEHOLDER(TexSubImage2D,
                (GLenum, GLint, GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, const GLvoid*))
KVX_PLACEHOLDER(CopyTexImage1D, (GLenum, GLint, GLenum, GLint, GLint, GLsizei, GLint))
KVX_PLACEHOLDER(CopyTexImage2D, (GLenum, GLint, GLenum, GLint, GLint, GLsizei, GLsizei, GLint))
KVX_PLACEHOLDER(CopyTexSubImage1D, (GLenum, GLint, GLint, GLint, GLint, GLsizei))
KVX_PLACEHOLDER(CopyTexSubImage2D, (GLenum, GLint, GLint, GLint, GLint, GLint, GLsizei, GLsizei))

// No level can hold an image until texture images land, so no target is complete.
GLboolean __glIsTargetTextureComplete(__GLContext*, GLenum) {
    return GL_FALSE;
}

// ---- placeholders until the pixel state commands land -------------------------------------------
KVX_PLACEHOLDER(PixelZoom, (GLfloat, GLfloat))
KVX_PLACEHOLDER(PixelTransferf, (GLenum, GLfloat))
KVX_PLACEHOLDER(PixelTransferi, (GLenum, GLint))
KVX_PLACEHOLDER(PixelMapfv, (GLenum, GLint, const GLfloat*))
KVX_PLACEHOLDER(PixelMapuiv, (GLenum, GLint, const GLuint*))
KVX_PLACEHOLDER(PixelMapusv, (GLenum, GLint, const GLushort*))
KVX_PLACEHOLDER(ReadBuffer, (GLenum))

void __glInitPixelState(__GLContext*) {}

// ---- placeholders until the software pixel paths land -------------------------------------------
KVX_PLACEHOLDER(CopyPixels, (GLint, GLint, GLsizei, GLsizei, GLenum))
KVX_PLACEHOLDER(DrawPixels, (GLsizei, GLsizei, GLenum, GLenum, const GLvoid*))

void __glGenericReadPixels(__GLContext*, GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, GLvoid*) {}
void __glGenericDrawPixels(__GLContext*, GLsizei, GLsizei, GLenum, GLenum, const GLvoid*) {}
void __glGenericCopyPixels(__GLContext*, GLint, GLint, GLsizei, GLsizei, GLenum) {}
void __glReadPixelRect(__GLContext*, GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, GLvoid*) {}

// ---- placeholders until texture palettes and colour tables land ---------------------------------
KVX_PLACEHOLDER(ColorTableEXT, (GLenum, GLenum, GLsizei, GLenum, GLenum, const GLvoid*, GLint))
KVX_PLACEHOLDER(ColorSubTableEXT, (GLenum, GLsizei, GLsizei, GLenum, GLenum, const GLvoid*, GLint))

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
// Texture environment, generation, parameters, levels and images; pixel maps.
void __glImmGetTexEnvfv(GLenum, GLenum, GLfloat*) {}
void __glImmGetTexEnviv(GLenum, GLenum, GLint*) {}
void __glImmGetTexGenfv(GLenum, GLenum, GLfloat*) {}
void __glImmGetTexGendv(GLenum, GLenum, GLdouble*) {}
void __glImmGetTexGeniv(GLenum, GLenum, GLint*) {}
void __glImmGetTexParameterfv(GLenum, GLenum, GLfloat*) {}
void __glImmGetTexParameteriv(GLenum, GLenum, GLint*) {}
void __glImmGetTexLevelParameterfv(GLenum, GLint, GLenum, GLfloat*) {}
void __glImmGetTexLevelParameteriv(GLenum, GLint, GLenum, GLint*) {}
void __glImmGetTexImage(GLenum, GLint, GLenum, GLenum, GLvoid*) {}
void __glImmGetPixelMapfv(GLenum, GLfloat*) {}
void __glImmGetPixelMapuiv(GLenum, GLuint*) {}
void __glImmGetPixelMapusv(GLenum, GLushort*) {}
// Clip planes and the polygon stipple.
void __glImmGetClipPlane(GLenum, GLdouble*) {}
void __glImmGetPolygonStipple(GLubyte*) {}
// Lights and materials.
void __glImmGetLightfv(GLenum, GLenum, GLfloat*) {}
void __glImmGetLightiv(GLenum, GLenum, GLint*) {}
void __glImmGetMaterialfv(GLenum, GLenum, GLfloat*) {}
void __glImmGetMaterialiv(GLenum, GLenum, GLint*) {}
// Evaluator maps.
void __glImmGetMapfv(GLenum, GLenum, GLfloat*) {}
void __glImmGetMapdv(GLenum, GLenum, GLdouble*) {}
void __glImmGetMapiv(GLenum, GLenum, GLint*) {}
