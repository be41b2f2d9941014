// Text in the stand-in engine: strings of glyph images (InitString builds one for tests and the
// demo; STROBJ_vEnumStart and STROBJ_bEnum hand its glyphs to a driver) and EngTextOut, which
// draws a string with its opaque rectangle and extra rectangles.
//
// A glyph is drawn as a blit with the glyph image as a 1 bpp mask: where the image has a 1 the
// foreground brush is applied under the mix's foreground code, where it has a 0 the destination
// stays as it is. So glyphs are transparent; the opaque rectangle gives a string its background.
//
// Every STROBJ whose glyphs are enumerated is an EngString made by InitString; a string whose
// glyph list is in `pgp` (as a driver may build for one glyph) is drawn from that list alone.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <vector>

#include "engine.h"

namespace plat {
namespace {

using Int64 = std::int64_t;

constexpr ULONG kRopDest = 0xAA; // D: leaves the destination as it is
constexpr ULONG kRopPatCopy = 0xF0;

ULONG GlyphRowBytes(LONG cx) {
    return static_cast<ULONG>(cx + 7) / 8;
}

// Dwords of one GLYPHBITS record holding an image of `size`: the header (origin and size) and
// the rows, at least the one byte of `aj`.
size_t GlyphRecordDwords(const SIZEL& size) {
    const size_t bytes = static_cast<size_t>(size.cy) * GlyphRowBytes(size.cx);
    return offsetof(GLYPHBITS, aj) / 4 + (bytes == 0 ? 1 : (bytes + 3) / 4);
}

// Draws one glyph with its top-left image corner at (x, y).
BOOL DrawGlyph(SURFOBJ* pso, CLIPOBJ* pco, const GLYPHBITS* pgb, Int64 x, Int64 y, BRUSHOBJ* pbo,
               POINTL* pptlOrg, ULONG rop3) {
    const SIZEL size = pgb->sizlBitmap;
    if (size.cx <= 0 || size.cy <= 0) {
        return TRUE; // a blank (a space has no image)
    }
    const Int64 right = x + size.cx;
    const Int64 bottom = y + size.cy;
    if (x < LONG_MIN || y < LONG_MIN || right > LONG_MAX || bottom > LONG_MAX) {
        return TRUE; // beyond every surface
    }
    // The image as a 1 bpp bitmap of its own; the engine reads it where it lies.
    SURFOBJ mask{};
    mask.sizlBitmap = size;
    mask.pvBits = const_cast<BYTE*>(pgb->aj);
    mask.pvScan0 = mask.pvBits;
    mask.lDelta = static_cast<LONG>(GlyphRowBytes(size.cx));
    mask.cjBits = static_cast<ULONG>(mask.lDelta) * static_cast<ULONG>(size.cy);
    mask.iBitmapFormat = BMF_1BPP;
    mask.iType = STYPE_BITMAP;
    RECTL rect = {static_cast<LONG>(x), static_cast<LONG>(y), static_cast<LONG>(right),
                  static_cast<LONG>(bottom)};
    POINTL maskPoint = {0, 0};
    return EngBitBlt(pso, nullptr, &mask, pco, nullptr, &rect, nullptr, &maskPoint, pbo, pptlOrg,
                     kRopDest << 8 | rop3);
}

} // namespace

bool InitString(EngString& str, const std::vector<EngGlyphInput>& glyphs, ULONG charInc,
                bool listInObject, ULONG batch) {
    size_t dwords = 0;
    for (const EngGlyphInput& g : glyphs) {
        if (g.size.cx < 0 || g.size.cy < 0 || (g.size.cx > 0 && g.size.cy > 0 && g.bits == nullptr))
            return false;
        dwords += GlyphRecordDwords(g.size);
    }
    const size_t n = glyphs.size();
    str.images.assign(dwords, 0);
    str.defs.assign(n, GLYPHDEF{});
    str.positions.assign(n, GLYPHPOS{});

    RECTL bounds = {0, 0, 0, 0};
    bool any = false;
    size_t offset = 0;
    for (size_t i = 0; i < n; ++i) {
        const EngGlyphInput& g = glyphs[i];
        auto* pgb = reinterpret_cast<GLYPHBITS*>(str.images.data() + offset);
        offset += GlyphRecordDwords(g.size);
        pgb->ptlOrigin = g.origin;
        pgb->sizlBitmap = g.size;
        const size_t bytes = static_cast<size_t>(g.size.cy) * GlyphRowBytes(g.size.cx);
        if (g.size.cx > 0 && bytes != 0) {
            std::copy(g.bits, g.bits + bytes, pgb->aj);
        }
        str.defs[i].pgb = pgb;
        GLYPHPOS& pos = str.positions[i];
        pos.hg = static_cast<HGLYPH>(i);
        pos.pgdf = &str.defs[i];
        // A fixed-pitch string gives only its first position.
        pos.ptl = charInc == 0 || i == 0 ? g.position : POINTL{0, 0};

        if (g.size.cx == 0 || g.size.cy == 0)
            continue;
        const POINTL at = charInc == 0
                              ? g.position
                              : POINTL{glyphs[0].position.x + static_cast<LONG>(i * charInc),
                                       glyphs[0].position.y};
        const RECTL box = {at.x + g.origin.x, at.y + g.origin.y, at.x + g.origin.x + g.size.cx,
                           at.y + g.origin.y + g.size.cy};
        if (!any) {
            bounds = box;
            any = true;
        } else {
            bounds.left = std::min(bounds.left, box.left);
            bounds.top = std::min(bounds.top, box.top);
            bounds.right = std::max(bounds.right, box.right);
            bounds.bottom = std::max(bounds.bottom, box.bottom);
        }
    }

    str.cGlyphs = static_cast<ULONG>(n);
    str.flAccel = SO_HORIZONTAL;
    str.ulCharInc = charInc;
    str.rclBkGround = bounds;
    str.pgp = listInObject ? str.positions.data() : nullptr;
    str.pwszOrg = nullptr;
    str.batch = batch;
    str.next = 0;
    return true;
}

} // namespace plat

