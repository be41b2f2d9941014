// Tests of the stand-in kernel's core: the virtual clock and what moves it, interrupt delivery on
// the moving thread with DPCs after it, mutexes and executive resources (the engine semaphore is
// one), and the rule checks that catch a driver waiting or probing above APC level or releasing
// what it does not own.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/ddi/winddi.h"
#include "platform/hal/devices.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/system.h"
#include "platform/ntddk/ntddk.h"
#include "tests/platform/violations.h"

using namespace plat;

namespace {

// Makes kernel calls straight from host threads and checks what they do to the virtual clock, the
// IRQL and a probe's counters. The interrupt tests connect ProbeIsr through Connect, raise a line
// with InterruptLineSet and then stall: the stall delivers the interrupt, the routine queues the
// probe's DPC, and ProbeDpc counts it. Rule-breaking calls are made while a ViolationRecorder is
// alive, which is then asked for the text of the report. Each test starts and ends with a system
// reset. An IsrProbe is a local of its test and must outlive its connection and its queued DPC.
class KernelTest : public ::testing::Test {
protected:
    void SetUp() override { ResetSystem(); }
    void TearDown() override { ResetSystem(); }
};

// NT reads a negative time as an interval from now and a positive one as an absolute time, so the
// sign is flipped: Relative(10) holds -10.
LARGE_INTEGER Relative(LONGLONG ticks) {
    LARGE_INTEGER t;
    t.QuadPart = -ticks;
    return t;
}

// What an interrupt routine and its DPC saw.
struct IsrProbe {
    std::atomic<int> calls{0};
    std::atomic<int> dpcs{0};
    // The two IRQLs are plain fields: they are written on the thread whose move delivers the
    // interrupt, and the tests read them on that same thread once the move has returned.
    KIRQL isrIrql = 0;
    KIRQL dpcIrql = 0;
    // When false, the routine returns before it touches the line or the DPC, so only the call
    // count rises and the next sharer is asked.
    bool claim = true;
    ULONG line = 0;
    bool acknowledge = true; // lower the line, as a device's acknowledge does
    // Must be initialised before it is queued, by Connect or by the test itself.
    KDPC dpc{};
};

// Counts the call and notes the IRQL before it looks at claim, so a call that declines the
// interrupt is still counted.
BOOLEAN ProbeIsr(PKINTERRUPT, PVOID context) {
    auto* p = static_cast<IsrProbe*>(context);
    ++p->calls;
    p->isrIrql = KeGetCurrentIrql();
    if (!p->claim) {
        return FALSE;
    }
    if (p->acknowledge) {
        InterruptLineSet(p->line, false);
    }
    // This only queues the DPC. The routine runs above DISPATCH_LEVEL, so dpcs cannot rise until
    // the routine has returned and the IRQL has dropped.
    KeInsertQueueDpc(&p->dpc, nullptr, nullptr);
    return TRUE;
}

// The context is the probe given to KeInitializeDpc. The two system arguments are null wherever
// this DPC is queued, and they are ignored.
void ProbeDpc(PKDPC, PVOID context, PVOID, PVOID) {
    auto* p = static_cast<IsrProbe*>(context);
    ++p->dpcs;
    p->dpcIrql = KeGetCurrentIrql();
}

// Connects the probe to a bus interrupt level of PCI bus 0.
PKINTERRUPT Connect(IsrProbe* probe, ULONG line, KINTERRUPT_MODE mode = LevelSensitive,
                    BOOLEAN shared = TRUE, NTSTATUS* status = nullptr) {
    KIRQL irql = 0;
    KAFFINITY affinity = 0;
    // Level and vector on the bus are both the line number. The call returns the system vector and
    // fills in the IRQL and affinity that the connection below must be made with.
    const ULONG vector = HalGetInterruptVector(PCIBus, 0, line, line, &irql, &affinity);
    // The line and the DPC are set up before the connection is made, because the routine uses both
    // and may run as soon as it is connected.
    probe->line = line;
    KeInitializeDpc(&probe->dpc, ProbeDpc, probe);
    PKINTERRUPT interrupt = nullptr;
    // The same IRQL is passed twice, as the interrupt's own level and as the level it synchronizes
    // at, so the routine runs at exactly the level of its line.
    const NTSTATUS s = IoConnectInterrupt(&interrupt, ProbeIsr, probe, nullptr, vector, irql, irql,
                                          mode, shared, affinity, FALSE);
    if (status) {
        *status = s;
    }
    // A refused connection gives null. A test that needs the reason passes a status pointer, which
    // is filled in on success and failure alike.
    return NT_SUCCESS(s) ? interrupt : nullptr;
}

} // namespace

