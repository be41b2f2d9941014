// Named placeholders for the render procedures of GL_QUADS, GL_QUAD_STRIP and GL_POLYGON until
// their families are built: each draws nothing. The tables are made from the placeholder bodies;
// the families put their bodies in their place.
#include "hwtris/hwtris.h"

namespace {

// One instance per family and variant, so that every entry is a distinct procedure that tests
// can tell apart.
template <int Family, GLuint Variant> void RenderPlaceholder(__GLContext*) {}

template <int Family>
constexpr __GLHwRenderTable MakeTable(const std::array<const char*, 10>& names) {
    return __glMakeFamily<__GLContextProc>(
        names, []<GLuint V>() { return &RenderPlaceholder<Family, V>; });
}

} // namespace

const __GLHwRenderTable __glHwRenderQuadsProcs = MakeTable<1>(__glHwRenderQuadsNames);
const __GLHwRenderTable __glHwRenderQuadStripProcs = MakeTable<2>(__glHwRenderQuadStripNames);
const __GLHwRenderTable __glHwRenderPolygonProcs = MakeTable<3>(__glHwRenderPolygonNames);
KVX_GL_REGISTER_FAMILY(__glHwRenderQuadsProcs, "__glHwRenderQuads");
KVX_GL_REGISTER_FAMILY(__glHwRenderQuadStripProcs, "__glHwRenderQuadStrip");
KVX_GL_REGISTER_FAMILY(__glHwRenderPolygonProcs, "__glHwRenderPolygon");
