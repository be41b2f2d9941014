// Installation of the "kvxi2c" and "kvxcap" kernel services (services.h).
#include "services.h"

#include <string>

#include "platform/win32/globalmem.h"

namespace kvxcap32 {

// The I2C_ steps hand their state on through these variables instead of parameters, so only one
// install or uninstall may run at a time. OpenServiceError is set when opening the service fails
// and is not cleared by a later success; it has meaning only while ServiceHandle is null.
SC_HANDLE ServiceManagerHandle = nullptr;
SC_HANDLE ServiceHandle = nullptr;
DWORD OpenServiceError = 0;
SC_LOCK ServiceDatabaseLock = nullptr;

namespace {

constexpr char16_t kI2cService[] = u"kvxi2c";
constexpr DWORD kLockRetryMilliseconds = 100;
constexpr std::size_t kMaxImagePath = 260; // wide characters, the terminator included

// SERVICE_NO_CHANGE and the null pointers leave the rest of the service's configuration as it is.
BOOLEAN SetStartType(DWORD startType) {
    return ChangeServiceConfigW(ServiceHandle, SERVICE_NO_CHANGE, startType, SERVICE_NO_CHANGE,
                                nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr)
               ? TRUE
               : FALSE;
}

// A call made under the service-database lock; FALSE without the call when the lock cannot be
// had (another program's lock is waited for).
template <typename Call> BOOLEAN UnderDatabaseLock(Call call) {
    if (!I2C_LockServiceDatabase()) {
        return FALSE;
    }
    const BOOLEAN result = call();
    I2C_UnlockServiceDatabase();
    return result;
}

// Both closers skip a null handle and reset what they close, so this also serves when the service
// was never opened.
void CloseBoth() {
    I2C_CloseService();
    I2C_CloseServiceManager();
}

} // namespace

// ---- kvxi2c: the steps ------------------------------------------------------------------------

BOOLEAN I2C_OpenServiceManager() {
    ServiceManagerHandle = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    return ServiceManagerHandle != nullptr;
}

void I2C_CloseServiceManager() {
    if (ServiceManagerHandle != nullptr) {
        CloseServiceHandle(ServiceManagerHandle);
        ServiceManagerHandle = nullptr;
    }
}

BOOLEAN I2C_OpenService() {
    // The error is saved at once because creating and deleting the node both depend on why the
    // open failed, and later calls may overwrite the thread's last error.
    ServiceHandle = OpenServiceW(ServiceManagerHandle, kI2cService, SERVICE_ALL_ACCESS);
    if (ServiceHandle == nullptr) {
        OpenServiceError = GetLastError();
        return FALSE;
    }
    return TRUE;
}

void I2C_CloseService() {
    if (ServiceHandle != nullptr) {
        CloseServiceHandle(ServiceHandle);
        ServiceHandle = nullptr;
    }
}

// Waits in 100 ms steps while another program holds the lock; any other refusal (which waiting
// would not cure) answers FALSE.
BOOLEAN I2C_LockServiceDatabase() {
    for (;;) {
        ServiceDatabaseLock = LockServiceDatabase(ServiceManagerHandle);
        if (ServiceDatabaseLock != nullptr) {
            return TRUE;
        }
        if (GetLastError() != ERROR_SERVICE_DATABASE_LOCKED) {
            return FALSE;
        }
        Sleep(kLockRetryMilliseconds);
    }
}

void I2C_UnlockServiceDatabase() {
    if (ServiceDatabaseLock != nullptr) {
        UnlockServiceDatabase(ServiceDatabaseLock);
        ServiceDatabaseLock = nullptr;
    }
}

// Only a running kernel driver counts; one still starting or stopping, or whose status cannot be
// read, answers FALSE.
BOOLEAN I2C_IsDriverLoaded() {
    if (ServiceHandle == nullptr) {
        return FALSE;
    }
    SERVICE_STATUS status{};
    return QueryServiceStatus(ServiceHandle, &status) &&
           status.dwServiceType == SERVICE_KERNEL_DRIVER &&
           status.dwCurrentState == SERVICE_RUNNING;
}

BOOLEAN I2C_CreateServiceNode() {
    if (ServiceHandle != nullptr) {
        return TRUE;
    }
    // Only a service known to be absent is created. If the open failed with access denied, for
    // example, the service may well exist, and the answer is FALSE.
    if (OpenServiceError != ERROR_SERVICE_DOES_NOT_EXIST) {
        return FALSE;
    }
    const std::u16string image =
        std::u16string(u"\\SystemRoot\\SYSTEM32\\DRIVERS\\") + kI2cService + u".sys";
    // The size in bytes over 2 counts wide characters: 39 and the terminator make 40, within 260.
    // The path is spelled out here again, so a new service name must be changed in both places.
    static_assert(sizeof u"\\SystemRoot\\SYSTEM32\\DRIVERS\\kvxi2c.sys" / 2 <= kMaxImagePath);
    return UnderDatabaseLock([&]() -> BOOLEAN {
        // The new handle goes into the shared variable, so the steps that follow work the same for
        // a created service as for an opened one.
        ServiceHandle =
            CreateServiceW(ServiceManagerHandle, kI2cService, kI2cService, SERVICE_ALL_ACCESS,
                           SERVICE_KERNEL_DRIVER, SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL,
                           image.c_str(), nullptr, nullptr, u"\0", nullptr, nullptr);
        return ServiceHandle != nullptr;
    });
}

// A service that does not exist counts as deleted. For an existing one the system only marks it
// for deletion; it goes once it has stopped and its open handles are closed.
BOOLEAN I2C_DeleteServiceNode() {
    if (ServiceHandle == nullptr) {
        return OpenServiceError == ERROR_SERVICE_DOES_NOT_EXIST;
    }
    return UnderDatabaseLock([] { return DeleteService(ServiceHandle) ? TRUE : FALSE; });
}

BOOLEAN I2C_LoadDriver() {
    // The start stays outside the database lock, since the service manager refuses to start
    // services while it is locked. The system start type is set only after a successful start, so
    // a driver that cannot start is not tried at every boot.
    if (!StartServiceW(ServiceHandle, 0, nullptr)) {
        return FALSE;
    }
    return UnderDatabaseLock([] { return SetStartType(SERVICE_SYSTEM_START); });
}

BOOLEAN I2C_UnloadDriver() {
    // The start type is lowered before the stop, so a driver that refuses to stop is at least not
    // started at the next boot. A driver that is not running needs only this step.
    BOOLEAN result = UnderDatabaseLock([] { return SetStartType(SERVICE_DEMAND_START); });
    if (result && I2C_IsDriverLoaded()) {
        SERVICE_STATUS status{};
        result = ControlService(ServiceHandle, SERVICE_CONTROL_STOP, &status) ? TRUE : FALSE;
    }
    return result;
}

// ---- kvxi2c: the procedures -------------------------------------------------------------------

BOOLEAN I2C_InstallDriver() {
    if (!I2C_OpenServiceManager()) {
        return FALSE;
    }
    // The node is created only when the open fails. If both fail there is no service handle, so
    // only the manager is closed.
    if (!I2C_OpenService() && !I2C_CreateServiceNode()) {
        I2C_CloseServiceManager();
        return FALSE;
    }
    // A running driver must be stopped first: starting it again would fail, and the install with
    // it.
    if (I2C_IsDriverLoaded() && !I2C_UnloadDriver()) {
        CloseBoth();
        return FALSE;
    }
    const BOOLEAN loaded = I2C_LoadDriver();
    CloseBoth();
    return loaded;
}

BOOLEAN I2C_UninstallDriver() {
    if (!I2C_OpenServiceManager()) {
        return FALSE;
    }
    I2C_OpenService(); // a failure is kept in OpenServiceError
    if (I2C_IsDriverLoaded() && !I2C_UnloadDriver()) {
        CloseBoth();
        return FALSE;
    }
    // With no service installed, the open leaves a null handle, the driver counts as not loaded,
    // and this step answers TRUE, so uninstalling twice succeeds.
    const BOOLEAN deleted = I2C_DeleteServiceNode();
    CloseBoth();
    return deleted;
}

// ---- kvxcap -------------------------------------------------------------------------------------

VC_ProfileAccess* VC_OpenProfileAccess(LPCWSTR serviceName) {
    // GPTR zeroes the record, so its other fields start as null. The name is kept as a pointer,
    // not copied, and must outlive the record.
    auto* profile = static_cast<VC_ProfileAccess*>(GlobalAlloc(GPTR, sizeof(VC_ProfileAccess)));
    if (profile != nullptr) {
        profile->DriverName = serviceName;
    }
    return profile;
}

void VC_CloseProfileAccess(VC_ProfileAccess* profile) {
    if (profile != nullptr) {
        // The manager handle is in the record, so it is closed before the memory is freed.
        DrvCloseServiceManager(profile);
        GlobalFree(profile);
    }
}

BOOL VC_InstallDriver(VC_ProfileAccess* profile, VC_InstallCallback callback, LPVOID argument) {
    if (profile == nullptr ||
        !DrvCreateServicesNode(profile->DriverName, DrvKernelDriverService, profile, TRUE)) {
        return FALSE;
    }
    // A service that was not running, or did not stop, is simply started next.
    DrvUnloadKernelDriver(profile);
    // The callback runs after the driver is unloaded and before it is loaded again. If it answers
    // FALSE the driver is left unstarted, with its service node still in place.
    if (callback != nullptr && !callback(argument)) {
        return FALSE;
    }
    return DrvLoadKernelDriver(profile);
}

BOOL VC_RemoveDriver(VC_ProfileAccess* profile) {
    return profile != nullptr ? DrvRemoveDriver(profile) : FALSE;
}

BOOL VC_ConfigAccess(VC_ProfileAccess* profile) {
    if (profile == nullptr) {
        return FALSE;
    }
    // The result is ignored on purpose: success is judged by whether the record now holds a
    // service manager handle.
    DrvCreateServicesNode(profile->DriverName, DrvKernelDriverService, profile, FALSE);
    return profile->ServiceManagerHandle != nullptr;
}

} // namespace kvxcap32
