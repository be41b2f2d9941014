// The hardware hook table: the 53 slots through which the generic OpenGL code calls the hardware
// layer without naming it. The hardware layer fills the table at process attach; an empty slot
// means there is nothing to do and is skipped. Slots 14 to 31 are the state hooks that state
// commands queue in their context's __GLStateHookQueue. Also the option word that decides which
// states the chip leaves to the software path.
#pragma once

#include <array>

#include "IcdTypes.h"

using __GLHwVoidHook = void (*)();
using __GLHwAttachHook = BOOL (*)();
using __GLHwCreateContextHook = BOOL (*)(HDC, __GLContext*);
using __GLHwContextHook = void (*)(__GLContext*);
using __GLHwContextBoolHook = BOOL (*)(__GLContext*);
using __GLHwColorScaleHook = void (*)(__GLColorScale*);
// The card addresses of a window's buffers (front, back, front-right, back-right, depth, stencil,
// accumulation; 0 where the buffer is in system memory) and their common stride in pixels.
using __GLHwBufferAddressesHook = BOOL (*)(__GLContext*, GLubyte** front, GLubyte** back,
                                           GLubyte** frontRight, GLubyte** backRight,
                                           GLubyte** depth, GLubyte** stencil, GLubyte** accum,
                                           GLint* stride);
using __GLHwTextureHook = void (*)(__GLContext*, __GLTextureObject*);
using __GLHwTextureBoolHook = BOOL (*)(__GLContext*, __GLTextureObject*);
// Fills the level record's format block (base format, texel format, component sizes, bytes per
// texel, row padding, fetch and store procedures) for its internal format, width, height and
// border; FALSE when the chip has no texel format for it.
using __GLHwPickTexelFormatHook = BOOL (*)(__GLContext*, __GLTextureObject*, __GLTextureLevel*);
using __GLHwPickPaletteFormatHook = BOOL (*)(__GLContext*, __GLTexPalette*);
using __GLHwSubTextureHook = void (*)(__GLContext*, __GLTextureObject*, GLint level, GLsizei width,
                                      GLsizei height, GLint xoffset, GLint yoffset);
using __GLHwWindowHook = void (*)(HWND window);
using __GLHwNewRegionHook = GLuint (*)(__GLContext*, GLenum type);
using __GLHwRegionHook = void (*)(__GLContext*, GLuint region);
using __GLHwReadRegionHook = BOOL (*)(__GLContext*, GLuint region, GLint x, GLint y, GLsizei width,
                                      GLsizei height);
using __GLHwDrawRegionHook = void (*)(__GLContext*, GLuint region, GLint x, GLint y, GLsizei width,
                                      GLsizei height, GLint xDest, GLint yDest);
using __GLHwRegionEnabledHook = GLuint (*)();
using __GLHwSwapHintHook = void (*)(GLint x, GLint y, GLsizei width, GLsizei height);

