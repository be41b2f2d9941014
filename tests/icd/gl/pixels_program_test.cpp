// Pixel rectangles as a program sees them, on the window's own buffers in video memory:
// glDrawPixels with zoom, glCopyPixels of overlapping rectangles, glReadPixels of colour, depth
// and stencil, reads and copies of rectangles that reach outside the window, and the copy-texture
// commands against glReadPixels; and the accumulation buffer of the window. Each program runs on
// the software path (KVX_SW_RENDER) and on the hardware path, whose pixel routes run the same
// procedures after the chip has finished.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/win32/machine.h"
#include "platform/win32/win32.h"
#include "tools/glhost/glhost.h"

namespace {

// A 16 x 8 window of pixel format 5 (double-buffered, 16-bit depth, 8-bit stencil, accumulation)
// with a projection of one unit per pixel; `program` runs with the context current and reports
// its failures with EXPECT.
void RunInWindow(bool software, const std::function<void()>& program, LONG width = 16) {
    glhost::Host host;
    ASSERT_TRUE(host.Booted());
    plat::win32::SetEnvironmentVariableForAll("KVX_SW_RENDER", software ? "1" : "");
    std::string failure;
    const bool ran = host.Run(
        glhost::WindowRequest{40, 30, width, 8, 5, true},
        [&](const glhost::ProgramWindow&) {
            glMatrixMode(GL_PROJECTION);
            glLoadIdentity();
            glOrtho(0, GLdouble(width), 0, 8, -1, 1);
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            program();
            EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        },
        &failure);
    plat::win32::SetEnvironmentVariableForAll("KVX_SW_RENDER", "");
    EXPECT_TRUE(ran) << failure;
    EXPECT_EQ(host.Shutdown(), "");
}

void RunOnBothPaths(const std::function<void()>& program, LONG width = 16) {
    for (const bool software : {true, false}) {
        SCOPED_TRACE(software ? "software path" : "hardware path");
        RunInWindow(software, program, width);
    }
}

using Rgba = std::vector<GLubyte>;

Rgba ReadRgba(GLint x, GLint y, GLsizei w, GLsizei h) {
    Rgba out(size_t(w) * size_t(h) * 4, 0xAB);
    glReadPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    return out;
}

// One character per pixel of a row read as RGBA bytes: the letter of the colour among the test's
// colours, '?' for anything else.
std::string Letters(const Rgba& pixels) {
    std::string s;
    for (size_t i = 0; i + 3 < pixels.size(); i += 4) {
        const GLubyte r = pixels[i], g = pixels[i + 1], b = pixels[i + 2], a = pixels[i + 3];
        const bool full = a == 255;
        if (full && r == 0 && g == 0 && b == 0) {
            s += '0';
        } else if (full && r == 255 && g == 255 && b == 255) {
            s += 'W';
        } else if (full && r == 255 && g == 0 && b == 0) {
            s += 'R';
        } else if (full && r == 0 && g == 255 && b == 0) {
            s += 'G';
        } else if (full && r == 0 && g == 0 && b == 255) {
            s += 'B';
        } else if (full && r == 255 && g == 255 && b == 0) {
            s += 'Y';
        } else {
            s += '?';
        }
    }
    return s;
}

// Four colours in a row: red, green, blue, yellow.
const GLubyte kRow[] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 0, 255};

void ClearTo(GLfloat r, GLfloat g, GLfloat b) {
    glClearColor(r, g, b, 1);
    glClear(GL_COLOR_BUFFER_BIT);
}

