// The capture benchmarks' board; see capture_rig.h.
#include "bench/capture_rig.h"

#include "display/drv.h"
#include "kvx/capture.h"
#include "kvx/miniport.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/system.h"

namespace kvxbench {

// Brings up an emulated board, its display device and the capture driver, then lends board memory
// to a user process. The constructor goes in dependency order and stops at the first failure with
// ok_ false, so extension_ and process_ are set only when ok() holds. PacketBuffer and Surface
// register ranges with that process and therefore need a successful set-up. The destructor undoes
// the steps in reverse and copes with a partly built rig.
CaptureBoard::CaptureBoard(std::uint32_t dmaMode) : dmaMode_(dmaMode) {
    plat::ResetSystem();
    kvxcap::RegisterImage();
    board::BoardConfig config;
    config.dmaMode = dmaMode;
    board_ = std::make_unique<board::Board>(config);
    driver_ = std::make_unique<plat::wm::DisplayDriver>(&::DrvEnableDriver);
    device_ = std::make_unique<plat::wm::DisplayDevice>(*driver_, board_->Miniport());
    DEVMODEW dm{};
    dm.dmSize = sizeof dm;
    dm.dmLogPixels = 96;
    dm.dmPelsWidth = 640;
    dm.dmPelsHeight = 480;
    dm.dmBitsPerPel = 8;
    dm.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT;
    // The && keeps kvxcap from being loaded unless the display device is enabled.
    ok_ = device_->Enable(dm) &&
          plat::LoadDriver(u"kvxcap.sys", u"kvxcap", &kvxcap_) == STATUS_SUCCESS;
    if (!ok_)
        return;
    UNICODE_STRING name;
    RtlInitUnicodeString(&name, u"\\Device\\VidCap0");
    PFILE_OBJECT file = nullptr;
    PDEVICE_OBJECT object = nullptr;
    ok_ = IoGetDeviceObjectPointer(&name, 0, &file, &object) == STATUS_SUCCESS;
    if (!ok_)
        return;
    // The lookup returned a referenced file object, which must be released; extension_ is then
    // usable only while kvxcap stays loaded.
    ObDereferenceObject(file);
    plat::IoRunDeferredWork();
    extension_ = static_cast<kvxcap::VC_DeviceExtension*>(object->DeviceExtension);
    process_ = plat::CreateProcess(false);
}

CaptureBoard::~CaptureBoard() {
    // A benchmark may have left the board stalled, so it executes again before teardown.
    if (board_)
        board_->SetPolicy(board::ExecPolicy::Immediate);
    if (process_ != 0)
        plat::DestroyProcess(process_); // closes its handles
    // Work deferred by closing the handles runs while the driver is still loaded.
    plat::IoRunDeferredWork();
    if (kvxcap_) {
        plat::DriverState state;
        plat::UnloadDriver(kvxcap_, &state);
    }
    device_.reset();
    driver_.reset();
    board_.reset();
}

BYTE* CaptureBoard::PacketBuffer() {
    DWORD returned = 0;
    plat::MiniportHandler* miniport = plat::FindMiniport(board_->Miniport());
    kvx::MiniportRequestOut out{};
    if (dmaMode_ == 1) {
        kvx::BusMemoryRequestIn in{};
        in.ulWord[1] = kvx::kPacketBufferBytes;
        miniport->DeviceIoControl(kvx::IOCTL_KVX_BUS_MEMORY_ALLOCATE, &in, sizeof in, &out,
                                  sizeof out, &returned);
    } else {
        kvx::MiniportRequestIn in{};
        in.ulWord[3] = kvx::kPacketBufferBytes / kvx::kAgpPageBytes;
        miniport->DeviceIoControl(kvx::IOCTL_KVX_AGP_RESERVE, &in, sizeof in, &out, sizeof out,
                                  &returned);
        // The commit takes the reserved address in word 0 and still finds the page count in word
        // 3.
        in.ulWord[0] = out.ulWord[0];
        miniport->DeviceIoControl(kvx::IOCTL_KVX_AGP_COMMIT, &in, sizeof in, &out, sizeof out,
                                  &returned);
        // The commit wrote to the same out block, so the reserved address is restored for the code
        // shared with mode 1.
        out.ulWord[0] = in.ulWord[0];
    }
    auto* buffer = reinterpret_cast<BYTE*>(static_cast<std::uintptr_t>(out.ulWord[0]));
    plat::ProcessRegisterRange(process_, buffer, kvx::kPacketBufferBytes, true);
    return buffer;
}

BYTE* CaptureBoard::Surface(std::uint32_t offset, std::uint32_t bytes) {
    // The offset is in bytes: 12u << 20 is 12 MB into video memory.
    BYTE* surface = board_->Vram() + offset;
    plat::ProcessRegisterRange(process_, surface, bytes, true);
    return surface;
}

void CaptureBoard::Fields(std::uint32_t count) {
    for (std::uint32_t i = 0; i < count; ++i) {
        plat::ClockAdvance(plat::ClockTime{board_->FieldMicroseconds()} *
                           plat::kTicksPerMicrosecond);
    }
}

} // namespace kvxbench
