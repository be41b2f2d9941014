// What a DirectDraw program meets on a busy system, as the capture driver's tests inject it: video
// memory short for the next creations (the primary, which takes none, excepted), locks that find
// DirectDraw still drawing, and a YUY2 overlay chain with one back buffer lost at a hand-over.
#include <gtest/gtest.h>

#include "platform/ddraw/ddraw.h"
#include "tests/display/dd_fixture.h"

namespace kvxtest {
namespace {

class DdBusyTest : public DdFixture {};

TEST_F(DdBusyTest, CreationsFailWhileVideoMemoryIsShort) {
    ASSERT_TRUE(BootDd(640, 480, 16));
    plat::ddraw::FailSurfaceCreations(2);
    DDSURFACEDESC primary = Desc(DDSCAPS_PRIMARYSURFACE);
    IDirectDrawSurface* screen = nullptr;
    ASSERT_EQ(dd_->CreateSurface(&primary, &screen, nullptr), DD_OK) << "no memory needed";
    IDirectDrawSurface* overlay = nullptr;
    EXPECT_EQ(CreateOverlay(320, 240, Yuy2(), &overlay, 1), DDERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(CreateOverlay(160, 120, Yuy2(), &overlay, 1), DDERR_OUTOFVIDEOMEMORY);
    ASSERT_EQ(CreateOverlay(80, 60, Yuy2(), &overlay, 1), DD_OK);

    // Locks that do not wait find DirectDraw drawing; one that waits does not.
    plat::ddraw::StillDrawingLocks(2);
    DDSURFACEDESC locked{};
    locked.dwSize = sizeof locked;
    EXPECT_EQ(overlay->Lock(nullptr, &locked, 0, nullptr), DDERR_WASSTILLDRAWING);
    ASSERT_EQ(overlay->Lock(nullptr, &locked, DDLOCK_WAIT, nullptr), DD_OK);
    overlay->Unlock(locked.lpSurface);
    EXPECT_EQ(overlay->Lock(nullptr, &locked, 0, nullptr), DDERR_WASSTILLDRAWING);
    ASSERT_EQ(overlay->Lock(nullptr, &locked, 0, nullptr), DD_OK);
    overlay->Unlock(locked.lpSurface);

    // The back buffer is found until a hand-over loses the chain.
    DDSCAPS back{DDSCAPS_BACKBUFFER};
    IDirectDrawSurface* attached = nullptr;
    ASSERT_EQ(overlay->GetAttachedSurface(&back, &attached), DD_OK);
    attached->Release();
    ASSERT_TRUE(Device().AssertMode(false));
    ASSERT_TRUE(Device().AssertMode(true));
    EXPECT_EQ(overlay->GetAttachedSurface(&back, &attached), DDERR_SURFACELOST);
    EXPECT_EQ(overlay->Restore(), DD_OK);
    EXPECT_EQ(overlay->GetAttachedSurface(&back, &attached), DD_OK);
    attached->Release();
    overlay->Release();
    screen->Release();
}

} // namespace
} // namespace kvxtest
