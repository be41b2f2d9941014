// The chip's interrupt registers: enable and mask are stored as written; the status register
// holds the raised sources and clears the bits written as 1.
#include "interrupts.h"

#include "kvx/registers.h"

namespace board {

namespace {

constexpr std::uint32_t kStatusOffset = kvx::kRegInterruptStatus - kvx::kRegInterruptEnable;
constexpr std::uint32_t kBlockBytes = kvx::kRegInterruptMask + 2 - kvx::kRegInterruptEnable;

} // namespace

InterruptController::InterruptController(Bus& bus) : bus_(bus) {
    bus.Map(Space::Register,
            {kvx::kRegInterruptEnable, kBlockBytes,
             [this](std::uint32_t o, int bytes, std::uint32_t stored) {
                 return Read(o, bytes, stored);
             },
             [this](std::uint32_t o, std::uint32_t v, int bytes) { Write(o, v, bytes); },
             "interrupt registers"});
}

void InterruptController::Raise(std::uint16_t sources) {
    status_ |= sources;
    if (changed_)
        changed_();
}

std::uint16_t InterruptController::Unmasked() const {
    const auto enable =
        static_cast<std::uint16_t>(bus_[Space::Register].Load(kvx::kRegInterruptEnable, 2));
    const auto mask =
        static_cast<std::uint16_t>(bus_[Space::Register].Load(kvx::kRegInterruptMask, 2));
    return static_cast<std::uint16_t>(enable & ~mask);
}

// Byte by byte, so that any access width and alignment sees the status in place of what was
// stored there.
std::uint32_t InterruptController::Read(std::uint32_t offset, int bytes,
                                        std::uint32_t stored) const {
    std::uint32_t value = stored;
    for (int b = 0; b < bytes; ++b) {
        const std::uint32_t at = offset + b;
        if (at - kStatusOffset < 2) {
            const std::uint32_t byte = (status_ >> (8 * (at - kStatusOffset))) & 0xFF;
            value = (value & ~(0xFFu << (8 * b))) | byte << (8 * b);
        }
    }
    return value;
}

void InterruptController::Write(std::uint32_t offset, std::uint32_t value, int bytes) {
    for (int b = 0; b < bytes; ++b) {
        const std::uint32_t at = offset + b;
        if (at - kStatusOffset < 2) {
            const std::uint32_t ack = ((value >> (8 * b)) & 0xFF) << (8 * (at - kStatusOffset));
            status_ = static_cast<std::uint16_t>(status_ & ~ack);
        }
    }
    if (changed_)
        changed_();
}

} // namespace board
