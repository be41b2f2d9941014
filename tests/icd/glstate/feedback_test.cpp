// Render modes: glRenderMode with its results and checks, the feedback buffer (overflow, the
// vertex by feedback type, the point, line and triangle tokens, glPassThrough), the selection
// buffer (hit records merged until the name stack changes, partial records, the name-stack
// errors) and the raster position's hit. Points reach feedback and selection through the generic
// point path as glVertex gives them; lines and triangles are handed to the installed procedures
// as the primitive assembly will.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "tests/icd/support/float_values.h"
#include "tests/icd/support/gl_state_fixture.h"

namespace {

using kvxtest::ContextFormat;
using kvxtest::GlStateFixture;
using kvxtest::kNaN;

// A 640 x 480 window on the software path, a 16-bit depth buffer (window z 0 .. 65535).
ContextFormat SoftwareFormat() {
    ContextFormat format;
    format.hardwarePath = false;
    return format;
}

// A point through the generic GL_POINTS path: the clip coordinates glVertex3f computes, then the
// point vertex procedure the picker chose. Window (wx, wy) maps back through the full-window
// viewport; object z -1, 0, 1 gives window z 0, half the depth maximum, the maximum.
void DrawPoint(__GLContext* gc, GLfloat wx, GLfloat wy, GLfloat z) {
    const GLfloat coords[3] = {wx / 320.0f - 1.0f, wy / 240.0f - 1.0f, z};
    __GLGenericVertex* v = gc->nextVertexSlot;
    const __GLMatrix& m = gc->modelviewTop->combined;
    m.xform3(v->clip, coords, &m);
    gc->pointVertex3Proc(gc, v, coords);
}

// A vertex as the primitive assembly hands it on: window coordinates set and every part
// already computed.
__GLGenericVertex MakeVertex(__GLContext* gc, GLfloat x, GLfloat y, GLuint edgeFlag = 1) {
    __GLGenericVertex v{};
    v.window[0] = x;
    v.window[1] = y;
    v.window[2] = 0.0f;
    v.clip[3] = 1.0f;
    v.edgeFlag = edgeFlag;
    v.completed = 0x7F;
    v.complete = gc->complete3Proc;
    v.color = v.frontColor;
    return v;
}

std::vector<GLfloat> Floats(const GLfloat* begin, const GLfloat* end) {
    return std::vector<GLfloat>(begin, end);
}

// ---- glRenderMode -------------------------------------------------------------------------------
TEST_F(GlStateFixture, RenderModeNeedsTheBufferOfTheModeEntered) {
    CreateContext(SoftwareFormat());
    EXPECT_EQ(__glImmRenderMode(GL_FEEDBACK), 0);
    EXPECT_EQ(TakeError(), GL_INVALID_OPERATION);
    EXPECT_EQ(gc->renderMode, GLenum(GL_RENDER));
    EXPECT_EQ(__glImmRenderMode(GL_SELECT), 0);
    EXPECT_EQ(TakeError(), GL_INVALID_OPERATION);
    EXPECT_EQ(__glImmRenderMode(GL_RENDER - 1), 0);
    EXPECT_EQ(TakeError(), GL_INVALID_ENUM);
    EXPECT_EQ(__glImmRenderMode(GL_SELECT + 1), 0);
    EXPECT_EQ(TakeError(), GL_INVALID_ENUM);

    GLuint names[8];
    __glImmSelectBuffer(8, names);
    EnterBeginEnd();
    EXPECT_EQ(__glImmRenderMode(GL_SELECT), 0);
    LeaveBeginEnd();
    EXPECT_EQ(TakeError(), GL_INVALID_OPERATION);
    EXPECT_EQ(gc->renderMode, GLenum(GL_RENDER));
    EXPECT_EQ(__glImmRenderMode(GL_SELECT), 0) << "leaving GL_RENDER answers 0";
    EXPECT_EQ(gc->renderMode, GLenum(GL_SELECT));
    EXPECT_EQ(__glImmRenderMode(GL_SELECT), 0) << "no hits yet";
    GLint mode = 0;
    __glImmGetIntegerv(GL_RENDER_MODE, &mode);
    EXPECT_EQ(mode, GL_SELECT);
}

TEST_F(GlStateFixture, RenderModeMovesTheContextToTheSoftwarePickers) {
    CreateContext(); // the render-mode option is set
    GLfloat buffer[4];
    __glImmFeedbackBuffer(4, GL_2D, buffer);
    __glImmRenderMode(GL_FEEDBACK);
    EXPECT_NE(gc->fallback.contextMask & __GL_FALLBACK_RENDER_MODE, 0u);
    EXPECT_NE(gc->fallback.pointMask & __GL_FALLBACK_RENDER_MODE, 0u);
    EXPECT_NE(gc->fallback.polygonMask & __GL_FALLBACK_RENDER_MODE, 0u);
    EXPECT_EQ(gc->pointProc, __glFeedbackPoint) << "validated";
    EXPECT_EQ(gc->triangleProc, __glFeedbackTriangle);
    GLuint names[4];
    __glImmSelectBuffer(4, names);
    __glImmRenderMode(GL_SELECT);
    EXPECT_EQ(gc->lineProc, __glSelectLine);
    __glImmRenderMode(GL_RENDER);
    EXPECT_EQ(gc->fallback.contextMask & __GL_FALLBACK_RENDER_MODE, 0u);
    EXPECT_EQ(gc->fallback.lineMask & __GL_FALLBACK_RENDER_MODE, 0u);
}

// ---- the feedback buffer ------------------------------------------------------------------------
TEST_F(GlStateFixture, FeedbackBufferChecksItsArgumentsAndKeepsTheBufferInUse) {
    CreateContext(SoftwareFormat());
    GLfloat first[8], second[8];
    __glImmFeedbackBuffer(8, GL_2D - 1, first);
    EXPECT_EQ(TakeError(), GL_INVALID_ENUM);
    __glImmFeedbackBuffer(8, GL_4D_COLOR_TEXTURE + 1, first);
    EXPECT_EQ(TakeError(), GL_INVALID_ENUM);
    __glImmFeedbackBuffer(-1, GL_3D, first);
    EXPECT_EQ(TakeError(), GL_INVALID_VALUE);
    EXPECT_EQ(gc->feedbackBuffer, nullptr);
    __glImmFeedbackBuffer(8, GL_3D, first);
    __glImmRenderMode(GL_FEEDBACK);
    __glImmFeedbackBuffer(4, GL_2D, second);
    EXPECT_EQ(TakeError(), GL_INVALID_OPERATION);
    GLvoid* pointer = nullptr;
    __glImmGetPointerv(GL_FEEDBACK_BUFFER_POINTER, &pointer);
    EXPECT_EQ(pointer, first);
    GLint size = 0, type = 0;
    __glImmGetIntegerv(GL_FEEDBACK_BUFFER_SIZE, &size);
    __glImmGetIntegerv(GL_FEEDBACK_BUFFER_TYPE, &type);
    EXPECT_EQ(size, 8);
    EXPECT_EQ(type, GL_3D);
}

TEST_F(GlStateFixture, FeedbackOverflowKeepsWhatFitAndAnswersMinusOne) {
    CreateContext(SoftwareFormat());
    GLfloat buffer[3] = {-7, -7, -7};
    __glImmFeedbackBuffer(2, GL_2D, buffer);
    __glImmRenderMode(GL_FEEDBACK);
    DrawPoint(gc, 10, 60, 0); // three floats: the token, x and y
    EXPECT_TRUE(gc->feedbackOverflow);
    DrawPoint(gc, 20, 60, 0); // nothing more is written
    EXPECT_EQ(Floats(buffer, buffer + 3), (std::vector<GLfloat>{1793.0f, 10.0f, -7.0f}));
    EXPECT_EQ(__glImmRenderMode(GL_RENDER), -1);

    // Entering again starts over.
    GLfloat roomy[6] = {};
    __glImmFeedbackBuffer(6, GL_2D, roomy);
    __glImmRenderMode(GL_FEEDBACK);
    DrawPoint(gc, 10, 60, 0);
    EXPECT_EQ(__glImmRenderMode(GL_RENDER), 3);
}

TEST_F(GlStateFixture, FeedbackVertexByType) {
    CreateContext(SoftwareFormat()); // 5-6-5: colours come back within the scale's rounding
    gc->windowOriginX = 4;           // window coordinates are reported from the window's origin
    __glImmColor4f(1.0f, 0.0f, 1.0f, 1.0f);
    __glImmTexCoord4f(0.5f, 0.25f, 2.0f, 1.0f);
    struct Case {
        GLenum type;
        std::vector<GLfloat> expected;
    };
    // The point at window (14, 60) with z half the depth maximum, w 1.
    const Case cases[] = {
        {GL_2D, {1793, 10, 60}},
        {GL_3D, {1793, 10, 60, 0.5f}},
        {GL_3D_COLOR, {1793, 10, 60, 0.5f, 1, 0, 1, 1}},
        {GL_3D_COLOR_TEXTURE, {1793, 10, 60, 0.5f, 1, 0, 1, 1, 0.5f, 0.25f, 2, 1}},
        {GL_4D_COLOR_TEXTURE, {1793, 10, 60, 0.5f, 1, 1, 0, 1, 1, 0.5f, 0.25f, 2, 1}},
    };
    for (const Case& c : cases) {
        GLfloat buffer[16];
        __glImmFeedbackBuffer(16, c.type, buffer);
        __glImmRenderMode(GL_FEEDBACK);
        DrawPoint(gc, 14, 60, 0);
        const GLint written = __glImmRenderMode(GL_RENDER);
        ASSERT_EQ(written, GLint(c.expected.size())) << std::hex << c.type;
        for (GLint i = 0; i < written; ++i) {
            EXPECT_FLOAT_EQ(buffer[i], c.expected[i]) << std::hex << c.type << " float " << i;
        }
    }
    EXPECT_EQ(TakeError(), GL_NO_ERROR);
}

TEST_F(GlStateFixture, FeedbackOfAColourIndexPointWritesTheIndex) {
    ContextFormat format = SoftwareFormat();
    format.rgba = false;
    format.colorBits = 8;
    CreateContext(format);
    __glImmIndexf(37.5f);
    GLfloat buffer[8];
    __glImmFeedbackBuffer(8, GL_3D_COLOR, buffer);
    __glImmRenderMode(GL_FEEDBACK);
    DrawPoint(gc, 10, 60, 1);
    ASSERT_EQ(__glImmRenderMode(GL_RENDER), 5);
    EXPECT_EQ(Floats(buffer, buffer + 5), (std::vector<GLfloat>{1793, 10, 60, 1, 37.5f}));
}

TEST_F(GlStateFixture, PassThroughWritesOnlyInFeedback) {
    CreateContext(SoftwareFormat());
    GLfloat buffer[4] = {};
    __glImmFeedbackBuffer(4, GL_2D, buffer);
    __glImmPassThrough(5.0f);
    EXPECT_EQ(buffer[0], 0.0f);
    __glImmRenderMode(GL_FEEDBACK);
    __glImmPassThrough(5.0f);
    EnterBeginEnd();
    __glImmPassThrough(6.0f);
    LeaveBeginEnd();
    EXPECT_EQ(TakeError(), GL_INVALID_OPERATION);
    EXPECT_EQ(__glImmRenderMode(GL_RENDER), 2);
    EXPECT_EQ(Floats(buffer, buffer + 2), (std::vector<GLfloat>{1792.0f, 5.0f}));
}

TEST_F(GlStateFixture, FeedbackLinesResetAtTheFirstSegment) {
    CreateContext(SoftwareFormat());
    GLfloat buffer[32];
    __glImmFeedbackBuffer(32, GL_2D, buffer);
    __glImmRenderMode(GL_FEEDBACK);
    __GLGenericVertex a = MakeVertex(gc, 1, 2), b = MakeVertex(gc, 3, 4), c = MakeVertex(gc, 5, 6);
    gc->lineStippleBit = 0; // as Begin leaves it
    gc->lineProc(gc, &a, &b);
    gc->lineProc(gc, &b, &c);
    gc->lineStippleBit = 0; // a new Begin
    gc->lineProc(gc, &c, &a);
    ASSERT_EQ(__glImmRenderMode(GL_RENDER), 15);
    EXPECT_EQ(Floats(buffer, buffer + 15),
              (std::vector<GLfloat>{1799, 1, 2, 3, 4, 1794, 3, 4, 5, 6, 1799, 5, 6, 1, 2}));
}

// ---- feedback triangles -------------------------------------------------------------------------
struct TriangleFeedback {
    GLenum frontMode = GL_FILL;
    GLenum backMode = GL_FILL;
    bool cull = false;
    GLenum cullFace = GL_BACK;
    bool clockwise = false; // the triangle's winding in window coordinates
    GLuint edgeFlags[3] = {1, 1, 1};
};

std::vector<GLfloat> FeedbackOfTriangle(__GLContext* gc, const TriangleFeedback& t) {
    __glImmPolygonMode(GL_FRONT, t.frontMode);
    __glImmPolygonMode(GL_BACK, t.backMode);
    __glImmCullFace(t.cullFace);
    t.cull ? __glImmEnable(GL_CULL_FACE) : __glImmDisable(GL_CULL_FACE);
    GLfloat buffer[64];
    __glImmFeedbackBuffer(64, GL_2D, buffer);
    __glImmRenderMode(GL_FEEDBACK);
    // Counter-clockwise (0,0) (4,0) (0,4); the clockwise one swaps the last two.
    __GLGenericVertex a = MakeVertex(gc, 0, 0, t.edgeFlags[0]);
    __GLGenericVertex b = MakeVertex(gc, t.clockwise ? 0 : 4, t.clockwise ? 4 : 0, t.edgeFlags[1]);
    __GLGenericVertex c = MakeVertex(gc, t.clockwise ? 4 : 0, t.clockwise ? 0 : 4, t.edgeFlags[2]);
    gc->provokingVertex = &c;
    gc->triangleProc(gc, &a, &b, &c);
    const GLint n = __glImmRenderMode(GL_RENDER);
    return std::vector<GLfloat>(buffer, buffer + (n > 0 ? n : 0));
}

TEST_F(GlStateFixture, FeedbackTrianglesByPolygonModeAndCulling) {
    CreateContext(SoftwareFormat());
    struct Case {
        const char* what;
        TriangleFeedback t;
        std::vector<GLfloat> expected;
    };
    const std::vector<Case> cases = {
        {"fill", {}, {1795, 3, 0, 0, 4, 0, 0, 4}},
        {"lines, every edge flag",
         {GL_LINE},
         {1799, 0, 0, 4, 0, 1794, 4, 0, 0, 4, 1794, 0, 4, 0, 0}},
        {"lines, the second edge flag clear",
         {GL_LINE, GL_FILL, false, GL_BACK, false, {1, 0, 1}},
         {1799, 0, 0, 4, 0, 1794, 0, 4, 0, 0}},
        {"lines, the first edge flag clear",
         {GL_LINE, GL_FILL, false, GL_BACK, false, {0, 1, 1}},
         {1799, 4, 0, 0, 4, 1794, 0, 4, 0, 0}},
        {"points", {GL_POINT, GL_FILL, false, GL_BACK, false, {1, 0, 1}}, {1793, 0, 0, 1793, 0, 4}},
        {"back face by its own mode",
         {GL_FILL, GL_POINT, false, GL_BACK, true},
         {1793, 0, 0, 1793, 0, 4, 1793, 4, 0}},
        {"back face culled", {GL_FILL, GL_FILL, true, GL_BACK, true}, {}},
        {"front face kept by GL_BACK culling",
         {GL_FILL, GL_FILL, true, GL_BACK, false},
         {1795, 3, 0, 0, 4, 0, 0, 4}},
        {"front face culled", {GL_FILL, GL_FILL, true, GL_FRONT, false}, {}},
        {"both culled", {GL_FILL, GL_FILL, true, GL_FRONT_AND_BACK, true}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FeedbackOfTriangle(gc, c.t), c.expected) << c.what;
    }
    EXPECT_EQ(TakeError(), GL_NO_ERROR);
}

TEST_F(GlStateFixture, ZeroAreaTriangleFacesByTheFrontFaceMode) {
    CreateContext(SoftwareFormat());
    __glImmEnable(GL_CULL_FACE); // GL_BACK
    GLfloat buffer[16];
    __glImmFeedbackBuffer(16, GL_2D, buffer);
    for (GLenum front : {GL_CCW, GL_CW}) {
        __glImmFrontFace(front);
        __glImmRenderMode(GL_FEEDBACK);
        __GLGenericVertex a = MakeVertex(gc, 1, 1), b = MakeVertex(gc, 2, 2),
                          c = MakeVertex(gc, 3, 3);
        gc->triangleProc(gc, &a, &b, &c);
        // Area 0 is front-facing for GL_CCW (drawn) and back-facing for GL_CW (culled).
        EXPECT_EQ(__glImmRenderMode(GL_RENDER), front == GL_CCW ? 8 : 0) << std::hex << front;
    }
}

// The completion the triangle asks of the provoking vertex, and a back colour to give it.
GLuint gCompletedWith = 0;
void CompleteBackColour(__GLContext*, __GLGenericVertex* v, GLuint needs) {
    gCompletedWith = needs;
    v->backColor[0] = 31.0f; // the red maximum of the 5-6-5 software scale
    v->completed |= needs;
}

TEST_F(GlStateFixture, FeedbackTriangleColoursFollowFacingShadingAndTwoSidedLighting) {
    CreateContext(SoftwareFormat());
    __glImmEnable(GL_LIGHTING);
    __glImmLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 1);
    __glImmShadeModel(GL_FLAT);
    GLfloat buffer[32];
    __glImmFeedbackBuffer(32, GL_3D_COLOR, buffer);
    __glImmRenderMode(GL_FEEDBACK);
    // Clockwise: back-facing. The provoking vertex lacks its back colour.
    __GLGenericVertex a = MakeVertex(gc, 0, 0), b = MakeVertex(gc, 0, 4), c = MakeVertex(gc, 4, 0);
    c.completed = __GL_NEED_WINDOW;
    c.complete = CompleteBackColour;
    gc->provokingVertex = &c;
    gc->triangleProc(gc, &a, &b, &c);
    EXPECT_EQ(gCompletedWith, __GL_NEED_EYE | __GL_NEED_NORMAL | __GL_NEED_BACK);
    ASSERT_EQ(__glImmRenderMode(GL_RENDER), 2 + 3 * 7); // x, y, z and the colour per vertex
    for (int v = 0; v < 3; ++v) {
        EXPECT_FLOAT_EQ(buffer[2 + 7 * v + 3], 1.0f) << "vertex " << v << " took the back red";
    }
    for (__GLGenericVertex* v : {&a, &b, &c}) {
        EXPECT_EQ(v->color, v->frontColor) << "colours point at the front again";
    }
}

