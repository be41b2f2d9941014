// The client dispatch table against the runtime's list of 336 entries: every entry with a
// procedure-table slot reaches that slot with its arguments unchanged, every vertex form reaches
// the slot of its coordinate count with floats, glBegin and glTexCoord4 set the projective byte
// on the way, and the direct entries are the implementations themselves.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "icd/glstate/array.h"
#include "icd/glstate/eval.h"
#include "icd/glstate/glstate.h"
#include "icd/glstate/pixel.h"
#include "icd/glstate/texture.h"
#include "icd/spine/entry.h"
#include "tests/icd/support/spine_fixture.h"

namespace {

// One dispatch as a recorder saw it: the slot index the recorder was instantiated for and the raw
// bytes of its arguments, end to end in parameter order. Holding bytes instead of typed values
// lets entries of quite different signatures be compared with a single vector equality.
struct Call {
    int slot;
    std::vector<unsigned char> args;
};
// Shared by every Recorder instantiation and filled in call order. It is not emptied between
// tests, so whoever counts calls clears it first; Invoke does that for each entry. There is no
// lock, so a test with a second thread must join it before reading.
std::vector<Call> gCalls;

// Adds exactly sizeof(T) bytes with no padding between values. T is deduced from the argument, so
// the expected side must append the same type the slot takes: GLint(0) adds 4 bytes, a GLdouble 0
// adds 8, and the vectors would differ in length.
template <typename T> void Append(std::vector<unsigned char>& bytes, T value) {
    const auto* p = reinterpret_cast<const unsigned char*>(&value);
    bytes.insert(bytes.end(), p, p + sizeof(T));
}

#define KVX_TEST_SLOT_INDEX(Name, Result, Params) kSlot##Name,
// The enumerators count up from 0 in list order. kRecordingProcs is filled from the same list, and
// SlotOf answers an index into the name table, so the three agree only while they share that
// order.
enum SlotIndex : int { KVX_GL_PROC_LIST(KVX_TEST_SLOT_INDEX) };
#undef KVX_TEST_SLOT_INDEX

// Declared but not defined: only the function-pointer specialisation below exists, which takes the
// signature apart into R and A. A table member of another kind stops the build here.
template <int Slot, typename F> struct Recorder;
// The slot is part of the type, so two members with the same signature still get two different
// functions, and each one knows its slot although the caller never passes it.
template <int Slot, typename R, typename... A> struct Recorder<Slot, R (*)(A...)> {
    static R Call(A... args) {
        ::Call call{Slot, {}};
        (Append(call.args, args), ...);
        gCalls.push_back(call);
        // The result is zero or null for entries that return a value, and the same expression also
        // serves those that return void.
        return R{};
    }
};

// Taking the type from the table member makes the recorder's signature match it exactly, so no
// cast is needed. The trailing comma separates the initialisers the list expands to.
#define KVX_TEST_RECORDER(Name, Result, Params)                                                    \
    &Recorder<kSlot##Name, decltype(__GLProcTable::Name)>::Call,
// The initialisation goes by position, so the list must follow the member order of __GLProcTable.
// Two members of equal type in the wrong order would still compile and would show up only as a
// wrong slot in the tests.
const __GLProcTable kRecordingProcs = {KVX_GL_PROC_LIST(KVX_TEST_RECORDER)};
#undef KVX_TEST_RECORDER

// The argument the k-th parameter of an entry gets: distinct small values, pointers into typed
// arrays of 1, 2, 3, 4 (what a vector form reads).
template <typename T> T Arg(int k) {
    if constexpr (std::is_pointer_v<T>) {
        using Pointee = std::remove_cv_t<std::remove_pointer_t<T>>;
        if constexpr (std::is_arithmetic_v<Pointee>) {
            // The array is static so that the pointer stays valid after the return: AddFloats
            // reads through it and the recorder stores its address. There is one array for each T,
            // so two parameters of the same pointer type differ only by k.
            static Pointee values[16] = {1, 2, 3, 4, 5, 6, 7, 8};
            return values + k;
        } else {
            // For void and other non-arithmetic pointees only the address matters. Each position
            // gets its own byte, so two swapped pointers give different argument bytes.
            static unsigned char bytes[64];
            return reinterpret_cast<T>(bytes + k);
        }
    } else {
        // Parameter 0 gets 3, parameter 1 gets 4 and so on. No value is 0 and no two are equal, so
        // a dropped, swapped or zeroed argument changes the recorded bytes.
        return T(k + 3);
    }
}

// What one Invoke leaves for the checks. An entry with its own slot is judged by comparing passed
// with the recorded bytes; a vertex form without one is judged by floats, because its argument
// types change on the way.
struct Outcome {
    std::string name;
    std::vector<Call> calls;
    std::vector<unsigned char> passed; // the argument bytes as given
    std::vector<float> floats;         // the arguments converted to floats (vertex forms)
};

// The function pointer is there only so that A can be deduced; it is not called. The index
// sequence pairs each parameter type with its position: a (GLenum, GLfloat) entry gets the tuple
// {3, 4.0f}.
template <typename R, typename... A, size_t... K>
std::tuple<A...> MakeArgs(R (*)(A...), std::index_sequence<K...>) {
    return std::tuple<A...>{Arg<A>(int(K))...};
}

// A vertex form's coordinates as floats: the scalars, or the first four of the array.
template <typename T> void AddFloats(std::vector<float>& floats, T v) {
    if constexpr (std::is_arithmetic_v<T>) {
        floats.push_back(float(v));
    } else if constexpr (std::is_arithmetic_v<std::remove_cv_t<std::remove_pointer_t<T>>>) {
        // The pointer type does not tell how many coordinates the entry reads, so four are always
        // taken and the caller uses the first n. For Vertex2dv the list is 1, 2, 3, 4 and only 1,
        // 2 are compared. Arg's arrays have 16 elements, which leaves room for this read.
        for (int i = 0; i < 4; ++i) {
            floats.push_back(float(v[i]));
        }
    }
}

// The arguments are built once and then used three times: as bytes, as floats and in the call
// itself. The pointers recorded by the slot are therefore the very ones noted in passed.
template <typename R, typename... A> Outcome Invoke(const char* name, R (*entry)(A...)) {
    Outcome o{name, {}, {}, {}};
    std::tuple<A...> args = MakeArgs(entry, std::index_sequence_for<A...>{});
    // The by-value auto parameters take the exact types in A, so each value has the same width
    // here as in the recorder.
    std::apply([&](auto... a) { (Append(o.passed, a), ...); }, args);
    std::apply([&](auto... a) { (AddFloats(o.floats, a), ...); }, args);
    // Cleared right before the call, so that calls holds what this entry alone caused. The log is
    // copied afterwards because the next Invoke clears it again.
    gCalls.clear();
    std::apply(entry, args);
    o.calls = gCalls;
    return o;
}

// Answers the position in the name table, or -1 when no slot has that name. The dispatch test
// takes -1 as the sign of a vertex form that is converted to another slot.
int SlotOf(const std::string& name) {
    for (int i = 0; i < __GL_PROC_TABLE_SLOTS; ++i) {
        if (name == __glProcTableNames[i]) {
            return i;
        }
    }
    return -1;
}

class GlClientTable : public kvxtest::SpineFixture {};

TEST_F(GlClientTable, EveryEntryReachesItsSlotWithItsArguments) {
    EXPECT_EQ(__glClientProcTable.count, 336);
    __GLContext* gc = Create(hdc_);
    ASSERT_TRUE(MakeCurrent(hdc_, gc));
    // The client entries go through the current context's procs, so swapping this pointer is
    // enough to catch them. It is put back at the end, so that later code runs the real procedures
    // again.
    gc->procs = &kRecordingProcs;

    std::vector<Outcome> outcomes;
// The client list hands five arguments to its macro, so all five are named although only Name is
// used, once as text and once as the member to call.
#define KVX_TEST_INVOKE(Index, Name, Result, Params, Args)                                         \
    outcomes.push_back(Invoke(#Name, __glClientProcTable.Name));
    // Only entries that reach the table are called here: the direct ones run implementations.
    std::set<std::string> direct = {"NewList",
                                    "EndList",
                                    "DeleteLists",
                                    "GenLists",
                                    "IsList",
                                    "FeedbackBuffer",
                                    "SelectBuffer",
                                    "RenderMode",
                                    "Finish",
                                    "Flush",
                                    "PixelStoref",
                                    "PixelStorei",
                                    "ReadPixels",
                                    "GetError",
                                    "GetBooleanv",
                                    "GetDoublev",
                                    "GetFloatv",
                                    "GetIntegerv",
                                    "GetString",
                                    "IsEnabled",
                                    "GetClipPlane",
                                    "GetLightfv",
                                    "GetLightiv",
                                    "GetMaterialfv",
                                    "GetMaterialiv",
                                    "GetMapdv",
                                    "GetMapfv",
                                    "GetMapiv",
                                    "GetPixelMapfv",
                                    "GetPixelMapuiv",
                                    "GetPixelMapusv",
                                    "GetPolygonStipple",
                                    "GetTexEnvfv",
                                    "GetTexEnviv",
                                    "GetTexGendv",
                                    "GetTexGenfv",
                                    "GetTexGeniv",
                                    "GetTexImage",
                                    "GetTexParameterfv",
                                    "GetTexParameteriv",
                                    "GetTexLevelParameterfv",
                                    "GetTexLevelParameteriv",
                                    "EnableClientState",
                                    "DisableClientState",
                                    "PushClientAttrib",
                                    "PopClientAttrib",
                                    "VertexPointer",
                                    "NormalPointer",
                                    "ColorPointer",
                                    "IndexPointer",
                                    "TexCoordPointer",
                                    "EdgeFlagPointer",
                                    "InterleavedArrays",
                                    "GetPointerv",
                                    "GenTextures",
                                    "DeleteTextures",
                                    "IsTexture",
                                    "AreTexturesResident"};
    // A set drops duplicates, so a name listed twice would make this count fall short.
    EXPECT_EQ(direct.size(), 58u);
    std::vector<std::string> names;
// Collects every name of the list, the direct ones included, before anything is called.
#define KVX_TEST_NAME(Index, Name, Result, Params, Args) names.push_back(#Name);
    KVX_GL_CLIENT_LIST(KVX_TEST_NAME)
#undef KVX_TEST_NAME
    ASSERT_EQ(names.size(), 336u);
    // Every name is a slot, a vertex form or direct: nothing else.
    for (const std::string& n : names) {
        // With start position 0, rfind can match only at the beginning, so this is a prefix test.
        // VertexPointer passes it too, but it is in the direct set and is not called below.
        EXPECT_TRUE(SlotOf(n) >= 0 || n.rfind("Vertex", 0) == 0 || direct.count(n) != 0) << n;
    }
    // Call the table's entries by index, skipping the direct ones.
#define KVX_TEST_MAYBE_INVOKE(Index, Name, Result, Params, Args)                                   \
    if (direct.count(#Name) == 0) {                                                                \
        KVX_TEST_INVOKE(Index, Name, Result, Params, Args)                                         \
    }
    // The list expands to one if statement for each entry. All the Invoke calls are compiled; the
    // direct entries are skipped at run time by name.
    KVX_GL_CLIENT_LIST(KVX_TEST_MAYBE_INVOKE)
#undef KVX_TEST_MAYBE_INVOKE
#undef KVX_TEST_INVOKE
    EXPECT_EQ(outcomes.size(), 278u);

    for (const Outcome& o : outcomes) {
        // An entry must reach the table once, not zero times or twice. The assertion ends the test
        // on failure, because the next line reads element 0.
        ASSERT_EQ(o.calls.size(), 1u) << o.name;
        const Call& call = o.calls[0];
        const int slot = SlotOf(o.name);
        // Any name found in the table, including a vertex form that has a slot of its own, must
        // arrive there with its bytes unchanged.
        if (slot >= 0) {
            EXPECT_EQ(call.slot, slot) << o.name;
            EXPECT_EQ(call.args, o.passed) << o.name;
            continue;
        }
        // A vertex form: Vertex2f, 3f or 4f by its count, with the coordinates as floats.
        const int n = o.name[6] - '0';
        // Relies on the 2f, 3f and 4f slots being neighbours in the list: n = 4 gives
        // kSlotVertex2f + 2.
        EXPECT_EQ(call.slot, kSlotVertex2f + (n - 2)) << o.name;
        std::vector<unsigned char> expected;
        // Vertex3s is passed the shorts 3, 4, 5, six bytes, and its slot must receive 3.0f, 4.0f,
        // 5.0f, twelve bytes. A form with fewer than four coordinates goes to the slot of its own
        // count and is not padded.
        for (int i = 0; i < n; ++i) {
            Append(expected, o.floats[i]);
        }
        EXPECT_EQ(call.args, expected) << o.name;
    }
    gc->procs = &__glImmediateProcs;
}

TEST_F(GlClientTable, DirectEntriesAreTheImplementations) {
    // Equal addresses show that no wrapper stands between the table and the implementation. These
    // entries do not pass through gc->procs, so the recorders could not observe them.
    EXPECT_EQ(__glClientProcTable.GetError, &__glImmGetError);
    EXPECT_EQ(__glClientProcTable.GetIntegerv, &__glImmGetIntegerv);
    EXPECT_EQ(__glClientProcTable.IsEnabled, &__glImmIsEnabled);
    EXPECT_EQ(__glClientProcTable.GenTextures, &__glImmGenTextures);
    EXPECT_EQ(__glClientProcTable.PixelStorei, &__glImmPixelStorei);
    EXPECT_EQ(__glClientProcTable.InterleavedArrays, &__glImmInterleavedArrays);
    EXPECT_EQ(__glClientProcTable.Flush, &__glImmFlush);
    EXPECT_EQ(__glClientProcTable.GetMapfv, &__glImmGetMapfv);
}

TEST_F(GlClientTable, ProjectiveTexCoordAndFinishInsideBeginEnd) {
    __GLContext* gc = Create(hdc_);
    ASSERT_TRUE(MakeCurrent(hdc_, gc));
    gc->procs = &kRecordingProcs;
    // The recorder behind the slot only logs, so the flag can have been set only by the client
    // entry itself, before or after it dispatched.
    __glClientProcTable.TexCoord4f(1, 2, 3, 4);
    EXPECT_TRUE(gc->projectiveTexCoord);
    __glClientProcTable.Begin(GL_POINTS);
    EXPECT_FALSE(gc->projectiveTexCoord);
    // The two-coordinate form leaves the flag as Begin put it.
    __glClientProcTable.TexCoord2f(1, 2);
    EXPECT_FALSE(gc->projectiveTexCoord);
    gc->procs = &__glImmediateProcs;
    // glFinish between Begin and End is an error and does nothing else.
    gc->vertexStateProc = [](__GLContext*, __GLGenericVertex*) {};
    __glClientProcTable.Finish();
    // The outside state must return before the error is read: inside Begin/End glGetError answers
    // 0 instead of the pending error.
    gc->vertexStateProc = __glOutsideBeginEnd;
    EXPECT_EQ(__glImmGetError(), GL_INVALID_OPERATION);
}

TEST_F(GlClientTable, ExtensionEntriesReachTheirSlots) {
    __GLContext* gc = Create(hdc_);
    ASSERT_TRUE(MakeCurrent(hdc_, gc));
    gc->procs = &kRecordingProcs;
    gCalls.clear();
    using ColorTable = void (*)(GLenum, GLenum, GLsizei, GLenum, GLenum, const GLvoid*);
    // The entry is looked up by name and cast to its real signature. The small distinct numbers
    // stand in for enums, since a recorder does not validate them.
    plat::ProcAs<ColorTable>(DrvGetProcAddress("glColorTableEXT"))(1, 2, 3, 4, 5, nullptr);
    using PointParameter = void (*)(GLenum, GLfloat);
    plat::ProcAs<PointParameter>(DrvGetProcAddress("glPointParameterfEXT"))(7, 1.5f);
    ASSERT_EQ(gCalls.size(), 2u);
    EXPECT_EQ(gCalls[0].slot, kSlotColorTableEXT);
    std::vector<unsigned char> expected;
    // The third parameter is a GLsizei, but for small positive values its four bytes equal those
    // of a GLenum, so one loop covers all five.
    for (GLenum v : {1u, 2u, 3u, 4u, 5u}) {
        Append(expected, v);
    }
    Append(expected, static_cast<const GLvoid*>(nullptr));
    // The slot takes one parameter more than the public entry, and the client entry supplies it.
    Append(expected, GLint(0)); // the table is in client memory
    EXPECT_EQ(gCalls[0].args, expected);
    EXPECT_EQ(gCalls[1].slot, kSlotPointParameterfEXT);
    gc->procs = &__glImmediateProcs;
}

// A program may call an extension entry on a thread without a current context: it does nothing,
// answers 0 and leaves the memory it was given alone, whatever context another thread has current.
TEST_F(GlClientTable, ExtensionEntriesDoNothingWithoutACurrentContext) {
    __GLContext* gc = Create(hdc_);
    ASSERT_TRUE(MakeCurrent(hdc_, gc)); // current on the test's thread only
    gc->procs = &kRecordingProcs;
    gCalls.clear();
    auto entry = [](const char* name) { return DrvGetProcAddress(name); };
    std::thread other([&] {
        // Holds the test's premise: currency belongs to a thread, so the context made current
        // above is not seen here.
        EXPECT_EQ(__glGetCurrentContext(), nullptr);
        GLubyte table[64];
        // A fill pattern that the check at the end looks for. The buffer is first a source for the
        // upload entries, then the destination of glGetColorTableEXT, the call that could
        // overwrite it.
        std::memset(table, 0xA5, sizeof table);
        GLint ints[4] = {7, 7, 7, 7};
        GLfloat floats[4] = {7, 7, 7, 7};
        const GLfloat size[3] = {1, 2, 3};
        plat::ProcAs<void (*)(GLenum, GLenum, GLsizei, GLenum, GLenum, const GLvoid*)>(
            entry("glColorTableEXT"))(GL_TEXTURE_2D, GL_RGBA, 4, GL_RGBA, GL_UNSIGNED_BYTE, table);
        plat::ProcAs<void (*)(GLenum, GLsizei, GLsizei, GLenum, GLenum, const GLvoid*)>(
            entry("glColorSubTableEXT"))(GL_TEXTURE_2D, 0, 4, GL_RGBA, GL_UNSIGNED_BYTE, table);
        plat::ProcAs<void (*)(GLenum, GLenum, GLenum, GLvoid*)>(entry("glGetColorTableEXT"))(
            GL_TEXTURE_2D, GL_RGBA, GL_UNSIGNED_BYTE, table);
        plat::ProcAs<void (*)(GLenum, GLenum, GLint*)>(entry("glGetColorTableParameterivEXT"))(
            GL_TEXTURE_2D, GL_COLOR_TABLE_WIDTH_EXT, ints);
        plat::ProcAs<void (*)(GLenum, GLenum, GLfloat*)>(entry("glGetColorTableParameterfvEXT"))(
            GL_TEXTURE_2D, GL_COLOR_TABLE_WIDTH_EXT, floats);
        plat::ProcAs<void (*)(GLenum, GLfloat)>(entry("glPointParameterfEXT"))(
            GL_POINT_SIZE_MIN_EXT, 2.0f);
        plat::ProcAs<void (*)(GLenum, const GLfloat*)>(entry("glPointParameterfvEXT"))(
            GL_DISTANCE_ATTENUATION_EXT, size);
        // Entries that return a value must answer 0 or GL_FALSE here, not an undefined result.
        EXPECT_EQ(plat::ProcAs<GLuint (*)(GLenum)>(entry("glNewBufferRegion"))(0), 0u);
        plat::ProcAs<void (*)(GLuint)>(entry("glDeleteBufferRegion"))(1);
        EXPECT_EQ(plat::ProcAs<GLboolean (*)(GLuint, GLint, GLint, GLsizei, GLsizei)>(
                      entry("glReadBufferRegion"))(1, 0, 0, 8, 8),
                  GL_FALSE);
        plat::ProcAs<void (*)(GLuint, GLint, GLint, GLsizei, GLsizei, GLint, GLint)>(
            entry("glDrawBufferRegion"))(1, 0, 0, 8, 8, 0, 0);
        EXPECT_EQ(plat::ProcAs<GLuint (*)()>(entry("glBufferRegionEnabled"))(), 0u);
        plat::ProcAs<void (*)(GLint, GLint, GLsizei, GLsizei)>(entry("glAddSwapHintRectWIN"))(0, 0,
                                                                                              8, 8);
        for (GLubyte b : table) {
            // In this lambda a failed ASSERT leaves only the thread function, so join still
            // returns and the checks below still run.
            ASSERT_EQ(b, 0xA5) << "glGetColorTableEXT wrote";
        }
        EXPECT_EQ(ints[0], 7);
        EXPECT_EQ(floats[0], 7.0f);
    });
    // Joining first orders any write the thread made to gCalls before the read below.
    other.join();
    EXPECT_TRUE(gCalls.empty()) << "an entry reached the other thread's context";
    // Read on the test's thread, where the context is current: an error raised wrongly on its
    // behalf by the other thread would be pending here.
    EXPECT_EQ(__glImmGetError(), GLenum(GL_NO_ERROR));
    gc->procs = &__glImmediateProcs;
}

} // namespace
