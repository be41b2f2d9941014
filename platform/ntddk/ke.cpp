// The stand-in kernel's core: threads and their IRQL, the dispatcher with its one wait loop,
// kernel events and mutexes, executive resources, spin locks, deferred procedures, interrupt
// objects and their delivery, time and delays, privileges.
//
// Rules a driver can break are checked here and reported as violations: a wait with a time-out
// other than zero above APC level (zero is allowed up to DISPATCH_LEVEL), a delay above APC
// level, raising to a lower IRQL or lowering to a higher one, releasing a mutex or a resource
// the thread does not own, acquiring a spin lock the thread holds already.
//
// Interrupt delivery: the board raises and lowers interrupt lines; after every move of the clock
// the moving thread runs the service routines of the lines that are asserted (level-sensitive:
// on every move while asserted; latched: once per rising edge) at their IRQL, unless it runs at
// or above that IRQL already, then the queued deferred procedures when it runs below
// DISPATCH_LEVEL. One thread at a time runs the deferred procedures, in queue order, as one
// processor would.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <new>
#include <thread>
#include <vector>

#include "../kernel/system_internal.h"
#include "ke_internal.h"
#include "platform/hal/devices.h"
#include "platform/kernel/system.h"

namespace plat::ke {
namespace {

// How long a waiter waits in real time, with nothing happening, before it lets virtual time run.
constexpr auto kIdleSlice = std::chrono::milliseconds(5);

// One lock and one condition variable serve events, mutexes and executive resources alike. State
// that a waiter tests is changed under `lock`, so a change cannot slip in between a waiter's test
// and its going to sleep.
struct Dispatcher {
    std::mutex lock;
    std::condition_variable changed;
};

// A function-local static is built on first use, so the order in which global objects are
// constructed does not matter.
Dispatcher& TheDispatcher() {
    static Dispatcher dispatcher;
    return dispatcher;
}

} // namespace

std::mutex& DispatcherLock() {
    return TheDispatcher().lock;
}

// Waiters for different objects share the one condition variable, so waking a single thread could
// pick one whose object did not change. Waking them together makes each retest its own condition.
void DispatcherNotify() {
    TheDispatcher().changed.notify_all();
}

// `satisfied` runs under `guard` and may take the object as it tests it (clear an event, count up
// an owner), so the loop returns at once when it yields true. It is tested before the deadline, so
// an object that is ready at the last moment gives success, not a time-out. The guard is held
// again on return.
NTSTATUS Wait(std::unique_lock<std::mutex>& guard, const std::function<bool()>& satisfied,
              ClockTime deadline) {
    Dispatcher& d = TheDispatcher();
    for (;;) {
        if (satisfied()) {
            return STATUS_SUCCESS;
        }
        if (deadline != kClockNever && ClockNow() >= deadline) {
            return STATUS_TIMEOUT;
        }
        // Virtual time stands still while threads are busy. With a finite deadline and nobody
        // notifying for one idle slice, the waiter moves the clock itself: to the next event up to
        // the deadline, or else straight to the deadline, where the next round returns
        // STATUS_TIMEOUT. With kClockNever and no event pending it just sleeps again, until
        // another thread changes something.
        if (d.changed.wait_for(guard, kIdleSlice) == std::cv_status::timeout) {
            // The wait can time out just as another thread changes the object, so the condition is
            // tested once more before the clock is touched.
            if (satisfied()) {
                return STATUS_SUCCESS;
            }
            // Moving the clock runs service routines and deferred procedures on this thread. They
            // may call KeSetEvent, which takes this same non-recursive lock, so it must be
            // released first.
            guard.unlock();
            if (!ClockAdvanceToNextEvent(deadline) && deadline != kClockNever) {
                ClockAdvanceTo(deadline);
            }
            guard.lock();
        }
    }
}

// Turns an NT time-out into a point on the virtual clock. Null means no deadline, zero or negative
// is relative to now, and positive is an absolute system time. With 100 ns ticks, -10000 gives now
// + 10000, that is 1 ms ahead, and kSystemTimeAtBoot + 300 gives tick 300.
ClockTime DeadlineOf(const LARGE_INTEGER* timeout) {
    if (timeout == nullptr) {
        return kClockNever;
    }
    const ClockTime now = ClockNow();
    if (timeout->QuadPart <= 0) {
        const auto relative = static_cast<ClockTime>(-timeout->QuadPart);
        // Comparing with the room left avoids overflow in `now + relative`. A time that would run
        // past kClockNever is cut to one tick below it, so that it stays a finite deadline.
        return relative > kClockNever - now ? kClockNever - 1 : now + relative;
    }
    const LONGLONG since = timeout->QuadPart - kSystemTimeAtBoot;
    // An absolute time at or before boot becomes tick 0, a deadline that has passed already.
    return since <= 0 ? 0 : static_cast<ClockTime>(since);
}

namespace {

// Kept per thread, because each thread can be inside a call from a different mode. A thread counts
// as a kernel caller until SetPreviousMode says otherwise.
thread_local KPROCESSOR_MODE tPreviousMode = KernelMode;

// ---- threads ---------------------------------------------------------------------------------
// Thread objects live as long as the system: a thread that ended must never share its object's
// address with a new thread, or ownership of a lock would pass between them.
struct ThreadTable {
    std::mutex lock;
    // Held through unique_ptr so that growing the vector moves the pointers and not the KTHREADs,
    // whose addresses serve as owner marks in mutexes, resources and spin locks.
    std::vector<std::unique_ptr<KTHREAD>> threads;
    ULONG nextId = 1;
};

ThreadTable& Threads() {
    static ThreadTable table;
    return table;
}

thread_local KTHREAD* tThread = nullptr;

// Takes up to two unsigned values, so formats may use %u but not %s. Text beyond the buffer is cut
// off by snprintf.
void Violation(const char* format, unsigned a = 0, unsigned b = 0) {
    char text[200];
    std::snprintf(text, sizeof text, format, a, b);
    ReportViolation(text);
}

// ---- deferred procedures -----------------------------------------------------------------------
struct DpcQueue {
    std::mutex lock;
    // Holds pointers to the drivers' own KDPC objects, so a queued one must stay valid until it is
    // taken out. Its `Lock` field is 1 while it is in the queue and is changed under the queue's
    // lock.
    std::deque<PKDPC> queue;
    bool draining = false;
};

DpcQueue& Dpcs() {
    static DpcQueue queue;
    return queue;
}

// Takes one procedure per round and runs it with the queue's lock released, so that the routine
// can queue further ones. Callers are below DISPATCH_LEVEL. Those queued by a running routine are
// picked up by a later round of this loop.
void DrainDpcs() {
    DpcQueue& q = Dpcs();
    for (;;) {
        PKDPC dpc = nullptr;
        PKDEFERRED_ROUTINE routine = nullptr;
        PVOID context = nullptr, a1 = nullptr, a2 = nullptr;
        {
            std::lock_guard guard(q.lock);
            if (q.queue.empty()) {
                q.draining = false;
                return;
            }
            if (q.draining) {
                return; // another thread is running them and will take this one too
            }
            dpc = q.queue.front();
            q.queue.pop_front();
            // Everything the call needs is copied before `Lock` is cleared. From then on the
            // object may be queued again with new arguments, even by its own routine, without
            // disturbing this run.
            routine = dpc->DeferredRoutine;
            context = dpc->DeferredContext;
            a1 = dpc->SystemArgument1;
            a2 = dpc->SystemArgument2;
            dpc->Lock = 0;
            q.draining = true;
        }
        const KIRQL old = ThreadIrql();
        SetThreadIrql(DISPATCH_LEVEL);
        routine(dpc, context, a1, a2);
        if (ThreadIrql() != DISPATCH_LEVEL) {
            Violation("a deferred procedure returned at IRQL %u", ThreadIrql());
        }
        // The level is set directly because KeLowerIrql would enter DrainDpcs again from inside
        // this loop.
        SetThreadIrql(old);
        std::lock_guard guard(q.lock);
        q.draining = false;
    }
}

// ---- interrupts ------------------------------------------------------------------------------
struct InterruptState {
    std::mutex lock;
    // In connection order, which is also the order in which routines sharing a line are tried.
    std::vector<PKINTERRUPT> connected;
    bool asserted[kInterruptLines] = {};
    bool delivered[kInterruptLines] = {}; // latched lines: this assertion was delivered
    bool unclaimedReported[kInterruptLines] = {};
    std::function<void(PKINTERRUPT)> disconnectHook; // a test's, before each disconnection
};

InterruptState& Interrupts() {
    static InterruptState state;
    return state;
}

} // namespace

void SetPreviousMode(KPROCESSOR_MODE mode) {
    tPreviousMode = mode;
}

} // namespace plat::ke

