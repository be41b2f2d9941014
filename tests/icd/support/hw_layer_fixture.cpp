// The hardware-layer fixture; see hw_layer_fixture.h.
#include "tests/icd/support/hw_layer_fixture.h"

#include <cstring>

#include "icd/glstate/glstate.h"
#include "icd/spine/hw/hwpick.h"
#include "icd/spine/spine.h"

namespace kvxtest {

void HwLayerFixture::SetUp() {
    GlStateFixture::SetUp();
    __glHwInstallRenderHooks(&__glHwHooks);
    __glHwOptions = kHardwareOptions;
}

void HwLayerFixture::TearDown() {
    DropHardware();
    GlStateFixture::TearDown();
}

void HwLayerFixture::DropHardware() {
    if (gc != nullptr && hw != nullptr) {
        gc->hwContext = nullptr;
        gc->dmaBuffer = {};
    }
    __glFree(hw);
    hw = nullptr;
}

__GLContext* HwLayerFixture::CreateHwContext(const ContextFormat& format) {
    DropHardware();
    CreateContext(format);
    gc->lineWidthMax = 3.5f;
    gc->lineWidthGranularity = 0.5f;
    hw = static_cast<__GLHwContext*>(__glAlloc(sizeof(__GLHwContext)));
    gc->hwContext = hw;
    __glHwInitRegisterShadow(gc);
    buffer_.assign(64 * 1024, 0);
    auto* begin = reinterpret_cast<GLubyte*>(buffer_.data());
    gc->dmaBuffer = {begin, begin, begin + buffer_.size() * 4};
    mark_ = begin;
    return gc;
}

std::vector<GLuint> HwLayerFixture::TakeWords() {
    std::vector<GLuint> words((gc->dmaBuffer.cur - mark_) / 4);
    if (!words.empty()) {
        std::memcpy(words.data(), mark_, words.size() * 4);
    }
    mark_ = gc->dmaBuffer.cur;
    return words;
}

std::vector<GLuint> HwLayerFixture::RunHooks() {
    __glRunHookQueue(gc);
    return TakeWords();
}

} // namespace kvxtest
