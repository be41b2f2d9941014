// The state queries: the common glGet's conversion from each source kind into each result type,
// every name of the table answering with its count of values, failing queries writing nothing,
// the computed values (raster position on both paths, viewport, stacks, limits), glGetString
// and glGetPointerv.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>

#include "tests/icd/support/gl_state_fixture.h"

namespace {

using kvxtest::ContextFormat;
using kvxtest::GlStateFixture;

// Tests put known values into the context, mostly by writing its fields through gc, and Query then
// reads one name in all four result types. Its buffers start out full of sentinels, so a test can
// check the values that came back and, with Untouched, that nothing was written past them.
// TakeError afterwards tells whether the calls failed. A test that needs another pixel format or
// path calls CreateContext again and goes on with fresh state.
constexpr GLfloat kNaN = std::numeric_limits<GLfloat>::quiet_NaN();

// The four result types of one query, each into a buffer of sentinels.
struct Answers {
    // The largest answer is a matrix of 16 values, so slot 16 is there to catch a query that
    // writes one value too many.
    GLboolean b[17];
    GLint i[17];
    GLfloat f[17];
    GLdouble d[17];
};

// The name sweep also relies on this value: an integer answer still equal to it counts as not
// written.
constexpr GLint kIntSentinel = 0x5A5A5A5A;
// A whole number this small is exact as a float and as a double, so one constant can fill both
// arrays and be compared with ==.
constexpr GLfloat kFloatSentinel = -12345.0f;

// An unknown name fails in all four calls, yet callers read one error afterwards, since GL keeps
// the first error until it is fetched. Query does not fetch it, so the caller must.
Answers Query(GLenum name) {
    Answers a;
    std::memset(a.b, 0x5A, sizeof(a.b));
    for (int n = 0; n < 17; ++n) {
        a.i[n] = kIntSentinel;
        a.f[n] = kFloatSentinel;
        a.d[n] = kFloatSentinel;
    }
    __glImmGetBooleanv(name, a.b);
    __glImmGetIntegerv(name, a.i);
    __glImmGetFloatv(name, a.f);
    __glImmGetDoublev(name, a.d);
    return a;
}

// Checks slots from to 16 in all four buffers. Passing a query's count of values finds an overrun;
// passing 0 asks that nothing at all was written.
bool Untouched(const Answers& a, int from) {
    for (int n = from; n < 17; ++n) {
        if (a.b[n] != 0x5A || a.i[n] != kIntSentinel || a.f[n] != kFloatSentinel ||
            a.d[n] != kFloatSentinel) {
            return false;
        }
    }
    return true;
}

// ---- conversions --------------------------------------------------------------------------------
struct FloatCase {
    GLfloat stored;
    GLint asInt;
    GLboolean asBool;
};

TEST_F(GlStateFixture, FloatStateConversions) {
    CreateContext();
    // Integers round half up (floor(v + 0.5)): 2.5 reads 3, -2.5 reads -2, and -1.0 reads -1
    // (truncating v + 0.5 toward zero would read 0). Booleans test the bits without the sign, so
    // +-0.0 are false and NaN is true. Values beyond the integer range saturate.
    const FloatCase cases[] = {
        {2.5f, 3, GL_TRUE},        {-2.5f, -2, GL_TRUE},       {-1.0f, -1, GL_TRUE},
        {-1.4f, -1, GL_TRUE},      {-1.6f, -2, GL_TRUE},       {0.49999997f, 0, GL_TRUE},
        {0.0f, 0, GL_FALSE},       {-0.0f, 0, GL_FALSE},       {kNaN, 0, GL_TRUE},
        {1e20f, INT_MAX, GL_TRUE}, {-1e20f, INT_MIN, GL_TRUE}, {1e-30f, 0, GL_TRUE},
    };
    for (const FloatCase& c : cases) {
        // Writing the field directly brings NaN, -0.0 and the huge values to the query exactly as
        // listed.
        gc->pixel.transfer.zoomY = c.stored; // GL_ZOOM_Y: a float state
        const Answers a = Query(GL_ZOOM_Y);
        // 0.49999997f needs the sum in more than single precision: as a float, 0.49999997 + 0.5
        // rounds up to 1.0 and would read 1 instead of 0.
        EXPECT_EQ(a.i[0], c.asInt) << c.stored;
        // The boolean comes from the stored float, not from the rounded integer: 1e-30 reads 0 as
        // an integer but GL_TRUE here.
        EXPECT_EQ(a.b[0], c.asBool) << c.stored;
        // NaN compares unequal even to itself, so only its sign is checked, below.
        if (!std::isnan(c.stored)) {
            EXPECT_EQ(a.f[0], c.stored);
            EXPECT_EQ(a.d[0], GLdouble(c.stored));
        }
        // -0.0 == 0.0 holds, so the equality checks above cannot see a lost sign.
        EXPECT_EQ(std::signbit(a.f[0]), std::signbit(c.stored)) << "-0.0 stays -0.0";
        EXPECT_TRUE(Untouched(a, 1));
    }
    // An error stays recorded until it is read, so this one check covers the queries of all the
    // cases.
    EXPECT_EQ(TakeError(), GL_NO_ERROR);
}

TEST_F(GlStateFixture, IntegerAndBooleanStateConversions) {
    CreateContext();
    gc->pixel.transfer.indexOffset = -5;
    Answers a = Query(GL_INDEX_OFFSET);
    EXPECT_EQ(a.i[0], -5);
    EXPECT_EQ(a.f[0], -5.0f);
    EXPECT_EQ(a.d[0], -5.0);
    EXPECT_EQ(a.b[0], GL_TRUE);
    gc->pixel.transfer.indexOffset = 0;
    EXPECT_EQ(Query(GL_INDEX_OFFSET).b[0], GL_FALSE);

    // A boolean state reads as its byte: glDepthMask(2) answers 2 and TRUE.
    for (GLboolean stored : {GLboolean(0), GLboolean(1), GLboolean(2), GLboolean(255)}) {
        gc->depth.depthWriteMask = stored;
        a = Query(GL_DEPTH_WRITEMASK);
        EXPECT_EQ(a.i[0], GLint(stored));
        // The byte is not scaled to [0, 1]: 255 reads 255.0.
        EXPECT_EQ(a.f[0], GLfloat(stored));
        EXPECT_EQ(a.d[0], GLdouble(stored));
        // Unlike the other three types, the boolean result is reduced to 0 or 1, so a stored 2
        // answers 1.
        EXPECT_EQ(a.b[0], stored != 0 ? GL_TRUE : GL_FALSE);
    }
}

TEST_F(GlStateFixture, NormalisedStateConversions) {
    CreateContext();
    struct Case {
        GLfloat stored;
        GLint asInt;
        GLboolean asBool;
    };
    // floor(v x 4294965000 / 2): 1.0 reads 2147482500 (not 2^31 - 1).
    const Case cases[] = {{1.0f, 2147482500, GL_TRUE}, {-1.0f, -2147482500, GL_TRUE},
                          {0.5f, 1073741250, GL_TRUE}, {0.0f, 0, GL_FALSE},
                          {-0.0f, 0, GL_FALSE},        {2.0f, INT_MAX, GL_TRUE},
                          {-2.0f, INT_MIN, GL_TRUE},   {kNaN, 0, GL_TRUE}};
    for (const Case& c : cases) {
        // Only the first component varies. The fixed ones show that a NaN or a saturated value
        // leaves its neighbours alone.
        const GLfloat color[4] = {c.stored, 0.0f, 1.0f, 0.25f};
        std::memcpy(gc->current.userColor, color, sizeof(color));
        const Answers a = Query(GL_CURRENT_COLOR);
        // For 2.0 the product is 4294965000, above INT_MAX, so it saturates; -2.0 does the same at
        // INT_MIN.
        EXPECT_EQ(a.i[0], c.asInt) << c.stored;
        EXPECT_EQ(a.b[0], c.asBool) << c.stored;
        EXPECT_EQ(a.i[2], 2147482500);
        // 0.25 x 2147482500 = 536870625.
        EXPECT_EQ(a.i[3], 536870625);
        if (!std::isnan(c.stored)) {
            EXPECT_EQ(a.f[0], c.stored);
        }
        EXPECT_EQ(a.d[3], 0.25);
        EXPECT_TRUE(Untouched(a, 4));
    }
}

TEST_F(GlStateFixture, ColourStateIsAnsweredInUnitsOfOne) {
    CreateContext(); // the hardware scale: 248, 252, 248, 255
    // The fog colour (0.5, 1, 0, 0.25) as the context keeps it, times the scale's maxima.
    const GLfloat stored[4] = {124.0f, 252.0f, -0.0f, 63.75f};
    std::memcpy(gc->fog.fogColor, stored, sizeof(stored));
    const Answers a = Query(GL_FOG_COLOR);
    // Each component is divided by its own maximum: 124 / 248 = 0.5, 252 / 252 = 1, 63.75 / 255 =
    // 0.25.
    EXPECT_EQ(std::vector<GLfloat>(a.f, a.f + 4), (std::vector<GLfloat>{0.5f, 1.0f, -0.0f, 0.25f}));
    EXPECT_EQ(std::vector<GLdouble>(a.d, a.d + 4), (std::vector<GLdouble>{0.5, 1.0, -0.0, 0.25}));
    // The division comes before the integer conversion: green, stored as 252, becomes 1.0 and then
    // 2147482500.
    EXPECT_EQ(std::vector<GLint>(a.i, a.i + 4),
              (std::vector<GLint>{1073741250, 2147482500, 0, 536870625}));
    EXPECT_EQ(std::vector<GLboolean>(a.b, a.b + 4),
              (std::vector<GLboolean>{GL_TRUE, GL_TRUE, GL_FALSE, GL_TRUE}));
    EXPECT_TRUE(Untouched(a, 4));
}

// ---- every name; failing queries ----------------------------------------------------------------
TEST_F(GlStateFixture, EveryNameAnswersItsCountOfValues) {
    // The whole table is run on an RGBA and on a colour-index context, as some answers depend on
    // the mode.
    for (bool rgba : {true, false}) {
        ContextFormat format;
        format.rgba = rgba;
        format.colorBits = rgba ? 16 : 8;
        CreateContext(format);
        for (int n = 0; n < __glGetNameCount(); ++n) {
            const GLenum name = __glGetNameAt(n);
            const int count = __glGetValueCount(name);
            // The count must be from 1 to 16 before it is used: count - 1 is an index below, and
            // slot count has to exist as a sentinel.
            ASSERT_GE(count, 1);
            ASSERT_LE(count, 16);
            const Answers a = Query(name);
            EXPECT_EQ(TakeError(), GL_NO_ERROR) << std::hex << "0x" << name;
            EXPECT_TRUE(Untouched(a, count))
                << std::hex << "0x" << name << " wrote past " << std::dec << count;
            // With the check above this pins the count from both sides: the last value was written
            // and nothing after it.
            EXPECT_NE(a.i[count - 1], kIntSentinel) << std::hex << "0x" << name;
        }
        // The glEnable capabilities are also valid glGet names, each with one value.
        for (int n = 0; n < __glCapabilityCount(); ++n) {
            const GLenum cap = __glCapabilityAt(n);
            const Answers a = Query(cap);
            EXPECT_EQ(TakeError(), GL_NO_ERROR) << std::hex << "0x" << cap;
            // In a new context dithering is the only capability that is on.
            EXPECT_EQ(a.i[0], cap == GL_DITHER ? 1 : 0) << std::hex << "0x" << cap;
            EXPECT_TRUE(Untouched(a, 1));
        }
    }
}

TEST_F(GlStateFixture, FailingQueriesWriteNothing) {
    CreateContext();
    // GL_VENDOR is a real name, but one for glGetString, so glGet must refuse it.
    for (GLenum unknown : {GLenum(0), GLenum(0x0B0A), GLenum(GL_VENDOR), GLenum(0xFFFFFFFF)}) {
        const Answers a = Query(unknown);
        EXPECT_TRUE(Untouched(a, 0)) << std::hex << unknown;
        EXPECT_EQ(TakeError(), GL_INVALID_ENUM);
    }
    EnterBeginEnd();
    // GL_DEPTH_FUNC is a valid name, so the failure can only come from being between glBegin and
    // glEnd.
    const Answers a = Query(GL_DEPTH_FUNC);
    // The address of gc serves as the sentinel, being one that no array pointer state would hold.
    GLvoid* pointer = &gc;
    __glImmGetPointerv(GL_VERTEX_ARRAY_POINTER, &pointer);
    const GLubyte* text = __glImmGetString(GL_VENDOR);
    LeaveBeginEnd();
    EXPECT_TRUE(Untouched(a, 0));
    EXPECT_EQ(pointer, &gc);
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(TakeError(), GL_INVALID_OPERATION);
}

// ---- computed values ----------------------------------------------------------------------------
TEST_F(GlStateFixture, RasterPositionIsInWindowCoordinatesOnBothPaths) {
    // The hardware path: window y counted from the top of the 480-row window.
    CreateContext();
    SetViewport(10, 20, 100, 50);
    gc->rasterPos.window[0] = 35.0f;
    // 40 rows from the bottom is stored as 440 from the top, and the query has to turn it back
    // into 40.
    gc->rasterPos.window[1] = 480.0f - 40.0f;
    gc->rasterPos.window[2] = 0.5f; // the hardware depth scale is 1
    // The fourth value of the answer is the clip-space w, not a window coordinate.
    gc->rasterPos.clip[3] = 2.0f;
    Answers a = Query(GL_CURRENT_RASTER_POSITION);
    EXPECT_EQ(std::vector<GLfloat>(a.f, a.f + 4), (std::vector<GLfloat>{35.0f, 40.0f, 0.5f, 2.0f}));

    // The software path: window y counted from the bottom, depth in 16-bit depth units, minus the
    // window origin.
    ContextFormat format;
    format.hardwarePath = false;
    CreateContext(format);
    SetViewport(10, 20, 100, 50);
    // A non-zero origin shows that it is subtracted: 38 - 3 = 35 and 44 - 4 = 40, the same answer
    // as on the hardware path.
    gc->windowOriginX = 3;
    gc->windowOriginY = 4;
    gc->rasterPos.window[0] = 38.0f;
    gc->rasterPos.window[1] = 44.0f;
    // 32767.5 is exact in a float, so dividing by 65535 gives exactly 0.5.
    gc->rasterPos.window[2] = 0.5f * 65535.0f;
    gc->rasterPos.clip[3] = 2.0f;
    a = Query(GL_CURRENT_RASTER_POSITION);
    EXPECT_EQ(std::vector<GLfloat>(a.f, a.f + 4), (std::vector<GLfloat>{35.0f, 40.0f, 0.5f, 2.0f}));
}

TEST_F(GlStateFixture, RasterDepthWithoutADepthBufferIsNotANumberlessDivision) {
    ContextFormat format;
    // Without depth bits there is no depth unit to divide by; the answer must be a plain 0, not
    // the NaN of 0 / 0.
    format.depthBits = 0;
    format.hardwarePath = false;
    CreateContext(format);
    const Answers a = Query(GL_CURRENT_RASTER_POSITION);
    EXPECT_EQ(a.f[2], 0.0f);
    EXPECT_FALSE(std::isnan(a.f[2]));
}

TEST_F(GlStateFixture, RasterColourIndexAndDistance) {
    CreateContext();
    const GLfloat color[4] = {124.0f, 252.0f, 0.0f, 255.0f};
    std::memcpy(gc->rasterPos.frontColor, color, sizeof(color));
    const Answers rgba = Query(GL_CURRENT_RASTER_COLOR);
    EXPECT_EQ(std::vector<GLfloat>(rgba.f, rgba.f + 4),
              (std::vector<GLfloat>{0.5f, 1.0f, 0.0f, 1.0f}));
    EXPECT_EQ(Query(GL_CURRENT_RASTER_INDEX).f[0], 1.0f) << "RGBA contexts answer 1";
    // The distance is the length of (3, -4, 0), which is 5; counting w as well would give about
    // 10.3.
    gc->rasterPos.eye[0] = 3.0f;
    gc->rasterPos.eye[1] = -4.0f;
    gc->rasterPos.eye[3] = 9.0f; // w is not part of the distance
    EXPECT_EQ(Query(GL_CURRENT_RASTER_DISTANCE).f[0], 5.0f);

    ContextFormat format;
    format.rgba = false;
    format.colorBits = 8;
    CreateContext(format);
    // A colour-index context keeps the index in the first colour component, and it is answered
    // without scaling.
    gc->rasterPos.frontColor[0] = 42.0f;
    EXPECT_EQ(Query(GL_CURRENT_RASTER_INDEX).f[0], 42.0f);
    const Answers a = Query(GL_CURRENT_RASTER_COLOR);
    // The colour is all ones even though the first component holds 42, so the index does not leak
    // into it.
    EXPECT_EQ(std::vector<GLfloat>(a.f, a.f + 4), (std::vector<GLfloat>{1, 1, 1, 1}));
}

TEST_F(GlStateFixture, ViewportIsTheOneGivenOnBothPaths) {
    // The two paths count window y from opposite edges, yet both must answer the lower-left origin
    // that was given.
    for (bool hardware : {true, false}) {
        ContextFormat format;
        format.hardwarePath = hardware;
        CreateContext(format);
        SetViewport(10, 20, 100, 50);
        const Answers a = Query(GL_VIEWPORT);
        EXPECT_EQ(std::vector<GLint>(a.i, a.i + 4), (std::vector<GLint>{10, 20, 100, 50}))
            << (hardware ? "hardware" : "software");
    }
}

// glViewport's origin reads back as given, also where a float cannot hold it: above 2^24 floats
// skip odd integers, and 0x7FFFFFFF rounds to 2^31, which no int holds.
TEST_F(GlStateFixture, ViewportOriginReadsBackExactly) {
    struct Case {
        GLint x, y;
    };
    const Case cases[] = {{0x7FFFFFFF, -0x7FFFFFFF - 1},
                          {-0x7FFFFFFF - 1, 0x7FFFFFFF},
                          {16777217, -16777217},
                          {0x7FFFFFBF, -0x7FFFFFC1}, // one below and one above a float's half step
                          {-1, 0}};
    for (bool hardware : {true, false}) {
        ContextFormat format;
        format.hardwarePath = hardware;
        CreateContext(format);
        for (const Case& c : cases) {
            __glImmViewport(c.x, c.y, 100, 50);
            ASSERT_EQ(TakeError(), GL_NO_ERROR);
            const Answers a = Query(GL_VIEWPORT);
            EXPECT_EQ(std::vector<GLint>(a.i, a.i + 4), (std::vector<GLint>{c.x, c.y, 100, 50}))
                << std::hex << "0x" << c.x << ", 0x" << c.y << (hardware ? " hardware" : "");
            // A double holds every 32-bit integer exactly, so it is checked as well; the float
            // result is left out because it cannot.
            EXPECT_EQ(a.d[0], GLdouble(c.x));
            EXPECT_EQ(a.d[1], GLdouble(c.y));
        }
    }
}

TEST_F(GlStateFixture, StacksMatricesAndLimits) {
    CreateContext();
    for (int i = 0; i < 16; ++i) {
        gc->modelviewStack[2].matrix.m[i] = GLfloat(i);
    }
    // Moving the top pointer stands in for two glPushMatrix calls. The depth counts the base
    // entry, so index 2 reads as 3.
    gc->modelviewTop = &gc->modelviewStack[2];
    Answers a = Query(GL_MODELVIEW_MATRIX);
    EXPECT_EQ(a.f[15], 15.0f);
    EXPECT_TRUE(Untouched(a, 16));
    EXPECT_EQ(Query(GL_MODELVIEW_STACK_DEPTH).i[0], 3);
    // A stack nobody has pushed to still holds its base matrix, hence 1.
    EXPECT_EQ(Query(GL_PROJECTION_STACK_DEPTH).i[0], 1);
    gc->nameStackTop = &gc->nameStack[5];
    // The name stack starts out empty and its top points at the next free entry, so the depth is
    // the plain index: 5, not 6.
    EXPECT_EQ(Query(GL_NAME_STACK_DEPTH).i[0], 5);

    // The bit counts are those of the default context: 5-6-5 colour without alpha, 16-bit depth,
    // and no index bits because it is RGBA.
    const std::pair<GLenum, GLint> limits[] = {
        {GL_MAX_LIST_NESTING, 64},
        {GL_MAX_EVAL_ORDER, 30},
        {GL_MAX_LIGHTS, 8},
        {GL_MAX_CLIP_PLANES, 6},
        {GL_MAX_TEXTURE_SIZE, 1024},
        {GL_MAX_PIXEL_MAP_TABLE, 65536},
        {GL_MAX_ATTRIB_STACK_DEPTH, 16},
        {GL_MAX_CLIENT_ATTRIB_STACK_DEPTH, 16},
        {GL_MAX_MODELVIEW_STACK_DEPTH, 32},
        {GL_MAX_NAME_STACK_DEPTH, 128},
        {GL_MAX_PROJECTION_STACK_DEPTH, 10},
        {GL_MAX_TEXTURE_STACK_DEPTH, 10},
        {GL_SUBPIXEL_BITS, 3},
        {GL_RED_BITS, 5},
        {GL_GREEN_BITS, 6},
        {GL_BLUE_BITS, 5},
        {GL_ALPHA_BITS, 0},
        {GL_DEPTH_BITS, 16},
        {GL_INDEX_BITS, 0},
        {GL_AUX_BUFFERS, 0},
    };
    for (const auto& [name, value] : limits) {
        EXPECT_EQ(Query(name).i[0], value) << std::hex << "0x" << name;
    }

    // The name of the list being compiled is its record's first word.
    GLuint list[4] = {77, 0, 0, 0};
    // Outside list compilation the answer is 0.
    EXPECT_EQ(Query(GL_LIST_INDEX).i[0], 0);
    gc->compilingList = reinterpret_cast<__GLDisplayList*>(list);
    EXPECT_EQ(Query(GL_LIST_INDEX).i[0], 77);
    // The record is an array on this function's stack, so the context must not keep pointing at
    // it.
    gc->compilingList = nullptr;
}

TEST_F(GlStateFixture, GetStringAndGetPointer) {
    CreateContext();
    // The extension string ends in a space, and the comparison includes it.
    const std::pair<GLenum, const char*> strings[] = {{GL_VENDOR, "Unknown"},
                                                      {GL_RENDERER, "Unknown"},
                                                      {GL_VERSION, "Unknown"},
                                                      {GL_EXTENSIONS, "GL_EXT_bgra "}};
    for (const auto& [name, text] : strings) {
        EXPECT_STREQ(reinterpret_cast<const char*>(__glImmGetString(name)), text);
    }
    EXPECT_EQ(__glImmGetString(0x1F04), nullptr);
    EXPECT_EQ(TakeError(), GL_INVALID_ENUM);

    // Only the addresses matter. Six different ones make a mix-up between two arrays visible.
    int arrays[6];
    gc->vertexArray.vertex.pointer = &arrays[0];
    gc->vertexArray.normal.pointer = &arrays[1];
    gc->vertexArray.color.pointer = &arrays[2];
    gc->vertexArray.index.pointer = &arrays[3];
    gc->vertexArray.texCoord.pointer = &arrays[4];
    gc->vertexArray.edgeFlag.pointer = &arrays[5];
    GLfloat feedback[4];
    GLuint select[4];
    gc->feedbackBuffer = feedback;
    gc->selectBuffer = select;
    const std::pair<GLenum, const void*> pointers[] = {
        {GL_VERTEX_ARRAY_POINTER, &arrays[0]},        {GL_NORMAL_ARRAY_POINTER, &arrays[1]},
        {GL_COLOR_ARRAY_POINTER, &arrays[2]},         {GL_INDEX_ARRAY_POINTER, &arrays[3]},
        {GL_TEXTURE_COORD_ARRAY_POINTER, &arrays[4]}, {GL_EDGE_FLAG_ARRAY_POINTER, &arrays[5]},
        {GL_FEEDBACK_BUFFER_POINTER, feedback},       {GL_SELECTION_BUFFER_POINTER, select}};
    for (const auto& [name, expected] : pointers) {
        // Starting from null, a name that succeeds without writing anything would fail the
        // comparison.
        GLvoid* pointer = nullptr;
        __glImmGetPointerv(name, &pointer);
        EXPECT_EQ(pointer, expected) << std::hex << name;
    }
    GLvoid* untouched = &arrays;
    // GL_VERTEX_ARRAY is the capability that enables the array, not the name of its pointer, so
    // the output must stay as it was.
    __glImmGetPointerv(GL_VERTEX_ARRAY, &untouched);
    EXPECT_EQ(untouched, &arrays);
    EXPECT_EQ(TakeError(), GL_INVALID_ENUM);
}

} // namespace
