// The server and client attribute stacks: every group round-trips, a group restores only its own
// state, the 16-level limits, allocation failures, the hooks and fallback bits a pop feeds,
// colours brought across a change of colour scale, and the pops that must follow the state in
// force now (viewport record, scissor planes, alpha table, environment fallback).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>

#include "tests/icd/support/gl_state_fixture.h"

namespace {

using kvxtest::ContextFormat;
using kvxtest::GlStateFixture;

// Byte i becomes seed + 7 * i, truncated to 8 bits, so seed 1 gives 1, 8, 15 and so on. Because 7
// is odd, the pattern repeats only after 256 bytes, and a field restored from the wrong offset is
// likely to show. The write covers padding and ignores what the fields mean, so T has to be plain
// data.
template <typename T> void Scribble(T& object, unsigned char seed) {
    auto* bytes = reinterpret_cast<unsigned char*>(&object);
    for (size_t i = 0; i < sizeof(T); ++i) {
        bytes[i] = static_cast<unsigned char>(seed + i * 7);
    }
}

// Flips the flag from whatever it holds, so the change is real in both the RGBA and the index
// context, whatever each starts with.
void Toggle(GLboolean& flag) {
    flag = !flag;
}

// Each group's state, from the group table: changed to something else by Mutate.
struct Group {
    // Used as the trace label, so a failure inside the loop says which group was being popped.
    const char* name;
    GLbitfield bit;
    // Runs between the push and the pop. It writes the context directly, so no entry point gets a
    // chance to update derived state or queue hooks.
    std::function<void(__GLContext*)> mutate;
};

// A mutate function may touch only state that its own bit brings back, since the round trip
// compares the whole context and anything else would stay changed. An enable flag can appear under
// its own group and again under GL_ENABLE_BIT, because both save it. A new field in a group has to
// be changed here too, or its restore goes untested.
const Group kGroups[] = {
    {"current", GL_CURRENT_BIT,
     [](__GLContext* gc) {
         Scribble(gc->current, 1);
         Scribble(gc->rasterPos, 2);
         Toggle(gc->rasterPosValid);
     }},
    {"point", GL_POINT_BIT,
     [](__GLContext* gc) {
         Scribble(gc->point, 3);
         Toggle(gc->enables.pointSmooth);
     }},
    {"line", GL_LINE_BIT,
     [](__GLContext* gc) {
         Scribble(gc->line, 4);
         Toggle(gc->enables.lineSmooth);
         Toggle(gc->enables.lineStipple);
     }},
    {"polygon", GL_POLYGON_BIT,
     [](__GLContext* gc) {
         Scribble(gc->polygon, 5);
         Toggle(gc->enables.polygonSmooth);
         Toggle(gc->enables.polygonStipple);
         Toggle(gc->enables.cullFace);
         Toggle(gc->enables.polygonOffsetPoint);
         Toggle(gc->enables.polygonOffsetLine);
         Toggle(gc->enables.polygonOffsetFill);
     }},
    {"polygon stipple", GL_POLYGON_STIPPLE_BIT,
     [](__GLContext* gc) { Scribble(gc->polygonStippleRows, 6); }},
    {"pixel mode", GL_PIXEL_MODE_BIT,
     [](__GLContext* gc) {
         // Only the transfer part is overwritten. The pack and unpack modes also live in
         // gc->pixel, but they belong to the client stack and this bit would not bring them back.
         Scribble(gc->pixel.transfer, 7);
         gc->pixel.readBuffer = GL_BACK_RIGHT;
         gc->pixel.readBufferMode = GL_AUX2;
     }},
    {"lighting", GL_LIGHTING_BIT,
     [](__GLContext* gc) {
         Scribble(gc->lighting, 8);
         Toggle(gc->enables.lighting);
         Toggle(gc->enables.colorMaterial);
         Toggle(gc->enables.light[0]);
         Toggle(gc->enables.light[7]);
     }},
    {"fog", GL_FOG_BIT,
     [](__GLContext* gc) {
         Scribble(gc->fog, 9);
         Toggle(gc->enables.fog);
     }},
    {"depth buffer", GL_DEPTH_BUFFER_BIT,
     [](__GLContext* gc) {
         Scribble(gc->depth, 10);
         Toggle(gc->enables.depthTest);
     }},
    {"accumulation buffer", GL_ACCUM_BUFFER_BIT,
     [](__GLContext* gc) { Scribble(gc->accumClearValue, 11); }},
    {"stencil buffer", GL_STENCIL_BUFFER_BIT,
     [](__GLContext* gc) {
         Scribble(gc->stencil, 12);
         Toggle(gc->enables.stencilTest);
     }},
    {"viewport", GL_VIEWPORT_BIT,
     [](__GLContext* gc) {
         // Both viewport records are changed, the one for the hardware path and the one for the
         // software path, since the group must restore the two of them whichever is active.
         Scribble(gc->hwViewport, 13);
         Scribble(gc->swViewport, 14);
     }},
    {"scissor", GL_SCISSOR_BIT,
     [](__GLContext* gc) {
         Scribble(gc->scissorBox, 15);
         Toggle(gc->enables.scissorTest);
     }},
    {"transform", GL_TRANSFORM_BIT,
     [](__GLContext* gc) {
         gc->matrixMode = GL_TEXTURE;
         Scribble(gc->eyeClipPlanes[0], 16);
         Scribble(gc->eyeClipPlanes[5], 17);
         Toggle(gc->enables.normalize);
         // 0x21 is bits 0 and 5, the same two planes whose equations are overwritten above. The
         // exclusive or flips them whatever their state.
         gc->enables.clipPlaneMask ^= 0x21;
     }},
    {"enable", GL_ENABLE_BIT, [](__GLContext* gc) { Scribble(gc->enables, 18); }},
    {"colour buffer", GL_COLOR_BUFFER_BIT,
     [](__GLContext* gc) {
         Scribble(gc->colorBuffer, 19);
         Toggle(gc->enables.alphaTest);
         Toggle(gc->enables.blend);
         Toggle(gc->enables.dither);
         Toggle(gc->enables.colorLogicOp);
         Toggle(gc->enables.indexLogicOp);
     }},
    {"hint", GL_HINT_BIT, [](__GLContext* gc) { Scribble(gc->hints, 20); }},
    {"eval", GL_EVAL_BIT,
     [](__GLContext* gc) {
         Scribble(gc->evalGrids, 21);
         Toggle(gc->enables.map1[0]);
         Toggle(gc->enables.map2[8]);
         Toggle(gc->enables.autoNormal);
     }},
    {"list", GL_LIST_BIT, [](__GLContext* gc) { gc->listBase = 0x1234; }},
    {"texture", GL_TEXTURE_BIT,
     [](__GLContext* gc) {
         Scribble(gc->texGen, 22);
         Scribble(gc->texParams, 23);
         Scribble(gc->texEnv, 24);
         Toggle(gc->enables.texture1D);
         Toggle(gc->enables.texture2D);
         Toggle(gc->enables.texGen[2]);
         Toggle(gc->enables.sharedTexturePalette);
     }},
};

// The whole context as bytes, with the hook queue (which a pop fills) cleared.
void ClearHookQueue(__GLContext* gc) {
    // Needed on both sides of a comparison: Snapshot calls it before copying, and the test calls
    // it again after the pop. Otherwise the queued hooks would count as a difference.
    std::memset(&gc->hookQueue, 0, sizeof(gc->hookQueue));
}

// Not a pure read: the context's own hook queue is emptied first. The copy is shallow, so a later
// comparison notices a pointer that changed but not a change in the memory it points to, such as
// the contents of the front buffer.
std::unique_ptr<unsigned char[]> Snapshot(__GLContext* gc) {
    ClearHookQueue(gc);
    auto bytes = std::make_unique<unsigned char[]>(sizeof(__GLContext));
    std::memcpy(bytes.get(), gc, sizeof(__GLContext));
    return bytes;
}

// The first differing byte of the context, for the failure message.
std::string FirstDifference(const unsigned char* before, const __GLContext* gc) {
    const auto* now = reinterpret_cast<const unsigned char*>(gc);
    for (size_t i = 0; i < sizeof(__GLContext); ++i) {
        if (before[i] != now[i]) {
            // The longest text, with a 16-digit offset, is a little over 50 characters, so 96 is
            // ample. The array is copied into the returned string before it goes out of scope.
            char text[96];
            std::snprintf(text, sizeof(text), "offset 0x%zx: expected 0x%02x, actual 0x%02x", i,
                          before[i], now[i]);
            return text;
        }
    }
    return "none";
}

// The parameter selects the colour mode: true for RGBA, false for colour index.
class AttribRoundTrip : public GlStateFixture, public ::testing::WithParamInterface<bool> {};

// For each group: push it, change everything the group holds, pop: the context is as before,
// byte for byte. Run on an RGBA and a colour-index context.
TEST_P(AttribRoundTrip, EveryGroupRestoresAllItsState) {
    ContextFormat format;
    format.rgba = GetParam();
    format.colorBits = format.rgba ? 16 : 8;
    format.doubleBuffered = true;
    CreateContext(format);
    InstallRecordingStateHooks(true);
    // The first push allocates the level's record; then fill the record with garbage, so that
    // a field a push does not save comes back wrong.
    __glImmPushAttrib(GL_ALL_ATTRIB_BITS);
    // This warm-up pair matters for the comparison as well. On a fresh context slot 0 is null, so
    // a first push inside the loop would leave a new pointer there and the context would differ
    // from its snapshot even with a perfect restore.
    __glImmPopAttrib();
    // The record stays in slot 0 after the pop, and each pass of the loop pushes from the same
    // depth, so this one record serves all the groups.
    Scribble(*gc->attribStack[0], 99);
    for (const Group& g : kGroups) {
        SCOPED_TRACE(g.name);
        // Taken before the push, so the comparison also demands that the stack pointer is back
        // where it was.
        const auto before = Snapshot(gc);
        __glImmPushAttrib(g.bit);
        g.mutate(gc);
        __glImmPopAttrib();
        ClearHookQueue(gc);
        EXPECT_EQ(FirstDifference(before.get(), gc), "none");
        EXPECT_EQ(TakeError(), GL_NO_ERROR);
    }
}

INSTANTIATE_TEST_SUITE_P(RgbaAndIndex, AttribRoundTrip, ::testing::Bool());

TEST_F(GlStateFixture, AGroupRestoresOnlyItsOwnState) {
    CreateContext();
    __glImmPushAttrib(GL_POINT_BIT);
    gc->point.pointSize = 4.0f;
    gc->enables.pointSmooth = GL_TRUE;
    gc->line.lineWidth = 3.0f;
    gc->enables.lineSmooth = GL_TRUE;
    __glImmPopAttrib();
    // 1.0 is the initial point size, saved by the push. The line width and line smoothing were
    // changed in the same span but belong to another group, so they keep their new values.
    EXPECT_EQ(gc->point.pointSize, 1.0f);
    EXPECT_EQ(gc->enables.pointSmooth, GL_FALSE);
    EXPECT_EQ(gc->line.lineWidth, 3.0f);
    EXPECT_EQ(gc->enables.lineSmooth, GL_TRUE);
}

TEST_F(GlStateFixture, EnableGroupIncludesTheClientArrayEnables) {
    CreateContext();
    // The array enables travel with this server group. The client stack leaves them alone, which
    // ClientGroupsRoundTripWithoutTheArrayEnables checks from the other side.
    __glImmPushAttrib(GL_ENABLE_BIT);
    __glImmEnableClientState(GL_VERTEX_ARRAY);
    __glImmPopAttrib();
    EXPECT_EQ(__glImmIsEnabled(GL_VERTEX_ARRAY), GL_FALSE);
}

TEST_F(GlStateFixture, SixteenLevelsThenOverflowAndUnderflow) {
    CreateContext();
    for (int i = 0; i < 16; ++i) {
        __glImmPushAttrib(GL_CURRENT_BIT);
        __glImmPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    }
    EXPECT_EQ(TakeError(), GL_NO_ERROR);
    // Taken with both stacks full, 16 records each. The later comparisons with it show that a
    // refused push allocates nothing and that popping frees nothing.
    const plat::win32::VirtualUsage full = plat::win32::VirtualOutstanding();
    // The 17th push on each stack. The error is read after each call because OpenGL holds on to
    // the first error until it is read, and one late read could not tell which stack reported it.
    __glImmPushAttrib(GL_CURRENT_BIT);
    EXPECT_EQ(TakeError(), GL_STACK_OVERFLOW);
    __glImmPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    EXPECT_EQ(TakeError(), GL_STACK_OVERFLOW);
    GLint depth[2];
    __glImmGetIntegerv(GL_ATTRIB_STACK_DEPTH, &depth[0]);
    __glImmGetIntegerv(GL_CLIENT_ATTRIB_STACK_DEPTH, &depth[1]);
    EXPECT_EQ(depth[0], 16);
    EXPECT_EQ(depth[1], 16);
    EXPECT_EQ(plat::win32::VirtualOutstanding().blocks, full.blocks);

    for (int i = 0; i < 16; ++i) {
        __glImmPopAttrib();
        __glImmPopClientAttrib();
    }
    EXPECT_EQ(TakeError(), GL_NO_ERROR);
    // Both stacks are empty again here, so one more pop on each must report underflow.
    __glImmPopAttrib();
    EXPECT_EQ(TakeError(), GL_STACK_UNDERFLOW);
    __glImmPopClientAttrib();
    EXPECT_EQ(TakeError(), GL_STACK_UNDERFLOW);
    // Records are kept for reuse: pushing again allocates nothing.
    __glImmPushAttrib(GL_ALL_ATTRIB_BITS);
    EXPECT_EQ(plat::win32::VirtualOutstanding().blocks, full.blocks);
    __glImmPopAttrib();
}

TEST_F(GlStateFixture, StackCommandsInsideBeginEnd) {
    CreateContext();
    EnterBeginEnd();
    __glImmPushAttrib(GL_ALL_ATTRIB_BITS);
    __glImmPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
    __glImmPopClientAttrib();
    LeaveBeginEnd();
    // One read covers the three calls, as the first error sticks. The two checks below show that
    // both stacks still stand at their base.
    EXPECT_EQ(TakeError(), GL_INVALID_OPERATION);
    EXPECT_EQ(gc->attribStackTop, &gc->attribStack[0]);
    EXPECT_EQ(gc->clientAttribStackTop, &gc->clientAttribStack[0]);
}

TEST_F(GlStateFixture, ARecordThatCannotBeAllocatedIsOutOfMemoryAndChangesNothing) {
    CreateContext();
    // Makes the next two allocations fail, one for the push on each stack. The pushes further down
    // then succeed without any reset.
    plat::win32::VirtualFailAfter(0, 2);
    __glImmPushAttrib(GL_ALL_ATTRIB_BITS);
    EXPECT_EQ(TakeError(), GL_OUT_OF_MEMORY);
    __glImmPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
    EXPECT_EQ(TakeError(), GL_OUT_OF_MEMORY);
    EXPECT_EQ(gc->attribStackTop, &gc->attribStack[0]);
    EXPECT_EQ(gc->clientAttribStackTop, &gc->clientAttribStack[0]);
    // The slot must stay null after the failure, so that the next push at this level tries to
    // allocate again instead of using a record that does not exist.
    EXPECT_EQ(gc->attribStack[0], nullptr);
    // Once memory is there again the same level works.
    __glImmPushAttrib(GL_ALL_ATTRIB_BITS);
    __glImmPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
    EXPECT_EQ(TakeError(), GL_NO_ERROR);
    __glImmPopAttrib();
    __glImmPopClientAttrib();
}

TEST_F(GlStateFixture, AnEmptyMaskRestoresNothingButStillValidates) {
    CreateContext();
    // The hook lambdas capture nothing, so they can reach the counters only if these are static.
    // Statics outlive the test, hence the reset on the next line for when it runs again in the
    // same process.
    static int validations = 0, scissorChanges = 0;
    validations = scissorChanges = 0;
    gc->validate = [](__GLContext*) { ++validations; };
    gc->genericDeviceProcs.ScissorChanged = [](__GLContext*) { ++scissorChanges; };
    __glImmPushAttrib(0);
    gc->fog.fogDensity = 3.0f;
    __glImmPopAttrib();
    // The fog density was changed after a push that saved no group, so the pop must leave the new
    // value. The two counters then show one validation and one scissor notification across the
    // push and pop, even with nothing to restore.
    EXPECT_EQ(gc->fog.fogDensity, 3.0f);
    EXPECT_EQ(validations, 1);
    EXPECT_EQ(scissorChanges, 1);
    EXPECT_EQ(gc->attribStack[0]->mask, 0u);
}

TEST_F(GlStateFixture, EnablePopQueuesItsHooksInOrder) {
    CreateContext();
    InstallRecordingStateHooks(true);
    __glImmPushAttrib(GL_ENABLE_BIT);
    gc->enables.texture2D = GL_TRUE;
    // Drops whatever was queued so far, so the list compared below holds only what the pop queues.
    // The comparison is exact: a missing, extra or reordered hook fails it.
    __glDiscardHookQueue(gc);
    __glImmPopAttrib();
    // alpha test, blend, depth, fog, line, polygon stipple, point, cull, scissor, stencil,
    // texture, dither; no binding hook: the restored block has neither texture target on.
    EXPECT_EQ(QueuedHookSlots(),
              (std::vector<int>{17, 22, 24, 15, 28, 29, 30, 19, 18, 14, 25, 21}));

    __glImmEnable(GL_TEXTURE_2D);
    __glImmEnable(GL_TEXTURE_1D);
    // Both texture targets are now on in the saved block, so this pop does queue a binding hook,
    // and it comes last.
    __glImmPushAttrib(GL_ENABLE_BIT);
    __glDiscardHookQueue(gc);
    __glImmPopAttrib();
    EXPECT_EQ(QueuedHookSlots().back(), 27) << "the 2D binding wins over the 1D one";
}

TEST_F(GlStateFixture, PopRecomputesTheFallbackBitsOfRestoredState) {
    CreateContext();
    // Set before the push, so the broken pattern is part of the saved state and is still there
    // after the pop. The line mask can then return to 0 only because the stipple enable comes back
    // off.
    gc->line.lineStipplePattern = 0x0F0F;
    __glImmPushAttrib(GL_LINE_BIT | GL_STENCIL_BUFFER_BIT);
    __glImmEnable(GL_LINE_STIPPLE);
    // Written before the enable call, so the stencil test is switched on with a comparison other
    // than GL_ALWAYS already in place and the fallback bit shows at once.
    gc->stencil.stencilFunc = GL_EQUAL;
    __glImmEnable(GL_STENCIL_TEST);
    EXPECT_NE(gc->fallback.lineMask & __GL_FALLBACK_LINE_STIPPLE, 0u);
    EXPECT_NE(gc->fallback.polygonMask & __GL_FALLBACK_STENCIL, 0u);
    __glImmPopAttrib();
    EXPECT_EQ(gc->fallback.lineMask, 0u);
    EXPECT_EQ(gc->fallback.polygonMask, 0u);
}

TEST_F(GlStateFixture, ColorBufferPopSetsTheEmulationFlagAndTheRecordsClearValues) {
    ContextFormat format;
    format.doubleBuffered = true;
    CreateContext(format);
    // The outer push keeps the initial state for the last checks. The inner one saves the values
    // written directly below, so its pop changes no setting and whatever appears in the flag and
    // the clear values was derived by the pop itself.
    __glImmPushAttrib(GL_COLOR_BUFFER_BIT);
    gc->colorBuffer.drawBufferRequested = GL_FRONT_AND_BACK;
    const GLfloat clear[4] = {0.5f, 1.0f, 0.0f, 0.25f};
    std::memcpy(gc->colorBuffer.clearColor, clear, sizeof(clear));
    __glImmPushAttrib(GL_COLOR_BUFFER_BIT);
    __glImmPopAttrib();
    EXPECT_EQ(gc->frontAndBackEmulated, GL_TRUE);
    // The clear colour in internal units of the hardware scale 248, 252, 248, 255.
    for (__GLSwColorBuffer* buffer : {gc->frontBuffer, gc->backBuffer}) {
        // Each component is multiplied by its scale: 0.5 * 248 = 124, 1.0 * 252 = 252, 0.0 * 248 =
        // 0 and 0.25 * 255 = 63.75.
        EXPECT_EQ(buffer->clearValue[0], 124.0f);
        EXPECT_EQ(buffer->clearValue[1], 252.0f);
        EXPECT_EQ(buffer->clearValue[2], 0.0f);
        EXPECT_EQ(buffer->clearValue[3], 63.75f);
    }
    __glImmPopAttrib();
    // The outer pop brings back the initial draw buffer and a clear colour of zero, and the
    // derived values have to follow.
    EXPECT_EQ(gc->frontAndBackEmulated, GL_FALSE);
    EXPECT_EQ(gc->frontBuffer->clearValue[0], 0.0f);
}

TEST_F(GlStateFixture, ColoursAreBroughtToTheScaleInForceAtThePop) {
    CreateContext(); // the hardware scale: 248, 252, 248, 255
    const GLfloat hw[4] = {248.0f, 126.0f, 124.0f, 255.0f};
    std::memcpy(gc->current.color, hw, sizeof(hw));
    std::memcpy(gc->fog.fogColor, hw, sizeof(hw));
    std::memcpy(gc->lighting.lights[3].diffuse, hw, sizeof(hw));
    std::memcpy(gc->texEnv.color, hw, sizeof(hw));
    // The four colours, one from each group, are saved in units of the hardware scale.
    __glImmPushAttrib(GL_CURRENT_BIT | GL_FOG_BIT | GL_LIGHTING_BIT | GL_TEXTURE_BIT);
    // The context moves to the software scale of its 5-6-5 format (31, 63, 31, 255).
    gc->colorScale = &gc->frontBuffer->softwareScale;
    __glImmPopAttrib();
    // Each component is divided by the old scale and multiplied by the new one: 248 / 248 * 31 =
    // 31, 126 / 252 * 63 = 31.5, 124 / 248 * 31 = 15.5, and 255 stays 255 because alpha has the
    // same scale in both.
    const GLfloat sw[4] = {31.0f, 31.5f, 15.5f, 255.0f};
    for (const GLfloat* color :
         {gc->current.color, gc->fog.fogColor, gc->lighting.lights[3].diffuse, gc->texEnv.color}) {
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(color[i], sw[i], 1e-4) << i;
        }
    }
}

