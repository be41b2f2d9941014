// The display driver's private escapes as its callers send them: the escape numbers and the
// records of the vendor escape, the pass-through escapes, the two register escapes and the
// diagnostics escape. The control panel, the TV-output driver, the capture driver and the tests
// build these records; the display driver reads them. Little-endian; every record is a fixed
// array of 32-bit words unless a field says otherwise.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kvx {

// Four characters as a little-endian word: the first character is the lowest byte.
constexpr std::uint32_t FourChars(char a, char b, char c, char d) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(a)) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b)) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(c)) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(d)) << 24;
}

// ---- escape numbers --------------------------------------------------------------------------
inline constexpr std::uint32_t kEscDiagnostics = 129;
inline constexpr std::uint32_t kEscOpenGLPrivateFirst = 5001; // through kEscOpenGLPrivateLast
inline constexpr std::uint32_t kEscOpenGLPrivateLast = 5013;
inline constexpr std::uint32_t kEscOpenGLPrivate5022 = 5022;
inline constexpr std::uint32_t kEscAgpPassThrough = 0x404741;
inline constexpr std::uint32_t kEscOstPassThrough = 0x4C4D32;
inline constexpr std::uint32_t kEscPortRegister = 0x43504C; // "LPC"
inline constexpr std::uint32_t kEscChipId = 0x455854;       // "TXE"
inline constexpr std::uint32_t kEscVendor = 0x56455343;     // "VESC"
inline constexpr std::uint32_t kEscVideoPortFirst = 0x56504D00;
inline constexpr std::uint32_t kEscVideoPortLast = 0x56504DFF;

// ---- the video-port escapes (0x56504Dxx) -------------------------------------------------------
// The six the display driver answers; every other number of the range is answered 0.
inline constexpr std::uint32_t kEscVideoPortCaps = 0x56504D01;   // out: VideoPortCaps
inline constexpr std::uint32_t kEscVideoPortReset = 0x56504D02;  // no records
inline constexpr std::uint32_t kEscVideoPortEngine = 0x56504D03; // in: one word (bit 0: stop)
inline constexpr std::uint32_t kEscVideoPortStatus = 0x56504D04; // out: one word
inline constexpr std::uint32_t kEscVideoPortEnable = 0x56504D05; // no records
inline constexpr std::uint32_t kEscVideoPortWindow = 0x56504D06; // in: VideoPortWindowArgs

struct VideoPortCaps {
    std::uint32_t ulRegister0; // video register 0
    std::uint32_t cxScreen;
    std::uint32_t cyScreen;
    std::uint32_t lDelta;
    std::uint32_t cBitsPerPel;
    std::uint32_t ulLimit; // 0x7FFF
    // The last byte offset of video memory the video port may write: below it lie the screen,
    // the pointer image, 64 KB more, and the memory the panel keeps.
    std::uint32_t ulLastOffset;
};
static_assert(sizeof(VideoPortCaps) == 28);

struct VideoPortWindowArgs {
    std::int32_t xLeft; // capture window, right and bottom exclusive
    std::int32_t yTop;
    std::int32_t xRight;
    std::int32_t yBottom;
    std::int32_t xSrcLeft; // source rectangle
    std::int32_t ySrcTop;
    std::int32_t xSrcRight;
    std::int32_t ySrcBottom;
    std::uint32_t ulUnused[2];
    std::uint32_t cxStep;  // bytes per source pixel, for the start address
    std::uint32_t cyStep;  // bytes per source row
    std::uint32_t ulBase;  // added to the start address
    std::uint32_t flFlags; // bit 0: set bit 0 of video register 2
};
static_assert(sizeof(VideoPortWindowArgs) == 56);
static_assert(offsetof(VideoPortWindowArgs, cxStep) == 40);

// ---- the vendor escape "VESC" ----------------------------------------------------------------
inline constexpr std::uint32_t kVescVirtualDesktop = 0x100;
inline constexpr std::uint32_t kVescGetGamma = 0x200;
inline constexpr std::uint32_t kVescSetGamma = 0x300;
inline constexpr std::uint32_t kVescReadRegister = 0xC00;
inline constexpr std::uint32_t kVescWriteRegister = 0xD00;
// Answered by the miniport (IOCTL_KVX_VENDOR_REQUEST): a video-BIOS call.
inline constexpr std::uint32_t kVescBiosCall = 0xE00;

// The tags callers put at byte 8; the driver does not read them.
inline constexpr std::uint32_t kVescTagGamma = FourChars('G', 'E', 'S', 'C');
inline constexpr std::uint32_t kVescTagRegister = FourChars('R', 'E', 'S', 'C');
inline constexpr std::uint32_t kVescTagBios = FourChars('B', 'E', 'S', 'C');

