// Pixel formats and the windows they are set on: DrvDescribePixelFormat with the five formats of
// the 16-bit modes, DrvSetPixelFormat, which gives the window a window object and a ZnlWindow, and
// the window object's change procedure, whose WOC_DELETE lets the window go. The tracking of a
// window's size and visibility (WOC_RGN_CLIENT) and flips are later work (placeholders.cpp).
#include <cstring>
#include <iterator>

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
        ZnlTrackWindow(ppdev, window, pwo);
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
