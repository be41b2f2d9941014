// The spine's fixture: see spine_fixture.h.
#include "tests/icd/support/spine_fixture.h"

#include "platform/win32/winuser.h"
#include "platform/wm/windows.h"

namespace kvxtest {

// Boots the display driver and attaches the OpenGL driver inside a process of the test's own. The
// page count is taken before the attach and compared after the detach, so blocks left by either of
// them or by the test show up as a difference. NewWindow keeps each window with its device
// context, for DcOf to look up and for TearDown to release while the process scope still holds.
void SpineFixture::SetUp() {
    BootFixture::SetUp();
    ASSERT_TRUE(Boot(640, 480, 16, 0, DmaMode()));
    pid_ = plat::CreateProcess();
    scope_ = std::make_unique<plat::ProcessScope>(pid_);
    baseline_ = plat::win32::VirtualOutstanding();
    ASSERT_TRUE(DllInitialize(instance_, DLL_PROCESS_ATTACH, nullptr));
    if (!HardwareLayer()) {
        // Disconnect is reached through the table, so it must be called before the table is
        // cleared.
        if (__glHwHooks.Disconnect != nullptr) {
            __glHwHooks.Disconnect();
        }
        __glHwHooks = {};
        __glHwOptions = 0;
    }
    hwnd_ = NewWindow(RECTL{100, 100, 420, 340});
    hdc_ = DcOf(hwnd_);
}

void SpineFixture::TearDown() {
    // Contexts the test left: the list is the driver's own record of them.
    while (__glProcess().contextList.head != nullptr) {
        // The loop ends only because deletion takes the context off the list.
        DrvDeleteContext(reinterpret_cast<DHGLRC>(__glProcess().contextList.head));
    }
    DllInitialize(instance_, DLL_PROCESS_DETACH, nullptr);
    const plat::win32::VirtualUsage after = plat::win32::VirtualOutstanding();
    EXPECT_EQ(after.blocks, baseline_.blocks) << "pages the driver left behind";
    for (auto [hwnd, hdc] : windows_) {
        ReleaseDC(hwnd, hdc);
        plat::wm::DestroyWindow(hwnd);
    }
    windows_.clear();
    plat::win32::VirtualFailNone();
    scope_.reset();
    plat::DestroyProcess(pid_);
    BootFixture::TearDown();
}

HWND SpineFixture::NewWindow(const RECTL& client, int pixelFormat) {
    const HWND hwnd = plat::wm::CreateWindow(client);
    const HDC hdc = GetDC(hwnd);
    if (pixelFormat != 0) {
        // ASSERT_TRUE cannot be used in a function that returns a value; after a failure the
        // window is still recorded and so released.
        EXPECT_TRUE(SetPixelFormat(hdc, pixelFormat, nullptr));
    }
    windows_.emplace_back(hwnd, hdc);
    return hwnd;
}

HDC SpineFixture::DcOf(HWND hwnd) {
    for (auto [w, dc] : windows_) {
        if (w == hwnd) {
            return dc;
        }
    }
    return nullptr;
}

std::vector<__GLContext*> SpineFixture::Bound(const __GLDrawable* drawable) {
    std::vector<__GLContext*> bound;
    for (const __GLContextNode* n = drawable->contexts; n != nullptr; n = n->next) {
        bound.push_back(n->context);
    }
    return bound;
}

} // namespace kvxtest
