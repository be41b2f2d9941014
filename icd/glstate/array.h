// The client vertex arrays: the six arrays' pointer commands and glInterleavedArrays, which the
// client entries call directly; the fetch procedures the pointer commands choose; and the size
// and copy procedures the list compiler uses to copy the elements a compiled array command
// addresses. The drawing commands (glArrayElement, glDrawArrays, glDrawElements) are procedure
// slots, declared with every other slot (spine/immediate.h).
#pragma once

#include "IcdTypes.h"

struct __GLArrayCopyInfo;

// The arrays' indices in arrayFetchProcs, arraySteps and the copy descriptor.
inline constexpr int __GL_VERTEX_ARRAY_INDEX = 0;
inline constexpr int __GL_NORMAL_ARRAY_INDEX = 1;
inline constexpr int __GL_COLOR_ARRAY_INDEX = 2;
inline constexpr int __GL_INDEX_ARRAY_INDEX = 3;
inline constexpr int __GL_TEXCOORD_ARRAY_INDEX = 4;
inline constexpr int __GL_EDGE_FLAG_ARRAY_INDEX = 5;
inline constexpr int __GL_ARRAY_COUNT = 6;

// The type code the list compiler passes for an edge flag (one byte).
inline constexpr GLenum __GL_EDGE_FLAG_TYPE = 0x13FF;

// ---- commands called by their client entries directly -------------------------------------------
void __glImmVertexPointer(GLint size, GLenum type, GLsizei stride, const GLvoid* pointer);
void __glImmNormalPointer(GLenum type, GLsizei stride, const GLvoid* pointer);
void __glImmColorPointer(GLint size, GLenum type, GLsizei stride, const GLvoid* pointer);
void __glImmIndexPointer(GLenum type, GLsizei stride, const GLvoid* pointer);
void __glImmTexCoordPointer(GLint size, GLenum type, GLsizei stride, const GLvoid* pointer);
void __glImmEdgeFlagPointer(GLsizei stride, const GLvoid* pointer);
void __glImmInterleavedArrays(GLenum format, GLsizei stride, const GLvoid* pointer);

// ---- context life -------------------------------------------------------------------------------
// The record's defaults (no pointers, 4 floats per vertex, colour and texture coordinate, float
// normals and indices, packed strides), with the fetch procedures and steps those defaults give.
void __glInitVertexArrayState(__GLContext* gc);
// Every array's fetch procedure and step from the record, as its pointer command sets them.
void __glSetArrayFetchProcs(__GLContext* gc);

// ---- the vertex fetch procedures ----------------------------------------------------------------
// Each reads 2, 3 or 4 shorts, ints, floats or doubles, converts them to float by value and calls
// the Vertex2f, Vertex3f or Vertex4f slot of the current context's execProcs.
#define KVX_GL_ARRAY_VERTEX_LIST(X)                                                                \
    X(2, s, GLshort)                                                                               \
    X(2, i, GLint)                                                                                 \
    X(2, f, GLfloat)                                                                               \
    X(2, d, GLdouble)                                                                              \
    X(3, s, GLshort)                                                                               \
    X(3, i, GLint)                                                                                 \
    X(3, f, GLfloat)                                                                               \
    X(3, d, GLdouble)                                                                              \
    X(4, s, GLshort)                                                                               \
    X(4, i, GLint)                                                                                 \
    X(4, f, GLfloat)                                                                               \
    X(4, d, GLdouble)
#define KVX_GL_ARRAY_VERTEX_DECLARE(N, Suffix, T) void __glArrayVertex##N##Suffix##v(const GLvoid*);
KVX_GL_ARRAY_VERTEX_LIST(KVX_GL_ARRAY_VERTEX_DECLARE)
#undef KVX_GL_ARRAY_VERTEX_DECLARE

// ---- support of the list compiler ---------------------------------------------------------------
// Bytes per value: 1 for the byte types and the edge-flag code, 2 for shorts, 4 for ints and
// floats, 8 for doubles, 0 for any other value.
GLint __glArrayTypeSize(GLenum type);
// The packed element size of an array of the current context by its GL name (GL_VERTEX_ARRAY ..
// GL_EDGE_FLAG_ARRAY), from its current size and type; 0 for any other name.
GLint __glArrayElementSize(GLenum array);
// Clears the count, the array flags and the element and total sizes of a copy descriptor.
void __glInitArrayCopyInfo(__GLArrayCopyInfo* info);
// Moves `count` elements of `components` values of `type` from `source` (starting at element
// `first`, `stride` bytes apart, 0 meaning packed) to packed `destination`; the two may overlap.
// Returns the bytes written.
GLuint __glCopyArrayElements(GLint first, GLint components, GLenum type, GLsizei stride,
                             GLsizei count, const GLvoid* source, GLvoid* destination);
