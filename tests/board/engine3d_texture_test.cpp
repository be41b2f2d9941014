// The 3D engine's textures, laid out by the display driver's own tiled copy at the places its
// placement rule gives (small levels of a square texture stacked in one shared tile): every texel
// of every level in each format comes back when sampled at texel centres; repeat and clamp;
// linear filtering at texel centres and between them; the level of detail and the blend between
// levels; palettes; the texture environments; the 1-bit alpha of 1-5-5-5 through the alpha test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>

#include "display/znl3d.h"
#include "engine3d_harness.h"

namespace {

using board::Board;
using namespace e3dtest;

// A 256 x 256 target for the textures' largest levels.
constexpr std::uint32_t kBigWidth = 256, kBigPitch = 512;
constexpr std::uint32_t kTextureOffset = 0x800000; // device address = video-memory offset

std::string Hex(std::uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%04X", v);
    return text;
}

// The display driver's placement of a square texture's levels (the texture layer's rule): a level
// of max(row bytes, 4) x max(rows, 2) bytes; 2 KB and more in whole 2 KB units, moved to the next
// page rather than straddle one; the smaller ones stacked in one shared 2 KB block, each
// 8 x max(rows of the level before, 2) bytes after the one before.
std::vector<std::uint32_t> PlaceSquare(std::uint32_t size, std::uint32_t bytesPerTexel,
                                       std::uint32_t levels, std::uint32_t page) {
    std::vector<std::uint32_t> at;
    std::uint32_t running = 0, small = 0, previousRows = 0;
    bool anySmall = false;
    for (std::uint32_t k = 0; k < levels; ++k) {
        const std::uint32_t w = std::max(1u, size >> k), rows = w;
        std::uint32_t bytes = std::max(w * bytesPerTexel, 4u) * std::max(rows, 2u);
        if (bytes < 2048) {
            if (!anySmall) {
                running = (running + 2047) / 2048 * 2048;
                small = running;
                running += 2048;
                anySmall = true;
            } else {
                small += 8 * std::max(previousRows, 2u);
            }
            at.push_back(small);
        } else {
            bytes = (bytes + 2047) / 2048 * 2048;
            if (running % page != 0 && running % page + bytes > page)
                running = (running + page - 1) / page * page;
            at.push_back(running);
            running += bytes;
        }
        previousRows = rows;
    }
    return at;
}

// The layout rule reproduces the texture layer's worked example: 256 x 256, 2-byte texels, 9
// levels, 2 KB pages.
TEST(Board3DTextures, PlacementRuleMatchesTheWorkedExample) {
    EXPECT_EQ((std::vector<std::uint32_t>{0, 131072, 163840, 172032, 174080, 174208, 174272, 174304,
                                          174320}),
              PlaceSquare(256, 2, 9, 2048));
}

// Texel format words: bit 8, the size class, the format code, the tile-rows shift.
std::uint32_t FormatWord(bool index, std::uint32_t code) {
    return 0x100u | (index ? 3u : 4u) << 16 | code << 19 | (index ? 6u : 5u) << 23;
}

// 8-bit channels of a 16-bit texel as GL means them: round(c x 255 / max).
std::uint16_t AsPixel(std::uint32_t code, std::uint32_t t) {
    auto to8 = [](std::uint32_t c, std::uint32_t max) {
        return static_cast<std::uint32_t>(std::floor(c * 255.0 / max + 0.5));
    };
    std::uint32_t r, g, b;
    if (code == 0) {
        r = to8(t >> 10 & 31, 31), g = to8(t >> 5 & 31, 31), b = to8(t & 31, 31);
    } else if (code == 1) {
        r = to8(t >> 11 & 31, 31), g = to8(t >> 5 & 63, 63), b = to8(t & 31, 31);
    } else {
        r = to8(t >> 8 & 15, 15), g = to8(t >> 4 & 15, 15), b = to8(t & 15, 15);
    }
    return Rgb565(r, g, b);
}

// A quad from (0, 0) to (x1, y1) whose corners carry s0..s1 and t0..t1, white, as two triangles.
std::vector<kvx::HwVertex> Quad(float x1, float y1, float s0, float t0, float s1, float t1) {
    const std::uint32_t c = Argb(255, 248, 252, 248);
    return {V(0, 0, c, 0, 255, s0, t0), V(x1, 0, c, 0, 255, s1, t0),  V(x1, y1, c, 0, 255, s1, t1),
            V(0, 0, c, 0, 255, s0, t0), V(x1, y1, c, 0, 255, s1, t1), V(0, y1, c, 0, 255, s0, t1)};
}

// The state of a textured quad: the texture on, an environment and the filters, wraps.
Stream Textured(std::uint32_t env, std::uint32_t minFilter, std::uint32_t magFilter,
                std::uint32_t wrap) {
    Stream s = BaseState();
    s.Reg(kvx::k3DRegTexture, 1)
        .Reg(kvx::k3DRegTexEnv, env)
        .Reg(kvx::k3DRegMinFilter, minFilter)
        .Reg(kvx::k3DRegMagFilter, magFilter)
        .Reg(kvx::k3DRegMipmapMode, 4)
        .Reg(kvx::k3DRegWrapS, wrap)
        .Reg(kvx::k3DRegWrapT, wrap);
    return s;
}

// Copies 16-bit texels of one level (w x rows) into the tiled layout at kTextureOffset.
void PutTexels(Board& b, const std::uint16_t* texels, std::uint32_t w, std::uint32_t rows) {
    ASSERT_EQ(0u, kvxdisp::ZnlCopyLinearToTiled(reinterpret_cast<const BYTE*>(texels),
                                                b.Vram() + kTextureOffset, w * 2, w * 2, rows,
                                                w * 2, 32, 0, 0, 0, 0));
}

// Draws level k of a square texture of `size` texels at k's size from the target's top-left
// corner, s and t from 0 to 1: lambda is exactly k, so MIPMAP_NEAREST samples level k at each
// texel's centre.
void DrawLevel(Board& b, const Stream& state, std::uint32_t size, std::uint32_t k) {
    const float w = static_cast<float>(std::max(1u, size >> k));
    Stream s = state;
    RunStream(b, s.Triangles(Quad(w, w, 0, 0, 1, 1)));
}

Stream TextureState(std::uint32_t minFilter, std::uint32_t magFilter, std::uint32_t wrap) {
    Stream s = Textured(0, minFilter, magFilter, wrap);
    s.Color(kColorOffset, kBigWidth, kBigWidth, kBigPitch);
    return s;
}

// Every texel of every level, in each format: 1-5-5-5, 5-6-5, 4-4-4-4 (256 x 256, 9 levels, 32
// tile rows) and 8-bit indices through each palette format (64 x 64, 7 levels, 64 tile rows).
TEST(Board3DTextures, EveryTexelOfEveryLevelInEachFormat) {
    Board b;
    std::mt19937 random(29);
    struct Format {
        const char* name;
        bool index;
        std::uint32_t code;
        std::uint32_t size, levels;
    };
    const Format formats[] = {{"1-5-5-5", false, 0, 256, 9},   {"5-6-5", false, 1, 256, 9},
                              {"4-4-4-4", false, 2, 256, 9},   {"index 1-5-5-5", true, 0, 64, 7},
                              {"index 5-6-5", true, 1, 64, 7}, {"index 4-4-4-4", true, 2, 64, 7}};
    for (const Format& f : formats) {
        const std::uint32_t bpt = f.index ? 1 : 2, tileRows = f.index ? 64 : 32;
        const std::vector<std::uint32_t> offsets = PlaceSquare(f.size, bpt, f.levels, 2048);
        std::vector<std::vector<std::uint8_t>> images(f.levels);
        std::vector<std::uint32_t> addresses;
        std::memset(b.Vram() + kTextureOffset, 0, 0x40000);
        for (std::uint32_t k = 0; k < f.levels; ++k) {
            const std::uint32_t w = std::max(1u, f.size >> k);
            images[k].resize(w * w * bpt);
            for (std::uint8_t& byte : images[k])
                byte = static_cast<std::uint8_t>(random());
            ASSERT_EQ(0u, kvxdisp::ZnlCopyLinearToTiled(
                              images[k].data(), b.Vram() + kTextureOffset + offsets[k], w * bpt,
                              w * bpt, w, w * bpt, tileRows, 0, 0, 0, 0));
            addresses.push_back(kTextureOffset + offsets[k]);
        }
        std::vector<std::uint32_t> palette(256);
        for (std::uint32_t& e : palette)
            e = random() & 0xFFFF;
        for (std::uint32_t k = 0; k < f.levels; ++k) {
            Fill(b, kColorOffset, 0);
            std::memset(b.Vram() + kColorOffset, 0, kBigPitch * kBigWidth);
            Stream s = TextureState(3, 1, 1);
            s.Texture(FormatWord(f.index, f.code), f.size == 256 ? 8 : 6, f.size == 256 ? 8 : 6,
                      addresses);
            if (f.index)
                s.Palette(0, palette);
            DrawLevel(b, s, f.size, k);
            ASSERT_TRUE(b.StreamErrors().empty()) << b.StreamErrors()[0].text;
            const std::uint32_t w = std::max(1u, f.size >> k);
            for (std::uint32_t y = 0; y < w; ++y) {
                for (std::uint32_t x = 0; x < w; ++x) {
                    const std::uint32_t texel =
                        f.index ? palette[images[k][y * w + x]]
                                : std::uint32_t(images[k][(y * w + x) * 2] |
                                                images[k][(y * w + x) * 2 + 1] << 8);
                    ASSERT_EQ(Hex(AsPixel(f.code, texel)),
                              Hex(Pixel(b, x, y, kColorOffset, kBigPitch)))
                        << f.name << " level " << k << " texel " << x << "," << y;
                }
            }
        }
    }
}

// A 4 x 4 5-6-5 texture over 64 x 64 pixels with s and t from -1 to 3 (4 pixels a texel): repeat
// takes the texel modulo 4, clamp the edge texels.
TEST(Board3DTextures, RepeatAndClamp) {
    Board b;
    std::uint16_t texels[16];
    for (std::uint32_t i = 0; i < 16; ++i)
        texels[i] = static_cast<std::uint16_t>(0x0841 * i + 0x1000 * (i & 3));
    PutTexels(b, texels, 4, 4);
    for (std::uint32_t wrap : {1u, 3u}) {
        Fill(b, kColorOffset, 0);
        Stream s = Textured(0, 1, 1, wrap);
        s.Texture(FormatWord(false, 1), 2, 2, {kTextureOffset})
            .Triangles(Quad(64, 64, -1, -1, 3, 3));
        RunStream(b, s);
        for (int y = 0; y < 64; ++y) {
            for (int x = 0; x < 64; ++x) {
                int i = static_cast<int>(std::floor((-1 + (x + 0.5) / 16.0) * 4));
                int j = static_cast<int>(std::floor((-1 + (y + 0.5) / 16.0) * 4));
                if (wrap == 1) {
                    i &= 3;
                    j &= 3;
                } else {
                    i = std::clamp(i, 0, 3);
                    j = std::clamp(j, 0, 3);
                }
                ASSERT_EQ(Hex(texels[j * 4 + i]), Hex(Pixel(b, x, y)))
                    << (wrap == 1 ? "repeat " : "clamp ") << x << "," << y;
            }
        }
    }
}

// Linear filtering at texel centres returns the texel itself: its weights are rounded 256ths.
TEST(Board3DTextures, LinearFilteringAtTexelCentres) {
    Board b;
    std::uint16_t texels[64];
    for (std::uint32_t i = 0; i < 64; ++i)
        texels[i] = static_cast<std::uint16_t>(((i * 7) & 31) << 11 | ((i * 13) & 63) << 5 |
                                               ((i * 3) & 31));
    PutTexels(b, texels, 8, 8);
    Fill(b, kColorOffset, 0);
    Stream s = Textured(0, 2, 2, 3);
    s.Texture(FormatWord(false, 1), 3, 3, {kTextureOffset}).Triangles(Quad(8, 8, 0, 0, 1, 1));
    RunStream(b, s);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            ASSERT_EQ(Hex(texels[y * 8 + x]), Hex(Pixel(b, x, y))) << x << "," << y;
}

// Between texel centres the four texels are weighted in 256ths of the distance, rounded to
// nearest, the two texels of each row first, then the two rows, each result rounded: a 4 x 4
// texture clamped over 64 x 64 pixels puts pixel centres at every sixteenth of a texel.
TEST(Board3DTextures, LinearWeightsBetweenTexels) {
    Board b;
    std::uint16_t texels[16];
    for (std::uint32_t i = 0; i < 16; ++i)
        texels[i] = static_cast<std::uint16_t>(((i * 11 + 3) & 31) << 11 |
                                               ((i * 29 + 7) & 63) << 5 | ((i * 5 + 20) & 31));
    PutTexels(b, texels, 4, 4);
    Fill(b, kColorOffset, 0);
    Stream s = Textured(0, 2, 2, 3);
    s.Texture(FormatWord(false, 1), 2, 2, {kTextureOffset}).Triangles(Quad(64, 64, 0, 0, 1, 1));
    RunStream(b, s);
    // 8-bit channels of a 5-6-5 texel, shifted by 16, 8, 0.
    auto channel = [&](int i, int j, int shift) {
        const std::uint32_t t = texels[std::clamp(j, 0, 3) * 4 + std::clamp(i, 0, 3)];
        const std::uint32_t argb = (t >> 11) << 19 | (t >> 13) << 16 | (t >> 5 & 63) << 10 |
                                   (t >> 9 & 3) << 8 | (t & 31) << 3 | (t & 31) >> 2;
        return static_cast<int>(argb >> shift & 0xFF);
    };
    auto lerp = [](int a, int c, int w) { return (a * (256 - w) + c * w + 128) >> 8; };
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            const double u = (x + 0.5) / 16.0 - 0.5, v = (y + 0.5) / 16.0 - 0.5;
            const int i = static_cast<int>(std::floor(u)), j = static_cast<int>(std::floor(v));
            const int wx = static_cast<int>((u - i) * 256 + 0.5);
            const int wy = static_cast<int>((v - j) * 256 + 0.5);
            int c[3];
            for (int k = 0; k < 3; ++k) {
                const int shift = 16 - 8 * k;
                c[k] = lerp(lerp(channel(i, j, shift), channel(i + 1, j, shift), wx),
                            lerp(channel(i, j + 1, shift), channel(i + 1, j + 1, shift), wx), wy);
            }
            ASSERT_EQ(Hex(Rgb565(c[0], c[1], c[2])), Hex(Pixel(b, x, y))) << x << "," << y;
        }
    }
}

