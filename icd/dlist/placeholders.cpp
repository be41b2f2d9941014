// Named placeholders for the display lists: the list commands of the procedure table and of the
// client entries, and the list services the state machine and context life call. Each does nothing
// until the display lists replace it; a context has no list namespace until then, so there is
// nothing to release.
#include "dlist/dlist.h"
#include "spine/immediate.h"

void __glImmCallList(GLuint) {}
void __glImmCallLists(GLsizei, GLenum, const GLvoid*) {}
void __glImmListBase(GLuint) {}

// The zeroed context already has list base 0, no namespace and no list being compiled; the
// display lists add the write cursor.
void __glInitDisplayListState(__GLContext* gc) {
    gc->listBase = 0;
    gc->listNamespace = nullptr;
    gc->compilingList = nullptr;
}

void __glReleaseListNamespace(__GLContext* gc) {
    gc->listNamespace = nullptr;
}

// Placeholders until the display lists land: no list is ever made, so every name is free and a
// context's namespace (none yet) can always be shared.
void __glImmNewList(GLuint, GLenum) {}
void __glImmEndList() {}
void __glImmDeleteLists(GLuint, GLsizei) {}
GLuint __glImmGenLists(GLsizei) {
    return 0;
}
GLboolean __glImmIsList(GLuint) {
    return GL_FALSE;
}
__GLDisplayListNamespace* __glNewListNamespace(__GLContext*) {
    return nullptr;
}
__GLDisplayListNamespace* __glReferenceListNamespace(__GLContext* source) {
    return source->listNamespace;
}
GLboolean __glListNamespaceReplaceable(__GLContext*) {
    return GL_TRUE;
}
