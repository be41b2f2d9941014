// The board's video miniport: mode table, mode set, mappings, palette and the vendor memory
// requests (AGP pages, device addresses, bus-interface memory). One descriptor table holds every
// request with its minimum input and output sizes; the dispatcher checks them, copies the input
// in, zero-fills the output and runs the handler.
#include "video_miniport.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kvx/packets.h"
#include "kvx/registers.h"

namespace board {

namespace {

using plat::ERROR_INSUFFICIENT_BUFFER;
using plat::ERROR_INVALID_FUNCTION;
using plat::ERROR_INVALID_PARAMETER;
using plat::ERROR_NOT_ENOUGH_MEMORY;
using plat::ERROR_SUCCESS;

struct Resolution {
    std::uint32_t width, height;
    bool has56Hz;
};
constexpr Resolution kResolutions[] = {
    {640, 480, false}, {800, 600, true},    {1024, 768, false},
    {1152, 864, true}, {1280, 1024, false}, {1600, 1200, false},
};
constexpr std::uint32_t kDepths[] = {8, 16, 24, 32};
constexpr std::uint32_t kRates[] = {56, 60, 75, 85};

// The monitor the board reports: a 4:3 tube with a 320 x 240 mm visible area.
constexpr std::uint32_t kScreenWidthMm = 320;
constexpr std::uint32_t kScreenHeightMm = 240;

// Video memory a mode needs beyond its frame (rounded to kvx::kFrameAlignment): the pointer image,
// the blitter's pattern slots and 2 KB kept free at the top.
constexpr std::uint32_t kModeReserveBytes = kvx::kPointerImageBytes + kvx::kPatternAreaBytes + 2048;

VIDEO_MODE_INFORMATION MakeMode(std::uint32_t width, std::uint32_t height, std::uint32_t planes,
                                std::uint32_t bitsPerPlane, std::uint32_t rate,
                                std::uint32_t vramBytes, std::uint32_t boardAttributes) {
    VIDEO_MODE_INFORMATION m{};
    m.Length = sizeof(VIDEO_MODE_INFORMATION);
    m.VisScreenWidth = width;
    m.VisScreenHeight = height;
    m.ScreenStride = width * bitsPerPlane / 8;
    m.NumberOfPlanes = planes;
    m.BitsPerPlane = bitsPerPlane;
    m.Frequency = rate;
    m.XMillimeter = kScreenWidthMm;
    m.YMillimeter = kScreenHeightMm;
    m.AttributeFlags = VIDEO_MODE_COLOR | VIDEO_MODE_GRAPHICS;
    if (planes == 1 && bitsPerPlane == 16) {
        m.NumberRedBits = 5;
        m.NumberGreenBits = 6;
        m.NumberBlueBits = 5;
        m.RedMask = 0xF800;
        m.GreenMask = 0x07E0;
        m.BlueMask = 0x001F;
    } else if (planes == 1 && bitsPerPlane >= 24) {
        m.NumberRedBits = m.NumberGreenBits = m.NumberBlueBits = 8;
        m.RedMask = 0xFF0000;
        m.GreenMask = 0x00FF00;
        m.BlueMask = 0x0000FF;
    } else {
        // Palette modes: the 6-bit DAC drives the colours.
        m.NumberRedBits = m.NumberGreenBits = m.NumberBlueBits = 6;
        m.AttributeFlags |= VIDEO_MODE_PALETTE_DRIVEN;
    }
    if (planes == 1)
        m.AttributeFlags |= boardAttributes;
    m.VideoMemoryBitmapWidth = width;
    m.VideoMemoryBitmapHeight = m.ScreenStride ? vramBytes / m.ScreenStride : 0;
    return m;
}

std::uint32_t FrameBytes(const VIDEO_MODE_INFORMATION& m) {
    return m.ScreenStride * m.VisScreenHeight;
}

std::uint32_t Ptr32(const void* p) {
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(p));
}

} // namespace

