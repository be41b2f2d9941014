// The hardware vertex writer and the room it writes in: the colour-byte conversion, the fields
// each GL_TRIANGLES member writes into a sentinel-filled buffer (and the ones it leaves), the
// first-vertex mark, and the space rule of __glHwReserve at the edge of the room, after a flush
// that finds no buffer and with a buffer too small for the packet.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <string>

#include "icd/hwtris/hwtris.h"
#include "icd/hwtris/hwvertex.h"
#include "tests/icd/support/hw_layer_fixture.h"

namespace kvxtest {
namespace {

constexpr GLuint kSentinel = 0xA5A5A5A5;

// Rounding to nearest with ties to even, then saturation to 0..255, NaN giving 0: the expected
// bytes worked out by hand from that rule.
TEST(HwColorByte, RoundsToNearestEvenAndSaturates) {
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        float value;
        int expected;
    } cases[] = {
        {0.4f, 0},     {0.5f, 0},          {1.5f, 2},         {254.5f, 254},   {255.4f, 255},
        {255.5f, 255}, {300.0f, 255},      {-0.4f, 0},        {-100000.0f, 0}, {134217728.0f, 255},
        {1e9f, 255},   {std::nanf(""), 0}, {inf, 255},        {-inf, 0},       {2.5f, 2},
        {253.5f, 254}, {-0.0f, 0},         {127.49999f, 127},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(int(__glHwColorByte(c.value)), c.expected) << c.value;
        // The colour word: the value in each channel in turn, the others 1, 2, 3 (0xAARRGGBB).
        for (int channel = 0; channel < 4; ++channel) {
            GLfloat rgba[4] = {1.0f, 2.0f, 3.0f, 4.0f};
            rgba[channel] = c.value;
            const int shift[4] = {16, 8, 0, 24};
            GLuint expected = 0x04010203u & ~(0xFFu << shift[channel]);
            expected |= GLuint(c.expected) << shift[channel];
            EXPECT_EQ(__glHwColorWord(rgba), expected) << c.value << " in channel " << channel;
        }
    }
}

class HwVertexWriter : public HwLayerFixture {
protected:
    void SetUp() override {
        HwLayerFixture::SetUp();
        CreateHwContext();
        UseWindowViewport(320.0f, 240.0f);
        gc->projectiveTexCoord = GL_FALSE;
        gc->clipCodeOr = 0;
        FillBuffer(kSentinel);
    }

