// The video overlay: the chip's one window that shows a YUY2 or 16-bit RGB surface from video
// memory stretched over part of the screen, wherever the screen shows the destination key. This
// file owns the overlay registers (the multimedia registers behind ioIndex3D2), the per-mode
// limits table picked by the memory clock, the display-timing offsets that place the window,
// the window, start and scale computation, the memory-timing swap while the overlay is on, the
// colour key, and the three overlay callbacks DirectDraw calls.
//
// Every index/data sequence on the multimedia, CRTC and extended pairs runs under the register
// semaphore: the capture and I2C drivers use the same pairs from other threads.
#include <array>
#include <cstdio>
#include <cstring>

#include "display.h"
#include "kvx/miniport.h"
#include "kvx/registers.h"
#include "platform/ddraw/ddrawint.h"
#include "platform/hal/hal.h"

namespace kvxdisp {

namespace {

OverlayState gOverlay{};

// ---- the limits table ---------------------------------------------------------------------------
// One row per key. The two tables (low and high memory clock) hold the same 200 keys; a row keeps
// both interpolation values. A panel row's key is "TFT_" or "STN_", the panel width, "_SM_" and the
// mode; a CRT row's the mode and the refresh rate.
enum class RowKind : BYTE { Crt, Tft, Stn };

struct LimitsRow {
    RowKind kind;
    USHORT panel; // panel rows
    USHORT cx;
    USHORT cy;
    BYTE bpp;
    BYTE refresh; // CRT rows
    BYTE unavailable;
    USHORT interpolationLow;
    USHORT interpolationHigh;
    USHORT cxLimit;
};

constexpr USHORT kNoLimit = 0x7FFF;

struct Mode {
    USHORT cx, cy;
};
struct CrtModes {
    Mode mode;
    BYTE rates[5];
};
struct DepthKeys {
    BYTE bpp;
    Mode panelModes[5];
    CrtModes crt[7];
};
// The keys by depth: the panel modes (each under both prefixes and the three panel widths) and
// the CRT modes with their refresh rates (0 ends a list).
constexpr DepthKeys kDepthKeys[] = {
    {4,
     {{640, 480}, {800, 600}, {1024, 768}, {1280, 1024}},
     {{{640, 480}, {60, 75, 85}},
      {{800, 600}, {56, 60, 75, 85}},
      {{1024, 768}, {43, 60, 75, 85}},
      {{1280, 1024}, {43, 60}}}},
    {8,
     {{640, 480}, {800, 600}, {1024, 600}, {1024, 768}, {1280, 1024}},
     {{{640, 480}, {60, 72, 75, 85}},
      {{800, 600}, {56, 60, 72, 75, 85}},
      {{1024, 600}, {43, 60, 75, 85}},
      {{1024, 768}, {43, 60, 70, 75, 85}},
      {{1152, 864}, {60, 75, 85}},
      {{1280, 1024}, {43, 60, 72, 75, 85}},
      {{1600, 1200}, {60, 75}}}},
    {16,
     {{640, 480}, {800, 600}, {1024, 600}, {1024, 768}, {1280, 1024}},
     {{{640, 480}, {60, 72, 75, 85}},
      {{800, 600}, {56, 60, 72, 75, 85}},
      {{1024, 600}, {43, 60, 75, 85}},
      {{1152, 864}, {60, 75, 85}},
      {{1024, 768}, {43, 60, 70, 75, 85}},
      {{1280, 1024}, {43, 60, 72, 75, 85}},
      {{1600, 1200}, {60}}}},
    {24,
     {{640, 480}, {800, 600}, {1024, 600}, {1024, 768}},
     {{{640, 480}, {60, 72, 75, 85}},
      {{800, 600}, {56, 60, 72, 75, 85}},
      {{1024, 600}, {43, 60, 75, 85}},
      {{1024, 768}, {43, 60, 70, 75, 85}},
      {{1152, 864}, {60, 75, 85}},
      {{1280, 1024}, {60, 75, 85}}}},
};
constexpr USHORT kPanelWidths[] = {640, 800, 1024};

// The CRT rows whose values differ from their table's default: unavailable, and the
// interpolation value of each table (0 means the default is kept; kAny matches every rate).
constexpr BYTE kAnyRate = 0;
struct CrtException {
    USHORT cx, cy;
    BYTE bpp, refresh;
    BYTE unavailable;
    USHORT interpolationLow;  // 0: the low table's default (0x7FFF)
    USHORT interpolationHigh; // the high table's value for the row
};
constexpr CrtException kCrtExceptions[] = {
    {800, 600, 4, 85, 0, 0, 36},
    {1024, 768, 4, 75, 0, 0, 96},
    {1024, 768, 4, 85, 0, 0, 96},
    {1280, 1024, 4, 60, 0, 0, 84},
    {800, 600, 8, 85, 0, 0, 28},
    {1024, 600, 8, 75, 0, 0, 80},
    {1024, 600, 8, 85, 0, 0, 224},
    {1024, 768, 8, 70, 0, 0, 80},
    {1024, 768, 8, 75, 0, 0, 80},
    {1024, 768, 8, 85, 0, 0, 224},
    {1152, 864, 8, kAnyRate, 0, 0, kNoLimit},
    {1280, 1024, 8, 60, 0, 0, 68},
    {1280, 1024, 8, 72, 0, 0, 68},
    {1280, 1024, 8, 75, 0, 0, 68},
    {1280, 1024, 8, 85, 0, 0, 68},
    {1600, 1200, 8, 60, 1, 68, 68},
    {1600, 1200, 8, 75, 1, 68, 68},
    {800, 600, 16, 85, 0, 0, 16},
    {1024, 600, 16, 75, 0, 0, 48},
    {1024, 600, 16, 85, 0, 0, 68},
    {1024, 768, 16, 70, 0, 0, 48},
    {1024, 768, 16, 75, 0, 0, 48},
    {1024, 768, 16, 85, 0, 0, 68},
    {1152, 864, 16, kAnyRate, 0, 0, kNoLimit},
    {1280, 1024, 16, 60, 0, 0, 80},
    {1280, 1024, 16, 72, 0, 0, 80},
    {1280, 1024, 16, 75, 0, 0, 80},
    {1280, 1024, 16, 85, 0, 0, 80},
    {1600, 1200, 16, 60, 1, 0, 80},
    {800, 600, 24, 85, 0, 0, 16},
    {1024, 600, 24, 75, 0, 0, 200},
    {1024, 600, 24, 85, 0, 0, kNoLimit},
    {1024, 768, 24, kAnyRate, 0, 0, kNoLimit},
    {1152, 864, 24, kAnyRate, 0, 0, kNoLimit},
    {1280, 1024, 24, kAnyRate, 1, 0, kNoLimit},
};

constexpr LimitsRow CrtRow(Mode m, BYTE bpp, BYTE rate) {
    LimitsRow row{RowKind::Crt, 0, m.cx, m.cy, bpp, rate, 0, kNoLimit, 0, kNoLimit};
    for (const CrtException& e : kCrtExceptions) {
        if (e.cx == m.cx && e.cy == m.cy && e.bpp == bpp &&
            (e.refresh == kAnyRate || e.refresh == rate)) {
            row.unavailable = e.unavailable;
            if (e.interpolationLow != 0)
                row.interpolationLow = e.interpolationLow;
            row.interpolationHigh = e.interpolationHigh;
        }
    }
    return row;
}

constexpr std::size_t CountRows() {
    std::size_t n = 0;
    for (const DepthKeys& d : kDepthKeys) {
        for (const Mode& m : d.panelModes)
            n += m.cx != 0 ? 2 * std::size(kPanelWidths) : 0;
        for (const CrtModes& c : d.crt) {
            for (BYTE r : c.rates)
                n += r != 0 ? 1 : 0;
        }
    }
    return n;
}
constexpr std::size_t kRowCount = CountRows();
static_assert(kRowCount == 200);

constexpr std::array<LimitsRow, kRowCount> BuildRows() {
    std::array<LimitsRow, kRowCount> rows{};
    std::size_t n = 0;
    for (const DepthKeys& d : kDepthKeys) {
        for (RowKind kind : {RowKind::Tft, RowKind::Stn}) {
            for (USHORT panel : kPanelWidths) {
                for (const Mode& m : d.panelModes) {
                    if (m.cx == 0)
                        continue;
                    // TFT panels interpolate at any clock (0); STN panels never (0x7FFF).
                    rows[n++] =
                        LimitsRow{kind,    panel,    m.cx,
                                  m.cy,    d.bpp,    0,
                                  0,       kNoLimit, kind == RowKind::Tft ? USHORT{0} : kNoLimit,
                                  kNoLimit};
                }
            }
        }
        for (const CrtModes& c : d.crt) {
            for (BYTE r : c.rates) {
                if (r != 0)
                    rows[n++] = CrtRow(c.mode, d.bpp, r);
            }
        }
    }
    return rows;
}
constexpr std::array<LimitsRow, kRowCount> kRows = BuildRows();

// A row's key as the driver spells it.
void RowKey(const LimitsRow& row, char* key, std::size_t cj) {
    if (row.kind == RowKind::Crt)
        std::snprintf(key, cj, "CRT_%ux%ux%ux%u", unsigned{row.cx}, unsigned{row.cy},
                      unsigned{row.bpp}, unsigned{row.refresh});
    else
        std::snprintf(key, cj, "%s_%u_SM_%ux%ux%u", row.kind == RowKind::Tft ? "TFT" : "STN",
                      unsigned{row.panel}, unsigned{row.cx}, unsigned{row.cy}, unsigned{row.bpp});
}

constexpr std::size_t kKeyChars = 36; // 35 characters and the terminator

// ---- the overlay memory-timing values ----------------------------------------------------------
// By depth (8 bpp, 16 bpp, the others), by screen width (another width; 720 or 800; 1024; 1280)
// and by refresh rate (another rate; 60; 75; 85).
constexpr ULONG kOverlayTiming[3][4][4] = {
    {{0x04050708, 0x04050708, 0x0506080C, 0x0506090C},
     {0x0506090C, 0x06070A0C, 0x07080D10, 0x08090E10},
     {0x090B1014, 0x090B1014, 0x0B0D1418, 0x0D101720},
     {0x0F130000, 0x0F130000, 0x131A0000, 0x16200000}},
    {{0x07080D10, 0x07080D10, 0x090B1014, 0x0A0C1218},
     {0x0A0C1218, 0x0B0D1418, 0x0E121720, 0x10150000},
     {0x12180000, 0x12180000, 0x16200000, 0x18200000},
     {0x2A1E0000, 0, 0, 0}},
    {{0x0B0D1318, 0x0B0D1318, 0x0D101720, 0x0F130000},
     {0x0F130000, 0x11160000, 0x151E0000, 0x151E0000},
     {0, 0, 0, 0},
     {0, 0, 0, 0}},
};

// The memory clock above which the high-clock table applies, in MHz.
constexpr ULONG kHighClockMHz = 38;
// The memory-clock synthesiser: (M + 2) x 1,876,712 / ((N + 2) x (1 with control bit 0, else 4)
// << post divider (control bits 4-6)), in units of 1/32768 MHz, rounded.
constexpr ULONG kClockNumerator = 1876712;
constexpr ULONG kClockRound = 0x3FFF;
constexpr ULONG kClockShift = 15;

// The multimedia registers, under the register semaphore (the caller holds it).
UCHAR Mr(PDEV* ppdev, UCHAR index) {
    return ReadIndexed(ppdev->ioIndex3D2, index);
}
void SetMr(PDEV* ppdev, UCHAR index, UCHAR value) {
    WriteIndexed(ppdev->ioIndex3D2, index, value);
}
void SetMrWord(PDEV* ppdev, UCHAR index, USHORT value) {
    SetMr(ppdev, index, static_cast<UCHAR>(value));
    SetMr(ppdev, static_cast<UCHAR>(index + 1), static_cast<UCHAR>(value >> 8));
}
void SetMrAddress(PDEV* ppdev, UCHAR index, ULONG value) {
    for (UCHAR i = 0; i < 3; ++i)
        SetMr(ppdev, static_cast<UCHAR>(index + i), static_cast<UCHAR>(value >> (8 * i)));
}

// The memory clock in MHz (the caller holds the register semaphore).
ULONG MemoryClockMHz(PDEV* ppdev) {
    const ULONG m = ReadExtReg(ppdev, kvx::kExtMemClockM);
    const ULONG n = ReadExtReg(ppdev, kvx::kExtMemClockN);
    const ULONG c = ReadExtReg(ppdev, kvx::kExtMemClockControl);
    const ULONG divider = ((n + 2) * ((c & 1) ? 1 : 4)) << ((c >> 4) & 7);
    return ((m + 2) * kClockNumerator / divider + kClockRound) >> kClockShift;
}

void OverlayLimitsLookup(PDEV* ppdev) {
    ULONG clock;
    {
        RegisterSemaphoreLock lock(ppdev);
        clock = MemoryClockMHz(ppdev);
    }
    char key[kKeyChars];
    if (QueryDisplayType(ppdev) == 1)
        std::snprintf(key, sizeof key, "CRT_%ux%ux%ux%u", unsigned{ppdev->cxScreen},
                      unsigned{ppdev->cyScreen}, unsigned{ppdev->cBitsPerPel},
                      unsigned{ppdev->ulRefresh});
    else
        std::snprintf(key, sizeof key, "%s_%u_SM_%ux%ux%u", DisplayIsStn(ppdev) ? "STN" : "TFT",
                      unsigned{ppdev->cxScreen}, unsigned{ppdev->cxScreen},
                      unsigned{ppdev->cyScreen}, unsigned{ppdev->cBitsPerPel});
    OverlayLimits row;
    if (!OverlayLimitsRow(key, clock > kHighClockMHz, &row))
        return; // "None": the values of the last match stay
    gOverlay.ulOverlayUnavailable = row.ulUnavailable;
    gOverlay.cxOverlayLimit = row.cxLimit;
    gOverlay.xInterpolationLimit = row.xInterpolation;
}

// Where the overlay's window coordinates start, from the display timing.
void OverlayTimingOffsets(PDEV* ppdev) {
    OverlayState& o = gOverlay;
    RegisterSemaphoreLock lock(ppdev);
    auto crtc = [ppdev](UCHAR index) { return ULONG{ReadCrtcReg(ppdev, index)}; };
    o.xOverlayOffset = static_cast<SHORT>(
        (crtc(kvx::kCrtcHorizontalTotal) - crtc(kvx::kCrtcHorizontalBlank)) * 8 + 23);
    const ULONG overflow = crtc(kvx::kCrtcOverflow);
    const ULONG vt =
        crtc(kvx::kCrtcVerticalTotal) |
        ((overflow & kvx::kCrtcOverflowTotal8 ? 1u : 0u) |
         (overflow & kvx::kCrtcOverflowTotal9 ? 2u : 0u) | (crtc(kvx::kCrtcVerticalTotalHigh) & 7))
            << 8;
    const ULONG ve =
        ((crtc(kvx::kCrtcRetraceStart) & 0xF0) |
         (crtc(kvx::kCrtcVerticalSyncEnd) & kvx::kCrtcRetraceEndMask)) |
        ((overflow & kvx::kCrtcOverflowRetrace8 ? 1u : 0u) |
         (overflow & kvx::kCrtcOverflowRetrace9 ? 2u : 0u) | (crtc(kvx::kCrtcRetraceStartHigh) & 7))
            << 8;
    LONG y = static_cast<LONG>(vt) - static_cast<LONG>(ve);
    LONG x = o.xOverlayOffset;
    const ULONG r = crtc(kvx::kCrtcScanControl);
    const bool singleScan = (r & 0x80) != 0;
    if (ppdev->cxScreen == 1024 && ppdev->cyScreen == 600 && !singleScan && ve == 688)
        y -= 16;
    UCHAR control = Mr(ppdev, kvx::kMrOverlayControl);
    if (!singleScan) {
        SetMr(ppdev, kvx::kMrOverlayControl,
              static_cast<UCHAR>(control & ~kvx::kMrOverlaySingleScan));
    } else {
        SetMr(ppdev, kvx::kMrOverlayControl,
              static_cast<UCHAR>(control | kvx::kMrOverlaySingleScan));
        const UCHAR t = ReadExtReg(ppdev, kvx::kExtDisplayStatus);
        const bool wide = ppdev->cxScreen == 1024;
        if (t & kvx::kDisplayStatusPanelA) {
            if (ReadExtReg(ppdev, kvx::kExtDeviceLow) == 0xE5) {
                if (crtc(kvx::kCrtcPanelControl) & 1)
                    x -= 4;
                y = y * 2 - 30;
            } else if (!wide) {
                y = y * 2 - 31;
            }
        } else if (t & kvx::kDisplayStatusPanelB) {
            if (ReadExtReg(ppdev, kvx::kExtDeviceLow) == 0xE5) {
                if (crtc(kvx::kCrtcPanelControl) & 1)
                    x -= 4;
                y = y * 2 + 2;
                y += ppdev->cxScreen == 640 ? 2 : -31;
            } else if (wide) {
                y += 20;
            } else {
                y = y * 2 + 2;
            }
        } else if (wide) {
            y += 5;
            if (ppdev->cyScreen == 600)
                y += 61;
        } else {
            y *= 2;
        }
    }
    o.xOverlayOffset = static_cast<SHORT>(x);
    o.yOverlayOffset = static_cast<SHORT>(y);
}

void OverlayEnable(PDEV* ppdev, BOOL on) {
    const OverlayState& o = gOverlay;
    RegisterSemaphoreLock lock(ppdev);
    UCHAR v = static_cast<UCHAR>(Mr(ppdev, kvx::kMrOverlayEnable) & ~kvx::kMrOverlayOn);
    if (on && !o.bOverlayUnavailable && 2 * ULONG{o.cxOverlayLimit} >= o.cjOverlayPitch)
        v |= kvx::kMrOverlayOn;
    SetMr(ppdev, kvx::kMrOverlayEnable, v);
    if (!on) {
        for (UCHAR i = kvx::kMrOverlayLeft; i <= kvx::kMrOverlayBottom + 1; ++i)
            SetMr(ppdev, i, 0);
    }
    // Chips of revision 0x21 keep their memory timing for the overlay.
    if (ppdev->ulExtReg4 == 0x21)
        return;
    if (v & 1) {
        WriteExtReg(ppdev, kvx::kExtMemClockControl, 0);
        WRITE_REGISTER_ULONG(ppdev->pulModeTiming, OverlayModeTiming(ppdev));
    } else {
        WriteExtReg(ppdev, kvx::kExtMemClockControl, ppdev->bSavedExtRegCE);
        WRITE_REGISTER_ULONG(ppdev->pulModeTiming, ppdev->ulSavedModeTiming);
    }
}

void OverlayColourKeyEnable(PDEV* ppdev, BOOL on) {
    RegisterSemaphoreLock lock(ppdev);
    const UCHAR v = Mr(ppdev, kvx::kMrOverlayEnable);
    SetMr(ppdev, kvx::kMrOverlayEnable,
          on ? static_cast<UCHAR>(v | kvx::kMrOverlayKeyOn)
             : static_cast<UCHAR>(v & ~kvx::kMrOverlayKeyOn));
}

// The key registers by the primary surface's depth: the masks 0x42, 0x41, 0x40 (set bits are
// not compared), then the key bytes 0x3F, 0x3E, 0x3D (blue, green, red). 16 bpp keys sit at the
// top of each byte, as the chip compares the components. 32 bpp takes the 24 bpp row: its pixels
// hold the same three bytes.
void OverlaySetColourKey(const DD_SURFACE_GLOBAL* g, PDEV* ppdev, ULONG key) {
    BYTE regs[6]; // 0x42, 0x41, 0x40, 0x3F, 0x3E, 0x3D
    switch (g->ddpfSurface.dwRGBBitCount) {
    case 4:
        regs[0] = 0xF0, regs[1] = 0xFF, regs[2] = 0xFF;
        regs[3] = static_cast<BYTE>(key), regs[4] = 0, regs[5] = 0;
        break;
    case 8:
        regs[0] = 0x00, regs[1] = 0xFF, regs[2] = 0xFF;
        regs[3] = static_cast<BYTE>(key), regs[4] = 0, regs[5] = 0;
        break;
    case 16:
        regs[3] = static_cast<BYTE>((key & 0x1F) << 3);
        regs[0] = 7, regs[2] = 7;
        if (g->ddpfSurface.dwGBitMask == 0x7E0) {
            regs[1] = 3;
            regs[4] = static_cast<BYTE>((key & 0x7E0) >> 3);
            regs[5] = static_cast<BYTE>((key & 0xF800) >> 8);
        } else {
            regs[1] = 7;
            regs[4] = static_cast<BYTE>((key & 0x3E0) >> 2);
            regs[5] = static_cast<BYTE>((key & 0x7C00) >> 7);
        }
        break;
    case 24:
    case 32:
        regs[0] = regs[1] = regs[2] = 0;
        regs[3] = static_cast<BYTE>(key), regs[4] = static_cast<BYTE>(key >> 8);
        regs[5] = static_cast<BYTE>(key >> 16);
        break;
    default:
        return;
    }
    RegisterSemaphoreLock lock(ppdev);
    for (UCHAR i = 0; i < 6; ++i)
        SetMr(ppdev, static_cast<UCHAR>(kvx::kMrOverlayKeyMask + 2 - i), regs[i]);
}

void SetFormatBits(PDEV* ppdev, UCHAR code) {
    RegisterSemaphoreLock lock(ppdev);
    SetMr(
        ppdev, kvx::kMrOverlayFormat,
        static_cast<UCHAR>((Mr(ppdev, kvx::kMrOverlayFormat) & ~kvx::kMrOverlayFormatMask) | code));
}

bool Empty(const RECTL& r) {
    return r.right <= r.left || r.bottom <= r.top;
}

} // namespace

OverlayState& Overlay() {
    return gOverlay;
}

void OverlayReset() {
    gOverlay = OverlayState{};
}

BOOL OverlayLimitsRow(const char* key, BOOL bHighClock, OverlayLimits* out) {
    char rowKey[kKeyChars];
    for (const LimitsRow& row : kRows) {
        RowKey(row, rowKey, sizeof rowKey);
        if (std::strcmp(rowKey, key) == 0) {
            *out = OverlayLimits{row.unavailable, row.cxLimit,
                                 bHighClock ? row.interpolationHigh : row.interpolationLow};
            return TRUE;
        }
    }
    return FALSE;
}

ULONG OverlayLimitsRowCount() {
    return static_cast<ULONG>(kRows.size());
}

ULONG OverlayModeTiming(const PDEV* ppdev) {
    const ULONG depth = ppdev->iBitmapFormat == BMF_8BPP    ? 0
                        : ppdev->iBitmapFormat == BMF_16BPP ? 1
                                                            : 2;
    const ULONG cx = ppdev->cxScreen;
    const ULONG row = (cx == 720 || cx == 800) ? 1 : cx == 1024 ? 2 : cx == 1280 ? 3 : 0;
    const ULONG rate = ppdev->ulRefresh;
    const ULONG column = rate == 60 ? 1 : rate == 75 ? 2 : rate == 85 ? 3 : 0;
    return kOverlayTiming[depth][row][column];
}

void OverlaySetUp(PDEV* ppdev, LONG lPitch, ULONG iFormat) {
    OverlayLimitsLookup(ppdev);
    {
        RegisterSemaphoreLock lock(ppdev);
        WriteExtReg(ppdev, kvx::kExtVideoPortClock,
                    ReadExtReg(ppdev, kvx::kExtVideoPortClock) | kvx::kExtOverlayFetch);
        SetMr(ppdev, kvx::kMrOverlayPitch,
              static_cast<UCHAR>(static_cast<ULONG>(lPitch) / kvx::kOverlayPitchUnit - 1));
    }
    constexpr UCHAR kCodes[] = {kvx::kOverlayFormatYuy2, kvx::kOverlayFormatRgb555,
                                kvx::kOverlayFormatRgb565};
    if (iFormat < std::size(kCodes))
        SetFormatBits(ppdev, kCodes[iFormat]);
    OverlayTimingOffsets(ppdev);
    gOverlay.bOverlayUnavailable = gOverlay.ulOverlayUnavailable != 0;
}

void OverlaySetStart(PDEV* ppdev, ULONG offset) {
    RegisterSemaphoreLock lock(ppdev);
    SetMrAddress(ppdev, kvx::kMrOverlayStart, offset);
}

void OverlayComputeWindow(PDEV* ppdev) {
    OverlayState& o = gOverlay;
    const RECTL dst = o.rcOverlayDest;
    const RECTL src = o.rcOverlaySrc;
    // A window or source that was never set (a panned display moving before any overlay was
    // positioned) or is empty has no place and no scale: the registers stay as they are.
    if (Empty(dst) || Empty(src))
        return;
    const LONG pitch = static_cast<LONG>(o.cjOverlayPitch);
    const LONG a = ppdev->xPanLeft & (ppdev->cBitsPerPel == 16 ? ~3 : ~7);

    RegisterSemaphoreLock lock(ppdev);
    const bool interlaced = (ReadCrtcReg(ppdev, kvx::kCrtcScanControl) & 0x80) != 0;
    LONG x0 = src.left, y0 = src.top;
    const LONG sw = src.right - src.left, sh = src.bottom - src.top;
    const LONG dw = dst.right - dst.left, dh = dst.bottom - dst.top;
    LONG left = dst.left, top = dst.top;
    const LONG right = dst.right > 0 ? dst.right : 0;
    LONG bottom = dst.bottom;
    if (left < 0) {
        ULONG c = static_cast<ULONG>(-left);
        if (dw > sw)
            c = static_cast<ULONG>(sw) * c / static_cast<ULONG>(dw);
        x0 += static_cast<LONG>(c);
        left = 0;
    }
    if (top < 0) {
        ULONG c = static_cast<ULONG>(-top);
        if (dh > sh)
            c = static_cast<ULONG>(sh) * c / static_cast<ULONG>(dh);
        y0 += static_cast<LONG>(c);
        top = 0;
    }
    o.cjOverlayStart = static_cast<ULONG>(pitch * y0 + 2 * x0);
    if (bottom < 0)
        bottom = 0;
    if (bottom <= top)
        top = bottom - 1;

    // Window registers in 16-bit arithmetic, in the overlay's coordinates.
    auto xs = static_cast<SHORT>(left + o.xOverlayOffset - a);
    if (xs < 0)
        xs = 0;
    const auto xe = static_cast<SHORT>(o.xOverlayOffset - a + right - 1);
    const auto yo = static_cast<SHORT>(o.yOverlayOffset - ppdev->yPanTop);
    auto ys = static_cast<SHORT>(top + yo);
    LONG skip = 0;
    if (ys < 0) {
        skip = -ys;
        ys = 0;
    }
    const auto ye = static_cast<SHORT>(yo + bottom - 1);
    if (interlaced && (ys & 1))
        ys = static_cast<SHORT>(ys & ~1);
    SetMrWord(ppdev, kvx::kMrOverlayLeft, static_cast<USHORT>(xs));
    SetMrWord(ppdev, kvx::kMrOverlayRight, static_cast<USHORT>(xe));
    SetMrWord(ppdev, kvx::kMrOverlayTop, static_cast<USHORT>(ys));
    SetMrWord(ppdev, kvx::kMrOverlayBottom, static_cast<USHORT>(ye));

    const ULONG start =
        static_cast<ULONG>(sh * skip / dh * pitch) + o.cjOverlayStart + o.fpOverlayBase;
    SetMrAddress(ppdev, kvx::kMrOverlayStart, start);

    UCHAR e = Mr(ppdev, kvx::kMrOverlayControl) &
              static_cast<UCHAR>(~(kvx::kMrOverlayStretchX | kvx::kMrOverlayStretchY));
    UCHAR f = Mr(ppdev, kvx::kMrOverlayFormat) & kvx::kMrOverlayFormatMask;
    if (dw > sw) {
        SetMr(ppdev, kvx::kMrOverlayScaleX,
              static_cast<UCHAR>(static_cast<ULONG>(sw) * 256 / static_cast<ULONG>(dw)));
        e |= kvx::kMrOverlayStretchX;
        f |= kvx::kMrOverlayFilterX;
    }
    if (dh > sh) {
        ULONG k = static_cast<ULONG>(sh) * 256 / static_cast<ULONG>(dh);
        if (interlaced && (k & 3) == 0)
            k -= 4;
        SetMr(ppdev, kvx::kMrOverlayScaleY, static_cast<UCHAR>(k));
        e |= kvx::kMrOverlayStretchY;
        if (o.xInterpolationLimit == 0 ||
            (pitch <= 704 && static_cast<LONG>(o.xInterpolationLimit) <= left))
            f |= kvx::kMrOverlayInterpolateY;
    } else if (interlaced) {
        SetMr(ppdev, kvx::kMrOverlayScaleY, 0xFC);
        e |= kvx::kMrOverlayStretchY;
    }
    SetMr(ppdev, kvx::kMrOverlayControl, e);
    SetMr(ppdev, kvx::kMrOverlayFormat, f);
}

// ---- the overlay callbacks
// ------------------------------------------------------------------------

DWORD DirectDrawSetColorKey(DD_SETCOLORKEYDATA* d) {
    PDEV* ppdev = PdevOf(d->lpDD->dhpdev);
    if (d->dwFlags & DDCKEY_DESTOVERLAY) {
        OverlaySetColourKey(d->lpDDSurface->lpGbl, ppdev, d->ckNew.dwColorSpaceHighValue);
        OverlayColourKeyEnable(ppdev, TRUE);
        d->ddRVal = DD_OK;
    } else if (d->dwFlags & (DDCKEY_DESTBLT | DDCKEY_SRCBLT)) {
        d->ddRVal = DD_OK;
    } else {
        d->ddRVal = E_NOTIMPL;
    }
    return DDHAL_DRIVER_HANDLED;
}

DWORD DirectDrawUpdateOverlay(DD_UPDATEOVERLAYDATA* d) {
    PDEV* ppdev = PdevOf(d->lpDD->dhpdev);
    OverlayState& o = gOverlay;
    if (d->dwFlags & DDOVER_HIDE) {
        OverlayEnable(ppdev, FALSE);
    } else {
        if (d->dwFlags & DDOVER_SHOW) {
            ppdev->flPointerState[2] |= kPointerStateOverlay;
            OverlayEnable(ppdev, TRUE);
        }
        o.rcOverlayDest = d->rDest;
        o.rcOverlaySrc = d->rSrc;
        const DD_SURFACE_GLOBAL* src = d->lpDDSrcSurface->lpGbl;
        if ((src->ddpfSurface.dwFlags & DDPF_FOURCC) && src->ddpfSurface.dwFourCC == FOURCC_YUY2)
            SetFormatBits(ppdev, kvx::kOverlayFormatYuy2);
        o.fpOverlayBase = static_cast<ULONG>(src->fpVidMem);
        OverlayComputeWindow(ppdev);
    }
    ULONG key = 0;
    const bool keyed = (d->dwFlags & (DDOVER_KEYDEST | DDOVER_KEYDESTOVERRIDE)) != 0;
    if (d->dwFlags & DDOVER_KEYDEST)
        key = d->lpDDDestSurface->ddckCKDestOverlay.dwColorSpaceLowValue;
    else if (d->dwFlags & DDOVER_KEYDESTOVERRIDE)
        key = d->overlayFX.dckDestColorkey.dwColorSpaceLowValue;
    if (keyed)
        OverlaySetColourKey(d->lpDDDestSurface->lpGbl, ppdev, key);
    OverlayColourKeyEnable(ppdev, keyed);
    d->ddRVal = DD_OK;
    return DDHAL_DRIVER_HANDLED;
}

DWORD DirectDrawSetOverlayPosition(DD_SETOVERLAYPOSITIONDATA* d) {
    PDEV* ppdev = PdevOf(d->lpDD->dhpdev);
    OverlayState& o = gOverlay;
    RECTL& r = o.rcOverlayDest;
    const LONG w = r.right - r.left, h = r.bottom - r.top;
    r = RECTL{d->lXPos, d->lYPos, d->lXPos + w, d->lYPos + h};
    o.fpOverlayBase = static_cast<ULONG>(d->lpDDSrcSurface->lpGbl->fpVidMem);
    OverlayComputeWindow(ppdev);
    d->ddRVal = DD_OK;
    return DDHAL_DRIVER_HANDLED;
}

} // namespace kvxdisp
