// The mode set and the hand-over of the hardware: the registers the mode set writes, the
// mode-timing table, the pointer attribute bits, the heaps, the primary surface, DrvAssertMode in
// both directions, and teardown without leaks in every depth and DMA mode.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "display/drv.h"
#include "display/fence.h"
#include "kvx/miniport.h"
#include "kvx/registers.h"
#include "platform/wm/harness.h"
#include "tests/support/boot_fixture.h"

namespace {

using kvxtest::MakeDevMode;

class ModeSetTest : public kvxtest::BootFixture {};

TEST_F(ModeSetTest, ModeTimingRegisterFollowsTheTable) {
    // Expected words from the mode-timing table; 0 means the driver leaves the register alone
    // (32 bpp has no row, 70 Hz no column).
    struct Case {
        ULONG w, h, bpp, hz;
        ULONG word;
    };
    const Case cases[] = {
        {1152, 864, 16, 56, 0x0F0FC000}, {1024, 768, 16, 85, 0x1A130000},
        {800, 600, 24, 60, 0x140F0000},  {1600, 1200, 8, 75, 0x1A130000},
        {1024, 768, 32, 60, 0},          {1024, 768, 16, 70, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h << "x" << c.bpp << "@" << c.hz);
        board::BoardConfig config;
        config.vramBytes = 32u << 20;
        config.modes = board::DefaultModes(config.vramBytes);
        // A 70 Hz mode the table has no column for.
        for (VIDEO_MODE_INFORMATION& m : config.modes) {
            if (m.VisScreenWidth == 1024 && m.BitsPerPlane == 16 && m.Frequency == 75)
                m.Frequency = 70;
        }
        ASSERT_TRUE(Boot(MakeDevMode(c.w, c.h, c.bpp, c.hz), config));
        EXPECT_EQ(c.word, kvxdisp::ModeTimingWord(c.w, c.h, c.bpp, c.hz));
        EXPECT_EQ(c.word != 0, Probe().WasRegisterWritten(kvx::kRegModeTiming));
        const ULONG expected =
            c.word != 0 ? c.word : board::DefaultModeTiming(*Board().CurrentMode());
        EXPECT_EQ(expected, Board().Register(kvx::kRegModeTiming))
            << std::hex << Board().Register(kvx::kRegModeTiming);
        EXPECT_EQ(expected, Pdev()->ulSavedModeTiming);
        ShutdownAndCheckLeaks();
    }
}

TEST_F(ModeSetTest, ModeSetTellsTheChipWhereTheSharedBlockIs) {
    ASSERT_TRUE(Boot(1024, 768, 16));
    const ULONG block = Board().SharedDevice();
    EXPECT_EQ(block, Board().Register(kvx::kRegSharedBlock))
        << std::hex << Board().Register(kvx::kRegSharedBlock);
    EXPECT_EQ(kvx::kModeSetMaskValue, Board().Register(kvx::kRegModeSetMask) & 0xFFFF);
    EXPECT_EQ(block + 0x24, Shared()->ul2DFenceAddress);
    EXPECT_EQ(block + 0x2C, Pdev()->ul3DCompletedAddress);
    EXPECT_EQ(Pdev()->pjMmio + kvx::kReg2DRingSlot,
              reinterpret_cast<volatile BYTE*>(Pdev()->pul2DRingSlot));
    EXPECT_EQ(Pdev()->ioBase + kvx::kPortExtIndex, Pdev()->ioExtIndex);
    EXPECT_EQ(Board().ExtReg(kvx::kExtRevision), Pdev()->ulExtReg4);
    EXPECT_EQ(0u, Shared()->ul2DIssued);
    EXPECT_EQ(kvxdisp::PdevOf(Device().dhpdev()), kvxdisp::GetCurrentDevice());
    // No "OpenGL" key: the settings keep their defaults.
    EXPECT_EQ(-8, Pdev()->openGLSettings.LodBias);
    EXPECT_EQ(3, Pdev()->openGLSettings.TrilinearLodDitherWeight);
    EXPECT_EQ(1, Pdev()->openGLSettings.UseTriStripsFans);
    ShutdownAndCheckLeaks();
    EXPECT_EQ(nullptr, kvxdisp::GetCurrentDevice());
}

TEST_F(ModeSetTest, MissingPointerAttributeBitsAreSetAndThePointerMarkedUnusable) {
    struct Case {
        std::uint32_t attributes;
        BYTE pointerUnusable;
    };
    const Case cases[] = {
        {board::kDefaultBoardAttributes, 0},
        {kvx::kModeAttrFullColorBlit | kvx::kModeAttrPointer24, 1},
        {kvx::kModeAttrFullColorBlit | kvx::kModeAttrPointer25, 1},
        {kvx::kModeAttrFullColorBlit, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.attributes);
        board::BoardConfig config;
        config.boardAttributes = c.attributes;
        ASSERT_TRUE(Boot(MakeDevMode(800, 600, 16), config));
        EXPECT_EQ(0x03000000u, Pdev()->flModeAttributes & 0x03000000u);
        EXPECT_EQ(c.pointerUnusable, Pdev()->flPointerState[0]);
        ShutdownAndCheckLeaks();
    }
}

TEST_F(ModeSetTest, PrimarySurfaceIsTheHookedBitmapOverTheFrameBuffer) {
    ASSERT_TRUE(Boot(800, 600, 32));
    kvxdisp::PDEV* ppdev = Pdev();
    SURFOBJ* primary = Device().PrimarySurface();
    ASSERT_NE(nullptr, primary);
    EXPECT_EQ(ppdev->pjScreen, primary->pvScan0);
    EXPECT_EQ(Board().Vram(), ppdev->pjScreen);
    EXPECT_EQ(3200, primary->lDelta);
    EXPECT_EQ(BMF_32BPP, primary->iBitmapFormat);
    // The calls the driver draws or hands to the engine itself (0x1539): fills of paths and
    // stretched blits are left to GDI.
    EXPECT_EQ(HOOK_BITBLT | HOOK_TEXTOUT | HOOK_PAINT | HOOK_STROKEPATH | HOOK_LINETO |
                  HOOK_COPYBITS | HOOK_SYNCHRONIZE,
              plat::SurfaceFromHandle(ppdev->hsurfScreen)->flHooks)
        << std::hex << plat::SurfaceFromHandle(ppdev->hsurfScreen)->flHooks;
    ASSERT_NE(nullptr, ppdev->psoScreen);
    auto* screen = reinterpret_cast<kvxdisp::DeviceSurfaceRecord*>(ppdev->psoScreen->dhsurf);
    EXPECT_EQ(ppdev->pScreenSurface, screen);
    EXPECT_EQ(kvxdisp::kSurfaceScreen, screen->iKind);
    EXPECT_EQ(800u, screen->cx);
    EXPECT_EQ(ppdev->pjScreen, screen->pjBits);
    EXPECT_EQ(3200, screen->lStride);
    // cjScreen: 600 x 3200 rounded up to 1 KB; heap 0 starts past the pointer image and the
    // 64 KB of pattern slots and ends 2 KB below the top of video memory.
    EXPECT_EQ(1920000u, ppdev->cjScreen);
    const ULONG heapStart = (ppdev->cjScreenAndCursor + 0x107FF) & ~2047u;
    const kvxdisp::VideoHeapBlock root = kvxdisp::VideoHeapRoot(0);
    EXPECT_EQ(ppdev->pjScreen + heapStart, root.pjAddress);
    EXPECT_EQ(Board().VramBytes() - 2048 - heapStart, root.cjSize);
    ShutdownAndCheckLeaks();
}

TEST_F(ModeSetTest, DmaModeOneUsesTheBusInterfaceMemory) {
    ASSERT_TRUE(Boot(1024, 768, 16, 0, 1));
    kvxdisp::PDEV* ppdev = Pdev();
    EXPECT_EQ(1u, ppdev->ulDmaMode);
    EXPECT_EQ(0u, CountIoctl(kvx::IOCTL_KVX_AGP_RESERVE));
    EXPECT_EQ(kvxdisp::PointerOf<BYTE>(Shared()->pjBusMem), ppdev->pjHostData);
    EXPECT_EQ(Shared()->ulBusMemDevice, ppdev->ulHostDataDevice);
    EXPECT_EQ(Shared()->pjBus2DBuffer, Shared()->pjCmdStart);
    EXPECT_EQ(Shared()->pjCmdStart + 0x7FFE0, Shared()->pjCmdEnd);
    EXPECT_EQ(static_cast<LONG>(Shared()->ulBusMemDevice +
                                (Shared()->pjBus2DBuffer - Shared()->pjBusMem) -
                                Shared()->pjBus2DBuffer),
              ppdev->lCommandDelta);
    EXPECT_EQ(Shared()->ulBus2DOutput, ppdev->ul2DOutputAddress);
    // Heap 1 covers the bus-interface memory after its first 2 MB.
    const kvxdisp::VideoHeapBlock root = kvxdisp::VideoHeapRoot(1);
    EXPECT_EQ(kvxdisp::PointerOf<BYTE>(Shared()->pjBusMem) + 0x200000, root.pjAddress);
    EXPECT_EQ(Shared()->cjBusMem - 0x200000, root.cjSize);
    kvxdisp::VideoHeapRequest r{nullptr, 0, 4096, 1};
    ULONG device = 0;
    ASSERT_NE(nullptr, kvxdisp::VideoHeapAlloc(&r, &device));
    EXPECT_EQ(Shared()->ulBusMemDevice + 0x200000, device) << std::hex << device;
    kvxdisp::VideoHeapFree(&r);
    ShutdownAndCheckLeaks();
}

// Every device address in the bus-interface memory comes from the base the miniport reports: the
// host-data buffer's too, not a fixed one.
TEST_F(ModeSetTest, HostDataDeviceAddressFollowsTheReportedBusMemoryBase) {
    board::BoardConfig config;
    config.dmaMode = 1;
    CreateBoard(config);
    const ULONG actual = Shared()->ulBusMemDevice;
    Shared()->ulBusMemDevice = actual - 0x01000000;
    ASSERT_TRUE(Enable(MakeDevMode(1024, 768, 16)));
    EXPECT_EQ(actual - 0x01000000, Pdev()->ulHostDataDevice)
        << std::hex << Pdev()->ulHostDataDevice;
    // Back to the base the board decodes before anything is drawn, so that teardown can drain.
    Shared()->ulBusMemDevice = actual;
    Pdev()->ulHostDataDevice = actual;
    Pdev()->lCommandDelta += 0x01000000;
    ShutdownAndCheckLeaks();
}

TEST_F(ModeSetTest, TeardownReleasesEverythingInEveryDepthAndDmaMode) {
    for (ULONG dma : {0u, 1u}) {
        for (ULONG bpp : {8u, 16u, 24u, 32u}) {
            SCOPED_TRACE(::testing::Message() << bpp << " bpp, DMA mode " << dma);
            ASSERT_TRUE(Boot(1024, 768, bpp, 0, dma));
            // A device bitmap in video memory and one moved out are both GDI's to delete.
            HBITMAP a = Device().CreateDeviceBitmap(SIZEL{64, 64}, Pdev()->iBitmapFormat);
            ASSERT_NE(nullptr, a);
            Device().DeleteDeviceBitmap(a);
            ShutdownAndCheckLeaks();
            EXPECT_EQ(nullptr, kvxdisp::VideoHeapRoot(0).pjAddress) << "heaps released";
        }
    }
}

TEST_F(ModeSetTest, EnableSurfaceFailuresReleaseEverything) {
    // A refusal after the access ranges were mapped gives them back; none before.
    struct Case {
        std::uint32_t code;
        ULONG dmaMode;
        size_t frees;
    };
    const Case cases[] = {
        {IOCTL_VIDEO_SET_CURRENT_MODE, 0, 0},
        {IOCTL_VIDEO_QUERY_CURRENT_MODE, 0, 0},
        {IOCTL_VIDEO_MAP_VIDEO_MEMORY, 0, 1},
        // In DMA mode 1 the first device-address request is the shared block's.
        {kvx::IOCTL_KVX_DEVICE_ADDRESS, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "ioctl 0x" << std::hex << c.code);
        board::BoardConfig config;
        config.dmaMode = c.dmaMode;
        CreateBoard(config);
        Probe().FailRequest(c.code);
        EXPECT_FALSE(Enable(MakeDevMode(800, 600, 16)));
        EXPECT_EQ(c.frees, CountIoctl(IOCTL_VIDEO_FREE_PUBLIC_ACCESS_RANGES));
        EXPECT_EQ(0u, CountIoctl(IOCTL_VIDEO_UNMAP_VIDEO_MEMORY));
        EXPECT_TRUE(NothingLeaked());
    }
}

TEST_F(ModeSetTest, IncompleteMiniportRepliesFailTheModeSetAndUnmapWhatWasMapped) {
    struct Case {
        const char* what;
        std::uint32_t code;
        kvxtest::ReplyEditingMiniport::Edit edit;
        size_t frees; // access ranges given back
    };
    const Case cases[] = {
        {"current mode cut short", IOCTL_VIDEO_QUERY_CURRENT_MODE, kvxtest::Truncate(40), 0},
        {"no register block", IOCTL_VIDEO_QUERY_PUBLIC_ACCESS_RANGES,
         [](BYTE* out, DWORD*) {
             reinterpret_cast<VIDEO_PUBLIC_ACCESS_RANGES*>(out)[1].VirtualAddress = nullptr;
         },
         1},
        {"video memory reply cut short", IOCTL_VIDEO_MAP_VIDEO_MEMORY, kvxtest::Truncate(8), 1},
        {"no frame buffer", IOCTL_VIDEO_MAP_VIDEO_MEMORY,
         [](BYTE* out, DWORD*) {
             reinterpret_cast<VIDEO_MEMORY_INFORMATION*>(out)->FrameBufferBase = nullptr;
         },
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CreateBoard();
        Replies().EditReply(c.code, c.edit);
        EXPECT_FALSE(Enable(MakeDevMode(800, 600, 16)));
        EXPECT_EQ(c.frees, CountIoctl(IOCTL_VIDEO_FREE_PUBLIC_ACCESS_RANGES));
        EXPECT_EQ(0u, CountIoctl(IOCTL_VIDEO_UNMAP_VIDEO_MEMORY));
        EXPECT_TRUE(NothingLeaked());
    }
}

TEST_F(ModeSetTest, AVirtualDesktopLargerThanVideoMemoryIsRefused) {
    // 4096 x 4096 at 16 bpp is 32 MB of screen on a 16 MB board.
    CreateBoard();
    ASSERT_EQ(16u << 20, Board().VramBytes());
    kvxdisp::gVirtualDesktopRequest = kvxdisp::VirtualDesktopRequest{1, 4096, 4096};
    EXPECT_FALSE(Enable(MakeDevMode(1024, 768, 16)));
    EXPECT_EQ(0u, kvxdisp::gVirtualDesktopRequest.bEnable) << "consumed";
    EXPECT_EQ(1u, CountIoctl(IOCTL_VIDEO_FREE_PUBLIC_ACCESS_RANGES));
    EXPECT_EQ(1u, CountIoctl(IOCTL_VIDEO_UNMAP_VIDEO_MEMORY));
    EXPECT_TRUE(NothingLeaked());

    // The next mode choice, without the request, boots the visible mode.
    ASSERT_TRUE(Enable(MakeDevMode(1024, 768, 16)));
    EXPECT_EQ(0u, Pdev()->bVirtualDesktop);
    ShutdownAndCheckLeaks();
}

// Queues `pairs` two-dword NOP commands on the 2D ring.
void QueueNops(kvxdisp::PDEV* ppdev, int pairs) {
    for (int i = 0; i < pairs; ++i) {
        ULONG* p = kvxdisp::RingReserve(ppdev, 2);
        p[0] = 0xA0000000;
        p[1] = 0xA0000000;
        kvxdisp::RingQueueDwords(ppdev, p, 2);
    }
}

TEST_F(ModeSetTest, HandOverDrainsTheRingZeroesTheCountersAndEvictsDeviceBitmaps) {
    // The device reset overwrites video memory: bitmaps must have left it before.
    board::BoardConfig config;
    config.resetScribblesVram = true;
    ASSERT_TRUE(Boot(MakeDevMode(1024, 768, 16), config));
    HBITMAP hbm = Device().CreateDeviceBitmap(SIZEL{100, 50}, BMF_16BPP);
    ASSERT_NE(nullptr, hbm);
    auto* record =
        reinterpret_cast<kvxdisp::DeviceSurfaceRecord*>(plat::SurfaceFromHandle(hbm)->so.dhsurf);
    ASSERT_EQ(kvxdisp::kSurfaceVideo, record->iKind);
    for (ULONG y = 0; y < 50; ++y)
        for (ULONG x = 0; x < 200; ++x)
            record->pjBits[y * record->lStride + x] = static_cast<BYTE>(x * 7 + y);

    // Leave a batch open: with the board executing one entry per pause, the ring fills up.
    Board().SetPolicy(board::ExecPolicy::EntriesPerPause, 1);
    {
        auto lock = Device().Lock();
        QueueNops(Pdev(), 10);
    }
    EXPECT_NE(0u, Shared()->ulBatchDevice) << "a batch is open";
    Probe().ClearRequestLog();

    ASSERT_TRUE(Device().AssertMode(false));
    EXPECT_TRUE(Board().Idle());
    EXPECT_EQ(0u, Shared()->ulBatchDevice);
    EXPECT_EQ(0u, Shared()->ul2DIssued);
    EXPECT_EQ(0u, Shared()->ul2DCompleted.Load());
    EXPECT_EQ(0u, Shared()->ul3DIssued);
    EXPECT_EQ(0u, Shared()->ulCaptureState);
    EXPECT_EQ(1u, CountIoctl(IOCTL_VIDEO_RESET_DEVICE));
    ASSERT_EQ(kvxdisp::kSurfaceSystem, record->iKind);
    const SURFOBJ* moved = record->psoBitmap;
    for (ULONG y = 0; y < 50; ++y)
        for (ULONG x = 0; x < 200; ++x)
            ASSERT_EQ(static_cast<BYTE>(x * 7 + y),
                      static_cast<const BYTE*>(moved->pvScan0)[y * moved->lDelta + x])
                << "pixel byte " << x << "," << y;

    Board().SetPolicy(board::ExecPolicy::Immediate);
    Probe().ClearRequestLog();
    ASSERT_TRUE(Device().AssertMode(true));
    EXPECT_EQ(1u, CountIoctl(IOCTL_VIDEO_SET_CURRENT_MODE));
    EXPECT_EQ(0u, CountIoctl(IOCTL_VIDEO_MAP_VIDEO_MEMORY)) << "a re-enable does not map again";
    {
        auto lock = Device().Lock();
        QueueNops(Pdev(), 1); // drawing goes on from restarted counters
    }
    EXPECT_EQ(2u, Shared()->ul2DIssued);
    EXPECT_EQ(2u, Shared()->ul2DCompleted.Load());
    Device().DeleteDeviceBitmap(hbm);
    ShutdownAndCheckLeaks();
}

// A mode the miniport answers with a screen that no longer fits video memory when the hardware is
// taken back is refused before the PDEV changes: the device goes on drawing within the screen it
// had (a pattern slot behind a 20000-line screen would lie 40 MB past video memory).
TEST_F(ModeSetTest, ARefusedTakeBackLeavesTheScreenAsItWas) {
    ASSERT_TRUE(Boot(1024, 768, 16));
    kvxdisp::PDEV* ppdev = Pdev();
    const LONG lDelta = ppdev->lDelta;
    const ULONG cjScreen = ppdev->cjScreen;
    const ULONG slots = ppdev->cjScreenAndCursor;
    const ULONG attributes = ppdev->flModeAttributes;
    ASSERT_TRUE(Device().AssertMode(false));
    Replies().EditReply(IOCTL_VIDEO_QUERY_CURRENT_MODE, [](BYTE* out, DWORD*) {
        auto* mode = reinterpret_cast<VIDEO_MODE_INFORMATION*>(out);
        mode->VisScreenHeight = 20000;
        mode->AttributeFlags &= ~kvx::kModeAttrPointer24;
    });
    EXPECT_FALSE(Device().AssertMode(true));
    ASSERT_EQ(cjScreen, ppdev->cjScreen);
    ASSERT_EQ(slots, ppdev->cjScreenAndCursor);
    EXPECT_EQ(lDelta, ppdev->lDelta);
    EXPECT_EQ(attributes, ppdev->flModeAttributes);
    EXPECT_EQ(0, ppdev->flPointerState[0]);

    // A pattern blit writes its slot behind the screen, inside video memory, and draws.
    Replies().EditReply(0, nullptr);
    kvxtest::Bitmap pat(8, 8, BMF_16BPP);
    std::memset(pat.so()->pvBits, 0x4D, pat.so()->cjBits);
    plat::EngBrush brush;
    plat::InitPatternBrush(brush, Device().hdev(), Device().PrimarySurface(), pat.so(), nullptr);
    RECTL rect = {0, 0, 16, 16};
    POINTL origin{0, 0};
    EXPECT_TRUE(Device().BitBlt(Device().PrimarySurface(), nullptr, nullptr, nullptr, nullptr,
                                &rect, nullptr, nullptr, &brush, &origin, 0xF0F0));
    Synchronize();
    EXPECT_EQ(0x4D4Du, PixelValue(15, 15));
    EXPECT_TRUE(Board().StreamErrors().empty());
    pat.Destroy();
    ShutdownAndCheckLeaks();
}

// A stride shorter than a row (0 included) describes no screen: the mode set refuses it, and the
// mode list marks such a mode unusable.
TEST_F(ModeSetTest, AScreenStrideShorterThanARowIsRefused) {
    for (const ULONG stride : {0u, 2047u}) {
        SCOPED_TRACE(::testing::Message() << "stride " << stride);
        CreateBoard();
        Replies().EditReply(IOCTL_VIDEO_QUERY_CURRENT_MODE, [stride](BYTE* out, DWORD*) {
            reinterpret_cast<VIDEO_MODE_INFORMATION*>(out)->ScreenStride = stride;
        });
        EXPECT_FALSE(Enable(MakeDevMode(1024, 768, 16)));
        EXPECT_TRUE(NothingLeaked());

        // The same stride in the list: that mode is neither chosen nor listed.
        CreateBoard();
        const std::vector<VIDEO_MODE_INFORMATION>& modes = Board().Modes();
        size_t index = 0;
        while (!(modes[index].VisScreenWidth == 1024 && modes[index].BitsPerPlane == 16))
            ++index;
        const ULONG usable = Driver().GetModes(Replies().Handle(), 0x10000, nullptr);
        Replies().EditReply(IOCTL_VIDEO_QUERY_AVAIL_MODES, [index, stride](BYTE* out, DWORD*) {
            reinterpret_cast<VIDEO_MODE_INFORMATION*>(out)[index].ScreenStride = stride;
        });
        std::vector<DEVMODEW> listed(modes.size());
        const ULONG bytes =
            Driver().GetModes(Replies().Handle(),
                              static_cast<ULONG>(listed.size() * sizeof(DEVMODEW)), listed.data());
        ASSERT_GT(usable, 0u);
        for (ULONG i = 0; i < bytes / sizeof(DEVMODEW); ++i)
            EXPECT_FALSE(listed[i].dmPelsWidth == modes[index].VisScreenWidth &&
                         listed[i].dmBitsPerPel == 16 &&
                         listed[i].dmDisplayFrequency == modes[index].Frequency)
                << "the mode with the short stride is listed";
        EXPECT_TRUE(Enable(MakeDevMode(1024, 768, 16))) << "another refresh rate is chosen";
        EXPECT_NE(modes[index].ModeIndex, Pdev()->ulMode);
        ShutdownAndCheckLeaks();
    }
}

// The current device holds one use of the support image, however many mode sets and hand-overs
// there are, and gives it back when it is disabled.
TEST_F(ModeSetTest, TheSupportImageUseCountBalances) {
    CreateBoard();
    const ULONG before = kvxdisp::SupportImageUseCount();
    ASSERT_TRUE(Enable(MakeDevMode(1024, 768, 16)));
    const ULONG enabled = kvxdisp::SupportImageUseCount();
    EXPECT_EQ(before + 1, enabled);
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(Device().AssertMode(false));
        ASSERT_TRUE(Device().AssertMode(true));
    }
    EXPECT_EQ(enabled, kvxdisp::SupportImageUseCount());
    ShutdownAndCheckLeaks();
    EXPECT_EQ(before, kvxdisp::SupportImageUseCount());
}

// A device bitmap created while the hardware is handed over lives in the heap of the old mode
// set; taking the hardware back moves it out before the heaps are created again, so its block is
// never freed into the new heap.
TEST_F(ModeSetTest, TakingTheHardwareBackMovesBitmapsOutBeforeTheHeapsAreRecreated) {
    ASSERT_TRUE(Boot(1024, 768, 16));
    ASSERT_TRUE(Device().AssertMode(false));
    HBITMAP hbm = Device().CreateDeviceBitmap(SIZEL{64, 32}, BMF_16BPP);
    ASSERT_NE(nullptr, hbm);
    auto* record =
        reinterpret_cast<kvxdisp::DeviceSurfaceRecord*>(plat::SurfaceFromHandle(hbm)->so.dhsurf);
    ASSERT_EQ(kvxdisp::kSurfaceVideo, record->iKind);
    std::memset(record->pjBits, 0x6B, 32 * record->lStride);
    plat::ClearDebugLog();
    ASSERT_TRUE(Device().AssertMode(true));
    ASSERT_EQ(kvxdisp::kSurfaceSystem, record->iKind);
    EXPECT_EQ(0x6B, static_cast<const BYTE*>(record->psoBitmap->pvScan0)[0]);
    EXPECT_FALSE(plat::DebugLogContains("free: ")) << "a block was freed into the new heap";
    EXPECT_EQ(1u, kvxdisp::VideoHeapFreeBlocks(0, nullptr, 0));
    EXPECT_TRUE(kvxdisp::VideoHeapCheck(0));
    Device().DeleteDeviceBitmap(hbm);
    ShutdownAndCheckLeaks();
}

TEST_F(ModeSetTest, AssertModeReportsFailedResetAndFailedModeSet) {
    ASSERT_TRUE(Boot(800, 600, 8));
    Probe().FailRequest(IOCTL_VIDEO_RESET_DEVICE);
    EXPECT_FALSE(Device().AssertMode(false));
    Probe().FailRequest(IOCTL_VIDEO_RESET_DEVICE, false);
    EXPECT_TRUE(Device().AssertMode(false));

    // Taking the hardware back reports the mode set's result.
    Probe().FailRequest(IOCTL_VIDEO_SET_CURRENT_MODE);
    EXPECT_FALSE(Device().AssertMode(true));
    Probe().FailRequest(IOCTL_VIDEO_SET_CURRENT_MODE, false);
    EXPECT_TRUE(Device().AssertMode(true));
    ShutdownAndCheckLeaks();
}

TEST_F(ModeSetTest, TakingTheHardwareBackRearmsTheVirtualDesktop) {
    CreateBoard();
    kvxdisp::gVirtualDesktopRequest = kvxdisp::VirtualDesktopRequest{1, 1280, 1024};
    ASSERT_TRUE(Enable(MakeDevMode(1024, 768, 8)));
    ASSERT_EQ(1u, Pdev()->bVirtualDesktop);
    EXPECT_EQ(0u, kvxdisp::gVirtualDesktopRequest.bEnable);
    ASSERT_TRUE(Device().AssertMode(false));
    ASSERT_TRUE(Device().AssertMode(true));
    EXPECT_EQ(1u, kvxdisp::gVirtualDesktopRequest.bEnable);
    EXPECT_EQ(1280u, kvxdisp::gVirtualDesktopRequest.cx);
    EXPECT_EQ(1024u, kvxdisp::gVirtualDesktopRequest.cy);
    EXPECT_EQ(1280, Pdev()->lDelta);
    kvxdisp::gVirtualDesktopRequest = {};
    ShutdownAndCheckLeaks();
}

} // namespace
