// The board's own Windows 9x drivers as the TV-output server calls them and the board's
// recording stand-ins answer: the device names, the device-control codes and their records.
// Little-endian.
#pragma once

#include <cstddef>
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

// "\\.\KVXP.VXD": the board VxD of the PCI board ("\\.\KVX.VXD" is the AGP board's). Both
// answer code 1 with the board record, the 52-byte input serving as output too.
inline constexpr char kVxdBoardPciName[] = "\\\\.\\KVXP.VXD";
inline constexpr std::uint32_t kVxdQueryBoard = 1;
inline constexpr std::uint32_t kBoardRecordBytes = 52;
// The board record: the byte at 31 is the desktop's bits per pixel; the other bytes belong to the
// Windows 9x display driver (the stand-in leaves them zero).
struct BoardRecord {
    std::uint8_t bytes[kBoardRecordBytes];
};
static_assert(sizeof(BoardRecord) == 52);
inline constexpr std::uint32_t kBoardRecordBitsPerPixel = 31;

// The WORD form of escape 129 that the Windows 9x display driver answers, 16 bytes each way: the
// escape number 0x81 and a function, the presence tag (kDiagSignature) at byte 4, and the
// driver's signed answer at byte 8. An answer carries the tag back at byte 4.
struct Win9xDisplayQueryArgs {
    std::uint16_t wEscape;
    std::uint16_t wFunction;
    std::uint32_t dwSignature;
    std::int16_t sResult;
    std::uint8_t reserved[6];
};
static_assert(sizeof(Win9xDisplayQueryArgs) == 16);
static_assert(offsetof(Win9xDisplayQueryArgs, dwSignature) == 4);
static_assert(offsetof(Win9xDisplayQueryArgs, sResult) == 8);
inline constexpr std::uint16_t kWin9xQueryEscape = 0x81;
inline constexpr std::uint16_t kWin9xQueryMemory = 0x31;        // the video memory in megabytes
inline constexpr std::uint16_t kWin9xQueryBiosVersion = 0x5F17; // the video BIOS's version
inline constexpr std::uint16_t kWin9xNotifyTiming = 0x22;       // the display timing changed

// DCICOMMAND (3075) with a Direct3D render-state override, which the Windows 9x display driver
// applies to its Direct3D driver: the record {13, 409, 0, the address of a pair} (input and
// output size 4; the driver reads the caller's record itself, as Windows 9x hands it over), the
// pair {render state, value}. The render states are Direct3D's numbers.
inline constexpr int kEscDciCommand = 3075;
inline constexpr std::uint32_t kDciRenderStateCommand = 13;
inline constexpr std::uint32_t kDciRenderStateVersion = 409;
struct D3DRenderStatePair {
    std::uint32_t dwState;
    std::uint32_t dwValue;
};
static_assert(sizeof(D3DRenderStatePair) == 8);
struct D3DRenderStateOverride {
    std::uint32_t dwCommand; // kDciRenderStateCommand
    std::uint32_t dwVersion; // kDciRenderStateVersion
    std::uint32_t dwReserved;
    std::uint32_t dwPair; // the address of a D3DRenderStatePair
};
static_assert(sizeof(D3DRenderStateOverride) == 16);
static_assert(offsetof(D3DRenderStateOverride, dwPair) == 12);
inline constexpr std::uint32_t kD3DRenderStateAntialias = 2;
inline constexpr std::uint32_t kD3DRenderStateTextureMin = 18;
inline constexpr std::uint32_t kD3DRenderStateMipMapLodBias = 46;

// Escape 0x6000: the control panel's gamma ramps for the Windows 9x display driver, the vendor
// escape's 1084-byte gamma record (kvx/escapes.h) with the flags 1.
inline constexpr int kEscWin9xGamma = 0x6000;

} // namespace kvx
