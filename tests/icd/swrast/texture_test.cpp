// Software texturing on hand-built levels: texels are stored as four floats (red, green, blue,
// alpha) and read by a test extract procedure, so every expected value is the stored texels
// mixed by the weights the wrap, filter and level-of-detail rules give.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "icd/glstate/glstate.h"
#include "icd/swrast/swrast.h"
#include "tests/icd/support/gl_state_fixture.h"

namespace {

using Rgba = std::array<GLfloat, 4>;

void FetchFloats(__GLContext*, const GLubyte* texel, GLfloat* rgba) {
    std::memcpy(rgba, texel, 4 * sizeof(GLfloat));
}

// Texel k of a test level: red k/16, green 1 - k/16, blue 0.5, alpha (k + 1)/32.
Rgba Texel(int k) {
    return {GLfloat(k) / 16.0f, 1.0f - GLfloat(k) / 16.0f, 0.5f, GLfloat(k + 1) / 32.0f};
}
const Rgba kBorderColor = {0.75f, 0.125f, 0.25f, 0.375f};

class SwTextureTest : public kvxtest::GlStateFixture {
protected:
    void SetUp() override {
        GlStateFixture::SetUp();
        kvxtest::ContextFormat format;
        format.hardwarePath = false;
        CreateContext(format);
        texture_.wrapS = texture_.wrapT = GL_REPEAT;
        texture_.minFilter = texture_.magFilter = GL_NEAREST;
        std::memcpy(texture_.borderColor, kBorderColor.data(), sizeof(texture_.borderColor));
        texture_.nearestTexelProc = __glSwSampleNearest2D;
        texture_.linearTexelProc = __glSwSampleLinear2D;
        texture_.dimensions = 2;
    }

    // Level `index`: inner width x height texels; with a border, the stored image is
    // (width + 2) x (height + 2) (a 1D level three rows), its texel (i, j) at column i + 1 of
    // row j + 1. `texels` fills the stored image row by row.
    __GLTextureLevel& SetLevel(int index, GLint width, GLint height, GLint border,
                               const std::vector<Rgba>& texels) {
        const GLint w = width + 2 * border, h = height + 2 * border;
        EXPECT_EQ(texels.size(), size_t(w * h));
        images_[index].assign(texels.begin(), texels.end());
        __GLTextureLevel& level = texture_.levels[index];
        level = {};
        level.image = reinterpret_cast<GLubyte*>(images_[index].data());
        level.width = w;
        level.height = h;
        level.innerWidth = width;
        level.innerHeight = height;
        level.innerWidthF = GLfloat(width);
        level.innerHeightF = GLfloat(height);
        level.log2Width = GLint(std::log2(width));
        level.log2Height = GLint(std::log2(height));
        level.border = border;
        level.baseFormat = GL_RGBA;
        level.bytesPerTexel = 16;
        level.texelStride = 16;
        level.defined = GL_TRUE;
        level.fetchTexel = FetchFloats;
        return level;
    }

    // A level whose stored texels are Texel(0), Texel(1), ... in storage order.
    __GLTextureLevel& NumberedLevel(int index, GLint width, GLint height, GLint border = 0) {
        std::vector<Rgba> texels;
        for (int k = 0; k < (width + 2 * border) * (height + 2 * border); ++k) {
            texels.push_back(Texel(k));
        }
        return SetLevel(index, width, height, border, texels);
    }

    // A uniform level whose red and luminance say which level it is.
    void UniformLevel(int index, GLint size, GLfloat red) {
        SetLevel(index, size, size, 0,
                 std::vector<Rgba>(size_t(size * size), Rgba{red, 0.0f, 0.0f, 1.0f}));
    }

    std::array<GLfloat, __GL_TEXEL_COMPONENTS> Sample(__GLTexelSampleProc sampler, GLfloat s,
                                                      GLfloat t = 0.0f) {
        std::array<GLfloat, __GL_TEXEL_COMPONENTS> out{};
        sampler(gc, &texture_, &texture_.levels[0], s, t, out.data());
        return out;
    }

