// The memory manager's part of the stand-in: the physical address map, I/O-space mappings,
// memory descriptor lists with page locking, the kernel's user-address probes and address
// validity.
//
// Physical addresses. Device memory is registered by the board at the physical addresses it
// chose (its base-address registers, the AGP aperture, the shared block's window). System RAM is
// host memory: a host page gets a frame in the RAM window the first time its physical address is
// needed, and frames are handed out in a scrambled order (the n-th frame given out is
// n * kFrameStride modulo the window's frame count; the stride is odd, so every frame is used
// once before any repeats), so consecutive virtual pages are never physically contiguous by
// accident and a driver that assumes so is caught. A page keeps its frame while it is present.
//
// Page locking. A memory descriptor locks the pages it describes; a process that frees such
// memory (or ends) loses the range at once, but the host pages and their frames stay until the
// last descriptor unlocks them, so a bus master writing into them never touches unmapped memory.
// Locks on device memory are counted too, so that the device can refuse to give up memory a
// driver still holds (PhysRangeLocked). A process's view of device memory (a second host mapping,
// PhysRegisterView) translates like the memory's own mapping.
#include <sys/mman.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "../kernel/system_internal.h"
#include "platform/hal/devices.h"
#include "platform/kernel/system.h"
#include "platform/ntddk/ntddk.h"