// The level of detail of a 64 x 64 texture drawn on a w x w quad is lambda = log2(64 / w).
// Each level is one colour, so the colour tells which levels were taken and in what parts:
// MIPMAP_NEAREST takes level 0 up to lambda 0.5, then ceil(lambda + 0.5) - 1; MIPMAP_LINEAR
// blends floor(lambda) and the next level by the fraction in rounded 256ths; at or below the
// switch-over point (0.5 with a linear magnification and a nearest-mipmap minification, else 0)
// the magnification filter reads level 0; past the last level the last.
TEST(Board3DTextures, LevelOfDetailAndTheBlendBetweenLevels) {
    Board b;
    const std::vector<std::uint32_t> offsets = PlaceSquare(64, 2, 7, 2048);
    std::vector<std::uint32_t> addresses;
    int level8[7][3];
    for (std::uint32_t k = 0; k < 7; ++k) {
        const std::uint32_t w = 64 >> k;
        const std::uint16_t texel =
            static_cast<std::uint16_t>((4 * k + 2) << 11 | (60 - 8 * k) << 5 | (31 - 5 * k));
        level8[k][0] = static_cast<int>((4 * k + 2) << 3 | (4 * k + 2) >> 2);
        level8[k][1] = static_cast<int>((60 - 8 * k) << 2 | (60 - 8 * k) >> 4);
        level8[k][2] = static_cast<int>((31 - 5 * k) << 3 | (31 - 5 * k) >> 2);
        const std::vector<std::uint16_t> image(w * w, texel);
        ASSERT_EQ(0u, kvxdisp::ZnlCopyLinearToTiled(reinterpret_cast<const BYTE*>(image.data()),
                                                    b.Vram() + kTextureOffset + offsets[k], w * 2,
                                                    w * 2, w, w * 2, 32, 0, 0, 0, 0));
        addresses.push_back(kTextureOffset + offsets[k]);
    }
    struct Case {
        const char* name;
        std::uint32_t minCode, mipmapMode, magCode;
        bool between;    // MIPMAP_LINEAR
        double switchAt; // the switch-over point
    };
    const Case cases[] = {{"nearest-mipmap-nearest", 3, 4, 1, false, 0},
                          {"linear-mipmap-nearest", 4, 4, 1, false, 0},
                          {"nearest-mipmap-linear", 3, 3, 1, true, 0},
                          {"linear-mipmap-linear", 4, 3, 2, true, 0},
                          {"nearest-mipmap-linear, linear magnification", 3, 3, 2, true, 0.5}};
    // Sizes whose lambda is not near a rounding point of the level choice or the weight.
    const int sizes[] = {64, 48, 40, 32, 24, 20, 12, 3};
    for (const Case& c : cases) {
        for (int w : sizes) {
            Fill(b, kColorOffset, 0);
            Stream s = Textured(0, c.minCode, c.magCode, 1);
            s.Reg(kvx::k3DRegMipmapMode, c.mipmapMode)
                .Texture(FormatWord(false, 1), 6, 6, addresses)
                .Triangles(Quad(static_cast<float>(w), static_cast<float>(w), 0, 0, 1, 1));
            RunStream(b, s);
            ASSERT_TRUE(b.StreamErrors().empty()) << b.StreamErrors()[0].text;
            const double lambda = std::log2(64.0 / w);
            int expect[3];
            for (int k = 0; k < 3; ++k) {
                if (lambda <= c.switchAt) {
                    expect[k] = level8[0][k];
                } else if (!c.between) {
                    const int level =
                        lambda <= 0.5 ? 0 : static_cast<int>(std::ceil(lambda + 0.5)) - 1;
                    expect[k] = level8[std::min(level, 6)][k];
                } else {
                    const int base = static_cast<int>(std::floor(lambda));
                    const int f = static_cast<int>((lambda - base) * 256 + 0.5);
                    expect[k] =
                        base >= 6
                            ? level8[6][k]
                            : (level8[base][k] * (256 - f) + level8[base + 1][k] * f + 128) >> 8;
                }
            }
            const std::uint16_t want = Rgb565(expect[0], expect[1], expect[2]);
            for (int y = 0; y < w; ++y)
                for (int x = 0; x < w; ++x)
                    ASSERT_EQ(Hex(want), Hex(Pixel(b, x, y)))
                        << c.name << ", " << w << " pixels, at " << x << "," << y;
        }
    }
}

