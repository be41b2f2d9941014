// The executors of the vertex ops 29-40. The generic ones (the software path's) set the op's
// normal and texture coordinate and call the execute-time glVertex. The hardware ones build the
// vertex themselves with the very bodies of the hardware vertex procedures (vertex/hwvertex.h),
// so a replayed vertex is the record its immediate twin writes, with the op's normal and texture
// coordinate in place of the current ones (which the op leaves alone: the list's closing op sets
// them). Their families:
//
// - the state variants __glHwExec<op><state>, one per op and lighting/fog/texturing state;
// - the Clip executors, one per op, used while a user or scissor plane is enabled;
// - the one-light executors of ops 34 and 36: lighting (and eye-linear generation) in line;
// - the whole-block procedures of a Begin op's uniform run of ops 33, 34 or 36: every record is
//   what the per-op twin writes, in one loop, with the count added at the end and one batch-full
//   step after it (the run fits the batch: at most the threshold, into a batch the Begin has just
//   emptied; a run of exactly the threshold is flushed there, as the twin's last op would).
//
// Two rules every hardware executor keeps:
// - a vertex op with no primitive open (no glBegin yet, a rejected one, or past glEnd) is stepped
//   over: it writes no record and draws nothing;
// - an executor that writes s and t writes q, the op's q or else the current one; an op's q other
//   than 1 marks the primitive projective, as the client's glTexCoord4 entry does.
#include "dlist/listops.h"
#include "vertex/hwvertex.h"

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