namespace plat {
namespace {

constexpr std::uintptr_t kPageMask = PAGE_SIZE - 1;
constexpr ULONG kRamFrames = static_cast<ULONG>(kRamWindowBytes / PAGE_SIZE);
constexpr ULONG kFrameStride = 0x9E3779B1u; // odd: a bijection on the frame numbers

struct Region {
    std::uint64_t physical;
    std::uint64_t bytes;
    std::uint8_t* host;
};

// A second host mapping of device memory (a process's view of it): host addresses in
// [start, start + bytes) are the device memory at `host` + (address - start).
struct View {
    std::uint64_t bytes;
    std::uintptr_t host;
};

struct Deferred {
    std::uintptr_t base;
    std::size_t bytes;
};

struct PhysState {
    std::mutex lock;
    std::map<std::uint64_t, Region> regions;               // by physical address
    std::unordered_map<std::uintptr_t, ULONG> frameOfPage; // host page -> frame
    std::unordered_map<ULONG, std::uintptr_t> pageOfFrame;
    std::unordered_map<std::uintptr_t, ULONG> locks;     // host page -> lock count
    std::vector<Deferred> deferred;                      // freed ranges waiting for unlocks
    std::multimap<std::uintptr_t, std::size_t> mappings; // MmMapIoSpace results
    std::map<std::uintptr_t, View> views;                // by start
    ULONG serial = 0;
};

PhysState& State() {
    static PhysState state;
    return state;
}

const Region* RegionOfPhysical(PhysState& s, std::uint64_t physical, std::uint64_t bytes) {
    auto it = s.regions.upper_bound(physical);
    if (it == s.regions.begin()) {
        return nullptr;
    }
    --it;
    const Region& r = it->second;
    if (physical - r.physical >= r.bytes || bytes > r.bytes - (physical - r.physical)) {
        return nullptr;
    }
    return &r;
}

const Region* RegionOfHost(PhysState& s, std::uintptr_t host) {
    for (const auto& [physical, r] : s.regions) {
        const auto base = reinterpret_cast<std::uintptr_t>(r.host);
        if (host >= base && host - base < r.bytes) {
            return &r;
        }
    }
    return nullptr;
}

// The physical address of a host address in device memory, through a view of it or its own
// mapping; false for anything else (system RAM).
bool DevicePhysical(PhysState& s, std::uintptr_t host, std::uint64_t* physical) {
    auto view = s.views.upper_bound(host);
    if (view != s.views.begin()) {
        --view;
        if (host - view->first < view->second.bytes) {
            host = view->second.host + (host - view->first);
        }
    }
    const Region* r = RegionOfHost(s, host);
    if (r == nullptr) {
        return false;
    }
    *physical = r->physical + (host - reinterpret_cast<std::uintptr_t>(r->host));
    return true;
}

// The frame of a host page, handing one out when `give`; kRamFrames when it has none.
ULONG FrameOf(PhysState& s, std::uintptr_t page, bool give) {
    auto found = s.frameOfPage.find(page);
    if (found != s.frameOfPage.end()) {
        return found->second;
    }
    if (!give || s.pageOfFrame.size() >= kRamFrames) {
        return kRamFrames;
    }
    ULONG frame;
    do {
        frame = (s.serial++ * kFrameStride) % kRamFrames;
    } while (s.pageOfFrame.count(frame) != 0);
    s.frameOfPage.emplace(page, frame);
    s.pageOfFrame.emplace(frame, page);
    return frame;
}

void DropFrame(PhysState& s, std::uintptr_t page) {
    auto found = s.frameOfPage.find(page);
    if (found != s.frameOfPage.end()) {
        s.pageOfFrame.erase(found->second);
        s.frameOfPage.erase(found);
    }
}

std::uint64_t PhysicalOfFrame(ULONG frame, std::uintptr_t offset) {
    return kRamWindowBase + std::uint64_t{frame} * PAGE_SIZE + offset;
}

// The physical address of a host page's first byte: device memory, or the frame a RAM page was
// given; false when it has none.
bool PagePhysical(PhysState& s, std::uintptr_t page, std::uint64_t* physical) {
    if (DevicePhysical(s, page, physical)) {
        return true;
    }
    const ULONG frame = FrameOf(s, page, false);
    if (frame == kRamFrames) {
        return false;
    }
    *physical = PhysicalOfFrame(frame, 0);
    return true;
}

// Memory whose pages may get frames: pool blocks and the current process's ranges.
bool IsRam(const void* address) {
    return internal::PoolContains(address) ||
           internal::ProcessOwnsRange(CurrentProcess(), address, 1, false);
}

// Unmaps the deferred ranges none of whose pages is locked any more.
void ReleaseDeferred(PhysState& s) {
    for (auto it = s.deferred.begin(); it != s.deferred.end();) {
        bool locked = false;
        for (std::uintptr_t page = it->base; page < it->base + it->bytes; page += PAGE_SIZE) {
            locked = locked || s.locks.count(page) != 0;
        }
        if (locked) {
            ++it;
            continue;
        }
        for (std::uintptr_t page = it->base; page < it->base + it->bytes; page += PAGE_SIZE) {
            DropFrame(s, page);
        }
        munmap(reinterpret_cast<void*>(it->base), it->bytes);
        it = s.deferred.erase(it);
    }
}

} // namespace

bool PhysRegisterRegion(std::uint64_t physical, std::uint64_t bytes, void* host) {
    if (bytes == 0 || host == nullptr) {
        return false;
    }
    const std::uint64_t end = physical + bytes;
    if (physical < kRamWindowBase + kRamWindowBytes && end > kRamWindowBase) {
        return false;
    }
    PhysState& s = State();
    std::lock_guard guard(s.lock);
    for (const auto& [start, r] : s.regions) {
        if (physical < start + r.bytes && end > start) {
            return false;
        }
    }
    s.regions.emplace(physical, Region{physical, bytes, static_cast<std::uint8_t*>(host)});
    return true;
}

void PhysUnregisterRegion(std::uint64_t physical) {
    PhysState& s = State();
    std::lock_guard guard(s.lock);
    s.regions.erase(physical);
}

std::uint8_t* PhysToHost(std::uint64_t physical, std::uint64_t bytes) {
    PhysState& s = State();
    std::lock_guard guard(s.lock);
    if (const Region* r = RegionOfPhysical(s, physical, bytes ? bytes : 1)) {
        return r->host + (physical - r->physical);
    }
    if (physical < kRamWindowBase || physical - kRamWindowBase >= kRamWindowBytes) {
        return nullptr;
    }
    const std::uint64_t offset = physical - kRamWindowBase;
    const std::uint64_t last = offset + (bytes ? bytes : 1) - 1;
    if (last >= kRamWindowBytes) {
        return nullptr;
    }
    auto first = s.pageOfFrame.find(static_cast<ULONG>(offset / PAGE_SIZE));
    if (first == s.pageOfFrame.end()) {
        return nullptr;
    }
    // Every further frame of the range must be the next host page.
    for (std::uint64_t f = offset / PAGE_SIZE + 1; f <= last / PAGE_SIZE; ++f) {
        auto page = s.pageOfFrame.find(static_cast<ULONG>(f));
        if (page == s.pageOfFrame.end() ||
            page->second != first->second + (f - offset / PAGE_SIZE) * PAGE_SIZE) {
            return nullptr;
        }
    }
    return reinterpret_cast<std::uint8_t*>(first->second + (offset & kPageMask));
}

std::uint64_t PhysOfHost(const void* host) {
    const auto a = reinterpret_cast<std::uintptr_t>(host);
    PhysState& s = State();
    std::lock_guard guard(s.lock);
    std::uint64_t physical = 0;
    if (DevicePhysical(s, a, &physical)) {
        return physical;
    }
    const ULONG frame = FrameOf(s, a & ~kPageMask, false);
    return frame == kRamFrames ? 0 : PhysicalOfFrame(frame, a & kPageMask);
}

bool PhysRegisterView(void* view, std::uint64_t bytes, const void* host) {
    if (view == nullptr || bytes == 0) {
        return false;
    }
    PhysState& s = State();
    std::lock_guard guard(s.lock);
    const auto h = reinterpret_cast<std::uintptr_t>(host);
    const Region* r = RegionOfHost(s, h);
    if (r == nullptr || h - reinterpret_cast<std::uintptr_t>(r->host) + bytes > r->bytes) {
        return false;
    }
    s.views[reinterpret_cast<std::uintptr_t>(view)] = View{bytes, h};
    return true;
}

void PhysUnregisterView(void* view) {
    PhysState& s = State();
    std::lock_guard guard(s.lock);
    s.views.erase(reinterpret_cast<std::uintptr_t>(view));
}

bool PhysRangeLocked(std::uint64_t physical, std::uint64_t bytes) {
    PhysState& s = State();
    std::lock_guard guard(s.lock);
    for (const auto& [page, holds] : s.locks) {
        std::uint64_t at = 0;
        if (PagePhysical(s, page, &at) && at < physical + bytes && physical < at + PAGE_SIZE) {
            return true;
        }
    }
    return false;
}

bool PhysHostRangeLocked(const void* host, std::uint64_t bytes) {
    const auto start = reinterpret_cast<std::uintptr_t>(host) & ~kPageMask;
    const auto end = reinterpret_cast<std::uintptr_t>(host) + bytes;
    PhysState& s = State();
    std::lock_guard guard(s.lock);
    for (std::uintptr_t page = start; page < end; page += PAGE_SIZE) {
        if (s.locks.count(page) != 0) {
            return true;
        }
    }
    return false;
}

ULONG IoSpaceMappings() {
    PhysState& s = State();
    std::lock_guard guard(s.lock);
    return static_cast<ULONG>(s.mappings.size());
}

namespace internal {

bool PhysReleaseHostRange(void* base, SIZE_T bytes) {
    const auto start = reinterpret_cast<std::uintptr_t>(base);
    PhysState& s = State();
    std::lock_guard guard(s.lock);
    for (std::uintptr_t page = start; page < start + bytes; page += PAGE_SIZE) {
        if (s.locks.count(page) != 0) {
            s.deferred.push_back(Deferred{start, bytes});
            return false;
        }
    }
    for (std::uintptr_t page = start; page < start + bytes; page += PAGE_SIZE) {
        DropFrame(s, page);
    }
    return true;
}

void ResetPhysicalMemory() {
    PhysState& s = State();
    std::lock_guard guard(s.lock);
    s.locks.clear();
    ReleaseDeferred(s);
    s.frameOfPage.clear();
    s.pageOfFrame.clear();
    s.mappings.clear();
    s.regions.clear();
    s.views.clear();
    s.serial = 0;
}

} // namespace internal
} // namespace plat

