// The software fallbacks of the hardware path, record level: a batch of hardware-path vertices
// handed to each fallback as a render slot hands it, with the software point, line, triangle and
// clip slots (and the hardware line clipper) replaced by recorders that note what each call was
// given and the state it ran in. A context without a hardware layer has no chip to wait for, so
// its fallbacks switch to software and back; the hardware-layer fixture's context has no display
// driver, so its wait is refused. The pictures of each class on the board are compared with the
// software path's in tests/render/fallback_compare_test.cpp.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "icd/swrast/swrast.h"
#include "tests/icd/support/hw_layer_fixture.h"
#include "tests/icd/swrast/swrast_fixture.h"

namespace {

// What one software procedure was handed: the kind ('p' point, 'l' line, 't' triangle, 'c' clip),
// the vertices by id (each record's s), the provoking vertex's id (-1 for points and lines), the
// clip-code OR (clip only), and the state during the call.
struct Call {
    char kind = 0;
    std::vector<int> ids;
    int provoking = -1;
    GLuint codeOr = 0;
    bool softwareViewport = false;
    bool softwareScale = false;
    GLuint depthMax = 0;
    std::vector<std::vector<GLfloat>> windows; // triangles and points
    const __GLSwColorBuffer* drawRecord = nullptr;
    __GLDepthTestProc depthTest = nullptr;
};

std::vector<Call>& Calls() {
    static std::vector<Call> calls;
    return calls;
}

// What the recording line clipper answers, and whether it moves the ends it is given.
bool& ClipperAnswer() {
    static bool answer = true;
    return answer;
}

int Id(const __GLVertex* v) {
    return int(v->s);
}

Call Noted(__GLContext* gc, char kind) {
    Call c;
    c.kind = kind;
    c.softwareViewport = gc->viewport == &gc->swViewport;
    c.softwareScale = gc->colorScale == &gc->frontBuffer->softwareScale;
    c.depthMax = gc->depthBuffer.activeDepthMax;
    c.drawRecord = gc->drawBufferRecord;
    c.depthTest = gc->depthBuffer.pixelTest;
    return c;
}

void RecordPoint(__GLContext* gc, __GLVertex* v, const GLfloat* window) {
    Call c = Noted(gc, 'p');
    c.ids = {Id(v)};
    c.windows = {{window[0], window[1], window[2], window[3]}};
    Calls().push_back(c);
}

void RecordLine(__GLContext* gc, __GLVertex* a, __GLVertex* b) {
    Call c = Noted(gc, 'l');
    c.ids = {Id(a), Id(b)};
    Calls().push_back(c);
}

void RecordTriangle(__GLContext* gc, __GLVertex* a, __GLVertex* b, __GLVertex* c, const GLfloat* wa,
                    const GLfloat* wb, const GLfloat* wc, __GLVertex* provoking) {
    Call call = Noted(gc, 't');
    call.ids = {Id(a), Id(b), Id(c)};
    call.provoking = Id(provoking);
    for (const GLfloat* w : {wa, wb, wc}) {
        call.windows.push_back({w[0], w[1], w[2], w[3]});
    }
    Calls().push_back(call);
}

void RecordClip(__GLContext* gc, __GLVertex* a, __GLVertex* b, __GLVertex* c, GLuint codeOr,
                __GLVertex* provoking) {
    Call call = Noted(gc, 'c');
    call.ids = {Id(a), Id(b), Id(c)};
    call.provoking = Id(provoking);
    call.codeOr = codeOr;
    Calls().push_back(call);
}

// Moves both ends (as a clipper rewrites what it clips) and answers ClipperAnswer().
GLboolean RecordLineClip(__GLContext* gc, __GLVertex* a, __GLVertex* b, GLuint codeOr) {
    Call call = Noted(gc, 'k');
    call.ids = {Id(a), Id(b)};
    call.codeOr = codeOr;
    Calls().push_back(call);
    a->x = b->x = 0.0f;
    a->clipCode = b->clipCode = 0;
    return ClipperAnswer() ? GL_TRUE : GL_FALSE;
}

std::string Describe(const std::vector<Call>& calls) {
    std::string s;
    for (const Call& c : calls) {
        s += c.kind;
        s += '(';
        for (std::size_t i = 0; i < c.ids.size(); ++i) {
            s += (i != 0 ? "," : "") + std::to_string(c.ids[i]);
        }
        if (c.provoking >= 0) {
            s += ";" + std::to_string(c.provoking);
        }
        s += ')';
    }
    return s;
}

const __GLContextProc kFallbacks[10] = {
    __glHwFallbackPoints,    __glHwFallbackLines,     __glHwFallbackLineStrip,
    __glHwFallbackLineStrip, __glHwFallbackTriangles, __glHwFallbackTriangleStrip,
    __glHwFallbackPolygon,   __glHwFallbackQuads,     __glHwFallbackQuadStrip,
    __glHwFallbackPolygon,
};

class HwFallbacks : public kvxtest::HwLayerFixture {
protected:
    void SetUp() override {
        HwLayerFixture::SetUp();
        Calls().clear();
        ClipperAnswer() = true;
    }

