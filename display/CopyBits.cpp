// DrvCopyBits: plain copies (ROP 0xCC) onto the screen and device bitmaps, and their engine
// fallback on the punt bitmaps.
#include "blt.h"
#include "display.h"
#include "drv.h"

namespace kvxdisp {

BOOL CopyBitsFallback(SURFOBJ* psoDst, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo,
                      RECTL* prclDst, POINTL* pptlSrc) {
    SURFOBJ* surfaces[2] = {psoDst, psoSrc};
    for (SURFOBJ*& pso : surfaces) {
        if (pso == nullptr || pso->iType == STYPE_BITMAP)
            continue;
        auto* pds = reinterpret_cast<DeviceSurfaceRecord*>(pso->dhsurf);
        if (pds == nullptr || pds->psoBitmap == nullptr)
            return FALSE;
        if (pds->iKind == kSurfaceVideo && pds->ppdev != nullptr)
            DblLinkListMoveToTail(&pds->ppdev->DeviceBitmaps, pds);
        pso = pds->psoBitmap;
    }
    return EngCopyBits(surfaces[0], surfaces[1], pco, pxlo, prclDst, pptlSrc);
}

BOOL DrvCopyBits(SURFOBJ* psoDst, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDst,
                 POINTL* pptlSrc) {
    const DeviceSurfaceRecord* pds = ResolveSurface(psoDst);
    if (pds == nullptr || pds->iKind == kSurfaceSystem || pds->ppdev == nullptr)
        return CopyBitsFallback(psoDst, psoSrc, pco, pxlo, prclDst, pptlSrc);
    // Clipped copies in 8 bpp are left to the engine.
    if (pco != nullptr && pco->iDComplexity != DC_TRIVIAL && pds->ppdev->cBitsPerPel == 8)
        return CopyBitsFallback(psoDst, psoSrc, pco, pxlo, prclDst, pptlSrc);
    return BitBltAccelerated(psoDst, psoSrc, pco, pxlo, prclDst, pptlSrc, nullptr, nullptr,
                             ROP4_FROM_ROP3(kRopSrcCopy), nullptr, nullptr, TRUE);
}

} // namespace kvxdisp
