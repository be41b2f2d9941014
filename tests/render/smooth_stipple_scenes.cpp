// Scenes of smooth points and stippled lines: the ten round shapes of smooth points without
// blending; blended smooth points as soft discs over a two-coloured background, their sizes
// scaling the disc inside a fixed square; stippled lines of several patterns and repeat factors,
// as GL_LINES, a strip and a loop; and a textured quad drawn after the stippled lines, which must
// come out textured; blended smooth points under the depth test, in front of and behind a band.
// Window coordinates come from an orthographic projection of the window's size, so a vertex at (x +
// 0.5, y + 0.5) is the centre of pixel (x, y) counted from the bottom left.
#include "tests/render/render_harness.h"
#include "tests/render/scene_setup.h"

namespace {

using kvxrender::WindowOrtho;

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

// Blended smooth points over a background half dark blue, half grey: soft discs whose sizes
// 1, 2.5, 4, 6, 8 and 10 scale the disc inside the square; the corners leave the background.
void DotPoints(GLsizei width, GLsizei height) {
    WindowOrtho(width, height);
    ClearTo(0.0f, 0.0f, 0.3f);
    glBegin(GL_QUADS);
    glColor3f(0.5f, 0.5f, 0.5f);
    glVertex2f(0.0f, 24.0f);
    glVertex2f(GLfloat(width), 24.0f);
    glVertex2f(GLfloat(width), GLfloat(height));
    glVertex2f(0.0f, GLfloat(height));
    glEnd();
    glEnable(GL_POINT_SMOOTH);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    const GLfloat sizes[6] = {1.0f, 2.5f, 4.0f, 6.0f, 8.0f, 10.0f};
    for (int i = 0; i < 6; ++i) {
        glPointSize(sizes[i]);
        glBegin(GL_POINTS);
        glColor4f(1.0f, 0.9f, 0.2f, 1.0f);
        glVertex2f(6.0f + 10.0f * GLfloat(i), 12.0f);
        glColor4f(0.2f, 1.0f, 0.4f, 0.6f);
        glVertex2f(6.0f + 10.0f * GLfloat(i), 36.0f);
        glEnd();
    }
    glDisable(GL_BLEND);
    glDisable(GL_POINT_SMOOTH);
}

// A 2 x 2 texture of four colours, bound and enabled.
void BindCheckerTexture() {
    static const GLubyte texels[16] = {255, 0, 0,   255, 0,   255, 0,   255,
                                       0,   0, 255, 255, 255, 255, 255, 255};
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
}

// Blended smooth points under the depth test, with the application's own texture bound: a grey
// band at depth 0.5 over the upper half; white points of sizes 1, 2, 3, 4, 6 and 9 on pixel
// centres in front of it (lower row, half of each square below the band) and on pixel corners
// behind it (upper row, hidden where the band lies); the first square reaches past the left edge.
// A size-5 red point of alpha 0.75 over a green one mixes where they overlap. A quad drawn after
// the points with GL_TEXTURE_2D on shows the application's texture.
void BlendedSmoothPoints(GLsizei width, GLsizei height) {
    WindowOrtho(width, height);
    glDisable(GL_DITHER);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    BindCheckerTexture();
    glEnable(GL_DEPTH_TEST);
    glColor3f(0.3f, 0.3f, 0.3f);
    glRectf(0.0f, 20.0f, GLfloat(width), 32.0f);
    glEnable(GL_POINT_SMOOTH);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    const GLfloat sizes[6] = {1, 2, 3, 4, 6, 9};
    const GLfloat columns[6] = {3, 8, 14, 21, 30, 42};
    for (int i = 0; i < 6; ++i) {
        glPointSize(sizes[i]);
        glBegin(GL_POINTS);
        glColor3f(1.0f, 1.0f, 1.0f);
        glVertex3f(columns[i] + 0.5f, 18.5f, 0.5f);
        glVertex3f(columns[i], 30.0f, -0.5f);
        glEnd();
    }
    glPointSize(5.0f);
    glBegin(GL_POINTS);
    glColor3f(0.0f, 1.0f, 0.0f);
    glVertex2f(52.5f, 40.5f);
    glColor4f(1.0f, 0.0f, 0.0f, 0.75f);
    glVertex2f(55.0f, 40.5f);
    glEnd();
    glDisable(GL_BLEND);
    glDisable(GL_POINT_SMOOTH);
    glDisable(GL_DEPTH_TEST);

    glEnable(GL_TEXTURE_2D);
    glColor3f(1.0f, 1.0f, 1.0f);
    glBegin(GL_QUADS);
    glTexCoord2f(0.0f, 0.0f);
    glVertex2f(52.0f, 2.0f);
    glTexCoord2f(1.0f, 0.0f);
    glVertex2f(60.0f, 2.0f);
    glTexCoord2f(1.0f, 1.0f);
    glVertex2f(60.0f, 10.0f);
    glTexCoord2f(0.0f, 1.0f);
    glVertex2f(52.0f, 10.0f);
    glEnd();
    glDisable(GL_TEXTURE_2D);
}

// Stippled lines: horizontal GL_LINES with 0x0F0F x 1, 0x00FF x 2 and 0x3333 x 3; a vertical
// line with 0xF0F0 x 4; a strip and a loop with 0x5F5F x 1, the pattern starting afresh at every
// segment; a flat plain and a flat stippled line in their provoking colour. A textured quad is
// drawn after them: texturing is back after the stippled lines.
void StippledLines(GLsizei width, GLsizei height) {
    WindowOrtho(width, height);
    ClearTo(0.1f, 0.1f, 0.1f);
    BindCheckerTexture();
    glEnable(GL_LINE_STIPPLE);
    const struct {
        GLint factor;
        GLushort pattern;
        GLfloat y;
    } rows[3] = {{1, 0x0F0F, 44.5f}, {2, 0x00FF, 40.5f}, {3, 0x3333, 36.5f}};
    for (const auto& row : rows) {
        glLineStipple(row.factor, row.pattern);
        glBegin(GL_LINES);
        glColor3f(1.0f, 1.0f, 0.3f);
        glVertex2f(2.0f, row.y);
        glVertex2f(GLfloat(width) - 2.0f, row.y);
        glEnd();
    }
    glLineStipple(4, 0xF0F0);
    glBegin(GL_LINES);
    glColor3f(0.3f, 1.0f, 1.0f);
    glVertex2f(60.5f, 2.0f);
    glVertex2f(60.5f, 33.0f);
    glEnd();
    glLineStipple(1, 0x5F5F);
    glBegin(GL_LINE_STRIP);
    glColor3f(1.0f, 0.4f, 0.4f);
    glVertex2f(2.5f, 4.5f);
    glVertex2f(20.5f, 30.5f);
    glVertex2f(30.5f, 4.5f);
    glEnd();
    glBegin(GL_LINE_LOOP);
    glColor3f(0.5f, 0.6f, 1.0f);
    glVertex2f(34.5f, 6.5f);
    glVertex2f(55.5f, 8.5f);
    glVertex2f(44.5f, 30.5f);
    glEnd();
    glDisable(GL_LINE_STIPPLE);

    // Flat-shaded lines, red then green vertex, drawn right to left: a plain one and one with
    // 0x0F0F x 1, both in the green of the provoking vertex.
    glShadeModel(GL_FLAT);
    glBegin(GL_LINES);
    glColor3f(1.0f, 0.0f, 0.0f);
    glVertex2f(52.0f, 24.5f);
    glColor3f(0.0f, 1.0f, 0.0f);
    glVertex2f(36.0f, 24.5f);
    glEnd();
    glEnable(GL_LINE_STIPPLE);
    glLineStipple(1, 0x0F0F);
    glBegin(GL_LINES);
    glColor3f(1.0f, 0.0f, 0.0f);
    glVertex2f(52.0f, 20.5f);
    glColor3f(0.0f, 1.0f, 0.0f);
    glVertex2f(36.0f, 20.5f);
    glEnd();
    glDisable(GL_LINE_STIPPLE);
    glShadeModel(GL_SMOOTH);

    glEnable(GL_TEXTURE_2D);
    glColor3f(1.0f, 1.0f, 1.0f);
    glBegin(GL_QUADS);
    glTexCoord2f(0.0f, 0.0f);
    glVertex2f(22.0f, 12.0f);
    glTexCoord2f(1.0f, 0.0f);
    glVertex2f(32.0f, 12.0f);
    glTexCoord2f(1.0f, 1.0f);
    glVertex2f(32.0f, 22.0f);
    glTexCoord2f(0.0f, 1.0f);
    glVertex2f(22.0f, 22.0f);
    glEnd();
    glDisable(GL_TEXTURE_2D);
}

} // namespace

// The software path does not draw points and lines yet: its window stays as cleared.
KVX_RENDER_SCENE(round_points, RoundPoints, {.paths = kvxrender::kHardwarePath});
KVX_RENDER_SCENE(dot_points, DotPoints, {.paths = kvxrender::kHardwarePath});
KVX_RENDER_SCENE(stippled_lines, StippledLines, {.paths = kvxrender::kHardwarePath});
KVX_RENDER_SCENE(blended_smooth_points, BlendedSmoothPoints, {.paths = kvxrender::kHardwarePath});
