// The polygon decomposition procedures as the End variants reach them: primitiveProcs, five
// groups (polygon line mode, point mode, mixed modes or offset, culling, two-sided colours) of ten
// entries by primitive mode. The point and line modes never decompose, so their entries do
// nothing; the polygon modes' entries are the procedures __glHwRender<Mode><Group>, named
// placeholders that draw nothing until the decomposition lands and replaces their body.
#include "glstate/glstate.h"
#include "vertex/vertex.h"

namespace {

#define KVX_GL_DECOMPOSE_NAMES(Group)                                                              \
    "__glHwRenderTriangles" Group, "__glHwRenderTriangleStrip" Group,                              \
        "__glHwRenderTriangleFan" Group, "__glHwRenderQuads" Group, "__glHwRenderQuadStrip" Group, \
        "__glHwRenderPolygon" Group
constexpr std::array<const char*, __GL_PRIM_GROUPS* 6> kNames = {
    KVX_GL_DECOMPOSE_NAMES("PolyLine"), KVX_GL_DECOMPOSE_NAMES("PolyPoint"),
    KVX_GL_DECOMPOSE_NAMES("PolyMode"), KVX_GL_DECOMPOSE_NAMES("Cull"),
    KVX_GL_DECOMPOSE_NAMES("TwoSide")};
#undef KVX_GL_DECOMPOSE_NAMES

template <std::size_t... I>
constexpr __GLFamilyTable<__GLContextProc, sizeof...(I)> MakeTable(std::index_sequence<I...>) {
    return {{{kNames[I], &__glHwDecompose<int(I / 6), GLenum(GL_TRIANGLES + I % 6)>}...}};
}

} // namespace

// Placeholder until the polygon decomposition lands.
template <int Group, GLenum Mode> void __glHwDecompose(__GLContext*) {}

const __GLFamilyTable<__GLContextProc, __GL_PRIM_GROUPS* 6> __glHwDecomposeProcs =
    MakeTable(std::make_index_sequence<__GL_PRIM_GROUPS * 6>());
KVX_GL_REGISTER_FAMILY(__glHwDecomposeProcs, "polygon decomposition");

void __glHwInitPrimitiveProcs(__GLContext* gc) {
    for (int group = 0; group < __GL_PRIM_GROUPS; ++group) {
        for (GLuint mode = GL_POINTS; mode < GL_TRIANGLES; ++mode) {
            gc->primitiveProcs[group][mode] = __glNop<__GLContext*>;
        }
        for (GLuint mode = GL_TRIANGLES; mode <= GL_POLYGON; ++mode) {
            gc->primitiveProcs[group][mode] =
                __glHwDecomposeProcs[6 * group + (mode - GL_TRIANGLES)].proc;
        }
    }
}
