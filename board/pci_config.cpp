// The chip's PCI configuration space; see pci_config.h.
#include "pci_config.h"

#include <cstring>

#include "kvx/registers.h"

namespace board {

namespace {

constexpr ULONG kCommand = 0x04;
constexpr ULONG kRevision = 0x08;
constexpr ULONG kClassCode = 0x09; // programming interface, subclass, base class
constexpr ULONG kLatencyTimer = 0x0D;
constexpr ULONG kSubsystem = 0x2C;
constexpr ULONG kInterruptLine = 0x3C;
constexpr ULONG kInterruptPin = 0x3D;
// Command bits the chip implements: I/O space, memory space, bus master, parity response.
constexpr std::uint16_t kCommandWritable = 0x0047;
// Status: the capability list is absent; medium DEVSEL timing, 66 MHz capable.
constexpr std::uint16_t kStatus = 0x0220;
// BAR0 low bits: memory space, 32-bit, prefetchable.
constexpr std::uint32_t kBarPrefetchable = 0x8;

void Put16(std::uint8_t* p, std::uint16_t v) {
    std::memcpy(p, &v, 2);
}
void Put32(std::uint8_t* p, std::uint32_t v) {
    std::memcpy(p, &v, 4);
}

} // namespace

PciConfigSpace::PciConfigSpace(PciIdentity identity, std::uint8_t revision, std::uint32_t bar0,
                               std::uint32_t bar0Bytes, std::uint32_t bar1, std::uint32_t bar1Bytes,
                               std::uint8_t interruptLine)
    : barBytes_{bar0Bytes, bar1Bytes} {
    Put16(space_ + 0x00, identity.vendor);
    Put16(space_ + 0x02, identity.device);
    Put16(space_ + 0x06, kStatus);
    space_[kRevision] = revision;
    space_[kClassCode + 0] = 0x00; // VGA-compatible
    space_[kClassCode + 1] = 0x00; // VGA
    space_[kClassCode + 2] = 0x03; // display controller
    Put32(space_ + kvx::kPciBarVideoMemory, (bar0 & ~(bar0Bytes - 1)) | kBarPrefetchable);
    Put32(space_ + kvx::kPciBarRegisters, bar1 & ~(bar1Bytes - 1));
    Put16(space_ + kSubsystem, identity.vendor);
    Put16(space_ + kSubsystem + 2, identity.device);
    space_[kInterruptLine] = interruptLine;
    space_[kInterruptPin] = 1; // INTA
}

void PciConfigSpace::ReadConfig(ULONG offset, void* buffer, ULONG length) {
    std::lock_guard guard(lock_);
    if (offset >= sizeof space_) {
        return;
    }
    std::memcpy(buffer, space_ + offset,
                length > sizeof space_ - offset ? sizeof space_ - offset : length);
}

void PciConfigSpace::WriteConfig(ULONG offset, const void* buffer, ULONG length) {
    std::lock_guard guard(lock_);
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    for (ULONG i = 0; i < length && offset + i < sizeof space_; ++i) {
        WriteByte(offset + i, bytes[i]);
    }
}

void PciConfigSpace::WriteByte(ULONG offset, std::uint8_t value) {
    if (offset == kCommand || offset == kCommand + 1) {
        const std::uint8_t writable =
            static_cast<std::uint8_t>(kCommandWritable >> ((offset & 1) * 8));
        space_[offset] =
            static_cast<std::uint8_t>((space_[offset] & ~writable) | (value & writable));
    } else if (offset == kLatencyTimer || offset == kInterruptLine) {
        space_[offset] = value;
    } else if (offset >= kvx::kPciBarVideoMemory && offset < kvx::kPciBarRegisters + 4) {
        const int bar = offset < kvx::kPciBarRegisters ? 0 : 1;
        const ULONG base = bar == 0 ? kvx::kPciBarVideoMemory : kvx::kPciBarRegisters;
        // Address bits below the size and the four type bits keep their values.
        const std::uint32_t fixed = (barBytes_[bar] - 1) | 0xF;
        const auto lane = static_cast<std::uint8_t>(~fixed >> ((offset - base) * 8));
        space_[offset] = static_cast<std::uint8_t>((space_[offset] & ~lane) | (value & lane));
    }
}

} // namespace board
