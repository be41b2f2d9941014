// Lists holding client data: what the ops store (as words), that the data is read with the
// pixel-store and array state of compile time, that replay gives what the commands give, the
// compile-time checks, ops too large for a block, and the textures a list owns.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "icd/glstate/array.h"
#include "icd/glstate/eval.h"
#include "icd/glstate/pixel.h"
#include "icd/glstate/texture.h"
#include "tests/icd/dlist/list_fixture.h"
#include "tests/icd/support/texture_doubles.h"

namespace {

using kvxtest::ListFixture;
using kvxtest::RecordedCalls;
using WordList = std::vector<GLuint>;
using Procs = const __GLProcTable&;

// What the device procedures were given.
struct DeviceCall {
    // The name of the device procedure, so that calls of different kinds can share one log.
    std::string what;
    std::vector<GLuint> args;
    // A copy of the image bytes, as the caller's memory may change after the call. It stays empty
    // when the procedure was given a null image.
    std::vector<GLubyte> data;
    // Compares name, arguments and bytes together, so one EXPECT_EQ can hold a replayed call
    // against an immediate one.
    bool operator==(const DeviceCall&) const = default;
};
// One log for the whole process, made at first use. It outlives each test, so ListPayload::SetUp
// has to empty it.
std::vector<DeviceCall>& DeviceCalls() {
    static std::vector<DeviceCall> calls;
    return calls;
}

// Stands in for the device's DrawPixels and logs the call instead of drawing. The context is
// ignored, so calls from different contexts land in the same log.
void RecordDrawPixels(__GLContext*, GLsizei width, GLsizei height, GLenum format, GLenum type,
                      const GLvoid* image) {
    const auto* p = static_cast<const GLubyte*>(image);
    // The size follows from dimensions, format and type alone, with no row alignment passed in.
    // The copy is therefore right for an image whose rows are already packed: 1 x 2 GL_RGB bytes
    // should give 6.
    const std::size_t bytes = std::size_t(__glImageSize(width, height, format, type));
    DeviceCalls().push_back(
        {"DrawPixels",
         {GLuint(width), GLuint(height), format, type},
         p != nullptr ? std::vector<GLubyte>(p, p + bytes) : std::vector<GLubyte>{}});
}

// Compiles commands into a list through the active table and returns the words stored, while
// DrawPixels calls that reach the device are logged. Tests compile, change client state or memory,
// then call the list and compare.
class ListPayload : public ListFixture {
protected:
    void SetUp() override {
        // Has to run first: it creates the context that the following lines read and change.
        ListFixture::SetUp();
        // The table is copied before one entry is replaced, so the other device procedures keep
        // working and the table the context came with stays unchanged.
        devices_ = *gc->deviceProcs;
        devices_.DrawPixels = RecordDrawPixels;
        gc->deviceProcs = &devices_;
        DeviceCalls().clear();
        // GL starts with rows aligned to 4 bytes. With 1, the tests can pass tight arrays such as
        // a 9-byte RGB row and have no padding read.
        __glImmPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    }
    // Compiles what `body` issues into list `name` and returns its words. Gl() is evaluated after
    // __glImmNewList, so the body gets the table that is active during compilation; a table
    // fetched earlier might not be the one that records. Compiling under a used name replaces that
    // list.
    template <typename Body> WordList Compile(GLuint name, GLenum mode, Body body) {
        __glImmNewList(name, mode);
        body(Gl());
        __glImmEndList();
        return Words(name);
    }
    // The common case: list 1 with GL_COMPILE, so the commands take effect only once Call(1) runs.
    // A second use in the same test overwrites the first list.
    template <typename Body> WordList Compile(Body body) { return Compile(1, GL_COMPILE, body); }
    void Call(GLuint name) { Gl().CallList(name); }

