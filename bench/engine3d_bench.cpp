// The board's 3D engine: pixels and triangles per second on one core for a table of states (flat;
// smooth with depth; textured nearest, linear, mipmapped; fog; blending) and sizes (quads of
// 16 x 16 tiling a 640 x 480 target, four layers of a 256 x 256 quad; one texel a pixel), each
// beside OSMesa's llvmpipe (one thread) and softpipe drawing the same, the skip mode's bytes per
// second, and the goal scenes beside OSMesa: eight layers of window-sized
// (640 x 480) smooth, depth-tested quads, and the same with a 256 x 256 mipmapped texture filtered
// linearly, drawn by llvmpipe on one thread and by softpipe (osmesa_opponent.cpp, in a child
// process each).
//
// Each iteration commits one 3D ring entry that holds the state words and the triangle lists;
// the board runs it inside the commit. The pixel counts are the engine's own.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "board/board.h"
#include "display/znl3d.h"
#include "engine3d_scene.h"
#include "kvx/packets.h"
#include "kvx/registers.h"
#include "kvx/state3d.h"
#include "osmesa_opponent.h"
#include "platform/hal/hal.h"
#include "platform/kernel/system.h"

namespace {

using bench3d::Scene;
using bench3d::State;

constexpr std::uint32_t kColorOffset = 0x100000, kDepthOffset = 0x280000;
constexpr std::uint32_t kTextureOffset = 0x800000, kStreamOffset = 0xA00000;
constexpr int kWidth = 640, kHeight = 480;
constexpr std::uint32_t kPitch = kWidth * 2;

std::vector<std::uint32_t> StateWords(State state) {
    using namespace kvx;
    const bool tex = bench3d::Textured(state);
    std::vector<std::uint32_t> w = {
        Reg3D(k3DRegColorBuffer, 1), kColorOffset, ColorBufferFormat(kWidth, kHeight, kPitch, true),
        Reg3D(k3DRegDepthBuffer, 1), kDepthOffset, DepthBufferFormat(kPitch)};
    const std::uint32_t minFilter = state == State::TexNearest  ? 1
                                    : state == State::TexLinear ? 2
                                                                : 4;
    const std::uint32_t regs[][2] = {{k3DRegDither, 0xF},
                                     {k3DRegWriteMask, bench3d::DepthTested(state) ? 3u : 2u},
                                     {k3DRegDepthTest, bench3d::DepthTested(state) ? 1u : 0u},
                                     {k3DRegDepthFunc, 4}, // LEQUAL: every iteration passes again
                                     {k3DRegShade, state == State::Flat ? 0xFu : 0u},
                                     {k3DRegCull, 1},
                                     {k3DRegAlphaFunc, 8},
                                     {k3DRegFog, state == State::Fog ? 1u : 0u},
                                     {k3DRegBlend, state == State::Blend ? 1u : 0u},
                                     {k3DRegBlendSrc, 5}, // SRC_ALPHA, ONE_MINUS_SRC_ALPHA
                                     {k3DRegBlendDst, 6},
                                     {k3DRegTexture, tex ? 1u : 0u},
                                     {k3DRegTexEnv, 3},
                                     {k3DRegMinFilter, minFilter},
                                     {k3DRegMagFilter, state == State::TexNearest ? 1u : 2u},
                                     {k3DRegMipmapMode, 3},
                                     {k3DRegWrapS, 1},
                                     {k3DRegWrapT, 1}};
    for (const auto& r : regs)
        w.push_back(Reg3D(r[0], r[1]));
    w.insert(w.end(), {Reg3D(k3DRegFogColor, 0), 0x808080});
    return w;
}

// The display driver's placement of a 256 x 256 texture of 2-byte texels: levels 0-3 in 2 KB
// units, levels 4-8 stacked in one shared tile.
constexpr std::uint32_t kLevelOffsets[9] = {0,      131072, 163840, 172032, 174080,
                                            174208, 174272, 174304, 174320};

std::vector<std::uint32_t> TextureWords() {
    std::vector<std::uint32_t> w = {kvx::Reg3D(kvx::k3DRegTextureBlock, 9 + 2), 9,
                                    0x100u | 4u << 16 | 1u << 19 | 5u << 23, 8u | 8u << 16};
    for (std::uint32_t k = 0; k < 9; ++k)
        w.push_back(kTextureOffset + kLevelOffsets[k]);
    return w;
}

// The checker the OSMesa side loads, in 5-6-5 and tiled by the display driver's copy.
void LoadTexture(board::Board& b) {
    for (std::uint32_t level = 0, size = 256; size >= 1; ++level, size /= 2) {
        std::vector<std::uint16_t> texels(size * size);
        for (std::uint32_t y = 0; y < size; ++y)
            for (std::uint32_t x = 0; x < size; ++x) {
                const bool on = ((x >> 3) ^ (y >> 3)) & 1;
                texels[y * size + x] = static_cast<std::uint16_t>(
                    (on ? 31 : 5) << 11 | (x & 0xFF) >> 2 << 5 | (y & 0xFF) >> 3);
            }
        kvxdisp::ZnlCopyLinearToTiled(reinterpret_cast<const BYTE*>(texels.data()),
                                      b.Vram() + kTextureOffset + kLevelOffsets[level], size * 2,
                                      size * 2, size, size * 2, 32, 0, 0, 0, 0);
    }
}

// Two triangles per quad, in list packets of at most 1,000 triangles.
void AppendQuads(const Scene& scene, std::vector<std::uint32_t>* w) {
    std::vector<kvx::HwVertex> vertices;
    for (const bench3d::Quad& q : scene.quads) {
        const float xs[4] = {q.x0, q.x1, q.x1, q.x0}, ys[4] = {q.y0, q.y0, q.y1, q.y1};
        const float ss[4] = {q.s0, q.s1, q.s1, q.s0}, ts[4] = {q.t0, q.t0, q.t1, q.t1};
        kvx::HwVertex v[4];
        for (int k = 0; k < 4; ++k) {
            v[k] = kvx::HwVertex{};
            v[k].x = xs[k];
            v[k].y = ys[k];
            v[k].z = q.z;
            v[k].rhw = 1;
            std::memcpy(&v[k].blue, &q.color[k], 4);
            v[k].alpha = 160;
            v[k].fog = static_cast<std::uint8_t>(k * 80);
            v[k].s = ss[k];
            v[k].t = ts[k];
        }
        vertices.insert(vertices.end(), {v[0], v[1], v[2], v[0], v[2], v[3]});
    }
    constexpr std::size_t kPerPacket = 3000;
    for (std::size_t at = 0; at < vertices.size(); at += kPerPacket) {
        const auto n = static_cast<std::uint32_t>(std::min(kPerPacket, vertices.size() - at));
        w->push_back(kvx::ListHeaderWord(kvx::kPacketTriangleList, n));
        w->push_back(n / 3 - 1);
        const std::size_t words = w->size();
        w->resize(words + n * kvx::kVertexDwords);
        std::memcpy(w->data() + words, vertices.data() + at, n * sizeof(kvx::HwVertex));
    }
}

class Rig {
public:
    Rig(State state, const Scene& scene) {
        plat::ResetSystem();
        board_ = std::make_unique<board::Board>();
        LoadTexture(*board_);
        words_ = StateWords(state);
        const std::vector<std::uint32_t> tex = TextureWords();
        words_.insert(words_.end(), tex.begin(), tex.end());
        AppendQuads(scene, &words_);
        if (words_.size() % 2)
            words_.push_back(kvx::kCmdNop);
        std::memcpy(board_->Vram() + kStreamOffset, words_.data(), words_.size() * 4);
        std::memset(board_->Vram() + kDepthOffset, 0xFF, kPitch * kHeight);
    }
    ~Rig() { board_.reset(); }

