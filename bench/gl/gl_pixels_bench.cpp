// Pixels per second of the hardware path's pixel rectangles on a 512 x 512 window (single-buffered,
// a 1024 x 768, 16 bpp screen, the board executing at once): glDrawPixels of GL_RGB
// GL_UNSIGNED_BYTE, glReadPixels of GL_RGBA GL_UNSIGNED_BYTE and glCopyPixels of GL_COLOR, each on
// its fast path and on its span path. The span path is taken by state that changes no pixel: an
// alpha test passing everything for draws and copies, a pack row length equal to the width for
// reads.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "tools/glhost/glhost.h"

namespace {

enum class Command { Draw, Read, Copy };

void Run(benchmark::State& state, Command command, bool span) {
    glhost::Host host({1024, 768, 16, 0});
    if (!host.Booted()) {
        state.SkipWithError("the display device did not enable");
        return;
    }
    constexpr LONG n = 512;
    std::vector<GLubyte> image(size_t(n) * n * 4);
    for (size_t i = 0; i < image.size(); ++i) {
        image[i] = GLubyte(i * 7);
    }
    std::string failure;
    const bool ran = host.Run(
        {16, 16, n, n, 1, true},
        [&](const glhost::ProgramWindow&) {
            glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            glMatrixMode(GL_PROJECTION);
            glLoadIdentity();
            glOrtho(0, n, 0, n, -1, 1);
            glRasterPos2i(0, 0);
            glDrawPixels(n, n, GL_RGB, GL_UNSIGNED_BYTE, image.data());
            if (span) {
                glEnable(GL_ALPHA_TEST);
                glAlphaFunc(GL_ALWAYS, 0.0f);
                glPixelStorei(GL_PACK_ROW_LENGTH, n);
            }
            for (auto _ : state) {
                switch (command) {
                case Command::Draw:
                    glDrawPixels(n, n, GL_RGB, GL_UNSIGNED_BYTE, image.data());
                    break;
                case Command::Read:
                    glReadPixels(0, 0, n, n, GL_RGBA, GL_UNSIGNED_BYTE, image.data());
                    break;
                case Command::Copy:
                    glCopyPixels(0, 0, n, n, GL_COLOR);
                    break;
                }
                glFinish();
            }
        },
        &failure);
    if (!ran) {
        state.SkipWithError(failure.c_str());
    }
    state.SetItemsProcessed(state.iterations() * n * n);
}

void BM_GlDrawPixelsFast(benchmark::State& state) {
    Run(state, Command::Draw, false);
}
void BM_GlDrawPixelsSpan(benchmark::State& state) {
    Run(state, Command::Draw, true);
}
void BM_GlReadPixelsFast(benchmark::State& state) {
    Run(state, Command::Read, false);
}
void BM_GlReadPixelsSpan(benchmark::State& state) {
    Run(state, Command::Read, true);
}
void BM_GlCopyPixelsFast(benchmark::State& state) {
    Run(state, Command::Copy, false);
}
void BM_GlCopyPixelsSpan(benchmark::State& state) {
    Run(state, Command::Copy, true);
}

} // namespace

BENCHMARK(BM_GlDrawPixelsFast)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GlDrawPixelsSpan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GlReadPixelsFast)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GlReadPixelsSpan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GlCopyPixelsFast)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GlCopyPixelsSpan)->Unit(benchmark::kMillisecond);
