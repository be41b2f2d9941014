// The hardware triangle and polygon paths as the render-procedure picker reaches them: the
// render procedures of GL_TRIANGLES, GL_QUADS, GL_QUAD_STRIP and GL_POLYGON, ten of each by variant
// v = 5 x DEPTH_TEST + 2 x texturing + FOG (slots 4 and 9: two-sided lighting, without and with
// DEPTH_TEST), and the ten clip-and-emit procedures indexed by (DEPTH_TEST ? 5 : 0) + (user or
// scissor clip planes ? 4 : FOG + 2 x texturing). The fan and strip tables are in fanstrip.h.
#pragma once

#include "hwtris/fanstrip.h"

using __GLHwRenderTable = __GLHwFanStripTable;

extern const __GLHwRenderTable __glHwRenderTrianglesProcs;
extern const __GLHwRenderTable __glHwRenderQuadsProcs;
extern const __GLHwRenderTable __glHwRenderQuadStripProcs;
extern const __GLHwRenderTable __glHwRenderPolygonProcs;

struct __GLHwNamedClipProc {
    const char* name;
    __GLHwClipPolygonProc proc;
};
extern const std::array<__GLHwNamedClipProc, 10> __glHwClipProcs;
