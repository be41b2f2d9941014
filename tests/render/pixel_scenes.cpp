// Scenes of pixel rectangles over drawn geometry: rectangles drawn by the chip on the hardware
// path, labelled with glBitmap text, a region of them read back with glReadPixels and drawn
// zoomed with glDrawPixels, and the label copied with glCopyPixels. Full or empty colour fields
// only, which every path writes exactly.
#include <vector>

#include "tests/render/render_harness.h"

namespace {

void LabelledReadBack(GLsizei width, GLsizei height) {
    static const GLubyte kK[7] = {0x88, 0x90, 0xA0, 0xC0, 0xA0, 0x90, 0x88};
    static const GLubyte kV[7] = {0x20, 0x50, 0x50, 0x88, 0x88, 0x88, 0x88};
    static const GLubyte kX[7] = {0x88, 0x88, 0x50, 0x20, 0x50, 0x88, 0x88};
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0.0, double(width), 0.0, double(height), -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();

    glColor3f(1.0f, 0.0f, 0.0f);
    glRecti(4, 4, 14, 12);
    glColor3f(0.0f, 1.0f, 1.0f);
    glRecti(10, 8, 22, 16);

    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glColor3f(1.0f, 1.0f, 0.0f);
    glRasterPos2i(3, 18);
    for (const GLubyte* glyph : {kK, kV, kX}) {
        glBitmap(5, 7, 0.0f, 0.0f, 6.0f, 0.0f, glyph);
    }

    // The rectangles' corner, read back and drawn twice as wide and twice as high beside them.
    std::vector<GLubyte> region(size_t(12) * 10 * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(6, 6, 12, 10, GL_RGB, GL_UNSIGNED_BYTE, region.data());
    glRasterPos2i(30, 4);
    glPixelZoom(2.0f, 2.0f);
    glDrawPixels(12, 10, GL_RGB, GL_UNSIGNED_BYTE, region.data());
    glPixelZoom(1.0f, 1.0f);

    // The label copied above itself, its right part running over the window's edge.
    glRasterPos2i(50, 30);
    glCopyPixels(2, 17, 20, 9, GL_COLOR);
    glRasterPos2i(3, 30);
    glCopyPixels(2, 17, 20, 9, GL_COLOR);
}

} // namespace

KVX_RENDER_SCENE(labelled_read_back, LabelledReadBack);
