// Time per vertex of the per-vertex lighting procedures the OpenGL driver installs: the generic
// path's RGBA lighting of a generic vertex, and the hardware path's lighting of its vertex (the
// general procedure, its two-sided form, and the one-light forms), for one directional light,
// four directional lights, one positional spot light and four mixed lights. Each run lights a
// batch of 1024 vertices through the procedure pointers, as the vertex paths call them; items
// per second are vertices.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/bench_contexts.h"
#include "icd/glstate/glstate.h"
#include "icd/swrast/swrast.h"

namespace {

constexpr int kBatch = 1024;

enum Lights : int { kOneDirectional, kFourDirectional, kOneSpot, kFourMixed };
constexpr const char* kLightNames[] = {"one directional", "four directional", "one spot",
                                       "four mixed"};

// A 5-6-5 RGBA context on the hardware colour scale, made current, as context creation leaves
// it (without a window: lighting reads none of it).
__GLContext* CreateLightingContext() {
    auto* gc = static_cast<__GLContext*>(__glCalloc(1, sizeof(__GLContext)));
    const PIXELFORMATDESCRIPTOR pfd = kvxbench::Rgb565Format(0);
    __glSetPixelFormatInfo(gc, &pfd);
    __glLinkContext(gc);
    __glSwInitRGBAColorBuffer(gc, gc->frontBuffer);
    __GLColorScale& s = gc->frontBuffer->hardwareScale;
    s.redMax = s.blueMax = 248.0f;
    s.greenMax = 252.0f;
    s.alphaMax = 255.0f;
    s.redRecip = s.blueRecip = 1.0f / 248.0f;
    s.greenRecip = 1.0f / 252.0f;
    s.alphaRecip = 1.0f / 255.0f;
    gc->frontBuffer->activeScale = &s;
    gc->colorScale = &s;
    __glSetupContextDefaults(gc);
    __glSetCurrentContext(gc);
    gc->validate(gc);
    return gc;
}

void DestroyLightingContext(__GLContext* gc) {
    __glSetCurrentContext(nullptr);
    __glDestroyContext(gc);
}

// A shiny material on both faces and the lights of the scene, lighting on.
void SetUpScene(Lights lights, bool twoSided) {
    const GLfloat diffuse[4] = {0.6f, 0.5f, 0.4f, 1.0f};
    const GLfloat specular[4] = {0.9f, 0.8f, 0.7f, 1.0f};
    __glImmMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse);
    __glImmMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, specular);
    __glImmMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 20.0f);
    __glImmLightModeli(GL_LIGHT_MODEL_TWO_SIDE, twoSided ? 1 : 0);
    const int count = lights == kFourDirectional || lights == kFourMixed ? 4 : 1;
    for (int i = 0; i < count; ++i) {
        const GLenum light = GL_LIGHT0 + i;
        const GLfloat white[4] = {1, 1, 1, 1};
        __glImmLightfv(light, GL_DIFFUSE, white);
        __glImmLightfv(light, GL_SPECULAR, white);
        const bool spot = lights == kOneSpot || (lights == kFourMixed && i == 1);
        const bool positional = spot || (lights == kFourMixed && i == 2);
        const GLfloat position[4] = {GLfloat(i) - 1.0f, 1.0f, 2.0f, positional ? 1.0f : 0.0f};
        __glImmLightfv(light, GL_POSITION, position);
        if (spot) {
            const GLfloat down[3] = {0, -0.5f, -1};
            __glImmLightfv(light, GL_SPOT_DIRECTION, down);
            __glImmLightf(light, GL_SPOT_CUTOFF, 45.0f);
            __glImmLightf(light, GL_SPOT_EXPONENT, 8.0f);
        }
        if (positional) {
            __glImmLightf(light, GL_LINEAR_ATTENUATION, 0.1f);
        }
        __glImmEnable(light);
    }
    __glImmEnable(GL_LIGHTING);
}

// Positions over a small patch in front of the eye and normals leaning about, so that some
// vertices catch the highlight and the spot cone and some do not.
struct Vertex {
    GLfloat position[4];
    GLfloat normal[4];
};

