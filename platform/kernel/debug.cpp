// The captured debug output: every debug print of the driver set is appended to one log that
// tests search, and echoed to stderr when KVX_DEBUG=1 is set in the environment.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>

#include "platform/kernel/system.h"

namespace plat {
namespace {

// The log keeps the most recent entries only, so that a long run with chatty prints cannot
// grow without bound; tests look at far fewer entries than this.
constexpr std::size_t kMaxDebugEntries = 65536;

struct DebugState {
    std::mutex lock;
    std::deque<std::string> entries;
};

DebugState& State() {
    static DebugState state;
    return state;
}

bool EchoToStderr() {
    const char* value = std::getenv("KVX_DEBUG");
    return value != nullptr && std::strcmp(value, "1") == 0;
}

} // namespace

void DebugOutput(std::string_view text) {
    DebugState& state = State();
    std::lock_guard guard(state.lock);
    if (state.entries.size() == kMaxDebugEntries) {
        state.entries.pop_front();
    }
    state.entries.emplace_back(text);
    if (EchoToStderr()) {
        // Written under the lock so that prints from several threads do not interleave.
        std::fwrite(text.data(), 1, text.size(), stderr);
        if (text.empty() || text.back() != '\n') {
            std::fputc('\n', stderr);
        }
    }
}

std::vector<std::string> DebugLog() {
    DebugState& state = State();
    std::lock_guard guard(state.lock);
    return {state.entries.begin(), state.entries.end()};
}

void ClearDebugLog() {
    DebugState& state = State();
    std::lock_guard guard(state.lock);
    state.entries.clear();
}

bool DebugLogContains(std::string_view text) {
    DebugState& state = State();
    std::lock_guard guard(state.lock);
    for (const std::string& entry : state.entries) {
        if (entry.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

} // namespace plat
