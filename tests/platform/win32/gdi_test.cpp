// The Win32 stand-in's window, device-context and GDI calls against a small fake display driver
// defined here: device contexts per process, ExtEscape with GDI's kernel copies and the objects it
// puts into an OPENGL_CMD header, the pixel-format calls, window objects following their window,
// process handles and identities, named events, per-process module data and virtual memory.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/ddi/engine.h"
#include "platform/kernel/system.h"
#include "platform/win32/version.h"
#include "platform/win32/win32.h"
#include "platform/win32/wingdi.h"
#include "platform/win32/winuser.h"
#include "platform/win9x/win9x.h"
#include "platform/wm/harness.h"
#include "platform/wm/windows.h"

namespace {

// ---- the fake driver
// ------------------------------------------------------------------------------

constexpr LONG kWidth = 640;
// The driver reports this size in its GDIINFO and makes its primary surface as large, so it is
// also the edge at which window regions are clipped.
constexpr LONG kHeight = 480;
constexpr LONG kFormats = 3;
// The one escape here whose header GDI fills in; others reach the driver as the caller wrote them.
constexpr ULONG kOpenGLCmd = 0x1100;

// What the driver functions saw, for the tests to read. The fixture owns it, and the functions
// find it through g_fake because they are plain functions in a driver table.
struct Fake {
    HDEV hdev = nullptr;
    HSURF primary = nullptr;
    std::vector<FLONG> changes;
    ULONG setPixelFormats = 0;
    ULONG enables = 0; // DrvEnablePDEV calls
    DEVMODEW lastMode{};
    // The last escape as the driver saw it.
    ULONG iEsc = 0;
    std::vector<ULONG> in;
    // The two addresses are kept only to be compared with the caller's buffers. The input words
    // are copied into the vector above during the call.
    PVOID pvIn = nullptr;
    PVOID pvOut = nullptr;
    plat::ProcessId caller = 0;
};
Fake* g_fake = nullptr;

// Fills the GDIINFO from which GetDeviceCaps later answers. The fake's own address serves as the
// driver's handle, since it only has to be something other than null.
DHPDEV FakeEnablePDEV(DEVMODEW* mode, LPWSTR, ULONG, HSURF*, ULONG, ULONG* pdevcaps, ULONG,
                      DEVINFO*, HDEV, LPWSTR, HANDLE) {
    ++g_fake->enables;
    g_fake->lastMode = *mode;
    auto* gdi = reinterpret_cast<GDIINFO*>(pdevcaps);
    gdi->cBitsPixel = 16;
    gdi->cPlanes = 1;
    gdi->ulVRefresh = 60;
    gdi->ulHorzRes = kWidth;
    gdi->ulVertRes = kHeight;
    return reinterpret_cast<DHPDEV>(g_fake);
}
void FakeCompletePDEV(DHPDEV, HDEV hdev) {
    // The device handle first arrives here, and FakeEnableSurface needs it to associate its
    // surface.
    g_fake->hdev = hdev;
}
void FakeDisablePDEV(DHPDEV) {}
HSURF FakeEnableSurface(DHPDEV) {
    g_fake->primary = EngCreateBitmap(SIZEL{kWidth, kHeight}, 0, BMF_16BPP, BMF_TOPDOWN, nullptr);
    EngAssociateSurface(g_fake->primary, g_fake->hdev, 0);
    return g_fake->primary;
}
void FakeDisableSurface(DHPDEV) {
    EngDeleteSurface(g_fake->primary);
}
ULONG FakeEscape(SURFOBJ*, ULONG iEsc, ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut) {
    g_fake->iEsc = iEsc;
    // Only whole words are kept: an input of 10 bytes would give 2 words and drop the last 2
    // bytes.
    g_fake->in.assign(cjIn / 4, 0);
    // An escape without input may bring a null pointer, which must not reach memcpy.
    if (cjIn != 0)
        std::memcpy(g_fake->in.data(), pvIn, cjIn / 4 * 4);
    g_fake->pvIn = pvIn;
    g_fake->pvOut = pvOut;
    g_fake->caller = plat::CurrentProcess();
    // Only the first word of the output is written, so a test can tell whether the words after it
    // survive the trip.
    if (cjOut >= 4)
        *static_cast<ULONG*>(pvOut) = 0x55AA55AA;
    // This differs from the 0 and -1 that ExtEscape gives when the driver is not reached.
    return 7;
}
void FakeChanged(WNDOBJ*, FLONG fl) {
    g_fake->changes.push_back(fl);
}
LONG FakeDescribe(DHPDEV, LONG format, ULONG cj, PIXELFORMATDESCRIPTOR* pfd) {
    // A null descriptor asks only for the number of formats. Otherwise formats run from 1 to that
    // number, and 0 reports a bad format or a buffer that is too small.
    if (pfd == nullptr)
        return kFormats;
    if (format < 1 || format > kFormats || cj < sizeof *pfd)
        return 0;
    *pfd = PIXELFORMATDESCRIPTOR{};
    pfd->nSize = sizeof *pfd;
    // The format's number goes into the depth so that a test can see which format was described.
    pfd->cDepthBits = static_cast<BYTE>(format);
    return kFormats;
}
BOOL FakeSetPixelFormat(SURFOBJ* pso, LONG format, HWND hwnd) {
    // Counted before anything can fail, so the tests see every call that reached the driver.
    ++g_fake->setPixelFormats;
    // Creating the window object is what ties FakeChanged to the window. Null and
    // WNDOBJ_ALREADY_EXISTS both mean that no new object was made.
    WNDOBJ* pwo = EngCreateWnd(pso, hwnd, &FakeChanged, WO_RGN_CLIENT, format);
    if (pwo == nullptr || pwo == WNDOBJ_ALREADY_EXISTS)
        return FALSE;
    WNDOBJ_vSetConsumer(pwo, g_fake);
    return TRUE;
}

// The table holds entries of many signatures under the one type PFN.
template <typename Fn> PFN Entry(Fn fn) {
    return reinterpret_cast<PFN>(fn);
}

BOOL FakeEnableDriver(ULONG, ULONG, DRVENABLEDATA* data) {
    // The table is static because the caller receives a pointer to it and uses it after this
    // function returns.
    static DRVFN table[] = {
        {INDEX_DrvEnablePDEV, Entry(&FakeEnablePDEV)},
        {INDEX_DrvCompletePDEV, Entry(&FakeCompletePDEV)},
        {INDEX_DrvDisablePDEV, Entry(&FakeDisablePDEV)},
        {INDEX_DrvEnableSurface, Entry(&FakeEnableSurface)},
        {INDEX_DrvDisableSurface, Entry(&FakeDisableSurface)},
        {INDEX_DrvEscape, Entry(&FakeEscape)},
        {INDEX_DrvDescribePixelFormat, Entry(&FakeDescribe)},
        {INDEX_DrvSetPixelFormat, Entry(&FakeSetPixelFormat)},
    };
    *data = DRVENABLEDATA{DDI_DRIVER_VERSION_NT4, std::size(table), table};
    return TRUE;
}

// ---- the fixture
// ---------------------------------------------------------------------------------

class Win32Gdi : public ::testing::Test {
protected:
    void SetUp() override {
        plat::ResetSystem();
        // Enabling the device calls into the fake driver, so the pointer must be set before that.
        g_fake = &fake_;
        driver_ = std::make_unique<plat::wm::DisplayDriver>(&FakeEnableDriver);
        device_ = std::make_unique<plat::wm::DisplayDevice>(*driver_, nullptr);
        DEVMODEW mode{};
        ASSERT_TRUE(device_->Enable(mode));
        a_ = plat::CreateProcess();
        b_ = plat::CreateProcess();
    }
    void TearDown() override {
        plat::DestroyProcess(a_);
        plat::DestroyProcess(b_);
        // The device was built on the driver and goes first. Its end can still call driver
        // functions, so g_fake is cleared after both.
        device_.reset();
        driver_.reset();
        g_fake = nullptr;
    }

