// The 2D blitter paths of the display driver: the per-call blit context with its packet template,
// the rectangle routines that write one BlitPacket per destination rectangle into the 2D command
// buffer, the colour and pattern set-up, the surface resolution and the engine fallbacks, and the
// realized-brush record.
#pragma once

#include "DAV9.h"
#include "kvx/miniport.h"
#include "kvx/packets.h"

namespace kvxdisp {

// ---- raster operations
// --------------------------------------------------------------------------- Bit (P << 2 | S << 1
// | D) of a ROP3 is its result for those operand bits, so an operand is used when the truth table
// differs between its two values.
constexpr bool RopUsesPattern(ULONG rop3) {
    return ((rop3 >> 4) & 0x0F) != (rop3 & 0x0F);
}
constexpr bool RopUsesSource(ULONG rop3) {
    return ((rop3 >> 2) & 0x33) != (rop3 & 0x33);
}

inline constexpr ULONG kRopSrcCopy = 0xCC;
inline constexpr ULONG kRopPatCopy = 0xF0;

// The host-data limit of the converting paths (4 and 8 bpp sources): bytes per rectangle.
inline constexpr ULONG kConvertLimitBytes = 0x40000;
// Rectangles are taken from complex clips in batches of this many.
inline constexpr ULONG kClipBatch = 50;

// ---- the realized brush ------------------------------------------------------------------------
// What DrvRealizeBrush stores in the memory GDI allocates for it; the pattern follows the header
// (BrushPattern): 8 rows of one byte each (monochrome, bit 7 the leftmost pixel) or of 8 pixels
// in the device format.
struct RealizedBrush {
    ULONG cjPattern; // 8 for a monochrome brush, 64 x bytes per pixel for a colour brush
    ULONG flBrush;   // kBrushMonochrome
    ULONG ulColor1;  // colour of the 1 bits (monochrome)
    ULONG ulColor0;  // colour of the 0 bits (monochrome)
    LONG xOrigin;    // brush origin x at the last use
    ULONG ulReserved[2];
};
static_assert(sizeof(RealizedBrush) == 28);
inline BYTE* BrushPattern(RealizedBrush* prb) {
    return reinterpret_cast<BYTE*>(prb + 1);
}
inline constexpr ULONG kBrushMonochrome = 0x01;

// Bytes GDI allocates for a brush realized for a device of `cBitsPerPel`.
constexpr ULONG RealizedBrushBytes(ULONG cBitsPerPel) {
    return (64u << (cBitsPerPel / 8)) + 32;
}

// ---- the blit context
// ---------------------------------------------------------------------------- Everything one
// drawing call decided: the destination, the packet template (words 1 to 11; the routines copy it
// into each packet and fill in the per-rectangle words), the control word, and the source.
struct BlitContext {
    PDEV* ppdev;
    const DeviceSurfaceRecord* pdsDst;
    kvx::BlitPacket packet;
    ULONG ulControl;
    POINTL ptlBrush;
    const DeviceSurfaceRecord* pdsSrc; // a source in video memory
    SURFOBJ* psoSrc;                   // a source in system memory
    LONG dx;                           // source pixel = destination pixel + (dx, dy)
    LONG dy;
    XLATEOBJ* pxlo;
};

// ---- set-up ------------------------------------------------------------------------------------
// Sets ulBlitFormat for the current depth (called at every mode set).
void SetBlitFormat(PDEV* ppdev);

// Puts a solid colour into word 2 of the template. Returns the control bits of a solid-colour
// pattern, or 0xFFFFFFFF when the blitter cannot draw the colour in this mode.
inline constexpr ULONG kBlitCannotDraw = 0xFFFFFFFF;
ULONG BlitSolidColor(PDEV* ppdev, kvx::BlitPacket& packet, ULONG ulColor);

// Whether a pattern brush can be drawn on the destination: the blitter aligns pattern columns to
// the pixel's linear position in video memory, which follows the screen's x only when the
// destination's pitch is a whole number of 8-pixel groups.
BOOL BlitPatternAligned(const PDEV* ppdev, const DeviceSurfaceRecord* pdsDst);

// Writes the brush into the next pattern slot, aligned to the brush origin on the destination,
// sets word 6 and (monochrome) words 2 and 3 of the template. Returns the control bits.
ULONG BlitRealizePattern(PDEV* ppdev, kvx::BlitPacket& packet, RealizedBrush* prb,
                         const POINTL& ptlBrush, const DeviceSurfaceRecord* pdsDst);

// Device offset of the current pattern slot.
ULONG PatternSlotOffset(const PDEV* ppdev);

// ---- rectangle routines (one packet per rectangle)
// -------------------------------------------------
void BlitFillRects(BlitContext& bc, ULONG c, const RECTL* prcl);
void BlitCopyRects(BlitContext& bc, ULONG c, const RECTL* prcl);
// The host paths return FALSE when a rectangle is beyond their host-data limits, after drawing
// the rectangles before it. DrvBitBlt checks every rectangle against those limits before it
// draws anything, so a call is drawn wholly by the blitter or wholly by the engine.
BOOL BlitHostRects(BlitContext& bc, ULONG c, const RECTL* prcl);
BOOL BlitMonoRects(BlitContext& bc, ULONG c, const RECTL* prcl);
BOOL Blit4bppRects(BlitContext& bc, ULONG c, const RECTL* prcl);
BOOL Blit8bppRects(BlitContext& bc, ULONG c, const RECTL* prcl);

// Host-data pitch of the converting paths: the source stride in target pixels, whole qwords.
ULONG ConvertedPitch(const PDEV* ppdev, const SURFOBJ* psoSrc);
// Queues one packet for the rectangle whose source rows were just written at the host-data
// cursor at `hostPitch`, then advances the cursor by `cjReserved`.
void QueueHostPacket(BlitContext& bc, const RECTL& rcl, ULONG hostPitch, ULONG cjReserved);

// Solid fill with ROP 0xF0 of the rectangles (sorted top down) cut by the clip; FALSE (nothing
// drawn) when the blitter cannot draw the colour.
BOOL FillRectsClipped(PDEV* ppdev, ULONG c, const RECTL* prcl, ULONG ulColor, CLIPOBJ* pco);

// ---- rectangles
// ----------------------------------------------------------------------------------
BOOL IntersectRect(const RECTL* a, const RECTL* b, RECTL* out);
// Intersects each rectangle with the bounds in place and compacts the non-empty ones to the
// front; returns their number.
ULONG IntersectRectList(const RECTL* bounds, RECTL* prcl, ULONG c);

// ---- entry points shared by DrvBitBlt, DrvCopyBits and DrvPaint -------------------------------
BOOL BitBltFallback(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                    XLATEOBJ* pxlo, RECTL* prclTrg, POINTL* pptlSrc, POINTL* pptlMask,
                    BRUSHOBJ* pbo, POINTL* pptlBrush, ULONG rop4);
BOOL CopyBitsFallback(SURFOBJ* psoDst, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo,
                      RECTL* prclDst, POINTL* pptlSrc);

// The accelerated block transfer behind DrvBitBlt and DrvCopyBits; what it cannot draw goes to
// BitBltFallback, or to CopyBitsFallback when `bCopyBits`.
BOOL BitBltAccelerated(SURFOBJ* psoTrg, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo,
                       RECTL* prclTrg, POINTL* pptlSrc, BRUSHOBJ* pbo, POINTL* pptlBrush,
                       ULONG rop4, SURFOBJ* psoMask, POINTL* pptlMask, BOOL bCopyBits);

// The device record of a surface GDI passes (the screen's engine bitmap stands for the screen's
// device surface), or NULL for a surface of the engine's own. `pppdev` receives the owner.
DeviceSurfaceRecord* ResolveSurface(SURFOBJ* pso);

// ---- dithering ---------------------------------------------------------------------------------
// One run of the colour dither: `count` pixels of dither vertex `vertex`.
struct DitherPair {
    ULONG count;
    ULONG vertex;
};
// Splits an RGB colour into at most four runs whose counts add up to 64; returns the end.
DitherPair* DitherVertices(ULONG ulRGB, DitherPair* pOut);
// Fills the 64-byte 8x8 pattern with the runs' palette indices in the dither's pixel order.
void DitherFill(BYTE* pjPattern, const DitherPair* pBegin, const DitherPair* pEnd);

} // namespace kvxdisp
