// The stippled-line render procedures and the stipple texture, by the bytes they write into a
// sentinel-filled DMA buffer and the state they leave: the texels by pattern and repeat factor,
// the far end's s, the vertex order on the whole and the clipped path, the texture and alpha-test
// state after a draw, and the application's texture names and bindings left alone.
#include <gtest/gtest.h>

#include "icd/glstate/glstate.h"
#include "icd/spine/immediate.h"
#include "icd/spine/spine.h"
#include "tests/icd/hwpoints/stream.h"

namespace kvxtest::pointline {
namespace {

class HwStipple : public PrimitiveFixture {
protected:
    void SetUp() override {
        PrimitiveFixture::SetUp();
        gc->lineClipProc = RecordingLineClip;
        ClipCalls().clear();
        ClipMisses() = false;
    }
    void Build(GLint factor, GLushort pattern) {
        gc->line.lineStippleFactor = factor;
        gc->line.lineStipplePattern = pattern;
        __glHwBuildLineStippleTexture(gc);
        ASSERT_NE(hw->stippleTexture, nullptr);
    }
    // The alpha of every texel of the stipple texture, 0 or 255.
    std::vector<int> TexelAlphas() {
        const __GLTextureLevel& level = hw->stippleTexture->state.levels[0];
        std::vector<int> alphas;
        for (GLint k = 0; k < level.width; ++k) {
            GLfloat rgba[4];
            level.fetchTexel(gc, level.image + k * level.bytesPerTexel, rgba);
            alphas.push_back(rgba[3] > 0.5f ? 255 : 0);
        }
        return alphas;
    }
    std::vector<Packet> DrawPackets(void (*proc)(__GLContext*)) {
        proc(gc);
        return Packets(ParseStream(Words()));
    }
};

TEST_F(HwStipple, TheTexelsSpreadEachPatternBitOverAPowerOfTwo) {
    struct Case {
        GLint factor;
        GLushort pattern;
        GLint width;
        GLint perBit;
    };
    const Case cases[] = {{1, 0x00FF, 16, 1},
                          {3, 0x00FF, 32, 2},
                          {4, 0x8001, 64, 4},
                          {100, 0x00FF, 1024, 64},
                          {256, 0x5555, 1024, 64}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.factor);
        Build(c.factor, c.pattern);
        const std::vector<int> alphas = TexelAlphas();
        ASSERT_EQ(GLint(alphas.size()), c.width);
        for (GLint k = 0; k < c.width; ++k) {
            const int expected = (c.pattern >> (k / c.perBit) & 1) != 0 ? 255 : 0;
            ASSERT_EQ(alphas[std::size_t(k)], expected) << "texel " << k;
        }
        EXPECT_EQ(hw->stippleTexture->state.minFilter, GLenum(GL_NEAREST));
        EXPECT_EQ(hw->stippleTexture->state.wrapS, GLenum(GL_REPEAT));
    }
}

// s at the far end is the length along the major axis over 16 x factor: one pattern bit per
// factor pixels, so a factor-3 pattern repeats every 48 pixels.
TEST_F(HwStipple, TheFarEndsSCountsPixelsAlongTheMajorAxis) {
    struct Case {
        GLint factor;
        VertexInput p0, p1;
        GLfloat s;
    };
    const Case cases[] = {
        {1, {.x = 10, .y = 5}, {.x = 20, .y = 5}, 10.0f / 16},
        {1, {.x = 10, .y = 5}, {.x = 15, .y = 35}, 30.0f / 16},
        {3, {.x = 0, .y = 5}, {.x = 48, .y = 5}, 1.0f},
        {128, {.x = 0, .y = 0}, {.x = 0, .y = 2048}, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.s);
        Build(c.factor, 0x0F0F);
        SetBatch({c.p0, c.p1});
        const auto packets = DrawPackets(__glHwRenderLinesStipple);
        ASSERT_EQ(packets.size(), 1u);
        ASSERT_EQ(packets[0].vertices.size(), 2u);
        const kvx::HwVertex& far = packets[0].vertices[0];
        const kvx::HwVertex& near = packets[0].vertices[1];
        EXPECT_EQ(far.x, c.p1.x) << "the second end first";
        EXPECT_FLOAT_EQ(far.s, c.s);
        EXPECT_EQ(near.s, 0.0f);
        EXPECT_EQ(far.t, 0.0f);
        EXPECT_EQ(near.rhw, 1.0f);
        EXPECT_EQ(far.rhw, 1.0f);
        EXPECT_EQ(near.z, c.p0.z);
    }
}

TEST_F(HwStipple, FewerThanTwoVerticesWriteAndBuildNothing) {
    SetBatch({{.x = 1}});
    __glHwRenderLinesStipple(gc);
    gc->primitiveMode = GL_LINE_STRIP;
    __glHwRenderLineStripStipple(gc);
    EXPECT_TRUE(Words().empty());
    EXPECT_EQ(hw->stippleTexture, nullptr);
}

// The provoking end (the second) is written first with the far s on both paths, so flat shading
// takes its colour, and a loop writes P1 P0, P2 P1, P0 P2.
TEST_F(HwStipple, ALoopWritesTheProvokingEndFirstOnBothPaths) {
    Build(1, 0x0F0F);
    gc->primitiveMode = GL_LINE_LOOP;
    for (GLuint clip : {0u, GLuint(__GL_CLIP_RIGHT)}) {
        SCOPED_TRACE(clip);
        SetBatch({{.x = 0, .y = 0, .r = 1}, {.x = 10, .y = 0, .r = 2}, {.x = 0, .y = 10, .r = 3}});
        if (clip != 0) {
            gc->clipCodeOr = clip; // the batch touches a plane, every vertex lies inside
        }
        const auto packets = DrawPackets(__glHwRenderLineStripStipple);
        std::vector<kvx::HwVertex> v;
        for (const Packet& p : packets) {
            v.insert(v.end(), p.vertices.begin(), p.vertices.end());
        }
        EXPECT_EQ(packets.size(), clip == 0 ? 1u : 3u);
        ASSERT_EQ(v.size(), 6u);
        const int reds[6] = {2, 1, 3, 2, 1, 3};
        for (int k = 0; k < 6; ++k) {
            EXPECT_EQ(v[std::size_t(k)].red, reds[k]) << k;
            EXPECT_EQ(v[std::size_t(k)].s == 0.0f, k % 2 == 1) << k;
        }
    }
}

TEST_F(HwStipple, ACrossingPairIsCutOnCopies) {
    Build(2, 0x0F0F);
    SetBatch({{.x = 0.5f, .y = 0}, {.x = 3, .y = 0, .clipCode = __GL_CLIP_RIGHT}});
    const __GLVertex before = gc->vertices[1];
    const auto packets = DrawPackets(__glHwRenderLinesStipple);
    ASSERT_EQ(ClipCalls().size(), 1u);
    EXPECT_NE(ClipCalls()[0].second, &gc->vertices[1]);
    EXPECT_EQ(std::memcmp(&before, &gc->vertices[1], sizeof before), 0);
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0].vertices[0].x, 1.0f);            // cut onto x = w
    EXPECT_FLOAT_EQ(packets[0].vertices[0].s, 0.5f / 32); // 0.5 pixels long after the cut
}

