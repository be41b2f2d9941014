// The hardware path's software fallbacks against the software path: each scene draws geometry the
// chip draws, then primitives in a state the chip cannot draw (a stencil test, an XOR logic op, a
// partial colour mask, texture environment GL_BLEND), which the fallbacks draw in software into
// the window's video memory between the chip's batches. The board's picture, in both DMA modes,
// is compared with the KVX_SW_RENDER picture of the same scene per 5-6-5 field, with the tolerance
// of the board-against-software comparison (path_compare_test.cpp): at least 99% of the pixels
// within one step of every field, at most 0.5% more than two steps apart.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "tests/render/render_harness.h"

namespace {

void Ortho(GLsizei width, GLsizei height) {
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0.0, GLdouble(width), 0.0, GLdouble(height), -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

// Chip-drawn geometry under every overlay: a smooth, depth-tested quad and two flat triangles.
void ChipBackground(GLsizei width, GLsizei height, bool smooth) {
    glDisable(GL_DITHER);
    glClearColor(0.0f, 0.0f, 0.5f, 1.0f);
    glClearDepth(1.0);
    glClearStencil(0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    Ortho(width, height);
    glEnable(GL_DEPTH_TEST);
    glShadeModel(smooth ? GL_SMOOTH : GL_FLAT);
    const GLfloat w = GLfloat(width), h = GLfloat(height);
    // Two triangles rather than a quad: a smooth quad of four colours depends on the diagonal
    // each path splits it along.
    const GLfloat corners[4][5] = {{0.1f, 0.1f, 1.0f, 0.0f, 0.0f},
                                   {0.9f, 0.15f, 0.0f, 1.0f, 0.0f},
                                   {0.85f, 0.9f, 0.0f, 0.0f, 1.0f},
                                   {0.15f, 0.85f, 1.0f, 1.0f, 0.0f}};
    glBegin(GL_TRIANGLES);
    for (const int i : {0, 1, 2, 0, 2, 3}) {
        glColor3f(corners[i][2], corners[i][3], corners[i][4]);
        glVertex3f(corners[i][0] * w, corners[i][1] * h, 0.5f);
    }
    glEnd();
    glShadeModel(GL_FLAT);
    glBegin(GL_TRIANGLES);
    glColor3f(1.0f, 1.0f, 1.0f);
    glVertex3f(0.05f * w, 0.5f * h, 0.2f);
    glVertex3f(0.45f * w, 0.05f * h, 0.2f);
    glVertex3f(0.4f * w, 0.6f * h, 0.2f);
    glColor3f(0.0f, 1.0f, 1.0f);
    glVertex3f(0.6f * w, 0.95f * h, 0.2f);
    glVertex3f(0.95f * w, 0.4f * h, 0.2f);
    glVertex3f(0.7f * w, 0.6f * h, 0.2f);
    glEnd();
}

// A triangle strip, a fan and a quad strip across the window, at z 0.9 (in front of the
// background: glOrtho turns larger z nearer).
void Overlay(GLsizei width, GLsizei height, GLenum polygonMode) {
    const GLfloat w = GLfloat(width), h = GLfloat(height);
    glBegin(GL_TRIANGLE_STRIP);
    for (int i = 0; i <= 8; ++i) {
        glColor3f(GLfloat(i & 1), 1.0f, GLfloat(i) / 8.0f);
        glVertex3f(0.05f * w + GLfloat(i) * 0.11f * w, (i & 1) != 0 ? 0.3f * h : 0.2f * h, 0.9f);
    }
    glEnd();
    glBegin(polygonMode);
    glColor3f(1.0f, 0.5f, 0.0f);
    glVertex3f(0.5f * w, 0.55f * h, 0.9f);
    for (int i = 0; i < 7; ++i) {
        const GLfloat a = 0.9f * GLfloat(i);
        glColor3f(0.2f + 0.1f * GLfloat(i), 0.8f, 1.0f - 0.1f * GLfloat(i));
        glVertex3f(0.5f * w + 0.2f * w * std::cos(a), 0.55f * h + 0.25f * h * std::sin(a), 0.9f);
    }
    glEnd();
    glBegin(GL_QUAD_STRIP);
    for (int i = 0; i <= 6; ++i) {
        glColor3f(1.0f, GLfloat(i) / 6.0f, 1.0f);
        glVertex3f(0.1f * w + GLfloat(i) * 0.13f * w, 0.8f * h, 0.9f);
        glVertex3f(0.1f * w + GLfloat(i) * 0.13f * w, 0.92f * h, 0.9f);
    }
    glEnd();
}

// The stencil test: a quad writes 1 into the stencil (always passing, REPLACE), then the overlay
// draws only where the stencil is 1; points and a polygon go through the same test.
void StencilScene(GLsizei width, GLsizei height) {
    ChipBackground(width, height, true);
    glEnable(GL_STENCIL_TEST);
    glStencilFunc(GL_ALWAYS, 1, 0xFF);
    glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
    glDisable(GL_DEPTH_TEST);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    const GLfloat w = GLfloat(width), h = GLfloat(height);
    glRectf(0.25f * w, 0.1f * h, 0.75f * w, 0.95f * h);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glEnable(GL_DEPTH_TEST);
    glStencilFunc(GL_EQUAL, 1, 0xFF);
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    glShadeModel(GL_SMOOTH);
    Overlay(width, height, GL_POLYGON);
    glPointSize(3.0f);
    glBegin(GL_POINTS);
    for (int i = 0; i < 20; ++i) {
        glColor3f(1.0f, 1.0f, GLfloat(i % 2));
        glVertex3f(0.05f * w * GLfloat(i) + 2.5f, 0.45f * h, 0.95f);
    }
    glEnd();
    glDisable(GL_STENCIL_TEST);
}

// XOR over flat colours (no rounding difference underneath that XOR could widen): flat quads and
// a fan, and single points.
void XorScene(GLsizei width, GLsizei height) {
    ChipBackground(width, height, false);
    glEnable(GL_COLOR_LOGIC_OP);
    glLogicOp(GL_XOR);
    glShadeModel(GL_FLAT);
    const GLfloat w = GLfloat(width), h = GLfloat(height);
    glColor3f(1.0f, 1.0f, 1.0f);
    glBegin(GL_QUADS);
    glVertex3f(0.2f * w, 0.2f * h, 0.9f);
    glVertex3f(0.6f * w, 0.25f * h, 0.9f);
    glVertex3f(0.55f * w, 0.7f * h, 0.9f);
    glVertex3f(0.25f * w, 0.65f * h, 0.9f);
    glEnd();
    glColor3f(0.0f, 1.0f, 0.0f);
    glBegin(GL_TRIANGLE_FAN);
    glVertex3f(0.7f * w, 0.7f * h, 0.9f);
    glVertex3f(0.95f * w, 0.6f * h, 0.9f);
    glVertex3f(0.9f * w, 0.95f * h, 0.9f);
    glVertex3f(0.5f * w, 0.9f * h, 0.9f);
    glEnd();
    glBegin(GL_POINTS);
    for (int i = 0; i < 30; ++i) {
        glVertex3f(2.5f + GLfloat(i) * 0.03f * w, 0.05f * h + 0.5f, 0.95f);
    }
    glEnd();
    glDisable(GL_COLOR_LOGIC_OP);
}

// Lines under XOR over flat colours: independent lines, a strip of width 3 and a stippled loop.
void XorLinesScene(GLsizei width, GLsizei height) {
    ChipBackground(width, height, false);
    glEnable(GL_COLOR_LOGIC_OP);
    glLogicOp(GL_XOR);
    const GLfloat w = GLfloat(width), h = GLfloat(height);
    glColor3f(1.0f, 1.0f, 1.0f);
    glBegin(GL_LINES);
    for (int i = 0; i < 8; ++i) {
        glVertex3f(4.5f + 15.0f * GLfloat(i), 4.5f, 0.9f);
        glVertex3f(10.5f + 14.0f * GLfloat(i), 0.9f * h, 0.9f);
    }
    glEnd();
    glLineWidth(3.0f);
    glColor3f(0.0f, 1.0f, 0.0f);
    glBegin(GL_LINE_STRIP);
    for (int i = 0; i < 9; ++i) {
        glVertex3f(6.0f + 14.0f * GLfloat(i), (i & 1) != 0 ? 0.3f * h : 0.5f * h, 0.9f);
    }
    glEnd();
    glLineWidth(1.0f);
    glEnable(GL_LINE_STIPPLE);
    glLineStipple(2, 0x0F3F);
    glColor3f(1.0f, 0.0f, 1.0f);
    glBegin(GL_LINE_LOOP);
    for (int i = 0; i < 7; ++i) {
        const GLfloat a = 0.9f * GLfloat(i);
        glVertex3f(0.5f * w + 0.4f * w * std::cos(a), 0.5f * h + 0.4f * h * std::sin(a), 0.9f);
    }
    glEnd();
    glDisable(GL_LINE_STIPPLE);
    glDisable(GL_COLOR_LOGIC_OP);
}

// Red and blue written, green kept: the overlay over the smooth background.
void ColorMaskScene(GLsizei width, GLsizei height) {
    ChipBackground(width, height, true);
    glColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_TRUE);
    glShadeModel(GL_SMOOTH);
    Overlay(width, height, GL_TRIANGLE_FAN);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

// A luminance checker blended towards the environment colour (GL_BLEND) on a rectangle (a
// texture on a quad of any other shape depends on the diagonal each path splits it along).
void TexEnvBlendScene(GLsizei width, GLsizei height) {
    ChipBackground(width, height, true);
    GLubyte texels[16 * 16];
    for (int j = 0; j < 16; ++j) {
        for (int i = 0; i < 16; ++i) {
            texels[j * 16 + i] = ((i >> 2) ^ (j >> 2)) & 1 ? 255 : 40;
        }
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE, 16, 16, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE, texels);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_BLEND);
    const GLfloat envColor[4] = {1.0f, 0.0f, 1.0f, 1.0f};
    glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, envColor);
    glEnable(GL_TEXTURE_2D);
    const GLfloat w = GLfloat(width), h = GLfloat(height);
    glShadeModel(GL_SMOOTH);
    glBegin(GL_QUADS);
    glColor3f(0.2f, 0.9f, 0.3f);
    glTexCoord2f(0.0f, 0.0f);
    glVertex3f(0.2f * w, 0.3f * h, 0.9f);
    glTexCoord2f(2.0f, 0.0f);
    glVertex3f(0.8f * w, 0.3f * h, 0.9f);
    glColor3f(0.9f, 0.9f, 0.9f);
    glTexCoord2f(2.0f, 2.0f);
    glVertex3f(0.8f * w, 0.7f * h, 0.9f);
    glTexCoord2f(0.0f, 2.0f);
    glVertex3f(0.2f * w, 0.7f * h, 0.9f);
    glEnd();
    glDisable(GL_TEXTURE_2D);
}

// The largest difference of the three 5-6-5 fields of two 8-bit colours, in steps of each field.
std::uint32_t FieldSteps(std::uint32_t a, std::uint32_t b) {
    const int shifts[3] = {16, 8, 0}, bits[3] = {5, 6, 5};
    std::uint32_t worst = 0;
    for (int c = 0; c < 3; ++c) {
        const int fa = int((a >> shifts[c]) & 0xFF) >> (8 - bits[c]);
        const int fb = int((b >> shifts[c]) & 0xFF) >> (8 - bits[c]);
        const std::uint32_t d = std::uint32_t(fa > fb ? fa - fb : fb - fa);
        worst = d > worst ? d : worst;
    }
    return worst;
}

void SmoothBackground(GLsizei width, GLsizei height) {
    ChipBackground(width, height, true);
}
void FlatBackground(GLsizei width, GLsizei height) {
    ChipBackground(width, height, false);
}

struct FallbackScene {
    const char* name;
    kvxrender::SceneFunction draw;
    kvxrender::SceneFunction background; // the scene without what the fallbacks draw
};

void PrintTo(const FallbackScene& scene, std::ostream* os) {
    *os << scene.name;
}

class FallbackComparison : public testing::TestWithParam<FallbackScene> {};

TEST_P(FallbackComparison, TheBoardWithItsFallbacksDrawsAsTheSoftwarePath) {
    const FallbackScene& s = GetParam();
    const kvxrender::Scene scene{s.name, s.draw, {.width = 128, .height = 96, .pixelFormat = 5}};
    kvxrender::Image software;
    std::string error;
    ASSERT_TRUE(kvxrender::RunScene(scene, kvxrender::kSoftwarePath, &software, &error)) << error;
    kvxrender::WritePng(kvxrender::OutputPath(std::string(s.name) + "_software.png"), software);
    // What the fallbacks draw covers a good part of the window (a scene whose overlay went
    // missing on both paths would compare equal).
    const kvxrender::Scene background{s.name, s.background, scene.options};
    kvxrender::Image plain;
    ASSERT_TRUE(kvxrender::RunScene(background, kvxrender::kSoftwarePath, &plain, &error)) << error;
    std::size_t changed = 0;
    for (std::size_t i = 0; i < plain.pixels.size(); ++i) {
        changed += plain.pixels[i] != software.pixels[i] ? 1 : 0;
    }
    EXPECT_GE(changed, software.pixels.size() / 20) << "the overlay changed too few pixels";
    for (unsigned mode = 0; mode < kvxrender::kDmaModes; ++mode) {
        SCOPED_TRACE(testing::Message() << "DMA mode " << mode);
        kvxrender::Image board;
        ASSERT_TRUE(kvxrender::RunScene(scene, kvxrender::kHardwarePath, &board, &error, mode))
            << error;
        ASSERT_EQ(board.pixels.size(), software.pixels.size());
        std::uint32_t withinOne = 0, beyondTwo = 0;
        for (std::size_t i = 0; i < board.pixels.size(); ++i) {
            const std::uint32_t steps = FieldSteps(board.pixels[i], software.pixels[i]);
            withinOne += steps <= 1 ? 1 : 0;
            beyondTwo += steps > 2 ? 1 : 0;
        }
        const double total = double(board.pixels.size());
        const double within = 100.0 * withinOne / total, beyond = 100.0 * beyondTwo / total;
        const std::string stem = std::string(s.name) + "_hardware_dma" + std::to_string(mode);
        kvxrender::WritePng(kvxrender::OutputPath(stem + ".png"), board);
        kvxrender::WritePng(kvxrender::OutputPath(stem + "_diff.png"),
                            kvxrender::DifferenceImage(software, board, 8));
        std::printf("%s, DMA mode %u: %.3f%% within one step, %.3f%% more than two steps apart\n",
                    s.name, mode, within, beyond);
        EXPECT_GE(within, 99.0);
        EXPECT_LE(beyond, 0.5);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Classes, FallbackComparison,
    testing::Values(FallbackScene{"fallback_stencil", StencilScene, SmoothBackground},
                    FallbackScene{"fallback_xor", XorScene, FlatBackground},
                    FallbackScene{"fallback_xor_lines", XorLinesScene, FlatBackground},
                    FallbackScene{"fallback_color_mask", ColorMaskScene, SmoothBackground},
                    FallbackScene{"fallback_tex_env_blend", TexEnvBlendScene, SmoothBackground}),
    [](const testing::TestParamInfo<FallbackScene>& info) { return std::string(info.param.name); });

} // namespace
