// One scene drawn by the board and by the software path, compared field by field in 5-6-5: a lit,
// smooth-shaded, depth-tested sphere and floor, both textured with a mipmapped checker
// (GL_LINEAR_MIPMAP_LINEAR, modulate), dither off on both paths. The two rasterisers may differ
// by a step of rounding anywhere and by more only where their edge rules pick different pixels:
// at least 99% of the pixels lie within one step of every field, at most 0.5% more than two.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/render/render_harness.h"

namespace {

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

void LitTexturedScene(GLsizei width, GLsizei height) {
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

// The largest difference of the three 5-6-5 fields of two 8-bit colours, in steps of each field.
std::uint32_t FieldSteps(std::uint32_t a, std::uint32_t b) {
    const int shifts[3] = {16, 8, 0}, bits[3] = {5, 6, 5};
    std::uint32_t worst = 0;
    for (int c = 0; c < 3; ++c) {
        const int fa = int((a >> shifts[c]) & 0xFF) >> (8 - bits[c]);
        const int fb = int((b >> shifts[c]) & 0xFF) >> (8 - bits[c]);
        const std::uint32_t d = std::uint32_t(fa > fb ? fa - fb : fb - fa);
        worst = d > worst ? d : worst;
    }
    return worst;
}

TEST(PathComparison, OneSceneDrawnByTheBoardAndInSoftwareAgrees) {
    const kvxrender::Scene scene{"lit_textured_comparison",
                                 LitTexturedScene,
                                 {.paths = kvxrender::kBothPaths, .width = 256, .height = 192}};
    kvxrender::Image board, software;
    std::string error;
    ASSERT_TRUE(kvxrender::RunScene(scene, kvxrender::kHardwarePath, &board, &error)) << error;
    ASSERT_TRUE(kvxrender::RunScene(scene, kvxrender::kSoftwarePath, &software, &error)) << error;
    ASSERT_EQ(board.pixels.size(), software.pixels.size());
    std::uint32_t withinOne = 0, beyondTwo = 0;
    for (std::size_t i = 0; i < board.pixels.size(); ++i) {
        const std::uint32_t steps = FieldSteps(board.pixels[i], software.pixels[i]);
        withinOne += steps <= 1 ? 1 : 0;
        beyondTwo += steps > 2 ? 1 : 0;
    }
    const double total = double(board.pixels.size());
    const double within = 100.0 * withinOne / total, beyond = 100.0 * beyondTwo / total;
    kvxrender::WritePng(kvxrender::OutputPath("lit_textured_comparison_hardware.png"), board);
    kvxrender::WritePng(kvxrender::OutputPath("lit_textured_comparison_software.png"), software);
    kvxrender::WritePng(kvxrender::OutputPath("lit_textured_comparison_diff.png"),
                        kvxrender::DifferenceImage(software, board, 8));
    RecordProperty("within_one_step_percent", std::to_string(within));
    RecordProperty("beyond_two_steps_percent", std::to_string(beyond));
    std::printf("board against software: %.3f%% within one step, %.3f%% more than two steps "
                "apart\n",
                within, beyond);
    EXPECT_GE(within, 99.0);
    EXPECT_LE(beyond, 0.5);
}

} // namespace
