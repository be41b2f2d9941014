// Global memory (globalmem.h) over the simulated process's virtual memory: each block is a
// page-granular allocation of the current process, released by its base; the sizes asked for are
// kept beside them.
#include "platform/win32/globalmem.h"

#include <map>
#include <mutex>
#include <utility>

#include "../kernel/system_internal.h"
#include "platform/kernel/system.h"

namespace {

struct GlobalState {
    std::mutex lock;
    std::map<std::pair<plat::ProcessId, ULONG_PTR>, SIZE_T> sizes;
};

GlobalState& State() {
    static GlobalState state;
    return state;
}

std::pair<plat::ProcessId, ULONG_PTR> KeyOf(HGLOBAL block) {
    return {plat::CurrentProcess(), reinterpret_cast<ULONG_PTR>(block)};
}

} // namespace

HGLOBAL GlobalAlloc(UINT uFlags, SIZE_T dwBytes) {
    if ((uFlags & ~(GMEM_ZEROINIT | GMEM_MOVEABLE | GMEM_DDESHARE)) != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    void* block = plat::ProcessVirtualAlloc(dwBytes != 0 ? dwBytes : 1);
    SetLastError(block != nullptr ? ERROR_SUCCESS : ERROR_NOT_ENOUGH_MEMORY);
    if (block != nullptr) {
        GlobalState& s = State();
        std::lock_guard guard(s.lock);
        s.sizes[KeyOf(block)] = dwBytes;
    }
    return block;
}

HGLOBAL GlobalFree(HGLOBAL hMem) {
    if (hMem == nullptr || !plat::ProcessVirtualFree(hMem)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return hMem;
    }
    GlobalState& s = State();
    std::lock_guard guard(s.lock);
    s.sizes.erase(KeyOf(hMem));
    return nullptr;
}

LPVOID GlobalLock(HGLOBAL hMem) {
    GlobalState& s = State();
    std::lock_guard guard(s.lock);
    if (s.sizes.count(KeyOf(hMem)) == 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return hMem;
}

BOOL GlobalUnlock(HGLOBAL hMem) {
    GlobalState& s = State();
    std::lock_guard guard(s.lock);
    if (hMem == nullptr || s.sizes.count(KeyOf(hMem)) == 0) {
        SetLastError(ERROR_INVALID_HANDLE);
    }
    return FALSE; // no lock count is kept: the block is never moved
}

SIZE_T GlobalSize(HGLOBAL hMem) {
    GlobalState& s = State();
    std::lock_guard guard(s.lock);
    auto found = s.sizes.find(KeyOf(hMem));
    return found != s.sizes.end() ? found->second : 0;
}

namespace plat::internal {

void ResetGlobalMemory() {
    GlobalState& s = State();
    std::lock_guard guard(s.lock);
    s.sizes.clear();
}

} // namespace plat::internal
