// The accumulation buffer on a 5-6-5 colour buffer without alpha bits: the channel values of
// LOAD, ADD, MULT and the clear, RETURN back into the colour buffer, saturation instead of
// wrapping, and glAccum's errors and render modes. Channels are read straight from the record's
// memory (rows bottom-up, four int16 per pixel).
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "tests/icd/swrast/swrast_fixture.h"

namespace {

using Channels = std::array<GLshort, 4>;

class SwAccum : public kvxtest::SwBufferFixture {
protected:
    void SetUp() override {
        SwBufferFixture::SetUp();
        kvxtest::ContextFormat format;
        format.accumBits = 64;
        Build(format);
        __GLSwBuffer& a = gc->accumBuffer.buffer;
        accum_.assign(SIZE_T(kStridePixels * kHeight * 8), 0);
        a.base = accum_.data();
        a.width = kWidth;
        a.height = kHeight;
        a.stride = kStridePixels;
        gc->enables.dither = GL_FALSE;
    }

    Channels At(GLint x, GLint y) const {
        Channels c;
        std::memcpy(c.data(), &accum_[SIZE_T((y * kStridePixels + x) * 8)], 8);
        return c;
    }
    void Set(GLint x, GLint y, const Channels& c) {
        std::memcpy(&accum_[SIZE_T((y * kStridePixels + x) * 8)], c.data(), 8);
    }
    void FillAccum(const Channels& c) {
        for (GLint y = 0; y < kHeight; ++y) {
            for (GLint x = 0; x < kWidth; ++x) {
                Set(x, y, c);
            }
        }
    }
    // 5-6-5: red at 11, green at 5.
    static GLuint Rgb565(GLuint r, GLuint g, GLuint b) { return r << 11 | g << 5 | b; }

