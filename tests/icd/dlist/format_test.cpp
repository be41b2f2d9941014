// The list format as bytes: the Begin op's count, colour flag and layout code for the runs the
// block executors take and those they must not, the conversions done at compile time, the
// alignment op, block chaining and block sizes, op 171, glNewList and glEndList errors, and a
// block allocation that fails in the middle of a list.
#include <gtest/gtest.h>

#include "platform/win32/win32.h"
#include "tests/icd/dlist/list_fixture.h"

namespace {

using kvxtest::ListFixture;
using WordList = std::vector<GLuint>;

class ListFormat : public ListFixture {
protected:
    // Compiles `body` into list 1 and returns the list's words.
    template <typename Body> WordList Compile(Body body) {
        __glImmNewList(1, GL_COMPILE);
        body(Gl());
        __glImmEndList();
        return Words(1);
    }
    // The four payload words of the list's first op 3.
    static WordList BeginFields(const WordList& words) {
        for (std::size_t i = 0; i + 4 < words.size(); ++i) {
            if (words[i] == __GL_OP_BEGIN) {
                return {words[i + 1], words[i + 2], words[i + 3], words[i + 4]};
            }
        }
        return {};
    }
};

TEST_F(ListFormat, TrianglesWithANormalCompileToALayoutTheBlockPathTakes) {
    const WordList words = Compile([](const __GLProcTable& gl) {
        gl.Begin(GL_TRIANGLES);
        gl.Normal3f(0.0f, 0.0f, 1.0f);
        gl.Vertex3f(1.0f, 2.0f, 3.0f);
        gl.Vertex3f(4.0f, 5.0f, 6.0f);
        gl.Vertex3f(7.0f, 8.0f, 9.0f);
        gl.End();
    });
    const GLuint one = Bits(1.0f), zero = Bits(0.0f);
    const WordList expected = {3,          GL_TRIANGLES,
                               3,          0,
                               2, //
                               34,         Bits(1.0f),
                               Bits(2.0f), Bits(3.0f),
                               zero,       zero,
                               one, //
                               34,         Bits(4.0f),
                               Bits(5.0f), Bits(6.0f),
                               zero,       zero,
                               one, //
                               34,         Bits(7.0f),
                               Bits(8.0f), Bits(9.0f),
                               zero,       zero,
                               one, //
                               7,   //
                               171,        1,
                               zero,       zero,
                               one,        zero,
                               zero,       zero,
                               one, //
                               174};
    EXPECT_EQ(words, expected);
}

// What comes between glBegin and glEnd decides the Begin op's fields.
TEST_F(ListFormat, BeginOpFieldsFollowTheRun) {
    using Gl = const __GLProcTable&;
    struct Case {
        const char* what;
        void (*run)(Gl);
        WordList fields;
        GLuint firstOp; // the op after the Begin op
    };
    const Case cases[] = {
        {"plain vertices",
         [](Gl gl) { gl.Vertex3f(0, 0, 0), gl.Vertex3f(1, 0, 0), gl.Vertex3f(0, 1, 0); },
         {GL_TRIANGLES, 3, 0, 1},
         33},
        {"a colour",
         [](Gl gl) {
             gl.Color3f(1, 0, 0);
             gl.Normal3f(0, 0, 1);
             gl.Vertex3f(0, 0, 0), gl.Vertex3f(1, 0, 0), gl.Vertex3f(0, 1, 0);
         },
         {GL_TRIANGLES, 3, 1, 2},
         5},
        {"a texture coordinate alone",
         [](Gl gl) {
             gl.TexCoord2f(0.5f, 0.5f);
             gl.Vertex3f(0, 0, 0), gl.Vertex3f(1, 0, 0), gl.Vertex3f(0, 1, 0);
         },
         {GL_TRIANGLES, 3, 0, 0},
         35},
        {"normal and texture coordinate",
         [](Gl gl) {
             gl.TexCoord2f(0.5f, 0.5f);
             gl.Normal3f(0, 0, 1);
             gl.Vertex3f(0, 0, 0), gl.Vertex3f(1, 0, 0), gl.Vertex3f(0, 1, 0);
         },
         {GL_TRIANGLES, 3, 0, 3},
         36},
        {"a two-coordinate vertex",
         [](Gl gl) { gl.Vertex3f(0, 0, 0), gl.Vertex2f(1, 0), gl.Vertex3f(0, 1, 0); },
         {GL_TRIANGLES, 3, 0, 0},
         33},
        {"an edge flag",
         [](Gl gl) {
             gl.Vertex3f(0, 0, 0), gl.EdgeFlag(GL_FALSE), gl.Vertex3f(1, 0, 0);
             gl.Vertex3f(0, 1, 0);
         },
         {GL_TRIANGLES, 3, 0, 0},
         33},
        {"a normal first given after a vertex",
         [](Gl gl) { gl.Vertex3f(0, 0, 0), gl.Normal3f(0, 0, 1), gl.Vertex3f(1, 0, 0); },
         {GL_TRIANGLES, 2, 0, 0},
         33},
        {"a material",
         [](Gl gl) {
             gl.Vertex3f(0, 0, 0), gl.Materialf(GL_FRONT, GL_SHININESS, 2.0f);
             gl.Vertex3f(1, 0, 0);
         },
         {GL_TRIANGLES, 2, 0, 0},
         33},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const WordList words = Compile([&](Gl gl) {
            gl.Begin(GL_TRIANGLES);
            c.run(gl);
            gl.End();
        });
        EXPECT_EQ(BeginFields(words), c.fields);
        EXPECT_EQ(words[5], c.firstOp);
    }
}

TEST_F(ListFormat, AListEndingInsideARunLeavesItsBeginOpOpen) {
    const WordList words = Compile([](const __GLProcTable& gl) {
        gl.Begin(GL_LINES);
        gl.Vertex3f(0, 0, 0);
    });
    EXPECT_EQ(BeginFields(words), (WordList{GL_LINES, 0, 0, 0}));
}

TEST_F(ListFormat, ARunChainedToANewBlockHasNoLayout) {
    __glImmNewList(1, GL_COMPILE);
    Gl().Begin(GL_POINTS);
    const __GLDisplayList* list = gc->compilingList;
    while (list->lastBlock == list->firstBlock) {
        Gl().Vertex3f(1, 2, 3);
    }
    Gl().End();
    __glImmEndList();
    const WordList fields = BeginFields(Words(1));
    ASSERT_EQ(fields.size(), 4u);
    EXPECT_EQ(fields[3], 0u);
    EXPECT_GT(fields[1], 200u);
}

// A run the block path may take moves whole to the next block when its block runs short, so it
// keeps its layout wherever the block ends (before its Begin's payload is closed, after any of
// its vertices); the list reads the same ops as one compiled without the filler. A run that went
// past one batch's records before its block ran short stays where it is, with no layout.
TEST_F(ListFormat, ARunThatMeetsTheEndOfABlockMovesWholeToTheNext) {
    const auto strip = [](const __GLProcTable& gl, int vertices) {
        gl.Begin(GL_TRIANGLE_STRIP);
        for (int i = 0; i < vertices; ++i) {
            gl.Normal3f(0.0f, GLfloat(i), 1.0f);
            gl.Vertex3f(GLfloat(i), 2.0f, 3.0f);
        }
        gl.End();
    };
    const WordList reference = Compile([&](const __GLProcTable& gl) { strip(gl, 72); });
    ASSERT_EQ(BeginFields(reference), (WordList{GL_TRIANGLE_STRIP, 72, 0, 2}));
    int moved = 0;
    // 8-byte filler ops from 240 (the 2040-byte run fits behind them) to 505 (the block runs
    // short before the Begin): every place in the run where the block can end.
    for (int fill = 240; fill <= 505; ++fill) {
        SCOPED_TRACE(fill);
        __glImmNewList(1, GL_COMPILE);
        for (int i = 0; i < fill; ++i) {
            Gl().LoadName(GLuint(i));
        }
        strip(Gl(), 72);
        moved += gc->compilingList->firstBlock != gc->compilingList->lastBlock ? 1 : 0;
        __glImmEndList();
        const WordList words = Words(1);
        ASSERT_EQ(words.size(), 2 * std::size_t(fill) + reference.size());
        EXPECT_TRUE(std::equal(reference.begin(), reference.end(), words.begin() + 2 * fill));
    }
    EXPECT_GT(moved, 250);
    // 150 Vertex3f ops (2420 bytes with the Begin) behind 200 fillers: the block runs short
    // after the 149th vertex, past one batch.
    const WordList longRun = Compile([](const __GLProcTable& gl) {
        for (int i = 0; i < 200; ++i) {
            gl.LoadName(GLuint(i));
        }
        gl.Begin(GL_TRIANGLE_STRIP);
        for (int i = 0; i < 150; ++i) {
            gl.Vertex3f(GLfloat(i), 2.0f, 3.0f);
        }
        gl.End();
    });
    EXPECT_EQ(BeginFields(WordList(longRun.begin() + 2 * 200, longRun.end())),
              (WordList{GL_TRIANGLE_STRIP, 150, 0, 0}));
}

TEST_F(ListFormat, ArgumentsAreConvertedAtCompileTime) {
    const WordList words = Compile([](const __GLProcTable& gl) {
        gl.Color3ub(255, 0, 128);
        gl.Normal3b(-128, 0, 127);
        gl.TexCoord1f(0.5f);
        gl.Vertex3f(0, 0, 0);
    });
    const WordList expected = {5,           Bits(1.0f),
                               Bits(0.0f),  Bits(GLfloat(128 * __GL_K8)),
                               Bits(1.0f),  36,
                               Bits(0.0f),  Bits(0.0f),
                               Bits(0.0f), //
                               Bits(-1.0f), Bits(GLfloat(__GL_K8)),
                               Bits(1.0f), //
                               Bits(0.5f),  Bits(0.0f),
                               Bits(0.0f),  Bits(1.0f), //
                               171,         3,
                               Bits(-1.0f), Bits(GLfloat(__GL_K8)),
                               Bits(1.0f), //
                               Bits(0.5f),  Bits(0.0f),
                               Bits(0.0f),  Bits(1.0f),
                               174};
    EXPECT_EQ(words, expected);
}

TEST_F(ListFormat, DoublesStartOnAnEightByteBoundary) {
    for (int lead = 0; lead < 2; ++lead) {
        SCOPED_TRACE(lead);
        __glImmNewList(1, GL_COMPILE);
        if (lead == 1) {
            Gl().LoadIdentity(); // 4 bytes: the double op's opcode moves
        }
        const bool aligned =
            (reinterpret_cast<std::uintptr_t>(gc->listCompile.writePointer) & 7) == 0;
        Gl().Translated(1.0, 2.0, 3.0);
        __glImmEndList();
        const std::vector<GLuint> ops = Ops(1);
        const std::vector<GLuint> expected =
            lead == 1
                ? (aligned ? std::vector<GLuint>{139, 170, 152, 174}
                           : std::vector<GLuint>{139, 152, 174})
                : (aligned ? std::vector<GLuint>{170, 152, 174} : std::vector<GLuint>{152, 174});
        EXPECT_EQ(ops, expected);
    }
    // The first op byte of a block lies 4 past an 8-byte boundary: one of the two cases above
    // had an op 170 and the other not.
    const __GLDisplayList* list = __glLookupDisplayList(gc, 1);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(list->firstBlock + 1) & 7, 4u);
}

