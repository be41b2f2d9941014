// kvxcap's hardware layer apart from frames: the colour conversion and the translate tables of
// the format, the sizes a format may have, and the capture interrupt's registers, which the
// display driver shares: both drivers change them under the register semaphore, the interrupt
// routine only in the capture bit's byte, and an interrupt the routine does not count is still
// acknowledged.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/ddi/engine.h"
#include "platform/kernel/clock.h"
#include "tests/capture/kernel/capture_fixture.h"

namespace kvxtest {
namespace {

// RGB555 fields of a conversion.
int Red(USHORT c) {
    return c >> 10 & 31;
}
int Green(USHORT c) {
    return c >> 5 & 31;
}
int Blue(USHORT c) {
    return c & 31;
}

TEST(CaptureColour, YuvToRgb15ClampsLumaAndChannels) {
    // Y is clamped to 235 first: 250 gives 235's grey, R = G = B = 235, 29 in each field.
    EXPECT_EQ(kvxcap::YUVToRGB15(235, 0, 0), kvxcap::YUVToRGB15(250, 0, 0));
    EXPECT_EQ(kvxcap::YUVToRGB15(235, 0, 0), 29 << 10 | 29 << 5 | 29);
    EXPECT_EQ(kvxcap::YUVToRGB15(0, 0, 0), kvxcap::YUVToRGB15(16, 0, 0)) << "and to 16 below";
    // Strong red: R clamps at 255 (31), G at 0; B = Y.
    const USHORT red = kvxcap::YUVToRGB15(128, 0, 127);
    EXPECT_EQ(Red(red), 31);
    EXPECT_EQ(Green(red), (1024 * 128 - 715 * 127) / 1024 >> 3);
    EXPECT_EQ(Blue(red), 128 >> 3);
    // A negative intermediate truncates toward zero before the clamp: G of (16, 127, 127).
    EXPECT_EQ(Green(kvxcap::YUVToRGB15(16, 127, 127)), 0);
    EXPECT_EQ(Blue(kvxcap::YUVToRGB15(16, -128, 0)), 0);
}

class FormatTest : public CaptureTest {
protected:
    void SetUp() override {
        CaptureTest::SetUp();
        Start();
    }
    const void* Table() {
        const void* table = nullptr;
        WithExtension([&](kvxcap::VC_DeviceExtension&, kvxcap::HW_DeviceInfo& hw) {
            table = hw.TranslateTable;
        });
        return table;
    }
    ULONG Type() {
        ULONG type = 0;
        WithExtension(
            [&](kvxcap::VC_DeviceExtension&, kvxcap::HW_DeviceInfo& hw) { type = hw.FormatType; });
        return type;
    }
};

TEST_F(FormatTest, TablesFollowTheFormatType) {
    ASSERT_TRUE(Call(kvx::IOCTL_VC_CONFIG_FORMAT, Format(320, 240, kvx::kFormatRgb555)).ok);
    const auto* rgb = static_cast<const USHORT*>(Table());
    ASSERT_NE(rgb, nullptr);
    // Entry 0x7C00: Y's top five bits all set (248 -> 235), U = V = 0.
    EXPECT_EQ(rgb[0x7C00], kvxcap::YUVToRGB15(248, 0, 0));
    // Entry 0x0210: U = 0x80 (-128), V = 0x80 (-128), Y = 0.
    EXPECT_EQ(rgb[0x0210], kvxcap::YUVToRGB15(0, -128, -128));
    // Type 2 again keeps the table it has.
    ASSERT_TRUE(Call(kvx::IOCTL_VC_CONFIG_FORMAT, Format(640, 480, kvx::kFormatRgb555)).ok);
    EXPECT_EQ(Table(), rgb);
    // Type 1 with the default table: entry i is i >> 9.
    ASSERT_TRUE(Call(kvx::IOCTL_VC_CONFIG_FORMAT, Format(320, 240, kvx::kFormatPalette8)).ok);
    const auto* pal = static_cast<const UCHAR*>(Table());
    EXPECT_EQ(pal[0x7FFF], 63);
    EXPECT_EQ(pal[0x0400], 2);
    // Type 1 with the caller's table, copied in.
    BYTE* own = ClientAlloc(kvx::kPaletteTableBytes);
    for (std::uint32_t i = 0; i < kvx::kPaletteTableBytes; ++i)
        own[i] = static_cast<BYTE>(i * 7);
    kvx::VC_FormatConfig withTable = Format(320, 240, kvx::kFormatPalette8);
    withTable.lpTable = Address(own);
    withTable.dwTableSize = kvx::kPaletteTableBytes;
    ASSERT_TRUE(Call(kvx::IOCTL_VC_CONFIG_FORMAT, withTable).ok);
    EXPECT_EQ(std::memcmp(Table(), own, kvx::kPaletteTableBytes), 0);
    // A table of 0x4000 bytes is refused and leaves no format.
    withTable.dwTableSize = 0x4000;
    EXPECT_EQ(Call(kvx::IOCTL_VC_CONFIG_FORMAT, withTable).error, ERROR_BAD_CONFIGURATION);
    EXPECT_EQ(Type(), 0u);
    // So is a table the caller cannot read.
    withTable.dwTableSize = kvx::kPaletteTableBytes;
    withTable.lpTable = Address(Board().Vram());
    EXPECT_EQ(Call(kvx::IOCTL_VC_CONFIG_FORMAT, withTable).error, ERROR_BAD_CONFIGURATION);
    EXPECT_EQ(Table(), nullptr);
    // YUY2 has none.
    ASSERT_TRUE(Call(kvx::IOCTL_VC_CONFIG_FORMAT, Format(320, 240)).ok);
    EXPECT_EQ(Table(), nullptr);
    EXPECT_EQ(Type(), kvx::kFormatYuy2);
}

TEST_F(FormatTest, AFormatFitsOnePacketListOrIsRefused) {
    struct Case {
        std::uint32_t width, height, type;
        bool ok;
    };
    // What one copy writes (2 bytes a pixel, whatever the format) takes at most 219 pages of
    // 4 KB so that it fits the 220-entry page list at any page offset; a line must fit one page.
    // The image itself does not go through the list: 24-bit RGB may be larger.
    const Case cases[] = {
        {0, 480, kvx::kFormatYuy2, false},
        {640, 0, kvx::kFormatYuy2, false},
        {1024, 438, kvx::kFormatYuy2, true}, // 2,048 x 438 = 219 pages
        {1024, 439, kvx::kFormatYuy2, false},
        {1024, 438, kvx::kFormatRgb24, true}, // the same copy, 1,345,536 bytes of image
        {1024, 439, kvx::kFormatRgb24, false},
        {800, 600, kvx::kFormatYuy2, false}, // 235 pages
        {640, 480, kvx::kFormatYuy2, true},
        {768, 576, kvx::kFormatRgb24, true}, // 216 pages of copy, 1,327,104 bytes of image
        {640, 480, kvx::kFormatRgb24, true}, // 150 pages of copy, 921,600 bytes of image
        {2048, 16, kvx::kFormatYuy2, true},
        {2049, 16, kvx::kFormatYuy2, false},
        {0x10000, 0x10000, kvx::kFormatRgb24, false}, // 2^32 x 3: wraps in 32 bits
        {0x80000000, 2, kvx::kFormatPalette8, false},
    };
    for (const Case& c : cases) {
        const Reply reply = Call(kvx::IOCTL_VC_CONFIG_FORMAT, Format(c.width, c.height, c.type));
        EXPECT_EQ(reply.ok != FALSE, c.ok) << c.width << " x " << c.height << " type " << c.type;
    }
    WithExtension([](kvxcap::VC_DeviceExtension& e, kvxcap::HW_DeviceInfo& hw) {
        EXPECT_EQ(hw.Width, 2048u) << "the last accepted format stays";
        EXPECT_EQ(e.ImageSize, 2048 * 16 * 2);
    });
    ASSERT_TRUE(Call(kvx::IOCTL_VC_CONFIG_FORMAT, Format(640, 480, kvx::kFormatRgb24)).ok);
    WithExtension([](kvxcap::VC_DeviceExtension& e, kvxcap::HW_DeviceInfo&) {
        EXPECT_EQ(e.ImageSize, 640 * 480 * 3);
    });
}

// ---- the shared interrupt registers
// ---------------------------------------------------------------

class SharedRegistersTest : public CaptureTest {
protected:
    // Waits (two seconds at most) until another thread waits for the semaphore.
    static void WaitForContention(PERESOURCE semaphore, ULONG before) {
        for (int i = 0; i < 2000 && semaphore->ContentionCount == before; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_NE(semaphore->ContentionCount, before) << "the other thread waits for it";
    }
};

TEST_F(SharedRegistersTest, CaptureChangesItsBitUnderTheRegisterSemaphoreAndLeavesBit8) {
    Start();
    SetUpCapture(64, 16);
    ASSERT_TRUE(Call(kvx::IOCTL_VC_STREAM_INIT, std::uint32_t{33333}).ok);
    // The display driver's batch-pending signal is up.
    WRITE_REGISTER_USHORT(
        reinterpret_cast<volatile USHORT*>(Board().RegisterBlock() + kvx::kRegInterruptEnable),
        kvx::kInterruptBatchPending);
    Probe().ClearAccessLog();
    auto* semaphore = static_cast<PERESOURCE>(Board().RegisterSemaphore());
    ASSERT_TRUE(ExAcquireResourceExclusiveLite(semaphore, TRUE));
    const ULONG contention = semaphore->ContentionCount;
    std::atomic<bool> started{false};
    std::thread start([&] { started = Call(kvx::IOCTL_VC_STREAM_START).ok != FALSE; });
    WaitForContention(semaphore, contention);
    EXPECT_EQ(Board().Register(kvx::kRegInterruptEnable) & kvx::kInterruptCapture, 0u)
        << "no change while the display driver holds the semaphore";
    ExReleaseResourceForThreadLite(semaphore, ExGetCurrentResourceThread());
    start.join();
    EXPECT_TRUE(started);
    EXPECT_EQ(Board().Register(kvx::kRegInterruptEnable) & 0xFFFF,
              kvx::kInterruptBatchPending | kvx::kInterruptCapture);
    ASSERT_TRUE(Call(kvx::IOCTL_VC_STREAM_STOP).ok);
    EXPECT_EQ(Board().Register(kvx::kRegInterruptEnable) & 0xFFFF, kvx::kInterruptBatchPending);
    EXPECT_EQ(Board().Register(kvx::kRegInterruptMask) & 0xFFFF, kvx::kInterruptCapture);
    // Every write of kvxcap to the two registers touches their low byte only.
    for (const board::AccessRecord& r : Probe().AccessLog()) {
        if (r.kind == board::AccessKind::RegisterWrite &&
            (r.address == kvx::kRegInterruptEnable || r.address == kvx::kRegInterruptMask)) {
            EXPECT_EQ(r.bytes, 1) << std::hex << r.address;
        }
    }
}

TEST_F(SharedRegistersTest, TheDisplayDriverSetsBit8UnderTheRegisterSemaphore) {
    Start();
    // With the board stalled the display driver's 2D ring fills; the next batch stays open and
    // raises the batch-pending signal.
    Board().SetPolicy(board::ExecPolicy::Stalled);
    auto* semaphore = static_cast<PERESOURCE>(Board().RegisterSemaphore());
    ASSERT_TRUE(ExAcquireResourceExclusiveLite(semaphore, TRUE));
    const ULONG contention = semaphore->ContentionCount;
    std::atomic<bool> drawn{true};
    std::thread draw([&] {
        SURFOBJ* screen = Display().PrimarySurface();
        for (int i = 0; i < 12 && drawn; ++i) {
            plat::EngBrush brush;
            plat::InitSolidBrush(brush, static_cast<ULONG>(i));
            RECTL r{i, 0, i + 1, 8};
            POINTL origin{0, 0};
            drawn = Display().BitBlt(screen, nullptr, nullptr, nullptr, nullptr, &r, nullptr,
                                     nullptr, &brush, &origin, 0xF0F0) != FALSE;
        }
    });
    WaitForContention(semaphore, contention);
    EXPECT_FALSE(Board().BatchSignalRaised()) << "no change while the semaphore is held";
    ExReleaseResourceForThreadLite(semaphore, ExGetCurrentResourceThread());
    draw.join();
    EXPECT_TRUE(drawn);
    EXPECT_TRUE(Board().BatchSignalRaised());
    Board().Release();
}

TEST_F(SharedRegistersTest, AnInterruptNotCountedIsAcknowledgedAllTheSame) {
    Start();
    SetUpCapture(64, 16);
    // Field N + 1 is captured after N fields, odd when N is even; so with N even now, the next
    // field to end is followed by an even one, which MR05 shows at its interrupt: not counted.
    if (Board().VideoFields() % 2 == 1) {
        Fields(1);
    }
    StartStream();
    Fields(1);
    WithExtension([](kvxcap::VC_DeviceExtension&, kvxcap::HW_DeviceInfo& hw) {
        ASSERT_EQ(hw.InterruptCount, 0u);
    });
    EXPECT_EQ(Board().InterruptStatus() & kvx::kInterruptCapture, 0) << "acknowledged";
    // So the routine does not run again at every move of the clock until the next field.
    Probe().ClearAccessLog();
    for (int i = 0; i < 100; ++i) {
        plat::ClockAdvance(plat::kTicksPerMicrosecond);
    }
    int statusReads = 0;
    for (const board::AccessRecord& r : Probe().AccessLog()) {
        statusReads +=
            r.kind == board::AccessKind::RegisterRead && r.address == kvx::kRegInterruptStatus;
    }
    EXPECT_EQ(statusReads, 0);
}

} // namespace
} // namespace kvxtest
