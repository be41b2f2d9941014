// The 3D layer's window buffers: the layout of a window's back, depth and (for single-buffered or
// full-screen windows) private front buffer in off-screen video memory (heap 0), their tile
// registers and clearing fills, freeing them, the private front buffer of sub-codes 5024 and
// 5025 with its refresh from the screen and its presentation (sub-codes 5013 and 5020), the CPU
// copies between a client image and the screen (5014, 5015), and the layer's part in a mode set,
// which re-creates the heaps.
//
// Buffers: pitch x rows + 2048 bytes of heap 0, the buffer moved up inside for its alignment
// (colour buffers on 4 KB boundaries, depth buffers on odd 2 KB units), cleared to 0 by a fill on
// the 3D queue. Rows of 1,024 bytes or more make the buffers tiled: the pitch a multiple of 128,
// the rows of 16, and a tile register for each buffer when one is free. The board stores tiled
// ranges linearly, so the CPU (the OpenGL driver's software path), the blitter and the chip see a
// buffer at its offset with its pitch whether it is tiled or not.
//
// Choices beyond the system's own description:
// - A tile register is claimed only when the range and the pitch fit its fields (an end up to
//   8 MB - 2 KB, a pitch up to 3968 bytes); a buffer beyond them is simply not tiled.
// - A buffer whose pitch or rows do not fit the blitter's 16-bit fields is not placed (the window
//   becomes software-only), since it could be neither cleared nor copied.
// - Every rectangle copied between a window's buffers and the screen is cut to the window's
//   buffers and to the screen first.
// - The ApiContext bound to a window is written only while the binding process is the caller.
// - Before a mode set (DrvAssertMode FALSE) the layer leaves flip mode, saves the buffers of
//   windows with regions, and gives up the window buffers, the regions' memory and, in DMA mode
//   1, the resident textures, since the mode set re-creates the heaps that hold them; after it
//   (DrvAssertMode TRUE, or the hand-over to a new PDEV) every window is laid out again and its
//   client signalled.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "escape.h"
#include "fence.h"
#include "kvx/packets.h"
#include "kvx/registers.h"
#include "platform/hal/hal.h"
#include "znl3d.h"

