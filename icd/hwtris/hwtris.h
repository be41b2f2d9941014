// The hardware triangle and polygon paths as the render-procedure picker reaches them: the
// render procedures of GL_TRIANGLES, GL_QUADS, GL_QUAD_STRIP and GL_POLYGON, ten of each by variant
// (__glHwRenderTriIndex, fanstrip.h), and the ten clip-and-emit procedures (__glHwClipIndex). The
// fan and strip tables are in fanstrip.h.
#pragma once

#include "hwtris/fanstrip.h"

#define KVX_HW_TRI_NAMES(Base)                                                                     \
    {                                                                                              \
        Base, Base "Fog", Base "Tex", Base "TexFog", Base "TwoSided", Base "Depth",                \
            Base "DepthFog", Base "DepthTex", Base "DepthTexFog", Base "DepthTwoSided"             \
    }
inline constexpr std::array<const char*, 10> __glHwRenderTrianglesNames =
    KVX_HW_TRI_NAMES("__glHwRenderTriangles");
inline constexpr std::array<const char*, 10> __glHwRenderQuadsNames =
    KVX_HW_TRI_NAMES("__glHwRenderQuads");
inline constexpr std::array<const char*, 10> __glHwRenderQuadStripNames =
    KVX_HW_TRI_NAMES("__glHwRenderQuadStrip");
inline constexpr std::array<const char*, 10> __glHwRenderPolygonNames =
    KVX_HW_TRI_NAMES("__glHwRenderPolygon");
#undef KVX_HW_TRI_NAMES

using __GLHwRenderTable = __GLFamilyTable<__GLContextProc, 10>;
extern const __GLHwRenderTable __glHwRenderTrianglesProcs;
extern const __GLHwRenderTable __glHwRenderQuadsProcs;
extern const __GLHwRenderTable __glHwRenderQuadStripProcs;
extern const __GLHwRenderTable __glHwRenderPolygonProcs;

// The clip-and-emit procedures: by DEPTH_TEST, then user or scissor clip planes, or else
// texturing and FOG.
inline constexpr std::array<const char*, 10> __glHwClipNames = {"__glHwClipPolygon",
                                                                "__glHwClipPolygonFog",
                                                                "__glHwClipPolygonTex",
                                                                "__glHwClipPolygonTexFog",
                                                                "__glHwClipPolygonUserPlanes",
                                                                "__glHwClipPolygonDepth",
                                                                "__glHwClipPolygonDepthFog",
                                                                "__glHwClipPolygonDepthTex",
                                                                "__glHwClipPolygonDepthTexFog",
                                                                "__glHwClipPolygonDepthUserPlanes"};
constexpr GLuint __glHwClipIndex(bool depth, bool texture, bool fog, bool clipPlanes) {
    return 5 * depth + (clipPlanes ? 4 : 2 * texture + fog);
}
extern const __GLFamilyTable<__GLHwClipPolygonProc, 10> __glHwClipProcs;
