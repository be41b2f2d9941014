// Scenes of independent triangles (GL_TRIANGLES): depth-tested smooth and flat triangles over more
// than one vertex batch, triangles cut by the view volume, by user clip planes and by the
// scissor's rectangle, two-sided lighting and fog. Window coordinates come from an orthographic
// projection of the window's size unless a scene says otherwise; every shape is placed off centre
// so that a flipped or mirrored picture differs.
#include <cmath>

#include "tests/render/render_harness.h"
#include "tests/render/scene_setup.h"

namespace {

using kvxrender::ClearTo;
using kvxrender::WindowOrtho;

void Vertex(GLfloat r, GLfloat g, GLfloat b, GLfloat x, GLfloat y, GLfloat z = 0.0f) {
    glColor3f(r, g, b);
    glVertex3f(x, y, z);
}

// Upper half: a smooth triangle (red, green and blue corners) leaning back through a flat one
// whose third vertex is yellow, so the flat triangle is yellow throughout and the two cut each
// other along a line where their depths meet. Lower half: a row of 30 small flat triangles (more
// than one batch of 24), each the colour of its own third vertex, alternately facing up and down.
void DepthSmoothAndFlat(GLsizei width, GLsizei height) {
    WindowOrtho(width, height);
    ClearTo(0.0f, 0.0f, 0.25f);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);

    glShadeModel(GL_SMOOTH);
    glBegin(GL_TRIANGLES);
    Vertex(1, 0, 0, 4.0f, 22.0f, -0.8f);
    Vertex(0, 1, 0, 50.0f, 26.0f, 0.8f);
    Vertex(0, 0, 1, 18.0f, 60.0f, 0.8f);
    glEnd();

    glShadeModel(GL_FLAT);
    glBegin(GL_TRIANGLES);
    Vertex(0, 1, 1, 12.0f, 30.0f, 0.5f);
    Vertex(1, 0, 1, 60.0f, 34.0f, -0.5f);
    Vertex(1, 1, 0, 40.0f, 58.0f, 0.0f);
    glEnd();

    glBegin(GL_TRIANGLES);
    for (int i = 0; i < 30; ++i) {
        const GLfloat x = 2.0f + 2.0f * GLfloat(i);
        const GLfloat up = i % 2 == 0 ? 1.0f : 0.0f;
        Vertex(1, 1, 1, x, 4.0f + 10.0f * (1.0f - up));
        Vertex(1, 1, 1, x + 4.0f, 4.0f + 10.0f * (1.0f - up));
        const GLfloat t = GLfloat(i) / 29.0f;
        Vertex(1.0f - t, t, i % 3 == 0 ? 1.0f : 0.0f, x + 2.0f, 4.0f + 10.0f * up);
    }
    glEnd();
}

