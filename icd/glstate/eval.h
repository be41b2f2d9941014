// The evaluators: the nine one-dimensional and nine two-dimensional maps with their control
// points, the grids, and evaluation. The map, grid, glEvalCoord, glEvalPoint and glEvalMesh
// commands are procedure slots (spine/immediate.h); this header has the getters, the context
// life and what the list compiler uses to size and copy a map's control points.
#pragma once

#include "IcdTypes.h"

// ---- getters ------------------------------------------------------------------------------------
void __glImmGetMapfv(GLenum target, GLenum query, GLfloat* result);
void __glImmGetMapdv(GLenum target, GLenum query, GLdouble* result);
void __glImmGetMapiv(GLenum target, GLenum query, GLint* result);

// ---- context life -------------------------------------------------------------------------------
// Every map of order 1 on [0, 1] holding its default point, both grids one step over [0, 1], empty
// basis caches.
void __glInitEvaluators(__GLContext* gc);
// Frees the control points glMap gave the maps.
void __glFreeEvaluators(__GLContext* gc);

// ---- evaluation ---------------------------------------------------------------------------------
// The targets of the evaluator procedure slots: the current colour, normal and texture
// coordinate are saved, the enabled maps evaluated at (u) or (u, v) and the vertex issued through
// execProcs, then the saved attributes restored.
void __glEvaluateMap1(__GLContext* gc, GLfloat u);
void __glEvaluateMap2(__GLContext* gc, GLfloat u, GLfloat v);

// ---- support of the list compiler ---------------------------------------------------------------
// Floats per control point of a GL_MAP1_* or GL_MAP2_* target; -1 for any other value.
GLint __glEvalComponentCount(GLenum target);
// Values of a map's control points: order x k (1D) or uorder x vorder x k (2D); 0 for a target
// that is not a map of that dimension or an order outside 1..30.
GLint __glMap1dValueCount(GLenum target, GLint order);
GLint __glMap1fValueCount(GLenum target, GLint order);
GLint __glMap2ValueCount(GLenum target, GLint uorder, GLint vorder);
GLint __glMap2SetupValueCount(GLenum target, GLint uorder, GLint vorder);
// Copy strided client points (floats, or doubles rounded to float) into packed storage: point i
// from source + i x stride values, point (i, j) from source + i x ustride + j x vstride.
void __glCopyMap1Points(GLint k, GLint order, GLint stride, const GLfloat* source,
                        GLfloat* destination);
void __glConvertMap1Points(GLint k, GLint order, GLint stride, const GLdouble* source,
                           GLfloat* destination);
void __glCopyMap2Points(GLint k, GLint uorder, GLint vorder, GLint ustride, GLint vstride,
                        const GLfloat* source, GLfloat* destination);
void __glConvertMap2Points(GLint k, GLint uorder, GLint vorder, GLint ustride, GLint vstride,
                           const GLdouble* source, GLfloat* destination);

// The Bernstein basis of order n (1..30) at t: n values; with the derivative form also the n
// values of the derivative basis (with respect to t, not scaled by n - 1).
void __glBernstein(GLint n, GLfloat t, GLfloat* basis);
void __glBernsteinWithDerivative(GLint n, GLfloat t, GLfloat* basis, GLfloat* derivative);
