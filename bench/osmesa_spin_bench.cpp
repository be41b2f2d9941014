// OSMesa drawing the lit, textured benchmark scene (tools/spinscene/mesh.h's BenchScene, the
// strips the driver's SpinVerticesSkip and SpinFrame draw in kvxglbench) in immediate mode into a
// 640 x 480 5-6-5 buffer with a 16-bit depth buffer: glNormal3f, glTexCoord2f, glVertex3f per
// vertex, one directional light, a mipmapped texture, the depth test; glFinish ends each frame.
// Like the 3D engine's opponent (osmesa_opponent.cpp) it declares the few OSMesa and OpenGL entry
// points it calls itself, includes no OpenGL header, and measures in a child process of its own
// with the Gallium driver named (llvmpipe on one thread, or softpipe).
//
// BM_OsMesaSpin/DRIVER (0 llvmpipe, 1 softpipe): time per frame; items are vertices.
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <vector>

#include "tools/spinscene/mesh.h"

extern "C" {
using OSMesaContext = struct osmesa_context*;
// The context type stays incomplete here: the code only passes the pointer along and never looks
// inside.
OSMesaContext OSMesaCreateContextExt(unsigned format, int depthBits, int stencilBits, int accumBits,
                                     OSMesaContext sharelist);
unsigned char OSMesaMakeCurrent(OSMesaContext ctx, void* buffer, unsigned type, int width,
                                int height);
void OSMesaDestroyContext(OSMesaContext ctx);

void glViewport(int x, int y, int width, int height);
void glMatrixMode(unsigned mode);
void glLoadIdentity();
void glFrustum(double left, double right, double bottom, double top, double zNear, double zFar);
void glTranslatef(float x, float y, float z);
void glRotatef(float angle, float x, float y, float z);
void glEnable(unsigned cap);
void glDepthFunc(unsigned func);
void glShadeModel(unsigned mode);
void glLightfv(unsigned light, unsigned pname, const float* params);
void glClear(unsigned mask);
void glBegin(unsigned mode);
void glEnd();
void glNormal3f(float x, float y, float z);
void glTexCoord2f(float s, float t);
void glVertex3f(float x, float y, float z);
void glTexImage2D(unsigned target, int level, int internalFormat, int width, int height, int border,
                  unsigned format, unsigned type, const void* pixels);
void glTexParameteri(unsigned target, unsigned pname, int param);
void glPixelStorei(unsigned pname, int param);
void glTexEnvi(unsigned target, unsigned pname, int param);
void glFinish();
}

