// The I2C bus driver's device interface, as its clients (the TV-output server and the capture
// driver's user half) and the driver itself use it: the device name, the five control codes and
// their request records. Little-endian, sizes and offsets asserted.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kvx {

// "\\.\kvxi2c" from user mode; the driver's device is "\Device\kvxi2c".
inline constexpr char16_t kI2cDosName[] = u"\\\\.\\kvxi2c";

// Device type 0x8300, functions 0x830-0x834, METHOD_BUFFERED, any access.
inline constexpr std::uint32_t kI2cDeviceType = 0x8300;
inline constexpr std::uint32_t IOCTL_I2C_OPEN_DEVICE = 0x830020C0;
inline constexpr std::uint32_t IOCTL_I2C_CLOSE_DEVICE = 0x830020C4;
inline constexpr std::uint32_t IOCTL_I2C_READ_DEVICE = 0x830020C8;
inline constexpr std::uint32_t IOCTL_I2C_WRITE_DEVICE = 0x830020CC;
inline constexpr std::uint32_t IOCTL_I2C_WRITE_DEVICE_CONTIGUOUS = 0x830020D0;

// Lock kinds of IOCTL_I2C_OPEN_DEVICE and IOCTL_I2C_CLOSE_DEVICE.
inline constexpr std::uint32_t kI2cLockClientA = 1;           // the clients' bus lock
inline constexpr std::uint32_t kI2cLockRegisterSemaphore = 2; // the display's register semaphore
inline constexpr std::uint32_t kI2cLockClientB = 3;

struct I2C_LockRequest {
    std::uint32_t ulKind;
};
static_assert(sizeof(I2C_LockRequest) == 4);

// Read kinds of IOCTL_I2C_READ_DEVICE.
inline constexpr std::uint32_t kI2cReadRegister = 1;  // one byte from a device register
inline constexpr std::uint32_t kI2cReadRegisters = 2; // bytes from register 0 on
inline constexpr std::uint32_t kI2cReadXr = 3;        // one XR register
inline constexpr std::uint32_t kI2cReadXrBlock = 4;   // XR 0 to n - 1
inline constexpr std::uint32_t kI2cReadMr = 5;        // one MR register
inline constexpr std::uint32_t kI2cReadMrBlock = 6;   // MR 0 to n - 1
inline constexpr std::uint32_t kI2cReadData = 7;      // one byte, no register number

struct I2C_ReadRequest {
    std::uint32_t ulKind;
    std::uint8_t bAddress;  // 8-bit form; the driver sets or clears bit 0 as each phase needs
    std::uint8_t bRegister; // I2C register, or XR/MR index
    std::uint8_t abReserved[2];
};
static_assert(sizeof(I2C_ReadRequest) == 8);
static_assert(offsetof(I2C_ReadRequest, bAddress) == 4);
static_assert(offsetof(I2C_ReadRequest, bRegister) == 5);

// Write kinds of IOCTL_I2C_WRITE_DEVICE.
inline constexpr std::uint32_t kI2cWriteRegister = 1;
inline constexpr std::uint32_t kI2cWriteXr = 2;
inline constexpr std::uint32_t kI2cWriteMr = 3;

struct I2C_WriteRequest {
    std::uint32_t ulKind;
    std::uint8_t bAddress; // sent as given
    std::uint8_t bRegister;
    std::uint8_t bValue;
    std::uint8_t bReserved;
};
static_assert(sizeof(I2C_WriteRequest) == 8);
static_assert(offsetof(I2C_WriteRequest, bValue) == 6);

// IOCTL_I2C_WRITE_DEVICE_CONTIGUOUS: a 12-byte header followed by ulCount data bytes.
struct I2C_ContiguousWriteRequest {
    std::uint32_t ulKind; // must be 1
    std::uint8_t bAddress;
    std::uint8_t bRegister; // the first register
    std::uint8_t abReserved[2];
    std::uint32_t ulCount;
    std::uint8_t abData[1];
};
inline constexpr std::uint32_t kI2cContiguousHeaderBytes = 12;
static_assert(offsetof(I2C_ContiguousWriteRequest, ulCount) == 8);
static_assert(offsetof(I2C_ContiguousWriteRequest, abData) == kI2cContiguousHeaderBytes);

// The indexed registers a client may name: XR 0-250, MR 0-81.
inline constexpr std::uint32_t kI2cXrRegisters = 251;
inline constexpr std::uint32_t kI2cMrRegisters = 82;
// The most bytes one read of kind 2 returns, and one contiguous write sends (one transaction
// holds the register semaphore, which the display driver needs too).
inline constexpr std::uint32_t kI2cMaxBlockRead = 256;
inline constexpr std::uint32_t kI2cMaxContiguousWrite = 256;

} // namespace kvx
