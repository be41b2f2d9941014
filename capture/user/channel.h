// kvxcap32's Video for Windows half: the channels' shared record BoardInfo, the process-wide state
// of the driver, and the procedures its parts call on each other:
//   - driver.cpp: DriverProc, the instances and channels, the first open and the last release;
//   - messages.cpp: the channel messages (formats, palettes, rectangles, storage, capabilities,
//     the colour key, frames and the stream);
//   - overlay.cpp: the line systems, the decoder set-up, the video port, starting and stopping
//     the video, showing and hiding the overlay, the bus-master packet buffers;
//   - surfaces.cpp: the overlay's DirectDraw objects;
//   - dialogs.cpp: the Source, Monitor and Format dialogs;
//   - settings.cpp: the per-user settings.
//
// Results toward the host are the Video for Windows error numbers (platform/mmsystem/vfw.h);
// inside, TRUE or FALSE. The driver takes no lock: the host's threads call in without
// serialisation, as the system's host does, and the streaming worker (worker.cpp) touches only
// the capture device's record.
#pragma once

#include "device.h"
#include "kvx/capture.h"
#include "platform/com/objbase.h"
#include "platform/ddraw/ddraw.h"
#include "platform/loader/libloader.h"
#include "platform/mmsystem/vfw.h"
#include "platform/ui/gdi.h"