namespace kvxdisp {

namespace {

// Each buffer's allocation is this much larger than the buffer, for its alignment.
constexpr ULONG kAlignSlack = 2048;
// Row bytes from which the buffers are tiled, and the pitch and rows tiled buffers round up to.
constexpr ULONG kTiledRowBytes = 1024;
constexpr ULONG kTiledPitchUnit = 128;
constexpr ULONG kTiledRowUnit = 16;
// The blitter's pitch, width and row fields are 16 bits.
constexpr ULONG kBlitFieldLimit = 0x10000;

ULONG RoundUp(ULONG value, ULONG unit) {
    return (value + unit - 1) / unit * unit;
}

BOOL DoubleBuffered(const ZnlWindow* w) {
    return w->pixelFormat == 2 || w->pixelFormat == 4 || w->pixelFormat == 5 ? TRUE : FALSE;
}

BOOL HasDepth(const ZnlWindow* w) {
    return w->pixelFormat >= 3 ? TRUE : FALSE;
}

// The window's buffers are tiled when their pitch took the tiled form.
BOOL Tiled(ULONG pitch) {
    return pitch >= kTiledRowBytes && pitch % kTiledPitchUnit == 0 ? TRUE : FALSE;
}

// ---- tile registers
// --------------------------------------------------------------------------------

ULONG ReadTile(PDEV* ppdev, ULONG index) {
    return READ_REGISTER_ULONG(ppdev->pulTileRegisters + index);
}

void WriteTile(PDEV* ppdev, ULONG index, ULONG value) {
    WRITE_REGISTER_ULONG(ppdev->pulTileRegisters + index, value);
}

// The first free register (pitch field 0), or -1.
LONG ZnlFindFreeTile(PDEV* ppdev) {
    for (ULONG i = 0; i < kvx::kTileRegisterCount; ++i) {
        if ((ReadTile(ppdev, i) & kvx::kTilePitchMask) == 0)
            return static_cast<LONG>(i);
    }
    return -1;
}

// The active register whose range starts at `start`, or -1.
LONG ZnlFindTile(PDEV* ppdev, ULONG start) {
    for (ULONG i = 0; i < kvx::kTileRegisterCount; ++i) {
        const ULONG reg = ReadTile(ppdev, i);
        if ((reg & kvx::kTilePitchMask) != 0 && kvx::TileStart(reg) == start)
            return static_cast<LONG>(i);
    }
    return -1;
}

// A tile register for the buffer, when the buffer can be tiled and none describes it yet. The
// fields go in one after another: pitch, start, end.
void ZnlClaimTile(PDEV* ppdev, const ZnlBufferDesc* buffer, ULONG pitch, ULONG rows) {
    if (ppdev->pulTileRegisters == nullptr)
        return;
    const ULONG start = buffer->deviceOffset;
    const ULONGLONG end = static_cast<ULONGLONG>(start) + static_cast<ULONGLONG>(pitch) * rows;
    const ULONGLONG bytes = static_cast<ULONGLONG>(pitch) * rows;
    if (pitch < kTiledRowBytes || pitch % kTiledPitchUnit != 0 ||
        start % kvx::kTileRangeUnit != 0 || end % kvx::kTileRangeUnit != 0 ||
        bytes % (static_cast<ULONGLONG>(pitch / kTiledPitchUnit) * 16) != 0 ||
        end > kvx::kTileMaxEnd || pitch > kvx::kTileMaxPitch)
        return;
    if (ZnlFindTile(ppdev, start) >= 0)
        return;
    const LONG index = ZnlFindFreeTile(ppdev);
    if (index < 0)
        return;
    const auto i = static_cast<ULONG>(index);
    ULONG reg = ReadTile(ppdev, i);
    reg = (reg & ~kvx::kTilePitchMask) | (pitch / kvx::kTilePitchUnit) << kvx::kTilePitchShift;
    WriteTile(ppdev, i, reg);
    reg = (reg & ~kvx::kTileStartMask) | start / kvx::kTileRangeUnit;
    WriteTile(ppdev, i, reg);
    reg = (reg & ~kvx::kTileEndMask) | static_cast<ULONG>(end / kvx::kTileRangeUnit)
                                           << kvx::kTileEndShift;
    WriteTile(ppdev, i, reg);
}

// Freeing a buffer frees the register that starts at its start.
void ZnlReleaseTile(PDEV* ppdev, const ZnlBufferDesc* buffer) {
    if (ppdev->pulTileRegisters == nullptr)
        return;
    const LONG index = ZnlFindTile(ppdev, buffer->deviceOffset);
    if (index >= 0) {
        const auto i = static_cast<ULONG>(index);
        WriteTile(ppdev, i, ReadTile(ppdev, i) & ~kvx::kTilePitchMask);
    }
}

// A clearing fill of the buffer on the 3D queue.
void QueueClear(PDEV* ppdev, ULONG offset, ULONG pitch, ULONG rows) {
    ULONG* q = ZnlReserveDwords(ppdev, kvx::kBlitPacketDwords);
    if (q == nullptr)
        return;
    const kvx::BlitPacket fill = kvx::SolidFillPacket(offset, pitch, pitch, rows, 2, 0);
    std::memcpy(q, &fill, sizeof fill);
}

// ---- rectangles between the window's buffers and the screen
// -------------------------------------------------------

// The part of a screen rectangle that lies both on the window's buffers (placed at the window's
// origin) and on the screen; FALSE when nothing does.
BOOL CutToWindow(const PDEV* ppdev, const ZnlWindow* w, const RECTL& r, RECTL* cut) {
    const LONGLONG left = std::max<LONGLONG>({r.left, w->windowRect.left, 0});
    const LONGLONG top = std::max<LONGLONG>({r.top, w->windowRect.top, 0});
    const LONGLONG right = std::min<LONGLONG>(
        {r.right, static_cast<LONGLONG>(w->windowRect.left) + w->bufferWidth, ppdev->cxScreen});
    const LONGLONG bottom = std::min<LONGLONG>(
        {r.bottom, static_cast<LONGLONG>(w->windowRect.top) + w->bufferRows, ppdev->cyScreen});
    if (right <= left || bottom <= top)
        return FALSE;
    *cut = RECTL{static_cast<LONG>(left), static_cast<LONG>(top), static_cast<LONG>(right),
                 static_cast<LONG>(bottom)};
    return TRUE;
}

// The device offset of a screen point in a window buffer, and on the screen.
ULONG BufferOffset(const PDEV* ppdev, const ZnlWindow* w, const ZnlBufferDesc* b, LONG x, LONG y) {
    return b->deviceOffset + static_cast<ULONG>(x - w->windowRect.left) * ppdev->cjPelSize +
           static_cast<ULONG>(y - w->windowRect.top) * w->pitch;
}

// a + b held to the range of a LONG: a rectangle moved far past the screen stays past it.
LONG AddHeld(LONG a, LONG b) {
    const LONGLONG sum = LONGLONG{a} + b;
    return static_cast<LONG>(std::clamp<LONGLONG>(sum, INT32_MIN, INT32_MAX));
}

ULONG ScreenOffset(const PDEV* ppdev, LONG x, LONG y) {
    return static_cast<ULONG>(y) * static_cast<ULONG>(ppdev->lDelta) +
           static_cast<ULONG>(x) * ppdev->cjPelSize;
}

} // namespace

void ZnlBlitClipRects(PDEV* ppdev, const ZnlWindow* w, const ZnlBufferDesc* b, BOOL toScreen,
                      const RECTL* scissor) {
    if (w->clipList == nullptr)
        return;
    const ULONG count = w->clipList[0];
    const auto* rects = reinterpret_cast<const RECTL*>(w->clipList + 1);
    for (ULONG i = 0; i < count; ++i) {
        RECTL r = rects[i];
        if (scissor != nullptr) {
            r = RECTL{std::max(r.left, scissor->left), std::max(r.top, scissor->top),
                      std::min(r.right, scissor->right), std::min(r.bottom, scissor->bottom)};
        }
        RECTL cut;
        if (!CutToWindow(ppdev, w, r, &cut))
            continue;
        const ULONG buffer = BufferOffset(ppdev, w, b, cut.left, cut.top);
        const ULONG screen = ScreenOffset(ppdev, cut.left, cut.top);
        const ULONG width = static_cast<ULONG>(cut.right - cut.left) * ppdev->cjPelSize;
        const auto rows = static_cast<ULONG>(cut.bottom - cut.top);
        const auto pitch = static_cast<ULONG>(ppdev->lDelta);
        if (toScreen)
            ZnlQueueCopyBlit(ppdev, buffer, w->pitch, screen, pitch, width, rows);
        else
            ZnlQueueCopyBlit(ppdev, screen, pitch, buffer, w->pitch, width, rows);
    }
}

namespace {

// The colour buffers a window has: the private front (0) and the back (1).
BOOL AllocColourBuffer(PDEV* ppdev, ZnlWindow* w, ULONG index) {
    if (!ZnlAllocBuffer(ppdev, &w->colourBuffers[index], w->pitch, w->bufferRows, ZnlAlign::kEven4K,
                        Tiled(w->pitch)))
        return FALSE;
    w->colourBufferCount += 1;
    return TRUE;
}

// sub-code 5024's failure: no buffers, and the ApiContext says so.
void FallBackToSoftware(PDEV* ppdev, ZnlWindow* w) {
    ZnlFreeWindowBuffers(ppdev, w);
    w->softwareOnly = 1;
    const ULONG words[] = {1, 0, 0, 0};
    ZnlWriteApiWords(w, 2, words, 4);
}

} // namespace

// ---- buffers
// -------------------------------------------------------------------------------------

BOOL ZnlAllocBuffer(PDEV* ppdev, ZnlBufferDesc* buffer, ULONG pitch, ULONG rows, ZnlAlign align,
                    BOOL tiled) {
    *buffer = ZnlBufferDesc{};
    if (pitch == 0 || rows == 0 || pitch >= kBlitFieldLimit || rows >= kBlitFieldLimit)
        return FALSE;
    const ULONGLONG size =
        static_cast<ULONGLONG>(pitch) * rows + (align != ZnlAlign::kNone ? kAlignSlack : 0);
    if (size > ppdev->cjVideoMemory)
        return FALSE;
    VideoHeapRequest request{nullptr, 0, static_cast<ULONG>(size), 0};
    ULONG device = 0;
    BYTE* cpu = VideoHeapAlloc(&request, &device);
    if (cpu == nullptr)
        return FALSE;
    const bool oddUnit = device % (2 * kAlignSlack) != 0;
    if ((align == ZnlAlign::kEven4K && oddUnit) || (align == ZnlAlign::kOdd2K && !oddUnit)) {
        cpu += kAlignSlack;
        device += kAlignSlack;
    }
    *buffer = ZnlBufferDesc{cpu, device, static_cast<ULONG>(cpu - ppdev->pjScreen), request};
    if (tiled)
        ZnlClaimTile(ppdev, buffer, pitch, rows);
    QueueClear(ppdev, device, pitch, rows);
    return TRUE;
}

void ZnlFreeBuffer(PDEV* ppdev, ZnlBufferDesc* buffer) {
    if (buffer->cpuAddress == nullptr)
        return;
    ZnlReleaseTile(ppdev, buffer);
    VideoHeapFree(&buffer->heapRequest);
    *buffer = ZnlBufferDesc{};
}

void ZnlQueueCopyBlit(PDEV* ppdev, ULONG source, ULONG sourcePitch, ULONG destination,
                      ULONG destinationPitch, ULONG widthBytes, ULONG rows) {
    if (widthBytes == 0 || rows == 0)
        return;
    ULONG* q = ZnlReserveDwords(ppdev, kvx::kBlitPacketDwords);
    if (q == nullptr)
        return;
    const kvx::BlitPacket copy =
        kvx::CopyPacket(source, sourcePitch, destination, destinationPitch, widthBytes, rows);
    std::memcpy(q, &copy, sizeof copy);
}

void ZnlKickAndHold2D(PDEV* ppdev) {
    ZnlKickQueue(ppdev);
    ppdev->pShared->ul3DWaitCount = ppdev->pShared->ul3DIssued;
}

// ---- layout
// ---------------------------------------------------------------------------------------

ULONG ZnlLayOutWindowBuffers(PDEV* ppdev, ZnlWindow* w, ULONG width, ULONG height, ULONG relayout) {
    if (w->buffersPlaced)
        ZnlFreeWindowBuffers(ppdev, w);
    w->clientWidth = width;
    w->clientHeight = height;
    if (w->buffersSuspended)
        return 1;
    if (w->pixelFormat < 1 || w->pixelFormat > kPixelFormatCount)
        return 0;

    const ULONG bufferWidth = RoundUp(width, 4);
    ULONG rows = RoundUp(height, 4);
    const ULONGLONG rowBytes = static_cast<ULONGLONG>(bufferWidth) * ppdev->cjPelSize;
    if (bufferWidth == 0 || rows == 0 || w->boundClient == nullptr || ZnlIsDesktopWindow(w))
        return 1;

    ULONG result = 1;
    w->flipState = 0;
    // A row too long for any buffer is handed to the allocation, which refuses it.
    ULONG pitch = rowBytes < kBlitFieldLimit ? static_cast<ULONG>(rowBytes) : kBlitFieldLimit;
    BOOL tiled = pitch >= kTiledRowBytes;
    if (tiled) {
        pitch = RoundUp(pitch, kTiledPitchUnit);
        rows = RoundUp(rows, kTiledRowUnit);
    }
    // A double-buffered window the screen's size is a candidate for flipping: its buffers take
    // the screen's pitch, so that the display can start at any of them.
    if (DoubleBuffered(w) && width == ppdev->cxScreen && height == ppdev->cyScreen) {
        w->privateFront = 1;
        w->flipState = kFlipCandidate;
        pitch = static_cast<ULONG>(ppdev->lDelta);
        if (tiled && pitch % kTiledPitchUnit != 0) {
            tiled = FALSE;
            rows = RoundUp(height, kTiledRowUnit);
        }
    }

    w->buffersPlaced = 1;
    w->softwareOnly = 0;
    w->pitch = pitch;
    w->bufferWidth = bufferWidth;
    w->bufferRows = rows;
    w->layoutWidth = width;
    w->layoutHeight = height;
    w->colourBufferCount = 0;
    w->backSlot = 1;
    w->frontBuffer = &w->colourBuffers[0];
    w->backBuffer = &w->colourBuffers[1];

    BOOL ok = TRUE;
    if (w->privateFront)
        ok = AllocColourBuffer(ppdev, w, 0);
    if (ok && DoubleBuffered(w))
        ok = AllocColourBuffer(ppdev, w, 1);
    if (ok && HasDepth(w))
        ok = ZnlAllocBuffer(ppdev, &w->depthBuffer, pitch, rows, ZnlAlign::kOdd2K, tiled);
    if (!ok) {
        ZnlFreeWindowBuffers(ppdev, w);
        w->softwareOnly = 1;
        result = 0;
    } else {
        ZnlKickAndHold2D(ppdev);
        ZnlApplyFlipRule(ppdev, w, TRUE);
    }
    if (relayout == 0 && w->ownerApiContext != 0) {
        const ULONG words[kvx::kApiContextWindowWords] = {w->softwareOnly,
                                                          w->backBuffer->deviceOffset,
                                                          w->frontBuffer->deviceOffset,
                                                          w->depthBuffer.deviceOffset,
                                                          w->pitch,
                                                          w->bufferWidth,
                                                          w->bufferRows};
        ZnlWriteApiWords(w, 2, words, kvx::kApiContextWindowWords);
    }
    if (w->buffersPlaced)
        ZnlRestoreWindowBuffers(ppdev, w);
    return result;
}

ULONG ZnlRelayOutWindow(PDEV* ppdev, ZnlWindow* w, ULONG width, ULONG height) {
    if (ZnlIsDesktopWindow(w))
        return 1;
    return ZnlLayOutWindowBuffers(ppdev, w, width, height, 0);
}

ULONG ZnlFreeWindowBuffers(PDEV* ppdev, ZnlWindow* w) {
    if (w->flipState & kFlipActive)
        ZnlLeaveFlipMode(ppdev, w);
    ZnlWaitIdle(ppdev);
    for (ZnlBufferDesc& b : w->colourBuffers)
        ZnlFreeBuffer(ppdev, &b);
    ZnlFreeBuffer(ppdev, &w->depthBuffer);
    w->buffersPlaced = 0;
    w->pitch = 0;
    w->bufferWidth = 0;
    w->bufferRows = 0;
    w->layoutWidth = 0;
    w->layoutHeight = 0;
    w->colourBufferCount = 0;
    w->backSlot = 1;
    w->frontBuffer = &w->colourBuffers[0];
    w->backBuffer = &w->colourBuffers[1];
    w->flipState = 0;
    return 1;
}

// ---- the private front buffer
// -------------------------------------------------------------------------

ULONG ZnlAllocateFrontBuffer(PDEV* ppdev, ZnlWindow* w, const kvx::ZnlWindowArgs&) {
    if (w == nullptr)
        return 1;
    w->privateFront = 1;
    if (w->frontBuffer->cpuAddress != nullptr)
        return 1;
    if (w->pitch == 0 || w->bufferRows == 0) {
        FallBackToSoftware(ppdev, w);
        return 1;
    }
    if (w->boundClient == nullptr)
        return 1;
    if (!ZnlAllocBuffer(ppdev, w->frontBuffer, w->pitch, w->bufferRows, ZnlAlign::kEven4K,
                        Tiled(w->pitch))) {
        FallBackToSoftware(ppdev, w);
        return 1;
    }
    w->colourBufferCount += 1;
    ZnlRefreshFrontBuffer(ppdev, w);
    const ULONG front = w->frontBuffer->deviceOffset;
    ZnlWriteApiWords(w, 4, &front, 1);
    return 1;
}

ULONG ZnlFreeFrontBuffer(PDEV* ppdev, ZnlWindow* w, const kvx::ZnlWindowArgs&) {
    if (w == nullptr || ((w->flipState & kFlipActive) && !w->flipDisabled))
        return 1;
    w->privateFront = 0;
    if (w->softwareOnly) {
        ZnlLayOutWindowBuffers(ppdev, w, w->clientWidth, w->clientHeight, 0);
    } else if (w->frontBuffer->cpuAddress != nullptr) {
        ZnlWaitIdle(ppdev);
        ZnlFreeBuffer(ppdev, w->frontBuffer);
        w->colourBufferCount -= 1;
        const ULONG zero = 0;
        ZnlWriteApiWords(w, 4, &zero, 1);
    }
    return 1;
}

void ZnlRefreshFrontBuffer(PDEV* ppdev, ZnlWindow* w) {
    if (w->frontBuffer->cpuAddress == nullptr || w->clipList == nullptr)
        return;
    ZnlBlitClipRects(ppdev, w, w->frontBuffer, FALSE, nullptr);
    ZnlWaitIdle(ppdev);
}

void ZnlPresentFrontBuffer(PDEV* ppdev, ZnlWindow* w) {
    if (((w->flipState & kFlipActive) && w->flippedOnce) || w->frontBuffer->cpuAddress == nullptr ||
        w->clipList == nullptr)
        return;
    RingKick(ppdev);
    RECTL scissor;
    const RECTL* cut = nullptr;
    if (w->scissorEnable) {
        // The scissor is in window coordinates; the client gave it, so its sums are held.
        const RECTL& s = w->scissorRect;
        const RECTL& at = w->windowRect;
        scissor = RECTL{AddHeld(s.left, at.left), AddHeld(s.top, at.top), AddHeld(s.right, at.left),
                        AddHeld(s.bottom, at.top)};
        cut = &scissor;
    }
    ZnlBlitClipRects(ppdev, w, w->frontBuffer, TRUE, cut);
    ZnlKickAndHold2D(ppdev);
}

ULONG ZnlSyncBuffers(PDEV* ppdev, ZnlWindow* w, const kvx::ZnlSyncBuffersArgs& args) {
    if (w == nullptr) {
        ZnlWaitIdle(ppdev);
        return 1;
    }
    const ULONG savedEnable = w->scissorEnable;
    const RECTL savedRect = w->scissorRect;
    w->scissorEnable = 1;
    w->scissorRect =
        RECTL{static_cast<LONG>(args.x), static_cast<LONG>(args.y),
              static_cast<LONG>(args.x + args.width), static_cast<LONG>(args.y + args.height)};
    ZnlWaitIdle(ppdev);
    if (args.present)
        ZnlPresentFrontBuffer(ppdev, w);
    w->scissorEnable = savedEnable;
    w->scissorRect = savedRect;
    // Reads of the frame buffer make the CPU's writes to it complete before the chip goes on.
    volatile BYTE* frameBuffer = ppdev->pjScreen;
    (void)frameBuffer[0];
    (void)frameBuffer[32];
    return 1;
}

ULONG ZnlSetScissorRect(PDEV*, ZnlWindow* w, const kvx::ZnlScissorArgs& args) {
    if (w != nullptr) {
        w->scissorEnable = args.enable;
        w->scissorRect = RECTL{static_cast<LONG>(args.left), static_cast<LONG>(args.top),
                               static_cast<LONG>(args.right), static_cast<LONG>(args.bottom)};
    }
    return 1;
}

// ---- CPU copies between a client image and the screen
// -----------------------------------------------------

namespace {

// Each visible row of the window between the client image (rows of the image width raised to
// an even number of pixels) and the screen; columns beyond the image's width are left out. 0 when
// the image is not the caller's memory.
ULONG CopyImage(PDEV* ppdev, ZnlWindow* w, const kvx::ZnlCopyBufferArgs& args, BOOL toScreen) {
    if (w == nullptr || w->clipList == nullptr)
        return 1;
    const ULONG bpp = ppdev->cjPelSize;
    const ULONGLONG stride = (static_cast<ULONGLONG>(args.imageWidth) + 1) / 2 * 2 * bpp;
    const ULONG count = w->clipList[0];
    const auto* rects = reinterpret_cast<const RECTL*>(w->clipList + 1);
    for (ULONG i = 0; i < count; ++i) {
        const RECTL& r = rects[i];
        const LONG left = std::max<LONG>({r.left, w->windowRect.left, 0});
        const LONG top = std::max<LONG>({r.top, w->windowRect.top, 0});
        const LONG right = std::min<LONG>(r.right, static_cast<LONG>(ppdev->cxScreen));
        const LONG bottom = std::min<LONG>(r.bottom, static_cast<LONG>(ppdev->cyScreen));
        const LONGLONG imageX = static_cast<LONGLONG>(left) - w->windowRect.left;
        if (right <= left || bottom <= top || imageX >= args.imageWidth)
            continue;
        const ULONG columns = static_cast<ULONG>(
            std::min<LONGLONG>(right - left, static_cast<LONGLONG>(args.imageWidth) - imageX));
        for (LONG y = top; y < bottom; ++y) {
            const ULONGLONG image = args.image +
                                    static_cast<ULONGLONG>(y - w->windowRect.top) * stride +
                                    static_cast<ULONGLONG>(imageX) * bpp;
            if (image + static_cast<ULONGLONG>(columns) * bpp > 0x100000000ull)
                return 0;
            BYTE* screen = ppdev->pjScreen + ScreenOffset(ppdev, left, y);
            const BOOL copied =
                toScreen ? CopyFromClient(screen, static_cast<ULONG>(image), columns * bpp)
                         : CopyToClient(static_cast<ULONG>(image), screen, columns * bpp);
            if (!copied)
                return 0;
        }
    }
    return 1;
}

} // namespace

ULONG ZnlCopySystemToPrimary(PDEV* ppdev, ZnlWindow* w, const kvx::ZnlCopyBufferArgs& args) {
    return CopyImage(ppdev, w, args, TRUE);
}

ULONG ZnlCopyPrimaryToSystem(PDEV* ppdev, ZnlWindow* w, const kvx::ZnlCopyBufferArgs& args) {
    return CopyImage(ppdev, w, args, FALSE);
}

// ---- mode sets
// ------------------------------------------------------------------------------------

void ZnlReleaseVideoMemory(PDEV* ppdev) {
    if (!ZnlHoldsLayer(ppdev))
        return;
    for (void* node = ppdev->windowList.pHead; node != nullptr;
         node = DblLinkListNext(&ppdev->windowList, node)) {
        auto* w = static_cast<ZnlWindow*>(node);
        if (!w->buffersPlaced)
            continue;
        if (w->regionCount[0] != 0)
            ZnlSaveWindowBuffers(ppdev, w);
        ZnlFreeWindowBuffers(ppdev, w);
    }
    ZnlFreeRegionMemory(ppdev);
    if (ppdev->ulDmaMode == 1)
        ZnlEvictAllTextures(ppdev);
    ZnlWaitIdle(ppdev);
    ZnlWaitFlipDone(ppdev);
}

void ZnlLayOutAfterModeSet(PDEV* ppdev) {
    if (!ZnlHoldsLayer(ppdev))
        return;
    for (void* node = ppdev->windowList.pHead; node != nullptr;
         node = DblLinkListNext(&ppdev->windowList, node)) {
        auto* w = static_cast<ZnlWindow*>(node);
        ZnlLayOutWindowBuffers(ppdev, w, w->clientWidth, w->clientHeight, 1);
        if (w->buffersPlaced)
            ZnlSignalWindowClient(w);
    }
}

} // namespace kvxdisp
