// The GL demo's line field, a panel of 120 x 90 pixels in the window's lower right corner: lines
// of widths 1 to 3 at a shallow and a steep slope, stippled lines (four patterns, then a zigzag
// strip whose pattern runs on from segment to segment above the same segments as GL_LINES, which
// start it afresh), and antialiased lines (a fan of width 1 and widths 1 to 3) blended over the
// panel. Drawn by the chip on the hardware path and by the software lines with --sw.
#include <cmath>
#include <cstdio>

#include "GL/gl.h"

void LineField() {
    std::printf("a line field:\n");
    glPushAttrib(GL_ENABLE_BIT | GL_LINE_BIT | GL_COLOR_BUFFER_BIT | GL_CURRENT_BIT);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_FOG);
    glDisable(GL_BLEND);
    glDisable(GL_CLIP_PLANE0);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // One unit per pixel, the panel's lower left corner at (0, 0).
    glOrtho(120.0 - viewport[2], 120.0, 0.0, viewport[3], -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();

    glColor3f(0.08f, 0.08f, 0.12f);
    glRectf(0.0f, 0.0f, 120.0f, 90.0f);

    // Widths 1 to 3, smooth, at a shallow and a steep slope.
    for (int w = 1; w <= 3; ++w) {
        glLineWidth(GLfloat(w));
        glBegin(GL_LINES);
        glColor3f(1.0f, 0.3f, 0.3f);
        glVertex2f(3.5f, 68.5f + 5.0f * GLfloat(w));
        glColor3f(1.0f, 1.0f, 0.3f);
        glVertex2f(60.5f, 72.5f + 5.0f * GLfloat(w));
        glColor3f(0.3f, 1.0f, 0.5f);
        glVertex2f(64.5f + 12.0f * GLfloat(w), 57.5f);
        glColor3f(0.3f, 0.6f, 1.0f);
        glVertex2f(72.5f + 12.0f * GLfloat(w), 87.5f);
        glEnd();
    }
    std::printf("  lines of widths 1 to 3\n");

    // Stipples: four patterns on GL_LINES, then the zigzag strip above the same segments as
    // GL_LINES.
    glEnable(GL_LINE_STIPPLE);
    const struct {
        GLint factor;
        GLushort pattern;
        GLfloat width;
    } rows[4] = {{1, 0x0F0F, 1}, {2, 0x00FF, 1}, {3, 0x3333, 2}, {1, 0x5F5F, 3}};
    for (int i = 0; i < 4; ++i) {
        glLineStipple(rows[i].factor, rows[i].pattern);
        glLineWidth(rows[i].width);
        glBegin(GL_LINES);
        glColor3f(0.9f, 0.9f, 0.9f);
        glVertex2f(3.5f, 66.5f - 6.0f * GLfloat(i));
        glVertex2f(60.5f, 66.5f - 6.0f * GLfloat(i));
        glEnd();
    }
    glLineWidth(1.0f);
    glLineStipple(1, 0x0FFF);
    glBegin(GL_LINE_STRIP);
    glColor3f(1.0f, 0.6f, 0.2f);
    for (int i = 0; i <= 16; ++i) {
        glVertex2f(3.5f + 7.0f * GLfloat(i), i & 1 ? 42.5f : 36.5f);
    }
    glEnd();
    glBegin(GL_LINES);
    glColor3f(0.4f, 0.7f, 1.0f);
    for (int i = 0; i < 16; ++i) {
        glVertex2f(3.5f + 7.0f * GLfloat(i), i & 1 ? 33.5f : 27.5f);
        glVertex2f(3.5f + 7.0f * GLfloat(i + 1), i & 1 ? 27.5f : 33.5f);
    }
    glEnd();
    glDisable(GL_LINE_STIPPLE);
    std::printf("  stippled lines: a strip runs its pattern on, GL_LINES start it afresh\n");

    // Antialiased lines blended over the panel: a fan of width 1 and lines of widths 1 to 3.
    glEnable(GL_LINE_SMOOTH);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glBegin(GL_LINES);
    for (int i = 0; i < 16; ++i) {
        const GLfloat a = GLfloat(i) * 0.3926991f + 0.07f;
        glColor3f(1.0f, 1.0f, 1.0f);
        glVertex2f(22.0f, 14.0f);
        glColor3f(0.2f, 0.8f, 1.0f);
        glVertex2f(22.0f + 18.0f * std::cos(a), 14.0f + 10.0f * std::sin(a));
    }
    glEnd();
    const GLfloat widths[4] = {1.0f, 1.5f, 2.25f, 3.0f};
    for (int i = 0; i < 4; ++i) {
        glLineWidth(widths[i]);
        glBegin(GL_LINES);
        glColor3f(0.5f, 1.0f, 0.4f);
        glVertex2f(52.0f + 16.0f * GLfloat(i), 4.0f);
        glVertex2f(62.0f + 16.0f * GLfloat(i), 24.0f);
        glEnd();
    }
    std::printf("  antialiased lines of widths 1 to 3\n");

    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopAttrib();
}
