// Simulated processes: which process each thread runs in, the user ranges each process owns
// (its page-granular virtual allocations and views mapped into it elsewhere), and the probe
// helpers through which kernel code reaches a client address. A probe accepts an address range
// only when the current process owns every byte of it (and may write it, for writes), so an
// address replayed from another process is refused rather than dereferenced.
//
// The probe accepts a range that runs across several adjacent ranges of the same process, as
// long as no byte of it falls outside them: ownership is decided per byte, not per registration.
// The writable flag of a range governs the probes only; the host memory stays readable and
// writable for the process's own (user-mode) code.
#include <sys/mman.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>
#include <shared_mutex>

#include "platform/kernel/system.h"
#include "system_internal.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace plat {
namespace {

constexpr SIZE_T kPageSize = 4096;

// In the address-sanitizer build a virtual allocation is checked to the byte: the bytes between
// the size asked for and the end of its last page are poisoned, and an inaccessible guard page
// follows the block, so an overrun is reported where it happens, also one that a page-multiple
// block would otherwise carry into the next mapping. The block still starts on a page and its
// whole pages still belong to the process (probes accept them, as on the platform).
#if defined(__SANITIZE_ADDRESS__)
constexpr SIZE_T kGuardBytes = kPageSize;
void PoisonTail(void* base, SIZE_T bytes, SIZE_T rounded) {
    ASAN_POISON_MEMORY_REGION(static_cast<char*>(base) + bytes, rounded - bytes);
    mprotect(static_cast<char*>(base) + rounded, kGuardBytes, PROT_NONE);
}
void Unpoison(void* base, SIZE_T bytes) {
    ASAN_UNPOISON_MEMORY_REGION(base, bytes);
}
#else
constexpr SIZE_T kGuardBytes = 0;
void PoisonTail(void*, SIZE_T, SIZE_T) {}
void Unpoison(void*, SIZE_T) {}
#endif

constexpr ProcessId kFirstUserProcess = kSystemProcess + 1;

struct Range {
    std::uintptr_t end;
    bool writable;
    bool allocated; // made by ProcessVirtualAlloc: unmapped when freed
};

struct Process {
    std::map<std::uintptr_t, Range> ranges; // by base address
    bool administrator = true;
};

struct ProcessState {
    // Probes and copies take the lock shared, so a range cannot be freed while a copy that
    // probed it is still running.
    std::shared_mutex lock;
    std::map<ProcessId, Process> processes;
    ProcessId nextId = kFirstUserProcess;

    ProcessState() { processes.emplace(kSystemProcess, Process{}); }
};

ProcessState& State() {
    static ProcessState state;
    return state;
}

// Bumped by every reset; a thread whose current process was chosen before the last reset runs
// in the system process again.
std::atomic<std::uint64_t> gBootGeneration{0};

struct ThreadProcess {
    ProcessId pid = kSystemProcess;
    std::uint64_t generation = 0;
};
thread_local ThreadProcess tCurrent;

template <class... Args> void Report(const char* format, Args... args) {
    char text[160];
    std::snprintf(text, sizeof text, format, args...);
    DebugOutput(text);
}

// Releases a virtual allocation: its pages lose their physical frames, and the host memory is
// unmapped unless a memory descriptor still holds some of its pages locked (then the physical
// memory manager unmaps it when the last of them is unlocked).
void ReleaseAllocation(std::uintptr_t base, std::uintptr_t end) {
    void* p = reinterpret_cast<void*>(base);
    Unpoison(p, end - base); // the next mapping at these addresses starts clean
    if (internal::PhysReleaseHostRange(p, end - base + kGuardBytes)) {
        munmap(p, end - base + kGuardBytes);
    }
}

void UnmapRanges(Process& process) {
    for (const auto& [base, range] : process.ranges) {
        if (range.allocated) {
            ReleaseAllocation(base, range.end);
        }
    }
    process.ranges.clear();
}

// Probes reach user memory, which only a thread at or below APC level may touch.
void CheckProbeIrql(const char* what) {
    if (ThreadIrql() > kApcLevel) {
        char text[96];
        std::snprintf(text, sizeof text, "%s of a user address at IRQL %u", what,
                      unsigned{ThreadIrql()});
        ReportViolation(text);
    }
}

// True when [address, address + bytes) lies wholly within the process's ranges, all writable
// when `write`. Called with the lock held.
bool Covered(const ProcessState& state, ProcessId pid, const void* address, SIZE_T bytes,
             bool write) {
    if (bytes == 0) {
        return true;
    }
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(address);
    if (bytes > std::numeric_limits<std::uintptr_t>::max() - start) {
        return false; // the range wraps around the top of the address space
    }
    auto process = state.processes.find(pid);
    if (process == state.processes.end()) {
        return false;
    }
    const auto& ranges = process->second.ranges;
    const std::uintptr_t end = start + bytes;
    std::uintptr_t cursor = start;
    while (cursor < end) {
        auto range = ranges.upper_bound(cursor);
        if (range == ranges.begin()) {
            return false;
        }
        --range;
        if (range->second.end <= cursor || (write && !range->second.writable)) {
            return false;
        }
        cursor = range->second.end;
    }
    return true;
}

bool Overlaps(const Process& process, std::uintptr_t base, std::uintptr_t end) {
    auto next = process.ranges.lower_bound(end);
    if (next == process.ranges.begin()) {
        return false;
    }
    --next;
    return next->second.end > base;
}

} // namespace

