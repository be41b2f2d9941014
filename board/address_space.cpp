// The board's device address space: host mappings of every region, the AGP page reservations and
// commits, the bus-memory allocation pool and the Translate check that every engine goes through.
#include "address_space.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace board {

namespace {

// Anonymous, zero-filled, page-aligned host memory; `access` false maps it inaccessible (the AGP
// aperture, whose pages become readable only when committed).
std::uint8_t* MapHost(std::uint32_t bytes, bool access) {
    if (bytes == 0)
        return nullptr;
    void* p = mmap(nullptr, bytes, access ? PROT_READ | PROT_WRITE : PROT_NONE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) {
        std::fprintf(stderr, "kvxboard: cannot map %u bytes of board memory\n", bytes);
        std::abort();
    }
    return static_cast<std::uint8_t*>(p);
}

void UnmapHost(std::uint8_t* p, std::uint32_t bytes) {
    if (p)
        munmap(p, bytes);
}

std::uint32_t RoundToPage(std::uint32_t bytes) {
    return (bytes + kPageBytes - 1) & ~(kPageBytes - 1);
}

} // namespace

AddressSpace::AddressSpace(std::uint32_t vramBytes, std::uint32_t agpBytes,
                           std::uint32_t busMemBytes, std::uint32_t registerBlockBytes)
    : vramBytes_(RoundToPage(vramBytes)), agpBytes_(RoundToPage(agpBytes)),
      busBytes_(RoundToPage(busMemBytes)), registerBytes_(RoundToPage(registerBlockBytes)) {
    // The regions must not reach into each other's device windows.
    if (vramBytes_ == 0 || vramBytes_ > kAgpDevice - kVramDevice ||
        agpBytes_ > kSystemDevice - kAgpDevice ||
        std::uint64_t(busBytes_) + kBusTailBytes > 0x100000000ull - kBusMemDevice) {
        std::fprintf(stderr, "kvxboard: memory sizes do not fit the device address map\n");
        std::abort();
    }
    vram_ = MapHost(vramBytes_, true);
    agp_ = MapHost(agpBytes_, false);
    committed_.assign(agpBytes_ / kPageBytes, 0);
    if (busBytes_ != 0)
        bus_ = MapHost(busBytes_ + kBusTailBytes, true);
    system_ = MapHost(kSystemWindowBytes, true);
    registers_ = MapHost(registerBytes_, true);
}

AddressSpace::~AddressSpace() {
    UnmapHost(registers_, registerBytes_);
    UnmapHost(system_, kSystemWindowBytes);
    UnmapHost(bus_, busBytes_ + kBusTailBytes);
    UnmapHost(agp_, agpBytes_);
    UnmapHost(vram_, vramBytes_);
}

std::uint8_t* AddressSpace::Translate(std::uint32_t address, std::uint32_t bytes) {
    // A zero-length range still has to name a byte of some region.
    const std::uint64_t end = std::uint64_t(address) + (bytes ? bytes : 1);
    auto inside = [&](std::uint32_t base, std::uint64_t size) {
        return address >= base && end <= base + size;
    };
    if (inside(kVramDevice, vramBytes_))
        return vram_ + (address - kVramDevice);
    if (inside(kAgpDevice, agpBytes_)) {
        const std::uint32_t offset = address - kAgpDevice;
        const std::uint32_t last = static_cast<std::uint32_t>((end - 1 - kAgpDevice) / kPageBytes);
        std::lock_guard lock(pageLock_);
        for (std::uint32_t page = offset / kPageBytes; page <= last; ++page) {
            if (!committed_[page])
                return nullptr;
        }
        return agp_ + offset;
    }
    if (bus_ && inside(kBusMemDevice, std::uint64_t(busBytes_) + kBusTailBytes))
        return bus_ + (address - kBusMemDevice);
    if (inside(kSystemDevice, kSystemWindowBytes))
        return system_ + (address - kSystemDevice);
    return nullptr;
}

std::uint32_t AddressSpace::DeviceAddressOf(const void* cpu) const {
    const auto p = reinterpret_cast<std::uintptr_t>(cpu);
    auto within = [p](const std::uint8_t* base, std::uint64_t size) {
        const auto b = reinterpret_cast<std::uintptr_t>(base);
        return base != nullptr && p >= b && p - b < size;
    };
    if (within(vram_, vramBytes_))
        return kVramDevice +
               static_cast<std::uint32_t>(p - reinterpret_cast<std::uintptr_t>(vram_));
    if (within(agp_, agpBytes_)) {
        const auto offset = static_cast<std::uint32_t>(p - reinterpret_cast<std::uintptr_t>(agp_));
        std::lock_guard lock(pageLock_);
        return FindReservation(offset / kPageBytes) ? kAgpDevice + offset : 0;
    }
    if (within(bus_, std::uint64_t(busBytes_) + kBusTailBytes))
        return kBusMemDevice +
               static_cast<std::uint32_t>(p - reinterpret_cast<std::uintptr_t>(bus_));
    if (within(system_, kSystemWindowBytes))
        return kSystemDevice +
               static_cast<std::uint32_t>(p - reinterpret_cast<std::uintptr_t>(system_));
    return 0;
}

