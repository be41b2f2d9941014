// The hardware path's pixel and bitmap device procedures (ReadPixels, DrawPixels, CopyPixels and
// Bitmap of hwDeviceProcs), the hardware template's four copy-texture entries, and the pieces the
// pixel procedures share: the frame-buffer rectangle copy, the trivial-state test and the read
// converters.
//
// Every procedure works on the window's 5-6-5 buffers with the processor once the chip has run
// everything queued. For trivial per-fragment state a fast path works on a copy of the rectangle
// in system memory; otherwise the generic procedures run on the software buffer records in the
// software path's units (the span path).
#pragma once

#include <array>

#include "IcdTypes.h"
#include "families.h"

void __glHwReadPixels(__GLContext* gc, GLint x, GLint y, GLsizei width, GLsizei height,
                      GLenum format, GLenum type, GLvoid* pixels);
void __glHwDrawPixels(__GLContext* gc, GLsizei width, GLsizei height, GLenum format, GLenum type,
                      const GLvoid* image);
void __glHwCopyPixels(__GLContext* gc, GLint x, GLint y, GLsizei width, GLsizei height,
                      GLenum type);
// The Bitmap device procedure (the GL_FRONT_AND_BACK form is declared in hwpoints.h).
void __glHwBitmap(__GLContext* gc, const __GLBitmap* bitmap, const GLubyte* bits);

// Copies `rows` rows of `columns` 16-bit pixels from (sourceX, sourceY) of one top-down pixel
// array to (destX, destY) of another, row by row downward; strides in pixels. Callers pass
// columns > 0 and rows > 0 and rectangles inside both arrays.
void __glHwCopyFramebufferRows(const GLushort* source, GLint sourceStride, GLint sourceX,
                               GLint sourceY, GLushort* dest, GLint destStride, GLint destX,
                               GLint destY, GLint columns, GLint rows);

// True when no per-fragment operation changes what a pixel write stores: no scissor narrower
// than the viewport, stencil that always passes and keeps, GL_COPY logic op, alpha and depth
// tests that always pass, no blending, every colour channel writable, and identity unpacking
// with alignment 1.
bool __glHwIsPixelStateTrivial(const __GLContext* gc);

// ---- the read converters ----------------------------------------------------------------------
// What a converter needs of the read buffer: per colour field (red, green, blue) its shift, its
// mask (the software scale's integer maximum) and the float reciprocal of that maximum.
struct __GLHwPixelFields {
    GLuint shift[3];
    GLuint mask[3];
    GLfloat recip[3];
};

// Converts `count` frame-buffer pixels to client components, writing them without gaps.
using __GLHwReadConverter = void (*)(const __GLHwPixelFields* fields, GLubyte* out,
                                     const GLushort* pixels, GLint count);

// The 35 converters: format (RGB, RGBA, RED, GREEN, BLUE) times type (GL_UNSIGNED_BYTE, GL_BYTE,
// GL_UNSIGNED_SHORT, GL_SHORT, GL_UNSIGNED_INT, GL_INT, GL_FLOAT).
inline constexpr std::array<const char*, 35> __glHwReadPixelNames = {
    "__glHwReadPixelRgbUnsignedByte",   "__glHwReadPixelRgbByte",
    "__glHwReadPixelRgbUnsignedShort",  "__glHwReadPixelRgbShort",
    "__glHwReadPixelRgbUnsignedInt",    "__glHwReadPixelRgbInt",
    "__glHwReadPixelRgbFloat",          "__glHwReadPixelRgbaUnsignedByte",
    "__glHwReadPixelRgbaByte",          "__glHwReadPixelRgbaUnsignedShort",
    "__glHwReadPixelRgbaShort",         "__glHwReadPixelRgbaUnsignedInt",
    "__glHwReadPixelRgbaInt",           "__glHwReadPixelRgbaFloat",
    "__glHwReadPixelRedUnsignedByte",   "__glHwReadPixelRedByte",
    "__glHwReadPixelRedUnsignedShort",  "__glHwReadPixelRedShort",
    "__glHwReadPixelRedUnsignedInt",    "__glHwReadPixelRedInt",
    "__glHwReadPixelRedFloat",          "__glHwReadPixelGreenUnsignedByte",
    "__glHwReadPixelGreenByte",         "__glHwReadPixelGreenUnsignedShort",
    "__glHwReadPixelGreenShort",        "__glHwReadPixelGreenUnsignedInt",
    "__glHwReadPixelGreenInt",          "__glHwReadPixelGreenFloat",
    "__glHwReadPixelBlueUnsignedByte",  "__glHwReadPixelBlueByte",
    "__glHwReadPixelBlueUnsignedShort", "__glHwReadPixelBlueShort",
    "__glHwReadPixelBlueUnsignedInt",   "__glHwReadPixelBlueInt",
    "__glHwReadPixelBlueFloat"};
extern const __GLFamilyTable<__GLHwReadConverter, 35> __glHwReadPixelProcs;

// The index of a converter by format and type; -1 when there is none.
constexpr GLint __glHwReadPixelIndex(GLenum format, GLenum type) {
    GLint f = -1;
    switch (format) {
    case GL_RGB:
        f = 0;
        break;
    case GL_RGBA:
        f = 1;
        break;
    case GL_RED:
        f = 2;
        break;
    case GL_GREEN:
        f = 3;
        break;
    case GL_BLUE:
        f = 4;
        break;
    default:
        return -1;
    }
    GLint t = 0;
    switch (type) {
    case GL_UNSIGNED_BYTE:
        t = 0;
        break;
    case GL_BYTE:
        t = 1;
        break;
    case GL_UNSIGNED_SHORT:
        t = 2;
        break;
    case GL_SHORT:
        t = 3;
        break;
    case GL_UNSIGNED_INT:
        t = 4;
        break;
    case GL_INT:
        t = 5;
        break;
    case GL_FLOAT:
        t = 6;
        break;
    default:
        return -1;
    }
    return 7 * f + t;
}

