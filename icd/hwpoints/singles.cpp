// The table of the point and line render procedures outside the families (smooth.cpp,
// stipple.cpp), registered under one name.
#include "hwpoints/hwpoints.h"

#define KVX_HW_NAMED_PROC(Name) __GLNamedProc<__GLContextProc>{#Name, Name},
const __GLFamilyTable<__GLContextProc, 6> __glHwPointLineSingleProcs = {
    {KVX_HW_POINT_LINE_SINGLES(KVX_HW_NAMED_PROC)}};
#undef KVX_HW_NAMED_PROC
KVX_GL_REGISTER_FAMILY(__glHwPointLineSingleProcs, "point and line singles");
