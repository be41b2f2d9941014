// The video port's programming: IOCTL_VC_CREATE_VIDEO_PORT keeps the port's geometry, sizes the
// capture views and creates the fence word; IOCTL_VC_UPDATE_VIDEO_PORT turns the caller's
// surfaces into video-memory offsets, maps the views, and programs (commands 1 and 3) or stops
// (command 2) the port through the MR and XR registers, switching the engine off and on around a
// wait for the port's sync.
//
// Since any user may open the device, a surface must be the caller's for the whole view
// (width x height x 2 bytes of the port) and lie in video memory, and the port is programmed only
// when every byte it will write each field (window, scale, mirror and start offset as the chip
// applies them) lies inside the surface's view and the registers can hold the values.
#include <cstring>

#include "kvx/registers.h"
#include "kvxcap.h"
#include "platform/hal/hal.h"
#include "vc_framework.h"

namespace kvxcap {

namespace {

using Ext = VC_DeviceExtension;

// Each sync wait lasts at most 50 ms (100 ns units).
constexpr ULONG kSyncTimeout = 500000;
constexpr ULONG kSyncKindField = 1;
// The window registers hold 11 bits; a value that is equal on both sides is moved apart within
// the 10-bit range the chip scales over.
constexpr LONG kWindowMax = 0x7FF;
constexpr LONG kWindowMoveLimit = 0x3FF;
// The pitch register and the address registers.
constexpr ULONG kPitchRegisterMax = 0xFF;
constexpr ULONG kAddressMax = 0xFFFFFF;
// MR05's byte order for the port's FourCC.
constexpr UCHAR kOrderYuy2Port16 = 0x80;
constexpr UCHAR kOrderUyvyPort16 = 0xC0;
constexpr UCHAR kOrderUyvy = 0x40;
constexpr ULONG kPort16Bit = 16;

HW_DeviceInfo* Hw(Ext* e) {
    return VC_GetHWInfo(e);
}

// The window sides the registers will hold; false when a side does not fit 11 bits.
bool Fits11(LONG value) {
    return value >= 0 && value <= kWindowMax;
}

// Sides of the window that meet are moved one apart: the far side out while it is below the
// limit, else the near side in.
void SeparateSides(LONG* nearSide, LONG* farSide) {
    if (*farSide != *nearSide) {
        return;
    }
    if (*farSide < kWindowMoveLimit) {
        ++*farSide;
    } else {
        --*nearSide;
    }
}

// Writes an 11-bit window value into a register pair (bits 0-7, bits 8-10), 16-bit writes.
void WriteWindow(Ext* e, UCHAR low, LONG value) {
    VC_WriteMR(e, low, static_cast<UCHAR>(value & 0xFF));
    VC_WriteMR(e, static_cast<UCHAR>(low + 1), static_cast<UCHAR>((value >> 8) & 0x07));
}

void WriteAddress(Ext* e, UCHAR first, ULONG address) {
    for (UCHAR i = 0; i < 3; ++i) {
        VC_WriteMR(e, static_cast<UCHAR>(first + i), static_cast<UCHAR>(address >> (8 * i)));
    }
}

void EngineOff(Ext* e) {
    VC_WriteMR(e, kvx::kMrEngineControl,
               static_cast<UCHAR>(VC_ReadMR(e, kvx::kMrEngineControl) & ~kvx::kMrEngineOn));
}

// The bytes one field writes from `address` on, as the chip applies width, height, pitch and
// mirroring: inside [surface, surface + view)?
bool FieldFits(ULONG address, ULONG width, ULONG height, ULONG pitch, bool mirrorH, bool mirrorV,
               ULONG surface, ULONG view) {
    if (width == 0 || height == 0) {
        return true; // the chip writes nothing
    }
    const LONGLONG rows = LONGLONG{height - 1} * pitch;
    const LONGLONG pixels = LONGLONG{width - 1} * 2;
    const LONGLONG low = LONGLONG{address} - (mirrorV ? rows : 0) - (mirrorH ? pixels : 0);
    const LONGLONG high = LONGLONG{address} + (mirrorV ? 0 : rows) + (mirrorH ? 0 : pixels) + 2;
    return low >= surface && high <= LONGLONG{surface} + view;
}

// Checks a caller's surface for the whole view and turns it into its physical address in video
// memory.
NTSTATUS SurfaceInVideoMemory(Ext* e, ULONG address, ULONG view, ULONG* physical) {
    PVOID start = reinterpret_cast<PVOID>(static_cast<ULONG_PTR>(address));
    if (view == 0) {
        return STATUS_DEVICE_CONFIGURATION_ERROR; // no video port created
    }
    try {
        if (ExGetPreviousMode() == UserMode) {
            ProbeForWrite(start, view, 1);
        }
    } catch (const NtException&) {
        return STATUS_ACCESS_VIOLATION;
    }
    const ULONGLONG first = static_cast<ULONGLONG>(MmGetPhysicalAddress(start).QuadPart);
    const ULONGLONG last = static_cast<ULONGLONG>(
        MmGetPhysicalAddress(static_cast<PUCHAR>(start) + view - 1).QuadPart);
    if (first < e->FrameBufferBase || last != first + view - 1 ||
        last - e->FrameBufferBase >= e->SharedBlock->cjVideoMemory) {
        return STATUS_DEVICE_CONFIGURATION_ERROR;
    }
    *physical = static_cast<ULONG>(first);
    return STATUS_SUCCESS;
}

LONG StopPort(Ext* e) {
    EngineOff(e);
    WaitForVideoPortSync(e, kSyncKindField, kSyncTimeout, 0);
    // An empty window: right and left 0, bottom and top 1.
    VC_WriteMR(e, kvx::kMrRight, 0);
    VC_WriteMR(e, kvx::kMrRight + 1, 0);
    VC_WriteMR(e, kvx::kMrLeft, 0);
    VC_WriteMR(e, kvx::kMrLeft + 1, 0);
    VC_WriteMR(e, kvx::kMrBottom, 1);
    VC_WriteMR(e, kvx::kMrBottom + 1, 0);
    VC_WriteMR(e, kvx::kMrTop, 1);
    VC_WriteMR(e, kvx::kMrTop + 1, 0);
    Hw(e)->VideoPortRunning = 0;
    return kResultOk;
}

} // namespace

ULONG GetPitch(ULONG bytesPerLine) {
    return ((bytesPerLine + 7) >> 3) - 1;
}

ULONG TimeSince(ULONG stampLow, LONG) {
    LARGE_INTEGER now;
    KeQuerySystemTime(&now);
    return now.u.LowPart - stampLow; // right across a change of the high part
}

// Kind 1 waits for the start of a field (MR05 bit 3); it is the only kind the programming uses.
LONG WaitForVideoPortSync(Ext* e, ULONG kind, ULONG timeout, ULONG) {
    if (Hw(e)->VideoPortRunning == 0 || kind != kSyncKindField) {
        return kResultFail;
    }
    LARGE_INTEGER started;
    KeQuerySystemTime(&started);
    for (;;) {
        if (VC_ReadMR(e, kvx::kMrVideoStatus) & kvx::kMrSyncIndication) {
            return kResultOk;
        }
        if (TimeSince(started.u.LowPart, started.u.HighPart) >= timeout) {
            return kResultFail;
        }
        PlatformPause();
    }
}

LONG InitVideoPort(Ext* e, const kvx::VC_VideoPortConfig& config) {
    HW_DeviceInfo* hw = Hw(e);
    std::memcpy(hw->VideoPortGeometry, &config, sizeof hw->VideoPortGeometry);
    hw->StartOffset = 0;
    return kResultOk;
}

LONG UpdateVideoPort(Ext* e, const kvx::VC_VideoPortUpdate& u) {
    HW_DeviceInfo* hw = Hw(e);
    if (u.dwCommand == kvx::kPortStop) {
        return StopPort(e);
    }
    if (u.dwCommand != kvx::kPortProgram && u.dwCommand != kvx::kPortReprogram) {
        return kResultInvalidArg;
    }
    if ((u.dwFlags & kvx::kUpdateFieldMode) != 0 && u.dwFieldMode != 2) {
        return kResultNotImpl;
    }
    const ULONG portWidth = hw->VideoPortGeometry[0];
    const ULONG portHeight = hw->VideoPortGeometry[1];
    const ULONG portDataWidth = hw->VideoPortGeometry[4];
    const ULONG portFlags = hw->VideoPortGeometry[5];
    const bool crop = (u.dwFlags & kvx::kUpdateCrop) != 0;
    const bool scale = (u.dwFlags & kvx::kUpdateScale) != 0;

    // Columns, right inclusive.
    ULONG rightEdge = portWidth;
    if (crop && u.dwCropRight < rightEdge) {
        rightEdge = u.dwCropRight;
    }
    LONG right = static_cast<LONG>(rightEdge - 1);
    LONG left = crop && u.lCropLeft > 0 ? u.lCropLeft : 0;
    SeparateSides(&left, &right);
    const LONG columns = right - left + 1;

    // Lines, bottom inclusive.
    ULONG bottomEdge = portHeight;
    if (crop && u.dwCropBottom < bottomEdge) {
        bottomEdge = u.dwCropBottom;
    }
    ULONG outputHeight = u.dwOutputHeight;
    LONG top = crop && u.lCropTop > 0 ? u.lCropTop : 0;
    if (u.dwFlags & kvx::kUpdateDoubleHeight) {
        bottomEdge *= 2;
        outputHeight *= 2;
    }
    LONG bottom = static_cast<LONG>(bottomEdge - 1);
    SeparateSides(&top, &bottom);
    const LONG lines = bottom - top + 1;

    const ULONG pitchRegister = GetPitch(2 * portWidth);
    const ULONG pitchUnits = pitchRegister + 1;
    const ULONG pitch = pitchUnits * kvx::kMrPitchUnit;
    // The start: line y of the surface (pitch bytes a line), pixel x (2 bytes a pixel).
    ULONG start = u.dwY * pitch + 2 * u.dwX;
    const ULONG targetWidth = scale ? u.dwOutputWidth : static_cast<ULONG>(columns);
    const ULONG targetHeight = scale ? outputHeight : static_cast<ULONG>(lines);
    const ULONG mirror = (u.dwFlags & kvx::kUpdateMirrorMask) >> kvx::kUpdateMirrorShift;
    UCHAR mr04 = static_cast<UCHAR>(mirror);
    if (mirror & kvx::kMrMirrorHorizontal) {
        start += 2 * targetWidth - 2;
    }
    if (mirror & kvx::kMrMirrorVertical) {
        start += (targetHeight - 1) * pitch;
    }
    if (u.dwFlags & kvx::kUpdateFieldMode) {
        mr04 |= kvx::kMrFieldMode;
    }
    hw->StartOffset = start;
    const ULONG address1 = u.dwSurface1 + start;
    const ULONG address2 = (u.dwSurface2 != 0 ? u.dwSurface2 : u.dwSurface1) + start;

    // Scaling.
    UCHAR mr03 = kvx::kMrEngineOn;
    ULONG scaleH = 0, scaleV = 0;
    if (scale) {
        const LONG c = columns == 0 ? 256 : columns;
        if (static_cast<LONG>(u.dwOutputWidth) != c) {
            scaleH = (u.dwOutputWidth * 256 + static_cast<ULONG>(c) / 2) / static_cast<ULONG>(c);
            mr03 |= kvx::kMrScaleHorizontal;
        }
        const LONG l = lines == 0 ? 256 : lines;
        if (static_cast<LONG>(outputHeight) != l) {
            scaleV = outputHeight * 256 / static_cast<ULONG>(l);
            mr03 |= kvx::kMrScaleVertical;
        }
    }

    // Everything the chip will write must fit the registers and the views: the window as the
    // chip reads it, the scaled counts as it truncates them, the mirrored extent.
    if (!Fits11(left) || !Fits11(right) || !Fits11(top) || !Fits11(bottom) ||
        pitchRegister > kPitchRegisterMax || address1 > kAddressMax || address2 > kAddressMax) {
        return kResultInvalidArg;
    }
    const ULONG chipColumns = right >= left ? static_cast<ULONG>(columns) : 0;
    const ULONG chipLines = bottom >= top ? static_cast<ULONG>(lines) : 0;
    const ULONG width =
        (mr03 & kvx::kMrScaleHorizontal) ? chipColumns * (scaleH & 0xFF) / 256 : chipColumns;
    const ULONG height =
        (mr03 & kvx::kMrScaleVertical) ? chipLines * (scaleV & 0xFF) / 256 : chipLines;
    const bool mirrorH = (mirror & kvx::kMrMirrorHorizontal) != 0;
    const bool mirrorV = (mirror & kvx::kMrMirrorVertical) != 0;
    const ULONG surface2 = u.dwSurface2 != 0 ? u.dwSurface2 : u.dwSurface1;
    const ULONG view2 = u.dwSurface2 != 0 ? e->CaptureView2Length : e->CaptureView1Length;
    if (!FieldFits(address1, width, height, pitch, mirrorH, mirrorV, u.dwSurface1,
                   e->CaptureView1Length) ||
        !FieldFits(address2, width, height, pitch, mirrorH, mirrorV, surface2, view2)) {
        return kResultInvalidArg;
    }

    // MR19, MR20: their other bits as read.
    UCHAR mr19 = static_cast<UCHAR>(VC_ReadMR(e, kvx::kMrPortWidth) &
                                    ~(kvx::kMrPort8Bit | kvx::kMrPortOption));
    if (portDataWidth != kPort16Bit) {
        mr19 |= kvx::kMrPort8Bit;
    }
    if (u.dwMoreFlags & kvx::kMoreFlagMr19) {
        mr19 |= kvx::kMrPortOption;
    }
    UCHAR mr20 = static_cast<UCHAR>(VC_ReadMR(e, kvx::kMrPortOption2) & ~kvx::kMrPortOption2Bits);
    if (u.dwMoreFlags & kvx::kMoreFlagMr20) {
        mr20 |= kvx::kMrPortOption2Bits;
    }
    // MR02: the input format.
    UCHAR mr02 = 0;
    if (portFlags & kvx::kPortFlagMr02Bit6) {
        mr02 |= kvx::kMrInputFlag6;
    }
    if (!((portFlags & kvx::kPortFlagNoMr02Bit0) && (u.dwFlags & kvx::kUpdateDoubleHeight))) {
        mr02 |= kvx::kMrInputOn;
    }
    if (u.dwFourCC == kvx::kFourCCRgb1) {
        mr02 |= kvx::kMrInputRgb1;
    } else if (u.dwFourCC == kvx::kFourCCRgb2) {
        mr02 |= kvx::kMrInputRgb2;
    }
    // MR05: the byte order.
    UCHAR mr05 = 0;
    if (u.dwFourCC == kvx::kFourCCYuy2 && portDataWidth == kPort16Bit) {
        mr05 = kOrderYuy2Port16;
    } else if (u.dwFourCC == kvx::kFourCCUyvy) {
        mr05 = portDataWidth == kPort16Bit ? kOrderUyvyPort16 : kOrderUyvy;
    }
    if (mirrorH) {
        mr05 ^= kvx::kMrByteOrderSwap;
    }

    hw->VideoPortRunning = 1;
    EngineOff(e);
    WaitForVideoPortSync(e, kSyncKindField, kSyncTimeout, 0);
    VC_WriteXR(e, kvx::kExtVideoPortPins,
               static_cast<UCHAR>(VC_ReadXR(e, kvx::kExtVideoPortPins) | kvx::kExtVideoPortPinsOn));
    VC_WriteXR(
        e, kvx::kExtVideoPortClock,
        static_cast<UCHAR>(VC_ReadXR(e, kvx::kExtVideoPortClock) | kvx::kExtVideoPortClockOn));
    WriteWindow(e, kvx::kMrRight, right);
    WriteWindow(e, kvx::kMrLeft, left);
    WriteWindow(e, kvx::kMrBottom, bottom);
    WriteWindow(e, kvx::kMrTop, top);
    VC_WriteMR(e, kvx::kMrPitch, static_cast<UCHAR>(pitchRegister));
    WriteAddress(e, kvx::kMrAddress1, address1);
    WriteAddress(e, kvx::kMrAddress2, address2);
    WriteAddress(e, kvx::kMrAddress2Copy, address2);
    VC_WriteMR(e, kvx::kMrAddress2High, static_cast<UCHAR>(address2 >> 24));
    VC_WriteMR(e, kvx::kMrScaleH, static_cast<UCHAR>(scaleH));
    VC_WriteMR(e, kvx::kMrScaleV, static_cast<UCHAR>(scaleV));
    VC_WriteMR(e, kvx::kMrInputFormat, mr02);
    VC_WriteMR(e, kvx::kMrMirror, mr04);
    VC_WriteMR(e, kvx::kMrVideoStatus, mr05);
    VC_WriteMR(e, kvx::kMrPortWidth, mr19);
    VC_WriteMR(e, kvx::kMrPortOption2, mr20);
    WaitForVideoPortSync(e, kSyncKindField, kSyncTimeout, 0);
    VC_WriteMR(e, kvx::kMrEngineControl, mr03);
    return kResultOk;
}

// ---- the two control codes ---------------------------------------------------------------------

void VC_UnmapViews(Ext* e) {
    if (e->CaptureView1 != nullptr) {
        MmUnmapIoSpace(e->CaptureView1, e->CaptureView1Length);
        e->CaptureView1 = nullptr;
    }
    if (e->CaptureView2 != nullptr) {
        MmUnmapIoSpace(e->CaptureView2, e->CaptureView2Length);
        e->CaptureView2 = nullptr;
    }
}

NTSTATUS VC_CreateVideoPort(Ext* e, const kvx::VC_VideoPortConfig& config) {
    HW_DeviceInfo* hw = Hw(e);
    const ULONGLONG view = 2ull * config.dwWidth * config.dwHeight;
    if (view > 0x7FFFFFFF) {
        return STATUS_INVALID_PARAMETER;
    }
    VC_UnmapViews(e);
    InitVideoPort(e, config);
    e->CaptureView1Length = e->CaptureView2Length = static_cast<ULONG>(view);
    e->MapViews = TRUE;
    // The fence word stays when there is one: a packet list still in the chip may store into it.
    if (hw->FenceWord == nullptr) {
        auto* fence = static_cast<volatile ULONG*>(VC_AllocMem(e, sizeof(ULONG)));
        if (fence == nullptr) {
            return STATUS_INSUFFICIENT_RESOURCES;
        }
        *fence = 0;
        KIRQL irql;
        KeAcquireSpinLock(&e->CaptureLock, &irql);
        hw->FenceWord = fence;
        hw->FencePhysical = MmGetPhysicalAddress(const_cast<ULONG*>(fence)).u.LowPart;
        KeReleaseSpinLock(&e->CaptureLock, irql);
    }
    return STATUS_SUCCESS;
}

NTSTATUS VC_UpdateVideoPort(Ext* e, kvx::VC_VideoPortUpdate update) {
    // A surface is checked against video memory, whose size the shared block gives; a stop names
    // no surface and works before any display driver set a mode.
    if (!VC_MapSharedBlock(e) && (update.dwSurface1 != 0 || update.dwSurface2 != 0)) {
        return STATUS_DEVICE_CONFIGURATION_ERROR;
    }
    // A programmed port needs a surface to write into.
    if ((update.dwCommand == kvx::kPortProgram || update.dwCommand == kvx::kPortReprogram) &&
        update.dwSurface1 == 0) {
        return STATUS_DEVICE_CONFIGURATION_ERROR;
    }
    struct Surface {
        ULONG* word;
        PUCHAR* view;
        ULONG length;
    };
    const Surface surfaces[] = {{&update.dwSurface1, &e->CaptureView1, e->CaptureView1Length},
                                {&update.dwSurface2, &e->CaptureView2, e->CaptureView2Length}};
    ULONG physical[2] = {};
    for (int i = 0; i < 2; ++i) {
        if (*surfaces[i].word != 0) {
            const NTSTATUS status =
                SurfaceInVideoMemory(e, *surfaces[i].word, surfaces[i].length, &physical[i]);
            if (!NT_SUCCESS(status)) {
                return status;
            }
        }
    }
    for (int i = 0; i < 2; ++i) {
        if (*surfaces[i].word == 0) {
            continue;
        }
        *surfaces[i].word = physical[i] - e->FrameBufferBase;
        if (e->MapViews && *surfaces[i].view == nullptr) {
            PHYSICAL_ADDRESS at;
            at.QuadPart = physical[i];
            VC_MapVideoBuffer(e, surfaces[i].view, at, surfaces[i].length);
        }
    }
    e->MapViews = FALSE;
    return UpdateVideoPort(e, update) == kResultOk ? STATUS_SUCCESS
                                                   : STATUS_DEVICE_CONFIGURATION_ERROR;
}

} // namespace kvxcap