std::vector<VIDEO_MODE_INFORMATION> DefaultModes(std::uint32_t vramBytes,
                                                 std::uint32_t boardAttributes) {
    std::vector<VIDEO_MODE_INFORMATION> modes;
    // First a planar 16-colour mode (four planes of one bit): a VGA mode no display driver of this
    // system may choose or list.
    modes.push_back(MakeMode(640, 480, 4, 1, 60, vramBytes, boardAttributes));
    for (const Resolution& r : kResolutions) {
        for (std::uint32_t bpp : kDepths) {
            for (std::uint32_t rate : kRates) {
                if (rate == 56 && !r.has56Hz)
                    continue;
                VIDEO_MODE_INFORMATION m =
                    MakeMode(r.width, r.height, 1, bpp, rate, vramBytes, boardAttributes);
                const std::uint32_t frame =
                    (FrameBytes(m) + kvx::kFrameAlignment - 1) & ~(kvx::kFrameAlignment - 1);
                if (std::uint64_t(frame) + kModeReserveBytes > vramBytes)
                    continue;
                modes.push_back(m);
            }
        }
    }
    for (std::size_t i = 0; i < modes.size(); ++i)
        modes[i].ModeIndex = static_cast<ULONG>(i);
    return modes;
}

// The miniport's own mode-timing word, chosen by the pixel rate the mode asks of memory; the
// display driver overwrites it for the modes its table knows.
std::uint32_t DefaultModeTiming(const VIDEO_MODE_INFORMATION& mode) {
    const std::uint64_t rate = std::uint64_t(mode.VisScreenWidth) * mode.VisScreenHeight *
                               mode.NumberOfPlanes * mode.BitsPerPlane / 8 * mode.Frequency;
    if (rate < 60'000'000)
        return 0x0F0C0000;
    if (rate < 120'000'000)
        return 0x16100000;
    if (rate < 240'000'000)
        return 0x22140000;
    return 0x281C0000;
}

// ---- mode set --------------------------------------------------------------------------------

// The CRT timing of a mode: a horizontal total of 5/4 of the displayed characters with the blank
// starting where the display ends; a vertical total of the displayed lines plus 1/24 and 20
// lines, the retrace starting at the first multiple of 16 lines past the display + 16 and lasting
// 3 lines (its end shares the start's upper bits, as CRTC 0x11 holds only its low 4 bits). The
// registers as a CRT controller holds them: CR00 the total less 5, CR02 the blank start, CR06 and
// CR07 bits 0 and 5 (with CR30 bits 0-3 as bits 8-11) the vertical total, CR10 and CR07 bits 2
// and 7 (with CR32) the retrace start, CR11 bits 0-3 the retrace end.
void VideoMiniport::SetTiming(const VIDEO_MODE_INFORMATION& m) {
    const std::uint32_t characters = m.VisScreenWidth / 8;
    ports_.SetCrtc(kvx::kCrtcHorizontalTotal, static_cast<std::uint8_t>(characters * 5 / 4 - 5));
    ports_.SetCrtc(kvx::kCrtcHorizontalBlank, static_cast<std::uint8_t>(characters));
    const std::uint32_t total = m.VisScreenHeight + m.VisScreenHeight / 24 + 20;
    const std::uint32_t retrace = (m.VisScreenHeight + 16) & ~15u;
    const std::uint32_t retraceEnd = retrace + 3;
    ports_.SetCrtc(kvx::kCrtcVerticalTotal, static_cast<std::uint8_t>(total));
    ports_.SetCrtc(kvx::kCrtcRetraceStart, static_cast<std::uint8_t>(retrace));
    const std::uint8_t kept = ports_.Crtc(kvx::kCrtcOverflow) &
                              (kvx::kCrtcOverflowVertical8 | kvx::kCrtcOverflowVertical9);
    ports_.SetCrtc(
        kvx::kCrtcOverflow,
        static_cast<std::uint8_t>(kept | ((total >> 8) & 1 ? kvx::kCrtcOverflowTotal8 : 0) |
                                  ((total >> 9) & 1 ? kvx::kCrtcOverflowTotal9 : 0) |
                                  ((retrace >> 8) & 1 ? kvx::kCrtcOverflowRetrace8 : 0) |
                                  ((retrace >> 9) & 1 ? kvx::kCrtcOverflowRetrace9 : 0)));
    ports_.SetCrtc(kvx::kCrtcVerticalTotalHigh, static_cast<std::uint8_t>((total >> 8) & 0x0F));
    ports_.SetCrtc(kvx::kCrtcRetraceStartHigh, static_cast<std::uint8_t>((retrace >> 8) & 0x0F));
    ports_.SetCrtc(kvx::kCrtcVerticalSyncEnd,
                   static_cast<std::uint8_t>(
                       (ports_.Crtc(kvx::kCrtcVerticalSyncEnd) & ~kvx::kCrtcRetraceEndMask) |
                       (retraceEnd & kvx::kCrtcRetraceEndMask)));
}

