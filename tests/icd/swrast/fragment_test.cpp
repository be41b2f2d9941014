// The fragment stores, blending, the alpha test and bitmaps at record level: the 8 x 7 store table
// against its names, the picker, the order of the tests and their stencil side effects, the
// hardware-vertex store, every blend path against worked values, and glBitmap's moves, feedback
// and failures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "icd/families.h"
#include "icd/glstate/glstate.h"
#include "platform/win32/win32.h"
#include "tests/icd/swrast/swrast_fixture.h"

namespace kvxtest {
namespace {

class SwFragments : public SwBufferFixture {};

// ---- the store table ----------------------------------------------------------------------------
TEST_F(SwFragments, StoreTableEntriesAreNamedByRowAndColumn) {
    for (GLuint row = 0; row < 8; ++row) {
        for (GLuint column = 0; column < 7; ++column) {
            const GLuint index =
                __glSwFragmentStoreIndex((row & 1) != 0, (row & 2) != 0, (row & 4) != 0, column);
            ASSERT_EQ(index, row * 7 + column);
            const auto& entry = __glSwFragmentStoreProcs[index];
            if (row == 0 && column == 5) {
                EXPECT_EQ(entry.proc, nullptr);
                continue;
            }
            std::string name = "__glSwStoreFragment";
            if (column != 6 || row > 1) {
                name += __glSwFragmentStoreTestWords[row];
            }
            name += __glSwFragmentStoreBufferWords[column];
            EXPECT_STREQ(entry.name, name.c_str()) << row << ", " << column;
            EXPECT_STREQ(__glProcName(entry.proc), name.c_str());
        }
    }
    EXPECT_EQ(__glSwFragmentStoreProcs[6].proc, __glSwFragmentStoreProcs[13].proc)
        << "rows 0 and 1 share the None store";
}

// The picker: the row from the enabled tests that have buffers (alpha only in RGBA), the column
// from the draw buffer; a single buffer without tests takes the record's own store.
TEST_F(SwFragments, PickerChoosesByTestsAndDrawBuffer) {
    struct Case {
        bool rgba, alpha, stencil, depth;
        GLenum drawBuffer;
        const char* expected; // nullptr: the draw record's own store
    };
    const Case cases[] = {
        {true, false, false, false, GL_BACK_LEFT, nullptr},
        {true, true, false, false, GL_BACK_LEFT, "__glSwStoreFragmentAlphaSingle"},
        {false, true, false, false, GL_BACK_LEFT, nullptr},
        {false, true, true, false, GL_FRONT_AND_BACK, "__glSwStoreFragmentStencilFrontAndBack"},
        {true, true, true, true, GL_NONE, "__glSwStoreFragmentAlphaStencilDepthNone"},
        {true, false, false, true, GL_FRONT, "__glSwStoreFragmentDepthFront"},
        {true, false, false, false, GL_NONE, "__glSwStoreFragmentNone"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.drawBuffer) + (c.rgba ? " rgba" : " index"));
        ContextFormat format;
        format.rgba = c.rgba;
        format.colorBits = c.rgba ? 16 : 8;
        format.doubleBuffered = true;
        format.stencilBits = 8;
        Build(format);
        gc->enables.alphaTest = c.alpha;
        gc->enables.stencilTest = c.stencil;
        gc->enables.depthTest = c.depth;
        gc->colorBuffer.drawBuffer = c.drawBuffer;
        gc->validate(gc);
        if (c.expected == nullptr) {
            EXPECT_EQ(gc->fragmentStoreProc, gc->backBuffer->store);
        } else {
            EXPECT_STREQ(__glProcName(gc->fragmentStoreProc), c.expected);
        }
    }
}

// With GL_NONE the tests still run and update depth and stencil; nothing is stored.
TEST_F(SwFragments, NoneStillUpdatesDepthAndStencil) {
    ContextFormat format;
    format.stencilBits = 8;
    Build(format);
    __glImmEnable(GL_DEPTH_TEST);
    __glImmEnable(GL_STENCIL_TEST);
    __glImmStencilOp(GL_KEEP, GL_KEEP, GL_INCR);
    gc->colorBuffer.drawBuffer = GL_NONE;
    gc->validate(gc);
    SetPixel(&gc->depthBuffer.buffer, 2, 2, 0xFFFF);
    const __GLFragment f = Fragment(2, 2, 31, 63, 31, 255, 1000.0f);
    gc->fragmentStoreProc(gc->drawBufferRecord, &f);
    EXPECT_EQ(Pixel(&gc->depthBuffer.buffer, 2, 2), 1000u);
    EXPECT_EQ(Pixel(&gc->stencilBuffer.buffer, 2, 2), 1u);
    EXPECT_EQ(Pixel(&gc->frontBuffer->buffer, 2, 2), 0u);
}

// A fragment passing the stencil test and failing the depth test gets the depth-fail op and no
// colour; failing the stencil test it gets the fail op and reaches no depth test.
TEST_F(SwFragments, StencilAndDepthFailuresApplyTheirOps) {
    ContextFormat format;
    format.stencilBits = 8;
    Build(format);
    __glImmEnable(GL_DEPTH_TEST);
    __glImmEnable(GL_STENCIL_TEST);
    __glImmStencilFunc(GL_EQUAL, 0, 0xFF);
    __glImmStencilOp(GL_INVERT, GL_INCR, GL_REPLACE);
    SetPixel(&gc->depthBuffer.buffer, 1, 1, 10);
    const __GLFragment behind = Fragment(1, 1, 31, 0, 0, 255, 20.0f);
    gc->fragmentStoreProc(gc->drawBufferRecord, &behind);
    EXPECT_EQ(Pixel(&gc->stencilBuffer.buffer, 1, 1), 1u) << "depth-fail: INCR";
    EXPECT_EQ(Pixel(&gc->frontBuffer->buffer, 1, 1), 0u);
    const __GLFragment front = Fragment(1, 1, 31, 0, 0, 255, 5.0f);
    gc->fragmentStoreProc(gc->drawBufferRecord, &front);
    EXPECT_EQ(Pixel(&gc->stencilBuffer.buffer, 1, 1), 0xFEu) << "stencil fail: INVERT";
    EXPECT_EQ(Pixel(&gc->depthBuffer.buffer, 1, 1), 10u) << "no depth test after a stencil fail";
    // A depth that is not a number or negative reaches the test as 0; one above the maximum as
    // the maximum.
    __glImmDisable(GL_STENCIL_TEST);
    __glImmDepthFunc(GL_ALWAYS);
    const GLfloat depths[] = {-5.0f, __builtin_nanf(""), 1e30f};
    const GLuint stored[] = {0, 0, 0xFFFF};
    for (int i = 0; i < 3; ++i) {
        const __GLFragment f = Fragment(3, 3, 1, 1, 1, 255, depths[i]);
        gc->fragmentStoreProc(gc->drawBufferRecord, &f);
        EXPECT_EQ(Pixel(&gc->depthBuffer.buffer, 3, 3), stored[i]) << depths[i];
    }
}

// The hardware-vertex store writes only the draw record, whatever the draw buffer names, takes
// the nearest alpha level, and clamps an alpha beyond the table.
TEST_F(SwFragments, HardwareVertexStoreWritesTheDrawRecordOnly) {
    ContextFormat format;
    format.doubleBuffered = true;
    Build(format);
    gc->colorBuffer.drawBuffer = GL_FRONT_AND_BACK;
    gc->validate(gc);
    gc->enables.dither = GL_FALSE;
    const __GLFragment f = Fragment(1, 2, 31, 0, 31, 255);
    __glSwStoreFragmentHw(gc->backBuffer, &f);
    EXPECT_EQ(Pixel(&gc->backBuffer->buffer, 1, 2), 0xF81Fu);
    EXPECT_EQ(Pixel(&gc->frontBuffer->buffer, 1, 2), 0u);
    __glImmEnable(GL_ALPHA_TEST);
    __glImmAlphaFunc(GL_GEQUAL, 100.0f / 255.0f);
    const __GLFragment low = Fragment(2, 2, 31, 0, 0, 99.4f);
    const __GLFragment near = Fragment(3, 2, 31, 0, 0, 99.6f);
    const __GLFragment huge = Fragment(4, 2, 31, 0, 0, 1e9f);
    __glSwStoreFragmentHw(gc->backBuffer, &low);
    __glSwStoreFragmentHw(gc->backBuffer, &near);
    __glSwStoreFragmentHw(gc->backBuffer, &huge);
    EXPECT_EQ(Pixel(&gc->backBuffer->buffer, 2, 2), 0u);
    EXPECT_EQ(Pixel(&gc->backBuffer->buffer, 3, 2), 0xF800u) << "99.6 is level 100";
    EXPECT_EQ(Pixel(&gc->backBuffer->buffer, 4, 2), 0xF800u) << "held to level 255";
}

// ---- alpha test and blending --------------------------------------------------------------------
// Reference 0.5 on the 255-level scale is 127.5, level 128 to nearest even; GREATER passes
// 129..255. The table members truncate the fragment's alpha.
TEST_F(SwFragments, AlphaReferenceRoundsToEvenAndGreaterPassesAbove) {
    ContextFormat format;
    format.colorBits = 32;
    format.alphaBits = 8;
    Build(format);
    __glImmEnable(GL_ALPHA_TEST);
    __glImmAlphaFunc(GL_GREATER, 0.5f);
    EXPECT_EQ(gc->frontBuffer->alphaTestTable[128], 0);
    EXPECT_EQ(gc->frontBuffer->alphaTestTable[129], 1);
    EXPECT_EQ(gc->frontBuffer->alphaTestTable[255], 1);
    gc->enables.dither = GL_FALSE;
    const GLfloat alphas[] = {128.9f, 129.0f, -4.0f, 300.0f};
    const bool stored[] = {false, true, false, true};
    for (int i = 0; i < 4; ++i) {
        SetPixel(&gc->frontBuffer->buffer, i, 0, 0);
        const __GLFragment f = Fragment(i, 0, 255, 0, 0, alphas[i]);
        gc->fragmentStoreProc(gc->drawBufferRecord, &f);
        EXPECT_EQ(Pixel(&gc->frontBuffer->buffer, i, 0) != 0, stored[i]) << alphas[i];
    }
}

// Each blend path against values worked by hand on a 5-6-5 buffer without alpha bits (destination
// alpha reads 255) with the source (20, 40, 10, 51), alpha 51 being 0.2, over the destination
// (10, 30, 20).
TEST_F(SwFragments, BlendPathsAgainstWorkedValues) {
    struct Case {
        const char* what;
        GLenum equation, src, dst;
        GLfloat color[4]; // blend colour
        GLuint red, green, blue;
    };
    const Case cases[] = {
        {"ONE, ONE saturates", GL_FUNC_ADD_EXT, GL_ONE, GL_ONE, {}, 30, 63, 30},
        {"ONE, ZERO is the source", GL_FUNC_ADD_EXT, GL_ONE, GL_ZERO, {}, 20, 40, 10},
        // max(d - s, 0): 0, 0, 10
        {"reverse subtract", GL_FUNC_REVERSE_SUBTRACT_EXT, GL_ONE, GL_ONE, {}, 0, 0, 10},
        {"subtract", GL_FUNC_SUBTRACT_EXT, GL_ONE, GL_ONE, {}, 10, 10, 0},
        // d x k: 10 x 0.5, 30 x 0.25, 20 x 1
        {"zero, constant colour",
         GL_FUNC_ADD_EXT,
         GL_ZERO,
         GL_CONSTANT_COLOR_EXT,
         {0.5f, 0.25f, 1.0f, 0.0f},
         5,
         8,
         20},
        // f = min(0.2, 1 - 1) = 0: the destination alone
        {"saturate", GL_FUNC_ADD_EXT, GL_SRC_ALPHA_SATURATE, GL_ONE, {}, 10, 30, 20},
        // s x 0.2 + d x 0.8: 4 + 8 = 12, 8 + 24 = 32, 2 + 16 = 18
        {"src alpha, 1 - src alpha",
         GL_FUNC_ADD_EXT,
         GL_SRC_ALPHA,
         GL_ONE_MINUS_SRC_ALPHA,
         {},
         12,
         32,
         18},
        {"min", GL_MIN_EXT, GL_ONE, GL_ONE, {}, 10, 30, 10},
        {"max", GL_MAX_EXT, GL_ONE, GL_ONE, {}, 20, 40, 20},
    };
    Build({});
    gc->enables.dither = GL_FALSE;
    __glImmEnable(GL_BLEND);
    const GLuint destination = 10u << 11 | 30u << 5 | 20u;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        __glImmBlendEquationEXT(c.equation);
        __glImmBlendFunc(c.src, c.dst);
        __glImmBlendColorEXT(c.color[0], c.color[1], c.color[2], c.color[3]);
        SetPixel(&gc->frontBuffer->buffer, 1, 1, destination);
        const __GLFragment f = Fragment(1, 1, 20, 40, 10, 51);
        gc->fragmentStoreProc(gc->drawBufferRecord, &f);
        const GLuint p = Pixel(&gc->frontBuffer->buffer, 1, 1);
        EXPECT_EQ(p >> 11, c.red);
        EXPECT_EQ((p >> 5) & 63, c.green);
        EXPECT_EQ(p & 31, c.blue);
    }
}

