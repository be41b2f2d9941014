// The list compiler: glNewList and glEndList, and the compile procedure of every slot of the
// procedure table, which glNewList makes the active table. A compile procedure first runs the
// command when the list is compiled with GL_COMPILE_AND_EXECUTE, then checks what the op needs
// (a failure becomes op 169, reported each time the list runs) and appends the op.
//
// The procedures are made from the op table (optable.h) by the slot rule: slots 0-4 write ops
// 0-4, the glColor forms op 5, the glEdgeFlag forms 6, glEnd 7, the glIndex, glRasterPos and
// glRect forms 8-28 two slots per op, the glVertex slots 29-40, slots 127-199 op slot - 86, the
// glEvalCoord forms 114-117, slots 208-258 op slot - 90 and the four extensions 175-178. A slot
// whose op stores the command's arguments as given (or the vector a v form points at) needs no
// code of its own; the others are below. glNormal and glTexCoord write no op: vertex ops carry
// the values given last.
#include <string_view>

#include "dlist/listops.h"
#include "dlist/payload.h"
#include "glstate/glstate.h"
#include "spine/spine.h"

namespace {

// ---- the slot rule ------------------------------------------------------------------------------
inline constexpr int kNormalSlots = -1;
inline constexpr int kTexCoordSlots = -2;
inline constexpr int kVertexSlots = -3;

constexpr int SlotOp(int slot) {
    if (slot <= 4) {
        return slot;
    }
    if (slot <= 36) {
        return 5;
    }
    if (slot <= 38) {
        return 6;
    }
    if (slot == 39) {
        return 7;
    }
    if (slot <= 49) {
        return 8 + (slot - 40) / 2;
    }
    if (slot <= 59) {
        return kNormalSlots;
    }
    if (slot <= 83) {
        return 13 + (slot - 60) / 2;
    }
    if (slot <= 91) {
        return 25 + (slot - 84) / 2;
    }
    if (slot <= 123) {
        return kTexCoordSlots;
    }
    if (slot <= 126) {
        return kVertexSlots;
    }
    if (slot <= 199) {
        return slot - 86;
    }
    if (slot <= 207) {
        return 114 + (slot - 200) / 2;
    }
    if (slot <= 258) {
        return slot - 90;
    }
    return 175 + (slot - 259);
}

constexpr int SlotIndex(std::string_view name) {
    for (int i = 0; i < __GL_PROC_TABLE_SLOTS; ++i) {
        if (name == __glProcTableNames[std::size_t(i)]) {
            return i;
        }
    }
    return -1;
}

// The op names of the table, by opcode.
#define KVX_GL_OP_NAME(Op, Name, Bytes, Kind, ...) #Name,
constexpr std::array<std::string_view, __GL_LIST_OPS> kOpNames = {
    KVX_GL_LIST_OP_TABLE(KVX_GL_OP_NAME)};
#undef KVX_GL_OP_NAME

// A slot whose op stores its arguments: the op is named as the command, or as its scalar form.
constexpr bool SlotNamesItsOp(int slot) {
    const int op = SlotOp(slot);
    const std::string_view slotName = __glProcTableNames[std::size_t(slot)];
    const std::string_view opName = kOpNames[std::size_t(op)];
    return slotName == opName ||
           (slotName.size() == opName.size() + 1 && slotName.substr(0, opName.size()) == opName &&
            slotName.back() == 'v');
}

// ---- the append protocol ------------------------------------------------------------------------
bool IsRunOp(GLuint op) {
    return op == __GL_OP_BEGIN || op == __GL_OP_COLOR || op == __GL_OP_END ||
           (op >= GLuint(__GL_LIST_FIRST_VERTEX_OP) &&
            op < GLuint(__GL_LIST_FIRST_VERTEX_OP + __GL_LIST_VERTEX_OPS));
}

// Where op `op` of `bytes` bytes (opcode included) is to be written: room claimed for an op
// longer than the reserve, the alignment op written before a payload of doubles, and an open
// Begin/End run told that something other than its vertices came. NULL when the list ended for
// lack of memory.
GLubyte* OpenOp(__GLContext* gc, GLuint op, std::uint64_t bytes) {
    __GLListCompileState& cs = gc->listCompile;
    const bool aligned = __glListOpAligned(int(op));
    if (bytes + (aligned ? 4 : 0) > __GL_LIST_OP_RESERVE) {
        if (!__glEnsureSpaceInList(gc, bytes + 4)) {
            return nullptr;
        }
    }
    if (cs.beginOpen && !IsRunOp(op)) {
        cs.formatCode = 0;
    }
    if (aligned && (reinterpret_cast<std::uintptr_t>(cs.writePointer) & 7) == 0) {
        __glListWrite<GLuint>(cs.writePointer, __GL_OP_NOP);
        __glTakeSpaceInList(gc, 4);
    }
    __glListWrite<GLuint>(cs.writePointer, op);
    return cs.writePointer;
}

// The op written at OpenOp's address becomes part of the list, and room for the next is made.
void CloseOp(__GLContext* gc, std::uint64_t bytes) {
    __glTakeSpaceInList(gc, GLuint(bytes));
    __glEnsureSpaceInList(gc, __GL_LIST_OP_RESERVE);
}

bool CompileAndExecute(const __GLContext* gc) {
    return gc->listMode == GL_COMPILE_AND_EXECUTE;
}

// ---- storing fields -----------------------------------------------------------------------------
template <int Op, typename... A> void StoreArgs(GLubyte* payload, A... args) {
    using L = typename __GLOpInfo<Op>::Layout;
    static_assert(sizeof...(A) == L::kCount);
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        (__glListWrite<__GLOpField<Op, I>>(payload + L::kOffsets[I], __GLOpField<Op, I>(args)),
         ...);
    }
    (std::make_index_sequence<L::kCount>());
}

