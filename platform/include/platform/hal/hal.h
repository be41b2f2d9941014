// Register and port access of the stand-in hardware abstraction layer. The system touches chip
// registers and I/O ports only through these accessors, as NT drivers do through the HAL; the
// emulated board installs itself as the device behind them (HalSetDevice) and logs every access.
// Addresses outside the device's register block are plain memory accesses.
#pragma once

#include "platform/base/ntdef.h"

UCHAR READ_PORT_UCHAR(PUCHAR Port);
USHORT READ_PORT_USHORT(PUSHORT Port);
ULONG READ_PORT_ULONG(PULONG Port);
void WRITE_PORT_UCHAR(PUCHAR Port, UCHAR Value);
void WRITE_PORT_USHORT(PUSHORT Port, USHORT Value);
void WRITE_PORT_ULONG(PULONG Port, ULONG Value);

UCHAR READ_REGISTER_UCHAR(volatile UCHAR* Register);
USHORT READ_REGISTER_USHORT(volatile USHORT* Register);
ULONG READ_REGISTER_ULONG(volatile ULONG* Register);
void WRITE_REGISTER_UCHAR(volatile UCHAR* Register, UCHAR Value);
void WRITE_REGISTER_USHORT(volatile USHORT* Register, USHORT Value);
void WRITE_REGISTER_ULONG(volatile ULONG* Register, ULONG Value);
// Reads Count consecutive dwords from Register on into Buffer.
void READ_REGISTER_BUFFER_ULONG(volatile ULONG* Register, PULONG Buffer, ULONG Count);

// Every wait loop of the system calls this once per pass. The device behind the HAL uses it to make
// progress (execute committed work) under the execution policy a test chose; then the system's
// clock moves by a microsecond.
void PlatformPause();

// The device behind the HAL: the emulated board implements it.
struct HalDevice {
    virtual ~HalDevice() = default;
    virtual ULONG PortRead(ULONG port, int bytes) = 0;
    virtual void PortWrite(ULONG port, ULONG value, int bytes) = 0;
    // Returns true when the address lies in the device's register block and the access was made.
    virtual bool RegisterRead(ULONG_PTR address, int bytes, ULONG* value) = 0;
    virtual bool RegisterWrite(ULONG_PTR address, ULONG value, int bytes) = 0;
    virtual void Pause() = 0;
};

// Installs (or, with nullptr, removes) the device behind the accessors; returns the previous one.
HalDevice* HalSetDevice(HalDevice* device);