// Programs the scan-out for a mode as the video BIOS would: DAC width and default palette with
// the gamma path off, the CRTC's horizontal and vertical display ends and its timing (ModeTiming
// below), the visible window (the whole mode on this board's CRT), the scan-line offset, display
// start 0 without pixel panning, and the miniport's mode-timing default. Video memory and the
// pointer registers are left as they are.
void VideoMiniport::SetMode(std::uint32_t index) {
    const VIDEO_MODE_INFORMATION& m = modes_[index];
    currentMode_ = static_cast<std::int32_t>(index);
    const bool palette = (m.AttributeFlags & VIDEO_MODE_PALETTE_DRIVEN) != 0;
    // The direct-colour modes take an 8-bit gamma ramp.
    ports_.SetDacBits(!palette || m.NumberRedBits == 8 ? 8 : 6);
    ports_.LoadDefaultPalette();
    ports_.SetExt(kvx::kExtDacControl,
                  static_cast<std::uint8_t>(ports_.Ext(kvx::kExtDacControl) &
                                            ~(kvx::kDacControlGamma | kvx::kDacControlExtended)));
    ports_.SetExt(
        kvx::kExtPixelControl,
        static_cast<std::uint8_t>(ports_.Ext(kvx::kExtPixelControl) & ~kvx::kPixelControlGamma));
    const std::uint32_t characters = m.VisScreenWidth / 8 - 1; // CRTC counts 8-pixel characters
    ports_.SetCrtc(kvx::kCrtcHorizontalEnd, static_cast<std::uint8_t>(characters));
    ports_.SetExt(kvx::kExtHorizontalHigh,
                  static_cast<std::uint8_t>((ports_.Ext(kvx::kExtHorizontalHigh) & ~2u) |
                                            ((characters >> 8) & 1) << 1));
    const std::uint32_t lines = m.VisScreenHeight - 1;
    ports_.SetCrtc(kvx::kCrtcVerticalEnd, static_cast<std::uint8_t>(lines));
    ports_.SetCrtc(
        kvx::kCrtcOverflow,
        static_cast<std::uint8_t>((ports_.Crtc(kvx::kCrtcOverflow) &
                                   ~(kvx::kCrtcOverflowVertical8 | kvx::kCrtcOverflowVertical9)) |
                                  ((lines >> 8) & 1 ? kvx::kCrtcOverflowVertical8 : 0) |
                                  ((lines >> 9) & 1 ? kvx::kCrtcOverflowVertical9 : 0)));
    ports_.SetExt(kvx::kExtVerticalHigh,
                  static_cast<std::uint8_t>((ports_.Ext(kvx::kExtVerticalHigh) & ~2u) |
                                            ((lines >> 10) & 1) << 1));
    ports_.SetCrtc(kvx::kCrtcVerticalHigh, static_cast<std::uint8_t>((lines >> 8) & 0x0F));
    bus_[Space::Index3D0].Store(kvx::kIdx3D0VisibleWidth, characters & 0xFF);
    bus_[Space::Index3D0].Store(kvx::kIdx3D0VisibleHeightLow, lines & 0xFF);
    bus_[Space::Index3D0].Store(kvx::kIdx3D0VisibleHeightHigh, (lines >> 8) & 0x0F);
    SetTiming(m);
    ports_.SetAttr(kvx::kAttrPixelPanning, 0);
    ports_.SetCrtc(kvx::kCrtcOffset,
                   static_cast<std::uint8_t>(m.ScreenStride / kvx::kCrtcOffsetUnit));
    ports_.SetCrtc(kvx::kCrtcOffsetExtension,
                   static_cast<std::uint8_t>(m.ScreenStride / kvx::kCrtcOffsetExtensionUnit));
    ports_.SetCrtc(kvx::kCrtcStartLow, 0);
    ports_.SetCrtc(kvx::kCrtcStartHigh, 0);
    ports_.SetCrtc(kvx::kCrtcStartExtension, 0);
    const std::uint32_t timing = DefaultModeTiming(m);
    bus_[Space::Register].Store(kvx::kRegModeTiming, timing, 4);
}