TEST_F(KernelTest, ClockRunsEventsInTimeOrderAsItMoves) {
    std::vector<int> order;
    // Scheduled times are absolute. The reset clock stands at 0, which is why the advances of 99
    // and 1 below land exactly on the events at 100.
    ClockSchedule(300, [&] { order.push_back(3); });
    ClockSchedule(100, [&] { order.push_back(1); });
    const ClockEventId cancelled = ClockSchedule(200, [&] { order.push_back(2); });
    ClockSchedule(100, [&] { order.push_back(11); }); // same time: in scheduling order
    EXPECT_TRUE(ClockCancel(cancelled));
    // The event is no longer pending, so a second cancel finds nothing and answers false.
    EXPECT_FALSE(ClockCancel(cancelled));

    ClockAdvance(99);
    EXPECT_TRUE(order.empty()) << "nothing is due before its time";
    ClockAdvance(1);
    EXPECT_EQ(order, (std::vector<int>{1, 11}));
    // The clock stands at 100 and the event at 200 is cancelled, so the next event is the one at
    // 300: a single jump of 200 ticks.
    EXPECT_TRUE(ClockAdvanceToNextEvent());
    EXPECT_EQ(ClockNow(), 300u) << "the clock jumps to the event's time";
    EXPECT_EQ(order, (std::vector<int>{1, 11, 3}));
    EXPECT_FALSE(ClockAdvanceToNextEvent());

    // A callback may schedule the next event (a periodic timer) and cancel itself.
    int ticks = 0;
    // The callback refers to itself and to ticks by reference, so both must live until no tick is
    // pending. The fifth call schedules nothing, which ends the chain.
    std::function<void()> tick = [&] {
        if (++ticks < 5) {
            ClockSchedule(ClockNow() + 10, tick);
        }
    };
    ClockSchedule(ClockNow() + 10, tick);
    // The ticks fall at 310, 320, 330, 340 and 350, all inside this one advance. That needs
    // ClockNow() to read the event's own time within a callback: if it already read 1300, the
    // second tick would be set for 1310 and missed.
    ClockAdvance(1000);
    EXPECT_EQ(ticks, 5);
}

// The differences are compared for equality, not within a tolerance, because the time is virtual
// and the speed of the host does not enter into it.
TEST_F(KernelTest, StallsDelaysTimeoutsAndPausesMoveTheClock) {
    const ClockTime start = ClockNow();
    KeStallExecutionProcessor(5);
    EXPECT_EQ(ClockNow() - start, 5 * kTicksPerMicrosecond);

    LARGE_INTEGER delay = Relative(40 * kTicksPerMillisecond);
    KeDelayExecutionThread(KernelMode, FALSE, &delay);
    EXPECT_EQ(ClockNow() - start, 5 * kTicksPerMicrosecond + 40 * kTicksPerMillisecond);

    KEVENT event;
    KeInitializeEvent(&event, SynchronizationEvent, FALSE);
    const ClockTime beforeWait = ClockNow();
    LARGE_INTEGER timeout = Relative(25 * kTicksPerMillisecond);
    // The event is not signalled and nothing is scheduled to set it, so the waiting thread itself
    // carries the clock to the deadline.
    EXPECT_EQ(KeWaitForSingleObject(&event, Executive, KernelMode, FALSE, &timeout),
              STATUS_TIMEOUT);
    EXPECT_EQ(ClockNow() - beforeWait, 25 * kTicksPerMillisecond)
        << "a wait that times out has taken its time-out";

    const ClockTime beforePause = ClockNow();
    // A loop that polls and pauses therefore makes progress in virtual time, one microsecond at
    // each pause.
    PlatformPause();
    EXPECT_EQ(ClockNow() - beforePause, kTicksPerMicrosecond);

    // An event that comes before the deadline satisfies the wait at its time.
    ClockSchedule(ClockNow() + 7 * kTicksPerMillisecond, [&] { KeSetEvent(&event, 0, FALSE); });
    const ClockTime beforeSignal = ClockNow();
    // The same relative time-out serves again, since it counts from the start of each wait. The
    // event comes after 7 of the 25 milliseconds, and the clock stops there instead of running on
    // to the deadline.
    EXPECT_EQ(KeWaitForSingleObject(&event, Executive, KernelMode, FALSE, &timeout),
              STATUS_SUCCESS);
    EXPECT_EQ(ClockNow() - beforeSignal, 7 * kTicksPerMillisecond);
}

