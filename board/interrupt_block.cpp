// The chip's interrupt registers and the capture interrupt; see interrupt_block.h.
#include "board/interrupt_block.h"

#include "kvx/registers.h"

namespace board {

namespace {
constexpr std::uint32_t kFirst = kvx::kRegInterruptEnable;
constexpr std::uint32_t kEnd = kvx::kRegInterruptMask + 2;
} // namespace

bool InterruptBlock::Contains(std::uint32_t offset, int bytes) {
    // The whole access must fit: two bytes at 0x3034 do, four do not. ReadByte and WriteByte treat
    // any higher offset as the mask, so callers check here first.
    return offset >= kFirst && offset + static_cast<std::uint32_t>(bytes) <= kEnd;
}

std::uint8_t InterruptBlock::ReadByte(std::uint32_t offset) const {
    const std::uint16_t* reg = offset < kvx::kRegInterruptStatus ? &enable_
                               : offset < kvx::kRegInterruptMask ? &status_
                                                                 : &mask_;
    return static_cast<std::uint8_t>(*reg >> ((offset & 1) * 8));
}

void InterruptBlock::WriteByte(std::uint32_t offset, std::uint8_t value) {
    const int shift = (offset & 1) * 8;
    // Only the addressed half changes: 0x02 written at 0x3031 gives lane 0xFF00 and bits 0x0200,
    // keeping the low byte.
    const auto lane = static_cast<std::uint16_t>(0xFF << shift);
    const auto bits = static_cast<std::uint16_t>(value << shift);
    if (offset < kvx::kRegInterruptStatus) {
        enable_ = static_cast<std::uint16_t>((enable_ & ~lane) | bits);
    } else if (offset < kvx::kRegInterruptMask) {
        status_ = static_cast<std::uint16_t>(status_ & ~bits); // 1 acknowledges
    } else {
        mask_ = static_cast<std::uint16_t>((mask_ & ~lane) | bits);
    }
}

std::uint32_t InterruptBlock::Read(std::uint32_t offset, int bytes) const {
    std::uint32_t value = 0;
    for (int b = 0; b < bytes; ++b) {
        // A four-byte read at 0x3030 returns enable in the low half and status in the high half.
        value |= static_cast<std::uint32_t>(ReadByte(offset + b)) << (8 * b);
    }
    return value;
}

void InterruptBlock::Write(std::uint32_t offset, std::uint32_t value, int bytes) {
    for (int b = 0; b < bytes; ++b) {
        // Likewise, a four-byte write at 0x3030 sets enable and acknowledges status bits together.
        WriteByte(offset + b, static_cast<std::uint8_t>(value >> (8 * b)));
    }
}

void InterruptBlock::Field() {
    // Set even when disabled or masked, so enabling the source later asserts the line at once.
    // Unacknowledged fields merge into one bit, while the parity still flips for each.
    status_ |= kvx::kInterruptCapture;
    oddField_ = !oddField_;
}

bool InterruptBlock::LineAsserted() const {
    return (status_ & enable_ & ~mask_ & kvx::kInterruptCapture) != 0;
}

} // namespace board
