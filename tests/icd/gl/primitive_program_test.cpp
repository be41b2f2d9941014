// OpenGL programs meeting the hardware glBegin and glEnd through the runtime: the primitive-open
// marker refuses glBegin inside and glEnd outside and the state commands between them, and every
// glEnd gives the program its own rounding mode back.
#include <gtest/gtest.h>
#include <xmmintrin.h>

#include "tests/icd/gl/gl_fixture.h"

namespace {

using kvxtest::GlFixture;

TEST_F(GlFixture, BeginInsideEndOutsideAndStateCommandsBetweenAreRefused) {
    glEnd();
    EXPECT_EQ(glGetError(), GL_INVALID_OPERATION) << "a stray glEnd";

    glBegin(GL_TRIANGLES);
    glVertex3f(0.0f, 0.0f, 0.0f);
    glBegin(GL_LINES);
    glPointSize(4.0f);
    glVertex3f(1.0f, 0.0f, 0.0f);
    glVertex3f(0.0f, 1.0f, 0.0f);
    glEnd();
    EXPECT_EQ(glGetError(), GL_INVALID_OPERATION);
    EXPECT_EQ(glGetError(), GL_NO_ERROR);
    GLfloat size = 0.0f;
    glGetFloatv(GL_POINT_SIZE, &size);
    EXPECT_EQ(size, 1.0f) << "glPointSize between glBegin and glEnd changed nothing";

    glBegin(GL_POLYGON + 1);
    EXPECT_EQ(glGetError(), GL_INVALID_ENUM);
    glBegin(GL_POINTS);
    glEnd();
    EXPECT_EQ(glGetError(), GL_NO_ERROR) << "an empty primitive is no error";
}

TEST_F(GlFixture, EveryGlEndGivesTheProgramItsRoundingModeBack) {
    const unsigned saved = _mm_getcsr();
    const unsigned program = (saved & ~0x6000u) | 0x6000u; // round toward zero
    _mm_setcsr(program);
    glBegin(GL_LINE_STRIP);
    for (int i = 0; i < 200; ++i) { // a few full batches
        glVertex2f(GLfloat(i), 0.0f);
    }
    glEnd();
    const unsigned after = _mm_getcsr();
    _mm_setcsr(saved);
    EXPECT_EQ(after, program) << std::hex << after;
    EXPECT_EQ(glGetError(), GL_NO_ERROR);
}

} // namespace
