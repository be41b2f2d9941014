// Vertices per second through the hardware vertex path, from the client entry glVertex3f (the
// entry the runtime's dispatch table holds) through the context's procedure table and the vertex
// procedure of the state into the batch, into render slots that draw nothing: what the vertex
// stage costs before a single packet is written. Each iteration is glBegin(GL_TRIANGLES), 720
// vertices (ten full batches, each handed to the null render slot) and glEnd; items are vertices.
//
// States: unlit; Lit with two directional lights (the general lighting procedure); LitOneLight
// (one white directional light: the in-line member); LitTex with one light (the lighting procedure
// of the one-light test, texture coordinates passed through); LitFogTex with one light and linear
// fog. A 5-6-5 RGBA context on the hardware path with a hardware context of its own and a DMA
// buffer nothing reads, as context creation leaves it; no window.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "bench/bench_contexts.h"
#include "icd/glstate/glstate.h"
#include "icd/spine/entry.h"
#include "icd/spine/hw/hwcontext.h"
#include "icd/vertex/vertex.h"

namespace {

constexpr int kVerticesPerPrimitive = 720;

enum Scene : int { kUnlit, kLit, kLitOneLight, kLitTexOneLight, kLitFogTexOneLight };
constexpr const char* kSceneNames[] = {"unlit", "Lit, two lights", "LitOneLight",
                                       "LitTex, one light", "LitFogTex, one light"};

__GLTextureState gTexture;
void PickATexture(__GLContext* gc) {
    gc->currentTexture = &gTexture; // texturing active without a texture image
}

void DrawNothing(__GLContext*) {}

struct HwRig {
    __GLContext* gc = nullptr;
    __GLHwContext* hw = nullptr;
    std::vector<GLuint> dma = std::vector<GLuint>(16 * 1024);
    GLuint savedSizes[__GL_PRIMITIVE_MODES] = {};

    HwRig() {
        gc = static_cast<__GLContext*>(__glCalloc(1, sizeof(__GLContext)));
        const PIXELFORMATDESCRIPTOR pfd = kvxbench::Rgb565Format(16);
        __glSetPixelFormatInfo(gc, &pfd);
        __glLinkContext(gc);
        gc->hwProcs = __glHwProcTemplate;
        gc->procs = &__glImmediateProcs;
        __glInitContextBuffers(gc);
        __GLSwColorBuffer* front = gc->frontBuffer;
        __glHwDescribeColorScale(&front->hardwareScale);
        front->softwareScale = front->hardwareScale;
        front->activeScale = &front->hardwareScale;
        gc->colorScale = front->activeScale;
        __glSetupContextDefaults(gc);
        gc->viewport = &gc->hwViewport;

        hw = static_cast<__GLHwContext*>(__glAlloc(sizeof(__GLHwContext)));
        gc->hwContext = hw;
        __glHwInitRegisterShadow(gc);
        auto* begin = reinterpret_cast<GLubyte*>(dma.data());
        gc->dmaBuffer = {begin, begin, begin + dma.size() * 4};
        __glHwSetContextLimits(gc);
        __glHwInstallDeviceProcs(gc);
        std::copy(std::begin(__glHwBatchSize), std::end(__glHwBatchSize), savedSizes);
        std::fill(std::begin(__glHwBatchSize), std::end(__glHwBatchSize), 72u);
        __glSetCurrentContext(gc);
        gc->pickHwProcs = nullptr; // the render slots stay the null ones below
        gc->pickTextureProcs = PickATexture;
        gc->validate(gc);
        for (__GLContextProc& render : gc->renderProcs) {
            render = DrawNothing;
        }
        for (auto& group : gc->primitiveProcs) {
            for (__GLContextProc& decompose : group) {
                decompose = DrawNothing;
            }
        }
    }
    ~HwRig() {
        gc->hwContext = nullptr;
        gc->dmaBuffer = {};
        __glFree(hw);
        std::copy(std::begin(savedSizes), std::end(savedSizes), __glHwBatchSize);
        __glSetCurrentContext(nullptr);
        __glDestroyContext(gc);
    }
    HwRig(const HwRig&) = delete;
    HwRig& operator=(const HwRig&) = delete;
};

void SetUpScene(Scene scene) {
    if (scene == kUnlit) {
        return;
    }
    const GLfloat white[4] = {1, 1, 1, 1};
    const GLfloat shiny[4] = {0.9f, 0.8f, 0.7f, 1};
    __glImmMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, shiny);
    __glImmMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 20.0f);
    const int lights = scene == kLit ? 2 : 1;
    for (int i = 0; i < lights; ++i) {
        const GLfloat direction[4] = {GLfloat(i) - 0.5f, 1.0f, 2.0f, 0.0f};
        __glImmLightfv(GL_LIGHT0 + i, GL_DIFFUSE, white);
        __glImmLightfv(GL_LIGHT0 + i, GL_SPECULAR, white);
        __glImmLightfv(GL_LIGHT0 + i, GL_POSITION, direction);
        __glImmEnable(GL_LIGHT0 + i);
    }
    __glImmEnable(GL_LIGHTING);
    if (scene == kLitTexOneLight || scene == kLitFogTexOneLight) {
        __glImmEnable(GL_TEXTURE_2D);
    }
    if (scene == kLitFogTexOneLight) {
        __glImmFogi(GL_FOG_MODE, GL_LINEAR);
        __glImmFogf(GL_FOG_START, 1.0f);
        __glImmFogf(GL_FOG_END, 10.0f);
        __glImmEnable(GL_FOG);
    }
}

void BM_HwVertex3f(benchmark::State& state) {
    const Scene scene = static_cast<Scene>(state.range(0));
    HwRig rig;
    SetUpScene(scene);
    __GLContext* gc = rig.gc;
    if (gc->procs != &gc->hwProcs) {
        state.SkipWithError("the context is not on the hardware path");
        return;
    }
    const auto vertex3f = __glClientProcTable.Vertex3f;
    const auto normal3f = __glClientProcTable.Normal3f;
    const auto texCoord2f = __glClientProcTable.TexCoord2f;
    const auto begin = __glClientProcTable.Begin;
    const auto end = __glClientProcTable.End;
    // A patch in front of the eye with normals leaning about: some vertices catch the
    // highlight, some face away.
    std::vector<GLfloat> xyz(3 * kVerticesPerPrimitive);
    for (int i = 0; i < kVerticesPerPrimitive; ++i) {
        xyz[3 * i] = GLfloat(i % 36) / 18.0f - 1.0f;
        xyz[3 * i + 1] = GLfloat(i / 36) / 10.0f - 1.0f;
        xyz[3 * i + 2] = -3.0f;
    }
    for (auto _ : state) {
        begin(GL_TRIANGLES);
        for (int i = 0; i < kVerticesPerPrimitive; ++i) {
            const GLfloat* p = &xyz[3 * i];
            if (scene != kUnlit) {
                normal3f(0.3f * p[0], 0.3f * p[1], 0.9f);
            }
            if (scene >= kLitTexOneLight) {
                texCoord2f(p[0], p[1]);
            }
            vertex3f(p[0], p[1], p[2]);
        }
        end();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kVerticesPerPrimitive);
    state.SetLabel(kSceneNames[scene]);
}

BENCHMARK(BM_HwVertex3f)->DenseRange(kUnlit, kLitFogTexOneLight);

} // namespace
