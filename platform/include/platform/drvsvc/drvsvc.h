// The driver kit's service helpers for installable multimedia drivers: small operations that
// create, start, stop and remove a driver's kernel service through the service control manager,
// over a caller's record that keeps the manager's handle open between calls. Declared from the
// interface's documented names; only what the system uses.
//
// Every operation uses the record's manager handle and driver name; the manager is opened with
// SC_MANAGER_ALL_ACCESS (so a standard user's record never gets one) and services with
// SERVICE_ALL_ACCESS. Creation and deletion take the service-database lock, retried every 100 ms
// while another program holds it; configuration changes do not.
#pragma once

#include "platform/winsvc/winsvc.h"

// The caller's record: the service manager's handle (null until an operation opens it, then kept
// until DrvCloseServiceManager) and the driver's service name, which the record does not copy.
struct DRV_SERVICE_ACCESS {
    SC_HANDLE ServiceManagerHandle;
    LPCWSTR DriverName;
};
using PDRV_SERVICE_ACCESS = DRV_SERVICE_ACCESS*;
static_assert(sizeof(DRV_SERVICE_ACCESS) == 8);

// The kind of service DrvCreateServicesNode makes: a kernel driver in the "Base" load-order group,
// image "\SystemRoot\SYSTEM32\DRIVERS\<name>.SYS".
inline constexpr DWORD DrvKernelDriverService = 1;

// Stores the name in the record, opens the manager when the record has none (FALSE when it
// cannot), opens the service and, when it does not exist and `Create` is set, creates it (demand
// start, normal error control). FALSE when no service results; FALSE with the record's manager
// closed when the service's status cannot be read or it is not a kernel driver; else TRUE.
BOOL DrvCreateServicesNode(LPCWSTR DriverName, DWORD ServiceKind, PDRV_SERVICE_ACCESS Access,
                           BOOL Create);
// TRUE when the service is a running kernel driver.
BOOL DrvIsDriverLoaded(PDRV_SERVICE_ACCESS Access);
// A missing service: TRUE exactly when it does not exist. Else sets demand start and, when that
// worked and the service runs, stops it; the result of the last step.
BOOL DrvUnloadKernelDriver(PDRV_SERVICE_ACCESS Access);
// Starts the service and, when it started, sets system start; that setting's result.
BOOL DrvLoadKernelDriver(PDRV_SERVICE_ACCESS Access);
// Stops a running service (FALSE when that fails), then DrvDeleteServicesNode.
BOOL DrvRemoveDriver(PDRV_SERVICE_ACCESS Access);
// Deletes the "Parameters" subkey of the service's key (results ignored), then the service: a
// missing service answers TRUE exactly when it does not exist.
BOOL DrvDeleteServicesNode(PDRV_SERVICE_ACCESS Access);
void DrvCloseServiceManager(PDRV_SERVICE_ACCESS Access);
