// Loading kvxcap through the service manager: the capture device and its link, the values under
// the service's Parameters key ("DeviceName", "InstallError", "Interrupt", "IRQL"), the chip's own
// identity found first, the interrupt connected and tested, and each failure's InstallError with
// nothing left behind; the unload undoes the load.
#include <gtest/gtest.h>

#include <string>

#include "capture/kernel/kvxcap.h"
#include "platform/hal/devices.h"
#include "platform/kernel/clock.h"
#include "platform/ntddk/iomanager.h"
#include "tests/support/kernel_fixture.h"

namespace kvxtest {
namespace {

// Another driver that takes capture device names: "\Device\VidCap0" to VidCap<n - 1>, each with
// its link.
int gNamesTaken = 1;

std::u16string Numbered(const char16_t* prefix, int n) {
    std::u16string name(prefix);
    for (char c : std::to_string(n)) {
        name += static_cast<char16_t>(c);
    }
    return name;
}

void OtherUnload(PDRIVER_OBJECT driver) {
    for (int n = 0; n < gNamesTaken; ++n) {
        const std::u16string link = Numbered(u"\\DosDevices\\VidCap", n);
        UNICODE_STRING text;
        RtlInitUnicodeString(&text, link.c_str());
        IoDeleteSymbolicLink(&text);
    }
    while (driver->DeviceObject != nullptr) {
        IoDeleteDevice(driver->DeviceObject);
    }
}

NTSTATUS OtherEntry(PDRIVER_OBJECT driver, PUNICODE_STRING) {
    for (int n = 0; n < gNamesTaken; ++n) {
        const std::u16string name = Numbered(u"\\Device\\VidCap", n);
        const std::u16string link = Numbered(u"\\DosDevices\\VidCap", n);
        UNICODE_STRING nameText, linkText;
        RtlInitUnicodeString(&nameText, name.c_str());
        RtlInitUnicodeString(&linkText, link.c_str());
        PDEVICE_OBJECT device;
        IoCreateDevice(driver, 0, &nameText, 0x22, 0, FALSE, &device);
        IoCreateSymbolicLink(&linkText, &nameText);
    }
    driver->DriverUnload = OtherUnload;
    return STATUS_SUCCESS;
}

class CaptureLoadTest : public KernelDriverTest {
protected:
    void TearDown() override {
        if (other_) {
            plat::DriverState state;
            plat::UnloadDriver(other_, &state);
        }
        KernelDriverTest::TearDown();
    }

    void LoadOtherDriver(int names) {
        gNamesTaken = names;
        plat::RegisterImage(
            u"other.sys",
            plat::ImageExports{{{"DriverEntry", reinterpret_cast<PVOID>(&OtherEntry)}}});
        ASSERT_EQ(plat::LoadDriver(u"other.sys", u"other", &other_), STATUS_SUCCESS);
    }

    // The capture device's extension and hardware part, through an open and a close.
    template <typename Visit> void WithExtension(const std::u16string& device, Visit visit) {
        UNICODE_STRING name;
        RtlInitUnicodeString(&name, device.c_str());
        PFILE_OBJECT file = nullptr;
        PDEVICE_OBJECT object = nullptr;
        ASSERT_EQ(IoGetDeviceObjectPointer(&name, 0, &file, &object), STATUS_SUCCESS);
        auto* e = static_cast<kvxcap::VC_DeviceExtension*>(object->DeviceExtension);
        visit(*e, *kvxcap::VC_GetHWInfo(e));
        ObDereferenceObject(file);
    }

    long long Parameter(const std::u16string& value) {
        return ServiceValue(u"kvxcap", u"Parameters", value);
    }