    void Run() {
        volatile ULONG* slot =
            reinterpret_cast<volatile ULONG*>(board_->RegisterBlock() + kvx::kReg3DRingSlot);
        WRITE_REGISTER_ULONG(slot, kvx::kRingEntryChip | (Dwords() / 2 - 1));
        WRITE_REGISTER_ULONG(slot + 1, kStreamOffset);
    }
    std::uint32_t Dwords() const { return static_cast<std::uint32_t>(words_.size()); }
    board::Board& Board() { return *board_; }

private:
    std::unique_ptr<board::Board> board_;
    std::vector<std::uint32_t> words_;
};

void Report(benchmark::State& st, Rig& rig, const board::Engine3DCounts& before) {
    const board::Engine3DCounts after = rig.Board().Engine3DCounters();
    if (!rig.Board().StreamErrors().empty()) {
        st.SkipWithError(rig.Board().StreamErrors()[0].text.c_str());
        return;
    }
    st.counters["px/s"] = benchmark::Counter(static_cast<double>(after.pixels - before.pixels),
                                             benchmark::Counter::kIsRate);
    st.counters["tri/s"] = benchmark::Counter(static_cast<double>(after.drawn - before.drawn),
                                              benchmark::Counter::kIsRate);
}

// args: state, quad size (16: tiles; 256: four layers of one quad)
void BM_Engine3D(benchmark::State& st) {
    const auto state = static_cast<State>(st.range(0));
    const int size = static_cast<int>(st.range(1));
    Rig rig(state, bench3d::TableScene(kWidth, kHeight, size));
    st.SetLabel(std::string(bench3d::kStateNames[st.range(0)]) +
                (size == 16 ? " 16x16" : " 256x256"));
    rig.Run();
    const board::Engine3DCounts before = rig.Board().Engine3DCounters();
    for (auto _ : st)
        rig.Run();
    Report(st, rig, before);
}
BENCHMARK(BM_Engine3D)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5, 6}, {16, 256}})
    ->Unit(benchmark::kMillisecond);

