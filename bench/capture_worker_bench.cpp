// Frames through kvxcap32's streaming worker on the emulated board, beside the kernel-only
// figures of capture_bench.cpp: kvxcap loaded with kvxdisp booted, a standard user's process
// capturing YUY2 frames of 320 x 240 or 640 x 480 through kvxcap32 (set up through its wrappers,
// streamed by its worker with three buffers, each handed back from the driver callback). The
// board executes its command processor inline; the clock is virtual and the benchmark moves it
// field by field, waiting after each field until the worker has handed every filled buffer back.
//
// One iteration is one frame: the fields until it, the capture interrupt and deferred procedure,
// the bus-master blits into the client's pages, the completion, the worker's wake-up, the
// callback and the next buffer request. Real time gives the frames a second the whole path can
// deliver; the process's CPU time (every thread) per iteration is the CPU time per frame.
#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>
#include <thread>

#include "bench/capture_rig.h"
#include "capture/user/device.h"
#include "kvx/capture.h"
#include "platform/kernel/system.h"

namespace {

using namespace kvxcap32;

constexpr int kBuffers = 3;

struct Counter {
    std::atomic<std::uint64_t> frames{0};
    std::atomic<std::uint64_t> handedBack{0};
    std::atomic<DWORD> skipped{0};
    VC_UserDevice* device = nullptr;
};
Counter gCounter;

void Callback(HDRVR, UINT message, DWORD_PTR, DWORD_PTR parameter, DWORD_PTR) {
    if (message == MM_DRVM_ERROR) {
        gCounter.skipped = static_cast<DWORD>(parameter);
    }
    if (message != MM_DRVM_DATA) {
        return;
    }
    auto* header = reinterpret_cast<LPVIDEOHDR>(parameter);
    if ((header->dwFlags & VHDR_KEYFRAME) == 0) {
        return; // handed back by the end, unfilled
    }
    ++gCounter.frames;
    header->dwFlags = 0;
    VC_StreamAddBuffer(gCounter.device, header);
    ++gCounter.handedBack;
}

class WorkerRig : public kvxbench::CaptureBoard {
public:
    WorkerRig(std::uint32_t dmaMode, std::uint32_t width, std::uint32_t height)
        : CaptureBoard(dmaMode), scope_(process()) {
        if (!ok_)
            return;
        const std::uint32_t frameBytes = 2 * width * height;
        device_ = VC_OpenDevice(nullptr, 0);
        BYTE* surface1 = Surface(12u << 20, frameBytes);
        BYTE* surface2 = Surface(13u << 20, frameBytes);
        const kvx::VC_FormatConfig format{sizeof format, kvx::kFormatYuy2, width, height, 0, 0, {}};
        const kvx::VC_VideoPortConfig port{width, height, {}, 16, 0, {}};
        kvx::VC_VideoPortUpdate update{};
        update.dwSurface1 = Address(surface1);
        update.dwSurface2 = Address(surface2);
        update.dwFourCC = kvx::kFourCCYuy2;
        update.dwCommand = kvx::kPortProgram;
        ok_ = device_ != nullptr && VC_ConfigFormat(device_, &format) &&
              VC_CreateVideoPort(device_, &port) && VC_UpdateVideoPort(device_, &update) &&
              VC_BusMasterSetup(device_, Address(PacketBuffer()), Address(PacketBuffer()),
                                2 * width, Address(surface1), Address(surface2));
        if (!ok_)
            return;
        gCounter.frames = 0;
        gCounter.handedBack = 0;
        gCounter.skipped = 0;
        gCounter.device = device_;
        callback_ = {reinterpret_cast<DWORD_PTR>(&Callback), DCB_FUNCTION << 16, nullptr, 0};
        ok_ = VC_StreamInit(device_, &callback_, 33333);
        for (int i = 0; ok_ && i < kBuffers; ++i) {
            auto* header = static_cast<LPVIDEOHDR>(plat::ProcessVirtualAlloc(sizeof(VIDEOHDR)));
            header->lpData = Address(plat::ProcessVirtualAlloc(frameBytes));
            header->dwBufferLength = frameBytes;
            VC_StreamAddBuffer(device_, header);
        }
        ok_ = ok_ && VC_StreamStart(device_);
    }
    ~WorkerRig() override {
        VC_CloseDevice(device_); // ends the worker, which returns the buffers
    }

    // Moves the clock field by field until one more frame came and was handed back.
    bool NextFrame() {
        const std::uint64_t target = gCounter.frames + 1;
        for (int n = 0; n < 64; ++n) {
            // A field ending on another thread (a waiting thread lets the clock run) is waited
            // for, so that every move here is a field.
            const std::uint64_t fields = board().VideoFields();
            Fields(1);
            while (board().VideoFields() == fields || gCounter.handedBack < gCounter.frames) {
                std::this_thread::yield();
            }
            if (gCounter.frames >= target) {
                return true;
            }
        }
        return false;
    }

private:
    plat::ProcessScope scope_;
    VC_UserDevice* device_ = nullptr;
    VC_StreamCallback callback_{};
};

void BM_WorkerFrames(benchmark::State& state) {
    const auto width = static_cast<std::uint32_t>(state.range(0));
    WorkerRig rig(static_cast<std::uint32_t>(state.range(2)), width, width * 3 / 4);
    if (!rig.ok()) {
        state.SkipWithError("the capture set-up failed");
        return;
    }
    for (auto _ : state) {
        if (!rig.NextFrame()) {
            state.SkipWithError("no frame in 64 fields");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * std::int64_t{2} * width * (width * 3 / 4));
    state.counters["skipped"] = static_cast<double>(gCounter.skipped.load());
}

BENCHMARK(BM_WorkerFrames)
    ->Name("Capture/Worker")
    ->Args({320, 240, 0})
    ->Args({640, 480, 0})
    ->Args({320, 240, 1})
    ->Args({640, 480, 1})
    ->ArgNames({"width", "height", "dma"})
    ->UseRealTime()
    ->MeasureProcessCPUTime();

} // namespace
