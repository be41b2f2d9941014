// The board's video decoder; see video_decoder.h.
#include "video_decoder.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "kvx/videochips.h"

namespace board {

namespace {

// The power-on values: automatic format, both crystals, the tuner's multiplexer input, the
// full NTSC window scaled 1:1, colour controls at their nominal values, output off.
constexpr std::uint8_t kPowerOn[kvx::kVdRegisters] = {
    0x00, 0x58, 0x00, 0x12, 0x16, 0xF4, 0x3E, 0xD0, // 0x00-0x07
    0x00, 0x00, 0x00, 0x20, 0xD8, 0xFE, 0xB4, 0x00, // 0x08-0x0F
    0x00, 0xCF, 0x46, 0x60, 0x00, 0x01, 0x00, 0xE2, // 0x10-0x17
    0x7F, 0x72, 0x82, 0x00, 0x00, 0x00, 0x7F, 0x00, // 0x18-0x1F
};
static_assert(kPowerOn[kvx::kVdIdentification] == VideoDecoder::kIdentification);
static_assert(VideoDecoder::kIdentification >> 4 == kvx::kVdPartNumber);

} // namespace

// `lineSystem_` starts at 0, which matches neither system, so PowerOn reports the first line count
// through the hook. The hook therefore runs before this constructor returns.
VideoDecoder::VideoDecoder(const VideoSignal& signal, std::function<void(std::uint32_t)> lineSystem)
    : signal_(signal), lineSystemHook_(std::move(lineSystem)) {
    PowerOn();
}

void VideoDecoder::PowerOn() {
    std::memcpy(registers_, kPowerOn, sizeof registers_);
    // The table holds the default part number, so the fitted one is put back after each copy.
    registers_[kvx::kVdIdentification] = identification_;
    // The restored format code may select another line system than the one before the reset.
    FollowLineSystem();
}

void VideoDecoder::SetIdentification(std::uint8_t id) {
    identification_ = id;
    registers_[kvx::kVdIdentification] = id;
}

void VideoDecoder::Store(std::uint8_t reg, std::uint8_t value) {
    switch (reg) {
    case kvx::kVdStatus:
    case kvx::kVdIdentification:
        return; // read only
    case kvx::kVdSoftwareReset:
        ++resets_;
        PowerOn();
        return;
    default:
        if (reg < kvx::kVdRegisters) {
            registers_[reg] = value;
            if (reg == kvx::kVdInputFormat) {
                FollowLineSystem();
            }
        }
        return;
    }
}

std::uint8_t VideoDecoder::Register(std::uint8_t reg) const {
    if (reg >= kvx::kVdRegisters) {
        return 0;
    }
    // Status is worked out from the signal at each read and its array element is never returned,
    // so SetSignal has no register to update. A locked 625-line signal reads 0xD0, a locked
    // 525-line one 0xC0, an absent one 0.
    if (reg != kvx::kVdStatus) {
        return registers_[reg];
    }
    std::uint8_t status = 0;
    if (signal_.present) {
        status |= kvx::kVdStatusPresent;
        if (signal_.locked) {
            status |= kvx::kVdStatusHLock;
        }
        if (signal_.lines == 625) {
            status |= kvx::kVdStatus625Lines;
        }
    }
    return status;
}

// Scaling units: HSCALE adds 1/4096 of a sample per output pixel; VSCALE steps lines in 1/512.
constexpr std::uint64_t kHScaleOne = 4096;
constexpr std::int64_t kVScaleOne = 512;

std::uint32_t VideoDecoder::SampleOfColumn(std::uint32_t x) const {
    const std::uint64_t scale =
        std::uint64_t{registers_[kvx::kVdHScaleHi]} << 8 | registers_[kvx::kVdHScaleLo];
    // The product is formed in 64 bits because a large x would overflow 32. With HSCALE 0x0800,
    // column 100 is sample 100 x 6144 / 4096 = 150.
    return static_cast<std::uint32_t>(std::uint64_t{x} * (kHScaleOne + scale) / kHScaleOne);
}

std::uint32_t VideoDecoder::LineOfRow(std::uint32_t y) const {
    const std::int64_t raw =
        (std::int64_t{registers_[kvx::kVdVScaleHi] & kvx::kVdVScaleHiMask} << 8) |
        registers_[kvx::kVdVScaleLo];
    const std::int64_t scale = raw >= 0x1000 ? raw - 0x2000 : raw; // 13-bit two's complement
    // A VSCALE of 512 or more would give a zero or negative step; the floor of 1 keeps line
    // numbers from running backwards.
    const std::int64_t step = std::max<std::int64_t>(kVScaleOne - scale, 1);
    return static_cast<std::uint32_t>(std::int64_t{y} * step / kVScaleOne);
}

void VideoDecoder::SetSignal(const VideoSignal& signal) {
    signal_ = signal;
    // This changes the line system only while the format code is automatic; a fixed code overrides
    // the signal's line count.
    FollowLineSystem();
}

void VideoDecoder::FollowLineSystem() {
    const std::uint8_t code = registers_[kvx::kVdInputFormat] & kvx::kVdFormatMask;
    // In automatic format a line count other than 625 counts as 525, and the count is used even
    // when no signal is present.
    const std::uint32_t lines = code == kvx::kVdFormatAuto ? (signal_.lines == 625 ? 625 : 525)
                                : kvx::VdFormatIs525(code) ? 525
                                                           : 625;
    if (lines != lineSystem_) {
        // Stored before the hook runs, so a hook that asks LineSystem gets the new count.
        lineSystem_ = lines;
        if (lineSystemHook_) {
            lineSystemHook_(lines);
        }
    }
}

} // namespace board