// After a stippled draw the texturing state, texture in use, environment, 1D binding and alpha
// test are as before, so a textured primitive drawn next is textured.
TEST_F(HwStipple, TheApplicationsTexturingAndAlphaTestComeBack) {
    __GLTextureState* appTexture = &gc->boundObject[1]->state;
    gc->texturingActive = GL_TRUE;
    gc->currentTexture = appTexture;
    gc->texEnv.mode = GL_REPLACE;
    __GLTextureObject* bound1D = gc->boundObject[0];
    hw->shadow.alphaTest = kvx::Reg3D(kvx::k3DRegAlphaTest, 1);
    hw->shadow.alphaFunc = kvx::Reg3D(kvx::k3DRegAlphaFunc, 3);
    hw->shadow.alphaRef = kvx::Reg3D(kvx::k3DRegAlphaRef, 0x40);
    Build(1, 0x0F0F);
    Fill();
    SetBatch({{.x = 0}, {.x = 5}});
    __glHwRenderLinesStipple(gc);
    const std::vector<GLuint> words = RegisterWords(ParseStream(Words()));
    EXPECT_TRUE(gc->texturingActive);
    EXPECT_EQ(gc->currentTexture, appTexture);
    EXPECT_EQ(gc->texEnv.mode, GLenum(GL_REPLACE));
    EXPECT_EQ(gc->boundObject[0], bound1D);
    ASSERT_GE(words.size(), 3u);
    const std::vector<GLuint> tail(words.end() - 3, words.end());
    EXPECT_EQ(tail, (std::vector<GLuint>{kvx::Reg3D(kvx::k3DRegAlphaTest, 1),
                                         kvx::Reg3D(kvx::k3DRegAlphaFunc, 3),
                                         kvx::Reg3D(kvx::k3DRegAlphaRef, 0x40)}));
    EXPECT_NE(std::find(words.begin(), words.end(), kvx::Reg3D(kvx::k3DRegAlphaFunc, 5)),
              words.end());
    EXPECT_EQ(hw->mirrors.texturing, 1u) << "the chip's texturing is on again";
}

// Building, using and replacing the stipple texture never touches a name, a binding or an error
// of the application.
TEST_F(HwStipple, TheStippleTextureLivesOutsideTheApplicationsNames) {
    GLuint name = 0;
    __glImmGenTextures(1, &name);
    __glImmBindTexture(GL_TEXTURE_1D, name);
    __GLTextureObject* bound = gc->boundObject[0];
    Build(1, 0x00FF);
    Build(2, 0x0F0F);
    SetBatch({{.x = 0}, {.x = 5}});
    __glHwRenderLinesStipple(gc);
    EXPECT_EQ(gc->boundObject[0], bound);
    EXPECT_EQ(__glImmGetError(), GLenum(GL_NO_ERROR));
    GLuint next = 0;
    __glImmGenTextures(1, &next);
    EXPECT_EQ(next, name + 1);
    __glImmDeleteTextures(1, &name);
    EXPECT_EQ(__glImmGetError(), GLenum(GL_NO_ERROR));
    EXPECT_NE(hw->stippleTexture, nullptr);
}

} // namespace
} // namespace kvxtest::pointline
