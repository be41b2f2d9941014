// Driver-side vertices per second of a tessellated object drawn as 72-vertex triangle strips, given
// directly (glNormal3f, glTexCoord2f, glVertex3f per vertex) and as one called display list, on
// the hardware path through the runtime's exports, with the board's 3D engine in skip mode (every
// packet checked, nothing drawn), so that the figure is the driver's: vertex procedures or list
// executors, the batch, the render procedures and the DMA hand-off. One iteration draws the
// object once and ends with glFinish. The argument is the board's DMA mode: 0 (command buffers
// in AGP memory: strips written as triangle lists, three packet vertices per triangle) or 1 (in
// the bus-interface memory: strips written in the chip's strip form, one per vertex).
//
// States: Unlit; OneLight (one directional light, normals given); OneLightTexture (the same with
// a texture and texture coordinates given, the op layout of format 3); UserPlane (the one-light
// state with a user clip plane that cuts a quarter of the object).
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "tools/glhost/glhost.h"

namespace {

enum class Scene { Unlit, OneLight, OneLightTexture, UserPlane };

constexpr int kStrips = 32;
constexpr int kColumns = 36; // 72 vertices per strip
constexpr int kVertices = kStrips * 2 * kColumns;

struct ObjectVertex {
    GLfloat n[3];
    GLfloat st[2];
    GLfloat p[3];
};

// A bumpy sheet facing the viewer, strip after strip.
std::vector<ObjectVertex> Tessellate() {
    std::vector<ObjectVertex> v;
    v.reserve(kVertices);
    for (int r = 0; r < kStrips; ++r) {
        for (int c = 0; c < kColumns; ++c) {
            for (int k = 0; k < 2; ++k) {
                const float u = float(c) / float(kColumns - 1);
                const float w = float(r + k) / float(kStrips);
                const float x = 1.8f * u - 0.9f;
                const float y = 1.8f * w - 0.9f;
                const float z = 0.1f * std::sin(6.0f * x) * std::cos(5.0f * y);
                float n[3] = {-0.6f * std::cos(6.0f * x) * std::cos(5.0f * y),
                              0.5f * std::sin(6.0f * x) * std::sin(5.0f * y), 1.0f};
                const float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
                v.push_back({{n[0] / len, n[1] / len, n[2] / len}, {u, w}, {x, y, z}});
            }
        }
    }
    return v;
}

void DrawObject(const std::vector<ObjectVertex>& object, bool normals, bool texture) {
    for (int r = 0; r < kStrips; ++r) {
        glBegin(GL_TRIANGLE_STRIP);
        const ObjectVertex* v = &object[size_t(r) * 2 * kColumns];
        for (int i = 0; i < 2 * kColumns; ++i, ++v) {
            if (normals) {
                glNormal3f(v->n[0], v->n[1], v->n[2]);
            }
            if (texture) {
                glTexCoord2f(v->st[0], v->st[1]);
            }
            glVertex3f(v->p[0], v->p[1], v->p[2]);
        }
        glEnd();
    }
}

void SetUp(Scene scene) {
    glViewport(0, 0, 256, 256);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(-0.6, 0.6, -0.6, 0.6, 1.0, 10.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(0.0f, 0.0f, -2.0f);
    glRotatef(20.0f, 1.0f, 0.0f, 0.0f);
    glColor3f(0.8f, 0.6f, 0.2f);
    if (scene != Scene::Unlit) {
        const GLfloat direction[] = {0.3f, 0.4f, 1.0f, 0.0f};
        const GLfloat shiny[] = {0.5f, 0.5f, 0.5f, 1.0f};
        glLightfv(GL_LIGHT0, GL_POSITION, direction);
        glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, shiny);
        glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 16.0f);
        glEnable(GL_LIGHT0);
        glEnable(GL_LIGHTING);
    }
    if (scene == Scene::OneLightTexture) {
        GLubyte texels[8 * 8 * 4];
        for (int i = 0; i < 8 * 8; ++i) {
            const GLubyte on = ((i / 8 + i % 8) & 1) != 0 ? 255 : 64;
            texels[4 * i] = on;
            texels[4 * i + 1] = on;
            texels[4 * i + 2] = 128;
            texels[4 * i + 3] = 255;
        }
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
        glEnable(GL_TEXTURE_2D);
    }
    if (scene == Scene::UserPlane) {
        const GLdouble plane[] = {-1.0, -1.0, 0.0, 0.9};
        glClipPlane(GL_CLIP_PLANE0, plane);
        glEnable(GL_CLIP_PLANE0);
    }
}

void Run(benchmark::State& state, Scene scene, bool list) {
    glhost::Host host({640, 480, 16, ULONG(state.range(0))});
    if (!host.Booted()) {
        state.SkipWithError("the display device did not enable");
        return;
    }
    host.Board().Set3DSkip(true);
    const bool normals = scene != Scene::Unlit;
    const bool texture = scene == Scene::OneLightTexture;
    const std::vector<ObjectVertex> object = Tessellate();
    std::string failure;
    std::string error;
    const bool ran = host.Run(
        {16, 16, 256, 256, 4, true},
        [&](const glhost::ProgramWindow&) {
            SetUp(scene);
            if (list) {
                glNewList(1, GL_COMPILE);
                DrawObject(object, normals, texture);
                glEndList();
            }
            for (auto _ : state) {
                if (list) {
                    glCallList(1);
                } else {
                    DrawObject(object, normals, texture);
                }
                glFinish();
            }
            if (glGetError() != GL_NO_ERROR) {
                error = "a GL error";
            }
        },
        &failure);
    if (!ran) {
        state.SkipWithError(failure.c_str());
    } else if (!error.empty()) {
        state.SkipWithError(error.c_str());
    }
    state.SetItemsProcessed(state.iterations() * kVertices);
}

void BM_GlStripsImmediate(benchmark::State& s, Scene scene) {
    Run(s, scene, false);
}
void BM_GlStripsList(benchmark::State& s, Scene scene) {
    Run(s, scene, true);
}

BENCHMARK_CAPTURE(BM_GlStripsImmediate, Unlit, Scene::Unlit)->Arg(0)->Arg(1);
BENCHMARK_CAPTURE(BM_GlStripsList, Unlit, Scene::Unlit)->Arg(0)->Arg(1);
BENCHMARK_CAPTURE(BM_GlStripsImmediate, OneLight, Scene::OneLight)->Arg(0)->Arg(1);
BENCHMARK_CAPTURE(BM_GlStripsList, OneLight, Scene::OneLight)->Arg(0)->Arg(1);
BENCHMARK_CAPTURE(BM_GlStripsImmediate, OneLightTexture, Scene::OneLightTexture)->Arg(0)->Arg(1);
BENCHMARK_CAPTURE(BM_GlStripsList, OneLightTexture, Scene::OneLightTexture)->Arg(0)->Arg(1);
BENCHMARK_CAPTURE(BM_GlStripsImmediate, UserPlane, Scene::UserPlane)->Arg(0)->Arg(1);
BENCHMARK_CAPTURE(BM_GlStripsList, UserPlane, Scene::UserPlane)->Arg(0)->Arg(1);

} // namespace