// Fields first .. first + count - 1 from v[0 ..].
template <int Op, std::size_t First, std::size_t Count, typename T>
void StoreVector(GLubyte* payload, const T* v) {
    using L = typename __GLOpInfo<Op>::Layout;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        (__glListWrite<__GLOpField<Op, First + I>>(payload + L::kOffsets[First + I],
                                                   __GLOpField<Op, First + I>(v[I])),
         ...);
    }
    (std::make_index_sequence<Count>());
}

// The op of a slot that stores its arguments, its vector, or the two corners of a glRect*v.
template <int Op, typename... A> void AppendFields(__GLContext* gc, A... args) {
    using Info = __GLOpInfo<Op>;
    using L = typename Info::Layout;
    GLubyte* at = OpenOp(gc, Op, Info::kBytes);
    if (at == nullptr) {
        return;
    }
    constexpr bool kAllValues = (!std::is_pointer_v<A> && ...);
    if constexpr (kAllValues) {
        StoreArgs<Op>(at + 4, args...);
    } else if constexpr (sizeof...(A) == 1) {
        StoreVector<Op, 0, L::kCount>(at + 4, args...);
    } else {
        static_assert(sizeof...(A) == 2 && L::kCount == 4, "a glRect*v form");
        const auto corners = std::make_tuple(args...);
        StoreVector<Op, 0, 2>(at + 4, std::get<0>(corners));
        StoreVector<Op, 2, 2>(at + 4, std::get<1>(corners));
    }
    CloseOp(gc, Info::kBytes);
}

std::uint64_t RoundWord(std::uint64_t bytes) {
    return (bytes + 3) / 4 * 4;
}

// ---- the slots with code of their own -----------------------------------------------------------
void CompileCallLists(__GLContext* gc, GLsizei n, GLenum type, const GLvoid* lists) {
    const std::int64_t size = __glCallListsDataSize(n, type);
    if (size < 0) {
        __glRecordListError(gc, GLenum(-size));
        return;
    }
    const std::uint64_t bytes = 12 + RoundWord(std::uint64_t(size));
    GLubyte* at = OpenOp(gc, __GL_OP_CALL_LISTS, bytes);
    if (at == nullptr) {
        return;
    }
    __glListWrite<GLint>(at + 4, n);
    __glListWrite<GLenum>(at + 8, type);
    if (size > 0) {
        std::memcpy(at + 12, lists, std::size_t(size));
    }
    CloseOp(gc, bytes);
}

void CompileBegin(__GLContext* gc, GLenum mode) {
    __GLListCompileState& cs = gc->listCompile;
    cs.colorGiven = GL_FALSE;
    cs.vertexCount = 0;
    cs.formatCode = 4;
    if (CompileAndExecute(gc)) {
        gc->execProcs->Begin(mode);
    }
    GLubyte* at = OpenOp(gc, __GL_OP_BEGIN, 20);
    if (at == nullptr) {
        return;
    }
    StoreArgs<3>(at + 4, mode, 0u, 0u, 0u);
    cs.beginOpen = GL_TRUE;
    cs.countField = reinterpret_cast<GLuint*>(at + 8);
    CloseOp(gc, 20); // a block chained here leaves the run format 0
}

