// The depth commands: clear value, comparison function and write mask.
#include <cmath>

#include "glstate/glstate.h"
#include "spine/spine.h"

void __glImmClearDepth(GLclampd depth) {
    __GLContext* gc = __glGetCurrentContext();
    if (__glInBeginEnd(gc)) {
        __glRecordError(gc, GL_INVALID_OPERATION);
        return;
    }
    // Clamped to [0, 1]; a NaN becomes 1. No validation or hook: only glClear reads it.
    if (std::isnan(depth) || depth > 1.0) {
        depth = 1.0;
    } else if (depth < 0.0) {
        depth = 0.0;
    }
    gc->depth.depthClearValue = depth;
}

void __glImmDepthFunc(GLenum func) {
    __GLContext* gc = __glGetCurrentContext();
    if (__glInBeginEnd(gc)) {
        __glRecordError(gc, GL_INVALID_OPERATION);
        return;
    }
    switch (func) {
    case GL_NEVER:
    case GL_LESS:
    case GL_EQUAL:
    case GL_LEQUAL:
    case GL_GREATER:
    case GL_NOTEQUAL:
    case GL_GEQUAL:
    case GL_ALWAYS:
        break;
    default:
        __glRecordError(gc, GL_INVALID_ENUM);
        return;
    }
    gc->depth.depthFunc = func;
    gc->validate(gc);
    __glQueueHook(gc, __GL_HW_HOOK_DEPTH);
}

void __glImmDepthMask(GLboolean flag) {
    __GLContext* gc = __glGetCurrentContext();
    if (__glInBeginEnd(gc)) {
        __glRecordError(gc, GL_INVALID_OPERATION);
        return;
    }
    gc->depth.depthWriteMask = flag; // stored as given: glGetIntegerv reads back 2 for 2
    gc->validate(gc);
    __glQueueHook(gc, __GL_HW_HOOK_DEPTH);
}
