// kvxcap's control codes from a standard user's process: the stream states, one open at a time,
// the size checks of the records, the system buffer with its partial copies, skip reports,
// cancellation, the reset, the parked request on every path that ends it, and the handle's
// clean-up and last close.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "platform/kernel/system.h"
#include "platform/ntddk/iomanager.h"
#include "tests/capture/kernel/capture_fixture.h"

namespace kvxtest {
namespace {

constexpr DWORD kHeader = sizeof(kvx::VIDEOHDR);

class RequestsTest : public CaptureTest {
protected:
    ULONG State() {
        ULONG state = 0;
        WithExtension(
            [&](kvxcap::VC_DeviceExtension& e, kvxcap::HW_DeviceInfo&) { state = e.StreamState; });
        return state;
    }
    ULONG Skips() {
        ULONG skips = 0;
        WithExtension(
            [&](kvxcap::VC_DeviceExtension& e, kvxcap::HW_DeviceInfo&) { skips = e.SkipCount; });
        return skips;
    }
};

TEST_F(RequestsTest, TheStreamStatesFollowTheirRequests) {
    Start();
    SetUpCapture(64, 16);
    struct Step {
        DWORD code;
        DWORD error; // 0: succeeds
        ULONG state; // afterwards
    };
    // From the state table: START needs 1, STOP and RESET need 1 or 2, FINI refuses 2.
    const Step steps[] = {
        {kvx::IOCTL_VC_STREAM_START, ERROR_BAD_COMMAND, 0},
        {kvx::IOCTL_VC_STREAM_STOP, ERROR_BAD_COMMAND, 0},
        {kvx::IOCTL_VC_STREAM_RESET, ERROR_BAD_COMMAND, 0},
        {kvx::IOCTL_VC_STREAM_FINI, 0, 0},
        {kvx::IOCTL_VC_STREAM_INIT, 0, 1},
        {kvx::IOCTL_VC_STREAM_RESET, 0, 1},
        {kvx::IOCTL_VC_STREAM_START, 0, 2},
        {kvx::IOCTL_VC_STREAM_START, ERROR_BAD_COMMAND, 2},
        {kvx::IOCTL_VC_STREAM_FINI, ERROR_BUSY, 2},
        {kvx::IOCTL_VC_STREAM_RESET, 0, 1},
        {kvx::IOCTL_VC_STREAM_START, 0, 2},
        {kvx::IOCTL_VC_STREAM_STOP, 0, 1},
        {kvx::IOCTL_VC_STREAM_STOP, 0, 1},
        {kvx::IOCTL_VC_STREAM_FINI, 0, 0},
    };
    for (const Step& s : steps) {
        const Reply reply =
            s.code == kvx::IOCTL_VC_STREAM_INIT ? Call(s.code, std::uint32_t{33333}) : Call(s.code);
        EXPECT_EQ(reply.ok != FALSE, s.error == 0) << std::hex << s.code;
        EXPECT_EQ(reply.error, s.error) << std::hex << s.code;
        EXPECT_EQ(State(), s.state) << std::hex << s.code;
    }
    // Streaming enables the capture interrupt, stopping disables it.
    ASSERT_TRUE(Call(kvx::IOCTL_VC_STREAM_INIT, std::uint32_t{33333}).ok);
    ASSERT_TRUE(Call(kvx::IOCTL_VC_STREAM_START).ok);
    EXPECT_EQ(Board().Register(kvx::kRegInterruptEnable) & kvx::kInterruptCapture,
              kvx::kInterruptCapture);
    EXPECT_EQ(Board().Register(kvx::kRegInterruptMask) & kvx::kInterruptCapture, 0u);
    ASSERT_TRUE(Call(kvx::IOCTL_VC_STREAM_STOP).ok);
    EXPECT_EQ(Board().Register(kvx::kRegInterruptEnable) & kvx::kInterruptCapture, 0u);

    // Without a format, INIT fails but the state is 1 all the same.
    ASSERT_TRUE(Call(kvx::IOCTL_VC_STREAM_FINI).ok);
    WithExtension(
        [](kvxcap::VC_DeviceExtension&, kvxcap::HW_DeviceInfo& hw) { hw.FormatType = 0; });
    const Reply init = Call(kvx::IOCTL_VC_STREAM_INIT, std::uint32_t{33333});
    EXPECT_EQ(init.error, ERROR_INTERNAL_ERROR);
    EXPECT_EQ(State(), 1u);
}

TEST_F(RequestsTest, ASecondOpenIsBusyAndTheFirstGoesOn) {
    Start();
    Client second = OpenClient(u"VidCap0", false, true);
    EXPECT_EQ(second.handle, INVALID_HANDLE_VALUE);
    {
        plat::ProcessScope scope(second.process);
        EXPECT_EQ(GetLastError(), ERROR_BUSY);
    }
    const Reply type = Call(kvx::IOCTL_VC_GET_BUS_TYPE, nullptr, 0, 4);
    ASSERT_TRUE(type.ok);
    EXPECT_EQ(type.bytes, 4u);
    EXPECT_EQ(type.out[0], 0) << "DMA mode 0";
    ASSERT_TRUE(client_.Close());
    plat::IoRunDeferredWork();
    Client third = OpenClient(u"VidCap0", false, true);
    EXPECT_NE(third.handle, INVALID_HANDLE_VALUE) << "open again after the last close";
}

TEST_F(RequestsTest, RecordSizesAreCheckedBeforeAnythingIsDone) {
    Start();
    SetUpCapture(64, 16);
    const std::uint32_t frame = 2 * 64 * 16;
    BYTE* data = ClientAlloc(frame);
    struct Case {
        const char* what;
        DWORD code;
        std::vector<std::uint32_t> in;
        DWORD outBytes;
        DWORD error;
    };
    const std::vector<std::uint32_t> rect(4, 0);
    auto rects = [&](std::uint32_t count, std::size_t words) {
        std::vector<std::uint32_t> in(words, 0);
        in[0] = count;
        return in;
    };
    auto header = [&](std::uint32_t bytes) {
        const kvx::VIDEOHDR h = Header(data, bytes);
        std::vector<std::uint32_t> in(10);
        std::memcpy(in.data(), &h, sizeof h);
        return in;
    };
    const Case cases[] = {
        {"one rectangle in 20 bytes", kvx::IOCTL_VC_SET_OVERLAY_RECTS, rects(1, 5), 0, 0},
        {"three rectangles need 52 bytes", kvx::IOCTL_VC_SET_OVERLAY_RECTS, rects(3, 12), 0,
         ERROR_INSUFFICIENT_BUFFER},
        {"three rectangles in 52 bytes", kvx::IOCTL_VC_SET_OVERLAY_RECTS, rects(3, 13), 0, 0},
        {"a count whose size wraps 32 bits", kvx::IOCTL_VC_SET_OVERLAY_RECTS, rects(0x10000000, 5),
         0, ERROR_INSUFFICIENT_BUFFER},
        {"a rectangle of 16 bytes", kvx::IOCTL_VC_SET_OVERLAY_OFFSET, rect, 0, 0},
        {"a format whose size word claims more than arrived",
         kvx::IOCTL_VC_CONFIG_FORMAT,
         {36, 4, 64, 16},
         0,
         ERROR_INSUFFICIENT_BUFFER},
        {"a format of the wrong size",
         kvx::IOCTL_VC_CONFIG_FORMAT,
         {16, 4, 64, 16},
         0,
         ERROR_BAD_CONFIGURATION},
        {"a buffer one byte short", kvx::IOCTL_VC_ADD_BUFFER, header(frame - 1), kHeader,
         ERROR_INSUFFICIENT_BUFFER},
        {"a buffer header short of its 40 bytes", kvx::IOCTL_VC_ADD_BUFFER, rects(0, 9), kHeader,
         ERROR_INSUFFICIENT_BUFFER},
        {"a frame without room for the reply", kvx::IOCTL_VC_FRAME, header(frame), 39,
         ERROR_INSUFFICIENT_BUFFER},
        {"a display record of the wrong size",
         kvx::IOCTL_VC_CONFIG_DISPLAY,
         {28, 0, 0, 0, 0, 0, 0},
         0,
         ERROR_BAD_CONFIGURATION},
        {"an unknown code", kvx::CaptureCode(0x21F), {}, 0, ERROR_INVALID_FUNCTION},
    };
    for (const Case& c : cases) {
        const Reply reply =
            Call(c.code, c.in.data(), static_cast<DWORD>(c.in.size() * 4), c.outBytes);
        EXPECT_EQ(reply.error, c.error) << c.what;
    }
    // The format set up before is untouched by the refused ones.
    WithExtension([](kvxcap::VC_DeviceExtension& e, kvxcap::HW_DeviceInfo& hw) {
        EXPECT_EQ(hw.Width, 64u);
        EXPECT_EQ(e.ImageSize, 2 * 64 * 16);
    });
}

TEST_F(RequestsTest, BuffersArePlainBytesOfTheCallersOwn) {
    Start();
    SetUpCapture(64, 16);
    const std::uint32_t frame = 2 * 64 * 16;
    // Another process's memory, or memory the caller may only read, cannot take a frame.
    const plat::ProcessId other = plat::CreateProcess(false);
    processes_.push_back(other);
    BYTE* foreign;
    {
        plat::ProcessScope scope(other);
        foreign = static_cast<BYTE*>(plat::ProcessVirtualAlloc(frame));
    }
    BYTE* readOnly;
    {
        plat::ProcessScope scope(client_.process);
        readOnly = static_cast<BYTE*>(plat::ProcessVirtualAlloc(frame, false));
    }
    // Each is refused at once: none is queued.
    auto refused = [&](const kvx::VIDEOHDR& header, DWORD code = kvx::IOCTL_VC_ADD_BUFFER) {
        auto request = Send(code, header, kHeader);
        EXPECT_FALSE(request->Pending());
        if (request->Pending()) {
            request->Cancel();
        }
        return request->Result().error;
    };
    EXPECT_EQ(refused(Header(foreign, frame)), ERROR_NOACCESS);
    EXPECT_EQ(refused(Header(readOnly, frame)), ERROR_NOACCESS);
    EXPECT_EQ(refused(Header(foreign, frame), kvx::IOCTL_VC_FRAME), ERROR_NOACCESS);
    // Video memory the caller was not given is not its buffer either.
    EXPECT_EQ(refused(Header(Board().Vram() + (10u << 20), frame)), ERROR_NOACCESS);
    // The chip copies 2-byte pixels: a buffer at an odd address is refused.
    BYTE* data = ClientAlloc(frame + 2);
    EXPECT_EQ(refused(Header(data + 1, frame)), ERROR_NOACCESS);
    // A palette format's image is a byte a pixel, but the copy writes two.
    ASSERT_TRUE(Call(kvx::IOCTL_VC_CONFIG_FORMAT, Format(64, 16, kvx::kFormatPalette8)).ok);
    EXPECT_EQ(Call(kvx::IOCTL_VC_ADD_BUFFER, Header(data, 64 * 16), kHeader).error,
              ERROR_INSUFFICIENT_BUFFER);
}

// ---- the system buffer ------------------------------------------------------------------------

TEST_F(RequestsTest, TheSystemBufferTakesOneFrameAtATimeAndHandsOutPieces) {
    Start();
    SetUpCapture(64, 16);
    const std::uint32_t frame = 2 * 64 * 16;
    StartStream(16666);
    auto first = Send(kvx::IOCTL_VC_CAP_TO_SYSBUF, nullptr, 0, 0);
    ASSERT_TRUE(first->Pending());
    Fields(2);
    ASSERT_FALSE(first->Pending());
    ASSERT_TRUE(first->Result().ok);
    // The frame is unread: a second capture into the system buffer fails.
    EXPECT_EQ(Call(kvx::IOCTL_VC_CAP_TO_SYSBUF).error, ERROR_INTERNAL_ERROR);

    // The whole frame first: the field's test picture.
    BYTE* data = ClientAlloc(frame);
    kvx::VIDEOHDR whole = Header(data, frame);
    whole.dwReserved[1] = frame;
    ASSERT_TRUE(Call(kvx::IOCTL_VC_PARTIAL_CAPTURE, whole, kHeader).ok);
    const std::vector<BYTE> picture =
        ExpectedFrame(board::TestPicture::DecodeNumber(data), 64, 16, 128);
    ASSERT_EQ(std::memcmp(data, picture.data(), frame), 0);

    struct Piece {
        const char* what;
        std::uint32_t offset, count;
        std::uint32_t copied; // bytes from `offset` on
    };
    // Offsets and counts are unsigned: a piece beyond the image copies nothing.
    const Piece pieces[] = {
        {"bytes 1000 to 1499", 1000, 500, 500},
        {"capped at the image", frame - 10, 500, 10},
        {"an offset beyond the image", frame + 1, 16, 0},
        {"a huge offset", 0xFFFFFF00, 0x200, 0},
        {"a huge count", 0, 0xFFFFFFFF, frame},
    };
    for (const Piece& p : pieces) {
        std::memset(data, 0x5A, frame);
        kvx::VIDEOHDR h = Header(data, frame);
        h.dwReserved[0] = p.offset;
        h.dwReserved[1] = p.count;
        const Reply reply = Call(kvx::IOCTL_VC_PARTIAL_CAPTURE, h, kHeader);
        ASSERT_TRUE(reply.ok) << p.what << ": " << reply.error;
        kvx::VIDEOHDR out;
        std::memcpy(&out, reply.out.data(), sizeof out);
        EXPECT_EQ(out.dwBytesUsed, frame) << p.what;
        std::vector<BYTE> expected(frame, 0x5A);
        if (p.copied != 0) {
            std::copy_n(picture.begin() + p.offset, p.copied, expected.begin() + p.offset);
        }
        EXPECT_EQ(std::memcmp(data, expected.data(), frame), 0) << p.what;
    }

    ASSERT_TRUE(Call(kvx::IOCTL_VC_FREE_PARTIAL).ok);
    auto second = Send(kvx::IOCTL_VC_CAP_TO_SYSBUF, nullptr, 0, 0);
    Fields(2);
    EXPECT_TRUE(second->Result(true).ok) << "the next frame after the free";
    // Without a full system buffer there is no piece to hand out.
    ASSERT_TRUE(Call(kvx::IOCTL_VC_FREE_PARTIAL).ok);
    EXPECT_EQ(Call(kvx::IOCTL_VC_PARTIAL_CAPTURE, whole, kHeader).error, ERROR_INTERNAL_ERROR);
}

TEST_F(RequestsTest, TheSystemBufferHoldsWhatTheCopyWritesAndIsFullOnlyWithAFrame) {
    Start();
    SetUpCapture(64, 16);
    // A palette image is a byte a pixel, the chip's copy two: the buffer holds the copy.
    ASSERT_TRUE(Call(kvx::IOCTL_VC_CONFIG_FORMAT, Format(64, 16, kvx::kFormatPalette8)).ok);
    StartStream(16666);
    const ULONG tag = plat::MakeTag('D', 'd', 'k', ' ');
    const SIZE_T before = plat::PoolOutstanding(tag).bytes;
    // A frame the chip does not take (the display driver's batch is parked) fills nothing.
    Board().Shared()->ParkedEntry.ulHeader = kvx::kRingEntryChip;
    auto capture = Send(kvx::IOCTL_VC_CAP_TO_SYSBUF, nullptr, 0, 0);
    EXPECT_EQ(plat::PoolOutstanding(tag).bytes - before, 2u * 64 * 16);
    Fields(3);
    EXPECT_TRUE(capture->Pending());
    BYTE* data = ClientAlloc(64 * 16);
    kvx::VIDEOHDR h = Header(data, 64 * 16);
    h.dwReserved[1] = 64 * 16;
    EXPECT_EQ(Call(kvx::IOCTL_VC_PARTIAL_CAPTURE, h, kHeader).error, ERROR_INTERNAL_ERROR)
        << "no frame in the buffer yet";
    Board().Shared()->ParkedEntry.ulHeader = 0;
    Fields(1);
    ASSERT_TRUE(capture->Result(true).ok);
    ASSERT_TRUE(Call(kvx::IOCTL_VC_PARTIAL_CAPTURE, h, kHeader).ok);
    // The piece is the image's first 1,024 bytes of the 2-byte pixels the chip copied.
    const std::vector<BYTE> expected =
        ExpectedFrame(board::TestPicture::DecodeNumber(data), 64, 16, 128);
    EXPECT_EQ(std::memcmp(data, expected.data(), 64 * 16), 0);
}

// ---- skips, cancellation, reset
// --------------------------------------------------------------------

TEST_F(RequestsTest, FramesWithoutABufferAreReportedAsSkips) {
    Start();
    SetUpCapture(64, 16);
    StartStream(16666);
    auto report = Send(kvx::IOCTL_VC_WAIT_ERROR, nullptr, 0, 4);
    ASSERT_TRUE(report->Pending());
    // A frame becomes due with no buffer queued: the queued report completes with 1.
    Fields(2);
    ASSERT_FALSE(report->Pending());
    const Reply one = report->Result();
    EXPECT_TRUE(one.ok);
    EXPECT_EQ(one.bytes, 4u);
    EXPECT_EQ(report->OutAs<std::uint32_t>(), 1u);
    // Three more skips, then a report: answered at once with 3, and the count is 0 afterwards.
    while (Skips() < 3) {
        Fields(1);
    }
    ASSERT_TRUE(Call(kvx::IOCTL_VC_STREAM_STOP).ok);
    const Reply three = Call(kvx::IOCTL_VC_WAIT_ERROR, nullptr, 0, 4);
    EXPECT_TRUE(three.ok);
    std::uint32_t skips = 0;
    std::memcpy(&skips, three.out.data(), 4);
    EXPECT_EQ(skips, 3u);
    EXPECT_EQ(Skips(), 0u);
    EXPECT_EQ(Call(kvx::IOCTL_VC_WAIT_ERROR, nullptr, 0, 3).error, ERROR_INSUFFICIENT_BUFFER);
}

TEST_F(RequestsTest, ACancelledBufferEndsWithoutDataAndFiniWaitsForQueuedOnes) {
    Start();
    SetUpCapture(64, 16);
    ASSERT_TRUE(Call(kvx::IOCTL_VC_STREAM_INIT, std::uint32_t{33333}).ok);
    BYTE* data = ClientAlloc(2 * 64 * 16);
    kvx::VIDEOHDR h = Header(data, 2 * 64 * 16);
    h.dwBytesUsed = 77;
    auto request = Send(kvx::IOCTL_VC_ADD_BUFFER, h, kHeader);
    ASSERT_TRUE(request->Pending());
    EXPECT_EQ(Call(kvx::IOCTL_VC_STREAM_FINI).error, ERROR_BUSY) << "a buffer is queued";
    EXPECT_EQ(State(), 1u);
    request->Cancel();
    ASSERT_FALSE(request->Pending());
    const Reply reply = request->Result();
    EXPECT_EQ(reply.error, ERROR_OPERATION_ABORTED);
    EXPECT_EQ(reply.bytes, 0u);
    EXPECT_EQ(request->OutAs<kvx::VIDEOHDR>().dwBytesUsed, 0xEEEEEEEEu) << "no data copied back";
    EXPECT_TRUE(Call(kvx::IOCTL_VC_STREAM_FINI).ok);
}

TEST_F(RequestsTest, ResetCompletesQueuedBuffersWithSuccessAndReportsTheSkips) {
    Start();
    SetUpCapture(64, 16);
    StartStream(16666);
    Fields(3); // skips without buffers
    const ULONG skips = Skips();
    ASSERT_GT(skips, 0u);
    auto report = Send(kvx::IOCTL_VC_WAIT_ERROR, nullptr, 0, 4);
    // The report took the skips at once; new ones wait.
    Fields(0);
    BYTE* data = ClientAlloc(2 * 64 * 16);
    kvx::VIDEOHDR h = Header(data, 2 * 64 * 16);
    h.dwBytesUsed = 77;
    ASSERT_TRUE(Call(kvx::IOCTL_VC_STREAM_STOP).ok);
    auto waiting = Send(kvx::IOCTL_VC_WAIT_ERROR, nullptr, 0, 4);
    auto buffer = Send(kvx::IOCTL_VC_ADD_BUFFER, h, kHeader);
    ASSERT_TRUE(Call(kvx::IOCTL_VC_STREAM_START).ok);
    ASSERT_TRUE(waiting->Pending());
    ASSERT_TRUE(buffer->Pending());
    ASSERT_TRUE(Call(kvx::IOCTL_VC_STREAM_RESET).ok);
    EXPECT_EQ(State(), 1u);
    EXPECT_EQ(Board().Register(kvx::kRegInterruptEnable) & kvx::kInterruptCapture, 0u)
        << "the stream stopped";
    ASSERT_FALSE(buffer->Pending());
    const Reply done = buffer->Result();
    EXPECT_TRUE(done.ok);
    EXPECT_EQ(done.bytes, 0u) << "no data";
    ASSERT_FALSE(waiting->Pending());
    EXPECT_TRUE(waiting->Result().ok);
    EXPECT_EQ(waiting->OutAs<std::uint32_t>(), 0u) << "the skips went to the first report";
    EXPECT_EQ(report->OutAs<std::uint32_t>(), skips);
}

// ---- the parked request
// -----------------------------------------------------------------------------

// A frame is delivered (the chip took the packet list), then the next one answers nothing while
// the flag still says the chip took the last list: that buffer is parked, claiming its whole
// length, until something ends it.
class ParkedTest : public RequestsTest, public ::testing::WithParamInterface<const char*> {
protected:
    void Park() {
        Start();
        SetUpCapture(64, 16);
        StartStream(16666);
        BYTE* first = ClientAlloc(bytes_);
        auto delivered = Send(kvx::IOCTL_VC_ADD_BUFFER, Header(first, bytes_), kHeader);
        Fields(2);
        ASSERT_TRUE(delivered->Result().ok);
        // A surface 2 in the last line of video memory: the next frame's copy would read past
        // it and is refused.
        BYTE* last = Surface(Board().VramBytes() - 64, 64);
        const kvx::VC_BusMasterConfig far{0, 0, 64, Address(surface1_), Address(last)};
        ASSERT_TRUE(Call(kvx::IOCTL_VC_BUS_MASTER, far).ok);
        parked_ = Send(kvx::IOCTL_VC_ADD_BUFFER, Header(ClientAlloc(bytes_), bytes_), kHeader);
        Fields(2);
        ASSERT_TRUE(parked_->Pending());
        WithExtension([](kvxcap::VC_DeviceExtension& e, kvxcap::HW_DeviceInfo&) {
            ASSERT_NE(e.ParkedRequest, nullptr);
            EXPECT_FALSE(e.BlitAccepted);
        });
    }
    std::uint32_t bytes_ = 2 * 64 * 16;
    std::unique_ptr<CaptureRequest> parked_;
};

TEST_P(ParkedTest, TheParkedRequestEnds) {
    Park();
    const std::string path = GetParam();
    DWORD error = 0; // success with the 40-byte header, the whole buffer claimed
    if (path == "next frame") {
        const kvx::VC_BusMasterConfig near{0, 0, 128, Address(surface1_), Address(surface2_)};
        ASSERT_TRUE(Call(kvx::IOCTL_VC_BUS_MASTER, near).ok);
        BYTE* data = ClientAlloc(2 * 64 * 16);
        auto next = Send(kvx::IOCTL_VC_ADD_BUFFER, Header(data, 2 * 64 * 16), kHeader);
        Fields(2);
        EXPECT_TRUE(next->Result(true).ok);
    } else if (path == "reset") {
        ASSERT_TRUE(Call(kvx::IOCTL_VC_STREAM_RESET).ok);
    } else if (path == "stream init") {
        ASSERT_TRUE(Call(kvx::IOCTL_VC_STREAM_STOP).ok);
        ASSERT_TRUE(Call(kvx::IOCTL_VC_STREAM_INIT, std::uint32_t{33333}).ok);
    } else if (path == "close") {
        plat::ProcessScope scope(client_.process);
        ASSERT_TRUE(CloseHandle(client_.handle));
        client_.handle = INVALID_HANDLE_VALUE;
    } else if (path == "cancel") {
        parked_->Cancel();
        error = ERROR_OPERATION_ABORTED;
    }
    ASSERT_FALSE(parked_->Pending()) << path;
    const Reply reply = parked_->Result();
    EXPECT_EQ(reply.error, error) << path;
    if (error == 0) {
        EXPECT_EQ(reply.bytes, kHeader) << path;
        EXPECT_EQ(parked_->OutAs<kvx::VIDEOHDR>().dwBytesUsed, bytes_) << path;
    }
    if (client_.handle != INVALID_HANDLE_VALUE) {
        WithExtension([](kvxcap::VC_DeviceExtension& e, kvxcap::HW_DeviceInfo&) {
            EXPECT_EQ(e.ParkedRequest, nullptr);
        });
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, ParkedTest,
                         ::testing::Values("next frame", "reset", "stream init", "close", "cancel"),
                         [](const auto& info) {
                             std::string name = info.param;
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name;
                         });

// ---- clean-up and close
// -----------------------------------------------------------------------------

TEST_F(RequestsTest, ClosingTheHandleEndsItsRequestsAndTheStream) {
    Start();
    SetUpCapture(64, 16);
    StartStream(33333);
    auto buffer =
        Send(kvx::IOCTL_VC_ADD_BUFFER, Header(ClientAlloc(2 * 64 * 16), 2 * 64 * 16), kHeader);
    auto report = Send(kvx::IOCTL_VC_WAIT_ERROR, nullptr, 0, 4);
    {
        plat::ProcessScope scope(client_.process);
        ASSERT_TRUE(CloseHandle(client_.handle));
    }
    client_.handle = INVALID_HANDLE_VALUE;
    plat::IoRunDeferredWork();
    EXPECT_EQ(buffer->Result().error, ERROR_OPERATION_ABORTED);
    EXPECT_EQ(report->Result().error, ERROR_OPERATION_ABORTED);
    EXPECT_EQ(plat::OpenFileCount(), 0u) << "the last close came";
    EXPECT_EQ(Board().Register(kvx::kRegInterruptEnable) & kvx::kInterruptCapture, 0u)
        << "no capture interrupts for nobody";
    EXPECT_EQ(State(), 0u);
    Client again = OpenClient(u"VidCap0", false, true);
    EXPECT_NE(again.handle, INVALID_HANDLE_VALUE);
}

} // namespace
} // namespace kvxtest