// 0x100 flags: negative asks; bit 0 enables the virtual desktop of the given size at the next
// mode choice; bit 1 keeps the request in the registry.
inline constexpr std::uint32_t kVescDesktopEnable = 0x1;
inline constexpr std::uint32_t kVescDesktopSave = 0x2;
// 0x300: the driver's gamma flags (flGamma): bit 0 save the ramps, bit 1 correction on.
inline constexpr std::uint32_t kGammaSave = 0x1;
inline constexpr std::uint32_t kGammaOn = 0x2;
// 0xC00 / 0xD00 register flags: bit 0 the port itself (else an index/data pair), bit 1 do
// nothing, bit 2 a 32-bit access (with bit 0 only).
inline constexpr std::uint32_t kVescRegisterDirect = 0x1;
inline constexpr std::uint32_t kVescRegisterNothing = 0x2;
inline constexpr std::uint32_t kVescRegisterDword = 0x4;

inline constexpr std::uint32_t kVescInBytes = 1084;
inline constexpr std::uint32_t kVescOutBytes = 1080;
inline constexpr std::uint32_t kGammaRampEntries = 256;

// 0xC00 / 0xD00 from byte 16; the video-BIOS call 0xE00 puts BX (its BL sub-function) where the
// register value goes, CX and DX after it and the function number (AX) at byte 36.
struct VendorEscapeRegister {
    std::uint32_t ulPort;
    std::uint32_t ulIndex;
    std::uint32_t ulValue; // 0xD00: the value; 0xE00: BX
    std::uint32_t ulCx;    // 0xE00
    std::uint32_t ulDx;    // 0xE00
    std::uint32_t ulAx;    // 0xE00: the BIOS function
};

struct VendorEscapeIn {
    std::uint32_t ulCommand;
    std::uint32_t ulArg1; // 0x100: flags (signed); otherwise a copy of the command
    std::uint32_t ulArg2; // 0x100: width; otherwise the tag
    std::uint32_t ulArg3; // 0x100: height; 0x300: the new flGamma; 0xC00/0xD00: register flags
    union {
        std::uint8_t ajRamp[3][kGammaRampEntries]; // 0x300: red, green, blue
        VendorEscapeRegister reg;
        std::uint8_t ajBytes[kVescInBytes - 16];
    } u;
};
static_assert(sizeof(VendorEscapeIn) == kVescInBytes);
static_assert(offsetof(VendorEscapeIn, ulArg3) == 12);
static_assert(offsetof(VendorEscapeIn, u.ajRamp[1]) == 272);
static_assert(offsetof(VendorEscapeIn, u.ajRamp[2]) == 528);
static_assert(offsetof(VendorEscapeIn, u.reg.ulPort) == 16);
static_assert(offsetof(VendorEscapeIn, u.reg.ulValue) == 24);
static_assert(offsetof(VendorEscapeIn, u.reg.ulAx) == 36);

// What the miniport returns for 0xE00: the registers as the BIOS left them, BX at byte 24 (a
// query's 16-bit result is its low half).
struct VendorEscapeBiosOut {
    std::uint32_t ulCommand; // byte 4: a copy of the sub-command
    std::uint32_t ulReserved[4];
    std::uint32_t ulBx; // byte 24
    std::uint32_t ulCx;
    std::uint32_t ulDx;
    std::uint32_t ulAx;
};

struct VendorEscapeOut {
    std::uint32_t ulResult; // 0x100: 1 or the set's result; 0x200: 0
    union {
        std::uint8_t ajRamp[3][kGammaRampEntries]; // 0x200: red, green, blue
        struct {
            std::uint32_t ulArg1;  // 0x100 query: the device's virtual-desktop state
            std::uint32_t ulValue; // 0xC00: the value read
        } reg;
        VendorEscapeBiosOut bios;
        std::uint8_t ajBytes[kVescOutBytes - 4];
    } u;
};
static_assert(sizeof(VendorEscapeOut) == kVescOutBytes);
static_assert(offsetof(VendorEscapeOut, u.ajRamp[1]) == 260);
static_assert(offsetof(VendorEscapeOut, u.ajRamp[2]) == 516);
static_assert(offsetof(VendorEscapeOut, u.reg.ulValue) == 8);
static_assert(offsetof(VendorEscapeOut, u.bios.ulBx) == 24);
static_assert(offsetof(VendorEscapeOut, u.bios.ulAx) == 36);

