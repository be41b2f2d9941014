// The driver's entry and the life of the physical device: DrvEnableDriver with the table of
// driver functions, DrvEnablePDEV / DrvCompletePDEV / DrvResetPDEV / DrvDisablePDEV, the choice of
// the display mode among those the miniport offers, the capabilities GDI receives (GDIINFO,
// DEVINFO), and the mode list of the display applet (DrvGetModes).
#include <algorithm>
#include <cstring>
#include <iterator>

#include "display.h"
#include "drv.h"
#include "escape.h"
#include "fence.h"
#include "kvx/miniport.h"

namespace kvxdisp {

VirtualDesktopRequest gVirtualDesktopRequest{};

namespace {

constexpr ULONG kDriverFunctionCount = 31;
constexpr WCHAR kDeviceName[] = u"kvxdisp";

template <typename Fn> PFN Entry(Fn fn) {
    return reinterpret_cast<PFN>(fn);
}

// The driver functions GDI may call, in the order the window manager receives them.
DRVFN gDriverFunctions[] = {
    {INDEX_DrvDescribePixelFormat, Entry(&DrvDescribePixelFormat)},
    {INDEX_DrvSetPixelFormat, Entry(&DrvSetPixelFormat)},
    {INDEX_DrvSwapBuffers, Entry(&DrvSwapBuffers)},
    {INDEX_DrvResetPDEV, Entry(&DrvResetPDEV)},
    {INDEX_DrvEnablePDEV, Entry(&DrvEnablePDEV)},
    {INDEX_DrvCompletePDEV, Entry(&DrvCompletePDEV)},
    {INDEX_DrvDisablePDEV, Entry(&DrvDisablePDEV)},
    {INDEX_DrvEnableSurface, Entry(&DrvEnableSurface)},
    {INDEX_DrvDisableSurface, Entry(&DrvDisableSurface)},
    {INDEX_DrvAssertMode, Entry(&DrvAssertMode)},
    {INDEX_DrvSetPalette, Entry(&DrvSetPalette)},
    {INDEX_DrvMovePointer, Entry(&DrvMovePointer)},
    {INDEX_DrvSetPointerShape, Entry(&DrvSetPointerShape)},
    {INDEX_DrvSynchronize, Entry(&DrvSynchronize)},
    {INDEX_DrvBitBlt, Entry(&DrvBitBlt)},
    {INDEX_DrvRealizeBrush, Entry(&DrvRealizeBrush)},
    {INDEX_DrvCopyBits, Entry(&DrvCopyBits)},
    {INDEX_DrvPaint, Entry(&DrvPaint)},
    {INDEX_DrvTextOut, Entry(&DrvTextOut)},
    {INDEX_DrvCreateDeviceBitmap, Entry(&DrvCreateDeviceBitmap)},
    {INDEX_DrvDeleteDeviceBitmap, Entry(&DrvDeleteDeviceBitmap)},
    {INDEX_DrvLineTo, Entry(&DrvLineTo)},
    {INDEX_DrvFillPath, Entry(&DrvFillPath)},
    {INDEX_DrvStretchBlt, Entry(&DrvStretchBlt)},
    {INDEX_DrvStrokePath, Entry(&DrvStrokePath)},
    {INDEX_DrvDitherColor, Entry(&DrvDitherColor)},
    {INDEX_DrvEscape, Entry(&DrvEscape)},
    {INDEX_DrvGetModes, Entry(&DrvGetModes)},
    {INDEX_DrvGetDirectDrawInfo, Entry(&DrvGetDirectDrawInfo)},
    {INDEX_DrvEnableDirectDraw, Entry(&DrvEnableDirectDraw)},
    {INDEX_DrvDisableDirectDraw, Entry(&DrvDisableDirectDraw)},
};
static_assert(std::size(gDriverFunctions) == kDriverFunctionCount);

DWORD Ioctl(HANDLE hDriver, ULONG code, void* in, ULONG cjIn, void* out, ULONG cjOut) {
    DWORD returned = 0;
    return EngDeviceIoControl(hDriver, code, in, cjIn, out, cjOut, &returned);
}

bool IsUsable(const VIDEO_MODE_INFORMATION* mode) {
    return mode->Length != 0;
}

const VIDEO_MODE_INFORMATION* ModeAt(const VIDEO_MODE_INFORMATION* modes, ULONG cjEntry, ULONG i) {
    return reinterpret_cast<const VIDEO_MODE_INFORMATION*>(reinterpret_cast<const BYTE*>(modes) +
                                                           static_cast<SIZE_T>(i) * cjEntry);
}

void SetFaceName(LOGFONTW& font, const char16_t* face) {
    std::memset(font.lfFaceName, 0, sizeof(font.lfFaceName));
    for (ULONG i = 0; i < 31 && face[i] != 0; ++i)
        font.lfFaceName[i] = face[i];
}

// The DEVINFO every mode starts from.
DEVINFO DevInfoTemplate() {
    DEVINFO di{};
    di.flGraphicsCaps = GCAPS_OPAQUERECT | GCAPS_MONO_DITHER;

    di.lfDefaultFont.lfHeight = 16;
    di.lfDefaultFont.lfWidth = 7;
    di.lfDefaultFont.lfWeight = 700;
    di.lfDefaultFont.lfCharSet = ANSI_CHARSET;
    di.lfDefaultFont.lfOutPrecision = OUT_DEFAULT_PRECIS;
    di.lfDefaultFont.lfClipPrecision = CLIP_DEFAULT_PRECIS;
    di.lfDefaultFont.lfQuality = DEFAULT_QUALITY;
    di.lfDefaultFont.lfPitchAndFamily = VARIABLE_PITCH;
    SetFaceName(di.lfDefaultFont, u"System");

    di.lfAnsiVarFont.lfHeight = 12;
    di.lfAnsiVarFont.lfWidth = 9;
    di.lfAnsiVarFont.lfWeight = 400;
    di.lfAnsiVarFont.lfCharSet = ANSI_CHARSET;
    di.lfAnsiVarFont.lfOutPrecision = OUT_DEFAULT_PRECIS;
    di.lfAnsiVarFont.lfClipPrecision = CLIP_STROKE_PRECIS;
    di.lfAnsiVarFont.lfQuality = PROOF_QUALITY;
    di.lfAnsiVarFont.lfPitchAndFamily = VARIABLE_PITCH;
    SetFaceName(di.lfAnsiVarFont, u"MS Sans Serif");

    di.lfAnsiFixFont = di.lfAnsiVarFont;
    di.lfAnsiFixFont.lfPitchAndFamily = FIXED_PITCH;
    SetFaceName(di.lfAnsiFixFont, u"Courier");

    di.cFonts = 0;
    di.cxDither = 8;
    di.cyDither = 8;
    return di;
}

// The device's colour description, from the miniport or, when it has none, standard phosphors.
void FillColorInfo(HANDLE hDriver, COLORINFO& ci) {
    ci = COLORINFO{};
    VIDEO_COLOR_CAPABILITIES caps{};
    if (Ioctl(hDriver, IOCTL_VIDEO_QUERY_COLOR_CAPABILITIES, nullptr, 0, &caps, sizeof(caps)) ==
        0) {
        ci.Red = CIECHROMA{caps.RedChromaticity_x, caps.RedChromaticity_y, 0};
        ci.Green = CIECHROMA{caps.GreenChromaticity_x, caps.GreenChromaticity_y, 0};
        ci.Blue = CIECHROMA{caps.BlueChromaticity_x, caps.BlueChromaticity_y, 0};
        ci.AlignmentWhite = CIECHROMA{caps.WhiteChromaticity_x, caps.WhiteChromaticity_y, 0};
        if (caps.AttributesFlags & VIDEO_DEVICE_COLOR) {
            ci.RedGamma = caps.RedGamma;
            ci.GreenGamma = caps.GreenGamma;
            ci.BlueGamma = caps.BlueGamma;
        } else {
            ci.RedGamma = ci.GreenGamma = ci.BlueGamma = caps.WhiteGamma;
        }
    } else {
        ci.Red = CIECHROMA{6700, 3300, 0};
        ci.Green = CIECHROMA{2100, 7100, 0};
        ci.Blue = CIECHROMA{1400, 800, 0};
        ci.AlignmentWhite = CIECHROMA{3127, 3290, 0};
        ci.RedGamma = ci.GreenGamma = ci.BlueGamma = 20000;
    }
}

ULONG FormatForDepth(ULONG cBitsPerPel, ULONG f8, ULONG f16, ULONG f24, ULONG f32) {
    switch (cBitsPerPel) {
    case 8:
        return f8;
    case 16:
        return f16;
    case 24:
        return f24;
    default:
        return f32;
    }
}

// Reads the virtual-desktop request that the vendor escape stored in the registry.
void ReadVirtualDesktopRequest() {
    gVirtualDesktopRequest.bEnable = 0;
    if (!SupportImageLoad())
        return;
    if (RegCheckKey(kRegRelativeServices, kParametersKey) &&
        RegCheckKey(kRegRelativeServices, kVirtualDesktopKey)) {
        const ULONG zero = 0;
        RegQueryValue(kRegRelativeServices, kVirtualDesktopKey, u"VirtualDesktopEnable", REG_DWORD,
                      &zero, sizeof(zero), &gVirtualDesktopRequest.bEnable, 0);
        RegQueryValue(kRegRelativeServices, kVirtualDesktopKey, u"VirtualDesktopX", REG_DWORD,
                      &zero, sizeof(zero), &gVirtualDesktopRequest.cx, 0);
        RegQueryValue(kRegRelativeServices, kVirtualDesktopKey, u"VirtualDesktopY", REG_DWORD,
                      &zero, sizeof(zero), &gVirtualDesktopRequest.cy, 0);
    }
    SupportImageRelease();
}

// How far DrvEnablePDEV got: what ReleasePdev undoes.
enum class PdevStage {
    Allocated, // the PDEV, its mode chosen
    Palette,   // + the palette
    Patterns,  // + the hatch-pattern bitmaps
    Complete,  // + the device-bitmap list, the 3D layer; later the current-device record (the mode
               // set)
};

// Releases what DrvEnablePDEV made up to `stage` in reverse order of creation, and the PDEV
// itself. Every failure path of DrvEnablePDEV and DrvDisablePDEV take this one ladder. (The
// command and host-data buffers belong to the shared block and outlive every PDEV.)
void ReleasePdev(PDEV* ppdev, PdevStage stage) {
    switch (stage) {
    case PdevStage::Complete:
        // A PDEV disabled while it still holds the 3D layer (no mode change took it over) is the
        // layer's last: it goes with it.
        ZnlRelease(ppdev);
        DciReleaseSurfaces(ppdev);
        PassThroughRelease(ppdev);
        ForgetCurrentDevice(ppdev);
        DdSurfaceListRelease(ppdev);
        DestroyDeviceBitmapList(ppdev);
        [[fallthrough]];
    case PdevStage::Patterns:
        DeletePatternBitmaps(ppdev);
        [[fallthrough]];
    case PdevStage::Palette:
        DisablePalette(ppdev);
        [[fallthrough]];
    case PdevStage::Allocated:
        EngFreeMem(ppdev);
        break;
    }
}

// The 2D command buffer and the host-data buffer of DMA mode 0: AGP memory that the shared block
// keeps across devices. Buffers already in the block are reused.
BOOL SetUpAgpBuffers(PDEV* ppdev) {
    kvx::MiniportSharedBlock* block = ppdev->pShared;

    ULONG cmdDevice = 0;
    if (block->pjCmdStart == 0) {
        PVOID pv = AgpAllocate(ppdev, kCmdBufferPages * kvx::kAgpPageBytes, &cmdDevice);
        if (pv == nullptr)
            return FALSE;
        block->pjCmdStart = AddressOf(pv);
    } else {
        // Without the device address the chip would fetch commands from the wrong place.
        cmdDevice = MiniportDeviceAddress(ppdev, PointerOf<void>(block->pjCmdStart));
        if (cmdDevice == 0)
            return FALSE;
    }
    ppdev->lCommandDelta = static_cast<LONG>(cmdDevice - block->pjCmdStart);
    block->pjCmdEnd = block->pjCmdStart + kvx::kCmdBufferSpanMode0;
    block->pjCmdWrite = block->pjCmdStart;
    block->pjCmdEndCopy = block->pjCmdEnd;

    ULONG hostDevice = 0;
    if (block->pjHostData == 0) {
        PVOID pv = AgpAllocate(ppdev, kHostDataPages * kvx::kAgpPageBytes, &hostDevice);
        if (pv == nullptr)
            return FALSE;
        block->pjHostData = AddressOf(pv);
    } else {
        hostDevice = MiniportDeviceAddress(ppdev, PointerOf<void>(block->pjHostData));
        if (hostDevice == 0)
            return FALSE;
    }
    ppdev->ulHostDataDevice = hostDevice;
    ppdev->pjHostData = PointerOf<BYTE>(block->pjHostData);
    ppdev->pjHostDataCursor = ppdev->pjHostData;
    return TRUE;
}

} // namespace

// ---- driver entry -------------------------------------------------------------------------------

BOOL DrvEnableDriver(ULONG, ULONG cj, DRVENABLEDATA* pded) {
    // Only the members that fit in the caller's record are filled.
    if (cj >= sizeof(DRVENABLEDATA))
        pded->pdrvfn = gDriverFunctions;
    if (cj >= offsetof(DRVENABLEDATA, pdrvfn))
        pded->c = kDriverFunctionCount;
    if (cj >= offsetof(DRVENABLEDATA, c))
        pded->iDriverVersion = DDI_DRIVER_VERSION_NT4;

    ReadVirtualDesktopRequest();
    GammaInit();
    DiagnosticsReset();
    OverlayReset();
    return TRUE;
}

// ---- modes --------------------------------------------------------------------------------------

ULONG QueryValidModes(HANDLE hDriver, VIDEO_MODE_INFORMATION** ppModes, ULONG* pcjEntry) {
    *ppModes = nullptr;
    *pcjEntry = 0;
    // Both replies must be complete: fields left out would be read as zeros.
    VIDEO_NUM_MODES num{};
    if (!MiniportIoctlFull(hDriver, IOCTL_VIDEO_QUERY_NUM_AVAIL_MODES, nullptr, 0, &num,
                           sizeof(num)))
        return 0;
    // A record shorter than the fields read below, or a list too large to address, is refused.
    const ULONGLONG cjAll = static_cast<ULONGLONG>(num.NumModes) * num.ModeInformationLength;
    if (num.NumModes == 0 || num.ModeInformationLength < sizeof(VIDEO_MODE_INFORMATION) ||
        cjAll > 0x7FFFFFFF)
        return 0;
    auto* modes = static_cast<VIDEO_MODE_INFORMATION*>(
        EngAllocMem(FL_ZERO_MEMORY, static_cast<ULONG>(cjAll), kTagDriver));
    if (modes == nullptr)
        return 0;
    if (!MiniportIoctlFull(hDriver, IOCTL_VIDEO_QUERY_AVAIL_MODES, nullptr, 0, modes,
                           static_cast<ULONG>(cjAll))) {
        EngFreeMem(modes);
        return 0;
    }
    for (ULONG i = 0; i < num.NumModes; ++i) {
        auto* mode =
            const_cast<VIDEO_MODE_INFORMATION*>(ModeAt(modes, num.ModeInformationLength, i));
        const ULONG bpp = mode->BitsPerPlane;
        const bool depthOk = bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32;
        // A stride shorter than a row (0 included) describes no usable screen.
        const bool strideOk =
            ULONGLONG{mode->ScreenStride} >= ULONGLONG{mode->VisScreenWidth} * (bpp / 8) &&
            mode->ScreenStride != 0;
        if (mode->NumberOfPlanes != 1 || !(mode->AttributeFlags & VIDEO_MODE_GRAPHICS) ||
            !depthOk || !strideOk)
            mode->Length = 0;
    }
    *ppModes = modes;
    *pcjEntry = num.ModeInformationLength;
    return num.NumModes;
}

BOOL SelectModeAndCaps(PDEV* ppdev, DEVMODEW* pdm, GDIINFO* pgdi, DEVINFO* pdi) {
    VIDEO_MODE_INFORMATION* modes = nullptr;
    ULONG cjEntry = 0;
    const ULONG cModes = QueryValidModes(ppdev->hDriver, &modes, &cjEntry);
    if (cModes == 0)
        return FALSE;

    const bool bDefault = pdm->dmPelsWidth == 0 && pdm->dmPelsHeight == 0 &&
                          pdm->dmBitsPerPel == 0 && pdm->dmDisplayFlags == 0 &&
                          pdm->dmDisplayFrequency == 0;
    const VIDEO_MODE_INFORMATION* chosen = nullptr;
    for (ULONG i = 0; i < cModes && chosen == nullptr; ++i) {
        const VIDEO_MODE_INFORMATION* mode = ModeAt(modes, cjEntry, i);
        if (!IsUsable(mode))
            continue;
        if (bDefault ||
            (mode->VisScreenWidth == pdm->dmPelsWidth &&
             mode->VisScreenHeight == pdm->dmPelsHeight &&
             mode->NumberOfPlanes * mode->BitsPerPlane == pdm->dmBitsPerPel &&
             (pdm->dmDisplayFrequency == 0 || mode->Frequency == pdm->dmDisplayFrequency)))
            chosen = mode;
    }
    if (chosen == nullptr) {
        EngFreeMem(modes);
        return FALSE;
    }

    // The virtual desktop applies to one mode choice only, and only when it is at least as large
    // as the visible screen.
    if (gVirtualDesktopRequest.bEnable) {
        gVirtualDesktopRequest.bEnable = 0;
        ppdev->bVirtualDesktop = 1;
        ppdev->cxVisible = chosen->VisScreenWidth;
        ppdev->cyVisible = chosen->VisScreenHeight;
        ppdev->cxVirtual = gVirtualDesktopRequest.cx;
        ppdev->cyVirtual = gVirtualDesktopRequest.cy;
    } else {
        ppdev->bVirtualDesktop = 0;
    }
    if (ppdev->cxVirtual < chosen->VisScreenWidth || ppdev->cyVirtual < chosen->VisScreenHeight)
        ppdev->bVirtualDesktop = 0;
    // Sizes in 64 bits: a virtual desktop whose stride or screen bytes do not fit 32 bits is
    // ignored like one that is too small, rather than wrapped into a small screen.
    const ULONGLONG virtualStride =
        static_cast<ULONGLONG>(ppdev->cxVirtual) * chosen->BitsPerPlane / 8;
    if (virtualStride > 0x7FFFFFFF || virtualStride * ppdev->cyVirtual > 0xFFFFFFFFull)
        ppdev->bVirtualDesktop = 0;

    ppdev->ulMode = chosen->ModeIndex;
    ppdev->cBitsPerPel = chosen->NumberOfPlanes * chosen->BitsPerPlane;
    ppdev->cjPelSize = ppdev->cBitsPerPel / 8;
    if (ppdev->bVirtualDesktop) {
        ppdev->cxScreen = ppdev->cxVirtual;
        ppdev->cyScreen = ppdev->cyVirtual;
        ppdev->lDelta = static_cast<LONG>(virtualStride);
    } else {
        ppdev->cxScreen = chosen->VisScreenWidth;
        ppdev->cyScreen = chosen->VisScreenHeight;
        ppdev->lDelta = static_cast<LONG>(chosen->ScreenStride);
    }
    ppdev->flRed = chosen->RedMask;
    ppdev->flGreen = chosen->GreenMask;
    ppdev->flBlue = chosen->BlueMask;
    ppdev->ulRefresh = chosen->Frequency;

    const bool b8bpp = ppdev->cBitsPerPel == 8;
    *pgdi = GDIINFO{};
    pgdi->ulVersion = GDI_DRIVER_VERSION;
    pgdi->ulTechnology = DT_RASDISPLAY;
    pgdi->ulHorzSize = chosen->XMillimeter;
    pgdi->ulVertSize = chosen->YMillimeter;
    pgdi->ulHorzRes = ppdev->cxScreen;
    pgdi->ulVertRes = ppdev->cyScreen;
    pgdi->ulPanningHorzRes = ppdev->cxScreen;
    pgdi->ulPanningVertRes = ppdev->cyScreen;
    pgdi->cBitsPixel = chosen->BitsPerPlane;
    pgdi->cPlanes = chosen->NumberOfPlanes;
    pgdi->ulNumColors = b8bpp ? 20 : 0xFFFFFFFF;
    pgdi->flRaster = 0;
    pgdi->ulLogPixelsX = pdm->dmLogPixels;
    pgdi->ulLogPixelsY = pdm->dmLogPixels;
    pgdi->flTextCaps = TC_RA_ABLE;
    pgdi->ulDACRed = chosen->NumberRedBits;
    pgdi->ulDACGreen = chosen->NumberGreenBits;
    pgdi->ulDACBlue = chosen->NumberBlueBits;
    pgdi->ulAspectX = 36;
    pgdi->ulAspectY = 36;
    pgdi->ulAspectXY = 51;
    pgdi->xStyleStep = 1;
    pgdi->yStyleStep = 1;
    pgdi->denStyleStep = 3;
    pgdi->ulNumPalReg = b8bpp ? 1u << chosen->BitsPerPlane : 0;
    FillColorInfo(ppdev->hDriver, pgdi->ciDevice);
    pgdi->ulDevicePelsDPI = 0;
    pgdi->ulPrimaryOrder = PRIMARY_ORDER_CBA;
    pgdi->ulHTPatternSize = HT_PATSIZE_4x4_M;
    pgdi->ulHTOutputFormat = FormatForDepth(ppdev->cBitsPerPel, HT_FORMAT_8BPP, HT_FORMAT_16BPP,
                                            HT_FORMAT_24BPP, HT_FORMAT_32BPP);
    pgdi->flHTFlags = HT_FLAG_ADDITIVE_PRIMS;
    pgdi->ulVRefresh = chosen->Frequency;
    pgdi->ulBltAlignment = 1;

    *pdi = DevInfoTemplate();
    if (b8bpp)
        pdi->flGraphicsCaps |= GCAPS_PALMANAGED | GCAPS_COLOR_DITHER;
    pdi->iDitherFormat =
        FormatForDepth(ppdev->cBitsPerPel, BMF_8BPP, BMF_16BPP, BMF_24BPP, BMF_32BPP);

    // Palette values are shifted down to the DAC's width.
    if (b8bpp)
        ppdev->cPaletteShift = chosen->NumberRedBits <= 8 ? 8 - chosen->NumberRedBits : 0;

    EngFreeMem(modes);
    return TRUE;
}

ULONG DevModeListBytes(ULONG cModes) {
    const ULONGLONG bytes = ULONGLONG{cModes} * sizeof(DEVMODEW);
    return bytes > 0xFFFFFFFFull ? 0 : static_cast<ULONG>(bytes);
}

ULONG DrvGetModes(HANDLE hDriver, ULONG cjSize, DEVMODEW* pdm) {
    VIDEO_MODE_INFORMATION* modes = nullptr;
    ULONG cjEntry = 0;
    const ULONG cModes = QueryValidModes(hDriver, &modes, &cjEntry);
    if (cModes == 0)
        return 0;
    if (pdm == nullptr) {
        EngFreeMem(modes);
        return DevModeListBytes(cModes);
    }

    const ULONG cRoom = cjSize / sizeof(DEVMODEW);
    ULONG cWritten = 0;
    for (ULONG i = 0; i < cModes && cWritten < cRoom; ++i) {
        const VIDEO_MODE_INFORMATION* mode = ModeAt(modes, cjEntry, i);
        if (!IsUsable(mode))
            continue;
        DEVMODEW& out = pdm[cWritten++];
        std::memset(&out, 0, sizeof(out));
        std::copy_n(kDeviceName, std::size(kDeviceName), out.dmDeviceName);
        out.dmSpecVersion = DM_SPECVERSION;
        out.dmDriverVersion = DM_SPECVERSION;
        out.dmSize = sizeof(DEVMODEW);
        out.dmDriverExtra = 0;
        out.dmFields =
            DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT | DM_DISPLAYFLAGS | DM_DISPLAYFREQUENCY;
        out.dmBitsPerPel = mode->NumberOfPlanes * mode->BitsPerPlane;
        out.dmPelsWidth = mode->VisScreenWidth;
        out.dmPelsHeight = mode->VisScreenHeight;
        out.dmDisplayFlags = 0;
        out.dmDisplayFrequency = mode->Frequency;
    }
    EngFreeMem(modes);
    return DevModeListBytes(cWritten);
}

// ---- the physical device ------------------------------------------------------------------------

DHPDEV DrvEnablePDEV(DEVMODEW* pdm, LPWSTR, ULONG cPat, HSURF* phsurfPatterns, ULONG cjCaps,
                     ULONG* pdevcaps, ULONG cjDevInfo, DEVINFO* pdi, HDEV, LPWSTR, HANDLE hDriver) {
    if (pdm == nullptr)
        return nullptr;
    auto* ppdev = static_cast<PDEV*>(EngAllocMem(FL_ZERO_MEMORY, sizeof(PDEV), kTagDriver));
    if (ppdev == nullptr)
        return nullptr;
    ppdev->hDriver = hDriver;

    GDIINFO gdi{};
    DEVINFO di{};
    if (!SelectModeAndCaps(ppdev, pdm, &gdi, &di)) {
        ReleasePdev(ppdev, PdevStage::Allocated);
        return nullptr;
    }

    // The hardware pointer moves asynchronously and follows a panned display.
    di.flGraphicsCaps |= GCAPS_ASYNCMOVE | GCAPS_PANNING;

    if (!CreateDevicePalette(ppdev, &di)) {
        ReleasePdev(ppdev, PdevStage::Allocated);
        return nullptr;
    }
    if (!CreatePatternBitmaps(ppdev, std::min<ULONG>(cPat, kHatchPatternCount))) {
        ReleasePdev(ppdev, PdevStage::Palette);
        return nullptr;
    }

    if (ppdev->pShared == nullptr) {
        // A reply shorter than the three ranges would leave the block's address unset.
        VIDEO_PUBLIC_ACCESS_RANGES ranges[3] = {};
        if (!MiniportIoctlFull(hDriver, IOCTL_VIDEO_QUERY_PUBLIC_ACCESS_RANGES, nullptr, 0, ranges,
                               sizeof(ranges)) ||
            ranges[2].VirtualAddress == nullptr) {
            ReleasePdev(ppdev, PdevStage::Patterns);
            return nullptr;
        }
        ppdev->pShared = static_cast<kvx::MiniportSharedBlock*>(ranges[2].VirtualAddress);
        ppdev->ulDmaMode = ppdev->pShared->ulDmaMode;
    }
    kvx::MiniportSharedBlock* block = ppdev->pShared;

    if (ppdev->ulDmaMode == 0 && !SetUpAgpBuffers(ppdev)) {
        ReleasePdev(ppdev, PdevStage::Patterns);
        return nullptr;
    }

    InitDeviceBitmapList(ppdev);

    block->ulBatchDevice = 0;
    block->cdwBatch = 0;
    LONGLONG frequency = 0;
    EngQueryPerformanceFrequency(&frequency);
    block->ullPerfFrequency64 = static_cast<ULONGLONG>(frequency) / 64;

    ppdev->ulBlitState = 0;
    di.flGraphicsCaps |= GCAPS_DIRECTDRAW;

    // GDI receives as many bytes of each record as its buffers hold.
    if (pdi != nullptr)
        std::memcpy(pdi, &di, std::min<ULONG>(cjDevInfo, sizeof(DEVINFO)));
    if (pdevcaps != nullptr)
        std::memcpy(pdevcaps, &gdi, std::min<ULONG>(cjCaps, sizeof(GDIINFO)));
    if (phsurfPatterns != nullptr)
        std::copy_n(ppdev->ahsurfPatterns, ppdev->cPatterns, phsurfPatterns);

    ZnlInitialize(ppdev, nullptr, 0);
    return DhpdevOf(ppdev);
}

void DrvCompletePDEV(DHPDEV dhpdev, HDEV hdev) {
    PdevOf(dhpdev)->hdevEng = hdev;
}

BOOL DrvResetPDEV(DHPDEV dhpdevOld, DHPDEV dhpdevNew) {
    ZnlInitialize(PdevOf(dhpdevNew), PdevOf(dhpdevOld), 1);
    PassThroughHandOver(PdevOf(dhpdevNew), PdevOf(dhpdevOld));
    return TRUE;
}

void DrvDisablePDEV(DHPDEV dhpdev) {
    ReleasePdev(PdevOf(dhpdev), PdevStage::Complete);
}

} // namespace kvxdisp

extern "C" BOOL DrvEnableDriver(ULONG iEngineVersion, ULONG cj, DRVENABLEDATA* pded) {
    return kvxdisp::DrvEnableDriver(iEngineVersion, cj, pded);
}
