// The board's I2C bus as a device model, driven by a small bit-banging master written here: the
// register-file slave's pointer and auto-increment, acknowledges on the ninth clock, a repeated
// START keeping the pointer, a master that stops reading without a ninth clock, the faults
// (absent address, a refused byte, SDA held low) and the decoded log of each case.
#include <gtest/gtest.h>

#include <vector>

#include "board/i2c_bus.h"
#include "tests/board/i2c_master.h"

namespace {

using board::I2cBus;
using board::I2cRegisterFile;
using kvxtest::Master;

class I2cBusTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (int r = 0; r < 256; ++r) {
            device_.Set(static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(0xA0 ^ r));
        }
        bus_.Attach(0x88, &device_);
    }
    I2cBus bus_;
    I2cRegisterFile device_;
    Master m_{bus_};
};

} // namespace

TEST_F(I2cBusTest, WritesSetThePointerThenFillRegistersInTurn) {
    m_.Start();
    EXPECT_TRUE(m_.Write(0x88));
    EXPECT_TRUE(m_.Write(0x10));
    EXPECT_TRUE(m_.Write(0x01));
    EXPECT_TRUE(m_.Write(0x02));
    m_.Stop();
    EXPECT_EQ(device_.Get(0x10), 0x01);
    EXPECT_EQ(device_.Get(0x11), 0x02);
    EXPECT_EQ(device_.Pointer(), 0x12);
    EXPECT_EQ(bus_.Transcript(), "S 88+ 10+ 01+ 02+ P");
    EXPECT_TRUE(bus_.Scl());
    EXPECT_TRUE(bus_.Sda()) << "both lines released between transactions";
}

TEST_F(I2cBusTest, ARepeatedStartKeepsThePointerAndReadsAdvanceIt) {
    m_.Start();
    m_.Write(0x88);
    m_.Write(0x40);
    m_.Start(); // repeated START
    EXPECT_TRUE(m_.Write(0x89));
    EXPECT_EQ(m_.Read(true), 0xA0 ^ 0x40);
    EXPECT_EQ(m_.Read(true), 0xA0 ^ 0x41);
    EXPECT_EQ(m_.Read(false, true), 0xA0 ^ 0x42) << "the last byte gets no acknowledge";
    m_.Stop();
    EXPECT_EQ(bus_.Transcript(), "S 88+ 40+ S 89+ rE0+ rE1+ rE2- P");
}

TEST_F(I2cBusTest, AStopRightAfterTheLastBitLeavesTheByteWithoutANinthClock) {
    m_.Start();
    m_.Write(0x89);
    EXPECT_EQ(m_.Read(false), 0xA0);
    m_.Stop();
    EXPECT_EQ(bus_.Transcript(), "S 89+ rA0. P");
    // The slave let go of SDA for the ninth clock, so the STOP reached the wire and the bus is
    // free for the next transaction.
    m_.Start();
    EXPECT_TRUE(m_.Write(0x88));
    m_.Stop();
    EXPECT_EQ(bus_.Transcript(), "S 89+ rA0. P S 88+ P");
}

TEST_F(I2cBusTest, FaultsRefuseAddressesAndBytesAndHoldTheLine) {
    bus_.SetAbsent(0x88, true);
    m_.Start();
    EXPECT_FALSE(m_.Write(0x88));
    // No STOP: SCL stays low, SDA released; the next START recovers.
    EXPECT_FALSE(bus_.Scl());
    EXPECT_TRUE(bus_.Sda());
    bus_.SetAbsent(0x88, false);
    bus_.NackByte(0x88, 2);
    m_.Start();
    EXPECT_TRUE(m_.Write(0x88));
    EXPECT_TRUE(m_.Write(0x20));
    EXPECT_FALSE(m_.Write(0x55)) << "byte 2 of the transaction";
    EXPECT_FALSE(m_.Write(0x66)) << "the slave waits for the next START";
    m_.Stop();
    EXPECT_EQ(device_.BytesWritten(), 0u);
    EXPECT_EQ(bus_.Transcript(), "S 88- S 88+ 20+ 55- 66- P");

    bus_.ClearFaults();
    bus_.ClearLog();
    bus_.SetSdaStuckLow(true);
    const std::uint8_t pointer = device_.Pointer();
    m_.Start();
    EXPECT_TRUE(m_.Write(0x88)) << "a line held low reads as an acknowledge";
    EXPECT_TRUE(m_.Write(0x31));
    m_.Stop();
    EXPECT_EQ(device_.Pointer(), pointer) << "no slave heard a START that never reached the wire";
    EXPECT_FALSE(bus_.Sda());
    EXPECT_EQ(bus_.Transcript().substr(0, 3), "S! ");
    EXPECT_EQ(bus_.Transcript().substr(bus_.Transcript().size() - 2), "P!");
}

TEST_F(I2cBusTest, AnUnknownAddressIsNotAcknowledgedAndOthersKeepQuiet) {
    I2cRegisterFile other;
    bus_.Attach(0x8A, &other);
    m_.Start();
    EXPECT_FALSE(m_.Write(0x50));
    m_.Start();
    EXPECT_TRUE(m_.Write(0x8A));
    EXPECT_TRUE(m_.Write(0x05));
    EXPECT_TRUE(m_.Write(0x77));
    m_.Stop();
    EXPECT_EQ(other.Get(0x05), 0x77);
    EXPECT_EQ(device_.BytesWritten(), 0u) << "a slave not addressed ignores the transfer";
}
