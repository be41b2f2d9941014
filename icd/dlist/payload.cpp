// The list ops that copy client memory. Each compile procedure runs the command at once in
// GL_COMPILE_AND_EXECUTE, checks what the op needs (a failure is one op 169), then reads the
// client data with the unpack or array state in force and stores it packed in the op; the
// executors give the stored data to procedures that take packed data, so the unpack and array
// state at execution time play no part. Sizes are counted in 64 bits by one function per kind of
// data, which the compile procedure and the executor share: an op that no list block can hold is
// compiled as op 169 GL_OUT_OF_MEMORY before a byte of client memory is read.
//
// glTexImage2D while the default texture is bound stores no image: the image goes at once into a
// texture object the list owns (its "list texture"), and op 172 binds that object when the list
// runs. Consecutive images (mipmap levels) fill one object; an image after geometry starts
// another. The list keeps the names and deletes the objects when it is freed.
#include "dlist/payload.h"

#include <cstddef>
#include <cstring>

#include "dlist/listops.h"
#include "glstate/glstate.h"
#include "spine/spine.h"

// The compile procedure copies this record with one memcpy, the executor casts the payload
// straight to it, and the size functions spell the 24 out as a literal. A field added to
// __GLBitmap would shift the bits that follow the record in the op.
static_assert(sizeof(__GLBitmap) == 24, "the bitmap op's record");
// 68 + 6 x 4 = 92: the six fetch procedures take four bytes each, so this layout holds only where
// a function pointer is 32 bits wide. The descriptor is copied into the op and out of it as raw
// bytes.
static_assert(sizeof(__GLArrayCopyInfo) == 92, "the array descriptor is 23 words");
// Three words come first, then six one-byte flags padded to eight bytes (12 to 20), then six
// element sizes (20 to 44), six totals (44 to 68) and the procedures.
static_assert(offsetof(__GLArrayCopyInfo, arrayFlags) == 12 &&
                  offsetof(__GLArrayCopyInfo, elementSizes) == 20 &&
                  offsetof(__GLArrayCopyInfo, totalSizes) == 44 &&
                  offsetof(__GLArrayCopyInfo, fetchProcs) == 68,
              "the array descriptor's words");