TEST_F(KernelTest, TheMovingThreadRunsTheInterruptRoutineThenItsDpc) {
    IsrProbe probe;
    PKINTERRUPT interrupt = Connect(&probe, 11);
    ASSERT_NE(interrupt, nullptr);
    // The device raises its line at an event on the clock.
    ClockSchedule(ClockNow() + 100, [] { InterruptLineSet(11, true); });
    // The event falls inside the stall. By the time the call returns, the line has risen, the
    // routine has run and lowered it, and the DPC has run, with no second thread involved.
    KeStallExecutionProcessor(50);
    EXPECT_EQ(probe.calls.load(), 1);
    EXPECT_EQ(probe.isrIrql, PROFILE_LEVEL - 1 - 11) << "the routine runs at the line's IRQL";
    EXPECT_EQ(probe.dpcs.load(), 1);
    EXPECT_EQ(probe.dpcIrql, DISPATCH_LEVEL);
    EXPECT_EQ(KeGetCurrentIrql(), PASSIVE_LEVEL);

    // A thread at or above the line's IRQL masks it; the interrupt waits for another move.
    InterruptLineSet(11, true);
    KIRQL old;
    KeRaiseIrql(HIGH_LEVEL, &old);
    KeStallExecutionProcessor(1);
    EXPECT_EQ(probe.calls.load(), 1);
    KeLowerIrql(old);
    // The line has stayed high since it was raised, so the first move after the IRQL has dropped
    // delivers the interrupt.
    KeStallExecutionProcessor(1);
    EXPECT_EQ(probe.calls.load(), 2);

    // Level-sensitive: a routine that does not lower the line runs at every move.
    probe.acknowledge = false;
    InterruptLineSet(11, true);
    KeStallExecutionProcessor(1);
    KeStallExecutionProcessor(1);
    // Two calls came before. The line now stays high, so each of the two stalls adds one call and
    // one DPC.
    EXPECT_EQ(probe.calls.load(), 4);
    EXPECT_EQ(probe.dpcs.load(), 4);
    // The line is lowered before the routine is disconnected, so the next raise is a fresh
    // assertion that no routine is there to claim.
    InterruptLineSet(11, false);
    IoDisconnectInterrupt(interrupt);
    InterruptLineSet(11, true);
    KeStallExecutionProcessor(1);
    EXPECT_EQ(probe.calls.load(), 4) << "a disconnected routine is not called";
    EXPECT_TRUE(DebugLogContains("interrupt line 11 asserted and not claimed"));
}

