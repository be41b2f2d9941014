// The software depth span tests alone, in pixels per second per function class: a run of 2,048
// 16-bit elements tested in groups of 32 through the table entry the depth driver would pick
// (func, write mask, offset), the stored depths a ramp the running depth crosses halfway, so
// that LESS-like functions pass one half of the run and fail the other.
#include <benchmark/benchmark.h>

#include <vector>

#include "icd/swrast/swbuffer.h"

namespace {

constexpr GLenum kFuncs[] = {GL_NEVER,   GL_LESS,     GL_EQUAL,  GL_LEQUAL,
                             GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
constexpr const char* kFuncNames[] = {"never",   "less",     "equal",  "lequal",
                                      "greater", "notequal", "gequal", "always"};

void BM_SwDepthSpanTest(benchmark::State& state) {
    const GLenum func = kFuncs[state.range(0)];
    const bool write = state.range(1) != 0, offset = state.range(2) != 0;
    state.SetLabel(std::string(kFuncNames[state.range(0)]) + (write ? " write" : " no write") +
                   (offset ? " offset" : ""));
    const __GLDepthSpanTestProc test =
        __glSwDepthSpan16Procs[__glSwDepthSpanIndex(func, write, offset)].proc;
    constexpr GLint kCount = 2048;
    std::vector<GLushort> stored(kCount);
    for (GLint i = 0; i < kCount; ++i) {
        stored[i] = GLushort(20000 + 10 * i);
    }
    const std::vector<GLushort> initial = stored;
    for (auto _ : state) {
        GLfloat z = 30000.0f;
        GLint passes = 0;
        GLushort* p = stored.data();
        for (GLint w = 0; w < kCount; w += 32, p += 32) {
            benchmark::DoNotOptimize(test(p, &z, 0.0f, 0xFFFF, 1.0f, &passes, 32));
        }
        benchmark::DoNotOptimize(passes);
        state.PauseTiming();
        stored = initial;
        state.ResumeTiming();
    }
    state.counters["pixels_per_second"] = benchmark::Counter(
        double(kCount) * double(state.iterations()), benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(BM_SwDepthSpanTest)->ArgsProduct({{0, 1, 2, 3, 4, 5, 6, 7}, {0, 1}, {0, 1}});
