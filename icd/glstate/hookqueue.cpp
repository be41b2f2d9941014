// The state-hook queue: a state command queues the hardware hook of the state it changed, once,
// and the next primitive batch, clear, bitmap or pixel operation runs the queue before it writes
// packets. The queued-bit test makes a repeated state change cost one test.
#include "glstate/glstate.h"
#include "spine/hooks.h"

void __glQueueHook(__GLContext* gc, GLuint bit) {
    __GLStateHookQueue& queue = gc->hookQueue;
    if ((queue.queuedBits & bit) != 0) {
        return;
    }
    const __GLHwStateHook hook = __glHwHooks.*__glHwStateHookSlots[__builtin_ctz(bit)];
    if (hook == nullptr) {
        return; // an empty slot: nothing for the chip to do
    }
    queue.hooks[queue.count++] = hook;
    queue.queuedBits |= bit;
}

void __glRunHookQueue(__GLContext* gc) {
    __GLStateHookQueue& queue = gc->hookQueue;
    // count is read again after each call: a hook may queue another.
    for (GLuint i = 0; i < queue.count; ++i) {
        queue.hooks[i](gc);
    }
    queue.count = 0;
    queue.queuedBits = 0;
}

void __glDiscardHookQueue(__GLContext* gc) {
    gc->hookQueue.count = 0;
    gc->hookQueue.queuedBits = 0;
}

void __glQueueTextureBindingHook(__GLContext* gc) {
    if (gc->enables.texture2D) {
        __glQueueHook(gc, __GL_HW_HOOK_TEXTURE_2D);
    } else if (gc->enables.texture1D) {
        __glQueueHook(gc, __GL_HW_HOOK_TEXTURE_1D);
    }
}
