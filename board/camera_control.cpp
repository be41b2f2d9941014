// The board's camera-control chips; see camera_control.h.
#include "camera_control.h"

#include "kvx/videochips.h"

namespace board {

namespace {

// Gives each chip its power-on registers according to its address, then takes register writes
// through Store and decodes single settings for inspection.
constexpr std::uint8_t kNeutralBalance = 0x80;

} // namespace

CameraControlChip::CameraControlChip(std::uint8_t address) {
    // Masking bit 0, the I2C read/write bit, makes 0x34 and 0x35 select the same chip.
    if ((address & 0xFE) == kvx::kI2cCameraBalance) {
        registers_[kvx::kCameraRedBalance] = kNeutralBalance;
        registers_[kvx::kCameraBlueBalance] = kNeutralBalance;
    } else {
        registers_[kvx::kCameraGainControl] = kvx::kCameraManualGain;
    }
}

void CameraControlChip::Store(std::uint8_t reg, std::uint8_t value) {
    if (reg < kRegisters) {
        registers_[reg] = value;
    }
}

std::uint8_t CameraControlChip::RedBalance() const {
    return registers_[kvx::kCameraRedBalance];
}

std::uint8_t CameraControlChip::BlueBalance() const {
    return registers_[kvx::kCameraBlueBalance];
}

bool CameraControlChip::AutomaticGain() const {
    // The bit means manual, so a cleared register reads as automatic gain.
    return (registers_[kvx::kCameraGainControl] & kvx::kCameraManualGain) == 0;
}

} // namespace board
