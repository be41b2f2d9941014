// The driver's allocator: every block is a committed, read-write, page-granular virtual
// allocation, zero-filled by the system. The driver takes all its memory from here (contexts,
// hardware contexts, drawables, buffers, textures, lists), so every block starts as zeros.
#include <cstring>

#include "spine/spine.h"

void* __glAlloc(SIZE_T size) {
    if (size == 0) {
        return nullptr;
    }
    return VirtualAlloc(nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
}

void* __glCalloc(SIZE_T count, SIZE_T size) {
    if (count == 0 || size == 0) {
        return nullptr;
    }
    // A product that wraps would hand out a block smaller than the caller indexes.
    if (count > SIZE_T(-1) / size) {
        return nullptr;
    }
    // The system's pages come zero-filled, so the block needs no clearing of its own.
    return __glAlloc(count * size);
}

void __glFree(void* block) {
    if (block != nullptr) {
        VirtualFree(block, 0, MEM_RELEASE);
    }
}

void* __glRealloc(void* block, SIZE_T oldSize, SIZE_T newSize) {
    if (block != nullptr && oldSize == 0) {
        return nullptr;
    }
    if (newSize == 0) {
        __glFree(block);
        return nullptr;
    }
    void* fresh = __glAlloc(newSize);
    if (fresh == nullptr) {
        return nullptr; // the old block stays the caller's
    }
    if (block != nullptr) {
        std::memcpy(fresh, block, oldSize < newSize ? oldSize : newSize);
        __glFree(block);
    }
    return fresh;
}

void __glDebugWarning(const char*) {}

void __glDebugAssert(const char*) {}
