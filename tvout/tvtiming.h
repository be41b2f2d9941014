// The TV encoder's timing computation: for a desktop size, a TV standard, an overscan and a
// picture position it finds one pixel clock, line length and line count on which the chip's
// non-interlaced display timing and the encoder's down-scaler agree, and turns them into the
// encoder's timing and extra register bytes and the chip's CRTC values. It is pure: no input or
// output, no state; the TV-output object recomputes its image with it whenever a setting changes
// and writes the result to the hardware.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kvxtvout {

// ---- input ------------------------------------------------------------------------------------
// TV standards (the index into the standard table): 0, 1, 5, 6 are 525-line systems, 2, 3, 4
// 625-line ones. The TV-output object maps its video-format codes onto them.
inline constexpr std::int32_t kTVStandardCount = 7;

struct TVTimingParams {
    std::int32_t width;      // desktop width in pixels
    std::int32_t height;     // desktop height in lines
    double horzOverscan;     // fraction of the TV's active line outside the picture
    double vertOverscan;     // the same for the active lines
    std::int32_t standard;   // 0 to kTVStandardCount - 1
    std::int32_t horzOffset; // position less the centre of its range, in encoder clocks
    std::int32_t vertOffset; // likewise, in TV lines
};

// ---- the register image -------------------------------------------------------------------------
// An encoder block as it goes over the bus: the start subaddress, then the values for it and the
// following even subaddresses (the encoder's registers sit at even subaddresses).
template <std::size_t N> struct TVEncoderBlock {
    std::uint8_t start;
    std::uint8_t value[N];
};

inline constexpr std::uint8_t kTVTimingStart = 0x76; // 32 registers, 0x76 to 0xB4
inline constexpr std::uint8_t kTVFilterStart = 0xC8; // 0xC8, 0xCA, 0xCC
inline constexpr std::uint8_t kTVExtraStart = 0xD0;  // 0xD0, 0xD2, 0xD4

// The chip's display-timing registers that the TV timing sets, in the order the image holds them
// (and the order they are written after CR11 has unlocked CR00-CR07).
#define KVX_TV_CRTC_REGISTERS(X)                                                                   \
    X(CR00, 0x00)                                                                                  \
    X(CR01, 0x01)                                                                                  \
    X(CR02, 0x02)                                                                                  \
    X(CR03, 0x03)                                                                                  \
    X(CR04, 0x04)                                                                                  \
    X(CR05, 0x05)                                                                                  \
    X(CR06, 0x06)                                                                                  \
    X(CR07, 0x07)                                                                                  \
    X(CR10, 0x10)                                                                                  \
    X(CR11, 0x11)                                                                                  \
    X(CR12, 0x12)                                                                                  \
    X(CR15, 0x15)                                                                                  \
    X(CR16, 0x16)                                                                                  \
    X(CR30, 0x30)                                                                                  \
    X(CR31, 0x31)                                                                                  \
    X(CR32, 0x32)                                                                                  \
    X(CR33, 0x33)                                                                                  \
    X(CR76, 0x76)                                                                                  \
    X(CR77, 0x77)                                                                                  \
    X(CR78, 0x78)                                                                                  \
    X(CR79, 0x79)

// Index of a register in TVEncoderImage::crtc.
enum TVCrtcIndex : int {
#define KVX_TV_CRTC_INDEX(name, reg) TV_##name,
    KVX_TV_CRTC_REGISTERS(KVX_TV_CRTC_INDEX)
#undef KVX_TV_CRTC_INDEX
        TV_CRTC_COUNT
};

// CRTC register number of each image entry.
inline constexpr std::uint8_t kTVCrtcRegister[TV_CRTC_COUNT] = {
#define KVX_TV_CRTC_NUMBER(name, reg) reg,
    KVX_TV_CRTC_REGISTERS(KVX_TV_CRTC_NUMBER)
#undef KVX_TV_CRTC_NUMBER
};

// The encoder and CRTC register image of one TV-output object. The start subaddresses are set
// when the image is built and never change. ComputeEncoderTiming fills the timing block, the
// extra block and the CRTC image; the filter block and the upper four bits of register 0x96
// belong to the filter and colour settings.
struct TVEncoderImage {
    TVEncoderBlock<32> timing{kTVTimingStart, {}};
    TVEncoderBlock<3> filter{kTVFilterStart, {}};
    TVEncoderBlock<3> extra{kTVExtraStart, {}};
    std::uint8_t crtc[TV_CRTC_COUNT]{};
};
static_assert(sizeof(TVEncoderBlock<32>) == 33 && sizeof(TVEncoderBlock<3>) == 4);
static_assert(offsetof(TVEncoderImage, filter) == 33 && offsetof(TVEncoderImage, extra) == 37 &&
              offsetof(TVEncoderImage, crtc) == 41 && sizeof(TVEncoderImage) == 62);

// Index in TVEncoderImage::timing.value of a timing register (0x76 to 0xB4, even).
constexpr int TVTimingIndex(std::uint8_t subaddress) {
    return (subaddress - kTVTimingStart) / 2;
}

// ---- the display timing -------------------------------------------------------------------------
// What the search hands to BuildCrtcImage. Horizontal values are in characters (8, 9 or 16
// pixels), vertical ones in lines.
struct CrtcTiming {
    std::int32_t horzTotal;
    std::int32_t lastDisplayedChar;
    std::int32_t displayedChars;
    std::int32_t horzBlank; // blank width
    std::int32_t horzSyncStart;
    std::int32_t horzSyncWidth;
    std::int32_t vertTotal;
    std::int32_t displayedLines;
    std::int32_t lastDisplayedLine;
    std::int32_t vertBlank; // blank lines
    std::int32_t vertSyncStart;
    std::int32_t vertSyncWidth;
    std::int32_t tvHorzAdjust; // CR76/CR77
    std::int32_t tvVertAdjust; // CR78/CR79
};

// ---- operations ---------------------------------------------------------------------------------
inline constexpr int kTVTimingOk = 0;
inline constexpr int kTVTimingTooWide = 1;  // the desktop does not fit the standard's line
inline constexpr int kTVTimingNotFound = 2; // no timing within the overscan window

// Fills image.timing, image.extra and image.crtc. Returns kTVTimingOk, kTVTimingTooWide or
// kTVTimingNotFound (also for a width or height below 1 or a standard outside the table); on a
// failure the image is left as it was.
int ComputeEncoderTiming(const TVTimingParams& params, TVEncoderImage& image);

// Writes the CRTC image from a display timing; returns 0.
int BuildCrtcImage(const CrtcTiming& timing, std::uint8_t (&crtc)[TV_CRTC_COUNT]);

} // namespace kvxtvout
