// Seeded random streams for the 3D engine, in both DMA modes: random register values and
// descriptors (some past video memory), texture blocks with levels anywhere, list, fan and strip
// packets with counts that disagree, vertices that are NaN, infinite or huge, and streams cut
// short. Nothing may crash or touch memory outside the board (the sanitizer preset watches), and
// every entry that stopped has its stream error recorded, and only those.
#include <gtest/gtest.h>

#include <limits>
#include <random>

#include "engine3d_harness.h"

namespace {

using board::Board;
using board::BoardConfig;
using namespace e3dtest;

class Fuzzer {
public:
    Fuzzer(Board& b, std::uint32_t seed) : b_(b), random_(seed) {}

    std::uint32_t Below(std::uint32_t n) { return static_cast<std::uint32_t>(random_() % n); }

    float Coordinate() {
        static const float special[] = {std::numeric_limits<float>::quiet_NaN(),
                                        std::numeric_limits<float>::infinity(),
                                        -std::numeric_limits<float>::infinity(),
                                        1e30f,
                                        -1e30f,
                                        3e7f,
                                        16777215.0f,
                                        -0.0f,
                                        0.5f};
        if (Below(10) == 0)
            return special[Below(sizeof special / sizeof special[0])];
        return static_cast<float>(static_cast<int>(Below(4000)) - 1000) / 16.0f;
    }

    kvx::HwVertex Vertex() {
        kvx::HwVertex v =
            V(Coordinate(), Coordinate(), random_(), Below(3) ? Below(1000) / 999.0f : Coordinate(),
              static_cast<std::uint8_t>(Below(256)),
              Below(4) ? Below(300) / 100.0f - 1 : Coordinate(),
              Below(4) ? Below(300) / 100.0f - 1 : Coordinate(),
              Below(4) ? 0.25f + Below(100) / 100.0f : Coordinate());
        if (Below(2))
            v = Marked(v);
        return v;
    }

    std::uint32_t Address() {
        switch (Below(5)) {
        case 0:
            return b_.VramBytes() - Below(8192);
        case 1:
            return board::kAgpDevice + Below(0x10000);
        case 2:
            return random_();
        default:
            return 0x800000 + Below(0x100000);
        }
    }

    // One random command appended to the stream.
    void Command(Stream& s) {
        switch (Below(12)) {
        case 0: // a value register, any value
            s.Reg(static_cast<std::uint8_t>(Below(0x27)), random_() & 0xFFFF);
            break;
        case 1: { // a colour buffer, sometimes past video memory
            const std::uint32_t offset = Below(3) ? 0x200000 + Below(0x1000) * 2 : Address();
            s.Color(offset, 4 + Below(124), 4 + Below(124), 256 + Below(4) * 8, Below(2) != 0);
            break;
        }
        case 2:
            s.Depth(Below(3) ? 0x300000 : Address(), Below(3) ? 256 : 8 * Below(512));
            break;
        case 3: { // a texture block: format, sizes and levels at random
            std::vector<std::uint32_t> levels(1 + Below(11));
            for (std::uint32_t& a : levels)
                a = Address();
            const std::uint32_t format =
                Below(3) ? (0x100u | (3 + Below(2)) << 16 | Below(3) << 19 | (5 + Below(2)) << 23)
                         : random_();
            s.Texture(format, Below(Below(4) ? 9 : 16), Below(Below(4) ? 9 : 16), levels);
            break;
        }
        case 4: {
            std::vector<std::uint32_t> entries(1 + Below(16));
            for (std::uint32_t& e : entries)
                e = random_();
            s.Palette(Below(240), entries);
            break;
        }
        case 5: {
            std::vector<std::uint32_t> rows(Below(33));
            for (std::uint32_t& r : rows)
                r = random_();
            s.StippleRows(rows);
            break;
        }
        case 6:
        case 7:
        case 8: { // a list packet, its count usually right
            const bool triangles = Below(3) != 0;
            std::vector<kvx::HwVertex> v((triangles ? 3 : 2) * (1 + Below(6)));
            for (kvx::HwVertex& x : v)
                x = Vertex();
            s.List(triangles ? kvx::kPacketTriangleList : kvx::kPacketLineList, v);
            if (Below(8) == 0)
                s.w[s.w.size() - v.size() * kvx::kVertexDwords - 1] = random_();
            break;
        }
        case 9: { // a fan or strip, its header usually right
            std::vector<kvx::HwVertex> v(3 + Below(8));
            for (kvx::HwVertex& x : v)
                x = Vertex();
            s.FanStrip(Below(2) ? kvx::kPacketFan : kvx::kPacketStrip, v);
            if (Below(6) == 0)
                s.w[s.w.size() - v.size() * kvx::kVertexDwords - 1 - Below(2)] = random_();
            break;
        }
        case 10: // a packet header announcing a huge count
            s.Append({kvx::ListHeaderWord(Below(2), 3) | 0xFFFF, 0xFFFFFFFF});
            break;
        default: // the test state, so that the next packets draw
            s.Append(BaseState()
                         .Reg(kvx::k3DRegWriteMask, Below(4))
                         .Reg(kvx::k3DRegDepthTest, Below(2))
                         .Reg(kvx::k3DRegTexture, Below(2))
                         .Reg(kvx::k3DRegFog, Below(2))
                         .Reg(kvx::k3DRegBlend, Below(2))
                         .w);
            break;
        }
    }

