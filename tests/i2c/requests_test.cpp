// kvxi2c's control codes from client processes, checked on the board's decoded bus log and its
// register files: the read and write kinds with their bounds and byte counts, transactions with
// absent and refusing devices, the contiguous write's count, who may use the chip's registers,
// and the requests the device refuses.
#include <gtest/gtest.h>

#include "kvx/registers.h"
#include "platform/hal/hal.h"
#include "tests/i2c/i2c_requests.h"

namespace kvxtest {
namespace {

// Two generic register-file slaves the board gets for these tests, at addresses no chip uses.
constexpr std::uint8_t kFileA = 0x40;
// Addresses are the whole first byte on the wire with the read bit clear, so they must be even: a
// read of kFileA shows up in the transcript as 40 for selecting the register and 41 for fetching
// data.
constexpr std::uint8_t kFileB = 0x42;
// Must stay out of the list in Config(), because the tests depend on nobody acknowledging it.
constexpr std::uint8_t kAbsent = 0x50;

// Register writes to the XR index offset in the probe's access log.
std::size_t XrIndexWrites(board::BoardProbe& probe) {
    // Each record adds 0 or 1, since the comparison's result is summed as a number.
    std::size_t n = 0;
    for (const board::AccessRecord& r : probe.AccessLog()) {
        n += r.kind == board::AccessKind::RegisterWrite && r.address == kvx::kRegXrIndex;
    }
    return n;
}

// The same count for the MR index port. Tests add the two counts, so a sum of zero shows that a
// refused request selected a register in neither set.
std::size_t MrIndexWrites(board::BoardProbe& probe) {
    std::size_t n = 0;
    for (const board::AccessRecord& r : probe.AccessLog()) {
        n += r.kind == board::AccessKind::RegisterWrite && r.address == kvx::kRegMrIndex;
    }
    return n;
}

// Puts the two register files on the board. Tests fetch them again with I2cRegisterFileAt(), by
// the same addresses, to preset registers or to see what arrived.
class RequestTest : public I2cDriverTest {
protected:
    board::BoardConfig Config() override {
        board::BoardConfig config;
        config.i2cRegisterFiles = {kFileA, kFileB};
        return config;
    }
};

} // namespace

TEST_F(RequestTest, DeviceRegistersAreWrittenAndReadInWholeTransactions) {
    Client c = OpenClient(u"kvxi2c");
    ASSERT_NE(c.handle, INVALID_HANDLE_VALUE);
    board::I2cRegisterFile* fileA = Board().I2cRegisterFileAt(kFileA);
    for (int r = 0; r < 4; ++r) {
        // Registers 0 to 3 hold 0xC0 to 0xC3, so each value in a transcript names the register it
        // came from: rC2 is register 2.
        fileA->Set(static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(0xC0 + r));
    }

    EXPECT_TRUE(Write(c, kvx::kI2cWriteRegister, kFileB, 0x10, 0x05).ok);
    EXPECT_EQ(Board().I2cRegisterFileAt(kFileB)->Get(0x10), 0x05);
    // In a transcript S is a START and P a STOP, + marks an acknowledged byte and - a refused one,
    // r a byte the slave sent, and a dot a byte without its ninth clock.
    EXPECT_EQ(Board().I2cTranscript(), "S 42+ 10+ 05+ P");

    struct Case {
        std::uint32_t kind;
        std::uint8_t reg;
        DWORD outBytes;
        DWORD returned;
        const char* transcript;
    };
    // Expected from the transaction table: a register read writes the register, restarts and
    // reads one byte with no ninth clock; a block read starts at register 0 and acknowledges
    // every byte but the last; a data read sends the address alone first.
    const Case cases[] = {
        {kvx::kI2cReadRegister, 0x02, 16, 1, "S 40+ 02+ P S 41+ rC2. P"},
        {kvx::kI2cReadRegisters, 0x00, 1, 1, "S 40+ 00+ P S 41+ rC0. P"},
        {kvx::kI2cReadRegisters, 0x00, 3, 3, "S 40+ 00+ P S 41+ rC0+ rC1+ rC2. P"},
        {kvx::kI2cReadData, 0x00, 4, 1, "S 40+ P S 41+ rC3. P"},
    };
    // The order of the cases matters. The data read names no register and gets whatever the
    // slave's own pointer has reached: the three-byte block read before it took registers 0, 1 and
    // 2, so the pointer stands at 3 and the byte is 0xC3.
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << k.kind << " out " << k.outBytes);
        // Clears only the log. The slave keeps its register pointer, which the last case needs.
        Board().ClearI2cLog();
        const Reply reply = Read(c, k.kind, kFileA, k.reg, k.outBytes);
        ASSERT_TRUE(reply.ok) << reply.error;
        EXPECT_EQ(reply.bytes, k.returned);
        EXPECT_EQ(Board().I2cTranscript(), k.transcript);
    }
    EXPECT_TRUE(c.Close());
}

