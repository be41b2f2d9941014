// Device bitmaps: the size and format rules, the record and hooks of a bitmap in video memory,
// eviction of the least recently used bitmap when video memory runs short, and deletion.
#include <gtest/gtest.h>

#include <vector>

#include "display/drv.h"
#include "tests/support/boot_fixture.h"

namespace {

using kvxdisp::DeviceSurfaceRecord;
using kvxtest::MakeDevMode;

// A live bitmap's driver record is reached through its surface, so these tests can compare driver
// state with what the caller sees.
class DeviceBitmapTest : public kvxtest::BootFixture {
protected:
    // Goes from handle to surface to `dhsurf`, which holds the record's pointer. The handle must
    // be non-null and not yet deleted, because the result is dereferenced unchecked.
    DeviceSurfaceRecord* RecordOf(HBITMAP hbm) {
        return reinterpret_cast<DeviceSurfaceRecord*>(plat::SurfaceFromHandle(hbm)->so.dhsurf);
    }
};

TEST_F(DeviceBitmapTest, SizeAndFormatRules) {
    ASSERT_TRUE(Boot(1024, 768, 16));
    // Both sides 8 or less: refused; more than 2 MB: refused; sizes that wrap 32 bits: refused.
    struct Case {
        LONG cx, cy;
        ULONG format;
        bool accepted;
    };
    // In 16 bpp, 1024x1024 takes 1024 x 2 x 1024 = 2097152 bytes, exactly 2 MB, and passes; one
    // more row adds 2048 and fails. 0x40000000 x 2 x 4 is 0x200000000, which would wrap to 0 in 32
    // bits and look small. The 8 bpp case fails because the screen is 16 bpp.
    const Case cases[] = {
        {8, 8, BMF_16BPP, false},          {8, 9, BMF_16BPP, true},
        {9, 8, BMF_16BPP, true},           {1, 1, BMF_16BPP, false},
        {0, 100, BMF_16BPP, false},        {100, -4, BMF_16BPP, false},
        {1024, 1024, BMF_16BPP, true},     {1024, 1025, BMF_16BPP, false},
        {0x40000000, 4, BMF_16BPP, false}, {4, 0x7FFFFFFF, BMF_16BPP, false},
        {64, 64, BMF_8BPP, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.cx << "x" << c.cy << " format " << c.format);
        HBITMAP hbm = Device().CreateDeviceBitmap(SIZEL{c.cx, c.cy}, c.format);
        EXPECT_EQ(c.accepted, hbm != nullptr);
        if (hbm != nullptr)
            Device().DeleteDeviceBitmap(hbm);
    }
    // The board belongs to 3D or DirectDraw users.
    Pdev()->znlUsers = 1;
    // This size and format satisfy the rules above, so the user count is the only reason left for
    // a refusal.
    EXPECT_EQ(nullptr, Device().CreateDeviceBitmap(SIZEL{64, 64}, BMF_16BPP));
    Pdev()->znlUsers = 0;
    ShutdownAndCheckLeaks();
}

TEST_F(DeviceBitmapTest, StrideIsRoundedPerDepth) {
    // Width 9: 9, 18, 27, 36 bytes raised to multiples of 8, 16, 24 and (none) in 32 bpp.
    struct Case {
        ULONG bpp;
        LONG stride;
    };
    const Case cases[] = {{8, 16}, {16, 32}, {24, 48}, {32, 36}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.bpp << " bpp");
        ASSERT_TRUE(Boot(800, 600, c.bpp));
        HBITMAP hbm = Device().CreateDeviceBitmap(SIZEL{9, 20}, Pdev()->iBitmapFormat);
        ASSERT_NE(nullptr, hbm);
        DeviceSurfaceRecord* r = RecordOf(hbm);
        EXPECT_EQ(c.stride, r->lStride);
        EXPECT_EQ(c.stride, r->psoBitmap->lDelta);
        // The largest case is 20 rows x 48 = 960 bytes, so each depth fits in a single 2048-byte
        // unit.
        EXPECT_EQ(2048u, r->cjSize);
        Device().DeleteDeviceBitmap(hbm);
        ShutdownAndCheckLeaks();
    }
}

TEST_F(DeviceBitmapTest, ABitmapInVideoMemoryHasItsRecordAndHooks) {
    ASSERT_TRUE(Boot(1024, 768, 16));
    HBITMAP hbm = Device().CreateDeviceBitmap(SIZEL{100, 30}, BMF_16BPP);
    ASSERT_NE(nullptr, hbm);
    DeviceSurfaceRecord* r = RecordOf(hbm);
    EXPECT_EQ(kvxdisp::kSurfaceVideo, r->iKind);
    EXPECT_EQ(100u, r->cx);
    EXPECT_EQ(30u, r->cy);
    // 100 pixels x 2 = 200 bytes, raised to the next multiple of 16.
    EXPECT_EQ(208, r->lStride);
    EXPECT_EQ(8192u, r->cjSize); // 30 x 208 = 6240, rounded to 2048
    EXPECT_EQ(Pdev(), r->ppdev);
    EXPECT_EQ(static_cast<ULONG>(r->pjBits - Pdev()->pjScreen), r->ulDeviceOffset);
    EXPECT_GE(r->ulDeviceOffset, Pdev()->cjScreenAndCursor + 0x10000);
    // The screen's hooks with access synchronisation instead of the plain one; the pixels' bitmap
    // synchronises only.
    EXPECT_EQ(HOOK_BITBLT | HOOK_TEXTOUT | HOOK_PAINT | HOOK_STROKEPATH | HOOK_LINETO |
                  HOOK_COPYBITS | HOOK_SYNCHRONIZEACCESS,
              plat::SurfaceFromHandle(hbm)->flHooks)
        << std::hex << plat::SurfaceFromHandle(hbm)->flHooks;
    EXPECT_EQ(HOOK_SYNCHRONIZE, plat::SurfaceFromObject(r->psoBitmap)->flHooks);
    EXPECT_EQ(r->pjBits, r->psoBitmap->pvScan0);
    EXPECT_EQ(r, Pdev()->DeviceBitmaps.pTail);

    Device().DeleteDeviceBitmap(hbm);
    // Checked through the list's count, since `r` must not be read once its bitmap is deleted.
    EXPECT_EQ(0u, Pdev()->DeviceBitmaps.cList);
    ShutdownAndCheckLeaks();
}

