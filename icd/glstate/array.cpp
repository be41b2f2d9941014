// The client vertex arrays. The arrays stay in application memory and are read at the moment of
// a draw; nothing is copied or cached. A pointer command chooses the array's fetch procedure once,
// from its size and type: the procedure reads one element and hands it to the very procedure the
// matching immediate command uses (glColor4ubv for four unsigned-byte colours, and so on), and
// vertices to the Vertex slots of execProcs. A draw is therefore exactly the sequence of
// immediate calls an application would make between Begin and End, and it costs one indirect
// call per enabled array per element.
//
// Also here: glInterleavedArrays, whose fourteen formats are one table from which the offsets
// and strides are computed, and the size and copy procedures the list compiler uses.
#include <cstdint>
#include <cstring>

#include "dlist/dlist.h"
#include "glstate/glstate.h"
#include "spine/spine.h"

namespace {

// ---- types --------------------------------------------------------------------------------------
constexpr GLint TypeSize(GLenum type) {
    switch (type) {
    case GL_BYTE:
    case GL_UNSIGNED_BYTE:
    case __GL_EDGE_FLAG_TYPE:
        return 1;
    case GL_SHORT:
    case GL_UNSIGNED_SHORT:
        return 2;
    case GL_INT:
    case GL_UNSIGNED_INT:
    case GL_FLOAT:
        return 4;
    case GL_DOUBLE:
        return 8;
    default:
        return 0;
    }
}

// The column of a type in the fetch tables: b, ub, s, us, i, ui, f, d; -1 for any other value.
int TypeColumn(GLenum type) {
    if (type >= GL_BYTE && type <= GL_FLOAT) {
        return static_cast<int>(type - GL_BYTE);
    }
    return type == GL_DOUBLE ? 7 : -1;
}

// ---- fetch procedures ---------------------------------------------------------------------------
template <typename T> struct VectorOf;
template <typename T> struct VectorOf<void (*)(const T*)> { using type = T; };

// An immediate procedure of the vector form as a fetch procedure: the element's address is the
// vector it reads.
template <auto Proc> void FetchVia(const GLvoid* element) {
    Proc(static_cast<const typename VectorOf<decltype(Proc)>::type*>(element));
}

// N components converted to float by value (integers as signed values, doubles rounded), then the
// Vertex slot of the execute table in force at this moment.
template <int N, typename T> void ArrayVertex(const GLvoid* element) {
    T v[N];
    std::memcpy(v, element, sizeof(v)); // client arrays need not be aligned to the type
    const __GLProcTable* procs = __glGetCurrentContext()->execProcs;
    if constexpr (N == 2) {
        procs->Vertex2f(static_cast<GLfloat>(v[0]), static_cast<GLfloat>(v[1]));
    } else if constexpr (N == 3) {
        procs->Vertex3f(static_cast<GLfloat>(v[0]), static_cast<GLfloat>(v[1]),
                        static_cast<GLfloat>(v[2]));
    } else {
        procs->Vertex4f(static_cast<GLfloat>(v[0]), static_cast<GLfloat>(v[1]),
                        static_cast<GLfloat>(v[2]), static_cast<GLfloat>(v[3]));
    }
}

} // namespace

#define KVX_GL_ARRAY_VERTEX_DEFINE(N, Suffix, T)                                                   \
    void __glArrayVertex##N##Suffix##v(const GLvoid* element) {                                    \
        ArrayVertex<N, T>(element);                                                                \
    }
KVX_GL_ARRAY_VERTEX_LIST(KVX_GL_ARRAY_VERTEX_DEFINE)
#undef KVX_GL_ARRAY_VERTEX_DEFINE