using namespace plat;

// ---- physical addresses and I/O space ----------------------------------------------------------

PHYSICAL_ADDRESS MmGetPhysicalAddress(PVOID BaseAddress) {
    PHYSICAL_ADDRESS result;
    result.QuadPart = 0;
    const auto a = reinterpret_cast<std::uintptr_t>(BaseAddress);
    const bool ram = IsRam(BaseAddress);
    PhysState& s = State();
    std::lock_guard guard(s.lock);
    std::uint64_t physical = 0;
    if (DevicePhysical(s, a, &physical)) {
        result.QuadPart = static_cast<LONGLONG>(physical);
        return result;
    }
    const ULONG frame = FrameOf(s, a & ~kPageMask, ram);
    if (frame != kRamFrames) {
        result.QuadPart = static_cast<LONGLONG>(PhysicalOfFrame(frame, a & kPageMask));
    }
    return result;
}

PVOID MmMapIoSpace(PHYSICAL_ADDRESS PhysicalAddress, SIZE_T NumberOfBytes, MEMORY_CACHING_TYPE) {
    if (ThreadIrql() > DISPATCH_LEVEL) {
        ReportViolation("MmMapIoSpace above DISPATCH_LEVEL");
    }
    if (NumberOfBytes == 0 || PhysicalAddress.QuadPart < 0) {
        return nullptr;
    }
    std::uint8_t* host =
        PhysToHost(static_cast<std::uint64_t>(PhysicalAddress.QuadPart), NumberOfBytes);
    if (host == nullptr) {
        char text[96];
        std::snprintf(text, sizeof text, "MmMapIoSpace: nothing to map at 0x%llX (%zu bytes)",
                      static_cast<unsigned long long>(PhysicalAddress.QuadPart), NumberOfBytes);
        DebugOutput(text);
        return nullptr;
    }
    PhysState& s = State();
    std::lock_guard guard(s.lock);
    s.mappings.emplace(reinterpret_cast<std::uintptr_t>(host), NumberOfBytes);
    return host;
}

