// List execution: the walk over a list's ops, nesting, glCallList, glCallLists and glListBase,
// and the executors. Each executor takes the address of its op's payload and returns the
// address of the next op (NULL ends the list), so the walk needs no sizes and follows jump ops
// across blocks without knowing about them. Most executors hand the payload to the command's
// immediate procedure, so a list replays through the same checks and state hooks as the
// commands; the vertex ops 29-40 run through the executors the executing context chose.
#include <cmath>

#include "dlist/listops.h"
#include "dlist/payload.h"
#include "glstate/glstate.h"
#include "spine/spine.h"

namespace {

// The deepest level that still runs. An outermost call counts as level 1, so 64 lists can be
// active at once and the call that would make the 65th does nothing.
inline constexpr GLint kMaxNesting = 64;

__GLContext* Current() {
    return __glGetCurrentContext();
}

// Rounds up to whole 4-byte words, because the op after a variable payload starts on a word: 5
// gives 8, 8 stays 8, 0 stays 0.
std::uint64_t RoundWord(std::uint64_t bytes) {
    return (bytes + 3) / 4 * 4;
}

// ---- the generic executors ----------------------------------------------------------------------
template <int Op, auto Imm> const GLubyte* ExecArgs(const GLubyte* payload) {
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        Imm(__glListField<Op, I>(payload)...);
    }
    (std::make_index_sequence<__GLOpInfo<Op>::Layout::kCount>());
    return payload + __GLOpInfo<Op>::Layout::kBytes;
}

// For commands that take a pointer: the payload itself is passed, uncopied, so the procedure reads
// its values straight from the list's memory. Field 0 only supplies the element type.
template <int Op, auto Imm> const GLubyte* ExecVec(const GLubyte* payload) {
    Imm(reinterpret_cast<const __GLOpField<Op, 0>*>(payload));
    return payload + __GLOpInfo<Op>::Layout::kBytes;
}

// The payload holds the two corners one after the other, two components each, so the second corner
// starts at element 2.
template <int Op, auto Imm> const GLubyte* ExecRect(const GLubyte* payload) {
    const auto* v = reinterpret_cast<const __GLOpField<Op, 0>*>(payload);
    Imm(v, v + 2);
    return payload + __GLOpInfo<Op>::Layout::kBytes;
}

} // namespace

// ---- the executors written by hand --------------------------------------------------------------
const GLubyte* __glExecCallList(const GLubyte* payload) {
    // Goes to the walk directly and not through __glImmCallList, which sets the nesting depth back
    // to 0. With that reset, a list that calls itself would never reach the limit.
    __glExecuteDisplayList(Current(), __glListRead<GLuint>(payload));
    return payload + 4;
}

const GLubyte* __glExecCallLists(const GLubyte* payload) {
    const GLsizei n = __glListRead<GLsizei>(payload);
    const GLenum type = __glListRead<GLenum>(payload + 4);
    __glCallListsByType(Current(), n, type, payload + 8);
    // The size comes from the same count and type words as the call above. Three GL_UNSIGNED_SHORT
    // names take 6 bytes, rounded to 8, and with the two header words the next op lies 16 bytes
    // on.
    return payload + __glListPayloadBytes(__GL_OP_CALL_LISTS, payload);
}

// glBegin through the execute-time dispatch; then, when the Begin opened a primitive, the context
// has a block procedure armed for the run's layout and the run fits one vertex batch, the whole
// run in one call. After a rejected Begin the run goes op by op, where every op is stepped over.
const GLubyte* __glExecBegin(const GLubyte* payload) {
    __GLContext* gc = Current();
    const GLenum mode = __glListRead<GLenum>(payload);
    const GLuint count = __glListRead<GLuint>(payload + 4);
    const GLuint flag = __glListRead<GLuint>(payload + 8);
    const GLuint format = __glListRead<GLuint>(payload + 12);
    // Must come before the test below, which asks whether a primitive is now open.
    gc->execProcs->Begin(mode);
    const GLubyte* next = payload + 16;
    // The format word indexes listBlockProcs, so its range is checked before the lookup, and a
    // format without a procedure falls back to the op-by-op walk.
    if (gc->listBlockArmed && __glInBeginEnd(gc) && flag == 0 &&
        format < GLuint(__GL_LIST_BLOCK_FORMATS) && gc->listBlockProcs[format] != nullptr &&
        count <= gc->batchThreshold) {
        // The procedure gets the address of the first op's opcode word, not of its payload, and
        // returns the bytes of the whole run, opcode words included. Three Vertex3f ops are 3 * (4
        // + 12) = 48 bytes, so the walk resumes 48 bytes further on, after the last of them.
        next += gc->listBlockProcs[format](next, count);
    }
    return next;
}

