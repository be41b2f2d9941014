// The executors of the vertex ops 29-40. The generic ones (the software path's) are final: they
// set the op's normal and texture coordinate and call the execute-time glVertex. The hardware
// executors and the whole-block procedures are named placeholders until the hardware vertex
// executors are built: each replays its ops through the generic executors, so that a list draws
// what it should on either path meanwhile. The names and tables are final.
#include "dlist/listops.h"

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

// Family 0 generic, 1 clip (placeholders), 2 + state the state variants (placeholders).
template <int Family, int Op> const GLubyte* ExecPlaceholder(const GLubyte* payload) {
    return __glExecVertexGeneric<Op>(payload);
}

template <int Family, int Op> constexpr __GLListExecProc ExecOf() {
    if constexpr (Family == 0) {
        return &__glExecVertexGeneric<Op>;
    } else {
        return &ExecPlaceholder<Family, Op>;
    }
}

template <int Family, std::size_t N, std::size_t... I>
constexpr __GLFamilyTable<__GLListExecProc, sizeof...(I)>
MakeTable(const std::array<const char*, N>& names, std::size_t first, std::index_sequence<I...>) {
    return {{{names[first + I], ExecOf<Family, int(I)>()}...}};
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

// `count` consecutive vertex ops of op index `Op` through the generic executor; the bytes read.
template <int Op> GLuint RunGeneric(const GLubyte* firstOp, GLuint count) {
    const GLubyte* op = firstOp;
    for (GLuint i = 0; i < count; ++i) {
        op = __glExecVertexGeneric<Op>(op + 4);
    }
    return GLuint(op - firstOp);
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
    return __glExecVertexGeneric<5>(payload);
}
const GLubyte* __glHwExecVertex3fNormal3fLitOneLightTwoSide(const GLubyte* payload) {
    return __glExecVertexGeneric<5>(payload);
}
const GLubyte* __glHwExecVertex3fNormal3fLitTexGenEyeOneLight(const GLubyte* payload) {
    return __glExecVertexGeneric<5>(payload);
}
const GLubyte* __glHwExecVertex3fNormal3fLitTexGenEyeOneLightTwoSide(const GLubyte* payload) {
    return __glExecVertexGeneric<5>(payload);
}
const GLubyte* __glHwExecVertex3fNormal3fLitTexOneLight(const GLubyte* payload) {
    return __glExecVertexGeneric<5>(payload);
}
const GLubyte* __glHwExecVertex3fNormal3fLitTexOneLightTwoSide(const GLubyte* payload) {
    return __glExecVertexGeneric<5>(payload);
}
const GLubyte* __glHwExecVertex3fNormal3fTexCoord4fLitTexOneLight(const GLubyte* payload) {
    return __glExecVertexGeneric<7>(payload);
}
const GLubyte* __glHwExecVertex3fNormal3fTexCoord4fLitTexOneLightTwoSide(const GLubyte* payload) {
    return __glExecVertexGeneric<7>(payload);
}

// Formats 1, 2 and 3 are runs of ops 33, 34 and 36 (indexes 4, 5 and 7).
GLuint __glHwExecBlockVertex3f(const GLubyte* firstOp, GLuint count) {
    return RunGeneric<4>(firstOp, count);
}
GLuint __glHwExecBlockVertex3fNormal3fLitOneLight(const GLubyte* firstOp, GLuint count) {
    return RunGeneric<5>(firstOp, count);
}
GLuint __glHwExecBlockVertex3fNormal3fLitOneLightTwoSide(const GLubyte* firstOp, GLuint count) {
    return RunGeneric<5>(firstOp, count);
}
GLuint __glHwExecBlockVertex3fNormal3fLitTexGenEyeOneLight(const GLubyte* firstOp, GLuint count) {
    return RunGeneric<5>(firstOp, count);
}
GLuint __glHwExecBlockVertex3fNormal3fLitTexGenEyeOneLightTwoSide(const GLubyte* firstOp,
                                                                  GLuint count) {
    return RunGeneric<5>(firstOp, count);
}
GLuint __glHwExecBlockVertex3fNormal3fTexCoord4fLitTexOneLight(const GLubyte* firstOp,
                                                               GLuint count) {
    return RunGeneric<7>(firstOp, count);
}
GLuint __glHwExecBlockVertex3fNormal3fTexCoord4fLitTexOneLightTwoSide(const GLubyte* firstOp,
                                                                      GLuint count) {
    return RunGeneric<7>(firstOp, count);
}
