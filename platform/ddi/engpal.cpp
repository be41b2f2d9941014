// Engine palettes: the table of palette records behind HPALETTE handles and PALOBJ_cGetColors.
// A palette is indexed (a table of colours), bit fields (three channel masks), or one of the two
// fixed 8-8-8 layouts (PAL_RGB: red in the low byte; PAL_BGR: blue in the low byte).
//
// As with surfaces, handles are serial numbers looked up under one mutex, and a PALOBJ pointer is
// accepted only when it is a live palette record.
#include <memory>
#include <mutex>
#include <new>
#include <unordered_map>
#include <unordered_set>

#include "engine.h"

namespace plat {
namespace {

// Apart from the surface handles, so that a surface handle passed as a palette is not found.
constexpr ULONG kFirstPaletteHandle = 0x00800000;
// More entries than any indexed palette has (8 bpp has 256); larger counts are refused.
constexpr ULONG kMaxIndexedColors = 65536;

struct PaletteTable {
    std::mutex lock;
    std::unordered_map<ULONG, std::unique_ptr<EngPalette>> byHandle;
    std::unordered_set<const PALOBJ*> objects;
    ULONG nextHandle = kFirstPaletteHandle;
};

PaletteTable& Table() {
    static PaletteTable table;
    return table;
}

ULONG HandleValue(HPALETTE hpal) {
    return static_cast<ULONG>(reinterpret_cast<ULONG_PTR>(hpal));
}

} // namespace

EngPalette* PaletteFromHandle(HPALETTE hpal) {
    PaletteTable& table = Table();
    std::lock_guard guard(table.lock);
    auto found = table.byHandle.find(HandleValue(hpal));
    return found == table.byHandle.end() ? nullptr : found->second.get();
}

ULONG LivePaletteCount() {
    PaletteTable& table = Table();
    std::lock_guard guard(table.lock);
    return static_cast<ULONG>(table.byHandle.size());
}

} // namespace plat

// PAL_INDEXED takes cColors entries from pulColors (all zero when pulColors is NULL);
// PAL_BITFIELDS takes the three masks, of which at least one must be non-zero. Exactly one mode
// must be given.
HPALETTE EngCreatePalette(ULONG iMode, ULONG cColors, ULONG* pulColors, FLONG flRed, FLONG flGreen,
                          FLONG flBlue) {
    auto palette = std::unique_ptr<plat::EngPalette>(new (std::nothrow) plat::EngPalette);
    if (!palette) {
        return nullptr;
    }
    switch (iMode) {
    case PAL_INDEXED:
        if (cColors == 0 || cColors > plat::kMaxIndexedColors) {
            return nullptr;
        }
        try {
            if (pulColors != nullptr) {
                palette->colors.assign(pulColors, pulColors + cColors);
            } else {
                palette->colors.assign(cColors, 0);
            }
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
        break;
    case PAL_BITFIELDS:
        if ((flRed | flGreen | flBlue) == 0) {
            return nullptr;
        }
        palette->flRed = flRed;
        palette->flGreen = flGreen;
        palette->flBlue = flBlue;
        break;
    case PAL_RGB:
        palette->flRed = 0x000000FF;
        palette->flGreen = 0x0000FF00;
        palette->flBlue = 0x00FF0000;
        break;
    case PAL_BGR:
        palette->flRed = 0x00FF0000;
        palette->flGreen = 0x0000FF00;
        palette->flBlue = 0x000000FF;
        break;
    default:
        return nullptr;
    }
    palette->iMode = iMode;

    plat::PaletteTable& table = plat::Table();
    std::lock_guard guard(table.lock);
    ULONG value = table.nextHandle++;
    while (value == 0 || table.byHandle.contains(value)) {
        value = table.nextHandle++;
    }
    table.objects.insert(palette.get());
    table.byHandle.emplace(value, std::move(palette));
    return reinterpret_cast<HPALETTE>(static_cast<ULONG_PTR>(value));
}

BOOL EngDeletePalette(HPALETTE hpal) {
    plat::PaletteTable& table = plat::Table();
    std::lock_guard guard(table.lock);
    auto found = table.byHandle.find(plat::HandleValue(hpal));
    if (found == table.byHandle.end()) {
        return FALSE;
    }
    table.objects.erase(found->second.get());
    table.byHandle.erase(found);
    return TRUE;
}

// Copies the entries iStart ... iStart + cColors - 1 of an indexed palette, as far as the palette
// reaches, and returns how many were copied: 0 for a palette without a colour table, a start
// beyond its end, or an unknown PALOBJ.
ULONG PALOBJ_cGetColors(PALOBJ* ppalo, ULONG iStart, ULONG cColors, ULONG* pulColors) {
    if (ppalo == nullptr || pulColors == nullptr) {
        return 0;
    }
    plat::PaletteTable& table = plat::Table();
    std::lock_guard guard(table.lock);
    if (!table.objects.contains(ppalo)) {
        return 0;
    }
    const auto& colors = static_cast<const plat::EngPalette*>(ppalo)->colors;
    if (iStart >= colors.size()) {
        return 0;
    }
    const ULONG available = static_cast<ULONG>(colors.size()) - iStart;
    const ULONG count = cColors < available ? cColors : available;
    for (ULONG i = 0; i < count; ++i) {
        pulColors[i] = colors[iStart + i];
    }
    return count;
}