namespace {

// The fetch procedures by array, size and type column; NULL where the array does not take that
// size or type. Rows are sizes from the array's smallest.
using FetchRow = __GLArrayFetchProc[8];
constexpr __GLArrayFetchProc kNone = nullptr;

constexpr FetchRow kVertexFetch[] = {
    {kNone, kNone, __glArrayVertex2sv, kNone, __glArrayVertex2iv, kNone, __glArrayVertex2fv,
     __glArrayVertex2dv},
    {kNone, kNone, __glArrayVertex3sv, kNone, __glArrayVertex3iv, kNone, __glArrayVertex3fv,
     __glArrayVertex3dv},
    {kNone, kNone, __glArrayVertex4sv, kNone, __glArrayVertex4iv, kNone, __glArrayVertex4fv,
     __glArrayVertex4dv},
};
constexpr FetchRow kNormalFetch[] = {
    {FetchVia<__glImmNormal3bv>, kNone, FetchVia<__glImmNormal3sv>, kNone,
     FetchVia<__glImmNormal3iv>, kNone, FetchVia<__glImmNormal3fv>, FetchVia<__glImmNormal3dv>},
};
#define KVX_GL_COLOR_ROW(N)                                                                        \
    {                                                                                              \
        FetchVia<__glImmColor##N##bv>, FetchVia<__glImmColor##N##ubv>,                             \
            FetchVia<__glImmColor##N##sv>, FetchVia<__glImmColor##N##usv>,                         \
            FetchVia<__glImmColor##N##iv>, FetchVia<__glImmColor##N##uiv>,                         \
            FetchVia<__glImmColor##N##fv>, FetchVia<__glImmColor##N##dv>                           \
    }
constexpr FetchRow kColorFetch[] = {KVX_GL_COLOR_ROW(3), KVX_GL_COLOR_ROW(4)};
#undef KVX_GL_COLOR_ROW
constexpr FetchRow kIndexFetch[] = {
    {kNone, FetchVia<__glImmIndexubv>, FetchVia<__glImmIndexsv>, kNone, FetchVia<__glImmIndexiv>,
     kNone, FetchVia<__glImmIndexfv>, FetchVia<__glImmIndexdv>},
};
#define KVX_GL_TEX_COORD_ROW(N)                                                                    \
    {                                                                                              \
        kNone, kNone, FetchVia<__glImmTexCoord##N##sv>, kNone, FetchVia<__glImmTexCoord##N##iv>,   \
            kNone, FetchVia<__glImmTexCoord##N##fv>, FetchVia<__glImmTexCoord##N##dv>              \
    }
constexpr FetchRow kTexCoordFetch[] = {KVX_GL_TEX_COORD_ROW(1), KVX_GL_TEX_COORD_ROW(2),
                                       KVX_GL_TEX_COORD_ROW(3), KVX_GL_TEX_COORD_ROW(4)};
#undef KVX_GL_TEX_COORD_ROW

// What each array takes: its sizes and its fetch table (edge flags: one byte of the private type,
// always through glEdgeFlagv).
struct ArrayRule {
    GLint minSize, maxSize;
    const FetchRow* fetch;
};
constexpr ArrayRule kRules[__GL_ARRAY_COUNT] = {
    {2, 4, kVertexFetch}, {3, 3, kNormalFetch},   {3, 4, kColorFetch},
    {1, 1, kIndexFetch},  {1, 4, kTexCoordFetch}, {1, 1, nullptr},
};

__GLArrayFetchProc PickFetch(int array, GLint size, GLenum type) {
    const ArrayRule& rule = kRules[array];
    if (rule.fetch == nullptr) {
        return FetchVia<__glImmEdgeFlagv>;
    }
    const int column = TypeColumn(type);
    if (size < rule.minSize || size > rule.maxSize || column < 0) {
        return nullptr;
    }
    return rule.fetch[size - rule.minSize][column];
}

// One array of the record, whatever fields it has.
struct ArrayView {
    const GLvoid* pointer;
    GLint size;
    GLenum type;
    GLsizei stride;
};

ArrayView ViewOf(const __GLVertexArrays& a, int array) {
    switch (array) {
    case __GL_VERTEX_ARRAY_INDEX:
        return {a.vertex.pointer, a.vertex.size, a.vertex.type, a.vertex.stride};
    case __GL_NORMAL_ARRAY_INDEX:
        return {a.normal.pointer, 3, a.normal.type, a.normal.stride};
    case __GL_COLOR_ARRAY_INDEX:
        return {a.color.pointer, a.color.size, a.color.type, a.color.stride};
    case __GL_INDEX_ARRAY_INDEX:
        return {a.index.pointer, 1, a.index.type, a.index.stride};
    case __GL_TEXCOORD_ARRAY_INDEX:
        return {a.texCoord.pointer, a.texCoord.size, a.texCoord.type, a.texCoord.stride};
    default:
        return {a.edgeFlag.pointer, 1, __GL_EDGE_FLAG_TYPE, a.edgeFlag.stride};
    }
}

// The six enable bytes lie together in the enable block, in array order.
static_assert(offsetof(__GLEnables, normalArray) == offsetof(__GLEnables, vertexArray) + 1 &&
              offsetof(__GLEnables, colorArray) == offsetof(__GLEnables, vertexArray) + 2 &&
              offsetof(__GLEnables, indexArray) == offsetof(__GLEnables, vertexArray) + 3 &&
              offsetof(__GLEnables, texCoordArray) == offsetof(__GLEnables, vertexArray) + 4 &&
              offsetof(__GLEnables, edgeFlagArray) == offsetof(__GLEnables, vertexArray) + 5);

GLint StepOf(const ArrayView& view) {
    return view.stride != 0 ? view.stride : view.size * TypeSize(view.type);
}

// The argument tests of a pointer command, in their order (size and stride, then type); the fetch
// procedure, or NULL after recording the error.
__GLArrayFetchProc CheckPointer(__GLContext* gc, int array, GLint size, GLenum type,
                                GLsizei stride) {
    const ArrayRule& rule = kRules[array];
    if (size < rule.minSize || size > rule.maxSize || stride < 0) {
        __glRecordError(gc, GL_INVALID_VALUE);
        return nullptr;
    }
    const __GLArrayFetchProc fetch = PickFetch(array, size, type);
    if (fetch == nullptr) {
        __glRecordError(gc, GL_INVALID_ENUM);
    }
    return fetch;
}

void InstallFetch(__GLContext* gc, int array, __GLArrayFetchProc fetch) {
    gc->arrayFetchProcs[array] = fetch;
    gc->arraySteps[array] = StepOf(ViewOf(gc->vertexArray, array));
}

// The fields of one array the record has, from a view.
void StoreView(__GLVertexArrays& a, int array, const ArrayView& v) {
    switch (array) {
    case __GL_VERTEX_ARRAY_INDEX:
        a.vertex = {v.pointer, v.size, v.type, v.stride};
        break;
    case __GL_NORMAL_ARRAY_INDEX:
        a.normal = {v.pointer, v.type, v.stride};
        break;
    case __GL_COLOR_ARRAY_INDEX:
        a.color = {v.pointer, v.size, v.type, v.stride};
        break;
    case __GL_INDEX_ARRAY_INDEX:
        a.index = {v.pointer, v.type, v.stride};
        break;
    case __GL_TEXCOORD_ARRAY_INDEX:
        a.texCoord = {v.pointer, v.size, v.type, v.stride};
        break;
    default:
        a.edgeFlag = {v.pointer, v.stride};
        break;
    }
}

// A pointer command: its tests, then the array's record, fetch procedure and step. None tests
// for Begin/End, validates or queues a hook; a refused command changes nothing.
void SetArrayPointer(int array, GLint size, GLenum type, GLsizei stride, const GLvoid* pointer) {
    __GLContext* gc = __glGetCurrentContext();
    const __GLArrayFetchProc fetch = CheckPointer(gc, array, size, type, stride);
    if (fetch == nullptr) {
        return;
    }
    StoreView(gc->vertexArray, array, {pointer, size, type, stride});
    InstallFetch(gc, array, fetch);
}

// ---- draws --------------------------------------------------------------------------------------
// The order in which an element's arrays are fetched: the vertex last, so that it is emitted with
// the attributes just set.
constexpr int kFetchOrder[__GL_ARRAY_COUNT] = {
    __GL_EDGE_FLAG_ARRAY_INDEX, __GL_TEXCOORD_ARRAY_INDEX, __GL_COLOR_ARRAY_INDEX,
    __GL_INDEX_ARRAY_INDEX,     __GL_NORMAL_ARRAY_INDEX,   __GL_VERTEX_ARRAY_INDEX,
};

// An enabled array as a draw walks it. Addresses are unsigned, so that an index or a first
// element far from the pointer wraps as the address arithmetic of the machine does.
struct ActiveArray {
    __GLArrayFetchProc fetch;
    std::uintptr_t address;
    std::uintptr_t step;
};

// The enabled arrays in fetch order; an array counts as enabled when its byte is exactly 1. An
// enabled array that has no pointer (none was ever given) contributes nothing: there is nothing
// to read.
int CollectArrays(const __GLContext* gc, ActiveArray* out) {
    const GLboolean* enabled = &gc->enables.vertexArray;
    int count = 0;
    for (int array : kFetchOrder) {
        const GLvoid* pointer = ViewOf(gc->vertexArray, array).pointer;
        if (enabled[array] != 1 || pointer == nullptr) {
            continue;
        }
        out[count++] = {gc->arrayFetchProcs[array], reinterpret_cast<std::uintptr_t>(pointer),
                        static_cast<std::uintptr_t>(gc->arraySteps[array])};
    }
    return count;
}

// The tests glDrawArrays and glDrawElements share, in their order; the context, or NULL after
// recording the error.
__GLContext* CheckDraw(GLenum mode, GLsizei count) {
    __GLContext* gc = __glContextOutsideBeginEnd();
    if (gc == nullptr) {
        return nullptr;
    }
    if (mode > GL_POLYGON) {
        __glRecordError(gc, GL_INVALID_ENUM);
        return nullptr;
    }
    if (count < 0) {
        __glRecordError(gc, GL_INVALID_VALUE);
        return nullptr;
    }
    return gc;
}

// Begin, the elements `element(n)` for n from 0 to count - 1, End.
template <typename ElementOf>
void DrawSequence(__GLContext* gc, GLenum mode, GLsizei count, ElementOf element) {
    ActiveArray arrays[__GL_ARRAY_COUNT];
    const int active = CollectArrays(gc, arrays);
    gc->execProcs->Begin(mode);
    for (GLsizei n = 0; n < count; ++n) {
        const std::uintptr_t i = element(n);
        for (int a = 0; a < active; ++a) {
            arrays[a].fetch(
                reinterpret_cast<const GLvoid*>(arrays[a].address + i * arrays[a].step));
        }
    }
    gc->execProcs->End(); // read again: Begin may have installed other tables
}

// The elements of an index list of type Index, read as unsigned values.
template <typename Index>
void DrawIndexed(__GLContext* gc, GLenum mode, GLsizei count, const GLubyte* indices) {
    DrawSequence(gc, mode, count, [indices](GLsizei n) {
        Index index;
        std::memcpy(&index, indices + static_cast<std::size_t>(n) * sizeof(Index), sizeof(Index));
        return static_cast<std::uintptr_t>(index);
    });
}

// ---- glInterleavedArrays ------------------------------------------------------------------------
// One interleaved element: texture coordinates, colour, normal, vertex, in this order, each present
// when its count is not 0. Coordinates and normals are floats; colours floats or unsigned bytes.
struct InterleavedFormat {
    GLint texCoords;
    GLint colors;
    GLenum colorType;
    GLint normals;
    GLint vertices;

