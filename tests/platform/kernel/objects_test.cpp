// Tests of the object namespace (case-insensitive names, no duplicates) and of the kernel
// event (manual and auto reset, waits with a timeout, waking a waiter on another thread).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/kernel/system.h"

using namespace plat;

namespace {

// Tests inserting, finding and removing named objects, and the signalling rules of Event. Names
// live in a table shared by the whole system, so the namespace test starts from a reset; the event
// tests use an Event on their own stack and need none. Threads appear where a wait has to be ended
// by someone else, and ElapsedMs tells a real wake-up from a timeout.
class NamespaceTest : public ::testing::Test {
protected:
    void SetUp() override { ResetSystem(); }
};

// A second kind of object beside Event, so that a lookup returning the base type can be checked
// through the virtual Kind.
struct Device : Object {
    ObjectKind Kind() const override { return ObjectKind::Device; }
};

using Clock = std::chrono::steady_clock;

// Uses the steady clock, which changes to the system time do not affect. The cast drops fractions,
// so 59.9 ms gives 59.
long ElapsedMs(Clock::time_point since) {
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

} // namespace

TEST_F(NamespaceTest, NamesAreCaseInsensitiveAndUnique) {
    // The test keeps its own references, so it can still compare the objects, and insert device
    // again, after the namespace has dropped them.
    auto event = std::make_shared<Event>(true);
    auto device = std::make_shared<Device>();
    ASSERT_EQ(NamespaceInsert(u"\\BaseNamedObjects\\IcdEvent3", event), STATUS_SUCCESS);
    ASSERT_EQ(NamespaceInsert(u"\\Device\\kvxi2c", device), STATUS_SUCCESS);

    EXPECT_EQ(NamespaceLookup(u"\\basenamedobjects\\ICDEVENT3"), event);
    EXPECT_EQ(NamespaceLookup(u"\\DEVICE\\KVXI2C"), device);
    EXPECT_EQ(NamespaceLookup(u"\\Device\\kvxi2c")->Kind(), ObjectKind::Device);
    EXPECT_EQ(NamespaceLookup(u"\\Device\\kvxi2"), nullptr) << "no prefix match";

    // Inserts a different object, so that the lookup below can tell whether the first one was
    // replaced.
    const NTSTATUS collision = NamespaceInsert(u"\\device\\KVXI2C", std::make_shared<Device>());
    EXPECT_EQ(collision, STATUS_OBJECT_NAME_COLLISION) << std::hex << "0x" << collision;
    EXPECT_EQ(NamespaceLookup(u"\\Device\\kvxi2c"), device) << "the first object stays";

    EXPECT_EQ(NamespaceRemove(u"\\DEVICE\\kvxI2C"), STATUS_SUCCESS);
    EXPECT_EQ(NamespaceLookup(u"\\Device\\kvxi2c"), nullptr);
    EXPECT_EQ(NamespaceRemove(u"\\Device\\kvxi2c"), STATUS_OBJECT_NAME_NOT_FOUND);
    EXPECT_EQ(NamespaceInsert(u"\\Device\\kvxi2c", device), STATUS_SUCCESS)
        << "the name is free again";

    EXPECT_EQ(NamespaceInsert(u"", device), STATUS_INVALID_PARAMETER);
    EXPECT_EQ(NamespaceInsert(u"\\Device\\Null", nullptr), STATUS_INVALID_PARAMETER);

    // Both names are present at this point, because device was inserted again above.
    ResetSystem();
    EXPECT_EQ(NamespaceLookup(u"\\BaseNamedObjects\\IcdEvent3"), nullptr);
    EXPECT_EQ(NamespaceLookup(u"\\Device\\kvxi2c"), nullptr);
}

TEST(EventTest, SignalStateByKind) {
    struct Case {
        bool manualReset;
        bool initial;
        bool firstWait;
        bool secondWait; // an auto-reset event is consumed by the first successful wait
    };
    const Case cases[] = {
        {false, false, false, false},
        {false, true, true, false},
        {true, false, false, false},
        {true, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "manual " << c.manualReset << " initial " << c.initial);
        Event event(c.manualReset, c.initial);
        EXPECT_EQ(event.Kind(), ObjectKind::Event);
        EXPECT_EQ(event.IsSet(), c.initial);
        // A zero timeout only polls, so an unsignalled event answers false at once.
        EXPECT_EQ(event.Wait(0), c.firstWait);
        EXPECT_EQ(event.Wait(0), c.secondWait);
        event.Set();
        EXPECT_TRUE(event.IsSet());
        EXPECT_TRUE(event.Wait(0));
        // The successful wait has just used up an auto-reset signal, while a manual-reset event
        // stays set.
        EXPECT_EQ(event.IsSet(), c.manualReset);
        // Set again so that Reset has a signal to clear in the auto-reset cases too.
        event.Set();
        event.Reset();
        EXPECT_FALSE(event.IsSet());
        EXPECT_FALSE(event.Wait(0));
    }
}

TEST(EventTest, WaitTimesOut) {
    Event event(false);
    const auto start = Clock::now();
    EXPECT_FALSE(event.Wait(60));
    const long elapsed = ElapsedMs(start);
    // Five milliseconds are allowed for timer granularity; the upper bound is loose for the sake
    // of busy machines.
    EXPECT_GE(elapsed, 55) << "returned before the timeout";
    EXPECT_LT(elapsed, 5000);
}

TEST(EventTest, SetFromAnotherThreadWakesTheWaiter) {
    for (bool manualReset : {false, true}) {
        SCOPED_TRACE(manualReset ? "manual reset" : "auto reset");
        Event event(manualReset);
        std::thread setter([&] {
            // Lets the main thread enter its wait first. If the Set should still come earlier, the
            // signal stays and the wait succeeds anyway.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            event.Set();
        });
        const auto start = Clock::now();
        EXPECT_TRUE(event.Wait(10000));
        EXPECT_LT(ElapsedMs(start), 5000) << "woken by the Set, not the timeout";
        setter.join();
        // A forever wait returns at once on a signalled manual-reset event.
        if (manualReset) {
            // Only for manual reset: the wait above consumed an auto-reset signal, so waiting
            // without a limit would never return.
            EXPECT_TRUE(event.Wait(-1));
        }
    }
}

TEST(EventTest, OneSetReleasesOneAutoResetWaiterOrEveryManualResetWaiter) {
    for (bool manualReset : {false, true}) {
        SCOPED_TRACE(manualReset ? "manual reset" : "auto reset");
        Event event(manualReset);
        std::atomic<int> released{0};
        std::vector<std::thread> waiters;
        for (int i = 0; i < 3; ++i) {
            waiters.emplace_back([&] {
                // With auto reset one waiter takes the signal and the other two give up after 300
                // ms, which is why this wait has a limit.
                if (event.Wait(300)) {
                    ++released;
                }
            });
        }
        // The waiters need not be waiting yet: the signal lasts until it is consumed or reset, so
        // late starters get the same result.
        event.Set();
        for (std::thread& waiter : waiters) {
            waiter.join();
        }
        EXPECT_EQ(released.load(), manualReset ? 3 : 1);
    }
}
