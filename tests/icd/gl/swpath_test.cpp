// OpenGL programs on the software path (KVX_SW_RENDER) read back from the screen: clears and
// bitmaps land in the window's buffers in video memory and the present copies them to what shows
// of the window; and on the hardware path, a clear that goes through software waits for the work
// queued before it.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/win32/machine.h"
#include "platform/win32/win32.h"
#include "tools/glhost/glhost.h"

namespace {

struct ProgramRun {
    bool ran = false;
    std::string failure;
    GLenum error = GL_NO_ERROR;
    std::vector<std::uint32_t> window; // the client area, top row first
    std::vector<std::uint32_t> screen; // the screen rectangle asked for
};

// Runs `draw` in a window of the request on a fresh host, then glFinish (which presents on the
// software path) or SwapBuffers, and reads the window and a screen rectangle back.
ProgramRun RunProgram(bool software, const glhost::WindowRequest& request,
                      const std::function<void()>& draw, const RECTL& screenRect,
                      bool swap = false) {
    ProgramRun r;
    glhost::Host host;
    EXPECT_TRUE(host.Booted());
    plat::win32::SetEnvironmentVariableForAll("KVX_SW_RENDER", software ? "1" : "");
    r.ran = host.Run(
        request,
        [&](const glhost::ProgramWindow& w) {
            draw();
            r.error = glGetError();
            if (swap) {
                SwapBuffers(w.hdc);
            } else {
                glFinish();
            }
            r.window = host.ReadWindow(w);
            r.screen = glhost::ReadScreen(host.Board(), screenRect);
        },
        &r.failure);
    EXPECT_EQ(host.Shutdown(), "");
    plat::win32::SetEnvironmentVariableForAll("KVX_SW_RENDER", "");
    return r;
}

constexpr std::uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kYellow = 0xFFFF00;

// Pixel format 1 is single-buffered: glFinish presents the front buffer the clears went into.
TEST(SoftwarePath, ClearsReachTheScreenThroughThePresent) {
    const glhost::WindowRequest request{40, 30, 32, 24, 1, true};
    const ProgramRun r = RunProgram(
        true, request,
        [] {
            glClearColor(1, 0, 0, 1);
            glClear(GL_COLOR_BUFFER_BIT);
            glEnable(GL_SCISSOR_TEST);
            glScissor(2, 3, 5, 4); // window rows 3..6 from the bottom: screen rows 17..20 of 24
            glClearColor(0, 1, 0, 1);
            glClear(GL_COLOR_BUFFER_BIT);
        },
        RECTL{0, 0, 1, 1});
    ASSERT_TRUE(r.ran) << r.failure;
    EXPECT_EQ(r.error, GLenum(GL_NO_ERROR));
    ASSERT_EQ(r.window.size(), 32u * 24u);
    auto at = [&](int x, int yFromTop) { return r.window[size_t(yFromTop) * 32 + size_t(x)]; };
    EXPECT_EQ(at(0, 0), kRed);
    EXPECT_EQ(at(31, 23), kRed);
    EXPECT_EQ(at(2, 20), kGreen) << "window (2, 3)";
    EXPECT_EQ(at(6, 17), kGreen) << "window (6, 6)";
    EXPECT_EQ(at(7, 20), kRed) << "window (7, 3): right of the box";
    EXPECT_EQ(at(2, 21), kRed) << "window (2, 2): below the box";
    EXPECT_EQ(at(2, 16), kRed) << "window (2, 7): above the box";
}

// A window hanging over the screen's right edge: the present paints only what shows, so nothing
// wraps onto the next screen row.
TEST(SoftwarePath, ThePresentPaintsOnlyWhatShowsOfTheWindow) {
    const glhost::WindowRequest request{640 - 8, 100, 32, 4, 1, true};
    const ProgramRun r = RunProgram(
        true, request,
        [] {
            glClearColor(0, 0, 1, 1);
            glClear(GL_COLOR_BUFFER_BIT);
        },
        RECTL{600, 100, 640, 105});
    ASSERT_TRUE(r.ran) << r.failure;
    ASSERT_EQ(r.screen.size(), 40u * 5u);
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 40; ++x) {
            const bool window = x >= 32 && y < 4;
            EXPECT_EQ(r.screen[size_t(y) * 40 + size_t(x)] == kBlue, window) << x << ", " << y;
        }
    }
}

// glBitmap on the software path: set bits become the raster colour, the raster position moves.
TEST(SoftwarePath, BitmapsDrawTheRasterColourAndMove) {
    const glhost::WindowRequest request{40, 30, 16, 8, 1, true};
    GLfloat moved[4] = {};
    const ProgramRun r = RunProgram(
        true, request,
        [&] {
            glClearColor(0, 0, 0, 1);
            glClear(GL_COLOR_BUFFER_BIT);
            glMatrixMode(GL_PROJECTION);
            glLoadIdentity();
            glOrtho(0, 16, 0, 8, -1, 1);
            glColor3f(1, 1, 0);
            glRasterPos2f(2.5f, 1.5f);
            const GLubyte bits[] = {0xC1, 0x80}; // row 0: pixels 0, 1, 7, 8
            glBitmap(9, 1, 0.0f, 0.0f, 4.0f, 2.0f, bits);
            glGetFloatv(GL_CURRENT_RASTER_POSITION, moved);
        },
        RECTL{0, 0, 1, 1});
    ASSERT_TRUE(r.ran) << r.failure;
    EXPECT_EQ(r.error, GLenum(GL_NO_ERROR));
    std::string row; // window row 1 is the second row from the bottom
    for (int x = 0; x < 16; ++x) {
        row += r.window[size_t(6) * 16 + size_t(x)] == kYellow ? '#' : '.';
    }
    EXPECT_EQ(row, "..##.....##.....");
    EXPECT_FLOAT_EQ(moved[0], 6.5f);
    EXPECT_FLOAT_EQ(moved[1], 3.5f);
}

// On the hardware path a clear under a partial colour mask goes through software: the blitter
// clear queued before it runs first, so the green write lands on red, not under it.
TEST(HardwarePath, APartialMaskClearWaitsForTheQueuedClear) {
    const glhost::WindowRequest request{40, 30, 16, 8, 4, true};
    const ProgramRun r = RunProgram(
        false, request,
        [] {
            glClearColor(1, 0, 0, 1);
            glClear(GL_COLOR_BUFFER_BIT); // the blitter, queued in the DMA buffer
            glColorMask(GL_FALSE, GL_TRUE, GL_FALSE, GL_TRUE);
            glClearColor(0, 1, 0, 1);
            glClear(GL_COLOR_BUFFER_BIT); // software, straight into video memory
            glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        },
        RECTL{0, 0, 1, 1}, true);
    ASSERT_TRUE(r.ran) << r.failure;
    EXPECT_EQ(r.error, GLenum(GL_NO_ERROR));
    EXPECT_EQ(r.window[0], kYellow);
    EXPECT_EQ(r.window.back(), kYellow);
}

} // namespace