// The fast read of a format and type: the converter, the client bytes of one pixel, the read
// buffer's fields. False (nothing filled) when the pack or transfer state asks for more than a
// conversion (swapped bytes, LSB first, row length or skips, colour maps, red, green or blue
// scale or bias), or the format and type have no converter.
struct __GLHwReadDescriptor {
    __GLHwReadConverter convert;
    GLint bytesPerPixel;
    __GLHwPixelFields fields;
};
bool __glHwPickReadPixelsConverter(const __GLContext* gc, GLenum format, GLenum type,
                                   __GLHwReadDescriptor* descriptor);

// ---- the draw converters ----------------------------------------------------------------------
// What a draw converter needs of the draw buffer: per colour field (red, green, blue) its shift,
// the software maximum as a float and as an integer.
struct __GLHwDrawFields {
    GLuint shift[3];
    GLfloat max[3];
    GLint maxInt[3];
};

// Packs `count` pixels of an unpacked image (components without gaps) into 5-6-5 pixels: each
// field truncated and held to 0 .. its maximum, the fields the format lacks 0.
using __GLHwDrawConverter = void (*)(const __GLHwDrawFields* fields, const GLubyte* source,
                                     GLushort* pixels, GLint count);

// The 28 converters: format (RGB, RED, GREEN, BLUE) times the seven types of the read converters.
inline constexpr std::array<const char*, 28> __glHwDrawPixelNames = {
    "__glHwDrawPixelRgbUnsignedByte",
    "__glHwDrawPixelRgbByte",
    "__glHwDrawPixelRgbUnsignedShort",
    "__glHwDrawPixelRgbShort",
    "__glHwDrawPixelRgbUnsignedInt",
    "__glHwDrawPixelRgbInt",
    "__glHwDrawPixelRgbFloat",
    "__glHwDrawPixelRedUnsignedByte",
    "__glHwDrawPixelRedByte",
    "__glHwDrawPixelRedUnsignedShort",
    "__glHwDrawPixelRedShort",
    "__glHwDrawPixelRedUnsignedInt",
    "__glHwDrawPixelRedInt",
    "__glHwDrawPixelRedFloat",
    "__glHwDrawPixelGreenUnsignedByte",
    "__glHwDrawPixelGreenByte",
    "__glHwDrawPixelGreenUnsignedShort",
    "__glHwDrawPixelGreenShort",
    "__glHwDrawPixelGreenUnsignedInt",
    "__glHwDrawPixelGreenInt",
    "__glHwDrawPixelGreenFloat",
    "__glHwDrawPixelBlueUnsignedByte",
    "__glHwDrawPixelBlueByte",
    "__glHwDrawPixelBlueUnsignedShort",
    "__glHwDrawPixelBlueShort",
    "__glHwDrawPixelBlueUnsignedInt",
    "__glHwDrawPixelBlueInt",
    "__glHwDrawPixelBlueFloat"};
extern const __GLFamilyTable<__GLHwDrawConverter, 28> __glHwDrawPixelProcs;

// The index of a draw converter by format and type; -1 when there is none.
constexpr GLint __glHwDrawPixelIndex(GLenum format, GLenum type) {
    if (format == GL_RGBA) {
        return -1;
    }
    const GLint read = __glHwReadPixelIndex(format, type);
    if (read < 0) {
        return -1;
    }
    // The read table's rows are RGB, RGBA, RED, GREEN, BLUE; the draw table has no RGBA row.
    return read < 7 ? read : read - 7;
}

// The fast draw of a format and type: the converter, the image bytes of one pixel, the draw
// buffer's fields. False (nothing filled) unless the per-fragment state is trivial for a copy of
// pixels (no texturing, fog, scissor narrower than the viewport, alpha, stencil or depth test,
// blending, logic op other than GL_COPY or protected colour channel), the transfer is identity
// for colours (no colour map, red, green and blue scale 1 and bias 0, zoom 1 both ways), the draw
// buffer is one colour buffer, and the format and type have a converter.
struct __GLHwDrawDescriptor {
    __GLHwDrawConverter convert;
    GLint bytesPerPixel;
    __GLHwDrawFields fields;
};
bool __glHwPickDrawPixelsConverter(const __GLContext* gc, GLenum format, GLenum type,
                                   __GLHwDrawDescriptor* descriptor);

// Whether a glCopyPixels of `type` may copy whole pixels: GL_COLOR under the conditions of the
// fast draw but for the format and type.
bool __glHwIsCopyPixelsTrivial(const __GLContext* gc, GLenum type);

// The hardware template's glCopyTexImage1D/2D and glCopyTexSubImage1D/2D slots.
void __glHwCopyTexImage1D(GLenum target, GLint level, GLenum internalFormat, GLint x, GLint y,
                          GLsizei width, GLint border);
void __glHwCopyTexImage2D(GLenum target, GLint level, GLenum internalFormat, GLint x, GLint y,
                          GLsizei width, GLsizei height, GLint border);
void __glHwCopyTexSubImage1D(GLenum target, GLint level, GLint xoffset, GLint x, GLint y,
                             GLsizei width);
void __glHwCopyTexSubImage2D(GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint x,
                             GLint y, GLsizei width, GLsizei height);
