// The demo's capture part; see capture.h.
#include "tools/demo/capture.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "kvx/capture.h"
#include "kvx/miniport.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/system.h"
#include "platform/win32/win32.h"

namespace demo {

namespace {

constexpr int kStreamedFrames = 8;
constexpr int kBuffersInFlight = 2;

std::uint32_t Address(const void* p) {
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(p));
}

DWORD Miniport(board::Board& board, DWORD code, const void* in, DWORD inBytes, void* out,
               DWORD outBytes) {
    DWORD returned = 0;
    return plat::FindMiniport(board.Miniport())
        ->DeviceIoControl(code, in, inBytes, out, outBytes, &returned);
}

// 32 KB from the miniport, as the user half gets its packet buffers through the display driver's
// pass-through escapes: an AGP commit in DMA mode 0, bus-interface memory in mode 1.
std::uint8_t* PacketBuffer(board::Board& board, std::uint32_t busType) {
    kvx::MiniportRequestOut out{};
    if (busType == 1) {
        kvx::BusMemoryRequestIn in{};
        in.ulWord[1] = kvx::kPacketBufferBytes;
        if (Miniport(board, kvx::IOCTL_KVX_BUS_MEMORY_ALLOCATE, &in, sizeof in, &out, sizeof out) !=
            ERROR_SUCCESS)
            return nullptr;
        return reinterpret_cast<std::uint8_t*>(static_cast<std::uintptr_t>(out.ulWord[0]));
    }
    kvx::MiniportRequestIn in{};
    in.ulWord[3] = kvx::kPacketBufferBytes / kvx::kAgpPageBytes;
    if (Miniport(board, kvx::IOCTL_KVX_AGP_RESERVE, &in, sizeof in, &out, sizeof out) !=
        ERROR_SUCCESS)
        return nullptr;
    kvx::MiniportRequestIn commit{};
    commit.ulWord[0] = out.ulWord[0];
    commit.ulWord[3] = in.ulWord[3];
    if (Miniport(board, kvx::IOCTL_KVX_AGP_COMMIT, &commit, sizeof commit, &out, sizeof out) !=
        ERROR_SUCCESS)
        return nullptr;
    return reinterpret_cast<std::uint8_t*>(static_cast<std::uintptr_t>(commit.ulWord[0]));
}

void FreePacketBuffer(board::Board& board, std::uint32_t busType, std::uint8_t* buffer) {
    kvx::MiniportRequestIn in{};
    in.ulWord[0] = Address(buffer);
    Miniport(board, busType == 1 ? kvx::IOCTL_KVX_BUS_MEMORY_FREE : kvx::IOCTL_KVX_AGP_FREE, &in,
             busType == 1 ? sizeof(kvx::BusMemoryRequestIn) : sizeof in, nullptr, 0);
}

// A request on the overlapped handle, with its records in the process's memory.
class Request {
public:
    Request(HANDLE device, DWORD code, const void* in, DWORD inBytes, DWORD outBytes)
        : device_(device) {
        block_ = static_cast<std::uint8_t*>(plat::ProcessVirtualAlloc(4096));
        auto* overlapped = reinterpret_cast<OVERLAPPED*>(block_);
        overlapped->hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        if (inBytes != 0)
            std::memcpy(block_ + 64, in, inBytes);
        DWORD bytes = 0;
        const BOOL done =
            DeviceIoControl(device, code, inBytes ? block_ + 64 : nullptr, inBytes,
                            outBytes ? block_ + 2048 : nullptr, outBytes, &bytes, overlapped);
        error_ = done ? ERROR_SUCCESS : GetLastError();
    }
    ~Request() {
        Wait();
        CloseHandle(Overlapped()->hEvent);
        plat::ProcessVirtualFree(block_);
    }
    bool Pending() const {
        return error_ == ERROR_IO_PENDING &&
               static_cast<NTSTATUS>(Overlapped()->Internal) == STATUS_PENDING;
    }
    // ERROR_SUCCESS or the request's error once it ended.
    DWORD Wait() {
        if (error_ == ERROR_IO_PENDING) {
            DWORD bytes = 0;
            error_ = GetOverlappedResult(device_, Overlapped(), &bytes, TRUE) ? ERROR_SUCCESS
                                                                              : GetLastError();
        }
        return error_;
    }
    template <typename T> T Reply() const {
        T value;
        std::memcpy(&value, block_ + 2048, sizeof value);
        return value;
    }

private:
    OVERLAPPED* Overlapped() const { return reinterpret_cast<OVERLAPPED*>(block_); }
    HANDLE device_;
    std::uint8_t* block_;
    DWORD error_;
};

bool Call(HANDLE device, DWORD code, const void* in, DWORD inBytes, DWORD outBytes = 0,
          std::uint32_t* reply = nullptr) {
    Request request(device, code, in, inBytes, outBytes);
    const bool ok = request.Wait() == ERROR_SUCCESS;
    if (reply)
        *reply = request.Reply<std::uint32_t>();
    return ok;
}

template <typename T> bool Call(HANDLE device, DWORD code, const T& record) {
    return Call(device, code, &record, sizeof record);
}

std::uint32_t Clamp(double value) {
    return static_cast<std::uint32_t>(std::clamp(value, 0.0, 255.0) + 0.5);
}

// YUY2 to 0x00RRGGBB with the BT.601 weights.
std::vector<std::uint32_t> ToRgb(const std::uint8_t* frame, std::uint32_t width,
                                 std::uint32_t height) {
    std::vector<std::uint32_t> pixels(std::size_t(width) * height);
    for (std::uint32_t i = 0; i < width * height; ++i) {
        const std::uint8_t* pair = frame + (i & ~1u) * 2;
        const double y = frame[2 * i], u = pair[1] - 128.0, v = pair[3] - 128.0;
        pixels[i] = Clamp(y + 1.402 * v) << 16 | Clamp(y - 0.344 * u - 0.714 * v) << 8 |
                    Clamp(y + 1.772 * u);
    }
    return pixels;
}

std::uint32_t FieldOf(const std::uint8_t* frame) {
    return board::TestPicture::DecodeNumber(frame);
}

bool WriteFrame(const std::string& path, const std::uint8_t* frame) {
    const bool ok = board::ScanOut::WritePng(path, ToRgb(frame, kCaptureWidth, kCaptureHeight),
                                             kCaptureWidth, kCaptureHeight);
    std::printf("  %s: field %u%s\n", path.c_str(), FieldOf(frame), ok ? "" : " (NOT WRITTEN)");
    return ok;
}

// The process's part, with its handle open: set-up, stream, one frame by processor.
bool Capture(board::Board& board, HANDLE device, const CaptureSurfaces& surfaces,
             std::uint8_t* packetA, std::uint8_t* packetB, const std::string& pngPrefix,
             const std::function<bool()>& draw) {
    const std::uint32_t frameBytes = 2 * kCaptureWidth * kCaptureHeight;
    kvx::VC_FormatConfig format{};
    format.dwSize = sizeof format;
    format.dwFormatType = kvx::kFormatYuy2;
    format.dwWidth = kCaptureWidth;
    format.dwHeight = kCaptureHeight;
    kvx::VC_SourceConfig source{};
    source.dwSize = sizeof source;
    source.dwVideoStandard = kvx::kStandardNtsc;
    kvx::VC_VideoPortConfig port{};
    port.dwWidth = kCapturePortWidth;
    port.dwHeight = kCaptureHeight;
    port.dwPortDataWidth = 16;
    kvx::VC_VideoPortUpdate update{};
    update.dwSurface1 = Address(surfaces.first);
    update.dwSurface2 = Address(surfaces.second);
    update.dwFlags = kvx::kUpdateScale;
    update.dwOutputWidth = kCaptureWidth;
    update.dwOutputHeight = kCaptureHeight;
    update.dwFourCC = kvx::kFourCCYuy2;
    update.dwCommand = kvx::kPortProgram;
    const kvx::VC_BusMasterConfig busMaster{Address(packetA), Address(packetB),
                                            2 * kCapturePortWidth, Address(surfaces.first),
                                            Address(surfaces.second)};
    if (!Call(device, kvx::IOCTL_VC_CONFIG_FORMAT, format) ||
        !Call(device, kvx::IOCTL_VC_CONFIG_SOURCE, source) ||
        !Call(device, kvx::IOCTL_VC_CREATE_VIDEO_PORT, port) ||
        !Call(device, kvx::IOCTL_VC_UPDATE_VIDEO_PORT, update) ||
        !Call(device, kvx::IOCTL_VC_BUS_MASTER, busMaster)) {
        std::printf("  the capture set-up was refused\n");
        return false;
    }
    std::printf("  YUY2 %ux%u scaled from the port's %u columns, the video port programmed onto "
                "two surfaces in video memory, packet buffers set\n",
                kCaptureWidth, kCaptureHeight, kCapturePortWidth);

    std::vector<std::uint8_t*> frames;
    for (int i = 0; i < kStreamedFrames; ++i)
        frames.push_back(static_cast<std::uint8_t*>(plat::ProcessVirtualAlloc(frameBytes)));
    Request skips(device, kvx::IOCTL_VC_WAIT_ERROR, nullptr, 0, 4);
    const std::uint32_t interval = 33333; // 30 frames a second
    if (!Call(device, kvx::IOCTL_VC_STREAM_INIT, &interval, sizeof interval)) {
        std::printf("  STREAM_INIT refused\n");
        return false;
    }
    std::vector<std::unique_ptr<Request>> queued;
    auto queue = [&](int k) {
        kvx::VIDEOHDR header{};
        header.lpData = Address(frames[k]);
        header.dwBufferLength = frameBytes;
        queued.push_back(std::make_unique<Request>(device, kvx::IOCTL_VC_ADD_BUFFER, &header,
                                                   sizeof header, sizeof header));
    };
    int next = 0;
    for (; next < kBuffersInFlight; ++next)
        queue(next);
    bool ok = Call(device, kvx::IOCTL_VC_STREAM_START, nullptr, 0);

    // kvxdisp draws the desktop again meanwhile; the fields end as this thread moves the clock.
    bool drawn = true;
    std::thread drawing([&] { drawn = draw(); });
    int delivered = 0;
    for (int field = 0; field < 200 && delivered < kStreamedFrames && ok; ++field) {
        plat::ClockAdvance(plat::ClockTime{board.Config().fieldMicroseconds} *
                           plat::kTicksPerMicrosecond);
        while (delivered < next && !queued[delivered]->Pending()) {
            ok = queued[delivered]->Wait() == ERROR_SUCCESS && ok;
            ++delivered;
            if (next < kStreamedFrames)
                queue(next++);
        }
    }
    drawing.join();
    const std::uint32_t position = [&] {
        std::uint32_t ms = 0;
        Call(device, kvx::IOCTL_VC_GET_POSITION, nullptr, 0, 4, &ms);
        return ms;
    }();
    ok = Call(device, kvx::IOCTL_VC_STREAM_STOP, nullptr, 0) && ok;
    ok = Call(device, kvx::IOCTL_VC_STREAM_RESET, nullptr, 0) && ok; // reports the skips
    std::printf("  streamed %d frames by bus master in %u ms of stream time while kvxdisp drew "
                "(%s); %u frames skipped; stream errors on the board: %zu\n",
                delivered, position, drawn ? "drawing done" : "drawing FAILED",
                skips.Wait() == ERROR_SUCCESS ? skips.Reply<std::uint32_t>() : 0u,
                board.StreamErrors().size());
    ok = ok && drawn && delivered == kStreamedFrames && board.StreamErrors().empty();
    if (delivered > 0) {
        ok = WriteFrame(pngPrefix + "_frame1.png", frames[0]) && ok;
        ok = WriteFrame(pngPrefix + "_frame" + std::to_string(delivered) + ".png",
                        frames[delivered - 1]) &&
             ok;
    }
    queued.clear();
    ok = Call(device, kvx::IOCTL_VC_STREAM_FINI, nullptr, 0) && ok;

    // One frame by processor, from the surface of the odd fields.
    kvx::VIDEOHDR header{};
    header.lpData = Address(frames[0]);
    header.dwBufferLength = frameBytes;
    const bool copied = Call(device, kvx::IOCTL_VC_FRAME, &header, sizeof header, sizeof header);
    std::printf("  IOCTL_VC_FRAME copied a frame by processor: %s\n", copied ? "yes" : "NO");
    ok = copied && WriteFrame(pngPrefix + "_processor.png", frames[0]) && ok;
    for (std::uint8_t* frame : frames)
        plat::ProcessVirtualFree(frame);
    return ok;
}

} // namespace

