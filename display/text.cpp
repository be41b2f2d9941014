// Text: DrvTextOut and TextRender, which draws a string on the screen by sending each glyph image
// to the blitter as an inline monochrome source in glyph mode (1 bits take the foreground colour,
// 0 bits leave the screen as it is) after filling the opaque rectangle.
//
// The commands go in blocks: one reservation of kMaxRingReserveDwords that opens with the state
// command (pitch, colour, control) and holds glyph commands (start, NOP, inline data, NOP) up to
// 7 dwords short of its end; the next glyph that would pass that opens a new block, state
// included, so every block runs on its own. An unclipped glyph inside the screen goes as its image
// stands (packed rows); a clipped one goes as one command per clip rectangle it meets, its rows
// cut to the rectangle and padded to whole qwords. A glyph whose command could not fit one block
// is drawn by the engine.
#include <algorithm>
#include <climits>
#include <cstring>
#include <optional>

#include "blt.h"
#include "display.h"
#include "drv.h"
#include "fence.h"

namespace kvxdisp {
namespace {

// The glyph control word: ROP3 SRCCOPY over an inline (bit 10) monochrome source (bit 12) in
// glyph mode (bit 13); the format bits are added per depth.
constexpr ULONG kGlyphControl =
    kvx::kBlitGlyph | kvx::kBlitMonoSource | kvx::kBlitInline | kRopSrcCopy;
static_assert(kGlyphControl == 0x34CC);

// The state command and its five words.
constexpr ULONG kStateDwords = 6;
// A block's commands stay this far within its reservation.
constexpr ULONG kBlockDwords = kMaxRingReserveDwords - 7;
// A glyph command besides its data: start and its four words, a NOP, the inline header, a NOP.
constexpr ULONG kGlyphOverhead = 8;
// The most data one glyph command may carry: what a fresh block holds behind its state.
constexpr ULONG kMaxGlyphData = kBlockDwords - kStateDwords - kGlyphOverhead;
// A left skip of this many pixels or more, and a right skip above it less one, is taken out of
// the data in whole bytes: the mode word has 6 bits for each.
constexpr LONGLONG kSkipInMode = 64;

// One glyph where TextRender draws it: the top-left pixel of its image on the screen.
struct PlacedGlyph {
    LONGLONG x;
    LONGLONG y;
    LONG cx;
    LONG cy;
    ULONG rowBytes; // (cx + 7) / 8, the image's rows follow each other without padding
    const BYTE* bits;
};

// The blocks of glyph commands of one string.
class GlyphBlocks {
public:
    GlyphBlocks(PDEV* ppdev, ULONG color)
        : ppdev_(ppdev), pitches_(static_cast<ULONG>(ppdev->lDelta) << 16), color_(color),
          control_((ppdev->ulBlitFormat & kvx::kBlitFormatMask) | kGlyphControl) {}

    // Room for a command of `dwords`, in the current block or (queueing that one) a new one.
    ULONG* Begin(ULONG dwords) {
        if (!writer_ || used_ + dwords > kBlockDwords)
            Open();
        used_ += dwords;
        return writer_->Reserve(dwords);
    }
    void End(ULONG dwords) { writer_->Commit(dwords); }
    // Queues the current block; the next command opens another.
    void Close() { writer_.reset(); }

private:
    void Open() {
        writer_.reset();
        writer_.emplace(ppdev_, kMaxRingReserveDwords);
        ULONG* p = writer_->Reserve(kStateDwords);
        p[0] = kvx::kCmdBlitState;
        p[1] = pitches_;
        p[2] = 0;
        p[3] = color_;
        p[4] = control_;
        p[5] = 0;
        writer_->Commit(kStateDwords);
        used_ = kStateDwords;
    }

