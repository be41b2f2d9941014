// The span procedures of the common texturing states against the general path: the same spans
// (affine and perspective, magnified and minified over every level, coordinates far outside the
// texture, on texel centres, plain and masked) textured by the texture's span procedure and by the
// general store give the same colours to the bit, and stored by the textured store and by the
// general store the same pixels. The picker gives a span procedure only to the states it covers.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "icd/glstate/glstate.h"
#include "icd/swrast/swrast.h"
#include "tests/icd/swrast/swrast_fixture.h"

namespace kvxtest {
namespace {

std::vector<__GLFragment>& Stored() {
    static std::vector<__GLFragment> stored;
    return stored;
}
void RecordStore(__GLSwColorBuffer*, const __GLFragment* f) {
    Stored().push_back(*f);
}

class SwTexSpanProcs : public SwBufferFixture {
protected:
    static constexpr GLint kLevels = 5; // 16 x 16 down to 1 x 1

    void SetUp() override {
        SwBufferFixture::SetUp();
        Build({});
        gc->texturingActive = GL_TRUE;
        gc->currentTexture = &texture_;
        texture_.dimensions = 2;
        texture_.wrapS = texture_.wrapT = GL_REPEAT;
        texture_.usableLevels = kLevels;
        shade_.texture = GL_TRUE;
        shade_.smooth = GL_TRUE;
    }

    // Levels of seeded 16-bit texels in `layout`.
    void MakeLevels(GLubyte layout, GLenum baseFormat) {
        for (GLint i = 0; i < kLevels; ++i) {
            const GLint size = 16 >> i;
            images_[std::size_t(i)].resize(std::size_t(size * size));
            for (GLushort& word : images_[std::size_t(i)]) {
                word = GLushort(Next() >> 8);
            }
            __GLTextureLevel& l = texture_.levels[i];
            l = {};
            l.image = reinterpret_cast<GLubyte*>(images_[std::size_t(i)].data());
            l.width = l.height = l.innerWidth = l.innerHeight = size;
            l.innerWidthF = l.innerHeightF = GLfloat(size);
            l.log2Width = l.log2Height = kLevels - 1 - i;
            l.baseFormat = baseFormat;
            l.bytesPerTexel = l.texelStride = 2;
            l.texelLayout = layout;
            l.defined = GL_TRUE;
        }
    }

    GLuint Next() {
        seed_ = seed_ * 1664525u + 1013904223u;
        return seed_;
    }
    // A value in [lo, hi).
    GLfloat Uniform(GLfloat lo, GLfloat hi) {
        return lo + (hi - lo) * GLfloat(Next() >> 8) / 16777216.0f;
    }

    // A span start and shade: colours partly beyond the colour scale, s and t up to 4 repeats
    // away, footprints from a tenth of a texel to beyond the last level; q x w constant
    // (affine) or changing.
    void RandomSpan(bool affine) {
        span_ = {};
        span_.y = GLint(Next() % kHeight);
        span_.red = Uniform(-4.0f, 40.0f);
        span_.green = Uniform(0.0f, 70.0f);
        span_.blue = Uniform(0.0f, 31.0f);
        span_.alpha = Uniform(0.0f, 255.0f);
        span_.q = Uniform(0.5f, 2.0f);
        span_.s = Uniform(-4.0f, 4.0f) * span_.q;
        span_.t = Uniform(-4.0f, 4.0f) * span_.q;
        const GLfloat reach = (Next() & 1) != 0 ? 0.02f : 1.5f;
        for (int i = 0; i < 4; ++i) {
            shade_.dColordx[i] = Uniform(-3.0f, 3.0f);
        }
        for (int i = 0; i < 2; ++i) {
            shade_.dstqdx[i] = Uniform(-reach, reach);
            shade_.dstqdy[i] = Uniform(-reach, reach);
        }
        shade_.dstqdx[2] = affine ? 0.0f : Uniform(-0.05f, 0.05f);
        shade_.dstqdy[2] = affine ? 0.0f : Uniform(-0.05f, 0.05f);
    }

    // An affine span on texel centres: every pixel one texel of level 0, 1 or 2 further along s,
    // the rows as far along t, so that texels weigh exactly 0 or 1 and lambda is a whole number.
    void AlignedSpan() {
        RandomSpan(true);
        const GLfloat step = GLfloat(1 << (Next() % 3)) / 16.0f;
        span_.q = 1.0f;
        span_.s = (GLfloat(Next() % 16) + 0.5f) / 16.0f;
        span_.t = (GLfloat(Next() % 16) + 0.5f) / 16.0f;
        shade_.dstqdx[0] = step;
        shade_.dstqdx[1] = 0.0f;
        shade_.dstqdy[0] = 0.0f;
        shade_.dstqdy[1] = step;
    }

