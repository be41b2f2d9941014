// The hardware-ownership lock, the 2D command buffer and its batches, the ring entries of both
// DMA modes, the counter restart above 0x80000000 and DrvSynchronize, on the emulated board.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "display/blt.h"
#include "display/fence.h"
#include "kvx/packets.h"
#include "kvx/registers.h"
#include "tests/support/boot_fixture.h"

namespace {

using kvxdisp::PDEV;

// Register writes of the access log to one offset of the register block.
std::vector<std::uint32_t> WritesTo(const board::BoardProbe& probe, std::uint32_t offset) {
    std::vector<std::uint32_t> values;
    for (const board::AccessRecord& r : probe.AccessLog()) {
        if (r.kind == board::AccessKind::RegisterWrite && r.address == offset)
            values.push_back(r.value);
    }
    return values;
}

using kvxtest::Hex;

// ---- the ownership lock (a plain record: no board needed) -------------------------------------

TEST(HwOwnershipLock, RecursionAndForeignRelease) {
    kvx::HwOwnershipLock lock{};
    EXPECT_EQ(kvxdisp::AcquireHwOwnership(&lock, 1), 1u);
    EXPECT_EQ(kvxdisp::AcquireHwOwnership(&lock, 1), 2u);
    // Another owner is refused while owner 1 holds it, and cannot release it.
    EXPECT_EQ(kvxdisp::AcquireHwOwnership(&lock, 2), 0u);
    EXPECT_EQ(kvxdisp::ReleaseHwOwnership(&lock, 2), -1);
    EXPECT_EQ(lock.ulOwner, 1u);
    EXPECT_EQ(lock.ulCount, 2u);
    EXPECT_EQ(lock.usSpin, 0) << "the spin bit is released after every operation";
    EXPECT_EQ(kvxdisp::ReleaseHwOwnership(&lock, 1), 1);
    EXPECT_EQ(kvxdisp::ReleaseHwOwnership(&lock, 1), 0);
    EXPECT_EQ(lock.ulOwner, 0u) << "a count of 0 frees the lock";
    EXPECT_EQ(kvxdisp::ReleaseHwOwnership(&lock, 1), -1) << "a free lock has no owner to match";
    EXPECT_EQ(kvxdisp::AcquireHwOwnership(&lock, 2), 1u);
}

// ---- the ring on the board, in both DMA modes -----------------------------------------------

class RingTest : public kvxtest::BootFixture, public ::testing::WithParamInterface<ULONG> {
protected:
    void SetUp() override {
        BootFixture::SetUp();
        ASSERT_TRUE(Boot(640, 480, 16, 0, GetParam()));
        ppdev_ = Pdev();
        lock_ = Device().Lock();
        kvxdisp::DrainAndWaitIdle(ppdev_);
        Probe().ClearAccessLog();
    }
    void TearDown() override {
        if (lock_.owns_lock())
            lock_.unlock();
        BootFixture::TearDown();
    }
    bool Mode1() const { return GetParam() == 1; }

    // Queues `dwords` NOPs as one command block.
    void QueueNops(ULONG dwords) {
        ULONG* p = kvxdisp::RingReserve(ppdev_, dwords);
        for (ULONG i = 0; i < dwords; ++i)
            p[i] = kvx::kCmdNop;
        kvxdisp::RingQueueDwords(ppdev_, p, dwords);
    }

    // Queues a solid fill of one rectangle of the screen (16 bpp) with `color`.
    void QueueFill(const RECTL& r, ULONG color) {
        kvxdisp::BlitContext bc{};
        bc.ppdev = ppdev_;
        bc.pdsDst = ppdev_->pScreenSurface;
        bc.ulControl = kvxdisp::BlitSolidColor(ppdev_, bc.packet, color) | kvxdisp::kRopPatCopy;
        kvxdisp::BlitFillRects(bc, 1, &r);
    }

    // Issues a 3D batch from the 2D command buffer whose fence stores `completed` into the 3D
    // completed counter (in mode 1 the bus-interface block drops the last qword, hence the
    // padding).
    void Queue3DFenceBatch(ULONG completed) {
        ULONG* batch = kvxdisp::RingReserve(ppdev_, 6);
        batch[0] = kvx::kCmdStoreDword;
        batch[1] = ppdev_->ul3DCompletedAddress;
        batch[2] = completed;
        batch[3] = kvx::kCmdNop;
        batch[4] = kvx::kCmdNop;
        batch[5] = kvx::kCmdNop;
        const ULONG device = static_cast<ULONG>(reinterpret_cast<ULONG_PTR>(batch)) +
                             static_cast<ULONG>(ppdev_->lCommandDelta);
        kvxdisp::RingQueueBuffer(ppdev_, device, 6, 6);
    }