// ---- alpha span stages
// ----------------------------------------------------------------------------
GLint gPlainCount = -1;
std::vector<GLuint> gMaskWords;
void PlainNext(__GLSwColorBuffer*, __GLFragment*, __GLShade*, GLint count) {
    gPlainCount = count;
}
void MaskedNext(__GLSwColorBuffer*, __GLFragment*, __GLShade*, GLint count, GLuint* masks) {
    gMaskWords.assign(masks, masks + (count + 31) / 32);
}

// GREATER 0.5 passes levels 129..255. Levels run in 16.16 from the span's alpha by the shade's
// alpha step (0 unless the shade is smooth); below zero they are held at 0, above the scale they
// wrap through 0xFFFFFF (256 becomes 0). All passing goes to the plain successor, some to the
// masked one with the pass words, none to neither.
TEST_F(SwFragments, AlphaSpanStagesStepTheAlphaAndChooseTheSuccessor) {
    ContextFormat format;
    format.colorBits = 32;
    format.alphaBits = 8;
    Build(format);
    __glImmEnable(GL_ALPHA_TEST);
    __glImmAlphaFunc(GL_GREATER, 0.5f);
    ASSERT_EQ(gc->spanStages[0], __glSwAlphaTestSpan);
    gc->spanStages[1] = PlainNext;
    gc->maskedSpanStages[1] = MaskedNext;
    struct Case {
        const char* what;
        GLfloat start, step;
        bool smooth;
        GLint count;
        GLuint input; // the masked stage's input word 0 (word 1 all set); 0: the plain stage
        GLint plain;  // the count the plain successor got, -1 for none
        std::vector<GLuint> masks;
    };
    const Case cases[] = {
        {"all pass", 200, 0, false, 40, 0, 40, {}},
        {"none pass", 10, 0, false, 40, 0, -1, {}},
        {"rising", 127, 1, true, 5, 0, -1, {0x38000000}},
        {"the step needs smooth shading", 127, 1, false, 5, 0, -1, {}},
        {"held at zero", 130, -100, true, 3, 0, -1, {0x80000000}},
        {"wraps above the scale", 254, 1, true, 4, 0, -1, {0xC0000000}},
        {"second word", 0, 4, true, 40, 0, -1, {0, 0x7F000000}},
        {"masked input", 127, 1, true, 5, 0x50000000, -1, {0x10000000}},
        {"masked, nothing left", 127, 1, true, 5, 0xC0000000, -1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gPlainCount = -1;
        gMaskWords.clear();
        __GLShade shade{};
        shade.smooth = c.smooth;
        shade.dColordx[3] = c.step;
        __GLFragment span = Fragment(0, 0, 0, 0, 0, c.start);
        if (c.input == 0) {
            __glSwAlphaTestSpan(gc->drawBufferRecord, &span, &shade, c.count);
        } else {
            GLuint input[2] = {c.input, 0xFFFFFFFF};
            __glSwAlphaTestMaskedSpan(gc->drawBufferRecord, &span, &shade, c.count, input);
        }
        EXPECT_EQ(gPlainCount, c.plain);
        EXPECT_EQ(gMaskWords, c.masks);
    }
}

// The stencil span stage without a depth stage: the fail op on the pixels that fail, the depth-pass
// op on those that pass, then the successor that fits; the masked stage touches only its input
// pixels.
TEST_F(SwFragments, StencilSpanStagesApplyTheirOpsAndChooseTheSuccessor) {
    ContextFormat format;
    format.depthBits = 0;
    format.stencilBits = 8;
    Build(format);
    __glImmEnable(GL_STENCIL_TEST);
    __glImmStencilFunc(GL_EQUAL, 1, 0xFF);
    __glImmStencilOp(GL_INVERT, GL_KEEP, GL_INCR);
    ASSERT_EQ(gc->spanStages[0], __glSwStencilTestSpan);
    gc->spanStages[1] = PlainNext;
    gc->maskedSpanStages[1] = MaskedNext;
    const __GLSwBuffer* b = &gc->stencilBuffer.buffer;
    struct Case {
        const char* what;
        std::vector<GLuint> before;
        GLuint input; // 0: the plain stage
        GLint plain;
        std::vector<GLuint> masks, after;
    };
    const Case cases[] = {
        {"some pass", {1, 0, 1, 1, 0}, 0, -1, {0xB0000000}, {2, 0xFF, 2, 2, 0xFF}},
        {"all pass", {1, 1, 1, 1, 1}, 0, 5, {}, {2, 2, 2, 2, 2}},
        {"none pass", {0, 3, 0, 3, 0}, 0, -1, {}, {0xFF, 0xFC, 0xFF, 0xFC, 0xFF}},
        {"masked", {1, 0, 1, 1, 0}, 0xA8000000, -1, {0xA0000000}, {2, 0, 2, 1, 0xFF}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (GLint x = 0; x < 5; ++x) {
            SetPixel(b, x, 2, c.before[size_t(x)]);
        }
        gPlainCount = -1;
        gMaskWords.clear();
        __GLShade shade{};
        __GLFragment span = Fragment(0, 2, 0, 0, 0, 0);
        if (c.input == 0) {
            __glSwStencilTestSpan(gc->drawBufferRecord, &span, &shade, 5);
        } else {
            GLuint input[1] = {c.input};
            __glSwStencilTestSpanMasked(gc->drawBufferRecord, &span, &shade, 5, input);
        }
        EXPECT_EQ(gPlainCount, c.plain);
        EXPECT_EQ(gMaskWords, c.masks);
        std::vector<GLuint> after;
        for (GLint x = 0; x < 5; ++x) {
            after.push_back(Pixel(b, x, 2));
        }
        EXPECT_EQ(after, c.after);
    }
}

// The four fast pairs give what the general procedure gives for the same factors.
TEST_F(SwFragments, FastPairsEqualTheGeneralProcedure) {
    ContextFormat format;
    format.colorBits = 32;
    format.alphaBits = 8;
    Build(format);
    __glImmEnable(GL_BLEND);
    const GLenum pairs[][2] = {{GL_SRC_ALPHA, GL_ZERO},
                               {GL_SRC_ALPHA, GL_ONE},
                               {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
                               {GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA}};
    const __GLFragment source = Fragment(2, 3, 200, 100, 50, 77);
    for (const auto& pair : pairs) {
        SCOPED_TRACE(std::to_string(pair[0]) + ", " + std::to_string(pair[1]));
        __glImmBlendFunc(pair[0], pair[1]);
        SetPixel(&gc->frontBuffer->buffer, 2, 3, 0x40A0C0E0);
        __GLFragment fast{}, general{};
        fast.x = general.x = 2;
        fast.y = general.y = 3;
        const __GLFragment* a = gc->blendProc(gc, gc->frontBuffer, &source, &fast);
        gc->srcFactorProc = __glSwBlendFactorProcs[__glSwBlendFactorIndex(pair[0])].proc;
        gc->dstFactorProc = __glSwBlendFactorProcs[__glSwBlendFactorIndex(pair[1])].proc;
        const __GLFragment* b =
            __glSwBlendProcs[__GL_BLEND_ADD].proc(gc, gc->frontBuffer, &source, &general);
        EXPECT_NE(gc->blendProc, __glSwBlendProcs[__GL_BLEND_ADD].proc) << "a fast path";
        EXPECT_FLOAT_EQ(a->red, b->red);
        EXPECT_FLOAT_EQ(a->green, b->green);
        EXPECT_FLOAT_EQ(a->blue, b->blue);
        EXPECT_FLOAT_EQ(a->alpha, b->alpha);
    }
}

// Colour index never blends: the picker leaves the slot and the store ignores BLEND.
TEST_F(SwFragments, ColourIndexNeverBlends) {
    ContextFormat format;
    format.rgba = false;
    format.colorBits = 8;
    Build(format);
    const __GLBlendProc before = gc->blendProc;
    __glImmEnable(GL_BLEND);
    __glImmBlendFunc(GL_ZERO, GL_ZERO);
    EXPECT_EQ(gc->blendProc, before);
    gc->enables.dither = GL_FALSE;
    const __GLFragment f = Fragment(0, 0, 9, 0, 0, 0);
    gc->fragmentStoreProc(gc->drawBufferRecord, &f);
    EXPECT_EQ(Pixel(&gc->frontBuffer->buffer, 0, 0), 9u);
}

// ---- bitmaps ------------------------------------------------------------------------------------
class SwBitmaps : public SwBufferFixture {
protected:
    void SetUp() override {
        SwBufferFixture::SetUp();
        Build({});
        gc->enables.dither = GL_FALSE;
        gc->rasterPos.frontColor[0] = 31;
        gc->rasterPos.frontColor[1] = 63;
        gc->rasterPos.frontColor[2] = 31;
        gc->rasterPos.frontColor[3] = 255;
        Raster(1.0f, 1.0f);
    }
    void Raster(GLfloat x, GLfloat y) {
        gc->rasterPos.window[0] = x;
        gc->rasterPos.window[1] = y;
        gc->rasterPos.window[2] = 0.0f;
        gc->rasterPosValid = GL_TRUE;
    }
    std::string Row(GLint y) {
        std::string row;
        for (GLint x = 0; x < kWidth; ++x) {
            row += Pixel(&gc->frontBuffer->buffer, x, y) != 0 ? '#' : '.';
        }
        return row;
    }
};

// A 10-pixel row takes two bytes, whose low six bits of the second are not the bitmap's; rows go
// upwards from the raster position less the origin, truncated.
TEST_F(SwBitmaps, RowsAreBytesMostSignificantBitFirst) {
    // Client rows start on 4-byte boundaries (the default unpack alignment).
    const GLubyte bits[] = {0xA0, 0x40 | 0x3F, 0, 0,  // row 0: pixels 0, 2, 9 (bits 5..0 ignored)
                            0x01, 0x80,        0, 0}; // row 1: pixels 7, 8
    Raster(1.7f, 2.2f);
    __glImmBitmap(10, 2, 1.5f, 0.0f, 3.0f, -1.0f, bits); // x0 = trunc(0.2) = 0, y0 = 2
    EXPECT_EQ(Row(2), "#.#.....");
    EXPECT_EQ(Row(3), ".......#");
    EXPECT_EQ(Row(1), "........");
    EXPECT_FLOAT_EQ(gc->rasterPos.window[0], 4.7f);
    EXPECT_FLOAT_EQ(gc->rasterPos.window[1], 1.2f);
    EXPECT_EQ(TakeError(), GLenum(GL_NO_ERROR));
}

TEST_F(SwBitmaps, EmptyInvalidAndOtherModesOnlyMoveOrDoNothing) {
    const GLubyte bits[] = {0xFF};
    __glImmBitmap(0, 0, 0, 0, 2.0f, 3.0f, nullptr);
    EXPECT_FLOAT_EQ(gc->rasterPos.window[0], 3.0f) << "a 0 x 0 bitmap moves";
    EXPECT_FLOAT_EQ(gc->rasterPos.window[1], 4.0f);
    gc->rasterPosValid = GL_FALSE;
    __glImmBitmap(8, 1, 0, 0, 2.0f, 3.0f, bits);
    EXPECT_FLOAT_EQ(gc->rasterPos.window[0], 3.0f) << "an invalid position does not move";
    EXPECT_EQ(Row(4), "........");
    Raster(0, 0);
    GLuint names[4] = {};
    __glImmSelectBuffer(4, names);
    __glImmRenderMode(GL_SELECT);
    __glImmBitmap(8, 1, 0, 0, 1.0f, 0.0f, bits);
    EXPECT_EQ(Row(0), "........") << "selection draws nothing";
    EXPECT_FLOAT_EQ(gc->rasterPos.window[0], 1.0f);
    EXPECT_EQ(__glImmRenderMode(GL_RENDER), 0) << "and records no hit";
    GLfloat feedback[16] = {};
    __glImmFeedbackBuffer(16, GL_2D, feedback);
    __glImmRenderMode(GL_FEEDBACK);
    __glImmBitmap(8, 1, 0, 0, 1.0f, 0.0f, bits);
    EXPECT_EQ(feedback[0], GLfloat(GL_BITMAP_TOKEN));
    EXPECT_FLOAT_EQ(feedback[1], 1.0f) << "the position before the move";
    EXPECT_FLOAT_EQ(gc->rasterPos.window[0], 2.0f);
    EXPECT_EQ(Row(0), "........");
    __glImmRenderMode(GL_RENDER);
    __glImmBitmap(-1, 1, 0, 0, 1.0f, 0.0f, bits);
    EXPECT_EQ(TakeError(), GLenum(GL_INVALID_VALUE));
    EXPECT_FLOAT_EQ(gc->rasterPos.window[0], 2.0f);
}

// A packed copy that cannot be had: GL_OUT_OF_MEMORY, nothing drawn, nothing moved. A glyph-sized
// bitmap (at most 512 packed bytes) needs no memory.
TEST_F(SwBitmaps, AllocationFailureDrawsNothing) {
    const std::vector<GLubyte> bits(8 * 70, 0xFF); // 64 x 70: 560 packed bytes
    plat::win32::VirtualFailAfter(0);
    __glImmBitmap(64, 70, 0, 0, 1.0f, 0.0f, bits.data());
    plat::win32::VirtualFailNone();
    EXPECT_EQ(TakeError(), GLenum(GL_OUT_OF_MEMORY));
    EXPECT_EQ(Row(1), "........");
    EXPECT_FLOAT_EQ(gc->rasterPos.window[0], 1.0f);
    plat::win32::VirtualFailAfter(0);
    __glImmBitmap(8, 1, 0, 0, 1.0f, 0.0f, bits.data());
    plat::win32::VirtualFailNone();
    EXPECT_EQ(TakeError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(Row(1), ".#######");
    EXPECT_FLOAT_EQ(gc->rasterPos.window[0], 2.0f);
}

} // namespace
} // namespace kvxtest
