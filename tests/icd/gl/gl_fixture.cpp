// The GL fixture: see gl_fixture.h.
#include "tests/icd/gl/gl_fixture.h"

#include "platform/win32/winuser.h"
#include "platform/wm/windows.h"

namespace kvxtest {

void GlFixture::SetUp() {
    BootFixture::SetUp();
    ASSERT_TRUE(Boot(640, 480, 16));
    // Must precede wglCreateContext below, which loads the driver that this registry value names.
    ASSERT_TRUE(InstallOpenGLDriver());
    pid_ = plat::CreateProcess();
    scope_ = std::make_unique<plat::ProcessScope>(pid_);
    hwnd_ = plat::wm::CreateWindow(RECTL{100, 100, 420, 340});
    hdc_ = GetDC(hwnd_);
    ASSERT_TRUE(SetPixelFormat(hdc_, 4, nullptr));
    context_ = wglCreateContext(hdc_);
    ASSERT_NE(context_, nullptr);
    ASSERT_TRUE(wglMakeCurrent(hdc_, context_));
}

void GlFixture::TearDown() {
    // GoogleTest runs TearDown even after a fatal assertion in SetUp, so the context may still be
    // null here.
    if (context_ != nullptr) {
        wglMakeCurrent(nullptr, nullptr);
        EXPECT_TRUE(wglDeleteContext(context_));
    }
    ReleaseDC(hwnd_, hdc_);
    plat::wm::DestroyWindow(hwnd_);
    // Undoes SetUp in reverse: the scope holding pid_ goes before the process it was built on.
    scope_.reset();
    plat::DestroyProcess(pid_);
    BootFixture::TearDown();
}

} // namespace kvxtest
