// DrvCopyBits: which copies the blitter draws, host copies through the host-data buffer in both
// DMA modes, copies off the screen into engine bitmaps, and the device-bitmap use order.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "display/blt.h"
#include "display/display.h"
#include "display/drv.h"
#include "display/fence.h"
#include "kvx/packets.h"
#include "tests/support/boot_fixture.h"

namespace {

// Checks which screen copies reach the blitter and whether the pixels arrive, by counting the ring
// entries the board executes around a call and then reading memory back. A count of zero means the
// engine drew the copy, anything else that the driver queued work. Further tests follow the tail
// of the device-bitmap list and the packets and cursor of the host-data buffer. Queued work has to
// be synchronised before screen pixels are read or bitmaps deleted.
class CopyBitsTest : public kvxtest::BootFixture {
protected:
    // The number of ring entries a call made the board execute (synchronised after).
    template <typename Fn> std::uint64_t EntriesFor(Fn draw) {
        // Drains work queued earlier, such as by booting, so it is not counted as part of draw.
        Synchronize();
        const std::uint64_t before = Board().EntriesExecuted(board::kRing2D);
        draw();
        // The counter covers executed entries only, so the queue has to run dry before the second
        // reading.
        Board().RunUntilIdle();
        return Board().EntriesExecuted(board::kRing2D) - before;
    }
    SURFOBJ* NewBitmap(LONG cx, LONG cy, ULONG format) {
        // The fixture owns the bitmap, and the returned surface is used until TearDown clears the
        // list.
        bitmaps_.push_back(std::make_unique<kvxtest::Bitmap>(cx, cy, format));
        return bitmaps_.back()->so();
    }
    void TearDown() override {
        // The bitmaps go while the device and board still exist.
        bitmaps_.clear();
        BootFixture::TearDown();
    }
    std::vector<std::unique_ptr<kvxtest::Bitmap>> bitmaps_;
};

TEST_F(CopyBitsTest, ClippedCopiesIn8bppGoToTheEngine) {
    // {bpp, clip, drawn by the blitter}
    const struct {
        ULONG bpp;
        bool clipped;
        bool accelerated;
    } cases[] = {{8, true, false}, {8, false, true}, {16, true, true}, {32, true, true}};
    for (const auto& c : cases) {
        ASSERT_TRUE(Boot(640, 480, c.bpp));
        SURFOBJ* screen = Device().PrimarySurface();
        // Fills rows 0 to 15, which cover the source rows 0 to 9 but not the target rows 20 to 29,
        // so 0x5A found in row 29 can only come from the copy.
        std::memset(Board().Vram(), 0x5A, 16 * Pdev()->lDelta);
        plat::EngClip clip;
        plat::InitClip(clip, {RECTL{0, 20, 8, 30}});
        RECTL rect = {0, 20, 16, 30};
        POINTL src = {0, 0};
        const auto entries = EntriesFor([&] {
            EXPECT_TRUE(Device().CopyBits(screen, screen, c.clipped ? &clip : nullptr, nullptr,
                                          &rect, &src));
        });
        EXPECT_EQ(entries != 0, c.accelerated) << c.bpp << " bpp, clipped " << c.clipped;
        // The clip's right edge, 8, is exclusive: x = 7 is the last column copied and x = 8 the
        // first left at 0.
        EXPECT_EQ(*Pixel(7, 29), 0x5A);
        EXPECT_EQ(*Pixel(8, 29), c.clipped ? 0 : 0x5A);
    }
}

TEST_F(CopyBitsTest, TranslatedCopyOfTheSameFormatGoesToTheEngine) {
    ASSERT_TRUE(Boot(640, 480, 16));
    SURFOBJ* host = NewBitmap(8, 8, BMF_16BPP);
    std::memset(host->pvBits, 0x01, host->cjBits);
    plat::EngXlate xlate;
    // One entry for each 16-bit value. The host bytes of 0x01 make every pixel 0x0101, the only
    // index with a nonzero colour, so an untranslated copy would show 0x0101 instead of 0x4321.
    std::vector<ULONG> table(0x10000, 0);
    table[0x0101] = 0x4321;
    plat::InitTableXlate(xlate, table);
    RECTL rect = {0, 0, 8, 8};
    POINTL src = {0, 0};
    const auto entries = EntriesFor([&] {
        EXPECT_TRUE(
            Device().CopyBits(Device().PrimarySurface(), host, nullptr, &xlate, &rect, &src));
    });
    EXPECT_EQ(entries, 0u);
    USHORT v;
    std::memcpy(&v, Pixel(3, 3), 2);
    EXPECT_EQ(v, 0x4321);
}

TEST_F(CopyBitsTest, CopyOffTheScreenIntoAnEngineBitmap) {
    ASSERT_TRUE(Boot(640, 480, 32));
    for (LONG y = 0; y < 4; ++y)
        for (LONG x = 0; x < 4; ++x) {
            // Every pixel gets its own value without carries between bytes: (1, 2) has factor 10
            // and holds 0x000A141E.
            const ULONG v = 0x00010203 * (x + 4 * y + 1);
            std::memcpy(Board().Vram() + y * Pdev()->lDelta + x * 4, &v, 4);
        }
    SURFOBJ* host = NewBitmap(4, 4, BMF_32BPP);
    RECTL rect = {0, 0, 4, 4};
    POINTL src = {0, 0};
    EXPECT_TRUE(Device().CopyBits(host, Device().PrimarySurface(), nullptr, nullptr, &rect, &src));
    // Nothing synchronises in between, so the pixels must be in the host bitmap when CopyBits
    // returns.
    for (LONG i = 0; i < 16; ++i) {
        ULONG v;
        std::memcpy(&v, static_cast<BYTE*>(host->pvScan0) + (i / 4) * host->lDelta + (i % 4) * 4,
                    4);
        EXPECT_EQ(v, 0x00010203u * (i + 1)) << "pixel " << i;
    }
}

TEST_F(CopyBitsTest, DrawingMovesADeviceBitmapToTheListTail) {
    ASSERT_TRUE(Boot(640, 480, 16));
    HBITMAP a = Device().CreateDeviceBitmap(SIZEL{32, 32}, BMF_16BPP);
    HBITMAP b = Device().CreateDeviceBitmap(SIZEL{32, 32}, BMF_16BPP);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    SURFOBJ* soA = EngLockSurface(a);
    SURFOBJ* soB = EngLockSurface(b);
    // b was created last and starts at the tail, so copying into a and then out of b has to move
    // the tail each time.
    ASSERT_EQ(Pdev()->DeviceBitmaps.pTail, soB->dhsurf);
    RECTL rect = {0, 0, 8, 8};
    POINTL src = {0, 0};
    EXPECT_TRUE(Device().CopyBits(soA, Device().PrimarySurface(), nullptr, nullptr, &rect, &src));
    EXPECT_EQ(Pdev()->DeviceBitmaps.pTail, soA->dhsurf) << "the target was used last";
    EXPECT_TRUE(Device().CopyBits(Device().PrimarySurface(), soB, nullptr, nullptr, &rect, &src));
    EXPECT_EQ(Pdev()->DeviceBitmaps.pTail, soB->dhsurf) << "the source was used last";
    // Finishes the queued copies before their bitmaps are unlocked and deleted.
    Synchronize();
    EngUnlockSurface(soA);
    EngUnlockSurface(soB);
    Device().DeleteDeviceBitmap(a);
    Device().DeleteDeviceBitmap(b);
}

class HostCopyTest : public CopyBitsTest, public ::testing::WithParamInterface<ULONG> {};

TEST_P(HostCopyTest, HostDataBufferCarriesTheRowsAndWraps) {
    ASSERT_TRUE(Boot(640, 480, 16, 0, GetParam()));
    kvxdisp::PDEV* ppdev = Pdev();
    // 600 x 400 pixels of 16 bpp: 480,000 bytes a copy, so the 2 MB buffer wraps on the fifth.
    SURFOBJ* host = NewBitmap(600, 400, BMF_16BPP);
    SURFOBJ* screen = Device().PrimarySurface();
    // Four copies take 1,920,000 bytes and a fifth would need 2,400,000, more than 2,097,152, so
    // round 4 wraps and round 5 carries on after it. The round is part of each pixel value, so
    // pixels left from the previous round fail.
    for (int round = 0; round < 6; ++round) {
        for (LONG y = 0; y < 400; ++y) {
            USHORT* row =
                reinterpret_cast<USHORT*>(static_cast<BYTE*>(host->pvScan0) + y * host->lDelta);
            for (LONG x = 0; x < 600; ++x)
                row[x] = static_cast<USHORT>(x * 3 + y * 7 + round * 11);
        }
        RECTL rect = {10, 20, 610, 420};
        POINTL src = {0, 0};
        // Both positions are saved first because the call advances them: the packet starts at the
        // old write pointer and its rows at the old cursor.
        const ULONG cmdBefore = Shared()->pjCmdWrite;
        const BYTE* cursorBefore = ppdev->pjHostDataCursor;
        EXPECT_TRUE(Device().CopyBits(screen, host, nullptr, nullptr, &rect, &src));
        // The packet reads the rows from the host-data buffer at a pitch of whole qwords.
        const ULONG* p = reinterpret_cast<const ULONG*>(static_cast<ULONG_PTR>(cmdBefore));
        // After a wrap the cursor ends below where it began, and the saved cursor no longer tells
        // where the rows lie, so the packet is checked only when the cursor moved forward.
        if (ppdev->pjHostDataCursor > cursorBefore) {
            ASSERT_EQ(p[0], kvx::kCmdBlit);
            // The source pitch is in the low half and the screen pitch in the high half. 600
            // pixels of 2 bytes are 1200 bytes, exactly 150 qwords, so no padding is added.
            EXPECT_EQ(p[1], 1200u | static_cast<ULONG>(ppdev->lDelta) << 16);
            // The cursor's offset in the buffer, added to the buffer's device address, is where
            // the blitter finds the first row.
            EXPECT_EQ(p[7], ppdev->ulHostDataDevice +
                                static_cast<ULONG>(cursorBefore - ppdev->pjHostData));
            EXPECT_EQ(p[5] & kvx::kBlitInline, 0u);
        } else {
            EXPECT_EQ(round, 4) << "the buffer wraps when the fifth copy does not fit";
        }
        Synchronize();
        // Samples the first, a middle and the last row and column, so a wrong pitch or a cut-off
        // end shows up without comparing all 240,000 pixels.
        for (LONG y : {0, 199, 399}) {
            for (LONG x : {0, 301, 599}) {
                USHORT v;
                std::memcpy(&v, Pixel(10 + x, 20 + y), 2);
                ASSERT_EQ(v, static_cast<USHORT>(x * 3 + y * 7 + round * 11))
                    << "round " << round << " pixel (" << x << "," << y << ")";
            }
        }
    }
    // Covers all six rounds, the wrap included.
    EXPECT_TRUE(Board().StreamErrors().empty());
}

// Runs the test once per DMA mode, under the names Mode0 and Mode1.
INSTANTIATE_TEST_SUITE_P(DmaModes, HostCopyTest, ::testing::Values(0u, 1u),
                         [](const auto& info) { return "Mode" + std::to_string(info.param); });

} // namespace