    // A window of process A with the DC of it, made in A.
    HDC WindowDC(HWND* hwnd, RECTL client = {100, 50, 300, 250}) {
        *hwnd = plat::wm::CreateWindow(client, a_);
        // The scope makes A the owner of the context even when the caller is in no process, and it
        // ends on return. A test that uses the context enters A again.
        plat::ProcessScope scope(a_);
        return GetDC(*hwnd);
    }

    Fake fake_;
    std::unique_ptr<plat::wm::DisplayDriver> driver_;
    std::unique_ptr<plat::wm::DisplayDevice> device_;
    plat::ProcessId a_ = 0;
    plat::ProcessId b_ = 0;
};

TEST_F(Win32Gdi, DeviceContextsBelongToTheirProcessAndWindow) {
    HWND hwnd = nullptr;
    HDC dc = WindowDC(&hwnd);
    ASSERT_NE(nullptr, dc);
    {
        plat::ProcessScope scope(a_);
        EXPECT_EQ(hwnd, WindowFromDC(dc));
        HDC screen = GetDC(nullptr);
        ASSERT_NE(nullptr, screen);
        EXPECT_EQ(nullptr, WindowFromDC(screen));
        // A context is released with the window it was made for. The refused call leaves it alive,
        // which is why the next one succeeds.
        EXPECT_EQ(0, ReleaseDC(hwnd, screen)) << "made for the screen";
        EXPECT_EQ(1, ReleaseDC(nullptr, screen));
        EXPECT_EQ(0, ReleaseDC(nullptr, screen)) << "released twice";
        EXPECT_EQ(nullptr, GetDC(reinterpret_cast<HWND>(0x12345)));
    }
    {
        plat::ProcessScope scope(b_);
        EXPECT_EQ(nullptr, WindowFromDC(dc)) << "another process's context";
        EXPECT_EQ(-1, ExtEscape(dc, 7, 0, nullptr, 0, nullptr));
        EXPECT_EQ(ERROR_INVALID_HANDLE, GetLastError());
        // The right window is not enough; the context must also belong to the calling process.
        EXPECT_EQ(0, ReleaseDC(hwnd, dc));
        DWORD pid = 0;
        // Unlike contexts, windows can be asked about from another process.
        EXPECT_NE(0u, GetWindowThreadProcessId(hwnd, &pid));
        EXPECT_EQ(a_, pid);
        RECTL client{};
        EXPECT_TRUE(GetClientRect(hwnd, &client));
        // Client coordinates start at 0, so the right edge is 300 - 100 = 200.
        EXPECT_EQ(200, client.right);
        EXPECT_EQ(200, client.bottom);
    }
    // A context of a window that is gone names nothing.
    ASSERT_TRUE(plat::wm::DestroyWindow(hwnd));
    plat::ProcessScope scope(a_);
    // The context was never released, but it stops working together with its window.
    EXPECT_EQ(nullptr, WindowFromDC(dc));
    EXPECT_EQ(-1, ExtEscape(dc, 7, 0, nullptr, 0, nullptr));
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_TRUE(IsWindow(GetDesktopWindow()));
}

// The driver gets GDI's copies, and an OPENGL_CMD header whose objects GDI filled: whatever the
// caller put there is replaced.
TEST_F(Win32Gdi, ExtEscapeFillsTheOpenGLHeaderAndCopiesTheBuffers) {
    HWND hwnd = nullptr;
    HDC dc = WindowDC(&hwnd);
    plat::ProcessScope scope(a_);
    // The driver creates the window object here; without it there would be nothing for GDI to put
    // into the header.
    ASSERT_TRUE(SetPixelFormat(dc, 2, nullptr));
    WNDOBJ* pwo = nullptr;
    {
        // The lock is held for the lookup alone and is released before the escapes below.
        auto lock = device_->Lock();
        pwo = plat::WindowObjectOf(hwnd, device_->hdev());
    }
    ASSERT_NE(nullptr, pwo);
    // The header's fields are 32 bits wide, so a pointer is compared by its low 32 bits.
    const auto word = [](const void* p) {
        return static_cast<ULONG>(reinterpret_cast<ULONG_PTR>(p));
    };

    struct Case {
        const char* what;
        HDC dc;
        ULONG flags;
        ULONG windowObject;
        bool translation;
    };
    HDC screen = GetDC(nullptr);
    // Bit 1 of the flags asks for the window object and bit 2 for the translation. The screen's
    // context has no window, so with flags 3 it gets 0 for the object but still a translation.
    const Case cases[] = {
        {"both objects", dc, 3, word(pwo), true},
        {"the window object only", dc, 1, word(pwo), false},
        {"no objects asked for", dc, 0, 0, false},
        {"the screen's context", screen, 3, 0, true},
    };
    for (const Case& c : cases) {
        // Word 1 holds the flags, words 2 and 3 the two objects, and word 4 the caller's own data.
        // The object words start as junk to prove that they are replaced, even when no object was
        // asked for.
        ULONG record[5] = {5006, c.flags, 0xDEAD0000, 0xBEEF0000, 42};
        ULONG out[3] = {1, 2, 3};
        EXPECT_EQ(7, ExtEscape(c.dc, kOpenGLCmd, sizeof record, reinterpret_cast<char*>(record),
                               sizeof out, reinterpret_cast<char*>(out)))
            << c.what;
        // The record's 20 bytes arrive as 5 words.
        ASSERT_EQ(5u, fake_.in.size()) << c.what;
        EXPECT_EQ(c.windowObject, fake_.in[2]) << c.what;
        EXPECT_EQ(c.translation, fake_.in[3] != 0) << c.what;
        EXPECT_NE(0xBEEF0000u, fake_.in[3]) << c.what;
        EXPECT_EQ(42u, fake_.in[4]) << c.what;
        EXPECT_NE(static_cast<void*>(record), fake_.pvIn) << c.what << ": a kernel copy";
        EXPECT_NE(static_cast<void*>(out), fake_.pvOut) << c.what;
        EXPECT_EQ(0xDEAD0000u, record[2]) << c.what << ": the caller's record is unchanged";
        EXPECT_EQ(0x55AA55AAu, out[0]) << c.what;
        // The driver writes just the first word, so the 2 here shows that the output buffer was
        // also copied in before the call.
        EXPECT_EQ(2u, out[1]) << c.what << ": what the driver left comes back unchanged";
        EXPECT_EQ(a_, fake_.caller) << c.what;
    }
    // Other escapes go as they are.
    ULONG plain[4] = {1, 3, 0xDEAD0000, 0xBEEF0000};
    EXPECT_EQ(7, ExtEscape(dc, 5001, sizeof plain, reinterpret_cast<char*>(plain), 0, nullptr));
    // The flags word is 3 here as well, but under another escape number the object words stay as
    // they were.
    EXPECT_EQ(0xDEAD0000u, fake_.in[2]);
    EXPECT_EQ(1, ReleaseDC(nullptr, screen));
}

// The screen's size from any context of the caller, a reset of the current mode through a mode
// change, and the escapes of Windows 9x's display driver while the platform is Windows 9x.
TEST_F(Win32Gdi, ScreenSizeModeResetAndWindows9xEscapes) {
    HWND hwnd = nullptr;
    HDC window = WindowDC(&hwnd);
    plat::ProcessScope scope(a_);
    HDC screen = GetDC(nullptr);
    // The window is 200 by 200, yet its context reports the size of the whole screen.
    for (HDC dc : {screen, window}) {
        EXPECT_EQ(GetDeviceCaps(dc, HORZRES), kWidth);
        EXPECT_EQ(GetDeviceCaps(dc, VERTRES), kHeight);
        EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), 16);
        EXPECT_EQ(GetDeviceCaps(dc, PLANES), 1);
        EXPECT_EQ(GetDeviceCaps(dc, 88), 0) << "an index the stand-in does not answer";
    }
    EXPECT_EQ(GetDeviceCaps(reinterpret_cast<HDC>(0x777), HORZRES), 0);

    // SetUp has already enabled the device, so the test looks at the difference and not at the
    // total.
    const ULONG enables = fake_.enables;
    EXPECT_EQ(ChangeDisplaySettingsA(nullptr, CDS_RESET), DISP_CHANGE_SUCCESSFUL);
    EXPECT_EQ(fake_.enables, enables + 1) << "a new PDEV";
    // SetUp enabled the device with an empty mode, so these values show that the reset passes on a
    // filled-in one.
    EXPECT_EQ(fake_.lastMode.dmPelsWidth, ULONG(kWidth));
    EXPECT_EQ(fake_.lastMode.dmPelsHeight, ULONG(kHeight));
    EXPECT_EQ(fake_.lastMode.dmBitsPerPel, 16u);
    EXPECT_EQ(fake_.lastMode.dmDisplayFrequency, 60u);
    // A mode that is not null is refused, and so are flags of 5. Neither refusal builds a new
    // PDEV.
    EXPECT_EQ(ChangeDisplaySettingsA(reinterpret_cast<DEVMODEA*>(&fake_), 0), DISP_CHANGE_BADMODE);
    EXPECT_EQ(ChangeDisplaySettingsA(nullptr, 5), DISP_CHANGE_BADFLAGS);
    EXPECT_EQ(fake_.enables, enables + 1);

    int seen = 0;
    plat::win9x::SetDisplayDriver([&](int escape, int, const void*, int, void*) {
        seen = escape;
        return 3;
    });
    // The platform number decides which driver an escape reaches. The same call on the same
    // context goes to the handler above now, and to the fake again after the switch back.
    plat::win32::SetPlatformId(VER_PLATFORM_WIN32_WINDOWS);
    // The old number is cleared so that a call to the fake would show.
    fake_.iEsc = 0;
    EXPECT_EQ(ExtEscape(screen, 3077, 0, nullptr, 0, nullptr), 3);
    EXPECT_EQ(seen, 3077);
    EXPECT_EQ(fake_.iEsc, 0u) << "not the NT display driver";
    plat::win32::SetPlatformId(VER_PLATFORM_WIN32_NT);
    EXPECT_EQ(ExtEscape(screen, 3077, 0, nullptr, 0, nullptr), 7);
    EXPECT_EQ(fake_.iEsc, 3077u);
    ReleaseDC(nullptr, screen);
    device_->Disable();
    // A context can still be made after the display is disabled; it is the questions about the
    // screen that fail.
    HDC late = GetDC(nullptr);
    EXPECT_EQ(GetDeviceCaps(late, HORZRES), 0) << "no enabled display";
    EXPECT_EQ(ChangeDisplaySettingsA(nullptr, 0), DISP_CHANGE_FAILED);
}

