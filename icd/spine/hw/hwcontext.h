// The OpenGL driver's hardware layer: the process's connection to the display driver with its
// watcher thread, the hardware context every GL context carries (its ApiContext, register shadow,
// DMA cursor bookkeeping, buffer descriptors and state mirrors), the DMA buffer every emitter
// writes into and its flush, and the hardware device procedures (flush, clear, buffer binding,
// front-buffer mode, buffer regions).
//
// Writing to the chip: every emitter makes room with __glHwReserve (which flushes the buffer when
// it is short) and writes at the address it returns. A state hook that changed a register rewrites
// the word in the shadow (so every later buffer opens with it) and appends the same word:
//     hw->shadow.blend = kvx::Reg3D(kvx::k3DRegBlend, on);
//     __glHwWriteWord(gc, hw->shadow.blend);
// The hardware context of the current context is __glGetCurrentContext()->hwContext; it is NULL
// while the context has none (no connection, or creation failed).
#pragma once

#include <atomic>
#include <cstddef>

#include "IcdTypes.h"
#include "kvx/kvxapi.h"
#include "kvx/opengl.h"
#include "kvx/state3d.h"
#include "spine/hooks.h"

struct __GLDrawableBuffer;
struct __GLHwTexturePage; // the pages hardware texture records are taken from

// ---- the process's connection ---------------------------------------------------------------
struct __GLHwConnection {
    GLuint frameBufferBase; // the frame buffer's address in this process
    GLubyte chipFanStrip;   // 1 in DMA mode 1: the bus-interface block expands fans and strips
    __GLHwTexturePage* currentTexturePage;
    DWORD watcherThreadId;
    HANDLE watcherThread;
    HANDLE bufferEvent; // the display driver's "IcdEvent%d" of this client
    HANDLE stopEvent;   // set at disconnect: the watcher returns and is joined
    GLuint eventNumber; // the number in the event's name
};

// The vertex-batch threshold of each primitive mode (GL_POINTS .. GL_POLYGON).
inline constexpr int __GL_PRIMITIVE_MODES = 10;
extern GLuint __glHwBatchSize[__GL_PRIMITIVE_MODES];

// The option word every process starts with: colour mask, logic op, render mode, point smooth,
// the three polygon offsets, scissor by clip planes, line stipple, stencil, texture-env blend.
inline constexpr GLuint __GL_HW_DEFAULT_OPTIONS = 0x3FCE;

// The identity strings of a hardware context and the extensions appended to the generic ones.
inline constexpr char __glHwVendorString[] = "Kavrix";
inline constexpr char __glHwRendererString[] = "Pellacor";
inline constexpr char __glHwVersionString[] = "1.1.0";
inline constexpr char __glHwExtensionNames[] = "GL_EXT_point_parameters "
                                               "GL_EXT_paletted_texture "
                                               "GL_EXT_shared_texture_palette "
                                               "GL_KTX_buffer_region "
                                               "GL_WIN_swap_hint ";
// The environment variable whose presence (any value, empty included) forces the software path.
inline constexpr char __glHwSoftwareRenderVariable[] = "KVX_SW_RENDER";

// ---- the hardware context -------------------------------------------------------------------
using __GLHwRegisterShadow = kvx::RegisterStateBlock;
inline constexpr GLuint __GL_HW_STATE_BYTES = sizeof(__GLHwRegisterShadow); // 328
inline constexpr GLuint __GL_HW_MAX_DESCRIPTORS = 32;
inline constexpr GLuint __GL_HW_TEXTURE_LIST_ENTRIES = 256;
// Where a context writes while no DMA buffer can be had (a refused request or dispatch): what it
// writes there is dropped; every flush asks for a real buffer again. Larger than any single write
// of an emitter (a 256-entry palette packet is 1,032 bytes, a vertex batch a few kilobytes).
inline constexpr GLuint __GL_HW_DISCARD_BYTES = 65536;

// A render procedure of the hardware path: draws the batch's renderCount records.
using __GLHwRenderProc = void (*)(__GLContext*);

