// kvxcap's hardware layer: the table of the 23 callbacks the framework calls, the capture format
// with its translate tables, the stream callbacks and the frame by processor copy. Frames by bus
// master are in busmaster.cpp, the video port in videoport.cpp, the interrupt in interrupt.cpp.
//
// The capture paths copy the chip's 16-bit pixels as they are, whatever the format type, so one
// frame copy writes 2 x width x height bytes; the translate tables are kept for the format only.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "kvxcap.h"
#include "vc_framework.h"

namespace kvxcap {

namespace {

using Ext = VC_DeviceExtension;

// Field-flags bit 4 at the start of a stream: the first interrupt counted is the first one at
// which MR05 shows an odd field.
constexpr ULONG kFieldFlagsAtStart = 0x10;
// Microseconds per field by the line system of the video standard.
constexpr ULONG kField525 = 16666;
constexpr ULONG kField625 = 20000;
// GetOverlayMode's answer.
constexpr ULONG kOverlayMode = 9;

// Translate tables: 32,768 entries indexed by a 15-bit YUV value.
constexpr ULONG kTableEntries = 0x8000;
constexpr ULONG kRgb555TableBytes = kTableEntries * sizeof(USHORT);

// The largest frame one packet list can deliver: the page list has room for 220 pages, and a
// frame that does not start on a page boundary touches one page more than its bytes fill.
constexpr ULONGLONG kMaxFramePages = kPageListEntries - 1;
// A line of a frame must fit one page, since each packet stays inside one page.
constexpr ULONG kMaxLineBytes = PAGE_SIZE;

ULONG BytesPerPixel(ULONG formatType) {
    switch (formatType) {
    case kvx::kFormatPalette8:
        return 1;
    case kvx::kFormatRgb24:
        return 3;
    default:
        return 2;
    }
}

void FreeTable(Ext* e, HW_DeviceInfo* hw) {
    if (hw->TranslateTable != nullptr) {
        VC_FreeMem(e, hw->TranslateTable, hw->TranslateTableSize);
        hw->TranslateTable = nullptr;
        hw->TranslateTableSize = 0;
    }
}

PVOID NewTable(Ext* e, HW_DeviceInfo* hw, ULONG bytes) {
    hw->TranslateTable = VC_AllocMem(e, bytes);
    hw->TranslateTableSize = hw->TranslateTable != nullptr ? bytes : 0;
    return hw->TranslateTable;
}

// VC_AccessData's procedure: the caller's 32 KB table, readable, copied in.
BOOLEAN CopyCallerTable(Ext* e, PVOID address, ULONG length, PVOID) {
    return HW_BuildYuvToPal(e, address, length);
}

// The format's sizes: something to capture, a line within a page, and what one copy writes (2
// bytes a pixel, whatever the image's format) within the page list. The image itself goes to
// the caller's buffer without the list: 24-bit RGB at 640 x 480 is 921,600 bytes, more than the
// list holds, and fits. Computed in 64 bits; with the line and the copy bounded, the image is
// well inside 32 bits.
bool FormatFits(ULONG width, ULONG height) {
    if (width == 0 || height == 0 || 2ull * width > kMaxLineBytes) {
        return false;
    }
    return 2ull * width * height <= kMaxFramePages * PAGE_SIZE;
}

BOOLEAN AlwaysRecord(Ext*, PVOID) {
    return TRUE;
}
BOOLEAN AlwaysValue(Ext*, ULONG) {
    return TRUE;
}
BOOLEAN AlwaysRectangle(Ext*, PRECTL) {
    return TRUE;
}
BOOLEAN AlwaysSwitch(Ext*, BOOLEAN) {
    return TRUE;
}
ULONG OverlayMode(Ext*) {
    return kOverlayMode;
}
ULONG KeyColour(Ext*) {
    return 0;
}

} // namespace

// Slots without an effect on this board (key colours, overlay rectangles, capture and overlay
// switches, drawing) answer TRUE; the overlay is DirectDraw's.
const VC_CallbackTable kHardwareCallbacks = {
    HW_DeviceOpen,           // 0 DeviceOpen
    HW_Cleanup,              // 1 DeviceClose
    HW_ConfigFormat,         // 2 ConfigFormat
    HW_ConfigDisplay,        // 3 ConfigDisplay
    HW_ConfigSource,         // 4 ConfigSource
    OverlayMode,             // 5 GetOverlayMode
    AlwaysRecord,            // 6 SetKeyRGB
    AlwaysValue,             // 7 SetKeyPalIdx
    AlwaysRecord,            // 8 SetOverlayRects
    AlwaysRectangle,         // 9 SetOverlayOffset
    KeyColour,               // 10 GetKeyColour
    AlwaysSwitch,            // 11 Capture
    AlwaysSwitch,            // 12 Overlay
    HW_StreamInit,           // 13 StreamInit
    HW_StreamFini,           // 14 StreamFini
    HW_StreamStart,          // 15 StreamStart
    HW_StreamStop,           // 16 StreamStop
    HW_StreamGetPosition,    // 17 StreamGetPosition
    HW_InterruptAcknowledge, // 18 InterruptAcknowledge
    HW_CaptureService,       // 19 CaptureService
    HW_CaptureFrame,         // 20 CaptureFrame
    AlwaysRecord,            // 21 DrawFrame
    HW_Cleanup,              // 22 Cleanup
};

BOOLEAN HW_DeviceOpen(Ext*) {
    return TRUE;
}

BOOLEAN HW_Cleanup(Ext* e) {
    HW_DeviceInfo* hw = VC_GetHWInfo(e);
    FreeTable(e, hw);
    hw->FormatType = 0;
    return TRUE;
}

// ---- format ------------------------------------------------------------------------------------

BOOLEAN HW_ConfigFormat(Ext* e, PVOID record) {
    HW_DeviceInfo* hw = VC_GetHWInfo(e);
    kvx::VC_FormatConfig format;
    std::memcpy(&format, record, sizeof format.dwSize);
    if (format.dwSize != sizeof format) {
        return FALSE;
    }
    std::memcpy(&format, record, sizeof format);
    if (format.dwFormatType < kvx::kFormatPalette8 || format.dwFormatType > kvx::kFormatYuy2) {
        return FALSE;
    }
    const ULONG bytesPerPixel = BytesPerPixel(format.dwFormatType);
    if (!FormatFits(format.dwWidth, format.dwHeight)) {
        return FALSE; // empty, a line wider than a page, or a copy the page list cannot hold
    }
    switch (format.dwFormatType) {
    case kvx::kFormatPalette8: {
        FreeTable(e, hw);
        BOOLEAN built;
        if (format.lpTable == 0) {
            built = HW_BuildDefaultXlate(e);
        } else {
            built = format.dwTableSize == kvx::kPaletteTableBytes &&
                    vc::VC_AccessData(
                        e, reinterpret_cast<PVOID>(static_cast<ULONG_PTR>(format.lpTable)),
                        kvx::kPaletteTableBytes, CopyCallerTable, nullptr);
        }
        if (!built) {
            hw->FormatType = 0;
            return FALSE;
        }
        break;
    }
    case kvx::kFormatRgb555:
        if (hw->FormatType != kvx::kFormatRgb555 || hw->TranslateTable == nullptr) {
            FreeTable(e, hw);
            if (!HW_BuildYUVToRGB555(e)) {
                hw->FormatType = 0;
                return FALSE;
            }
        }
        break;
    default:
        FreeTable(e, hw);
        break;
    }
    hw->FormatType = format.dwFormatType;
    hw->Width = format.dwWidth;
    hw->Height = format.dwHeight;
    VC_SetImageSize(e, static_cast<LONG>(format.dwWidth * format.dwHeight * bytesPerPixel));
    return TRUE;
}

BOOLEAN HW_ConfigDisplay(Ext*, PVOID record) {
    ULONG size;
    std::memcpy(&size, record, sizeof size);
    return size == sizeof(kvx::VC_DisplayConfig) ? TRUE : FALSE;
}

BOOLEAN HW_ConfigSource(Ext* e, PVOID record) {
    kvx::VC_SourceConfig source;
    std::memcpy(&source, record, sizeof source.dwSize);
    if (source.dwSize != sizeof source) {
        return FALSE;
    }
    std::memcpy(&source, record, sizeof source);
    VC_GetHWInfo(e)->VideoStandard = source.dwVideoStandard;
    return TRUE;
}

ULONG HW_FrameCopyBytes(Ext* e) {
    const HW_DeviceInfo* hw = VC_GetHWInfo(e);
    return 2 * hw->Width * hw->Height;
}

// ---- translate tables --------------------------------------------------------------------------

USHORT YUVToRGB15(LONG y, LONG u, LONG v) {
    // Y is clamped to the nominal range 16-235 and the components are weighted in 1/1024.
    y = y < 16 ? 16 : y > 235 ? 235 : y;
    y *= 1024;
    auto channel = [](LONG value) -> ULONG {
        value /= 1024; // truncated toward zero
        return static_cast<ULONG>(value < 0 ? 0 : value > 255 ? 255 : value);
    };
    const ULONG g = channel(y - 344 * u - 715 * v);
    const ULONG r = channel(y + 1404 * v);
    const ULONG b = channel(y + 1774 * u);
    return static_cast<USHORT>((r >> 3) << 10 | (g >> 3) << 5 | (b >> 3));
}

BOOLEAN HW_BuildYUVToRGB555(Ext* e) {
    HW_DeviceInfo* hw = VC_GetHWInfo(e);
    if (hw->TranslateTable != nullptr) {
        return FALSE;
    }
    auto* table = static_cast<USHORT*>(NewTable(e, hw, kRgb555TableBytes));
    if (table == nullptr) {
        return FALSE;
    }
    // Index bits 10-14: the top five bits of Y; 5-9 of U; 0-4 of V. U and V are signed 8-bit
    // values: their five bits shifted up by 3 and read as two's complement.
    for (ULONG i = 0; i < kTableEntries; ++i) {
        const LONG y = static_cast<LONG>((i & 0x7C00) >> 7);
        const LONG u = static_cast<signed char>((i >> 2) & 0xF8);
        const LONG v = static_cast<signed char>((i << 3) & 0xF8);
        table[i] = YUVToRGB15(y, u, v);
    }
    return TRUE;
}

BOOLEAN HW_BuildYuvToPal(Ext* e, PVOID table, ULONG length) {
    HW_DeviceInfo* hw = VC_GetHWInfo(e);
    if (length < kTableEntries || hw->TranslateTable != nullptr) {
        return FALSE;
    }
    PVOID copy = NewTable(e, hw, kTableEntries);
    if (copy == nullptr) {
        return FALSE;
    }
    std::memcpy(copy, table, kTableEntries);
    return TRUE;
}

BOOLEAN HW_BuildDefaultXlate(Ext* e) {
    HW_DeviceInfo* hw = VC_GetHWInfo(e);
    auto* table = static_cast<UCHAR*>(NewTable(e, hw, kTableEntries));
    if (table == nullptr) {
        return FALSE;
    }
    // The top six bits of the index (Y's five and U's top bit): 64 grey-ish levels.
    for (ULONG i = 0; i < kTableEntries; ++i) {
        table[i] = static_cast<UCHAR>(i >> 9);
    }
    return TRUE;
}

// ---- stream ------------------------------------------------------------------------------------

BOOLEAN HW_StreamInit(Ext* e, ULONG microsecondsPerFrame) {
    HW_DeviceInfo* hw = VC_GetHWInfo(e);
    hw->FrameInterval = microsecondsPerFrame;
    // A new stream no longer waits for a fence that never came.
    hw->FencePending = 0;
    if (hw->FormatType == 0) {
        return FALSE;
    }
    e->BlitAccepted = FALSE;
    return TRUE;
}

BOOLEAN HW_StreamFini(Ext*) {
    return TRUE;
}

BOOLEAN HW_StreamStart(Ext* e) {
    HW_DeviceInfo* hw = VC_GetHWInfo(e);
    hw->FrameCount = 0;
    switch (hw->VideoStandard) {
    case kvx::kStandardNtsc:
    case kvx::kStandardNtsc443:
    case kvx::kStandardPalM:
        hw->FieldTime = kField525;
        break;
    default:
        hw->FieldTime = kField625;
        break;
    }
    hw->NextFrameTime = 0;
    hw->StreamTime = 0;
    hw->InterruptCount = 0;
    hw->Streaming = 1;
    hw->Busy = 0;
    hw->FieldFlags = kFieldFlagsAtStart;
    e->Callbacks.Capture(e, TRUE);
    HW_EnableInts(e, 0);
    return TRUE;
}

BOOLEAN HW_StreamStop(Ext* e) {
    VC_GetHWInfo(e)->Streaming = 0;
    HW_DisableInts(e, 0);
    return TRUE;
}

ULONG HW_StreamGetPosition(Ext* e) {
    return VC_GetHWInfo(e)->StreamTime;
}

// ---- frame by processor ------------------------------------------------------------------------

// Video memory is read in dwords. The caller's buffer may start anywhere (the frame request
// takes any address): an unaligned line goes through a small aligned buffer and is stored
// bytewise.
void CopyRectFromIOMemory(PUCHAR destination, PUCHAR source, ULONG bytesPerLine, ULONG lines,
                          ULONG sourcePitch) {
    constexpr ULONG kChunkDwords = 64;
    bytesPerLine &= ~7u;
    const bool aligned = (reinterpret_cast<ULONG_PTR>(destination) & 3) == 0;
    for (ULONG line = 0; line < lines; ++line) {
        if (aligned) {
            READ_REGISTER_BUFFER_ULONG(reinterpret_cast<volatile ULONG*>(source),
                                       reinterpret_cast<PULONG>(destination), bytesPerLine / 4);
        } else {
            for (ULONG done = 0; done < bytesPerLine / 4;) {
                ULONG chunk[kChunkDwords];
                const ULONG n = std::min(kChunkDwords, bytesPerLine / 4 - done);
                READ_REGISTER_BUFFER_ULONG(reinterpret_cast<volatile ULONG*>(source) + done, chunk,
                                           n);
                std::memcpy(destination + 4 * done, chunk, 4 * n);
                done += n;
            }
        }
        destination += bytesPerLine;
        source += sourcePitch;
    }
}

// The copy reads `height` lines at the port's pitch from capture view 1: it must stay inside the
// view, which is the port's width x height x 2 bytes.
ULONG HW_CaptureFrame(Ext* e, PUCHAR view, PVOID destination, PULONG time, ULONG) {
    HW_DeviceInfo* hw = VC_GetHWInfo(e);
    if (destination == nullptr || view == nullptr || hw->Height == 0) {
        return 0;
    }
    const ULONG bytesPerLine = 2 * hw->Width;
    const ULONG sourcePitch = 2 * hw->VideoPortGeometry[0];
    const ULONGLONG reads = ULONGLONG{hw->Height - 1} * sourcePitch + (bytesPerLine & ~7u);
    if (reads > e->CaptureView1Length) {
        return 0;
    }
    *time = hw->StreamTime;
    hw->Busy = 1;
    CopyRectFromIOMemory(static_cast<PUCHAR>(destination), view, bytesPerLine, hw->Height,
                         sourcePitch);
    hw->Busy = 0;
    return bytesPerLine * hw->Height;
}

} // namespace kvxcap