std::vector<Vertex> MakeVertices() {
    std::vector<Vertex> vertices(kBatch);
    for (int i = 0; i < kBatch; ++i) {
        const GLfloat u = GLfloat(i % 32) / 16.0f - 1.0f;
        const GLfloat v = GLfloat(i / 32) / 16.0f - 1.0f;
        vertices[i] = {{u, v, -3.0f, 1.0f}, {0.3f * u, 0.3f * v, 0.9f, 0.0f}};
    }
    return vertices;
}

void BM_LightGeneric(benchmark::State& state) {
    const Lights lights = static_cast<Lights>(state.range(0));
    const bool twoSided = state.range(1) != 0;
    __GLContext* gc = CreateLightingContext();
    SetUpScene(lights, twoSided);
    const std::vector<Vertex> source = MakeVertices();
    std::vector<__GLGenericVertex> vertices(kBatch);
    for (int i = 0; i < kBatch; ++i) {
        std::copy(source[i].position, source[i].position + 4, vertices[i].eye);
        std::copy(source[i].normal, source[i].normal + 4, vertices[i].normal);
    }
    const __GLLightingProc light = gc->genericLightingProc;
    for (auto _ : state) {
        for (__GLGenericVertex& v : vertices) {
            light(gc, 1, &v);
            if (twoSided) {
                light(gc, 2, &v);
            }
        }
        benchmark::DoNotOptimize(vertices.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
    state.SetLabel(std::string(kLightNames[lights]) + (twoSided ? ", two-sided" : ""));
    DestroyLightingContext(gc);
}

// The hardware procedures by number: the general one, its two-sided form, the one-light forms.
constexpr __GLHwLightingProc kHardwareProcs[] = {__glLightVertex, __glLightVertexTwoSided,
                                                 __glLightVertexOneLight,
                                                 __glLightVertexOneLightTwoSided};
constexpr const char* kHardwareNames[] = {"__glLightVertex", "__glLightVertexTwoSided",
                                          "__glLightVertexOneLight",
                                          "__glLightVertexOneLightTwoSided"};

void BM_LightHardware(benchmark::State& state) {
    const Lights lights = static_cast<Lights>(state.range(0));
    const int procedure = static_cast<int>(state.range(1));
    const bool twoSided = procedure == 1 || procedure == 3;
    __GLContext* gc = CreateLightingContext();
    SetUpScene(lights, twoSided);
    __glUpdateInverseModelview(gc);
    gc->normalProc = gc->modelviewTop->inverseTranspose.xform4;
    const std::vector<Vertex> source = MakeVertices();
    std::vector<__GLVertex> vertices(kBatch);
    const __GLHwLightingProc light = kHardwareProcs[procedure];
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) {
            // The vertex scratch as the vertex procedure fills it for each vertex.
            std::copy(source[i].position, source[i].position + 4, gc->objectPosition);
            std::copy(source[i].normal, source[i].normal + 4, gc->objectNormal);
            gc->eyeValid = GL_FALSE;
            gc->normalTransformed = GL_FALSE;
            light(gc, &vertices[i]);
        }
        benchmark::DoNotOptimize(vertices.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
    state.SetLabel(std::string(kHardwareNames[procedure]) + ", " + kLightNames[lights]);
    DestroyLightingContext(gc);
}

void GenericArguments(benchmark::internal::Benchmark* b) {
    for (int lights = kOneDirectional; lights <= kFourMixed; ++lights) {
        b->Args({lights, 0});
        b->Args({lights, 1});
    }
}

void HardwareArguments(benchmark::internal::Benchmark* b) {
    for (int lights = kOneDirectional; lights <= kFourMixed; ++lights) {
        b->Args({lights, 0});
        b->Args({lights, 1});
    }
    // The one-light forms light one directional light only.
    b->Args({kOneDirectional, 2});
    b->Args({kOneDirectional, 3});
}

BENCHMARK(BM_LightGeneric)->Apply(GenericArguments);
BENCHMARK(BM_LightHardware)->Apply(HardwareArguments);

} // namespace