    USHORT Pixel(LONG x, LONG y) {
        USHORT v;
        std::memcpy(&v, Board().Vram() + y * ppdev_->lDelta + x * 2, 2);
        return v;
    }

    PDEV* ppdev_ = nullptr;
    std::unique_lock<std::recursive_mutex> lock_;
};

TEST_P(RingTest, FullRingMergesQueuedBlitsIntoOneBatch) {
    kvx::MiniportSharedBlock* s = Shared();
    Board().SetPolicy(board::ExecPolicy::Stalled);
    // Seven entries fill the 2D ring (issued - completed + 2 > 14 from then on).
    for (int i = 0; i < 7; ++i)
        QueueNops(2);
    ASSERT_EQ(s->ul2DIssued - s->ul2DCompleted.Load(), 14u);
    const ULONG issuedFull = s->ul2DIssued;
    Probe().ClearAccessLog();

    const RECTL rects[3] = {{0, 0, 10, 10}, {20, 0, 30, 10}, {40, 0, 50, 10}};
    ULONG* first = reinterpret_cast<ULONG*>(static_cast<ULONG_PTR>(s->pjCmdWrite));
    for (int i = 0; i < 3; ++i)
        QueueFill(rects[i], 0x1234 + i);
    EXPECT_EQ(s->ul2DIssued, issuedFull) << "nothing is issued while the ring is full";
    EXPECT_TRUE(WritesTo(Probe(), kvx::kReg2DRingSlot).empty());
    EXPECT_EQ(s->cdwBatch, 36u);
    EXPECT_EQ(s->ulBatchDevice, static_cast<ULONG>(reinterpret_cast<ULONG_PTR>(first)) +
                                    static_cast<ULONG>(ppdev_->lCommandDelta));
    EXPECT_TRUE(Board().BatchSignalRaised()) << "the batch-pending signal is raised";
    // Raised once, when the batch opened: blits that join it leave the registers alone.
    EXPECT_EQ(WritesTo(Probe(), kvx::kRegInterruptEnable).size(), 1u);
    EXPECT_EQ(WritesTo(Probe(), kvx::kRegInterruptMask).size(), 1u);

    // The kick waits for room and issues the open batch with one entry and one fence.
    Board().SetPolicy(board::ExecPolicy::EntriesPerPause, 1);
    kvxdisp::RingKick(ppdev_);
    EXPECT_FALSE(Board().BatchSignalRaised());
    EXPECT_EQ(s->ul2DIssued, issuedFull + 2);
    EXPECT_EQ(s->ulBatchDevice, 0u);
    const ULONG* fence = first + 36;
    EXPECT_EQ(fence[0], kvx::kCmdStoreDword);
    EXPECT_EQ(fence[1], s->ul2DFenceAddress);
    EXPECT_EQ(fence[2], issuedFull + 2);
    const auto headers = WritesTo(Probe(), kvx::kReg2DRingSlot);
    ASSERT_EQ(headers.size(), 1u) << "one ring entry for the three blits";
    if (Mode1()) {
        // 36 dwords + fence and padding (6) = 21 qwords; the output stream is one shorter.
        const auto bus = WritesTo(Probe(), kvx::kRegBus2DFifo);
        ASSERT_EQ(bus.size(), 1u);
        EXPECT_EQ(bus[0], 0xB0000014u) << Hex(bus[0]);
        EXPECT_EQ(headers[0], 0x80020013u) << Hex(headers[0]);
    } else {
        // 36 dwords + the 4-dword fence = 20 qwords.
        EXPECT_EQ(headers[0], 0x80020013u) << Hex(headers[0]);
    }

    Board().RunUntilIdle();
    EXPECT_EQ(s->ul2DCompleted.Load(), s->ul2DIssued);
    EXPECT_TRUE(Board().StreamErrors().empty());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Pixel(rects[i].left + 5, 5), 0x1234 + i) << "blit " << i;
}

