// Tests of the kernel pool: per-tag accounting of outstanding blocks, tolerance of bad frees,
// fault injection and what a reset leaves alone. Other tests of this executable may leave
// blocks of their own behind, so totals are compared as differences and tags are private.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "platform/kernel/system.h"

using namespace plat;

namespace {

// Tests compare the counts under these tags with absolute numbers, so a test that allocates with
// one must free its blocks before it ends; a reset does not drop leftovers.
constexpr ULONG kTagA = MakeTag('T', 'p', 'A', '1');
constexpr ULONG kTagB = MakeTag('T', 'p', 'B', '1');

class PoolTest : public ::testing::Test {
protected:
    void SetUp() override { ResetSystem(); }
    // Disarms injection even when a test stops early, so that a pending failure cannot hit an
    // allocation in a later test.
    void TearDown() override { PoolFailAfter(0, 0); }
};

} // namespace

TEST_F(PoolTest, TagIsReadInMemoryOrder) {
    const ULONG tag = MakeTag('D', 'K', 'V', 'X');
    // The first character lands in the lowest byte: 'D' is 0x44 and 'X' is 0x58, which gives
    // 0x58564B44. Only on a little-endian machine do the bytes then read "DKVX" in memory.
    EXPECT_EQ(tag, 0x58564B44u) << std::hex << "got 0x" << tag;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&tag), 4), "DKVX");
}

TEST_F(PoolTest, OutstandingBlocksAreCountedPerTag) {
    const PoolUsage totalBefore = PoolOutstanding();
    void* a1 = PoolAllocate(10, kTagA, true);
    void* a2 = PoolAllocate(20, kTagA, false);
    void* a3 = PoolAllocate(0, kTagA, true);
    void* b1 = PoolAllocate(100, kTagB, true);
    ASSERT_NE(a1, nullptr);
    ASSERT_NE(a2, nullptr);
    ASSERT_NE(a3, nullptr) << "a zero-byte block is still a block";
    ASSERT_NE(b1, nullptr);
    EXPECT_NE(a3, a1);

    // Expected usage after a step: absolute per tag, while the untagged total is checked as growth
    // since totalBefore.
    struct Expect {
        const char* when;
        SIZE_T aBlocks, aBytes, bBlocks, bBytes;
    };
    const auto check = [&](const Expect& e) {
        SCOPED_TRACE(e.when);
        EXPECT_EQ(PoolOutstanding(kTagA).blocks, e.aBlocks);
        EXPECT_EQ(PoolOutstanding(kTagA).bytes, e.aBytes);
        EXPECT_EQ(PoolOutstanding(kTagB).blocks, e.bBlocks);
        EXPECT_EQ(PoolOutstanding(kTagB).bytes, e.bBytes);
        EXPECT_EQ(PoolOutstanding().blocks - totalBefore.blocks, e.aBlocks + e.bBlocks);
        EXPECT_EQ(PoolOutstanding().bytes - totalBefore.bytes, e.aBytes + e.bBytes);
    };
    // The sizes 10, 20 and 0 make 30 bytes in three blocks; the zero-byte block raises only the
    // block count.
    check({"all allocated", 3, 30, 1, 100});

    const auto* zeroed = static_cast<const BYTE*>(a1);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(zeroed[i], 0) << "byte " << i << " of a zeroed block";
    }

    // Blocks are freed out of allocation order. Taking out a2 leaves a1 and a3, 10 + 0 bytes in
    // two blocks.
    PoolFree(a2);
    check({"a2 freed", 2, 10, 1, 100});
    PoolFree(b1);
    check({"b1 freed", 2, 10, 0, 0});
    PoolFree(a1);
    PoolFree(a3);
    check({"all freed", 0, 0, 0, 0});
}

TEST_F(PoolTest, BadFreesAreReportedAndIgnored) {
    const PoolUsage before = PoolOutstanding();
    PoolFree(nullptr);
    EXPECT_TRUE(DebugLog().empty()) << "freeing nothing is not an error";

    int onStack = 0;
    PoolFree(&onStack);
    EXPECT_TRUE(DebugLogContains("not an outstanding pool block"));

    void* block = PoolAllocate(32, kTagA, true);
    ASSERT_NE(block, nullptr);
    PoolFree(static_cast<BYTE*>(block) + 4); // inside a block, not its start
    EXPECT_EQ(PoolOutstanding(kTagA).blocks, 1u) << "an interior pointer frees nothing";
    PoolFree(block);
    // The stack and interior frees above logged this same message, so without clearing the log the
    // check after the second free would pass whatever that free did.
    ClearDebugLog();
    PoolFree(block); // twice
    EXPECT_TRUE(DebugLogContains("not an outstanding pool block"));
    EXPECT_EQ(PoolOutstanding().blocks, before.blocks);
    EXPECT_EQ(PoolOutstanding().bytes, before.bytes);
}

