// The board's TV encoder as the TV-output driver and the board model both see it: its I2C
// address, the subaddresses of the registers outside the timing image (tvout/tvtiming.h), the
// read-back selects of register 0xC4 and the video BIOS's TV functions. The chip's TV-timing
// control register CR75 is in kvx/registers.h.
#pragma once

#include <cstdint>

namespace kvx {

// The encoder answers at I2C address 0x8A (8-bit form; bit 0 set for a read).
inline constexpr std::uint8_t kTvEncoderAddress = 0x8A;

// ---- encoder registers (subaddresses; the registers lie at even subaddresses) ----------------
inline constexpr std::uint8_t kTvRegPostFilter = 0x96;    // bits 7-4: post-flicker low-pass
inline constexpr std::uint8_t kTvRegOutputControl = 0xBA; // DAC outputs; 0x40 starts the sense
inline constexpr std::uint8_t kTvRegReadBack = 0xC4;      // what the status byte reports

// Register 0xBA: the value that senses which outputs have a TV attached, and the neutral value
// written around a switch of the output.
inline constexpr std::uint8_t kTvOutputSense = 0x40;
inline constexpr std::uint8_t kTvOutputNeutral = 0x10;
inline constexpr std::uint8_t kTvOutputIdle = 0x00;

// Register 0xC4: the read-back selects. A read of the encoder returns one status byte:
//   kTvReadModel     bits 7-5 the model (model number - 868), bits 4-0 the strap bits
//   kTvReadPalStrap  bit 1 set on a board strapped for 625-line (PAL) output
//   kTvReadField     bits 2-0 the field phase, which returns to 0 at each field boundary
//   kTvReadSense     after register 0xBA = kTvOutputSense: bits 7-5 a TV on each output
inline constexpr std::uint8_t kTvReadModel = 0x01;
inline constexpr std::uint8_t kTvReadPalStrap = 0x81;
inline constexpr std::uint8_t kTvReadField = 0x41;
inline constexpr std::uint8_t kTvReadSense = 0x40;

inline constexpr std::uint8_t kTvModelShift = 5;
inline constexpr std::uint8_t kTvStrapMask = 0x1F;
inline constexpr std::uint32_t kTvModelBase = 868;
inline constexpr std::uint8_t kTvPalStrapBit = 0x02;
inline constexpr std::uint8_t kTvFieldMask = 0x07;
inline constexpr std::uint8_t kTvSenseMask = 0xE0;

// ---- the video BIOS's TV functions -----------------------------------------------------------
// 0x5F19 with BL the sub-function: engage the TV timing, release it, select the 625-line or the
// 525-line family of standards. 0x5F00 (BL 0): the TV query; BX answers the query word (bit 0 an
// encoder is fitted, bits 8-15 its I2C address).
inline constexpr std::uint32_t kBiosTv = 0x5F19;
inline constexpr std::uint32_t kBiosTvQuery = 0x5F00;
inline constexpr std::uint8_t kBiosTvOn = 1;
inline constexpr std::uint8_t kBiosTvOff = 2;
inline constexpr std::uint8_t kBiosTv625 = 4;
inline constexpr std::uint8_t kBiosTv525 = 5;
inline constexpr std::uint32_t kBiosTvQueryEncoder = 0x0001;

} // namespace kvx
