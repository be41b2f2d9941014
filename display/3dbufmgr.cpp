// The 3D layer's DMA buffers and the 3D queue. Eight buffers, each mapped into every client, move
// between the driver and the windows: request hands one out, dispatch takes it back full, queues
// its unsubmitted part and hands out a fresh one, release gives it back unused. The 3D queue is
// one chain of buffer parts: each part closed by a fence store of its buffer's fence and a link to
// the next part, the last one padded to whole qwords; the chain goes to the 3D ring as one entry
// at a kick. The driver puts its own commands on the queue through one buffer of its own
// (ZnlReserveDwords).
//
// A chain holds words the clients wrote, and the chip runs a chain's parts as one stream: a
// client's last command could take the words behind it as its operands, and any command the chip
// refuses ends the whole entry. So what the driver's waits depend on (the ring-completion store,
// a flush and the fence store of the chain's last buffer) is an entry of its own behind every
// chain, in memory no client maps (one of 16 fence entries, used in turn): whatever a chain does,
// the chip reaches it, and every wait on the chain ends.
//
// DMA mode 1: the bus-interface block feeds the chip and expands fan and strip packets on the
// way, so a part's stream is announced with its expansion allowance, each link is the chip's link
// to the output stream plus the block's link to the next part, and the block keeps every part's
// last qword (two NOPs behind the final trailer).
//
// A dispatch trusts nothing of its record: the used bytes must lie between the state block and
// the buffer's usable end, the expansion allowance must fit the room the client kept for it, and
// the texture list (count within its capacity, every register block inside the dispatched part
// in order, every flag word writable) is checked whole before anything is patched or split.
#include <algorithm>
#include <cstring>

#include "escape.h"
#include "fence.h"
#include "kvx/miniport.h"
#include "kvx/packets.h"
#include "platform/hal/hal.h"
#include "znl3d.h"