TEST_P(RingTest, LoneFourDwordPacketEntries) {
    QueueNops(4);
    const auto chip = WritesTo(Probe(), kvx::kReg2DRingSlot);
    ASSERT_EQ(chip.size(), 1u);
    EXPECT_EQ(chip[0], 0x80020003u) << Hex(chip[0]);
    const auto bus = WritesTo(Probe(), kvx::kRegBus2DFifo);
    if (Mode1()) {
        ASSERT_EQ(bus.size(), 1u);
        EXPECT_EQ(bus[0], 0xB0000004u) << Hex(bus[0]);
        EXPECT_EQ(WritesTo(Probe(), kvx::kReg2DRingSlot + 4)[0], ppdev_->ul2DOutputAddress);
    } else {
        EXPECT_TRUE(bus.empty());
    }
    EXPECT_EQ(Shared()->ul2DCompleted.Load(), Shared()->ul2DIssued);
    EXPECT_TRUE(Board().StreamErrors().empty());
}

TEST_P(RingTest, ReservationNearTheEndDrainsAndWraps) {
    kvx::MiniportSharedBlock* s = Shared();
    // {bytes left before pjCmdEnd, wraps}: a reservation of 4 dwords wraps when it would end
    // within 32 bytes of the end (16 + 32 >= room).
    const struct {
        ULONG room;
        bool wraps;
    } cases[] = {{52, false}, {48, true}, {40, true}};
    for (const auto& c : cases) {
        kvxdisp::DrainAndWaitIdle(ppdev_);
        // Leave work outstanding: a wrap must wait for it.
        Board().SetPolicy(board::ExecPolicy::Stalled);
        QueueNops(2);
        s->pjCmdWrite = s->pjCmdEnd - c.room;
        const ULONG before = s->pjCmdWrite;
        Board().SetPolicy(board::ExecPolicy::EntriesPerPause, 1);
        ULONG* p = kvxdisp::RingReserve(ppdev_, 4);
        const ULONG got = static_cast<ULONG>(reinterpret_cast<ULONG_PTR>(p));
        if (c.wraps) {
            EXPECT_EQ(got, s->pjCmdStart) << "room " << c.room;
            EXPECT_EQ(s->ul2DCompleted.Load(), s->ul2DIssued) << "the ring drained before the wrap";
        } else {
            EXPECT_EQ(got, before) << "room " << c.room;
        }
        kvxdisp::RingRewind(ppdev_, p);
        Board().RunUntilIdle();
    }
    EXPECT_TRUE(Board().StreamErrors().empty());
}

TEST_P(RingTest, CountersRestartAbove0x80000000AndDrawingGoesOn) {
    kvx::MiniportSharedBlock* s = Shared();
    // A DrvSynchronize records a small count; then the counters are far along.
    QueueFill({0, 0, 8, 8}, 0x1111);
    kvxdisp::DrvSynchronize(Device().dhpdev(), nullptr);
    const ULONG recorded = s->ul2DIssued;
    ASSERT_LT(recorded, 0x100u);
    s->ul2DIssued = 0x7FFFFFFE;
    s->ul2DCompleted.Store(0x7FFFFFFE);
    // A host-data fence from before the restart.
    ppdev_->ulHostDataFence = 0x7FFFFFFE;

    // Two fills take the count past 0x80000000: the ring drains and restarts at 0.
    QueueFill({0, 0, 8, 8}, 0x2222);
    EXPECT_EQ(s->ul2DIssued, 0x80000000u);
    QueueFill({8, 0, 16, 8}, 0x3333);
    EXPECT_EQ(s->ul2DIssued, 0u);
    EXPECT_EQ(s->ul2DCompleted.Load(), 0u);
    EXPECT_EQ(ppdev_->ulHostDataFence, 0u) << "the old fence counts as completed";

    // Drawing goes on; the host-data buffer can wrap without waiting for the old fence.
    ppdev_->pjHostDataCursor = ppdev_->pjHostData + kvxdisp::HostDataBytes(ppdev_) - 8;
    EXPECT_TRUE(kvxdisp::HostDataReserve(ppdev_, 64));
    EXPECT_EQ(ppdev_->pjHostDataCursor, ppdev_->pjHostData);

    // Issue work until the count reaches the one recorded before the restart, and leave the
    // last fill pending: DrvSynchronize must still wait for it.
    while (s->ul2DIssued + 2 < recorded)
        QueueFill({16, 0, 24, 8}, 0x4444);
    Board().SetPolicy(board::ExecPolicy::Stalled);
    QueueFill({24, 0, 32, 8}, 0x5555);
    ASSERT_EQ(s->ul2DIssued, recorded);
    Board().SetPolicy(board::ExecPolicy::EntriesPerPause, 1);
    kvxdisp::DrvSynchronize(Device().dhpdev(), nullptr);
    EXPECT_EQ(Board().Pending(board::kRing2D), 0u);
    EXPECT_EQ(Pixel(25, 1), 0x5555);
    EXPECT_EQ(Pixel(1, 1), 0x2222);
    EXPECT_EQ(Pixel(9, 1), 0x3333);
    EXPECT_TRUE(Board().StreamErrors().empty());
}