// Under perspective lambda changes along a primitive: a 64-pixel strip whose right end is four
// times as far (rhw 1 to 0.25) with s from 0 to 4 runs from lambda 0 at its left to 4 at its
// right. With one colour per level, each pixel shows the level GL's formula picks there (for
// MIPMAP_NEAREST) or the blend of the two (MIPMAP_LINEAR); pixels within a hair of a choice's
// rounding point are left out.
TEST(Board3DTextures, LevelOfDetailUnderPerspective) {
    Board b;
    const std::vector<std::uint32_t> offsets = PlaceSquare(64, 2, 7, 2048);
    std::vector<std::uint32_t> addresses;
    int level8[7][3];
    for (std::uint32_t k = 0; k < 7; ++k) {
        const std::uint32_t w = 64 >> k;
        const std::uint32_t r = 31 - 4 * k, g = 9 * k, bl = 3 + 4 * k;
        level8[k][0] = static_cast<int>(r << 3 | r >> 2);
        level8[k][1] = static_cast<int>(g << 2 | g >> 4);
        level8[k][2] = static_cast<int>(bl << 3 | bl >> 2);
        const std::vector<std::uint16_t> image(w * w,
                                               static_cast<std::uint16_t>(r << 11 | g << 5 | bl));
        ASSERT_EQ(0u, kvxdisp::ZnlCopyLinearToTiled(reinterpret_cast<const BYTE*>(image.data()),
                                                    b.Vram() + kTextureOffset + offsets[k], w * 2,
                                                    w * 2, w, w * 2, 32, 0, 0, 0, 0));
        addresses.push_back(kTextureOffset + offsets[k]);
    }
    const std::uint32_t c = Argb(255, 248, 252, 248);
    const float q1 = 0.25f, s1 = 4.0f;
    for (const bool between : {false, true}) {
        Fill(b, kColorOffset, 0);
        Stream s = Textured(0, between ? 4 : 3, 1, 1);
        s.Reg(kvx::k3DRegMipmapMode, between ? 3 : 4)
            .Texture(FormatWord(false, 1), 6, 6, addresses)
            .Triangles({V(0, 0, c, 0, 255, 0, 0, 1), V(64, 0, c, 0, 255, s1, 0, q1),
                        V(64, 8, c, 0, 255, s1, 0, q1), V(0, 0, c, 0, 255, 0, 0, 1),
                        V(64, 8, c, 0, 255, s1, 0, q1), V(0, 8, c, 0, 255, 0, 0, 1)});
        RunStream(b, s);
        ASSERT_TRUE(b.StreamErrors().empty()) << b.StreamErrors()[0].text;
        int checked = 0;
        for (int x = 0; x < 64; ++x) {
            // s/w and 1/w are linear in x; s = their quotient, ds/dx by the quotient rule.
            const double f = (x + 0.5) / 64.0;
            const double a = s1 * q1 * f, q = 1 + (q1 - 1) * f;
            const double da = s1 * q1 / 64.0, dq = (q1 - 1) / 64.0;
            const double lambda = std::log2(64.0 * std::fabs((da * q - a * dq) / (q * q)));
            int expect[3];
            if (!between) {
                if (std::fabs(lambda + 0.5 - std::round(lambda + 0.5)) < 0.01)
                    continue;
                const int level = lambda <= 0.5 ? 0 : static_cast<int>(std::ceil(lambda + 0.5)) - 1;
                for (int k = 0; k < 3; ++k)
                    expect[k] = level8[std::min(level, 6)][k];
            } else {
                const int base = static_cast<int>(std::floor(lambda));
                const double w = (lambda - base) * 256;
                if (lambda < 0.01 || std::fabs(w - std::floor(w) - 0.5) < 0.05)
                    continue;
                const int wi = static_cast<int>(w + 0.5);
                for (int k = 0; k < 3; ++k)
                    expect[k] =
                        (level8[base][k] * (256 - wi) + level8[base + 1][k] * wi + 128) >> 8;
            }
            ++checked;
            EXPECT_EQ(Hex(Rgb565(expect[0], expect[1], expect[2])), Hex(Pixel(b, x, 4)))
                << (between ? "MIPMAP_LINEAR" : "MIPMAP_NEAREST") << " at " << x << ", lambda "
                << lambda;
        }
        EXPECT_GT(checked, 48);
    }
}

