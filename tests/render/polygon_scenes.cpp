// Scenes of polygon modes, culling and polygon offset: outlines and points of polygons (with a
// mode per face), back faces culled, outlines drawn over their own fills through polygon offset,
// and a two-sided lit surface whose back faces are outlined. Colours are 0 or 1 per channel where
// nothing is lit, which every pixel format holds exactly.
#include <cmath>

#include "tests/render/render_harness.h"

namespace {

// Window coordinates: an orthographic projection of the window's pixels, depth -1 .. 1 kept.
void WindowProjection(GLsizei width, GLsizei height) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0.0, GLdouble(width), 0.0, GLdouble(height), -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

// Left: a quad outlined (GL_LINE, front and back); middle: a fan of four triangles as points;
// right: a quad whose first half (V0, V1, V2) faces the viewer (filled, front GL_FILL) and whose
// second half (V0, V2, V3) faces away (outlined, back GL_LINE: its two outer edges only, shaded
// from green to the white of V3). Flat shading colours the first quad by its fourth vertex.
void PolygonModes(GLsizei width, GLsizei height) {
    WindowProjection(width, height);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glShadeModel(GL_FLAT);

    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    glBegin(GL_QUADS);
    glColor3f(1, 0, 0);
    glVertex2f(3.5f, 5.5f);
    glVertex2f(18.5f, 7.5f);
    glVertex2f(16.5f, 30.5f);
    glColor3f(1, 1, 0);
    glVertex2f(4.5f, 26.5f);
    glEnd();

    glPolygonMode(GL_FRONT_AND_BACK, GL_POINT);
    glPointSize(3.0f);
    glBegin(GL_TRIANGLE_FAN);
    glColor3f(0, 1, 1);
    glVertex2f(32.0f, 20.0f);
    for (int i = 0; i < 5; ++i) {
        const GLfloat x[5] = {24, 28, 34, 40, 42};
        const GLfloat y[5] = {8, 34, 40, 30, 10};
        glVertex2f(x[i], y[i]);
    }
    glEnd();
    glPointSize(1.0f);

    glPolygonMode(GL_FRONT, GL_FILL);
    glPolygonMode(GL_BACK, GL_LINE);
    glShadeModel(GL_SMOOTH);
    glBegin(GL_QUADS);
    glColor3f(0, 1, 0);
    glVertex2f(46.5f, 6.5f);
    glVertex2f(60.5f, 6.5f);
    glVertex2f(53.5f, 24.5f);
    glColor3f(1, 1, 1);
    glVertex2f(63.5f, 14.5f); // (V0, V2, V3) turns clockwise: the back half
    glEnd();
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
}

// A row of triangles, alternately counter-clockwise and clockwise: back-face culling keeps the
// first kind, front-face culling the second; the lower row is drawn with GL_CW as the front face.
void Culling(GLsizei width, GLsizei height) {
    WindowProjection(width, height);
    glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_CULL_FACE);
    for (int row = 0; row < 2; ++row) {
        glFrontFace(row == 0 ? GL_CCW : GL_CW);
        glCullFace(GL_BACK);
        const GLfloat y = row == 0 ? 26.0f : 4.0f;
        glBegin(GL_TRIANGLES);
        for (int i = 0; i < 6; ++i) {
            const GLfloat x = 2.0f + 10.0f * GLfloat(i);
            glColor3f(1, GLfloat(i % 2), 0);
            if (i % 2 == 0) { // counter-clockwise
                glVertex2f(x, y);
                glVertex2f(x + 9, y);
                glVertex2f(x + 4.5f, y + 16);
            } else {
                glVertex2f(x, y);
                glVertex2f(x + 4.5f, y + 16);
                glVertex2f(x + 9, y);
            }
        }
        glEnd();
    }
    glDisable(GL_CULL_FACE);
    glFrontFace(GL_CCW);
}

// The outline idiom: a sloped quad filled red with polygon offset (factor 1, units 1) and then
// outlined in white at the same depths, so the whole outline shows above the fill; then a blue
// quad behind it, overlapping its right half, which the red fill hides: the offset pushes the
// fill back by its slope and one depth step, not through the depth range.
void OffsetOutlines(GLsizei width, GLsizei height) {
    WindowProjection(width, height);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    auto quad = [](GLfloat x0, GLfloat y0, GLfloat x1, GLfloat y1, GLfloat z0, GLfloat z1) {
        glBegin(GL_QUADS);
        glVertex3f(x0, y0, z0);
        glVertex3f(x1, y0, z1);
        glVertex3f(x1, y1, z1);
        glVertex3f(x0, y1, z0);
        glEnd();
    };
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(1.0f, 1.0f);
    glColor3f(1, 0, 0);
    quad(6.5f, 8.5f, 40.5f, 40.5f, -0.8f, -0.4f);
    glDisable(GL_POLYGON_OFFSET_FILL);
    glColor3f(1, 1, 1);
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    quad(6.5f, 8.5f, 40.5f, 40.5f, -0.8f, -0.4f);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glColor3f(0, 0, 1);
    quad(24.5f, 2.5f, 58.5f, 30.5f, -0.95f, -0.95f); // glOrtho looks down -z: behind
    glDisable(GL_DEPTH_TEST);
}

