// Textured and fogged spans at record level: the clip stage carries s, t, q and fog with the span
// start, the general stores texture (s/q, t/q with the pixel's level of detail) and fog each pixel,
// and the textured alpha stage tests the textured alpha first and hands on only the passing pixels
// with their colours. Texture, level of detail, fog and the later stages are recorded.
#include <gtest/gtest.h>

#include <vector>

#include "icd/swrast/swrast.h"
#include "tests/icd/swrast/swrast_fixture.h"

namespace kvxtest {
namespace {

struct Call {
    GLfloat a, b, c;
};
std::vector<Call>& TextureCalls() {
    static std::vector<Call> calls;
    return calls;
}
std::vector<Call>& LodCalls() {
    static std::vector<Call> calls;
    return calls;
}
std::vector<GLfloat>& FogCalls() {
    static std::vector<GLfloat> calls;
    return calls;
}
std::vector<__GLFragment>& Stored() {
    static std::vector<__GLFragment> stored;
    return stored;
}
struct StageCall {
    __GLFragment span;
    GLint count;
    std::vector<GLuint> masks;
    std::vector<GLfloat> alphas; // the colours handed on with the span, alpha of each pixel
};
std::vector<StageCall>& StageCalls() {
    static std::vector<StageCall> calls;
    return calls;
}

// The texture gives red = s x 10 and alpha = t x 255; the level of detail answers q x w.
void RecordTexture(__GLContext*, __GLFragment* f, GLfloat s, GLfloat t, GLfloat rho2) {
    TextureCalls().push_back({s, t, rho2});
    f->red = s * 10.0f;
    f->alpha = t * 255.0f;
}
GLfloat RecordLod(__GLContext*, const __GLShade*, GLfloat sw, GLfloat tw, GLfloat qw) {
    LodCalls().push_back({sw, tw, qw});
    return qw;
}
void RecordFog(__GLContext*, __GLFragment* f, GLfloat fog) {
    FogCalls().push_back(fog);
    f->blue = fog;
}
void RecordStore(__GLSwColorBuffer*, const __GLFragment* f) {
    Stored().push_back(*f);
}
void Record(const __GLFragment* span, const __GLShade* shade, GLint count, const GLuint* masks) {
    StageCall call{*span, count, {}, {}};
    if (masks != nullptr) {
        call.masks.assign(masks, masks + (count + 31) / 32);
    }
    if (shade->spanColors != nullptr) {
        for (GLint i = 0; i < count; ++i) {
            call.alphas.push_back(shade->spanColors[i][3]);
        }
    }
    StageCalls().push_back(call);
}
void RecordStage(__GLSwColorBuffer*, __GLFragment* span, __GLShade* shade, GLint count) {
    Record(span, shade, count, nullptr);
}
void RecordMaskedStage(__GLSwColorBuffer*, __GLFragment* span, __GLShade* shade, GLint count,
                       GLuint* masks) {
    Record(span, shade, count, masks);
}

class SwTexturedSpans : public SwBufferFixture {
protected:
    void SetUp() override {
        SwBufferFixture::SetUp();
        Build({});
        TextureCalls().clear();
        LodCalls().clear();
        FogCalls().clear();
        Stored().clear();
        StageCalls().clear();
        gc->texturingActive = GL_TRUE;
        gc->textureProc = RecordTexture;
        gc->texLodPolygonProc = RecordLod;
        gc->enables.fog = GL_TRUE;
        gc->fogSpanProc = RecordFog;
        shade_.texture = GL_TRUE;
        shade_.fog = GL_TRUE;
        shade_.dstqdx[0] = 0.5f;
        shade_.dstqdx[1] = 0.25f;
        shade_.dstqdx[2] = 1.0f;
        shade_.dfogdx = 2.0f;
        span_.y = 2;
        span_.red = 7.0f;
        span_.s = 1.0f;
        span_.t = 0.5f;
        span_.q = 1.0f;
        span_.fog = 3.0f;
    }

