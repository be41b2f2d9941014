// The window manager's stacking against a small fake display driver: visible regions of windows
// covered by others, moving, restacking, minimising, restoring and destroying windows with the
// notifications each window object gets, child windows inside their parent, the count of a large
// region, a mode change that shrinks the screen, and SwapBuffers, which reaches DrvSwapBuffers
// with the window's object under the device lock.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/ddi/engine.h"
#include "platform/kernel/system.h"
#include "platform/win32/win32.h"
#include "platform/win32/wingdi.h"
#include "platform/win32/winuser.h"
#include "platform/wm/harness.h"
#include "platform/wm/windows.h"

// Rectangles compare field by field (found by argument lookup in the global namespace).
static bool operator==(const RECTL& a, const RECTL& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

namespace {

constexpr LONG kWidth = 640;
constexpr LONG kHeight = 480;

struct Fake {
    HDEV hdev = nullptr;
    HSURF primary = nullptr;
    LONG width = kWidth;
    // Notifications by window, in order.
    std::map<HWND, std::vector<FLONG>> changes;
    std::vector<WNDOBJ*> swaps;
    bool swapHeldLock = false;
    plat::wm::DisplayDevice* device = nullptr;
};
Fake* g_fake = nullptr;

DHPDEV FakeEnablePDEV(DEVMODEW* dm, LPWSTR, ULONG, HSURF*, ULONG, ULONG* caps, ULONG, DEVINFO*,
                      HDEV, LPWSTR, HANDLE) {
    auto* gdi = reinterpret_cast<GDIINFO*>(caps);
    gdi->ulHorzRes = dm->dmPelsWidth != 0 ? dm->dmPelsWidth : kWidth;
    gdi->ulVertRes = dm->dmPelsHeight != 0 ? dm->dmPelsHeight : kHeight;
    return reinterpret_cast<DHPDEV>(g_fake);
}
void FakeCompletePDEV(DHPDEV, HDEV hdev) {
    g_fake->hdev = hdev;
}
void FakeDisablePDEV(DHPDEV) {}
HSURF FakeEnableSurface(DHPDEV) {
    HSURF s = EngCreateBitmap(SIZEL{kWidth, kHeight}, 0, BMF_16BPP, BMF_TOPDOWN, nullptr);
    EngAssociateSurface(s, g_fake->hdev, 0);
    return s;
}
void FakeDisableSurface(DHPDEV) {}
BOOL FakeAssertMode(DHPDEV, BOOL) {
    return TRUE;
}
BOOL FakeResetPDEV(DHPDEV, DHPDEV) {
    return TRUE;
}
void FakeChanged(WNDOBJ* pwo, FLONG fl) {
    g_fake->changes[static_cast<HWND>(pwo->pvConsumer)].push_back(fl);
}
LONG FakeDescribe(DHPDEV, LONG, ULONG, PIXELFORMATDESCRIPTOR*) {
    return 1;
}
BOOL FakeSetPixelFormat(SURFOBJ* pso, LONG format, HWND hwnd) {
    WNDOBJ* pwo = EngCreateWnd(pso, hwnd, &FakeChanged, WO_RGN_CLIENT, format);
    if (pwo == nullptr || pwo == WNDOBJ_ALREADY_EXISTS)
        return FALSE;
    WNDOBJ_vSetConsumer(pwo, hwnd);
    return TRUE;
}
BOOL FakeSwapBuffers(SURFOBJ*, WNDOBJ* pwo) {
    g_fake->swaps.push_back(pwo);
    // Another thread cannot take the device lock while the swap runs under it.
    bool taken = true;
    std::thread([&] {
        std::unique_lock<std::recursive_mutex> lock(g_fake->device->device().lock,
                                                    std::try_to_lock);
        taken = lock.owns_lock();
    }).join();
    g_fake->swapHeldLock = !taken;
    return TRUE;
}

template <typename Fn> PFN Entry(Fn fn) {
    return reinterpret_cast<PFN>(fn);
}

BOOL FakeEnableDriver(ULONG, ULONG, DRVENABLEDATA* data) {
    static DRVFN table[] = {
        {INDEX_DrvEnablePDEV, Entry(&FakeEnablePDEV)},
        {INDEX_DrvCompletePDEV, Entry(&FakeCompletePDEV)},
        {INDEX_DrvDisablePDEV, Entry(&FakeDisablePDEV)},
        {INDEX_DrvEnableSurface, Entry(&FakeEnableSurface)},
        {INDEX_DrvDisableSurface, Entry(&FakeDisableSurface)},
        {INDEX_DrvAssertMode, Entry(&FakeAssertMode)},
        {INDEX_DrvResetPDEV, Entry(&FakeResetPDEV)},
        {INDEX_DrvDescribePixelFormat, Entry(&FakeDescribe)},
        {INDEX_DrvSetPixelFormat, Entry(&FakeSetPixelFormat)},
        {INDEX_DrvSwapBuffers, Entry(&FakeSwapBuffers)},
    };
    *data = DRVENABLEDATA{DDI_DRIVER_VERSION_NT4, std::size(table), table};
    return TRUE;
}

// The area of a set of disjoint rectangles, and whether a point lies in one of them.
LONG Area(const std::vector<RECTL>& rects) {
    LONG area = 0;
    for (const RECTL& r : rects)
        area += (r.right - r.left) * (r.bottom - r.top);
    return area;
}
bool Covers(const std::vector<RECTL>& rects, LONG x, LONG y) {
    return std::any_of(rects.begin(), rects.end(), [&](const RECTL& r) {
        return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
    });
}

class WmStacking : public ::testing::Test {
protected:
    void SetUp() override {
        plat::ResetSystem();
        g_fake = &fake_;
        driver_ = std::make_unique<plat::wm::DisplayDriver>(&FakeEnableDriver);
        device_ = std::make_unique<plat::wm::DisplayDevice>(*driver_, nullptr);
        fake_.device = device_.get();
        DEVMODEW mode{};
        ASSERT_TRUE(device_->Enable(mode));
        process_ = plat::CreateProcess();
    }
    void TearDown() override {
        plat::DestroyProcess(process_);
        device_.reset();
        driver_.reset();
        g_fake = nullptr;
    }

    // A window with a window object of the fake driver.
    HWND Tracked(RECTL client) {
        HWND hwnd = plat::wm::CreateWindow(client, process_);
        EXPECT_TRUE(device_->SetPixelFormat(hwnd, 1));
        return hwnd;
    }

    // The rectangles the window object's enumeration gives, and its count.
    std::vector<RECTL> Enumerated(HWND hwnd, ULONG* count = nullptr) {
        auto lock = device_->Lock();
        WNDOBJ* pwo = plat::WindowObjectOf(hwnd, device_->hdev());
        std::vector<RECTL> rects;
        const ULONG c = WNDOBJ_cEnumStart(pwo, CT_RECTANGLES, CD_ANY, 0);
        if (count != nullptr)
            *count = c;
        struct {
            ULONG c;
            RECTL r[8];
        } batch{};
        BOOL more = TRUE;
        while (more) {
            more = WNDOBJ_bEnum(pwo, sizeof batch, &batch.c);
            rects.insert(rects.end(), batch.r, batch.r + batch.c);
        }
        return rects;
    }

    Fake fake_;
    std::unique_ptr<plat::wm::DisplayDriver> driver_;
    std::unique_ptr<plat::wm::DisplayDevice> device_;
    plat::ProcessId process_ = 0;
};

// A window covered in its middle shows the frame around the cover: four rectangles that make up
// its area less the cover's; the window on top shows whole.
TEST_F(WmStacking, AWindowAboveCutsTheRegionOfTheOneBelow) {
    HWND below = Tracked(RECTL{100, 100, 300, 300});
    HWND above = Tracked(RECTL{150, 150, 250, 250});
    std::vector<RECTL> region;
    ASSERT_TRUE(plat::wm::VisibleRegion(below, &region));
    EXPECT_EQ(200 * 200 - 100 * 100, Area(region));
    EXPECT_FALSE(Covers(region, 200, 200));
    EXPECT_TRUE(Covers(region, 120, 200));
    EXPECT_TRUE(Covers(region, 280, 280));
    EXPECT_EQ(region.size(), Enumerated(below).size());
    EXPECT_EQ(Area(region), Area(Enumerated(below)));
    {
        auto lock = device_->Lock();
        EXPECT_EQ(DC_COMPLEX, plat::WindowObjectOf(below, device_->hdev())->coClient.iDComplexity);
        EXPECT_EQ(DC_RECT, plat::WindowObjectOf(above, device_->hdev())->coClient.iDComplexity);
    }
    ASSERT_TRUE(plat::wm::VisibleRegion(above, &region));
    EXPECT_EQ((std::vector<RECTL>{RECTL{150, 150, 250, 250}}), region);
}

// Where a top-level window stops covering the screen, the desktop's painter gets the part that no
// other window covers, cut to the screen; a child window uncovers nothing (its parent covers it).
TEST_F(WmStacking, TheDesktopIsPaintedWhereAWindowUncoversIt) {
    std::vector<std::vector<RECTL>> painted;
    plat::wm::SetDesktopPainter(
        [&](const std::vector<RECTL>& uncovered) { painted.push_back(uncovered); });
    HWND below = plat::wm::CreateWindow(RECTL{100, 100, 300, 300}, process_);
    HWND above = plat::wm::CreateWindow(RECTL{250, 250, 350, 350}, process_);
    HWND child = plat::wm::CreateChildWindow(below, RECTL{110, 110, 130, 130});
    HWND edge = plat::wm::CreateWindow(RECTL{600, 400, 700, 500}, process_);
    ASSERT_TRUE(below && above && child && edge);

    ASSERT_TRUE(plat::wm::DestroyWindow(child));
    EXPECT_TRUE(painted.empty()) << "the parent still covers a child's place";

    // The part of `above` over `below` stays covered; the rest is the desktop's again.
    ASSERT_TRUE(plat::wm::DestroyWindow(above));
    ASSERT_EQ(painted.size(), 1u);
    EXPECT_EQ(Area(painted[0]), 100 * 100 - 50 * 50);
    EXPECT_FALSE(Covers(painted[0], 275, 275));
    EXPECT_TRUE(Covers(painted[0], 325, 275));
    EXPECT_TRUE(Covers(painted[0], 275, 325));

    // Moving right by 40 uncovers the left 40 columns.
    ASSERT_TRUE(plat::wm::MoveWindow(below, RECTL{140, 100, 340, 300}));
    ASSERT_EQ(painted.size(), 2u);
    EXPECT_EQ(painted[1], (std::vector<RECTL>{RECTL{100, 100, 140, 300}}));

    // Cut to the 640 x 480 screen.
    ASSERT_TRUE(plat::wm::MinimiseWindow(edge));
    ASSERT_EQ(painted.size(), 3u);
    EXPECT_EQ(painted[2], (std::vector<RECTL>{RECTL{600, 400, 640, 480}}));
    ASSERT_TRUE(plat::wm::DestroyWindow(edge));
    EXPECT_EQ(painted.size(), 3u) << "a minimised window covers nothing";

    ASSERT_TRUE(plat::wm::DestroyWindow(below));
    ASSERT_EQ(painted.size(), 4u);
    EXPECT_EQ(painted[3], (std::vector<RECTL>{RECTL{140, 100, 340, 300}}));

    plat::wm::SetDesktopPainter(nullptr);
    HWND last = plat::wm::CreateWindow(RECTL{0, 0, 10, 10}, process_);
    ASSERT_TRUE(plat::wm::DestroyWindow(last));
    EXPECT_EQ(painted.size(), 4u) << "no painter, nothing painted";
}

// Each change tells the window that changed, and every window whose region changed with it; a
// window the change does not touch hears nothing.
TEST_F(WmStacking, ChangesReachTheWindowsWhoseRegionsChanged) {
    HWND back = Tracked(RECTL{0, 0, 200, 200});
    HWND apart = Tracked(RECTL{400, 300, 500, 400});
    fake_.changes.clear();
    const std::vector<FLONG> told{WOC_RGN_CLIENT, WOC_CHANGED};

    // A pop-up over the back window.
    HWND popup = plat::wm::CreateWindow(RECTL{50, 50, 150, 150}, process_);
    EXPECT_EQ(told, fake_.changes[back]);
    EXPECT_TRUE(fake_.changes[apart].empty());
    std::vector<RECTL> region;
    plat::wm::VisibleRegion(back, &region);
    EXPECT_EQ(200 * 200 - 100 * 100, Area(region));

    // The back window comes to the top: whole again.
    fake_.changes.clear();
    ASSERT_TRUE(plat::wm::BringWindowToTop(back));
    EXPECT_EQ(told, fake_.changes[back]);
    EXPECT_EQ(1u, Enumerated(back).size());

    // Minimised: nothing visible, an empty client rectangle at its corner; restored: as before.
    fake_.changes.clear();
    ASSERT_TRUE(plat::wm::MinimiseWindow(back));
    EXPECT_EQ(told, fake_.changes[back]);
    plat::wm::WindowInfo info;
    ASSERT_TRUE(plat::wm::FindWindow(back, &info));
    EXPECT_TRUE(info.minimised);
    EXPECT_EQ((RECTL{0, 0, 0, 0}), info.client);
    ASSERT_TRUE(plat::wm::VisibleRegion(back, &region));
    EXPECT_TRUE(region.empty());
    {
        auto lock = device_->Lock();
        WNDOBJ* pwo = plat::WindowObjectOf(back, device_->hdev());
        EXPECT_EQ(DC_RECT, pwo->coClient.iDComplexity);
        EXPECT_EQ(0, pwo->coClient.rclBounds.right - pwo->coClient.rclBounds.left);
    }
    fake_.changes.clear();
    ASSERT_TRUE(plat::wm::MinimiseWindow(back)) << "already minimised: nothing changes";
    EXPECT_EQ(told, fake_.changes[back]) << "the window that was asked is told";
    fake_.changes.clear();
    ASSERT_TRUE(plat::wm::RestoreWindow(back));
    EXPECT_EQ(told, fake_.changes[back]);
    ASSERT_TRUE(plat::wm::FindWindow(back, &info));
    EXPECT_FALSE(info.minimised);
    EXPECT_EQ((RECTL{0, 0, 200, 200}), info.client);

    // The pop-up lies below the back window now: destroying it changes nothing for the back
    // window; moving the apart window onto it does.
    fake_.changes.clear();
    ASSERT_TRUE(plat::wm::DestroyWindow(popup));
    EXPECT_TRUE(fake_.changes[back].empty());
    fake_.changes.clear();
    ASSERT_TRUE(plat::wm::MoveWindow(apart, RECTL{150, 150, 250, 250}));
    EXPECT_EQ(told, fake_.changes[apart]);
    EXPECT_TRUE(fake_.changes[back].empty()) << "the back window is on top of it";
    fake_.changes.clear();
    ASSERT_TRUE(plat::wm::DestroyWindow(back));
    EXPECT_EQ(std::vector<FLONG>{WOC_DELETE}, fake_.changes[back]);
    EXPECT_EQ(told, fake_.changes[apart]) << "what the back window covered shows now";

    EXPECT_FALSE(plat::wm::BringWindowToTop(plat::wm::DesktopWindow()));
    EXPECT_FALSE(plat::wm::MinimiseWindow(reinterpret_cast<HWND>(0x4242)));
}

// A child window shows only inside its parent and stacks with it: it covers nothing (not even
// its parent), windows above its parent cover it, it comes up when its parent does, and nothing
// of it shows while the parent is minimised.
TEST_F(WmStacking, AChildShowsInsideItsParentAndStacksWithIt) {
    HWND parent = Tracked(RECTL{100, 100, 300, 300});
    HWND child = plat::wm::CreateChildWindow(parent, RECTL{250, 250, 350, 350});
    ASSERT_NE(child, nullptr);
    Tracked(RECTL{260, 260, 280, 280}); // above the parent
    std::vector<RECTL> region;
    ASSERT_TRUE(plat::wm::VisibleRegion(parent, &region));
    EXPECT_EQ(200 * 200 - 20 * 20, Area(region)) << "only the other window cuts it";
    ASSERT_TRUE(plat::wm::VisibleRegion(child, &region));
    EXPECT_EQ(50 * 50 - 20 * 20, Area(region)) << "inside its parent, under the other window";
    EXPECT_FALSE(Covers(region, 320, 320));

    ASSERT_TRUE(plat::wm::BringWindowToTop(parent));
    ASSERT_TRUE(plat::wm::VisibleRegion(child, &region));
    EXPECT_EQ((std::vector<RECTL>{RECTL{250, 250, 300, 300}}), region) << "up with its parent";

    ASSERT_TRUE(plat::wm::MinimiseWindow(parent));
    ASSERT_TRUE(plat::wm::VisibleRegion(child, &region));
    EXPECT_TRUE(region.empty());
    ASSERT_TRUE(plat::wm::RestoreWindow(parent));
    ASSERT_TRUE(plat::wm::VisibleRegion(child, &region));
    EXPECT_EQ(50 * 50, Area(region));
}

// A region of many rectangles is not counted by WNDOBJ_cEnumStart; its enumeration still gives
// every rectangle.
TEST_F(WmStacking, ALargeRegionIsEnumeratedButNotCounted) {
    HWND back = Tracked(RECTL{0, 0, 640, 480});
    // A grid of small covers: each row of covers cuts the back window into many pieces.
    for (LONG y = 10; y < 470; y += 40)
        for (LONG x = 10; x < 630; x += 40)
            plat::wm::CreateWindow(RECTL{x, y, x + 20, y + 20}, process_);
    ULONG count = 0;
    const std::vector<RECTL> rects = Enumerated(back, &count);
    EXPECT_EQ(0xFFFFFFFFu, count);
    EXPECT_GT(rects.size(), 64u);
    EXPECT_EQ(640 * 480 - 12 * 16 * 20 * 20, Area(rects));

    HWND small = Tracked(RECTL{0, 0, 60, 60});
    Enumerated(small, &count);
    EXPECT_EQ(1u, count) << "a small region is counted";
}

// A mode change to a smaller screen cuts every window's region to it.
TEST_F(WmStacking, AModeChangeCutsTheRegionsToTheNewScreen) {
    HWND hwnd = Tracked(RECTL{500, 400, 640, 480});
    fake_.changes.clear();
    DEVMODEW smaller{};
    smaller.dmPelsWidth = 600;
    smaller.dmPelsHeight = 440;
    ASSERT_TRUE(device_->ChangeMode(smaller));
    EXPECT_EQ((std::vector<FLONG>{WOC_RGN_CLIENT, WOC_CHANGED}), fake_.changes[hwnd]);
    EXPECT_EQ((std::vector<RECTL>{RECTL{500, 400, 600, 440}}), Enumerated(hwnd));
}

// SwapBuffers hands the window's object to DrvSwapBuffers under the device lock; the screen's
// context, a window without a pixel format and an unknown context are refused.
TEST_F(WmStacking, SwapBuffersReachesTheDriverWithTheWindowObject) {
    HWND hwnd = Tracked(RECTL{10, 10, 110, 110});
    HWND plain = plat::wm::CreateWindow(RECTL{200, 10, 300, 110}, process_);
    plat::ProcessScope scope(process_);
    HDC dc = GetDC(hwnd);
    ASSERT_TRUE(SwapBuffers(dc));
    ASSERT_EQ(1u, fake_.swaps.size());
    {
        auto lock = device_->Lock();
        EXPECT_EQ(plat::WindowObjectOf(hwnd, device_->hdev()), fake_.swaps[0]);
    }
    EXPECT_TRUE(fake_.swapHeldLock);

    struct Refused {
        const char* what;
        HDC dc;
        DWORD error;
    };
    const Refused refused[] = {
        {"the screen", GetDC(nullptr), ERROR_INVALID_PIXEL_FORMAT},
        {"no pixel format", GetDC(plain), ERROR_INVALID_PIXEL_FORMAT},
        {"unknown context", reinterpret_cast<HDC>(0x777), ERROR_INVALID_HANDLE},
    };
    for (const Refused& r : refused) {
        SetLastError(0);
        EXPECT_FALSE(SwapBuffers(r.dc)) << r.what;
        EXPECT_EQ(r.error, GetLastError()) << r.what;
    }
    EXPECT_EQ(1u, fake_.swaps.size());
}

} // namespace