// ---- selection ----------------------------------------------------------------------------------
TEST_F(GlStateFixture, SelectionMergesHitsUntilTheNameStackChanges) {
    CreateContext(SoftwareFormat());
    GLuint buffer[16];
    std::memset(buffer, 0xEE, sizeof(buffer));
    __glImmSelectBuffer(16, buffer);
    __glImmRenderMode(GL_SELECT);
    __glImmPushName(7);
    __glImmPushName(9);
    DrawPoint(gc, 10, 10, 0); // window z half the maximum
    DrawPoint(gc, 10, 10, 1); // the maximum
    DrawPoint(gc, 10, 10, 0); // the same record again
    DrawPoint(gc, 10, 10, 2); // outside the view volume: no hit
    __glImmLoadName(3);
    DrawPoint(gc, 10, 10, -1); // window z 0: a new record
    EXPECT_EQ(__glImmRenderMode(GL_RENDER), 2);
    // Depth: z / depth maximum x (2^32 - 1), rounded: half the maximum is 0x80000000.
    const std::vector<GLuint> expected = {2, 0x80000000u, 0xFFFFFFFFu, 7, 9,          2,
                                          0, 0,           7,           3, 0xEEEEEEEEu};
    EXPECT_EQ(std::vector<GLuint>(buffer, buffer + 11), expected);
    EXPECT_EQ(TakeError(), GL_NO_ERROR);
}

