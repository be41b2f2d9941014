// The video-memory allocator over a plain host buffer: granularity, best fit in the Cartesian
// tree, splitting and merging, the overlap and double-free checks, and the tree's invariants
// under a long random sequence.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "display/display.h"
#include "platform/kernel/system.h"

namespace {

using kvxdisp::VideoHeapBlock;
using kvxdisp::VideoHeapRequest;

constexpr ULONG kGranule = 2048;

class HeapTest : public ::testing::Test {
protected:
    void SetUp() override {
        plat::ResetSystem();
        before_ = plat::PoolOutstanding(plat::MakeTag('D', 'V', 'K', 'X')).blocks;
        memory_ = static_cast<BYTE*>(std::aligned_alloc(kGranule, kMemoryBytes));
        ASSERT_NE(nullptr, memory_);
    }
    void TearDown() override {
        kvxdisp::VideoHeapRelease();
        std::free(memory_);
        EXPECT_EQ(before_, plat::PoolOutstanding(plat::MakeTag('D', 'V', 'K', 'X')).blocks);
    }

    void Create(ULONG bytes, ULONG deviceBase = 0) {
        kvxdisp::VideoHeapCreate(0, memory_, memory_, deviceBase, bytes);
    }
    // Allocates and returns the offset from the buffer start, or -1.
    long Alloc(ULONG bytes, ULONG* granted = nullptr) {
        VideoHeapRequest r{nullptr, 0, bytes, 0};
        ULONG device = 0;
        BYTE* p = kvxdisp::VideoHeapAlloc(&r, &device);
        if (granted != nullptr)
            *granted = r.cjSize;
        return p == nullptr ? -1 : static_cast<long>(p - memory_);
    }
    void Free(long offset, ULONG bytes) {
        VideoHeapRequest r{memory_ + offset, 0, bytes, 0};
        kvxdisp::VideoHeapFree(&r);
        EXPECT_EQ(nullptr, r.pjAddress);
        EXPECT_EQ(0u, r.cjSize);
    }
    // Free blocks as (offset, size) pairs in address order.
    std::vector<std::pair<long, ULONG>> FreeBlocks() {
        VideoHeapBlock blocks[256];
        const ULONG n = kvxdisp::VideoHeapFreeBlocks(0, blocks, 256);
        std::vector<std::pair<long, ULONG>> out;
        for (ULONG i = 0; i < n && i < 256; ++i)
            out.emplace_back(static_cast<long>(blocks[i].pjAddress - memory_), blocks[i].cjSize);
        return out;
    }

