// Tests of the HAL's PCI bus and of resource reports: what an empty slot and a missing bus read
// as, reads and writes that stay inside a function's configuration space, and the resource map's
// conflicts between shared and exclusive claims.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/hal/devices.h"
#include "platform/kernel/system.h"
#include "platform/ntddk/iomanager.h"
#include "platform/ntddk/ntddk.h"

using namespace plat;

namespace {

class BusTest : public ::testing::Test {
protected:
    void SetUp() override { ResetSystem(); }
    void TearDown() override { ResetSystem(); }
};

// A configuration space that is plain storage.
struct Space final : PciFunction {
    BYTE bytes[256] = {};
    void ReadConfig(ULONG offset, void* buffer, ULONG length) override {
        std::memcpy(buffer, bytes + offset, length);
    }
    void WriteConfig(ULONG offset, const void* buffer, ULONG length) override {
        std::memcpy(bytes + offset, buffer, length);
    }
};

ULONG Slot(ULONG device, ULONG function) {
    PCI_SLOT_NUMBER slot;
    slot.u.AsULONG = 0;
    slot.u.bits.DeviceNumber = device;
    slot.u.bits.FunctionNumber = function;
    return slot.u.AsULONG;
}

// One interrupt claim, in a list of 36 bytes.
CM_RESOURCE_LIST InterruptClaim(ULONG level, UCHAR share) {
    CM_RESOURCE_LIST list{};
    list.Count = 1;
    list.List[0].InterfaceType = PCIBus;
    list.List[0].PartialResourceList.Count = 1;
    auto& d = list.List[0].PartialResourceList.PartialDescriptors[0];
    d.Type = CmResourceTypeInterrupt;
    d.ShareDisposition = share;
    d.u.Interrupt.Level = d.u.Interrupt.Vector = level;
    return list;
}

} // namespace

TEST_F(BusTest, SlotsAnswerWithTheirSpaceOrAllOnes) {
    Space space;
    space.bytes[0] = 0x56;
    space.bytes[1] = 0x4B;
    ASSERT_TRUE(PciAttach(2, 7, 0, &space));
    EXPECT_FALSE(PciAttach(2, 7, 0, &space)) << "the place is taken";
    EXPECT_FALSE(PciAttach(kDefaultPciBuses, 0, 0, &space)) << "no such bus";

    BYTE buffer[64];
    std::memset(buffer, 0, sizeof buffer);
    EXPECT_EQ(HalGetBusData(PCIConfiguration, 2, Slot(7, 0), buffer, 64), 64u);
    EXPECT_EQ(buffer[0], 0x56);
    EXPECT_EQ(HalGetBusData(PCIConfiguration, 2, Slot(7, 1), buffer, 64), 2u) << "empty function";
    EXPECT_EQ(buffer[0], 0xFF);
    EXPECT_EQ(buffer[1], 0xFF);
    EXPECT_EQ(HalGetBusData(PCIConfiguration, kDefaultPciBuses, Slot(0, 0), buffer, 64), 0u);

    // Reads and writes stop at the end of the 256-byte space.
    BYTE value = 0x9C;
    EXPECT_EQ(HalSetBusDataByOffset(PCIConfiguration, 2, Slot(7, 0), &value, 0x3C, 1), 1u);
    EXPECT_EQ(space.bytes[0x3C], 0x9C);
    EXPECT_EQ(HalGetBusDataByOffset(PCIConfiguration, 2, Slot(7, 0), buffer, 250, 64), 6u);

    PHYSICAL_ADDRESS bus, translated;
    bus.QuadPart = 0xD8000000;
    ULONG spaceKind = 0;
    EXPECT_TRUE(HalTranslateBusAddress(PCIBus, 2, bus, &spaceKind, &translated));
    EXPECT_EQ(translated.QuadPart, bus.QuadPart);
    EXPECT_EQ(spaceKind, 0u);
    PciDetach(&space);
    EXPECT_EQ(HalGetBusData(PCIConfiguration, 2, Slot(7, 0), buffer, 64), 2u);
}

TEST_F(BusTest, SharedClaimsMeetAndExclusiveOnesConflict) {
    // Driver objects only serve as owners here.
    DRIVER_OBJECT first{}, second{}, third{};
    BOOLEAN conflict = TRUE;
    CM_RESOURCE_LIST shared = InterruptClaim(11, CmResourceShareShared);
    ASSERT_EQ(IoReportResourceUsage(nullptr, &first, &shared, sizeof shared, nullptr, nullptr, 0,
                                    FALSE, &conflict),
              STATUS_SUCCESS);
    EXPECT_FALSE(conflict);
    EXPECT_EQ(IoReportResourceUsage(nullptr, &second, &shared, sizeof shared, nullptr, nullptr, 0,
                                    FALSE, &conflict),
              STATUS_SUCCESS);
    EXPECT_FALSE(conflict) << "two shared claims on one interrupt";

    CM_RESOURCE_LIST exclusive = InterruptClaim(11, CmResourceShareDeviceExclusive);
    EXPECT_EQ(IoReportResourceUsage(nullptr, &third, &exclusive, sizeof exclusive, nullptr, nullptr,
                                    0, FALSE, &conflict),
              STATUS_SUCCESS);
    EXPECT_TRUE(conflict);
    EXPECT_EQ(ResourceClaimCount(&third), 0u) << "a conflicting claim is not recorded";
    EXPECT_TRUE(DebugLogContains("IoReportResourceUsage: conflict"));

    // An empty list gives the claims back; a list that does not fit its size is refused.
    CM_RESOURCE_LIST empty{};
    EXPECT_EQ(ResourceClaimCount(&first), 1u);
    EXPECT_EQ(IoReportResourceUsage(nullptr, &first, &empty, sizeof(ULONG), nullptr, nullptr, 0,
                                    FALSE, &conflict),
              STATUS_SUCCESS);
    EXPECT_EQ(ResourceClaimCount(&first), 0u);
    EXPECT_EQ(IoReportResourceUsage(nullptr, &first, &shared, sizeof shared - 1, nullptr, nullptr,
                                    0, FALSE, &conflict),
              STATUS_INVALID_PARAMETER);
}
