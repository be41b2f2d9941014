// kvxcap32's entry: DriverProc, the configuration and channel instances, the first open that
// builds the channels' shared record and the last release that tears it down (mirror images, in
// this file), and the dispatch of an open channel's messages. The driver's image registers itself
// as "kvxcap32.dll" with its one export.
#include <cstring>

#include "channel.h"
#include "i2cclient.h"
#include "kvx/i2c.h"
#include "platform/ui/user.h"
#include "platform/win32/globalmem.h"

namespace kvxcap32 {

VC_ProfileAccess* pProfileInfo = nullptr;
BoardInfo* pBoardInfo = nullptr;
HMODULE ghResource = nullptr;
DWORD chmode = 0;
WCHAR g_pszErrorDesktop[kErrorTextChars] = {};
WCHAR g_pszErrorCaption[kErrorTextChars] = {};
BOOL WarningBoxDisplayed = FALSE;
kvx::VC_SourceConfig Dlg_Source = {};
kvx::VC_FormatConfig Dlg_Format = {};
kvx::VC_DisplayConfig Dlg_Display = {};

namespace {

constexpr char16_t kServiceName[] = u"kvxcap";
// The values the first open writes under the service's Parameters key.
constexpr char16_t kDisplayWidth[] = u"DisplayWidth";
constexpr char16_t kDisplayHeight[] = u"DisplayHeight";
constexpr char16_t kDisplayDepth[] = u"DisplayDepth";

// The channel's open flag in the shared record, or null for a value that names no channel.
DWORD* OpenFlag(BoardInfo* b, DWORD channel) {
    switch (channel) {
    case kChannelExternalIn:
        return &b->bExternalInOpen;
    case kChannelExternalOut:
        return &b->bExternalOutOpen;
    case kChannelVideoIn:
        return &b->bVideoInOpen;
    default:
        return nullptr;
    }
}

// The desktop's size and depth, for the capture kernel driver's use.
void WriteDesktopValues(VC_ProfileAccess* profile) {
    HDC screen = GetDC(nullptr);
    const auto width = static_cast<DWORD>(GetDeviceCaps(screen, HORZRES));
    const auto height = static_cast<DWORD>(GetDeviceCaps(screen, VERTRES));
    const auto depth =
        static_cast<DWORD>(GetDeviceCaps(screen, BITSPIXEL) * GetDeviceCaps(screen, PLANES));
    ReleaseDC(nullptr, screen);
    VC_WriteProfile(profile, kDisplayWidth, width);
    VC_WriteProfile(profile, kDisplayHeight, height);
    VC_WriteProfile(profile, kDisplayDepth, depth);
}

BOOL LoadResourceLibrary() {
    ghResource = LoadLibraryA(kResourceLibrary);
    if (ghResource == nullptr) {
        return FALSE;
    }
    // A text the library lacks stays empty.
    g_pszErrorDesktop[0] = g_pszErrorCaption[0] = 0;
    LoadStringW(ghResource, kTextErrorDesktop, g_pszErrorDesktop, kErrorTextChars);
    LoadStringW(ghResource, kTextErrorCaption, g_pszErrorCaption, kErrorTextChars);
    return TRUE;
}

void FreeResourceLibrary() {
    if (ghResource != nullptr) {
        FreeLibrary(ghResource);
        ghResource = nullptr;
    }
}

// Everything the first open built, in reverse order; the record and pBoardInfo go last. Also the
// last release.
void TearDown(BoardInfo* b) {
    FreeResourceLibrary();
    ReleaseDirectDrawVPE(b);
    ReleaseDirectDraw(b);
    VC_CloseDevice(b->device);
    b->device = nullptr;
    if (b->hKeyBrush != nullptr) {
        DeleteObject(b->hKeyBrush);
        b->hKeyBrush = nullptr;
    }
    if (b->format.lpTable != 0) {
        GlobalFree(reinterpret_cast<HGLOBAL>(static_cast<ULONG_PTR>(b->format.lpTable)));
        b->format.lpTable = 0;
        b->format.dwTableSize = 0;
    }
    ReturnBusMasterBuffers(b);
    if (hDriver != nullptr && hDriver != INVALID_HANDLE_VALUE) {
        CloseHandle(hDriver);
    }
    hDriver = nullptr;
    GlobalFree(b);
    pBoardInfo = nullptr;
}

// The first open: the shared record with its devices, settings, overlay and packet buffers.
// 0, or the error number for dwError; on failure nothing it made is left.
DWORD BuildBoardInfo(VC_ProfileAccess* profile) {
    WriteDesktopValues(profile);
    VC_UserDevice* device = VC_OpenDevice(kServiceName, 0);
    if (device == nullptr) {
        return DV_ERR_NOTDETECTED;
    }
    hDriver = CreateFileW(kvx::kI2cDosName, GENERIC_READ | GENERIC_WRITE,
                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (hDriver == nullptr || hDriver == INVALID_HANDLE_VALUE) {
        hDriver = nullptr;
        VC_CloseDevice(device);
        return DV_ERR_NOTDETECTED;
    }
    auto* b = static_cast<BoardInfo*>(GlobalAlloc(GPTR, sizeof(BoardInfo)));
    if (b == nullptr) {
        CloseHandle(hDriver);
        hDriver = nullptr;
        VC_CloseDevice(device);
        return DV_ERR_NOMEM;
    }
    pBoardInfo = b;
    b->device = device;
    b->hI2CDevice = hDriver;
    b->lReferences = 1;
    b->profile = profile;
    b->format.dwSize = sizeof b->format;
    b->source.dwSize = sizeof b->source;
    b->display.dwSize = sizeof b->display;
    DWORD error = DV_ERR_OK;
    if (!vidSetDefaultPalette(b)) {
        error = DV_ERR_CREATEPALETTE;
    } else {
        cfg_InitDefaults(b);
        // A failure of the overlay's set-up or of the resource library leaves the board
        // undetected for the host.
        if (!CreateDirectDraw(b) || !LoadResourceLibrary() || !CreateDirectDrawVPE(b) ||
            !VC_GetBusType(b->device, &chmode)) {
            error = DV_ERR_NOTDETECTED;
        } else {
            error = ObtainBusMasterBuffers(b);
        }
    }
    if (error != DV_ERR_OK) {
        TearDown(b);
        return error;
    }
    VC_BusMasterSetup(b->device, b->dwBusMasterA, b->dwBusMasterB, b->dwSurfacePitch,
                      b->dwSurfaceAddress1, b->dwSurfaceAddress2);
    return DV_ERR_OK;
}

LRESULT ConfigureServices() {
    const BOOL capture = VC_InstallDriver(pProfileInfo, nullptr, nullptr);
    const BOOLEAN i2c = I2C_InstallDriver();
    return capture && i2c ? 1 : 0;
}

LRESULT RemoveServices() {
    if (!VC_ConfigAccess(pProfileInfo)) {
        return 0;
    }
    I2C_UninstallDriver();
    return VC_RemoveDriver(pProfileInfo);
}

LRESULT GetVideoApiVersion(LPARAM lParam1) {
    auto* version = reinterpret_cast<DWORD*>(lParam1);
    if (version == nullptr) {
        return DV_ERR_PARAM1;
    }
    *version = VIDEOAPIVERSION;
    return DV_ERR_OK;
}

BOOL IsConfigurationInstance(DWORD_PTR id) {
    return id == 0 || id == kConfigurationInstance;
}

DWORD GetErrorText(VIDEO_GETERRORTEXT_PARMS* parms) {
    if (parms == nullptr || parms->lpText == nullptr || parms->dwLength == 0 ||
        ghResource == nullptr) {
        return DV_ERR_PARAM1;
    }
    return LoadStringW(ghResource, parms->dwError, parms->lpText,
                       static_cast<int>(parms->dwLength)) > 0
               ? DV_ERR_OK
               : DV_ERR_PARAM1;
}

} // namespace

LRESULT __attribute__((stdcall))
DriverProc(DWORD_PTR dwDriverID, HDRVR hDriver, UINT uMsg, LPARAM lParam1, LPARAM lParam2) {
    switch (uMsg) {
    case DRV_LOAD:
        pProfileInfo = VC_OpenProfileAccess(kServiceName);
        return 1;
    case DRV_ENABLE:
    case DRV_DISABLE:
    case DRV_INSTALL:
        return 1;
    case DRV_OPEN: {
        auto* parms = reinterpret_cast<VIDEO_OPEN_PARMS*>(lParam2);
        if (parms == nullptr) {
            return static_cast<LRESULT>(kConfigurationInstance);
        }
        if (parms->fccType != kFourCCVideoCapture) {
            return 0;
        }
        return static_cast<LRESULT>(vidOpen(pProfileInfo, parms));
    }
    case DRV_CLOSE:
        return IsConfigurationInstance(dwDriverID) ? 1 : vidClose(dwDriverID);
    case DRV_FREE:
        VC_CloseProfileAccess(pProfileInfo);
        pProfileInfo = nullptr;
        return 1;
    case DRV_CONFIGURE:
        return ConfigureServices();
    case DRV_QUERYCONFIGURE:
        return VC_ConfigAccess(pProfileInfo);
    case DRV_REMOVE:
        return RemoveServices();
    case DVM_GETVIDEOAPIVER:
        return GetVideoApiVersion(lParam1);
    default:
        if (IsConfigurationInstance(dwDriverID)) {
            return DefDriverProc(dwDriverID, hDriver, uMsg, lParam1, lParam2);
        }
        return vidProcessMessage(dwDriverID, uMsg, lParam1, lParam2);
    }
}

DWORD_PTR vidOpen(VC_ProfileAccess* profile, VIDEO_OPEN_PARMS* parms) {
    parms->dwError = DV_ERR_OK;
    if (pBoardInfo == nullptr) {
        const DWORD error = BuildBoardInfo(profile);
        if (error != DV_ERR_OK) {
            parms->dwError = error;
            return 0;
        }
    } else {
        ++pBoardInfo->lReferences;
    }
    const DWORD channel = parms->dwFlags & 0xF;
    DWORD* open = OpenFlag(pBoardInfo, channel);
    if (open == nullptr || *open != 0) {
        vidRelease();
        return 0;
    }
    *open = 1;
    return channel;
}

LRESULT vidClose(DWORD_PTR id) {
    if (pBoardInfo == nullptr) {
        return 0;
    }
    // Only an open channel closes, once: a stray close must not count the shared record off a
    // second time and free it under the channels still open.
    DWORD* open = OpenFlag(pBoardInfo, static_cast<DWORD>(id));
    if (open == nullptr || id > kChannelVideoIn || *open == 0) {
        return 0;
    }
    *open = 0;
    vidRelease();
    return 1;
}

void vidRelease() {
    if (pBoardInfo == nullptr || --pBoardInfo->lReferences > 0) {
        return;
    }
    TearDown(pBoardInfo);
}

LRESULT vidProcessMessage(DWORD_PTR id, UINT msg, LPARAM lParam1, LPARAM lParam2) {
    const auto channel = static_cast<DWORD>(id);
    // A channel's messages need the shared record its open made: after the last close there is
    // none, whatever identifier a message names.
    if (pBoardInfo == nullptr) {
        return DV_ERR_NOTSUPPORTED;
    }
    switch (msg) {
    case DVM_PALETTE:
    case DVM_FORMAT:
    case DVM_PALETTERGB555:
        return VideoConfigureMessage(channel, msg, static_cast<DWORD>(lParam1),
                                     reinterpret_cast<VIDEOCONFIGPARMS*>(lParam2));
    case DVM_SRC_RECT:
    case DVM_DST_RECT:
        return VideoRectangles(channel, msg == DVM_SRC_RECT, reinterpret_cast<RECTL*>(lParam1),
                               static_cast<DWORD>(lParam2));
    case DVM_GETERRORTEXT:
        return GetErrorText(reinterpret_cast<VIDEO_GETERRORTEXT_PARMS*>(lParam1));
    case DVM_DIALOG:
        return VideoDialog(channel, reinterpret_cast<HWND>(lParam1), static_cast<DWORD>(lParam2));
    case DVM_CONFIGURESTORAGE:
        return VideoConfigureStorageMessage(channel, msg, reinterpret_cast<LPCSTR>(lParam1),
                                            static_cast<DWORD>(lParam2));
    case DVM_GET_CHANNEL_CAPS:
        return VideoChannelCaps(channel, reinterpret_cast<CHANNEL_CAPS*>(lParam1),
                                static_cast<DWORD>(lParam2));
    case DVM_UPDATE:
        return channel == kChannelExternalOut
                   ? VideoUpdate(reinterpret_cast<HWND>(lParam1), reinterpret_cast<HDC>(lParam2))
                   : DV_ERR_NOTSUPPORTED;
    case DVM_FRAME:
        return VideoFrame(channel, reinterpret_cast<LPVIDEOHDR>(lParam1),
                          static_cast<DWORD>(lParam2));
    default:
        if (msg >= DVM_STREAM_MSG_START && msg <= DVM_STREAM_MSG_END) {
            return VideoStreamMessage(channel, msg, lParam1, lParam2);
        }
        return DV_ERR_NOTSUPPORTED;
    }
}

// ---- the image ---------------------------------------------------------------------------------

void RegisterImage() {
    plat::ModuleImage image;
    image.exports = {{"DriverProc", {1, reinterpret_cast<void*>(&DriverProc)}}};
    plat::RegisterModuleImage(u"kvxcap32.dll", std::move(image));
}

} // namespace kvxcap32