TEST_F(PoolTest, FaultInjectionFailsTheChosenAllocations) {
    // The first skip allocations succeed, the next count fail and later ones succeed again: skip 1
    // with count 3 gives S, FFF, SS.
    struct Case {
        SIZE_T skip;
        SIZE_T count;
        const char* pattern; // one letter per allocation: S succeeds, F fails
    };
    const Case cases[] = {
        {0, 1, "FSSSSS"}, {2, 1, "SSFSSS"},
        {1, 3, "SFFFSS"}, {0, 0, "SSSSSS"}, // a count of zero turns injection off
        {4, 0, "SSSSSS"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "skip " << c.skip << " count " << c.count);
        // Arming again starts a new count, so each case is independent of the allocations made in
        // the one before.
        PoolFailAfter(c.skip, c.count);
        std::string actual;
        for (std::size_t i = 0; c.pattern[i] != '\0'; ++i) {
            void* block = PoolAllocate(8, kTagA, false);
            actual += block != nullptr ? 'S' : 'F';
            // Runs for failed allocations too, relying on PoolFree accepting null. Freeing at once
            // keeps the tag's count at zero by the end of the case.
            PoolFree(block);
        }
        EXPECT_EQ(actual, c.pattern);
        EXPECT_EQ(PoolOutstanding(kTagA).blocks, 0u) << "failed allocations are not counted";
    }
}

TEST_F(PoolTest, ResetClearsInjectionButKeepsOutstandingBlocks) {
    void* kept = PoolAllocate(48, kTagB, true);
    ASSERT_NE(kept, nullptr);
    // Arms ten failures that no allocation uses up before the reset, so fresh would be null if the
    // injection survived it.
    PoolFailAfter(0, 10);
    ResetSystem();
    void* fresh = PoolAllocate(8, kTagB, true);
    EXPECT_NE(fresh, nullptr) << "the reset turned fault injection off";
    EXPECT_EQ(PoolOutstanding(kTagB).blocks, 2u) << "the reset forgot no block";
    EXPECT_EQ(PoolOutstanding(kTagB).bytes, 56u);
    PoolFree(kept);
    PoolFree(fresh);
    // Freeing kept without a complaint shows that the pool still knew a block handed out before
    // the reset.
    EXPECT_FALSE(DebugLogContains("not an outstanding pool block"));
    EXPECT_EQ(PoolOutstanding(kTagB).blocks, 0u);
}

TEST_F(PoolTest, AbsurdSizesAreRefused) {
    const PoolUsage before = PoolOutstanding();
    // One more byte would wrap SIZE_MAX to zero, but not the other two sizes, so a check for
    // overflow alone would not refuse them.
    for (SIZE_T bytes : {SIZE_MAX, SIZE_MAX / 2, SIZE_T{0x80000000}}) {
        EXPECT_EQ(PoolAllocate(bytes, kTagA, true), nullptr) << std::hex << "0x" << bytes;
    }
    EXPECT_EQ(PoolOutstanding().blocks, before.blocks);
}

TEST_F(PoolTest, ConcurrentAllocationsBalance) {
    constexpr int kThreads = 4;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop changes it while the thread runs. A tag per
        // thread lets a wrong count name the thread it came from.
        threads.emplace_back([t] {
            const ULONG tag = MakeTag('T', 'p', 'C', static_cast<char>('0' + t));
            std::vector<void*> blocks;
            // The thread holds all 500 blocks before it frees one, with sizes cycling through 0 to
            // 63, so the threads' outstanding blocks can overlap in time.
            for (int i = 0; i < 500; ++i) {
                blocks.push_back(PoolAllocate(static_cast<SIZE_T>(i % 64), tag, i % 2 == 0));
            }
            for (void* block : blocks) {
                PoolFree(block);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (int t = 0; t < kThreads; ++t) {
        const ULONG tag = MakeTag('T', 'p', 'C', static_cast<char>('0' + t));
        EXPECT_EQ(PoolOutstanding(tag).blocks, 0u) << "thread " << t;
        EXPECT_EQ(PoolOutstanding(tag).bytes, 0u) << "thread " << t;
    }
    // A block lost from the accounting would have been reported when it was freed, so an empty log
    // means that each free found its block.
    EXPECT_TRUE(DebugLog().empty());
}