void CompileEnd(__GLContext* gc) {
    __GLListCompileState& cs = gc->listCompile;
    if (CompileAndExecute(gc)) {
        gc->execProcs->End();
    }
    if (cs.beginOpen) {
        if (cs.formatCode != 0) {
            cs.formatCode =
                !cs.normalGiven ? (!cs.texCoordGiven ? 1 : 0) : (!cs.texCoordGiven ? 2 : 3);
        }
        GLuint* fields = cs.countField; // count, flag, format of the open Begin op
        fields[0] = cs.vertexCount;
        fields[1] = cs.colorGiven ? 1 : 0;
        fields[2] = GLuint(cs.formatCode);
        cs.geometrySinceListTexture = GL_TRUE;
        cs.beginOpen = GL_FALSE;
    }
    AppendFields<7>(gc);
}

template <int N, typename T> void CompileColor(__GLContext* gc, const T* v) {
    GLfloat c[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    for (int i = 0; i < N; ++i) {
        c[i] = __glComponentToFloat(v[i]);
    }
    gc->listCompile.colorGiven = GL_TRUE;
    AppendFields<5>(gc, c);
}

// A normal or texture coordinate given for the first time after a vertex of the open run: the
// run's vertex ops differ in layout.
void NoteFirstGiven(__GLListCompileState& cs, GLboolean& given) {
    if (!given && cs.beginOpen && cs.vertexCount > 0) {
        cs.formatCode = 0;
    }
    given = GL_TRUE;
}

template <typename T> void CompileNormal(__GLContext* gc, const T* v) {
    __GLListCompileState& cs = gc->listCompile;
    for (int i = 0; i < 3; ++i) {
        cs.pendingNormal[i] = __glComponentToFloat(v[i]);
    }
    NoteFirstGiven(cs, cs.normalGiven);
}

template <int N, typename T> void CompileTexCoord(__GLContext* gc, const T* v) {
    __GLListCompileState& cs = gc->listCompile;
    GLfloat tex[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    for (int i = 0; i < N; ++i) {
        tex[i] = static_cast<GLfloat>(v[i]);
    }
    std::memcpy(cs.pendingTexCoord, tex, sizeof(tex));
    NoteFirstGiven(cs, cs.texCoordGiven);
}

template <int N> void CompileVertex(__GLContext* gc, const GLfloat* position) {
    __GLListCompileState& cs = gc->listCompile;
    ++cs.vertexCount;
    if constexpr (N != 3) {
        cs.formatCode = 0; // the block executors take three-coordinate vertices only
    }
    const GLuint op = GLuint(__GL_LIST_FIRST_VERTEX_OP + 4 * (N - 2)) + (cs.normalGiven ? 1 : 0) +
                      (cs.texCoordGiven ? 2 : 0);
    const GLuint bytes = 4 + __glListVertexOpBytes(int(op) - __GL_LIST_FIRST_VERTEX_OP);
    GLubyte* at = OpenOp(gc, op, bytes);
    if (at == nullptr) {
        return;
    }
    GLubyte* p = at + 4;
    std::memcpy(p, position, N * sizeof(GLfloat));
    p += N * sizeof(GLfloat);
    if (cs.normalGiven) {
        std::memcpy(p, cs.pendingNormal, 3 * sizeof(GLfloat));
        p += 3 * sizeof(GLfloat);
    }
    if (cs.texCoordGiven) {
        std::memcpy(p, cs.pendingTexCoord, 4 * sizeof(GLfloat));
    }
    CloseOp(gc, bytes);
}

// The pname-sized ops: the header (the arguments before the values) then as many values as the
// pname takes; an unknown pname compiles GL_INVALID_ENUM.
template <int Op, typename... A> void CompilePname(__GLContext* gc, A... args) {
    using P = __GLPnameOp<Op>;
    using L = typename __GLOpInfo<Op>::Layout;
    const auto all = std::make_tuple(args...);
    constexpr std::size_t kHeader = sizeof...(A) - 1;
    const GLenum pname = std::get<kHeader - 1>(all);
    const auto* values = std::get<kHeader>(all);
    const GLint n = P::Values(pname);
    if (n < 0) {
        __glRecordListError(gc, GLenum(-n));
        return;
    }
    const std::uint64_t bytes = 4 + L::kBytes + std::uint64_t(n) * sizeof(typename P::Type);
    GLubyte* at = OpenOp(gc, Op, bytes);
    if (at == nullptr) {
        return;
    }
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        StoreArgs<Op>(at + 4, std::get<I>(all)...);
    }
    (std::make_index_sequence<kHeader>());
    for (GLint i = 0; i < n; ++i) {
        __glListWrite(at + 4 + L::kBytes + std::size_t(i) * sizeof(typename P::Type),
                      static_cast<typename P::Type>(values[i]));
    }
    CloseOp(gc, bytes);
}

template <int Op, typename T>
void CompilePixelMap(__GLContext* gc, GLenum map, GLint mapsize, const T* values) {
    if (mapsize < 0) {
        __glRecordListError(gc, GL_INVALID_VALUE);
        return;
    }
    const std::uint64_t bytes = 12 + RoundWord(std::uint64_t(mapsize) * sizeof(T));
    GLubyte* at = OpenOp(gc, Op, bytes);
    if (at == nullptr) {
        return;
    }
    StoreArgs<Op>(at + 4, map, mapsize);
    if (mapsize > 0) {
        std::memcpy(at + 12, values, std::size_t(mapsize) * sizeof(T));
    }
    CloseOp(gc, bytes);
}

void CompilePrioritizeTextures(__GLContext* gc, GLsizei n, const GLuint* textures,
                               const GLclampf* priorities) {
    if (n < 0) {
        __glRecordListError(gc, GL_INVALID_VALUE);
        return;
    }
    const std::uint64_t bytes = 8 + 8 * std::uint64_t(n);
    GLubyte* at = OpenOp(gc, 166, bytes);
    if (at == nullptr) {
        return;
    }
    __glListWrite<GLsizei>(at + 4, n);
    if (n > 0) {
        std::memcpy(at + 8, textures, std::size_t(n) * sizeof(GLuint));
        std::memcpy(at + 8 + std::size_t(n) * sizeof(GLuint), priorities,
                    std::size_t(n) * sizeof(GLclampf));
    }
    CloseOp(gc, bytes);
}

#define KVX_GL_OP_KIND(Op, Name, Bytes, Kind, ...) __GLOpKind::Kind,
constexpr std::array<__GLOpKind, __GL_LIST_OPS> kOpKinds = {KVX_GL_LIST_OP_TABLE(KVX_GL_OP_KIND)};
#undef KVX_GL_OP_KIND

// The ops that copy client memory have their compile procedures in payload.cpp.
constexpr bool IsData(int op) {
    return op >= 0 && kOpKinds[std::size_t(op)] == __GLOpKind::Data;
}

// ---- the compile procedure of a slot ------------------------------------------------------------
template <int Slot, auto Imm> struct Compile;

template <int Slot, typename... A, void (*Imm)(A...)> struct Compile<Slot, Imm> {
    static void Call(A... args) {
        __GLContext* gc = __glGetCurrentContext();
        constexpr int kOp = SlotOp(Slot);
        if constexpr (kOp == 3) {
            CompileBegin(gc, args...);
        } else if constexpr (kOp == 7) {
            CompileEnd(gc);
        } else if constexpr (kOp == kVertexSlots) {
            if (CompileAndExecute(gc)) {
                (gc->execProcs->*VertexSlot())(args...);
            }
            const GLfloat position[] = {args...};
            CompileVertex<sizeof...(A)>(gc, position);
        } else if constexpr (IsData(kOp)) {
            __glCompilePayload(__GLSlot<Slot>{}, args...);
        } else {
            if (CompileAndExecute(gc)) {
                Imm(args...);
            }
            Append(gc, args...);
        }
    }

    static constexpr auto VertexSlot() {
        if constexpr (Slot == 124) {
            return &__GLProcTable::Vertex2f;
        } else if constexpr (Slot == 125) {
            return &__GLProcTable::Vertex3f;
        } else {
            return &__GLProcTable::Vertex4f;
        }
    }

    static void Append(__GLContext* gc, A... args) {
        constexpr int kOp = SlotOp(Slot);
        constexpr std::string_view kName = __glProcTableNames[std::size_t(Slot)];
        if constexpr (kOp == 1) {
            CompileCallLists(gc, args...);
        } else if constexpr (kOp == 5) {
            const auto v = std::make_tuple(args...);
            constexpr int kComponents = kName[5] - '0'; // Color3* or Color4*
            if constexpr (sizeof...(A) == 1) {
                CompileColor<kComponents>(gc, std::get<0>(v));
            } else {
                using T = std::tuple_element_t<0, std::tuple<A...>>;
                const T components[] = {args...};
                CompileColor<kComponents>(gc, components);
            }
        } else if constexpr (kOp == kNormalSlots || kOp == kTexCoordSlots) {
            using T0 = std::tuple_element_t<0, std::tuple<A...>>;
            using T = std::remove_cv_t<std::remove_pointer_t<T0>>;
            const T* v;
            T components[4] = {};
            if constexpr (std::is_pointer_v<T0>) {
                v = std::get<0>(std::make_tuple(args...));
            } else {
                std::size_t i = 0;
                ((components[i++] = args), ...);
                v = components;
            }
            if constexpr (kOp == kNormalSlots) {
                CompileNormal(gc, v);
            } else {
                CompileTexCoord<kName[8] - '0'>(gc, v); // TexCoord1* .. TexCoord4*
            }
        } else if constexpr (kOp == 41) { // glClipPlane: the equation first
            const auto v = std::make_tuple(args...);
            const GLdouble* e = std::get<1>(v);
            AppendFields<41>(gc, e[0], e[1], e[2], e[3], std::get<0>(v));
        } else if constexpr (kOp == 79) { // glTexGend: the double first
            const auto v = std::make_tuple(args...);
            AppendFields<79>(gc, std::get<2>(v), std::get<0>(v), std::get<1>(v));
        } else if constexpr (kOp == 110) { // glMapGrid1d: the doubles first
            const auto v = std::make_tuple(args...);
            AppendFields<110>(gc, std::get<1>(v), std::get<2>(v), std::get<0>(v));
        } else if constexpr (kOp == 112) {
            const auto v = std::make_tuple(args...);
            AppendFields<112>(gc, std::get<1>(v), std::get<2>(v), std::get<4>(v), std::get<5>(v),
                              std::get<0>(v), std::get<3>(v));
        } else if constexpr (__GLPnameOp<kOp>::kIs) {
            CompilePname<kOp>(gc, args...);
        } else if constexpr (kOp >= 131 && kOp <= 133) {
            CompilePixelMap<kOp>(gc, args...);
        } else if constexpr (kOp == 166) {
            CompilePrioritizeTextures(gc, args...);
        } else {
            static_assert(SlotNamesItsOp(Slot), "a slot with a layout of its own");
            AppendFields<kOp>(gc, args...);
        }
    }
};

// The compile procedures in slot order.
#define KVX_GL_COMPILE_SLOT(Name, Result, Params) &Compile<SlotIndex(#Name), &__glImm##Name>::Call,
constexpr __GLProcTable kCompileProcs = {KVX_GL_PROC_LIST(KVX_GL_COMPILE_SLOT)};
#undef KVX_GL_COMPILE_SLOT

#define KVX_GL_COMPILE_NAME(Name, Result, Params) "__glCompile" #Name,
constexpr std::array<const char*, __GL_PROC_TABLE_SLOTS> kCompileNames = {
    KVX_GL_PROC_LIST(KVX_GL_COMPILE_NAME)};
#undef KVX_GL_COMPILE_NAME

__GLFamilyTable<void (*)(), __GL_PROC_TABLE_SLOTS> MakeCompileFamily() {
    __GLFamilyTable<void (*)(), __GL_PROC_TABLE_SLOTS> family{};
    const auto* slots = reinterpret_cast<const __GLAnyProc*>(&__glListCompileProcs);
    for (std::size_t i = 0; i < family.size(); ++i) {
        family[i] = {kCompileNames[i], slots[i]};
    }
    return family;
}

} // namespace

