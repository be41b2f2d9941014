// Named placeholders for the display lists: the list commands of the procedure table and the
// list services the state machine calls. Each does nothing until the display lists replace it;
// a context has no list namespace until then, so there is nothing to release.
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

void __glReleaseListNamespace(__GLContext*) {}
