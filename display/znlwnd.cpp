// Pixel formats and the windows they are set on: DrvDescribePixelFormat with the five formats of
// the 16-bit modes, DrvSetPixelFormat, which gives the window a window object and a ZnlWindow, the
// window object's change procedure (tracking a window's size and visibility: laying its buffers
// out again, giving them up while nothing of it shows, telling the clients through their events;
// and the window's deletion), flip mode for a fully visible full-screen window, DrvSwapBuffers and
// sub-code 5021.
//
// Flip mode: the window has three colour buffers with the screen's pitch; a swap points the
// display start at the back buffer (a register packet on the 3D queue, which the board applies at
// once and marks pending until the next vertical retrace) and the next buffer becomes the back
// buffer. At most one display-start change is in flight (flipPending): the next swap, and leaving
// flip mode, wait for it through CRTC 0x40 bit 7.
//
// Choices beyond the system's own description:
// - A window that shows nothing (minimised) leaves flip mode at once, also when its buffers are
//   not given up (a client without an event), so that the screen shows the desktop again.
// - The clip list holds as many rectangles as it was allocated for: when the platform does not
//   give the count, the rectangles are counted by a first enumeration.
// - The colour-buffer register's format word is kvx::ColorBufferFormat's (the OpenGL driver's
//   encoding: width and rows in 4-pixel units less one, pitch in 8-byte units, bit 26 for 5-6-5
//   pixels, bits 27-31 zero).
#include <algorithm>
#include <cstring>
#include <iterator>

#include "fence.h"
#include "kvx/packets.h"
#include "kvx/registers.h"
#include "platform/hal/hal.h"
#include "platform/win32/wingdi.h"
#include "znl3d.h"