void MmUnmapIoSpace(PVOID BaseAddress, SIZE_T NumberOfBytes) {
    PhysState& s = State();
    {
        std::lock_guard guard(s.lock);
        auto [first, last] = s.mappings.equal_range(reinterpret_cast<std::uintptr_t>(BaseAddress));
        for (auto it = first; it != last; ++it) {
            if (it->second == NumberOfBytes) {
                s.mappings.erase(it);
                return;
            }
        }
    }
    ReportViolation("MmUnmapIoSpace of an address and length that MmMapIoSpace did not return");
}

BOOLEAN MmIsAddressValid(PVOID VirtualAddress) {
    if (VirtualAddress == nullptr) {
        return FALSE;
    }
    if (IsRam(VirtualAddress)) {
        return TRUE;
    }
    const auto a = reinterpret_cast<std::uintptr_t>(VirtualAddress);
    PhysState& s = State();
    std::lock_guard guard(s.lock);
    std::uint64_t physical = 0;
    if (DevicePhysical(s, a, &physical)) {
        return TRUE;
    }
    auto next = s.mappings.upper_bound(a);
    while (next != s.mappings.begin()) {
        --next;
        if (a - next->first < next->second) {
            return TRUE;
        }
    }
    return FALSE;
}

// ---- probes ------------------------------------------------------------------------------------

void ProbeForRead(const volatile void* Address, SIZE_T Length, ULONG Alignment) {
    if (Length == 0) {
        return;
    }
    if (Alignment > 1 && (reinterpret_cast<std::uintptr_t>(Address) & (Alignment - 1)) != 0) {
        ExRaiseStatus(STATUS_DATATYPE_MISALIGNMENT);
    }
    if (!plat::ProbeForRead(const_cast<const void*>(Address), Length)) {
        ExRaiseStatus(STATUS_ACCESS_VIOLATION);
    }
}