bool RunCapture(board::Board& board, const std::string& deviceName, const CaptureSurfaces& surfaces,
                const std::string& pngPrefix, const std::function<bool()>& draw) {
    std::printf("capture from a user process through \\\\.\\%s:\n", deviceName.c_str());
    const plat::ProcessId pid = plat::CreateProcess(false);
    bool ok = false;
    std::uint32_t busType = 0;
    std::uint8_t* packets[2] = {};
    {
        plat::ProcessScope scope(pid);
        const std::string path = "\\\\.\\" + deviceName;
        HANDLE device = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
        if (device == INVALID_HANDLE_VALUE) {
            std::printf("  cannot open it: error %lu\n",
                        static_cast<unsigned long>(GetLastError()));
        } else if (!Call(device, kvx::IOCTL_VC_GET_BUS_TYPE, nullptr, 0, 4, &busType)) {
            std::printf("  no bus type\n");
            CloseHandle(device);
        } else {
            for (std::uint8_t*& buffer : packets) {
                buffer = PacketBuffer(board, busType);
                if (buffer)
                    plat::ProcessRegisterRange(pid, buffer, kvx::kPacketBufferBytes, true);
            }
            plat::ProcessRegisterRange(pid, surfaces.first, surfaces.bytes, true);
            plat::ProcessRegisterRange(pid, surfaces.second, surfaces.bytes, true);
            std::printf("  bus type %u: packet buffers in %s\n", busType,
                        busType == 1 ? "bus-interface memory" : "AGP memory");
            ok = packets[0] && packets[1] &&
                 Capture(board, device, surfaces, packets[0], packets[1], pngPrefix, draw);
            // The device lets go of the packet buffers at its last close; then they go back.
            CloseHandle(device);
        }
    }
    plat::DestroyProcess(pid);
    for (std::uint8_t* buffer : packets) {
        if (buffer)
            FreePacketBuffer(board, busType, buffer);
    }
    return ok;
}

} // namespace demo
