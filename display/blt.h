// The 2D blitter paths of the display driver: the helpers every drawing path shares (the packet
// writer, the colour words, the punt surfaces, the drain), the per-call blit context with its
// packet template, the rectangle routines that write one BlitPacket per destination rectangle
// into the 2D command buffer, the colour and pattern set-up, the surface resolution and the
// engine fallbacks, and the realized-brush record.
#pragma once

#include "DAV9.h"
#include "fence.h"
#include "kvx/miniport.h"
#include "kvx/packets.h"

namespace kvxdisp {

// ---- raster operations -------------------------------------------------------------------------
// Bit (P << 2 | S << 1 | D) of a ROP3 is its result for those operand bits, so an operand is used
// when the truth table differs between its two values.
constexpr bool RopUsesPattern(ULONG rop3) {
    return ((rop3 >> 4) & 0x0F) != (rop3 & 0x0F);
}
constexpr bool RopUsesSource(ULONG rop3) {
    return ((rop3 >> 2) & 0x33) != (rop3 & 0x33);
}

inline constexpr ULONG kRopSrcCopy = 0xCC;
inline constexpr ULONG kRopPatCopy = 0xF0;

// The blitter's size and pitch fields (words 1 and 11) are 16 bits wide.
inline constexpr ULONG kMaxBlitField = 0xFFFF;
// The host-data limit of the converting paths (4 and 8 bpp sources): bytes per rectangle.
inline constexpr ULONG kConvertLimitBytes = 0x40000;
// Rectangles are taken from complex clips in batches of this many.
inline constexpr ULONG kClipBatch = 50;

// ---- helpers shared by every drawing path (blits, text, lines) ---------------------------------

// The ROP3 of a mix's low byte, an R2 code taken modulo 16 (R2_WHITE, 16, is entry 0).
inline ULONG MixToRop3(ULONG mix) {
    constexpr BYTE kMixToRop[16] = {0xFF, 0x00, 0x05, 0x0A, 0x0F, 0x50, 0x55, 0x5A,
                                    0x5F, 0xA0, 0xA5, 0xAA, 0xAF, 0xF0, 0xF5, 0xFA};
    return kMixToRop[mix & 0x0F];
}

// The iSolidColor of a pattern brush.
inline constexpr ULONG kPatternBrush = 0xFFFFFFFF;

// A batch of clip rectangles as CLIPOBJ_bEnum fills it.
struct ClipEnum {
    ULONG c;
    RECTL arcl[kClipBatch];
};

inline ULONG RoundUp8(ULONG v) {
    return (v + 7) & ~7u;
}

// Whether a stride fits the blitter's 16-bit pitch field.
inline bool FitsField(LONG stride) {
    return stride > 0 && static_cast<ULONG>(stride) <= kMaxBlitField;
}

// A device bitmap in video memory that is drawn on or read moves to the tail of the list, so
// that eviction takes the least recently used first.
void TouchDeviceBitmap(DeviceSurfaceRecord* pds);

// The value of a colour word of the packet (words 2, 3, 9 and 10) for a colour of the current
// depth: in 8 bpp the palette index doubled into both bytes of a 16-bit value, else the colour.
inline ULONG ColorWord(const PDEV* ppdev, ULONG color) {
    return ppdev->cjPelSize == 1 ? (color & 0xFF) | (color & 0xFF) << 8 : color;
}

// Whether a translation leaves colours as they are (none, trivial, or not a table).
inline bool XlateIsTrivial(const XLATEOBJ* pxlo) {
    return pxlo == nullptr || (pxlo->flXlate & XO_TRIVIAL) != 0 || (pxlo->flXlate & XO_TABLE) == 0;
}

// The surface the engine draws on in place of `pso` when the driver punts: a device surface
// (the screen's device surface or a device bitmap) is replaced by its psoBitmap, and a device
// bitmap in video memory moves to the tail of the device-bitmap list (it was used); an engine
// bitmap and NULL stand for themselves. FALSE for a device surface without a record or bitmap,
// which the engine cannot draw on.
BOOL PuntSurface(SURFOBJ* pso, SURFOBJ** ppsoPunt);

// Kicks the open 2D batch and waits until the 2D ring has completed everything issued and the
// drawing engine reports idle (extended register 0x20 bit 0 clear). Before the CPU reads or
// writes video memory the chip may still be drawing into, before a pattern slot is reused, and
// before the hardware is handed over or unmapped.
void DrainAndWaitIdle(PDEV* ppdev);

// Writes one BlitPacket at p: words 1-4, 6, 9 and 10 from the template, the others as given.
inline void WriteBlitPacket(ULONG* p, const kvx::BlitPacket& t, ULONG control, ULONG source,
                            ULONG dest, ULONG size) {
    p[0] = kvx::kCmdBlit;
    p[1] = t.ulPitches;
    p[2] = t.ulColor0;
    p[3] = t.ulColor1;
    p[4] = t.ulMode;
    p[5] = control;
    p[6] = t.ulPattern;
    p[7] = source;
    p[8] = dest;
    p[9] = t.ulFore;
    p[10] = t.ulBack;
    p[11] = size;
}

// The packet writer: writes commands straight into the 2D command buffer and queues them on the
// 2D ring. It holds the hardware-ownership lock from construction to destruction, so a run of
// packets costs one lock and one queueing. `dwordsExpected` is how much the caller means to write
// in all (a hint: the writer reserves that much at once, at most kMaxRingReserveDwords).
//
// Packet() writes one BlitPacket. For a command of another shape (a packet followed by its
// inline data, as glyphs and monochrome sources are), Reserve(n) returns room for n contiguous
// dwords at the cursor, to be filled (WriteBlitPacket for the packet) and then marked written
// with Commit(n). When a reservation runs short the writer queues what it has and reserves
// afresh, so a run may be longer than one reservation; a single command may not
// (n <= kMaxRingReserveDwords). Flush() queues everything written so far and gives back what
// was reserved and not written; the destructor flushes. A caller that points a packet at host
// data flushes before its next HostDataReserve, which may drain the ring and reuse the buffer.
class BlitPacketWriter {
public:
    BlitPacketWriter(PDEV* ppdev, ULONG dwordsExpected)
        : ppdev_(ppdev), lock_(ppdev), expected_(dwordsExpected) {}
    ~BlitPacketWriter() { Flush(); }
    BlitPacketWriter(const BlitPacketWriter&) = delete;
    BlitPacketWriter& operator=(const BlitPacketWriter&) = delete;

