// The video port's programming as the MR and XR registers see it (the probe's log of the 16-bit
// index/data writes in the register window), the sync waits, the surfaces a client may name and
// the geometry the port may write, and the frame copied by the processor from capture view 1.
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "platform/kernel/clock.h"
#include "tests/capture/kernel/capture_fixture.h"

namespace kvxtest {
namespace {

// The writes of an indexed bank in order: (index, value) of every 16-bit write to its index
// offset in the register window.
std::vector<std::pair<int, int>> IndexedWrites(const board::BoardProbe& probe, ULONG indexOffset) {
    std::vector<std::pair<int, int>> writes;
    for (const board::AccessRecord& r : probe.AccessLog()) {
        if (r.kind == board::AccessKind::RegisterWrite && r.address == indexOffset &&
            r.bytes == 2) {
            writes.emplace_back(r.value & 0xFF, (r.value >> 8) & 0xFF);
        }
    }
    return writes;
}

class VideoPortTest : public CaptureTest {
protected:
    void SetUp() override {
        CaptureTest::SetUp();
        Start();
        surface1_ = Surface(kSurface1Offset, kLineBytes * kHeight);
        surface2_ = Surface(kSurface2Offset, kLineBytes * kHeight);
        ASSERT_TRUE(Call(kvx::IOCTL_VC_CREATE_VIDEO_PORT, PortConfig(kWidth, kHeight)).ok);
        Probe().ClearAccessLog();
    }

