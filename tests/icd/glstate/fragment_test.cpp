// Fragment, buffer and rectangle commands: the unit clamp of the alpha reference, clear colour
// and blend colour; the factor, equation, logic-op, stencil and mask checks with their hooks and
// fallbacks; the clear values of the colour-buffer records; the draw-buffer mapping over pixel
// formats; glClear in both forms; the eight glRect forms and the two Rect device procedures.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "icd/swrast/swrast.h"
#include "tests/icd/support/float_values.h"
#include "tests/icd/support/gl_state_fixture.h"

namespace {

using kvxtest::ContextFormat;
using kvxtest::GlStateFixture;
using kvxtest::kInf;
using kvxtest::kNaN;
using kvxtest::RecordedHookCalls;

// Comparing bit patterns tells -0.0 from 0.0, which compare equal as floats, and would let a
// stored NaN be compared at all.
GLuint Bits(GLfloat v) {
    return std::bit_cast<GLuint>(v);
}

// ---- the unit clamp -----------------------------------------------------------------------------
TEST_F(GlStateFixture, UnitClampOfTheAlphaReferenceClearColourAndBlendColour) {
    CreateContext();
    // Expected values by the clamp's bit rule: negative (not -0.0) and negative NaN give 0,
    // above 1.0 and positive NaN give 1.0, -0.0 is kept as given.
    struct Case {
        GLfloat given, stored;
    };
    // The results follow from comparing the bits as integers: a positive NaN such as 0x7FC00000
    // lies above 0x3F800000, the pattern of 1.0, and so becomes 1.0. 1.0000001f is the next float
    // after 1.0 and has to come down to it.
    const Case cases[] = {{-0.0f, -0.0f}, {-0.5f, 0.0f},  {2.0f, 1.0f}, {kNaN, 1.0f},
                          {-kNaN, 0.0f},  {0.25f, 0.25f}, {1.0f, 1.0f}, {1.0000001f, 1.0f}};
    for (const Case& c : cases) {
        __glImmAlphaFunc(GL_LESS, c.given);
        EXPECT_EQ(Bits(gc->colorBuffer.alphaRef), Bits(c.stored)) << c.given;
        // The value under test goes to red and blue here and to green and alpha of the blend
        // colour below; the 0.5 in the other channels is in range.
        __glImmClearColor(c.given, 0.5f, c.given, 0.5f);
        EXPECT_EQ(Bits(gc->colorBuffer.clearColor[0]), Bits(c.stored)) << c.given;
        EXPECT_EQ(Bits(gc->colorBuffer.clearColor[2]), Bits(c.stored)) << c.given;
        __glImmBlendColorEXT(0.5f, c.given, 0.5f, c.given);
        EXPECT_EQ(Bits(gc->colorBuffer.blendColor[1]), Bits(c.stored)) << c.given;
        EXPECT_EQ(Bits(gc->colorBuffer.blendColor[3]), Bits(c.stored)) << c.given;
    }
    EXPECT_EQ(TakeError(), GL_NO_ERROR);
    // The start value -1 cannot come from the clamp, so it would show a query that wrote nothing.
    // The 1.0 expected is left by the last row.
    GLfloat ref = -1;
    __glImmGetFloatv(GL_ALPHA_TEST_REF, &ref);
    EXPECT_EQ(ref, 1.0f);
}

// ---- argument checks ----------------------------------------------------------------------------
TEST_F(GlStateFixture, FragmentCommandsRefuseBadEnumsAndChangeNothing) {
    CreateContext();
    struct Case {
        const char* what;
        std::function<void()> command;
    };
    // The values sit at the edges of the accepted ranges or in gaps between them. 0x8009 lies
    // between GL_MAX_EXT (0x8008) and GL_FUNC_SUBTRACT_EXT (0x800A), 0x8005 just after the
    // constant blend factors and just before GL_FUNC_ADD_EXT. GL_INCR + 2 and GL_DECR + 1 are the
    // same value, 0x1E04, tried in two argument positions.
    const std::vector<Case> cases = {
        {"alpha func below GL_NEVER", [] { __glImmAlphaFunc(GL_NEVER - 1, 0.5f); }},
        {"alpha func above GL_ALWAYS", [] { __glImmAlphaFunc(GL_ALWAYS + 1, 0.5f); }},
        {"equation 0x8009", [] { __glImmBlendEquationEXT(0x8009); }},
        {"equation 0x8005", [] { __glImmBlendEquationEXT(0x8005); }},
        {"source GL_SRC_COLOR", [] { __glImmBlendFunc(GL_SRC_COLOR, GL_ZERO); }},
        {"source GL_ONE_MINUS_SRC_COLOR", [] { __glImmBlendFunc(GL_ONE_MINUS_SRC_COLOR, GL_ONE); }},
        {"destination GL_DST_COLOR", [] { __glImmBlendFunc(GL_ONE, GL_DST_COLOR); }},
        {"destination GL_SRC_ALPHA_SATURATE",
         [] { __glImmBlendFunc(GL_ONE, GL_SRC_ALPHA_SATURATE); }},
        {"destination 0x8005", [] { __glImmBlendFunc(GL_ONE, 0x8005); }},
        {"logic op 0x1510", [] { __glImmLogicOp(0x1510); }},
        {"logic op 0x14FF", [] { __glImmLogicOp(0x14FF); }},
        {"stencil func", [] { __glImmStencilFunc(GL_ALWAYS + 1, 1, 1); }},
        {"stencil fail", [] { __glImmStencilOp(GL_NEVER, GL_KEEP, GL_KEEP); }},
        {"stencil depth fail", [] { __glImmStencilOp(GL_KEEP, GL_INCR + 2, GL_KEEP); }},
        {"stencil depth pass", [] { __glImmStencilOp(GL_KEEP, GL_KEEP, GL_DECR + 1); }},
    };
    // The hooks are installed before the bad calls so that one queued by a refused command would
    // be seen at the end.
    InstallRecordingStateHooks(true);
    // Both copies are taken once, before the loop, and compared after it, so the comparison covers
    // all the refused calls together.
    const __GLColorBufferState colorBuffer = gc->colorBuffer;
    const __GLStencilState stencil = gc->stencil;
    for (const Case& c : cases) {
        c.command();
        EXPECT_EQ(TakeError(), GL_INVALID_ENUM) << c.what;
    }
    EXPECT_EQ(0, std::memcmp(&colorBuffer, &gc->colorBuffer, sizeof(colorBuffer)));
    EXPECT_EQ(0, std::memcmp(&stencil, &gc->stencil, sizeof(stencil)));
    EXPECT_TRUE(QueuedHookSlots().empty());
}

TEST_F(GlStateFixture, BlendFactorsAndEquationsAccepted) {
    CreateContext();
    InstallRecordingStateHooks();
    // The source side takes the destination colour and saturate, the destination side the
    // source colour; both take the four constant factors of the blend-colour extension.
    const GLenum sources[] = {GL_ZERO,
                              GL_ONE,
                              GL_SRC_ALPHA,
                              GL_ONE_MINUS_SRC_ALPHA,
                              GL_DST_ALPHA,
                              GL_ONE_MINUS_DST_ALPHA,
                              GL_DST_COLOR,
                              GL_ONE_MINUS_DST_COLOR,
                              GL_SRC_ALPHA_SATURATE,
                              GL_CONSTANT_COLOR_EXT,
                              GL_ONE_MINUS_CONSTANT_ALPHA_EXT};
    for (GLenum s : sources) {
        // The destination factor is a valid one and stays the same, so an error can come from the
        // source factor alone. The second loop turns this round with GL_ONE as the source.
        __glImmBlendFunc(s, GL_ONE_MINUS_CONSTANT_COLOR_EXT);
        EXPECT_EQ(TakeError(), GL_NO_ERROR) << std::hex << s;
        EXPECT_EQ(gc->colorBuffer.blendSrc, s);
    }
    const GLenum destinations[] = {GL_ZERO,
                                   GL_ONE,
                                   GL_SRC_COLOR,
                                   GL_ONE_MINUS_SRC_COLOR,
                                   GL_ONE_MINUS_DST_ALPHA,
                                   GL_CONSTANT_ALPHA_EXT};
    for (GLenum d : destinations) {
        __glImmBlendFunc(GL_ONE, d);
        EXPECT_EQ(TakeError(), GL_NO_ERROR) << std::hex << d;
        EXPECT_EQ(gc->colorBuffer.blendDst, d);
    }
    // Sixteen or so blend calls with changing factors leave a single entry: a hook that is already
    // waiting is not queued again.
    EXPECT_EQ(QueuedHookSlots(), std::vector<int>{22}); // the blend hook, queued once
    // The accepted equations are 0x8006 to 0x8008 and 0x800A to 0x800B. They are read back through
    // the query, not from the state.
    for (GLenum e : {GL_FUNC_ADD_EXT, GL_MIN_EXT, GL_MAX_EXT, GL_FUNC_SUBTRACT_EXT,
                     GL_FUNC_REVERSE_SUBTRACT_EXT}) {
        __glImmBlendEquationEXT(e);
        EXPECT_EQ(TakeError(), GL_NO_ERROR);
        GLint value = 0;
        __glImmGetIntegerv(GL_BLEND_EQUATION_EXT, &value);
        EXPECT_EQ(GLenum(value), e);
    }
    // Reading the slots does not empty the queue, so the entry from the blend factors is still
    // there, and the equations have added nothing.
    EXPECT_EQ(QueuedHookSlots(), std::vector<int>{22}) << "the equation queues no hook";
}

// The validate pointer is a plain function that receives nothing but the context, so what it sees
// is handed to the test through this global.
bool gStaleAtValidation = false;
// The flag is read before the real validation runs, because the validation rebuilds the table and
// the mark could be gone afterwards.
void ValidateNotingTheAlphaTable(__GLContext* gc) {
    gStaleAtValidation = gc->alphaTableStale;
    __glValidateState(gc);
}

TEST_F(GlStateFixture, AlphaFuncQueuesItsHookAndMarksTheTableStale) {
    CreateContext();
    InstallRecordingStateHooks();
    // The observer takes the place of the context's validate function and passes the call on, so
    // the validation still does its work and the span stage checked at the end is really chosen.
    gc->validate = ValidateNotingTheAlphaTable;
    // The flag starts cleared, so that if it is set later, glAlphaFunc has set it and not the
    // creation of the context.
    gc->alphaTableStale = GL_FALSE;
    __glImmEnable(GL_ALPHA_TEST);
    EXPECT_FALSE(gStaleAtValidation);
    // The queue is emptied after the enable, so that the slot found below belongs to glAlphaFunc.
    __glDiscardHookQueue(gc);
    __glImmAlphaFunc(GL_GEQUAL, 0.5f);
    EXPECT_TRUE(gStaleAtValidation) << "the validation rebuilds the software alpha table";
    EXPECT_EQ(gc->colorBuffer.alphaFunc, GLenum(GL_GEQUAL));
    EXPECT_EQ(QueuedHookSlots(), std::vector<int>{17});
    // With the alpha test enabled, validation puts its span function in the first stage. It is
    // there as soon as the command returns, with no draw in between.
    EXPECT_EQ(gc->spanStages[0], __glSwAlphaTestSpan) << "validated with the new function";
}

TEST_F(GlStateFixture, ColourMaskFallbackFollowsThePartialRule) {
    CreateContext(); // the colour-mask option is set
    InstallRecordingStateHooks();
    struct Case {
        GLboolean r, g, b, a;
        bool partial;
    };
    // Partial: red, green and blue not all 0 and the AND of their bytes 0; alpha is not looked
    // at. The AND is on the bytes as given, so (1, 2, 1) is partial.
    const Case cases[] = {{1, 2, 1, 1, true},       {1, 1, 1, 0, false}, {0, 0, 0, 1, false},
                          {1, 0, 1, 1, true},       {3, 3, 7, 0, false}, {0, 0, 1, 0, true},
                          {255, 255, 255, 1, false}};
    // Partial and full rows alternate, so the fallback bit has to be cleared as well as set, and
    // in the point, line and polygon masks alike.
    for (const Case& c : cases) {
        __glImmColorMask(c.r, c.g, c.b, c.a);
        const GLuint expected = c.partial ? __GL_FALLBACK_COLOR_MASK : 0;
        EXPECT_EQ(gc->fallback.pointMask & __GL_FALLBACK_COLOR_MASK, expected);
        EXPECT_EQ(gc->fallback.lineMask & __GL_FALLBACK_COLOR_MASK, expected);
        EXPECT_EQ(gc->fallback.polygonMask & __GL_FALLBACK_COLOR_MASK, expected);
    }
    // The last row wrote 255 and the state keeps that byte, while the boolean query below returns
    // it as 1.
    EXPECT_EQ(gc->colorBuffer.colorWriteMask[0], 255) << "stored as given";
    // Seven mask calls leave slot 20 in the queue once. The logic op uses the same slot.
    EXPECT_EQ(QueuedHookSlots(), std::vector<int>{20});
    GLboolean mask[4] = {};
    __glImmGetBooleanv(GL_COLOR_WRITEMASK, mask);
    EXPECT_EQ(std::vector<int>(mask, mask + 4), (std::vector<int>{1, 1, 1, 1}));
}

TEST_F(GlStateFixture, LogicOpFallbackNeedsTheEnableAndAnOpOtherThanCopy) {
    CreateContext();
    InstallRecordingStateHooks();
    // The operation is set while the enable is off. It must be remembered without causing a
    // fallback, and the later enable has to compute the fallback from the stored GL_XOR.
    __glImmLogicOp(GL_XOR);
    EXPECT_EQ(gc->fallback.polygonMask & __GL_FALLBACK_LOGIC_OP, 0u) << "GL_COLOR_LOGIC_OP off";
    __glImmEnable(GL_COLOR_LOGIC_OP);
    EXPECT_NE(gc->fallback.polygonMask & __GL_FALLBACK_LOGIC_OP, 0u);
    // GL_COPY writes the source unchanged, so with the enable still on the fallback bit must go
    // away.
    __glImmLogicOp(GL_COPY);
    EXPECT_EQ(gc->fallback.pointMask & __GL_FALLBACK_LOGIC_OP, 0u);
    // The sixteen operations are consecutive values, 0x1500 to 0x150F, so counting from GL_CLEAR
    // to GL_SET reaches all of them.
    for (GLenum op = GL_CLEAR; op <= GL_SET; ++op) {
        __glImmLogicOp(op);
        EXPECT_EQ(TakeError(), GL_NO_ERROR);
        EXPECT_EQ(gc->colorBuffer.logicOp, op);
    }
    // After eighteen glLogicOp calls and one enable the queue holds slot 20 once and nothing else.
    EXPECT_EQ(QueuedHookSlots(), std::vector<int>{20});
}

// ---- stencil ------------------------------------------------------------------------------------
TEST_F(GlStateFixture, StencilValuesAreKeptToEightBits) {
    ContextFormat format;
    format.stencilBits = 8;
    CreateContext(format);
    InstallRecordingStateHooks(true);
    struct Case {
        GLint ref;
        GLuint mask;
        GLuint storedRef, storedMask;
    };
    // The reference is clamped but the mask is cut to its low 8 bits. 300 becomes 255, where
    // cutting would give 44, and -5 becomes 0. The mask 0x100 has no bit within the low eight and
    // becomes 0.
    const Case cases[] = {
        {300, 0x1FF, 255, 0xFF}, {-5, 0xFFFFFF0F, 0, 0x0F}, {7, 3, 7, 3}, {255, 0x100, 255, 0}};
    for (const Case& c : cases) {
        __glImmStencilFunc(GL_LESS, c.ref, c.mask);
        EXPECT_EQ(gc->stencil.stencilRef, c.storedRef) << c.ref;
        EXPECT_EQ(gc->stencil.stencilValueMask, c.storedMask) << c.mask;
    }
    // 0x1FF has nine bits set and keeps the lower eight. The write mask 0xABCD below likewise
    // keeps 0xCD.
    __glImmClearStencil(0x1FF);
    EXPECT_EQ(gc->stencil.stencilClear, 0xFFu);
    __glImmStencilMask(0xABCD);
    EXPECT_EQ(gc->stencil.stencilWriteMask, 0xCDu);
    __glImmStencilOp(GL_INCR, GL_DECR, GL_INVERT);
    EXPECT_EQ(gc->stencil.stencilFail, GLenum(GL_INCR));
    EXPECT_EQ(gc->stencil.stencilDepthFail, GLenum(GL_DECR));
    EXPECT_EQ(gc->stencil.stencilDepthPass, GLenum(GL_INVERT));
    EXPECT_EQ(TakeError(), GL_NO_ERROR);
    // The stencil commands share one hook, so the whole series leaves one entry.
    EXPECT_EQ(QueuedHookSlots(), std::vector<int>{14});
}

TEST_F(GlStateFixture, StencilCommandsRecomputeTheStencilFallback) {
    ContextFormat format;
    format.stencilBits = 8;
    CreateContext(format); // the stencil option is set
    // Enabling the test alone needs no fallback: with the default function and operations each
    // fragment passes and no stencil value changes.
    __glImmEnable(GL_STENCIL_TEST);
    EXPECT_EQ(gc->fallback.polygonMask & __GL_FALLBACK_STENCIL, 0u) << "trivially passing";
    // GL_EQUAL can reject fragments, so the stencil test now matters and the fallback bit is set.
    // Going back to GL_ALWAYS must clear it again.
    __glImmStencilFunc(GL_EQUAL, 1, 0xFF);
    EXPECT_NE(gc->fallback.polygonMask & __GL_FALLBACK_STENCIL, 0u);
    __glImmStencilFunc(GL_ALWAYS, 1, 0xFF);
    EXPECT_EQ(gc->fallback.lineMask & __GL_FALLBACK_STENCIL, 0u);
    // The function still lets everything pass, but GL_REPLACE now writes the reference into the
    // stencil buffer, so the fallback is needed for the operation alone.
    __glImmStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
    EXPECT_NE(gc->fallback.pointMask & __GL_FALLBACK_STENCIL, 0u);
}

// ---- masks and clear values ---------------------------------------------------------------------
TEST_F(GlStateFixture, ClearIndexKeepsSixteenthsWithinTheIndexBits) {
    ContextFormat format;
    format.rgba = false;
    format.colorBits = 8; // index mask 0xFF
    // Double buffering gives the context both a front and a back record, and the loop below reads
    // both.
    format.doubleBuffered = true;
    CreateContext(format);
    struct Case {
        GLfloat given, stored;
    };
    // trunc(c x 16) AND 0xFFF, in sixteenths: the integer part within 8 bits, 4 fraction bits.
    // The sixteenths saturate to the int range (NaN gives 0): 2^27 x 16 = 2^31 gives 0x7FFFFFFF,
    // the float below it 0x7FFFFF80; -2^27 and below give 0x80000000.
    const Case cases[] = {{5.3f, 5.25f},          {0.0f, 0.0f},
                          {255.99f, 255.9375f},   {256.5f, 0.5f},
                          {-1.3f, 254.75f},       {kNaN, 0.0f},
                          {1e30f, 255.9375f},     {3.0625f, 3.0625f},
                          {134217720.0f, 248.0f}, {134217728.0f, 255.9375f},
                          {-134217744.0f, 0.0f},  {kInf, 255.9375f},
                          {-134217728.0f, 0.0f},  {kInf, 255.9375f},
                          {-kInf, 0.0f}};
    for (const Case& c : cases) {
        __glImmClearIndex(c.given);
        EXPECT_EQ(gc->colorBuffer.clearIndex, c.stored) << c.given;
        // The command updates the buffer records at once. In index mode the value sits in the
        // first component of the clear value.
        EXPECT_EQ(gc->frontBuffer->clearValue[0], c.stored);
        EXPECT_EQ(gc->backBuffer->clearValue[0], c.stored);
    }
    // The write mask is an integer and has no fraction bits: 0x1234 is cut to the 8 index bits,
    // 0x34.
    __glImmIndexMask(0x1234);
    EXPECT_EQ(gc->colorBuffer.indexWriteMask, 0x34u);
    GLint mask = 0;
    __glImmGetIntegerv(GL_INDEX_WRITEMASK, &mask);
    EXPECT_EQ(mask, 0x34);
    EXPECT_EQ(TakeError(), GL_NO_ERROR);
}

TEST_F(GlStateFixture, ClearColourFillsEveryColourBufferRecordInInternalUnits) {
    ContextFormat format;
    // Double buffering together with stereo gives the context all four colour buffers, so the loop
    // below finds a record behind each pointer.
    format.doubleBuffered = true;
    format.stereo = true;
    CreateContext(format); // hardware scale 248, 252, 248, 255
    InstallRecordingStateHooks(true);
    __glImmClearColor(1.0f, 0.5f, -1.0f, 0.2f);
    // Each channel is clamped and then multiplied by its own maximum: 0.5 x 252 = 126, and -1
    // becomes 0. Alpha is written as a product because the comparison is exact and 0.2f x 255 is
    // subject to float rounding.
    const std::vector<GLfloat> expected = {248.0f, 126.0f, 0.0f, 0.2f * 255.0f};
    for (__GLSwColorBuffer* b :
         {gc->frontBuffer, gc->backBuffer, gc->frontRightBuffer, gc->backRightBuffer}) {
        // The assertion ends the test before a null record could be dereferenced.
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(kvxtest::Vec(b->clearValue), expected);
    }
    EXPECT_TRUE(QueuedHookSlots().empty()) << "no hook for the clear values";
    GLfloat back[4] = {};
    // The query gives the clamped colour in the range 0 to 1, not the scaled values kept in the
    // records.
    __glImmGetFloatv(GL_COLOR_CLEAR_VALUE, back);
    EXPECT_EQ(kvxtest::Vec(back), (std::vector<GLfloat>{1.0f, 0.5f, 0.0f, 0.2f}));
}

// ---- glDrawBuffer -------------------------------------------------------------------------------
enum class Layout { Single, Double, Stereo, DoubleStereo };

// The buffer drawn into per layout, from the mapping table: 0xFFFF for GL_INVALID_OPERATION (a
// buffer the context does not have), 0xFFFE for the emulated GL_FRONT_AND_BACK (the back-left
// buffer with the emulation flag).
constexpr GLenum kMissing = 0xFFFF;
// Neither marker is the value of a buffer name used in the table, so an entry cannot be read both
// ways.
constexpr GLenum kEmulated = 0xFFFE;

// The layout, converted to int, is the index into drawn. The order of the columns and that of the
// Layout enumerators therefore have to change together, and a new layout needs a new column.
struct DrawBufferCase {
    GLenum mode;
    GLenum drawn[4]; // Single, Double, Stereo, DoubleStereo
};

// A name that covers several buffers is narrowed to those the context has: GL_FRONT without stereo
// is GL_FRONT_LEFT, and GL_RIGHT without a back buffer is GL_FRONT_RIGHT. It is refused when none
// of its buffers exists. GL_FRONT_AND_BACK is emulated in the double layout alone; with stereo as
// well it is kept as it is.
constexpr DrawBufferCase kDrawBufferCases[] = {
    {GL_NONE, {GL_NONE, GL_NONE, GL_NONE, GL_NONE}},
    {GL_FRONT_LEFT, {GL_FRONT_LEFT, GL_FRONT_LEFT, GL_FRONT_LEFT, GL_FRONT_LEFT}},
    {GL_FRONT_RIGHT, {kMissing, kMissing, GL_FRONT_RIGHT, GL_FRONT_RIGHT}},
    {GL_BACK_LEFT, {kMissing, GL_BACK_LEFT, kMissing, GL_BACK_LEFT}},
    {GL_BACK_RIGHT, {kMissing, kMissing, kMissing, GL_BACK_RIGHT}},
    {GL_FRONT, {GL_FRONT_LEFT, GL_FRONT_LEFT, GL_FRONT, GL_FRONT}},
    {GL_BACK, {kMissing, GL_BACK_LEFT, kMissing, GL_BACK}},
    {GL_LEFT, {GL_FRONT_LEFT, GL_LEFT, GL_FRONT_LEFT, GL_LEFT}},
    {GL_RIGHT, {kMissing, kMissing, GL_FRONT_RIGHT, GL_RIGHT}},
    {GL_FRONT_AND_BACK, {GL_FRONT_LEFT, kEmulated, GL_FRONT, GL_FRONT_AND_BACK}},
    {GL_AUX0, {GL_AUX0, GL_AUX0, GL_AUX0, GL_AUX0}}, // the formats have one auxiliary buffer
    {GL_AUX1, {kMissing, kMissing, kMissing, kMissing}},
};

TEST_F(GlStateFixture, DrawBufferMappingOverPixelFormats) {
    // A new context is created for each layout, as the set of buffers is fixed by the pixel
    // format.
    for (Layout layout : {Layout::Single, Layout::Double, Layout::Stereo, Layout::DoubleStereo}) {
        ContextFormat format;
        format.doubleBuffered = layout == Layout::Double || layout == Layout::DoubleStereo;
        format.stereo = layout == Layout::Stereo || layout == Layout::DoubleStereo;
        format.auxBuffers = 1;
        CreateContext(format);
        InstallRecordingStateHooks();
        for (const DrawBufferCase& c : kDrawBufferCases) {
            const GLenum expected = c.drawn[int(layout)];
            __glImmDrawBuffer(GL_FRONT_LEFT); // a known state before each mode
            // The reset to the front-left buffer may queue the draw-buffer hook itself, so the
            // queue and the error are emptied before the mode under test is set.
            __glDiscardHookQueue(gc);
            TakeError();
            __glImmDrawBuffer(c.mode);
            const GLenum error = TakeError();
            GLint requested = 0;
            __glImmGetIntegerv(GL_DRAW_BUFFER, &requested);
            // A refused mode must leave the buffer, the answer to the query and the hook queue as
            // the reset left them.
            if (expected == kMissing) {
                EXPECT_EQ(error, GL_INVALID_OPERATION) << std::hex << c.mode << " " << int(layout);
                EXPECT_EQ(gc->colorBuffer.drawBuffer, GLenum(GL_FRONT_LEFT));
                EXPECT_EQ(requested, GL_FRONT_LEFT);
                EXPECT_TRUE(QueuedHookSlots().empty());
                continue;
            }
            EXPECT_EQ(error, GL_NO_ERROR) << std::hex << c.mode << " " << int(layout);
            // The query returns the name as it was asked for, even where another buffer is drawn
            // into: GL_FRONT in the single layout reads back as GL_FRONT while drawBuffer is
            // GL_FRONT_LEFT.
            EXPECT_EQ(requested, GLint(c.mode));
            const bool emulated = expected == kEmulated;
            // For the emulation the state names the back-left buffer, and the separate flag is
            // what tells it from a plain GL_BACK_LEFT.
            EXPECT_EQ(gc->colorBuffer.drawBuffer, emulated ? GLenum(GL_BACK_LEFT) : expected)
                << std::hex << c.mode << " " << int(layout);
            EXPECT_EQ(gc->frontAndBackEmulated, emulated ? GL_TRUE : GL_FALSE);
            // The hook is queued even when nothing changes: the GL_FRONT_LEFT row sets the buffer
            // that the reset has just chosen.
            EXPECT_EQ(QueuedHookSlots(), std::vector<int>{23});
        }
        // GL_AUX1, the last row, is refused in every layout, so the requested buffer is still the
        // one from the reset. A row added after it that is accepted would change the value
        // expected below.
        __glImmDrawBuffer(0x0123);
        EXPECT_EQ(TakeError(), GL_INVALID_ENUM);
        EXPECT_EQ(gc->colorBuffer.drawBufferRequested, GLenum(GL_FRONT_LEFT));
    }
}

// The flush procedure is a plain function pointer without room for test data, so the count is a
// global. The test sets it to zero before use.
int gFlushes = 0;
void CountFlush(__GLContext*) {
    ++gFlushes;
}

TEST_F(GlStateFixture, LeavingTheEmulatedFrontAndBackFlushesFirst) {
    ContextFormat format;
    format.doubleBuffered = true;
    CreateContext(format);
    // The counter replaces the flush procedure before the first glDrawBuffer, so a flush on
    // entering the emulation would be counted too.
    gc->genericDeviceProcs.Flush = CountFlush;
    gFlushes = 0;
    __glImmDrawBuffer(GL_FRONT_AND_BACK);
    EXPECT_EQ(gc->colorBuffer.drawBuffer, GLenum(GL_BACK_LEFT));
    EXPECT_TRUE(gc->frontAndBackEmulated);
    EXPECT_EQ(gc->drawBufferRecord, gc->backBuffer) << "validated: drawing goes to the back";
    // Asking again for the mode already in force does not leave the emulation, and no flush is
    // due.
    __glImmDrawBuffer(GL_FRONT_AND_BACK);
    EXPECT_EQ(gFlushes, 0) << "staying in the emulation";
    // The flush comes before the check for a missing buffer. The context has no stereo, so the
    // command fails, and the emulation stays on although the count has gone up.
    __glImmDrawBuffer(GL_FRONT_RIGHT); // refused, but the flush has happened
    EXPECT_EQ(TakeError(), GL_INVALID_OPERATION);
    EXPECT_EQ(gFlushes, 1);
    EXPECT_TRUE(gc->frontAndBackEmulated);
    // This leaves the emulation for good, with a second flush. The change to GL_FRONT below starts
    // from an ordinary buffer and adds none.
    __glImmDrawBuffer(GL_BACK);
    EXPECT_EQ(gFlushes, 2);
    EXPECT_FALSE(gc->frontAndBackEmulated);
    __glImmDrawBuffer(GL_FRONT);
    EXPECT_EQ(gFlushes, 2);
    EXPECT_EQ(gc->drawBufferRecord, gc->frontBuffer);
}

// ---- glClear ------------------------------------------------------------------------------------
std::vector<GLbitfield> gClears;
// The mask goes to one list and a marker to the list that the recording hooks fill, so a test can
// check both what was cleared and whether the hooks ran before it.
void RecordClear(__GLContext*, GLbitfield mask) {
    gClears.push_back(mask);
    RecordedHookCalls().push_back(-1); // the clear's place among the hook calls
}

TEST_F(GlStateFixture, ClearChecksItsMaskOnlyInRenderMode) {
    CreateContext();
    gc->genericDeviceProcs.Clear = RecordClear;
    gClears.clear();
    __glImmClear(0x8000);
    EXPECT_EQ(TakeError(), GL_INVALID_VALUE);
    // One unknown bit refuses the whole command, and the valid colour bit beside it clears
    // nothing.
    __glImmClear(GL_COLOR_BUFFER_BIT | 0x1);
    EXPECT_EQ(TakeError(), GL_INVALID_VALUE);
    EXPECT_TRUE(gClears.empty());
    // 0x4700 is the colour (0x4000), stencil (0x400), accumulation (0x200) and depth (0x100) bits
    // together, the full set allowed. The mask reaches the device procedure unchanged.
    __glImmClear(0x4700);
    __glImmClear(GL_DEPTH_BUFFER_BIT);
    EXPECT_EQ(gClears, (std::vector<GLbitfield>{0x4700, GL_DEPTH_BUFFER_BIT}));

    // OpenGL requires a selection buffer before select mode can be entered. Without it the mode
    // would stay GL_RENDER and the clears below would be checked and carried out.
    GLuint names[4];
    __glImmSelectBuffer(4, names);
    __glImmRenderMode(GL_SELECT);
    __glImmClear(0x8000); // nothing drawn, nothing checked
    __glImmClear(GL_COLOR_BUFFER_BIT);
    EXPECT_EQ(TakeError(), GL_NO_ERROR);
    EXPECT_EQ(gClears.size(), 2u);

    // Render mode is restored first, so that the refusal below is due to Begin/End and not to the
    // select mode.
    __glImmRenderMode(GL_RENDER);
    EnterBeginEnd();
    __glImmClear(GL_COLOR_BUFFER_BIT);
    LeaveBeginEnd();
    EXPECT_EQ(TakeError(), GL_INVALID_OPERATION);
    EXPECT_EQ(gClears.size(), 2u);
}

TEST_F(GlStateFixture, HardwareClearRunsTheHookQueueBeforeClearing) {
    CreateContext();
    InstallRecordingStateHooks();
    gc->genericDeviceProcs.Clear = RecordClear;
    gClears.clear();
    // Two state commands with different hooks fill the queue, slot 17 and then slot 22, so that
    // the order in which it is run can be checked.
    __glImmAlphaFunc(GL_LESS, 0.5f);
    __glImmBlendFunc(GL_ONE, GL_ONE);
    // The bad mask is found first, so no hook has run and both entries are still waiting for the
    // valid clear.
    __glHwImmClear(0x8000); // refused before the queue runs
    EXPECT_EQ(TakeError(), GL_INVALID_VALUE);
    EXPECT_TRUE(RecordedHookCalls().empty());
    __glHwImmClear(GL_COLOR_BUFFER_BIT);
    // The hooks run in the order they were queued and the clear, marked -1, comes after them.
    EXPECT_EQ(RecordedHookCalls(), (std::vector<int>{17, 22, -1}));
    EXPECT_TRUE(QueuedHookSlots().empty());
    EXPECT_EQ(gClears, std::vector<GLbitfield>{GL_COLOR_BUFFER_BIT});
    // Which form a call reaches depends on the procedure table: the hardware template holds the
    // one that runs the queue, the immediate table the plain one.
    EXPECT_EQ(__glHwProcTemplate.Clear, __glHwImmClear);
    EXPECT_EQ(__glImmediateProcs.Clear, __glImmClear);
}

// ---- glRect -------------------------------------------------------------------------------------
std::vector<std::vector<GLfloat>> gCorners;
// The coordinates are copied out of the four pointers during the call. The list is cleared first,
// so it holds the corners of the latest rectangle and no others.
void RecordRect(__GLContext*, const GLfloat* v1, const GLfloat* v2, const GLfloat* v3,
                const GLfloat* v4) {
    gCorners.clear();
    for (const GLfloat* v : {v1, v2, v3, v4}) {
        gCorners.push_back({v[0], v[1]});
    }
}

TEST_F(GlStateFixture, RectFormsBuildTheCornersInOrder) {
    CreateContext();
    gc->genericDeviceProcs.Rect = RecordRect;
    // From (x1, y1) and (x2, y2) the corners are (x1, y1), (x2, y1), (x2, y2), (x1, y2).
    const std::vector<std::vector<GLfloat>> unit = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    __glImmRectf(0, 0, 1, 1);
    EXPECT_EQ(gCorners, unit);
    // Doubles are converted to float one by one: 1e300 is beyond the float range and becomes
    // infinity, and the command does not refuse it.
    const GLdouble d1[2] = {0.1, -2.5}, d2[2] = {1e300, 3.0};
    __glImmRectdv(d1, d2);
    EXPECT_EQ(gCorners, (std::vector<std::vector<GLfloat>>{
                            {0.1f, -2.5f}, {kInf, -2.5f}, {kInf, 3}, {0.1f, 3}}));
    __glImmRectd(0.1, 0.2, 0.3, 0.4);
    EXPECT_EQ(gCorners[2], (std::vector<GLfloat>{0.3f, 0.4f})) << "doubles rounded to float";
    // 16777217 is 2^24 + 1, which a float cannot hold. It lies halfway between two floats and
    // rounds to the even one, 16777216.
    __glImmRecti(-3, 16777217, 5, 7);
    EXPECT_EQ(gCorners, (std::vector<std::vector<GLfloat>>{
                            {-3, 16777216.0f}, {5, 16777216.0f}, {5, 7}, {-3, 7}}));
    const GLint i1[2] = {1, 2}, i2[2] = {3, 4};
    __glImmRectiv(i1, i2);
    EXPECT_EQ(gCorners, (std::vector<std::vector<GLfloat>>{{1, 2}, {3, 2}, {3, 4}, {1, 4}}));
    // The extreme shorts fit a float exactly. The second y is below the first and the corners are
    // not sorted, so the direction of the outline follows the arguments.
    __glImmRects(-32768, 2, 32767, -1);
    EXPECT_EQ(gCorners, (std::vector<std::vector<GLfloat>>{
                            {-32768, 2}, {32767, 2}, {32767, -1}, {-32768, -1}}));
    const GLshort s1[2] = {9, 8}, s2[2] = {7, 6};
    __glImmRectsv(s1, s2);
    EXPECT_EQ(gCorners, (std::vector<std::vector<GLfloat>>{{9, 8}, {7, 8}, {7, 6}, {9, 6}}));
    const GLfloat f1[2] = {0, 0}, f2[2] = {1, 1};
    __glImmRectfv(f1, f2);
    EXPECT_EQ(gCorners, unit);

    // The list is emptied so that corners left by the previous call cannot hide a rectangle drawn
    // between Begin and End.
    gCorners.clear();
    EnterBeginEnd();
    __glImmRectf(0, 0, 1, 1);
    LeaveBeginEnd();
    EXPECT_EQ(TakeError(), GL_INVALID_OPERATION);
    EXPECT_TRUE(gCorners.empty());
}

// The generic polygon: Begin, one transformed vertex per corner, End.
std::vector<std::string> gPrimitiveLog;
// The begin procedure has to point the context at the first vertex slot, because the rectangle
// code takes the place for its corners from there.
void RecordBeginPolygon(__GLContext* gc) {
    gPrimitiveLog.push_back("begin");
    gc->nextVertexSlot = &gc->vertexSlots[0];
}
// The clip coordinates must be filled in before this procedure is called, as it logs them at once.
// It then advances the slot itself, so the next corner is written to the next one.
void RecordVertex2(__GLContext* gc, __GLGenericVertex* v, const GLfloat* coords) {
    EXPECT_EQ(v, gc->nextVertexSlot) << "the vertex fills the next slot";
    gPrimitiveLog.push_back("vertex " + std::to_string(coords[0]) + " " +
                            std::to_string(coords[1]) + " clip " + std::to_string(v->clip[0]) +
                            " " + std::to_string(v->clip[1]) + " " + std::to_string(v->clip[3]));
    ++gc->nextVertexSlot;
}
void RecordEnd(__GLContext*) {
    gPrimitiveLog.push_back("end");
}

TEST_F(GlStateFixture, GenericRectIsAPolygonOfTransformedCorners) {
    CreateContext();
    // The begin procedures are indexed by primitive, and the generic rectangle starts a polygon,
    // so that is the entry to replace.
    gc->beginProcs[GL_POLYGON] = RecordBeginPolygon;
    gc->vertex2Proc = RecordVertex2;
    gc->endProc = RecordEnd;
    __glImmTranslatef(10, 20, 0); // clip = corner + (10, 20)
    // The log is shared with the hardware rectangle test, so both empty it before they draw.
    gPrimitiveLog.clear();
    __glImmRectf(1, 2, 3, 4);
    EXPECT_EQ(gPrimitiveLog,
              (std::vector<std::string>{
                  "begin", "vertex 1.000000 2.000000 clip 11.000000 22.000000 1.000000",
                  "vertex 3.000000 2.000000 clip 13.000000 22.000000 1.000000",
                  "vertex 3.000000 4.000000 clip 13.000000 24.000000 1.000000",
                  "vertex 1.000000 4.000000 clip 11.000000 24.000000 1.000000", "end"}));
}

// These three stand in for entries of the procedure table. Unlike the context's own procedures
// above, they have the signatures of the GL commands and receive no context.
void LogBegin(GLenum mode) {
    gPrimitiveLog.push_back("Begin " + std::to_string(mode));
}
void LogVertex2f(GLfloat x, GLfloat y) {
    gPrimitiveLog.push_back("Vertex2f " + std::to_string(x) + " " + std::to_string(y));
}
void LogEnd() {
    gPrimitiveLog.push_back("End");
}

TEST_F(GlStateFixture, HardwareRectIsAQuadThroughTheExecutionTable) {
    CreateContext();
    // The table is a copy of the immediate one, so replacing three entries does not change the
    // table that other tests use.
    __GLProcTable exec = __glImmediateProcs;
    exec.Begin = LogBegin;
    exec.Vertex2f = LogVertex2f;
    exec.End = LogEnd;
    gc->execProcs = &exec;
    gc->hwDeviceProcs.Rect = __glRectAsQuad; // as the context creator sets it
    // The rectangle command goes through the current device procedures, so they are switched to
    // the hardware set. From there __glRectAsQuad calls Begin, Vertex2f and End in the execution
    // table.
    gc->deviceProcs = &gc->hwDeviceProcs;
    gPrimitiveLog.clear();
    __glImmRects(0, 0, 2, 1);
    // Mode 7 is GL_QUADS, where the generic path uses a polygon. The corners come in the same
    // order, one Vertex2f each.
    EXPECT_EQ(gPrimitiveLog,
              (std::vector<std::string>{"Begin 7", "Vertex2f 0.000000 0.000000",
                                        "Vertex2f 2.000000 0.000000", "Vertex2f 2.000000 1.000000",
                                        "Vertex2f 0.000000 1.000000", "End"}));
}

// ---- Begin/End ----------------------------------------------------------------------------------
TEST_F(GlStateFixture, FragmentAndBufferCommandsRefuseInsideBeginEnd) {
    CreateContext();
    InstallRecordingStateHooks(true);
    // The arguments are valid outside Begin/End, so the error expected for each command can come
    // from nothing but the open primitive.
    const std::vector<std::function<void()>> commands = {
        [] { __glImmAlphaFunc(GL_LESS, 0.5f); },
        [] { __glImmBlendColorEXT(1, 1, 1, 1); },
        [] { __glImmBlendEquationEXT(GL_MIN_EXT); },
        [] { __glImmBlendFunc(GL_ONE, GL_ONE); },
        [] { __glImmLogicOp(GL_XOR); },
        [] { __glImmColorMask(0, 0, 0, 0); },
        [] { __glImmIndexMask(0); },
        [] { __glImmClearColor(1, 1, 1, 1); },
        [] { __glImmClearIndex(3); },
        [] { __glImmClearStencil(3); },
        [] { __glImmStencilMask(0); },
        [] { __glImmStencilFunc(GL_LESS, 1, 1); },
        [] { __glImmStencilOp(GL_ZERO, GL_ZERO, GL_ZERO); },
        [] { __glImmDrawBuffer(GL_NONE); },
    };
    const __GLColorBufferState colorBuffer = gc->colorBuffer;
    const __GLStencilState stencil = gc->stencil;
    for (const auto& command : commands) {
        // Begin/End is entered and left around each command, so the error is read separately for
        // every one of them.
        EnterBeginEnd();
        command();
        LeaveBeginEnd();
        EXPECT_EQ(TakeError(), GL_INVALID_OPERATION);
    }
    // No refused command may have stored its arguments, and the empty queue shows that none
    // reached the point where its hook is queued.
    EXPECT_EQ(0, std::memcmp(&colorBuffer, &gc->colorBuffer, sizeof(colorBuffer)));
    EXPECT_EQ(0, std::memcmp(&stencil, &gc->stencil, sizeof(stencil)));
    EXPECT_TRUE(QueuedHookSlots().empty());
}

} // namespace