    ULONG* Reserve(ULONG dwords) {
        if (static_cast<ULONG>(end_ - cursor_) < dwords)
            Refill(dwords);
        return cursor_;
    }
    void Commit(ULONG dwords) {
        cursor_ += dwords;
        expected_ = expected_ > dwords ? expected_ - dwords : 0;
    }
    void Packet(const kvx::BlitPacket& t, ULONG control, ULONG source, ULONG dest, ULONG size) {
        WriteBlitPacket(Reserve(kvx::kBlitPacketDwords), t, control, source, dest, size);
        Commit(kvx::kBlitPacketDwords);
    }
    void Flush();

private:
    void Refill(ULONG dwords);

    PDEV* ppdev_;
    HwOwnershipGuard lock_;
    ULONG expected_;
    ULONG* begin_ = nullptr; // the current reservation: [begin_, end_), written up to cursor_
    ULONG* cursor_ = nullptr;
    ULONG* end_ = nullptr;
};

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

// ---- the blit context --------------------------------------------------------------------------
// What the rectangle routines read: the destination, the packet template (the routines copy its
// words into each packet and fill in the per-rectangle words), the control word, the brush origin
// and the source.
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

// Control bits 20-22 of a packet whose first (top) row is `top`: the pattern row of that row,
// (top - brush origin y) & 7. Computed modulo 2^32, so no origin overflows it.
inline ULONG PatternRowBits(const BlitContext& bc, LONG top) {
    return ((static_cast<ULONG>(top) - static_cast<ULONG>(bc.ptlBrush.y)) & 7)
           << kvx::kBlitPatternRowShift;
}

// ---- set-up ------------------------------------------------------------------------------------
// Sets ulBlitFormat for the current depth (called at every mode set).
void SetBlitFormat(PDEV* ppdev);

// Puts a solid colour into word 2 of the template. Returns the control bits of a solid-colour
// pattern, or kBlitCannotDraw when the blitter cannot draw the colour in this mode.
inline constexpr ULONG kBlitCannotDraw = 0xFFFFFFFF;
ULONG BlitSolidColor(PDEV* ppdev, kvx::BlitPacket& packet, ULONG ulColor);

// Whether a pattern brush can be drawn on the destination: the blitter aligns pattern columns to
// the pixel's linear position in video memory, which follows the surface's x only when the
// destination's pitch is a whole number of 8-pixel groups.
BOOL BlitPatternAligned(const PDEV* ppdev, const DeviceSurfaceRecord* pdsDst);

// Takes the next pattern slot (draining the chip before slot 0 is reused), writes the brush into
// it aligned to the brush origin on the destination, sets word 6 and (monochrome) words 2 and 3
// of the template. Returns the control bits.
ULONG BlitRealizePattern(PDEV* ppdev, kvx::BlitPacket& packet, RealizedBrush* prb,
                         const POINTL& ptlBrush, const DeviceSurfaceRecord* pdsDst);

// Device offset of the current pattern slot.
ULONG PatternSlotOffset(const PDEV* ppdev);

// ---- rectangle routines (one packet per rectangle) ---------------------------------------------
// The caller has checked every rectangle against the limits of its path before calling (16-bit
// fields, the host-data limits), so a routine draws every rectangle it is given.
void BlitFillRects(BlitContext& bc, ULONG c, const RECTL* prcl);
void BlitCopyRects(BlitContext& bc, ULONG c, const RECTL* prcl);
void BlitHostRects(BlitContext& bc, ULONG c, const RECTL* prcl);
void BlitMonoRects(BlitContext& bc, ULONG c, const RECTL* prcl);
void Blit4bppRects(BlitContext& bc, ULONG c, const RECTL* prcl);
void Blit8bppRects(BlitContext& bc, ULONG c, const RECTL* prcl);

// Host-data pitch of the converting paths: the source stride in target pixels, whole qwords.
ULONG ConvertedPitch(const PDEV* ppdev, const SURFOBJ* psoSrc);
// Queues one packet for the rectangle whose source rows were just written at the host-data
// cursor at `hostPitch`, then advances the cursor by `cjReserved`.
void QueueHostPacket(BlitContext& bc, const RECTL& rcl, ULONG hostPitch, ULONG cjReserved);

// Solid fill with ROP 0xF0 of the rectangles (sorted top down) on the screen, cut by the clip;
// FALSE (nothing drawn) when the blitter cannot draw the colour.
BOOL FillRectsClipped(PDEV* ppdev, ULONG c, const RECTL* prcl, ULONG ulColor, CLIPOBJ* pco);

// ---- text and lines ------------------------------------------------------------------------
// Draws a string on the screen: the opaque rectangle (when given) in `ulOpaque`, then the glyphs
// in `ulFore`, through the clip, holding the ownership lock throughout. The caller has checked
// that the blitter draws both colours in this mode.
void TextRender(PDEV* ppdev, STROBJ* pstro, CLIPOBJ* pco, RECTL* prclOpaque, ULONG ulFore,
                ULONG ulOpaque);
// Draws the line from (x1, y1) to (x2, y2), both ends included, one packet per pixel, on the
// context's destination with its template (the colour in words 2 and 3) and control word. The
// line lies within the destination.
void HwLine(const BlitContext& bc, LONG x1, LONG y1, LONG x2, LONG y2);

// ---- rectangles --------------------------------------------------------------------------------
// The intersection of two rectangles into *out; TRUE when it is not empty.
inline BOOL IntersectRect(const RECTL* a, const RECTL* b, RECTL* out) {
    out->left = a->left > b->left ? a->left : b->left;
    out->top = a->top > b->top ? a->top : b->top;
    out->right = a->right < b->right ? a->right : b->right;
    out->bottom = a->bottom < b->bottom ? a->bottom : b->bottom;
    return out->left < out->right && out->top < out->bottom;
}
// Intersects each rectangle with the bounds in place and compacts the non-empty ones to the
// front; returns their number.
ULONG IntersectRectList(const RECTL* bounds, RECTL* prcl, ULONG c);

// ---- entry points shared by DrvBitBlt, DrvCopyBits and DrvPaint -------------------------------
// The engine's EngBitBlt / EngCopyBits on the punt surfaces; FALSE when a device surface has no
// punt surface.
BOOL BitBltFallback(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                    XLATEOBJ* pxlo, RECTL* prclTrg, POINTL* pptlSrc, POINTL* pptlMask,
                    BRUSHOBJ* pbo, POINTL* pptlBrush, ULONG rop4);
BOOL CopyBitsFallback(SURFOBJ* psoDst, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo,
                      RECTL* prclDst, POINTL* pptlSrc);

// One DrvBitBlt or DrvCopyBits call: its arguments in DrvBitBlt's order, and whether it came to
// DrvCopyBits (whose fallback is EngCopyBits; psoMask, pptlMask, pbo and pptlBrush are NULL and
// the ROP4 is 0xCCCC then).
struct BlitCall {
    SURFOBJ* psoTrg;
    SURFOBJ* psoSrc;
    SURFOBJ* psoMask;
    CLIPOBJ* pco;
    XLATEOBJ* pxlo;
    RECTL* prclTrg;
    POINTL* pptlSrc;
    POINTL* pptlMask;
    BRUSHOBJ* pbo;
    POINTL* pptlBrush;
    ULONG rop4;
    bool bCopyBits;
};

// Decides how the blitter draws the call and draws it, or hands the whole call to the engine.
BOOL BitBltAccelerated(const BlitCall& call);

// The device record of a surface GDI passes (the screen's engine bitmap stands for the screen's
// device surface), or NULL for a surface of the engine's own.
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