TEST_F(ListFormat, AnEmptyListIsOneEndOpInOnePage) {
    __glImmNewList(1, GL_COMPILE);
    __glImmEndList();
    const __GLDisplayList* list = __glLookupDisplayList(gc, 1);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(Words(1), (WordList{174}));
    EXPECT_EQ(list->firstBlock, list->lastBlock);
    EXPECT_EQ(list->usable, 4084);
    EXPECT_EQ(list->used, 4);
}

TEST_F(ListFormat, AFirstBlockFilledExactlyContinuesAfterAJump) {
    // 4084 usable bytes less the 84 kept free: ops of 8 bytes fill 4000 exactly after 500.
    __glImmNewList(1, GL_COMPILE);
    for (int i = 0; i < 500; ++i) {
        Gl().LoadName(GLuint(i));
    }
    const __GLDisplayList* list = gc->compilingList;
    EXPECT_EQ(list->firstBlock, list->lastBlock);
    Gl().LoadName(500); // 4008 used: less than 84 left, so the next op goes to a new block
    EXPECT_NE(list->firstBlock, list->lastBlock);
    EXPECT_EQ(list->used, 0);
    __glImmEndList();
    const std::vector<GLuint> ops = Ops(1);
    ASSERT_EQ(ops.size(), 502u);
    EXPECT_EQ(ops.back(), 174u);
    const WordList words = Words(1);
    EXPECT_EQ(words[2 * 500 + 1], 500u); // the last LoadName, read across the jump
}

