// OSMesa as the benchmark opponent of the board's 3D engine. OSMesa serves only this benchmark:
// it is linked into bench/ alone, and this file declares the few OSMesa and OpenGL entry points
// and constants it calls itself (it includes neither OSMesa's headers nor any OpenGL header, the
// project's included). The Gallium driver is chosen once per process, so each measurement runs
// in a child process of its own with GALLIUM_DRIVER (and LP_NUM_THREADS=0 for llvmpipe) set.
#include "osmesa_opponent.h"

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

extern "C" {
using OSMesaContext = struct osmesa_context*;
// C linkage carries no parameter types, so a signature that differs from the library's would still
// link and only go wrong when called.
OSMesaContext OSMesaCreateContextExt(unsigned format, int depthBits, int stencilBits, int accumBits,
                                     OSMesaContext sharelist);
unsigned char OSMesaMakeCurrent(OSMesaContext ctx, void* buffer, unsigned type, int width,
                                int height);
void OSMesaDestroyContext(OSMesaContext ctx);

void glViewport(int x, int y, int width, int height);
void glMatrixMode(unsigned mode);
void glLoadIdentity();
void glOrtho(double left, double right, double bottom, double top, double zNear, double zFar);
void glEnable(unsigned cap);
void glDisable(unsigned cap);
void glDepthFunc(unsigned func);
void glShadeModel(unsigned mode);
void glBlendFunc(unsigned source, unsigned destination);
void glFogi(unsigned pname, int param);
void glFogf(unsigned pname, float param);
void glClearDepth(double depth);
void glClear(unsigned mask);
void glBegin(unsigned mode);
void glEnd();
void glColor4ub(unsigned char r, unsigned char g, unsigned char b, unsigned char a);
void glTexCoord2f(float s, float t);
void glVertex3f(float x, float y, float z);
void glTexImage2D(unsigned target, int level, int internalFormat, int width, int height, int border,
                  unsigned format, unsigned type, const void* pixels);
void glTexParameteri(unsigned target, unsigned pname, int param);
void glTexEnvi(unsigned target, unsigned pname, int param);
void glPixelStorei(unsigned pname, int param);
void glFinish();
}