GLubyte* __glOpenListOp(__GLContext* gc, GLuint op, std::uint64_t bytes) {
    return OpenOp(gc, op, bytes);
}

void __glCloseListOp(__GLContext* gc, std::uint64_t bytes) {
    CloseOp(gc, bytes);
}

const __GLProcTable __glListCompileProcs = kCompileProcs;
const __GLFamilyTable<void (*)(), __GL_PROC_TABLE_SLOTS> __glListCompileFamily =
    MakeCompileFamily();
KVX_GL_REGISTER_FAMILY(__glListCompileFamily, "__glCompile");

// ---- glNewList, glEndList -----------------------------------------------------------------------
void __glImmNewList(GLuint list, GLenum mode) {
    __GLContext* gc = __glContextOutsideBeginEnd();
    if (gc == nullptr) {
        return;
    }
    if (gc->compilingList != nullptr) {
        __glRecordError(gc, GL_INVALID_OPERATION);
        return;
    }
    if (list == 0) {
        __glRecordError(gc, GL_INVALID_VALUE);
        return;
    }
    if (mode != GL_COMPILE && mode != GL_COMPILE_AND_EXECUTE) {
        __glRecordError(gc, GL_INVALID_ENUM);
        return;
    }
    gc->listMode = mode;
    auto* record = static_cast<__GLDisplayList*>(__glAlloc(sizeof(__GLDisplayList)));
    GLint usable = 0;
    __GLListBlock* block = record != nullptr ? __glAllocListBlock(0, &usable) : nullptr;
    if (block == nullptr) {
        __glFree(record);
        __glRecordError(gc, GL_OUT_OF_MEMORY); // the program learns that no list was begun
        return;
    }
    record->name = list;
    record->used = 0;
    record->usable = usable - GLint(__GL_LIST_JUMP_RESERVE);
    record->data = reinterpret_cast<GLubyte*>(block + 1);
    record->firstBlock = block;
    record->lastBlock = block;
    record->hashNext = nullptr;
    record->textures = nullptr;
    record->textureCount = 0;
    gc->compilingList = record;

    __GLListCompileState& cs = gc->listCompile;
    cs.writePointer = record->data;
    std::memcpy(cs.pendingNormal, gc->current.normal, sizeof(cs.pendingNormal));
    std::memcpy(cs.pendingTexCoord, gc->current.texture, sizeof(cs.pendingTexCoord));
    cs.normalGiven = GL_FALSE;
    cs.texCoordGiven = GL_FALSE;
    cs.listTextureName = 0;
    cs.geometrySinceListTexture = GL_FALSE;
    cs.beginOpen = GL_FALSE;
    gc->procs = &__glListCompileProcs;
}