// Built in pool memory by IoConnectInterrupt with placement new, so it ends with an explicit
// destructor call and PoolFree, not with `delete`.
struct KINTERRUPT {
    PKSERVICE_ROUTINE ServiceRoutine;
    PVOID ServiceContext;
    ULONG Vector;
    KIRQL Irql;
    KIRQL SynchronizeIrql;
    KINTERRUPT_MODE Mode;
    BOOLEAN Shared;
    std::recursive_mutex Lock; // held while the routine or a synchronised routine runs
};

using namespace plat;
using namespace plat::ke;

// ---- threads, processes, IRQL ------------------------------------------------------------------

PKTHREAD KeGetCurrentThread() {
    if (tThread == nullptr) {
        ThreadTable& table = Threads();
        std::lock_guard guard(table.lock);
        table.threads.push_back(std::make_unique<KTHREAD>(KTHREAD{table.nextId++}));
        tThread = table.threads.back().get();
    }
    return tThread;
}

PETHREAD PsGetCurrentThread() {
    return KeGetCurrentThread();
}

HANDLE PsGetCurrentProcessId() {
    return reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(CurrentProcess()));
}

HANDLE PsGetCurrentThreadId() {
    return reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(KeGetCurrentThread()->ThreadId));
}

// The process "object" is just the process id cast to a pointer. It can be compared and passed on,
// but must not be dereferenced.
PEPROCESS IoGetCurrentProcess() {
    return reinterpret_cast<PEPROCESS>(static_cast<ULONG_PTR>(CurrentProcess()));
}