namespace {

// The array ops' element data lies this far after the payload's start (descriptor and 4 unused
// bytes), on an 8-byte boundary.
inline constexpr GLuint kArrayDataOffset = 96;

// Marks the type word of a colour-table op compiled from a NULL table (no entries stored).
inline constexpr GLuint kNoTable = 0x80000000u;

// The arrays in the order their elements are stored and fetched: the vertex last, so that its
// fetch issues the vertex after the attributes.
constexpr int kArrayOrder[__GL_ARRAY_COUNT] = {
    __GL_NORMAL_ARRAY_INDEX,   __GL_COLOR_ARRAY_INDEX,     __GL_INDEX_ARRAY_INDEX,
    __GL_TEXCOORD_ARRAY_INDEX, __GL_EDGE_FLAG_ARRAY_INDEX, __GL_VERTEX_ARRAY_INDEX,
};

__GLContext* Current() {
    return __glGetCurrentContext();
}

bool CompileAndExecute(const __GLContext* gc) {
    return gc->listMode == GL_COMPILE_AND_EXECUTE;
}

// Rounds up to whole words, so that the op after this one starts on a word: 5 gives 8, 8 stays 8
// and 0 stays 0.
std::uint64_t RoundWord(std::uint64_t bytes) {
    return (bytes + 3) / 4 * 4;
}

// Word `i` of the payload, which starts after the op's own first word. What a compile procedure
// writes at `at + 4 + 4 * i` is therefore Word(payload, i) in the executor.
GLuint Word(const GLubyte* payload, int i) {
    return __glListRead<GLuint>(payload + 4 * i);
}

// The op's room, or op 169 GL_OUT_OF_MEMORY (and NULL) when no list block can hold it. NULL too
// when the list ended for lack of memory.
GLubyte* OpenDataOp(__GLContext* gc, GLuint op, std::uint64_t bytes) {
    // The comparison is made on the full 64-bit size. Narrowing it first could turn a huge image
    // into a small op that StoreImage would then overrun.
    if (bytes > __GL_LIST_MAX_OP_BYTES) {
        __glRecordListError(gc, GL_OUT_OF_MEMORY);
        return nullptr;
    }
    return __glOpenListOp(gc, op, bytes);
}

// The client image packed into `field`; an image given as NULL is stored as zero bytes.
void StoreImage(__GLContext* gc, GLsizei width, GLsizei height, GLenum format, GLenum type,
                const GLvoid* pixels, GLubyte* field) {
    // This is the exact size, not the word-rounded one the op was sized with, so a clear or an
    // unpack never needs more than the field offers.
    const std::uint64_t bytes = __glImageSize(width, height, format, type);
    if (bytes == 0) {
        return;
    }
    // The op keeps its full size for a NULL image, because the size is worked out again from
    // width, height, format and type when the list runs. The bytes must be there, and they are
    // zero.
    if (pixels == nullptr) {
        std::memset(field, 0, std::size_t(bytes));
        return;
    }
    __glUnpackImage(gc, width, height, format, type, pixels, field);
}

// The enumerants from GL_BYTE to GL_FLOAT are consecutive: signed and unsigned byte, short and
// int, then float. GL_DOUBLE lies above the range, and GL_BITMAP is far outside it and is admitted
// separately by IsPixelTypeFor.
bool IsValueType(GLenum type) {
    return type >= GL_BYTE && type <= GL_FLOAT;
}

// The two EXT values lie far from the core pixel formats, so the range tests on formats can't take
// them in and have to add this call.
bool IsBgr(GLenum format) {
    return format == GL_BGR_EXT || format == GL_BGRA_EXT;
}

// The formats of texture images: the colour index and the colour formats.
bool IsTextureFormat(GLenum format) {
    // The range starts at GL_RED to leave out GL_STENCIL_INDEX and GL_DEPTH_COMPONENT, which sit
    // between GL_COLOR_INDEX and GL_RED.
    return format == GL_COLOR_INDEX || (format >= GL_RED && format <= GL_LUMINANCE_ALPHA) ||
           IsBgr(format);
}

// A type of client pixels: the value types, or GL_BITMAP for an index format.
bool IsPixelTypeFor(GLenum type, bool indexFormat) {
    // A bitmap holds one bit per pixel, which can stand for an index but not for a colour with
    // several components. The caller decides which formats count as index formats.
    return IsValueType(type) || (type == GL_BITMAP && indexFormat);
}

// The checks of glTexImage1D and glTexImage2D in their order; 0 when the op may be compiled.
GLenum CheckTexImage(GLenum wantTarget, GLenum target, GLsizei width, GLsizei height, GLint border,
                     GLenum format, GLenum type) {
    // The order decides which error is recorded when several arguments are bad: a wrong target
    // together with a width of -1 gives GL_INVALID_ENUM. The level and the internal format are not
    // looked at here.
    if (border < 0 || border > 1) {
        return GL_INVALID_ENUM;
    }
    if (target != wantTarget) {
        return GL_INVALID_ENUM;
    }
    // Negative sizes must be turned away before the image is measured. Zero passes and gives an op
    // without image bytes. The 1D command passes a height of 1.
    if (width < 0 || height < 0) {
        return GL_INVALID_VALUE;
    }
    if (!IsTextureFormat(format) || !IsPixelTypeFor(type, format == GL_COLOR_INDEX)) {
        return GL_INVALID_ENUM;
    }
    return 0;
}

// Takes neither target, level nor offsets: the compile procedures store those as given, and they
// reach the packed procedure when the list runs. What is checked here is what the size calculation
// and the unpacking depend on.
GLenum CheckTexSubImage(GLsizei width, GLsizei height, GLenum format, GLenum type) {
    if (width < 0 || height < 0) {
        return GL_INVALID_VALUE;
    }
    if (!IsTextureFormat(format) || !IsPixelTypeFor(type, format == GL_COLOR_INDEX)) {
        return GL_INVALID_ENUM;
    }
    return 0;
}

// ---- list textures ------------------------------------------------------------------------------
// Adds a name to the list's own textures; FALSE when the name array could not grow.
bool KeepListTexture(__GLDisplayList* list, GLuint name) {
    const GLuint n = list->textureCount;
    // The room is not stored anywhere; it follows from the count. Between powers of two the array
    // has room up to the next one: with n = 3 there are 4 places, with n = 5 there are 8.
    if ((n & (n - 1)) == 0) { // 0, 1, 2, 4, ...: full, double the room
        const GLuint room = n == 0 ? 4 : 2 * n;
        auto* grown = static_cast<GLuint*>(__glAlloc(SIZE_T(room) * sizeof(GLuint)));
        // The old array and its count are untouched at this point, so the names kept so far stay
        // owned by the list. The new name is not in it, and the caller has to delete that one
        // itself.
        if (grown == nullptr) {
            return false;
        }
        if (n != 0) {
            std::memcpy(grown, list->textures, n * sizeof(GLuint));
        }
        // The old array may go only after its names are copied, and list->textures changes only
        // once the new array is complete.
        __glFree(list->textures);
        list->textures = grown;
    }
    list->textures[n] = name;
    list->textureCount = n + 1;
    return true;
}

// glTexImage2D with the default texture bound: the image into the list texture, made first when
// the list has none or geometry came since, with op 172 to bind it.
void CompileListTexture(__GLContext* gc, GLenum target, GLint level, GLint internalFormat,
                        GLsizei width, GLsizei height, GLint border, GLenum format, GLenum type,
                        const GLvoid* pixels) {
    __GLListCompileState& cs = gc->listCompile;
    // Images are defined while the list is compiled, not when it runs. If an image after geometry
    // went into the same object, the earlier geometry would be drawn with the later image too. A
    // second mipmap level with no geometry between finds the name set and adds no further op 172.
    if (cs.listTextureName == 0 || cs.geometrySinceListTexture) {
        GLuint name = 0;
        __glImmGenTextures(1, &name);
        if (name == 0) {
            return; // the error is recorded
        }
        // The list takes ownership of the name before the op is opened. From here on a failure
        // needs no cleanup of the name, whereas a name the list could not keep is deleted at once.
        if (!KeepListTexture(gc->compilingList, name)) {
            __glDeleteTextureNames(gc, 1, &name);
            __glRecordListError(gc, GL_OUT_OF_MEMORY);
            return;
        }
        // Eight bytes: the op's own word and the texture name.
        GLubyte* at = __glOpenListOp(gc, __GL_OP_BIND_LIST_TEXTURE, 8);
        if (at == nullptr) {
            return; // the list ended; freeing it deletes the name
        }
        __glListWrite<GLuint>(at + 4, name);
        __glCloseListOp(gc, 8);
        // Set only after the op is complete. When one of the steps above fails, the next image
        // starts again with a new object instead of filling one that no op binds.
        cs.listTextureName = name;
        cs.geometrySinceListTexture = GL_FALSE;
    }
    const GLuint name = cs.listTextureName;
    // Reads the client's image now, so the op needs no copy of it and the limit on an op's size
    // does not apply to list textures.
    __glDefineListTexture(name, target, level, internalFormat, width, height, border, format, type,
                          pixels);
    // The caller skips the immediate glTexImage2D on this path, so executing means binding the
    // object, through the same procedure that runs op 172. It takes a pointer to the name because
    // in a list the name lies in the op.
    if (CompileAndExecute(gc)) {
        __glExecBindListTexture(&name);
    }
}

// ---- arrays -------------------------------------------------------------------------------------
const GLvoid* ArrayPointer(const __GLVertexArrays& a, int array) {
    // The default case stands for the edge flags, the one array index not named above it.
    switch (array) {
    case __GL_VERTEX_ARRAY_INDEX:
        return a.vertex.pointer;
    case __GL_NORMAL_ARRAY_INDEX:
        return a.normal.pointer;
    case __GL_COLOR_ARRAY_INDEX:
        return a.color.pointer;
    case __GL_INDEX_ARRAY_INDEX:
        return a.index.pointer;
    case __GL_TEXCOORD_ARRAY_INDEX:
        return a.texCoord.pointer;
    default:
        return a.edgeFlag.pointer;
    }
}

// Element `i` of client array `array`, at its stride from its base, as the draw commands read it.
const GLubyte* ClientElement(const __GLContext* gc, int array, std::uintptr_t i) {
    // Unsigned arithmetic wraps, so a negative element number still lands where it should: element
    // -1 with a step of 12 gives base - 12.
    const auto base = reinterpret_cast<std::uintptr_t>(ArrayPointer(gc->vertexArray, array));
    return reinterpret_cast<const GLubyte*>(base +
                                            i * static_cast<std::uintptr_t>(gc->arraySteps[array]));
}

// The index `n` of a glDrawElements index list.
std::uintptr_t IndexAt(GLenum type, const GLvoid* indices, GLsizei n) {
    const auto* p = static_cast<const GLubyte*>(indices);
    // The default case is GL_UNSIGNED_INT. glDrawElements' compile procedure has refused other
    // types before this is reached.
    switch (type) {
    case GL_UNSIGNED_BYTE:
        return p[n];
    case GL_UNSIGNED_SHORT:
        return __glListRead<GLushort>(p + std::size_t(n) * 2);
    // The offset is multiplied in size_t, not in the signed GLsizei, where a large `n` times 4
    // would overflow.
    default:
        return __glListRead<GLuint>(p + std::size_t(n) * 4);
    }
}

// ops 156-158. `count` is 1 for glArrayElement (element `first`).
void CompileArrays(__GLContext* gc, GLuint op, GLenum mode, GLint first, GLsizei count,
                   GLenum indexType, const GLvoid* indices) {
    __GLArrayCopyInfo info;
    // The loop below writes flags and sizes only for the arrays it takes. The skipped ones depend
    // on this call having left theirs zero, since the size sum further down adds all the arrays
    // without looking at the flags.
    __glInitArrayCopyInfo(&info);
    info.mode = mode;
    info.first = GLuint(first);
    // For op 156 the stored count is 0 although the `count` argument is 1. The argument still
    // drives the sizes and the copying below.
    info.count = op == 156 ? 0 : GLuint(count);
    GLuint elementBytes[__GL_ARRAY_COUNT] = {};
    // The enable flags are read as an array that starts at vertexArray, so those fields must lie
    // next to each other in the order of the __GL_..._ARRAY_INDEX values.
    const GLboolean* enabled = &gc->enables.vertexArray;
    for (int a = 0; a < __GL_ARRAY_COUNT; ++a) {
        // As the draw commands do, an enabled array without a pointer has nothing to give.
        if (enabled[a] != 1 || ArrayPointer(gc->vertexArray, a) == nullptr) {
            info.fetchProcs[a] = nullptr;
            continue;
        }
        // GL_VERTEX_ARRAY and the five enumerants after it run in the order vertex, normal,
        // colour, index, texture coordinate, edge flag. The array indices must keep that same
        // order for this sum to name the right array.
        elementBytes[a] = GLuint(__glArrayElementSize(GLenum(GL_VERTEX_ARRAY + a)));
        // Stored elements are spaced in multiples of 8 bytes: three floats (12 bytes) take 16, and
        // a single byte takes 8. elementBytes keeps the true size, so that the copy does not read
        // past the client's element.
        const GLuint stride = (elementBytes[a] + 7) / 8 * 8;
        info.arrayFlags[a] = 1;
        info.elementSizes[a] = stride;
        // The fetch procedure is fixed at compile time with the data it fits. A different array
        // type set before the list runs does not change how these elements are read.
        info.fetchProcs[a] = gc->arrayFetchProcs[a];
    }
    // Sized from the descriptor before a total is stored: count x stride may pass 32 bits.
    std::uint64_t data = 0;
    // 268435456 elements of 16 bytes make 4294967296, which is 0 in 32 bits. In 64 bits the sum
    // stays exact and the check below refuses it.
    for (int a = 0; a < __GL_ARRAY_COUNT; ++a) {
        data += std::uint64_t(count) * info.elementSizes[a];
    }
    // A draw with a count of 0, or with no array taken, still makes an op: 4 + 96 = 100 bytes with
    // no element data.
    const std::uint64_t bytes = 4 + kArrayDataOffset + data;
    // The limit is checked here rather than in OpenDataOp because the 32-bit totals are computed
    // between the check and the opening of the op.
    if (bytes > __GL_LIST_MAX_OP_BYTES) {
        __glRecordListError(gc, GL_OUT_OF_MEMORY);
        return;
    }
    if (op != 156) {
        for (int a = 0; a < __GL_ARRAY_COUNT; ++a) {
            info.totalSizes[a] = GLuint(count) * info.elementSizes[a];
        }
    }
    GLubyte* at = __glOpenListOp(gc, op, bytes);
    if (at == nullptr) {
        return;
    }
    std::memcpy(at + 4, &info, sizeof(info));
    GLubyte* out = at + 4 + kArrayDataOffset;
    // With three vertices, and normals and positions at 16 bytes each, op 157 puts the normals at
    // 0, 16 and 32 and the positions at 48, 64 and 80. Op 158 alternates them: normal 0 at 0,
    // position 0 at 16, normal 1 at 32. ExecArrayDraw rebuilds these offsets from the descriptor.
    if (op == 157) { // array after array
        for (int a : kArrayOrder) {
            // An array without its flag runs no iterations and leaves `out` where it is, which
            // matches the sizes summed above.
            for (GLsizei n = 0; n < count && info.arrayFlags[a] != 0; ++n) {
                std::memcpy(out, ClientElement(gc, a, std::uintptr_t(first) + std::uintptr_t(n)),
                            elementBytes[a]);
                out += info.elementSizes[a];
            }
        }
    } else { // one record per vertex
        for (GLsizei n = 0; n < count; ++n) {
            // The index list is followed here and not stored. An index that occurs twice has its
            // element copied twice, and the list keeps no tie to the client's index memory.
            const std::uintptr_t i =
                op == 156 ? std::uintptr_t(first) : IndexAt(indexType, indices, n);
            for (int a : kArrayOrder) {
                if (info.arrayFlags[a] != 0) {
                    std::memcpy(out, ClientElement(gc, a, i), elementBytes[a]);
                    out += info.elementSizes[a];
                }
            }
        }
    }
    __glCloseListOp(gc, bytes);
}

GLenum CheckDraw(GLenum mode, GLsizei count) {
    // GL_POLYGON is the highest of the consecutive primitive modes, which start at 0. GLenum is
    // unsigned, so one comparison covers both ends. A bad mode is reported ahead of a negative
    // count, and a count of 0 is accepted.
    if (mode > GL_POLYGON) {
        return GL_INVALID_ENUM;
    }
    return count < 0 ? GL_INVALID_VALUE : 0;
}

// ---- maps ---------------------------------------------------------------------------------------
// The checks of a map's order, stride and domain in one direction.
template <typename T> bool ValidMapAxis(GLint k, GLint order, GLint stride, T t1, T t2) {
    // The two comparisons refuse an empty domain and also a NaN, which is neither less nor
    // greater; t1 != t2 would let a NaN through. The stride counts values of T, not bytes, and
    // must be at least the component count `k`.
    return order >= 1 && order <= 30 && stride >= k && (t1 < t2 || t1 > t2);
}

// Compiles glMap1d (op 106) and glMap1f (op 107). The domain is stored in the command's own type
// and the points as packed floats for both. ExecMap1 relies on this layout.
template <typename T>
void CompileMap1(GLuint op, GLenum target, T u1, T u2, GLint stride, GLint order, const T* points) {
    __GLContext* gc = Current();
    if (CompileAndExecute(gc)) {
        if constexpr (std::is_same_v<T, GLdouble>) {
            __glImmMap1d(target, u1, u2, stride, order, points);
        } else {
            __glImmMap1f(target, u1, u2, stride, order, points);
        }
    }
    // A negative count means that the target names no map. This comes first because the stride
    // check and the op's size both need `k`.
    const GLint k = __glEvalComponentCount(target);
    if (k < 0) {
        __glRecordListError(gc, GL_INVALID_ENUM);
        return;
    }
    if (!ValidMapAxis(k, order, stride, u1, u2)) {
        __glRecordListError(gc, GL_INVALID_VALUE);
        return;
    }
    // Target and order, then the two domain ends: 24 bytes for doubles, 16 for floats.
    // __glListDataPayloadBytes has the same two numbers as literals.
    const GLuint header = 8 + 2 * sizeof(T);
    // For GL_MAP1_VERTEX_3 with order 4 there are 3 x 4 = 12 floats, 48 bytes. The double version
    // then takes 4 + 24 + 48 = 76 bytes.
    const std::uint64_t bytes = 4 + header + 4 * __glListMapValues(target, order, 1);
    GLubyte* at = OpenDataOp(gc, op, bytes);
    if (at == nullptr) {
        return;
    }
    __glListWrite<GLenum>(at + 4, target);
    __glListWrite<GLint>(at + 8, order);
    __glListWrite<T>(at + 12, u1);
    __glListWrite<T>(at + 12 + sizeof(T), u2);
    auto* out = reinterpret_cast<GLfloat*>(at + 4 + header);
    // Either way the gaps of the client's stride are dropped, so that in the op one point follows
    // the other at `k` floats.
    if constexpr (std::is_same_v<T, GLdouble>) {
        __glConvertMap1Points(k, order, stride, points, out);
    } else {
        __glCopyMap1Points(k, order, stride, points, out);
    }
    __glCloseListOp(gc, bytes);
}

// The two-dimensional counterpart, for op 108 (double) and op 109 (float). The points are stored
// with v running fastest, whatever the client's two strides were, and ExecMap2 passes strides that
// match.
template <typename T>
void CompileMap2(GLuint op, GLenum target, T u1, T u2, GLint ustride, GLint uorder, T v1, T v2,
                 GLint vstride, GLint vorder, const T* points) {
    __GLContext* gc = Current();
    if (CompileAndExecute(gc)) {
        if constexpr (std::is_same_v<T, GLdouble>) {
            __glImmMap2d(target, u1, u2, ustride, uorder, v1, v2, vstride, vorder, points);
        } else {
            __glImmMap2f(target, u1, u2, ustride, uorder, v1, v2, vstride, vorder, points);
        }
    }
    const GLint k = __glEvalComponentCount(target);
    if (k < 0) {
        __glRecordListError(gc, GL_INVALID_ENUM);
        return;
    }
    // Both directions must pass before a point is read. A single op 169 is recorded even when both
    // are bad.
    if (!ValidMapAxis(k, uorder, ustride, u1, u2) || !ValidMapAxis(k, vorder, vstride, v1, v2)) {
        __glRecordListError(gc, GL_INVALID_VALUE);
        return;
    }
    // Target and two orders, then four domain ends: 44 bytes for doubles, 28 for floats. A float
    // GL_MAP2_VERTEX_3 of 4 by 4 points has 48 values, which makes 4 + 28 + 192 = 224 bytes.
    const GLuint header = 12 + 4 * sizeof(T);
    const std::uint64_t bytes = 4 + header + 4 * __glListMapValues(target, uorder, vorder);
    GLubyte* at = OpenDataOp(gc, op, bytes);
    if (at == nullptr) {
        return;
    }
    __glListWrite<GLenum>(at + 4, target);
    __glListWrite<GLint>(at + 8, uorder);
    __glListWrite<GLint>(at + 12, vorder);
    const T domain[] = {u1, u2, v1, v2};
    std::memcpy(at + 16, domain, sizeof(domain));
    auto* out = reinterpret_cast<GLfloat*>(at + 4 + header);
    if constexpr (std::is_same_v<T, GLdouble>) {
        __glConvertMap2Points(k, uorder, vorder, ustride, vstride, points, out);
    } else {
        __glCopyMap2Points(k, uorder, vorder, ustride, vstride, points, out);
    }
    __glCloseListOp(gc, bytes);
}

// The stored map through the immediate glMap1f or glMap2f with the packed strides: the command's
// checks and storage handling, the domain in single precision.
template <typename T> const GLubyte* ExecMap1(const GLubyte* payload) {
    const GLenum target = Word(payload, 0);
    const GLint order = GLint(Word(payload, 1));
    const GLuint header = 8 + 2 * sizeof(T);
    const auto u1 = static_cast<GLfloat>(__glListRead<T>(payload + 8));
    const auto u2 = static_cast<GLfloat>(__glListRead<T>(payload + 8 + sizeof(T)));
    const GLint k = __glEvalComponentCount(target);
    // The stored points follow each other without gaps, so the stride is the component count
    // itself.
    __glImmMap1f(target, u1, u2, k, order, reinterpret_cast<const GLfloat*>(payload + header));
    return payload + header + 4 * __glListMapValues(target, order, 1);
}

// Reads what CompileMap2 stored: three words, the four domain ends as T, then the packed floats. T
// must be the type the op was compiled with, since it sets where the points begin.
template <typename T> const GLubyte* ExecMap2(const GLubyte* payload) {
    const GLenum target = Word(payload, 0);
    const GLint uorder = GLint(Word(payload, 1));
    const GLint vorder = GLint(Word(payload, 2));
    const GLuint header = 12 + 4 * sizeof(T);
    GLfloat domain[4];
    for (int i = 0; i < 4; ++i) {
        domain[i] = static_cast<GLfloat>(__glListRead<T>(payload + 12 + i * sizeof(T)));
    }
    const GLint k = __glEvalComponentCount(target);
    // A step in v is one point, `k` floats; a step in u is a whole row of vorder points. With k =
    // 3 and vorder = 4 the u stride is 12, and point (1, 2) starts at value (1 x 4 + 2) x 3 = 18.
    __glImmMap2f(target, domain[0], domain[1], vorder * k, uorder, domain[2], domain[3], k, vorder,
                 reinterpret_cast<const GLfloat*>(payload + header));
    return payload + header + 4 * __glListMapValues(target, uorder, vorder);
}

} // namespace

