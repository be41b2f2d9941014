// The capture driver's test fixture: see capture_fixture.h.
#include "tests/capture/kernel/capture_fixture.h"

#include <cstring>

#include "kvx/miniport.h"
#include "platform/kernel/clock.h"
#include "platform/ntddk/iomanager.h"

namespace kvxtest {

namespace {

// Sends device requests to the capture driver from a client process, builds the frame a capture
// should produce, and brings up the board, drivers and client that tests share. A request keeps
// its OVERLAPPED record, input and output in one block of the client's memory, so a completion can
// still write there after the send returns. Results are read back from that block. Start must come
// first, then SetUpCapture, then StartStream; Fields then moves the clock so that captures happen.
constexpr DWORD kRequestBlock = 4096;
// The OVERLAPPED record sits below this offset. Input runs from 64 up to 2048, so a request may
// carry at most 1,984 bytes; the constructor does not check this.
constexpr DWORD kInputAt = 64;
// Output takes the rest of the block, 4096 - 2048 = 2,048 bytes at most.
constexpr DWORD kOutputAt = 2048;

DWORD Miniport(board::Board& board, DWORD code, const void* in, DWORD inBytes, void* out,
               DWORD outBytes) {
    DWORD returned = 0;
    return plat::FindMiniport(board.Miniport())
        ->DeviceIoControl(code, in, inBytes, out, outBytes, &returned);
}

} // namespace

// ---- a request
// -----------------------------------------------------------------------------------

CaptureRequest::CaptureRequest(plat::ProcessId process, HANDLE device, DWORD code, const void* in,
                               DWORD inBytes, DWORD outBytes)
    : process_(process), device_(device), outBytes_(outBytes) {
    // The block, the event and the request must belong to the client, so its process is entered
    // before any of them is made.
    plat::ProcessScope scope(process_);
    block_ = static_cast<BYTE*>(plat::ProcessVirtualAlloc(kRequestBlock));
    overlapped_ = reinterpret_cast<OVERLAPPED*>(block_);
    BYTE* input = block_ + kInputAt;
    out_ = block_ + kOutputAt;
    if (inBytes != 0) {
        std::memcpy(input, in, inBytes);
    }
    // The 0xEE fill makes bytes the driver never wrote stand out from zeros it did write.
    std::memset(out_, 0xEE, outBytes);
    event_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    overlapped_->hEvent = event_;
    DWORD bytes = 0;
    sent_ = DeviceIoControl(device_, code, inBytes ? input : nullptr, inBytes,
                            outBytes ? out_ : nullptr, outBytes, &bytes, overlapped_);
    // Read straight after the send, before another call can replace the thread's last error.
    sendError_ = sent_ ? 0 : GetLastError();
}

CaptureRequest::~CaptureRequest() {
    // The process is tested first because Pending reads the OVERLAPPED record in that process's
    // memory. A pending request keeps its block, since its completion would otherwise write to
    // freed memory.
    if (!plat::ProcessExists(process_) || Pending()) {
        return; // the process's end cancels it; its memory goes with the process
    }
    plat::ProcessScope scope(process_);
    CloseHandle(event_);
    plat::ProcessVirtualFree(block_);
}

bool CaptureRequest::Pending() const {
    // A request that succeeded or failed at once never becomes pending, so its record need not be
    // looked at.
    if (sent_ || sendError_ != ERROR_IO_PENDING) {
        return false;
    }
    plat::IoRunDeferredWork(); // as the client's next call would
    return static_cast<NTSTATUS>(overlapped_->Internal) == STATUS_PENDING;
}

Reply CaptureRequest::Result(bool wait) const {
    Reply reply;
    plat::ProcessScope scope(process_);
    if (sent_ || sendError_ != ERROR_IO_PENDING) {
        reply.ok = sent_;
        reply.error = sendError_;
        reply.bytes = static_cast<DWORD>(overlapped_->InternalHigh);
    } else {
        // Pending runs deferred work first, so a request which that work completes is not waited
        // for.
        if (wait && Pending()) {
            DWORD bytes = 0;
            GetOverlappedResult(device_, overlapped_, &bytes, TRUE);
        }
        // From the OVERLAPPED record itself: the handle may be closed by now.
        const auto status = static_cast<NTSTATUS>(overlapped_->Internal);
        // STATUS_PENDING counts as a success code for NT_SUCCESS; without the second test an
        // unfinished request would be reported as ok.
        reply.ok = NT_SUCCESS(status) && status != STATUS_PENDING;
        reply.error = reply.ok ? 0 : RtlNtStatusToDosError(status);
        reply.bytes = static_cast<DWORD>(overlapped_->InternalHigh);
    }
    // The whole output area is copied whatever the byte count says, so a short reply shows its
    // untouched 0xEE tail.
    reply.out.assign(out_, out_ + outBytes_);
    return reply;
}

std::vector<BYTE> CaptureRequest::Out() const {
    return std::vector<BYTE>(out_, out_ + outBytes_);
}

void CaptureRequest::Cancel() const {
    plat::ProcessScope scope(process_);
    // CancelIo ends every pending request this thread issued on the handle, so other requests sent
    // the same way are cancelled too.
    CancelIo(device_);
}

// ---- the reference
// -------------------------------------------------------------------------------

std::vector<BYTE> ExpectedFrame(std::uint64_t field, std::uint32_t width, std::uint32_t height,
                                std::uint32_t pitch) {
    // Starts as zeros. The pitch must be at least 2 * width; bytes of a line beyond that stay
    // zero.
    std::vector<BYTE> frame(std::size_t(pitch) * height);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            board::Yuv p = board::TestPicture::Source(x, y, field);
            // Line 0 opens with the field's number, bit 31 first, white for 1.
            if (y == 0 && x < 32) {
                // Only the low 32 bits of the number appear. Field 5 is binary 101, so pixels 29
                // and 31 are white and the other 30 black.
                p = ((field >> (31 - x)) & 1) ? board::TestPicture::kWhite
                                              : board::TestPicture::kBlack;
            }
            BYTE* at = &frame[std::size_t(y) * pitch + 2 * x];
            at[0] = p.y;
            at[1] = (x & 1) ? p.v : p.u; // YUY2: U with the even pixel, V with the odd one
        }
    }
    return frame;
}

