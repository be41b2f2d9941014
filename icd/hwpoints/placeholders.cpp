// Named placeholders for the hardware point, line and bitmap paths: the bodies of the point and
// line families with the tables made from them, the single procedures, the stipple-texture
// builder and the Bitmap device procedures. Each draws nothing until the hardware point and line
// paths replace it; a family's real body takes the placeholder's place in its table line.
#include "hwpoints/hwpoints.h"

namespace {

// One instance per family and variant, so that every entry is a distinct procedure that tests
// can tell apart.
template <int Family, GLuint Variant> void RenderPlaceholder(__GLContext*) {}

} // namespace

const __GLFamilyTable<__GLContextProc, 16> __glHwRenderPointsProcs =
    __glMakeFamily<__GLContextProc>(__glHwRenderPointsNames,
                                    []<GLuint V>() { return &RenderPlaceholder<0, V>; });
const __GLFamilyTable<__GLContextProc, 8> __glHwRenderLinesProcs = __glMakeFamily<__GLContextProc>(
    __glHwRenderLinesNames, []<GLuint V>() { return &RenderPlaceholder<1, V>; });
const __GLFamilyTable<__GLContextProc, 8> __glHwRenderLineStripProcs =
    __glMakeFamily<__GLContextProc>(__glHwRenderLineStripNames,
                                    []<GLuint V>() { return &RenderPlaceholder<2, V>; });
KVX_GL_REGISTER_FAMILY(__glHwRenderPointsProcs, "__glHwRenderPoints");
KVX_GL_REGISTER_FAMILY(__glHwRenderLinesProcs, "__glHwRenderLines");
KVX_GL_REGISTER_FAMILY(__glHwRenderLineStripProcs, "__glHwRenderLineStrip");

#define KVX_HW_PLACEHOLDER_RENDER(Name)                                                            \
    void Name(__GLContext*) {}
KVX_HW_POINT_LINE_SINGLES(KVX_HW_PLACEHOLDER_RENDER)
#undef KVX_HW_PLACEHOLDER_RENDER
#define KVX_HW_NAMED_PROC(Name) __GLNamedProc<__GLContextProc>{#Name, Name},
const __GLFamilyTable<__GLContextProc, 6> __glHwPointLineSingleProcs = {
    {KVX_HW_POINT_LINE_SINGLES(KVX_HW_NAMED_PROC)}};
#undef KVX_HW_NAMED_PROC
KVX_GL_REGISTER_FAMILY(__glHwPointLineSingleProcs, "point and line singles");

// Placeholder until the stippled lines land: no stipple texture is built.
void __glHwBuildLineStippleTexture(__GLContext*) {}

// Placeholder until the hardware bitmap path lands: nothing is drawn.
void __glHwBitmapFrontAndBack(__GLContext*, const __GLBitmap*, const GLubyte*) {}
