// Fill rate of the software path (KVX_SW_RENDER) in pixels per second, through the OpenGL runtime
// hosted by tools/glhost on a 1024 x 768, 16 bpp screen: the scenes of bench/fill_scene.h drawn
// into a double-buffered 5-6-5 window with a 16-bit depth buffer, dither off, each frame cleared.
// The software path has drawn when the calls return; glFinish, which presents the front buffer on
// that path, runs once after the timed frames, so nothing is presented inside the timing. The
// OSMesa side of the same scenes is BM_OsMesaFill in kvxbench.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/fill_scene.h"
#include "platform/win32/machine.h"
#include "tools/glhost/glhost.h"

namespace {

void DrawScene(const benchfill::Scene& scene) {
    glBegin(GL_TRIANGLES);
    for (const benchfill::Vertex& v : scene.triangles) {
        glColor4ub(GLubyte(v.color >> 16), GLubyte(v.color >> 8), GLubyte(v.color),
                   GLubyte(v.color >> 24));
        if (scene.textured) {
            glTexCoord2f(v.s, v.t);
        }
        glVertex3f(v.x, v.y, -v.z);
    }
    glEnd();
}

void LoadTexture() {
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (int level = 0; level < benchfill::kTextureLevels; ++level) {
        const std::vector<unsigned char> texels = benchfill::TextureLevel(level);
        glTexImage2D(GL_TEXTURE_2D, level, GL_RGB, 256 >> level, 256 >> level, 0, GL_RGB,
                     GL_UNSIGNED_BYTE, texels.data());
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glEnable(GL_TEXTURE_2D);
}

void BM_GlSoftwareFill(benchmark::State& state) {
    const auto kind = static_cast<benchfill::Kind>(state.range(0));
    state.SetLabel(benchfill::kKindNames[state.range(0)]);
    const benchfill::Scene scene = benchfill::MakeScene(kind);
    glhost::Host host({1024, 768, 16, 0});
    if (!host.Booted()) {
        state.SkipWithError("the display device did not enable");
        return;
    }
    plat::win32::SetEnvironmentVariableForAll("KVX_SW_RENDER", "1");
    std::string failure;
    const bool ran = host.Run(
        {0, 0, scene.width, scene.height, 4, true},
        [&](const glhost::ProgramWindow&) {
            glViewport(0, 0, scene.width, scene.height);
            glMatrixMode(GL_PROJECTION);
            glLoadIdentity();
            glOrtho(0, scene.width, 0, scene.height, 0, 1);
            glMatrixMode(GL_MODELVIEW);
            glLoadIdentity();
            glEnable(GL_DEPTH_TEST);
            glDepthFunc(GL_LESS);
            glDisable(GL_DITHER);
            glShadeModel(GL_SMOOTH);
            if (scene.textured) {
                LoadTexture();
            }
            for (auto _ : state) {
                glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
                DrawScene(scene);
            }
            glFinish();
        },
        &failure);
    plat::win32::SetEnvironmentVariableForAll("KVX_SW_RENDER", "");
    if (!ran) {
        state.SkipWithError(failure.c_str());
    }
    state.counters["pixels_per_second"] =
        benchmark::Counter(scene.pixels * double(state.iterations()), benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(BM_GlSoftwareFill)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);
