// The demo's capture part; see capture.h.
#include "tools/demo/capture.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "capture/user/decoder.h"
#include "capture/user/device.h"
#include "capture/user/i2cclient.h"
#include "capture/user/tuner.h"
#include "kvx/capture.h"
#include "kvx/i2c.h"
#include "kvx/miniport.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/system.h"
#include "platform/win32/win32.h"

namespace demo {

namespace {

constexpr int kStreamedFrames = 8;
constexpr std::uint32_t kFrameBytes = 2 * kCaptureWidth * kCaptureHeight;

std::uint32_t Address(const void* p) {
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(p));
}

DWORD Miniport(board::Board& board, DWORD code, const void* in, DWORD inBytes, void* out,
               DWORD outBytes) {
    DWORD returned = 0;
    return plat::FindMiniport(board.Miniport())
        ->DeviceIoControl(code, in, inBytes, out, outBytes, &returned);
}

// 32 KB from the miniport, as the user half gets its packet buffers through the display driver's
// pass-through escapes: an AGP commit in DMA mode 0, bus-interface memory in mode 1.
std::uint8_t* PacketBuffer(board::Board& board, std::uint32_t busType) {
    kvx::MiniportRequestOut out{};
    if (busType == 1) {
        kvx::BusMemoryRequestIn in{};
        in.ulWord[1] = kvx::kPacketBufferBytes;
        if (Miniport(board, kvx::IOCTL_KVX_BUS_MEMORY_ALLOCATE, &in, sizeof in, &out, sizeof out) !=
            ERROR_SUCCESS)
            return nullptr;
        return reinterpret_cast<std::uint8_t*>(static_cast<std::uintptr_t>(out.ulWord[0]));
    }
    kvx::MiniportRequestIn in{};
    in.ulWord[3] = kvx::kPacketBufferBytes / kvx::kAgpPageBytes;
    if (Miniport(board, kvx::IOCTL_KVX_AGP_RESERVE, &in, sizeof in, &out, sizeof out) !=
        ERROR_SUCCESS)
        return nullptr;
    kvx::MiniportRequestIn commit{};
    commit.ulWord[0] = out.ulWord[0];
    commit.ulWord[3] = in.ulWord[3];
    if (Miniport(board, kvx::IOCTL_KVX_AGP_COMMIT, &commit, sizeof commit, &out, sizeof out) !=
        ERROR_SUCCESS)
        return nullptr;
    return reinterpret_cast<std::uint8_t*>(static_cast<std::uintptr_t>(commit.ulWord[0]));
}

void FreePacketBuffer(board::Board& board, std::uint32_t busType, std::uint8_t* buffer) {
    kvx::MiniportRequestIn in{};
    in.ulWord[0] = Address(buffer);
    Miniport(board, busType == 1 ? kvx::IOCTL_KVX_BUS_MEMORY_FREE : kvx::IOCTL_KVX_AGP_FREE, &in,
             busType == 1 ? sizeof(kvx::BusMemoryRequestIn) : sizeof in, nullptr, 0);
}

// The bus type, as the first channel open asks it (a request kvxcap32 has no wrapper for).
bool BusType(kvxcap32::VC_UserDevice* device, std::uint32_t* busType) {
    auto* reply = static_cast<std::uint32_t*>(plat::ProcessVirtualAlloc(sizeof(std::uint32_t)));
    DWORD bytes = 0;
    const bool ok = DeviceIoControl(device->hDevice, kvx::IOCTL_VC_GET_BUS_TYPE, nullptr, 0, reply,
                                    sizeof *reply, &bytes, nullptr) != FALSE;
    *busType = *reply;
    plat::ProcessVirtualFree(reply);
    return ok;
}

std::uint32_t Clamp(double value) {
    return static_cast<std::uint32_t>(std::clamp(value, 0.0, 255.0) + 0.5);
}

// YUY2 to 0x00RRGGBB with the BT.601 weights.
std::vector<std::uint32_t> ToRgb(const std::uint8_t* frame, std::uint32_t width,
                                 std::uint32_t height) {
    std::vector<std::uint32_t> pixels(std::size_t(width) * height);
    for (std::uint32_t i = 0; i < width * height; ++i) {
        const std::uint8_t* pair = frame + (i & ~1u) * 2;
        const double y = frame[2 * i], u = pair[1] - 128.0, v = pair[3] - 128.0;
        pixels[i] = Clamp(y + 1.402 * v) << 16 | Clamp(y - 0.344 * u - 0.714 * v) << 8 |
                    Clamp(y + 1.772 * u);
    }
    return pixels;
}

std::uint32_t FieldOf(const std::uint8_t* frame) {
    return board::TestPicture::DecodeNumber(frame);
}

bool WriteFrame(const std::string& path, const std::uint8_t* frame) {
    const bool ok = board::ScanOut::WritePng(path, ToRgb(frame, kCaptureWidth, kCaptureHeight),
                                             kCaptureWidth, kCaptureHeight);
    std::printf("  %s: field %u%s\n", path.c_str(), FieldOf(frame), ok ? "" : " (NOT WRITTEN)");
    return ok;
}

const char* InputName(int input) {
    switch (input) {
    case kvxcap32::kInputComposite:
        return "composite";
    case kvxcap32::kInputLumaChroma:
        return "luma/chroma";
    case kvxcap32::kInputComposite2:
        return "second composite";
    case kvxcap32::kInputTunerCable:
        return "tuner, cable channels";
    case kvxcap32::kInputTunerBroadcast:
        return "tuner, broadcast channels";
    default:
        return "unknown";
    }
}

// The decoder started for NTSC on the chosen input and scaled to the capture size; the tuner on
// the channel asked for.
bool SetUpDecoder(board::Board& board, const CaptureOptions& options) {
    using namespace kvxcap32;
    bool ok = HwVD_Init() == ERROR_SUCCESS && HwVD_SetTVFormat(kStdNtsc) == ERROR_SUCCESS;
    const DWORD input = HwVD_SetVideoSource(static_cast<BYTE>(options.input));
    ok = ok && input == ERROR_SUCCESS;
    HwVD_SetScale(kCaptureWidth, 2 * kCaptureHeight);
    BYTE id = 0;
    HwVD_GetPartID(&id);
    std::printf("  decoder (part 0x%X): NTSC, input %d (%s)%s, scaled to %ux%u\n", id >> 4,
                options.input, InputName(options.input), input == ERROR_SUCCESS ? "" : " REFUSED",
                kCaptureWidth, 2 * kCaptureHeight);
    if (options.channel >= 0) {
        DWORD minimum = 0, maximum = 0;
        TVT_ChannelMinMax(&minimum, &maximum);
        const DWORD result = TVT_SetChannel(static_cast<DWORD>(options.channel));
        DWORD current = 0;
        TVT_GetChannel(&current);
        const char* what = result == ERROR_SUCCESS      ? "locked"
                           : result == kTunerNoLock     ? "no lock"
                           : result == kTunerOutOfRange ? "out of range"
                                                        : "not programmed";
        std::printf("  tuner: channel %d of %u-%u (%s plan): %s, vision carrier %.2f MHz, current "
                    "channel %u\n",
                    options.channel, minimum, maximum,
                    VideoSrc == kInputTunerCable ? "cable" : "broadcast", what,
                    board.Tuner().VisionCarrierKhz() / 1000.0, current);
        ok = ok && result == ERROR_SUCCESS;
    }
    return ok;
}

// The stream's client: every frame the worker returns is counted and handed straight back until
// enough have come; skips are reported.
struct StreamClient {
    kvxcap32::VC_UserDevice* device = nullptr;
    std::atomic<int> frames{0};
    std::atomic<int> handedBack{0}; // buffers added again from the callback
    std::atomic<DWORD> skipped{0};
    // Written on the worker only, read once it has ended: the fields of the frames in order, and
    // the first and the last frame (their buffers are filled again).
    std::vector<std::uint32_t> fields;
    std::vector<std::uint8_t> first, last;
};
StreamClient gClient;

void StreamCallback(HDRVR, UINT message, DWORD_PTR, DWORD_PTR parameter, DWORD_PTR) {
    if (message == MM_DRVM_ERROR) {
        gClient.skipped = static_cast<DWORD>(parameter);
        return;
    }
    if (message != MM_DRVM_DATA) {
        return;
    }
    auto* header = reinterpret_cast<kvxcap32::LPVIDEOHDR>(parameter);
    if ((header->dwFlags & VHDR_KEYFRAME) == 0 || gClient.frames >= kStreamedFrames) {
        return; // returned unfilled by the reset, or enough frames
    }
    const auto* frame =
        reinterpret_cast<const std::uint8_t*>(static_cast<std::uintptr_t>(header->lpData));
    gClient.fields.push_back(FieldOf(frame));
    (gClient.first.empty() ? gClient.first : gClient.last).assign(frame, frame + kFrameBytes);
    if (gClient.frames + 1 < kStreamedFrames) {
        header->dwFlags = 0;
        kvxcap32::VC_StreamAddBuffer(gClient.device, header); // in place, on the worker
        ++gClient.handedBack;
    }
    ++gClient.frames;
}

// The process's part, with the device open: set-up, stream, one frame by processor.
bool Capture(board::Board& board, kvxcap32::VC_UserDevice* device, const CaptureSurfaces& surfaces,
             std::uint8_t* packetA, std::uint8_t* packetB, const std::string& pngPrefix,
             const std::function<bool()>& draw) {
    using namespace kvxcap32;
    kvx::VC_FormatConfig format{};
    format.dwSize = sizeof format;
    format.dwFormatType = kvx::kFormatYuy2;
    format.dwWidth = kCaptureWidth;
    format.dwHeight = kCaptureHeight;
    kvx::VC_SourceConfig source{};
    source.dwSize = sizeof source;
    source.dwVideoStandard = kvx::kStandardNtsc;
    kvx::VC_VideoPortConfig port{};
    port.dwWidth = kCapturePortWidth;
    port.dwHeight = kCaptureHeight;
    port.dwPortDataWidth = 16;
    kvx::VC_VideoPortUpdate update{};
    update.dwSurface1 = Address(surfaces.first);
    update.dwSurface2 = Address(surfaces.second);
    update.dwFlags = kvx::kUpdateScale;
    update.dwOutputWidth = kCaptureWidth;
    update.dwOutputHeight = kCaptureHeight;
    update.dwFourCC = kvx::kFourCCYuy2;
    update.dwCommand = kvx::kPortProgram;
    if (!VC_ConfigFormat(device, &format) || !VC_ConfigSource(device, &source) ||
        !VC_CreateVideoPort(device, &port) || !VC_UpdateVideoPort(device, &update) ||
        !VC_BusMasterSetup(device, Address(packetA), Address(packetB), 2 * kCapturePortWidth,
                           Address(surfaces.first), Address(surfaces.second))) {
        std::printf("  the capture set-up was refused\n");
        return false;
    }
    std::printf("  YUY2 %ux%u scaled from the port's %u columns, the video port programmed onto "
                "two surfaces in video memory, packet buffers set\n",
                kCaptureWidth, kCaptureHeight, kCapturePortWidth);

    // Two buffers, each handed back by the callback as soon as it returns filled.
    LPVIDEOHDR headers[2];
    for (LPVIDEOHDR& header : headers) {
        header = static_cast<LPVIDEOHDR>(plat::ProcessVirtualAlloc(sizeof(VIDEOHDR)));
        header->lpData = Address(plat::ProcessVirtualAlloc(kFrameBytes));
        header->dwBufferLength = kFrameBytes;
    }
    gClient.device = device;
    gClient.frames = 0;
    gClient.handedBack = 0;
    gClient.skipped = 0;
    gClient.fields.clear();
    gClient.first.clear();
    gClient.last.clear();
    VC_StreamCallback callback{reinterpret_cast<DWORD_PTR>(&StreamCallback), DCB_FUNCTION << 16,
                               nullptr, 0};
    if (!VC_StreamInit(device, &callback, 33333)) { // 30 frames a second
        std::printf("  the stream worker did not start\n");
        return false;
    }
    for (LPVIDEOHDR header : headers) {
        VC_StreamAddBuffer(device, header);
    }
    bool ok = VC_StreamStart(device) != FALSE;

    // kvxdisp draws the desktop again meanwhile; the fields end as this thread moves the clock,
    // each once the client has had every returned buffer sent back to the device, so that the
    // device never runs out of buffers because the demo ran ahead of the worker.
    bool drawn = true;
    std::thread drawing([&] { drawn = draw(); });
    const plat::ClockTime field =
        plat::ClockTime{board.FieldMicroseconds()} * plat::kTicksPerMicrosecond;
    for (int n = 0; n < 400 && gClient.frames < kStreamedFrames && ok; ++n) {
        // A field may be ending on another thread that moved the clock (a waiting thread lets it
        // run): the next move counts only once that field is done.
        const std::uint64_t fields = board.VideoFields();
        plat::ClockAdvance(field);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        while ((board.VideoFields() == fields ||
                (gClient.frames < kStreamedFrames && gClient.handedBack < gClient.frames)) &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::yield();
        }
    }
    drawing.join();
    MMTIME position{};
    VC_GetStreamPos(device, &position);
    ok = VC_StreamStop(device) && ok;
    ok = VC_StreamReset(device) && ok;
    const DWORD skips = VC_GetStreamError(device);
    ok = VC_StreamFini(device) && ok;
    const int delivered = gClient.frames;
    std::printf("  streamed %d frames through kvxcap32's worker (two buffers in flight, each "
                "handed back from the callback) in %u ms of stream time while kvxdisp drew (%s); "
                "%u frames skipped; stream errors on the board: %zu\n",
                delivered, position.u.ms, drawn ? "drawing done" : "drawing FAILED",
                static_cast<unsigned>(std::max<DWORD>(skips, gClient.skipped)),
                board.StreamErrors().size());
    if (!gClient.fields.empty()) {
        std::printf("  fields of the frames:");
        for (std::uint32_t f : gClient.fields) {
            std::printf(" %u", f);
        }
        std::printf("\n");
    }
    ok = ok && drawn && delivered == kStreamedFrames && board.StreamErrors().empty();
    if (delivered > 0) {
        ok = WriteFrame(pngPrefix + "_frame1.png", gClient.first.data()) && ok;
    }
    if (delivered > 1) {
        ok = WriteFrame(pngPrefix + "_frame" + std::to_string(delivered) + ".png",
                        gClient.last.data()) &&
             ok;
    }

    // One frame by processor, from the surface of the odd fields.
    VIDEOHDR* header = headers[0];
    header->dwFlags = 0;
    const bool copied = VC_Frame(device, header) && (header->dwFlags & VHDR_DONE) != 0;
    std::printf("  VC_Frame copied a frame by processor: %s\n", copied ? "yes" : "NO");
    ok = copied &&
         WriteFrame(
             pngPrefix + "_processor.png",
             reinterpret_cast<const std::uint8_t*>(static_cast<std::uintptr_t>(header->lpData))) &&
         ok;
    for (LPVIDEOHDR h : headers) {
        plat::ProcessVirtualFree(reinterpret_cast<void*>(static_cast<std::uintptr_t>(h->lpData)));
        plat::ProcessVirtualFree(h);
    }
    return ok;
}

} // namespace

