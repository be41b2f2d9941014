// The 3D layer's textures: one ZnlTexture per texture a client creates (escapes 5009-5012), its
// levels placed in memory the chip reads (AGP memory, or the bus-interface memory's heap 1 in DMA
// mode 1) and copied there from the client's level images in the tiled layout (tilel2t.cpp), up
// to ten copies so that a texture can change while the chip still reads an older one, and the
// eviction of the least recently used textures that no pending work uses when memory runs short.
//
// A texture lives in one of two lists that share one pool (the nodes come from idleTextures'):
// residentTextures, least recently used first, and idleTextures, without memory. A handle is the
// node's address and counts only for the client that created it.
//
// Choices beyond the system's own description:
// - Creation refuses a texture whose levels the tiled layout cannot hold: a level whose rows are
//   not a whole number of 8-byte columns must fit in one band; a level placed on its own must
//   not reach beyond its place; the levels below 2 KB of a square texture, stacked in the rows of
//   one tile, must stay within the tile's rows and columns; and every size must be computable
//   in 32 bits.
// - A sub-image update checks its level and rectangle against the texture and reads the level
//   image as placement does (past the border).
// - A copy taken again for an update is refreshed whole, since levels other than the changed one
//   may have changed in later copies meanwhile.
// - Waits for a copy's fence only wait for fences the chip can reach: a fence above the issued
//   count belongs to a buffer not yet dispatched, which cannot be running.
#include <algorithm>
#include <cstring>

#include "escape.h"
#include "fence.h"
#include "platform/hal/hal.h"
#include "znl3d.h"

