// The hardware triangle and polygon paths as the render-procedure picker reaches them: the
// render procedures of GL_TRIANGLES, GL_QUADS, GL_QUAD_STRIP and GL_POLYGON, ten of each by variant
// (__glHwRenderTriIndex, fanstrip.h), and the ten clip-and-emit procedures (__glHwClipIndex). Every
// one of these tables holds two projective members after the ten (__glHwProjectiveIndex). The fan
// and strip tables are in fanstrip.h; the hardware vertex writer in hwvertex.h, the clipper in
// clip.h.
#pragma once

#include "hwtris/fanstrip.h"

#define KVX_HW_TRI_NAMES(Base)                                                                     \
    {                                                                                              \
        Base, Base "Fog", Base "Tex", Base "TexFog", Base "TwoSided", Base "Depth",                \
            Base "DepthFog", Base "DepthTex", Base "DepthTexFog", Base "DepthTwoSided",            \
            Base "Projective", Base "DepthProjective"                                              \
    }
inline constexpr std::array<const char*, 12> __glHwRenderTrianglesNames = {
    "__glHwRenderTriangles",
    "__glHwRenderTrianglesFog",
    "__glHwRenderTrianglesTex",
    "__glHwRenderTrianglesTexFog",
    "__glHwRenderTrianglesTwoSided",
    "__glHwRenderTrianglesDepth",
    "__glHwRenderTrianglesDepthFog",
    "__glHwRenderTrianglesDepthTex",
    "__glHwRenderTrianglesDepthTexFog",
    "__glHwRenderTrianglesDepthTwoSided",
    "__glHwRenderTrianglesProjective",
    "__glHwRenderTrianglesDepthProjective"};
inline constexpr std::array<const char*, 12> __glHwRenderQuadsNames =
    KVX_HW_TRI_NAMES("__glHwRenderQuads");
inline constexpr std::array<const char*, 12> __glHwRenderQuadStripNames =
    KVX_HW_TRI_NAMES("__glHwRenderQuadStrip");
inline constexpr std::array<const char*, 12> __glHwRenderPolygonNames =
    KVX_HW_TRI_NAMES("__glHwRenderPolygon");
#undef KVX_HW_TRI_NAMES

using __GLHwRenderTable = __GLFamilyTable<__GLContextProc, 12>;
extern const __GLFamilyTable<__GLContextProc, 12> __glHwRenderTrianglesProcs;
extern const __GLHwRenderTable __glHwRenderQuadsProcs;
extern const __GLHwRenderTable __glHwRenderQuadStripProcs;
extern const __GLHwRenderTable __glHwRenderPolygonProcs;

// The clip-and-emit procedures: by DEPTH_TEST, then user or scissor clip planes, or else
// texturing and FOG.
constexpr GLuint __glHwClipIndex(bool depth, bool texture, bool fog, bool clipPlanes) {
    return 5 * depth + (clipPlanes ? 4 : 2 * texture + fog);
}
// The projective members of a triangle-type family that has them (the render procedures and
// the clip-and-emit procedures): entries 10 and 11, without and with DEPTH_TEST. The picker never
// installs them; the render procedures call them when the batch carries a projective texture
// coordinate.
inline constexpr GLuint __GL_HW_PROJECTIVE = 10;
constexpr GLuint __glHwProjectiveIndex(bool depth) {
    return __GL_HW_PROJECTIVE + depth;
}
inline constexpr std::array<const char*, 12> __glHwClipNames = {"__glHwClipPolygon",
                                                                "__glHwClipPolygonFog",
                                                                "__glHwClipPolygonTex",
                                                                "__glHwClipPolygonTexFog",
                                                                "__glHwClipPolygonUserPlanes",
                                                                "__glHwClipPolygonDepth",
                                                                "__glHwClipPolygonDepthFog",
                                                                "__glHwClipPolygonDepthTex",
                                                                "__glHwClipPolygonDepthTexFog",
                                                                "__glHwClipPolygonDepthUserPlanes",
                                                                "__glHwClipPolygonProjective",
                                                                "__glHwClipPolygonDepthProjective"};
extern const __GLFamilyTable<__GLHwClipEmitProc, 12> __glHwClipProcs;