const AddressSpace::Reservation* AddressSpace::FindReservation(std::uint32_t page) const {
    for (const Reservation& r : reservations_) {
        if (page >= r.firstPage && page - r.firstPage < r.pages)
            return &r;
    }
    return nullptr;
}

std::uint8_t* AddressSpace::AgpReserve(std::uint32_t pages) {
    const auto total = static_cast<std::uint32_t>(committed_.size());
    if (pages == 0 || pages > total)
        return nullptr;
    std::lock_guard lock(pageLock_);
    // First fit over the gaps between reservations, kept sorted by first page.
    std::uint32_t candidate = 0;
    auto it = reservations_.begin();
    for (; it != reservations_.end(); ++it) {
        if (it->firstPage - candidate >= pages)
            break;
        candidate = it->firstPage + it->pages;
    }
    if (it == reservations_.end() && total - candidate < pages)
        return nullptr;
    reservations_.insert(it, Reservation{candidate, pages});
    return agp_ + candidate * kPageBytes;
}

bool AddressSpace::AgpCommit(const void* reservation, std::uint32_t first, std::uint32_t count) {
    const auto p = reinterpret_cast<std::uintptr_t>(reservation);
    const auto base = reinterpret_cast<std::uintptr_t>(agp_);
    if (p < base || p - base >= agpBytes_ || (p - base) % kPageBytes != 0 || count == 0)
        return false;
    const auto firstPage = static_cast<std::uint32_t>((p - base) / kPageBytes);
    std::lock_guard lock(pageLock_);
    const Reservation* r = FindReservation(firstPage);
    if (!r || r->firstPage != firstPage || first >= r->pages || count > r->pages - first)
        return false;
    const std::uint32_t page = firstPage + first;
    if (mprotect(agp_ + page * kPageBytes, count * kPageBytes, PROT_READ | PROT_WRITE) != 0)
        return false;
    std::fill_n(committed_.begin() + page, count, std::uint8_t{1});
    return true;
}

bool AddressSpace::AgpFree(const void* reservation) {
    const auto p = reinterpret_cast<std::uintptr_t>(reservation);
    const auto base = reinterpret_cast<std::uintptr_t>(agp_);
    if (p < base || p - base >= agpBytes_ || (p - base) % kPageBytes != 0)
        return false;
    const auto firstPage = static_cast<std::uint32_t>((p - base) / kPageBytes);
    std::lock_guard lock(pageLock_);
    auto it = std::find_if(reservations_.begin(), reservations_.end(),
                           [&](const Reservation& r) { return r.firstPage == firstPage; });
    if (it == reservations_.end())
        return false;
    // Decommit: drop the contents (zero-filled when committed again) and make the pages fault.
    std::uint8_t* start = agp_ + firstPage * kPageBytes;
    madvise(start, it->pages * kPageBytes, MADV_DONTNEED);
    mprotect(start, it->pages * kPageBytes, PROT_NONE);
    std::fill_n(committed_.begin() + firstPage, it->pages, std::uint8_t{0});
    reservations_.erase(it);
    return true;
}

std::uint32_t AddressSpace::AgpReservedPages() const {
    std::lock_guard lock(pageLock_);
    std::uint32_t pages = 0;
    for (const Reservation& r : reservations_)
        pages += r.pages;
    return pages;
}

std::uint32_t AddressSpace::AgpCommittedPages() const {
    std::lock_guard lock(pageLock_);
    return static_cast<std::uint32_t>(std::count(committed_.begin(), committed_.end(), 1));
}

std::uint8_t* AddressSpace::BusMemAllocate(std::uint32_t bytes) {
    if (!bus_ || bytes == 0 || bytes > kBusPoolBytes)
        return nullptr;
    const std::uint32_t size = RoundToPage(bytes);
    std::lock_guard lock(pageLock_);
    std::uint32_t candidate = 0;
    auto it = busBlocks_.begin();
    for (; it != busBlocks_.end(); ++it) {
        if (it->offset - candidate >= size)
            break;
        candidate = it->offset + it->bytes;
    }
    if (it == busBlocks_.end() && kBusPoolBytes - candidate < size)
        return nullptr;
    busBlocks_.insert(it, BusBlock{candidate, size});
    std::uint8_t* block = bus_ + busBytes_ + kBusTailPool + candidate;
    std::fill_n(block, size, std::uint8_t{0});
    return block;
}

bool AddressSpace::BusMemFree(const void* block) {
    if (!bus_)
        return false;
    const auto p = reinterpret_cast<std::uintptr_t>(block);
    const auto pool = reinterpret_cast<std::uintptr_t>(bus_ + busBytes_ + kBusTailPool);
    std::lock_guard lock(pageLock_);
    auto it = std::find_if(busBlocks_.begin(), busBlocks_.end(),
                           [&](const BusBlock& b) { return pool + b.offset == p; });
    if (p < pool || it == busBlocks_.end())
        return false;
    busBlocks_.erase(it);
    return true;
}

} // namespace board
