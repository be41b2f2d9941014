// The hatch-pattern bitmaps handed to GDI at DrvEnablePDEV: six 8x8 monochrome bitmaps, one per
// standard hatch style, in the order of the styles: horizontal, vertical, forward diagonal,
// backward diagonal, cross, diagonal cross. Each is 1 bpp, top-down, 4 bytes per row with the
// pattern in the first byte (bit 7 is the leftmost pixel).
#include "display.h"

namespace kvxdisp {

namespace {

constexpr ULONG kHatchRowBytes = 4;
constexpr ULONG kHatchRows = 8;
using HatchBits = BYTE[kHatchRows * kHatchRowBytes];

constexpr BYTE Pixel(ULONG x) {
    return static_cast<BYTE>(0x80 >> x);
}

// Builds one hatch pattern: `rowPixels(r)` gives row r's byte.
template <typename RowFn> constexpr void Fill(BYTE* bits, RowFn rowPixels) {
    for (ULONG r = 0; r < kHatchRows; ++r) {
        bits[r * kHatchRowBytes] = rowPixels(r);
        for (ULONG b = 1; b < kHatchRowBytes; ++b)
            bits[r * kHatchRowBytes + b] = 0;
    }
}

struct HatchTable {
    HatchBits bits[kHatchPatternCount];
};

constexpr HatchTable MakeHatchTable() {
    HatchTable table{};
    // Horizontal: row 3 set.
    Fill(table.bits[0], [](ULONG r) -> BYTE { return r == 3 ? 0xFF : 0x00; });
    // Vertical: column 4 set.
    Fill(table.bits[1], [](ULONG) -> BYTE { return Pixel(4); });
    // Forward diagonal: row r has pixel r set.
    Fill(table.bits[2], [](ULONG r) -> BYTE { return Pixel(r); });
    // Backward diagonal: row r has pixel 7 - r set.
    Fill(table.bits[3], [](ULONG r) -> BYTE { return Pixel(7 - r); });
    // Cross: row 3 and column 4.
    Fill(table.bits[4], [](ULONG r) -> BYTE { return r == 3 ? 0xFF : Pixel(4); });
    // Diagonal cross: both diagonals.
    Fill(table.bits[5], [](ULONG r) -> BYTE { return Pixel(r) | Pixel(7 - r); });
    return table;
}

// The engine's bitmaps point at these bits for as long as they live.
HatchTable gHatchBits = MakeHatchTable();

} // namespace

BOOL CreatePatternBitmaps(PDEV* ppdev, ULONG cPatterns) {
    if (cPatterns > kHatchPatternCount)
        cPatterns = kHatchPatternCount;
    ppdev->cPatterns = 0;
    for (ULONG i = 0; i < cPatterns; ++i) {
        const SIZEL size{8, 8};
        HBITMAP hbm =
            EngCreateBitmap(size, kHatchRowBytes, BMF_1BPP, BMF_TOPDOWN, gHatchBits.bits[i]);
        if (hbm == nullptr)
            return FALSE;
        ppdev->ahsurfPatterns[i] = hbm;
        ppdev->cPatterns = i + 1;
    }
    return TRUE;
}

void DeletePatternBitmaps(PDEV* ppdev) {
    for (ULONG i = 0; i < ppdev->cPatterns; ++i) {
        if (ppdev->ahsurfPatterns[i] != nullptr)
            EngDeleteSurface(ppdev->ahsurfPatterns[i]);
        ppdev->ahsurfPatterns[i] = nullptr;
    }
    ppdev->cPatterns = 0;
}

} // namespace kvxdisp
