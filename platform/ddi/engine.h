// Internals of the stand-in window-manager engine: the objects behind the handles and records of
// winddi.h (surfaces, devices, clip regions, brushes, translations, palettes). The display driver
// never includes this header; the engine's own routines, the window-manager harness and the tests
// do.
#pragma once

#include <array>
#include <mutex>
#include <vector>

#include "platform/ddi/winddi.h"

namespace plat {

// ---- devices ---------------------------------------------------------------------------------
// What the window manager keeps per enabled device: the driver's functions by DDI index and the
// driver's device handle. HDEV handles point at one of these.
struct EngDevice {
    std::array<PFN, INDEX_LAST + 1> functions{}; // by INDEX_Drv*, nullptr where not hooked
    DHPDEV dhpdev = nullptr;
    std::recursive_mutex lock; // GDI serialises calls per device
};
inline EngDevice* DeviceFromHandle(HDEV hdev) {
    return reinterpret_cast<EngDevice*>(hdev);
}
inline HDEV HandleFromDevice(EngDevice* device) {
    return reinterpret_cast<HDEV>(device);
}

using PFN_DrvSynchronize = void (*)(DHPDEV, RECTL*);
using PFN_DrvRealizeBrush = BOOL (*)(BRUSHOBJ*, SURFOBJ*, SURFOBJ*, SURFOBJ*, XLATEOBJ*, ULONG);

// ---- surfaces --------------------------------------------------------------------------------
// One record per HSURF. `so` is what EngLockSurface hands out.
struct EngSurface {
    SURFOBJ so{};
    FLONG flHooks = 0; // from EngAssociateSurface
    bool ownsBits = false;
    std::vector<BYTE> bits; // engine-allocated pixels (when ownsBits)
    ULONG locks = 0;
    bool deleted = false;
};

EngSurface* SurfaceFromHandle(HSURF hsurf); // nullptr for an unknown or deleted handle
EngSurface* SurfaceFromObject(const SURFOBJ* pso);
ULONG LiveSurfaceCount(); // surfaces created and not deleted, for leak checks

// Bits per pixel of a BMF_* format, 0 for an unknown one.
ULONG BitsPerPixel(ULONG iBitmapFormat);

// Before the engine reads or writes a surface associated with HOOK_SYNCHRONIZE (or
// HOOK_SYNCHRONIZEACCESS), it calls the owning driver's DrvSynchronize.
void SynchronizeSurface(SURFOBJ* pso, RECTL* prcl);

// ---- clip regions ------------------------------------------------------------------------------
// A clip object over a list of disjoint rectangles. The complexity is derived from the list:
// DC_TRIVIAL for none (no clipping), DC_RECT for one, DC_COMPLEX for more.
struct EngClip : CLIPOBJ {
    std::vector<RECTL> rects;
    // enumeration state
    std::vector<RECTL> order;
    size_t next = 0;
};
// Builds a clip object. With trivial=true the object is DC_TRIVIAL and `rects` is ignored.
void InitClip(EngClip& clip, const std::vector<RECTL>& rects, bool trivial = false);

// ---- brushes ---------------------------------------------------------------------------------
// A GDI brush as the engine holds it: a solid colour (in the target's format) or an 8x8 pattern
// surface (colour or 1 bpp with a translation giving its two colours), plus the driver's
// realization once BRUSHOBJ_pvGetRbrush asked for it.
struct EngBrush : BRUSHOBJ {
    HDEV hdevTarget = nullptr;     // whose DrvRealizeBrush realizes it
    SURFOBJ* psoTarget = nullptr;  // the surface being drawn on
    SURFOBJ* psoPattern = nullptr; // pattern bitmap (8x8), nullptr for a solid brush
    SURFOBJ* psoMask = nullptr;
    XLATEOBJ* pxlo = nullptr;      // pattern colours to target colours
    ULONG iHatch = HS_DDI_MAX;     // DrvRealizeBrush's iHatch: HS_* of a hatch, else HS_DDI_MAX
    std::vector<BYTE> realization; // BRUSHOBJ_pvAllocRbrush memory
};
void InitSolidBrush(EngBrush& brush, ULONG color);
// `iHatch` is what DrvRealizeBrush receives: the HS_* style when `pattern` is one of the device's
// hatch bitmaps, HS_DDI_MAX for any other pattern.
void InitPatternBrush(EngBrush& brush, HDEV hdev, SURFOBJ* target, SURFOBJ* pattern, XLATEOBJ* pxlo,
                      ULONG iHatch = HS_DDI_MAX);

// ---- colour translations -----------------------------------------------------------------------
// Either a table (XO_TABLE, pulXlate indexed by source colour) or trivial (XO_TRIVIAL).
struct EngXlate : XLATEOBJ {
    std::vector<ULONG> table;
};
void InitTrivialXlate(EngXlate& xlate);
void InitTableXlate(EngXlate& xlate, const std::vector<ULONG>& table);

// ---- palettes --------------------------------------------------------------------------------
// The PALOBJ that the engine hands to DrvSetPalette is the palette record itself, so
// PaletteFromHandle(hpal) can be passed wherever a PALOBJ* is expected.
struct EngPalette : PALOBJ {
    ULONG iMode = 0;
    std::vector<ULONG> colors;
    FLONG flRed = 0, flGreen = 0, flBlue = 0;
};
EngPalette* PaletteFromHandle(HPALETTE hpal);
ULONG LivePaletteCount();

} // namespace plat
