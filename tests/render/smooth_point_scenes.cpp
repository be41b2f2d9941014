// Scenes of smooth points: the ten round shapes of smooth points without blending. Window
// coordinates come from an orthographic projection of the window's size, so a vertex at
// (x + 0.5, y + 0.5) is the centre of pixel (x, y) counted from the bottom left.
#include "tests/render/render_harness.h"

namespace {

void WindowOrtho(GLsizei width, GLsizei height) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0.0, width, 0.0, height, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void ClearTo(GLfloat r, GLfloat g, GLfloat b) {
    glClearColor(r, g, b, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
}

// Smooth points of sizes 1 to 5 on the lower row and 6 to 10 on the upper one, at pixel centres
// and, on the right, off them; blending off: each the round shape of its size.
void RoundPoints(GLsizei width, GLsizei height) {
    WindowOrtho(width, height);
    ClearTo(0.0f, 0.0f, 0.2f);
    glEnable(GL_POINT_SMOOTH);
    const GLfloat columns[10] = {4, 9, 15, 23, 33, 6, 17, 30, 44, 57};
    for (int i = 1; i <= 10; ++i) {
        glPointSize(GLfloat(i));
        glBegin(GL_POINTS);
        glColor3f(i & 1 ? 1.0f : 0.3f, i & 2 ? 1.0f : 0.3f, i & 4 ? 1.0f : 0.3f);
        glVertex2f(columns[i - 1] + 0.5f, (i <= 5 ? 8.0f : 30.0f) + 0.5f);
        glEnd();
    }
    glPointSize(3.0f);
    glBegin(GL_POINTS);
    glColor3f(1.0f, 0.5f, 0.0f);
    glVertex2f(50.25f, 8.75f);
    glVertex2f(GLfloat(width) - 1.0f, 44.0f); // part of the cross beyond the right edge
    glEnd();
    glDisable(GL_POINT_SMOOTH);
}

} // namespace

// The software path does not draw points and lines yet: its window stays as cleared.
KVX_RENDER_SCENE(round_points, RoundPoints, {.paths = kvxrender::kHardwarePath});
