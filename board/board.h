// The emulated OrvaneQ9 board: device memory, the register block and I/O ports behind the HAL,
// the command processor with its execution policy, the video miniport and the scan-out. Tests and
// the demo create one Board; it installs itself behind the HAL accessors and registers its
// miniport, and undoes both when destroyed. Only one Board may exist at a time.
//
// Register block (host memory, kvx::kRegisterBlockBytes) offsets with a meaning on this board:
//   0x1000/0x1004  3D ring slot: a write to +0 latches the header, a write to +4 commits the entry
//   0x2000/0x2004  2D ring slot
//   0x3000-0x3018  tile registers (stored)
//   0x3028         device address of the shared block; 0x302C shared mask (stored)
//   0x3030/0x3034  batch-pending signal: raised while bit 8 of 0x3030 is set and of 0x3034 clear
//   0x4000/0x4004  DMA mode 1: bus-interface FIFO of the 2D ring (header, address)
//   0x4010/0x4014  DMA mode 1: bus-interface FIFO of the 3D ring
//   0x6000         mode timing: reads back what was written; the miniport sets a default per mode
// The FIFOs live in the register block so that the board sees their writes through the HAL's
// register accessors. Every other offset reads back the last value written (0 initially).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "address_space.h"
#include "blitter.h"
#include "command_processor.h"
#include "kvx/registers.h"
#include "kvx/shared_block.h"
#include "platform/hal/hal.h"
#include "vga_ports.h"
#include "video_miniport.h"

namespace board {

struct MiniportRequests;

enum class ExecPolicy {
    Immediate,       // every committed entry executes at once (inside the commit)
    EntriesPerPause, // each PlatformPause() executes up to N entries; nothing runs at commit
    Stalled,         // nothing runs until Release(), Step() or RunUntilIdle()
    Thread,          // a background thread executes committed work
};

struct BoardConfig {
    std::uint32_t vramBytes = 16u << 20;
    std::uint32_t agpBytes = 64u << 20;
    std::uint32_t busMemBytes = 8u << 20;      // reported size; used in DMA mode 1 only
    std::uint32_t dmaMode = 0;                 // 0 AGP, 1 bus-interface block
    bool miniportMapsRegisters = true;         // false: the shared block's pjMmioMiniport is 0
    std::vector<VIDEO_MODE_INFORMATION> modes; // empty: DefaultModes(vramBytes, boardAttributes)
    std::uint32_t boardAttributes = kDefaultBoardAttributes; // added to the default modes' flags
    std::uint8_t chipRevision = 0x22;                        // extended register 4
    ExecPolicy policy = ExecPolicy::Immediate;
    std::uint32_t entriesPerPause = 1;
    // PlatformPause() calls in a row without progress after which the board declares the caller
    // hung, prints the ring state and aborts.
    std::uint64_t watchdogPauses = 50'000'000;
    std::size_t accessLogLimit = 1u << 20; // oldest records are dropped beyond this
};

enum class AccessKind { PortRead, PortWrite, RegisterRead, RegisterWrite };

// One port or register access through the HAL. `address` is the port number or the offset in the
// register block.
struct AccessRecord {
    AccessKind kind;
    std::uint32_t address;
    std::uint32_t value;
    int bytes;
};

struct IoctlRecord {
    std::uint32_t code;
    std::vector<std::uint8_t> input;
    std::uint32_t result; // Win32 error code; 0 success
};

class Board final : private HalDevice {
public:
    explicit Board(const BoardConfig& config = {});
    ~Board() override;
    Board(const Board&) = delete;
    Board& operator=(const Board&) = delete;

    HANDLE Miniport() const { return miniportHandle_; }
    const BoardConfig& Config() const { return config_; }

    // ---- execution -------------------------------------------------------------------------
    void SetPolicy(ExecPolicy policy, std::uint32_t entriesPerPause = 1);
    ExecPolicy Policy() const { return policy_.load(); }
    // Lets stalled work run: executes everything pending and returns to the policy that was in
    // force before Stalled (Immediate when there was none).
    void Release();
    std::uint32_t Step(std::uint32_t maxEntries); // entries executed
    void RunUntilIdle();
    bool Idle() const;
    std::size_t Pending(int ring) const;
    std::uint64_t EntriesExecuted(int ring) const;
    std::vector<StreamError> StreamErrors() const;
    void ClearStreamErrors();

