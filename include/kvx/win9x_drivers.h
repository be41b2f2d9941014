// The board's own Windows 9x drivers as the TV-output server calls them and the board's
// recording stand-ins answer: the device names, the device-control codes and their records.
// Little-endian.
#pragma once

#include <cstdint>

namespace kvx {

// "\\.\KVXI2C.VXD": the I2C VxD. 4096 takes the bus for the 4-byte device address in its input
// (bit 0 set for reading), 4097 gives it back, 4098 reads the output buffer's length of bytes in
// one transfer, 4099 writes its input (the subaddress, then the values) in one transfer.
inline constexpr char kVxdI2cName[] = "\\\\.\\KVXI2C.VXD";
inline constexpr std::uint32_t kVxdI2cOpen = 4096;
inline constexpr std::uint32_t kVxdI2cClose = 4097;
inline constexpr std::uint32_t kVxdI2cRead = 4098;
inline constexpr std::uint32_t kVxdI2cWrite = 4099;

// "\\.\KVX.vxd": the board VxD. Code 18 calls the video BIOS with one 108-byte block as input and
// output: 32-bit words at byte 16 the BL sub-function, byte 20 the address of the caller's status
// area, byte 24 the function (AX). The VxD fills the status area's kVxdStatusBytes: word 0 the TV
// status (kVxdTvAllowed set while the TV output may be used), the word at byte 4 the BIOS's BX.
inline constexpr char kVxdBoardName[] = "\\\\.\\KVX.vxd";
inline constexpr std::uint32_t kVxdBios = 18;
inline constexpr std::uint32_t kVxdBiosBlockBytes = 108;
inline constexpr std::uint32_t kVxdBiosSubWord = 4;
inline constexpr std::uint32_t kVxdBiosStatusWord = 5;
inline constexpr std::uint32_t kVxdBiosFunctionWord = 6;
inline constexpr std::uint32_t kVxdStatusBytes = 8;
inline constexpr std::uint16_t kVxdTvAllowed = 0x0040;

} // namespace kvx