TEST_P(RingTest, HostDataReserveRefusesWhatDoesNotFit) {
    const ULONG size = kvxdisp::HostDataBytes(ppdev_);
    // {bytes, accepted}: up to the whole buffer fits (rounded up to 8); above it, and near 4 GB
    // where rounding up to 8 would wrap to 0, the request is refused.
    const struct {
        ULONG bytes;
        bool accepted;
    } cases[] = {{size, true},        {size - 7, true},    {size + 1, false},
                 {0xFFFFFFF9, false}, {0xFFFFFFFF, false}, {8, true}};
    for (const auto& c : cases) {
        ppdev_->pjHostDataCursor = ppdev_->pjHostData + 16;
        const BOOL ok = kvxdisp::HostDataReserve(ppdev_, c.bytes);
        EXPECT_EQ(ok != FALSE, c.accepted) << Hex(c.bytes) << " bytes";
        const BYTE* expected =
            c.accepted && c.bytes > size - 16 ? ppdev_->pjHostData : ppdev_->pjHostData + 16;
        EXPECT_EQ(ppdev_->pjHostDataCursor, expected)
            << Hex(c.bytes) << " bytes: the cursor restarts only when the request fits after it";
    }
}

TEST_P(RingTest, RestartsClearTheFlipCount) {
    kvx::MiniportSharedBlock* s = Shared();
    // A flip recorded a count of either ring; after either ring's counters restart it has
    // completed (the other ring is drained as well) and must not be compared with new counts.
    for (const bool restart2D : {true, false}) {
        kvxdisp::DrainAndWaitIdle(ppdev_);
        ppdev_->flipRingCount = 0x7FFFFFF8;
        if (restart2D) {
            s->ul2DIssued = 0x80000000;
            s->ul2DCompleted.Store(0x80000000);
            QueueFill({0, 0, 4, 4}, 0x0707);
            EXPECT_EQ(s->ul2DIssued, 0u);
        } else {
            s->ul3DIssued = 0x80000000;
            s->ul3DCompleted.Store(0x80000000);
            Queue3DFenceBatch(0x80000002);
            EXPECT_EQ(s->ul3DIssued, 0u);
        }
        EXPECT_EQ(ppdev_->flipRingCount, 0u) << (restart2D ? "2D" : "3D") << " restart";
        EXPECT_EQ(s->ul2DCompleted.Load(), s->ul2DIssued);
        EXPECT_EQ(s->ul3DCompleted.Load(), s->ul3DIssued);
    }
    EXPECT_TRUE(Board().StreamErrors().empty());
}

TEST_P(RingTest, ThreeDRestartClearsTheWaitCount) {
    kvx::MiniportSharedBlock* s = Shared();
    s->ul3DIssued = 0x80000000;
    s->ul3DCompleted.Store(0x80000000);
    // 2D work must wait for the 3D batch issued next (the count it will have).
    s->ul3DWaitCount = 0x80000002;

    Queue3DFenceBatch(0x80000002);
    EXPECT_EQ(s->ul3DIssued, 0u);
    EXPECT_EQ(s->ul3DCompleted.Load(), 0u);
    EXPECT_EQ(s->ul3DWaitCount, 0u) << "a wait count from before the restart is completed";

    // 2D drawing is not held back by the old wait count.
    QueueFill({0, 0, 4, 4}, 0x0F0F);
    EXPECT_EQ(s->ul2DCompleted.Load(), s->ul2DIssued);
    EXPECT_EQ(Pixel(1, 1), 0x0F0F);
    EXPECT_TRUE(Board().StreamErrors().empty());
}

TEST_P(RingTest, SynchronizeWithNothingIssuedTouchesNothing) {
    QueueFill({0, 0, 4, 4}, 0x0101);
    kvxdisp::DrvSynchronize(Device().dhpdev(), nullptr);
    Probe().ClearAccessLog();
    const ULONG write = Shared()->pjCmdWrite;
    kvxdisp::DrvSynchronize(Device().dhpdev(), nullptr);
    EXPECT_TRUE(Probe().AccessLog().empty()) << Probe().AccessLog().size() << " accesses";
    EXPECT_EQ(Shared()->pjCmdWrite, write);

    // After new work it synchronises again: the flush and sync words go out and the engine is
    // asked whether it is idle.
    QueueFill({0, 0, 4, 4}, 0x0202);
    Probe().ClearAccessLog();
    kvxdisp::DrvSynchronize(Device().dhpdev(), nullptr);
    EXPECT_FALSE(Probe().AccessLog().empty());
    EXPECT_EQ(Shared()->ul2DCompleted.Load(), Shared()->ul2DIssued);
}

