// The render-test harness. A scene is a named function that draws through the OpenGL runtime into
// a small window; the harness runs it on the hardware path (the board executes the command
// stream) and on the software path (KVX_SW_RENDER set in the simulated system's environment),
// each time on a freshly booted host (tools/glhost), presents it with SwapBuffers, reads the
// window's pixels back from video memory as the display shows them (never through glReadPixels),
// and compares them with the scene's reference PNG in tests/render/ref/. A comparison
// reports how many pixels differ by more than the scene's tolerance and the worst difference of
// each channel; a failing one writes the actual picture and a difference picture into the build's
// test output folder (tests/render/output/ below the build folder).
//
// Adding a scene is one function and one registration line, in any file of tests/render/:
//
//   void TwoTriangles(GLsizei width, GLsizei height) { ... gl* calls ... }
//   KVX_RENDER_SCENE(two_triangles, TwoTriangles);
//   KVX_RENDER_SCENE(lit_sphere, LitSphere, {.tolerance = 2});
//
// A scene that a path does not draw yet leaves that path out of its `paths`: the harness still
// runs it there and compares, and reports the test skipped with the difference it found; a scene
// that starts matching on a path it leaves out fails until the path is added.
//
// KVX_RENDER_REGENERATE set in the shell writes each scene's reference from what its first path
// (the hardware path when it has both) shows, instead of comparing; look at the new pictures
// before committing them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "GL/gl.h"
#include "tools/imgdiff/image_compare.h"

namespace kvxrender {

// ---- pictures -----------------------------------------------------------------------------------
// 0x00RRGGBB pixels, top row first (the picture of tools/imgdiff).
using Image = kvximage::Image;
// PNG files of pictures (tools/imgdiff): 8-bit RGB or RGBA read (alpha dropped, palettes and grey
// expanded; false when the file is missing or not a PNG), 8-bit RGB written.
using kvximage::ReadPng;
using kvximage::WritePng;

// ---- comparison ---------------------------------------------------------------------------------
struct Comparison {
    bool sameSize = true;
    std::uint32_t differing = 0; // pixels with a channel more than the tolerance apart
    std::uint32_t worst[3] = {}; // the largest difference of red, green and blue over all pixels
    // The first differing pixel in row order, with its two values.
    std::uint32_t firstX = 0, firstY = 0, firstActual = 0, firstExpected = 0;
    bool Matches() const { return sameSize && differing == 0; }
};
// Each pixel of `actual` against the one at its place in `expected`; a channel counts when it is
// more than `tolerance` apart.
Comparison Compare(const Image& actual, const Image& expected, std::uint32_t tolerance);
// The difference picture: pixels beyond the tolerance magenta, pixels apart within it dark
// yellow, equal pixels the expected picture at a quarter of its brightness.
Image DifferenceImage(const Image& actual, const Image& expected, std::uint32_t tolerance);
// "N of W x H pixels differ by more than T; worst difference red 0x.., green 0x.., blue 0x..;
// first at (x, y): 0x...... for 0x......", or the sizes when they differ.
std::string Describe(const Comparison& comparison, const Image& actual, std::uint32_t tolerance);

// ---- scenes -------------------------------------------------------------------------------------
enum Path : unsigned { kHardwarePath = 1, kSoftwarePath = 2, kBothPaths = 3 };
const char* PathName(Path path);

using SceneFunction = void (*)(GLsizei width, GLsizei height);

struct SceneOptions {
    unsigned paths = kBothPaths; // the paths that draw the scene today
    std::uint32_t tolerance = 0; // per channel, in 8-bit steps
    GLsizei width = 64;          // the window's client size
    GLsizei height = 48;
    int pixelFormat = 4; // RGBA 5-6-5, double-buffered, 16-bit depth
};

struct Scene {
    std::string name; // the reference is ref/<name>.png
    SceneFunction draw;
    SceneOptions options;
};

// Every registered scene, in registration order.
const std::vector<Scene>& Scenes();

struct SceneRegistrar {
    SceneRegistrar(const char* name, SceneFunction draw, SceneOptions options = {});
};
// clang-format off
#define KVX_RENDER_SCENE(name, function, ...)                                                      \
    static const ::kvxrender::SceneRegistrar kvxRenderScene_##name(                                \
        #name, function __VA_OPT__(, ::kvxrender::SceneOptions __VA_ARGS__))
// clang-format on

// ---- running ------------------------------------------------------------------------------------
// The board's DMA modes the hardware path runs in: 0 (command buffers in AGP memory) and 1 (in
// the bus-interface memory, whose block expands fan and strip packets on their way to the chip).
// Every scene on the hardware path is checked in both against its one reference; the software
// path never reaches the chip and runs in mode 0.
inline constexpr unsigned kDmaModes = 2;

// Boots a host with the board in `dmaMode`, runs the scene on the path in a window of its size
// and reads the window back after SwapBuffers. `error` tells what went wrong when the run did not
// complete (no window or context, a GL error, a stream error on the board, resources left behind,
// the path not taken).
bool RunScene(const Scene& scene, Path path, Image* image, std::string* error,
              unsigned dmaMode = 0);

// Where references live and failures are written (compiled in from the build).
std::string ReferencePath(const std::string& sceneName);
std::string OutputPath(const std::string& fileName);

// The outcome of checking a scene on a path against a reference.
struct Check {
    enum Outcome { kMatched, kDiffered, kRegenerated, kNoReference, kRunFailed } outcome;
    Comparison comparison;
    std::string message; // what happened, with the files written
};
// Runs the scene and compares what it shows with the reference file (or, regenerating, writes
// the file); when they differ, writes <scene>_<path>_actual.png and <scene>_<path>_diff.png into
// the output folder (<path> hardware_dma1 for the hardware path in DMA mode 1).
Check CheckScene(const Scene& scene, Path path, const std::string& reference, bool regenerate,
                 unsigned dmaMode = 0);
// Whether KVX_RENDER_REGENERATE is set (not empty) in the shell.
bool RegenerateRequested();

} // namespace kvxrender
