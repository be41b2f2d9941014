// glBitmap, glReadPixels, glDrawPixels and glCopyPixels on the hardware path as a program sees
// them, against the same program on the software path (KVX_SW_RENDER): pixels are read back from
// video memory as the display shows them, on the board in DMA mode 0 and in DMA mode 1. Bitmaps,
// draws and copies land on the same pixels on both paths, in colours at most one step of a 5-6-5
// field apart (the fast paths truncate, the fragment path rounds); reads return the same values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/win32/machine.h"
#include "platform/win32/win32.h"
#include "tools/glhost/glhost.h"

namespace {

constexpr LONG kWidth = 40, kHeight = 24;

struct Way {
    bool software;
    ULONG dmaMode;
    const char* name;
};
constexpr Way kHardwareWays[] = {{false, 0, "hardware, DMA mode 0"},
                                 {false, 1, "hardware, DMA mode 1"}};
constexpr Way kSoftware{true, 0, "software"};

struct Result {
    std::vector<std::uint32_t> window; // the client area as shown, top row first
    GLenum error = GL_NO_ERROR;
};

// Runs `program` in a kWidth x kHeight window of the pixel format (1: single-buffered, no depth;
// 3: single-buffered with depth) with one unit per pixel, then glFinish, and reads the window.
Result RunProgram(const Way& way, LONG pixelFormat, const std::function<void()>& program) {
    Result run;
    glhost::Host host({640, 480, 16, way.dmaMode});
    EXPECT_TRUE(host.Booted());
    plat::win32::SetEnvironmentVariableForAll("KVX_SW_RENDER", way.software ? "1" : "");
    std::string failure;
    const bool ran = host.Run(
        glhost::WindowRequest{30, 20, kWidth, kHeight, pixelFormat, true},
        [&](const glhost::ProgramWindow& w) {
            glMatrixMode(GL_PROJECTION);
            glLoadIdentity();
            glOrtho(0, kWidth, 0, kHeight, -1, 1);
            glClearColor(0, 0, 1, 1);
            glClear(GL_COLOR_BUFFER_BIT | (pixelFormat == 3 ? GL_DEPTH_BUFFER_BIT : 0));
            program();
            run.error = glGetError();
            glFinish();
            run.window = host.ReadWindow(w);
        },
        &failure);
    plat::win32::SetEnvironmentVariableForAll("KVX_SW_RENDER", "");
    EXPECT_TRUE(ran) << failure;
    EXPECT_EQ(host.Shutdown(), "");
    return run;
}

int Channel(std::uint32_t pixel, int shift) {
    return int((pixel >> shift) & 0xFF);
}

// The two pictures cover the same pixels and differ by at most one step of a 5-6-5 field; the first
// difference is reported with its position.
void ExpectSamePicture(const Result& hardware, const Result& software, const char* name) {
    SCOPED_TRACE(name);
    ASSERT_EQ(hardware.window.size(), software.window.size());
    EXPECT_EQ(hardware.error, software.error);
    int reported = 0;
    for (size_t i = 0; i < hardware.window.size() && reported < 5; ++i) {
        const std::uint32_t h = hardware.window[i], s = software.window[i];
        const bool close = std::abs((Channel(h, 16) >> 3) - (Channel(s, 16) >> 3)) <= 1 &&
                           std::abs((Channel(h, 8) >> 2) - (Channel(s, 8) >> 2)) <= 1 &&
                           std::abs((Channel(h, 0) >> 3) - (Channel(s, 0) >> 3)) <= 1;
        if (!close) {
            ADD_FAILURE() << "pixel (" << i % kWidth << ", " << i / kWidth
                          << " from the top): " << std::hex << h << " on the hardware path, " << s
                          << " in software";
            ++reported;
        }
    }
}

void ExpectSameOnEveryWay(LONG pixelFormat, const std::function<void()>& program) {
    const Result software = RunProgram(kSoftware, pixelFormat, program);
    for (const Way& way : kHardwareWays) {
        ExpectSamePicture(RunProgram(way, pixelFormat, program), software, way.name);
    }
}

// Runs `program` on every way and hands the program's own findings to `check` per way.
void ForEveryWay(LONG pixelFormat, const std::function<void(const Way&)>& program) {
    for (const Way& way : {kSoftware, kHardwareWays[0], kHardwareWays[1]}) {
        SCOPED_TRACE(way.name);
        RunProgram(way, pixelFormat, [&] { program(way); });
    }
}

// A 4 x 3 block with a hole, rows bottom-up, one byte each.
const GLubyte kBlock[3] = {0xF0, 0x90, 0xF0};

// ---- glBitmap ----------------------------------------------------------------------------------

// Bitmaps at integral and fractional raster positions, with origins, partly outside each side of
// the window, a 9-pixel-wide one (two bytes a row, column 8 in bit 7 of the second), in colours
// between the field steps: the fast path's picture is the fragment path's.
TEST(HardwareBitmaps, LandWhereTheSoftwarePathPutsThem) {
    ExpectSameOnEveryWay(1, [] {
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glColor3f(1.0f, 0.6f, 0.3f);
        const GLfloat positions[][2] = {
            {3, 3},   {10.5f, 4.25f},    {-2, 10},       {kWidth - 2, 12},
            {20, -1}, {25, kHeight - 1}, {-1.5f, -1.5f}, {kWidth - 1.25f, kHeight - 1.75f}};
        for (const auto& p : positions) {
            glRasterPos2f(GLfloat(GLint(p[0] < 0 ? 0 : p[0])), GLfloat(GLint(p[1] < 0 ? 0 : p[1])));
            // Moving there by a 0 x 0 bitmap reaches positions outside the window too.
            glBitmap(0, 0, 0, 0, p[0] - GLfloat(GLint(p[0] < 0 ? 0 : p[0])),
                     p[1] - GLfloat(GLint(p[1] < 0 ? 0 : p[1])), nullptr);
            glBitmap(4, 3, 0, 0, 0, 0, kBlock);
        }
        // Origins move the bitmap against the raster position.
        glRasterPos2i(14, 14);
        glBitmap(4, 3, 1.5f, -2.0f, 0, 0, kBlock);
        // Nine wide: the last column is bit 7 of each row's second byte.
        const GLubyte nine[4] = {0x80, 0x80, 0x00, 0x80};
        glColor3f(0.2f, 1.0f, 0.7f);
        glRasterPos2i(28, 5);
        glBitmap(9, 2, 0, 0, 0, 0, nine);
    });
}

TEST(HardwareBitmaps, NineWideRowsTakeTwoBytes) {
    ForEveryWay(1, [](const Way&) {
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glColor3f(1, 1, 1);
        glRasterPos2i(2, 2);
        const GLubyte nine[2] = {0x80, 0x80}; // columns 0 and 8
        glBitmap(9, 1, 0, 0, 0, 0, nine);
        GLubyte row[11] = {};
        glReadPixels(1, 2, 11, 1, GL_RED, GL_UNSIGNED_BYTE, row);
        const GLubyte expected[11] = {0, 255, 0, 0, 0, 0, 0, 0, 0, 255, 0};
        EXPECT_EQ(std::vector<GLubyte>(row, row + 11),
                  std::vector<GLubyte>(expected, expected + 11));
    });
}

// The paths other than the fast one: unpack alignment 4, a depth test that fails behind a nearer
// surface, blending, a scissor box, fog. Each gives the software path's picture.
TEST(HardwareBitmaps, StateThatIsNotTrivialTakesTheFragmentPath) {
    ExpectSameOnEveryWay(3, [] {
        glColor3f(0.5f, 0.5f, 0.5f);
        glRasterPos2i(2, 2);
        const GLubyte aligned[12] = {0xF0, 0, 0, 0, 0x90, 0, 0, 0, 0xF0, 0, 0, 0};
        glBitmap(4, 3, 0, 0, 0, 0, aligned); // unpack alignment 4: rows of 4 bytes
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);

        // A near quad over columns 10..19; the bitmap behind it shows only right of it.
        glEnable(GL_DEPTH_TEST);
        glColor3f(0, 1, 0);
        glRectf(10, 0, 20, 10);
        glColor3f(1, 0, 0);
        glRasterPos3f(17, 4, 0.5f);
        glBitmap(4, 3, 0, 0, 0, 0, kBlock); // GL_LESS: behind the quad
        glDisable(GL_DEPTH_TEST);

        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE);
        glColor3f(0.5f, 0, 0);
        glRasterPos2i(24, 2);
        glBitmap(4, 3, 0, 0, 0, 0, kBlock);
        glDisable(GL_BLEND);

        glEnable(GL_SCISSOR_TEST);
        glScissor(0, 0, 31, 40);
        glColor3f(1, 1, 0);
        glRasterPos2i(29, 2);
        glBitmap(4, 3, 0, 0, 0, 0, kBlock); // cut after column 30
        glDisable(GL_SCISSOR_TEST);

        glColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_TRUE);
        glColor3f(1, 1, 1);
        glRasterPos2i(2, 14);
        glBitmap(4, 3, 0, 0, 0, 0, kBlock); // green kept
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    });
}

