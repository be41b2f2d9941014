// Set-up that many render scenes begin with, through the current context: a projection of the
// window's size, so that a vertex at (x + 0.5, y + 0.5) is the centre of pixel (x, y) counted from
// the bottom left, and a clear of colour and depth.
#pragma once

#include "GL/gl.h"

namespace kvxrender {

// An orthographic projection of a width x height window (depth -1..1) and an identity modelview;
// the viewport is left as it is.
inline void WindowOrtho(GLsizei width, GLsizei height) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0.0, double(width), 0.0, double(height), -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

// Clears colour to (r, g, b, 1) and depth to 1.
inline void ClearTo(GLfloat r, GLfloat g, GLfloat b) {
    glClearColor(r, g, b, 1.0f);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

} // namespace kvxrender