// ---- sizes --------------------------------------------------------------------------------------
std::uint64_t __glListImageBytes(GLsizei width, GLsizei height, GLenum format, GLenum type) {
    // The word-rounded size of a packed image: one of 9 bytes takes 12 in the op. Compile
    // procedures and executors must both use this size, or the list would be read on from the
    // wrong place.
    return RoundWord(__glImageSize(width, height, format, type));
}

std::uint64_t __glListBitmapBytes(GLsizei width, GLsizei height) {
    return RoundWord(__glImageSize(width, height, GL_COLOR_INDEX, GL_BITMAP));
}

std::uint64_t __glListMapValues(GLenum target, GLint uorder, GLint vorder) {
    // A bad target or a negative order counts as no values, so that the product is never taken of
    // a negative number. One-dimensional maps pass a vorder of 1.
    const GLint k = __glEvalComponentCount(target);
    if (k < 0 || uorder < 0 || vorder < 0) {
        return 0;
    }
    return std::uint64_t(k) * std::uint64_t(uorder) * std::uint64_t(vorder);
}

// Op 156 holds one element per array and leaves the totals unset, so its size comes from the
// element sizes. The two draw ops use the totals, which already include the count.
std::uint64_t __glListArrayBytes(GLuint opcode, const __GLArrayCopyInfo* info) {
    std::uint64_t bytes = 0;
    for (int a = 0; a < __GL_ARRAY_COUNT; ++a) {
        if (info->arrayFlags[a] != 0) {
            bytes += opcode == 156 ? info->elementSizes[a] : info->totalSizes[a];
        }
    }
    return bytes;
}

