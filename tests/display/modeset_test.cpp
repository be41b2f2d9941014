// The mode set and the hand-over of the hardware: the registers the mode set writes, the
// mode-timing table, the pointer attribute bits, the heaps, the primary surface, DrvAssertMode in
// both directions, and teardown without leaks in every depth and DMA mode.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "display/drv.h"
#include "display/fence.h"
#include "kvx/miniport.h"
#include "kvx/registers.h"
#include "platform/wm/harness.h"
#include "tests/display/boot_fixture.h"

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
    EXPECT_EQ(0x1539u, plat::SurfaceFromHandle(ppdev->hsurfScreen)->flHooks);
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
        EXPECT_TRUE(kvxtest::SameResources(baseline_, kvxtest::CountResources()));
    }
}

// A miniport in front of the board's: forwards every request and lets a test edit the reply to
// one request (its bytes and the count of bytes returned) before the driver sees it.
class ReplyEditingMiniport final : public plat::MiniportHandler {
public:
    using Edit = std::function<void(BYTE* out, DWORD* returned)>;
    explicit ReplyEditingMiniport(HANDLE inner)
        : inner_(plat::FindMiniport(inner)), handle_(plat::RegisterMiniport(this)) {}
    ~ReplyEditingMiniport() override { plat::UnregisterMiniport(handle_); }
    ReplyEditingMiniport(const ReplyEditingMiniport&) = delete;
    ReplyEditingMiniport& operator=(const ReplyEditingMiniport&) = delete;

    HANDLE Handle() const { return handle_; }
    void EditReply(std::uint32_t code, Edit edit) {
        code_ = code;
        edit_ = std::move(edit);
    }
    DWORD DeviceIoControl(DWORD code, const void* in, DWORD inBytes, void* out, DWORD outBytes,
                          DWORD* returned) override {
        const DWORD result = inner_->DeviceIoControl(code, in, inBytes, out, outBytes, returned);
        if (result == 0 && code == code_ && edit_)
            edit_(static_cast<BYTE*>(out), returned);
        return result;
    }

private:
    plat::MiniportHandler* inner_;
    HANDLE handle_;
    std::uint32_t code_ = 0;
    Edit edit_;
};

// Cuts a reply to its first `bytes` bytes.
ReplyEditingMiniport::Edit Truncate(DWORD bytes) {
    return [bytes](BYTE* out, DWORD* returned) {
        std::memset(out + bytes, 0, *returned - bytes);
        *returned = bytes;
    };
}

TEST_F(ModeSetTest, IncompleteMiniportRepliesFailTheModeSetAndUnmapWhatWasMapped) {
    struct Case {
        const char* what;
        std::uint32_t code;
        ReplyEditingMiniport::Edit edit;
        size_t frees; // access ranges given back
    };
    const Case cases[] = {
        {"current mode cut short", IOCTL_VIDEO_QUERY_CURRENT_MODE, Truncate(40), 0},
        {"no register block", IOCTL_VIDEO_QUERY_PUBLIC_ACCESS_RANGES,
         [](BYTE* out, DWORD*) {
             reinterpret_cast<VIDEO_PUBLIC_ACCESS_RANGES*>(out)[1].VirtualAddress = nullptr;
         },
         1},
        {"video memory reply cut short", IOCTL_VIDEO_MAP_VIDEO_MEMORY, Truncate(8), 1},
        {"no frame buffer", IOCTL_VIDEO_MAP_VIDEO_MEMORY,
         [](BYTE* out, DWORD*) {
             reinterpret_cast<VIDEO_MEMORY_INFORMATION*>(out)->FrameBufferBase = nullptr;
         },
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CreateBoard();
        ReplyEditingMiniport miniport(Board().Miniport());
        miniport.EditReply(c.code, c.edit);
        plat::wm::DisplayDevice device(Driver(), miniport.Handle());
        EXPECT_FALSE(device.Enable(MakeDevMode(800, 600, 16)));
        EXPECT_EQ(c.frees, CountIoctl(IOCTL_VIDEO_FREE_PUBLIC_ACCESS_RANGES));
        EXPECT_EQ(0u, CountIoctl(IOCTL_VIDEO_UNMAP_VIDEO_MEMORY));
        EXPECT_TRUE(kvxtest::SameResources(baseline_, kvxtest::CountResources()));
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
    EXPECT_TRUE(kvxtest::SameResources(baseline_, kvxtest::CountResources()));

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
    ASSERT_TRUE(Boot(1024, 768, 16));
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
    EXPECT_EQ(0u, Shared()->ul2DCompleted);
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
    EXPECT_EQ(2u, Shared()->ul2DCompleted);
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