// ---- request handlers ------------------------------------------------------------------------

// ---- construction and dispatch ---------------------------------------------------------------

VideoMiniport::VideoMiniport(AddressSpace& memory, Bus& bus, VgaPorts& ports,
                             std::vector<VIDEO_MODE_INFORMATION> modes, bool resetScribblesVram)
    : memory_(memory), bus_(bus), ports_(ports), modes_(std::move(modes)),
      resetScribblesVram_(resetScribblesVram) {
    struct OwnRequest {
        DWORD code;
        DWORD (VideoMiniport::*handler)(MiniportRequestContext&);
        DWORD inBytes;
        DWORD outBytes;
        const char* name;
    };
    static constexpr OwnRequest kRequests[] = {
        {IOCTL_VIDEO_QUERY_NUM_AVAIL_MODES, &VideoMiniport::QueryNumModes, 0,
         sizeof(VIDEO_NUM_MODES), "QUERY_NUM_AVAIL_MODES"},
        {IOCTL_VIDEO_QUERY_AVAIL_MODES, &VideoMiniport::QueryModes, 0, 0, "QUERY_AVAIL_MODES"},
        {IOCTL_VIDEO_SET_CURRENT_MODE, &VideoMiniport::SetCurrentMode, sizeof(VIDEO_MODE), 0,
         "SET_CURRENT_MODE"},
        {IOCTL_VIDEO_QUERY_CURRENT_MODE, &VideoMiniport::QueryCurrentMode, 0,
         sizeof(VIDEO_MODE_INFORMATION), "QUERY_CURRENT_MODE"},
        {IOCTL_VIDEO_MAP_VIDEO_MEMORY, &VideoMiniport::MapVideoMemory, sizeof(VIDEO_MEMORY),
         sizeof(VIDEO_MEMORY_INFORMATION), "MAP_VIDEO_MEMORY"},
        {IOCTL_VIDEO_UNMAP_VIDEO_MEMORY, &VideoMiniport::UnmapVideoMemory, sizeof(VIDEO_MEMORY), 0,
         "UNMAP_VIDEO_MEMORY"},
        {IOCTL_VIDEO_QUERY_PUBLIC_ACCESS_RANGES, &VideoMiniport::QueryAccessRanges, 0,
         3 * sizeof(VIDEO_PUBLIC_ACCESS_RANGES), "QUERY_PUBLIC_ACCESS_RANGES"},
        {IOCTL_VIDEO_FREE_PUBLIC_ACCESS_RANGES, &VideoMiniport::FreeAccessRanges, 12, 0,
         "FREE_PUBLIC_ACCESS_RANGES"},
        {IOCTL_VIDEO_QUERY_COLOR_CAPABILITIES, &VideoMiniport::QueryColorCapabilities, 0,
         sizeof(VIDEO_COLOR_CAPABILITIES), "QUERY_COLOR_CAPABILITIES"},
        {IOCTL_VIDEO_RESET_DEVICE, &VideoMiniport::ResetDevice, 0, 0, "RESET_DEVICE"},
        {IOCTL_VIDEO_SET_COLOR_REGISTERS, &VideoMiniport::SetColorRegisters, 4, 0,
         "SET_COLOR_REGISTERS"},
        {kvx::IOCTL_KVX_AGP_RESERVE, &VideoMiniport::AgpReserve, sizeof(kvx::MiniportRequestIn),
         sizeof(kvx::MiniportRequestOut), "AGP_RESERVE"},
        {kvx::IOCTL_KVX_AGP_COMMIT, &VideoMiniport::AgpCommit, sizeof(kvx::MiniportRequestIn),
         sizeof(kvx::MiniportRequestOut), "AGP_COMMIT"},
        {kvx::IOCTL_KVX_AGP_FREE, &VideoMiniport::AgpFree, sizeof(kvx::MiniportRequestIn), 0,
         "AGP_FREE"},
        {kvx::IOCTL_KVX_DEVICE_ADDRESS, &VideoMiniport::DeviceAddress,
         sizeof(kvx::MiniportRequestIn), sizeof(kvx::MiniportRequestOut), "DEVICE_ADDRESS"},
        {kvx::IOCTL_KVX_BUS_MEMORY_ALLOCATE, &VideoMiniport::BusMemAllocate,
         sizeof(kvx::BusMemoryRequestIn), sizeof(kvx::MiniportRequestOut), "BUS_MEMORY_ALLOCATE"},
        {kvx::IOCTL_KVX_BUS_MEMORY_FREE, &VideoMiniport::BusMemFree,
         sizeof(kvx::BusMemoryRequestIn), 0, "BUS_MEMORY_FREE"},
    };
    static_assert(std::size(kRequests) == 17);
    for (const OwnRequest& r : kRequests) {
        AddRequest(
            {r.code,
             [this, handler = r.handler](MiniportRequestContext& c) { return (this->*handler)(c); },
             r.inBytes, r.outBytes, r.name});
    }
}

