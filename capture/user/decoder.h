// kvxcap32's driver of the board's video decoder (I2C 0x88) and of the camera-control chips (0x34
// and 0x68): video standard and crystal, input multiplexer, picture controls, comb filter, output
// width and sync polarity, and the cropping, scaling and filters that shrink the picture to the
// capture size. Register names and bits are in kvx/videochips.h; every register access is one
// operation of the I2C client (i2cclient.h), so a read-modify-write is not atomic against other
// bus clients (none of them uses these chips).
//
// Results: 0 for success, the I2C client's error of the first failed transfer, or
// kVdUnsupported for an argument the chip does not serve (nothing written then). Each operation
// stops at its first failed transfer; writes made before it stay. Getters write their out value
// only on success. The module state (the current input, the scaling images) is shared by the
// process's channels; calls come from the application's threads without a lock of their own.
#pragma once

#include <array>
#include <cstdint>

#include "platform/win32/win32.h"

namespace kvxcap32 {

inline constexpr DWORD kVdUnsupported = 0x10000003;

// Video standard codes.
inline constexpr DWORD kStdAuto = 0;
inline constexpr DWORD kStdNtsc = 1;
inline constexpr DWORD kStdPal = 2; // PAL B, D, G, H, I; 4, 8 and 16 are synonyms
inline constexpr DWORD kStdPalM = 0x20;
inline constexpr DWORD kStdPalN = 0x40;
inline constexpr DWORD kStdSecam = 0x80;
inline constexpr DWORD kStdNtscJapan = 0x4000;
inline constexpr DWORD kStdPalNCombination = 0x8000;

// Inputs of the multiplexer.
inline constexpr BYTE kInputComposite = 0;
inline constexpr BYTE kInputLumaChroma = 1;
inline constexpr BYTE kInputComposite2 = 2;
inline constexpr BYTE kInputTunerCable = 4;
inline constexpr BYTE kInputTunerBroadcast = 5;

// {format code, standard code}, indexed by the decoder's format code.
struct AnVidStd {
    BYTE format;
    DWORD standard;
};
extern const AnVidStd AnVidStdLookUP[8];

// The line geometry of a system: full-width pixels of a line, horizontal-delay factor, minimum
// width, active lines per field.
struct VideoInfo {
    std::uint16_t pixels;
    std::uint16_t delayFactor;
    std::uint16_t minWidth;
    std::uint16_t lines;
};
extern const VideoInfo NTSCVideoInfo; // {754, 135, 48, 240}
extern const VideoInfo PALVideoInfo;  // {922, 186, 60, 284}

// The decoder's horizontal scale by output width: entry k for width 48 + 2k (NTSC, 356 entries)
// or 60 + 2k (PAL, 432 entries).
inline constexpr std::size_t kHScaleNTSCEntries = 356;
inline constexpr std::size_t kHScalePALEntries = 432;
extern const std::array<std::uint16_t, kHScaleNTSCEntries> aHScaleNTSC;
extern const std::array<std::uint16_t, kHScalePALEntries> aHScalePAL;

// The current input, changed only by a successful HwVD_SetVideoSource.
extern BYTE VideoSrc;

// The scaling state and register images of the last HwVD_SetScale.
struct DecoderScaling {
    DWORD m_videoFormat = 0;
    const VideoInfo* m_ptrVideoIn = nullptr;
    std::uint16_t m_HActive = 0;
    std::uint16_t m_pixels = 0;
    std::uint16_t m_lines = 0;
    std::uint16_t m_VFilter = 0;
    DWORD VFilterFlag_ = 1; // 1: the vertical filter is chosen by rule (else it is 0)
    BYTE regCrop = 0, regVDelayLo = 0, regVActiveLo = 0, regHDelayLo = 0, regHActiveLo = 0;
    BYTE regHScaleHi = 0, regHScaleLo = 0, regVScaleHi = 0, regVScaleLo = 0, regVTC = 0;
};
extern DecoderScaling gDecoderScaling;

// Standards 1, 32 and 0x4000 have 525 lines; every other known one 625.
bool Is525LineStandard(DWORD standard);

DWORD HwVD_Init();
DWORD HwVD_GetPartID(BYTE* id);
DWORD HwVD_SetTVFormat(DWORD standard);
DWORD HwVD_GetTVFormat(DWORD* format);
// Waits 150 ms, then 1 when the decoder is horizontally locked, else 0. Answers 1 (an error)
// when the object to wait on cannot be made.
DWORD HorizontalLocked(DWORD* locked);
// 0 without a signal, else 625 or 525; on a failed read 0 and the read's error.
DWORD HwVD_NumberOfLines(DWORD* lines);
DWORD HwVD_SetVideoSource(BYTE input);
DWORD HwVD_GetVideoSource(BYTE* input);
DWORD SetChromaComb(DWORD on);
DWORD HwVD_SetSyncPolarity(DWORD first, DWORD second);
DWORD SetOutputTo16bit(DWORD on);
// 1 or 0, or the read's error.
DWORD IsOutput16bit();
DWORD HwVD_EnableOutput(DWORD on);
DWORD HwVD_SetVTC();
DWORD HwVD_Reset();
DWORD HwVD_SetBrightness(LONG value);
DWORD HwVD_GetBrightness(LONG* value); // -128 to 127
DWORD HwVD_SetContrast(LONG value);    // 9 bits
DWORD HwVD_GetContrast(LONG* value);
DWORD HwVD_SetHue(LONG value);
DWORD HwVD_GetHue(LONG* value); // 0 to 255
DWORD HwVD_SetSaturation(LONG value);
DWORD HwVD_GetSaturation(LONG* value);
// Crops, scales and filters for an output of width x height (a frame of two fields); always 0.
DWORD HwVD_SetScale(DWORD width, DWORD height);

DWORD HwCC_SetRedBalance(LONG value);
DWORD HwCC_SetBlueBalance(LONG value);
DWORD HwCC_SetAutoGain(DWORD on);

} // namespace kvxcap32
