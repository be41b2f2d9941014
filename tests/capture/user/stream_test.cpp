// kvxcap32's capture device client and streaming worker on the real kvxcap and the board: the
// set-up through the wrappers, frames delivered by bus master into the client's buffers through
// the worker and its callbacks, a reset with buffers in flight, and the fall-back to kvxcap's own
// frame buffer when the device refuses the client's buffers. Frames are compared with the
// capture engine's test picture for the field their first line names.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "board/capture_engine.h"
#include "capture/user/device.h"
#include "platform/win32/threads.h"
#include "tests/capture/kernel/capture_fixture.h"

namespace kvxtest {
namespace {

using namespace kvxcap32;

struct Seen {
    UINT message;
    LPVIDEOHDR header;
    DWORD flags;
};

std::mutex gLock;
std::vector<Seen> gSeen;

void Callback(HDRVR, UINT message, DWORD_PTR, DWORD_PTR p1, DWORD_PTR) {
    std::lock_guard guard(gLock);
    auto* header = message == MM_DRVM_DATA ? reinterpret_cast<LPVIDEOHDR>(p1) : nullptr;
    gSeen.push_back({message, header, header ? header->dwFlags : 0});
}

class StreamOnBoardTest : public CaptureTest {
protected:
    void SetUp() override {
        CaptureTest::SetUp();
        Start();
        {
            std::lock_guard guard(gLock);
            gSeen.clear();
        }
        // kvxcap admits one open: the fixture's handle goes, kvxcap32 opens the device itself.
        client_.Close();
        scope_ = std::make_unique<plat::ProcessScope>(client_.process);
        device_ = VC_OpenDevice(u"kvxcap", 0);
        ASSERT_NE(device_, nullptr) << "the device kvxcap's DeviceName names";
        surface1_ = Surface(kSurface1Offset, 2 * kWidth * kHeight);
        surface2_ = Surface(kSurface2Offset, 2 * kWidth * kHeight);
        packetA_ = PacketBuffer();
        packetB_ = PacketBuffer();
        const kvx::VC_FormatConfig format = Format(kWidth, kHeight);
        kvx::VC_SourceConfig source{sizeof source, 0, kvx::kStandardNtsc, 0, 0, 0};
        const kvx::VC_VideoPortConfig port = PortConfig(kWidth, kHeight);
        const kvx::VC_VideoPortUpdate update = Program();
        ASSERT_TRUE(VC_ConfigFormat(device_, &format));
        ASSERT_TRUE(VC_ConfigSource(device_, &source));
        ASSERT_TRUE(VC_CreateVideoPort(device_, &port));
        ASSERT_TRUE(VC_UpdateVideoPort(device_, &update));
        ASSERT_TRUE(VC_BusMasterSetup(device_, Address(packetA_), Address(packetB_), kLineBytes,
                                      Address(surface1_), Address(surface2_)));
        callback_ = {reinterpret_cast<DWORD_PTR>(&Callback), DCB_FUNCTION << 16, nullptr, 0};
    }
    void TearDown() override {
        VC_CloseDevice(device_);
        EXPECT_EQ(plat::win32::RunningThreadCount(), 0u);
        scope_.reset();
        CaptureTest::TearDown();
    }
    LPVIDEOHDR NewHeader(DWORD pageOffset = 0) {
        auto* header = reinterpret_cast<LPVIDEOHDR>(ClientAlloc(sizeof(VIDEOHDR)));
        header->lpData = Address(ClientAlloc(kFrameBytes, pageOffset));
        header->dwBufferLength = kFrameBytes;
        return header;
    }
    static std::vector<Seen> Data() {
        std::lock_guard guard(gLock);
        std::vector<Seen> data;
        for (const Seen& s : gSeen) {
            if (s.message == MM_DRVM_DATA) {
                data.push_back(s);
            }
        }
        return data;
    }
    // Moves the clock field by field, giving the worker real time after each, until `count`
    // headers came back or 200 fields passed. A field ending on another thread (a waiting thread
    // lets the clock run) is waited for, so that every move is a field.
    void FieldsUntilData(std::size_t count) {
        for (int n = 0; n < 200 && Data().size() < count; ++n) {
            const std::uint64_t fields = Board().VideoFields();
            Fields(1);
            WaitFor([&] { return Board().VideoFields() != fields; });
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    static void WaitFor(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::yield();
        }
    }
    static const BYTE* Bytes(const VIDEOHDR* header) {
        return reinterpret_cast<const BYTE*>(static_cast<std::uintptr_t>(header->lpData));
    }
    void ExpectPicture(const VIDEOHDR* header) {
        const std::uint32_t field = board::TestPicture::DecodeNumber(Bytes(header));
        const std::vector<BYTE> expected = ExpectedFrame(field, kWidth, kHeight, kLineBytes);
        EXPECT_EQ(std::memcmp(Bytes(header), expected.data(), expected.size()), 0)
            << "field " << field;
    }

    static constexpr DWORD kFrameBytes = 2 * kWidth * kHeight;
    std::unique_ptr<plat::ProcessScope> scope_;
    VC_UserDevice* device_ = nullptr;
    VC_StreamCallback callback_{};
};

TEST_F(StreamOnBoardTest, FramesArriveThroughTheWorkerIntoTheClientsBuffers) {
    ASSERT_TRUE(VC_StreamInit(device_, &callback_, 33333));
    std::vector<LPVIDEOHDR> headers;
    for (int i = 0; i < 4; ++i) {
        headers.push_back(NewHeader());
        EXPECT_EQ(VC_StreamAddBuffer(device_, headers.back()), 1u);
    }
    ASSERT_EQ(VC_StreamStart(device_), TRUE);
    FieldsUntilData(4);
    const std::vector<Seen> data = Data();
    ASSERT_EQ(data.size(), 4u);
    // Each buffer once (two in flight may come back in either order when both complete before
    // the worker looks), filled.
    std::vector<LPVIDEOHDR> returned;
    for (const Seen& s : data) {
        returned.push_back(s.header);
        EXPECT_EQ(s.flags, VHDR_DONE | VHDR_KEYFRAME);
        EXPECT_EQ(s.header->dwBytesUsed, kFrameBytes);
        ExpectPicture(s.header);
    }
    std::sort(returned.begin(), returned.end());
    std::sort(headers.begin(), headers.end());
    EXPECT_EQ(returned, headers);
    MMTIME time{};
    EXPECT_TRUE(VC_GetStreamPos(device_, &time));
    EXPECT_GT(time.u.ms, 0u);
    EXPECT_EQ(VC_StreamStop(device_), TRUE);
    EXPECT_TRUE(VC_StreamFini(device_));
    std::lock_guard guard(gLock);
    EXPECT_EQ(gSeen.front().message, MM_DRVM_OPEN);
    EXPECT_EQ(gSeen.back().message, MM_DRVM_CLOSE);
}

TEST_F(StreamOnBoardTest, AResetHandsBackBuffersInFlightAndQueued) {
    ASSERT_TRUE(VC_StreamInit(device_, &callback_, 33333));
    std::vector<LPVIDEOHDR> h = {NewHeader(), NewHeader(), NewHeader()};
    std::sort(h.begin(), h.end());
    for (LPVIDEOHDR header : h) {
        VC_StreamAddBuffer(device_, header);
    }
    ASSERT_EQ(VC_StreamStart(device_), TRUE);
    EXPECT_EQ(VC_StreamReset(device_), TRUE);
    // Every buffer comes back once: filled when a field ended meanwhile (a waiting thread lets
    // the clock run), else only marked done.
    const std::vector<Seen> data = Data();
    ASSERT_EQ(data.size(), 3u);
    std::vector<LPVIDEOHDR> returned;
    for (const Seen& s : data) {
        returned.push_back(s.header);
        EXPECT_TRUE(s.flags == VHDR_DONE || s.flags == (VHDR_DONE | VHDR_KEYFRAME)) << s.flags;
    }
    std::sort(returned.begin(), returned.end());
    EXPECT_EQ(returned, (std::vector<LPVIDEOHDR>{h[0], h[1], h[2]}));
    EXPECT_EQ(device_->dwInFlight, 0u);
    // Started again, the stream fills buffers added after the reset.
    const LPVIDEOHDR next = NewHeader();
    VC_StreamAddBuffer(device_, next);
    ASSERT_EQ(VC_StreamStart(device_), TRUE);
    FieldsUntilData(4);
    ASSERT_EQ(Data().size(), 4u);
    EXPECT_EQ(Data()[3].header, next);
    EXPECT_EQ(Data()[3].flags, VHDR_DONE | VHDR_KEYFRAME);
    EXPECT_TRUE(VC_StreamFini(device_));
}

TEST_F(StreamOnBoardTest, RefusedBuffersAreFilledFromTheDevicesFrameBuffer) {
    // kvxcap's packets copy 2-byte pixels: a buffer at an odd address is refused as a bus-master
    // target, but the processor's partial copy fills it.
    ASSERT_TRUE(VC_StreamInit(device_, &callback_, 33333));
    const LPVIDEOHDR odd = NewHeader(1);
    VC_StreamAddBuffer(device_, odd);
    ASSERT_EQ(VC_StreamStart(device_), TRUE);
    EXPECT_EQ(device_->bSystemBufferMode, 1u);
    FieldsUntilData(1);
    ASSERT_EQ(Data().size(), 1u);
    EXPECT_EQ(Data()[0].header, odd);
    EXPECT_EQ(Data()[0].flags, VHDR_DONE | VHDR_KEYFRAME);
    EXPECT_EQ(odd->dwBytesUsed, kFrameBytes);
    ExpectPicture(odd);
    EXPECT_TRUE(VC_StreamFini(device_));
}

} // namespace
} // namespace kvxtest
