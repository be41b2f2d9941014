// The OpenGL 1.1 entry points in the order of the runtime's client dispatch table: one list, from
// which the runtime's exported gl* functions, its no-op table and the driver's client table are
// all produced. X(index, Name, Result, (parameters), (argument names)) per entry; the exported
// function is gl##Name. A driver's table (GLCLTPROCTABLE) holds the count, 336, then one entry
// per line in this order.
#pragma once

#include "platform/opengl/gl.h"

// A single macro holds every entry point's slot number, name, result type, parameters and argument
// names, and the constant beside it gives the number of slots. Nothing here produces code or data
// by itself: a user defines a macro taking five arguments, passes it to the list, and gets one
// expansion per entry in ascending slot order. Because declarations, tables and forwarding calls
// can all be expanded from the same rows, their signatures and positions agree as long as each
// user expands the whole list. The slot order is a binary contract with the driver's table, so
// rows can't be sorted or regrouped for readability.
inline constexpr int GL_CLIENT_ENTRY_COUNT = 336;

// Parameters and arguments keep their parentheses so that their commas don't split them into extra
// macro arguments. With X defined as Result gl##Name Params; entry 5 becomes GLuint
// glGenLists(GLsizei range); and placing (range) after a function pointer makes the call. Rows
// have no separator, so X supplies its own comma or semicolon. Order can be irregular: LoadMatrixf
// (291) precedes LoadMatrixd (292), yet Rotated (299) precedes Rotatef (300); swapping such a pair
// would hand float data to a double routine. Every row but the last needs its trailing backslash,
// and a // comment inside would swallow the rows after it.
#define KVX_GL_CLIENT_LIST(X)                                                                      \
    X(0, NewList, void, (GLuint list, GLenum mode), (list, mode))                                  \
    X(1, EndList, void, (), ())                                                                    \
    X(2, CallList, void, (GLuint list), (list))                                                    \
    X(3, CallLists, void, (GLsizei n, GLenum type, const GLvoid* lists), (n, type, lists))         \
    X(4, DeleteLists, void, (GLuint list, GLsizei range), (list, range))                           \
    X(5, GenLists, GLuint, (GLsizei range), (range))                                               \
    X(6, ListBase, void, (GLuint base), (base))                                                    \
    X(7, Begin, void, (GLenum mode), (mode))                                                       \
    X(8, Bitmap, void,                                                                             \
      (GLsizei width, GLsizei height, GLfloat xorig, GLfloat yorig, GLfloat xmove, GLfloat ymove,  \
       const GLubyte* bitmap),                                                                     \
      (width, height, xorig, yorig, xmove, ymove, bitmap))                                         \
    X(9, Color3b, void, (GLbyte red, GLbyte green, GLbyte blue), (red, green, blue))               \
    X(10, Color3bv, void, (const GLbyte* v), (v))                                                  \
    X(11, Color3d, void, (GLdouble red, GLdouble green, GLdouble blue), (red, green, blue))        \
    X(12, Color3dv, void, (const GLdouble* v), (v))                                                \
    X(13, Color3f, void, (GLfloat red, GLfloat green, GLfloat blue), (red, green, blue))           \
    X(14, Color3fv, void, (const GLfloat* v), (v))                                                 \
    X(15, Color3i, void, (GLint red, GLint green, GLint blue), (red, green, blue))                 \
    X(16, Color3iv, void, (const GLint* v), (v))                                                   \
    X(17, Color3s, void, (GLshort red, GLshort green, GLshort blue), (red, green, blue))           \
    X(18, Color3sv, void, (const GLshort* v), (v))                                                 \
    X(19, Color3ub, void, (GLubyte red, GLubyte green, GLubyte blue), (red, green, blue))          \
    X(20, Color3ubv, void, (const GLubyte* v), (v))                                                \
    X(21, Color3ui, void, (GLuint red, GLuint green, GLuint blue), (red, green, blue))             \
    X(22, Color3uiv, void, (const GLuint* v), (v))                                                 \
    X(23, Color3us, void, (GLushort red, GLushort green, GLushort blue), (red, green, blue))       \
    X(24, Color3usv, void, (const GLushort* v), (v))                                               \
    X(25, Color4b, void, (GLbyte red, GLbyte green, GLbyte blue, GLbyte alpha),                    \
      (red, green, blue, alpha))                                                                   \
    X(26, Color4bv, void, (const GLbyte* v), (v))                                                  \
    X(27, Color4d, void, (GLdouble red, GLdouble green, GLdouble blue, GLdouble alpha),            \
      (red, green, blue, alpha))                                                                   \
    X(28, Color4dv, void, (const GLdouble* v), (v))                                                \
    X(29, Color4f, void, (GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha),                \
      (red, green, blue, alpha))                                                                   \
    X(30, Color4fv, void, (const GLfloat* v), (v))                                                 \
    X(31, Color4i, void, (GLint red, GLint green, GLint blue, GLint alpha),                        \
      (red, green, blue, alpha))                                                                   \
    X(32, Color4iv, void, (const GLint* v), (v))                                                   \
    X(33, Color4s, void, (GLshort red, GLshort green, GLshort blue, GLshort alpha),                \
      (red, green, blue, alpha))                                                                   \
    X(34, Color4sv, void, (const GLshort* v), (v))                                                 \
    X(35, Color4ub, void, (GLubyte red, GLubyte green, GLubyte blue, GLubyte alpha),               \
      (red, green, blue, alpha))                                                                   \
    X(36, Color4ubv, void, (const GLubyte* v), (v))                                                \
    X(37, Color4ui, void, (GLuint red, GLuint green, GLuint blue, GLuint alpha),                   \
      (red, green, blue, alpha))                                                                   \
    X(38, Color4uiv, void, (const GLuint* v), (v))                                                 \
    X(39, Color4us, void, (GLushort red, GLushort green, GLushort blue, GLushort alpha),           \
      (red, green, blue, alpha))                                                                   \
    X(40, Color4usv, void, (const GLushort* v), (v))                                               \
    X(41, EdgeFlag, void, (GLboolean flag), (flag))                                                \
    X(42, EdgeFlagv, void, (const GLboolean* flag), (flag))                                        \
    X(43, End, void, (), ())                                                                       \
    X(44, Indexd, void, (GLdouble c), (c))                                                         \
    X(45, Indexdv, void, (const GLdouble* c), (c))                                                 \
    X(46, Indexf, void, (GLfloat c), (c))                                                          \
    X(47, Indexfv, void, (const GLfloat* c), (c))                                                  \
    X(48, Indexi, void, (GLint c), (c))                                                            \
    X(49, Indexiv, void, (const GLint* c), (c))                                                    \
    X(50, Indexs, void, (GLshort c), (c))                                                          \
    X(51, Indexsv, void, (const GLshort* c), (c))                                                  \
    X(52, Normal3b, void, (GLbyte nx, GLbyte ny, GLbyte nz), (nx, ny, nz))                         \
    X(53, Normal3bv, void, (const GLbyte* v), (v))                                                 \
    X(54, Normal3d, void, (GLdouble nx, GLdouble ny, GLdouble nz), (nx, ny, nz))                   \
    X(55, Normal3dv, void, (const GLdouble* v), (v))                                               \
    X(56, Normal3f, void, (GLfloat nx, GLfloat ny, GLfloat nz), (nx, ny, nz))                      \
    X(57, Normal3fv, void, (const GLfloat* v), (v))                                                \
    X(58, Normal3i, void, (GLint nx, GLint ny, GLint nz), (nx, ny, nz))                            \
    X(59, Normal3iv, void, (const GLint* v), (v))                                                  \
    X(60, Normal3s, void, (GLshort nx, GLshort ny, GLshort nz), (nx, ny, nz))                      \
    X(61, Normal3sv, void, (const GLshort* v), (v))                                                \
    X(62, RasterPos2d, void, (GLdouble x, GLdouble y), (x, y))                                     \
    X(63, RasterPos2dv, void, (const GLdouble* v), (v))                                            \
    X(64, RasterPos2f, void, (GLfloat x, GLfloat y), (x, y))                                       \
    X(65, RasterPos2fv, void, (const GLfloat* v), (v))                                             \
    X(66, RasterPos2i, void, (GLint x, GLint y), (x, y))                                           \
    X(67, RasterPos2iv, void, (const GLint* v), (v))                                               \
    X(68, RasterPos2s, void, (GLshort x, GLshort y), (x, y))                                       \
    X(69, RasterPos2sv, void, (const GLshort* v), (v))                                             \
    X(70, RasterPos3d, void, (GLdouble x, GLdouble y, GLdouble z), (x, y, z))                      \
    X(71, RasterPos3dv, void, (const GLdouble* v), (v))                                            \
    X(72, RasterPos3f, void, (GLfloat x, GLfloat y, GLfloat z), (x, y, z))                         \
    X(73, RasterPos3fv, void, (const GLfloat* v), (v))                                             \
    X(74, RasterPos3i, void, (GLint x, GLint y, GLint z), (x, y, z))                               \
    X(75, RasterPos3iv, void, (const GLint* v), (v))                                               \
    X(76, RasterPos3s, void, (GLshort x, GLshort y, GLshort z), (x, y, z))                         \
    X(77, RasterPos3sv, void, (const GLshort* v), (v))                                             \
    X(78, RasterPos4d, void, (GLdouble x, GLdouble y, GLdouble z, GLdouble w), (x, y, z, w))       \
    X(79, RasterPos4dv, void, (const GLdouble* v), (v))                                            \
    X(80, RasterPos4f, void, (GLfloat x, GLfloat y, GLfloat z, GLfloat w), (x, y, z, w))           \
    X(81, RasterPos4fv, void, (const GLfloat* v), (v))                                             \
    X(82, RasterPos4i, void, (GLint x, GLint y, GLint z, GLint w), (x, y, z, w))                   \
    X(83, RasterPos4iv, void, (const GLint* v), (v))                                               \
    X(84, RasterPos4s, void, (GLshort x, GLshort y, GLshort z, GLshort w), (x, y, z, w))           \
    X(85, RasterPos4sv, void, (const GLshort* v), (v))                                             \
    X(86, Rectd, void, (GLdouble x1, GLdouble y1, GLdouble x2, GLdouble y2), (x1, y1, x2, y2))     \
    X(87, Rectdv, void, (const GLdouble* v1, const GLdouble* v2), (v1, v2))                        \
    X(88, Rectf, void, (GLfloat x1, GLfloat y1, GLfloat x2, GLfloat y2), (x1, y1, x2, y2))         \
    X(89, Rectfv, void, (const GLfloat* v1, const GLfloat* v2), (v1, v2))                          \
    X(90, Recti, void, (GLint x1, GLint y1, GLint x2, GLint y2), (x1, y1, x2, y2))                 \
    X(91, Rectiv, void, (const GLint* v1, const GLint* v2), (v1, v2))                              \
    X(92, Rects, void, (GLshort x1, GLshort y1, GLshort x2, GLshort y2), (x1, y1, x2, y2))         \
    X(93, Rectsv, void, (const GLshort* v1, const GLshort* v2), (v1, v2))                          \
    X(94, TexCoord1d, void, (GLdouble s), (s))                                                     \
    X(95, TexCoord1dv, void, (const GLdouble* v), (v))                                             \
    X(96, TexCoord1f, void, (GLfloat s), (s))                                                      \
    X(97, TexCoord1fv, void, (const GLfloat* v), (v))                                              \
    X(98, TexCoord1i, void, (GLint s), (s))                                                        \
    X(99, TexCoord1iv, void, (const GLint* v), (v))                                                \
    X(100, TexCoord1s, void, (GLshort s), (s))                                                     \
    X(101, TexCoord1sv, void, (const GLshort* v), (v))                                             \
    X(102, TexCoord2d, void, (GLdouble s, GLdouble t), (s, t))                                     \
    X(103, TexCoord2dv, void, (const GLdouble* v), (v))                                            \
    X(104, TexCoord2f, void, (GLfloat s, GLfloat t), (s, t))                                       \
    X(105, TexCoord2fv, void, (const GLfloat* v), (v))                                             \
    X(106, TexCoord2i, void, (GLint s, GLint t), (s, t))                                           \
    X(107, TexCoord2iv, void, (const GLint* v), (v))                                               \
    X(108, TexCoord2s, void, (GLshort s, GLshort t), (s, t))                                       \
    X(109, TexCoord2sv, void, (const GLshort* v), (v))                                             \
    X(110, TexCoord3d, void, (GLdouble s, GLdouble t, GLdouble r), (s, t, r))                      \
    X(111, TexCoord3dv, void, (const GLdouble* v), (v))                                            \
    X(112, TexCoord3f, void, (GLfloat s, GLfloat t, GLfloat r), (s, t, r))                         \
    X(113, TexCoord3fv, void, (const GLfloat* v), (v))                                             \
    X(114, TexCoord3i, void, (GLint s, GLint t, GLint r), (s, t, r))                               \
    X(115, TexCoord3iv, void, (const GLint* v), (v))                                               \
    X(116, TexCoord3s, void, (GLshort s, GLshort t, GLshort r), (s, t, r))                         \
    X(117, TexCoord3sv, void, (const GLshort* v), (v))                                             \
    X(118, TexCoord4d, void, (GLdouble s, GLdouble t, GLdouble r, GLdouble q), (s, t, r, q))       \
    X(119, TexCoord4dv, void, (const GLdouble* v), (v))                                            \
    X(120, TexCoord4f, void, (GLfloat s, GLfloat t, GLfloat r, GLfloat q), (s, t, r, q))           \
    X(121, TexCoord4fv, void, (const GLfloat* v), (v))                                             \
    X(122, TexCoord4i, void, (GLint s, GLint t, GLint r, GLint q), (s, t, r, q))                   \
    X(123, TexCoord4iv, void, (const GLint* v), (v))                                               \
    X(124, TexCoord4s, void, (GLshort s, GLshort t, GLshort r, GLshort q), (s, t, r, q))           \
    X(125, TexCoord4sv, void, (const GLshort* v), (v))                                             \
    X(126, Vertex2d, void, (GLdouble x, GLdouble y), (x, y))                                       \
    X(127, Vertex2dv, void, (const GLdouble* v), (v))                                              \
    X(128, Vertex2f, void, (GLfloat x, GLfloat y), (x, y))                                         \
    X(129, Vertex2fv, void, (const GLfloat* v), (v))                                               \
    X(130, Vertex2i, void, (GLint x, GLint y), (x, y))                                             \
    X(131, Vertex2iv, void, (const GLint* v), (v))                                                 \
    X(132, Vertex2s, void, (GLshort x, GLshort y), (x, y))                                         \
    X(133, Vertex2sv, void, (const GLshort* v), (v))                                               \
    X(134, Vertex3d, void, (GLdouble x, GLdouble y, GLdouble z), (x, y, z))                        \
    X(135, Vertex3dv, void, (const GLdouble* v), (v))                                              \
    X(136, Vertex3f, void, (GLfloat x, GLfloat y, GLfloat z), (x, y, z))                           \
    X(137, Vertex3fv, void, (const GLfloat* v), (v))                                               \
    X(138, Vertex3i, void, (GLint x, GLint y, GLint z), (x, y, z))                                 \
    X(139, Vertex3iv, void, (const GLint* v), (v))                                                 \
    X(140, Vertex3s, void, (GLshort x, GLshort y, GLshort z), (x, y, z))                           \
    X(141, Vertex3sv, void, (const GLshort* v), (v))                                               \
    X(142, Vertex4d, void, (GLdouble x, GLdouble y, GLdouble z, GLdouble w), (x, y, z, w))         \
    X(143, Vertex4dv, void, (const GLdouble* v), (v))                                              \
    X(144, Vertex4f, void, (GLfloat x, GLfloat y, GLfloat z, GLfloat w), (x, y, z, w))             \
    X(145, Vertex4fv, void, (const GLfloat* v), (v))                                               \
    X(146, Vertex4i, void, (GLint x, GLint y, GLint z, GLint w), (x, y, z, w))                     \
    X(147, Vertex4iv, void, (const GLint* v), (v))                                                 \
    X(148, Vertex4s, void, (GLshort x, GLshort y, GLshort z, GLshort w), (x, y, z, w))             \
    X(149, Vertex4sv, void, (const GLshort* v), (v))                                               \
    X(150, ClipPlane, void, (GLenum plane, const GLdouble* equation), (plane, equation))           \
    X(151, ColorMaterial, void, (GLenum face, GLenum mode), (face, mode))                          \
    X(152, CullFace, void, (GLenum mode), (mode))                                                  \
    X(153, Fogf, void, (GLenum pname, GLfloat param), (pname, param))                              \
    X(154, Fogfv, void, (GLenum pname, const GLfloat* params), (pname, params))                    \
    X(155, Fogi, void, (GLenum pname, GLint param), (pname, param))                                \
    X(156, Fogiv, void, (GLenum pname, const GLint* params), (pname, params))                      \
    X(157, FrontFace, void, (GLenum mode), (mode))                                                 \
    X(158, Hint, void, (GLenum target, GLenum mode), (target, mode))                               \
    X(159, Lightf, void, (GLenum light, GLenum pname, GLfloat param), (light, pname, param))       \
    X(160, Lightfv, void, (GLenum light, GLenum pname, const GLfloat* params),                     \
      (light, pname, params))                                                                      \
    X(161, Lighti, void, (GLenum light, GLenum pname, GLint param), (light, pname, param))         \
    X(162, Lightiv, void, (GLenum light, GLenum pname, const GLint* params),                       \
      (light, pname, params))                                                                      \
    X(163, LightModelf, void, (GLenum pname, GLfloat param), (pname, param))                       \
    X(164, LightModelfv, void, (GLenum pname, const GLfloat* params), (pname, params))             \
    X(165, LightModeli, void, (GLenum pname, GLint param), (pname, param))                         \
    X(166, LightModeliv, void, (GLenum pname, const GLint* params), (pname, params))               \
    X(167, LineStipple, void, (GLint factor, GLushort pattern), (factor, pattern))                 \
    X(168, LineWidth, void, (GLfloat width), (width))                                              \
    X(169, Materialf, void, (GLenum face, GLenum pname, GLfloat param), (face, pname, param))      \
    X(170, Materialfv, void, (GLenum face, GLenum pname, const GLfloat* params),                   \
      (face, pname, params))                                                                       \
    X(171, Materiali, void, (GLenum face, GLenum pname, GLint param), (face, pname, param))        \
    X(172, Materialiv, void, (GLenum face, GLenum pname, const GLint* params),                     \
      (face, pname, params))                                                                       \
    X(173, PointSize, void, (GLfloat size), (size))                                                \
    X(174, PolygonMode, void, (GLenum face, GLenum mode), (face, mode))                            \
    X(175, PolygonStipple, void, (const GLubyte* mask), (mask))                                    \
    X(176, Scissor, void, (GLint x, GLint y, GLsizei width, GLsizei height),                       \
      (x, y, width, height))                                                                       \
    X(177, ShadeModel, void, (GLenum mode), (mode))                                                \
    X(178, TexParameterf, void, (GLenum target, GLenum pname, GLfloat param),                      \
      (target, pname, param))                                                                      \
    X(179, TexParameterfv, void, (GLenum target, GLenum pname, const GLfloat* params),             \
      (target, pname, params))                                                                     \
    X(180, TexParameteri, void, (GLenum target, GLenum pname, GLint param),                        \
      (target, pname, param))                                                                      \
    X(181, TexParameteriv, void, (GLenum target, GLenum pname, const GLint* params),               \
      (target, pname, params))                                                                     \
    X(182, TexImage1D, void,                                                                       \
      (GLenum target, GLint level, GLint internalformat, GLsizei width, GLint border,              \
       GLenum format, GLenum type, const GLvoid* pixels),                                          \
      (target, level, internalformat, width, border, format, type, pixels))                        \
    X(183, TexImage2D, void,                                                                       \
      (GLenum target, GLint level, GLint internalformat, GLsizei width, GLsizei height,            \
       GLint border, GLenum format, GLenum type, const GLvoid* pixels),                            \
      (target, level, internalformat, width, height, border, format, type, pixels))                \
    X(184, TexEnvf, void, (GLenum target, GLenum pname, GLfloat param), (target, pname, param))    \
    X(185, TexEnvfv, void, (GLenum target, GLenum pname, const GLfloat* params),                   \
      (target, pname, params))                                                                     \
    X(186, TexEnvi, void, (GLenum target, GLenum pname, GLint param), (target, pname, param))      \
    X(187, TexEnviv, void, (GLenum target, GLenum pname, const GLint* params),                     \
      (target, pname, params))                                                                     \
    X(188, TexGend, void, (GLenum coord, GLenum pname, GLdouble param), (coord, pname, param))     \
    X(189, TexGendv, void, (GLenum coord, GLenum pname, const GLdouble* params),                   \
      (coord, pname, params))                                                                      \
    X(190, TexGenf, void, (GLenum coord, GLenum pname, GLfloat param), (coord, pname, param))      \
    X(191, TexGenfv, void, (GLenum coord, GLenum pname, const GLfloat* params),                    \
      (coord, pname, params))                                                                      \
    X(192, TexGeni, void, (GLenum coord, GLenum pname, GLint param), (coord, pname, param))        \
    X(193, TexGeniv, void, (GLenum coord, GLenum pname, const GLint* params),                      \
      (coord, pname, params))                                                                      \
    X(194, FeedbackBuffer, void, (GLsizei size, GLenum type, GLfloat * buffer),                    \
      (size, type, buffer))                                                                        \
    X(195, SelectBuffer, void, (GLsizei size, GLuint * buffer), (size, buffer))                    \
    X(196, RenderMode, GLint, (GLenum mode), (mode))                                               \
    X(197, InitNames, void, (), ())                                                                \
    X(198, LoadName, void, (GLuint name), (name))                                                  \
    X(199, PassThrough, void, (GLfloat token), (token))                                            \
    X(200, PopName, void, (), ())                                                                  \
    X(201, PushName, void, (GLuint name), (name))                                                  \
    X(202, DrawBuffer, void, (GLenum mode), (mode))                                                \
    X(203, Clear, void, (GLbitfield mask), (mask))                                                 \
    X(204, ClearAccum, void, (GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha),            \
      (red, green, blue, alpha))                                                                   \
    X(205, ClearIndex, void, (GLfloat c), (c))                                                     \
    X(206, ClearColor, void, (GLclampf red, GLclampf green, GLclampf blue, GLclampf alpha),        \
      (red, green, blue, alpha))                                                                   \
    X(207, ClearStencil, void, (GLint s), (s))                                                     \
    X(208, ClearDepth, void, (GLclampd depth), (depth))                                            \
    X(209, StencilMask, void, (GLuint mask), (mask))                                               \
    X(210, ColorMask, void, (GLboolean red, GLboolean green, GLboolean blue, GLboolean alpha),     \
      (red, green, blue, alpha))                                                                   \
    X(211, DepthMask, void, (GLboolean flag), (flag))                                              \
    X(212, IndexMask, void, (GLuint mask), (mask))                                                 \
    X(213, Accum, void, (GLenum op, GLfloat value), (op, value))                                   \
    X(214, Disable, void, (GLenum cap), (cap))                                                     \
    X(215, Enable, void, (GLenum cap), (cap))                                                      \
    X(216, Finish, void, (), ())                                                                   \
    X(217, Flush, void, (), ())                                                                    \
    X(218, PopAttrib, void, (), ())                                                                \
    X(219, PushAttrib, void, (GLbitfield mask), (mask))                                            \
    X(220, Map1d, void,                                                                            \
      (GLenum target, GLdouble u1, GLdouble u2, GLint stride, GLint order,                         \
       const GLdouble* points),                                                                    \
      (target, u1, u2, stride, order, points))                                                     \
    X(221, Map1f, void,                                                                            \
      (GLenum target, GLfloat u1, GLfloat u2, GLint stride, GLint order, const GLfloat* points),   \
      (target, u1, u2, stride, order, points))                                                     \
    X(222, Map2d, void,                                                                            \
      (GLenum target, GLdouble u1, GLdouble u2, GLint ustride, GLint uorder, GLdouble v1,          \
       GLdouble v2, GLint vstride, GLint vorder, const GLdouble* points),                          \
      (target, u1, u2, ustride, uorder, v1, v2, vstride, vorder, points))                          \
    X(223, Map2f, void,                                                                            \
      (GLenum target, GLfloat u1, GLfloat u2, GLint ustride, GLint uorder, GLfloat v1, GLfloat v2, \
       GLint vstride, GLint vorder, const GLfloat* points),                                        \
      (target, u1, u2, ustride, uorder, v1, v2, vstride, vorder, points))                          \
    X(224, MapGrid1d, void, (GLint un, GLdouble u1, GLdouble u2), (un, u1, u2))                    \
    X(225, MapGrid1f, void, (GLint un, GLfloat u1, GLfloat u2), (un, u1, u2))                      \
    X(226, MapGrid2d, void,                                                                        \
      (GLint un, GLdouble u1, GLdouble u2, GLint vn, GLdouble v1, GLdouble v2),                    \
      (un, u1, u2, vn, v1, v2))                                                                    \
    X(227, MapGrid2f, void, (GLint un, GLfloat u1, GLfloat u2, GLint vn, GLfloat v1, GLfloat v2),  \
      (un, u1, u2, vn, v1, v2))                                                                    \
    X(228, EvalCoord1d, void, (GLdouble u), (u))                                                   \
    X(229, EvalCoord1dv, void, (const GLdouble* u), (u))                                           \
    X(230, EvalCoord1f, void, (GLfloat u), (u))                                                    \
    X(231, EvalCoord1fv, void, (const GLfloat* u), (u))                                            \
    X(232, EvalCoord2d, void, (GLdouble u, GLdouble v), (u, v))                                    \
    X(233, EvalCoord2dv, void, (const GLdouble* u), (u))                                           \
    X(234, EvalCoord2f, void, (GLfloat u, GLfloat v), (u, v))                                      \
    X(235, EvalCoord2fv, void, (const GLfloat* u), (u))                                            \
    X(236, EvalMesh1, void, (GLenum mode, GLint i1, GLint i2), (mode, i1, i2))                     \
    X(237, EvalPoint1, void, (GLint i), (i))                                                       \
    X(238, EvalMesh2, void, (GLenum mode, GLint i1, GLint i2, GLint j1, GLint j2),                 \
      (mode, i1, i2, j1, j2))                                                                      \
    X(239, EvalPoint2, void, (GLint i, GLint j), (i, j))                                           \
    X(240, AlphaFunc, void, (GLenum func, GLclampf ref), (func, ref))                              \
    X(241, BlendFunc, void, (GLenum sfactor, GLenum dfactor), (sfactor, dfactor))                  \
    X(242, LogicOp, void, (GLenum opcode), (opcode))                                               \
    X(243, StencilFunc, void, (GLenum func, GLint ref, GLuint mask), (func, ref, mask))            \
    X(244, StencilOp, void, (GLenum fail, GLenum zfail, GLenum zpass), (fail, zfail, zpass))       \
    X(245, DepthFunc, void, (GLenum func), (func))                                                 \
    X(246, PixelZoom, void, (GLfloat xfactor, GLfloat yfactor), (xfactor, yfactor))                \
    X(247, PixelTransferf, void, (GLenum pname, GLfloat param), (pname, param))                    \
    X(248, PixelTransferi, void, (GLenum pname, GLint param), (pname, param))                      \
    X(249, PixelStoref, void, (GLenum pname, GLfloat param), (pname, param))                       \
    X(250, PixelStorei, void, (GLenum pname, GLint param), (pname, param))                         \
    X(251, PixelMapfv, void, (GLenum map, GLint mapsize, const GLfloat* values),                   \
      (map, mapsize, values))                                                                      \
    X(252, PixelMapuiv, void, (GLenum map, GLint mapsize, const GLuint* values),                   \
      (map, mapsize, values))                                                                      \
    X(253, PixelMapusv, void, (GLenum map, GLint mapsize, const GLushort* values),                 \
      (map, mapsize, values))                                                                      \
    X(254, ReadBuffer, void, (GLenum mode), (mode))                                                \
    X(255, CopyPixels, void, (GLint x, GLint y, GLsizei width, GLsizei height, GLenum type),       \
      (x, y, width, height, type))                                                                 \
    X(256, ReadPixels, void,                                                                       \
      (GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type,                \
       GLvoid * pixels),                                                                           \
      (x, y, width, height, format, type, pixels))                                                 \
    X(257, DrawPixels, void,                                                                       \
      (GLsizei width, GLsizei height, GLenum format, GLenum type, const GLvoid* pixels),           \
      (width, height, format, type, pixels))                                                       \
    X(258, GetBooleanv, void, (GLenum pname, GLboolean * params), (pname, params))                 \
    X(259, GetClipPlane, void, (GLenum plane, GLdouble * equation), (plane, equation))             \
    X(260, GetDoublev, void, (GLenum pname, GLdouble * params), (pname, params))                   \
    X(261, GetError, GLenum, (), ())                                                               \
    X(262, GetFloatv, void, (GLenum pname, GLfloat * params), (pname, params))                     \
    X(263, GetIntegerv, void, (GLenum pname, GLint * params), (pname, params))                     \
    X(264, GetLightfv, void, (GLenum light, GLenum pname, GLfloat * params),                       \
      (light, pname, params))                                                                      \
    X(265, GetLightiv, void, (GLenum light, GLenum pname, GLint * params), (light, pname, params)) \
    X(266, GetMapdv, void, (GLenum target, GLenum query, GLdouble * v), (target, query, v))        \
    X(267, GetMapfv, void, (GLenum target, GLenum query, GLfloat * v), (target, query, v))         \
    X(268, GetMapiv, void, (GLenum target, GLenum query, GLint * v), (target, query, v))           \
    X(269, GetMaterialfv, void, (GLenum face, GLenum pname, GLfloat * params),                     \
      (face, pname, params))                                                                       \
    X(270, GetMaterialiv, void, (GLenum face, GLenum pname, GLint * params),                       \
      (face, pname, params))                                                                       \
    X(271, GetPixelMapfv, void, (GLenum map, GLfloat * values), (map, values))                     \
    X(272, GetPixelMapuiv, void, (GLenum map, GLuint * values), (map, values))                     \
    X(273, GetPixelMapusv, void, (GLenum map, GLushort * values), (map, values))                   \
    X(274, GetPolygonStipple, void, (GLubyte * mask), (mask))                                      \
    X(275, GetString, const GLubyte*, (GLenum name), (name))                                       \
    X(276, GetTexEnvfv, void, (GLenum target, GLenum pname, GLfloat * params),                     \
      (target, pname, params))                                                                     \
    X(277, GetTexEnviv, void, (GLenum target, GLenum pname, GLint * params),                       \
      (target, pname, params))                                                                     \
    X(278, GetTexGendv, void, (GLenum coord, GLenum pname, GLdouble * params),                     \
      (coord, pname, params))                                                                      \
    X(279, GetTexGenfv, void, (GLenum coord, GLenum pname, GLfloat * params),                      \
      (coord, pname, params))                                                                      \
    X(280, GetTexGeniv, void, (GLenum coord, GLenum pname, GLint * params),                        \
      (coord, pname, params))                                                                      \
    X(281, GetTexImage, void,                                                                      \
      (GLenum target, GLint level, GLenum format, GLenum type, GLvoid * pixels),                   \
      (target, level, format, type, pixels))                                                       \
    X(282, GetTexParameterfv, void, (GLenum target, GLenum pname, GLfloat * params),               \
      (target, pname, params))                                                                     \
    X(283, GetTexParameteriv, void, (GLenum target, GLenum pname, GLint * params),                 \
      (target, pname, params))                                                                     \
    X(284, GetTexLevelParameterfv, void,                                                           \
      (GLenum target, GLint level, GLenum pname, GLfloat * params),                                \
      (target, level, pname, params))                                                              \
    X(285, GetTexLevelParameteriv, void,                                                           \
      (GLenum target, GLint level, GLenum pname, GLint * params), (target, level, pname, params))  \
    X(286, IsEnabled, GLboolean, (GLenum cap), (cap))                                              \
    X(287, IsList, GLboolean, (GLuint list), (list))                                               \
    X(288, DepthRange, void, (GLclampd zNear, GLclampd zFar), (zNear, zFar))                       \
    X(289, Frustum, void,                                                                          \
      (GLdouble left, GLdouble right, GLdouble bottom, GLdouble top, GLdouble zNear,               \
       GLdouble zFar),                                                                             \
      (left, right, bottom, top, zNear, zFar))                                                     \
    X(290, LoadIdentity, void, (), ())                                                             \
    X(291, LoadMatrixf, void, (const GLfloat* m), (m))                                             \
    X(292, LoadMatrixd, void, (const GLdouble* m), (m))                                            \
    X(293, MatrixMode, void, (GLenum mode), (mode))                                                \
    X(294, MultMatrixf, void, (const GLfloat* m), (m))                                             \
    X(295, MultMatrixd, void, (const GLdouble* m), (m))                                            \
    X(296, Ortho, void,                                                                            \
      (GLdouble left, GLdouble right, GLdouble bottom, GLdouble top, GLdouble zNear,               \
       GLdouble zFar),                                                                             \
      (left, right, bottom, top, zNear, zFar))                                                     \
    X(297, PopMatrix, void, (), ())                                                                \
    X(298, PushMatrix, void, (), ())                                                               \
    X(299, Rotated, void, (GLdouble angle, GLdouble x, GLdouble y, GLdouble z), (angle, x, y, z))  \
    X(300, Rotatef, void, (GLfloat angle, GLfloat x, GLfloat y, GLfloat z), (angle, x, y, z))      \
    X(301, Scaled, void, (GLdouble x, GLdouble y, GLdouble z), (x, y, z))                          \
    X(302, Scalef, void, (GLfloat x, GLfloat y, GLfloat z), (x, y, z))                             \
    X(303, Translated, void, (GLdouble x, GLdouble y, GLdouble z), (x, y, z))                      \
    X(304, Translatef, void, (GLfloat x, GLfloat y, GLfloat z), (x, y, z))                         \
    X(305, Viewport, void, (GLint x, GLint y, GLsizei width, GLsizei height),                      \
      (x, y, width, height))                                                                       \
    X(306, ArrayElement, void, (GLint i), (i))                                                     \
    X(307, BindTexture, void, (GLenum target, GLuint texture), (target, texture))                  \
    X(308, ColorPointer, void, (GLint size, GLenum type, GLsizei stride, const GLvoid* pointer),   \
      (size, type, stride, pointer))                                                               \
    X(309, DisableClientState, void, (GLenum array), (array))                                      \
    X(310, DrawArrays, void, (GLenum mode, GLint first, GLsizei count), (mode, first, count))      \
    X(311, DrawElements, void, (GLenum mode, GLsizei count, GLenum type, const GLvoid* indices),   \
      (mode, count, type, indices))                                                                \
    X(312, EdgeFlagPointer, void, (GLsizei stride, const GLvoid* pointer), (stride, pointer))      \
    X(313, EnableClientState, void, (GLenum array), (array))                                       \
    X(314, IndexPointer, void, (GLenum type, GLsizei stride, const GLvoid* pointer),               \
      (type, stride, pointer))                                                                     \
    X(315, Indexub, void, (GLubyte c), (c))                                                        \
    X(316, Indexubv, void, (const GLubyte* c), (c))                                                \
    X(317, InterleavedArrays, void, (GLenum format, GLsizei stride, const GLvoid* pointer),        \
      (format, stride, pointer))                                                                   \
    X(318, NormalPointer, void, (GLenum type, GLsizei stride, const GLvoid* pointer),              \
      (type, stride, pointer))                                                                     \
    X(319, PolygonOffset, void, (GLfloat factor, GLfloat units), (factor, units))                  \
    X(320, TexCoordPointer, void,                                                                  \
      (GLint size, GLenum type, GLsizei stride, const GLvoid* pointer),                            \
      (size, type, stride, pointer))                                                               \
    X(321, VertexPointer, void, (GLint size, GLenum type, GLsizei stride, const GLvoid* pointer),  \
      (size, type, stride, pointer))                                                               \
    X(322, AreTexturesResident, GLboolean,                                                         \
      (GLsizei n, const GLuint* textures, GLboolean* residences), (n, textures, residences))       \
    X(323, CopyTexImage1D, void,                                                                   \
      (GLenum target, GLint level, GLenum internalformat, GLint x, GLint y, GLsizei width,         \
       GLint border),                                                                              \
      (target, level, internalformat, x, y, width, border))                                        \
    X(324, CopyTexImage2D, void,                                                                   \
      (GLenum target, GLint level, GLenum internalformat, GLint x, GLint y, GLsizei width,         \
       GLsizei height, GLint border),                                                              \
      (target, level, internalformat, x, y, width, height, border))                                \
    X(325, CopyTexSubImage1D, void,                                                                \
      (GLenum target, GLint level, GLint xoffset, GLint x, GLint y, GLsizei width),                \
      (target, level, xoffset, x, y, width))                                                       \
    X(326, CopyTexSubImage2D, void,                                                                \
      (GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint x, GLint y, GLsizei width,  \
       GLsizei height),                                                                            \
      (target, level, xoffset, yoffset, x, y, width, height))                                      \
    X(327, DeleteTextures, void, (GLsizei n, const GLuint* textures), (n, textures))               \
    X(328, GenTextures, void, (GLsizei n, GLuint * textures), (n, textures))                       \
    X(329, GetPointerv, void, (GLenum pname, GLvoid * *params), (pname, params))                   \
    X(330, IsTexture, GLboolean, (GLuint texture), (texture))                                      \
    X(331, PrioritizeTextures, void,                                                               \
      (GLsizei n, const GLuint* textures, const GLclampf* priorities), (n, textures, priorities))  \
    X(332, TexSubImage1D, void,                                                                    \
      (GLenum target, GLint level, GLint xoffset, GLsizei width, GLenum format, GLenum type,       \
       const GLvoid* pixels),                                                                      \
      (target, level, xoffset, width, format, type, pixels))                                       \
    X(333, TexSubImage2D, void,                                                                    \
      (GLenum target, GLint level, GLint xoffset, GLint yoffset, GLsizei width, GLsizei height,    \
       GLenum format, GLenum type, const GLvoid* pixels),                                          \
      (target, level, xoffset, yoffset, width, height, format, type, pixels))                      \
    X(334, PopClientAttrib, void, (), ())                                                          \
    X(335, PushClientAttrib, void, (GLbitfield mask), (mask))