namespace {

// OpenGL 1.1 and OSMesa constants, by value.
constexpr unsigned kOsMesaRgb565 = 0x5;
constexpr unsigned kUnsignedShort565 = 0x8363;
constexpr unsigned kUnsignedByte = 0x1401;
constexpr unsigned kUnpackAlignment = 0x0CF5;
constexpr unsigned kRgb = 0x1907;
constexpr unsigned kProjection = 0x1701, kModelView = 0x1700;
constexpr unsigned kDepthTest = 0x0B71, kTexture2D = 0x0DE1, kLighting = 0x0B50;
// kLight0 shares its value with kColorBufferBit. The two never meet, since one names a light and
// the other is a bit in glClear's mask.
constexpr unsigned kLight0 = 0x4000, kDiffuse = 0x1201, kPosition = 0x1203;
constexpr unsigned kLequal = 0x0203, kSmooth = 0x1D01, kTriangleStrip = 0x0005;
constexpr unsigned kColorBufferBit = 0x4000, kDepthBufferBit = 0x0100;
constexpr unsigned kTextureMinFilter = 0x2801, kTextureMagFilter = 0x2800;
constexpr unsigned kLinear = 0x2601, kLinearMipmapNearest = 0x2701;
constexpr unsigned kTextureEnv = 0x2300, kTextureEnvMode = 0x2200, kModulate = 0x2100;

using spin::BenchScene;

// Sets all the state that DrawFrame relies on, once per context, so it must follow
// OSMesaMakeCurrent. It ends with the model-view matrix current and holding the object's fixed
// pose, which every frame then reuses.
void SetUp() {
    glPixelStorei(kUnpackAlignment, 1); // the levels' rows are tightly packed
    // Runs down to the 1 x 1 level, which the mipmap filter needs for a complete texture. The
    // shift past that level yields 0 and ends the loop.
    for (int level = 0; (BenchScene::kTextureSize >> level) >= 1; ++level) {
        const int size = BenchScene::kTextureSize >> level;
        // The temporary returned by BenchTexels lives until the end of this statement, and OpenGL
        // has copied the texels by then.
        glTexImage2D(kTexture2D, level, int(kRgb), size, size, 0, kRgb, kUnsignedByte,
                     spin::BenchTexels(level).data());
    }
    glTexParameteri(kTexture2D, kTextureMinFilter, int(kLinearMipmapNearest));
    glTexParameteri(kTexture2D, kTextureMagFilter, int(kLinear));
    glTexEnvi(kTextureEnv, kTextureEnvMode, int(kModulate));
    glEnable(kTexture2D);
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    glMatrixMode(kModelView);
    glLoadIdentity();
    glLightfv(kLight0, kDiffuse, white);
    // A light position is transformed by the model-view matrix current at this call. The identity
    // loaded above fixes the light relative to the eye; set after the rotation below, it would
    // turn with the object.
    glLightfv(kLight0, kPosition, BenchScene::kLight);
    glEnable(kLight0);
    glEnable(kLighting);
    glEnable(kDepthTest);
    glDepthFunc(kLequal);
    glShadeModel(kSmooth);
    glViewport(0, 0, BenchScene::kWidth, BenchScene::kHeight);
    glMatrixMode(kProjection);
    glLoadIdentity();
    // The cast keeps the division from truncating: 640 / 480 in integers is 1, not 1.333, and the
    // picture would be stretched.
    const double aspect = double(BenchScene::kWidth) / BenchScene::kHeight;
    glFrustum(-BenchScene::kFrustum * aspect, BenchScene::kFrustum * aspect, -BenchScene::kFrustum,
              BenchScene::kFrustum, 1.0, 20.0);
    glMatrixMode(kModelView);
    glLoadIdentity();
    // Matrix calls multiply on the right, so vertices are rotated about their own origin first and
    // then moved away from the eye. Neither step changes the length of a normal, so unit normals
    // stay unit without GL_NORMALIZE.
    glTranslatef(0.0f, 0.0f, -BenchScene::kDistance);
    glRotatef(BenchScene::kAngle, 0.3f, 1.0f, 0.2f);
}

// Draws one complete frame. The vertex pointer runs on from strip to strip without a reset, so
// mesh.vertices must hold strips * stripLength entries in strip order. A strip of n vertices makes
// n - 2 triangles.
void DrawFrame(const spin::StripMesh& mesh) {
    // Without the depth clear, later frames would be tested against finished depths, and hidden
    // triangles that the first frame drew and then covered would be rejected early, changing the
    // work measured.
    glClear(kColorBufferBit | kDepthBufferBit);
    const spin::StripVertex* v = mesh.vertices.data();
    for (int s = 0; s < mesh.strips; ++s) {
        glBegin(kTriangleStrip);
        for (int i = 0; i < mesh.stripLength; ++i, ++v) {
            glNormal3f(v->nx, v->ny, v->nz);
            glTexCoord2f(v->s, v->t);
            glVertex3f(v->x, v->y, v->z);
        }
        glEnd();
    }
    glFinish();
}

// In the child: seconds per frame over at least half a second, or a negative code.
double SecondsPerFrame(const spin::StripMesh& mesh) {
    OSMesaContext ctx = OSMesaCreateContextExt(kOsMesaRgb565, 16, 0, 0, nullptr);
    if (ctx == nullptr) {
        return -1;
    }
    std::vector<std::uint16_t> buffer(std::size_t(BenchScene::kWidth) * BenchScene::kHeight);
    if (!OSMesaMakeCurrent(ctx, buffer.data(), kUnsignedShort565, BenchScene::kWidth,
                           BenchScene::kHeight)) {
        return -2;
    }
    SetUp();
    DrawFrame(mesh); // warm up
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    int frames = 0;
    double seconds = 0;
    // The body runs at least once, so frames is never 0 in the division below. For example, 17
    // frames in 0.51 s give 0.03 s per frame.
    do {
        DrawFrame(mesh);
        ++frames;
        seconds = std::chrono::duration<double>(Clock::now() - start).count();
    } while (seconds < 0.5);
    OSMesaDestroyContext(ctx);
    return seconds / frames;
}

// Forks before any OSMesa call, so the driver choice is made afresh in each child. The result
// comes back through a pipe: a positive time, -1 or -2 from SecondsPerFrame, -3 when the pipe or
// the fork failed, -4 when no complete result arrived.
double MeasureInChild(const char* driver, const spin::StripMesh& mesh) {
    int fds[2];
    if (pipe(fds) != 0) {
        return -3;
    }
    const pid_t child = fork();
    if (child < 0) {
        return -3;
    }
    if (child == 0) {
        close(fds[0]);
        setenv("GALLIUM_DRIVER", driver, 1);
        setenv("LP_NUM_THREADS", "0", 1);
        const double result = SecondsPerFrame(mesh);
        const ssize_t written = write(fds[1], &result, sizeof result);
        _exit(written == sizeof result ? 0 : 1);
    }
    // Leaves the child as the only writer, so its death ends the read with end of file rather than
    // a hang.
    close(fds[1]);
    double result = -4;
    // A failed read returns -1, which converts to a huge unsigned value in this comparison and so
    // also counts as a mismatch. The code is assigned again because a partial read may have
    // overwritten some bytes of result.
    if (read(fds[0], &result, sizeof result) != sizeof result) {
        result = -4;
    }
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return result;
}

void BM_OsMesaSpin(benchmark::State& state) {
    const char* driver = state.range(0) == 0 ? "llvmpipe" : "softpipe";
    // The mesh is built once in the parent, and each child inherits it through fork, so building
    // it is not part of the time.
    const spin::StripMesh mesh = BenchScene::Mesh();
    double seconds = 0;
    for (auto _ : state) {
        seconds = MeasureInChild(driver, mesh);
        // All the negative codes end here alike. The return is needed because SkipWithError does
        // not leave the loop by itself.
        if (seconds <= 0) {
            state.SkipWithError("OSMesa could not draw the scene");
            return;
        }
        // Reports the child's own average per frame, so process start, texture loading and the
        // warm-up frame stay out of the result.
        state.SetIterationTime(seconds);
    }
    state.SetItemsProcessed(state.iterations() * mesh.VertexCount());
    state.SetLabel(driver);
}

} // namespace

// The iteration count is fixed because each iteration is a whole child process of at least half a
// second. Left to choose from the reported frame time, the library would ask for about 50 of them
// at 10 ms per frame to fill its usual half second.
BENCHMARK(BM_OsMesaSpin)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("driver")
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
