// The streaming worker against a scripted capture device: which requests go out when, the
// order and flags in which headers come back (completion, reset, the end), skipped frames, the
// fall-back to the device's own frame buffer, callbacks that call back in, and the faults the
// worker mends (a failed partial copy, in-flight headers at a reset or the end, get error on a
// stopped stream, refused requests and failed wait-error requests).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <future>

#include "tests/capture/user/capture_fixture.h"

namespace kvxtest {
namespace {

using namespace kvxcap32;

// Plays the device's side by hand: the handler decides which requests stay pending and which are
// refused, and a test completes the pending ones when it wants the worker to move. The worker runs
// on its own thread, so a test waits for a visible effect before it compares request codes, slots
// and notifications. The usual path is init, which starts the worker, then adding headers, start,
// completions and the end. Headers sit either in one of two in-flight slots or in the queue behind
// pQueueHead, and come back through the callback.
constexpr ULONG kInit = kvx::IOCTL_VC_STREAM_INIT;
constexpr ULONG kFini = kvx::IOCTL_VC_STREAM_FINI;
constexpr ULONG kStart = kvx::IOCTL_VC_STREAM_START;
constexpr ULONG kStop = kvx::IOCTL_VC_STREAM_STOP;
constexpr ULONG kReset = kvx::IOCTL_VC_STREAM_RESET;
constexpr ULONG kWaitError = kvx::IOCTL_VC_WAIT_ERROR;
constexpr ULONG kAdd = kvx::IOCTL_VC_ADD_BUFFER;
constexpr ULONG kSysBuf = kvx::IOCTL_VC_CAP_TO_SYSBUF;
constexpr ULONG kPartial = kvx::IOCTL_VC_PARTIAL_CAPTURE;
constexpr ULONG kFreePartial = kvx::IOCTL_VC_FREE_PARTIAL;

class WorkerTest : public CaptureClientTest {
protected:
    void SetUp() override {
        CaptureClientTest::SetUp();
        device_ = VC_OpenDevice(nullptr, 0);
        ASSERT_NE(device_, nullptr);
    }
    void TearDown() override {
        // Closing also ends a worker that a test left running. The last test closes the device
        // itself and leaves a null pointer here.
        VC_CloseDevice(device_);
        CaptureClientTest::TearDown();
    }
    // A failed ASSERT returns from Init alone, so the calling test still continues. The last
    // argument is the frame time in microseconds.
    void Init() { ASSERT_TRUE(VC_StreamInit(device_, &callback_, 33333)); }
    // Starts the worker and adds `count` new headers before the stream starts.
    std::vector<LPVIDEOHDR> InitWith(int count) {
        Init();
        std::vector<LPVIDEOHDR> headers;
        for (int i = 0; i < count; ++i) {
            headers.push_back(NewHeader());
            // The answer 1 means the header was accepted. As the stream is not started yet, it
            // just joins the queue.
            EXPECT_EQ(VC_StreamAddBuffer(device_, headers.back()), 1u);
        }
        return headers;
    }
    // Pending requests with `code`.
    static std::size_t PendingCount(ULONG code) {
        std::size_t n = 0;
        for (const RecordedRequest& r : RecordingDevice::Pending()) {
            n += r.code == code;
        }
        return n;
    }
    // The headers of the pending requests with `code`, in the order they went out.
    std::vector<LPVIDEOHDR> PendingHeaders(ULONG code) const {
        std::vector<LPVIDEOHDR> headers;
        for (const RecordedRequest& r : RecordingDevice::Pending()) {
            if (r.code == code) {
                headers.push_back(HeaderOf(r));
            }
        }
        return headers;
    }
    // The notifications of one kind, with their parameters.
    std::vector<DWORD_PTR> Seen(UINT message) {
        // The parameter's meaning depends on the message: a header's address for MM_DRVM_DATA, the
        // running count of skipped frames for MM_DRVM_ERROR.
        std::vector<DWORD_PTR> params;
        for (const Notification& n : Notifications()) {
            if (n.message == message) {
                params.push_back(n.parameter);
            }
        }
        return params;
    }
    static DWORD_PTR P(LPVIDEOHDR h) { return reinterpret_cast<DWORD_PTR>(h); }