PEPROCESS PsGetCurrentProcess() {
    return IoGetCurrentProcess();
}

KPROCESSOR_MODE ExGetPreviousMode() {
    return tPreviousMode;
}

KIRQL KeGetCurrentIrql() {
    return ThreadIrql();
}

void KeRaiseIrql(KIRQL NewIrql, PKIRQL OldIrql) {
    const KIRQL current = ThreadIrql();
    if (NewIrql < current) {
        Violation("KeRaiseIrql to %u from the higher IRQL %u", NewIrql, current);
    }
    *OldIrql = current;
    SetThreadIrql(NewIrql);
}

// Deferred procedures queued at or above DISPATCH_LEVEL could not run there, so the drop below
// that level is where they get their turn, on this thread and before the call returns. Going from
// DISPATCH_LEVEL to APC_LEVEL drains the queue; going from APC_LEVEL to PASSIVE_LEVEL does not.
void KeLowerIrql(KIRQL NewIrql) {
    const KIRQL current = ThreadIrql();
    if (NewIrql > current) {
        Violation("KeLowerIrql to %u from the lower IRQL %u", NewIrql, current);
    }
    SetThreadIrql(NewIrql);
    if (NewIrql < DISPATCH_LEVEL && current >= DISPATCH_LEVEL) {
        DrainDpcs();
    }
}

KIRQL KeRaiseIrqlToDpcLevel() {
    KIRQL old;
    KeRaiseIrql(DISPATCH_LEVEL, &old);
    return old;
}

void KeEnterCriticalRegion() {}
void KeLeaveCriticalRegion() {}

BOOLEAN SeSinglePrivilegeCheck(LUID PrivilegeValue, KPROCESSOR_MODE PreviousMode) {
    if (PreviousMode == KernelMode) {
        return TRUE;
    }
    // An administrator holds every privilege but acting as part of the system; a standard user
    // holds none of those this system asks about.
    return PrivilegeValue.LowPart != SE_TCB_PRIVILEGE && ProcessIsAdministrator(CurrentProcess());
}

// ---- time --------------------------------------------------------------------------------------

void KeQuerySystemTime(PLARGE_INTEGER CurrentTime) {
    CurrentTime->QuadPart = kSystemTimeAtBoot + static_cast<LONGLONG>(ClockNow());
}

// Reads the same clock as KeQuerySystemTime but without the boot offset, so differences between
// two readings agree in both.
LARGE_INTEGER KeQueryPerformanceCounter(PLARGE_INTEGER PerformanceFrequency) {
    if (PerformanceFrequency) {
        PerformanceFrequency->QuadPart = 10'000'000; // the clock's own 100 ns ticks
    }
    LARGE_INTEGER now;
    now.QuadPart = static_cast<LONGLONG>(ClockNow());
    return now;
}

// Stalling moves virtual time instead of spinning, so interrupts and deferred procedures that the
// thread's IRQL permits can run inside the call. The product is formed in ClockTime, not in ULONG.
void KeStallExecutionProcessor(ULONG MicroSeconds) {
    ClockAdvance(ClockTime{MicroSeconds} * kTicksPerMicrosecond);
}

// The delaying thread moves the clock itself and does not sit out real time. Unlike Wait it leaves
// no idle slice for other threads first.
NTSTATUS KeDelayExecutionThread(KPROCESSOR_MODE, BOOLEAN, PLARGE_INTEGER Interval) {
    if (ThreadIrql() > APC_LEVEL) {
        Violation("KeDelayExecutionThread at IRQL %u", ThreadIrql());
    }
    ClockAdvanceTo(DeadlineOf(Interval));
    return STATUS_SUCCESS;
}

// ---- dispatcher objects ------------------------------------------------------------------------

namespace {
constexpr UCHAR kTypeNotificationEvent = 0;
constexpr UCHAR kTypeSynchronizationEvent = 1;
constexpr UCHAR kTypeMutant = 2;
} // namespace