TEST_F(GlStateFixture, ColoursStayExactWhenTheScaleDidNotChange) {
    CreateContext();
    // Values for which v / 252 * 252 is not v in float.
    const GLfloat color[4] = {17.0f, 3.0f, 17.0f, 3.0f};
    std::memcpy(gc->current.color, color, sizeof(color));
    // A hundred rounds, so that even a tiny rounding error per pop would build up. The comparison
    // below is exact, unlike the tolerance in the rescaling test above.
    for (int i = 0; i < 100; ++i) {
        __glImmPushAttrib(GL_CURRENT_BIT);
        __glImmPopAttrib();
    }
    EXPECT_EQ(std::vector<GLfloat>(gc->current.color, gc->current.color + 4),
              std::vector<GLfloat>(color, color + 4));
}

TEST_F(GlStateFixture, ColourIndicesAreNotRescaled) {
    ContextFormat format;
    format.rgba = false;
    format.colorBits = 8;
    CreateContext(format);
    gc->current.color[0] = 37.0f;
    __glImmPushAttrib(GL_CURRENT_BIT);
    // The scale changes between push and pop just as in the RGBA test, but here color[0] holds a
    // palette index. Rescaling would turn 37 into a different entry, so the pop must return it
    // untouched.
    gc->colorScale = &gc->frontBuffer->hardwareScale;
    __glImmPopAttrib();
    EXPECT_EQ(gc->current.color[0], 37.0f);
}

