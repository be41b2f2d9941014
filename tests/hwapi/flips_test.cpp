// Window tracking, flip mode and buffer swaps through kvxapi and Win32: a full-screen window
// flipping through its three buffers (in both DMA modes), a pop-up that ends flip mode, sub-code
// 5021, swaps that copy the back buffer to the visible rectangles, minimising and restoring with
// the clients' events, a window whose region has more rectangles than the platform counts, and
// mode changes with windows whose buffers must move.
#include <algorithm>
#include <string>

#include "tests/hwapi/api_fixture.h"

namespace {

using kvxtest::ApiWindow;

constexpr RECTL kFullScreen{0, 0, 1024, 768};

class GlFlips : public kvxtest::ApiFixture, public ::testing::WithParamInterface<ULONG> {
protected:
    void SetUp() override {
        ApiFixture::SetUp();
        ASSERT_TRUE(Boot(1024, 768, 16, 0, GetParam()));
    }
};

// Three swaps of a fully visible full-screen window show buffers 1, 2 and 0 in turn: the display
// start moves to each, the scan-out shows it, and the ApiContext learns the new back and front.
TEST_P(GlFlips, AFullScreenWindowFlipsThroughThreeBuffers) {
    const plat::ProcessId pid = NewClient();
    ApiWindow w = NewWindow(pid, kFullScreen, 4);
    kvxdisp::ZnlWindow* rec = w.Record();
    ASSERT_TRUE(rec->flipState & kvxdisp::kFlipActive);
    ASSERT_EQ(3u, rec->colourBufferCount);
    EXPECT_EQ(2048u, w.api->bufferPitch) << "the screen's pitch";
    ULONG offsets[3];
    const USHORT colours[3] = {0xF800, 0x07E0, 0x001F};
    for (ULONG i = 0; i < 3; ++i) {
        offsets[i] = rec->colourBuffers[i].deviceOffset;
        Draw(w, FillBuffer(offsets[i], 2048, 2048, 768, colours[i]));
    }
    EXPECT_EQ(0u, Board().DisplayStart());

    const ULONG shown[3] = {1, 2, 0};
    for (ULONG n = 0; n < 3; ++n) {
        ASSERT_TRUE(Swap(w));
        Board().RunUntilIdle();
        const ULONG b = shown[n];
        EXPECT_EQ(offsets[b], Board().DisplayStart()) << "swap " << n;
        EXPECT_EQ(Rgb(colours[b]), ScanOutPixel(0, 0)) << "swap " << n;
        EXPECT_EQ(Rgb(colours[b]), ScanOutPixel(1023, 767)) << "swap " << n;
        EXPECT_EQ(offsets[b], w.api->frontOffset);
        EXPECT_EQ(offsets[(b + 1) % 3], w.api->backOffset);
        if (GetParam() == 0) {
            // The chip draws into the new back buffer, with the OpenGL driver's format word.
            EXPECT_EQ(offsets[(b + 1) % 3], Board().ColorBuffer().offset);
            EXPECT_EQ(kvx::ColorBufferFormat(1024, 768, 2048, true), Board().ColorBuffer().format);
        } else {
            // In DMA mode 1 the OpenGL driver sets the colour buffer: the ApiContext says so.
            EXPECT_EQ(1u, w.api->buffersChanged);
            w.api->buffersChanged = 0;
        }
    }
    EXPECT_EQ(3u, Board().DisplayStartChanges());
    EXPECT_EQ(Shared()->ulFlipIssued, Shared()->ulFlipCompleted.Load());
    EXPECT_EQ(3u, Shared()->ulFlipIssued);
    EXPECT_TRUE(Board().StreamErrors().empty());

    // The window ends: the display start returns to the screen.
    ASSERT_TRUE(plat::wm::DestroyWindow(w.hwnd));
    Board().RunUntilIdle();
    EXPECT_EQ(0u, Board().DisplayStart());
    EXPECT_FALSE(Board().DisplayStartPending());
}

// A pop-up over the flipping window ends flip mode: the display start returns to 0, and the next
// swap copies the back buffer to what the pop-up leaves visible.
TEST_P(GlFlips, ACoveringPopupLeavesFlipMode) {
    const plat::ProcessId pid = NewClient();
    ApiWindow w = NewWindow(pid, kFullScreen, 4);
    FillBack(w, 0x07E0);
    ASSERT_TRUE(Swap(w));
    Board().RunUntilIdle();
    ASSERT_NE(0u, Board().DisplayStart());

    plat::wm::CreateWindow(RECTL{100, 100, 300, 200}, pid);
    Board().RunUntilIdle();
    EXPECT_FALSE(w.Record()->flipState & kvxdisp::kFlipActive);
    EXPECT_EQ(0u, Board().DisplayStart());
    EXPECT_FALSE(Board().DisplayStartPending());
    ASSERT_EQ(4u, w.Record()->clipList[0]) << "the frame around the pop-up";

    {
        plat::ProcessScope scope(pid);
        ASSERT_EQ(0u, _KVX_ApiUpdateBufferPointers(w.api));
    }
    FillBack(w, 0x001F);
    ASSERT_TRUE(Swap(w));
    Board().RunUntilIdle();
    EXPECT_EQ(0u, Board().DisplayStart());
    EXPECT_EQ(0x001F, Vram16(50 * 2048 + 50 * 2));
    EXPECT_EQ(0x001F, Vram16(767 * 2048 + 1023 * 2));
    EXPECT_EQ(0, Vram16(150 * 2048 + 150 * 2)) << "under the pop-up";
}

// Sub-code 5021 with 0 makes the next swap copy instead of flip; the next tracking change leaves
// flip mode, and 1 lets the window flip again once it is eligible.
TEST_P(GlFlips, FlipStatusZeroMakesSwapsCopy) {
    const plat::ProcessId pid = NewClient();
    ApiWindow w = NewWindow(pid, kFullScreen, 4);
    {
        plat::ProcessScope scope(pid);
        ASSERT_EQ(0u, _KVX_ApiSetFlipStatus(w.api, 0));
    }
    FillBack(w, 0xFFE0);
    ASSERT_TRUE(Swap(w));
    Board().RunUntilIdle();
    EXPECT_EQ(0u, Board().DisplayStart()) << "copied, not flipped";
    EXPECT_EQ(0xFFE0, Vram16(384 * 2048 + 512 * 2));
    EXPECT_TRUE(w.Record()->flipState & kvxdisp::kFlipActive) << "until the next change";
    ASSERT_TRUE(plat::wm::MoveWindow(w.hwnd, kFullScreen));
    EXPECT_FALSE(w.Record()->flipState & kvxdisp::kFlipActive);

    {
        plat::ProcessScope scope(pid);
        ASSERT_EQ(0u, _KVX_ApiSetFlipStatus(w.api, 1));
    }
    ASSERT_TRUE(plat::wm::MoveWindow(w.hwnd, kFullScreen));
    EXPECT_TRUE(w.Record()->flipState & kvxdisp::kFlipActive);
}

INSTANTIATE_TEST_SUITE_P(DmaModes, GlFlips, ::testing::Values(0u, 1u));

class GlRevision21 : public kvxtest::ApiFixture {
protected:
    void SetUp() override {
        ApiFixture::SetUp();
        board::BoardConfig config;
        config.chipRevision = 0x21;
        ASSERT_TRUE(Boot(kvxtest::MakeDevMode(1024, 768, 16), config));
    }
};

// A chip of revision 0x21 does not poll for the previous flip: while its display-start change is
// still pending, the next flip puts the chip's wait for it into the stream first.
TEST_F(GlRevision21, TheNextFlipWaitsForThePreviousOneInTheStream) {
    const plat::ProcessId pid = NewClient();
    ApiWindow w = NewWindow(pid, kFullScreen, 4);
    ASSERT_TRUE(Swap(w));
    ASSERT_TRUE(Board().DisplayStartPending());
    Probe().ClearChains();
    ASSERT_TRUE(Swap(w));
    Board().RunUntilIdle();
    std::vector<std::string> names;
    for (const board::ChainTrace& chain : Probe().Chains()) {
        for (const board::TraceCommand& c : chain.commands) {
            if (std::string(c.name) != "NOP")
                names.push_back(c.name);
        }
    }
    const auto wait = std::find(names.begin(), names.end(), "wait for display start");
    const auto start = std::find(names.begin(), names.end(), "3D register");
    EXPECT_NE(names.end(), wait);
    EXPECT_LT(wait, start) << "the wait comes before the new display start";
    EXPECT_EQ(w.Record()->colourBuffers[2].deviceOffset, Board().DisplayStart());
}

// A flipping window that is minimised leaves flip mode: also one whose client has no event, whose
// buffers therefore stay; restored, it flips again.
TEST_P(GlFlips, AMinimisedWindowLeavesFlipMode) {
    const plat::ProcessId pid = plat::CreateProcess();
    clients_.push_back(pid);
    {
        plat::ProcessScope scope(pid);
        ASSERT_EQ(0u, _KVX_ApiConnect(nullptr, nullptr));
    }
    ApiWindow w = NewWindow(pid, kFullScreen, 4);
    ASSERT_TRUE(Swap(w));
    Board().RunUntilIdle();
    ASSERT_NE(0u, Board().DisplayStart());

    ASSERT_TRUE(plat::wm::MinimiseWindow(w.hwnd));
    Board().RunUntilIdle();
    EXPECT_EQ(0u, Board().DisplayStart());
    EXPECT_FALSE(w.Record()->flipState & kvxdisp::kFlipActive);
    EXPECT_TRUE(w.Record()->buffersPlaced) << "no event: the buffers stay";

    ASSERT_TRUE(plat::wm::RestoreWindow(w.hwnd));
    EXPECT_TRUE(w.Record()->flipState & kvxdisp::kFlipActive);
    ASSERT_TRUE(Swap(w));
    Board().RunUntilIdle();
    EXPECT_NE(0u, Board().DisplayStart());
}

// ---- swaps by copy and window tracking
// ------------------------------------------------------------

class GlSwaps : public kvxtest::ApiFixture {
protected:
    void SetUp() override {
        ApiFixture::SetUp();
        ASSERT_TRUE(Boot(1024, 768, 16));
    }
};

// A double-buffered window smaller than the screen: a swap copies its back buffer to its visible
// rectangles; a single-buffered window's swap does nothing and answers TRUE.
TEST_F(GlSwaps, ASwapCopiesTheBackBufferToTheVisibleRectangles) {
    const plat::ProcessId pid = NewClient();
    ApiWindow w = NewWindow(pid, RECTL{200, 100, 400, 300}, 4);
    plat::wm::CreateWindow(RECTL{350, 250, 500, 400}, pid); // covers the lower right corner
    FillBack(w, 0xF81F);
    ASSERT_TRUE(Swap(w));
    Board().RunUntilIdle();
    EXPECT_EQ(0xF81F, Vram16(100 * 2048 + 200 * 2));
    EXPECT_EQ(0xF81F, Vram16(299 * 2048 + 349 * 2));
    EXPECT_EQ(0, Vram16(299 * 2048 + 399 * 2)) << "under the pop-up";
    EXPECT_EQ(0, Vram16(99 * 2048 + 200 * 2));
    EXPECT_EQ(0u, Board().DisplayStart());

    ApiWindow single = NewWindow(pid, RECTL{600, 100, 700, 200}, 1);
    ASSERT_TRUE(Swap(single));
    Board().RunUntilIdle();
    EXPECT_EQ(0, Vram16(150 * 2048 + 650 * 2));
}

// Minimising a window suspends it: its memory goes to a window that could not get any, whose
// client is signalled; a dispatch on the minimised window gets its buffer back. Restoring lays it
// out again and signals its client.
TEST_F(GlSwaps, MinimiseAndRestoreSignalTheClients) {
    HANDLE eventA = nullptr;
    HANDLE eventB = nullptr;
    const plat::ProcessId a = NewClient(&eventA);
    const plat::ProcessId b = NewClient(&eventB);
    ApiWindow wa = NewWindow(a, RECTL{0, 0, 800, 600}, 4);
    ASSERT_TRUE(wa.Record()->buffersPlaced);
    // Video memory now runs out before the second window's buffers.
    std::vector<kvxdisp::VideoHeapRequest> eaten;
    for (;;) {
        kvxdisp::VideoHeapRequest r{nullptr, 0, 2048, 0};
        ULONG device = 0;
        if (kvxdisp::VideoHeapAlloc(&r, &device) == nullptr)
            break;
        eaten.push_back(r);
    }
    ApiWindow wb = NewWindow(b, RECTL{100, 100, 500, 400}, 4, false);
    {
        plat::ProcessScope scope(b);
        EXPECT_EQ(0u, _KVX_ApiCreateContext(wb.api));
        EXPECT_NE(0u, _KVX_ApiSetContext(Word(wb.dc), wb.api));
    }
    ASSERT_FALSE(wb.Record()->buffersPlaced);
    for (kvxdisp::VideoHeapRequest& r : eaten)
        kvxdisp::VideoHeapFree(&r);
    Signalled(a, eventA);
    Signalled(b, eventB);

    ASSERT_TRUE(plat::wm::MinimiseWindow(wa.hwnd));
    EXPECT_TRUE(wa.Record()->buffersSuspended);
    EXPECT_FALSE(wa.Record()->buffersPlaced);
    EXPECT_TRUE(wb.Record()->buffersPlaced);
    EXPECT_TRUE(Signalled(b, eventB));
    EXPECT_FALSE(Signalled(a, eventA));
    {
        plat::ProcessScope scope(b);
        ASSERT_EQ(0u, _KVX_ApiUpdateBufferPointers(wb.api));
        EXPECT_EQ(0u, wb.api->softwareOnly);
        EXPECT_NE(0u, wb.api->backOffset);
    }

    // The minimised window's dispatch starts the same buffer again.
    {
        plat::ProcessScope scope(a);
        KvxU32 handle = 0, address = 0, usable = 0;
        ASSERT_EQ(0u, _KVX_ApiRequestDmaBuffer(wa.api, &handle, &address, &usable));
        std::fill(Ptr<ULONG>(address), Ptr<ULONG>(address) + 100, kvx::kCmdNop);
        const KvxU32 sent = handle;
        KvxU32 next = 0, nextAddress = 0, nextUsable = 0;
        ASSERT_EQ(0u,
                  _KVX_ApiDispatchDmaBuffer(wa.api, nullptr, &handle, 400, kvx::kRegisterStateBytes,
                                            0, 0, &next, &nextAddress, &nextUsable, 0));
        EXPECT_EQ(sent, next);
        EXPECT_EQ(address, nextAddress);
        EXPECT_EQ(0u, _KVX_ApiReleaseDmaBuffer(wa.api, &next));
    }

    ASSERT_TRUE(plat::wm::RestoreWindow(wa.hwnd));
    EXPECT_FALSE(wa.Record()->buffersSuspended);
    EXPECT_TRUE(wa.Record()->buffersPlaced);
    EXPECT_TRUE(Signalled(a, eventA));
}

// A window cut into more rectangles than the platform counts: the clip list holds every one of
// them in an allocation of its size, and a swap copies to all of them.
TEST_F(GlSwaps, TheClipListHoldsEveryRectangleOfALargeRegion) {
    const plat::ProcessId pid = NewClient();
    ApiWindow w = NewWindow(pid, kFullScreen, 4);
    // Covers on a grid: 19 rows of 25 small windows.
    for (LONG y = 10; y < 768; y += 40)
        for (LONG x = 10; x < 1000; x += 40)
            plat::wm::CreateWindow(RECTL{x, y, x + 20, y + 20}, pid);
    std::vector<RECTL> region;
    ASSERT_TRUE(plat::wm::VisibleRegion(w.hwnd, &region));
    ASSERT_GT(region.size(), 256u);

    // Minimised, the window has no clip list; restored, it gets one of exactly its rectangles.
    ASSERT_TRUE(plat::wm::MinimiseWindow(w.hwnd));
    ASSERT_EQ(nullptr, w.Record()->clipList);
    const plat::PoolUsage before = plat::PoolOutstanding(kvxdisp::kTagDriver);
    ASSERT_TRUE(plat::wm::RestoreWindow(w.hwnd));
    const plat::PoolUsage after = plat::PoolOutstanding(kvxdisp::kTagDriver);
    ASSERT_NE(nullptr, w.Record()->clipList);
    EXPECT_EQ(region.size(), w.Record()->clipList[0]);
    EXPECT_EQ(4 + 16 * region.size(), after.bytes - before.bytes)
        << "the list's block holds its rectangles";

    {
        plat::ProcessScope scope(pid);
        ASSERT_EQ(0u, _KVX_ApiUpdateBufferPointers(w.api));
    }
    FillBack(w, 0x7BEF);
    ASSERT_TRUE(Swap(w));
    Board().RunUntilIdle();
    EXPECT_EQ(0x7BEF, Vram16(767 * 2048 + 1023 * 2));
    EXPECT_EQ(0x7BEF, Vram16(20 * 2048 + 5 * 2)) << "between two covers";
    EXPECT_EQ(0, Vram16(20 * 2048 + 20 * 2)) << "under a cover";
}

// ---- mode sets
// ------------------------------------------------------------------------------------

// A mode change moves every window's buffers into the new mode's heap and tells the clients: no
// buffer of the old mode is given back into the new heap (where the buffers laid out first may
// already lie), none overlaps the new screen or another. Handing the hardware to the system and
// back does the same.
TEST_F(GlSwaps, AModeChangeGivesTheWindowsNewBuffers) {
    HANDLE event = nullptr;
    const plat::ProcessId pid = NewClient(&event);
    // Laid out again in the order of the window list (the first, then the latest): the third
    // window's new buffers reach where the second window's old ones lie.
    ApiWindow first = NewWindow(pid, RECTL{0, 0, 100, 100}, 4);
    ApiWindow second = NewWindow(pid, RECTL{100, 0, 200, 100}, 4);
    ApiWindow third = NewWindow(pid, RECTL{0, 100, 700, 600}, 4);
    Signalled(pid, event);

    auto check = [&](const char* when, ULONG screenEnd) {
        std::vector<std::pair<ULONG, ULONG>> ranges;
        for (const ApiWindow* g : {&first, &second, &third}) {
            plat::ProcessScope scope(pid);
            ASSERT_EQ(0u, _KVX_ApiUpdateBufferPointers(g->api)) << when;
            ASSERT_TRUE(g->Record()->buffersPlaced) << when;
            const ULONG bytes = g->api->bufferPitch * g->api->bufferHeight;
            for (ULONG offset : {g->api->backOffset, g->api->depthOffset}) {
                EXPECT_GE(offset, screenEnd) << when;
                ranges.emplace_back(offset, offset + bytes);
            }
        }
        std::sort(ranges.begin(), ranges.end());
        for (size_t i = 1; i < ranges.size(); ++i)
            EXPECT_LE(ranges[i - 1].second, ranges[i].first)
                << when << ": buffers at " << kvxtest::Hex(ranges[i - 1].first) << " and "
                << kvxtest::Hex(ranges[i].first) << " overlap";
        EXPECT_TRUE(kvxdisp::VideoHeapCheck(0)) << when;
    };
    ASSERT_TRUE(Device().ChangeMode(kvxtest::MakeDevMode(800, 600, 16)));
    Board().RunUntilIdle();
    EXPECT_TRUE(Signalled(pid, event));
    check("after the mode change", 800 * 2 * 600);

    ASSERT_TRUE(Device().AssertMode(false));
    EXPECT_FALSE(first.Record()->buffersPlaced);
    ASSERT_TRUE(Device().AssertMode(true));
    EXPECT_TRUE(Signalled(pid, event));
    check("after the hand-over to the system", 800 * 2 * 600);
}

// A window in flip mode leaves it before a mode change: the display start is back on the screen
// and the window is laid out for the new mode, where it is no longer the screen's size.
TEST_F(GlSwaps, AModeChangeEndsFlipModeFirst) {
    const plat::ProcessId pid = NewClient();
    ApiWindow full = NewWindow(pid, kFullScreen, 4);
    FillBack(full, 0x1234);
    ASSERT_TRUE(Swap(full));
    Board().RunUntilIdle();
    ASSERT_NE(0u, Board().DisplayStart());
    ASSERT_TRUE(Device().ChangeMode(kvxtest::MakeDevMode(800, 600, 16)));
    Board().RunUntilIdle();
    EXPECT_EQ(0u, Board().DisplayStart());
    EXPECT_FALSE(Board().DisplayStartPending());
    EXPECT_FALSE(full.Record()->flipState & kvxdisp::kFlipCandidate);
    EXPECT_TRUE(full.Record()->buffersPlaced);
    EXPECT_TRUE(kvxdisp::VideoHeapCheck(0));
}

} // namespace
