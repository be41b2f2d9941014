// The kernel drivers' test fixture: see kernel_fixture.h.
#include "tests/support/kernel_fixture.h"

#include <cstring>

#include "capture/kernel/kvxcap.h"
#include "display/display.h"
#include "display/drv.h"
#include "i2c/kvxi2c.h"
#include "platform/hal/devices.h"
#include "platform/ntddk/iomanager.h"
#include "platform/winsvc/winsvc.h"

namespace kvxtest {

namespace {

// Builds a simulated machine for a driver test and takes it apart again, keeping the order the
// objects depend on. CreateBoard must come before BootDisplay, because the display device is built
// on the board's miniport, and a driver's service must be running before OpenClient can reach its
// device. Each helper enters a process scope before it calls the system, the installer's for
// services and the client's for device handles. Started services and client processes are recorded
// so that TearDown can undo them before it counts what the drivers left behind.
DEVMODEW Mode640x480x8() {
    DEVMODEW dm{};
    dm.dmSize = sizeof(DEVMODEW);
    dm.dmLogPixels = 96;
    dm.dmPelsWidth = 640;
    dm.dmPelsHeight = 480;
    dm.dmBitsPerPel = 8;
    dm.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT;
    return dm;
}

// A request for zero bytes still allocates one, so Ioctl has a real pointer to fill, copy from and
// free. Ioctl enters the client's scope before calling this.
BYTE* Alloc(DWORD bytes) {
    return static_cast<BYTE*>(plat::ProcessVirtualAlloc(bytes ? bytes : 1));
}

} // namespace

// Bytes the driver leaves alone keep the fill value, which tells them apart from bytes it set to
// zero. If only the first 4 of 8 output bytes are written, the last four still read 0xEE with the
// default fill.
Reply Client::Ioctl(DWORD code, const void* in, DWORD inBytes, DWORD outBytes, BYTE fill) const {
    plat::ProcessScope scope(process);
    BYTE* input = Alloc(inBytes);
    BYTE* output = Alloc(outBytes);
    if (inBytes != 0) {
        std::memcpy(input, in, inBytes);
    }
    std::memset(output, fill, outBytes);
    Reply reply;
    reply.ok = DeviceIoControl(handle, code, input, inBytes, outBytes ? output : nullptr, outBytes,
                               &reply.bytes, nullptr);
    // The error is read before the buffers are freed, since a later system call may replace it.
    reply.error = reply.ok ? 0 : GetLastError();
    reply.out.assign(output, output + outBytes);
    plat::ProcessVirtualFree(input);
    plat::ProcessVirtualFree(output);
    return reply;
}

bool Client::Close() {
    plat::ProcessScope scope(process);
    const bool closed = CloseHandle(handle) != FALSE;
    // The handle is forgotten even when closing failed, so a second Close cannot hit a handle
    // value that has been given out again.
    handle = INVALID_HANDLE_VALUE;
    return closed;
}

void KernelDriverTest::SetUp() {
    plat::ResetSystem();
    kvxdisp::SupportImageUnload();
    kvxi2c::RegisterImage();
    kvxcap::RegisterImage();
    // The installer is kept out of processes_, so the loop in TearDown that destroys the clients
    // leaves it alone.
    installer_ = plat::CreateProcess(true);
}

void KernelDriverTest::TearDown() {
    for (auto it = services_.rbegin(); it != services_.rend(); ++it) {
        StopService(*it);
    }
    for (plat::ProcessId pid : processes_) {
        plat::DestroyProcess(pid);
    }
    // Deferred work runs before the counts, because work still queued could be holding something
    // they look for.
    plat::IoRunDeferredWork();
    ShutdownDisplay();
    // These are expectations and not assertions, so one leftover neither hides the others nor
    // skips the resets below.
    EXPECT_EQ(plat::DeviceObjectCount(), 0u) << "a driver left a device";
    EXPECT_EQ(plat::IoSpaceMappings(), 0u) << "a driver left a mapping";
    EXPECT_EQ(plat::InterruptsConnected(), 0u) << "a driver left its interrupt connected";
    EXPECT_EQ(plat::PendingRequestCount(), 0u);
    EXPECT_EQ(plat::PoolOutstanding(plat::MakeTag('D', 'd', 'k', ' ')).blocks, 0u);
    EXPECT_EQ(plat::PoolOutstanding(plat::MakeTag('I', '2', 'C', 'f')).blocks, 0u);
    probe_.reset();
    board_.reset();
    kvxdisp::SupportImageUnload();
    plat::ResetSystem();
}

void KernelDriverTest::CreateBoard(const board::BoardConfig& config) {
    // The probe refers to the board and goes first. Resetting the old board before make_unique
    // keeps two boards from existing at once, which plain assignment would allow for a moment.
    probe_.reset();
    board_.reset();
    board_ = std::make_unique<board::Board>(config);
    probe_ = std::make_unique<board::BoardProbe>(*board_);
}

void KernelDriverTest::BootDisplay() {
    BootDisplay(Mode640x480x8());
}

void KernelDriverTest::BootDisplay(const DEVMODEW& mode) {
    display_ = std::make_unique<plat::wm::DisplayDriver>(&::DrvEnableDriver);
    device_ = std::make_unique<plat::wm::DisplayDevice>(*display_, board_->Miniport());
    ASSERT_TRUE(device_->Enable(mode));
}

void KernelDriverTest::ShutdownDisplay() {
    // A test may already have shut the display down, so TearDown's own call has to find nothing to
    // do.
    if (device_) {
        device_->Disable();
    }
    device_.reset();
    display_.reset();
}

DWORD KernelDriverTest::StartService(const std::u16string& name, const std::u16string& image) {
    plat::ProcessScope scope(installer_);
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    const std::u16string path = u"\\SystemRoot\\System32\\drivers\\" + image;
    // Opening comes first so that a service stopped earlier can be started again without creating
    // it twice.
    SC_HANDLE service = OpenServiceW(manager, name.c_str(), SERVICE_ALL_ACCESS);
    if (service == nullptr) {
        service = CreateServiceW(manager, name.c_str(), name.c_str(), SERVICE_ALL_ACCESS,
                                 SERVICE_KERNEL_DRIVER, SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL,
                                 path.c_str(), nullptr, nullptr, u"\0", nullptr, nullptr);
    }
    const DWORD error = StartServiceW(service, 0, nullptr) ? ERROR_SUCCESS : GetLastError();
    if (error == ERROR_SUCCESS) {
        services_.push_back(name);
    }
    CloseServiceHandle(service);
    CloseServiceHandle(manager);
    return error;
}

DWORD KernelDriverTest::StopService(const std::u16string& name) {
    plat::ProcessScope scope(installer_);
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    SC_HANDLE service = OpenServiceW(manager, name.c_str(), SERVICE_ALL_ACCESS);
    SERVICE_STATUS status{};
    const DWORD error =
        ControlService(service, SERVICE_CONTROL_STOP, &status) ? ERROR_SUCCESS : GetLastError();
    CloseServiceHandle(service);
    CloseServiceHandle(manager);
    std::erase(services_, name);
    return error;
}

Client KernelDriverTest::OpenClient(const std::u16string& device, bool administrator,
                                    bool overlapped) {
    Client client;
    client.process = plat::CreateProcess(administrator);
    // The process is recorded before the open is tried, so it is destroyed at teardown even when
    // the open fails.
    processes_.push_back(client.process);
    plat::ProcessScope scope(client.process);
    const std::u16string name = u"\\\\.\\" + device;
    client.handle = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                OPEN_EXISTING, overlapped ? FILE_FLAG_OVERLAPPED : 0, nullptr);
    return client;
}

