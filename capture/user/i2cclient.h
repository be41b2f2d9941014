// kvxcap32's I2C client: register reads and writes of the board's I2C chips (the video decoder at
// 0x88, the tuner at 0xC2, the camera-control chips at 0x34 and 0x68) as device-control requests
// to kvxi2c. Every public operation is one whole bus operation: it takes kvxi2c's client lock
// (kind 1), does one transfer or one run of transfers and releases the lock on every path, so
// whole operations never interleave with another client's (the TV-output driver's).
//
// Results: 0 for success, else the Win32 error of the device call that failed. Addresses are the
// 8-bit bus addresses in write form; kvxi2c sets or clears bit 0 as each phase of a read needs.
#pragma once

#include "platform/win32/win32.h"

namespace kvxcap32 {

// The process's handle of "\\.\kvxi2c", opened by the first channel open and closed by the last
// release of the shared channel record; these operations only use it.
extern HANDLE hDriver;

// A register run longer than this (the register byte and seven values) is refused.
inline constexpr DWORD kI2cMaxContiguousRun = 8;

DWORD I2C_Write(BYTE address, BYTE reg, BYTE value);
// `buffer[0]` is overwritten with `firstReg`; buffer[1..length-1] go to registers firstReg,
// firstReg + 1, ... one write request each (stopping at the first refused one). A length of 0 or
// 1 sends no write.
DWORD I2C_WriteBlock(BYTE address, BYTE firstReg, BYTE* buffer, DWORD length);
// The same run as one bus transaction (one contiguous-write request of length - 1 data bytes);
// a length above kI2cMaxContiguousRun sends nothing and answers ERROR_INVALID_PARAMETER.
DWORD I2C_WriteBlockContiguous(BYTE address, BYTE firstReg, BYTE* buffer, DWORD length);
// One register read; `value` is written only on success.
DWORD I2C_Read(BYTE address, BYTE reg, BYTE* value);
// One byte read without a register number (the tuner's status byte).
DWORD I2C_ReadStatus(BYTE address, BYTE* value);

// ---- the inner operations: one device call each (I2C_WriteReg one per value) -----------------
DWORD I2C_OpenDevice(BYTE address); // takes the client lock; the address does not matter
DWORD I2C_CloseDevice();
DWORD I2C_ReadReg(BYTE address, BYTE reg, BYTE* out, DWORD outLength);
DWORD I2C_WriteReg(BYTE address, const BYTE* buffer, DWORD length);
DWORD I2C_WriteRegContiguous(BYTE address, const BYTE* buffer, DWORD length);

} // namespace kvxcap32