void ProbeForWrite(volatile void* Address, SIZE_T Length, ULONG Alignment) {
    if (Length == 0) {
        return;
    }
    if (Alignment > 1 && (reinterpret_cast<std::uintptr_t>(Address) & (Alignment - 1)) != 0) {
        ExRaiseStatus(STATUS_DATATYPE_MISALIGNMENT);
    }
    if (!plat::ProbeForWrite(const_cast<void*>(Address), Length)) {
        ExRaiseStatus(STATUS_ACCESS_VIOLATION);
    }
}

// ---- memory descriptor lists -------------------------------------------------------------------

namespace {

ULONG PagesSpanned(std::uintptr_t address, ULONG length) {
    return static_cast<ULONG>(((address & kPageMask) + length + kPageMask) / PAGE_SIZE);
}

constexpr ULONG kMdlTag = MakeTag('M', 'd', 'l', ' ');

} // namespace

PMDL IoAllocateMdl(PVOID VirtualAddress, ULONG Length, BOOLEAN SecondaryBuffer, BOOLEAN, PIRP Irp) {
    const auto a = reinterpret_cast<std::uintptr_t>(VirtualAddress);
    if (Length == 0 || Length > 0x7FFFFFFF || a + Length < a) {
        return nullptr;
    }
    const ULONG pages = PagesSpanned(a, Length);
    const SIZE_T bytes = sizeof(MDL) + SIZE_T{pages} * sizeof(PFN_NUMBER);
    auto* mdl = static_cast<PMDL>(PoolAllocate(bytes, kMdlTag, true));
    if (mdl == nullptr) {
        return nullptr;
    }
    mdl->Size = static_cast<CSHORT>(bytes > 0x7FFF ? 0x7FFF : bytes);
    mdl->StartVa = reinterpret_cast<PVOID>(a & ~kPageMask);
    mdl->ByteOffset = static_cast<ULONG>(a & kPageMask);
    mdl->ByteCount = Length;
    if (Irp != nullptr) {
        if (!SecondaryBuffer || Irp->MdlAddress == nullptr) {
            mdl->Next = Irp->MdlAddress;
            Irp->MdlAddress = mdl;
        } else {
            PMDL last = Irp->MdlAddress;
            while (last->Next != nullptr) {
                last = last->Next;
            }
            last->Next = mdl;
        }
    }
    return mdl;
}

void IoFreeMdl(PMDL Mdl) {
    if (Mdl == nullptr) {
        return;
    }
    if (Mdl->MdlFlags & MDL_PAGES_LOCKED) {
        ReportViolation("IoFreeMdl of a memory descriptor whose pages are still locked");
    }
    PoolFree(Mdl);
}

void MmProbeAndLockPages(PMDL MemoryDescriptorList, KPROCESSOR_MODE AccessMode,
                         LOCK_OPERATION Operation) {
    PMDL mdl = MemoryDescriptorList;
    const void* start = MmGetMdlVirtualAddress(mdl);
    const bool write = Operation != IoReadAccess;
    if (ThreadIrql() > (AccessMode == UserMode ? APC_LEVEL : DISPATCH_LEVEL)) {
        ReportViolation("MmProbeAndLockPages above the IRQL its memory allows");
    }
    const bool owned = internal::ProcessOwnsRange(CurrentProcess(), start, mdl->ByteCount, write) ||
                       (AccessMode == KernelMode && internal::PoolContains(start));
    PhysState& s = State();
    std::lock_guard guard(s.lock);
    const auto base = reinterpret_cast<std::uintptr_t>(mdl->StartVa);
    const ULONG pages = PagesSpanned(reinterpret_cast<std::uintptr_t>(start), mdl->ByteCount);
    // A user-mode range must be the caller's, device memory included; kernel mode may also
    // lock device memory it mapped.
    std::uint64_t physical = 0;
    const bool device = DevicePhysical(s, base + mdl->ByteOffset, &physical);
    if (!owned && (AccessMode == UserMode || !device)) {
        ExRaiseStatus(STATUS_ACCESS_VIOLATION);
    }
    PFN_NUMBER* pfn = MmGetMdlPfnArray(mdl);
    for (ULONG i = 0; i < pages; ++i) {
        const std::uintptr_t page = base + std::uintptr_t{i} * PAGE_SIZE;
        if (DevicePhysical(s, page, &physical)) {
            pfn[i] = static_cast<PFN_NUMBER>(physical >> PAGE_SHIFT);
        } else {
            const ULONG frame = FrameOf(s, page, true);
            pfn[i] = static_cast<PFN_NUMBER>(PhysicalOfFrame(frame, 0) >> PAGE_SHIFT);
        }
        ++s.locks[page];
    }
    mdl->MdlFlags |= MDL_PAGES_LOCKED;
    mdl->Process = IoGetCurrentProcess();
}

