// A fixture for the kernel drivers' tests: a fresh system with the driver images registered, a
// board in a chosen configuration (with a probe), kvxdisp booted on it when a test wants the
// shared block and the register semaphore in place, services installed and started through the
// service manager as an administrator, and simulated client processes that open devices and send
// control requests from buffers of their own. Teardown stops the services and checks that
// nothing the drivers made (devices, mappings, interrupt connections, resource claims, pool
// blocks of their tags) is left.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "board/board.h"
#include "platform/kernel/system.h"
#include "platform/ntddk/ntddk.h"
#include "platform/win32/win32.h"
#include "platform/wm/harness.h"

namespace kvxtest {

// What a control request from a client returned.
struct Reply {
    BOOL ok = FALSE;
    DWORD error = 0; // GetLastError() when not ok
    DWORD bytes = 0;
    std::vector<BYTE> out; // the whole output buffer afterwards
};

// A simulated process with one handle on a device.
struct Client {
    plat::ProcessId process = 0;
    HANDLE handle = INVALID_HANDLE_VALUE;

    // A control request from this process; the output buffer is filled with `fill` first.
    Reply Ioctl(DWORD code, const void* in, DWORD inBytes, DWORD outBytes, BYTE fill = 0xEE) const;
    // The same from the calling thread with this client's process current.
    bool Close();
};

class KernelDriverTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Creates the board (and its probe).
    void CreateBoard(const board::BoardConfig& config = {});
    // Boots kvxdisp on the board in 640x480x8 (or the mode given): the mode set writes the shared
    // block's address into register 0x3028.
    void BootDisplay();
    void BootDisplay(const DEVMODEW& mode);
    void ShutdownDisplay();

    // Installs a kernel-driver service for the image and starts it; the Win32 error of the start.
    DWORD StartService(const std::u16string& name, const std::u16string& image);
    DWORD StopService(const std::u16string& name);

    // A process (administrator or standard user) with a handle on "\\.\<device>"; the handle is
    // INVALID_HANDLE_VALUE when the open failed.
    Client OpenClient(const std::u16string& device, bool administrator = true,
                      bool overlapped = false);

    board::Board& Board() { return *board_; }
    plat::wm::DisplayDevice& Display() { return *device_; }
    board::BoardProbe& Probe() { return *probe_; }

    // A REG_DWORD under HKLM "...\Services\<service>\<subkey>"; nullopt-like -1 when missing.
    static long long ServiceValue(const std::u16string& service, const std::u16string& subkey,
                                  const std::u16string& value);
    static std::u16string ServiceString(const std::u16string& service, const std::u16string& subkey,
                                        const std::u16string& value);

    std::vector<plat::ProcessId> processes_;

private:
    std::unique_ptr<board::Board> board_;
    std::unique_ptr<board::BoardProbe> probe_;
    std::unique_ptr<plat::wm::DisplayDriver> display_;
    std::unique_ptr<plat::wm::DisplayDevice> device_;
    std::vector<std::u16string> services_;
    plat::ProcessId installer_ = 0;
};

} // namespace kvxtest