TEST_F(KernelTest, LatchedLinesInterruptOncePerRisingEdge) {
    IsrProbe probe;
    // The line is left high after the routine has run. That separates the two modes: a
    // level-sensitive line would interrupt again at the second stall, a latched one must not.
    probe.acknowledge = false;
    PKINTERRUPT interrupt = Connect(&probe, 5, Latched);
    ASSERT_NE(interrupt, nullptr);
    InterruptLineSet(5, true);
    KeStallExecutionProcessor(1);
    KeStallExecutionProcessor(1);
    EXPECT_EQ(probe.calls.load(), 1);
    // The line falls and rises with no move of the clock in between, yet one more call follows.
    // The edge must therefore be noted when the line is set, not by comparing levels at each move.
    InterruptLineSet(5, false);
    InterruptLineSet(5, true);
    KeStallExecutionProcessor(1);
    EXPECT_EQ(probe.calls.load(), 2);
    IoDisconnectInterrupt(interrupt);
}

TEST_F(KernelTest, AVectorIsSharedOnlyAmongSharersOfOneMode) {
    IsrProbe exclusive, shared1, shared2;
    NTSTATUS status;
    PKINTERRUPT first = Connect(&shared1, 9, LevelSensitive, TRUE, &status);
    ASSERT_NE(first, nullptr);
    PKINTERRUPT second = Connect(&shared2, 9, LevelSensitive, TRUE, &status);
    EXPECT_NE(second, nullptr) << "two sharers of one mode";
    // The vector already has sharers, so a caller that asks for it exclusively is refused and the
    // existing connections stay as they are.
    EXPECT_EQ(Connect(&exclusive, 9, LevelSensitive, FALSE, &status), nullptr);
    EXPECT_EQ(status, STATUS_INVALID_PARAMETER);
    // Willingness to share is not enough: this request is shared but latched, while the vector is
    // connected as level-sensitive.
    EXPECT_EQ(Connect(&exclusive, 9, Latched, TRUE, &status), nullptr);
    EXPECT_EQ(InterruptsConnected(), 2u);

    // The first sharer that claims the interrupt ends the chain.
    shared1.claim = false;
    InterruptLineSet(9, true);
    // shared1 was connected first and is asked first. It returns FALSE, so shared2 is called,
    // claims the interrupt and lowers the line, which leaves one call on each.
    KeStallExecutionProcessor(1);
    EXPECT_EQ(shared1.calls.load(), 1);
    EXPECT_EQ(shared2.calls.load(), 1);
    IoDisconnectInterrupt(second);
    IoDisconnectInterrupt(first);
    EXPECT_EQ(InterruptsConnected(), 0u);

    KIRQL irql;
    KAFFINITY affinity;
    // Buses count from 0, so kDefaultPciBuses is the first number past the last bus. In the same
    // way 16 is the first level past 0 to 15. A vector of 0 reports the failure.
    EXPECT_EQ(HalGetInterruptVector(PCIBus, kDefaultPciBuses, 9, 9, &irql, &affinity), 0u)
        << "no such bus";
    EXPECT_EQ(HalGetInterruptVector(PCIBus, 0, 16, 16, &irql, &affinity), 0u) << "no such level";
}

TEST_F(KernelTest, MutexesBelongToTheirThreadAndCountRecursion) {
    KMUTEX mutex;
    KeInitializeMutex(&mutex, 1);
    ASSERT_EQ(KeWaitForSingleObject(&mutex, Executive, KernelMode, FALSE, nullptr), STATUS_SUCCESS);
    ASSERT_EQ(KeWaitForSingleObject(&mutex, Executive, KernelMode, FALSE, nullptr), STATUS_SUCCESS)
        << "the owner takes it again";

    std::atomic<bool> acquired{false};
    std::thread other([&] {
        LARGE_INTEGER zero;
        zero.QuadPart = 0;
        // A zero time-out only polls, so it comes back at once while the main thread owns the
        // mutex. The wait after it has no time-out and blocks until the mutex is free.
        EXPECT_EQ(KeWaitForSingleObject(&mutex, Executive, KernelMode, FALSE, &zero),
                  STATUS_TIMEOUT);
        KeWaitForSingleObject(&mutex, Executive, KernelMode, FALSE, nullptr);
        acquired = true;
        KeReleaseMutex(&mutex, FALSE);
    });
    // Released completely only when released as often as taken.
    EXPECT_NE(KeReleaseMutex(&mutex, FALSE), 0) << "still owned once";
    // This is host time, not virtual time. It gives the other thread a real chance to take the
    // mutex, should the first release have freed it too early.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(acquired.load());
    EXPECT_EQ(KeReleaseMutex(&mutex, FALSE), 0) << "free now";
    other.join();
    EXPECT_TRUE(acquired.load());

    plattest::ViolationRecorder violations;
    // The other thread was the last owner and has released the mutex, so this thread releases
    // something it does not hold.
    KeReleaseMutex(&mutex, FALSE);
    EXPECT_TRUE(violations.Saw("does not own the mutex"));
}

