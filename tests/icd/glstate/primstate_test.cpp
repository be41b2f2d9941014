// Point, line and polygon state: size and width snapping under the hardware limits, the stipple
// factor's clamps, face and mode checks with their hooks and pickers, the point parameters, the
// polygon stipple through the unpack and pack modes, and the Begin/End check of every command.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include "icd/swrast/swrast.h"
#include "tests/icd/support/float_values.h"
#include "tests/icd/support/gl_state_fixture.h"

namespace {

using kvxtest::ContextFormat;
using kvxtest::GlStateFixture;
using kvxtest::kNaN;

// The limits the hardware layer's limits hook leaves: lines up to 3.5 in steps of 0.5.
void SetHardwareLimits(__GLContext* gc) {
    // Just the maximum and the step are replaced here. The minimum stays as context creation left
    // it, and the width cases count their steps from that 0.5.
    gc->lineWidthMax = 3.5f;
    gc->lineWidthGranularity = 0.5f;
}

// ---- sizes and widths ---------------------------------------------------------------------------
TEST_F(GlStateFixture, LineWidthSnapsToTheHardwareLimits) {
    CreateContext();
    // This comes after the context exists and before the first width is set, because the snapping
    // reads these limits when the command runs.
    SetHardwareLimits(gc);
    struct Case {
        GLfloat width, inUse;
        GLint integer;
    };
    // In use: the nearest 0.5 step above the minimum 0.5, clamped to [0.5, 3.5]. Integer: rounded
    // half up below the maximum, else the maximum's integer part; never below 1.
    const Case cases[] = {{2.3f, 2.5f, 2},  {7.0f, 3.5f, 3},  {0.2f, 0.5f, 1},  {1.0f, 1.0f, 1},
                          {1.74f, 1.5f, 2}, {1.76f, 2.0f, 2}, {3.49f, 3.5f, 3}, {kNaN, 3.5f, 3}};
    // Steps are counted from 0.5, so 1.74 is 2.48 steps up and goes down to 1.5, while 1.76 is
    // 2.52 steps and goes up to 2.0. The integer width comes from the requested value, not the
    // snapped one: 2.3 gives 2, though its snapped 2.5 would round to 3. A positive NaN raises no
    // error and ends at the maximum.
    for (const Case& c : cases) {
        __glImmLineWidth(c.width);
        EXPECT_EQ(TakeError(), GL_NO_ERROR);
        EXPECT_EQ(gc->line.lineWidthInUse, c.inUse) << c.width;
        EXPECT_EQ(gc->line.lineWidthInt, c.integer) << c.width;
    }
    // The loop ended on NaN, so a known good width is set again. The query must return 2.3 as
    // requested and not the 2.5 in use, and the refusals below are checked against both values.
    __glImmLineWidth(2.3f);
    GLfloat asGiven = 0;
    __glImmGetFloatv(GL_LINE_WIDTH, &asGiven);
    EXPECT_EQ(asGiven, 2.3f);
    // Zero of either sign is refused, and so is a NaN whose sign is flipped, although the plain
    // NaN passed above. A simple "width <= 0" comparison would let that NaN through, since
    // comparisons with NaN are false.
    for (GLfloat refused : {0.0f, -0.0f, -1.0f, -kNaN}) {
        __glImmLineWidth(refused);
        EXPECT_EQ(TakeError(), GL_INVALID_VALUE) << refused;
        EXPECT_EQ(gc->line.lineWidth, 2.3f);
        EXPECT_EQ(gc->line.lineWidthInUse, 2.5f);
    }
}

TEST_F(GlStateFixture, PointSizeSnapsAndSetsTheAliasedExtents) {
    CreateContext(); // points: 0.5 to 10 in steps of 0.125
    struct Case {
        GLfloat size, inUse;
        GLint integer;
    };
    const Case cases[] = {{0.2f, 0.5f, 1},    {2.5f, 2.5f, 3},  {1.0f, 1.0f, 1},
                          {0.99f, 1.0f, 1},   {2.3f, 2.25f, 2}, {12.0f, 10.0f, 10},
                          {9.9f, 9.875f, 10}, {kNaN, 10.0f, 10}};
    // Steps are again counted from 0.5: 2.3 is 14.4 steps of 0.125, so 14 steps give 2.25, and 9.9
    // is 75.2 steps, so 75 give 9.875. The integer size rounds halves up, 2.5 to 3, and 0.2 is
    // raised to 1.
    for (const Case& c : cases) {
        __glImmPointSize(c.size);
        EXPECT_EQ(gc->point.pointSizeInUse, c.inUse) << c.size;
        EXPECT_EQ(gc->point.pointSizeInt, c.integer) << c.size;
        // The extents follow the integer size, not the snapped one: a request for 2.5 is drawn as
        // 3 and spans -1.5 to 1.5. Halving a small integer is exact in floating point, so exact
        // comparison is sound.
        const GLfloat h = GLfloat(c.integer) * 0.5f;
        EXPECT_EQ(std::vector<GLfloat>(gc->point.pointHalfExtents, gc->point.pointHalfExtents + 4),
                  (std::vector<GLfloat>{-h, h, -h, h}))
            << c.size;
    }
    __glImmPointSize(-0.0f);
    EXPECT_EQ(TakeError(), GL_INVALID_VALUE);
    // The 10 is left from the loop's last case, NaN, which shows that the refused call stored
    // nothing.
    EXPECT_EQ(gc->point.pointSizeInt, 10);
}

TEST_F(GlStateFixture, SizesQueueTheirHooksAndRunTheirPickers) {
    CreateContext();
    InstallRecordingStateHooks(true);
    __glImmPointSize(3.0f);
    EXPECT_EQ(gc->pointProc, __glSwRenderWidePoint) << "the point picker ran";
    __glImmLineWidth(2.0f);
    __glImmLineStipple(2, 0x0F0F);
    // Three commands leave two entries, so the queue does not grow by one for each command.
    EXPECT_EQ(QueuedHookSlots(), (std::vector<int>{30, 28}));
    // Going back to size 1 must replace the wide point procedure, so the picker has to run on
    // every change of size, not just when points become wide.
    __glImmPointSize(1.0f);
    EXPECT_EQ(gc->pointProc, __glSwRenderPoint);
}

TEST_F(GlStateFixture, LineStippleFactorIsClamped) {
    CreateContext();
    struct Case {
        GLint factor, stored;
    };
    const Case cases[] = {{0, 1}, {300, 256}, {-5, 1}, {1, 1}, {256, 256}, {17, 17}};
    // Factors outside 1 to 256 are pulled to the nearer end without an error: -5 and 0 become 1,
    // and 300 becomes 256. The pattern is stored unchanged whatever happens to the factor.
    for (const Case& c : cases) {
        __glImmLineStipple(c.factor, 0xA5A5);
        EXPECT_EQ(gc->line.lineStippleFactor, c.stored) << c.factor;
        EXPECT_EQ(gc->line.lineStipplePattern, 0xA5A5);
    }
    GLint repeat = 0;
    __glImmGetIntegerv(GL_LINE_STIPPLE_REPEAT, &repeat);
    // This is the factor of the last table row, so a row added after it changes the expected
    // value.
    EXPECT_EQ(repeat, 17);
    // One check at the end serves the whole loop, because GL holds an error until it is read.
    EXPECT_EQ(TakeError(), GL_NO_ERROR);
}

TEST_F(GlStateFixture, LineStippleSetsTheFallbackForAPartialPattern) {
    CreateContext(); // the line-stipple option is set
    // Stippling stays enabled for the whole test, so the changes of the fallback bit below come
    // from the pattern and the option alone.
    __glImmEnable(GL_LINE_STIPPLE);
    __glImmLineStipple(1, 0x00FF);
    EXPECT_NE(gc->fallback.lineMask & __GL_FALLBACK_LINE_STIPPLE, 0u);
    __glImmLineStipple(1, 0xFFFF); // every pixel drawn: the chip's plain lines are exact
    EXPECT_EQ(gc->fallback.lineMask & __GL_FALLBACK_LINE_STIPPLE, 0u);
    // The partial pattern sets the bit again first. Without this the bit would already be clear,
    // and the last check could not tell "left alone" from "cleared".
    __glImmLineStipple(1, 0x00FF);
    __glHwOptions = 0; // without the option the bit is left as it is
    __glImmLineStipple(1, 0xFFFF);
    EXPECT_NE(gc->fallback.lineMask & __GL_FALLBACK_LINE_STIPPLE, 0u);
}

// ---- faces and modes ----------------------------------------------------------------------------
TEST_F(GlStateFixture, CullAndFrontFaceCheckValidateAndQueue) {
    CreateContext();
    InstallRecordingStateHooks();
    __glImmCullFace(GL_FRONT_AND_BACK);
    EXPECT_EQ(gc->polygon.cullFaceMode, GLenum(GL_FRONT_AND_BACK));
    __glImmFrontFace(GL_CW);
    EXPECT_EQ(gc->polygon.frontFaceMode, GLenum(GL_CW));
    EXPECT_EQ(QueuedHookSlots(), (std::vector<int>{19, 29}));
    EXPECT_EQ(TakeError(), GL_NO_ERROR);

    gc->vertexNeeds = 0; // the validation recomputes it
    __glImmCullFace(GL_FRONT);
    EXPECT_EQ(gc->vertexNeeds, __GL_NEED_WINDOW);
    // Zeroed a second time, since the value left by the cull face call would otherwise hide a
    // front face call that did not validate.
    gc->vertexNeeds = 0;
    __glImmFrontFace(GL_CCW);
    EXPECT_EQ(gc->vertexNeeds, __GL_NEED_WINDOW);

    // GL_CW and GL_FILL are valid names for the neighbouring commands, so this catches a check
    // that accepts any known polygon enum.
    for (GLenum bad : {GLenum(GL_CW), GLenum(GL_FILL), GLenum(0)}) {
        __glImmCullFace(bad);
        EXPECT_EQ(TakeError(), GL_INVALID_ENUM);
    }
    __glImmFrontFace(GL_BACK);
    EXPECT_EQ(TakeError(), GL_INVALID_ENUM);
    // These are the last accepted values, so the refused calls changed neither field.
    EXPECT_EQ(gc->polygon.cullFaceMode, GLenum(GL_FRONT));
    EXPECT_EQ(gc->polygon.frontFaceMode, GLenum(GL_CCW));
}

TEST_F(GlStateFixture, PolygonModeSetsItsFacesAndPicksTriangles) {
    CreateContext();
    InstallRecordingStateHooks();
    __glImmPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    EXPECT_EQ(gc->polygon.polygonFrontMode, GLenum(GL_LINE));
    EXPECT_EQ(gc->polygon.polygonBackMode, GLenum(GL_LINE));
    EXPECT_EQ(gc->triangleProc, __glRenderTrianglePolygonMode);
    // A face has no fill procedure while its mode is GL_LINE. The back face gets one below, as
    // soon as its own mode returns to GL_FILL.
    EXPECT_EQ(gc->frontFillProc, nullptr);
    EXPECT_EQ(QueuedHookSlots(), std::vector<int>{29});
    __glImmPolygonMode(GL_BACK, GL_FILL);
    EXPECT_EQ(gc->polygon.polygonFrontMode, GLenum(GL_LINE));
    EXPECT_NE(gc->backFillProc, nullptr);
    // Only now are both faces filled again, and the picker leaves the polygon mode procedure for
    // the plain smooth triangle.
    __glImmPolygonMode(GL_FRONT, GL_FILL);
    EXPECT_EQ(gc->triangleProc, __glRenderTriangleSmooth);
    EXPECT_EQ(TakeError(), GL_NO_ERROR);

    GLint modes[2];
    __glImmPolygonMode(GL_FRONT, 0); // the mode is checked first
    EXPECT_EQ(TakeError(), GL_INVALID_ENUM);
    __glImmPolygonMode(GL_LEFT, GL_POINT);
    EXPECT_EQ(TakeError(), GL_INVALID_ENUM);
    // GL_POLYGON_MODE returns two values, front then back, so the array must hold two. Both are
    // still GL_FILL after the two refused calls.
    __glImmGetIntegerv(GL_POLYGON_MODE, modes);
    EXPECT_EQ(modes[0], GLint(GL_FILL));
    EXPECT_EQ(modes[1], GLint(GL_FILL));
}

TEST_F(GlStateFixture, PolygonOffsetStoresAndQueuesWithoutValidation) {
    CreateContext();
    InstallRecordingStateHooks();
    // Zero serves as a marker: a validation would recompute the field, as the cull and front face
    // test shows, so a zero at the end means that none ran.
    gc->vertexNeeds = 0;
    __glImmPolygonOffset(-1.5f, 4.0f);
    EXPECT_EQ(gc->polygon.polygonOffsetFactor, -1.5f);
    EXPECT_EQ(gc->polygon.polygonOffsetUnits, 4.0f);
    EXPECT_EQ(QueuedHookSlots(), std::vector<int>{29});
    EXPECT_EQ(gc->vertexNeeds, 0u) << "no validation";
}

// ---- point parameters ---------------------------------------------------------------------------
TEST_F(GlStateFixture, PointParameters) {
    CreateContext();
    __GLPointState& p = gc->point;
    __glImmPointParameterfEXT(GL_DISTANCE_ATTENUATION_EXT, 1.0f);
    EXPECT_EQ(TakeError(), GL_INVALID_ENUM) << "the scalar form has no vector pname";

    struct Attenuation {
        GLfloat a[3];
        bool attenuated;
    };
    // Attenuation is off for (1, 0, 0), which scales every distance by 1, and for all zeros, where
    // -0.0 counts as zero. A constant term of 2 or -1 turns it on even with no distance terms, so
    // testing the last two terms alone would not be enough.
    const Attenuation attenuations[] = {{{1, 0, 0}, false}, {{0, 0, 1}, true},
                                        {{0, 0, 0}, false}, {{-0.0f, 0, 0}, false},
                                        {{2, 0, 0}, true},  {{-1, 0, 0}, true}};
    for (const Attenuation& a : attenuations) {
        __glImmPointParameterfvEXT(GL_DISTANCE_ATTENUATION_EXT, a.a);
        EXPECT_EQ(TakeError(), GL_NO_ERROR) << "a negative constant term is accepted";
        EXPECT_EQ(bool(p.pointAttenuated), a.attenuated) << a.a[0] << a.a[1] << a.a[2];
        EXPECT_EQ(p.pointDistanceAttenuation[0], a.a[0]);
    }

    __glImmPointParameterfEXT(GL_POINT_SIZE_MIN_EXT, 20.0f);
    EXPECT_EQ(p.pointSizeMinExt, 10.0f) << "clamped to the point size range";
    // The maximum is now 0.5 while the minimum is still 10, as the check after the refused call
    // confirms. Each is clamped to the point size range on its own and not against the other.
    __glImmPointParameterfEXT(GL_POINT_SIZE_MAX_EXT, 0.1f);
    EXPECT_EQ(p.pointSizeMaxExt, 0.5f);
    const GLfloat fade = 3.0f;
    __glImmPointParameterfvEXT(GL_POINT_FADE_THRESHOLD_SIZE_EXT, &fade);
    EXPECT_EQ(p.pointFadeThresholdExt, 3.0f);
    // Unlike the point size command, which refuses -0.0, the parameters accept it: here the test
    // is for less than zero, not for the sign bit.
    __glImmPointParameterfEXT(GL_POINT_FADE_THRESHOLD_SIZE_EXT, -0.0f);
    EXPECT_EQ(TakeError(), GL_NO_ERROR) << "-0.0 is not negative";

    __glImmPointParameterfEXT(GL_POINT_SIZE_MIN_EXT, -1.0f);
    EXPECT_EQ(TakeError(), GL_INVALID_VALUE);
    EXPECT_EQ(p.pointSizeMinExt, 10.0f);
    __glImmPointParameterfEXT(0x812A, 1.0f);
    EXPECT_EQ(TakeError(), GL_INVALID_ENUM);
    // The same name with 1.0 has just given GL_INVALID_ENUM, so the sign alone accounts for the
    // different error.
    __glImmPointParameterfEXT(0x812A, -1.0f);
    EXPECT_EQ(TakeError(), GL_INVALID_VALUE) << "the sign is tested before the name";

    EXPECT_EQ(__glPointParameterfvParamCount(GL_POINT_SIZE_MIN_EXT), 1);
    EXPECT_EQ(__glPointParameterfvParamCount(GL_POINT_FADE_THRESHOLD_SIZE_EXT), 1);
    EXPECT_EQ(__glPointParameterfvParamCount(GL_DISTANCE_ATTENUATION_EXT), 3);
    // A name that is not a point parameter gives a negative number, so the result cannot be used
    // as a length without checking its sign.
    EXPECT_EQ(__glPointParameterfvParamCount(GL_POINT_SIZE), -0x500);
}

// ---- polygon stipple ----------------------------------------------------------------------------
// A 32 x 32 pattern with no symmetry that a wrong bit order or offset would keep.
bool PatternBit(int row, int col) {
    // For example (0, 2) gives 8 % 5 = 3 and is clear, while (2, 0) gives 16 % 5 = 1 and is set,
    // so swapped rows and columns are noticed.
    return ((row * 7 + col * 3 + (row ^ col)) % 5) < 2;
}

// The client layout, written independently of the driver: pixel (row, col) of a bitmap under
// the modes, `true` for set.
struct ClientImage {
    std::vector<GLubyte> bytes;
    // The distance in bytes between the starts of two rows, padding included.
    std::size_t rowBytes;
    // The offset of the first pattern row, past the skipped rows. Skipped pixels are not in it;
    // Set adds them.
    std::size_t first;

