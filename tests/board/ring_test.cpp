// The command processor through the ring slots, the bus-interface FIFOs and device memory:
// fences, the synchronisation words, refused batches, DMA mode 1 streams, execution policies and
// the engine-busy bit.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <thread>

#include "board_harness.h"

namespace {

using board::Board;
using board::BoardConfig;
using board::ExecPolicy;
using board::kRing2D;
using board::kRing3D;
using boardtest::ChipHeader;
using boardtest::Commit;
using boardtest::Fence;
using boardtest::PutBatch;
using boardtest::SharedField;
using kvx::MiniportSharedBlock;

// Byte offsets of the two completion counters in the shared block. SharedField turns them into the
// device addresses that a fence stores to.
constexpr std::uint32_t k2DCompleted = offsetof(MiniportSharedBlock, ul2DCompleted);
constexpr std::uint32_t k3DCompleted = offsetof(MiniportSharedBlock, ul3DCompleted);

// Queues one 2D batch whose fence stores `value` into ul2DCompleted.
void QueueFence2D(Board& b, std::uint32_t vramOffset, std::uint32_t value) {
    std::uint32_t dwords = 0;
    const std::uint32_t at =
        PutBatch(b, vramOffset, Fence(SharedField(b, k2DCompleted), value), &dwords);
    // Under the immediate policy the batch runs inside this call. Under the others it may wait in
    // video memory, so batches pending together need offsets that don't overlap.
    Commit(b, kvx::kReg2DRingSlot, ChipHeader(dwords), at);
}

// The board is built with its default policy, which runs an entry at its commit, so the counters
// can be read straight afterwards without a pause.
TEST(BoardRing, FenceWritesTheCompletedCounterOnBothRings) {
    Board b;
    QueueFence2D(b, 0x100000, 2);
    EXPECT_EQ(b.Shared()->ul2DCompleted.Load(), 2u);

    std::uint32_t dwords = 0;
    const std::uint32_t at =
        PutBatch(b, 0x100100, Fence(SharedField(b, k3DCompleted), 0x42), &dwords);
    Commit(b, kvx::kReg3DRingSlot, ChipHeader(dwords), at);
    EXPECT_EQ(b.Shared()->ul3DCompleted.Load(), 0x42u);
    // Entries are counted per ring, so a fence run on the wrong ring would show here even with the
    // right counter value.
    EXPECT_EQ(b.EntriesExecuted(kRing2D), 1u);
    EXPECT_EQ(b.EntriesExecuted(kRing3D), 1u);
    EXPECT_TRUE(b.StreamErrors().empty());
}

TEST(BoardRing, FenceIntoVideoAndAgpMemory) {
    Board b;
    // A fence may name any committed device memory, e.g. an AGP page.
    kvx::MiniportRequestIn in{};
    kvx::MiniportRequestOut out{};
    in.ulWord[3] = 1;
    ASSERT_EQ(boardtest::Ioctl(b, kvx::IOCTL_KVX_AGP_RESERVE, &in, sizeof in, &out, sizeof out),
              0u);
    // The reserve call returns the CPU address of the range, and the commit call below takes that
    // same address. Until the commit the range can't be the target of a fence.
    const std::uint32_t cpu = out.ulWord[0];
    in = {};
    in.ulWord[0] = cpu;
    in.ulWord[3] = 1;
    ASSERT_EQ(boardtest::Ioctl(b, kvx::IOCTL_KVX_AGP_COMMIT, &in, sizeof in, &out, sizeof out), 0u);
    // The command stream holds device addresses, so the CPU address must be converted before it
    // goes into a fence.
    const std::uint32_t device = b.Memory().DeviceAddressOf(reinterpret_cast<void*>(cpu));

    std::uint32_t dwords = 0;
    // Two fences share one batch: the first goes to the AGP page, the second to video memory,
    // whose device addresses start at 0 and so equal offsets into Vram().
    std::vector<std::uint32_t> words = Fence(device + 8, 0xCAFEF00D);
    const auto more = Fence(0x2000, 0x12345678);
    words.insert(words.end(), more.begin(), more.end());
    const std::uint32_t at = PutBatch(b, 0x100000, words, &dwords);
    Commit(b, kvx::kReg2DRingSlot, ChipHeader(dwords), at);
    std::uint32_t agpValue = 0, vramValue = 0;
    // Reads through the CPU address with the same 8-byte displacement that the fence applied to
    // the device address, which shows both name the same page.
    std::memcpy(&agpValue, reinterpret_cast<void*>(cpu + 8), 4);
    std::memcpy(&vramValue, b.Vram() + 0x2000, 4);
    EXPECT_EQ(agpValue, 0xCAFEF00Du);
    EXPECT_EQ(vramValue, 0x12345678u);
}

// The store takes three words (command, address, value), so the value 6 arrives only if the four
// words before it were each stepped over as one word. The last NOP makes the count even, 8 dwords.
TEST(BoardRing, SynchronisationWordsRunAndTheBatchContinues) {
    Board b;
    std::uint32_t dwords = 0;
    const std::uint32_t at =
        PutBatch(b, 0x100000,
                 {kvx::kCmdFlush, kvx::kCmdNop, kvx::kCmdSync, kvx::kCmdNop, kvx::kCmdStoreDword,
                  SharedField(b, k2DCompleted), 6, kvx::kCmdNop},
                 &dwords);
    Commit(b, kvx::kReg2DRingSlot, ChipHeader(dwords), at);
    EXPECT_EQ(b.Shared()->ul2DCompleted.Load(), 6u);
    EXPECT_TRUE(b.StreamErrors().empty());
}

TEST(BoardRing, UnknownWordStopsItsBatchAndTheNextEntryStillRuns) {
    Board b;
    std::uint32_t dwords = 0;
    // The NOP comes first so that the unknown word lies at byte offset 4, which proves that the
    // reported offset points at the refused word and not at the start of the batch.
    std::vector<std::uint32_t> words = {kvx::kCmdNop, 0x12340000};
    const auto fence = Fence(SharedField(b, k2DCompleted), 2);
    words.insert(words.end(), fence.begin(), fence.end());
    const std::uint32_t bad = PutBatch(b, 0x100000, words, &dwords);
    Commit(b, kvx::kReg2DRingSlot, ChipHeader(dwords), bad);
    EXPECT_EQ(b.Shared()->ul2DCompleted.Load(), 0u)
        << "the words after the unknown one must not run";

    const auto errors = b.StreamErrors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].ring, kRing2D);
    EXPECT_EQ(errors[0].entryAddress, bad);
    EXPECT_EQ(errors[0].offset, 4u);
    EXPECT_EQ(errors[0].word, 0x12340000u) << std::hex << errors[0].word;

    QueueFence2D(b, 0x100100, 4);
    EXPECT_EQ(b.Shared()->ul2DCompleted.Load(), 4u);
    // The good entry adds no error, and the executed count below is 2 because the stopped entry
    // counts too.
    EXPECT_EQ(b.StreamErrors().size(), 1u);
    EXPECT_EQ(b.EntriesExecuted(kRing2D), 2u);
}