    std::vector<GLubyte> accum_;
};

TEST_F(SwAccum, ChannelValuesOfTheOperations) {
    __glImmClearAccum(-2.0f, 0.5f, 3.0f, -1.0f);
    EXPECT_EQ(gc->accumClearValue[0], -1.0f);
    EXPECT_EQ(gc->accumClearValue[1], 0.5f);
    EXPECT_EQ(gc->accumClearValue[2], 1.0f);
    EXPECT_EQ(gc->accumClearValue[3], -1.0f);
    __glImmClear(GL_ACCUM_BUFFER_BIT);
    EXPECT_EQ(At(3, 2), (Channels{-32767, 16383, 32767, -32766}));

    // LOAD of full red, half green; RETURN writes it back.
    const __GLSwBuffer& front = gc->frontBuffer->buffer;
    Fill(&front, Rgb565(31, 32, 0));
    __glImmAccum(GL_LOAD, 1.0f);
    EXPECT_EQ(At(0, 0), (Channels{32767, 16643, 0, 32766}));
    Fill(&front, 0);
    __glImmAccum(GL_RETURN, 1.0f);
    EXPECT_EQ(Pixel(&front, 7, 5), Rgb565(31, 32, 0));
    EXPECT_EQ(Pixel(&front, 0, 0), Rgb565(31, 32, 0));

    // ADD: one increment per channel, by the single-precision scales.
    FillAccum({0, 0, 0, 0});
    __glImmAccum(GL_ADD, 0.5f);
    EXPECT_EQ(At(5, 4), (Channels{16384, 16383, 16384, 16383}));

    // MULT scales and truncates toward zero; zero (either sign) clears.
    FillAccum({1001, -1001, 3, -3});
    __glImmAccum(GL_MULT, 0.5f);
    EXPECT_EQ(At(1, 1), (Channels{500, -500, 1, -1}));
    __glImmAccum(GL_MULT, -0.0f);
    EXPECT_EQ(At(1, 1), (Channels{0, 0, 0, 0}));
    EXPECT_EQ(TakeError(), GLenum(GL_NO_ERROR));
}

// Accumulating past the range keeps the brightest value: four times half of white returns white
// (wrapping would turn 65532 into -4, black); values that do not fit and not-a-number hold too.
TEST_F(SwAccum, ChannelsSaturate) {
    const __GLSwBuffer& front = gc->frontBuffer->buffer;
    Fill(&front, Rgb565(31, 63, 31));
    __glImmAccum(GL_LOAD, 0.5f);
    for (int i = 0; i < 3; ++i) {
        __glImmAccum(GL_ACCUM, 0.5f);
    }
    EXPECT_EQ(At(2, 2), (Channels{32767, 32767, 32767, 32767}));
    Fill(&front, 0);
    __glImmAccum(GL_RETURN, 1.0f);
    EXPECT_EQ(Pixel(&front, 2, 2), Rgb565(31, 63, 31));

    struct Case {
        GLenum op;
        GLfloat value;
        Channels before, after;
    };
    const Case cases[] = {
        {GL_MULT, 4.0f, {20000, -20000, 5, 0}, {32767, -32768, 20, 0}},
        {GL_MULT, NAN, {20000, -20000, 5, 0}, {0, 0, 0, 0}},
        {GL_ADD, -2.0f, {-100, 0, 100, 30000}, {-32768, -32768, -32768, -32768}},
        {GL_ADD, 1e30f, {-100, 0, 100, 30000}, {32767, 32767, 32767, 32767}},
        {GL_ADD, NAN, {-100, 0, 100, 30000}, {-100, 0, 100, 30000}},
        {GL_ACCUM, -1e30f, {-100, 0, 100, 30000}, {-32768, -32768, -32768, -32768}},
        {GL_ACCUM, NAN, {-100, 0, 100, 30000}, {-100, 0, 100, 30000}},
        {GL_LOAD, NAN, {-100, 0, 100, 30000}, {0, 0, 0, 0}},
    };
    Fill(&front, Rgb565(31, 63, 31));
    for (const Case& c : cases) {
        FillAccum(c.before);
        __glImmAccum(c.op, c.value);
        EXPECT_EQ(At(4, 3), c.after) << std::hex << c.op << std::dec << " " << c.value;
    }
}

// RETURN stores unblended colours through the colour store and leaves BLEND on; the operations
// keep to the clip box.
TEST_F(SwAccum, ReturnIsUnblendedAndKeepsToTheClipBox) {
    const __GLSwBuffer& front = gc->frontBuffer->buffer;
    Fill(&front, Rgb565(0, 0, 31));
    FillAccum({32767, 0, 0, 32767});
    __glImmEnable(GL_BLEND);
    __glImmBlendFunc(GL_ONE, GL_ONE);
    __glImmEnable(GL_SCISSOR_TEST);
    __glImmScissor(2, 1, 3, 2);
    __glImmAccum(GL_RETURN, 1.0f);
    EXPECT_EQ(Pixel(&front, 2, 1), Rgb565(31, 0, 0)) << "not blended over the blue";
    EXPECT_EQ(Pixel(&front, 4, 2), Rgb565(31, 0, 0));
    EXPECT_EQ(Pixel(&front, 5, 2), Rgb565(0, 0, 31)) << "right of the box";
    EXPECT_EQ(Pixel(&front, 2, 3), Rgb565(0, 0, 31)) << "above the box";
    EXPECT_TRUE(__glImmIsEnabled(GL_BLEND));

    __glImmAccum(GL_MULT, 0.0f);
    EXPECT_EQ(At(3, 2), (Channels{0, 0, 0, 0}));
    EXPECT_EQ(At(1, 1), (Channels{32767, 0, 0, 32767})) << "left of the box";
}

TEST_F(SwAccum, ErrorsAndRenderModes) {
    FillAccum({7, 7, 7, 7});
    __glImmAccum(0x1234, 1.0f);
    EXPECT_EQ(TakeError(), GLenum(GL_INVALID_ENUM));
    GLuint names[4];
    __glImmSelectBuffer(4, names);
    __glImmRenderMode(GL_SELECT);
    __glImmAccum(GL_MULT, 0.0f);
    EXPECT_EQ(TakeError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(At(0, 0), (Channels{7, 7, 7, 7})) << "selection draws nothing";
    __glImmRenderMode(GL_RENDER);
    EnterBeginEnd();
    __glImmAccum(GL_MULT, 0.0f);
    LeaveBeginEnd();
    EXPECT_EQ(TakeError(), GLenum(GL_INVALID_OPERATION));
    EXPECT_EQ(At(0, 0), (Channels{7, 7, 7, 7}));

    // Without an accumulation buffer an unknown op is still an invalid operation.
    kvxtest::ContextFormat format;
    Build(format);
    __glImmAccum(0x1234, 1.0f);
    EXPECT_EQ(TakeError(), GLenum(GL_INVALID_OPERATION));
}

} // namespace
