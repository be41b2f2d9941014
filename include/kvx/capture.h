// The capture driver's kernel device as its user half, the tests and the demo speak to it: the
// device's DOS name, the 30 device control codes with their names, and the records they carry.
// Every code is METHOD_BUFFERED with any access, so a record arrives in and leaves through the
// request's system buffer. Addresses inside the records are 32-bit user addresses of the calling
// process.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kvx {

// "\\.\VidCap<n>"; the user half reads n from the service's "DeviceName" value.
inline constexpr char16_t kCaptureDosPrefix[] = u"\\\\.\\VidCap";
inline constexpr std::uint32_t kCaptureDeviceType = 0x1D;

// Device type 0x1D, function f, METHOD_BUFFERED, FILE_ANY_ACCESS.
constexpr std::uint32_t CaptureCode(std::uint32_t function) {
    return kCaptureDeviceType << 16 | function << 2;
}

// The control codes in function order: X(name, function).
#define KVX_CAPTURE_CODES(X)                                                                       \
    X(IOCTL_VC_CONFIG_FORMAT, 0x201)                                                               \
    X(IOCTL_VC_CONFIG_SOURCE, 0x202)                                                               \
    X(IOCTL_VC_CONFIG_DISPLAY, 0x203)                                                              \
    X(IOCTL_VC_GET_OVERLAY_MODE, 0x204)                                                            \
    X(IOCTL_VC_SET_KEY_RGB, 0x205)                                                                 \
    X(IOCTL_VC_SET_KEY_PALIDX, 0x206)                                                              \
    X(IOCTL_VC_GET_KEY_COLOUR, 0x207)                                                              \
    X(IOCTL_VC_SET_OVERLAY_RECTS, 0x208)                                                           \
    X(IOCTL_VC_SET_OVERLAY_OFFSET, 0x209)                                                          \
    X(IOCTL_VC_CAPTURE_ON, 0x20A)                                                                  \
    X(IOCTL_VC_CAPTURE_OFF, 0x20B)                                                                 \
    X(IOCTL_VC_OVERLAY_ON, 0x20C)                                                                  \
    X(IOCTL_VC_OVERLAY_OFF, 0x20D)                                                                 \
    X(IOCTL_VC_STREAM_INIT, 0x20E)                                                                 \
    X(IOCTL_VC_STREAM_FINI, 0x20F)                                                                 \
    X(IOCTL_VC_STREAM_START, 0x210)                                                                \
    X(IOCTL_VC_STREAM_STOP, 0x211)                                                                 \
    X(IOCTL_VC_STREAM_RESET, 0x212)                                                                \
    X(IOCTL_VC_WAIT_ERROR, 0x213)                                                                  \
    X(IOCTL_VC_ADD_BUFFER, 0x214)                                                                  \
    X(IOCTL_VC_GET_POSITION, 0x215)                                                                \
    X(IOCTL_VC_CAP_TO_SYSBUF, 0x216)                                                               \
    X(IOCTL_VC_PARTIAL_CAPTURE, 0x217)                                                             \
    X(IOCTL_VC_FREE_PARTIAL, 0x218)                                                                \
    X(IOCTL_VC_DRAW_FRAME, 0x219)                                                                  \
    X(IOCTL_VC_CREATE_VIDEO_PORT, 0x21A)                                                           \
    X(IOCTL_VC_UPDATE_VIDEO_PORT, 0x21B)                                                           \
    X(IOCTL_VC_FRAME, 0x21C)                                                                       \
    X(IOCTL_VC_BUS_MASTER, 0x21D)                                                                  \
    X(IOCTL_VC_GET_BUS_TYPE, 0x21E)

#define KVX_CAPTURE_CODE_CONSTANT(name, function)                                                  \
    inline constexpr std::uint32_t name = CaptureCode(function);
KVX_CAPTURE_CODES(KVX_CAPTURE_CODE_CONSTANT)
#undef KVX_CAPTURE_CODE_CONSTANT

