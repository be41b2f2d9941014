// State validation and the pickers of the generic path: the fixed order of validation observed
// through its results, the per-vertex needs and completion procedures, and what each picker
// installs for the state in force.
#include <gtest/gtest.h>

#include <string>

#include "icd/swrast/swrast.h"
#include "icd/vertex/vertex.h"
#include "tests/icd/support/gl_state_fixture.h"

namespace {

using kvxtest::ContextFormat;
using kvxtest::GlStateFixture;

// Log shared by the recording pickers below. It is a global that outlives each test, so a test
// must clear it immediately before the validation it measures, or names left by an earlier run
// would end up in the comparison.
std::vector<std::string> gCalls;

// The name is a template argument because the picker fields hold plain function pointers, which
// leave no room for captured data. Each instantiation is a separate function that knows its own
// name. It only appends to the log and installs nothing, so a context that uses it keeps whatever
// procedures it had.
template <const char* Name> void Record(__GLContext*) {
    gCalls.push_back(Name);
}
// Same idea for the pick of a colour buffer record, whose signature also takes the record. The
// record is ignored, so the log tells the buffers apart only by the name bound when the pick was
// assigned.
template <const char* Name> void RecordColorPick(__GLContext*, __GLSwColorBuffer*) {
    gCalls.push_back(Name);
}
// These have to be named arrays with static storage, because a string literal cannot be a template
// argument of pointer type.
constexpr char kTexture[] = "texture", kFront[] = "front", kFrontRight[] = "frontRight",
               kBack[] = "back", kBackRight[] = "backRight", kDepth[] = "depth",
               kStencil[] = "stencil", kColorBuffers[] = "colorBuffers",
               kFragmentStore[] = "fragmentStore", kSpan[] = "span", kColor[] = "color",
               kLighting[] = "lighting", kBlend[] = "blend", kFog[] = "fog",
               kClipInterp[] = "clipInterp", kClip[] = "clip", kPoint[] = "point", kLine[] = "line",
               kTriangle[] = "triangle", kBitmap[] = "bitmap", kHwVertex[] = "hwVertex",
               kHwClipInterp[] = "hwClipInterp", kHwProcs[] = "hwProcs", kHwExtra[] = "hwExtra";

TEST_F(GlStateFixture, ValidationRunsThePickersInItsFixedOrder) {
    ContextFormat format;
    // Double buffering together with stereo gives the context the four colour records whose picks
    // are replaced below, and the stencil bits give it a stencil buffer. With a smaller format
    // some of those names would be missing from the log.
    format.doubleBuffered = true;
    format.stereo = true;
    format.stencilBits = 8;
    CreateContext(format);
    gc->pickTextureProcs = Record<kTexture>;
    gc->frontBuffer->pick = RecordColorPick<kFront>;
    gc->frontRightBuffer->pick = RecordColorPick<kFrontRight>;
    gc->backBuffer->pick = RecordColorPick<kBack>;
    gc->backRightBuffer->pick = RecordColorPick<kBackRight>;
    // The depth and stencil picks take their own record types, so the two templates above do not
    // fit. Lambdas without captures still convert to the function pointers these fields hold.
    gc->depthBuffer.pick = [](__GLContext*, __GLSwDepthBuffer*) { gCalls.push_back(kDepth); };
    gc->stencilBuffer.pick = [](__GLContext*, __GLSwStencilBuffer*) { gCalls.push_back(kStencil); };
    gc->pickColorBuffers = Record<kColorBuffers>;
    gc->pickFragmentStore = Record<kFragmentStore>;
    gc->pickSpanProcs = Record<kSpan>;
    gc->pickColorProc = Record<kColor>;
    gc->pickLightingProcs = Record<kLighting>;
    gc->pickBlendProcs = Record<kBlend>;
    gc->pickFogProcs = Record<kFog>;
    gc->pickClipInterp = Record<kClipInterp>;
    gc->pickClipProcs = Record<kClip>;
    gc->pickPointProcs = Record<kPoint>;
    gc->pickLineProcs = Record<kLine>;
    gc->pickTriangleProcs = Record<kTriangle>;
    gc->pickBitmapProc = Record<kBitmap>;
    gc->pickHwVertexProcs = Record<kHwVertex>;
    gc->pickHwClipInterp = Record<kHwClipInterp>;

    gCalls.clear();
    gc->validate(gc);
    // The whole sequence of 22 names is compared, so a picker that is skipped, run twice or moved
    // fails the test just as a wrong order does.
    const std::vector<std::string> withoutHardwarePickers = {
        "texture",  "front",        "frontRight",    "back",        "backRight", "depth",
        "stencil",  "colorBuffers", "fragmentStore", "span",        "color",     "lighting",
        "blend",    "fog",          "clipInterp",    "clip",        "point",     "line",
        "triangle", "bitmap",       "hwVertex",      "hwClipInterp"};
    EXPECT_EQ(gCalls, withoutHardwarePickers);

    // These two hooks were not recorded in the first pass. Once set they have to run after
    // everything else, which makes the second list the first one plus two names at its end, 24 in
    // all.
    gc->pickHwProcs = Record<kHwProcs>;
    gc->pickHwExtra = Record<kHwExtra>;
    gCalls.clear();
    gc->validate(gc);
    std::vector<std::string> withThem = withoutHardwarePickers;
    withThem.push_back("hwProcs");
    withThem.push_back("hwExtra");
    EXPECT_EQ(gCalls, withThem);
}

TEST_F(GlStateFixture, OnlyTheBuffersTheFormatHasArePicked) {
    CreateContext(); // single-buffered, mono, 16-bit depth, no stencil
    gc->frontBuffer->pick = RecordColorPick<kFront>;
    gc->depthBuffer.pick = [](__GLContext*, __GLSwDepthBuffer*) { gCalls.push_back(kDepth); };
    gCalls.clear();
    gc->validate(gc);
    // Validation has to reach both recorded picks exactly once, colour before depth, although the
    // other colour records and the stencil buffer are absent from this format.
    EXPECT_EQ(gCalls, (std::vector<std::string>{"front", "depth"}));
}

// Empty bodies are enough, since the test below compares addresses and never draws a span. The
// masked variant differs in its extra mask parameter, so each matches the field it is assigned to.
void StoreSpanBackLeft(__GLSwColorBuffer*, __GLFragment*, __GLShade*, GLint) {}
void StoreMaskedSpanBackLeft(__GLSwColorBuffer*, __GLFragment*, __GLShade*, GLint, GLuint*) {}

TEST_F(GlStateFixture, SpanStoresFollowTheColourBufferChosenInTheSameValidation) {
    ContextFormat format;
    format.doubleBuffered = true;
    CreateContext(format);
    // The back record's pick (run by the same validation) installs its own stores.
    gc->backBuffer->pick = [](__GLContext*, __GLSwColorBuffer* b) {
        // The stores are written from inside the pick, not before validation, so the span picker
        // can only see them if the buffer picks have already run in the same pass.
        b->spanStore = StoreSpanBackLeft;
        b->maskedSpanStore = StoreMaskedSpanBackLeft;
    };
    gc->colorBuffer.drawBuffer = GL_FRONT_LEFT;
    gc->validate(gc);
    // No fragment test is enabled, so the store is the first stage and index 0 identifies the
    // chosen buffer directly.
    EXPECT_EQ(gc->spanStages[0], gc->frontBuffer->spanStore);
    gc->colorBuffer.drawBuffer = GL_BACK_LEFT;
    gc->validate(gc);
    // The colour-buffer picker runs before the span picker, so one validation is enough.
    EXPECT_EQ(gc->drawBufferRecord, gc->backBuffer);
    // Had the span picker run before the colour buffer picker, this stage would still hold the
    // front buffer's store from the previous validation, and the new draw buffer would take effect
    // one validation late.
    EXPECT_EQ(gc->spanStages[0], StoreSpanBackLeft);
    EXPECT_EQ(gc->maskedSpanStages[0], StoreMaskedSpanBackLeft);
}

// ---- vertex and colour needs --------------------------------------------------------------------
__GLTextureState gTextureState;
// Replaces the context's texture picker, so validation finds a current texture without a complete
// image being loaded. The state it points to is a zero-initialised global, so the pointer stays
// valid across the contexts created in the loop below.
void PickATexture(__GLContext* gc) {
    gc->currentTexture = &gTextureState;
}

// One row of the needs table. The setup changes a freshly created context before it is validated,
// and needs is the exact expected mask, so a surplus bit fails as well as a missing one.
struct NeedsCase {
    const char* what;
    bool texturing;
    std::function<void(__GLContext*)> setup;
    GLuint needs;
};

// Short names keep the expected masks readable as sums. W is part of every row in the table below,
// and the other bits are added by the state that requires them.
constexpr GLuint W = __GL_NEED_WINDOW, T = __GL_NEED_TEXTURE, E = __GL_NEED_EYE,
                 N = __GL_NEED_NORMAL, F = __GL_NEED_FOG_EYE;

// Sets both halves of coordinate generation, since a mode counts only while its coordinate is
// enabled. The index runs from 0 to 3 for S, T, R and Q.
void Gen(__GLContext* gc, int coord, GLenum mode) {
    gc->enables.texGen[coord] = GL_TRUE;
    gc->texGen[coord].mode = mode;
}

// The rows add up by simple rules: an eye-linear coordinate adds E, a sphere map adds E and N, and
// object-linear adds nothing because it works from the object coordinates. Q with a sphere map
// while texturing therefore gives W, T, E and N. Lighting also needs E and N, clip planes need E,
// and fog has its own bit F instead of E.
const NeedsCase kNeeds[] = {
    {"nothing", false, [](__GLContext*) {}, W},
    {"texturing", true, [](__GLContext*) {}, W | T},
    {"S and T eye-linear", true,
     [](__GLContext* gc) {
         // Two coordinates with the same need set the same bit, so the mask equals that of a
         // single eye-linear coordinate.
         Gen(gc, 0, GL_EYE_LINEAR);
         Gen(gc, 1, GL_EYE_LINEAR);
     },
     W | T | E},
    {"S sphere map", true, [](__GLContext* gc) { Gen(gc, 0, GL_SPHERE_MAP); }, W | T | E | N},
    {"S object-linear", true, [](__GLContext* gc) { Gen(gc, 0, GL_OBJECT_LINEAR); }, W | T},
    // Every generated coordinate reads what its mode needs, R and Q too.
    {"R eye-linear", true, [](__GLContext* gc) { Gen(gc, 2, GL_EYE_LINEAR); }, W | T | E},
    {"Q sphere map", true, [](__GLContext* gc) { Gen(gc, 3, GL_SPHERE_MAP); }, W | T | E | N},
    // Also without texturing: feedback reports generated coordinates.
    {"T sphere map, no texturing", false, [](__GLContext* gc) { Gen(gc, 1, GL_SPHERE_MAP); },
     W | E | N},
    {"S eye-linear, no texturing", false, [](__GLContext* gc) { Gen(gc, 0, GL_EYE_LINEAR); },
     W | E},
    {"generation mode set but not enabled", true,
     [](__GLContext* gc) { gc->texGen[0].mode = GL_SPHERE_MAP; }, W | T},
    {"lighting", false, [](__GLContext* gc) { gc->enables.lighting = GL_TRUE; }, W | E | N},
    {"fog", false, [](__GLContext* gc) { gc->enables.fog = GL_TRUE; }, W | F},
    {"a user clip plane", false, [](__GLContext* gc) { gc->enables.clipPlaneMask = 0x4; }, W | E},
    {"scissor planes", false,
     [](__GLContext* gc) { gc->enables.clipPlaneMask = __GL_SCISSOR_CLIP_PLANES; }, W | E},
};

TEST_F(GlStateFixture, VertexNeedsAndCompletionProcedures) {
    for (const NeedsCase& c : kNeeds) {
        SCOPED_TRACE(c.what);
        // A new context for each row keeps the enables of one row from adding needs to the next,
        // as the setups only switch things on and never off.
        CreateContext();
        if (c.texturing) {
            gc->pickTextureProcs = PickATexture;
        }
        c.setup(gc);
        gc->validate(gc);
        // Validation derives this flag from the texture picker's result. Rows with texturing false
        // leave the default picker in place, which finds no current texture.
        EXPECT_EQ(gc->texturingActive, c.texturing);
        EXPECT_EQ(gc->vertexNeeds, c.needs) << std::hex << gc->vertexNeeds;
        // The test is for equality, not for the presence of the window bit. With W alone one
        // procedure serves vertices of two, three and four coordinates. One further bit, such as F
        // for fog, is enough to bring in the three procedures specific to the coordinate count.
        const bool windowOnly = c.needs == W;
        EXPECT_EQ(gc->complete2Proc, windowOnly ? __glCompleteVertexWindow : __glCompleteVertex2);
        EXPECT_EQ(gc->complete3Proc, windowOnly ? __glCompleteVertexWindow : __glCompleteVertex3);
        EXPECT_EQ(gc->complete4Proc, windowOnly ? __glCompleteVertexWindow : __glCompleteVertex4);
    }
}

TEST_F(GlStateFixture, ColourIndexContextsDoNotTexture) {
    ContextFormat format;
    format.rgba = false;
    format.colorBits = 8;
    CreateContext(format);
    // The picker does supply a texture here, so the false flag and the bare W below come from the
    // colour index mode and not from a lack of texture.
    gc->pickTextureProcs = PickATexture;
    gc->validate(gc);
    EXPECT_EQ(gc->texturingActive, GL_FALSE);
    EXPECT_EQ(gc->vertexNeeds, W);
}

TEST_F(GlStateFixture, ColorNeedsFollowTheShadeModelAndTwoSidedLighting) {
    CreateContext();
    // One context serves these rows, which is sound because each row assigns all three inputs
    // before validating, so nothing carries over.
    struct Case {
        GLenum shade;
        bool lighting, twoSide;
        GLuint colorNeeds;
    };
    // The back bit requires lighting and two-sided mode together: two-sided alone leaves only the
    // front bit. In the flat row the mask is 0 even though both are on, so the window bit
    // disappears as well.
    const Case cases[] = {
        {GL_SMOOTH, false, false, W | __GL_NEED_FRONT},
        {GL_SMOOTH, false, true, W | __GL_NEED_FRONT},
        {GL_SMOOTH, true, false, W | E | N | __GL_NEED_FRONT},
        {GL_SMOOTH, true, true, W | E | N | __GL_NEED_FRONT | __GL_NEED_BACK},
        {GL_FLAT, true, true, 0},
    };
    for (const Case& c : cases) {
        gc->lighting.shadeModel = c.shade;
        gc->enables.lighting = c.lighting;
        gc->lighting.twoSide = c.twoSide;
        gc->validate(gc);
        EXPECT_EQ(gc->colorNeeds, c.colorNeeds)
            << std::hex << c.shade << " lighting " << c.lighting << " two-sided " << c.twoSide;
    }
}

// ---- span picker --------------------------------------------------------------------------------
struct SpanCase {
    const char* what;
    ContextFormat format;
    std::function<void(__GLContext*)> setup;
    // Expected entry point in spanProc, kept apart from the stages because clipping, with or
    // without stippling, comes before the stage list.
    __GLSpanProc first;
    // Expected contents of spanStages in execution order, without the null that ends the list.
    std::vector<__GLSpanProc> stages;
};

// Copies the stages up to the first null, so that lists of different lengths can be compared as
// vectors. Entries after the null are not looked at.
std::vector<__GLSpanProc> StagesOf(const __GLContext* gc) {
    std::vector<__GLSpanProc> stages;
    for (__GLSpanProc stage : gc->spanStages) {
        if (stage == nullptr) {
            break;
        }
        stages.push_back(stage);
    }
    return stages;
}

ContextFormat WithStencil() {
    ContextFormat f;
    f.stencilBits = 8;
    return f;
}
// Used to enable the depth and stencil tests on a context that has neither buffer.
ContextFormat WithoutDepth() {
    ContextFormat f;
    f.depthBits = 0;
    return f;
}
ContextFormat ColorIndex() {
    ContextFormat f;
    f.rgba = false;
    f.colorBits = 8;
    return f;
}

// A list starts with the tests that apply and ends with the store for the draw buffer. NONE and
// AUX1 are the exceptions: no store applies, so their lists are empty.
const SpanCase kSpanCases[] = {
    {"plain", {}, [](__GLContext*) {}, __glSwClipSpan, {__glSwStoreSpanRGBASmooth}},
    {"stippled",
     {},
     [](__GLContext* gc) { gc->enables.polygonStipple = GL_TRUE; },
     __glSwClipStippledSpan,
     {__glSwStoreSpanRGBASmooth}},
    {"alpha GREATER",
     {},
     [](__GLContext* gc) {
         // Enabling the test is not enough to get a stage: the function must also be one that can
         // reject something. The ALWAYS row below enables the test, keeps the initial function and
         // gets only the store.
         gc->enables.alphaTest = GL_TRUE;
         gc->colorBuffer.alphaFunc = GL_GREATER;
     },
     __glSwClipSpan,
     {__glSwAlphaTestSpan, __glSwStoreSpanRGBASmooth}},
    {"alpha ALWAYS",
     {},
     [](__GLContext* gc) { gc->enables.alphaTest = GL_TRUE; },
     __glSwClipSpan,
     {__glSwStoreSpanRGBASmooth}},
    {"alpha in colour index",
     ColorIndex(),
     [](__GLContext* gc) {
         // The function could reject fragments, yet no alpha stage appears, because a colour index
         // carries no alpha value to test.
         gc->enables.alphaTest = GL_TRUE;
         gc->colorBuffer.alphaFunc = GL_LESS;
     },
     __glSwClipSpan,
     {__glSwStoreSpanIndexSmooth}},
    // With texturing, alpha is tested on the textured colour, first, by the textured stage.
    {"alpha with texturing",
     {},
     [](__GLContext* gc) {
         gc->enables.alphaTest = GL_TRUE;
         gc->colorBuffer.alphaFunc = GL_LESS;
         // This derived flag is set by hand because the test calls the pickers directly. A full
         // validation would recompute it and, with no current texture, clear it again.
         gc->texturingActive = GL_TRUE;
     },
     __glSwClipSpan,
     {__glSwTextureAlphaTestSpan, __glSwStoreSpanRGBASmooth}},
    {"stencil and depth",
     WithStencil(),
     [](__GLContext* gc) {
         // The enables are set in a different order from the stages expected below, which follow
         // the GL fragment pipeline: alpha, then stencil, then depth. Stencil has to precede depth
         // because its update depends on whether the depth test passes. The 16-bit depth stage
         // matches the default depth size of the format.
         gc->enables.stencilTest = GL_TRUE;
         gc->enables.depthTest = GL_TRUE;
         gc->enables.alphaTest = GL_TRUE;
         gc->colorBuffer.alphaFunc = GL_EQUAL;
     },
     __glSwClipSpan,
     {__glSwAlphaTestSpan, __glSwStencilTestSpan, __glSwDepthTestSpan16,
      __glSwStoreSpanRGBASmooth}},
    {"tests enabled without buffers",
     WithoutDepth(),
     [](__GLContext* gc) {
         // In GL a test whose buffer does not exist behaves as if it always passed, so both
         // enables vanish from the list and only the store remains.
         gc->enables.stencilTest = GL_TRUE;
         gc->enables.depthTest = GL_TRUE;
     },
     __glSwClipSpan,
     {__glSwStoreSpanRGBASmooth}},
    {"draw FRONT",
     {},
     [](__GLContext* gc) { gc->colorBuffer.drawBuffer = GL_FRONT; },
     __glSwClipSpan,
     {__glSwStoreSpanFront}},
    {"draw BACK",
     {},
     [](__GLContext* gc) { gc->colorBuffer.drawBuffer = GL_BACK; },
     __glSwClipSpan,
     {__glSwStoreSpanBack}},
    {"draw LEFT",
     {},
     [](__GLContext* gc) { gc->colorBuffer.drawBuffer = GL_LEFT; },
     __glSwClipSpan,
     {__glSwStoreSpanLeft}},
    {"draw RIGHT",
     {},
     [](__GLContext* gc) { gc->colorBuffer.drawBuffer = GL_RIGHT; },
     __glSwClipSpan,
     {__glSwStoreSpanRight}},
    {"draw FRONT_AND_BACK",
     {},
     [](__GLContext* gc) { gc->colorBuffer.drawBuffer = GL_FRONT_AND_BACK; },
     __glSwClipSpan,
     {__glSwStoreSpanFrontAndBack}},
    {"draw NONE",
     {},
     [](__GLContext* gc) { gc->colorBuffer.drawBuffer = GL_NONE; },
     __glSwClipSpan,
     {}},
    {"draw AUX1",
     {},
     [](__GLContext* gc) { gc->colorBuffer.drawBuffer = GL_AUX1; },
     __glSwClipSpan,
     {}},
};

TEST_F(GlStateFixture, SpanPickerBuildsTheStagesThatApply) {
    for (const SpanCase& c : kSpanCases) {
        SCOPED_TRACE(c.what);
        CreateContext(c.format);
        c.setup(gc);
        // Must come before the span picker, which takes the single-buffer store from the record
        // chosen here. Calling the two directly leaves fields set by hand in the setups
        // undisturbed.
        __glPickColorBuffers(gc);
        __glPickSpanProcs(gc);
        EXPECT_EQ(gc->spanProc, c.first);
        EXPECT_EQ(StagesOf(gc), c.stages);
        // The masked list holds the masked twin of each plain stage.
        for (size_t i = 0; i < c.stages.size(); ++i) {
            // Only the presence of a masked stage is checked, not which one it is.
            EXPECT_NE(gc->maskedSpanStages[i], nullptr) << i;
        }
        // Both lists must end at the same index, or a span that switches to the masked list would
        // run too few or too many stages. For an empty list this means entry 0 is null.
        EXPECT_EQ(gc->maskedSpanStages[c.stages.size()], nullptr);
    }
}

TEST_F(GlStateFixture, AlphaNeverDrawsNoSpan) {
    CreateContext();
    gc->enables.alphaTest = GL_TRUE;
    gc->colorBuffer.alphaFunc = GL_NEVER;
    __glPickSpanProcs(gc);
    // With NEVER no fragment can survive, so even clipping is replaced by a no-op. The parentheses
    // keep the commas of the template arguments from splitting the macro's arguments.
    EXPECT_EQ(gc->spanProc, (__glNop<__GLSwColorBuffer*, __GLFragment*, __GLShade*, GLint>));
    // The masked list is replaced too, at its first stage. Its no-op has the extra mask parameter
    // and is therefore a different instantiation from the one above.
    EXPECT_EQ(gc->maskedSpanStages[0],
              (__glNop<__GLSwColorBuffer*, __GLFragment*, __GLShade*, GLint, GLuint*>));
}

// ---- point, line and triangle pickers -----------------------------------------------------------
TEST_F(GlStateFixture, PointPicker) {
    CreateContext();
    struct Case {
        const char* what;
        std::function<void(__GLContext*)> setup;
        __GLPointProc point;
        // In the other rows this is the software procedure used for hardware vertices, which the
        // picker has to install alongside pointProc.
        __GLHwPointProc fallback; // nullptr: unchanged (feedback and selection)
        __GLVertexProc vertex2, vertex3, vertex4;
    };
    // The plain vertex procedures require size 1 with lighting, fog and texturing all off.
    // Lighting alone still has shortcuts for two and three coordinates, but four coordinates fall
    // back to the general procedure. Fog, texturing, smoothing or a larger size selects the
    // general set.
    const Case cases[] = {
        {"feedback", [](__GLContext* gc) { gc->renderMode = GL_FEEDBACK; }, __glFeedbackPoint,
         nullptr, __glPointVertex2, __glPointVertex3, __glPointVertex4},
        {"select", [](__GLContext* gc) { gc->renderMode = GL_SELECT; }, __glSelectPoint, nullptr,
         __glPointVertex2, __glPointVertex3, __glPointVertex4},
        {"smooth", [](__GLContext* gc) { gc->enables.pointSmooth = GL_TRUE; },
         __glSwRenderAntialiasedPointRGBA, __glSwRenderAntialiasedPointHw, __glPointVertex2,
         __glPointVertex3, __glPointVertex4},
        {"size 1 plain", [](__GLContext*) {}, __glSwRenderPoint, __glSwRenderPointHw,
         __glPointVertex2Plain, __glPointVertex3Plain, __glPointVertex4Plain},
        {"size 1 lit", [](__GLContext* gc) { gc->enables.lighting = GL_TRUE; }, __glSwRenderPoint,
         __glSwRenderPointHw, __glPointVertex2Lit, __glPointVertex3Lit, __glPointVertex4},
        {"size 1 fogged", [](__GLContext* gc) { gc->enables.fog = GL_TRUE; }, __glSwRenderPoint,
         __glSwRenderPointHw, __glPointVertex2, __glPointVertex3, __glPointVertex4},
        {"size 1 textured", [](__GLContext* gc) { gc->texturingActive = GL_TRUE; },
         __glSwRenderPoint, __glSwRenderPointHw, __glPointVertex2, __glPointVertex3,
         __glPointVertex4},
        {"size 3", [](__GLContext* gc) { gc->point.pointSizeInt = 3; }, __glSwRenderWidePoint,
         __glSwRenderWidePointHw, __glPointVertex2, __glPointVertex3, __glPointVertex4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // One context serves all rows, so its fields are saved here and copied back at the end of
        // the loop to undo the setup. The copy is shallow: what the context points to is shared,
        // so a setup may only change fields of the context itself.
        const __GLContext saved = *gc;
        c.setup(gc);
        // A recognisable value placed before the picker runs. If it is still there afterwards, the
        // picker did not write the field, which is what the feedback and selection rows expect.
        __GLHwPointProc sentinel = [](__GLContext*, __GLVertex*, const GLfloat*) {};
        gc->fallbackPointProc = sentinel;
        __glPickPointProcs(gc);
        EXPECT_EQ(gc->pointProc, c.point);
        EXPECT_EQ(gc->fallbackPointProc, c.fallback != nullptr ? c.fallback : sentinel);
        EXPECT_EQ(gc->pointVertex2Proc, c.vertex2);
        EXPECT_EQ(gc->pointVertex3Proc, c.vertex3);
        EXPECT_EQ(gc->pointVertex4Proc, c.vertex4);
        *gc = saved;
    }
}

TEST_F(GlStateFixture, ColourIndexSmoothPoints) {
    CreateContext(ColorIndex());
    gc->enables.pointSmooth = GL_TRUE;
    __glPickPointProcs(gc);
    // The same enable picks the RGBA version in the table above; here the colour mode of the
    // context selects the index version.
    EXPECT_EQ(gc->pointProc, __glSwRenderAntialiasedPointIndex);
}

TEST_F(GlStateFixture, LinePicker) {
    CreateContext();
    __glPickLineProcs(gc);
    EXPECT_EQ(gc->lineProc, __glSwRenderLine);
    EXPECT_EQ(gc->fallbackLineProc, __glSwRenderLineHw);
    // State builds up from here on: smoothing stays enabled for the rest of the test, so the later
    // steps run with it on.
    gc->enables.lineSmooth = GL_TRUE;
    __glPickLineProcs(gc);
    EXPECT_EQ(gc->lineProc, __glSwRenderAntialiasedLine);
    EXPECT_EQ(gc->fallbackLineProc, __glSwRenderAntialiasedLineHw);
    gc->renderMode = GL_FEEDBACK;
    __glPickLineProcs(gc);
    EXPECT_EQ(gc->lineProc, __glFeedbackLine);
    // Unchanged from the previous pick: feedback replaces only the line procedure and leaves the
    // fallback installed for render mode.
    EXPECT_EQ(gc->fallbackLineProc, __glSwRenderAntialiasedLineHw);
    gc->renderMode = GL_SELECT;
    __glPickLineProcs(gc);
    EXPECT_EQ(gc->lineProc, __glSelectLine);
}

TEST_F(GlStateFixture, TriangleFillPair) {
    // The two fill procedures form a pair, one for hardware vertices and one for software
    // vertices, and the picker must choose both by the same conditions.
    struct Case {
        const char* what;
        ContextFormat format;
        std::function<void(__GLContext*)> setup;
        __GLHwFillProc fallbackFill;
        __GLFillProc fill;
    };
    // The shade model is set explicitly in the rows where it decides between the fast fills, so
    // these do not lean on the context's initial value.
    auto smooth = [](__GLContext* gc) { gc->lighting.shadeModel = GL_SMOOTH; };
    auto flat = [](__GLContext* gc) { gc->lighting.shadeModel = GL_FLAT; };
    // The fast fills are for plain RGBA triangles. Smoothing has its own pair, while colour index,
    // blending and texturing force the general pair. Among the plain cases, flat without depth,
    // smooth without depth and smooth with depth each have a fast pair.
    const Case cases[] = {
        {"polygon smooth",
         {},
         [](__GLContext* gc) { gc->enables.polygonSmooth = GL_TRUE; },
         __glSwFillAntialiasedTriangleHw,
         __glSwFillAntialiasedTriangle},
        {"colour index", ColorIndex(), smooth, __glSwFillTriangleHw, __glSwFillTriangle},
        {"blend",
         {},
         [](__GLContext* gc) { gc->enables.blend = GL_TRUE; },
         __glSwFillTriangleHw,
         __glSwFillTriangle},
        {"textured",
         {},
         [](__GLContext* gc) { gc->texturingActive = GL_TRUE; },
         __glSwFillTriangleHw,
         __glSwFillTriangle},
        {"flat, no depth", {}, flat, __glSwFillTriangleFlatFastHw, __glSwFillTriangleFlatFast},
        {"smooth, no depth",
         {},
         smooth,
         __glSwFillTriangleSmoothFastHw,
         __glSwFillTriangleSmoothFast},
        {"flat, depth",
         {},
         [](__GLContext* gc) {
             // Flat shading with depth has no fast fill of its own and gets the general one,
             // unlike the smooth row that follows.
             gc->lighting.shadeModel = GL_FLAT;
             gc->enables.depthTest = GL_TRUE;
         },
         __glSwFillTriangleHw,
         __glSwFillTriangle},
        {"smooth, depth",
         {},
         [](__GLContext* gc) {
             gc->lighting.shadeModel = GL_SMOOTH;
             gc->enables.depthTest = GL_TRUE;
         },
         __glSwFillTriangleSmoothDepthFastHw,
         __glSwFillTriangleSmoothDepthFast},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CreateContext(c.format);
        c.setup(gc);
        __glPickTriangleProcs(gc);
        EXPECT_EQ(gc->fallbackFillProc, c.fallbackFill);
        EXPECT_EQ(gc->frontFillProc, c.fill);
        // Both faces get the same fill because the polygon modes keep their initial value of
        // GL_FILL; the next test varies them.
        EXPECT_EQ(gc->backFillProc, c.fill);
        // Setup and clipping for hardware vertices do not depend on the case, so the expected
        // values are constants.
        EXPECT_EQ(gc->fallbackSetupProc, __glSwSetupTriangleHw);
        EXPECT_EQ(gc->fallbackClipProc, __glSwClipPolygonHw);
    }
}

TEST_F(GlStateFixture, TrianglePolygonModes) {
    CreateContext();
    gc->lighting.shadeModel = GL_SMOOTH;
    struct Case {
        GLenum front, back;
        __GLTriangleProc triangle;
        bool frontFill, backFill;
    };
    // If either face is not filled, the triangle goes through the polygon mode procedure, and a
    // face without GL_FILL must have a null fill. Filled front with lined back, for example, keeps
    // the front fill and clears the back one. The third row reverses this, so a picker that only
    // set fills and never cleared them would fail.
    const Case cases[] = {
        {GL_FILL, GL_FILL, __glRenderTriangleSmooth, true, true},
        {GL_FILL, GL_LINE, __glRenderTrianglePolygonMode, true, false},
        {GL_POINT, GL_FILL, __glRenderTrianglePolygonMode, false, true},
        {GL_LINE, GL_LINE, __glRenderTrianglePolygonMode, false, false},
        {GL_POINT, GL_POINT, __glRenderTrianglePolygonMode, false, false},
    };
    for (const Case& c : cases) {
        gc->polygon.polygonFrontMode = c.front;
        gc->polygon.polygonBackMode = c.back;
        __glPickTriangleProcs(gc);
        EXPECT_EQ(gc->triangleProc, c.triangle) << std::hex << c.front << " " << c.back;
        EXPECT_EQ(gc->frontFillProc != nullptr, c.frontFill);
        EXPECT_EQ(gc->backFillProc != nullptr, c.backFill);
    }
    // Shading only decides the triangle procedure when both faces are filled, so the modes are put
    // back to GL_FILL before flat shading is checked.
    gc->lighting.shadeModel = GL_FLAT;
    gc->polygon.polygonFrontMode = gc->polygon.polygonBackMode = GL_FILL;
    __glPickTriangleProcs(gc);
    EXPECT_EQ(gc->triangleProc, __glRenderTriangleFlat);
    // Feedback and selection change nothing but the triangle procedure.
    gc->renderMode = GL_SELECT;
    // With both faces filled, a pick in render mode would install a fill here. The null surviving
    // the next pick shows that selection returns before the fills are touched.
    gc->frontFillProc = nullptr;
    __glPickTriangleProcs(gc);
    EXPECT_EQ(gc->triangleProc, __glSelectTriangle);
    EXPECT_EQ(gc->frontFillProc, nullptr);
    gc->renderMode = GL_FEEDBACK;
    __glPickTriangleProcs(gc);
    EXPECT_EQ(gc->triangleProc, __glFeedbackTriangle);
}

TEST_F(GlStateFixture, FragmentPredicates) {
    CreateContext();
    EXPECT_TRUE(__glFragmentOpsTrivial(gc));
    EXPECT_FALSE(__glFragmentNeedsAlpha(gc));
    gc->enables.blend = GL_TRUE; // GL_ONE, GL_ZERO: no alpha read
    // Enabling blending is enough to make the operations non-trivial, even with factors ONE and
    // ZERO, which leave the source colour unchanged. The alpha question, in contrast, depends on
    // the factors.
    EXPECT_FALSE(__glFragmentOpsTrivial(gc));
    EXPECT_FALSE(__glFragmentNeedsAlpha(gc));
    for (GLenum src : {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA_SATURATE}) {
        gc->colorBuffer.blendSrc = src;
        EXPECT_TRUE(__glFragmentNeedsAlpha(gc)) << std::hex << src;
    }
    // Resets the source factor to one that reads no alpha, so the next checks depend on the
    // destination factor alone.
    gc->colorBuffer.blendSrc = GL_ONE;
    gc->colorBuffer.blendDst = GL_SRC_ALPHA_SATURATE; // not a destination factor that reads alpha
    EXPECT_FALSE(__glFragmentNeedsAlpha(gc));
    gc->colorBuffer.blendDst = GL_ONE_MINUS_SRC_ALPHA;
    EXPECT_TRUE(__glFragmentNeedsAlpha(gc));
    // The destination factor still names alpha, but with blending off it no longer counts. The
    // result below comes from the alpha test alone.
    gc->enables.blend = GL_FALSE;
    gc->enables.alphaTest = GL_TRUE;
    // The alpha function still has its initial value, ALWAYS. The predicate looks at the enable
    // and not at the function, whereas the span picker drops the stage for ALWAYS.
    EXPECT_TRUE(__glFragmentNeedsAlpha(gc));
    CreateContext(ColorIndex());
    gc->enables.alphaTest = GL_TRUE;
    // Colour index fragments have no alpha, so the alpha test does not create a need for it.
    EXPECT_FALSE(__glFragmentNeedsAlpha(gc));
}

// ---- texturing ----------------------------------------------------------------------------------
TEST_F(GlStateFixture, TextureCoordinateProcedure) {
    CreateContext();
    struct Case {
        bool s, t, r, q;
        GLenum modeS, modeT;
        __GLTexCoordProc proc;
    };
    // A combined ST procedure is used only when S and T are both enabled with the same mode and R
    // and Q are off. Differing modes, S alone, or R or Q enabled lead to the general procedure.
    // With nothing enabled only the texture matrix is applied, whatever the modes say.
    const Case cases[] = {
        {false, false, false, false, GL_EYE_LINEAR, GL_EYE_LINEAR, __glSwTexMatrixOnly},
        {true, true, false, false, GL_EYE_LINEAR, GL_EYE_LINEAR, __glSwTexGenEyeLinearST},
        {true, true, false, false, GL_OBJECT_LINEAR, GL_OBJECT_LINEAR, __glSwTexGenObjectLinearST},
        {true, true, false, false, GL_SPHERE_MAP, GL_SPHERE_MAP, __glSwTexGenSphereMapST},
        {true, true, false, false, GL_SPHERE_MAP, GL_EYE_LINEAR, __glSwTexGen},
        {true, true, true, false, GL_EYE_LINEAR, GL_EYE_LINEAR, __glSwTexGen},
        {true, false, false, false, GL_EYE_LINEAR, GL_EYE_LINEAR, __glSwTexGen},
        {false, false, false, true, GL_EYE_LINEAR, GL_EYE_LINEAR, __glSwTexGen},
    };
    for (const Case& c : cases) {
        // The context is reused, so all four enables are written each time; an R or Q left on from
        // an earlier row would force the general procedure.
        gc->enables.texGen[0] = c.s;
        gc->enables.texGen[1] = c.t;
        gc->enables.texGen[2] = c.r;
        gc->enables.texGen[3] = c.q;
        gc->texGen[0].mode = c.modeS;
        gc->texGen[1].mode = c.modeT;
        __glPickTextureProcs(gc);
        EXPECT_EQ(gc->texCoordProc, c.proc) << c.s << c.t << c.r << c.q;
    }
    // No texture level can be complete yet: no current texture, no sampling procedure.
    gc->enables.texture2D = GL_TRUE;
    __glPickTextureProcs(gc);
    EXPECT_EQ(gc->currentTexture, nullptr);
    EXPECT_EQ(gc->textureProc, nullptr);
}

TEST_F(GlStateFixture, TextureSamplersByFilters) {
    CreateContext();
    // Equal filters make the choice between minification and magnification irrelevant, so one
    // sampler with a constant level of detail is enough. Different filters without mipmaps need
    // the choice, and a mipmapped minification needs the level as well.
    struct Case {
        GLenum mag, min;
        __GLTextureProc sample;
        bool constantLod;
        GLfloat switchOver; // -1: not touched
    };
    // The switch-over is 2 (c = 0.5, squared) for a linear magnification with a nearest
    // mipmapped minification, 1 (c = 0) otherwise, and only set when it can matter.
    const Case cases[] = {
        {GL_LINEAR, GL_LINEAR, __glSwTextureSampleMagOnly, true, -1.0f},
        {GL_NEAREST, GL_NEAREST, __glSwTextureSampleMagOnly, true, -1.0f},
        {GL_LINEAR, GL_NEAREST, __glSwTextureSampleMinMag, false, 1.0f},
        {GL_LINEAR, GL_NEAREST_MIPMAP_LINEAR, __glSwTextureSampleMipmap, false, 2.0f},
        {GL_LINEAR, GL_NEAREST_MIPMAP_NEAREST, __glSwTextureSampleMipmap, false, 2.0f},
        {GL_LINEAR, GL_LINEAR_MIPMAP_NEAREST, __glSwTextureSampleMipmap, false, 1.0f},
        {GL_NEAREST, GL_NEAREST_MIPMAP_LINEAR, __glSwTextureSampleMipmap, false, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.mag << " " << c.min);
        __GLTextureState tex{};
        tex.magFilter = c.mag;
        tex.minFilter = c.min;
        // A marker the picker would not produce, since its switch-over values are positive. It
        // shows whether the field was written at all.
        tex.switchOver = -1.0f;
        tex.dimensions = 2;
        __glPickTextureSamplers(gc, &tex);
        EXPECT_EQ(tex.sampleProc, c.sample);
        // The picker stores the sampler in the texture and in the context, and the two must agree.
        EXPECT_EQ(gc->textureProc, c.sample);
        EXPECT_EQ(gc->texLodLineProc, c.constantLod ? __glSwTexLodConstantLine : __glSwTexLodLine);
        EXPECT_EQ(gc->texLodPolygonProc,
                  c.constantLod ? __glSwTexLodConstantPolygon : __glSwTexLodPolygon);
        // A level of detail c stands for a scale of 2^c, whose square is 2^(2c). For c = 0.5 that
        // is 2^1 = 2, and for c = 0 it is 2^0 = 1. These values are exact in floating point, so
        // comparing for equality is sound.
        EXPECT_EQ(tex.switchOver, c.switchOver);
        EXPECT_EQ(tex.magFilterProc,
                  c.mag == GL_NEAREST ? __glSwTexFilterNearest : __glSwTexFilterLinear);
        EXPECT_EQ(tex.nearestTexelProc, __glSwSampleNearest2D);
        EXPECT_EQ(tex.linearTexelProc, __glSwSampleLinear2D);
    }
    // A second texture covers what the table does not: one-dimensional texel procedures and the
    // minification filter that blends between two mipmap levels.
    __GLTextureState tex{};
    tex.dimensions = 1;
    tex.magFilter = GL_LINEAR;
    tex.minFilter = GL_LINEAR_MIPMAP_LINEAR;
    __glPickTextureSamplers(gc, &tex);
    EXPECT_EQ(tex.minFilterProc, __glSwTexFilterLinearMipmapLinear);
    EXPECT_EQ(tex.nearestTexelProc, __glSwSampleNearest1D);
    EXPECT_EQ(tex.linearTexelProc, __glSwSampleLinear1D);
}

TEST_F(GlStateFixture, TextureEnvironmentByModeAndBaseFormat) {
    CreateContext();
    struct Case {
        GLenum mode, format;
        __GLTexEnvProc env;
    };
    // For a mode that has no effect on a format the expected value is a no-op and not null.
    const __GLTexEnvProc none = __glNop<__GLContext*, GLfloat*, const GLfloat*>;
    // GL defines DECAL only for RGB and RGBA, so the other four formats listed with it get the
    // no-op. The remaining modes have a separate procedure for each format shown.
    const Case cases[] = {
        {GL_MODULATE, GL_RGBA, __glSwTexEnvModulateRGBA},
        {GL_MODULATE, GL_LUMINANCE_ALPHA, __glSwTexEnvModulateLuminanceAlpha},
        {GL_BLEND, GL_LUMINANCE_ALPHA, __glSwTexEnvBlendLuminanceAlpha},
        {GL_BLEND, GL_INTENSITY, __glSwTexEnvBlendIntensity},
        {GL_REPLACE, GL_ALPHA, __glSwTexEnvReplaceAlpha},
        {GL_REPLACE, GL_RGB, __glSwTexEnvReplaceRGB},
        {GL_DECAL, GL_RGB, __glSwTexEnvDecalRGB},
        {GL_DECAL, GL_RGBA, __glSwTexEnvDecalRGBA},
        {GL_DECAL, GL_ALPHA, none},
        {GL_DECAL, GL_LUMINANCE, none},
        {GL_DECAL, GL_LUMINANCE_ALPHA, none},
        {GL_DECAL, GL_INTENSITY, none},
    };
    for (const Case& c : cases) {
        __GLTextureState tex{};
        tex.magFilter = tex.minFilter = GL_NEAREST;
        // The environment depends on the base format of level 0 in the texture, while the mode
        // comes from the context. A change to either one requires the samplers to be picked again.
        tex.levels[0].baseFormat = c.format;
        gc->texEnv.mode = c.mode;
        __glPickTextureSamplers(gc, &tex);
        EXPECT_EQ(tex.envProc, c.env) << std::hex << c.mode << " " << c.format;
    }
    // Any other base format leaves the environment procedure as it is.
    __GLTextureState tex{};
    // Serves as a marker here. MODULATE does have real procedures for the formats it supports, so
    // finding the no-op afterwards means the picker wrote nothing.
    tex.envProc = none;
    tex.levels[0].baseFormat = GL_COLOR_INDEX;
    gc->texEnv.mode = GL_MODULATE;
    __glPickTextureSamplers(gc, &tex);
    EXPECT_EQ(tex.envProc, none);
}

// ---- fog, bitmap, clip, colour buffers ----------------------------------------------------------
TEST_F(GlStateFixture, FogPicker) {
    CreateContext();
    // A leftover procedure from an earlier state. With fog disabled the picker has to clear it,
    // not merely refrain from installing one.
    gc->fogVertexProc = __glFogFactor;
    __glPickFogProcs(gc);
    EXPECT_EQ(gc->fogVertexProc, nullptr);
    EXPECT_EQ(gc->fogSpanProc, nullptr);
    EXPECT_EQ(gc->fogFragmentProc, nullptr);
    gc->enables.fog = GL_TRUE;
    __glPickFogProcs(gc);
    // Without the NICEST hint the fog factor is computed per vertex and the span procedure applies
    // that factor across the span. Single fragments use depth in either case.
    EXPECT_EQ(gc->fogVertexProc, __glFogFactor);
    EXPECT_EQ(gc->fogSpanProc, __glFogColorByFactor);
    EXPECT_EQ(gc->fogFragmentProc, __glFogColorByDepth);
    // The hint enums are consecutive, so subtracting the first one gives the array index: 0x0C54 -
    // 0x0C50 = 4 for fog.
    gc->hints[GL_FOG_HINT - GL_PERSPECTIVE_CORRECTION_HINT] = GL_NICEST;
    __glPickFogProcs(gc);
    // Fog is now computed from depth for each fragment of the span, so the per-vertex factor would
    // be wasted work and its procedure is cleared.
    EXPECT_EQ(gc->fogVertexProc, nullptr);
    EXPECT_EQ(gc->fogSpanProc, __glFogColorByDepth);
    EXPECT_EQ(gc->fogFragmentProc, __glFogColorByDepth);
}

TEST_F(GlStateFixture, BitmapAndClipPickers) {
    CreateContext();
    // The test calls no picker and no validation itself, so these procedures must already be in
    // place when CreateContext returns.
    EXPECT_EQ(gc->genericDeviceProcs.Bitmap, __glSwRasterizeBitmap);
    EXPECT_EQ(gc->clipLineProc, __glClipLine);
    EXPECT_EQ(gc->clipTriangleProc, __glClipTriangle);
}

TEST_F(GlStateFixture, ColourBufferPicker) {
    ContextFormat format;
    // Left, right, front and back must all exist, so that each name in the table leads to a
    // distinct record.
    format.doubleBuffered = true;
    format.stereo = true;
    CreateContext(format);
    struct Case {
        GLenum buffer;
        __GLSwColorBuffer* draw;
        __GLSwColorBuffer* read;
    };
    // Drawing and reading resolve the same name differently when it covers several buffers: LEFT
    // draws through the back record but reads from the front one, and RIGHT does likewise.
    // FRONT_AND_BACK is not a valid read buffer in GL, so its read record stays null. The record
    // pointers are fetched here, after the context exists.
    const Case cases[] = {
        {GL_FRONT_LEFT, gc->frontBuffer, gc->frontBuffer},
        {GL_FRONT, gc->frontBuffer, gc->frontBuffer},
        {GL_LEFT, gc->backBuffer, gc->frontBuffer},
        {GL_FRONT_RIGHT, gc->frontRightBuffer, gc->frontRightBuffer},
        {GL_RIGHT, gc->backRightBuffer, gc->frontRightBuffer},
        {GL_BACK_LEFT, gc->backBuffer, gc->backBuffer},
        {GL_BACK, gc->backBuffer, gc->backBuffer},
        {GL_BACK_RIGHT, gc->backRightBuffer, gc->backRightBuffer},
        {GL_FRONT_AND_BACK, gc->backBuffer, nullptr},
    };
    for (const Case& c : cases) {
        // Cleared for each row, so a record left over from the previous name cannot pass for a
        // fresh choice.
        gc->drawBufferRecord = gc->readBufferRecord = nullptr;
        gc->colorBuffer.drawBuffer = c.buffer;
        gc->pixel.readBuffer = c.buffer;
        __glPickColorBuffers(gc);
        EXPECT_EQ(gc->drawBufferRecord, c.draw) << std::hex << c.buffer;
        EXPECT_EQ(gc->readBufferRecord, c.read) << std::hex << c.buffer;
    }
    // Other values leave the records as they are.
    gc->colorBuffer.drawBuffer = GL_AUX0;
    gc->pixel.readBuffer = GL_NONE;
    __glPickColorBuffers(gc);
    // Both expectations carry over from the last row of the table, FRONT_AND_BACK, which chose the
    // back record for drawing and left the read record null. Reordering or extending the table
    // changes what must be expected here.
    EXPECT_EQ(gc->drawBufferRecord, gc->backBuffer);
    EXPECT_EQ(gc->readBufferRecord, nullptr);
}

} // namespace
