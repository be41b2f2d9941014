// The copy of a linear image into the tiled texture layout (kvx/tiling.h, whose ZnlTiledOffset
// the board's 3D engine samples with). The copy walks the rectangle row by row and moves whole 8-byte column pieces at once; only the
// bytes of a partial column at the rectangle's left and right edges are placed one at a time.
#include <cstring>

#include "znl3d.h"

namespace kvxdisp {

namespace {

constexpr ULONG kColumnBytes = kvx::kTileColumnBytes;

bool ValidTileRows(ULONG rows) {
    return rows != 0 && rows <= kMaxTileRows && (rows & (rows - 1)) == 0;
}

} // namespace

ULONG ZnlCopyLinearToTiled(const BYTE* source, BYTE* destination, ULONG widthBytes,
                           ULONG sourcePitch, ULONG rows, ULONG destinationPitch, ULONG tileRows,
                           ULONG sourceX, ULONG sourceY, ULONG destinationX, ULONG destinationY) {
    if (!ValidTileRows(tileRows))
        return 1;
    const ULONG columnStride = kColumnBytes * tileRows;
    for (ULONG j = 0; j < rows; ++j) {
        const BYTE* from = source + static_cast<SIZE_T>(sourceY + j) * sourcePitch + sourceX;
        const ULONG y = destinationY + j;
        BYTE* rowBase = destination +
                        static_cast<SIZE_T>(y / tileRows) * tileRows * destinationPitch +
                        (y % tileRows) * kColumnBytes;
        ULONG x = destinationX;
        ULONG left = widthBytes;
        // The partial column at the left edge.
        while (left != 0 && x % kColumnBytes != 0) {
            rowBase[x / kColumnBytes * columnStride + x % kColumnBytes] = *from++;
            ++x;
            --left;
        }
        // Whole column pieces.
        BYTE* to = rowBase + static_cast<SIZE_T>(x / kColumnBytes) * columnStride;
        for (; left >= kColumnBytes; left -= kColumnBytes) {
            std::memcpy(to, from, kColumnBytes);
            to += columnStride;
            from += kColumnBytes;
        }
        // The partial column at the right edge.
        for (ULONG i = 0; i < left; ++i)
            to[i] = from[i];
    }
    return 0;
}

} // namespace kvxdisp
