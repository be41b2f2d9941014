// The display driver's 3D layer, the kernel half of the OpenGL driver: the records behind the
// handles it gives its clients (ZnlClient, ZnlDmaBuffer) and the window record of a window with an
// OpenGL pixel format (ZnlWindow), and the routines its files share. The protocol the clients
// speak is in kvx/opengl.h. The layer's state is a group of PDEV fields (DAV9.h) that the first
// PDEV of a MiniportSharedBlock sets up and every later PDEV receives by hand-over; it is
// released with the last PDEV that holds it.
//
// Files: znl3d.cpp (the escapes, start-up, hand-over and release, clients, contexts, events, the
// binding of a context to a window), 3dbufmgr.cpp (DMA buffers and the 3D queue), znltex.cpp and
// tilel2t.cpp (textures, their residency and the tiled layout), znlbuf.cpp (window buffers, the
// private front buffer, presenting, the CPU copies and the layer's part in a mode set),
// znlregion.cpp (buffer regions and the saved copies of a hidden window's buffers), znlwnd.cpp
// (pixel formats, window tracking, flip mode and buffer swaps).
#pragma once

#include "display.h"
#include "kvx/opengl.h"
#include "kvx/tiling.h"

namespace kvxdisp {

// Node-pool growth of the layer's lists.
inline constexpr ULONG kClientGrow = 16;
inline constexpr ULONG kContextGrow = 16;
inline constexpr ULONG kDmaGrow = 8;
inline constexpr ULONG kWindowGrow = 256;
inline constexpr ULONG kTextureGrow = 16;
inline constexpr ULONG kRegionGrow = 64;

// ---- clients -----------------------------------------------------------------------------------
// One per connection; the connection id is the record's address. `processId` is the identity of the
// connecting process as the platform reports it: a client answers only calls of that process. A
// process that ends without disconnecting is disconnected by the engine's rundown of its driver
// object.
struct ZnlClient {
    ULONG processHandle; // the process handle the client sent; the lookup key of 5002 and 5003
    ULONG eventHandle;   // signals the client's event (0 none)
    ULONG eventObject;   // closes it (0 none)
    ULONG frameBufferView;
    ULONG dmaBufferViews[kvx::kDmaBufferCount];
    ULONG desktopWindow; // kept, not read
    ULONG processId;
    HDRVOBJ driverObject; // runs the client down when its process ends without disconnecting
};

// ---- contexts ----------------------------------------------------------------------------------
// A context escape 5003 created and nothing has deleted yet; one per count in znlUsers. It goes
// when sub-code 2 names its id, or with its client (disconnect, or its process ending), so that
// no context outlives its client and keeps device bitmaps out of video memory.
struct ZnlContext {
    ULONG contextId;
    ZnlClient* client;
};

// ---- DMA buffers -------------------------------------------------------------------------------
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

// ---- windows -----------------------------------------------------------------------------------
// One buffer of a window (or of a buffer region) in video memory: heap 0, pitch x rows + 2048
// bytes, the buffer itself moved up inside the allocation for its alignment.
struct ZnlBufferDesc {
    BYTE* cpuAddress; // 0 = none
    ULONG deviceOffset;
    ULONG frameBufferOffset;
    VideoHeapRequest heapRequest;
};

// Where a buffer starts inside its allocation: at the allocation's start, on a 4 KB boundary, or
// on an odd 2 KB unit (depth buffers, so that they fall in other memory banks than the colour
// buffers).
enum class ZnlAlign : ULONG { kNone = 0, kEven4K = 1, kOdd2K = 2 };

// Pixel formats 1-5: 1 single-buffered, 2 double-buffered, 3 single-buffered with depth, 4 and 5
// double-buffered with depth (5 with accumulation and stencil bits as well).
inline constexpr LONG kPixelFormatCount = 5;

// flipState bits.
inline constexpr BYTE kFlipCandidate = 0x01; // double-buffered, exactly the screen's size
inline constexpr BYTE kFlipActive = 0x02;    // in flip mode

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
    ULONG regionCount[4]; // total, then per type 0, 1, 2
    struct {
        BYTE* pjBits;
        ULONG pitch;
        ULONG rows;
    } savedBuffers[3];
};

