// The stand-in's virtual memory: page-granular anonymous mappings, zero-filled by the host as
// they are by the platform. Every live block is recorded with its size, so a release names the
// whole block by its base address, a bad address is refused instead of unmapping someone else's
// pages, and tests can count what is still outstanding. The last error lives per thread.
#include <sys/mman.h>

#include <map>
#include <mutex>

#include "platform/win32/win32.h"

namespace {

thread_local DWORD tLastError = ERROR_SUCCESS;

struct VirtualState {
    std::mutex lock;
    std::map<ULONG_PTR, SIZE_T> blocks; // base -> bytes mapped
    SIZE_T bytes = 0;
    SIZE_T failSkip = 0;
    SIZE_T failCount = 0;
};

VirtualState& State() {
    static VirtualState state;
    return state;
}

// True when fault injection wants this allocation to fail (the caller holds the lock).
bool ConsumeInjectedFailure(VirtualState& s) {
    if (s.failCount == 0) {
        return false;
    }
    if (s.failSkip > 0) {
        --s.failSkip;
        return false;
    }
    --s.failCount;
    return true;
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
    if (ConsumeInjectedFailure(s)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    void* block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    s.blocks.emplace(reinterpret_cast<ULONG_PTR>(block), bytes);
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
    if (it == s.blocks.end()) {
        SetLastError(ERROR_INVALID_ADDRESS);
        return FALSE;
    }
    munmap(address, it->second);
    s.bytes -= it->second;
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
    s.failSkip = skip;
    s.failCount = count;
}

void VirtualFailNone() {
    VirtualFailAfter(0, 0);
}

} // namespace plat::win32