void KeInitializeEvent(PKEVENT Event, EVENT_TYPE Type, BOOLEAN State) {
    std::lock_guard guard(DispatcherLock());
    Event->Header = {};
    Event->Header.Type =
        Type == NotificationEvent ? kTypeNotificationEvent : kTypeSynchronizationEvent;
    Event->Header.SignalState = State ? 1 : 0;
    InitializeListHead(&Event->Header.WaitListHead);
}

// The state is a flag and not a count: setting an event twice before anyone waits releases a
// synchronization event's waiters once. Waiters are notified after the lock is dropped, so they do
// not wake only to block on it.
LONG KeSetEvent(PKEVENT Event, KPRIORITY, BOOLEAN) {
    LONG previous;
    {
        std::lock_guard guard(DispatcherLock());
        previous = Event->Header.SignalState;
        Event->Header.SignalState = 1;
    }
    DispatcherNotify();
    return previous;
}

LONG KeResetEvent(PKEVENT Event) {
    std::lock_guard guard(DispatcherLock());
    const LONG previous = Event->Header.SignalState;
    Event->Header.SignalState = 0;
    return previous;
}

void KeClearEvent(PKEVENT Event) {
    KeResetEvent(Event);
}

LONG KeReadStateEvent(PKEVENT Event) {
    std::lock_guard guard(DispatcherLock());
    return Event->Header.SignalState;
}

// SignalState counts down from 1: 1 is free, 0 is owned once, -1 is owned twice by the same
// thread, and so on.
void KeInitializeMutex(PKMUTEX Mutex, ULONG) {
    std::lock_guard guard(DispatcherLock());
    *Mutex = {};
    Mutex->Header.Type = kTypeMutant;
    Mutex->Header.SignalState = 1;
    InitializeListHead(&Mutex->Header.WaitListHead);
}

LONG KeReleaseMutex(PKMUTEX Mutex, BOOLEAN) {
    LONG previous;
    {
        std::lock_guard guard(DispatcherLock());
        // Ownership is checked before the count is touched, so a stray release leaves both the
        // count and the real owner as they were.
        if (Mutex->OwnerThread != KeGetCurrentThread()) {
            Violation("KeReleaseMutex by thread %u, which does not own the mutex",
                      KeGetCurrentThread()->ThreadId);
            return Mutex->Header.SignalState;
        }
        previous = Mutex->Header.SignalState;
        // After two acquisitions the state is -1. The first release makes it 0 and the thread
        // still owns the mutex; the second makes it 1 and clears the owner, which lets another
        // thread in.
        if (++Mutex->Header.SignalState == 1) {
            Mutex->OwnerThread = nullptr;
        }
    }
    DispatcherNotify();
    return previous;
}

LONG KeReadStateMutex(PKMUTEX Mutex) {
    std::lock_guard guard(DispatcherLock());
    return Mutex->Header.SignalState;
}

// Works on any object that begins with a DISPATCHER_HEADER of one of the three types above. The
// wait reason, mode and alertable arguments are ignored, so only the object or the time-out ends
// the wait.
NTSTATUS KeWaitForSingleObject(PVOID Object, KWAIT_REASON, KPROCESSOR_MODE, BOOLEAN,
                               PLARGE_INTEGER Timeout) {
    const bool poll = Timeout != nullptr && Timeout->QuadPart == 0;
    if (ThreadIrql() > (poll ? DISPATCH_LEVEL : APC_LEVEL)) {
        Violation("KeWaitForSingleObject at IRQL %u", ThreadIrql());
    }
    auto* header = static_cast<DISPATCHER_HEADER*>(Object);
    const PKTHREAD self = KeGetCurrentThread();
    // Tests and acquires in one step. It must run under the dispatcher lock, or two waiters could
    // both take the same synchronization event or mutex.
    auto take = [&]() -> bool {
        switch (header->Type) {
        case kTypeNotificationEvent:
            // Left signalled, so that every waiter gets through until KeResetEvent or
            // KeClearEvent.
            return header->SignalState > 0;
        case kTypeSynchronizationEvent:
            if (header->SignalState > 0) {
                header->SignalState = 0;
                return true;
            }
            return false;
        case kTypeMutant: {
            auto* mutex = static_cast<PKMUTEX>(Object);
            // The owner may take the mutex again without waiting, which drives the state below
            // zero. It then needs as many releases as acquisitions.
            if (header->SignalState > 0 || mutex->OwnerThread == self) {
                --header->SignalState;
                mutex->OwnerThread = self;
                return true;
            }
            return false;
        }
        default:
            Violation("KeWaitForSingleObject on an object of unknown type %u", header->Type);
            // Counting as satisfied ends the wait; returning false would repeat the report on
            // every round and could hang the thread.
            return true;
        }
    };
    std::unique_lock guard(DispatcherLock());
    // A zero time-out tries once and neither sleeps nor moves the clock, which is why it is
    // allowed up to DISPATCH_LEVEL.
    if (poll) {
        return take() ? STATUS_SUCCESS : STATUS_TIMEOUT;
    }
    return ke::Wait(guard, take, DeadlineOf(Timeout));
}

