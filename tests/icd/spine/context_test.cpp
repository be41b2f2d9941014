// Context defaults, initialisation, errors and teardown: the OpenGL 1.1 defaults of a new
// context for each kind of pixel format, the error model (first error kept, hook on every
// error, Begin/End), the depth commands, glHint, the polygon-stipple words, and the teardown
// that frees everything the context owns.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "tests/icd/support/gl_state_fixture.h"

namespace {

using kvxtest::ContextFormat;
using kvxtest::GlStateFixture;

// The filler shows up in the comparison if the query fails or writes fewer values than asked. The
// count must cover all that the query writes, for example 2 for GL_POLYGON_MODE, because the
// vector has no room beyond it.
std::vector<GLint> Ints(GLenum name, int count) {
    std::vector<GLint> v(count, 0x5EED);
    __glImmGetIntegerv(name, v.data());
    return v;
}

// The float counterpart of Ints, with a negative filler that no default in these tests equals.
std::vector<GLfloat> Floats(GLenum name, int count) {
    std::vector<GLfloat> v(count, -77.0f);
    __glImmGetFloatv(name, v.data());
    return v;
}

// ---- defaults -----------------------------------------------------------------------------------
struct FormatCase {
    bool rgba, doubleBuffered, stereo;
    GLenum drawBufferInUse;   // the buffer drawn into
    GLenum drawBufferQueried; // what glGet(GL_DRAW_BUFFER) answers
};

// RGBA and colour index, single and double, mono and stereo. Double-buffered contexts draw into
// the back buffer (BACK when stereo, else BACK_LEFT) and answer GL_BACK; single-buffered ones
// draw into the front (FRONT when stereo, else FRONT_LEFT) and answer GL_FRONT.
const FormatCase kFormats[] = {
    {true, false, false, GL_FRONT_LEFT, GL_FRONT},  {true, false, true, GL_FRONT, GL_FRONT},
    {true, true, false, GL_BACK_LEFT, GL_BACK},     {true, true, true, GL_BACK, GL_BACK},
    {false, false, false, GL_FRONT_LEFT, GL_FRONT}, {false, false, true, GL_FRONT, GL_FRONT},
    {false, true, false, GL_BACK_LEFT, GL_BACK},    {false, true, true, GL_BACK, GL_BACK},
};

// Runs the fixture once for each row of kFormats; each instance builds its own context from
// GetParam().
class ContextDefaults : public GlStateFixture, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(ContextDefaults, FormatDependentDefaults) {
    const FormatCase& f = GetParam();
    ContextFormat format;
    format.rgba = f.rgba;
    // The eight index bits go with the 0xFF index write mask expected below.
    format.colorBits = f.rgba ? 16 : 8;
    format.doubleBuffered = f.doubleBuffered;
    format.stereo = f.stereo;
    CreateContext(format);

    EXPECT_EQ(gc->colorBuffer.drawBuffer, f.drawBufferInUse);
    EXPECT_EQ(Ints(GL_DRAW_BUFFER, 1)[0], GLint(f.drawBufferQueried));
    // Besides the enum, the context keeps a pointer to the buffer record drawn into, and the two
    // must agree. Stereo does not matter here: it changes the enum but not the record.
    EXPECT_EQ(gc->drawBufferRecord, f.doubleBuffered ? gc->backBuffer : gc->frontBuffer);

    // Each of these queries writes one value, so the four calls fill one element each.
    GLboolean modes[4];
    __glImmGetBooleanv(GL_RGBA_MODE, &modes[0]);
    __glImmGetBooleanv(GL_INDEX_MODE, &modes[1]);
    __glImmGetBooleanv(GL_DOUBLEBUFFER, &modes[2]);
    __glImmGetBooleanv(GL_STEREO, &modes[3]);
    EXPECT_EQ(modes[0], f.rgba);
    EXPECT_EQ(modes[1], !f.rgba);
    EXPECT_EQ(modes[2], f.doubleBuffered);
    EXPECT_EQ(modes[3], f.stereo);

