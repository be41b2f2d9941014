// kvxi2c's client locks between processes: kind 1 is waited for while another thread holds it,
// taken again by its holder, given back completely by one close, never by a thread that does not
// hold it, and given back when the handle it was taken through closes or its process ends (also
// when the handle closes while its thread still waits). Kind 2 holds the display driver's
// register semaphore for its thread until it is closed or its handle goes.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "tests/i2c/i2c_requests.h"

namespace kvxtest {
namespace {

using namespace std::chrono_literals;

// A lock request of kind 1 on another thread, which records when it returned and how.
class Waiter {
public:
    explicit Waiter(const Client& client)
        : thread_([this, client] {
              reply_ = Lock(client, kvx::kI2cLockClientA);
              done_ = true;
          }) {}
    // A request that never returned (a lock never given back) is left to the process's end, so
    // that the test fails instead of hanging.
    ~Waiter() {
        if (WaitDone()) {
            Join();
        } else {
            thread_.detach();
        }
    }
    bool Done() const { return done_.load(); }
    // Waits (in real time, bounded) for the request to return.
    bool WaitDone() {
        for (int i = 0; i < 500 && !done_; ++i) {
            std::this_thread::sleep_for(10ms);
        }
        return done_;
    }
    const Reply& Join() {
        if (thread_.joinable()) {
            thread_.join();
        }
        return reply_;
    }

private:
    std::atomic<bool> done_{false};
    Reply reply_;
    std::thread thread_;
};

class LockTest : public I2cDriverTest {};

} // namespace

TEST_F(LockTest, ASecondClientWaitsUntilTheHolderClosesTheLock) {
    Client a = OpenClient(u"kvxi2c");
    Client b = OpenClient(u"kvxi2c", false);
    ASSERT_TRUE(Lock(a, kvx::kI2cLockClientA).ok);
    ASSERT_TRUE(Lock(a, kvx::kI2cLockClientA).ok) << "the holder takes it again";
    {
        Waiter waiter(b);
        std::this_thread::sleep_for(50ms);
        EXPECT_FALSE(waiter.Done()) << "the lock is held";
        // A client that does not hold the lock cannot give it back.
        std::thread([&] { EXPECT_FALSE(Lock(b, kvx::kI2cLockClientA, false).ok); }).join();
        EXPECT_FALSE(waiter.Done());
        // One close releases it completely, however often it was taken.
        ASSERT_TRUE(Lock(a, kvx::kI2cLockClientA, false).ok);
        ASSERT_TRUE(waiter.WaitDone());
        EXPECT_TRUE(waiter.Join().ok);
    }
    EXPECT_FALSE(Lock(a, kvx::kI2cLockClientA, false).ok) << "a no longer holds it";
}

TEST_F(LockTest, ClosingTheHandleOrEndingTheProcessGivesTheLockBack) {
    Client b = OpenClient(u"kvxi2c");
    for (bool endProcess : {false, true}) {
        SCOPED_TRACE(endProcess ? "process ends" : "handle closed");
        Client a = OpenClient(u"kvxi2c");
        ASSERT_TRUE(Lock(a, kvx::kI2cLockClientA).ok);
        Waiter waiter(b);
        std::this_thread::sleep_for(20ms);
        ASSERT_FALSE(waiter.Done());
        if (endProcess) {
            plat::DestroyProcess(a.process);
        } else {
            a.Close();
        }
        ASSERT_TRUE(waiter.WaitDone());
        EXPECT_TRUE(waiter.Join().ok);
        // b's thread has ended holding it; b's own handle gives it back.
        std::thread([&] { EXPECT_FALSE(Lock(b, kvx::kI2cLockClientA, false).ok); }).join();
        b.Close();
        b = OpenClient(u"kvxi2c");
    }
}

// The waiter's request must be inside the driver when its handle closes; on a loaded machine its
// thread may not have got there yet (the request then meets a closed handle), so the scenario is
// run again, waiting longer, until the request was caught waiting.
TEST_F(LockTest, AHandleClosedWhileItsThreadWaitsDoesNotKeepTheLock) {
    bool caughtWaiting = false;
    for (int attempt = 1; attempt <= 5 && !caughtWaiting; ++attempt) {
        SCOPED_TRACE(attempt);
        Client a = OpenClient(u"kvxi2c");
        Client b = OpenClient(u"kvxi2c");
        ASSERT_TRUE(Lock(a, kvx::kI2cLockClientA).ok);
        Waiter waiter(b);
        std::this_thread::sleep_for(attempt * 20ms);
        b.Close(); // from another thread of b's process, while b's request waits
        ASSERT_TRUE(Lock(a, kvx::kI2cLockClientA, false).ok);
        ASSERT_TRUE(waiter.WaitDone());
        EXPECT_FALSE(waiter.Join().ok);
        if (waiter.Join().error == ERROR_INVALID_HANDLE)
            continue; // closed before the request was made
        EXPECT_EQ(waiter.Join().error, ERROR_OPERATION_ABORTED);
        caughtWaiting = true;
        Client c = OpenClient(u"kvxi2c");
        Waiter next(c);
        ASSERT_TRUE(next.WaitDone()) << "the lock is free";
        EXPECT_TRUE(next.Join().ok);
    }
    EXPECT_TRUE(caughtWaiting);
}

TEST_F(LockTest, KindTwoHoldsTheRegisterSemaphoreForItsThreadUntilClosed) {
    auto* semaphore = static_cast<PERESOURCE>(Board().RegisterSemaphore());
    Client a = OpenClient(u"kvxi2c");
    EXPECT_FALSE(Lock(a, kvx::kI2cLockRegisterSemaphore, false).ok) << "not held";
    ASSERT_TRUE(Lock(a, kvx::kI2cLockRegisterSemaphore).ok);
    EXPECT_TRUE(ExIsResourceAcquiredExclusiveLite(semaphore)) << "the display driver's lock";
    ASSERT_TRUE(Lock(a, kvx::kI2cLockRegisterSemaphore, false).ok);
    EXPECT_FALSE(ExIsResourceAcquiredExclusiveLite(semaphore));

    ASSERT_TRUE(Lock(a, kvx::kI2cLockRegisterSemaphore).ok);
    ASSERT_TRUE(Lock(a, kvx::kI2cLockRegisterSemaphore).ok);
    a.Close();
    EXPECT_FALSE(ExIsResourceAcquiredExclusiveLite(semaphore)) << "given back with the handle";
}

} // namespace kvxtest
