// The demo's kernel-driver part; see kernel_drivers.h.
#include "tools/demo/kernel_drivers.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "capture/kernel/kvxcap.h"
#include "capture/user/services.h"
#include "i2c/kvxi2c.h"
#include "kvx/i2c.h"
#include "kvx/videochips.h"
#include "platform/hal/devices.h"
#include "platform/kernel/system.h"
#include "platform/ntddk/iomanager.h"
#include "platform/win32/win32.h"
#include "platform/winsvc/winsvc.h"

namespace demo {

namespace {

// Works on UTF-16 units, so a character outside the basic plane, stored as a surrogate pair,
// becomes two question marks.
std::string Narrow(const std::u16string& text) {
    std::string narrow;
    for (char16_t c : text) {
        narrow += c < 0x80 ? static_cast<char>(c) : '?';
    }
    return narrow;
}

// Returns 0 when the service cannot be opened or queried. No real state has that value, since they
// start at SERVICE_STOPPED, 1, so RunKernelDrivers can take 0 as the sign that a service is gone.
DWORD ServiceState(const char16_t* name) {
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
    SC_HANDLE service = OpenServiceW(manager, name, SERVICE_QUERY_STATUS);
    SERVICE_STATUS status{};
    const bool known = service != nullptr && QueryServiceStatus(service, &status);
    CloseServiceHandle(service);
    CloseServiceHandle(manager);
    return known ? status.dwCurrentState : 0;
}

void ReportInstall(const char16_t* name, bool installed) {
    // The running state is asked from the service manager again instead of being inferred from the
    // installer's answer.
    std::printf("  %s: %s (%s)\n", Narrow(name).c_str(),
                installed ? "installed and started, system start" : "NOT installed",
                ServiceState(name) == SERVICE_RUNNING ? "running" : "not running");
}

std::u16string ParameterPath(const char16_t* service) {
    return std::u16string(plat::kServicesPath) + u"\\" + service + u"\\Parameters";
}

// The result is wider than a DWORD so that -1, for a value that cannot be read, differs from every
// stored value, 0xFFFFFFFF included.
long long ParameterDword(const char16_t* service, const char16_t* value) {
    DWORD data = 0;
    ULONG type = 0, bytes = sizeof data;
    if (!NT_SUCCESS(plat::RegQueryValue(plat::Hive::LocalMachine, ParameterPath(service), value,
                                        &type, &data, &bytes))) {
        return -1;
    }
    return data;
}

std::string ParameterString(const char16_t* service, const char16_t* value) {
    char16_t data[32] = {};
    // Two bytes are held back, so the zeroed array keeps a terminator after the longest value, 31
    // units.
    ULONG type = 0, bytes = sizeof data - 2;
    if (!NT_SUCCESS(plat::RegQueryValue(plat::Hive::LocalMachine, ParameterPath(service), value,
                                        &type, data, &bytes))) {
        return "<missing>";
    }
    return Narrow(std::u16string(data, bytes / 2));
}

// One control request from the current process, with buffers of its own.
struct Request {
    BOOL ok;
    DWORD bytes;
    // Send fills all eight bytes whatever the request returned, so read them only when ok is set.
    BYTE out[8];
};

// Must run inside the ProcessScope of the process that owns the handle, because the buffers are
// allocated in the current process. One 4096-byte block serves both directions, input in the first
// half and output in the second, so neither may exceed 2048 bytes; of the output, only the first
// eight bytes reach the caller.
Request Send(HANDLE device, DWORD code, const void* in, DWORD inBytes, DWORD outBytes) {
    auto* input = static_cast<BYTE*>(plat::ProcessVirtualAlloc(4096));
    BYTE* output = input + 2048;
    if (inBytes != 0) {
        std::memcpy(input, in, inBytes);
    }
    Request r{};
    // A request without output passes a null pointer, not an empty buffer.
    r.ok = DeviceIoControl(device, code, input, inBytes, outBytes ? output : nullptr, outBytes,
                           &r.bytes, nullptr);
    std::memcpy(r.out, output, sizeof r.out);
    plat::ProcessVirtualFree(input);
    return r;
}

// Taking and releasing send the same client kind and differ only in the control code. The result
// says whether the driver accepted the request.
bool Lock(HANDLE device, bool take) {
    const kvx::I2C_LockRequest lock{kvx::kI2cLockClientA};
    return Send(device, take ? kvx::IOCTL_I2C_OPEN_DEVICE : kvx::IOCTL_I2C_CLOSE_DEVICE, &lock,
                sizeof lock, 0)
        .ok;
}

HANDLE OpenI2c() {
    // Failure is INVALID_HANDLE_VALUE, not null, and callers must compare with that.
    return CreateFileW(kvx::kI2cDosName, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                       nullptr);
}

const char* ChipName(std::uint8_t address) {
    // Addresses are in eight-bit form with the read/write bit clear, so they are all even. The
    // name is just a label for the scan's output; an unlisted address that answers is still
    // counted.
    switch (address) {
    case 0x34:
    case 0x68:
        return "camera-control chip";
    case 0x88:
        return "video decoder";
    case 0x8A:
        return "TV encoder";
    case 0xC2:
        return "tuner";
    default:
        return "device";
    }
}

// A standard user's process scans the bus: a one-byte read of every address under the bus lock.
bool ScanBus() {
    const plat::ProcessId user = plat::CreateProcess(false);
    bool ok = true;
    {
        plat::ProcessScope scope(user);
        HANDLE device = OpenI2c();
        if (device == INVALID_HANDLE_VALUE) {
            std::printf("  cannot open \\\\.\\kvxi2c: error %lu\n",
                        static_cast<unsigned long>(GetLastError()));
            ok = false;
        } else {
            std::printf("I2C bus scan from a user process through \\\\.\\kvxi2c:\n");
            // The lock is taken once around the whole scan, not once per address.
            Lock(device, true);
            int found = 0;
            // Steps of two leave the read/write bit clear: 127 addresses from 0x02 to 0xFE,
            // without the general-call address 0.
            for (unsigned address = 0x02; address < 0x100; address += 2) {
                kvx::I2C_ReadRequest read{};
                read.ulKind = kvx::kI2cReadData;
                read.bAddress = static_cast<std::uint8_t>(address);
                // The byte read is ignored; a request that succeeds is what marks a device as
                // present.
                if (Send(device, kvx::IOCTL_I2C_READ_DEVICE, &read, sizeof read, 1).ok) {
                    std::printf("  0x%02X  %s\n", address,
                                ChipName(static_cast<std::uint8_t>(address)));
                    ++found;
                }
            }
            Lock(device, false);
            std::printf("  %d devices answered\n", found);
            // A bus on which nothing answers counts as a failure.
            ok = found > 0;
            CloseHandle(device);
        }
    }
    plat::DestroyProcess(user);
    return ok;
}

// Two processes take turns on the bus through lock kind 1, each writing its own registers of
// the colour-balance camera chip and reading them back, while `draw` runs on this thread.
bool ShareTheBus(const std::function<bool()>& draw) {
    constexpr int kRounds = 25;
    // Both client threads update these counters, hence the atomics. The lambda captures them by
    // reference, which holds because both threads are joined before the function returns.
    std::atomic<int> mismatches{0}, transfers{0}, failures{0};
    auto client = [&](std::uint8_t firstRegister) {
        const plat::ProcessId pid = plat::CreateProcess(false);
        {
            // The scope is entered on the client's own thread, so each thread works as its own
            // process.
            plat::ProcessScope scope(pid);
            HANDLE device = OpenI2c();
            for (int round = 0; round < kRounds && device != INVALID_HANDLE_VALUE; ++round) {
                // A refused lock ends this client's rounds and fails the whole test through
                // failures.
                if (!Lock(device, true)) {
                    ++failures;
                    break;
                }
                // The clients use separate registers, 0x10 to 0x13 and 0x20 to 0x23. For the
                // second client, round 5 writes 0x25 to register 0x21, which round 1 had set to
                // 0x21; as the value changes each time, a stale register is noticed.
                const auto value = static_cast<std::uint8_t>(firstRegister + round);
                kvx::I2C_WriteRequest write{};
                write.ulKind = kvx::kI2cWriteRegister;
                write.bAddress = kvx::kI2cCameraBalance;
                write.bRegister = static_cast<std::uint8_t>(firstRegister + round % 4);
                write.bValue = value;
                kvx::I2C_ReadRequest read{};
                read.ulKind = kvx::kI2cReadRegister;
                read.bAddress = kvx::kI2cCameraBalance;
                read.bRegister = write.bRegister;
                // The write's own result is not looked at; a lost write shows in the read-back
                // below.
                Send(device, kvx::IOCTL_I2C_WRITE_DEVICE, &write, sizeof write, 0);
                const Request back =
                    Send(device, kvx::IOCTL_I2C_READ_DEVICE, &read, sizeof read, 1);
                if (!back.ok || back.out[0] != value) {
                    ++mismatches;
                }
                // Counts attempts, failed ones included: two clients with 25 rounds of two
                // transfers make 100 when no client stops early.
                transfers += 2;
                // Released in every round, so that the other process can get its turn between two
                // rounds.
                Lock(device, false);
            }
            if (device == INVALID_HANDLE_VALUE) {
                ++failures;
            } else {
                CloseHandle(device);
            }
        }
        plat::DestroyProcess(pid);
    };
    std::thread first(client, 0x10);
    std::thread second(client, 0x20);
    // Drawing runs on the calling thread between the start and the joins, which is what lets it
    // overlap with the bus traffic.
    const bool drawn = draw();
    first.join();
    second.join();
    std::printf("two processes shared the bus through lock kind 1 while kvxdisp drew: %d "
                "transfers, %d read back wrong, drawing %s\n",
                transfers.load(), mismatches.load(), drawn ? "done" : "FAILED");
    return drawn && mismatches == 0 && failures == 0;
}

} // namespace

bool RunKernelDrivers(board::Board& board, const std::function<bool()>& draw,
                      const std::string& pngPrefix, const CaptureOptions& capture) {
    kvxi2c::RegisterImage();
    kvxcap::RegisterImage();
    // Created before the services start, so that register accesses made while the drivers load are
    // recorded too.
    board::BoardProbe probe(board, 1u << 16);
    // The capture driver's user half installs both services, as its configure message does.
    const plat::ProcessId admin = plat::CreateProcess(true);
    bool ok = true;
    // Declared outside the block because the removal at the end, in a second scope of the same
    // process, needs the profile again.
    kvxcap32::VC_ProfileAccess* profile = nullptr;
    {
        plat::ProcessScope scope(admin);
        std::printf("services, installed by kvxcap32:\n");
        const bool i2c = kvxcap32::I2C_InstallDriver() != FALSE;
        ReportInstall(u"kvxi2c", i2c);
        profile = kvxcap32::VC_OpenProfileAccess(u"kvxcap");
        // This local hides the CaptureOptions parameter of the same name until the block ends;
        // RunCapture below receives the parameter.
        const bool capture = kvxcap32::VC_InstallDriver(profile, nullptr, nullptr) != FALSE;
        ReportInstall(u"kvxcap", capture);
        ok = i2c && capture;
    }
    const std::string deviceName = ParameterString(u"kvxcap", u"DeviceName");
    std::printf("kvxcap's load: device %s, InstallError %lld, Interrupt %lld, IRQL %lld\n",
                deviceName.c_str(), ParameterDword(u"kvxcap", u"InstallError"),
                ParameterDword(u"kvxcap", u"Interrupt"), ParameterDword(u"kvxcap", u"IRQL"));
    // A missing InstallError reads as -1 and so fails here as well.
    ok = ok && ParameterDword(u"kvxcap", u"InstallError") == 0;
    // The call stands before ok so that the scan and the bus sharing run even after an earlier
    // failure. RunCapture is the other way round and is skipped once something has failed.
    ok = ScanBus() && ok;
    ok = ShareTheBus(draw) && ok;
    ok = ok && RunCapture(board, pngPrefix, draw, capture);

    std::size_t passive = 0, interrupt = 0;
    // Records above DISPATCH_LEVEL count as the interrupt routine's, those at or below it as the
    // threads'. Only the second group fails the run; the first is just reported.
    for (const board::PairAccessRecord& r : probe.UnguardedPairAccesses()) {
        (r.irql > DISPATCH_LEVEL ? interrupt : passive) += 1;
    }
    std::printf("index/data accesses without the register semaphore: %zu by drivers' threads, "
                "%zu by the capture interrupt routine\n",
                passive, interrupt);
    ok = ok && passive == 0;
    {
        // The chain stops at the first step that fails, and both services must then read as state
        // 0, which means gone and not merely stopped.
        plat::ProcessScope scope(admin);
        // As the remove message: configuration access first, then both services go.
        const bool stopped = kvxcap32::VC_ConfigAccess(profile) &&
                             kvxcap32::I2C_UninstallDriver() &&
                             kvxcap32::VC_RemoveDriver(profile) && ServiceState(u"kvxcap") == 0 &&
                             ServiceState(u"kvxi2c") == 0;
        kvxcap32::VC_CloseProfileAccess(profile);
        std::printf("services stopped and deleted by kvxcap32: %s\n", stopped ? "yes" : "NO");
        ok = ok && stopped;
    }
    plat::DestroyProcess(admin);
    // Checked last, after the services and the admin process are gone, so whatever is still
    // counted was left behind. Pool is checked for this one tag only.
    const bool clean = plat::DeviceObjectCount() == 0 && plat::IoSpaceMappings() == 0 &&
                       plat::InterruptsConnected() == 0 &&
                       plat::PoolOutstanding(plat::MakeTag('D', 'd', 'k', ' ')).blocks == 0;
    if (!clean) {
        std::printf("the kernel drivers left devices, mappings, interrupts or pool behind\n");
    }
    return ok && clean;
}

} // namespace demo
