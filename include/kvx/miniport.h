// The board miniport's vendor control codes and their records, the board bits of its mode
// attribute flags, and the video-memory layout its mode list allows for. Each record is a fixed
// array of 32-bit words; the words not named are 0.
#pragma once

#include <cstdint>

namespace kvx {

inline constexpr std::uint32_t IOCTL_KVX_AGP_RESERVE = 0x232044;
inline constexpr std::uint32_t IOCTL_KVX_AGP_COMMIT = 0x232048;
inline constexpr std::uint32_t IOCTL_KVX_AGP_FREE = 0x232050;
inline constexpr std::uint32_t IOCTL_KVX_DEVICE_ADDRESS = 0x232058;
inline constexpr std::uint32_t IOCTL_KVX_BUS_MEMORY_ALLOCATE = 0x23205C;
inline constexpr std::uint32_t IOCTL_KVX_BUS_MEMORY_FREE = 0x232060; // word 0: the address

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

// Input of the bus-interface memory requests: 16 bytes (allocate: word 1 := byte count; free:
// word 0 := the address).
struct BusMemoryRequestIn {
    std::uint32_t ulWord[4];
};
static_assert(sizeof(BusMemoryRequestIn) == 16);

// ---- mode attribute flags ----------------------------------------------------------------------
// Bits 18 and 21 together: the chip has the display-start extension (CRTC 0x40).
inline constexpr std::uint32_t kModeAttrStartExtension = 0x00240000;
// Bit 22: the blitter draws colour patterns and every solid colour; without it only solid colours
// whose three low bytes are equal.
inline constexpr std::uint32_t kModeAttrFullColorBlit = 0x00400000;
// Bits 24 and 25 both set: the hardware pointer is usable.
inline constexpr std::uint32_t kModeAttrPointer24 = 0x01000000;
inline constexpr std::uint32_t kModeAttrPointer25 = 0x02000000;
inline constexpr std::uint32_t kModeAttrPointer = kModeAttrPointer24 | kModeAttrPointer25;

// ---- video memory behind the frame -------------------------------------------------------------
// The display driver rounds the visible frame up to 1 KB and keeps the pointer image there, then
// the pattern slots (kPatternAreaBytes, kvx/packets.h).
inline constexpr std::uint32_t kFrameAlignment = 1024;
inline constexpr std::uint32_t kPointerImageBytes = 1024;

} // namespace kvx
