// The system object's reset: returns every part to the state of a fresh boot.
#include "platform/kernel/system.h"
#include "system_internal.h"

namespace plat {

void ResetSystem() {
    internal::ResetPoolFaults();
    internal::ResetRegistry();
    internal::ResetNamespace();
    internal::ResetProcesses();
    internal::ResetImages();
    internal::ResetMiniports();
    ClearDebugLog();
    RegisterBuiltInImages();
}

} // namespace plat
