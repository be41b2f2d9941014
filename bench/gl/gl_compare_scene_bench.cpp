// The board-against-software comparison scene (tools/comparescene) drawn on the software path
// (KVX_SW_RENDER) at 1024 x 768 in a double-buffered 5-6-5 window with a 16-bit depth buffer,
// hosted by tools/glhost: frames per second of the lit, mipmapped, textured scene, each frame
// cleared, the texture loaded and the spheres tessellated again as the scene does.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/win32/machine.h"
#include "tools/comparescene/compare_scene.h"
#include "tools/glhost/glhost.h"

namespace {

void BM_GlSoftwareComparisonScene(benchmark::State& state) {
    constexpr GLsizei kWidth = 1024, kHeight = 768;
    glhost::Host host({1024, 768, 16, 0});
    if (!host.Booted()) {
        state.SkipWithError("the display device did not enable");
        return;
    }
    plat::win32::SetEnvironmentVariableForAll("KVX_SW_RENDER", "1");
    std::string failure;
    const bool ran = host.Run(
        {0, 0, kWidth, kHeight, 4, true},
        [&](const glhost::ProgramWindow&) {
            for (auto _ : state) {
                comparescene::Draw(kWidth, kHeight);
            }
            glFinish();
        },
        &failure);
    plat::win32::SetEnvironmentVariableForAll("KVX_SW_RENDER", "");
    if (!ran) {
        state.SkipWithError(failure.c_str());
    }
    state.counters["frames_per_second"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(BM_GlSoftwareComparisonScene)->Unit(benchmark::kMillisecond);
