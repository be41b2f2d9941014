// The chip's PCI configuration space (one function): its identity, class (VGA-compatible
// display controller), command and status, two memory base-address registers (BAR0 video
// memory, prefetchable; BAR1 the register window) and the interrupt line (pin INTA). The BARs
// and the interrupt line are writable as on the chip, the BARs only in the bits their sizes
// leave (so writing all ones reads back the size mask); every other field is read-only. The board
// keeps its memory where it put it whatever a BAR is later written to: no driver of this system
// moves them.
#pragma once

#include <cstdint>
#include <mutex>

#include "platform/hal/devices.h"

namespace board {

struct PciIdentity {
    std::uint16_t vendor;
    std::uint16_t device;
};

class PciConfigSpace final : public plat::PciFunction {
public:
    PciConfigSpace(PciIdentity identity, std::uint8_t revision, std::uint32_t bar0,
                   std::uint32_t bar0Bytes, std::uint32_t bar1, std::uint32_t bar1Bytes,
                   std::uint8_t interruptLine);
    void ReadConfig(ULONG offset, void* buffer, ULONG length) override;
    void WriteConfig(ULONG offset, const void* buffer, ULONG length) override;

private:
    void WriteByte(ULONG offset, std::uint8_t value); // caller holds lock_

    std::mutex lock_;
    std::uint8_t space_[256] = {};
    std::uint32_t barBytes_[2];
};

} // namespace board