// ---- executive resources -----------------------------------------------------------------------

namespace {
constexpr ULONG kResourceSignature = 0x52455352; // "RSER"

// Formats its own text because Violation accepts numbers only. The null test comes first, so that
// the signature is read only through a non-null pointer.
bool CheckResource(PERESOURCE resource, const char* what) {
    if (resource == nullptr || resource->Signature != kResourceSignature) {
        char text[96];
        std::snprintf(text, sizeof text, "%s on an uninitialised resource", what);
        ReportViolation(text);
        return false;
    }
    return true;
}
} // namespace

NTSTATUS ExInitializeResourceLite(PERESOURCE Resource) {
    std::lock_guard guard(DispatcherLock());
    *Resource = {};
    Resource->Signature = kResourceSignature;
    return STATUS_SUCCESS;
}

NTSTATUS ExDeleteResourceLite(PERESOURCE Resource) {
    std::lock_guard guard(DispatcherLock());
    if (Resource->OwnerThread != 0) {
        Violation("ExDeleteResourceLite of a resource that is still owned");
    }
    // With the signature gone, CheckResource turns away later attempts to acquire or release the
    // resource.
    Resource->Signature = 0;
    return STATUS_SUCCESS;
}

BOOLEAN ExAcquireResourceExclusiveLite(PERESOURCE Resource, BOOLEAN Wait) {
    if (Wait && ThreadIrql() > APC_LEVEL) {
        Violation("ExAcquireResourceExclusiveLite waiting at IRQL %u", ThreadIrql());
    }
    if (!CheckResource(Resource, "ExAcquireResourceExclusiveLite")) {
        return FALSE;
    }
    const ERESOURCE_THREAD self = ExGetCurrentResourceThread();
    std::unique_lock guard(DispatcherLock());
    // Exclusive ownership nests: ActiveCount is 1 after the first acquisition and 2 after a second
    // by the same thread, and the resource is free again once releases bring it back to 0.
    auto take = [&]() -> bool {
        if (Resource->OwnerThread == 0 || Resource->OwnerThread == self) {
            Resource->OwnerThread = self;
            ++Resource->ActiveCount;
            return true;
        }
        return false;
    };
    if (take()) {
        return TRUE;
    }
    if (!Wait) {
        return FALSE;
    }
    // Counted once for each acquisition that has to wait, however many rounds the wait takes.
    // Failed attempts with `Wait` false are not counted.
    ++Resource->ContentionCount;
    // The qualified name is needed because the BOOLEAN parameter `Wait` hides the function. With
    // no deadline the call returns only once `take` has succeeded.
    ke::Wait(guard, take, kClockNever);
    return TRUE;
}

// The owner is compared with the given thread and not with the calling one, so one thread can
// release on behalf of another. The id must be a value from ExGetCurrentResourceThread, since it
// is cast back to a thread pointer for the report.
void ExReleaseResourceForThreadLite(PERESOURCE Resource, ERESOURCE_THREAD ResourceThreadId) {
    if (!CheckResource(Resource, "ExReleaseResourceForThreadLite")) {
        return;
    }
    {
        std::lock_guard guard(DispatcherLock());
        if (Resource->OwnerThread != ResourceThreadId || Resource->ActiveCount <= 0) {
            Violation("release of a resource that thread %u does not own",
                      ResourceThreadId ? reinterpret_cast<PKTHREAD>(ResourceThreadId)->ThreadId
                                       : 0);
            return;
        }
        if (--Resource->ActiveCount == 0) {
            Resource->OwnerThread = 0;
        }
    }
    DispatcherNotify();
}

void ExReleaseResourceLite(PERESOURCE Resource) {
    ExReleaseResourceForThreadLite(Resource, ExGetCurrentResourceThread());
}

BOOLEAN ExIsResourceAcquiredExclusiveLite(PERESOURCE Resource) {
    std::lock_guard guard(DispatcherLock());
    return Resource->OwnerThread == ExGetCurrentResourceThread() ? TRUE : FALSE;
}

// The thread object's address is the id. It is never 0, which marks an unowned resource.
ERESOURCE_THREAD ExGetCurrentResourceThread() {
    return reinterpret_cast<ERESOURCE_THREAD>(KeGetCurrentThread());
}

// ---- spin locks --------------------------------------------------------------------------------

void KeInitializeSpinLock(PKSPIN_LOCK SpinLock) {
    // KSPIN_LOCK is a plain integer in the driver's memory, so it is reached through atomic_ref.
    // It holds 0 when free and the owner's thread address when held.
    std::atomic_ref<KSPIN_LOCK>(*SpinLock).store(0);
}

