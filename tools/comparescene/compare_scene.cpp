#include "tools/comparescene/compare_scene.h"

#include <cmath>
#include <vector>

namespace comparescene {
namespace {

// Level `level` of the 64 x 64 checker (8-texel squares of warm yellow and blue, a green ramp
// across the blue ones): RGB bytes, rows bottom-up.
void Checker(std::vector<GLubyte>* texels, GLint size, GLint level) {
    texels->resize(std::size_t(size) * std::size_t(size) * 3);
    for (GLint j = 0; j < size; ++j) {
        for (GLint i = 0; i < size; ++i) {
            GLubyte* t = &(*texels)[std::size_t(j * size + i) * 3];
            const bool on = (((i << level) >> 3) ^ ((j << level) >> 3)) & 1;
            t[0] = on ? 255 : 60;
            t[1] = GLubyte(on ? 230 : 120 + 2 * (i << level));
            t[2] = GLubyte(on ? 120 : 255);
        }
    }
}

// A unit sphere of quad strips, its normals outward, s twice around it and t from pole to pole.
void Sphere(GLint slices, GLint stacks) {
    for (GLint j = 0; j < stacks; ++j) {
        const GLfloat a0 = 3.14159265f * GLfloat(j) / GLfloat(stacks) - 1.5707963f;
        const GLfloat a1 = 3.14159265f * GLfloat(j + 1) / GLfloat(stacks) - 1.5707963f;
        glBegin(GL_QUAD_STRIP);
        for (GLint i = 0; i <= slices; ++i) {
            const GLfloat b = 6.2831853f * GLfloat(i) / GLfloat(slices);
            for (GLfloat a : {a1, a0}) {
                const GLfloat x = std::cos(a) * std::cos(b), y = std::sin(a);
                const GLfloat z = std::cos(a) * std::sin(b);
                glNormal3f(x, y, z);
                glTexCoord2f(2.0f * GLfloat(i) / GLfloat(slices), (a + 1.5707963f) / 3.14159265f);
                glVertex3f(x, y, z);
            }
        }
        glEnd();
    }
}

} // namespace

void Draw(GLsizei width, GLsizei height) {
    glDisable(GL_DITHER);
    glClearColor(0.05f, 0.05f, 0.15f, 1.0f);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(-0.8, 0.8, -0.6, 0.6, 1.0, 30.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glEnable(GL_DEPTH_TEST);
    glShadeModel(GL_SMOOTH);

    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    std::vector<GLubyte> texels;
    for (GLint level = 0, size = 64; size >= 1; ++level, size /= 2) {
        Checker(&texels, size, level);
        glTexImage2D(GL_TEXTURE_2D, level, GL_RGB, size, size, 0, GL_RGB, GL_UNSIGNED_BYTE,
                     texels.data());
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glEnable(GL_TEXTURE_2D);

    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    const GLfloat position[4] = {-2.0f, 3.0f, 2.0f, 0.0f};
    glLightfv(GL_LIGHT0, GL_POSITION, position);
    const GLfloat diffuse[4] = {0.9f, 0.9f, 0.9f, 1.0f};
    glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
    glEnable(GL_COLOR_MATERIAL);
    glColorMaterial(GL_FRONT, GL_AMBIENT_AND_DIFFUSE);

    // The floor, running away from the eye (the far part samples the small levels).
    glColor3f(0.9f, 0.9f, 0.9f);
    glNormal3f(0.0f, 1.0f, 0.0f);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex3f(-4.0f, -1.2f, -2.0f);
    glTexCoord2f(6, 0);
    glVertex3f(4.0f, -1.2f, -2.0f);
    glTexCoord2f(6, 16);
    glVertex3f(4.0f, -1.2f, -28.0f);
    glTexCoord2f(0, 16);
    glVertex3f(-4.0f, -1.2f, -28.0f);
    glEnd();
    // Two spheres, the nearer one cutting into the farther.
    glColor3f(1.0f, 0.8f, 0.6f);
    glPushMatrix();
    glTranslatef(-0.4f, -0.1f, -4.5f);
    Sphere(24, 12);
    glPopMatrix();
    glColor3f(0.6f, 0.9f, 1.0f);
    glPushMatrix();
    glTranslatef(0.6f, 0.2f, -5.2f);
    glRotatef(30.0f, 0.0f, 1.0f, 0.0f);
    Sphere(24, 12);
    glPopMatrix();
}

} // namespace comparescene