TEST_F(KernelTest, ResourcesAreExclusiveRecursiveAndOneWithEngineSemaphores) {
    HSEMAPHORE semaphore = EngCreateSemaphore();
    ASSERT_NE(semaphore, nullptr);
    // The cast is valid because the semaphore handle is the address of the resource itself, so
    // both families of calls work on one object and one ownership count.
    auto* resource = reinterpret_cast<PERESOURCE>(semaphore);
    EngAcquireSemaphore(semaphore);
    EXPECT_TRUE(ExIsResourceAcquiredExclusiveLite(resource))
        << "the engine semaphore is the executive resource";
    EXPECT_TRUE(ExAcquireResourceExclusiveLite(resource, TRUE)) << "recursive for the owner";

    std::atomic<int> stage{0};
    std::thread other([&] {
        // FALSE means do not wait: the call answers at once. The later call with TRUE blocks until
        // the owner has let go.
        EXPECT_FALSE(ExAcquireResourceExclusiveLite(resource, FALSE)) << "owned by another";
        stage = 1;
        ExAcquireResourceExclusiveLite(resource, TRUE);
        stage = 2;
        EXPECT_TRUE(ExIsResourceAcquiredExclusiveLite(resource));
        ExReleaseResourceLite(resource);
    });
    // Waits until the other thread has been refused, so that the refusal is seen while this thread
    // still holds both acquisitions.
    while (stage.load() == 0) {
        std::this_thread::yield();
    }
    // Naming the calling thread drops one of its own acquisitions. One of the two remains, taken
    // through either family of calls, and EngReleaseSemaphore below gives it back.
    ExReleaseResourceForThreadLite(resource, ExGetCurrentResourceThread());
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(stage.load(), 1) << "one of two acquisitions is still held";
    EngReleaseSemaphore(semaphore);
    other.join();
    EXPECT_EQ(stage.load(), 2);
    EXPECT_FALSE(ExIsResourceAcquiredExclusiveLite(resource));
    EXPECT_GE(resource->ContentionCount, 1u);

    plattest::ViolationRecorder violations;
    ExReleaseResourceLite(resource);
    EXPECT_TRUE(violations.Saw("does not own"));
    EngDeleteSemaphore(semaphore);
}

