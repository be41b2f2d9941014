// EngLineTo and EngStrokePath. The hand-worked lines fix the pixel choice (ties towards the
// start's minor coordinate, the start being the end with the smaller major coordinate) and the
// last-pixel rule; random lines are checked against a reference that picks, for every step, the
// pixel nearest to the exact line by comparing distances, and against their own reverse.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "platform/ddi/engine.h"
#include "tests/platform/engblt/test_surface.h"

namespace {

using enginetest::Hex;
using enginetest::Inside;
using enginetest::SameSurface;
using enginetest::TestSurface;

using Pixels = std::set<std::pair<LONG, LONG>>;

constexpr MIX kCopyPen = R2_COPYPEN << 8 | R2_COPYPEN;
constexpr MIX kXorPen = 7 << 8 | 7; // R2_XORPEN: D ^ P

Pixels SetPixels(const TestSurface& s) {
    Pixels out;
    for (LONG y = 0; y < s.cy(); ++y) {
        for (LONG x = 0; x < s.cx(); ++x) {
            if (s.Get(x, y) != 0) {
                out.insert({x, y});
            }
        }
    }
    return out;
}

// The pixels of a line by the nearest-pixel definition: for each step along the major axis from
// the end with the smaller major coordinate, the minor coordinate closest to the exact line; on
// a tie the one nearer the start. `last` keeps the end point the line was drawn to.
Pixels ReferenceLine(LONG x1, LONG y1, LONG x2, LONG y2, bool last) {
    Pixels out;
    const long long dx = x2 - x1, dy = y2 - y1;
    if (dx == 0 && dy == 0) {
        if (last) {
            out.insert({x1, y1});
        }
        return out;
    }
    const bool xMajor = std::llabs(dy) < std::llabs(dx);
    const long long dMajor = xMajor ? dx : dy;
    const long long sMaj = dMajor > 0 ? (xMajor ? x1 : y1) : (xMajor ? x2 : y2);
    const long long sMin = dMajor > 0 ? (xMajor ? y1 : x1) : (xMajor ? y2 : x2);
    const long long M = std::llabs(dMajor);
    const long long dMin = (dMajor > 0 ? 1 : -1) * (xMajor ? dy : dx); // towards the far end
    for (long long k = 0; k <= M; ++k) {
        // Exact minor offset: dMin * k / M. Candidates: the two integers around it.
        const long long lo = (dMin * k >= 0 ? dMin * k / M : -((-dMin * k + M - 1) / M));
        long long best = lo;
        for (long long q : {lo, lo + 1}) {
            // |q - dMin k / M| compared as |qM - dMin k|; ties go to the value nearer 0 (the
            // start's minor coordinate).
            const long long dq = std::llabs(q * M - dMin * k);
            const long long db = std::llabs(best * M - dMin * k);
            if (dq < db || (dq == db && std::llabs(q) < std::llabs(best))) {
                best = q;
            }
        }
        const long long maj = sMaj + k, min = sMin + best;
        const LONG x = static_cast<LONG>(xMajor ? maj : min);
        const LONG y = static_cast<LONG>(xMajor ? min : maj);
        if (last || x != x2 || y != y2) {
            out.insert({x, y});
        }
    }
    return out;
}

BOOL Line(TestSurface& s, LONG x1, LONG y1, LONG x2, LONG y2, CLIPOBJ* clip = nullptr,
          ULONG color = 1, MIX mix = kCopyPen) {
    plat::EngBrush brush;
    plat::InitSolidBrush(brush, color);
    return EngLineTo(s.Obj(), clip, &brush, x1, y1, x2, y2, nullptr, mix);
}

TEST(EngLineTo, HandWorkedLines) {
    struct Case {
        RECTL line; // (x1, y1) to (x2, y2)
        Pixels pixels;
    } const cases[] = {
        // x-major, ties towards the start: the end point is left out.
        {{0, 0, 4, 2}, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
        // The same line drawn backwards lights the same pixels; now (0, 0) is left out.
        {{4, 2, 0, 0}, {{4, 2}, {3, 1}, {2, 1}, {1, 0}}},
        // Minor coordinate decreasing: ties go towards y = 4, the start's.
        {{0, 4, 4, 2}, {{0, 4}, {1, 4}, {2, 3}, {3, 3}}},
        // y-major.
        {{1, 0, 2, 5}, {{1, 0}, {1, 1}, {1, 2}, {2, 3}, {2, 4}}},
        // 45 degrees.
        {{0, 0, 3, 3}, {{0, 0}, {1, 1}, {2, 2}}},
        // Vertical upwards: rows 10 down to 4.
        {{5, 10, 5, 3}, {{5, 10}, {5, 9}, {5, 8}, {5, 7}, {5, 6}, {5, 5}, {5, 4}}},
        // Horizontal to the left.
        {{6, 1, 3, 1}, {{6, 1}, {5, 1}, {4, 1}}},
        // A point draws nothing.
        {{2, 2, 2, 2}, {}},
    };
    for (const Case& c : cases) {
        TestSurface s(BMF_8BPP, 12, 12);
        ASSERT_TRUE(Line(s, c.line.left, c.line.top, c.line.right, c.line.bottom));
        EXPECT_EQ(c.pixels, SetPixels(s)) << "line (" << c.line.left << "," << c.line.top << ")-("
                                          << c.line.right << "," << c.line.bottom << ")";
        EXPECT_EQ(c.pixels,
                  ReferenceLine(c.line.left, c.line.top, c.line.right, c.line.bottom, false))
            << "the reference disagrees with the hand-worked pixels";
    }
}

TEST(EngLineTo, RandomLinesMatchTheNearestPixelsAndTheirReverse) {
    std::mt19937 rng(7);
    const std::vector<RECTL> clipRects = {{3, 2, 30, 20}, {35, 2, 60, 20}, {0, 24, 64, 44}};
    plat::EngClip clip;
    plat::InitClip(clip, clipRects);
    for (int i = 0; i < 400; ++i) {
        const LONG x1 = static_cast<LONG>(rng() % 80) - 8, y1 = static_cast<LONG>(rng() % 60) - 6;
        const LONG x2 = static_cast<LONG>(rng() % 80) - 8, y2 = static_cast<LONG>(rng() % 60) - 6;
        const bool clipped = i % 2 == 1;
        TestSurface forward(BMF_8BPP, 64, 48);
        ASSERT_TRUE(Line(forward, x1, y1, x2, y2, clipped ? &clip : nullptr));
        Pixels expected;
        for (const auto& p : ReferenceLine(x1, y1, x2, y2, false)) {
            if (p.first >= 0 && p.second >= 0 && p.first < 64 && p.second < 48 &&
                (!clipped || Inside(clipRects, p.first, p.second))) {
                expected.insert(p);
            }
        }
        EXPECT_EQ(expected, SetPixels(forward))
            << "line (" << x1 << "," << y1 << ")-(" << x2 << "," << y2 << ") clipped " << clipped;

        // Reversed: the same pixels, the other end left out.
        TestSurface backward(BMF_8BPP, 64, 48);
        ASSERT_TRUE(Line(backward, x2, y2, x1, y1));
        Pixels a = ReferenceLine(x1, y1, x2, y2, true);
        Pixels b = SetPixels(backward);
        if (x1 >= 0 && y1 >= 0 && x1 < 64 && y1 < 48 && (x1 != x2 || y1 != y2)) {
            b.insert({x1, y1});
        }
        Pixels visible;
        for (const auto& p : a) {
            if (p.first >= 0 && p.second >= 0 && p.first < 64 && p.second < 48) {
                visible.insert(p);
            }
        }
        EXPECT_EQ(visible, b) << "reverse of (" << x1 << "," << y1 << ")-(" << x2 << "," << y2
                              << ")";
    }
}

TEST(EngLineTo, MixesFormatsAndTheBrush) {
    for (ULONG format : {BMF_1BPP, BMF_4BPP, BMF_8BPP, BMF_16BPP, BMF_24BPP, BMF_32BPP}) {
        TestSurface s(format, 20, 10, format == BMF_16BPP);
        std::mt19937 rng(format);
        s.Randomize(rng);
        TestSurface expected(s);
        const ULONG color = 0x00A5C3E1 & enginetest::BppMask(s.bpp());
        ASSERT_TRUE(Line(s, 1, 8, 18, 2, nullptr, color, kXorPen));
        for (const auto& p : ReferenceLine(1, 8, 18, 2, false)) {
            expected.Set(p.first, p.second, expected.Get(p.first, p.second) ^ color);
        }
        EXPECT_TRUE(SameSurface(expected, s)) << "format " << format;
    }
    TestSurface s(BMF_8BPP, 8, 8);
    EXPECT_FALSE(Line(s, 0, 0, 5, 5, nullptr, 1, 0)) << "no R2 code";
    EXPECT_FALSE(Line(s, 0, 0, 5, 5, nullptr, 1, 17));
    EXPECT_FALSE(EngLineTo(s.Obj(), nullptr, nullptr, 0, 0, 5, 5, nullptr, kCopyPen)) << "no brush";
    EXPECT_FALSE(EngLineTo(nullptr, nullptr, nullptr, 0, 0, 5, 5, nullptr, kCopyPen));
    EXPECT_TRUE(SetPixels(s).empty());
    // R2_NOT needs no brush.
    EXPECT_TRUE(EngLineTo(s.Obj(), nullptr, nullptr, 0, 0, 3, 0, nullptr, 6 << 8 | 6));
    EXPECT_EQ(Hex(0xFF), Hex(s.Get(2, 0)));
}

// A line from far outside the surface costs what its visible part costs, and its visible pixels
// are those of the whole line.
TEST(EngLineTo, HugeCoordinates) {
    TestSurface s(BMF_8BPP, 32, 16);
    ASSERT_TRUE(Line(s, -2000000000, 3, 2000000000, 11));
    Pixels expected;
    for (LONG x = 0; x < 32; ++x) {
        // y = 3 + 8 (x + 2e9) / 4e9, rounded to nearest (no ties here).
        const long long num = 8LL * (x + 2000000000LL);
        const long long q = (2 * num + 4000000000LL) / 8000000000LL;
        expected.insert({x, static_cast<LONG>(3 + q)});
    }
    EXPECT_EQ(expected, SetPixels(s));
    TestSurface t(BMF_8BPP, 32, 16);
    ASSERT_TRUE(Line(t, 5, -2147483647 - 1, 6, 2147483647));
    // The visible rows lie just past the middle of the line: all of them in its second column.
    Pixels column;
    for (LONG y = 0; y < 16; ++y) {
        column.insert({6, y});
    }
    EXPECT_EQ(column, SetPixels(t));
}

// ---- EngStrokePath --------------------------------------------------------------------------

BOOL Stroke(TestSurface& s, plat::EngPath& path, MIX mix = kXorPen, LINEATTRS* attrs = nullptr,
            CLIPOBJ* clip = nullptr) {
    plat::EngBrush brush;
    plat::InitSolidBrush(brush, 0x5A);
    POINTL origin{0, 0};
    return EngStrokePath(s.Obj(), &path, clip, nullptr, &brush, &origin, attrs, mix);
}

// With an XOR mix a pixel drawn twice disappears: the joints and the closing point of a figure
// must be drawn exactly once, and an open figure's last point not at all.
TEST(EngStrokePath, PolylinesDrawEveryPixelOnce) {
    const std::vector<POINTL> square = {{2, 2}, {10, 2}, {10, 8}, {2, 8}};
    const std::vector<POINTL> zigzag = {{1, 12}, {6, 14}, {11, 12}, {16, 15}};
    for (ULONG batch : {0u, 1u, 2u, 3u}) {
        plat::EngPath path;
        plat::InitPath(path, {plat::Polyline(square, true), plat::Polyline(zigzag)}, batch);
        EXPECT_EQ(4u + 3u, path.cCurves);
        TestSurface s(BMF_8BPP, 20, 18);
        ASSERT_TRUE(Stroke(s, path));

        Pixels expected;
        for (size_t i = 0; i < square.size(); ++i) {
            const POINTL a = square[i], b = square[(i + 1) % square.size()];
            for (const auto& p : ReferenceLine(a.x, a.y, b.x, b.y, false)) {
                expected.insert(p);
            }
        }
        for (size_t i = 0; i + 1 < zigzag.size(); ++i) {
            const POINTL a = zigzag[i], b = zigzag[i + 1];
            for (const auto& p : ReferenceLine(a.x, a.y, b.x, b.y, false)) {
                expected.insert(p);
            }
        }
        EXPECT_EQ(expected, SetPixels(s)) << "batch " << batch;
        EXPECT_EQ(0, s.Get(16, 15)) << "the open figure's last point";
        EXPECT_EQ(0x5Au, s.Get(2, 2)) << "the closed figure's start, drawn once";
    }
}

TEST(EngStrokePath, FixedPointIsRoundedToPixels) {
    plat::EngSubpath sp;
    // (2.5, 1.4375) rounds to (3, 1); (7.4375, 1.5) to (7, 2).
    sp.points = {{40, 23}, {119, 24}};
    plat::EngPath path;
    plat::InitPath(path, {sp});
    TestSurface s(BMF_8BPP, 10, 4);
    ASSERT_TRUE(Stroke(s, path, kCopyPen));
    EXPECT_EQ(ReferenceLine(3, 1, 7, 2, false), SetPixels(s));
}

TEST(EngStrokePath, RefusesWhatItDoesNotDraw) {
    plat::EngSubpath curve = plat::Polyline({{0, 0}, {4, 4}, {8, 0}, {12, 4}});
    curve.beziers = true;
    plat::EngPath curves;
    plat::InitPath(curves, {curve});
    EXPECT_EQ(PO_BEZIERS, curves.fl);
    plat::EngPath line;
    plat::InitPath(line, {plat::Polyline({{0, 0}, {6, 3}})});
    TestSurface s(BMF_8BPP, 16, 8);
    EXPECT_FALSE(Stroke(s, curves));
    LINEATTRS geometric{};
    geometric.fl = LA_GEOMETRIC;
    EXPECT_FALSE(Stroke(s, line, kXorPen, &geometric));
    LINEATTRS styled{};
    styled.fl = LA_STYLED;
    EXPECT_FALSE(Stroke(s, line, kXorPen, &styled));
    EXPECT_FALSE(Stroke(s, line, 0));
    EXPECT_TRUE(SetPixels(s).empty());
    LINEATTRS cosmetic{};
    EXPECT_TRUE(Stroke(s, line, kXorPen, &cosmetic));
    plat::EngClip clip;
    plat::InitClip(clip, {RECTL{2, 0, 4, 8}});
    TestSurface t(BMF_8BPP, 16, 8);
    EXPECT_TRUE(Stroke(t, line, kXorPen, nullptr, &clip));
    EXPECT_EQ((Pixels{{2, 1}, {3, 1}}), SetPixels(t));
}

} // namespace