// ---- znl3d.cpp ----------------------------------------------------------------------------------
// The caller's client with this connection id, or none: a value that names no live client, or a
// client of another process, is treated as 0.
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

// ---- 3dbufmgr.cpp -------------------------------------------------------------------------------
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

// TRUE when the PDEV holds the 3D layer (a PDEV that waits for the hand-over does not).
BOOL ZnlHoldsLayer(const PDEV* ppdev);
// Words of the ApiContext bound to the window, from word `first` on: written only while the
// calling process is the one that bound it (a call of another process, such as the window
// manager's tracking, leaves them for the client to fetch with sub-code 5023).
void ZnlWriteApiWords(const ZnlWindow* window, ULONG first, const ULONG* words, ULONG count);
// Signals the event of the client bound to the window, when it has one.
void ZnlSignalWindowClient(const ZnlWindow* window);
// TRUE when the window is the desktop window of the client bound to it.
BOOL ZnlIsDesktopWindow(const ZnlWindow* window);

// ---- textures (znltex.cpp, tilel2t.cpp) ---------------------------------------------------------
inline constexpr ULONG kTextureCopies = 10;
inline constexpr ULONG kMaxTileRows = 64;

// One copy of a texture: every level's place in AGP memory (bus-interface memory in DMA mode 1),
// and the 3D fence after which the chip no longer reads it. A copy has memory when its level-0
// CPU address is not 0.
struct ZnlResidencySlot {
    BYTE* levelCpu[kvx::kMaxTextureLevels];
    ULONG levelDevice[kvx::kMaxTextureLevels];
    ULONG fence;
    VideoHeapRequest heapRequest; // DMA mode 1: the copy's block of heap 1
};

struct ZnlTexture {
    ZnlClient* textureClient;
    ULONG levelSources[kvx::kMaxTextureLevels]; // client addresses of the level images
    ULONG levelAddressArray;                    // client address of the level-address words
    ZnlResidencySlot* currentCopy;
    ULONG currentCopyIndex;
    ZnlResidencySlot residencySlots[kTextureCopies];
    ULONG allocatedBytes;
    ULONG tileRows;
    ULONG width;
    ULONG height;
    ULONG bytesPerTexel;
    ULONG levelCount;
    ULONG borderWidth;
    ULONG widthCode;  // carried, not read
    ULONG heightCode; // carried, not read
    BYTE resident;
    BYTE inUse;
    BYTE addressesChanged;
    BYTE reserved;
};

// The byte offset of column byte x, row y of a level in the tiled layout: the one routine the
// board's 3D engine samples with (kvx/tiling.h).
using kvx::ZnlTiledOffset;
// Copies a rectangle of `rows` rows of `widthBytes` bytes so that every source byte (sourceX + i,
// sourceY + j) lands at destination + ZnlTiledOffset(destinationX + i, destinationY + j). 0 when
// copied; 1 (nothing copied) when the tile rows are not a power of two from 1 to 64.
ULONG ZnlCopyLinearToTiled(const BYTE* source, BYTE* destination, ULONG widthBytes,
                           ULONG sourcePitch, ULONG rows, ULONG destinationPitch, ULONG tileRows,
                           ULONG sourceX, ULONG sourceY, ULONG destinationX, ULONG destinationY);

