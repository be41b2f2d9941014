// The client vertex arrays: a draw is exactly the sequence of immediate calls it stands for (every
// accepted size and type, the attribute order, index reuse), the pointer commands' error order,
// the element steps, glInterleavedArrays for all fourteen formats, the draw commands' errors and
// empty draws, the client-attribute pop, the fetch procedures a new context starts with, and the
// copy procedures of the list compiler.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <type_traits>
#include <vector>

#include "icd/dlist/dlist.h"
#include "tests/icd/support/gl_state_fixture.h"
#include "tests/icd/support/recording_procs.h"

namespace {

using kvxtest::ContextFormat;
using kvxtest::GlStateFixture;
using kvxtest::RecordedCall;
using kvxtest::RecordedCalls;

// The order matches the slots of gc->arraySteps and gc->arrayFetchProcs as the tests below index
// them: 0 vertex, 1 normal, 2 colour, 3 index, 4 texture coordinate, 5 edge flag. The loops over
// this list only enable or disable arrays, so they don't depend on it.
constexpr GLenum kArrayNames[] = {GL_VERTEX_ARRAY, GL_NORMAL_ARRAY,        GL_COLOR_ARRAY,
                                  GL_INDEX_ARRAY,  GL_TEXTURE_COORD_ARRAY, GL_EDGE_FLAG_ARRAY};

// An RGBA software context (8 bits per component, so the colour scale is 255) whose execute table
// records.
class ArrayTest : public GlStateFixture {
protected:
    void SetUp() override {
        GlStateFixture::SetUp();
        ContextFormat format;
        format.hardwarePath = false;
        format.colorBits = 32;
        format.alphaBits = 8;
        CreateContext(format);
        // The table can only be swapped once CreateContext has made a context. From here on,
        // Begin, End and the Vertex calls end up in RecordedCalls(), whether an array draw or a
        // reference sequence makes them.
        gc->execProcs = kvxtest::RecordingExecProcs();
        // A copy by value, taken before the test touches any attribute, so RestoreCurrent can
        // bring this state back as often as needed.
        start_ = gc->current;
        // The recorder is reached through a global function and not owned by the fixture, so calls
        // left from an earlier test are dropped here.
        RecordedCalls().clear();
    }

    // Hands over everything recorded since the last take and leaves the recorder empty. Tests take
    // the draw's calls first and then build the reference, so the two sequences never mix.
    std::vector<RecordedCall> TakeCalls() {
        std::vector<RecordedCall> calls = std::move(RecordedCalls());
        // A moved-from vector is valid but its contents are unspecified, so it is cleared
        // explicitly before the next call is recorded.
        RecordedCalls().clear();
        return calls;
    }
    // Back to the current attributes the test started with, before a reference sequence.
    void RestoreCurrent() { gc->current = start_; }

    // Needed between cases in one test: an array left enabled would still be fetched through the
    // pointer an earlier case gave it.
    void DisableAllArrays() {
        for (GLenum array : kArrayNames) {
            __glImmDisableClientState(array);
        }
    }

    // Also the expected value where a draw must leave an attribute untouched, or has not reached
    // it yet.
    __GLCurrentAttribs start_{};
};

// ---- a draw is the immediate sequence -----------------------------------------------------------
// Four elements of every array; the vertex array of three floats.
struct Elements {
    GLfloat vertices[4][3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}};
    // Neighbouring elements differ, so a vertex or a colour snapshot that sees the wrong element's
    // normal is noticed; elements 0 and 1 differ in y and z.
    GLfloat normals[4][3] = {{0, 0, 1}, {0, 1, 0}, {1, 0, 0}, {0.5f, 0.5f, 0}};
    // The alphas 255, 128, 64 and 6 all differ, so alpha alone tells which element a colour came
    // from.
    GLubyte colors[4][4] = {{255, 0, 0, 255}, {0, 255, 0, 128}, {0, 0, 255, 64}, {9, 8, 7, 6}};
    // Element 0 holds 3 and element 1 holds 1. The fetch order test relies on neighbours
    // differing: it expects the current index not to be the element's own value yet when the
    // colour arrives.
    GLubyte indices[4] = {3, 1, 4, 1};
    GLshort texCoords[4][2] = {{1, 2}, {3, 4}, {5, 6}, {7, 8}};
    GLboolean edges[4] = {GL_FALSE, GL_TRUE, GL_FALSE, GL_TRUE};
};

// Stride 0 means tightly packed. The context keeps the addresses and reads them at draw time, so
// `e` has to outlive the draws made after this call.
void PointAt(const Elements& e) {
    __glImmVertexPointer(3, GL_FLOAT, 0, e.vertices);
    __glImmNormalPointer(GL_FLOAT, 0, e.normals);
    __glImmColorPointer(4, GL_UNSIGNED_BYTE, 0, e.colors);
    __glImmIndexPointer(GL_UNSIGNED_BYTE, 0, e.indices);
    __glImmTexCoordPointer(2, GL_SHORT, 0, e.texCoords);
    __glImmEdgeFlagPointer(0, e.edges);
    for (GLenum array : kArrayNames) {
        __glImmEnableClientState(array);
    }
}

// What an application would call for element n, in the order the arrays are fetched.
void ImmediateElement(__GLContext* gc, const Elements& e, int n) {
    // The attribute commands only change the current attributes and add no recorded call. They
    // show up in the comparison through the vertex that follows, since a recorded vertex carries
    // the attributes current at that moment.
    __glImmEdgeFlagv(&e.edges[n]);
    __glImmTexCoord2sv(e.texCoords[n]);
    __glImmColor4ubv(e.colors[n]);
    __glImmIndexubv(&e.indices[n]);
    __glImmNormal3fv(e.normals[n]);
    // Has to come last, because the recorded vertex captures what the commands above have set. It
    // goes through the exec table, where the recorder sits, and not through an __glImm command.
    gc->execProcs->Vertex3f(e.vertices[n][0], e.vertices[n][1], e.vertices[n][2]);
}

