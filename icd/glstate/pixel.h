// The pixel state and the pixel machinery that the texture, palette, stipple, list and pixel
// commands share: the pixel-store, transfer, zoom, map and read-buffer commands; whole-image
// moves between the application's layout (the pixel-store modes) and the driver's packed layout;
// the per-pixel path: one pixel of a packed image into a __GLPixelRecord and back, for every
// format and type, and pixel transfer with its map lookups; and the generic pixel paths of
// glDrawPixels, glReadPixels and glCopyPixels with the zoomed write of a pixel as fragments.
//
// A packed image has its rows one after another without padding: a row holds width x components
// elements of the type's size; a GL_BITMAP row holds width x components bits rounded up to whole
// bytes, most significant bit first. Multi-byte elements are little-endian.
#pragma once

#include <cstdint>

#include "IcdTypes.h"

// ---- commands called by their client entries directly
// --------------------------------------------
void __glImmPixelStoref(GLenum name, GLfloat value);
void __glImmPixelStorei(GLenum name, GLint value);

// ---- getters
// -------------------------------------------------------------------------------------
void __glImmGetPixelMapfv(GLenum map, GLfloat* values);
void __glImmGetPixelMapuiv(GLenum map, GLuint* values);
void __glImmGetPixelMapusv(GLenum map, GLushort* values);

// ---- context life ------------------------------------------------------------------------------
void __glInitPixelState(__GLContext* gc);
// Gives the map a fresh one-entry table holding 0; GL_INVALID_ENUM for a map outside
// GL_PIXEL_MAP_I_TO_I .. GL_PIXEL_MAP_A_TO_A. Without memory the map keeps its table.
void __glInitPixelMap(__GLContext* gc, GLenum map);
void __glFreePixelMaps(__GLContext* gc);

// ---- the small rules ----------------------------------------------------------------------------
// Components per pixel: 3 for GL_RGB and GL_BGR_EXT, 4 for GL_RGBA and GL_BGRA_EXT, 2 for
// GL_LUMINANCE_ALPHA, 1 for every other format.
GLint __glComponentCount(GLenum format);
// Bytes per element: 1, 2 or 4; GL_BITMAP counts 1 here (its rows are counted in bits).
GLint __glElementSize(GLenum type);
// GL_COLOR_INDEX, GL_STENCIL_INDEX and the internal one-component format 1.
bool __glIsIndexFormat(GLenum format);
// The formats and types the per-pixel path converts; false for any other value.
bool __glIsPixelFormat(GLenum format);
bool __glIsPixelType(GLenum type);

// ---- whole images ------------------------------------------------------------------------------
// Bytes of a packed image, in 64 bits: components x ceil(width / 8) x height for GL_BITMAP,
// components x element size x width x height otherwise. Negative sizes count as 0.
std::uint64_t __glImageSize(GLsizei width, GLsizei height, GLenum format, GLenum type);
// Bytes of one packed row.
std::uint64_t __glPackedRowSize(GLsizei width, GLenum format, GLenum type);
// Copies a client image laid out by `unpackModes` into the packed layout.
void __glUnpackImage(__GLContext* gc, GLsizei width, GLsizei height, GLenum format, GLenum type,
                     const GLvoid* client, GLvoid* packed);
// Copies a packed image into client memory laid out by `packModes`; GL_BITMAP bits are merged
// into the client's bytes.
void __glPackImage(__GLContext* gc, GLsizei width, GLsizei height, GLenum format, GLenum type,
                   const GLvoid* packed, GLvoid* client);
// A packed image of `bytes` (zero-filled); NULL with GL_OUT_OF_MEMORY recorded when it cannot be
// had, sizes beyond 2 GB included.
void* __glAllocImage(__GLContext* gc, std::uint64_t bytes);
// The colour transfer does nothing: no colour maps, scales 1, biases 0.
bool __glIsIdentityColorTransfer(const __GLContext* gc);
// True when a client image laid out by `unpackModes` is already packed (no byte swapping of
// multi-byte elements, no skips, rows exactly as long as packed rows), so it can be read in place.
bool __glUnpackIsIdentity(const __GLContext* gc, GLsizei width, GLenum format, GLenum type);

// ---- the per-pixel path ------------------------------------------------------------------------
// One pixel of a packed image into a record; `element` is the pixel's first element (its first
// bit for GL_BITMAP).
using __GLUnpackPixelProc = void (*)(__GLPixelRecord* out, const GLubyte* image, GLuint element);
// One record into a packed image at the pixel's first element.
using __GLPackPixelProc = void (*)(const __GLPixelRecord* in, GLubyte* image, GLuint element);
// Pixel transfer of one record.
using __GLTransferProc = void (*)(const __GLContext* gc, __GLPixelRecord* pixel);