// ---- the fixture
// ---------------------------------------------------------------------------------

void CaptureTest::Start(const board::BoardConfig& config) {
    CreateBoard(config);
    BootDisplay();
    ASSERT_EQ(StartService(u"kvxcap", u"kvxcap.sys"), ERROR_SUCCESS);
    UNICODE_STRING name;
    RtlInitUnicodeString(&name, u"\\Device\\VidCap0");
    PFILE_OBJECT file = nullptr;
    ASSERT_EQ(IoGetDeviceObjectPointer(&name, 0, &file, &device_), STATUS_SUCCESS);
    // Only the file reference is dropped; device_ stays usable just as long as the driver keeps
    // its device.
    ObDereferenceObject(file);
    plat::IoRunDeferredWork();
    client_ = OpenClient(u"VidCap0", false, true);
    ASSERT_NE(client_.handle, INVALID_HANDLE_VALUE);
}

std::unique_ptr<CaptureRequest> CaptureTest::Send(DWORD code, const void* in, DWORD inBytes,
                                                  DWORD outBytes) {
    return std::make_unique<CaptureRequest>(client_.process, client_.handle, code, in, inBytes,
                                            outBytes);
}

Reply CaptureTest::Call(DWORD code, const void* in, DWORD inBytes, DWORD outBytes) {
    // The temporary request lives to the end of this statement, so the reply is copied out before
    // the destructor frees the block.
    return Send(code, in, inBytes, outBytes)->Result(true);
}

BYTE* CaptureTest::ClientAlloc(DWORD bytes, DWORD pageOffset) {
    plat::ProcessScope scope(client_.process);
    // The offset is added to the size as well: 100 bytes at offset 4090 allocate 4,190, and the
    // buffer crosses a page after 6 bytes.
    return static_cast<BYTE*>(plat::ProcessVirtualAlloc(bytes + pageOffset)) + pageOffset;
}

BYTE* CaptureTest::PacketBuffer() {
    BYTE* buffer = nullptr;
    if (Board().Config().dmaMode == 1) {
        kvx::BusMemoryRequestIn in{};
        in.ulWord[1] = kvx::kPacketBufferBytes;
        kvx::MiniportRequestOut out{};
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_EQ(
            Miniport(Board(), kvx::IOCTL_KVX_BUS_MEMORY_ALLOCATE, &in, sizeof in, &out, sizeof out),
            ERROR_SUCCESS);
        buffer = reinterpret_cast<BYTE*>(static_cast<std::uintptr_t>(out.ulWord[0]));
    } else {
        kvx::MiniportRequestIn in{};
        // This request counts pages, where the bus-memory one above counts bytes.
        in.ulWord[3] = kvx::kPacketBufferBytes / kvx::kAgpPageBytes;
        kvx::MiniportRequestOut out{};
        EXPECT_EQ(Miniport(Board(), kvx::IOCTL_KVX_AGP_RESERVE, &in, sizeof in, &out, sizeof out),
                  ERROR_SUCCESS);
        kvx::MiniportRequestIn commit{};
        // The commit names the range by the value the reserve returned. The buffer address is
        // later taken from here, as the commit reuses out for its own reply.
        commit.ulWord[0] = out.ulWord[0];
        commit.ulWord[3] = in.ulWord[3];
        EXPECT_EQ(
            Miniport(Board(), kvx::IOCTL_KVX_AGP_COMMIT, &commit, sizeof commit, &out, sizeof out),
            ERROR_SUCCESS);
        buffer = reinterpret_cast<BYTE*>(static_cast<std::uintptr_t>(commit.ulWord[0]));
    }
    // The miniport's memory is not yet the client's; registering it lets the client's requests
    // name it.
    plat::ProcessRegisterRange(client_.process, buffer, kvx::kPacketBufferBytes, true);
    return buffer;
}

