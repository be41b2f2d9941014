// The chip's interrupt registers in the register window: enable (0x3030), status (0x3032) and
// mask (0x3034), 16 bits each, and the capture interrupt that the video port raises at the end
// of every field. A source is signalled while its status bit is set, its enable bit set and its
// mask bit clear; writing a status bit as 1 acknowledges it. Only the capture source (bit 1)
// reaches the PCI interrupt line: the display driver's batch-pending bit (bit 8) lives in the
// same enable and mask registers but has no status bit and raises no interrupt.
//
// The block also keeps the video port's field parity, which MR05 bit 1 reads.
#pragma once

#include <cstdint>

namespace board {

class InterruptBlock {
public:
    static bool Contains(std::uint32_t offset, int bytes);
    // Accesses of 1, 2 or 4 bytes anywhere in 0x3030-0x3035, little-endian.
    std::uint32_t Read(std::uint32_t offset, int bytes) const;
    void Write(std::uint32_t offset, std::uint32_t value, int bytes);

    // A field ended: the capture status bit is set and the field parity flips.
    void Field();
    // The PCI interrupt line's level.
    bool LineAsserted() const;
    bool OddField() const { return oddField_; }

    std::uint16_t Enable() const { return enable_; }
    std::uint16_t Status() const { return status_; }
    std::uint16_t Mask() const { return mask_; }

private:
    std::uint8_t ReadByte(std::uint32_t offset) const;
    void WriteByte(std::uint32_t offset, std::uint8_t value);

    std::uint16_t enable_ = 0;
    std::uint16_t status_ = 0;
    std::uint16_t mask_ = 0;
    bool oddField_ = false;
};

} // namespace board