TEST_F(Win32Gdi, PixelFormatsGoThroughTheDriverOncePerWindow) {
    HWND hwnd = nullptr;
    HDC dc = WindowDC(&hwnd);
    HWND other = plat::wm::CreateWindow(RECTL{0, 0, 10, 10}, b_);
    plat::ProcessScope scope(a_);
    PIXELFORMATDESCRIPTOR pfd{};
    EXPECT_EQ(kFormats, DescribePixelFormat(dc, 0, 0, nullptr));
    EXPECT_EQ(kFormats, DescribePixelFormat(dc, 2, sizeof pfd, &pfd));
    EXPECT_EQ(2, pfd.cDepthBits);
    EXPECT_EQ(0, DescribePixelFormat(dc, kFormats + 1, sizeof pfd, &pfd));

    // Getting a context for another process's window is allowed, and only setting its format is
    // refused.
    HDC foreign = GetDC(other);
    EXPECT_FALSE(SetPixelFormat(foreign, 1, nullptr)) << "another process's window";
    EXPECT_EQ(ERROR_ACCESS_DENIED, GetLastError());
    HDC screen = GetDC(nullptr);
    EXPECT_FALSE(SetPixelFormat(screen, 1, nullptr));
    EXPECT_FALSE(SetPixelFormat(dc, kFormats + 1, nullptr));
    EXPECT_EQ(ERROR_INVALID_PIXEL_FORMAT, GetLastError());
    // All three refusals came before the driver's DrvSetPixelFormat was called.
    EXPECT_EQ(0u, fake_.setPixelFormats);

    EXPECT_TRUE(SetPixelFormat(dc, 2, nullptr));
    EXPECT_EQ(2, GetPixelFormat(dc));
    // Repeating the current format succeeds without a second call to the driver, and a different
    // one fails the same way, so the count below stays at 1.
    EXPECT_TRUE(SetPixelFormat(dc, 2, nullptr)) << "the format it has";
    EXPECT_FALSE(SetPixelFormat(dc, 3, nullptr)) << "a window's format is set once";
    EXPECT_EQ(1u, fake_.setPixelFormats);
    EXPECT_EQ(1u, plat::LiveWindowObjectCount());
}