// One vertex op as read from the list: op index I = opcode - 29 gives the coordinates (2, 3 or
// 4), a normal (odd I) and a texture coordinate (I & 2). The normal and texture coordinate the
// op does not carry are the current ones.
template <int I> struct VertexOp {
    static constexpr int kCoords = 2 + I / 4;
    static constexpr bool kNormal = (I & 1) != 0;
    static constexpr bool kTexture = (I & 2) != 0;
    static constexpr GLuint kBytes = __glListVertexOpBytes(I);

    GLfloat x, y, z, w;
    GLfloat normal[3];
    GLfloat texture[4];

    explicit VertexOp(const GLubyte* payload) {
        GLfloat p[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        std::memcpy(p, payload, 4 * kCoords);
        x = p[0];
        y = p[1];
        z = p[2];
        w = p[3];
        const GLubyte* at = payload + 4 * kCoords;
        if constexpr (kNormal) {
            std::memcpy(normal, at, sizeof(normal));
            at += sizeof(normal);
        }
        if constexpr (kTexture) {
            std::memcpy(texture, at, sizeof(texture));
        }
    }
    const GLfloat* Normal(const __GLContext* gc) const {
        return kNormal ? normal : gc->current.normal;
    }
    const GLfloat* Texture(const __GLContext* gc) const {
        return kTexture ? texture : gc->current.texture;
    }
    // The op's q reaches the record: other than 1, the primitive is projective.
    void MarkProjective(__GLContext* gc) const {
        if constexpr (kTexture) {
            if (texture[3] != 1.0f) {
                gc->projectiveTexCoord = GL_TRUE;
            }
        }
    }
};

static_assert(VertexOp<0>::kBytes == 8 && VertexOp<4>::kBytes == 12 && VertexOp<7>::kBytes == 40 &&
              VertexOp<11>::kBytes == 44);

template <GLuint kState, int I> const GLubyte* ExecState(const GLubyte* payload) {
    __GLContext* gc = __glGetCurrentContext();
    if (__glInBeginEnd(gc)) {
        const VertexOp<I> op(payload);
        if constexpr ((kState & __GL_HW_STATE_TEX) != 0) {
            op.MarkProjective(gc);
        }
        __glHwVertexBody<kState, VertexOp<I>::kCoords>(gc, op.x, op.y, op.z, op.w, op.Normal(gc),
                                                       op.Texture(gc));
    }
    return payload + VertexOp<I>::kBytes;
}

template <int I> const GLubyte* ExecClip(const GLubyte* payload) {
    __GLContext* gc = __glGetCurrentContext();
    if (__glInBeginEnd(gc)) {
        const VertexOp<I> op(payload);
        if (gc->enables.texture1D || gc->enables.texture2D) {
            op.MarkProjective(gc);
        }
        __glHwVertexClipBody<VertexOp<I>::kCoords>(gc, op.x, op.y, op.z, op.w, op.Normal(gc),
                                                   op.Texture(gc));
    }
    return payload + VertexOp<I>::kBytes;
}

// Family 0 generic, 1 Clip, 2 + state the state variants.
template <int Family, int Op> constexpr __GLListExecProc ExecOf() {
    if constexpr (Family == 0) {
        return &__glExecVertexGeneric<Op>;
    } else if constexpr (Family == 1) {
        return &ExecClip<Op>;
    } else {
        return &ExecState<GLuint(Family - 2), Op>;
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

// Op indexes of the ops with a one-light executor and a block run.
constexpr int kVertex3f = 33 - __GL_LIST_FIRST_VERTEX_OP;
constexpr int kVertex3fNormal3f = 34 - __GL_LIST_FIRST_VERTEX_OP;
constexpr int kVertex3fNormal3fTexCoord4f = 36 - __GL_LIST_FIRST_VERTEX_OP;

// The one-light executor of op index I.
template <int I, bool kTwoSided, __GLOneLightTexture kTexture>
const GLubyte* ExecOneLight(const GLubyte* payload) {
    __GLContext* gc = __glGetCurrentContext();
    if (__glInBeginEnd(gc)) {
        const VertexOp<I> op(payload);
        if constexpr (kTexture == __GLOneLightTexture::Given) {
            op.MarkProjective(gc);
        }
        __glHwVertexOneLightBody<kTwoSided, kTexture>(gc, op.x, op.y, op.z, op.Normal(gc),
                                                      op.Texture(gc));
    }
    return payload + VertexOp<I>::kBytes;
}

// A whole run: record i at the batch's count + i written as the per-op executor `Record` would,
// the count added once. The Begin op hands a run here only into a batch it has just opened and
// only when the run fits it.
template <int I, typename Record>
GLuint RunBlock(const GLubyte* firstOp, GLuint count, Record record) {
    constexpr GLuint kStride = 4 + VertexOp<I>::kBytes;
    __GLContext* gc = __glGetCurrentContext();
    __GLVertex* v = &gc->vertices[gc->vertexCount];
    const GLubyte* at = firstOp + 4;
    for (GLuint i = 0; i < count; ++i, ++v, at += kStride) {
        record(gc, v, VertexOp<I>(at));
    }
    gc->vertexCount += GLint(count);
    // A run of exactly the threshold meets the batch-full step as its last per-op vertex would,
    // so a called list's stream is the immediate commands' one packet for packet.
    __glHwBatchFullStep(gc);
    return count * kStride;
}

template <bool kTwoSided, __GLOneLightTexture kTexture, int I>
GLuint RunOneLightBlock(const GLubyte* firstOp, GLuint count) {
    return RunBlock<I>(firstOp, count, [](__GLContext* gc, __GLVertex* v, const VertexOp<I>& op) {
        if constexpr (kTexture == __GLOneLightTexture::Given) {
            op.MarkProjective(gc);
        }
        __glHwVertexOneLightRecord<kTwoSided, kTexture>(gc, v, op.x, op.y, op.z, op.Normal(gc),
                                                        op.Texture(gc));
    });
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

// ---- the one-light executors
// ---------------------------------------------------------------------
using enum __GLOneLightTexture;

const GLubyte* __glHwExecVertex3fNormal3fLitOneLight(const GLubyte* payload) {
    return ExecOneLight<kVertex3fNormal3f, false, None>(payload);
}
const GLubyte* __glHwExecVertex3fNormal3fLitOneLightTwoSide(const GLubyte* payload) {
    return ExecOneLight<kVertex3fNormal3f, true, None>(payload);
}
const GLubyte* __glHwExecVertex3fNormal3fLitTexGenEyeOneLight(const GLubyte* payload) {
    return ExecOneLight<kVertex3fNormal3f, false, EyeLinear>(payload);
}
const GLubyte* __glHwExecVertex3fNormal3fLitTexGenEyeOneLightTwoSide(const GLubyte* payload) {
    return ExecOneLight<kVertex3fNormal3f, true, EyeLinear>(payload);
}
const GLubyte* __glHwExecVertex3fNormal3fLitTexOneLight(const GLubyte* payload) {
    return ExecOneLight<kVertex3fNormal3f, false, Given>(payload);
}
const GLubyte* __glHwExecVertex3fNormal3fLitTexOneLightTwoSide(const GLubyte* payload) {
    return ExecOneLight<kVertex3fNormal3f, true, Given>(payload);
}
const GLubyte* __glHwExecVertex3fNormal3fTexCoord4fLitTexOneLight(const GLubyte* payload) {
    return ExecOneLight<kVertex3fNormal3fTexCoord4f, false, Given>(payload);
}
const GLubyte* __glHwExecVertex3fNormal3fTexCoord4fLitTexOneLightTwoSide(const GLubyte* payload) {
    return ExecOneLight<kVertex3fNormal3fTexCoord4f, true, Given>(payload);
}

// ---- the whole-block procedures
// ------------------------------------------------------------------ Twins: __glHwExecVertex3f and
// the one-light executors of the same name.
GLuint __glHwExecBlockVertex3f(const GLubyte* firstOp, GLuint count) {
    return RunBlock<kVertex3f>(
        firstOp, count, [](__GLContext* gc, __GLVertex* v, const VertexOp<kVertex3f>& op) {
            __glHwVertexRecord<0, 3>(gc, v, op.x, op.y, op.z, 1.0f, nullptr, nullptr);
        });
}
GLuint __glHwExecBlockVertex3fNormal3fLitOneLight(const GLubyte* firstOp, GLuint count) {
    return RunOneLightBlock<false, None, kVertex3fNormal3f>(firstOp, count);
}
GLuint __glHwExecBlockVertex3fNormal3fLitOneLightTwoSide(const GLubyte* firstOp, GLuint count) {
    return RunOneLightBlock<true, None, kVertex3fNormal3f>(firstOp, count);
}
GLuint __glHwExecBlockVertex3fNormal3fLitTexGenEyeOneLight(const GLubyte* firstOp, GLuint count) {
    return RunOneLightBlock<false, EyeLinear, kVertex3fNormal3f>(firstOp, count);
}
GLuint __glHwExecBlockVertex3fNormal3fLitTexGenEyeOneLightTwoSide(const GLubyte* firstOp,
                                                                  GLuint count) {
    return RunOneLightBlock<true, EyeLinear, kVertex3fNormal3f>(firstOp, count);
}
GLuint __glHwExecBlockVertex3fNormal3fTexCoord4fLitTexOneLight(const GLubyte* firstOp,
                                                               GLuint count) {
    return RunOneLightBlock<false, Given, kVertex3fNormal3fTexCoord4f>(firstOp, count);
}
GLuint __glHwExecBlockVertex3fNormal3fTexCoord4fLitTexOneLightTwoSide(const GLubyte* firstOp,
                                                                      GLuint count) {
    return RunOneLightBlock<true, Given, kVertex3fNormal3fTexCoord4f>(firstOp, count);
}