TEST_F(RequestTest, OneByteReadsReturnOneByteAndLeaveTheRestOfTheBuffer) {
    Client c = OpenClient(u"kvxi2c");
    Board().I2cRegisterFileAt(kFileA)->Set(0x07, 0x5C);
    for (std::uint32_t kind :
         {kvx::kI2cReadRegister, kvx::kI2cReadXr, kvx::kI2cReadMr, kvx::kI2cReadData}) {
        SCOPED_TRACE(testing::Message() << "kind " << kind);
        // Index 7 is valid for the device, the XR and the MR registers alike, so one call serves
        // the four kinds; the XR and MR kinds do not use the device address.
        const Reply reply = Read(c, kind, kFileA, 0x07, 16);
        ASSERT_TRUE(reply.ok);
        EXPECT_EQ(reply.bytes, 1u) << "one byte is read, one is returned";
        // Starts at 1 because byte 0 is the one that was read. The others must still hold the 0xEE
        // fill, which would be lost if the driver cleared or copied back the whole buffer.
        for (std::size_t i = 1; i < reply.out.size(); ++i) {
            ASSERT_EQ(reply.out[i], 0xEE) << "byte " << i << " is not the caller's any more";
        }
    }
    // The value is checked for the register read alone: it selects register 7 itself, while a data
    // read depends on where the slave's pointer was left.
    EXPECT_EQ(Read(c, kvx::kI2cReadRegister, kFileA, 0x07, 16).out[0], 0x5C);
}

TEST_F(RequestTest, IndexedBlockReadsAreCappedAndBoundsRefuseWithoutAccess) {
    Client c = OpenClient(u"kvxi2c");
    // The XR registers read are 0 to 250, so a request for 300 bytes is shortened to 251 and
    // succeeds instead of being refused.
    const Reply xr = Read(c, kvx::kI2cReadXrBlock, 0, 0, 300);
    ASSERT_TRUE(xr.ok);
    EXPECT_EQ(xr.bytes, 251u);
    for (std::uint32_t i = 0; i < 251; ++i) {
        if (i == kvx::kExtI2cPins || i == kvx::kExtI2cLevels || i == kvx::kExtEngineStatus) {
            continue; // live registers
        }
        ASSERT_EQ(xr.out[i], Board().ExtReg(static_cast<std::uint8_t>(i))) << "XR " << i;
    }
    EXPECT_EQ(READ_PORT_UCHAR(reinterpret_cast<PUCHAR>(kvx::kPortExtIndex)), 250)
        << "the index stays on the last register read";

    // The MR set is shorter: indexes 0 to 81, hence 82 bytes out of the 100 asked for.
    const Reply mr = Read(c, kvx::kI2cReadMrBlock, 0, 0, 100);
    ASSERT_TRUE(mr.ok);
    EXPECT_EQ(mr.bytes, 82u);
    EXPECT_EQ(mr.out[kvx::kMrVideoStatus] & kvx::kMrSyncIndication, kvx::kMrSyncIndication);
    EXPECT_EQ(Read(c, kvx::kI2cReadMrBlock, 0, 0, 0).bytes, 0u);

    struct Refused {
        bool read;
        std::uint32_t kind;
        std::uint8_t index;
    };
    // The first four rows use the first index past the end of each set, 251 for XR and 82 for MR.
    // The last two use the first kind number after those in use, which are 1 to 7 for reads and 1
    // to 3 for writes.
    const Refused refused[] = {
        {true, kvx::kI2cReadXr, 251},
        {true, kvx::kI2cReadMr, 82},
        {false, kvx::kI2cWriteXr, 251},
        {false, kvx::kI2cWriteMr, 82},
        {true, 8, 0},
        {false, 4, 0},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(testing::Message() << (r.read ? "read" : "write") << " kind " << r.kind
                                        << " index " << int{r.index});
        // Cleared for every row, as the block reads above and earlier rows would otherwise count
        // towards the zero expected below.
        Probe().ClearAccessLog();
        const Reply reply =
            r.read ? Read(c, r.kind, 0, r.index, 4) : Write(c, r.kind, 0, r.index, 0x12);
        EXPECT_FALSE(reply.ok);
        EXPECT_EQ(reply.error, ERROR_GEN_FAILURE);
        EXPECT_EQ(reply.bytes, 0u);
        EXPECT_EQ(XrIndexWrites(Probe()) + MrIndexWrites(Probe()), 0u) << "no register access";
    }
    // Within the bounds the registers are written.
    EXPECT_TRUE(Write(c, kvx::kI2cWriteXr, 0, 250, 0x6B).ok);
    // 250 is the last valid XR index, so this and the refused 251 pin the bound from both sides.
    EXPECT_EQ(Board().ExtReg(250), 0x6B);
}