// Two-sided lighting with the back faces outlined: the same lit quad strip twice, on the left
// facing the viewer (filled, lit orange by the light in front), on the right turned over (its
// vertices' rows swapped), so that its back faces show as outlines in the back material's green,
// lit by the ambient light alone.
void TwoSidedOutlinedBacks(GLsizei width, GLsizei height) {
    WindowProjection(width, height);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 1);
    const GLfloat ambient[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
    const GLfloat orange[4] = {0.6f, 0.4f, 0.0f, 1.0f}, green[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, orange);
    glMaterialfv(GL_BACK, GL_AMBIENT_AND_DIFFUSE, green);
    glPolygonMode(GL_BACK, GL_LINE);
    glNormal3f(0, 0, 1);
    for (int side = 0; side < 2; ++side) {
        const GLfloat x0 = side == 0 ? 4.5f : 34.5f;
        const GLfloat first = side == 0 ? 40.5f : 8.5f, second = side == 0 ? 8.5f : 40.5f;
        glBegin(GL_QUAD_STRIP);
        for (int i = 0; i <= 3; ++i) {
            glVertex2f(x0 + 8.0f * GLfloat(i), first);
            glVertex2f(x0 + 8.0f * GLfloat(i), second);
        }
        glEnd();
    }
    glPolygonMode(GL_BACK, GL_FILL);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 0);
    glDisable(GL_LIGHTING);
}

// Polygons that end exactly on a full vertex batch (72 and 142 vertices, two circles) outlined
// through the per-triangle walk (GL_LINE with line offset) and, beside them, one of 72 as points:
// the batch glEnd draws still holds the closing edge and the last vertex, so each outline is
// closed and every point is there.
void LongPolygonOutlines(GLsizei width, GLsizei height) {
    WindowProjection(width, height);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_POLYGON_OFFSET_LINE);
    glEnable(GL_POLYGON_OFFSET_POINT);
    struct Circle {
        int vertices;
        GLfloat cx, cy, radius;
        GLenum mode;
        GLfloat r, g, b;
    };
    const Circle circles[] = {{72, 16.0f, 24.0f, 13.0f, GL_LINE, 1, 1, 0},
                              {142, 40.0f, 16.0f, 10.0f, GL_LINE, 0, 1, 1},
                              {72, 48.0f, 36.0f, 9.0f, GL_POINT, 1, 0, 1}};
    for (const Circle& c : circles) {
        glPolygonMode(GL_FRONT_AND_BACK, c.mode);
        glColor3f(c.r, c.g, c.b);
        glBegin(GL_POLYGON);
        for (int i = 0; i < c.vertices; ++i) {
            // The closing edge, from the last vertex back to the first, is the one at angle 0.
            const GLfloat a = 6.2831853f * GLfloat(i) / GLfloat(c.vertices);
            glVertex2f(c.cx + c.radius * std::cos(a), c.cy + c.radius * std::sin(a));
        }
        glEnd();
    }
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glDisable(GL_POLYGON_OFFSET_LINE);
    glDisable(GL_POLYGON_OFFSET_POINT);
}

// Facing judged on the part in front of the eye: in a perspective view, two triangles reach
// behind the eye (their apex at eye z = +1). The left one faces the viewer, the right one (its
// mirror image, given in the same order, so wound the other way) faces away. With back faces culled
// in polygon mode GL_LINE, only the left one's outline is drawn, cut by the near plane. Divided as
// they stand, the apex behind the eye would turn both windings over.
void FacingBehindTheEye(GLsizei, GLsizei) {
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(-1.0, 1.0, -0.75, 0.75, 1.0, 10.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    glBegin(GL_TRIANGLES);
    glColor3f(1, 1, 0);
    glVertex3f(-2.5f, -1.5f, -3.0f);
    glVertex3f(-0.5f, -1.5f, -3.0f);
    glVertex3f(-1.0f, 2.0f, 1.0f);
    glColor3f(1, 0, 1);
    glVertex3f(2.5f, -1.5f, -3.0f);
    glVertex3f(0.5f, -1.5f, -3.0f);
    glVertex3f(1.0f, 2.0f, 1.0f);
    glEnd();
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glDisable(GL_CULL_FACE);
}

} // namespace

KVX_RENDER_SCENE(polygon_modes, PolygonModes, {.paths = kvxrender::kHardwarePath});
KVX_RENDER_SCENE(culling, Culling);
KVX_RENDER_SCENE(offset_outlines, OffsetOutlines, {.paths = kvxrender::kHardwarePath});
KVX_RENDER_SCENE(two_sided_outlined_backs, TwoSidedOutlinedBacks,
                 {.paths = kvxrender::kHardwarePath, .tolerance = 2});
KVX_RENDER_SCENE(long_polygon_outlines, LongPolygonOutlines, {.paths = kvxrender::kHardwarePath});
KVX_RENDER_SCENE(facing_behind_the_eye, FacingBehindTheEye, {.paths = kvxrender::kHardwarePath});