namespace kvxcap32 {

// The channel instances' identifiers are their VIDEO_* flags; the configuration instance's is
// 9999 (0 in a message means the same).
inline constexpr DWORD_PTR kConfigurationInstance = 9999;
inline constexpr DWORD kChannelExternalIn = VIDEO_EXTERNALIN;
inline constexpr DWORD kChannelExternalOut = VIDEO_EXTERNALOUT;
inline constexpr DWORD kChannelVideoIn = VIDEO_IN;

// The destination palette: a LOGPALETTE with room for 256 entries.
inline constexpr WORD kMaxPaletteEntries = 256;
struct VC_DestPalette {
    WORD palVersion;
    WORD palNumEntries;
    PALETTEENTRY palPalEntry[kMaxPaletteEntries];
};
static_assert(sizeof(VC_DestPalette) == 4 + 4 * kMaxPaletteEntries);

// What the overlay uses of the desktop's display mode.
struct VC_DisplayMode {
    DWORD dwWidth;
    DWORD dwHeight;
    DWORD dwBitsPerPixel;
};

// The record the channels of one process share, zero-filled from global memory by the first open
// and freed by the last release.
struct BoardInfo {
    VC_UserDevice* device;
    HANDLE hI2CDevice; // a copy of hDriver
    DWORD bExternalInOpen;
    DWORD bExternalOutOpen;
    DWORD bVideoInOpen;
    LONG lReferences;      // one per open channel
    RECTL rcOverlayDest;   // the external-out channel's destination, screen coordinates
    RECTL rcOverlaySource; // the part of the captured frame the overlay shows
    HBRUSH hKeyBrush;      // the colour key's brush, made by the first DVM_UPDATE
    VC_StreamCallback streamCallback;
    VC_DestPalette destPalette;
    kvx::VC_FormatConfig format; // the translate table, when present, is owned here
    kvx::VC_SourceConfig source;
    kvx::VC_DisplayConfig display;
    BITMAPINFOHEADER destHeader;
    VC_ProfileAccess* profile;
    BYTE bRestartCountdown; // DVM_UPDATE starts the video when it finds 1
    BYTE b625Lines;         // 0 for a 525-line standard, 8 for a 625-line one
    DWORD dwBlankingLines;  // 12 or 17: added to the port's height, the first captured line
    DWORD dwFullWidth;      // 640 or 768
    DWORD dwFullHeight;     // 480 or 576
    IDirectDraw* directDraw;
    IDirectDrawSurface* primarySurface;
    IDirectDrawSurface* overlaySurface;
    IDirectDrawSurface* backBufferSurface;
    VC_DisplayMode displayMode;
    DWORD dwSurfaceAddress1; // the overlay surface, as locking it reports
    DWORD dwSurfaceAddress2; // its back buffer
    DWORD dwSurfacePitch;
    kvx::VC_VideoPortConfig videoPort;
    DWORD dwBusMasterA; // the packet buffers the display driver provided
    DWORD dwBusMasterB;
};

// The format record's capture origin: its last two words.
inline DWORD& CaptureTop(kvx::VC_FormatConfig& f) {
    return f.dwUnused[1];
}
inline DWORD& CaptureLeft(kvx::VC_FormatConfig& f) {
    return f.dwUnused[2];
}
inline DWORD CaptureTop(const kvx::VC_FormatConfig& f) {
    return f.dwUnused[1];
}
inline DWORD CaptureLeft(const kvx::VC_FormatConfig& f) {
    return f.dwUnused[2];
}

// ---- the process's state ------------------------------------------------------------------------
extern VC_ProfileAccess* pProfileInfo; // "kvxcap", from DRV_LOAD to DRV_FREE
extern BoardInfo* pBoardInfo;          // null while no channel is open
extern HMODULE ghResource;             // "kvxcapres.lrc"
extern DWORD chmode;                   // the capture path's bus type: 0 AGP, 1 bus interface
inline constexpr int kErrorTextChars = 1024;
extern WCHAR g_pszErrorDesktop[kErrorTextChars]; // text 1: the one message box's text
extern WCHAR g_pszErrorCaption[kErrorTextChars]; // text 2: its caption
extern BOOL WarningBoxDisplayed;
// The dialogs' working copies.
extern kvx::VC_SourceConfig Dlg_Source;
extern kvx::VC_FormatConfig Dlg_Format;
extern kvx::VC_DisplayConfig Dlg_Display;

// The resource library's name and its texts' identifiers.
inline constexpr char kResourceLibrary[] = "kvxcapres.lrc";
inline constexpr UINT kTextErrorDesktop = 1;
inline constexpr UINT kTextErrorCaption = 2;

// ---- driver.cpp -------------------------------------------------------------------------------
LRESULT __attribute__((stdcall))
DriverProc(DWORD_PTR dwDriverID, HDRVR hDriver, UINT uMsg, LPARAM lParam1, LPARAM lParam2);
DWORD_PTR vidOpen(VC_ProfileAccess* profile, VIDEO_OPEN_PARMS* parms);
LRESULT vidClose(DWORD_PTR id);
void vidRelease();
LRESULT vidProcessMessage(DWORD_PTR id, UINT msg, LPARAM lParam1, LPARAM lParam2);
// Registers "kvxcap32.dll" with its one export, DriverProc, so that the driver manager loads it.
void RegisterImage();

// ---- messages.cpp -----------------------------------------------------------------------------
DWORD VideoConfigureMessage(DWORD channel, UINT msg, DWORD flags, VIDEOCONFIGPARMS* parms);
DWORD SetDestPalette(const LOGPALETTE* palette, const BYTE* table);
DWORD GetDestPalette(LOGPALETTE* buffer, DWORD size);
BOOL vidSetDefaultPalette(BoardInfo* b);
BOOL TransRecalcPal(HPALETTE palette, BYTE* table);
DWORD SetDestFormat(const BITMAPINFOHEADER* header, DWORD size);
DWORD GetDestFormat(BITMAPINFOHEADER* buffer, DWORD size);
void InitDestBIHeader(BITMAPINFOHEADER* header, DWORD formatType, DWORD width);
DWORD VideoRectangles(DWORD channel, BOOL source, RECTL* rect, DWORD flags);
DWORD VideoConfigureStorageMessage(DWORD channel, UINT msg, LPCSTR identifier, DWORD flags);
DWORD VideoChannelCaps(DWORD channel, CHANNEL_CAPS* caps, DWORD size);
DWORD VideoUpdate(HWND window, HDC dc);
DWORD VideoFrame(DWORD channel, LPVIDEOHDR header, DWORD size);
DWORD VideoStreamMessage(DWORD channel, UINT msg, LPARAM lParam1, LPARAM lParam2);

// ---- dialogs.cpp ----------------------------------------------------------------------------
DWORD VideoDialog(DWORD channel, HWND parent, DWORD flags);

// ---- overlay.cpp ------------------------------------------------------------------------------
// The line systems: the 625-line flag, blanking lines and full size of BoardInfo.
void SetUp525Lines(BoardInfo* b);
void SetUp625Lines(BoardInfo* b);
// The colour key of the desktop's depth: 8 bpp palette index 253, 16 bpp 0xF81F, 24 and 32 bpp
// 0xFF00FF.
DWORD ColourKey(DWORD bitsPerPixel);
// The next smaller overlay size after `width` failed, from the full size; FALSE when there is
// none (the smallest step, or a width the steps do not know).
BOOL NextOverlayStep(DWORD width, DWORD fullWidth, DWORD fullHeight, DWORD* nextWidth,
                     DWORD* nextHeight);
BOOL CreateDirectDrawVPE(BoardInfo* b);
BOOL ReleaseDirectDrawVPE(BoardInfo* b);
// Releases and creates everything again; on failure the one message box, the video left
// stopped, FALSE.
BOOL RebuildDirectDrawVPE(BoardInfo* b);
// Creates the overlay surfaces again at the format size (the dialogs' size or standard change):
// E_FAIL without a DirectDraw object, else CreateOverlaySurface's answer.
HRESULT CreateVideoSurfaces(BoardInfo* b);
BOOL StartVideo(BoardInfo* b);
BOOL StopVideo(BoardInfo* b);
DWORD SetBt829Values(DWORD first, DWORD second);
// The external-out channel's stream INIT and FINI: 0 or 1.
DWORD ShowOverlay(BoardInfo* b);
DWORD HideOverlay(BoardInfo* b);
// The show-overlay geometry: defaults, scale factors and the clip to the display. FALSE when the
// source or destination is empty or a scale factor is 0 (nothing divided then); TRUE with
// `visible` clear when the destination lies off the display.
BOOL OverlayGeometry(const BoardInfo* b, RECTL* source, RECTL* dest, BOOL* visible);
// The packet buffers of the first open (chmode's path), and their return at the last release.
DWORD ObtainBusMasterBuffers(BoardInfo* b); // 0, 7 or 18
void ReturnBusMasterBuffers(BoardInfo* b);

// ---- surfaces.cpp: the DirectDraw objects --------------------------------------------------

// The DirectDraw object, the primary surface with the colour key, and the display mode.
BOOL CreateDirectDraw(BoardInfo* b);
// Releases the primary surface and the DirectDraw object that exist.
BOOL ReleaseDirectDraw(BoardInfo* b);
// The YUY2 overlay surface of width x height with one back buffer; DD_OK or DirectDraw's failure.
HRESULT CreateOverlaySurface(BoardInfo* b, DWORD width, DWORD height);
// Locks the overlay surface and its back buffer once each for their addresses in this process
// (surface addresses 1 and 2) and the pitch: with `lockFlags` 0 a lock is repeated while
// DirectDraw is still drawing, DDLOCK_WAIT has DirectDraw wait. DirectDraw's failure, or DD_OK.
HRESULT LockOverlaySurfaces(BoardInfo* b, DWORD lockFlags);
// Releases the back buffer and the overlay surface that exist.
void ReleaseOverlaySurfaces(BoardInfo* b);
// TRUE when DirectDraw answers that the overlay surface was lost.
BOOL OverlaySurfaceLost(BoardInfo* b);
// Shows the source of the overlay surface at the destination on the primary surface where the
// destination key is, or (both null) hides it; DirectDraw's answer.
HRESULT UpdateOverlay(BoardInfo* b, const RECTL* source, const RECTL* dest);
// Restores the overlay and the primary surface after a loss.
HRESULT RestoreSurfaces(BoardInfo* b);

// ---- settings.cpp -----------------------------------------------------------------------------
void cfg_InitDefaults(BoardInfo* b);
void cfg_SetDefaultSource(kvx::VC_SourceConfig* source, VC_ProfileAccess* profile);
void cfg_SetDefaultFormat(BoardInfo* b, VC_ProfileAccess* profile);
void cfg_SetDefaultDisplay(kvx::VC_DisplayConfig* display, VC_ProfileAccess* profile);
void cfg_SaveFormat(BoardInfo* b);
void cfg_SaveSource(BoardInfo* b);
void cfg_SaveDisplay(BoardInfo* b);

} // namespace kvxcap32