    // A hardware-path context without a hardware layer: nothing to wait for.
    void Build(kvxtest::ContextFormat format = {}) {
        CreateContext(format);
        InstallRecorders();
    }

    void InstallRecorders() {
        gc->fallbackPointProc = RecordPoint;
        gc->fallbackLineProc = RecordLine;
        gc->fallbackSetupProc = RecordTriangle;
        gc->fallbackClipProc = RecordClip;
        gc->lineClipProc = RecordLineClip;
    }

    // A batch of n records for `mode`: record i has id i (in s), clip coordinates (i, 2i, 0, 1)
    // and the clip code codes[i] (0 when not given).
    void Batch(GLenum mode, GLint n, const std::vector<GLuint>& codes = {}) {
        gc->primitiveMode = mode;
        gc->clipCodeOr = 0;
        for (GLint i = 0; i < n; ++i) {
            __GLVertex& v = gc->vertices[i];
            v = {};
            v.x = GLfloat(i);
            v.y = GLfloat(2 * i);
            v.w = 1.0f;
            v.s = GLfloat(i);
            v.r = v.g = v.b = v.a = 100.0f;
            v.clipCode = std::size_t(i) < codes.size() ? codes[std::size_t(i)] : 0;
            gc->clipCodeOr |= v.clipCode;
        }
        gc->renderFirst = gc->vertices;
        gc->renderCount = n;
    }

    void Draw() { kFallbacks[gc->primitiveMode](gc); }
};

// ---- the primitives of each class
// -----------------------------------------------------------------
struct ClassCase {
    GLenum mode;
    GLint count;
    const char* drawn; // from the Part's table of primitives per class
};

TEST_F(HwFallbacks, EachClassDrawsThePrimitivesOfItsBatch) {
    const ClassCase cases[] = {
        {GL_POINTS, 3, "p(0)p(1)p(2)"},
        {GL_POINTS, 0, ""},
        // Five line vertices are two segments; vertex 4 is ignored.
        {GL_LINES, 5, "l(0,1)l(2,3)"},
        {GL_LINES, 1, ""},
        {GL_LINE_STRIP, 4, "l(0,1)l(1,2)l(2,3)"},
        {GL_LINE_STRIP, 1, ""},
        // A loop closes on (a copy of) its first record.
        {GL_LINE_LOOP, 3, "l(0,1)l(1,2)l(2,0)"},
        {GL_LINE_LOOP, 1, ""},
        {GL_TRIANGLES, 7, "t(0,1,2;2)t(3,4,5;5)"},
        {GL_TRIANGLES, 2, ""},
        // Odd strip triangles swap their first two vertices.
        {GL_TRIANGLE_STRIP, 5, "t(0,1,2;2)t(2,1,3;3)t(2,3,4;4)"},
        // A fan's triangles provoke with their last vertex, a polygon's with vertex 0.
        {GL_TRIANGLE_FAN, 5, "t(0,1,2;2)t(0,2,3;3)t(0,3,4;4)"},
        {GL_POLYGON, 5, "t(0,1,2;0)t(0,2,3;0)t(0,3,4;0)"},
        {GL_POLYGON, 2, ""},
        {GL_QUADS, 9, "t(0,1,2;3)t(0,2,3;3)t(4,5,6;7)t(4,6,7;7)"},
        {GL_QUADS, 3, ""},
        // Seven quad-strip vertices are two quads; the seventh is ignored.
        {GL_QUAD_STRIP, 7, "t(0,1,3;3)t(2,0,3;3)t(2,3,5;5)t(4,2,5;5)"},
        {GL_QUAD_STRIP, 3, ""},
    };
    Build();
    for (const ClassCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", " << c.count << " vertices");
        Calls().clear();
        Batch(c.mode, c.count);
        Draw();
        EXPECT_EQ(Describe(Calls()), c.drawn);
    }
}