    plat::DriverRef other_;
};

board::BoardConfig PlacedAt(std::vector<board::PciPlacement> pci) {
    board::BoardConfig config;
    config.pci = std::move(pci);
    return config;
}

// The IRQL of bus interrupt line 11 on this machine.
constexpr long long kLine11Irql = PROFILE_LEVEL - 1 - 11;

} // namespace

TEST_F(CaptureLoadTest, ALoadRecordsItsDeviceItsInterruptAndItsOutcome) {
    CreateBoard(PlacedAt({{1, 0, 0, kvx::kPciDeviceChip}, {3, 9, 0, kvx::kPciDeviceVariant}}));
    ASSERT_EQ(StartService(u"kvxcap", u"kvxcap.sys"), ERROR_SUCCESS);
    EXPECT_EQ(ServiceString(u"kvxcap", u"Parameters", u"DeviceName"), u"VidCap0")
        << "the name without a terminating zero";
    EXPECT_EQ(Parameter(u"InstallError"), 0);
    EXPECT_EQ(Parameter(u"Interrupt"), kvx::kPciInterruptLine);
    EXPECT_EQ(Parameter(u"IRQL"), kLine11Irql);
    EXPECT_EQ(plat::SymbolicLinkTarget(u"\\DosDevices\\VidCap0"), u"\\Device\\VidCap0");
    EXPECT_EQ(plat::InterruptsConnected(), 1u);
    WithExtension(u"\\Device\\VidCap0",
                  [&](kvxcap::VC_DeviceExtension& e, kvxcap::HW_DeviceInfo& hw) {
                      EXPECT_EQ(e.BusNumber, 1u) << "the chip's own identity first";
                      EXPECT_EQ(e.SlotNumber, 0u);
                      EXPECT_EQ(e.FrameBufferBase, Board().Config().videoMemoryPhysical);
                      EXPECT_EQ(e.RegisterWindow, Board().RegisterBlock());
                      EXPECT_EQ(e.Irql, kLine11Irql);
                      EXPECT_EQ(hw.VideoStandard, kvxcap::kDefaultVideoStandard);
                      EXPECT_GE(hw.InterruptCount, 1u) << "the test of the interrupt counted one";
                  });
    // The test leaves the capture interrupt disabled and masked.
    EXPECT_EQ(Board().Register(kvx::kRegInterruptEnable) & kvx::kInterruptCapture, 0u);
    EXPECT_EQ(Board().Register(kvx::kRegInterruptMask) & kvx::kInterruptCapture,
              kvx::kInterruptCapture);

    // Without a display driver that set a mode, the shared block is unknown: the device opens,
    // and the bus type cannot be told.
    Client c = OpenClient(u"VidCap0");
    ASSERT_NE(c.handle, INVALID_HANDLE_VALUE);
    EXPECT_EQ(c.Ioctl(kvx::IOCTL_VC_GET_BUS_TYPE, nullptr, 0, 4).error, ERROR_INVALID_FUNCTION);
    c.Close();

    ASSERT_EQ(StopService(u"kvxcap"), ERROR_SUCCESS);
    EXPECT_EQ(plat::SymbolicLinkTarget(u"\\DosDevices\\VidCap0"), u"");
}

// Another device on the shared line: its routine claims the line's interrupt and lets it go.
ULONG gOtherInterrupts = 0;
BOOLEAN OtherDeviceService(PKINTERRUPT, PVOID) {
    ++gOtherInterrupts;
    plat::InterruptLineSet(kvx::kPciInterruptLine, false);
    return TRUE;
}

// The unload gives the interrupt back before it unmaps the register window: another device on the
// shared line that interrupts while the driver disconnects finds the driver's routine on a window
// that is still mapped (it is not the capture interrupt), and its own routine claims it.
TEST_F(CaptureLoadTest, AnInterruptOfAnotherDeviceDuringTheUnloadIsNotTaken) {
    CreateBoard();
    ASSERT_EQ(StartService(u"kvxcap", u"kvxcap.sys"), ERROR_SUCCESS);
    KIRQL irql = 0;
    KAFFINITY affinity = 0;
    const ULONG vector = HalGetInterruptVector(PCIBus, 0, kvx::kPciInterruptLine,
                                               kvx::kPciInterruptLine, &irql, &affinity);
    PKINTERRUPT other = nullptr;
    ASSERT_EQ(IoConnectInterrupt(&other, OtherDeviceService, nullptr, nullptr, vector, irql, irql,
                                 LevelSensitive, TRUE, affinity, FALSE),
              STATUS_SUCCESS);
    gOtherInterrupts = 0;
    ULONG disconnects = 0;
    plat::InterruptSetDisconnectHook([&](PKINTERRUPT interrupt) {
        if (interrupt == other) {
            return;
        }
        ++disconnects;
        plat::InterruptLineSet(kvx::kPciInterruptLine, true);
        plat::ClockAdvance(1);
    });
    ASSERT_EQ(StopService(u"kvxcap"), ERROR_SUCCESS);
    plat::InterruptSetDisconnectHook(nullptr);
    EXPECT_EQ(disconnects, 1u);
    EXPECT_EQ(gOtherInterrupts, 1u);
    EXPECT_EQ(plat::InterruptsConnected(), 1u) << "the other device's only";
    IoDisconnectInterrupt(other);
}

// Before any display driver set a mode the shared block is unknown: a stop, which names no
// surface, works all the same; a program, whose surface is checked against video memory, is
// refused.
TEST_F(CaptureLoadTest, AVideoPortStopNeedsNoSharedBlock) {
    CreateBoard();
    ASSERT_EQ(StartService(u"kvxcap", u"kvxcap.sys"), ERROR_SUCCESS);
    Client c = OpenClient(u"VidCap0");
    ASSERT_NE(c.handle, INVALID_HANDLE_VALUE);
    kvx::VC_VideoPortUpdate update{};
    update.dwCommand = kvx::kPortStop;
    EXPECT_TRUE(c.Ioctl(kvx::IOCTL_VC_UPDATE_VIDEO_PORT, &update, sizeof update, 0).ok);
    update.dwCommand = kvx::kPortProgram;
    update.dwSurface1 = 0x10000;
    EXPECT_EQ(c.Ioctl(kvx::IOCTL_VC_UPDATE_VIDEO_PORT, &update, sizeof update, 0).error,
              ERROR_BAD_CONFIGURATION);
    c.Close();
    ASSERT_EQ(StopService(u"kvxcap"), ERROR_SUCCESS);
}

TEST_F(CaptureLoadTest, ATakenNameGivesTheNextNumber) {
    CreateBoard();
    LoadOtherDriver(1);
    ASSERT_EQ(StartService(u"kvxcap", u"kvxcap.sys"), ERROR_SUCCESS);
    EXPECT_EQ(ServiceString(u"kvxcap", u"Parameters", u"DeviceName"), u"VidCap1");
    EXPECT_EQ(plat::SymbolicLinkTarget(u"\\DosDevices\\VidCap1"), u"\\Device\\VidCap1");
    ASSERT_EQ(StopService(u"kvxcap"), ERROR_SUCCESS);
    EXPECT_EQ(plat::SymbolicLinkTarget(u"\\DosDevices\\VidCap0"), u"\\Device\\VidCap0")
        << "the other driver's link stays";
}

TEST_F(CaptureLoadTest, EachFailureRecordsItsInstallErrorAndLeavesNothing) {
    // No name free among VidCap0-31: 1001, under the service's own key.
    CreateBoard();
    LoadOtherDriver(32);
    EXPECT_EQ(StartService(u"kvxcap", u"kvxcap.sys"), ERROR_GEN_FAILURE);
    EXPECT_EQ(ServiceValue(u"kvxcap", u"", u"InstallError"), kvxcap::kInstallNoDevice);
    plat::DriverState state;
    plat::UnloadDriver(other_, &state);
    other_.reset();

    // The link name is taken by another's link: 1001, and that link stays as it was.
    CreateBoard();
    UNICODE_STRING link, target;
    RtlInitUnicodeString(&link, u"\\DosDevices\\VidCap0");
    RtlInitUnicodeString(&target, u"\\Device\\Elsewhere");
    ASSERT_EQ(IoCreateSymbolicLink(&link, &target), STATUS_SUCCESS);
    EXPECT_EQ(StartService(u"kvxcap", u"kvxcap.sys"), ERROR_GEN_FAILURE);
    EXPECT_EQ(ServiceValue(u"kvxcap", u"", u"InstallError"), kvxcap::kInstallNoDevice);
    EXPECT_EQ(plat::SymbolicLinkTarget(u"\\DosDevices\\VidCap0"), u"\\Device\\Elsewhere");
    IoDeleteSymbolicLink(&link);

    // No chip on buses 0-5: 1002.
    CreateBoard(PlacedAt({{6, 0, 0, kvx::kPciDeviceChip}}));
    EXPECT_EQ(StartService(u"kvxcap", u"kvxcap.sys"), ERROR_GEN_FAILURE);
    EXPECT_EQ(Parameter(u"InstallError"), kvxcap::kInstallNoChip);
    EXPECT_EQ(plat::DeviceObjectCount(), 0u);
    EXPECT_EQ(plat::SymbolicLinkTarget(u"\\DosDevices\\VidCap0"), u"");

    // A register window nothing answers at: 1002, with the interrupt report given back.
    board::BoardConfig unmappable;
    unmappable.registersPhysical = 0x50000000;
    CreateBoard(unmappable);
    EXPECT_EQ(StartService(u"kvxcap", u"kvxcap.sys"), ERROR_GEN_FAILURE);
    EXPECT_EQ(Parameter(u"InstallError"), kvxcap::kInstallNoChip);
    EXPECT_EQ(plat::DeviceObjectCount(), 0u);

    // The interrupt's vector is held by a driver that does not share it: 1004, and the values
    // of the connection are written all the same.
    CreateBoard();
    KIRQL irql;
    KAFFINITY affinity;
    const ULONG vector = HalGetInterruptVector(PCIBus, 1, kvx::kPciInterruptLine,
                                               kvx::kPciInterruptLine, &irql, &affinity);
    PKINTERRUPT holder = nullptr;
    ASSERT_EQ(IoConnectInterrupt(
                  &holder, [](PKINTERRUPT, PVOID) -> BOOLEAN { return FALSE; }, nullptr, nullptr,
                  vector, irql, irql, LevelSensitive, FALSE, affinity, FALSE),
              STATUS_SUCCESS);
    EXPECT_EQ(StartService(u"kvxcap", u"kvxcap.sys"), ERROR_GEN_FAILURE);
    EXPECT_EQ(Parameter(u"InstallError"), kvxcap::kInstallNoInterrupt);
    EXPECT_EQ(Parameter(u"Interrupt"), kvx::kPciInterruptLine);
    EXPECT_EQ(Parameter(u"IRQL"), kLine11Irql);
    EXPECT_EQ(plat::DeviceObjectCount(), 0u);
    IoDisconnectInterrupt(holder);
}

TEST_F(CaptureLoadTest, AnInterruptNeverSeenDoesNotStopTheLoad) {
    board::BoardConfig slow;
    slow.fieldMicroseconds = 1'000'000; // no field ends within the 10 tries of 40 ms
    CreateBoard(slow);
    const plat::ClockTime start = plat::ClockNow();
    ASSERT_EQ(StartService(u"kvxcap", u"kvxcap.sys"), ERROR_SUCCESS);
    EXPECT_EQ(Parameter(u"InstallError"), 0);
    EXPECT_GE(plat::ClockNow() - start, 400 * plat::kTicksPerMillisecond) << "all ten waits";
    WithExtension(u"\\Device\\VidCap0", [](kvxcap::VC_DeviceExtension&, kvxcap::HW_DeviceInfo& hw) {
        EXPECT_EQ(hw.InterruptCount, 0u);
    });
}

} // namespace kvxtest
