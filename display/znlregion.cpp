// The 3D layer's buffer regions (sub-codes 5016-5019): a region keeps a copy of a rectangle of a
// window's front, back or depth buffer in video memory of its own, read from the window and drawn
// back into it later; and the saved system-memory copies of a window's buffers, which keep the
// regions readable while the window's buffers are given up (the window is hidden) and which go
// back into the buffers when the window shows again at the same size.
//
// A region handle is the node's address; it counts only for the process of the client that made
// the region. Choices beyond the system's own description:
// - A read takes only the part of the rectangle that lies on the window's buffer (or on its saved
//   copy), and a draw only the part that lies both on the region and on the window's buffer; the
//   rest of the region stays as it was cleared.
// - The front buffer of a window without a private one is the screen at the window's place: a
//   read takes it from there, and a draw goes there, cut to the window's visible rectangles.
// - Region memory is freed only after the 3D queue has run, and the CPU copies into a region or a
//   window's buffers wait for the clearing fills queued before them.
#include <algorithm>
#include <cstring>

#include "znl3d.h"

namespace kvxdisp {

namespace {

constexpr ULONG kTiledRowBytes = 1024;

ZnlBufferRegion* Region(void* node) {
    return static_cast<ZnlBufferRegion*>(node);
}

ULONGLONG RoundUp(ULONGLONG value, ULONG unit) {
    return (value + unit - 1) / unit * unit;
}

// The caller's region of that handle, or none.
ZnlBufferRegion* FindRegion(PDEV* ppdev, ULONG handle) {
    if (handle == 0)
        return nullptr;
    for (void* node = ppdev->regionList.pHead; node != nullptr;
         node = DblLinkListNext(&ppdev->regionList, node)) {
        if (AddressOf(node) != handle)
            continue;
        ZnlClient* client = Region(node)->regionClient;
        return ZnlFindClientById(ppdev, AddressOf(client)) == client ? Region(node) : nullptr;
    }
    return nullptr;
}

void CountRegion(ZnlWindow* w, ULONG type, BOOL add) {
    if (w == nullptr)
        return;
    for (ULONG* count : {&w->regionCount[0], &w->regionCount[type + 1]}) {
        if (add)
            *count += 1;
        else if (*count != 0)
            *count -= 1;
    }
}

void FreeRegionMemory(PDEV* ppdev, ZnlBufferRegion* region) {
    if (region->regionMemory.cpuAddress == nullptr)
        return;
    // A blit into the region may still be queued.
    ZnlWaitIdle(ppdev);
    ZnlFreeBuffer(ppdev, &region->regionMemory);
}

void DeleteRegion(PDEV* ppdev, ZnlWindow* w, ZnlBufferRegion* region) {
    CountRegion(w, region->regionType, FALSE);
    FreeRegionMemory(ppdev, region);
    DblLinkListUnlink(&ppdev->regionList, region);
    DblLinkListFree(&ppdev->regionList, region);
}

// The window's buffer of a region type, as a device offset and pitch with the rectangle of it
// that may be read or written (in window coordinates); FALSE when there is none.
struct BufferView {
    ULONG offset; // of window point (0, 0)
    ULONG pitch;
    LONG width;  // pixels
    LONG height; // rows
    BOOL screen; // the screen at the window's place
};
BOOL ViewOf(const PDEV* ppdev, const ZnlWindow* w, ULONG type, BufferView* view) {
    const ZnlBufferDesc* b = type == 0   ? w->frontBuffer
                             : type == 1 ? w->backBuffer
                                         : &w->depthBuffer;
    if (b->cpuAddress != nullptr) {
        *view = BufferView{b->deviceOffset, w->pitch, static_cast<LONG>(w->bufferWidth),
                           static_cast<LONG>(w->bufferRows), FALSE};
        return TRUE;
    }
    if (type != 0 || w->windowRect.left < 0 || w->windowRect.top < 0)
        return FALSE;
    // No private front buffer: the screen at the window's place, as far as both reach.
    const LONG width = std::min<LONG>(w->windowRect.right, static_cast<LONG>(ppdev->cxScreen)) -
                       w->windowRect.left;
    const LONG height = std::min<LONG>(w->windowRect.bottom, static_cast<LONG>(ppdev->cyScreen)) -
                        w->windowRect.top;
    if (width <= 0 || height <= 0)
        return FALSE;
    *view = BufferView{static_cast<ULONG>(w->windowRect.top) * static_cast<ULONG>(ppdev->lDelta) +
                           static_cast<ULONG>(w->windowRect.left) * ppdev->cjPelSize,
                       static_cast<ULONG>(ppdev->lDelta), width, height, TRUE};
    return TRUE;
}

// Cuts a width x height rectangle at (x, y) of an area of areaWidth x areaHeight: FALSE when
// nothing of it lies there.
BOOL Cut(ULONG x, ULONG y, ULONG areaWidth, ULONG areaHeight, ULONG* width, ULONG* height) {
    if (x >= areaWidth || y >= areaHeight)
        return FALSE;
    *width = std::min(*width, areaWidth - x);
    *height = std::min(*height, areaHeight - y);
    return *width != 0 && *height != 0;
}

} // namespace

// ---- the list
// ---------------------------------------------------------------------------------------

void ZnlInitRegions(PDEV* ppdev) {
    DblLinkListInit(&ppdev->regionList, sizeof(ZnlBufferRegion), kRegionGrow);
}

void ZnlReleaseRegions(PDEV* ppdev) {
    while (ppdev->regionList.pHead != nullptr) {
        void* node = ppdev->regionList.pHead;
        DblLinkListUnlink(&ppdev->regionList, node);
        DblLinkListFree(&ppdev->regionList, node);
    }
    DblLinkListDestroy(&ppdev->regionList);
}

void ZnlDeleteClientRegions(PDEV* ppdev, ZnlClient* client) {
    for (void* node = ppdev->regionList.pHead; node != nullptr;) {
        void* next = DblLinkListNext(&ppdev->regionList, node);
        if (Region(node)->regionClient == client)
            DeleteRegion(ppdev, nullptr, Region(node));
        node = next;
    }
}

void ZnlFreeRegionMemory(PDEV* ppdev) {
    ZnlWaitIdle(ppdev);
    for (void* node = ppdev->regionList.pHead; node != nullptr;
         node = DblLinkListNext(&ppdev->regionList, node))
        ZnlFreeBuffer(ppdev, &Region(node)->regionMemory);
}

// ---- the sub-codes
// ----------------------------------------------------------------------------------

ULONG ZnlNewBufferRegion(PDEV* ppdev, ZnlWindow* w, const kvx::ZnlBufferRegionArgs& args,
                         ULONG* handle) {
    *handle = 0;
    ZnlClient* client = ZnlFindClientById(ppdev, args.word[0]);
    const ULONG type = args.word[1];
    if (client == nullptr || type >= kRegionTypes)
        return 0;
    ZnlBufferRegion* region = Region(DblLinkListAlloc(&ppdev->regionList));
    if (region == nullptr)
        return 0;
    CountRegion(w, type, TRUE);
    *region = ZnlBufferRegion{client, type, ZnlBufferDesc{}, 0, 0};
    DblLinkListInsertAfter(&ppdev->regionList, region, nullptr);
    *handle = AddressOf(region);
    return 1;
}

ULONG ZnlDeleteBufferRegion(PDEV* ppdev, ZnlWindow* w, const kvx::ZnlBufferRegionArgs& args) {
    ZnlBufferRegion* region = FindRegion(ppdev, args.word[0]);
    if (region == nullptr)
        return 0;
    DeleteRegion(ppdev, w, region);
    return 1;
}

// 5018: words handle, x, y, width, height.
ULONG ZnlReadBufferRegion(PDEV* ppdev, ZnlWindow* w, const kvx::ZnlBufferRegionArgs& args) {
    ZnlBufferRegion* region = FindRegion(ppdev, args.word[0]);
    if (w == nullptr || region == nullptr)
        return 0;
    FreeRegionMemory(ppdev, region);
    const ULONG x = args.word[1];
    const ULONG y = args.word[2];
    const ULONG bpp = ppdev->cjPelSize;
    ULONGLONG pitch = RoundUp(args.word[3], 4) * bpp;
    ULONGLONG rows = RoundUp(args.word[4], 4);
    const BOOL tiled = pitch >= kTiledRowBytes;
    if (tiled) {
        pitch = RoundUp(pitch, 128);
        rows = RoundUp(rows, 16);
    }
    if (pitch == 0 || rows == 0 || pitch > 0xFFFF || rows > 0xFFFF)
        return 0;
    if (w->boundClient != nullptr &&
        !ZnlAllocBuffer(ppdev, &region->regionMemory, static_cast<ULONG>(pitch),
                        static_cast<ULONG>(rows),
                        region->regionType == 2 ? ZnlAlign::kOdd2K : ZnlAlign::kEven4K, tiled))
        return 0;
    region->regionPitch = static_cast<ULONG>(pitch);
    region->regionRows = static_cast<ULONG>(rows);
    const ZnlBufferDesc& memory = region->regionMemory;

    ULONG width = region->regionPitch / bpp;
    ULONG height = region->regionRows;
    if (w->buffersPlaced) {
        BufferView view;
        if (memory.cpuAddress != nullptr && ViewOf(ppdev, w, region->regionType, &view) &&
            Cut(x, y, static_cast<ULONG>(view.width), static_cast<ULONG>(view.height), &width,
                &height)) {
            ZnlQueueCopyBlit(ppdev, view.offset + x * bpp + y * view.pitch, view.pitch,
                             memory.deviceOffset, region->regionPitch, width * bpp, height);
            ZnlKickAndHold2D(ppdev);
        }
        return 1;
    }
    // The buffers are given up: the saved copy of that type.
    const auto& saved = w->savedBuffers[region->regionType];
    if (saved.pjBits == nullptr)
        return 0;
    if (memory.cpuAddress != nullptr && Cut(x, y, saved.pitch / bpp, saved.rows, &width, &height)) {
        ZnlWaitIdle(ppdev);
        for (ULONG row = 0; row < height; ++row)
            std::memcpy(memory.cpuAddress + row * region->regionPitch,
                        saved.pjBits + (y + row) * saved.pitch + x * bpp, width * bpp);
    }
    return 1;
}

// 5019: words handle, x, y, width, height, destination x, destination y.
ULONG ZnlDrawBufferRegion(PDEV* ppdev, ZnlWindow* w, const kvx::ZnlBufferRegionArgs& args) {
    ZnlBufferRegion* region = FindRegion(ppdev, args.word[0]);
    BufferView view;
    if (w == nullptr || region == nullptr || !w->buffersPlaced ||
        region->regionMemory.cpuAddress == nullptr || !ViewOf(ppdev, w, region->regionType, &view))
        return 0;
    const ULONG bpp = ppdev->cjPelSize;
    const ULONG x = args.word[1];
    const ULONG y = args.word[2];
    const ULONG dx = args.word[5];
    const ULONG dy = args.word[6];
    ULONG width = args.word[3];
    ULONG height = args.word[4];
    if (!Cut(x, y, region->regionPitch / bpp, region->regionRows, &width, &height) ||
        !Cut(dx, dy, static_cast<ULONG>(view.width), static_cast<ULONG>(view.height), &width,
             &height))
        return 1;
    const ULONG source = region->regionMemory.deviceOffset + x * bpp + y * region->regionPitch;
    if (!view.screen) {
        ZnlQueueCopyBlit(ppdev, source, region->regionPitch,
                         view.offset + dx * bpp + dy * view.pitch, view.pitch, width * bpp, height);
    } else if (w->clipList != nullptr) {
        // On the screen only the window's visible rectangles are drawn.
        const LONG left = w->windowRect.left + static_cast<LONG>(dx);
        const LONG top = w->windowRect.top + static_cast<LONG>(dy);
        const auto* rects = reinterpret_cast<const RECTL*>(w->clipList + 1);
        for (ULONG i = 0; i < w->clipList[0]; ++i) {
            const LONG l = std::max(rects[i].left, left);
            const LONG t = std::max(rects[i].top, top);
            const LONG r = std::min<LONG>(rects[i].right, left + static_cast<LONG>(width));
            const LONG b = std::min<LONG>(rects[i].bottom, top + static_cast<LONG>(height));
            if (r <= l || b <= t)
                continue;
            ZnlQueueCopyBlit(ppdev, source + (l - left) * bpp + (t - top) * region->regionPitch,
                             region->regionPitch,
                             static_cast<ULONG>(t) * view.pitch + static_cast<ULONG>(l) * bpp,
                             view.pitch, static_cast<ULONG>(r - l) * bpp,
                             static_cast<ULONG>(b - t));
        }
    }
    ZnlKickAndHold2D(ppdev);
    return 1;
}

// ---- saved copies
// ----------------------------------------------------------------------------------

void ZnlSaveWindowBuffers(PDEV* ppdev, ZnlWindow* w) {
    if (!w->buffersPlaced)
        return;
    ZnlFreeSavedBuffers(w);
    ZnlWaitIdle(ppdev);
    const ZnlBufferDesc* buffers[kRegionTypes] = {w->frontBuffer, w->backBuffer, &w->depthBuffer};
    for (ULONG type = 0; type < kRegionTypes; ++type) {
        if (w->regionCount[type + 1] == 0 || buffers[type]->cpuAddress == nullptr)
            continue;
        const ULONG bytes = w->pitch * w->bufferRows;
        auto* bits = static_cast<BYTE*>(EngAllocMem(0, bytes, kTagDriver));
        if (bits == nullptr)
            continue;
        std::memcpy(bits, buffers[type]->cpuAddress, bytes);
        w->savedBuffers[type] = {bits, w->pitch, w->bufferRows};
    }
}

void ZnlRestoreWindowBuffers(PDEV* ppdev, ZnlWindow* w) {
    const ZnlBufferDesc* buffers[kRegionTypes] = {w->frontBuffer, w->backBuffer, &w->depthBuffer};
    BOOL waited = FALSE;
    for (ULONG type = 0; type < kRegionTypes; ++type) {
        const auto& saved = w->savedBuffers[type];
        if (saved.pjBits == nullptr)
            continue;
        if (buffers[type]->cpuAddress != nullptr && saved.pitch == w->pitch &&
            saved.rows == w->bufferRows) {
            // The buffer's clearing fill runs first.
            if (!waited)
                ZnlWaitIdle(ppdev);
            waited = TRUE;
            std::memcpy(buffers[type]->cpuAddress, saved.pjBits, saved.pitch * saved.rows);
        }
    }
    ZnlFreeSavedBuffers(w);
}

void ZnlFreeSavedBuffers(ZnlWindow* w) {
    for (auto& saved : w->savedBuffers) {
        if (saved.pjBits != nullptr)
            EngFreeMem(saved.pjBits);
        saved = {nullptr, 0, 0};
    }
}

} // namespace kvxdisp