    // gc->deviceProcs points at this member, so it must stay in place for as long as the context
    // may call a device procedure.
    __GLDeviceProcs devices_{};
};

// ---- what is stored -----------------------------------------------------------------------------
TEST_F(ListPayload, OpsStoreTheirDataPackedAndRoundedToWords) {
    // Two rows of 8 pixels, one byte each at unpack alignment 1.
    const GLubyte bits[] = {0xA5, 0x3C};
    const GLubyte rgb[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    WordList words = Compile([&](Procs gl) {
        gl.Bitmap(8, 2, 1.5f, 2.5f, 8.0f, 0.0f, bits);
        gl.DrawPixels(3, 1, GL_RGB, GL_UNSIGNED_BYTE, rgb);
    });
    // The bitmap takes an op word, six arguments and one data word. The pixels take an op word,
    // four arguments and three data words for 9 bytes. The last word is the end op.
    ASSERT_EQ(words.size(), 8u + 8u + 1u);
    const WordList bitmap(words.begin(), words.begin() + 8);
    // Word 7 is compared with itself, which leaves it out of this check: two of its bytes are
    // padding with no promised value.
    EXPECT_EQ(bitmap,
              (WordList{4, 8, 2, Bits(1.5f), Bits(2.5f), Bits(8.0f), Bits(0.0f), bitmap[7]}));
    // Read as a little-endian word, the first byte 0xA5 is the low one and 0x3C the next, giving
    // 0x3CA5. The mask drops the two padding bytes.
    EXPECT_EQ(bitmap[7] & 0xFFFF, 0x3CA5u) << "two bytes of bits in a 4-byte field";
    const WordList pixels(words.begin() + 8, words.begin() + 16);
    EXPECT_EQ(pixels[0], 136u);
    EXPECT_EQ((WordList{pixels[1], pixels[2], pixels[3], pixels[4]}),
              (WordList{3, 1, GL_RGB, GL_UNSIGNED_BYTE}));
    EXPECT_EQ(pixels[5], 0x04030201u);
    EXPECT_EQ(pixels[6], 0x08070605u);
    // Two full words hold bytes 1 to 8, so the ninth sits in the low byte of the third word and
    // the rest of that word is padding.
    EXPECT_EQ(pixels[7] & 0xFF, 9u) << "nine image bytes in a 12-byte field";
}

TEST_F(ListPayload, MapsStoreTheirPointsTightAsFloats) {
    // Stride 5 over three-component points: two values of each point are skipped.
    const GLfloat p1[] = {1, 2, 3, -1, -1, 4, 5, 6, -1, -1};
    // Order 2 with stride 5 reads points at p1[0] and p1[5]. The op keeps the order but no stride,
    // as the stored points are tight; a -1 among the words would mean that skipped values were
    // copied.
    WordList words = Compile([&](Procs gl) { gl.Map1f(GL_MAP1_VERTEX_3, 0, 1, 5, 2, p1); });
    EXPECT_EQ(words, (WordList{107, GL_MAP1_VERTEX_3, 2, Bits(0), Bits(1), Bits(1), Bits(2),
                               Bits(3), Bits(4), Bits(5), Bits(6), 174}));

    // glMap2d: domain as doubles at payload offsets 12..43, points as floats, u-major.
    const GLdouble p2[] = {0.1, 0.2, 0.3, 0.4}; // 2 x 2 one-component points, ustride 2
    // With ustride 2 and vstride 1, point (i, j) is p2[2 * i + j], so u-major storage keeps the
    // order 0.1, 0.2, 0.3, 0.4.
    words =
        Compile([&](Procs gl) { gl.Map2d(GL_MAP2_INDEX, 0.25, 0.75, 2, 2, -1.0, 3.0, 1, 2, p2); });
    // Eleven words come before the points: target, two orders and four doubles of two words each.
    // With the op word, four points and the end op that makes 17.
    ASSERT_EQ(words.size(), 1u + 11u + 4u + 1u);
    EXPECT_EQ(words[0], 108u);
    GLdouble domain[4];
    // Payload offset 12 is byte 16 counted from the op word, hence words[4]. The copy avoids
    // reading doubles through a pointer to words.
    std::memcpy(domain, &words[4], sizeof(domain));
    EXPECT_EQ(domain[0], 0.25);
    EXPECT_EQ(domain[1], 0.75);
    EXPECT_EQ(domain[2], -1.0);
    EXPECT_EQ(domain[3], 3.0);
    // The client gave doubles, so the stored words must be the bits of the values rounded to
    // float.
    EXPECT_EQ((WordList{words[12], words[13], words[14], words[15]}),
              (WordList{Bits(0.1f), Bits(0.2f), Bits(0.3f), Bits(0.4f)}));

    // Replayed, the maps are those the commands set.
    Call(1);
    // Four values fit both queries: the 2 x 2 coefficients, then the domain as u1, u2, v1, v2.
    // That makes got[1] point (0, 1) and got[2] the lower v bound.
    GLfloat got[4];
    __glImmGetMapfv(GL_MAP2_INDEX, GL_COEFF, got);
    EXPECT_EQ(got[1], 0.2f);
    __glImmGetMapfv(GL_MAP2_INDEX, GL_DOMAIN, got);
    EXPECT_EQ(got[2], -1.0f);
    EXPECT_EQ(TakeError(), GLenum(GL_NO_ERROR));
}

// ---- capture ------------------------------------------------------------------------------------
// The unpack state of compile time decides what is read; that of execution time does not matter.
TEST_F(ListPayload, PixelsAreReadWithTheUnpackStateOfCompileTime) {
    const GLubyte client[] = {1, 2, 3, 0xEE, 4, 5, 6, 0xEE}; // 1 x 2 RGB, rows 4-aligned
    __glImmPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    Compile([&](Procs gl) { gl.DrawPixels(1, 2, GL_RGB, GL_UNSIGNED_BYTE, client); });
    // Alignment now differs from compile time. A replay that unpacked the client layout again
    // would take 0xEE as the first byte of the second row.
    __glImmPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    __glImmRasterPos2i(1, 1);
    Call(1);
    ASSERT_EQ(DeviceCalls().size(), 1u);
    // The row padding was dropped at compile time, leaving 6 bytes of the 8 in client memory.
    EXPECT_EQ(DeviceCalls()[0].data, (std::vector<GLubyte>{1, 2, 3, 4, 5, 6}));

    // The immediate command with the same state gives the device the same call.
    __glImmPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    __glImmDrawPixels(1, 2, GL_RGB, GL_UNSIGNED_BYTE, client);
    ASSERT_EQ(DeviceCalls().size(), 2u);
    // Equality covers size, format, type and bytes, so the list may not hand the device a
    // differently described image either.
    EXPECT_EQ(DeviceCalls()[1], DeviceCalls()[0]);
}

// Adds enabled vertex and normal arrays whose memory belongs to the fixture, so a test can spoil
// them after compiling and show that replay uses the stored copy.
class ListArrays : public ListPayload {
protected:
    void SetUp() override {
        ListPayload::SetUp();
        for (int i = 0; i < 8; ++i) {
            for (int c = 0; c < 3; ++c) {
                // Values tell element and component apart: vertex 5 is 50, 51, 52 and normal 5 is
                // -5, -5.25, -5.5. A wrong index, offset or array shows up as a wrong number.
                vertices_[i][c] = GLfloat(10 * i + c);
                normals_[i][c] = GLfloat(-i) - GLfloat(c) / 4;
            }
        }
        __glImmEnableClientState(GL_VERTEX_ARRAY);
        __glImmEnableClientState(GL_NORMAL_ARRAY);
        __glImmVertexPointer(3, GL_FLOAT, 0, vertices_);
        __glImmNormalPointer(GL_FLOAT, 0, normals_);
    }
    // The array data of the list's first op (after the 92-byte descriptor and 4 unused bytes).
    std::vector<GLfloat> Data(const WordList& words, std::size_t floats) const {
        // Words keeps no-ops, and one may stand before the array op, so the offset is counted from
        // the first word that is not a no-op.
        std::size_t op = 0;
        while (words[op] == __GL_OP_NOP) {
            ++op;
        }
        std::vector<GLfloat> out(floats);
        // The data starts at word 25: one op word plus 96 bytes, or 24 words. The caller must not
        // ask for more floats than the op holds, as nothing here checks the range.
        std::memcpy(out.data(), &words[op + 25], floats * 4);
        return out;
    }
    // Spoils the client side after compiling. A replay reading client memory would issue 999, and
    // one obeying the current enables would leave out the normals.
    void Scribble() {
        for (auto& v : vertices_) {
            v[0] = v[1] = v[2] = 999.0f;
        }
        __glImmDisableClientState(GL_NORMAL_ARRAY);
    }

    GLfloat vertices_[8][3];
    GLfloat normals_[8][3];
};

TEST_F(ListArrays, DrawArraysStoresEachArrayInEightByteSlotsAndReplaysAfterTheArraysChange) {
    // The immediate run changes the current normal. Saving the attributes lets the replay start
    // from the same state, without which the two recordings could differ for reasons unrelated to
    // the list.
    const __GLCurrentAttribs start = gc->current;
    __glImmDrawArrays(GL_TRIANGLES, 2, 3);
    const auto immediate = RecordedCalls();
    RecordedCalls().clear();

    const WordList words = Compile([](Procs gl) { gl.DrawArrays(GL_TRIANGLES, 2, 3); });
    // Each three-float element is 12 bytes, rounded up to 16, so it fills four floats. Three
    // normals take floats 0 to 11 and three vertices 12 to 23.
    const std::vector<GLfloat> data = Data(words, 24);
    for (int n = 0; n < 3; ++n) { // three normals, then three vertices, 16 bytes each
        EXPECT_EQ(data[4 * n], normals_[2 + n][0]);
        EXPECT_EQ(data[4 * n + 2], normals_[2 + n][2]);
        EXPECT_EQ(data[12 + 4 * n + 1], vertices_[2 + n][1]);
    }
    // The payload size is asked of the op itself, so a leading no-op word is stepped over first.
    // Six elements of 16 bytes after the 96-byte header make 192.
    EXPECT_EQ(__glListOpPayloadBytes(
                  reinterpret_cast<const GLubyte*>(__glLookupDisplayList(gc, 1)->firstBlock + 1) +
                  (words[0] == __GL_OP_NOP ? 4 : 0)),
              96u + 6 * 16);

    Scribble();
    gc->current = start;
    Call(1);
    ASSERT_EQ(RecordedCalls().size(), 5u) << "Begin, three vertices, End";
    EXPECT_EQ(RecordedCalls(), immediate);
}

TEST_F(ListArrays, DrawElementsStoresARecordPerIndexAndArrayElementIssuesTheVertexLast) {
    // Element 5 appears twice to show that repeated indices are stored again and not shared.
    const GLushort indices[] = {5, 5, 1};
    const __GLCurrentAttribs start = gc->current;
    __glImmDrawElements(GL_LINE_STRIP, 3, GL_UNSIGNED_SHORT, indices);
    gc->execProcs->Begin(GL_POINTS);
    __glImmArrayElement(7);
    gc->execProcs->End();
    const auto immediate = RecordedCalls();
    RecordedCalls().clear();

    const WordList words =
        Compile([&](Procs gl) { gl.DrawElements(GL_LINE_STRIP, 3, GL_UNSIGNED_SHORT, indices); });
    // Each index has a record of 8 floats, the normal and then the vertex. Record 1 starts at 8
    // and record 2 at 16, so the vertex of element 1 is at 20.
    const std::vector<GLfloat> data = Data(words, 24);
    EXPECT_EQ(data[0], normals_[5][0]);
    EXPECT_EQ(data[4], vertices_[5][0]);
    EXPECT_EQ(data[8], normals_[5][0]) << "element 5 stored twice";
    EXPECT_EQ(data[12], vertices_[5][0]);
    EXPECT_EQ(data[20], vertices_[1][0]);
    // ArrayElement goes into a list of its own, so list 1 survives and both can be called in the
    // order of the immediate run.
    Compile(2, GL_COMPILE, [](Procs gl) {
        gl.Begin(GL_POINTS);
        gl.ArrayElement(7);
        gl.End();
    });

    Scribble();
    gc->current = start;
    Call(1);
    Call(2);
    EXPECT_EQ(RecordedCalls(), immediate);
    EXPECT_EQ(RecordedCalls().back().kind, kvxtest::RecordedCall::Kind::End);
    // Calls 0 to 4 are the line strip and 5 is the second Begin, so 6 is the vertex of element 7.
    // Its recorded normal is right only if the normal was set before the vertex was issued.
    EXPECT_EQ(RecordedCalls()[6].normal[0], normals_[7][0]) << "the normal before the vertex";
}

// ---- compile-time checks ------------------------------------------------------------------------
TEST_F(ListPayload, ArgumentErrorsCompileOneErrorOp) {
    // Static, because the captureless lambdas below, which convert to plain function pointers,
    // could not otherwise use these arrays.
    static const GLfloat points[64] = {};
    static const GLubyte pixels[64] = {};
    struct Case {
        const char* what;
        // Takes the table as an argument, so each case runs against the one active while its list
        // is compiled.
        void (*run)(Procs);
        GLenum error;
    } cases[] = {
        {"map order 31", [](Procs gl) { gl.Map1f(GL_MAP1_VERTEX_3, 0, 1, 3, 31, points); },
         GL_INVALID_VALUE},
        {"map u1 = u2", [](Procs gl) { gl.Map1f(GL_MAP1_VERTEX_3, 1, 1, 3, 2, points); },
         GL_INVALID_VALUE},
        {"map domain NaN",
         [](Procs gl) { gl.Map2f(GL_MAP2_VERTEX_3, 0, 1, 3, 2, std::nanf(""), 1, 6, 2, points); },
         GL_INVALID_VALUE},
        {"map stride below k", [](Procs gl) { gl.Map1f(GL_MAP1_COLOR_4, 0, 1, 3, 2, points); },
         GL_INVALID_VALUE},
        {"map target", [](Procs gl) { gl.Map1f(GL_TEXTURE_2D, 0, 1, 3, 2, points); },
         GL_INVALID_ENUM},
        {"GL_RGB with GL_BITMAP", [](Procs gl) { gl.DrawPixels(1, 1, GL_RGB, GL_BITMAP, pixels); },
         GL_INVALID_ENUM},
        {"draw pixels size", [](Procs gl) { gl.DrawPixels(-1, 1, GL_RGB, GL_FLOAT, pixels); },
         GL_INVALID_VALUE},
        {"draw pixels format", [](Procs gl) { gl.DrawPixels(1, 1, GL_RGBA8, GL_FLOAT, pixels); },
         GL_INVALID_ENUM},
        {"bitmap size", [](Procs gl) { gl.Bitmap(1, -1, 0, 0, 0, 0, pixels); }, GL_INVALID_VALUE},
        {"draw arrays mode 10", [](Procs gl) { gl.DrawArrays(10, 0, 3); }, GL_INVALID_ENUM},
        {"draw arrays count", [](Procs gl) { gl.DrawArrays(GL_POINTS, 0, -1); }, GL_INVALID_VALUE},
        {"index type", [](Procs gl) { gl.DrawElements(GL_POINTS, 1, GL_SHORT, pixels); },
         GL_INVALID_ENUM},
        {"border before target",
         [](Procs gl) { gl.TexImage2D(GL_TEXTURE_1D, 0, 4, 1, 1, 2, GL_RGBA, GL_FLOAT, pixels); },
         GL_INVALID_ENUM},
        {"texture size",
         [](Procs gl) { gl.TexImage1D(GL_TEXTURE_1D, 0, 4, -2, 0, GL_RGBA, GL_FLOAT, pixels); },
         GL_INVALID_VALUE},
        {"texture format",
         [](Procs gl) {
             // Stencil indices can be drawn as pixels but are no source for a texture image, so
             // the check has to be the texture one.
             gl.TexImage1D(GL_TEXTURE_1D, 0, 4, 1, 0, GL_STENCIL_INDEX, GL_FLOAT, pixels);
         },
         GL_INVALID_ENUM},
        {"sub-image type",
         [](Procs gl) {
             // GL_BITMAP goes with index formats, not with GL_RGB; the sub-image command makes the
             // same format and type check as a full image.
             gl.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 1, 1, GL_RGB, GL_BITMAP, pixels);
         },
         GL_INVALID_ENUM},
        {"colour table type",
         [](Procs gl) { gl.ColorTableEXT(GL_TEXTURE_2D, GL_RGB, 4, GL_RGB, GL_BITMAP, pixels, 0); },
         GL_INVALID_ENUM},
        {"colour table internal format",
         [](Procs gl) {
             // Here the internal format is at fault, GL_ALPHA, and not the client's format,
             // GL_RGB.
             gl.ColorTableEXT(GL_TEXTURE_2D, GL_ALPHA, 4, GL_RGB, GL_FLOAT, pixels, 0);
         },
         GL_INVALID_ENUM},
        {"colour sub-table target",
         [](Procs gl) { gl.ColorSubTableEXT(0x806F, 0, 1, GL_RGB, GL_FLOAT, pixels, 0); },
         GL_INVALID_ENUM},
    };
    for (const Case& c : cases) {
        // The whole list must be op 169 with the error and the end op 174, so no part of the
        // rejected command is stored.
        EXPECT_EQ(Compile([&](Procs gl) { c.run(gl); }), (WordList{169, c.error, 174})) << c.what;
        Call(1);
        EXPECT_EQ(TakeError(), c.error) << c.what << ": reported when the list runs";
    }
    // The index format takes GL_BITMAP.
    Compile([](Procs gl) { gl.DrawPixels(1, 1, GL_COLOR_INDEX, GL_BITMAP, pixels); });
    EXPECT_EQ(Ops(1), (WordList{136, 174}));
}

// An op no list block can hold is op 169 GL_OUT_OF_MEMORY, and no client byte is read (the
// pointers below point at nothing that large).
TEST_F(ListPayload, OpsBeyondWhatABlockHoldsCompileOutOfMemory) {
    // Far smaller than the images claimed below, so the size has to be judged before any byte is
    // copied.
    static GLubyte small[16];
    const WordList oom = {169, GL_OUT_OF_MEMORY, 174};
    // 65536 x 65536 pixels of 16 bytes are 2^36 bytes, which is 0 in 32 bits. A size kept in 32
    // bits would look as if it fitted.
    EXPECT_EQ(Compile([](Procs gl) { gl.DrawPixels(65536, 65536, GL_RGBA, GL_FLOAT, small); }),
              oom);
    __glImmBindTexture(GL_TEXTURE_2D, 3); // else the image goes into a list texture at once
    EXPECT_EQ(Compile([](Procs gl) {
                  gl.TexImage2D(GL_TEXTURE_2D, 0, 4, 65536, 65536, 0, GL_RGBA, GL_FLOAT, small);
              }),
              oom);
    // A row of 2^31 - 1 bits needs 2^28 bytes, and even adding 7 to round the width up overflows a
    // signed 32-bit value.
    EXPECT_EQ(Compile([](Procs gl) { gl.Bitmap(0x7FFFFFFF, 0x7FFFFFFF, 0, 0, 0, 0, small); }), oom);
    // count x stride past 2^32: four doubles (32 bytes) per vertex, 2^27 + 1 vertices.
    __glImmEnableClientState(GL_VERTEX_ARRAY);
    __glImmVertexPointer(4, GL_DOUBLE, 0, small);
    // (2^27 + 1) x 32 is 2^32 + 32, which wraps to 32 and would pass for one vertex if computed in
    // 32 bits.
    EXPECT_EQ(Compile([](Procs gl) { gl.DrawArrays(GL_POINTS, 0, (1 << 27) + 1); }), oom);
    // The list goes on after it.
    Compile([](Procs gl) {
        gl.DrawPixels(65536, 65536, GL_RGBA, GL_FLOAT, small);
        gl.Enable(GL_DEPTH_TEST);
    });
    // The failed command leaves its error op and compilation continues: Enable is stored as op 103
    // behind it.
    EXPECT_EQ(Ops(1), (WordList{169, 103, 174}));
}

// ---- colour tables and the stipple --------------------------------------------------------------
TEST_F(ListPayload, ColourTablesAndTheStippleReplayAsTheCommands) {
    kvxtest::InstallFormatHooks();
    const GLubyte table[] = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120};
    // Replaces entry 2 of the four, so 70, 80, 90 in the table become 1, 2, 3 and the neighbours
    // must stay.
    const GLubyte sub[] = {1, 2, 3};
    GLubyte stipple[128];
    for (int i = 0; i < 128; ++i) {
        // As 7 is odd, the 128 products stay distinct modulo 256, so a moved or swapped byte
        // cannot go unnoticed.
        stipple[i] = GLubyte(i * 7);
    }
    Compile([&](Procs gl) {
        gl.ColorTableEXT(GL_TEXTURE_2D, GL_RGB, 4, GL_RGB, GL_UNSIGNED_BYTE, table, 0);
        gl.ColorSubTableEXT(GL_TEXTURE_2D, 2, 1, GL_RGB, GL_UNSIGNED_BYTE, sub, 0);
        gl.PolygonStipple(stipple);
    });
    EXPECT_EQ(Ops(1), (WordList{175, 176, 66, 174}));