void KeAcquireSpinLockAtDpcLevel(PKSPIN_LOCK SpinLock) {
    const auto self = reinterpret_cast<KSPIN_LOCK>(KeGetCurrentThread());
    std::atomic_ref<KSPIN_LOCK> lock(*SpinLock);
    for (;;) {
        // A failed exchange overwrites `expected` with the value found, so it must be set to 0
        // again on every round. The weak form may also fail with 0 still in it, which simply leads
        // to another try.
        KSPIN_LOCK expected = 0;
        if (lock.compare_exchange_weak(expected, self, std::memory_order_acquire)) {
            return;
        }
        // The holder would otherwise spin forever waiting for itself. The call returns as if
        // acquired, but no nesting is counted: the first release frees the lock and a second one
        // is reported.
        if (expected == self) {
            Violation("thread %u acquires a spin lock it holds already",
                      KeGetCurrentThread()->ThreadId);
            return;
        }
        // The holder is another host thread, which may need this processor to get to its release.
        std::this_thread::yield();
    }
}

void KeReleaseSpinLockFromDpcLevel(PKSPIN_LOCK SpinLock) {
    const auto self = reinterpret_cast<KSPIN_LOCK>(KeGetCurrentThread());
    std::atomic_ref<KSPIN_LOCK> lock(*SpinLock);
    if (lock.load() != self) {
        Violation("thread %u releases a spin lock it does not hold",
                  KeGetCurrentThread()->ThreadId);
        return;
    }
    lock.store(0, std::memory_order_release);
}

void KeAcquireSpinLock(PKSPIN_LOCK SpinLock, PKIRQL OldIrql) {
    if (ThreadIrql() > DISPATCH_LEVEL) {
        Violation("KeAcquireSpinLock at IRQL %u", ThreadIrql());
    }
    // The maximum keeps a caller that is already above DISPATCH_LEVEL at its level; asking for
    // DISPATCH_LEVEL there would count as raising to a lower IRQL.
    KeRaiseIrql(std::max<KIRQL>(ThreadIrql(), DISPATCH_LEVEL), OldIrql);
    KeAcquireSpinLockAtDpcLevel(SpinLock);
}

void KeReleaseSpinLock(PKSPIN_LOCK SpinLock, KIRQL NewIrql) {
    // The lock must be free before the IRQL drops, because KeLowerIrql can run deferred procedures
    // on this very thread, and one that takes the same lock would find it still held by itself.
    KeReleaseSpinLockFromDpcLevel(SpinLock);
    KeLowerIrql(NewIrql);
}

// ---- deferred procedures -----------------------------------------------------------------------

void KeInitializeDpc(PKDPC Dpc, PKDEFERRED_ROUTINE DeferredRoutine, PVOID DeferredContext) {
    *Dpc = {};
    // Clearing the structure also clears `Lock`, so the object must not be in the queue at this
    // point: it would look free while the queue still points to it.
    Dpc->DeferredRoutine = DeferredRoutine;
    Dpc->DeferredContext = DeferredContext;
}

BOOLEAN KeInsertQueueDpc(PKDPC Dpc, PVOID SystemArgument1, PVOID SystemArgument2) {
    DpcQueue& q = Dpcs();
    {
        std::lock_guard guard(q.lock);
        // Already queued: the call changes nothing, so the pending run keeps the arguments of the
        // first insertion.
        if (Dpc->Lock != 0) {
            return FALSE;
        }
        Dpc->Lock = 1;
        Dpc->SystemArgument1 = SystemArgument1;
        Dpc->SystemArgument2 = SystemArgument2;
        q.queue.push_back(Dpc);
    }
    // Below DISPATCH_LEVEL nothing holds the procedure back, so it may have run before this call
    // returns. From a service routine it stays queued until the thread is below that level again.
    if (ThreadIrql() < DISPATCH_LEVEL) {
        DrainDpcs();
    }
    return TRUE;
}

// FALSE also covers a procedure that was already taken from the queue, whose routine may still be
// running. The call does not wait for it.
BOOLEAN KeRemoveQueueDpc(PKDPC Dpc) {
    DpcQueue& q = Dpcs();
    std::lock_guard guard(q.lock);
    for (auto it = q.queue.begin(); it != q.queue.end(); ++it) {
        if (*it == Dpc) {
            q.queue.erase(it);
            Dpc->Lock = 0;
            return TRUE;
        }
    }
    return FALSE;
}

// ---- interrupts --------------------------------------------------------------------------------

