// The chip's register map, shared by the drivers, the emulated board and the tests.
#pragma once

#include <cstdint>

namespace kvx {

// ---- PCI identity ------------------------------------------------------------------------------
// The chip answers with its own identity pair or, on the board variant, with the variant's.
inline constexpr std::uint16_t kPciVendor = 0x4B56;
inline constexpr std::uint16_t kPciDeviceChip = 0x0009;
inline constexpr std::uint16_t kPciDeviceVariant = 0x0109;
// Base-address registers: BAR0 video memory, BAR1 the register window (kRegisterBlockBytes).
inline constexpr std::uint32_t kPciBarVideoMemory = 0x10;
inline constexpr std::uint32_t kPciBarRegisters = 0x14;
inline constexpr std::uint8_t kPciInterruptLine = 11;

// ---- extended registers (XR) used as the I2C bus's pins ---------------------------------------
// XR1C drives the two general-purpose pins that serve as the I2C bus: a drive bit of 1 pulls its
// line low, 0 releases it; bits 7 and 4 put the pins into I2C use.
inline constexpr std::uint8_t kExtI2cPins = 0x1C;
inline constexpr std::uint8_t kI2cSclDrive = 0x40;
inline constexpr std::uint8_t kI2cSdaDrive = 0x08;
inline constexpr std::uint8_t kI2cPinsEnable = 0x90;
// XR63 reads the levels on the two lines (1 high); its other bits are stored.
inline constexpr std::uint8_t kExtI2cLevels = 0x63;
inline constexpr std::uint8_t kI2cSclLevel = 0x02;
inline constexpr std::uint8_t kI2cSdaLevel = 0x01;

// ---- multimedia registers (MR) ----------------------------------------------------------------
// MR05, read: bit 1 the field now captured (odd/even), bit 3 the video port sees sync.
inline constexpr std::uint8_t kMrVideoStatus = 0x05;
inline constexpr std::uint8_t kMrFieldIndication = 0x02;
inline constexpr std::uint8_t kMrSyncIndication = 0x08;

// ---- register window ---------------------------------------------------------------------------
// The extended and multimedia index/data pairs are also reachable in the register window, at the
// offsets of their ports: the same register files as the ports. A 16-bit write to an index
// offset writes the index (low byte), then the data (high byte).
inline constexpr std::uint32_t kRegXrIndex = 0x3D6;
inline constexpr std::uint32_t kRegXrData = 0x3D7;
inline constexpr std::uint32_t kRegMrIndex = 0x3D2;
inline constexpr std::uint32_t kRegMrData = 0x3D3;

// The 16-bit interrupt registers, shared by the display and capture drivers. A source is signalled
// while its status bit is set, its enable bit set and its mask bit clear. Writing a status bit as
// 1 acknowledges it.
inline constexpr std::uint32_t kRegInterruptEnable = 0x3030;
inline constexpr std::uint32_t kRegInterruptStatus = 0x3032;
inline constexpr std::uint32_t kRegInterruptMask = 0x3034;
// Bit 1: the capture interrupt, raised at every video field.
inline constexpr std::uint16_t kInterruptCapture = 0x0002;

} // namespace kvx
