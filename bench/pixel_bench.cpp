// Time to take a 256 x 256 client image through the OpenGL driver's per-pixel path, the road of
// every texture image and palette that is not unsigned bytes under an identity transfer: each
// pixel unpacked into a pixel record and transferred (scale and bias; the maps are off), as
// texture storing does before it hands the record to the level's texel store.
//
// Rgba8: GL_RGBA / GL_UNSIGNED_BYTE; RgbFloat: GL_RGB / GL_FLOAT. The converters and the
// transfer are picked once per image, as the texture code does.
#include <benchmark/benchmark.h>

#include <vector>

#include "icd/glstate/glstate.h"
#include "icd/spine/spine.h"

namespace {

constexpr GLsizei kSide = 256;

// A zeroed RGBA context with the pixel state's defaults: all the transfer reads.
class PixelContext {
public:
    PixelContext() {
        gc_ = static_cast<__GLContext*>(__glCalloc(1, sizeof(__GLContext)));
        gc_->formatInfo.rgbaMode = GL_TRUE;
        __glInitPixelState(gc_);
    }
    ~PixelContext() {
        __glFreePixelMaps(gc_);
        __glFree(gc_);
    }
    __GLContext* get() const { return gc_; }

private:
    __GLContext* gc_;
};

void UnpackImage(benchmark::State& state, GLenum format, GLenum type) {
    PixelContext context;
    __GLContext* gc = context.get();
    std::vector<GLubyte> image(__glImageSize(kSide, kSide, format, type));
    for (size_t n = 0; n < image.size(); ++n) {
        image[n] = static_cast<GLubyte>(n * 13 + 1);
    }
    if (type == GL_FLOAT) {
        auto* floats = reinterpret_cast<GLfloat*>(image.data());
        for (size_t n = 0; n < image.size() / sizeof(GLfloat); ++n) {
            floats[n] = static_cast<GLfloat>(n % 256) / 255.0f;
        }
    }
    std::vector<__GLPixelRecord> records(size_t(kSide) * kSide);
    for (auto _ : state) {
        const __GLUnpackPixelProc unpack = __glPickUnpackPixel(format, type);
        const __GLTransferProc transfer = __glPickTransfer(gc, format);
        const GLuint components = static_cast<GLuint>(__glComponentCount(format));
        const GLuint rowElements = __glPackedRowElements(kSide, format, type);
        __GLPixelRecord* out = records.data();
        for (GLsizei j = 0; j < kSide; ++j) {
            GLuint element = GLuint(j) * rowElements;
            for (GLsizei i = 0; i < kSide; ++i, ++out, element += components) {
                unpack(out, image.data(), element);
                transfer(gc, out);
            }
        }
        benchmark::DoNotOptimize(records.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
    state.SetBytesProcessed(state.iterations() * int64_t(image.size()));
}

void BM_PixelPathRgba8(benchmark::State& state) {
    UnpackImage(state, GL_RGBA, GL_UNSIGNED_BYTE);
}
BENCHMARK(BM_PixelPathRgba8);

void BM_PixelPathRgbFloat(benchmark::State& state) {
    UnpackImage(state, GL_RGB, GL_FLOAT);
}
BENCHMARK(BM_PixelPathRgbFloat);

} // namespace
