// Scenes of clears: the whole window, then boxes of other colours through the scissor test. The
// colours are 0 or 1 in each channel, which every pixel format holds exactly.
#include "tests/render/c_program.h"
#include "tests/render/render_harness.h"

namespace {

// A blue window with a red box, a green box over part of it, a yellow box partly outside the
// window (clipped at its top right corner) and one white pixel at the bottom left corner. The
// boxes are placed off centre so that a flipped or mirrored picture differs.
void ScissoredClears(GLsizei, GLsizei) {
    glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    struct Box {
        GLint x, y;
        GLsizei width, height;
        GLfloat red, green, blue;
    };
    const Box boxes[] = {{4, 6, 20, 10, 1, 0, 0},
                         {16, 12, 24, 20, 0, 1, 0},
                         {50, 30, 30, 30, 1, 1, 0},
                         {0, 0, 1, 1, 1, 1, 1}};
    glEnable(GL_SCISSOR_TEST);
    for (const Box& b : boxes) {
        glScissor(b.x, b.y, b.width, b.height);
        glClearColor(b.red, b.green, b.blue, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    glDisable(GL_SCISSOR_TEST);
}

} // namespace

KVX_RENDER_SCENE(scissored_clears, ScissoredClears);
KVX_RENDER_SCENE(c_program_colour_bars, CProgramColourBars);
