// Named placeholders for the hardware point and line paths still to come: the smooth and dot
// points, the stippled lines and the stipple-texture builder. Each draws nothing until its path
// replaces it.
#include "hwpoints/hwpoints.h"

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