namespace {

KIRQL IrqlOfLine(ULONG line) {
    return static_cast<KIRQL>(PROFILE_LEVEL - 1 - line);
}

bool VectorToLine(ULONG vector, ULONG* line) {
    if (vector < kFirstVector || vector >= kFirstVector + kInterruptLines) {
        return false;
    }
    *line = vector - kFirstVector;
    return true;
}

// One pass over the asserted lines: each one's routines in connection order, until one claims
// the interrupt.
void DeliverInterrupts() {
    InterruptState& s = Interrupts();
    for (ULONG line = 0; line < kInterruptLines; ++line) {
        // The routines are gathered under the state lock but called without it, because a service
        // routine usually quiets its device, and lowering the line through InterruptLineSet takes
        // that lock.
        std::vector<PKINTERRUPT> routines;
        {
            std::lock_guard guard(s.lock);
            if (!s.asserted[line]) {
                continue;
            }
            for (PKINTERRUPT i : s.connected) {
                if (i->Vector == kFirstVector + line) {
                    routines.push_back(i);
                }
            }
            // The first routine's mode speaks for the whole line, since IoConnectInterrupt refuses
            // to share a vector between different modes.
            if (!routines.empty() && routines.front()->Mode == Latched) {
                if (s.delivered[line]) {
                    continue;
                }
                s.delivered[line] = true;
            }
        }
        bool claimed = false;
        bool ran = false;
        for (PKINTERRUPT i : routines) {
            if (ThreadIrql() >= i->Irql || !i->Lock.try_lock()) {
                continue; // masked on this thread, or being serviced elsewhere
            }
            ran = true;
            const KIRQL old = ThreadIrql();
            SetThreadIrql(i->Irql);
            // On a shared line, FALSE means that the routine's device did not interrupt, and the
            // next routine is tried.
            claimed = i->ServiceRoutine(i, i->ServiceContext) != FALSE;
            if (ThreadIrql() != i->Irql) {
                Violation("an interrupt service routine returned at IRQL %u", ThreadIrql());
            }
            SetThreadIrql(old);
            i->Lock.unlock();
            if (claimed) {
                break;
            }
        }
        // If every routine was masked or busy, none had the chance to claim, so nothing is
        // reported. A line without routines does count as unclaimed.
        if (!claimed && (ran || routines.empty())) {
            std::lock_guard guard(s.lock);
            // A level-sensitive line comes by on every clock move, so the message is printed once
            // and then held back until the line drops or a new routine is connected.
            if (!s.unclaimedReported[line]) {
                s.unclaimedReported[line] = true;
                char text[80];
                std::snprintf(text, sizeof text, "interrupt line %u asserted and not claimed",
                              unsigned{line});
                DebugOutput(text);
            }
        }
    }
}

} // namespace

