// Named placeholders for the hardware layer's installation: until the hardware layer is built,
// process attach leaves the hook table empty and the hardware template as the spine made it, so
// every context draws with the generic procedures.
#include "spine/spine.h"

void __glHwInstallHooks() {}