inline constexpr std::size_t kCaptureCodeCount = 30;
static_assert(IOCTL_VC_CONFIG_FORMAT == 0x1D0804 && IOCTL_VC_GET_BUS_TYPE == 0x1D0878);

// ---- records -----------------------------------------------------------------------------------

// Format types of VC_FormatConfig.
inline constexpr std::uint32_t kFormatPalette8 = 1; // 8-bit palette index
inline constexpr std::uint32_t kFormatRgb555 = 2;
inline constexpr std::uint32_t kFormatRgb24 = 3;
inline constexpr std::uint32_t kFormatYuy2 = 4;
// The YUV-to-palette table of format type 1: 32,768 one-byte entries.
inline constexpr std::uint32_t kPaletteTableBytes = 0x8000;

struct VC_FormatConfig {
    std::uint32_t dwSize; // 36
    std::uint32_t dwFormatType;
    std::uint32_t dwWidth;
    std::uint32_t dwHeight;
    std::uint32_t lpTable;     // type 1: a 32 KB YUV-to-palette table, 0 for the default one
    std::uint32_t dwTableSize; // kPaletteTableBytes when lpTable is not 0
    std::uint32_t dwUnused[3];
};
static_assert(sizeof(VC_FormatConfig) == 36);
static_assert(offsetof(VC_FormatConfig, lpTable) == 16);

// Video standard codes of VC_SourceConfig; 1, 32 and 0x4000 are the 525-line standards.
inline constexpr std::uint32_t kStandardNtsc = 1;
inline constexpr std::uint32_t kStandardPal = 2;
inline constexpr std::uint32_t kStandardNtsc443 = 32;
inline constexpr std::uint32_t kStandardPalM = 0x4000;

struct VC_SourceConfig {
    std::uint32_t dwSize; // 24
    std::uint32_t dwUnused0;
    std::uint32_t dwVideoStandard;
    std::uint32_t dwConnector;
    std::uint32_t dwCableFormat;
    std::uint32_t dwUnused1;
};
static_assert(sizeof(VC_SourceConfig) == 24);
static_assert(offsetof(VC_SourceConfig, dwVideoStandard) == 8);

struct VC_DisplayConfig {
    std::uint32_t dwSize; // 32
    std::uint32_t dwBrightness;
    std::uint32_t dwSaturation;
    std::uint32_t dwContrast;
    std::uint32_t dwHue;
    std::uint32_t dwRed;
    std::uint32_t dwUnused;
    std::uint32_t dwBlue;
};
static_assert(sizeof(VC_DisplayConfig) == 32);

struct VC_OverlayRect {
    std::int32_t left;
    std::int32_t top;
    std::int32_t right;
    std::int32_t bottom;
};
static_assert(sizeof(VC_OverlayRect) == 16);

// A count, then count rectangles; the record with one rectangle is 20 bytes.
struct VC_OverlayRects {
    std::uint32_t dwCount;
    VC_OverlayRect rects[1];
};
static_assert(sizeof(VC_OverlayRects) == 20);

// The Video for Windows buffer header as the driver reads it (32-bit addresses). For
// IOCTL_VC_PARTIAL_CAPTURE dwReserved[0] is the byte offset and dwReserved[1] the byte count of
// the piece wanted.
struct VIDEOHDR {
    std::uint32_t lpData;
    std::uint32_t dwBufferLength;
    std::uint32_t dwBytesUsed;
    std::uint32_t dwTimeCaptured; // milliseconds of stream time
    std::uint32_t dwUser;
    std::uint32_t dwFlags;
    std::uint32_t dwReserved[4];
};
static_assert(sizeof(VIDEOHDR) == 40);
static_assert(offsetof(VIDEOHDR, dwBytesUsed) == 8 && offsetof(VIDEOHDR, dwReserved) == 24);

