// Named placeholders for the hardware point, line and bitmap paths: every render procedure of the
// point and line families and the single ones, the stipple-texture builder and the Bitmap device
// procedures. Each draws nothing until the hardware point and line paths replace it.
#include "hwpoints/hwpoints.h"

#define KVX_HW_PLACEHOLDER_RENDER(Name)                                                            \
    void Name(__GLContext*) {}
KVX_HW_POINT_FAMILY(KVX_HW_PLACEHOLDER_RENDER)
KVX_HW_LINE_FAMILY(KVX_HW_PLACEHOLDER_RENDER, __glHwRenderLines)
KVX_HW_LINE_FAMILY(KVX_HW_PLACEHOLDER_RENDER, __glHwRenderLineStrip)
KVX_HW_POINT_LINE_SINGLES(KVX_HW_PLACEHOLDER_RENDER)

// Placeholder until the stippled lines land: no stipple texture is built.
void __glHwBuildLineStippleTexture(__GLContext*) {}

// Placeholder until the hardware bitmap path lands: nothing is drawn.
void __glHwBitmapFrontAndBack(__GLContext*, GLsizei, GLsizei, GLfloat, GLfloat, GLfloat, GLfloat,
                              const GLubyte*) {}
