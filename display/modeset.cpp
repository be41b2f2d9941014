// The mode set and the hardware's hand-over: DrvEnableSurface sets the mode chosen at
// DrvEnablePDEV through the miniport, maps the chip's ports, register block, frame buffer and the
// shared block, tells the chip where the block lies, programs the mode-timing register, resets
// the ring counters, runs the mode-dependent set-up of the other parts and publishes the primary
// surface. DrvAssertMode hands the hardware to the system and takes it back; DrvDisableSurface
// tears it all down again.
#include <cstring>

#include "blt.h"
#include "display.h"
#include "drv.h"
#include "fence.h"
#include "kvx/miniport.h"
#include "kvx/packets.h"
#include "kvx/registers.h"
#include "platform/hal/hal.h"

namespace kvxdisp {

namespace {

// The largest scan-line stride a LONG delta holds.
constexpr ULONGLONG kMaxStride = 0x7FFFFFFF;

// The mode-timing table: one row per mode, one word per refresh rate (56, 60, 75, 85 Hz).
struct ModeTimingRow {
    USHORT cx;
    USHORT cy;
    USHORT cBitsPerPel;
    ULONG words[4];
};

constexpr ULONG kTimingRefresh[4] = {56, 60, 75, 85};

constexpr ModeTimingRow kModeTiming[] = {
    {640, 480, 8, {0x0F0C0000, 0x0F0C0000, 0x0F0C0000, 0x0F0C0000}},
    {640, 480, 16, {0x0F0C0000, 0x0F0C0000, 0x0F0C0000, 0x0F0C0000}},
    {640, 480, 24, {0x0F0C0000, 0x0F0C0000, 0x0F0C0000, 0x100D0000}},
    {800, 600, 8, {0x0F0C0000, 0x0F0C0000, 0x0F0C0000, 0x0F0C0000}},
    {800, 600, 16, {0x0F0C0000, 0x0F0C0000, 0x0F0C0000, 0x0F0C0000}},
    {800, 600, 24, {0x0F0C0000, 0x140F0000, 0x16100000, 0x16100000}},
    {1024, 768, 8, {0x0F0C0000, 0x0A0C0000, 0x0A0C0000, 0x0A0C0000}},
    {1024, 768, 16, {0x0F0C0000, 0x16100000, 0x16100000, 0x1A130000}},
    {1024, 768, 24, {0x0F0C0000, 0x22140000, 0x23180000, 0x23180000}},
    {1152, 864, 8, {0x0F0C0000, 0x0A0C0000, 0x110D0000, 0x110D0000}},
    // 0x0F0FC000 at 56 Hz is this row's own value, not the 0x0F0C0000 of the other rows.
    {1152, 864, 16, {0x0F0FC000, 0x16100000, 0x16100000, 0x1A160000}},
    {1152, 864, 24, {0x0F0C0000, 0x221A0000, 0x281C0000, 0x28200000}},
    {1280, 1024, 8, {0x0F0C0000, 0x110D0000, 0x110D0000, 0x130F0000}},
    {1280, 1024, 16, {0x0F0C0000, 0x1A160000, 0x221A0000, 0x281C0000}},
    {1280, 1024, 24, {0x0F0C0000, 0x28200000, 0x32200000, 0x32200000}},
    {1600, 1200, 8, {0x0F0C0000, 0x13100000, 0x1A130000, 0x1E150000}},
    {1600, 1200, 16, {0x0F0C0000, 0x281C0000, 0x281C0000, 0x281C0000}},
};
static_assert(sizeof(kModeTiming) / sizeof(kModeTiming[0]) == 17);

// The drawing calls the screen hooks: the ones the driver draws (or hands to the engine on its
// punt bitmaps itself). Filled paths and stretched blits are left to GDI.
constexpr FLONG kScreenHooks = HOOK_BITBLT | HOOK_TEXTOUT | HOOK_PAINT | HOOK_STROKEPATH |
                               HOOK_LINETO | HOOK_COPYBITS | HOOK_SYNCHRONIZE;
static_assert(kScreenHooks == 0x1539);

// Screens enabled and not yet disabled: the heaps go when the last one does.
ULONG gSurfacesEnabled = 0;

DWORD Ioctl(PDEV* ppdev, ULONG code, void* in, ULONG cjIn, void* out, ULONG cjOut) {
    DWORD returned = 0;
    return EngDeviceIoControl(ppdev->hDriver, code, in, cjIn, out, cjOut, &returned);
}

// Gives back the ports, the register block and the shared block that the access-range query
// mapped.
void FreeAccessRanges(PDEV* ppdev, ULONG ioBase, PVOID pjMmio, PVOID pShared) {
    struct {
        ULONG ioBase;
        PVOID pjMmio;
        PVOID pShared;
    } ranges{ioBase, pjMmio, pShared};
    static_assert(sizeof(ranges) == 12);
    Ioctl(ppdev, IOCTL_VIDEO_FREE_PUBLIC_ACCESS_RANGES, &ranges, sizeof(ranges), nullptr, 0);
}

void FreeAccessRanges(PDEV* ppdev) {
    FreeAccessRanges(ppdev, ppdev->ioBase, ppdev->pjMmio, ppdev->pShared);
}

volatile ULONG* Register32(PDEV* ppdev, ULONG offset) {
    return reinterpret_cast<volatile ULONG*>(ppdev->pjMmio + offset);
}

// Device address of a field of the shared block, from the block's own device address.
ULONG BlockFieldAddress(ULONG blockDevice, const kvx::MiniportSharedBlock* block,
                        const volatile void* field) {
    return blockDevice + static_cast<ULONG>(static_cast<const volatile BYTE*>(field) -
                                            reinterpret_cast<const volatile BYTE*>(block));
}

// Points the 2D command buffer's bookkeeping at its start.
void ResetCommandBuffer(PDEV* ppdev, ULONG cjSpan) {
    kvx::MiniportSharedBlock* block = ppdev->pShared;
    block->pjCmdEnd = block->pjCmdStart + cjSpan;
    block->pjCmdWrite = block->pjCmdStart;
    block->pjCmdEndCopy = block->pjCmdEnd;
}

// Steps of the full set-up: ports, register block, shared block, frame buffer. `attributes` are
// the new mode's attribute flags (the PDEV takes them once the whole mode set has succeeded).
BOOL MapHardware(PDEV* ppdev, ULONG attributes) {
    VIDEO_PUBLIC_ACCESS_RANGES ranges[3] = {};
    if (!MiniportIoctlFull(ppdev->hDriver, IOCTL_VIDEO_QUERY_PUBLIC_ACCESS_RANGES, nullptr, 0,
                           ranges, sizeof(ranges)))
        return FALSE;
    // The I/O ports may start at 0; the register block and the shared block may not. The chip
    // and the other kernel drivers find the block through register 0x3028, so a block whose
    // device address the miniport does not tell is of no use either.
    auto* block = static_cast<kvx::MiniportSharedBlock*>(ranges[2].VirtualAddress);
    const ULONG blockDevice = ranges[1].VirtualAddress != nullptr && block != nullptr
                                  ? MiniportDeviceAddress(ppdev, block)
                                  : 0;
    if (blockDevice == 0) {
        FreeAccessRanges(ppdev, AddressOf(ranges[0].VirtualAddress), ranges[1].VirtualAddress,
                         block);
        return FALSE;
    }
    ppdev->ioBase = AddressOf(ranges[0].VirtualAddress);
    ppdev->pjMmio = static_cast<BYTE*>(ranges[1].VirtualAddress);
    ppdev->pulModeTiming = Register32(ppdev, kvx::kRegModeTiming);
    ppdev->pShared = block;
    ppdev->ulDmaMode = block->ulDmaMode;
    WRITE_REGISTER_ULONG(Register32(ppdev, kvx::kRegSharedBlock), blockDevice);
    WRITE_REGISTER_USHORT(reinterpret_cast<volatile USHORT*>(ppdev->pjMmio + kvx::kRegModeSetMask),
                          kvx::kModeSetMaskValue);

    ppdev->pul3DRingSlot = Register32(ppdev, kvx::kReg3DRingSlot);
    ppdev->pul2DRingSlot = Register32(ppdev, kvx::kReg2DRingSlot);
    ppdev->ul3DCompletedAddress = BlockFieldAddress(blockDevice, block, &block->ul3DCompleted);
    block->ul2DFenceAddress = BlockFieldAddress(blockDevice, block, &block->ul2DCompleted);
    ppdev->pulTileRegisters = Register32(ppdev, kvx::kRegTileBase);
    ppdev->znlUsers = 0;

    if (ppdev->ulDmaMode == 1) {
        // The 2D command buffer lives in the bus-interface memory, after the host-data buffer.
        block->pjCmdStart = block->pjBus2DBuffer;
        const ULONG device = block->ulBusMemDevice + (block->pjBus2DBuffer - block->pjBusMem);
        ppdev->lCommandDelta = static_cast<LONG>(device - block->pjCmdStart);
        ResetCommandBuffer(ppdev, kvx::kCmdBufferSpanMode1);
    } else if (block->pjCmdStart != 0) {
        ResetCommandBuffer(ppdev, kvx::kCmdBufferSpanMode0);
    }

    ppdev->ioInputStatus = ppdev->ioBase + kvx::kPortInputStatus;
    ppdev->ioAttrIndex = ppdev->ioBase + kvx::kPortAttrIndex;
    ppdev->ioDacWriteIndex = ppdev->ioBase + kvx::kPortDacWriteIndex;
    ppdev->ioCrtcIndex = ppdev->ioBase + kvx::kPortCrtcIndex;
    ppdev->ioExtIndex = ppdev->ioBase + kvx::kPortExtIndex;
    ppdev->ioIndex3D0 = ppdev->ioBase + kvx::kPortIndex3D0;
    ppdev->ioIndex3D2 = ppdev->ioBase + kvx::kPortIndex3D2;
    if ((attributes & kvx::kModeAttrStartExtension) == kvx::kModeAttrStartExtension) {
        ppdev->jPointerStatusIndex = kvx::kExtDisplayStatus;
        // The display-start extension register with its pending bit, as index | data << 8.
        ppdev->usStartExtension = kvx::kCrtcStartPending << 8 | kvx::kCrtcStartExtension;
        ppdev->ioCrtcIndexAlt = ppdev->ioBase + kvx::kPortCrtcIndex;
    }

    const ULONG timing =
        ModeTimingWord(ppdev->cxScreen, ppdev->cyScreen, ppdev->cBitsPerPel, ppdev->ulRefresh);
    if (timing != 0)
        WRITE_REGISTER_ULONG(ppdev->pulModeTiming, timing);

    {
        RegisterSemaphoreLock lock(ppdev);
        ppdev->bSavedExtRegCE = ReadExtReg(ppdev, kvx::kExtMemClockControl);
        ppdev->ulSavedModeTiming = READ_REGISTER_ULONG(ppdev->pulModeTiming);
        ppdev->ulExtReg4 = ReadExtReg(ppdev, kvx::kExtRevision);
    }

    ResetRingCounters(ppdev);

    VIDEO_MEMORY request{nullptr};
    VIDEO_MEMORY_INFORMATION info{};
    if (!MiniportIoctlFull(ppdev->hDriver, IOCTL_VIDEO_MAP_VIDEO_MEMORY, &request, sizeof(request),
                           &info, sizeof(info)) ||
        info.FrameBufferBase == nullptr) {
        // DrvDisableSurface never runs for a surface that was not enabled: unmap here.
        FreeAccessRanges(ppdev);
        return FALSE;
    }
    ppdev->pjScreen = static_cast<BYTE*>(info.FrameBufferBase);
    ppdev->cjVideoMemory = info.VideoRamLength;

    if (ppdev->ulDmaMode == 1) {
        ppdev->pul3DBusFifo = PointerOf<volatile ULONG>(block->pulBus3DFifo);
        ppdev->pul2DBusFifo = PointerOf<volatile ULONG>(block->pulBus2DFifo);
        ppdev->ul3DOutputAddress = block->ulBus3DOutput;
        ppdev->ul2DOutputAddress = block->ulBus2DOutput;
    }
    return TRUE;
}

} // namespace

ULONG ModeTimingWord(ULONG cx, ULONG cy, ULONG cBitsPerPel, ULONG ulRefresh) {
    for (const ModeTimingRow& row : kModeTiming) {
        if (row.cx != cx || row.cy != cy || row.cBitsPerPel != cBitsPerPel)
            continue;
        for (ULONG i = 0; i < 4; ++i) {
            if (kTimingRefresh[i] == ulRefresh)
                return row.words[i];
        }
        return 0;
    }
    return 0;
}

BOOL HwSetMode(PDEV* ppdev, BOOL bFull) {
    VIDEO_MODE mode{ppdev->ulMode};
    if (Ioctl(ppdev, IOCTL_VIDEO_SET_CURRENT_MODE, &mode, sizeof(mode), nullptr, 0))
        return FALSE;
    VIDEO_MODE_INFORMATION info{};
    if (!MiniportIoctlFull(ppdev->hDriver, IOCTL_VIDEO_QUERY_CURRENT_MODE, nullptr, 0, &info,
                           sizeof(info)))
        return FALSE;

    // The new mode is decided in locals and given to the PDEV only after its last check: a mode
    // refused when the hardware is taken back (DrvAssertMode) leaves the device drawing within
    // the screen it had, not within one that does not fit video memory.
    // Sizes in 64 bits: a virtual width whose stride would wrap 32 bits is refused, not wrapped.
    ULONGLONG width = info.VisScreenWidth;
    ULONGLONG height = info.VisScreenHeight;
    ULONGLONG stride = info.ScreenStride;
    if (ppdev->bVirtualDesktop) {
        width = ppdev->cxVirtual;
        height = ppdev->cyVirtual;
        stride = width * info.BitsPerPlane / 8;
    }
    // A stride shorter than a row (0 included) would overlap the rows and put the heap inside
    // the visible screen.
    if (stride == 0 || stride < width * ppdev->cjPelSize || stride > kMaxStride)
        return FALSE;

    // Without attribute bits 24 and 25 the hardware pointer cannot be used.
    const bool pointerUnusable =
        (info.AttributeFlags & kvx::kModeAttrPointer) != kvx::kModeAttrPointer;
    const ULONG attributes = info.AttributeFlags | kvx::kModeAttrPointer;

    // The pointer image follows the screen at the next 1024-byte boundary.
    const ULONGLONG cjScreen =
        (height * stride + kvx::kFrameAlignment - 1) & ~ULONGLONG{kvx::kFrameAlignment - 1};
    if (cjScreen + kvx::kPointerImageBytes > 0xFFFFFFFFull)
        return FALSE;
    const ULONG cjScreenAndCursor = static_cast<ULONG>(cjScreen) + kvx::kPointerImageBytes;

    if (bFull && !MapHardware(ppdev, attributes))
        return FALSE;

    // GDI and the driver write the screen, the pointer image and the pattern slots through the
    // CPU: all of them must lie inside video memory (a virtual desktop may ask for more).
    if (ULONGLONG{cjScreenAndCursor} + kvx::kPatternAreaBytes > ppdev->cjVideoMemory) {
        if (bFull)
            HwUnmapMemory(ppdev);
        return FALSE;
    }

    ppdev->lDelta = static_cast<LONG>(stride);
    ppdev->flPointerState[0] = pointerUnusable ? 1 : 0;
    ppdev->flModeAttributes = attributes;
    ppdev->cjScreen = static_cast<ULONG>(cjScreen);
    ppdev->cjScreenAndCursor = cjScreenAndCursor;

    if (ppdev->bVirtualDesktop) {
        RegisterSemaphoreLock lock(ppdev);
        const UCHAR saved = ReadExtReg(ppdev, kvx::kExtCrtcExtension);
        WriteExtReg(ppdev, kvx::kExtCrtcExtension, saved | kvx::kExtCrtcExtensionOpen);
        WriteCrtcReg(ppdev, kvx::kCrtcOffset,
                     static_cast<UCHAR>(ppdev->lDelta / kvx::kCrtcOffsetUnit));
        WriteCrtcReg(ppdev, kvx::kCrtcOffsetExtension,
                     static_cast<UCHAR>(ppdev->lDelta / kvx::kCrtcOffsetExtensionUnit));
        WriteExtReg(ppdev, kvx::kExtCrtcExtension, saved);
    }

    PointerInit(ppdev, bFull);
    SetBlitFormat(ppdev);
    VideoHeapInit(ppdev);
    SetCurrentDevice(ppdev);
    LoadOpenGLSettings(ppdev);
    DdSurfaceListInit(ppdev);
    DirectDrawSetUp(ppdev);
    if (ppdev->cBitsPerPel == 8)
        LoadPalette(ppdev);
    else
        LoadGammaRamp(ppdev);
    return TRUE;
}

void HwUnmapMemory(PDEV* ppdev) {
    FreeAccessRanges(ppdev);
    VIDEO_MEMORY screen{ppdev->pjScreen};
    Ioctl(ppdev, IOCTL_VIDEO_UNMAP_VIDEO_MEMORY, &screen, sizeof(screen), nullptr, 0);
}

HSURF DrvEnableSurface(DHPDEV dhpdev) {
    PDEV* ppdev = PdevOf(dhpdev);
    if (!HwSetMode(ppdev, TRUE))
        return nullptr;
    ++gSurfacesEnabled;

    OverlaySetUp(ppdev, ppdev->lDelta, 0);

    HBITMAP hbm = nullptr;
    HSURF hsurfDevice = nullptr;
    DeviceSurfaceRecord* screen = nullptr;
    SIZEL sizl{static_cast<LONG>(ppdev->cxScreen), static_cast<LONG>(ppdev->cyScreen)};

    if (ppdev->cBitsPerPel != 8)
        LoadGammaRamp(ppdev);
    else if (!LoadPalette(ppdev))
        goto failed;

    switch (ppdev->cBitsPerPel) {
    case 8:
        ppdev->iBitmapFormat = BMF_8BPP;
        break;
    case 16:
        ppdev->iBitmapFormat = BMF_16BPP;
        break;
    case 24:
        ppdev->iBitmapFormat = BMF_24BPP;
        break;
    default:
        ppdev->iBitmapFormat = BMF_32BPP;
        break;
    }

    if (ppdev->ulDmaMode == 1) {
        // The host-data buffer is the first 2 MB of the bus-interface memory.
        ppdev->pjHostData = PointerOf<BYTE>(ppdev->pShared->pjBusMem);
        ppdev->pjHostDataCursor = ppdev->pjHostData;
        ppdev->ulHostDataDevice = ppdev->pShared->ulBusMemDevice;
    }

    hbm = EngCreateBitmap(sizl, ppdev->lDelta, ppdev->iBitmapFormat,
                          ppdev->lDelta > 0 ? BMF_TOPDOWN : 0, ppdev->pjScreen);
    if (hbm == nullptr)
        goto failed;
    ppdev->flHooks = kScreenHooks;

    screen = static_cast<DeviceSurfaceRecord*>(
        EngAllocMem(FL_ZERO_MEMORY, sizeof(DeviceSurfaceRecord), kTagDriver));
    if (screen == nullptr)
        goto failed;
    *screen = DeviceSurfaceRecord{kSurfaceScreen,
                                  ppdev->cxScreen,
                                  ppdev->cyScreen,
                                  0,
                                  nullptr,
                                  0,
                                  ppdev->pjScreen,
                                  ppdev->lDelta,
                                  ppdev};
    ppdev->pScreenSurface = screen;

    if (!EngAssociateSurface(hbm, ppdev->hdevEng, ppdev->flHooks))
        goto failed;
    screen->psoBitmap = EngLockSurface(hbm);
    if (screen->psoBitmap == nullptr)
        goto failed;

    hsurfDevice =
        EngCreateDeviceSurface(reinterpret_cast<DHSURF>(screen), sizl, ppdev->iBitmapFormat);
    if (hsurfDevice == nullptr || !EngAssociateSurface(hsurfDevice, ppdev->hdevEng, ppdev->flHooks))
        goto failed;
    ppdev->psoScreen = EngLockSurface(hsurfDevice);
    if (ppdev->psoScreen == nullptr)
        goto failed;

    ppdev->hsurfScreen = hbm;
    DciCheckShareable(ppdev);
    return hbm;

failed:
    if (screen != nullptr) {
        if (screen->psoBitmap != nullptr)
            EngUnlockSurface(screen->psoBitmap);
        EngFreeMem(screen);
        ppdev->pScreenSurface = nullptr;
    }
    if (hsurfDevice != nullptr)
        EngDeleteSurface(hsurfDevice);
    if (hbm != nullptr)
        EngDeleteSurface(hbm);
    HwUnmapMemory(ppdev);
    if (--gSurfacesEnabled == 0)
        VideoHeapRelease();
    return nullptr;
}

void DrvDisableSurface(DHPDEV dhpdev) {
    PDEV* ppdev = PdevOf(dhpdev);

    // Nothing may still be drawing into the memory about to be unmapped.
    DrainAndWaitIdle(ppdev);

    HSURF hsurfDevice = nullptr;
    if (ppdev->psoScreen != nullptr) {
        hsurfDevice = ppdev->psoScreen->hsurf;
        EngUnlockSurface(ppdev->psoScreen);
        ppdev->psoScreen = nullptr;
    }
    DeviceSurfaceRecord* screen = ppdev->pScreenSurface;
    if (screen != nullptr && screen->psoBitmap != nullptr) {
        EngUnlockSurface(screen->psoBitmap);
        screen->psoBitmap = nullptr;
    }
    if (hsurfDevice != nullptr)
        EngDeleteSurface(hsurfDevice);
    if (ppdev->hsurfScreen != nullptr)
        EngDeleteSurface(ppdev->hsurfScreen);
    if (screen != nullptr) {
        EngFreeMem(screen);
        ppdev->pScreenSurface = nullptr;
    }
    HwUnmapMemory(ppdev);
    ppdev->hsurfScreen = nullptr;

    if (gSurfacesEnabled > 0 && --gSurfacesEnabled == 0)
        VideoHeapRelease();
}

BOOL DrvAssertMode(DHPDEV dhpdev, BOOL bEnable) {
    PDEV* ppdev = PdevOf(dhpdev);
    if (bEnable) {
        // The next mode choice keeps the virtual desktop.
        if (ppdev->bVirtualDesktop)
            gVirtualDesktopRequest = VirtualDesktopRequest{1, ppdev->cxVirtual, ppdev->cyVirtual};
        // Bitmaps still in video memory move out before the mode set re-creates the heaps,
        // whose earlier allocations it forgets.
        MoveAllBitmapsToSystem(ppdev);
        if (!HwSetMode(ppdev, FALSE))
            return FALSE;
        // The heaps are new: the 3D layer's windows get their buffers again.
        ZnlLayOutAfterModeSet(ppdev);
        return TRUE;
    }

    // The 3D layer lets go of what the next mode set's heaps will not keep, and of the display
    // start, while the rings still run.
    ZnlReleaseVideoMemory(ppdev);

    // Close the open batch with a flush and let the ring drain before the system takes over.
    ULONG* p = RingReserve(ppdev, 2);
    p[0] = kvx::kCmdFlush;
    p[1] = kvx::kCmdNop;
    RingQueueDwords(ppdev, p, 2);
    DrainAndWaitIdle(ppdev);
    ResetRingCounters(ppdev);
    PointerHideForReset(ppdev);

    // Device bitmaps leave video memory before the reset, which may overwrite it.
    MoveAllBitmapsToSystem(ppdev);
    return Ioctl(ppdev, IOCTL_VIDEO_RESET_DEVICE, nullptr, 0, nullptr, 0) == 0 ? TRUE : FALSE;
}

} // namespace kvxdisp
