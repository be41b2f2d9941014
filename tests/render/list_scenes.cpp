// Scenes drawn from display lists: each compiles what an immediate scene does into lists and
// draws it by calling them, and its reference is a copy of the immediate scene's, so the two
// pictures must agree pixel for pixel.
#include "tests/render/render_harness.h"

namespace {

// The scissored clears of clear_scenes.cpp: the blue clear in one list, each box in a list of its
// own named from a base, all drawn by one glCallLists, the scissor test switched on and off by a
// nested list.
void ScissoredClearsFromLists(GLsizei, GLsizei) {
    const GLuint first = glGenLists(6);
    glNewList(first, GL_COMPILE);
    glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    glEndList();
    struct Box {
        GLint x, y;
        GLsizei width, height;
        GLfloat red, green, blue;
    };
    const Box boxes[] = {{4, 6, 20, 10, 1, 0, 0},
                         {16, 12, 24, 20, 0, 1, 0},
                         {50, 30, 30, 30, 1, 1, 0},
                         {0, 0, 1, 1, 1, 1, 1}};
    for (GLuint i = 0; i < 4; ++i) {
        const Box& b = boxes[i];
        glNewList(first + 1 + i, GL_COMPILE);
        glScissor(b.x, b.y, b.width, b.height);
        glClearColor(b.red, b.green, b.blue, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        if (i == 3) {
            glCallList(first + 5);
        }
        glEndList();
    }
    glNewList(first + 5, GL_COMPILE);
    glDisable(GL_SCISSOR_TEST);
    glEndList();

    glClearColor(0.5f, 0.5f, 0.5f, 1.0f); // compiling drew nothing
    glListBase(first);
    const GLubyte names[] = {0, 1, 2, 3, 4};
    glCallLists(5, GL_UNSIGNED_BYTE, names);
    glDeleteLists(first, 6);
}

} // namespace

KVX_RENDER_SCENE(scissored_clears_from_lists, ScissoredClearsFromLists);