    // ---- memory and registers --------------------------------------------------------------
    kvx::MiniportSharedBlock* Shared() const {
        return reinterpret_cast<kvx::MiniportSharedBlock*>(memory_.System());
    }
    std::uint32_t SharedDevice() const { return kSystemDevice; }
    std::uint8_t* Vram() const { return memory_.Vram(); }
    std::uint32_t VramBytes() const { return memory_.VramBytes(); }
    std::uint8_t* RegisterBlock() const { return memory_.RegisterBlock(); }
    AddressSpace& Memory() { return memory_; }
    std::uint32_t Register(std::uint32_t offset) const;
    std::uint8_t ExtReg(std::uint8_t index) const;
    std::uint8_t CrtcReg(std::uint8_t index) const;
    DacEntry Dac(std::uint8_t index) const;
    std::uint32_t DacBits() const;
    bool BatchSignalRaised() const;

    // ---- logs and fault injection ----------------------------------------------------------
    std::vector<IoctlRecord> IoctlLog() const;
    void ClearIoctlLog();
    std::vector<AccessRecord> AccessLog() const;
    void ClearAccessLog();
    // True when the access log holds a write to this register offset (or port).
    bool WasRegisterWritten(std::uint32_t offset) const;
    bool WasPortWritten(std::uint32_t port) const;
    void FailIoctl(std::uint32_t code, bool fail = true);

    // ---- display ---------------------------------------------------------------------------
    const VIDEO_MODE_INFORMATION* CurrentMode() const;
    const std::vector<VIDEO_MODE_INFORMATION>& Modes() const { return modes_; }
    // The displayed frame as 0x00RRGGBB pixels, row by row; empty (0 x 0) without a
    // packed-pixel mode.
    std::vector<std::uint32_t> ScanOut(std::uint32_t* width, std::uint32_t* height) const;
    bool WritePng(const std::string& path) const;

private:
    friend class VideoMiniport;
    friend struct MiniportRequests;

    // HalDevice
    ULONG PortRead(ULONG port, int bytes) override;
    void PortWrite(ULONG port, ULONG value, int bytes) override;
    bool RegisterRead(ULONG_PTR address, int bytes, ULONG* value) override;
    bool RegisterWrite(ULONG_PTR address, ULONG value, int bytes) override;
    void Pause() override;

    void RegisterSideEffects(std::uint32_t offset, int bytes); // caller holds lock_
    void Log(AccessKind kind, std::uint32_t address, std::uint32_t value, int bytes);
    void Committed();                                                  // caller holds lock_
    bool ExecuteLocked(std::uint32_t maxEntries, std::uint32_t* done); // caller holds lock_
    void Worker();
    void StopWorker();
    [[noreturn]] void WatchdogExpired();
    void InitSharedBlock();
    void SetModeLocked(std::uint32_t index); // caller holds lock_

    BoardConfig config_;
    AddressSpace memory_;
    Blitter blitter_;
    CommandProcessor rings_;
    VgaPorts ports_;
    VideoMiniport miniport_;
    std::vector<VIDEO_MODE_INFORMATION> modes_;
    HANDLE miniportHandle_ = nullptr;
    HalDevice* previousDevice_ = nullptr;
    void* registerSemaphore_ = nullptr;

    mutable std::mutex lock_;
    std::condition_variable workAvailable_;
    std::thread worker_;
    bool stopWorker_ = false;
    std::atomic<ExecPolicy> policy_{ExecPolicy::Immediate};
    ExecPolicy policyBeforeStall_ = ExecPolicy::Immediate;
    std::uint32_t entriesPerPause_ = 1;
    std::atomic<std::uint64_t> idlePauses_{0};

    // Ring-slot and FIFO header latches, by ring.
    std::uint32_t slotHeader_[2] = {0, 0};
    std::uint32_t fifoHeader_[2] = {0, 0};

    std::int32_t currentMode_ = -1;
    std::deque<AccessRecord> accessLog_;
    std::vector<IoctlRecord> ioctlLog_;
    std::set<std::uint32_t> failedIoctls_;
};

} // namespace board
