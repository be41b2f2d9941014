// The drawing calls the driver hands to the engine whole: paths (DrvStrokePath on the punt
// bitmap of a device surface, DrvFillPath) and stretched blits (DrvStretchBlt). The screen hooks
// stroked paths only; fills and stretches are not hooked, and their entries pass the call on as
// it came.
#include "blt.h"
#include "drv.h"

namespace kvxdisp {

BOOL DrvStrokePath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo,
                   POINTL* pptlBrushOrg, LINEATTRS* plineattrs, MIX mix) {
    SURFOBJ* target = nullptr;
    if (!PuntSurface(pso, &target))
        return FALSE;
    return EngStrokePath(target, ppo, pco, pxo, pbo, pptlBrushOrg, plineattrs, mix);
}

BOOL DrvFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg,
                 MIX mix, FLONG flOptions) {
    return EngFillPath(pso, ppo, pco, pbo, pptlBrushOrg, mix, flOptions);
}

BOOL DrvStretchBlt(SURFOBJ* psoDst, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                   COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDst, RECTL* prclSrc,
                   POINTL* pptlMask, ULONG iMode) {
    return EngStretchBlt(psoDst, psoSrc, psoMask, pco, pxlo, pca, pptlHTOrg, prclDst, prclSrc,
                         pptlMask, iMode);
}

} // namespace kvxdisp