// The details of the first 4096 errors are kept; every later one is still counted, so a test or
// the watchdog's report never reads a flood of errors as a few.
TEST(BoardRing, EveryStreamErrorIsCountedBeyondThoseKept) {
    Board b;
    std::uint32_t dwords = 0;
    // The batch is written once and committed 5000 times. Running it leaves its words in video
    // memory, so each commit meets the unknown first word again and adds one error.
    const std::uint32_t bad = PutBatch(b, 0x100000, {0x12340000, kvx::kCmdNop}, &dwords);
    constexpr std::uint32_t kErrors = 5000;
    for (std::uint32_t i = 0; i < kErrors; ++i)
        Commit(b, kvx::kReg2DRingSlot, ChipHeader(dwords), bad);
    EXPECT_EQ(b.StreamErrors().size(), 4096u);
    EXPECT_EQ(b.StreamErrorCount(), kErrors);
    // Must reset the count as well as the kept list; the two already differ here, 5000 against
    // 4096.
    b.ClearStreamErrors();
    EXPECT_EQ(b.StreamErrorCount(), 0u);
    EXPECT_TRUE(b.StreamErrors().empty());
}

// Entries the command processor must refuse without touching memory. Each is followed by a good
// entry that must still run.
struct BadEntryCase {
    const char* name;
    // The upper bits give the kind of entry and the low 16 bits the length in qwords minus one, so
    // a low half of 1 means 16 bytes.
    std::uint32_t header;
    std::uint32_t address;
};

TEST(BoardRing, RefusedEntriesRecordAnErrorAndNeverCrash) {
    Board b;
    const std::uint32_t vram = b.VramBytes();
    // Lengths matter here: the batch at vram - 8 is 2 qwords, so its second one lies past the end.
    // The last case is 0x10000 qwords, 0x80000 bytes, from 0xFFFF0000. In 32 bits its end would
    // wrap to 0x70000, inside video memory, so the range check must not be done on a wrapped sum.
    const BadEntryCase cases[] = {
        {"not a chip header", 0x80030001, 0x1000},
        {"bus header on the chip ring", kvx::kRingEntryBus | 1, 0x1000},
        {"batch past the end of video memory", kvx::kRingEntryChip | 1, vram - 8},
        {"batch in the hole after video memory", kvx::kRingEntryChip, vram + 0x1000},
        {"uncommitted AGP aperture", kvx::kRingEntryChip, board::kAgpDevice},
        {"unmapped top of the address space", kvx::kRingEntryChip | 0xFFFF, 0xFFFFFFF8},
        {"unaligned address", kvx::kRingEntryChip, 0x1002},
        {"huge batch wrapping the address space", kvx::kRingEntryChip | 0xFFFF, 0xFFFF0000},
    };
    // The counter keeps its value from case to case, so the good entry stores a new number each
    // time. A repeated number would hide a fence that did not run.
    std::uint32_t value = 0;
    for (const BadEntryCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts the list afresh, so the size of 1 below belongs to this case alone.
        b.ClearStreamErrors();
        Commit(b, kvx::kReg2DRingSlot, c.header, c.address);
        const auto errors = b.StreamErrors();
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].ring, kRing2D);
        value += 2;
        QueueFence2D(b, 0x100000, value);
        EXPECT_EQ(b.Shared()->ul2DCompleted.Load(), value);
    }
}

// One batch whose entry is well formed but which holds a packet that can't be carried out. The
// refusal therefore comes while the batch runs, not when its address is checked.
struct BadPacketCase {
    const char* name;
    std::vector<std::uint32_t> words; // padded to an even count
    std::uint32_t offset;             // byte offset of the refused word
};

TEST(BoardRing, PacketsAreCheckedAgainstTheBatchAndTheApertures) {
    Board b;
    // The offset is that of the packet's command word, even when an operand is at fault: the
    // cut-off store is reported at 4, where the command lies. The store at VramBytes() - 2 begins
    // in video memory, but its four bytes would end 2 past it. No AGP page is committed on this
    // board.
    const BadPacketCase cases[] = {
        {"store-dword cut off by the batch end", {kvx::kCmdNop, kvx::kCmdStoreDword}, 4},
        {"store-dword into unmapped space", {kvx::kCmdStoreDword, 0xD0000000, 1, kvx::kCmdNop}, 0},
        {"store-dword straddling the end of video memory",
         {kvx::kCmdStoreDword, b.VramBytes() - 2, 1, kvx::kCmdNop},
         0},
        {"store-dword into an uncommitted AGP page",
         {kvx::kCmdStoreDword, board::kAgpDevice + 0x1000, 1, kvx::kCmdNop},
         0},
    };
    for (const BadPacketCase& c : cases) {
        SCOPED_TRACE(c.name);
        b.ClearStreamErrors();
        std::uint32_t dwords = 0;
        const std::uint32_t at = PutBatch(b, 0x100000, c.words, &dwords);
        Commit(b, kvx::kReg2DRingSlot, ChipHeader(dwords), at);
        const auto errors = b.StreamErrors();
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].offset, c.offset);
        EXPECT_EQ(errors[0].entryAddress, at);
    }
}

