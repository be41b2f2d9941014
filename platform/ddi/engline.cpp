// Cosmetic lines of the stand-in engine: the Bresenham walk that turns a line into runs of
// pixels (LineRuns) and EngLineTo, which draws one line with a solid brush and a mix through the
// clip.
//
// The walk goes from the end with the smaller major coordinate (x for a line wider than tall, y
// otherwise, so a 45-degree line is y-major). With m the minor extent and M the major one, the
// pixel k steps along the major axis sits at minor offset ceil((2mk - M) / 2M): the nearest
// pixel to the line, a tie going towards the start's minor coordinate. Because the walk always
// starts at the same end, a line and its reverse light the same pixels; the engine then leaves
// out the line's last pixel (the end point it was asked to draw to), as the platform's lines do.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine.h"

namespace plat {
namespace {

using Int64 = std::int64_t;
using Uint64 = std::uint64_t;

// Where one line's pixels go: pixel (major, minor) of the walk becomes (x, y).
struct Walk {
    bool xMajor;
    Int64 major0; // major coordinate of the start
    Int64 minor0; // minor coordinate of the start
    Int64 sign;   // the minor coordinate's direction, +1 or -1
    Uint64 M;     // major extent
    Uint64 m;     // minor extent
};

void AppendRun(const Walk& w, Int64 firstMajor, Int64 lastMajor, Int64 minor,
               std::vector<RECTL>& runs) {
    const auto a = static_cast<LONG>(firstMajor);
    const auto b = static_cast<LONG>(lastMajor + 1);
    const auto c = static_cast<LONG>(minor);
    runs.push_back(w.xMajor ? RECTL{a, c, b, c + 1} : RECTL{c, a, c + 1, b});
}

} // namespace

void LineRuns(LONG x1, LONG y1, LONG x2, LONG y2, bool lastPixel, const RECTL& window,
              std::vector<RECTL>& runs) {
    const Int64 dx = Int64{x2} - x1;
    const Int64 dy = Int64{y2} - y1;
    const Uint64 adx = static_cast<Uint64>(dx < 0 ? -dx : dx);
    const Uint64 ady = static_cast<Uint64>(dy < 0 ? -dy : dy);
    if (adx == 0 && ady == 0) {
        if (lastPixel) {
            runs.push_back(RECTL{x1, y1, x1 + 1, y1 + 1});
        }
        return;
    }

    Walk w{};
    w.xMajor = ady < adx;
    const Int64 dMajor = w.xMajor ? dx : dy;
    const Int64 dMinor = w.xMajor ? dy : dx;
    // Start at the end with the smaller major coordinate.
    const bool forward = dMajor > 0;
    const LONG sx = forward ? x1 : x2;
    const LONG sy = forward ? y1 : y2;
    w.major0 = w.xMajor ? sx : sy;
    w.minor0 = w.xMajor ? sy : sx;
    w.sign = (forward ? dMinor : -dMinor) < 0 ? -1 : 1;
    w.M = w.xMajor ? adx : ady;
    w.m = w.xMajor ? ady : adx;
    // The end point the line was drawn to is step M of a forward walk, step 0 of a reversed one.
    const Uint64 excluded = forward ? w.M : 0;

    // Only the steps whose major coordinate lies in the window: a line far longer than the
    // surface costs no more than one across it.
    const Int64 windowLo = w.xMajor ? window.left : window.top;
    const Int64 windowHi = w.xMajor ? window.right : window.bottom;
    const Int64 firstStep = std::max<Int64>(0, windowLo - w.major0);
    const Int64 lastStep = std::min<Int64>(static_cast<Int64>(w.M), windowHi - 1 - w.major0);
    if (firstStep > lastStep) {
        return;
    }

    // The minor offset of step k is q = floor((2mk + M - 1) / 2M). q and the remainder r are
    // computed once for the first step (m x k fits 64 bits; 2mk may not, hence the split) and
    // then advanced by 2m per step.
    const Uint64 twoM = 2 * w.M;
    const Uint64 mk = w.m * static_cast<Uint64>(firstStep);
    const Uint64 t = 2 * (mk % w.M) + w.M - 1;
    Uint64 q = mk / w.M + t / twoM;
    Uint64 r = t % twoM;

    Int64 runStart = firstStep;
    Int64 runMinor = w.minor0 + w.sign * static_cast<Int64>(q);
    bool inRun = false;
    for (Int64 k = firstStep; k <= lastStep; ++k) {
        const Int64 minor = w.minor0 + w.sign * static_cast<Int64>(q);
        const bool drawn = lastPixel || static_cast<Uint64>(k) != excluded;
        if (inRun && (!drawn || minor != runMinor)) {
            AppendRun(w, w.major0 + runStart, w.major0 + k - 1, runMinor, runs);
            inRun = false;
        }
        if (drawn && !inRun) {
            inRun = true;
            runStart = k;
            runMinor = minor;
        }
        r += 2 * w.m;
        if (r >= twoM) {
            r -= twoM;
            ++q;
        }
    }
    if (inRun) {
        AppendRun(w, w.major0 + runStart, w.major0 + lastStep, runMinor, runs);
    }
}

RECTL DrawingWindow(const SURFOBJ* pso, const CLIPOBJ* pco) {
    RECTL window = {0, 0, pso->sizlBitmap.cx, pso->sizlBitmap.cy};
    if (pco != nullptr && pco->iDComplexity != DC_TRIVIAL) {
        window.left = std::max(window.left, pco->rclBounds.left);
        window.top = std::max(window.top, pco->rclBounds.top);
        window.right = std::min(window.right, pco->rclBounds.right);
        window.bottom = std::min(window.bottom, pco->rclBounds.bottom);
    }
    return window;
}

} // namespace plat

// Draws the cosmetic line from (x1, y1) to (x2, y2), its last pixel left out, with the brush
// under the mix's foreground code, through the clip. The bounds are only a hint and are not
// used. FALSE for a mix that is no R2 code, a surface without bits or a missing brush.
BOOL EngLineTo(SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, LONG x1, LONG y1, LONG x2, LONG y2,
               RECTL* /*prclBounds*/, MIX mix) {
    ULONG rop3 = 0;
    if (pso == nullptr || !plat::Rop3FromMix(mix, &rop3)) {
        return FALSE;
    }
    std::vector<RECTL> runs;
    plat::LineRuns(x1, y1, x2, y2, false, plat::DrawingWindow(pso, pco), runs);
    return plat::FillRects(pso, pco, runs.data(), static_cast<ULONG>(runs.size()), pbo, nullptr,
                           rop3);
}
