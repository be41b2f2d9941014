// The chip's I/O ports: the VGA-compatible register files (attribute controller, DAC, CRTC), the
// chip's extended register file, the two auxiliary index/data pairs at 0x3D0 and 0x3D2, and the
// input-status port. Every access is byte-wide here; the board splits a 16- or 32-bit port access
// into byte accesses at consecutive ports, as the bus does, so a 16-bit write to an index port
// carries the index in its low byte and the data in its high byte.
#pragma once

#include <array>
#include <cstdint>

namespace board {

// Port numbers (the board's I/O base is 0, so these are absolute).
inline constexpr std::uint32_t kPortAttrIndex = 0x3C0; // index/data write, flip-flop
inline constexpr std::uint32_t kPortAttrData = 0x3C1;  // data read
inline constexpr std::uint32_t kPortDacMask = 0x3C6;
inline constexpr std::uint32_t kPortDacReadIndex = 0x3C7;
inline constexpr std::uint32_t kPortDacWriteIndex = 0x3C8;
inline constexpr std::uint32_t kPortDacData = 0x3C9;
inline constexpr std::uint32_t kPortIndex3D0 = 0x3D0;
inline constexpr std::uint32_t kPortIndex3D2 = 0x3D2;
inline constexpr std::uint32_t kPortCrtcIndex = 0x3D4;
inline constexpr std::uint32_t kPortExtIndex = 0x3D6;
inline constexpr std::uint32_t kPortInputStatus = 0x3DA;

// Extended registers with a meaning on this board.
inline constexpr std::uint8_t kExtChipId = 0x00;    // reads 0x2C: the chip family
inline constexpr std::uint8_t kExtDeviceLow = 0x02; // device id, low byte
inline constexpr std::uint8_t kExtDeviceHigh = 0x03;
inline constexpr std::uint8_t kExtRevision = 0x04;       // chip revision (BoardConfig)
inline constexpr std::uint8_t kExtCrtcExtension = 0x09;  // bit 0 opens the CRTC extensions
inline constexpr std::uint8_t kExtHorizontalHigh = 0x17; // bit 1: bit 8 of CRTC 0x01
inline constexpr std::uint8_t kExtEngineStatus = 0x20;   // bit 0: engine busy (read only)
inline constexpr std::uint8_t kExtMemClockM = 0xCC;
inline constexpr std::uint8_t kExtMemClockN = 0xCD;
inline constexpr std::uint8_t kExtMemClockControl = 0xCE;
inline constexpr std::uint8_t kExtDisplayStatus = 0xE1; // bit 4 no pointer; bits 5-6 panel type

// CRTC registers the board models.
inline constexpr std::uint8_t kCrtcHorizontalEnd = 0x01;
inline constexpr std::uint8_t kCrtcStartHigh = 0x0C;
inline constexpr std::uint8_t kCrtcStartLow = 0x0D;
inline constexpr std::uint8_t kCrtcVerticalEnd = 0x12;
inline constexpr std::uint8_t kCrtcOffset = 0x13;
inline constexpr std::uint8_t kCrtcStartExtension =
    0x40; // bits 0-6 start bits 16-22, bit 7 pending
inline constexpr std::uint8_t kCrtcOffsetExtension = 0x41;

// Input status: a virtual frame lasts kFrameReads reads of the port; the last kRetraceReads of
// them are the vertical retrace (bit 3) during which the display is blanked (bit 0).
inline constexpr std::uint32_t kFrameReads = 16;
inline constexpr std::uint32_t kRetraceReads = 4;
inline constexpr std::uint8_t kStatusBlank = 0x01;
inline constexpr std::uint8_t kStatusRetrace = 0x08;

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
