// Named placeholders for the hardware line clippers, until they land: each draws the segment as
// given. Their table (__glHwLineClipProcs, pick.cpp) is final; the clippers replace these bodies.
#include "vertex/vertex.h"

GLboolean __glHwClipLine(__GLContext*, __GLVertex*, __GLVertex*, GLuint) {
    return GL_TRUE;
}
GLboolean __glHwClipLineFog(__GLContext*, __GLVertex*, __GLVertex*, GLuint) {
    return GL_TRUE;
}
GLboolean __glHwClipLineUser(__GLContext*, __GLVertex*, __GLVertex*, GLuint) {
    return GL_TRUE;
}
GLboolean __glHwClipLineUserFog(__GLContext*, __GLVertex*, __GLVertex*, GLuint) {
    return GL_TRUE;
}
