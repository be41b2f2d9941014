// The 192-byte block that the video miniport hands out and that the display driver, the capture
// driver and the I2C driver map: ring and fence counters, the register semaphore, the 2D/3D
// hardware-ownership lock, the 2D command buffer bookkeeping and the parked-batch slot.
// Little-endian, 32-bit addresses; the chip writes the completed counters through fences, and
// every party reads them with atomic loads (ChipCounter).
#pragma once

#include <cstddef>
#include <cstdint>

namespace kvx {

// Bit 1 of the ownership lock's spin word and of usFifoLock: taken by an atomic bit-test-and-set
// repeated until the bit was clear before, released by an atomic bit-test-and-reset.
inline constexpr std::uint16_t kSpinLockBit = 0x0002;

// The 2D/3D hardware-ownership lock: kSpinLockBit of the spin word guards owner and count.
struct HwOwnershipLock {
    volatile std::uint16_t usSpin;
    std::uint16_t usReserved;
    volatile std::uint32_t ulOwner; // 0 free; the display driver is owner 1
    volatile std::uint32_t ulCount; // recursion count
};
static_assert(sizeof(HwOwnershipLock) == 12);

// A counter the chip writes through a store-dword fence while the drivers poll it (on the
// emulated board the fence runs on the board's thread). It has no plain reads or writes: a load
// acquires, so everything the chip did before the fence is visible once its count is, and a
// store (a driver restarting the counters of a drained ring) releases.
class ChipCounter {
public:
    std::uint32_t Load() const { return __atomic_load_n(&value_, __ATOMIC_ACQUIRE); }
    void Store(std::uint32_t value) { __atomic_store_n(&value_, value, __ATOMIC_RELEASE); }

private:
    std::uint32_t value_;
};
static_assert(sizeof(ChipCounter) == 4);

// A ring entry parked by another driver, moved into the 2D ring by the display driver.
struct ParkedEntry {
    volatile std::uint32_t ulHeader; // 0 = none
    volatile std::uint32_t ulAddress;
};
static_assert(sizeof(ParkedEntry) == 8);

struct MiniportSharedBlock {
    std::uint32_t ulReserved0;
    std::uint32_t hRegisterSemaphore; // HSEMAPHORE of the register semaphore
    // Words the system leaves reserved, in which this board's miniport says where the memory it
    // hands out lies: the capture driver accepts packet buffers and capture surfaces only there.
    std::uint32_t cjVideoMemory; // bytes of video memory, from the frame-buffer base (BAR0)
    std::uint32_t ulReserved0C;
    volatile std::uint32_t ulKickWord0;
    volatile std::uint32_t ulKickWord1;
    std::uint64_t ullPerfFrequency64; // performance-counter frequency / 64
    volatile std::uint32_t ul2DIssued;
    ChipCounter ul2DCompleted;
    volatile std::uint32_t ul3DIssued;
    ChipCounter ul3DCompleted;
    volatile std::uint32_t ulCaptureFence;
    volatile std::uint32_t ulCaptureState;
    volatile std::uint32_t ul3DWaitCount;
    std::uint32_t pjMmioMiniport; // miniport's CPU address of the register block, or 0
    std::uint32_t ulAgpDevice;    // device (and physical) address of the AGP aperture
    std::uint32_t cjAgp;          // its bytes
    std::uint32_t ulBusMemDevice;
    // Bytes of bus-interface memory from ulBusMemDevice: cjBusMem and the miniport's own pool and
    // buffers behind it (mode 1; 0 in mode 0).
    std::uint32_t cjBusMemWindow;
    std::uint32_t pjBusMem;
    std::uint32_t cjBusMem;
    std::uint32_t pjBus2DBuffer;
    std::uint32_t pulBus2DFifo;
    std::uint32_t pulBus3DFifo;
    std::uint32_t ulBus2DOutput;
    std::uint32_t ulBus3DOutput;
    volatile std::uint32_t pjCmdStart;
    volatile std::uint32_t pjCmdEnd;
    volatile std::uint32_t pjCmdWrite;
    volatile std::uint32_t pjCmdEndCopy;
    std::uint32_t pjHostData;
    volatile std::uint32_t ul3DFenceIssued;
    ChipCounter ul3DFenceCompleted;
    volatile std::uint32_t ulFlipIssued;
    ChipCounter ulFlipCompleted;
    volatile std::uint32_t b3DSetUp;
    std::uint32_t ulDmaMode; // 0 AGP, 1 bus-interface block
    kvx::HwOwnershipLock HwOwnershipLock;
    volatile std::uint32_t ulBatchDevice;
    volatile std::uint32_t pjBatchEnd;
    volatile std::uint32_t cdwBatch;
    std::uint32_t ul2DFenceAddress;
    kvx::ParkedEntry ParkedEntry;
    volatile std::uint16_t usFifoLock; // kSpinLockBit locks the ring slot, FIFO and parked entry
    std::uint16_t usReservedBE;
};

static_assert(sizeof(MiniportSharedBlock) == 192);
static_assert(offsetof(MiniportSharedBlock, hRegisterSemaphore) == 0x04);
static_assert(offsetof(MiniportSharedBlock, cjVideoMemory) == 0x08);
static_assert(offsetof(MiniportSharedBlock, ulKickWord0) == 0x10);
static_assert(offsetof(MiniportSharedBlock, ullPerfFrequency64) == 0x18);
static_assert(offsetof(MiniportSharedBlock, ul2DIssued) == 0x20);
static_assert(offsetof(MiniportSharedBlock, ul2DCompleted) == 0x24);
static_assert(offsetof(MiniportSharedBlock, ul3DIssued) == 0x28);
static_assert(offsetof(MiniportSharedBlock, ul3DCompleted) == 0x2C);
static_assert(offsetof(MiniportSharedBlock, ulCaptureFence) == 0x30);
static_assert(offsetof(MiniportSharedBlock, ulCaptureState) == 0x34);
static_assert(offsetof(MiniportSharedBlock, ul3DWaitCount) == 0x38);
static_assert(offsetof(MiniportSharedBlock, pjMmioMiniport) == 0x3C);
static_assert(offsetof(MiniportSharedBlock, ulAgpDevice) == 0x40);
static_assert(offsetof(MiniportSharedBlock, cjAgp) == 0x44);
static_assert(offsetof(MiniportSharedBlock, ulBusMemDevice) == 0x48);
static_assert(offsetof(MiniportSharedBlock, cjBusMemWindow) == 0x4C);
static_assert(offsetof(MiniportSharedBlock, pjBusMem) == 0x50);
static_assert(offsetof(MiniportSharedBlock, cjBusMem) == 0x54);
static_assert(offsetof(MiniportSharedBlock, pjBus2DBuffer) == 0x58);
static_assert(offsetof(MiniportSharedBlock, pulBus2DFifo) == 0x5C);
static_assert(offsetof(MiniportSharedBlock, pulBus3DFifo) == 0x60);
static_assert(offsetof(MiniportSharedBlock, ulBus2DOutput) == 0x64);
static_assert(offsetof(MiniportSharedBlock, ulBus3DOutput) == 0x68);
static_assert(offsetof(MiniportSharedBlock, pjCmdStart) == 0x6C);
static_assert(offsetof(MiniportSharedBlock, pjCmdEnd) == 0x70);
static_assert(offsetof(MiniportSharedBlock, pjCmdWrite) == 0x74);
static_assert(offsetof(MiniportSharedBlock, pjCmdEndCopy) == 0x78);
static_assert(offsetof(MiniportSharedBlock, pjHostData) == 0x7C);
static_assert(offsetof(MiniportSharedBlock, ul3DFenceIssued) == 0x80);
static_assert(offsetof(MiniportSharedBlock, ulFlipIssued) == 0x88);
static_assert(offsetof(MiniportSharedBlock, b3DSetUp) == 0x90);
static_assert(offsetof(MiniportSharedBlock, ulDmaMode) == 0x94);
static_assert(offsetof(MiniportSharedBlock, HwOwnershipLock) == 0x98);
static_assert(offsetof(MiniportSharedBlock, ulBatchDevice) == 0xA4);
static_assert(offsetof(MiniportSharedBlock, pjBatchEnd) == 0xA8);
static_assert(offsetof(MiniportSharedBlock, cdwBatch) == 0xAC);
static_assert(offsetof(MiniportSharedBlock, ul2DFenceAddress) == 0xB0);
static_assert(offsetof(MiniportSharedBlock, ParkedEntry) == 0xB4);
static_assert(offsetof(MiniportSharedBlock, usFifoLock) == 0xBC);

// 2D command-buffer sizes: the end lies this far past the start.
inline constexpr std::uint32_t kCmdBufferSpanMode0 = 0x1FFFE0;
inline constexpr std::uint32_t kCmdBufferSpanMode1 = 0x7FFE0;
inline constexpr std::uint32_t kHostDataBytes = 0x200000;

} // namespace kvx
