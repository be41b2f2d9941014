// The GL demo's overlay: a stencilled XOR pattern over what the chip drew. A diamond with a round
// hole is written into the stencil buffer only (colour writes off), then bands of colour are drawn
// with GL_COLOR_LOGIC_OP GL_XOR where the stencil is 1, so that the scene shows inverted through
// the diamond. On the hardware path the chip can do neither the stencil test nor the logic op:
// the software fallbacks draw these primitives (a polygon, a fan, quads, a triangle strip and
// points) into the window's video memory after the chip has gone idle, and the chip goes on with
// the next batch. On the software path the same primitives go through the software rasteriser.
#include <cmath>
#include <cstdio>

#include "platform/opengl/glruntime.h"

void DrawStencilledXorOverlay() {
    GLint stencilBits = 0;
    glGetIntegerv(GL_STENCIL_BITS, &stencilBits);
    std::printf("stencilled XOR overlay (%d stencil bits):\n", stencilBits);
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0.0, 320.0, 0.0, 240.0, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glShadeModel(GL_FLAT);

    // The stencil: 1 inside a diamond around the sphere and the fan, 0 in a hole in its middle.
    constexpr GLfloat kPi = 3.14159265f;
    glClearStencil(0);
    glClear(GL_STENCIL_BUFFER_BIT);
    glEnable(GL_STENCIL_TEST);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glStencilFunc(GL_ALWAYS, 1, 0xFF);
    glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
    glBegin(GL_POLYGON);
    glVertex2f(250.0f, 20.0f);
    glVertex2f(315.0f, 120.0f);
    glVertex2f(250.0f, 235.0f);
    glVertex2f(185.0f, 120.0f);
    glEnd();
    glStencilFunc(GL_ALWAYS, 0, 0xFF);
    glBegin(GL_TRIANGLE_FAN);
    glVertex2f(250.0f, 120.0f);
    for (int i = 0; i <= 20; ++i) {
        const GLfloat a = 2.0f * kPi * GLfloat(i) / 20.0f;
        glVertex2f(250.0f + 18.0f * std::cos(a), 120.0f + 18.0f * std::sin(a));
    }
    glEnd();
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);

    // XOR bands where the stencil is 1.
    glStencilFunc(GL_EQUAL, 1, 0xFF);
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    glEnable(GL_COLOR_LOGIC_OP);
    glLogicOp(GL_XOR);
    glBegin(GL_QUADS);
    for (int band = 0; band < 6; ++band) {
        const GLfloat y = 20.0f + 36.0f * GLfloat(band);
        glColor3f(1.0f, 1.0f, 1.0f);
        glVertex2f(180.0f, y);
        glVertex2f(320.0f, y);
        glVertex2f(320.0f, y + 18.0f);
        glVertex2f(180.0f, y + 18.0f);
    }
    glEnd();
    glBegin(GL_TRIANGLE_STRIP);
    for (int i = 0; i <= 10; ++i) {
        glColor3f(0.0f, 1.0f, 1.0f);
        glVertex2f(185.0f + 13.0f * GLfloat(i), (i & 1) != 0 ? 44.0f : 50.0f);
    }
    glEnd();
    glPointSize(3.0f);
    glColor3f(1.0f, 0.0f, 1.0f);
    glBegin(GL_POINTS);
    for (int i = 0; i < 12; ++i) {
        glVertex2f(196.5f + 11.0f * GLfloat(i), 200.5f);
    }
    glEnd();
    std::printf("  a stencil diamond with a hole, six XOR bands, an XOR strip and 12 XOR points\n");

    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glPopAttrib();
}
