// The list ops that copy client memory: bitmaps, the polygon stipple, texture images, evaluator
// maps, pixel rectangles, array draws and colour tables. Their compile procedures read the client
// data once, with the pixel-store and array state of that moment, and store it packed in the op;
// their executors hand the stored data to procedures that take packed data. One size function per
// kind of data serves both sides and counts in 64 bits: an op too large for a list block becomes a
// single op 169 GL_OUT_OF_MEMORY.
#pragma once

#include <cstdint>
#include <type_traits>

#include "dlist/dlist.h"

// The largest op a list block can hold (with an alignment op and the room claimed after it).
inline constexpr std::uint64_t __GL_LIST_MAX_OP_BYTES = 0x7FFFF000u - 32u;

// ---- sizes --------------------------------------------------------------------------------------
// The image field of a packed width x height image of format and type, rounded up to a word.
std::uint64_t __glListImageBytes(GLsizei width, GLsizei height, GLenum format, GLenum type);
// The bit field of a glBitmap, rows of (width + 7) / 8 bytes, rounded up to a word.
std::uint64_t __glListBitmapBytes(GLsizei width, GLsizei height);
// Floats of a map's control points: order x k, or uorder x vorder x k; 0 for a target that is not
// a map.
std::uint64_t __glListMapValues(GLenum target, GLint uorder, GLint vorder);
// The element bytes of an array op from its descriptor: one stride per enabled array for
// glArrayElement, the data bytes of every array for the two draws.
std::uint64_t __glListArrayBytes(GLuint opcode, const __GLArrayCopyInfo* info);
// The data field of glColorTableEXT and glColorSubTableEXT (a width x 1 image), rounded up to a
// word; -GL_INVALID_ENUM for a type, format or target a colour table does not take.
std::int64_t __glColorTableDataSize(GLenum target, GLenum format, GLenum type, GLsizei width);
// The payload bytes of one of these ops from its stored fields.
GLuint __glListDataPayloadBytes(GLuint opcode, const GLubyte* payload);

// ---- the list textures --------------------------------------------------------------------------
// Deletes the textures a list made for its glTexImage2D commands, as glDeleteTextures deletes
// them from `gc` (a binding of one in `gc` goes back to the default texture), and forgets them.
void __glDeleteListTextures(__GLContext* gc, __GLDisplayList* list);

// ---- compile procedures, by procedure-table slot ------------------------------------------------
template <int Slot> using __GLSlot = std::integral_constant<int, Slot>;

void __glCompilePayload(__GLSlot<4>, GLsizei width, GLsizei height, GLfloat xorig, GLfloat yorig,
                        GLfloat xmove, GLfloat ymove, const GLubyte* bitmap);
void __glCompilePayload(__GLSlot<152>, const GLubyte* mask);
void __glCompilePayload(__GLSlot<159>, GLenum target, GLint level, GLint internalFormat,
                        GLsizei width, GLint border, GLenum format, GLenum type,
                        const GLvoid* pixels);
void __glCompilePayload(__GLSlot<160>, GLenum target, GLint level, GLint internalFormat,
                        GLsizei width, GLsizei height, GLint border, GLenum format, GLenum type,
                        const GLvoid* pixels);
void __glCompilePayload(__GLSlot<192>, GLenum target, GLdouble u1, GLdouble u2, GLint stride,
                        GLint order, const GLdouble* points);
void __glCompilePayload(__GLSlot<193>, GLenum target, GLfloat u1, GLfloat u2, GLint stride,
                        GLint order, const GLfloat* points);
void __glCompilePayload(__GLSlot<194>, GLenum target, GLdouble u1, GLdouble u2, GLint ustride,
                        GLint uorder, GLdouble v1, GLdouble v2, GLint vstride, GLint vorder,
                        const GLdouble* points);
void __glCompilePayload(__GLSlot<195>, GLenum target, GLfloat u1, GLfloat u2, GLint ustride,
                        GLint uorder, GLfloat v1, GLfloat v2, GLint vstride, GLint vorder,
                        const GLfloat* points);
void __glCompilePayload(__GLSlot<226>, GLsizei width, GLsizei height, GLenum format, GLenum type,
                        const GLvoid* pixels);
void __glCompilePayload(__GLSlot<246>, GLint i);
void __glCompilePayload(__GLSlot<247>, GLenum mode, GLint first, GLsizei count);
void __glCompilePayload(__GLSlot<248>, GLenum mode, GLsizei count, GLenum type,
                        const GLvoid* indices);
void __glCompilePayload(__GLSlot<249>, GLenum target, GLint level, GLint xoffset, GLsizei width,
                        GLenum format, GLenum type, const GLvoid* pixels);
void __glCompilePayload(__GLSlot<250>, GLenum target, GLint level, GLint xoffset, GLint yoffset,
                        GLsizei width, GLsizei height, GLenum format, GLenum type,
                        const GLvoid* pixels);
void __glCompilePayload(__GLSlot<259>, GLenum target, GLenum internalFormat, GLsizei width,
                        GLenum format, GLenum type, const GLvoid* table, GLint packed);
void __glCompilePayload(__GLSlot<260>, GLenum target, GLsizei start, GLsizei count, GLenum format,
                        GLenum type, const GLvoid* table, GLint packed);

// ---- executors, by opcode -----------------------------------------------------------------------
// Instantiated in payload.cpp for ops 4, 66, 73, 74, 106-109, 136, 156-160, 172, 175 and 176.
template <int Op> const GLubyte* __glExecPayload(const GLubyte* payload);