namespace kvxdisp {

namespace {

// Levels of 2 KB and more take whole 2 KB units; smaller levels of a square texture share one
// 2 KB block.
constexpr ULONG kLevelUnit = 2048;
// The page a level may not straddle: 2 KB in DMA mode 1, else the AGP page.
constexpr ULONG kPageMode1 = 2048;
constexpr ULONG kPageAgp = 4096;
// The tiled layout's columns are 8 bytes wide; a tile is 2 KB.
constexpr ULONG kColumnBytes = kvx::kTileColumnBytes;
constexpr ULONG kTileBytes = 2048;
// The largest texture allocation: sizes stay computable in 32 bits once raised to 2 KB.
constexpr ULONGLONG kMaxTextureBytes = 0xFFFFF800ull;

ZnlTexture* Texture(void* node) {
    return static_cast<ZnlTexture*>(node);
}

ULONG LevelSize(ULONG size, ULONG level) {
    return std::max<ULONG>(size >> level, 1);
}

ULONGLONG RoundUp(ULONGLONG value, ULONG unit) {
    return (value + unit - 1) / unit * unit;
}

// Where each level of a texture lies in its copy's memory.
struct TextureLayout {
    ULONG offset[kvx::kMaxTextureLevels];
    ULONG allocated; // the end of the last level
    ULONG total;     // raised to 2 KB: the allocation
};

// The levels' offsets: levels of 2 KB and more (every level of a texture that is not square) in
// whole 2 KB units, moved to the next page when one would straddle a page boundary; the small
// levels of a square texture stacked row-wise in one shared 2 KB block, each 8 x max(rows of the
// level before, 2) bytes after the one before. FALSE when the tiled layout cannot hold the levels
// (see the file comment) or a size does not fit.
BOOL ComputeLayout(ULONG width, ULONG height, ULONG bytesPerTexel, ULONG levels, ULONG tileRows,
                   ULONG page, TextureLayout* layout) {
    const bool square = width == height;
    ULONGLONG running = 0;
    ULONGLONG smallBlock = 0; // the shared block's offset
    ULONG smallRow = 0;       // the next free row of the shared block's columns
    bool anySmall = false;
    ULONG previousRows = 0;
    for (ULONG level = 0; level < levels; ++level) {
        const ULONG w = LevelSize(width, level);
        const ULONG h = LevelSize(height, level);
        const ULONGLONG rowBytes = static_cast<ULONGLONG>(w) * bytesPerTexel;
        if (rowBytes > 0xFFFFFFFFull)
            return FALSE;
        const auto pitch = static_cast<ULONG>(rowBytes);
        // Rows that are not whole columns wrap into the next band: only one band is safe.
        if (pitch % kColumnBytes != 0 && h > tileRows)
            return FALSE;
        const ULONGLONG extent = ZnlTiledOffset(pitch - 1, h - 1, tileRows, pitch) + 1;
        ULONGLONG bytes = square ? std::max<ULONGLONG>(pitch, 4) * std::max<ULONG>(h, 2)
                                 : static_cast<ULONGLONG>(std::max(h, tileRows)) * pitch;
        if (square && bytes < kLevelUnit) {
            if (!anySmall) {
                running = RoundUp(running, kLevelUnit);
                smallBlock = running;
                running += kLevelUnit;
                anySmall = true;
            } else {
                smallRow += std::max<ULONG>(previousRows, 2);
            }
            // The level lies in rows [smallRow, smallRow + h) of the block's columns.
            const ULONGLONG columns = (rowBytes + kColumnBytes - 1) / kColumnBytes;
            if (h > tileRows || smallRow + h > tileRows ||
                columns * kColumnBytes * tileRows > kTileBytes)
                return FALSE;
            layout->offset[level] = static_cast<ULONG>(smallBlock + kColumnBytes * smallRow);
        } else {
            bytes = RoundUp(bytes, kLevelUnit);
            if (extent > bytes)
                return FALSE;
            if (running % page != 0 && running % page + bytes > page)
                running = RoundUp(running, page);
            if (running + bytes > kMaxTextureBytes)
                return FALSE;
            layout->offset[level] = static_cast<ULONG>(running);
            running += bytes;
        }
        previousRows = h;
    }
    layout->allocated = static_cast<ULONG>(running);
    layout->total = static_cast<ULONG>(RoundUp(running, kLevelUnit));
    return TRUE;
}

ULONG Page(const PDEV* ppdev) {
    return ppdev->ulDmaMode == 1 ? kPageMode1 : kPageAgp;
}

BOOL HasMemory(const ZnlResidencySlot* slot) {
    return slot->levelCpu[0] != nullptr ? TRUE : FALSE;
}

void SetCurrent(ZnlTexture* t, ULONG index) {
    t->currentCopyIndex = index;
    t->currentCopy = &t->residencySlots[index];
}

// The fence a waiter may wait for: one above the issued count belongs to a buffer not yet
// dispatched, which the chip cannot be reading.
void WaitFence(PDEV* ppdev, ULONG fence) {
    const kvx::MiniportSharedBlock* s = ppdev->pShared;
    if (fence > s->ul3DFenceIssued)
        return;
    while (s->ul3DFenceCompleted.Load() < fence) {
        ZnlKickQueue(ppdev);
        PlatformPause();
    }
}

// The caller is the process of the texture's client (every road to a texture's memory starts
// with the client's own call).
BOOL CallerOwns(PDEV* ppdev, const ZnlTexture* t) {
    return ZnlFindClientById(ppdev, AddressOf(t->textureClient)) == t->textureClient;
}

// Copies the rectangle of level `level` from the client's level image into the copy, in the
// tiled layout. The image has a border of `borderWidth` texels on every side, which is skipped.
void CopyLevelRect(const ZnlTexture* t, const ZnlResidencySlot* slot, ULONG level, ULONG x, ULONG y,
                   ULONG width, ULONG height) {
    if (!HasMemory(slot) || t->levelSources[level] == 0)
        return;
    const ULONG bpp = t->bytesPerTexel;
    const ULONG rowBytes = LevelSize(t->width, level) * bpp;
    const ULONG border = t->borderWidth * bpp;
    const ULONGLONG sourcePitch = static_cast<ULONGLONG>(rowBytes) + 2ull * border;
    const ULONGLONG first = t->levelSources[level] + (border != 0 ? sourcePitch + border : 0) +
                            static_cast<ULONGLONG>(y) * sourcePitch +
                            static_cast<ULONGLONG>(x) * bpp;
    const ULONGLONG span =
        static_cast<ULONGLONG>(height - 1) * sourcePitch + static_cast<ULONGLONG>(width) * bpp;
    // The whole span must be the calling process's memory before a byte of it is read.
    if (sourcePitch > 0xFFFFFFFFull || first + span > 0x100000000ull ||
        !EngProbeForRead(PointerOf<void>(static_cast<ULONG>(first)), static_cast<ULONG>(span), 1))
        return;
    ZnlCopyLinearToTiled(PointerOf<BYTE>(static_cast<ULONG>(first)), slot->levelCpu[level],
                         width * bpp, static_cast<ULONG>(sourcePitch), height, rowBytes,
                         t->tileRows, 0, 0, x * bpp, y);
}

void CopyWholeLevels(const ZnlTexture* t, const ZnlResidencySlot* slot) {
    for (ULONG level = 0; level < t->levelCount; ++level)
        CopyLevelRect(t, slot, level, 0, 0, LevelSize(t->width, level),
                      LevelSize(t->height, level));
}

// The copy's level device addresses into the client's level-address array.
void TellLevelAddresses(PDEV* ppdev, const ZnlTexture* t, const ZnlResidencySlot* slot) {
    if (t->levelAddressArray != 0 && CallerOwns(ppdev, t))
        CopyToClient(t->levelAddressArray, slot->levelDevice, t->levelCount * sizeof(ULONG));
}

void FreeCopy(PDEV* ppdev, ZnlResidencySlot* slot) {
    if (!HasMemory(slot))
        return;
    if (ppdev->ulDmaMode == 1)
        VideoHeapFree(&slot->heapRequest);
    else
        AgpFreePages(ppdev, slot->levelCpu[0]);
    std::memset(slot->levelCpu, 0, sizeof slot->levelCpu);
    std::memset(slot->levelDevice, 0, sizeof slot->levelDevice);
    slot->heapRequest = VideoHeapRequest{};
}

// Gives the current copy memory and fills it: 1, or 0 when there is no memory.
ULONG PlaceTexture(PDEV* ppdev, ZnlTexture* t) {
    if (t->width == 0 || t->height == 0 || t->levelCount == 0)
        return 0;
    TextureLayout layout{};
    if (!ComputeLayout(t->width, t->height, t->bytesPerTexel, t->levelCount, t->tileRows,
                       Page(ppdev), &layout))
        return 0;
    ZnlResidencySlot* slot = t->currentCopy;
    BYTE* cpu = nullptr;
    ULONG device = 0;
    if (ppdev->ulDmaMode == 1) {
        slot->heapRequest = VideoHeapRequest{nullptr, 0, layout.total, 1};
        cpu = VideoHeapAlloc(&slot->heapRequest, &device);
    } else {
        cpu = static_cast<BYTE*>(AgpAllocate(ppdev, layout.total, &device));
    }
    if (cpu == nullptr) {
        t->allocatedBytes = 0;
        slot->heapRequest = VideoHeapRequest{};
        std::memset(slot->levelCpu, 0, sizeof slot->levelCpu);
        std::memset(slot->levelDevice, 0, sizeof slot->levelDevice);
        return 0;
    }
    t->allocatedBytes = layout.allocated;
    for (ULONG level = 0; level < t->levelCount; ++level) {
        slot->levelCpu[level] = cpu + layout.offset[level];
        slot->levelDevice[level] = device + layout.offset[level];
    }
    TellLevelAddresses(ppdev, t, slot);
    CopyWholeLevels(t, slot);
    if (!t->resident) {
        DblLinkListUnlink(&ppdev->idleTextures, t);
        DblLinkListInsertAfter(&ppdev->residentTextures, t, ppdev->residentTextures.pTail);
        t->resident = 1;
    }
    t->addressesChanged = 1;
    return 1;
}

// Reads the level-image addresses from the client's array; FALSE when it cannot be read.
BOOL ReadLevelSources(ZnlTexture* t, ULONG levelPointers) {
    ULONG sources[kvx::kMaxTextureLevels] = {};
    if (levelPointers == 0 || !CopyFromClient(sources, levelPointers, t->levelCount * 4))
        return FALSE;
    std::copy(sources, sources + t->levelCount, t->levelSources);
    return TRUE;
}

void DeleteTexture(PDEV* ppdev, ZnlTexture* t) {
    ZnlEvictTexture(ppdev, t);
    DblLinkListUnlink(&ppdev->idleTextures, t);
    DblLinkListFree(&ppdev->idleTextures, t);
}

// The caller's texture of the handle, whatever its client: the record of 5011 names none.
ZnlTexture* FindCallersTexture(PDEV* ppdev, ULONG handle) {
    if (handle == 0)
        return nullptr;
    for (DblLinkList* list : {&ppdev->residentTextures, &ppdev->idleTextures}) {
        for (void* node = list->pHead; node != nullptr; node = DblLinkListNext(list, node)) {
            if (AddressOf(node) == handle)
                return CallerOwns(ppdev, Texture(node)) ? Texture(node) : nullptr;
        }
    }
    return nullptr;
}

} // namespace

// ---- set-up and release
// ---------------------------------------------------------------------------

void ZnlInitTextures(PDEV* ppdev) {
    DblLinkListInit(&ppdev->idleTextures, sizeof(ZnlTexture), kTextureGrow);
    DblLinkListInit(&ppdev->residentTextures, sizeof(ZnlTexture), kTextureGrow);
}

// The nodes come from idleTextures' pool; resident ones are moved there first.
void ZnlReleaseTextures(PDEV* ppdev) {
    while (ppdev->residentTextures.pHead != nullptr) {
        ZnlTexture* t = Texture(ppdev->residentTextures.pHead);
        for (ZnlResidencySlot& slot : t->residencySlots)
            FreeCopy(ppdev, &slot);
        DblLinkListUnlink(&ppdev->residentTextures, t);
        DblLinkListInsertAfter(&ppdev->idleTextures, t, nullptr);
    }
    while (ppdev->idleTextures.pHead != nullptr) {
        void* node = ppdev->idleTextures.pHead;
        DblLinkListUnlink(&ppdev->idleTextures, node);
        DblLinkListFree(&ppdev->idleTextures, node);
    }
    DblLinkListDestroy(&ppdev->idleTextures);
    ppdev->residentTextures = DblLinkList{};
}

// ---- the escapes
// ----------------------------------------------------------------------------------

ULONG ZnlCreateTexture(PDEV* ppdev, const kvx::ZnlCreateTextureArgs& args, ULONG* handle) {
    *handle = 0;
    ZnlClient* client = ZnlFindClientById(ppdev, args.connectionId);
    const ULONG r = args.tileRows;
    const bool tileRowsValid = r != 0 && r <= kMaxTileRows && (r & (r - 1)) == 0;
    if (client == nullptr || args.width == 0 || args.height == 0 || args.levelCount == 0 ||
        args.levelCount > kvx::kMaxTextureLevels || !tileRowsValid || args.bytesPerTexel == 0 ||
        args.bytesPerTexel > kTileBytes / r)
        return 1;
    TextureLayout layout{};
    if (!ComputeLayout(args.width, args.height, args.bytesPerTexel, args.levelCount, r, Page(ppdev),
                       &layout))
        return 1;
    // A border must leave the rows' sizes computable too.
    if ((static_cast<ULONGLONG>(args.width) + 2ull * args.borderWidth) * args.bytesPerTexel >
        0xFFFFFFFFull)
        return 1;

    auto* t = Texture(DblLinkListAlloc(&ppdev->idleTextures));
    if (t == nullptr)
        return 1;
    *t = ZnlTexture{};
    t->textureClient = client;
    t->widthCode = args.widthCode;
    t->heightCode = args.heightCode;
    t->width = args.width;
    t->height = args.height;
    t->bytesPerTexel = args.bytesPerTexel;
    t->levelCount = args.levelCount;
    t->borderWidth = args.borderWidth;
    t->tileRows = r;
    t->levelAddressArray = args.levelAddresses;
    ReadLevelSources(t, args.levelPointers);
    SetCurrent(t, 0);
    *handle = AddressOf(t);
    DblLinkListInsertAfter(&ppdev->idleTextures, t, nullptr);
    // The result is not reported: the client asks with 5011.
    ZnlMakeTextureResident(ppdev, t);
    return 1;
}

ULONG ZnlIsTextureResident(PDEV* ppdev, const kvx::ZnlIsTextureResidentArgs& args,
                           ULONG* resident) {
    *resident = 0;
    const ZnlTexture* t = FindCallersTexture(ppdev, args.textureHandle);
    if (t == nullptr)
        return 0;
    *resident = t->resident;
    return 1;
}

ULONG ZnlDeleteTexture(PDEV* ppdev, const kvx::ZnlDeleteTextureArgs& args) {
    if (args.connectionId == 0 || args.textureHandle == 0)
        return 1;
    ZnlTexture* t =
        ZnlFindTexture(ppdev, ZnlFindClientById(ppdev, args.connectionId), args.textureHandle);
    if (t != nullptr)
        DeleteTexture(ppdev, t);
    return 1;
}

ULONG ZnlUpdateSubTexture(PDEV* ppdev, const kvx::ZnlUpdateSubTextureArgs& args) {
    ZnlTexture* t =
        ZnlFindTexture(ppdev, ZnlFindClientById(ppdev, args.connectionId), args.textureHandle);
    if (t == nullptr || args.width == 0 || args.height == 0)
        return 1;
    // The level and the rectangle must lie in the texture; anything else changes nothing.
    if (args.level >= t->levelCount ||
        static_cast<ULONGLONG>(args.x) + args.width > LevelSize(t->width, args.level) ||
        static_cast<ULONGLONG>(args.y) + args.height > LevelSize(t->height, args.level))
        return 1;
    if (!ReadLevelSources(t, args.levelPointers))
        return 1;
    if (!t->resident)
        return ZnlMakeTextureResident(ppdev, t) == 1 ? 1 : 2;

    kvx::MiniportSharedBlock* s = ppdev->pShared;
    if (args.markBusy) {
        t->currentCopy->fence = s->ul3DFenceIssued + 1;
        t->inUse = 1;
    }
    if (t->currentCopy->fence <= s->ul3DFenceCompleted.Load()) {
        CopyLevelRect(t, t->currentCopy, args.level, args.x, args.y, args.width, args.height);
        return 1;
    }

    if (args.mode != 1) {
        // A fence of a buffer not yet dispatched cannot complete by waiting.
        if (t->currentCopy->fence > s->ul3DFenceIssued)
            return 2;
        WaitFence(ppdev, t->currentCopy->fence);
        CopyLevelRect(t, t->currentCopy, args.level, args.x, args.y, args.width, args.height);
        return 2;
    }

    // Mode 1: move to a fresh copy while the chip reads the old one.
    const ULONG old = t->currentCopyIndex;
    const ULONG next = (old + 1) % kTextureCopies;
    SetCurrent(t, next);
    if (!HasMemory(t->currentCopy)) {
        for (ULONG k = next; k < kTextureCopies; ++k) {
            SetCurrent(t, k);
            ZnlMakeTextureResident(ppdev, t);
        }
        SetCurrent(t, next);
        if (!HasMemory(t->currentCopy)) {
            SetCurrent(t, old);
            return 2;
        }
        // Placement read every level afresh.
        TellLevelAddresses(ppdev, t, t->currentCopy);
        t->residencySlots[old].fence = s->ul3DFenceIssued + 1;
        t->inUse = 1;
        return 1;
    }
    if (t->currentCopy->fence > s->ul3DFenceIssued) {
        SetCurrent(t, old);
        return 2;
    }
    TellLevelAddresses(ppdev, t, t->currentCopy);
    WaitFence(ppdev, t->currentCopy->fence);
    t->residencySlots[old].fence = s->ul3DFenceIssued + 1;
    t->inUse = 1;
    // The copy was last filled long ago: other levels may have changed since, in other copies.
    CopyWholeLevels(t, t->currentCopy);
    return 1;
}

// ---- residency
// -----------------------------------------------------------------------------------

ULONG ZnlMakeTextureResident(PDEV* ppdev, ZnlTexture* t) {
    if (HasMemory(t->currentCopy))
        return 1;
    PlaceTexture(ppdev, t);
    for (void* node = ppdev->residentTextures.pHead;
         node != nullptr && !HasMemory(t->currentCopy);) {
        void* next = DblLinkListNext(&ppdev->residentTextures, node);
        ZnlTexture* other = Texture(node);
        if (other != t) {
            if (other->inUse)
                return 2;
            ZnlEvictTexture(ppdev, other);
            PlaceTexture(ppdev, t);
        }
        node = next;
    }
    return HasMemory(t->currentCopy) ? 1 : 0;
}

void ZnlEvictTexture(PDEV* ppdev, ZnlTexture* t) {
    if (!t->resident)
        return;
    // The chip may read any copy with memory until its fence: wait for the latest of them.
    ULONG fence = 0;
    for (const ZnlResidencySlot& slot : t->residencySlots) {
        if (HasMemory(&slot) && slot.fence <= ppdev->pShared->ul3DFenceIssued)
            fence = std::max(fence, slot.fence);
    }
    WaitFence(ppdev, fence);
    DblLinkListUnlink(&ppdev->residentTextures, t);
    DblLinkListInsertAfter(&ppdev->idleTextures, t, ppdev->idleTextures.pTail);
    for (ZnlResidencySlot& slot : t->residencySlots)
        FreeCopy(ppdev, &slot);
    SetCurrent(t, 0);
    t->allocatedBytes = 0;
    t->resident = 0;
}

void ZnlEvictAllTextures(PDEV* ppdev) {
    while (ppdev->residentTextures.pHead != nullptr)
        ZnlEvictTexture(ppdev, Texture(ppdev->residentTextures.pHead));
}

void ZnlDeleteClientTextures(PDEV* ppdev, ZnlClient* client) {
    ZnlWaitIdle(ppdev);
    for (DblLinkList* list : {&ppdev->residentTextures, &ppdev->idleTextures}) {
        for (void* node = list->pHead; node != nullptr;) {
            void* next = DblLinkListNext(list, node);
            if (Texture(node)->textureClient == client)
                DeleteTexture(ppdev, Texture(node));
            node = next;
        }
    }
}

void ZnlClearTextureFences(PDEV* ppdev) {
    for (DblLinkList* list : {&ppdev->residentTextures, &ppdev->idleTextures}) {
        for (void* node = list->pHead; node != nullptr; node = DblLinkListNext(list, node)) {
            for (ZnlResidencySlot& slot : Texture(node)->residencySlots)
                slot.fence = 0;
        }
    }
}

// ---- what a dispatch does with its textures
// ---------------------------------------------------------

ZnlTexture* ZnlFindTexture(PDEV* ppdev, const ZnlClient* client, ULONG handle) {
    if (client == nullptr || handle == 0)
        return nullptr;
    for (DblLinkList* list : {&ppdev->residentTextures, &ppdev->idleTextures}) {
        for (void* node = list->pHead; node != nullptr; node = DblLinkListNext(list, node)) {
            if (AddressOf(node) == handle)
                return Texture(node)->textureClient == client ? Texture(node) : nullptr;
        }
    }
    return nullptr;
}

BOOL ZnlTextureResident(const ZnlTexture* t) {
    return t->resident && HasMemory(t->currentCopy) ? TRUE : FALSE;
}

void ZnlTouchTexture(PDEV* ppdev, ZnlTexture* t) {
    if (t->resident)
        DblLinkListMoveToTail(&ppdev->residentTextures, t);
}

void ZnlSetTextureInUse(ZnlTexture* t, BOOL inUse) {
    t->inUse = inUse ? 1 : 0;
}

void ZnlPatchTextureBlock(PDEV* ppdev, ZnlTexture* t, ULONG* block, const BYTE* partEnd) {
    if (t->addressesChanged && HasMemory(t->currentCopy)) {
        ULONG* words = block + kvx::kTextureBlockLevelWord;
        for (ULONG level = 0; level < t->levelCount; ++level) {
            if (reinterpret_cast<const BYTE*>(words + level + 1) > partEnd)
                break;
            words[level] = t->currentCopy->levelDevice[level];
        }
    }
    t->currentCopy->fence = ppdev->pShared->ul3DFenceIssued + 1;
    t->inUse = 1;
}

void ZnlClearTextureChanged(ZnlTexture* t) {
    t->addressesChanged = 0;
}

} // namespace kvxdisp