TEST(BoardRing, NarrowWritesToASlotCommitNothing) {
    Board b;
    std::uint32_t dwords = 0;
    const std::uint32_t at = PutBatch(b, 0x100000, Fence(SharedField(b, k2DCompleted), 2), &dwords);
    // Only the header half of the slot is written at full width. An entry is committed by the
    // 32-bit write of the address half, so the 16-bit write below must not start the batch.
    boardtest::WriteReg(b, kvx::kReg2DRingSlot, ChipHeader(dwords));
    WRITE_REGISTER_USHORT(
        reinterpret_cast<volatile USHORT*>(b.RegisterBlock() + kvx::kReg2DRingSlot + 4),
        static_cast<USHORT>(at));
    EXPECT_EQ(b.EntriesExecuted(kRing2D), 0u);
    EXPECT_EQ(b.Shared()->ul2DCompleted.Load(), 0u);
}

// ---- DMA mode 1 ------------------------------------------------------------------------------

class BoardBusInterface : public ::testing::Test {
protected:
    // The DMA mode has to be in the configuration when the board is built. Config is static
    // because it is called before this object's members exist.
    BoardBusInterface() : b_(Config()) {}
    static BoardConfig Config() {
        BoardConfig c;
        c.dmaMode = 1;
        return c;
    }
    // Writes a batch into bus memory at `offset` and announces it to the FIFO of `ring`.
    std::uint32_t Announce(int ring, std::uint32_t offset,
                           const std::vector<std::uint32_t>& words) {
        const MiniportSharedBlock* s = b_.Shared();
        // The words go in through the CPU pointer, while the FIFO entry names the same bytes by
        // device address. There is no bounds check: offset plus batch must stay inside bus memory,
        // and batches still waiting must not overlap.
        std::memcpy(reinterpret_cast<std::uint8_t*>(s->pjBusMem) + offset, words.data(),
                    words.size() * 4);
        const std::uint32_t fifo = ring == kRing2D ? s->pulBus2DFifo : s->pulBus3DFifo;
        // The shared block gives the FIFO as a CPU address, but Commit wants an offset into the
        // register block, so the block's base is subtracted.
        const std::uint32_t fifoOffset =
            fifo - static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(b_.RegisterBlock()));
        // The length is in qwords minus one: 6 words give 2. The batch must hold an even, nonzero
        // number of words, since an empty one would wrap to a huge length.
        Commit(b_, fifoOffset,
               kvx::kRingEntryBus | static_cast<std::uint32_t>(words.size() / 2 - 1),
               s->ulBusMemDevice + offset);
        return s->ulBusMemDevice + offset;
    }
    Board b_;
};

TEST_F(BoardBusInterface, SharedBlockDescribesTheBusMemory) {
    const MiniportSharedBlock* s = b_.Shared();
    EXPECT_EQ(s->ulDmaMode, 1u);
    EXPECT_EQ(s->ulBusMemDevice, board::kBusMemDevice);
    // 8 << 20 is 8 MB, the size the driver is told. The command buffer and the output areas
    // checked below lie outside it.
    EXPECT_EQ(s->cjBusMem, 8u << 20);
    // The 2D command buffer lies behind the reported size, so the host-data buffer (the first
    // 2 MB) and the driver's heap (2 MB to cjBusMem) can never overlap it.
    EXPECT_GE(s->pjBus2DBuffer, s->pjBusMem + s->cjBusMem);
    // A non-null result means the whole command span plus 32 bytes is one valid device range, not
    // merely its first byte.
    EXPECT_NE(b_.Memory().Translate(
                  b_.Memory().DeviceAddressOf(reinterpret_cast<void*>(s->pjBus2DBuffer)),
                  kvx::kCmdBufferSpanMode1 + 32),
              nullptr);
    // The FIFOs are inside the register block, where the HAL's accessors reach the board.
    const auto block =
        static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(b_.RegisterBlock()));
    EXPECT_EQ(s->pulBus2DFifo, block + kvx::kRegBus2DFifo);
    EXPECT_EQ(s->pulBus3DFifo, block + kvx::kRegBus3DFifo);
    // The output addresses are device addresses beyond the reported bus memory. They must differ
    // per ring, because a chip entry names its stream by this address.
    EXPECT_GE(s->ulBus2DOutput, board::kBusMemDevice + s->cjBusMem);
    EXPECT_NE(s->ulBus2DOutput, s->ulBus3DOutput);
}

TEST_F(BoardBusInterface, FifoEntryThenChipEntryRunsTheStreamWithoutThePad) {
    const MiniportSharedBlock* s = b_.Shared();
    // A lone 4-dword packet as the display driver issues it: packet, fence, two NOP pads.
    // The pad qword is dropped by the block; a "bad" word there must therefore never run.
    const std::vector<std::uint32_t> words = {kvx::kCmdFlush,
                                              kvx::kCmdNop,
                                              kvx::kCmdSync,
                                              kvx::kCmdNop,
                                              kvx::kCmdStoreDword,
                                              SharedField(b_, k2DCompleted),
                                              2,
                                              kvx::kCmdNop,
                                              0xDEAD0000,
                                              0xDEAD0001};
    // Ten words are 5 qwords. The block drops the last one, so the two 0xDEAD words are gone and 4
    // qwords remain for the chip entry to announce.
    Announce(kRing2D, 0x1000, words);
    EXPECT_EQ(b_.Shared()->ul2DCompleted.Load(), 0u) << "a FIFO entry alone runs nothing";
    // The chip entry counts the output stream: 4 qwords (0x80020003).
    Commit(b_, kvx::kReg2DRingSlot, kvx::kRingEntryChip | 3, s->ulBus2DOutput);
    EXPECT_EQ(b_.Shared()->ul2DCompleted.Load(), 2u);
    // Had the pad reached the processor, its first word would have been recorded here as an
    // unknown command.
    EXPECT_TRUE(b_.StreamErrors().empty());
}

