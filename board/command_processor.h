// The chip's command processor: the two ring queues (2D and 3D) fed by the ring slots, the
// bus-interface block of DMA mode 1 fed by its two FIFOs, and the execution of one batch word by
// word. Not thread-safe by itself: the board serialises every call under its lock.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "blitter.h"
#include "device_memory.h"
#include "kvx/packets.h"

namespace board {

inline constexpr int kRing2D = 0;
inline constexpr int kRing3D = 1;

// A batch the command processor refused or stopped: which ring, the entry's device address, the
// byte offset in the batch of the offending word (0 when the entry itself was bad), the word and
// why.
struct StreamError {
    int ring;
    std::uint32_t entryAddress;
    std::uint32_t offset;
    std::uint32_t word;
    std::string text;
};

class CommandProcessor {
public:
    CommandProcessor(DeviceMemory& memory, Blitter& blitter);

    // DMA mode 1: device addresses of the output streams; a chip entry naming one of them takes
    // the oldest bus-interface FIFO entry of its ring. 0 turns the bus-interface block off.
    void SetBusOutputs(std::uint32_t output2D, std::uint32_t output3D);

    void CommitChip(int ring, const kvx::RingEntry& entry); // written to a ring slot
    void CommitBus(int ring, const kvx::RingEntry& entry);  // written to a bus-interface FIFO

    // Executes the oldest committed chip entry of either ring (commit order); false when idle.
    bool ExecuteOne();

    bool Idle() const { return chip_[0].empty() && chip_[1].empty(); }
    std::size_t Pending(int ring) const { return chip_[ring].size(); }
    std::size_t PendingBus(int ring) const { return bus_[ring].size(); }
    std::uint64_t Executed(int ring) const { return executed_[ring]; }
    std::uint64_t ExecutedTotal() const { return executed_[0] + executed_[1]; }
    const std::vector<StreamError>& Errors() const { return errors_; }
    void ClearErrors() { errors_.clear(); }

private:
    struct Queued {
        kvx::RingEntry entry;
        std::uint64_t sequence;
    };

    void Execute(int ring, const kvx::RingEntry& entry);
    void RunBatch(int ring, std::uint32_t entryAddress, const std::uint32_t* words,
                  std::uint32_t count);
    void Error(int ring, std::uint32_t entryAddress, std::uint32_t offset, std::uint32_t word,
               std::string text);

    DeviceMemory& memory_;
    Blitter& blitter_;
    std::deque<Queued> chip_[2];
    std::deque<kvx::RingEntry> bus_[2];
    std::uint32_t output_[2] = {0, 0};
    std::uint64_t sequence_ = 0;
    std::uint64_t executed_[2] = {0, 0};
    std::vector<StreamError> errors_;
};

} // namespace board