void VideoMiniport::AddRequest(MiniportRequest request) {
    for (const MiniportRequest& r : requests_) {
        if (r.code == request.code) {
            std::fprintf(stderr, "kvxboard: control code 0x%X of \"%s\" is already \"%s\"\n",
                         request.code, request.name, r.name);
            std::abort();
        }
    }
    requests_.push_back(std::move(request));
}

DWORD VideoMiniport::Dispatch(DWORD code, const void* in, DWORD inBytes, void* out, DWORD outBytes,
                              DWORD* returned, bool injectFailure) {
    DWORD ignored = 0;
    if (!returned)
        returned = &ignored;
    *returned = 0;
    const MiniportRequest* request = nullptr;
    for (const MiniportRequest& r : requests_) {
        if (r.code == code)
            request = &r;
    }
    if (!request)
        return ERROR_INVALID_FUNCTION;
    if (inBytes < request->inBytes || outBytes < request->outBytes)
        return ERROR_INSUFFICIENT_BUFFER;
    if ((request->inBytes && !in) || (outBytes && !out))
        return ERROR_INVALID_PARAMETER;
    // The input is copied before the output is cleared: a caller may pass one buffer as both.
    const DWORD copied = std::min(inBytes, kMaxInputBytes);
    std::uint8_t input[kMaxInputBytes] = {};
    if (in && copied)
        std::memcpy(input, in, copied);
    if (request->outBytes)
        std::memset(out, 0, request->outBytes);
    if (injectFailure)
        return ERROR_INVALID_FUNCTION;
    MiniportRequestContext context{input, copied, static_cast<std::uint8_t*>(out), outBytes,
                                   returned};
    return request->handler(context);
}

const VIDEO_MODE_INFORMATION* VideoMiniport::CurrentMode() const {
    return currentMode_ < 0 ? nullptr : &modes_[currentMode_];
}