namespace bench3d {

namespace {

// OpenGL 1.1 and OSMesa constants, by value.
constexpr unsigned kOsMesaRgb565 = 0x5;
// The pixel type has to match the context format: OSMesaMakeCurrent gets this one with every
// context created as kOsMesaRgb565.
constexpr unsigned kUnsignedShort565 = 0x8363;
constexpr unsigned kUnsignedByte = 0x1401;
constexpr unsigned kRgb = 0x1907;
constexpr unsigned kProjection = 0x1701, kModelView = 0x1700;
constexpr unsigned kDepthTest = 0x0B71, kDither = 0x0BD0, kTexture2D = 0x0DE1;
constexpr unsigned kLess = 0x0201, kTriangles = 0x0004;
constexpr unsigned kLequal = 0x0203, kSmooth = 0x1D01, kFlat = 0x1D00, kQuads = 0x0007;
constexpr unsigned kBlend = 0x0BE2, kSrcAlpha = 0x0302, kOneMinusSrcAlpha = 0x0303;
constexpr unsigned kFog = 0x0B60, kFogMode = 0x0B65, kFogStart = 0x0B63, kFogEnd = 0x0B64;
constexpr unsigned kColorBufferBit = 0x4000, kDepthBufferBit = 0x0100;
constexpr unsigned kTextureMinFilter = 0x2801, kTextureMagFilter = 0x2800;
constexpr unsigned kNearest = 0x2600, kLinear = 0x2601, kLinearMipmapLinear = 0x2703;
constexpr unsigned kTextureEnv = 0x2300, kTextureEnvMode = 0x2200, kModulate = 0x2100;
constexpr unsigned kUnpackAlignment = 0x0CF5;

// A 256 x 256 texture and its 8 smaller levels, a checker of two colours, with the state's
// filters.
void LoadTexture(State state) {
    glPixelStorei(kUnpackAlignment, 1); // the small levels' RGB rows are not 4-byte multiples
    // Halving stops after size 1, because 1 / 2 is 0. The mipmap filter needs the whole chain down
    // to 1 x 1; with a level absent the texture is incomplete and OpenGL draws as if texturing
    // were off.
    for (int level = 0, size = 256; size >= 1; ++level, size /= 2) {
        std::vector<unsigned char> texels(static_cast<std::size_t>(size) * size * 3);
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                unsigned char* t = &texels[(static_cast<std::size_t>(y) * size + x) * 3];
                // Squares are 8 texels wide at every level, as each level is generated anew and
                // not reduced from the one above. At x = 8, y = 0 the parity is 1 and red is 255;
                // at x = 8, y = 8 it is 0 and red is 40. Levels of size 8 and below hold a single
                // red value.
                const bool on = ((x >> 3) ^ (y >> 3)) & 1;
                t[0] = on ? 255 : 40;
                t[1] = static_cast<unsigned char>(x);
                t[2] = static_cast<unsigned char>(y);
            }
        // OpenGL copies the texels before the call returns, so the vector may die at the end of
        // this pass.
        glTexImage2D(kTexture2D, level, static_cast<int>(kRgb), size, size, 0, kRgb, kUnsignedByte,
                     texels.data());
    }
    const unsigned min = state == State::TexNearest  ? kNearest
                         : state == State::TexLinear ? kLinear
                                                     : kLinearMipmapLinear;
    glTexParameteri(kTexture2D, kTextureMinFilter, static_cast<int>(min));
    // Magnification takes no mipmap filter, so the trilinear case falls back to plain linear here.
    glTexParameteri(kTexture2D, kTextureMagFilter,
                    static_cast<int>(state == State::TexNearest ? kNearest : kLinear));
    glTexEnvi(kTextureEnv, kTextureEnvMode, static_cast<int>(kModulate));
}

// Sends each quad's corners around its perimeter, (x0, y0), (x1, y0), (x1, y1), (x0, y1). Colour
// and texture coordinate are current state that glVertex3f captures, so both must be set before
// it.
void DrawScene(const Scene& scene, bool textured) {
    glBegin(kQuads);
    for (const Quad& q : scene.quads) {
        const float xs[4] = {q.x0, q.x1, q.x1, q.x0}, ys[4] = {q.y0, q.y0, q.y1, q.y1};
        const float ss[4] = {q.s0, q.s1, q.s1, q.s0}, ts[4] = {q.t0, q.t0, q.t1, q.t1};
        for (int k = 0; k < 4; ++k) {
            // Colours are packed with alpha in the top byte, then red, green and blue: 0x80FF4000
            // gives red 255, green 64, blue 0, alpha 128.
            const std::uint32_t c = q.color[k];
            glColor4ub(static_cast<unsigned char>(c >> 16), static_cast<unsigned char>(c >> 8),
                       static_cast<unsigned char>(c), static_cast<unsigned char>(c >> 24));
            if (textured)
                glTexCoord2f(ss[k], ts[k]);
            // The eye looks down negative z, so with near 0 and far 1 the negation makes the
            // stored depth equal q.z: 0.25 goes in as -0.25, becomes -0.5 after projection and
            // 0.25 in the depth range.
            glVertex3f(xs[k], ys[k], -q.z);
        }
    }
    glEnd();
}

// In the child: the pixels per second, or a negative code.
double Measure(const Scene& scene, State state) {
    const bool textured = Textured(state);
    OSMesaContext ctx = OSMesaCreateContextExt(kOsMesaRgb565, 16, 0, 0, nullptr);
    if (ctx == nullptr)
        return -1;
    // OSMesa draws straight into this memory, so it must outlive the drawing; it is released only
    // after the context is destroyed below.
    std::vector<std::uint16_t> buffer(static_cast<std::size_t>(scene.width) * scene.height);
    if (!OSMesaMakeCurrent(ctx, buffer.data(), kUnsignedShort565, scene.width, scene.height))
        return -2;
    glViewport(0, 0, scene.width, scene.height);
    glMatrixMode(kProjection);
    glLoadIdentity();
    glOrtho(0, scene.width, scene.height, 0, 0, 1); // window coordinates, y down, z 0..1
    glMatrixMode(kModelView);
    glLoadIdentity();
    if (DepthTested(state))
        glEnable(kDepthTest);
    // The timed frames do not clear, so each one meets the depths its predecessors left.
    // Less-or-equal lets a quad pass against its own stored depth, where a strict less would
    // reject it from the second frame on.
    glDepthFunc(kLequal);
    glDisable(kDither);
    // With flat shading an independent quad takes the colour of its last vertex, here corner 3 at
    // (x0, y1).
    glShadeModel(state == State::Flat ? kFlat : kSmooth);
    if (textured) {
        LoadTexture(state);
        glEnable(kTexture2D);
    }
    if (state == State::Fog) {
        glFogi(kFogMode, static_cast<int>(kLinear));
        // Fog distance is the eye-space depth, which equals q.z here. Over the range 0 to 1 the
        // share of the fragment's own colour is 1 - z, so 75% remains at z = 0.25.
        glFogf(kFogStart, 0.0f);
        glFogf(kFogEnd, 1.0f);
        glEnable(kFog);
    }
    if (state == State::Blend) {
        glBlendFunc(kSrcAlpha, kOneMinusSrcAlpha);
        glEnable(kBlend);
    }
    double pixelsPerFrame = 0;
    // The count is the sum of quad areas, whatever the depth test rejects, and overlapping quads
    // count in full. It relies on x1 >= x0 and y1 >= y0, since a reversed edge would subtract.
    for (const Quad& q : scene.quads)
        pixelsPerFrame += static_cast<double>(q.x1 - q.x0) * (q.y1 - q.y0);
    glClearDepth(1.0);
    glClear(kColorBufferBit | kDepthBufferBit);
    DrawScene(scene, textured); // warm up: shaders compiled, textures resident
    glFinish();
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    int frames = 0;
    double seconds = 0;
    // At least one frame runs, and the loop leaves only with seconds at 0.5 or more, so the
    // division below is never by zero. A frame of 5,000 pixels drawn 200 times in 0.5 s gives
    // 2,000,000 pixels per second.
    do {
        DrawScene(scene, textured);
        // Drawing may be queued, so the clock is read only after glFinish has waited for the
        // pixels; without it the loop could time submission alone.
        glFinish();
        ++frames;
        seconds = std::chrono::duration<double>(Clock::now() - start).count();
    } while (seconds < 0.5);
    OSMesaDestroyContext(ctx);
    return pixelsPerFrame * frames / seconds;
}

} // namespace

