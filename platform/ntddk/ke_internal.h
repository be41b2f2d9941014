// Private to the stand-in kernel: the dispatcher lock that guards the state of every waitable
// object (kernel events and mutexes, executive resources, user-mode events, request
// completions), the one wait loop all of them use, and the interrupt lines' delivery.
#pragma once

#include <functional>
#include <mutex>

#include "platform/kernel/clock.h"
#include "platform/ntddk/ntddk.h"

namespace plat::ke {

std::mutex& DispatcherLock();
// Wakes every waiter so that it re-checks its condition; call after changing an object's state.
void DispatcherNotify();

// Waits with the dispatcher lock held (`guard` owns it) until `satisfied` returns true (it runs
// under the lock and may take the object, as a mutex wait does) or the clock reaches `deadline`
// (kClockNever: no deadline). A thread that has waited a while with nothing happening lets the
// virtual clock run to the next event, or to its deadline when no event comes before. Returns
// STATUS_SUCCESS or STATUS_TIMEOUT.
NTSTATUS Wait(std::unique_lock<std::mutex>& guard, const std::function<bool()>& satisfied,
              ClockTime deadline);

// Converts a kernel time-out (nullptr forever, negative relative, positive absolute system
// time, 100 ns units) into a clock deadline.
ClockTime DeadlineOf(const LARGE_INTEGER* timeout);

// System time (100 ns since 1601) at clock 0.
inline constexpr LONGLONG kSystemTimeAtBoot = 125647200000000000LL;

// The first system vector and the IRQL of bus interrupt level 0; level n has vector
// kFirstVector + n and IRQL PROFILE_LEVEL - 1 - n.
inline constexpr ULONG kFirstVector = 0x30;
inline constexpr ULONG kInterruptLines = 16;

// The previous mode of the calling thread: UserMode while the I/O manager runs a request that
// came from user mode.
void SetPreviousMode(KPROCESSOR_MODE mode);

} // namespace plat::ke
