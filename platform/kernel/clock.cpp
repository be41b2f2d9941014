// The virtual clock: the current time, the scheduled events in time order and the events whose
// callbacks are running. A move takes the lock only to read and change the queue; callbacks and
// the after-move hook (interrupt delivery, waking timed waiters) run unlocked on the moving
// thread, so a callback or an interrupt routine may move the clock again (a stall inside an
// interrupt routine does).
#include "platform/kernel/clock.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

#include "system_internal.h"

namespace plat {
namespace {

struct ClockEvent {
    ClockEventId id;
    std::function<void()> callback;
};

struct ClockState {
    std::mutex lock;
    std::condition_variable finished; // a running callback ended
    ClockTime now = 0;
    // By (time, id): events due at the same time run in the order they were scheduled.
    std::map<std::pair<ClockTime, ClockEventId>, ClockEvent> events;
    std::map<ClockEventId, ClockTime> byId;
    std::set<ClockEventId> running;
    std::map<ClockEventId, std::thread::id> runningOn;
    ClockEventId nextId = 1;
    bool pacing = false;
};

ClockState& State() {
    static ClockState state;
    return state;
}

void Pace(ClockTime ticks) {
    if (ticks != 0) {
        std::this_thread::sleep_for(std::chrono::microseconds(ticks / kTicksPerMicrosecond));
    }
}

// Runs the earliest event due at or before `limit`, first moving the clock to its time. False
// when there is none.
bool RunNextEvent(ClockTime limit) {
    ClockState& state = State();
    ClockEvent event;
    ClockTime moved = 0;
    {
        std::unique_lock guard(state.lock);
        auto first = state.events.begin();
        if (first == state.events.end() || first->first.first > limit) {
            return false;
        }
        if (first->first.first > state.now) {
            moved = first->first.first - state.now;
            state.now = first->first.first;
        }
        event = std::move(first->second);
        state.byId.erase(event.id);
        state.events.erase(first);
        state.running.insert(event.id);
        state.runningOn[event.id] = std::this_thread::get_id();
    }
    if (state.pacing) {
        Pace(moved);
    }
    event.callback();
    {
        std::lock_guard guard(state.lock);
        state.running.erase(event.id);
        state.runningOn.erase(event.id);
    }
    state.finished.notify_all();
    internal::OnClockMoved();
    return true;
}

} // namespace

ClockTime ClockNow() {
    ClockState& state = State();
    std::lock_guard guard(state.lock);
    return state.now;
}

void ClockAdvanceTo(ClockTime when) {
    ClockState& state = State();
    while (RunNextEvent(when)) {
    }
    ClockTime moved = 0;
    {
        std::lock_guard guard(state.lock);
        if (when > state.now) {
            moved = when - state.now;
            state.now = when;
        }
    }
    if (state.pacing) {
        Pace(moved);
    }
    internal::OnClockMoved();
}

void ClockAdvance(ClockTime ticks) {
    const ClockTime now = ClockNow();
    ClockAdvanceTo(ticks > kClockNever - now ? kClockNever : now + ticks);
}

bool ClockAdvanceToNextEvent(ClockTime limit) {
    return RunNextEvent(limit);
}

ClockEventId ClockSchedule(ClockTime when, std::function<void()> callback) {
    ClockState& state = State();
    std::lock_guard guard(state.lock);
    const ClockEventId id = state.nextId++;
    state.events.emplace(std::make_pair(when, id), ClockEvent{id, std::move(callback)});
    state.byId.emplace(id, when);
    return id;
}

bool ClockCancel(ClockEventId id) {
    ClockState& state = State();
    std::unique_lock guard(state.lock);
    auto found = state.byId.find(id);
    if (found != state.byId.end()) {
        state.events.erase(std::make_pair(found->second, id));
        state.byId.erase(found);
        return true;
    }
    // A callback cancelling its own event (to stop rescheduling) must not wait for itself.
    auto on = state.runningOn.find(id);
    if (on != state.runningOn.end() && on->second != std::this_thread::get_id()) {
        state.finished.wait(guard, [&] { return state.running.count(id) == 0; });
    }
    return false;
}

void ClockSetPacing(bool realTime) {
    ClockState& state = State();
    std::lock_guard guard(state.lock);
    state.pacing = realTime;
}

namespace internal {

void ResetClock() {
    ClockState& state = State();
    std::unique_lock guard(state.lock);
    state.finished.wait(guard, [&] { return state.running.empty(); });
    state.events.clear();
    state.byId.clear();
    state.now = 0;
    state.pacing = false;
}

} // namespace internal
} // namespace plat
