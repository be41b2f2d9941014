// The device palette given to GDI: in 8 bpp an indexed palette of 256 entries starting from the
// default palette, in the other depths a bit-field palette from the mode's colour masks. The DAC
// loads and the gamma settings are named placeholders until the palette and gamma code lands.
#include <cstring>

#include "display.h"

namespace kvxdisp {

namespace {

constexpr ULONG kPaletteEntries = 256;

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

// Placeholder until the palette and gamma code lands: the DAC keeps what the miniport loaded;
// reports success so the mode set goes on.
BOOL LoadPalette(PDEV*) {
    return TRUE;
}

// Placeholder until the palette and gamma code lands: the gamma ramp is left off; reports success.
BOOL LoadGammaRamp(PDEV*) {
    return TRUE;
}

// Placeholder until the palette and gamma code lands: no gamma settings are read.
void GammaInit() {}

} // namespace kvxdisp