// The window positions go through the software viewport: x = xScale x/w + xOffset and so on, w'
// = 1 / clip w.
TEST_F(HwFallbacks, TrianglesAndPointsGetWindowPositionsThroughTheSoftwareViewport) {
    Build();
    gc->swViewport.xScale = 10.0f;
    gc->swViewport.xOffset = 20.0f;
    gc->swViewport.yScale = -4.0f;
    gc->swViewport.yOffset = 8.0f;
    gc->swViewport.zScale = 100.0f;
    gc->swViewport.zOffset = 50.0f;
    Batch(GL_TRIANGLES, 3);
    gc->vertices[2].x = 3.0f;
    gc->vertices[2].y = 1.0f;
    gc->vertices[2].z = -0.5f;
    gc->vertices[2].w = 2.0f;
    Draw();
    ASSERT_EQ(Calls().size(), 1u);
    EXPECT_EQ(Calls()[0].windows[1], (std::vector<GLfloat>{30.0f, 0.0f, 50.0f, 1.0f}));
    EXPECT_EQ(Calls()[0].windows[2], (std::vector<GLfloat>{35.0f, 6.0f, 25.0f, 0.5f}));

    Calls().clear();
    Batch(GL_POINTS, 2);
    Draw();
    ASSERT_EQ(Calls().size(), 2u);
    EXPECT_EQ(Calls()[1].windows[0], (std::vector<GLfloat>{30.0f, 0.0f, 50.0f, 1.0f}));
}

// ---- clip codes
// ---------------------------------------------------------------------------------------
TEST_F(HwFallbacks, QuadsDecideEachTriangleOnItsOwnCodes) {
    Build();
    // Vertex 1 lies behind the eye: (0, 1, 2) is clipped, (0, 2, 3) drawn whole.
    Batch(GL_QUADS, 4, {0, __GL_CLIP_NEAR, 0, 0});
    Draw();
    EXPECT_EQ(Describe(Calls()), "c(0,1,2;3)t(0,2,3;3)");
    EXPECT_EQ(Calls()[0].codeOr, __GL_CLIP_NEAR);

    // Every vertex of the first triangle beyond the right plane: dropped; the second mixes
    // codes and is clipped with their OR.
    Calls().clear();
    Batch(GL_TRIANGLES, 6,
          {__GL_CLIP_RIGHT, __GL_CLIP_RIGHT | __GL_CLIP_TOP, __GL_CLIP_RIGHT, 0, __GL_CLIP_LEFT,
           __GL_CLIP_USER0});
    Draw();
    EXPECT_EQ(Describe(Calls()), "c(3,4,5;5)");
    EXPECT_EQ(Calls()[0].codeOr, GLuint(__GL_CLIP_LEFT | __GL_CLIP_USER0));
}