namespace kvxdisp {

namespace {

// PFD_DRAW_TO_WINDOW | PFD_SUPPORT_GDI | PFD_SUPPORT_OPENGL, and with PFD_DOUBLEBUFFER and
// PFD_SWAP_COPY for the double-buffered formats.
constexpr DWORD kSingleBuffered = 0x34;
constexpr DWORD kDoubleBuffered = 0x435;
static_assert(kSingleBuffered == (PFD_DRAW_TO_WINDOW | PFD_SUPPORT_GDI | PFD_SUPPORT_OPENGL));
static_assert(kDoubleBuffered == (kSingleBuffered | PFD_DOUBLEBUFFER | PFD_SWAP_COPY));

struct PixelFormat {
    DWORD flags;
    BYTE depthBits;
    BYTE accumBits; // red, green, blue and alpha a quarter each
    BYTE stencilBits;
};
constexpr PixelFormat kPixelFormats[] = {
    {kSingleBuffered, 0, 0, 0},  {kDoubleBuffered, 0, 0, 0},   {kSingleBuffered, 16, 0, 0},
    {kDoubleBuffered, 16, 0, 0}, {kDoubleBuffered, 16, 32, 8},
};
static_assert(std::size(kPixelFormats) == kPixelFormatCount);

// The 5-6-5 layout when the mode's green mask is six bits at bit 5, else 5-5-5.
constexpr ULONG kGreenMask565 = 0x7E0;

PIXELFORMATDESCRIPTOR Describe(const PDEV* ppdev, LONG format) {
    const PixelFormat& f = kPixelFormats[format - 1];
    const bool rgb565 = ppdev->flGreen == kGreenMask565;
    PIXELFORMATDESCRIPTOR pfd{};
    pfd.nSize = sizeof(PIXELFORMATDESCRIPTOR);
    pfd.nVersion = 1;
    pfd.dwFlags = f.flags;
    pfd.iPixelType = PFD_TYPE_RGBA;
    pfd.cColorBits = 16;
    pfd.cRedBits = 5;
    pfd.cRedShift = rgb565 ? 11 : 10;
    pfd.cGreenBits = rgb565 ? 6 : 5;
    pfd.cGreenShift = 5;
    pfd.cBlueBits = 5;
    pfd.cBlueShift = 0;
    pfd.cAccumBits = f.accumBits;
    pfd.cAccumRedBits = pfd.cAccumGreenBits = pfd.cAccumBlueBits = pfd.cAccumAlphaBits =
        static_cast<BYTE>(f.accumBits / 4);
    pfd.cDepthBits = f.depthBits;
    pfd.cStencilBits = f.stencilBits;
    pfd.iLayerType = PFD_MAIN_PLANE;
    return pfd;
}

} // namespace

LONG DrvDescribePixelFormat(DHPDEV dhpdev, LONG iPixelFormat, ULONG cjpfd,
                            PIXELFORMATDESCRIPTOR* ppfd) {
    const PDEV* ppdev = PdevOf(dhpdev);
    if (ppdev->cBitsPerPel != 16)
        return 0;
    if (ppfd == nullptr)
        return kPixelFormatCount;
    if (cjpfd < sizeof(PIXELFORMATDESCRIPTOR) || iPixelFormat < 1 ||
        iPixelFormat > kPixelFormatCount)
        return 0;
    const PIXELFORMATDESCRIPTOR pfd = Describe(ppdev, iPixelFormat);
    std::memcpy(ppfd, &pfd, sizeof(pfd));
    return kPixelFormatCount;
}

BOOL DrvSetPixelFormat(SURFOBJ* pso, LONG iPixelFormat, HWND hwnd) {
    PDEV* ppdev = PdevOf(pso->dhpdev);
    // A PDEV that waits for the 3D layer's hand-over has no window list yet.
    if (ppdev->windowList.cGrow == 0)
        return FALSE;
    WNDOBJ* pwo = EngCreateWnd(pso, hwnd, &ZnlWndObjChanged, WO_RGN_CLIENT | WO_RGN_SURFACE_DELTA,
                               iPixelFormat);
    if (pwo == nullptr || pwo == WNDOBJ_ALREADY_EXISTS)
        return FALSE;
    auto* window = static_cast<ZnlWindow*>(DblLinkListAlloc(&ppdev->windowList));
    if (window == nullptr)
        return FALSE;
    WNDOBJ_vSetConsumer(pwo, window);
    DblLinkListInsertAfter(&ppdev->windowList, window, ppdev->windowList.pHead);

    *window = ZnlWindow{};
    window->pixelFormat = iPixelFormat;
    window->windowHandle = hwnd;
    window->windowObject = pwo;
    // The single-buffered formats keep a front buffer of their own.
    window->privateFront = iPixelFormat == 1 || iPixelFormat == 3 ? 1 : 0;
    window->backSlot = 1;
    window->frontBuffer = &window->colourBuffers[0];
    window->backBuffer = &window->colourBuffers[1];
    return TRUE;
}

// ---- window tracking
// ---------------------------------------------------------------------------------

namespace {

// Rectangles taken from the window object per enumeration call.
constexpr ULONG kEnumBatch = 16;
struct EnumBatch {
    ULONG c;
    RECTL rects[kEnumBatch];
};

// The window's visible rectangles as a new clip list: the count, then the rectangles. The list
// holds `capacity` rectangles at most (the count the platform gave, or one counted here).
ULONG* BuildClipList(WNDOBJ* pwo, ULONG count) {
    if (count == 0xFFFFFFFF) {
        count = 0;
        EnumBatch batch;
        BOOL more = TRUE;
        while (more) {
            more = WNDOBJ_bEnum(pwo, sizeof batch, &batch.c);
            count += std::min(batch.c, kEnumBatch);
        }
        WNDOBJ_cEnumStart(pwo, CT_RECTANGLES, CD_ANY, 0);
    }
    const ULONGLONG bytes = 4 + 16ull * count;
    if (bytes > 0xFFFFFFFFull)
        return nullptr;
    auto* list = static_cast<ULONG*>(EngAllocMem(0, static_cast<ULONG>(bytes), kTagDriver));
    if (list == nullptr)
        return nullptr;
    auto* rects = reinterpret_cast<RECTL*>(list + 1);
    ULONG filled = 0;
    EnumBatch batch;
    BOOL more = TRUE;
    while (more && filled < count) {
        more = WNDOBJ_bEnum(pwo, sizeof batch, &batch.c);
        const ULONG take = std::min({batch.c, kEnumBatch, count - filled});
        std::copy(batch.rects, batch.rects + take, rects + filled);
        filled += take;
    }
    list[0] = filled;
    return list;
}

void FreeClipList(ZnlWindow* w) {
    if (w->clipList != nullptr)
        EngFreeMem(w->clipList);
    w->clipList = nullptr;
}

void TrackWindow(PDEV* ppdev, ZnlWindow* w, WNDOBJ* pwo) {
    const RECTL client = pwo->rclClient;
    const LONG width = std::max<LONG>(client.right - client.left, 0);
    const LONG height = std::max<LONG>(client.bottom - client.top, 0);
    if (width == 0 || height == 0) {
        // Nothing of the window shows: it cannot stay on the screen by flipping, whether or not
        // its buffers are given up.
        FreeClipList(w);
        if (w->flipState & kFlipActive)
            ZnlLeaveFlipMode(ppdev, w);
        ZnlSuspendWindow(ppdev, w);
        return;
    }
    const LONG oldWidth = w->windowRect.right - w->windowRect.left;
    const LONG oldHeight = w->windowRect.bottom - w->windowRect.top;
    if (width != oldWidth || height != oldHeight) {
        w->windowRect = client;
        ZnlRelayOutWindow(ppdev, w, static_cast<ULONG>(width), static_cast<ULONG>(height));
        // Memory may suffice for others now.
        if (width < oldWidth || height < oldHeight)
            ZnlRelayOutOthers(ppdev, w);
    }

    const BYTE complexity = pwo->coClient.iDComplexity;
    if (complexity != DC_RECT && complexity != DC_COMPLEX)
        return;
    ULONG count = WNDOBJ_cEnumStart(pwo, CT_RECTANGLES, CD_ANY, 0);
    if (complexity == DC_RECT) {
        count = 1;
    }
    const RECTL& bounds = pwo->coClient.rclBounds;
    if (complexity == DC_RECT && (bounds.right <= bounds.left || bounds.bottom <= bounds.top))
        ZnlSuspendWindow(ppdev, w);
    else if (w->buffersSuspended)
        ZnlResumeWindow(ppdev, w);
    FreeClipList(w);
    w->clipList = BuildClipList(pwo, count);
    w->windowRect = client;
    ZnlApplyFlipRule(ppdev, w, TRUE);
}

} // namespace

void ZnlSuspendWindow(PDEV* ppdev, ZnlWindow* w) {
    if (w->boundClient == nullptr || w->boundClient->eventHandle == 0 || !w->buffersPlaced)
        return;
    if (w->regionCount[0] != 0)
        ZnlSaveWindowBuffers(ppdev, w);
    ZnlFreeWindowBuffers(ppdev, w);
    w->buffersSuspended = 1;
    ZnlRelayOutOthers(ppdev, w);
}

void ZnlResumeWindow(PDEV* ppdev, ZnlWindow* w) {
    w->buffersSuspended = 0;
    if (w->boundClient == nullptr || w->boundClient->eventHandle == 0)
        return;
    if (!w->buffersPlaced)
        ZnlLayOutWindowBuffers(ppdev, w, w->clientWidth, w->clientHeight, 1);
    ZnlSignalWindowClient(w);
}

void ZnlRelayOutOthers(PDEV* ppdev, ZnlWindow* except) {
    for (void* node = ppdev->windowList.pHead; node != nullptr;
         node = DblLinkListNext(&ppdev->windowList, node)) {
        auto* w = static_cast<ZnlWindow*>(node);
        if (w == except || w->buffersSuspended || w->buffersPlaced || w->boundClient == nullptr ||
            w->boundClient->eventHandle == 0)
            continue;
        ZnlLayOutWindowBuffers(ppdev, w, w->clientWidth, w->clientHeight, 1);
        if (w->buffersPlaced)
            ZnlSignalWindowClient(w);
    }
}

// ---- flip mode
// ---------------------------------------------------------------------------------------

namespace {

// Extended register 9 bit 0 opens CRTC 0x40 (the display start's extension with its pending
// bit); a 16-bit read of the CRTC index port gives the index and, in bits 8-15, the register.
constexpr USHORT kStartPendingWord = static_cast<USHORT>(kvx::kCrtcStartPending) << 8;

// Whether a display-start change is pending: CRTC 0x40 bit 7, read with the CRTC extension opened
// under the register semaphore. With `untilDone` the read repeats, kicking the 3D queue between
// reads, until the change has taken effect.
BOOL StartPending(PDEV* ppdev, BOOL untilDone) {
    RegisterSemaphoreLock lock(ppdev);
    const UCHAR saved = ReadExtReg(ppdev, kvx::kExtCrtcExtension);
    WriteExtReg(ppdev, kvx::kExtCrtcExtension, saved | kvx::kExtCrtcExtensionOpen);
    BOOL pending = FALSE;
    for (;;) {
        WritePort(ppdev->ioCrtcIndex, kvx::kCrtcStartExtension);
        pending = (ReadPortWord(ppdev->ioCrtcIndex) & kStartPendingWord) != 0;
        if (!pending || !untilDone)
            break;
        ZnlKickQueue(ppdev);
    }
    WriteExtReg(ppdev, kvx::kExtCrtcExtension, saved);
    return pending;
}

// The display-start packet, then the colour-buffer register for the new back buffer (three NOPs
// in DMA mode 1, where the OpenGL driver sets it from the ApiContext). Nothing when the queue has
// no room.
void QueueFlip(PDEV* ppdev, const ZnlWindow* w, ULONG start, BOOL countFlip) {
    const ULONG dwords = 1 + 2 + (countFlip ? 3 : 0) + 3;
    ULONG* q = ZnlReserveDwords(ppdev, dwords);
    if (q == nullptr)
        return;
    *q++ = kvx::kCmdFlush;
    *q++ = kvx::Reg3D(kvx::k3DRegDisplayStart, 0);
    *q++ = start;
    if (countFlip) {
        kvx::MiniportSharedBlock* s = ppdev->pShared;
        s->ulFlipIssued = s->ulFlipIssued + 1;
        *q++ = kvx::kCmdStoreDword;
        *q++ = ppdev->flipCountAddress;
        *q++ = s->ulFlipIssued;
    }
    if (ppdev->ulDmaMode == 1) {
        *q++ = kvx::kCmdNop;
        *q++ = kvx::kCmdNop;
        *q++ = kvx::kCmdNop;
    } else {
        *q++ = kvx::Reg3D(kvx::k3DRegColorBuffer, 0);
        *q++ = w->backBuffer->deviceOffset;
        *q++ = ZnlColorBufferFormat(ppdev, w);
    }
}

void QueueWaitForStart(PDEV* ppdev) {
    if (ULONG* q = ZnlReserveDwords(ppdev, 1))
        *q = kvx::kCmdWaitDisplayStart;
}

// The display start in flight has been queued: its ring count.
void StartInFlight(PDEV* ppdev) {
    ZnlKickQueue(ppdev);
    ppdev->flipRingCount = ppdev->pShared->ul3DIssued;
    ppdev->flipPending = 1;
}

// Waits (kicking) until the chip has written every flip count queued.
void WaitFlipCounts(PDEV* ppdev) {
    const kvx::MiniportSharedBlock* s = ppdev->pShared;
    while (s->ulFlipCompleted.Load() != s->ulFlipIssued) {
        ZnlKickQueue(ppdev);
        PlatformPause();
    }
}

} // namespace

ULONG ZnlColorBufferFormat(const PDEV* ppdev, const ZnlWindow* w) {
    return kvx::ColorBufferFormat(w->bufferWidth, w->bufferRows, w->pitch,
                                  ppdev->flGreen == kGreenMask565);
}

void ZnlWaitFlipDone(PDEV* ppdev) {
    if (!ppdev->flipPending)
        return;
    const kvx::MiniportSharedBlock* s = ppdev->pShared;
    while (s->ul3DCompleted.Load() < ppdev->flipRingCount) {
        ZnlKickQueue(ppdev);
        PlatformPause();
    }
    StartPending(ppdev, TRUE);
    ppdev->flipPending = 0;
    ppdev->flipRingCount = 0;
}

BOOL ZnlAddFlipBuffers(PDEV* ppdev, ZnlWindow* w) {
    while (w->colourBufferCount < 3) {
        ZnlBufferDesc* free = nullptr;
        for (ZnlBufferDesc& b : w->colourBuffers) {
            if (b.cpuAddress == nullptr) {
                free = &b;
                break;
            }
        }
        if (free == nullptr ||
            !ZnlAllocBuffer(ppdev, free, w->pitch, w->bufferRows, ZnlAlign::kEven4K,
                            w->pitch >= 1024 && w->pitch % 128 == 0))
            return FALSE;
        w->colourBufferCount += 1;
        ZnlKickAndHold2D(ppdev);
    }
    return TRUE;
}

void ZnlLeaveFlipMode(PDEV* ppdev, ZnlWindow* w) {
    ZnlWaitFlipDone(ppdev);
    w->flipState &= static_cast<BYTE>(~kFlipActive);
    w->flippedOnce = 0;
    QueueFlip(ppdev, w, 0, FALSE);
    StartInFlight(ppdev);
    ZnlWaitFlipDone(ppdev);
}

void ZnlApplyFlipRule(PDEV* ppdev, ZnlWindow* w, BOOL checkClip) {
    BOOL fullyVisible = TRUE;
    if (checkClip && w->clipList != nullptr) {
        const auto* r = reinterpret_cast<const RECTL*>(w->clipList + 1);
        fullyVisible = w->clipList[0] == 1 && r->left == 0 && r->top == 0 &&
                       r->right == static_cast<LONG>(ppdev->cxScreen) &&
                       r->bottom == static_cast<LONG>(ppdev->cyScreen);
    }
    const BOOL eligible = (w->flipState & kFlipCandidate) && !w->flipDisabled && fullyVisible;
    if (eligible && !(w->flipState & kFlipActive)) {
        w->flippedOnce = 0;
        w->flipState |= kFlipActive;
        ZnlAddFlipBuffers(ppdev, w);
    } else if (!eligible && (w->flipState & kFlipActive)) {
        ZnlLeaveFlipMode(ppdev, w);
    }
}

ULONG ZnlSetFlipStatus(PDEV*, ZnlWindow* w, const kvx::ZnlFlipStatusArgs& args) {
    if (w != nullptr)
        w->flipDisabled = args.value == 0 ? 1 : 0;
    return 1;
}

// ---- swaps
// -------------------------------------------------------------------------------------------

namespace {

// The chip revision whose display-start change needs the retrace wait of the previous one in the
// stream rather than a poll.
constexpr ULONG kRevisionStartInStream = 0x21;

void Flip(PDEV* ppdev, ZnlWindow* w) {
    kvx::MiniportSharedBlock* s = ppdev->pShared;
    if (ppdev->ulExtReg4 == kRevisionStartInStream) {
        if (ppdev->flipPending) {
            WaitFlipCounts(ppdev);
            // The change is still in the stream, or on its way to the screen: the chip waits
            // for it before the new one.
            if (s->ul3DCompleted.Load() < ppdev->flipRingCount || StartPending(ppdev, FALSE))
                QueueWaitForStart(ppdev);
        }
    } else {
        ZnlWaitFlipDone(ppdev);
    }

    w->flippedOnce = 1;
    w->backSlot = (w->backSlot + 1) % w->colourBufferCount;
    w->frontBuffer = w->backBuffer;
    w->backBuffer = &w->colourBuffers[w->backSlot];
    QueueFlip(ppdev, w, w->frontBuffer->deviceOffset, TRUE);
    // With two buffers the old front is the next back buffer: nothing may be drawn into it
    // before it has left the screen.
    if (w->colourBufferCount == 2)
        QueueWaitForStart(ppdev);
    StartInFlight(ppdev);

    const ULONG offsets[] = {w->backBuffer->deviceOffset, w->frontBuffer->deviceOffset};
    ZnlWriteApiWords(w, 3, offsets, 2);
    if (ppdev->ulDmaMode == 1) {
        const ULONG changed = 1;
        ZnlWriteApiWords(w, 9, &changed, 1);
    }
}

void CopySwap(PDEV* ppdev, ZnlWindow* w) {
    RingKick(ppdev);
    WaitFlipCounts(ppdev);
    ZnlBlitClipRects(ppdev, w, w->backBuffer, TRUE);
    if (w->privateFront && w->frontBuffer->cpuAddress != nullptr)
        ZnlQueueCopyBlit(ppdev, w->backBuffer->deviceOffset, w->pitch, w->frontBuffer->deviceOffset,
                         w->pitch, w->bufferWidth * ppdev->cjPelSize, w->bufferRows);
    ZnlKickAndHold2D(ppdev);
}

} // namespace

BOOL DrvSwapBuffers(SURFOBJ* pso, WNDOBJ* pwo) {
    if (pso == nullptr || pwo == nullptr)
        return TRUE;
    PDEV* ppdev = PdevOf(pso->dhpdev);
    auto* w = static_cast<ZnlWindow*>(pwo->pvConsumer);
    if (w == nullptr || !ZnlHoldsLayer(ppdev))
        return TRUE;
    if (w->pixelFormat == 1 || w->pixelFormat == 3 || !w->buffersPlaced ||
        w->backBuffer->cpuAddress == nullptr)
        return TRUE;
    if ((w->flipState & kFlipActive) && !w->flipDisabled && w->colourBufferCount >= 2) {
        Flip(ppdev, w);
        return TRUE;
    }
    if (w->clipList != nullptr)
        CopySwap(ppdev, w);
    return TRUE;
}

// The window object's change procedure, for the device of the current mode (GDI serialises it
// with the device's other calls).
void ZnlWndObjChanged(WNDOBJ* pwo, FLONG fl) {
    if (pwo == nullptr || (fl & WOC_CHANGED))
        return;
    PDEV* ppdev = GetCurrentDevice();
    auto* window = static_cast<ZnlWindow*>(pwo->pvConsumer);
    if (ppdev == nullptr || window == nullptr)
        return;
    if (fl & WOC_DELETE) {
        ZnlDeleteWindow(ppdev, window);
        return;
    }
    if (fl & WOC_RGN_CLIENT)
        TrackWindow(ppdev, window, pwo);
}

void ZnlDeleteWindow(PDEV* ppdev, ZnlWindow* window) {
    window->ownerApiContext = 0;
    window->boundClient = nullptr;
    ZnlFreeWindowBuffers(ppdev, window);
    ZnlRelayOutOthers(ppdev, window);
    ZnlReleaseWindowDmaBuffers(ppdev, window);
    if (window->clipList != nullptr) {
        EngFreeMem(window->clipList);
        window->clipList = nullptr;
    }
    ZnlFreeSavedBuffers(window);
    WNDOBJ_vSetConsumer(window->windowObject, nullptr);
    DblLinkListUnlink(&ppdev->windowList, window);
    DblLinkListFree(&ppdev->windowList, window);
}

} // namespace kvxdisp
