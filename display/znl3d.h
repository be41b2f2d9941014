// The display driver's 3D layer, the kernel half of the OpenGL driver: the records behind the
// handles it gives its clients (ZnlClient, ZnlDmaBuffer) and the window record of a window with an
// OpenGL pixel format (ZnlWindow), and the routines its files share. The protocol the clients
// speak is in kvx/opengl.h. The layer's state is a group of PDEV fields (DAV9.h) that the first
// PDEV of a MiniportSharedBlock sets up and every later PDEV receives by hand-over; it is
// released with the last PDEV that holds it.
//
// Files: znl3d.cpp (the escapes, start-up, hand-over and release, clients, contexts, events, the
// binding of a context to a window), 3dbufmgr.cpp (DMA buffers and the 3D queue), znlwnd.cpp
// (pixel formats and window objects).
#pragma once

#include "display.h"
#include "kvx/opengl.h"

namespace kvxdisp {

// Node-pool growth of the layer's lists.
inline constexpr ULONG kClientGrow = 16;
inline constexpr ULONG kDmaGrow = 8;
inline constexpr ULONG kWindowGrow = 256;

// ---- clients
// ------------------------------------------------------------------------------------- One per
// connection; the connection id is the record's address. `processId` is the identity of the
// connecting process as the platform reports it: a client answers only calls of that process.
struct ZnlClient {
    ULONG processHandle; // the process handle the client sent; the lookup key of 5002 and 5003
    ULONG eventHandle;   // signals the client's event (0 none)
    ULONG eventObject;   // closes it (0 none)
    ULONG frameBufferView;
    ULONG dmaBufferViews[kvx::kDmaBufferCount];
    ULONG desktopWindow; // kept, not read
    ULONG processId;
};

// ---- DMA buffers
// ---------------------------------------------------------------------------------
struct ZnlWindow;

// A buffer is free (dmaFreeList, with the fence of its last submission), handed out to a window
// (dmaBusyList, ownerWindow and ownerClient set), or the driver's own (dmaBusyList, ownDmaBuffer).
struct ZnlDmaBuffer {
    ULONG bufferIndex; // 0-7: the client's view of it is dmaBufferViews[bufferIndex]
    ULONG bufferSize;
    ULONG expansionDwords; // fan/strip growth of the part from partStart
    ULONG fence;           // the chip is done with it once the 3D fence completed count reaches it
    ULONG deviceAddress;
    BYTE* cpuAddress;
    BYTE* limit; // the end of what clients and the driver write; the trailer goes behind it
    BYTE* writePointer;
    BYTE* partStart; // the part not yet submitted starts here
    ZnlWindow* ownerWindow;
    ZnlClient* ownerClient; // the client it was handed out to
};

// ---- windows
// ------------------------------------------------------------------------------------- One buffer
// of a window in video memory.
struct ZnlBufferDesc {
    BYTE* cpuAddress; // 0 = none
    ULONG deviceOffset;
    ULONG frameBufferOffset;
    VideoHeapRequest heapRequest;
};

// Pixel formats 1-5: 1 single-buffered, 2 double-buffered, 3 single-buffered with depth, 4 and 5
// double-buffered with depth (5 with accumulation and stencil bits as well).
inline constexpr LONG kPixelFormatCount = 5;

// The record of a window an OpenGL pixel format was set on: the window object's pvConsumer.
struct ZnlWindow {
    ULONG ownerApiContext; // client address of the ApiContext bound by sub-code 1 (0 none)
    LONG pixelFormat;
    HWND windowHandle;
    WNDOBJ* windowObject;
    BYTE flipState; // bit 0 full-screen candidate, bit 1 in flip mode
    BYTE flippedOnce;
    BYTE flipDisabled;
    BYTE reserved;
    ULONG colourBufferCount;
    ZnlBufferDesc colourBuffers[3];
    ULONG backSlot;
    ZnlBufferDesc* frontBuffer;
    ZnlBufferDesc* backBuffer;
    ZnlBufferDesc depthBuffer;
    ULONG pitch;
    ULONG bufferWidth;
    ULONG bufferRows;
    ULONG layoutWidth;
    ULONG layoutHeight;
    ULONG* clipList; // count, then {left, top, right, bottom} each; engine memory
    RECTL windowRect;
    ULONG buffersPlaced;
    ULONG softwareOnly;
    ZnlClient* boundClient;
    ULONG buffersSuspended;
    ULONG clientWidth;
    ULONG clientHeight;
    ULONG scissorEnable;
    RECTL scissorRect;
    ULONG privateFront;
    ULONG regionCount[4];
    struct {
        BYTE* pjBits;
        ULONG pitch;
        ULONG rows;
    } savedBuffers[3];
};

// ---- znl3d.cpp
// ----------------------------------------------------------------------------------- The caller's
// client with this connection id, or none: a value that names no live client, or a client of
// another process, is treated as 0.
ZnlClient* ZnlFindClientById(PDEV* ppdev, ULONG connectionId);
// The first client from the list head whose process handle is the key and that belongs to the
// calling process, or none.
ZnlClient* ZnlFindClient(DblLinkList* clients, ULONG processHandle);
// The window record of a window object (its consumer), or none.
ZnlWindow* ZnlWindowOf(ULONG windowObject);
// Writes words 2-8 of the ApiContext at the client address (and word 9 := 0 with `changedWord`)
// from the window. FALSE when the address is not writable memory of the calling process.
BOOL ZnlWriteWindowWords(const ZnlWindow* window, ULONG apiContext, BOOL changedWord);
// Releases the 3D layer a PDEV holds (nothing when it holds none): the layer of the last PDEV
// goes with it.
void ZnlRelease(PDEV* ppdev);

// ---- 3dbufmgr.cpp
// --------------------------------------------------------------------------------
BOOL ZnlInitDmaBuffers(PDEV* ppdev);
// Frees every buffer's memory and node; the 3D ring has drained.
void ZnlReleaseDmaBuffers(PDEV* ppdev);
// Maps each buffer of the list into the calling process and records the views in the client;
// FALSE at the first failure. ZnlUnmapDmaBuffers undoes every view of the client.
BOOL ZnlMapDmaBuffers(PDEV* ppdev, DblLinkList* list, ZnlClient* client);
void ZnlUnmapDmaBuffers(PDEV* ppdev, ZnlClient* client);
ULONG ZnlRequestDmaBuffer(PDEV* ppdev, ZnlWindow* window, const kvx::ZnlRequestDmaBufferArgs& args,
                          kvx::ZnlDmaBufferReply& reply);
ULONG ZnlDispatchDmaBuffer(PDEV* ppdev, ZnlWindow* window,
                           const kvx::ZnlDispatchDmaBufferArgs& args,
                           kvx::ZnlDmaBufferReply& reply);
ULONG ZnlReleaseDmaBuffer(PDEV* ppdev, const kvx::ZnlReleaseDmaBufferArgs& args);
// CPU address of n dwords on the 3D queue in the driver's own buffer, or none; the caller fills
// them before the next queue operation.
ULONG* ZnlReserveDwords(PDEV* ppdev, ULONG dwords);
void ZnlQueueBuffer(PDEV* ppdev, ZnlDmaBuffer* buffer, ULONG kick);
void ZnlKickQueue(PDEV* ppdev);
void ZnlWaitIdle(PDEV* ppdev);
void ZnlSubmitSplit(PDEV* ppdev, ZnlDmaBuffer* buffer, ULONG dwordIndex, ULONG expansionDwords);
// The buffers handed out to the window (or to the client) go back to the head of the free list.
void ZnlReleaseWindowDmaBuffers(PDEV* ppdev, const ZnlWindow* window);
void ZnlReleaseClientDmaBuffers(PDEV* ppdev, const ZnlClient* client);
// Usable bytes of a buffer: what a client may write, the trailer's room excluded.
ULONG ZnlUsableBytes(const ZnlDmaBuffer* buffer);

// ---- znlwnd.cpp
// ----------------------------------------------------------------------------------
void ZnlWndObjChanged(WNDOBJ* pwo, FLONG fl);
// The window is let go: unbound, its buffers and DMA buffers given back, its node freed.
void ZnlDeleteWindow(PDEV* ppdev, ZnlWindow* window);

// ---- parts built later (placeholders.cpp)
// --------------------------------------------------------- Window buffers, front buffer and buffer
// regions; window tracking and flips.
ULONG ZnlLayOutWindowBuffers(PDEV* ppdev, ZnlWindow* window, ULONG width, ULONG height,
                             ULONG relayout);
ULONG ZnlFreeWindowBuffers(PDEV* ppdev, ZnlWindow* window);
void ZnlRelayOutOthers(PDEV* ppdev, ZnlWindow* except);
void ZnlRefreshFrontBuffer(PDEV* ppdev, ZnlWindow* window);
void ZnlPresentFrontBuffer(PDEV* ppdev, ZnlWindow* window);
void ZnlFreeSavedBuffers(ZnlWindow* window);
void ZnlTrackWindow(PDEV* ppdev, ZnlWindow* window, WNDOBJ* pwo);
void ZnlInitRegions(PDEV* ppdev);
void ZnlReleaseRegions(PDEV* ppdev);
void ZnlDeleteClientRegions(PDEV* ppdev, ZnlClient* client);
// Sub-codes 5013-5021, 5024 and 5025: the record (header included) and its window.
ULONG ZnlWindowBufferCmd(PDEV* ppdev, ZnlWindow* window, ULONG subCode, const BYTE* record,
                         ULONG cjRecord, BYTE* reply);
// Textures: the plain escapes 5009-5012 and what a dispatch does with the textures its list
// names.
struct ZnlTexture;
void ZnlInitTextures(PDEV* ppdev);
void ZnlReleaseTextures(PDEV* ppdev);
void ZnlDeleteClientTextures(PDEV* ppdev, ZnlClient* client);
void ZnlClearTextureFences(PDEV* ppdev);
ULONG ZnlTextureEscape(PDEV* ppdev, ULONG iEsc, const BYTE* record, ULONG cjRecord, BYTE* reply);
ZnlTexture* ZnlFindTexture(PDEV* ppdev, const ZnlClient* client, ULONG handle);
BOOL ZnlTextureResident(const ZnlTexture* texture);
void ZnlTouchTexture(PDEV* ppdev, ZnlTexture* texture);
BOOL ZnlMakeTextureResident(PDEV* ppdev, ZnlTexture* texture);
void ZnlSetTextureInUse(ZnlTexture* texture, BOOL inUse);
// Copies the level addresses of a texture whose addresses changed into its register block (from
// the block's fifth word, never past partEnd), then marks it used by this dispatch.
void ZnlPatchTextureBlock(PDEV* ppdev, ZnlTexture* texture, ULONG* block, const BYTE* partEnd);
void ZnlClearTextureChanged(ZnlTexture* texture);

} // namespace kvxdisp
