// EngFillPath and the path objects. Random polygons in both fill modes are checked against a
// per-pixel reference that decides each pixel centre on its own (edges crossing its row at or
// left of it, counted by parity or by direction); hand-worked shapes fix the top-left rule.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "platform/ddi/engine.h"
#include "tests/platform/engblt/test_surface.h"

namespace {

using enginetest::Inside;
using enginetest::SameSurface;
using enginetest::TestSurface;

constexpr MIX kCopyPen = R2_COPYPEN << 8 | R2_COPYPEN;

BOOL Fill(TestSurface& s, plat::EngPath& path, FLONG mode, CLIPOBJ* clip = nullptr,
          MIX mix = kCopyPen, ULONG color = 1) {
    plat::EngBrush brush;
    plat::InitSolidBrush(brush, color);
    POINTL origin{0, 0};
    return EngFillPath(s.Obj(), &path, clip, &brush, &origin, mix, mode);
}

// Whether pixel (x, y)'s centre, the point (16x, 16y) in 28.4, is inside: the edges (subpaths
// closed) that span the row, top end included, bottom end not, and cross it at or left of the
// centre, counted by parity or summed by direction.
bool ReferenceInside(const std::vector<plat::EngSubpath>& subpaths, FLONG mode, LONG x, LONG y) {
    const long long X = 16LL * x, Y = 16LL * y;
    int parity = 0, winding = 0;
    for (const plat::EngSubpath& sp : subpaths) {
        const size_t n = sp.points.size();
        for (size_t i = 0; i < n && n > 1; ++i) {
            POINTFIX a = sp.points[i], b = sp.points[(i + 1) % n];
            if (a.y == b.y) {
                continue;
            }
            const int dir = a.y < b.y ? 1 : -1;
            if (dir < 0) {
                std::swap(a, b);
            }
            if (Y < a.y || Y >= b.y) {
                continue;
            }
            // Crossing x = a.x + (Y - a.y)(b.x - a.x) / (b.y - a.y) <= X, multiplied out.
            const long long dy = b.y - a.y;
            if (a.x * dy + (Y - a.y) * (b.x - a.x) <= X * dy) {
                parity ^= 1;
                winding += dir;
            }
        }
    }
    return mode == FP_ALTERNATEMODE ? parity != 0 : winding != 0;
}

TEST(EngFillPath, HandWorkedShapes) {
    // A whole-pixel rectangle from (1, 1) to (5, 5) fills exactly 4 x 4 pixels.
    plat::EngPath square;
    plat::InitPath(square, {plat::Polyline({{1, 1}, {5, 1}, {5, 5}, {1, 5}})});
    TestSurface s(BMF_8BPP, 8, 8);
    ASSERT_TRUE(Fill(s, square, FP_ALTERNATEMODE));
    for (LONG y = 0; y < 8; ++y) {
        for (LONG x = 0; x < 8; ++x) {
            EXPECT_EQ(x >= 1 && x < 5 && y >= 1 && y < 5 ? 1u : 0u, s.Get(x, y))
                << "(" << x << "," << y << ")";
        }
    }
    // Half-pixel corners (0.5, 0.5)-(3.5, 2.5): the centres 1-3 across, 1-2 down.
    plat::EngSubpath half;
    half.points = {{8, 8}, {56, 8}, {56, 40}, {8, 40}};
    plat::EngPath halves;
    plat::InitPath(halves, {half});
    TestSurface t(BMF_8BPP, 8, 8);
    ASSERT_TRUE(Fill(t, halves, FP_WINDINGMODE));
    ULONG count = 0;
    for (LONG y = 0; y < 8; ++y) {
        for (LONG x = 0; x < 8; ++x) {
            count += t.Get(x, y);
            EXPECT_EQ(x >= 1 && x <= 3 && y >= 1 && y <= 2 ? 1u : 0u, t.Get(x, y));
        }
    }
    EXPECT_EQ(6u, count);
}

// A five-pointed star drawn in one stroke: its centre is inside under winding, outside under
// alternate.
TEST(EngFillPath, StarByMode) {
    plat::EngPath star;
    plat::InitPath(star, {plat::Polyline({{20, 2}, {32, 36}, {2, 14}, {38, 14}, {8, 36}})});
    for (FLONG mode : {FP_ALTERNATEMODE, FP_WINDINGMODE}) {
        TestSurface s(BMF_8BPP, 40, 40);
        ASSERT_TRUE(Fill(s, star, mode));
        EXPECT_EQ(mode == FP_WINDINGMODE ? 1u : 0u, s.Get(20, 20)) << "mode " << mode;
        EXPECT_EQ(1u, s.Get(20, 8)) << "a point of the star";
    }
}

TEST(EngFillPath, RandomPolygonsMatchThePerPixelReference) {
    std::mt19937 rng(11);
    const std::vector<RECTL> clipRects = {{0, 0, 30, 20}, {34, 0, 48, 20}, {5, 22, 48, 40}};
    plat::EngClip clip;
    plat::InitClip(clip, clipRects);
    for (int i = 0; i < 200; ++i) {
        std::vector<plat::EngSubpath> subpaths(1 + rng() % 2);
        for (plat::EngSubpath& sp : subpaths) {
            const int n = 3 + static_cast<int>(rng() % 5);
            for (int k = 0; k < n; ++k) {
                // Fractional points in and around a 48 x 40 surface.
                sp.points.push_back(POINTFIX{static_cast<FIX>(rng() % (64 * 16)) - 8 * 16,
                                             static_cast<FIX>(rng() % (56 * 16)) - 8 * 16});
            }
        }
        const FLONG mode = i % 2 == 0 ? FP_ALTERNATEMODE : FP_WINDINGMODE;
        const bool clipped = i % 3 == 0;
        plat::EngPath path;
        plat::InitPath(path, subpaths, i % 4 == 0 ? 2 : 0);
        TestSurface s(BMF_16BPP, 48, 40);
        std::mt19937 fill(i);
        s.Randomize(fill);
        TestSurface expected(s);
        ASSERT_TRUE(Fill(s, path, mode, clipped ? &clip : nullptr, 7 << 8 | 7, 0x1234));
        for (LONG y = 0; y < 40; ++y) {
            for (LONG x = 0; x < 48; ++x) {
                if (ReferenceInside(subpaths, mode, x, y) &&
                    (!clipped || Inside(clipRects, x, y))) {
                    expected.Set(x, y, expected.Get(x, y) ^ 0x1234);
                }
            }
        }
        ASSERT_TRUE(SameSurface(expected, s)) << "polygon " << i << " mode " << mode;
    }
}

TEST(EngFillPath, RefusesWhatItDoesNotDraw) {
    TestSurface s(BMF_8BPP, 8, 8);
    plat::EngPath square;
    plat::InitPath(square, {plat::Polyline({{1, 1}, {5, 1}, {5, 5}, {1, 5}})});
    EXPECT_FALSE(Fill(s, square, 0)) << "no fill mode";
    EXPECT_FALSE(Fill(s, square, FP_ALTERNATEMODE, nullptr, 0)) << "no R2 code";
    EXPECT_FALSE(
        EngFillPath(s.Obj(), &square, nullptr, nullptr, nullptr, kCopyPen, FP_ALTERNATEMODE))
        << "no brush";
    plat::EngSubpath curve = plat::Polyline({{0, 0}, {4, 4}, {8, 0}, {12, 4}});
    curve.beziers = true;
    plat::EngPath curves;
    plat::InitPath(curves, {curve});
    EXPECT_FALSE(Fill(s, curves, FP_ALTERNATEMODE));
    plat::EngSubpath far;
    far.points = {{0, 0}, {(1 << 27) + 1, 0}, {0, 64}};
    plat::EngPath farPath;
    plat::InitPath(farPath, {far});
    EXPECT_FALSE(Fill(s, farPath, FP_ALTERNATEMODE)) << "beyond the device space";
    for (LONG y = 0; y < 8; ++y) {
        for (LONG x = 0; x < 8; ++x) {
            ASSERT_EQ(0u, s.Get(x, y));
        }
    }
    // The largest shape within the device space fills the whole surface.
    plat::EngSubpath huge;
    huge.points = {{-(1 << 27), -(1 << 27)}, {1 << 27, -(1 << 27)}, {0, 1 << 27}};
    plat::EngPath hugePath;
    plat::InitPath(hugePath, {huge});
    ASSERT_TRUE(Fill(s, hugePath, FP_WINDINGMODE));
    EXPECT_EQ(1u, s.Get(0, 0));
    EXPECT_EQ(1u, s.Get(7, 7));
}

TEST(PathObj, EnumerationInRuns) {
    plat::EngSubpath closed = plat::Polyline({{0, 0}, {1, 0}, {1, 1}}, true);
    plat::EngSubpath open = plat::Polyline({{5, 5}, {6, 6}});
    plat::EngPath path;
    plat::InitPath(path, {closed, open}, 2);
    struct Run {
        FLONG flags;
        ULONG count;
        BOOL more;
    } const expected[] = {
        {PD_BEGINSUBPATH, 2, TRUE},
        {PD_ENDSUBPATH | PD_CLOSEFIGURE, 1, TRUE},
        {PD_BEGINSUBPATH | PD_ENDSUBPATH, 2, FALSE},
    };
    for (int pass = 0; pass < 2; ++pass) {
        PATHOBJ_vEnumStart(&path);
        for (const Run& run : expected) {
            PATHDATA pd{};
            EXPECT_EQ(run.more, PATHOBJ_bEnum(&path, &pd));
            EXPECT_EQ(run.flags, pd.flags);
            EXPECT_EQ(run.count, pd.count);
        }
        PATHDATA pd{};
        EXPECT_FALSE(PATHOBJ_bEnum(&path, &pd));
        EXPECT_EQ(0u, pd.count);
    }
    EXPECT_EQ(3u + 1u, path.cCurves);
}

} // namespace