// Returns either the size of the entries, rounded to words, or a GL error code made negative.
// Callers test for below zero and recover the code with GLenum(-size): GL_INVALID_ENUM (0x0500)
// travels as -1280.
std::int64_t __glColorTableDataSize(GLenum target, GLenum format, GLenum type, GLsizei width) {
    if (!IsValueType(type)) {
        return -std::int64_t(GL_INVALID_ENUM);
    }
    // The range stops at GL_RGBA, which leaves the luminance formats out although textures accept
    // them.
    if (!((format >= GL_RED && format <= GL_RGBA) || IsBgr(format))) {
        return -std::int64_t(GL_INVALID_ENUM);
    }
    if (target != GL_TEXTURE_1D && target != GL_TEXTURE_2D && target != GL_PROXY_TEXTURE_1D &&
        target != GL_PROXY_TEXTURE_2D) {
        return -std::int64_t(GL_INVALID_ENUM);
    }
    return std::int64_t(__glListImageBytes(width, 1, format, type));
}

// The size of an op's payload, worked out from the words stored in it. It does not count the op's
// own first word, so it is 4 less than the `bytes` the compile procedure opened the op with. An
// opcode not listed gives 0.
GLuint __glListDataPayloadBytes(GLuint opcode, const GLubyte* p) {
    std::uint64_t bytes = 0;
    switch (opcode) {
    case 4:
        bytes = 24 + __glListBitmapBytes(GLsizei(Word(p, 0)), GLsizei(Word(p, 1)));
        break;
    case 66:
        // 32 x 32 bits, one eighth of that in bytes.
        bytes = 128;
        break;
    case 73:
        // Word 3 is the width, word 5 the format and word 6 the type, in the order the compile
        // procedure's `fields` has them. Reordering those fields means changing the numbers here
        // and in the executor.
        bytes = 28 + __glListImageBytes(GLsizei(Word(p, 3)), 1, Word(p, 5), Word(p, 6));
        break;
    case 74:
        bytes = 32 + __glListImageBytes(GLsizei(Word(p, 3)), GLsizei(Word(p, 4)), Word(p, 6),
                                        Word(p, 7));
        break;
    case 106:
    case 107:
        // 24 and 16 are CompileMap1's header for doubles and for floats.
        bytes = (opcode == 106 ? 24 : 16) + 4 * __glListMapValues(Word(p, 0), GLint(Word(p, 1)), 1);
        break;
    case 108:
    case 109:
        bytes = (opcode == 108 ? 44 : 28) +
                4 * __glListMapValues(Word(p, 0), GLint(Word(p, 1)), GLint(Word(p, 2)));
        break;
    case 136:
        bytes = 16 + __glListImageBytes(GLsizei(Word(p, 0)), GLsizei(Word(p, 1)), Word(p, 2),
                                        Word(p, 3));
        break;
    case 156:
    case 157:
    case 158: {
        __GLArrayCopyInfo info;
        std::memcpy(&info, p, sizeof(info));
        bytes = kArrayDataOffset + __glListArrayBytes(opcode, &info);
        break;
    }
    case 159:
        // The sub-image ops carry their image size as their last word, already rounded, so nothing
        // is derived from the format again.
        bytes = 28 + Word(p, 6);
        break;
    case 160:
        bytes = 36 + Word(p, 8);
        break;
    case 175:
    case 176: {
        // The marker must be tested first: with that bit set, the type word is no value type and
        // the size function would answer with an error. Word 2 is the width in op 175 and the
        // count in op 176, which is why one case serves both.
        const std::int64_t data =
            (Word(p, 4) & kNoTable) != 0
                ? 0
                : __glColorTableDataSize(Word(p, 0), Word(p, 3), Word(p, 4), GLsizei(Word(p, 2)));
        bytes = 20 + std::uint64_t(data > 0 ? data : 0);
        break;
    }
    case __GL_OP_BIND_LIST_TEXTURE:
        bytes = 4;
        break;
    default:
        break;
    }
    // Narrowing is possible because the compile procedures refuse an op larger than
    // __GL_LIST_MAX_OP_BYTES.
    return GLuint(bytes);
}

