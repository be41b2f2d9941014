// A small bit-banging I2C master for the board's tests: it drives the bus's lines one change at
// a time, as the chip's routines do, and adds whole transfers for the chip models' tests.
#pragma once

#include <cstdint>
#include <vector>

#include "board/i2c_bus.h"

namespace kvxtest {

// The master's line operations, one line change each, as a bit-banging master makes them.
class Master {
public:
    explicit Master(board::I2cBus& bus) : bus_(bus) {}
    void Scl(bool high) { bus_.MasterDrive(!high, bus_.MasterSdaLow()); }
    void Sda(bool high) { bus_.MasterDrive(bus_.MasterSclLow(), !high); }
    void Start() {
        Scl(true);
        Sda(false);
        Scl(false);
    }
    void Stop() {
        Sda(false);
        Scl(true);
        Sda(true);
    }
    bool Write(std::uint8_t byte) {
        for (int bit = 7; bit >= 0; --bit) {
            Sda((byte >> bit) & 1);
            Scl(true);
            Scl(false);
        }
        Sda(true);
        Scl(true);
        const bool acked = !bus_.Sda();
        Scl(false);
        return acked;
    }
    // Reads a byte; `ack` clocks a ninth bit with SDA low, `nack` one with SDA released; neither
    // leaves the ninth clock to whatever follows.
    std::uint8_t Read(bool ack, bool nack = false) {
        std::uint8_t value = 0;
        for (int bit = 0; bit < 8; ++bit) {
            Scl(true);
            value = static_cast<std::uint8_t>(value << 1 | (bus_.Sda() ? 1 : 0));
            Scl(false);
        }
        if (ack || nack) {
            Sda(!ack);
            Scl(true);
            Scl(false);
            Sda(true);
        }
        return value;
    }

    // A write transfer: START, the address, the bytes, STOP; false when a byte went unacknowledged
    // (the transfer stops there).
    bool WriteTransfer(std::uint8_t address, const std::vector<std::uint8_t>& bytes) {
        Start();
        bool acked = Write(address);
        for (std::size_t i = 0; acked && i < bytes.size(); ++i) {
            acked = Write(bytes[i]);
        }
        Stop();
        return acked;
    }
    // "Register, repeated START, read n bytes", acknowledging all but the last.
    std::vector<std::uint8_t> ReadRegisters(std::uint8_t address, std::uint8_t reg, std::size_t n) {
        Start();
        Write(address);
        Write(reg);
        return ReadBytes(address, n);
    }
    // START (or repeated START), the read address, n bytes, STOP.
    std::vector<std::uint8_t> ReadBytes(std::uint8_t address, std::size_t n) {
        Start();
        std::vector<std::uint8_t> bytes;
        if (Write(static_cast<std::uint8_t>(address | 1))) {
            for (std::size_t i = 0; i < n; ++i) {
                bytes.push_back(Read(i + 1 < n, i + 1 == n));
            }
        }
        Stop();
        return bytes;
    }

private:
    board::I2cBus& bus_;
};

} // namespace kvxtest