TEST_F(ListFormat, ALongOpGetsABlockOfWholePagesAfterAJump) {
    // glCallLists of 8176 unsigned bytes is an op of 8188 bytes: it asks for 8192 and gets a
    // 12288-byte block (12276 usable after the link and the jump reserve).
    std::vector<GLubyte> names(8176, 1);
    __glImmNewList(1, GL_COMPILE);
    Gl().CallLists(GLsizei(names.size()), GL_UNSIGNED_BYTE, names.data());
    const __GLDisplayList* list = gc->compilingList;
    EXPECT_NE(list->firstBlock, list->lastBlock);
    EXPECT_EQ(list->usable, 12288 - 4 - 8);
    EXPECT_EQ(list->used, 8188);
    __glImmEndList();
    EXPECT_EQ(Ops(1), (std::vector<GLuint>{1, 174}));
}

TEST_F(ListFormat, NewListAndEndListErrors) {
    __glImmNewList(0, GL_COMPILE);
    EXPECT_EQ(TakeError(), GLenum(GL_INVALID_VALUE));
    __glImmNewList(1, GL_RENDER);
    EXPECT_EQ(TakeError(), GLenum(GL_INVALID_ENUM));
    __glImmEndList();
    EXPECT_EQ(TakeError(), GLenum(GL_INVALID_OPERATION));
    EXPECT_EQ(gc->procs, &__glImmediateProcs);

    // Inside Begin/End, or with a list open, the state is checked before name and mode.
    EnterBeginEnd();
    __glImmNewList(0, GL_RENDER);
    LeaveBeginEnd();
    EXPECT_EQ(TakeError(), GLenum(GL_INVALID_OPERATION));
    __glImmNewList(2, GL_COMPILE);
    __glImmNewList(0, GL_RENDER);
    EXPECT_EQ(TakeError(), GLenum(GL_INVALID_OPERATION));
    EXPECT_EQ(gc->compilingList->name, 2u); // the refused glNewList left the list open
    EXPECT_EQ(gc->procs, &__glListCompileProcs);
    __glImmEndList();
    EXPECT_EQ(TakeError(), GLenum(GL_NO_ERROR));
    EXPECT_TRUE(__glImmIsList(2));
}