TEST_F(HwFallbacks, PointsWithACodeAreSkipped) {
    Build();
    Batch(GL_POINTS, 4, {0, __GL_CLIP_FAR, 0, __GL_CLIP_USER0 << 3});
    Draw();
    EXPECT_EQ(Describe(Calls()), "p(0)p(2)");
}

// Lines: both ends inside drawn, both outside one plane dropped, else clipped in copies (the
// batch keeps its records for the next segment) and drawn unless the clipper says outside.
TEST_F(HwFallbacks, LinesAreClippedInCopies) {
    Build();
    Batch(GL_LINE_STRIP, 4, {0, __GL_CLIP_LEFT, __GL_CLIP_LEFT, 0});
    Draw();
    // (0,1) clipped, (1,2) dropped, (2,3) clipped.
    EXPECT_EQ(Describe(Calls()), "k(0,1)l(0,1)k(2,3)l(2,3)");
    EXPECT_EQ(gc->vertices[1].x, 1.0f); // the clipper moved its copy, not the record
    EXPECT_EQ(gc->vertices[1].clipCode, GLuint(__GL_CLIP_LEFT));
    EXPECT_EQ(gc->vertices[2].x, 2.0f);

    Calls().clear();
    ClipperAnswer() = false;
    Batch(GL_LINES, 4, {__GL_CLIP_TOP, 0, 0, 0});
    Draw();
    EXPECT_EQ(Describe(Calls()), "k(0,1)l(2,3)");
}

// ---- line loops
// -----------------------------------------------------------------------------------------
TEST_F(HwFallbacks, ALoopClosesOnItsSavedFirstVertexAndClearsIt) {
    Build();
    Batch(GL_LINE_LOOP, 3);
    gc->loopFirstCopy = gc->vertices[0];
    gc->loopFirstCopy.s = 99.0f;
    gc->loopFirst = &gc->loopFirstCopy;
    Draw();
    EXPECT_EQ(Describe(Calls()), "l(0,1)l(1,2)l(2,99)");
    EXPECT_EQ(gc->loopFirst, nullptr);

    // The last batch of a long loop may hold one vertex: it still closes.
    Calls().clear();
    Batch(GL_LINE_LOOP, 1);
    gc->loopFirst = &gc->loopFirstCopy;
    Draw();
    EXPECT_EQ(Describe(Calls()), "l(0,99)");
    EXPECT_EQ(gc->loopFirst, nullptr);
}

// GL_LINES restarts the stipple before every segment; a strip once, at its start; the edges a
// polygon mode hands the GL_LINES slot (with its polygon mode) run on.
TEST_F(HwFallbacks, LineStippleRestartsByMode) {
    Build();
    static std::vector<GLuint> seen;
    seen.clear();
    gc->fallbackLineProc = [](__GLContext* g, __GLVertex*, __GLVertex*) {
        seen.push_back(g->lineStippleBit);
        g->lineStippleBit += 3; // as a drawn segment moves the pattern on
    };
    gc->lineStippleBit = 7;
    Batch(GL_LINES, 4);
    Draw();
    EXPECT_EQ(seen, (std::vector<GLuint>{0, 0}));

    seen.clear();
    gc->lineStippleBit = 7;
    Batch(GL_LINE_STRIP, 3);
    Draw();
    EXPECT_EQ(seen, (std::vector<GLuint>{0, 3}));

    seen.clear();
    gc->lineStippleBit = 7;
    Batch(GL_LINES, 4);
    gc->primitiveMode = GL_POLYGON;
    __glHwFallbackLines(gc);
    EXPECT_EQ(seen, (std::vector<GLuint>{7, 10}));
}

