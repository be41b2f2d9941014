// Scenes of the software lines: aliased lines of widths 1 to 3, flat and smooth, joined in strips
// and loops and cut at the window's edges; stippled lines whose pattern runs on along a strip and
// starts afresh at every GL_LINES segment; antialiased lines over a background; textured and
// fogged lines with the depth test; outlines in GL_LINE polygon mode; lines cut by a user clip
// plane. Dithering is off so that each pixel is the plain conversion of its colour. Window
// coordinates come from an orthographic projection of the window's size, so a vertex at
// (x + 0.5, y + 0.5) is the centre of pixel (x, y) counted from the bottom left.
#include <cmath>

#include "tests/render/render_harness.h"
#include "tests/render/scene_setup.h"

namespace {

constexpr auto& Ortho = kvxrender::FullWindowOrtho;
constexpr auto& Clear = kvxrender::ClearUndithered;

// Left: a fan of twelve smooth GL_LINES of width 1 from one centre (every octant, 45 degrees
// included). Right: three flat lines of widths 1, 2 and 3 at a shallow slope and three steep ones.
// Bottom: a smooth strip along a wave and a flat loop around a circle cut by the right edge, and
// two lines reaching far beyond the window on either side.
void SwAliasedLines(GLsizei width, GLsizei height) {
    Ortho(width, height);
    Clear(0.1f, 0.1f, 0.15f);
    glBegin(GL_LINES);
    for (int i = 0; i < 12; ++i) {
        const GLfloat a = GLfloat(i) * 0.5235988f + 0.1f;
        glColor3f(1.0f, GLfloat(i) / 12.0f, 0.2f);
        glVertex2f(16.5f, 40.5f);
        glColor3f(0.2f, 0.4f, 1.0f);
        glVertex2f(16.5f + 13.0f * std::cos(a), 40.5f + 12.0f * std::sin(a));
    }
    glEnd();
    glShadeModel(GL_FLAT);
    for (int w = 1; w <= 3; ++w) {
        glLineWidth(GLfloat(w));
        glBegin(GL_LINES);
        glColor3f(0.3f, 1.0f, 0.3f);
        glVertex2f(36.2f, 25.0f + 5.0f * GLfloat(w));
        glColor3f(1.0f, 1.0f, 1.0f);
        glVertex2f(60.7f, 31.0f + 5.0f * GLfloat(w));
        glVertex2f(64.0f + 6.0f * GLfloat(w), 28.3f);
        glColor3f(1.0f, 0.5f, 0.0f);
        glVertex2f(70.0f + 6.0f * GLfloat(w), 50.1f);
        glEnd();
    }
    glLineWidth(1.0f);
    glBegin(GL_LINE_LOOP);
    glColor3f(1.0f, 1.0f, 0.0f);
    for (int i = 0; i < 40; ++i) {
        const GLfloat a = GLfloat(i) * 6.2831853f / 40.0f;
        glVertex2f(88.0f + 10.0f * std::cos(a), 14.0f + 9.0f * std::sin(a));
    }
    glEnd();
    glShadeModel(GL_SMOOTH);
    glBegin(GL_LINE_STRIP);
    for (int i = 0; i < 100; ++i) {
        const GLfloat t = GLfloat(i) / 99.0f;
        glColor3f(t, 1.0f - t, 0.5f);
        glVertex2f(2.0f + t * 70.0f, 12.0f + 8.0f * std::sin(t * 11.0f));
    }
    glEnd();
    glBegin(GL_LINES);
    glColor3f(1.0f, 0.0f, 0.0f);
    glVertex2f(-5000.0f, -20.0f);
    glColor3f(0.0f, 0.4f, 1.0f);
    glVertex2f(GLfloat(width) + 9000.0f, GLfloat(height) + 60.0f);
    glEnd();
}

// Rows of stippled GL_LINES (0x0F0F x 1, 0x00FF x 2, 0x3333 x 3, width 2 with 0x00FF x 1), each
// segment starting the pattern afresh; a GL_LINE_STRIP of short segments with 0x0FFF x 1 whose
// pattern runs on from segment to segment, beside the same segments as GL_LINES; a steep line with
// 0xF0F0 x 4.
void SwStippledLines(GLsizei width, GLsizei height) {
    Ortho(width, height);
    Clear(0.1f, 0.1f, 0.1f);
    glEnable(GL_LINE_STIPPLE);
    const struct {
        GLint factor;
        GLushort pattern;
        GLfloat y;
        GLfloat width;
    } rows[4] = {
        {1, 0x0F0F, 44.5f, 1}, {2, 0x00FF, 40.5f, 1}, {3, 0x3333, 36.5f, 1}, {1, 0x00FF, 31.5f, 2}};
    for (const auto& row : rows) {
        glLineStipple(row.factor, row.pattern);
        glLineWidth(row.width);
        glBegin(GL_LINES);
        glColor3f(1.0f, 1.0f, 0.3f);
        glVertex2f(2.0f, row.y);
        glVertex2f(GLfloat(width) - 14.0f, row.y);
        glEnd();
    }
    glLineWidth(1.0f);
    glLineStipple(1, 0x0FFF);
    glBegin(GL_LINE_STRIP);
    glColor3f(1.0f, 0.4f, 0.4f);
    for (int i = 0; i <= 12; ++i) {
        glVertex2f(2.5f + 7.0f * GLfloat(i), i & 1 ? 22.5f : 18.5f);
    }
    glEnd();
    glBegin(GL_LINES);
    glColor3f(0.4f, 0.6f, 1.0f);
    for (int i = 0; i < 12; ++i) {
        glVertex2f(2.5f + 7.0f * GLfloat(i), i & 1 ? 10.5f : 6.5f);
        glVertex2f(2.5f + 7.0f * GLfloat(i + 1), i & 1 ? 6.5f : 10.5f);
    }
    glEnd();
    glLineStipple(4, 0xF0F0);
    glBegin(GL_LINES);
    glColor3f(0.3f, 1.0f, 1.0f);
    glVertex2f(GLfloat(width) - 5.5f, 2.0f);
    glVertex2f(GLfloat(width) - 8.5f, 46.0f);
    glEnd();
    glDisable(GL_LINE_STIPPLE);
}

// Antialiased lines blended over a striped background: a fan of width 1, lines of widths 1.5, 2.5
// and 3.5 at a slant, a stippled antialiased line of width 2, and a smooth loop.
void SwAntialiasedLines(GLsizei width, GLsizei height) {
    Ortho(width, height);
    Clear(0.0f, 0.0f, 0.0f);
    glBegin(GL_QUADS);
    glColor3f(0.15f, 0.15f, 0.3f);
    for (int x = 0; x < width; x += 16) {
        glVertex2f(GLfloat(x), 0.0f);
        glVertex2f(GLfloat(x + 8), 0.0f);
        glVertex2f(GLfloat(x + 8), GLfloat(height));
        glVertex2f(GLfloat(x), GLfloat(height));
    }
    glEnd();
    glEnable(GL_LINE_SMOOTH);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glBegin(GL_LINES);
    for (int i = 0; i < 10; ++i) {
        const GLfloat a = GLfloat(i) * 0.6283185f + 0.05f;
        glColor3f(1.0f, 1.0f, 1.0f);
        glVertex2f(15.0f, 34.0f);
        glColor3f(1.0f, 0.3f, 0.1f);
        glVertex2f(15.0f + 12.0f * std::cos(a), 34.0f + 12.0f * std::sin(a));
    }
    glEnd();
    const GLfloat widths[3] = {1.5f, 2.5f, 3.5f};
    for (int i = 0; i < 3; ++i) {
        glLineWidth(widths[i]);
        glBegin(GL_LINES);
        glColor3f(0.3f, 1.0f, 0.4f);
        glVertex2f(34.0f + 9.0f * GLfloat(i), 6.0f);
        glVertex2f(44.0f + 9.0f * GLfloat(i), 44.0f);
        glEnd();
    }
    glLineWidth(2.0f);
    glEnable(GL_LINE_STIPPLE);
    glLineStipple(2, 0x0F0F);
    glBegin(GL_LINES);
    glColor3f(1.0f, 1.0f, 0.2f);
    glVertex2f(4.0f, 6.0f);
    glVertex2f(30.0f, 14.0f);
    glEnd();
    glDisable(GL_LINE_STIPPLE);
    glLineWidth(1.0f);
    glBegin(GL_LINE_LOOP);
    for (int i = 0; i < 24; ++i) {
        const GLfloat a = GLfloat(i) * 6.2831853f / 24.0f;
        glColor3f(0.5f + 0.5f * std::cos(a), 0.5f, 0.5f + 0.5f * std::sin(a));
        glVertex2f(84.0f + 10.0f * std::cos(a), 24.0f + 14.0f * std::sin(a));
    }
    glEnd();
    glDisable(GL_BLEND);
    glDisable(GL_LINE_SMOOTH);
}

// Textured and fogged lines with the depth test: lines across a 4 x 4 checker texture (nearest,
// mipmapped so the line's level of detail picks the level), a fogged fan running into the fog
// from near to far, and a near line crossing a far one (the near one wins).
void SwTexturedFoggedLines(GLsizei width, GLsizei height) {
    Ortho(width, height);
    Clear(0.5f, 0.5f, 0.5f);
    GLubyte texels[4 * 4 * 3];
    for (int i = 0; i < 16; ++i) {
        const bool on = ((i & 1) ^ ((i >> 2) & 1)) != 0;
        texels[3 * i + 0] = on ? 255 : 40;
        texels[3 * i + 1] = on ? 200 : 40;
        texels[3 * i + 2] = on ? 0 : 160;
    }
    const GLubyte small[2 * 2 * 3] = {255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0};
    const GLubyte tiny[3] = {0, 255, 0};
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 4, 4, 0, GL_RGB, GL_UNSIGNED_BYTE, texels);
    glTexImage2D(GL_TEXTURE_2D, 1, GL_RGB, 2, 2, 0, GL_RGB, GL_UNSIGNED_BYTE, small);
    glTexImage2D(GL_TEXTURE_2D, 2, GL_RGB, 1, 1, 0, GL_RGB, GL_UNSIGNED_BYTE, tiny);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glEnable(GL_TEXTURE_2D);
    glColor3f(1.0f, 1.0f, 1.0f);
    glBegin(GL_LINES);
    for (int i = 0; i < 5; ++i) {
        // Magnified (1 texel over 10 pixels), then squeezed: 2, 8 and 32 texels.
        const GLfloat reach = i == 0 ? 0.4f : i == 1 ? 1.0f : i == 2 ? 2.0f : i == 3 ? 8.0f : 32.0f;
        glTexCoord2f(0.0f, 0.3f);
        glVertex2f(3.5f, 44.5f - 4.0f * GLfloat(i));
        glTexCoord2f(reach, 0.3f);
        glVertex2f(43.5f, 44.5f - 4.0f * GLfloat(i));
    }
    glEnd();
    glDisable(GL_TEXTURE_2D);

