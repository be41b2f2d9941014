// The board's video decoder on the I2C bus at 0x88: it digitises the analogue input that feeds
// the chip's capture engine. The board has no camera; the input signal is a setting of the board
// (present or not, horizontally locked or not, 525 or 625 lines) that tests change.
//
// Behaviour (register names in kvx/videochips.h):
//   - Registers 0x00-0x1F behind a register pointer (I2cPointerDevice). Beyond 0x1F writes are
//     taken and dropped and reads give 0.
//   - Status (0x00) is read only and follows the input signal: bit 7 a signal is present, bit 6
//     it is horizontally locked (only while present), bit 4 it has 625 lines (only while
//     present).
//   - Identification (0x17) is read only: 0xE2 (part number 0xE, revision 2), unless a test
//     fits another part.
//   - A write to 0x1F (any value) restores every register to its power-on value.
//   - The format code (0x01 bits 2-0) decides the line system the capture engine runs: codes 1,
//     2 and 4 the 525-line system, 3, 5, 6 and 7 the 625-line one, automatic (0) the input
//     signal's. The board hears of every change of it through the decoder's line-system hook.
//   - Scaling: the decoder's output pixel x of a line is the input sample
//     floor(x x (4096 + HSCALE) / 4096), HSCALE the 16-bit value of 0x08-0x09; output line y is
//     input line floor(y x (512 - VSCALE) / 512), VSCALE the 13-bit two's-complement value of
//     0x13 bits 4-0 and 0x14 (a step of 0 or less counts as 1/512). The input line is the test
//     picture (capture_engine.h): its 720 columns and lines are the samples and lines here; the
//     delays and active counts (0x03-0x07) place nothing (the picture starts at sample 0, line
//     0, for every setting). Power-on scales 1:1 (HSCALE and VSCALE 0).
//   - Everything else is stored and read back; colour and timing registers change the capture
//     engine's picture in no other way.
//
// Every procedure runs under the board's lock (the I2C bus calls it); tests set the signal and
// read registers between driver calls through the Board.
#pragma once

#include <cstdint>
#include <functional>

#include "i2c_bus.h"

namespace board {

struct VideoSignal {
    bool present = true;
    bool locked = true;        // horizontal lock
    std::uint32_t lines = 525; // 525 or 625
};

class VideoDecoder final : public I2cPointerDevice {
public:
    // `lineSystem` hears the line count (525 or 625) whenever the decoder's changes, and once
    // at construction.
    VideoDecoder(const VideoSignal& signal, std::function<void(std::uint32_t)> lineSystem);
    VideoDecoder(const VideoDecoder&) = delete;
    VideoDecoder& operator=(const VideoDecoder&) = delete;

    void SetSignal(const VideoSignal& signal);
    // The identification register's value from now on (a reset keeps it): another revision or
    // another part.
    void SetIdentification(std::uint8_t id);
    const VideoSignal& Signal() const { return signal_; }
    // What a read of the register returns (the status and identification included).
    std::uint8_t Register(std::uint8_t reg) const;
    // Lines of the system the capture engine runs now: 525 or 625.
    std::uint32_t LineSystem() const { return lineSystem_; }
    // The input sample and line behind the decoder's output pixel x and line y (see above).
    std::uint32_t SampleOfColumn(std::uint32_t x) const;
    std::uint32_t LineOfRow(std::uint32_t y) const;
    std::uint32_t Resets() const { return resets_; }

    static constexpr std::uint8_t kIdentification = 0xE2;

private:
    void Store(std::uint8_t reg, std::uint8_t value) override;
    std::uint8_t Load(std::uint8_t reg) const override { return Register(reg); }
    void PowerOn();
    void FollowLineSystem();

    VideoSignal signal_;
    std::function<void(std::uint32_t)> lineSystemHook_;
    std::uint8_t registers_[32] = {};
    std::uint8_t identification_ = kIdentification;
    std::uint32_t lineSystem_ = 0;
    std::uint32_t resets_ = 0;
};

} // namespace board
