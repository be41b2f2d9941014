// The register block and the I/O ports through the HAL accessors: read-back of plain registers,
// the access log, the index/data register files, the DAC, the attribute controller and the input
// status.
#include <gtest/gtest.h>

#include "board_harness.h"

namespace {

using board::AccessKind;
using board::Board;
using board::BoardConfig;
using boardtest::ReadReg;
using boardtest::WriteReg;

// The HAL's port accessors take a pointer, so the port number itself becomes the pointer value.
// Nothing here dereferences it.
PUCHAR Port(std::uint32_t port) {
    return reinterpret_cast<PUCHAR>(port);
}

// Selects the register through the index port, then reads the data port one above it. The index
// stays selected afterwards, so a later data access without a new index write goes to this
// register.
std::uint8_t ReadIndexed(std::uint32_t indexPort, std::uint8_t index) {
    WRITE_PORT_UCHAR(Port(indexPort), index);
    return READ_PORT_UCHAR(Port(indexPort + 1));
}

// Each offset makes three HAL accesses (read, write, read), and the record count at the end
// depends on exactly that. Another HAL access added to the loop changes the expected size.
TEST(BoardRegisters, PlainRegistersReadBackAndEveryAccessIsLogged) {
    Board b;
    board::BoardProbe probe(b);
    // The loop expects 0 at each offset before writing it, so a write that also landed on a later
    // offset would show there. Putting the offset into the value tells the registers apart.
    const std::uint32_t offsets[] = {kvx::kRegModeTiming, kvx::kRegTileBase,
                                     kvx::kRegTileBase + 0x18, kvx::kRegSharedBlock, 0x7FFFC};
    for (std::uint32_t offset : offsets) {
        EXPECT_EQ(ReadReg(b, offset), 0u) << std::hex << offset;
        WriteReg(b, offset, 0xA5000000 | offset);
        EXPECT_EQ(ReadReg(b, offset), 0xA5000000 | offset) << std::hex << offset;
        // Looks at the stored value without going through the HAL, and so adds no log record.
        EXPECT_EQ(b.Register(offset), 0xA5000000 | offset);
    }
    WRITE_REGISTER_USHORT(
        reinterpret_cast<volatile USHORT*>(b.RegisterBlock() + kvx::kRegModeSetMask), 0xF7FF);
    // Register returns 32 bits while the write covered the low 16, so the upper half is masked off
    // before comparing.
    EXPECT_EQ(b.Register(kvx::kRegModeSetMask) & 0xFFFF, 0xF7FFu);

    const auto log = probe.AccessLog();
    // Five offsets with three accesses each, plus the 16-bit write, make 16 records.
    ASSERT_EQ(log.size(), 3 * std::size(offsets) + 1);
    // Record 0 is the first offset's initial read, so record 1 is the write that followed it.
    EXPECT_EQ(log[1].kind, AccessKind::RegisterWrite);
    EXPECT_EQ(log[1].address, kvx::kRegModeTiming);
    EXPECT_EQ(log[1].value, 0xA5000000 | kvx::kRegModeTiming);
    EXPECT_EQ(log[1].bytes, 4);
    EXPECT_EQ(log.back().bytes, 2);
    EXPECT_TRUE(probe.WasRegisterWritten(kvx::kRegModeTiming));
    EXPECT_TRUE(probe.WasRegisterWritten(kvx::kRegModeSetMask + 1)) << "inside the 16-bit write";
    probe.ClearAccessLog();
    EXPECT_FALSE(probe.WasRegisterWritten(kvx::kRegModeTiming));
}

TEST(BoardRegisters, AccessesOutsideTheBlockAreNotTheBoards) {
    Board b;
    board::BoardProbe probe(b);
    std::uint32_t plain = 7;
    // The address is a local variable, not part of the register block, so the accessor must behave
    // as an ordinary memory store.
    WRITE_REGISTER_ULONG(reinterpret_cast<volatile ULONG*>(&plain), 9);
    EXPECT_EQ(plain, 9u);
    // A 32-bit access that would run past the end of the block is not the board's either; use
    // the block's last dword to check the edge instead of touching memory past it.
    WriteReg(b, kvx::kRegisterBlockBytes - 4, 0x11223344);
    EXPECT_EQ(b.Register(kvx::kRegisterBlockBytes - 4), 0x11223344u);
    // One record, for the write to the last dword. The store to the local variable left none.
    EXPECT_EQ(probe.AccessLog().size(), 1u);
}

// Both registers are set before each check: mask clear with the pending bit enabled raises the
// signal, and the opposite setting lowers it.
TEST(BoardRegisters, BatchSignalFollowsTheTwoRegisters) {
    Board b;
    auto write16 = [&](std::uint32_t offset, USHORT value) {
        WRITE_REGISTER_USHORT(reinterpret_cast<volatile USHORT*>(b.RegisterBlock() + offset),
                              value);
    };
    EXPECT_FALSE(b.BatchSignalRaised());
    write16(kvx::kRegInterruptMask, 0);
    write16(kvx::kRegInterruptEnable, kvx::kInterruptBatchPending);
    EXPECT_TRUE(b.BatchSignalRaised());
    write16(kvx::kRegInterruptMask, kvx::kInterruptBatchPending);
    write16(kvx::kRegInterruptEnable, 0);
    EXPECT_FALSE(b.BatchSignalRaised());
}

TEST(BoardPorts, ExtendedRegistersHaveTheBoardsPowerOnValues) {
    BoardConfig config;
    // Sets the revision in the configuration so that the 0x21 expected from kExtRevision below is
    // known to come from there.
    config.chipRevision = 0x21;
    Board b(config);
    struct Case {
        std::uint8_t index, value;
    } cases[] = {
        {kvx::kExtChipId, 0x2C},          {kvx::kExtRevision, 0x21},
        {kvx::kExtMemClockM, 0x5A},       {kvx::kExtMemClockN, 0x33},
        {kvx::kExtMemClockControl, 0x01}, {kvx::kExtDisplayStatus, 0x00},
        {kvx::kExtCrtcExtension, 0x00},   {kvx::kExtEngineStatus, 0x00},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadIndexed(kvx::kPortExtIndex, c.index), c.value) << std::hex << int(c.index);
}

// The same sequence runs on four index/data pairs, and the bytes left in two of them are then
// checked through the board's own getters.
TEST(BoardPorts, IndexedFilesTakeByteAndWordAccesses) {
    Board b;
    board::BoardProbe probe(b);
    const std::uint32_t files[] = {kvx::kPortExtIndex, kvx::kPortCrtcIndex, kvx::kPortIndex3D0,
                                   kvx::kPortIndex3D2};
    for (std::uint32_t port : files) {
        SCOPED_TRACE(port);
        // Byte form: index, then data.
        WRITE_PORT_UCHAR(Port(port), 0xCE);
        WRITE_PORT_UCHAR(Port(port + 1), 0x3C);
        EXPECT_EQ(ReadIndexed(port, 0xCE), 0x3C);
        // Word form: index in the low byte, data in the high byte.
        WRITE_PORT_USHORT(reinterpret_cast<PUSHORT>(port), 0x7E09);
        EXPECT_EQ(ReadIndexed(port, 0x09), 0x7E);
        // A word read returns the index and the data.
        WRITE_PORT_UCHAR(Port(port), 0xCE);
        EXPECT_EQ(READ_PORT_USHORT(reinterpret_cast<PUSHORT>(port)), 0x3CCE);
    }
    EXPECT_EQ(b.CrtcReg(0x09), 0x7E);
    EXPECT_EQ(b.ExtReg(0xCE), 0x3C);
    EXPECT_TRUE(probe.WasPortWritten(kvx::kPortCrtcIndex + 1)) << "the word write's data byte";
}

TEST(BoardPorts, EngineBusyBitIgnoresWrites) {
    Board b;
    // Index 0x20 gets data 0xFF. With no work queued bit 0 reads as 0, which leaves 0xFE.
    WRITE_PORT_USHORT(reinterpret_cast<PUSHORT>(kvx::kPortExtIndex), 0xFF20);
    EXPECT_EQ(ReadIndexed(kvx::kPortExtIndex, kvx::kExtEngineStatus), 0xFE)
        << "other bits are stored; bit 0 tells the engine state only";
}

TEST(BoardPorts, DacAutoIncrementsOverEntries) {
    Board b;
    // The write index is set once. Three data writes, in the order red, green, blue, fill an entry
    // before the index moves on.
    WRITE_PORT_UCHAR(Port(kvx::kPortDacWriteIndex), 254);
    const std::uint8_t values[] = {1, 2, 3, 4, 5, 6, 0x3F, 0x7F, 0xFF}; // 254, 255, then 0
    for (std::uint8_t v : values)
        WRITE_PORT_UCHAR(Port(kvx::kPortDacData), v);
    EXPECT_EQ(b.Dac(254).red, 1);
    EXPECT_EQ(b.Dac(255).blue, 6);
    // 6-bit DAC: the top bits are dropped; the index wrapped to 0.
    EXPECT_EQ(b.Dac(0).red, 0x3F);
    EXPECT_EQ(b.Dac(0).green, 0x3F);
    EXPECT_EQ(b.Dac(0).blue, 0x3F);
    // Nine writes filled entries 254, 255 and 0, so the write index now stands at 1.
    EXPECT_EQ(READ_PORT_UCHAR(Port(kvx::kPortDacWriteIndex)), 1);
    // Read back through the read index.
    WRITE_PORT_UCHAR(Port(kvx::kPortDacReadIndex), 254);
    // Six reads cover entries 254 and 255. Their values 1 to 6 fit in six bits and return
    // unchanged.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(READ_PORT_UCHAR(Port(kvx::kPortDacData)), values[i]);
}

TEST(BoardPorts, DefaultPaletteIsVgaLike) {
    Board b;
    EXPECT_EQ(b.DacBits(), 6u);
    const struct {
        std::uint8_t index, r, g, b;
    } cases[] = {
        {0, 0, 0, 0},           {1, 0, 0, 0x2A}, {6, 0x2A, 0x15, 0},      {15, 0x3F, 0x3F, 0x3F},
        {31, 0x3F, 0x3F, 0x3F}, {32, 0, 0, 0},   {247, 0x3F, 0x3F, 0x3F},
    };
    // The index is printed as an int because a std::uint8_t would be streamed as a character.
    for (const auto& c : cases) {
        const board::DacEntry e = b.Dac(c.index);
        EXPECT_EQ(e.red, c.r) << int(c.index);
        EXPECT_EQ(e.green, c.g) << int(c.index);
        EXPECT_EQ(e.blue, c.b) << int(c.index);
    }
}

TEST(BoardPorts, AttributeControllerFlipFlopResetsOnInputStatusRead) {
    Board b;
    // Puts the flip-flop into its index state first, so the test doesn't depend on how the board
    // starts.
    READ_PORT_UCHAR(Port(kvx::kPortInputStatus));
    WRITE_PORT_UCHAR(Port(kvx::kPortAttrIndex), 0x11);
    WRITE_PORT_UCHAR(Port(kvx::kPortAttrIndex), 0x2A);
    WRITE_PORT_UCHAR(Port(kvx::kPortAttrIndex), 0x33); // index again
    READ_PORT_UCHAR(Port(kvx::kPortInputStatus));
    WRITE_PORT_UCHAR(Port(kvx::kPortAttrIndex), 0x11); // index after the reset
    // Returns what index 0x11 holds. Without the second status read, the last 0x11 would have been
    // taken as data for index 0x33.
    EXPECT_EQ(READ_PORT_UCHAR(Port(kvx::kPortAttrData)), 0x2A);
}

TEST(BoardPorts, InputStatusShowsARetraceOncePerFrame) {
    Board b;
    int retraces = 0, edges = 0;
    bool previous = false;
    // Frames advance by status reads, not by time, so exactly four frames pass here and the counts
    // are repeatable.
    for (std::uint32_t i = 0; i < 4 * board::kFrameReads; ++i) {
        const bool retrace = READ_PORT_UCHAR(Port(kvx::kPortInputStatus)) & kvx::kStatusRetrace;
        retraces += retrace;
        // Counts a retrace when its bit first appears, while the line above counts every read that
        // shows it. Together they check the number of retraces and their total length.
        edges += retrace && !previous;
        previous = retrace;
    }
    EXPECT_EQ(edges, 4);
    EXPECT_EQ(retraces, 4 * static_cast<int>(board::kRetraceReads));
}

TEST(BoardPorts, UnknownPortsReadBackTheirLastWrite) {
    Board b;
    board::BoardProbe probe(b);
    // A port not written before reads 0, and this read is record 0 of the log below.
    EXPECT_EQ(READ_PORT_UCHAR(Port(0x3CC)), 0);
    WRITE_PORT_UCHAR(Port(0x3C2), 0x67);
    EXPECT_EQ(READ_PORT_UCHAR(Port(0x3C2)), 0x67);
    const auto log = probe.AccessLog();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[1].kind, AccessKind::PortWrite);
    EXPECT_EQ(log[1].address, 0x3C2u);
    EXPECT_EQ(log[2].kind, AccessKind::PortRead);
    EXPECT_EQ(log[2].value, 0x67u);
}

