// The spine's fixture: the display driver booted at 16 bpp, a process of the test's own with a
// window whose device context has a pixel format, and the OpenGL driver attached to the process
// through its DllInitialize (the objects linked into this test, never the shared object). The
// hook table starts empty, as attach leaves it without a hardware layer (the hardware layer the
// attach connected is disconnected again), unless the fixture keeps it (HardwareLayer); tests put
// recording hooks in it. Teardown deletes what the test left, detaches the driver and checks that
// every page the driver took is back.
#pragma once

#include <memory>
#include <vector>

#include "icd/spine/drawable.h"
#include "icd/spine/entry.h"
#include "icd/spine/hooks.h"
#include "icd/spine/spine.h"
#include "tests/support/boot_fixture.h"

namespace kvxtest {

class SpineFixture : public BootFixture {
protected:
    void SetUp() override;
    void TearDown() override;
    // Whether the hardware layer the attach installed and connected stays.
    virtual bool HardwareLayer() const { return false; }
    // The board's DMA mode (0 AGP memory, 1 the bus-interface block).
    virtual ULONG DmaMode() const { return 0; }

    // A window of the test's process with the pixel format (4: RGBA, double-buffered, depth; 0
    // leaves it without one).
    HWND NewWindow(const RECTL& client, int pixelFormat = 4);
    HDC DcOf(HWND hwnd);
    __GLContext* Create(HDC hdc) { return reinterpret_cast<__GLContext*>(DrvCreateContext(hdc)); }
    bool MakeCurrent(HDC hdc, __GLContext* gc) {
        return DrvSetContext(hdc, reinterpret_cast<DHGLRC>(gc), nullptr) != nullptr;
    }
    // The bound contexts of a drawable, newest first.
    static std::vector<__GLContext*> Bound(const __GLDrawable* drawable);

    plat::ProcessId pid_ = 0;
    HWND hwnd_ = nullptr;
    HDC hdc_ = nullptr;
    HINSTANCE instance_ = reinterpret_cast<HINSTANCE>(0x5000);

private:
    std::unique_ptr<plat::ProcessScope> scope_;
    std::vector<std::pair<HWND, HDC>> windows_;
    plat::win32::VirtualUsage baseline_{};
};

} // namespace kvxtest