// ---- list textures ------------------------------------------------------------------------------
// A list texture bound in `gc` carries no name in the binding: it is found by its object and goes
// back to the default texture, as a named texture does when glDeleteTextures deletes it.
void __glDeleteListTextures(__GLContext* gc, __GLDisplayList* list) {
    if (list->textureCount != 0 && gc->textureNamespace != nullptr) {
        // The search goes on only while a list texture is bound in this context. With none bound,
        // the loop is skipped and the names are deleted directly.
        for (GLuint i = 0; i < list->textureCount && gc->listTextureBound; ++i) {
            __GLTextureObject* object = __glLookupTextureObject(gc, list->textures[i]);
            if (object == nullptr) {
                continue;
            }
            // Noted before the release, so that nothing depends on the object's pointer
            // afterwards. Entry 1 is the two-dimensional binding.
            const bool bound = gc->boundObject[1] == object;
            __glReleaseTextureObject(gc, object);
            if (bound) {
                // The binding returns to the default texture before the names are deleted below.
                __glBindTextureObject(gc, 1, 0);
            }
        }
        __glDeleteTextureNames(gc, GLsizei(list->textureCount), list->textures);
    }
    __glFree(list->textures);
    // Cleared so that a further call finds no names and does not free the array a second time.
    list->textures = nullptr;
    list->textureCount = 0;
}

// ---- compile procedures -------------------------------------------------------------------------
void __glCompilePayload(__GLSlot<4>, GLsizei width, GLsizei height, GLfloat xorig, GLfloat yorig,
                        GLfloat xmove, GLfloat ymove, const GLubyte* bitmap) {
    __GLContext* gc = Current();
    // The immediate command runs before the checks and gets the client's own arguments. A bad call
    // in this mode therefore goes both ways: the command handles it now, and the list gets op 169
    // for each later run.
    if (CompileAndExecute(gc)) {
        __glImmBitmap(width, height, xorig, yorig, xmove, ymove, bitmap);
    }
    if (width < 0 || height < 0) {
        __glRecordListError(gc, GL_INVALID_VALUE);
        return;
    }
    // 4 for the op's word and 24 for the record. A bitmap of zero width or height is still
    // compiled, because glBitmap also moves the raster position.
    const std::uint64_t bytes = 28 + __glListBitmapBytes(width, height);
    GLubyte* at = OpenDataOp(gc, 4, bytes);
    if (at == nullptr) {
        return;
    }
    const __GLBitmap record{width, height, xorig, yorig, xmove, ymove};
    std::memcpy(at + 4, &record, sizeof(record));
    StoreImage(gc, width, height, GL_COLOR_INDEX, GL_BITMAP, bitmap, at + 28);
    __glCloseListOp(gc, bytes);
}

void __glCompilePayload(__GLSlot<152>, const GLubyte* mask) {
    __GLContext* gc = Current();
    if (CompileAndExecute(gc)) {
        __glImmPolygonStipple(mask);
    }
    // The pattern has a fixed size, so nothing is checked: 4 + 128 bytes. The op's number is 66,
    // not the 152 of the slot.
    GLubyte* at = OpenDataOp(gc, 66, 132);
    if (at == nullptr) {
        return;
    }
    StoreImage(gc, 32, 32, GL_COLOR_INDEX, GL_BITMAP, mask, at + 4);
    __glCloseListOp(gc, 132);
}

void __glCompilePayload(__GLSlot<159>, GLenum target, GLint level, GLint internalFormat,
                        GLsizei width, GLint border, GLenum format, GLenum type,
                        const GLvoid* pixels) {
    __GLContext* gc = Current();
    // A proxy target runs now in both list modes, while the other targets run only when the list
    // is also being executed.
    if (CompileAndExecute(gc) || target == GL_PROXY_TEXTURE_1D) {
        __glImmTexImage1D(target, level, internalFormat, width, border, format, type, pixels);
    }
    if (target == GL_PROXY_TEXTURE_1D) {
        return; // a proxy answers at once and is not kept
    }
    if (const GLenum error = CheckTexImage(GL_TEXTURE_1D, target, width, 1, border, format, type)) {
        __glRecordListError(gc, error);
        return;
    }
    // 4 for the op's word and 28 for the seven fields, so the image starts at `at + 32`, which the
    // executor sees as payload + 28.
    const std::uint64_t bytes = 32 + __glListImageBytes(width, 1, format, type);
    GLubyte* at = OpenDataOp(gc, 73, bytes);
    if (at == nullptr) {
        return;
    }
    const GLuint fields[] = {
        target, GLuint(level), GLuint(internalFormat), GLuint(width), GLuint(border), format, type};
    std::memcpy(at + 4, fields, sizeof(fields));
    StoreImage(gc, width, 1, format, type, pixels, at + 32);
    __glCloseListOp(gc, bytes);
}

