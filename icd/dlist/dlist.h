// The display lists: their storage (blocks of op records), their names (a namespace that
// contexts may share), the list compiler and the list walk; and the descriptor a compiled array
// command keeps ahead of its copied elements, which the vertex arrays' copy support fills.
#pragma once

#include <cstdint>

#include "IcdTypes.h"
#include "vertex/vertex.h"

// ---- storage ------------------------------------------------------------------------------------
// A list is a chain of blocks from __glAlloc, each a link word and then op records: a 32-bit
// opcode followed by its payload, a whole number of words, record after record. A block's last
// 8 bytes beyond `usable` are kept for the jump op that chains the next block.
struct __GLListBlock {
    __GLListBlock* link; // the next block of the list, NULL in the last
};

inline constexpr GLuint __GL_LIST_BLOCK_BYTES = 4096;
// Room every compile procedure leaves behind it: the largest fixed op after an alignment op.
inline constexpr GLuint __GL_LIST_OP_RESERVE = 84;
inline constexpr GLuint __GL_LIST_JUMP_RESERVE = 8;

struct __GLDisplayList {
    GLuint name;   // first, as GL_LIST_INDEX reads it
    GLint used;    // op bytes written into the last block
    GLint usable;  // op bytes of the last block ops may fill (size - link - jump reserve)
    GLubyte* data; // the last block's first op byte
    __GLListBlock* firstBlock;
    __GLListBlock* lastBlock;
    __GLDisplayList* hashNext; // the next list of the same bucket
    // The textures the list made for glTexImage2D with the default texture bound: it owns them,
    // and freeing the list deletes them.
    GLuint* textures;
    GLuint textureCount;
};

// The housekeeping ops every list may hold.
inline constexpr GLuint __GL_OP_CALL_LIST = 0;
inline constexpr GLuint __GL_OP_CALL_LISTS = 1;
inline constexpr GLuint __GL_OP_BEGIN = 3;
inline constexpr GLuint __GL_OP_COLOR = 5;
inline constexpr GLuint __GL_OP_END = 7;
inline constexpr GLuint __GL_OP_ERROR = 169;
inline constexpr GLuint __GL_OP_NOP = 170;
inline constexpr GLuint __GL_OP_NORMAL_TEXCOORD = 171;
inline constexpr GLuint __GL_OP_BIND_LIST_TEXTURE = 172;
inline constexpr GLuint __GL_OP_JUMP = 173;
inline constexpr GLuint __GL_OP_END_OF_LIST = 174;
inline constexpr GLuint __GL_LIST_OPS = 179;

// A block for `request` op bytes beyond the link and the jump reserve: 4096 bytes, or request +
// 12 rounded up to whole pages. Sets `usable` to the block's size - 4; NULL (usable 0) when the
// size does not fit a list's 32-bit counts or the memory is not there.
__GLListBlock* __glAllocListBlock(std::uint64_t request, GLint* usable);
// The `n` bytes written at the write pointer become part of the list.
void __glTakeSpaceInList(__GLContext* gc, GLuint n);
// Makes room for `n` bytes at the write pointer, chaining a fresh block with a jump op when the
// current one is short. FALSE when no block could be had: the list then ended as glEndList ends
// it (stored, normal dispatch back) with GL_OUT_OF_MEMORY recorded, and nothing more may be
// written.
GLboolean __glEnsureSpaceInList(__GLContext* gc, std::uint64_t n);
// Appends op 169 with `error`: an argument error found while compiling, recorded by every run of
// the list.
void __glRecordListError(__GLContext* gc, GLenum error);
// Frees a list's blocks, its own textures (deleted from `gc` as glDeleteTextures deletes them)
// and the record.
void __glFreeDisplayList(__GLContext* gc, __GLDisplayList* list);

// ---- names --------------------------------------------------------------------------------------
inline constexpr GLuint __GL_LIST_BUCKETS = 1021;

// The used names, as sorted ranges with at least one unused name between two of them.
struct __GLListNameRange {
    __GLListNameRange* next;
    GLuint first;
    GLuint count; // at least 1
};

struct __GLDisplayListNamespace {
    __GLDisplayList** buckets; // 1021 chains by name modulo 1021; NULL until a list is stored
    __GLListNameRange* ranges; // NULL when no name is used
    GLint refCount;            // contexts using the namespace
};

__GLDisplayList* __glLookupDisplayList(__GLContext* gc, GLuint name);
GLboolean __glInsertDisplayList(__GLContext* gc, __GLDisplayList* list);
GLboolean __glDeleteDisplayList(__GLContext* gc, GLuint name);
// Adds one name to the used ranges; FALSE when a range node could not be had.
GLboolean __glMarkListNameUsed(__GLContext* gc, GLuint name);
// glEndList's storing step: the old list of the name freed, the new one inserted, the name
// used. GL_OUT_OF_MEMORY recorded (and the list freed) when it cannot be inserted.
void __glStoreDisplayList(__GLContext* gc, __GLDisplayList* list);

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
// Frees the list a context was compiling when it is deleted.
void __glDropCompilingList(__GLContext* gc);

// ---- compilation --------------------------------------------------------------------------------
// The compile instance of the procedure table, active between glNewList and glEndList.
extern const __GLProcTable __glListCompileProcs;
// The compile procedures __glCompileCallList .. __glCompilePointParameterfvEXT, in slot order.
extern const __GLFamilyTable<void (*)(), __GL_PROC_TABLE_SLOTS> __glListCompileFamily;
// The table glEndList gives back: the hardware copy while the context renders on the chip, the
// immediate table on the software path (the tables the way choice installs).
const __GLProcTable* __glListNormalProcs(const __GLContext* gc);
// Appends op 171 with what the list gave of the pending normal and texture coordinate.
void __glCompileNormalTexCoord(__GLContext* gc);

// ---- execution ----------------------------------------------------------------------------------
// The executors of ops 0..178 in opcode order, then NULL. Entries 29-40 are the generic vertex
// executors; the walk takes those from the executing context (listVertexExecProcs).
extern const __GLFamilyTable<__GLListExecProc, __GL_LIST_OPS> __glListExecFamily;
extern const std::array<__GLListExecProc, __GL_LIST_OPS + 1> __glListExecProcs;
void __glExecuteDisplayList(__GLContext* gc, GLuint name);
void __glCallListsByType(__GLContext* gc, GLsizei n, GLenum type, const GLvoid* lists);
// The bytes of n names of `type`; -GL_INVALID_VALUE for n < 0, -GL_INVALID_ENUM for a type that
// names no list.
std::int64_t __glCallListsDataSize(GLsizei n, GLenum type);
// The payload bytes of the op at `op` (after its opcode), read from its stored fields.
GLuint __glListOpPayloadBytes(const GLubyte* op);
// The op's name without its executor prefix ("Begin", "Vertex3fNormal3f").
const char* __glListOpName(GLuint op);

// Writes one line per op of the named list of the current context to `out` (opcode, name and
// payload fields); returns FALSE when the name has no list.
GLboolean __glDumpDisplayList(__GLContext* gc, GLuint name, void (*out)(const char* line));
// The environment variable that has glEndList write each list it stores to the debug output
// ("kvxicd: list N", then "kvxicd: " and each op's line).
inline constexpr const char* __glDumpListsVariable = "KVX_DUMP_LISTS";
void __glDumpStoredList(__GLContext* gc, GLuint name);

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
