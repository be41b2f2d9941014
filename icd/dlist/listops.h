// What the list compiler, the walk and the dump share inside icd/dlist/: field access by the op
// table's layouts, the generic vertex executors and the payload sizes of the ops with a variable
// part.
#pragma once

#include <cstring>
#include <tuple>
#include <utility>

#include "dlist/dlist.h"
#include "dlist/optable.h"
#include "glstate/glstate.h"
#include "spine/spine.h"

template <typename T> T __glListRead(const GLubyte* at) {
    T value;
    std::memcpy(&value, at, sizeof(T));
    return value;
}

template <typename T> void __glListWrite(GLubyte* at, T value) {
    std::memcpy(at, &value, sizeof(T));
}

// Field I of op Op's fixed payload.
template <int Op, std::size_t I>
using __GLOpField = std::tuple_element_t<I, typename __GLOpInfo<Op>::Layout::Types>;

template <int Op, std::size_t I> __GLOpField<Op, I> __glListField(const GLubyte* payload) {
    return __glListRead<__GLOpField<Op, I>>(payload + __GLOpInfo<Op>::Layout::kOffsets[I]);
}

// The generic executor of vertex op 29 + I: the normal and texture coordinate the op carries
// become the current ones by plain stores, then the execute-time dispatch's glVertex2f, 3f or 4f
// takes the position.
template <int I> const GLubyte* __glExecVertexGeneric(const GLubyte* payload) {
    constexpr int kCoords = 2 + I / 4;
    constexpr bool kNormal = (I & 1) != 0;
    constexpr bool kTexture = (I & 2) != 0;
    __GLContext* gc = __glGetCurrentContext();
    const GLubyte* at = payload + 4 * kCoords;
    if constexpr (kNormal) {
        std::memcpy(gc->current.normal, at, 3 * sizeof(GLfloat));
        at += 3 * sizeof(GLfloat);
    }
    if constexpr (kTexture) {
        std::memcpy(gc->current.texture, at, 4 * sizeof(GLfloat));
        at += 4 * sizeof(GLfloat);
    }
    const GLfloat x = __glListRead<GLfloat>(payload);
    const GLfloat y = __glListRead<GLfloat>(payload + 4);
    if constexpr (kCoords == 2) {
        gc->execProcs->Vertex2f(x, y);
    } else if constexpr (kCoords == 3) {
        gc->execProcs->Vertex3f(x, y, __glListRead<GLfloat>(payload + 8));
    } else {
        gc->execProcs->Vertex4f(x, y, __glListRead<GLfloat>(payload + 8),
                                __glListRead<GLfloat>(payload + 12));
    }
    return at;
}

// The op 171 flags: which of the two values the list gave.
inline constexpr GLuint __GL_LIST_GAVE_NORMAL = 1;
inline constexpr GLuint __GL_LIST_GAVE_TEXCOORD = 2;

// The values of a pname-sized op (Fogfv .. PointParameterfvEXT): the count function of its
// command, its value type and the words of its header.
template <int Op> struct __GLPnameOp { static constexpr bool kIs = false; };
#define KVX_GL_PNAME_OP(Op, Count, Value)                                                          \
    template <> struct __GLPnameOp<Op> {                                                           \
        static constexpr bool kIs = true;                                                          \
        static GLint Values(GLenum pname) { return Count(pname); }                                 \
        using Type = Value;                                                                        \
    };

KVX_GL_PNAME_OP(45, __glFogfvParamCount, GLfloat)
KVX_GL_PNAME_OP(47, __glFogivParamCount, GLint)
KVX_GL_PNAME_OP(51, __glLightfvParamCount, GLfloat)
KVX_GL_PNAME_OP(53, __glLightivParamCount, GLint)
KVX_GL_PNAME_OP(55, __glLightModelfvParamCount, GLfloat)
KVX_GL_PNAME_OP(57, __glLightModelivParamCount, GLint)
KVX_GL_PNAME_OP(61, __glMaterialfvParamCount, GLfloat)
KVX_GL_PNAME_OP(63, __glMaterialivParamCount, GLint)
KVX_GL_PNAME_OP(70, __glTexParameterfvParamCount, GLfloat)
KVX_GL_PNAME_OP(72, __glTexParameterivParamCount, GLint)
KVX_GL_PNAME_OP(76, __glTexEnvfvParamCount, GLfloat)
KVX_GL_PNAME_OP(78, __glTexEnvivParamCount, GLint)
KVX_GL_PNAME_OP(80, __glTexGendvParamCount, GLdouble)
KVX_GL_PNAME_OP(82, __glTexGenfvParamCount, GLfloat)
KVX_GL_PNAME_OP(84, __glTexGenivParamCount, GLint)
KVX_GL_PNAME_OP(178, __glPointParameterfvParamCount, GLfloat)
#undef KVX_GL_PNAME_OP

// The append protocol of the compile procedures: __glOpenListOp makes room for an op of `bytes`
// bytes (opcode included), writes an alignment op where the op needs one and the opcode, and
// returns the op's address (NULL when the list ended for lack of memory); __glCloseListOp takes
// the op into the list and makes room for the next.
GLubyte* __glOpenListOp(__GLContext* gc, GLuint op, std::uint64_t bytes);
void __glCloseListOp(__GLContext* gc, std::uint64_t bytes);

// The payload bytes of the op at `op`, from its stored fields.
GLuint __glListPayloadBytes(GLuint opcode, const GLubyte* payload);
