// glHint: the five hints, and the hardware hook each one feeds.
#include "glstate/glstate.h"
#include "spine/spine.h"

// Both enums are checked before anything is stored, so a rejected call records its error and
// leaves the hints and the hook queue untouched.
void __glImmHint(GLenum target, GLenum mode) {
    __GLContext* gc = __glGetCurrentContext();
    if (__glInBeginEnd(gc)) {
        __glRecordError(gc, GL_INVALID_OPERATION);
        return;
    }
    switch (mode) {
    case GL_DONT_CARE:
    case GL_FASTEST:
    case GL_NICEST:
        break;
    default:
        __glRecordError(gc, GL_INVALID_ENUM);
        return;
    }
    GLuint hook; // the hook that reads the hint, 0 for none
    switch (target) {
    case GL_PERSPECTIVE_CORRECTION_HINT:
        hook = 0;
        break;
    case GL_POINT_SMOOTH_HINT:
        hook = __GL_HW_HOOK_POINT;
        break;
    case GL_LINE_SMOOTH_HINT:
        hook = __GL_HW_HOOK_LINE;
        break;
    case GL_POLYGON_SMOOTH_HINT:
        hook = __GL_HW_HOOK_POLYGON_STIPPLE;
        break;
    case GL_FOG_HINT:
        hook = __GL_HW_HOOK_FOG;
        break;
    default:
        __glRecordError(gc, GL_INVALID_ENUM);
        return;
    }
    // The five accepted targets are consecutive enums, 0x0C50 to 0x0C54, so GL_FOG_HINT gives
    // index 4.
    gc->hints[target - GL_PERSPECTIVE_CORRECTION_HINT] = mode;
    // Zero must not reach __glQueueHook, which applies __builtin_ctz to the bit, undefined for 0.
    if (hook != 0) {
        __glQueueHook(gc, hook);
    }
    gc->validate(gc);
}