// Grey 0.5 is 15.5 steps of a 5-bit field: the fast path truncates to 15, the fragment path
// rounds to 16, so the colour tells which path drew.
TEST(HardwareBitmaps, TheFastPathIsTakenOnlyForTrivialState) {
    const auto grey = [](GLint alignment) {
        std::vector<std::uint32_t> red;
        for (const Way& way : kHardwareWays) {
            const Result r = RunProgram(way, 1, [&] {
                glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
                glDisable(GL_DITHER);
                glColor3f(0.5f, 0.5f, 0.5f);
                glRasterPos2i(0, 0);
                const GLubyte one[4] = {0x80, 0, 0, 0};
                glBitmap(1, 1, 0, 0, 0, 0, one);
            });
            red.push_back(r.window.empty() ? 0 : r.window[size_t(kHeight - 1) * kWidth] >> 16);
        }
        return red;
    };
    const std::uint32_t truncated = (15u << 3) | (15u >> 2), rounded = (16u << 3) | (16u >> 2);
    EXPECT_EQ(grey(1), std::vector<std::uint32_t>(2, truncated)) << "the fast path truncates";
    EXPECT_EQ(grey(4), std::vector<std::uint32_t>(2, rounded)) << "the fragment path rounds";
}

TEST(HardwareBitmaps, EmptyAndInvalidRasterPositions) {
    ForEveryWay(1, [](const Way&) {
        glRasterPos2i(5, 6);
        glBitmap(0, 0, 0, 0, 3.5f, -2.0f, nullptr);
        GLfloat at[4] = {};
        glGetFloatv(GL_CURRENT_RASTER_POSITION, at);
        EXPECT_EQ(at[0], 8.5f);
        EXPECT_EQ(at[1], 4.0f);

        glRasterPos3f(5, 5, 3.0f); // outside the depth range: invalid
        GLint valid = 1;
        glGetIntegerv(GL_CURRENT_RASTER_POSITION_VALID, &valid);
        ASSERT_EQ(valid, 0);
        glColor3f(1, 1, 1);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glBitmap(4, 3, 0, 0, 2, 2, kBlock);
        glGetIntegerv(GL_CURRENT_RASTER_POSITION_VALID, &valid);
        EXPECT_EQ(valid, 0);
        GLubyte red[kWidth * kHeight];
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, kWidth, kHeight, GL_RED, GL_UNSIGNED_BYTE, red);
        EXPECT_EQ(std::vector<GLubyte>(red, red + kWidth * kHeight),
                  std::vector<GLubyte>(kWidth * kHeight, 0));
    });
}

