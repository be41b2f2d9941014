// The buffer regions' lock: the region commands of two threads on one window take turns, the
// hardware layer's region hooks included, so that the window's list and counter stay whole.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>
#include <vector>

#include "icd/spine/drawable.h"
#include "icd/spine/hooks.h"
#include "tests/icd/swrast/swrast_fixture.h"

namespace {

std::atomic<int> gInside{0};
std::atomic<int> gMostInside{0};

// A new-region hook that stays inside until a second thread joins it, or 5 ms pass.
GLuint LingeringNewRegion(__GLContext*, GLenum) {
    const int inside = gInside.fetch_add(1) + 1;
    int most = gMostInside.load();
    while (inside > most && !gMostInside.compare_exchange_weak(most, inside)) {
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(5);
    while (gInside.load() < 2 && std::chrono::steady_clock::now() < until) {
        std::this_thread::yield();
    }
    gInside.fetch_sub(1);
    return 0;
}

class SwRegions : public kvxtest::SwBufferFixture {};

TEST_F(SwRegions, CommandsOfTwoThreadsOnOneWindowTakeTurns) {
    Build(kvxtest::ContextFormat{});
    __GLDrawable drawable{};
    __GLDrawable* const attached = gc->drawable;
    gc->drawable = &drawable;
    __glHwHooks.NewBufferRegion = LingeringNewRegion;
    gInside = 0;
    gMostInside = 0;

    constexpr int kEach = 10;
    std::vector<GLuint> ids[2];
    auto work = [&](int t) {
        __glSetCurrentContext(gc);
        for (int i = 0; i < kEach; ++i) {
            ids[t].push_back(__glImmNewBufferRegion(GL_KTX_BACK_REGION));
        }
        __glSetCurrentContext(nullptr);
    };
    std::thread first(work, 0);
    std::thread second(work, 1);
    first.join();
    second.join();

    EXPECT_EQ(gMostInside.load(), 1) << "two region commands of the window ran at once";
    std::set<GLuint> distinct(ids[0].begin(), ids[0].end());
    distinct.insert(ids[1].begin(), ids[1].end());
    EXPECT_EQ(distinct.size(), size_t(2 * kEach));
    EXPECT_EQ(*distinct.begin(), 1u);
    EXPECT_EQ(*distinct.rbegin(), GLuint(2 * kEach));
    // Every node is on the list: deleting every id empties it, and the fixture sees no page left.
    for (GLuint id : distinct) {
        __glImmDeleteBufferRegion(id);
    }
    EXPECT_EQ(drawable.savedRegions, nullptr);
    EXPECT_EQ(drawable.regionTail, nullptr);
    __glFreeBufferRegions(&drawable);
    gc->drawable = attached;
}

} // namespace
