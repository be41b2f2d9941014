// The display driver's window buffers through kvxapi: the layout a binding gives a window (sizes,
// pitches, alignment, tile registers, clearing), video memory running out, the private front
// buffer of sub-codes 5024 and 5025 and its presentation (5013, a dispatch with the present flag),
// the CPU copies between a client image and the screen (5014, 5015), and the buffer regions
// (5016-5019) with their clipping and the saved copies of a hidden window.
#include <algorithm>

#include "tests/hwapi/api_fixture.h"

namespace {

using kvxtest::ApiWindow;

class GlWindowBuffers : public kvxtest::ApiFixture {
protected:
    void SetUp() override {
        ApiFixture::SetUp();
        ASSERT_TRUE(Boot(1024, 768, 16));
    }

    // Takes every block of heap 0 it can get (given back by FreeEaten).
    void EatVideoMemory() {
        for (;;) {
            kvxdisp::VideoHeapRequest r{nullptr, 0, 2048, 0};
            ULONG device = 0;
            if (kvxdisp::VideoHeapAlloc(&r, &device) == nullptr)
                break;
            eaten_.push_back(r);
        }
    }
    void FreeEaten() {
        for (kvxdisp::VideoHeapRequest& r : eaten_)
            kvxdisp::VideoHeapFree(&r);
        eaten_.clear();
    }
    void TearDown() override {
        FreeEaten();
        ApiFixture::TearDown();
    }

    // The tile register describing a buffer, if any.
    bool Tiled(ULONG offset, ULONG pitch) {
        for (ULONG i = 0; i < kvx::kTileRegisterCount; ++i) {
            const board::TileRange r = Board().TileRegister(i);
            if (r.active && r.start == offset && r.pitch == pitch && r.wellFormed)
                return true;
        }
        return false;
    }

