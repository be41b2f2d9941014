// Request records of kvxi2c's control codes, built for the tests, and a fixture that boots the
// board with kvxdisp and starts the kvxi2c service.
#pragma once

#include <cstring>
#include <vector>

#include "kvx/i2c.h"
#include "tests/support/kernel_fixture.h"

namespace kvxtest {

inline kvx::I2C_ReadRequest ReadRecord(std::uint32_t kind, std::uint8_t address, std::uint8_t reg) {
    kvx::I2C_ReadRequest r{};
    r.ulKind = kind;
    r.bAddress = address;
    r.bRegister = reg;
    return r;
}

inline kvx::I2C_WriteRequest WriteRecord(std::uint32_t kind, std::uint8_t address, std::uint8_t reg,
                                         std::uint8_t value) {
    kvx::I2C_WriteRequest r{};
    r.ulKind = kind;
    r.bAddress = address;
    r.bRegister = reg;
    r.bValue = value;
    return r;
}

// The header and the data of a contiguous write; `count` may claim more than the data.
inline std::vector<BYTE> ContiguousRecord(std::uint8_t address, std::uint8_t first,
                                          const std::vector<BYTE>& data, std::uint32_t count,
                                          std::uint32_t kind = 1) {
    std::vector<BYTE> record(kvx::kI2cContiguousHeaderBytes + data.size());
    std::memcpy(record.data(), &kind, 4);
    record[4] = address;
    record[5] = first;
    std::memcpy(record.data() + 8, &count, 4);
    std::memcpy(record.data() + kvx::kI2cContiguousHeaderBytes, data.data(), data.size());
    return record;
}

inline Reply Read(const Client& c, std::uint32_t kind, std::uint8_t address, std::uint8_t reg,
                  DWORD outBytes) {
    const kvx::I2C_ReadRequest r = ReadRecord(kind, address, reg);
    return c.Ioctl(kvx::IOCTL_I2C_READ_DEVICE, &r, sizeof r, outBytes);
}

inline Reply Write(const Client& c, std::uint32_t kind, std::uint8_t address, std::uint8_t reg,
                   std::uint8_t value) {
    const kvx::I2C_WriteRequest r = WriteRecord(kind, address, reg, value);
    return c.Ioctl(kvx::IOCTL_I2C_WRITE_DEVICE, &r, sizeof r, 0);
}

inline Reply Lock(const Client& c, std::uint32_t kind, bool open = true) {
    const kvx::I2C_LockRequest r{kind};
    return c.Ioctl(open ? kvx::IOCTL_I2C_OPEN_DEVICE : kvx::IOCTL_I2C_CLOSE_DEVICE, &r, sizeof r,
                   0);
}

// The board with kvxdisp booted and the kvxi2c service started.
class I2cDriverTest : public KernelDriverTest {
protected:
    void SetUp() override {
        KernelDriverTest::SetUp();
        CreateBoard(Config());
        BootDisplay();
        ASSERT_EQ(StartService(u"kvxi2c", u"kvxi2c.sys"), ERROR_SUCCESS);
        Board().ClearI2cLog();
    }
    virtual board::BoardConfig Config() { return {}; }
};

} // namespace kvxtest
