// The hardware point, line and bitmap paths as the rest of the driver reaches them: the render
// procedures the render-procedure picker installs for GL_POINTS, GL_LINES, GL_LINE_LOOP and
// GL_LINE_STRIP, the line-stipple texture builder the line hook calls, and the Bitmap device
// procedures. Each family is listed once, variant by variant; the list gives the declarations, the
// picker's table (indexed by the variant's flags) and the names for traces and tests.
#pragma once

#include <iterator>

#include "IcdTypes.h"
#include "hwtris/fanstrip.h"

// Points: index 8 x DEPTH_TEST + 4 x texturing + 2 x FOG + distance attenuation.
#define KVX_HW_POINT_FAMILY(X)                                                                     \
    X(__glHwRenderPoints)                                                                          \
    X(__glHwRenderPointsAtten)                                                                     \
    X(__glHwRenderPointsFog)                                                                       \
    X(__glHwRenderPointsFogAtten)                                                                  \
    X(__glHwRenderPointsTex)                                                                       \
    X(__glHwRenderPointsTexAtten)                                                                  \
    X(__glHwRenderPointsTexFog)                                                                    \
    X(__glHwRenderPointsTexFogAtten)                                                               \
    X(__glHwRenderPointsDepth)                                                                     \
    X(__glHwRenderPointsDepthAtten)                                                                \
    X(__glHwRenderPointsDepthFog)                                                                  \
    X(__glHwRenderPointsDepthFogAtten)                                                             \
    X(__glHwRenderPointsDepthTex)                                                                  \
    X(__glHwRenderPointsDepthTexAtten)                                                             \
    X(__glHwRenderPointsDepthTexFog)                                                               \
    X(__glHwRenderPointsDepthTexFogAtten)

// Lines and line strips: index 4 x DEPTH_TEST + 2 x texturing + FOG.
#define KVX_HW_LINE_FAMILY(X, Base)                                                                \
    X(Base)                                                                                        \
    X(Base##Fog)                                                                                   \
    X(Base##Tex)                                                                                   \
    X(Base##TexFog)                                                                                \
    X(Base##Depth)                                                                                 \
    X(Base##DepthFog)                                                                              \
    X(Base##DepthTex)                                                                              \
    X(Base##DepthTexFog)

// The procedures outside the families: smooth points with blending off, dot points (textured
// quads) with blending on, and stippled lines.
#define KVX_HW_POINT_LINE_SINGLES(X)                                                               \
    X(__glHwRenderSmoothPoints)                                                                    \
    X(__glHwRenderSmoothPointsAtten)                                                               \
    X(__glHwRenderDotPoints)                                                                       \
    X(__glHwRenderDotPointsAtten)                                                                  \
    X(__glHwRenderLinesStipple)                                                                    \
    X(__glHwRenderLineStripStipple)

#define KVX_HW_DECLARE_RENDER(Name) void Name(__GLContext* gc);
KVX_HW_POINT_FAMILY(KVX_HW_DECLARE_RENDER)
KVX_HW_LINE_FAMILY(KVX_HW_DECLARE_RENDER, __glHwRenderLines)
KVX_HW_LINE_FAMILY(KVX_HW_DECLARE_RENDER, __glHwRenderLineStrip)
KVX_HW_POINT_LINE_SINGLES(KVX_HW_DECLARE_RENDER)

#define KVX_HW_NAMED_PROC(Name) {#Name, Name},
inline constexpr __GLHwNamedRenderProc __glHwRenderPointsProcs[] = {
    KVX_HW_POINT_FAMILY(KVX_HW_NAMED_PROC)};
inline constexpr __GLHwNamedRenderProc __glHwRenderLinesProcs[] = {
    KVX_HW_LINE_FAMILY(KVX_HW_NAMED_PROC, __glHwRenderLines)};
inline constexpr __GLHwNamedRenderProc __glHwRenderLineStripProcs[] = {
    KVX_HW_LINE_FAMILY(KVX_HW_NAMED_PROC, __glHwRenderLineStrip)};
inline constexpr __GLHwNamedRenderProc __glHwPointLineSingleProcs[] = {
    KVX_HW_POINT_LINE_SINGLES(KVX_HW_NAMED_PROC)};
static_assert(std::size(__glHwRenderPointsProcs) == 16);
static_assert(std::size(__glHwRenderLinesProcs) == 8);
static_assert(std::size(__glHwRenderLineStripProcs) == 8);

// (Re)builds the 1D texture stippled lines are drawn with from the stipple pattern and repeat.
void __glHwBuildLineStippleTexture(__GLContext* gc);

// The Bitmap device procedure while GL_FRONT_AND_BACK drawing is emulated: the bitmap goes into
// both colour buffers (the plain one is with the pixel procedures, hwpixels.h).
void __glHwBitmapFrontAndBack(__GLContext* gc, GLsizei width, GLsizei height, GLfloat xorig,
                              GLfloat yorig, GLfloat xmove, GLfloat ymove, const GLubyte* bitmap);
