// Engine semaphores: recursive locks, as the engine's semaphores may be acquired again by the
// thread that holds them. The handle is the address of the lock; on this 32-bit system it fits
// the 32-bit word in which the miniport's shared block keeps the register semaphore.
#include <mutex>
#include <new>

#include "platform/ddi/winddi.h"

namespace {

struct EngSemaphore {
    std::recursive_mutex lock;
};

EngSemaphore* FromHandle(HSEMAPHORE hsem) {
    return reinterpret_cast<EngSemaphore*>(hsem);
}

} // namespace

HSEMAPHORE EngCreateSemaphore() {
    return reinterpret_cast<HSEMAPHORE>(new (std::nothrow) EngSemaphore);
}

void EngAcquireSemaphore(HSEMAPHORE hsem) {
    if (hsem != nullptr) {
        FromHandle(hsem)->lock.lock();
    }
}

void EngReleaseSemaphore(HSEMAPHORE hsem) {
    if (hsem != nullptr) {
        FromHandle(hsem)->lock.unlock();
    }
}

// The caller must not hold the semaphore any more, as with the engine's own semaphores.
void EngDeleteSemaphore(HSEMAPHORE hsem) {
    delete FromHandle(hsem);
}
