// The error model every GL command shares: one pending error per context, the first one kept
// until glGetError reads it, and the context's error hook called on every error.
#include "glstate/glstate.h"
#include "spine/spine.h"

void __glRecordError(__GLContext* gc, GLenum error) {
    if (gc->pendingError == GL_NO_ERROR) {
        gc->pendingError = error;
    }
    gc->errorHook(gc, error);
}

GLenum __glImmGetError() {
    __GLContext* gc = __glGetCurrentContext();
    if (__glInBeginEnd(gc)) {
        // Kept only when nothing was pending; the pending code stays for after glEnd.
        __glRecordError(gc, GL_INVALID_OPERATION);
        return GL_NO_ERROR;
    }
    const GLenum error = gc->pendingError;
    gc->pendingError = GL_NO_ERROR;
    return error;
}
