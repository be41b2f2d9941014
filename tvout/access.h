// The TV-output driver's hardware access objects: the TV encoder on the I2C bus (CI2CDevice),
// the chip's CRTC registers (CCrtcRegisters), the video BIOS's TV functions (CVideoBios), its
// registry settings (CRegistryKey), and the installation of the I2C bus driver's service
// (I2C_InstallDriver). Each object hides the two platform branches: under Windows NT the I2C bus
// driver kvxi2c and the display driver's vendor escape, under Windows 9x the board's VxDs by
// device control and the VGA ports.
#pragma once

#include <cstdint>

#include "platform/win32/win32.h"
#include "platform/win32/winreg.h"

namespace kvxtvout {

// ---- the platform ----------------------------------------------------------------------------
// The process-wide platform value that CCrtcRegisters and CVideoBios read; the TV-output object
// sets it first thing when it is built.
void SetPlatformValue();
bool PlatformIsNT();
// The platform identifier GetVersionExA reports now.
DWORD QueryPlatformId();

// The error CI2CDevice::OpenDevice may answer besides 0 and still go on (a lock the Windows 9x
// VxD reports as already held by the caller).
inline constexpr DWORD kI2cLockAlreadyHeld = 0x20000002;
// What CI2CDevice::Read answers for a failed or short transfer.
inline constexpr DWORD kI2cReadFault = 30;

// A block of the process's global memory that an object's device-control records are copied
// into, because the system's device control takes only a process's own memory as buffers. The
// object's requests run one at a time, so one block serves them all.
class CTransferArea {
public:
    static constexpr DWORD kBytes = 4096;
    CTransferArea();
    ~CTransferArea();
    CTransferArea(const CTransferArea&) = delete;
    CTransferArea& operator=(const CTransferArea&) = delete;

    BYTE* Data() const { return m_block; }
    // DeviceIoControl with the input (inBytes from `in`) and the output (outBytes, copied to
    // `out` on success) in the block; FALSE with ERROR_NOT_ENOUGH_MEMORY when they do not fit
    // or there is no block.
    BOOL Control(HANDLE device, DWORD code, const void* in, DWORD inBytes, void* out,
                 DWORD outBytes, DWORD* returned);

private:
    BYTE* m_block;
};

class CI2CDevice {
public:
    CI2CDevice();
    ~CI2CDevice();
    CI2CDevice(const CI2CDevice&) = delete;
    CI2CDevice& operator=(const CI2CDevice&) = delete;

    // Sets bit 0 of the address for a read (clears it for a write) and takes the bus lock.
    DWORD OpenDevice(BOOL read);
    DWORD CloseDevice();
    // Reads `count` bytes of the encoder's read-back register: 0, the lock's error, or
    // kI2cReadFault when the transfer failed or came back short.
    DWORD Read(BYTE* buffer, DWORD count);
    // `buffer` holds the first subaddress, then count - 1 values for it and the following even
    // subaddresses, all inside one lock: 0 or the error of the first failing transfer.
    DWORD Write(const BYTE* buffer, DWORD count);
    DWORD WriteRegister(BYTE subaddress, BYTE value);

    HANDLE Handle() const { return m_handle; }

private:
    BYTE m_address;
    HANDLE m_handle;
    DWORD m_platformId;
    CTransferArea m_transfer;
};

// Built on the stack wherever a CRTC register is touched.
class CCrtcRegisters {
public:
    // 0 when the escape fails.
    BYTE Read(BYTE index);
    void Write(BYTE index, BYTE value);
};

class CRegistryKey {
public:
    CRegistryKey(HKEY root, LPCSTR subkey);
    ~CRegistryKey();
    CRegistryKey(const CRegistryKey&) = delete;
    CRegistryKey& operator=(const CRegistryKey&) = delete;

    bool Valid() const { return m_key != kInvalid; }
    DWORD ReadDword(LPCSTR name, DWORD defaultValue);
    // 1 on success, 0 on failure or an invalid key.
    BOOL WriteDword(LPCSTR name, DWORD value);
    DWORD ReadFlag(LPCSTR name, DWORD defaultValue);
    BOOL WriteFlag(LPCSTR name, DWORD flag);

private:
    static inline HKEY const kInvalid = reinterpret_cast<HKEY>(~ULONG_PTR{0});
    HKEY m_key;
};

class CVideoBios {
public:
    CVideoBios();
    ~CVideoBios();
    CVideoBios(const CVideoBios&) = delete;
    CVideoBios& operator=(const CVideoBios&) = delete;

    // The BIOS TV function 0x5F19 with BL = sub: 1 when the request was delivered.
    BOOL CallTV(BYTE sub);
    // The TV query 0x5F00: 1 and the answer kept, else 0.
    BOOL Query();
    BOOL TVOn();
    BOOL TVOff();
    BOOL SelectStandardFamily(BOOL lines625);
    // 0 under Windows NT; under Windows 9x 1 while the board forbids the TV output, 0 when it
    // allows it, E_FAIL when the board does not answer.
    LONG IsTVBlocked();
    // Non-zero while the chip's TV timing is engaged (CR75 bit 4).
    DWORD IsTVTimingOn();

    std::uint16_t QueryResult() const { return m_query; }

private:
    BOOL CallWin9x(DWORD function, DWORD sub, void* status);

    BOOL m_lastResult;
    HANDLE m_handle;
    std::uint16_t m_status[4]; // the board VxD's status area (kvx/win9x_drivers.h)
    std::uint16_t m_query;
    CTransferArea m_transfer;
};

// Installs and starts the kvxi2c kernel service (creating it when missing, restarting it when
// it runs) and sets it to start with the system; each failure shows its message box. 1 on
// success, 0 on failure.
BOOL I2C_InstallDriver();

} // namespace kvxtvout
