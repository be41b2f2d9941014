// GDI's logical palettes (platform/ui/gdi.h): a palette object keeps its entries' colours, and
// the nearest-colour rule that translation tables are built with.
#include "gdi_internal.h"

// Stores palette entries as pixel values and matches a colour against them by squared RGB
// distance. CreatePalette refuses a null, wrong-version or empty description before it converts
// the entries. GetNearestPaletteIndex turns the stored pixels back into colours as it scans, and
// returns CLR_INVALID for a handle that is not a palette.
HPALETTE CreatePalette(const LOGPALETTE* plpal) {
    if (plpal == nullptr || plpal->palVersion != kLogPaletteVersion || plpal->palNumEntries == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::vector<std::uint32_t> colors(plpal->palNumEntries);
    for (std::size_t i = 0; i < colors.size(); ++i) {
        const PALETTEENTRY& e = plpal->palPalEntry[i];
        colors[i] = plat::gdi::PixelOf(RGB(e.peRed, e.peGreen, e.peBlue));
    }
    return plat::gdi::NewPalette(std::move(colors));
}

UINT GetNearestPaletteIndex(HPALETTE h, COLORREF color) {
    plat::gdi::Object o;
    if (!plat::gdi::FindObject(h, &o) || o.kind != plat::gdi::ObjectKind::Palette) {
        return CLR_INVALID;
    }
    UINT best = 0;
    // The largest possible distance is 3 * 255 * 255 = 195075, so the first entry beats this start
    // value.
    std::uint32_t bestDistance = ~0u;
    for (std::size_t i = 0; i < o.pixels.size(); ++i) {
        const COLORREF entry = plat::gdi::ColorOf(o.pixels[i]);
        const int dr = int{GetRValue(entry)} - GetRValue(color);
        const int dg = int{GetGValue(entry)} - GetGValue(color);
        const int db = int{GetBValue(entry)} - GetBValue(color);
        const auto distance = static_cast<std::uint32_t>(dr * dr + dg * dg + db * db);
        // Strictly less: among equally near entries the lowest index wins.
        if (distance < bestDistance) {
            bestDistance = distance;
            best = static_cast<UINT>(i);
        }
    }
    return best;
}