namespace kvxdisp {

namespace {

// Each buffer is allocated whole 64 KB units large, so that the view a client gets of it (whole
// units) shows nothing but the buffer.
constexpr ULONG kDmaAllocBytes = (kvx::kDmaBufferBytes + kvx::kClientViewGranularity - 1) /
                                 kvx::kClientViewGranularity * kvx::kClientViewGranularity;

// The 3D ring takes parts at once while fewer than six entries are outstanding (counts go up by
// 2 per entry).
constexpr ULONG kKickBelow = 12;

// Dwords of the close step before the link slot (flush, fence store); link slots of 2 dwords, 4 in
// DMA mode 1.
constexpr ULONG kCloseDwords = 4;

// The fence entries: 16 of 16 dwords in one page. A ring holds at most 8 entries, so the entry
// written at a kick was used 16 kicks ago and has run.
constexpr ULONG kFenceEntryCount = 16;
constexpr ULONG kFenceEntryBytes = 64;
constexpr ULONG kFenceEntriesBytes = kFenceEntryCount * kFenceEntryBytes;
static_assert(kFenceEntriesBytes <= kvx::kAgpPageBytes);

ZnlDmaBuffer* Buffer(void* node) {
    return static_cast<ZnlDmaBuffer*>(node);
}

ULONG Dwords(const BYTE* from, const BYTE* to) {
    return static_cast<ULONG>(to - from) / 4;
}

ULONG DeviceOf(const ZnlDmaBuffer* b, const BYTE* p) {
    return b->deviceAddress + static_cast<ULONG>(p - b->cpuAddress);
}

// The handle of a buffer is its record's address; only a buffer handed out to a window of the
// client counts.
ZnlDmaBuffer* FindHandedOut(PDEV* ppdev, ULONG handle, const ZnlClient* client) {
    if (handle == 0)
        return nullptr;
    for (void* node = ppdev->dmaBusyList.pHead; node != nullptr;
         node = DblLinkListNext(&ppdev->dmaBusyList, node)) {
        if (AddressOf(node) != handle)
            continue;
        ZnlDmaBuffer* b = Buffer(node);
        return b->ownerWindow != nullptr && b->ownerClient == client ? b : nullptr;
    }
    return nullptr;
}

void MoveToFree(PDEV* ppdev, ZnlDmaBuffer* b, BOOL atHead) {
    DblLinkListUnlink(&ppdev->dmaBusyList, b);
    DblLinkListInsertAfter(&ppdev->dmaFreeList, b, atHead ? nullptr : ppdev->dmaFreeList.pTail);
}

// A buffer given back unused: reused first, without waiting for a fence.
void GiveBackUnused(PDEV* ppdev, ZnlDmaBuffer* b) {
    b->fence = 0;
    b->ownerWindow = nullptr;
    b->ownerClient = nullptr;
    MoveToFree(ppdev, b, TRUE);
}

// The head of the free list once the chip is done with it, moved to the busy list and reset.
ZnlDmaBuffer* TakeFreeBuffer(PDEV* ppdev) {
    ZnlDmaBuffer* b = Buffer(ppdev->dmaFreeList.pHead);
    if (b == nullptr)
        return nullptr;
    while (ppdev->pShared->ul3DFenceCompleted.Load() < b->fence) {
        ZnlKickQueue(ppdev);
        PlatformPause();
    }
    DblLinkListUnlink(&ppdev->dmaFreeList, b);
    DblLinkListInsertAfter(&ppdev->dmaBusyList, b, ppdev->dmaBusyList.pTail);
    b->writePointer = b->cpuAddress;
    b->partStart = b->cpuAddress;
    b->expansionDwords = 0;
    b->ownerWindow = nullptr;
    b->ownerClient = nullptr;
    return b;
}

// Hands a free buffer to the window for the client and fills the reply; 0 when none is free or
// the client has no view of it (the buffer goes back).
ULONG HandOut(PDEV* ppdev, ZnlWindow* window, ZnlClient* client, kvx::ZnlDmaBufferReply& reply) {
    reply = kvx::ZnlDmaBufferReply{};
    ZnlDmaBuffer* b = TakeFreeBuffer(ppdev);
    if (b == nullptr)
        return 0;
    const ULONG view = client->dmaBufferViews[b->bufferIndex];
    if (view == 0) {
        GiveBackUnused(ppdev, b);
        return 0;
    }
    b->ownerWindow = window;
    b->ownerClient = client;
    reply = kvx::ZnlDmaBufferReply{AddressOf(b), ZnlUsableBytes(b), view};
    return 1;
}

// True when `bytes` more stay below the buffer's limit (a close step may have taken its write
// pointer into the room behind the limit).
bool Fits(const ZnlDmaBuffer* b, ULONG bytes) {
    return b->writePointer<b->limit&& static_cast<ULONG>(b->limit - b->writePointer)> bytes;
}

ULONG LinkSlotDwords(const PDEV* ppdev) {
    return ppdev->ulDmaMode == 1 ? 4 : 2;
}

// Writes the link to the part [start, start + dwords) of b into a link slot.
void WriteLink(PDEV* ppdev, ULONG* slot, const ZnlDmaBuffer* b, const BYTE* start, ULONG dwords) {
    if (ppdev->ulDmaMode == 1) {
        slot[0] = kvx::kCmdLink | ((b->expansionDwords + dwords) / 2 - 2);
        slot[1] = ppdev->ul3DOutputAddress;
        slot[2] = kvx::kCmdBusLink | (dwords / 2 - 1);
        slot[3] = DeviceOf(b, start);
    } else {
        slot[0] = kvx::kCmdLink | (dwords / 2 - 1);
        slot[1] = DeviceOf(b, start);
    }
}

ULONG* FenceStore(ULONG* q, ULONG address, ULONG value) {
    q[0] = kvx::kCmdStoreDword;
    q[1] = address;
    q[2] = value;
    return q + 3;
}

// Closes the tail's part when another part follows: its fence store, a NOP to an even length, and
// the link slot that the next part's close (or the kick) fills. The link to this part goes into
// the previous part's slot; the first part's length is the chain's head length.
void CloseTail(PDEV* ppdev, ZnlDmaBuffer* t) {
    auto* q = reinterpret_cast<ULONG*>(t->writePointer);
    *q++ = kvx::kCmdFlush;
    q = FenceStore(q, ppdev->fenceDoneAddress, t->fence);
    t->fence = ppdev->pShared->ul3DFenceIssued;
    if (Dwords(t->partStart, reinterpret_cast<BYTE*>(q)) & 1)
        *q++ = kvx::kCmdNop;
    ULONG* slot = q;
    q += LinkSlotDwords(ppdev);
    const ULONG dwords = Dwords(t->partStart, reinterpret_cast<BYTE*>(q));
    if (ppdev->queueLinkSlot != nullptr)
        WriteLink(ppdev, ppdev->queueLinkSlot, t, t->partStart, dwords);
    else
        ppdev->queueHeadDwords = dwords;
    ppdev->queueLinkSlot = slot;
    t->partStart = t->writePointer = reinterpret_cast<BYTE*>(q);
}

// The end of a chain's last part: NOPs to whole qwords (at least one); in DMA mode 1 two NOPs
// more for the qword the bus-interface block keeps. At most 4 dwords, inside the room behind the
// buffer's limit.
void EndChain(PDEV* ppdev, ZnlDmaBuffer* b) {
    auto* q = reinterpret_cast<ULONG*>(b->writePointer);
    ULONG dwords = Dwords(b->partStart, b->writePointer);
    while (dwords < 2 || (dwords & 1) != 0) {
        *q++ = kvx::kCmdNop;
        ++dwords;
    }
    if (ppdev->ulDmaMode == 1) {
        *q++ = kvx::kCmdNop;
        *q++ = kvx::kCmdNop;
    }
    b->writePointer = reinterpret_cast<BYTE*>(q);
}

// A buffer becomes the queue's tail: the next fence value is its.
void BecomeTail(PDEV* ppdev, ZnlDmaBuffer* b) {
    ppdev->queueTail = b;
    const ULONG fence = ppdev->pShared->ul3DFenceIssued + 1;
    ppdev->pShared->ul3DFenceIssued = fence;
    b->fence = fence;
}

// The queue holds nothing; the buffer's part is its head.
void StartChain(PDEV* ppdev, ZnlDmaBuffer* b) {
    ppdev->queueHead = b;
    ppdev->queueHeadAddress = DeviceOf(b, b->partStart);
    ppdev->queueHeadDwords = Dwords(b->partStart, b->writePointer);
    ppdev->queueLinkSlot = nullptr;
    BecomeTail(ppdev, b);
}

// Hands a part of `dwords` dwords at `device` to the 3D ring (mode 1: announced with its
// expansion, less the qword the block keeps). A part of the queue is followed by a fence entry,
// which stores the ring's completed count: the counters may restart only after that one.
void Submit(PDEV* ppdev, ULONG device, ULONG dwords, ULONG expansionDwords,
            BOOL lastOfGroup = FALSE) {
    RingQueueBuffer(ppdev, device, dwords, ppdev->ulDmaMode == 1 ? expansionDwords + dwords - 2 : 0,
                    lastOfGroup);
}

// The entry behind a chain: the ring-completion store (the issued count this entry brings), a
// flush and the fence store of the chain's last buffer (fences rise along the chain, so it
// covers every part), a NOP to whole qwords; in DMA mode 1 the qword the block keeps.
void SubmitFenceEntry(PDEV* ppdev, ULONG fence) {
    const ULONG slot = ppdev->fenceEntryNext;
    ppdev->fenceEntryNext = (slot + 1) % kFenceEntryCount;
    auto* first = reinterpret_cast<ULONG*>(ppdev->fenceEntries + slot * kFenceEntryBytes);
    ULONG* q = FenceStore(first, ppdev->ul3DCompletedAddress, ppdev->pShared->ul3DIssued + 2);
    *q++ = kvx::kCmdFlush;
    q = FenceStore(q, ppdev->fenceDoneAddress, fence);
    *q++ = kvx::kCmdNop;
    if (ppdev->ulDmaMode == 1) {
        *q++ = kvx::kCmdNop;
        *q++ = kvx::kCmdNop;
    }
    Submit(ppdev, ppdev->fenceEntriesDevice + slot * kFenceEntryBytes,
           Dwords(reinterpret_cast<BYTE*>(first), reinterpret_cast<BYTE*>(q)), 0, TRUE);
}

// Gives the fence entries' page to the layer (AGP memory, bus-interface memory in DMA mode 1);
// FALSE when it cannot be had.
BOOL AllocateFenceEntries(PDEV* ppdev) {
    ULONG device = 0;
    BYTE* cpu = nullptr;
    if (ppdev->ulDmaMode == 1) {
        cpu = static_cast<BYTE*>(OstAllocateMemory(ppdev, kvx::kAgpPageBytes));
        device = cpu != nullptr ? MiniportDeviceAddress(ppdev, cpu) : 0;
        if (cpu != nullptr && device == 0) {
            OstFreeMemory(ppdev, cpu);
            cpu = nullptr;
        }
    } else {
        cpu = static_cast<BYTE*>(AgpAllocate(ppdev, kvx::kAgpPageBytes, &device));
    }
    ppdev->fenceEntries = cpu;
    ppdev->fenceEntriesDevice = cpu != nullptr ? device : 0;
    ppdev->fenceEntryNext = 0;
    return cpu != nullptr ? TRUE : FALSE;
}

void FreeFenceEntries(PDEV* ppdev) {
    if (ppdev->fenceEntries != nullptr) {
        ppdev->ulDmaMode == 1 ? OstFreeMemory(ppdev, ppdev->fenceEntries)
                              : AgpFreePages(ppdev, ppdev->fenceEntries);
    }
    ppdev->fenceEntries = nullptr;
    ppdev->fenceEntriesDevice = 0;
}

// ---- the texture list
// ------------------------------------------------------------------------------

// A dispatch's texture list, copied whole and checked before anything happens.
struct TextureList {
    kvx::ApiTextureListEntry* entries = nullptr;
    ULONG count = 0;
    ULONGLONG allowanceBytes = 0; // the entries' allowances together
};

// Copies the list of the client address and checks it against the part [partOffset, used) of the
// buffer whose view the client has at `view`: the count within the capacity the header gives,
// every register block 4-byte aligned, inside the part with room for its first level word, and
// not before the previous one (the split submits the part up to a block), every flag word
// writable memory of the caller. FALSE when any of it fails.
BOOL CopyTextureList(ULONG listAddress, ULONG view, ULONG partOffset, ULONG used,
                     TextureList* list) {
    kvx::ApiTextureList header;
    if (!CopyFromClient(&header, listAddress, sizeof(header)) ||
        header.listEnd < header.listBegin ||
        (header.listEnd - header.listBegin) % sizeof(kvx::ApiTextureListEntry) != 0)
        return FALSE;
    const ULONG capacity = (header.listEnd - header.listBegin) / sizeof(kvx::ApiTextureListEntry);
    // Every entry names a register block of its own in the part, so there cannot be more entries
    // than blocks fit.
    const ULONG blockBytes = 4 * (kvx::kTextureBlockLevelWord + 1);
    if (header.listCount > capacity || header.listCount > (used - partOffset) / blockBytes)
        return FALSE;
    list->count = header.listCount;
    if (list->count == 0)
        return TRUE;
    const ULONG cj = list->count * sizeof(kvx::ApiTextureListEntry);
    list->entries = static_cast<kvx::ApiTextureListEntry*>(EngAllocMem(0, cj, kTagDriver));
    if (list->entries == nullptr || !CopyFromClient(list->entries, header.listBegin, cj))
        return FALSE;
    ULONG previous = partOffset;
    for (ULONG i = 0; i < list->count; ++i) {
        const kvx::ApiTextureListEntry& e = list->entries[i];
        const ULONG offset = e.registerBlock - view;
        if (e.registerBlock < view || offset % 4 != 0 || offset < previous ||
            offset > used - blockBytes || !ClientWritable(e.inBufferFlag, sizeof(ULONG)))
            return FALSE;
        previous = offset;
        list->allowanceBytes += e.allowanceBytes;
    }
    return TRUE;
}

// The end of a run of entries [first, last): the dispatch has taken their textures into account.
void EndRun(PDEV* ppdev, const ZnlClient* client, const TextureList& list, ULONG first,
            ULONG last) {
    const ULONG zero = 0;
    for (ULONG i = first; i < last; ++i) {
        CopyToClient(list.entries[i].inBufferFlag, &zero, sizeof(zero));
        if (ZnlTexture* texture = ZnlFindTexture(ppdev, client, list.entries[i].textureHandle))
            ZnlSetTextureInUse(texture, FALSE);
    }
}

// Makes the listed textures resident and their addresses current in their register blocks; where
// one cannot be made resident, the buffer is submitted up to its register block so that the
// textures before it may be evicted. Answers the expansion allowance in dwords of the part left.
ULONG MakeTexturesResident(PDEV* ppdev, ZnlDmaBuffer* b, const ZnlClient* client,
                           const TextureList& list) {
    const ULONG view = client->dmaBufferViews[b->bufferIndex];
    ULONG sum = 0;
    ULONG runFirst = 0;
    for (ULONG i = 0; i < list.count; ++i) {
        const kvx::ApiTextureListEntry& e = list.entries[i];
        sum += e.allowanceBytes / 4;
        ZnlTexture* texture = ZnlFindTexture(ppdev, client, e.textureHandle);
        if (texture == nullptr)
            continue; // a handle that names no texture of the client's is 0
        if (ZnlTextureResident(texture)) {
            ZnlTouchTexture(ppdev, texture);
        } else if (ZnlMakeTextureResident(ppdev, texture) != 1) {
            ZnlSubmitSplit(ppdev, b, (e.registerBlock - view) / 4, sum);
            EndRun(ppdev, client, list, runFirst, i);
            sum = 0;
            runFirst = i;
            ZnlMakeTextureResident(ppdev, texture);
        }
        // Every listed texture that is resident has its addresses written into the block the
        // client wrote: the client's words there need not be the current copy's.
        texture->addressesChanged = ZnlTextureResident(texture) ? 1 : 0;
        ZnlPatchTextureBlock(ppdev, texture,
                             reinterpret_cast<ULONG*>(b->cpuAddress + (e.registerBlock - view)),
                             b->writePointer);
    }
    EndRun(ppdev, client, list, runFirst, list.count);
    for (ULONG i = 0; i < list.count; ++i) {
        if (ZnlTexture* texture = ZnlFindTexture(ppdev, client, list.entries[i].textureHandle))
            ZnlClearTextureChanged(texture);
    }
    return sum;
}

} // namespace

ULONG ZnlUsableBytes(const ZnlDmaBuffer* b) {
    return static_cast<ULONG>(b->limit - b->cpuAddress) & ~3u;
}

// ---- set-up and release
// ---------------------------------------------------------------------------

BOOL ZnlInitDmaBuffers(PDEV* ppdev) {
    DblLinkListInit(&ppdev->dmaFreeList, sizeof(ZnlDmaBuffer), kDmaGrow);
    DblLinkListInit(&ppdev->dmaBusyList, sizeof(ZnlDmaBuffer), kDmaGrow);
    ppdev->dmaBufferCount = 0;
    const ULONG trailer =
        ppdev->ulDmaMode == 1 ? kvx::kDmaTrailerBytesMode1 : kvx::kDmaTrailerBytesMode0;
    for (ULONG index = 0; index < kvx::kDmaBufferCount; ++index) {
        ULONG device = 0;
        BYTE* cpu = nullptr;
        if (ppdev->ulDmaMode == 1) {
            cpu = static_cast<BYTE*>(OstAllocateMemory(ppdev, kDmaAllocBytes));
            device = cpu != nullptr ? MiniportDeviceAddress(ppdev, cpu) : 0;
            if (cpu != nullptr && device == 0) {
                OstFreeMemory(ppdev, cpu);
                cpu = nullptr;
            }
        } else {
            cpu = static_cast<BYTE*>(AgpAllocate(ppdev, kDmaAllocBytes, &device));
        }
        if (cpu == nullptr)
            continue;
        ZnlDmaBuffer* b = Buffer(DblLinkListAlloc(&ppdev->dmaFreeList));
        if (b == nullptr) {
            ppdev->ulDmaMode == 1 ? OstFreeMemory(ppdev, cpu) : AgpFreePages(ppdev, cpu);
            continue;
        }
        *b = ZnlDmaBuffer{index,
                          kvx::kDmaBufferBytes,
                          0,
                          0,
                          device,
                          cpu,
                          cpu + kvx::kDmaBufferBytes - trailer,
                          cpu,
                          cpu,
                          nullptr,
                          nullptr};
        // Each at the head: the free list holds the buffers in descending index order.
        DblLinkListInsertAfter(&ppdev->dmaFreeList, b, nullptr);
        ppdev->dmaBufferCount += 1;
    }
    ppdev->queueHead = nullptr;
    ppdev->queueHeadAddress = 0;
    ppdev->queueHeadDwords = 0;
    ppdev->queueTail = nullptr;
    ppdev->queueLinkSlot = nullptr;
    // Without the fence entries nothing could be waited for: no buffer is of use then.
    if (ppdev->dmaBufferCount == 0 || !AllocateFenceEntries(ppdev))
        return 0;
    ppdev->ownDmaBuffer = TakeFreeBuffer(ppdev);
    return 1;
}

// The nodes come from the free list's pool (the busy list only links them), so every node goes
// back there.
void ZnlReleaseDmaBuffers(PDEV* ppdev) {
    while (ppdev->dmaBusyList.pHead != nullptr)
        MoveToFree(ppdev, Buffer(ppdev->dmaBusyList.pHead), TRUE);
    DblLinkList* list = &ppdev->dmaFreeList;
    while (list->pHead != nullptr) {
        ZnlDmaBuffer* b = Buffer(list->pHead);
        ppdev->ulDmaMode == 1 ? OstFreeMemory(ppdev, b->cpuAddress)
                              : AgpFreePages(ppdev, b->cpuAddress);
        DblLinkListUnlink(list, b);
        DblLinkListFree(list, b);
    }
    DblLinkListDestroy(list);
    ppdev->dmaBusyList = DblLinkList{};
    ppdev->dmaBufferCount = 0;
    ppdev->ownDmaBuffer = nullptr;
    FreeFenceEntries(ppdev);
}

BOOL ZnlIsDmaBufferMemory(PDEV* ppdev, ULONG address) {
    for (DblLinkList* list : {&ppdev->dmaFreeList, &ppdev->dmaBusyList}) {
        for (void* node = list->pHead; node != nullptr; node = DblLinkListNext(list, node)) {
            if (address - AddressOf(Buffer(node)->cpuAddress) < kDmaAllocBytes)
                return TRUE;
        }
    }
    return FALSE;
}

// ---- client views
// ----------------------------------------------------------------------------------

BOOL ZnlMapDmaBuffers(PDEV* ppdev, DblLinkList* list, ZnlClient* client) {
    for (void* node = list->pHead; node != nullptr; node = DblLinkListNext(list, node)) {
        const ZnlDmaBuffer* b = Buffer(node);
        kvx::ClientViewRequest in{};
        kvx::ClientViewRequest out{};
        in.ulWord[kvx::kViewProcessWord] = AddressOf(EngGetProcessHandle());
        in.ulWord[kvx::kViewDeviceWord] = b->deviceAddress;
        in.ulWord[kvx::kViewSizeWord] = kDmaAllocBytes;
        DWORD returned = 0;
        if (EngDeviceIoControl(ppdev->hDriver, kvx::IOCTL_KVX_MAP_CLIENT_VIEW, &in, sizeof(in),
                               &out, sizeof(out), &returned) != 0)
            return FALSE;
        client->dmaBufferViews[b->bufferIndex] = out.ulWord[kvx::kViewAddressWord];
    }
    return TRUE;
}

// At disconnection the client's views of the buffers go too; the buffers stay the device's.
void ZnlUnmapDmaBuffers(PDEV* ppdev, ZnlClient* client) {
    for (ULONG& view : client->dmaBufferViews) {
        if (view == 0)
            continue;
        kvx::ClientViewRequest in{};
        kvx::ClientViewRequest out{};
        in.ulWord[kvx::kViewProcessWord] = AddressOf(EngGetProcessHandle());
        in.ulWord[kvx::kViewAddressWord] = view;
        DWORD returned = 0;
        EngDeviceIoControl(ppdev->hDriver, kvx::IOCTL_KVX_UNMAP_CLIENT_VIEW, &in, sizeof(in), &out,
                           sizeof(out), &returned);
        view = 0;
    }
}

// ---- request, dispatch, release
// -------------------------------------------------------------------

ULONG ZnlRequestDmaBuffer(PDEV* ppdev, ZnlWindow* window, const kvx::ZnlRequestDmaBufferArgs& args,
                          kvx::ZnlDmaBufferReply& reply) {
    reply = kvx::ZnlDmaBufferReply{};
    ZnlClient* client = ZnlFindClientById(ppdev, args.connectionId);
    if (window == nullptr || client == nullptr)
        return 0;
    return HandOut(ppdev, window, client, reply);
}

ULONG ZnlReleaseDmaBuffer(PDEV* ppdev, const kvx::ZnlReleaseDmaBufferArgs& args) {
    for (void* node = ppdev->dmaBusyList.pHead; node != nullptr;
         node = DblLinkListNext(&ppdev->dmaBusyList, node)) {
        ZnlDmaBuffer* b = Buffer(node);
        if (AddressOf(b) != args.dmaHandle)
            continue;
        // Only a buffer handed out to a window, and only by its client's process.
        if (b->ownerWindow != nullptr && b->ownerClient != nullptr &&
            ZnlFindClientById(ppdev, AddressOf(b->ownerClient)) == b->ownerClient)
            GiveBackUnused(ppdev, b);
        break;
    }
    return 1;
}

ULONG ZnlDispatchDmaBuffer(PDEV* ppdev, ZnlWindow* window,
                           const kvx::ZnlDispatchDmaBufferArgs& args,
                           kvx::ZnlDmaBufferReply& reply) {
    reply = kvx::ZnlDmaBufferReply{};
    ZnlClient* client = ZnlFindClientById(ppdev, args.connectionId);
    if (window == nullptr || client == nullptr)
        return 0;
    if (args.dmaHandle == 0)
        return HandOut(ppdev, window, client, reply);
    ZnlDmaBuffer* b = FindHandedOut(ppdev, args.dmaHandle, client);
    if (b == nullptr)
        return 0;
    const ULONG view = client->dmaBufferViews[b->bufferIndex];
    if (window->buffersSuspended) {
        // A window with no visible area: the client starts the same buffer again.
        reply = kvx::ZnlDmaBufferReply{args.dmaHandle, ZnlUsableBytes(b), view};
        return 1;
    }

    // The record is checked whole before anything changes.
    const ULONG usable = ZnlUsableBytes(b);
    if (args.usedBytes % 4 != 0 || args.stateBytes % 4 != 0 || args.usedBytes > usable ||
        args.usedBytes < args.stateBytes)
        return 0;
    const BOOL sameContext = args.contextId == ppdev->lastContextId;
    const ULONG partOffset = sameContext ? args.stateBytes : 0;
    const ULONG room = usable - args.usedBytes; // what the client kept for the expansion
    TextureList list;
    ULONGLONG allowance = args.expansionBytes;
    BOOL listOk = TRUE;
    if (args.textureList != 0) {
        listOk = CopyTextureList(args.textureList, view, partOffset, args.usedBytes, &list);
        allowance = list.allowanceBytes + args.tailBytes;
    }
    if (!listOk || allowance > room) {
        if (list.entries != nullptr)
            EngFreeMem(list.entries);
        return 0;
    }

    b->partStart = b->cpuAddress + partOffset;
    ppdev->lastContextId = args.contextId;
    b->writePointer = b->cpuAddress + args.usedBytes;
    if (args.textureList != 0) {
        b->expansionDwords = MakeTexturesResident(ppdev, b, client, list) + args.tailBytes / 4;
        if (list.entries != nullptr)
            EngFreeMem(list.entries);
    } else {
        b->expansionDwords = args.expansionBytes / 4;
    }
    if (b->writePointer != b->partStart) {
        const kvx::MiniportSharedBlock* s = ppdev->pShared;
        ZnlQueueBuffer(ppdev, b, s->ul3DIssued - s->ul3DCompleted.Load() < kKickBelow ? 1 : 0);
    }
    b->ownerWindow = nullptr;
    b->ownerClient = nullptr;
    MoveToFree(ppdev, b, FALSE);
    if (args.present) {
        ZnlWaitIdle(ppdev);
        ZnlPresentFrontBuffer(ppdev, window);
    }
    return HandOut(ppdev, window, client, reply);
}

void ZnlReleaseWindowDmaBuffers(PDEV* ppdev, const ZnlWindow* window) {
    for (void* node = ppdev->dmaBusyList.pHead; node != nullptr;) {
        void* next = DblLinkListNext(&ppdev->dmaBusyList, node);
        if (Buffer(node)->ownerWindow == window)
            GiveBackUnused(ppdev, Buffer(node));
        node = next;
    }
}

void ZnlReleaseClientDmaBuffers(PDEV* ppdev, const ZnlClient* client) {
    for (void* node = ppdev->dmaBusyList.pHead; node != nullptr;) {
        void* next = DblLinkListNext(&ppdev->dmaBusyList, node);
        if (Buffer(node)->ownerClient == client)
            GiveBackUnused(ppdev, Buffer(node));
        node = next;
    }
}

// ---- the 3D queue
// -----------------------------------------------------------------------------------

ULONG* ZnlReserveDwords(PDEV* ppdev, ULONG dwords) {
    ZnlDmaBuffer* k = Buffer(ppdev->ownDmaBuffer);
    if (k == nullptr)
        return nullptr;
    ZnlDmaBuffer* t = Buffer(ppdev->queueTail);
    const ULONG bytes = 4 * dwords;
    if (Fits(k, bytes)) {
        auto* space = reinterpret_cast<ULONG*>(k->writePointer);
        k->writePointer += bytes;
        if (t == k)
            return space;
        if (t == nullptr) {
            StartChain(ppdev, k);
        } else {
            CloseTail(ppdev, t);
            BecomeTail(ppdev, k);
        }
        return space;
    }
    // The driver's buffer is full: it joins the queue (unless it is the tail already) and goes to
    // the free list; the next free buffer becomes the driver's.
    if (t != k)
        ZnlQueueBuffer(ppdev, k, 0);
    MoveToFree(ppdev, k, FALSE);
    k = TakeFreeBuffer(ppdev);
    ppdev->ownDmaBuffer = k;
    if (k == nullptr || !Fits(k, bytes))
        return nullptr;
    auto* space = reinterpret_cast<ULONG*>(k->writePointer);
    k->writePointer += bytes;
    ZnlQueueBuffer(ppdev, k, 0);
    return space;
}

void ZnlQueueBuffer(PDEV* ppdev, ZnlDmaBuffer* b, ULONG kick) {
    if (ppdev->queueHead != nullptr) {
        CloseTail(ppdev, Buffer(ppdev->queueTail));
        BecomeTail(ppdev, b);
        if (kick)
            ZnlKickQueue(ppdev);
        return;
    }
    StartChain(ppdev, b);
    if (kick)
        ZnlKickQueue(ppdev); // alone, at once
}

void ZnlKickQueue(PDEV* ppdev) {
    ZnlDmaBuffer* head = Buffer(ppdev->queueHead);
    if (head == nullptr)
        return;
    ZnlDmaBuffer* tail = Buffer(ppdev->queueTail);
    EndChain(ppdev, tail);
    if (ppdev->queueLinkSlot == nullptr) {
        ppdev->queueHeadDwords = Dwords(head->partStart, head->writePointer);
    } else {
        WriteLink(ppdev, ppdev->queueLinkSlot, tail, tail->partStart,
                  Dwords(tail->partStart, tail->writePointer));
    }
    tail->partStart = tail->writePointer;
    Submit(ppdev, ppdev->queueHeadAddress, ppdev->queueHeadDwords, head->expansionDwords);
    SubmitFenceEntry(ppdev, tail->fence);
    ppdev->queueHead = nullptr;
    ppdev->queueTail = nullptr;
    ppdev->queueLinkSlot = nullptr;
}

void ZnlWaitIdle(PDEV* ppdev) {
    if (ULONG* p = ZnlReserveDwords(ppdev, 1))
        *p = kvx::kCmdFlush;
    ZnlKickQueue(ppdev);
    const kvx::MiniportSharedBlock* s = ppdev->pShared;
    while (s->ul3DCompleted.Load() != s->ul3DIssued)
        PlatformPause();
}

void ZnlSubmitSplit(PDEV* ppdev, ZnlDmaBuffer* b, ULONG dwordIndex, ULONG expansionDwords) {
    ZnlKickQueue(ppdev);
    const ULONG done = Dwords(b->cpuAddress, b->partStart);
    const ULONG dwords = dwordIndex > done ? (dwordIndex - done) & ~1u : 0;
    // A piece of less than a qword has nothing to submit.
    if (dwords >= 2) {
        Submit(ppdev, DeviceOf(b, b->partStart), dwords, expansionDwords);
        b->partStart += 4 * dwords;
    }
    // A completion and fence store follow the submitted piece.
    if (ULONG* p = ZnlReserveDwords(ppdev, 1))
        *p = kvx::kCmdNop;
    ZnlKickQueue(ppdev);
}

} // namespace kvxdisp
