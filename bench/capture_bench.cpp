// The capture driver's frame paths for a 640 x 480 YUY2 frame (614,400 bytes) on the emulated
// board, in DMA modes 0 and 1, with kvxdisp booted and kvxcap loaded and set up through its
// control codes by a user process (video port on two surfaces, packet buffers from the miniport).
//
// Capture/BuildAndSubmit: what the deferred procedure does before it waits for the fence: the
// destination's page list, the packet list and its submission to the command FIFO, with the
// board stalled (drained with the clock stopped every 256 frames), so the time is the driver's.
// Capture/BusMaster: a whole frame by bus master as the deferred procedure delivers it, the board
// executing the packet list inside the submission: frames a second and bytes a second.
// Capture/Processor: IOCTL_VC_FRAME from the user process, the frame copied by the processor from
// the capture view into its buffer.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/capture_rig.h"
#include "board/board.h"
#include "capture/kernel/kvxcap.h"
#include "display/drv.h"
#include "kvx/capture.h"
#include "kvx/miniport.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/system.h"
#include "platform/ntddk/iomanager.h"
#include "platform/win32/win32.h"
#include "platform/wm/harness.h"

namespace {

constexpr std::uint32_t kWidth = 640;
constexpr std::uint32_t kHeight = 480;
constexpr std::uint32_t kFrameBytes = 2 * kWidth * kHeight;
constexpr int kDrainEvery = 256;

// The board with kvxcap set up for a 640 x 480 YUY2 capture through its control codes on the
// process's handle.
class Rig : public kvxbench::CaptureBoard {
public:
    explicit Rig(std::uint32_t dmaMode) : CaptureBoard(dmaMode) {
        if (!ok_)
            return;
        plat::ProcessScope scope(process());
        handle_ = CreateFileW(u"\\\\.\\VidCap0", GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                              OPEN_EXISTING, 0, nullptr);
        ok_ = handle_ != INVALID_HANDLE_VALUE && SetUp();
    }

    BYTE* frame() { return frame_; }

    BOOL Call(DWORD code, const void* in, DWORD inBytes, DWORD outBytes = 0) {
        plat::ProcessScope scope(process());
        BYTE* block = static_cast<BYTE*>(plat::ProcessVirtualAlloc(4096));
        std::memcpy(block, in, inBytes);
        DWORD bytes = 0;
        const BOOL ok =
            DeviceIoControl(handle_, code, block, inBytes, outBytes ? block + 2048 : nullptr,
                            outBytes, &bytes, nullptr);
        plat::ProcessVirtualFree(block);
        return ok;
    }
    template <typename T> BOOL Call(DWORD code, const T& record, DWORD outBytes = 0) {
        return Call(code, &record, sizeof record, outBytes);
    }

private:
    bool SetUp() {
        BYTE* surface1 = Surface(12u << 20, kFrameBytes);
        BYTE* surface2 = Surface(13u << 20, kFrameBytes);
        frame_ = static_cast<BYTE*>(plat::ProcessVirtualAlloc(kFrameBytes));
        kvx::VC_FormatConfig format{sizeof format, kvx::kFormatYuy2, kWidth, kHeight, 0, 0, {}};
        kvx::VC_VideoPortConfig port{kWidth, kHeight, {}, 16, 0, {}};
        kvx::VC_VideoPortUpdate update{};
        update.dwSurface1 = Address(surface1);
        update.dwSurface2 = Address(surface2);
        update.dwFourCC = kvx::kFourCCYuy2;
        update.dwCommand = kvx::kPortProgram;
        const kvx::VC_BusMasterConfig busMaster{Address(PacketBuffer()), Address(PacketBuffer()),
                                                2 * kWidth, Address(surface1), Address(surface2)};
        const bool ok = Call(kvx::IOCTL_VC_CONFIG_FORMAT, format) &&
                        Call(kvx::IOCTL_VC_CREATE_VIDEO_PORT, port) &&
                        Call(kvx::IOCTL_VC_UPDATE_VIDEO_PORT, update) &&
                        Call(kvx::IOCTL_VC_BUS_MASTER, busMaster);
        // Two fields put a picture into both surfaces.
        Fields(2);
        return ok;
    }