    Stream Make() {
        Stream s;
        const std::uint32_t n = 1 + Below(10);
        for (std::uint32_t i = 0; i < n; ++i)
            Command(s);
        if (Below(5) == 0) // cut short
            s.w.resize(Below(static_cast<std::uint32_t>(s.w.size()) + 1));
        return s;
    }

private:
    Board& b_;
    std::mt19937 random_;
};

void Fuzz(std::uint32_t dmaMode, std::uint32_t seed, int streams) {
    BoardConfig config;
    config.dmaMode = dmaMode;
    Board b(config);
    board::BoardProbe probe(b);
    Fuzzer fuzzer(b, seed);
    std::uint32_t stopped = 0;
    for (int i = 0; i < streams; ++i) {
        const Stream s = fuzzer.Make();
        if (s.w.empty())
            continue;
        probe.ClearChains();
        const std::uint64_t before = b.StreamErrorCount();
        if (dmaMode == 1)
            RunStreamBus(b, s, 2 * fuzzer.Below(200));
        else
            RunStream(b, s);
        const std::vector<board::ChainTrace> chains = probe.Chains();
        ASSERT_EQ(1u, chains.size()) << "stream " << i;
        const bool errors = b.StreamErrorCount() != before;
        ASSERT_EQ(errors, chains[0].stopped) << "stream " << i;
        stopped += errors;
        // The board still runs: a fence after the stream lands.
        Stream fence;
        fence.Append({kvx::kCmdStoreDword,
                      boardtest::SharedField(b, offsetof(kvx::MiniportSharedBlock, ul3DCompleted)),
                      static_cast<std::uint32_t>(i)});
        RunStream(b, fence);
        ASSERT_EQ(static_cast<std::uint32_t>(i), b.Shared()->ul3DCompleted.Load())
            << "stream " << i;
    }
    // Both kinds of entries occurred.
    EXPECT_GT(stopped, static_cast<std::uint32_t>(streams / 10));
    EXPECT_LT(stopped, static_cast<std::uint32_t>(streams * 9 / 10));
    EXPECT_GT(b.Engine3DCounters().pixels, 0u);
}

TEST(Board3DFuzz, RandomStreamsInDmaMode0) {
    Fuzz(0, 0xB3D0, 1500);
}

TEST(Board3DFuzz, RandomStreamsThroughTheBusInterfaceBlock) {
    Fuzz(1, 0xB3D1, 1500);
}

} // namespace