    InstallRecordingStateHooks();
    // Empties the hook queue just before the call, so the stipple bit checked at the end can come
    // only from the replay.
    gc->hookQueue.count = 0;
    gc->hookQueue.queuedBits = 0;
    Call(1);
    EXPECT_EQ(TakeError(), GLenum(GL_NO_ERROR));
    GLubyte got[12] = {};
    __glImmGetColorTableEXT(GL_TEXTURE_2D, GL_RGB, GL_UNSIGNED_BYTE, got);
    EXPECT_EQ((std::vector<GLubyte>(got, got + 12)),
              (std::vector<GLubyte>{10, 20, 30, 40, 50, 60, 1, 2, 3, 100, 110, 120}));
    GLubyte mask[128] = {};
    __glImmPixelStorei(GL_PACK_ALIGNMENT, 1);
    __glImmGetPolygonStipple(mask);
    EXPECT_EQ(std::memcmp(mask, stipple, 128), 0);
    EXPECT_TRUE((gc->hookQueue.queuedBits & __GL_HW_HOOK_POLYGON_STIPPLE) != 0);
}

// A NULL table changes nothing when the command runs; in a list it replays the same: the checks
// run at each call (width 3 is not a power of two) and the table stays as it was.
TEST_F(ListPayload, NullColourTablesReplayAsTheCommandsDo) {
    kvxtest::InstallFormatHooks();
    const GLubyte table[] = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120};
    // Set at once, not in a list, to give the null commands a known table that they could damage.
    __glImmColorTableEXT(GL_TEXTURE_2D, GL_RGB, 4, GL_RGB, GL_UNSIGNED_BYTE, table, 0);
    Compile([&](Procs gl) {
        gl.ColorTableEXT(GL_TEXTURE_2D, GL_RGB, 4, GL_RGB, GL_UNSIGNED_BYTE, nullptr, 0);
        gl.ColorSubTableEXT(GL_TEXTURE_2D, 1, 2, GL_RGB, GL_UNSIGNED_BYTE, nullptr, 0);
        gl.ColorTableEXT(GL_TEXTURE_2D, GL_RGB, 3, GL_RGB, GL_UNSIGNED_BYTE, nullptr, 0);
    });
    // The width of 3 is not turned into an error op: the third command is stored as op 175 and
    // fails when it runs.
    EXPECT_EQ(Ops(1), (WordList{175, 176, 175, 174})) << "no entries stored";
    const auto readTable = [] {
        GLubyte got[12] = {};
        __glImmGetColorTableEXT(GL_TEXTURE_2D, GL_RGB, GL_UNSIGNED_BYTE, got);
        return std::vector<GLubyte>(got, got + 12);
    };
    const std::vector<GLubyte> before(table, table + 12);
    // Run twice to show that the error comes back with each call and that the first run changed
    // nothing the second depends on.
    for (int run = 0; run < 2; ++run) {
        Call(1);
        EXPECT_EQ(TakeError(), GLenum(GL_INVALID_VALUE)) << "width 3, at every run";
        EXPECT_EQ(readTable(), before);
    }
    GLint width = 0;
    __glImmGetColorTableParameterivEXT(GL_TEXTURE_2D, GL_COLOR_TABLE_WIDTH_EXT, &width);
    // The refused width of 3 must not have reached the table's parameters either.
    EXPECT_EQ(width, 4);
}

