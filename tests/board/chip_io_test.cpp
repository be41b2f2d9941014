// The board's faces towards the kernel drivers: its PCI configuration spaces and physical
// regions, the video port's field clock with the capture interrupt on the PCI line, the I2C pins
// behind XR1C/XR63 in the register window, and the probe's record of index/data accesses made
// without the register semaphore.
#include <gtest/gtest.h>

#include <cstring>

#include "board/board.h"
#include "platform/ddi/winddi.h"
#include "platform/hal/devices.h"
#include "platform/kernel/clock.h"
#include "platform/ntddk/ntddk.h"
#include "tests/board/board_harness.h"

namespace {

using board::Board;
using board::BoardConfig;

// Each test starts and ends on a reset platform. The Board is a local of the test body, so it is
// destroyed before TearDown resets the system beneath it.
class ChipIoTest : public ::testing::Test {
protected:
    void SetUp() override { plat::ResetSystem(); }
    void TearDown() override { plat::ResetSystem(); }
};

// Packs the pair into the slot word the HAL calls take: device in the low five bits, function in
// the three above, so Slot(4, 0) is 4. Clearing the whole word first keeps the reserved bits zero.
ULONG Slot(ULONG device, ULONG function) {
    PCI_SLOT_NUMBER slot;
    slot.u.AsULONG = 0;
    slot.u.bits.DeviceNumber = device;
    slot.u.bits.FunctionNumber = function;
    return slot.u.AsULONG;
}

// The byte count the HAL returns is dropped; a read that stores nothing therefore yields 0.
std::uint32_t Config32(ULONG bus, ULONG slot, ULONG offset) {
    std::uint32_t value = 0;
    HalGetBusDataByOffset(PCIConfiguration, bus, slot, &value, offset, 4);
    return value;
}

void WriteConfig32(ULONG bus, ULONG slot, ULONG offset, std::uint32_t value) {
    HalSetBusDataByOffset(PCIConfiguration, bus, slot, &value, offset, 4);
}

// The offset counts bytes, because it is added to the block's byte pointer before the cast to a
// 16-bit one.
std::uint16_t Reg16(const Board& b, std::uint32_t offset) {
    return READ_REGISTER_USHORT(reinterpret_cast<volatile USHORT*>(b.RegisterBlock() + offset));
}

void WriteReg16(const Board& b, std::uint32_t offset, std::uint16_t value) {
    WRITE_REGISTER_USHORT(reinterpret_cast<volatile USHORT*>(b.RegisterBlock() + offset), value);
}

} // namespace

TEST_F(ChipIoTest, TheChipAnswersOnPciWithItsIdentitiesAndBars) {
    BoardConfig config;
    // Bus, device, function, device ID: the two entries must answer at bus 1 slot 0 and bus 2 slot
    // 4.
    config.pci = {{1, 0, 0, kvx::kPciDeviceChip}, {2, 4, 0, kvx::kPciDeviceVariant}};
    Board b(config);
    EXPECT_EQ(Config32(1, Slot(0, 0), 0), 0x00094B56u) << "device << 16 | vendor";
    EXPECT_EQ(Config32(2, Slot(4, 0), 0), 0x01094B56u);
    // The dword at offset 8 carries the revision in its low byte; the shift leaves the 24-bit
    // class code.
    EXPECT_EQ(Config32(1, Slot(0, 0), 8) >> 8, 0x030000u) << "a VGA display controller";
    EXPECT_EQ(Config32(1, Slot(0, 0), kvx::kPciBarVideoMemory), 0xD0000008u)
        << "BAR0, prefetchable";
    EXPECT_EQ(Config32(1, Slot(0, 0), kvx::kPciBarRegisters), 0xD8000000u);
    // Low byte 0x0B is the line, 11, and the next byte 1 is pin INTA; the mask drops the two
    // latency bytes above them.
    EXPECT_EQ(Config32(1, Slot(0, 0), 0x3C) & 0xFFFF, 0x010Bu) << "INTA on line 11";

    // Writing all ones reads back the size of what a BAR decodes; identities are read-only.
    WriteConfig32(1, Slot(0, 0), kvx::kPciBarRegisters, 0xFFFFFFFF);
    EXPECT_EQ(Config32(1, Slot(0, 0), kvx::kPciBarRegisters), ~(kvx::kRegisterBlockBytes - 1));
    WriteConfig32(1, Slot(0, 0), kvx::kPciBarVideoMemory, 0xFFFFFFFF);
    // For 16 MB the size mask is 0xFF000000, and the prefetchable flag stays set under it:
    // 0xFF000008.
    EXPECT_EQ(Config32(1, Slot(0, 0), kvx::kPciBarVideoMemory), ~((16u << 20) - 1) | 8);
    WriteConfig32(1, Slot(0, 0), 0, 0x12345678);
    EXPECT_EQ(Config32(1, Slot(0, 0), 0), 0x00094B56u);

    // The chip's memory at its physical addresses.
    PHYSICAL_ADDRESS registers;
    // The sizing writes above were not undone, yet the registers are still expected at their
    // configured base.
    registers.QuadPart = 0xD8000000;
    void* mapped = MmMapIoSpace(registers, kvx::kRegisterBlockBytes, MmNonCached);
    EXPECT_EQ(mapped, b.RegisterBlock());
    MmUnmapIoSpace(mapped, kvx::kRegisterBlockBytes);
    EXPECT_EQ(plat::PhysToHost(board::kSystemDevice, 192),
              reinterpret_cast<std::uint8_t*>(b.Shared()));
    EXPECT_EQ(MmGetPhysicalAddress(b.Vram() + 0x100).QuadPart, 0xD0000100);
}

