// Scenes drawn from lists that hold client data. Each compiles what an immediate scene draws and
// then overwrites or repacks the client memory and the unpack state before calling the lists;
// its reference is a copy of the immediate scene's, so the lists must give the same pixels.
#include <cstring>

#include "tests/render/render_harness.h"

namespace {

// The glyph rows of bitmap_scenes.cpp, compiled one list per glyph with the unpack alignment of
// 1; the glyph memory is wiped and the alignment set to 8 before the lists run.
void BitmapGlyphsFromLists(GLsizei width, GLsizei height) {
    GLubyte glyphs[3][7] = {{0x88, 0x90, 0xA0, 0xC0, 0xA0, 0x90, 0x88},
                            {0x20, 0x50, 0x50, 0x88, 0x88, 0x88, 0x88},
                            {0x88, 0x88, 0x50, 0x20, 0x50, 0x88, 0x88}};
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const GLuint base = glGenLists(5);
    for (GLuint i = 0; i < 3; ++i) {
        glNewList(base + i, GL_COMPILE);
        glBitmap(5, 7, 0.0f, 0.0f, 7.0f, 0.0f, glyphs[i]);
        glEndList();
    }
    glNewList(base + 3, GL_COMPILE); // the red glyph placed by a move and a negative origin
    glBitmap(0, 0, 0.0f, 0.0f, 3.0f, 2.0f, nullptr);
    glBitmap(5, 7, -2.0f, -1.0f, 0.0f, 0.0f, glyphs[0]);
    glEndList();
    std::memset(glyphs, 0xFF, sizeof(glyphs));
    glPixelStorei(GL_UNPACK_ALIGNMENT, 8);

    glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0.0, double(width), 0.0, double(height), -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glListBase(base);
    const GLubyte text[] = {0, 1, 2};
    glColor3f(1.0f, 1.0f, 0.0f);
    glRasterPos2i(4, 30);
    glCallLists(3, GL_UNSIGNED_BYTE, text);
    glColor3f(1.0f, 1.0f, 1.0f);
    glRasterPos2i(50, 4);
    glCallLists(3, GL_UNSIGNED_BYTE, text);
    glColor3f(1.0f, 0.0f, 0.0f);
    glRasterPos2i(20, 10);
    glCallList(base + 3);
    glDeleteLists(base, 5);
}

// A 6 x 4 RGB image with rows padded to 4 bytes, drawn at two raster positions, the second
// doubled by the pixel zoom; colours 0 or 1 in each channel.
void ColourBlocks(bool fromList) {
    GLubyte image[4][20] = {};
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 6; ++x) {
            image[y][3 * x] = (x & 1) != 0 ? 255 : 0;
            image[y][3 * x + 1] = (y & 1) != 0 ? 255 : 0;
            image[y][3 * x + 2] = x >= 3 ? 255 : 0;
        }
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    const GLuint list = fromList ? glGenLists(1) : 0;
    if (fromList) {
        glNewList(list, GL_COMPILE);
    }
    glDrawPixels(6, 4, GL_RGB, GL_UNSIGNED_BYTE, image);
    if (fromList) {
        glEndList();
        std::memset(image, 0x80, sizeof(image));
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    }
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glRasterPos2f(-0.9f, -0.9f);
    if (fromList) {
        glCallList(list);
    } else {
        glDrawPixels(6, 4, GL_RGB, GL_UNSIGNED_BYTE, image);
    }
    glPixelZoom(2.0f, 3.0f);
    glRasterPos2f(0.1f, 0.1f);
    if (fromList) {
        glCallList(list);
        glDeleteLists(list, 1);
    } else {
        glDrawPixels(6, 4, GL_RGB, GL_UNSIGNED_BYTE, image);
    }
    glPixelZoom(1.0f, 1.0f);
}

void DrawnPixels(GLsizei, GLsizei) {
    ColourBlocks(false);
}

void DrawnPixelsFromLists(GLsizei, GLsizei) {
    ColourBlocks(true);
}

} // namespace

KVX_RENDER_SCENE(bitmap_glyphs_from_lists, BitmapGlyphsFromLists);
KVX_RENDER_SCENE(drawn_pixels, DrawnPixels);
KVX_RENDER_SCENE(drawn_pixels_from_lists, DrawnPixelsFromLists);