    PDEV* ppdev_;
    ULONG pitches_;
    ULONG color_;
    ULONG control_;
    std::optional<BlitPacketWriter> writer_;
    ULONG used_ = 0;
};

// The data dwords of an unclipped glyph: its image rounded up to a qword, plus two in 24 bpp.
ULONGLONG PackedDwords(const PDEV* ppdev, const PlacedGlyph& g) {
    const ULONGLONG bytes = ULONGLONG{g.rowBytes} * static_cast<ULONG>(g.cy);
    return (bytes + 7) / 8 * 2 + (ppdev->cjPelSize == 3 ? 2 : 0);
}

// Whether every command the glyph may need fits one block: the packed image, or (clipped) rows
// padded to whole qwords. (What a command draws lies on the screen, whose rows fit the packet's
// 16-bit fields: its pitch does.)
bool FitsOneCommand(const PDEV* ppdev, const PlacedGlyph& g) {
    const ULONGLONG clipped = ULONGLONG{RoundUp8(g.rowBytes)} / 4 * static_cast<ULONG>(g.cy);
    return PackedDwords(ppdev, g) <= kMaxGlyphData && clipped <= kMaxGlyphData;
}

ULONG ScreenAddress(const PDEV* ppdev, LONGLONG x, LONGLONG y) {
    return ppdev->pScreenSurface->ulDeviceOffset + static_cast<ULONG>(y) * ppdev->lDelta +
           static_cast<ULONG>(x) * ppdev->cjPelSize;
}

// An unclipped glyph within the screen: its image as it stands (mode 0x02, packed rows).
void DrawPacked(PDEV* ppdev, GlyphBlocks& out, const PlacedGlyph& g) {
    const ULONG bytes = g.rowBytes * static_cast<ULONG>(g.cy);
    const ULONG data = static_cast<ULONG>(PackedDwords(ppdev, g));
    ULONG* p = out.Begin(data + kGlyphOverhead);
    p[0] = kvx::kCmdBlitStart;
    p[1] = kvx::kBlitModePacked;
    p[2] = 0;
    p[3] = ScreenAddress(ppdev, g.x, g.y);
    p[4] = static_cast<ULONG>(g.cy) << 16 | static_cast<ULONG>(g.cx) * ppdev->cjPelSize;
    p[5] = kvx::kCmdNop;
    p[6] = kvx::kCmdInlineData | (data - 1);
    std::memcpy(p + 7, g.bits, bytes);
    p[7 + data] = kvx::kCmdNop;
    out.End(data + kGlyphOverhead);
}

// The part of a glyph inside one clip rectangle (mode 0x05): the rows above and below the
// rectangle are left out, the pixels left and right of it skipped (whole bytes of a long skip
// dropped from the data), and each row kept padded to a whole qword.
void DrawClipped(PDEV* ppdev, GlyphBlocks& out, const PlacedGlyph& g, const RECTL& clip) {
    const LONGLONG top = std::max<LONGLONG>(clip.top, g.y);
    const LONGLONG bottom = std::min<LONGLONG>(clip.bottom, g.y + g.cy);
    const LONGLONG left = std::max<LONGLONG>(clip.left, g.x);
    const LONGLONG right = std::min<LONGLONG>(clip.right, g.x + g.cx);
    if (top >= bottom || left >= right)
        return;
    const ULONG topSkip = static_cast<ULONG>(top - g.y);
    const ULONG rows = static_cast<ULONG>(bottom - top);
    const LONGLONG leftSkip = left - g.x;
    const LONGLONG rightSkip = g.x + g.cx - right;
    const ULONG width = static_cast<ULONG>(right - left);

    const ULONG dropLeft = leftSkip >= kSkipInMode ? static_cast<ULONG>(leftSkip / 8) : 0;
    const ULONG modeLeft = static_cast<ULONG>(leftSkip >= kSkipInMode ? leftSkip & 7 : leftSkip);
    const ULONG dropRight = rightSkip >= kSkipInMode ? static_cast<ULONG>(rightSkip / 8) : 0;
    const ULONG modeRight =
        static_cast<ULONG>(rightSkip >= kSkipInMode ? rightSkip & 7 : rightSkip);
    const ULONG kept = g.rowBytes - dropLeft - dropRight;
    const ULONG pitch = RoundUp8(kept);
    const ULONG data = rows * pitch / 4;

    ULONG* p = out.Begin(data + kGlyphOverhead);
    p[0] = kvx::kCmdBlitStart;
    p[1] = kvx::kBlitModeMono | modeRight << 8 | modeLeft;
    p[2] = 0;
    p[3] = ScreenAddress(ppdev, left, top);
    p[4] = rows << 16 | width * ppdev->cjPelSize;
    p[5] = kvx::kCmdNop;
    p[6] = kvx::kCmdInlineData | (data - 1);
    BYTE* to = reinterpret_cast<BYTE*>(p + 7);
    const BYTE* from = g.bits + topSkip * g.rowBytes + dropLeft;
    for (ULONG k = 0; k < rows; ++k, to += pitch, from += g.rowBytes)
        std::memcpy(to, from, kept);
    p[7 + data] = kvx::kCmdNop;
    out.End(data + kGlyphOverhead);
}

// A glyph the blitter cannot take in one command, drawn by the engine on the screen's bitmap.
void PuntGlyph(PDEV* ppdev, const GLYPHPOS& gp, LONGLONG x, LONGLONG y, CLIPOBJ* pco,
               ULONG ulFore) {
    if (x < LONG_MIN || x > LONG_MAX || y < LONG_MIN || y > LONG_MAX)
        return; // nowhere near the screen
    GLYPHPOS one = gp;
    one.ptl = POINTL{static_cast<LONG>(x), static_cast<LONG>(y)};
    STROBJ str{};
    str.cGlyphs = 1;
    str.pgp = &one;
    BRUSHOBJ fore{ulFore, nullptr};
    EngTextOut(ppdev->pScreenSurface->psoBitmap, &str, nullptr, pco, nullptr, nullptr, &fore,
               nullptr, nullptr, R2_COPYPEN << 8 | R2_COPYPEN);
}

} // namespace

void TextRender(PDEV* ppdev, STROBJ* pstro, CLIPOBJ* pco, RECTL* prclOpaque, ULONG ulFore,
                ULONG ulOpaque) {
    // No other 2D work comes between the string's blocks.
    HwOwnershipGuard lock(ppdev);
    if (prclOpaque != nullptr)
        FillRectsClipped(ppdev, 1, prclOpaque, ulOpaque, pco);

    GlyphBlocks out(ppdev, ColorWord(ppdev, ulFore));
    const RECTL screen = {0, 0, static_cast<LONG>(ppdev->cxScreen),
                          static_cast<LONG>(ppdev->cyScreen)};
    const bool clipped = pco != nullptr && pco->iDComplexity != DC_TRIVIAL;
    const bool fixedPitch = pstro->ulCharInc != 0;
    POINTL first = {0, 0};
    ULONG index = 0;

    auto draw = [&](const GLYPHPOS& gp) {
        // A fixed-pitch string places glyph i at the first glyph's position + i increments.
        if (index == 0)
            first = gp.ptl;
        const LONGLONG px = fixedPitch ? first.x + LONGLONG{index} * pstro->ulCharInc : gp.ptl.x;
        const LONGLONG py = fixedPitch ? first.y : gp.ptl.y;
        ++index;
        const GLYPHBITS* pgb = gp.pgdf != nullptr ? gp.pgdf->pgb : nullptr;
        if (pgb == nullptr || pgb->sizlBitmap.cx <= 0 || pgb->sizlBitmap.cy <= 0)
            return; // a blank
        const PlacedGlyph g = {px + pgb->ptlOrigin.x,
                               py + pgb->ptlOrigin.y,
                               pgb->sizlBitmap.cx,
                               pgb->sizlBitmap.cy,
                               (static_cast<ULONG>(pgb->sizlBitmap.cx) + 7) / 8,
                               pgb->aj};
        if (!FitsOneCommand(ppdev, g)) {
            // What was queued before draws first: the engine synchronises with the chip.
            out.Close();
            PuntGlyph(ppdev, gp, px, py, pco, ulFore);
            return;
        }
        if (!clipped) {
            // GDI promises that an unclipped string lies on the surface; a glyph that does not
            // is cut to the screen instead of being sent where the screen ends.
            if (g.x >= 0 && g.y >= 0 && g.x + g.cx <= screen.right && g.y + g.cy <= screen.bottom)
                DrawPacked(ppdev, out, g);
            else
                DrawClipped(ppdev, out, g, screen);
            return;
        }
        ClipEnum ce;
        CLIPOBJ_cEnumStart(pco, FALSE, CT_RECTANGLES, CD_ANY, kClipBatch);
        bool more;
        do {
            more = CLIPOBJ_bEnum(pco, sizeof(ce), reinterpret_cast<ULONG*>(&ce)) != FALSE;
            for (ULONG j = 0; j < ce.c; ++j) {
                RECTL r;
                if (IntersectRect(&ce.arcl[j], &screen, &r))
                    DrawClipped(ppdev, out, g, r);
            }
        } while (more);
    };

    if (pstro->pgp != nullptr) {
        for (ULONG i = 0; i < pstro->cGlyphs; ++i)
            draw(pstro->pgp[i]);
    } else {
        STROBJ_vEnumStart(pstro);
        BOOL more;
        do {
            ULONG count = 0;
            GLYPHPOS* batch = nullptr;
            more = STROBJ_bEnum(pstro, &count, &batch);
            for (ULONG i = 0; i < count; ++i)
                draw(batch[i]);
        } while (more);
    }
}

BOOL DrvTextOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra,
                RECTL* prclOpaque, BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlOrg,
                MIX mix) {
    // The blitter draws strings on the screen in solid colours it can show in this mode. A device
    // bitmap, a pattern brush, or a colour the mode cannot draw (no full-colour attribute) goes
    // to the engine on the punt bitmap.
    const DeviceSurfaceRecord* pds = ResolveSurface(pso);
    PDEV* ppdev = pds != nullptr ? pds->ppdev : nullptr;
    bool blitter = ppdev != nullptr && pds->iKind == kSurfaceScreen && pstro != nullptr &&
                   FitsField(ppdev->lDelta) && pboFore != nullptr &&
                   pboFore->iSolidColor != kPatternBrush &&
                   (prclOpaque == nullptr ||
                    (pboOpaque != nullptr && pboOpaque->iSolidColor != kPatternBrush));
    if (blitter) {
        kvx::BlitPacket probe{};
        blitter = BlitSolidColor(ppdev, probe, pboFore->iSolidColor) != kBlitCannotDraw &&
                  (prclOpaque == nullptr ||
                   BlitSolidColor(ppdev, probe, pboOpaque->iSolidColor) != kBlitCannotDraw);
    }
    if (!blitter) {
        SURFOBJ* punt = nullptr;
        if (!PuntSurface(pso, &punt))
            return FALSE;
        return EngTextOut(punt, pstro, pfo, pco, prclExtra, prclOpaque, pboFore, pboOpaque, pptlOrg,
                          mix);
    }
    // The extra rectangles and the mix are not used: the driver does not claim the strike-out
    // capabilities, so GDI draws underlines itself, and GDI draws glyphs in their colour whatever
    // the mix.
    TextRender(ppdev, pstro, pco, prclOpaque, pboFore->iSolidColor,
               prclOpaque != nullptr ? pboOpaque->iSolidColor : 0);
    return TRUE;
}

} // namespace kvxdisp