TEST_F(BoardBusInterface, StreamLengthMustMatchOn2DAndMayBeShorterOn3D) {
    const MiniportSharedBlock* s = b_.Shared();
    const std::vector<std::uint32_t> fence2D = {
        kvx::kCmdStoreDword, SharedField(b_, k2DCompleted), 2, kvx::kCmdNop, kvx::kCmdNop,
        kvx::kCmdNop};
    Announce(kRing2D, 0x1000, fence2D);
    // Six words are 3 qwords, and 2 after the pad is dropped. A low half of 2 announces 3, so the
    // lengths differ and the 2D ring refuses the stream before its fence can run.
    Commit(b_, kvx::kReg2DRingSlot, kvx::kRingEntryChip | 2, s->ulBus2DOutput); // 3 != 2
    ASSERT_EQ(b_.StreamErrors().size(), 1u);
    EXPECT_EQ(b_.Shared()->ul2DCompleted.Load(), 0u);

    // The 3D chip entry announces more (the expansion allowance): what the stream holds runs.
    const std::vector<std::uint32_t> fence3D = {
        kvx::kCmdStoreDword, SharedField(b_, k3DCompleted), 2, kvx::kCmdNop, kvx::kCmdNop,
        kvx::kCmdNop};
    Announce(kRing3D, 0x2000, fence3D);
    // A low half of 7 announces 8 qwords while the stream holds 2. The 3D ring accepts this, and
    // the error count stays at 1.
    Commit(b_, kvx::kReg3DRingSlot, kvx::kRingEntryChip | 7, s->ulBus3DOutput);
    EXPECT_EQ(b_.Shared()->ul3DCompleted.Load(), 2u);
    EXPECT_EQ(b_.StreamErrors().size(), 1u);

    // A 3D stream longer than announced is refused.
    Announce(kRing3D, 0x3000, fence3D);
    // A low half of 0 announces 1 qword, fewer than the 2 in the stream.
    Commit(b_, kvx::kReg3DRingSlot, kvx::kRingEntryChip | 0, s->ulBus3DOutput);
    EXPECT_EQ(b_.StreamErrors().size(), 2u);
}

// Both streams are announced before either chip entry, and the two chip entries are identical.
// Only the order in the FIFO can decide which stream runs, so the counter must read 2 and then 4.
TEST_F(BoardBusInterface, StreamsAreConsumedOldestFirstPerRing) {
    const MiniportSharedBlock* s = b_.Shared();
    Announce(kRing2D, 0x1000,
             {kvx::kCmdStoreDword, SharedField(b_, k2DCompleted), 2, kvx::kCmdNop, kvx::kCmdNop,
              kvx::kCmdNop});
    Announce(kRing2D, 0x2000,
             {kvx::kCmdStoreDword, SharedField(b_, k2DCompleted), 4, kvx::kCmdNop, kvx::kCmdNop,
              kvx::kCmdNop});
    Commit(b_, kvx::kReg2DRingSlot, kvx::kRingEntryChip | 1, s->ulBus2DOutput);
    EXPECT_EQ(b_.Shared()->ul2DCompleted.Load(), 2u);
    Commit(b_, kvx::kReg2DRingSlot, kvx::kRingEntryChip | 1, s->ulBus2DOutput);
    EXPECT_EQ(b_.Shared()->ul2DCompleted.Load(), 4u);
}

// Errors are left to add up from 1 to 3, so each step proves one more refusal and no extra one.
TEST_F(BoardBusInterface, BadStreamsAreRefused) {
    const MiniportSharedBlock* s = b_.Shared();
    // No FIFO entry at all.
    Commit(b_, kvx::kReg2DRingSlot, kvx::kRingEntryChip | 1, s->ulBus2DOutput);
    EXPECT_EQ(b_.StreamErrors().size(), 1u);
    // A FIFO entry with a header of neither form.
    Commit(b_, kvx::kRegBus2DFifo, 0x90010000 | 2, s->ulBusMemDevice);
    Commit(b_, kvx::kReg2DRingSlot, kvx::kRingEntryChip | 1, s->ulBus2DOutput);
    EXPECT_EQ(b_.StreamErrors().size(), 2u);
    // A FIFO entry outside bus memory.
    Commit(b_, kvx::kRegBus2DFifo, kvx::kRingEntryBus | 2, 0x7FFF0000);
    Commit(b_, kvx::kReg2DRingSlot, kvx::kRingEntryChip | 1, s->ulBus2DOutput);
    EXPECT_EQ(b_.StreamErrors().size(), 3u);
    // The ring still works.
    Announce(kRing2D, 0x1000,
             {kvx::kCmdStoreDword, SharedField(b_, k2DCompleted), 2, kvx::kCmdNop, kvx::kCmdNop,
              kvx::kCmdNop});
    // Success here shows that the refused FIFO entries leave nothing queued ahead of the good
    // stream, since streams are taken oldest first.
    Commit(b_, kvx::kReg2DRingSlot, kvx::kRingEntryChip | 1, s->ulBus2DOutput);
    EXPECT_EQ(b_.Shared()->ul2DCompleted.Load(), 2u);
}