    constexpr GLint FloatSize() const { return TypeSize(GL_FLOAT); }
    constexpr GLint ColorOffset() const { return texCoords * FloatSize(); }
    constexpr GLint NormalOffset() const { return ColorOffset() + colors * TypeSize(colorType); }
    constexpr GLint VertexOffset() const { return NormalOffset() + normals * FloatSize(); }
    constexpr GLint PackedStride() const { return VertexOffset() + vertices * FloatSize(); }
};

// GL_V2F (0x2A20) .. GL_T4F_C4F_N3F_V4F (0x2A2D), in enum order.
constexpr InterleavedFormat kInterleavedFormats[] = {
    {0, 0, 0, 0, 2},                // GL_V2F
    {0, 0, 0, 0, 3},                // GL_V3F
    {0, 4, GL_UNSIGNED_BYTE, 0, 2}, // GL_C4UB_V2F
    {0, 4, GL_UNSIGNED_BYTE, 0, 3}, // GL_C4UB_V3F
    {0, 3, GL_FLOAT, 0, 3},         // GL_C3F_V3F
    {0, 0, 0, 3, 3},                // GL_N3F_V3F
    {0, 4, GL_FLOAT, 3, 3},         // GL_C4F_N3F_V3F
    {2, 0, 0, 0, 3},                // GL_T2F_V3F
    {4, 0, 0, 0, 4},                // GL_T4F_V4F
    {2, 4, GL_UNSIGNED_BYTE, 0, 3}, // GL_T2F_C4UB_V3F
    {2, 3, GL_FLOAT, 0, 3},         // GL_T2F_C3F_V3F
    {2, 0, 0, 3, 3},                // GL_T2F_N3F_V3F
    {2, 4, GL_FLOAT, 3, 3},         // GL_T2F_C4F_N3F_V3F
    {4, 4, GL_FLOAT, 3, 4},         // GL_T4F_C4F_N3F_V4F
};
static_assert(std::size(kInterleavedFormats) == GL_T4F_C4F_N3F_V4F - GL_V2F + 1);
static_assert(kInterleavedFormats[GL_T4F_C4F_N3F_V4F - GL_V2F].PackedStride() == 60);

} // namespace

