// Textured antialiased triangles (GL_POLYGON_SMOOTH, blended over the background) on the software
// path: a mipmapped floor in perspective whose levels each have their own tint, so the level of
// detail shows at every pixel, and a rotated triangle with a magnified checker modulating smooth
// colours, sampled 8 x 8 (GL_NICEST) and fogged. Dithering is off. Placed off centre so that a
// flipped or mirrored picture differs.
#include "tests/render/render_harness.h"
#include "tests/render/scene_setup.h"

namespace {

void SwTexturedAntialiasedTriangles(GLsizei width, GLsizei height) {
    glDisable(GL_DITHER);
    glClearColor(0.1f, 0.1f, 0.2f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    kvxrender::LoadTintedMipmappedChecker();
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_POLYGON_SMOOTH);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

    // Left: the floor in perspective, two triangles meeting on a diagonal.
    glViewport(0, 0, width * 2 / 3, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(-1.0, 1.0, -0.75, 0.75, 1.0, 40.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glColor3f(1.0f, 1.0f, 1.0f);
    glBegin(GL_TRIANGLES);
    const GLfloat floor[4][4] = {{-1.6f, -1.2f, -1.5f, 0},
                                 {1.9f, -1.0f, -1.6f, 1},
                                 {2.0f, -1.0f, -30.0f, 2},
                                 {-2.2f, -1.1f, -30.0f, 3}};
    const GLfloat st[4][2] = {{0, 0}, {4, 0}, {4, 24}, {0, 24}};
    for (int k : {0, 1, 2, 0, 2, 3}) {
        glTexCoord2fv(st[k]);
        glVertex3fv(floor[k]);
    }
    glEnd();

    // Right: a rotated triangle over a magnified checker, smooth colours modulated, 8 x 8 samples
    // a pixel, fogged linearly towards grey with the distance.
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0.0, double(width), 0.0, double(height), -1.0, 40.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glHint(GL_POLYGON_SMOOTH_HINT, GL_NICEST);
    glEnable(GL_FOG);
    glFogi(GL_FOG_MODE, GL_LINEAR);
    glFogf(GL_FOG_START, 0.0f);
    glFogf(GL_FOG_END, 40.0f);
    const GLfloat grey[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    glFogfv(GL_FOG_COLOR, grey);
    glBegin(GL_TRIANGLES);
    glColor3f(1.0f, 1.0f, 0.3f);
    glTexCoord2f(0.0f, 0.0f);
    glVertex3f(67.3f, 4.6f, 0.0f);
    glColor3f(0.3f, 1.0f, 1.0f);
    glTexCoord2f(0.5f, 0.1f);
    glVertex3f(91.8f, 29.2f, -10.0f);
    glColor3f(1.0f, 0.5f, 1.0f);
    glTexCoord2f(0.1f, 0.6f);
    glVertex3f(58.4f, 63.9f, -30.0f);
    glEnd();
    glDisable(GL_FOG);
    glHint(GL_POLYGON_SMOOTH_HINT, GL_DONT_CARE);
    glDisable(GL_BLEND);
    glDisable(GL_POLYGON_SMOOTH);
    glDisable(GL_TEXTURE_2D);
}

} // namespace

KVX_RENDER_SCENE(sw_textured_antialiased_triangles, SwTexturedAntialiasedTriangles,
                 {.paths = kvxrender::kSoftwarePath, .tolerance = 2, .width = 96, .height = 72});
