// Clip objects of the engine: the complexity and bounds InitClip derives from a rectangle list,
// the four enumeration orders, batching into small ENUMRECTS buffers, and the enumeration limit
// hint.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/ddi/engine.h"

namespace {

std::string Str(const RECTL& r) {
    char text[64];
    std::snprintf(text, sizeof text, "{%ld,%ld,%ld,%ld}", static_cast<long>(r.left),
                  static_cast<long>(r.top), static_cast<long>(r.right),
                  static_cast<long>(r.bottom));
    return text;
}

std::string Str(const std::vector<RECTL>& v) {
    std::string text;
    for (const RECTL& r : v) {
        text += Str(r);
    }
    return text;
}

// Enumerates the whole clip with a buffer of `room` rectangles; returns the rectangles and the
// batch sizes in `batches`.
std::vector<RECTL> EnumerateAll(CLIPOBJ* pco, ULONG room, std::vector<ULONG>* batches = nullptr) {
    std::vector<ULONG> storage(1 + 4 * room);
    auto* out = reinterpret_cast<ENUMRECTS*>(storage.data());
    const ULONG cj = static_cast<ULONG>(sizeof(ULONG) + room * sizeof(RECTL));
    std::vector<RECTL> all;
    for (int guard = 0; guard < 100; ++guard) {
        const BOOL more = CLIPOBJ_bEnum(pco, cj, storage.data());
        if (batches != nullptr) {
            batches->push_back(out->c);
        }
        all.insert(all.end(), out->arcl, out->arcl + out->c);
        if (!more) {
            break;
        }
    }
    return all;
}

// A banded region: two bands of two rectangles and one band of one, stored out of order.
const std::vector<RECTL> kRegion = {
    {30, 10, 40, 20}, {0, 30, 50, 40}, {0, 0, 10, 10}, {0, 10, 10, 20}, {20, 0, 40, 10},
};

TEST(EngClip, ComplexityAndBoundsFollowTheRectangleList) {
    struct Case {
        const char* name;
        std::vector<RECTL> rects;
        bool trivial;
        BYTE complexity;
        RECTL bounds;
    };
    const Case cases[] = {
        {"trivial keeps the given bounds", {{1, 2, 3, 4}}, true, DC_TRIVIAL, {1, 2, 3, 4}},
        {"empty list means no clipping", {}, false, DC_TRIVIAL, {0, 0, 0x7FFFFFFF, 0x7FFFFFFF}},
        {"one rectangle", {{5, 6, 70, 80}}, false, DC_RECT, {5, 6, 70, 80}},
        {"several: union of the non-empty ones",
         {{5, 6, 10, 12}, {-3, 20, 2, 30}, {100, 100, 100, 200}},
         false,
         DC_COMPLEX,
         {-3, 6, 10, 30}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        plat::EngClip clip;
        plat::InitClip(clip, c.rects, c.trivial);
        EXPECT_EQ(c.complexity, clip.iDComplexity);
        EXPECT_EQ(Str(c.bounds), Str(clip.rclBounds));
        EXPECT_NE(0u, clip.iUniq);
    }
}

TEST(EngClip, EnumerationOrderFollowsTheDirection) {
    // Expected orders written out by hand from kRegion.
    struct Case {
        ULONG direction;
        std::vector<RECTL> expected;
    };
    const Case cases[] = {
        {CD_RIGHTDOWN,
         {{0, 0, 10, 10}, {20, 0, 40, 10}, {0, 10, 10, 20}, {30, 10, 40, 20}, {0, 30, 50, 40}}},
        {CD_LEFTDOWN,
         {{20, 0, 40, 10}, {0, 0, 10, 10}, {30, 10, 40, 20}, {0, 10, 10, 20}, {0, 30, 50, 40}}},
        {CD_RIGHTUP,
         {{0, 30, 50, 40}, {0, 10, 10, 20}, {30, 10, 40, 20}, {0, 0, 10, 10}, {20, 0, 40, 10}}},
        {CD_LEFTUP,
         {{0, 30, 50, 40}, {30, 10, 40, 20}, {0, 10, 10, 20}, {20, 0, 40, 10}, {0, 0, 10, 10}}},
        {CD_ANY, kRegion},
    };
    plat::EngClip clip;
    plat::InitClip(clip, kRegion);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.direction);
        EXPECT_EQ(5u, CLIPOBJ_cEnumStart(&clip, FALSE, CT_RECTANGLES, c.direction, 0));
        EXPECT_EQ(Str(c.expected), Str(EnumerateAll(&clip, 8)));
    }
}

