// The exports of the hardware-access library kvxapi, the OpenGL driver's only way to the display
// driver's 3D layer. Each export packs its arguments into one record of kvx/opengl.h and sends it
// with ExtEscape, or manages a texture list in the process's own memory; kvxapi keeps three values
// per process (its own process handle, the connection id and the frame-buffer base) and nothing
// else. The library exports exactly these 38 functions, numbered in the alphabetical order of
// their names (kKvxApiExports).
//
// Unless a comment says otherwise, an export returns 0 when the display driver answered the
// escape with more than 0, and otherwise the calling thread's last error, or 1 when that is 0.
// Reply buffers start zeroed and out-arguments are written after the escape whatever it answered,
// so a failed call gives zeros. The screen DC is GDI's context of the whole screen, taken for the
// call; the context DC is the hdc word of the ApiContext. A null pointer where an export writes
// answers ERROR_INVALID_PARAMETER (87) without an escape.
#pragma once

#include <cstdint>

#include "kvx/opengl.h"

#define KVXAPI extern "C" __attribute__((visibility("default")))

namespace kvx {

// The exports by ordinal (1-38): their names in alphabetical order.
inline constexpr const char* kKvxApiExports[] = {
    "_KVX_ApiAddTextureToList",
    "_KVX_ApiAllocateFrontBuffer",
    "_KVX_ApiConnect",
    "_KVX_ApiCopyPrimaryToSystem",
    "_KVX_ApiCopySystemToPrimary",
    "_KVX_ApiCreateContext",
    "_KVX_ApiCreateEvents",
    "_KVX_ApiCreateTexture",
    "_KVX_ApiCreateTextureList",
    "_KVX_ApiDeleteBufferRegion",
    "_KVX_ApiDeleteContext",
    "_KVX_ApiDeleteTexture",
    "_KVX_ApiDestroyTextureList",
    "_KVX_ApiDisconnect",
    "_KVX_ApiDispatchDmaBuffer",
    "_KVX_ApiDrawBufferRegion",
    "_KVX_ApiDrvDescribePixelFormat",
    "_KVX_ApiDrvDestroyWindow",
    "_KVX_ApiDrvForceClipUpdate",
    "_KVX_ApiDrvSetPixelFormat",
    "_KVX_ApiDrvSwapBuffers",
    "_KVX_ApiFreeFrontBuffer",
    "_KVX_ApiIsTextureResident",
    "_KVX_ApiMakeTextureResident",
    "_KVX_ApiNewBufferRegion",
    "_KVX_ApiQueryConfig",
    "_KVX_ApiReadBufferRegion",
    "_KVX_ApiReleaseContext",
    "_KVX_ApiReleaseDmaBuffer",
    "_KVX_ApiRequestDmaBuffer",
    "_KVX_ApiResetTextureList",
    "_KVX_ApiSetContext",
    "_KVX_ApiSetFlipStatus",
    "_KVX_ApiSetScissorRectState",
    "_KVX_ApiSyncBuffers",
    "_KVX_ApiUpdateBufferPointers",
    "_KVX_ApiUpdateSubTexture",
    "_KVX_ApiUpdateTexturePriority",
};
static_assert(sizeof(kKvxApiExports) / sizeof(kKvxApiExports[0]) == 38);

} // namespace kvx

using KvxU32 = std::uint32_t;

