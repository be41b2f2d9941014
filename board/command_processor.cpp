// The command processor: ring slots and queues, the bus-interface block of DMA mode 1, the
// engine-busy bit and batch execution.
//
// A chip entry {0x80020000 | (qwords - 1), address} names a batch in device memory. In DMA mode 1
// the bus-interface block sits in front of the chip: a FIFO entry {0xB0000000 | (qwords - 1),
// address} (or the chip's form of the header, which the capture driver writes) names a batch in
// device memory, and the block feeds the chip an output stream of
// that batch less its last qword (the block's pad). The chip learns of the stream through an entry
// on its own ring slot whose address is the ring's output-stream address. The block fetches the
// batch when the chip consumes the stream, i.e. when that chip entry executes, so both modes read
// batch memory at execution time.
//
// A chain: a part may end with a link {0x80020000 | (qwords - 1), address} that makes the chip
// go on with the part it names, in the same entry (the 3D queue links the parts of its DMA
// buffers so). In DMA mode 1 a link that names the output stream takes the next stream from the
// bus-interface block, and a part's last qword, which the block keeps, may hold a bus-interface
// link {0xB0000000 | (qwords - 1), address}: the block then fetches that part next, ahead of its
// FIFO. A chain reaches at most kMaxChainParts parts.
//
// The bus-interface block expands the fan and strip packets of a stream into triangle lists as it
// copies the stream to the chip (the 3D engine itself refuses them): fan triangle k takes packet
// vertices (k + 1, k + 2, 0), strip triangle k (k, k + 1, k + 2) for even k and (k, k + 2, k + 1)
// for odd k. That is the only order that keeps each triangle's winding and finds the flat colour
// the driver shifted onto the triangle's first vertex (fan vertex j carries GL vertex j + 1's
// colour, strip vertex j GL vertex j + 2's). The list takes the packet's own expanded header
// (type 0, 24(n - 2) dwords, n - 3). A packet of n vertices grows by 64(n - 3) - 4 bytes while the
// driver announces 64(n - 3) for it, so an expanded stream is at most as long as announced: one
// that expands past the announcement is a stream error, a shorter one is not.
//
// The processor's own words: NOP, flush and sync (which complete at once: the board runs in order
// and keeps no caches), the store-dword fence, and the wait for the display start, which lets the
// retrace pass that completes a pending display-start change (OnWaitDisplayStart).
//
// Every part is validated before a word of it runs: the header form, the part lying wholly in
// one region of the device address space, and each command's length against what remains. A
// violation records a StreamError and stops that entry's chain; the next entry runs normally.
// While a trace sink is set, each 3D entry's parts and commands are traced.
#include "command_processor.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kvx/registers.h"

