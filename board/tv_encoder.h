// The board's TV encoder, a Bt868/Bt869-family chip on the I2C bus at 0x8A, together with the
// video BIOS's TV functions that switch the chip's display timing over to it.
//
// The encoder (kvx/tvencoder.h names its registers):
//   - A write transfer sets the subaddress with its first byte; each further byte is stored at
//     the subaddress, which then advances by 2 (the registers lie at even subaddresses). Every
//     stored byte is logged in order with its subaddress; the last value of each register is
//     kept.
//   - A read transfer returns one status byte, whatever number of bytes the master asks for,
//     chosen by the last value written to register 0xC4:
//       0x01  bits 7-5 the model less 868, bits 4-0 the strap bits;
//       0x81  bit 1 set when the board is strapped for 625-line output;
//       0x41  bits 2-0 the field phase, which advances by one (modulo 8) at every read, so it
//             passes 0 (the field boundary) every eight reads; a stuck field keeps its phase;
//       0x40  after register 0xBA was written 0x40 (the output sense): bits 7-5 a TV attached to
//             each of the three outputs, else 0;
//     any other select reads 0.
//   Model 869, no straps, NTSC strapping, a TV on the composite output (0x40 in the sense bits)
//   and field phase 0 when built; tests change them.
//
// The video BIOS functions it adds (video_bios.h):
//   0x5F19 BL 1  engages the TV timing: sets CR75 bit 4; AX 0x005F
//          BL 2  releases it: clears CR75 bit 4; AX 0x005F
//          BL 4, BL 5  select the 625-line or 525-line family: only recorded; AX 0x005F
//          other sub-functions are refused (ERROR_INVALID_PARAMETER)
//   0x5F00 BL 0  the TV query: AX 0x005F, BX the query word (bit 0 an encoder is fitted, bits
//          8-15 its I2C address); another sub-function is refused
// Every call the BIOS accepts is recorded with its function and sub-function.
//
// Every procedure runs under the board's lock: the encoder's from the I2C bus, the BIOS's from
// the miniport. Tests configure and read the block between driver calls (Board::Encoder()).
#pragma once

#include <cstdint>
#include <vector>

#include "i2c_bus.h"
#include "vga_ports.h"
#include "video_bios.h"

namespace board {

struct TvRegisterWrite {
    std::uint8_t subaddress;
    std::uint8_t value;
};

struct TvBiosCall {
    std::uint16_t function; // AX
    std::uint8_t sub;       // BL
};

class TvEncoder final : public I2cDevice {
public:
    TvEncoder(I2cBus& i2c, VgaPorts& ports, VideoBios& bios);
    TvEncoder(const TvEncoder&) = delete;
    TvEncoder& operator=(const TvEncoder&) = delete;

    // I2cDevice
    void Start(bool read) override;
    bool Write(std::uint8_t byte) override;
    std::uint8_t Read() override;
    void Stop() override {}

    // ---- configuration -------------------------------------------------------------------------
    void SetModel(std::uint32_t model) { model_ = model; } // 868 to 875
    void SetStraps(std::uint8_t straps) { straps_ = straps; }
    void SetPalStrap(bool pal) { palStrap_ = pal; }
    // Bits 7-5 of the sense read: a TV on each output (0 for none).
    void SetPresence(std::uint8_t bits) { presence_ = bits; }
    void SetFieldPhase(std::uint8_t phase) { fieldPhase_ = phase; }
    void SetFieldStuck(bool stuck) { fieldStuck_ = stuck; }

    // ---- inspection ----------------------------------------------------------------------------
    const std::vector<TvRegisterWrite>& Writes() const { return writes_; }
    void ClearLog();
    // The last value written to a register (0 before any write).
    std::uint8_t Register(std::uint8_t subaddress) const { return registers_[subaddress]; }
    bool Written(std::uint8_t subaddress) const { return written_[subaddress]; }
    std::uint32_t StatusReads() const { return statusReads_; }
    const std::vector<TvBiosCall>& BiosCalls() const { return biosCalls_; }

private:
    DWORD TvFunction(kvx::VideoBiosRegisters& registers);
    DWORD QueryFunction(kvx::VideoBiosRegisters& registers);

    VgaPorts& ports_;
    std::uint32_t model_ = 869;
    std::uint8_t straps_ = 0;
    bool palStrap_ = false;
    std::uint8_t presence_ = 0x40;
    std::uint8_t fieldPhase_ = 0;
    bool fieldStuck_ = false;

    bool expectSubaddress_ = false;
    std::uint8_t subaddress_ = 0;
    std::uint8_t registers_[256] = {};
    bool written_[256] = {};
    std::vector<TvRegisterWrite> writes_;
    std::uint32_t statusReads_ = 0;
    std::vector<TvBiosCall> biosCalls_;
};

} // namespace board
