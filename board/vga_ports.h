// The chip's I/O ports: the VGA-compatible register files (attribute controller, DAC, CRTC), the
// chip's extended register file, the two auxiliary index/data pairs at 0x3D0 and 0x3D2, and the
// input-status port. Every access is byte-wide here; the board splits a 16- or 32-bit port access
// into byte accesses at consecutive ports, as the bus does, so a 16-bit write to an index port
// carries the index in its low byte and the data in its high byte.
#pragma once

#include <array>
#include <cstdint>

#include "kvx/registers.h"

namespace board {

// Input status: a virtual frame lasts kFrameReads reads of the port; the last kRetraceReads of
// them are the vertical retrace (bit 3) during which the display is blanked (bit 0).
inline constexpr std::uint32_t kFrameReads = 16;
inline constexpr std::uint32_t kRetraceReads = 4;

struct DacEntry {
    std::uint8_t red, green, blue;
};

class VgaPorts {
public:
    explicit VgaPorts(std::uint8_t chipRevision);

    // One byte-wide access. `engineBusy` supplies bit 0 of extended register 0x20.
    std::uint8_t Read(std::uint32_t port, bool engineBusy);
    void Write(std::uint32_t port, std::uint8_t value);

    std::uint8_t Ext(std::uint8_t index) const { return ext_.data[index]; }
    std::uint8_t Crtc(std::uint8_t index) const { return crtc_.data[index]; }
    std::uint8_t Attr(std::uint8_t index) const { return attr_[index & 0x1F]; }
    void SetCrtc(std::uint8_t index, std::uint8_t value) { crtc_.data[index] = value; }
    void SetExt(std::uint8_t index, std::uint8_t value) { ext_.data[index] = value; }

    // DAC width in bits (6 or 8): a written component keeps only that many bits.
    void SetDacBits(std::uint32_t bits) { dacBits_ = bits; }
    std::uint32_t DacBits() const { return dacBits_; }
    const DacEntry& Dac(std::uint32_t index) const { return dac_[index & 0xFF]; }
    void SetDac(std::uint32_t index, DacEntry entry);
    // 16 EGA colours, a 16-step grey ramp, a 6x6x6 colour cube, then black; in the DAC's width.
    void LoadDefaultPalette();
    // 0x00RRGGBB of a DAC entry, the components expanded to 8 bits by bit replication.
    std::uint32_t DacColor(std::uint32_t index) const;

    // Display start in bytes: CRTC 0x0D (bits 0-7), 0x0C (bits 8-15), 0x40 bits 0-6 (16-22), in
    // units of 4 bytes.
    std::uint32_t DisplayStart() const;

private:
    struct IndexedFile {
        std::uint8_t index = 0;
        std::array<std::uint8_t, 256> data{};
    };
    IndexedFile* FileOf(std::uint32_t port);

    IndexedFile crtc_, ext_, aux3D0_, aux3D2_;
    std::array<std::uint8_t, 32> attr_{};
    std::uint8_t attrIndex_ = 0;
    bool attrDataNext_ = false; // attribute flip-flop: the next 0x3C0 write is data
    std::array<DacEntry, 256> dac_{};
    std::uint32_t dacBits_ = 6;
    std::uint8_t dacMask_ = 0xFF;
    std::uint8_t dacWriteIndex_ = 0, dacReadIndex_ = 0;
    std::uint8_t dacWriteComponent_ = 0, dacReadComponent_ = 0;
    DacEntry dacPending_{};
    std::uint32_t statusReads_ = 0;
    // Ports without a model: a read returns the last byte written there (0 initially).
    std::array<std::uint8_t, 0x10000> latch_{};
};

} // namespace board