// Plays the listed elements between Begin and End and returns what was recorded; an element may be
// listed twice. The caller must have taken the draw's calls and restored the current attributes
// first, or old calls and attributes would end up in the reference.
std::vector<RecordedCall> Reference(__GLContext* gc, const Elements& e, GLenum mode,
                                    std::vector<int> elements) {
    gc->execProcs->Begin(mode);
    for (int n : elements) {
        ImmediateElement(gc, e, n);
    }
    gc->execProcs->End();
    std::vector<RecordedCall> calls = std::move(RecordedCalls());
    RecordedCalls().clear();
    return calls;
}

TEST_F(ArrayTest, DrawArraysIsTheImmediateSequence) {
    const Elements e;
    PointAt(e);
    // First 1 and count 3 read elements 1, 2 and 3, so a draw that ignored `first` would differ in
    // its first vertex.
    __glImmDrawArrays(GL_TRIANGLE_STRIP, 1, 3);
    const std::vector<RecordedCall> drawn = TakeCalls();
    // Begin, three vertices and End; the attributes add no calls of their own.
    ASSERT_EQ(drawn.size(), 5u);
    // The draw left element 3's attributes current. Both sequences must start from the same state
    // to be comparable.
    RestoreCurrent();
    EXPECT_EQ(drawn, Reference(gc, e, GL_TRIANGLE_STRIP, {1, 2, 3}));
    EXPECT_EQ(TakeError(), GL_NO_ERROR);
}

TEST_F(ArrayTest, DrawElementsFetchesEachIndexAsOftenAsItIsListed) {
    const Elements e;
    PointAt(e);
    // Element 2 is listed twice with element 0 in between, so its attributes have to be fetched
    // again for the third vertex. The same list in three widths catches an index read with the
    // wrong size.
    const GLubyte bytes[] = {2, 0, 2};
    const GLushort shorts[] = {2, 0, 2};
    const GLuint ints[] = {2, 0, 2};
    const std::pair<GLenum, const void*> lists[] = {
        {GL_UNSIGNED_BYTE, bytes}, {GL_UNSIGNED_SHORT, shorts}, {GL_UNSIGNED_INT, ints}};
    for (const auto& [type, list] : lists) {
        // The reference of the previous pass changed the current attributes, so they are reset
        // before the draw as well as before its reference.
        RestoreCurrent();
        __glImmDrawElements(GL_LINES, 3, type, list);
        const std::vector<RecordedCall> drawn = TakeCalls();
        RestoreCurrent();
        EXPECT_EQ(drawn, Reference(gc, e, GL_LINES, {2, 0, 2})) << std::hex << type;
    }
    // Signed shorts are no index type, even though the data would be readable. The refusal comes
    // before Begin, so not a single call is recorded.
    __glImmDrawElements(GL_LINES, 3, GL_SHORT, shorts);
    EXPECT_EQ(TakeError(), GL_INVALID_ENUM);
    EXPECT_TRUE(TakeCalls().empty());
}

TEST_F(ArrayTest, ArrayElementEmitsOneVertexInsideBeginEnd) {
    const Elements e;
    PointAt(e);
    EnterBeginEnd();
    // Only one vertex is expected from this, with no Begin or End of its own; the surrounding pair
    // belongs to the caller.
    __glImmArrayElement(2);
    const GLfloat q[2] = {1, 2};
    __glImmVertexPointer(2, GL_FLOAT, 0, q); // pointer commands are accepted inside Begin/End
    LeaveBeginEnd();
    EXPECT_EQ(TakeError(), GL_NO_ERROR);
    const std::vector<RecordedCall> drawn = TakeCalls();
    RestoreCurrent();
    // ImmediateElement is used directly instead of Reference, which would add a Begin and an End
    // that the recorded calls don't contain.
    ImmediateElement(gc, e, 2);
    EXPECT_EQ(drawn, TakeCalls());
    EXPECT_EQ(gc->vertexArray.vertex.pointer, q);
}

// The order of the fetches shows in what the colour procedure sees: the edge flag and texture
// coordinate of the element are set before its colour and index, its normal only after them.
std::vector<__GLCurrentAttribs> gAtColor;
// Stands in for the context's colour procedure, which runs after a colour change and after an
// index change. It copies the whole attribute state each time. A plain function pointer can't
// capture anything, hence the vector at namespace scope.
void RecordColorProc(__GLContext* gc) {
    gAtColor.push_back(gc->current);
}

TEST_F(ArrayTest, AttributesAreFetchedEdgeTextureColorIndexNormalThenVertex) {
    const Elements e;
    PointAt(e);
    // The vector outlives the test, so snapshots from an earlier run in the same process would
    // shift the positions checked below.
    gAtColor.clear();
    gc->colorProc = RecordColorProc;
    __glImmDrawArrays(GL_POINTS, 0, 2);
    ASSERT_EQ(gAtColor.size(), 4u); // colour and index of two elements
    for (int n = 0; n < 2; ++n) {
        // Each element leaves two snapshots, colour first: element 0 has entries 0 and 1, element
        // 1 has entries 2 and 3.
        const __GLCurrentAttribs& atColor = gAtColor[2 * n];
        const __GLCurrentAttribs& atIndex = gAtColor[2 * n + 1];
        EXPECT_EQ(atColor.edgeFlag, e.edges[n]);
        EXPECT_EQ(atColor.texture[0], GLfloat(e.texCoords[n][0]));
        // Unsigned bytes are scaled to 0..1, so element 1's alpha of 128 arrives as 128/255.
        EXPECT_EQ(atColor.userColor[3], GLfloat(e.colors[n][3]) / 255.0f);
        EXPECT_NE(atColor.userIndex, GLfloat(e.indices[n])) << "index before colour";
        EXPECT_EQ(atIndex.userIndex, GLfloat(e.indices[n]));
        // While the index is being set, the normal must still be the one from before this element:
        // the starting normal for element 0, then normals[0] for element 1. For element 1 that
        // means y is still 0 where its own normal has 1.
        const GLfloat* previousNormal = n == 0 ? start_.normal : e.normals[n - 1];
        EXPECT_EQ(atIndex.normal[0], previousNormal[0]) << "normal before index";
        EXPECT_EQ(atIndex.normal[1], previousNormal[1]);
    }
    const std::vector<RecordedCall> drawn = TakeCalls();
    ASSERT_EQ(drawn.size(), 4u);
    // Entry 0 is Begin and entry 1 the first vertex, so entry 2 is element 1. Its normal has
    // arrived by then, although the colour snapshot did not show it.
    EXPECT_EQ(drawn[2].normal[1], e.normals[1][1]) << "the vertex sees its own normal";
}

