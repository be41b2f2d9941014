// The capture driver's test fixture: a board with kvxdisp booted (the shared block and the
// register semaphore in place), kvxcap started as a service, and a client process with an
// overlapped handle on "\\.\VidCap0", as the user half opens it. Requests travel from the
// client's process with records, replies and OVERLAPPED records in its own memory; pending ones
// complete as the test moves the clock field by field (the board's field clock raises the capture
// interrupt, whose routine and deferred procedure run on the thread that moves the clock).
//
// Board memory reaches the client as the user half will get it: packet buffers from the board's
// miniport (an AGP commit in DMA mode 0, bus-interface memory in mode 1) and capture surfaces in
// video memory, each mapped into the client's process.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "board/capture_engine.h"
#include "capture/kernel/kvxcap.h"
#include "kvx/capture.h"
#include "tests/support/kernel_fixture.h"

namespace kvxtest {

// A request sent on the client's overlapped handle.
class CaptureRequest {
public:
    CaptureRequest(plat::ProcessId process, HANDLE device, DWORD code, const void* in,
                   DWORD inBytes, DWORD outBytes);
    ~CaptureRequest();
    CaptureRequest(const CaptureRequest&) = delete;
    CaptureRequest& operator=(const CaptureRequest&) = delete;

    bool Pending() const;
    // The outcome; waits for it when `wait`, else the request must have ended.
    Reply Result(bool wait = false) const;
    // The reply buffer as it is now (the record a completion copied back).
    std::vector<BYTE> Out() const;
    template <typename T> T OutAs() const {
        T value{};
        const std::vector<BYTE> out = Out();
        std::memcpy(&value, out.data(), std::min(sizeof value, out.size()));
        return value;
    }
    // Cancels it from the thread that sent it (CancelIo).
    void Cancel() const;

private:
    plat::ProcessId process_;
    HANDLE device_;
    HANDLE event_ = nullptr;
    BYTE* block_ = nullptr; // OVERLAPPED, input, output
    OVERLAPPED* overlapped_ = nullptr;
    BYTE* out_ = nullptr;
    DWORD outBytes_ = 0;
    BOOL sent_ = FALSE;
    DWORD sendError_ = 0;
};

// The Y, U, V bytes of the frame the capture engine writes for `field` with a window of width x
// height from the decoder's origin, unscaled and unmirrored, `pitch` bytes a line, at a surface
// whose address is a multiple of 4: the reference the captured bytes are compared with. Built
// from the test picture's pixels and the engine's documented layout, not from its code.
std::vector<BYTE> ExpectedFrame(std::uint64_t field, std::uint32_t width, std::uint32_t height,
                                std::uint32_t pitch);

class CaptureTest : public KernelDriverTest {
protected:
    static constexpr std::uint32_t kWidth = 640;
    static constexpr std::uint32_t kHeight = 480;
    static constexpr std::uint32_t kLineBytes = 2 * kWidth;
    // The capture surfaces, far behind the display driver's screen, pointer and patterns.
    static constexpr std::uint32_t kSurface1Offset = 12u << 20;
    static constexpr std::uint32_t kSurface2Offset = 13u << 20;

    // Board (with a probe), kvxdisp in 640x480x8, kvxcap, the client's handle.
    void Start(const board::BoardConfig& config = {});

    std::unique_ptr<CaptureRequest> Send(DWORD code, const void* in, DWORD inBytes, DWORD outBytes);
    template <typename T>
    std::unique_ptr<CaptureRequest> Send(DWORD code, const T& record, DWORD outBytes = 0) {
        return Send(code, &record, sizeof record, outBytes);
    }
    // A request that ends at once (or is waited for).
    Reply Call(DWORD code, const void* in, DWORD inBytes, DWORD outBytes = 0);
    template <typename T> Reply Call(DWORD code, const T& record, DWORD outBytes = 0) {
        return Call(code, &record, sizeof record, outBytes);
    }
    Reply Call(DWORD code) { return Call(code, nullptr, 0, 0); }

    // Zero-filled memory of the client's process, `bytes` long, at a chosen offset in its page.
    BYTE* ClientAlloc(DWORD bytes, DWORD pageOffset = 0);
    // 32 KB the board's miniport handed out (AGP in DMA mode 0, bus-interface memory in mode 1),
    // mapped into the client's process.
    BYTE* PacketBuffer();
    // Video memory at `offset` mapped into the client's process.
    BYTE* Surface(std::uint32_t offset, std::uint32_t bytes);
    static std::uint32_t Address(const void* p) {
        return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(p));
    }

    // The records.
    static kvx::VC_FormatConfig Format(std::uint32_t width, std::uint32_t height,
                                       std::uint32_t type = kvx::kFormatYuy2);
    static kvx::VC_VideoPortConfig PortConfig(std::uint32_t width, std::uint32_t height);
    kvx::VC_VideoPortUpdate Program(std::uint32_t command = kvx::kPortProgram) const;
    static kvx::VIDEOHDR Header(const void* data, std::uint32_t bytes);

    // The whole set-up of a capture of kWidth x kHeight YUY2 (or the given size): format,
    // 525-line source, video port created and programmed onto the two surfaces, bus master.
    void SetUpCapture(std::uint32_t width = kWidth, std::uint32_t height = kHeight);
    // STREAM_INIT at `interval` and STREAM_START.
    void StartStream(std::uint32_t interval = 33333);

    // Moves the clock by whole video fields.
    void Fields(std::uint32_t count);

    template <typename Visit> void WithExtension(Visit visit) {
        auto* e = static_cast<kvxcap::VC_DeviceExtension*>(device_->DeviceExtension);
        visit(*e, *kvxcap::VC_GetHWInfo(e));
    }

    Client client_;
    BYTE* surface1_ = nullptr;
    BYTE* surface2_ = nullptr;
    BYTE* packetA_ = nullptr;
    BYTE* packetB_ = nullptr;
    std::uint32_t width_ = kWidth;
    std::uint32_t height_ = kHeight;

private:
    PDEVICE_OBJECT device_ = nullptr;
};

} // namespace kvxtest