TEST_F(ListFormat, ANewListThatGetsNoMemoryRecordsOutOfMemory) {
    plat::win32::VirtualFailAfter(0);
    __glImmNewList(1, GL_COMPILE);
    plat::win32::VirtualFailNone();
    EXPECT_EQ(TakeError(), GLenum(GL_OUT_OF_MEMORY));
    EXPECT_EQ(gc->compilingList, nullptr);
    EXPECT_EQ(gc->procs, &__glImmediateProcs);
}

// A block that cannot be had ends the list where it got to; later commands execute.
TEST_F(ListFormat, ABlockAllocationFailingMidListEndsTheList) {
    __glImmNewList(1, GL_COMPILE);
    Gl().Normal3f(0, 0, 1);
    for (int i = 0; i < 500; ++i) {
        Gl().LoadName(GLuint(i));
    }
    plat::win32::VirtualFailAfter(0);
    Gl().LoadName(500); // written, then the room for the next op cannot be had
    plat::win32::VirtualFailNone();
    EXPECT_EQ(TakeError(), GLenum(GL_OUT_OF_MEMORY));
    EXPECT_EQ(gc->compilingList, nullptr);
    EXPECT_EQ(gc->procs, &__glImmediateProcs);

    const std::vector<GLuint> ops = Ops(1);
    ASSERT_EQ(ops.size(), 502u); // the 501 ops and the end op, no op 171
    EXPECT_EQ(ops[500], 86u);

    Gl().Color4f(0.25f, 0.5f, 0.75f, 1.0f); // executes at once now
    EXPECT_EQ(gc->current.userColor[0], 0.25f);
    __glImmEndList();
    EXPECT_EQ(TakeError(), GLenum(GL_INVALID_OPERATION));
}

} // namespace

