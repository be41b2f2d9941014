// The system object's reset: returns every part to the state of a fresh boot.
#include "platform/kernel/system.h"
#include "system_internal.h"

namespace plat {

void ResetSystem() {
    internal::ResetPoolFaults();
    // The user-mode modules are detached while everything they may call on still stands; the
    // Windows 9x stand-ins are drivers and go before the I/O manager.
    internal::ResetDrivers();
    internal::ResetDirectDrawFaults();
    internal::ResetDriverObjects();
    internal::ResetLoader();
    internal::ResetCom();
    internal::ResetWin9x();
    internal::ResetWindowManager();
    // Services and the I/O manager hold references to drivers, devices and user memory: they go
    // before the namespace and the processes they point into.
    internal::ResetServiceManager();
    internal::ResetIoManager();
    internal::ResetKernel();
    internal::ResetRegistry();
    internal::ResetNamespace();
    internal::ResetProcesses();
    internal::ResetPhysicalMemory();
    internal::ResetHalBus();
    internal::ResetImages();
    internal::ResetMiniports();
    internal::ResetClock();
    internal::ResetViolations();
    internal::ResetRegistryHandles();
    internal::ResetUserModeInfo();
    internal::ResetFiles();
    internal::ResetMachine();
    internal::ResetClipboard();
    internal::ResetGlobalMemory();
    ClearDebugLog();
    RegisterBuiltInImages();
}

} // namespace plat
