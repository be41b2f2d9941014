// The board's video decoder; see video_decoder.h.
#include "video_decoder.h"

#include <cstring>
#include <utility>

#include "kvx/videochips.h"

namespace board {

namespace {

// The power-on values: automatic format, both crystals, the tuner's multiplexer input, the
// full NTSC window, colour controls at their nominal values, output off.
constexpr std::uint8_t kPowerOn[kvx::kVdRegisters] = {
    0x00, 0x58, 0x00, 0x12, 0x16, 0xF4, 0x3E, 0xD0, // 0x00-0x07
    0x00, 0xF8, 0x00, 0x20, 0xD8, 0xFE, 0xB4, 0x00, // 0x08-0x0F
    0x00, 0xCF, 0x46, 0x60, 0x00, 0x01, 0x00, 0xE2, // 0x10-0x17
    0x7F, 0x72, 0x82, 0x00, 0x00, 0x00, 0x7F, 0x00, // 0x18-0x1F
};
static_assert(kPowerOn[kvx::kVdIdentification] == VideoDecoder::kIdentification);
static_assert(VideoDecoder::kIdentification >> 4 == kvx::kVdPartNumber);

} // namespace

VideoDecoder::VideoDecoder(const VideoSignal& signal, std::function<void(std::uint32_t)> lineSystem)
    : signal_(signal), lineSystemHook_(std::move(lineSystem)) {
    PowerOn();
}

void VideoDecoder::PowerOn() {
    std::memcpy(registers_, kPowerOn, sizeof registers_);
    registers_[kvx::kVdIdentification] = identification_;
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

void VideoDecoder::SetSignal(const VideoSignal& signal) {
    signal_ = signal;
    FollowLineSystem();
}

void VideoDecoder::FollowLineSystem() {
    const std::uint8_t code = registers_[kvx::kVdInputFormat] & kvx::kVdFormatMask;
    const std::uint32_t lines = code == kvx::kVdFormatAuto ? (signal_.lines == 625 ? 625 : 525)
                                : kvx::VdFormatIs525(code) ? 525
                                                           : 625;
    if (lines != lineSystem_) {
        lineSystem_ = lines;
        if (lineSystemHook_) {
            lineSystemHook_(lines);
        }
    }
}

} // namespace board