TEST_F(KernelTest, WaitsAndProbesAboveApcLevelBreakTheRules) {
    plattest::ViolationRecorder violations;
    KEVENT event;
    // The event starts signalled, and a notification event is not reset by a wait, so both waits
    // below could be satisfied at once. They differ only in the time-out.
    KeInitializeEvent(&event, NotificationEvent, TRUE);
    KIRQL old;
    KeRaiseIrql(DISPATCH_LEVEL, &old);
    LARGE_INTEGER zero;
    zero.QuadPart = 0;
    EXPECT_EQ(KeWaitForSingleObject(&event, Executive, KernelMode, FALSE, &zero), STATUS_SUCCESS);
    EXPECT_EQ(violations.Count(), 0u) << "a wait that cannot block is allowed at DISPATCH_LEVEL";

    // Without a time-out the wait is allowed to block, and that alone is reported, although the
    // event is signalled and the call would not have to block.
    KeWaitForSingleObject(&event, Executive, KernelMode, FALSE, nullptr);
    EXPECT_TRUE(violations.Saw("KeWaitForSingleObject at IRQL 2"));
    LARGE_INTEGER delay = Relative(10);
    KeDelayExecutionThread(KernelMode, FALSE, &delay);
    EXPECT_TRUE(violations.Saw("KeDelayExecutionThread at IRQL 2"));
    char buffer[4];
    // Copying the buffer onto itself is enough here, since the report concerns the IRQL at the
    // call and not the data.
    ProbeAndCopyIn(buffer, buffer, sizeof buffer);
    EXPECT_TRUE(violations.Saw("ProbeAndCopyIn of a user address at IRQL 2"));
    HSEMAPHORE semaphore = EngCreateSemaphore();
    // The resource is free, so it is acquired although the call is reported. It therefore has to
    // be released below before the semaphore is deleted.
    ExAcquireResourceExclusiveLite(reinterpret_cast<PERESOURCE>(semaphore), TRUE);
    EXPECT_TRUE(violations.Saw("ExAcquireResourceExclusiveLite waiting at IRQL 2"));
    KeLowerIrql(old);
    ExReleaseResourceLite(reinterpret_cast<PERESOURCE>(semaphore));
    EngDeleteSemaphore(semaphore);
}

TEST_F(KernelTest, SpinLocksRaiseToDispatchAndDpcsRunWhenTheLastOneGoes) {
    KSPIN_LOCK lock;
    KeInitializeSpinLock(&lock);
    IsrProbe probe;
    KeInitializeDpc(&probe.dpc, ProbeDpc, &probe);
    KIRQL old;
    KeAcquireSpinLock(&lock, &old);
    EXPECT_EQ(KeGetCurrentIrql(), DISPATCH_LEVEL);
    EXPECT_TRUE(KeInsertQueueDpc(&probe.dpc, nullptr, nullptr));
    EXPECT_FALSE(KeInsertQueueDpc(&probe.dpc, nullptr, nullptr)) << "queued once";
    EXPECT_EQ(probe.dpcs.load(), 0) << "no DPC runs while the thread is at DISPATCH_LEVEL";
    // Returning to the old IRQL lets the queued DPC run before the release returns, so the count
    // can be read on the next line.
    KeReleaseSpinLock(&lock, old);
    EXPECT_EQ(probe.dpcs.load(), 1);
    EXPECT_EQ(KeGetCurrentIrql(), PASSIVE_LEVEL);

    // Below DISPATCH_LEVEL a DPC runs before KeInsertQueueDpc returns.
    EXPECT_TRUE(KeInsertQueueDpc(&probe.dpc, nullptr, nullptr));
    EXPECT_EQ(probe.dpcs.load(), 2);

    plattest::ViolationRecorder violations;
    KeAcquireSpinLock(&lock, &old);
    // A real spin lock would spin forever when its holder takes it again. Here the call reports
    // the rule and returns, so the test can go on and release the lock.
    KeAcquireSpinLockAtDpcLevel(&lock);
    EXPECT_TRUE(violations.Saw("acquires a spin lock it holds already"));
    KeReleaseSpinLock(&lock, old);
}

TEST_F(KernelTest, AdministratorsHoldTheDriverPrivilegeAndUsersDoNot) {
    const LUID loadDriver{SE_LOAD_DRIVER_PRIVILEGE, 0};
    const ProcessId admin = CreateProcess(true);
    const ProcessId user = CreateProcess(false);
    {
        // The scope makes the process current for this block, and the privilege check is answered
        // for the current process.
        ProcessScope scope(admin);
        EXPECT_TRUE(SeSinglePrivilegeCheck(loadDriver, UserMode));
    }
    {
        ProcessScope scope(user);
        EXPECT_FALSE(SeSinglePrivilegeCheck(loadDriver, UserMode));
        // The same process and privilege pass once the previous mode is KernelMode, so the user's
        // rights no longer decide.
        EXPECT_TRUE(SeSinglePrivilegeCheck(loadDriver, KernelMode)) << "a kernel caller";
    }
}
