// Tests of the Win32 stand-in's threads and of the multimedia system's DriverCallback: a thread
// runs in its creator's process under the identifier CreateThread reported, its handle becomes
// signalled when it ends and waits together with events; refused creations; the callback kinds.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/kernel/system.h"
#include "platform/mmsystem/mmsystem.h"
#include "platform/win32/threads.h"

using namespace plat;

namespace {

// Starts threads that record what they see, and compares this with what CreateThread told their
// creator; the DriverCallback test records a call in gCall in the same way. Seen lives on the
// creator's stack and is written by the thread, so a test must wait for the thread's end before it
// reads the plain fields or returns. The event in go holds the thread back, which makes "still
// running" a certainty and not a matter of timing.
struct Seen {
    ProcessId process = 0;
    DWORD threadId = 0;
    HANDLE go = nullptr;
    std::atomic<bool> done{false};
};

// Notes process and identifier before it waits and sets done after, so done tells that the thread
// got past the event. With a null go it runs straight through.
DWORD Record(LPVOID parameter) {
    auto* seen = static_cast<Seen*>(parameter);
    seen->process = CurrentProcess();
    seen->threadId = GetCurrentThreadId();
    if (seen->go != nullptr) {
        WaitForSingleObject(seen->go, INFINITE);
    }
    seen->done = true;
    return 0;
}

class ThreadTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetSystem();
        process_ = CreateProcess(false);
    }
    void TearDown() override { ResetSystem(); }
    ProcessId process_ = 0;
};

TEST_F(ThreadTest, AThreadRunsInItsCreatorsProcessAndItsHandleSignalsItsEnd) {
    ProcessScope scope(process_);
    Seen seen;
    // A manual-reset event, unsignalled at first: the thread cannot pass it before SetEvent.
    seen.go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    DWORD id = 0;
    HANDLE thread = CreateThread(nullptr, 0, Record, &seen, 0, &id);
    ASSERT_NE(thread, nullptr);
    EXPECT_NE(id, 0u);
    EXPECT_NE(id, GetCurrentThreadId());
    EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_TIMEOUT) << "still running";
    EXPECT_EQ(win32::RunningThreadCount(), 1u);

    // The thread and an unsignalled event: the thread's end satisfies the wait.
    HANDLE never = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    SetEvent(seen.go);
    // The order matters: the result names the index of the handle that ended the wait, so the
    // thread in second place gives WAIT_OBJECT_0 + 1.
    const HANDLE both[] = {never, thread};
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, INFINITE), WAIT_OBJECT_0 + 1);
    EXPECT_TRUE(seen.done);
    // The wait has seen the thread end, so the fields that are not atomic can be read here.
    EXPECT_EQ(seen.process, process_);
    EXPECT_EQ(seen.threadId, id);
    // A wait does not use up a thread's signal, as it would that of an auto-reset event.
    EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0) << "stays signalled";
    EXPECT_EQ(win32::RunningThreadCount(), 0u);
    EXPECT_TRUE(CloseHandle(thread));
    CloseHandle(never);
    CloseHandle(seen.go);
    EXPECT_EQ(OpenHandleCount(), 0u);
}

TEST_F(ThreadTest, AClosedHandleLeavesTheThreadRunningAndRefusalsMakeNone) {
    ProcessScope scope(process_);
    Seen seen;
    seen.go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE thread = CreateThread(nullptr, 0, Record, &seen, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    EXPECT_TRUE(CloseHandle(thread));
    SetEvent(seen.go);
    // With its handle closed the thread cannot be waited for, so the count is polled. The test
    // must not go on earlier, since the thread still writes to seen on this stack.
    while (win32::RunningThreadCount() != 0) {
        std::this_thread::yield();
    }
    EXPECT_TRUE(seen.done);
    CloseHandle(seen.go);

    EXPECT_EQ(CreateThread(nullptr, 0, nullptr, nullptr, 0, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // A suspended start is refused, not quietly turned into a running thread.
    EXPECT_EQ(CreateThread(nullptr, 0, Record, &seen, CREATE_SUSPENDED, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // Stays in force until it is switched off below, so that creations in other tests are not
    // affected.
    win32::ThreadCreationFails(true);
    EXPECT_EQ(CreateThread(nullptr, 0, Record, &seen, 0, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
    win32::ThreadCreationFails(false);
    EXPECT_EQ(OpenHandleCount(), 0u) << "a refused creation keeps no handle";
}

struct Call {
    HDRVR driver;
    UINT message;
    DWORD_PTR user, p1, p2;
    DWORD thread;
};
// Global because the callback's own parameters are all values under test, which leaves none to
// carry a pointer to the result.
Call gCall;

void Callback(HDRVR driver, UINT message, DWORD_PTR user, DWORD_PTR p1, DWORD_PTR p2) {
    gCall = {driver, message, user, p1, p2, GetCurrentThreadId()};
}

TEST_F(ThreadTest, DriverCallbackCallsFunctionsInPlaceAndSetsEvents) {
    ProcessScope scope(process_);
    // A made-up value that is only passed through and compared.
    const auto driver = reinterpret_cast<HDRVR>(0x1234);
    gCall = {};
    EXPECT_TRUE(DriverCallback(reinterpret_cast<DWORD_PTR>(&Callback), DCB_FUNCTION, driver,
                               MM_DRVM_DATA, 7, 8, 9));
    EXPECT_EQ(gCall.driver, driver);
    EXPECT_EQ(gCall.message, MM_DRVM_DATA);
    EXPECT_EQ(gCall.user, 7u);
    EXPECT_EQ(gCall.p1, 8u);
    EXPECT_EQ(gCall.p2, 9u);
    EXPECT_EQ(gCall.thread, GetCurrentThreadId()) << "on the calling thread";

    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    // For an event the first argument is the handle itself, and the message and parameters go
    // nowhere. The extra DCB_NOSWITCH bit must not hide the kind of callback.
    EXPECT_TRUE(DriverCallback(reinterpret_cast<DWORD_PTR>(event), DCB_EVENT | DCB_NOSWITCH, driver,
                               MM_DRVM_OPEN, 0, 0, 0));
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    CloseHandle(event);

    // Clears the record of the first call, so that a message of 0 at the end means no refused kind
    // reached Callback.
    gCall = {};
    EXPECT_FALSE(DriverCallback(reinterpret_cast<DWORD_PTR>(&Callback), DCB_NULL, driver,
                                MM_DRVM_OPEN, 0, 0, 0));
    EXPECT_FALSE(DriverCallback(reinterpret_cast<DWORD_PTR>(&Callback), DCB_WINDOW, driver,
                                MM_DRVM_OPEN, 0, 0, 0));
    EXPECT_FALSE(DriverCallback(0, DCB_FUNCTION, driver, MM_DRVM_OPEN, 0, 0, 0));
    EXPECT_EQ(gCall.message, 0u) << "nothing called";
}

} // namespace
