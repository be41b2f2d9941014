// Named placeholders for the hardware vertex procedures, the texture-coordinate procedures and the
// line clippers, until the hardware vertex procedures land: a vertex procedure appends nothing, a
// texture-coordinate procedure leaves s and t as they are, a line clipper draws the segment as
// given. The families' names and tables are final; the vertex procedures replace the bodies.
#include "vertex/vertex.h"

namespace {

template <std::size_t... I>
constexpr __GLFamilyTable<__GLHwVertex2fProc, sizeof...(I)>
MakeVertex2fTable(const std::array<const char*, sizeof...(I)>& names, std::index_sequence<I...>) {
    return {{{names[I], &__glHwVertex2fState<GLuint(I)>}...}};
}
template <std::size_t... I>
constexpr __GLFamilyTable<__GLHwVertex3fProc, sizeof...(I)>
MakeVertex3fTable(const std::array<const char*, sizeof...(I)>& names, std::index_sequence<I...>) {
    return {{{names[I], &__glHwVertex3fState<GLuint(I)>}...}};
}
template <std::size_t... I>
constexpr __GLFamilyTable<__GLHwVertex4fProc, sizeof...(I)>
MakeVertex4fTable(const std::array<const char*, sizeof...(I)>& names, std::index_sequence<I...>) {
    return {{{names[I], &__glHwVertex4fState<GLuint(I)>}...}};
}

constexpr std::array<const char*, __GL_HW_VERTEX_STATES> kVertex2fNames =
    KVX_GL_HW_STATE_NAMES("__glHwVertex2f");
constexpr std::array<const char*, __GL_HW_VERTEX_STATES> kVertex3fNames =
    KVX_GL_HW_STATE_NAMES("__glHwVertex3f");
constexpr std::array<const char*, __GL_HW_VERTEX_STATES> kVertex4fNames =
    KVX_GL_HW_STATE_NAMES("__glHwVertex4f");

constexpr auto kStates = std::make_index_sequence<__GL_HW_VERTEX_STATES>();

} // namespace

template <GLuint State> void __glHwVertex2fState(GLfloat, GLfloat) {}
template <GLuint State> void __glHwVertex3fState(GLfloat, GLfloat, GLfloat) {}
template <GLuint State> void __glHwVertex4fState(GLfloat, GLfloat, GLfloat, GLfloat) {}

const __GLFamilyTable<__GLHwVertex2fProc, __GL_HW_VERTEX_STATES> __glHwVertex2fProcs =
    MakeVertex2fTable(kVertex2fNames, kStates);
const __GLFamilyTable<__GLHwVertex3fProc, __GL_HW_VERTEX_STATES> __glHwVertex3fProcs =
    MakeVertex3fTable(kVertex3fNames, kStates);
const __GLFamilyTable<__GLHwVertex4fProc, __GL_HW_VERTEX_STATES> __glHwVertex4fProcs =
    MakeVertex4fTable(kVertex4fNames, kStates);
KVX_GL_REGISTER_FAMILY(__glHwVertex2fProcs, "__glHwVertex2f");
KVX_GL_REGISTER_FAMILY(__glHwVertex3fProcs, "__glHwVertex3f");
KVX_GL_REGISTER_FAMILY(__glHwVertex4fProcs, "__glHwVertex4f");

// Reached from other files by address (the procedure template).
template void __glHwVertex2fState<0>(GLfloat, GLfloat);
template void __glHwVertex3fState<0>(GLfloat, GLfloat, GLfloat);
template void __glHwVertex4fState<0>(GLfloat, GLfloat, GLfloat, GLfloat);

void __glHwVertex3fTexIdentity(GLfloat, GLfloat, GLfloat) {}
void __glHwVertex3fLitOneLight(GLfloat, GLfloat, GLfloat) {}
void __glHwVertex3fLitOneLightTwoSide(GLfloat, GLfloat, GLfloat) {}
void __glHwVertex2fClip(GLfloat, GLfloat) {}
void __glHwVertex3fClip(GLfloat, GLfloat, GLfloat) {}
void __glHwVertex4fClip(GLfloat, GLfloat, GLfloat, GLfloat) {}

void __glHwTexGenEyeLinear(__GLContext*, __GLVertex*) {}
void __glHwTexGenObjectLinear(__GLContext*, __GLVertex*) {}
void __glHwTexGenSphereMap(__GLContext*, __GLVertex*) {}
void __glHwTexGenGeneral(__GLContext*, __GLVertex*) {}
void __glHwTexMatrixOnly(__GLContext*, __GLVertex*) {}

GLboolean __glHwClipLine(__GLContext*, __GLVertex*, __GLVertex*, GLuint) {
    return GL_TRUE;
}
GLboolean __glHwClipLineFog(__GLContext*, __GLVertex*, __GLVertex*, GLuint) {
    return GL_TRUE;
}
GLboolean __glHwClipLineUser(__GLContext*, __GLVertex*, __GLVertex*, GLuint) {
    return GL_TRUE;
}
GLboolean __glHwClipLineUserFog(__GLContext*, __GLVertex*, __GLVertex*, GLuint) {
    return GL_TRUE;
}
