// Prototypes shared between the display driver's modules: the node pools, the video-memory heaps,
// the miniport memory requests, device bitmaps, the support-image bridge, the palette and gamma,
// the hardware pointer, the hatch patterns, the mode set, the escapes, DirectDraw, the overlay and
// DCI.
#pragma once

#include "DAV9.h"

// Records of the display-driver interface that the driver only passes through (declared opaque;
// the parts that read them declare their contents).
struct WNDOBJ;
struct DD_HALINFO;
struct VIDEOMEMORY;
struct DD_CALLBACKS;
struct DD_SURFACECALLBACKS;
struct DD_PALETTECALLBACKS;
struct DD_SETCOLORKEYDATA;
struct DD_UPDATEOVERLAYDATA;
struct DD_SETOVERLAYPOSITIONDATA;
struct PIXELFORMATDESCRIPTOR;
struct HWND__;
using HWND = HWND__*;

namespace kvxdisp {

// ---- debug output (support.cpp) -----------------------------------------------------------------
// Formats the message and hands it to the engine's debug print with the fixed prefix.
void DisplayDebugPrint(const char* prefix, const char* format, ...);

// ---- node pools (listMgr.cpp) -------------------------------------------------------------------
// An empty pool of nodes with `cjPayload` bytes of payload, growing by `cGrow` nodes at a time.
void DblLinkListInit(DblLinkList* pool, ULONG cjPayload, ULONG cGrow);
// A node from the pool (payload not cleared), or NULL when the pool cannot grow.
void* DblLinkListAlloc(DblLinkList* pool);
void DblLinkListFree(DblLinkList* pool, void* node);
// Inserts `node` after `after`; `after` NULL inserts at the head.
void DblLinkListInsertAfter(DblLinkList* list, void* node, void* after);
void DblLinkListUnlink(DblLinkList* list, void* node);
// Moves a node of the list to its tail (most recently used).
void DblLinkListMoveToTail(DblLinkList* list, void* node);
// The node after / before `node` in the list, or NULL.
void* DblLinkListNext(const DblLinkList* list, const void* node);
void* DblLinkListPrev(const DblLinkList* list, const void* node);
// 1 while nodes are in use (nothing freed), else 0 after freeing the pool's growth blocks.
ULONG DblLinkListDestroy(DblLinkList* pool);

// ---- video-memory heaps (heap.cpp) --------------------------------------------------------------
inline constexpr ULONG kHeapGranularity = 2048;
inline constexpr ULONG kHeapCount = 2;

// Creates heap 0 over the off-screen frame buffer and, in DMA mode 1, heap 1 over the
// bus-interface memory after its first 2 MB. Zeroes the tile registers first.
void VideoHeapInit(PDEV* ppdev);
// (Re)creates one heap over [start, start + size): every earlier allocation is forgotten.
void VideoHeapCreate(ULONG iHeap, BYTE* pjStart, BYTE* pjCpuBase, ULONG ulDeviceBase, ULONG cjSize);
// Best-fit allocation; fills the request and the device offset. NULL when nothing fits, or when
// the node pool cannot give the node that the block's free will need.
BYTE* VideoHeapAlloc(VideoHeapRequest* request, ULONG* pulDeviceOffset);
// Returns the request's block to its heap and clears the request.
void VideoHeapFree(VideoHeapRequest* request);
// Forgets both heaps and frees the tree-node pool (when the last surface goes away).
void VideoHeapRelease();

// Diagnostics: the free blocks of a heap in address order (returns how many there are, fills at
// most `max`), and a check of the tree's ordering, heap order, alignment and bounds.
struct VideoHeapBlock {
    BYTE* pjAddress;
    ULONG cjSize;
};
ULONG VideoHeapFreeBlocks(ULONG iHeap, VideoHeapBlock* blocks, ULONG max);
BOOL VideoHeapCheck(ULONG iHeap);
// The address and size of the root block (the largest free block), for diagnostics.
VideoHeapBlock VideoHeapRoot(ULONG iHeap);

// ---- miniport requests (agputils.cpp) -----------------------------------------------------------
// A control request whose reply must fill the whole output record: TRUE when the miniport
// succeeds and returns all `cjOut` bytes. A shorter reply counts as a failure, since the fields it
// left out would be read as zeros.
BOOL MiniportIoctlFull(HANDLE hDriver, ULONG code, void* in, ULONG cjIn, void* out, ULONG cjOut);

// The AGP buffers of DMA mode 0 that the shared block keeps: the 2D command buffer and the
// host-data buffer.
inline constexpr ULONG kCmdBufferPages = 512;
inline constexpr ULONG kHostDataPages = 512;

// CPU address of a reservation of `cPages` AGP pages, or NULL.
PVOID AgpReservePages(PDEV* ppdev, ULONG cPages);
BOOL AgpCommitPages(PDEV* ppdev, PVOID pvReservation, ULONG iFirstPage, ULONG cPages);
void AgpFreePages(PDEV* ppdev, PVOID pvReservation);
// The device (bus) address of a CPU address in system space, 0 when the miniport refuses.
ULONG MiniportDeviceAddress(PDEV* ppdev, PVOID pv);
// CPU address of `cj` bytes of bus-interface memory, or NULL; OstFreeMemory gives it back.
PVOID OstAllocateMemory(PDEV* ppdev, ULONG cj);
void OstFreeMemory(PDEV* ppdev, PVOID pv);
// Reserves and commits enough AGP pages for `cj` bytes; NULL on failure.
PVOID AgpAllocate(PDEV* ppdev, ULONG cj, ULONG* pulDeviceAddress);
// TRUE when the CPU address lies in AGP memory the driver reserved for itself (the 2D command
// buffer and the host-data buffer the shared block keeps, the 3D layer's DMA buffers): a
// client's request may not touch it.
BOOL AgpIsDriverMemory(PDEV* ppdev, ULONG address);

// ---- device bitmaps (devbitmap.cpp) -------------------------------------------------------------
// The largest device bitmap placed in video memory.
inline constexpr ULONG kMaxDeviceBitmapBytes = 0x200000;

void InitDeviceBitmapList(PDEV* ppdev);
// Frees the record pool unless records are still in use; answers non-zero then.
ULONG DestroyDeviceBitmapList(PDEV* ppdev);
BOOL MoveBitmapToSystem(PDEV* ppdev, DeviceSurfaceRecord* record);
BOOL MoveAllBitmapsToSystem(PDEV* ppdev);

// ---- mode set (modeset.cpp) ---------------------------------------------------------------------
BOOL HwSetMode(PDEV* ppdev, BOOL bFull);
void HwUnmapMemory(PDEV* ppdev);
// The mode-timing word for a mode, or 0 when the table has none for it.
ULONG ModeTimingWord(ULONG cx, ULONG cy, ULONG cBitsPerPel, ULONG ulRefresh);

// ---- driver entry (enable.cpp) ------------------------------------------------------------------
// The driver-wide virtual-desktop request, consumed by the next mode choice.
struct VirtualDesktopRequest {
    ULONG bEnable;
    ULONG cx;
    ULONG cy;
};
extern VirtualDesktopRequest gVirtualDesktopRequest;

// Number of modes the miniport offers; *ppModes (freed by the caller) holds them, *pcjEntry is
// the size of one record. Unusable modes have their Length set to 0. 0 on failure.
ULONG QueryValidModes(HANDLE hDriver, VIDEO_MODE_INFORMATION** ppModes, ULONG* pcjEntry);
BOOL SelectModeAndCaps(PDEV* ppdev, DEVMODEW* pdm, GDIINFO* pgdi, DEVINFO* pdi);
// Bytes of `cModes` DEVMODEW records (DrvGetModes' answer), or 0 when they do not fit 32 bits.
ULONG DevModeListBytes(ULONG cModes);

// ---- support image and registry settings (support.cpp) ------------------------------------------
// The services key is the root of every registry path the driver passes.
inline constexpr ULONG kRegRelativeServices = 1;
inline constexpr WCHAR kParametersKey[] = u"kvxdisp\\Device0\\Parameters";
inline constexpr WCHAR kVirtualDesktopKey[] = u"kvxdisp\\Device0\\Parameters\\VirtualDesktop";
inline constexpr WCHAR kGammaSettingsKey[] = u"kvxdisp\\Device0\\Parameters\\GammaSettings";

BOOL SupportImageLoad();
void SupportImageRelease();
// Driver unload: unloads the image and forgets its state, so a later load starts afresh.
void SupportImageUnload();
ULONG SupportImageUseCount();

BOOL RegCheckKey(ULONG relativeTo, const WCHAR* path);
BOOL RegCreateKey(ULONG relativeTo, const WCHAR* path);
// Copies the default into the destination (REG_DWORD: one word; REG_BINARY: cjDefault bytes;
// REG_SZ: at most `extra` characters), then reads the value over it when it exists; other types
// are refused at once. `extra` goes to the support image's query service as its last argument,
// which that service takes as the capacity of a REG_SZ destination in characters, terminator
// included (0: cjDefault / 2). Callers of REG_DWORD and REG_BINARY values pass 0; a caller that
// reads a string passes the size of its buffer, or the image may write past it.
BOOL RegQueryValue(ULONG relativeTo, const WCHAR* path, const WCHAR* name, ULONG type,
                   const void* pvDefault, ULONG cjDefault, void* pvDest, ULONG extra);
BOOL RegWriteValue(ULONG relativeTo, const WCHAR* path, const WCHAR* name, ULONG type,
                   const void* pvData, ULONG cjData);
ULONG ZnlCreateClientEvent(ULONG eventNumber, ULONG* pulSignal, ULONG* pulObject);
ULONG ZnlSignalClientEvent(ULONG ulSignal);
ULONG ZnlCloseClientEvent(ULONG ulObject);

// Makes the device current (at its mode set); the current device holds one use of the support
// image, taken when a device first becomes current and given back by ForgetCurrentDevice.
void SetCurrentDevice(PDEV* ppdev);
// The device whose mode was set last, or NULL; a disabled device stops being current.
PDEV* GetCurrentDevice();
// At DrvDisablePDEV: when the device is current, no device is current any more.
void ForgetCurrentDevice(PDEV* ppdev);
void LoadOpenGLSettings(PDEV* ppdev);

// ---- palette and gamma (palmgr.cpp) -------------------------------------------------------------
// The driver-wide gamma state: kept for the life of the driver image, across every device and
// mode; DrvEnableDriver initialises it from the registry.
struct GammaState {
    ULONG flGamma; // kvx::kGammaOn, kvx::kGammaSave
    BYTE ajGammaRed[256];
    BYTE ajGammaGreen[256];
    BYTE ajGammaBlue[256];
    // The colours of the last DrvSetPalette, by palette index.
    BYTE ajPalRed[256];
    BYTE ajPalGreen[256];
    BYTE ajPalBlue[256];
};
extern GammaState gGamma;

BOOL CreateDevicePalette(PDEV* ppdev, DEVINFO* pdi);
void DisablePalette(PDEV* ppdev);
// The default 256-entry palette of 8 bpp, as {red, green, blue, flags} bytes per entry.
void DefaultPaletteEntries(ULONG* pulEntries);
// 8 bpp: the device palette to the DAC, through the gamma ramps when gamma is on.
BOOL LoadPalette(PDEV* ppdev);
// 16, 24 and 32 bpp: the gamma ramps to the DAC and its gamma path on, or the path off.
BOOL LoadGammaRamp(PDEV* ppdev);
// 8 bpp after a gamma change: the last DrvSetPalette colours again, corrected or not.
BOOL ReloadPaletteGamma(PDEV* ppdev);
void GammaInit();
// Reads "GammaEnabled" into flGamma (and writes it back); answers the correction bit.
ULONG GammaLoadEnabled();
void GammaSave(BOOL bSaveRamps);

// ---- hardware pointer (pointer.cpp) -------------------------------------------------------------
// At every mode set; a full set-up also centres the pointer and recomputes the visible window.
void PointerInit(PDEV* ppdev, BOOL bFull);
// Before the hardware is handed to the system.
void PointerHideForReset(PDEV* ppdev);
void PointerShow(PDEV* ppdev, BOOL bShow);
void PointerSetPosition(PDEV* ppdev);
void PointerCheckDisplay(PDEV* ppdev);
void PanComputeVisible(PDEV* ppdev);
void PanComputeTiming(PDEV* ppdev);
void PanSetStart(PDEV* ppdev);
void PanResetStart(PDEV* ppdev);

// ---- hatch patterns (hatch.cpp) -----------------------------------------------------------------
inline constexpr ULONG kHatchPatternCount = 6;
BOOL CreatePatternBitmaps(PDEV* ppdev, ULONG cPatterns);
void DeletePatternBitmaps(PDEV* ppdev);

// ---- the 3D layer (znl3d.cpp, 3dbufmgr.cpp) -----------------------------------------------------
// Sets the layer up at the first DrvEnablePDEV of a shared block, or takes it over from the old
// PDEV (DrvResetPDEV); ZnlRelease gives back what a PDEV that still holds it owns.
LONG ZnlInitialize(PDEV* ppdevNew, PDEV* ppdevOld, ULONG bRelayout);
void ZnlRelease(PDEV* ppdev);
// The OpenGL escapes (0x1100, 0x1101, 5001-5013, 5022) with GDI's copies of the caller's buffers.
ULONG ZnlEscape(PDEV* ppdev, ULONG iEsc, ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut);
// TRUE when the CPU address lies in memory of the layer's DMA buffers, which no client request
// may commit or free.
BOOL ZnlIsDmaBufferMemory(PDEV* ppdev, ULONG address);
// Around a mode set, which re-creates the heaps: before it (DrvAssertMode FALSE) the layer leaves
// flip mode and gives up the window buffers, the regions' memory and, in DMA mode 1, the resident
// textures; after it (DrvAssertMode TRUE) the windows get buffers again and their clients are
// told. Nothing for a PDEV that does not hold the layer.
void ZnlReleaseVideoMemory(PDEV* ppdev);
void ZnlLayOutAfterModeSet(PDEV* ppdev);

// ---- DirectDraw (ddraw.cpp) ---------------------------------------------------------------------
// The record of a surface the driver placed in heap 0 (a node of ppdev->ddSurfaces, in the
// surface's dwReserved1).
struct DdSurfaceRecord {
    VideoHeapRequest Request;
};
inline constexpr ULONG kDdSurfaceGrowth = 256;

// At every mode set (in this order): the surfaces of the last mode are lost, their records go
// back to the pool and its growth blocks are freed; then DirectDraw's availability, the overlay
// flag and the panel reserve of the new mode.
void DdSurfaceListInit(PDEV* ppdev);
void DirectDrawSetUp(PDEV* ppdev);
// At DrvDisablePDEV: the pool and every record.
void DdSurfaceListRelease(PDEV* ppdev);
// The display type: 1 a CRT, 4 or 5 the two kinds of panel; whether the panel is an STN panel.
ULONG QueryDisplayType(PDEV* ppdev);
BOOL DisplayIsStn(PDEV* ppdev);
// Whether the 3D or the 2D ring holds 7 or 8 entries; whether a flip that shows (or hides) the
// surface at `fpSurface` (0: any flip) is still in flight: 0 or DDERR_WASSTILLDRAWING.
BOOL DdRingBusy(PDEV* ppdev);
LONG DdFlipBusy(PDEV* ppdev, ULONG fpSurface);

// ---- the video overlay and the video-port escapes (overlay.cpp, videoport.cpp) ------------------
// The overlay's formats as DirectDraw asks for them.
inline constexpr ULONG kOverlayYuy2 = 0;
inline constexpr ULONG kOverlayRgb555 = 1;
inline constexpr ULONG kOverlayRgb565 = 2;

// The one overlay of the driver: its state lives as long as the driver image (DrvEnableDriver
// starts it afresh) and is set by the set-up and the overlay callbacks.
struct OverlayState {
    RECTL rcOverlayDest;
    RECTL rcOverlaySrc;
    ULONG cjOverlayPitch;
    ULONG fpOverlayBase;
    ULONG cjOverlayStart;
    BOOL bOverlayUnavailable;
    ULONG ulOverlayUnavailable;
    USHORT cxOverlayLimit;
    USHORT xInterpolationLimit;
    SHORT xOverlayOffset;
    SHORT yOverlayOffset;
};
OverlayState& Overlay();
void OverlayReset();

// From DrvEnableSurface with the screen's pitch and YUY2, and when an overlay surface is created.
void OverlaySetUp(PDEV* ppdev, LONG lPitch, ULONG iFormat);
// Places the overlay again: after the overlay callbacks, and after the visible window of a panned
// display moved. Leaves the registers alone while either rectangle is empty.
void OverlayComputeWindow(PDEV* ppdev);
// The overlay start address registers (an overlay flip).
void OverlaySetStart(PDEV* ppdev, ULONG offset);
// The limits row of the current mode, by the memory clock (exposed for tests).
struct OverlayLimits {
    ULONG ulUnavailable;
    USHORT cxLimit;
    USHORT xInterpolation;
};
// The row of `key` in the high- or low-clock table; FALSE when the key has no row ("None").
BOOL OverlayLimitsRow(const char* key, BOOL bHighClock, OverlayLimits* row);
ULONG OverlayLimitsRowCount();
// The memory-timing value the overlay needs in the current mode.
ULONG OverlayModeTiming(const PDEV* ppdev);
DWORD DirectDrawSetColorKey(DD_SETCOLORKEYDATA* d);
DWORD DirectDrawUpdateOverlay(DD_UPDATEOVERLAYDATA* d);
DWORD DirectDrawSetOverlayPosition(DD_SETOVERLAYPOSITIONDATA* d);

// The video-port escapes 0x56504D00-0x56504DFF with GDI's copies of the caller's buffers.
ULONG VideoPortEscape(PDEV* ppdev, ULONG iEsc, ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut);

// ---- DCI (dci.cpp) ------------------------------------------------------------------------------
// At the end of DrvEnableSurface: whether the miniport can share the screen into a process.
void DciCheckShareable(PDEV* ppdev);
// Frees the DCI records the PDEV still has (its disable).
void DciReleaseSurfaces(PDEV* ppdev);

// ---- pass-through grants (escape.cpp) -----------------------------------------------------------
// The AGP reservations and bus-interface blocks the pass-through escapes handed out, each to one
// process: handed to the new PDEV at a mode change, forgotten when the last PDEV goes (the memory
// stays the miniport's, as the capture driver may still hold it).
void PassThroughHandOver(PDEV* ppdevNew, PDEV* ppdevOld);
void PassThroughRelease(PDEV* ppdev);
// A DCI command that passed the escape's guard, with GDI's copies of the caller's buffers.
LONG DciCommand(PDEV* ppdev, ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut);

BOOL DrvSetPalette(DHPDEV dhpdev, PALOBJ* ppalo, FLONG fl, ULONG iStart, ULONG cColors);
void DrvMovePointer(SURFOBJ* pso, LONG x, LONG y, RECTL* prcl);
ULONG DrvSetPointerShape(SURFOBJ* pso, SURFOBJ* psoMask, SURFOBJ* psoColor, XLATEOBJ* pxlo,
                         LONG xHot, LONG yHot, LONG x, LONG y, RECTL* prcl, FLONG fl);
ULONG DrvEscape(SURFOBJ* pso, ULONG iEsc, ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut);
BOOL DrvGetDirectDrawInfo(DHPDEV dhpdev, DD_HALINFO* pHalInfo, DWORD* pdwNumHeaps,
                          VIDEOMEMORY* pvmList, DWORD* pdwNumFourCCCodes, DWORD* pdwFourCC);
BOOL DrvEnableDirectDraw(DHPDEV dhpdev, DD_CALLBACKS* pCallbacks,
                         DD_SURFACECALLBACKS* pSurfaceCallbacks,
                         DD_PALETTECALLBACKS* pPaletteCallbacks);
void DrvDisableDirectDraw(DHPDEV dhpdev);
LONG DrvDescribePixelFormat(DHPDEV dhpdev, LONG iPixelFormat, ULONG cjpfd,
                            PIXELFORMATDESCRIPTOR* ppfd);
BOOL DrvSetPixelFormat(SURFOBJ* pso, LONG iPixelFormat, HWND hwnd);
BOOL DrvSwapBuffers(SURFOBJ* pso, WNDOBJ* pwo);

// ---- small helpers ------------------------------------------------------------------------------
inline PDEV* PdevOf(DHPDEV dhpdev) {
    return reinterpret_cast<PDEV*>(dhpdev);
}
inline DHPDEV DhpdevOf(PDEV* ppdev) {
    return reinterpret_cast<DHPDEV>(ppdev);
}
inline ULONG AddressOf(const volatile void* pv) {
    return static_cast<ULONG>(reinterpret_cast<ULONG_PTR>(pv));
}
template <typename T> inline T* PointerOf(ULONG address) {
    return reinterpret_cast<T*>(static_cast<ULONG_PTR>(address));
}

} // namespace kvxdisp
