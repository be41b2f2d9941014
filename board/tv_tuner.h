// The board's TV tuner on the I2C bus at 0xC2: a synthesised tuner programmed with one
// four-byte write and read through one status byte (kvx/videochips.h).
//
// Behaviour:
//   - A write transfer takes four bytes: divider bits 15-8, divider bits 7-0, the control byte,
//     the band byte. They take effect at the STOP that ends a transfer of exactly four bytes; a
//     fifth byte is not acknowledged and spoils the transfer, and a shorter one changes nothing.
//   - A read transfer returns the status byte for every byte asked, without a register number:
//     bit 7 (power-on reset) until the first status read after power-on; bit 6 (phase lock) and
//     the frequency window 2 (bits 2-0, "centred") while the programmed divider is valid.
//   - Valid: the control byte has bit 7 set and bit 0 (the charge pump's off switch) clear, the
//     band byte selects exactly one band (0xA0 low, 0x90 mid, 0x30 high) and the vision carrier
//     the divider tunes (divider / 32 - 45.75 MHz) lies in that band: low 45-160 MHz, mid
//     120-460 MHz, high 440-870 MHz. Nothing programmed is not valid.
//   - A test may set the status byte outright (SetStatus), and clear that again.
//
// Every procedure runs under the board's lock (the I2C bus calls it); tests configure and read
// it between driver calls through the Board.
#pragma once

#include <cstdint>
#include <optional>

#include "i2c_bus.h"

namespace board {

class TvTuner final : public I2cDevice {
public:
    TvTuner() = default;
    TvTuner(const TvTuner&) = delete;
    TvTuner& operator=(const TvTuner&) = delete;

    // I2cDevice
    void Start(bool read) override;
    bool Write(std::uint8_t byte) override;
    std::uint8_t Read() override;
    void Stop() override;

    // The status byte every read gives from now on; nullopt returns to the tuner's own.
    void SetStatus(std::optional<std::uint8_t> status) { status_ = status; }
    // The tuner's own status byte now (without reading it).
    std::uint8_t Status() const;

    std::uint16_t Divider() const { return divider_; }
    std::uint8_t Control() const { return control_; }
    std::uint8_t Band() const { return band_; }
    // Programming writes that took effect.
    std::uint32_t Programmings() const { return programmings_; }
    bool Locked() const;
    // The vision carrier the divider tunes, in kHz (0 when nothing is programmed).
    std::uint32_t VisionCarrierKhz() const;

private:
    bool reading_ = false;
    std::uint8_t received_[4] = {};
    std::uint32_t count_ = 0;
    bool overrun_ = false; // a fifth byte was refused: the transfer programs nothing
    bool programmed_ = false;
    bool powerOn_ = true;
    std::uint16_t divider_ = 0;
    std::uint8_t control_ = 0;
    std::uint8_t band_ = 0;
    std::uint32_t programmings_ = 0;
    std::optional<std::uint8_t> status_;
};

} // namespace board
