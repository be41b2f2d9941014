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

// The viewport on the whole window and WindowOrtho.
inline void FullWindowOrtho(GLsizei width, GLsizei height) {
    glViewport(0, 0, width, height);
    WindowOrtho(width, height);
}

// Clears colour to (r, g, b, 1) and depth to 1.
inline void ClearTo(GLfloat r, GLfloat g, GLfloat b) {
    glClearColor(r, g, b, 1.0f);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

// Dithering off, then ClearTo: the software scenes compare exact pixels.
inline void ClearUndithered(GLfloat r, GLfloat g, GLfloat b) {
    glDisable(GL_DITHER);
    ClearTo(r, g, b);
}

// Loads a 16 x 16 RGB checker with every level down to 1 x 1 into GL_TEXTURE_2D: level 0 white
// and red, then white and green, white and blue, then grey levels, so the tint shows which level
// a pixel samples. The caller sets GL_UNPACK_ALIGNMENT to 1 (the 2 x 2 level's rows are 6 bytes).
inline void LoadTintedMipmappedChecker() {
    static const GLubyte kTints[5][3] = {
        {255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {128, 128, 128}, {128, 128, 128}};
    GLubyte texels[16 * 16 * 3];
    for (GLint level = 0, size = 16; size >= 1; ++level, size /= 2) {
        for (GLint j = 0; j < size; ++j) {
            for (GLint i = 0; i < size; ++i) {
                GLubyte* t = &texels[3 * (j * size + i)];
                const bool white = ((i ^ j) & 1) == 0 && size > 2;
                for (int c = 0; c < 3; ++c) {
                    t[c] = white ? 255 : kTints[level][c];
                }
            }
        }
        glTexImage2D(GL_TEXTURE_2D, level, GL_RGB, size, size, 0, GL_RGB, GL_UNSIGNED_BYTE, texels);
    }
}

} // namespace kvxrender
