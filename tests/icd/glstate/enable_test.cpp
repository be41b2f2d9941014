// Enables, the state-hook queue and the fallback masks: glEnable/glDisable/glIsEnabled over every
// capability, the client-state enables, hooks queued once and in order and run by the queue's
// consumer, and the fallback bits each capability drives under the hardware option word and
// with every option clear.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "tests/icd/support/gl_state_fixture.h"

namespace {

using kvxtest::GlStateFixture;

TEST_F(GlStateFixture, EveryCapabilityEnablesAndDisables) {
    CreateContext();
    // Walks the driver's own table, so a capability added there is covered here without a change
    // to the test.
    for (int i = 0; i < __glCapabilityCount(); ++i) {
        const GLenum cap = __glCapabilityAt(i);
        // The array names form one contiguous range. They are skipped because glEnable refuses
        // them; their own commands are tested further down.
        if (cap >= GL_VERTEX_ARRAY && cap <= GL_EDGE_FLAG_ARRAY) {
            continue; // client state
        }
        SCOPED_TRACE(::testing::Message() << std::hex << "0x" << cap);
        __glImmEnable(cap);
        EXPECT_EQ(__glImmIsEnabled(cap), GL_TRUE);
        // A value that is neither GL_TRUE nor GL_FALSE, so a query that wrote nothing would be
        // caught.
        GLboolean queried = 0x55;
        __glImmGetBooleanv(cap, &queried);
        EXPECT_EQ(queried, GL_TRUE);
        __glImmDisable(cap);
        EXPECT_EQ(__glImmIsEnabled(cap), GL_FALSE);
        // Read once per capability, so an error is reported under the name traced above and does
        // not carry over to the next one.
        EXPECT_EQ(TakeError(), GL_NO_ERROR);
    }
}

TEST_F(GlStateFixture, ClipPlanesAreBitsOfTheClipPlaneMask) {
    CreateContext();
    __glImmEnable(GL_CLIP_PLANE3);
    __glImmEnable(GL_CLIP_PLANE5);
    // Plane n is bit n: plane 3 is 0x08 and plane 5 is 0x20, together 0x28. Clearing plane 3 must
    // leave 0x20.
    EXPECT_EQ(gc->enables.clipPlaneMask, 0x28u);
    __glImmDisable(GL_CLIP_PLANE3);
    EXPECT_EQ(gc->enables.clipPlaneMask, 0x20u);
    EXPECT_EQ(__glImmIsEnabled(GL_CLIP_PLANE5), GL_TRUE);
    EXPECT_EQ(__glImmIsEnabled(GL_CLIP_PLANE3), GL_FALSE);
}

TEST_F(GlStateFixture, ClientArraysAreNotCapabilitiesButIsEnabledAnswersThem) {
    CreateContext();
    // A client array name given to glEnable is an error and must leave the array flag as it was.
    __glImmEnable(GL_VERTEX_ARRAY);
    EXPECT_EQ(TakeError(), GL_INVALID_ENUM);
    EXPECT_EQ(gc->enables.vertexArray, GL_FALSE);

    for (GLenum array = GL_VERTEX_ARRAY; array <= GL_EDGE_FLAG_ARRAY; ++array) {
        __glImmEnableClientState(array);
        EXPECT_EQ(__glImmIsEnabled(array), GL_TRUE) << std::hex << array;
        __glImmDisableClientState(array);
        EXPECT_EQ(__glImmIsEnabled(array), GL_FALSE) << std::hex << array;
    }
    // The reverse mix-up: a server capability is refused by the client-state command, and the
    // depth test stays off.
    __glImmEnableClientState(GL_DEPTH_TEST);
    EXPECT_EQ(TakeError(), GL_INVALID_ENUM);
    EXPECT_EQ(gc->enables.depthTest, GL_FALSE);
    // The client-state commands make no Begin/End test.
    EnterBeginEnd();
    __glImmEnableClientState(GL_COLOR_ARRAY);
    LeaveBeginEnd();
    EXPECT_EQ(TakeError(), GL_NO_ERROR);
    EXPECT_EQ(gc->enables.colorArray, GL_TRUE);
}

TEST_F(GlStateFixture, UnknownNamesAndBeginEnd) {
    CreateContext();
    // Zero, a hint name that is no capability, and the first value past the six clip planes, the
    // eight lights and the texture generation names, where a loose range check would let them
    // through.
    for (GLenum bad : {GLenum(0), GLenum(GL_FOG_HINT), GLenum(GL_CLIP_PLANE0 + 6),
                       GLenum(GL_LIGHT0 + 8), GLenum(GL_TEXTURE_GEN_Q + 1)}) {
        __glImmEnable(bad);
        EXPECT_EQ(TakeError(), GL_INVALID_ENUM) << std::hex << bad;
        EXPECT_EQ(__glImmIsEnabled(bad), GL_FALSE);
        // Taken separately from the error of glEnable above, which has already been read, so this
        // one must come from glIsEnabled.
        EXPECT_EQ(TakeError(), GL_INVALID_ENUM);
    }
    EnterBeginEnd();
    __glImmEnable(GL_BLEND);
    // GL_DITHER is on initially in OpenGL, so GL_FALSE here is the answer of a refused query and
    // not the state itself.
    EXPECT_EQ(__glImmIsEnabled(GL_DITHER), GL_FALSE);
    LeaveBeginEnd();
    // One read covers both refused commands, because OpenGL keeps the first error until it is
    // fetched.
    EXPECT_EQ(TakeError(), GL_INVALID_OPERATION);
    EXPECT_EQ(gc->enables.blend, GL_FALSE);
}

TEST_F(GlStateFixture, EveryEnableValidates) {
    CreateContext();
    // Static because the lambda below captures nothing and can still reach it. It is set to zero
    // separately since the initialiser runs once per process, while a test can be run repeatedly.
    static int validations = 0;
    validations = 0;
    gc->validate = [](__GLContext*) { ++validations; };
    __glImmEnable(GL_NORMALIZE);
    __glImmDisable(GL_LIGHT2);
    __glImmEnable(GL_SHARED_TEXTURE_PALETTE_EXT);
    __glImmEnable(GL_SHARED_TEXTURE_PALETTE_EXT); // unchanged: still validated
    __glImmEnable(0xBAD);                         // an error: not validated
    // Two enables, one disable and the repeated enable make four. A command that changes nothing
    // still validates, and the refused name does not.
    EXPECT_EQ(validations, 4);
}

// ---- the hook queue -----------------------------------------------------------------------------
TEST_F(GlStateFixture, HooksAreQueuedOnceInOrderAndRunByTheConsumer) {
    CreateContext();
    InstallRecordingStateHooks();
    __glImmEnable(GL_DEPTH_TEST);
    // A repeat must not queue slot 24 a second time, and neither must the disable further down: a
    // hook keeps the place of its first request.
    __glImmEnable(GL_DEPTH_TEST);
    __glImmEnable(GL_BLEND);
    __glImmDisable(GL_DEPTH_TEST);
    __glImmEnable(GL_FOG);
    __glImmEnable(GL_STENCIL_TEST); // slot 14 is left empty by the hardware layer: not queued
    __glImmEnable(GL_POINT_SMOOTH); // slot 30 likewise
    EXPECT_EQ(QueuedHookSlots(), (std::vector<int>{24, 22, 15}));
    // One bit for each queued hook, which is how a repeated request can be recognised without
    // searching the queue. It has to agree with the slot list.
    EXPECT_EQ(gc->hookQueue.queuedBits, __GL_HW_HOOK_DEPTH | __GL_HW_HOOK_BLEND | __GL_HW_HOOK_FOG);

    __glRunHookQueue(gc);
    EXPECT_EQ(kvxtest::RecordedHookCalls(), (std::vector<int>{24, 22, 15}));
    EXPECT_EQ(gc->hookQueue.count, 0u);
    // The bits must be cleared along with the count. A bit left set would make later requests look
    // already queued, and the hook would not run again.
    EXPECT_EQ(gc->hookQueue.queuedBits, 0u);
    __glRunHookQueue(gc);
    EXPECT_EQ(kvxtest::RecordedHookCalls().size(), 3u) << "an empty queue calls nothing";

    // Queued again after the run; discarding empties the queue without calling.
    __glImmEnable(GL_DEPTH_TEST);
    __glDiscardHookQueue(gc);
    __glRunHookQueue(gc);
    // Still three calls: the discarded request is gone and the later run finds nothing.
    EXPECT_EQ(kvxtest::RecordedHookCalls().size(), 3u);
}

TEST_F(GlStateFixture, TextureEnablesQueueTheBindingHookFirst) {
    CreateContext();
    InstallRecordingStateHooks();
    __glImmEnable(GL_TEXTURE_1D);
    EXPECT_EQ(QueuedHookSlots(), (std::vector<int>{26, 25})) << "1D binding, then texture";
    // Emptied after each step so that the next list shows what that one command queued.
    __glDiscardHookQueue(gc);
    __glImmEnable(GL_TEXTURE_2D);
    // GL_TEXTURE_1D is still on here, yet the 2D binding hook is the one queued: the higher target
    // takes precedence.
    EXPECT_EQ(QueuedHookSlots(), (std::vector<int>{27, 25}));
    __glDiscardHookQueue(gc);
    __glImmDisable(GL_TEXTURE_2D);
    EXPECT_EQ(QueuedHookSlots(), (std::vector<int>{26, 25})) << "the 1D target is bound again";
    __glDiscardHookQueue(gc);
    __glImmDisable(GL_TEXTURE_1D);
    EXPECT_EQ(QueuedHookSlots(), (std::vector<int>{25})) << "the last target off: texture only";
}

TEST_F(GlStateFixture, AHookQueuedWhileTheQueueRunsRunsInTheSameRun) {
    CreateContext();
    InstallRecordingStateHooks();
    __glHwHooks.UpdateFog = [](__GLContext* c) {
        // This hook replaces the recording one, so it has to add its own slot to the list by hand.
        kvxtest::RecordedHookCalls().push_back(15);
        // Adds to the queue while the consumer is inside this call. A consumer that read the count
        // once before its loop would miss slot 21.
        __glQueueHook(c, __GL_HW_HOOK_DITHER);
    };
    __glImmEnable(GL_FOG);
    __glRunHookQueue(gc);
    EXPECT_EQ(kvxtest::RecordedHookCalls(), (std::vector<int>{15, 21}));
    // The late entry is counted and removed too, leaving the queue empty after a single run.
    EXPECT_EQ(gc->hookQueue.count, 0u);
}

// ---- fallback bits ------------------------------------------------------------------------------
struct Masks {
    // The fallback reasons are kept per primitive kind, plus one mask for the context as a whole.
    // A state can thus send points to software while lines and polygons stay on the chip.
    GLuint context, point, line, polygon;
    bool operator==(const Masks&) const = default;
};

Masks MasksOf(const __GLContext* gc) {
    return {gc->fallback.contextMask, gc->fallback.pointMask, gc->fallback.lineMask,
            gc->fallback.polygonMask};
}

// Lets a failed comparison print the four masks in hex. It sits in the same namespace as Masks, so
// argument-dependent lookup finds it.
std::ostream& operator<<(std::ostream& os, const Masks& m) {
    return os << std::hex << "{context 0x" << m.context << ", point 0x" << m.point << ", line 0x"
              << m.line << ", polygon 0x" << m.polygon << "}";
}

struct FallbackCase {
    const char* what;
    GLenum cap;
    // Runs before the enable, so the bit is computed from the changed state when the capability is
    // switched on. An empty setup tests the state's defaults.
    std::function<void(__GLContext*)> setup;
    // Logic op XOR, for example, sets 0x4 for points, lines and polygons, while point smoothing
    // sets 0x40 for points alone. COPY and an all-ones stipple have no effect on the result and
    // set nothing.
    Masks withOptions; // enabled under the option word 0x3FCE
};

// Expected values from the fallback-bit table: with 0x3FCE the polygon-smooth and line-smooth
// options are clear, so those states stay on the chip.
const FallbackCase kFallbackCases[] = {
    {"logic op XOR",
     GL_COLOR_LOGIC_OP,
     [](__GLContext* c) { c->colorBuffer.logicOp = GL_XOR; },
     {0, 0x4, 0x4, 0x4}},
    {"logic op COPY", GL_COLOR_LOGIC_OP, [](__GLContext*) {}, {0, 0, 0, 0}},
    {"polygon smooth", GL_POLYGON_SMOOTH, [](__GLContext*) {}, {0, 0, 0, 0}},
    {"line smooth", GL_LINE_SMOOTH, [](__GLContext*) {}, {0, 0, 0, 0}},
    {"point smooth", GL_POINT_SMOOTH, [](__GLContext*) {}, {0, 0x40, 0, 0}},
    {"line stipple 0x00FF",
     GL_LINE_STIPPLE,
     [](__GLContext* c) { c->line.lineStipplePattern = 0x00FF; },
     {0, 0, 0x800, 0}},
    {"line stipple 0xFFFF", GL_LINE_STIPPLE, [](__GLContext*) {}, {0, 0, 0, 0}},
    {"stencil trivially passing", GL_STENCIL_TEST, [](__GLContext*) {}, {0, 0, 0, 0}},
    {"stencil NOTEQUAL",
     GL_STENCIL_TEST,
     [](__GLContext* c) { c->stencil.stencilFunc = GL_NOTEQUAL; },
     {0, 0x1000, 0x1000, 0x1000}},
    {"stencil depth-pass REPLACE",
     GL_STENCIL_TEST,
     [](__GLContext* c) { c->stencil.stencilDepthPass = GL_REPLACE; },
     {0, 0x1000, 0x1000, 0x1000}},
    {"stencil depth-fail INCR",
     GL_STENCIL_TEST,
     [](__GLContext* c) { c->stencil.stencilDepthFail = GL_INCR; },
     {0, 0x1000, 0x1000, 0x1000}},
    {"stencil fail op only",
     GL_STENCIL_TEST,
     [](__GLContext* c) { c->stencil.stencilFail = GL_ZERO; },
     {0, 0, 0, 0}},
    // No texture can be complete yet, so the environment-BLEND rule stays clear.
    {"texture 2D, env BLEND",
     GL_TEXTURE_2D,
     [](__GLContext* c) { c->texEnv.mode = GL_BLEND; },
     {0, 0, 0, 0}},
};

TEST_F(GlStateFixture, FallbackBitsPerCapabilityAndOptionWord) {
    for (GLuint options : {kvxtest::kHardwareOptions, 0u}) {
        for (const FallbackCase& c : kFallbackCases) {
            SCOPED_TRACE(::testing::Message() << c.what << ", options 0x" << std::hex << options);
            // The option word is set before the context is created and the state enabled, so one
            // word governs the whole case. Each case gets a new context, so no setup leaks into
            // the next.
            __glHwOptions = options;
            CreateContext();
            c.setup(gc);
            __glImmEnable(c.cap);
            // With the options clear no rule may set a bit, so the expectation is four zero masks
            // whatever the case lists.
            EXPECT_EQ(MasksOf(gc), options != 0 ? c.withOptions : Masks{});
            __glImmDisable(c.cap);
            EXPECT_EQ(MasksOf(gc), Masks{}) << "disabling clears the bit";
        }
    }
}

TEST_F(GlStateFixture, AClearOptionKeepsTheBitsLastValue) {
    CreateContext();
    __glImmEnable(GL_POINT_SMOOTH);
    EXPECT_EQ(gc->fallback.pointMask, __GL_FALLBACK_POINT_SMOOTH);
    // Clearing the option stops the rule from being evaluated at all, so the disable neither sets
    // nor clears the bit. Whoever changes the option word in a live context must expect masks
    // computed under the old one to remain.
    __glHwOptions = 0;
    __glImmDisable(GL_POINT_SMOOTH);
    EXPECT_EQ(gc->fallback.pointMask, __GL_FALLBACK_POINT_SMOOTH);
}

TEST_F(GlStateFixture, PolygonOffsetEnablesAreCopiedForTheHardwarePath) {
    CreateContext();
    InstallRecordingStateHooks();
    __glImmEnable(GL_POLYGON_OFFSET_FILL);
    __glImmEnable(GL_POLYGON_OFFSET_POINT);
    EXPECT_EQ(gc->fallback.offsetFill, GL_TRUE);
    // The line copy must stay off: the three offset enables are copied one by one and not as a
    // group.
    EXPECT_EQ(gc->fallback.offsetLine, GL_FALSE);
    EXPECT_EQ(gc->fallback.offsetPoint, GL_TRUE);
    EXPECT_EQ(QueuedHookSlots(), std::vector<int>{29}) << "the polygon-stipple hook, once";
    __glHwOptions = 0;
    __glImmEnable(GL_POLYGON_OFFSET_LINE);
    EXPECT_EQ(gc->fallback.offsetLine, GL_FALSE) << "without the option the copy is not kept";
}

TEST_F(GlStateFixture, ScissorEmulationPlanesFollowTheBoxAgainstTheViewport) {
    CreateContext();
    static int scissorChanges = 0;
    scissorChanges = 0;
    // Counts the notifications. The static counter is needed because the lambda captures nothing.
    gc->genericDeviceProcs.ScissorChanged = [](__GLContext*) { ++scissorChanges; };
    // Makes the generic table the active one, so that the replaced entry above is the one called.
    gc->deviceProcs = &gc->genericDeviceProcs;
    struct Case {
        GLint box[4];
        bool planes;
    };
    // The viewport is the fixture's 640 x 480 window; the planes are needed while the box leaves
    // part of it uncovered.
    const Case cases[] = {{{0, 0, 640, 480}, false}, {{0, 0, 700, 500}, false},
                          {{1, 0, 640, 480}, true},  {{0, 1, 640, 480}, true},
                          {{0, 0, 639, 480}, true},  {{0, 0, 640, 479}, true}};
    for (const Case& c : cases) {
        // Writes the box directly instead of through glScissor, so the planes can change only in
        // the enable that follows.
        std::memcpy(gc->scissorBox, c.box, sizeof(c.box));
        __glImmEnable(GL_SCISSOR_TEST);
        // The box is x, y, width, height. A box of 700 x 500 at the origin still covers the
        // window, so no planes are set; one at x = 1 leaves column 0 uncovered, and a width of 639
        // leaves column 639 uncovered.
        EXPECT_EQ(gc->enables.clipPlaneMask, c.planes ? __GL_SCISSOR_CLIP_PLANES : 0u)
            << c.box[0] << "," << c.box[1] << "," << c.box[2] << "," << c.box[3];
        __glImmDisable(GL_SCISSOR_TEST);
        EXPECT_EQ(gc->enables.clipPlaneMask, 0u);
    }
    // One notification for the enable and one for the disable in each of the six cases: twelve,
    // whether or not the planes were needed.
    EXPECT_EQ(scissorChanges, 2 * int(std::size(cases)));
}

TEST_F(GlStateFixture, SharedPaletteSwapsThePalettePointersOnlyOnAChange) {
    CreateContext();
    InstallRecordingStateHooks();
    __GLTexPalette objectPalette{};
    // The palette in use before the switch. Its address is what the disable at the end has to
    // bring back.
    gc->activePalette = &objectPalette;
    __glImmEnable(GL_SHARED_TEXTURE_PALETTE_EXT);
    EXPECT_EQ(gc->activePalette, &gc->sharedPalette);
    // The pointer being replaced is saved first; it is the one record of which palette to return
    // to.
    EXPECT_EQ(gc->savedPalette, &objectPalette);
    EXPECT_EQ(QueuedHookSlots(), std::vector<int>{31});
    __glDiscardHookQueue(gc);
    __glImmEnable(GL_SHARED_TEXTURE_PALETTE_EXT); // already on
    EXPECT_EQ(gc->activePalette, &gc->sharedPalette);
    EXPECT_EQ(gc->savedPalette, &objectPalette) << "a repeated enable must not save the shared one";
    // A repeated enable changes no pointer, so there is nothing for the hardware hook to reload
    // and none is queued.
    EXPECT_TRUE(QueuedHookSlots().empty());
    __glImmDisable(GL_SHARED_TEXTURE_PALETTE_EXT);
    EXPECT_EQ(gc->activePalette, &objectPalette);
    EXPECT_EQ(QueuedHookSlots(), std::vector<int>{31});
}

} // namespace