// What each state hook last told the chip (the GL defaults at creation, matching the shadow).
struct __GLHwStateMirrors {
    GLuint antialias;
    GLuint depthTest;
    GLuint alphaTest;
    GLuint blend;
    GLuint fog;
    GLuint polygonStipple;
    GLuint lineStipplePattern;
    GLuint lineStippleRepeat;
    GLuint texturing;
    GLenum wrapS, wrapT;
    GLuint colorWrites;
    GLuint depthWrites;
    GLenum minFilter, magFilter;
    GLenum texEnv;
    GLuint mipmapMode;
    GLenum blendSrc, blendDst;
    GLuint cullEnable, cullClockwise;
    GLenum depthFunc;
    GLfloat alphaRef;
    GLenum alphaFunc;
    GLenum shadeModel;
    GLuint dither;
    GLfloat lineWidth;
    GLfloat fogBlue, fogGreen, fogRed;
    GLuint colorWritable;
    GLuint paletteFormat; // the entry format of the palette loaded last (~0: none yet)
};

struct __GLHwContext {
    kvx::ApiContext apiContext; // read and written by kvxapi and the display driver
    kvx::ApiTextureList* textureList;
    __GLHwRegisterShadow shadow;
    GLuint systemFront;               // the front buffer lives in system memory
    std::atomic<GLuint> buffersMoved; // set by the watcher thread, taken by the flush
    GLuint descriptorCount;           // descriptor pairs in the current DMA buffer
    GLuint* colorDescriptorAt[__GL_HW_MAX_DESCRIPTORS]; // the colour command word of each pair
    GLuint* depthDescriptorAt[__GL_HW_MAX_DESCRIPTORS]; // the depth command word of each pair
    GLenum descriptorDrawBuffer[__GL_HW_MAX_DESCRIPTORS];
    // The dot texture of blended smooth points and the stipple texture of stippled lines: objects
    // of this context alone, outside the application's texture names and bindings (NULL until
    // built, and again after a build that could not allocate). stippleScale turns a line's length
    // in pixels into the far end's s: 1 / (16 x repeat factor).
    __GLTextureObject* dotTexture;
    __GLTextureObject* stippleTexture;
    GLfloat stippleScale;
    __GLHwStateMirrors mirrors;
    GLuint frontDrawing;     // the present flag of the next flush
    GLenum drawBufferMirror; // (GLenum)-1 forces the draw-buffer hook to rewrite
    GLuint scissorEnable;
    GLint scissorX0, scissorX1, scissorY0, scissorY1;
    GLint scissorHeight; // the buffers' height the rectangle's rows were counted in
    GLuint frontBufferWanted, frontBufferMode, frontBufferEntries;
    GLubyte* frontAddress;
    GLubyte* backAddress;
    GLubyte* depthAddress;
    GLuint dmaHandle;        // the display driver's handle of the current buffer, 0 when none
    GLenum shadowDrawBuffer; // the draw buffer the state block at begin was written for
    __GLHwRenderProc fanProcs[10];
    __GLHwRenderProc stripProcs[10];
    GLuint expansionAllowance; // bytes the fan and strip packets grow by when expanded
    GLuint tailAllowance;      // the part of it since the last texture-list entry
    // Beyond the system's record: the context's discard area, in use while no DMA buffer could
    // be had.
    GLubyte* discardBuffer;
    GLboolean discarding;
    // The state block was repaired after a buffer move but has not reached the chip yet (the
    // flush that repaired it had nothing to dispatch): the next dispatch sends it whole.
    GLboolean sendWholeBlock;
    char* extensions; // the joined extension string, freed with the hardware context
    // The level-image addresses a texture creation or sub-image update hands the display driver.
    // They live here, in the driver's own allocated memory, because the display driver reads
    // them as the caller's memory and accepts only the process's allocations, not a stack.
    KvxU32 levelImages[kvx::kMaxTextureLevels];
};
static_assert(offsetof(__GLHwContext, apiContext) == 0);
static_assert(std::atomic<GLuint>::is_always_lock_free);

// ---- connection and hardware context ----------------------------------------------------------
// Fills the hook table (hardware layer's slots) and patches the hardware procedure template.
void __glHwInstallHooks();
void __glHwConnect();
void __glHwDisconnect();
BOOL __glHwStartWatcher();
void __glHwStopWatcher();
DWORD __glHwWatcherThread(LPVOID);
// Marks every context's hardware context as having had its buffers moved.
void __glHwMarkBuffersMoved();
void __glHwSetOptions();
BOOL __glHwCreateContext(HDC hdc, __GLContext* gc);
BOOL __glHwDeleteContext(__GLContext* gc);
BOOL __glHwMakeCurrent(__GLContext* gc);
void __glHwLoseCurrent(__GLContext* gc);
void __glHwSetFormatSubstitutes(__GLContext* gc);
void __glHwAppendExtensions(__GLContext* gc);
void __glHwDescribeColorScale(__GLColorScale* scale);
BOOL __glHwSetContextLimits(__GLContext* gc);
void __glHwInstallDeviceProcs(__GLContext* gc);