// Every size and type each array accepts reads like the immediate command of that size and type.
struct FetchCase {
    // Shown by SCOPED_TRACE when a case fails, as all cases run in one test.
    const char* name;
    GLenum array;
    // Components per element. The normal, index and edge flag pointer commands take no size, but
    // the test still needs it to work out how many values to fill and how far apart the elements
    // lie.
    GLint size;
    // 0 for the edge flag array, whose pointer command takes no type.
    GLenum type;
    // Issues the equivalent command for the one element at the given address. The context is
    // passed because the vertex cases call through its exec table; the other cases ignore it.
    std::function<void(__GLContext*, const void*)> immediate;
};

// `Command` serves twice, as the printed name and pasted onto __glImm to form the function.
// KVX_COLOR_CASES(3), for example, passes Color3bv, which becomes the name "Color3bv" and a call
// to __glImmColor3bv with a GLbyte pointer.
#define KVX_VECTOR_CASE(Array, Command, Size, Type, T)                                             \
    FetchCase {                                                                                    \
#Command, Array, Size, Type,                                                               \
            [](__GLContext*, const void* p) { __glImm##Command(static_cast<const T*>(p)); }        \
    }
// Colours accept all eight types, signed and unsigned; N is 3 or 4.
#define KVX_COLOR_CASES(N)                                                                         \
    KVX_VECTOR_CASE(GL_COLOR_ARRAY, Color##N##bv, N, GL_BYTE, GLbyte),                             \
        KVX_VECTOR_CASE(GL_COLOR_ARRAY, Color##N##ubv, N, GL_UNSIGNED_BYTE, GLubyte),              \
        KVX_VECTOR_CASE(GL_COLOR_ARRAY, Color##N##sv, N, GL_SHORT, GLshort),                       \
        KVX_VECTOR_CASE(GL_COLOR_ARRAY, Color##N##usv, N, GL_UNSIGNED_SHORT, GLushort),            \
        KVX_VECTOR_CASE(GL_COLOR_ARRAY, Color##N##iv, N, GL_INT, GLint),                           \
        KVX_VECTOR_CASE(GL_COLOR_ARRAY, Color##N##uiv, N, GL_UNSIGNED_INT, GLuint),                \
        KVX_VECTOR_CASE(GL_COLOR_ARRAY, Color##N##fv, N, GL_FLOAT, GLfloat),                       \
        KVX_VECTOR_CASE(GL_COLOR_ARRAY, Color##N##dv, N, GL_DOUBLE, GLdouble)
// Texture coordinates accept only these four types. Byte types are refused, which the pointer
// error test checks.
#define KVX_TEX_COORD_CASES(N)                                                                     \
    KVX_VECTOR_CASE(GL_TEXTURE_COORD_ARRAY, TexCoord##N##sv, N, GL_SHORT, GLshort),                \
        KVX_VECTOR_CASE(GL_TEXTURE_COORD_ARRAY, TexCoord##N##iv, N, GL_INT, GLint),                \
        KVX_VECTOR_CASE(GL_TEXTURE_COORD_ARRAY, TexCoord##N##fv, N, GL_FLOAT, GLfloat),            \
        KVX_VECTOR_CASE(GL_TEXTURE_COORD_ARRAY, TexCoord##N##dv, N, GL_DOUBLE, GLdouble)
// The vertex forms convert each coordinate to float by value and call the Vertex slot.
#define KVX_VERTEX_CASE(N, Type, T)                                                                \
    FetchCase {                                                                                    \
        "Vertex" #N #T, GL_VERTEX_ARRAY, N, Type, [](__GLContext* gc, const void* p) {             \
            const T* v = static_cast<const T*>(p);                                                 \
            if constexpr (N == 2) {                                                                \
                gc->execProcs->Vertex2f(GLfloat(v[0]), GLfloat(v[1]));                             \
            } else if constexpr (N == 3) {                                                         \
                gc->execProcs->Vertex3f(GLfloat(v[0]), GLfloat(v[1]), GLfloat(v[2]));              \
            } else {                                                                               \
                gc->execProcs->Vertex4f(GLfloat(v[0]), GLfloat(v[1]), GLfloat(v[2]),               \
                                        GLfloat(v[3]));                                            \
            }                                                                                      \
        }                                                                                          \
    }
// Vertices accept the same four types as texture coordinates, in sizes 2 to 4.
#define KVX_VERTEX_CASES(N)                                                                        \
    KVX_VERTEX_CASE(N, GL_SHORT, GLshort), KVX_VERTEX_CASE(N, GL_INT, GLint),                      \
        KVX_VERTEX_CASE(N, GL_FLOAT, GLfloat), KVX_VERTEX_CASE(N, GL_DOUBLE, GLdouble)

// 55 cases: 12 vertex, 5 normal, 16 colour, 5 index, 16 texture coordinate and 1 edge flag. A
// newly accepted size or type needs a row here to be covered.
const FetchCase kFetchCases[] = {
    KVX_VERTEX_CASES(2),
    KVX_VERTEX_CASES(3),
    KVX_VERTEX_CASES(4),
    KVX_VECTOR_CASE(GL_NORMAL_ARRAY, Normal3bv, 3, GL_BYTE, GLbyte),
    KVX_VECTOR_CASE(GL_NORMAL_ARRAY, Normal3sv, 3, GL_SHORT, GLshort),
    KVX_VECTOR_CASE(GL_NORMAL_ARRAY, Normal3iv, 3, GL_INT, GLint),
    KVX_VECTOR_CASE(GL_NORMAL_ARRAY, Normal3fv, 3, GL_FLOAT, GLfloat),
    KVX_VECTOR_CASE(GL_NORMAL_ARRAY, Normal3dv, 3, GL_DOUBLE, GLdouble),
    KVX_COLOR_CASES(3),
    KVX_COLOR_CASES(4),
    KVX_VECTOR_CASE(GL_INDEX_ARRAY, Indexubv, 1, GL_UNSIGNED_BYTE, GLubyte),
    KVX_VECTOR_CASE(GL_INDEX_ARRAY, Indexsv, 1, GL_SHORT, GLshort),
    KVX_VECTOR_CASE(GL_INDEX_ARRAY, Indexiv, 1, GL_INT, GLint),
    KVX_VECTOR_CASE(GL_INDEX_ARRAY, Indexfv, 1, GL_FLOAT, GLfloat),
    KVX_VECTOR_CASE(GL_INDEX_ARRAY, Indexdv, 1, GL_DOUBLE, GLdouble),
    KVX_TEX_COORD_CASES(1),
    KVX_TEX_COORD_CASES(2),
    KVX_TEX_COORD_CASES(3),
    KVX_TEX_COORD_CASES(4),
    KVX_VECTOR_CASE(GL_EDGE_FLAG_ARRAY, EdgeFlagv, 1, 0, GLboolean),
};

// Values of every type from one list: fractions and negative numbers as the type holds them, and
// an int beyond float precision. An integer type takes the value truncated to 64 bits and then
// its own low bits (a float converted straight to a narrower type it cannot hold is undefined).
template <typename T> void FillValues(GLubyte* out, int count) {
    // Eight values, enough for two elements of four components without repeating. 16777217 is 2^24
    // + 1, which a GLfloat rounds to 16777216 while GLint and GLdouble keep it exactly.
    const double values[] = {0.1, -2.5, 3.75, 120.0, -7.0, 16777217.0, 1.0, 0.0};
    for (int i = 0; i < count; ++i) {
        T v;
        if constexpr (std::is_integral_v<T>) {
            // As GLubyte, -2.5 is truncated to -2 and stored as 254, and 16777217 keeps only its
            // low byte, 1.
            v = static_cast<T>(static_cast<long long>(values[i % 8]));
        } else {
            v = static_cast<T>(values[i % 8]);
        }
        // Copying the bytes writes a T into a plain byte buffer without an alignment or aliasing
        // requirement on `out`.
        std::memcpy(out + i * sizeof(T), &v, sizeof(T));
    }
}

// Picks the C++ type for a GL type code and writes `count` values back to back. Every code not
// listed is treated as GL_DOUBLE, so `out` must then hold 8 bytes per value.
void FillTyped(GLenum type, GLubyte* out, int count) {
    switch (type) {
    case GL_BYTE:
        return FillValues<GLbyte>(out, count);
    case GL_UNSIGNED_BYTE:
    case 0: // edge flags
        return FillValues<GLubyte>(out, count);
    case GL_SHORT:
        return FillValues<GLshort>(out, count);
    case GL_UNSIGNED_SHORT:
        return FillValues<GLushort>(out, count);
    case GL_INT:
        return FillValues<GLint>(out, count);
    case GL_UNSIGNED_INT:
        return FillValues<GLuint>(out, count);
    case GL_FLOAT:
        return FillValues<GLfloat>(out, count);
    default:
        return FillValues<GLdouble>(out, count);
    }
}

// Sets the case's array with stride 0, which matches the packed data from FillTyped. Normal, index
// and edge flag commands have no size parameter, so c.size is not passed on; the default branch is
// the edge flag array.
void SetPointer(const FetchCase& c, const void* data) {
    switch (c.array) {
    case GL_VERTEX_ARRAY:
        return __glImmVertexPointer(c.size, c.type, 0, data);
    case GL_NORMAL_ARRAY:
        return __glImmNormalPointer(c.type, 0, data);
    case GL_COLOR_ARRAY:
        return __glImmColorPointer(c.size, c.type, 0, data);
    case GL_INDEX_ARRAY:
        return __glImmIndexPointer(c.type, 0, data);
    case GL_TEXTURE_COORD_ARRAY:
        return __glImmTexCoordPointer(c.size, c.type, 0, data);
    default:
        return __glImmEdgeFlagPointer(0, data);
    }
}

TEST_F(ArrayTest, EveryAcceptedSizeAndTypeReadsLikeItsImmediateCommand) {
    const GLfloat positions[2][2] = {{5, 6}, {7, 8}};
    for (const FetchCase& c : kFetchCases) {
        SCOPED_TRACE(c.name);
        // Room for the largest case: two elements of four 8-byte doubles, 64 bytes. The alignment
        // lets the commands read it as doubles directly.
        alignas(8) GLubyte data[2 * 4 * 8];
        FillTyped(c.type, data, 2 * c.size);
        // Distance between the two packed elements in the reference loop: three doubles give 24
        // bytes, four shorts 8. Type 0 is not passed to __glArrayTypeSize; an edge flag is one
        // byte.
        const int elementBytes = c.size * (c.type == 0 ? 1 : __glArrayTypeSize(c.type));
        // The previous case's array still points at that pass's `data`, whose lifetime has ended,
        // so it must not stay enabled.
        DisableAllArrays();
        SetPointer(c, data);
        ASSERT_EQ(TakeError(), GL_NO_ERROR);
        __glImmEnableClientState(c.array);
        // An attribute becomes visible only through a recorded vertex, so the other arrays get a
        // fixed vertex array beside them. When the vertex array itself is tested, it provides the
        // vertices.
        if (c.array != GL_VERTEX_ARRAY) {
            __glImmVertexPointer(2, GL_FLOAT, 0, positions);
            __glImmEnableClientState(GL_VERTEX_ARRAY);
        }
        RestoreCurrent();
        __glImmDrawArrays(GL_POINTS, 0, 2);
        const std::vector<RecordedCall> drawn = TakeCalls();

        RestoreCurrent();
        gc->execProcs->Begin(GL_POINTS);
        for (int n = 0; n < 2; ++n) {
            // For a vertex case this is already the vertex. For an attribute case it sets the
            // attribute first, and the Vertex2f below records it.
            c.immediate(gc, data + n * elementBytes);
            if (c.array != GL_VERTEX_ARRAY) {
                gc->execProcs->Vertex2f(positions[n][0], positions[n][1]);
            }
        }
        gc->execProcs->End();
        EXPECT_EQ(drawn, TakeCalls());
    }
}

// ---- pointer commands ---------------------------------------------------------------------------
struct PointerError {
    const char* call;
    std::function<void()> command;
    GLenum error;
};

TEST_F(ArrayTest, PointerCommandsTestSizeAndStrideBeforeTypeAndChangeNothingOnError) {
    const GLfloat data[4] = {};
    // Cases with two mistakes fix the order of the checks: size 1 with a bad type reports
    // GL_INVALID_VALUE, so the size is tested before the type, while the same bad type with size 2
    // reports GL_INVALID_ENUM.
    const PointerError cases[] = {
        {"Vertex(1, bad type)", [&] { __glImmVertexPointer(1, 0x1234, 0, data); },
         GL_INVALID_VALUE},
        {"Vertex(5, float)", [&] { __glImmVertexPointer(5, GL_FLOAT, 0, data); }, GL_INVALID_VALUE},
        {"Vertex(3, float, -1)", [&] { __glImmVertexPointer(3, GL_FLOAT, -1, data); },
         GL_INVALID_VALUE},
        {"Vertex(2, bad type)", [&] { __glImmVertexPointer(2, 0x1234, 0, data); }, GL_INVALID_ENUM},
        {"Vertex(2, ubyte)", [&] { __glImmVertexPointer(2, GL_UNSIGNED_BYTE, 0, data); },
         GL_INVALID_ENUM},
        {"Normal(bad type, -1)", [&] { __glImmNormalPointer(0x1234, -1, data); }, GL_INVALID_VALUE},
        {"Normal(ubyte)", [&] { __glImmNormalPointer(GL_UNSIGNED_BYTE, 0, data); },
         GL_INVALID_ENUM},
        {"Color(2, float)", [&] { __glImmColorPointer(2, GL_FLOAT, 0, data); }, GL_INVALID_VALUE},
        {"Color(5, bad type)", [&] { __glImmColorPointer(5, 0x1234, 0, data); }, GL_INVALID_VALUE},
        {"Color(3, bad type)", [&] { __glImmColorPointer(3, 0x1234, 0, data); }, GL_INVALID_ENUM},
        {"Index(byte)", [&] { __glImmIndexPointer(GL_BYTE, 0, data); }, GL_INVALID_ENUM},
        {"Index(ushort)", [&] { __glImmIndexPointer(GL_UNSIGNED_SHORT, 0, data); },
         GL_INVALID_ENUM},
        {"Index(float, -4)", [&] { __glImmIndexPointer(GL_FLOAT, -4, data); }, GL_INVALID_VALUE},
        {"TexCoord(0, float)", [&] { __glImmTexCoordPointer(0, GL_FLOAT, 0, data); },
         GL_INVALID_VALUE},
        {"TexCoord(1, byte)", [&] { __glImmTexCoordPointer(1, GL_BYTE, 0, data); },
         GL_INVALID_ENUM},
        {"EdgeFlag(-1)", [&] { __glImmEdgeFlagPointer(-1, data); }, GL_INVALID_VALUE},
    };
    for (const PointerError& c : cases) {
        SCOPED_TRACE(c.call);
        // The record, the fetch procedures and the steps are compared separately, because a draw
        // depends on all three agreeing. A refused command that updated just one would make a
        // later draw read the old data in the wrong way.
        const __GLVertexArrays record = gc->vertexArray;
        __GLArrayFetchProc fetch[6];
        GLint steps[6];
        std::memcpy(fetch, gc->arrayFetchProcs, sizeof(fetch));
        std::memcpy(steps, gc->arraySteps, sizeof(steps));
        c.command();
        EXPECT_EQ(TakeError(), c.error);
        EXPECT_EQ(0, std::memcmp(&record, &gc->vertexArray, sizeof(record)));
        EXPECT_EQ(0, std::memcmp(fetch, gc->arrayFetchProcs, sizeof(fetch)));
        EXPECT_EQ(0, std::memcmp(steps, gc->arraySteps, sizeof(steps)));
    }
}

TEST_F(ArrayTest, StepIsTheStrideOrThePackedElementSize) {
    const GLubyte p[64] = {};
    struct {
        std::function<void()> command;
        // Slot in gc->arraySteps, from 0 for the vertex array to 5 for the edge flags.
        int array;
        // Bytes from one element to the next. Three shorts with stride 0 give 3 * 2 = 6; two
        // floats with stride 20 give 20 and not 8.
        GLint step;
    } const cases[] = {
        {[&] { __glImmVertexPointer(3, GL_SHORT, 0, p); }, 0, 6},
        {[&] { __glImmVertexPointer(4, GL_DOUBLE, 0, p); }, 0, 32},
        {[&] { __glImmVertexPointer(2, GL_FLOAT, 20, p); }, 0, 20},
        {[&] { __glImmNormalPointer(GL_BYTE, 0, p); }, 1, 3},
        {[&] { __glImmColorPointer(3, GL_UNSIGNED_SHORT, 0, p); }, 2, 6},
        {[&] { __glImmIndexPointer(GL_INT, 0, p); }, 3, 4},
        {[&] { __glImmTexCoordPointer(1, GL_DOUBLE, 0, p); }, 4, 8},
        {[&] { __glImmEdgeFlagPointer(0, p); }, 5, 1},
        {[&] { __glImmEdgeFlagPointer(7, p); }, 5, 7},
    };
    for (const auto& c : cases) {
        c.command();
        EXPECT_EQ(gc->arraySteps[c.array], c.step);
    }
    // A stride is read as the step.
    const GLfloat spaced[] = {1, 2, 99, 3, 4, 99};
    DisableAllArrays();
    // The stride is 12 bytes for an 8-byte element, so element 1 starts at the fourth float and
    // reads (3, 4). Stepping by the packed size would read (99, 3).
    __glImmVertexPointer(2, GL_FLOAT, 3 * sizeof(GLfloat), spaced);
    __glImmEnableClientState(GL_VERTEX_ARRAY);
    __glImmDrawArrays(GL_POINTS, 0, 2);
    const std::vector<RecordedCall> drawn = TakeCalls();
    ASSERT_EQ(drawn.size(), 4u);
    EXPECT_EQ(drawn[2].coords[0], 3.0f);
    EXPECT_EQ(drawn[2].coords[1], 4.0f);
}

// ---- draw commands ------------------------------------------------------------------------------
TEST_F(ArrayTest, DrawCommandsTestBeginEndThenModeThenCount) {
    const Elements e;
    PointAt(e);
    const GLubyte indices[] = {0};
    struct {
        // Whether the command is issued between Begin and End.
        bool inside;
        std::function<void()> command;
        GLenum error;
    } const cases[] = {
        {false, [] { __glImmDrawArrays(10, 0, 3); }, GL_INVALID_ENUM},
        {false, [] { __glImmDrawArrays(0xFFFFFFFFu, 0, 3); }, GL_INVALID_ENUM},
        {false, [] { __glImmDrawArrays(GL_POINTS, 0, -1); }, GL_INVALID_VALUE},
        {false, [] { __glImmDrawArrays(10, 0, -1); }, GL_INVALID_ENUM},
        {true, [] { __glImmDrawArrays(10, 0, -1); }, GL_INVALID_OPERATION},
        {false, [&] { __glImmDrawElements(10, 1, GL_UNSIGNED_BYTE, indices); }, GL_INVALID_ENUM},
        {false, [&] { __glImmDrawElements(GL_POINTS, -1, 0x1234, indices); }, GL_INVALID_VALUE},
        {false, [&] { __glImmDrawElements(GL_POINTS, 1, GL_SHORT, indices); }, GL_INVALID_ENUM},
        {true, [&] { __glImmDrawElements(GL_POINTS, 1, 0x1234, indices); }, GL_INVALID_OPERATION},
    };
    for (const auto& c : cases) {
        if (c.inside) {
            EnterBeginEnd();
        }
        c.command();
        // Run on every pass, so a case that entered Begin/End can't affect the next one.
        LeaveBeginEnd();
        EXPECT_EQ(TakeError(), c.error);
        // A refused draw stops before Begin, so there is no empty primitive either.
        EXPECT_TRUE(TakeCalls().empty());
    }
}

TEST_F(ArrayTest, EmptyAndVertexlessDraws) {
    const Elements e;
    PointAt(e);
    // A count of zero is no error: the draw still issues Begin and End, just with nothing between
    // them.
    __glImmDrawArrays(GL_TRIANGLES, 0, 0);
    std::vector<RecordedCall> drawn = TakeCalls();
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[0].kind, RecordedCall::Kind::Begin);
    EXPECT_EQ(drawn[0].mode, GL_TRIANGLES);
    EXPECT_EQ(drawn[1].kind, RecordedCall::Kind::End);

    // Without the vertex array nothing is drawn, but the attributes are set element by element.
    __glImmDisableClientState(GL_VERTEX_ARRAY);
    __glImmDrawArrays(GL_POINTS, 0, 3);
    drawn = TakeCalls();
    // Begin and End only; three elements were fetched, but without a vertex array there is no call
    // that would emit them.
    EXPECT_EQ(drawn.size(), 2u);
    EXPECT_EQ(gc->current.userColor[2], 1.0f); // element 2 is (0, 0, 255, 64)
    EXPECT_EQ(gc->current.userColor[3], 64.0f / 255.0f);
}

// ---- glInterleavedArrays ------------------------------------------------------------------------
// The layout of each format, written out: sizes, the colour's type, byte offsets and the packed
// stride (-1: the format has no such part).
struct InterleavedLayout {
    GLenum format;
    // 0 when the format has no texture coordinates. There is no offset field for them because they
    // come first in every format that has them.
    GLint texSize;
    // 0 when the format has no colour; the type is then 0 and the offset -1.
    GLint colorSize;
    GLenum colorType;
    GLint colorOffset;
    // Normals are three floats wherever they occur, so the offset alone describes them.
    GLint normalOffset;
    GLint vertexSize;
    GLint vertexOffset;
    GLint stride;
};
// The vertex is the last part in every row, so vertexOffset plus four bytes per coordinate gives
// the stride. For GL_T2F_C4UB_V3F the two texture floats take 8 bytes, the colour 4 more, and the
// vertex starts at 12 and ends at 24.
constexpr InterleavedLayout kLayouts[] = {
    {GL_V2F, 0, 0, 0, -1, -1, 2, 0, 8},
    {GL_V3F, 0, 0, 0, -1, -1, 3, 0, 12},
    {GL_C4UB_V2F, 0, 4, GL_UNSIGNED_BYTE, 0, -1, 2, 4, 12},
    {GL_C4UB_V3F, 0, 4, GL_UNSIGNED_BYTE, 0, -1, 3, 4, 16},
    {GL_C3F_V3F, 0, 3, GL_FLOAT, 0, -1, 3, 12, 24},
    {GL_N3F_V3F, 0, 0, 0, -1, 0, 3, 12, 24},
    {GL_C4F_N3F_V3F, 0, 4, GL_FLOAT, 0, 16, 3, 28, 40},
    {GL_T2F_V3F, 2, 0, 0, -1, -1, 3, 8, 20},
    {GL_T4F_V4F, 4, 0, 0, -1, -1, 4, 16, 32},
    {GL_T2F_C4UB_V3F, 2, 4, GL_UNSIGNED_BYTE, 8, -1, 3, 12, 24},
    {GL_T2F_C3F_V3F, 2, 3, GL_FLOAT, 8, -1, 3, 20, 32},
    {GL_T2F_N3F_V3F, 2, 0, 0, -1, 8, 3, 20, 32},
    {GL_T2F_C4F_N3F_V3F, 2, 4, GL_FLOAT, 8, 24, 3, 36, 48},
    {GL_T4F_C4F_N3F_V4F, 4, 4, GL_FLOAT, 16, 32, 4, 44, 60},
};

TEST_F(ArrayTest, InterleavedArraysSetsEveryFormatsArrays) {
    // Only addresses within this buffer are compared. Nothing is drawn, so its contents don't
    // matter.
    alignas(8) static GLubyte base[256];
    for (const InterleavedLayout& l : kLayouts) {
        // 0 asks for the packed stride of the format. 64 is larger than any packed stride in the
        // table (at most 60), so the two can't be confused.
        for (GLsizei stride : {0, 64}) {
            SCOPED_TRACE(::testing::Message()
                         << std::hex << l.format << std::dec << " stride " << stride);
            // Everything is switched on first, so an array the format lacks passes only if the
            // command itself turns it off.
            for (GLenum array : kArrayNames) {
                __glImmEnableClientState(array);
            }
            __glImmInterleavedArrays(l.format, stride, base);
            ASSERT_EQ(TakeError(), GL_NO_ERROR);
            const GLsizei expectStride = stride != 0 ? stride : l.stride;
            const __GLEnables& en = gc->enables;
            const __GLVertexArrays& a = gc->vertexArray;
            EXPECT_EQ(en.edgeFlagArray, GL_FALSE);
            EXPECT_EQ(en.indexArray, GL_FALSE);
            EXPECT_EQ(en.vertexArray, GL_TRUE);
            EXPECT_EQ(a.vertex.pointer, base + l.vertexOffset);
            EXPECT_EQ(a.vertex.size, l.vertexSize);
            EXPECT_EQ(a.vertex.type, GL_FLOAT);
            EXPECT_EQ(a.vertex.stride, expectStride);
            // The step is derived state kept apart from the record, so it is checked on its own.
            EXPECT_EQ(gc->arraySteps[0], expectStride);
            EXPECT_EQ(en.texCoordArray, l.texSize != 0);
            if (l.texSize != 0) {
                EXPECT_EQ(a.texCoord.pointer, base);
                EXPECT_EQ(a.texCoord.size, l.texSize);
                EXPECT_EQ(a.texCoord.type, GL_FLOAT);
                EXPECT_EQ(a.texCoord.stride, expectStride);
            }
            EXPECT_EQ(en.colorArray, l.colorSize != 0);
            if (l.colorSize != 0) {
                EXPECT_EQ(a.color.pointer, base + l.colorOffset);
                EXPECT_EQ(a.color.size, l.colorSize);
                EXPECT_EQ(a.color.type, l.colorType);
                EXPECT_EQ(a.color.stride, expectStride);
            }
            EXPECT_EQ(en.normalArray, l.normalOffset >= 0);
            if (l.normalOffset >= 0) {
                EXPECT_EQ(a.normal.pointer, base + l.normalOffset);
                EXPECT_EQ(a.normal.type, GL_FLOAT);
                EXPECT_EQ(a.normal.stride, expectStride);
            }
        }
    }
}

TEST_F(ArrayTest, RefusedInterleavedArraysChangeNothing) {
    const GLfloat data[8] = {};
    // A successful call would turn both of these off, so a command that cleared enables before
    // noticing its error would be caught by the comparison below.
    __glImmEnableClientState(GL_EDGE_FLAG_ARRAY);
    __glImmEnableClientState(GL_INDEX_ARRAY);
    const __GLEnables enables = gc->enables;
    const __GLVertexArrays record = gc->vertexArray;
    struct {
        bool inside;
        GLenum format;
        GLsizei stride;
        GLenum error;
    } const cases[] = {
        {false, GL_T4F_C4F_N3F_V4F + 1, 0, GL_INVALID_ENUM},
        {false, GL_V2F - 1, 0, GL_INVALID_ENUM},
        {false, GL_C4UB_V3F, -1, GL_INVALID_VALUE}, // the stride is tested before any change
        {true, GL_V3F, 0, GL_INVALID_OPERATION},
    };
    for (const auto& c : cases) {
        if (c.inside) {
            EnterBeginEnd();
        }
        __glImmInterleavedArrays(c.format, c.stride, data);
        LeaveBeginEnd();
        EXPECT_EQ(TakeError(), c.error);
        EXPECT_EQ(0, std::memcmp(&enables, &gc->enables, sizeof(enables)));
        EXPECT_EQ(0, std::memcmp(&record, &gc->vertexArray, sizeof(record)));
    }
}

// ---- fetch procedures through the context's life ------------------------------------------------
TEST_F(ArrayTest, PopClientAttribRestoresFetchProceduresAndSteps) {
    const GLfloat earlier[2][3] = {{1.5f, 2.5f, 3.5f}, {4.5f, 5.5f, 6.5f}};
    const GLshort later[2][2] = {{7, 8}, {9, 10}};
    __glImmVertexPointer(3, GL_FLOAT, 0, earlier);
    __glImmEnableClientState(GL_VERTEX_ARRAY);
    __glImmPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    // Differs from the saved array in size, type and pointer: two shorts make a step of 4, three
    // floats one of 12.
    __glImmVertexPointer(2, GL_SHORT, 0, later);
    EXPECT_EQ(gc->arraySteps[0], 4);
    __glImmPopClientAttrib();
    EXPECT_EQ(gc->arraySteps[0], 12);
    // The step alone doesn't prove that the fetch procedure came back. Drawing does: the vertices
    // must have three coordinates again and hold the floats of `earlier`.
    __glImmDrawArrays(GL_POINTS, 0, 2);
    const std::vector<RecordedCall> drawn = TakeCalls();
    ASSERT_EQ(drawn.size(), 4u);
    EXPECT_EQ(drawn[1].size, 3);
    EXPECT_EQ(drawn[2].size, 3);
    EXPECT_EQ(drawn[2].coords[0], 4.5f);
    EXPECT_EQ(drawn[2].coords[2], 6.5f);
}

// A new context has the fetch procedures and steps of the default arrays (four floats per vertex,
// colour and texture coordinate, float normals and indices), as the pointer commands would set
// them: an enabled array never jumps through an unset procedure.
TEST_F(ArrayTest, NewContextHasTheDefaultArraysFetchProceduresAndSteps) {
    __GLArrayFetchProc initial[6];
    std::memcpy(initial, gc->arrayFetchProcs, sizeof(initial));
    // In slot order: four floats are 16 bytes, a normal of three floats 12, a single float index 4
    // and an edge flag 1.
    const GLint steps[6] = {16, 12, 16, 4, 16, 1};
    for (int a = 0; a < 6; ++a) {
        EXPECT_NE(initial[a], nullptr) << a;
        EXPECT_EQ(gc->arraySteps[a], steps[a]) << a;
    }
    // Setting the defaults explicitly must select the very procedures the new context already had.
    // The null pointers are never read, as nothing is drawn.
    __glImmVertexPointer(4, GL_FLOAT, 0, nullptr);
    __glImmNormalPointer(GL_FLOAT, 0, nullptr);
    __glImmColorPointer(4, GL_FLOAT, 0, nullptr);
    __glImmIndexPointer(GL_FLOAT, 0, nullptr);
    __glImmTexCoordPointer(4, GL_FLOAT, 0, nullptr);
    __glImmEdgeFlagPointer(0, nullptr);
    EXPECT_EQ(0, std::memcmp(initial, gc->arrayFetchProcs, sizeof(initial)));
}

// An enabled array that was never given a pointer has nothing to read: the draw leaves its
// attribute alone.
TEST_F(ArrayTest, EnabledArrayWithoutPointerContributesNothing) {
    const GLfloat positions[2] = {1, 2};
    __glImmVertexPointer(2, GL_FLOAT, 0, positions);
    __glImmEnableClientState(GL_VERTEX_ARRAY);
    // Normal and colour are enabled but keep the null pointer of a new context; only the vertex
    // array has data.
    __glImmEnableClientState(GL_NORMAL_ARRAY);
    __glImmEnableClientState(GL_COLOR_ARRAY);
    __glImmDrawArrays(GL_POINTS, 0, 1);
    const std::vector<RecordedCall> drawn = TakeCalls();
    // Begin, one vertex and End: the arrays without data don't stop the draw.
    ASSERT_EQ(drawn.size(), 3u);
    EXPECT_EQ(drawn[1].normal[2], start_.normal[2]);
    EXPECT_EQ(drawn[1].color[0], start_.color[0]);
    EXPECT_EQ(TakeError(), GL_NO_ERROR);
}

// ---- support of the list compiler ---------------------------------------------------------------
TEST_F(ArrayTest, TypeAndElementSizes) {
    const std::pair<GLenum, GLint> types[] = {
        {GL_BYTE, 1},  {GL_UNSIGNED_BYTE, 1},
        {GL_SHORT, 2}, {GL_UNSIGNED_SHORT, 2},
        {GL_INT, 4},   {GL_UNSIGNED_INT, 4},
        {GL_FLOAT, 4}, {GL_DOUBLE, 8},
        {0x13FF, 1},   {0x1407, 0}}; // the private edge-flag code; GL_2_BYTES
    for (const auto& [type, size] : types) {
        EXPECT_EQ(__glArrayTypeSize(type), size) << std::hex << type;
    }
    const GLubyte p[1] = {};
    // Only the vertex, colour and normal arrays are set. The sizes expected for the others below
    // come from the default arrays: one float index is 4 bytes, four texture floats 16, an edge
    // flag 1.
    __glImmVertexPointer(3, GL_SHORT, 40, p);
    __glImmColorPointer(4, GL_UNSIGNED_BYTE, 0, p);
    __glImmNormalPointer(GL_DOUBLE, 0, p);
    EXPECT_EQ(__glArrayElementSize(GL_VERTEX_ARRAY), 6); // packed size, whatever the stride
    EXPECT_EQ(__glArrayElementSize(GL_COLOR_ARRAY), 4);
    // Three doubles, 3 * 8 bytes.
    EXPECT_EQ(__glArrayElementSize(GL_NORMAL_ARRAY), 24);
    EXPECT_EQ(__glArrayElementSize(GL_INDEX_ARRAY), 4);
    EXPECT_EQ(__glArrayElementSize(GL_TEXTURE_COORD_ARRAY), 16);
    EXPECT_EQ(__glArrayElementSize(GL_EDGE_FLAG_ARRAY), 1);
    // A neighbouring enum that names no array gives size 0.
    EXPECT_EQ(__glArrayElementSize(GL_VERTEX_ARRAY_SIZE), 0);
}

TEST_F(ArrayTest, CopyArrayElementsPackedStridedAndOverlapping) {
    // Strided: three shorts out of every 8-byte element, from element 1.
    const GLshort strided[] = {0, 0, 0, 0, 1, 2, 3, -1, 4, 5, 6, -1};
    GLshort out[6] = {};
    // The arguments are first element, components, type, stride, element count, source and
    // destination; the result is the number of bytes written. Element 1 starts at byte 8, the
    // fifth short, and two elements of three shorts make 12 bytes. The -1 padding must not be
    // copied.
    EXPECT_EQ(__glCopyArrayElements(1, 3, GL_SHORT, 8, 2, strided, out), 12u);
    EXPECT_EQ(std::vector<GLshort>(out, out + 6), (std::vector<GLshort>{1, 2, 3, 4, 5, 6}));

    // Packed (stride 0, or the element size) is one move, and may overlap its destination.
    GLubyte bytes[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    // Reads from element 1, which is byte 2, and writes 6 bytes from byte 1 on. The ranges overlap
    // with the destination lower, so copying from the top down would overwrite bytes still to be
    // read.
    EXPECT_EQ(__glCopyArrayElements(1, 2, GL_UNSIGNED_BYTE, 0, 3, bytes, bytes + 1), 6u);
    EXPECT_EQ(std::vector<GLubyte>(bytes, bytes + 8),
              (std::vector<GLubyte>{0, 2, 3, 4, 5, 6, 7, 7}));
    EXPECT_EQ(__glCopyArrayElements(0, 2, GL_UNSIGNED_BYTE, 2, 0, bytes, out), 0u);

    __GLArrayCopyInfo info;
    // A recognisable fill, so fields the initialiser sets to zero can be told from those it
    // doesn't touch.
    std::memset(&info, 0xAB, sizeof(info));
    __glInitArrayCopyInfo(&info);
    EXPECT_EQ(info.count, 0u);
    for (int a = 0; a < 6; ++a) {
        EXPECT_EQ(info.arrayFlags[a], 0);
        EXPECT_EQ(info.elementSizes[a], 0u);
        EXPECT_EQ(info.totalSizes[a], 0u);
    }
    EXPECT_EQ(info.mode, 0xABABABABu); // the other fields are left as they are
    EXPECT_EQ(info.first, 0xABABABABu);
}

} // namespace
