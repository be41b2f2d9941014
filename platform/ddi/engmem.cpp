// Engine memory: EngAllocMem and EngFreeMem over the kernel pool, so that the display driver's
// allocations are counted per tag and a test can check that everything was given back.
#include "platform/ddi/winddi.h"
#include "platform/kernel/system.h"

PVOID EngAllocMem(ULONG Flags, ULONG MemSize, ULONG Tag) {
    return plat::PoolAllocate(MemSize, Tag, (Flags & FL_ZERO_MEMORY) != 0);
}

void EngFreeMem(PVOID Mem) {
    plat::PoolFree(Mem);
}