// ---- colours
// --------------------------------------------------------------------------------------------
TEST_F(HwFallbacks, ColoursAreClampedToTheScaleTheFallbackWasEnteredWith) {
    Build();
    static std::vector<std::vector<GLfloat>> colours;
    colours.clear();
    gc->fallbackPointProc = [](__GLContext*, __GLVertex* v, const GLfloat*) {
        colours.push_back({v->r, v->g, v->b, v->a, v->backR, v->backG, v->backB, v->backA});
    };
    Batch(GL_POINTS, 1);
    __GLVertex& v = gc->vertices[0];
    const GLfloat nan = std::numeric_limits<GLfloat>::quiet_NaN();
    v.r = 300.0f;
    v.g = -5.0f;
    v.b = 254.5f;
    v.a = nan;
    v.backR = -0.0f;
    v.backG = 1e30f;
    v.backB = -1e-30f;
    v.backA = 255.0f;
    Draw();
    ASSERT_EQ(colours.size(), 1u);
    // The hardware scale clamps every component at 255.
    EXPECT_EQ(colours[0],
              (std::vector<GLfloat>{255.0f, 0.0f, 254.5f, 0.0f, 0.0f, 255.0f, 0.0f, 255.0f}));
}

// ---- entering and leaving
// -----------------------------------------------------------------------------------
TEST_F(HwFallbacks, TheSoftwareStateHoldsDuringTheBatchAndTheHardwareStateComesBack) {
    Build();
    __GLSwColorBuffer* front = gc->frontBuffer;
    ASSERT_EQ(gc->colorScale, &front->hardwareScale);
    gc->fallback.syncPending = 0;
    Batch(GL_TRIANGLES, 3);
    Draw();
    ASSERT_EQ(Calls().size(), 1u);
    EXPECT_TRUE(Calls()[0].softwareViewport);
    EXPECT_TRUE(Calls()[0].softwareScale);
    EXPECT_EQ(Calls()[0].depthMax, gc->depthBuffer.depthMax);
    EXPECT_EQ(gc->viewport, &gc->hwViewport);
    EXPECT_EQ(gc->colorScale, &front->hardwareScale);
    EXPECT_EQ(gc->depthBuffer.activeDepthMax, gc->depthBuffer.hwDepthMax);
    EXPECT_EQ(gc->fallback.syncPending, 1);
}

TEST_F(HwFallbacks, AContextInSoftwareForGoodNeitherWaitsNorSwitches) {
    kvxtest::ContextFormat format;
    format.hardwarePath = false;
    CreateHwContext(format); // a hardware layer whose wait would be refused
    InstallRecorders();
    ASSERT_NE(gc->fallback.contextMask & __GL_FALLBACK_SOFTWARE, 0u);
    gc->fallback.syncPending = 0;
    TakeWords();
    Batch(GL_QUADS, 4);
    Draw();
    EXPECT_EQ(Describe(Calls()), "t(0,1,2;3)t(0,2,3;3)");
    EXPECT_TRUE(Calls()[0].softwareViewport);
    EXPECT_EQ(gc->viewport, &gc->swViewport);
    EXPECT_EQ(gc->colorScale, &gc->frontBuffer->softwareScale);
    EXPECT_EQ(gc->fallback.syncPending, 0);
    EXPECT_FALSE(Discarding()); // no flush
}

// The wait for the chip refused: nothing of the batch is drawn, and the context leaves as after a
// drawn batch (hardware state, sync-first flag set).
TEST_F(HwFallbacks, ARefusedWaitDrawsNothing) {
    CreateHwContext();
    InstallRecorders();
    ASSERT_EQ(gc->fallback.contextMask, 0u);
    ASSERT_EQ(_KVX_ApiSyncBuffers(&hw->apiContext, 0, 0, 0, 0, 0) != 0, true)
        << "this fixture's display driver is expected to refuse the wait";
    gc->fallback.syncPending = 0;
    for (const GLenum mode : {GLenum(GL_POINTS), GLenum(GL_LINES), GLenum(GL_LINE_LOOP),
                              GLenum(GL_TRIANGLE_STRIP), GLenum(GL_QUAD_STRIP)}) {
        Batch(mode, 6);
        Draw();
    }
    EXPECT_EQ(Describe(Calls()), "");
    EXPECT_EQ(gc->viewport, &gc->hwViewport);
    EXPECT_EQ(gc->colorScale, &gc->frontBuffer->hardwareScale);
    EXPECT_EQ(gc->depthBuffer.activeDepthMax, gc->depthBuffer.hwDepthMax);
    EXPECT_EQ(gc->fallback.syncPending, 1);
}

