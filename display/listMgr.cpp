// Node pools with intrusive doubly linked lists. One DblLinkList record is both a pool of
// fixed-size nodes (growing a block of cGrow nodes at a time from the kernel pool) and one list of
// nodes taken from it. A node is the payload followed by its DblLink; node pointers point at the
// payload, so callers see their record directly.
#include <cstdint>

#include "display.h"

namespace kvxdisp {

namespace {

constexpr char kPrefix[] = "DblLinkList: ";

DblLink* LinkOf(const DblLinkList* pool, const void* node) {
    return reinterpret_cast<DblLink*>(const_cast<BYTE*>(static_cast<const BYTE*>(node)) +
                                      pool->cjPayload);
}

// Allocates one growth block and pushes its nodes onto the free list in order, so the last node
// of the block ends at the head. The first node carries the allocation-root mark: freeing the
// pool frees the block through it.
void Grow(DblLinkList* pool) {
    const ULONGLONG cjNode = static_cast<ULONGLONG>(pool->cjPayload) + sizeof(DblLink);
    const ULONGLONG cjBlock = cjNode * pool->cGrow;
    BYTE* block = nullptr;
    if (pool->cGrow != 0 && cjBlock <= 0xFFFFFFFFull)
        block = static_cast<BYTE*>(
            EngAllocMem(FL_ZERO_MEMORY, static_cast<ULONG>(cjBlock), kTagNodePool));
    if (block == nullptr) {
        DisplayDebugPrint(kPrefix, "Growing Free List - FAILED");
        return;
    }
    for (ULONG i = 0; i < pool->cGrow; ++i) {
        void* node = block + i * cjNode;
        DblLink* link = LinkOf(pool, node);
        link->flags = (i == 0) ? kDblLinkAllocationRoot : 0;
        link->pPrev = nullptr;
        link->pNext = pool->pFree;
        pool->pFree = node;
    }
}

} // namespace

void DblLinkListInit(DblLinkList* pool, ULONG cjPayload, ULONG cGrow) {
    // The link that follows the payload holds pointers: keep it 4-byte aligned.
    pool->cjPayload = (cjPayload + 3) & ~3u;
    pool->cList = 0;
    pool->cInUse = 0;
    pool->cGrow = cGrow;
    pool->pHead = nullptr;
    pool->pTail = nullptr;
    pool->pFree = nullptr;
}

void* DblLinkListAlloc(DblLinkList* pool) {
    if (pool->pFree == nullptr)
        Grow(pool);
    void* node = pool->pFree;
    if (node == nullptr)
        return nullptr;
    DblLink* link = LinkOf(pool, node);
    pool->pFree = link->pNext;
    link->pNext = nullptr;
    link->pPrev = nullptr;
    pool->cInUse += 1;
    return node;
}

void DblLinkListFree(DblLinkList* pool, void* node) {
    DblLink* link = LinkOf(pool, node);
    link->pPrev = nullptr;
    link->pNext = pool->pFree;
    pool->pFree = node;
    pool->cInUse -= 1;
}

void DblLinkListInsertAfter(DblLinkList* list, void* node, void* after) {
    DblLink* link = LinkOf(list, node);
    if (after == nullptr) {
        link->pPrev = nullptr;
        link->pNext = list->pHead;
        if (list->pHead != nullptr)
            LinkOf(list, list->pHead)->pPrev = node;
        else
            list->pTail = node;
        list->pHead = node;
    } else {
        DblLink* afterLink = LinkOf(list, after);
        link->pPrev = after;
        link->pNext = afterLink->pNext;
        if (afterLink->pNext != nullptr)
            LinkOf(list, afterLink->pNext)->pPrev = node;
        else
            list->pTail = node;
        afterLink->pNext = node;
    }
    list->cList += 1;
}

void DblLinkListUnlink(DblLinkList* list, void* node) {
    DblLink* link = LinkOf(list, node);
    if (link->pPrev != nullptr)
        LinkOf(list, link->pPrev)->pNext = link->pNext;
    else
        list->pHead = link->pNext;
    if (link->pNext != nullptr)
        LinkOf(list, link->pNext)->pPrev = link->pPrev;
    else
        list->pTail = link->pPrev;
    link->pNext = nullptr;
    link->pPrev = nullptr;
    list->cList -= 1;
}

void DblLinkListMoveToTail(DblLinkList* list, void* node) {
    if (list->pTail == node)
        return;
    DblLinkListUnlink(list, node);
    DblLinkListInsertAfter(list, node, list->pTail);
}

void* DblLinkListNext(const DblLinkList* list, const void* node) {
    return LinkOf(list, node)->pNext;
}

void* DblLinkListPrev(const DblLinkList* list, const void* node) {
    return LinkOf(list, node)->pPrev;
}

ULONG DblLinkListDestroy(DblLinkList* pool) {
    if (pool->cInUse != 0)
        return 1;
    if (pool->pFree == nullptr)
        return 0;

    // Move every allocation root to the front of the free list; the other nodes live inside the
    // roots' blocks and go with them.
    void* roots = nullptr;
    void* rootsTail = nullptr;
    ULONG cRoots = 0;
    void** prevNext = &pool->pFree;
    for (void* node = pool->pFree; node != nullptr;) {
        DblLink* link = LinkOf(pool, node);
        void* next = link->pNext;
        if (link->flags & kDblLinkAllocationRoot) {
            *prevNext = next;
            link->pNext = nullptr;
            if (rootsTail != nullptr)
                LinkOf(pool, rootsTail)->pNext = node;
            else
                roots = node;
            rootsTail = node;
            ++cRoots;
        } else {
            prevNext = &link->pNext;
        }
        node = next;
    }
    if (rootsTail != nullptr) {
        LinkOf(pool, rootsTail)->pNext = pool->pFree;
        pool->pFree = roots;
    }

    void* node = pool->pFree;
    for (ULONG i = 0; i < cRoots && node != nullptr; ++i) {
        DblLink* link = LinkOf(pool, node);
        void* next = link->pNext;
        if (link->flags & kDblLinkAllocationRoot) {
            DisplayDebugPrint(kPrefix, "Freeing Allocation Root\n");
            EngFreeMem(node);
        } else {
            DisplayDebugPrint(kPrefix, "Error! Trying to free invalid Allocation Root\n");
        }
        node = next;
    }
    pool->pFree = nullptr;
    pool->pHead = nullptr;
    pool->pTail = nullptr;
    pool->cList = 0;
    return 0;
}

ULONG DblLinkListDestroyIfIdle(DblLinkList* pool) {
    return DblLinkListDestroy(pool);
}

} // namespace kvxdisp