TEST_F(DeviceBitmapTest, AFullHeapEvictsTheLeastRecentlyUsedBitmap) {
    board::BoardConfig config;
    config.vramBytes = 4u << 20;
    // The screen takes 640 x 480 = 307200 bytes. With three 1 MB bitmaps that leaves at most
    // 741376 of the 4194304, too little for a fourth.
    ASSERT_TRUE(Boot(MakeDevMode(640, 480, 8), config));
    // 1 MB bitmaps: three fit in the 4 MB board beside the screen, the fourth does not.
    const SIZEL size{1024, 1024};
    std::vector<HBITMAP> bitmaps;
    for (int i = 0; i < 3; ++i) {
        HBITMAP hbm = Device().CreateDeviceBitmap(size, BMF_8BPP);
        ASSERT_NE(nullptr, hbm) << "bitmap " << i;
        bitmaps.push_back(hbm);
    }
    // The pointer is kept across the eviction, which changes this record in place: the handle
    // stays valid while the pixels move.
    DeviceSurfaceRecord* oldest = RecordOf(bitmaps[0]);
    // Marks one byte per row along the diagonal, so a copy with a wrong stride shows up. `i | 1`
    // is never 0, so cleared memory cannot pass for copied pixels. Writing straight to memory
    // leaves the order of use alone.
    for (ULONG i = 0; i < 1024; ++i)
        oldest->pjBits[i * oldest->lStride + (i % 1024)] = static_cast<BYTE>(i | 1);

    HBITMAP fourth = Device().CreateDeviceBitmap(size, BMF_8BPP);
    ASSERT_NE(nullptr, fourth);
    EXPECT_EQ(kvxdisp::kSurfaceSystem, oldest->iKind);
    EXPECT_EQ(nullptr, oldest->pjBits);
    EXPECT_EQ(0u, oldest->cjSize);
    EXPECT_EQ(1024u, oldest->cx);
    EXPECT_EQ(plat::SurfaceFromObject(oldest->psoBitmap)->flHooks, 0u);
    // `pjBits` is null by now, so the pixels are reached through `psoBitmap`, with its own
    // `lDelta` as the stride.
    const auto* moved = static_cast<const BYTE*>(oldest->psoBitmap->pvScan0);
    for (ULONG i = 0; i < 1024; ++i)
        ASSERT_EQ(static_cast<BYTE>(i | 1), moved[i * oldest->psoBitmap->lDelta + (i % 1024)])
            << "row " << i;
    // One eviction frees enough room, so the second-oldest bitmap must stay in video memory.
    EXPECT_EQ(kvxdisp::kSurfaceVideo, RecordOf(bitmaps[1])->iKind);
    EXPECT_EQ(kvxdisp::kSurfaceVideo, RecordOf(fourth)->iKind);
    bitmaps.push_back(fourth);

    // The list includes the evicted bitmap, which no longer owns a video memory block but must
    // still be deleted.
    for (HBITMAP hbm : bitmaps)
        Device().DeleteDeviceBitmap(hbm);
    // Every block went back: heap 0 is one free block again.
    kvxdisp::VideoHeapBlock blocks[4];
    EXPECT_EQ(1u, kvxdisp::VideoHeapFreeBlocks(0, blocks, 4));
    ShutdownAndCheckLeaks();
}

TEST_F(DeviceBitmapTest, NothingToEvictMeansNoBitmap) {
    board::BoardConfig config;
    config.vramBytes = 2u << 20;
    ASSERT_TRUE(Boot(MakeDevMode(640, 480, 8), config));
    // 1024 x 2048 is exactly 2 MB, so the size rule lets it through. The 2 MB board also holds the
    // screen, and with an empty list there is nothing to move out.
    EXPECT_EQ(nullptr, Device().CreateDeviceBitmap(SIZEL{1024, 2048}, BMF_8BPP));
    EXPECT_EQ(0u, Pdev()->DeviceBitmaps.cList);
    ShutdownAndCheckLeaks();
}

TEST_F(DeviceBitmapTest, DeletingTheScreenRecordDoesNothing) {
    ASSERT_TRUE(Boot(640, 480, 16));
    // Called directly because the screen's record has no bitmap handle to pass. Its surface must
    // survive for the shutdown below.
    kvxdisp::DrvDeleteDeviceBitmap(reinterpret_cast<DHSURF>(Pdev()->pScreenSurface));
    EXPECT_EQ(kvxdisp::kSurfaceScreen, Pdev()->pScreenSurface->iKind);
    EXPECT_NE(nullptr, Pdev()->pScreenSurface->psoBitmap);
    ShutdownAndCheckLeaks();
}

} // namespace
