// The interrupt registers: a raised source is signalled only while enabled and not masked, the
// status acknowledges on a 1 written to its bit, and the display driver's batch-pending signal is
// the enable and mask bits alone.
#include <gtest/gtest.h>

#include <vector>

#include "board/interrupts.h"
#include "board_harness.h"

namespace {

using board::Space;

class InterruptsTest : public ::testing::Test {
protected:
    void Write16(std::uint32_t offset, std::uint16_t value) {
        bus_[Space::Register].Write(offset, value, 2);
    }
    std::uint32_t Read(std::uint32_t offset, int bytes) {
        return bus_[Space::Register].Read(offset, bytes);
    }

    std::vector<std::uint8_t> registers_ = std::vector<std::uint8_t>(0x4000);
    board::Bus bus_{registers_.data(), 0x4000};
    board::InterruptController interrupts_{bus_};
};

TEST_F(InterruptsTest, RaisedSourceIsSignalledWhileEnabledAndUnmasked) {
    interrupts_.Raise(kvx::kInterruptCapture);
    EXPECT_EQ(Read(kvx::kRegInterruptStatus, 2), kvx::kInterruptCapture) << "pending, not enabled";
    EXPECT_EQ(interrupts_.Asserted(), 0);
    Write16(kvx::kRegInterruptEnable, kvx::kInterruptCapture);
    EXPECT_EQ(interrupts_.Asserted(), kvx::kInterruptCapture);
    Write16(kvx::kRegInterruptMask, kvx::kInterruptCapture);
    EXPECT_EQ(interrupts_.Asserted(), 0) << "masked";
    Write16(kvx::kRegInterruptMask, 0);
    EXPECT_EQ(interrupts_.Asserted(), kvx::kInterruptCapture);
    // A 32-bit read of the enable register sees the status in its high half.
    EXPECT_EQ(Read(kvx::kRegInterruptEnable, 4), 0x00020002u);
}

TEST_F(InterruptsTest, WritingOneAcknowledgesOnlyThatSource) {
    interrupts_.Raise(kvx::kInterruptCapture | 0x0010);
    Write16(kvx::kRegInterruptStatus, 0);
    EXPECT_EQ(interrupts_.Status(), kvx::kInterruptCapture | 0x0010)
        << "0 bits acknowledge nothing";
    Write16(kvx::kRegInterruptStatus, kvx::kInterruptCapture); // the capture driver writes 2
    EXPECT_EQ(interrupts_.Status(), 0x0010);
    // A byte write to the status register's low byte acknowledges as well.
    bus_[Space::Register].Write(kvx::kRegInterruptStatus, 0x10, 1);
    EXPECT_EQ(Read(kvx::kRegInterruptStatus, 2), 0u);
}

TEST_F(InterruptsTest, BatchSignalIsEnableWithoutMask) {
    EXPECT_FALSE(interrupts_.BatchSignalRaised());
    // The display driver raises it: mask bit 8 cleared, enable bit 8 set; no status is involved.
    Write16(kvx::kRegInterruptMask, 0);
    Write16(kvx::kRegInterruptEnable, kvx::kInterruptBatchPending | kvx::kInterruptCapture);
    EXPECT_TRUE(interrupts_.BatchSignalRaised());
    EXPECT_EQ(interrupts_.Asserted(), 0);
    Write16(kvx::kRegInterruptMask, kvx::kInterruptBatchPending);
    EXPECT_FALSE(interrupts_.BatchSignalRaised());
}

// On the board the registers answer through the HAL like every other register.
TEST(BoardInterrupts, StatusThroughTheRegisterWindow) {
    board::Board b;
    b.RaiseInterrupt(kvx::kInterruptCapture);
    volatile USHORT* status =
        reinterpret_cast<volatile USHORT*>(b.RegisterBlock() + kvx::kRegInterruptStatus);
    EXPECT_EQ(READ_REGISTER_USHORT(status), kvx::kInterruptCapture);
    WRITE_REGISTER_USHORT(status, kvx::kInterruptCapture);
    EXPECT_EQ(b.InterruptStatus(), 0);
}

} // namespace
