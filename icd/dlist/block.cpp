// The storage of display lists: blocks of op records and the protocol by which the list compiler
// claims room in them. Every compile procedure writes its op at the write pointer, takes the
// bytes it wrote and then makes sure 84 more bytes are free, so that the next fixed op (with an
// alignment op before it) always fits without a check of its own; a longer op asks for its own
// room first. A block that runs short is chained to a fresh one by a jump op, for which the last
// 8 bytes of every block are kept. An open Begin/End run that a block procedure may still take
// moves whole into the fresh block (the jump takes its Begin op's place), so a run that fits one
// block never straddles two.
#include <cstring>

#include "dlist/dlist.h"
#include "dlist/payload.h"
#include "glstate/glstate.h"
#include "spine/spine.h"

namespace {

// The block size for a request: 4096 bytes, or request + link + jump reserve in whole pages.
std::uint64_t BlockBytes(std::uint64_t request) {
    const std::uint64_t needed = request + 4 + __GL_LIST_JUMP_RESERVE;
    if (needed <= __GL_LIST_BLOCK_BYTES) {
        return __GL_LIST_BLOCK_BYTES;
    }
    return (needed + __GL_LIST_BLOCK_BYTES - 1) / __GL_LIST_BLOCK_BYTES * __GL_LIST_BLOCK_BYTES;
}

void WriteWord(GLubyte* at, GLuint word) {
    std::memcpy(at, &word, sizeof(word));
}

} // namespace

__GLListBlock* __glAllocListBlock(std::uint64_t request, GLint* usable) {
    *usable = 0;
    const std::uint64_t bytes = BlockBytes(request);
    // A list counts its bytes in 32-bit signed words.
    if (bytes > 0x7FFFF000u) {
        return nullptr;
    }
    auto* block = static_cast<__GLListBlock*>(__glAlloc(SIZE_T(bytes)));
    if (block == nullptr) {
        return nullptr;
    }
    block->link = nullptr;
    *usable = GLint(bytes) - GLint(sizeof(__GLListBlock));
    return block;
}

void __glTakeSpaceInList(__GLContext* gc, GLuint n) {
    __GLDisplayList* list = gc->compilingList;
    // The jump reserve lies beyond `usable`; only the jump op may use it.
    if (std::uint64_t(list->used) + n > std::uint64_t(list->usable) + __GL_LIST_JUMP_RESERVE) {
        __glDebugAssert("__glTakeSpaceInList: too much space taken");
    }
    list->used += GLint(n);
    gc->listCompile.writePointer = list->data + list->used;
}

void __glFreeDisplayList(__GLContext* gc, __GLDisplayList* list) {
    __glDeleteListTextures(gc, list);
    __GLListBlock* block = list->firstBlock;
    while (block != nullptr) {
        __GLListBlock* next = block->link;
        __glFree(block);
        block = next;
    }
    __glFree(list);
}

// Out of memory while compiling: the list ends where it got to, as glEndList ends it but without
// the pending normal and texture coordinate, and every later command takes the normal dispatch.
static void EndListOutOfMemory(__GLContext* gc) {
    __GLListCompileState& cs = gc->listCompile;
    WriteWord(cs.writePointer, __GL_OP_END_OF_LIST); // in the jump reserve if need be
    __glTakeSpaceInList(gc, 4);
    __GLDisplayList* list = gc->compilingList;
    gc->compilingList = nullptr;
    cs.writePointer = nullptr;
    cs.beginOpen = GL_FALSE;
    gc->procs = __glListNormalProcs(gc);
    __glStoreDisplayList(gc, list);
    __glRecordError(gc, GL_OUT_OF_MEMORY);
}

GLboolean __glEnsureSpaceInList(__GLContext* gc, std::uint64_t n) {
    __GLDisplayList* list = gc->compilingList;
    __GLListCompileState& cs = gc->listCompile;
    if (std::int64_t(list->usable) - list->used >= std::int64_t(n)) {
        cs.writePointer = list->data + list->used;
        return GL_TRUE;
    }
    GLint usable = 0;
    __GLListBlock* block = __glAllocListBlock(n, &usable);
    if (block == nullptr) {
        EndListOutOfMemory(gc);
        return GL_FALSE;
    }
    GLubyte* first = reinterpret_cast<GLubyte*>(block + 1);
    // An open run that may still go to a block procedure moves whole to the fresh block, its
    // Begin op's place taking the jump, so that its vertex ops stay contiguous. Its ops are
    // Begin, colour and vertex ops only (a run with any other op has no layout): none is aligned
    // and none holds an address, so they read the same anywhere.
    GLubyte* runStart = cs.beginOpen ? reinterpret_cast<GLubyte*>(cs.countField) - 8 : nullptr;
    const std::uint64_t runBytes = std::uint64_t(cs.writePointer - runStart);
    const bool moveRun = cs.beginOpen && cs.formatCode != 0 && !cs.colorGiven &&
                         cs.vertexCount <= GLuint(__GL_BATCH_RECORDS) &&
                         runBytes + n <= std::uint64_t(usable) - __GL_LIST_JUMP_RESERVE;
    GLubyte* jumpAt = cs.writePointer;
    if (moveRun) {
        std::memcpy(first, runStart, std::size_t(runBytes));
        cs.countField = reinterpret_cast<GLuint*>(first + 8);
        jumpAt = runStart;
    } else if (cs.beginOpen) {
        cs.formatCode = 0; // the run's vertex ops are no longer contiguous
    }
    WriteWord(jumpAt, __GL_OP_JUMP);
    std::memcpy(jumpAt + 4, &first, sizeof(first));
    list->lastBlock->link = block;
    list->lastBlock = block;
    list->data = first;
    list->usable = usable - GLint(__GL_LIST_JUMP_RESERVE);
    list->used = 0;
    cs.writePointer = first;
    if (moveRun) {
        __glTakeSpaceInList(gc, GLuint(runBytes));
    }
    return GL_TRUE;
}

void __glRecordListError(__GLContext* gc, GLenum error) {
    __GLListCompileState& cs = gc->listCompile;
    if (cs.beginOpen) {
        cs.formatCode = 0;
    }
    WriteWord(cs.writePointer, __GL_OP_ERROR);
    WriteWord(cs.writePointer + 4, error);
    __glTakeSpaceInList(gc, 8);
    __glEnsureSpaceInList(gc, __GL_LIST_OP_RESERVE);
}
