// The chips of the capture path on the board's I2C bus, as the capture driver's user half, the
// board's models of them and the tests name them: the video decoder at 0x88, the TV tuner at
// 0xC2 and the two camera-control chips at 0x34 and 0x68. Addresses are 8-bit bus addresses in
// write form (bit 0 is the direction).
#pragma once

#include <cstdint>

namespace kvx {

inline constexpr std::uint8_t kI2cCameraBalance = 0x34; // camera-control chip: colour balance
inline constexpr std::uint8_t kI2cCameraGain = 0x68;    // camera-control chip: gain
inline constexpr std::uint8_t kI2cVideoDecoder = 0x88;
inline constexpr std::uint8_t kI2cTvTuner = 0xC2;

// ---- the video decoder: 32 byte registers ------------------------------------------------------
inline constexpr std::uint8_t kVdStatus = 0x00;      // read only
inline constexpr std::uint8_t kVdInputFormat = 0x01; // format, crystal, multiplexer
inline constexpr std::uint8_t kVdCrop = 0x03;        // bits 9-8 of the four values below
inline constexpr std::uint8_t kVdVDelayLo = 0x04;
inline constexpr std::uint8_t kVdVActiveLo = 0x05;
inline constexpr std::uint8_t kVdHDelayLo = 0x06;
inline constexpr std::uint8_t kVdHActiveLo = 0x07;
inline constexpr std::uint8_t kVdHScaleHi = 0x08;
inline constexpr std::uint8_t kVdHScaleLo = 0x09;
inline constexpr std::uint8_t kVdBrightness = 0x0A;
inline constexpr std::uint8_t kVdControl = 0x0B;
inline constexpr std::uint8_t kVdContrastLo = 0x0C;
inline constexpr std::uint8_t kVdSatULo = 0x0D;
inline constexpr std::uint8_t kVdSatVLo = 0x0E;
inline constexpr std::uint8_t kVdHue = 0x0F;
inline constexpr std::uint8_t kVdScalingLoop = 0x10;
inline constexpr std::uint8_t kVdOutputFormat = 0x12;
inline constexpr std::uint8_t kVdVScaleHi = 0x13;
inline constexpr std::uint8_t kVdVScaleLo = 0x14;
inline constexpr std::uint8_t kVdOutputPolarity = 0x16;
inline constexpr std::uint8_t kVdIdentification = 0x17; // read only
inline constexpr std::uint8_t kVdBurstDelayA = 0x18;
inline constexpr std::uint8_t kVdBurstDelayB = 0x19;
inline constexpr std::uint8_t kVdConverter = 0x1A;
inline constexpr std::uint8_t kVdTimingControl = 0x1B;
inline constexpr std::uint8_t kVdSoftwareReset = 0x1F; // any write
inline constexpr std::uint32_t kVdRegisters = 0x20;

// Status (0x00).
inline constexpr std::uint8_t kVdStatusPresent = 0x80;
inline constexpr std::uint8_t kVdStatusHLock = 0x40;
inline constexpr std::uint8_t kVdStatus625Lines = 0x10;
// Input format (0x01): bits 2-0 the format code, bits 4-3 the crystal, bits 6-5 the multiplexer.
inline constexpr std::uint8_t kVdFormatMask = 0x07;
inline constexpr std::uint8_t kVdCrystalShift = 3;
inline constexpr std::uint8_t kVdCrystalMask = 0x18;
inline constexpr std::uint8_t kVdMuxShift = 5;
inline constexpr std::uint8_t kVdMuxMask = 0x60;
// Format codes: 0 automatic, 1 NTSC, 2 NTSC Japan, 3 PAL B/D/G/H/I, 4 PAL M, 5 PAL N, 6 SECAM,
// 7 PAL N combination. Codes 1, 2 and 4 are 525-line systems; 3, 5, 6 and 7 625-line ones.
inline constexpr std::uint8_t kVdFormatAuto = 0;
constexpr bool VdFormatIs525(std::uint8_t code) {
    return code == 1 || code == 2 || code == 4;
}
// Control (0x0B).
inline constexpr std::uint8_t kVdControlLumaChroma = 0x40;
inline constexpr std::uint8_t kVdControlContrast8 = 0x04;
inline constexpr std::uint8_t kVdControlSatU8 = 0x02;
inline constexpr std::uint8_t kVdControlSatV8 = 0x01;
// Scaling loop (0x10): bits 4-3 the horizontal filter.
inline constexpr std::uint8_t kVdHFilterShift = 3;
inline constexpr std::uint8_t kVdHFilterMask = 0x18;
// Output format (0x12).
inline constexpr std::uint8_t kVdOutput16Bit = 0x04;
// Vertical scale high (0x13): bit 6 the chroma comb, bits 4-0 scale bits 12-8.
inline constexpr std::uint8_t kVdChromaComb = 0x40;
inline constexpr std::uint8_t kVdVScaleHiMask = 0x1F;
// Output polarity (0x16).
inline constexpr std::uint8_t kVdOutputEnable = 0x80;
inline constexpr std::uint8_t kVdPolarityFirst = 0x04;
inline constexpr std::uint8_t kVdPolaritySecond = 0x01;
// Identification (0x17): the part number in the upper four bits.
inline constexpr std::uint8_t kVdPartNumber = 0xE;
// Converter control (0x1A).
inline constexpr std::uint8_t kVdChromaSleep = 0x02;
// Timing control (0x1B): bits 6-5 set at start-up, bits 1-0 the vertical filter.
inline constexpr std::uint8_t kVdTimingStartup = 0x60;
inline constexpr std::uint8_t kVdVFilterMask = 0x03;

// ---- the tuner: one four-byte programming write, one status byte --------------------------------
// Programming: divider bits 15-8, divider bits 7-0, control byte, band byte. The divider counts
// 31.25 kHz steps of the oscillator, which runs 45.75 MHz above the vision carrier.
inline constexpr std::uint8_t kTunerControl = 0xCA; // bit 7 set, charge pump on, 31.25 kHz steps
inline constexpr std::uint8_t kTunerBandLow = 0xA0;
inline constexpr std::uint8_t kTunerBandMid = 0x90;
inline constexpr std::uint8_t kTunerBandHigh = 0x30;
// Status: bit 7 power-on reset (until the first status read), bit 6 phase lock, bits 2-0 the
// frequency window.
inline constexpr std::uint8_t kTunerStatusPowerOn = 0x80;
inline constexpr std::uint8_t kTunerStatusLock = 0x40;
inline constexpr std::uint8_t kTunerStatusWindowMask = 0x07;

// ---- the camera-control chips ------------------------------------------------------------------
inline constexpr std::uint8_t kCameraRedBalance = 0x08;  // at 0x34
inline constexpr std::uint8_t kCameraBlueBalance = 0x09; // at 0x34
inline constexpr std::uint8_t kCameraGainControl = 0x24; // at 0x68
inline constexpr std::uint8_t kCameraManualGain = 0x10;  // register 0x24: set, automatic gain off

} // namespace kvx