TEST_F(GlStateFixture, SelectionOverflowLeavesAPartialRecord) {
    CreateContext(SoftwareFormat());
    GLuint buffer[3] = {0xEEEEEEEEu, 0xEEEEEEEEu, 0xEEEEEEEEu};
    __glImmSelectBuffer(2, buffer);
    __glImmRenderMode(GL_SELECT);
    __glImmPushName(5);
    DrawPoint(gc, 10, 10, -1);
    EXPECT_EQ(gc->selectHitCount, 1);
    EXPECT_TRUE(gc->selectOverflow);
    __glImmLoadName(6);
    DrawPoint(gc, 10, 10, -1); // nothing more
    EXPECT_EQ(std::vector<GLuint>(buffer, buffer + 3), (std::vector<GLuint>{1, 0, 0xEEEEEEEEu}));
    EXPECT_EQ(__glImmRenderMode(GL_RENDER), -1);
}

TEST_F(GlStateFixture, SelectionDepthIsKeptInRange) {
    CreateContext(SoftwareFormat());
    GLuint buffer[8];
    __glImmSelectBuffer(8, buffer);
    __glImmRenderMode(GL_SELECT);
    // A window z a rounding step above the maximum, and a NaN z, stay within the 32 bits.
    __glRecordSelectHit(gc, 65535.01f);
    __glRecordSelectHit(gc, kNaN);
    EXPECT_EQ(std::vector<GLuint>(buffer, buffer + 3), (std::vector<GLuint>{0, 0, 0xFFFFFFFFu}));
}