// The converters of one format and type, NULL for a pair the path does not know. A whole image
// picks them once and runs them per pixel.
__GLUnpackPixelProc __glPickUnpackPixel(GLenum format, GLenum type);
__GLPackPixelProc __glPickPackPixel(GLenum format, GLenum type);
// The transfer for drawing, texture images and palettes of the records a format unpacks to, for
// the state in force (mode, map switches).
__GLTransferProc __glPickTransfer(const __GLContext* gc, GLenum format);
// The transfer for reading a record of `kind` into `destinationFormat`; an index destination keeps
// index records as indices (so do the stores into index textures).
__GLTransferProc __glPickTransferForRead(const __GLContext* gc, GLenum kind,
                                         GLenum destinationFormat);

// Elements per packed row: components x width, or for GL_BITMAP the row's bytes x 8 (bits).
GLuint __glPackedRowElements(GLsizei width, GLenum format, GLenum type);
// The first element of pixel (i, j) of a packed image `width` pixels wide.
GLuint __glPackedElementIndex(GLint i, GLint j, GLsizei width, GLenum format, GLenum type);

// The one-pixel forms; a format or type the path does not know leaves the record alone.
void __glUnpackPixel(__GLContext* gc, __GLPixelRecord* out, GLint i, GLint j, GLenum type,
                     GLenum format, GLsizei width, GLsizei height, const GLvoid* image);
void __glPackPixel(__GLContext* gc, const __GLPixelRecord* in, GLint i, GLint j, GLenum type,
                   GLenum format, GLsizei width, GLsizei height, GLvoid* image);
// Transfer for drawing, texture images and palettes, by the record's kind.
void __glTransferPixel(__GLContext* gc, __GLPixelRecord* pixel);
// Transfer for reading into `destinationFormat`.
void __glTransferPixelForRead(__GLContext* gc, __GLPixelRecord* pixel, GLenum destinationFormat);

// Map lookups. The index maps round the index away from zero when bit 15 of the fraction is
// set and wrap it by the map's size (a power of two); the colour maps take entry
// trunc((size - 1) x value + 0.5) clamped to the table. An empty map reads 0.
GLint __glLookupIndexMap(const __GLPixelMap* map, GLint index, GLuint fraction);
GLfloat __glLookupIndexToColorMap(const __GLPixelMap* map, GLint index, GLuint fraction);
GLfloat __glLookupColorMap(const __GLPixelMap* map, GLfloat value);

// Reads one frame-buffer pixel at window (x, y), offset by the window origin: GL_COLOR through
// the read buffer (a colour index in colour-index contexts, else the colour in [0, 1] units),
// GL_DEPTH the depth buffer's value over its maximum, GL_STENCIL the stencil value. A buffer the
// context lacks reads 0.
void __glFetchPixel(__GLContext* gc, __GLPixelRecord* out, GLint x, GLint y, GLenum kind);

// ---- the generic pixel paths (pixelops.cpp) ----------------------------------------------------
// The argument tests of glDrawPixels and glReadPixels, in their order: TRUE, or FALSE after
// recording the first error.
GLboolean __glCheckDrawPixelsArgs(__GLContext* gc, GLsizei width, GLsizei height, GLenum format,
                                  GLenum type);
GLboolean __glCheckReadPixelsArgs(__GLContext* gc, GLsizei width, GLsizei height, GLenum format,
                                  GLenum type);
// The generic device procedures: glReadPixels (outside Begin/End, checked, into client memory by
// the pack modes), a packed image drawn at the raster position, a frame-buffer rectangle copied to
// it. Drawing and copying do nothing while the raster position is invalid and write their token
// in feedback mode. A temporary image that cannot be had records GL_OUT_OF_MEMORY.
void __glGenericReadPixels(__GLContext* gc, GLint x, GLint y, GLsizei width, GLsizei height,
                           GLenum format, GLenum type, GLvoid* pixels);
void __glGenericDrawPixels(__GLContext* gc, GLsizei width, GLsizei height, GLenum format,
                           GLenum type, const GLvoid* image);
void __glGenericCopyPixels(__GLContext* gc, GLint x, GLint y, GLsizei width, GLsizei height,
                           GLenum type);
// Reads a window rectangle into a packed image of format and type (the context's read proc).
void __glReadPixelRect(__GLContext* gc, GLint x, GLint y, GLsizei width, GLsizei height,
                       GLenum format, GLenum type, GLvoid* packed);
// Writes source pixel (i, j) of a transferred record at the raster position under the zoom: every
// window pixel whose centre lies in the pixel's zoomed span (a negative zoom mirrors).
void __glWriteZoomedPixel(__GLContext* gc, const __GLPixelRecord* record, GLint i, GLint j);
// One window pixel: a colour, index or depth record as a fragment (textured and fogged as the
// raster position is) into the draw buffer; a stencil value into the stencil buffer, inside the
// window only.
void __glStorePixelFragment(__GLContext* gc, const __GLPixelRecord* record, GLint x, GLint y);
void __glStoreStencilPixel(__GLContext* gc, const __GLPixelRecord* record, GLint x, GLint y);
