// Named placeholders for the render procedures of GL_TRIANGLES, GL_QUADS, GL_QUAD_STRIP and
// GL_POLYGON and for the clip-and-emit procedures, until the hardware triangle path is built:
// each draws nothing. The tables are made from the placeholder bodies; the triangle path puts its
// bodies in their place.
#include "hwtris/hwtris.h"

namespace {

// One instance per family and variant, so that every entry is a distinct procedure that tests
// can tell apart.
template <int Family, GLuint Variant> void RenderPlaceholder(__GLContext*) {}
template <GLuint Variant> void ClipPlaceholder(__GLContext*, __GLVertex**, GLint, GLuint) {}

template <int Family>
constexpr __GLHwRenderTable MakeTable(const std::array<const char*, 10>& names) {
    return __glMakeFamily<__GLContextProc>(
        names, []<GLuint V>() { return &RenderPlaceholder<Family, V>; });
}

} // namespace

const __GLHwRenderTable __glHwRenderTrianglesProcs = MakeTable<0>(__glHwRenderTrianglesNames);
const __GLHwRenderTable __glHwRenderQuadsProcs = MakeTable<1>(__glHwRenderQuadsNames);
const __GLHwRenderTable __glHwRenderQuadStripProcs = MakeTable<2>(__glHwRenderQuadStripNames);
const __GLHwRenderTable __glHwRenderPolygonProcs = MakeTable<3>(__glHwRenderPolygonNames);
const __GLFamilyTable<__GLHwClipPolygonProc, 10> __glHwClipProcs =
    __glMakeFamily<__GLHwClipPolygonProc>(__glHwClipNames,
                                          []<GLuint V>() { return &ClipPlaceholder<V>; });
KVX_GL_REGISTER_FAMILY(__glHwRenderTrianglesProcs, "__glHwRenderTriangles");
KVX_GL_REGISTER_FAMILY(__glHwRenderQuadsProcs, "__glHwRenderQuads");
KVX_GL_REGISTER_FAMILY(__glHwRenderQuadStripProcs, "__glHwRenderQuadStrip");
KVX_GL_REGISTER_FAMILY(__glHwRenderPolygonProcs, "__glHwRenderPolygon");
KVX_GL_REGISTER_FAMILY(__glHwClipProcs, "__glHwClipPolygon");