// A window object learns of its window's changes and end; its region is the visible part of the
// client area.
TEST_F(Win32Gdi, WindowObjectsFollowTheirWindow) {
    // The client area runs past the 640 by 480 screen by 60 pixels on the right and 20 at the
    // bottom.
    HWND hwnd = nullptr;
    HDC dc = WindowDC(&hwnd, RECTL{600, 400, 700, 500});
    {
        plat::ProcessScope scope(a_);
        ASSERT_TRUE(SetPixelFormat(dc, 1, nullptr));
    }
    // The new object is told its first region.
    EXPECT_EQ((std::vector<FLONG>{WOC_RGN_CLIENT, WOC_CHANGED}), fake_.changes);
    fake_.changes.clear();
    WNDOBJ* pwo = nullptr;
    {
        auto lock = device_->Lock();
        pwo = plat::WindowObjectOf(hwnd, device_->hdev());
    }
    ASSERT_NE(nullptr, pwo);
    auto region = [&] {
        // The layout is the one WNDOBJ_bEnum fills: a count followed by the rectangles, with room
        // for four here.
        struct {
            ULONG c;
            RECTL r[4];
        } rects{};
        auto lock = device_->Lock();
        const ULONG count = WNDOBJ_cEnumStart(pwo, CT_RECTANGLES, CD_ANY, 0);
        WNDOBJ_bEnum(pwo, sizeof rects, &rects.c);
        EXPECT_EQ(count, rects.c);
        // Only the first rectangle is returned, which is enough while the visible region is a
        // single one.
        return rects.r[0];
    };
    // The client rectangle keeps its full extent of 700; clipping shows only in the enumerated
    // region.
    EXPECT_EQ(700, pwo->rclClient.right);
    EXPECT_EQ(DC_RECT, pwo->coClient.iDComplexity);
    const RECTL visible = region();
    EXPECT_EQ(640, visible.right) << "clipped to the screen";
    EXPECT_EQ(480, visible.bottom);

    ASSERT_TRUE(plat::wm::MoveWindow(hwnd, RECTL{10, 10, 110, 60}));
    // The log was cleared after creation, so one move yields exactly one pair.
    EXPECT_EQ((std::vector<FLONG>{WOC_RGN_CLIENT, WOC_CHANGED}), fake_.changes);
    EXPECT_EQ(110, pwo->rclClient.right);
    EXPECT_EQ(110, region().right);
    // An empty rectangle stands for a minimised window. The object stays alive, and its region is
    // still described as a rectangle.
    ASSERT_TRUE(plat::wm::MoveWindow(hwnd, RECTL{0, 0, 0, 0}));
    EXPECT_EQ(DC_RECT, pwo->coClient.iDComplexity);
    EXPECT_EQ(0, pwo->coClient.rclBounds.right) << "minimised: empty bounds";

    fake_.changes.clear();
    ASSERT_TRUE(plat::wm::DestroyWindow(hwnd));
    EXPECT_EQ(std::vector<FLONG>{WOC_DELETE}, fake_.changes);
    EXPECT_EQ(0u, plat::LiveWindowObjectCount());

    // A device that goes deletes its window objects too.
    HWND second = nullptr;
    HDC secondDc = WindowDC(&second);
    {
        plat::ProcessScope scope(a_);
        ASSERT_TRUE(SetPixelFormat(secondDc, 1, nullptr));
    }
    // Creating the second object has logged its first region, which must not mix with the
    // deletion.
    fake_.changes.clear();
    device_->Disable();
    EXPECT_EQ(std::vector<FLONG>{WOC_DELETE}, fake_.changes);
    EXPECT_EQ(0u, plat::LiveWindowObjectCount());
    plat::ProcessScope scope(a_);
    // The window and its context still exist, so the answer is 0 and not the -1 of an invalid
    // handle.
    EXPECT_EQ(0, ExtEscape(secondDc, 7, 0, nullptr, 0, nullptr)) << "no display";
}