TEST_F(GlStateFixture, NameStackErrorsOnlyInSelectMode) {
    CreateContext(SoftwareFormat());
    // Outside GL_SELECT the commands do nothing at all.
    __glImmLoadName(1);
    __glImmPopName();
    __glImmPushName(1);
    EXPECT_EQ(TakeError(), GL_NO_ERROR);
    EXPECT_EQ(gc->nameStackTop, gc->nameStack);

    GLuint buffer[4];
    __glImmSelectBuffer(4, buffer);
    __glImmRenderMode(GL_SELECT);
    __glImmLoadName(1);
    EXPECT_EQ(TakeError(), GL_INVALID_OPERATION);
    __glImmPopName();
    EXPECT_EQ(TakeError(), GL_STACK_UNDERFLOW);
    for (GLuint i = 0; i < 128; ++i) {
        __glImmPushName(i);
    }
    EXPECT_EQ(TakeError(), GL_NO_ERROR);
    __glImmPushName(128);
    EXPECT_EQ(TakeError(), GL_STACK_OVERFLOW);
    GLint depth = 0;
    __glImmGetIntegerv(GL_NAME_STACK_DEPTH, &depth);
    EXPECT_EQ(depth, 128);
    EXPECT_EQ(gc->nameStack[127], 127u);
    __glImmInitNames();
    __glImmGetIntegerv(GL_NAME_STACK_DEPTH, &depth);
    EXPECT_EQ(depth, 0);

    EnterBeginEnd();
    __glImmPushName(1);
    LeaveBeginEnd();
    EXPECT_EQ(TakeError(), GL_INVALID_OPERATION);
    EXPECT_EQ(gc->nameStackTop, gc->nameStack);
}