BYTE* CaptureTest::Surface(std::uint32_t offset, std::uint32_t bytes) {
    // No bounds check: offset + bytes must stay within video memory.
    BYTE* surface = Board().Vram() + offset;
    plat::ProcessRegisterRange(client_.process, surface, bytes, true);
    return surface;
}

kvx::VC_FormatConfig CaptureTest::Format(std::uint32_t width, std::uint32_t height,
                                         std::uint32_t type) {
    kvx::VC_FormatConfig format{};
    format.dwSize = sizeof format;
    format.dwFormatType = type;
    format.dwWidth = width;
    format.dwHeight = height;
    return format;
}

kvx::VC_VideoPortConfig CaptureTest::PortConfig(std::uint32_t width, std::uint32_t height) {
    kvx::VC_VideoPortConfig port{};
    port.dwWidth = width;
    port.dwHeight = height;
    port.dwPortDataWidth = 16;
    return port;
}

kvx::VC_VideoPortUpdate CaptureTest::Program(std::uint32_t command) const {
    kvx::VC_VideoPortUpdate update{};
    // Both surfaces come from SetUpCapture; before it they are null and the record carries address
    // 0.
    update.dwSurface1 = Address(surface1_);
    update.dwSurface2 = Address(surface2_);
    update.dwFourCC = kvx::kFourCCYuy2;
    update.dwCommand = command;
    return update;
}

kvx::VIDEOHDR CaptureTest::Header(const void* data, std::uint32_t bytes) {
    kvx::VIDEOHDR header{};
    header.lpData = Address(data);
    header.dwBufferLength = bytes;
    return header;
}

void CaptureTest::SetUpCapture(std::uint32_t width, std::uint32_t height) {
    width_ = width;
    height_ = height;
    // YUY2 takes 2 bytes a pixel, so 640 x 480 needs 614,400 bytes. The surfaces start 1 MB apart,
    // so a view above 1,048,576 bytes would run from the first into the second.
    const std::uint32_t view = 2 * width * height;
    // Surfaces and packet buffers must exist before the requests below, which pass their
    // addresses.
    surface1_ = Surface(kSurface1Offset, view);
    surface2_ = Surface(kSurface2Offset, view);
    packetA_ = PacketBuffer();
    packetB_ = PacketBuffer();
    // A failed ASSERT leaves only this helper; the calling test goes on unless it checks for fatal
    // failures.
    ASSERT_TRUE(Call(kvx::IOCTL_VC_CONFIG_FORMAT, Format(width, height)).ok);
    kvx::VC_SourceConfig source{};
    source.dwSize = sizeof source;
    source.dwVideoStandard = kvx::kStandardNtsc;
    ASSERT_TRUE(Call(kvx::IOCTL_VC_CONFIG_SOURCE, source).ok);
    ASSERT_TRUE(Call(kvx::IOCTL_VC_CREATE_VIDEO_PORT, PortConfig(width, height)).ok);
    ASSERT_TRUE(Call(kvx::IOCTL_VC_UPDATE_VIDEO_PORT, Program()).ok);
    const kvx::VC_BusMasterConfig busMaster{Address(packetA_), Address(packetB_), 2 * width,
                                            Address(surface1_), Address(surface2_)};
    ASSERT_TRUE(Call(kvx::IOCTL_VC_BUS_MASTER, busMaster).ok);
}

void CaptureTest::StartStream(std::uint32_t interval) {
    ASSERT_TRUE(Call(kvx::IOCTL_VC_STREAM_INIT, interval).ok);
    ASSERT_TRUE(Call(kvx::IOCTL_VC_STREAM_START).ok);
}

void CaptureTest::Fields(std::uint32_t count) {
    // One move per field, so that every field's interrupt is delivered.
    for (std::uint32_t i = 0; i < count; ++i) {
        // The count is widened to ClockTime before the multiplication, so the product is not
        // formed in the narrower configuration type.
        plat::ClockAdvance(plat::ClockTime{Board().Config().fieldMicroseconds} *
                           plat::kTicksPerMicrosecond);
    }
}

} // namespace kvxtest