// ---- request handlers ------------------------------------------------------------------------

DWORD VideoMiniport::QueryNumModes(MiniportRequestContext& c) {
    VIDEO_NUM_MODES n{static_cast<ULONG>(modes_.size()), sizeof(VIDEO_MODE_INFORMATION)};
    StoreRecord(c.out, n);
    *c.returned = sizeof n;
    return ERROR_SUCCESS;
}

DWORD VideoMiniport::QueryModes(MiniportRequestContext& c) {
    const auto bytes = static_cast<DWORD>(modes_.size() * sizeof(VIDEO_MODE_INFORMATION));
    if (c.outBytes < bytes)
        return ERROR_INSUFFICIENT_BUFFER;
    std::memcpy(c.out, modes_.data(), bytes);
    *c.returned = bytes;
    return ERROR_SUCCESS;
}

DWORD VideoMiniport::SetCurrentMode(MiniportRequestContext& c) {
    const auto index = LoadRecord<std::uint32_t>(c.in);
    if (index >= modes_.size())
        return ERROR_INVALID_PARAMETER;
    SetMode(index);
    return ERROR_SUCCESS;
}

DWORD VideoMiniport::QueryCurrentMode(MiniportRequestContext& c) {
    if (currentMode_ < 0)
        return ERROR_INVALID_FUNCTION; // no mode has been set
    StoreRecord(c.out, modes_[currentMode_]);
    *c.returned = sizeof(VIDEO_MODE_INFORMATION);
    return ERROR_SUCCESS;
}

DWORD VideoMiniport::MapVideoMemory(MiniportRequestContext& c) {
    VIDEO_MEMORY_INFORMATION info{};
    info.VideoRamBase = memory_.Vram();
    info.VideoRamLength = memory_.VramBytes();
    info.FrameBufferBase = memory_.Vram();
    info.FrameBufferLength =
        currentMode_ < 0 ? memory_.VramBytes() : FrameBytes(modes_[currentMode_]);
    StoreRecord(c.out, info);
    *c.returned = sizeof info;
    return ERROR_SUCCESS;
}

DWORD VideoMiniport::UnmapVideoMemory(MiniportRequestContext& c) {
    return LoadRecord<std::uint32_t>(c.in) == Ptr32(memory_.Vram()) ? ERROR_SUCCESS
                                                                    : ERROR_INVALID_PARAMETER;
}

// Three ranges: the I/O ports (base 0), the register block, the shared block.
DWORD VideoMiniport::QueryAccessRanges(MiniportRequestContext& c) {
    const VIDEO_PUBLIC_ACCESS_RANGES ranges[3] = {
        {1, 1, nullptr},
        {0, 0, memory_.RegisterBlock()},
        {0, 0, memory_.System()},
    };
    std::memcpy(c.out, ranges, sizeof ranges);
    *c.returned = sizeof ranges;
    return ERROR_SUCCESS;
}

// Input {I/O base, register block, shared block}: only what QueryAccessRanges handed out.
DWORD VideoMiniport::FreeAccessRanges(MiniportRequestContext& c) {
    const bool ok = LoadRecord<std::uint32_t>(c.in) == 0 &&
                    LoadRecord<std::uint32_t>(c.in + 4) == Ptr32(memory_.RegisterBlock()) &&
                    LoadRecord<std::uint32_t>(c.in + 8) == Ptr32(memory_.System());
    return ok ? ERROR_SUCCESS : ERROR_INVALID_PARAMETER;
}

