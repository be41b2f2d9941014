// The board's two camera-control chips on the I2C bus: the colour-balance chip at 0x34 (red
// balance in register 8, blue balance in register 9) and the gain chip at 0x68 (register 0x24,
// bit 4 set for manual gain, clear for automatic gain); register names in kvx/videochips.h.
//
// Each chip has 64 byte registers (0x00-0x3F) behind a register pointer (I2cPointerDevice);
// beyond 0x3F writes are taken and dropped and reads give 0. Power-on
// values: 0 everywhere but the balances (0x80, neutral) and the gain control (0x10, manual gain).
// The chips store what they are told; the capture engine's test picture does not change.
//
// Every procedure runs under the board's lock (the I2C bus calls it).
#pragma once

#include <cstdint>

#include "i2c_bus.h"

namespace board {

class CameraControlChip final : public I2cPointerDevice {
public:
    // `address` decides which of the two chips this is (its power-on values).
    explicit CameraControlChip(std::uint8_t address);
    CameraControlChip(const CameraControlChip&) = delete;
    CameraControlChip& operator=(const CameraControlChip&) = delete;

    std::uint8_t Register(std::uint8_t reg) const { return reg < kRegisters ? registers_[reg] : 0; }
    std::uint8_t RedBalance() const;  // the balance chip's
    std::uint8_t BlueBalance() const; // the balance chip's
    bool AutomaticGain() const;       // the gain chip's

    static constexpr std::uint32_t kRegisters = 64;

private:
    void Store(std::uint8_t reg, std::uint8_t value) override;
    std::uint8_t Load(std::uint8_t reg) const override { return Register(reg); }

    std::uint8_t registers_[kRegisters] = {};
};

} // namespace board
