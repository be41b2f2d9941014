// kvxcap32's installation of the kernel services it depends on: "kvxi2c" (the I2C bus driver)
// and "kvxcap" (the capture kernel driver), through the service control manager. Two procedures:
//   - kvxi2c's, small steps over process-wide handles opened and closed within one call
//     (I2C_InstallDriver, I2C_UninstallDriver);
//   - kvxcap's, over a profile-access record and the driver kit's service helpers
//     (VC_InstallDriver, VC_RemoveDriver, VC_ConfigAccess).
// Both make a service start with the system once it has started, set it back to demand start
// before they stop it, and take the service-database lock around creation and deletion (kvxi2c's
// also around each configuration change), waiting in 100 ms steps while another program holds
// it. Nothing here shows a message; results are TRUE or FALSE.
#pragma once

#include "platform/drvsvc/drvsvc.h"

namespace kvxcap32 {

// ---- kvxi2c ---------------------------------------------------------------------------------

// Makes sure the service exists, stops it when it runs, starts it and sets it to system start.
BOOLEAN I2C_InstallDriver();
// Stops the service when it runs and deletes it; TRUE when it does not exist.
BOOLEAN I2C_UninstallDriver();

// The steps, over the process-wide state below.
BOOLEAN I2C_OpenServiceManager();
void I2C_CloseServiceManager();
BOOLEAN I2C_OpenService();
void I2C_CloseService();
BOOLEAN I2C_LockServiceDatabase();
void I2C_UnlockServiceDatabase();
BOOLEAN I2C_CreateServiceNode();
BOOLEAN I2C_DeleteServiceNode();
BOOLEAN I2C_LoadDriver();
BOOLEAN I2C_UnloadDriver();
BOOLEAN I2C_IsDriverLoaded();

// The procedure's state, one set per process.
extern SC_HANDLE ServiceManagerHandle;
extern SC_HANDLE ServiceHandle;
extern DWORD OpenServiceError; // of the last failed open of the service (written on failure)
extern SC_LOCK ServiceDatabaseLock;

// ---- kvxcap ---------------------------------------------------------------------------------

// The profile-access record: the service manager's handle (opened by the first service
// operation, kept until the record is closed) and the service name (not copied: the caller's
// string must outlive the record).
using VC_ProfileAccess = DRV_SERVICE_ACCESS;

// A zero-filled record from global memory naming `serviceName`; null when memory is short.
VC_ProfileAccess* VC_OpenProfileAccess(LPCWSTR serviceName);
// Closes the kept manager handle and frees the record; a null record is ignored.
void VC_CloseProfileAccess(VC_ProfileAccess* profile);

// Called before the start; zero aborts the installation.
using VC_InstallCallback = BOOL (*)(LPVOID argument);

// Creates the service when it is missing, stops it when it runs, asks the callback (when given)
// and starts it with system start; TRUE when it started.
BOOL VC_InstallDriver(VC_ProfileAccess* profile, VC_InstallCallback callback, LPVOID argument);
// Stops the service when it runs and deletes it with its "Parameters" key. The record's manager
// handle must be open (VC_ConfigAccess opens it).
BOOL VC_RemoveDriver(VC_ProfileAccess* profile);
// TRUE when the user may configure the service: the manager opens with full access and the
// service, if it exists, is a kernel driver. The service is not created.
BOOL VC_ConfigAccess(VC_ProfileAccess* profile);

} // namespace kvxcap32
