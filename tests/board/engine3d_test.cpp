// The 3D engine driven through the 3D ring with hand-built streams: coverage (shared edges in every
// orientation, marked and unmarked), fans and strips of the bus-interface block against the same
// triangles as lists, depth against the clear encoding and the GL_EQUAL second pass, the
// depth-function, alpha-test and blend-factor tables, fog, stipple, dithering, culling, flat
// shading, line widths, the refusals and skip mode.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "engine3d_harness.h"

namespace {

using board::Board;
using board::BoardConfig;
using namespace e3dtest;

std::string Hex(std::uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%04X", v);
    return text;
}

// ---- coverage ---------------------------------------------------------------------------------

// An octagon around (32.03, 31.97) cut into 8 triangles from its centre. Pixel centres are never
// on its outer edges (the corners are off the 1/2 grid by odd sixteenths), so the pixels it
// covers are exactly those whose centres lie inside, which the test counts on its own.
struct Pinwheel {
    std::array<float, 9> x, y; // centre, then the 8 corners
};
Pinwheel MakePinwheel() {
    const float cx = 32.0625f, cy = 31.9375f;
    const float dx[8] = {17.3125f,  12.1875f,  0.0625f, -12.3125f,
                         -17.1875f, -12.0625f, 0.1875f, 12.4375f};
    const float dy[8] = {0.1875f,  12.3125f,  17.0625f,  12.1875f,
                         -0.0625f, -12.4375f, -17.3125f, -12.1875f};
    Pinwheel p;
    p.x[0] = cx;
    p.y[0] = cy;
    for (int i = 0; i < 8; ++i) {
        p.x[i + 1] = cx + dx[i];
        p.y[i + 1] = cy + dy[i];
    }
    return p;
}

// Whether the point lies strictly inside the convex polygon of the corners (y down, corners
// clockwise on the screen).
bool Inside(const Pinwheel& p, double px, double py) {
    for (int i = 0; i < 8; ++i) {
        const int a = i + 1, b = (i + 1) % 8 + 1;
        const double cross = (p.x[b] - p.x[a]) * (py - p.y[a]) - (p.y[b] - p.y[a]) * (px - p.x[a]);
        if (cross <= 0)
            return false;
    }
    return true;
}

// Triangles sharing edges, each written with each of its three vertices first, in both windings,
// marked and unmarked: with additive blending every pixel of the union is drawn exactly once.
TEST(Board3DEngine, TrianglesSharingEdgesCoverTheirUnionOnce) {
    Board b;
    const Pinwheel p = MakePinwheel();
    const std::uint32_t colour = Argb(255, 64, 64, 64); // on the hardware scale: exact
    std::uint32_t expected = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            expected += Inside(p, x + 0.5, y + 0.5) ? 1 : 0;
    ASSERT_GT(expected, 800u);
    for (int rotation = 0; rotation < 3; ++rotation) {
        for (int reverse = 0; reverse < 2; ++reverse) {
            for (int mark = 0; mark < 3; ++mark) {
                Fill(b, kColorOffset, 0);
                std::vector<kvx::HwVertex> tris;
                for (int i = 0; i < 8; ++i) {
                    std::array<kvx::HwVertex, 3> t = {
                        V(p.x[0], p.y[0], colour), V(p.x[i + 1], p.y[i + 1], colour),
                        V(p.x[(i + 1) % 8 + 1], p.y[(i + 1) % 8 + 1], colour)};
                    if (reverse)
                        std::swap(t[1], t[2]);
                    std::rotate(t.begin(), t.begin() + rotation, t.end());
                    // mark 1: the first vertex of each triangle, as the driver writes them;
                    // mark 2: every vertex, as a chip fan's expansion carries them.
                    for (int k = 0; k < 3; ++k)
                        if ((mark == 1 && k == 0) || mark == 2)
                            t[k] = Marked(t[k]);
                    tris.insert(tris.end(), t.begin(), t.end());
                }
                RunStream(b, BaseState()
                                 .Reg(kvx::k3DRegBlend, 1)
                                 .Reg(kvx::k3DRegBlendSrc, 2)
                                 .Reg(kvx::k3DRegBlendDst, 2)
                                 .Triangles(tris));
                ASSERT_TRUE(b.StreamErrors().empty());
                std::uint32_t covered = 0, twice = 0, outside = 0;
                for (int y = 0; y < 64; ++y) {
                    for (int x = 0; x < 64; ++x) {
                        const std::uint16_t px = Pixel(b, x, y);
                        covered += px == Rgb565(64, 64, 64) ? 1 : 0;
                        twice += px != 0 && px != Rgb565(64, 64, 64) ? 1 : 0;
                        outside += px != 0 && !Inside(p, x + 0.5, y + 0.5) ? 1 : 0;
                    }
                }
                const std::string what = "rotation " + std::to_string(rotation) + " reverse " +
                                         std::to_string(reverse) + " mark " + std::to_string(mark);
                EXPECT_EQ(expected, covered) << what;
                EXPECT_EQ(0u, twice) << what;
                EXPECT_EQ(0u, outside) << what;
            }
        }
    }
}

// The tie rule on a pixel grid: a square split along its diagonal whose edges run through pixel
// centres covers [x0, x1) x [y0, y1) of the centres; the four orientations of the split agree.
TEST(Board3DEngine, EdgesThroughPixelCentresBelongToOneSide) {
    Board b;
    const std::uint32_t c = Argb(255, 64, 64, 64);
    const float x0 = 10.5f, y0 = 20.5f, x1 = 30.5f, y1 = 40.5f;
    const std::vector<std::vector<kvx::HwVertex>> splits = {
        {V(x0, y0, c), V(x1, y0, c), V(x1, y1, c), V(x0, y0, c), V(x1, y1, c), V(x0, y1, c)},
        {V(x1, y0, c), V(x1, y1, c), V(x0, y1, c), V(x1, y0, c), V(x0, y1, c), V(x0, y0, c)},
        {V(x1, y1, c), V(x0, y0, c), V(x1, y0, c), V(x0, y1, c), V(x0, y0, c), V(x1, y1, c)},
        {V(x0, y1, c), V(x1, y0, c), V(x1, y1, c), V(x0, y0, c), V(x1, y0, c), V(x0, y1, c)},
    };
    for (std::size_t i = 0; i < splits.size(); ++i) {
        Fill(b, kColorOffset, 0);
        RunStream(
            b,
            BaseState().Reg(kvx::k3DRegBlend, 1).Reg(kvx::k3DRegBlendDst, 2).Triangles(splits[i]));
        for (int y = 0; y < 64; ++y) {
            for (int x = 0; x < 64; ++x) {
                const bool in = x + 0.5 >= x0 && x + 0.5 < x1 && y + 0.5 >= y0 && y + 0.5 < y1;
                ASSERT_EQ(in ? Rgb565(64, 64, 64) : 0, Pixel(b, x, y))
                    << "split " << i << " at " << x << "," << y;
            }
        }
    }
}

// Nothing outside the colour descriptor's rectangle is touched: a triangle far larger than the
// buffer fills the 64 x 64 rectangle and leaves the bytes around it alone.
TEST(Board3DEngine, NothingOutsideTheColourRectangleIsTouched) {
    Board b;
    std::memset(b.Vram() + kColorOffset - 4096, 0x5A, kPitch * kRows + 8192);
    Fill(b, kColorOffset, 0);
    const std::uint32_t c = Argb(255, 248, 252, 248);
    // The rectangle is 60 x 60 of the 64-pixel pitch: columns 60-63 stay as they are.
    RunStream(b, BaseState()
                     .Color(kColorOffset, 60, 60, kPitch)
                     .Triangles({V(-5000, -5000, c), V(9000, -5000, c), V(-5000, 9000, c)}));
    ASSERT_TRUE(b.StreamErrors().empty());
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            ASSERT_EQ(x < 60 && y < 60 ? 0xFFFF : 0, Pixel(b, x, y)) << x << "," << y;
    for (int i = 1; i <= 4096; ++i)
        ASSERT_EQ(0x5A, b.Vram()[kColorOffset - i]) << i;
    for (std::uint32_t i = kPitch * kRows; i < kPitch * kRows + 4096; ++i)
        ASSERT_EQ(0x5A, b.Vram()[kColorOffset + i]) << i;
}

// ---- fans and strips ------------------------------------------------------------------------

// Six vertices of a convex fan / zigzag strip with distinct colours on the hardware scale.
std::vector<kvx::HwVertex> GlVertices(bool fan) {
    const float fx[6] = {32, 8, 20, 40, 56, 50}, fy[6] = {32, 20, 6, 6, 22, 50};
    const float sx[6] = {6, 10, 18, 24, 34, 40}, sy[6] = {10, 50, 8, 52, 12, 55};
    std::vector<kvx::HwVertex> v;
    for (int i = 0; i < 6; ++i)
        v.push_back(V(fan ? fx[i] : sx[i], fan ? fy[i] : sy[i],
                      Argb(255, 8 * (i + 1), 4 * (10 + i), 248 - 16 * i)));
    return v;
}

// A chip fan or strip through the bus-interface block draws the pixels of the same triangles as
// lists (the driver's list form: provoking vertex first), smooth and flat; the flat colours come
// from the provoking vertices because the driver shifted them.
TEST(Board3DEngine, FansAndStripsEqualTheSameTrianglesAsLists) {
    BoardConfig config;
    config.dmaMode = 1;
    Board b(config);
    for (int fan = 0; fan < 2; ++fan) {
        for (int flat = 0; flat < 2; ++flat) {
            const std::vector<kvx::HwVertex> gl = GlVertices(fan != 0);
            const int n = 6;
            // The list form: triangle k is (k + 2, 0, k + 1) for a fan, (k + 2, k, k + 1) or
            // (k + 2, k + 1, k) for a strip.
            std::vector<kvx::HwVertex> list;
            for (int k = 0; k + 2 < n; ++k) {
                const int a = k + 2, bb = fan ? 0 : (k % 2 ? k + 1 : k),
                          c = fan ? k + 1 : (k % 2 ? k : k + 1);
                list.insert(list.end(), {Marked(gl[a]), gl[bb], gl[c]});
            }
            // The chip form: every vertex marked; under GL_FLAT the colours shifted.
            std::vector<kvx::HwVertex> chip = gl;
            for (int j = 0; j < n; ++j) {
                const int from = !flat ? j : fan ? std::min(j + 1, n - 1) : (j < n - 2 ? j + 2 : j);
                std::memcpy(&chip[j].blue, &gl[from].blue, 4);
                chip[j] = Marked(chip[j]);
            }
            Stream state = BaseState().Reg(kvx::k3DRegShade, flat ? 0xF : 0);
            Fill(b, kColorOffset, 0);
            Stream s1 = state;
            RunStreamBus(b, s1.Triangles(list), 0);
            const std::vector<std::uint16_t> expected = Target(b);
            Fill(b, kColorOffset, 0);
            Stream s2 = state;
            RunStreamBus(b, s2.FanStrip(fan ? kvx::kPacketFan : kvx::kPacketStrip, chip),
                         16 * (n - 3));
            ASSERT_TRUE(b.StreamErrors().empty()) << b.StreamErrors()[0].text;
            const std::vector<std::uint16_t> actual = Target(b);
            std::uint32_t drawn = 0;
            for (std::size_t i = 0; i < actual.size(); ++i) {
                ASSERT_EQ(expected[i], actual[i])
                    << (fan ? "fan" : "strip") << (flat ? " flat" : " smooth") << " pixel " << i;
                drawn += actual[i] != 0;
            }
            EXPECT_GT(drawn, 400u);
        }
    }
}

// The expanded stream may be shorter than announced, never longer; without the block (a mode-1
// chip entry naming its batch directly) a fan is refused.
TEST(Board3DEngine, ExpansionPastTheAnnouncedLengthIsAStreamError) {
    BoardConfig config;
    config.dmaMode = 1;
    Board b(config);
    const std::vector<kvx::HwVertex> gl = GlVertices(true);
    Stream s = BaseState();
    s.FanStrip(kvx::kPacketFan, gl);
    RunStreamBus(b, s, 16 * 3); // what the driver announces: 64(n - 3) bytes
    EXPECT_TRUE(b.StreamErrors().empty());
    b.ClearStreamErrors();
    RunStreamBus(b, s, 16 * 3 - 2); // one qword less: the expansion needs 16 * 3 - 1 dwords
    ASSERT_EQ(1u, b.StreamErrors().size());
    EXPECT_NE(std::string::npos, b.StreamErrors()[0].text.find("announced"))
        << b.StreamErrors()[0].text;
    b.ClearStreamErrors();
    RunStream(b, s);
    ASSERT_EQ(1u, b.StreamErrors().size());
    EXPECT_NE(std::string::npos, b.StreamErrors()[0].text.find("unexpanded"))
        << b.StreamErrors()[0].text;
}

// ---- depth ----------------------------------------------------------------------------------

// Depth functions against a buffer cleared to 0.5 (32767, the clear's encoding): z 0.5 encodes as
// 32767 too; 0.49999 as 32766 (trunc of 32766.3), 0.50002 as 32768 (trunc of 32768.3).
TEST(Board3DEngine, DepthFunctionsAgainstTheClearEncoding) {
    Board b;
    struct Z {
        float z;
        int vs; // the fragment's depth against 32767: -1 less, 0 equal, 1 greater
    };
    const Z zs[] = {{0.5f, 0}, {0.49999f, -1}, {0.50002f, 1}};
    // GL function - GL_NEVER + 1, and which comparisons pass (less, equal, greater).
    const struct {
        std::uint32_t code;
        bool lt, eq, gt;
    } functions[] = {{1, 0, 0, 0}, {2, 1, 0, 0}, {3, 0, 1, 0}, {4, 1, 1, 0},
                     {5, 0, 0, 1}, {6, 1, 0, 1}, {7, 0, 1, 1}, {8, 1, 1, 1}};
    for (const Z& z : zs) {
        for (const auto& f : functions) {
            Fill(b, kColorOffset, 0);
            Fill(b, kDepthOffset, 32767);
            const std::uint32_t c = Argb(255, 248, 0, 0);
            RunStream(b, BaseState()
                             .Reg(kvx::k3DRegDepthTest, 1)
                             .Reg(kvx::k3DRegDepthFunc, f.code)
                             .Reg(kvx::k3DRegWriteMask, 3)
                             .Triangles({V(0, 0, c, z.z), V(64, 0, c, z.z), V(0, 64, c, z.z)}));
            const bool pass = z.vs < 0 ? f.lt : z.vs == 0 ? f.eq : f.gt;
            const std::uint16_t stored = z.vs < 0 ? 32766 : z.vs == 0 ? 32767 : 32768;
            EXPECT_EQ(pass ? Rgb565(248, 0, 0) : 0, Pixel(b, 5, 5))
                << "z " << z.z << " function " << f.code;
            EXPECT_EQ(pass ? stored : 32767, DepthAt(b, 5, 5))
                << "z " << z.z << " function " << f.code;
        }
    }
}

// GL_FRONT_AND_BACK draws a batch twice; the second pass with GL_EQUAL and no depth writes
// repeats exactly the pixels the first pass (GL_LESS, writes) left: identical packets give
// bit-identical depth.
TEST(Board3DEngine, TheEqualPassRepeatsTheFirstPassExactly) {
    Board b;
    Fill(b, kColorOffset, 0);
    Fill(b, kDepthOffset, 0xFFFF);
    const std::uint32_t red = Argb(255, 248, 0, 0), blue = Argb(255, 0, 0, 248);
    auto triangles = [](std::uint32_t c) {
        return std::vector<kvx::HwVertex>{
            V(3.3f, 2.1f, c, 0.1f),       V(60.7f, 9.9f, c, 0.83f),    V(12.2f, 61.4f, c, 0.47f),
            V(50.1f, 3.3f, c, 0.9f),      V(58.3f, 58.8f, c, 0.05f),   V(1.9f, 40.4f, c, 0.61f),
            V(20.0f, 20.0f, c, 0.33333f), V(44.0f, 30.0f, c, 0.3333f), V(30.0f, 50.0f, c, 0.7f)};
    };
    RunStream(b, BaseState()
                     .Reg(kvx::k3DRegDepthTest, 1)
                     .Reg(kvx::k3DRegDepthFunc, 2)
                     .Reg(kvx::k3DRegWriteMask, 3)
                     .Triangles(triangles(red)));
    const std::vector<std::uint16_t> first = Target(b);
    // Second pass: the same positions and depths in another colour.
    RunStream(b, BaseState()
                     .Reg(kvx::k3DRegDepthTest, 1)
                     .Reg(kvx::k3DRegDepthFunc, 3)
                     .Reg(kvx::k3DRegWriteMask, 2)
                     .Triangles(triangles(blue)));
    const std::vector<std::uint16_t> second = Target(b);
    // Every pixel the first pass wrote is written again (the winner's depth is met exactly), and
    // no other.
    std::uint32_t written = 0;
    for (std::size_t i = 0; i < first.size(); ++i) {
        ASSERT_EQ(first[i] == 0 ? 0 : Rgb565(0, 0, 248), second[i]) << "pixel " << i;
        written += first[i] != 0;
    }
    EXPECT_GT(written, 1500u);
}

// ---- fragment tables --------------------------------------------------------------------------

// Alpha test: fragment alpha against the reference's bits 3-7 (the low three dropped), by
// function.
TEST(Board3DEngine, AlphaTestTable) {
    Board b;
    struct Case {
        std::uint32_t alpha, reference, function;
        bool pass;
    };
    const Case cases[] = {
        {128, 128, 2, false}, {127, 128, 2, true}, {128, 128, 3, true},  {128, 135, 3, true},
        {128, 136, 3, false}, {129, 128, 5, true}, {128, 128, 5, false}, {0, 0, 5, false},
        {1, 0, 5, true},      {128, 128, 4, true}, {129, 128, 4, false}, {128, 128, 6, false},
        {130, 128, 6, true},  {128, 128, 7, true}, {127, 128, 7, false}, {255, 0, 1, false},
        {0, 255, 8, true},    {7, 7, 5, true}, // 7 against a reference of 0 (its low bits dropped)
    };
    for (const Case& c : cases) {
        Fill(b, kColorOffset, 0);
        const std::uint32_t colour = Argb(c.alpha, 0, 252, 0);
        RunStream(b, BaseState()
                         .Reg(kvx::k3DRegAlphaTest, 1)
                         .Reg(kvx::k3DRegAlphaRef, c.reference)
                         .Reg(kvx::k3DRegAlphaFunc, c.function)
                         .Triangles({V(0, 0, colour), V(64, 0, colour), V(0, 64, colour)}));
        EXPECT_EQ(c.pass ? Rgb565(0, 252, 0) : 0, Pixel(b, 4, 4))
            << "alpha " << c.alpha << " reference " << c.reference << " function " << c.function;
    }
}

// Blend factors on one pixel: source (r, g, b, a) = (96, 200, 48, 64), destination (160, 40, 248)
// read back from the 5-6-5 pixel. Expected: each term round(C x F / 255), their sum saturated at
// 255, computed here from GL's factor definitions (destination alpha is 1).
TEST(Board3DEngine, BlendFactorTable) {
    Board b;
    const double src[4] = {96, 200, 48, 64};
    const double dst[3] = {160, 40, 248};
    auto factor = [&](std::uint32_t code, int channel) -> double {
        switch (code) {
        case 1:
            return 0;
        case 2:
            return 255;
        case 3:
            return src[channel];
        case 4:
            return 255 - src[channel];
        case 5:
            return src[3];
        case 6:
            return 255 - src[3];
        case 7:
            return 255; // DST_ALPHA: the buffer's alpha is 1
        case 8:
            return 0;
        case 9:
            return dst[channel];
        case 10:
            return 255 - dst[channel];
        case 11:
            return std::min(src[3], 255.0 - 255.0); // SRC_ALPHA_SATURATE
        default:
            return 0;
        }
    };
    for (std::uint32_t s = 1; s <= 11; ++s) {
        for (std::uint32_t d = 1; d <= 11; ++d) {
            const std::uint16_t dstPixel = Rgb565(160, 40, 248);
            Fill(b, kColorOffset, dstPixel);
            const std::uint32_t colour = Argb(64, 96, 200, 48);
            RunStream(b, BaseState()
                             .Reg(kvx::k3DRegBlend, 1)
                             .Reg(kvx::k3DRegBlendSrc, s)
                             .Reg(kvx::k3DRegBlendDst, d)
                             .Triangles({V(0, 0, colour), V(64, 0, colour), V(0, 64, colour)}));
            int channel8[3];
            for (int ch = 0; ch < 3; ++ch) {
                const double t = std::floor(src[ch] * factor(s, ch) / 255.0 + 0.5) +
                                 std::floor(dst[ch] * factor(d, ch) / 255.0 + 0.5);
                channel8[ch] = static_cast<int>(std::min(t, 255.0));
            }
            EXPECT_EQ(Hex(Rgb565(channel8[0], channel8[1], channel8[2])), Hex(Pixel(b, 3, 3)))
                << "source " << s << " destination " << d;
        }
    }
}

// Fog: byte 250 (and above) leaves the colour, 125 takes half the fog colour, 0 all of it.
TEST(Board3DEngine, FogBytes) {
    Board b;
    struct Case {
        std::uint8_t fog;
        std::uint16_t pixel; // colour (248, 0, 0), fog colour (0, 0, 248)
    };
    const Case cases[] = {{255, Rgb565(248, 0, 0)},
                          {250, Rgb565(248, 0, 0)},
                          {125, Rgb565(124, 0, 124)},
                          {0, Rgb565(0, 0, 248)}};
    for (const Case& c : cases) {
        Fill(b, kColorOffset, 0);
        const std::uint32_t colour = Argb(255, 248, 0, 0);
        RunStream(b, BaseState()
                         .Reg(kvx::k3DRegFog, 1)
                         .FogColor(0x0000F8)
                         .Triangles({V(0, 0, colour, 0, c.fog), V(64, 0, colour, 0, c.fog),
                                     V(0, 64, colour, 0, c.fog)}));
        EXPECT_EQ(Hex(c.pixel), Hex(Pixel(b, 6, 6))) << "fog " << int(c.fog);
    }
    // Without fog the byte is not read: a packet's fog bytes of 0 change nothing.
    Fill(b, kColorOffset, 0);
    const std::uint32_t colour = Argb(255, 248, 0, 0);
    RunStream(b, BaseState().FogColor(0x0000F8).Triangles(
                     {V(0, 0, colour, 0, 0), V(64, 0, colour, 0, 0), V(0, 64, colour, 0, 0)}));
    EXPECT_EQ(Hex(Rgb565(248, 0, 0)), Hex(Pixel(b, 6, 6)));
}

// Polygon stipple: pixel (x, y) drawn when bit x & 31 of row y & 31 is set; lines ignore it.
TEST(Board3DEngine, StippleIsAnchoredAtTheBuffersTopLeft) {
    Board b;
    std::vector<std::uint32_t> rows(32);
    for (std::uint32_t r = 0; r < 32; ++r)
        rows[r] = 0x80000001u | (0x5u << (r % 28)) | r << 8;
    Fill(b, kColorOffset, 0);
    const std::uint32_t c = Argb(255, 248, 252, 248);
    RunStream(b, BaseState()
                     .Reg(kvx::k3DRegStipple, 1)
                     .StippleRows(rows)
                     .Triangles({V(0, 0, c), V(64, 0, c), V(64, 64, c), V(0, 0, c), V(64, 64, c),
                                 V(0, 64, c)}));
    for (std::uint32_t y = 0; y < 64; ++y)
        for (std::uint32_t x = 0; x < 64; ++x)
            ASSERT_EQ((rows[y & 31] >> (x & 31) & 1) ? 0xFFFF : 0, Pixel(b, x, y)) << x << "," << y;
    Fill(b, kColorOffset, 0);
    RunStream(b, BaseState()
                     .Reg(kvx::k3DRegStipple, 1)
                     .StippleRows(rows)
                     .Lines({V(60.5f, 7.5f, c), V(0.5f, 7.5f, c)}));
    for (std::uint32_t x = 0; x < 60; ++x)
        ASSERT_EQ(0xFFFF, Pixel(b, x, 7)) << x;
}

// Dithering adds the ordered matrix (M / 2 for 5-bit channels, M / 4 for 6-bit green) before the
// low bits go; colours on the hardware scale are not changed by it. 5-5-5 drops three bits of
// green and keeps bit 15 clear.
TEST(Board3DEngine, DitherAndPixelLayouts) {
    static constexpr int kMatrix[4][4] = {
        {0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    for (int rgb565 = 0; rgb565 < 2; ++rgb565) {
        Board b;
        Fill(b, kColorOffset, 0);
        const std::uint32_t r = 100, g = 61, bl = 250;
        const std::uint32_t colour = Argb(255, r, g, bl);
        RunStream(b, BaseState(rgb565 != 0)
                         .Reg(kvx::k3DRegDither, 0xF)
                         .Triangles({V(0, 0, colour), V(64, 0, colour), V(0, 64, colour)}));
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 4; ++x) {
                const int m = kMatrix[y][x];
                const std::uint32_t r5 = std::min<std::uint32_t>(r + m / 2, 255) >> 3;
                const std::uint32_t b5 = std::min<std::uint32_t>(bl + m / 2, 255) >> 3;
                const std::uint16_t want =
                    rgb565
                        ? static_cast<std::uint16_t>(
                              r5 << 11 | (std::min<std::uint32_t>(g + m / 4, 255) >> 2) << 5 | b5)
                        : static_cast<std::uint16_t>(
                              r5 << 10 | (std::min<std::uint32_t>(g + m / 2, 255) >> 3) << 5 | b5);
                EXPECT_EQ(Hex(want), Hex(Pixel(b, 8 + x, 12 + y)))
                    << rgb565 << " " << x << "," << y;
            }
        }
        // The hardware scale's full intensity stays full under every matrix entry.
        Fill(b, kColorOffset, 0);
        const std::uint32_t white = Argb(255, 248, 252, 248);
        RunStream(b, BaseState(rgb565 != 0)
                         .Reg(kvx::k3DRegDither, 0xF)
                         .Triangles({V(0, 0, white), V(64, 0, white), V(0, 64, white)}));
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                EXPECT_EQ(rgb565 ? 0xFFFF : 0x7FFF, Pixel(b, 8 + x, 12 + y));
    }
}

// Culling by the winding on the screen (y down): code 2 drops clockwise triangles, 3
// counter-clockwise ones, 1 neither.
TEST(Board3DEngine, CullingByScreenWinding) {
    Board b;
    const std::uint32_t c = Argb(255, 248, 0, 0);
    const std::vector<kvx::HwVertex> clockwise = {V(4, 4, c), V(40, 4, c), V(4, 40, c)};
    const std::vector<kvx::HwVertex> counter = {V(4, 4, c), V(4, 40, c), V(40, 4, c)};
    struct Case {
        std::uint32_t code;
        bool cw, ccw;
    };
    for (const Case& k :
         {Case{1, true, true}, Case{2, false, true}, Case{3, true, false}, Case{0, true, true}}) {
        for (int w = 0; w < 2; ++w) {
            Fill(b, kColorOffset, 0);
            RunStream(b,
                      BaseState().Reg(kvx::k3DRegCull, k.code).Triangles(w ? counter : clockwise));
            EXPECT_EQ((w ? k.ccw : k.cw) ? Rgb565(248, 0, 0) : 0, Pixel(b, 8, 8))
                << "cull " << k.code << (w ? " counter-clockwise" : " clockwise");
        }
    }
}

// Flat shading takes the colour of the packet's first vertex, for both flat codes; smooth
// shading interpolates (the centroid of a red, green and blue triangle mixes all three).
TEST(Board3DEngine, FlatColoursComeFromTheFirstVertex) {
    Board b;
    const std::uint32_t red = Argb(255, 248, 0, 0), green = Argb(255, 0, 252, 0),
                        blue = Argb(255, 0, 0, 248);
    for (std::uint32_t code : {0xFu, 0x1u}) {
        Fill(b, kColorOffset, 0);
        RunStream(b, BaseState()
                         .Reg(kvx::k3DRegShade, code)
                         .Triangles({V(40, 60, blue), V(2, 2, red), V(62, 4, green)}));
        EXPECT_EQ(Rgb565(0, 0, 248), Pixel(b, 35, 20)) << code;
    }
    Fill(b, kColorOffset, 0);
    RunStream(b, BaseState().Triangles({V(0, 0, red), V(63, 0, green), V(0, 63, blue)}));
    const std::uint16_t mid = Pixel(b, 21, 21);
    EXPECT_NE(0, mid >> 11);
    EXPECT_NE(0, mid >> 5 & 63);
    EXPECT_NE(0, mid & 31);
}

// ---- lines ---------------------------------------------------------------------------------

// Line widths: code / 2 pixels as GL rounds it, at least 1, replicated along the minor axis from
// the pixel - floor((w - 1) / 2); the end vertex's pixel (the packet's first vertex) is left out.
TEST(Board3DEngine, LineWidths) {
    Board b;
    const std::uint32_t c = Argb(255, 248, 252, 248);
    const std::uint32_t widths[8] = {1, 1, 1, 2, 2, 3, 3, 4};
    for (std::uint32_t code = 0; code < 8; ++code) {
        for (int vertical = 0; vertical < 2; ++vertical) {
            Fill(b, kColorOffset, 0);
            // x-major from (10.5, 30.5) to (40.5, 30.5): columns 10 to 39 at row 30.
            const kvx::HwVertex end = vertical ? V(30.5f, 40.5f, c) : V(40.5f, 30.5f, c);
            const kvx::HwVertex start = V(vertical ? 30.5f : 10.5f, vertical ? 10.5f : 30.5f, c);
            RunStream(b, BaseState().Reg(kvx::k3DRegLineWidth, code).Lines({end, start}));
            const int w = static_cast<int>(widths[code]);
            const int first = 30 - (w - 1) / 2;
            for (int major = 0; major < 64; ++major) {
                for (int minor = 0; minor < 64; ++minor) {
                    const bool in =
                        major >= 10 && major < 40 && minor >= first && minor < first + w;
                    const std::uint16_t px =
                        vertical ? Pixel(b, minor, major) : Pixel(b, major, minor);
                    ASSERT_EQ(in ? 0xFFFF : 0, px)
                        << "code " << code << (vertical ? " vertical " : " horizontal ") << major
                        << "," << minor;
                }
            }
        }
    }
}

// A diagonal line: one pixel per column, the row the line crosses at the column's centre;
// smooth colour runs along it.
TEST(Board3DEngine, DiagonalLinesTakeOnePixelPerColumn) {
    Board b;
    Fill(b, kColorOffset, 0);
    const std::uint32_t red = Argb(255, 248, 0, 0), white = Argb(255, 248, 252, 248);
    // From (2, 2) to (50, 26): slope 1/2.
    RunStream(b, BaseState().Lines({V(50, 26, red), V(2, 2, white)}));
    for (int x = 0; x < 64; ++x) {
        int found = 0;
        for (int y = 0; y < 64; ++y)
            found += Pixel(b, x, y) != 0;
        EXPECT_EQ(x >= 2 && x < 50 ? 1 : 0, found) << x;
        if (x >= 2 && x < 50) {
            EXPECT_NE(0, Pixel(b, x, static_cast<int>(2 + (x + 0.5 - 2) / 2))) << x;
        }
    }
    // Smooth along the line: nearly white at its start, nearly red at its end.
    EXPECT_GE(Pixel(b, 2, 2) >> 5 & 63, 61);
    EXPECT_LE(Pixel(b, 49, 25) >> 5 & 63, 2);
    EXPECT_EQ(31, Pixel(b, 49, 25) >> 11);
}

// ---- refusals and skip mode -------------------------------------------------------------------

// A non-finite vertex drops its primitive only; z is not read without the depth test or writes.
TEST(Board3DEngine, NonFiniteVerticesDropTheirPrimitiveOnly) {
    Board b;
    Fill(b, kColorOffset, 0);
    const std::uint32_t c = Argb(255, 248, 0, 0);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    RunStream(
        b, BaseState().Triangles({V(nan, 0, c), V(30, 0, c), V(0, 30, c),                // dropped
                                  V(inf, 0, c), V(30, 0, c), V(0, 30, c),                // dropped
                                  V(40, 40, c, nan), V(63, 40, c, inf), V(40, 63, c)})); // z unread
    EXPECT_TRUE(b.StreamErrors().empty());
    EXPECT_EQ(0, Pixel(b, 5, 5));
    EXPECT_EQ(Rgb565(248, 0, 0), Pixel(b, 44, 44));
    const board::Engine3DCounts counts = b.Engine3DCounters();
    EXPECT_EQ(2u, counts.dropped);
    EXPECT_EQ(1u, counts.drawn);
    // With the depth test the NaN z drops the third triangle too.
    Fill(b, kColorOffset, 0);
    RunStream(b, BaseState()
                     .Reg(kvx::k3DRegDepthTest, 1)
                     .Reg(kvx::k3DRegDepthFunc, 8)
                     .Triangles({V(40, 40, c, nan), V(63, 40, c, 0.5f), V(40, 63, c, 0.5f)}));
    EXPECT_EQ(0, Pixel(b, 44, 44));
    EXPECT_EQ(3u, b.Engine3DCounters().dropped);
}

// The texel format word of 5-6-5 texels: bit 8, size class 4, format code 1, 32 tile rows.
constexpr std::uint32_t k565Texels = 0x100u | 4u << 16 | 1u << 19 | 5u << 23;

// A packet drawn with a depth buffer past video memory, or a texture the chip cannot read, is
// refused whole with a stream error; nothing is drawn.
TEST(Board3DEngine, PacketsWithUnusableStateAreRefusedWhole) {
    Board b;
    const std::uint32_t c = Argb(255, 248, 0, 0);
    const std::vector<kvx::HwVertex> tri = {V(0, 0, c), V(64, 0, c), V(0, 64, c)};
    struct Case {
        const char* what;
        Stream state;
        const char* why;
    };
    const Case cases[] = {
        {"depth buffer past video memory",
         BaseState().Reg(kvx::k3DRegDepthTest, 1).Depth(b.VramBytes() - 256, kPitch),
         "depth buffer"},
        {"texture level outside device memory",
         BaseState().Reg(kvx::k3DRegTexture, 1).Texture(k565Texels, 4, 4, {0x1F000000}),
         "texture level 0"},
        {"texture format the chip does not read",
         BaseState().Reg(kvx::k3DRegTexture, 1).Texture(0x02B80100, 4, 4, {0x1000}),
         "texture format"},
        {"texture level reaching past video memory",
         BaseState().Reg(kvx::k3DRegTexture, 1).Texture(k565Texels, 8, 8, {b.VramBytes() - 1024}),
         "texture level 0"},
    };
    for (const Case& k : cases) {
        b.ClearStreamErrors();
        Fill(b, kColorOffset, 0);
        Stream s = k.state;
        RunStream(b, s.Triangles(tri));
        ASSERT_EQ(1u, b.StreamErrors().size()) << k.what;
        EXPECT_NE(std::string::npos, b.StreamErrors()[0].text.find(k.why))
            << k.what << ": " << b.StreamErrors()[0].text;
        EXPECT_EQ(0, Pixel(b, 4, 4)) << k.what;
    }
    // The same texture without texturing is never read.
    b.ClearStreamErrors();
    Stream s = BaseState().Texture(k565Texels, 4, 4, {0x1F000000});
    RunStream(b, s.Triangles(tri));
    EXPECT_TRUE(b.StreamErrors().empty());
    EXPECT_EQ(Rgb565(248, 0, 0), Pixel(b, 4, 4));
}

// Skip mode runs the stream (its fence lands) and changes no pixel.
TEST(Board3DEngine, SkipModeRunsFencesAndDrawsNothing) {
    Board b;
    Fill(b, kColorOffset, 0x1234);
    const std::uint32_t c = Argb(255, 248, 0, 0);
    const std::uint32_t fence =
        boardtest::SharedField(b, offsetof(kvx::MiniportSharedBlock, ul3DCompleted));
    b.Set3DSkip(true);
    Stream s = BaseState()
                   .Triangles({V(0, 0, c), V(64, 0, c), V(0, 64, c)})
                   .Lines({V(1, 1, c), V(60, 60, c)});
    s.Append({kvx::kCmdStoreDword, fence, 0x55});
    RunStream(b, s);
    EXPECT_TRUE(b.StreamErrors().empty());
    EXPECT_EQ(0x55u, b.Shared()->ul3DCompleted.Load());
    for (std::uint32_t y = 0; y < kRows; ++y)
        for (std::uint32_t x = 0; x < kWidth; ++x)
            ASSERT_EQ(0x1234, Pixel(b, x, y));
    EXPECT_EQ(2u, b.Engine3DCounters().primitives);
    // A malformed packet is still refused.
    Stream bad;
    bad.Append({kvx::ListHeaderWord(kvx::kPacketTriangleList, 3), 1});
    bad.Vertices({V(0, 0, c), V(1, 0, c), V(0, 1, c)});
    RunStream(b, bad);
    EXPECT_EQ(1u, b.StreamErrors().size());
    b.Set3DSkip(false);
    RunStream(b, s);
    EXPECT_EQ(Rgb565(248, 0, 0), Pixel(b, 4, 4));
}

} // namespace
