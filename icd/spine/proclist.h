// The one ordered list of the 263 commands of the procedure table `__GLProcTable`: OpenGL 1.1
// order with the list-management commands, the queries and the client-side commands left out,
// then the six extension commands. Every glVertex form reaches one of the three Vertex slots
// (the client entries convert). X(Name, Result, (parameter types)) per slot, slot 0 first;
// the table type, its slot names and every instance are produced from it.
#pragma once

// Calls the macro passed as X once per entry, so one table yields declarations, slots or instances
// that cannot drift apart in name or signature. In immediate.h, X(Begin, void, (GLenum)) becomes
// void __glImmBegin (GLenum); in this way. An entry's position is its slot number, so inserting,
// removing or moving one renumbers all that follow and outdates the range comments. Parameter
// lists stay in parentheses so that their commas do not split X's arguments. Each line but the
// last needs its trailing backslash, and notes inside must be block comments, because a // comment
// would swallow the continued lines after it.
#define KVX_GL_PROC_LIST(X)                                                                        \
    /* 0-4 */                                                                                      \
    X(CallList, void, (GLuint))                                                                    \
    X(CallLists, void, (GLsizei, GLenum, const GLvoid*))                                           \
    X(ListBase, void, (GLuint))                                                                    \
    X(Begin, void, (GLenum))                                                                       \
    X(Bitmap, void, (GLsizei, GLsizei, GLfloat, GLfloat, GLfloat, GLfloat, const GLubyte*))        \
    /* 5-20 */                                                                                     \
    X(Color3b, void, (GLbyte, GLbyte, GLbyte))                                                     \
    X(Color3bv, void, (const GLbyte*))                                                             \
    X(Color3d, void, (GLdouble, GLdouble, GLdouble))                                               \
    X(Color3dv, void, (const GLdouble*))                                                           \
    X(Color3f, void, (GLfloat, GLfloat, GLfloat))                                                  \
    X(Color3fv, void, (const GLfloat*))                                                            \
    X(Color3i, void, (GLint, GLint, GLint))                                                        \
    X(Color3iv, void, (const GLint*))                                                              \
    X(Color3s, void, (GLshort, GLshort, GLshort))                                                  \
    X(Color3sv, void, (const GLshort*))                                                            \
    X(Color3ub, void, (GLubyte, GLubyte, GLubyte))                                                 \
    X(Color3ubv, void, (const GLubyte*))                                                           \
    X(Color3ui, void, (GLuint, GLuint, GLuint))                                                    \
    X(Color3uiv, void, (const GLuint*))                                                            \
    X(Color3us, void, (GLushort, GLushort, GLushort))                                              \
    X(Color3usv, void, (const GLushort*))                                                          \
    /* 21-36 */                                                                                    \
    X(Color4b, void, (GLbyte, GLbyte, GLbyte, GLbyte))                                             \
    X(Color4bv, void, (const GLbyte*))                                                             \
    X(Color4d, void, (GLdouble, GLdouble, GLdouble, GLdouble))                                     \
    X(Color4dv, void, (const GLdouble*))                                                           \
    X(Color4f, void, (GLfloat, GLfloat, GLfloat, GLfloat))                                         \
    X(Color4fv, void, (const GLfloat*))                                                            \
    X(Color4i, void, (GLint, GLint, GLint, GLint))                                                 \
    X(Color4iv, void, (const GLint*))                                                              \
    X(Color4s, void, (GLshort, GLshort, GLshort, GLshort))                                         \
    X(Color4sv, void, (const GLshort*))                                                            \
    X(Color4ub, void, (GLubyte, GLubyte, GLubyte, GLubyte))                                        \
    X(Color4ubv, void, (const GLubyte*))                                                           \
    X(Color4ui, void, (GLuint, GLuint, GLuint, GLuint))                                            \
    X(Color4uiv, void, (const GLuint*))                                                            \
    X(Color4us, void, (GLushort, GLushort, GLushort, GLushort))                                    \
    X(Color4usv, void, (const GLushort*))                                                          \
    /* 37-39 */                                                                                    \
    X(EdgeFlag, void, (GLboolean))                                                                 \
    X(EdgeFlagv, void, (const GLboolean*))                                                         \
    X(End, void, ())                                                                               \
    /* 40-49 */                                                                                    \
    X(Indexd, void, (GLdouble))                                                                    \
    X(Indexdv, void, (const GLdouble*))                                                            \
    X(Indexf, void, (GLfloat))                                                                     \
    X(Indexfv, void, (const GLfloat*))                                                             \
    X(Indexi, void, (GLint))                                                                       \
    X(Indexiv, void, (const GLint*))                                                               \
    X(Indexs, void, (GLshort))                                                                     \
    X(Indexsv, void, (const GLshort*))                                                             \
    X(Indexub, void, (GLubyte))                                                                    \
    X(Indexubv, void, (const GLubyte*))                                                            \
    /* 50-59 */                                                                                    \
    X(Normal3b, void, (GLbyte, GLbyte, GLbyte))                                                    \
    X(Normal3bv, void, (const GLbyte*))                                                            \
    X(Normal3d, void, (GLdouble, GLdouble, GLdouble))                                              \
    X(Normal3dv, void, (const GLdouble*))                                                          \
    X(Normal3f, void, (GLfloat, GLfloat, GLfloat))                                                 \
    X(Normal3fv, void, (const GLfloat*))                                                           \
    X(Normal3i, void, (GLint, GLint, GLint))                                                       \
    X(Normal3iv, void, (const GLint*))                                                             \
    X(Normal3s, void, (GLshort, GLshort, GLshort))                                                 \
    X(Normal3sv, void, (const GLshort*))                                                           \
    /* 60-83 */                                                                                    \
    X(RasterPos2d, void, (GLdouble, GLdouble))                                                     \
    X(RasterPos2dv, void, (const GLdouble*))                                                       \
    X(RasterPos2f, void, (GLfloat, GLfloat))                                                       \
    X(RasterPos2fv, void, (const GLfloat*))                                                        \
    X(RasterPos2i, void, (GLint, GLint))                                                           \
    X(RasterPos2iv, void, (const GLint*))                                                          \
    X(RasterPos2s, void, (GLshort, GLshort))                                                       \
    X(RasterPos2sv, void, (const GLshort*))                                                        \
    X(RasterPos3d, void, (GLdouble, GLdouble, GLdouble))                                           \
    X(RasterPos3dv, void, (const GLdouble*))                                                       \
    X(RasterPos3f, void, (GLfloat, GLfloat, GLfloat))                                              \
    X(RasterPos3fv, void, (const GLfloat*))                                                        \
    X(RasterPos3i, void, (GLint, GLint, GLint))                                                    \
    X(RasterPos3iv, void, (const GLint*))                                                          \
    X(RasterPos3s, void, (GLshort, GLshort, GLshort))                                              \
    X(RasterPos3sv, void, (const GLshort*))                                                        \
    X(RasterPos4d, void, (GLdouble, GLdouble, GLdouble, GLdouble))                                 \
    X(RasterPos4dv, void, (const GLdouble*))                                                       \
    X(RasterPos4f, void, (GLfloat, GLfloat, GLfloat, GLfloat))                                     \
    X(RasterPos4fv, void, (const GLfloat*))                                                        \
    X(RasterPos4i, void, (GLint, GLint, GLint, GLint))                                             \
    X(RasterPos4iv, void, (const GLint*))                                                          \
    X(RasterPos4s, void, (GLshort, GLshort, GLshort, GLshort))                                     \
    X(RasterPos4sv, void, (const GLshort*))                                                        \
    /* 84-91 */                                                                                    \
    X(Rectd, void, (GLdouble, GLdouble, GLdouble, GLdouble))                                       \
    X(Rectdv, void, (const GLdouble*, const GLdouble*))                                            \
    X(Rectf, void, (GLfloat, GLfloat, GLfloat, GLfloat))                                           \
    X(Rectfv, void, (const GLfloat*, const GLfloat*))                                              \
    X(Recti, void, (GLint, GLint, GLint, GLint))                                                   \
    X(Rectiv, void, (const GLint*, const GLint*))                                                  \
    X(Rects, void, (GLshort, GLshort, GLshort, GLshort))                                           \
    X(Rectsv, void, (const GLshort*, const GLshort*))                                              \
    /* 92-123 */                                                                                   \
    X(TexCoord1d, void, (GLdouble))                                                                \
    X(TexCoord1dv, void, (const GLdouble*))                                                        \
    X(TexCoord1f, void, (GLfloat))                                                                 \
    X(TexCoord1fv, void, (const GLfloat*))                                                         \
    X(TexCoord1i, void, (GLint))                                                                   \
    X(TexCoord1iv, void, (const GLint*))                                                           \
    X(TexCoord1s, void, (GLshort))                                                                 \
    X(TexCoord1sv, void, (const GLshort*))                                                         \
    X(TexCoord2d, void, (GLdouble, GLdouble))                                                      \
    X(TexCoord2dv, void, (const GLdouble*))                                                        \
    X(TexCoord2f, void, (GLfloat, GLfloat))                                                        \
    X(TexCoord2fv, void, (const GLfloat*))                                                         \
    X(TexCoord2i, void, (GLint, GLint))                                                            \
    X(TexCoord2iv, void, (const GLint*))                                                           \
    X(TexCoord2s, void, (GLshort, GLshort))                                                        \
    X(TexCoord2sv, void, (const GLshort*))                                                         \
    X(TexCoord3d, void, (GLdouble, GLdouble, GLdouble))                                            \
    X(TexCoord3dv, void, (const GLdouble*))                                                        \
    X(TexCoord3f, void, (GLfloat, GLfloat, GLfloat))                                               \
    X(TexCoord3fv, void, (const GLfloat*))                                                         \
    X(TexCoord3i, void, (GLint, GLint, GLint))                                                     \
    X(TexCoord3iv, void, (const GLint*))                                                           \
    X(TexCoord3s, void, (GLshort, GLshort, GLshort))                                               \
    X(TexCoord3sv, void, (const GLshort*))                                                         \
    X(TexCoord4d, void, (GLdouble, GLdouble, GLdouble, GLdouble))                                  \
    X(TexCoord4dv, void, (const GLdouble*))                                                        \
    X(TexCoord4f, void, (GLfloat, GLfloat, GLfloat, GLfloat))                                      \
    X(TexCoord4fv, void, (const GLfloat*))                                                         \
    X(TexCoord4i, void, (GLint, GLint, GLint, GLint))                                              \
    X(TexCoord4iv, void, (const GLint*))                                                           \
    X(TexCoord4s, void, (GLshort, GLshort, GLshort, GLshort))                                      \
    X(TexCoord4sv, void, (const GLshort*))                                                         \
    /* 124-126 */                                                                                  \
    X(Vertex2f, void, (GLfloat, GLfloat))                                                          \
    X(Vertex3f, void, (GLfloat, GLfloat, GLfloat))                                                 \
    X(Vertex4f, void, (GLfloat, GLfloat, GLfloat, GLfloat))                                        \
    /* 127-135 */                                                                                  \
    X(ClipPlane, void, (GLenum, const GLdouble*))                                                  \
    X(ColorMaterial, void, (GLenum, GLenum))                                                       \
    X(CullFace, void, (GLenum))                                                                    \
    X(Fogf, void, (GLenum, GLfloat))                                                               \
    X(Fogfv, void, (GLenum, const GLfloat*))                                                       \
    X(Fogi, void, (GLenum, GLint))                                                                 \
    X(Fogiv, void, (GLenum, const GLint*))                                                         \
    X(FrontFace, void, (GLenum))                                                                   \
    X(Hint, void, (GLenum, GLenum))                                                                \
    /* 136-145 */                                                                                  \
    X(Lightf, void, (GLenum, GLenum, GLfloat))                                                     \
    X(Lightfv, void, (GLenum, GLenum, const GLfloat*))                                             \
    X(Lighti, void, (GLenum, GLenum, GLint))                                                       \
    X(Lightiv, void, (GLenum, GLenum, const GLint*))                                               \
    X(LightModelf, void, (GLenum, GLfloat))                                                        \
    X(LightModelfv, void, (GLenum, const GLfloat*))                                                \
    X(LightModeli, void, (GLenum, GLint))                                                          \
    X(LightModeliv, void, (GLenum, const GLint*))                                                  \
    X(LineStipple, void, (GLint, GLushort))                                                        \
    X(LineWidth, void, (GLfloat))                                                                  \
    /* 146-154 */                                                                                  \
    X(Materialf, void, (GLenum, GLenum, GLfloat))                                                  \
    X(Materialfv, void, (GLenum, GLenum, const GLfloat*))                                          \
    X(Materiali, void, (GLenum, GLenum, GLint))                                                    \
    X(Materialiv, void, (GLenum, GLenum, const GLint*))                                            \
    X(PointSize, void, (GLfloat))                                                                  \
    X(PolygonMode, void, (GLenum, GLenum))                                                         \
    X(PolygonStipple, void, (const GLubyte*))                                                      \
    X(Scissor, void, (GLint, GLint, GLsizei, GLsizei))                                             \
    X(ShadeModel, void, (GLenum))                                                                  \
    /* 155-170 */                                                                                  \
    X(TexParameterf, void, (GLenum, GLenum, GLfloat))                                              \
    X(TexParameterfv, void, (GLenum, GLenum, const GLfloat*))                                      \
    X(TexParameteri, void, (GLenum, GLenum, GLint))                                                \
    X(TexParameteriv, void, (GLenum, GLenum, const GLint*))                                        \
    X(TexImage1D, void, (GLenum, GLint, GLint, GLsizei, GLint, GLenum, GLenum, const GLvoid*))     \
    X(TexImage2D, void,                                                                            \
      (GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const GLvoid*))              \
    X(TexEnvf, void, (GLenum, GLenum, GLfloat))                                                    \
    X(TexEnvfv, void, (GLenum, GLenum, const GLfloat*))                                            \
    X(TexEnvi, void, (GLenum, GLenum, GLint))                                                      \
    X(TexEnviv, void, (GLenum, GLenum, const GLint*))                                              \
    X(TexGend, void, (GLenum, GLenum, GLdouble))                                                   \
    X(TexGendv, void, (GLenum, GLenum, const GLdouble*))                                           \
    X(TexGenf, void, (GLenum, GLenum, GLfloat))                                                    \
    X(TexGenfv, void, (GLenum, GLenum, const GLfloat*))                                            \
    X(TexGeni, void, (GLenum, GLenum, GLint))                                                      \
    X(TexGeniv, void, (GLenum, GLenum, const GLint*))                                              \
    /* 171-175 */                                                                                  \
    X(InitNames, void, ())                                                                         \
    X(LoadName, void, (GLuint))                                                                    \
    X(PassThrough, void, (GLfloat))                                                                \
    X(PopName, void, ())                                                                           \
    X(PushName, void, (GLuint))                                                                    \
    /* 176-186 */                                                                                  \
    X(DrawBuffer, void, (GLenum))                                                                  \
    X(Clear, void, (GLbitfield))                                                                   \
    X(ClearAccum, void, (GLfloat, GLfloat, GLfloat, GLfloat))                                      \
    X(ClearIndex, void, (GLfloat))                                                                 \
    X(ClearColor, void, (GLclampf, GLclampf, GLclampf, GLclampf))                                  \
    X(ClearStencil, void, (GLint))                                                                 \
    X(ClearDepth, void, (GLclampd))                                                                \
    X(StencilMask, void, (GLuint))                                                                 \
    X(ColorMask, void, (GLboolean, GLboolean, GLboolean, GLboolean))                               \
    X(DepthMask, void, (GLboolean))                                                                \
    X(IndexMask, void, (GLuint))                                                                   \
    /* 187-191 */                                                                                  \
    X(Accum, void, (GLenum, GLfloat))                                                              \
    X(Disable, void, (GLenum))                                                                     \
    X(Enable, void, (GLenum))                                                                      \
    X(PopAttrib, void, ())                                                                         \
    X(PushAttrib, void, (GLbitfield))                                                              \
    /* 192-199 */                                                                                  \
    X(Map1d, void, (GLenum, GLdouble, GLdouble, GLint, GLint, const GLdouble*))                    \
    X(Map1f, void, (GLenum, GLfloat, GLfloat, GLint, GLint, const GLfloat*))                       \
    X(Map2d, void,                                                                                 \
      (GLenum, GLdouble, GLdouble, GLint, GLint, GLdouble, GLdouble, GLint, GLint,                 \
       const GLdouble*))                                                                           \
    X(Map2f, void,                                                                                 \
      (GLenum, GLfloat, GLfloat, GLint, GLint, GLfloat, GLfloat, GLint, GLint, const GLfloat*))    \
    X(MapGrid1d, void, (GLint, GLdouble, GLdouble))                                                \
    X(MapGrid1f, void, (GLint, GLfloat, GLfloat))                                                  \
    X(MapGrid2d, void, (GLint, GLdouble, GLdouble, GLint, GLdouble, GLdouble))                     \
    X(MapGrid2f, void, (GLint, GLfloat, GLfloat, GLint, GLfloat, GLfloat))                         \
    /* 200-211 */                                                                                  \
    X(EvalCoord1d, void, (GLdouble))                                                               \
    X(EvalCoord1dv, void, (const GLdouble*))                                                       \
    X(EvalCoord1f, void, (GLfloat))                                                                \
    X(EvalCoord1fv, void, (const GLfloat*))                                                        \
    X(EvalCoord2d, void, (GLdouble, GLdouble))                                                     \
    X(EvalCoord2dv, void, (const GLdouble*))                                                       \
    X(EvalCoord2f, void, (GLfloat, GLfloat))                                                       \
    X(EvalCoord2fv, void, (const GLfloat*))                                                        \
    X(EvalMesh1, void, (GLenum, GLint, GLint))                                                     \
    X(EvalPoint1, void, (GLint))                                                                   \
    X(EvalMesh2, void, (GLenum, GLint, GLint, GLint, GLint))                                       \
    X(EvalPoint2, void, (GLint, GLint))                                                            \
    /* 212-217 */                                                                                  \
    X(AlphaFunc, void, (GLenum, GLclampf))                                                         \
    X(BlendFunc, void, (GLenum, GLenum))                                                           \
    X(LogicOp, void, (GLenum))                                                                     \
    X(StencilFunc, void, (GLenum, GLint, GLuint))                                                  \
    X(StencilOp, void, (GLenum, GLenum, GLenum))                                                   \
    X(DepthFunc, void, (GLenum))                                                                   \
    /* 218-226 */                                                                                  \
    X(PixelZoom, void, (GLfloat, GLfloat))                                                         \
    X(PixelTransferf, void, (GLenum, GLfloat))                                                     \
    X(PixelTransferi, void, (GLenum, GLint))                                                       \
    X(PixelMapfv, void, (GLenum, GLint, const GLfloat*))                                           \
    X(PixelMapuiv, void, (GLenum, GLint, const GLuint*))                                           \
    X(PixelMapusv, void, (GLenum, GLint, const GLushort*))                                         \
    X(ReadBuffer, void, (GLenum))                                                                  \
    X(CopyPixels, void, (GLint, GLint, GLsizei, GLsizei, GLenum))                                  \
    X(DrawPixels, void, (GLsizei, GLsizei, GLenum, GLenum, const GLvoid*))                         \
    /* 227-244 */                                                                                  \
    X(DepthRange, void, (GLclampd, GLclampd))                                                      \
    X(Frustum, void, (GLdouble, GLdouble, GLdouble, GLdouble, GLdouble, GLdouble))                 \
    X(LoadIdentity, void, ())                                                                      \
    X(LoadMatrixf, void, (const GLfloat*))                                                         \
    X(LoadMatrixd, void, (const GLdouble*))                                                        \
    X(MatrixMode, void, (GLenum))                                                                  \
    X(MultMatrixf, void, (const GLfloat*))                                                         \
    X(MultMatrixd, void, (const GLdouble*))                                                        \
    X(Ortho, void, (GLdouble, GLdouble, GLdouble, GLdouble, GLdouble, GLdouble))                   \
    X(PopMatrix, void, ())                                                                         \
    X(PushMatrix, void, ())                                                                        \
    X(Rotated, void, (GLdouble, GLdouble, GLdouble, GLdouble))                                     \
    X(Rotatef, void, (GLfloat, GLfloat, GLfloat, GLfloat))                                         \
    X(Scaled, void, (GLdouble, GLdouble, GLdouble))                                                \
    X(Scalef, void, (GLfloat, GLfloat, GLfloat))                                                   \
    X(Translated, void, (GLdouble, GLdouble, GLdouble))                                            \
    X(Translatef, void, (GLfloat, GLfloat, GLfloat))                                               \
    X(Viewport, void, (GLint, GLint, GLsizei, GLsizei))                                            \
    /* 245-248 */                                                                                  \
    X(PolygonOffset, void, (GLfloat, GLfloat))                                                     \
    X(ArrayElement, void, (GLint))                                                                 \
    X(DrawArrays, void, (GLenum, GLint, GLsizei))                                                  \
    X(DrawElements, void, (GLenum, GLsizei, GLenum, const GLvoid*))                                \
    /* 249-256 */                                                                                  \
    X(TexSubImage1D, void, (GLenum, GLint, GLint, GLsizei, GLenum, GLenum, const GLvoid*))         \
    X(TexSubImage2D, void,                                                                         \
      (GLenum, GLint, GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, const GLvoid*))              \
    X(CopyTexImage1D, void, (GLenum, GLint, GLenum, GLint, GLint, GLsizei, GLint))                 \
    X(CopyTexImage2D, void, (GLenum, GLint, GLenum, GLint, GLint, GLsizei, GLsizei, GLint))        \
    X(CopyTexSubImage1D, void, (GLenum, GLint, GLint, GLint, GLint, GLsizei))                      \
    X(CopyTexSubImage2D, void, (GLenum, GLint, GLint, GLint, GLint, GLint, GLsizei, GLsizei))      \
    X(BindTexture, void, (GLenum, GLuint))                                                         \
    X(PrioritizeTextures, void, (GLsizei, const GLuint*, const GLclampf*))                         \
    /* 257-262: extensions; the colour-table commands take a last "already packed" flag, 1 from */ \
    /* the display-list executor and 0 from the client entries */                                  \
    X(BlendColorEXT, void, (GLclampf, GLclampf, GLclampf, GLclampf))                               \
    X(BlendEquationEXT, void, (GLenum))                                                            \
    X(ColorTableEXT, void, (GLenum, GLenum, GLsizei, GLenum, GLenum, const GLvoid*, GLint))        \
    X(ColorSubTableEXT, void, (GLenum, GLsizei, GLsizei, GLenum, GLenum, const GLvoid*, GLint))    \
    X(PointParameterfEXT, void, (GLenum, GLfloat))                                                 \
    X(PointParameterfvEXT, void, (GLenum, const GLfloat*))
