// Software lines per second (KVX_SW_RENDER) through the OpenGL runtime hosted by tools/glhost on a
// 1024 x 768, 16 bpp screen: 2,000 segments of 100 pixels (x-major and y-major, every slope) per
// frame into a double-buffered 5-6-5 window, dither off, no depth test, in four kinds: width 1,
// width 3, width 1 stippled (0x0F0F) and antialiased of width 1 blended. Each frame is one
// GL_LINES primitive after a colour clear; glFinish, which presents on the software path, runs
// once after the timed frames.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

#include "platform/win32/machine.h"
#include "tools/glhost/glhost.h"

namespace {

constexpr int kSegments = 2000;
constexpr GLfloat kLength = 100.0f;
const char* const kKindNames[4] = {"width 1", "width 3", "stippled", "antialiased"};

void BM_GlSoftwareLines(benchmark::State& state) {
    const int kind = int(state.range(0));
    state.SetLabel(kKindNames[kind]);
    glhost::Host host({1024, 768, 16, 0});
    if (!host.Booted()) {
        state.SkipWithError("the display device did not enable");
        return;
    }
    plat::win32::SetEnvironmentVariableForAll("KVX_SW_RENDER", "1");
    constexpr GLsizei kWidth = 512, kHeight = 512;
    std::string failure;
    const bool ran = host.Run(
        {0, 0, kWidth, kHeight, 4, true},
        [&](const glhost::ProgramWindow&) {
            glViewport(0, 0, kWidth, kHeight);
            glMatrixMode(GL_PROJECTION);
            glLoadIdentity();
            glOrtho(0, kWidth, 0, kHeight, -1, 1);
            glMatrixMode(GL_MODELVIEW);
            glLoadIdentity();
            glDisable(GL_DITHER);
            glShadeModel(GL_SMOOTH);
            glLineWidth(kind == 1 ? 3.0f : 1.0f);
            if (kind == 2) {
                glEnable(GL_LINE_STIPPLE);
                glLineStipple(1, 0x0F0F);
            }
            if (kind == 3) {
                glEnable(GL_LINE_SMOOTH);
                glEnable(GL_BLEND);
                glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            }
            for (auto _ : state) {
                glClear(GL_COLOR_BUFFER_BIT);
                glBegin(GL_LINES);
                for (int i = 0; i < kSegments; ++i) {
                    const GLfloat a = GLfloat(i) * 0.0137f;
                    const GLfloat x = 60.0f + GLfloat((i * 37) % 390),
                                  y = 60.0f + GLfloat((i * 53) % 390);
                    glColor3f(1.0f, GLfloat(i % 7) / 7.0f, 0.3f);
                    glVertex2f(x, y);
                    glColor3f(0.2f, 0.5f, 1.0f);
                    glVertex2f(x + kLength * std::cos(a), y + kLength * std::sin(a));
                }
                glEnd();
            }
            glFinish();
        },
        &failure);
    plat::win32::SetEnvironmentVariableForAll("KVX_SW_RENDER", "");
    if (!ran) {
        state.SkipWithError(failure.c_str());
        return;
    }
    state.counters["lines_per_second"] = benchmark::Counter(
        double(kSegments) * double(state.iterations()), benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(BM_GlSoftwareLines)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
