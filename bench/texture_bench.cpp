// Time to copy a texture level from the client's linear image into the tiled layout the chip
// reads, as texture placement and sub-image updates do: a whole 256 x 256 level of 2-byte texels
// for each tile-row count, and a 100 x 60 rectangle at (3, 5) whose edges cut columns and bands.
//
// Columns: ZnlCopyLinearToTiled, which moves whole 8-byte column pieces and places only the
// bytes of a partial edge column one at a time. PerByte: every byte placed through
// ZnlTiledOffset, the rule the copy must match, as the yardstick of what the column moves save.
//
// The machine these run on is shared and noisy: compare medians of repetitions
// (--benchmark_repetitions=9 --benchmark_report_aggregates_only=true).
#include <benchmark/benchmark.h>

#include <vector>

#include "display/znl3d.h"

namespace {

constexpr ULONG kSide = 256;
constexpr ULONG kBytesPerTexel = 2;
constexpr ULONG kPitch = kSide * kBytesPerTexel;

struct Rect {
    ULONG x, y, width, height; // texels
};

constexpr Rect kWhole{0, 0, kSide, kSide};
constexpr Rect kPart{3, 5, 100, 60};

class Images {
public:
    Images() : source_(kPitch * kSide), destination_(kPitch * kSide) {
        for (size_t i = 0; i < source_.size(); ++i)
            source_[i] = static_cast<BYTE>(i * 7);
    }
    const BYTE* Source() const { return source_.data(); }
    BYTE* Destination() { return destination_.data(); }

private:
    std::vector<BYTE> source_;
    std::vector<BYTE> destination_;
};

void CopyColumns(Images& images, const Rect& r, ULONG tileRows) {
    const ULONG x = r.x * kBytesPerTexel;
    kvxdisp::ZnlCopyLinearToTiled(images.Source(), images.Destination(), r.width * kBytesPerTexel,
                                  kPitch, r.height, kPitch, tileRows, x, r.y, x, r.y);
}

void CopyPerByte(Images& images, const Rect& r, ULONG tileRows) {
    const BYTE* source = images.Source();
    BYTE* destination = images.Destination();
    for (ULONG j = r.y; j < r.y + r.height; ++j) {
        for (ULONG i = r.x * kBytesPerTexel; i < (r.x + r.width) * kBytesPerTexel; ++i)
            destination[kvxdisp::ZnlTiledOffset(i, j, tileRows, kPitch)] = source[j * kPitch + i];
    }
}

template <void (*Copy)(Images&, const Rect&, ULONG)>
void Run(benchmark::State& state, const Rect& r) {
    Images images;
    const auto tileRows = static_cast<ULONG>(state.range(0));
    for (auto _ : state) {
        Copy(images, r, tileRows);
        benchmark::DoNotOptimize(images.Destination());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * r.width * kBytesPerTexel *
                            r.height);
}

void BM_TiledLevel_Columns(benchmark::State& state) {
    Run<CopyColumns>(state, kWhole);
}
void BM_TiledLevel_PerByte(benchmark::State& state) {
    Run<CopyPerByte>(state, kWhole);
}
void BM_TiledRect_Columns(benchmark::State& state) {
    Run<CopyColumns>(state, kPart);
}
void BM_TiledRect_PerByte(benchmark::State& state) {
    Run<CopyPerByte>(state, kPart);
}

} // namespace

BENCHMARK(BM_TiledLevel_Columns)->RangeMultiplier(4)->Range(1, 64);
BENCHMARK(BM_TiledLevel_PerByte)->Arg(1)->Arg(8)->Arg(64);
BENCHMARK(BM_TiledRect_Columns)->Arg(1)->Arg(8)->Arg(64);
BENCHMARK(BM_TiledRect_PerByte)->Arg(8);
