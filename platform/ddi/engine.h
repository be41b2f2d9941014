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
ULONG LiveSurfaceCount();      // surfaces created and not deleted, for leak checks
ULONG LiveDriverObjectCount(); // driver objects (EngCreateDriverObj) not yet deleted or run down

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

// ---- raster operations and drawing helpers (engblt.cpp) -------------------------------------
// The ROP3 of an R2 mix code (1-16): an operation of pattern and destination only.
ULONG Rop3FromR2(ULONG r2);
// The ROP3 of a mix's foreground code; false when it is not an R2 code.
bool Rop3FromMix(MIX mix, ULONG* rop3);

// Fills the rectangles with the brush under a ROP3 that reads no source; each is cut by the
// surface and the clip first, and the owning driver is synchronised once for all of them. FALSE
// (nothing drawn) for a surface without bits, a ROP3 with a source, or a brush the ROP3 needs
// that is missing or malformed.
BOOL FillRects(SURFOBJ* pso, CLIPOBJ* pco, const RECTL* prcl, ULONG c, BRUSHOBJ* pbo,
               POINTL* pptlBrush, ULONG rop3);

// n pixel values of a row in a BMF_* format, from pixel x on (the format's raw values).
void ReadPixels(ULONG iFormat, const BYTE* row, ULONG x, ULONG n, ULONG* out);
void WritePixels(ULONG iFormat, BYTE* row, ULONG x, ULONG n, const ULONG* in);

// ---- lines (engline.cpp) ---------------------------------------------------------------------
// Appends the pixels of the cosmetic line from (x1, y1) to (x2, y2) as runs: one rectangle per
// row of an x-major line, per column of a y-major one. The end point is left out unless
// `lastPixel` (the engine leaves it out; the display driver draws both ends). Which pixel a tie
// lights does not depend on the direction the line is drawn in. Only the pixels whose major
// coordinate lies in `window` are produced (the caller still clips the runs).
void LineRuns(LONG x1, LONG y1, LONG x2, LONG y2, bool lastPixel, const RECTL& window,
              std::vector<RECTL>& runs);
// The part of the surface the clip can let through: the surface, cut by a non-trivial clip's
// bounds.
RECTL DrawingWindow(const SURFOBJ* pso, const CLIPOBJ* pco);

// ---- strings (engtext.cpp) -------------------------------------------------------------------
// One glyph of a string to build: its position on the baseline, where its image starts relative
// to that position, and the image (rows of (cx + 7) / 8 bytes, bit 7 the leftmost pixel).
struct EngGlyphInput {
    POINTL position;
    POINTL origin;
    SIZEL size;
    const BYTE* bits;
};

// A string as GDI hands it to a driver, owning its glyph images. InitString builds it.
struct EngString : STROBJ {
    std::vector<ULONG> images;       // the GLYPHBITS records, dword aligned
    std::vector<GLYPHDEF> defs;      // one per glyph, pointing into `images`
    std::vector<GLYPHPOS> positions; // one per glyph
    ULONG batch = 0;                 // glyphs per STROBJ_bEnum batch
    ULONG next = 0;                  // enumeration state
};

// Builds the string from the glyphs. With `charInc` non-zero the string is fixed pitch: glyph i
// is drawn at the first glyph's position plus i x charInc, and only the first position is filled
// in (the others are left at 0, as a driver may not use them). With `listInObject` the glyph list
// is in `pgp`; otherwise `pgp` is NULL and STROBJ_bEnum hands the glyphs out `batch` at a time
// (0: all at once). rclBkGround is the union of the glyph images. False for a glyph with a
// negative size or no bits.
bool InitString(EngString& str, const std::vector<EngGlyphInput>& glyphs, ULONG charInc = 0,
                bool listInObject = true, ULONG batch = 0);

// ---- paths (engpath.cpp) ---------------------------------------------------------------------
// A path as GDI hands it to a driver: subpaths of points in 28.4 fixed point.
struct EngSubpath {
    std::vector<POINTFIX> points;
    bool closed = false;  // PD_CLOSEFIGURE: a segment back to the first point
    bool beziers = false; // the points after the first are Bezier control points
};
struct EngPath : PATHOBJ {
    std::vector<EngSubpath> subpaths;
    ULONG batch = 0; // points per PATHOBJ_bEnum run (0: a whole subpath)
    // enumeration state
    size_t subpath = 0;
    size_t point = 0;
};
// Builds the path; cCurves counts the segments and curves, fl has PO_BEZIERS when a subpath has
// curves.
void InitPath(EngPath& path, const std::vector<EngSubpath>& subpaths, ULONG batch = 0);
// A subpath through whole-pixel points.
EngSubpath Polyline(const std::vector<POINTL>& points, bool closed = false);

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

// ---- window objects ----------------------------------------------------------------------------
// A WNDOBJ as the engine keeps it: the window and device it belongs to, the driver's change
// procedure and flags, and the visible region behind coClient. Created by EngCreateWnd; every
// change and the deletion happen under the lock of its device.
struct EngWnd : WNDOBJ {
    HWND hwnd = nullptr;
    HDEV hdev = nullptr;
    WNDOBJCHANGEPROC pfn = nullptr;
    FLONG fl = 0;
    int iPixelFormat = 0;
    EngClip region; // coClient's rectangles
};

// The window's objects learn that its client rectangle changed (WOC_RGN_CLIENT for those that
// asked, then WOC_CHANGED), and so do the objects of every other window whose visible region
// changed with it (nullptr: only those); or the window ends (WOC_DELETE, after which its objects
// are gone).
void WindowObjectsChanged(HWND hwnd);
void WindowObjectsDeleted(HWND hwnd);
// Deletes every window object of a device, as when the device goes away for good.
void DeleteDeviceWindowObjects(HDEV hdev);
// After a mode change: the device's window objects lie on its new primary surface.
void RetargetWindowObjects(HDEV hdev, SURFOBJ* pso);
// The window object of the window on the device, or nullptr. The caller holds the device's lock,
// which keeps the object alive.
WNDOBJ* WindowObjectOf(HWND hwnd, HDEV hdev);
ULONG LiveWindowObjectCount();
void ResetWindowObjects();

} // namespace plat