// ---- list textures ------------------------------------------------------------------------------
class ListTextures : public ListPayload {
protected:
    void SetUp() override {
        ListPayload::SetUp();
        // Installed after the base SetUp, which creates the context, and before any test makes a
        // list texture that Live has to count.
        kvxtest::InstallTextureRecorders();
        for (int i = 0; i < 16; ++i) {
            // Runs from 1 to 241 in steps of 16, so every byte differs and none is 0, which could
            // pass for an empty texel.
            image_[i] = GLubyte(16 * i + 1);
        }
    }
    // Live texture objects the hooks saw made and not freed.
    long Live() const {
        // Both sizes are made signed before subtracting, so more frees than allocations gives a
        // negative count and not a huge one.
        return long(kvxtest::TextureHooks().allocated.size()) -
               long(kvxtest::TextureHooks().freed.size());
    }
    GLubyte image_[16];
};

TEST_F(ListTextures, ImagesWithTheDefaultTextureBoundGoIntoTexturesTheListOwns) {
    const WordList words = Compile([&](Procs gl) {
        gl.TexImage2D(GL_TEXTURE_2D, 0, 4, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, image_);
        gl.TexImage2D(GL_TEXTURE_2D, 1, 4, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, image_);
        gl.Begin(GL_POINTS);
        gl.Vertex2f(0, 0);
        gl.End();
        gl.TexImage2D(GL_TEXTURE_2D, 0, 4, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, image_);
    });
    // Levels 0 and 1 share the first op 172, as both go into one texture. The level 0 image given
    // after the drawing gets a second op and a second texture.
    EXPECT_EQ(Ops(1), (WordList{172, 3, 29, 7, 172, 174}));
    const GLuint a = words[1];
    const GLuint b = words[words.size() - 3];
    EXPECT_NE(a, 0u);
    EXPECT_NE(a, b);
    EXPECT_TRUE(__glImmIsTexture(a));
    GLuint fresh = 0;
    // Names of list textures come from the same space as the client's, so glGenTextures has to
    // pass over them.
    __glImmGenTextures(1, &fresh);
    EXPECT_NE(fresh, a);
    EXPECT_NE(fresh, b);
    EXPECT_EQ(gc->boundObject[1], &gc->defaultTextures[1]) << "nothing bound while compiling";

    Call(1);
    EXPECT_EQ(gc->listTextureBound, GL_TRUE);
    GLubyte got[4] = {};
    __glImmPixelStorei(GL_PACK_ALIGNMENT, 1);
    // Texture b was bound last and is 1 x 1 RGBA, so four bytes hold its whole level 0.
    __glImmGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, got);
    EXPECT_EQ(got[0], image_[0]) << "texture b, one texel of the image";

    // Deleting the list deletes its textures, and the binding goes back to texture 0.
    __glImmDeleteLists(1, 1);
    EXPECT_FALSE(__glImmIsTexture(a));
    EXPECT_FALSE(__glImmIsTexture(b));
    EXPECT_EQ(gc->boundObject[1], &gc->defaultTextures[1]);
    EXPECT_EQ(gc->listTextureBound, GL_FALSE);
    EXPECT_EQ(Live(), 0);
}

