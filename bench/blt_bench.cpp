// Time per call of the display driver's accelerated block transfers against the engine's own
// routines on the same surface: solid fills and screen-to-screen copies of 16x16 and 256x256
// pixels on a 1024x768, 16 bpp screen of the emulated board.
//
// Every call holds the device's lock, as GDI's serialisation does, and calls the routine itself:
// Driver/Immediate: DrvBitBlt with the board executing every ring entry inside its commit, so
// the time holds the driver's packet writing, the ring protocol and the board's blitter.
// Driver/Queued: DrvBitBlt with the board stalled while the clock runs and drained with the clock
// stopped every 512 calls (the command buffer is given room then too), so the time is the
// driver's side alone (the decision, packets written, batches issued or merged while the ring is
// full). Engine: EngBitBlt on the screen's engine bitmap, the driver's fallback.
//
// The machine these run on is shared and noisy: compare medians of repetitions
// (--benchmark_repetitions=9 --benchmark_report_aggregates_only=true), or count instructions per
// call with callgrind (--toggle-collect on kvxdisp::DrvBitBlt or EngBitBlt), which is exact.
#include <benchmark/benchmark.h>

#include <memory>

#include "board/board.h"
#include "display/blt.h"
#include "display/drv.h"
#include "display/fence.h"
#include "platform/ddi/engine.h"
#include "platform/kernel/system.h"
#include "platform/wm/harness.h"

namespace {

enum class Kind { Fill, Copy };
enum class Path { Immediate, Queued, Engine };

constexpr int kDrainEvery = 512;

class Rig {
public:
    Rig() {
        plat::ResetSystem();
        board_ = std::make_unique<board::Board>();
        driver_ = std::make_unique<plat::wm::DisplayDriver>(&::DrvEnableDriver);
        device_ = std::make_unique<plat::wm::DisplayDevice>(*driver_, board_->Miniport());
        DEVMODEW dm{};
        dm.dmSize = sizeof dm;
        dm.dmSpecVersion = DM_SPECVERSION;
        dm.dmLogPixels = 96;
        dm.dmPelsWidth = 1024;
        dm.dmPelsHeight = 768;
        dm.dmBitsPerPel = 16;
        dm.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT;
        ok_ = device_->Enable(dm);
        plat::InitSolidBrush(brush_, 0x1234);
    }
    ~Rig() {
        board_->SetPolicy(board::ExecPolicy::Immediate);
        device_.reset();
        driver_.reset();
        board_.reset();
    }
    bool ok() const { return ok_; }

    // Runs everything queued and makes sure the command buffer has room for the next calls
    // (wrapping it now if need be), so that no timed call waits for the stalled board.
    void Drain() {
        board_->SetPolicy(board::ExecPolicy::Immediate);
        auto lock = device_->Lock();
        kvxdisp::PDEV* ppdev = reinterpret_cast<kvxdisp::PDEV*>(device_->dhpdev());
        kvxdisp::DrainAndWaitIdle(ppdev);
        ULONG* room = kvxdisp::RingReserve(ppdev, kvxdisp::kMaxRingReserveDwords);
        kvxdisp::RingRewind(ppdev, room);
        board_->SetPolicy(board::ExecPolicy::Stalled);
    }
    board::Board& board() { return *board_; }

    // One call: a fill at (x, y) or a copy from (x, y) to (x + 300, y) of n x n pixels.
    BOOL Draw(Kind kind, Path path, LONG n, LONG x, LONG y) {
        SURFOBJ* screen = device_->PrimarySurface();
        RECTL rect =
            kind == Kind::Fill ? RECTL{x, y, x + n, y + n} : RECTL{x + 300, y, x + 300 + n, y + n};
        POINTL src = {x, y};
        POINTL origin = {0, 0};
        const ULONG rop4 = kind == Kind::Fill ? 0xF0F0 : 0xCCCC;
        SURFOBJ* source = kind == Kind::Fill ? nullptr : screen;
        auto lock = device_->Lock();
        if (path == Path::Engine)
            return EngBitBlt(screen, source, nullptr, nullptr, nullptr, &rect,
                             source ? &src : nullptr, nullptr, &brush_, &origin, rop4);
        return kvxdisp::DrvBitBlt(screen, source, nullptr, nullptr, nullptr, &rect,
                                  source ? &src : nullptr, nullptr, &brush_, &origin, rop4);
    }

private:
    std::unique_ptr<board::Board> board_;
    std::unique_ptr<plat::wm::DisplayDriver> driver_;
    std::unique_ptr<plat::wm::DisplayDevice> device_;
    plat::EngBrush brush_;
    bool ok_ = false;
};

void Run(benchmark::State& state, Kind kind, Path path) {
    Rig rig;
    if (!rig.ok()) {
        state.SkipWithError("the display device did not enable");
        return;
    }
    const LONG n = static_cast<LONG>(state.range(0));
    if (path == Path::Queued)
        rig.Drain();
    int calls = 0;
    LONG x = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(rig.Draw(kind, path, n, x, 16));
        x = (x + 8) & 255;
        if (path == Path::Queued && ++calls % kDrainEvery == 0) {
            state.PauseTiming();
            rig.Drain();
            state.ResumeTiming();
        }
    }
    if (path == Path::Queued)
        rig.Drain();
    state.SetItemsProcessed(state.iterations());
}

void BM_Fill_Driver_Immediate(benchmark::State& s) {
    Run(s, Kind::Fill, Path::Immediate);
}
void BM_Fill_Driver_Queued(benchmark::State& s) {
    Run(s, Kind::Fill, Path::Queued);
}
void BM_Fill_Engine(benchmark::State& s) {
    Run(s, Kind::Fill, Path::Engine);
}
void BM_Copy_Driver_Immediate(benchmark::State& s) {
    Run(s, Kind::Copy, Path::Immediate);
}
void BM_Copy_Driver_Queued(benchmark::State& s) {
    Run(s, Kind::Copy, Path::Queued);
}
void BM_Copy_Engine(benchmark::State& s) {
    Run(s, Kind::Copy, Path::Engine);
}

BENCHMARK(BM_Fill_Driver_Immediate)->Arg(16)->Arg(256);
BENCHMARK(BM_Fill_Driver_Queued)->Arg(16)->Arg(256);
BENCHMARK(BM_Fill_Engine)->Arg(16)->Arg(256);
BENCHMARK(BM_Copy_Driver_Immediate)->Arg(16)->Arg(256);
BENCHMARK(BM_Copy_Driver_Queued)->Arg(16)->Arg(256);
BENCHMARK(BM_Copy_Engine)->Arg(16)->Arg(256);

} // namespace

BENCHMARK_MAIN();