// A solid fill of 4 x 2 pixels at 32 bpp (ROP 0xF0, pattern kind solid, 4 bytes per pixel).
std::vector<std::uint32_t> SolidFill(std::uint32_t dest, std::uint32_t color) {
    // The bytes-per-pixel field holds the count minus one, so 3 stands for 4 bytes.
    const std::uint32_t control =
        0xF0 | kvx::kBlitPatternSolid | kvx::kBlitFormatPresent | 3u << kvx::kBlitFormatBppShift;
    // Twelve words in all. The pitch of 64 bytes sits in the upper half of the second word. The
    // last word holds the width in bytes and the rows: 4 pixels of 4 bytes give 16, with 2 rows
    // above bit 16.
    return {kvx::kCmdBlit, 64u << 16, color, 0, 0, control, 0, 0, dest, 0, 0, 16u | 2u << 16};
}

TEST(BoardRing, BlitPacketsRunThroughTheBlitterAndRefusedOnesStopTheBatch) {
    Board b;
    // The fence follows the fill in the same batch, so its value shows that the processor stepped
    // over exactly the packet's 12 words and went on.
    std::vector<std::uint32_t> words = SolidFill(0x10000, 0x00123456);
    const auto fence = Fence(SharedField(b, k2DCompleted), 2);
    words.insert(words.end(), fence.begin(), fence.end());
    std::uint32_t dwords = 0;
    const std::uint32_t at = PutBatch(b, 0x100000, words, &dwords);
    Commit(b, kvx::kReg2DRingSlot, ChipHeader(dwords), at);
    ASSERT_TRUE(b.StreamErrors().empty()) << b.StreamErrors()[0].text;
    EXPECT_EQ(b.Shared()->ul2DCompleted.Load(), 2u);
    // Checks 5 x 3 pixels for a 4 x 2 fill. The extra column and row must still be 0, which
    // catches a fill that is too wide or too tall.
    for (std::uint32_t y = 0; y < 3; ++y) {
        for (std::uint32_t x = 0; x < 5; ++x) {
            std::uint32_t pixel = 0;
            std::memcpy(&pixel, b.Vram() + 0x10000 + y * 64 + x * 4, 4);
            EXPECT_EQ(pixel, x < 4 && y < 2 ? 0x00123456u : 0u) << x << "," << y;
        }
    }

    // The same fill aimed outside video memory is refused by the blitter; its fence never runs.
    words = SolidFill(0x1F000000, 0x00FFFFFF);
    const auto fence4 = Fence(SharedField(b, k2DCompleted), 4);
    words.insert(words.end(), fence4.begin(), fence4.end());
    const std::uint32_t bad = PutBatch(b, 0x100100, words, &dwords);
    Commit(b, kvx::kReg2DRingSlot, ChipHeader(dwords), bad);
    const auto errors = b.StreamErrors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].word, kvx::kCmdBlit);
    // Offset 0 is the blit's command word, the first in the batch. The destination inside the
    // packet is at fault, but the packet is refused as a whole.
    EXPECT_EQ(errors[0].offset, 0u);
    EXPECT_NE(errors[0].text.find("blitter refused"), std::string::npos) << errors[0].text;
    // Still the value from the first batch. A 4 would mean that the words after the refused blit
    // had run.
    EXPECT_EQ(b.Shared()->ul2DCompleted.Load(), 2u);
    QueueFence2D(b, 0x100200, 6);
    EXPECT_EQ(b.Shared()->ul2DCompleted.Load(), 6u);
}

// The offset that takes streams in DMA mode 1 simply stores its value here. The shared block gives
// no FIFO address and the board stays idle, so nothing was queued.
TEST(BoardRing, FifoOffsetsAreOrdinaryRegistersInMode0) {
    Board b;
    Commit(b, kvx::kRegBus2DFifo, kvx::kRingEntryBus | 1, 0);
    EXPECT_EQ(b.Register(kvx::kRegBus2DFifo), kvx::kRingEntryBus | 1);
    EXPECT_EQ(b.Shared()->pulBus2DFifo, 0u);
    EXPECT_TRUE(b.Idle());
}

// ---- engines plugged into the command processor -------------------------------------------

// Video memory alone at device 0, for a command processor without a board.
class PlainMemory : public board::DeviceMemory {
public:
    std::uint8_t* Translate(std::uint32_t address, std::uint32_t bytes) override {
        // The sum is made in 64 bits because a 32-bit one could wrap: 0xFFFFFFFF plus 4 would
        // become 3 and pass. The null result tells the processor that the range is not memory.
        return std::uint64_t(address) + bytes <= vram.size() ? vram.data() + address : nullptr;
    }
    // The 64 KB are allocated once. Resizing the vector would invalidate pointers that Translate
    // has handed out.
    std::vector<std::uint8_t> vram = std::vector<std::uint8_t>(0x10000);
};

// Builds the processor on a bare bus and memory, so nothing runs entries by itself and Run has to
// drain the rings.
class CommandProcessorTest : public ::testing::Test {
protected:
    // Commits `words` (an even count) at device 0x100 to the 3D ring slot and runs them.
    void Run(const std::vector<std::uint32_t>& words) {
        std::memcpy(memory_.vram.data() + 0x100, words.data(), words.size() * 4);
        board::AddressDecoder& window = bus_[board::Space::Register];
        // Header first, address second, each as a 4-byte write. The address write commits the
        // entry, so the header must already be in place.
        window.Write(kvx::kReg3DRingSlot, ChipHeader(static_cast<std::uint32_t>(words.size())), 4);
        window.Write(kvx::kReg3DRingSlot + 4, 0x100, 4);
        // Goes on until ExecuteOne reports that nothing is left. The commit callback only counts
        // and runs no entry.
        while (rings_.ExecuteOne()) {
        }
    }

    // Declaration order matters from here to rings_: bus_ takes a pointer into registers_, and
    // rings_ is built from bus_ and memory_, so each must be constructed before the member that
    // uses it.
    std::vector<std::uint8_t> registers_ = std::vector<std::uint8_t>(kvx::kRegisterBlockBytes);
    board::Bus bus_{registers_.data(), kvx::kRegisterBlockBytes};
    PlainMemory memory_;
    int commits_ = 0;
    board::CommandProcessor rings_{bus_, memory_, [this] { ++commits_; }};
};

