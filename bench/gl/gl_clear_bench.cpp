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
// ClearFinishSoftware: ClearFinish on the software path (KVX_SW_RENDER): the clears written by
// the CPU into the window's buffers, glFinish presenting the front buffer through one block copy
// per band of rows.
// BitmapSoftware: 64 glyph bitmaps (8 x 13, half their bits set) per frame on the software path,
// blended, each bit a fragment through the fragment store, then glFinish.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/win32/machine.h"
#include "tools/glhost/glhost.h"

namespace {

enum class Present { Finish, Swap };

// The path the next program takes, as the shell's KVX_SW_RENDER sets it.
void TakeSoftwarePath(bool software) {
    plat::win32::SetEnvironmentVariableForAll("KVX_SW_RENDER", software ? "1" : "");
}

void Run(benchmark::State& state, Present present, bool software = false) {
    glhost::Host host({1024, 768, 16, 0});
    if (!host.Booted()) {
        state.SkipWithError("the display device did not enable");
        return;
    }
    TakeSoftwarePath(software);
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
    TakeSoftwarePath(false);
    if (!ran) {
        state.SkipWithError(failure.c_str());
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_GlBitmapSoftware(benchmark::State& state) {
    glhost::Host host({1024, 768, 16, 0});
    if (!host.Booted()) {
        state.SkipWithError("the display device did not enable");
        return;
    }
    TakeSoftwarePath(true);
    constexpr LONG n = 256;
    std::string failure;
    const bool ran = host.Run(
        {16, 16, n, n, 1, true},
        [&](const glhost::ProgramWindow&) {
            GLubyte glyph[13];
            for (int i = 0; i < 13; ++i) {
                glyph[i] = GLubyte(i % 2 == 0 ? 0xAA : 0x55);
            }
            glMatrixMode(GL_PROJECTION);
            glOrtho(0.0, double(n), 0.0, double(n), -1.0, 1.0);
            glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            glColor4f(1.0f, 1.0f, 0.0f, 0.5f);
            for (auto _ : state) {
                glRasterPos2i(4, 100);
                for (int i = 0; i < 64; ++i) {
                    glBitmap(8, 13, 0.0f, 0.0f, 3.0f, (i % 8) == 7 ? 14.0f : 0.0f, glyph);
                }
                glFinish();
            }
        },
        &failure);
    TakeSoftwarePath(false);
    if (!ran) {
        state.SkipWithError(failure.c_str());
    }
    state.SetItemsProcessed(state.iterations() * 64);
}

void BM_GlClearFinish(benchmark::State& s) {
    Run(s, Present::Finish);
}
void BM_GlClearSwap(benchmark::State& s) {
    Run(s, Present::Swap);
}

void BM_GlClearFinishSoftware(benchmark::State& s) {
    Run(s, Present::Finish, true);
}

BENCHMARK(BM_GlClearFinish)->Arg(64)->Arg(256);
BENCHMARK(BM_GlClearSwap)->Arg(64)->Arg(256);
BENCHMARK(BM_GlClearFinishSoftware)->Arg(64)->Arg(256);
BENCHMARK(BM_GlBitmapSoftware);

} // namespace

BENCHMARK_MAIN();
