// The triangle-fan and triangle-strip render procedures of the hardware path, ten of each by
// variant (__glHwRenderTriIndex: slots 4 and 9 are two-sided lighting, without and with
// DEPTH_TEST). The chip form writes one fan or strip packet per primitive, which the
// bus-interface block of DMA mode 1 expands into a triangle list; the list form rewrites the
// primitive as a triangle list itself. Two-sided lighting exists only in list form, so slots 4
// and 9 of the chip tables hold the list procedures too. The register-shadow initialiser copies
// one pair of tables into each hardware context.
#pragma once

#include <array>

#include "families.h"
#include "spine/hw/hwcontext.h"

// The variant of every triangle-class family (these tables, the hwtris.h ones): by DEPTH_TEST,
// then two-sided lighting, or else texturing and FOG.
constexpr GLuint __glHwRenderTriIndex(bool depth, bool texture, bool fog, bool twoSided) {
    return 5 * depth + (twoSided ? 4 : 2 * texture + fog);
}

#define KVX_HW_FAN_STRIP_NAMES(Base, Form)                                                         \
    {                                                                                              \
        Base Form, Base Form "Fog", Base Form "Tex", Base Form "TexFog", Base "AsListTwoSided",    \
            Base Form "Depth", Base Form "DepthFog", Base Form "DepthTex",                         \
            Base Form "DepthTexFog", Base "AsListDepthTwoSided"                                    \
    }
// The list form has the two projective members after the ten (__glHwProjectiveIndex): the
// members of both forms hand a batch with a projective texture coordinate to them.
#define KVX_HW_FAN_STRIP_LIST_NAMES(Base)                                                          \
    {                                                                                              \
        Base, Base "Fog", Base "Tex", Base "TexFog", Base "TwoSided", Base "Depth",                \
            Base "DepthFog", Base "DepthTex", Base "DepthTexFog", Base "DepthTwoSided",            \
            Base "Projective", Base "DepthProjective"                                              \
    }
inline constexpr std::array<const char*, 10> __glHwChipFanNames =
    KVX_HW_FAN_STRIP_NAMES("__glHwRenderTriangleFan", "");
inline constexpr std::array<const char*, 12> __glHwListFanNames =
    KVX_HW_FAN_STRIP_LIST_NAMES("__glHwRenderTriangleFanAsList");
inline constexpr std::array<const char*, 10> __glHwChipStripNames =
    KVX_HW_FAN_STRIP_NAMES("__glHwRenderTriangleStrip", "");
inline constexpr std::array<const char*, 12> __glHwListStripNames =
    KVX_HW_FAN_STRIP_LIST_NAMES("__glHwRenderTriangleStripAsList");
#undef KVX_HW_FAN_STRIP_NAMES
#undef KVX_HW_FAN_STRIP_LIST_NAMES

using __GLHwFanStripTable = __GLFamilyTable<__GLContextProc, 10>;
using __GLHwListFanStripTable = __GLFamilyTable<__GLContextProc, 12>;
extern const __GLHwFanStripTable __glHwChipFanProcs;
extern const __GLHwListFanStripTable __glHwListFanProcs;
extern const __GLHwFanStripTable __glHwChipStripProcs;
extern const __GLHwListFanStripTable __glHwListStripProcs;
