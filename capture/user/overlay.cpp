// The overlay's side of the capture (channel.h): the decoder set-up that goes with the overlay
// surfaces and the line system it finds, the overlay size steps on video-memory shortage, the
// video-port record that tells the capture device the surfaces' geometry, starting and stopping
// the video, the geometry of showing the overlay for the external-out channel and its showing and
// hiding, the rebuild after DirectDraw lost the surfaces, and the two bus-master packet buffers
// that the video miniport hands out through the display driver's pass-through escapes. The
// DirectDraw objects themselves are made in surfaces.cpp.
#include <algorithm>
#include <cstdint>

#include "channel.h"
#include "decoder.h"
#include "kvx/escapes.h"
#include "kvx/miniport.h"
#include "platform/ui/user.h"
#include "platform/win32/messagebox.h"

namespace kvxcap32 {

namespace {

// Colour keys by the desktop's bits per pixel: palette index 253 (one the default palette leaves
// to applications), 5-6-5 magenta, 8-8-8 magenta.
constexpr DWORD kKeyIndex8 = 253;
constexpr DWORD kKey16 = 0xF81F;
constexpr DWORD kKey24 = 0xFF00FF;

// The line systems' set-ups.
struct LineSystem {
    BYTE flag625;
    DWORD blankingLines;
    DWORD fullWidth;
    DWORD fullHeight;
};
constexpr LineSystem k525Lines{0, 12, 640, 480};
constexpr LineSystem k625Lines{8, 17, 768, 576};

// The overlay size steps: after a failed width, the next size as a fraction of the full size.
struct OverlayStep {
    DWORD width525, width625;
    DWORD numerator, denominator; // 0: no smaller size
};
constexpr OverlayStep kOverlaySteps[] = {
    {640, 768, 1, 2}, {320, 384, 3, 8}, {240, 288, 1, 4}, {160, 192, 1, 8}, {80, 96, 0, 1},
};

// StartVideo's record: field mode and cropping, and at full width the doubled height.
constexpr DWORD kStartFlags = kvx::kUpdateFieldMode | kvx::kUpdateCrop;
constexpr DWORD kFieldModeInterleaved = 2;
// The video port's 16-bit form and its flag word.
constexpr DWORD kPortDataWidth = 16;
constexpr DWORD kPortFlags = kvx::kPortFlagNoMr02Bit0;

// The one message box when the overlay cannot be rebuilt: MB_OK, an exclamation mark, shown on
// the user's desktop from the service.
constexpr UINT kRebuildBoxStyle = MB_OK | MB_ICONEXCLAMATION | MB_SERVICE_NOTIFICATION;
static_assert(kRebuildBoxStyle == 0x200030);

// The packet buffers' requests: AGP pages (kvx::kPacketBufferBytes in 4 KB pages) with the
// reserve's and the commit's kind words, or one block of bus-interface memory.
constexpr std::uint32_t kPacketPages = kvx::kPacketBufferBytes / kvx::kAgpPageBytes;
static_assert(kPacketPages == 8);
constexpr std::uint32_t kAgpReserveKind = 2;
constexpr std::uint32_t kAgpCommitKind = 1;

void ApplyLineSystem(BoardInfo* b, const LineSystem& s) {
    b->b625Lines = s.flag625;
    b->dwBlankingLines = s.blankingLines;
    b->dwFullWidth = s.fullWidth;
    b->dwFullHeight = s.fullHeight;
}

void FillVideoPort(BoardInfo* b) {
    b->videoPort = kvx::VC_VideoPortConfig{};
    b->videoPort.dwWidth = b->format.dwWidth;
    b->videoPort.dwHeight = b->format.dwHeight + b->dwBlankingLines;
    b->videoPort.dwPortDataWidth = kPortDataWidth;
    b->videoPort.dwPortFlags = kPortFlags;
}

// The decoder's video format for the source record's standard, and the line system it means;
// standard 0 detects it from the signal. FALSE when the lock status cannot be read.
BOOL SetUpStandard(BoardInfo* b) {
    const DWORD standard = b->source.dwVideoStandard;
    HwVD_SetTVFormat(standard);
    switch (standard) {
    case kStdAuto: {
        DWORD locked = 0;
        if (HorizontalLocked(&locked) != ERROR_SUCCESS) {
            return FALSE;
        }
        DWORD lines = 0;
        HwVD_NumberOfLines(&lines);
        const bool lines625 = lines != 0 && lines != 525;
        const DWORD chosen = lines625 ? kStdPal : kStdNtsc;
        ApplyLineSystem(b, lines625 ? k625Lines : k525Lines);
        HwVD_SetTVFormat(chosen);
        b->source.dwVideoStandard = chosen;
        return TRUE;
    }
    case kStdNtsc:
    case kStdPalM:
    case kStdNtscJapan:
        ApplyLineSystem(b, k525Lines);
        return TRUE;
    case kStdPal:
    case kStdPalN:
    case kStdSecam:
    case kStdPalNCombination:
        ApplyLineSystem(b, k625Lines);
        return TRUE;
    default:
        HwVD_SetTVFormat(kStdNtsc);
        b->source.dwVideoStandard = kStdNtsc;
        ApplyLineSystem(b, k525Lines);
        return TRUE;
    }
}

// The overlay surfaces at the format size, smaller by the steps while video memory is short. A
// smaller size becomes the format's (origin 0, header derived again) and the user's setting.
BOOL CreateOverlayWithSteps(BoardInfo* b) {
    BOOL reduced = FALSE;
    DWORD width = b->format.dwWidth;
    DWORD height = b->format.dwHeight;
    while (CreateOverlaySurface(b, width, height) != DD_OK) {
        if (!NextOverlayStep(width, b->dwFullWidth, b->dwFullHeight, &width, &height)) {
            return FALSE;
        }
        reduced = TRUE;
    }
    if (reduced) {
        b->format.dwWidth = width;
        b->format.dwHeight = height;
        CaptureLeft(b->format) = 0;
        CaptureTop(b->format) = 0;
        InitDestBIHeader(&b->destHeader, b->format.dwFormatType, width);
        cfg_SaveFormat(b);
    }
    return TRUE;
}

// One pass-through escape on a context of the whole screen; the 16-byte reply, zero when the
// display driver refused.
template <typename Args> void Escape(std::uint32_t escape, const Args& args, std::uint32_t* reply) {
    std::fill(reply, reply + kvx::kPassThroughOutBytes / 4, 0u);
    HDC screen = GetDC(nullptr);
    ExtEscape(screen, static_cast<int>(escape), sizeof args, reinterpret_cast<const char*>(&args),
              kvx::kPassThroughOutBytes, reinterpret_cast<char*>(reply));
    ReleaseDC(nullptr, screen);
}

void FreeAgp(std::uint32_t address) {
    std::uint32_t reply[4];
    Escape(kvx::kEscAgpPassThrough,
           kvx::AgpPassThroughArgs{{address, 0, 0, kPacketPages, kAgpCommitKind},
                                   kvx::IOCTL_KVX_AGP_FREE},
           reply);
}

// AGP: reserve the pages, then commit them; the buffer is the commit reply's word 0. A
// reservation whose commit is refused is freed again.
std::uint32_t ObtainAgpBuffer() {
    std::uint32_t reply[4];
    Escape(kvx::kEscAgpPassThrough,
           kvx::AgpPassThroughArgs{{0, 0, 0, kPacketPages, kAgpReserveKind},
                                   kvx::IOCTL_KVX_AGP_RESERVE},
           reply);
    const std::uint32_t reservation = reply[0];
    if (reservation == 0) {
        return 0;
    }
    Escape(kvx::kEscAgpPassThrough,
           kvx::AgpPassThroughArgs{{reservation, 0, 0, kPacketPages, kAgpCommitKind},
                                   kvx::IOCTL_KVX_AGP_COMMIT},
           reply);
    if ((reply[1] & 0xFF) == 0) {
        FreeAgp(reservation);
        return 0;
    }
    return reply[0];
}

std::uint32_t ObtainBusMemoryBuffer() {
    std::uint32_t reply[4];
    Escape(kvx::kEscOstPassThrough,
           kvx::OstPassThroughArgs{{0, kvx::kPacketBufferBytes, 0},
                                   kvx::IOCTL_KVX_BUS_MEMORY_ALLOCATE},
           reply);
    return reply[0];
}

void ReturnBuffer(std::uint32_t address) {
    if (chmode == 0) {
        FreeAgp(address);
    } else {
        std::uint32_t reply[4];
        Escape(kvx::kEscOstPassThrough,
               kvx::OstPassThroughArgs{{address, kvx::kPacketBufferBytes, 0},
                                       kvx::IOCTL_KVX_BUS_MEMORY_FREE},
               reply);
    }
}

} // namespace

// ---- line systems, keys, steps -----------------------------------------------------------------

void SetUp525Lines(BoardInfo* b) {
    ApplyLineSystem(b, k525Lines);
}

void SetUp625Lines(BoardInfo* b) {
    ApplyLineSystem(b, k625Lines);
}

DWORD ColourKey(DWORD bitsPerPixel) {
    switch (bitsPerPixel) {
    case 8:
        return kKeyIndex8;
    case 15:
    case 16:
        return kKey16;
    default:
        return kKey24;
    }
}

BOOL NextOverlayStep(DWORD width, DWORD fullWidth, DWORD fullHeight, DWORD* nextWidth,
                     DWORD* nextHeight) {
    for (const OverlayStep& s : kOverlaySteps) {
        if (width == s.width525 || width == s.width625) {
            if (s.numerator == 0) {
                return FALSE;
            }
            *nextWidth = fullWidth * s.numerator / s.denominator;
            *nextHeight = fullHeight * s.numerator / s.denominator;
            return TRUE;
        }
    }
    // A width the steps do not know ends them, as the smallest step does.
    return FALSE;
}

// ---- the overlay's creation and release --------------------------------------------------------

BOOL CreateDirectDrawVPE(BoardInfo* b) {
    BYTE id = 0;
    if (HwVD_GetPartID(&id) != ERROR_SUCCESS || (id & 0xF0) != 0xE0) {
        return FALSE;
    }
    if (HwVD_Init() != ERROR_SUCCESS || !SetUpStandard(b) || !CreateOverlayWithSteps(b) ||
        LockOverlaySurfaces(b, 0) != DD_OK) {
        return FALSE;
    }
    SetBt829Values(0, 0);
    // The picture controls' results are not looked at: a chip that refuses one still captures.
    HwVD_SetContrast(static_cast<LONG>(b->display.dwContrast));
    HwVD_SetBrightness(static_cast<LONG>(b->display.dwBrightness));
    HwVD_SetSaturation(static_cast<LONG>(b->display.dwSaturation));
    HwVD_SetHue(static_cast<LONG>(b->display.dwHue));
    FillVideoPort(b);
    VC_CreateVideoPort(b->device, &b->videoPort);
    return TRUE;
}

BOOL ReleaseDirectDrawVPE(BoardInfo* b) {
    ReleaseOverlaySurfaces(b);
    ReleaseDirectDraw(b);
    HwVD_Reset();
    return TRUE;
}

BOOL RebuildDirectDrawVPE(BoardInfo* b) {
    ReleaseDirectDrawVPE(b);
    if (CreateDirectDraw(b) && CreateDirectDrawVPE(b)) {
        WarningBoxDisplayed = FALSE;
        return TRUE;
    }
    // Not recoverable here: the user is told once, the video stays stopped with nothing pointing
    // at released surfaces, and the message that asked fails. The process goes on.
    ReleaseOverlaySurfaces(b);
    StopVideo(b);
    if (!WarningBoxDisplayed) {
        WarningBoxDisplayed = TRUE;
        MessageBoxW(nullptr, g_pszErrorDesktop, g_pszErrorCaption, kRebuildBoxStyle);
    }
    return FALSE;
}

HRESULT CreateVideoSurfaces(BoardInfo* b) {
    if (b->directDraw == nullptr) {
        return E_FAIL;
    }
    ReleaseOverlaySurfaces(b);
    b->videoPort.dwWidth = b->format.dwWidth;
    b->videoPort.dwHeight = b->format.dwHeight + b->dwBlankingLines;
    if (const HRESULT hr = CreateOverlaySurface(b, b->format.dwWidth, b->format.dwHeight);
        hr != DD_OK) {
        return hr;
    }
    return LockOverlaySurfaces(b, DDLOCK_WAIT);
}

// ---- the video -------------------------------------------------------------------------------

BOOL StartVideo(BoardInfo* b) {
    const DWORD width = b->format.dwWidth;
    const bool fullWidth = width == 640 || width == 768;
    // Below full width each field is scaled to a frame's height on its own.
    const DWORD outputHeight = fullWidth ? b->format.dwHeight : 2 * b->format.dwHeight;
    kvx::VC_VideoPortUpdate update{};
    update.dwSurface1 = b->dwSurfaceAddress1;
    update.dwSurface2 = b->dwSurfaceAddress2;
    update.dwFlags = fullWidth ? kStartFlags | kvx::kUpdateDoubleHeight : kStartFlags;
    update.lCropTop = static_cast<std::int32_t>(b->dwBlankingLines);
    update.dwCropRight = width;
    update.dwCropBottom = outputHeight / 2 + b->dwBlankingLines;
    update.dwOutputWidth = width;
    update.dwOutputHeight = outputHeight;
    update.dwFourCC = kvx::kFourCCYuy2;
    update.dwCommand = kvx::kPortProgram;
    update.dwFieldMode = kFieldModeInterleaved;
    HwVD_SetScale(width, outputHeight);
    if (!VC_UpdateVideoPort(b->device, &update)) {
        return FALSE;
    }
    VC_UpdateBusMaster(b->device, b->dwSurfaceAddress1, b->dwSurfaceAddress2, 2 * width);
    return TRUE;
}

BOOL StopVideo(BoardInfo* b) {
    kvx::VC_VideoPortUpdate update{};
    update.dwCommand = kvx::kPortStop;
    return VC_UpdateVideoPort(b->device, &update);
}

DWORD SetBt829Values(DWORD first, DWORD second) {
    if (IsOutput16bit() != 1) {
        if (const DWORD error = SetOutputTo16bit(1)) {
            return error;
        }
    }
    return HwVD_SetSyncPolarity(first, second);
}

// ---- the external-out channel's overlay ------------------------------------------------------

BOOL OverlayGeometry(const BoardInfo* b, RECTL* source, RECTL* dest, BOOL* visible) {
    RECTL s = b->rcOverlaySource;
    RECTL d = b->rcOverlayDest;
    for (RECTL* r : {&s, &d}) {
        if (r->bottom == r->top) {
            r->top = static_cast<LONG>(CaptureTop(b->format));
            r->bottom = static_cast<LONG>(b->format.dwHeight);
        }
        if (r->right == r->left) {
            r->left = static_cast<LONG>(CaptureLeft(b->format));
            r->right = static_cast<LONG>(b->format.dwWidth);
        }
    }
    // Scale factors in 1/1024: destination pixels per source pixel.
    const std::int64_t sourceWidth = std::int64_t{s.right} - s.left;
    const std::int64_t sourceHeight = std::int64_t{s.bottom} - s.top;
    if (sourceWidth == 0 || sourceHeight == 0) {
        return FALSE;
    }
    const std::int64_t h = (std::int64_t{d.right} - d.left) * 1024 / sourceWidth;
    const std::int64_t v = (std::int64_t{d.bottom} - d.top) * 1024 / sourceHeight;
    if (h == 0 || v == 0) {
        return FALSE;
    }
    const auto displayWidth = static_cast<LONG>(b->displayMode.dwWidth);
    const auto displayHeight = static_cast<LONG>(b->displayMode.dwHeight);
    *visible = !(d.right <= 0 || d.bottom <= 0 || d.left >= displayWidth || d.top >= displayHeight);
    if (!*visible) {
        return TRUE;
    }
    // The part of the destination off the display is cut, and the source by as many source
    // pixels.
    if (d.left < 0) {
        s.left = static_cast<LONG>(s.left - std::int64_t{d.left} * 1024 / h);
        d.left = 0;
    }
    if (d.top < 0) {
        s.top = static_cast<LONG>(s.top - std::int64_t{d.top} * 1024 / v);
        d.top = 0;
    }
    if (d.right > displayWidth) {
        s.right = static_cast<LONG>(s.right + (std::int64_t{displayWidth} - d.right) * 1024 / h);
        d.right = displayWidth;
    }
    if (d.bottom > displayHeight) {
        s.bottom =
            static_cast<LONG>(s.bottom + (std::int64_t{displayHeight} - d.bottom) * 1024 / v);
        d.bottom = displayHeight;
    }
    *source = s;
    *dest = d;
    return TRUE;
}

DWORD ShowOverlay(BoardInfo* b) {
    RECTL source{}, dest{};
    BOOL visible = FALSE;
    if (!OverlayGeometry(b, &source, &dest, &visible)) {
        return DV_ERR_NONSPECIFIC;
    }
    if (!visible) {
        return DV_ERR_OK;
    }
    if (b->overlaySurface == nullptr || b->primarySurface == nullptr) {
        StopVideo(b);
        if (!RebuildDirectDrawVPE(b)) {
            return DV_ERR_NONSPECIFIC;
        }
        StartVideo(b);
    }
    const HRESULT shown = UpdateOverlay(b, &source, &dest);
    if (shown == DD_OK) {
        b->bRestartCountdown = 1;
        return DV_ERR_OK;
    }
    if (shown != DDERR_SURFACELOST) {
        return DV_ERR_NONSPECIFIC;
    }
    // The surfaces were lost (a mode set, another program's exclusive use): made again and shown
    // again, but the message reports the failure.
    RestoreSurfaces(b);
    StopVideo(b);
    UpdateOverlay(b, nullptr, nullptr);
    if (RebuildDirectDrawVPE(b)) {
        b->bRestartCountdown = 1;
        UpdateOverlay(b, &source, &dest);
    }
    return DV_ERR_NONSPECIFIC;
}

DWORD HideOverlay(BoardInfo* b) {
    b->rcOverlayDest = RECTL{};
    if (b->overlaySurface == nullptr || b->primarySurface == nullptr) {
        StopVideo(b);
        if (!RebuildDirectDrawVPE(b)) {
            return DV_ERR_NONSPECIFIC;
        }
    }
    return UpdateOverlay(b, nullptr, nullptr) == DD_OK ? DV_ERR_OK : DV_ERR_NONSPECIFIC;
}

// ---- the packet buffers --------------------------------------------------------------------

DWORD ObtainBusMasterBuffers(BoardInfo* b) {
    if (chmode != 0 && chmode != 1) {
        return DV_ERR_NOTDETECTED;
    }
    for (DWORD* buffer : {&b->dwBusMasterA, &b->dwBusMasterB}) {
        *buffer = chmode == 0 ? ObtainAgpBuffer() : ObtainBusMemoryBuffer();
        if (*buffer == 0) {
            ReturnBusMasterBuffers(b);
            return DV_ERR_NOMEM;
        }
    }
    return DV_ERR_OK;
}

void ReturnBusMasterBuffers(BoardInfo* b) {
    for (DWORD* buffer : {&b->dwBusMasterA, &b->dwBusMasterB}) {
        if (*buffer != 0) {
            ReturnBuffer(*buffer);
            *buffer = 0;
        }
    }
}

} // namespace kvxcap32