    VC_UserDevice* device_ = nullptr;
};

// Runs `call` on another thread of the same process and fails (ending the test program, whose
// worker hangs) when it does not return within 10 s.
template <typename Call> auto WithinTenSeconds(Call call) {
    // The process is read here, on the calling thread, because the new thread has to enter the
    // same one before it makes the call.
    const plat::ProcessId process = plat::CurrentProcess();
    auto result = std::async(std::launch::async, [&] {
        plat::ProcessScope scope(process);
        return call();
    });
    if (result.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        ADD_FAILURE() << "the worker does not answer";
        // _Exit flushes no streams, so the failure message would be lost without this. A plain
        // return is no way out either: the future of std::async waits in its destructor for the
        // hanging call.
        std::fflush(stdout);
        std::_Exit(1);
    }
    return result.get();
}

TEST_F(WorkerTest, BuffersWaitUntilStartWhichSendsTwoAndEachCompletionRefillsItsSlot) {
    // Four headers: two fill the slots at the start, the other two show which slot a completion
    // refills.
    const std::vector<LPVIDEOHDR> h = InitWith(4);
    EXPECT_EQ(RecordingDevice::Codes(), (std::vector<ULONG>{kInit})) << "stopped: nothing sent";
    EXPECT_EQ(Seen(MM_DRVM_OPEN).size(), 1u);

    EXPECT_EQ(VC_StreamStart(device_), TRUE);
    // The wait-error request comes from the worker and may go out after VC_StreamStart has
    // returned, so the list of codes is compared only once it is pending.
    ASSERT_TRUE(WaitUntil([] { return PendingCount(kWaitError) == 1; }));
    EXPECT_EQ(RecordingDevice::Codes(),
              (std::vector<ULONG>{kInit, kAdd, kAdd, kStart, kWaitError}));
    EXPECT_EQ(PendingHeaders(kAdd), (std::vector<LPVIDEOHDR>{h[0], h[1]}));

    // Slot 1 completes first: its header comes back filled and the next one takes slot 1.
    ASSERT_TRUE(CompletePending(kAdd, 1));
    // The pending count is 2 before the completion and again after the refill, so it proves
    // nothing alone. Together with the first data notification it shows that the slot was served.
    ASSERT_TRUE(WaitUntil([this] { return DataCount() == 1 && PendingCount(kAdd) == 2; }));
    EXPECT_EQ(Seen(MM_DRVM_DATA), (std::vector<DWORD_PTR>{P(h[1])}));
    EXPECT_EQ(h[1]->dwFlags, VHDR_DONE | VHDR_KEYFRAME);
    EXPECT_EQ(h[1]->dwBytesUsed, 2000u) << "what the device wrote";
    EXPECT_EQ(device_->pInFlight[1], h[2]);
    EXPECT_EQ(device_->pInFlight[0], h[0]);
    for (const Notification& n : Notifications()) {
        EXPECT_EQ(n.thread, device_->dwThreadId) << "callbacks come on the worker";
    }

    // The index counts pending add requests in the order they were sent, not slots. h[0] is still
    // the oldest, ahead of h[2], so index 0 completes slot 0, which then takes h[3].
    ASSERT_TRUE(CompletePending(kAdd, 0));
    ASSERT_TRUE(WaitUntil([this] { return DataCount() == 2 && PendingCount(kAdd) == 2; }));
    EXPECT_EQ(device_->pInFlight[0], h[3]);
    EXPECT_TRUE(VC_StreamFini(device_));
    EXPECT_EQ(Seen(MM_DRVM_CLOSE).size(), 1u);
}

TEST_F(WorkerTest, SlotsThatCompletedTogetherAreServedInTheOrderTheirRequestsWentOut) {
    const std::vector<LPVIDEOHDR> h = InitWith(4);
    ASSERT_EQ(VC_StreamStart(device_), TRUE);
    ASSERT_TRUE(WaitUntil([] { return PendingCount(kAdd) == 2 && PendingCount(kWaitError) == 1; }));
    // Slot 0 finishes and takes h[2], so slot 1's h[1] went out before slot 0's h[2].
    ASSERT_TRUE(CompletePending(kAdd, 0));
    ASSERT_TRUE(WaitUntil([this] { return DataCount() == 1 && PendingCount(kAdd) == 2; }));
    ASSERT_EQ(device_->pInFlight[0], h[2]);
    ASSERT_EQ(device_->pInFlight[1], h[1]);

    // Both requests complete, the later one first, while the worker is busy sending its next
    // wait-error request: when it next waits, both slots are done.
    auto armed = std::make_shared<std::atomic<bool>>(true);
    RecordingDevice::SetHandler([armed](const RecordedRequest& r) {
        kvxtest::Answer a;
        a.pend = r.code == kAdd || r.code == kWaitError;
        // The exchange lets one wait-error request trigger the completions. Later ones just pend,
        // so they do not touch whatever is in flight by then.
        if (r.code == kWaitError && armed->exchange(false)) {
            // Index 1 goes first, which leaves h[1] at index 0 for the next line.
            EXPECT_TRUE(CompletePending(kAdd, 1)); // h[2]
            EXPECT_TRUE(CompletePending(kAdd, 0)); // h[1]
        }
        return a;
    });
    // This wakes the worker, which sends its next wait-error request and so runs the armed
    // handler.
    ASSERT_TRUE(CompletePending(kWaitError));
    ASSERT_TRUE(WaitUntil([this] { return DataCount() == 3; }));
    // Had the handler not fired, the two completions would not have come together and the order
    // below would prove nothing.
    EXPECT_FALSE(armed->load());
    // Serving by slot number would give h[2], in slot 0, before h[1], in slot 1.
    EXPECT_EQ(Seen(MM_DRVM_DATA), (std::vector<DWORD_PTR>{P(h[0]), P(h[1]), P(h[2])}));
    EXPECT_TRUE(VC_StreamFini(device_));
}

TEST_F(WorkerTest, AResetReturnsInFlightHeadersInTheirOrderThenTheQueueAllMarkedDone) {
    // The device's reset completes the stream's requests, as kvxcap's does.
    for (bool deviceCompletes : {true, false}) {
        SCOPED_TRACE(deviceCompletes ? "the reset completes the requests" : "they are cancelled");
        {
            // Each round reads the notifications by position, with its own MM_DRVM_OPEN at index
            // 0, so those of the round before must go.
            std::lock_guard guard(lock_);
            seen_.clear();
        }
        // The default answers do nothing special on a reset, so in the second round the pending
        // requests are still at the device when it returns. The first round replaces this handler
        // below.
        Answer();
        if (deviceCompletes) {
            auto previous = [](const RecordedRequest& r) -> kvxtest::Answer {
                kvxtest::Answer a;
                a.pend = r.code == kAdd || r.code == kWaitError;
                if (r.code == kReset) {
                    // Completing index 0 until the list is empty also finishes the pending
                    // wait-error request, not just the two buffers.
                    while (!RecordingDevice::Pending().empty()) {
                        RecordingDevice::Complete(0, STATUS_SUCCESS);
                    }
                }
                return a;
            };
            RecordingDevice::SetHandler(previous);
        }
        Init();
        LPVIDEOHDR h[4] = {NewHeader(), NewHeader(), NewHeader(), NewHeader()};
        // One header is queued before the start and three are added after it, so both ways into a
        // slot are used: h[0] takes slot 0, h[1] slot 1, and h[2] and h[3] wait.
        VC_StreamAddBuffer(device_, h[0]);
        ASSERT_EQ(VC_StreamStart(device_), TRUE);
        VC_StreamAddBuffer(device_, h[1]);
        VC_StreamAddBuffer(device_, h[2]);
        VC_StreamAddBuffer(device_, h[3]);
        // Slot 0 finishes and takes h[2], so slot 1's h[1] went out before slot 0's h[2].
        ASSERT_TRUE(CompletePending(kAdd, 0));
        ASSERT_TRUE(WaitUntil([this] { return DataCount() == 1 && PendingCount(kAdd) == 2; }));
        ASSERT_EQ(device_->pInFlight[0], h[2]);
        ASSERT_EQ(device_->pInFlight[1], h[1]);

        EXPECT_EQ(VC_StreamReset(device_), TRUE);
        const std::vector<Notification> seen = Notifications();
        std::vector<DWORD_PTR> returned;
        for (std::size_t i = 2; i < seen.size(); ++i) { // after OPEN and h[0]'s DATA
            EXPECT_EQ(seen[i].message, MM_DRVM_DATA);
            EXPECT_EQ(seen[i].flags, VHDR_DONE) << "done, not a key frame";
            returned.push_back(seen[i].parameter);
        }
        // The request order decides among the in-flight headers: h[1] from slot 1, then h[2] from
        // slot 0. The queued h[3] follows.
        EXPECT_EQ(returned, (std::vector<DWORD_PTR>{P(h[1]), P(h[2]), P(h[3])}));
        EXPECT_EQ(device_->dwInFlight, 0u);
        // Cancelled requests may leave the device a little after the reset has answered, so an
        // empty list is waited for if it is not there at once.
        EXPECT_TRUE(RecordingDevice::Pending().empty() ||
                    WaitUntil([] { return RecordingDevice::Pending().empty(); }));
        EXPECT_TRUE(VC_StreamFini(device_));
        // The second round starts on a freshly opened device, so nothing of the first can affect
        // it. TearDown closes the one opened last.
        VC_CloseDevice(device_);
        device_ = VC_OpenDevice(nullptr, 0);
        ASSERT_NE(device_, nullptr);
    }
}

TEST_F(WorkerTest, TheEndReturnsEveryHeaderBeforeTheWorkerGoes) {
    // Three headers leave two in flight and one queued, so the end has to empty both places.
    const std::vector<LPVIDEOHDR> h = InitWith(3);
    ASSERT_EQ(VC_StreamStart(device_), TRUE);
    ASSERT_TRUE(WaitUntil([] { return PendingCount(kAdd) == 2 && PendingCount(kWaitError) == 1; }));
    // This drops the record of what was sent, not the pending requests, so the codes below are
    // those of the end alone.
    RecordingDevice::ClearRequests();
    EXPECT_TRUE(VC_StreamFini(device_));
    EXPECT_EQ(RecordingDevice::Codes(), (std::vector<ULONG>{kReset, kFini}));
    EXPECT_EQ(Seen(MM_DRVM_DATA), (std::vector<DWORD_PTR>{P(h[0]), P(h[1]), P(h[2])}));
    for (LPVIDEOHDR header : h) {
        // The headers are marked done without the key-frame flag, which tells the client that they
        // carry no picture.
        EXPECT_EQ(header->dwFlags, VHDR_DONE);
    }
    EXPECT_EQ(Notifications().back().message, MM_DRVM_CLOSE);
    // The thread is already gone when VC_StreamFini returns, so no callback can come after it.
    EXPECT_EQ(plat::win32::RunningThreadCount(), 0u);
    EXPECT_TRUE(RecordingDevice::Pending().empty()) << "nothing left at the device";
}

TEST_F(WorkerTest, SkippedFramesAccumulateUntilGetErrorReadsThem) {
    Init();
    ASSERT_EQ(VC_StreamStart(device_), TRUE);
    // The running total goes 3, 3, 5. The notifications carry that total rather than the latest
    // answer, hence 3 and 5.
    for (DWORD answer : {3u, 0u, 2u}) {
        ASSERT_TRUE(WaitUntil([] { return PendingCount(kWaitError) == 1; }));
        ASSERT_TRUE(CompletePending(kWaitError, 0, STATUS_SUCCESS, answer));
    }
    // A new pending request means the worker has dealt with the last answer. Reading the total
    // earlier could miss its 2.
    ASSERT_TRUE(WaitUntil([] { return PendingCount(kWaitError) == 1; }));
    EXPECT_EQ(Seen(MM_DRVM_ERROR), (std::vector<DWORD_PTR>{3, 5})) << "an answer of 0 is silent";
    EXPECT_EQ(VC_GetStreamError(device_), 5u);
    // Reading the total also resets it, so a second read without new skips gives 0.
    EXPECT_EQ(VC_GetStreamError(device_), 0u);
    EXPECT_TRUE(VC_StreamFini(device_));
}

TEST_F(WorkerTest, GetErrorLeavesAStoppedStreamStopped) {
    Init();
    LPVIDEOHDR h = NewHeader();
    ASSERT_EQ(VC_StreamStart(device_), TRUE);
    ASSERT_EQ(VC_StreamStop(device_), TRUE);
    EXPECT_EQ(VC_GetStreamError(device_), 0u);
    RecordingDevice::ClearRequests();
    // This would send an add request at once if the get-error call above had set the stream
    // running again.
    EXPECT_EQ(VC_StreamAddBuffer(device_, h), 1u);
    EXPECT_EQ(VC_GetStreamError(device_), 0u);
    EXPECT_TRUE(RecordingDevice::Codes().empty()) << "a stopped stream sends nothing";
    EXPECT_EQ(device_->pQueueHead, h);
    EXPECT_TRUE(VC_StreamFini(device_));
}

TEST_F(WorkerTest, ARefusedFirstBufferSwitchesToTheSystemBufferAndIsFilledFirst) {
    // Answer takes the codes the device refuses, here the add requests.
    Answer({kAdd});
    const std::vector<LPVIDEOHDR> h = InitWith(2);
    ASSERT_EQ(VC_StreamStart(device_), TRUE);
    ASSERT_TRUE(
        WaitUntil([] { return PendingCount(kSysBuf) == 1 && PendingCount(kWaitError) == 1; }));
    // There is one add request although two headers wait: after the first refusal the stream asks
    // for the system buffer and does not try h[1].
    EXPECT_EQ(RecordingDevice::Codes(),
              (std::vector<ULONG>{kInit, kAdd, kSysBuf, kStart, kWaitError}));
    EXPECT_EQ(device_->pQueueHead, h[0]) << "the refused header is back in front";

    RecordingDevice::ClearRequests();
    ASSERT_TRUE(CompletePending(kSysBuf));
    ASSERT_TRUE(WaitUntil([] { return PendingCount(kSysBuf) == 1; }));
    // After a copy that worked two free requests go out before the next frame is asked for. After
    // a failed copy, in the next test, there is one.
    EXPECT_EQ(RecordingDevice::Codes(),
              (std::vector<ULONG>{kPartial, kFreePartial, kFreePartial, kSysBuf}));
    const RecordedRequest partial = RecordingDevice::Requests()[0];
    EXPECT_EQ(HeaderOf(partial), h[0]);
    kvx::VIDEOHDR sent;
    std::memcpy(&sent, partial.input.data(), sizeof sent);
    EXPECT_EQ(sent.dwReserved[0], 0u) << "from the frame's start";
    EXPECT_EQ(sent.dwReserved[1], h[0]->dwBufferLength) << "as much as the buffer holds";
    EXPECT_EQ(Seen(MM_DRVM_DATA), (std::vector<DWORD_PTR>{P(h[0])}));
    EXPECT_EQ(h[0]->dwFlags, VHDR_DONE | VHDR_KEYFRAME);
    EXPECT_EQ(h[0]->dwBytesUsed, 1000u);
    EXPECT_TRUE(VC_StreamFini(device_));
}

// With both the add and the partial copy refused, the first frame finds no way into h[0]. The
// header must neither be lost nor be handed back unfilled, so it returns to the front, ahead of
// h[1].
TEST_F(WorkerTest, AFailedPartialCopyPutsItsHeaderBackInFront) {
    Answer({kAdd, kPartial});
    const std::vector<LPVIDEOHDR> h = InitWith(2);
    ASSERT_EQ(VC_StreamStart(device_), TRUE);
    ASSERT_TRUE(
        WaitUntil([] { return PendingCount(kSysBuf) == 1 && PendingCount(kWaitError) == 1; }));
    RecordingDevice::ClearRequests();
    ASSERT_TRUE(CompletePending(kSysBuf));
    ASSERT_TRUE(WaitUntil([] { return PendingCount(kSysBuf) == 1; }));
    // The partial copy is released even though it failed, and the next frame is requested without
    // waiting for the client.
    EXPECT_EQ(RecordingDevice::Codes(), (std::vector<ULONG>{kPartial, kFreePartial, kSysBuf}));
    EXPECT_EQ(DataCount(), 0u);
    EXPECT_EQ(device_->pQueueHead, h[0]);

    // The next frame copies: the same header is served.
    Answer({kAdd});
    RecordingDevice::ClearRequests();
    ASSERT_TRUE(CompletePending(kSysBuf));
    ASSERT_TRUE(WaitUntil([this] { return DataCount() == 1; }));
    // The add requests are still refused, so the stream stays with the system buffer and its first
    // new request is the partial copy for h[0].
    EXPECT_EQ(HeaderOf(RecordingDevice::Requests()[0]), h[0]);
    EXPECT_EQ(Seen(MM_DRVM_DATA), (std::vector<DWORD_PTR>{P(h[0])}));
    EXPECT_TRUE(VC_StreamFini(device_));
    EXPECT_EQ(Seen(MM_DRVM_DATA), (std::vector<DWORD_PTR>{P(h[0]), P(h[1])}))
        << "and the rest comes back at the end";
}

TEST_F(WorkerTest, ASecondBufferRefusedWhileTheFirstIsInFlightWaitsForTheSystemBuffer) {
    auto adds = std::make_shared<int>(0);
    RecordingDevice::SetHandler([adds](const RecordedRequest& r) {
        kvxtest::Answer a;
        // The counter moves only for add requests, because && stops before ++ for other codes.
        // This line must come before the status, which reads the new count: the first add pends,
        // the second finds 2 and is refused.
        a.pend = r.code == kWaitError || r.code == kSysBuf || (r.code == kAdd && ++*adds == 1);
        a.status = r.code == kAdd && *adds == 2 ? STATUS_UNSUCCESSFUL : STATUS_SUCCESS;
        return a;
    });
    const std::vector<LPVIDEOHDR> h = InitWith(3);
    ASSERT_EQ(VC_StreamStart(device_), TRUE);
    ASSERT_TRUE(WaitUntil([] { return PendingCount(kWaitError) == 1; }));
    // h[1] went back to the queue, so the one add request left at the device is that of h[0].
    EXPECT_EQ(PendingHeaders(kAdd), (std::vector<LPVIDEOHDR>{h[0]}));
    EXPECT_EQ(PendingCount(kSysBuf), 0u) << "not while a buffer is in flight";
    EXPECT_EQ(device_->pQueueHead, h[1]);

    // Once h[0] is done nothing is in flight, and the switch to the system buffer can take place.
    ASSERT_TRUE(CompletePending(kAdd));
    ASSERT_TRUE(WaitUntil([] { return PendingCount(kSysBuf) == 1; }));
    EXPECT_EQ(Seen(MM_DRVM_DATA), (std::vector<DWORD_PTR>{P(h[0])}));
    // The call needs the worker's answer and would block for good on a stalled one, so it runs
    // under the time limit.
    EXPECT_EQ(WithinTenSeconds([this] { return VC_GetStreamError(device_); }), 0u)
        << "the worker still answers";
    EXPECT_TRUE(VC_StreamFini(device_));
}

TEST_F(WorkerTest, AFailedWaitErrorOnAStoppedStreamDoesNotStallTheWorker) {
    Init();
    ASSERT_EQ(VC_StreamStart(device_), TRUE);
    ASSERT_TRUE(WaitUntil([] { return PendingCount(kWaitError) == 1; }));
    // The stop leaves the wait-error request pending, so its failure reaches the worker while the
    // stream is stopped.
    ASSERT_EQ(VC_StreamStop(device_), TRUE);
    ASSERT_TRUE(CompletePending(kWaitError, 0, STATUS_CANCELLED));
    EXPECT_EQ(WithinTenSeconds([this] { return VC_GetStreamError(device_); }), 0u);
    // The get-error answer shows that the worker has moved on, so a request sent again by mistake
    // would be visible here.
    EXPECT_EQ(PendingCount(kWaitError), 0u) << "a stopped stream sends no new one";
    EXPECT_EQ(VC_StreamStart(device_), TRUE);
    ASSERT_TRUE(WaitUntil([] { return PendingCount(kWaitError) == 1; })) << "started, it does";
    EXPECT_TRUE(VC_StreamFini(device_));
}

TEST_F(WorkerTest, ACallbackThatCallsBackInRunsInPlace) {
    Init();
    LPVIDEOHDR h = NewHeader();
    std::atomic<DWORD> answered{0};
    {
        // The callback reads react_ on the worker thread, so it is changed under the lock.
        std::lock_guard guard(lock_);
        react_ = [&](UINT message, DWORD_PTR parameter) {
            // The check limits the reaction to the first returned header. Otherwise a header
            // handed back later would be added again as well.
            if (message == MM_DRVM_DATA && answered.load() == 0) {
                // The client hands the filled buffer straight back, from the callback.
                answered = VC_StreamAddBuffer(device_, reinterpret_cast<LPVIDEOHDR>(parameter));
            }
        };
    }
    VC_StreamAddBuffer(device_, h);
    ASSERT_EQ(VC_StreamStart(device_), TRUE);
    ASSERT_TRUE(WaitUntil([] { return PendingCount(kAdd) == 1; }));
    ASSERT_TRUE(CompletePending(kAdd));
    // One add request was pending before the completion too, so the callback's answer is needed to
    // tell the new request from the old.
    ASSERT_TRUE(WaitUntil([&] { return PendingCount(kAdd) == 1 && answered.load() != 0; }))
        << "sent again from the callback";
    EXPECT_EQ(answered.load(), 1u);
    EXPECT_EQ(PendingHeaders(kAdd), (std::vector<LPVIDEOHDR>{h}));
    EXPECT_FALSE(WithinTenSeconds([this] {
        // On the worker thread the end is refused: it cannot end itself.
        BOOL ended = TRUE;
        {
            std::lock_guard guard(lock_);
            // This replaces the reaction that hands the buffer back, so the reset can return h
            // without its being queued again.
            react_ = [&](UINT, DWORD_PTR) { ended = VC_StreamFini(device_); };
        }
        // The reset returns h through the callback on the worker, and that callback tries to end
        // the stream. The notifications are done when the reset answers, so `ended` is set by
        // then.
        VC_StreamReset(device_);
        return ended;
    }));
    {
        std::lock_guard guard(lock_);
        // The reaction refers to `ended`, which went away with the lambda. It must be removed
        // before the end below sends its MM_DRVM_CLOSE.
        react_ = nullptr;
    }
    EXPECT_TRUE(VC_StreamFini(device_));
}

// Init is not called, so no worker exists. The calls must return at once instead of waiting for an
// answer that nobody would give.
TEST_F(WorkerTest, WithoutAWorkerTheOperationsAnswerZeroAndSendNothing) {
    LPVIDEOHDR h = NewHeader();
    RecordingDevice::ClearRequests();
    EXPECT_FALSE(VC_StreamFini(device_));
    EXPECT_EQ(VC_StreamAddBuffer(device_, h), 0u);
    EXPECT_EQ(VC_GetStreamError(device_), 0u);
    EXPECT_EQ(VC_StreamReset(device_), 0u);
    EXPECT_EQ(VC_StreamStart(device_), 0u);
    EXPECT_EQ(VC_StreamStop(device_), 0u);
    MMTIME time{};
    EXPECT_FALSE(VC_GetStreamPos(device_, &time));
    EXPECT_TRUE(RecordingDevice::Codes().empty());
    // A null device is answered like one without a worker.
    EXPECT_FALSE(VC_StreamFini(nullptr));
}

TEST_F(WorkerTest, AFailedInitStillOpensAndClosesAndLeavesNoWorker) {
    Answer({kInit});
    EXPECT_FALSE(VC_StreamInit(device_, &callback_, 33333));
    EXPECT_EQ(device_->hThread, nullptr);
    // The client sees a matched pair even though the stream did not come up, so it can release in
    // MM_DRVM_CLOSE what it set up in MM_DRVM_OPEN.
    EXPECT_EQ(Seen(MM_DRVM_OPEN).size(), 1u);
    EXPECT_EQ(Seen(MM_DRVM_CLOSE).size(), 1u);
    EXPECT_EQ(plat::win32::RunningThreadCount(), 0u);
    // 33333 is 0x8235, which as a little-endian DWORD gives the bytes 35 82 00 00.
    EXPECT_EQ(RecordingDevice::Requests()[0].input, (std::vector<BYTE>{0x35, 0x82, 0, 0}))
        << "33333 microseconds a frame";

    Answer();
    Init();
    // The refused second init leaves the running worker alone: the position below is still
    // answered.
    EXPECT_FALSE(VC_StreamInit(device_, &callback_, 33333)) << "one worker per stream";
    MMTIME time{};
    EXPECT_TRUE(VC_GetStreamPos(device_, &time));
    EXPECT_EQ(time.wType, TIME_MS);
    EXPECT_EQ(time.u.ms, 12345u);
    VC_CloseDevice(device_); // ends the worker
    // TearDown would otherwise close the same device a second time.
    device_ = nullptr;
    // One close belongs to the failed init and one to VC_CloseDevice, so the refused second init
    // sent none.
    EXPECT_EQ(Seen(MM_DRVM_CLOSE).size(), 2u);
    EXPECT_EQ(plat::win32::RunningThreadCount(), 0u);
}

} // namespace
} // namespace kvxtest