TEST_F(RequestTest, AnAbsentChipTakesWritesButFailsReadsAndTheBusRecovers) {
    Client c = OpenClient(u"kvxi2c");
    EXPECT_TRUE(Write(c, kvx::kI2cWriteRegister, kAbsent, 0x01, 0x02).ok)
        << "a write nobody acknowledges still succeeds";
    // A read cannot succeed without data. It fails at its first address byte, the one that would
    // select the register, so no 51 ever appears in the transcript.
    const Reply read = Read(c, kvx::kI2cReadRegister, kAbsent, 0x01, 4);
    EXPECT_FALSE(read.ok);
    EXPECT_EQ(read.error, ERROR_GEN_FAILURE);
    EXPECT_EQ(read.bytes, 0u);
    EXPECT_TRUE(Write(c, kvx::kI2cWriteRegister, kFileB, 0x20, 0x33).ok);
    // No STOP after a refused address: SCL stays low until the next START recovers the bus.
    EXPECT_EQ(Board().I2cTranscript(), "S 50- S 50- S 42+ 20+ 33+ P");
    EXPECT_EQ(Board().I2cRegisterFileAt(kFileB)->Get(0x20), 0x33);
}

TEST_F(RequestTest, AContiguousWriteStopsAtTheFirstRefusedByte) {
    Client c = OpenClient(u"kvxi2c");
    const std::vector<BYTE> data = {0x01, 0x02, 0x03, 0x04, 0x05};
    // The arguments are the device, the first register, the data and the count the record claims,
    // which other tests set apart from the data's real length.
    const auto record = ContiguousRecord(kFileB, 0x76, data, 5);
    ASSERT_TRUE(c.Ioctl(kvx::IOCTL_I2C_WRITE_DEVICE_CONTIGUOUS, record.data(),
                        static_cast<DWORD>(record.size()), 0)
                    .ok);
    EXPECT_EQ(Board().I2cTranscript(), "S 42+ 76+ 01+ 02+ 03+ 04+ 05+ P");
    // The slave steps its register after each byte, so the fifth one lands in 0x76 + 4 = 0x7A.
    EXPECT_EQ(Board().I2cRegisterFileAt(kFileB)->Get(0x7A), 0x05);

    // The third data byte is byte 4 of the transaction (address, register, data 0, 1, 2).
    Board().ClearI2cLog();
    Board().I2c().NackByte(kFileB, 4);
    EXPECT_TRUE(c.Ioctl(kvx::IOCTL_I2C_WRITE_DEVICE_CONTIGUOUS, record.data(),
                        static_cast<DWORD>(record.size()), 0)
                    .ok)
        << "the outcome on the bus is not reported";
    // Bytes 04 and 05 are never sent, yet the transaction still closes with a STOP, unlike one
    // whose address was refused.
    EXPECT_EQ(Board().I2cTranscript(), "S 42+ 76+ 01+ 02+ 03- P");
}