void STROBJ_vEnumStart(STROBJ* pstro) {
    if (pstro != nullptr) {
        static_cast<plat::EngString*>(pstro)->next = 0;
    }
}

BOOL STROBJ_bEnum(STROBJ* pstro, ULONG* pc, GLYPHPOS** ppgpos) {
    if (pstro == nullptr || pc == nullptr || ppgpos == nullptr) {
        return FALSE;
    }
    auto* str = static_cast<plat::EngString*>(pstro);
    const ULONG next = std::min(str->next, str->cGlyphs);
    ULONG count = str->cGlyphs - next;
    // A string with its list at hand hands it out whole.
    if (str->pgp == nullptr && str->batch != 0) {
        count = std::min(count, str->batch);
    }
    *pc = count;
    *ppgpos = str->positions.data() + next;
    str->next = next + count;
    return str->next < str->cGlyphs ? TRUE : FALSE;
}

// Draws the opaque rectangle (when given) with the opaque brush, then the glyphs with the
// foreground brush under the mix's foreground code, then the extra rectangles (a list ended by
// an all-zero rectangle) with the foreground brush; everything through the clip. FALSE, with
// nothing more drawn, for a mix that is no R2 code, a surface without bits, no string, or a brush
// that is needed and missing.
BOOL EngTextOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* /*pfo*/, CLIPOBJ* pco, RECTL* prclExtra,
                RECTL* prclOpaque, BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlOrg,
                MIX mix) {
    ULONG rop3 = 0;
    if (pso == nullptr || pstro == nullptr || !plat::Rop3FromMix(mix, &rop3)) {
        return FALSE;
    }
    if (prclOpaque != nullptr &&
        !plat::FillRects(pso, pco, prclOpaque, 1, pboOpaque, pptlOrg, plat::kRopPatCopy)) {
        return FALSE;
    }

    // The glyphs: from the string's own list, or enumerated.
    const bool fixedPitch = pstro->ulCharInc != 0;
    POINTL first = {0, 0};
    ULONG index = 0;
    auto draw = [&](const GLYPHPOS& gp) -> BOOL {
        if (index == 0) {
            first = gp.ptl;
        }
        const plat::Int64 x =
            fixedPitch ? first.x + plat::Int64{index} * pstro->ulCharInc : gp.ptl.x;
        const plat::Int64 y = fixedPitch ? first.y : gp.ptl.y;
        ++index;
        const GLYPHBITS* pgb = gp.pgdf != nullptr ? gp.pgdf->pgb : nullptr;
        if (pgb == nullptr || rop3 == plat::kRopDest) {
            return TRUE; // no image (a path glyph), or a mix that changes nothing
        }
        return plat::DrawGlyph(pso, pco, pgb, x + pgb->ptlOrigin.x, y + pgb->ptlOrigin.y, pboFore,
                               pptlOrg, rop3);
    };
    if (pstro->pgp != nullptr) {
        for (ULONG i = 0; i < pstro->cGlyphs; ++i) {
            if (!draw(pstro->pgp[i])) {
                return FALSE;
            }
        }
    } else {
        STROBJ_vEnumStart(pstro);
        BOOL more;
        do {
            ULONG count = 0;
            GLYPHPOS* batch = nullptr;
            more = STROBJ_bEnum(pstro, &count, &batch);
            for (ULONG i = 0; i < count; ++i) {
                if (!draw(batch[i])) {
                    return FALSE;
                }
            }
        } while (more);
    }

    if (prclExtra != nullptr) {
        std::vector<RECTL> extra;
        for (const RECTL* r = prclExtra;
             r->left != 0 || r->top != 0 || r->right != 0 || r->bottom != 0; ++r) {
            extra.push_back(*r);
        }
        if (!plat::FillRects(pso, pco, extra.data(), static_cast<ULONG>(extra.size()), pboFore,
                             pptlOrg, rop3)) {
            return FALSE;
        }
    }
    return TRUE;
}