    HANDLE handle_ = INVALID_HANDLE_VALUE;
    BYTE* frame_ = nullptr;
};

// As the deferred procedure: at DISPATCH_LEVEL with the capture lock.
class DpcScope {
public:
    explicit DpcScope(kvxcap::VC_DeviceExtension* e) : e_(e) {
        KeRaiseIrql(DISPATCH_LEVEL, &irql_);
        KeAcquireSpinLockAtDpcLevel(&e_->CaptureLock);
    }
    ~DpcScope() {
        KeReleaseSpinLockFromDpcLevel(&e_->CaptureLock);
        KeLowerIrql(irql_);
    }

private:
    kvxcap::VC_DeviceExtension* e_;
    KIRQL irql_ = 0;
};

// The rig of the benchmark's DMA mode, or null after reporting the failed set-up.
std::unique_ptr<Rig> MakeRig(benchmark::State& state) {
    auto rig = std::make_unique<Rig>(static_cast<std::uint32_t>(state.range(0)));
    if (!rig->ok()) {
        state.SkipWithError("the capture set-up failed");
        return nullptr;
    }
    return rig;
}

void BM_BuildAndSubmit(benchmark::State& state) {
    const std::unique_ptr<Rig> made = MakeRig(state);
    if (!made)
        return;
    Rig& rig = *made;
    kvxcap::VC_DeviceExtension* e = rig.extension();
    plat::ProcessScope scope(rig.process());
    rig.board().SetPolicy(board::ExecPolicy::Stalled);
    int submitted = 0;
    for (auto _ : state) {
        DpcScope dpc(e);
        const ULONG pages = kvxcap::HW_MapPageTable(e, rig.frame(), kFrameBytes);
        const BOOLEAN built = kvxcap::HW_SetupPacketForLineBlt(e, TRUE, 0);
        const BOOLEAN taken = kvxcap::HW_HPFBltFrameBuffer(e, TRUE);
        if (pages == 0 || !built || !taken) {
            state.SkipWithError("the packet list was not submitted");
            break;
        }
        if (++submitted % kDrainEvery == 0) {
            state.PauseTiming();
            rig.board().Release();
            rig.board().SetPolicy(board::ExecPolicy::Stalled);
            state.ResumeTiming();
        }
    }
    rig.board().Release();
    // 12 dwords a packet and a tail of 6 or 8.
    state.counters["packets"] = static_cast<double>(e->DwordCountA / 12);
}

void BM_BusMaster(benchmark::State& state) {
    const std::unique_ptr<Rig> made = MakeRig(state);
    if (!made)
        return;
    Rig& rig = *made;
    kvxcap::VC_DeviceExtension* e = rig.extension();
    plat::ProcessScope scope(rig.process());
    ULONG time = 0;
    for (auto _ : state) {
        DpcScope dpc(e);
        if (kvxcap::HW_CaptureService(e, nullptr, rig.frame(), &time, kFrameBytes) != kFrameBytes) {
            state.SkipWithError("no frame");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * std::int64_t{kFrameBytes});
}

void BM_Processor(benchmark::State& state) {
    const std::unique_ptr<Rig> made = MakeRig(state);
    if (!made)
        return;
    Rig& rig = *made;
    kvx::VIDEOHDR header{};
    header.lpData = Rig::Address(rig.frame());
    header.dwBufferLength = kFrameBytes;
    for (auto _ : state) {
        if (!rig.Call(kvx::IOCTL_VC_FRAME, header, sizeof header)) {
            state.SkipWithError("IOCTL_VC_FRAME failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * std::int64_t{kFrameBytes});
}

BENCHMARK(BM_BuildAndSubmit)->Name("Capture/BuildAndSubmit")->Arg(0)->Arg(1)->ArgName("dma");
BENCHMARK(BM_BusMaster)->Name("Capture/BusMaster")->Arg(0)->Arg(1)->ArgName("dma");
BENCHMARK(BM_Processor)->Name("Capture/Processor")->Arg(0)->Arg(1)->ArgName("dma");

} // namespace
