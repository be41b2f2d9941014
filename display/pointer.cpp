// The hardware pointer: DrvSetPointerShape and DrvMovePointer on the chip's two-colour pointer,
// the pointer set-up of every mode set, and the panning of a display whose visible window is
// smaller than the screen (a virtual desktop, a panel or a TV), so that the pointer stays inside
// the window. The pointer image lies in the kvx::kPointerImageBytes after the screen (cjScreen);
// its format is the board's (board/pointer.h).
//
// GDI calls DrvMovePointer asynchronously (GCAPS_ASYNCMOVE), beside any other call of the device
// but DrvSetPointerShape and the mode set: every register access here, the panning routines' CRTC
// and attribute-controller accesses included, takes the register semaphore, so that the index/data
// sequences of a move and of a concurrent escape or kernel driver cannot interleave.
#include <algorithm>
#include <cstring>

#include "display.h"
#include "drv.h"
#include "kvx/miniport.h"
#include "kvx/registers.h"

namespace kvxdisp {

namespace {

// The image: groups of 16 bytes, 8 of AND mask then 8 of XOR mask; a 32 x 32 image holds two rows
// of 4 bytes per group, a 64 x 64 image one row of 8 bytes.
constexpr ULONG kGroupBytes = 16;
constexpr ULONG kXorOffset = 8;
constexpr LONG kSmallSize = 32;
constexpr LONG kLargeSize = 64;
// The mask bitmap holds the AND plane above the XOR plane: twice the pointer's height.
constexpr LONG kMaxMaskHeight = 2 * kLargeSize + 1;
constexpr LONG kMaxSmallMaskHeight = 2 * kSmallSize + 1;

// The pixel panning keeps the display on (attribute index bit 5).
constexpr UCHAR kPixelPanningIndex = kvx::kAttrPixelPanning | kvx::kAttrVideoOn;

bool ModeHas(const PDEV* ppdev, ULONG bits) {
    return (ppdev->flModeAttributes & bits) != 0;
}

// A coordinate as the pointer registers take it: a magnitude, bit 15 set when negative.
USHORT PointerCoordinate(LONG v) {
    if (v >= 0)
        return static_cast<USHORT>(std::min<LONG>(v, 0x7FFF));
    return static_cast<USHORT>(std::min<LONG>(-v, 0x7FFF) | kvx::kPointerNegative);
}

// The bits of byte j of a row that lie inside a shape `width` pixels wide (most significant bit
// first).
BYTE ShapeBits(LONG width, ULONG j) {
    const LONG first = static_cast<LONG>(8 * j);
    if (width >= first + 8)
        return 0xFF;
    if (width <= first)
        return 0;
    return static_cast<BYTE>(0xFF << (8 - (width - first)));
}

// Builds the image from the mask (AND plane in the upper `height` rows, XOR plane below) and
// copies it behind the screen. Every pixel outside the shape is transparent (AND 1, XOR 0): the
// image starts so, and the bits of a row beyond the shape's width, which the mask holds only as
// row padding, are made so too.
void PointerUploadShape(PDEV* ppdev, LONG width, LONG height, SURFOBJ* psoMask, ULONG cjRow,
                        ULONG cRows) {
    BYTE image[kvx::kPointerImageBytes];
    const ULONG cjImage = cRows == static_cast<ULONG>(kLargeSize) ? kvx::kPointerImageBytes
                                                                  : kvx::kPointerImageBytes / 4;
    for (ULONG g = 0; g < cjImage; g += kGroupBytes) {
        std::memset(image + g, 0xFF, kXorOffset);
        std::memset(image + g + kXorOffset, 0x00, kGroupBytes - kXorOffset);
    }
    // The row's bytes: whole 32-bit words of the shape, no more than the image's row holds.
    const ULONG cjCopy = std::min<ULONG>(static_cast<ULONG>((width + 31) / 32) * 4, cjRow);
    const auto* scan0 = static_cast<const BYTE*>(psoMask->pvScan0);
    const LONG rows = std::min<LONG>(height, static_cast<LONG>(cRows));
    for (LONG r = 0; r < rows; ++r) {
        const BYTE* andSource = scan0 + r * psoMask->lDelta;
        const BYTE* xorSource = scan0 + (height + r) * psoMask->lDelta;
        BYTE* andMask = cRows == static_cast<ULONG>(kLargeSize)
                            ? image + r * kGroupBytes
                            : image + r / 2 * kGroupBytes + r % 2 * cjRow;
        BYTE* xorMask = andMask + kXorOffset;
        for (ULONG j = 0; j < cjCopy; ++j) {
            const BYTE inside = ShapeBits(width, j);
            andMask[j] = static_cast<BYTE>((andSource[j] & inside) | ~inside);
            xorMask[j] = static_cast<BYTE>(xorSource[j] & inside);
        }
    }
    std::memcpy(ppdev->pjScreen + ppdev->cjScreen, image, cjImage);
}

// Display start (in 4-byte units) and pixel panning, written under the register semaphore.
void WriteDisplayStart(PDEV* ppdev, ULONG start, UCHAR pan) {
    RegisterSemaphoreLock lock(ppdev);
    ReadPort(ppdev->ioInputStatus); // resets the attribute flip-flop: the next write is an index
    WritePort(ppdev->ioAttrIndex, kPixelPanningIndex);
    WritePort(ppdev->ioAttrIndex, pan);
    WritePortWord(ppdev->ioCrtcIndex,
                  static_cast<USHORT>(kvx::kCrtcStartLow | (start & 0xFF) << 8));
    WritePortWord(ppdev->ioCrtcIndex,
                  static_cast<USHORT>(kvx::kCrtcStartHigh | ((start >> 8) & 0xFF) << 8));
    if (ppdev->usStartExtension != 0)
        WritePortWord(ppdev->ioCrtcIndexAlt,
                      static_cast<USHORT>(ppdev->usStartExtension | ((start >> 16) & 0xFF) << 8));
}

// Moves one axis of the visible window [*low, *high] (inclusive, `span` = size - 1) so that it
// holds `p`: a position before it becomes its first, one at or past its end its last. TRUE when
// the window moved.
bool FollowPointer(LONG p, LONG span, LONG* low, LONG* high) {
    if (p < *low) {
        *low = p;
        *high = p + span;
        return true;
    }
    if (p >= *high) {
        *high = p;
        *low = p - span;
        return true;
    }
    return false;
}

void SetWindow(PDEV* ppdev, ULONG cx, ULONG cy) {
    ppdev->xPanLeft = 0;
    ppdev->yPanTop = 0;
    ppdev->xPanRight = static_cast<LONG>(cx);
    ppdev->yPanBottom = static_cast<LONG>(cy);
}

} // namespace

// ---- showing and placing
// -------------------------------------------------------------------------

void PointerShow(PDEV* ppdev, BOOL bShow) {
    if (ppdev->flPointer & kPointerDisabled)
        return;
    ppdev->flPointer &= ~kPointerShown;
    ULONG control = ppdev->jPointerControl;
    if (bShow) {
        ppdev->flPointer |= kPointerShown;
        control |= kvx::kPointerShow | ((ppdev->flPointer & kPointerLarge) ? kvx::kPointer64 : 0);
    }
    RegisterSemaphoreLock lock(ppdev);
    WriteExtReg(ppdev, kvx::kExtPointerControl, static_cast<UCHAR>(control));
}

void PointerSetPosition(PDEV* ppdev) {
    if (ppdev->flPointer & kPointerDisabled)
        return;
    const USHORT x = PointerCoordinate(ppdev->xPointer - ppdev->xHot - ppdev->xPanLeft);
    const USHORT y = PointerCoordinate(ppdev->yPointer - ppdev->yHot - ppdev->yPanTop);
    RegisterSemaphoreLock lock(ppdev);
    WriteExtReg(ppdev, kvx::kExtPointerXLow, static_cast<UCHAR>(x));
    WriteExtReg(ppdev, kvx::kExtPointerXHigh, static_cast<UCHAR>(x >> 8));
    WriteExtReg(ppdev, kvx::kExtPointerYLow, static_cast<UCHAR>(y));
    WriteExtReg(ppdev, kvx::kExtPointerYHigh, static_cast<UCHAR>(y >> 8));
}

void PointerHideForReset(PDEV* ppdev) {
    PointerShow(ppdev, FALSE);
}

// ---- GDI's entry points
// --------------------------------------------------------------------------

ULONG DrvSetPointerShape(SURFOBJ* pso, SURFOBJ* psoMask, SURFOBJ* psoColor, XLATEOBJ*, LONG xHot,
                         LONG yHot, LONG x, LONG y, RECTL*, FLONG fl) {
    PDEV* ppdev = PdevOf(pso->dhpdev);
    if (!(ppdev->flPointer & kPointerDisabled)) {
        UCHAR status;
        {
            RegisterSemaphoreLock lock(ppdev);
            status = ReadExtReg(ppdev, ppdev->jPointerStatusIndex);
        }
        if (status & kvx::kDisplayStatusNoPointer) {
            PointerShow(ppdev, FALSE);
            ppdev->flPointer |= kPointerDisabled;
        }
    }
    if (psoMask == nullptr) {
        PointerShow(ppdev, FALSE);
        return SPS_DECLINE;
    }

    ppdev->xHot = xHot;
    ppdev->yHot = yHot;
    ppdev->xPointer = x;
    ppdev->yPointer = y;
    const LONG width = psoMask->sizlBitmap.cx;
    const LONG maskHeight = psoMask->sizlBitmap.cy;
    if (psoColor != nullptr || width > kLargeSize || maskHeight > kMaxMaskHeight) {
        ppdev->flPointer |= kPointerDeclined;
        PointerShow(ppdev, FALSE);
        return SPS_DECLINE;
    }

    if (!(fl & SPS_ANIMATEUPDATE))
        PointerShow(ppdev, FALSE);
    ppdev->flPointer &= ~(kPointerLarge | kPointerDeclined);
    ULONG cjRow = 4;
    ULONG cRows = kSmallSize;
    if (width > kSmallSize || maskHeight > kMaxSmallMaskHeight) {
        ppdev->flPointer |= kPointerLarge;
        cjRow = 8;
        cRows = kLargeSize;
    }
    PointerUploadShape(ppdev, width, maskHeight / 2, psoMask, cjRow, cRows);

    if (ppdev->flPointer & kPointerDisabled)
        return SPS_DECLINE;
    // x = -1 gives a shape for a pointer that stays hidden: the first DrvMovePointer to a
    // position shows it.
    if (x == -1) {
        PointerShow(ppdev, FALSE);
        return SPS_ACCEPT_NOEXCLUDE;
    }
    PointerSetPosition(ppdev);
    PointerShow(ppdev, TRUE);
    return SPS_ACCEPT_NOEXCLUDE;
}

void DrvMovePointer(SURFOBJ* pso, LONG x, LONG y, RECTL*) {
    PDEV* ppdev = PdevOf(pso->dhpdev);
    if (x == -1) {
        PointerShow(ppdev, FALSE);
        return;
    }
    ppdev->xPointer = x;
    if (y >= 0) {
        ppdev->yPointer = y;
        if (!(ppdev->flPointer & (kPointerShown | kPointerDisabled)))
            PointerShow(ppdev, TRUE);
    } else {
        // A position for panning only: GDI draws this pointer itself.
        ppdev->yPointer = y + static_cast<LONG>(ppdev->cyScreen);
        PointerCheckDisplay(ppdev);
        if (ppdev->flPointer & (kPointerPanning | kPointerFollowsTiming)) {
            const bool movedX = FollowPointer(x, static_cast<LONG>(ppdev->cxPanCur),
                                              &ppdev->xPanLeft, &ppdev->xPanRight);
            const bool movedY = FollowPointer(ppdev->yPointer, static_cast<LONG>(ppdev->cyPanCur),
                                              &ppdev->yPanTop, &ppdev->yPanBottom);
            const bool moved = movedX || movedY;
            if (moved) {
                PanSetStart(ppdev);
                if (ppdev->flPointerState[2] & kPointerStateOverlay)
                    OverlayComputeWindow(ppdev);
            }
        }
    }
    if (ppdev->flPointerState[0] & kPointerStateUnusable) {
        RegisterSemaphoreLock lock(ppdev);
        WriteExtReg(ppdev, kvx::kExtPointerControl, kvx::kPointerControlBase);
        ppdev->flPointer |= kPointerDisabled;
    }
    PointerSetPosition(ppdev);
}

// ---- set-up at the mode set
// ----------------------------------------------------------------------

void PointerInit(PDEV* ppdev, BOOL bFull) {
    // A pointer disabled in the last mode may work in this one.
    ppdev->flPointer &= ~kPointerDisabled;
    ppdev->jPointerControl = kvx::kPointerControlBase;
    {
        // The pointer colours go into the DAC's extended entries 4 and 5: black and white.
        RegisterSemaphoreLock lock(ppdev);
        const UCHAR dac = ReadExtReg(ppdev, kvx::kExtDacControl);
        WriteExtReg(ppdev, kvx::kExtDacControl, dac | kvx::kDacControlExtended);
        WritePort(ppdev->ioDacWriteIndex, kvx::kDacPointerColor0);
        for (UCHAR component : {0, 0, 0, 255, 255, 255})
            WritePort(ppdev->ioDacWriteIndex + 1, component);
        WriteExtReg(ppdev, kvx::kExtPointerBaseLow, static_cast<UCHAR>(ppdev->cjScreen >> 8));
        WriteExtReg(ppdev, kvx::kExtPointerBaseHigh, static_cast<UCHAR>(ppdev->cjScreen >> 16));
        WriteExtReg(
            ppdev, kvx::kExtDacControl,
            static_cast<UCHAR>((dac & ~kvx::kDacControlExtended) | kvx::kDacControlPointerColors));
    }

    if (bFull) {
        ppdev->xPointer = static_cast<LONG>(ppdev->cxScreen / 2);
        ppdev->yPointer = static_cast<LONG>(ppdev->cyScreen / 2);
        ppdev->xHot = 0;
        ppdev->yHot = 0;
        ppdev->jDisplayType = 0;
        ppdev->xPanLeft = 0;
        ppdev->yPanTop = 0;
        if (ModeHas(ppdev, kvx::kModeAttrPanning | kvx::kModeAttrPanelWindow)) {
            ppdev->flPointer |= kPointerPanning;
            PanComputeVisible(ppdev);
            if (ppdev->cxPanMax + 1 >= ppdev->cxScreen && ppdev->cyPanMax + 1 >= ppdev->cyScreen) {
                // The whole screen is visible: nothing to pan.
                ppdev->flModeAttributes &= ~kvx::kModeAttrPanelWindow;
                ppdev->flPointer &= ~kPointerPanning;
            }
        }
        ppdev->xPanRight = static_cast<LONG>(ppdev->cxPanMax);
        ppdev->cxPanCur = ppdev->cxPanMax;
        ppdev->yPanBottom = static_cast<LONG>(ppdev->cyPanMax);
        ppdev->cyPanCur = ppdev->cyPanMax;
    }

    UCHAR status;
    {
        RegisterSemaphoreLock lock(ppdev);
        status = ReadExtReg(ppdev, kvx::kExtDisplayStatus);
    }
    if (status & kvx::kDisplayStatusNoPointer) {
        ppdev->flPointerState[0] |= kPointerStateUnusable;
        ppdev->flPointer |= kPointerDisabled;
    }

    if (ModeHas(ppdev,
                kvx::kModeAttrPanning | kvx::kModeAttrPanelWindow | kvx::kModeAttrDisplaySwitch)) {
        PointerCheckDisplay(ppdev);
        if (ppdev->flPointer & kPointerPanning)
            PanSetStart(ppdev);
    }

    if (bFull) {
        PointerSetPosition(ppdev);
        PointerShow(ppdev, FALSE);
    }
}

// ---- the display type and the visible window
// -----------------------------------------------------

void PointerCheckDisplay(PDEV* ppdev) {
    UCHAR r;
    {
        RegisterSemaphoreLock lock(ppdev);
        r = ReadExtReg(ppdev, ppdev->jPointerStatusIndex);
    }
    if (!ModeHas(ppdev, kvx::kModeAttrPanelWindow | kvx::kModeAttrDisplaySwitch))
        return;
    const UCHAR type = r & kvx::kDisplayStatusType;
    if ((r & kvx::kDisplayStatusChanged) != 0 && type != ppdev->jDisplayType) {
        ppdev->jDisplayType = type;
        if ((type & kvx::kDisplayStatusChanged) == 1) {
            if ((type & kvx::kDisplayStatusPanel) != 0 || ppdev->bVirtualDesktop) {
                PanComputeTiming(ppdev);
                SetWindow(ppdev, ppdev->cxPanCur, ppdev->cyPanCur);
                ppdev->flPointer |= kPointerFollowsTiming;
            } else {
                SetWindow(ppdev, ppdev->cxPanMax, ppdev->cyPanMax);
                ppdev->flPointer &= ~(kPointerPanning | kPointerDisabled | kPointerFollowsTiming);
            }
            PanResetStart(ppdev);
            RegisterSemaphoreLock lock(ppdev);
            WriteExtReg(ppdev, ppdev->jPointerStatusIndex,
                        static_cast<UCHAR>(r & ~kvx::kDisplayStatusChanged));
        } else if (ppdev->flPointer & kPointerFollowsTiming) {
            ppdev->flPointer &= ~(kPointerDisabled | kPointerFollowsTiming);
            ppdev->flPointer |= kPointerPanning;
            SetWindow(ppdev, ppdev->cxPanMax, ppdev->cyPanMax);
            ppdev->cxPanCur = ppdev->cxPanMax;
            ppdev->cyPanCur = ppdev->cyPanMax;
            PanResetStart(ppdev);
        } else {
            if (ModeHas(ppdev, kvx::kModeAttrPanelWindow))
                ppdev->flPointer |= kPointerPanning;
            ppdev->cxPanCur = ppdev->cxPanMax;
            ppdev->cyPanCur = ppdev->cyPanMax;
        }
    }
    if (r & kvx::kDisplayStatusNoPointer) {
        PointerShow(ppdev, FALSE);
        ppdev->flPointer |= kPointerDisabled;
    } else {
        ppdev->flPointer &= ~kPointerDisabled;
    }
}

void PanComputeVisible(PDEV* ppdev) {
    {
        RegisterSemaphoreLock lock(ppdev);
        ppdev->cxPanMax = 8u * ReadIndexed(ppdev->ioIndex3D0, kvx::kIdx3D0VisibleWidth) + 7;
        ppdev->cyPanMax = ReadIndexed(ppdev->ioIndex3D0, kvx::kIdx3D0VisibleHeightLow) |
                          (ReadIndexed(ppdev->ioIndex3D0, kvx::kIdx3D0VisibleHeightHigh) & 0x0Fu)
                              << 8;
    }
    if (ppdev->bVirtualDesktop) {
        ppdev->cxPanMax = ppdev->cxVisible - 1;
        ppdev->cyPanMax = ppdev->cyVisible - 1;
    }
}

// The visible window from the display timing: displayed characters and lines.
void PanComputeTiming(PDEV* ppdev) {
    RegisterSemaphoreLock lock(ppdev);
    const UCHAR savedIndex = ReadPort(ppdev->ioCrtcIndex);
    const bool extendedCrtc = ModeHas(ppdev, kvx::kModeAttrExtendedCrtc);

    ULONG h = ReadCrtcReg(ppdev, kvx::kCrtcHorizontalEnd) + 1u;
    if (!extendedCrtc) {
        h += 256u * ((ReadExtReg(ppdev, kvx::kExtHorizontalHigh) >> 1) & 1);
        if (ppdev->cBitsPerPel == 16)
            h /= 2;
        else if (ppdev->cBitsPerPel == 24)
            h = 80;
    }

    const UCHAR overflow = ReadCrtcReg(ppdev, kvx::kCrtcOverflow);
    ULONG v = ReadCrtcReg(ppdev, kvx::kCrtcVerticalEnd) |
              ((overflow & kvx::kCrtcOverflowVertical8) ? 0x100u : 0) |
              ((overflow & kvx::kCrtcOverflowVertical9) ? 0x200u : 0);
    bool single;
    if (!extendedCrtc) {
        if (ReadExtReg(ppdev, kvx::kExtVerticalHigh) & 0x02)
            v |= 0x400;
        single = (ReadExtReg(ppdev, kvx::kExtInterlace) & 0x20) == 0 &&
                 (ReadExtReg(ppdev, kvx::kExtLineDoubling) & 0x03) == 0;
    } else {
        v |= (ReadCrtcReg(ppdev, kvx::kCrtcVerticalHigh) & 0x0Fu) << 8;
        const bool singleScan = (ReadCrtcReg(ppdev, kvx::kCrtcScanControl) & 0x80) != 0;
        single = singleScan ||
                 (ReadExtReg(ppdev, kvx::kExtDisplayStatus) & kvx::kDisplayStatusPanel) == 0;
    }

    ppdev->cxPanCur = 8 * h - 1;
    ppdev->cyPanCur = single ? v : 2 * v + 1;
    if (ppdev->bVirtualDesktop) {
        ppdev->cxPanCur = ppdev->cxVisible - 1;
        ppdev->cyPanCur = ppdev->cyVisible - 1;
    }
    WritePort(ppdev->ioCrtcIndex, savedIndex);
}

// The display start from the window's top-left corner, by depth: a start in 4-byte units and the
// rest as pixel panning.
void PanSetStart(PDEV* ppdev) {
    const auto left = static_cast<ULONG>(ppdev->xPanLeft);
    ULONG start;
    UCHAR pan = 0;
    switch (ppdev->cBitsPerPel) {
    case 8:
        start = left / 4;
        pan = static_cast<UCHAR>(left & 7);
        break;
    case 16:
        start = left / 2;
        pan = static_cast<UCHAR>((left & 1) * 2);
        break;
    case 24:
        start = (left & ~7u) * 3 / 4; // whole groups of 8 pixels (24 bytes)
        break;
    default:
        start = left; // 32 bpp: one pixel per unit
        break;
    }
    start += static_cast<ULONG>(ppdev->lDelta) / 4 * static_cast<ULONG>(ppdev->yPanTop);
    WriteDisplayStart(ppdev, start, pan);
}

void PanResetStart(PDEV* ppdev) {
    WriteDisplayStart(ppdev, 0, 0);
}

} // namespace kvxdisp
