// The board's address decoding. The chip answers accesses in six address spaces: the register
// window (offsets in the register block), the I/O ports, and the four indexed register files
// behind the index/data port pairs. Each space has backing storage and a table of regions
// {base, size, read, write, name}: a block gives a range of addresses a meaning by mapping a
// region when it is built, and the bus routes every access to the region that holds its first
// byte. Regions of one space never overlap; mapping an overlapping one is a wiring fault of the
// board and aborts.
//
// Storage and regions:
// - Every write is stored first, then handed to the region's write procedure, if any. So an
//   address without a region, or a region without a read procedure, reads back its last write
//   (0 initially); the stored bytes are also what the board's inspection calls (Board::Register)
//   see.
// - A read returns the stored value, or what the region's read procedure makes of it.
// - Accesses are 1, 2 or 4 bytes wide in the register window, 1 byte everywhere else (the board
//   splits wider port accesses into bytes at consecutive ports, as the bus does).
//
// Not thread-safe by itself: the board holds its lock around every access, and region procedures
// run under that lock (they may call other blocks, never the board's public interface).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace board {

enum class Space {
    Register,   // the register window: byte offsets in the register block
    Port,       // I/O ports 0 to 0xFFFF
    Crtc,       // CRTC registers, index at kvx::kPortCrtcIndex
    Extended,   // extended (XR) registers, index at kvx::kPortExtIndex
    Multimedia, // multimedia (MR) registers, index at kvx::kPortIndex3D2
    Index3D0,   // the registers of the pair at kvx::kPortIndex3D0
};
inline constexpr std::size_t kSpaceCount = 6;

// One access to a region: `offset` from the region's base, `bytes` wide. `stored` holds the bytes
// of the storage at that address (for a write, already the new value).
using RegionRead =
    std::function<std::uint32_t(std::uint32_t offset, int bytes, std::uint32_t stored)>;
using RegionWrite = std::function<void(std::uint32_t offset, std::uint32_t value, int bytes)>;

struct Region {
    std::uint32_t base;
    std::uint32_t size;
    RegionRead read;   // empty: reads return the stored value
    RegionWrite write; // empty: writes are only stored
    const char* name;
};

// One address space: storage of `size` bytes and its regions, sorted by base.
class AddressDecoder {
public:
    AddressDecoder(const char* name, std::uint8_t* storage, std::uint32_t size);

    void Map(Region region);
    // The region holding `address`, or nullptr.
    const Region* Find(std::uint32_t address) const;

    // An access the caller has checked to lie inside the space.
    std::uint32_t Read(std::uint32_t address, int bytes);
    void Write(std::uint32_t address, std::uint32_t value, int bytes);

    // The storage alone, without region procedures: for blocks that keep their registers there
    // and for inspection.
    std::uint32_t Load(std::uint32_t address, int bytes = 1) const;
    void Store(std::uint32_t address, std::uint32_t value, int bytes = 1);

    const char* Name() const { return name_; }
    std::uint32_t Size() const { return size_; }
    const std::vector<Region>& Regions() const { return regions_; }

private:
    const char* name_;
    std::uint8_t* storage_;
    std::uint32_t size_;
    std::vector<Region> regions_;
};

class Bus {
public:
    // The register window's storage is the register block's host memory (the drivers map it).
    Bus(std::uint8_t* registerBlock, std::uint32_t registerBytes);
    Bus(const Bus&) = delete;
    Bus& operator=(const Bus&) = delete;

    AddressDecoder& operator[](Space space) { return *spaces_[static_cast<std::size_t>(space)]; }
    const AddressDecoder& operator[](Space space) const {
        return *spaces_[static_cast<std::size_t>(space)];
    }
    void Map(Space space, Region region) { (*this)[space].Map(std::move(region)); }

private:
    std::array<std::uint8_t, 0x10000> ports_{};
    std::array<std::array<std::uint8_t, 256>, 4> indexed_{};
    std::array<std::unique_ptr<AddressDecoder>, kSpaceCount> spaces_;
};

} // namespace board
