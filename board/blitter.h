// The chip's 2D blitter: executes BlitPacket commands (and the inline data block that follows a
// packet with an inline source) against device memory. On the board it claims the command words
// with kvx::kBlitCmdTag in the top byte from the command processor.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "command_processor.h"
#include "device_memory.h"
#include "kvx/packets.h"

namespace board {

class Blitter {
public:
    explicit Blitter(DeviceMemory& memory);
    // The board's blitter: also claims its command words from the command processor.
    Blitter(DeviceMemory& memory, CommandProcessor& commands);
    Blitter(const Blitter&) = delete;
    Blitter& operator=(const Blitter&) = delete;

    // True for every word the blitter owns as a command (top byte 0x60).
    static bool IsCommand(std::uint32_t word) { return (word >> 24) == kvx::kBlitCmdTag; }

    // Executes the blitter command at words[0]: kvx::kCmdBlit, kvx::kCmdBlitBus, kvx::kCmdBlitState
    // or kvx::kCmdBlitStart; `available` words may be read from `words`. Returns the number of
    // words consumed (the command and its payload, plus, for an operation with an inline source,
    // any NOP words before the inline block, its header and its data), or 0 when the command is
    // malformed or names memory outside the device's regions; LastError() then says why, no
    // pixel was written and the registers are unchanged.
    std::uint32_t Execute(const std::uint32_t* words, std::uint32_t available);

    // Clears the register set (words 1 to 11) as at power-up.
    void Reset();

    const std::string& LastError() const { return lastError_; }
    // Operations started successfully (packets and start commands, empty ones included).
    std::uint64_t PacketsExecuted() const { return packets_; }

    // Register word i (1 to 11) as the last successful command left it.
    std::uint32_t Register(unsigned index) const { return index < regs_.size() ? regs_[index] : 0; }

private:
    struct Plan;

    std::uint32_t Fail(const char* format, ...) __attribute__((format(printf, 2, 3)));
    bool Prepare(const std::array<std::uint32_t, 12>& r, const std::uint8_t* inlineData,
                 std::uint32_t inlineBytes, Plan& plan);
    void Draw(const Plan& plan);

    DeviceMemory& memory_;
    std::string lastError_;
    std::uint64_t packets_ = 0;
    std::array<std::uint32_t, 12> regs_{}; // word 0 unused

    // Row buffers sized once for the widest row (65535 bytes); nothing is allocated per packet.
    std::vector<std::uint8_t> patternRow_;
    std::vector<std::uint8_t> sourceRow_;
    std::vector<std::uint8_t> resultRow_;
    std::vector<std::uint8_t> maskRow_;
};

} // namespace board