const GLubyte* __glExecColor4f(const GLubyte* payload) {
    __GLContext* gc = Current();
    // The colour has to be stored first: colorProc receives only the context, so it can find the
    // new value nowhere but there.
    std::memcpy(gc->current.userColor, payload, 4 * sizeof(GLfloat));
    gc->colorProc(gc);
    return payload + 16;
}

const GLubyte* __glExecEnd(const GLubyte* payload) {
    Current()->execProcs->End();
    // The op has no payload, so the next op begins where the payload would.
    return payload;
}

const GLubyte* __glExecClipPlane(const GLubyte* payload) {
    // The list keeps the four doubles first and the plane's enum after them, at 4 * 8 = 32. This
    // differs from the command's argument order, as it does in the next three executors, which
    // also store their doubles ahead of their integers and enums.
    __glImmClipPlane(__glListRead<GLenum>(payload + 32),
                     reinterpret_cast<const GLdouble*>(payload));
    return payload + 36;
}

const GLubyte* __glExecTexGend(const GLubyte* payload) {
    __glImmTexGend(__glListRead<GLenum>(payload + 8), __glListRead<GLenum>(payload + 12),
                   __glListRead<GLdouble>(payload));
    return payload + 16;
}

const GLubyte* __glExecMapGrid1d(const GLubyte* payload) {
    __glImmMapGrid1d(__glListRead<GLint>(payload + 16), __glListRead<GLdouble>(payload),
                     __glListRead<GLdouble>(payload + 8));
    return payload + 20;
}

const GLubyte* __glExecMapGrid2d(const GLubyte* payload) {
    // Doubles u1, u2, v1, v2 fill bytes 0 to 31; the two integer counts follow at 32 and 36.
    __glImmMapGrid2d(__glListRead<GLint>(payload + 32), __glListRead<GLdouble>(payload),
                     __glListRead<GLdouble>(payload + 8), __glListRead<GLint>(payload + 36),
                     __glListRead<GLdouble>(payload + 16), __glListRead<GLdouble>(payload + 24));
    return payload + 40;
}

// Ops with one enum and then a number of values that depends on it. The values begin after that
// one word. Op must have a case of its own in __glListPayloadBytes, or the fixed size would be
// returned and the walk would land inside the values.
#define KVX_GL_EXEC_PNAME1(Name, Op, T)                                                            \
    const GLubyte* __glExec##Name(const GLubyte* payload) {                                        \
        __glImm##Name(__glListRead<GLenum>(payload), reinterpret_cast<const T*>(payload + 4));     \
        return payload + __glListPayloadBytes(Op, payload);                                        \
    }
// The same with two leading enums: the second is the pname that decides the number of values,
// which start at byte 8.
#define KVX_GL_EXEC_PNAME2(Name, Op, T)                                                            \
    const GLubyte* __glExec##Name(const GLubyte* payload) {                                        \
        __glImm##Name(__glListRead<GLenum>(payload), __glListRead<GLenum>(payload + 4),            \
                      reinterpret_cast<const T*>(payload + 8));                                    \
        return payload + __glListPayloadBytes(Op, payload);                                        \
    }