TEST_F(GlStateFixture, SelectBufferChecks) {
    CreateContext(SoftwareFormat());
    GLuint first[4], second[4];
    __glImmSelectBuffer(-1, first);
    EXPECT_EQ(TakeError(), GL_INVALID_VALUE);
    __glImmSelectBuffer(4, first);
    __glImmRenderMode(GL_SELECT);
    __glImmSelectBuffer(4, second);
    EXPECT_EQ(TakeError(), GL_INVALID_OPERATION);
    EXPECT_EQ(gc->selectBuffer, first);
    GLint size = 0;
    __glImmGetIntegerv(GL_SELECTION_BUFFER_SIZE, &size);
    EXPECT_EQ(size, 4);
}

TEST_F(GlStateFixture, OnlyAValidRasterPositionIsASelectionHit) {
    CreateContext(SoftwareFormat());
    GLuint buffer[8];
    std::memset(buffer, 0xEE, sizeof(buffer));
    __glImmSelectBuffer(8, buffer);
    __glImmRenderMode(GL_SELECT);
    __glImmPushName(4);
    __glImmRasterPos3f(0.0f, 0.0f, 2.0f); // beyond the far plane: invalid
    EXPECT_FALSE(gc->rasterPosValid);
    EXPECT_EQ(gc->selectHitCount, 0);
    __glImmRasterPos3f(0.5f, 0.5f, 1.0f);
    EXPECT_TRUE(gc->rasterPosValid);
    EXPECT_EQ(__glImmRenderMode(GL_RENDER), 1);
    EXPECT_EQ(std::vector<GLuint>(buffer, buffer + 5),
              (std::vector<GLuint>{1, 0xFFFFFFFFu, 0xFFFFFFFFu, 4, 0xEEEEEEEEu}));
}

TEST_F(GlStateFixture, SelectTrianglesAreCulledLikeFeedbackOnes) {
    CreateContext(SoftwareFormat());
    GLuint buffer[16];
    __glImmSelectBuffer(16, buffer);
    __glImmEnable(GL_CULL_FACE);
    __glImmPolygonMode(GL_FRONT_AND_BACK, GL_POINT); // polygon modes do not matter to selection
    __glImmRenderMode(GL_SELECT);
    __GLGenericVertex a = MakeVertex(gc, 0, 0), b = MakeVertex(gc, 0, 4), c = MakeVertex(gc, 4, 0);
    gc->triangleProc(gc, &a, &b, &c); // clockwise: culled
    EXPECT_EQ(gc->selectHitCount, 0);
    gc->triangleProc(gc, &a, &c, &b);
    EXPECT_EQ(__glImmRenderMode(GL_RENDER), 1);
}

} // namespace