    glEnable(GL_DEPTH_TEST);
    glEnable(GL_FOG);
    glFogi(GL_FOG_MODE, GL_LINEAR);
    const GLfloat fogColor[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    glFogfv(GL_FOG_COLOR, fogColor);
    glFogf(GL_FOG_START, 0.0f);
    glFogf(GL_FOG_END, 1.0f);
    glBegin(GL_LINES);
    for (int i = 0; i < 8; ++i) {
        glColor3f(1.0f, 0.1f, 0.1f);
        glVertex3f(4.5f + 5.0f * GLfloat(i), 4.5f, 0.0f);
        glColor3f(0.1f, 0.1f, 1.0f);
        glVertex3f(8.5f + 5.0f * GLfloat(i), 22.5f, -0.95f);
    }
    glEnd();
    glDisable(GL_FOG);
    glLineWidth(3.0f);
    glBegin(GL_LINES);
    glColor3f(1.0f, 0.0f, 0.0f);
    glVertex3f(52.0f, 6.5f, 0.5f);
    glVertex3f(GLfloat(width) - 4.0f, 40.5f, 0.5f);
    glColor3f(0.0f, 1.0f, 0.0f);
    glVertex3f(52.0f, 40.5f, -0.5f);
    glVertex3f(GLfloat(width) - 4.0f, 6.5f, 0.5f);
    glEnd();
    glLineWidth(1.0f);
    glDisable(GL_DEPTH_TEST);
}

// Outlines in GL_LINE polygon mode: a flat quad (its fourth vertex's colour), a smooth triangle
// fan, a quad strip whose front faces are filled and back faces outlined, a polygon cut by the left
// edge of the view volume, and a triangle outlined with its edge flags partly cleared.
void SwPolygonLineMode(GLsizei width, GLsizei height) {
    Ortho(width, height);
    Clear(0.05f, 0.05f, 0.1f);
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    glShadeModel(GL_FLAT);
    glBegin(GL_QUADS);
    glColor3f(1.0f, 0.0f, 0.0f);
    glVertex2f(3.5f, 3.5f);
    glVertex2f(20.5f, 5.5f);
    glVertex2f(18.5f, 20.5f);
    glColor3f(1.0f, 1.0f, 0.0f);
    glVertex2f(5.5f, 18.5f);
    glEnd();
    glShadeModel(GL_SMOOTH);
    glBegin(GL_TRIANGLE_FAN);
    glColor3f(1.0f, 1.0f, 1.0f);
    glVertex2f(40.5f, 14.5f);
    for (int i = 0; i <= 6; ++i) {
        const GLfloat a = GLfloat(i) * 0.9f;
        glColor3f(0.2f, 0.5f + 0.08f * GLfloat(i), 1.0f - 0.1f * GLfloat(i));
        glVertex2f(40.5f + 11.0f * std::cos(a), 14.5f + 10.0f * std::sin(a));
    }
    glEnd();
    glPolygonMode(GL_FRONT, GL_FILL);
    glBegin(GL_QUAD_STRIP);
    for (int i = 0; i <= 4; ++i) {
        glColor3f(0.3f, 0.8f, 0.3f + 0.15f * GLfloat(i));
        // Back-facing (outlined) on the left, turned over (filled) on the right.
        const GLfloat x = 60.5f + 8.0f * GLfloat(i);
        glVertex2f(x, i < 2 ? 4.5f : 20.5f);
        glVertex2f(x, i < 2 ? 20.5f : 4.5f);
    }
    glEnd();
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    glBegin(GL_POLYGON);
    glColor3f(1.0f, 0.5f, 0.0f);
    glVertex2f(-12.0f, 26.5f);
    glVertex2f(20.5f, 28.5f);
    glVertex2f(24.5f, 44.5f);
    glVertex2f(-6.0f, 42.5f);
    glEnd();
    glBegin(GL_TRIANGLES);
    glColor3f(0.6f, 0.6f, 1.0f);
    glEdgeFlag(GL_TRUE);
    glVertex2f(34.5f, 28.5f);
    glEdgeFlag(GL_FALSE);
    glVertex2f(70.5f, 30.5f);
    glEdgeFlag(GL_TRUE);
    glVertex2f(52.5f, 45.5f);
    glEnd();
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
}

// Lines cut by a user clip plane (x + y <= 70) and by the view volume's near and far planes: a
// fan of smooth lines, flat lines leaving the volume through the near plane, and a strip whose
// segments cross the clip plane back and forth.
void SwClippedLines(GLsizei width, GLsizei height) {
    Ortho(width, height);
    Clear(0.1f, 0.1f, 0.1f);
    const GLdouble plane[4] = {-1.0, -1.0, 0.0, 70.0};
    glClipPlane(GL_CLIP_PLANE0, plane);
    glEnable(GL_CLIP_PLANE0);
    glBegin(GL_LINES);
    for (int i = 0; i < 10; ++i) {
        const GLfloat a = GLfloat(i) * 0.17f;
        glColor3f(1.0f, 0.2f, 0.2f);
        glVertex2f(4.5f, 4.5f);
        glColor3f(0.2f, 1.0f, 0.2f);
        glVertex2f(4.5f + 80.0f * std::cos(a), 4.5f + 60.0f * std::sin(a));
    }
    glEnd();
    glBegin(GL_LINE_STRIP);
    glColor3f(1.0f, 1.0f, 0.0f);
    for (int i = 0; i <= 10; ++i) {
        glColor3f(1.0f, 1.0f, 0.1f * GLfloat(i));
        glVertex2f(30.0f + 6.0f * GLfloat(i), i & 1 ? 46.5f : 24.5f);
    }
    glEnd();
    glDisable(GL_CLIP_PLANE0);
    glShadeModel(GL_FLAT);
    glBegin(GL_LINES);
    for (int i = 0; i < 4; ++i) {
        glColor3f(0.3f, 0.3f, 1.0f);
        glVertex3f(80.5f + 4.0f * GLfloat(i), 4.5f, 0.0f);
        glColor3f(0.2f + 0.2f * GLfloat(i), 1.0f, 1.0f);
        glVertex3f(90.5f + 4.0f * GLfloat(i), 40.5f, i < 2 ? 3.0f : -3.0f);
    }
    glEnd();
    glShadeModel(GL_SMOOTH);
}

} // namespace

KVX_RENDER_SCENE(sw_aliased_lines, SwAliasedLines,
                 {.paths = kvxrender::kSoftwarePath, .width = 100});
KVX_RENDER_SCENE(sw_stippled_lines, SwStippledLines,
                 {.paths = kvxrender::kSoftwarePath, .width = 100});
KVX_RENDER_SCENE(sw_antialiased_lines, SwAntialiasedLines,
                 {.paths = kvxrender::kSoftwarePath, .width = 100});
KVX_RENDER_SCENE(sw_textured_fogged_lines, SwTexturedFoggedLines,
                 {.paths = kvxrender::kSoftwarePath, .width = 100});
KVX_RENDER_SCENE(sw_polygon_line_mode, SwPolygonLineMode,
                 {.paths = kvxrender::kSoftwarePath, .width = 100});
KVX_RENDER_SCENE(sw_clipped_lines, SwClippedLines,
                 {.paths = kvxrender::kSoftwarePath, .width = 100});
