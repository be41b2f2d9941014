// Engine semaphores: executive resources from the non-paged pool, acquired exclusively inside a
// critical region, as the window manager's own are. They are recursive for the owning thread.
// The handle is the resource's address; on this 32-bit system it fits the 32-bit word in which
// the miniport's shared block keeps the register semaphore, and the kernel drivers that take
// that word with ExAcquireResourceExclusiveLite take the very same lock.
#include "platform/ddi/winddi.h"
#include "platform/kernel/system.h"
#include "platform/ntddk/ntddk.h"

namespace {

constexpr ULONG kSemaphoreTag = plat::MakeTag('G', 's', 'e', 'm');

PERESOURCE FromHandle(HSEMAPHORE hsem) {
    return reinterpret_cast<PERESOURCE>(hsem);
}

} // namespace

HSEMAPHORE EngCreateSemaphore() {
    auto* resource =
        static_cast<PERESOURCE>(plat::PoolAllocate(sizeof(ERESOURCE), kSemaphoreTag, true));
    if (resource != nullptr) {
        ExInitializeResourceLite(resource);
    }
    return reinterpret_cast<HSEMAPHORE>(resource);
}

void EngAcquireSemaphore(HSEMAPHORE hsem) {
    if (hsem != nullptr) {
        KeEnterCriticalRegion();
        ExAcquireResourceExclusiveLite(FromHandle(hsem), TRUE);
    }
}

void EngReleaseSemaphore(HSEMAPHORE hsem) {
    if (hsem != nullptr) {
        ExReleaseResourceLite(FromHandle(hsem));
        KeLeaveCriticalRegion();
    }
}

// The caller must not hold the semaphore any more, as with the engine's own semaphores.
void EngDeleteSemaphore(HSEMAPHORE hsem) {
    if (hsem != nullptr) {
        ExDeleteResourceLite(FromHandle(hsem));
        plat::PoolFree(hsem);
    }
}