// An engine of its own claims a family of command words, as the 3D engine will.
TEST_F(CommandProcessorTest, AnEngineRunsTheWordsItClaims) {
    std::vector<std::uint32_t> seen;
    // The first two numbers are a mask and the value to match after it: 0x20000001 & 0xFF000000 is
    // 0x20000000, so the word is this engine's. The handler returns how many words it used, or 0
    // with a text to refuse.
    rings_.AddCommands({0xFF000000, 0x20000000,
                        [&](const std::uint32_t* words, std::uint32_t available,
                            std::string* error) -> std::uint32_t {
                            if (words[0] == 0x20BAD000) {
                                *error = "no such register";
                                return 0;
                            }
                            // In this test's format the low byte counts the words after the
                            // command: 0x20000001 is 2 words long and 0x20000000 is 1.
                            const std::uint32_t n = (words[0] & 0xFF) + 1;
                            // The handler must compare its length with what is left of the batch
                            // before it reads past the first word.
                            if (n > available) {
                                *error = "truncated";
                                return 0;
                            }
                            seen.insert(seen.end(), words, words + n);
                            return n;
                        },
                        "test engine"});
    // Eight words split between two owners: the engine takes 2, the processor's store 3, the
    // engine 1, and the NOPs fill the rest. The store goes to 0x40, below the batch at 0x100, so
    // it can't overwrite words still to be run.
    Run({0x20000001, 0x11, kvx::kCmdStoreDword, 0x40, 7, 0x20000000, kvx::kCmdNop, kvx::kCmdNop});
    EXPECT_EQ(seen, (std::vector<std::uint32_t>{0x20000001, 0x11, 0x20000000}));
    EXPECT_EQ(memory_.vram[0x40], 7) << "the processor's own words still run between";
    // Two slot writes made the entry, but the callback came once, for the completed commit.
    EXPECT_EQ(commits_, 1);
    EXPECT_TRUE(rings_.Errors().empty());

    // The first batch falls under the engine's mask and is refused by its handler. The second,
    // 0x30000000, doesn't match and finds no owner, hence the two different texts.
    Run({0x20BAD000, kvx::kCmdNop});
    Run({0x30000000, kvx::kCmdNop});
    ASSERT_EQ(rings_.Errors().size(), 2u);
    EXPECT_EQ(rings_.Errors()[0].text, "test engine refused the command: no such register");
    EXPECT_EQ(rings_.Errors()[1].text, "unknown command word 0x30000000");
}

TEST(CommandProcessorDeathTest, CommandSetsMayNotOverlap) {
    // The thread-safe style runs the death statement in a freshly started process, so threads of
    // the parent can't disturb it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Builds a new processor on each attempt, since the conflict must come from this registration
    // alone. The handler may be null because the process is expected to end before any command
    // runs.
    auto attempt = [](std::uint32_t mask, std::uint32_t match) {
        std::vector<std::uint8_t> registers(kvx::kRegisterBlockBytes);
        board::Bus bus(registers.data(), kvx::kRegisterBlockBytes);
        PlainMemory memory;
        board::CommandProcessor rings(bus, memory, nullptr);
        // The blitter claims its words while it is constructed, so it must come before the late
        // registration for the message to name the two in this order.
        board::Blitter blitter(memory, rings);
        rings.AddCommands({mask, match, nullptr, "late engine"});
    };
    EXPECT_DEATH(attempt(0xFFFF0000, 0x60020000), "\"late engine\" and \"blitter\" overlap");
    // A mask of 0xF0000000 takes in everything from 0xA0000000 to 0xAFFFFFFF, and so also the
    // processor's own word 0xA0000000.
    EXPECT_DEATH(attempt(0xF0000000, 0xA0000000), "claims the processor's word 0xA0000000");
}

// ---- policies --------------------------------------------------------------------------------

TEST(BoardPolicy, EntriesPerPauseRunsNothingAtCommitAndNPerPause) {
    BoardConfig config;
    config.policy = ExecPolicy::EntriesPerPause;
    config.entriesPerPause = 2;
    Board b(config);
    // Three batches wait together, so they lie 0x100 apart. Their fences store 2, 4 and 6, which
    // makes the counter show how many have run.
    for (std::uint32_t i = 1; i <= 3; ++i)
        QueueFence2D(b, 0x100000 + i * 0x100, 2 * i);
    EXPECT_EQ(b.Shared()->ul2DCompleted.Load(), 0u);
    EXPECT_EQ(b.Pending(kRing2D), 3u);
    // Two entries per pause: the first pause runs the fences 2 and 4, the second finds only the
    // last.
    PlatformPause();
    EXPECT_EQ(b.Shared()->ul2DCompleted.Load(), 4u);
    PlatformPause();
    EXPECT_EQ(b.Shared()->ul2DCompleted.Load(), 6u);
    EXPECT_TRUE(b.Idle());
}

TEST(BoardPolicy, CommitOrderIsKeptAcrossRings) {
    BoardConfig config;
    // The stall keeps both entries waiting, so they are pending together when the order is
    // decided.
    config.policy = ExecPolicy::Stalled;
    Board b(config);
    // Both batches store into the same word; the later commit must win.
    std::uint32_t dwords = 0;
    // Both batches are one fence long, so the count in dwords is the same after either call and
    // serves both commits.
    const std::uint32_t first = PutBatch(b, 0x100000, Fence(0x3000, 1), &dwords);
    const std::uint32_t second = PutBatch(b, 0x100100, Fence(0x3000, 2), &dwords);
    Commit(b, kvx::kReg3DRingSlot, ChipHeader(dwords), first);
    Commit(b, kvx::kReg2DRingSlot, ChipHeader(dwords), second);
    // Step runs entries even under the stall. The 3D entry goes first because it was committed
    // first.
    EXPECT_EQ(b.Step(1), 1u);
    EXPECT_EQ(b.EntriesExecuted(kRing3D), 1u);
    EXPECT_EQ(b.EntriesExecuted(kRing2D), 0u);
    b.RunUntilIdle();
    std::uint32_t value = 0;
    std::memcpy(&value, b.Vram() + 0x3000, 4);
    // The 2D store came last. In the opposite order the word would end up as 1.
    EXPECT_EQ(value, 2u);
}

