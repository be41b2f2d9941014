// Replay: a compiled list, called, makes the same immediate calls with the same arguments and
// leaves the same state as the commands themselves; GL_COMPILE_AND_EXECUTE runs each command
// once; compile-time errors are recorded at every call; glCallLists names lists by every type
// with the base read once; nesting stops at 64; op 171 sets only what the list gave; and two
// threads run lists in their own contexts.
#include <gtest/gtest.h>

#include <thread>

#include "icd/glstate/glstate.h"
#include "tests/icd/dlist/list_fixture.h"

namespace {

using kvxtest::ListFixture;
using kvxtest::RecordedCall;
using kvxtest::RecordedCalls;
using Gl = const __GLProcTable&;

// Each sequence is run several ways from one starting state, and the outcomes are compared.
// Restart has to come before each run, because the matrix, the recorded calls and the error flag
// otherwise carry over from the run before.
class ListReplay : public ListFixture {
protected:
    // What running `body` does: the recorded calls, the current attributes and the modelview
    // matrix afterwards, from the same starting state.
    struct Outcome {
        std::vector<RecordedCall> calls;
        __GLCurrentAttribs current;
        GLfloat modelview[16];
        GLenum error;
    };
    Outcome Snapshot() {
        Outcome o;
        o.calls = RecordedCalls();
        o.current = gc->current;
        // Only the first sixteen floats at the matrix's address are taken, so its elements have to
        // stand first in that structure.
        std::memcpy(o.modelview, &gc->modelviewTop->matrix, sizeof(o.modelview));
        o.error = TakeError();
        return o;
    }
    // The recorded calls and the error are dropped last, so that nothing the reset itself does can
    // count towards the next outcome.
    void Restart() {
        gc->current = start_;
        __glImmLoadIdentity();
        RecordedCalls().clear();
        TakeError();
    }
    void SetUp() override {
        ListFixture::SetUp();
        // The base SetUp has to run first, as gc is read here.
        start_ = gc->current;
    }
    static void ExpectSame(const Outcome& got, const Outcome& want) {
        EXPECT_EQ(got.calls, want.calls);
        // The attributes and the matrix are compared byte by byte, with no tolerance: a replay
        // that rounds a converted colour differently fails, and so does 0.0 against -0.0.
        EXPECT_EQ(std::memcmp(&got.current, &want.current, sizeof(got.current)), 0);
        EXPECT_EQ(std::memcmp(got.modelview, want.modelview, sizeof(got.modelview)), 0);
        EXPECT_EQ(got.error, want.error);
    }