TEST_F(RequestTest, AContiguousCountBeyondItsDataIsRefusedWithoutOverflow) {
    Client c = OpenClient(u"kvxi2c");
    const std::vector<BYTE> data = {0x01, 0x02, 0x03};
    // 0xFFFFFFF5 + 12 wraps to 1, which a check of "header + count <= input" would let through.
    for (std::uint32_t count : {4u, 0xFFFFFFF5u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(testing::Message() << "count 0x" << std::hex << count);
        // Count 4 is one more than the data holds. The largest count also wraps when the header is
        // added, 0xFFFFFFFF + 12 giving 11, so a test of the sum would pass it too.
        const auto record = ContiguousRecord(kFileB, 0x76, data, count);
        const Reply reply = c.Ioctl(kvx::IOCTL_I2C_WRITE_DEVICE_CONTIGUOUS, record.data(),
                                    static_cast<DWORD>(record.size()), 0);
        EXPECT_FALSE(reply.ok);
        EXPECT_EQ(reply.error, ERROR_GEN_FAILURE);
        // The log is not cleared between counts, so it must stay empty through the whole loop.
        EXPECT_EQ(Board().I2cTranscript(), "") << "nothing went on the bus";
    }
    // The last argument is the record's kind. The count of 3 matches the data, which leaves the
    // kind as the only reason for the refusal.
    const auto wrongKind = ContiguousRecord(kFileB, 0x76, data, 3, 2);
    EXPECT_FALSE(c.Ioctl(kvx::IOCTL_I2C_WRITE_DEVICE_CONTIGUOUS, wrongKind.data(),
                         static_cast<DWORD>(wrongKind.size()), 0)
                     .ok);
}

// A contiguous write sends at most 256 bytes, as a block read reads at most 256: beyond that the
// register lock would be held for a long transaction; the request is refused as invalid and
// nothing goes on the bus.
TEST_F(RequestTest, AContiguousWriteIsCappedLikeABlockRead) {
    Client c = OpenClient(u"kvxi2c");
    // One byte more than the cap, so that a count of 257 is backed by real data and only the cap
    // can refuse it. With a count of 256 the spare byte shows that a record may be longer than its
    // count needs.
    std::vector<BYTE> data(257);
    for (std::size_t i = 0; i < data.size(); ++i) {
        // The factor is odd, so the first 256 values all differ and a byte stored in the wrong
        // register is noticed. The last of them is 255 * 7 + 1 = 1786, stored as 0xFA.
        data[i] = static_cast<BYTE>(i * 7 + 1);
    }
    for (std::uint32_t count : {256u, 257u}) {
        SCOPED_TRACE(count);
        Board().ClearI2cLog();
        const auto record = ContiguousRecord(kFileB, 0x00, data, count);
        const Reply reply = c.Ioctl(kvx::IOCTL_I2C_WRITE_DEVICE_CONTIGUOUS, record.data(),
                                    static_cast<DWORD>(record.size()), 0);
        if (count == 256) {
            EXPECT_TRUE(reply.ok);
            // Starting from register 0, byte 255 goes to register 0xFF, so this finds the last
            // byte of the longest write.
            EXPECT_EQ(Board().I2cRegisterFileAt(kFileB)->Get(0xFF), data[255]);
        } else {
            EXPECT_FALSE(reply.ok);
            // A different error from the one for a count beyond its data, which is
            // ERROR_GEN_FAILURE.
            EXPECT_EQ(reply.error, ERROR_INVALID_PARAMETER);
            EXPECT_EQ(Board().I2cTranscript(), "") << "nothing went on the bus";
        }
    }
}

TEST_F(RequestTest, BlockReadsAreCappedAndAnEmptyOneLeavesTheBusFree) {
    Client c = OpenClient(u"kvxi2c");
    const Reply big = Read(c, kvx::kI2cReadRegisters, kFileA, 0, 300);
    ASSERT_TRUE(big.ok);
    EXPECT_EQ(big.bytes, 256u);

    // Register 0 reads 0x00: a slave left sending it would hold SDA low for good.
    Board().I2cRegisterFileAt(kFileA)->Set(0, 0x00);
    Board().ClearI2cLog();
    // Only the register is selected. The read address 41 must not be sent, because the slave would
    // then begin to drive its first data byte with nobody clocking it out.
    const Reply empty = Read(c, kvx::kI2cReadRegisters, kFileA, 0, 0);
    EXPECT_TRUE(empty.ok);
    EXPECT_EQ(empty.bytes, 0u);
    // This write needs SDA released, so its acknowledgements show that the empty read left the bus
    // usable.
    EXPECT_TRUE(Write(c, kvx::kI2cWriteRegister, kFileB, 0x30, 0x44).ok);
    EXPECT_EQ(Board().I2cTranscript(), "S 40+ 00+ P S 42+ 30+ 44+ P");
    EXPECT_EQ(Board().I2cRegisterFileAt(kFileB)->Get(0x30), 0x44);
}

TEST_F(RequestTest, StandardUsersGetTransfersAndTheBusLockOnly) {
    Client user = OpenClient(u"kvxi2c", false);
    ASSERT_NE(user.handle, INVALID_HANDLE_VALUE);
    struct Case {
        const char* what;
        std::function<Reply()> call;
        bool allowed;
    };
    // The calls run later, in table order and on this thread: the unlock of kind 1 succeeds only
    // because the row before it took the lock. The refused register rows use indexes within
    // bounds, so it is the caller that is refused and not the index.
    const Case cases[] = {
        {"read kind 1", [&] { return Read(user, kvx::kI2cReadRegister, kFileA, 0, 1); }, true},
        {"read kind 2", [&] { return Read(user, kvx::kI2cReadRegisters, kFileA, 0, 2); }, true},
        {"read kind 7", [&] { return Read(user, kvx::kI2cReadData, kFileA, 0, 1); }, true},
        {"write kind 1", [&] { return Write(user, kvx::kI2cWriteRegister, kFileA, 1, 2); }, true},
        {"lock kind 1", [&] { return Lock(user, kvx::kI2cLockClientA); }, true},
        {"unlock kind 1", [&] { return Lock(user, kvx::kI2cLockClientA, false); }, true},
        {"read kind 3", [&] { return Read(user, kvx::kI2cReadXr, 0, 0, 1); }, false},
        {"read kind 4", [&] { return Read(user, kvx::kI2cReadXrBlock, 0, 0, 8); }, false},
        {"read kind 5", [&] { return Read(user, kvx::kI2cReadMr, 0, 0, 1); }, false},
        {"read kind 6", [&] { return Read(user, kvx::kI2cReadMrBlock, 0, 0, 8); }, false},
        {"write kind 2", [&] { return Write(user, kvx::kI2cWriteXr, 0, 0x1C, 0); }, false},
        {"write kind 3", [&] { return Write(user, kvx::kI2cWriteMr, 0, 0x05, 0); }, false},
        {"lock kind 2", [&] { return Lock(user, kvx::kI2cLockRegisterSemaphore); }, false},
        {"lock kind 3", [&] { return Lock(user, kvx::kI2cLockClientB); }, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Probe().ClearAccessLog();
        const Reply reply = k.call();
        EXPECT_EQ(reply.ok != FALSE, k.allowed);
        if (!k.allowed) {
            EXPECT_EQ(reply.error, ERROR_ACCESS_DENIED);
            // Checked for refused calls alone, since an allowed transfer may write the XR index
            // itself: the bus pins are an XR register.
            EXPECT_EQ(XrIndexWrites(Probe()) + MrIndexWrites(Probe()), 0u);
        }
    }
}

TEST_F(RequestTest, OtherRequestsAreRefusedOrCompleteEmpty) {
    Client c = OpenClient(u"kvxi2c");
    // Another function of the device type, a short record, no record at all.
    EXPECT_EQ(c.Ioctl(0x830020D4, nullptr, 0, 0).error, ERROR_GEN_FAILURE);
    const kvx::I2C_ReadRequest r = ReadRecord(kvx::kI2cReadRegister, kFileA, 0);
    // The record is cut to 7 bytes, too short to be a read request, although the kind and address
    // in it are valid.
    EXPECT_EQ(c.Ioctl(kvx::IOCTL_I2C_READ_DEVICE, &r, 7, 1).error, ERROR_GEN_FAILURE);
    EXPECT_EQ(c.Ioctl(kvx::IOCTL_I2C_OPEN_DEVICE, nullptr, 0, 0).error, ERROR_GEN_FAILURE);
    EXPECT_EQ(Board().I2cTranscript(), "");

    // The buffer is allocated in the client's process and the handle belongs to it, so the calls
    // below have to run inside that process.
    plat::ProcessScope scope(c.process);
    auto* buffer = static_cast<BYTE*>(plat::ProcessVirtualAlloc(16));
    // A starting value that differs from the expected 0, so the read has to store its count for
    // the check to pass.
    DWORD bytes = 99;
    EXPECT_TRUE(ReadFile(c.handle, buffer, 16, &bytes, nullptr));
    EXPECT_EQ(bytes, 0u);
    EXPECT_TRUE(WriteFile(c.handle, buffer, 16, &bytes, nullptr));
    EXPECT_EQ(bytes, 0u);
}

} // namespace kvxtest