    std::vector<kvxdisp::VideoHeapRequest> eaten_;
};

// Buffer layouts in a 1024 x 768 x 16 mode (screen pitch 2048) and what the ApiContext gets.
TEST_F(GlWindowBuffers, ABindingLaysOutTheWindowsBuffers) {
    struct Case {
        const char* what;
        RECTL client;
        int format;
        ULONG pitch;
        ULONG width;
        ULONG rows;
        bool tiled;
        bool front; // a private front buffer
        bool flips;
    };
    const Case cases[] = {
        // 1,280 bytes a row: tiled, pitch 1,280.
        {"640 x 480", {10, 10, 650, 490}, 4, 1280, 640, 480, true, false, false},
        // 600 bytes a row: not tiled.
        {"300 x 200", {0, 0, 300, 200}, 4, 600, 300, 200, false, false, false},
        // 2,000 bytes a row: pitch 2,048, rows raised to a multiple of 16.
        {"1000 x 100", {0, 0, 1000, 101}, 4, 2048, 1000, 112, true, false, false},
        // Width and rows raised to multiples of 4.
        {"odd sizes", {5, 5, 302, 203}, 2, 600, 300, 200, false, false, false},
        // Single-buffered: a private front buffer, no back buffer.
        {"single-buffered", {0, 0, 300, 200}, 3, 600, 300, 200, false, true, false},
        // Double-buffered at the screen's size: private front, the screen's pitch, flip mode.
        {"full screen", {0, 0, 1024, 768}, 4, 2048, 1024, 768, true, true, true},
    };
    for (const Case& c : cases) {
        const plat::ProcessId pid = NewClient();
        // Video memory left from before, so the clearing can be seen.
        std::fill(Board().Vram() + 0x200000, Board().Vram() + Board().VramBytes() - 0x100000, 0xAB);
        ApiWindow w = NewWindow(pid, c.client, c.format);
        Board().RunUntilIdle();
        kvxdisp::ZnlWindow* rec = w.Record();
        ASSERT_NE(nullptr, rec) << c.what;
        EXPECT_EQ(0u, w.api->softwareOnly) << c.what;
        EXPECT_EQ(c.pitch, w.api->bufferPitch) << c.what;
        EXPECT_EQ(c.width, w.api->bufferWidth) << c.what;
        EXPECT_EQ(c.rows, w.api->bufferHeight) << c.what;
        const bool hasBack = c.format == 2 || c.format >= 4;
        const bool hasDepth = c.format >= 3;
        EXPECT_EQ(c.front, w.api->frontOffset != 0) << c.what;
        EXPECT_EQ(hasBack, w.api->backOffset != 0) << c.what;
        EXPECT_EQ(hasDepth, w.api->depthOffset != 0) << c.what;
        // Colour buffers on 4 KB boundaries, depth buffers at 4096 n + 2048.
        for (ULONG offset : {w.api->frontOffset, w.api->backOffset}) {
            if (offset == 0)
                continue;
            EXPECT_EQ(0u, offset % 4096) << c.what;
            EXPECT_EQ(c.tiled, Tiled(offset, c.pitch)) << c.what << " at " << kvxtest::Hex(offset);
            EXPECT_EQ(0u, Vram16(offset + (c.rows - 1) * c.pitch + c.width * 2 - 2)) << c.what;
        }
        if (hasDepth) {
            EXPECT_EQ(2048u, w.api->depthOffset % 4096) << c.what;
            EXPECT_EQ(0u, Vram16(w.api->depthOffset)) << c.what;
        }
        EXPECT_EQ(c.flips, (rec->flipState & kvxdisp::kFlipActive) != 0) << c.what;
        EXPECT_EQ(c.flips ? 3u : (c.front ? 1u : 0u) + (hasBack ? 1u : 0u), rec->colourBufferCount)
            << c.what;
        ASSERT_TRUE(plat::wm::DestroyWindow(w.hwnd));
    }
    // Every buffer went with its window: heap 0 is whole again and every tile register free.
    EXPECT_TRUE(kvxdisp::VideoHeapCheck(0));
    for (ULONG i = 0; i < kvx::kTileRegisterCount; ++i)
        EXPECT_FALSE(Board().TileRegister(i).active) << i;
}

// The client's desktop window gets no buffers; a window bound when video memory has run out is
// software-only, the binding answers 0, and the ApiContext says so.
TEST_F(GlWindowBuffers, DesktopWindowsAndExhaustedMemoryPlaceNothing) {
    // A client that names one of its windows as its desktop window when it connects.
    const plat::ProcessId pid = plat::CreateProcess();
    clients_.push_back(pid);
    const HWND desktop = plat::wm::CreateWindow(RECTL{0, 0, 400, 300}, pid);
    {
        plat::ProcessScope scope(pid);
        HDC screen = GetDC(nullptr);
        const kvx::ZnlConnectArgs connect{0x4321, Word(desktop)};
        kvx::ZnlConnectReply reply{};
        ASSERT_EQ(1, ExtEscape(screen, kvx::kZnlConnect, sizeof connect,
                               reinterpret_cast<const char*>(&connect), sizeof reply,
                               reinterpret_cast<char*>(&reply)));
        HDC dc = GetDC(desktop);
        ASSERT_TRUE(SetPixelFormat(dc, 4, nullptr));
        auto* api = static_cast<kvx::ApiContext*>(
            VirtualAlloc(nullptr, sizeof(kvx::ApiContext), MEM_COMMIT, PAGE_READWRITE));
        const kvx::ZnlSetContextArgs bind{{kvx::kZnlSetContext, kvx::kOglCmdFlags, 0, 0},
                                          reply.connectionId,
                                          Word(dc),
                                          Word(api)};
        EXPECT_EQ(1, ExtEscape(dc, kvx::kEscOpenGLCmd, sizeof bind,
                               reinterpret_cast<const char*>(&bind), 0, nullptr));
        EXPECT_EQ(0u, api->backOffset);
        EXPECT_EQ(0u, api->softwareOnly);
        auto lock = Device().Lock();
        WNDOBJ* pwo = plat::WindowObjectOf(desktop, Device().hdev());
        EXPECT_FALSE(static_cast<kvxdisp::ZnlWindow*>(pwo->pvConsumer)->buffersPlaced);
    }

    const plat::ProcessId client = NewClient();
    EatVideoMemory();
    ApiWindow w = NewWindow(client, RECTL{0, 0, 400, 300}, 4, false);
    {
        plat::ProcessScope scope(client);
        EXPECT_EQ(0u, _KVX_ApiCreateContext(w.api));
        EXPECT_NE(0u, _KVX_ApiSetContext(Word(w.dc), w.api));
    }
    EXPECT_EQ(1u, w.api->softwareOnly);
    EXPECT_EQ(0u, w.api->backOffset);
    EXPECT_EQ(0u, w.api->depthOffset);
    EXPECT_FALSE(w.Record()->buffersPlaced);
    FreeEaten();
}

// 5024 gives a double-buffered window a front buffer holding what the screen shows there; 5025
// takes it away. Without a layout 5024 makes the window software-only.
TEST_F(GlWindowBuffers, TheFrontBufferIsAllocatedFromTheScreenAndFreed) {
    const plat::ProcessId pid = NewClient();
    // The screen under the window: a ramp.
    for (ULONG y = 0; y < 300; ++y)
        for (ULONG x = 0; x < 400; ++x) {
            const USHORT v = static_cast<USHORT>(x + y * 3);
            std::memcpy(Board().Vram() + y * 2048 + x * 2, &v, 2);
        }
    ApiWindow w = NewWindow(pid, RECTL{100, 50, 400, 250});
    ASSERT_EQ(0u, w.api->frontOffset);
    {
        plat::ProcessScope scope(pid);
        EXPECT_EQ(0u, _KVX_ApiAllocateFrontBuffer(w.api));
    }
    const ULONG front = w.api->frontOffset;
    ASSERT_NE(0u, front);
    EXPECT_EQ(front, w.Record()->frontBuffer->deviceOffset);
    EXPECT_EQ(0u, front % 4096);
    EXPECT_EQ(static_cast<USHORT>(100 + 50 * 3), Vram16(front));
    EXPECT_EQ(static_cast<USHORT>(399 + 249 * 3), Vram16(front + 199 * 600 + 299 * 2));
    {
        plat::ProcessScope scope(pid);
        EXPECT_EQ(0u, _KVX_ApiFreeFrontBuffer(w.api));
    }
    EXPECT_EQ(0u, w.api->frontOffset);
    EXPECT_EQ(nullptr, w.Record()->frontBuffer->cpuAddress);
    EXPECT_EQ(0u, w.Record()->privateFront);

    // A window bound while minimised has nothing laid out: the front buffer cannot be had.
    ApiWindow hidden = NewWindow(pid, RECTL{0, 0, 0, 0}, 4);
    {
        plat::ProcessScope scope(pid);
        hidden.api->softwareOnly = 0;
        hidden.api->backOffset = 0x1234;
        EXPECT_EQ(0u, _KVX_ApiAllocateFrontBuffer(hidden.api));
    }
    EXPECT_EQ(1u, hidden.api->softwareOnly);
    EXPECT_EQ(0u, hidden.api->backOffset);
    EXPECT_TRUE(hidden.Record()->softwareOnly);
}

// A single-buffered window draws into its private front buffer; a dispatch with the present flag
// copies it to the visible part of the window on the screen, and 5013 presents only the
// rectangle it names.
TEST_F(GlWindowBuffers, ThePrivateFrontBufferIsPresentedToTheVisibleRectangles) {
    const plat::ProcessId pid = NewClient();
    ApiWindow w = NewWindow(pid, RECTL{100, 100, 300, 300}, 3);
    // A pop-up covers the window's lower right quarter.
    plat::wm::CreateWindow(RECTL{200, 200, 320, 320}, pid);
    const ULONG front = w.api->frontOffset;
    ASSERT_NE(0u, front);
    // A dispatch of the commands after the state block, with the present flag.
    auto drawAndPresent = [&](const std::vector<ULONG>& commands) {
        plat::ProcessScope scope(pid);
        KvxU32 handle = 0, address = 0, usable = 0;
        ASSERT_EQ(0u, _KVX_ApiRequestDmaBuffer(w.api, &handle, &address, &usable));
        auto* words = Ptr<ULONG>(address);
        std::fill(words, words + kvx::kRegisterStateBytes / 4, kvx::kCmdNop);
        std::memcpy(words + kvx::kRegisterStateBytes / 4, commands.data(), commands.size() * 4);
        const auto used = static_cast<KvxU32>(kvx::kRegisterStateBytes + commands.size() * 4);
        KvxU32 next = 0, nextAddress = 0, nextUsable = 0;
        ASSERT_EQ(0u,
                  _KVX_ApiDispatchDmaBuffer(w.api, nullptr, &handle, used, kvx::kRegisterStateBytes,
                                            0, 0, &next, &nextAddress, &nextUsable, 1));
        EXPECT_EQ(0u, _KVX_ApiReleaseDmaBuffer(w.api, &next));
    };
    drawAndPresent(FillBuffer(front, 400, 400, 200, 0x07E0));
    Board().RunUntilIdle();
    const ULONG screen = 0;
    EXPECT_EQ(0x07E0, Vram16(screen + 150 * 2048 + 150 * 2));
    EXPECT_EQ(0x07E0, Vram16(screen + 299 * 2048 + 150 * 2));
    EXPECT_EQ(0, Vram16(screen + 250 * 2048 + 250 * 2)) << "under the pop-up";
    EXPECT_EQ(0, Vram16(screen + 99 * 2048 + 150 * 2)) << "above the window";

    // The front buffer changes; 5013 presents the window rectangle (10, 10) 20 x 20 only.
    Draw(w, FillBuffer(front, 400, 400, 200, 0x001F));
    {
        plat::ProcessScope scope(pid);
        EXPECT_EQ(0u, _KVX_ApiSyncBuffers(w.api, 1, 10, 10, 20, 20));
    }
    Board().RunUntilIdle();
    EXPECT_EQ(0x001F, Vram16(110 * 2048 + 110 * 2));
    EXPECT_EQ(0x001F, Vram16(129 * 2048 + 129 * 2));
    EXPECT_EQ(0x07E0, Vram16(130 * 2048 + 130 * 2)) << "outside the rectangle";
    EXPECT_EQ(0u, w.Record()->scissorEnable) << "the window's scissor is restored";

    // Scissors far out on the right, left beyond right (empty): moved to the window's place on
    // the screen (100 to the right) they stay empty, whether given by 5013 or by 5020 for the
    // present of a dispatch. Left 0x7FFFFFF0, right 0x7FFFFF00.
    Draw(w, FillBuffer(front, 400, 400, 200, 0xF800));
    {
        plat::ProcessScope scope(pid);
        EXPECT_EQ(0u, _KVX_ApiSyncBuffers(w.api, 1, 0x7FFFFFF0, 0, 0xFFFFFF10, 200));
        EXPECT_EQ(0u, _KVX_ApiSetScissorRectState(w.api, 1, 0x7FFFFFF0, 0x7FFFFF00, 0, 200));
    }
    drawAndPresent({kvx::kCmdNop, kvx::kCmdNop});
    Board().RunUntilIdle();
    EXPECT_EQ(0x001F, Vram16(110 * 2048 + 110 * 2)) << "an empty scissor presents nothing";
    EXPECT_EQ(0x07E0, Vram16(150 * 2048 + 150 * 2)) << "an empty scissor presents nothing";
}

// 5014 copies a client image into the window's visible rectangles on the screen, 5015 the
// screen back into an image; an image the caller does not own answers 0.
TEST_F(GlWindowBuffers, ImagesAreCopiedToAndFromTheScreenByTheCpu) {
    const plat::ProcessId pid = NewClient();
    ApiWindow w = NewWindow(pid, RECTL{40, 30, 47, 36}, 1);
    constexpr ULONG kStride = 8; // 7 pixels raised to an even number
    USHORT* image = nullptr;
    USHORT* back = nullptr;
    {
        plat::ProcessScope scope(pid);
        image = static_cast<USHORT*>(VirtualAlloc(nullptr, 4096, MEM_COMMIT, PAGE_READWRITE));
        back = static_cast<USHORT*>(VirtualAlloc(nullptr, 4096, MEM_COMMIT, PAGE_READWRITE));
        for (ULONG i = 0; i < kStride * 6; ++i)
            image[i] = static_cast<USHORT>(0x100 + i);
        EXPECT_EQ(0u, _KVX_ApiCopySystemToPrimary(w.api, Word(image), 0, 7));
    }
    for (ULONG y = 0; y < 6; ++y)
        for (ULONG x = 0; x < 7; ++x)
            EXPECT_EQ(0x100 + y * kStride + x, Vram16((30 + y) * 2048 + (40 + x) * 2)) << x << y;
    EXPECT_EQ(0, Vram16(30 * 2048 + 47 * 2)) << "beyond the window";
    {
        plat::ProcessScope scope(pid);
        EXPECT_EQ(0u, _KVX_ApiCopyPrimaryToSystem(w.api, Word(back), 0, 7));
        for (ULONG y = 0; y < 6; ++y)
            for (ULONG x = 0; x < 7; ++x)
                EXPECT_EQ(image[y * kStride + x], back[y * kStride + x]);
    }
    const plat::ProcessId other = NewClient();
    USHORT* elsewhere = nullptr;
    {
        plat::ProcessScope scope(other);
        elsewhere = static_cast<USHORT*>(VirtualAlloc(nullptr, 4096, MEM_COMMIT, PAGE_READWRITE));
    }
    plat::ProcessScope scope(pid);
    EXPECT_NE(0u, _KVX_ApiCopyPrimaryToSystem(w.api, Word(elsewhere), 0, 7))
        << "another process's memory";
}

// ---- buffer regions
// ----------------------------------------------------------------------------------

class GlRegions : public GlWindowBuffers {
protected:
    KvxU32 NewRegion(const ApiWindow& w, KvxU32 type) {
        plat::ProcessScope scope(w.pid);
        KvxU32 region = 0;
        EXPECT_EQ(0u, _KVX_ApiNewBufferRegion(w.api, type, &region));
        return region;
    }
    KvxU32 Read(const ApiWindow& w, KvxU32 region, KvxU32 x, KvxU32 y, KvxU32 width,
                KvxU32 height) {
        plat::ProcessScope scope(w.pid);
        const KvxU32 r = _KVX_ApiReadBufferRegion(w.api, region, x, y, width, height);
        Board().RunUntilIdle();
        return r;
    }
    KvxU32 DrawRegion(const ApiWindow& w, KvxU32 region, KvxU32 x, KvxU32 y, KvxU32 width,
                      KvxU32 height, KvxU32 dx, KvxU32 dy) {
        plat::ProcessScope scope(w.pid);
        const KvxU32 r = _KVX_ApiDrawBufferRegion(w.api, region, x, y, width, height, dx, dy);
        Board().RunUntilIdle();
        return r;
    }
    static kvxdisp::ZnlBufferRegion* RegionOf(KvxU32 handle) {
        return Ptr<kvxdisp::ZnlBufferRegion>(handle);
    }
};

// A region reads a rectangle of the back buffer and draws it back elsewhere; its rows are the
// width raised to 4 pixels.
TEST_F(GlRegions, ARegionKeepsARectangleOfTheBackBuffer) {
    const plat::ProcessId pid = NewClient();
    ApiWindow w = NewWindow(pid, RECTL{0, 0, 200, 100});
    const ULONG pitch = w.api->bufferPitch;
    const ULONG back = w.api->backOffset;
    Draw(w, FillBuffer(back + 10 * pitch + 20, pitch, 10, 6, 0xF800)); // 5 pixels x 6 rows
    const KvxU32 region = NewRegion(w, 1);
    ASSERT_NE(0u, region);
    EXPECT_EQ(1u, w.Record()->regionCount[0]);
    EXPECT_EQ(1u, w.Record()->regionCount[2]);
    ASSERT_EQ(0u, Read(w, region, 10, 10, 5, 6));
    EXPECT_EQ(16u, RegionOf(region)->regionPitch) << "5 pixels raised to 8";
    EXPECT_EQ(8u, RegionOf(region)->regionRows);
    const ULONG memory = RegionOf(region)->regionMemory.deviceOffset;
    EXPECT_EQ(0xF800, Vram16(memory));
    EXPECT_EQ(0xF800, Vram16(memory + 5 * 16 + 8));

    // Drawn back at (100, 50) of the back buffer.
    ASSERT_EQ(0u, DrawRegion(w, region, 0, 0, 5, 6, 100, 50));
    EXPECT_EQ(0xF800, Vram16(back + 50 * pitch + 200));
    EXPECT_EQ(0xF800, Vram16(back + 55 * pitch + 208));
    EXPECT_EQ(0, Vram16(back + 56 * pitch + 200));

    // A type outside 0-2 makes no region; another process's handle names nothing.
    {
        plat::ProcessScope scope(pid);
        KvxU32 none = 0x55;
        EXPECT_NE(0u, _KVX_ApiNewBufferRegion(w.api, 3, &none));
        EXPECT_EQ(0u, none);
    }
    const plat::ProcessId other = NewClient();
    ApiWindow ow = NewWindow(other, RECTL{300, 300, 400, 400});
    EXPECT_NE(0u, Read(ow, region, 0, 0, 4, 4));
    {
        plat::ProcessScope scope(other);
        EXPECT_NE(0u, _KVX_ApiDeleteBufferRegion(ow.api, region));
    }
    plat::ProcessScope scope(pid);
    EXPECT_EQ(0u, _KVX_ApiDeleteBufferRegion(w.api, region));
    EXPECT_EQ(0u, w.Record()->regionCount[0]);
}

// A read takes only what lies on the window's buffer, and a draw writes only what lies both on
// the region and on the buffer: memory around them stays as it was.
TEST_F(GlRegions, ReadsAndDrawsAreClippedToTheBuffersAndTheRegion) {
    const plat::ProcessId pid = NewClient();
    ApiWindow w = NewWindow(pid, RECTL{0, 0, 64, 64});
    const ULONG pitch = w.api->bufferPitch; // 128
    const ULONG back = w.api->backOffset;
    const ULONG depth = w.api->depthOffset;
    Draw(w, FillBuffer(back, pitch, pitch, 64, 0x1111));
    Draw(w, FillBuffer(depth, pitch, pitch, 64, 0x7777));

    // A 32 x 32 rectangle at (48, 40): only its 16 x 24 corner lies on the back buffer.
    const KvxU32 region = NewRegion(w, 1);
    ASSERT_EQ(0u, Read(w, region, 48, 40, 32, 32));
    const ULONG memory = RegionOf(region)->regionMemory.deviceOffset;
    const ULONG rpitch = RegionOf(region)->regionPitch; // 64 bytes
    EXPECT_EQ(0x1111, Vram16(memory + 23 * rpitch + 15 * 2));
    EXPECT_EQ(0, Vram16(memory + 15 * rpitch + 16 * 2)) << "right of the back buffer";
    EXPECT_EQ(0, Vram16(memory + 24 * rpitch)) << "below the back buffer";

    // Drawn at (40, 40): 24 x 24 of it reach the buffer; nothing left of it or in the depth
    // buffer behind it changes.
    Draw(w, FillBuffer(memory, rpitch, rpitch, 32, 0x2222));
    ASSERT_EQ(0u, DrawRegion(w, region, 0, 0, 32, 32, 40, 40));
    EXPECT_EQ(0x2222, Vram16(back + 63 * pitch + 63 * 2));
    EXPECT_EQ(0x1111, Vram16(back + 41 * pitch)) << "left of the drawn rectangle";
    for (ULONG y = 0; y < 64; ++y)
        for (ULONG x = 0; x < 64; ++x)
            ASSERT_EQ(0x7777, Vram16(depth + y * pitch + x * 2)) << x << ", " << y;
    // A source rectangle beyond the region's 32 x 32 draws only what the region holds.
    Draw(w, FillBuffer(back, pitch, pitch, 64, 0x1111));
    ASSERT_EQ(0u, DrawRegion(w, region, 16, 16, 40, 40, 0, 0));
    EXPECT_EQ(0x2222, Vram16(back + 15 * pitch + 15 * 2));
    EXPECT_EQ(0x1111, Vram16(back + 16 * pitch)) << "beyond the region's rows";
    EXPECT_EQ(0x1111, Vram16(back + 16 * 2)) << "beyond the region's columns";
}

// A window whose buffers are given up (minimised) keeps saved copies for its regions: a read
// takes the saved copy, a draw answers 0 until the buffers are back, and the restore puts the
// back buffer's content back.
TEST_F(GlRegions, RegionsOfAHiddenWindowUseTheSavedCopy) {
    const plat::ProcessId pid = NewClient();
    ApiWindow w = NewWindow(pid, RECTL{10, 10, 138, 74});
    const ULONG pitch = w.api->bufferPitch;
    Draw(w, FillBuffer(w.api->backOffset + 4 * pitch + 8, pitch, 8, 4, 0x3333));
    const KvxU32 region = NewRegion(w, 1);
    ASSERT_TRUE(plat::wm::MinimiseWindow(w.hwnd));
    ASSERT_FALSE(w.Record()->buffersPlaced);
    ASSERT_TRUE(w.Record()->buffersSuspended);
    ASSERT_NE(nullptr, w.Record()->savedBuffers[1].pjBits);

    ASSERT_EQ(0u, Read(w, region, 4, 4, 4, 4));
    EXPECT_EQ(0x3333, Vram16(RegionOf(region)->regionMemory.deviceOffset));
    EXPECT_NE(0u, DrawRegion(w, region, 0, 0, 4, 4, 0, 0)) << "no buffers to draw into";
    const KvxU32 depthRegion = NewRegion(w, 0);
    EXPECT_NE(0u, Read(w, depthRegion, 0, 0, 4, 4)) << "no saved front buffer";

    ASSERT_TRUE(plat::wm::RestoreWindow(w.hwnd));
    ASSERT_TRUE(w.Record()->buffersPlaced);
    {
        plat::ProcessScope scope(pid);
        ASSERT_EQ(0u, _KVX_ApiUpdateBufferPointers(w.api));
    }
    EXPECT_EQ(0x3333, Vram16(w.api->backOffset + 4 * pitch + 8)) << "restored";
    EXPECT_EQ(nullptr, w.Record()->savedBuffers[1].pjBits);
    EXPECT_EQ(0u, DrawRegion(w, region, 0, 0, 4, 4, 0, 0));
}

} // namespace
