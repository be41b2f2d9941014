// The hardware point, line and bitmap paths as the rest of the driver reaches them: the render
// procedures the render-procedure picker installs for GL_POINTS, GL_LINES, GL_LINE_LOOP and
// GL_LINE_STRIP, the line-stipple texture builder the line hook calls, and the Bitmap device
// procedures. Each family is its name table, its index function and its table (families.h).
#pragma once

#include <array>

#include "IcdTypes.h"
#include "families.h"

// Points: the variant by DEPTH_TEST, texturing, FOG and distance attenuation.
inline constexpr std::array<const char*, 16> __glHwRenderPointsNames = {
    "__glHwRenderPoints",
    "__glHwRenderPointsAtten",
    "__glHwRenderPointsFog",
    "__glHwRenderPointsFogAtten",
    "__glHwRenderPointsTex",
    "__glHwRenderPointsTexAtten",
    "__glHwRenderPointsTexFog",
    "__glHwRenderPointsTexFogAtten",
    "__glHwRenderPointsDepth",
    "__glHwRenderPointsDepthAtten",
    "__glHwRenderPointsDepthFog",
    "__glHwRenderPointsDepthFogAtten",
    "__glHwRenderPointsDepthTex",
    "__glHwRenderPointsDepthTexAtten",
    "__glHwRenderPointsDepthTexFog",
    "__glHwRenderPointsDepthTexFogAtten"};
constexpr GLuint __glHwRenderPointsIndex(bool depth, bool texture, bool fog, bool attenuated) {
    return 8 * depth + 4 * texture + 2 * fog + attenuated;
}
extern const __GLFamilyTable<__GLContextProc, 16> __glHwRenderPointsProcs;

// Lines (GL_LINES) and line strips (GL_LINE_STRIP, GL_LINE_LOOP): the variant by DEPTH_TEST,
// texturing and FOG.
#define KVX_HW_LINE_NAMES(Base)                                                                    \
    {                                                                                              \
        Base, Base "Fog", Base "Tex", Base "TexFog", Base "Depth", Base "DepthFog",                \
            Base "DepthTex", Base "DepthTexFog"                                                    \
    }
inline constexpr std::array<const char*, 8> __glHwRenderLinesNames =
    KVX_HW_LINE_NAMES("__glHwRenderLines");
inline constexpr std::array<const char*, 8> __glHwRenderLineStripNames =
    KVX_HW_LINE_NAMES("__glHwRenderLineStrip");
#undef KVX_HW_LINE_NAMES
constexpr GLuint __glHwRenderLinesIndex(bool depth, bool texture, bool fog) {
    return 4 * depth + 2 * texture + fog;
}
extern const __GLFamilyTable<__GLContextProc, 8> __glHwRenderLinesProcs;
extern const __GLFamilyTable<__GLContextProc, 8> __glHwRenderLineStripProcs;

// The procedures outside the families: smooth points with blending off, dot points (textured
// quads) with blending on, and stippled lines; registered as one named table.
#define KVX_HW_POINT_LINE_SINGLES(X)                                                               \
    X(__glHwRenderSmoothPoints)                                                                    \
    X(__glHwRenderSmoothPointsAtten)                                                               \
    X(__glHwRenderDotPoints)                                                                       \
    X(__glHwRenderDotPointsAtten)                                                                  \
    X(__glHwRenderLinesStipple)                                                                    \
    X(__glHwRenderLineStripStipple)
#define KVX_HW_DECLARE_RENDER(Name) void Name(__GLContext* gc);
KVX_HW_POINT_LINE_SINGLES(KVX_HW_DECLARE_RENDER)
#undef KVX_HW_DECLARE_RENDER
extern const __GLFamilyTable<__GLContextProc, 6> __glHwPointLineSingleProcs;

// The segment p0-p1 of a batch whose clip-code OR is set, as a line packet should take it: false
// when both ends lie beyond a common plane or the clipper drops it; otherwise *p0 and *p1 point
// at the ends to draw, the batch's own when both are inside, else `first` and `second`, the
// clipper's cut of copies (the batch keeps what the pipeline gave it).
inline bool __glHwClipSegmentCopies(__GLContext* gc, const __GLVertex** p0, const __GLVertex** p1,
                                    __GLVertex* first, __GLVertex* second) {
    const GLuint codeOr = (*p0)->clipCode | (*p1)->clipCode;
    if (codeOr == 0) {
        return true;
    }
    if (((*p0)->clipCode & (*p1)->clipCode) != 0) {
        return false;
    }
    *first = **p0;
    *second = **p1;
    if (!gc->lineClipProc(gc, first, second, codeOr)) {
        return false;
    }
    *p0 = first;
    *p1 = second;
    return true;
}

// (Re)builds the 1D texture stippled lines are drawn with from the stipple pattern and repeat.
void __glHwBuildLineStippleTexture(__GLContext* gc);

// The Bitmap device procedure while GL_FRONT_AND_BACK drawing is emulated: the bitmap goes into
// both colour buffers (the plain one is with the pixel procedures, hwpixels.h).
void __glHwBitmapFrontAndBack(__GLContext* gc, const __GLBitmap* bitmap, const GLubyte* bits);