NTSTATUS IoConnectInterrupt(PKINTERRUPT* InterruptObject, PKSERVICE_ROUTINE ServiceRoutine,
                            PVOID ServiceContext, PKSPIN_LOCK, ULONG Vector, KIRQL Irql,
                            KIRQL SynchronizeIrql, KINTERRUPT_MODE InterruptMode,
                            BOOLEAN ShareVector, KAFFINITY ProcessorEnableMask, BOOLEAN) {
    ULONG line = 0;
    // Vector and IRQL must match as HalGetInterruptVector hands them out. SynchronizeIrql may not
    // lie below the interrupt's own IRQL, or KeSynchronizeExecution could not keep the routine off
    // its own thread.
    if (InterruptObject == nullptr || ServiceRoutine == nullptr || !VectorToLine(Vector, &line) ||
        Irql != IrqlOfLine(line) || SynchronizeIrql < Irql || (ProcessorEnableMask & 1) == 0) {
        return STATUS_INVALID_PARAMETER;
    }
    InterruptState& s = Interrupts();
    std::lock_guard guard(s.lock);
    for (PKINTERRUPT other : s.connected) {
        // Sharing needs the consent of both sides and the same mode, so one exclusive connection
        // blocks the vector in either direction.
        if (other->Vector == Vector &&
            (!ShareVector || !other->Shared || other->Mode != InterruptMode)) {
            return STATUS_INVALID_PARAMETER; // the vector is taken and cannot be shared so
        }
    }
    void* memory = PoolAllocate(sizeof(KINTERRUPT), MakeTag('I', 'n', 't', 'r'), true);
    if (memory == nullptr) {
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    auto* i = new (memory) KINTERRUPT;
    i->ServiceRoutine = ServiceRoutine;
    i->ServiceContext = ServiceContext;
    i->Vector = Vector;
    i->Irql = Irql;
    i->SynchronizeIrql = SynchronizeIrql;
    i->Mode = InterruptMode;
    i->Shared = ShareVector;
    s.connected.push_back(i);
    // A new routine may claim what was unclaimed so far, so the line may be reported afresh if it
    // does not.
    s.unclaimedReported[line] = false;
    *InterruptObject = i;
    return STATUS_SUCCESS;
}

void IoDisconnectInterrupt(PKINTERRUPT InterruptObject) {
    if (InterruptObject == nullptr) {
        return;
    }
    InterruptState& s = Interrupts();
    std::function<void(PKINTERRUPT)> hook;
    {
        std::lock_guard guard(s.lock);
        // The hook is copied and then called with the lock released, so that it can itself use
        // functions that take the lock, such as InterruptLineSet. The interrupt is still connected
        // while it runs.
        hook = s.disconnectHook;
    }
    if (hook) {
        hook(InterruptObject);
    }
    {
        std::lock_guard guard(s.lock);
        auto found = std::find(s.connected.begin(), s.connected.end(), InterruptObject);
        if (found == s.connected.end()) {
            Violation("IoDisconnectInterrupt of an interrupt that is not connected");
            return;
        }
        s.connected.erase(found);
    }
    // A routine still running on another thread finishes first.
    InterruptObject->Lock.lock();
    InterruptObject->Lock.unlock();
    InterruptObject->~KINTERRUPT();
    PoolFree(InterruptObject);
}

BOOLEAN KeSynchronizeExecution(PKINTERRUPT Interrupt, PKSYNCHRONIZE_ROUTINE SynchronizeRoutine,
                               PVOID SynchronizeContext) {
    KIRQL old;
    // The lock is recursive, so it holds off other threads but not this one. The raised IRQL does
    // that: DeliverInterrupts skips the routine if the clock moves inside the synchronised
    // routine.
    KeRaiseIrql(std::max(ThreadIrql(), Interrupt->SynchronizeIrql), &old);
    BOOLEAN result;
    {
        std::lock_guard guard(Interrupt->Lock);
        result = SynchronizeRoutine(SynchronizeContext);
    }
    // Lowered only after the lock is released, as this may run deferred procedures, which should
    // not execute while holding the interrupt's lock.
    KeLowerIrql(old);
    return result;
}

// The results fit the checks in IoConnectInterrupt, including the affinity mask 1 for the single
// processor. On failure it returns 0 and leaves `*Irql` and `*Affinity` unwritten.
ULONG HalGetInterruptVector(INTERFACE_TYPE InterfaceType, ULONG BusNumber, ULONG BusInterruptLevel,
                            ULONG, PKIRQL Irql, PKAFFINITY Affinity) {
    if (InterfaceType != PCIBus || BusNumber >= PciBusCount() ||
        BusInterruptLevel >= kInterruptLines) {
        return 0;
    }
    *Irql = IrqlOfLine(BusInterruptLevel);
    *Affinity = 1;
    return kFirstVector + BusInterruptLevel;
}

namespace plat {

// Only records the level; routines run at the next clock move. Dropping the line clears
// `delivered`, so raising it again counts as a new edge, while asserting a line that is already up
// does not.
void InterruptLineSet(ULONG line, bool asserted) {
    if (line >= kInterruptLines) {
        return;
    }
    InterruptState& s = Interrupts();
    std::lock_guard guard(s.lock);
    if (!asserted) {
        s.delivered[line] = false;
        s.unclaimedReported[line] = false;
    }
    s.asserted[line] = asserted;
}

bool InterruptLineAsserted(ULONG line) {
    InterruptState& s = Interrupts();
    std::lock_guard guard(s.lock);
    return line < kInterruptLines && s.asserted[line];
}

// An empty function removes the hook.
void InterruptSetDisconnectHook(std::function<void(PKINTERRUPT interrupt)> hook) {
    InterruptState& s = Interrupts();
    std::lock_guard guard(s.lock);
    s.disconnectHook = std::move(hook);
}

// Counts connections and not lines: two routines sharing one vector count as two.
ULONG InterruptsConnected() {
    InterruptState& s = Interrupts();
    std::lock_guard guard(s.lock);
    return static_cast<ULONG>(s.connected.size());
}

namespace internal {

// The order matters. Service routines run first and often queue deferred procedures, which run
// next, and both may signal objects. Waiters are woken last, and even if nothing was delivered,
// because their deadlines may have passed with the move.
void OnClockMoved() {
    DeliverInterrupts();
    if (ThreadIrql() < DISPATCH_LEVEL) {
        DrainDpcs();
    }
    DispatcherNotify();
}

// Empties the queue and the interrupt state but leaves thread objects alone, since threads keep
// cached pointers to them.
void ResetKernel() {
    {
        DpcQueue& q = Dpcs();
        std::lock_guard guard(q.lock);
        for (PKDPC dpc : q.queue) {
            // Marks the object as not queued, so that it can be inserted again. This writes into
            // the driver's memory, so queued objects must still exist when the reset runs.
            dpc->Lock = 0;
        }
        q.queue.clear();
    }
    InterruptState& s = Interrupts();
    std::lock_guard guard(s.lock);
    // Interrupt objects left connected are dropped unfreed: their memory stays counted in the
    // pool, as a driver that never disconnected leaks it.
    s.connected.clear();
    for (ULONG line = 0; line < kInterruptLines; ++line) {
        s.asserted[line] = s.delivered[line] = s.unclaimedReported[line] = false;
    }
    s.disconnectHook = nullptr;
}

} // namespace internal
} // namespace plat