TEST_F(Win32Gdi, ProcessHandlesAndIdentities) {
    plat::ProcessScope scope(a_);
    EXPECT_EQ(a_, GetCurrentProcessId());
    EXPECT_EQ(a_, plat::ProcessFromHandle(GetCurrentProcess()));
    EXPECT_NE(0u, GetCurrentThreadId());
    HANDLE inheritable = nullptr;
    HANDLE own = nullptr;
    // Duplicating the pseudo handle gives real handles in A's table. The two differ only in the
    // inherit argument, which is what the flags below show.
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(),
                                &inheritable, 0, TRUE, DUPLICATE_SAME_ACCESS));
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(), &own,
                                0, FALSE, DUPLICATE_SAME_ACCESS));
    DWORD flags = 0;
    EXPECT_TRUE(GetHandleInformation(inheritable, &flags));
    EXPECT_EQ(HANDLE_FLAG_INHERIT, flags);
    EXPECT_TRUE(GetHandleInformation(own, &flags));
    EXPECT_EQ(0u, flags);
    EXPECT_EQ(a_, plat::ProcessFromHandle(own));
    {
        plat::ProcessScope other(b_);
        // The same handle value means nothing in B, because each process has handles of its own.
        EXPECT_EQ(0u, plat::ProcessFromHandle(own)) << "a handle of another process";
        HANDLE into = nullptr;
        // GetCurrentProcess names B here, so the source handle is looked up in B, where it does
        // not exist.
        EXPECT_FALSE(DuplicateHandle(GetCurrentProcess(), own, GetCurrentProcess(), &into, 0, FALSE,
                                     DUPLICATE_SAME_ACCESS));
    }
    EXPECT_TRUE(CloseHandle(own));
    EXPECT_EQ(0u, plat::ProcessFromHandle(own));
    EXPECT_TRUE(CloseHandle(inheritable));
}