// ---- connection, contexts, events ---------------------------------------------------------------
// Escape 5001 on the screen DC; the connection id and frame-buffer base are kept for the process
// (zeros when it fails). The outs may be null.
KVXAPI KvxU32 _KVX_ApiConnect(KvxU32* frameBufferBase, std::uint8_t* busInterfaceMode);
// Escape 5002 on the screen DC; the connection id is 0 afterwards whatever the driver answered.
KVXAPI KvxU32 _KVX_ApiDisconnect();
// Escape 5003 on the screen DC; the context id goes to the ApiContext.
KVXAPI KvxU32 _KVX_ApiCreateContext(kvx::ApiContext* context);
// Sub-code 2 on the context DC.
KVXAPI KvxU32 _KVX_ApiDeleteContext(kvx::ApiContext* context);
// Stores hdc in the ApiContext, then sub-code 1 on that hdc.
KVXAPI KvxU32 _KVX_ApiSetContext(KvxU32 hdc, kvx::ApiContext* context);
// Escape 5004 on the context DC.
KVXAPI KvxU32 _KVX_ApiReleaseContext(kvx::ApiContext* context);
// Escape 5000 on the context DC, which the display driver does not answer: always fails.
KVXAPI KvxU32 _KVX_ApiQueryConfig(kvx::ApiContext* context, KvxU32 outputSize, void* output);
// Escape 5022 on the screen DC: the number of the client's event "IcdEvent%d".
KVXAPI KvxU32 _KVX_ApiCreateEvents(KvxU32* eventNumber);

// ---- DMA buffers --------------------------------------------------------------------------------
// Sub-code 5006: a buffer for the context's window.
KVXAPI KvxU32 _KVX_ApiRequestDmaBuffer(kvx::ApiContext* context, KvxU32* handle,
                                       KvxU32* bufferAddress, KvxU32* usableBytes);
// Sub-code 5007. A handle of 0 sends nothing and returns 0. The handle is 0 afterwards whatever
// the driver answered, so a buffer is never dispatched twice; the fresh buffer's values come back.
KVXAPI KvxU32 _KVX_ApiDispatchDmaBuffer(kvx::ApiContext* context, kvx::ApiTextureList* list,
                                        KvxU32* handle, KvxU32 usedBytes, KvxU32 stateBytes,
                                        KvxU32 expansionBytes, KvxU32 tailBytes, KvxU32* newHandle,
                                        KvxU32* newBufferAddress, KvxU32* newUsableBytes,
                                        KvxU32 present);
// Escape 5008 on the context DC; a handle of 0 sends nothing and returns 0; the handle is 0
// afterwards.
KVXAPI KvxU32 _KVX_ApiReleaseDmaBuffer(kvx::ApiContext* context, KvxU32* handle);

// ---- textures
// --------------------------------------------------------------------------------------------
// Escape 5009 with the connection id and the eleven values of ZnlCreateTextureArgs in order.
KVXAPI KvxU32 _KVX_ApiCreateTexture(kvx::ApiContext* context, KvxU32 widthCode, KvxU32 heightCode,
                                    KvxU32 width, KvxU32 height, KvxU32 bytesPerTexel,
                                    KvxU32 levelCount, KvxU32 borderWidth, KvxU32 unused,
                                    KvxU32 tileRows, KvxU32 levelPointers, KvxU32 levelAddresses,
                                    KvxU32* textureHandle);
KVXAPI KvxU32 _KVX_ApiDeleteTexture(kvx::ApiContext* context, KvxU32 textureHandle);
KVXAPI KvxU32 _KVX_ApiIsTextureResident(kvx::ApiContext* context, KvxU32 textureHandle,
                                        KvxU32* resident);
// ExtEscape with escape number 0 and no buffers: always fail.
KVXAPI KvxU32 _KVX_ApiMakeTextureResident(kvx::ApiContext* context, KvxU32 value);
KVXAPI KvxU32 _KVX_ApiUpdateTexturePriority(kvx::ApiContext* context, KvxU32 value);
// Escape 5010. Returns the display driver's answer when it is above 0: 1 when the image was
// updated; 2 when it was not in mode 1 (the texture's copy is still in use: the caller flushes
// and calls again with mode 2) or when it was after waiting in mode 2. A caller treats only 1 as
// done in mode 1. Otherwise the last error, or 1.
KVXAPI KvxU32 _KVX_ApiUpdateSubTexture(kvx::ApiContext* context, KvxU32 mode, KvxU32 textureHandle,
                                       KvxU32 markBusy, KvxU32 level, KvxU32 width, KvxU32 height,
                                       KvxU32 x, KvxU32 y, KvxU32 levelPointers,
                                       KvxU32 levelAddresses);

