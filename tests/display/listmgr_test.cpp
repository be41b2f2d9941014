// The display driver's node pools: growth blocks, allocation, the intrusive list, and the
// destruction rules (nothing freed while a node is in use; every growth block freed otherwise).
#include <gtest/gtest.h>

#include <vector>

#include "display/display.h"
#include "platform/kernel/system.h"

namespace {

using kvxdisp::DblLinkList;

struct Record {
    ULONG value[3];
};

SIZE_T NodePoolBlocks() {
    return plat::PoolOutstanding(plat::MakeTag('D', 'V', 'K', 'X')).blocks;
}

class ListMgrTest : public ::testing::Test {
protected:
    void SetUp() override {
        plat::ResetSystem();
        before_ = NodePoolBlocks();
        kvxdisp::DblLinkListInit(&pool_, sizeof(Record), 4);
    }
    void TearDown() override {
        kvxdisp::DblLinkListDestroy(&pool_);
        EXPECT_EQ(before_, NodePoolBlocks());
    }

    std::vector<void*> ListOrder() const {
        std::vector<void*> nodes;
        for (void* n = pool_.pHead; n != nullptr; n = kvxdisp::DblLinkListNext(&pool_, n))
            nodes.push_back(n);
        return nodes;
    }

    DblLinkList pool_{};
    SIZE_T before_ = 0;
};

TEST_F(ListMgrTest, GrowsOneBlockPerGrowthCountAndReusesFreedNodes) {
    std::vector<void*> nodes;
    for (int i = 0; i < 5; ++i) {
        void* n = kvxdisp::DblLinkListAlloc(&pool_);
        ASSERT_NE(nullptr, n);
        nodes.push_back(n);
    }
    // Four nodes per growth: five nodes took two blocks.
    EXPECT_EQ(before_ + 2, NodePoolBlocks());
    EXPECT_EQ(5u, pool_.cInUse);

    // The free list hands out the last node of a fresh block first.
    const auto* first = static_cast<BYTE*>(nodes[0]);
    const auto* second = static_cast<BYTE*>(nodes[1]);
    EXPECT_EQ(sizeof(Record) + sizeof(kvxdisp::DblLink), static_cast<size_t>(first - second));

    kvxdisp::DblLinkListFree(&pool_, nodes[2]);
    EXPECT_EQ(nodes[2], kvxdisp::DblLinkListAlloc(&pool_));
    for (void* n : nodes)
        kvxdisp::DblLinkListFree(&pool_, n);
    EXPECT_EQ(0u, pool_.cInUse);
}

TEST_F(ListMgrTest, InsertUnlinkAndMoveToTailKeepTheListConsistent) {
    void* a = kvxdisp::DblLinkListAlloc(&pool_);
    void* b = kvxdisp::DblLinkListAlloc(&pool_);
    void* c = kvxdisp::DblLinkListAlloc(&pool_);
    kvxdisp::DblLinkListInsertAfter(&pool_, a, nullptr); // a
    kvxdisp::DblLinkListInsertAfter(&pool_, c, a);       // a c
    kvxdisp::DblLinkListInsertAfter(&pool_, b, a);       // a b c
    EXPECT_EQ((std::vector<void*>{a, b, c}), ListOrder());
    EXPECT_EQ(3u, pool_.cList);
    EXPECT_EQ(c, pool_.pTail);

    kvxdisp::DblLinkListMoveToTail(&pool_, a); // b c a
    EXPECT_EQ((std::vector<void*>{b, c, a}), ListOrder());
    EXPECT_EQ(c, kvxdisp::DblLinkListPrev(&pool_, a));

    kvxdisp::DblLinkListUnlink(&pool_, c); // b a
    EXPECT_EQ((std::vector<void*>{b, a}), ListOrder());
    EXPECT_EQ(nullptr, kvxdisp::DblLinkListNext(&pool_, c));
    kvxdisp::DblLinkListUnlink(&pool_, b);
    kvxdisp::DblLinkListUnlink(&pool_, a);
    EXPECT_EQ(0u, pool_.cList);
    EXPECT_EQ(nullptr, pool_.pHead);
    EXPECT_EQ(nullptr, pool_.pTail);
    for (void* n : {a, b, c})
        kvxdisp::DblLinkListFree(&pool_, n);
}

TEST_F(ListMgrTest, DestroyWithANodeInUseFreesNothingAndReturnsOne) {
    void* kept = kvxdisp::DblLinkListAlloc(&pool_);
    for (int i = 0; i < 6; ++i)
        kvxdisp::DblLinkListFree(&pool_, kvxdisp::DblLinkListAlloc(&pool_));
    const SIZE_T blocks = NodePoolBlocks();
    plat::ClearDebugLog();

    EXPECT_EQ(1u, kvxdisp::DblLinkListDestroy(&pool_));
    EXPECT_EQ(blocks, NodePoolBlocks());
    EXPECT_FALSE(plat::DebugLogContains("Freeing Allocation Root"));

    kvxdisp::DblLinkListFree(&pool_, kept);
    EXPECT_EQ(0u, kvxdisp::DblLinkListDestroy(&pool_));
    EXPECT_EQ(before_, NodePoolBlocks());
    EXPECT_EQ(nullptr, pool_.pFree);
    EXPECT_TRUE(plat::DebugLogContains("DblLinkList: Freeing Allocation Root\n"));
}

TEST_F(ListMgrTest, DestroyFreesEveryGrowthBlockWhateverTheFreeOrder) {
    std::vector<void*> nodes;
    for (int i = 0; i < 11; ++i) // three blocks
        nodes.push_back(kvxdisp::DblLinkListAlloc(&pool_));
    // Free in an order that scatters the allocation roots through the free list.
    for (size_t i = 0; i < nodes.size(); i += 2)
        kvxdisp::DblLinkListFree(&pool_, nodes[i]);
    for (size_t i = 1; i < nodes.size(); i += 2)
        kvxdisp::DblLinkListFree(&pool_, nodes[i]);
    EXPECT_EQ(before_ + 3, NodePoolBlocks());
    EXPECT_EQ(0u, kvxdisp::DblLinkListDestroy(&pool_));
    EXPECT_EQ(before_, NodePoolBlocks());
    // An empty pool destroys to nothing and can grow again.
    EXPECT_EQ(0u, kvxdisp::DblLinkListDestroy(&pool_));
    void* again = kvxdisp::DblLinkListAlloc(&pool_);
    ASSERT_NE(nullptr, again);
    kvxdisp::DblLinkListFree(&pool_, again);
}

TEST_F(ListMgrTest, FailedGrowthReturnsNullAndSaysSo) {
    plat::ClearDebugLog();
    plat::PoolFailAfter(0);
    EXPECT_EQ(nullptr, kvxdisp::DblLinkListAlloc(&pool_));
    EXPECT_TRUE(plat::DebugLogContains("DblLinkList: Growing Free List - FAILED"));
    EXPECT_EQ(0u, pool_.cInUse);
}

// A growth block whose size does not fit 32 bits (0x1000C-byte nodes, 0x10001 of them) is
// refused, not allocated at its wrapped size and overrun.
TEST_F(ListMgrTest, AGrowthBlockBeyondFourGigabytesIsRefused) {
    DblLinkList huge{};
    kvxdisp::DblLinkListInit(&huge, 0x10000, 0x10001);
    EXPECT_EQ(nullptr, kvxdisp::DblLinkListAlloc(&huge));
    EXPECT_EQ(before_, NodePoolBlocks());
    EXPECT_EQ(0u, kvxdisp::DblLinkListDestroy(&huge));
}

} // namespace