// The monitor's colorimetry in units of 1/10000: sRGB-like primaries, D65 white, gamma 2.2.
DWORD VideoMiniport::QueryColorCapabilities(MiniportRequestContext& c) {
    VIDEO_COLOR_CAPABILITIES caps{};
    caps.Length = sizeof caps;
    caps.AttributesFlags = VIDEO_DEVICE_COLOR; // separate red, green and blue gammas
    caps.RedChromaticity_x = 6400;
    caps.RedChromaticity_y = 3300;
    caps.GreenChromaticity_x = 3000;
    caps.GreenChromaticity_y = 6000;
    caps.BlueChromaticity_x = 1500;
    caps.BlueChromaticity_y = 600;
    caps.WhiteChromaticity_x = 3127;
    caps.WhiteChromaticity_y = 3290;
    caps.WhiteChromaticity_Y = 10000;
    caps.WhiteGamma = caps.RedGamma = caps.GreenGamma = caps.BlueGamma = 22000;
    StoreRecord(c.out, caps);
    *c.returned = sizeof caps;
    return ERROR_SUCCESS;
}

// Back to the power-on text state: no graphics mode, 6-bit DAC with the default palette, the
// gamma path and the hardware pointer off.
DWORD VideoMiniport::ResetDevice(MiniportRequestContext&) {
    if (resetScribblesVram_)
        std::memset(memory_.Vram(), kResetScribble, memory_.VramBytes());
    currentMode_ = -1;
    ports_.SetDacBits(6);
    ports_.LoadDefaultPalette();
    ports_.SetExt(kvx::kExtDacControl, 0);
    ports_.SetExt(kvx::kExtPixelControl, 0);
    ports_.SetExt(kvx::kExtPointerControl, kvx::kPointerControlBase);
    return ERROR_SUCCESS;
}

DWORD VideoMiniport::SetColorRegisters(MiniportRequestContext& c) {
    const auto count = LoadRecord<std::uint16_t>(c.in);
    const auto first = LoadRecord<std::uint16_t>(c.in + 2);
    if (c.inBytes < 4 + 4u * count)
        return ERROR_INSUFFICIENT_BUFFER;
    if (count == 0 || first + count > 256u)
        return ERROR_INVALID_PARAMETER;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint8_t* e = c.in + 4 + 4 * i;
        ports_.SetDac(first + i, DacEntry{e[0], e[1], e[2]});
    }
    return ERROR_SUCCESS;
}

namespace {

// A free request's answer: memory a driver still holds locked (the capture driver's packet
// buffers) stays, ERROR_BUSY, until that driver lets go.
DWORD FreeError(AddressSpace::FreeResult result) {
    constexpr DWORD kErrorBusy = 170;
    switch (result) {
    case AddressSpace::FreeResult::Freed:
        return ERROR_SUCCESS;
    case AddressSpace::FreeResult::Locked:
        return kErrorBusy;
    case AddressSpace::FreeResult::Unknown:
        break;
    }
    return ERROR_INVALID_PARAMETER;
}

} // namespace

// In: word 3 page count. Out: word 0 the reservation's CPU address (0 = failed).
DWORD VideoMiniport::AgpReserve(MiniportRequestContext& c) {
    const auto in = LoadRecord<kvx::MiniportRequestIn>(c.in);
    *c.returned = sizeof(kvx::MiniportRequestOut);
    if (in.ulWord[3] == 0)
        return ERROR_INVALID_PARAMETER;
    std::uint8_t* p = memory_.AgpReserve(in.ulWord[3]);
    if (!p)
        return ERROR_NOT_ENOUGH_MEMORY;
    kvx::MiniportRequestOut out{};
    out.ulWord[0] = Ptr32(p);
    StoreRecord(c.out, out);
    return ERROR_SUCCESS;
}

// In: word 0 reservation, word 2 first page, word 3 page count. Out: byte 4 non-zero when
// committed.
// Out: word 0 the committed pages' address (in the caller's process), byte 4 non-zero when they
// were committed.
DWORD VideoMiniport::AgpCommit(MiniportRequestContext& c) {
    const auto in = LoadRecord<kvx::MiniportRequestIn>(c.in);
    *c.returned = sizeof(kvx::MiniportRequestOut);
    const void* reservation = reinterpret_cast<const void*>(std::uintptr_t(in.ulWord[0]));
    if (!memory_.AgpCommit(reservation, in.ulWord[2], in.ulWord[3]))
        return ERROR_INVALID_PARAMETER;
    const auto* first = static_cast<const std::uint8_t*>(reservation) +
                        std::size_t{in.ulWord[2]} * kvx::kAgpPageBytes;
    StoreRecord(c.out, Ptr32(first));
    c.out[4] = 1;
    MapIntoCaller(first, in.ulWord[3] * kvx::kAgpPageBytes);
    return ERROR_SUCCESS;
}

