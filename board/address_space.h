// The board's 32-bit device address space and the host memory behind it: video memory at device 0,
// the AGP aperture with its page reservations and commits, the bus-interface memory of DMA mode 1
// with the board's private tail behind it, and the system-memory window that holds the
// MiniportSharedBlock. Also owns the register block's host memory, which has no device address.
// Device addresses in the system's RAM window (platform/hal/devices.h) reach system RAM as a bus
// master does: a range is translated only while it lies in present pages that are contiguous in
// host memory (a bus master writing process pages goes page by page).
//
// Bus-interface memory layout (DMA mode 1). The miniport reports cjBusMem bytes at kBusMemDevice;
// the display driver uses the first 2 MB of it as the host-data buffer and the rest (from +2 MB to
// cjBusMem) as its video-memory heap 1. The mode-1 2D command buffer (0x80000 bytes) cannot fit in
// the first 2 MB beside a 2 MB host-data buffer, so the board places it, the two output-stream
// windows and the pool of the bus-memory allocation request in a tail *behind* cjBusMem. That tail
// is bus memory like the rest (same host mapping, same device window) but the driver's heap never
// reaches it, so no heap block can overlap the command buffer.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "device_memory.h"

namespace board {

// Offsets of the board's tail, relative to the end of the reported bus-interface memory.
inline constexpr std::uint32_t kBusTail2DBuffer = 0x00000;  // mode-1 2D command buffer
inline constexpr std::uint32_t kBus2DBufferBytes = 0x80000; // kCmdBufferSpanMode1 + 32
inline constexpr std::uint32_t kBusTail2DOutput = 0x80000;  // 2D output-stream window (4 KB)
inline constexpr std::uint32_t kBusTail3DOutput = 0x81000;  // 3D output-stream window (4 KB)
inline constexpr std::uint32_t kBusTailPool = 0x82000;      // bus-memory allocation pool
inline constexpr std::uint32_t kBusPoolBytes = 0x600000;    // 6 MB: the 3D layer's DMA buffers
inline constexpr std::uint32_t kBusTailBytes = kBusTailPool + kBusPoolBytes;

inline constexpr std::uint32_t kPageBytes = 4096;
inline constexpr std::uint32_t kSystemWindowBytes = kPageBytes; // one page: the shared block

class AddressSpace final : public DeviceMemory {
public:
    // busMemBytes 0: no bus-interface memory (DMA mode 0).
    AddressSpace(std::uint32_t vramBytes, std::uint32_t agpBytes, std::uint32_t busMemBytes,
                 std::uint32_t registerBlockBytes);
    ~AddressSpace() override;
    AddressSpace(const AddressSpace&) = delete;
    AddressSpace& operator=(const AddressSpace&) = delete;

    std::uint8_t* Translate(std::uint32_t address, std::uint32_t bytes) override;

    // Device address of a CPU address inside video memory, the AGP aperture (reserved pages),
    // the bus-interface memory (tail included) or the system window; 0 when it is none of them.
    std::uint32_t DeviceAddressOf(const void* cpu) const;

    // A second host mapping of [address, address + bytes) of video memory, the AGP aperture
    // (committed pages) or the bus-interface memory, sharing its pages: what a process's view of
    // that memory is. Page-aligned, whole pages, inside one region; nullptr otherwise.
    std::uint8_t* MapView(std::uint32_t address, std::uint32_t bytes);
    void UnmapView(std::uint8_t* view, std::uint32_t bytes);

    // ---- AGP aperture: 4 KB pages ----------------------------------------------------------
    // Reserves `pages` contiguous pages (first fit); returns the CPU address or nullptr.
    std::uint8_t* AgpReserve(std::uint32_t pages);
    // Commits pages [first, first + count) of the reservation starting at `reservation`.
    bool AgpCommit(const void* reservation, std::uint32_t first, std::uint32_t count);
    // What a free request found.
    enum class FreeResult { Freed, Unknown, Locked };
    // Decommits and releases the reservation (its pages read as zero when committed again). A
    // reservation a driver still holds locked (a memory descriptor) stays: Locked.
    FreeResult AgpFree(const void* reservation);
    std::uint32_t AgpReservedPages() const;
    std::uint32_t AgpCommittedPages() const;

    // ---- bus-interface memory pool (the miniport's allocation request) -----------------------
    std::uint8_t* BusMemAllocate(std::uint32_t bytes);
    // Gives a block back to the pool; a block a driver still holds locked stays: Locked.
    FreeResult BusMemFree(const void* block);
    std::uint32_t BusMemBlocks() const; // blocks allocated and not freed

    std::uint8_t* Vram() const { return vram_; }
    std::uint32_t VramBytes() const { return vramBytes_; }
    std::uint8_t* Agp() const { return agp_; }
    std::uint32_t AgpBytes() const { return agpBytes_; }
    std::uint8_t* BusMem() const { return bus_; }           // nullptr in DMA mode 0
    std::uint32_t BusMemBytes() const { return busBytes_; } // reported size, tail excluded
    std::uint8_t* System() const { return system_; }
    std::uint8_t* RegisterBlock() const { return registers_; }
    std::uint32_t RegisterBlockBytes() const { return registerBytes_; }

private:
    // A run of `count` units from `first`: AGP pages of a reservation, or bytes of a block in the
    // bus-memory pool.
    struct Span {
        std::uint32_t first;
        std::uint32_t count;
    };
    const Span* FindReservation(std::uint32_t page) const; // caller holds pageLock_

    // The memory files behind video memory, the AGP aperture and the bus-interface memory.
    int vramFd_ = -1;
    int agpFd_ = -1;
    int busFd_ = -1;
    std::uint8_t* vram_ = nullptr;
    std::uint32_t vramBytes_ = 0;
    std::uint8_t* agp_ = nullptr;
    std::uint32_t agpBytes_ = 0;
    std::uint8_t* bus_ = nullptr;
    std::uint32_t busBytes_ = 0;
    std::uint8_t* system_ = nullptr;
    std::uint8_t* registers_ = nullptr;
    std::uint32_t registerBytes_ = 0;

    // AGP page state, shared between the miniport requests and the engines' Translate calls.
    mutable std::mutex pageLock_;
    std::vector<std::uint8_t> committed_; // per page: 1 when committed
    std::vector<Span> reservations_;      // pages, sorted by first page
    std::vector<Span> busBlocks_;         // pool offsets, sorted; guarded by pageLock_ too
};

} // namespace board
