// The board's device address space: host mappings of every region, the AGP page reservations and
// commits, the bus-memory allocation pool and the Translate check that every engine goes through.
#include "address_space.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/hal/devices.h"

namespace board {

namespace {

// Zero-filled, page-aligned host memory behind a memory file, so that a view of it can be
// mapped a second time elsewhere (a client process's view of video memory or of a DMA buffer);
// `access` false maps it inaccessible (the AGP aperture, whose pages become readable only when
// committed).
std::uint8_t* MapHost(std::uint32_t bytes, bool access, int* fd) {
    *fd = -1;
    // An empty region has neither mapping nor file: the null pointer and the -1 in `fd` are what
    // UnmapHost later skips, so an AGP size of 0 needs no special case.
    if (bytes == 0)
        return nullptr;
    *fd = memfd_create("kvxboard", MFD_CLOEXEC);
    if (*fd < 0 || ftruncate(*fd, bytes) != 0) {
        std::fprintf(stderr, "kvxboard: cannot create %u bytes of board memory\n", bytes);
        std::abort();
    }
    // MAP_SHARED on the memory file is what lets a later MapView of the same offsets see the same
    // bytes; a private mapping would give each view its own copy on write.
    void* p = mmap(nullptr, bytes, access ? PROT_READ | PROT_WRITE : PROT_NONE,
                   MAP_SHARED | MAP_NORESERVE, *fd, 0);
    if (p == MAP_FAILED) {
        std::fprintf(stderr, "kvxboard: cannot map %u bytes of board memory\n", bytes);
        std::abort();
    }
    return static_cast<std::uint8_t*>(p);
}

// Memory of the board that no view reaches: the shared block's window and the register block.
std::uint8_t* MapPrivate(std::uint32_t bytes) {
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // There is no zero-size case here as in MapHost: mmap refuses a length of 0, so a register
    // block of 0 bytes ends in this abort.
    if (p == MAP_FAILED) {
        std::fprintf(stderr, "kvxboard: cannot map %u bytes of board memory\n", bytes);
        std::abort();
    }
    return static_cast<std::uint8_t*>(p);
}

// Undoes MapHost or MapPrivate. Private mappings pass -1 as `fd` because no file stands behind
// them, and a null `p` marks a region that was never mapped.
void UnmapHost(std::uint8_t* p, std::uint32_t bytes, int fd) {
    if (p)
        munmap(p, bytes);
    if (fd >= 0)
        close(fd);
}

// First fit of `count` units in [0, total) between the spans (sorted, not overlapping): records
// the new span and returns its start, or returns false when no gap is large enough.
template <typename Span>
bool FirstFit(std::vector<Span>& spans, std::uint32_t total, std::uint32_t count,
              std::uint32_t* start) {
    // Example with total 10 and spans {0,3} and {5,2}: a count of 2 fits the gap at 3, a count of
    // 3 goes behind the last span at 7, and a count of 4 fails.
    std::uint32_t candidate = 0;
    auto it = spans.begin();
    for (; it != spans.end(); ++it) {
        // The unsigned difference cannot wrap because the spans are sorted and do not overlap, so
        // `candidate`, the end of the previous span, is at most `it->first`.
        if (it->first - candidate >= count)
            break;
        candidate = it->first + it->count;
    }
    // Only the space behind the last span is checked against `total`; a gap found by the loop ends
    // at an existing span and so lies within it.
    if (it == spans.end() && total - candidate < count)
        return false;
    // Inserting in front of `it` keeps the list sorted, which the next search depends on. The
    // vector may reallocate, so pointers from FindReservation do not survive this.
    spans.insert(it, Span{candidate, count});
    *start = candidate;
    return true;
}

std::uint32_t RoundToPage(std::uint32_t bytes) {
    // Adds one less than a page and clears the low 12 bits: 4097 becomes 8192, while 4096 and 0
    // stay as they are.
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
    vram_ = MapHost(vramBytes_, true, &vramFd_);
    agp_ = MapHost(agpBytes_, false, &agpFd_);
    // One byte per page, all starting uncommitted to match the PROT_NONE mapping of the aperture.
    // The vector's size is also the page total that AgpReserve works with.
    committed_.assign(agpBytes_ / kPageBytes, 0);
    if (busBytes_ != 0)
        bus_ = MapHost(busBytes_ + kBusTailBytes, true, &busFd_);
    system_ = MapPrivate(kSystemWindowBytes);
    registers_ = MapPrivate(registerBytes_);
}

// Views handed out by MapView are mappings of their own and are not tracked here; each lasts until
// its holder passes it to UnmapView.
AddressSpace::~AddressSpace() {
    UnmapHost(registers_, registerBytes_, -1);
    UnmapHost(system_, kSystemWindowBytes, -1);
    UnmapHost(bus_, busBytes_ + kBusTailBytes, busFd_);
    UnmapHost(agp_, agpBytes_, agpFd_);
    UnmapHost(vram_, vramBytes_, vramFd_);
}

// Translate does the range and commit checks, then the region is found again to get its file and
// offset. The commit check matters because the new mapping is readable and writable whatever the
// protection of the aperture's own pages. Translate takes pageLock_, which is not recursive, so
// the caller must not hold it.
std::uint8_t* AddressSpace::MapView(std::uint32_t address, std::uint32_t bytes) {
    if (bytes == 0 || bytes % kPageBytes != 0 || address % kPageBytes != 0 ||
        Translate(address, bytes) == nullptr)
        return nullptr;
    int fd = -1;
    std::uint32_t offset = 0;
    const std::uint64_t end = std::uint64_t(address) + bytes;
    if (end <= kVramDevice + std::uint64_t(vramBytes_)) {
        fd = vramFd_;
        offset = address - kVramDevice;
    } else if (address >= kAgpDevice && end <= kAgpDevice + std::uint64_t(agpBytes_)) {
        fd = agpFd_;
        offset = address - kAgpDevice;
    } else if (bus_ && address >= kBusMemDevice &&
               end <= kBusMemDevice + std::uint64_t(busBytes_) + kBusTailBytes) {
        fd = busFd_;
        offset = address - kBusMemDevice;
    } else {
        return nullptr; // the system window and system RAM have no views
    }
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_NORESERVE, fd, offset);
    return p == MAP_FAILED ? nullptr : static_cast<std::uint8_t*>(p);
}

// `bytes` must be the size given to MapView, since no record of the view is kept; with a smaller
// one the remaining pages stay mapped.
void AddressSpace::UnmapView(std::uint8_t* view, std::uint32_t bytes) {
    if (view != nullptr)
        munmap(view, bytes);
}

std::uint8_t* AddressSpace::Translate(std::uint32_t address, std::uint32_t bytes) {
    // A zero-length range still has to name a byte of some region.
    const std::uint64_t end = std::uint64_t(address) + (bytes ? bytes : 1);
    // The whole range must lie in one region. `end` is 64 bits wide, so a range running past the
    // top of the 32-bit space fails here instead of wrapping to a low address.
    auto inside = [&](std::uint32_t base, std::uint64_t size) {
        return address >= base && end <= base + size;
    };
    if (inside(kVramDevice, vramBytes_))
        return vram_ + (address - kVramDevice);
    if (inside(kAgpDevice, agpBytes_)) {
        const std::uint32_t offset = address - kAgpDevice;
        // Page of the last byte, not of the end: 2 bytes at offset 0xFFF touch pages 0 and 1,
        // while 1 byte there touches page 0 only. One uncommitted page refuses the whole range.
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
    // System RAM, for bus masters: the pages of processes and pool at their physical addresses.
    if (inside(static_cast<std::uint32_t>(plat::kRamWindowBase), plat::kRamWindowBytes))
        return plat::PhysToHost(address, bytes ? bytes : 1);
    // Also reached by a range that starts in one region and runs past its end; such ranges are not
    // split.
    return nullptr;
}

std::uint32_t AddressSpace::DeviceAddressOf(const void* cpu) const {
    const auto p = reinterpret_cast<std::uintptr_t>(cpu);
    // Compares integers because the pointer may belong to none of these mappings. Subtracting only
    // after `p >= b` keeps the difference from wrapping.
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
        // A reservation is enough here, committed or not, whereas Translate also demands that the
        // pages be committed.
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

// The result points into reservations_, so it is valid only while the caller keeps pageLock_ and
// neither adds nor erases a span.
const AddressSpace::Span* AddressSpace::FindReservation(std::uint32_t page) const {
    for (const Span& r : reservations_) {
        if (page >= r.first && page - r.first < r.count)
            return &r;
    }
    return nullptr;
}

std::uint8_t* AddressSpace::AgpReserve(std::uint32_t pages) {
    const auto total = static_cast<std::uint32_t>(committed_.size());
    if (pages == 0 || pages > total)
        return nullptr;
    std::lock_guard lock(pageLock_);
    std::uint32_t first = 0;
    // Only the page range is claimed. The pages keep faulting on access until AgpCommit opens
    // them.
    if (!FirstFit(reservations_, total, pages, &first))
        return nullptr;
    return agp_ + first * kPageBytes;
}

bool AddressSpace::AgpCommit(const void* reservation, std::uint32_t first, std::uint32_t count) {
    const auto p = reinterpret_cast<std::uintptr_t>(reservation);
    const auto base = reinterpret_cast<std::uintptr_t>(agp_);
    // The pointer must be page-aligned and inside the aperture. Without an aperture agpBytes_ is
    // 0, so every pointer is turned away.
    if (p < base || p - base >= agpBytes_ || (p - base) % kPageBytes != 0 || count == 0)
        return false;
    const auto firstPage = static_cast<std::uint32_t>((p - base) / kPageBytes);
    std::lock_guard lock(pageLock_);
    const Span* r = FindReservation(firstPage);
    // `first` is tested before the subtraction so that it cannot wrap, and no sum of `first` and
    // `count` is formed that could overflow. With 8 reserved pages and `first` 6, a `count` of 2
    // passes and 3 fails.
    if (!r || r->first != firstPage || first >= r->count || count > r->count - first)
        return false;
    const std::uint32_t page = firstPage + first;
    if (mprotect(agp_ + page * kPageBytes, count * kPageBytes, PROT_READ | PROT_WRITE) != 0)
        return false;
    // Marked only after mprotect has succeeded, so Translate does not hand out pages that would
    // still fault. Committing a page again leaves its contents alone.
    std::fill_n(committed_.begin() + page, count, std::uint8_t{1});
    return true;
}

AddressSpace::FreeResult AddressSpace::AgpFree(const void* reservation) {
    const auto p = reinterpret_cast<std::uintptr_t>(reservation);
    const auto base = reinterpret_cast<std::uintptr_t>(agp_);
    if (p < base || p - base >= agpBytes_ || (p - base) % kPageBytes != 0)
        return FreeResult::Unknown;
    const auto firstPage = static_cast<std::uint32_t>((p - base) / kPageBytes);
    std::lock_guard lock(pageLock_);
    auto it = std::find_if(reservations_.begin(), reservations_.end(),
                           [&](const Span& r) { return r.first == firstPage; });
    // Only the first page of a reservation identifies it; a pointer to a later page is Unknown,
    // and part of a reservation cannot be freed.
    if (it == reservations_.end())
        return FreeResult::Unknown;
    // The lock test below comes before any change, so a Locked result leaves contents, commits and
    // reservation as they were.
    std::uint8_t* start = agp_ + firstPage * kPageBytes;
    if (plat::PhysRangeLocked(kAgpDevice + firstPage * kPageBytes,
                              std::uint64_t(it->count) * kPageBytes))
        return FreeResult::Locked;
    // Decommit: drop the contents (zero-filled when committed again, and in any view that still
    // maps them) and make the pages fault.
    fallocate(agpFd_, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, firstPage * kPageBytes,
              it->count * kPageBytes);
    mprotect(start, it->count * kPageBytes, PROT_NONE);
    std::fill_n(committed_.begin() + firstPage, it->count, std::uint8_t{0});
    reservations_.erase(it);
    return FreeResult::Freed;
}

std::uint32_t AddressSpace::AgpReservedPages() const {
    std::lock_guard lock(pageLock_);
    std::uint32_t pages = 0;
    for (const Span& r : reservations_)
        pages += r.count;
    return pages;
}

std::uint32_t AddressSpace::AgpCommittedPages() const {
    std::lock_guard lock(pageLock_);
    // Counting the value 1 is exact because AgpCommit and AgpFree store only 1 and 0.
    return static_cast<std::uint32_t>(std::count(committed_.begin(), committed_.end(), 1));
}

std::uint32_t AddressSpace::BusMemBlocks() const {
    std::lock_guard lock(pageLock_);
    return static_cast<std::uint32_t>(busBlocks_.size());
}

std::uint8_t* AddressSpace::BusMemAllocate(std::uint32_t bytes) {
    // Bounding `bytes` before rounding keeps the rounding from wrapping; the pool is itself a
    // whole number of pages, so the rounded size still fits an empty pool.
    if (!bus_ || bytes == 0 || bytes > kBusPoolBytes)
        return nullptr;
    const std::uint32_t size = RoundToPage(bytes);
    std::lock_guard lock(pageLock_);
    std::uint32_t offset = 0;
    // Spans here count bytes, unlike the page spans of the aperture. Since every size is
    // page-rounded, offsets are page-aligned too: after a first request of 5000 bytes the next
    // block starts at 8192.
    if (!FirstFit(busBlocks_, kBusPoolBytes, size, &offset))
        return nullptr;
    std::uint8_t* block = bus_ + busBytes_ + kBusTailPool + offset;
    // BusMemFree leaves the old contents in place, so a reused block is cleared here, over its
    // full rounded size.
    std::fill_n(block, size, std::uint8_t{0});
    return block;
}

AddressSpace::FreeResult AddressSpace::BusMemFree(const void* block) {
    if (!bus_)
        return FreeResult::Unknown;
    const auto p = reinterpret_cast<std::uintptr_t>(block);
    const auto pool = reinterpret_cast<std::uintptr_t>(bus_ + busBytes_ + kBusTailPool);
    std::lock_guard lock(pageLock_);
    // Only the exact address BusMemAllocate returned matches; a pointer into the middle of a block
    // is Unknown.
    auto it = std::find_if(busBlocks_.begin(), busBlocks_.end(),
                           [&](const Span& b) { return pool + b.first == p; });
    if (p < pool || it == busBlocks_.end())
        return FreeResult::Unknown;
    if (plat::PhysRangeLocked(kBusMemDevice + busBytes_ + kBusTailPool + it->first, it->count))
        return FreeResult::Locked;
    // Dropping the span is all that freeing takes: the pool's memory stays mapped, and the next
    // first-fit search can use the gap.
    busBlocks_.erase(it);
    return FreeResult::Freed;
}

} // namespace board
