// Scenes of points and lines: squares of every size with their sub-pixel placement, dropped or cut
// at the window's edge; lines, a polyline and a loop longer than one vertex batch, inside the
// window and cut at its edges by the line clippers; the depth and fog variants. Window
// coordinates come from an orthographic projection of the window's size, so a vertex at
// (x + 0.5, y + 0.5) is the centre of pixel (x, y) counted from the bottom left; everything is
// placed off centre so that a flipped or mirrored picture differs.
#include <cmath>

#include "platform/opengl/glruntime.h"
#include "tests/render/render_harness.h"
#include "tests/render/scene_setup.h"

namespace {

using kvxrender::ClearTo;
using kvxrender::WindowOrtho;

// Points of sizes 1 to 5 and 6 to 10, each in its own colour, at pixel centres on the two lower
// rows and a quarter pixel off them on the two upper rows; then a point centred just inside the
// right edge (half of it drawn) and one centred just beyond the top edge (dropped whole, although
// part of its square would lie in the window).
void PointSizes(GLsizei width, GLsizei height) {
    WindowOrtho(width, height);
    ClearTo(0.0f, 0.0f, 0.2f);
    const GLfloat columns[10] = {3, 7, 12, 19, 28, 4, 12, 20.5f, 30, 40.5f};
    for (int i = 1; i <= 10; ++i) {
        const GLfloat x = columns[i - 1];
        const GLfloat y = i <= 5 ? 5.0f : 17.0f;
        glPointSize(GLfloat(i));
        glBegin(GL_POINTS);
        glColor3f(i & 1 ? 1.0f : 0.3f, i & 2 ? 1.0f : 0.3f, i & 4 ? 1.0f : 0.3f);
        glVertex2f(x + 0.5f, y + 0.5f);
        glVertex2f(x + 0.25f, y + 25.25f - (i <= 5 ? 0.0f : 1.0f));
        glEnd();
    }
    glPointSize(6.0f);
    glBegin(GL_POINTS);
    glColor3f(1.0f, 0.5f, 0.0f);
    glVertex2f(GLfloat(width) - 0.5f, 8.0f);
    glColor3f(1.0f, 1.0f, 1.0f);
    glVertex2f(56.0f, GLfloat(height) + 1.0f);
    glEnd();
}

// Lines inside the window: a fan of GL_LINES from one point, a polyline of 100 vertices (two
// batches) along a wave, and a loop of 90 vertices (two batches) around a circle, closed on its
// first vertex.
void LinesInside(GLsizei width, GLsizei height) {
    WindowOrtho(width, height);
    ClearTo(0.1f, 0.1f, 0.1f);
    glBegin(GL_LINES);
    for (int i = 0; i < 12; ++i) {
        const GLfloat a = GLfloat(i) * 0.5235988f;
        glColor3f(1.0f, GLfloat(i) / 12.0f, 0.2f);
        glVertex2f(14.5f, 34.5f);
        glColor3f(0.2f, 0.4f, 1.0f);
        glVertex2f(14.5f + 12.0f * std::cos(a), 34.5f + 11.0f * std::sin(a));
    }
    glEnd();
    glBegin(GL_LINE_STRIP);
    for (int i = 0; i < 100; ++i) {
        const GLfloat t = GLfloat(i) / 99.0f;
        glColor3f(t, 1.0f - t, 0.5f);
        glVertex2f(2.0f + t * GLfloat(width - 4), 10.0f + 7.0f * std::sin(t * 11.0f));
    }
    glEnd();
    glBegin(GL_LINE_LOOP);
    glColor3f(1.0f, 1.0f, 0.0f);
    for (int i = 0; i < 90; ++i) {
        const GLfloat a = GLfloat(i) * 6.2831853f / 90.0f;
        glVertex2f(44.0f + 15.0f * std::cos(a), 32.0f + 12.0f * std::sin(a));
    }
    glEnd();
}

// A grid of GL_LINES reaching beyond the window on every side, one diagonal across it.
void LineGrid(GLsizei width, GLsizei height) {
    WindowOrtho(width, height);
    ClearTo(0.0f, 0.0f, 0.0f);
    glBegin(GL_LINES);
    glColor3f(0.2f, 0.8f, 0.2f);
    for (int x = 3; x < width; x += 9) {
        glVertex2f(GLfloat(x) + 0.5f, -10.0f);
        glVertex2f(GLfloat(x) + 0.5f, GLfloat(height) + 10.0f);
    }
    glColor3f(0.9f, 0.6f, 0.2f);
    for (int y = 5; y < height; y += 7) {
        glVertex2f(-20.0f, GLfloat(y) + 0.5f);
        glVertex2f(GLfloat(width) + 20.0f, GLfloat(y) + 0.5f);
    }
    glColor3f(1.0f, 0.0f, 0.0f);
    glVertex2f(-8.0f, -4.0f);
    glColor3f(0.0f, 0.4f, 1.0f);
    glVertex2f(GLfloat(width) + 6.0f, GLfloat(height) + 12.0f);
    glEnd();
}

// A polyline of 100 vertices (two batches) along a wave that leaves the window at the top, and a
// loop of 90 vertices (two batches) around a circle cut by the right edge, closed on its first
// vertex.
void PolylineAndLoop(GLsizei width, GLsizei height) {
    WindowOrtho(width, height);
    ClearTo(0.1f, 0.1f, 0.1f);
    glBegin(GL_LINE_STRIP);
    for (int i = 0; i < 100; ++i) {
        const GLfloat t = GLfloat(i) / 99.0f;
        glColor3f(t, 1.0f - t, 0.5f);
        glVertex2f(2.0f + t * GLfloat(width - 4), 20.0f + 32.0f * std::sin(t * 9.0f));
    }
    glEnd();
    glBegin(GL_LINE_LOOP);
    glColor3f(1.0f, 1.0f, 0.0f);
    for (int i = 0; i < 90; ++i) {
        const GLfloat a = GLfloat(i) * 6.2831853f / 90.0f;
        glVertex2f(52.0f + 17.0f * std::cos(a), 22.0f + 14.0f * std::sin(a));
    }
    glEnd();
}

// Lines and points with the depth test and linear fog: a far red line and a near blue line cross
// (the near one wins), points at three depths fade into the grey fog.
void DepthAndFog(GLsizei width, GLsizei height) {
    WindowOrtho(width, height);
    ClearTo(0.5f, 0.5f, 0.5f);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glEnable(GL_FOG);
    glFogi(GL_FOG_MODE, GL_LINEAR);
    const GLfloat fogColor[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    glFogfv(GL_FOG_COLOR, fogColor);
    glFogf(GL_FOG_START, 0.0f);
    glFogf(GL_FOG_END, 1.0f);
    glLineWidth(2.0f);
    glBegin(GL_LINES);
    glColor3f(1.0f, 0.0f, 0.0f);
    glVertex3f(4.0f, 10.5f, -0.2f);
    glVertex3f(GLfloat(width) - 4.0f, 30.5f, -0.2f);
    glColor3f(0.0f, 0.0f, 1.0f);
    glVertex3f(4.0f, 30.5f, 0.3f);
    glVertex3f(GLfloat(width) - 4.0f, 10.5f, 0.3f);
    glEnd();
    glPointSize(5.0f);
    glBegin(GL_POINTS);
    glColor3f(0.0f, 1.0f, 0.0f);
    glVertex3f(16.5f, 40.5f, 0.9f);
    glVertex3f(32.5f, 40.5f, 0.0f);
    glVertex3f(48.5f, 40.5f, -0.9f);
    glEnd();
    glDisable(GL_FOG);
    glDisable(GL_DEPTH_TEST);
}

// Points sized by their depth through GL_EXT_point_parameters, size 10 held to 2..8. Upper row,
// coefficients (1, 0, 4): z 0 gives 10 (held to 8), z -0.5 gives 10 / sqrt(2) = 7.07 (7), z 0.75
// gives 5.55 (6) and z -0.99 gives 4.50 (5). Lower row, coefficients (0, 0, 100): z 0 divides by
// zero (the maximum, 8), z 0.25 gives 4 and z -0.9 gives 1.1 (the minimum, 2).
void AttenuatedPoints(GLsizei width, GLsizei height) {
    WindowOrtho(width, height);
    ClearTo(0.0f, 0.15f, 0.0f);
    // Through void (*)(): the runtime hands every entry out as a PROC of its own type.
    const auto pointParameterfv = reinterpret_cast<PFNGLPOINTPARAMETERFVEXTPROC>(
        reinterpret_cast<void (*)()>(wglGetProcAddress("glPointParameterfvEXT")));
    if (pointParameterfv == nullptr) {
        return; // the picture stays as cleared and differs from the reference
    }
    const GLfloat minimum = 2.0f, maximum = 8.0f;
    pointParameterfv(GL_POINT_SIZE_MIN_EXT, &minimum);
    pointParameterfv(GL_POINT_SIZE_MAX_EXT, &maximum);
    glPointSize(10.0f);
    struct Row {
        GLfloat coefficients[3];
        GLfloat y;
        GLfloat x[4], z[4];
        int count;
    };
    const Row rows[] = {
        {{1, 0, 4}, 36.5f, {8.5f, 22.5f, 36.5f, 52.5f}, {0, -0.5f, 0.75f, -0.99f}, 4},
        {{0, 0, 100}, 12.5f, {10.5f, 30.5f, 50.5f}, {0, 0.25f, -0.9f}, 3}};
    for (const Row& row : rows) {
        pointParameterfv(GL_DISTANCE_ATTENUATION_EXT, row.coefficients);
        glBegin(GL_POINTS);
        for (int i = 0; i < row.count; ++i) {
            glColor3f(1.0f, 0.25f * GLfloat(i + 1), row.y > 20.0f ? 0.2f : 1.0f);
            glVertex3f(row.x[i], row.y, row.z[i]);
        }
        glEnd();
    }
}

} // namespace

// The software path does not draw points and lines yet: its window stays as cleared.
KVX_RENDER_SCENE(point_sizes, PointSizes, {.paths = kvxrender::kHardwarePath});
KVX_RENDER_SCENE(lines_inside, LinesInside, {.paths = kvxrender::kHardwarePath});
KVX_RENDER_SCENE(line_grid, LineGrid, {.paths = kvxrender::kHardwarePath});
KVX_RENDER_SCENE(polyline_and_loop, PolylineAndLoop, {.paths = kvxrender::kHardwarePath});
KVX_RENDER_SCENE(points_lines_depth_fog, DepthAndFog, {.paths = kvxrender::kHardwarePath});
KVX_RENDER_SCENE(attenuated_points, AttenuatedPoints, {.paths = kvxrender::kHardwarePath});
