// The fixture of the capture device client's and the streaming worker's tests: kvxcap's device
// "\\.\VidCap0" played by the recording device (exclusive, as kvxcap's is), a client process
// (a standard user) current on the test's thread, buffer headers in that process's memory, and
// a stream callback that records every notification with the thread it came on.
#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "capture/user/device.h"
#include "platform/win32/threads.h"
#include "tests/capture/user/recording_device.h"
#include "tests/support/kernel_fixture.h"

namespace kvxtest {

struct Notification {
    UINT message;
    DWORD_PTR parameter;
    DWORD flags; // of the header, as it was when notified (MM_DRVM_DATA)
    DWORD thread;
};

class CaptureClientTest : public KernelDriverTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The device's answers: `refuse` codes fail with STATUS_UNSUCCESSFUL, the stream's buffer,
    // wait-error and system-buffer requests pend, the bus type is `busType`, everything else
    // succeeds without output.
    void Answer(std::vector<ULONG> refuse = {}, DWORD busType = 0);
    kvxcap32::LPVIDEOHDR NewHeader(DWORD bufferBytes = 4096);
    // Waits (real time, 10 s at most) until `done` holds; false when it never did.
    static bool WaitUntil(const std::function<bool()>& done);
    std::vector<Notification> Notifications();
    std::size_t DataCount();
    // The index in RecordingDevice::Pending() of the request with `code` (the n-th of them).
    static int PendingIndex(ULONG code, int nth = 0);
    // Completes the pending request with `code` (the n-th) and, for a header request, echoes its
    // header with `bytesUsed`; for a wait-error request, answers `word`.
    static bool CompletePending(ULONG code, int nth = 0, NTSTATUS status = STATUS_SUCCESS,
                                DWORD word = 0);
    // The header a recorded request carried (by its lpData).
    kvxcap32::LPVIDEOHDR HeaderOf(const RecordedRequest& r) const;

    plat::ProcessId client_ = 0;
    std::unique_ptr<plat::ProcessScope> scope_;
    kvxcap32::VC_StreamCallback callback_{};
    std::vector<kvxcap32::LPVIDEOHDR> headers_;

    static std::mutex lock_;
    static std::vector<Notification> seen_;
    // What the callback does besides recording, on the worker thread.
    static std::function<void(UINT, DWORD_PTR)> react_;
    static void Callback(HDRVR, UINT message, DWORD_PTR, DWORD_PTR p1, DWORD_PTR);
};

} // namespace kvxtest