TEST_F(ChipIoTest, EveryFieldRaisesTheCaptureSourceAndTheLineFollowsEnableAndMask) {
    BoardConfig config;
    config.fieldMicroseconds = 1000;
    Board b(config);
    EXPECT_EQ(b.VideoFields(), 0u);
    // The simulated clock moves by exactly one field period, so exactly one field is due.
    plat::ClockAdvance(1000 * plat::kTicksPerMicrosecond);
    EXPECT_EQ(b.VideoFields(), 1u);
    // The status bit latches even though the source is not enabled yet.
    EXPECT_EQ(Reg16(b, kvx::kRegInterruptStatus) & kvx::kInterruptCapture, kvx::kInterruptCapture);
    EXPECT_FALSE(plat::InterruptLineAsserted(kvx::kPciInterruptLine)) << "not enabled";

    // Enabling after the event raises the line at once: it follows the latched status, not the
    // moment of the field.
    WriteReg16(b, kvx::kRegInterruptEnable, kvx::kInterruptCapture);
    EXPECT_TRUE(plat::InterruptLineAsserted(kvx::kPciInterruptLine));
    WriteReg16(b, kvx::kRegInterruptMask, kvx::kInterruptCapture);
    EXPECT_FALSE(plat::InterruptLineAsserted(kvx::kPciInterruptLine)) << "masked";
    // Unmasking comes first, so that the low line below proves the acknowledge, a write of 1 to
    // the status bit, and not the mask.
    WriteReg16(b, kvx::kRegInterruptMask, 0);
    WriteReg16(b, kvx::kRegInterruptStatus, kvx::kInterruptCapture); // acknowledge
    EXPECT_FALSE(plat::InterruptLineAsserted(kvx::kPciInterruptLine));

    // The display driver's batch-pending bit raises no interrupt.
    WriteReg16(b, kvx::kRegInterruptEnable, kvx::kInterruptBatchPending);
    // Writing the bit to the enable register is itself what raises the signal; the same write
    // drops the capture enable.
    EXPECT_TRUE(b.BatchSignalRaised());
    EXPECT_FALSE(plat::InterruptLineAsserted(kvx::kPciInterruptLine));

    // MR05 bit 1 tells the field; bit 3 the sync.
    auto mr05 = [&] {
        // The index is selected again on every call, since the data register shows whichever MR
        // was chosen last.
        WRITE_REGISTER_UCHAR(b.RegisterBlock() + kvx::kRegMrIndex, kvx::kMrVideoStatus);
        return READ_REGISTER_UCHAR(b.RegisterBlock() + kvx::kRegMrData);
    };
    const std::uint8_t first = mr05();
    EXPECT_EQ(first & kvx::kMrSyncIndication, kvx::kMrSyncIndication);
    plat::ClockAdvance(1000 * plat::kTicksPerMicrosecond);
    // Only the change after one more field is checked, so the test does not depend on which field
    // comes first.
    EXPECT_NE(mr05() & kvx::kMrFieldIndication, first & kvx::kMrFieldIndication);
}

