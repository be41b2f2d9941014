// The display lists' services that the state machine calls: the list-state defaults and the
// release of a context's list namespace (named placeholders until the display lists are built),
// and the descriptor a compiled array command keeps ahead of its copied elements, which the
// vertex arrays' copy support fills.
#pragma once

#include "IcdTypes.h"
#include "vertex/vertex.h"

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

// ---- the executors of the vertex ops 29-40 ------------------------------------------------------
// Each context replays its lists' vertex ops through the twelve executors its vertex picker chose
// (listVertexExecProcs): the generic ones on the software path, else those of its lighting, fog
// and texturing state, the one-light ones of ops 34 and 36, or the clip-plane ones. Op 29 + i
// carries 2 + i / 4 coordinates, a normal when bit 0 of i is set and a texture coordinate when
// bit 1 is.
constexpr GLuint __glListVertexOpBytes(int i) {
    return 4 * GLuint(2 + i / 4 + ((i & 1) != 0 ? 3 : 0) + ((i & 2) != 0 ? 4 : 0));
}
#define KVX_GL_LIST_VERTEX_OP_NAMES(Prefix, Word)                                                  \
    Prefix "Vertex2f" Word, Prefix "Vertex2fNormal3f" Word, Prefix "Vertex2fTexCoord4f" Word,      \
        Prefix "Vertex2fNormal3fTexCoord4f" Word, Prefix "Vertex3f" Word,                          \
        Prefix "Vertex3fNormal3f" Word, Prefix "Vertex3fTexCoord4f" Word,                          \
        Prefix "Vertex3fNormal3fTexCoord4f" Word, Prefix "Vertex4f" Word,                          \
        Prefix "Vertex4fNormal3f" Word, Prefix "Vertex4fTexCoord4f" Word,                          \
        Prefix "Vertex4fNormal3fTexCoord4f" Word

// The generic executors __glExecVertex2f .. __glExecVertex4fNormal3fTexCoord4f, in op order.
extern const __GLFamilyTable<__GLListExecProc, __GL_LIST_VERTEX_OPS> __glExecVertexProcs;
// The hardware executors, entry 12 x state + op (state: __glHwVertexStateIndex), named
// __glHwExec<op><state word>.
extern const __GLFamilyTable<__GLListExecProc, __GL_HW_VERTEX_STATES * __GL_LIST_VERTEX_OPS>
    __glHwExecVertexProcs;
// The executors used while a clip plane is enabled, in op order.
extern const __GLFamilyTable<__GLListExecProc, __GL_LIST_VERTEX_OPS> __glHwExecVertexClipProcs;
// The one-light executors of ops 34 and 36.
const GLubyte* __glHwExecVertex3fNormal3fLitOneLight(const GLubyte* payload);
const GLubyte* __glHwExecVertex3fNormal3fLitOneLightTwoSide(const GLubyte* payload);
const GLubyte* __glHwExecVertex3fNormal3fLitTexGenEyeOneLight(const GLubyte* payload);
const GLubyte* __glHwExecVertex3fNormal3fLitTexGenEyeOneLightTwoSide(const GLubyte* payload);
const GLubyte* __glHwExecVertex3fNormal3fLitTexOneLight(const GLubyte* payload);
const GLubyte* __glHwExecVertex3fNormal3fLitTexOneLightTwoSide(const GLubyte* payload);
const GLubyte* __glHwExecVertex3fNormal3fTexCoord4fLitTexOneLight(const GLubyte* payload);
const GLubyte* __glHwExecVertex3fNormal3fTexCoord4fLitTexOneLightTwoSide(const GLubyte* payload);
// The whole-block procedures of a list's Begin op, by format code 1 (Vertex3f ops), 2 (with a
// normal) and 3 (with a normal and a texture coordinate).
GLuint __glHwExecBlockVertex3f(const GLubyte* firstOp, GLuint count);
GLuint __glHwExecBlockVertex3fNormal3fLitOneLight(const GLubyte* firstOp, GLuint count);
GLuint __glHwExecBlockVertex3fNormal3fLitOneLightTwoSide(const GLubyte* firstOp, GLuint count);
GLuint __glHwExecBlockVertex3fNormal3fLitTexGenEyeOneLight(const GLubyte* firstOp, GLuint count);
GLuint __glHwExecBlockVertex3fNormal3fLitTexGenEyeOneLightTwoSide(const GLubyte* firstOp,
                                                                  GLuint count);
GLuint __glHwExecBlockVertex3fNormal3fTexCoord4fLitTexOneLight(const GLubyte* firstOp,
                                                               GLuint count);
GLuint __glHwExecBlockVertex3fNormal3fTexCoord4fLitTexOneLightTwoSide(const GLubyte* firstOp,
                                                                      GLuint count);
