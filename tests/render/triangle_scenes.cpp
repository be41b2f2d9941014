// Scenes of filled triangles: flat and smooth shading, depth-tested interpenetrating triangles,
// polygon offset, polygon stipple and two-sided lighting. Placed off centre so that a flipped or
// mirrored picture differs.
#include "tests/render/render_harness.h"
#include "tests/render/scene_setup.h"

namespace {

constexpr auto& Ortho = kvxrender::FullWindowOrtho;

void Clear() {
    glClearColor(0.1f, 0.1f, 0.2f, 1.0f);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

// A fan of flat triangles, each its provoking (last) vertex's colour, and a rectangle.
void FlatTriangles(GLsizei width, GLsizei height) {
    Ortho(width, height);
    Clear();
    glShadeModel(GL_FLAT);
    glBegin(GL_TRIANGLES);
    glColor3f(0, 0, 1);
    glVertex2f(3, 2);
    glColor3f(0, 1, 0);
    glVertex2f(30, 5);
    glColor3f(1, 0, 0);
    glVertex2f(12, 40);
    glColor3f(1, 1, 1);
    glVertex2f(33, 8);
    glVertex2f(60, 20.5f);
    glColor3f(1, 1, 0);
    glVertex2f(40.25f, 45.75f);
    glEnd();
    glColor3f(0, 1, 1);
    glRectf(44, 2, 62, 10);
}

// Smooth triangles: one with a colour at each corner, a thin sliver and a strip.
void SmoothTriangles(GLsizei width, GLsizei height) {
    Ortho(width, height);
    Clear();
    glShadeModel(GL_SMOOTH);
    glBegin(GL_TRIANGLES);
    glColor3f(1, 0, 0);
    glVertex2f(2, 2);
    glColor3f(0, 1, 0);
    glVertex2f(40, 6);
    glColor3f(0, 0, 1);
    glVertex2f(14, 44);
    glColor3f(1, 1, 1);
    glVertex2f(42, 44);
    glColor3f(1, 0, 1);
    glVertex2f(62, 1);
    glColor3f(0, 1, 1);
    glVertex2f(44, 46);
    glEnd();
    glBegin(GL_TRIANGLE_STRIP);
    for (int i = 0; i < 6; ++i) {
        glColor3f(i / 5.0f, 1.0f - i / 5.0f, 0.5f);
        glVertex2f(20.0f + 4.0f * i, (i & 1) ? 24.0f : 18.0f);
    }
    glEnd();
}

// Two triangles crossing in depth, through a perspective projection, GL_LESS.
void DepthTriangles(GLsizei width, GLsizei height) {
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(-1.0, 1.0, -0.75, 0.75, 1.0, 10.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    Clear();
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glShadeModel(GL_SMOOTH);
    glBegin(GL_TRIANGLES);
    glColor3f(1, 0, 0);
    glVertex3f(-1.5f, -1.0f, -2.0f);
    glColor3f(1, 0.5f, 0);
    glVertex3f(1.5f, -0.8f, -4.0f);
    glColor3f(1, 1, 0);
    glVertex3f(0.0f, 1.2f, -3.0f);
    glColor3f(0, 0, 1);
    glVertex3f(-1.5f, 0.8f, -4.0f);
    glColor3f(0, 0.5f, 1);
    glVertex3f(1.4f, 1.0f, -2.0f);
    glColor3f(0, 1, 1);
    glVertex3f(0.2f, -1.2f, -3.0f);
    glEnd();
    glDisable(GL_DEPTH_TEST);
}

// A quad drawn twice at the same depth: the second, offset towards the viewer, wins with
// GL_LESS only where the offset applies (the right half).
void OffsetQuads(GLsizei width, GLsizei height) {
    Ortho(width, height);
    Clear();
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glColor3f(0, 0, 1);
    glBegin(GL_TRIANGLES);
    glVertex3f(4, 4, 0.25f);
    glVertex3f(60, 8, -0.5f);
    glVertex3f(30, 44, 0.0f);
    glEnd();
    glColor3f(1, 1, 0);
    glPolygonOffset(-1.0f, -2.0f);
    glBegin(GL_TRIANGLES);
    glVertex3f(4, 4, 0.25f);
    glVertex3f(30, 6, -0.125f);
    glVertex3f(30, 44, 0.0f);
    glEnd();
    glEnable(GL_POLYGON_OFFSET_FILL);
    glBegin(GL_TRIANGLES);
    glVertex3f(30, 6, -0.125f);
    glVertex3f(60, 8, -0.5f);
    glVertex3f(30, 44, 0.0f);
    glEnd();
    glDisable(GL_POLYGON_OFFSET_FILL);
    glDisable(GL_DEPTH_TEST);
}

// A stippled rectangle and triangle: diagonal stripes and a checker block.
void StippledTriangles(GLsizei width, GLsizei height) {
    Ortho(width, height);
    Clear();
    GLubyte pattern[128];
    for (int row = 0; row < 32; ++row) {
        for (int b = 0; b < 4; ++b) {
            GLubyte bits = 0;
            for (int i = 0; i < 8; ++i) {
                const int x = 8 * b + i;
                const bool on = ((x + row) % 8) < 3 || (x < 8 && row < 8 && ((x ^ row) & 1));
                bits = GLubyte(bits | (on ? 0x80 >> i : 0));
            }
            pattern[4 * row + b] = bits;
        }
    }
    glPolygonStipple(pattern);
    glEnable(GL_POLYGON_STIPPLE);
    glColor3f(1, 0.5f, 0);
    glRectf(2, 2, 40, 30);
    glColor3f(0, 1, 0.5f);
    glBegin(GL_TRIANGLES);
    glVertex2f(30, 10);
    glVertex2f(62, 20);
    glVertex2f(36, 46);
    glEnd();
    glDisable(GL_POLYGON_STIPPLE);
}

// Two-sided lighting: a front-facing and a back-facing triangle lit by one light with different
// front and back materials; the back face also flat-shaded.
void TwoSidedTriangles(GLsizei width, GLsizei height) {
    Ortho(width, height);
    Clear();
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    const GLfloat position[] = {0.0f, 0.0f, 1.0f, 0.0f};
    glLightfv(GL_LIGHT0, GL_POSITION, position);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);
    const GLfloat front[] = {0.9f, 0.2f, 0.1f, 1.0f};
    const GLfloat back[] = {0.1f, 0.3f, 0.9f, 1.0f};
    glMaterialfv(GL_FRONT, GL_DIFFUSE, front);
    glMaterialfv(GL_BACK, GL_DIFFUSE, back);
    glNormal3f(0.0f, 0.0f, 1.0f);
    glBegin(GL_TRIANGLES);
    glVertex2f(2, 2); // counter-clockwise: front
    glVertex2f(30, 4);
    glVertex2f(10, 44);
    glEnd();
    glShadeModel(GL_FLAT);
    glBegin(GL_TRIANGLES);
    glVertex2f(34, 2); // clockwise: back
    glVertex2f(40, 44);
    glVertex2f(62, 6);
    glEnd();
    glShadeModel(GL_SMOOTH);
    glDisable(GL_LIGHTING);
}

// Antialiased triangles blended over the background: a smooth one and a thin flat one, the
// second with GL_NICEST sampling.
void AntialiasedTriangles(GLsizei width, GLsizei height) {
    Ortho(width, height);
    Clear();
    glEnable(GL_POLYGON_SMOOTH);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glBegin(GL_TRIANGLES);
    glColor3f(1, 0, 0);
    glVertex2f(3.3f, 2.7f);
    glColor3f(0, 1, 0);
    glVertex2f(41.6f, 9.2f);
    glColor3f(0, 0, 1);
    glVertex2f(15.1f, 43.8f);
    glEnd();
    glHint(GL_POLYGON_SMOOTH_HINT, GL_NICEST);
    glShadeModel(GL_FLAT);
    glColor3f(1, 1, 0.5f);
    glBegin(GL_TRIANGLES);
    glVertex2f(44.2f, 3.1f);
    glVertex2f(61.7f, 40.4f);
    glVertex2f(47.9f, 44.6f);
    glEnd();
    glShadeModel(GL_SMOOTH);
    glHint(GL_POLYGON_SMOOTH_HINT, GL_DONT_CARE);
    glDisable(GL_BLEND);
    glDisable(GL_POLYGON_SMOOTH);
}

// A viewport far outside the window on either side: nothing is drawn, nothing overflows.
void FarViewports(GLsizei width, GLsizei height) {
    Clear();
    for (GLint origin : {40000, -40000}) {
        glViewport(origin, origin, width, height);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0.0, double(width), 0.0, double(height), -1.0, 1.0);
        glColor3f(1, 1, 1);
        glRectf(0, 0, GLfloat(width), GLfloat(height));
    }
    glViewport(0, 0, width, height);
}

} // namespace

KVX_RENDER_SCENE(sw_flat_triangles, FlatTriangles, {.paths = kvxrender::kSoftwarePath});
KVX_RENDER_SCENE(sw_smooth_triangles, SmoothTriangles,
                 {.paths = kvxrender::kSoftwarePath, .tolerance = 2});
KVX_RENDER_SCENE(sw_depth_triangles, DepthTriangles,
                 {.paths = kvxrender::kSoftwarePath, .tolerance = 2});
KVX_RENDER_SCENE(sw_offset_quads, OffsetQuads, {.paths = kvxrender::kSoftwarePath});
KVX_RENDER_SCENE(sw_stippled_triangles, StippledTriangles, {.paths = kvxrender::kSoftwarePath});
KVX_RENDER_SCENE(sw_two_sided_triangles, TwoSidedTriangles,
                 {.paths = kvxrender::kSoftwarePath, .tolerance = 2});
KVX_RENDER_SCENE(sw_antialiased_triangles, AntialiasedTriangles,
                 {.paths = kvxrender::kSoftwarePath, .tolerance = 2});
KVX_RENDER_SCENE(sw_far_viewports, FarViewports, {.paths = kvxrender::kSoftwarePath});