TEST_P(RingTest, ParkedEntryGoesToTheRingFirst) {
    kvx::MiniportSharedBlock* s = Shared();
    // Another driver's batch: two NOPs in the command buffer, parked in the block.
    ULONG* parked = kvxdisp::RingReserve(ppdev_, 2);
    parked[0] = kvx::kCmdNop;
    parked[1] = kvx::kCmdNop;
    const ULONG device = static_cast<ULONG>(reinterpret_cast<ULONG_PTR>(parked)) +
                         static_cast<ULONG>(ppdev_->lCommandDelta);
    s->ParkedEntry.ulAddress = device;
    s->ParkedEntry.ulHeader = kvx::kRingEntryChip; // one qword
    const ULONG issued = s->ul2DIssued;
    QueueNops(2);
    const auto headers = WritesTo(Probe(), kvx::kReg2DRingSlot);
    const auto addresses = WritesTo(Probe(), kvx::kReg2DRingSlot + 4);
    ASSERT_EQ(headers.size(), 2u);
    EXPECT_EQ(headers[0], kvx::kRingEntryChip);
    EXPECT_EQ(addresses[0], device);
    EXPECT_EQ(s->ParkedEntry.ulHeader, 0u);
    EXPECT_EQ(s->ul2DIssued, issued + 2) << "the parked entry does not count as ours";
    EXPECT_EQ(s->usFifoLock, 0) << "the FIFO lock bit is released";
    EXPECT_TRUE(Board().StreamErrors().empty());
}

TEST_P(RingTest, ReservationsAboveTheDocumentedMaximumAreRefused) {
    const ULONG write = Shared()->pjCmdWrite;
    EXPECT_EQ(kvxdisp::RingReserve(ppdev_, kvxdisp::kMaxRingReserveDwords + 1), nullptr);
    EXPECT_EQ(Shared()->pjCmdWrite, write) << "nothing reserved";
    ULONG* p = kvxdisp::RingReserve(ppdev_, kvxdisp::kMaxRingReserveDwords);
    ASSERT_NE(p, nullptr);
    kvxdisp::RingRewind(ppdev_, p);
    EXPECT_EQ(Shared()->pjCmdWrite, write);
}

// The capture driver writes its entries to the same ring slot and FIFO under the FIFO lock bit.
// While it holds the bit, the display driver's next entry waits for it, and goes out once the
// bit is released.
TEST_P(RingTest, EntriesWaitWhileAnotherPartyHoldsTheFifoLock) {
    kvx::MiniportSharedBlock* s = Shared();
    Board().SetPolicy(board::ExecPolicy::Thread);
    const ULONG issued = s->ul2DIssued;
    __atomic_fetch_or(&s->usFifoLock, kvx::kSpinLockBit, __ATOMIC_ACQUIRE);
    lock_.unlock(); // the drawing thread holds the device lock itself
    std::atomic<bool> done{false};
    std::thread drawer([&] {
        auto lock = Device().Lock();
        QueueFill({0, 0, 4, 4}, 0x1357);
        done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(done.load()) << "the entry went out while another party held the FIFO lock";
    EXPECT_EQ(s->ul2DIssued, issued);
    __atomic_fetch_and(&s->usFifoLock, static_cast<USHORT>(~kvx::kSpinLockBit), __ATOMIC_RELEASE);
    drawer.join();
    lock_.lock();
    EXPECT_TRUE(done.load());
    kvxdisp::DrainAndWaitIdle(ppdev_);
    EXPECT_EQ(s->ul2DIssued, issued + 2);
    EXPECT_EQ(Pixel(1, 1), 0x1357);
    EXPECT_EQ(s->usFifoLock, 0);
    Board().SetPolicy(board::ExecPolicy::Immediate);
    EXPECT_TRUE(Board().StreamErrors().empty());
}

INSTANTIATE_TEST_SUITE_P(DmaModes, RingTest, ::testing::Values(0u, 1u),
                         [](const auto& info) { return "Mode" + std::to_string(info.param); });

} // namespace
