// The capture benchmarks' board: the emulated board in a chosen DMA mode with kvxdisp booted in
// 640x480x8 (the shared block and the register semaphore in place), kvxcap loaded, and a standard
// user's process that gets board memory as the capture driver's user half does: packet buffers
// from the miniport (an AGP commit in mode 0, bus-interface memory in mode 1) and capture
// surfaces in video memory, mapped into the process.
#pragma once

#include <cstdint>
#include <memory>

#include "board/board.h"
#include "capture/kernel/kvxcap.h"
#include "platform/ntddk/iomanager.h"
#include "platform/wm/harness.h"

namespace kvxbench {

class CaptureBoard {
public:
    explicit CaptureBoard(std::uint32_t dmaMode);
    virtual ~CaptureBoard();
    CaptureBoard(const CaptureBoard&) = delete;
    CaptureBoard& operator=(const CaptureBoard&) = delete;

    bool ok() const { return ok_; }
    board::Board& board() { return *board_; }
    kvxcap::VC_DeviceExtension* extension() { return extension_; }
    plat::ProcessId process() const { return process_; }

    // 32 KB of packet buffer, mapped into the process.
    BYTE* PacketBuffer();
    // Video memory at `offset`, mapped into the process.
    BYTE* Surface(std::uint32_t offset, std::uint32_t bytes);
    // Moves the clock by whole fields, one move each, so that every field's interrupt comes.
    void Fields(std::uint32_t count);

    static std::uint32_t Address(const void* p) {
        return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(p));
    }

protected:
    bool ok_ = false;

private:
    std::uint32_t dmaMode_;
    std::unique_ptr<board::Board> board_;
    std::unique_ptr<plat::wm::DisplayDriver> driver_;
    std::unique_ptr<plat::wm::DisplayDevice> device_;
    plat::DriverRef kvxcap_;
    kvxcap::VC_DeviceExtension* extension_ = nullptr;
    plat::ProcessId process_ = 0;
};

} // namespace kvxbench
