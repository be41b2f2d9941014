// Kernel rules: the IRQL each thread runs at and the report of a driver's breach of a rule.
// The default report prints the breach and the last lines of the debug log, then aborts: the
// test that made a driver wait above APC level, release a lock it does not own or complete a
// request twice fails at the spot instead of going on with a corrupted state.
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "platform/kernel/system.h"
#include "system_internal.h"

namespace plat {
namespace {

thread_local UCHAR tIrql = 0;

void DefaultViolation(std::string_view text) {
    std::fprintf(stderr, "kernel rule broken: %.*s\n", static_cast<int>(text.size()), text.data());
    const std::vector<std::string> log = DebugLog();
    const std::size_t first = log.size() > 20 ? log.size() - 20 : 0;
    for (std::size_t i = first; i < log.size(); ++i) {
        std::fprintf(stderr, "  debug: %s\n", log[i].c_str());
    }
    std::fflush(stderr);
    std::abort();
}

struct ViolationState {
    std::mutex lock;
    ViolationHandler handler = DefaultViolation;
};

ViolationState& State() {
    static ViolationState state;
    return state;
}

} // namespace

UCHAR ThreadIrql() {
    return tIrql;
}

void SetThreadIrql(UCHAR irql) {
    tIrql = irql;
}

ViolationHandler SetViolationHandler(ViolationHandler handler) {
    ViolationState& state = State();
    std::lock_guard guard(state.lock);
    ViolationHandler previous = std::move(state.handler);
    state.handler = handler ? std::move(handler) : ViolationHandler(DefaultViolation);
    return previous;
}

void ReportViolation(std::string_view text) {
    DebugOutput(std::string("kernel rule broken: ") + std::string(text));
    ViolationHandler handler;
    {
        ViolationState& state = State();
        std::lock_guard guard(state.lock);
        handler = state.handler;
    }
    handler(text);
}

namespace internal {

void ResetViolations() {
    SetViolationHandler(nullptr);
}

} // namespace internal
} // namespace plat
