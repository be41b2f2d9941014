// The chip's indexed registers: the extended (XR) and multimedia (MR) banks behind their
// index/data pairs in the register window. A write puts the index into the index register, then
// the value into the data register; a read puts the index, then reads the data register once.
// Each pair runs under the display driver's register semaphore (when known), so no access of the
// display driver falls between index and data; a bulk read takes it per register.
#include "kvx/registers.h"
#include "kvxi2c.h"
#include "vc_framework.h"

namespace kvxi2c {

void VC_OUT(I2C_DeviceExtension* e, USHORT offset, UCHAR value) {
    vc::VC_Out(e, offset, value);
}

UCHAR VC_IN(I2C_DeviceExtension* e, USHORT offset) {
    return vc::VC_In(e, offset);
}

void WriteIndexed(I2C_DeviceExtension* e, USHORT indexOffset, UCHAR index, UCHAR value) {
    VC_OUT(e, indexOffset, index);
    VC_OUT(e, static_cast<USHORT>(indexOffset + 1), value);
}

UCHAR ReadIndexed(I2C_DeviceExtension* e, USHORT indexOffset, UCHAR index) {
    VC_OUT(e, indexOffset, index);
    return VC_IN(e, static_cast<USHORT>(indexOffset + 1));
}

namespace {

// One whole index/data pair under the register semaphore.
void SetIndexed(I2C_DeviceExtension* e, USHORT indexOffset, UCHAR index, UCHAR value) {
    I2C_SemaphoreGuard guard(e);
    WriteIndexed(e, indexOffset, index, value);
}

UCHAR GetIndexed(I2C_DeviceExtension* e, USHORT indexOffset, UCHAR index, PUCHAR value) {
    UCHAR read;
    {
        I2C_SemaphoreGuard guard(e);
        read = ReadIndexed(e, indexOffset, index);
    }
    if (value != nullptr) {
        *value = read;
    }
    return read;
}

// Registers 0 to count - 1 in ascending order, one pair (and one hold of the semaphore) each. The
// callers cap the count below 256, so the 8-bit index never wraps; the loop stops at 256 whatever
// it is given.
void GetIndexedBlock(I2C_DeviceExtension* e, USHORT indexOffset, ULONG count, PUCHAR values) {
    for (ULONG i = 0; i < count && i <= 0xFF; ++i) {
        values[i] = GetIndexed(e, indexOffset, static_cast<UCHAR>(i), nullptr);
    }
}

} // namespace

void SetXRRegister(I2C_DeviceExtension* e, UCHAR index, UCHAR value) {
    SetIndexed(e, kvx::kRegXrIndex, index, value);
}

UCHAR GetXRRegister(I2C_DeviceExtension* e, UCHAR index, PUCHAR value) {
    return GetIndexed(e, kvx::kRegXrIndex, index, value);
}

void SetMRRegister(I2C_DeviceExtension* e, UCHAR index, UCHAR value) {
    SetIndexed(e, kvx::kRegMrIndex, index, value);
}

UCHAR GetMRRegister(I2C_DeviceExtension* e, UCHAR index, PUCHAR value) {
    return GetIndexed(e, kvx::kRegMrIndex, index, value);
}

void GetXRRegisters(I2C_DeviceExtension* e, ULONG count, PUCHAR values) {
    GetIndexedBlock(e, kvx::kRegXrIndex, count, values);
}

void GetMRRegisters(I2C_DeviceExtension* e, ULONG count, PUCHAR values) {
    GetIndexedBlock(e, kvx::kRegMrIndex, count, values);
}

} // namespace kvxi2c
