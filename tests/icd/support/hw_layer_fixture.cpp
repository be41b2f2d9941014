// The hardware-layer fixture; see hw_layer_fixture.h.
#include "tests/icd/support/hw_layer_fixture.h"

#include <algorithm>
#include <cstring>

#include <gtest/gtest.h>

#include "icd/glstate/glstate.h"
#include "icd/spine/hw/hwpick.h"
#include "icd/spine/spine.h"

namespace kvxtest {

// Puts a hardware context and a plain word buffer where the chip path expects its own, so that
// tests can read back what the hooks write. CreateHwContext must run after SetUp and before the
// other helpers, which work on gc or the buffer. Writers advance gc->dmaBuffer.cur; TakeWords
// copies what lies between mark_ and that cursor, then moves mark_ up to it. TearDown drops the
// hardware part while gc still exists.
void HwLayerFixture::SetUp() {
    GlStateFixture::SetUp();
    __glHwInstallRenderHooks(&__glHwHooks);
    __glHwOptions = kHardwareOptions;
}

void HwLayerFixture::TearDown() {
    DropHardware();
    GlStateFixture::TearDown();
}

// Leaves hw null, so a second call finds nothing to free: CreateHwContext calls this before every
// build and TearDown once more. Freeing the private textures takes the context, so this must run
// before gc is replaced or deleted.
void HwLayerFixture::DropHardware() {
    if (gc != nullptr && hw != nullptr) {
        __glHwFreePrivateTexture(gc, &hw->dotTexture);
        __glHwFreePrivateTexture(gc, &hw->stippleTexture);
        gc->hwContext = nullptr;
        gc->dmaBuffer = {};
    }
    if (hw != nullptr) {
        __glFree(hw->discardBuffer);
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
    hw->dotTexture = nullptr;
    hw->stippleTexture = nullptr;
    hw->stippleScale = 0.0f;
    hw->discardBuffer = static_cast<GLubyte*>(__glAlloc(__GL_HW_DISCARD_BYTES));
    buffer_.assign(64 * 1024, 0);
    auto* begin = reinterpret_cast<GLubyte*>(buffer_.data());
    gc->dmaBuffer = {begin, begin, begin + buffer_.size() * 4};
    mark_ = begin;
    return gc;
}

std::vector<GLuint> HwLayerFixture::TakeWords() {
    // After a flush the cursor lies outside buffer_, so its distance from mark_ would mean
    // nothing; mark_ stays where it was.
    if (Discarding()) {
        return {};
    }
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

void HwLayerFixture::Rewind() {
    auto* begin = reinterpret_cast<GLubyte*>(buffer_.data());
    gc->dmaBuffer = {begin, begin, begin + buffer_.size() * 4};
    mark_ = begin;
}

void HwLayerFixture::FillBuffer(GLuint word) {
    auto* begin = reinterpret_cast<GLubyte*>(buffer_.data());
    for (size_t i = (gc->dmaBuffer.cur - begin) / 4; i < buffer_.size(); ++i) {
        buffer_[i] = word;
    }
}

void HwLayerFixture::UseWindowViewport(GLfloat halfWidth, GLfloat halfHeight) {
    gc->viewport = &gc->hwViewport;
    __GLViewport& vp = gc->hwViewport;
    vp.xScale = halfWidth;
    vp.xOffset = halfWidth;
    // The negative scale turns y over: with halfHeight 240, clip y 1 lands on 0 and -1 on 480.
    vp.yScale = -halfHeight;
    vp.yOffset = halfHeight;
    vp.zScale = 0.5f;
    vp.zOffset = 0.5f;
}

void HwLayerFixture::SetRoom(GLuint bytes) {
    auto* memoryEnd = reinterpret_cast<GLubyte*>(buffer_.data() + buffer_.size());
    gc->dmaBuffer.end = gc->dmaBuffer.cur + bytes;
    if (gc->dmaBuffer.end > memoryEnd) {
        ADD_FAILURE() << "room past the fixture's buffer";
        gc->dmaBuffer.end = memoryEnd;
    }
}

bool HwLayerFixture::Discarding() const {
    const auto* begin = reinterpret_cast<const GLubyte*>(buffer_.data());
    const GLubyte* cur = gc->dmaBuffer.cur;
    // A cursor exactly at the end still counts as inside, since a full buffer leaves it there.
    return cur < begin || cur > begin + buffer_.size() * 4;
}

std::vector<GLuint> HwLayerFixture::WordsFromMark(size_t count) const {
    const auto* begin = reinterpret_cast<const GLubyte*>(buffer_.data());
    const size_t first = (mark_ - begin) / 4;
    count = std::min(count, buffer_.size() - first);
    return {buffer_.begin() + first, buffer_.begin() + first + count};
}

} // namespace kvxtest
