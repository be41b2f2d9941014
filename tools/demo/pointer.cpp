// The demo's arrow pointer and gamma ramp (pointer.h).
#include "tools/demo/pointer.h"

#include <cmath>
#include <cstring>

#include "kvx/escapes.h"
#include "tools/demo/canvas.h"

namespace demo {

namespace {

// Width and height of the pointer in pixels; the mask is twice as high, 32x64, for its two planes.
constexpr LONG kSize = 32;

// The arrow, one string per row: 'X' outline (black), '.' inside (white), ' ' transparent.
constexpr const char* kArrow[] = {
    "X",           "XX",           "X.X",          "X..X",       "X...X",
    "X....X",      "X.....X",      "X......X",     "X.......X",  "X........X",
    "X.........X", "X..........X", "X......XXXXX", "X...X..X",   "X..XX..X",
    "X.X  X..X",   "XX   X..X",    "X     X..X",   "      X..X", "       X..X",
    "       X..X", "        XX",
};

} // namespace

ULONG ShowArrowPointer(plat::wm::DisplayDevice& device, LONG x, LONG y) {
    // The mask: the AND plane (1 = keep the screen) above the XOR plane (1 = white where AND is 0).
    Bitmap mask(kSize, 2 * kSize, BMF_1BPP);
    if (!mask.Valid())
        return SPS_ERROR;
    for (LONG row = 0; row < kSize; ++row) {
        // The arrow has 22 rows, so rows 22 to 31 use an empty string and become transparent.
        const char* line = row < static_cast<LONG>(std::size(kArrow)) ? kArrow[row] : "";
        const LONG length = static_cast<LONG>(std::strlen(line));
        for (LONG column = 0; column < kSize; ++column) {
            // Columns past a string's end count as spaces. 'X' sets no bit in either plane, which
            // gives black and relies on the bitmap starting zeroed. In row 2, "X.X", column 1 sets
            // (1, 34), and columns 3 to 31 set the AND plane.
            const char c = column < length ? line[column] : ' ';
            if (c == ' ')
                mask.SetMonoPixel(column, row);
            else if (c == '.')
                mask.SetMonoPixel(column, kSize + row);
        }
    }
    // The hot spot 0, 0 is the arrow's tip, so the tip lands on x, y.
    const ULONG answer =
        device.SetPointerShape(mask.so(), nullptr, nullptr, 0, 0, x, y, nullptr, 0);
    device.MovePointer(x, y, nullptr);
    return answer;
}

ULONG ApplyGamma(plat::wm::DisplayDevice& device, double gamma) {
    kvx::VendorEscapeIn in{};
    in.ulCommand = in.ulArg1 = kvx::kVescSetGamma;
    in.ulArg2 = kvx::kVescTagGamma;
    in.ulArg3 = kvx::kGammaOn;
    for (ULONG v = 0; v < kvx::kGammaRampEntries; ++v) {
        // The ends stay at 0 and 255 while the middle rises: with gamma 1.6, entry 128 becomes
        // 166. Gamma must be above zero.
        const auto corrected =
            static_cast<BYTE>(std::lround(255.0 * std::pow(v / 255.0, 1.0 / gamma)));
        // Equal ramps for the three components keep greys neutral.
        in.u.ajRamp[0][v] = in.u.ajRamp[1][v] = in.u.ajRamp[2][v] = corrected;
    }
    return device.Escape(kvx::kEscVendor, sizeof(in), &in, 0, nullptr);
}

} // namespace demo
