// OpenGL programs on the runtime with kvxicd loaded: the calls reach the driver's context, the
// no-op table serves a thread without one, two contexts share names, SwapBuffers presents after
// the flush, and two programs draw at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

#include "kvx/kvxapi.h"
#include "kvx/opengl.h"
#include "kvx/packets.h"
#include "platform/ui/user.h"
#include "platform/win32/winuser.h"
#include "platform/wm/windows.h"
#include "tests/icd/gl/gl_fixture.h"

namespace {

using kvxtest::GlFixture;

TEST_F(GlFixture, CallsReachTheDriversContext) {
    EXPECT_NE(wglGetCurrentContext(), nullptr);
    EXPECT_EQ(wglGetCurrentDC(), hdc_);
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 320);
    EXPECT_EQ(viewport[3], 240);
    glEnable(0x1234);
    EXPECT_EQ(glGetError(), GL_INVALID_ENUM);
    EXPECT_EQ(glGetError(), GL_NO_ERROR);
    EXPECT_STREQ(reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS)),
                 "GL_EXT_bgra GL_EXT_point_parameters GL_EXT_paletted_texture "
                 "GL_EXT_shared_texture_palette GL_KTX_buffer_region GL_WIN_swap_hint ");
    EXPECT_NE(wglGetProcAddress("glColorTableEXT"), nullptr);
}

TEST_F(GlFixture, WithoutACurrentContextTheCallsDoNothing) {
    ASSERT_TRUE(wglMakeCurrent(nullptr, nullptr));
    EXPECT_EQ(wglGetCurrentContext(), nullptr);
    EXPECT_EQ(glGetError(), GL_NO_ERROR);
    EXPECT_EQ(glGetString(GL_VENDOR), nullptr);
    glEnable(0x1234);
    EXPECT_EQ(wglGetProcAddress("glColorTableEXT"), nullptr);
    ASSERT_TRUE(wglMakeCurrent(hdc_, context_));
    EXPECT_EQ(glGetError(), GL_NO_ERROR) << "the call without a context reached no context";
}

TEST_F(GlFixture, TwoContextsOfTheProcessShareNamesThroughShareLists) {
    HGLRC second = wglCreateContext(hdc_);
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(wglShareLists(context_, second));
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    ASSERT_TRUE(wglMakeCurrent(hdc_, second));
    EXPECT_TRUE(glIsTexture(name));
    ASSERT_TRUE(wglMakeCurrent(hdc_, context_));
    EXPECT_TRUE(wglDeleteContext(second));
}

// SwapBuffers from the program: the runtime flushes the context (the driver's software present
// paints the window from its software back buffer, black here), then the display driver copies
// the window's back buffer onto the screen. The driver's hardware layer does not exist yet, so the
// test puts a colour into the back buffer the way that layer will: through kvxapi, with a
// hardware context bound to the window and a fill in a DMA buffer. The window shows that colour
// only when the swap comes after the flush.
TEST_F(GlFixture, SwapBuffersPresentsTheBackBufferAfterTheFlush) {
    KvxU32 frameBuffer = 0;
    ASSERT_EQ(_KVX_ApiConnect(&frameBuffer, nullptr), 0u);
    auto* api = static_cast<kvx::ApiContext*>(
        VirtualAlloc(nullptr, sizeof(kvx::ApiContext), MEM_COMMIT, PAGE_READWRITE));
    ASSERT_NE(api, nullptr);
    const auto dcWord = static_cast<KvxU32>(reinterpret_cast<ULONG_PTR>(hdc_));
    api->hdc = dcWord;
    ASSERT_EQ(_KVX_ApiCreateContext(api), 0u);
    ASSERT_EQ(_KVX_ApiSetContext(dcWord, api), 0u);
    ASSERT_EQ(api->bufferWidth, 320u);

    constexpr USHORT kColour = 0xF81F; // magenta in 5-6-5
    KvxU32 handle = 0, address = 0, usable = 0;
    ASSERT_EQ(_KVX_ApiRequestDmaBuffer(api, &handle, &address, &usable), 0u);
    auto* words = reinterpret_cast<ULONG*>(static_cast<ULONG_PTR>(address));
    std::fill(words, words + kvx::kRegisterStateBytes / 4, kvx::kCmdNop);
    const kvx::BlitPacket fill = kvx::SolidFillPacket(
        api->backOffset, api->bufferPitch, api->bufferWidth * 2, api->bufferHeight, 2, kColour);
    std::memcpy(words + kvx::kRegisterStateBytes / 4, &fill, sizeof fill);
    KvxU32 next = 0, nextAddress = 0, nextUsable = 0;
    ASSERT_EQ(_KVX_ApiDispatchDmaBuffer(
                  api, nullptr, &handle, kvx::kRegisterStateBytes + KvxU32(sizeof fill),
                  kvx::kRegisterStateBytes, 0, 0, &next, &nextAddress, &nextUsable, 0),
              0u);
    ASSERT_EQ(_KVX_ApiReleaseDmaBuffer(api, &next), 0u);

    std::uint32_t width = 0, height = 0;
    auto windowPixel = [&](int x, int y) {
        const std::vector<std::uint32_t> frame = Board().ScanOut(&width, &height);
        return frame[SIZE_T(100 + y) * width + SIZE_T(100 + x)];
    };
    EXPECT_NE(windowPixel(10, 10), 0xFF00FFu) << "the colour is in the back buffer only";
    EXPECT_TRUE(SwapBuffers(hdc_));
    for (auto [x, y] : {std::pair{0, 0}, std::pair{319, 0}, std::pair{160, 120}, std::pair{0, 239},
                        std::pair{319, 239}}) {
        EXPECT_EQ(windowPixel(x, y), 0xFF00FFu) << x << ", " << y;
    }
    EXPECT_EQ(glGetError(), GL_NO_ERROR);
    EXPECT_EQ(_KVX_ApiDeleteContext(api), 0u);
    VirtualFree(api, 0, MEM_RELEASE);
}