// ---- the pass-through escapes ------------------------------------------------------------------
// The capture driver's memory requests to the miniport: the request record, then the control
// code. Both answer in a 16-byte record.
struct AgpPassThroughArgs {
    std::uint32_t ulRequest[5]; // the AGP request (kvx/miniport.h, MiniportRequestIn)
    std::uint32_t ulIoctl;      // IOCTL_KVX_AGP_RESERVE, _COMMIT or _FREE
};
static_assert(sizeof(AgpPassThroughArgs) == 24);

struct OstPassThroughArgs {
    std::uint32_t ulRequest[3]; // the bus-interface memory request (BusMemoryRequestIn)
    std::uint32_t ulIoctl;      // IOCTL_KVX_BUS_MEMORY_ALLOCATE or _FREE
};
static_assert(sizeof(OstPassThroughArgs) == 16);
inline constexpr std::uint32_t kPassThroughOutBytes = 16;

// ---- the register escape "LPC" -------------------------------------------------------------
inline constexpr std::uint16_t kPortRegisterRead = 0;
inline constexpr std::uint16_t kPortRegisterWrite = 1;
// Types 17-24 and 33-37 are video-BIOS calls (the display driver's table gives the functions).

struct PortRegisterIn {
    std::uint16_t usType;
    std::uint16_t usReserved;
    std::uint32_t ulPortIndex; // bits 0-11 the port (from the I/O base), bits 16-23 the index
    std::uint32_t ulValue;     // write: data in the low byte; video BIOS: BX
};
static_assert(sizeof(PortRegisterIn) == 12);

struct PortRegisterOut {
    std::uint32_t ulResult; // 1 done, 0 not done
    std::uint32_t ulReserved;
    std::uint32_t ulValue; // read: the index port's 16-bit word (data high); video BIOS: AX
    std::uint32_t ulBx;
    std::uint32_t ulCx;
    std::uint32_t ulDx;
};
static_assert(sizeof(PortRegisterOut) == 24);

// ---- the chip-identification escape "TXE" -------------------------------------------------------
inline constexpr std::uint8_t kChipIdIdentify = 1;
inline constexpr std::uint8_t kChipIdRegisterPair = 2;

struct ChipIdIn {
    std::uint8_t jFunction;
    std::uint8_t jReserved;
    std::uint16_t usSelector; // low byte: selector 1-4; high byte: non-zero modifies
    std::uint16_t usBits;     // low byte: the mask of bits kept; high byte: the new bits
};
static_assert(sizeof(ChipIdIn) == 6);

struct ChipIdOut {
    std::uint16_t usStatus; // 0 done, 1 not done
    std::uint16_t usZero0;
    std::uint16_t usValue;
    std::uint16_t usZero1;
};
static_assert(sizeof(ChipIdOut) == 8);

// ---- the diagnostics escape 129 -----------------------------------------------------------------
struct DiagnosticsEscapeArgs {
    std::uint32_t ulMagic;    // in: 0x180 (not examined)
    std::uint32_t ulSubCode;  // in
    std::uint32_t ulBuffer;   // out record: the client buffer that receives results
    std::uint32_t ulArgument; // in: a value or a client address; out: the handshake answer
};
static_assert(sizeof(DiagnosticsEscapeArgs) == 16);

inline constexpr std::uint32_t kDiagMagic = 0x180;
// The presence handshake (sub-code 480): the caller's 4 bytes must equal these.
inline constexpr std::uint32_t kDiagSignature = FourChars('O', 'Q', '9', 'D');
// The statistics counters (1 to 14) and timers (0 to 13) of sub-codes 464-471.
inline constexpr std::uint32_t kDiagCounters = 14;
inline constexpr std::uint32_t kDiagTimers = 14;
inline constexpr std::uint32_t kDiagReportedTimers = 13; // 471 reports timers 0 to 12

enum DiagnosticsSubCode : std::uint32_t {
    kDiagVersion = 393,
    kDiagPeek8 = 403,
    kDiagPeek16 = 404,
    kDiagPeek32 = 405,
    kDiagPoke8 = 406,
    kDiagPoke16 = 407,
    kDiagPoke32 = 408,
    kDiagNop434 = 434,
    kDiagNop435 = 435,
    kDiagReloadSettings = 436,
    kDiagClearCounter = 464,
    kDiagClearCounters = 465,
    kDiagSetTimerFlag = 466,
    kDiagClearTimerFlag = 467,
    kDiagClearTimer = 468,
    kDiagClearTimers = 469,
    kDiagReadCounters = 470,
    kDiagReadTimers = 471,
    kDiagIdentify = 480,
};
// The command-capture controls: accepted, without effect in this system.
inline constexpr std::uint32_t kDiagCaptureControls[] = {389, 401, 417, 418, 448, 449, 455};
// What sub-code 393 writes into the client buffer.
inline constexpr std::uint32_t kDiagVersionAnswer = 33;

} // namespace kvx