// ---- pointer commands ---------------------------------------------------------------------------
void __glImmVertexPointer(GLint size, GLenum type, GLsizei stride, const GLvoid* pointer) {
    SetArrayPointer(__GL_VERTEX_ARRAY_INDEX, size, type, stride, pointer);
}

void __glImmNormalPointer(GLenum type, GLsizei stride, const GLvoid* pointer) {
    SetArrayPointer(__GL_NORMAL_ARRAY_INDEX, 3, type, stride, pointer);
}

void __glImmColorPointer(GLint size, GLenum type, GLsizei stride, const GLvoid* pointer) {
    SetArrayPointer(__GL_COLOR_ARRAY_INDEX, size, type, stride, pointer);
}

void __glImmIndexPointer(GLenum type, GLsizei stride, const GLvoid* pointer) {
    SetArrayPointer(__GL_INDEX_ARRAY_INDEX, 1, type, stride, pointer);
}

void __glImmTexCoordPointer(GLint size, GLenum type, GLsizei stride, const GLvoid* pointer) {
    SetArrayPointer(__GL_TEXCOORD_ARRAY_INDEX, size, type, stride, pointer);
}

void __glImmEdgeFlagPointer(GLsizei stride, const GLvoid* pointer) {
    SetArrayPointer(__GL_EDGE_FLAG_ARRAY_INDEX, 1, __GL_EDGE_FLAG_TYPE, stride, pointer);
}

