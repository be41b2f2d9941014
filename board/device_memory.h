// The emulated board's 32-bit device address space as the chip's engines see it: video memory,
// the AGP aperture, the bus-interface memory and the system-memory window that holds the
// MiniportSharedBlock. Every engine reaches memory only through Translate, which refuses a range
// that is not wholly inside one committed region, so a bad command can never touch host memory
// outside the board.
#pragma once

#include <cstdint>

namespace board {

// Device address map chosen by the board.
inline constexpr std::uint32_t kVramDevice = 0x00000000;   // device offsets = frame-buffer offsets
inline constexpr std::uint32_t kAgpDevice = 0x20000000;    // AGP aperture
inline constexpr std::uint32_t kSystemDevice = 0xE0000000; // system-memory window (shared block)
inline constexpr std::uint32_t kBusMemDevice = 0xF0000000; // bus-interface memory (DMA mode 1)

class DeviceMemory {
public:
    virtual ~DeviceMemory() = default;
    // Host pointer to [address, address + bytes), or nullptr when the range is not wholly inside
    // one mapped, committed region.
    virtual std::uint8_t* Translate(std::uint32_t address, std::uint32_t bytes) = 0;
};

} // namespace board