    __GLTextureState texture_{};
    std::array<std::vector<GLushort>, kLevels> images_;
    __GLShade shade_{};
    __GLFragment span_{};
    GLuint seed_ = 2024;
};

struct Layout {
    GLubyte layout;
    GLenum baseFormat;
    const char* name;
};

TEST_F(SwTexSpanProcs, SpanProceduresGiveTheGeneralPathsColoursAndPixels) {
    const Layout layouts[] = {{__GL_TEXEL_LAYOUT_565, GL_RGB, "5-6-5 RGB"},
                              {__GL_TEXEL_LAYOUT_4444, GL_RGBA, "4-4-4-4 RGBA"},
                              {__GL_TEXEL_LAYOUT_1555, GL_RGBA, "1-5-5-5 RGBA"}};
    const GLenum minFilters[] = {GL_NEAREST,
                                 GL_LINEAR,
                                 GL_NEAREST_MIPMAP_NEAREST,
                                 GL_LINEAR_MIPMAP_NEAREST,
                                 GL_NEAREST_MIPMAP_LINEAR,
                                 GL_LINEAR_MIPMAP_LINEAR};
    __GLSwColorBuffer* draw = gc->drawBufferRecord;
    const __GLColorBufferStoreProc store = draw->store;
    int differentPixels = 0, storedPixels = 0;
    for (const Layout& layout : layouts) {
        MakeLevels(layout.layout, layout.baseFormat);
        for (const GLenum minFilter : minFilters) {
            for (const GLenum magFilter : {GL_NEAREST, GL_LINEAR}) {
                for (const GLenum mode : {GL_MODULATE, GL_REPLACE}) {
                    texture_.minFilter = minFilter;
                    texture_.magFilter = magFilter;
                    gc->texEnv.mode = mode;
                    __glPickTextureSamplers(gc, &texture_);
                    SCOPED_TRACE(std::string(layout.name) + " min " + std::to_string(minFilter) +
                                 " mag " + std::to_string(magFilter) + " mode " +
                                 std::to_string(mode));
                    ASSERT_NE(texture_.spanProc, nullptr);
                    for (int k = 0; k < 24; ++k) {
                        if (k % 4 == 3) {
                            AlignedSpan();
                        } else {
                            RandomSpan(k % 2 == 0);
                        }
                        const bool masked = k % 3 == 2;
                        GLuint masks[1] = {Next() | 0x80000000u};
                        // The colours: the general store's recorded fragments against the span
                        // procedure's run.
                        Stored().clear();
                        draw->store = RecordStore;
                        if (masked) {
                            __glSwStoreMaskedSpanGeneral(draw, &span_, &shade_, kWidth, masks);
                        } else {
                            __glSwStoreSpanGeneral(draw, &span_, &shade_, kWidth);
                        }
                        draw->store = store;
                        const GLfloat steps[7] = {shade_.dColordx[0], shade_.dColordx[1],
                                                  shade_.dColordx[2], shade_.dColordx[3],
                                                  shade_.dstqdx[0],   shade_.dstqdx[1],
                                                  shade_.dstqdx[2]};
                        GLfloat colors[kWidth][4];
                        __GLFragment walk = span_;
                        texture_.spanProc(gc, &walk, &shade_, steps, kWidth,
                                          masked ? masks : nullptr, colors);
                        size_t n = 0;
                        for (GLint i = 0; i < kWidth; ++i) {
                            if (masked && ((masks[0] >> (31 - i)) & 1u) == 0) {
                                continue;
                            }
                            ASSERT_LT(n, Stored().size());
                            const GLfloat want[4] = {Stored()[n].red, Stored()[n].green,
                                                     Stored()[n].blue, Stored()[n].alpha};
                            EXPECT_EQ(std::memcmp(want, colors[i], sizeof(want)), 0)
                                << "span " << k << " pixel " << i << ": " << want[0] << " "
                                << want[1] << " " << want[2] << " " << want[3] << " against "
                                << colors[i][0] << " " << colors[i][1] << " " << colors[i][2] << " "
                                << colors[i][3];
                            ++n;
                        }
                        EXPECT_EQ(n, Stored().size());
                        // The run leaves the walk where the span ends.
                        GLfloat s = span_.s;
                        for (GLint i = 0; i < kWidth; ++i) {
                            s += shade_.dstqdx[0];
                        }
                        EXPECT_EQ(walk.s, s);

                        // The pixels: the textured store against the general store.
                        std::array<GLuint, kWidth> general{}, textured{};
                        for (const bool fast : {false, true}) {
                            Fill(&draw->buffer, 0x1234u);
                            if (masked) {
                                (fast ? __glSwStoreMaskedSpanTextured
                                      : __glSwStoreMaskedSpanGeneral)(draw, &span_, &shade_, kWidth,
                                                                      masks);
                            } else {
                                (fast ? __glSwStoreSpanTextured
                                      : __glSwStoreSpanGeneral)(draw, &span_, &shade_, kWidth);
                            }
                            for (GLint x = 0; x < kWidth; ++x) {
                                (fast ? textured : general)[std::size_t(x)] =
                                    Pixel(&draw->buffer, x, span_.y);
                            }
                        }
                        EXPECT_EQ(general, textured) << "span " << k;
                        for (GLint x = 0; x < kWidth; ++x) {
                            storedPixels += general[std::size_t(x)] != 0x1234u ? 1 : 0;
                            differentPixels += general[std::size_t(x)] != general[0] ? 1 : 0;
                        }
                    }
                }
            }
        }
    }
    // The spans textured something: pixels were written and they differ.
    EXPECT_GT(storedPixels, 1000);
    EXPECT_GT(differentPixels, 1000);
}

// Only the covered states get a span procedure, and only without fog does the colour record
// take the textured stores.
TEST_F(SwTexSpanProcs, ThePickerGivesSpanProceduresOnlyToTheCoveredStates) {
    MakeLevels(__GL_TEXEL_LAYOUT_565, GL_RGB);
    texture_.minFilter = GL_LINEAR_MIPMAP_LINEAR;
    texture_.magFilter = GL_LINEAR;
    gc->texEnv.mode = GL_MODULATE;
    __glPickTextureSamplers(gc, &texture_);
    ASSERT_NE(texture_.spanProc, nullptr);
    __glSwPickRGBASpanProcs(gc, gc->drawBufferRecord);
    EXPECT_EQ(gc->drawBufferRecord->spanStore, __glSwStoreSpanTextured);
    EXPECT_EQ(gc->drawBufferRecord->maskedSpanStore, __glSwStoreMaskedSpanTextured);
    gc->enables.fog = GL_TRUE;
    __glSwPickRGBASpanProcs(gc, gc->drawBufferRecord);
    EXPECT_EQ(gc->drawBufferRecord->spanStore, __glSwStoreSpanGeneral);
    gc->enables.fog = GL_FALSE;

    struct Case {
        const char* what;
        void (*change)(__GLContext*, __GLTextureState*);
    };
    const Case uncovered[] = {
        {"clamp", [](__GLContext*, __GLTextureState* t) { t->wrapT = GL_CLAMP; }},
        {"1D", [](__GLContext*, __GLTextureState* t) { t->dimensions = 1; }},
        {"decal", [](__GLContext* g, __GLTextureState*) { g->texEnv.mode = GL_DECAL; }},
        {"blend", [](__GLContext* g, __GLTextureState*) { g->texEnv.mode = GL_BLEND; }},
        {"luminance",
         [](__GLContext*, __GLTextureState* t) {
             for (__GLTextureLevel& l : t->levels) {
                 l.baseFormat = GL_LUMINANCE;
             }
         }},
        {"extracted texels",
         [](__GLContext*, __GLTextureState* t) {
             t->levels[0].texelLayout = __GL_TEXEL_LAYOUT_OTHER;
         }},
        {"a level of another layout",
         [](__GLContext*, __GLTextureState* t) {
             t->levels[3].texelLayout = __GL_TEXEL_LAYOUT_4444;
         }},
        {"a border", [](__GLContext*, __GLTextureState* t) { t->levels[2].border = 1; }},
    };
    for (const Case& c : uncovered) {
        SCOPED_TRACE(c.what);
        MakeLevels(__GL_TEXEL_LAYOUT_565, GL_RGB);
        texture_.dimensions = 2;
        texture_.wrapS = texture_.wrapT = GL_REPEAT;
        gc->texEnv.mode = GL_MODULATE;
        c.change(gc, &texture_);
        __glPickTextureSamplers(gc, &texture_);
        EXPECT_EQ(texture_.spanProc, nullptr);
        __glSwPickRGBASpanProcs(gc, gc->drawBufferRecord);
        EXPECT_EQ(gc->drawBufferRecord->spanStore, __glSwStoreSpanGeneral);
    }
    // Without mipmaps only level 0 counts.
    MakeLevels(__GL_TEXEL_LAYOUT_565, GL_RGB);
    texture_.levels[3].texelLayout = __GL_TEXEL_LAYOUT_4444;
    texture_.minFilter = GL_NEAREST;
    __glPickTextureSamplers(gc, &texture_);
    EXPECT_NE(texture_.spanProc, nullptr);
}

} // namespace
} // namespace kvxtest