bool RunCapture(board::Board& board, const std::string& deviceName, const CaptureSurfaces& surfaces,
                const std::string& pngPrefix, const std::function<bool()>& draw,
                const CaptureOptions& options) {
    std::printf("capture from a user process through kvxcap32 and \\\\.\\%s:\n",
                deviceName.c_str());
    const plat::ProcessId pid = plat::CreateProcess(false);
    bool ok = false;
    std::uint32_t busType = 0;
    std::uint8_t* packets[2] = {};
    {
        plat::ProcessScope scope(pid);
        kvxcap32::hDriver = CreateFileW(kvx::kI2cDosName, GENERIC_READ | GENERIC_WRITE,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
        kvxcap32::VC_UserDevice* device = kvxcap32::VC_OpenDevice(u"kvxcap", 0);
        if (kvxcap32::hDriver == INVALID_HANDLE_VALUE || device == nullptr) {
            std::printf("  cannot open the I2C bus or the capture device\n");
        } else if (!SetUpDecoder(board, options)) {
            std::printf("  the decoder or the tuner refused\n");
        } else if (!BusType(device, &busType)) {
            std::printf("  no bus type\n");
        } else {
            for (std::uint8_t*& buffer : packets) {
                buffer = PacketBuffer(board, busType);
                if (buffer)
                    plat::ProcessRegisterRange(pid, buffer, kvx::kPacketBufferBytes, true);
            }
            plat::ProcessRegisterRange(pid, surfaces.first, surfaces.bytes, true);
            plat::ProcessRegisterRange(pid, surfaces.second, surfaces.bytes, true);
            std::printf("  bus type %u: packet buffers in %s\n", busType,
                        busType == 1 ? "bus-interface memory" : "AGP memory");
            ok = packets[0] && packets[1] &&
                 Capture(board, device, surfaces, packets[0], packets[1], pngPrefix, draw);
        }
        // The device lets go of the packet buffers at its last close; then they go back.
        kvxcap32::VC_CloseDevice(device);
        if (kvxcap32::hDriver != INVALID_HANDLE_VALUE) {
            kvxcap32::HwVD_Reset();
            CloseHandle(kvxcap32::hDriver);
        }
        kvxcap32::hDriver = nullptr;
    }
    plat::DestroyProcess(pid);
    for (std::uint8_t* buffer : packets) {
        if (buffer)
            FreePacketBuffer(board, busType, buffer);
    }
    return ok;
}

} // namespace demo