void ZnlInitTextures(PDEV* ppdev);
// Frees every texture, its memory and the pool (the layer goes; the chip has stopped).
void ZnlReleaseTextures(PDEV* ppdev);
// Escapes 5009-5012, each with its record; 5009 and 5011 fill a reply word.
ULONG ZnlCreateTexture(PDEV* ppdev, const kvx::ZnlCreateTextureArgs& args, ULONG* handle);
ULONG ZnlUpdateSubTexture(PDEV* ppdev, const kvx::ZnlUpdateSubTextureArgs& args);
ULONG ZnlIsTextureResident(PDEV* ppdev, const kvx::ZnlIsTextureResidentArgs& args, ULONG* resident);
ULONG ZnlDeleteTexture(PDEV* ppdev, const kvx::ZnlDeleteTextureArgs& args);
// 1: the current copy has memory; 2: memory could not be had because a texture in use holds it;
// 0: no memory.
ULONG ZnlMakeTextureResident(PDEV* ppdev, ZnlTexture* texture);
void ZnlEvictTexture(PDEV* ppdev, ZnlTexture* texture);
// Every resident texture is evicted (before a mode set re-creates the heap that holds them).
void ZnlEvictAllTextures(PDEV* ppdev);
void ZnlDeleteClientTextures(PDEV* ppdev, ZnlClient* client);
void ZnlClearTextureFences(PDEV* ppdev);
// The client's texture of that handle, or none.
ZnlTexture* ZnlFindTexture(PDEV* ppdev, const ZnlClient* client, ULONG handle);
BOOL ZnlTextureResident(const ZnlTexture* texture);
// The texture becomes the most recently used.
void ZnlTouchTexture(PDEV* ppdev, ZnlTexture* texture);
void ZnlSetTextureInUse(ZnlTexture* texture, BOOL inUse);
// Copies the level addresses of a texture whose addresses changed into its register block (from
// the block's fifth word, never past partEnd), then marks its current copy used by this dispatch.
void ZnlPatchTextureBlock(PDEV* ppdev, ZnlTexture* texture, ULONG* block, const BYTE* partEnd);
void ZnlClearTextureChanged(ZnlTexture* texture);

// ---- window buffers (znlbuf.cpp) ----------------------------------------------------------------
// Lays the window's buffers out for a client area of width x height (freeing what it had):
// 1 placed, or nothing to place; 0 when video memory ran out (the window is then software-only).
// With `relayout` 0 the bound ApiContext gets the new offsets.
ULONG ZnlLayOutWindowBuffers(PDEV* ppdev, ZnlWindow* window, ULONG width, ULONG height,
                             ULONG relayout);
ULONG ZnlRelayOutWindow(PDEV* ppdev, ZnlWindow* window, ULONG width, ULONG height);
ULONG ZnlFreeWindowBuffers(PDEV* ppdev, ZnlWindow* window);
// A buffer of `rows` rows `pitch` apart in heap 0 (pitch x rows, + 2048 for an alignment), with
// a tile register when `tiled` and one is free, cleared to 0 by a fill on the 3D queue. FALSE
// when the heap has no room.
BOOL ZnlAllocBuffer(PDEV* ppdev, ZnlBufferDesc* buffer, ULONG pitch, ULONG rows, ZnlAlign align,
                    BOOL tiled);
// Releases the buffer's tile register and memory; nothing for a buffer without memory.
void ZnlFreeBuffer(PDEV* ppdev, ZnlBufferDesc* buffer);
// A copy blit of `rows` rows of `widthBytes` bytes between device offsets on the 3D queue
// (skipped when the queue has no room or the rectangle is empty).
void ZnlQueueCopyBlit(PDEV* ppdev, ULONG source, ULONG sourcePitch, ULONG destination,
                      ULONG destinationPitch, ULONG widthBytes, ULONG rows);
// Queues a copy of each of the window's clip rectangles (cut to its buffers and to the screen,
// and to `scissor` when given, in screen coordinates) between the buffer and the screen: from the
// buffer when `toScreen`, else into it.
void ZnlBlitClipRects(PDEV* ppdev, const ZnlWindow* window, const ZnlBufferDesc* buffer,
                      BOOL toScreen, const RECTL* scissor = nullptr);
// Kicks the 3D queue and holds 2D drawing back until the 3D ring has passed what is queued.
void ZnlKickAndHold2D(PDEV* ppdev);
void ZnlRefreshFrontBuffer(PDEV* ppdev, ZnlWindow* window);
void ZnlPresentFrontBuffer(PDEV* ppdev, ZnlWindow* window);
// Sub-codes 5013, 5014, 5015, 5020, 5024 and 5025.
ULONG ZnlSyncBuffers(PDEV* ppdev, ZnlWindow* window, const kvx::ZnlSyncBuffersArgs& args);
ULONG ZnlCopySystemToPrimary(PDEV* ppdev, ZnlWindow* window, const kvx::ZnlCopyBufferArgs& args);
ULONG ZnlCopyPrimaryToSystem(PDEV* ppdev, ZnlWindow* window, const kvx::ZnlCopyBufferArgs& args);
ULONG ZnlSetScissorRect(PDEV* ppdev, ZnlWindow* window, const kvx::ZnlScissorArgs& args);
ULONG ZnlAllocateFrontBuffer(PDEV* ppdev, ZnlWindow* window, const kvx::ZnlWindowArgs& args);
ULONG ZnlFreeFrontBuffer(PDEV* ppdev, ZnlWindow* window, const kvx::ZnlWindowArgs& args);
// A mode set re-creates the heaps: before it the layer gives up everything it holds there (flip
// mode, window buffers, region memory, in DMA mode 1 the textures); after it the windows are laid
// out again and their clients told.
void ZnlReleaseVideoMemory(PDEV* ppdev);
void ZnlLayOutAfterModeSet(PDEV* ppdev);