TEST(BoardPorts, AccessLogIsBounded) {
    BoardConfig config;
    Board b(config);
    // The probe keeps 8 records. Of the 20 writes with values 0 to 19, those with 12 to 19 remain.
    board::BoardProbe probe(b, 8);
    for (int i = 0; i < 20; ++i)
        WRITE_PORT_UCHAR(Port(0x3C2), static_cast<UCHAR>(i));
    const auto log = probe.AccessLog();
    ASSERT_EQ(log.size(), 8u);
    EXPECT_EQ(log.front().value, 12u) << "the oldest records are dropped";
    EXPECT_EQ(log.back().value, 19u);
}

TEST(BoardPorts, DisplayStartPendingBitClearsAfterOneRead) {
    Board b;
    WRITE_PORT_USHORT(reinterpret_cast<PUSHORT>(kvx::kPortCrtcIndex), 0x8140); // 0x40 := 0x81
    // The first read still shows bit 7 and clears it, so the second finds 0x01. Selecting the
    // index again in between doesn't bring the bit back.
    EXPECT_EQ(ReadIndexed(kvx::kPortCrtcIndex, kvx::kCrtcStartExtension), 0x81);
    EXPECT_EQ(ReadIndexed(kvx::kPortCrtcIndex, kvx::kCrtcStartExtension), 0x01);
}

} // namespace
