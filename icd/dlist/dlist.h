// The display lists' services that the state machine calls: the list-state defaults and the
// release of a context's list namespace (named placeholders until the display lists are built),
// and the descriptor a compiled array command keeps ahead of its copied elements, which the
// vertex arrays' copy support fills.
#pragma once

#include "IcdTypes.h"

// The list-management commands the client entries call directly.
void __glImmNewList(GLuint list, GLenum mode);
void __glImmEndList();
void __glImmDeleteLists(GLuint list, GLsizei range);
GLuint __glImmGenLists(GLsizei range);
GLboolean __glImmIsList(GLuint list);
// The namespace of a new context (reference count 1), another context's namespace with one more
// reference (DrvShareLists), and whether a namespace may be replaced by a shared one: it is the
// context's alone and has never held a list.
__GLDisplayListNamespace* __glNewListNamespace(__GLContext* gc);
__GLDisplayListNamespace* __glReferenceListNamespace(__GLContext* source);
GLboolean __glListNamespaceReplaceable(__GLContext* gc);

// Sets listBase to 0 and clears the namespace, the list being compiled and the write cursor.
void __glInitDisplayListState(__GLContext* gc);
// Lowers the namespace's reference count and frees it at 0; a context without one is left alone.
void __glReleaseListNamespace(__GLContext* gc);

// What a compiled glArrayElement, glDrawArrays or glDrawElements stores ahead of its copied array
// data. Per array, in the order vertex, normal, colour, colour index, texture coordinate, edge
// flag: whether it was enabled, its element size rounded up to a multiple of 8 bytes, the bytes
// copied and the fetch procedure that reads an element back.
struct __GLArrayCopyInfo {
    GLuint mode;
    GLuint first;
    GLuint count;
    GLboolean arrayFlags[6];
    GLuint elementSizes[6];
    GLuint totalSizes[6];
    __GLArrayFetchProc fetchProcs[6];
};