// ---- buffer regions (znlregion.cpp) -------------------------------------------------------------
struct ZnlBufferRegion {
    ZnlClient* regionClient;
    ULONG regionType; // 0 front, 1 back, 2 depth
    ZnlBufferDesc regionMemory;
    ULONG regionPitch;
    ULONG regionRows;
};
inline constexpr ULONG kRegionTypes = 3;

void ZnlInitRegions(PDEV* ppdev);
// Frees every region's node (the heaps are going: their memory is not given back one by one).
void ZnlReleaseRegions(PDEV* ppdev);
void ZnlDeleteClientRegions(PDEV* ppdev, ZnlClient* client);
// Every region's memory goes (a mode set); the regions stay and are read again by their clients.
void ZnlFreeRegionMemory(PDEV* ppdev);
// Sub-codes 5016-5019.
ULONG ZnlNewBufferRegion(PDEV* ppdev, ZnlWindow* window, const kvx::ZnlBufferRegionArgs& args,
                         ULONG* handle);
ULONG ZnlDeleteBufferRegion(PDEV* ppdev, ZnlWindow* window, const kvx::ZnlBufferRegionArgs& args);
ULONG ZnlReadBufferRegion(PDEV* ppdev, ZnlWindow* window, const kvx::ZnlBufferRegionArgs& args);
ULONG ZnlDrawBufferRegion(PDEV* ppdev, ZnlWindow* window, const kvx::ZnlBufferRegionArgs& args);
// The saved system-memory copies of a window's buffers, kept while its buffers are given up.
void ZnlSaveWindowBuffers(PDEV* ppdev, ZnlWindow* window);
void ZnlRestoreWindowBuffers(PDEV* ppdev, ZnlWindow* window);
void ZnlFreeSavedBuffers(ZnlWindow* window);

// ---- pixel formats, tracking, flips and swaps (znlwnd.cpp) --------------------------------------
void ZnlWndObjChanged(WNDOBJ* pwo, FLONG fl);
// The window is let go: unbound, its buffers and DMA buffers given back, its node freed.
void ZnlDeleteWindow(PDEV* ppdev, ZnlWindow* window);
// Lays out again every window other than `except` that is neither suspended nor placed and whose
// bound client has an event; signals the clients whose windows it placed.
void ZnlRelayOutOthers(PDEV* ppdev, ZnlWindow* except);
void ZnlSuspendWindow(PDEV* ppdev, ZnlWindow* window);
void ZnlResumeWindow(PDEV* ppdev, ZnlWindow* window);
// Places colour buffers until the window has three (flip mode); FALSE at the first failure.
BOOL ZnlAddFlipBuffers(PDEV* ppdev, ZnlWindow* window);
// Waits until the display-start change in flight (if any) has taken effect.
void ZnlWaitFlipDone(PDEV* ppdev);
void ZnlLeaveFlipMode(PDEV* ppdev, ZnlWindow* window);
// Enters flip mode when the window is eligible and leaves it when not (`checkClip` FALSE: the
// clip list is not looked at).
void ZnlApplyFlipRule(PDEV* ppdev, ZnlWindow* window, BOOL checkClip);
// The format word of the colour-buffer register for the window's buffers.
ULONG ZnlColorBufferFormat(const PDEV* ppdev, const ZnlWindow* window);
// Sub-code 5021.
ULONG ZnlSetFlipStatus(PDEV* ppdev, ZnlWindow* window, const kvx::ZnlFlipStatusArgs& args);

} // namespace kvxdisp