// GL_FRONT_AND_BACK emulated: each pass draws into the buffer and with the depth function the
// glEnd procedure put in force for it, and the pickers' choice comes back afterwards.
TEST_F(HwFallbacks, BothBufferPassesDrawTheirOwnBuffer) {
    kvxtest::ContextFormat format;
    format.doubleBuffered = true;
    Build(format);
    __glImmDepthFunc(GL_LESS);
    __glImmDrawBuffer(GL_FRONT_AND_BACK);
    InstallRecorders();
    gc->frontAndBackEmulated = GL_TRUE;
    ASSERT_EQ(gc->drawBufferRecord, gc->backBuffer);
    const __GLDepthTestProc less = gc->depthBuffer.pixelTest;

    Batch(GL_TRIANGLES, 3);
    gc->colorBuffer.drawBuffer = GL_BACK_LEFT;
    Draw();
    gc->colorBuffer.drawBuffer = GL_FRONT_LEFT;
    gc->depth.depthFunc = GL_EQUAL;
    Draw();
    ASSERT_EQ(Calls().size(), 2u);
    EXPECT_EQ(Calls()[0].drawRecord, gc->backBuffer);
    EXPECT_EQ(Calls()[0].depthTest, less);
    EXPECT_EQ(Calls()[1].drawRecord, gc->frontBuffer);
    EXPECT_NE(Calls()[1].depthTest, less);
    EXPECT_EQ(gc->drawBufferRecord, gc->backBuffer);
    EXPECT_EQ(gc->depthBuffer.pixelTest, less);
}

// ---- through the software procedures
// ------------------------------------------------------------
class HwFallbackPixels : public kvxtest::SwBufferFixture {};

// A hardware vertex's fog of 125 (of the fog scale 250) reaches the point as a factor of 0.5:
// white fogged halfway to black.
TEST_F(HwFallbackPixels, FogOfHalfTheScaleFogsHalfway) {
    Build({});
    __glImmEnable(GL_FOG);
    const GLfloat black[4] = {0, 0, 0, 1};
    __glImmFogfv(GL_FOG_COLOR, black);
    gc->fogScale = 250.0f;
    __GLVertex& v = gc->vertices[0];
    v = {};
    v.x = 2.5f;
    v.y = 1.5f;
    v.w = 1.0f;
    // A context in software for good: colours in the active scale's units.
    v.r = gc->colorScale->redMax;
    v.g = gc->colorScale->greenMax;
    v.b = gc->colorScale->blueMax;
    v.a = gc->colorScale->alphaMax;
    v.fog = 125.0f;
    gc->swViewport.xScale = 1.0f;
    gc->swViewport.xOffset = 0.0f;
    gc->swViewport.yScale = 1.0f;
    gc->swViewport.yOffset = 0.0f;
    gc->swViewport.zScale = 0.0f;
    gc->swViewport.zOffset = 0.0f;
    gc->viewport = &gc->swViewport;
    gc->primitiveMode = GL_POINTS;
    gc->renderFirst = gc->vertices;
    gc->renderCount = 1;
    __glImmDisable(GL_DITHER);
    __glHwFallbackPoints(gc);
    // 5-6-5: half of 31 is 15.5, of 63 31.5, rounded to nearest: 16, 32, 16.
    const GLuint expected = (16u << 11) | (32u << 5) | 16u;
    EXPECT_EQ(Pixel(&gc->drawBufferRecord->buffer, 2, 1), expected);
    EXPECT_EQ(Pixel(&gc->drawBufferRecord->buffer, 3, 1), 0u);
}

} // namespace