    static constexpr ULONG kMemoryBytes = 1u << 20;
    BYTE* memory_ = nullptr;
    SIZE_T before_ = 0;
};

TEST_F(HeapTest, RequestsAreRoundedUpToTheGranule) {
    // Expected grants: the request rounded up to 2048, at least 2048.
    struct Case {
        ULONG request;
        ULONG granted;
    };
    const Case cases[] = {{0, 2048}, {1, 2048}, {2048, 2048}, {2049, 4096}, {6000, 6144}};
    Create(64 * 1024);
    for (const Case& c : cases) {
        ULONG granted = 0;
        const long offset = Alloc(c.request, &granted);
        ASSERT_EQ(0, offset) << "request " << c.request;
        EXPECT_EQ(c.granted, granted) << "request " << c.request;
        Free(offset, granted);
        EXPECT_EQ((std::vector<std::pair<long, ULONG>>{{0, 64 * 1024}}), FreeBlocks());
    }
}

TEST_F(HeapTest, BestFitTakesTheSmallerBlockWholeAndSplitsTheLargerFromItsLowEnd) {
    // Free blocks [0, 6144) and [8192, 12288), the larger one the root.
    Create(12288);
    ASSERT_EQ(0, Alloc(6144));
    ASSERT_EQ(6144, Alloc(2048));
    Free(0, 6144);
    ASSERT_EQ((std::vector<std::pair<long, ULONG>>{{0, 6144}, {8192, 4096}}), FreeBlocks());
    EXPECT_EQ(memory_, kvxdisp::VideoHeapRoot(0).pjAddress);
    EXPECT_EQ(6144u, kvxdisp::VideoHeapRoot(0).cjSize);

    ULONG granted = 0;
    EXPECT_EQ(8192, Alloc(4096, &granted));
    EXPECT_EQ(4096u, granted);
    EXPECT_EQ((std::vector<std::pair<long, ULONG>>{{0, 6144}}), FreeBlocks());

    // Only the 6144-byte block is left: its low 4096 bytes go, 2048 stay free at the high end.
    EXPECT_EQ(0, Alloc(4096, &granted));
    EXPECT_EQ(4096u, granted);
    EXPECT_EQ((std::vector<std::pair<long, ULONG>>{{4096, 2048}}), FreeBlocks());
    EXPECT_TRUE(kvxdisp::VideoHeapCheck(0));
}

TEST_F(HeapTest, ARemainderBelowOneGranuleGoesWithTheBlock) {
    Create(4096);
    ULONG granted = 0;
    EXPECT_EQ(0, Alloc(2049, &granted));
    EXPECT_EQ(4096u, granted);
    EXPECT_TRUE(FreeBlocks().empty());
    EXPECT_EQ(-1, Alloc(1));
}

TEST_F(HeapTest, FreeingBetweenTwoFreeBlocksMergesAllThree) {
    Create(3 * kGranule);
    ASSERT_EQ(0, Alloc(kGranule));
    ASSERT_EQ(2048, Alloc(kGranule));
    ASSERT_EQ(4096, Alloc(kGranule));
    Free(0, kGranule);
    Free(4096, kGranule);
    EXPECT_EQ((std::vector<std::pair<long, ULONG>>{{0, 2048}, {4096, 2048}}), FreeBlocks());
    Free(2048, kGranule);
    EXPECT_EQ((std::vector<std::pair<long, ULONG>>{{0, 6144}}), FreeBlocks());
    EXPECT_TRUE(kvxdisp::VideoHeapCheck(0));
}

TEST_F(HeapTest, DoubleFreeAndOverlapAreReportedAndChangeNothing) {
    Create(8 * kGranule);
    ASSERT_EQ(0, Alloc(4 * kGranule));
    Free(0, kGranule); // [0, 2048) free again, [2048, 8192) still allocated
    const auto blocks = FreeBlocks();

    plat::ClearDebugLog();
    Free(0, kGranule);
    char expected[64];
    std::snprintf(expected, sizeof expected, "free: blocks %#x was already freed\n",
                  static_cast<unsigned>(reinterpret_cast<ULONG_PTR>(memory_)));
    EXPECT_TRUE(plat::DebugLogContains(expected)) << "expected message: " << expected;
    EXPECT_EQ(blocks, FreeBlocks());

    // [0, 4096) reaches into the free [0, 2048) but is not inside it.
    plat::ClearDebugLog();
    Free(0, 2 * kGranule);
    EXPECT_TRUE(plat::DebugLogContains("overlap\n"));
    EXPECT_EQ(blocks, FreeBlocks());
    EXPECT_TRUE(kvxdisp::VideoHeapCheck(0));
}

// A free that overlaps a free block while it touches another free block: the overlap is found
// before anything merges, so the neighbour is not merged away and lost.
TEST_F(HeapTest, AnOverlappingFreeBesideAFreeNeighbourLosesNothing) {
    Create(8 * kGranule);
    for (long g = 0; g < 8; ++g)
        ASSERT_EQ(g * 2048, Alloc(kGranule));
    Free(0, kGranule);    // [0, 2048) free
    Free(6144, kGranule); // [6144, 8192) free
    const auto blocks = FreeBlocks();
    ASSERT_EQ((std::vector<std::pair<long, ULONG>>{{0, 2048}, {6144, 2048}}), blocks);
    // [2048, 8192) starts where the free [0, 2048) ends and reaches into the free [6144, 8192).
    plat::ClearDebugLog();
    Free(2048, 3 * kGranule);
    EXPECT_TRUE(plat::DebugLogContains("overlap\n"));
    EXPECT_EQ(blocks, FreeBlocks());
    EXPECT_TRUE(kvxdisp::VideoHeapCheck(0));
}

// Freeing never needs the node pool to grow: each allocation holds a node for its free, so a
// thousand blocks that merge with nothing are all kept while every pool allocation fails.
TEST_F(HeapTest, FreedBlocksAreKeptWhenTheNodePoolCannotGrow) {
    constexpr ULONG kBlocks = 2048; // 4 MB of single granules, more than one pool growth
    BYTE* big = static_cast<BYTE*>(std::aligned_alloc(kGranule, kBlocks * kGranule));
    ASSERT_NE(nullptr, big);
    kvxdisp::VideoHeapCreate(0, big, big, 0, kBlocks * kGranule);
    std::vector<VideoHeapRequest> live(kBlocks);
    for (VideoHeapRequest& r : live) {
        r = VideoHeapRequest{nullptr, 0, kGranule, 0};
        ASSERT_NE(nullptr, kvxdisp::VideoHeapAlloc(&r, nullptr));
    }
    plat::PoolFailAfter(0, SIZE_MAX);
    for (ULONG i = 0; i < kBlocks; i += 2)
        kvxdisp::VideoHeapFree(&live[i]);
    plat::PoolFailAfter(0, 0);
    EXPECT_EQ(kBlocks / 2, kvxdisp::VideoHeapFreeBlocks(0, nullptr, 0)) << "isolated free blocks";
    // With the pool working again, a new allocation finds one of them, and the rest free fully.
    VideoHeapRequest again{nullptr, 0, kGranule, 0};
    EXPECT_NE(nullptr, kvxdisp::VideoHeapAlloc(&again, nullptr));
    kvxdisp::VideoHeapFree(&again);
    for (ULONG i = 1; i < kBlocks; i += 2)
        kvxdisp::VideoHeapFree(&live[i]);
    EXPECT_EQ(1u, kvxdisp::VideoHeapFreeBlocks(0, nullptr, 0));
    EXPECT_EQ(kBlocks * kGranule, kvxdisp::VideoHeapRoot(0).cjSize);
    EXPECT_TRUE(kvxdisp::VideoHeapCheck(0));
    kvxdisp::VideoHeapRelease();
    std::free(big);
}

TEST_F(HeapTest, BlocksOutsideTheHeapAreIgnored) {
    kvxdisp::VideoHeapCreate(0, memory_ + 8192, memory_, 0, 8192);
    ASSERT_EQ(8192, Alloc(8192));
    Free(0, kGranule);         // below the low bound
    Free(64 * 1024, kGranule); // above the high bound
    Free(14336, 4096);         // starts inside, ends past the high bound
    // Starts inside, and its size wraps the 32-bit address space back below the start.
    Free(8192, 0u - 2 * kGranule);
    EXPECT_TRUE(FreeBlocks().empty());
    EXPECT_TRUE(kvxdisp::VideoHeapCheck(0));
}

TEST_F(HeapTest, UnalignedStartIsRoundedUpAndDeviceOffsetsUseTheDeviceBase) {
    kvxdisp::VideoHeapCreate(0, memory_ + 100, memory_, 0x100000, 10000);
    // 10000 - (2048 - 100) = 8052 usable bytes, of which 3 whole granules.
    EXPECT_EQ((std::vector<std::pair<long, ULONG>>{{2048, 6144}}), FreeBlocks());
    VideoHeapRequest r{nullptr, 0, 1, 0};
    ULONG device = 0;
    ASSERT_EQ(memory_ + 2048, kvxdisp::VideoHeapAlloc(&r, &device));
    EXPECT_EQ(0x100000u + 2048, device) << std::hex << device;
}

TEST_F(HeapTest, FailedAllocationClearsTheRequestAndLeavesTheHeap) {
    Create(4 * kGranule);
    VideoHeapRequest r{memory_, 0, 5 * kGranule, 0};
    ULONG device = 0x1234;
    EXPECT_EQ(nullptr, kvxdisp::VideoHeapAlloc(&r, &device));
    EXPECT_EQ(nullptr, r.pjAddress);
    EXPECT_EQ(0u, r.cjSize);
    EXPECT_EQ(0u, device);
    // A size that would wrap when rounded up is refused as well.
    r = VideoHeapRequest{nullptr, 0, 0xFFFFFFFFu, 0};
    EXPECT_EQ(nullptr, kvxdisp::VideoHeapAlloc(&r, &device));
    EXPECT_EQ((std::vector<std::pair<long, ULONG>>{{0, 4 * kGranule}}), FreeBlocks());
}

TEST_F(HeapTest, RecreatingAHeapForgetsEarlierAllocations) {
    Create(16 * kGranule);
    ASSERT_EQ(0, Alloc(3 * kGranule));
    Create(16 * kGranule);
    EXPECT_EQ((std::vector<std::pair<long, ULONG>>{{0, 16 * kGranule}}), FreeBlocks());
}

TEST_F(HeapTest, RandomAllocAndFreeKeepTheTreeValidAndLoseNoMemory) {
    constexpr ULONG kHeapBytes = 512 * kGranule;
    Create(kHeapBytes);
    std::mt19937 rng(12345);
    struct Live {
        long offset;
        ULONG size;
    };
    std::vector<Live> live;
    for (int step = 0; step < 4000; ++step) {
        if (live.empty() || rng() % 3 != 0) {
            ULONG granted = 0;
            const ULONG want = 1 + rng() % (12 * kGranule);
            const long offset = Alloc(want, &granted);
            if (offset >= 0)
                live.push_back({offset, granted});
        } else {
            const size_t i = rng() % live.size();
            Free(live[i].offset, live[i].size);
            live.erase(live.begin() + static_cast<long>(i));
        }
        ASSERT_TRUE(kvxdisp::VideoHeapCheck(0)) << "step " << step;
    }
    ULONG freeBytes = 0;
    const auto blocks = FreeBlocks();
    for (size_t i = 0; i < blocks.size(); ++i) {
        freeBytes += blocks[i].second;
        if (i > 0) { // merged: no two free blocks touch
            EXPECT_LT(blocks[i - 1].first + blocks[i - 1].second, blocks[i].first);
        }
    }
    ULONG liveBytes = 0;
    for (const Live& l : live)
        liveBytes += l.size;
    EXPECT_EQ(kHeapBytes, freeBytes + liveBytes);
    for (const Live& l : live)
        Free(l.offset, l.size);
    EXPECT_EQ((std::vector<std::pair<long, ULONG>>{{0, kHeapBytes}}), FreeBlocks());
}

} // namespace