TEST_F(ListTextures, ANamedTextureCompilesTheImageAndIsUntouchedUntilTheListRuns) {
    // A binding other than the default makes the image compile as op 74, which acts on whatever is
    // bound at the call, and not as a list texture.
    __glImmBindTexture(GL_TEXTURE_2D, 9);
    // Keeps the object itself, so its levels can be inspected without a GL query.
    __GLTextureObject* named = gc->boundObject[1];
    Compile([&](Procs gl) {
        gl.TexImage2D(GL_TEXTURE_2D, 0, 4, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, image_);
    });
    EXPECT_EQ(Ops(1), (WordList{74, 174}));
    // Width 0 means that no image has been set: compiling alone must leave the texture as it was.
    EXPECT_EQ(named->state.levels[0].width, 0);
    Call(1);
    EXPECT_EQ(named->state.levels[0].width, 2);
    EXPECT_EQ(TakeError(), GLenum(GL_NO_ERROR));
}

TEST_F(ListTextures, CompileAndExecuteBindsTheListTextureAtOnce) {
    Compile(1, GL_COMPILE_AND_EXECUTE, [&](Procs gl) {
        gl.TexImage2D(GL_TEXTURE_2D, 0, 4, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, image_);
    });
    EXPECT_EQ(gc->listTextureBound, GL_TRUE);
    // Looks at the default texture directly, as the binding has moved to the list's texture by
    // now.
    EXPECT_EQ(gc->defaultTextures[1].state.levels[0].width, 0)
        << "the default texture got no image";
    EXPECT_EQ(gc->boundObject[1]->state.levels[0].width, 2);
}