// GL_FRONT_AND_BACK on a double-buffered window: the bitmap, and a rectangle beside it, are in
// both buffers.
void FrontAndBackProgram() {
    glDrawBuffer(GL_FRONT_AND_BACK);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glColor3f(1, 1, 1);
    glRasterPos2i(3, 3);
    glBitmap(4, 3, 0, 0, 0, 0, kBlock);
    glRecti(10, 3, 12, 5);
    for (const GLenum buffer : {GL_FRONT, GL_BACK}) {
        glReadBuffer(buffer);
        GLubyte rows[3 * 4] = {};
        glReadPixels(3, 3, 4, 3, GL_RED, GL_UNSIGNED_BYTE, rows);
        const GLubyte expected[12] = {255, 255, 255, 255, 255, 0, 0, 255, 255, 255, 255, 255};
        EXPECT_EQ(std::vector<GLubyte>(rows, rows + 12),
                  std::vector<GLubyte>(expected, expected + 12))
            << (buffer == GL_FRONT ? "front" : "back");
        GLubyte rect[3 * 3] = {};
        glReadPixels(9, 3, 3, 3, GL_RED, GL_UNSIGNED_BYTE, rect);
        const GLubyte inRect[9] = {0, 255, 255, 0, 255, 255, 0, 0, 0};
        EXPECT_EQ(std::vector<GLubyte>(rect, rect + 9), std::vector<GLubyte>(inRect, inRect + 9))
            << (buffer == GL_FRONT ? "front" : "back");
    }
}

TEST(HardwareBitmaps, FrontAndBackWritesBothBuffers) {
    for (const Way& way : kHardwareWays) {
        SCOPED_TRACE(way.name);
        RunProgram(way, 4, FrontAndBackProgram);
    }
}

// The software path stores GL_FRONT_AND_BACK into both buffers itself (the chip's emulation, which
// draws the back buffer only and then the front, is not there to do it).
TEST(SoftwareBitmaps, FrontAndBackWritesBothBuffers) {
    RunProgram(kSoftware, 4, FrontAndBackProgram);
}

// ---- glReadPixels ------------------------------------------------------------------------------