    // The index write mask is the colour scale's index mask in colour-index contexts, 0 in RGBA.
    EXPECT_EQ(Ints(GL_INDEX_WRITEMASK, 1)[0], f.rgba ? 0 : 0xFF);

    // The current colour: (1, 1, 1, 1) as given; internally the active scale's maxima (the
    // hardware scale 248, 252, 248, 255) or the index 1.0.
    EXPECT_EQ(Floats(GL_CURRENT_COLOR, 4), (std::vector<GLfloat>{1, 1, 1, 1}));
    EXPECT_EQ(Floats(GL_CURRENT_INDEX, 1)[0], 1.0f);
    if (f.rgba) {
        EXPECT_EQ(gc->current.color[0], 248.0f);
        EXPECT_EQ(gc->current.color[1], 252.0f);
        EXPECT_EQ(gc->current.color[2], 248.0f);
        EXPECT_EQ(gc->current.color[3], 255.0f);
    } else {
        EXPECT_EQ(gc->current.color[0], 1.0f);
    }
    // Also shows that none of the queries above was rejected.
    EXPECT_EQ(TakeError(), GL_NO_ERROR);
}

INSTANTIATE_TEST_SUITE_P(Formats, ContextDefaults, ::testing::ValuesIn(kFormats));

TEST_F(GlStateFixture, DefaultsThatDoNotDependOnTheFormat) {
    CreateContext();
    // Expected values: the OpenGL 1.1 defaults and the driver's limits.
    const std::pair<GLenum, std::vector<GLint>> ints[] = {
        {GL_PERSPECTIVE_CORRECTION_HINT, {GL_DONT_CARE}},
        {GL_POINT_SMOOTH_HINT, {GL_DONT_CARE}},
        {GL_LINE_SMOOTH_HINT, {GL_DONT_CARE}},
        {GL_POLYGON_SMOOTH_HINT, {GL_DONT_CARE}},
        {GL_FOG_HINT, {GL_DONT_CARE}},
        {GL_STENCIL_FUNC, {GL_ALWAYS}},
        {GL_STENCIL_CLEAR_VALUE, {0}},
        {GL_STENCIL_REF, {0}},
        {GL_STENCIL_VALUE_MASK, {0xFF}},
        {GL_STENCIL_FAIL, {GL_KEEP}},
        {GL_STENCIL_PASS_DEPTH_FAIL, {GL_KEEP}},
        {GL_STENCIL_PASS_DEPTH_PASS, {GL_KEEP}},
        {GL_STENCIL_WRITEMASK, {0xFF}},
        {GL_DEPTH_FUNC, {GL_LESS}},
        {GL_RENDER_MODE, {GL_RENDER}},
        {GL_ALPHA_TEST_FUNC, {GL_ALWAYS}},
        {GL_BLEND_SRC, {GL_ONE}},
        {GL_BLEND_DST, {GL_ZERO}},
        {GL_BLEND_EQUATION_EXT, {GL_FUNC_ADD_EXT}},
        {GL_LOGIC_OP_MODE, {GL_COPY}},
        {GL_LINE_STIPPLE_PATTERN, {0xFFFF}},
        {GL_LINE_STIPPLE_REPEAT, {1}},
        {GL_POLYGON_MODE, {GL_FILL, GL_FILL}},
        {GL_CULL_FACE_MODE, {GL_BACK}},
        {GL_FRONT_FACE, {GL_CCW}},
        {GL_ATTRIB_STACK_DEPTH, {0}},
        {GL_CLIENT_ATTRIB_STACK_DEPTH, {0}},
        {GL_NAME_STACK_DEPTH, {0}},
        {GL_MAX_VIEWPORT_DIMS, {640, 480}},
    };
    // The length of the expected list is also the number of values queried, so a state with
    // several values, such as GL_MAX_VIEWPORT_DIMS, needs all of them in its row.
    for (const auto& [name, expected] : ints) {
        EXPECT_EQ(Ints(name, int(expected.size())), expected) << std::hex << "0x" << name;
    }
    const std::pair<GLenum, std::vector<GLfloat>> floats[] = {
        {GL_DEPTH_CLEAR_VALUE, {1.0f}},
        {GL_ACCUM_CLEAR_VALUE, {0, 0, 0, 0}},
        {GL_ALPHA_TEST_REF, {0.0f}},
        {GL_BLEND_COLOR_EXT, {0, 0, 0, 0}},
        {GL_COLOR_CLEAR_VALUE, {0, 0, 0, 0}},
        {GL_INDEX_CLEAR_VALUE, {0.0f}},
        {GL_POINT_SIZE, {1.0f}},
        {GL_POINT_SIZE_RANGE, {0.5f, 10.0f}},
        {GL_POINT_SIZE_GRANULARITY, {0.125f}},
        {GL_POINT_SIZE_MIN_EXT, {0.5f}},
        {GL_POINT_SIZE_MAX_EXT, {10.0f}},
        {GL_POINT_FADE_THRESHOLD_SIZE_EXT, {1.0f}},
        {GL_DISTANCE_ATTENUATION_EXT, {1, 0, 0}},
        {GL_LINE_WIDTH, {1.0f}},
        {GL_LINE_WIDTH_RANGE, {0.5f, 10.0f}},
        {GL_LINE_WIDTH_GRANULARITY, {0.125f}},
        {GL_POLYGON_OFFSET_FACTOR, {0.0f}},
        {GL_POLYGON_OFFSET_UNITS, {0.0f}},
    };
    // Exact comparison works because each expected value, such as 0.125 or 0.5, has an exact
    // binary form.
    for (const auto& [name, expected] : floats) {
        EXPECT_EQ(Floats(name, int(expected.size())), expected) << std::hex << "0x" << name;
    }
    // Four elements because GL_COLOR_WRITEMASK writes one flag for each component; the two queries
    // before it touch only the first.
    GLboolean flags[4];
    __glImmGetBooleanv(GL_DEPTH_WRITEMASK, flags);
    EXPECT_EQ(flags[0], GL_TRUE);
    __glImmGetBooleanv(GL_EDGE_FLAG, flags);
    EXPECT_EQ(flags[0], GL_TRUE);
    __glImmGetBooleanv(GL_COLOR_WRITEMASK, flags);
    EXPECT_EQ(std::vector<GLboolean>(flags, flags + 4), std::vector<GLboolean>(4, GL_TRUE));

    // Every capability off except dithering.
    for (int i = 0; i < __glCapabilityCount(); ++i) {
        // The names come from the driver's own capability table, so a capability added there is
        // checked without a change here.
        const GLenum cap = __glCapabilityAt(i);
        EXPECT_EQ(__glImmIsEnabled(cap), cap == GL_DITHER ? GL_TRUE : GL_FALSE)
            << std::hex << "0x" << cap;
    }

    // Derived point state as glPointSize(1.0) leaves it, and the all-ones stipple.
    EXPECT_EQ(gc->point.pointSizeInUse, 1.0f);
    EXPECT_EQ(gc->point.pointSizeInt, 1);
    // The extents run from minus half to plus half the size, so size 1 gives -0.5 and 0.5.
    EXPECT_EQ(gc->point.pointHalfExtents[0], -0.5f);
    EXPECT_EQ(gc->point.pointHalfExtents[3], 0.5f);
    EXPECT_EQ(gc->line.lineWidthInt, 1);
    for (int row = 0; row < 32; ++row) {
        EXPECT_EQ(gc->polygonStippleWords[row], 0xFFFFFFFFu) << row;
    }
    EXPECT_STREQ(reinterpret_cast<const char*>(__glImmGetString(GL_VENDOR)), "Unknown");
    // The comparison covers the whole string, the space after the name included.
    EXPECT_STREQ(reinterpret_cast<const char*>(__glImmGetString(GL_EXTENSIONS)), "GL_EXT_bgra ");
    // The first validation built the alpha-test table for GL_ALWAYS: every level passes.
    EXPECT_FALSE(gc->alphaTableStale);
    // The two ends of the table, levels 0 and 255, stand for the levels between them.
    EXPECT_EQ(gc->frontBuffer->alphaTestTable[0], 1);
    EXPECT_EQ(gc->frontBuffer->alphaTestTable[255], 1);
    // This procedure doubles as the mark that no Begin is open.
    EXPECT_EQ(gc->vertexStateProc, __glOutsideBeginEnd);
    // A new context starts on its generic procedures, not on hwDeviceProcs.
    EXPECT_EQ(gc->deviceProcs, &gc->genericDeviceProcs);
    EXPECT_EQ(TakeError(), GL_NO_ERROR);
}

TEST_F(GlStateFixture, PolygonOffsetResolutionFollowsTheDepthBuffer) {
    struct Case {
        BYTE depthBits;
        GLfloat resolution;
    };
    // 2 / (2^b - 1) for b = 8 x the element size, at most 23 bits. A format without a depth
    // buffer has no depth step: 0, not the 2 / 0 of the formula.
    const Case cases[] = {{16, GLfloat(2.0 / 65535.0)}, {24, GLfloat(2.0 / 8388607.0)}, {0, 0.0f}};
    // For 16 bits the divisor is 2^16 - 1 = 65535. For 24 bits the element is at least three
    // bytes, so the 23-bit limit applies and the divisor is 2^23 - 1 = 8388607.
    for (const Case& c : cases) {
        ContextFormat format;
        format.depthBits = c.depthBits;
        CreateContext(format);
        // The expected value is computed in double and rounded once to float, and the comparison
        // is exact, so a computation carried out with other roundings could fail here.
        EXPECT_EQ(gc->polygon.polygonOffsetResolution, c.resolution) << int(c.depthBits);
        EXPECT_TRUE(std::isfinite(gc->polygon.polygonOffsetResolution));
    }
}

TEST_F(GlStateFixture, HardwareScissorProcedureFollowsTheOption) {
    // The option has to be set before CreateContext, because the procedure is chosen while the
    // context is being initialised. That is why the second half creates a new context instead of
    // changing the first.
    __glHwOptions = 0;
    CreateContext();
    EXPECT_EQ(gc->hwDeviceProcs.ScissorChanged, __glNopScissorChanged);
    EXPECT_EQ(gc->genericDeviceProcs.ScissorChanged, __glNopScissorChanged);
    __glHwOptions = __GL_HW_OPTION_SCISSOR_CLIP;
    CreateContext();
    // Only the difference from the no-op is checked, so another hardware procedure may be
    // installed without touching this test. The generic table must keep the no-op under either
    // option.
    EXPECT_NE(gc->hwDeviceProcs.ScissorChanged, __glNopScissorChanged);
    EXPECT_EQ(gc->genericDeviceProcs.ScissorChanged, __glNopScissorChanged);
}

TEST_F(GlStateFixture, InitialisationCallsThePickerInstallHook) {
    // Static because the hook is a plain function pointer: a lambda that captured a local could
    // not be converted to one.
    static __GLContext* installedFor = nullptr;
    __glHwHooks.InstallPicker = [](__GLContext* c) { installedFor = c; };
    CreateContext();
    EXPECT_EQ(installedFor, gc);
}

// ---- errors -------------------------------------------------------------------------------------
std::vector<GLenum> gHookedErrors;
// Appends and does nothing else, so the vector shows both the number and the order of the errors
// raised.
void RecordError(__GLContext*, GLenum error) {
    gHookedErrors.push_back(error);
}

TEST_F(GlStateFixture, FirstErrorIsKeptAndTheHookSeesEveryError) {
    CreateContext();
    // The vector outlives a test, so it is emptied before the hook is installed.
    gHookedErrors.clear();
    gc->errorHook = RecordError;
    __glImmDepthFunc(0x1234);       // GL_INVALID_ENUM
    __glImmHint(0x0C55, GL_NICEST); // GL_INVALID_ENUM again
    __glImmPopAttrib();             // GL_STACK_UNDERFLOW
    EXPECT_EQ(gHookedErrors,
              (std::vector<GLenum>{GL_INVALID_ENUM, GL_INVALID_ENUM, GL_STACK_UNDERFLOW}));
    // Three errors were raised but only the first is kept. Reading it clears it, and the second
    // read finds nothing, which shows that the later two were not queued behind it.
    EXPECT_EQ(TakeError(), GL_INVALID_ENUM);
    EXPECT_EQ(TakeError(), GL_NO_ERROR);
}

TEST_F(GlStateFixture, GetErrorInsideBeginEnd) {
    CreateContext();
    // Nothing pending: inside Begin/End glGetError answers 0 and records INVALID_OPERATION.
    EnterBeginEnd();
    // The 0 does not mean that all is well: the call has just recorded an error against itself,
    // which becomes readable only after LeaveBeginEnd.
    EXPECT_EQ(TakeError(), GL_NO_ERROR);
    LeaveBeginEnd();
    EXPECT_EQ(TakeError(), GL_INVALID_OPERATION);
    // An error pending before Begin stays pending through it.
    __glImmDepthFunc(0x1234);
    EnterBeginEnd();
    EXPECT_EQ(TakeError(), GL_NO_ERROR);
    LeaveBeginEnd();
    // The query inside Begin/End raised GL_INVALID_OPERATION as well, but the older
    // GL_INVALID_ENUM was still pending and the first error wins. The read after this one confirms
    // that nothing else was kept.
    EXPECT_EQ(TakeError(), GL_INVALID_ENUM);
    EXPECT_EQ(TakeError(), GL_NO_ERROR);
}

// ---- depth commands -----------------------------------------------------------------------------
TEST_F(GlStateFixture, ClearDepthClampsToTheUnitRange) {
    CreateContext();
    // Pairs of the value given and the value stored. NaN has no place in the range and must end as
    // 1.0; storing it unchanged would fail the comparison, since NaN equals nothing.
    const std::pair<GLdouble, GLdouble> cases[] = {
        {-3.0, 0.0},  {7.0, 1.0},   {std::numeric_limits<double>::quiet_NaN(), 1.0},
        {0.25, 0.25}, {-0.0, -0.0}, {std::numeric_limits<double>::infinity(), 1.0},
    };
    for (const auto& [given, stored] : cases) {
        __glImmClearDepth(given);
        EXPECT_EQ(gc->depth.depthClearValue, stored) << given;
    }
    EXPECT_EQ(TakeError(), GL_NO_ERROR);
    EnterBeginEnd();
    __glImmClearDepth(0.5);
    LeaveBeginEnd();
    EXPECT_EQ(TakeError(), GL_INVALID_OPERATION);
    // The last row of the table, infinity, left 1.0 behind, so 1.0 here means that the 0.5 was
    // refused. Reordering the rows would change this expectation.
    EXPECT_EQ(gc->depth.depthClearValue, 1.0);
}

TEST_F(GlStateFixture, DepthFuncAndMaskStoreValidateAndQueueTheDepthHook) {
    CreateContext();
    // Installed before the first command, so that QueuedHookSlots can tell which hooks the
    // commands queue.
    InstallRecordingStateHooks();
    static int validations = 0;
    // The initialiser of a static runs only once in a process, so the counter is reset by hand for
    // a repeated run.
    validations = 0;
    // Replaces validation by a counter, which shows how often a command asks for it.
    gc->validate = [](__GLContext*) { ++validations; };

    // The values just outside both ends of the valid range GL_NEVER to GL_ALWAYS. Both calls raise
    // the same error and only the first is kept, so one TakeError clears them.
    __glImmDepthFunc(GL_NEVER - 1);
    __glImmDepthFunc(GL_ALWAYS + 1);
    EXPECT_EQ(TakeError(), GL_INVALID_ENUM);
    EXPECT_EQ(gc->depth.depthFunc, GLenum(GL_LESS));
    // A refused command must stop before it stores, validates or queues anything.
    EXPECT_EQ(validations, 0);
    EXPECT_TRUE(QueuedHookSlots().empty());

    __glImmDepthFunc(GL_GEQUAL);
    __glImmDepthMask(2);
    EXPECT_EQ(gc->depth.depthFunc, GLenum(GL_GEQUAL));
    // Each of the two commands validates at once, while the hook queue holds the depth slot a
    // single time for both.
    EXPECT_EQ(validations, 2);
    EXPECT_EQ(QueuedHookSlots(), std::vector<int>{24}) << "the depth hook, queued once";
    // The mask is stored as given: the integer query reads 2, the boolean one TRUE.
    EXPECT_EQ(Ints(GL_DEPTH_WRITEMASK, 1)[0], 2);
    // Neither GL_TRUE nor GL_FALSE, so the check below also proves that the query wrote the flag.
    GLboolean flag = 0x55;
    __glImmGetBooleanv(GL_DEPTH_WRITEMASK, &flag);
    EXPECT_EQ(flag, GL_TRUE);

    EnterBeginEnd();
    __glImmDepthMask(0);
    __glImmDepthFunc(GL_LESS);
    LeaveBeginEnd();
    EXPECT_EQ(TakeError(), GL_INVALID_OPERATION);
    // Both values are those set before Begin, 2 and GL_GEQUAL, so neither refused command changed
    // anything.
    EXPECT_EQ(gc->depth.depthWriteMask, 2);
    EXPECT_EQ(gc->depth.depthFunc, GLenum(GL_GEQUAL));
}

TEST_F(GlStateFixture, HintStoresTheModeAndQueuesItsTargetsHook) {
    CreateContext();
    InstallRecordingStateHooks(true);
    struct Case {
        GLenum target;
        std::vector<int> hooks; // slots queued
    };
    // Perspective correction feeds no hook; point smooth the point slot (30), line smooth the
    // line slot (28), polygon smooth the polygon-stipple slot (29), fog the fog slot (15).
    const Case cases[] = {{GL_PERSPECTIVE_CORRECTION_HINT, {}},
                          {GL_POINT_SMOOTH_HINT, {30}},
                          {GL_LINE_SMOOTH_HINT, {28}},
                          {GL_POLYGON_SMOOTH_HINT, {29}},
                          {GL_FOG_HINT, {15}}};
    for (const Case& c : cases) {
        // Emptied for every row, so that the slots read back come from this target alone and not
        // from the one before.
        __glDiscardHookQueue(gc);
        __glImmHint(c.target, GL_NICEST);
        EXPECT_EQ(Ints(c.target, 1)[0], GL_NICEST);
        EXPECT_EQ(QueuedHookSlots(), c.hooks) << std::hex << c.target;
    }
    __glDiscardHookQueue(gc);
    // 0x0C55 is one past GL_FOG_HINT. The two modes tried next, 0x1103 and GL_DONT_CARE - 1, lie
    // one past and one before the three valid ones, so both edges of the range are covered.
    __glImmHint(0x0C55, GL_NICEST);
    EXPECT_EQ(TakeError(), GL_INVALID_ENUM);
    __glImmHint(GL_FOG_HINT, 0x1103);
    EXPECT_EQ(TakeError(), GL_INVALID_ENUM);
    __glImmHint(GL_FOG_HINT, GL_DONT_CARE - 1);
    EXPECT_EQ(TakeError(), GL_INVALID_ENUM);
    // GL_NICEST was stored by the last row of the loop, whose target is the fog hint.
    EXPECT_EQ(Ints(GL_FOG_HINT, 1)[0], GL_NICEST) << "a failed glHint changes nothing";
    EXPECT_TRUE(QueuedHookSlots().empty());
}

TEST_F(GlStateFixture, PolygonStippleWordsTakeTheFirstByteHighest) {
    CreateContext();
    for (int row = 0; row < 32; ++row) {
        for (int b = 0; b < 4; ++b) {
            // Every byte gets its own number, from 0 to 127, so a wrong row or byte order would be
            // visible in the words.
            gc->polygonStippleRows[row][b] = GLubyte(row * 4 + b);
        }
    }
    __glConvertPolygonStipple(gc);
    EXPECT_EQ(gc->polygonStippleWords[0], 0x00010203u);
    // Row 31 holds the bytes 124 to 127, that is 0x7C to 0x7F. Byte 0 lands in the top eight bits
    // whatever the byte order of the host, so the conversion cannot be a plain memory copy on a
    // little-endian machine.
    EXPECT_EQ(gc->polygonStippleWords[31], 0x7C7D7E7Fu);
}

TEST_F(GlStateFixture, SwapHintGoesToItsHookOnlyWhenSet) {
    CreateContext();
    // Has to come before the hook is set below; the check is simply that the call returns.
    __glCallSwapHintHook(1, 2, 3, 4); // no hook: nothing happens
    static GLint seen[4];
    __glHwHooks.AddSwapHintRect = [](GLint x, GLint y, GLsizei w, GLsizei h) {
        seen[0] = x;
        seen[1] = y;
        seen[2] = w;
        seen[3] = h;
    };
    // The negative y shows that the coordinates pass through as signed values and are not clamped.
    __glCallSwapHintHook(10, -20, 30, 40);
    EXPECT_EQ(std::vector<GLint>(seen, seen + 4), (std::vector<GLint>{10, -20, 30, 40}));
}

// ---- teardown -----------------------------------------------------------------------------------
TEST_F(GlStateFixture, DestroyFreesWhatTheContextOwnsAndCallsTheDeleteHook) {
    static __GLContext* deleted = nullptr;
    // Reset by hand because the static keeps its value if the test is run again in the same
    // process.
    deleted = nullptr;
    __glHwHooks.DeleteContext = [](__GLContext* c) -> BOOL {
        deleted = c;
        return TRUE;
    };
    CreateContext();
    // Attribute records on three levels of each stack, and pixel-map tables.
    for (int i = 0; i < 3; ++i) {
        __glImmPushAttrib(GL_ALL_ATTRIB_BITS);
        __glImmPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
    }
    // Three pushes and one pop leave the attribute stack at depth 2 while the client stack stays
    // at 3. Teardown therefore meets live levels as well as one that was used and then left.
    __glImmPopAttrib();
    const GLfloat entries[4] = {0.0f, 0.25f, 0.5f, 1.0f};
    // The ten map names are consecutive enums, so the loop reaches them all. Four entries suit
    // each of them, since the maps indexed by colour index or stencil need a power of two.
    for (GLenum map = GL_PIXEL_MAP_I_TO_I; map <= GL_PIXEL_MAP_A_TO_A; ++map) {
        __glImmPixelMapfv(map, 4, entries);
    }
    // Kept apart from the fixture's gc for the checks after the teardown. From there on the
    // pointer is only compared, never followed.
    __GLContext* const context = gc;
    DestroyContext();
    EXPECT_EQ(deleted, context);
    // Walks the process-wide list from its head. A destroyed context left on it would be a
    // dangling link for every later walk.
    for (__GLContext* c = __glProcess().contextList.head; c != nullptr; c = c->nextContext) {
        EXPECT_NE(c, context) << "still on the context list";
    }
    // The fixture's teardown checks that no page is left.
}

} // namespace
