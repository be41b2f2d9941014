// The hardware Bitmap procedures' raster move: a 0 x 0 bitmap moves the raster position (its y
// counts rows downward on the hardware path, so a positive y move lowers it) without drawing, and
// an invalid raster position does nothing at all.
#include <gtest/gtest.h>

#include "icd/hwpoints/hwpixels.h"
#include "icd/hwpoints/hwpoints.h"
#include "tests/icd/support/hw_layer_fixture.h"

namespace kvxtest {
namespace {

TEST_F(HwLayerFixture, AnEmptyBitmapOnlyMovesAndAnInvalidPositionDoesNothing) {
    CreateHwContext();
    gc->rasterPosValid = GL_TRUE;
    gc->rasterPos.completed |= __GL_NEED_WINDOW;
    gc->rasterPos.window[0] = 5.0f;
    gc->rasterPos.window[1] = 20.0f;
    gc->fallback.syncPending = 0;
    const __GLBitmap empty{0, 0, 0.0f, 0.0f, 2.5f, 3.0f};
    for (auto bitmap : {__glHwBitmap, __glHwBitmapFrontAndBack}) {
        bitmap(gc, &empty, nullptr);
    }
    EXPECT_EQ(gc->rasterPos.window[0], 10.0f);
    EXPECT_EQ(gc->rasterPos.window[1], 14.0f) << "up by 3 twice, in downward rows";
    EXPECT_EQ(gc->fallback.syncPending, 0) << "nothing was drawn";

    gc->rasterPosValid = GL_FALSE;
    const GLubyte bits[1] = {0x80};
    const __GLBitmap one{1, 1, 0.0f, 0.0f, 1.0f, 1.0f};
    __glHwBitmap(gc, &one, bits);
    EXPECT_EQ(gc->rasterPos.window[0], 10.0f);
    EXPECT_EQ(gc->rasterPos.window[1], 14.0f);
    EXPECT_EQ(gc->fallback.syncPending, 0);
}

} // namespace
} // namespace kvxtest
