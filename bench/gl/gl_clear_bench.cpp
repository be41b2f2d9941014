// Time per frame of an OpenGL program that clears its window and presents it, on the hardware
// path, through the whole road: the runtime's exports, the OpenGL driver's clear into its DMA
// buffer, the dispatch through kvxapi and the display driver's 3D layer, the board's command
// processor and blitter executing it at once, and (Swap) the display driver's copy of the back
// buffer onto the screen. The program runs in a simulated process on the host of tools/glhost,
// in a window of n x n pixels on a 1024 x 768, 16 bpp screen. (An executable of its own,
// kvxglbench: the runtime's gl* exports and the OSMesa opponent's cannot share kvxbench.)
//
// ClearFinish: a scissored colour clear and a full colour and depth clear, then glFinish.
// ClearSwap: the same clears, then SwapBuffers.
#include <benchmark/benchmark.h>

#include <string>

#include "tools/glhost/glhost.h"

namespace {

enum class Present { Finish, Swap };

void Run(benchmark::State& state, Present present) {
    glhost::Host host({1024, 768, 16, 0});
    if (!host.Booted()) {
        state.SkipWithError("the display device did not enable");
        return;
    }
    const LONG n = static_cast<LONG>(state.range(0));
    std::string failure;
    const bool ran = host.Run(
        {16, 16, n, n, 4, true},
        [&](const glhost::ProgramWindow& window) {
            GLfloat shade = 0.0f;
            for (auto _ : state) {
                glEnable(GL_SCISSOR_TEST);
                glScissor(n / 4, n / 4, n / 2, n / 2);
                glClearColor(1.0f, shade, 0.0f, 1.0f);
                glClear(GL_COLOR_BUFFER_BIT);
                glDisable(GL_SCISSOR_TEST);
                glClearColor(0.0f, 0.0f, shade, 1.0f);
                glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
                if (present == Present::Swap) {
                    SwapBuffers(window.hdc);
                } else {
                    glFinish();
                }
                shade = shade < 1.0f ? shade + 0.125f : 0.0f;
            }
        },
        &failure);
    if (!ran) {
        state.SkipWithError(failure.c_str());
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_GlClearFinish(benchmark::State& s) {
    Run(s, Present::Finish);
}
void BM_GlClearSwap(benchmark::State& s) {
    Run(s, Present::Swap);
}

BENCHMARK(BM_GlClearFinish)->Arg(64)->Arg(256);
BENCHMARK(BM_GlClearSwap)->Arg(64)->Arg(256);

} // namespace

BENCHMARK_MAIN();