void __glCompilePayload(__GLSlot<160>, GLenum target, GLint level, GLint internalFormat,
                        GLsizei width, GLsizei height, GLint border, GLenum format, GLenum type,
                        const GLvoid* pixels) {
    __GLContext* gc = Current();
    if (target == GL_PROXY_TEXTURE_2D) {
        __glImmTexImage2D(target, level, internalFormat, width, height, border, format, type,
                          pixels);
        return; // a proxy answers at once and is not kept
    }
    // Checked before anything runs, unlike in the 1D command, because the answer decides whether
    // the immediate command may be called at all.
    const GLenum error = CheckTexImage(GL_TEXTURE_2D, target, width, height, border, format, type);
    // Name 0 stands for the default texture. A bound list texture carries no name either, so in
    // GL_COMPILE_AND_EXECUTE the mipmap levels after the first still take this path once the
    // object is bound.
    const bool listTexture = error == 0 && gc->texParams[1].name == 0;
    // Left out for a list texture, since the immediate command would change the texture bound now;
    // CompileListTexture binds the list's object instead. A call with a bad argument does come
    // through here, so that the command sees it.
    if (CompileAndExecute(gc) && !listTexture) {
        __glImmTexImage2D(target, level, internalFormat, width, height, border, format, type,
                          pixels);
    }
    if (error != 0) {
        __glRecordListError(gc, error);
        return;
    }
    if (listTexture) {
        CompileListTexture(gc, target, level, internalFormat, width, height, border, format, type,
                           pixels);
        return;
    }
    // With a named texture bound, the image is stored in the op and goes to whatever texture is
    // bound when the list runs. The header is eight words after the op's own.
    const std::uint64_t bytes = 36 + __glListImageBytes(width, height, format, type);
    GLubyte* at = OpenDataOp(gc, 74, bytes);
    if (at == nullptr) {
        return;
    }
    const GLuint fields[] = {target,
                             GLuint(level),
                             GLuint(internalFormat),
                             GLuint(width),
                             GLuint(height),
                             GLuint(border),
                             format,
                             type};
    std::memcpy(at + 4, fields, sizeof(fields));
    StoreImage(gc, width, height, format, type, pixels, at + 36);
    __glCloseListOp(gc, bytes);
}

// The template argument fixes the width of the stored domain, so type and opcode go in pairs: 106
// and 108 with GLdouble, 107 and 109 with GLfloat. The same pairs appear in the executors.
void __glCompilePayload(__GLSlot<192>, GLenum target, GLdouble u1, GLdouble u2, GLint stride,
                        GLint order, const GLdouble* points) {
    CompileMap1<GLdouble>(106, target, u1, u2, stride, order, points);
}

void __glCompilePayload(__GLSlot<193>, GLenum target, GLfloat u1, GLfloat u2, GLint stride,
                        GLint order, const GLfloat* points) {
    CompileMap1<GLfloat>(107, target, u1, u2, stride, order, points);
}

void __glCompilePayload(__GLSlot<194>, GLenum target, GLdouble u1, GLdouble u2, GLint ustride,
                        GLint uorder, GLdouble v1, GLdouble v2, GLint vstride, GLint vorder,
                        const GLdouble* points) {
    CompileMap2<GLdouble>(108, target, u1, u2, ustride, uorder, v1, v2, vstride, vorder, points);
}

void __glCompilePayload(__GLSlot<195>, GLenum target, GLfloat u1, GLfloat u2, GLint ustride,
                        GLint uorder, GLfloat v1, GLfloat v2, GLint vstride, GLint vorder,
                        const GLfloat* points) {
    CompileMap2<GLfloat>(109, target, u1, u2, ustride, uorder, v1, v2, vstride, vorder, points);
}

void __glCompilePayload(__GLSlot<226>, GLsizei width, GLsizei height, GLenum format, GLenum type,
                        const GLvoid* pixels) {
    __GLContext* gc = Current();
    if (CompileAndExecute(gc)) {
        __glImmDrawPixels(width, height, format, type, pixels);
    }
    // A negative size is reported ahead of a bad format or type. Zero passes and leaves an op
    // without image bytes.
    if (width < 0 || height < 0) {
        __glRecordListError(gc, GL_INVALID_VALUE);
        return;
    }
    const bool indexFormat = format == GL_COLOR_INDEX || format == GL_STENCIL_INDEX;
    // This range starts at GL_COLOR_INDEX, so unlike the texture check it takes in stencil and
    // depth. GL_BITMAP goes with the colour and stencil indices but not with depth.
    const bool known = (format >= GL_COLOR_INDEX && format <= GL_LUMINANCE_ALPHA) || IsBgr(format);
    if (!known || !IsPixelTypeFor(type, indexFormat)) {
        __glRecordListError(gc, GL_INVALID_ENUM);
        return;
    }
    const std::uint64_t bytes = 20 + __glListImageBytes(width, height, format, type);
    GLubyte* at = OpenDataOp(gc, 136, bytes);
    if (at == nullptr) {
        return;
    }
    const GLuint fields[] = {GLuint(width), GLuint(height), format, type};
    std::memcpy(at + 4, fields, sizeof(fields));
    StoreImage(gc, width, height, format, type, pixels, at + 20);
    __glCloseListOp(gc, bytes);
}

void __glCompilePayload(__GLSlot<246>, GLint i) {
    __GLContext* gc = Current();
    if (CompileAndExecute(gc)) {
        __glImmArrayElement(i);
    }
    // One element, read from the arrays as they are now. Mode, index type and index list play no
    // part in op 156.
    CompileArrays(gc, 156, 0, i, 1, 0, nullptr);
}

void __glCompilePayload(__GLSlot<247>, GLenum mode, GLint first, GLsizei count) {
    __GLContext* gc = Current();
    if (CompileAndExecute(gc)) {
        __glImmDrawArrays(mode, first, count);
    }
    if (const GLenum error = CheckDraw(mode, count)) {
        __glRecordListError(gc, error);
        return;
    }
    // The elements `first` to `first` + `count` - 1 are copied, array after array. No index type
    // is needed, as op 157 never reads an index.
    CompileArrays(gc, 157, mode, first, count, 0, nullptr);
}

void __glCompilePayload(__GLSlot<248>, GLenum mode, GLsizei count, GLenum type,
                        const GLvoid* indices) {
    __GLContext* gc = Current();
    if (CompileAndExecute(gc)) {
        __glImmDrawElements(mode, count, type, indices);
    }
    GLenum error = CheckDraw(mode, count);
    // The type is looked at only when mode and count were good, so their error comes first. It has
    // to be settled here because IndexAt treats any type it does not name as 32-bit indices.
    if (error == 0 && type != GL_UNSIGNED_BYTE && type != GL_UNSIGNED_SHORT &&
        type != GL_UNSIGNED_INT) {
        error = GL_INVALID_ENUM;
    }
    if (error != 0) {
        __glRecordListError(gc, error);
        return;
    }
    CompileArrays(gc, 158, mode, 0, count, type, indices);
}

void __glCompilePayload(__GLSlot<249>, GLenum target, GLint level, GLint xoffset, GLsizei width,
                        GLenum format, GLenum type, const GLvoid* pixels) {
    __GLContext* gc = Current();
    if (CompileAndExecute(gc) || target == GL_PROXY_TEXTURE_1D) {
        __glImmTexSubImage1D(target, level, xoffset, width, format, type, pixels);
    }
    if (target == GL_PROXY_TEXTURE_1D) {
        return;
    }
    if (const GLenum error = CheckTexSubImage(width, 1, format, type)) {
        __glRecordListError(gc, error);
        return;
    }
    const std::uint64_t image = __glListImageBytes(width, 1, format, type);
    const std::uint64_t bytes = 32 + image;
    GLubyte* at = OpenDataOp(gc, 159, bytes);
    if (at == nullptr) {
        return;
    }
    // `image` is narrowed to 32 bits only after OpenDataOp has accepted the whole op, so the
    // stored size is exact. The executor steps over the image by this word.
    const GLuint fields[] = {target, GLuint(level), GLuint(xoffset), GLuint(width),
                             format, type,          GLuint(image)};
    std::memcpy(at + 4, fields, sizeof(fields));
    StoreImage(gc, width, 1, format, type, pixels, at + 32);
    __glCloseListOp(gc, bytes);
}