TEST_F(Win32Gdi, NamedEventsOpenAcrossProcesses) {
    HANDLE created = nullptr;
    {
        plat::ProcessScope scope(a_);
        // The event resets itself after a wait and starts unsignalled.
        created = CreateEventA(nullptr, FALSE, FALSE, "Shared");
        ASSERT_NE(nullptr, created);
    }
    plat::ProcessScope scope(b_);
    HANDLE opened = OpenEventA(SYNCHRONIZE, FALSE, "Shared");
    ASSERT_NE(nullptr, opened);
    // A timeout of 0 only polls, so the wait returns at once while the event is not set.
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(opened, 0));
    {
        plat::ProcessScope inA(a_);
        // Set through A's handle and seen through B's, which shows that both lead to one event.
        EXPECT_TRUE(SetEvent(created));
    }
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(opened, 0));
    EXPECT_EQ(nullptr, OpenEventA(SYNCHRONIZE, FALSE, "Missing"));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, GetLastError());
    EXPECT_EQ(nullptr, OpenEventA(SYNCHRONIZE, FALSE, nullptr));
}

// The order number of the attach and the process it ran in, so that a test can tell two records
// apart.
struct ModuleRecord {
    ULONG attaches;
    DWORD process;
};
int g_attaches = 0;
// Runs with the new record's process current, once for each process that asks for its data.
void AttachModule(ModuleRecord& record) {
    record.attaches = static_cast<ULONG>(++g_attaches);
    record.process = GetCurrentProcessId();
}

