// Vertices per second that the triangle-strip render procedures emit for a full batch of 72
// prepared vertices that lies inside the view volume: the list form (one triangle-list packet,
// 70 triangles, 6,728 bytes) and the chip form (one strip packet that carries each vertex once,
// 2,316 bytes), for the plainest member and for the one that writes depth, texture and fog. The
// batch goes into a buffer large enough that the room test never flushes; the cursor and the
// allowances are put back before each batch. Items per second are GL vertices.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "bench/bench_contexts.h"
#include "icd/hwtris/hwtris.h"

namespace {

constexpr int kBatch = 72;

struct StripRig : kvxbench::ZeroedHwContext {
    std::vector<GLubyte> buffer;

    StripRig() : buffer(64 * 1024) {
        gc->lighting.shadeModel = GL_SMOOTH;
        for (int i = 0; i < kBatch; ++i) {
            __GLVertex& v = gc->vertices[i];
            v.x = -0.9f + 0.025f * float(i);
            v.y = i % 2 == 0 ? -0.5f : 0.5f;
            v.z = 0.1f * std::sin(float(i));
            v.w = 1.0f + 0.01f * float(i);
            v.r = float(3 * i);
            v.g = 128.0f;
            v.b = float(255 - 3 * i);
            v.a = 255.0f;
            v.s = 0.1f * float(i / 2);
            v.t = float(i % 2);
            v.fog = 200.0f;
        }
        gc->renderFirst = gc->vertices;
        gc->renderCount = kBatch;
        gc->dmaBuffer = {buffer.data(), buffer.data(), buffer.data() + buffer.size()};
    }
};

void Strip(benchmark::State& state, const __GLContextProc proc) {
    StripRig rig;
    __GLContext* gc = rig.gc;
    for (auto _ : state) {
        gc->dmaBuffer.cur = gc->dmaBuffer.begin;
        rig.hw->expansionAllowance = 0;
        rig.hw->tailAllowance = 0;
        proc(gc);
        benchmark::DoNotOptimize(gc->dmaBuffer.cur);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
    state.SetBytesProcessed(state.iterations() * (gc->dmaBuffer.cur - gc->dmaBuffer.begin));
}

constexpr GLuint kPlain = __glHwRenderTriIndex(false, false, false, false);
constexpr GLuint kDepthTexFog = __glHwRenderTriIndex(true, true, true, false);

BENCHMARK_CAPTURE(Strip, list_plain, __glHwListStripProcs[kPlain].proc);
BENCHMARK_CAPTURE(Strip, chip_plain, __glHwChipStripProcs[kPlain].proc);
BENCHMARK_CAPTURE(Strip, list_depth_tex_fog, __glHwListStripProcs[kDepthTexFog].proc);
BENCHMARK_CAPTURE(Strip, chip_depth_tex_fog, __glHwChipStripProcs[kDepthTexFog].proc);

} // namespace
