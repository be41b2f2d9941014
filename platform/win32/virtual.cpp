// The stand-in's virtual memory: page-granular, zero-filled memory of the calling simulated
// process (plat::ProcessVirtualAlloc), so that a block is user memory of that process alone and
// the kernel's probes accept it only there. Every live block is recorded with its size and
// process, so a release names the whole block by its base address in the process that owns it, a
// bad address is refused instead of unmapping someone else's pages, and tests can count what is
// still outstanding. A process's blocks end with it. The last error lives per thread.
#include <map>
#include <mutex>

#include "../kernel/system_internal.h"
#include "platform/win32/win32.h"
#include "win32_internal.h"

namespace {

thread_local DWORD tLastError = ERROR_SUCCESS;

struct Block {
    SIZE_T bytes;
    plat::ProcessId pid;
};

struct VirtualState {
    std::mutex lock;
    std::map<ULONG_PTR, Block> blocks; // by base
    SIZE_T bytes = 0;
    plat::internal::InjectedFailures failures;
};

VirtualState& State() {
    static VirtualState state;
    return state;
}

} // namespace

DWORD GetLastError() {
    return tLastError;
}

void SetLastError(DWORD error) {
    tLastError = error;
}

LPVOID VirtualAlloc(LPVOID address, SIZE_T size, DWORD allocationType, DWORD protect) {
    // Only what the drivers ask for is modelled: a fresh committed read-write block.
    if (address != nullptr || size == 0 || (allocationType & MEM_COMMIT) == 0 ||
        (allocationType & ~(MEM_COMMIT | MEM_RESERVE)) != 0 || protect != PAGE_READWRITE) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (size > SIZE_T(0x7FFFFFFF) - kVirtualPageSize) { // more than a 32-bit process can have
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    const SIZE_T bytes = (size + kVirtualPageSize - 1) & ~(kVirtualPageSize - 1);
    VirtualState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.failures.Consume()) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // The size as asked (rounded there): the sanitizer build checks the bytes past it.
    void* block = plat::ProcessVirtualAlloc(size);
    if (block == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    s.blocks.emplace(reinterpret_cast<ULONG_PTR>(block), Block{bytes, plat::CurrentProcess()});
    s.bytes += bytes;
    return block;
}

BOOL VirtualFree(LPVOID address, SIZE_T size, DWORD freeType) {
    if (freeType != MEM_RELEASE || size != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    VirtualState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    auto it = s.blocks.find(reinterpret_cast<ULONG_PTR>(address));
    if (it == s.blocks.end() || it->second.pid != plat::CurrentProcess() ||
        !plat::ProcessVirtualFree(address)) {
        SetLastError(ERROR_INVALID_ADDRESS);
        return FALSE;
    }
    s.bytes -= it->second.bytes;
    s.blocks.erase(it);
    return TRUE;
}

namespace plat::win32 {

VirtualUsage VirtualOutstanding() {
    VirtualState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    return {s.blocks.size(), s.bytes};
}

void VirtualFailAfter(SIZE_T skip, SIZE_T count) {
    VirtualState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    s.failures.Arm(skip, count);
}

void VirtualFailNone() {
    VirtualFailAfter(0, 0);
}

// The process's memory is released by the process table; only the records go here.
void VirtualProcessExit(ProcessId pid) {
    VirtualState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    for (auto it = s.blocks.begin(); it != s.blocks.end();) {
        if (it->second.pid == pid) {
            s.bytes -= it->second.bytes;
            it = s.blocks.erase(it);
        } else {
            ++it;
        }
    }
}

void VirtualReset() {
    VirtualState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    s.blocks.clear();
    s.bytes = 0;
}

} // namespace plat::win32