ProcessId CreateProcess(bool administrator) {
    ProcessState& state = State();
    std::unique_lock guard(state.lock);
    const ProcessId pid = state.nextId++;
    Process process;
    process.administrator = administrator;
    state.processes.emplace(pid, std::move(process));
    return pid;
}

void DestroyProcess(ProcessId pid) {
    if (pid == kSystemProcess) {
        Report("DestroyProcess: the system process %u cannot be destroyed", unsigned{pid});
        return;
    }
    if (!ProcessExists(pid)) {
        return;
    }
    // The modules it loaded are detached first, as at the end of a process on the platform;
    // then its requests and handles go, while its memory still exists: a request that completes
    // during the rundown still copies its data back.
    internal::DriversProcessExit(pid);
    internal::LoaderProcessExit(pid);
    internal::IoProcessExit(pid);
    internal::RegistryHandlesProcessExit(pid);
    ProcessState& state = State();
    std::unique_lock guard(state.lock);
    auto process = state.processes.find(pid);
    if (process == state.processes.end()) {
        return;
    }
    UnmapRanges(process->second);
    state.processes.erase(process);
}

bool ProcessExists(ProcessId pid) {
    ProcessState& state = State();
    std::shared_lock guard(state.lock);
    return state.processes.count(pid) != 0;
}

bool ProcessIsAdministrator(ProcessId pid) {
    ProcessState& state = State();
    std::shared_lock guard(state.lock);
    auto process = state.processes.find(pid);
    return process != state.processes.end() && process->second.administrator;
}

ProcessId CurrentProcess() {
    return tCurrent.generation == gBootGeneration.load() ? tCurrent.pid : kSystemProcess;
}

void SetCurrentProcess(ProcessId pid) {
    tCurrent = {pid, gBootGeneration.load()};
}

ProcessId ProcessFromHandle(HANDLE handle) {
    if (handle == CurrentProcessHandle()) {
        return CurrentProcess();
    }
    const ProcessId pid = internal::Win32ProcessOfHandle(handle);
    return pid != 0 && ProcessExists(pid) ? pid : 0;
}

PVOID ProcessVirtualAlloc(SIZE_T bytes, bool writable) {
    if (bytes == 0 || bytes > std::numeric_limits<SIZE_T>::max() - (kPageSize - 1) - kGuardBytes) {
        return nullptr;
    }
    const SIZE_T rounded = (bytes + kPageSize - 1) & ~(kPageSize - 1);
    const ProcessId pid = CurrentProcess();
    ProcessState& state = State();
    std::unique_lock guard(state.lock);
    auto process = state.processes.find(pid);
    if (process == state.processes.end()) {
        Report("ProcessVirtualAlloc: no process %u", unsigned{pid});
        return nullptr;
    }
    // Anonymous mappings are page-aligned and zero-filled.
    void* base = mmap(nullptr, rounded + kGuardBytes, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) {
        return nullptr;
    }
    PoisonTail(base, bytes, rounded);
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(base);
    process->second.ranges[start] = Range{start + rounded, writable, true};
    return base;
}

