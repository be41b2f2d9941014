// The colour path from GDI to the DAC: the device palette given to GDI (in 8 bpp an indexed palette
// of 256 entries starting from the default palette, in the other depths a bit-field palette from
// the mode's colour masks), DrvSetPalette, the user's gamma correction (three 256-entry ramps)
// applied to the palette in 8 bpp and loaded into the DAC as a ramp in the other depths, and its
// persistence in the registry under "...\Parameters\GammaSettings".
//
// The DAC is loaded through the miniport (IOCTL_VIDEO_SET_COLOR_REGISTERS) with a VIDEO_CLUT of
// 1032 bytes whatever the count. The DAC's gamma path is switched with extended registers 0x80
// (bit 7) and 0x82 (bit 3); each read-modify-write of one of them is one acquisition of the
// register semaphore.
#include <cstring>

#include "display.h"
#include "kvx/escapes.h"
#include "kvx/registers.h"

namespace kvxdisp {

GammaState gGamma;

namespace {

constexpr ULONG kPaletteEntries = 256;
constexpr ULONG kGammaTableBytes = 3 * kPaletteEntries;

// The colour table the miniport takes: a count, the first entry, then the entries. The request is
// always this size (a VIDEO_CLUT and 256 more entries), however many entries it carries.
struct ColorTable {
    USHORT NumEntries;
    USHORT FirstEntry;
    VIDEO_CLUTDATA LookupTable[kPaletteEntries + 1];
};
static_assert(sizeof(ColorTable) == sizeof(VIDEO_CLUT) + kPaletteEntries * sizeof(ULONG));
static_assert(sizeof(ColorTable) == 1032);

BOOL SendColorTable(PDEV* ppdev, ColorTable& table) {
    DWORD returned = 0;
    return EngDeviceIoControl(ppdev->hDriver, IOCTL_VIDEO_SET_COLOR_REGISTERS, &table,
                              sizeof(table), nullptr, 0, &returned) == 0
               ? TRUE
               : FALSE;
}

bool GammaOn() {
    return (gGamma.flGamma & kvx::kGammaOn) != 0;
}

// A palette colour as the DAC takes it: through the ramps when gamma is on, then shifted down to
// the DAC's width.
VIDEO_CLUTDATA DacColor(const PDEV* ppdev, BYTE red, BYTE green, BYTE blue) {
    if (GammaOn()) {
        red = gGamma.ajGammaRed[red];
        green = gGamma.ajGammaGreen[green];
        blue = gGamma.ajGammaBlue[blue];
    }
    const ULONG shift = ppdev->cPaletteShift;
    return VIDEO_CLUTDATA{static_cast<UCHAR>(red >> shift), static_cast<UCHAR>(green >> shift),
                          static_cast<UCHAR>(blue >> shift), 0};
}

// One read-modify-write of an extended register under the register semaphore.
void UpdateExtReg(PDEV* ppdev, UCHAR index, UCHAR clear, UCHAR set) {
    RegisterSemaphoreLock lock(ppdev);
    WriteExtReg(ppdev, index, static_cast<UCHAR>((ReadExtReg(ppdev, index) & ~clear) | set));
}

void SetIdentityRamps() {
    for (ULONG i = 0; i < kPaletteEntries; ++i)
        gGamma.ajGammaRed[i] = gGamma.ajGammaGreen[i] = gGamma.ajGammaBlue[i] =
            static_cast<BYTE>(i);
}

// The registry's gamma table: red, green and blue ramps in this order.
void RampsToTable(BYTE* table) {
    std::memcpy(table, gGamma.ajGammaRed, kPaletteEntries);
    std::memcpy(table + kPaletteEntries, gGamma.ajGammaGreen, kPaletteEntries);
    std::memcpy(table + 2 * kPaletteEntries, gGamma.ajGammaBlue, kPaletteEntries);
}

void TableToRamps(const BYTE* table) {
    std::memcpy(gGamma.ajGammaRed, table, kPaletteEntries);
    std::memcpy(gGamma.ajGammaGreen, table + kPaletteEntries, kPaletteEntries);
    std::memcpy(gGamma.ajGammaBlue, table + 2 * kPaletteEntries, kPaletteEntries);
}

// A palette entry as GDI and the DAC take it: red, green, blue and a flags byte, low byte first.
constexpr ULONG Entry(ULONG red, ULONG green, ULONG blue) {
    return red | green << 8 | blue << 16;
}

// The 20 colours the system reserves: the first ten and the last ten entries.
constexpr ULONG kReservedLow[10] = {
    Entry(0, 0, 0),       Entry(128, 0, 0),     Entry(0, 128, 0),   Entry(128, 128, 0),
    Entry(0, 0, 128),     Entry(128, 0, 128),   Entry(0, 128, 128), Entry(192, 192, 192),
    Entry(192, 220, 192), Entry(166, 202, 240),
};
constexpr ULONG kReservedHigh[10] = {
    Entry(255, 251, 240), Entry(160, 160, 164), Entry(128, 128, 128), Entry(255, 0, 0),
    Entry(0, 255, 0),     Entry(255, 255, 0),   Entry(0, 0, 255),     Entry(255, 0, 255),
    Entry(0, 255, 255),   Entry(255, 255, 255),
};

} // namespace

void DefaultPaletteEntries(ULONG* pulEntries) {
    // A 3-3-2 colour cube: red in bits 0-2, green in bits 3-5, blue in bits 6-7 of the index.
    for (ULONG i = 0; i < kPaletteEntries; ++i)
        pulEntries[i] = Entry((i & 7) * 32, ((i >> 3) & 7) * 32, (i >> 6) * 64);
    for (ULONG i = 0; i < 10; ++i) {
        pulEntries[i] = kReservedLow[i];
        pulEntries[246 + i] = kReservedHigh[i];
    }
}

BOOL CreateDevicePalette(PDEV* ppdev, DEVINFO* pdi) {
    HPALETTE hpal;
    if (ppdev->cBitsPerPel == 8) {
        ppdev->pPal = static_cast<ULONG*>(
            EngAllocMem(FL_ZERO_MEMORY, kPaletteEntries * sizeof(ULONG), kTagDriver));
        if (ppdev->pPal == nullptr)
            return FALSE;
        DefaultPaletteEntries(ppdev->pPal);
        hpal = EngCreatePalette(PAL_INDEXED, kPaletteEntries, ppdev->pPal, 0, 0, 0);
    } else {
        hpal = EngCreatePalette(PAL_BITFIELDS, 0, nullptr, ppdev->flRed, ppdev->flGreen,
                                ppdev->flBlue);
    }
    if (hpal == nullptr) {
        if (ppdev->pPal != nullptr) {
            EngFreeMem(ppdev->pPal);
            ppdev->pPal = nullptr;
        }
        return FALSE;
    }
    ppdev->hpalDefault = hpal;
    pdi->hpalDefault = hpal;
    return TRUE;
}

void DisablePalette(PDEV* ppdev) {
    if (ppdev->hpalDefault != nullptr) {
        EngDeletePalette(ppdev->hpalDefault);
        ppdev->hpalDefault = nullptr;
    }
    if (ppdev->pPal != nullptr) {
        EngFreeMem(ppdev->pPal);
        ppdev->pPal = nullptr;
    }
}

// ---- DAC loads ----------------------------------------------------------------------------------

BOOL DrvSetPalette(DHPDEV dhpdev, PALOBJ* ppalo, FLONG, ULONG iStart, ULONG cColors) {
    PDEV* ppdev = PdevOf(dhpdev);
    // The saved colours and the DAC have 256 entries.
    if (cColors == 0 || iStart >= kPaletteEntries || cColors > kPaletteEntries - iStart)
        return FALSE;
    ULONG colors[kPaletteEntries];
    if (PALOBJ_cGetColors(ppalo, iStart, cColors, colors) < cColors)
        return FALSE;
    ColorTable table{};
    table.NumEntries = static_cast<USHORT>(cColors);
    table.FirstEntry = static_cast<USHORT>(iStart);
    for (ULONG i = 0; i < cColors; ++i) {
        // A palette entry: red, green, blue, flags, low byte first.
        const auto red = static_cast<BYTE>(colors[i]);
        const auto green = static_cast<BYTE>(colors[i] >> 8);
        const auto blue = static_cast<BYTE>(colors[i] >> 16);
        gGamma.ajPalRed[iStart + i] = red;
        gGamma.ajPalGreen[iStart + i] = green;
        gGamma.ajPalBlue[iStart + i] = blue;
        table.LookupTable[i] = DacColor(ppdev, red, green, blue);
    }
    return SendColorTable(ppdev, table);
}

BOOL LoadPalette(PDEV* ppdev) {
    if (ppdev->pPal == nullptr)
        return FALSE;
    ColorTable table{};
    table.NumEntries = kPaletteEntries;
    for (ULONG i = 0; i < kPaletteEntries; ++i) {
        const ULONG entry = ppdev->pPal[i];
        table.LookupTable[i] =
            DacColor(ppdev, static_cast<BYTE>(entry), static_cast<BYTE>(entry >> 8),
                     static_cast<BYTE>(entry >> 16));
    }
    return SendColorTable(ppdev, table);
}

BOOL ReloadPaletteGamma(PDEV* ppdev) {
    ColorTable table{};
    table.NumEntries = kPaletteEntries;
    for (ULONG i = 0; i < kPaletteEntries; ++i)
        table.LookupTable[i] =
            DacColor(ppdev, gGamma.ajPalRed[i], gGamma.ajPalGreen[i], gGamma.ajPalBlue[i]);
    return SendColorTable(ppdev, table);
}

BOOL LoadGammaRamp(PDEV* ppdev) {
    if (!GammaOn()) {
        UpdateExtReg(ppdev, kvx::kExtDacControl, kvx::kDacControlGamma, 0);
        UpdateExtReg(ppdev, kvx::kExtPixelControl, kvx::kPixelControlGamma, 0);
        return TRUE;
    }
    UpdateExtReg(ppdev, kvx::kExtDacControl, 0, kvx::kDacControlGamma);
    ColorTable table{};
    table.NumEntries = kPaletteEntries;
    for (ULONG i = 0; i < kPaletteEntries; ++i)
        table.LookupTable[i] =
            VIDEO_CLUTDATA{gGamma.ajGammaRed[i], gGamma.ajGammaGreen[i], gGamma.ajGammaBlue[i], 0};
    // Without the ramp in the DAC its gamma path stays off.
    if (!SendColorTable(ppdev, table))
        return FALSE;
    UpdateExtReg(ppdev, kvx::kExtPixelControl, 0, kvx::kPixelControlGamma);
    return TRUE;
}

// ---- gamma state and the registry ---------------------------------------------------------------

void GammaInit() {
    gGamma = GammaState{};
    GammaLoadEnabled();
    SetIdentityRamps();
    if (!SupportImageLoad())
        return;
    if (RegCheckKey(kRegRelativeServices, kParametersKey) &&
        RegCreateKey(kRegRelativeServices, kGammaSettingsKey)) {
        BYTE identity[kGammaTableBytes];
        BYTE table[kGammaTableBytes];
        RampsToTable(identity);
        RegQueryValue(kRegRelativeServices, kGammaSettingsKey, u"GammaTable", REG_BINARY, identity,
                      sizeof(identity), table, 0);
        TableToRamps(table);
    }
    SupportImageRelease();
}

ULONG GammaLoadEnabled() {
    if (SupportImageLoad()) {
        if (RegCreateKey(kRegRelativeServices, kParametersKey) &&
            RegCreateKey(kRegRelativeServices, kGammaSettingsKey)) {
            const ULONG off = 0;
            RegQueryValue(kRegRelativeServices, kGammaSettingsKey, u"GammaEnabled", REG_DWORD, &off,
                          sizeof(off), &gGamma.flGamma, 0);
            // So that the value exists afterwards.
            RegWriteValue(kRegRelativeServices, kGammaSettingsKey, u"GammaEnabled", REG_DWORD,
                          &gGamma.flGamma, sizeof(gGamma.flGamma));
        }
        SupportImageRelease();
    }
    return gGamma.flGamma & kvx::kGammaOn;
}

void GammaSave(BOOL bSaveRamps) {
    if (!SupportImageLoad())
        return;
    if (RegCreateKey(kRegRelativeServices, kParametersKey) &&
        RegCreateKey(kRegRelativeServices, kGammaSettingsKey)) {
        RegWriteValue(kRegRelativeServices, kGammaSettingsKey, u"GammaEnabled", REG_DWORD,
                      &gGamma.flGamma, sizeof(gGamma.flGamma));
        if (bSaveRamps) {
            BYTE table[kGammaTableBytes];
            RampsToTable(table);
            RegWriteValue(kRegRelativeServices, kGammaSettingsKey, u"GammaTable", REG_BINARY, table,
                          sizeof(table));
        }
    }
    SupportImageRelease();
}

} // namespace kvxdisp
