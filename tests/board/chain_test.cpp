// 3D chains on the command processor and the 3D engine's command words: links inside a part in
// DMA mode 0, the chip's link to the output stream with the bus-interface block's link in DMA
// mode 1, chains that never end or leave device memory, the lengths the 3D engine checks for each
// kind of command, and the trace a probe keeps of every 3D entry.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/probe.h"
#include "board_harness.h"

namespace {

using board::Board;
using board::BoardConfig;
using boardtest::ChipHeader;
using boardtest::Commit;
using boardtest::PutBatch;
using boardtest::SharedField;

constexpr std::uint32_t k3DCompleted = offsetof(kvx::MiniportSharedBlock, ul3DCompleted);

std::vector<std::uint32_t> Link(std::uint32_t dwords, std::uint32_t address) {
    return {kvx::kCmdLink | (dwords / 2 - 1), address};
}

std::vector<std::uint32_t> Join(std::vector<std::vector<std::uint32_t>> pieces) {
    std::vector<std::uint32_t> all;
    for (const auto& p : pieces)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

std::vector<std::uint32_t> Store(Board& b, std::uint32_t value) {
    return {kvx::kCmdStoreDword, SharedField(b, k3DCompleted), value};
}

// The names of a chain's commands, NOPs left out.
std::vector<std::string> Names(const board::ChainTrace& chain) {
    std::vector<std::string> names;
    for (const board::TraceCommand& c : chain.commands) {
        if (std::string(c.name) != "NOP")
            names.push_back(c.name);
    }
    return names;
}

// Mode 0: a part ends with a link to the next, which runs in the same entry; words behind a link
// never run.
TEST(BoardChain, LinksRunTheNextPartInTheSameEntry) {
    Board b;
    board::BoardProbe probe(b);
    std::uint32_t second = 0;
    const std::uint32_t at2 = PutBatch(b, 0x180000, Store(b, 7), &second);
    std::uint32_t first = 0;
    const std::uint32_t at1 =
        PutBatch(b, 0x100000, Join({Store(b, 5), Link(second, at2), Store(b, 99)}), &first);
    Commit(b, kvx::kReg3DRingSlot, ChipHeader(first), at1);
    EXPECT_EQ(7u, b.Shared()->ul3DCompleted.Load());
    EXPECT_TRUE(b.StreamErrors().empty());
    ASSERT_EQ(1u, probe.Chains().size());
    const board::ChainTrace chain = probe.Chains()[0];
    ASSERT_EQ(2u, chain.parts.size());
    EXPECT_EQ(at1, chain.parts[0].ulAddress);
    EXPECT_EQ(at2, chain.parts[1].ulAddress);
    EXPECT_EQ((std::vector<std::string>{"store dword", "link", "store dword"}), Names(chain));
    EXPECT_EQ(at1 + 12, chain.commands[1].address);
    EXPECT_FALSE(chain.stopped);
}

// A chain whose links never end (a part linking to itself) stops after the limit; one that leaves
// device memory or loses its link stops at once. The next entry runs normally.
TEST(BoardChain, ChainsThatNeverEndOrLeaveMemoryStop) {
    Board b;
    struct Case {
        const char* what;
        std::vector<std::uint32_t> words; // at 0x100000
        const char* why;
    };
    const Case cases[] = {
        {"a part that links to itself", Link(2, 0x100000), "more than 1024 parts"},
        {"a link outside device memory", Link(2, 0x1F000000), "outside device memory"},
        {"a link to an unaligned part", Link(2, 0x100002), "unaligned"},
        {"a truncated link", {kvx::kCmdNop, kvx::kCmdLink | 0}, "link truncated"},
    };
    for (const Case& c : cases) {
        b.ClearStreamErrors();
        std::uint32_t dwords = 0;
        const std::uint32_t at = PutBatch(b, 0x100000, c.words, &dwords);
        Commit(b, kvx::kReg3DRingSlot, ChipHeader(dwords), at);
        ASSERT_EQ(1u, b.StreamErrors().size()) << c.what;
        EXPECT_NE(std::string::npos, b.StreamErrors()[0].text.find(c.why))
            << c.what << ": " << b.StreamErrors()[0].text;
        std::uint32_t fence = 0;
        const std::uint32_t ok = PutBatch(b, 0x140000, Store(b, 0x77), &fence);
        Commit(b, kvx::kReg3DRingSlot, ChipHeader(fence), ok);
        EXPECT_EQ(0x77u, b.Shared()->ul3DCompleted.Load()) << c.what;
        b.Shared()->ul3DCompleted.Store(0);
    }
}

// Mode 1: the chip's link to the output stream takes the part the bus-interface block's link
// (in the last qword of the previous part) names, ahead of the FIFO's own entries.
TEST(BoardChain, Mode1LinksGoThroughTheBusInterfaceBlock) {
    BoardConfig config;
    config.dmaMode = 1;
    Board b(config);
    board::BoardProbe probe(b);
    const std::uint32_t output = b.Shared()->ulBus3DOutput;
    std::uint8_t* bus = b.Memory().BusMem();
    const std::uint32_t busDevice = b.Shared()->ulBusMemDevice;
    auto put = [&](std::uint32_t offset, std::vector<std::uint32_t> words) {
        std::memcpy(bus + offset, words.data(), words.size() * 4);
        return busDevice + offset;
    };
    // Part two: a store, then the block's pad.
    const std::vector<std::uint32_t> two =
        Join({Store(b, 0x22), {kvx::kCmdNop}, {kvx::kCmdNop, kvx::kCmdNop}});
    const std::uint32_t at2 = put(0x300000, two);
    // Part one: a store, the chip's link to the output (announcing part two with 4 dwords of
    // expansion), and the block's link to part two.
    const std::vector<std::uint32_t> one =
        Join({Store(b, 0x11),
              {kvx::kCmdNop},
              {kvx::kCmdLink | ((4 + std::uint32_t(two.size())) / 2 - 2), output},
              {kvx::kCmdBusLink | (std::uint32_t(two.size()) / 2 - 1), at2}});
    const std::uint32_t at1 = put(0x200000, one);
    const std::uint32_t dwords = static_cast<std::uint32_t>(one.size());
    Commit(b, kvx::kRegBus3DFifo, kvx::kRingEntryBus | (dwords / 2 - 1), at1);
    Commit(b, kvx::kReg3DRingSlot, kvx::kRingEntryChip | ((dwords - 2) / 2 - 1), output);
    EXPECT_TRUE(b.StreamErrors().empty());
    EXPECT_EQ(0x22u, b.Shared()->ul3DCompleted.Load());
    const board::ChainTrace chain = probe.Chains().at(0);
    ASSERT_EQ(2u, chain.parts.size());
    EXPECT_EQ(at2, chain.parts[1].ulAddress);
    EXPECT_EQ((std::vector<std::string>{"store dword", "link", "store dword"}), Names(chain));
    EXPECT_EQ(0u, b.Pending(board::kRing3D));
}

// ---- the 3D engine -----------------------------------------------------------------------------

std::vector<std::uint32_t> Vertices(std::uint32_t count) {
    return std::vector<std::uint32_t>(count * kvx::kVertexDwords, 0x3F800000);
}

std::vector<std::uint32_t> Packet(std::uint32_t type, std::uint32_t second,
                                  const std::vector<std::uint32_t>& payload) {
    return Join({{type << 16 | std::uint32_t(payload.size()), second}, payload});
}

// A fan or strip of n vertices: its expanded list's header in word 1 and the first payload word.
std::vector<std::uint32_t> FanStrip(std::uint32_t type, std::uint32_t n) {
    return Packet(type, 24 * (n - 2), Join({{n - 3}, Vertices(n)}));
}

TEST(BoardEngine3D, EachCommandIsTakenWithItsLengthOrRefused) {
    Board b;
    board::BoardProbe probe(b);
    struct Case {
        const char* what;
        std::vector<std::uint32_t> words;
        const char* name; // of the command in the trace, or nullptr when refused
        std::uint32_t dwords;
    };
    const Case cases[] = {
        {"a register word", {kvx::Reg3D(0x03, 1)}, "3D register", 1},
        {"the colour-buffer descriptor",
         {kvx::Reg3D(kvx::k3DRegColorBuffer, 1), 0x1000, 0x5},
         "3D register",
         3},
        {"the fog colour", {kvx::Reg3D(kvx::k3DRegFogColor, 0), 0x00FF00}, "3D register", 2},
        {"a truncated descriptor", {kvx::Reg3D(kvx::k3DRegDepthBuffer, 1), 0x1000}, nullptr, 0},
        {"the stipple", Join({{kvx::kCmdStipple | 32, 0}, std::vector<std::uint32_t>(32, ~0u)}),
         "polygon stipple", 34},
        {"a truncated stipple", Join({{kvx::kCmdStipple | 32, 0}, std::vector<std::uint32_t>(8)}),
         nullptr, 0},
        {"one triangle", Packet(kvx::kPacketTriangleList, 0, Vertices(3)), "triangle list", 26},
        {"two lines", Packet(kvx::kPacketLineList, 1, Vertices(4)), "line list", 34},
        {"a list that miscounts", Packet(kvx::kPacketTriangleList, 1, Vertices(3)), nullptr, 0},
        {"a list of part vertices", Packet(kvx::kPacketTriangleList, 0, Vertices(2)), nullptr, 0},
        // Fans and strips reach the engine only expanded by the bus-interface block (DMA mode 1).
        {"a fan of five without the bus-interface block", FanStrip(kvx::kPacketFan, 5), nullptr,
         0},
        {"a strip of three without the bus-interface block", FanStrip(kvx::kPacketStrip, 3),
         nullptr, 0},
        {"a fan with a wrong header", Packet(kvx::kPacketFan, 24 * 4, Join({{0}, Vertices(5)})),
         nullptr, 0},
        {"a packet longer than its part", {kvx::kPacketTriangleList << 16 | 24, 0}, nullptr, 0},
    };
    for (const Case& c : cases) {
        b.ClearStreamErrors();
        probe.ClearChains();
        std::uint32_t dwords = 0;
        const std::uint32_t at = PutBatch(b, 0x100000, c.words, &dwords);
        Commit(b, kvx::kReg3DRingSlot, ChipHeader(dwords), at);
        const std::vector<board::ChainTrace> chains = probe.Chains();
        ASSERT_EQ(1u, chains.size()) << c.what;
        if (c.name == nullptr) {
            EXPECT_EQ(1u, b.StreamErrors().size()) << c.what;
            EXPECT_TRUE(chains[0].stopped) << c.what;
            continue;
        }
        EXPECT_TRUE(b.StreamErrors().empty()) << c.what;
        ASSERT_FALSE(chains[0].commands.empty()) << c.what;
        EXPECT_EQ(std::string(c.name), chains[0].commands[0].name) << c.what;
        EXPECT_EQ(c.dwords, chains[0].commands[0].dwords) << c.what;
        EXPECT_EQ(c.words[0], chains[0].commands[0].words[0]) << c.what;
    }
}

// Only the 3D ring is traced, and only while a probe is attached.
TEST(BoardChain, OnlyThe3DRingIsTracedAndOnlyWithAProbe) {
    Board b;
    std::uint32_t dwords = 0;
    const std::uint32_t at = PutBatch(b, 0x100000, Store(b, 1), &dwords);
    Commit(b, kvx::kReg3DRingSlot, ChipHeader(dwords), at);
    board::BoardProbe probe(b);
    EXPECT_TRUE(probe.Chains().empty());
    Commit(b, kvx::kReg2DRingSlot, ChipHeader(dwords), at);
    EXPECT_TRUE(probe.Chains().empty());
    Commit(b, kvx::kReg3DRingSlot, ChipHeader(dwords), at);
    EXPECT_EQ(1u, probe.Chains().size());
}

} // namespace