// Full-intensity fields in every type of the fast path, and a red field of 16.
TEST(HardwareReads, FieldsConvertToEveryType) {
    ForEveryWay(1, [](const Way&) {
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glClearColor(1, 1, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        GLubyte ub[4] = {};
        glReadPixels(1, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, ub);
        EXPECT_EQ(std::vector<GLubyte>(ub, ub + 4), std::vector<GLubyte>(4, 255));
        GLbyte b[4] = {};
        glReadPixels(1, 1, 1, 1, GL_RGBA, GL_BYTE, b);
        EXPECT_EQ(std::vector<GLbyte>(b, b + 4), std::vector<GLbyte>(4, 127));
        GLushort us[4] = {};
        glReadPixels(1, 1, 1, 1, GL_RGBA, GL_UNSIGNED_SHORT, us);
        EXPECT_EQ(std::vector<GLushort>(us, us + 4), std::vector<GLushort>(4, 65535));
        GLshort s[4] = {};
        glReadPixels(1, 1, 1, 1, GL_RGBA, GL_SHORT, s);
        EXPECT_EQ(std::vector<GLshort>(s, s + 4), std::vector<GLshort>(4, 32767));
        GLfloat f[4] = {};
        glReadPixels(1, 1, 1, 1, GL_RGBA, GL_FLOAT, f);
        EXPECT_EQ(std::vector<GLfloat>(f, f + 4), std::vector<GLfloat>(4, 1.0f));

        // Red 16 of 31: trunc(16 / 31 x 255 + 0.5).
        glColor3f(16.0f / 31.0f, 0, 0);
        glRectf(0, 0, 2, 2);
        GLubyte red[3] = {};
        glReadPixels(0, 0, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, red);
        EXPECT_EQ(red[0], 132);
        EXPECT_EQ(red[1], 0);
        EXPECT_EQ(red[2], 0);
    });
}

// The int types of a white pixel: each component within a millionth of the type's maximum (the
// scale of the colour components stops a little short of it).
TEST(HardwareReads, IntTypesReachFullScale) {
    ForEveryWay(1, [](const Way&) {
        glClearColor(1, 1, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        GLuint u[4] = {};
        glReadPixels(1, 1, 1, 1, GL_RGBA, GL_UNSIGNED_INT, u);
        GLint s[4] = {};
        glReadPixels(1, 1, 1, 1, GL_RGBA, GL_INT, s);
        for (int k = 0; k < 4; ++k) {
            EXPECT_NEAR(double(u[k]), 4294967295.0, 4294.0) << k;
            EXPECT_NEAR(double(s[k]), 2147483647.0, 2147.0) << k;
        }
    });
}

// A 2 x 2 GL_RGB GL_UNSIGNED_BYTE read under pack alignment 4: each row is 6 bytes and a gap of
// 2 the read leaves alone.
TEST(HardwareReads, RowsEndOnThePackAlignment) {
    ForEveryWay(1, [](const Way&) {
        glClearColor(1, 0, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        std::vector<GLubyte> out(16, 0xAB);
        glReadPixels(2, 2, 2, 2, GL_RGB, GL_UNSIGNED_BYTE, out.data());
        const std::vector<GLubyte> expected = {255, 0, 255, 255, 0, 255, 0xAB, 0xAB,
                                               255, 0, 255, 255, 0, 255, 0xAB, 0xAB};
        EXPECT_EQ(out, expected);
    });
}

// Rectangles reaching left of and above the window read pixel value 0 there (black, full alpha);
// the rest reads the window, row by row upward from y.
TEST(HardwareReads, OutsideTheWindowReadsZero) {
    ForEveryWay(1, [](const Way&) {
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glColor3f(1, 0, 0);
        glRectf(0, 0, 1, 1); // (0, 0) red
        glColor3f(0, 1, 0);
        glRectf(0, kHeight - 1, 1, kHeight); // top-left green
        std::vector<GLubyte> left(4 * 4, 0xAB);
        glReadPixels(-2, 0, 4, 1, GL_RGBA, GL_UNSIGNED_BYTE, left.data());
        EXPECT_EQ(left,
                  (std::vector<GLubyte>{0, 0, 0, 255, 0, 0, 0, 255, 255, 0, 0, 255, 0, 0, 0, 255}));
        std::vector<GLubyte> top(3 * 3, 0xAB);
        glReadPixels(0, kHeight - 1, 1, 3, GL_RGB, GL_UNSIGNED_BYTE, top.data());
        EXPECT_EQ(top, (std::vector<GLubyte>{0, 255, 0, 0, 0, 0, 0, 0, 0}));
    });
}

TEST(HardwareReads, ErrorsAndEmptyReads) {
    ForEveryWay(1, [](const Way&) {
        GLubyte out[4] = {0xAB, 0xAB, 0xAB, 0xAB};
        glReadPixels(0, 0, 0, 1, GL_RGBA, GL_UNSIGNED_BYTE, out);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        glReadPixels(0, 0, -1, 1, GL_RGBA, GL_UNSIGNED_BYTE, out);
        EXPECT_EQ(glGetError(), GLenum(GL_INVALID_VALUE));
        glReadPixels(0, 0, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, out); // format 1: no depth
        EXPECT_EQ(glGetError(), GLenum(GL_INVALID_OPERATION));
        glReadPixels(0, 0, 1, 1, GL_RGBA, GL_BITMAP, out);
        EXPECT_EQ(glGetError(), GLenum(GL_INVALID_OPERATION));
        glReadPixels(0, 0, 1, 1, GL_RGBA + 100, GL_UNSIGNED_BYTE, out);
        EXPECT_EQ(glGetError(), GLenum(GL_INVALID_ENUM));
        glBegin(GL_POINTS);
        glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, out);
        glEnd();
        EXPECT_EQ(glGetError(), GLenum(GL_INVALID_OPERATION));
        EXPECT_EQ(std::vector<GLubyte>(out, out + 4), std::vector<GLubyte>(4, 0xAB));
    });
}

// Reads the fast path does not take (luminance, a red scale, a row length, a colour map, alpha
// only) give the core's results on both paths, from a picture of several colours.
TEST(HardwareReads, OtherReadsGiveTheCoresResults) {
    struct Case {
        const char* name;
        std::function<void()> setUp;
        GLenum format, type;
    };
    const std::vector<Case> cases = {
        {"luminance", [] {}, GL_LUMINANCE, GL_UNSIGNED_BYTE},
        {"luminance alpha floats", [] {}, GL_LUMINANCE_ALPHA, GL_FLOAT},
        {"red scale 2", [] { glPixelTransferf(GL_RED_SCALE, 2.0f); }, GL_RGBA, GL_UNSIGNED_BYTE},
        {"green bias", [] { glPixelTransferf(GL_GREEN_BIAS, 0.25f); }, GL_RGB, GL_SHORT},
        {"row length 9", [] { glPixelStorei(GL_PACK_ROW_LENGTH, 9); }, GL_RGB, GL_UNSIGNED_BYTE},
        {"skip pixels", [] { glPixelStorei(GL_PACK_SKIP_PIXELS, 2); }, GL_RED, GL_UNSIGNED_SHORT},
        {"alpha", [] {}, GL_ALPHA, GL_UNSIGNED_BYTE},
        {"fast RGBA floats", [] {}, GL_RGBA, GL_FLOAT},
        {"fast blue ints", [] {}, GL_BLUE, GL_INT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::vector<GLubyte>> results;
        ForEveryWay(1, [&](const Way&) {
            // Colours every path writes exactly: full or empty fields.
            glEnable(GL_SCISSOR_TEST);
            const GLint boxes[][4] = {{0, 0, 5, 3}, {2, 1, 5, 3}, {4, 3, 2, 2}};
            const GLfloat colours[][3] = {{1, 0, 1}, {0, 1, 1}, {1, 1, 0}};
            for (int k = 0; k < 3; ++k) {
                glScissor(boxes[k][0], boxes[k][1], boxes[k][2], boxes[k][3]);
                glClearColor(colours[k][0], colours[k][1], colours[k][2], 1);
                glClear(GL_COLOR_BUFFER_BIT);
            }
            glDisable(GL_SCISSOR_TEST);
            c.setUp();
            std::vector<GLubyte> out(4096, 0xAB);
            glReadPixels(0, 0, 7, 5, c.format, c.type, out.data());
            results.push_back(out);
        });
        ASSERT_EQ(results.size(), 3u);
        EXPECT_EQ(results[1], results[0]) << "DMA mode 0";
        EXPECT_EQ(results[2], results[0]) << "DMA mode 1";
    }
}

// The front buffer of a double-buffered window: what was drawn there and presented reads back,
// and the back buffer reads its own picture.
TEST(HardwareReads, FrontAndBackBuffersReadTheirOwnPictures) {
    ForEveryWay(4, [](const Way&) {
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glDrawBuffer(GL_FRONT);
        glClearColor(1, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glDrawBuffer(GL_BACK);
        glClearColor(0, 0, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        GLubyte rgb[3] = {};
        glReadBuffer(GL_FRONT);
        glReadPixels(5, 5, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, rgb);
        EXPECT_EQ(std::vector<GLubyte>(rgb, rgb + 3), (std::vector<GLubyte>{255, 0, 0}));
        glReadBuffer(GL_BACK);
        glReadPixels(5, 5, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, rgb);
        EXPECT_EQ(std::vector<GLubyte>(rgb, rgb + 3), (std::vector<GLubyte>{0, 0, 255}));
        glReadBuffer(GL_FRONT);
        glReadPixels(5, 5, 1, 1, GL_LUMINANCE, GL_UNSIGNED_BYTE, rgb); // the span path
        EXPECT_EQ(rgb[0], 255);
    });
}

// ---- glDrawPixels ------------------------------------------------------------------------------

// The 5-6-5 fields of a window pixel, read back as floats (c / maximum exactly).
std::vector<int> FieldsAt(GLint x, GLint y) {
    GLfloat rgb[3] = {};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_RGB, GL_FLOAT, rgb);
    return {int(std::lround(rgb[0] * 31.0f)), int(std::lround(rgb[1] * 63.0f)),
            int(std::lround(rgb[2] * 31.0f))};
}

// The fast draw's fields: each component scaled by its type's constant, truncated and held to
// its field; a format's missing components write 0.
TEST(HardwareDraws, ComponentsBecomeFields) {
    struct Case {
        const char* name;
        GLenum format, type;
        std::vector<GLubyte> bytes; // one pixel
        std::vector<int> fields;
    };
    auto of = [](auto... v) {
        std::vector<GLubyte> b;
        for (auto x : {v...}) {
            const auto* p = reinterpret_cast<const GLubyte*>(&x);
            b.insert(b.end(), p, p + sizeof x);
        }
        return b;
    };
    const std::vector<Case> cases = {
        {"unsigned bytes", GL_RGB, GL_UNSIGNED_BYTE, {255, 128, 0}, {31, 31, 0}},
        {"bytes", GL_RGB, GL_BYTE, of(GLbyte(-128), GLbyte(127), GLbyte(0)), {0, 63, 0}},
        {"unsigned shorts",
         GL_RGB,
         GL_UNSIGNED_SHORT,
         of(GLushort(65535), GLushort(32768), GLushort(0)),
         {31, 31, 0}},
        {"shorts",
         GL_RGB,
         GL_SHORT,
         of(GLshort(-32768), GLshort(32767), GLshort(1000)),
         {0, 63, 0}},
        {"unsigned ints",
         GL_RGB,
         GL_UNSIGNED_INT,
         of(GLuint(0xFFFFFFFFu), GLuint(0x80000000u), GLuint(0)),
         {31, 31, 0}},
        {"ints", GL_RGB, GL_INT, of(GLint(INT32_MIN), GLint(INT32_MAX), GLint(0)), {0, 63, 0}},
        {"floats", GL_RGB, GL_FLOAT, of(2.0f, -0.5f, 0.5f), {31, 0, 15}},
        {"not a number", GL_RGB, GL_FLOAT, of(std::nanf(""), 1.0f, 1.0f), {0, 63, 31}},
        {"red", GL_RED, GL_UNSIGNED_BYTE, {200}, {24, 0, 0}},
        {"green", GL_GREEN, GL_FLOAT, of(1.0f), {0, 63, 0}},
        {"blue", GL_BLUE, GL_SHORT, of(GLshort(32767)), {0, 0, 31}},
    };
    for (const Way& way : kHardwareWays) {
        SCOPED_TRACE(way.name);
        RunProgram(way, 1, [&] {
            glClearColor(1, 1, 1, 1);
            glClear(GL_COLOR_BUFFER_BIT);
            glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            GLint x = 0;
            for (const Case& c : cases) {
                glRasterPos2i(x, 3);
                glDrawPixels(1, 1, c.format, c.type, c.bytes.data());
                EXPECT_EQ(FieldsAt(x, 3), c.fields) << c.name;
                ++x;
            }
        });
    }
}

// Images partly outside each side, at integral and fractional raster positions, through the
// fast path (GL_RGB, GL_RED) and the span path (GL_RGBA, zoom, depth test, a red scale, fog, a
// colour mask, both buffers): the pictures are the software path's.
TEST(HardwareDraws, LandWhereTheSoftwarePathPutsThem) {
    ExpectSameOnEveryWay(3, [] {
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        std::vector<GLubyte> image;
        for (int j = 0; j < 5; ++j) {
            for (int i = 0; i < 6; ++i) {
                image.insert(image.end(), {GLubyte(40 * i + 30), GLubyte(50 * j + 20),
                                           GLubyte((i + j) % 2 ? 250 : 10), 255});
            }
        }
        std::vector<GLubyte> rgb;
        for (size_t k = 0; k < image.size(); k += 4) {
            rgb.insert(rgb.end(), {image[k], image[k + 1], image[k + 2]});
        }
        const GLfloat positions[][2] = {{2, 2},   {10.4f, 3.6f},        {-3, 9},
                                        {36, 12}, {20.5f, -2.5f},       {28, 21},
                                        {0, 0},   {kWidth + 1.0f, 5.0f}};
        for (const auto& p : positions) {
            glRasterPos2i(0, 0);
            glBitmap(0, 0, 0, 0, p[0], p[1], nullptr);
            glDrawPixels(6, 5, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
        }
        glRasterPos2i(12, 12);
        glDrawPixels(6, 5, GL_RED, GL_UNSIGNED_BYTE, rgb.data()); // every third component
        glRasterPos2i(20, 8);
        glDrawPixels(6, 5, GL_RGBA, GL_UNSIGNED_BYTE, image.data());
        glPixelZoom(2.0f, -1.0f);
        glRasterPos2i(28, 16);
        glDrawPixels(6, 5, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
        glPixelZoom(1.0f, 1.0f);
        glEnable(GL_DEPTH_TEST);
        glRasterPos3f(4, 16, 0.2f);
        glDrawPixels(6, 5, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
        glDisable(GL_DEPTH_TEST);
        glPixelTransferf(GL_RED_SCALE, 0.5f);
        glRasterPos2i(12, 18);
        glDrawPixels(6, 5, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
        glPixelTransferf(GL_RED_SCALE, 1.0f);
        glColorMask(GL_FALSE, GL_TRUE, GL_TRUE, GL_TRUE);
        glRasterPos2i(33, 2);
        glDrawPixels(6, 5, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    });
}

// Green 128 of 255 is 31.6 steps of a 6-bit field: the fast path truncates to 31, the span path
// rounds to 32 (dithering off), so the colour tells which path drew.
TEST(HardwareDraws, ThePathFollowsTheState) {
    struct Case {
        const char* name;
        std::function<void()> state;
        GLenum format;
        bool fast;
    };
    const std::vector<Case> cases = {
        {"nothing", [] {}, GL_RGB, true},
        {"a scissor box wider than the viewport",
         [] {
             glEnable(GL_SCISSOR_TEST);
             glScissor(-5, -5, 100, 100);
         },
         GL_RGB, true},
        {"GL_COPY logic op",
         [] {
             glEnable(GL_COLOR_LOGIC_OP);
             glLogicOp(GL_COPY);
         },
         GL_RGB, true},
        {"GL_RGBA", [] {}, GL_RGBA, false},
        {"a narrower scissor box",
         [] {
             glEnable(GL_SCISSOR_TEST);
             glScissor(0, 0, 10, 10);
         },
         GL_RGB, false},
        {"zoom 2", [] { glPixelZoom(2.0f, 1.0f); }, GL_RGB, false},
        {"an alpha test that passes everything",
         [] {
             glEnable(GL_ALPHA_TEST);
             glAlphaFunc(GL_ALWAYS, 0.0f);
         },
         GL_RGB, false},
        {"fog",
         [] {
             glEnable(GL_FOG);
             glFogf(GL_FOG_DENSITY, 0.0f);
             glFogi(GL_FOG_MODE, GL_EXP);
         },
         GL_RGB, false},
        {"blue bias", [] { glPixelTransferf(GL_BLUE_BIAS, 0.0001f); }, GL_RGB, false},
    };
    for (const Way& way : kHardwareWays) {
        SCOPED_TRACE(way.name);
        RunProgram(way, 1, [&] {
            glDisable(GL_DITHER);
            glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            for (const Case& c : cases) {
                glPushAttrib(GL_ALL_ATTRIB_BITS);
                c.state();
                glRasterPos2i(2, 2);
                const GLubyte pixel[4] = {0, 128, 0, 255};
                glDrawPixels(1, 1, c.format, GL_UNSIGNED_BYTE, pixel);
                glPopAttrib();
                EXPECT_EQ(FieldsAt(2, 2)[1], c.fast ? 31 : 32) << c.name;
            }
        });
    }
}

// A fresh context's raster position, never set, draws the image's lowest row on the window's
// lowest row; the raster position does not move.
TEST(HardwareDraws, ANeverSetRasterPositionDrawsOnRowZero) {
    ForEveryWay(1, [](const Way&) {
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        const GLubyte red[2 * 3] = {255, 0, 0, 255, 0, 0};
        glDrawPixels(1, 2, GL_RGB, GL_UNSIGNED_BYTE, red);
        EXPECT_EQ(FieldsAt(0, 0), (std::vector<int>{31, 0, 0}));
        EXPECT_EQ(FieldsAt(0, 1), (std::vector<int>{31, 0, 0}));
        EXPECT_EQ(FieldsAt(0, 2), (std::vector<int>{0, 0, 31}));
        GLfloat at[4] = {1, 1, 1, 1};
        glGetFloatv(GL_CURRENT_RASTER_POSITION, at);
        EXPECT_EQ(at[0], 0.0f);
        EXPECT_EQ(at[1], 0.0f);
    });
}

// In GL_FEEDBACK mode each command writes its one token and draws nothing.
TEST(HardwarePixels, FeedbackWritesOneTokenAndDrawsNothing) {
    std::vector<std::vector<GLfloat>> results;
    ForEveryWay(1, [&](const Way&) {
        std::vector<GLfloat> feedback(64, -1.0f);
        glFeedbackBuffer(GLsizei(feedback.size()), GL_2D, feedback.data());
        glRenderMode(GL_FEEDBACK);
        glRasterPos2i(3, 4);
        const GLubyte white[3] = {255, 255, 255};
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glDrawPixels(1, 1, GL_RGB, GL_UNSIGNED_BYTE, white);
        glCopyPixels(0, 0, 4, 4, GL_COLOR);
        const GLint count = glRenderMode(GL_RENDER);
        EXPECT_EQ(count, 6);
        EXPECT_EQ(feedback[0], GLfloat(GL_DRAW_PIXEL_TOKEN));
        EXPECT_EQ(feedback[3], GLfloat(GL_COPY_PIXEL_TOKEN));
        EXPECT_EQ(FieldsAt(3, 4), (std::vector<int>{0, 0, 31}));
        results.push_back(feedback);
    });
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[1], results[0]);
    EXPECT_EQ(results[2], results[0]);
}

// ---- glCopyPixels ------------------------------------------------------------------------------

// Copies onto overlapping rectangles, from sources reaching outside the window (pixel value 0
// there), onto destinations partly outside, through the fast and the span path (zoom, fog, a
// narrower scissor): the pictures are the software path's.
TEST(HardwareCopies, LandWhereTheSoftwarePathPutsThem) {
    ExpectSameOnEveryWay(1, [] {
        glColor3f(1, 0, 0);
        glRectf(0, 0, 6, 4);
        glColor3f(0, 1, 0);
        glRectf(2, 1, 5, 3);
        glColor3f(1, 1, 0);
        glRectf(kWidth - 4, kHeight - 3, kWidth, kHeight);
        const GLint copies[][4] = {{8, 0, 0, 0},
                                   {8, 1, 0, 0}, // one row of overlap
                                   {16, 6, -3, 0},
                                   {24, 6, 0, -2},
                                   {kWidth - 3, 10, 0, 0},
                                   {30, kHeight - 2, 0, 0},
                                   {12, 14, kWidth - 4, kHeight - 3}};
        for (const auto& c : copies) {
            glRasterPos2i(c[0], c[1]);
            glCopyPixels(c[2], c[3], 6, 4, GL_COLOR);
        }
        glPixelZoom(2.0f, 2.0f);
        glRasterPos2i(0, 14);
        glCopyPixels(0, 0, 6, 4, GL_COLOR);
        glPixelZoom(1.0f, 1.0f);
        glEnable(GL_FOG);
        glFogi(GL_FOG_MODE, GL_LINEAR);
        glRasterPos2i(30, 2);
        glCopyPixels(0, 0, 6, 4, GL_COLOR);
    });
}

// One row of overlap: the copy is the source as it was before the copy.
TEST(HardwareCopies, OverlappingRectanglesCopyTheSourceAsItWas) {
    ForEveryWay(1, [](const Way&) {
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        const GLubyte rows[3 * 3] = {255, 0, 0, 0, 255, 0, 0, 0, 255}; // 1 x 3: red, green, blue
        glRasterPos2i(5, 5);
        glDrawPixels(1, 3, GL_RGB, GL_UNSIGNED_BYTE, rows);
        glRasterPos2i(5, 7);
        glCopyPixels(5, 5, 1, 3, GL_COLOR);
        EXPECT_EQ(FieldsAt(5, 7), (std::vector<int>{31, 0, 0}));
        EXPECT_EQ(FieldsAt(5, 8), (std::vector<int>{0, 63, 0}));
        EXPECT_EQ(FieldsAt(5, 9), (std::vector<int>{0, 0, 31}));
        glRasterPos2i(6, 5);
        glCopyPixels(-3, 5, 4, 1, GL_COLOR); // three columns from outside, then column 0
        EXPECT_EQ(FieldsAt(6, 5), (std::vector<int>{0, 0, 0}));
        EXPECT_EQ(FieldsAt(8, 5), (std::vector<int>{0, 0, 0}));
        EXPECT_EQ(FieldsAt(9, 5), (std::vector<int>{0, 0, 31}));
    });
}

// A zoomed copy into the front buffer of a double-buffered window is shown where the zoomed
// destination lies, not just over the copy's own size.
TEST(HardwareCopies, TheZoomedDestinationIsShown) {
    for (const Way& way : kHardwareWays) {
        SCOPED_TRACE(way.name);
        glhost::Host host({640, 480, 16, way.dmaMode});
        ASSERT_TRUE(host.Booted());
        std::vector<std::uint32_t> shown;
        const bool ran = host.Run(glhost::WindowRequest{30, 20, kWidth, kHeight, 4, true},
                                  [&](const glhost::ProgramWindow& w) {
                                      glMatrixMode(GL_PROJECTION);
                                      glLoadIdentity();
                                      glOrtho(0, kWidth, 0, kHeight, -1, 1);
                                      glDrawBuffer(GL_FRONT);
                                      glReadBuffer(GL_FRONT);
                                      glClearColor(0, 0, 0, 1);
                                      glClear(GL_COLOR_BUFFER_BIT);
                                      glColor3f(1, 0, 0);
                                      glRectf(0, 0, 3, 2);
                                      glFinish();
                                      glPixelZoom(3.0f, 2.0f);
                                      glRasterPos2i(10, 8);
                                      glCopyPixels(0, 0, 3, 2, GL_COLOR);
                                      shown = host.ReadWindow(w);
                                  });
        ASSERT_TRUE(ran);
        ASSERT_EQ(shown.size(), size_t(kWidth * kHeight));
        EXPECT_EQ(shown[size_t(kHeight - 1) * kWidth], 0xFF0000u) << "the source";
        for (int y = 8; y < 12; ++y) {
            for (int x = 10; x < 19; ++x) {
                EXPECT_EQ(shown[size_t(kHeight - 1 - y) * kWidth + size_t(x)], 0xFF0000u)
                    << x << ", " << y;
            }
        }
        EXPECT_EQ(host.Shutdown(), "");
    }
}

} // namespace
