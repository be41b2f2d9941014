// The GL fixture for tests of OpenGL programs: the display driver booted at 16 bpp, the OpenGL
// driver recorded in the registry as its installation records it, a process of the test's own
// with a 320 x 240 window whose device context has pixel format 4 (RGBA, double-buffered, 16-bit
// depth), and a context the runtime created (loading kvxicd's shared object) made current on the
// test's thread. Tests call gl* as a program does. Teardown deletes the context, destroys the
// window and ends the process, whose end unloads the driver.
#pragma once

#include <memory>

#include "platform/opengl/glruntime.h"
#include "platform/opengl/icd.h"
#include "tests/support/boot_fixture.h"

namespace kvxtest {

// Writes the registry value that names the file of the display driver's OpenGL driver.
bool InstallOpenGLDriver(const char* file = "kvxicd.dll");

class GlFixture : public BootFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    plat::ProcessId pid_ = 0;
    HWND hwnd_ = nullptr;
    HDC hdc_ = nullptr;
    HGLRC context_ = nullptr;

private:
    std::unique_ptr<plat::ProcessScope> scope_;
};

} // namespace kvxtest
