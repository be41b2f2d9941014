// kvxcap32's I2C client against a recording stand-in of kvxi2c's device: the requests each
// operation sends, byte for byte, and what it does when one of them is refused (the lock is
// always given back after a transfer; a refused lock sends nothing more).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "capture/user/i2cclient.h"
#include "kvx/i2c.h"
#include "tests/capture/user/recording_device.h"
#include "tests/support/kernel_fixture.h"

namespace kvxtest {
namespace {

using namespace kvxcap32;
using Bytes = std::vector<BYTE>;

constexpr ULONG kOpen = kvx::IOCTL_I2C_OPEN_DEVICE;
constexpr ULONG kClose = kvx::IOCTL_I2C_CLOSE_DEVICE;
constexpr ULONG kRead = kvx::IOCTL_I2C_READ_DEVICE;
constexpr ULONG kWrite = kvx::IOCTL_I2C_WRITE_DEVICE;
constexpr ULONG kContiguous = kvx::IOCTL_I2C_WRITE_DEVICE_CONTIGUOUS;
// The kind is a 32-bit number with its low byte first, so kind 1 is 1, 0, 0, 0.
const Bytes kLockKind1 = {1, 0, 0, 0};

// kvxi2c's device as a recording stand-in, opened as hDriver in a client process.
class I2cClientTest : public KernelDriverTest {
protected:
    void SetUp() override {
        KernelDriverTest::SetUp();
        // The image has to be registered before the service starts, since the service is started
        // from it.
        RecordingDevice::Register(u"fakei2c.sys", u"kvxi2c", u"kvxi2c");
        ASSERT_EQ(StartService(u"fakei2c", u"fakei2c.sys"), ERROR_SUCCESS);
        client_ = plat::CreateProcess(false); // a standard user, as capture applications run
        processes_.push_back(client_);
        // A handle belongs to the process that opens it, so the device is opened as the client,
        // and teardown enters the same process to close it.
        plat::ProcessScope scope(client_);
        hDriver = CreateFileW(kvx::kI2cDosName, GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(hDriver, INVALID_HANDLE_VALUE);
    }
    void TearDown() override {
        {
            plat::ProcessScope scope(client_);
            CloseHandle(hDriver);
            // Cleared because the global outlives the fixture and would otherwise keep a closed
            // handle.
            hDriver = nullptr;
        }
        // Stopped after the handle is closed, so that nothing still holds the device open.
        StopService(u"fakei2c");
        KernelDriverTest::TearDown();
    }
    // Refuses every request with `code` (the `nth` one only when nth > 0) as kvxi2c refuses a
    // transfer; reads answer `value`.
    void Refuse(ULONG code, int nth = 0, BYTE value = 0x5A) {
        // The counter is shared because the handler outlives this call and captures by value; a
        // plain int would be a read-only copy.
        auto seen = std::make_shared<int>(0);
        RecordingDevice::SetHandler([=](const RecordedRequest& r) {
            Answer a;
            // The count moves for matching requests alone. With nth 2 the first match makes it 1
            // and passes, the second makes it 2 and is refused, and a third would pass again.
            if (r.code == code && (nth == 0 || ++*seen == nth)) {
                // This status reaches the caller of the client as ERROR_GEN_FAILURE.
                a.status = STATUS_UNSUCCESSFUL;
            } else if (r.code == kRead) {
                a.output = {value};
            }
            return a;
        });
    }

    plat::ProcessId client_ = 0;
};

// Eight bytes: the kind in four, then address, register, value and a closing zero. Reads use the
// same layout with 0 for the value.
Bytes WriteRecord(BYTE address, BYTE reg, BYTE value) {
    return {1, 0, 0, 0, address, reg, value, 0};
}

TEST_F(I2cClientTest, ABlockWriteIsOneRegisterWritePerValueUnderOneLock) {
    plat::ProcessScope scope(client_);
    // Byte 0 is a slot for the register, so eight bytes carry seven values. With the lock and its
    // release that makes nine requests.
    BYTE run[8] = {0xFF, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16};
    EXPECT_EQ(I2C_WriteBlock(0x88, 0x03, run, sizeof run), ERROR_SUCCESS);
    // The call writes into the caller's buffer: 0xFF becomes 0x03, so the run may not be constant
    // data.
    EXPECT_EQ(run[0], 0x03) << "the first byte takes the first register";
    const std::vector<RecordedRequest> requests = RecordingDevice::Requests();
    ASSERT_EQ(requests.size(), 9u);
    EXPECT_EQ(requests[0].code, kOpen);
    EXPECT_EQ(requests[0].input, kLockKind1);
    for (BYTE i = 0; i < 7; ++i) {
        EXPECT_EQ(requests[1 + i].code, kWrite);
        EXPECT_EQ(requests[1 + i].input,
                  WriteRecord(0x88, static_cast<BYTE>(0x03 + i), static_cast<BYTE>(0x10 + i)));
        EXPECT_EQ(requests[1 + i].outputLength, 0u);
    }
    EXPECT_EQ(requests[8].code, kClose);
    EXPECT_EQ(requests[8].input, kLockKind1);
}

TEST_F(I2cClientTest, AContiguousRunIsOneTwentyByteRequest) {
    plat::ProcessScope scope(client_);
    BYTE run[4] = {0, 0xE0, 0xCA, 0x30};
    EXPECT_EQ(I2C_WriteBlockContiguous(0xC2, 0x69, run, sizeof run), ERROR_SUCCESS);
    const std::vector<RecordedRequest> requests = RecordingDevice::Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[1].code, kContiguous);
    // Kind 1, the address, the first register, count 3, the data and zeros to 20 bytes.
    const Bytes expected = {1, 0, 0,    0,    0xC2, 0x69, 0, 0, 3, 0,
                            0, 0, 0xE0, 0xCA, 0x30, 0,    0, 0, 0, 0};
    EXPECT_EQ(requests[1].input, expected);
    EXPECT_EQ(RecordingDevice::Codes(), (std::vector<ULONG>{kOpen, kContiguous, kClose}));
}

TEST_F(I2cClientTest, RunsOfTheRegisterAloneAndOverlongRuns) {
    plat::ProcessScope scope(client_);
    BYTE run[9] = {};
    // The length includes the register slot, so a length of 1 means no data at all.
    EXPECT_EQ(I2C_WriteBlock(0x88, 0x10, run, 1), ERROR_SUCCESS);
    EXPECT_EQ(I2C_WriteBlockContiguous(0xC2, 0x10, run, 1), ERROR_SUCCESS);
    EXPECT_EQ(RecordingDevice::Codes(), (std::vector<ULONG>{kOpen, kClose, kOpen, kClose}))
        << "only the lock and its release";

    RecordingDevice::ClearRequests();
    // Nine bytes would be eight of data, one more than allowed. The length is checked before the
    // lock is taken, so there is nothing to release.
    EXPECT_EQ(I2C_WriteBlockContiguous(0xC2, 0x10, run, 9), ERROR_INVALID_PARAMETER);
    EXPECT_TRUE(RecordingDevice::Codes().empty()) << "an overlong run sends nothing";
    BYTE eight[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    EXPECT_EQ(I2C_WriteBlockContiguous(0xC2, 0x10, eight, 8), ERROR_SUCCESS);
    ASSERT_EQ(RecordingDevice::Requests().size(), 3u);
    // Offset 8 holds the count, here the eight bytes less the register slot.
    EXPECT_EQ(RecordingDevice::Requests()[1].input[8], 7) << "seven data bytes fit";
}

TEST_F(I2cClientTest, ReadsSendTheirKindAndAddressAndReturnTheByte) {
    plat::ProcessScope scope(client_);
    // No request of the client has code 0, so the first argument matches nothing.
    Refuse(0, 0, 0x42); // nothing refused; reads answer 0x42
    BYTE value = 0;
    EXPECT_EQ(I2C_Read(0x88, 0x17, &value), ERROR_SUCCESS);
    EXPECT_EQ(value, 0x42);
    BYTE status = 0;
    EXPECT_EQ(I2C_ReadStatus(0xC2, &status), ERROR_SUCCESS);
    EXPECT_EQ(status, 0x42);
    const std::vector<RecordedRequest> requests = RecordingDevice::Requests();
    ASSERT_EQ(requests.size(), 6u);
    // A register read names the chip in read form; the status read as given, register 0.
    EXPECT_EQ(requests[1].input, (Bytes{1, 0, 0, 0, 0x89, 0x17, 0, 0}));
    EXPECT_EQ(requests[1].outputLength, 1u);
    EXPECT_EQ(requests[4].input, (Bytes{7, 0, 0, 0, 0xC2, 0x00, 0, 0}));
    EXPECT_EQ(requests[4].outputLength, 1u);
}

TEST_F(I2cClientTest, RefusedRequestsReturnTheirErrorAndTheLockIsAlwaysReleased) {
    plat::ProcessScope scope(client_);
    BYTE run[4] = {0, 1, 2, 3};
    struct Case {
        const char* what;
        ULONG refused;
        int nth;
        std::function<DWORD()> call;
        std::vector<ULONG> codes;
    };
    // Differs from the 0x5A the handler gives to reads, so a byte stored by mistake would show.
    BYTE value = 0x77;
    const Case cases[] = {
        {"a refused lock", kOpen, 0, [&] { return I2C_Write(0x88, 1, 2); }, {kOpen}},
        {"a refused read",
         kRead,
         0,
         [&] { return I2C_Read(0x88, 1, &value); },
         {kOpen, kRead, kClose}},
        {"a refused status read",
         kRead,
         0,
         [&] { return I2C_ReadStatus(0xC2, &value); },
         {kOpen, kRead, kClose}},
        {"the second write of a block",
         kWrite,
         2,
         [&] { return I2C_WriteBlock(0x88, 1, run, 4); },
         {kOpen, kWrite, kWrite, kClose}},
        {"a refused contiguous write",
         kContiguous,
         0,
         [&] { return I2C_WriteBlockContiguous(0xC2, 1, run, 4); },
         {kOpen, kContiguous, kClose}},
        {"a refused release",
         kClose,
         0,
         [&] { return I2C_Write(0x88, 1, 2); },
         {kOpen, kWrite, kClose}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Installs a new handler with its counter at zero, so matches from an earlier case do not
        // count.
        Refuse(c.refused, c.nth);
        RecordingDevice::ClearRequests();
        EXPECT_EQ(c.call(), ERROR_GEN_FAILURE);
        EXPECT_EQ(RecordingDevice::Codes(), c.codes);
    }
    EXPECT_EQ(value, 0x77) << "a failed read leaves the caller's byte";
}

} // namespace
} // namespace kvxtest
