// What an emulated device plugs into on the stand-in machine, besides the register and port
// accessors of hal.h: PCI configuration space, interrupt lines, and the physical address map
// (its memory as the processor's physical addresses and bus masters reach it, and system RAM).
// The board uses these; drivers never do, they go through the kernel interface (ntddk.h).
#pragma once

#include <cstdint>
#include <functional>

#include "platform/base/ntdef.h"

struct KINTERRUPT; // the kernel's interrupt object (ntddk.h)

namespace plat {

// ---- PCI ---------------------------------------------------------------------------------------
// One function's configuration space (256 bytes). Reads and writes stay inside it.
struct PciFunction {
    virtual ~PciFunction() = default;
    virtual void ReadConfig(ULONG offset, void* buffer, ULONG length) = 0;
    virtual void WriteConfig(ULONG offset, const void* buffer, ULONG length) = 0;
};

inline constexpr ULONG kPciDevicesPerBus = 32;
inline constexpr ULONG kPciFunctionsPerDevice = 8;
inline constexpr ULONG kDefaultPciBuses = 8;

// Buses 0 to count - 1 exist (kDefaultPciBuses after a reset).
void PciSetBusCount(ULONG count);
ULONG PciBusCount();
// Places a function at bus/device/function; false when the place is taken or does not exist.
bool PciAttach(ULONG bus, ULONG device, ULONG function, PciFunction* handler);
void PciDetach(PciFunction* handler);

// ---- interrupt lines ---------------------------------------------------------------------------
// Bus interrupt levels 0 to 15. A device raises its line while it wants service; the kernel
// delivers it after the next move of the clock.
void InterruptLineSet(ULONG line, bool asserted);
bool InterruptLineAsserted(ULONG line);
// Interrupt objects connected now (for leak checks).
ULONG InterruptsConnected();
// For tests: a procedure that runs at the start of every IoDisconnectInterrupt, on the
// disconnecting thread, while the interrupt is still connected (an empty one removes it; a reset
// removes it too). A test raises another device's interrupt on a shared line there: whatever the
// driver released before its disconnection is gone when its routine runs.
void InterruptSetDisconnectHook(std::function<void(KINTERRUPT* interrupt)> hook);

// ---- physical address map --------------------------------------------------------------------
// System RAM: process pages and pool get frames in this window on first need, in scrambled order.
inline constexpr std::uint64_t kRamWindowBase = 0x40000000;
inline constexpr std::uint64_t kRamWindowBytes = 0x40000000;

// Device memory at a physical address: MmMapIoSpace maps it, MmGetPhysicalAddress answers for
// its host addresses and bus masters reach it. Regions must not overlap each other or the RAM
// window; false when one would.
bool PhysRegisterRegion(std::uint64_t physical, std::uint64_t bytes, void* host);
void PhysUnregisterRegion(std::uint64_t physical);
// Host memory behind [physical, physical + bytes): a region, or RAM frames of host-contiguous
// pages that are still present; nullptr otherwise. For bus masters and MmMapIoSpace.
std::uint8_t* PhysToHost(std::uint64_t physical, std::uint64_t bytes);
// The physical address of a host address that has one (a region, or a page that got a frame);
// 0 when it has none. Does not give frames.
std::uint64_t PhysOfHost(const void* host);
// A second host mapping of registered device memory (a process's view of it): from now on its
// addresses translate like those of `host`, the memory's own mapping, for the memory manager
// (physical addresses, memory descriptors). False when `host` is not registered device memory
// for all of `bytes`.
bool PhysRegisterView(void* view, std::uint64_t bytes, const void* host);

void PhysUnregisterView(void* view);
// True when a page of [host, host + bytes) is locked by a memory descriptor (MmProbeAndLockPages)
// now.
bool PhysHostRangeLocked(const void* host, std::uint64_t bytes);
// True when a locked page, through whichever mapping it was locked, lies in [physical, physical +
// bytes): a device keeps such memory until the driver that locked it lets go.
bool PhysRangeLocked(std::uint64_t physical, std::uint64_t bytes);
// Mappings made by MmMapIoSpace and not unmapped yet (for leak checks).
ULONG IoSpaceMappings();

} // namespace plat