    __GLCurrentAttribs start_;
};

struct Sequence {
    const char* what;
    // A plain function pointer, so the lambdas can capture nothing; the table passed in alone
    // decides whether the commands execute or compile.
    void (*run)(Gl);
};

const Sequence kSequences[] = {
    {"colours of every type around vertices of every size",
     [](Gl gl) {
         gl.Begin(GL_TRIANGLE_STRIP);
         gl.Color3ub(255, 0, 128);
         gl.Vertex2f(1, 2);
         gl.Color4s(-3, 100, 32767, 0);
         gl.Vertex3f(3, 4, 5);
         // The values include the largest GLint and small negatives, where a conversion to float
         // done differently by the compiler and the immediate command would show.
         const GLint c[] = {-7, 0x7FFFFFFF, 12345, -1};
         gl.Color4iv(c);
         gl.Vertex4f(6, 7, 8, 2);
         gl.Color3d(0.1, 0.2, 0.3);
         gl.Vertex3f(9, 10, 11);
         gl.End();
     }},
    {"normals and texture coordinates carried by the vertices",
     [](Gl gl) {
         gl.Begin(GL_QUADS);
         gl.Normal3b(-128, 0, 127);
         gl.TexCoord2f(0.25f, 0.75f);
         gl.Vertex3f(0, 0, 0);
         gl.Normal3s(100, -200, 300);
         gl.TexCoord4d(1, 2, 3, 4);
         gl.Vertex3f(1, 0, 0);
         // One coordinate sets the other three to their defaults, giving (7, 0, 0, 1). The
         // previous call left (1, 2, 3, 4), so a stale component would be seen.
         gl.TexCoord1i(7);
         gl.Vertex2f(1, 1);
         const GLdouble n[] = {0.5, 0.25, -1};
         gl.Normal3dv(n);
         gl.Vertex4f(0, 1, 0, 1);
         gl.End();
     }},
    {"state and matrices between primitives",
     [](Gl gl) {
         gl.Translatef(1, 2, 3);
         gl.Rotated(30, 0, 0, 1);
         gl.Begin(GL_LINES);
         gl.EdgeFlag(GL_FALSE);
         gl.Indexi(5);
         gl.Vertex2f(0, 0);
         gl.Vertex2f(1, 1);
         gl.End();
         // The scale and the product below are undone by PopMatrix, so the final modelview holds
         // just the translation and rotation. A replay that lost either the push or the pop would
         // end with another matrix.
         gl.PushMatrix();
         gl.Scaled(2, 2, 2);
         const GLfloat m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1};
         gl.MultMatrixf(m);
         gl.Begin(GL_POINTS);
         gl.Vertex3f(1, 1, 1);
         gl.End();
         gl.PopMatrix();
         const GLfloat ambient[] = {0.1f, 0.2f, 0.3f, 1.0f};
         gl.Lightfv(GL_LIGHT0, GL_AMBIENT, ambient);
         // No vertex follows to carry this colour, so it can reach the current attributes only if
         // the list sets them itself.
         gl.Color4f(0.5f, 0.5f, 0.5f, 0.5f);
     }},
    {"a rectangle and errors the commands report",
     [](Gl gl) {
         const GLshort a[] = {1, 2};
         const GLshort b[] = {3, 4};
         gl.Rectsv(a, b);
         gl.Begin(42); // a bad mode: glBegin reports it
         // A negative width is GL_INVALID_VALUE, but the error flag keeps the first error, so the
         // outcome's error is the GL_INVALID_ENUM from glBegin.
         gl.LineWidth(-1.0f);
     }},
};

TEST_F(ListReplay, ACalledListDoesWhatItsCommandsDo) {
    for (const Sequence& s : kSequences) {
        SCOPED_TRACE(s.what);
        Restart();
        // Going straight to execProcs gives the reference outcome, with no list involved.
        s.run(*gc->execProcs);
        const Outcome direct = Snapshot();

        Restart();
        __glImmNewList(1, GL_COMPILE);
        // Inside the tests Gl() is the fixture's function returning the table in use, not the type
        // alias above.
        s.run(Gl());
        __glImmEndList();
        EXPECT_TRUE(RecordedCalls().empty()) << "GL_COMPILE executes nothing";
        EXPECT_EQ(TakeError(), GLenum(GL_NO_ERROR));
        // Only the attributes are put back. The matrix is left alone, so a compile that changed it
        // would fail the comparison below.
        gc->current = start_;
        Gl().CallList(1);
        ExpectSame(Snapshot(), direct);

        // Compiled and executed: each command runs once, and the list is the same.
        Restart();
        // The words have to be read before list 1 is defined again, since the new definition
        // replaces them.
        const std::vector<GLuint> compiled = Words(1);
        __glImmNewList(1, GL_COMPILE_AND_EXECUTE);
        s.run(Gl());
        __glImmEndList();
        ExpectSame(Snapshot(), direct);
        EXPECT_EQ(Words(1), compiled);
    }
}

TEST_F(ListReplay, AListCalledWhileCompilingRunsAndIsNotCompiledAgain) {
    __glImmNewList(1, GL_COMPILE);
    Gl().Begin(GL_POINTS);
    Gl().Vertex2f(1, 2);
    Gl().End();
    __glImmEndList();
    __glImmNewList(2, GL_COMPILE_AND_EXECUTE);
    Gl().CallList(1);
    __glImmEndList();
    EXPECT_EQ(RecordedCalls().size(), 3u);
    // The list holds the call and the closing op 174. Had list 1 been expanded into it, the ops of
    // its point would stand here too.
    EXPECT_EQ(Ops(2), (std::vector<GLuint>{0, 174}));
}

