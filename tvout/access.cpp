// The hardware access objects (access.h). Their device-control records live in global memory of
// the calling process, where the system's device control expects a process's buffers.
#include "access.h"

#include <cstring>

#include "kvx/escapes.h"
#include "kvx/i2c.h"
#include "kvx/registers.h"
#include "kvx/tvencoder.h"
#include "kvx/win9x_drivers.h"
#include "module.h"
#include "platform/win32/globalmem.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/version.h"
#include "platform/win32/wingdi.h"
#include "platform/win32/winuser.h"
#include "platform/win9x/win9x.h"
#include "platform/winsvc/winsvc.h"

namespace kvxtvout {

namespace {

// Reads the thread's last error, so it has to wrap the failing call directly.
// CTransferArea::Control suits this: after a failed DeviceIoControl it makes no further call, and
// when it refuses a request it sets the error code itself.
DWORD ErrorOf(BOOL ok) {
    return ok ? ERROR_SUCCESS : GetLastError();
}

// The vendor escape on the desktop window's device context; ExtEscape's result.
int VendorEscape(const kvx::VendorEscapeIn& in, kvx::VendorEscapeOut& out) {
    HWND desktop = GetDesktopWindow();
    HDC dc = GetDC(desktop);
    // ExtEscape answers above zero on success, zero when the driver does not support the escape
    // and below zero on an error, which is why the callers test for > 0.
    const int result =
        ExtEscape(dc, static_cast<int>(kvx::kEscVendor), sizeof in, reinterpret_cast<LPCSTR>(&in),
                  sizeof out, reinterpret_cast<LPSTR>(&out));
    ReleaseDC(desktop, dc);
    return result;
}

// Builds the input for one CRTC register access. The command goes into both ulCommand and ulArg1,
// and reads pass 0 as the value.
kvx::VendorEscapeIn RegisterRecord(std::uint32_t command, BYTE index, BYTE value) {
    kvx::VendorEscapeIn in{};
    in.ulCommand = in.ulArg1 = command;
    in.ulArg2 = kvx::kVescTagRegister;
    in.ulArg3 = 0; // an indexed byte access
    in.u.reg.ulPort = kvx::kPortCrtcIndex;
    in.u.reg.ulIndex = index;
    in.u.reg.ulValue = value;
    return in;
}

// The output record as the sender prepares it: zero but the sub-command at byte 4.
kvx::VendorEscapeOut ReplyRecord(std::uint32_t command) {
    kvx::VendorEscapeOut out{};
    out.u.reg.ulArg1 = command;
    return out;
}

} // namespace

// ---- CTransferArea -----------------------------------------------------------------------------

CTransferArea::CTransferArea() : m_block(static_cast<BYTE*>(GlobalAlloc(GPTR, kBytes))) {}

// GPTR memory is fixed, so the pointer kept in m_block is also the handle GlobalFree expects. It
// is null when the allocation failed, and Control then refuses each request.
CTransferArea::~CTransferArea() {
    if (m_block != nullptr) {
        GlobalFree(m_block);
    }
}

// Copies the input to the start of the block, runs the request on the block's addresses and copies
// the output back. CVideoBios::CallWin9x relies on this layout to find free space behind both
// records.
BOOL CTransferArea::Control(HANDLE device, DWORD code, const void* in, DWORD inBytes, void* out,
                            DWORD outBytes, DWORD* returned) {
    *returned = 0;
    // The input size is checked first so that the subtraction cannot wrap. With 4000 bytes of
    // input, at most 96 bytes of output are accepted; testing the sum instead could overflow a
    // DWORD and let a huge size through.
    if (m_block == nullptr || inBytes > kBytes || outBytes > kBytes - inBytes) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    // An empty side is passed as a null pointer. Otherwise the output starts right behind the
    // input, so the driver's answer never overwrites the request.
    BYTE* input = inBytes != 0 ? m_block : nullptr;
    BYTE* output = outBytes != 0 ? m_block + inBytes : nullptr;
    if (input != nullptr) {
        std::memcpy(input, in, inBytes);
    }
    const BOOL ok =
        DeviceIoControl(device, code, input, inBytes, output, outBytes, returned, nullptr);
    // On failure the caller's buffer stays untouched. On success all outBytes are copied, however
    // many the driver filled, so a caller that cares about a short transfer must compare
    // `returned`, as CI2CDevice::Read does.
    if (ok && output != nullptr) {
        std::memcpy(out, output, outBytes);
    }
    return ok;
}

// ---- the platform ----------------------------------------------------------------------------

DWORD QueryPlatformId() {
    OSVERSIONINFOA info{};
    // GetVersionExA needs the structure's size filled in beforehand. If the call fails, the answer
    // is NT, which keeps the direct port accesses of the Windows 9x branch from running on an
    // unidentified system.
    info.dwOSVersionInfoSize = sizeof info;
    return GetVersionExA(&info) ? info.dwPlatformId : VER_PLATFORM_WIN32_NT;
}

// Has to run before CCrtcRegisters or CVideoBios is used, since both choose their branch through
// PlatformIsNT. CI2CDevice asks QueryPlatformId itself and does not depend on it.
void SetPlatformValue() {
    Module().platformId = QueryPlatformId();
}

bool PlatformIsNT() {
    return Module().platformId == VER_PLATFORM_WIN32_NT;
}

// ---- CI2CDevice --------------------------------------------------------------------------------

CI2CDevice::CI2CDevice()
    : m_address(kvx::kTvEncoderAddress), m_handle(INVALID_HANDLE_VALUE),
      m_platformId(QueryPlatformId()) {
    if (m_platformId == VER_PLATFORM_WIN32_NT) {
        m_handle = CreateFileA("\\\\.\\kvxi2c", GENERIC_READ | GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    } else {
        // For a dynamically loaded VxD, FILE_FLAG_DELETE_ON_CLOSE lets the system unload it when
        // the handle closes. A failed open on either platform leaves INVALID_HANDLE_VALUE, and the
        // error surfaces with the first request.
        m_handle =
            CreateFileA(kvx::kVxdI2cName, 0, 0, nullptr, 0, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    }
}

CI2CDevice::~CI2CDevice() {
    if (m_handle != INVALID_HANDLE_VALUE) {
        CloseHandle(m_handle);
    }
}

DWORD CI2CDevice::OpenDevice(BOOL read) {
    // Bit 0 is the I2C direction bit: an address of 0x40 would become 0x41 for a read and return
    // to 0x40 for a write. The result stays in m_address, where the NT requests of Read and Write
    // pick it up.
    m_address = static_cast<BYTE>(read ? (m_address | 1) : (m_address & ~1));
    DWORD returned;
    // The NT driver's lock request carries only a client identifier, and the address travels with
    // each transfer. The VxD instead receives the address here, once for the whole session.
    if (m_platformId == VER_PLATFORM_WIN32_NT) {
        const kvx::I2C_LockRequest lock{kvx::kI2cLockClientA};
        return ErrorOf(m_transfer.Control(m_handle, kvx::IOCTL_I2C_OPEN_DEVICE, &lock, sizeof lock,
                                          nullptr, 0, &returned));
    }
    const DWORD address = m_address;
    return ErrorOf(m_transfer.Control(m_handle, kvx::kVxdI2cOpen, &address, sizeof address, nullptr,
                                      0, &returned));
}

DWORD CI2CDevice::CloseDevice() {
    DWORD returned;
    if (m_platformId == VER_PLATFORM_WIN32_NT) {
        const kvx::I2C_LockRequest lock{kvx::kI2cLockClientA};
        return ErrorOf(m_transfer.Control(m_handle, kvx::IOCTL_I2C_CLOSE_DEVICE, &lock, sizeof lock,
                                          nullptr, 0, &returned));
    }
    return ErrorOf(
        m_transfer.Control(m_handle, kvx::kVxdI2cClose, nullptr, 0, nullptr, 0, &returned));
}

DWORD CI2CDevice::Read(BYTE* buffer, DWORD count) {
    const DWORD opened = OpenDevice(TRUE);
    // A lock already held counts as success; any other error returns before a transfer is tried,
    // with nothing to close.
    if (opened != ERROR_SUCCESS && opened != kI2cLockAlreadyHeld) {
        return opened;
    }
    DWORD returned = 0;
    BOOL ok;
    if (m_platformId == VER_PLATFORM_WIN32_NT) {
        kvx::I2C_ReadRequest request{};
        request.ulKind = kvx::kI2cReadRegister;
        request.bAddress = m_address;
        // The register number stays 0. What the encoder returns is selected beforehand by writing
        // its read-back register, as GetEncoderModel does.
        request.bRegister = 0;
        ok = m_transfer.Control(m_handle, kvx::IOCTL_I2C_READ_DEVICE, &request, sizeof request,
                                buffer, count, &returned);
    } else {
        ok = m_transfer.Control(m_handle, kvx::kVxdI2cRead, nullptr, 0, buffer, count, &returned);
    }
    // Closing may change the thread's last error, so the outcome is judged from the saved `ok` and
    // `returned` and reported as one fixed code.
    CloseDevice();
    return ok && returned == count ? ERROR_SUCCESS : kI2cReadFault;
}

DWORD CI2CDevice::Write(const BYTE* buffer, DWORD count) {
    const DWORD opened = OpenDevice(FALSE);
    if (opened != ERROR_SUCCESS && opened != kI2cLockAlreadyHeld) {
        return opened;
    }
    DWORD result = ERROR_SUCCESS;
    DWORD returned;
    if (m_platformId == VER_PLATFORM_WIN32_NT) {
        // The NT driver takes one register per request, so the buffer is unrolled: {0xC8, a, b, c}
        // writes a to 0xC8, b to 0xCA and c to 0xCC. A count of 0 or 1 transfers nothing and
        // succeeds.
        BYTE subaddress = count != 0 ? buffer[0] : 0;
        for (DWORD i = 1; i < count; ++i) {
            kvx::I2C_WriteRequest request{};
            request.ulKind = kvx::kI2cWriteRegister;
            request.bAddress = m_address;
            request.bRegister = subaddress;
            request.bValue = buffer[i];
            result = ErrorOf(m_transfer.Control(m_handle, kvx::IOCTL_I2C_WRITE_DEVICE, &request,
                                                sizeof request, nullptr, 0, &returned));
            // Values written before the failure stay in the encoder. Leaving by break rather than
            // return makes sure the bus lock is still released below.
            if (result != ERROR_SUCCESS) {
                break;
            }
            subaddress = static_cast<BYTE>(subaddress + 2);
        }
    } else {
        // The VxD takes the whole buffer, leading subaddress included, in one request. The error
        // is captured here, before CloseDevice can replace it.
        result = ErrorOf(
            m_transfer.Control(m_handle, kvx::kVxdI2cWrite, buffer, count, nullptr, 0, &returned));
    }
    CloseDevice();
    return result;
}

DWORD CI2CDevice::WriteRegister(BYTE subaddress, BYTE value) {
    const BYTE bytes[2] = {subaddress, value};
    return Write(bytes, sizeof bytes);
}

// ---- CCrtcRegisters ----------------------------------------------------------------------------

BYTE CCrtcRegisters::Read(BYTE index) {
    if (!PlatformIsNT()) {
        // The index port selects the register that the following data port then exposes, so the
        // index must be written first.
        _outp(kvx::kPortCrtcIndex, index);
        return static_cast<BYTE>(_inp(kvx::kPortCrtcIndex + 1));
    }
    const kvx::VendorEscapeIn in = RegisterRecord(kvx::kVescReadRegister, index, 0);
    kvx::VendorEscapeOut out = ReplyRecord(kvx::kVescReadRegister);
    // A failed escape looks like a register holding 0. IsTVTimingOn then reports the timing as
    // off, and ProgramEncoder skips its timing and CRTC steps.
    return VendorEscape(in, out) > 0 ? static_cast<BYTE>(out.u.reg.ulValue) : 0;
}

void CCrtcRegisters::Write(BYTE index, BYTE value) {
    if (!PlatformIsNT()) {
        _outp(kvx::kPortCrtcIndex, index);
        _outp(kvx::kPortCrtcIndex + 1, value);
        return;
    }
    const kvx::VendorEscapeIn in = RegisterRecord(kvx::kVescWriteRegister, index, value);
    kvx::VendorEscapeOut out = ReplyRecord(kvx::kVescWriteRegister);
    VendorEscape(in, out);
}

// ---- CRegistryKey ------------------------------------------------------------------------------

CRegistryKey::CRegistryKey(HKEY root, LPCSTR subkey) : m_key(kInvalid) {
    HKEY key = nullptr;
    // Opens the key or creates it when missing, so even an object built only for reading can add
    // an empty key. Full access is requested; if that is refused the object stays invalid, reads
    // give their defaults and writes return FALSE.
    if (RegCreateKeyExA(root, subkey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                        &key, nullptr) == ERROR_SUCCESS) {
        m_key = key;
    }
}

CRegistryKey::~CRegistryKey() {
    if (m_key != kInvalid) {
        RegCloseKey(m_key);
    }
}

DWORD CRegistryKey::ReadDword(LPCSTR name, DWORD defaultValue) {
    if (m_key == kInvalid) {
        return defaultValue;
    }
    DWORD type = REG_NONE;
    DWORD value = 0;
    DWORD bytes = sizeof value;
    // A value longer than four bytes makes the query fail, while a short one of another type would
    // fit, hence the separate type test. Both cases give the default.
    if (RegQueryValueExA(m_key, name, nullptr, &type, reinterpret_cast<LPBYTE>(&value), &bytes) !=
            ERROR_SUCCESS ||
        type != REG_DWORD) {
        return defaultValue;
    }
    return value;
}

BOOL CRegistryKey::WriteDword(LPCSTR name, DWORD value) {
    if (m_key == kInvalid) {
        return FALSE;
    }
    return RegSetValueExA(m_key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                          sizeof value) == ERROR_SUCCESS;
}

// Normalises both the default and the stored value: a stored 5 reads as 1, and so does a default
// of 5 when the value is missing.
DWORD CRegistryKey::ReadFlag(LPCSTR name, DWORD defaultValue) {
    return ReadDword(name, defaultValue != 0) != 0 ? 1 : 0;
}

BOOL CRegistryKey::WriteFlag(LPCSTR name, DWORD flag) {
    return WriteDword(name, flag != 0);
}

// ---- CVideoBios --------------------------------------------------------------------------------

CVideoBios::CVideoBios()
    : m_lastResult(FALSE), m_handle(INVALID_HANDLE_VALUE), m_status{}, m_query(0) {
    if (!PlatformIsNT()) {
        m_handle = CreateFileA(kvx::kVxdBoardName, GENERIC_READ, FILE_SHARE_READ, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    // m_transfer is a member and so is already built when the body runs. If the query fails,
    // m_query keeps its 0.
    Query();
}

CVideoBios::~CVideoBios() {
    if (!PlatformIsNT() && m_handle != INVALID_HANDLE_VALUE) {
        CloseHandle(m_handle);
    }
}

// Code 18: the 108-byte block in and out, followed in the transfer area by the status area the
// VxD fills; the status area comes back into `status`.
BOOL CVideoBios::CallWin9x(DWORD function, DWORD sub, void* status) {
    DWORD block[kvx::kVxdBiosBlockBytes / 4] = {};
    block[kvx::kVxdBiosSubWord] = sub;
    // Control puts the input at offset 0 and the output at 108, so the status area begins at 216,
    // the first byte behind both. The VxD receives its address as a 32-bit word; a change to
    // Control's layout must be matched here.
    block[kvx::kVxdBiosStatusWord] =
        static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(m_transfer.Data() + 2 * sizeof block));
    block[kvx::kVxdBiosFunctionWord] = function;
    DWORD returned = 0;
    const BOOL ok = m_transfer.Control(m_handle, kvx::kVxdBios, block, sizeof block, block,
                                       sizeof block, &returned);
    if (ok) {
        // Control copies back only the block itself, so the status is fetched separately. The
        // destination must hold kVxdStatusBytes; both callers pass four 16-bit words.
        std::memcpy(status, m_transfer.Data() + 2 * sizeof block, kvx::kVxdStatusBytes);
    }
    return ok;
}

BOOL CVideoBios::CallTV(BYTE sub) {
    if (!PlatformIsNT()) {
        // Only this branch refreshes m_status; the NT branch leaves it as it was.
        return CallWin9x(kvx::kBiosTv, sub, m_status);
    }
    kvx::VendorEscapeIn in{};
    in.ulCommand = in.ulArg1 = kvx::kVescBiosCall;
    in.ulArg2 = kvx::kVescTagBios;
    in.u.reg.ulValue = sub;
    in.u.reg.ulAx = kvx::kBiosTv;
    kvx::VendorEscapeOut out = ReplyRecord(kvx::kVescBiosCall);
    return VendorEscape(in, out) > 0 ? TRUE : FALSE;
}

BOOL CVideoBios::Query() {
    if (!PlatformIsNT()) {
        // A local area receives the status so that the query does not overwrite m_status. Its
        // third word is kept as the answer, in the place of the BX value taken under NT.
        std::uint16_t scratch[4] = {};
        if (!CallWin9x(kvx::kBiosTvQuery, 0, scratch)) {
            return FALSE;
        }
        m_query = scratch[2];
        return TRUE;
    }
    kvx::VendorEscapeIn in{};
    in.ulCommand = in.ulArg1 = kvx::kVescBiosCall;
    in.ulArg2 = kvx::kVescTagBios;
    in.u.reg.ulAx = kvx::kBiosTvQuery;
    kvx::VendorEscapeOut out = ReplyRecord(kvx::kVescBiosCall);
    if (VendorEscape(in, out) <= 0) {
        return FALSE;
    }
    m_query = static_cast<std::uint16_t>(out.u.bios.ulBx);
    return TRUE;
}

BOOL CVideoBios::TVOn() {
    m_lastResult = CallTV(kvx::kBiosTvOn);
    // A null mode with CDS_RESET makes Windows set the registry's display mode again even when it
    // is already current. This happens whether or not the BIOS call succeeded, and the result
    // returned is the BIOS call's alone.
    ChangeDisplaySettingsA(nullptr, CDS_RESET);
    return m_lastResult;
}

BOOL CVideoBios::TVOff() {
    m_lastResult = CallTV(kvx::kBiosTvOff);
    ChangeDisplaySettingsA(nullptr, CDS_RESET);
    return m_lastResult;
}

BOOL CVideoBios::SelectStandardFamily(BOOL lines625) {
    return CallTV(lines625 ? kvx::kBiosTv625 : kvx::kBiosTv525);
}

LONG CVideoBios::IsTVBlocked() {
    if (PlatformIsNT()) {
        return 0;
    }
    // This call is made for the status words it brings back, so the flag tested below is always
    // fresh.
    if (!CallTV(0)) {
        return E_FAIL;
    }
    return (m_status[0] & kvx::kVxdTvAllowed) == 0 ? 1 : 0;
}

DWORD CVideoBios::IsTVTimingOn() {
    CCrtcRegisters crtc;
    // Yields the masked bit rather than 1, so callers must test for non-zero.
    return crtc.Read(kvx::kCrtcTvControl) & kvx::kCrtcTvTimingOn;
}

// ---- I2C_InstallDriver -------------------------------------------------------------------------
// The service procedure of the capture driver's installation, in the ANSI calls, with a message
// box at each failure. Its handles live in the module's data and only within one call.

namespace {

constexpr char kServiceName[] = "kvxi2c";
constexpr char kServiceImagePath[] = "\\SystemRoot\\SYSTEM32\\DRIVERS\\kvxi2c.sys";
constexpr char kInstallCaption[] = "hi";

void Complain(LPCSTR text) {
    // Blocks until the user dismisses the box. I2C_InstallDriver calls it before its cleanup, so
    // the service handles stay open meanwhile.
    MessageBoxA(nullptr, text, kInstallCaption, MB_OK);
}

// The database lock, retried every 100 ms until it is had.
void LockDatabase(ModuleData& m) {
    // The loop has no other exit, so the manager handle must be valid and this process must not
    // already hold the lock.
    while ((m.databaseLock = LockServiceDatabase(m.serviceManager)) == nullptr) {
        Sleep(100);
    }
}

void UnlockDatabase(ModuleData& m) {
    if (m.databaseLock != nullptr) {
        UnlockServiceDatabase(m.databaseLock);
        m.databaseLock = nullptr;
    }
}

BOOL OpenServiceManager(ModuleData& m) {
    m.serviceManager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    return m.serviceManager != nullptr;
}

void CloseServiceManager(ModuleData& m) {
    if (m.serviceManager != nullptr) {
        CloseServiceHandle(m.serviceManager);
        m.serviceManager = nullptr;
    }
}

BOOL OpenTheService(ModuleData& m) {
    m.service = OpenServiceA(m.serviceManager, kServiceName, SERVICE_ALL_ACCESS);
    if (m.service == nullptr) {
        // Kept for CreateServiceNode, which needs to know why the open failed.
        m.openServiceError = GetLastError();
    }
    return m.service != nullptr;
}

void CloseTheService(ModuleData& m) {
    if (m.service != nullptr) {
        CloseServiceHandle(m.service);
        m.service = nullptr;
    }
}

BOOL CreateServiceNode(ModuleData& m) {
    if (m.service != nullptr) {
        return TRUE;
    }
    // Only a service that does not exist is created. Any other reason, such as denied access, ends
    // the installation.
    if (m.openServiceError != ERROR_SERVICE_DOES_NOT_EXIST) {
        return FALSE;
    }
    LockDatabase(m);
    // The service starts out as demand-start, so a driver that cannot be started is not tried at
    // each boot. LoadTheDriver raises the start type once it runs.
    m.service = CreateServiceA(m.serviceManager, kServiceName, kServiceName, SERVICE_ALL_ACCESS,
                               SERVICE_KERNEL_DRIVER, SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL,
                               kServiceImagePath, nullptr, nullptr, "\0", nullptr, nullptr);
    UnlockDatabase(m);
    return m.service != nullptr;
}

BOOL IsDriverLoaded(ModuleData& m) {
    if (m.service == nullptr) {
        return FALSE;
    }
    SERVICE_STATUS status{};
    return QueryServiceStatus(m.service, &status) &&
           status.dwServiceType == SERVICE_KERNEL_DRIVER &&
           status.dwCurrentState == SERVICE_RUNNING;
}

BOOL SetStartType(ModuleData& m, DWORD start) {
    LockDatabase(m);
    // SERVICE_NO_CHANGE and the null pointers leave every other setting of the service as it is.
    const BOOL changed =
        ChangeServiceConfigA(m.service, SERVICE_NO_CHANGE, start, SERVICE_NO_CHANGE, nullptr,
                             nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    UnlockDatabase(m);
    return changed;
}

BOOL LoadTheDriver(ModuleData& m) {
    // Starting comes before the change to system start, so a driver that fails to start keeps its
    // present start type.
    if (!StartServiceA(m.service, 0, nullptr)) {
        return FALSE;
    }
    return SetStartType(m, SERVICE_SYSTEM_START);
}

BOOL UnloadTheDriver(ModuleData& m) {
    // The reverse order of loading: automatic start is withdrawn first, and if that fails the
    // running driver is not stopped.
    BOOL result = SetStartType(m, SERVICE_DEMAND_START);
    if (result && IsDriverLoaded(m)) {
        SERVICE_STATUS status{};
        result = ControlService(m.service, SERVICE_CONTROL_STOP, &status);
    }
    return result;
}

} // namespace

BOOL I2C_InstallDriver() {
    ModuleData& m = Module();
    if (!OpenServiceManager(m)) {
        Complain("service manager cannot be opened");
        return FALSE;
    }
    // The creation is tried only after a failed open, which has just recorded the error it depends
    // on.
    if (!OpenTheService(m) && !CreateServiceNode(m)) {
        Complain("service node cannot be opened");
        CloseServiceManager(m);
        return FALSE;
    }
    // StartServiceA fails for a service that is already running, so a loaded driver has to be
    // stopped before LoadTheDriver.
    if (IsDriverLoaded(m) && !UnloadTheDriver(m)) {
        Complain("failed to unload existing driver");
        CloseTheService(m);
        CloseServiceManager(m);
        return FALSE;
    }
    if (!LoadTheDriver(m)) {
        Complain("intall fail, cannot load driver");
        CloseTheService(m);
        CloseServiceManager(m);
        return FALSE;
    }
    // Closing the handles does not stop the driver. They are also reset to null, so the next call
    // begins without leftovers.
    CloseTheService(m);
    CloseServiceManager(m);
    return TRUE;
}

} // namespace kvxtvout
