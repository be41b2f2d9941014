// The 3D register file, driven through the 3D ring only: each register command taken with its
// length or refused without a change, what the file keeps of the OpenGL driver's state block,
// and the trace of every write, entry by entry, in the order the chip took them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "board/probe.h"
#include "board_harness.h"
#include "kvx/state3d.h"

namespace {

using board::Board;
using boardtest::ChipHeader;
using boardtest::Commit;
using boardtest::PutBatch;

std::vector<std::uint32_t> Join(std::vector<std::vector<std::uint32_t>> pieces) {
    std::vector<std::uint32_t> all;
    for (const auto& p : pieces)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Runs the words as one 3D ring entry and returns its trace.
board::ChainTrace RunEntry(Board& b, board::BoardProbe& probe,
                           const std::vector<std::uint32_t>& words) {
    probe.ClearChains();
    std::uint32_t dwords = 0;
    const std::uint32_t at = PutBatch(b, 0x100000, words, &dwords);
    Commit(b, kvx::kReg3DRingSlot, ChipHeader(dwords), at);
    const std::vector<board::ChainTrace> chains = probe.Chains();
    return chains.size() == 1 ? chains[0] : board::ChainTrace{};
}

// The words a traced write stands for: its command word, then its payload.
std::vector<std::uint32_t> Words(const board::RegisterWrite& w) {
    return Join({{w.form << 16 | w.value}, w.payload});
}

bool SameFile(const board::RegisterFile3D& a, const board::RegisterFile3D& b) {
    return a.value == b.value && a.color.offset == b.color.offset &&
           a.color.format == b.color.format && a.depth.offset == b.depth.offset &&
           a.depth.format == b.depth.format && a.displayStart == b.displayStart &&
           a.fogColor == b.fogColor && a.stippleControl == b.stippleControl &&
           a.stipple == b.stipple && a.texture.levels == b.texture.levels &&
           a.texture.format == b.texture.format && a.texture.log2Width == b.texture.log2Width &&
           a.texture.log2Height == b.texture.log2Height &&
           a.texture.levelAddresses == b.texture.levelAddresses && a.palette == b.palette;
}

// A texture block of `levels` levels with level addresses 0x1000, 0x2000, ...; `value` is the
// command word's low half (levels + 2 when well formed).
std::vector<std::uint32_t> TextureBlock(std::uint32_t value, std::uint32_t levels) {
    std::vector<std::uint32_t> w = {kvx::Reg3D(kvx::k3DRegTextureBlock, value), levels, 0x02A40100,
                                    8u | 7u << 16};
    for (std::uint32_t i = 0; i < levels; ++i)
        w.push_back(0x1000 * (i + 1));
    return w;
}

std::vector<std::uint32_t> Palette(std::uint32_t count, std::uint32_t start) {
    std::vector<std::uint32_t> w = {kvx::kCmdPalette | count, start};
    for (std::uint32_t i = 0; i < count; ++i)
        w.push_back(0xA000 + i);
    return w;
}

// Each register command by its form: taken whole (the trace holds exactly its words) or refused
// with a stream error that leaves the whole file as it was.
TEST(Board3DRegisters, EachCommandIsTakenWholeOrRefusedWithoutAChange) {
    Board b;
    board::BoardProbe probe(b);
    struct Case {
        const char* what;
        std::vector<std::uint32_t> words;
        bool taken;
    };
    const Case cases[] = {
        {"a value register", {kvx::Reg3D(kvx::k3DRegCull, 3)}, true},
        {"a register outside the file", {kvx::Reg3D(0x40, 0x1234)}, true},
        {"the fog colour", {kvx::Reg3D(kvx::k3DRegFogColor, 0), 0xF8FCF8}, true},
        {"a colour buffer", {kvx::Reg3D(kvx::k3DRegColorBuffer, 1), 0x1000, 0x5}, true},
        {"a colour buffer past video memory",
         {kvx::Reg3D(kvx::k3DRegColorBuffer, 1), b.VramBytes() - 64,
          kvx::ColorBufferFormat(640, 480, 1280, true)},
         false},
        {"a depth buffer with reserved bits",
         {kvx::Reg3D(kvx::k3DRegDepthBuffer, 1), 0, 0x200},
         false},
        {"a texture block of 9 levels", TextureBlock(11, 9), true},
        {"a texture block of 11 levels", TextureBlock(13, 11), true},
        {"a texture block of no level", TextureBlock(2, 0), false},
        {"a texture block of 12 levels", TextureBlock(14, 12), false},
        {"a truncated texture block", TextureBlock(11, 8), false},
        {"a full stipple", Join({{kvx::kCmdStippleBlock, 0}, std::vector<std::uint32_t>(32, 0x5)}),
         true},
        {"a stipple of 2 rows", {kvx::kCmdStipple | 2, 0, 0x11, 0x22}, true},
        {"a stipple of 33 rows",
         Join({{kvx::kCmdStipple | 33, 0}, std::vector<std::uint32_t>(33, 0x5)}), false},
        {"the palette's last 6 entries", Palette(6, 250), true},
        {"a palette past entry 255", Palette(7, 250), false},
        {"an empty palette", Palette(0, 0), false},
        {"a truncated palette", {kvx::kCmdPalette | 4, 0, 1, 2}, false},
    };
    for (const Case& c : cases) {
        b.ClearStreamErrors();
        const board::RegisterFile3D before = b.Registers3DFile();
        const board::ChainTrace trace = RunEntry(b, probe, c.words);
        if (!c.taken) {
            EXPECT_EQ(1u, b.StreamErrors().size()) << c.what;
            EXPECT_TRUE(trace.stopped) << c.what;
            EXPECT_TRUE(trace.registers.empty()) << c.what;
            EXPECT_TRUE(SameFile(before, b.Registers3DFile())) << c.what;
            continue;
        }
        EXPECT_TRUE(b.StreamErrors().empty()) << c.what;
        ASSERT_EQ(1u, trace.registers.size()) << c.what;
        EXPECT_EQ(c.words, Words(trace.registers[0])) << c.what;
    }
    // What the taken commands left.
    const board::RegisterFile3D f = b.Registers3DFile();
    EXPECT_EQ(3u, f.value[kvx::k3DRegCull]);
    EXPECT_EQ(0xF8FCF8u, f.fogColor);
    EXPECT_EQ(0x1000u, f.color.offset);
    EXPECT_EQ(11u, f.texture.levels);
    EXPECT_EQ(0x02A40100u, f.texture.format);
    EXPECT_EQ(8u, f.texture.log2Width);
    EXPECT_EQ(7u, f.texture.log2Height);
    EXPECT_EQ(0xB000u, f.texture.levelAddresses[10]);
    EXPECT_EQ(0x11u, f.stipple[0]);
    EXPECT_EQ(0x22u, f.stipple[1]);
    EXPECT_EQ(0x5u, f.stipple[2]) << "rows after a short stipple keep their values";
    EXPECT_EQ(0xA005u, f.palette[255]);
    EXPECT_EQ(0u, f.palette[249]);
}

// The OpenGL driver's state block, run as the chip gets it: every register of the block lands in
// the file (the value of each word is what the file holds for its register), and the trace holds
// the block's words write by write, in order, with nothing left over.
TEST(Board3DRegisters, TheStateBlockLoadsTheFileAndIsTracedInOrder) {
    Board b;
    board::BoardProbe probe(b);
    kvx::RegisterStateBlock block{};
    auto* w = reinterpret_cast<std::uint32_t*>(&block);
    // Words 7 to 44, the value registers in the block's order, each with a value of its own.
    const std::uint8_t order[] = {0x01, 0x03, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0B, 0x0C, 0x0D,
                                  0x25, 0x0E, 0x0F, 0x10, 0x11, 0x0A, 0x13, 0x12, 0x22, 0x26,
                                  0x23, 0x24, 0x02, 0x04, 0x18, 0x1D, 0x19, 0x1A, 0x15, 0x16,
                                  0x17, 0x1B, 0x1C, 0x00, 0x1E, 0x20, 0x1F, 0x21};
    static_assert(sizeof order == 45 - 7);
    for (std::uint32_t i = 0; i < sizeof order; ++i)
        w[7 + i] = kvx::Reg3D(order[i], 0x100 + i);
    block.flush = kvx::kCmdFlush;
    block.colorBuffer = kvx::Reg3D(kvx::k3DRegColorBuffer, 1);
    block.colorOffset = 0x40000;
    block.colorFormat = kvx::ColorBufferFormat(320, 240, 2048, false);
    block.depthBuffer = kvx::Reg3D(kvx::k3DRegDepthBuffer, 1);
    block.depthOffset = 0x80000;
    block.depthFormat = kvx::DepthBufferFormat(2048);
    block.fogColorCmd = kvx::Reg3D(kvx::k3DRegFogColor, 0);
    block.fogColor = 0x00F800F8;
    block.fixed14 = kvx::Reg3D(kvx::k3DRegFixed14, 0x77);
    block.stippleCmd = kvx::kCmdStippleBlock;
    for (std::uint32_t r = 0; r < kvx::kStippleRows; ++r)
        block.stippleRows[r] = 0x01010101u << (r % 8);
    const std::vector<std::uint32_t> words(w, w + sizeof block / 4);

    const board::ChainTrace trace = RunEntry(b, probe, words);
    ASSERT_TRUE(b.StreamErrors().empty());
    std::vector<std::uint32_t> traced = {kvx::kCmdFlush}; // the processor's own word
    for (const board::RegisterWrite& write : trace.registers) {
        const std::vector<std::uint32_t> one = Words(write);
        traced.insert(traced.end(), one.begin(), one.end());
    }
    EXPECT_EQ(words, traced);

    const board::RegisterFile3D f = b.Registers3DFile();
    for (std::uint32_t i = 0; i < sizeof order; ++i)
        EXPECT_EQ(0x100 + i, f.value[order[i]]) << "register 0x" << std::hex << int(order[i]);
    EXPECT_EQ(0x77u, f.value[kvx::k3DRegFixed14]);
    EXPECT_EQ(0x40000u, f.color.offset);
    EXPECT_EQ(0u, f.color.format & kvx::kColor565) << "5-5-5 pixels";
    EXPECT_EQ(320u, kvx::ColorBufferWidth(f.color.format));
    EXPECT_EQ(0x80000u, f.depth.offset);
    EXPECT_EQ(256u, f.depth.format);
    EXPECT_EQ(0x00F800F8u, f.fogColor);
    EXPECT_EQ(0x80808080u, f.stipple[31]);
}

// Each entry has its own trace: a second entry's writes are not mixed into the first's, and an
// entry stopped by a refused command keeps what ran before the refusal.
TEST(Board3DRegisters, EachEntryTracesItsOwnWrites) {
    Board b;
    board::BoardProbe probe(b);
    std::uint32_t d1 = 0, d2 = 0;
    const std::uint32_t a1 = PutBatch(
        b, 0x100000, {kvx::Reg3D(kvx::k3DRegBlend, 1), kvx::Reg3D(kvx::k3DRegBlendSrc, 5)}, &d1);
    const std::uint32_t a2 = PutBatch(
        b, 0x100100,
        {kvx::Reg3D(kvx::k3DRegDither, 0), kvx::Reg3D(kvx::k3DRegColorBuffer, 1), 0, 0xF8000000},
        &d2);
    Commit(b, kvx::kReg3DRingSlot, ChipHeader(d1), a1);
    Commit(b, kvx::kReg3DRingSlot, ChipHeader(d2), a2);
    const std::vector<board::ChainTrace> chains = probe.Chains();
    ASSERT_EQ(2u, chains.size());
    ASSERT_EQ(2u, chains[0].registers.size());
    EXPECT_EQ(0x2006u, chains[0].registers[0].form);
    EXPECT_EQ(1u, chains[0].registers[0].value);
    EXPECT_EQ(0x2015u, chains[0].registers[1].form);
    EXPECT_EQ(5u, chains[0].registers[1].value);
    ASSERT_EQ(1u, chains[1].registers.size());
    EXPECT_EQ(0x2000u, chains[1].registers[0].form);
    EXPECT_TRUE(chains[1].stopped) << "the colour format sets reserved bits";
    EXPECT_EQ(0u, b.Registers3DFile().value[kvx::k3DRegDither]);
}

} // namespace