    __GLTextureState texture_{};
    std::array<std::vector<Rgba>, __GL_MAX_TEXTURE_LEVELS> images_;
};

// A mix of stored texels (index into the stored image, -1 for the border colour) and weights.
struct Mix {
    std::vector<std::pair<int, GLfloat>> parts;
    Rgba Value() const {
        Rgba v{};
        for (const auto& [k, w] : parts) {
            const Rgba t = k < 0 ? kBorderColor : Texel(k);
            for (int c = 0; c < 4; ++c) {
                v[c] += w * t[c];
            }
        }
        return v;
    }
};

void ExpectTexel(const std::array<GLfloat, __GL_TEXEL_COMPONENTS>& got, const Rgba& want,
                 const std::string& what) {
    EXPECT_NEAR(got[__GL_TEXEL_RED], want[0], 1e-6f) << what;
    EXPECT_NEAR(got[__GL_TEXEL_GREEN], want[1], 1e-6f) << what;
    EXPECT_NEAR(got[__GL_TEXEL_BLUE], want[2], 1e-6f) << what;
    EXPECT_NEAR(got[__GL_TEXEL_ALPHA], want[3], 1e-6f) << what;
    // Luminance and intensity are the stored red, as the levels keep them.
    EXPECT_NEAR(got[__GL_TEXEL_LUMINANCE], want[0], 1e-6f) << what;
    EXPECT_NEAR(got[__GL_TEXEL_INTENSITY], want[0], 1e-6f) << what;
}

TEST_F(SwTextureTest, OneDimensionalWrapPicksTheTexelsTheRulesName) {
    const GLfloat nan = std::numeric_limits<GLfloat>::quiet_NaN();
    const GLfloat inf = std::numeric_limits<GLfloat>::infinity();
    struct Case {
        GLenum wrap;
        bool linear;
        GLint border;
        GLfloat s;
        Mix want; // stored-image indices; a bordered level stores texel i at 6 + 1 + i
    };
    const Case cases[] = {
        {GL_REPEAT, false, 0, 1.1f, {{{0, 1.0f}}}},
        {GL_REPEAT, false, 0, -0.1f, {{{3, 1.0f}}}},
        // s - floor(s) rounds to 1.0: the last texel, not one past it.
        {GL_REPEAT, false, 0, -1e-9f, {{{3, 1.0f}}}},
        {GL_REPEAT, false, 0, 0.5f, {{{2, 1.0f}}}},
        {GL_REPEAT, false, 0, nan, {{{0, 1.0f}}}},
        {GL_REPEAT, false, 0, 3e9f, {{{0, 1.0f}}}},
        {GL_CLAMP, false, 0, 1.5f, {{{3, 1.0f}}}},
        {GL_CLAMP, false, 0, -3.0f, {{{0, 1.0f}}}},
        {GL_CLAMP, false, 0, inf, {{{3, 1.0f}}}},
        // Linear: u = 4s, texels floor(u - 0.5) and the next, weighted by the fraction.
        {GL_CLAMP, true, 0, 0.0f, {{{-1, 0.5f}, {0, 0.5f}}}},
        {GL_CLAMP, true, 0, 1.0f, {{{3, 0.5f}, {-1, 0.5f}}}},
        {GL_CLAMP, true, 0, -5.0f, {{{-1, 0.5f}, {0, 0.5f}}}},
        {GL_CLAMP, true, 0, nan, {{{-1, 0.5f}, {0, 0.5f}}}},
        {GL_CLAMP, true, 0, 0.375f, {{{1, 1.0f}}}},
        {GL_CLAMP, true, 0, 0.25f, {{{0, 0.5f}, {1, 0.5f}}}},
        {GL_REPEAT, true, 0, 0.0f, {{{3, 0.5f}, {0, 0.5f}}}},
        {GL_REPEAT, true, 0, 2.0625f, {{{3, 0.25f}, {0, 0.75f}}}},
        {GL_REPEAT, true, 0, -1e-9f, {{{3, 0.5f}, {0, 0.5f}}}},
        // A bordered level: its stored border column, not the border colour, beside texel 0.
        {GL_CLAMP, true, 1, 0.0f, {{{6, 0.5f}, {7, 0.5f}}}},
        {GL_CLAMP, true, 1, 1.0f, {{{10, 0.5f}, {11, 0.5f}}}},
        {GL_REPEAT, false, 1, -0.1f, {{{10, 1.0f}}}},
    };
    texture_.nearestTexelProc = __glSwSampleNearest1D;
    texture_.linearTexelProc = __glSwSampleLinear1D;
    for (const Case& c : cases) {
        NumberedLevel(0, 4, 1, c.border);
        texture_.wrapS = c.wrap;
        texture_.wrapT = GL_REPEAT;
        const std::string what = std::string(c.wrap == GL_REPEAT ? "repeat" : "clamp") +
                                 (c.linear ? " linear" : " nearest") + " border " +
                                 std::to_string(c.border) + " s " + std::to_string(c.s);
        ExpectTexel(Sample(c.linear ? __glSwSampleLinear1D : __glSwSampleNearest1D, c.s),
                    c.want.Value(), what);
    }
}

TEST_F(SwTextureTest, TwoDimensionalSamplesWrapEachAxisAndCarryTheBorderAlpha) {
    NumberedLevel(0, 4, 4); // texel (i, j) is stored at 4j + i
    struct Case {
        GLenum wrapS, wrapT;
        bool linear;
        GLfloat s, t;
        Mix want;
    };
    const Case cases[] = {
        {GL_REPEAT, GL_REPEAT, false, 1.1f, -0.1f, {{{12, 1.0f}}}},
        {GL_CLAMP, GL_REPEAT, false, 7.0f, 0.3f, {{{7, 1.0f}}}},
        // The corner: three border texels and texel (0, 0).
        {GL_CLAMP, GL_CLAMP, true, 0.0f, 0.0f, {{{-1, 0.75f}, {0, 0.25f}}}},
        {GL_REPEAT, GL_CLAMP, true, 0.0f, 0.0f, {{{-1, 0.5f}, {3, 0.25f}, {0, 0.25f}}}},
        {GL_REPEAT,
         GL_REPEAT,
         true,
         0.25f,
         0.5f,
         {{{4, 0.25f}, {5, 0.25f}, {8, 0.25f}, {9, 0.25f}}}},
        {GL_REPEAT, GL_REPEAT, true, 0.375f, 0.625f, {{{9, 1.0f}}}},
    };
    for (const Case& c : cases) {
        texture_.wrapS = c.wrapS;
        texture_.wrapT = c.wrapT;
        const std::string what = std::string(c.linear ? "linear" : "nearest") + " at " +
                                 std::to_string(c.s) + ", " + std::to_string(c.t);
        ExpectTexel(Sample(c.linear ? __glSwSampleLinear2D : __glSwSampleNearest2D, c.s, c.t),
                    c.want.Value(), what);
    }
    // A 2D level with a border: the stored border row and column, never the border colour.
    NumberedLevel(0, 2, 2, 1); // stored 4 x 4, texel (i, j) at 4(j + 1) + i + 1
    texture_.wrapS = texture_.wrapT = GL_CLAMP;
    ExpectTexel(Sample(__glSwSampleLinear2D, 0.0f, 0.0f),
                Mix{{{0, 0.25f}, {1, 0.25f}, {4, 0.25f}, {5, 0.25f}}}.Value(), "bordered corner");
}

TEST_F(SwTextureTest, MipmapFiltersPickAndMixLevelsByLambda) {
    // Levels 0..3 of 8, 4, 2, 1 texels, each of one colour: red is the level / 4.
    for (int level = 0; level < 4; ++level) {
        UniformLevel(level, 8 >> level, GLfloat(level) / 4.0f);
    }
    texture_.usableLevels = 4;
    const GLfloat nan = std::numeric_limits<GLfloat>::quiet_NaN();
    struct Case {
        __GLTexFilterProc filter;
        GLfloat lambda;
        GLfloat red; // the mixed level number / 4
    };
    const Case cases[] = {
        {__glSwTexFilterLinearMipmapLinear, 1.25f, (0.75f * 1 + 0.25f * 2) / 4.0f},
        {__glSwTexFilterNearestMipmapLinear, 0.5f, (0.5f * 0 + 0.5f * 1) / 4.0f},
        {__glSwTexFilterLinearMipmapLinear, 2.999f, (0.001f * 2 + 0.999f * 3) / 4.0f},
        {__glSwTexFilterLinearMipmapLinear, 3.0f, 3.0f / 4.0f},
        {__glSwTexFilterLinearMipmapLinear, 40.0f, 3.0f / 4.0f},
        {__glSwTexFilterLinearMipmapLinear, nan, 3.0f / 4.0f},
        {__glSwTexFilterLinearMipmapLinear, -3.0f, 0.0f},
        {__glSwTexFilterNearestMipmapNearest, 1.5f, 1.0f / 4.0f},
        {__glSwTexFilterNearestMipmapNearest, 1.50006f, 2.0f / 4.0f},
        {__glSwTexFilterNearestMipmapNearest, 0.5f, 0.0f},
        {__glSwTexFilterLinearMipmapNearest, 0.7f, 1.0f / 4.0f},
        {__glSwTexFilterLinearMipmapNearest, 1e30f, 3.0f / 4.0f},
        {__glSwTexFilterLinearMipmapNearest, nan, 0.0f},
        {__glSwTexFilterNearest, 2.0f, 0.0f},
        {__glSwTexFilterLinear, 2.0f, 0.0f},
    };
    for (const Case& c : cases) {
        std::array<GLfloat, __GL_TEXEL_COMPONENTS> out{};
        c.filter(gc, &texture_, c.lambda, 0.3f, 0.6f, out.data());
        EXPECT_NEAR(out[__GL_TEXEL_RED], c.red, 1e-5f)
            << __glProcName(c.filter) << " lambda " << c.lambda;
    }
}

// The texture procedure with the picker's choices: the mag/min switch-over, lambda from rho^2,
// and the environment (modulate on a white fragment shows the texel).
TEST_F(SwTextureTest, TheSwitchOverDependsOnTheMinificationFilter) {
    for (int level = 0; level < 4; ++level) {
        UniformLevel(level, 8 >> level, 0.25f + GLfloat(level) / 4.0f);
    }
    texture_.usableLevels = 4;
    gc->texEnv.mode = GL_MODULATE;
    gc->currentTexture = &texture_;
    const GLfloat full = gc->colorScale->redMax;
    struct Case {
        GLenum minFilter, magFilter;
        GLfloat rho2;
        GLfloat red; // in units of full red
    };
    const GLfloat lambda15 = 0.5f * std::log2(1.5f);
    const Case cases[] = {
        // rho^2 1.5 (lambda 0.29): magnified under a nearest-mipmap minification filter...
        {GL_NEAREST_MIPMAP_LINEAR, GL_LINEAR, 1.5f, 0.25f},
        // ...minified (levels 0 and 1 mixed) under a linear-mipmap one.
        {GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, 1.5f, 0.25f + lambda15 / 4.0f},
        {GL_NEAREST_MIPMAP_NEAREST, GL_LINEAR, 2.0f, 0.25f},
        {GL_NEAREST_MIPMAP_NEAREST, GL_LINEAR, 16.0f, 0.25f + 2.0f / 4.0f},
        {GL_LINEAR_MIPMAP_LINEAR, GL_NEAREST, 1.0f, 0.25f},
        {GL_LINEAR_MIPMAP_LINEAR, GL_NEAREST, 4.0f, 0.25f + 1.0f / 4.0f},
        // Minification without mipmaps samples level 0 with the minification filter.
        {GL_LINEAR, GL_NEAREST, 100.0f, 0.25f},
    };
    for (const Case& c : cases) {
        texture_.minFilter = c.minFilter;
        texture_.magFilter = c.magFilter;
        __glPickTextureSamplers(gc, &texture_);
        __GLFragment f{};
        f.red = full;
        gc->textureProc(gc, &f, 0.4f, 0.4f, c.rho2);
        EXPECT_NEAR(f.red, c.red * full, 1e-4f)
            << std::hex << c.minFilter << " / " << c.magFilter << std::dec << " rho2 " << c.rho2;
    }
}

TEST_F(SwTextureTest, PolygonLevelOfDetailTakesTheLargerAxisFootprint) {
    UniformLevel(0, 8, 0.0f);
    gc->currentTexture = &texture_;
    __GLShade shade{};
    // s x w moves 1/8 per pixel along x (one texel), t x w 1/4 along y (two texels), q x w = 1.
    shade.dstqdx[0] = 1.0f / 8.0f;
    shade.dstqdy[1] = 1.0f / 4.0f;
    EXPECT_FLOAT_EQ(__glSwTexLodPolygon(gc, &shade, 0.5f, 0.5f, 1.0f), 4.0f);
    shade.dstqdy[1] = 0.0f;
    EXPECT_FLOAT_EQ(__glSwTexLodPolygon(gc, &shade, 0.5f, 0.5f, 1.0f), 1.0f);
    // A pixel where q x w crosses zero on one side takes both reciprocals as 0.
    shade.dstqdx[2] = 1.0f;
    EXPECT_FLOAT_EQ(__glSwTexLodPolygon(gc, &shade, 0.5f, 0.5f, 1.0f), 0.0f);
    EXPECT_EQ(__glSwTexLodConstantPolygon(gc, &shade, 0.5f, 0.5f, 1.0f), 0.0f);
}

TEST_F(SwTextureTest, ALineStretchedOverHalfTheLengthHalfAsFarHasTheSameLevelOfDetail) {
    UniformLevel(0, 8, 0.0f);
    gc->currentTexture = &texture_;
    auto end = [](GLfloat x, GLfloat s, GLfloat w) {
        __GLGenericVertex v{};
        v.window[0] = x;
        v.window[1] = 10.0f;
        v.window[3] = w;
        v.texture[0] = s;
        v.texture[3] = 1.0f;
        return v;
    };
    // Perspective ends (w 1 and 0.5); the pixel a quarter of the way along, with s there.
    const __GLGenericVertex a = end(0.0f, 0.0f, 1.0f), b = end(64.0f, 1.0f, 0.5f);
    const __GLGenericVertex h = end(0.0f, 0.0f, 1.0f), hb = end(32.0f, 0.5f, 0.5f);
    const GLfloat w = 0.875f; // 1/clip w a quarter of the way
    const GLfloat s = (0.25f * 1.0f * 0.5f) / w;
    const GLfloat full = __glSwTexLodLine(gc, &a, &b, s, 0.0f, w);
    const GLfloat half = __glSwTexLodLine(gc, &h, &hb, s / 2.0f, 0.0f, w);
    EXPECT_GT(full, 0.0f);
    EXPECT_NEAR(full, half, full * 1e-5f);
    // Without perspective: 8 texels over 64 pixels, an eighth of a texel per pixel.
    const __GLGenericVertex c = end(0.0f, 0.0f, 1.0f), d = end(64.0f, 1.0f, 1.0f);
    EXPECT_FLOAT_EQ(__glSwTexLodLine(gc, &c, &d, 0.5f, 0.0f, 1.0f), 1.0f / 64.0f);
}

TEST_F(SwTextureTest, EnvironmentsByModeAndBaseFormat) {
    const __GLColorScale* scale = gc->colorScale;
    ASSERT_EQ(scale->redMax, 31.0f);
    ASSERT_EQ(scale->greenMax, 63.0f);
    ASSERT_EQ(scale->blueMax, 31.0f);
    ASSERT_EQ(scale->alphaMax, 255.0f);
    // The environment colour (1, 0, 1, 1) in colour-scale units.
    const GLfloat cc[4] = {31.0f, 0.0f, 31.0f, 255.0f};
    std::memcpy(gc->texEnv.color, cc, sizeof(cc));
    GLfloat texel[__GL_TEXEL_COMPONENTS];
    texel[__GL_TEXEL_RED] = 0.5f;
    texel[__GL_TEXEL_GREEN] = 0.25f;
    texel[__GL_TEXEL_BLUE] = 1.0f;
    texel[__GL_TEXEL_LUMINANCE] = 0.5f;
    texel[__GL_TEXEL_ALPHA] = 0.5f;
    texel[__GL_TEXEL_INTENSITY] = 0.25f;
    const Rgba fragment = {10.0f, 20.0f, 30.0f, 100.0f};
    struct Case {
        __GLTexEnvProc env;
        Rgba want;
    };
    const Case cases[] = {
        {__glSwTexEnvModulateAlpha, {10, 20, 30, 50}},
        {__glSwTexEnvModulateLuminance, {5, 10, 15, 100}},
        {__glSwTexEnvModulateLuminanceAlpha, {5, 10, 15, 50}},
        {__glSwTexEnvModulateIntensity, {2.5f, 5, 7.5f, 25}},
        {__glSwTexEnvModulateRGB, {5, 5, 30, 100}},
        {__glSwTexEnvModulateRGBA, {5, 5, 30, 50}},
        {__glSwTexEnvDecalRGB, {15.5f, 15.75f, 31, 100}},
        {__glSwTexEnvDecalRGBA, {12.75f, 17.875f, 30.5f, 100}},
        {__glSwTexEnvBlendAlpha, {10, 20, 30, 50}},
        {__glSwTexEnvBlendLuminance, {20.5f, 10, 30.5f, 100}},
        {__glSwTexEnvBlendLuminanceAlpha, {20.5f, 10, 30.5f, 50}},
        {__glSwTexEnvBlendIntensity, {15.25f, 15, 30.25f, 138.75f}},
        {__glSwTexEnvBlendRGB, {20.5f, 15, 31, 100}},
        {__glSwTexEnvBlendRGBA, {20.5f, 15, 31, 50}},
        {__glSwTexEnvReplaceAlpha, {10, 20, 30, 127.5f}},
        {__glSwTexEnvReplaceLuminance, {15.5f, 31.5f, 15.5f, 100}},
        {__glSwTexEnvReplaceLuminanceAlpha, {15.5f, 31.5f, 15.5f, 127.5f}},
        {__glSwTexEnvReplaceIntensity, {7.75f, 15.75f, 7.75f, 63.75f}},
        {__glSwTexEnvReplaceRGB, {15.5f, 15.75f, 31, 100}},
        {__glSwTexEnvReplaceRGBA, {15.5f, 15.75f, 31, 127.5f}},
    };
    ASSERT_EQ(std::size(cases), __glSwTexEnvProcs.size());
    for (const Case& c : cases) {
        Rgba color = fragment;
        c.env(gc, color.data(), texel);
        for (int i = 0; i < 4; ++i) {
            EXPECT_FLOAT_EQ(color[i], c.want[i]) << __glProcName(c.env) << " component " << i;
        }
    }
}

// The picker's environment for each mode and base format; decal on the formats without colour
// leaves the fragment as it is.
TEST_F(SwTextureTest, ThePickerInstallsTheEnvironmentOfModeAndFormat) {
    UniformLevel(0, 8, 0.5f);
    const GLenum formats[] = {GL_ALPHA,     GL_LUMINANCE, GL_LUMINANCE_ALPHA,
                              GL_INTENSITY, GL_RGB,       GL_RGBA};
    const char* formatNames[] = {"Alpha",     "Luminance", "LuminanceAlpha",
                                 "Intensity", "RGB",       "RGBA"};
    const GLenum modes[] = {GL_MODULATE, GL_DECAL, GL_BLEND, GL_REPLACE};
    const char* modeNames[] = {"Modulate", "Decal", "Blend", "Replace"};
    for (int m = 0; m < 4; ++m) {
        for (int f = 0; f < 6; ++f) {
            gc->texEnv.mode = modes[m];
            texture_.levels[0].baseFormat = formats[f];
            __glPickTextureSamplers(gc, &texture_);
            const char* name = __glProcName(texture_.envProc);
            if (modes[m] == GL_DECAL && f < 4) {
                GLfloat color[4] = {1, 2, 3, 4};
                const GLfloat texel[__GL_TEXEL_COMPONENTS] = {0, 0, 0, 0, 0, 0};
                texture_.envProc(gc, color, texel);
                EXPECT_EQ(color[0] + color[1] + color[2] + color[3], 10.0f) << formatNames[f];
                continue;
            }
            ASSERT_NE(name, nullptr);
            EXPECT_EQ(std::string(name),
                      std::string("__glSwTexEnv") + modeNames[m] + formatNames[f]);
        }
    }
}

// Levels in the 16-bit layouts are decoded in line: each component its field over the field's
// maximum, alpha full for 5-6-5 and one bit for 1-5-5-5; luminance and intensity from red.
TEST_F(SwTextureTest, SixteenBitLayoutsDecodeEachFieldOverItsMaximum) {
    struct Case {
        GLubyte layout;
        GLushort word;
        Rgba want;
    };
    const Case cases[] = {
        {__GL_TEXEL_LAYOUT_565, 0xF800, {1, 0, 0, 1}},
        {__GL_TEXEL_LAYOUT_565, 0x07E0, {0, 1, 0, 1}},
        {__GL_TEXEL_LAYOUT_565, 0x8410, {16.0f / 31, 32.0f / 63, 16.0f / 31, 1}},
        {__GL_TEXEL_LAYOUT_4444, 0x8F30, {15.0f / 15, 3.0f / 15, 0, 8.0f / 15}},
        {__GL_TEXEL_LAYOUT_1555, 0x8001, {0, 0, 1.0f / 31, 1}},
        {__GL_TEXEL_LAYOUT_1555, 0x7C00, {1, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        std::vector<GLushort> words(4, c.word);
        __GLTextureLevel& level = texture_.levels[0];
        level = {};
        level.image = reinterpret_cast<GLubyte*>(words.data());
        level.width = level.innerWidth = 2;
        level.height = level.innerHeight = 2;
        level.innerWidthF = level.innerHeightF = 2.0f;
        level.bytesPerTexel = 2;
        level.texelLayout = c.layout;
        for (const __GLTexelSampleProc sampler : {__glSwSampleNearest2D, __glSwSampleLinear2D}) {
            ExpectTexel(Sample(sampler, 0.3f, 0.6f), c.want,
                        "layout " + std::to_string(c.layout) + " word " + std::to_string(c.word));
        }
    }
}

} // namespace
