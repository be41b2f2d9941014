// Time per primitive of the point, line and line-strip render procedures on a full 72-vertex
// batch: inside the view volume (one packet) and with the clip-code OR set while every vertex lies
// inside (one packet per point or segment), for the plain and the depth-textured-fogged members,
// and the attenuated points. Items per second are points or segments.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/bench_contexts.h"
#include "icd/hwpoints/hwpoints.h"

namespace {

constexpr int kBatch = 72;

enum Family : int { kPoints, kLines, kStrip };
enum Kind : int { kInside, kOrSet };

struct Rig : kvxbench::ZeroedHwContext {
    std::vector<GLuint> buffer = std::vector<GLuint>(64 * 1024);

    explicit Rig(Kind kind) {
        __GLPointState& point = gc->point;
        point.pointSizeInt = 4;
        point.pointHalfExtents[0] = point.pointHalfExtents[2] = -2.0f;
        point.pointHalfExtents[1] = point.pointHalfExtents[3] = 2.0f;
        point.pointSizeMinExt = 0.5f;
        point.pointSizeMaxExt = 10.0f;
        point.pointDistanceAttenuation[0] = 1.0f;
        point.pointDistanceAttenuation[1] = 0.5f;
        point.pointDistanceAttenuation[2] = 0.25f;
        gc->primitiveMode = GL_LINE_STRIP;
        // A wave across the window: every segment moves more than a pixel, so the plain strip
        // member merges nothing.
        for (int i = 0; i < kBatch; ++i) {
            __GLVertex& v = gc->vertices[i];
            v = {};
            v.x = -0.9f + 0.025f * float(i);
            v.y = (i & 1) != 0 ? 0.3f : -0.2f;
            v.z = 0.25f;
            v.w = 1.0f;
            v.r = 200.0f;
            v.g = 100.0f;
            v.b = 50.0f;
            v.a = 255.0f;
            v.s = 0.5f;
            v.t = 0.25f;
            v.fog = 125.0f;
        }
        gc->renderFirst = gc->vertices;
        gc->renderCount = kBatch;
        gc->clipCodeOr = kind == kInside ? 0 : __GL_CLIP_NEAR;
    }
    void Reset() {
        auto* begin = reinterpret_cast<GLubyte*>(buffer.data());
        gc->dmaBuffer = {begin, begin, begin + buffer.size() * 4};
    }
};

void BM_RenderPointsAndLines(benchmark::State& state) {
    const auto family = static_cast<Family>(state.range(0));
    const auto kind = static_cast<Kind>(state.range(1));
    const bool full = state.range(2) != 0; // depth, texture and fog
    const bool attenuated = state.range(3) != 0;
    if (family != kPoints && attenuated) {
        state.SkipWithError("attenuation is a point form");
        return;
    }
    const __GLNamedProc<__GLContextProc>& proc =
        family == kPoints
            ? __glHwRenderPointsProcs[__glHwRenderPointsIndex(full, full, full, attenuated)]
        : family == kLines ? __glHwRenderLinesProcs[__glHwRenderLinesIndex(full, full, full)]
                           : __glHwRenderLineStripProcs[__glHwRenderLinesIndex(full, full, full)];
    Rig rig(kind);
    for (auto _ : state) {
        rig.Reset();
        proc.proc(rig.gc);
        benchmark::DoNotOptimize(rig.buffer.data());
    }
    const int primitives = family == kPoints ? kBatch : family == kLines ? kBatch / 2 : kBatch - 1;
    state.SetItemsProcessed(state.iterations() * primitives);
    state.SetLabel(std::string(kind == kInside ? "inside, " : "OR set, ") + proc.name);
}

} // namespace

BENCHMARK(BM_RenderPointsAndLines)
    ->ArgsProduct({{kPoints}, {kInside, kOrSet}, {0, 1}, {0, 1}})
    ->ArgsProduct({{kLines, kStrip}, {kInside, kOrSet}, {0, 1}, {0}});