TEST_F(ListReplay, ACompiledArgumentErrorIsRecordedAtEveryCall) {
    const GLfloat v[] = {1, 2, 3, 4};
    __glImmNewList(1, GL_COMPILE);
    // GL_TEXTURE_2D is not a light parameter. Compiling stores op 169 with the error code in place
    // of the command, and the four values are not kept.
    Gl().Lightfv(GL_LIGHT0, GL_TEXTURE_2D, v);
    Gl().CallLists(-1, GL_BYTE, nullptr);
    __glImmEndList();
    EXPECT_EQ(TakeError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(Words(1), (std::vector<GLuint>{169, GL_INVALID_ENUM, 169, GL_INVALID_VALUE, 174}));
    // Both stored errors are raised at each call and the first one stays in the flag. The second
    // pass shows that the error is raised afresh.
    for (int call = 0; call < 2; ++call) {
        Gl().CallList(1);
        EXPECT_EQ(TakeError(), GLenum(GL_INVALID_ENUM));
    }

    // In GL_COMPILE_AND_EXECUTE the command reports at once, and the list at every call.
    __glImmNewList(2, GL_COMPILE_AND_EXECUTE);
    Gl().Lightfv(GL_LIGHT0, GL_TEXTURE_2D, v);
    // The error is taken before the list ends, so the one checked after CallList can come only
    // from the list.
    EXPECT_EQ(TakeError(), GLenum(GL_INVALID_ENUM));
    __glImmEndList();
    Gl().CallList(2);
    EXPECT_EQ(TakeError(), GLenum(GL_INVALID_ENUM));
}

TEST_F(ListReplay, ProxyTexturesExecuteAtOnceAndCompileNothing) {
    __glImmNewList(1, GL_COMPILE);
    Gl().TexImage2D(GL_PROXY_TEXTURE_2D, 0, GL_RGBA, 16, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    __glImmEndList();
    GLint width = 0;
    // A width of 16 can be answered only if the proxy command ran while the list was in GL_COMPILE
    // mode.
    __glImmGetTexLevelParameteriv(GL_PROXY_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    EXPECT_EQ(width, 16);
    EXPECT_EQ(Ops(1), (std::vector<GLuint>{174}));
}

// ---- glCallList, glCallLists --------------------------------------------------------------------
class ListCalls : public ListFixture {
protected:
    // List `name` draws one point at x = name.
    void Define(GLuint name) {
        __glImmNewList(name, GL_COMPILE);
        // Ran turns x back into the name, so names must be exact as floats. 0x1020304 has 25 bits,
        // but its last two are zero, so it fits the 24-bit significand.
        Gl().Vertex2f(GLfloat(name), 0.0f);
        __glImmEndList();
    }
    // Every recorded call is read as a vertex, so lists checked this way must make no other
    // recorded calls. The recording is emptied, and the next Ran sees only what follows.
    std::vector<GLuint> Ran() {
        std::vector<GLuint> names;
        for (const RecordedCall& call : RecordedCalls()) {
            names.push_back(GLuint(call.coords[0]));
        }
        RecordedCalls().clear();
        return names;
    }
};

TEST_F(ListCalls, EveryTypeNamesItsLists) {
    for (GLuint name : {1u, 2u, 3u, 4u, 258u, 0x10203u, 0x1020304u, 0xFFFFFF00u}) {
        Define(name);
    }
    struct Case {
        GLenum type;
        std::vector<GLubyte> bytes;
        GLuint base;
        std::vector<GLuint> ran;
    };
    const GLfloat floats[] = {2.7f, -0.5f, std::numeric_limits<GLfloat>::quiet_NaN(), 1e10f};
    std::vector<GLubyte> floatBytes(sizeof(floats));
    std::memcpy(floatBytes.data(), floats, sizeof(floats));
    const GLshort shorts[] = {-1, 2};
    std::vector<GLubyte> shortBytes(sizeof(shorts));
    std::memcpy(shortBytes.data(), shorts, sizeof(shorts));
    // The signed byte 0xFF is -1, and with base 2 names list 1. GL_2_BYTES puts the high byte
    // first: 1 * 256 + 2 = 258. GL_UNSIGNED_INT is read in the machine's little-endian order,
    // giving 0xFFFFFF00; adding 0x101 wraps to 1.
    const Case cases[] = {
        {GL_UNSIGNED_BYTE, {1, 2, 3}, 0, {1, 2, 3}},
        {GL_BYTE, {0xFF, 2}, 2, {1, 4}},
        {GL_SHORT, shortBytes, 2, {1, 4}},
        {GL_2_BYTES, {1, 2}, 0, {258}},
        {GL_3_BYTES, {1, 2, 3}, 0, {0x10203}},
        {GL_4_BYTES, {1, 2, 3, 4}, 0, {0x1020304}},
        {GL_UNSIGNED_INT, {0x00, 0xFF, 0xFF, 0xFF}, 0, {0xFFFFFF00u}},
        {GL_UNSIGNED_INT, {0x00, 0xFF, 0xFF, 0xFF}, 0x101, {1}}, // the sum wraps
        // 2.7 + 1 is 3; -0.5 + 1 truncates to 0; NaN and 1e10 name no list.
        {GL_FLOAT, floatBytes, 1, {3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        __glImmListBase(c.base);
        // CallLists counts names, not bytes: the sixteen bytes of floats are four names, and the
        // three bytes of GL_3_BYTES are one.
        const GLsizei n =
            GLsizei(c.bytes.size() / (c.type == GL_UNSIGNED_BYTE || c.type == GL_BYTE ? 1
                                      : c.type == GL_SHORT || c.type == GL_2_BYTES    ? 2
                                      : c.type == GL_3_BYTES                          ? 3
                                                                                      : 4));
        Gl().CallLists(n, c.type, c.bytes.data());
        EXPECT_EQ(Ran(), c.ran);
        EXPECT_EQ(TakeError(), GLenum(GL_NO_ERROR));
    }
}

TEST_F(ListCalls, TheBaseIsReadOnceForTheWholeArray) {
    for (GLuint name : {11u, 13u, 21u, 23u}) {
        Define(name);
    }
    // List 12 moves the base while the array is still being walked. Were the base read again, the
    // third name would run 20 + 3 = 23 instead of 13.
    __glImmNewList(12, GL_COMPILE);
    Gl().Vertex2f(12, 0);
    Gl().ListBase(20);
    __glImmEndList();
    __glImmListBase(10);
    const GLubyte names[] = {1, 2, 3};
    Gl().CallLists(3, GL_UNSIGNED_BYTE, names);
    EXPECT_EQ(Ran(), (std::vector<GLuint>{11, 12, 13}));
    EXPECT_EQ(gc->listBase, 20u);
}

TEST_F(ListCalls, BadCountsAndTypes) {
    Define(1);
    const GLubyte names[] = {1, 1};
    // With a count of zero the bad type goes unreported; the same type with a count of two is an
    // error.
    Gl().CallLists(0, GL_DOUBLE, names);
    EXPECT_EQ(TakeError(), GLenum(GL_NO_ERROR));
    Gl().CallLists(2, GL_DOUBLE, names);
    EXPECT_EQ(TakeError(), GLenum(GL_INVALID_ENUM));
    Gl().CallLists(-1, GL_UNSIGNED_BYTE, names);
    EXPECT_EQ(TakeError(), GLenum(GL_INVALID_VALUE));
    EXPECT_TRUE(Ran().empty());
    Gl().CallList(99); // no such list
    EXPECT_TRUE(Ran().empty());
    EXPECT_EQ(TakeError(), GLenum(GL_NO_ERROR));
    EnterBeginEnd();
    Gl().ListBase(3);
    LeaveBeginEnd();
    EXPECT_EQ(TakeError(), GLenum(GL_INVALID_OPERATION));
    EXPECT_EQ(gc->listBase, 0u);
}

TEST_F(ListCalls, ASelfCallingListStopsAtDepth64) {
    __glImmNewList(1, GL_COMPILE);
    Gl().Vertex2f(1, 0);
    // The name is compiled although list 1 is not finished yet. Each level draws its point before
    // calling itself, so the number of points is the number of levels, and the call past the limit
    // is dropped without an error.
    Gl().CallList(1);
    __glImmEndList();
    Gl().CallList(1);
    EXPECT_EQ(Ran().size(), 64u);
    EXPECT_EQ(TakeError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(gc->listCompile.nestingDepth, 0);
    // And again from the top: the depth starts at 0 at every call.
    const GLuint one = 1;
    Gl().CallLists(1, GL_UNSIGNED_INT, &one);
    EXPECT_EQ(Ran().size(), 64u);
}

// ---- op 171 -------------------------------------------------------------------------------------
TEST_F(ListCalls, TheLastOpSetsOnlyWhatTheListGave) {
    const GLfloat before[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    std::memcpy(gc->current.texture, before, sizeof(before));
    __glImmNewList(1, GL_COMPILE);
    Gl().Normal3f(0, 1, 0);
    __glImmEndList();
    // This differs from the coordinate current during compilation, so a list that had captured the
    // old one would be caught overwriting it.
    const GLfloat later[4] = {0.9f, 0.8f, 0.7f, 0.6f};
    std::memcpy(gc->current.texture, later, sizeof(later));
    Gl().CallList(1);
    EXPECT_EQ(std::memcmp(gc->current.texture, later, sizeof(later)), 0)
        << "a list giving only a normal keeps the texture coordinate";
    EXPECT_EQ(gc->current.normal[1], 1.0f);

    __glImmNewList(2, GL_COMPILE);
    Gl().Normal3f(1, 0, 0);
    Gl().TexCoord2f(0.5f, 0.25f);
    __glImmEndList();
    Gl().CallList(2);
    // TexCoord2f fills in r = 0 and q = 1.
    const GLfloat given[4] = {0.5f, 0.25f, 0.0f, 1.0f};
    EXPECT_EQ(std::memcmp(gc->current.texture, given, sizeof(given)), 0);
    EXPECT_EQ(gc->current.normal[0], 1.0f);
    EXPECT_EQ(gc->current.normal[1], 0.0f);
}

// ---- two threads --------------------------------------------------------------------------------
TEST_F(ListCalls, TwoThreadsRunListsInTheirOwnContexts) {
    __GLContext* const first = gc;
    __GLContext* const second = CreateSharingContext();
    ASSERT_NE(second, nullptr);
    second->execProcs = kvxtest::RecordingExecProcs();
    // List 2 calls list 1, which draws a point in the current colour.
    __glImmNewList(1, GL_COMPILE);
    Gl().Vertex2f(1, 0);
    __glImmEndList();
    __glImmNewList(2, GL_COMPILE);
    Gl().CallList(1);
    Gl().Vertex2f(2, 0);
    __glImmEndList();
    const GLfloat red[] = {1, 0, 0, 1};
    const GLfloat blue[] = {0, 0, 1, 1};
    // The lists set no colour, so the points take the calling context's: red in the first, blue in
    // the second. That makes the two recordings differ, and a mix-up between threads visible.
    __glImmColor4fv(red);
    MakeCurrent(second);
    __glImmColor4fv(blue);
    MakeCurrent(first);

    // Both threads clear and read the recording without a lock, which relies on its being kept per
    // thread. The context is released at the end so that another thread can take it.
    const auto alone = [&](__GLContext* context) {
        __glSetCurrentContext(context);
        RecordedCalls().clear();
        context->procs->CallList(2);
        std::vector<RecordedCall> calls = RecordedCalls();
        __glSetCurrentContext(nullptr);
        return calls;
    };
    std::vector<RecordedCall> expected[2];
    // Each context first runs with no other list thread alive, giving the reference for the
    // concurrent runs.
    std::thread([&] { expected[0] = alone(first); }).join();
    std::thread([&] { expected[1] = alone(second); }).join();
    ASSERT_EQ(expected[0].size(), 2u);
    ASSERT_NE(expected[0], expected[1]);

    // Each thread writes only its own slot, and the counts are read after both joins, so they need
    // no lock.
    int mismatches[2] = {0, 0};
    const auto run = [&](__GLContext* context, int slot) {
        for (int i = 0; i < 2000; ++i) {
            if (alone(context) != expected[slot]) {
                ++mismatches[slot];
            }
        }
    };
    std::thread a(run, first, 0);
    std::thread b(run, second, 1);
    a.join();
    b.join();
    MakeCurrent(first);
    EXPECT_EQ(mismatches[0], 0);
    EXPECT_EQ(mismatches[1], 0);
}

} // namespace
