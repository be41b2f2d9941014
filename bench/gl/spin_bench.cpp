// The lit, textured benchmark scene (tools/spinscene: a torus of 64 triangle strips, 4,224
// vertices, each sent as glNormal3f, glTexCoord2f, glVertex3f under one directional light, a
// mipmapped texture and the depth test, in a 640 x 480 window) drawn through the OpenGL runtime
// on the hardware path. Its opponent, OSMesa drawing the same strips, is in kvxbench
// (osmesa_spin_bench.cpp): the runtime's gl* exports and OSMesa's cannot share a process.
//
// SpinVerticesSkip/DMA: the driver's side alone: the board in skip mode checks every packet and
// draws nothing, so the time is the vertex pipeline, the hardware vertex procedures, the strip
// packets and the dispatch; items are lit vertices. glFinish ends every frame.
// SpinFrame/DMA: the same frame with the board drawing it, then glFinish: the frame time the
// application sees.
#include <benchmark/benchmark.h>

#include <string>

#include "GL/gl.h"
#include "tools/glhost/glhost.h"
#include "tools/spinscene/spin_scene.h"

namespace {

void Run(benchmark::State& state, bool skip) {
    const auto dma = static_cast<ULONG>(state.range(0));
    glhost::Host host({1024, 768, 16, dma});
    if (!host.Booted()) {
        state.SkipWithError("the display device did not enable");
        return;
    }
    const spin::StripMesh mesh = spin::BenchScene::Mesh();
    std::string failure;
    const bool ran = host.Run(
        {16, 16, spin::BenchScene::kWidth, spin::BenchScene::kHeight, 4, true},
        [&](const glhost::ProgramWindow&) {
            spin::SetUpBenchScene();
            spin::DrawBenchFrame(mesh); // warm up: the texture on the chip
            glFinish();
            host.Board().Set3DSkip(skip);
            for (auto _ : state) {
                spin::DrawBenchFrame(mesh);
                glFinish();
            }
            host.Board().Set3DSkip(false);
            if (glGetError() != GL_NO_ERROR) {
                state.SkipWithError("a GL error");
            }
        },
        &failure);
    if (!ran) {
        state.SkipWithError(failure.c_str());
        return;
    }
    if (host.Board().StreamErrorCount() != 0) {
        state.SkipWithError("the board found errors in the command stream");
    }
    state.SetItemsProcessed(state.iterations() * mesh.VertexCount());
    host.Shutdown();
}

void BM_SpinVerticesSkip(benchmark::State& state) {
    Run(state, true);
}
void BM_SpinFrame(benchmark::State& state) {
    Run(state, false);
}

} // namespace

BENCHMARK(BM_SpinVerticesSkip)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("dma")
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpinFrame)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("dma")
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