long long KernelDriverTest::ServiceValue(const std::u16string& service,
                                         const std::u16string& subkey,
                                         const std::u16string& value) {
    std::u16string key = std::u16string(plat::kServicesPath) + u"\\" + service;
    if (!subkey.empty()) {
        key += u"\\" + subkey;
    }
    DWORD data = 0;
    ULONG type = 0, bytes = sizeof data;
    if (!NT_SUCCESS(
            plat::RegQueryValue(plat::Hive::LocalMachine, key, value, &type, &data, &bytes)) ||
        type != REG_DWORD) {
        return -1;
    }
    // The wider return type keeps -1 distinct from all stored values: 0xFFFFFFFF comes back as
    // 4294967295.
    return data;
}

std::u16string KernelDriverTest::ServiceString(const std::u16string& service,
                                               const std::u16string& subkey,
                                               const std::u16string& value) {
    std::u16string key = std::u16string(plat::kServicesPath) + u"\\" + service;
    if (!subkey.empty()) {
        key += u"\\" + subkey;
    }
    char16_t data[64] = {};
    ULONG type = 0, bytes = sizeof data - 2;
    if (!NT_SUCCESS(
            plat::RegQueryValue(plat::Hive::LocalMachine, key, value, &type, data, &bytes))) {
        return u"<missing>";
    }
    // The length comes from the byte count: 8 bytes holding "abc" and its terminator make four
    // units, trimmed to three below.
    std::u16string text(data, bytes / 2);
    while (!text.empty() && text.back() == u'\0') {
        text.pop_back(); // the terminator, when the writer stored one
    }
    return text;
}

} // namespace kvxtest