    // The last value written to each MR register by the request.
    std::map<int, int> Mr() {
        std::map<int, int> last;
        for (const auto& [index, value] : IndexedWrites(Probe(), kvx::kRegMrIndex))
            last[index] = value;
        return last;
    }
    static std::uint32_t Address24(const std::map<int, int>& mr, int first) {
        return mr.at(first) | mr.at(first + 1) << 8 | mr.at(first + 2) << 16;
    }
    Reply Update(const kvx::VC_VideoPortUpdate& update) {
        Probe().ClearAccessLog();
        return Call(kvx::IOCTL_VC_UPDATE_VIDEO_PORT, update);
    }
    bool Running() {
        bool running = false;
        WithExtension([&](kvxcap::VC_DeviceExtension&, kvxcap::HW_DeviceInfo& hw) {
            running = hw.VideoPortRunning != 0;
        });
        return running;
    }
};

TEST_F(VideoPortTest, AWholeWindowOf640PixelsOnTwoSurfaces) {
    ASSERT_TRUE(Update(Program()).ok);
    const std::map<int, int> mr = Mr();
    EXPECT_EQ(mr.at(kvx::kMrRight), 0x7F) << "right 639";
    EXPECT_EQ(mr.at(kvx::kMrRight + 1), 2);
    EXPECT_EQ(mr.at(kvx::kMrLeft), 0);
    EXPECT_EQ(mr.at(kvx::kMrLeft + 1), 0);
    EXPECT_EQ(mr.at(kvx::kMrBottom) | mr.at(kvx::kMrBottom + 1) << 8, 479);
    EXPECT_EQ(mr.at(kvx::kMrTop) | mr.at(kvx::kMrTop + 1) << 8, 0);
    EXPECT_EQ(mr.at(kvx::kMrPitch), 159) << "(1,280 + 7) / 8 - 1";
    EXPECT_EQ(Address24(mr, kvx::kMrAddress1), kSurface1Offset);
    EXPECT_EQ(Address24(mr, kvx::kMrAddress2), kSurface2Offset);
    EXPECT_EQ(Address24(mr, kvx::kMrAddress2Copy), kSurface2Offset);
    EXPECT_EQ(mr.at(kvx::kMrAddress2High), 0);
    EXPECT_EQ(mr.at(kvx::kMrScaleH), 0);
    EXPECT_EQ(mr.at(kvx::kMrScaleV), 0);
    EXPECT_EQ(mr.at(kvx::kMrMirror), 0);
    EXPECT_EQ(mr.at(kvx::kMrVideoStatus), 0x80) << "YUY2 on a 16-bit port";
    EXPECT_EQ(mr.at(kvx::kMrPortWidth) & kvx::kMrPort8Bit, 0);
    EXPECT_EQ(mr.at(kvx::kMrInputFormat), kvx::kMrInputOn);
    // The engine goes off first and on last; the XR bits are set on the way.
    const auto writes = IndexedWrites(Probe(), kvx::kRegMrIndex);
    ASSERT_FALSE(writes.empty());
    EXPECT_EQ(writes.front(), std::make_pair(int{kvx::kMrEngineControl}, 0));
    EXPECT_EQ(writes.back(), std::make_pair(int{kvx::kMrEngineControl}, int{kvx::kMrEngineOn}));
    const auto xr = IndexedWrites(Probe(), kvx::kRegXrIndex);
    ASSERT_EQ(xr.size(), 2u);
    EXPECT_EQ(xr[0].first, kvx::kExtVideoPortPins);
    EXPECT_EQ(xr[0].second & 3, 3);
    EXPECT_EQ(xr[1].first, kvx::kExtVideoPortClock);
    EXPECT_EQ(xr[1].second & 0x60, 0x60);
    EXPECT_TRUE(Running());
    // The port writes from the next field on.
    const std::uint64_t written = Board().CaptureFieldsWritten();
    Fields(2);
    EXPECT_EQ(Board().CaptureFieldsWritten(), written + 2);
    // Only the interrupt routine, which cannot wait for it, reaches a pair without the register
    // semaphore.
    for (const board::PairAccessRecord& r : Probe().UnguardedPairAccesses()) {
        EXPECT_GT(r.irql, DISPATCH_LEVEL) << "port 0x" << std::hex << r.indexPort;
    }
}

TEST_F(VideoPortTest, WindowScaleMirrorAndSurfaceCases) {
    struct Case {
        const char* what;
        std::uint32_t flags;
        std::int32_t cropLeft, cropTop;
        std::uint32_t cropRight, cropBottom, outWidth, outHeight, x, y;
        bool surface2;
        // Expected: right, left, bottom, top, MR16, MR17, MR03, MR04, address 1 - surface 1.
        int right, left, bottom, top, scaleH, scaleV, mr03, mr04;
        std::uint32_t start;
    };
    constexpr std::uint32_t kMirrorBoth = 3u << kvx::kUpdateMirrorShift;
    const Case cases[] = {
        // Crop right 101 and left 100 meet at 100: right moves to 101, two columns.
        {"crop 100 to 101",
         kvx::kUpdateCrop,
         100,
         0,
         101,
         480,
         0,
         0,
         0,
         0,
         true,
         101,
         100,
         479,
         0,
         0,
         0,
         1,
         0,
         0},
        // 640 columns to 320: (320 x 256 + 320) / 640.
        {"640 scaled to 320",
         kvx::kUpdateScale,
         0,
         0,
         0,
         0,
         320,
         480,
         0,
         0,
         true,
         639,
         0,
         479,
         0,
         128,
         0,
         0x11,
         0,
         0},
        // Mirror both with u = 320, v = 240, 160 pitch units: 638 + 239 x 160 x 8.
        {"mirror both",
         kvx::kUpdateScale | kMirrorBoth,
         0,
         0,
         0,
         0,
         320,
         240,
         0,
         0,
         true,
         639,
         0,
         479,
         0,
         128,
         128,
         0x31,
         3,
         638 + 239 * 160 * 8},
        // Surface 2 of 0: address 2 is address 1.
        {"no surface 2", 0, 0, 0, 0, 0, 0, 0, 0, 0, false, 639, 0, 479, 0, 0, 0, 1, 0, 0},
        // A start at line 10, pixel 4: 10 lines of 1,280 bytes and 8 bytes.
        {"start at (4, 10)",
         kvx::kUpdateCrop,
         0,
         0,
         640,
         400,
         0,
         0,
         4,
         10,
         true,
         639,
         0,
         399,
         0,
         0,
         0,
         1,
         0,
         10 * 1280 + 8},
    };
    for (const Case& c : cases) {
        kvx::VC_VideoPortUpdate u = Program();
        u.dwFlags = c.flags;
        u.lCropLeft = c.cropLeft;
        u.lCropTop = c.cropTop;
        u.dwCropRight = c.cropRight;
        u.dwCropBottom = c.cropBottom;
        u.dwOutputWidth = c.outWidth;
        u.dwOutputHeight = c.outHeight;
        u.dwX = c.x;
        u.dwY = c.y;
        if (!c.surface2)
            u.dwSurface2 = 0;
        const Reply reply = Update(u);
        ASSERT_TRUE(reply.ok) << c.what << ": " << reply.error;
        const std::map<int, int> mr = Mr();
        EXPECT_EQ(mr.at(kvx::kMrRight) | mr.at(kvx::kMrRight + 1) << 8, c.right) << c.what;
        EXPECT_EQ(mr.at(kvx::kMrLeft) | mr.at(kvx::kMrLeft + 1) << 8, c.left) << c.what;
        EXPECT_EQ(mr.at(kvx::kMrBottom) | mr.at(kvx::kMrBottom + 1) << 8, c.bottom) << c.what;
        EXPECT_EQ(mr.at(kvx::kMrTop) | mr.at(kvx::kMrTop + 1) << 8, c.top) << c.what;
        EXPECT_EQ(mr.at(kvx::kMrScaleH), c.scaleH) << c.what;
        EXPECT_EQ(mr.at(kvx::kMrScaleV), c.scaleV) << c.what;
        EXPECT_EQ(mr.at(kvx::kMrEngineControl), c.mr03) << c.what;
        EXPECT_EQ(mr.at(kvx::kMrMirror), c.mr04) << c.what;
        EXPECT_EQ(Address24(mr, kvx::kMrAddress1), kSurface1Offset + c.start) << c.what;
        const std::uint32_t second = (c.surface2 ? kSurface2Offset : kSurface1Offset) + c.start;
        EXPECT_EQ(Address24(mr, kvx::kMrAddress2), second) << c.what;
        EXPECT_EQ(Address24(mr, kvx::kMrAddress2Copy), second) << c.what;
        // The chip writes what was programmed, inside the surface.
        Fields(2);
        EXPECT_EQ(Board().CaptureFieldsRefused(), 0u) << c.what;
    }
    // Horizontal mirroring inverts MR05 bit 6.
    kvx::VC_VideoPortUpdate mirrored = Program();
    mirrored.dwFlags = 1u << kvx::kUpdateMirrorShift;
    ASSERT_TRUE(Update(mirrored).ok);
    EXPECT_EQ(Mr().at(kvx::kMrVideoStatus), 0xC0);
}

TEST_F(VideoPortTest, StopEmptiesTheWindowAndAStoppedPortDoesNotWaitForSync) {
    ASSERT_TRUE(Update(Program()).ok);
    kvx::VC_VideoPortUpdate stop{};
    stop.dwCommand = kvx::kPortStop;
    ASSERT_TRUE(Update(stop).ok);
    const auto writes = IndexedWrites(Probe(), kvx::kRegMrIndex);
    const std::vector<std::pair<int, int>> window = {
        {kvx::kMrRight, 0},  {kvx::kMrRight + 1, 0},  {kvx::kMrLeft, 0}, {kvx::kMrLeft + 1, 0},
        {kvx::kMrBottom, 1}, {kvx::kMrBottom + 1, 0}, {kvx::kMrTop, 1},  {kvx::kMrTop + 1, 0}};
    ASSERT_GE(writes.size(), window.size());
    EXPECT_EQ(std::vector(writes.end() - window.size(), writes.end()), window);
    EXPECT_EQ(writes.front(), std::make_pair(int{kvx::kMrEngineControl}, 0)) << "engine off";
    EXPECT_FALSE(Running());
    EXPECT_FALSE(Board().CaptureProgramming().running);
    // The port is stopped: the sync wait of a second stop fails at once instead of polling.
    const plat::ClockTime before = plat::ClockNow();
    ASSERT_TRUE(Update(stop).ok);
    EXPECT_EQ(plat::ClockNow(), before);
}

TEST_F(VideoPortTest, WhatCannotBeProgrammedWritesNothing) {
    BYTE* ram = ClientAlloc(kLineBytes * kHeight);
    BYTE* foreign = Board().Vram() + (10u << 20); // not the client's
    struct Case {
        const char* what;
        kvx::VC_VideoPortUpdate update;
        DWORD error;
    };
    auto with = [&](auto change) {
        kvx::VC_VideoPortUpdate u = Program();
        change(u);
        return u;
    };
    const Case cases[] = {
        {"command 4", with([](auto& u) { u.dwCommand = 4; }), ERROR_BAD_CONFIGURATION},
        {"field mode 1 with the field flag", with([](auto& u) {
             u.dwFlags = kvx::kUpdateFieldMode;
             u.dwFieldMode = 1;
         }),
         ERROR_BAD_CONFIGURATION},
        {"a surface of another's", with([&](auto& u) { u.dwSurface1 = Address(foreign); }),
         ERROR_NOACCESS},
        {"a surface in process memory", with([&](auto& u) { u.dwSurface2 = Address(ram); }),
         ERROR_BAD_CONFIGURATION},
        {"no surface 1", with([](auto& u) { u.dwSurface1 = 0; }), ERROR_BAD_CONFIGURATION},
        {"a start that pushes the window past the view", with([](auto& u) { u.dwY = 1; }),
         ERROR_BAD_CONFIGURATION},
        {"double height past the view", with([](auto& u) { u.dwFlags = kvx::kUpdateDoubleHeight; }),
         ERROR_BAD_CONFIGURATION},
        {"mirrored past the view", with([](auto& u) {
             u.dwFlags = kvx::kUpdateScale | (1u << kvx::kUpdateMirrorShift);
             u.dwOutputWidth = 700;
             u.dwOutputHeight = 480;
         }),
         ERROR_BAD_CONFIGURATION},
    };
    for (const Case& c : cases) {
        const Reply reply = Update(c.update);
        EXPECT_EQ(reply.error, c.error) << c.what;
        EXPECT_TRUE(IndexedWrites(Probe(), kvx::kRegMrIndex).empty()) << c.what;
        EXPECT_FALSE(Running()) << c.what;
    }
    // A port wider than the pitch register can hold is refused too.
    ASSERT_TRUE(Call(kvx::IOCTL_VC_CREATE_VIDEO_PORT, PortConfig(1100, 100)).ok);
    Surface(9u << 20, 1100 * 100 * 2);
    kvx::VC_VideoPortUpdate wide = Program();
    wide.dwSurface1 = Address(Board().Vram() + (9u << 20));
    wide.dwSurface2 = 0;
    EXPECT_EQ(Update(wide).error, ERROR_BAD_CONFIGURATION);
    EXPECT_EQ(Board().CaptureFieldsRefused(), 0u);
}

// ---- a frame by processor
// ------------------------------------------------------------------------

TEST_F(VideoPortTest, AFrameIsCopiedFromViewOneAndOnlyInsideIt) {
    ASSERT_TRUE(Update(Program()).ok);
    ASSERT_TRUE(Call(kvx::IOCTL_VC_CONFIG_FORMAT, Format(kWidth, kHeight)).ok);
    Fields(3);
    const std::uint32_t bytes = kLineBytes * kHeight;
    BYTE* data = ClientAlloc(bytes);
    const Reply reply = Call(kvx::IOCTL_VC_FRAME, Header(data, bytes), sizeof(kvx::VIDEOHDR));
    ASSERT_TRUE(reply.ok) << reply.error;
    kvx::VIDEOHDR out;
    std::memcpy(&out, reply.out.data(), sizeof out);
    EXPECT_EQ(out.dwBytesUsed, bytes);
    const std::uint32_t field = board::TestPicture::DecodeNumber(data);
    EXPECT_EQ(field % 2, 1u) << "surface 1 holds the odd fields";
    const std::vector<BYTE> expected = ExpectedFrame(field, kWidth, kHeight, kLineBytes);
    EXPECT_EQ(std::memcmp(data, expected.data(), bytes), 0);

    // A buffer at an odd address takes the same frame, byte for byte.
    BYTE* odd = ClientAlloc(bytes, 1);
    ASSERT_TRUE(Call(kvx::IOCTL_VC_FRAME, Header(odd, bytes), sizeof(kvx::VIDEOHDR)).ok);
    EXPECT_EQ(std::memcmp(odd, expected.data(), bytes), 0);

    // A format taller than the port would read past view 1: nothing is copied.
    ASSERT_TRUE(Call(kvx::IOCTL_VC_CONFIG_FORMAT, Format(kWidth, kHeight + 1)).ok);
    BYTE* tall = ClientAlloc(bytes + kLineBytes);
    EXPECT_EQ(
        Call(kvx::IOCTL_VC_FRAME, Header(tall, bytes + kLineBytes), sizeof(kvx::VIDEOHDR)).error,
        ERROR_OPERATION_ABORTED);
    EXPECT_EQ(tall[0], 0);
    // Before any video port the view is missing.
    ASSERT_TRUE(Call(kvx::IOCTL_VC_CREATE_VIDEO_PORT, PortConfig(kWidth, kHeight)).ok);
    ASSERT_TRUE(Call(kvx::IOCTL_VC_CONFIG_FORMAT, Format(kWidth, kHeight)).ok);
    EXPECT_EQ(Call(kvx::IOCTL_VC_FRAME, Header(data, bytes), sizeof(kvx::VIDEOHDR)).error,
              ERROR_OPERATION_ABORTED);
}

} // namespace
} // namespace kvxtest