TEST(BoardPolicy, StalledRunsNothingUntilRelease) {
    BoardConfig config;
    config.policy = ExecPolicy::Stalled;
    Board b(config);
    QueueFence2D(b, 0x100000, 2);
    // Pauses are what drives the per-pause policy. Here a hundred of them must leave the entry
    // waiting.
    for (int i = 0; i < 100; ++i)
        PlatformPause();
    EXPECT_EQ(b.Shared()->ul2DCompleted.Load(), 0u);
    EXPECT_FALSE(b.Idle());
    // Release runs the waiting entry before it returns. This board was stalled from the start, so
    // it goes over to the immediate policy.
    b.Release();
    EXPECT_EQ(b.Shared()->ul2DCompleted.Load(), 2u);
    EXPECT_EQ(b.Policy(), ExecPolicy::Immediate);
    QueueFence2D(b, 0x100100, 4);
    EXPECT_EQ(b.Shared()->ul2DCompleted.Load(), 4u);
}

TEST(BoardPolicy, ReleaseReturnsToThePolicyBeforeTheStall) {
    Board b;
    b.SetPolicy(ExecPolicy::EntriesPerPause, 1);
    // The stall must remember the policy it replaces, since Release is given none to return to.
    b.SetPolicy(ExecPolicy::Stalled);
    QueueFence2D(b, 0x100000, 2);
    b.Release();
    // The backlog ran in Release itself, without a pause, although the policy returned to is the
    // per-pause one. The next entry waits for a pause again.
    EXPECT_EQ(b.Shared()->ul2DCompleted.Load(), 2u);
    EXPECT_EQ(b.Policy(), ExecPolicy::EntriesPerPause);
    QueueFence2D(b, 0x100100, 4);
    EXPECT_EQ(b.Shared()->ul2DCompleted.Load(), 2u);
    PlatformPause();
    EXPECT_EQ(b.Shared()->ul2DCompleted.Load(), 4u);
}

TEST(BoardPolicy, ThreadExecutesInTheBackground) {
    BoardConfig config;
    config.policy = ExecPolicy::Thread;
    Board b(config);
    constexpr std::uint32_t kEntries = 50;
    // Batches lie 0x20 bytes apart, room for 8 dwords each. A later one is written while earlier
    // ones may still be waiting for the worker, so they must not overlap.
    for (std::uint32_t i = 1; i <= kEntries; ++i)
        QueueFence2D(b, 0x100000 + i * 0x20, 2 * i);
    // Wait as a driver does: poll the counter, pausing on each pass.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (b.Shared()->ul2DCompleted.Load() != 2 * kEntries &&
           std::chrono::steady_clock::now() < deadline)
        PlatformPause();
    EXPECT_EQ(b.Shared()->ul2DCompleted.Load(), 2 * kEntries);
    EXPECT_EQ(b.EntriesExecuted(kRing2D), kEntries);
    b.SetPolicy(ExecPolicy::Immediate); // stops the worker
    // With the worker stopped, the commit runs the batch on this thread, so the counter can be
    // read at once.
    QueueFence2D(b, 0x100000, 0x200);
    EXPECT_EQ(b.Shared()->ul2DCompleted.Load(), 0x200u);
}

