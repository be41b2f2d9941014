// The board's I2C bus, driven by this driver as a bit-banged master on two general-purpose pins
// of the chip: SCL and SDA, controlled through XR1C (drive bits, 1 pulls a line low) and read
// through XR63 (line levels). Every line change is followed by a 5 microsecond stall, which sets
// the bus speed: 15 us per bit written, 10 per bit read, plus the register accesses. The master
// never reads SCL back during a transfer and nothing has a time-out.
//
// Each transaction holds the display driver's register semaphore (when known) from its START to
// its end, because the pins share the XR index/data pair with the display driver.
#include "kvx/registers.h"
#include "kvxi2c.h"

namespace kvxi2c {

namespace {

// The stall after every line change, in microseconds.
constexpr ULONG kLineStall = 5;
// XR1C with both drive bits clear: the lines released, the pins in I2C use.
constexpr UCHAR kReleaseBoth = static_cast<UCHAR>(~(kvx::kI2cSclDrive | kvx::kI2cSdaDrive));
// The two level bits of XR63, which I2C_Init clears in the stored value.
constexpr UCHAR kLevelBits = kvx::kI2cSclLevel | kvx::kI2cSdaLevel;

UCHAR DriveBit(ULONG line) {
    return line == I2C_SCL ? kvx::kI2cSclDrive : kvx::kI2cSdaDrive;
}

UCHAR LevelBit(ULONG line) {
    return line == I2C_SCL ? kvx::kI2cSclLevel : kvx::kI2cSdaLevel;
}

UCHAR ReadAddress(UCHAR address) {
    return static_cast<UCHAR>(address | 1);
}

UCHAR WriteAddress(UCHAR address) {
    return static_cast<UCHAR>(address & ~1);
}

} // namespace

// ---- line primitives
// -----------------------------------------------------------------------------

void I2C_Set(I2C_DeviceExtension* e, ULONG line, ULONG level) {
    UCHAR pins = ReadIndexed(e, kvx::kRegXrIndex, kvx::kExtI2cPins);
    if (level != 0) {
        pins = static_cast<UCHAR>(pins & ~DriveBit(line));
    } else {
        pins = static_cast<UCHAR>(pins | DriveBit(line));
    }
    VC_OUT(e, kvx::kRegXrData, static_cast<UCHAR>(pins | kvx::kI2cPinsEnable));
    KeStallExecutionProcessor(kLineStall);
}

BOOLEAN I2C_Test(I2C_DeviceExtension* e, ULONG line) {
    const UCHAR pins = ReadIndexed(e, kvx::kRegXrIndex, kvx::kExtI2cPins);
    VC_OUT(e, kvx::kRegXrData, static_cast<UCHAR>((pins & ~DriveBit(line)) | kvx::kI2cPinsEnable));
    return (ReadIndexed(e, kvx::kRegXrIndex, kvx::kExtI2cLevels) & LevelBit(line)) != 0 ? TRUE
                                                                                        : FALSE;
}

// ---- conditions and bytes
// ------------------------------------------------------------------------

void I2C_SendStart(I2C_DeviceExtension* e) {
    I2C_Set(e, I2C_SCL, 1);
    I2C_Set(e, I2C_SDA, 0);
    I2C_Set(e, I2C_SCL, 0);
}

void I2C_SendStop(I2C_DeviceExtension* e) {
    I2C_Set(e, I2C_SDA, 0);
    I2C_Set(e, I2C_SCL, 1);
    I2C_Set(e, I2C_SDA, 1);
}

void I2C_SendAck(I2C_DeviceExtension* e) {
    I2C_Set(e, I2C_SDA, 0);
    I2C_Set(e, I2C_SCL, 1);
    I2C_Set(e, I2C_SCL, 0);
    I2C_Set(e, I2C_SDA, 1);
}

BOOLEAN I2C_WriteByte(I2C_DeviceExtension* e, UCHAR byte) {
    for (int bit = 7; bit >= 0; --bit) {
        I2C_Set(e, I2C_SDA, (byte >> bit) & 1);
        I2C_Set(e, I2C_SCL, 1);
        I2C_Set(e, I2C_SCL, 0);
    }
    I2C_Set(e, I2C_SDA, 1);
    I2C_Set(e, I2C_SCL, 1);
    const BOOLEAN acknowledged = I2C_Test(e, I2C_SDA) ? FALSE : TRUE;
    I2C_Set(e, I2C_SCL, 0);
    return acknowledged;
}

UCHAR I2C_ReadByte(I2C_DeviceExtension* e) {
    UCHAR value = 0;
    for (int bit = 0; bit < 8; ++bit) {
        I2C_Set(e, I2C_SCL, 1);
        const UCHAR level = I2C_Test(e, I2C_SDA) ? 1 : 0;
        I2C_Set(e, I2C_SCL, 0);
        value = static_cast<UCHAR>(value << 1 | level);
    }
    return value;
}

// ---- load-time routines ----------------------------------------------------------------------

BOOLEAN I2C_CheckBus(I2C_DeviceExtension* e) {
    I2C_SemaphoreGuard guard(e);
    const UCHAR pins = ReadIndexed(e, kvx::kRegXrIndex, kvx::kExtI2cPins);
    VC_OUT(e, kvx::kRegXrData, static_cast<UCHAR>((pins & kReleaseBoth) | kvx::kI2cPinsEnable));
    const UCHAR levels = ReadIndexed(e, kvx::kRegXrIndex, kvx::kExtI2cLevels);
    if ((levels & kLevelBits) != kLevelBits) {
        I2C_SendStop(e);
    }
    return FALSE; // the bus is usable
}

void I2C_Init(I2C_DeviceExtension* e) {
    I2C_SemaphoreGuard guard(e);
    const UCHAR levels = ReadIndexed(e, kvx::kRegXrIndex, kvx::kExtI2cLevels);
    VC_OUT(e, kvx::kRegXrData, static_cast<UCHAR>(levels & ~kLevelBits));
    const UCHAR pins = ReadIndexed(e, kvx::kRegXrIndex, kvx::kExtI2cPins);
    VC_OUT(e, kvx::kRegXrData, static_cast<UCHAR>(pins | kvx::kI2cPinsEnable));
    const UCHAR again = ReadIndexed(e, kvx::kRegXrIndex, kvx::kExtI2cLevels);
    VC_OUT(e, kvx::kRegXrData, static_cast<UCHAR>(again & ~kLevelBits));
}

// ---- transactions ------------------------------------------------------------------------------
// A missing acknowledge ends sending at once; the table of each routine says whether a STOP
// follows. After a failure without STOP, SCL stays low and SDA released until the next START,
// which begins by releasing SCL while SDA is high and so recovers the bus.

BOOLEAN I2C_SetRegister(I2C_DeviceExtension* e, UCHAR address, UCHAR reg, UCHAR value) {
    I2C_SemaphoreGuard guard(e);
    I2C_SendStart(e);
    if (!I2C_WriteByte(e, address) || !I2C_WriteByte(e, reg) || !I2C_WriteByte(e, value)) {
        return FALSE;
    }
    I2C_SendStop(e);
    return TRUE;
}

BOOLEAN I2C_SetRegisterContiguous(I2C_DeviceExtension* e, UCHAR address, UCHAR first,
                                  const UCHAR* data, ULONG count) {
    I2C_SemaphoreGuard guard(e);
    I2C_SendStart(e);
    BOOLEAN acknowledged = I2C_WriteByte(e, address) && I2C_WriteByte(e, first);
    for (ULONG i = 0; acknowledged && i < count; ++i) {
        acknowledged = I2C_WriteByte(e, data[i]);
    }
    I2C_SendStop(e);
    return acknowledged;
}

namespace {

// The read half of a register or data read: a (repeated) START, the read address, one byte with
// no ninth clock, STOP. The byte is stored only when the address was acknowledged.
BOOLEAN ReadOneByte(I2C_DeviceExtension* e, UCHAR address, PUCHAR value) {
    I2C_SendStart(e);
    if (!I2C_WriteByte(e, ReadAddress(address))) {
        return FALSE;
    }
    const UCHAR read = I2C_ReadByte(e);
    I2C_SendStop(e);
    *value = read;
    return TRUE;
}

} // namespace

BOOLEAN I2C_GetRegister(I2C_DeviceExtension* e, UCHAR address, UCHAR reg, PUCHAR value) {
    I2C_SemaphoreGuard guard(e);
    I2C_SendStart(e);
    if (!I2C_WriteByte(e, WriteAddress(address)) || !I2C_WriteByte(e, reg)) {
        return FALSE;
    }
    I2C_SendStop(e);
    return ReadOneByte(e, address, value);
}

BOOLEAN I2C_GetData(I2C_DeviceExtension* e, UCHAR address, PUCHAR value) {
    I2C_SemaphoreGuard guard(e);
    I2C_SendStart(e);
    if (!I2C_WriteByte(e, WriteAddress(address))) {
        return FALSE;
    }
    I2C_SendStop(e);
    return ReadOneByte(e, address, value);
}

// Reads from register 0 on, acknowledging every byte but the last; the STOP follows the last
// byte at once. With a count of 0 the read phase is left out: once a slave has acknowledged its
// read address it drives the first bit of its data, and a STOP sent then cannot reach the wire
// when that bit is 0, leaving SDA held low for every later transaction.
BOOLEAN I2C_GetRegisters(I2C_DeviceExtension* e, UCHAR address, ULONG count, PUCHAR values) {
    I2C_SemaphoreGuard guard(e);
    I2C_SendStart(e);
    if (!I2C_WriteByte(e, WriteAddress(address)) || !I2C_WriteByte(e, 0x00)) {
        return FALSE;
    }
    I2C_SendStop(e);
    if (count == 0) {
        return TRUE;
    }
    I2C_SendStart(e);
    if (!I2C_WriteByte(e, ReadAddress(address))) {
        return FALSE;
    }
    for (ULONG i = 0; i < count; ++i) {
        values[i] = I2C_ReadByte(e);
        if (i + 1 < count) {
            I2C_SendAck(e);
        }
    }
    I2C_SendStop(e);
    return TRUE;
}

} // namespace kvxi2c
