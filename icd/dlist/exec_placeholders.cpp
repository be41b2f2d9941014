// Named placeholders for the executors of the vertex ops 29-40 and the whole-block procedures,
// until the display lists land: an executor steps over its op's payload and does nothing else, a
// block procedure steps over its vertex ops and appends nothing. The names and tables are final;
// the display lists replace the bodies.
#include "dlist/dlist.h"

namespace {

constexpr std::array<const char*, __GL_LIST_VERTEX_OPS> kGenericNames = {
    KVX_GL_LIST_VERTEX_OP_NAMES("__glExec", "")};
constexpr std::array<const char*, __GL_LIST_VERTEX_OPS> kClipNames = {
    KVX_GL_LIST_VERTEX_OP_NAMES("__glHwExec", "Clip")};
constexpr std::array<const char*, __GL_HW_VERTEX_STATES* __GL_LIST_VERTEX_OPS> kStateNames = {
    KVX_GL_LIST_VERTEX_OP_NAMES("__glHwExec", ""),
    KVX_GL_LIST_VERTEX_OP_NAMES("__glHwExec", "Lit"),
    KVX_GL_LIST_VERTEX_OP_NAMES("__glHwExec", "Tex"),
    KVX_GL_LIST_VERTEX_OP_NAMES("__glHwExec", "LitTex"),
    KVX_GL_LIST_VERTEX_OP_NAMES("__glHwExec", "Fog"),
    KVX_GL_LIST_VERTEX_OP_NAMES("__glHwExec", "LitFog"),
    KVX_GL_LIST_VERTEX_OP_NAMES("__glHwExec", "FogTex"),
    KVX_GL_LIST_VERTEX_OP_NAMES("__glHwExec", "LitFogTex")};

// Placeholders: Family 0 generic, 1 clip, 2 + state the state variants.
template <int Family, int Op> const GLubyte* ExecPlaceholder(const GLubyte* payload) {
    return payload + __glListVertexOpBytes(Op);
}

template <int Family, std::size_t N, std::size_t... I>
constexpr __GLFamilyTable<__GLListExecProc, sizeof...(I)>
MakeTable(const std::array<const char*, N>& names, std::size_t first, std::index_sequence<I...>) {
    return {{{names[first + I], &ExecPlaceholder<Family, int(I)>}...}};
}

template <std::size_t... S>
constexpr __GLFamilyTable<__GLListExecProc, __GL_HW_VERTEX_STATES * __GL_LIST_VERTEX_OPS>
MakeStateTable(std::index_sequence<S...>) {
    const std::array<__GLFamilyTable<__GLListExecProc, __GL_LIST_VERTEX_OPS>, sizeof...(S)> rows = {
        MakeTable<2 + int(S)>(kStateNames, S * __GL_LIST_VERTEX_OPS,
                              std::make_index_sequence<__GL_LIST_VERTEX_OPS>())...};
    __GLFamilyTable<__GLListExecProc, __GL_HW_VERTEX_STATES * __GL_LIST_VERTEX_OPS> table{};
    for (std::size_t s = 0; s < rows.size(); ++s) {
        for (std::size_t op = 0; op < __GL_LIST_VERTEX_OPS; ++op) {
            table[s * __GL_LIST_VERTEX_OPS + op] = rows[s][op];
        }
    }
    return table;
}

constexpr auto kOps = std::make_index_sequence<__GL_LIST_VERTEX_OPS>();

// The bytes of `count` consecutive vertex ops of op index `op` (the opcode word and its payload).
GLuint OpRunBytes(int op, GLuint count) {
    return count * (4 + __glListVertexOpBytes(op));
}

} // namespace

const __GLFamilyTable<__GLListExecProc, __GL_LIST_VERTEX_OPS> __glExecVertexProcs =
    MakeTable<0>(kGenericNames, 0, kOps);
const __GLFamilyTable<__GLListExecProc, __GL_LIST_VERTEX_OPS> __glHwExecVertexClipProcs =
    MakeTable<1>(kClipNames, 0, kOps);
const __GLFamilyTable<__GLListExecProc, __GL_HW_VERTEX_STATES* __GL_LIST_VERTEX_OPS>
    __glHwExecVertexProcs = MakeStateTable(std::make_index_sequence<__GL_HW_VERTEX_STATES>());
KVX_GL_REGISTER_FAMILY(__glExecVertexProcs, "__glExecVertex");
KVX_GL_REGISTER_FAMILY(__glHwExecVertexClipProcs, "__glHwExecVertexClip");
KVX_GL_REGISTER_FAMILY(__glHwExecVertexProcs, "__glHwExecVertex");

// Ops 34 (Vertex3fNormal3f, index 5) and 36 (Vertex3fNormal3fTexCoord4f, index 7).
const GLubyte* __glHwExecVertex3fNormal3fLitOneLight(const GLubyte* payload) {
    return payload + __glListVertexOpBytes(5);
}
const GLubyte* __glHwExecVertex3fNormal3fLitOneLightTwoSide(const GLubyte* payload) {
    return payload + __glListVertexOpBytes(5);
}
const GLubyte* __glHwExecVertex3fNormal3fLitTexGenEyeOneLight(const GLubyte* payload) {
    return payload + __glListVertexOpBytes(5);
}
const GLubyte* __glHwExecVertex3fNormal3fLitTexGenEyeOneLightTwoSide(const GLubyte* payload) {
    return payload + __glListVertexOpBytes(5);
}
const GLubyte* __glHwExecVertex3fNormal3fLitTexOneLight(const GLubyte* payload) {
    return payload + __glListVertexOpBytes(5);
}
const GLubyte* __glHwExecVertex3fNormal3fLitTexOneLightTwoSide(const GLubyte* payload) {
    return payload + __glListVertexOpBytes(5);
}
const GLubyte* __glHwExecVertex3fNormal3fTexCoord4fLitTexOneLight(const GLubyte* payload) {
    return payload + __glListVertexOpBytes(7);
}
const GLubyte* __glHwExecVertex3fNormal3fTexCoord4fLitTexOneLightTwoSide(const GLubyte* payload) {
    return payload + __glListVertexOpBytes(7);
}

// Formats 1, 2 and 3 are runs of ops 33, 34 and 36 (indexes 4, 5 and 7).
GLuint __glHwExecBlockVertex3f(const GLubyte*, GLuint count) {
    return OpRunBytes(4, count);
}
GLuint __glHwExecBlockVertex3fNormal3fLitOneLight(const GLubyte*, GLuint count) {
    return OpRunBytes(5, count);
}
GLuint __glHwExecBlockVertex3fNormal3fLitOneLightTwoSide(const GLubyte*, GLuint count) {
    return OpRunBytes(5, count);
}
GLuint __glHwExecBlockVertex3fNormal3fLitTexGenEyeOneLight(const GLubyte*, GLuint count) {
    return OpRunBytes(5, count);
}
GLuint __glHwExecBlockVertex3fNormal3fLitTexGenEyeOneLightTwoSide(const GLubyte*, GLuint count) {
    return OpRunBytes(5, count);
}
GLuint __glHwExecBlockVertex3fNormal3fTexCoord4fLitTexOneLight(const GLubyte*, GLuint count) {
    return OpRunBytes(7, count);
}
GLuint __glHwExecBlockVertex3fNormal3fTexCoord4fLitTexOneLightTwoSide(const GLubyte*,
                                                                      GLuint count) {
    return OpRunBytes(7, count);
}
