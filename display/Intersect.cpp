// Rectangle lists of the clip paths: a list cut by a bounding rectangle (IntersectRect itself is
// inline in blt.h).
#include "blt.h"

namespace kvxdisp {

ULONG IntersectRectList(const RECTL* bounds, RECTL* prcl, ULONG c) {
    ULONG kept = 0;
    for (ULONG i = 0; i < c; ++i) {
        RECTL r;
        if (IntersectRect(&prcl[i], bounds, &r))
            prcl[kept++] = r;
    }
    return kept;
}

} // namespace kvxdisp
