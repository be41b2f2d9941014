// The spinning demo: a plain OpenGL program drawing the spinning scene (tools/spinscene) frame
// after frame in a double-buffered window on the hardware path, through the OpenGL runtime, with
// the board in DMA mode 0 or 1. After each chosen frame's swap it writes the scan-out as a PNG.
//
//   kvxspindemo [--dma 0|1] [--frames N[,N...]] [--count N] [--out PREFIX]
//
// --count frames are drawn (default: up to the last chosen one); frame N is written to
// PREFIX_N.png (default prefix "spin"). It exits non-zero on a GL error, a stream error on the
// board, a path other than the hardware path, or resources left behind.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "GL/gl.h"
#include "tools/glhost/glhost.h"
#include "tools/spinscene/spin_scene.h"

namespace {

constexpr LONG kWidth = 320;
constexpr LONG kHeight = 240;
constexpr LONG kPixelFormat = 4; // RGBA 5-6-5, double-buffered, 16-bit depth

bool ParseFrames(const char* text, std::vector<int>* frames) {
    frames->clear();
    const char* p = text;
    while (*p != '\0') {
        char* end = nullptr;
        const long frame = std::strtol(p, &end, 10);
        if (end == p || frame < 0 || frame > 100000) {
            return false;
        }
        frames->push_back(int(frame));
        p = *end == ',' ? end + 1 : end;
        if (*end != ',' && *end != '\0') {
            return false;
        }
    }
    return !frames->empty();
}

int Usage() {
    std::fprintf(stderr,
                 "usage: kvxspindemo [--dma 0|1] [--frames N[,N...]] [--count N] [--out PREFIX]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    ULONG dma = 0;
    std::vector<int> frames = {0, 12, 24};
    int count = -1;
    std::string prefix = "spin";
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(argv[i], "--dma") == 0 && hasValue) {
            const std::string value = argv[++i];
            if (value != "0" && value != "1") {
                return Usage();
            }
            dma = value == "1" ? 1 : 0;
        } else if (std::strcmp(argv[i], "--frames") == 0 && hasValue) {
            if (!ParseFrames(argv[++i], &frames)) {
                return Usage();
            }
        } else if (std::strcmp(argv[i], "--count") == 0 && hasValue) {
            count = std::atoi(argv[++i]);
            if (count <= 0) {
                return Usage();
            }
        } else if (std::strcmp(argv[i], "--out") == 0 && hasValue) {
            prefix = argv[++i];
        } else {
            return Usage();
        }
    }
    const int last = *std::max_element(frames.begin(), frames.end());
    if (count < 0) {
        count = last + 1;
    }

    glhost::Host host({800, 600, 16, dma});
    if (!host.Booted()) {
        std::fprintf(stderr, "kvxspindemo: the display driver did not start\n");
        return 1;
    }
    std::printf("display: 800x600x16 on the emulated board, DMA mode %lu\n",
                static_cast<unsigned long>(dma));
    int failures = 0;
    std::string failure;
    const bool ran = host.Run(
        {40, 40, kWidth, kHeight, kPixelFormat, true},
        [&](const glhost::ProgramWindow& w) {
            const spin::StripMesh mesh = spin::DemoTorus();
            spin::SetUpScene();
            for (int frame = 0; frame < count; ++frame) {
                spin::DrawFrame(mesh, frame, kWidth, kHeight);
                SwapBuffers(w.hdc);
                if (std::find(frames.begin(), frames.end(), frame) == frames.end()) {
                    continue;
                }
                const std::string file = prefix + "_" + std::to_string(frame) + ".png";
                if (host.Board().WritePng(file)) {
                    std::printf("frame %d: wrote %s\n", frame, file.c_str());
                } else {
                    std::printf("frame %d: FAILED to write %s\n", frame, file.c_str());
                    ++failures;
                }
            }
            const GLenum error = glGetError();
            if (error != GL_NO_ERROR) {
                std::printf("FAILED: GL error 0x%X\n", error);
                ++failures;
            }
            std::printf("%d frames of %d strip vertices drawn\n", count, mesh.VertexCount());
        },
        &failure);
    if (!ran) {
        std::printf("FAILED: %s\n", failure.c_str());
        ++failures;
    }
    const board::BufferDescriptor color = host.Board().ColorBuffer();
    if (color.offset == 0 && color.format == 0) {
        std::printf("FAILED: the scene was not drawn on the hardware path\n");
        ++failures;
    }
    if (host.Board().StreamErrorCount() != 0) {
        std::printf("FAILED: the board found errors in the command stream\n");
        ++failures;
    }
    const std::string leaks = host.Shutdown();
    if (!leaks.empty()) {
        std::printf("FAILED: left behind: %s\n", leaks.c_str());
        ++failures;
    }
    std::printf("%s\n", failures == 0 ? "the spinning demo ran as expected"
                                      : "the spinning demo found failures");
    return failures == 0 ? 0 : 1;
}