bool ProcessVirtualFree(PVOID base) {
    const ProcessId pid = CurrentProcess();
    ProcessState& state = State();
    std::unique_lock guard(state.lock);
    auto process = state.processes.find(pid);
    if (process == state.processes.end()) {
        return false;
    }
    auto range = process->second.ranges.find(reinterpret_cast<std::uintptr_t>(base));
    if (range == process->second.ranges.end() || !range->second.allocated) {
        return false;
    }
    ReleaseAllocation(range->first, range->second.end);
    process->second.ranges.erase(range);
    return true;
}

void ProcessRegisterRange(ProcessId pid, const void* base, SIZE_T bytes, bool writable) {
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(base);
    if (base == nullptr || bytes == 0 ||
        bytes > std::numeric_limits<std::uintptr_t>::max() - start) {
        Report("ProcessRegisterRange: %p bad range for process %u; ignored", base, unsigned{pid});
        return;
    }
    ProcessState& state = State();
    std::unique_lock guard(state.lock);
    auto process = state.processes.find(pid);
    if (process == state.processes.end()) {
        Report("ProcessRegisterRange: %p no process %u; ignored", base, unsigned{pid});
        return;
    }
    if (Overlaps(process->second, start, start + bytes)) {
        Report("ProcessRegisterRange: %p overlaps a range of process %u; ignored", base,
               unsigned{pid});
        return;
    }
    process->second.ranges[start] = Range{start + bytes, writable, false};
}

void ProcessUnregisterRange(ProcessId pid, const void* base) {
    ProcessState& state = State();
    std::unique_lock guard(state.lock);
    auto process = state.processes.find(pid);
    if (process == state.processes.end()) {
        return;
    }
    auto range = process->second.ranges.find(reinterpret_cast<std::uintptr_t>(base));
    if (range == process->second.ranges.end() || range->second.allocated) {
        // Virtual allocations leave only through ProcessVirtualFree, which also unmaps them.
        Report("ProcessUnregisterRange: %p is not a registered range of process %u; ignored", base,
               unsigned{pid});
        return;
    }
    process->second.ranges.erase(range);
}

bool ProbeForRead(const void* address, SIZE_T bytes) {
    CheckProbeIrql("ProbeForRead");
    ProcessState& state = State();
    std::shared_lock guard(state.lock);
    return Covered(state, CurrentProcess(), address, bytes, false);
}

bool ProbeForWrite(void* address, SIZE_T bytes) {
    CheckProbeIrql("ProbeForWrite");
    ProcessState& state = State();
    std::shared_lock guard(state.lock);
    return Covered(state, CurrentProcess(), address, bytes, true);
}

NTSTATUS ProbeAndCopyIn(void* kernelDest, const void* userSource, SIZE_T bytes) {
    if (bytes == 0) {
        return STATUS_SUCCESS;
    }
    if (kernelDest == nullptr) {
        return STATUS_INVALID_PARAMETER;
    }
    CheckProbeIrql("ProbeAndCopyIn");
    ProcessState& state = State();
    std::shared_lock guard(state.lock);
    if (!Covered(state, CurrentProcess(), userSource, bytes, false)) {
        return STATUS_ACCESS_VIOLATION;
    }
    std::memcpy(kernelDest, userSource, bytes);
    return STATUS_SUCCESS;
}

NTSTATUS ProbeAndCopyOut(void* userDest, const void* kernelSource, SIZE_T bytes) {
    if (bytes == 0) {
        return STATUS_SUCCESS;
    }
    if (kernelSource == nullptr) {
        return STATUS_INVALID_PARAMETER;
    }
    CheckProbeIrql("ProbeAndCopyOut");
    ProcessState& state = State();
    std::shared_lock guard(state.lock);
    if (!Covered(state, CurrentProcess(), userDest, bytes, true)) {
        return STATUS_ACCESS_VIOLATION;
    }
    std::memcpy(userDest, kernelSource, bytes);
    return STATUS_SUCCESS;
}

namespace internal {

bool ProcessOwnsRange(ProcessId pid, const void* address, SIZE_T bytes, bool write) {
    ProcessState& state = State();
    std::shared_lock guard(state.lock);
    return Covered(state, pid, address, bytes, write);
}

void ResetProcesses() {
    ProcessState& state = State();
    std::unique_lock guard(state.lock);
    for (auto& [pid, process] : state.processes) {
        UnmapRanges(process);
    }
    state.processes.clear();
    state.processes.emplace(kSystemProcess, Process{});
    state.nextId = kFirstUserProcess;
    ++gBootGeneration;
}

} // namespace internal
} // namespace plat
