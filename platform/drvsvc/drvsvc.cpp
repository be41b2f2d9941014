// The driver kit's service helpers (drvsvc.h) over the service control manager and the registry.
#include "platform/drvsvc/drvsvc.h"

#include <string>

namespace {

// Lets a driver kit register, start, stop and remove a kernel driver as a Windows service. The
// exported calls share one access record: DrvCreateServicesNode fills in its name and its manager
// handle and so comes first, and the handle then serves the later calls until
// DrvCloseServiceManager clears it. Each of them opens the service anew and closes it before
// returning. Creating and deleting happen under the service-database lock, while starting,
// stopping and changing the start type do not take it.
constexpr DWORD kLockRetryMilliseconds = 100;

// Takes the service-database lock, waiting in 100 ms steps while another program holds it; null
// (with the last error) when the lock cannot be had for any other reason, which waiting would
// not cure.
SC_LOCK LockDatabase(SC_HANDLE manager) {
    for (;;) {
        if (SC_LOCK lock = LockServiceDatabase(manager)) {
            return lock;
        }
        if (GetLastError() != ERROR_SERVICE_DATABASE_LOCKED) {
            return nullptr;
        }
        Sleep(kLockRetryMilliseconds);
    }
}

// The last error survives the release of the lock, so that a guarded call's error is reported.
void UnlockDatabase(SC_LOCK lock) {
    const DWORD error = GetLastError();
    UnlockServiceDatabase(lock);
    SetLastError(error);
}

// A missing record, handle or name sets ERROR_INVALID_HANDLE, which keeps it apart from
// ERROR_SERVICE_DOES_NOT_EXIST, the error that callers treat as "nothing there". The caller closes
// the returned handle.
SC_HANDLE OpenDriverService(PDRV_SERVICE_ACCESS access) {
    if (access == nullptr || access->ServiceManagerHandle == nullptr ||
        access->DriverName == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return OpenServiceW(access->ServiceManagerHandle, access->DriverName, SERVICE_ALL_ACCESS);
}

// A failed query counts as not running, and so does a driver that is still starting or stopping.
bool IsRunningKernelDriver(SC_HANDLE service) {
    SERVICE_STATUS status{};
    return QueryServiceStatus(service, &status) && status.dwServiceType == SERVICE_KERNEL_DRIVER &&
           status.dwCurrentState == SERVICE_RUNNING;
}

// SERVICE_NO_CHANGE and the null arguments leave the rest of the service's configuration as it
// was.
BOOL SetStartType(SC_HANDLE service, DWORD startType) {
    return ChangeServiceConfigW(service, SERVICE_NO_CHANGE, startType, SERVICE_NO_CHANGE, nullptr,
                                nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
}

std::u16string ServiceKey(LPCWSTR name) {
    return std::u16string(plat::kServicesPath) + u"\\" + name;
}

} // namespace

BOOL DrvCreateServicesNode(LPCWSTR DriverName, DWORD ServiceKind, PDRV_SERVICE_ACCESS Access,
                           BOOL Create) {
    if (Access == nullptr || DriverName == nullptr || ServiceKind != DrvKernelDriverService) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The record keeps the pointer, so the caller's string must stay alive as long as the record
    // is used.
    Access->DriverName = DriverName;
    // A handle already in the record is reused, so the field must be null or an open manager
    // handle on entry.
    if (Access->ServiceManagerHandle == nullptr) {
        Access->ServiceManagerHandle = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
        if (Access->ServiceManagerHandle == nullptr) {
            return FALSE;
        }
    }
    SC_HANDLE service = OpenDriverService(Access);
    // The error is tested straight after the open: only a service that is really absent is
    // created, not one that could not be opened for lack of rights.
    if (service == nullptr && GetLastError() == ERROR_SERVICE_DOES_NOT_EXIST && Create) {
        // For the name "abc" this gives \SystemRoot\SYSTEM32\DRIVERS\abc.SYS.
        const std::u16string image =
            std::u16string(u"\\SystemRoot\\SYSTEM32\\DRIVERS\\") + DriverName + u".SYS";
        if (SC_LOCK lock = LockDatabase(Access->ServiceManagerHandle)) {
            service = CreateServiceW(Access->ServiceManagerHandle, DriverName, nullptr,
                                     SERVICE_ALL_ACCESS, SERVICE_KERNEL_DRIVER,
                                     SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, image.c_str(),
                                     u"Base", nullptr, u"\0", nullptr, nullptr);
            UnlockDatabase(lock);
        }
    }
    // The manager handle stays in the record here, for the caller to retry with or close.
    if (service == nullptr) {
        return FALSE;
    }
    SERVICE_STATUS status{};
    const bool kernelDriver =
        QueryServiceStatus(service, &status) && status.dwServiceType == SERVICE_KERNEL_DRIVER;
    CloseServiceHandle(service);
    // The name belongs to some other kind of service. Closing the manager makes later calls with
    // this record fail in OpenDriverService instead of touching that service.
    if (!kernelDriver) {
        DrvCloseServiceManager(Access);
        return FALSE;
    }
    return TRUE;
}

BOOL DrvIsDriverLoaded(PDRV_SERVICE_ACCESS Access) {
    SC_HANDLE service = OpenDriverService(Access);
    if (service == nullptr) {
        return FALSE;
    }
    const bool running = IsRunningKernelDriver(service);
    CloseServiceHandle(service);
    return running ? TRUE : FALSE;
}

BOOL DrvUnloadKernelDriver(PDRV_SERVICE_ACCESS Access) {
    SC_HANDLE service = OpenDriverService(Access);
    if (service == nullptr) {
        // A service that does not exist has nothing to unload, which counts as success.
        return GetLastError() == ERROR_SERVICE_DOES_NOT_EXIST ? TRUE : FALSE;
    }
    // The start type goes back to demand before the stop, so a driver that refuses to stop is at
    // least not started at the next boot.
    BOOL result = SetStartType(service, SERVICE_DEMAND_START);
    if (result && IsRunningKernelDriver(service)) {
        SERVICE_STATUS status{};
        result = ControlService(service, SERVICE_CONTROL_STOP, &status);
    }
    CloseServiceHandle(service);
    return result;
}

BOOL DrvLoadKernelDriver(PDRV_SERVICE_ACCESS Access) {
    SC_HANDLE service = OpenDriverService(Access);
    if (service == nullptr) {
        return FALSE;
    }
    BOOL result = StartServiceW(service, 0, nullptr);
    // Only a driver that has started once is set to start with the system. If this second step
    // fails, the result is FALSE although the driver is running.
    if (result) {
        result = SetStartType(service, SERVICE_SYSTEM_START);
    }
    CloseServiceHandle(service);
    return result;
}

BOOL DrvRemoveDriver(PDRV_SERVICE_ACCESS Access) {
    // DrvIsDriverLoaded also answers FALSE when the service cannot be opened;
    // DrvDeleteServicesNode then meets the same error and decides the result.
    if (DrvIsDriverLoaded(Access) && !DrvUnloadKernelDriver(Access)) {
        return FALSE;
    }
    return DrvDeleteServicesNode(Access);
}

BOOL DrvDeleteServicesNode(PDRV_SERVICE_ACCESS Access) {
    if (Access == nullptr || Access->DriverName == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The service's key opens with full access for an administrator only.
    const std::u16string key = ServiceKey(Access->DriverName);
    if (plat::ProcessIsAdministrator(plat::CurrentProcess()) &&
        plat::RegKeyExists(plat::Hive::LocalMachine, key)) {
        // The outcome is not looked at: the result of the call depends on the service alone.
        plat::RegDeleteKey(plat::Hive::LocalMachine, key + u"\\Parameters");
    }
    SC_HANDLE service = OpenDriverService(Access);
    if (service == nullptr) {
        return GetLastError() == ERROR_SERVICE_DOES_NOT_EXIST ? TRUE : FALSE;
    }
    // Stays FALSE when the lock cannot be had.
    BOOL result = FALSE;
    if (SC_LOCK lock = LockDatabase(Access->ServiceManagerHandle)) {
        result = DeleteService(service);
        UnlockDatabase(lock);
    }
    CloseServiceHandle(service);
    return result;
}

void DrvCloseServiceManager(PDRV_SERVICE_ACCESS Access) {
    if (Access != nullptr && Access->ServiceManagerHandle != nullptr) {
        CloseServiceHandle(Access->ServiceManagerHandle);
        // With the field null, a second close does nothing and DrvCreateServicesNode opens a new
        // manager.
        Access->ServiceManagerHandle = nullptr;
    }
}