namespace board {

namespace {

inline constexpr std::uint32_t kHeaderFormMask = 0xFFFF0000;
inline constexpr std::uint32_t kHeaderCountMask = 0x0000FFFF;
// The first errors are kept with their details; later ones are only counted.
inline constexpr std::size_t kMaxErrorsKept = 4096;

std::string Hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

} // namespace

// The processor's own command words.
constexpr std::uint32_t kOwnWords[] = {kvx::kCmdNop, kvx::kCmdFlush, kvx::kCmdSync,
                                       kvx::kCmdStoreDword, kvx::kCmdWaitDisplayStart};

CommandProcessor::CommandProcessor(Bus& bus, DeviceMemory& memory, std::function<void()> committed)
    : bus_(bus), memory_(memory), committed_(std::move(committed)) {
    MapSlot(kvx::kReg2DRingSlot, &slot_[kRing2D], kRing2D, "2D ring slot",
            [this](const kvx::RingEntry& e) { CommitChip(kRing2D, e); });
    MapSlot(kvx::kReg3DRingSlot, &slot_[kRing3D], kRing3D, "3D ring slot",
            [this](const kvx::RingEntry& e) { CommitChip(kRing3D, e); });
    // Bit 0 of extended register 0x20 tells whether either ring has work; the other bits are
    // stored as written.
    bus.Map(Space::Extended, {kvx::kExtEngineStatus, 1,
                              [this](std::uint32_t, int, std::uint32_t stored) -> std::uint32_t {
                                  return (stored & ~std::uint32_t{kvx::kExtEngineBusy}) |
                                         (Idle() ? 0 : kvx::kExtEngineBusy);
                              },
                              nullptr, "engine status"});
}

void CommandProcessor::MapSlot(std::uint32_t offset, Latch* latch, int ring, const char* name,
                               std::function<void(const kvx::RingEntry&)> commit) {
    bus_.Map(Space::Register,
             {offset, 8, nullptr,
              [this, latch, ring, name,
               commit = std::move(commit)](std::uint32_t o, std::uint32_t value, int bytes) {
                  if (bytes != 4)
                      return;
                  if (o == 0) {
                      // Two parties writing one slot without a lock between them show up here:
                      // a header that replaces one whose address never came.
                      if (latch->latched)
                          Error(ring, 0, 0, value,
                                std::string(name) + ": header " + Hex(value) + " replaced " +
                                    Hex(latch->header) + " before its address was written");
                      latch->header = value;
                      latch->latched = true;
                  } else if (o == 4) {
                      if (!latch->latched) {
                          Error(ring, value, 0, latch->header,
                                std::string(name) + ": address " + Hex(value) +
                                    " written without a header before it; not committed");
                          return;
                      }
                      latch->latched = false;
                      commit(kvx::RingEntry{latch->header, value});
                  }
              },
              name});
}

void CommandProcessor::AddCommands(CommandSet set) {
    auto overlaps = [&set](std::uint32_t mask, std::uint32_t match) {
        return ((set.match ^ match) & set.mask & mask) == 0;
    };
    for (const std::uint32_t word : kOwnWords) {
        if (overlaps(0xFFFFFFFF, word)) {
            std::fprintf(stderr,
                         "kvxboard: command set \"%s\" claims the processor's word 0x%08X\n",
                         set.name, word);
            std::abort();
        }
    }
    if (overlaps(kvx::kLinkFormMask, kvx::kCmdLink)) {
        std::fprintf(stderr, "kvxboard: command set \"%s\" claims the processor's links\n",
                     set.name);
        std::abort();
    }
    for (const CommandSet& other : commands_) {
        if (overlaps(other.mask, other.match)) {
            std::fprintf(stderr, "kvxboard: command sets \"%s\" and \"%s\" overlap\n", set.name,
                         other.name);
            std::abort();
        }
    }
    commands_.push_back(std::move(set));
}

void CommandProcessor::AttachBusInterface(std::uint32_t output2D, std::uint32_t output3D) {
    output_[kRing2D] = output2D;
    output_[kRing3D] = output3D;
    MapSlot(kvx::kRegBus2DFifo, &fifoLatch_[kRing2D], kRing2D, "2D bus-interface FIFO",
            [this](const kvx::RingEntry& e) { CommitBus(kRing2D, e); });
    MapSlot(kvx::kRegBus3DFifo, &fifoLatch_[kRing3D], kRing3D, "3D bus-interface FIFO",
            [this](const kvx::RingEntry& e) { CommitBus(kRing3D, e); });
}

void CommandProcessor::CommitChip(int ring, const kvx::RingEntry& entry) {
    chip_[ring].push_back(Queued{entry, sequence_++});
    if (committed_)
        committed_();
}

void CommandProcessor::CommitBus(int ring, const kvx::RingEntry& entry) {
    fifo_[ring].push_back(entry);
}

bool CommandProcessor::ExecuteOne() {
    int ring;
    if (chip_[kRing2D].empty() && chip_[kRing3D].empty())
        return false;
    if (chip_[kRing2D].empty())
        ring = kRing3D;
    else if (chip_[kRing3D].empty())
        ring = kRing2D;
    else
        ring =
            chip_[kRing2D].front().sequence < chip_[kRing3D].front().sequence ? kRing2D : kRing3D;
    const kvx::RingEntry entry = chip_[ring].front().entry;
    chip_[ring].pop_front();
    Execute(ring, entry);
    ++executed_[ring];
    return true;
}

void CommandProcessor::Error(int ring, std::uint32_t entryAddress, std::uint32_t offset,
                             std::uint32_t word, std::string text) {
    ++errorCount_;
    if (errors_.size() < kMaxErrorsKept)
        errors_.push_back(StreamError{ring, entryAddress, offset, word, std::move(text)});
}

void CommandProcessor::Execute(int ring, const kvx::RingEntry& entry) {
    ChainTrace trace{ring, entry.ulAddress, {}, {}, {}, {}, false};
    trace_ = traceSink_ && ring == kRing3D ? &trace : nullptr;
    const std::size_t errorsBefore = errors_.size();
    busLink_[ring].reset();
    if ((entry.ulHeader & kHeaderFormMask) != kvx::kRingEntryChip) {
        Error(ring, entry.ulAddress, 0, entry.ulHeader,
              "ring entry header " + Hex(entry.ulHeader) + " is not a chip entry");
    } else {
        // A chain: each part may end with a link to the next; the entry runs until a part ends
        // without one.
        kvx::RingEntry next = entry;
        for (std::uint32_t parts = 0;; ++parts) {
            if (parts == kMaxChainParts) {
                Error(ring, entry.ulAddress, 0, next.ulHeader,
                      "chain reaches more than " + std::to_string(kMaxChainParts) + " parts");
                break;
            }
            Part part{};
            std::optional<kvx::RingEntry> link;
            if (!Fetch(ring, next, &part) || !RunBatch(ring, part, &link) || !link)
                break;
            next = *link;
        }
    }
    // A part the bus-interface block fetched that no link of the chip took is dropped.
    busLink_[ring].reset();
    if (trace_ != nullptr) {
        trace.stopped = errors_.size() != errorsBefore;
        trace_ = nullptr;
        traceSink_(std::move(trace));
    }
}

bool CommandProcessor::Fetch(int ring, const kvx::RingEntry& entry, Part* part) {
    const std::uint32_t qwords = (entry.ulHeader & kHeaderCountMask) + 1;
    if (output_[ring] != 0 && entry.ulAddress == output_[ring]) {
        // The bus-interface block's output stream: the part the block fetches next, which a
        // bus-interface link chose or else the oldest FIFO entry.
        kvx::RingEntry fifo{};
        if (busLink_[ring]) {
            fifo = *busLink_[ring];
            busLink_[ring].reset();
        } else if (!fifo_[ring].empty()) {
            fifo = fifo_[ring].front();
            fifo_[ring].pop_front();
        } else {
            Error(ring, entry.ulAddress, 0, entry.ulHeader,
                  "chip entry names the output stream but the bus-interface FIFO is empty");
            return false;
        }
        // The block takes its own form and the chip's form of a header alike (the capture
        // driver writes the chip's form into the FIFO).
        const std::uint32_t form = fifo.ulHeader & kHeaderFormMask;
        if (form != kvx::kRingEntryBus && form != kvx::kRingEntryChip) {
            Error(ring, fifo.ulAddress, 0, fifo.ulHeader,
                  "bus-interface entry header " + Hex(fifo.ulHeader) + " is malformed");
            return false;
        }
        const std::uint32_t busQwords = (fifo.ulHeader & kHeaderCountMask) + 1;
        const std::uint32_t streamQwords = busQwords - 1; // the last qword is the block's own
        // The 2D stream must be exactly what the chip entry announces. A 3D chip entry announces
        // the stream with an expansion allowance, so the 3D stream may be shorter: the chip runs
        // what the stream holds. A stream longer than announced would leave words in the block.
        const bool lengthOk = ring == kRing2D ? streamQwords == qwords : streamQwords <= qwords;
        if (!lengthOk) {
            Error(ring, fifo.ulAddress, 0, entry.ulHeader,
                  "output stream of " + std::to_string(streamQwords) +
                      " qwords does not match the chip entry's " + std::to_string(qwords));
            return false;
        }
        const std::uint8_t* batch =
            (fifo.ulAddress & 3) == 0 ? memory_.Translate(fifo.ulAddress, busQwords * 8) : nullptr;
        if (!batch) {
            Error(ring, fifo.ulAddress, 0, fifo.ulHeader,
                  "bus-interface batch at " + Hex(fifo.ulAddress) +
                      " is unaligned or outside device memory");
            return false;
        }
        const auto* words = reinterpret_cast<const std::uint32_t*>(batch);
        // The part's last qword stays in the block: a bus-interface link there makes the block
        // fetch the part it names next; anything else is padding.
        const std::uint32_t last = busQwords * 2 - 2;
        if ((words[last] & kvx::kLinkFormMask) == kvx::kCmdBusLink)
            busLink_[ring] = kvx::RingEntry{words[last], words[last + 1]};
        if (trace_ != nullptr)
            trace_->parts.push_back(fifo);
        *part = Part{words, streamQwords * 2, fifo.ulAddress, true, qwords * 2};
        return true;
    }

    const std::uint8_t* batch =
        (entry.ulAddress & 3) == 0 ? memory_.Translate(entry.ulAddress, qwords * 8) : nullptr;
    if (!batch) {
        Error(ring, entry.ulAddress, 0, entry.ulHeader,
              "batch at " + Hex(entry.ulAddress) + " of " + std::to_string(qwords) +
                  " qwords is unaligned or outside device memory");
        return false;
    }
    if (trace_ != nullptr)
        trace_->parts.push_back(entry);
    *part = Part{reinterpret_cast<const std::uint32_t*>(batch), qwords * 2, entry.ulAddress, false,
                 qwords * 2};
    return true;
}

void CommandProcessor::Trace(std::uint32_t address, const std::uint32_t* words,
                             std::uint32_t dwords, const char* name) {
    if (trace_ == nullptr)
        return;
    TraceCommand command{address, dwords, {}, name};
    for (std::uint32_t k = 0; k < std::min<std::uint32_t>(dwords, 4); ++k)
        command.words[k] = words[k];
    trace_->commands.push_back(command);
}

const CommandSet* CommandProcessor::EngineOf(std::uint32_t word) const {
    for (const CommandSet& set : commands_) {
        if ((word & set.mask) == set.match)
            return &set;
    }
    return nullptr;
}

std::uint32_t CommandProcessor::ExpandFanStrip(const std::uint32_t* words, std::uint32_t available,
                                               std::string* why) {
    constexpr std::uint32_t kHeaderDwords = 3; // type and length, the expanded list's header
    if (available < kHeaderDwords) {
        *why = "fan or strip header truncated";
        return 0;
    }
    const std::uint32_t length = words[0] & kvx::kPacketLengthMask;
    const std::uint32_t dwords = 2 + length;
    if (available < dwords) {
        *why = "fan or strip packet of " + std::to_string(dwords) + " dwords truncated at " +
               std::to_string(available);
        return 0;
    }
    if (length < 1 + 3 * kvx::kVertexDwords || (length - 1) % kvx::kVertexDwords != 0) {
        *why = "fan or strip length " + std::to_string(length) + " is not 8n + 1 with n >= 3";
        return 0;
    }
    const std::uint32_t n = (length - 1) / kvx::kVertexDwords;
    const std::uint32_t listVertices = 3 * (n - 2);
    if (listVertices * kvx::kVertexDwords > kvx::kPacketLengthMask) {
        *why = "fan or strip of " + std::to_string(n) + " vertices expands past a packet's length";
        return 0;
    }
    const kvx::HwFanStripHeader header = kvx::FanStripHeader(words[0] >> kvx::kPacketTypeShift, n);
    if (words[1] != header.expandedTypeLength || words[2] != header.expandedCountLess1) {
        *why = "fan or strip header does not describe its expanded list";
        return 0;
    }
    const bool fan = (words[0] >> kvx::kPacketTypeShift) == kvx::kPacketFan;
    expansion_.resize(2 + std::size_t(listVertices) * kvx::kVertexDwords);
    expansion_[0] = header.expandedTypeLength;
    expansion_[1] = header.expandedCountLess1;
    const std::uint32_t* vertices = words + kHeaderDwords;
    std::uint32_t* out = expansion_.data() + 2;
    auto put = [&](std::uint32_t j) {
        std::memcpy(out, vertices + std::size_t(j) * kvx::kVertexDwords, sizeof(kvx::HwVertex));
        out += kvx::kVertexDwords;
    };
    for (std::uint32_t k = 0; k + 2 < n; ++k) {
        if (fan) {
            put(k + 1);
            put(k + 2);
            put(0);
        } else if (k % 2 == 0) {
            put(k);
            put(k + 1);
            put(k + 2);
        } else {
            put(k);
            put(k + 2);
            put(k + 1);
        }
    }
    return dwords;
}

bool CommandProcessor::RunBatch(int ring, const Part& part, std::optional<kvx::RingEntry>* link) {
    const std::uint32_t* words = part.words;
    const std::uint32_t count = part.count;
    std::uint64_t grown = 0;   // dwords the expansions added to the stream
    std::uint32_t packets = 0; // fan and strip packets expanded
    auto ranToItsEnd = [&] {
        if (trace_ != nullptr)
            trace_->lengths.push_back(PartLength{part.announced, count + grown, packets});
        return true;
    };
    std::uint32_t i = 0;
    while (i < count) {
        const std::uint32_t word = words[i];
        const std::uint32_t at = part.address + i * 4;
        if ((word & kvx::kLinkFormMask) == kvx::kCmdLink) {
            // A link ends the part: the chip goes on with the part it names.
            if (count - i < 2) {
                Error(ring, part.address, i * 4, word, "link truncated");
                return false;
            }
            Trace(at, words + i, 2, "link");
            *link = kvx::RingEntry{word, words[i + 1]};
            return ranToItsEnd();
        }
        switch (word) {
        case kvx::kCmdNop:
        case kvx::kCmdFlush:
        case kvx::kCmdSync:
            // The board executes in order and has no caches: flush and sync complete at once.
            Trace(at, words + i, 1,
                  word == kvx::kCmdNop     ? "NOP"
                  : word == kvx::kCmdFlush ? "flush"
                                           : "sync");
            ++i;
            break;
        case kvx::kCmdWaitDisplayStart:
            // The board runs in order: the wait ends with the retrace that completes the change.
            Trace(at, words + i, 1, "wait for display start");
            if (waitDisplayStart_)
                waitDisplayStart_();
            ++i;
            break;
        case kvx::kCmdStoreDword: {
            if (count - i < 3) {
                Error(ring, part.address, i * 4, word, "store-dword packet truncated");
                return false;
            }
            const std::uint32_t address = words[i + 1];
            const std::uint32_t value = words[i + 2];
            std::uint8_t* target = memory_.Translate(address, 4);
            if (!target) {
                Error(ring, part.address, i * 4, word,
                      "store-dword target " + Hex(address) + " outside device memory");
                return false;
            }
            Trace(at, words + i, 3, "store dword");
            if ((address & 3) == 0) {
                // Fences are polled by other threads: publish the value as one aligned store.
                __atomic_store_n(reinterpret_cast<std::uint32_t*>(target), value, __ATOMIC_RELEASE);
            } else {
                std::memcpy(target, &value, 4);
            }
            i += 3;
            break;
        }
        default: {
            const std::uint32_t form = word >> kvx::kPacketTypeShift;
            if (part.bus && (form == kvx::kPacketFan || form == kvx::kPacketStrip)) {
                std::string why;
                const std::uint32_t used = ExpandFanStrip(words + i, count - i, &why);
                if (used == 0) {
                    Error(ring, part.address, i * 4, word, "bus-interface block: " + why);
                    return false;
                }
                grown += expansion_.size() - used;
                ++packets;
                if (count + grown > part.announced) {
                    Error(ring, part.address, i * 4, word,
                          "bus-interface block: the expanded stream passes the " +
                              std::to_string(part.announced) + " dwords announced for it");
                    return false;
                }
                Trace(at, words + i, used,
                      form == kvx::kPacketFan ? "fan, expanded" : "strip, expanded");
                const CommandSet* list = EngineOf(expansion_[0]);
                const std::uint32_t expanded = static_cast<std::uint32_t>(expansion_.size());
                if (list == nullptr ||
                    list->execute(expansion_.data(), expanded, &why) != expanded) {
                    Error(ring, part.address, i * 4, word,
                          std::string(list != nullptr ? list->name : "3D engine") +
                              " refused the expanded packet: " + why);
                    return false;
                }
                i += used;
                break;
            }
            const CommandSet* engine = EngineOf(word);
            if (!engine) {
                Error(ring, part.address, i * 4, word, "unknown command word " + Hex(word));
                return false;
            }
            std::string why;
            const std::uint32_t used = engine->execute(words + i, count - i, &why);
            if (used == 0 || used > count - i) {
                Error(ring, part.address, i * 4, word,
                      std::string(engine->name) + " refused the command: " + why);
                return false;
            }
            Trace(at, words + i, used, engine->name);
            i += used;
            break;
        }
        }
    }
    return ranToItsEnd();
}

} // namespace board