struct VC_VideoPortConfig {
    std::uint32_t dwWidth;  // of the capture window, in pixels
    std::uint32_t dwHeight; // in lines
    std::uint32_t dwKept[2];
    std::uint32_t dwPortDataWidth; // bits; 16 selects the 16-bit form
    std::uint32_t dwPortFlags;     // bits 2 and 5
    std::uint32_t dwUnused[3];
};
static_assert(sizeof(VC_VideoPortConfig) == 36);
static_assert(offsetof(VC_VideoPortConfig, dwPortFlags) == 20);

// Port flags: bit 2 goes to MR02 bit 6; with bit 5 and the update's flags bit 3 MR02 bit 0 stays
// clear.
inline constexpr std::uint32_t kPortFlagMr02Bit6 = 0x04;
inline constexpr std::uint32_t kPortFlagNoMr02Bit0 = 0x20;

// Commands of VC_VideoPortUpdate.
inline constexpr std::uint32_t kPortProgram = 1;
inline constexpr std::uint32_t kPortStop = 2;
inline constexpr std::uint32_t kPortReprogram = 3;

// Update flags.
inline constexpr std::uint32_t kUpdateFieldMode = 0x01;
inline constexpr std::uint32_t kUpdateCrop = 0x04;
inline constexpr std::uint32_t kUpdateDoubleHeight = 0x08;
inline constexpr std::uint32_t kUpdateMirrorShift = 4; // bits 4-5: 1 horizontal, 2 vertical
inline constexpr std::uint32_t kUpdateMirrorMask = 0x30;
inline constexpr std::uint32_t kUpdateScale = 0x40;
// More flags.
inline constexpr std::uint32_t kMoreFlagMr20 = 1u << 20;
inline constexpr std::uint32_t kMoreFlagMr19 = 1u << 21;

constexpr std::uint32_t FourCC(char a, char b, char c, char d) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(a)) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b)) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(c)) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(d)) << 24;
}
inline constexpr std::uint32_t kFourCCRgb1 = FourCC('R', 'G', 'B', '1');
inline constexpr std::uint32_t kFourCCRgb2 = FourCC('R', 'G', 'B', '2');
inline constexpr std::uint32_t kFourCCYuy2 = FourCC('Y', 'U', 'Y', '2');
inline constexpr std::uint32_t kFourCCUyvy = FourCC('U', 'Y', 'V', 'Y');

struct VC_VideoPortUpdate {
    std::uint32_t dwSurface1; // user address in the caller's process, 0 for none
    std::uint32_t dwSurface2; // 0: the second address registers take surface 1's address
    std::uint32_t dwX;
    std::uint32_t dwY;
    std::uint32_t dwFlags;
    std::int32_t lCropLeft;
    std::int32_t lCropTop;
    std::uint32_t dwCropRight;
    std::uint32_t dwCropBottom;
    std::uint32_t dwOutputWidth;
    std::uint32_t dwOutputHeight;
    std::uint32_t dwFourCC;
    std::uint32_t dwCommand;
    std::uint32_t dwFieldMode; // 2 when dwFlags bit 0 is set
    std::uint32_t dwMoreFlags; // bits 20 and 21
};
static_assert(sizeof(VC_VideoPortUpdate) == 60);
static_assert(offsetof(VC_VideoPortUpdate, dwCommand) == 48);

// The bus-master set-up. The packet buffers are memory the video miniport handed out (an AGP
// commit or bus-interface memory), physically contiguous, at least kPacketBufferBytes each; the
// surfaces are the two capture surfaces in video memory.
struct VC_BusMasterConfig {
    std::uint32_t dwPacketBufferA; // 0 keeps the earlier packet buffers
    std::uint32_t dwPacketBufferB;
    std::uint32_t dwLinePitch; // bytes per line of the capture surfaces
    std::uint32_t dwSurface1;
    std::uint32_t dwSurface2;
};
static_assert(sizeof(VC_BusMasterConfig) == 20);

inline constexpr std::uint32_t kPacketBufferBytes = 0x8000;

// The fence values the capture driver's packet lists store when the chip has run them.
inline constexpr std::uint32_t kCaptureFenceA = 0xABCD1234;
inline constexpr std::uint32_t kCaptureFenceB = 0x1234ABCD;

} // namespace kvx