TEST_F(GlStateFixture, ViewportPopKeepsTheRecordOfThePathInUse) {
    CreateContext(); // hardware path
    SetViewport(10, 20, 100, 50);
    gc->hwViewport.zNear = 0.25; // the records differ, so the query shows which one is active
    gc->swViewport.zNear = 0.5;
    __glImmPushAttrib(GL_VIEWPORT_BIT);
    // The context moves to the software path.
    gc->viewport = &gc->swViewport;
    gc->fallback.softwarePathActive = GL_TRUE;
    __glImmPopAttrib();
    EXPECT_EQ(gc->viewport, &gc->swViewport);
    GLfloat range[2];
    __glImmGetFloatv(GL_DEPTH_RANGE, range);
    // 0.5 comes from the software record; 0.25 would mean that the query went to the hardware one.
    EXPECT_EQ(range[0], 0.5f);
}

TEST_F(GlStateFixture, TransformPopLeavesTheScissorPlanesToTheScissorState) {
    CreateContext();
    __glImmEnable(GL_CLIP_PLANE1);
    // Saved with only user plane 1 on, which is bit 0x2. Enabling plane 4 then adds 0x10, giving
    // the 0x12 asserted below together with the scissor planes.
    __glImmPushAttrib(GL_TRANSFORM_BIT);
    __glImmEnable(GL_CLIP_PLANE4);
    gc->scissorBox[2] = 100; // narrower than the window's viewport
    __glImmEnable(GL_SCISSOR_TEST);
    ASSERT_EQ(gc->enables.clipPlaneMask, __GL_SCISSOR_CLIP_PLANES | 0x12);
    // The scissor test is not part of the transform group and is still on. Restoring the saved
    // mask as it stands would drop the scissor planes, so the pop has to combine the saved user
    // planes with the current scissor planes.
    __glImmPopAttrib();
    EXPECT_EQ(gc->enables.clipPlaneMask, __GL_SCISSOR_CLIP_PLANES | 0x2)
        << "the user planes come back, the scissor planes stay while scissoring";
}