void __glCompilePayload(__GLSlot<250>, GLenum target, GLint level, GLint xoffset, GLint yoffset,
                        GLsizei width, GLsizei height, GLenum format, GLenum type,
                        const GLvoid* pixels) {
    __GLContext* gc = Current();
    if (CompileAndExecute(gc) || target == GL_PROXY_TEXTURE_2D) {
        __glImmTexSubImage2D(target, level, xoffset, yoffset, width, height, format, type, pixels);
    }
    // The proxy call has been passed on to the immediate command and leaves nothing in the list.
    // Other targets are stored as given.
    if (target == GL_PROXY_TEXTURE_2D) {
        return;
    }
    if (const GLenum error = CheckTexSubImage(width, height, format, type)) {
        __glRecordListError(gc, error);
        return;
    }
    const std::uint64_t image = __glListImageBytes(width, height, format, type);
    const std::uint64_t bytes = 40 + image;
    GLubyte* at = OpenDataOp(gc, 160, bytes);
    if (at == nullptr) {
        return;
    }
    // Nine words with the image size last, at word 8. With the op's own word that makes 40 bytes
    // before the image.
    const GLuint fields[] = {target,          GLuint(level), GLuint(xoffset),
                             GLuint(yoffset), GLuint(width), GLuint(height),
                             format,          type,          GLuint(image)};
    std::memcpy(at + 4, fields, sizeof(fields));
    StoreImage(gc, width, height, format, type, pixels, at + 40);
    __glCloseListOp(gc, bytes);
}

namespace {

bool IsTableInternalFormat(GLenum internalFormat) {
    // 3 and 4 are the old way of giving a component count as internal format. GL_RGB4 to GL_RGBA16
    // is one run of consecutive values with the sized RGB and RGBA formats; GL_R3_G3_B2 lies
    // outside it and is named alone.
    return internalFormat == 3 || internalFormat == 4 || internalFormat == GL_RGB ||
           internalFormat == GL_RGBA || internalFormat == GL_R3_G3_B2 ||
           (internalFormat >= GL_RGB4 && internalFormat <= GL_RGBA16) || IsBgr(internalFormat);
}

// ops 175 and 176: five argument words and the entries. A NULL table stores no entries and marks
// the type word with kNoTable, so that the run passes NULL as the command was given it: the
// commands check their arguments and then change nothing for a NULL table.
void CompileTable(__GLContext* gc, GLuint op, GLuint (&fields)[5], GLsizei entries, GLenum format,
                  GLenum type, const GLvoid* table, std::int64_t size) {
    if (table == nullptr) {
        // The top bit is free, since a type that got this far lies between GL_BYTE and GL_FLOAT.
        // The executors mask it off before they pass the type on.
        fields[4] |= kNoTable;
        size = 0;
    }
    const std::uint64_t bytes = 24 + std::uint64_t(size);
    GLubyte* at = OpenDataOp(gc, op, bytes);
    if (at == nullptr) {
        return;
    }
    std::memcpy(at + 4, fields, sizeof(fields));
    // StoreImage would fill in zeros for a NULL table, and there is no room for them here: the op
    // ends after its 24 bytes.
    if (table != nullptr) {
        StoreImage(gc, entries, 1, format, type, table, at + 24);
    }
    __glCloseListOp(gc, bytes);
}

} // namespace

void __glCompilePayload(__GLSlot<259>, GLenum target, GLenum internalFormat, GLsizei width,
                        GLenum format, GLenum type, const GLvoid* table, GLint packed) {
    __GLContext* gc = Current();
    if (CompileAndExecute(gc) || target == GL_PROXY_TEXTURE_1D) {
        // `packed` goes to the immediate command alone and is not stored. The executor passes 1 in
        // its place, as the entries in the op are packed by then.
        __glImmColorTableEXT(target, internalFormat, width, format, type, table, packed);
    }
    if (target == GL_PROXY_TEXTURE_1D) {
        return;
    }
    const std::int64_t size = __glColorTableDataSize(target, format, type, width);
    // This return also guards CompileTable, which adds the size to the op's length as an unsigned
    // number.
    if (size < 0) {
        __glRecordListError(gc, GLenum(-size));
        return;
    }
    if (!IsTableInternalFormat(internalFormat)) {
        __glRecordListError(gc, GL_INVALID_ENUM);
        return;
    }
    // The width must be word 2 and format and type words 3 and 4, because the size function reads
    // them there for this op and for op 176.
    GLuint fields[5] = {target, internalFormat, GLuint(width), format, type};
    CompileTable(gc, 175, fields, width, format, type, table, size);
}

void __glCompilePayload(__GLSlot<260>, GLenum target, GLsizei start, GLsizei count, GLenum format,
                        GLenum type, const GLvoid* table, GLint packed) {
    __GLContext* gc = Current();
    if (CompileAndExecute(gc)) {
        __glImmColorSubTableEXT(target, start, count, format, type, table, packed);
    }
    const std::int64_t size = __glColorTableDataSize(target, format, type, count);
    if (size < 0) {
        __glRecordListError(gc, GLenum(-size));
        return;
    }
    // `start` takes the word that op 175 uses for the internal format, which keeps the number of
    // entries at word 2. It is stored unchecked.
    GLuint fields[5] = {target, GLuint(start), GLuint(count), format, type};
    CompileTable(gc, 176, fields, count, format, type, table, size);
}

// ---- executors ----------------------------------------------------------------------------------
// The Bitmap device procedure with the record at the op's head and the bits after it.
template <> const GLubyte* __glExecPayload<4>(const GLubyte* payload) {
    __GLContext* gc = Current();
    const auto* record = reinterpret_cast<const __GLBitmap*>(payload);
    gc->deviceProcs->Bitmap(gc, record, payload + sizeof(__GLBitmap));
    // An executor returns the address just after its payload, where the next op begins.
    return payload + sizeof(__GLBitmap) + __glListBitmapBytes(record->width, record->height);
}

// The stipple as glPolygonStipple sets it, from the stored rows (no glBegin/glEnd check).
template <> const GLubyte* __glExecPayload<66>(const GLubyte* payload) {
    __GLContext* gc = Current();
    // The rows are replaced first, then converted for the context, and the hook is queued last,
    // once both are up to date.
    std::memcpy(gc->polygonStippleRows, payload, sizeof(gc->polygonStippleRows));
    __glConvertPolygonStipple(gc);
    __glQueueHook(gc, __GL_HW_HOOK_POLYGON_STIPPLE);
    return payload + 128;
}

template <> const GLubyte* __glExecPayload<73>(const GLubyte* payload) {
    // The image is handed over where it lies in the list, after the seven words.
    __glTexImage1DPacked(Word(payload, 0), GLint(Word(payload, 1)), GLint(Word(payload, 2)),
                         GLsizei(Word(payload, 3)), GLint(Word(payload, 4)), Word(payload, 5),
                         Word(payload, 6), payload + 28);
    // The step to the next op comes from the same words the call was made with, through the
    // function the sizes are kept in.
    return payload + __glListDataPayloadBytes(73, payload);
}