// A program's clears on the chip: a blue window with a red scissored quarter reaches the screen
// at SwapBuffers and not before (the window's client area is at (100, 100)).
TEST_F(GlFixture, SwapBuffersPutsTheClearsOnTheScreen) {
    auto screen = [&](int x, int y) {
        std::uint32_t width = 0, height = 0;
        const std::vector<std::uint32_t> frame = Board().ScanOut(&width, &height);
        return frame[SIZE_T(100 + y) * width + SIZE_T(100 + x)];
    };
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 160, 120); // the lower left quarter
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    EXPECT_NE(screen(10, 230), 0xFF0000u) << "drawn into the back buffer only";
    EXPECT_TRUE(SwapBuffers(hdc_));
    struct Probe {
        int x, y;
        std::uint32_t rgb;
    } probes[] = {{0, 239, 0xFF0000},   {159, 120, 0xFF0000}, {160, 120, 0x0000FF},
                  {159, 119, 0x0000FF}, {319, 0, 0x0000FF},   {0, 0, 0x0000FF}};
    for (const Probe& p : probes) {
        EXPECT_EQ(screen(p.x, p.y), p.rgb) << p.x << ", " << p.y;
    }
    EXPECT_EQ(glGetError(), GL_NO_ERROR);
}

// Two programs at once: the fixture's process and a second one, each with its own window and
// context, clear and swap at the same time on two threads; both pictures reach the screen. The
// second program's end (its process ends and the driver leaves it) leaves the first drawing.
TEST_F(GlFixture, TwoProgramsDrawSideBySideAndOneEndingLeavesTheOther) {
    auto screen = [&](LONG x, LONG y) {
        std::uint32_t width = 0, height = 0;
        const std::vector<std::uint32_t> frame = Board().ScanOut(&width, &height);
        return frame[SIZE_T(y) * width + SIZE_T(x)];
    };
    ASSERT_TRUE(wglMakeCurrent(nullptr, nullptr)); // the first program draws on its own thread
    const plat::ProcessId other = plat::CreateProcess();
    const RECTL otherRect{440, 100, 600, 220}; // beside the fixture's window at (100, 100)
    constexpr int kFrames = 20;
    std::atomic<int> ready{0};
    auto drawFrames = [&](HDC hdc, GLclampf r, GLclampf g, GLclampf b) {
        ready.fetch_add(1);
        while (ready.load() < 2) {
            std::this_thread::yield();
        }
        for (int frame = 0; frame < kFrames; ++frame) {
            glClearColor(r, g, b, 1);
            glClear(GL_COLOR_BUFFER_BIT);
            EXPECT_TRUE(SwapBuffers(hdc)) << "frame " << frame;
        }
        EXPECT_EQ(glGetError(), GL_NO_ERROR);
    };
    HWND otherWindow = nullptr;
    HDC otherDc = nullptr;
    HGLRC otherContext = nullptr;
    std::thread first([&] {
        plat::ProcessScope scope(pid_);
        ASSERT_TRUE(wglMakeCurrent(hdc_, context_));
        drawFrames(hdc_, 1, 0, 0); // red
        wglMakeCurrent(nullptr, nullptr);
    });
    std::thread second([&] {
        plat::ProcessScope scope(other);
        otherWindow = plat::wm::CreateWindow(otherRect);
        otherDc = GetDC(otherWindow);
        ASSERT_TRUE(SetPixelFormat(otherDc, 4, nullptr));
        otherContext = wglCreateContext(otherDc); // the driver attaches to this process too
        ASSERT_NE(otherContext, nullptr) << "error " << GetLastError();
        ASSERT_TRUE(wglMakeCurrent(otherDc, otherContext));
        drawFrames(otherDc, 0, 1, 0); // green
        wglMakeCurrent(nullptr, nullptr);
    });
    first.join();
    second.join();
    ASSERT_NE(otherContext, nullptr);
    // Both pictures, corner to corner.
    for (auto [x, y] : {std::pair{100, 100}, std::pair{419, 339}, std::pair{260, 220}}) {
        EXPECT_EQ(screen(x, y), 0xFF0000u) << "first window at " << x << ", " << y;
    }
    for (auto [x, y] : {std::pair{440, 100}, std::pair{599, 219}, std::pair{520, 160}}) {
        EXPECT_EQ(screen(x, y), 0x00FF00u) << "second window at " << x << ", " << y;
    }

    // The second program ends: its context, window and process go, and the driver leaves it.
    {
        plat::ProcessScope scope(other);
        EXPECT_TRUE(wglDeleteContext(otherContext));
        ReleaseDC(otherWindow, otherDc);
        plat::wm::DestroyWindow(otherWindow);
    }
    plat::DestroyProcess(other);

    // The first draws on: a new frame reaches its window.
    ASSERT_TRUE(wglMakeCurrent(hdc_, context_));
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    EXPECT_TRUE(SwapBuffers(hdc_));
    EXPECT_EQ(screen(100, 100), 0x0000FFu);
    EXPECT_EQ(screen(419, 339), 0x0000FFu);
    EXPECT_EQ(glGetError(), GL_NO_ERROR);
}

} // namespace
