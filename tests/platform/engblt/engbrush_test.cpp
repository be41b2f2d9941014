// Brushes and colour translations of the engine: solid and pattern brushes, the realization
// call into a device's DrvRealizeBrush and the memory it gets from BRUSHOBJ_pvAllocRbrush, and
// XLATEOBJ_iXlate on trivial and table translations.
#include <gtest/gtest.h>

#include <vector>

#include "platform/ddi/engine.h"

namespace {

// What the fake DrvRealizeBrush saw and does.
struct RealizeLog {
    int calls = 0;
    BRUSHOBJ* pbo = nullptr;
    SURFOBJ* target = nullptr;
    SURFOBJ* pattern = nullptr;
    SURFOBJ* mask = nullptr;
    XLATEOBJ* pxlo = nullptr;
    ULONG iHatch = 0;
    // Stays false when the allocation fails, and is true only if every byte of the block was zero
    // on arrival.
    bool allocatedZeroed = false;
    PVOID allocated = nullptr;
    // Returned after the allocation and the write, so FALSE models a driver that fails with memory
    // already attached to the brush.
    BOOL result = TRUE;
    ULONG size = 96;
};
// The driver entry is a plain function pointer with no room for test context, so the fake reports
// through this global; SetUp resets it so counts and settings don't leak between tests.
RealizeLog g_log;

BOOL FakeRealizeBrush(BRUSHOBJ* pbo, SURFOBJ* target, SURFOBJ* pattern, SURFOBJ* mask,
                      XLATEOBJ* pxlo, ULONG iHatch) {
    ++g_log.calls;
    g_log.pbo = pbo;
    g_log.target = target;
    g_log.pattern = pattern;
    g_log.mask = mask;
    g_log.pxlo = pxlo;
    g_log.iHatch = iHatch;
    auto* memory = static_cast<BYTE*>(BRUSHOBJ_pvAllocRbrush(pbo, g_log.size));
    g_log.allocated = memory;
    g_log.allocatedZeroed = memory != nullptr;
    // Scans the whole block before anything is written to it; the marker stored below would
    // otherwise make byte 0 fail the check. A null block skips both steps.
    for (ULONG i = 0; memory != nullptr && i < g_log.size; ++i) {
        g_log.allocatedZeroed = g_log.allocatedZeroed && memory[i] == 0;
    }
    if (memory != nullptr) {
        memory[0] = 0x5A; // the driver's realization
    }
    return g_log.result;
}

class EngBrushTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_log = RealizeLog{};
        // The table holds one generic pointer type, so the cast hides any signature mismatch from
        // the compiler; the fake's parameters must stay those of DrvRealizeBrush.
        device_.functions[INDEX_DrvRealizeBrush] = reinterpret_cast<PFN>(&FakeRealizeBrush);
    }
    plat::EngDevice device_;
    plat::EngDevice plainDevice_; // realizes nothing
    // Left zeroed because the fake only records the addresses of the surfaces.
    SURFOBJ target_{};
    SURFOBJ pattern_{};
    plat::EngXlate xlate_;
};

TEST_F(EngBrushTest, SolidBrushHasNoRealization) {
    plat::EngBrush brush;
    plat::InitSolidBrush(brush, 0x00123456);
    EXPECT_EQ(0x00123456u, brush.iSolidColor);
    EXPECT_EQ(nullptr, brush.pvRbrush);
    EXPECT_EQ(nullptr, BRUSHOBJ_pvGetRbrush(&brush));
    EXPECT_EQ(0, g_log.calls);
}

TEST_F(EngBrushTest, PatternBrushIsRealizedOnceByTheTargetDevice) {
    plat::InitTableXlate(xlate_, {1, 2});
    plat::EngBrush brush;
    plat::InitPatternBrush(brush, plat::HandleFromDevice(&device_), &target_, &pattern_, &xlate_);
    // All bits set marks a brush without a solid colour, which sends callers to the realization
    // instead.
    EXPECT_EQ(0xFFFFFFFFu, brush.iSolidColor);

    auto* realized = static_cast<BYTE*>(BRUSHOBJ_pvGetRbrush(&brush));
    ASSERT_NE(nullptr, realized);
    EXPECT_EQ(1, g_log.calls);
    EXPECT_EQ(&brush, g_log.pbo);
    EXPECT_EQ(&target_, g_log.target);
    EXPECT_EQ(&pattern_, g_log.pattern);
    EXPECT_EQ(nullptr, g_log.mask);
    EXPECT_EQ(&xlate_, g_log.pxlo);
    EXPECT_EQ(HS_DDI_MAX, g_log.iHatch) << "a pattern that is not a hatch";
    EXPECT_TRUE(g_log.allocatedZeroed);
    EXPECT_EQ(g_log.allocated, realized);
    EXPECT_EQ(0x5A, realized[0]);

    // Later calls return the same realization without asking the driver again.
    EXPECT_EQ(realized, BRUSHOBJ_pvGetRbrush(&brush));
    EXPECT_EQ(1, g_log.calls);

    // Rebuilding the brush drops the realization; a hatch brush passes its style.
    plat::InitPatternBrush(brush, plat::HandleFromDevice(&device_), &target_, &pattern_, &xlate_,
                           HS_CROSS);
    // Building the brush does not call the driver; realization waits for the next
    // BRUSHOBJ_pvGetRbrush, which takes the count from 1 to 2.
    EXPECT_EQ(nullptr, brush.pvRbrush);
    EXPECT_NE(nullptr, BRUSHOBJ_pvGetRbrush(&brush));
    EXPECT_EQ(2, g_log.calls);
    EXPECT_EQ(HS_CROSS, g_log.iHatch);
}