    ClientImage(const __GLPixelStoreMode& m, GLubyte fill) {
        // A row length of 0 means that the rows are as wide as the pattern, 32 pixels.
        const std::size_t length = m.rowLength > 0 ? m.rowLength : 32;
        rowBytes = (length + 7) / 8;
        // Rounds the row up to a multiple of the alignment: 40 pixels take 5 bytes, which become 8
        // under alignment 8, and 33 pixels also take 5, which become 6 under alignment 2.
        rowBytes = (rowBytes + m.alignment - 1) / m.alignment * m.alignment;
        first = m.skipRows * rowBytes;
        // One row more than the pattern needs, because skipped pixels can push a row past its own
        // stride. With 4-byte rows and 8 skipped pixels, the last pixel falls in byte 31 * 4 + 4 =
        // 128, just beyond 32 rows.
        bytes.assign(first + 33 * rowBytes, fill);
    }
    void Set(const __GLPixelStoreMode& m, int row, int col, bool on) {
        const std::size_t pixel = m.skipPixels + col;
        GLubyte& b = bytes[first + row * rowBytes + pixel / 8];
        // Pixel 0 of a byte is bit 7 by default and bit 0 with lsbFirst. With 3 skipped pixels,
        // column 0 is bit 4 of byte 0; with 13 skipped and lsbFirst, it is bit 5 of byte 1.
        const int bit = m.lsbFirst ? int(pixel % 8) : 7 - int(pixel % 8);
        // Changes just the one bit, so the fill around the pattern survives for the comparison
        // after packing.
        b = on ? GLubyte(b | (1 << bit)) : GLubyte(b & ~(1 << bit));
    }
};

TEST_F(GlStateFixture, PolygonStippleThroughThePixelStoreModes) {
    CreateContext();
    InstallRecordingStateHooks();
    struct Modes {
        GLboolean lsbFirst;
        GLint rowLength, skipRows, skipPixels, alignment;
    };
    // Skips of 3 and 13 start a row inside a byte, so its 32 pixels touch five bytes. The skip of
    // 8 keeps byte boundaries but runs each row into the first byte of the next.
    const Modes modes[] = {
        {0, 0, 0, 0, 4}, {1, 0, 0, 0, 1}, {0, 40, 2, 3, 8}, {1, 33, 1, 13, 2}, {0, 0, 0, 8, 4}};
    for (const Modes& mm : modes) {
        __GLPixelStoreMode m{};
        m.lsbFirst = mm.lsbFirst;
        m.rowLength = mm.rowLength;
        m.skipRows = mm.skipRows;
        m.skipPixels = mm.skipPixels;
        m.alignment = mm.alignment;
        ClientImage image(m, 0x5A); // bits outside the pattern set to noise
        for (int r = 0; r < 32; ++r) {
            for (int c = 0; c < 32; ++c) {
                image.Set(m, r, c, PatternBit(r, c));
            }
        }
        gc->pixel.unpackModes = m;
        // Emptied on each pass, so the check below sees what this pass queued and not an entry
        // from an earlier one.
        gc->hookQueue = {};
        __glImmPolygonStipple(image.bytes.data());
        for (int r = 0; r < 32; ++r) {
            for (int c = 0; c < 32; ++c) {
                // The driver keeps the pattern twice, as bytes and as 32-bit words. In both,
                // column 0 is the highest bit, whatever bit order the client used.
                const bool row = (gc->polygonStippleRows[r][c / 8] >> (7 - c % 8)) & 1;
                const bool word = (gc->polygonStippleWords[r] >> (31 - c)) & 1;
                // ASSERT ends the test at the first wrong pixel, where EXPECT could print up to
                // 1024 failures for one shifted row order.
                ASSERT_EQ(row, PatternBit(r, c)) << "row " << r << " col " << c;
                ASSERT_EQ(word, PatternBit(r, c)) << "row " << r << " col " << c;
            }
        }
        EXPECT_EQ(QueuedHookSlots(), std::vector<int>{29});

        // Packed back under the same modes into noise: the pattern's bits written, the others
        // kept.
        gc->pixel.packModes = m;
        ClientImage out(m, 0xC3);
        // Starts from the same noise as the output buffer, so comparing whole buffers also catches
        // a write to padding, skipped rows or skipped pixels.
        ClientImage expected(m, 0xC3);
        for (int r = 0; r < 32; ++r) {
            for (int c = 0; c < 32; ++c) {
                expected.Set(m, r, c, PatternBit(r, c));
            }
        }
        __glImmGetPolygonStipple(out.bytes.data());
        EXPECT_EQ(out.bytes, expected.bytes)
            << "lsbFirst " << int(mm.lsbFirst) << " skipPixels " << mm.skipPixels;
    }
    EXPECT_EQ(TakeError(), GL_NO_ERROR);
}

TEST_F(GlStateFixture, PolygonStippleRowsAreTheClientBytesUnderDefaultModes) {
    CreateContext();
    GLubyte mask[128];
    for (int i = 0; i < 128; ++i) {
        // The cast wraps modulo 256, and since 37 is odd the 128 values are all different, so a
        // swapped or shifted byte cannot go unnoticed.
        mask[i] = GLubyte(i * 37 + 1);
    }
    __glImmPolygonStipple(mask);
    // By default a row is 32 pixels, or 4 bytes, which alignment 4 leaves unpadded, and the bit
    // order already matches the stored rows, so the bytes are kept as they came.
    EXPECT_EQ(0, std::memcmp(gc->polygonStippleRows, mask, sizeof(mask)));
    EXPECT_EQ(gc->polygonStippleWords[1], 0x95BADF04u); // bytes 4-7: 149, 186, 223, 4
}

// ---- Begin/End ----------------------------------------------------------------------------------
TEST_F(GlStateFixture, PointLineAndPolygonCommandsRefuseInsideBeginEnd) {
    CreateContext();
    const GLubyte mask[128] = {};
    const GLfloat att[3] = {0, 0, 1};
    GLubyte out[128];
    std::memset(out, 0xEE, sizeof(out));
    // The arguments are ones the commands accept outside Begin/End, so the refusal can come from
    // that check alone.
    const std::vector<std::function<void()>> commands = {
        [] { __glImmPointSize(4); },
        [] { __glImmLineWidth(4); },
        [] { __glImmLineStipple(3, 0x1234); },
        [] { __glImmCullFace(GL_FRONT); },
        [] { __glImmFrontFace(GL_CW); },
        [] { __glImmPolygonMode(GL_FRONT, GL_POINT); },
        [&] { __glImmPolygonStipple(mask); },
        [&] { __glImmGetPolygonStipple(out); },
        [] { __glImmPolygonOffset(1, 1); },
        [] { __glImmPointParameterfEXT(GL_POINT_SIZE_MIN_EXT, 2); },
        [&] { __glImmPointParameterfvEXT(GL_DISTANCE_ATTENUATION_EXT, att); },
    };
    // Copied before the loop, so one comparison at the end covers the commands together.
    const __GLPointState point = gc->point;
    const __GLLineState line = gc->line;
    const __GLPolygonState polygon = gc->polygon;
    GLubyte rows[32][4];
    std::memcpy(rows, gc->polygonStippleRows, sizeof(rows));
    for (const auto& command : commands) {
        EnterBeginEnd();
        command();
        LeaveBeginEnd();
        // Read after each command, because GL keeps the first error until it is read and one
        // command's error would otherwise stand in for the next.
        EXPECT_EQ(TakeError(), GL_INVALID_OPERATION);
    }
    EXPECT_EQ(0, std::memcmp(&point, &gc->point, sizeof(point)));
    EXPECT_EQ(0, std::memcmp(&line, &gc->line, sizeof(line)));
    EXPECT_EQ(0, std::memcmp(&polygon, &gc->polygon, sizeof(polygon)));
    EXPECT_EQ(0, std::memcmp(rows, gc->polygonStippleRows, sizeof(rows)));
    // The first byte would receive columns 0 to 7 of row 0, so it shows whether the refused query
    // wrote to the client's memory.
    EXPECT_EQ(out[0], 0xEE);
}

} // namespace
