// The cost of one software-fallback batch on the hardware path: a glBegin/glEnd pair of one small
// triangle (about 8 pixels) under a stencil test, which the chip cannot draw, so each glEnd hands
// the batch to the fallback: the DMA buffer goes to the display driver, the call waits until the
// chip is idle, switches to the software scale and viewport, draws the triangle into video memory
// and switches back. The same triangles without the stencil test (drawn by the chip, each glEnd a
// few words in the DMA buffer) are the baseline. The board executes at once (its fastest policy);
// the program runs in a 64 x 64 window of the pixel format with stencil, 1024 x 768 x 16 screen.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/win32/machine.h"
#include "tools/glhost/glhost.h"

namespace {

constexpr int kBatches = 64; // per iteration; items are batches

void Run(benchmark::State& state, bool stencil) {
    glhost::Host host({1024, 768, 16, 0});
    if (!host.Booted()) {
        state.SkipWithError("the display device did not enable");
        return;
    }
    plat::win32::SetEnvironmentVariableForAll("KVX_SW_RENDER", "");
    std::string failure;
    const bool ran = host.Run(
        {16, 16, 64, 64, 5, true},
        [&](const glhost::ProgramWindow&) {
            glMatrixMode(GL_PROJECTION);
            glLoadIdentity();
            glOrtho(0.0, 64.0, 0.0, 64.0, -1.0, 1.0);
            glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
            if (stencil) {
                glEnable(GL_STENCIL_TEST);
                glStencilFunc(GL_EQUAL, 0, 0xFF);
            }
            for (auto _ : state) {
                for (int i = 0; i < kBatches; ++i) {
                    const GLfloat x = GLfloat(i % 16) * 4.0f, y = GLfloat(i / 16) * 4.0f;
                    glBegin(GL_TRIANGLES);
                    glColor3f(1.0f, GLfloat(i & 1), 0.0f);
                    glVertex2f(x, y);
                    glVertex2f(x + 4.0f, y);
                    glVertex2f(x, y + 4.0f);
                    glEnd();
                }
                glFinish();
            }
        },
        &failure);
    if (!ran) {
        state.SkipWithError(failure.c_str());
    }
    state.SetItemsProcessed(state.iterations() * kBatches);
}

void BM_GlFallbackBatch(benchmark::State& state) {
    Run(state, true);
}
void BM_GlChipBatch(benchmark::State& state) {
    Run(state, false);
}

BENCHMARK(BM_GlFallbackBatch)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GlChipBatch)->Unit(benchmark::kMicrosecond);

} // namespace