// A perspective view (60 degrees wide) in which every triangle crosses the view volume: one
// reaches behind the viewer through the near plane, one goes beyond the far plane, one crosses
// the left and the bottom edge, one passes the upper right corner without entering (nothing
// drawn) and one lies wholly beyond the right edge. Depth-tested and smooth.
void ViewVolumeClipped(GLsizei width, GLsizei height) {
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(-0.6, 0.6, -0.6, 0.6, 1.0, 8.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    ClearTo(0.1f, 0.1f, 0.1f);
    glEnable(GL_DEPTH_TEST);

    glBegin(GL_TRIANGLES);
    // Through the near plane: its apex is behind the viewer.
    Vertex(1, 0, 0, -0.9f, 0.2f, -3.0f);
    Vertex(0, 1, 0, 0.3f, 0.4f, -3.0f);
    Vertex(0, 0, 1, -0.1f, 0.3f, 0.5f);
    // Beyond the far plane: the far end is cut off.
    Vertex(1, 1, 0, 0.5f, -1.5f, -2.0f);
    Vertex(0, 1, 1, 1.4f, -1.2f, -2.0f);
    Vertex(1, 0, 1, 6.0f, 3.0f, -20.0f);
    // Across the left and the bottom edge.
    Vertex(1, 1, 1, -4.0f, -1.0f, -4.0f);
    Vertex(1, 0.5f, 0, -0.8f, -0.6f, -4.0f);
    Vertex(0, 0.5f, 1, -2.0f, -5.0f, -4.0f);
    // Past the upper right corner, never inside.
    Vertex(1, 0, 0, 1.0f, 3.5f, -2.0f);
    Vertex(1, 0, 0, 3.5f, 1.0f, -2.0f);
    Vertex(1, 0, 0, 3.5f, 3.5f, -2.0f);
    // Beyond the right edge.
    Vertex(0, 1, 0, 2.0f, 0.0f, -2.0f);
    Vertex(0, 1, 0, 3.0f, 0.0f, -2.0f);
    Vertex(0, 1, 0, 2.5f, 1.0f, -2.0f);
    glEnd();
}

// User clip planes given in eye space: a diagonal plane keeps the lower left of a large smooth
// triangle; a second plane, given under a modelview rotation of 90 degrees (so that it keeps x
// above 40 rather than y above 40), cuts a second triangle with the first plane disabled; a small
// white triangle is cut by that plane and a third one (y below 10) at once.
void UserPlanes(GLsizei width, GLsizei height) {
    WindowOrtho(width, height);
    ClearTo(0.0f, 0.0f, 0.0f);

    const GLdouble diagonal[4] = {-1.0, -1.0, 0.0, 40.0}; // x + y <= 40
    glClipPlane(GL_CLIP_PLANE0, diagonal);
    glEnable(GL_CLIP_PLANE0);
    glBegin(GL_TRIANGLES);
    Vertex(1, 0, 0, 2.0f, 2.0f);
    Vertex(0, 1, 0, 46.0f, 6.0f);
    Vertex(0, 0, 1, 8.0f, 44.0f);
    glEnd();
    glDisable(GL_CLIP_PLANE0);

    // The plane y >= 40 in object space, turned 90 degrees clockwise about (0, 0) by the
    // modelview, keeps x >= 40 in eye space; the triangles are drawn without the rotation.
    glPushMatrix();
    glRotatef(-90.0f, 0.0f, 0.0f, 1.0f);
    const GLdouble above[4] = {0.0, 1.0, 0.0, -40.0};
    glClipPlane(GL_CLIP_PLANE3, above);
    glPopMatrix();
    glEnable(GL_CLIP_PLANE3);
    glBegin(GL_TRIANGLES);
    Vertex(1, 1, 0, 30.0f, 20.0f);
    Vertex(1, 0, 1, 62.0f, 24.0f);
    Vertex(0, 1, 1, 44.0f, 46.0f);
    glEnd();

    const GLdouble low[4] = {0.0, -1.0, 0.0, 10.0}; // y <= 10
    glClipPlane(GL_CLIP_PLANE5, low);
    glEnable(GL_CLIP_PLANE5);
    glBegin(GL_TRIANGLES);
    Vertex(1, 1, 1, 32.0f, 2.0f);
    Vertex(1, 1, 1, 60.0f, 2.0f);
    Vertex(0.5f, 0.5f, 1, 44.0f, 18.0f);
    glEnd();
}

// Two-sided lighting, front material green and back material red, one light straight ahead and a
// normal towards the viewer. Upper row: counter-clockwise and clockwise triangles side by side
// under GL_CCW; lower row: the same pair under GL_CW, where their colours swap.
void TwoSidedLighting(GLsizei width, GLsizei height) {
    WindowOrtho(width, height);
    ClearTo(0.0f, 0.0f, 0.0f);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);
    const GLfloat front[4] = {0.1f, 0.9f, 0.2f, 1.0f};
    const GLfloat back[4] = {0.9f, 0.1f, 0.1f, 1.0f};
    glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, front);
    glMaterialfv(GL_BACK, GL_AMBIENT_AND_DIFFUSE, back);
    glNormal3f(0.0f, 0.0f, 1.0f);
    for (int row = 0; row < 2; ++row) {
        glFrontFace(row == 0 ? GL_CCW : GL_CW);
        const GLfloat y = row == 0 ? 26.0f : 4.0f;
        glBegin(GL_TRIANGLES);
        glVertex2f(4.0f, y); // counter-clockwise
        glVertex2f(26.0f, y + 2.0f);
        glVertex2f(12.0f, y + 18.0f);
        glVertex2f(34.0f, y); // clockwise
        glVertex2f(44.0f, y + 18.0f);
        glVertex2f(60.0f, y + 4.0f);
        glEnd();
    }
}

