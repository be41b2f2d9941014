// The hardware path's pixel and bitmap device procedures (ReadPixels, DrawPixels, CopyPixels and
// Bitmap of hwDeviceProcs) and the hardware template's four copy-texture entries. Interim routes
// through the generic procedures (hwpixels.cpp) until the hardware pixel paths are built.
#pragma once

#include "IcdTypes.h"

void __glHwReadPixels(__GLContext* gc, GLint x, GLint y, GLsizei width, GLsizei height,
                      GLenum format, GLenum type, GLvoid* pixels);
void __glHwDrawPixels(__GLContext* gc, GLsizei width, GLsizei height, GLenum format, GLenum type,
                      const GLvoid* image);
void __glHwCopyPixels(__GLContext* gc, GLint x, GLint y, GLsizei width, GLsizei height,
                      GLenum type);
void __glHwBitmap(__GLContext* gc, const __GLBitmap* bitmap, const GLubyte* bits);

// The hardware template's glCopyTexImage1D/2D and glCopyTexSubImage1D/2D slots.
void __glHwCopyTexImage1D(GLenum target, GLint level, GLenum internalFormat, GLint x, GLint y,
                          GLsizei width, GLint border);
void __glHwCopyTexImage2D(GLenum target, GLint level, GLenum internalFormat, GLint x, GLint y,
                          GLsizei width, GLsizei height, GLint border);
void __glHwCopyTexSubImage1D(GLenum target, GLint level, GLint xoffset, GLint x, GLint y,
                             GLsizei width);
void __glHwCopyTexSubImage2D(GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint x,
                             GLint y, GLsizei width, GLsizei height);
