// The hardware path's pixel and bitmap device procedures (ReadPixels, DrawPixels, CopyPixels and
// Bitmap of hwDeviceProcs). Named placeholders until the hardware point, line and pixel paths
// are built.
#pragma once

#include "spine/IcdTypes.h"

void __glHwReadPixels(__GLContext* gc, GLint x, GLint y, GLsizei width, GLsizei height,
                      GLenum format, GLenum type, GLvoid* pixels);
void __glHwDrawPixels(__GLContext* gc, GLsizei width, GLsizei height, GLenum format, GLenum type,
                      const GLvoid* image);
void __glHwCopyPixels(__GLContext* gc, GLint x, GLint y, GLsizei width, GLsizei height,
                      GLenum type);
void __glHwBitmap(__GLContext* gc, GLsizei width, GLsizei height, GLfloat xorig, GLfloat yorig,
                  GLfloat xmove, GLfloat ymove, const GLubyte* bitmap);