TEST(EngClip, SmallBuffersReceiveBatches) {
    struct Case {
        ULONG room;
        std::vector<ULONG> batches;
    };
    const Case cases[] = {
        {1, {1, 1, 1, 1, 1}},
        {2, {2, 2, 1}},
        {4, {4, 1}},
        {5, {5}}, // exact fit: the only batch is the last one
        {50, {5}},
    };
    plat::EngClip clip;
    plat::InitClip(clip, kRegion);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.room);
        CLIPOBJ_cEnumStart(&clip, FALSE, CT_RECTANGLES, CD_RIGHTDOWN, 0);
        std::vector<ULONG> batches;
        std::vector<RECTL> all = EnumerateAll(&clip, c.room, &batches);
        EXPECT_EQ(c.batches, batches);
        EXPECT_EQ(5u, all.size());
    }
}

TEST(EngClip, BatchStopsAtTheBufferEnd) {
    // A guard rectangle behind a two-rectangle buffer must survive the enumeration.
    plat::EngClip clip;
    plat::InitClip(clip, kRegion);
    CLIPOBJ_cEnumStart(&clip, FALSE, CT_RECTANGLES, CD_ANY, 0);
    ULONG storage[1 + 4 * 3];
    for (ULONG& v : storage) {
        v = 0xDEADBEEF;
    }
    EXPECT_TRUE(CLIPOBJ_bEnum(&clip, sizeof(ULONG) + 2 * sizeof(RECTL), storage));
    EXPECT_EQ(2u, storage[0]);
    for (int i = 9; i < 13; ++i) {
        EXPECT_EQ(0xDEADBEEFu, storage[i]) << "word " << i;
    }
}

TEST(EngClip, TooSmallBufferGetsNoRectangles) {
    plat::EngClip clip;
    plat::InitClip(clip, kRegion);
    CLIPOBJ_cEnumStart(&clip, FALSE, CT_RECTANGLES, CD_ANY, 0);
    ULONG storage[5] = {0xDEADBEEF, 1, 2, 3, 4};
    EXPECT_FALSE(CLIPOBJ_bEnum(&clip, sizeof(ULONG) + sizeof(RECTL) - 1, storage));
    EXPECT_EQ(0u, storage[0]);
    EXPECT_EQ(1u, storage[1]);
    storage[0] = 0xDEADBEEF;
    EXPECT_FALSE(CLIPOBJ_bEnum(&clip, sizeof(ULONG) - 1, storage));
    EXPECT_EQ(0xDEADBEEFu, storage[0]); // no room even for the count
    EXPECT_FALSE(CLIPOBJ_bEnum(&clip, 64, nullptr));
    // The failed calls consumed nothing.
    EXPECT_EQ(Str(kRegion), Str(EnumerateAll(&clip, 8)));
}

// A limit below the count only changes the answer to "more than that"; every rectangle is still
// handed out, so a caller that passes its batch size loses nothing.
TEST(EngClip, LimitIsAHintThatNeverDropsRectangles) {
    plat::EngClip clip;
    plat::InitClip(clip, kRegion);
    EXPECT_EQ(0xFFFFFFFFu, CLIPOBJ_cEnumStart(&clip, FALSE, CT_RECTANGLES, CD_ANY, 3));
    std::vector<ULONG> batches;
    EXPECT_EQ(Str(kRegion), Str(EnumerateAll(&clip, 2, &batches)));
    EXPECT_EQ((std::vector<ULONG>{2, 2, 1}), batches);
    EXPECT_EQ(5u, CLIPOBJ_cEnumStart(&clip, FALSE, CT_RECTANGLES, CD_ANY, 5));
}

TEST(EngClip, RestartBeginsAgainAndSimpleClipsEnumerateTheirBounds) {
    plat::EngClip clip;
    plat::InitClip(clip, kRegion);
    CLIPOBJ_cEnumStart(&clip, FALSE, CT_RECTANGLES, CD_ANY, 0);
    EnumerateAll(&clip, 2);
    CLIPOBJ_cEnumStart(&clip, FALSE, CT_RECTANGLES, CD_RIGHTUP, 0);
    EXPECT_EQ(Str(kRegion[1]), Str(EnumerateAll(&clip, 1).front()));

    plat::EngClip rect;
    plat::InitClip(rect, {{3, 4, 5, 6}});
    EXPECT_EQ(1u, CLIPOBJ_cEnumStart(&rect, TRUE, CT_RECTANGLES, CD_ANY, 0));
    EXPECT_EQ("{3,4,5,6}", Str(EnumerateAll(&rect, 4)));

    plat::EngClip trivial;
    plat::InitClip(trivial, {{7, 8, 9, 10}}, true);
    EXPECT_EQ(1u, CLIPOBJ_cEnumStart(&trivial, TRUE, CT_RECTANGLES, CD_ANY, 0));
    EXPECT_EQ("{7,8,9,10}", Str(EnumerateAll(&trivial, 4)));

    // An enumeration that was never started hands out nothing.
    plat::EngClip fresh;
    plat::InitClip(fresh, kRegion);
    EXPECT_TRUE(EnumerateAll(&fresh, 4).empty());
}

} // namespace
