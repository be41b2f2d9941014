// The capture client's fixture; see capture_fixture.h.
#include "tests/capture/user/capture_fixture.h"

#include <cstring>

namespace kvxtest {

// The fixture puts a recording device behind the client and scripts its replies: Answer decides
// which requests finish at once and which pend, and CompletePending later finishes a pended one.
// The notifications that follow arrive through Callback, which tests await with WaitUntil and read
// with Notifications. Callback is static and has no fixture pointer, so what it touches is static
// too; lock_ guards seen_ and react_ between the worker and the test thread.
std::mutex CaptureClientTest::lock_;
std::vector<Notification> CaptureClientTest::seen_;
std::function<void(UINT, DWORD_PTR)> CaptureClientTest::react_;

void CaptureClientTest::SetUp() {
    KernelDriverTest::SetUp();
    RecordingDevice::Register(u"fakecap.sys", u"VidCap0", u"VidCap0", true);
    ASSERT_EQ(StartService(u"fakecap", u"fakecap.sys"), ERROR_SUCCESS);
    Answer();
    client_ = plat::CreateProcess(false);
    processes_.push_back(client_);
    // From here the client is the current process, so NewHeader's allocations land in its memory.
    scope_ = std::make_unique<plat::ProcessScope>(client_);
    {
        // Static state outlives a fixture object, so the previous test's records and reaction are
        // dropped here.
        std::lock_guard guard(lock_);
        seen_.clear();
        react_ = nullptr;
    }
    callback_.dwCallback = reinterpret_cast<DWORD_PTR>(&Callback);
    // The callback type goes in the high word: 3 << 16 = 0x30000, the value of CALLBACK_FUNCTION.
    callback_.dwFlags = DCB_FUNCTION << 16;
    callback_.hDriver = reinterpret_cast<HDRVR>(0x4D0);
    callback_.dwInstance = 0x1234;
}

void CaptureClientTest::TearDown() {
    scope_.reset();
    StopService(u"fakecap");
    EXPECT_EQ(plat::win32::RunningThreadCount(), 0u) << "a worker is left running";
    KernelDriverTest::TearDown();
}

void CaptureClientTest::Answer(std::vector<ULONG> refuse, DWORD busType) {
    // Captures by value, since the handler runs after Answer has returned.
    RecordingDevice::SetHandler([refuse, busType](const RecordedRequest& r) {
        kvxtest::Answer a;
        // Checked before the switch, so a refused code fails at once even if it would otherwise
        // pend.
        if (std::find(refuse.begin(), refuse.end(), r.code) != refuse.end()) {
            a.status = STATUS_UNSUCCESSFUL;
            return a;
        }
        switch (r.code) {
        case kvx::IOCTL_VC_ADD_BUFFER:
        case kvx::IOCTL_VC_WAIT_ERROR:
        case kvx::IOCTL_VC_CAP_TO_SYSBUF:
            a.pend = true;
            break;
        case kvx::IOCTL_VC_PARTIAL_CAPTURE:
        case kvx::IOCTL_VC_FRAME: {
            a.output = r.input; // the header back, with the bytes used
            kvx::VIDEOHDR header;
            std::memcpy(&header, r.input.data(), sizeof header);
            header.dwBytesUsed = 1000;
            std::memcpy(a.output.data(), &header, sizeof header);
            break;
        }
        case kvx::IOCTL_VC_GET_POSITION:
            // Little-endian: 0x00003039 = 12345.
            a.output = {0x39, 0x30, 0, 0}; // 12345 ms
            break;
        case kvx::IOCTL_VC_GET_BUS_TYPE:
            a.output.resize(sizeof busType);
            std::memcpy(a.output.data(), &busType, sizeof busType);
            break;
        default:
            break;
        }
        return a;
    });
}

kvxcap32::LPVIDEOHDR CaptureClientTest::NewHeader(DWORD bufferBytes) {
    auto* header =
        static_cast<kvxcap32::LPVIDEOHDR>(plat::ProcessVirtualAlloc(sizeof(kvx::VIDEOHDR)));
    // lpData is 32 bits wide, so the buffer's address must lie below 4 GB.
    header->lpData = static_cast<std::uint32_t>(
        reinterpret_cast<ULONG_PTR>(plat::ProcessVirtualAlloc(bufferBytes)));
    header->dwBufferLength = bufferBytes;
    headers_.push_back(header);
    return header;
}

bool CaptureClientTest::WaitUntil(const std::function<bool()>& done) {
    // `done` is tested before the deadline, so a condition that already holds returns without
    // sleeping.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

std::vector<Notification> CaptureClientTest::Notifications() {
    // Returns a copy, so callers can walk it while the worker appends.
    std::lock_guard guard(lock_);
    return seen_;
}

std::size_t CaptureClientTest::DataCount() {
    std::size_t n = 0;
    for (const Notification& s : Notifications()) {
        n += s.message == MM_DRVM_DATA;
    }
    return n;
}

int CaptureClientTest::PendingIndex(ULONG code, int nth) {
    const std::vector<RecordedRequest> pending = RecordingDevice::Pending();
    for (std::size_t i = 0; i < pending.size(); ++i) {
        // nth drops only on a matching code: with codes A, B, A and nth 1, the first A lowers it
        // to 0 and index 2 is returned.
        if (pending[i].code == code && nth-- == 0) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

bool CaptureClientTest::CompletePending(ULONG code, int nth, NTSTATUS status, DWORD word) {
    const int index = PendingIndex(code, nth);
    if (index < 0) {
        return false;
    }
    std::vector<BYTE> output = RecordingDevice::Pending()[index].input;
    if (code == kvx::IOCTL_VC_WAIT_ERROR) {
        output.assign(reinterpret_cast<const BYTE*>(&word),
                      reinterpret_cast<const BYTE*>(&word) + sizeof word);
    } else if (output.size() >= sizeof(kvx::VIDEOHDR)) {
        kvx::VIDEOHDR header;
        std::memcpy(&header, output.data(), sizeof header);
        // 2000 here against 1000 in Answer tells a completed request from one answered at once.
        header.dwBytesUsed = 2000;
        header.dwTimeCaptured = 40;
        std::memcpy(output.data(), &header, sizeof header);
    }
    return RecordingDevice::Complete(index, status, output);
}

kvxcap32::LPVIDEOHDR CaptureClientTest::HeaderOf(const RecordedRequest& r) const {
    kvx::VIDEOHDR header;
    std::memcpy(&header, r.input.data(), sizeof header);
    for (kvxcap32::LPVIDEOHDR h : headers_) {
        // The request holds a copy of the header, not its address, so the buffer address
        // identifies it.
        if (h->lpData == header.lpData) {
            return h;
        }
    }
    return nullptr;
}

void CaptureClientTest::Callback(HDRVR, UINT message, DWORD_PTR, DWORD_PTR p1, DWORD_PTR) {
    // p1 is a header pointer only for MM_DRVM_DATA; other messages must not dereference it.
    const DWORD flags =
        message == MM_DRVM_DATA ? reinterpret_cast<kvxcap32::LPVIDEOHDR>(p1)->dwFlags : 0;
    std::function<void(UINT, DWORD_PTR)> react;
    {
        std::lock_guard guard(lock_);
        seen_.push_back({message, p1, flags, GetCurrentThreadId()});
        react = react_;
    }
    // Called after the lock is released: lock_ is not recursive, so a reaction calling
    // Notifications would otherwise deadlock.
    if (react) {
        react(message, p1);
    }
}

} // namespace kvxtest