TEST_F(GlStateFixture, ColorBufferPopMarksTheAlphaTableStale) {
    CreateContext();
    __glImmPushAttrib(GL_COLOR_BUFFER_BIT);
    // With GL_GREATER and a reference of 0.5, alpha 0 fails, so entry 0 of the table becomes 0.
    // Under the saved GL_ALWAYS it passes, so the same entry must read 1 after the pop.
    __glImmAlphaFunc(GL_GREATER, 0.5f);
    ASSERT_EQ(gc->frontBuffer->alphaTestTable[0], 0) << "the table was rebuilt for GL_GREATER";
    __glImmPopAttrib();
    EXPECT_EQ(gc->colorBuffer.alphaFunc, GLenum(GL_ALWAYS));
    EXPECT_EQ(gc->frontBuffer->alphaTestTable[0], 1) << "the pop's validation rebuilt it";
    EXPECT_EQ(gc->alphaTableStale, GL_FALSE);
}

TEST_F(GlStateFixture, TexturePopRecomputesTheEnvironmentBlendFallback) {
    CreateContext();
    __glImmPushAttrib(GL_TEXTURE_BIT);
    // While pushed, a complete texture with the BLEND environment raised the bit.
    gc->texEnv.mode = GL_BLEND;
    // Set by hand in all three masks, with no texture call involved. After GL_MODULATE is back,
    // the pop has to work the bit out again, or drawing would stay on the fallback for a mode no
    // longer in use.
    gc->fallback.pointMask = gc->fallback.lineMask = gc->fallback.polygonMask =
        __GL_FALLBACK_TEX_ENV_BLEND;
    __glImmPopAttrib();
    EXPECT_EQ(gc->texEnv.mode, GLenum(GL_MODULATE));
    EXPECT_EQ(gc->fallback.polygonMask, 0u);
}

