// The chip's interrupt registers (16-bit, in the register window): enable at 0x3030, status at
// 0x3032, mask at 0x3034. A block that has an event for the host raises its source bit in the
// status register (Raise); the source is signalled while its status bit is set, its enable bit
// set and its mask bit clear (Asserted). The host acknowledges a source by writing its status bit
// as 1. The display driver's batch-pending signal is bit 8 of the enable and mask registers alone:
// the driver raises it by setting the enable bit with the mask bit clear, no status involved.
//
// Delivering an asserted source to a driver's interrupt routine is the business of the block's
// user: it must happen outside the board's lock, since the routine reads and acknowledges the
// status through the register window.
#pragma once

#include <cstdint>
#include <functional>

#include "bus.h"
#include "kvx/registers.h"

namespace board {

class InterruptController {
public:
    explicit InterruptController(Bus& bus);
    InterruptController(const InterruptController&) = delete;
    InterruptController& operator=(const InterruptController&) = delete;

    void Raise(std::uint16_t sources);
    // Called (under the board's lock) after every change of the status, enable or mask
    // registers, so that the board can follow the interrupt line.
    void OnChange(std::function<void()> changed) { changed_ = std::move(changed); }
    std::uint16_t Status() const { return status_; }
    // Sources enabled and not masked.
    std::uint16_t Unmasked() const;
    // Sources raised, enabled and not masked.
    std::uint16_t Asserted() const { return status_ & Unmasked(); }
    bool BatchSignalRaised() const { return (Unmasked() & kvx::kInterruptBatchPending) != 0; }

private:
    std::uint32_t Read(std::uint32_t offset, int bytes, std::uint32_t stored) const;
    void Write(std::uint32_t offset, std::uint32_t value, int bytes);

    Bus& bus_;
    std::uint16_t status_ = 0;
    std::function<void()> changed_;
};

} // namespace board