template <> const GLubyte* __glExecPayload<74>(const GLubyte* payload) {
    __glTexImage2DPacked(Word(payload, 0), GLint(Word(payload, 1)), GLint(Word(payload, 2)),
                         GLsizei(Word(payload, 3)), GLsizei(Word(payload, 4)),
                         GLint(Word(payload, 5)), Word(payload, 6), Word(payload, 7), payload + 32);
    return payload + __glListDataPayloadBytes(74, payload);
}

template <> const GLubyte* __glExecPayload<106>(const GLubyte* payload) {
    return ExecMap1<GLdouble>(payload);
}

template <> const GLubyte* __glExecPayload<107>(const GLubyte* payload) {
    return ExecMap1<GLfloat>(payload);
}

template <> const GLubyte* __glExecPayload<108>(const GLubyte* payload) {
    return ExecMap2<GLdouble>(payload);
}

template <> const GLubyte* __glExecPayload<109>(const GLubyte* payload) {
    return ExecMap2<GLfloat>(payload);
}

// The device procedure glDrawPixels calls after unpacking, behind the command's own checks (the
// context's mode and buffers decide what may be drawn when the list runs).
template <> const GLubyte* __glExecPayload<136>(const GLubyte* payload) {
    const GLsizei width = GLsizei(Word(payload, 0));
    const GLsizei height = GLsizei(Word(payload, 1));
    const GLenum format = Word(payload, 2);
    const GLenum type = Word(payload, 3);
    // Computed before the checks, because the op must be stepped over even when nothing may be
    // drawn.
    const std::uint64_t image = __glListImageBytes(width, height, format, type);
    __GLContext* gc = __glContextOutsideBeginEnd();
    if (gc != nullptr && __glCheckDrawPixelsArgs(gc, width, height, format, type)) {
        // An image without bytes is passed as NULL, not as the address of whatever follows the op.
        gc->deviceProcs->DrawPixels(gc, width, height, format, type,
                                    image != 0 ? payload + 16 : nullptr);
    }
    return payload + 16 + image;
}

template <> const GLubyte* __glExecPayload<156>(const GLubyte* payload) {
    __GLArrayCopyInfo info;
    std::memcpy(&info, payload, sizeof(info));
    const GLubyte* element = payload + kArrayDataOffset;
    // Walks the arrays in the order they were stored. With a normal and a position of 16 bytes
    // each, the normal is read at payload + 96, the position at payload + 112, and payload + 128
    // is returned.
    for (int a : kArrayOrder) {
        if (info.arrayFlags[a] != 0) {
            info.fetchProcs[a](element);
            element += info.elementSizes[a];
        }
    }
    return element;
}

namespace {

// Begin, the stored vertices, End through the execute-time dispatch. Draw arrays keeps each
// array's elements together (`records` false); draw elements one record per vertex.
const GLubyte* ExecArrayDraw(const GLubyte* payload, bool records) {
    __GLContext* gc = Current();
    __GLArrayCopyInfo info;
    std::memcpy(&info, payload, sizeof(info));
    struct Active {
        __GLArrayFetchProc fetch;
        const GLubyte* base;
        GLuint step;
    } active[__GL_ARRAY_COUNT];
    int n = 0;
    const GLubyte* data = payload + kArrayDataOffset;
    GLuint offset = 0;
    GLuint record = 0;
    // The length of a whole record is needed before the first entry is filled in, because with
    // `records` true every array steps by it.
    for (int a : kArrayOrder) {
        if (info.arrayFlags[a] != 0) {
            record += info.elementSizes[a];
        }
    }
    for (int a : kArrayOrder) {
        if (info.arrayFlags[a] == 0) {
            continue;
        }
        // Two arrays of 16-byte elements: as records they start at 0 and 16 and both step by 32.
        // Kept apart, with three vertices, they start at 0 and 48 and step by 16.
        if (records) {
            active[n++] = {info.fetchProcs[a], data + offset, record};
            offset += info.elementSizes[a];
        } else {
            active[n++] = {info.fetchProcs[a], data + offset, info.elementSizes[a]};
            offset += info.totalSizes[a];
        }
    }
    gc->execProcs->Begin(info.mode);
    // For each vertex the entries run in stored order, which puts the position last. With a count
    // of 0 the Begin and End are still issued.
    for (GLuint i = 0; i < info.count; ++i) {
        for (int k = 0; k < n; ++k) {
            active[k].fetch(active[k].base + std::size_t(i) * active[k].step);
        }
    }
    gc->execProcs->End(); // read again: Begin may have installed other tables
    // 157 is right for both layouts: they hold the same bytes in a different order, and the totals
    // give their sum. Only op 156 is sized another way.
    return data + __glListArrayBytes(157, &info);
}

} // namespace

template <> const GLubyte* __glExecPayload<157>(const GLubyte* payload) {
    return ExecArrayDraw(payload, false);
}

template <> const GLubyte* __glExecPayload<158>(const GLubyte* payload) {
    return ExecArrayDraw(payload, true);
}

template <> const GLubyte* __glExecPayload<159>(const GLubyte* payload) {
    __glTexSubImage1DPacked(Word(payload, 0), GLint(Word(payload, 1)), GLint(Word(payload, 2)),
                            GLsizei(Word(payload, 3)), Word(payload, 4), Word(payload, 5),
                            payload + 28);
    // The stored size is already rounded to words, so this is the next op's address without any
    // further calculation.
    return payload + 28 + Word(payload, 6);
}

template <> const GLubyte* __glExecPayload<160>(const GLubyte* payload) {
    __glTexSubImage2DPacked(Word(payload, 0), GLint(Word(payload, 1)), GLint(Word(payload, 2)),
                            GLint(Word(payload, 3)), GLsizei(Word(payload, 4)),
                            GLsizei(Word(payload, 5)), Word(payload, 6), Word(payload, 7),
                            payload + 36);
    return payload + 36 + Word(payload, 8);
}

template <> const GLubyte* __glExecPayload<172>(const GLubyte* payload) {
    // The payload is the texture name alone. The bind procedure gets its address and returns the
    // position after it, which becomes this executor's result.
    return reinterpret_cast<const GLubyte*>(
        __glExecBindListTexture(reinterpret_cast<const GLuint*>(payload)));
}

template <> const GLubyte* __glExecPayload<175>(const GLubyte* payload) {
    const GLuint type = Word(payload, 4);
    // For a NULL table the marker is taken off the type and NULL is passed again. Otherwise the
    // entries start after the five words, at payload + 20.
    __glImmColorTableEXT(Word(payload, 0), Word(payload, 1), GLsizei(Word(payload, 2)),
                         Word(payload, 3), type & ~kNoTable,
                         (type & kNoTable) != 0 ? nullptr : payload + 20, 1);
    // The size function looks for the marker itself, so the step is 20 bytes when no entries were
    // stored.
    return payload + __glListDataPayloadBytes(175, payload);
}

template <> const GLubyte* __glExecPayload<176>(const GLubyte* payload) {
    const GLuint type = Word(payload, 4);
    // Word 1 is the first entry to replace and word 2 the number of entries; the rest of the
    // payload is read as in op 175.
    __glImmColorSubTableEXT(Word(payload, 0), GLsizei(Word(payload, 1)), GLsizei(Word(payload, 2)),
                            Word(payload, 3), type & ~kNoTable,
                            (type & kNoTable) != 0 ? nullptr : payload + 20, 1);
    return payload + __glListDataPayloadBytes(176, payload);
}
