// Per-process module data: the globals a stand-in library keeps for each simulated process that
// uses it (see ProcessModuleData in win32.h).
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/win32/win32.h"
#include "win32_internal.h"

namespace plat::win32 {
namespace {

struct ModuleState {
    std::mutex lock;
    std::map<std::pair<ProcessId, const void*>, std::unique_ptr<std::byte[]>> records;
};

ModuleState& State() {
    static ModuleState state;
    return state;
}

} // namespace

void* ProcessModuleData(const void* key, SIZE_T bytes, void (*attach)(void* data)) {
    const auto id = std::make_pair(CurrentProcess(), key);
    ModuleState& s = State();
    {
        std::lock_guard guard(s.lock);
        auto found = s.records.find(id);
        if (found != s.records.end()) {
            return found->second.get();
        }
    }
    // The attach runs outside the lock (it may call into the platform); a thread of the same
    // process that raced it keeps the record that was inserted first.
    auto record = std::make_unique<std::byte[]>(bytes);
    if (attach != nullptr) {
        attach(record.get());
    }
    std::lock_guard guard(s.lock);
    auto [it, inserted] = s.records.emplace(id, std::move(record));
    return it->second.get();
}

void ModuleDataProcessExit(ProcessId pid) {
    ModuleState& s = State();
    std::lock_guard guard(s.lock);
    for (auto it = s.records.begin(); it != s.records.end();) {
        it = it->first.first == pid ? s.records.erase(it) : std::next(it);
    }
}

void ModuleDataReset() {
    ModuleState& s = State();
    std::lock_guard guard(s.lock);
    s.records.clear();
}

} // namespace plat::win32
