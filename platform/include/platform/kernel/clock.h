// The system's one clock. It is virtual: it stands still until something moves it, and the
// things that move it are the ones that take time on a real machine: processor stalls, thread
// delays and sleeps, wait time-outs, each PlatformPause() of a wait loop, and a thread that has
// been blocked for a while with nothing else happening (it lets time run to the next event).
//
// Devices schedule events on the clock (the board's field timer). When a move crosses an event
// the thread that moved the clock runs the event, then delivers the interrupts that are now
// asserted to their service routines and runs the queued deferred procedures, as a processor
// would on the way back from the interrupt. Tests that need real concurrency use threads; the
// clock keeps every single-threaded test deterministic.
#pragma once

#include <cstdint>
#include <functional>

namespace plat {

// 100 ns units since boot, the unit of the kernel's time values.
using ClockTime = std::uint64_t;
inline constexpr ClockTime kTicksPerMicrosecond = 10;
inline constexpr ClockTime kTicksPerMillisecond = 10'000;
inline constexpr ClockTime kClockNever = ~ClockTime{0};

ClockTime ClockNow();

// Moves the clock forward by `ticks`, running every event it crosses in time order.
void ClockAdvance(ClockTime ticks);
// Moves the clock to `when` when that lies ahead.
void ClockAdvanceTo(ClockTime when);
// Moves the clock to the next scheduled event when it lies at or before `limit` and runs it;
// false when there is none.
bool ClockAdvanceToNextEvent(ClockTime limit = kClockNever);

using ClockEventId = std::uint64_t;
// Runs `callback` once the clock reaches `when` (at the next move when `when` already passed).
// The callback runs on the moving thread without any clock lock held; it may schedule events.
ClockEventId ClockSchedule(ClockTime when, std::function<void()> callback);
// Removes a scheduled event; when its callback is running on another thread, waits for it to
// finish. False when the event is not scheduled (any more).
bool ClockCancel(ClockEventId id);

// With pacing on, every move of the clock also sleeps the moving thread for that long, so the
// demo shows events at their real rate. Off by default and after a reset.
void ClockSetPacing(bool realTime);

} // namespace plat
