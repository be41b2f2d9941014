// The kernel pool: tagged blocks with per-tag accounting of what is still outstanding, so that
// tests can check that every allocation of a driver was released, and fault injection so that
// tests can make a chosen allocation fail.
//
// ResetSystem() clears the fault injection only. Blocks still outstanding stay allocated and
// counted: a leak check that spans a reset must still see them, and freeing them later works.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <unordered_map>

#include "platform/kernel/system.h"
#include "system_internal.h"

namespace plat {
namespace {

// Larger requests are refused outright: no pool of the system ever held this much, and the
// host allocator is not asked for absurd sizes computed from bad input.
constexpr SIZE_T kMaxPoolBlock = SIZE_T{1} << 30;
// Blocks asked for without zeroing are filled with this byte, so that code which reads memory
// it never wrote shows up as odd values instead of silently relying on zeroes.
constexpr int kFreshPoolFill = 0xA5;

struct Block {
    SIZE_T bytes;
    ULONG tag;
};

struct PoolState {
    std::mutex lock;
    std::map<std::uintptr_t, Block> blocks; // by address, so an address can be found inside one
    std::unordered_map<ULONG, PoolUsage> byTag;
    PoolUsage total;
    SIZE_T skipBeforeFailing = 0;
    SIZE_T failuresLeft = 0;
};

PoolState& State() {
    static PoolState state;
    return state;
}

// True when fault injection makes this allocation fail; counts it either way.
bool InjectFailure(PoolState& state) {
    if (state.failuresLeft == 0) {
        return false;
    }
    if (state.skipBeforeFailing > 0) {
        --state.skipBeforeFailing;
        return false;
    }
    --state.failuresLeft;
    return true;
}

} // namespace

PVOID PoolAllocate(SIZE_T bytes, ULONG tag, bool zero) {
    PoolState& state = State();
    {
        std::lock_guard guard(state.lock);
        if (InjectFailure(state)) {
            return nullptr;
        }
    }
    if (bytes > kMaxPoolBlock) {
        return nullptr;
    }
    // A zero-byte request still returns a distinct block, counted with zero bytes.
    void* block = std::malloc(bytes == 0 ? 1 : bytes);
    if (block == nullptr) {
        return nullptr;
    }
    std::memset(block, zero ? 0 : kFreshPoolFill, bytes);
    std::lock_guard guard(state.lock);
    state.blocks.emplace(reinterpret_cast<std::uintptr_t>(block), Block{bytes, tag});
    PoolUsage& usage = state.byTag[tag];
    ++usage.blocks;
    usage.bytes += bytes;
    ++state.total.blocks;
    state.total.bytes += bytes;
    return block;
}

void PoolFree(PVOID block) {
    if (block == nullptr) {
        return;
    }
    PoolState& state = State();
    {
        std::lock_guard guard(state.lock);
        auto found = state.blocks.find(reinterpret_cast<std::uintptr_t>(block));
        if (found != state.blocks.end()) {
            const Block freed = found->second;
            state.blocks.erase(found);
            PoolUsage& usage = state.byTag[freed.tag];
            --usage.blocks;
            usage.bytes -= freed.bytes;
            if (usage.blocks == 0) {
                state.byTag.erase(freed.tag);
            }
            --state.total.blocks;
            state.total.bytes -= freed.bytes;
            std::free(block);
            return;
        }
    }
    // Not a block of the pool (never allocated, or freed already): releasing it would corrupt
    // the host heap, so it is reported and left alone.
    char text[96];
    std::snprintf(text, sizeof text, "PoolFree: %p is not an outstanding pool block; ignored",
                  block);
    DebugOutput(text);
}

PoolUsage PoolOutstanding() {
    PoolState& state = State();
    std::lock_guard guard(state.lock);
    return state.total;
}

PoolUsage PoolOutstanding(ULONG tag) {
    PoolState& state = State();
    std::lock_guard guard(state.lock);
    auto found = state.byTag.find(tag);
    return found == state.byTag.end() ? PoolUsage{} : found->second;
}

void PoolFailAfter(SIZE_T skip, SIZE_T count) {
    PoolState& state = State();
    std::lock_guard guard(state.lock);
    state.skipBeforeFailing = count == 0 ? 0 : skip;
    state.failuresLeft = count;
}

namespace internal {

bool PoolContains(const void* address) {
    const auto a = reinterpret_cast<std::uintptr_t>(address);
    PoolState& state = State();
    std::lock_guard guard(state.lock);
    auto next = state.blocks.upper_bound(a);
    if (next == state.blocks.begin()) {
        return false;
    }
    --next;
    return a - next->first < std::max<SIZE_T>(next->second.bytes, 1);
}

void ResetPoolFaults() {
    PoolState& state = State();
    std::lock_guard guard(state.lock);
    state.skipBeforeFailing = 0;
    state.failuresLeft = 0;
}

} // namespace internal
} // namespace plat
