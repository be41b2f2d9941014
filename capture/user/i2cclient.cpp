// kvxcap32's I2C client (i2cclient.h): the request records of kvxi2c's control codes, filled as
// the driver reads them, sent synchronously on hDriver.
#include "i2cclient.h"

#include <cstring>

#include "kvx/i2c.h"
#include "transfer.h"

namespace kvxcap32 {

// Register transfers are built here as request records and passed to one driver handle. Each
// public operation gives its transfer as a lambda to UnderBusLock, which brackets it with
// I2C_OpenDevice and I2C_CloseDevice; the lambda fills a record, mostly through an inner function,
// and passes it to Send. Send turns a failed device call into its Win32 error, so zero means
// success all the way up. The inner functions take no lock themselves, so a direct caller must
// already hold it, and hDriver must be open before any call.
HANDLE hDriver = nullptr;

namespace {

DWORD Send(DWORD code, const void* in, DWORD inBytes, void* out = nullptr, DWORD outBytes = 0) {
    return DeviceControl(hDriver, code, in, inBytes, out, outBytes, nullptr) ? ERROR_SUCCESS
                                                                             : GetLastError();
}

// One whole bus operation: the lock, the transfer, the release on every path. The transfer's
// error wins over the release's.
template <typename Transfer> DWORD UnderBusLock(BYTE address, Transfer transfer) {
    // Without the lock the transfer is not tried, and no release is sent for a lock that was not
    // obtained.
    if (const DWORD error = I2C_OpenDevice(address)) {
        return error;
    }
    const DWORD error = transfer();
    // The release is sent even after a failed transfer, or the client lock would stay taken.
    const DWORD closed = I2C_CloseDevice();
    return error != ERROR_SUCCESS ? error : closed;
}

kvx::I2C_ReadRequest ReadRequest(DWORD kind, BYTE address, BYTE reg) {
    kvx::I2C_ReadRequest request{};
    request.ulKind = kind;
    request.bAddress = address;
    request.bRegister = reg;
    return request;
}

} // namespace

DWORD I2C_OpenDevice(BYTE) {
    const kvx::I2C_LockRequest request{kvx::kI2cLockClientA};
    return Send(kvx::IOCTL_I2C_OPEN_DEVICE, &request, sizeof request);
}

DWORD I2C_CloseDevice() {
    const kvx::I2C_LockRequest request{kvx::kI2cLockClientA};
    return Send(kvx::IOCTL_I2C_CLOSE_DEVICE, &request, sizeof request);
}

DWORD I2C_ReadReg(BYTE address, BYTE reg, BYTE* out, DWORD outLength) {
    // Bit 0 set marks the read form of the address: 0x88 goes out as 0x89.
    const kvx::I2C_ReadRequest request =
        ReadRequest(kvx::kI2cReadRegister, static_cast<BYTE>(address | 1), reg);
    return Send(kvx::IOCTL_I2C_READ_DEVICE, &request, sizeof request, out, outLength);
}

DWORD I2C_WriteReg(BYTE address, const BYTE* buffer, DWORD length) {
    // buffer[0] is the register number, so values start at index 1, and a length of 0 or 1 returns
    // success without reading the buffer.
    for (DWORD i = 1; i < length; ++i) {
        kvx::I2C_WriteRequest request{};
        request.ulKind = kvx::kI2cWriteRegister;
        request.bAddress = address;
        // With buffer[0] = 0x10, buffer[1] goes to 0x10 and buffer[2] to 0x11. The cast wraps the
        // number within a byte, so 0xFF is followed by 0x00.
        request.bRegister = static_cast<BYTE>(buffer[0] + i - 1);
        request.bValue = buffer[i];
        if (const DWORD error = Send(kvx::IOCTL_I2C_WRITE_DEVICE, &request, sizeof request)) {
            return error;
        }
    }
    return ERROR_SUCCESS;
}

DWORD I2C_WriteRegContiguous(BYTE address, const BYTE* buffer, DWORD length) {
    // Zero must be refused here, because length - 1 below would wrap to a huge count and copy
    // size.
    if (length == 0 || length > kI2cMaxContiguousRun) {
        return ERROR_INVALID_PARAMETER;
    }
    // The request as this client sends it: the 12-byte header and room for seven data bytes,
    // those beyond the count zero.
    BYTE request[kvx::kI2cContiguousHeaderBytes + kI2cMaxContiguousRun] = {};
    kvx::I2C_ContiguousWriteRequest header{};
    header.ulKind = kvx::kI2cWriteRegister;
    header.bAddress = address;
    header.bRegister = buffer[0];
    header.ulCount = length - 1;
    std::memcpy(request, &header, kvx::kI2cContiguousHeaderBytes);
    std::memcpy(request + kvx::kI2cContiguousHeaderBytes, buffer + 1, length - 1);
    return Send(kvx::IOCTL_I2C_WRITE_DEVICE_CONTIGUOUS, &request, sizeof request);
}

DWORD I2C_Write(BYTE address, BYTE reg, BYTE value) {
    const BYTE run[2] = {reg, value};
    return UnderBusLock(address, [&] { return I2C_WriteReg(address, run, sizeof run); });
}

DWORD I2C_WriteBlock(BYTE address, BYTE firstReg, BYTE* buffer, DWORD length) {
    if (length != 0) {
        buffer[0] = firstReg;
    }
    return UnderBusLock(address, [&] { return I2C_WriteReg(address, buffer, length); });
}

DWORD I2C_WriteBlockContiguous(BYTE address, BYTE firstReg, BYTE* buffer, DWORD length) {
    // A run the request cannot carry is refused before anything is sent.
    if (length > kI2cMaxContiguousRun) {
        return ERROR_INVALID_PARAMETER;
    }
    if (length != 0) {
        buffer[0] = firstReg;
    }
    return UnderBusLock(address, [&] {
        // A run without data sends no write but still takes and releases the lock, so a lock error
        // is reported even then.
        return length > 1 ? I2C_WriteRegContiguous(address, buffer, length) : ERROR_SUCCESS;
    });
}

DWORD I2C_Read(BYTE address, BYTE reg, BYTE* value) {
    return UnderBusLock(address, [&] { return I2C_ReadReg(address, reg, value, 1); });
}

DWORD I2C_ReadStatus(BYTE address, BYTE* value) {
    return UnderBusLock(address, [&] {
        BYTE status = 0; // cleared before the read
        const kvx::I2C_ReadRequest request = ReadRequest(kvx::kI2cReadData, address, 0);
        const DWORD error =
            Send(kvx::IOCTL_I2C_READ_DEVICE, &request, sizeof request, &status, sizeof status);
        // The byte is read into a local, so the caller's value stays unchanged when the request
        // fails.
        if (error == ERROR_SUCCESS) {
            *value = status;
        }
        return error;
    });
}

} // namespace kvxcap32