    __GLShade shade_{};
    __GLFragment span_{};
};

TEST_F(SwTexturedSpans, TheClipStageCarriesTextureAndFogWithTheStartAndRestoresThem) {
    gc->spanStages[0] = RecordStage;
    span_.x = -10;
    const __GLFragment before = span_;
    __glSwClipSpan(gc->drawBufferRecord, &span_, &shade_, 20);
    ASSERT_EQ(StageCalls().size(), 1u);
    const __GLFragment& cut = StageCalls()[0].span;
    EXPECT_EQ(cut.x, 0);
    EXPECT_EQ(StageCalls()[0].count, kWidth);
    EXPECT_EQ(cut.s, 1.0f + 10 * 0.5f);
    EXPECT_EQ(cut.t, 0.5f + 10 * 0.25f);
    EXPECT_EQ(cut.q, 1.0f + 10 * 1.0f);
    EXPECT_EQ(cut.fog, 3.0f + 10 * 2.0f);
    EXPECT_EQ(span_.x, before.x);
    EXPECT_EQ(span_.s, before.s);
    EXPECT_EQ(span_.t, before.t);
    EXPECT_EQ(span_.q, before.q);
    EXPECT_EQ(span_.fog, before.fog);
}

// Each pixel: the level of detail from s x w, t x w, q x w, the texture at their quotients, then
// fog of the running value; the masked form does the same for the pixels whose bit is set while
// stepping every pixel.
TEST_F(SwTexturedSpans, TheGeneralStoresTextureAndFogEveryPixel) {
    gc->drawBufferRecord->store = RecordStore;
    for (const bool masked : {false, true}) {
        SCOPED_TRACE(masked ? "masked" : "plain");
        TextureCalls().clear();
        LodCalls().clear();
        FogCalls().clear();
        Stored().clear();
        span_.x = 1;
        GLuint masks[1] = {0xA0000000u}; // pixels 0 and 2
        if (masked) {
            __glSwStoreMaskedSpanGeneral(gc->drawBufferRecord, &span_, &shade_, 3, masks);
        } else {
            __glSwStoreSpanGeneral(gc->drawBufferRecord, &span_, &shade_, 3);
        }
        const std::vector<GLint> pixels =
            masked ? std::vector<GLint>{0, 2} : std::vector<GLint>{0, 1, 2};
        ASSERT_EQ(Stored().size(), pixels.size());
        ASSERT_EQ(TextureCalls().size(), pixels.size());
        for (size_t k = 0; k < pixels.size(); ++k) {
            const GLfloat i = GLfloat(pixels[k]);
            const GLfloat sw = 1.0f + 0.5f * i, tw = 0.5f + 0.25f * i, qw = 1.0f + i;
            EXPECT_EQ(LodCalls()[k].c, qw);
            EXPECT_FLOAT_EQ(TextureCalls()[k].a, sw / qw);
            EXPECT_FLOAT_EQ(TextureCalls()[k].b, tw / qw);
            EXPECT_EQ(TextureCalls()[k].c, qw); // the level of detail handed on
            EXPECT_EQ(FogCalls()[k], 3.0f + 2.0f * i);
            EXPECT_EQ(Stored()[k].x, 1 + pixels[k]);
            EXPECT_FLOAT_EQ(Stored()[k].red, 10.0f * sw / qw);
            EXPECT_EQ(Stored()[k].blue, 3.0f + 2.0f * i);
        }
    }
    // q x w of exactly 0 samples at (0, 0).
    TextureCalls().clear();
    span_.q = 0.0f;
    shade_.dstqdx[2] = 0.0f;
    __glSwStoreSpanGeneral(gc->drawBufferRecord, &span_, &shade_, 1);
    ASSERT_EQ(TextureCalls().size(), 1u);
    EXPECT_EQ(TextureCalls()[0].a, 0.0f);
    EXPECT_EQ(TextureCalls()[0].b, 0.0f);
}

// Alpha GREATER 0.5 on the textured alpha (t x 255 with t stepping 0.25 from 0 over q = 1):
// pixels 0..2 fail, 3.. pass; the next stage gets the passing pixels as mask words, with the
// colours worked out, and no texturing happens again in the store.
TEST_F(SwTexturedSpans, TheTexturedAlphaStageHandsOnOnlyThePassingPixels) {
    gc->colorBuffer.alphaFunc = GL_GREATER;
    gc->colorBuffer.alphaRef = 0.5f;
    __glSwBuildAlphaTestTable(gc);
    gc->spanStages[1] = RecordStage;
    gc->maskedSpanStages[1] = RecordMaskedStage;
    shade_.dstqdx[2] = 0.0f;
    span_.t = 0.0f;
    __glSwTextureAlphaTestSpan(gc->drawBufferRecord, &span_, &shade_, 6);
    ASSERT_EQ(StageCalls().size(), 1u);
    ASSERT_EQ(StageCalls()[0].masks.size(), 1u);
    EXPECT_EQ(StageCalls()[0].masks[0], 0x1C000000u); // pixels 3, 4, 5
    ASSERT_EQ(StageCalls()[0].alphas.size(), 6u);
    EXPECT_EQ(StageCalls()[0].alphas[4], 255.0f);
    EXPECT_EQ(TextureCalls().size(), 6u);
    EXPECT_EQ(shade_.spanColors, nullptr) << "the colours are handed on only while the stage runs";

    // All passing: the plain successor; none: nothing at all.
    StageCalls().clear();
    span_.t = 0.75f;
    shade_.dstqdx[1] = 0.0f;
    __glSwTextureAlphaTestSpan(gc->drawBufferRecord, &span_, &shade_, 6);
    ASSERT_EQ(StageCalls().size(), 1u);
    EXPECT_TRUE(StageCalls()[0].masks.empty());
    StageCalls().clear();
    span_.t = 0.25f;
    __glSwTextureAlphaTestSpan(gc->drawBufferRecord, &span_, &shade_, 6);
    EXPECT_TRUE(StageCalls().empty());

    // The general store behind it takes the kept colours instead of texturing again.
    gc->drawBufferRecord->store = RecordStore;
    gc->spanStages[1] = gc->drawBufferRecord->spanStore = __glSwStoreSpanGeneral;
    TextureCalls().clear();
    span_.t = 0.75f;
    __glSwTextureAlphaTestSpan(gc->drawBufferRecord, &span_, &shade_, 4);
    EXPECT_EQ(TextureCalls().size(), 4u);
    ASSERT_EQ(Stored().size(), 4u);
    EXPECT_FLOAT_EQ(Stored()[2].red, 10.0f * 2.0f); // s x w 1 + 2 x 0.5 over q 1
    EXPECT_FLOAT_EQ(Stored()[2].alpha, 0.75f * 255.0f);
}

} // namespace
} // namespace kvxtest
