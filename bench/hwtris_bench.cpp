// Time per triangle of the GL_TRIANGLES render procedures: a full 72-vertex batch inside the view
// volume (one packet), the same batch with its clip-code OR set (one 104-byte packet per triangle),
// and a batch whose every triangle crosses the near plane (clip-and-emit, a two-triangle fan per
// triangle), for the plain, depth-textured-fogged and two-sided members. Items per second are
// triangles.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/bench_contexts.h"
#include "icd/hwtris/clip.h"
#include "icd/hwtris/hwtris.h"

namespace {

constexpr int kBatch = 72;

enum Kind : int { kInside, kOrSet, kNearCrossing };

struct Rig : kvxbench::ZeroedHwContext {
    std::vector<GLuint> buffer = std::vector<GLuint>(64 * 1024);

    explicit Rig(Kind kind) {
        gc->lighting.shadeModel = GL_SMOOTH;
        gc->polygon.frontFaceMode = GL_CCW;
        gc->fogScale = 250.0f;
        const GLfloat planes[6][4] = {{1, 0, 0, 1},  {-1, 0, 0, 1}, {0, 1, 0, 1},
                                      {0, -1, 0, 1}, {0, 0, 1, 1},  {0, 0, -1, 1}};
        for (int k = 0; k < 6; ++k) {
            for (int i = 0; i < 4; ++i) {
                gc->frustumClipPlanes[k][i] = planes[k][i];
            }
        }
        __glHwPickClipInterp(gc);
        gc->hwClipPolygonProc = __glHwClipProcs[__glHwClipIndex(true, true, true, false)].proc;
        for (int i = 0; i < kBatch; ++i) {
            __GLVertex& v = gc->vertices[i];
            v = {};
            const int corner = i % 3;
            v.x = -0.8f + 0.02f * float(i) + (corner == 1 ? 0.1f : 0.0f);
            v.y = -0.5f + (corner == 2 ? 0.4f : 0.0f);
            v.z = kind == kNearCrossing && corner == 0 ? -3.0f : 0.25f;
            v.w = 1.0f;
            v.r = 200.0f;
            v.g = 100.0f;
            v.b = 50.0f;
            v.a = 255.0f;
            v.s = 0.5f;
            v.t = 0.25f;
            v.fog = 125.0f;
            v.eyeZ = -2.0f;
            v.clipCode = kind == kNearCrossing && corner == 0 ? __GL_CLIP_NEAR : 0;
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

void BM_RenderTriangles(benchmark::State& state) {
    const auto kind = static_cast<Kind>(state.range(0));
    const auto member = static_cast<GLuint>(state.range(1));
    Rig rig(kind);
    const __GLContextProc render = __glHwRenderTrianglesProcs[member].proc;
    for (auto _ : state) {
        rig.Reset();
        render(rig.gc);
        benchmark::DoNotOptimize(rig.buffer.data());
    }
    state.SetItemsProcessed(state.iterations() * (kBatch / 3));
    static const char* kKinds[] = {"inside", "OR set", "near crossing"};
    state.SetLabel(std::string(kKinds[kind]) + ", " + __glHwRenderTrianglesProcs[member].name);
}

} // namespace

BENCHMARK(BM_RenderTriangles)
    ->ArgsProduct({{kInside, kOrSet, kNearCrossing},
                   {0, __glHwRenderTriIndex(true, true, true, false),
                    __glHwRenderTriIndex(true, false, false, true)}});