    // Three inside vertices: c (the third) lands at window x 100.0 exactly.
    void Triangle() {
        __GLVertex* v = gc->vertices;
        for (int i = 0; i < 3; ++i) {
            v[i] = {};
            v[i].w = 2.0f;
            v[i].y = 0.5f * float(i);
            v[i].z = 0.25f;
            v[i].r = 10.0f * float(i + 1);
            v[i].g = 20.0f;
            v[i].b = 30.0f;
            v[i].a = 255.0f;
            v[i].s = 0.125f;
            v[i].t = 0.75f;
            v[i].q = 1.0f;
            v[i].fog = 100.0f;
        }
        v[0].x = -1.0f;                   // 160
        v[1].x = 1.0f;                    // 480 (counter-clockwise, front-facing)
        v[2].x = (100.0f - 320.0f) / 160; // 100 = -1.375 x 0.5 x 320 + 320
        gc->renderFirst = v;
        gc->renderCount = 3;
    }
};

// Which words and bytes each member writes, from the member table of the GL_TRIANGLES family:
// z with Depth; rhw, s, t with Tex, TwoSided, Projective; the fog byte with Fog, TwoSided,
// Projective. Bytes 20-22 never.
TEST_F(HwVertexWriter, EachMemberWritesItsFieldsAndLeavesEveryOtherByte) {
    for (size_t m = 0; m < __glHwRenderTrianglesProcs.size(); ++m) {
        const std::string name = __glHwRenderTrianglesProcs[m].name;
        SCOPED_TRACE(name);
        auto has = [&name](const char* word) { return name.find(word) != std::string::npos; };
        const bool z = has("Depth");
        const bool tex = has("Tex") || has("TwoSided") || has("Projective");
        const bool fog = has("Fog") || has("TwoSided") || has("Projective");
        Triangle();
        FillBuffer(kSentinel);
        __glHwRenderTrianglesProcs[m].proc(gc);
        const std::vector<GLuint> w = TakeWords();
        ASSERT_EQ(w.size(), 26u);
        EXPECT_EQ(w[0], 24u);
        EXPECT_EQ(w[1], 0u);
        for (int i = 0; i < 3; ++i) {
            const GLuint* v = &w[2 + 8 * i];
            EXPECT_EQ(v[2] == kSentinel, !z) << "z of vertex " << i;
            EXPECT_EQ(v[3] == kSentinel, !tex) << "rhw of vertex " << i;
            EXPECT_EQ(v[6] == kSentinel, !tex) << "s of vertex " << i;
            EXPECT_EQ(v[7] == kSentinel, !tex) << "t of vertex " << i;
            EXPECT_EQ(v[5] & 0x00FFFFFF, kSentinel & 0x00FFFFFF) << "bytes 20-22 of vertex " << i;
            EXPECT_EQ((v[5] >> 24) == (kSentinel >> 24), !fog) << "fog of vertex " << i;
            if (fog) {
                EXPECT_EQ(v[5] >> 24, 100u);
            }
            if (tex) {
                EXPECT_EQ(std::bit_cast<float>(v[3]), 0.5f); // 1 / w; q / w with q = 1
                EXPECT_EQ(std::bit_cast<float>(v[6]), 0.125f);
                EXPECT_EQ(std::bit_cast<float>(v[7]), 0.75f);
            }
            if (z) {
                EXPECT_EQ(std::bit_cast<float>(v[2]), 0.5625f); // 0.25 / 2 x 0.5 + 0.5
            }
        }
        // Written order c, a, b: colours 0xAARRGGBB with red 30, 10, 20.
        EXPECT_EQ(w[2 + 4], 0xFF1E141Eu);
        EXPECT_EQ(w[10 + 4], 0xFF0A141Eu);
        EXPECT_EQ(w[18 + 4], 0xFF14141Eu);
        // c marked: 100.0 is 0x42C80000; a and b exact (160, 480).
        EXPECT_EQ(w[2], 0x42C80007u);
        EXPECT_EQ(w[10], std::bit_cast<GLuint>(160.0f));
        EXPECT_EQ(w[18], std::bit_cast<GLuint>(480.0f));
    }
}

// The room test: allowance A and exactly A + 104 bytes left writes in place; one byte less
// flushes first, and with no display driver to hand a buffer the packet goes to the discard area.
TEST_F(HwVertexWriter, ExactRoomWritesInPlaceOneByteLessFlushesFirst) {
    for (GLuint allowance : {0u, 36u}) {
        for (GLuint less : {0u, 1u}) {
            SCOPED_TRACE(testing::Message() << "allowance " << allowance << " less " << less);
            CreateHwContext();
            gc->viewport = &gc->hwViewport;
            gc->dmaBuffer.cur += 512; // past the state block: a flush dispatches
            TakeWords();
            FillBuffer(kSentinel);
            hw->expansionAllowance = allowance;
            SetRoom(allowance + 104 - less);
            Triangle();
            __glHwRenderTrianglesProcs[0].proc(gc);
            if (less == 0) {
                EXPECT_FALSE(Discarding());
                const std::vector<GLuint> w = TakeWords();
                ASSERT_EQ(w.size(), 26u);
                EXPECT_EQ(w[0], 24u);
            } else {
                EXPECT_TRUE(Discarding());
                for (GLuint word : WordsFromMark(64)) {
                    ASSERT_EQ(word, kSentinel);
                }
            }
        }
    }
}

// A buffer too small for the packet even when fresh (the display driver hands out buffers from
// 332 bytes): the packet is dropped into the discard area, the cursor stays, and nothing is
// written past the buffer's end.
TEST_F(HwVertexWriter, ABufferSmallerThanThePacketNeverReceivesMore) {
    gc->dmaBuffer.cur += 328; // a fresh buffer: nothing but the state block
    TakeWords();
    FillBuffer(kSentinel);
    SetRoom(4);
    for (int i = 0; i < 72; ++i) {
        gc->vertices[i] = {};
        gc->vertices[i].w = 1.0f;
    }
    gc->renderFirst = gc->vertices;
    gc->renderCount = 72;
    GLubyte* const cur = gc->dmaBuffer.cur;
    __glHwRenderTrianglesProcs[5].proc(gc);
    EXPECT_EQ(gc->dmaBuffer.cur, cur);
    for (GLuint word : WordsFromMark(2312 / 4)) {
        ASSERT_EQ(word, kSentinel);
    }
    // A register word still fits and goes in.
    __glHwWriteWord(gc, 0x12345678);
    EXPECT_EQ(TakeWords(), std::vector<GLuint>{0x12345678});
}

} // namespace
} // namespace kvxtest