TEST_F(Win32Gdi, ModuleDataIsPerProcessAndEndsWithIt) {
    // The counter is global and outlives a test, so it starts again from 0.
    g_attaches = 0;
    // The address is returned because the test compares which record it got, not its contents.
    auto data = [] { return &plat::win32::ProcessModuleData<ModuleRecord, &AttachModule>(); };
    ModuleRecord* inA = nullptr;
    {
        plat::ProcessScope scope(a_);
        inA = data();
        EXPECT_EQ(inA, data()) << "one record per process";
        EXPECT_EQ(a_, inA->process);
    }
    {
        plat::ProcessScope scope(b_);
        EXPECT_NE(inA, data());
        EXPECT_EQ(b_, data()->process);
    }
    // Four requests from two processes made just two records.
    EXPECT_EQ(2, g_attaches);
    plat::DestroyProcess(a_);
    // Stored in a_ again, so that TearDown destroys the new process and not the one already gone.
    a_ = plat::CreateProcess();
    plat::ProcessScope scope(a_);
    EXPECT_EQ(3u, data()->attaches) << "a new process attaches afresh";
}

TEST_F(Win32Gdi, VirtualMemoryIsTheCallingProcesss) {
    void* block = nullptr;
    {
        plat::ProcessScope scope(a_);
        block = VirtualAlloc(nullptr, 100, MEM_COMMIT, PAGE_READWRITE);
        ASSERT_NE(nullptr, block);
        // 100 bytes were asked for, but memory comes in whole pages, so all 4096 bytes can be
        // written.
        EXPECT_TRUE(plat::ProbeForWrite(block, 4096));
    }
    {
        plat::ProcessScope scope(b_);
        EXPECT_FALSE(plat::ProbeForRead(block, 1));
        // The refused call leaves the block in place, so its owner can still free it below.
        EXPECT_FALSE(VirtualFree(block, 0, MEM_RELEASE)) << "another process's block";
    }
    plat::ProcessScope scope(a_);
    // MEM_RELEASE takes a size of 0 and frees the whole block.
    EXPECT_TRUE(VirtualFree(block, 0, MEM_RELEASE));
}

} // namespace
