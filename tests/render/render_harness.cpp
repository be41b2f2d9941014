// The render-test harness: see render_harness.h.
#include "tests/render/render_harness.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "board/board.h"
#include "platform/win32/machine.h"
#include "tools/glhost/glhost.h"

namespace kvxrender {

// ---- comparison ---------------------------------------------------------------------------------
namespace {

// Channel 0 is red, 1 green and 2 blue, shifted down by 16, 8 and 0 bits: channel 1 of 0x84C4FC is
// 0xC4. Values above 2 must not be passed, since the shift count would turn negative.
std::uint32_t Channel(std::uint32_t pixel, int channel) {
    return (pixel >> (16 - 8 * channel)) & 0xFF;
}

// The values are unsigned, so the smaller is taken from the larger: 0x7E against 0x80 gives 2
// either way round, where a plain subtraction could wrap to a huge number.
std::uint32_t Distance(std::uint32_t a, std::uint32_t b, int channel) {
    const std::uint32_t x = Channel(a, channel), y = Channel(b, channel);
    return x > y ? x - y : y - x;
}

// The digits are a minimum, padded with zeros: 5 with 2 digits gives 0x05, while a value needing
// more digits is still printed whole.
std::string Hex(std::uint32_t value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*X", digits, value);
    return text;
}

} // namespace

Comparison Compare(const Image& actual, const Image& expected, std::uint32_t tolerance) {
    Comparison c;
    // The pixel counts are compared as well, because one index reads both vectors below. On a
    // mismatch the counts keep their zeros, so a caller has to look at sameSize and not at
    // differing alone.
    if (actual.width != expected.width || actual.height != expected.height ||
        actual.pixels.size() != expected.pixels.size()) {
        c.sameSize = false;
        return c;
    }
    for (std::uint32_t y = 0; y < actual.height; ++y) {
        for (std::uint32_t x = 0; x < actual.width; ++x) {
            const std::size_t i = std::size_t(y) * actual.width + x;
            const std::uint32_t a = actual.pixels[i], e = expected.pixels[i];
            bool beyond = false;
            for (int channel = 0; channel < 3; ++channel) {
                const std::uint32_t d = Distance(a, e, channel);
                // Kept before the tolerance is applied, so a picture that matches still reports
                // how near it came to failing.
                c.worst[channel] = d > c.worst[channel] ? d : c.worst[channel];
                beyond = beyond || d > tolerance;
            }
            // A pixel counts once however many of its channels are beyond the tolerance. The
            // increment is reached only for such pixels, and its old value is 0 just once, which
            // fixes the first position in row order.
            if (beyond && c.differing++ == 0) {
                c.firstX = x;
                c.firstY = y;
                c.firstActual = a;
                c.firstExpected = e;
            }
        }
    }
    return c;
}

Image DifferenceImage(const Image& actual, const Image& expected, std::uint32_t tolerance) {
    Image diff;
    // Pictures of different sizes give an empty result. The pixel counts are not compared here, so
    // both vectors must be equally long; CheckScene calls this only after Compare has found
    // sameSize.
    if (actual.width != expected.width || actual.height != expected.height) {
        return diff;
    }
    diff.width = actual.width;
    diff.height = actual.height;
    diff.pixels.resize(actual.pixels.size());
    for (std::size_t i = 0; i < diff.pixels.size(); ++i) {
        const std::uint32_t a = actual.pixels[i], e = expected.pixels[i];
        std::uint32_t largest = 0;
        for (int channel = 0; channel < 3; ++channel) {
            const std::uint32_t d = Distance(a, e, channel);
            largest = d > largest ? d : largest;
        }
        // The largest channel difference decides the colour. The mask drops bits that the shift
        // carries into the next channel: 0x010000 >> 2 is 0x004000, red's low bit landing in
        // green, and masks to 0.
        diff.pixels[i] = largest > tolerance ? 0xFF00FF
                         : largest != 0      ? 0x808000
                                             : (e >> 2) & 0x3F3F3F; // a quarter of each channel
    }
    return diff;
}

std::string Describe(const Comparison& c, const Image& actual, std::uint32_t tolerance) {
    // Compare stopped before counting in this case, so its zeros would read like a perfect match.
    if (!c.sameSize) {
        return "the picture is " + std::to_string(actual.width) + " x " +
               std::to_string(actual.height) + ", the reference another size";
    }
    std::string text = std::to_string(c.differing) + " of " + std::to_string(actual.width) + " x " +
                       std::to_string(actual.height) + " pixels differ by more than " +
                       std::to_string(tolerance) + "; worst difference red " + Hex(c.worst[0], 2) +
                       ", green " + Hex(c.worst[1], 2) + ", blue " + Hex(c.worst[2], 2);
    if (c.differing != 0) {
        text += "; first at (" + std::to_string(c.firstX) + ", " + std::to_string(c.firstY) +
                "): " + Hex(c.firstActual, 6) + " for " + Hex(c.firstExpected, 6);
    }
    return text;
}

// ---- scenes -------------------------------------------------------------------------------------

const char* PathName(Path path) {
    return path == kHardwarePath ? "hardware" : "software";
}

namespace {

// A static inside the function is built on first use, so registrars in other source files can add
// scenes whatever order the files are initialised in. Adding a scene may move the others, so
// pointers into the vector, such as those in the test cases, must be taken after registration
// ends.
std::vector<Scene>& Registry() {
    static std::vector<Scene> scenes;
    return scenes;
}

} // namespace

const std::vector<Scene>& Scenes() {
    return Registry();
}

SceneRegistrar::SceneRegistrar(const char* name, SceneFunction draw, SceneOptions options) {
    Registry().push_back(Scene{name, draw, options});
}

// ---- running ------------------------------------------------------------------------------------

bool RunScene(const Scene& scene, Path path, Image* image, std::string* error, unsigned dmaMode) {
    glhost::DisplayConfig display;
    display.dmaMode = dmaMode;
    glhost::Host host(display);
    if (!host.Booted()) {
        *error = "the display did not start";
        return false;
    }
    // The simulated system starts with the shell's environment: the path is set here either way.
    plat::win32::SetEnvironmentVariableForAll("KVX_SW_RENDER", path == kSoftwarePath ? "1" : "");
    const SceneOptions& o = scene.options;
    GLenum glError = GL_NO_ERROR;
    std::vector<std::uint32_t> pixels;
    std::string failure;
    const bool ran = host.Run(
        {16, 16, o.width, o.height, o.pixelFormat, true},
        [&](const glhost::ProgramWindow& window) {
            scene.draw(o.width, o.height);
            // Asked inside the callback, where the scene's context is still current, and before
            // the swap, so the error is the one the drawing left.
            glError = glGetError();
            SwapBuffers(window.hdc);
            pixels = host.ReadWindow(window);
        },
        &failure);
    // The hardware path's first command buffer gives the chip's 3D engine the window's colour
    // buffer; the software path never does.
    const board::BufferDescriptor color = host.Board().ColorBuffer();
    // Either field being set is enough, so a colour buffer at offset 0 with a format still counts
    // as the hardware path.
    const bool tookHardwarePath = color.offset != 0 || color.format != 0;
    const std::uint64_t streamErrors = host.Board().StreamErrorCount();
    const std::vector<board::StreamError> errorList = host.Board().StreamErrors();
    const std::string firstStreamError = errorList.empty() ? "" : errorList.front().text;
    // The board's state has been copied out by now, and the shutdown runs even after a failed run.
    const std::string leaks = host.Shutdown();
    // The first failure found is the one reported: a run that did not finish hides a GL error,
    // which hides stream errors, then leaks, then the wrong path. The caller's image is written
    // only when all of these pass.
    if (!ran) {
        *error = failure;
    } else if (glError != GL_NO_ERROR) {
        *error = "the scene left GL error " + Hex(glError, 4);
    } else if (streamErrors != 0) {
        *error = "the board found " + std::to_string(streamErrors) +
                 " errors in the stream, the first: " + firstStreamError;
    } else if (!leaks.empty()) {
        *error = "left behind: " + leaks;
    } else if (tookHardwarePath != (path == kHardwarePath)) {
        *error = std::string("the scene ran on the ") +
                 (tookHardwarePath ? "hardware" : "software") + " path";
    } else {
        image->width = std::uint32_t(o.width);
        image->height = std::uint32_t(o.height);
        image->pixels = std::move(pixels);
        return true;
    }
    return false;
}

std::string ReferencePath(const std::string& sceneName) {
    return std::string(KVX_RENDER_REFERENCE_DIR) + "/" + sceneName + ".png";
}

std::string OutputPath(const std::string& fileName) {
    // An existing folder is no error here, so each call may repeat this. Only the folder is made,
    // not the file.
    std::filesystem::create_directories(KVX_RENDER_OUTPUT_DIR);
    return std::string(KVX_RENDER_OUTPUT_DIR) + "/" + fileName;
}

bool RegenerateRequested() {
    const char* value = std::getenv("KVX_RENDER_REGENERATE");
    // Any text counts, so setting the variable to 0 also regenerates.
    return value != nullptr && *value != 0;
}

Check CheckScene(const Scene& scene, Path path, const std::string& reference, bool regenerate,
                 unsigned dmaMode) {
    // Starting as a failed run lets the early return below set just the message.
    Check check{Check::kRunFailed, {}, {}};
    Image actual;
    std::string error;
    // Mode 0 adds no suffix: culling gives culling_hardware, culling_hardware_dma1 and
    // culling_software, so the runs of a scene do not overwrite each other's pictures.
    const std::string stem =
        scene.name + "_" + PathName(path) + (dmaMode != 0 ? "_dma" + std::to_string(dmaMode) : "");
    if (!RunScene(scene, path, &actual, &error, dmaMode)) {
        check.message = error;
        return check;
    }
    if (regenerate) {
        check.outcome = Check::kRegenerated;
        check.message =
            WritePng(reference, actual) ? "wrote " + reference : "could not write " + reference;
        return check;
    }
    Image expected;
    if (!ReadPng(reference, &expected)) {
        check.outcome = Check::kNoReference;
        const std::string written = OutputPath(stem + "_actual.png");
        WritePng(written, actual);
        check.message = "no reference " + reference + " (the picture is in " + written +
                        "; KVX_RENDER_REGENERATE=1 writes references)";
        return check;
    }
    check.comparison = Compare(actual, expected, scene.options.tolerance);
    // Described before the outcome is known, so a match carries its worst differences too.
    check.message = Describe(check.comparison, actual, scene.options.tolerance);
    if (check.comparison.Matches()) {
        check.outcome = Check::kMatched;
        return check;
    }
    check.outcome = Check::kDiffered;
    const std::string actualFile = OutputPath(stem + "_actual.png");
    const std::string diffFile = OutputPath(stem + "_diff.png");
    WritePng(actualFile, actual);
    // With unequal sizes DifferenceImage would return an empty picture, so only the actual one is
    // written.
    if (check.comparison.sameSize) {
        WritePng(diffFile, DifferenceImage(actual, expected, scene.options.tolerance));
        check.message += "; wrote " + actualFile + " and " + diffFile;
    } else {
        check.message += "; wrote " + actualFile;
    }
    return check;
}

} // namespace kvxrender
