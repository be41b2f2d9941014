// Time per vertex of the point-transform procedures the OpenGL driver installs by matrix type:
// the general procedure against the affine, affine 2D, scale 2D and identity ones, for inputs of
// 2, 3 and 4 components. Each run transforms a batch of 1024 vertices through the procedure
// pointer, as the vertex paths call it, so the time holds the indirect call; items per second
// are vertices.
#include <benchmark/benchmark.h>

#include <array>
#include <vector>

#include "icd/glstate/glstate.h"

namespace {

constexpr int kBatch = 1024;

// A matrix of each type, classified as the driver classifies it.
__GLMatrix MatrixOfType(GLint type) {
    __GLMatrix m{};
    const std::array<GLfloat, 16> values = [type]() -> std::array<GLfloat, 16> {
        switch (type) {
        case __GL_MATRIX_GENERAL: // a perspective projection times a translation
            return {1.5f, 0, 0, 0, 0, 2, 0, 0, 0.25f, -0.5f, -1.2f, -1, 0, 0, -2.2f, 0};
        case __GL_MATRIX_AFFINE: // a rotation about a skew axis and a translation
            return {0.8f, 0.36f, -0.48f, 0, -0.6f, 0.48f, -0.64f, 0, 0, 0.8f, 0.6f, 0, 3, -4, 5, 1};
        case __GL_MATRIX_AFFINE_2D: // a rotation about z, a z scale and a translation
            return {0.6f, 0.8f, 0, 0, -0.8f, 0.6f, 0, 0, 0, 0, 2.5f, 0, 7, -1, 0.5f, 1};
        case __GL_MATRIX_SCALE_2D: // a scale and a translation
            return {2, 0, 0, 0, 0, -3, 0, 0, 0, 0, 0.5f, 0, 10, 20, -30, 1};
        default:
            return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        }
    }();
    std::copy(values.begin(), values.end(), m.m);
    __glClassifyMatrix(nullptr, &m);
    return m;
}

void BM_Xform(benchmark::State& state) {
    const GLint type = static_cast<GLint>(state.range(0));
    const int components = static_cast<int>(state.range(1));
    const __GLMatrix m = MatrixOfType(type);
    if (m.matrixType != type) {
        state.SkipWithError("the matrix is not of the type measured");
        return;
    }
    const __GLPointTransformProc xform =
        components == 2 ? m.xform2 : (components == 3 ? m.xform3 : m.xform4);
    std::vector<GLfloat> in(4 * kBatch);
    for (int i = 0; i < 4 * kBatch; ++i) {
        in[i] = static_cast<GLfloat>((i * 37) % 101) * 0.25f - 12.0f;
    }
    for (int v = 0; v < kBatch; ++v) {
        in[4 * v + 3] = 1.0f; // w = 1, as most vertices have it
    }
    std::vector<GLfloat> out(4 * kBatch);
    for (auto _ : state) {
        for (int v = 0; v < kBatch; ++v) {
            xform(&out[4 * v], &in[4 * v], &m);
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
    static constexpr const char* kNames[] = {"General", "Affine", "Affine2D", "Scale2D",
                                             "Identity"};
    state.SetLabel(std::string(kNames[type]) + "/" + std::to_string(components));
}

void XformArguments(benchmark::internal::Benchmark* b) {
    for (GLint type = __GL_MATRIX_GENERAL; type <= __GL_MATRIX_IDENTITY; ++type) {
        for (int components = 2; components <= 4; ++components) {
            b->Args({type, components});
        }
    }
}

BENCHMARK(BM_Xform)->Apply(XformArguments);

} // namespace