TEST_F(ChipIoTest, TheI2cPinsAnswerInTheRegisterWindowAndAWordWriteIsIndexThenData) {
    Board b;
    auto* window = b.RegisterBlock();
    // A 16-bit write to the XR index offset: index 0x1C, then the data: SCL driven low.
    WRITE_REGISTER_USHORT(
        reinterpret_cast<volatile USHORT*>(window + kvx::kRegXrIndex),
        static_cast<USHORT>((kvx::kI2cPinsEnable | kvx::kI2cSclDrive) << 8 | kvx::kExtI2cPins));
    // The low byte lands in the index register and the high byte in the data register after it;
    // only the SCL drive bit was set, so SDA stays released.
    EXPECT_TRUE(b.I2c().MasterSclLow());
    EXPECT_FALSE(b.I2c().MasterSdaLow());
    // The levels register reports the wires: SCL reads 0 because it is held low, SDA reads high.
    WRITE_REGISTER_UCHAR(window + kvx::kRegXrIndex, kvx::kExtI2cLevels);
    EXPECT_EQ(READ_REGISTER_UCHAR(window + kvx::kRegXrData) &
                  (kvx::kI2cSclLevel | kvx::kI2cSdaLevel),
              kvx::kI2cSdaLevel);
    // Without bits 7 and 4 the pins leave the bus alone.
    WRITE_REGISTER_UCHAR(window + kvx::kRegXrIndex, kvx::kExtI2cPins);
    // Both drive bits are set but the enable bits are not, so the SCL held low above is released.
    WRITE_REGISTER_UCHAR(window + kvx::kRegXrData, kvx::kI2cSclDrive | kvx::kI2cSdaDrive);
    EXPECT_FALSE(b.I2c().MasterSclLow());
    // The ports reach the same file.
    WRITE_PORT_UCHAR(reinterpret_cast<PUCHAR>(kvx::kPortExtIndex), kvx::kExtI2cPins);
    // The value written through the window comes back through the port, drive bits included,
    // although the pins are disabled.
    EXPECT_EQ(READ_PORT_UCHAR(reinterpret_cast<PUCHAR>(kvx::kPortExtIndex + 1)),
              kvx::kI2cSclDrive | kvx::kI2cSdaDrive);
}

TEST_F(ChipIoTest, IndexDataAccessesWithoutTheSemaphoreAreRecorded) {
    Board b;
    board::BoardProbe probe(b);
    auto semaphore = static_cast<HSEMAPHORE>(b.RegisterSemaphore());
    EngAcquireSemaphore(semaphore);
    // An index write and a data read under the semaphore, the same pair as below, must leave no
    // record.
    WRITE_PORT_UCHAR(reinterpret_cast<PUCHAR>(kvx::kPortCrtcIndex), 0x13);
    READ_PORT_UCHAR(reinterpret_cast<PUCHAR>(kvx::kPortCrtcIndex + 1));
    EngReleaseSemaphore(semaphore);
    EXPECT_TRUE(probe.UnguardedPairAccesses().empty());

    WRITE_REGISTER_UCHAR(b.RegisterBlock() + kvx::kRegMrIndex, 0x05);
    READ_REGISTER_UCHAR(b.RegisterBlock() + kvx::kRegMrData);
    const auto records = probe.UnguardedPairAccesses();
    // Asserted rather than expected, because the checks below index both records.
    ASSERT_EQ(records.size(), 2u);
    // The access went through the register window, but the record names the pair by its index
    // port.
    EXPECT_EQ(records[0].indexPort, kvx::kPortIndex3D2);
    EXPECT_FALSE(records[0].data);
    EXPECT_TRUE(records[0].write);
    EXPECT_EQ(records[0].value, 0x05);
    EXPECT_TRUE(records[1].data);
    EXPECT_FALSE(records[1].write);
    EXPECT_EQ(records[1].thread, KeGetCurrentThread()->ThreadId);
}