void MmUnlockPages(PMDL MemoryDescriptorList) {
    PMDL mdl = MemoryDescriptorList;
    if (!(mdl->MdlFlags & MDL_PAGES_LOCKED)) {
        ReportViolation("MmUnlockPages of a memory descriptor that is not locked");
        return;
    }
    PhysState& s = State();
    std::lock_guard guard(s.lock);
    const auto base = reinterpret_cast<std::uintptr_t>(mdl->StartVa);
    const ULONG pages =
        PagesSpanned(reinterpret_cast<std::uintptr_t>(MmGetMdlVirtualAddress(mdl)), mdl->ByteCount);
    for (ULONG i = 0; i < pages; ++i) {
        auto found = s.locks.find(base + std::uintptr_t{i} * PAGE_SIZE);
        if (found != s.locks.end() && --found->second == 0) {
            s.locks.erase(found);
        }
    }
    mdl->MdlFlags &= ~(MDL_PAGES_LOCKED | MDL_MAPPED_TO_SYSTEM_VA);
    mdl->MappedSystemVa = nullptr;
    ReleaseDeferred(s);
}

void MmBuildMdlForNonPagedPool(PMDL MemoryDescriptorList) {
    PMDL mdl = MemoryDescriptorList;
    PhysState& s = State();
    std::lock_guard guard(s.lock);
    const auto base = reinterpret_cast<std::uintptr_t>(mdl->StartVa);
    const ULONG pages =
        PagesSpanned(reinterpret_cast<std::uintptr_t>(MmGetMdlVirtualAddress(mdl)), mdl->ByteCount);
    PFN_NUMBER* pfn = MmGetMdlPfnArray(mdl);
    for (ULONG i = 0; i < pages; ++i) {
        pfn[i] = static_cast<PFN_NUMBER>(
            PhysicalOfFrame(FrameOf(s, base + std::uintptr_t{i} * PAGE_SIZE, true), 0) >>
            PAGE_SHIFT);
    }
    mdl->MdlFlags |= MDL_SOURCE_IS_NONPAGED_POOL;
    mdl->MappedSystemVa = MmGetMdlVirtualAddress(mdl);
}

// The system sees the same host memory as the process; a mapping only marks the descriptor.
PVOID MmMapLockedPages(PMDL MemoryDescriptorList, KPROCESSOR_MODE AccessMode) {
    PMDL mdl = MemoryDescriptorList;
    if (AccessMode != KernelMode ||
        !(mdl->MdlFlags & (MDL_PAGES_LOCKED | MDL_SOURCE_IS_NONPAGED_POOL))) {
        ReportViolation("MmMapLockedPages of pages that are not locked, or into user space");
        return nullptr;
    }
    mdl->MdlFlags |= MDL_MAPPED_TO_SYSTEM_VA;
    mdl->MappedSystemVa = MmGetMdlVirtualAddress(mdl);
    return mdl->MappedSystemVa;
}

void MmUnmapLockedPages(PVOID, PMDL MemoryDescriptorList) {
    MemoryDescriptorList->MdlFlags &= ~MDL_MAPPED_TO_SYSTEM_VA;
}

PVOID MmGetSystemAddressForMdl(PMDL Mdl) {
    if (Mdl->MdlFlags & (MDL_MAPPED_TO_SYSTEM_VA | MDL_SOURCE_IS_NONPAGED_POOL)) {
        return Mdl->MappedSystemVa;
    }
    return MmMapLockedPages(Mdl, KernelMode);
}
