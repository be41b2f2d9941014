// The tiled texture layout and the copy of a linear image into it. A level of pitch P (its row
// bytes) is cut into bands of R rows (R = the texture's tile rows); each band is stored as 8-byte
// columns of R rows, column after column, so a 2 KB tile holds 256 / R columns (2048 / R bytes of
// width) and the byte at column byte x, row y lies at
//
//     (y div R) * R * P  +  (x div 8) * 8R  +  (y mod R) * 8  +  (x mod 8).
//
// The copy walks the rectangle row by row and moves whole 8-byte column pieces at once; only the
// bytes of a partial column at the rectangle's left and right edges are placed one at a time.
#include <cstring>

#include "znl3d.h"

namespace kvxdisp {

namespace {

constexpr ULONG kColumnBytes = 8;

bool ValidTileRows(ULONG rows) {
    return rows != 0 && rows <= kMaxTileRows && (rows & (rows - 1)) == 0;
}

} // namespace

ULONGLONG ZnlTiledOffset(ULONG x, ULONG y, ULONG tileRows, ULONG pitch) {
    const ULONGLONG band = static_cast<ULONGLONG>(y / tileRows) * tileRows * pitch;
    return band + static_cast<ULONGLONG>(x / kColumnBytes) * kColumnBytes * tileRows +
           (y % tileRows) * kColumnBytes + x % kColumnBytes;
}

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
