// DrvCopyBits: plain copies (ROP 0xCC) onto the screen and device bitmaps, and their engine
// fallback on the punt bitmaps.
#include "blt.h"
#include "display.h"
#include "drv.h"

namespace kvxdisp {

BOOL CopyBitsFallback(SURFOBJ* psoDst, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo,
                      RECTL* prclDst, POINTL* pptlSrc) {
    SURFOBJ* dst;
    SURFOBJ* src;
    if (!PuntSurface(psoDst, &dst) || !PuntSurface(psoSrc, &src))
        return FALSE;
    return EngCopyBits(dst, src, pco, pxlo, prclDst, pptlSrc);
}

BOOL DrvCopyBits(SURFOBJ* psoDst, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDst,
                 POINTL* pptlSrc) {
    // Clipped copies in 8 bpp are left to the engine.
    const DeviceSurfaceRecord* pds = ResolveSurface(psoDst);
    if (pds != nullptr && pds->ppdev != nullptr && pds->ppdev->cBitsPerPel == 8 && pco != nullptr &&
        pco->iDComplexity != DC_TRIVIAL)
        return CopyBitsFallback(psoDst, psoSrc, pco, pxlo, prclDst, pptlSrc);
    return BitBltAccelerated(BlitCall{psoDst, psoSrc, nullptr, pco, pxlo, prclDst, pptlSrc, nullptr,
                                      nullptr, nullptr, ROP4_FROM_ROP3(kRopSrcCopy), true});
}

} // namespace kvxdisp
