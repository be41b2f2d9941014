// The chip's 2D blitter: executes BlitPacket commands (and the inline data block that follows a
// packet with an inline source) against device memory.
#pragma once

#include <cstdint>
#include <string>

#include "board/device_memory.h"

namespace board {

class Blitter {
public:
    explicit Blitter(DeviceMemory& memory);

    // Executes the blit packet at words[0] (kvx::kCmdBlit); `available` words may be read from
    // `words`. Returns the number of words consumed (12, or 12 plus the inline block's header and
    // data), or 0 when the packet is malformed or names memory outside the device's regions;
    // LastError() then says why and no pixel was written.
    std::uint32_t Execute(const std::uint32_t* words, std::uint32_t available);

    const std::string& LastError() const { return lastError_; }
    std::uint64_t PacketsExecuted() const { return packets_; }

private:
    DeviceMemory& memory_;
    std::string lastError_;
    std::uint64_t packets_ = 0;
};

} // namespace board