const __GLProcTable* __glListNormalProcs(const __GLContext* gc) {
    const bool hardware = gc->hwContext != nullptr && gc->fallback.contextMask == 0;
    return hardware ? &gc->hwProcs : &__glImmediateProcs;
}

void __glCompileNormalTexCoord(__GLContext* gc) {
    const __GLListCompileState& cs = gc->listCompile;
    const GLuint gave = (cs.normalGiven ? __GL_LIST_GAVE_NORMAL : 0) |
                        (cs.texCoordGiven ? __GL_LIST_GAVE_TEXCOORD : 0);
    GLubyte* at = cs.writePointer;
    __glListWrite<GLuint>(at, __GL_OP_NORMAL_TEXCOORD);
    __glListWrite<GLuint>(at + 4, gave);
    std::memcpy(at + 8, cs.pendingNormal, 3 * sizeof(GLfloat));
    std::memcpy(at + 20, cs.pendingTexCoord, 4 * sizeof(GLfloat));
    __glTakeSpaceInList(gc, 36); // op 171 and op 174 fit in the reserve the last op left
}

void __glImmEndList() {
    __GLContext* gc = __glContextOutsideBeginEnd();
    if (gc == nullptr) {
        return;
    }
    __GLDisplayList* list = gc->compilingList;
    if (list == nullptr) {
        __glRecordError(gc, GL_INVALID_OPERATION);
        return;
    }
    __GLListCompileState& cs = gc->listCompile;
    if (cs.normalGiven || cs.texCoordGiven) {
        __glCompileNormalTexCoord(gc);
    }
    __glListWrite<GLuint>(cs.writePointer, __GL_OP_END_OF_LIST);
    __glTakeSpaceInList(gc, 4);
    gc->compilingList = nullptr;
    cs.writePointer = nullptr;
    cs.beginOpen = GL_FALSE;
    gc->procs = __glListNormalProcs(gc);
    const GLuint name = list->name;
    __glStoreDisplayList(gc, list);
    __glDumpStoredList(gc, name);
}