// ---- register shadow and DMA buffer ----------------------------------------------------------
void __glHwInitRegisterShadow(__GLContext* gc);
BOOL __glHwAllocDmaBuffer(__GLContext* gc);
void __glHwFreeDmaBuffer(__GLContext* gc);
// Hands the buffer to the display driver (present: copy the window's private front buffer to the
// screen after it ran) and starts the next one with the state block. Never leaves the cursor
// without room: with no buffer to be had it points into the context's discard area.
void __glHwFlushDmaBuffer(__GLContext* gc, GLuint present);
// Before the CPU touches the window's buffers: hands the pending DMA buffer to the display driver
// and waits until the chip has finished everything queued. False when the display driver could
// not confirm that (the chip may still be writing): the caller then leaves the buffers alone.
// True at once for a context without a hardware context.
bool __glHwSyncForSoftware(__GLContext* gc);

// Where a write goes that even a fresh buffer cannot hold (a buffer the display driver sized
// below it): the context's discard area, the cursor left where it is. Nothing of it reaches the
// chip, and nothing is written past the buffer's end.
GLubyte* __glHwDiscardWrite(__GLContext* gc);

// Makes room for `bytes` (flushing when fewer than the expansion allowance plus `bytes` are left)
// and returns where to write them; the cursor is already past them. The room is guaranteed for
// every size up to the discard area's: when the buffer the flush leaves is still short, the write
// is dropped into the discard area.
// The same with `headroom` bytes more in the test but not in the advance: for a packet that grows
// on its way to the chip (the fan and strip packets the bus-interface block expands), whose
// growth must fit in the buffer as well.
inline GLubyte* __glHwReserveWithHeadroom(__GLContext* gc, GLuint bytes, GLuint headroom) {
    __GLDmaBuffer& dma = gc->dmaBuffer;
    if (GLuint(dma.end - dma.cur) < gc->hwContext->expansionAllowance + bytes + headroom) {
        __glHwFlushDmaBuffer(gc, 0);
        if (GLuint(dma.end - dma.cur) < gc->hwContext->expansionAllowance + bytes + headroom) {
            return __glHwDiscardWrite(gc);
        }
    }
    GLubyte* at = dma.cur;
    dma.cur += bytes;
    return at;
}
inline GLubyte* __glHwReserve(__GLContext* gc, GLuint bytes) {
    return __glHwReserveWithHeadroom(gc, bytes, 0);
}
// Appends one register word.
inline void __glHwWriteWord(__GLContext* gc, GLuint word) {
    GLubyte* at = __glHwReserve(gc, 4);
    __builtin_memcpy(at, &word, 4);
}
// Appends `count` consecutive words.
void __glHwWriteWords(__GLContext* gc, const GLuint* words, GLuint count);

// Rewrites the colour and depth descriptor words of `block` from the ApiContext, for the given
// draw buffer; the back buffer's CPU address, or NULL without a connection.
GLubyte* __glHwSetDrawBufferState(__GLContext* gc, __GLHwRegisterShadow* block, GLenum drawBuffer);
void __glHwPatchBufferDescriptors(__GLHwContext* hw);
// Appends the flush word and the colour and depth descriptors of the shadow (words 0-6) and
// records where they lie so that a buffer move can repair them (flushing first when 32 pairs are
// in the buffer already). For the draw-buffer hook after it set the shadow's colour offset.
void __glHwWriteBufferDescriptors(__GLContext* gc, GLenum drawBuffer);
BOOL __glHwGetBufferAddresses(__GLContext* gc, GLubyte** front, GLubyte** back,
                              GLubyte** frontRight, GLubyte** backRight, GLubyte** depth,
                              GLubyte** stencil, GLubyte** accum, GLint* stride);
void __glHwRefreshDrawBufferState(__GLContext* gc);
void __glHwAddSwapHintRect(GLint x, GLint y, GLsizei width, GLsizei height);
void __glHwViewportChanged(__GLContext* gc);
// Whether a draw buffer is drawn through the back buffer's offset.
inline bool __glHwDrawsToBack(GLenum drawBuffer) {
    return drawBuffer == GL_BACK_LEFT || drawBuffer == GL_BACK || drawBuffer == GL_LEFT;
}