TEST_F(GlStateFixture, PopOfTheSharedPaletteEnableMovesThePalettes) {
    CreateContext();
    InstallRecordingStateHooks();
    __GLTexPalette objectPalette{};
    // Plays the part of a texture object's own palette. Enabling the shared palette moves the
    // pointer away from it, and the pop must bring back this very address.
    gc->activePalette = &objectPalette;
    __glImmPushAttrib(GL_TEXTURE_BIT);
    __glImmEnable(GL_SHARED_TEXTURE_PALETTE_EXT);
    ASSERT_EQ(gc->activePalette, &gc->sharedPalette);
    // The enable call above may have queued hooks of its own; without this, one of them could pass
    // for the pop's.
    __glDiscardHookQueue(gc);
    __glImmPopAttrib();
    EXPECT_EQ(gc->activePalette, &objectPalette);
    const std::vector<int> queued = QueuedHookSlots();
    // Searched for anywhere in the queue, because popping the texture group can queue other hooks
    // too and their order is not the point here.
    EXPECT_NE(std::find(queued.begin(), queued.end(), 31), queued.end()) << "the palette hook";
}

// ---- client stack -------------------------------------------------------------------------------
TEST_F(GlStateFixture, ClientGroupsRoundTripWithoutTheArrayEnables) {
    CreateContext();
    // This and the next line are copies by value, taken before any change, and serve as the
    // expected bytes after the pop.
    const __GLPixelStoreMode pack = gc->pixel.packModes;
    const __GLVertexArrays arrays = gc->vertexArray;
    __glImmEnableClientState(GL_NORMAL_ARRAY);
    __glImmPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
    gc->pixel.packModes.alignment = 8;
    gc->pixel.unpackModes.rowLength = 99;
    gc->vertexArray.vertex.size = 3;
    // Just an address at hand that differs from the saved pointer; nothing is drawn, so it is not
    // read as colour data.
    gc->vertexArray.color.pointer = &arrays;
    // The array was enabled when the push was made. It stays disabled after the pop, since this
    // stack does not save the enable.
    __glImmDisableClientState(GL_NORMAL_ARRAY);
    __glImmPopClientAttrib();
    EXPECT_EQ(0, std::memcmp(&gc->pixel.packModes, &pack, sizeof(pack)));
    EXPECT_EQ(gc->pixel.unpackModes.rowLength, 0);
    EXPECT_EQ(0, std::memcmp(&gc->vertexArray, &arrays, sizeof(arrays)));
    EXPECT_EQ(__glImmIsEnabled(GL_NORMAL_ARRAY), GL_FALSE) << "array enables are not pushed";

    // Each bit alone.
    __glImmPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    // Only the pixel store group was pushed, so the alignment returns to its initial 4 while the
    // normal array's stride of 12, changed in the same span, survives the pop.
    gc->pixel.unpackModes.alignment = 2;
    gc->vertexArray.normal.stride = 12;
    __glImmPopClientAttrib();
    EXPECT_EQ(gc->pixel.unpackModes.alignment, 4);
    EXPECT_EQ(gc->vertexArray.normal.stride, 12);
    EXPECT_EQ(TakeError(), GL_NO_ERROR);
}

} // namespace