// The environments on a 4-4-4-4 texel (alpha 136) and a fragment of colour (200, 100, 48):
// modulate multiplies, decal blends by the texel's alpha, replace takes the texel. Replace keeps
// the fragment's alpha for a 5-6-5 texture (its texels carry none): with the alpha test GREATER 0
// a fragment of alpha 0 stays undrawn under a 5-6-5 texel and is drawn under a 4-4-4-4 one.
TEST(Board3DTextures, EnvironmentTable) {
    auto round255 = [](int v) { return static_cast<int>(std::floor(v / 255.0 + 0.5)); };
    const int tr = 204, tg = 102, tb = 51, ta = 136, fr = 200, fg = 100, fb = 48;
    struct Case {
        const char* name;
        std::uint32_t env, code;
        std::uint16_t texel;
        int fragmentAlpha;
        bool alphaTest;
        std::uint16_t want; // 0 when nothing is drawn
    };
    const Case cases[] = {
        {"modulate", 3, 2, 0x8C63, 255, false,
         Rgb565(round255(fr * tr), round255(fg * tg), round255(fb * tb))},
        {"decal", 2, 2, 0x8C63, 255, false,
         Rgb565(round255(fr * (255 - ta) + tr * ta), round255(fg * (255 - ta) + tg * ta),
                round255(fb * (255 - ta) + tb * ta))},
        {"replace", 0, 2, 0x8C63, 255, false, Rgb565(tr, tg, tb)},
        {"replace, 4-4-4-4 alpha", 0, 2, 0x8C63, 0, true, Rgb565(tr, tg, tb)},
        {"replace, 5-6-5 keeps the fragment's alpha", 0, 1, 0xFFFF, 0, true, 0},
        {"replace, 5-6-5 with the fragment's alpha", 0, 1, 0xFFFF, 1, true, 0xFFFF},
    };
    for (const Case& c : cases) {
        Board b;
        PutTexels(b, &c.texel, 1, 1);
        Fill(b, kColorOffset, 0);
        Stream s = Textured(c.env, 1, 1, 1);
        s.Reg(kvx::k3DRegAlphaTest, c.alphaTest ? 1 : 0)
            .Reg(kvx::k3DRegAlphaFunc, 5) // GREATER
            .Reg(kvx::k3DRegAlphaRef, 0)
            .Texture(FormatWord(false, c.code), 0, 0, {kTextureOffset});
        std::vector<kvx::HwVertex> quad = Quad(8, 8, 0, 0, 1, 1);
        for (kvx::HwVertex& v : quad) {
            const std::uint32_t argb =
                Argb(static_cast<std::uint32_t>(c.fragmentAlpha), fr, fg, fb);
            std::memcpy(&v.blue, &argb, 4);
        }
        RunStream(b, s.Triangles(quad));
        ASSERT_TRUE(b.StreamErrors().empty()) << b.StreamErrors()[0].text;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                ASSERT_EQ(Hex(c.want), Hex(Pixel(b, x, y))) << c.name << " at " << x << "," << y;
    }
}