// Fog of each mode over triangles leaning from near (left, eye distance 0.1) to far (right, 0.9),
// in white on a dark background towards a blue fog: linear from 0 to 1 at the top, exponential
// with density 2 in the middle, squared exponential with density 2 at the bottom.
void Fog(GLsizei width, GLsizei height) {
    WindowOrtho(width, height);
    ClearTo(0.0f, 0.0f, 0.0f);
    glEnable(GL_FOG);
    const GLfloat fogColour[4] = {0.0f, 0.3f, 1.0f, 1.0f};
    glFogfv(GL_FOG_COLOR, fogColour);
    glFogf(GL_FOG_START, 0.0f);
    glFogf(GL_FOG_END, 1.0f);
    glFogf(GL_FOG_DENSITY, 2.0f);
    const GLenum modes[3] = {GL_LINEAR, GL_EXP, GL_EXP2};
    for (int m = 0; m < 3; ++m) {
        glFogi(GL_FOG_MODE, GLint(modes[m]));
        const GLfloat y = 2.0f + 15.0f * GLfloat(2 - m);
        glBegin(GL_TRIANGLES);
        Vertex(1, 1, 1, 2.0f, y, -0.1f);
        Vertex(1, 1, 1, 62.0f, y, -0.9f);
        Vertex(1, 1, 1, 2.0f, y + 13.0f, -0.1f);
        Vertex(1, 1, 1, 62.0f, y, -0.9f);
        Vertex(1, 1, 1, 62.0f, y + 13.0f, -0.9f);
        Vertex(1, 1, 1, 2.0f, y + 13.0f, -0.1f);
        glEnd();
    }
}

// The scissor's rectangle (x 10 .. 49, y 8 .. 37) over a large smooth triangle that crosses all
// four of its edges, a triangle wholly outside it (nothing drawn), and a triangle cut by the
// scissor's lower edge and two user clip planes (x up to 46, y up to 24) together; a clear
// beforehand fills only the rectangle.
void Scissor(GLsizei width, GLsizei height) {
    WindowOrtho(width, height);
    ClearTo(0.0f, 0.0f, 0.0f);
    glEnable(GL_SCISSOR_TEST);
    glScissor(10, 8, 40, 30);
    glClearColor(0.2f, 0.2f, 0.4f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);

    glBegin(GL_TRIANGLES);
    Vertex(1, 0, 0, -6.0f, 2.0f);
    Vertex(0, 1, 0, 64.0f, -4.0f);
    Vertex(0, 0, 1, 20.0f, 46.0f);
    Vertex(1, 1, 1, 52.0f, 40.0f);
    Vertex(1, 1, 1, 62.0f, 40.0f);
    Vertex(1, 1, 1, 58.0f, 47.0f);
    glEnd();

    const GLdouble right[4] = {-1.0, 0.0, 0.0, 46.0}; // x <= 46
    const GLdouble lower[4] = {0.0, -1.0, 0.0, 24.0}; // y <= 24
    glClipPlane(GL_CLIP_PLANE1, right);
    glClipPlane(GL_CLIP_PLANE2, lower);
    glEnable(GL_CLIP_PLANE1);
    glEnable(GL_CLIP_PLANE2);
    glBegin(GL_TRIANGLES);
    Vertex(1, 1, 0, 34.0f, 2.0f);
    Vertex(1, 0, 1, 63.0f, 14.0f);
    Vertex(0, 1, 1, 52.0f, 46.0f);
    glEnd();
}

} // namespace

KVX_RENDER_SCENE(triangles_depth_smooth_flat, DepthSmoothAndFlat,
                 {.paths = kvxrender::kHardwarePath, .height = 64});
KVX_RENDER_SCENE(triangles_view_volume_clipped, ViewVolumeClipped,
                 {.paths = kvxrender::kHardwarePath, .height = 64});
KVX_RENDER_SCENE(triangles_user_planes, UserPlanes, {.paths = kvxrender::kHardwarePath});
KVX_RENDER_SCENE(triangles_two_sided, TwoSidedLighting, {.paths = kvxrender::kHardwarePath});
KVX_RENDER_SCENE(triangles_fog, Fog, {.paths = kvxrender::kHardwarePath});
KVX_RENDER_SCENE(triangles_scissor, Scissor, {.paths = kvxrender::kHardwarePath});