// ---- device procedures and buffer binding ------------------------------------------------------
void __glHwFlush(__GLContext* gc);
void __glHwFlushSystemFrontBuffer(__GLContext* gc);
void __glHwSyncWindowRect(__GLContext* gc);
void __glHwClear(__GLContext* gc, GLbitfield mask);
void __glHwClearViaSoftware(__GLContext* gc, GLbitfield mask);
void __glHwAccum(GLenum op, GLfloat value);
void __glHwRebindBuffers(__GLContext* gc);
void __glHwBindSoftwareBuffers(__GLContext* gc);
GLubyte* __glHwMapBufferAccess(__GLSwBuffer* record, __GLDrawableBuffer* drawableBuffer,
                               GLubyte* address, GLint stride, GLint rows);
void __glHwAllocSystemBuffer(__GLSwBuffer* record, __GLDrawableBuffer* drawableBuffer, GLint stride,
                             GLint rows);
void __glHwEnterFrontBufferMode(__GLContext* gc);
void __glHwLeaveFrontBufferMode(__GLContext* gc);
GLuint __glHwNewBufferRegion(__GLContext* gc, GLenum type);
void __glHwDeleteBufferRegion(__GLContext* gc, GLuint region);
BOOL __glHwReadBufferRegion(__GLContext* gc, GLuint region, GLint x, GLint y, GLsizei width,
                            GLsizei height);
void __glHwDrawBufferRegion(__GLContext* gc, GLuint region, GLint x, GLint y, GLsizei width,
                            GLsizei height, GLint xDest, GLint yDest);
GLuint __glHwBufferRegionEnabled();

// ---- the state hooks, hardware textures and the render picker ----------------------------------
// Fill hook slots 9 (picker), 15-31 (state hooks) and 32-38 (textures), and the hardware
// template's Begin variants.
void __glHwInstallRenderHooks(__GLHwHookTable* hooks);
// Frees a texture page once every record taken from it is released (NULL: nothing).
void __glHwFreeTexturePage(__GLHwTexturePage* page);

// ---- private textures ---------------------------------------------------------------------------
// Textures the hardware layer draws with on its own behalf (the dot of blended smooth points, the
// pattern of stippled lines): objects of one context outside the application's texture names, so
// building, using and deleting them never touches a name, a binding or an error the application
// could see. They reach the chip through the hardware texture layer like any texture.
//
// A new private texture of target index 0 (1D, height 1) or 1 (2D), level 0 only, border 0, with
// the given filters and wraps, its texels from `rgba` (four bytes per texel, rows first, taken as
// they are: no unpack or transfer state applies). NULL when memory is short (GL_OUT_OF_MEMORY
// recorded).
struct __GLHwPrivateTextureDesc {
    GLint targetIndex;
    GLenum internalFormat;
    GLsizei width, height;
    GLenum minFilter, magFilter, wrap;
    const GLubyte* rgba;
};
__GLTextureObject* __glHwNewPrivateTexture(__GLContext* gc, const __GLHwPrivateTextureDesc& desc);
// Frees a private texture and its chip copy; *object is NULL afterwards (nothing for NULL).
void __glHwFreePrivateTexture(__GLContext* gc, __GLTextureObject** object);

// What drawing with a private texture takes over and gives back: the texturing-active byte, the
// texture in use, the environment mode, and the alpha-test enable, function and reference bits of
// the register shadow.
struct __GLHwTextureTakeover {
    GLboolean texturingActive;
    __GLTextureState* currentTexture;
    GLenum envMode;
    GLuint alphaTestBits, alphaFuncBits, alphaRefBits;
};
// Texturing on with `object` in GL_MODULATE (the texture words and the object's register block
// appended), then the alpha test GL_GREATER 0: the enable, function and reference words.
void __glHwTakeOverTexturing(__GLContext* gc, __GLTextureObject* object,
                             __GLHwTextureTakeover* saved);
// Puts back what __glHwTakeOverTexturing took: the texture state (the application's texture
// bound again when texturing was active) and the three alpha-test words with the saved bits.
void __glHwGiveBackTexturing(__GLContext* gc, const __GLHwTextureTakeover& saved);
// Replaces the bits of `mask` in a shadow word by `bits` and appends the word.
inline void __glHwWriteShadowBits(__GLContext* gc, std::uint32_t* word, GLuint mask, GLuint bits) {
    *word = (*word & ~mask) | (bits & mask);
    __glHwWriteWord(gc, *word);
}