// 1-5-5-5's alpha bit reaches the alpha test: with GREATER 0 only texels whose bit is set draw.
TEST(Board3DTextures, OneBitAlphaReachesTheAlphaTest) {
    Board b;
    std::uint16_t texels[16];
    for (std::uint32_t i = 0; i < 16; ++i)
        texels[i] = static_cast<std::uint16_t>((i % 3 == 0 ? 0x8000 : 0) | 0x7C00 | i);
    PutTexels(b, texels, 4, 4);
    Fill(b, kColorOffset, 0);
    Stream s = Textured(3, 1, 1, 1); // modulate: alpha = 255 x texel alpha
    s.Reg(kvx::k3DRegAlphaTest, 1)
        .Reg(kvx::k3DRegAlphaFunc, 5)
        .Reg(kvx::k3DRegAlphaRef, 0)
        .Texture(FormatWord(false, 0), 2, 2, {kTextureOffset})
        .Triangles(Quad(4, 4, 0, 0, 1, 1));
    RunStream(b, s);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(i % 3 == 0, Pixel(b, i % 4, i / 4) != 0) << i;
}

// Perspective: s/w and 1/w interpolated, s = (s/w) / (1/w) per pixel. A 64-texel strip whose
// right end is twice as far (rhw 0.5) samples texel floor(64 f / (2 - f)) at fraction f.
TEST(Board3DTextures, PerspectiveCorrectCoordinates) {
    Board b;
    std::uint16_t texels[64];
    for (std::uint32_t i = 0; i < 64; ++i)
        texels[i] = static_cast<std::uint16_t>(i << 5 | (63 - i) >> 1);
    PutTexels(b, texels, 64, 1);
    const std::uint32_t c = Argb(255, 248, 252, 248);
    Fill(b, kColorOffset, 0);
    Stream s = Textured(0, 1, 1, 1);
    s.Texture(FormatWord(false, 1), 6, 0, {kTextureOffset})
        .Triangles({V(0, 0, c, 0, 255, 0, 0, 1), V(64, 0, c, 0, 255, 1, 0, 0.5f),
                    V(64, 8, c, 0, 255, 1, 0, 0.5f), V(0, 0, c, 0, 255, 0, 0, 1),
                    V(64, 8, c, 0, 255, 1, 0, 0.5f), V(0, 8, c, 0, 255, 0, 0, 1)});
    RunStream(b, s);
    for (int x = 0; x < 64; ++x) {
        const double f = (x + 0.5) / 64.0;
        const double sValue = 0.5 * f / (1.0 - 0.5 * f);
        const int i = static_cast<int>(std::floor(sValue * 64));
        // Skip the pixels that land within a thousandth of a texel boundary.
        if (std::fabs(sValue * 64 - std::round(sValue * 64)) < 1e-3)
            continue;
        EXPECT_EQ(Hex(texels[i]), Hex(Pixel(b, x, 4))) << x;
    }
}

} // namespace
