// The routing of control requests to video miniports: each registered miniport gets a device
// handle, which GDI passes to the display driver and the driver's control requests name.
#include <cstdint>
#include <map>
#include <mutex>

#include "platform/kernel/system.h"
#include "system_internal.h"

namespace plat {
namespace {

// Handle values come from a counter that never restarts, tagged in the high bits, so a stale
// handle from an unregistered miniport (or an earlier reset) never routes to a newer one.
constexpr std::uintptr_t kMiniportHandleBase = 0x6D000000;

struct MiniportState {
    std::mutex lock;
    std::map<std::uintptr_t, MiniportHandler*> handlers; // by handle
    std::uintptr_t nextHandle = kMiniportHandleBase;
};

MiniportState& State() {
    static MiniportState state;
    return state;
}

} // namespace

HANDLE RegisterMiniport(MiniportHandler* handler) {
    if (handler == nullptr) {
        return nullptr;
    }
    MiniportState& state = State();
    std::lock_guard guard(state.lock);
    const std::uintptr_t handle = state.nextHandle;
    state.nextHandle += 4;
    state.handlers.emplace(handle, handler);
    return reinterpret_cast<HANDLE>(handle);
}

void UnregisterMiniport(HANDLE device) {
    MiniportState& state = State();
    std::lock_guard guard(state.lock);
    state.handlers.erase(reinterpret_cast<std::uintptr_t>(device));
}

MiniportHandler* FindMiniport(HANDLE device) {
    MiniportState& state = State();
    std::lock_guard guard(state.lock);
    auto found = state.handlers.find(reinterpret_cast<std::uintptr_t>(device));
    return found == state.handlers.end() ? nullptr : found->second;
}

namespace internal {

void ResetMiniports() {
    MiniportState& state = State();
    std::lock_guard guard(state.lock);
    state.handlers.clear();
}

} // namespace internal
} // namespace plat
