// Time of the OpenGL driver's vertex generators up to the execute table: glDrawArrays and
// glDrawElements walking client arrays through the fetch procedures the pointer commands chose,
// and glEvalMesh2 of a bicubic patch. The execute table's Begin, End and Vertex slots only count
// and sum what they receive, so the figures are the cost of the dispatch and of the evaluation,
// not of the vertex pipeline behind it.
//
// DrawArrays: 1024 vertices per draw of 3 floats, with 4 unsigned-byte colours, 3 float normals
// and 2 float texture coordinates (Full) or the vertex array alone (VertexOnly). DrawElements: the
// full arrays through 1024 unsigned-short indices. EvalMesh2: a 32 x 32 GL_FILL grid of a bicubic
// GL_MAP2_VERTEX_3 patch, with and without GL_AUTO_NORMAL.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/bench_contexts.h"
#include "icd/glstate/glstate.h"
#include "icd/spine/spine.h"

namespace {

constexpr int kVertices = 1024;

using kvxbench::gTally;
using kvxbench::kCountingProcs;

// A zeroed RGBA context with what the array and evaluator commands read: the colour procedure
// and scale of the current attributes, the arrays' and evaluators' defaults, the counting table.
class GeneratorContext {
public:
    GeneratorContext() {
        gc_ = static_cast<__GLContext*>(__glCalloc(1, sizeof(__GLContext)));
        gc_->formatInfo.rgbaMode = GL_TRUE;
        scale_.redMax = scale_.greenMax = scale_.blueMax = scale_.alphaMax = 255.0f;
        gc_->colorScale = &scale_;
        gc_->colorProc = __glApplyColorClamped;
        gc_->vertexStateProc = __glOutsideBeginEnd;
        gc_->evaluate2Proc = __glEvaluateMap2;
        gc_->execProcs = &kCountingProcs;
        __glInitVertexArrayState(gc_);
        __glInitEvaluators(gc_);
        __glSetCurrentContext(gc_);
    }
    ~GeneratorContext() {
        __glSetCurrentContext(nullptr);
        __glFreeEvaluators(gc_);
        __glFree(gc_);
    }
    __GLContext* get() const { return gc_; }

private:
    __GLContext* gc_;
    __GLColorScale scale_{};
};

struct Arrays {
    std::vector<GLfloat> vertices = std::vector<GLfloat>(3 * kVertices);
    std::vector<GLubyte> colors = std::vector<GLubyte>(4 * kVertices);
    std::vector<GLfloat> normals = std::vector<GLfloat>(3 * kVertices);
    std::vector<GLfloat> texCoords = std::vector<GLfloat>(2 * kVertices);

    Arrays() {
        for (int n = 0; n < kVertices; ++n) {
            vertices[3 * n] = GLfloat(n);
            vertices[3 * n + 1] = GLfloat(n % 17);
            colors[4 * n] = GLubyte(n);
            normals[3 * n + 2] = 1.0f;
            texCoords[2 * n] = GLfloat(n) / kVertices;
        }
    }

    void Point(bool full) const {
        __glImmVertexPointer(3, GL_FLOAT, 0, vertices.data());
        __glImmEnableClientState(GL_VERTEX_ARRAY);
        if (full) {
            __glImmColorPointer(4, GL_UNSIGNED_BYTE, 0, colors.data());
            __glImmNormalPointer(GL_FLOAT, 0, normals.data());
            __glImmTexCoordPointer(2, GL_FLOAT, 0, texCoords.data());
            __glImmEnableClientState(GL_COLOR_ARRAY);
            __glImmEnableClientState(GL_NORMAL_ARRAY);
            __glImmEnableClientState(GL_TEXTURE_COORD_ARRAY);
        }
    }
};

void DrawArrays(benchmark::State& state, bool full) {
    GeneratorContext context;
    const Arrays arrays;
    arrays.Point(full);
    for (auto _ : state) {
        __glImmDrawArrays(GL_TRIANGLES, 0, kVertices);
    }
    benchmark::DoNotOptimize(gTally.sum);
    state.SetItemsProcessed(state.iterations() * kVertices);
}

void BM_DrawArraysFull(benchmark::State& state) {
    DrawArrays(state, true);
}
BENCHMARK(BM_DrawArraysFull);

void BM_DrawArraysVertexOnly(benchmark::State& state) {
    DrawArrays(state, false);
}
BENCHMARK(BM_DrawArraysVertexOnly);

void BM_DrawElementsFull(benchmark::State& state) {
    GeneratorContext context;
    const Arrays arrays;
    arrays.Point(true);
    std::vector<GLushort> indices(kVertices);
    for (int n = 0; n < kVertices; ++n) {
        indices[n] = GLushort((n * 389) % kVertices);
    }
    for (auto _ : state) {
        __glImmDrawElements(GL_TRIANGLES, kVertices, GL_UNSIGNED_SHORT, indices.data());
    }
    benchmark::DoNotOptimize(gTally.sum);
    state.SetItemsProcessed(state.iterations() * kVertices);
}
BENCHMARK(BM_DrawElementsFull);

void EvalMesh2(benchmark::State& state, bool autoNormal) {
    GeneratorContext context;
    __GLContext* gc = context.get();
    GLfloat points[4][4][3];
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            points[i][j][0] = GLfloat(i);
            points[i][j][1] = GLfloat(j);
            points[i][j][2] = GLfloat((i * 3 + j * 5) % 4) * 0.5f;
        }
    }
    __glImmMap2f(GL_MAP2_VERTEX_3, 0.0f, 1.0f, 12, 4, 0.0f, 1.0f, 3, 4, &points[0][0][0]);
    gc->enables.map2[7] = GL_TRUE;
    gc->enables.autoNormal = autoNormal ? GL_TRUE : GL_FALSE;
    constexpr int kGrid = 32;
    __glImmMapGrid2f(kGrid, 0.0f, 1.0f, kGrid, 0.0f, 1.0f);
    const long long before = gTally.vertices;
    for (auto _ : state) {
        __glImmEvalMesh2(GL_FILL, 0, kGrid, 0, kGrid);
    }
    benchmark::DoNotOptimize(gTally.sum);
    state.SetItemsProcessed(gTally.vertices - before);
}

void BM_EvalMesh2Bicubic(benchmark::State& state) {
    EvalMesh2(state, false);
}
BENCHMARK(BM_EvalMesh2Bicubic);

void BM_EvalMesh2BicubicAutoNormal(benchmark::State& state) {
    EvalMesh2(state, true);
}
BENCHMARK(BM_EvalMesh2BicubicAutoNormal);

} // namespace