TEST_F(ListTextures, RecompilingAListDoesNotLeakItsTextures) {
    // Each round replaces list 1, which has to free the texture of the round before. With a leak
    // the last check would find 1000 live textures.
    for (int i = 0; i < 1000; ++i) {
        Compile([&](Procs gl) {
            gl.TexImage2D(GL_TEXTURE_2D, 0, 4, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, image_);
        });
        if (i == 0 || i == 999) {
            EXPECT_EQ(Live(), 1) << i;
        }
    }
    __glImmDeleteLists(1, 1);
    EXPECT_EQ(Live(), 0);
}

TEST_F(ListTextures, SharingContextsSeeOneTextureAndTheLastReleaseFreesIt) {
    Compile([&](Procs gl) {
        gl.TexImage2D(GL_TEXTURE_2D, 0, 4, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, image_);
    });
    // The texture's name is the word after op 172.
    const GLuint a = Words(1)[1];
    __GLContext* first = gc;
    __GLContext* second = CreateSharingContext();
    const long live = Live(); // the list texture and the second context's own objects
    MakeCurrent(second);
    EXPECT_TRUE(__glImmIsTexture(a));
    // Called in the second context, which did not compile the list: the texture must be found
    // there and bound in that context's own state.
    __glImmCallList(1);
    EXPECT_EQ(second->listTextureBound, GL_TRUE);
    // The first context lets go of the lists: the second still has them and their texture.
    MakeCurrent(first);
    // Drops one of two references to the namespace. Freeing the lists here would take the texture
    // away from the second context while it is bound there.
    __glReleaseListNamespace(first);
    MakeCurrent(second);
    EXPECT_EQ(Live(), live);
    EXPECT_TRUE(__glImmIsTexture(a));
    // The last release frees the list, its texture and the binding to it.
    __glReleaseListNamespace(second);
    EXPECT_EQ(Live(), live - 1);
    EXPECT_FALSE(__glImmIsTexture(a));
    // The freed texture was still bound, so the release has to put the default texture back or the
    // context would keep a dangling pointer.
    EXPECT_EQ(second->boundObject[1], &second->defaultTextures[1]);
    // Makes the fixture's first context current again, as it was when the test began.
    MakeCurrent(first);
}

} // namespace
