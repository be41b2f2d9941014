// Named placeholders for the render procedures of GL_TRIANGLES, GL_QUADS, GL_QUAD_STRIP and
// GL_POLYGON and for the clip-and-emit procedures, until the hardware triangle path is built:
// each draws nothing. The tables and their names are final; the triangle path replaces the
// templates below with the procedures that write the packets.
#include "hwtris/hwtris.h"

namespace {

// Placeholder until the hardware triangle path lands: one instance per family and slot, so that
// every slot is a distinct procedure that tests can tell apart.
template <int Family, int Variant> void RenderPlaceholder(__GLContext*) {}
template <int Variant> void ClipPlaceholder(__GLContext*, __GLVertex**, GLint, GLuint) {}

template <int Family> constexpr __GLHwRenderTable MakeTable(const char* const (&names)[10]) {
    return {{{names[0], RenderPlaceholder<Family, 0>},
             {names[1], RenderPlaceholder<Family, 1>},
             {names[2], RenderPlaceholder<Family, 2>},
             {names[3], RenderPlaceholder<Family, 3>},
             {names[4], RenderPlaceholder<Family, 4>},
             {names[5], RenderPlaceholder<Family, 5>},
             {names[6], RenderPlaceholder<Family, 6>},
             {names[7], RenderPlaceholder<Family, 7>},
             {names[8], RenderPlaceholder<Family, 8>},
             {names[9], RenderPlaceholder<Family, 9>}}};
}

#define KVX_RENDER_NAMES(Base)                                                                     \
    {                                                                                              \
        Base, Base "Fog", Base "Tex", Base "TexFog", Base "TwoSided", Base "Depth",                \
            Base "DepthFog", Base "DepthTex", Base "DepthTexFog", Base "DepthTwoSided"             \
    }
constexpr const char* kTriangles[10] = KVX_RENDER_NAMES("__glHwRenderTriangles");
constexpr const char* kQuads[10] = KVX_RENDER_NAMES("__glHwRenderQuads");
constexpr const char* kQuadStrip[10] = KVX_RENDER_NAMES("__glHwRenderQuadStrip");
constexpr const char* kPolygon[10] = KVX_RENDER_NAMES("__glHwRenderPolygon");
#undef KVX_RENDER_NAMES

} // namespace

const __GLHwRenderTable __glHwRenderTrianglesProcs = MakeTable<0>(kTriangles);
const __GLHwRenderTable __glHwRenderQuadsProcs = MakeTable<1>(kQuads);
const __GLHwRenderTable __glHwRenderQuadStripProcs = MakeTable<2>(kQuadStrip);
const __GLHwRenderTable __glHwRenderPolygonProcs = MakeTable<3>(kPolygon);

const std::array<__GLHwNamedClipProc, 10> __glHwClipProcs = {{
    {"__glHwClipPolygon", ClipPlaceholder<0>},
    {"__glHwClipPolygonFog", ClipPlaceholder<1>},
    {"__glHwClipPolygonTex", ClipPlaceholder<2>},
    {"__glHwClipPolygonTexFog", ClipPlaceholder<3>},
    {"__glHwClipPolygonUserPlanes", ClipPlaceholder<4>},
    {"__glHwClipPolygonDepth", ClipPlaceholder<5>},
    {"__glHwClipPolygonDepthFog", ClipPlaceholder<6>},
    {"__glHwClipPolygonDepthTex", ClipPlaceholder<7>},
    {"__glHwClipPolygonDepthTexFog", ClipPlaceholder<8>},
    {"__glHwClipPolygonDepthUserPlanes", ClipPlaceholder<9>},
}};