KVX_GL_EXEC_PNAME1(Fogfv, 45, GLfloat)
KVX_GL_EXEC_PNAME1(Fogiv, 47, GLint)
KVX_GL_EXEC_PNAME2(Lightfv, 51, GLfloat)
KVX_GL_EXEC_PNAME2(Lightiv, 53, GLint)
KVX_GL_EXEC_PNAME1(LightModelfv, 55, GLfloat)
KVX_GL_EXEC_PNAME1(LightModeliv, 57, GLint)
KVX_GL_EXEC_PNAME2(Materialfv, 61, GLfloat)
KVX_GL_EXEC_PNAME2(Materialiv, 63, GLint)
KVX_GL_EXEC_PNAME2(TexParameterfv, 70, GLfloat)
KVX_GL_EXEC_PNAME2(TexParameteriv, 72, GLint)
KVX_GL_EXEC_PNAME2(TexEnvfv, 76, GLfloat)
KVX_GL_EXEC_PNAME2(TexEnviv, 78, GLint)
KVX_GL_EXEC_PNAME2(TexGendv, 80, GLdouble)
KVX_GL_EXEC_PNAME2(TexGenfv, 82, GLfloat)
KVX_GL_EXEC_PNAME2(TexGeniv, 84, GLint)
KVX_GL_EXEC_PNAME1(PointParameterfvEXT, 178, GLfloat)
#undef KVX_GL_EXEC_PNAME1
#undef KVX_GL_EXEC_PNAME2

#define KVX_GL_EXEC_PIXEL_MAP(Name, Op, T)                                                         \
    const GLubyte* __glExec##Name(const GLubyte* payload) {                                        \
        __glImm##Name(__glListRead<GLenum>(payload), __glListRead<GLint>(payload + 4),             \
                      reinterpret_cast<const T*>(payload + 8));                                    \
        return payload + __glListPayloadBytes(Op, payload);                                        \
    }
KVX_GL_EXEC_PIXEL_MAP(PixelMapfv, 131, GLfloat)
KVX_GL_EXEC_PIXEL_MAP(PixelMapuiv, 132, GLuint)
KVX_GL_EXEC_PIXEL_MAP(PixelMapusv, 133, GLushort)
#undef KVX_GL_EXEC_PIXEL_MAP

const GLubyte* __glExecPrioritizeTextures(const GLubyte* payload) {
    const GLsizei n = __glListRead<GLsizei>(payload);
    const auto* names = reinterpret_cast<const GLuint*>(payload + 4);
    // The priorities follow directly after the n names. With n = 3 the names fill bytes 4 to 15
    // and the priorities 16 to 27, which agrees with the size 4 + 8 * 3 = 28.
    __glImmPrioritizeTextures(n, names, reinterpret_cast<const GLclampf*>(names + n));
    return payload + __glListPayloadBytes(166, payload);
}

const GLubyte* __glExecError(const GLubyte* payload) {
    // The payload is an error code, raised each time the list runs.
    __glRecordError(Current(), __glListRead<GLenum>(payload));
    return payload + 4;
}

const GLubyte* __glExecNop(const GLubyte* payload) {
    return payload;
}

// The normal and texture coordinate a list gave last, each only when the list gave it.
const GLubyte* __glExecNormalTexCoord(const GLubyte* payload) {
    __GLContext* gc = Current();
    const GLuint gave = __glListRead<GLuint>(payload);
    // Written straight into the current state, without a command in between. A value the list did
    // not give must stay untouched, since its slot in the payload is not meant to be used.
    if ((gave & __GL_LIST_GAVE_NORMAL) != 0) {
        std::memcpy(gc->current.normal, payload + 4, 3 * sizeof(GLfloat));
    }
    if ((gave & __GL_LIST_GAVE_TEXCOORD) != 0) {
        std::memcpy(gc->current.texture, payload + 16, 4 * sizeof(GLfloat));
    }
    // The payload has one size whatever the mask says: the mask word, three floats and four
    // floats, 4 + 12 + 16 = 32 bytes.
    return payload + 32;
}

const GLubyte* __glExecJump(const GLubyte* payload) {
    // The payload is the address of the next op itself, so nothing is added to it.
    return __glListRead<const GLubyte*>(payload);
}

const GLubyte* __glExecEndOfList(const GLubyte*) {
    return nullptr;
}

