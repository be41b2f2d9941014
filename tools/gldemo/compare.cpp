// The GL demo's comparison (kvxgldemo --compare): the comparison scene (tools/comparescene) drawn
// at 1024 x 768 once on the hardware path, through the board, and once on the software path
// (KVX_SW_RENDER), each on a freshly booted 1024x768x16 display in a window of that size; both
// pictures and their difference picture are written as PNGs and the comparison in 5-6-5 steps
// (tools/imgdiff/image_compare.h) is printed against its tolerance.
#include "tools/gldemo/compare.h"

#include <cstdio>
#include <string>

#include "platform/win32/machine.h"
#include "tools/comparescene/compare_scene.h"
#include "tools/glhost/glhost.h"
#include "tools/imgdiff/image_compare.h"

namespace gldemo {
namespace {

constexpr GLsizei kWidth = 1024, kHeight = 768;

// Draws the scene on one path; false, with the reason printed, when the run did not complete or
// did not take that path.
bool DrawOnPath(bool software, unsigned long dma, kvximage::Image* image) {
    const char* path = software ? "software" : "hardware";
    glhost::Host host({1024, 768, 16, dma});
    if (!host.Booted()) {
        std::printf("  %s path: the display driver did not start\n", path);
        return false;
    }
    plat::win32::SetEnvironmentVariableForAll("KVX_SW_RENDER", software ? "1" : "");
    GLenum error = GL_NO_ERROR;
    std::vector<std::uint32_t> pixels;
    std::string failure;
    const bool ran = host.Run(
        {0, 0, kWidth, kHeight, 4, true},
        [&](const glhost::ProgramWindow& window) {
            comparescene::Draw(kWidth, kHeight);
            error = glGetError();
            SwapBuffers(window.hdc);
            pixels = host.ReadWindow(window);
        },
        &failure);
    plat::win32::SetEnvironmentVariableForAll("KVX_SW_RENDER", "");
    // The hardware path draws the triangles on the board's 3D engine; the software path draws
    // them in the process and leaves the engine without a primitive.
    const std::uint64_t primitives = host.Board().Engine3DCounters().primitives;
    const bool tookHardware = primitives != 0;
    const std::uint64_t streamErrors = host.Board().StreamErrorCount();
    const std::string leaks = host.Shutdown();
    bool ok = false;
    if (!ran) {
        std::printf("  %s path: %s\n", path, failure.c_str());
    } else if (error != GL_NO_ERROR) {
        std::printf("  %s path: the scene left GL error 0x%04X\n", path, error);
    } else if (streamErrors != 0) {
        std::printf("  %s path: the board found %llu errors in the command stream\n", path,
                    static_cast<unsigned long long>(streamErrors));
    } else if (!leaks.empty()) {
        std::printf("  %s path: left behind: %s\n", path, leaks.c_str());
    } else if (tookHardware == software) {
        std::printf("  %s path: the scene ran on the other path\n", path);
    } else {
        ok = true;
        std::printf("  %s path: drawn (%llu primitives on the board's 3D engine)\n", path,
                    static_cast<unsigned long long>(primitives));
    }
    image->width = std::uint32_t(kWidth);
    image->height = std::uint32_t(kHeight);
    image->pixels = std::move(pixels);
    return ok && image->pixels.size() == std::size_t(kWidth) * kHeight;
}

std::string Stem(const std::string& out) {
    const std::size_t n = out.size();
    return n > 4 && out.compare(n - 4, 4, ".png") == 0 ? out.substr(0, n - 4) : out;
}

} // namespace

int RunComparison(const std::string& out, unsigned long dma) {
    std::printf("comparison: the lit, mipmapped, textured scene at %d x %d on both paths, DMA "
                "mode %lu\n",
                kWidth, kHeight, dma);
    kvximage::Image board, software;
    const bool drawn = DrawOnPath(false, dma, &board) && DrawOnPath(true, dma, &software);
    if (!drawn) {
        std::printf("the comparison could not be made\n");
        return 1;
    }
    const std::string stem = Stem(out);
    int failures = 0;
    for (auto [name, image] : {std::pair{stem + "_hardware.png", &board},
                               std::pair{stem + "_software.png", &software}}) {
        const bool written = kvximage::WritePng(name, *image);
        std::printf("%s %s\n", written ? "wrote" : "could not write", name.c_str());
        failures += written ? 0 : 1;
    }
    const std::string diffName = stem + "_diff.png";
    const bool written =
        kvximage::WritePng(diffName, kvximage::FieldDifferenceImage(software, board));
    std::printf("%s %s (equal pixels dimmed, one step dark yellow, two orange, more magenta)\n",
                written ? "wrote" : "could not write", diffName.c_str());
    failures += written ? 0 : 1;
    const kvximage::FieldComparison comparison = kvximage::CompareFields(software, board);
    std::printf("board against software:\n%s", kvximage::DescribeFields(comparison).c_str());
    return failures == 0 && comparison.WithinTolerance() ? 0 : 1;
}

} // namespace gldemo