// A zoom of (2, -1) draws each source pixel as 2 x 1 window pixels going down from the raster
// position; an overlapping copy one pixel to the right copies the source as it was.
TEST(PixelRectangles, ZoomedDrawsAndOverlappingCopies) {
    RunOnBothPaths([] {
        ClearTo(0, 0, 0);
        glRasterPos2i(4, 5);
        glPixelZoom(2, -1);
        const GLubyte image[] = {255, 0, 0,   255, 0,   255, 0, 255,  // row 0: red, green
                                 0,   0, 255, 255, 255, 255, 0, 255}; // row 1: blue, yellow
        glDrawPixels(2, 2, GL_RGBA, GL_UNSIGNED_BYTE, image);
        glPixelZoom(1, 1);
        EXPECT_EQ(Letters(ReadRgba(2, 5, 8, 1)), "00000000") << "the raster row stays empty";
        EXPECT_EQ(Letters(ReadRgba(2, 4, 8, 1)), "00RRGG00");
        EXPECT_EQ(Letters(ReadRgba(2, 3, 8, 1)), "00BBYY00");
        EXPECT_EQ(Letters(ReadRgba(2, 2, 8, 1)), "00000000");

        glRasterPos2i(2, 1);
        glDrawPixels(4, 1, GL_RGBA, GL_UNSIGNED_BYTE, kRow);
        glRasterPos2i(3, 1);
        glCopyPixels(2, 1, 4, 1, GL_COLOR);
        EXPECT_EQ(Letters(ReadRgba(1, 1, 7, 1)), "0RRGBY0");
    });
}

// Reads and copies of rectangles reaching left of, right of and above the window give the pixel
// value 0 there (black with full alpha in a format without alpha bits, depth 0, stencil 0) and
// read nothing outside the buffers (the sanitizer preset checks the memory).
TEST(PixelRectangles, RectanglesOutsideTheWindowReadZeros) {
    RunOnBothPaths([] {
        glClearColor(1, 1, 1, 1);
        glClearDepth(1.0);
        glClearStencil(5);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        EXPECT_EQ(Letters(ReadRgba(-3, 0, 6, 1)), "000WWW");
        EXPECT_EQ(Letters(ReadRgba(14, 7, 4, 1)), "WW00");
        EXPECT_EQ(Letters(ReadRgba(0, 8, 3, 1)), "000") << "the row above the window";
        EXPECT_EQ(Letters(ReadRgba(0, -1, 3, 1)), "000") << "the row below the window";

        GLfloat depth[4] = {-1, -1, -1, -1};
        glReadPixels(-2, 7, 2, 2, GL_DEPTH_COMPONENT, GL_FLOAT, depth);
        EXPECT_EQ(depth[0], 0.0f);
        EXPECT_EQ(depth[1], 0.0f);
        EXPECT_EQ(depth[2], 0.0f) << "above the window";
        GLubyte stencil[4] = {9, 9, 9, 9};
        glReadPixels(15, 0, 4, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, stencil);
        EXPECT_EQ(stencil[0], 5);
        EXPECT_EQ(stencil[1], 0);
        EXPECT_EQ(stencil[3], 0);

        glRasterPos2i(4, 2);
        glCopyPixels(-3, 0, 6, 1, GL_COLOR);
        EXPECT_EQ(Letters(ReadRgba(3, 2, 8, 1)), "W000WWWW");
        glRasterPos2i(0, 3);
        glCopyPixels(0, 7, 2, 2, GL_STENCIL); // the row above the window copies zeros
        glReadPixels(0, 3, 1, 2, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, stencil);
        EXPECT_EQ(stencil[0], 5);
        EXPECT_EQ(stencil[1], 0);
    });
}

