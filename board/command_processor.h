// The chip's command processor: the two ring slots (2D and 3D) and their queues, the bus-interface
// block of DMA mode 1 with its two FIFOs, the engine-busy bit of extended register 0x20, and the
// execution of one batch word by word. The processor runs its own words (NOP, flush, sync, store
// dword); every other command word goes to the engine whose command set claims it (the blitter
// claims the words with 0x60 in the top byte). An engine plugs in with AddCommands.
//
// Not thread-safe by itself: the board holds its lock around every call, including the region
// procedures on the bus.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bus.h"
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

// One command the processor ran: the device address of its first word, its length, its first
// words (zero beyond its length) and the engine, or the processor's own command, that ran it.
struct TraceCommand {
    std::uint32_t address;
    std::uint32_t dwords;
    std::array<std::uint32_t, 4> words;
    const char* name;
};

// One write the 3D register file took (reg3d.h): the command word's high half (0x2000 | register
// for a register word, 0x4000 for the polygon stipple, 0x4001 for the texture palette), its low
// half, and the payload words that followed it, whole.
struct RegisterWrite {
    std::uint32_t form;
    std::uint32_t value;
    std::vector<std::uint32_t> payload;
};

// The length of one part that ran to its end: the dwords its chip entry or link announced, the
// dwords it ran (its stream with each fan and strip packet expanded in place) and the fan and
// strip packets the bus-interface block expanded in it.
struct PartLength {
    std::uint32_t announced;
    std::uint64_t ran;
    std::uint32_t expandedPackets;
};

// What one ring entry ran: each part the chain reached as {header, device address} (a stream's
// part as the bus-interface entry that fetched it), every command, and every write to the 3D
// register file, in order, and the length of each part that ran to its end. `stopped` when a
// stream error ended it.
struct ChainTrace {
    int ring = 0;
    std::uint32_t entryAddress = 0;
    std::vector<kvx::RingEntry> parts;
    std::vector<TraceCommand> commands;
    std::vector<RegisterWrite> registers;
    std::vector<PartLength> lengths;
    bool stopped = false;
};

// The command words of one engine: every word w with (w & mask) == match. `execute` runs the
// command at words[0], of which `available` words may be read, and returns the words it consumed,
// or 0 after putting into *error why it refused the command (the batch then stops).
struct CommandSet {
    std::uint32_t mask;
    std::uint32_t match;
    std::function<std::uint32_t(const std::uint32_t* words, std::uint32_t available,
                                std::string* error)>
        execute;
    const char* name;
};

class CommandProcessor {
public:
    // `committed` runs (under the board's lock) after every entry committed to a ring slot.
    CommandProcessor(Bus& bus, DeviceMemory& memory, std::function<void()> committed);
    CommandProcessor(const CommandProcessor&) = delete;
    CommandProcessor& operator=(const CommandProcessor&) = delete;

    // Claims the words of an engine; a set that could claim a word another set or the processor
    // itself owns is a wiring fault and aborts.
    void AddCommands(CommandSet set);

    // DMA mode 1: maps the bus-interface FIFOs and sets the device addresses of the output
    // streams; a chip entry naming one of them takes the oldest FIFO entry of its ring.
    void AttachBusInterface(std::uint32_t output2D, std::uint32_t output3D);

    void CommitChip(int ring, const kvx::RingEntry& entry); // written to a ring slot
    void CommitBus(int ring, const kvx::RingEntry& entry);  // written to a bus-interface FIFO

    // Executes the oldest committed chip entry of either ring (commit order); false when idle.
    bool ExecuteOne();

    // The wait for the display start (kvx::kCmdWaitDisplayStart) runs this: the block that owns
    // the display start lets the retrace pass that completes a pending change.
    void OnWaitDisplayStart(std::function<void()> wait) { waitDisplayStart_ = std::move(wait); }

    // While set, the 3D ring's entries are traced: the sink gets each entry's ChainTrace after
    // the entry ran.
    void SetTraceSink(std::function<void(ChainTrace&&)> sink) { traceSink_ = std::move(sink); }
    // Whether the entry running now is traced, and the 3D register file's way into its trace.
    bool Tracing() const { return trace_ != nullptr; }
    void TraceRegisterWrite(RegisterWrite write) {
        if (trace_ != nullptr)
            trace_->registers.push_back(std::move(write));
    }