namespace {

// Every slot whose arguments are all values, compiled alone into a list with zero arguments:
// it writes the op its command names (the slot's own name, or its colour and vertex op), which
// the walk reads back with the size it was written with, and the list runs.
template <typename... A> constexpr bool AllValues(void (*)(A...)) {
    return (!std::is_pointer_v<A> && ...);
}

template <typename... A> void CallWithZeros(void (*proc)(A...)) {
    proc(A{}...);
}

struct SlotCase {
    const char* name;
    bool allValues;
    void (*compile)();
};

#define KVX_TEST_SLOT_CASE(Name, Result, Params)                                                   \
    {#Name, AllValues(__glListCompileProcs.Name), [] {                                             \
         if constexpr (AllValues(&__glImm##Name)) {                                                \
             CallWithZeros(__glListCompileProcs.Name);                                             \
         }                                                                                         \
     }},
const SlotCase kSlotCases[] = {KVX_GL_PROC_LIST(KVX_TEST_SLOT_CASE)};
#undef KVX_TEST_SLOT_CASE

GLint OpNamed(const std::string& name) {
    for (GLuint op = 0; op < __GL_LIST_OPS; ++op) {
        if (name == __glListOpName(op)) {
            return GLint(op);
        }
    }
    return -1;
}

TEST_F(ListFormat, EverySlotOfValuesWritesItsOp) {
    int checked = 0;
    for (const SlotCase& c : kSlotCases) {
        if (!c.allValues) {
            continue;
        }
        SCOPED_TRACE(c.name);
        const std::string name = c.name;
        __glImmNewList(1, GL_COMPILE);
        c.compile();
        __glImmEndList();
        const std::vector<GLuint> ops = Ops(1);
        if (name.rfind("Normal", 0) == 0 || name.rfind("TexCoord", 0) == 0) {
            EXPECT_EQ(ops, (std::vector<GLuint>{171, 174}));
        } else {
            const bool color = name.rfind("Color3", 0) == 0 || name.rfind("Color4", 0) == 0;
            const GLint op = color ? 5 : OpNamed(name);
            ASSERT_GE(op, 0);
            EXPECT_EQ(ops, (std::vector<GLuint>{GLuint(op), 174}));
        }
        Gl().CallList(1);
        TakeError();
        ++checked;
    }
    EXPECT_GT(checked, 150);
}

// A list still open when its context is deleted is freed with it (the fixture checks that every
// page comes back).
TEST_F(ListFormat, AListLeftOpenIsFreedWithItsContext) {
    __glImmNewList(1, GL_COMPILE);
    for (int i = 0; i < 600; ++i) {
        Gl().LoadName(GLuint(i)); // two blocks
    }
    EXPECT_NE(gc->compilingList->firstBlock, gc->compilingList->lastBlock);
}

} // namespace
