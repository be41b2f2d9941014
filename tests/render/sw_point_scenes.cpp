// Scenes of the software points: aliased squares of every size at and off pixel centres, cut at
// the window's edge; antialiased points; textured and fogged
// points, and a textured and a fogged bitmap. Dithering is off so that each pixel is the plain
// conversion of its colour. Window coordinates come from an orthographic projection of the window's
// size, so a vertex at (x + 0.5, y + 0.5) is the centre of pixel (x, y) counted from the bottom
// left.
#include "tests/render/render_harness.h"
#include "tests/render/scene_setup.h"

namespace {

constexpr auto& Ortho = kvxrender::FullWindowOrtho;
constexpr auto& Clear = kvxrender::ClearUndithered;

// Lower row: sizes 1 to 6 centred on pixel centres. Middle row: the same sizes a little up and
// right of a pixel corner (3.4 past it: even sizes take the corner below, 3.5 the one above).
// Upper row: sizes 2 and 3 at the placements that pick their pixels (x.5 / x.4, x.9). Then a
// size-6 point centred on the right edge (half drawn) and a size-4 point centred just beyond the
// top edge (dropped whole).
void SwPointSizes(GLsizei width, GLsizei height) {
    Ortho(width, height);
    Clear(0.0f, 0.0f, 0.25f);
    const GLfloat columns[6] = {3, 8, 14, 21, 29, 38};
    for (int i = 1; i <= 6; ++i) {
        glPointSize(GLfloat(i));
        glBegin(GL_POINTS);
        glColor3f(i & 1 ? 1.0f : 0.25f, i & 2 ? 1.0f : 0.25f, i & 4 ? 1.0f : 0.25f);
        glVertex2f(columns[i - 1] + 0.5f, 5.5f);
        glVertex2f(columns[i - 1] + 0.4f, 16.4f);
        glEnd();
    }
    glPointSize(2.0f);
    glBegin(GL_POINTS);
    glColor3f(1.0f, 1.0f, 1.0f);
    glVertex2f(4.5f, 30.5f);
    glVertex2f(9.4f, 30.4f);
    glEnd();
    glPointSize(3.0f);
    glBegin(GL_POINTS);
    glColor3f(0.0f, 1.0f, 0.0f);
    glVertex2f(14.9f, 30.9f);
    glVertex2f(20.5f, 30.5f);
    glEnd();
    glPointSize(6.0f);
    glBegin(GL_POINTS);
    glColor3f(1.0f, 0.5f, 0.0f);
    glVertex2f(GLfloat(width), 30.0f);
    glColor3f(1.0f, 1.0f, 1.0f);
    glVertex2f(50.0f, GLfloat(height) + 0.5f);
    glEnd();
}

// Antialiased points over black, blended by their coverage: sizes 1, 2, 3, 4, 6 and 9 on a pixel
// centre (lower row) and on a pixel corner (upper row), in white; then a size-5 red point of
// alpha 0.75 over a green one, half overlapping, so the overlap mixes the two.
void SwSmoothPoints(GLsizei width, GLsizei height) {
    Ortho(width, height);
    Clear(0.0f, 0.0f, 0.0f);
    glEnable(GL_POINT_SMOOTH);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    const GLfloat sizes[6] = {1, 2, 3, 4, 6, 9};
    const GLfloat columns[6] = {3, 8, 14, 21, 30, 42};
    for (int i = 0; i < 6; ++i) {
        glPointSize(sizes[i]);
        glBegin(GL_POINTS);
        glColor3f(1.0f, 1.0f, 1.0f);
        glVertex2f(columns[i] + 0.5f, 8.5f);
        glVertex2f(columns[i], 24.0f);
        glEnd();
    }
    glPointSize(5.0f);
    glBegin(GL_POINTS);
    glColor3f(0.0f, 1.0f, 0.0f);
    glVertex2f(52.5f, 38.5f);
    glColor4f(1.0f, 0.0f, 0.0f, 0.75f);
    glVertex2f(55.0f, 38.5f);
    glEnd();
    glDisable(GL_BLEND);
    glDisable(GL_POINT_SMOOTH);
}

// A 4 x 4 texture of sixteen colours, nearest filtering, modulating white points of size 5: each
// point shows the texel its coordinates pick (one per texel along the lower rows; s and t given
// with q = 2 on the upper row, so halved). Fogged points to the right fade from their colour to
// the fog colour by depth. A textured bitmap takes the raster position's texel, a fogged one the
// raster position's fog.
void SwTexturedPoints(GLsizei width, GLsizei height) {
    Ortho(width, height);
    Clear(0.2f, 0.2f, 0.2f);
    GLubyte texels[4 * 4 * 3];
    for (int k = 0; k < 16; ++k) {
        texels[3 * k + 0] = GLubyte(k & 1 ? 255 : 0);
        texels[3 * k + 1] = GLubyte(k & 2 ? 255 : (k & 8 ? 128 : 0));
        texels[3 * k + 2] = GLubyte(k & 4 ? 255 : 0);
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 4, 4, 0, GL_RGB, GL_UNSIGNED_BYTE, texels);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glEnable(GL_TEXTURE_2D);
    glPointSize(5.0f);
    glColor3f(1.0f, 1.0f, 1.0f);
    glBegin(GL_POINTS);
    for (int k = 0; k < 16; ++k) {
        const GLfloat s = (GLfloat(k & 3) + 0.5f) / 4.0f, t = (GLfloat(k >> 2) + 0.5f) / 4.0f;
        glTexCoord2f(s, t);
        glVertex2f(4.5f + 7.0f * GLfloat(k & 7), 4.5f + 7.0f * GLfloat(k >> 3));
    }
    for (int k = 0; k < 4; ++k) {
        const GLfloat s = (GLfloat(k) + 0.5f) / 4.0f;
        glTexCoord4f(s * 2.0f, 0.125f * 2.0f, 0.0f, 2.0f);
        glVertex2f(4.5f + 7.0f * GLfloat(k), 26.5f);
    }
    glEnd();
    // A textured bitmap: a 6 x 6 block at the raster position, whose texel is number 6.
    static const GLubyte kBlock[6] = {0xFC, 0xFC, 0xFC, 0xFC, 0xFC, 0xFC};
    glTexCoord2f(2.5f / 4.0f, 1.5f / 4.0f);
    glRasterPos2i(34, 24);
    glBitmap(6, 6, 0.0f, 0.0f, 0.0f, 0.0f, kBlock);
    glDisable(GL_TEXTURE_2D);

    // Linear fog from eye distance 0 (the full colour) to 1 (the fog colour); with the identity
    // modelview the eye distance is -z: 0, 0.3, 0.6 and 0.9 along the row.
    glEnable(GL_FOG);
    glFogi(GL_FOG_MODE, GL_LINEAR);
    glFogf(GL_FOG_START, 0.0f);
    glFogf(GL_FOG_END, 1.0f);
    const GLfloat fog[4] = {1.0f, 1.0f, 0.0f, 1.0f};
    glFogfv(GL_FOG_COLOR, fog);
    glPointSize(4.0f);
    glBegin(GL_POINTS);
    glColor3f(0.0f, 0.0f, 1.0f);
    for (int k = 0; k < 4; ++k) {
        glVertex3f(46.0f + 5.0f * GLfloat(k), 40.0f, -0.3f * GLfloat(k));
    }
    glEnd();
    // A fogged bitmap at eye distance 0.5: blue and the fog colour half and half.
    glRasterPos3f(46.0f, 28.0f, -0.5f);
    glBitmap(6, 6, 0.0f, 0.0f, 0.0f, 0.0f, kBlock);
    glDisable(GL_FOG);
}

} // namespace

KVX_RENDER_SCENE(sw_point_sizes, SwPointSizes, {.paths = kvxrender::kSoftwarePath});
KVX_RENDER_SCENE(sw_smooth_points, SwSmoothPoints, {.paths = kvxrender::kSoftwarePath});
KVX_RENDER_SCENE(sw_textured_points, SwTexturedPoints, {.paths = kvxrender::kSoftwarePath});
