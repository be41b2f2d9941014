// Rectangle intersection for the clip paths: one pair, or a list cut by a bounding rectangle.
#include "blt.h"

namespace kvxdisp {

BOOL IntersectRect(const RECTL* a, const RECTL* b, RECTL* out) {
    out->left = a->left > b->left ? a->left : b->left;
    out->top = a->top > b->top ? a->top : b->top;
    out->right = a->right < b->right ? a->right : b->right;
    out->bottom = a->bottom < b->bottom ? a->bottom : b->bottom;
    return out->left < out->right && out->top < out->bottom;
}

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