// X(slot, Name, Type): every slot of the table in slot order, named after what fills it (the
// empty ones after who calls them).
#define KVX_GL_HOOK_LIST(X)                                                                        \
    X(0, Connect, __GLHwVoidHook)                                                                  \
    X(1, Disconnect, __GLHwVoidHook)                                                               \
    X(2, SetOptions, __GLHwVoidHook)                                                               \
    X(3, AttachCheck, __GLHwAttachHook)                                                            \
    X(4, Unused4, __GLHwVoidHook)                                                                  \
    X(5, CreateContext, __GLHwCreateContextHook)                                                   \
    X(6, DeleteContext, __GLHwContextBoolHook)                                                     \
    X(7, LoseCurrent, __GLHwContextHook)                                                           \
    X(8, MakeCurrent, __GLHwContextBoolHook)                                                       \
    X(9, InstallPicker, __GLHwContextHook)                                                         \
    X(10, InstallDeviceProcs, __GLHwContextHook)                                                   \
    X(11, DescribeColorScale, __GLHwColorScaleHook)                                                \
    X(12, SetContextLimits, __GLHwContextBoolHook)                                                 \
    X(13, GetBufferAddresses, __GLHwBufferAddressesHook)                                           \
    X(14, UpdateStencil, __GLHwStateHook)                                                          \
    X(15, UpdateFog, __GLHwStateHook)                                                              \
    X(16, UpdateShadeModel, __GLHwStateHook)                                                       \
    X(17, UpdateAlphaTest, __GLHwStateHook)                                                        \
    X(18, UpdateScissor, __GLHwStateHook)                                                          \
    X(19, UpdateCullFace, __GLHwStateHook)                                                         \
    X(20, UpdateColorWrite, __GLHwStateHook)                                                       \
    X(21, UpdateDither, __GLHwStateHook)                                                           \
    X(22, UpdateBlend, __GLHwStateHook)                                                            \
    X(23, UpdateDrawBuffer, __GLHwStateHook)                                                       \
    X(24, UpdateDepth, __GLHwStateHook)                                                            \
    X(25, UpdateTexture, __GLHwStateHook)                                                          \
    X(26, UpdateTexture1DBinding, __GLHwStateHook)                                                 \
    X(27, UpdateTexture2DBinding, __GLHwStateHook)                                                 \
    X(28, UpdateLineState, __GLHwStateHook)                                                        \
    X(29, UpdatePolygonStipple, __GLHwStateHook)                                                   \
    X(30, UpdatePoint, __GLHwStateHook)                                                            \
    X(31, LoadPalette, __GLHwStateHook)                                                            \
    X(32, UpdateSubTexture, __GLHwSubTextureHook)                                                  \
    X(33, AllocTextureRecord, __GLHwTextureHook)                                                   \
    X(34, FreeTextureRecord, __GLHwTextureHook)                                                    \
    X(35, PickTexelFormat, __GLHwPickTexelFormatHook)                                              \
    X(36, PickPaletteFormat, __GLHwPickPaletteFormatHook)                                          \
    X(37, CreateTexture, __GLHwTextureHook)                                                        \
    X(38, IsTextureResident, __GLHwTextureBoolHook)                                                \
    X(39, Unused39, __GLHwVoidHook)                                                                \
    X(40, RefreshDrawBufferState, __GLHwContextHook)                                               \
    X(41, WindowDestroyed, __GLHwWindowHook)                                                       \
    X(42, SoftwarePathEntered, __GLHwContextHook)                                                  \
    X(43, HardwarePathEntered, __GLHwContextHook)                                                  \
    X(44, Unused44, __GLHwVoidHook)                                                                \
    X(45, Unused45, __GLHwVoidHook)                                                                \
    X(46, Unused46, __GLHwVoidHook)                                                                \
    X(47, NewBufferRegion, __GLHwNewRegionHook)                                                    \
    X(48, DeleteBufferRegion, __GLHwRegionHook)                                                    \
    X(49, ReadBufferRegion, __GLHwReadRegionHook)                                                  \
    X(50, DrawBufferRegion, __GLHwDrawRegionHook)                                                  \
    X(51, BufferRegionEnabled, __GLHwRegionEnabledHook)                                            \
    X(52, AddSwapHintRect, __GLHwSwapHintHook)

#define KVX_GL_HOOK_MEMBER(Slot, Name, Type) Type Name;
struct __GLHwHookTable {
    KVX_GL_HOOK_LIST(KVX_GL_HOOK_MEMBER)
};
#undef KVX_GL_HOOK_MEMBER

inline constexpr int __GL_HW_HOOK_SLOTS = 53;

#define KVX_GL_HOOK_NAME(Slot, Name, Type) #Name,
inline constexpr std::array<const char*, __GL_HW_HOOK_SLOTS> __glHwHookNames = {
    KVX_GL_HOOK_LIST(KVX_GL_HOOK_NAME)};
#undef KVX_GL_HOOK_NAME
static_assert(__glHwHookNames.size() == __GL_HW_HOOK_SLOTS);
static_assert(sizeof(__GLHwHookTable) == __GL_HW_HOOK_SLOTS * sizeof(void (*)()));
#define KVX_GL_HOOK_OFFSET(Slot, Name, Type)                                                       \
    static_assert(offsetof(__GLHwHookTable, Name) == (Slot) * sizeof(void (*)()));
KVX_GL_HOOK_LIST(KVX_GL_HOOK_OFFSET)
#undef KVX_GL_HOOK_OFFSET

// The state hooks by queue bit: entry b is hook-table slot 14 + b.
inline constexpr std::array<__GLHwStateHook __GLHwHookTable::*, __GL_HW_STATE_HOOK_COUNT>
    __glHwStateHookSlots = {&__GLHwHookTable::UpdateStencil,
                            &__GLHwHookTable::UpdateFog,
                            &__GLHwHookTable::UpdateShadeModel,
                            &__GLHwHookTable::UpdateAlphaTest,
                            &__GLHwHookTable::UpdateScissor,
                            &__GLHwHookTable::UpdateCullFace,
                            &__GLHwHookTable::UpdateColorWrite,
                            &__GLHwHookTable::UpdateDither,
                            &__GLHwHookTable::UpdateBlend,
                            &__GLHwHookTable::UpdateDrawBuffer,
                            &__GLHwHookTable::UpdateDepth,
                            &__GLHwHookTable::UpdateTexture,
                            &__GLHwHookTable::UpdateTexture1DBinding,
                            &__GLHwHookTable::UpdateTexture2DBinding,
                            &__GLHwHookTable::UpdateLineState,
                            &__GLHwHookTable::UpdatePolygonStipple,
                            &__GLHwHookTable::UpdatePoint,
                            &__GLHwHookTable::LoadPalette};

// The process-wide hook table (all slots empty until the hardware layer fills them) and the
// option word (0 until the hardware layer's option hook sets it).
extern __GLHwHookTable __glHwHooks;
extern GLuint __glHwOptions;
