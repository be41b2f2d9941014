// Loading and unloading kvxi2c through the service manager: the board variant's identity is
// looked for first, a board the probe does not reach fails the load and leaves the link, a link
// left by an earlier load does not stop the next one, a bus left busy gets one STOP, the register
// semaphore is learnt at the first open after the display driver set a mode, and the unload gives
// back the window, the shared block's mapping and the resource report.
#include <gtest/gtest.h>

#include "i2c/kvxi2c.h"
#include "platform/ntddk/iomanager.h"
#include "tests/i2c/i2c_requests.h"

namespace kvxtest {
namespace {

class I2cLoadTest : public KernelDriverTest {
protected:
    // The device's extension, looked up the way a kernel client would (an open and a close).
    kvxi2c::I2C_DeviceExtension Extension() {
        UNICODE_STRING name;
        RtlInitUnicodeString(&name, u"\\Device\\kvxi2c");
        PFILE_OBJECT file = nullptr;
        PDEVICE_OBJECT device = nullptr;
        EXPECT_EQ(IoGetDeviceObjectPointer(&name, 0, &file, &device), STATUS_SUCCESS);
        kvxi2c::I2C_DeviceExtension copy{};
        if (device != nullptr) {
            copy = *static_cast<kvxi2c::I2C_DeviceExtension*>(device->DeviceExtension);
            ObDereferenceObject(file);
        }
        return copy;
    }
};

board::BoardConfig PlacedAt(std::vector<board::PciPlacement> pci) {
    board::BoardConfig config;
    config.pci = std::move(pci);
    return config;
}

} // namespace

TEST_F(I2cLoadTest, TheVariantIdentityIsFoundFirstAndTheWindowMapped) {
    CreateBoard(PlacedAt({{1, 0, 0, kvx::kPciDeviceChip}, {2, 3, 0, kvx::kPciDeviceVariant}}));
    ASSERT_EQ(StartService(u"kvxi2c", u"kvxi2c.sys"), ERROR_SUCCESS);
    const kvxi2c::I2C_DeviceExtension e = Extension();
    EXPECT_EQ(e.BusNumber, 2u);
    EXPECT_EQ(e.SlotNumber, 3u);
    EXPECT_EQ(e.InterfaceType, PCIBus);
    EXPECT_EQ(e.RegisterWindow, Board().RegisterBlock());
    EXPECT_EQ(e.RegisterWindowLength, 0x80000u);
    EXPECT_EQ(e.InterruptLevel, kvx::kPciInterruptLine);
    EXPECT_EQ(plat::SymbolicLinkTarget(u"\\DosDevices\\kvxi2c"), u"\\Device\\kvxi2c");

    // Only the chip's own identity: found by the second probe.
    ASSERT_EQ(StopService(u"kvxi2c"), ERROR_SUCCESS);
    CreateBoard(PlacedAt({{4, 17, 0, kvx::kPciDeviceChip}}));
    ASSERT_EQ(StartService(u"kvxi2c", u"kvxi2c.sys"), ERROR_SUCCESS);
    EXPECT_EQ(Extension().BusNumber, 4u);
    EXPECT_EQ(Extension().SlotNumber, 17u);
}

TEST_F(I2cLoadTest, AChipOutOfReachFailsTheLoadAndAStaleLinkDoesNotStopTheNext) {
    for (const board::PciPlacement& place : {board::PciPlacement{6, 0, 0, kvx::kPciDeviceVariant},
                                             board::PciPlacement{0, 5, 1, kvx::kPciDeviceChip}}) {
        SCOPED_TRACE(testing::Message() << "bus " << place.bus << " function " << place.function);
        CreateBoard(PlacedAt({place}));
        EXPECT_EQ(StartService(u"kvxi2c", u"kvxi2c.sys"), ERROR_GEN_FAILURE);
        EXPECT_EQ(plat::DeviceObjectCount(), 0u);
        EXPECT_EQ(plat::SymbolicLinkTarget(u"\\DosDevices\\KVXI2C"), u"\\Device\\kvxi2c")
            << "the link stays";
    }
    CreateBoard();
    ASSERT_EQ(StartService(u"kvxi2c", u"kvxi2c.sys"), ERROR_SUCCESS)
        << "the link of the earlier load counts as made";
    Client c = OpenClient(u"kvxi2c");
    EXPECT_NE(c.handle, INVALID_HANDLE_VALUE);
    c.Close();
    ASSERT_EQ(StopService(u"kvxi2c"), ERROR_SUCCESS);
    EXPECT_EQ(plat::SymbolicLinkTarget(u"\\DosDevices\\KVXI2C"), u"");
}

TEST_F(I2cLoadTest, ABusWithSdaHeldLowGetsOneStopAndTheLoadGoesOn) {
    CreateBoard();
    Board().I2c().SetSdaStuckLow(true);
    ASSERT_EQ(StartService(u"kvxi2c", u"kvxi2c.sys"), ERROR_SUCCESS);
    // The STOP sequence begins with SDA driven low while SCL is released, which the master's
    // waveform shows as a START; neither reaches the held line.
    EXPECT_EQ(Board().I2cTranscript(), "S! P!");
    Board().I2c().SetSdaStuckLow(false);

    // A bus that is free gets nothing at load.
    ASSERT_EQ(StopService(u"kvxi2c"), ERROR_SUCCESS);
    Board().ClearI2cLog();
    ASSERT_EQ(StartService(u"kvxi2c", u"kvxi2c.sys"), ERROR_SUCCESS);
    EXPECT_EQ(Board().I2cTranscript(), "");
    EXPECT_EQ(Board().ExtReg(kvx::kExtI2cPins) & kvx::kI2cPinsEnable, kvx::kI2cPinsEnable)
        << "the pins are in I2C use";
}

TEST_F(I2cLoadTest, AStartWhileTheDisplayDriverRunsKeepsTheLoadStepsUnderItsSemaphore) {
    CreateBoard();
    BootDisplay();
    Board().I2c().SetSdaStuckLow(true); // the load's bus check sends its STOP too
    Probe().ClearUnguardedPairAccesses();
    ASSERT_EQ(StartService(u"kvxi2c", u"kvxi2c.sys"), ERROR_SUCCESS);
    EXPECT_EQ(Board().I2cTranscript(), "S! P!");
    const auto unguarded = Probe().UnguardedPairAccesses();
    EXPECT_TRUE(unguarded.empty())
        << unguarded.size() << " index/data accesses of the load without the semaphore";
    EXPECT_EQ(Extension().RegisterSemaphore, Board().RegisterSemaphore());
}

TEST_F(I2cLoadTest, TheRegisterSemaphoreIsLearntAtTheFirstOpenAfterAModeSet) {
    CreateBoard();
    ASSERT_EQ(StartService(u"kvxi2c", u"kvxi2c.sys"), ERROR_SUCCESS);
    Client early = OpenClient(u"kvxi2c");
    ASSERT_NE(early.handle, INVALID_HANDLE_VALUE);
    EXPECT_EQ(Extension().RegisterSemaphore, nullptr) << "register 0x3028 still reads 0";
    EXPECT_EQ(plat::IoSpaceMappings(), 1u) << "the register window only";
    EXPECT_TRUE(Lock(early, kvx::kI2cLockRegisterSemaphore).ok) << "does nothing";
    EXPECT_TRUE(Write(early, kvx::kI2cWriteRegister, 0x8A, 1, 2).ok);

    BootDisplay();
    Client late = OpenClient(u"kvxi2c");
    EXPECT_EQ(Extension().RegisterSemaphore, Board().RegisterSemaphore());
    EXPECT_EQ(plat::IoSpaceMappings(), 2u) << "and the shared block, once";
    late.Close();
    early.Close();
    EXPECT_FALSE(plat::DebugLogContains("MmMapIoSpace: nothing to map at 0x0 "))
        << "an open before the mode set must not map physical address 0";
    ASSERT_EQ(StopService(u"kvxi2c"), ERROR_SUCCESS);
    EXPECT_EQ(plat::IoSpaceMappings(), 0u) << "the unload unmaps both";

    // The interrupt report went with the driver: an exclusive claim on the line meets no one.
    DRIVER_OBJECT other{};
    CM_RESOURCE_LIST list{};
    list.Count = 1;
    list.List[0].InterfaceType = PCIBus;
    list.List[0].BusNumber = 1;
    list.List[0].PartialResourceList.Count = 1;
    auto& d = list.List[0].PartialResourceList.PartialDescriptors[0];
    d.Type = CmResourceTypeInterrupt;
    d.ShareDisposition = CmResourceShareDeviceExclusive;
    d.u.Interrupt.Level = d.u.Interrupt.Vector = kvx::kPciInterruptLine;
    BOOLEAN conflict = TRUE;
    ASSERT_EQ(IoReportResourceUsage(nullptr, &other, &list, sizeof list, nullptr, nullptr, 0, FALSE,
                                    &conflict),
              STATUS_SUCCESS);
    EXPECT_FALSE(conflict);
    CM_RESOURCE_LIST empty{};
    IoReportResourceUsage(nullptr, &other, &empty, sizeof(ULONG), nullptr, nullptr, 0, FALSE,
                          &conflict);
}

TEST_F(I2cLoadTest, ARegisterWindowThatCannotBeMappedFailsTheLoad) {
    board::BoardConfig config;
    config.registersPhysical = 0x50000000; // inside system RAM: nothing answers there
    CreateBoard(config);
    EXPECT_EQ(StartService(u"kvxi2c", u"kvxi2c.sys"), ERROR_GEN_FAILURE);
    EXPECT_EQ(plat::DeviceObjectCount(), 0u);
}

} // namespace kvxtest
