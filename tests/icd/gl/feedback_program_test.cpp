// An OpenGL program in feedback and selection mode: the render mode takes the context to the
// generic path, whose primitive assembly and clipping hand the program's glBegin/glEnd
// primitives, clipped, to feedback and selection; back in GL_RENDER the hardware path takes over
// again.
#include <gtest/gtest.h>

#include <vector>

#include "tests/icd/gl/gl_fixture.h"

namespace {

using kvxtest::GlFixture;

// The 320 x 240 window, an orthographic projection of its pixels: object (x, y) is window (x, y).
void WindowProjection() {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0.0, 320.0, 0.0, 240.0, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

TEST_F(GlFixture, FeedbackReportsTheProgramsPrimitivesClipped) {
    WindowProjection();
    GLfloat buffer[64] = {};
    glFeedbackBuffer(64, GL_2D, buffer);
    glRenderMode(GL_FEEDBACK);
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    glBegin(GL_QUADS); // its right side beyond the window: cut at x = 320
    glVertex2f(280.0f, 40.0f);
    glVertex2f(360.0f, 40.0f);
    glVertex2f(360.0f, 80.0f);
    glVertex2f(280.0f, 80.0f);
    glEnd();
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glBegin(GL_LINES);
    glVertex2f(10.0f, 10.0f);
    glVertex2f(-30.0f, 10.0f); // cut at x = 0
    glEnd();
    const GLint count = glRenderMode(GL_RENDER);
    EXPECT_EQ(glGetError(), GL_NO_ERROR);
    // The quad goes as the triangles (V3, V0, V1) and (V3, V1, V2), each cut by the right side
    // and drawn as a fan with its inner edges hidden (feedback starts each triangle's outline
    // with a reset): the quad's own visible edges, cut at x = 320, and the new edge along the
    // side in two pieces, joined where the hidden diagonal V1 - V3 meets it (y = 60).
    const std::vector<GLfloat> expected = {
        // (V3, V0, V1) cut to (N(V1-V3), V3, V0, N(V0-V1)): two fan triangles
        GL_LINE_RESET_TOKEN, 280, 80, 280, 40, // V3 - V0
        GL_LINE_RESET_TOKEN, 280, 40, 320, 40, // V0 - the cut
        GL_LINE_TOKEN, 320, 40, 320, 60,       // along the side
        // (V3, V1, V2) cut to (N(V2-V3), V3, N(V3-V1)): V3 - V1 is the diagonal
        GL_LINE_RESET_TOKEN, 320, 80, 280, 80, // the cut - V3
        GL_LINE_TOKEN, 320, 60, 320, 80,       // along the side
        GL_LINE_RESET_TOKEN, 10, 10, 0, 10};
    ASSERT_EQ(count, GLint(expected.size()));
    for (GLint i = 0; i < count; ++i) {
        EXPECT_NEAR(buffer[i], expected[i], 1e-3f) << "value " << i;
    }
}

TEST_F(GlFixture, SelectionHitsThePrimitivesInTheWindowOnly) {
    WindowProjection();
    GLuint buffer[32] = {};
    glSelectBuffer(32, buffer);
    glRenderMode(GL_SELECT);
    glInitNames();
    glPushName(1);
    glBegin(GL_TRIANGLES); // beyond the left side
    glVertex2f(-50.0f, 10.0f);
    glVertex2f(-10.0f, 10.0f);
    glVertex2f(-30.0f, 50.0f);
    glEnd();
    glLoadName(2);
    glBegin(GL_TRIANGLE_STRIP); // across the top
    glVertex2f(100.0f, 200.0f);
    glVertex2f(150.0f, 200.0f);
    glVertex2f(100.0f, 300.0f);
    glVertex2f(150.0f, 300.0f);
    glEnd();
    EXPECT_EQ(glRenderMode(GL_RENDER), 1);
    EXPECT_EQ(buffer[0], 1u);
    EXPECT_EQ(buffer[3], 2u);
    EXPECT_EQ(glGetError(), GL_NO_ERROR);
}

} // namespace
