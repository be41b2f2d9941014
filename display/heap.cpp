// The video-memory allocator. Two heaps: heap 0 over the off-screen frame buffer, heap 1 (DMA
// mode 1 only) over the bus-interface memory after its first 2 MB. The free blocks of a heap form
// a Cartesian tree: a binary search tree by address (left = lower addresses) that is also a
// max-heap by size, so the largest free block is the root and a best-fit descent never has to
// leave the path whose subtrees can still hold the request. Sizes and addresses are multiples of
// 2048. Tree nodes come from one node pool shared by both heaps.
//
// A free block that merges with no neighbour needs a new node. So that freeing never depends on
// the node pool being able to grow (a block that found no node would be lost until the next mode
// set), every allocation takes one node from the pool into its heap's reserve, and every valid
// free hands one back before it inserts its block: the pool always holds a node for the free.
#include "display.h"
#include "kvx/packets.h"
#include "kvx/registers.h"
#include "platform/hal/hal.h"

namespace kvxdisp {

namespace {

struct HeapNode {
    HeapNode* left;
    HeapNode* right;
    BYTE* address; // CPU address of the free block
    ULONG size;
};
static_assert(sizeof(HeapNode) == 16);

struct HeapState {
    HeapNode* root;
    HeapNode* reserve; // one node per live allocation, linked through `left`
    BYTE* low;         // managed range [low, high)
    BYTE* high;
    BYTE* cpuBase;
    ULONG deviceBase;
};

constexpr ULONG kNodesPerGrowth = 256;
// In DMA mode 1 the first 2 MB of the bus-interface memory hold the host-data and 2D command
// buffers.
constexpr ULONG kBusMemReserved = kvx::kHostDataBytes;

HeapState gHeaps[kHeapCount];
DblLinkList gNodePool;
bool gHeapsInitialised = false;

constexpr ULONG kGranuleMask = kHeapGranularity - 1;

ULONG_PTR Addr(const BYTE* p) {
    return reinterpret_cast<ULONG_PTR>(p);
}

void EnsureInitialised() {
    if (gHeapsInitialised)
        return;
    for (HeapState& heap : gHeaps)
        heap = HeapState{};
    DblLinkListInit(&gNodePool, sizeof(HeapNode), kNodesPerGrowth);
    gHeapsInitialised = true;
}

HeapNode* NewNode(BYTE* address, ULONG size) {
    auto* node = static_cast<HeapNode*>(DblLinkListAlloc(&gNodePool));
    if (node == nullptr)
        return nullptr;
    node->left = nullptr;
    node->right = nullptr;
    node->address = address;
    node->size = size;
    return node;
}

// Returns every node of a subtree to the pool, flattening it by rotations so no stack is needed.
void DestroyTree(HeapNode* node) {
    while (node != nullptr) {
        if (node->left != nullptr) {
            HeapNode* left = node->left;
            node->left = left->right;
            left->right = node;
            node = left;
        } else {
            HeapNode* right = node->right;
            DblLinkListFree(&gNodePool, node);
            node = right;
        }
    }
}

// Merges two subtrees, every address of `a` below every address of `b`, into one: the larger root
// (equal: the left one) takes the place and the merge continues down its inner spine.
HeapNode* Merge(HeapNode* a, HeapNode* b) {
    HeapNode* result = nullptr;
    HeapNode** link = &result;
    while (a != nullptr && b != nullptr) {
        if (a->size >= b->size) {
            *link = a;
            link = &a->right;
            a = a->right;
        } else {
            *link = b;
            link = &b->left;
            b = b->left;
        }
    }
    *link = (a != nullptr) ? a : b;
    return result;
}

// Deletes the node at *link, merging its subtrees into its place.
void DeleteAt(HeapNode** link) {
    HeapNode* node = *link;
    *link = Merge(node->left, node->right);
    DblLinkListFree(&gNodePool, node);
}

// Splits a subtree by address into the nodes below `address` and the rest.
void Split(HeapNode* tree, const BYTE* address, HeapNode** below, HeapNode** above) {
    HeapNode** l = below;
    HeapNode** r = above;
    while (tree != nullptr) {
        if (tree->address < address) {
            *l = tree;
            l = &tree->right;
            tree = tree->right;
        } else {
            *r = tree;
            r = &tree->left;
            tree = tree->left;
        }
    }
    *l = nullptr;
    *r = nullptr;
}

// Restores the heap order below a node that shrank: while a child is larger, rotate the larger
// child (equal children: the left) up into the node's place.
void Sink(HeapNode** link) {
    for (;;) {
        HeapNode* node = *link;
        HeapNode* l = node->left;
        HeapNode* r = node->right;
        HeapNode* larger = l;
        if (r != nullptr && (l == nullptr || r->size > l->size))
            larger = r;
        if (larger == nullptr || larger->size <= node->size)
            return;
        if (larger == l) {
            node->left = l->right;
            l->right = node;
            *link = l;
            link = &l->right;
        } else {
            node->right = r->left;
            r->left = node;
            *link = r;
            link = &r->left;
        }
    }
}

// The reserve: a node for each live allocation.
void PushReserve(HeapState& heap, HeapNode* node) {
    node->left = heap.reserve;
    heap.reserve = node;
}

// Gives one reserved node back to the pool (a free is about to need it); none when the heap has
// no reserve, as after a re-creation that forgot its allocations.
void ReleaseOneReserved(HeapState& heap) {
    if (HeapNode* node = heap.reserve) {
        heap.reserve = node->left;
        DblLinkListFree(&gNodePool, node);
    }
}

void ReleaseReserve(HeapState& heap) {
    while (heap.reserve != nullptr)
        ReleaseOneReserved(heap);
}

// Inserts a free block: descend while the nodes are at least as large, then the new node takes
// the place and the displaced subtree is split by address under it.
void InsertBlock(HeapState& heap, BYTE* address, ULONG size) {
    HeapNode** link = &heap.root;
    while (*link != nullptr && (*link)->size >= size)
        link = (address < (*link)->address) ? &(*link)->left : &(*link)->right;
    HeapNode* node = NewNode(address, size);
    if (node == nullptr)
        return; // only when the heap is created and the pool cannot grow: the heap stays empty
    Split(*link, address, &node->left, &node->right);
    *link = node;
}

void FreeBlock(HeapState& heap, BYTE* address, ULONG size) {
    // The end is computed in 64 bits: a size that wraps the address space is outside the heap.
    if (address < heap.low || address > heap.high || size == 0 ||
        static_cast<ULONGLONG>(Addr(address)) + size > Addr(heap.high))
        return;
    BYTE* end = address + size;

    // A block that overlaps a free one is refused before the tree changes. The search path of the
    // start address passes both neighbours of the block, so it meets any overlapping block.
    for (HeapNode* node = heap.root; node != nullptr;) {
        BYTE* nodeEnd = node->address + node->size;
        if (node->address < end && address < nodeEnd) {
            if (address >= node->address && end <= nodeEnd)
                DisplayDebugPrint("", "free: blocks %#x was already freed\n",
                                  static_cast<ULONG>(Addr(address)));
            else
                DisplayDebugPrint("", "free: blocks %#x, %#x overlap\n",
                                  static_cast<ULONG>(Addr(address)),
                                  static_cast<ULONG>(Addr(node->address)));
            return;
        }
        node = (address < node->address) ? node->left : node->right;
    }

    // The block is valid: the node its allocation reserved goes back to the pool for it.
    ReleaseOneReserved(heap);

    // Merge with the free neighbours met on the way down.
    HeapNode** link = &heap.root;
    while (*link != nullptr) {
        HeapNode* node = *link;
        if (node->address + node->size == address) {
            address = node->address;
            size += node->size;
            DeleteAt(link);
        } else if (node->address == end) {
            size += node->size;
            end = address + size;
            DeleteAt(link);
        } else {
            link = (address < node->address) ? &node->left : &node->right;
        }
    }
    InsertBlock(heap, address, size);
}

void InOrder(const HeapNode* node, VideoHeapBlock* blocks, ULONG max, ULONG* count) {
    // Trees stay shallow for the block counts the driver makes; recursion is fine here.
    if (node == nullptr)
        return;
    InOrder(node->left, blocks, max, count);
    if (*count < max)
        blocks[*count] = VideoHeapBlock{node->address, node->size};
    *count += 1;
    InOrder(node->right, blocks, max, count);
}

bool CheckSubtree(const HeapState& heap, const HeapNode* node, const BYTE* lo, const BYTE* hi,
                  ULONG maxSize) {
    if (node == nullptr)
        return true;
    if ((Addr(node->address) & kGranuleMask) != 0 || (node->size & kGranuleMask) != 0 ||
        node->size == 0 || node->size > maxSize)
        return false;
    const ULONGLONG end = static_cast<ULONGLONG>(Addr(node->address)) + node->size;
    if (node->address < lo || end > Addr(hi))
        return false;
    if (node->address < heap.low || end > Addr(heap.high))
        return false;
    return CheckSubtree(heap, node->left, lo, node->address, node->size) &&
           CheckSubtree(heap, node->right, node->address + node->size, hi, node->size);
}

} // namespace

void VideoHeapCreate(ULONG iHeap, BYTE* pjStart, BYTE* pjCpuBase, ULONG ulDeviceBase,
                     ULONG cjSize) {
    EnsureInitialised();
    if (iHeap >= kHeapCount)
        return;
    HeapState& heap = gHeaps[iHeap];
    heap.cpuBase = pjCpuBase;
    heap.deviceBase = ulDeviceBase;
    DestroyTree(heap.root);
    ReleaseReserve(heap);
    heap.root = nullptr;
    heap.low = nullptr;
    heap.high = nullptr;

    const ULONG_PTR start = Addr(pjStart);
    const ULONG_PTR aligned = (start + kGranuleMask) & ~static_cast<ULONG_PTR>(kGranuleMask);
    if (aligned == 0 || aligned < start)
        return;
    ULONG size = (cjSize > aligned - start) ? cjSize - static_cast<ULONG>(aligned - start) : 0;
    size &= ~kGranuleMask;
    if (static_cast<ULONGLONG>(aligned) + size > 0xFFFFFFFFull)
        size =
            static_cast<ULONG>((0x100000000ull - aligned) & ~static_cast<ULONGLONG>(kGranuleMask));
    heap.low = reinterpret_cast<BYTE*>(aligned);
    heap.high = heap.low + size;
    if (size != 0)
        FreeBlock(heap, heap.low, size);
}

void VideoHeapInit(PDEV* ppdev) {
    // Tiled regions of an earlier mode would describe memory the new heaps hand out again.
    if (ppdev->pulTileRegisters != nullptr) {
        for (ULONG i = 0; i < kvx::kTileRegisterCount; ++i)
            WRITE_REGISTER_ULONG(ppdev->pulTileRegisters + i, 0);
    }

    // Heap 0 starts after the screen, the pointer image (1024 bytes) and the 64 KB of pattern
    // slots, rounded up to 2048. It ends 2048 bytes before the end of video memory.
    const ULONGLONG startOffset =
        (static_cast<ULONGLONG>(ppdev->cjScreenAndCursor) + kvx::kPatternAreaBytes + kGranuleMask) &
        ~ULONGLONG{kGranuleMask};
    const ULONGLONG endOffset =
        ppdev->cjVideoMemory > kHeapGranularity ? ppdev->cjVideoMemory - kHeapGranularity : 0;
    const ULONG size = endOffset > startOffset ? static_cast<ULONG>(endOffset - startOffset) : 0;
    VideoHeapCreate(0, ppdev->pjScreen + (size ? startOffset : 0), ppdev->pjScreen, 0, size);

    if (ppdev->ulDmaMode == 1) {
        const kvx::MiniportSharedBlock* block = ppdev->pShared;
        if (block->pjBusMem != 0 && block->cjBusMem > kBusMemReserved) {
            BYTE* base = PointerOf<BYTE>(block->pjBusMem) + kBusMemReserved;
            VideoHeapCreate(1, base, base, block->ulBusMemDevice + kBusMemReserved,
                            block->cjBusMem - kBusMemReserved);
        } else {
            VideoHeapCreate(1, nullptr, nullptr, 0, 0);
        }
    }
}

BYTE* VideoHeapAlloc(VideoHeapRequest* request, ULONG* pulDeviceOffset) {
    EnsureInitialised();
    const ULONGLONG wanted =
        (static_cast<ULONGLONG>(request->cjSize) + kGranuleMask) & ~ULONGLONG{kGranuleMask};
    const ULONG size = static_cast<ULONG>(wanted < kHeapGranularity ? kHeapGranularity : wanted);
    HeapState* heap = request->iHeap < kHeapCount ? &gHeaps[request->iHeap] : nullptr;

    // The node this allocation reserves for its free; no node, no allocation.
    HeapNode* reserved = nullptr;
    if (heap != nullptr && wanted <= 0xFFFFFFFFull && heap->root != nullptr &&
        heap->root->size >= size)
        reserved = static_cast<HeapNode*>(DblLinkListAlloc(&gNodePool));
    if (reserved == nullptr) {
        request->pjAddress = nullptr;
        request->cjSize = 0;
        if (pulDeviceOffset != nullptr)
            *pulDeviceOffset = 0;
        return nullptr;
    }
    PushReserve(*heap, reserved);

    // Best fit: go to a child that can hold the request (both: the smaller, equal: the left);
    // stop at the node none of whose children can.
    HeapNode** link = &heap->root;
    for (;;) {
        HeapNode* node = *link;
        const bool leftFits = node->left != nullptr && node->left->size >= size;
        const bool rightFits = node->right != nullptr && node->right->size >= size;
        if (!leftFits && !rightFits)
            break;
        if (leftFits && (!rightFits || node->left->size <= node->right->size))
            link = &node->left;
        else
            link = &node->right;
    }

    HeapNode* node = *link;
    BYTE* address = node->address;
    if (node->size - size >= kHeapGranularity) {
        node->address += size;
        node->size -= size;
        Sink(link);
        request->cjSize = size;
    } else {
        request->cjSize = node->size;
        DeleteAt(link);
    }
    request->pjAddress = address;
    if (pulDeviceOffset != nullptr)
        *pulDeviceOffset =
            static_cast<ULONG>(Addr(address) - Addr(heap->cpuBase)) + heap->deviceBase;
    return address;
}

void VideoHeapFree(VideoHeapRequest* request) {
    EnsureInitialised();
    if (request->iHeap < kHeapCount && request->pjAddress != nullptr)
        FreeBlock(gHeaps[request->iHeap], request->pjAddress, request->cjSize);
    request->pjAddress = nullptr;
    request->cjSize = 0;
}

void VideoHeapRelease() {
    if (!gHeapsInitialised)
        return;
    for (HeapState& heap : gHeaps) {
        DestroyTree(heap.root);
        ReleaseReserve(heap);
        heap = HeapState{};
    }
    DblLinkListDestroy(&gNodePool);
}

ULONG VideoHeapFreeBlocks(ULONG iHeap, VideoHeapBlock* blocks, ULONG max) {
    EnsureInitialised();
    ULONG count = 0;
    if (iHeap < kHeapCount)
        InOrder(gHeaps[iHeap].root, blocks, max, &count);
    return count;
}

BOOL VideoHeapCheck(ULONG iHeap) {
    EnsureInitialised();
    if (iHeap >= kHeapCount)
        return FALSE;
    const HeapState& heap = gHeaps[iHeap];
    return CheckSubtree(heap, heap.root, heap.low, heap.high, 0xFFFFFFFFu) ? TRUE : FALSE;
}

VideoHeapBlock VideoHeapRoot(ULONG iHeap) {
    EnsureInitialised();
    if (iHeap >= kHeapCount || gHeaps[iHeap].root == nullptr)
        return VideoHeapBlock{nullptr, 0};
    return VideoHeapBlock{gHeaps[iHeap].root->address, gHeaps[iHeap].root->size};
}

} // namespace kvxdisp