// ---- texture lists (no escape) ------------------------------------------------------------------
// A list of `capacity` entries: header and entries, each a committed page-granular allocation of
// the process; none when either allocation fails (nothing stays allocated) or capacity is 0.
KVXAPI kvx::ApiTextureList* _KVX_ApiCreateTextureList(KvxU32 capacity);
KVXAPI void _KVX_ApiDestroyTextureList(kvx::ApiTextureList* list);
// Appends one entry: 1, or 0 when the list is none or full (it does not grow).
KVXAPI KvxU32 _KVX_ApiAddTextureToList(kvx::ApiTextureList* list, KvxU32 textureHandle,
                                       KvxU32 flagAddress, KvxU32 registerBlock,
                                       KvxU32 allowanceBytes);
KVXAPI void _KVX_ApiResetTextureList(kvx::ApiTextureList* list);

// ---- window buffers, regions, flips
// -----------------------------------------------------------------------
KVXAPI KvxU32 _KVX_ApiSyncBuffers(kvx::ApiContext* context, KvxU32 present, KvxU32 x, KvxU32 y,
                                  KvxU32 width, KvxU32 height);
KVXAPI KvxU32 _KVX_ApiCopySystemToPrimary(kvx::ApiContext* context, KvxU32 image, KvxU32 unused,
                                          KvxU32 imageWidth);
KVXAPI KvxU32 _KVX_ApiCopyPrimaryToSystem(kvx::ApiContext* context, KvxU32 image, KvxU32 unused,
                                          KvxU32 imageWidth);
KVXAPI KvxU32 _KVX_ApiNewBufferRegion(kvx::ApiContext* context, KvxU32 type, KvxU32* region);
KVXAPI KvxU32 _KVX_ApiDeleteBufferRegion(kvx::ApiContext* context, KvxU32 region);
KVXAPI KvxU32 _KVX_ApiReadBufferRegion(kvx::ApiContext* context, KvxU32 region, KvxU32 x, KvxU32 y,
                                       KvxU32 width, KvxU32 height);
KVXAPI KvxU32 _KVX_ApiDrawBufferRegion(kvx::ApiContext* context, KvxU32 region, KvxU32 x, KvxU32 y,
                                       KvxU32 width, KvxU32 height, KvxU32 destX, KvxU32 destY);
KVXAPI KvxU32 _KVX_ApiSetScissorRectState(kvx::ApiContext* context, KvxU32 enable, KvxU32 left,
                                          KvxU32 right, KvxU32 top, KvxU32 bottom);
KVXAPI KvxU32 _KVX_ApiSetFlipStatus(kvx::ApiContext* context, KvxU32 value);
KVXAPI KvxU32 _KVX_ApiUpdateBufferPointers(kvx::ApiContext* context);
KVXAPI KvxU32 _KVX_ApiAllocateFrontBuffer(kvx::ApiContext* context);
KVXAPI KvxU32 _KVX_ApiFreeFrontBuffer(kvx::ApiContext* context);

// ---- the display driver owns these: each answers 0 and does nothing
// ---------------------------------------
KVXAPI KvxU32 _KVX_ApiDrvDescribePixelFormat(KvxU32, KvxU32, KvxU32, KvxU32);
KVXAPI KvxU32 _KVX_ApiDrvSetPixelFormat(KvxU32, KvxU32, KvxU32);
KVXAPI KvxU32 _KVX_ApiDrvSwapBuffers(KvxU32);
KVXAPI KvxU32 _KVX_ApiDrvForceClipUpdate(KvxU32);
KVXAPI KvxU32 _KVX_ApiDrvDestroyWindow(KvxU32);
