// The TV driver's hardware access objects against recording stand-ins: a fake I2C bus driver
// behind "\\.\kvxi2c" that logs every request and fails the ones a test picks, and a display
// seam that logs every escape record. Then the installation of the kvxi2c service through the
// real service manager, with the message box of each failure.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "kvx/escapes.h"
#include "kvx/i2c.h"
#include "kvx/miniport.h"
#include "kvx/tvencoder.h"
#include "platform/ntddk/iomanager.h"
#include "platform/win32/messagebox.h"
#include "platform/winsvc/winsvc.h"
#include "tests/tvout/tv_fixture.h"
#include "tvout/access.h"
#include "tvout/module.h"

namespace kvxtest {
namespace {

using kvxtvout::CCrtcRegisters;
using kvxtvout::CI2CDevice;
using kvxtvout::CVideoBios;

// ---- a fake kvxi2c
// -------------------------------------------------------------------------------

struct FakeRequest {
    DWORD code;
    // A copy, because the request's own buffer does not outlive the request.
    std::vector<BYTE> in;
};

// Holds both what a test tells the fake driver to do and what the driver saw. It is one global
// object because the dispatch routine is a plain function with nowhere else to find it. Assigning
// a fresh FakeI2c clears the log, the counters and the chosen failures together, which a test may
// also do halfway through with the device still open.
struct FakeI2c {
    std::vector<FakeRequest> requests;
    int writes = 0;
    // Counted over all writes since the last full reset; clearing only the request log does not
    // restart the count.
    int failWrite = 0; // the write (1-based) that fails; 0 none
    NTSTATUS failStatus = STATUS_DEVICE_BUSY;
    NTSTATUS openStatus = STATUS_SUCCESS;
    // The fake fills this many bytes without checking, so it must not exceed the output room the
    // caller offers.
    ULONG readBytes = 1; // what a read returns
    NTSTATUS readStatus = STATUS_SUCCESS;
    // Zero at the end of a test means that each lock granted was also released; a refused open
    // does not count.
    int held = 0; // locks taken less locks given back
};
FakeI2c gFake;

// Serves all the request kinds the driver registers. Opening, cleanup and closing of the handle
// simply succeed and are not logged. Control requests are logged before their outcome is decided,
// so refused and failed ones show up in the log too.
NTSTATUS FakeDispatch(PDEVICE_OBJECT, PIRP irp) {
    const PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
    NTSTATUS status = STATUS_SUCCESS;
    ULONG_PTR information = 0;
    if (stack->MajorFunction == IRP_MJ_DEVICE_CONTROL) {
        const DWORD code = stack->Parameters.DeviceIoControl.IoControlCode;
        const auto* in = static_cast<const BYTE*>(irp->AssociatedIrp.SystemBuffer);
        // The input has to be copied before the switch, because a read writes its answer into the
        // same system buffer.
        gFake.requests.push_back(
            {code,
             std::vector<BYTE>(in, in + stack->Parameters.DeviceIoControl.InputBufferLength)});
        switch (code) {
        case kvx::IOCTL_I2C_OPEN_DEVICE:
            status = gFake.openStatus;
            gFake.held += NT_SUCCESS(status) ? 1 : 0;
            break;
        case kvx::IOCTL_I2C_CLOSE_DEVICE:
            --gFake.held;
            break;
        case kvx::IOCTL_I2C_WRITE_DEVICE:
            // The count is raised before the comparison, so the first write is number 1 and a
            // failWrite of 0 never matches.
            if (++gFake.writes == gFake.failWrite) {
                status = gFake.failStatus;
            }
            break;
        case kvx::IOCTL_I2C_READ_DEVICE:
            status = gFake.readStatus;
            std::memset(irp->AssociatedIrp.SystemBuffer, 0x5A, gFake.readBytes);
            information = gFake.readBytes;
            break;
        default:
            status = STATUS_INVALID_DEVICE_REQUEST;
        }
    }
    irp->IoStatus.Status = status;
    // A failed request reports no bytes, even though the read case has already filled the buffer.
    irp->IoStatus.Information = NT_SUCCESS(status) ? information : 0;
    // The request must not be touched once it is completed, which is why the status is returned
    // from the local variable.
    IoCompleteRequest(irp, IO_NO_INCREMENT);
    return status;
}

// Undoes what FakeEntry made, the link first so that the name never points at a deleted device. A
// device left behind would outlive the driver that serves it.
void FakeUnload(PDRIVER_OBJECT driver) {
    UNICODE_STRING link;
    RtlInitUnicodeString(&link, u"\\DosDevices\\kvxi2c");
    IoDeleteSymbolicLink(&link);
    IoDeleteDevice(driver->DeviceObject);
}

// Creates the device under the name the access objects open. The symbolic link is what makes
// "\\.\kvxi2c" lead to it from a client process.
NTSTATUS FakeEntry(PDRIVER_OBJECT driver, PUNICODE_STRING) {
    UNICODE_STRING name, link;
    RtlInitUnicodeString(&name, u"\\Device\\kvxi2c");
    RtlInitUnicodeString(&link, u"\\DosDevices\\kvxi2c");
    PDEVICE_OBJECT device = nullptr;
    NTSTATUS status = IoCreateDevice(driver, 0, &name, 0x8300, 0, FALSE, &device);
    if (NT_SUCCESS(status)) {
        IoCreateSymbolicLink(&link, &name);
    }
    // The create entry is needed as well as the control one: without it a client could not open
    // the device at all.
    for (UCHAR major : {IRP_MJ_CREATE, IRP_MJ_CLEANUP, IRP_MJ_CLOSE, IRP_MJ_DEVICE_CONTROL}) {
        driver->MajorFunction[major] = FakeDispatch;
    }
    driver->DriverUnload = FakeUnload;
    return status;
}

// Copies four bytes in the machine's own order, which works at an unaligned offset. The caller
// must make sure that offset + 4 lies within the record.
std::uint32_t Word(const std::vector<BYTE>& bytes, std::size_t offset) {
    std::uint32_t w = 0;
    std::memcpy(&w, bytes.data() + offset, 4);
    return w;
}

// Every byte of a record is 0 but the words given.
void ExpectRecord(const std::vector<BYTE>& bytes, std::size_t size,
                  std::initializer_list<std::pair<std::size_t, std::uint32_t>> words) {
    // A wrong size ends the check here, before the full comparison prints two long records.
    ASSERT_EQ(bytes.size(), size);
    std::vector<BYTE> expected(size, 0);
    for (auto [offset, value] : words) {
        std::memcpy(expected.data() + offset, &value, 4);
    }
    EXPECT_EQ(bytes, expected);
}

class AccessTest : public TvOutTest {
protected:
    void SetUp() override {
        TvOutTest::SetUp();
        // The fake's state is global and would otherwise carry over from the test before.
        gFake = FakeI2c{};
        client_ = plat::CreateProcess(true);
        // Recorded in the fixture's list so that teardown destroys this process along with the
        // others.
        processes_.push_back(client_);
    }
    void TearDown() override {
        // The fake is unloaded before the base class tears the system down. Tests that never
        // loaded it have an empty reference and skip this.
        if (fake_) {
            plat::DriverState state;
            plat::UnloadDriver(fake_, &state);
        }
        TvOutTest::TearDown();
    }
    // Loads the fake under its own image and service names, so the registered kvxi2c.sys stays as
    // it is. It takes over the device name, though, so the real driver must not be running at the
    // same time. Tests call it before they build a CI2CDevice, whose handle is invalid when no
    // driver answers.
    void LoadFake() {
        plat::RegisterImage(
            u"fakei2c.sys",
            plat::ImageExports{{{"DriverEntry", reinterpret_cast<PVOID>(&FakeEntry)}}});
        ASSERT_EQ(plat::LoadDriver(u"fakei2c.sys", u"fakei2c", &fake_), STATUS_SUCCESS);
    }
    // The requests after the lock: (code, bytes in).
    std::vector<DWORD> Codes() const {
        std::vector<DWORD> codes;
        for (const FakeRequest& r : gFake.requests) {
            codes.push_back(r.code);
        }
        return codes;
    }