// The background-thread policy under load, for the sanitizer build (the i386 toolchain has no
// thread sanitizer): two threads feed the two rings with fills and fences while a third reads the
// engine-busy bit and the counters, pauses, and attaches and detaches probes, and the main thread
// moves the board between the thread and the per-pause policies. Every fill must land and every
// fence count must arrive, with no stream error.
TEST(BoardPolicy, ThreadPolicyUnderConcurrentProducersAndReaders) {
    BoardConfig config;
    config.policy = ExecPolicy::Thread;
    Board b(config);
    constexpr std::uint32_t kBatches = 5000;
    // The 10000 fill targets, 0x80 bytes apart, end at 0x138800, below this area. A larger batch
    // count must keep them there, or the fills would overwrite batches that are still waiting.
    constexpr std::uint32_t kBatchArea = 0x200000; // batches; fill targets start at 0
    auto producer = [&b](int ring) {
        const std::uint32_t counter = ring == kRing2D ? k2DCompleted : k3DCompleted;
        const std::uint32_t slot = ring == kRing2D ? kvx::kReg2DRingSlot : kvx::kReg3DRingSlot;
        for (std::uint32_t i = 0; i < kBatches; ++i) {
            // Interleaves the two producers: one ring gets the even numbers and the other the odd
            // ones, so they never share a fill target or a batch address.
            const std::uint32_t n = 2 * i + ring;
            // The number is at most 9999, well below bit 20, so it doesn't disturb the 0x00100000
            // mark and gives each fill a colour of its own.
            std::vector<std::uint32_t> words = SolidFill(n * 0x80, 0x00100000 | n);
            const auto fence = Fence(SharedField(b, counter), 2 * (i + 1));
            words.insert(words.end(), fence.begin(), fence.end());
            std::uint32_t dwords = 0;
            // The step of 0x40 bytes is 16 dwords, and the fill alone takes 12 of them. A longer
            // batch needs a wider step.
            const std::uint32_t at = PutBatch(b, kBatchArea + n * 0x40, words, &dwords);
            Commit(b, slot, ChipHeader(dwords), at);
        }
    };
    std::atomic<bool> done{false};
    std::thread reader([&] {
        while (!done.load()) {
            // Selecting the index and reading the data are two accesses. Only this thread uses the
            // pair, so no other can move the index in between.
            WRITE_PORT_UCHAR(reinterpret_cast<PUCHAR>(kvx::kPortExtIndex), kvx::kExtEngineStatus);
            READ_PORT_UCHAR(reinterpret_cast<PUCHAR>(kvx::kPortExtIndex + 1));
            // The results are dropped on purpose: the calls are there to read the state while the
            // other threads change it.
            b.Pending(kRing2D);
            b.EntriesExecuted(kRing3D);
            // Attached here and detached at the end of each pass, so probes come and go while
            // entries are being committed and run.
            board::BoardProbe probe(b);
            PlatformPause();
            probe.AccessLog();
        }
    });
    std::thread ring2D(producer, kRing2D);
    std::thread ring3D(producer, kRing3D);
    for (int i = 0; i < 20; ++i) {
        // Even passes choose three entries per pause, odd ones the worker, so the worker is
        // stopped and started again while commits arrive.
        b.SetPolicy(i % 2 ? ExecPolicy::Thread : ExecPolicy::EntriesPerPause, 3);
        std::this_thread::yield();
    }
    // Leaves the worker in charge whichever policy the loop ended on, so the remaining entries
    // don't depend on pauses.
    b.SetPolicy(ExecPolicy::Thread);
    ring2D.join();
    ring3D.join();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while ((b.Shared()->ul2DCompleted.Load() != 2 * kBatches ||
            b.Shared()->ul3DCompleted.Load() != 2 * kBatches) &&
           std::chrono::steady_clock::now() < deadline)
        PlatformPause();
    // The reader is stopped only after the wait, so it also runs against the draining of the
    // rings. It must be told before the join, or the join would not return.
    done.store(true);
    reader.join();

    // The last fence on each ring stores 2 * 5000, so this value means that the ring reached its
    // final batch.
    EXPECT_EQ(b.Shared()->ul2DCompleted.Load(), 2 * kBatches);
    EXPECT_EQ(b.Shared()->ul3DCompleted.Load(), 2 * kBatches);
    b.RunUntilIdle();
    EXPECT_EQ(b.EntriesExecuted(kRing2D) + b.EntriesExecuted(kRing3D), 2 * kBatches);
    const auto errors = b.StreamErrors();
    // The message is evaluated only when the check fails, so errors[0] is not touched while the
    // list is empty.
    EXPECT_TRUE(errors.empty()) << errors.size() << " errors, first: " << errors[0].text;
    int wrong = 0;
    for (std::uint32_t n = 0; n < 2 * kBatches; ++n) {
        std::uint32_t pixel = 0;
        // Second row (64 bytes) and fourth pixel (12 bytes). It ends 80 bytes into the 0x80-byte
        // step, so neighbouring fills don't touch.
        std::memcpy(&pixel, b.Vram() + n * 0x80 + 64 + 12, 4); // the last pixel of the fill
        wrong += pixel != (0x00100000 | n) ? 1 : 0;
    }
    EXPECT_EQ(wrong, 0);
}

TEST(BoardPolicy, EngineBusyBitFollowsPendingWork) {
    BoardConfig config;
    config.policy = ExecPolicy::Stalled;
    Board b(config);
    // Reads the bit as a driver would, through the index and data ports.
    auto busy = [] {
        WRITE_PORT_UCHAR(reinterpret_cast<PUCHAR>(kvx::kPortExtIndex), kvx::kExtEngineStatus);
        return READ_PORT_UCHAR(reinterpret_cast<PUCHAR>(kvx::kPortExtIndex + 1)) & 1;
    };
    EXPECT_EQ(busy(), 0);
    QueueFence2D(b, 0x100000, 2);
    EXPECT_EQ(busy(), 1);
    std::uint32_t dwords = 0;
    const std::uint32_t at = PutBatch(b, 0x100100, Fence(SharedField(b, k3DCompleted), 2), &dwords);
    Commit(b, kvx::kReg3DRingSlot, ChipHeader(dwords), at);
    // Runs the older entry, the 2D fence. The bit covers both rings, so it stays set until the 3D
    // entry has run too.
    b.Step(1);
    EXPECT_EQ(busy(), 1) << "the 3D ring still has work";
    b.Step(1);
    EXPECT_EQ(busy(), 0);
    // The board's own getter must agree with what the port returned.
    EXPECT_EQ(b.ExtReg(kvx::kExtEngineStatus) & 1, 0);
}

TEST(BoardPolicyDeathTest, WatchdogAbortsAHungWaitLoop) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The stalled entry can't run, so the loop would pause without end. The watchdog has to stop
    // it after 1000 pauses, and its message must name the ring that holds the waiting entry.
    EXPECT_DEATH(
        {
            BoardConfig config;
            config.policy = ExecPolicy::Stalled;
            config.watchdogPauses = 1000;
            Board b(config);
            QueueFence2D(b, 0x100000, 2);
            while (b.Shared()->ul2DCompleted.Load() != 2)
                PlatformPause();
        },
        "watchdog.*2D ring: 1 entries pending");
}

TEST(BoardPolicy, WatchdogIsQuietWhilePausesMakeProgress) {
    BoardConfig config;
    config.policy = ExecPolicy::EntriesPerPause;
    // The loop makes 150 pauses, 120 of them with nothing to run, far above this limit of 10. The
    // test passes only if the watchdog counts pauses since the last progress and not in total.
    config.watchdogPauses = 10;
    Board b(config);
    for (std::uint32_t i = 1; i <= 30; ++i) {
        QueueFence2D(b, 0x100000 + i * 0x20, 2 * i);
        for (int p = 0; p < 5; ++p)
            PlatformPause(); // 4 idle pauses per entry: below the limit since each run resets it
    }
    // The thirtieth fence stores 2 * 30, so the loop reached its end and the last entry ran.
    EXPECT_EQ(b.Shared()->ul2DCompleted.Load(), 60u);
}

} // namespace
