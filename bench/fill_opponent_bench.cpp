// The OSMesa side of the software fill-rate comparison: the scenes of fill_scene.h drawn by OSMesa
// into a 1024 x 768 5-6-5 buffer with a 16-bit depth buffer, with softpipe and with llvmpipe on
// one thread, each in a child process; the time of one frame is reported with the pixels per
// second. The driver's side is BM_GlSoftwareFill in kvxglbench. args: scene, driver (0 llvmpipe,
// 1 softpipe).
#include <benchmark/benchmark.h>

#include <string>

#include "fill_scene.h"
#include "osmesa_opponent.h"

namespace {

void BM_OsMesaFill(benchmark::State& st) {
    const benchfill::Scene scene = benchfill::MakeScene(static_cast<benchfill::Kind>(st.range(0)));
    const char* driver = st.range(1) ? "softpipe" : "llvmpipe";
    std::string error;
    const double rate = bench3d::OsMesaFillPixelsPerSecond(driver, scene, &error);
    if (rate <= 0) {
        st.SkipWithError(error.c_str());
        return;
    }
    for (auto _ : st)
        st.SetIterationTime(scene.pixels / rate);
    st.SetLabel(std::string(driver) + ", " + benchfill::kKindNames[st.range(0)]);
    st.counters["pixels_per_second"] = benchmark::Counter(
        scene.pixels * static_cast<double>(st.iterations()), benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(BM_OsMesaFill)
    ->ArgsProduct({{0, 1, 2, 3, 4}, {0, 1}})
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