    // The most parts one entry's chain may reach; a chain that links further stops there with a
    // stream error (a chain that loops would otherwise never end).
    static constexpr std::uint32_t kMaxChainParts = 1024;

    bool Idle() const { return chip_[0].empty() && chip_[1].empty(); }
    std::size_t Pending(int ring) const { return chip_[ring].size(); }
    std::size_t PendingBus(int ring) const { return fifo_[ring].size(); }
    std::uint64_t Executed(int ring) const { return executed_[ring]; }
    std::uint64_t ExecutedTotal() const { return executed_[0] + executed_[1]; }
    // The first 4096 errors since the last ClearErrors, with their details.
    const std::vector<StreamError>& Errors() const { return errors_; }
    // Every error since the last ClearErrors, the ones beyond those kept included.
    std::uint64_t ErrorCount() const { return errorCount_; }
    void ClearErrors() {
        errors_.clear();
        errorCount_ = 0;
    }

private:
    struct Queued {
        kvx::RingEntry entry;
        std::uint64_t sequence;
    };
    // A slot's header latch: the header waits there for its address.
    struct Latch {
        std::uint32_t header = 0;
        bool latched = false;
    };
    // Maps a two-word slot: a 32-bit write to +0 latches the header, one to +4 commits the entry
    // with the latched header; narrower writes are only stored. A header over a latched one and
    // an address without a latched header are stream errors of the ring (the second is not
    // committed): they are what two writers interleaving their words produce.
    void MapSlot(std::uint32_t offset, Latch* latch, int ring, const char* name,
                 std::function<void(const kvx::RingEntry&)> commit);

    // One part of a chain as the chip reads it: its words in host memory and the device
    // address of the first.
    struct Part {
        const std::uint32_t* words;
        std::uint32_t count;
        std::uint32_t address;
        bool bus;                // a stream of the bus-interface block (DMA mode 1)
        std::uint32_t announced; // dwords the chip entry or link announced for the stream
    };

    void Execute(int ring, const kvx::RingEntry& entry);
    // The part a chip entry or link names, through the bus-interface block when it names the
    // ring's output stream; false (with a stream error) when it cannot be read.
    bool Fetch(int ring, const kvx::RingEntry& entry, Part* part);
    // Runs a part; a link ends it and goes to *link. False when a stream error stopped it.
    bool RunBatch(int ring, const Part& part, std::optional<kvx::RingEntry>* link);
    void Trace(std::uint32_t address, const std::uint32_t* words, std::uint32_t dwords,
               const char* name);
    // The bus-interface block's expansion of the fan or strip packet at words[0] into expansion_;
    // the packet's dwords, or 0 with the reason.
    std::uint32_t ExpandFanStrip(const std::uint32_t* words, std::uint32_t available,
                                 std::string* why);
    const CommandSet* EngineOf(std::uint32_t word) const;
    void Error(int ring, std::uint32_t entryAddress, std::uint32_t offset, std::uint32_t word,
               std::string text);

    Bus& bus_;
    DeviceMemory& memory_;
    std::function<void()> committed_;
    std::vector<CommandSet> commands_;
    std::deque<Queued> chip_[2];
    std::deque<kvx::RingEntry> fifo_[2];
    // Header latches of the ring slots and the FIFOs, by ring.
    Latch slot_[2];
    Latch fifoLatch_[2];
    std::uint32_t output_[2] = {0, 0};
    std::uint64_t sequence_ = 0;
    std::uint64_t executed_[2] = {0, 0};
    std::vector<StreamError> errors_;
    std::uint64_t errorCount_ = 0;
    // The part the bus-interface block fetches next on each ring: set by a bus-interface link in
    // the last qword of a stream's part, taken by the chip's link to the output stream.
    std::optional<kvx::RingEntry> busLink_[2];
    std::function<void(ChainTrace&&)> traceSink_;
    std::function<void()> waitDisplayStart_;
    std::vector<std::uint32_t> expansion_; // the triangle list of the last expanded packet
    ChainTrace* trace_ = nullptr;          // the entry being traced, if any
};

} // namespace board