// The goal scenes: eight window-sized layers, smooth and depth-tested, plain or with the
// mipmapped texture filtered linearly.
void BM_Engine3DWindow(benchmark::State& st) {
    const State state = st.range(0) ? State::TexMipmap : State::SmoothDepth;
    Rig rig(state, bench3d::WindowLayers(kWidth, kHeight, 8));
    st.SetLabel(st.range(0) ? "window, mipmapped linear texture" : "window, smooth depth");
    rig.Run();
    const board::Engine3DCounts before = rig.Board().Engine3DCounters();
    for (auto _ : st)
        rig.Run();
    Report(st, rig, before);
}
BENCHMARK(BM_Engine3DWindow)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A scene drawn by OSMesa in a child process; the time of one frame is reported.
void OsMesa(benchmark::State& st, const char* driver, const Scene& scene, State state,
            const std::string& label) {
    std::string error;
    const double rate = bench3d::OsMesaPixelsPerSecond(driver, scene, state, &error);
    if (rate <= 0) {
        st.SkipWithError(error.c_str());
        return;
    }
    double pixels = 0;
    for (const bench3d::Quad& q : scene.quads)
        pixels += static_cast<double>(q.x1 - q.x0) * (q.y1 - q.y0);
    for (auto _ : st)
        st.SetIterationTime(pixels / rate);
    st.SetLabel(std::string(driver) + ", " + label);
    st.counters["px/s"] = benchmark::Counter(pixels * static_cast<double>(st.iterations()),
                                             benchmark::Counter::kIsRate);
}

// The goal scenes by OSMesa. args: driver (0 llvmpipe, 1 softpipe), textured.
void BM_OsMesaWindow(benchmark::State& st) {
    const bool textured = st.range(1) != 0;
    OsMesa(st, st.range(0) ? "softpipe" : "llvmpipe", bench3d::WindowLayers(kWidth, kHeight, 8),
           textured ? State::TexMipmap : State::SmoothDepth,
           textured ? "window, mipmapped linear texture" : "window, smooth depth");
}
BENCHMARK(BM_OsMesaWindow)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// The table's states and sizes by OSMesa, beside BM_Engine3D. args: state, quad size, driver.
void BM_OsMesa(benchmark::State& st) {
    const int size = static_cast<int>(st.range(1));
    OsMesa(st, st.range(2) ? "softpipe" : "llvmpipe", bench3d::TableScene(kWidth, kHeight, size),
           static_cast<State>(st.range(0)),
           std::string(bench3d::kStateNames[st.range(0)]) + (size == 16 ? " 16x16" : " 256x256"));
}
BENCHMARK(BM_OsMesa)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5, 6}, {16, 256}, {0, 1}})
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// Skip mode: the stream of 16 x 16 tiles run, checked and drawn not at all.
void BM_Engine3DSkip(benchmark::State& st) {
    Rig rig(State::SmoothDepth, bench3d::Tiles(kWidth, kHeight, 16));
    rig.Board().Set3DSkip(true);
    for (auto _ : st)
        rig.Run();
    st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations()) * rig.Dwords() * 4);
}
BENCHMARK(BM_Engine3DSkip)->Unit(benchmark::kMicrosecond);

} // namespace