    plat::ProcessId client_ = 0;
    plat::DriverRef fake_;
};

constexpr DWORD kOpen = kvx::IOCTL_I2C_OPEN_DEVICE;
constexpr DWORD kClose = kvx::IOCTL_I2C_CLOSE_DEVICE;
constexpr DWORD kWrite = kvx::IOCTL_I2C_WRITE_DEVICE;
constexpr DWORD kRead = kvx::IOCTL_I2C_READ_DEVICE;

// The first byte of the block is the starting subaddress and the other 32 are values. Each value
// becomes a write of its own with the subaddress going up by 2, from 0x76 for the first to 0xB4
// for the last. With the lock request in front and the release behind, that makes 34 requests.
TEST_F(AccessTest, TimingBlockIsThirtyTwoWritesInsideOneLock) {
    LoadFake();
    plat::ProcessScope scope(client_);
    kvxtvout::SetPlatformValue();
    CI2CDevice device;
    BYTE block[33];
    block[0] = 0x76;
    for (int i = 1; i < 33; ++i) {
        // Each value is different, so writes sent out of order would be noticed; the largest, 96,
        // still fits a byte.
        block[i] = static_cast<BYTE>(i * 3);
    }
    EXPECT_EQ(device.Write(block, sizeof block), 0u);
    ASSERT_EQ(gFake.requests.size(), 34u);
    EXPECT_EQ(gFake.requests.front().code, kOpen);
    EXPECT_EQ(Word(gFake.requests.front().in, 0), kvx::kI2cLockClientA);
    EXPECT_EQ(gFake.requests.back().code, kClose);
    // The release must name the same lock client as the open did.
    EXPECT_EQ(Word(gFake.requests.back().in, 0), kvx::kI2cLockClientA);
    for (int i = 1; i <= 32; ++i) {
        SCOPED_TRACE(i);
        const FakeRequest& r = gFake.requests[i];
        EXPECT_EQ(r.code, kWrite);
        // {kind 1, the address with bit 0 clear, the subaddress, the value}
        EXPECT_EQ(r.in, (std::vector<BYTE>{1, 0, 0, 0, 0x8A, static_cast<BYTE>(0x76 + 2 * (i - 1)),
                                           block[i], 0}));
    }
    EXPECT_EQ(gFake.held, 0);
}

TEST_F(AccessTest, AFailingWriteEndsTheRunAndGivesTheLockBack) {
    LoadFake();
    plat::ProcessScope scope(client_);
    kvxtvout::SetPlatformValue();
    CI2CDevice device;
    // The block holds five values. The third write fails, so the fourth and fifth are never sent,
    // but the lock is still released and the caller gets the driver's error, busy, in its Win32
    // form.
    gFake.failWrite = 3;
    const BYTE block[] = {0xC8, 1, 2, 3, 4, 5};
    EXPECT_EQ(device.Write(block, sizeof block), DWORD{ERROR_BUSY});
    EXPECT_EQ(Codes(), (std::vector<DWORD>{kOpen, kWrite, kWrite, kWrite, kClose}));
    EXPECT_EQ(gFake.held, 0);

    // A lock that cannot be had is the answer at once: no transfer, nothing to give back.
    gFake = FakeI2c{};
    gFake.openStatus = STATUS_ACCESS_DENIED;
    EXPECT_EQ(device.Write(block, sizeof block), DWORD{ERROR_ACCESS_DENIED});
    BYTE status = 0;
    EXPECT_EQ(device.Read(&status, 1), DWORD{ERROR_ACCESS_DENIED});
    // One open comes from the write and one from the read. A close here would release a lock that
    // was never granted.
    EXPECT_EQ(Codes(), (std::vector<DWORD>{kOpen, kOpen}));
}

TEST_F(AccessTest, ReadsAreOneTransferAndShortOrFailedOnesGiveThirty) {
    LoadFake();
    plat::ProcessScope scope(client_);
    kvxtvout::SetPlatformValue();
    CI2CDevice device;
    BYTE status = 0;
    EXPECT_EQ(device.Read(&status, 1), 0u);
    EXPECT_EQ(status, 0x5A);
    ASSERT_EQ(Codes(), (std::vector<DWORD>{kOpen, kRead, kClose}));
    // {kind 1, the address with bit 0 set, register 0}
    EXPECT_EQ(gFake.requests[1].in, (std::vector<BYTE>{1, 0, 0, 0, 0x8B, 0, 0, 0}));

    struct Case {
        const char* what;
        ULONG bytes;
        NTSTATUS status;
    };
    // The two ways a read can go wrong are kept apart: a success that returned no byte, and a
    // failure although a byte was on offer. Both give the fixed kI2cReadFault, unlike a refused
    // lock, whose own system error is passed on.
    const Case cases[] = {
        {"short read that succeeded", 0, STATUS_SUCCESS},
        {"failed read", 1, STATUS_UNSUCCESSFUL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Only the log is cleared, so the lock count at the end covers all three reads.
        gFake.requests.clear();
        gFake.readBytes = c.bytes;
        gFake.readStatus = c.status;
        EXPECT_EQ(device.Read(&status, 1), kvxtvout::kI2cReadFault);
        EXPECT_EQ(Codes(), (std::vector<DWORD>{kOpen, kRead, kClose}));
    }
    EXPECT_EQ(gFake.held, 0);
}

// No driver is loaded here, so the device object is built with an invalid handle. Its calls must
// then return the system's error for that handle and not crash or report success.
TEST_F(AccessTest, WithoutTheBusDriverEveryCallFailsWithTheSystemsError) {
    plat::ProcessScope scope(client_);
    kvxtvout::SetPlatformValue();
    CI2CDevice device;
    EXPECT_EQ(device.Handle(), INVALID_HANDLE_VALUE);
    BYTE status = 0;
    EXPECT_EQ(device.Read(&status, 1), DWORD{ERROR_INVALID_HANDLE});
    EXPECT_EQ(device.WriteRegister(0xBA, 0x10), DWORD{ERROR_INVALID_HANDLE});
}

// The vendor escape's register records reach the CRTC through kvxdisp's index/data access; its
// BIOS records pass to the miniport unchanged, where their bytes show.
TEST_F(AccessTest, CrtcAndBiosRecordsOfTheVendorEscape) {
    Boot(640, 480, false);
    plat::ProcessScope scope(client_);
    kvxtvout::SetPlatformValue();
    CCrtcRegisters crtc;
    // Booting sets a mode and touches the CRTC itself, so the log is emptied just before the two
    // writes under test.
    Probe().ClearAccessLog();
    crtc.Write(0x75, 0x5C);
    crtc.Write(0x11, 0x0E);
    EXPECT_EQ(CrtcWrites(Probe().AccessLog()), (std::vector<CrtcWrite>{{0x75, 0x5C}, {0x11, 0x0E}}))
        << "indexed byte accesses at 0x3D4/0x3D5";
    EXPECT_EQ(crtc.Read(0x75), 0x5C);
    EXPECT_EQ(crtc.Read(0x11), 0x0E);

    // Cleared before the object is built, because its constructor sends the first of the four
    // requests expected below. QueryResult adds none: it returns the answer already obtained.
    Probe().ClearRequestLog();
    CVideoBios bios; // queries once when built
    EXPECT_EQ(bios.QueryResult(), 0x8A01) << "the board's answer at output byte 24";
    EXPECT_TRUE(bios.SelectStandardFamily(TRUE));
    EXPECT_TRUE(bios.SelectStandardFamily(7)) << "any non-zero flag is the 625-line family";
    EXPECT_TRUE(bios.SelectStandardFamily(FALSE));
    const std::uint32_t bescTag = kvx::FourChars('B', 'E', 'S', 'C');
    const auto requests = Probe().RequestLog();
    ASSERT_EQ(requests.size(), 4u);
    for (std::size_t i = 0; i < requests.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(requests[i].code, kvx::IOCTL_KVX_VENDOR_REQUEST);
        if (i == 0) {
            ExpectRecord(requests[i].input, 1084,
                         {{0, 0xE00}, {4, 0xE00}, {8, bescTag}, {36, 0x5F00}});
        } else {
            // Requests 1 and 2 come from TRUE and 7 and carry 4 at offset 24, while request 3
            // comes from FALSE and carries 5. The word at offset 36 differs from the constructor's
            // query, 0x5F19 in place of 0x5F00.
            ExpectRecord(
                requests[i].input, 1084,
                {{0, 0xE00}, {4, 0xE00}, {8, bescTag}, {24, i < 3 ? 4u : 5u}, {36, 0x5F19}});
        }
    }

    // A BIOS that refuses: the call reports it.
    Probe().FailRequest(kvx::IOCTL_KVX_VENDOR_REQUEST);
    EXPECT_FALSE(bios.CallTV(kvx::kBiosTvOn));
    // The failure stays switched on until it is cleared, and the checks that follow must fail for
    // lack of a display and not because of it.
    Probe().FailRequest(kvx::IOCTL_KVX_VENDOR_REQUEST, false);
    // Without a display the escapes fail: a read gives 0, the timing reads as off.
    ShutdownDisplay();
    EXPECT_EQ(crtc.Read(0x75), 0);
    EXPECT_EQ(bios.IsTVTimingOn(), 0u);
    EXPECT_FALSE(bios.CallTV(kvx::kBiosTvOn));
}

TEST_F(AccessTest, TvOnResetsTheModeAndIsTvBlockedMakesNoCallUnderNt) {
    Boot(640, 480, false);
    plat::ProcessScope scope(client_);
    kvxtvout::SetPlatformValue();
    CVideoBios bios;
    // Cleared after the object is built, so the query its constructor makes does not count against
    // IsTVBlocked, which must send nothing.
    ClearLogs();
    EXPECT_EQ(bios.IsTVBlocked(), 0);
    EXPECT_TRUE(Probe().RequestLog().empty());
    EXPECT_TRUE(bios.TVOn());
    EXPECT_EQ(ModeSets(), 1u) << "the BIOS call is followed by a mode set";
    EXPECT_NE(bios.IsTVTimingOn(), 0u);
    EXPECT_EQ(Board().CrtcReg(kvx::kCrtcTvControl) & kvx::kCrtcTvTimingOn, kvx::kCrtcTvTimingOn)
        << "the mode set leaves the TV timing engaged";
    // Only the vendor request is made to fail. The mode set still goes through, which is why the
    // count rises from 1 to 2 although TVOff reports failure.
    Probe().FailRequest(kvx::IOCTL_KVX_VENDOR_REQUEST);
    EXPECT_FALSE(bios.TVOff());
    Probe().FailRequest(kvx::IOCTL_KVX_VENDOR_REQUEST, false);
    EXPECT_EQ(ModeSets(), 2u) << "the mode is set again also after a failed call";
}

TEST_F(AccessTest, RegistryKeyDefaultsAndFlags) {
    plat::ProcessScope scope(client_);
    kvxtvout::CRegistryKey key(HKEY_LOCAL_MACHINE, "Software\\Test\\Key");
    ASSERT_TRUE(key.Valid());
    EXPECT_EQ(key.ReadDword("Missing", 77), 77u);
    EXPECT_TRUE(key.WriteDword("Value", 5));
    EXPECT_EQ(key.ReadDword("Value", 77), 5u);
    EXPECT_TRUE(key.WriteFlag("Flag", 9));
    EXPECT_EQ(key.ReadDword("Flag", 0), 1u) << "a flag is written as 0 or 1";
    // Reading as a flag also reduces the number to 0 or 1: the stored 5 gives 1, and so does the
    // default of 3 on the next line.
    EXPECT_EQ(key.ReadFlag("Value", 0), 1u);
    EXPECT_EQ(key.ReadFlag("Missing", 3), 1u);
    HKEY raw = nullptr;
    RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Test\\Key", 0, KEY_ALL_ACCESS, &raw);
    // Written through the plain registry call to give the value a type other than REG_DWORD. The 3
    // bytes are the two digits and the terminator.
    RegSetValueExA(raw, "Text", 0, REG_SZ, reinterpret_cast<const BYTE*>("12"), 3);
    RegCloseKey(raw);
    EXPECT_EQ(key.ReadDword("Text", 66), 66u) << "not a REG_DWORD";

    // Makes the registry refuse the open. The object must stay usable: reads then give their
    // default and writes return false.
    plat::win32::RegistryFailAfter(0);
    kvxtvout::CRegistryKey refused(HKEY_LOCAL_MACHINE, "Software\\Test\\Refused");
    EXPECT_FALSE(refused.Valid());
    EXPECT_EQ(refused.ReadDword("Value", 12), 12u);
    EXPECT_FALSE(refused.WriteDword("Value", 1));
    // The refusal is not tied to the key object, so it has to be lifted before anything else uses
    // the registry.
    plat::win32::RegistryFailNone();
}

// ---- installing kvxi2c
// ---------------------------------------------------------------------------

NTSTATUS StubEntry(PDRIVER_OBJECT, PUNICODE_STRING) {
    return STATUS_SUCCESS; // no device, no unload routine: it cannot be stopped
}

// Gives the texts of the boxes with this caption in the order they were shown, and checks on the
// way that none had an owner window. Boxes with other captions are ignored.
std::vector<std::string> Boxes(const char* caption) {
    std::vector<std::string> texts;
    for (const auto& box : plat::win32::MessageBoxes()) {
        if (box.caption == caption) {
            EXPECT_EQ(box.owner, nullptr);
            texts.push_back(box.text);
        }
    }
    return texts;
}

// Turns each logged call on the service into one line: the function, its detail if there is one,
// and "!" with the error if it failed. An open that fails with 1060, no such service, reads
// "OpenServiceA !1060". Calls logged for other services are left out.
std::vector<std::string> CallsOn(const std::u16string& service) {
    std::vector<std::string> calls;
    for (const plat::ServiceCall& c : plat::ServiceCallLog()) {
        if (c.service == service) {
            calls.push_back(c.function + (c.detail.empty() ? "" : " " + c.detail) +
                            (c.result ? " !" + std::to_string(c.result) : ""));
        }
    }
    return calls;
}

TEST_F(AccessTest, InstallCreatesStartsAndSetsSystemStart) {
    CreateBoard();
    BootDisplay();
    {
        plat::ProcessScope scope(client_);
        // Drops the calls logged so far, so the list below holds only the installer's own.
        plat::ClearServiceCallLog();
        EXPECT_TRUE(kvxtvout::I2C_InstallDriver());
        // The service is created with demand start (3) and changed to system start (1) only after
        // it has started, so a driver that fails to start is not set to load at the next boot.
        EXPECT_EQ(CallsOn(u"kvxi2c"),
                  (std::vector<std::string>{"OpenServiceA !1060", "CreateServiceA start=3",
                                            "QueryServiceStatus", "StartServiceA",
                                            "ChangeServiceConfigA start=1", "CloseServiceHandle"}));
        EXPECT_TRUE(Boxes("hi").empty());
        EXPECT_EQ(ServiceString(u"kvxi2c", u"", u"ImagePath"),
                  u"\\SystemRoot\\SYSTEM32\\DRIVERS\\kvxi2c.sys");
        EXPECT_EQ(ServiceValue(u"kvxi2c", u"", u"Start"), SERVICE_SYSTEM_START);
    }
    // The installer started this service without the fixture's StartService, so it is not in the
    // list TearDown stops and has to be stopped here.
    StopService(u"kvxi2c");
}

// The four attempts depend on their order. The second leaves behind a service that was created but
// never started, the third needs that service to open and delete, and the fourth needs it gone so
// that a new one can be created.
TEST_F(AccessTest, EachInstallFailureShowsItsMessageBox) {
    // A standard user may not open the service manager for all access.
    {
        plat::ProcessScope scope(plat::CreateProcess(false));
        EXPECT_FALSE(kvxtvout::I2C_InstallDriver());
    }
    // The image is missing: the service is created but does not start.
    plat::UnregisterImage(u"kvxi2c.sys");
    {
        plat::ProcessScope scope(client_);
        EXPECT_FALSE(kvxtvout::I2C_InstallDriver());
    }
    // A service marked for deletion neither opens nor can be created.
    {
        plat::ProcessScope scope(client_);
        SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
        // This open handle keeps the deleted service in its marked state while the installer runs.
        // Closing it afterwards completes the deletion and frees the name.
        SC_HANDLE held = OpenServiceA(manager, "kvxi2c", SERVICE_ALL_ACCESS);
        ASSERT_NE(held, nullptr);
        ASSERT_TRUE(DeleteService(held));
        EXPECT_FALSE(kvxtvout::I2C_InstallDriver());
        CloseServiceHandle(held);
        CloseServiceHandle(manager);
    }
    // A running driver that cannot be stopped.
    plat::RegisterImage(u"kvxi2c.sys",
                        plat::ImageExports{{{"DriverEntry", reinterpret_cast<PVOID>(&StubEntry)}}});
    // The start must succeed, since the installer has to find a running driver to reach the step
    // that unloads it.
    ASSERT_EQ(StartService(u"kvxi2c", u"kvxi2c.sys"), 0u);
    {
        plat::ProcessScope scope(client_);
        EXPECT_FALSE(kvxtvout::I2C_InstallDriver());
    }
    // One text for each attempt, in the order above. They are compared letter for letter, so a
    // change of spelling in the driver's messages has to be made here too.
    EXPECT_EQ(Boxes("hi"), (std::vector<std::string>{"service manager cannot be opened",
                                                     "intall fail, cannot load driver",
                                                     "service node cannot be opened",
                                                     "failed to unload existing driver"}));
}

} // namespace
} // namespace kvxtest