DWORD VideoMiniport::AgpFree(MiniportRequestContext& c) {
    const auto in = LoadRecord<kvx::MiniportRequestIn>(c.in);
    const void* reservation = reinterpret_cast<const void*>(std::uintptr_t(in.ulWord[0]));
    const DWORD error = FreeError(memory_.AgpFree(reservation));
    if (error == ERROR_SUCCESS)
        UnmapFromClient(in.ulWord[0]);
    return error;
}

void VideoMiniport::MapIntoCaller(const std::uint8_t* block, std::uint32_t bytes) {
    const plat::ProcessId caller = plat::CurrentProcess();
    if (caller == plat::kSystemProcess || bytes == 0)
        return;
    plat::ProcessRegisterRange(caller, block, bytes, true);
    clientViews_.push_back({Ptr32(block), bytes, caller});
}

void VideoMiniport::UnmapFromClient(std::uint32_t address) {
    auto view = std::find_if(clientViews_.begin(), clientViews_.end(),
                             [&](const ClientView& v) { return v.address == address; });
    if (view == clientViews_.end())
        return;
    if (plat::ProcessExists(view->process))
        plat::ProcessUnregisterRange(view->process,
                                     reinterpret_cast<const void*>(std::uintptr_t(view->address)));
    clientViews_.erase(view);
}

// In: word 0 a CPU address. Out: word 3 its device address.
DWORD VideoMiniport::DeviceAddress(MiniportRequestContext& c) {
    const auto in = LoadRecord<kvx::MiniportRequestIn>(c.in);
    *c.returned = sizeof(kvx::MiniportRequestOut);
    const std::uint32_t device =
        memory_.DeviceAddressOf(reinterpret_cast<const void*>(std::uintptr_t(in.ulWord[0])));
    if (device == 0 && in.ulWord[0] != Ptr32(memory_.Vram()))
        return ERROR_INVALID_PARAMETER;
    kvx::MiniportRequestOut out{};
    out.ulWord[3] = device;
    StoreRecord(c.out, out);
    return ERROR_SUCCESS;
}

// In: word 1 byte count. Out: word 0 the CPU address in bus-interface memory (0 = failed).
DWORD VideoMiniport::BusMemAllocate(MiniportRequestContext& c) {
    const auto in = LoadRecord<kvx::BusMemoryRequestIn>(c.in);
    *c.returned = sizeof(kvx::MiniportRequestOut);
    if (memory_.BusMem() == nullptr)
        return ERROR_INVALID_FUNCTION; // no bus-interface memory in DMA mode 0
    if (in.ulWord[1] == 0)
        return ERROR_INVALID_PARAMETER;
    std::uint8_t* p = memory_.BusMemAllocate(in.ulWord[1]);
    if (!p)
        return ERROR_NOT_ENOUGH_MEMORY;
    StoreRecord(c.out, Ptr32(p));
    MapIntoCaller(p, in.ulWord[1]);
    return ERROR_SUCCESS;
}

DWORD VideoMiniport::BusMemFree(MiniportRequestContext& c) {
    const auto in = LoadRecord<kvx::BusMemoryRequestIn>(c.in);
    if (c.outBytes >= sizeof(kvx::MiniportRequestOut))
        *c.returned = sizeof(kvx::MiniportRequestOut);
    const DWORD error =
        FreeError(memory_.BusMemFree(reinterpret_cast<const void*>(std::uintptr_t(in.ulWord[0]))));
    if (error == ERROR_SUCCESS)
        UnmapFromClient(in.ulWord[0]);
    return error;
}

} // namespace board