namespace {

// Runs `measure` in a child process with the Gallium driver named and answers its rate.
double InChild(const char* driver, const std::function<double()>& measure, std::string* error) {
    int fds[2];
    if (pipe(fds) != 0) {
        *error = "no pipe";
        return 0;
    }
    const pid_t child = fork();
    if (child < 0) {
        *error = "no fork";
        return 0;
    }
    if (child == 0) {
        close(fds[0]);
        // Both variables must be set before the first OSMesa call, which happens inside measure().
        // Being set in the child, they leave the parent's environment alone and the next
        // measurement can name another driver.
        setenv("GALLIUM_DRIVER", driver, 1);
        setenv("LP_NUM_THREADS", "0", 1);
        const double rate = measure();
        const ssize_t written = write(fds[1], &rate, sizeof rate);
        // _exit skips the exit handlers and stdio buffers inherited from the parent, which would
        // otherwise run or be flushed a second time.
        _exit(written == sizeof rate ? 0 : 1);
    }
    // The parent's write end has to be closed before the read. If the child dies without writing,
    // the read then sees end of file and returns 0 instead of blocking forever.
    close(fds[1]);
    double rate = 0;
    const ssize_t got = read(fds[0], &rate, sizeof rate);
    close(fds[0]);
    int status = 0;
    // Reaps the child so that no zombie remains. Its status is not consulted: the number of bytes
    // read and the sign of the rate decide success.
    waitpid(child, &status, 0);
    // A child that wrote nothing leaves rate at 0 and gets the general message, as does code -2;
    // only -1 names the context. On success *error is left untouched.
    if (got != sizeof rate || rate <= 0) {
        *error = rate == -1 ? "OSMesa made no 5-6-5 context" : "OSMesa could not draw";
        return 0;
    }
    return rate;
}

// In the child: the fill scene's pixels per second, or a negative code.
double MeasureFill(const benchfill::Scene& scene) {
    OSMesaContext ctx = OSMesaCreateContextExt(kOsMesaRgb565, 16, 0, 0, nullptr);
    if (ctx == nullptr)
        return -1;
    std::vector<std::uint16_t> buffer(static_cast<std::size_t>(scene.width) * scene.height);
    if (!OSMesaMakeCurrent(ctx, buffer.data(), kUnsignedShort565, scene.width, scene.height))
        return -2;
    glViewport(0, 0, scene.width, scene.height);
    glMatrixMode(kProjection);
    glLoadIdentity();
    // Here y points up, with bottom 0 and top height, unlike the projection in Measure.
    glOrtho(0, scene.width, 0, scene.height, 0, 1);
    glMatrixMode(kModelView);
    glLoadIdentity();
    glEnable(kDepthTest);
    glDepthFunc(kLess);
    glDisable(kDither);
    glShadeModel(kSmooth);
    glClearDepth(1.0);
    if (scene.textured) {
        glPixelStorei(kUnpackAlignment, 1);
        // The sizes are 256 >> level, so the mipmap filter set below needs levels 0 to 8 to reach
        // 1 x 1.
        for (int level = 0; level < benchfill::kTextureLevels; ++level) {
            const std::vector<unsigned char> texels = benchfill::TextureLevel(level);
            glTexImage2D(kTexture2D, level, static_cast<int>(kRgb), 256 >> level, 256 >> level, 0,
                         kRgb, kUnsignedByte, texels.data());
        }
        glTexParameteri(kTexture2D, kTextureMinFilter, static_cast<int>(kLinearMipmapLinear));
        glTexParameteri(kTexture2D, kTextureMagFilter, static_cast<int>(kLinear));
        glTexEnvi(kTextureEnv, kTextureEnvMode, static_cast<int>(kModulate));
        glEnable(kTexture2D);
    }
    auto frame = [&] {
        // The clear belongs to each frame because the depth test is a strict less: redrawing a
        // triangle at depth 0.5 over a stored 0.5 would fail. Its cost is therefore part of the
        // measured time.
        glClear(kColorBufferBit | kDepthBufferBit);
        glBegin(kTriangles);
        for (const benchfill::Vertex& v : scene.triangles) {
            glColor4ub(
                static_cast<unsigned char>(v.color >> 16), static_cast<unsigned char>(v.color >> 8),
                static_cast<unsigned char>(v.color), static_cast<unsigned char>(v.color >> 24));
            if (scene.textured)
                glTexCoord2f(v.s, v.t);
            glVertex3f(v.x, v.y, -v.z);
        }
        glEnd();
        glFinish();
    };
    frame(); // warm up
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    int frames = 0;
    double seconds = 0;
    do {
        frame();
        ++frames;
        seconds = std::chrono::duration<double>(Clock::now() - start).count();
    } while (seconds < 0.5);
    OSMesaDestroyContext(ctx);
    // Unlike Measure, this takes the pixels per frame from the scene instead of adding up areas.
    return scene.pixels * frames / seconds;
}

} // namespace

double OsMesaPixelsPerSecond(const char* driver, const Scene& scene, State state,
                             std::string* error) {
    // Capturing by reference is enough, as InChild calls the lambda before it returns and keeps no
    // copy. The child reads the scene from its own forked image of memory.
    return InChild(
        driver, [&] { return Measure(scene, state); }, error);
}

double OsMesaFillPixelsPerSecond(const char* driver, const benchfill::Scene& scene,
                                 std::string* error) {
    return InChild(
        driver, [&] { return MeasureFill(scene); }, error);
}

} // namespace bench3d