// Colour conversions of glReadPixels on a 5-6-5 buffer: luminance sums and clamps, the integer
// types of full intensity, and depth divided by the buffer's maximum.
TEST(PixelRectangles, ReadsConvertColourAndDepth) {
    RunOnBothPaths([] {
        glClearColor(1, 1, 0, 1);
        glClearDepth(0.25);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        GLfloat luminance = -1;
        glReadPixels(3, 3, 1, 1, GL_LUMINANCE, GL_FLOAT, &luminance);
        EXPECT_EQ(luminance, 1.0f) << "red + green clamped";
        GLuint u[2] = {};
        glReadPixels(3, 3, 1, 1, GL_LUMINANCE_ALPHA, GL_UNSIGNED_INT, u);
        EXPECT_EQ(u[0], 4294965000u);
        EXPECT_EQ(u[1], 4294965000u);
        GLint s[3] = {};
        glReadPixels(3, 3, 1, 1, GL_RGB, GL_INT, s);
        EXPECT_EQ(s[0], 2147482500);
        EXPECT_EQ(s[2], 0);
        GLfloat depth = -1;
        glReadPixels(3, 3, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
        EXPECT_NEAR(depth, 0.25f, 1.0f / 65535.0f);
    });
}

// Stencil images are stored only inside the window, and depth images pass the depth test.
TEST(PixelRectangles, StencilAndDepthImagesLandInTheirBuffers) {
    RunOnBothPaths([] {
        glClearStencil(0);
        glClear(GL_STENCIL_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glRasterPos2i(14, 6);
        const GLubyte values[] = {1, 2, 3, 4, 5, 6, 7, 8};
        glDrawPixels(4, 2, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, values);
        GLubyte read[6] = {};
        glReadPixels(13, 6, 3, 2, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, read);
        const GLubyte expected[] = {0, 1, 2, 0, 5, 6};
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(read[i], expected[i]) << i;
        }

        ClearTo(0, 0, 0);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_ALWAYS);
        glRasterPos2i(1, 1);
        const GLfloat depths[] = {0.5f, 0.75f};
        glDrawPixels(2, 1, GL_DEPTH_COMPONENT, GL_FLOAT, depths);
        glDisable(GL_DEPTH_TEST);
        GLfloat back[2] = {};
        glReadPixels(1, 1, 2, 1, GL_DEPTH_COMPONENT, GL_FLOAT, back);
        EXPECT_NEAR(back[0], 0.5f, 1.0f / 65535.0f);
        EXPECT_NEAR(back[1], 0.75f, 1.0f / 65535.0f);
    });
}

} // namespace

// glCopyTexSubImage2D from the back buffer gives the texture that glReadPixels of the rectangle
// uploaded with glTexSubImage2D gives; on the hardware path the copied pixels are the chip's
// (two clears, the second scissored, queued for the chip just before).
TEST(PixelRectangles, CopiedTexturesEqualReadPixelsUploaded) {
    RunOnBothPaths([] {
        ClearTo(1, 0, 0);
        glEnable(GL_SCISSOR_TEST);
        glScissor(3, 1, 3, 2);
        ClearTo(0, 1, 0);
        glDisable(GL_SCISSOR_TEST);
        GLuint names[2] = {};
        glGenTextures(2, names);
        std::vector<GLubyte> images[2];
        for (int t = 0; t < 2; ++t) {
            glBindTexture(GL_TEXTURE_2D, names[t]);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 8, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
            if (t == 0) {
                glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 1, 0, 8, 4);
            } else {
                const Rgba read = ReadRgba(1, 0, 8, 4);
                glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 8, 4, GL_RGBA, GL_UNSIGNED_BYTE,
                                read.data());
            }
            images[t].assign(8 * 4 * 4, 0xAB);
            glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, images[t].data());
        }
        EXPECT_EQ(images[0], images[1]);
        const Rgba row1(images[0].begin() + 8 * 4, images[0].begin() + 16 * 4);
        EXPECT_EQ(Letters(row1), "RRGGGRRR");
        glDeleteTextures(2, names);
    });
}

// The accumulation buffer of a 20-pixel-wide window (rows wider than the 16 pixels read on the
// stack): LOAD and RETURN bring a colour back over another; a LOAD whose row buffer cannot be
// had reports GL_OUT_OF_MEMORY and changes nothing. On the hardware path after chip clears.
TEST(PixelRectangles, AccumulationRowsOfAWideWindow) {
    RunOnBothPaths(
        [] {
            ClearTo(1, 0, 0);
            glAccum(GL_LOAD, 1.0f);
            ClearTo(0, 1, 0);
            plat::win32::VirtualFailAfter(0);
            glAccum(GL_LOAD, 1.0f);
            plat::win32::VirtualFailNone();
            EXPECT_EQ(glGetError(), GLenum(GL_OUT_OF_MEMORY));
            ClearTo(0, 0, 1);
            glAccum(GL_ACCUM, 0.0f);
            glAccum(GL_RETURN, 1.0f);
            EXPECT_EQ(Letters(ReadRgba(0, 0, 20, 1)), std::string(20, 'R'));
            EXPECT_EQ(Letters(ReadRgba(0, 7, 20, 1)), std::string(20, 'R'));
        },
        20);
}