TEST_F(EngBrushTest, FailedRealizationYieldsNoneAndIsRetried) {
    // The fake still allocates and writes its block, so the null results below show that the
    // memory of a failed call is not handed out.
    g_log.result = FALSE;
    plat::EngBrush brush;
    plat::InitPatternBrush(brush, plat::HandleFromDevice(&device_), &target_, &pattern_, nullptr);
    EXPECT_EQ(nullptr, BRUSHOBJ_pvGetRbrush(&brush));
    EXPECT_EQ(nullptr, brush.pvRbrush);
    EXPECT_EQ(1, g_log.calls);
    // A failure is not remembered: with the same brush, the next request reaches the driver again.
    g_log.result = TRUE;
    EXPECT_NE(nullptr, BRUSHOBJ_pvGetRbrush(&brush));
    EXPECT_EQ(2, g_log.calls);
}

TEST_F(EngBrushTest, DeviceWithoutRealizeBrushYieldsNone) {
    plat::EngBrush brush;
    // Two ways to have no driver function: a device whose table entry was never filled in, then no
    // device at all.
    plat::InitPatternBrush(brush, plat::HandleFromDevice(&plainDevice_), &target_, &pattern_,
                           nullptr);
    EXPECT_EQ(nullptr, BRUSHOBJ_pvGetRbrush(&brush));
    plat::InitPatternBrush(brush, nullptr, &target_, &pattern_, nullptr);
    EXPECT_EQ(nullptr, BRUSHOBJ_pvGetRbrush(&brush));
    EXPECT_EQ(0, g_log.calls);
}

TEST_F(EngBrushTest, AllocRbrushGivesZeroedMemoryAndReplacesTheOldOne) {
    plat::EngBrush brush;
    // No device is needed here, since the test calls the allocator directly in the driver's place.
    plat::InitPatternBrush(brush, nullptr, &target_, &pattern_, nullptr);
    auto* first = static_cast<BYTE*>(BRUSHOBJ_pvAllocRbrush(&brush, 16));
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(first, brush.pvRbrush);
    // Dirties the last byte of the first block, so old contents carried into the larger one would
    // show up at index 15. The first pointer is not used after the second allocation.
    first[15] = 0xFF;
    auto* second = static_cast<BYTE*>(BRUSHOBJ_pvAllocRbrush(&brush, 300));
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(second, brush.pvRbrush);
    for (int i = 0; i < 300; ++i) {
        ASSERT_EQ(0, second[i]) << "byte " << i;
    }
    // A size of zero still yields a non-null pointer, so it can't be mistaken for failure; a null
    // brush does yield null.
    EXPECT_NE(nullptr, BRUSHOBJ_pvAllocRbrush(&brush, 0));
    EXPECT_EQ(nullptr, BRUSHOBJ_pvAllocRbrush(nullptr, 16));
}

TEST(EngXlate, TranslatesThroughTableOrIdentity) {
    plat::EngXlate trivial;
    plat::InitTrivialXlate(trivial);
    plat::EngXlate table;
    plat::InitTableXlate(table, {0x00FF0000, 0x0000FF00, 0x000000FF});
    plat::EngXlate empty;
    plat::InitTableXlate(empty, {});
    struct Case {
        XLATEOBJ* pxlo;
        ULONG in;
        ULONG out;
    };
    // A null translation acts as identity, so 7 stays 7. With three entries, index 2 is the last
    // valid one and gives 0x000000FF, while 3 and 0xFFFFFFFF lie past the end and give 0; in the
    // empty table even index 0 does.
    const Case cases[] = {
        {&trivial, 0x12345678, 0x12345678},
        {nullptr, 7, 7},
        {&table, 0, 0x00FF0000},
        {&table, 2, 0x000000FF},
        {&table, 3, 0},
        {&table, 0xFFFFFFFF, 0},
        {&empty, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.out, XLATEOBJ_iXlate(c.pxlo, c.in)) << std::hex << "in 0x" << c.in;
    }
    EXPECT_EQ(static_cast<FLONG>(XO_TABLE), table.flXlate);
    EXPECT_EQ(3u, table.cEntries);
    EXPECT_EQ(static_cast<FLONG>(XO_TRIVIAL), trivial.flXlate);
}

} // namespace
