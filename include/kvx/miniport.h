// The board miniport's vendor control codes and their records, the board bits of its mode
// attribute flags, and the video-memory layout its mode list allows for. Each record is a fixed
// array of 32-bit words; the words not named are 0.
#pragma once

#include <cstdint>

namespace kvx {

// The video BIOS: a VideoBiosRegisters record in and out.
inline constexpr std::uint32_t IOCTL_KVX_VIDEO_BIOS = 0x232000;
inline constexpr std::uint32_t IOCTL_KVX_AGP_RESERVE = 0x232044;
inline constexpr std::uint32_t IOCTL_KVX_AGP_COMMIT = 0x232048;
inline constexpr std::uint32_t IOCTL_KVX_AGP_FREE = 0x232050;
inline constexpr std::uint32_t IOCTL_KVX_DEVICE_ADDRESS = 0x232058;
inline constexpr std::uint32_t IOCTL_KVX_BUS_MEMORY_ALLOCATE = 0x23205C;
inline constexpr std::uint32_t IOCTL_KVX_BUS_MEMORY_FREE = 0x232060; // word 0: the address
// The vendor escape's records passed through unchanged (kvx/escapes.h): the miniport answers the
// sub-commands the display driver has no handler for, the video-BIOS call 0xE00 among them.
inline constexpr std::uint32_t IOCTL_KVX_VENDOR_REQUEST = 0x232140;

// A view of device memory (a DMA buffer) in a process: ClientViewRequest in and out.
inline constexpr std::uint32_t IOCTL_KVX_MAP_CLIENT_VIEW = 0x232070;
inline constexpr std::uint32_t IOCTL_KVX_UNMAP_CLIENT_VIEW = 0x232074;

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

// The client-view requests, 32 bytes each way. Map: word 0 the process handle (resolved in the
// calling process), word 2 the device address, word 4 the size (a multiple of 64 KB); the answer's
// word 6 is the view's address in that process. Unmap: word 0 the process handle, word 6 the view.
struct ClientViewRequest {
    std::uint32_t ulWord[8];
};
static_assert(sizeof(ClientViewRequest) == 32);
inline constexpr std::uint32_t kViewProcessWord = 0;
inline constexpr std::uint32_t kViewDeviceWord = 2;
inline constexpr std::uint32_t kViewSizeWord = 4;
inline constexpr std::uint32_t kViewAddressWord = 6;
// Views of device memory in a process are whole multiples of 64 KB.
inline constexpr std::uint32_t kClientViewGranularity = 0x10000;

// The registers of a video-BIOS call, in and out. A function is named by AX (the low 16 bits of
// EAX); its sub-function, where it has one, by BL.
struct VideoBiosRegisters {
    std::uint32_t ulEax;
    std::uint32_t ulEbx;
    std::uint32_t ulEcx;
    std::uint32_t ulEdx;
    std::uint32_t ulEsi;
    std::uint32_t ulEdi;
    std::uint32_t ulEbp;
};
static_assert(sizeof(VideoBiosRegisters) == 28);

// Video-BIOS function 0x5F14, sub-function 4: the video memory the BIOS keeps for a panel. The
// answer is EAX kBiosPanelMemoryAnswer with ECX lines of (DL + 1) units each.
inline constexpr std::uint32_t kBiosPanelMemory = 0x5F14;
inline constexpr std::uint32_t kBiosPanelMemorySub = 4;
inline constexpr std::uint32_t kBiosPanelMemoryAnswer = 0x15F;

// ---- mode attribute flags ----------------------------------------------------------------------
// Bit 16: the display can pan a visible window over a larger screen (a virtual desktop).
inline constexpr std::uint32_t kModeAttrPanning = 0x00010000;
// Bit 17: the display may show a window of the screen smaller than the mode (a panel).
inline constexpr std::uint32_t kModeAttrPanelWindow = 0x00020000;
// Bits 18 and 21 together: the chip has the display-start extension (CRTC 0x40).
inline constexpr std::uint32_t kModeAttrStartExtension = 0x00240000;
// Bit 21 alone: the extended CRTC (vertical bits 8-11 in CRTC 0x31, the scan control in 0x70).
inline constexpr std::uint32_t kModeAttrExtendedCrtc = 0x00200000;
// Bits 20 and 21 name the chip's display engine: neither set, no DirectDraw; bit 20, the engine
// whose panel registers lie in the extended file (0x51, 0x5F); bit 21 alone, the engine with the
// extended CRTC and the video overlay. DirectDraw is offered with either, its surfaces and overlay
// only with bit 21 alone.
inline constexpr std::uint32_t kModeAttrPanelRegisters = 0x00100000;
inline constexpr std::uint32_t kModeAttrDisplayEngine = 0x00300000;
// Bit 22: the blitter draws colour patterns and every solid colour; without it only solid colours
// whose three low bytes are equal.
inline constexpr std::uint32_t kModeAttrFullColorBlit = 0x00400000;
// Bits 24 and 25 both set: the hardware pointer is usable.
inline constexpr std::uint32_t kModeAttrPointer24 = 0x01000000;
inline constexpr std::uint32_t kModeAttrPointer25 = 0x02000000;
inline constexpr std::uint32_t kModeAttrPointer = kModeAttrPointer24 | kModeAttrPointer25;
// Bit 27: the display type (CRT, panel, TV) can change while the mode stays (display status,
// extended register 0xE1).
inline constexpr std::uint32_t kModeAttrDisplaySwitch = 0x08000000;

// ---- video memory behind the frame -------------------------------------------------------------
// The display driver rounds the visible frame up to 1 KB and keeps the pointer image there, then
// the pattern slots (kPatternAreaBytes, kvx/packets.h).
inline constexpr std::uint32_t kFrameAlignment = 1024;
inline constexpr std::uint32_t kPointerImageBytes = 1024;

} // namespace kvx
