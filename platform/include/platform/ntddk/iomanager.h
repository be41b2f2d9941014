// The I/O manager's face towards the rest of the stand-in system: loading and unloading kernel
// drivers (for the service manager), and the inspection calls that tests and the demo use to
// check what drivers left behind.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/ntddk/ntddk.h"

namespace plat {

struct LoadedDriver;
using DriverRef = std::shared_ptr<LoadedDriver>;

enum class DriverState { Running, UnloadPending, Unloaded };

// Loads the registered image named by `imagePath` (matched by its file name), creates the
// driver object "\Driver\<serviceName>" and runs the image's "DriverEntry" export in the system
// process at PASSIVE_LEVEL with the registry path
// "\REGISTRY\MACHINE\System\CurrentControlSet\Services\<serviceName>".
// STATUS_OBJECT_NAME_NOT_FOUND without such an image, STATUS_INVALID_IMAGE_FORMAT without the
// export, else DriverEntry's status; on failure nothing stays loaded (a device the driver left
// is a rule violation).
NTSTATUS LoadDriver(std::u16string_view imagePath, std::u16string_view serviceName,
                    DriverRef* driver);
// Runs the driver's unload routine, at once when none of its devices is open, else when the
// last open file of them closes (the state is then UnloadPending). STATUS_INVALID_DEVICE_REQUEST
// when the driver has no unload routine. A device left after the unload routine is a violation.
NTSTATUS UnloadDriver(const DriverRef& driver, DriverState* state);
DriverState QueryDriverState(const DriverRef& driver);
PDRIVER_OBJECT DriverObjectOf(const DriverRef& driver);

// Runs the work the I/O manager defers to a point where the calling thread holds no driver's
// lock: the final close of a file whose last request completed at raised IRQL, and an unload
// waiting for it. The user-mode calls run it on entry and exit; kernel-side tests call it.
void IoRunDeferredWork();

// ---- inspection --------------------------------------------------------------------------------
ULONG DeviceObjectCount();   // device objects that exist (deleted ones still open included)
ULONG OpenFileCount();       // file objects not closed yet
ULONG PendingRequestCount(); // IRPs not completed yet
ULONG ResourceClaimCount(const void* owner); // claims of a driver or device object
// The target of a symbolic link ("\DosDevices\VidCap0"), empty when there is none.
std::u16string SymbolicLinkTarget(std::u16string_view link);

} // namespace plat