// ---- the table ----------------------------------------------------------------------------------
namespace {

// One macro for each Kind in the op table, each giving the executor for that kind. Vec and Rect
// add the "v" of the command's pointer form; Ptr does not, as its command takes a pointer under
// its plain name; Own picks a function named after the op.
#define KVX_GL_EXEC_Args(Op, Name) &ExecArgs<Op, &__glImm##Name>
#define KVX_GL_EXEC_Vec(Op, Name) &ExecVec<Op, &__glImm##Name##v>
#define KVX_GL_EXEC_Rect(Op, Name) &ExecRect<Op, &__glImm##Name##v>
#define KVX_GL_EXEC_Ptr(Op, Name) &ExecVec<Op, &__glImm##Name>
#define KVX_GL_EXEC_Own(Op, Name) __glExec##Name
#define KVX_GL_EXEC_Data(Op, Name) &__glExecPayload<Op>
// Pastes Kind onto KVX_GL_EXEC_ to choose among the macros above, so a new kind in the op table
// needs a macro here as well.
#define KVX_GL_EXEC_ENTRY(Op, Name, Bytes, Kind, ...)                                              \
    {"__glExec" #Name, KVX_GL_EXEC_##Kind(Op, Name)},

// The generic vertex executors have no function of their own name here.
#define KVX_GL_VERTEX_EXEC_ALIAS(I, Name)                                                          \
    [[maybe_unused]] constexpr __GLListExecProc __glExec##Name = &__glExecVertexGeneric<I>;
// The number is the opcode less 29: Vertex3fNormal3f is op 34 and so index 5. A wrong index would
// read the payload with another op's layout.
KVX_GL_VERTEX_EXEC_ALIAS(0, Vertex2f)
KVX_GL_VERTEX_EXEC_ALIAS(1, Vertex2fNormal3f)
KVX_GL_VERTEX_EXEC_ALIAS(2, Vertex2fTexCoord4f)
KVX_GL_VERTEX_EXEC_ALIAS(3, Vertex2fNormal3fTexCoord4f)
KVX_GL_VERTEX_EXEC_ALIAS(4, Vertex3f)
KVX_GL_VERTEX_EXEC_ALIAS(5, Vertex3fNormal3f)
KVX_GL_VERTEX_EXEC_ALIAS(6, Vertex3fTexCoord4f)
KVX_GL_VERTEX_EXEC_ALIAS(7, Vertex3fNormal3fTexCoord4f)
KVX_GL_VERTEX_EXEC_ALIAS(8, Vertex4f)
KVX_GL_VERTEX_EXEC_ALIAS(9, Vertex4fNormal3f)
KVX_GL_VERTEX_EXEC_ALIAS(10, Vertex4fTexCoord4f)
KVX_GL_VERTEX_EXEC_ALIAS(11, Vertex4fNormal3fTexCoord4f)
#undef KVX_GL_VERTEX_EXEC_ALIAS

constexpr __GLFamilyTable<__GLListExecProc, __GL_LIST_OPS> kExecFamily = {
    {KVX_GL_LIST_OP_TABLE(KVX_GL_EXEC_ENTRY)}};

// Drops the names, leaving a plain array of procedures indexed by opcode. The loop stops one short
// of the array's end, so the extra last slot stays null.
constexpr std::array<__GLListExecProc, __GL_LIST_OPS + 1> MakeExecProcs() {
    std::array<__GLListExecProc, __GL_LIST_OPS + 1> procs{};
    for (std::size_t i = 0; i < __GL_LIST_OPS; ++i) {
        procs[i] = kExecFamily[i].proc;
    }
    return procs;
}

} // namespace

const __GLFamilyTable<__GLListExecProc, __GL_LIST_OPS> __glListExecFamily = kExecFamily;
KVX_GL_REGISTER_FAMILY(__glListExecFamily, "__glExec");
// constinit makes the compiler reject any change that would need this table to be filled at run
// time, so it is complete before any static constructor runs.
constinit const std::array<__GLListExecProc, __GL_LIST_OPS + 1> __glListExecProcs = MakeExecProcs();

// ---- sizes --------------------------------------------------------------------------------------
namespace {

// The header's size plus the values its pname calls for. A Lightfv op with a four-float pname
// takes 8 + 4 * 4 = 24 bytes; a pname with no values, or a negative count, leaves the header
// alone.
template <int Op> GLuint PnameBytes(const GLubyte* payload) {
    using P = __GLPnameOp<Op>;
    using L = typename __GLOpInfo<Op>::Layout;
    const GLenum pname = __glListRead<GLenum>(payload + L::kBytes - 4); // the header's last word
    const GLint n = P::Values(pname);
    return GLuint(L::kBytes + (n > 0 ? std::size_t(n) * sizeof(typename P::Type) : 0));
}

// The table's Bytes include the opcode word, which a payload size leaves out.
#define KVX_GL_FIXED_BYTES(Op, Name, Bytes, Kind, ...) GLuint(Bytes - 4),
constexpr GLuint kFixedBytes[__GL_LIST_OPS] = {KVX_GL_LIST_OP_TABLE(KVX_GL_FIXED_BYTES)};
#undef KVX_GL_FIXED_BYTES

} // namespace

// The one place where variable sizes are worked out. The executors of such ops step by it, so it
// must agree exactly with what was written into the list: a difference of one word would make the
// walk take data for an opcode.
GLuint __glListPayloadBytes(GLuint opcode, const GLubyte* payload) {
    switch (opcode) {
    case __GL_OP_CALL_LISTS: {
        // A negative result is an error code, for a bad type or count. Such an op has no names, so
        // it counts as its 8 header bytes and the walk can go on behind it.
        const std::int64_t names = __glCallListsDataSize(__glListRead<GLsizei>(payload),
                                                         __glListRead<GLenum>(payload + 4));
        return GLuint(8 + RoundWord(std::uint64_t(names > 0 ? names : 0)));
    }
    // PnameBytes needs the opcode at compile time, hence a case for each op.
    case 45:
        return PnameBytes<45>(payload);
    case 47:
        return PnameBytes<47>(payload);
    case 51:
        return PnameBytes<51>(payload);
    case 53:
        return PnameBytes<53>(payload);
    case 55:
        return PnameBytes<55>(payload);
    case 57:
        return PnameBytes<57>(payload);
    case 61:
        return PnameBytes<61>(payload);
    case 63:
        return PnameBytes<63>(payload);
    case 70:
        return PnameBytes<70>(payload);
    case 72:
        return PnameBytes<72>(payload);
    case 76:
        return PnameBytes<76>(payload);
    case 78:
        return PnameBytes<78>(payload);
    case 80:
        return PnameBytes<80>(payload);
    case 82:
        return PnameBytes<82>(payload);
    case 84:
        return PnameBytes<84>(payload);
    case 178:
        return PnameBytes<178>(payload);
    case 131:
    case 132:
        return 8 + 4 * GLuint(__glListRead<GLint>(payload + 4));
    case 133:
        // Shorts may end in the middle of a word: 5 entries are 10 bytes, stored as 12, 20 with
        // the header. The 4-byte entries of 131 and 132 need no rounding.
        return GLuint(8 + RoundWord(2 * std::uint64_t(__glListRead<GLint>(payload + 4))));
    case 166:
        return 4 + 8 * GLuint(__glListRead<GLsizei>(payload));
    case 4:
    case 66:
    case 73:
    case 74:
    case 106:
    case 107:
    case 108:
    case 109:
    case 136:
    case 156:
    case 157:
    case 158:
    case 159:
    case 160:
    case 175:
    case 176:
        return __glListDataPayloadBytes(opcode, payload);
    default:
        // The range check keeps an unknown opcode from reading past the table; its size is given
        // as 0.
        return opcode < __GL_LIST_OPS ? kFixedBytes[opcode] : 0;
    }
}

GLuint __glListOpPayloadBytes(const GLubyte* op) {
    // Here op points at the opcode word, and the result does not count that word: the next op in
    // sequence is at op + 4 + result.
    return __glListPayloadBytes(__glListRead<GLuint>(op), op + 4);
}

const char* __glListOpName(GLuint op) {
    // The executor's name without "__glExec".
    return op < __GL_LIST_OPS ? kExecFamily[op].name + 8 : "?";
}

// ---- the walk -----------------------------------------------------------------------------------
void __glExecuteDisplayList(__GLContext* gc, GLuint name) {
    __GLDisplayList* list = __glLookupDisplayList(gc, name);
    // A reference into the context, so lists called from within this one count on the same depth.
    GLint& depth = gc->listCompile.nestingDepth;
    // The increment happens before either test, so the early return has to undo it just as the
    // normal end does. Otherwise each missing list would use up one level for the rest of the
    // outermost call.
    if (++depth > kMaxNesting || list == nullptr) {
        --depth; // too deep, or no such list: nothing, and no error
        return;
    }
    // The first op lies directly behind the block's header.
    const GLubyte* op = reinterpret_cast<const GLubyte*>(list->firstBlock + 1);
    while (op != nullptr) {
        const GLuint code = __glListRead<GLuint>(op);
        // Unsigned, so one comparison checks both ends of the range: op 34 gives 5, while op 20
        // wraps to 4294967287 and fails the test.
        const GLuint vertexOp = code - GLuint(__GL_LIST_FIRST_VERTEX_OP);
        // The vertex executor is fetched anew for each op, so when an earlier op of the list makes
        // the context choose others, the following vertices already use them.
        const __GLListExecProc proc = vertexOp < GLuint(__GL_LIST_VERTEX_OPS)
                                          ? gc->listVertexExecProcs[vertexOp]
                                          : __glListExecProcs[code];
        op = proc(op + 4);
    }
    --depth;
}

// The bytes n names occupy, or the negated GL error code, so callers must test the sign before
// using the result as a size. The count is checked before the type. 64 bits are needed: 2^30
// GL_INT names are 4294967296 bytes.
std::int64_t __glCallListsDataSize(GLsizei n, GLenum type) {
    if (n < 0) {
        return -std::int64_t(GL_INVALID_VALUE);
    }
    switch (type) {
    case GL_BYTE:
    case GL_UNSIGNED_BYTE:
        return n;
    case GL_SHORT:
    case GL_UNSIGNED_SHORT:
    case GL_2_BYTES:
        return 2 * std::int64_t(n);
    case GL_3_BYTES:
        return 3 * std::int64_t(n);
    case GL_INT:
    case GL_UNSIGNED_INT:
    case GL_FLOAT:
    case GL_4_BYTES:
        return 4 * std::int64_t(n);
    default:
        return -std::int64_t(GL_INVALID_ENUM);
    }
}

namespace {

// The name of entry i of a glCallLists array, or FALSE for a float that names no list.
template <GLenum Type> bool NameAt(const GLubyte* p, GLsizei i, GLuint base, GLuint* name) {
    // Signed entries are sign-extended and then added modulo 2^32, so they can count down from the
    // base: the byte -1 with base 10 gives 9. GL_INT and GL_UNSIGNED_INT share a branch because
    // that sum is the same for both.
    if constexpr (Type == GL_BYTE) {
        *name = GLuint(GLint(GLbyte(p[i]))) + base;
    } else if constexpr (Type == GL_UNSIGNED_BYTE) {
        *name = GLuint(p[i]) + base;
    } else if constexpr (Type == GL_SHORT) {
        *name = GLuint(GLint(__glListRead<GLshort>(p + 2 * i))) + base;
    } else if constexpr (Type == GL_UNSIGNED_SHORT) {
        *name = GLuint(__glListRead<GLushort>(p + 2 * i)) + base;
    } else if constexpr (Type == GL_INT || Type == GL_UNSIGNED_INT) {
        *name = __glListRead<GLuint>(p + 4 * i) + base;
    } else if constexpr (Type == GL_FLOAT) {
        // The base is added as a float, before the fraction is cut off: 2.7 with base 3 gives 5.7
        // and so list 5.
        const GLfloat value = __glListRead<GLfloat>(p + 4 * i) + GLfloat(base);
        // A NaN or a value beyond the 32-bit range names no list.
        if (!(value > -2147483649.0f && value < 4294967296.0f)) {
            // Only this entry is skipped: CallEach goes on with the next one and no error is
            // recorded.
            return false;
        }
        *name = GLuint(std::int64_t(value));
    } else if constexpr (Type == GL_2_BYTES) {
        // The first byte is the most significant, whatever the machine's byte order: 1, 2 gives
        // 258. The three- and four-byte forms follow the same rule.
        const GLubyte* b = p + 2 * i;
        *name = (GLuint(b[0]) << 8) + b[1] + base;
    } else if constexpr (Type == GL_3_BYTES) {
        const GLubyte* b = p + 3 * i;
        *name = (GLuint(b[0]) << 16) + (GLuint(b[1]) << 8) + b[2] + base;
    } else {
        const GLubyte* b = p + 4 * i;
        *name = (GLuint(b[0]) << 24) + (GLuint(b[1]) << 16) + (GLuint(b[2]) << 8) + b[3] + base;
    }
    return true;
}

template <GLenum Type> void CallEach(__GLContext* gc, GLsizei n, const GLubyte* p) {
    const GLuint base = gc->listBase; // read once: a called list's glListBase leaves the rest
    for (GLsizei i = 0; i < n; ++i) {
        GLuint name;
        if (NameAt<Type>(p, i, base, &name)) {
            __glExecuteDisplayList(gc, name);
        }
    }
}

} // namespace

// Turns the run-time type into a template argument once, so the loop over the names has no switch
// in it. The nesting depth is not reset here, since a glCallLists op inside a list comes this way
// too and must count below its caller.
void __glCallListsByType(__GLContext* gc, GLsizei n, GLenum type, const GLvoid* lists) {
    const auto* p = static_cast<const GLubyte*>(lists);
    switch (type) {
    case GL_BYTE:
        CallEach<GL_BYTE>(gc, n, p);
        break;
    case GL_UNSIGNED_BYTE:
        CallEach<GL_UNSIGNED_BYTE>(gc, n, p);
        break;
    case GL_SHORT:
        CallEach<GL_SHORT>(gc, n, p);
        break;
    case GL_UNSIGNED_SHORT:
        CallEach<GL_UNSIGNED_SHORT>(gc, n, p);
        break;
    case GL_INT:
        CallEach<GL_INT>(gc, n, p);
        break;
    case GL_UNSIGNED_INT:
        CallEach<GL_UNSIGNED_INT>(gc, n, p);
        break;
    case GL_FLOAT:
        CallEach<GL_FLOAT>(gc, n, p);
        break;
    case GL_2_BYTES:
        CallEach<GL_2_BYTES>(gc, n, p);
        break;
    case GL_3_BYTES:
        CallEach<GL_3_BYTES>(gc, n, p);
        break;
    case GL_4_BYTES:
        CallEach<GL_4_BYTES>(gc, n, p);
        break;
    default:
        // Also reached from a replayed op with a bad type, whose error is thus raised when the
        // list runs.
        __glRecordError(gc, GL_INVALID_ENUM);
        break;
    }
}

// ---- the commands -------------------------------------------------------------------------------
void __glImmCallList(GLuint name) {
    __GLContext* gc = Current();
    // A call from the application starts a new outermost level. Calls from inside a list go
    // through __glExecCallList, which leaves the depth alone.
    gc->listCompile.nestingDepth = 0;
    __glExecuteDisplayList(gc, name);
}

void __glImmCallLists(GLsizei n, GLenum type, const GLvoid* lists) {
    __GLContext* gc = Current();
    if (n < 0) {
        __glRecordError(gc, GL_INVALID_VALUE);
        return;
    }
    if (n == 0) {
        return;
    }
    // Reset once for the whole array: each list returns the depth to what it was, so every entry
    // starts from level 0.
    gc->listCompile.nestingDepth = 0;
    __glCallListsByType(gc, n, type, lists);
}

void __glImmListBase(GLuint base) {
    __GLContext* gc = __glContextOutsideBeginEnd();
    // A null context means the command may not run here, and the base stays as it was.
    if (gc != nullptr) {
        gc->listBase = base;
    }
}

void __glInitDisplayListState(__GLContext* gc) {
    gc->listBase = 0;
    gc->listNamespace = nullptr;
    gc->compilingList = nullptr;
    // nestingDepth needs no value here, since both call commands zero it before they start a walk.
    gc->listCompile.writePointer = nullptr;
    // The generic vertex executors until the context's first validation picks its own.
    for (int op = 0; op < __GL_LIST_VERTEX_OPS; ++op) {
        // The walk calls these slots without a null check, so each must hold a procedure before
        // any list can run.
        gc->listVertexExecProcs[op] = __glExecVertexProcs[std::size_t(op)].proc;
    }
}
