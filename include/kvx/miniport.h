// The board miniport's vendor control codes and their records, as the display driver sends them.
// Each record is a fixed array of 32-bit words; the words not named are 0.
#pragma once

#include <cstdint>

namespace kvx {

inline constexpr std::uint32_t IOCTL_KVX_AGP_RESERVE = 0x232044;
inline constexpr std::uint32_t IOCTL_KVX_AGP_COMMIT = 0x232048;
inline constexpr std::uint32_t IOCTL_KVX_AGP_FREE = 0x232050;
inline constexpr std::uint32_t IOCTL_KVX_DEVICE_ADDRESS = 0x232058;
inline constexpr std::uint32_t IOCTL_KVX_OST_ALLOCATE = 0x23205C;

inline constexpr std::uint32_t kAgpPageBytes = 4096;

// Input of the AGP and address requests: 24 bytes.
struct MiniportRequestIn {
    std::uint32_t ulWord[6];
};
static_assert(sizeof(MiniportRequestIn) == 24);

// Output of the AGP and address requests: 16 bytes.
struct MiniportRequestOut {
    std::uint32_t ulWord[4];
};
static_assert(sizeof(MiniportRequestOut) == 16);

// Input of the bus-interface memory request: 16 bytes (word 1 := byte count).
struct OstAllocateIn {
    std::uint32_t ulWord[4];
};
static_assert(sizeof(OstAllocateIn) == 16);

} // namespace kvx