void __glImmInterleavedArrays(GLenum format, GLsizei stride, const GLvoid* pointer) {
    __GLContext* gc = __glContextOutsideBeginEnd();
    if (gc == nullptr) {
        return;
    }
    // The stride is tested before anything changes: the commands below would each refuse it, but
    // only after the client state had already been switched.
    if (stride < 0) {
        __glRecordError(gc, GL_INVALID_VALUE);
        return;
    }
    if (format < GL_V2F || format > GL_T4F_C4F_N3F_V4F) {
        __glRecordError(gc, GL_INVALID_ENUM);
        return;
    }
    const InterleavedFormat& f = kInterleavedFormats[format - GL_V2F];
    const GLsizei step = stride != 0 ? stride : f.PackedStride();
    const GLubyte* base = static_cast<const GLubyte*>(pointer);

    __glImmDisableClientState(GL_EDGE_FLAG_ARRAY);
    __glImmDisableClientState(GL_INDEX_ARRAY);
    if (f.texCoords != 0) {
        __glImmEnableClientState(GL_TEXTURE_COORD_ARRAY);
        __glImmTexCoordPointer(f.texCoords, GL_FLOAT, step, base);
    } else {
        __glImmDisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    if (f.colors != 0) {
        __glImmEnableClientState(GL_COLOR_ARRAY);
        __glImmColorPointer(f.colors, f.colorType, step, base + f.ColorOffset());
    } else {
        __glImmDisableClientState(GL_COLOR_ARRAY);
    }
    if (f.normals != 0) {
        __glImmEnableClientState(GL_NORMAL_ARRAY);
        __glImmNormalPointer(GL_FLOAT, step, base + f.NormalOffset());
    } else {
        __glImmDisableClientState(GL_NORMAL_ARRAY);
    }
    __glImmEnableClientState(GL_VERTEX_ARRAY);
    __glImmVertexPointer(f.vertices, GL_FLOAT, step, base + f.VertexOffset());
}

// ---- drawing commands ---------------------------------------------------------------------------
// Allowed inside Begin/End; no test of any kind.
void __glImmArrayElement(GLint i) {
    __GLContext* gc = __glGetCurrentContext();
    ActiveArray arrays[__GL_ARRAY_COUNT];
    const int active = CollectArrays(gc, arrays);
    const std::uintptr_t element = static_cast<std::uintptr_t>(i);
    for (int a = 0; a < active; ++a) {
        arrays[a].fetch(
            reinterpret_cast<const GLvoid*>(arrays[a].address + element * arrays[a].step));
    }
}

void __glImmDrawArrays(GLenum mode, GLint first, GLsizei count) {
    __GLContext* gc = CheckDraw(mode, count);
    if (gc == nullptr) {
        return;
    }
    const std::uintptr_t start = static_cast<std::uintptr_t>(first);
    DrawSequence(gc, mode, count,
                 [start](GLsizei n) { return start + static_cast<std::uintptr_t>(n); });
}

void __glImmDrawElements(GLenum mode, GLsizei count, GLenum type, const GLvoid* indices) {
    __GLContext* gc = CheckDraw(mode, count);
    if (gc == nullptr) {
        return;
    }
    const GLubyte* list = static_cast<const GLubyte*>(indices);
    switch (type) {
    case GL_UNSIGNED_BYTE:
        DrawIndexed<GLubyte>(gc, mode, count, list);
        break;
    case GL_UNSIGNED_SHORT:
        DrawIndexed<GLushort>(gc, mode, count, list);
        break;
    case GL_UNSIGNED_INT:
        DrawIndexed<GLuint>(gc, mode, count, list);
        break;
    default:
        __glRecordError(gc, GL_INVALID_ENUM);
        break;
    }
}

// ---- context life -------------------------------------------------------------------------------
void __glInitVertexArrayState(__GLContext* gc) {
    __GLVertexArrays& a = gc->vertexArray;
    a.vertex = {nullptr, 4, GL_FLOAT, 0};
    a.normal = {nullptr, GL_FLOAT, 0};
    a.color = {nullptr, 4, GL_FLOAT, 0};
    a.index = {nullptr, GL_FLOAT, 0};
    a.texCoord = {nullptr, 4, GL_FLOAT, 0};
    a.edgeFlag = {nullptr, 0};
    // The fetch procedures and steps of the defaults, so that no array is ever without them.
    __glSetArrayFetchProcs(gc);
}

void __glSetArrayFetchProcs(__GLContext* gc) {
    for (int array = 0; array < __GL_ARRAY_COUNT; ++array) {
        const ArrayView view = ViewOf(gc->vertexArray, array);
        if (const __GLArrayFetchProc fetch = PickFetch(array, view.size, view.type)) {
            InstallFetch(gc, array, fetch);
        }
    }
}

// ---- support of the list compiler ---------------------------------------------------------------
GLint __glArrayTypeSize(GLenum type) {
    return TypeSize(type);
}

GLint __glArrayElementSize(GLenum array) {
    const __GLContext* gc = __glGetCurrentContext();
    if (array < GL_VERTEX_ARRAY || array > GL_EDGE_FLAG_ARRAY) {
        return 0;
    }
    // GL_VERTEX_ARRAY .. GL_EDGE_FLAG_ARRAY are in array order.
    const ArrayView view = ViewOf(gc->vertexArray, static_cast<int>(array - GL_VERTEX_ARRAY));
    return view.size * TypeSize(view.type);
}

void __glInitArrayCopyInfo(__GLArrayCopyInfo* info) {
    info->count = 0;
    std::memset(info->arrayFlags, 0, sizeof(info->arrayFlags));
    std::memset(info->elementSizes, 0, sizeof(info->elementSizes));
    std::memset(info->totalSizes, 0, sizeof(info->totalSizes));
}

GLuint __glCopyArrayElements(GLint first, GLint components, GLenum type, GLsizei stride,
                             GLsizei count, const GLvoid* source, GLvoid* destination) {
    if (components <= 0 || count <= 0) {
        return 0;
    }
    const std::uintptr_t element =
        static_cast<std::uintptr_t>(components) * static_cast<std::uintptr_t>(TypeSize(type));
    const std::uintptr_t step = stride != 0 ? static_cast<std::uintptr_t>(stride) : element;
    const GLubyte* from = reinterpret_cast<const GLubyte*>(
        reinterpret_cast<std::uintptr_t>(source) + static_cast<std::uintptr_t>(first) * step);
    GLubyte* to = static_cast<GLubyte*>(destination);
    const std::uintptr_t elements = static_cast<std::uintptr_t>(count);
    if (step == element) {
        std::memmove(to, from, element * elements); // packed: one block
    } else {
        for (std::uintptr_t n = 0; n < elements; ++n, from += step, to += element) {
            std::memmove(to, from, element);
        }
    }
    return static_cast<GLuint>(element * elements);
}
