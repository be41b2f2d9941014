// Scenes of bitmaps: glyphs drawn with glBitmap at raster positions, one of them partly outside
// the window, over a cleared window; colours 0 or 1 in each channel, which every pixel format
// holds exactly.
#include "tests/render/render_harness.h"

namespace {

// Three 5 x 7 glyphs (rows bottom-up, one byte each, the leftmost pixel in the top bit) in yellow
// from (4, 30), the same row in white from (50, 4) running off the right edge, and a red column
// of the first glyph placed by a negative origin, with the raster position moved by 0 x 0 bitmaps
// between them.
void BitmapGlyphs(GLsizei width, GLsizei height) {
    static const GLubyte kK[7] = {0x88, 0x90, 0xA0, 0xC0, 0xA0, 0x90, 0x88};
    static const GLubyte kV[7] = {0x20, 0x50, 0x50, 0x88, 0x88, 0x88, 0x88};
    static const GLubyte kX[7] = {0x88, 0x88, 0x50, 0x20, 0x50, 0x88, 0x88};
    const GLubyte* const word[] = {kK, kV, kX};
    glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0.0, double(width), 0.0, double(height), -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);

    glColor3f(1.0f, 1.0f, 0.0f);
    glRasterPos2i(4, 30);
    for (const GLubyte* glyph : word) {
        glBitmap(5, 7, 0.0f, 0.0f, 7.0f, 0.0f, glyph);
    }
    glColor3f(1.0f, 1.0f, 1.0f);
    glRasterPos2i(50, 4);
    for (const GLubyte* glyph : word) {
        glBitmap(5, 7, 0.0f, 0.0f, 7.0f, 0.0f, glyph);
    }
    glColor3f(1.0f, 0.0f, 0.0f);
    glRasterPos2i(20, 10);
    glBitmap(0, 0, 0.0f, 0.0f, 3.0f, 2.0f, nullptr); // moves to (23, 12)
    glBitmap(5, 7, -2.0f, -1.0f, 0.0f, 0.0f, kK);    // drawn from (25, 13)
}

} // namespace

KVX_RENDER_SCENE(bitmap_glyphs, BitmapGlyphs);
