// The software colour, stencil and depth buffers at record level: stores, fetches and clears per
// pixel format, dither and write masks, the logic op, the stencil tables, the per-pixel depth
// tests, the record allocator and the context clear's order.
#include <gtest/gtest.h>

#include <string>

#include "icd/glstate/glstate.h"
#include "platform/win32/win32.h"
#include "tests/icd/swrast/swrast_fixture.h"

namespace kvxtest {
namespace {

class SwBuffers : public SwBufferFixture {};

// ---- colour stores ------------------------------------------------------------------------------
// 5-6-5 stores by hand: a component to nearest is trunc(v + 0.5); dithered it is
// (trunc(16 v + 0.5) + d) >> 4 with d = 0 at (0, 0) and 5 at (3, 3).
TEST_F(SwBuffers, RgbaStoresRoundOrDitherEachComponent) {
    struct Case {
        const char* what;
        bool dither;
        GLint x, y;
        GLfloat r, g, b;
        GLuint red, green, blue;
    };
    const Case cases[] = {
        {"nearest", false, 0, 0, 31.4f, 62.6f, 0.2f, 31, 63, 0},
        {"dither 0", true, 0, 0, 31.4f, 62.6f, 0.2f, 31, 62, 0},
        // 30.7 x 16 + 0.5 = 491.7: 491 >> 4 = 30 at (0, 0), (491 + 5) >> 4 = 31 at (3, 3).
        {"dither 0 low", true, 0, 0, 30.7f, 0.0f, 0.0f, 30, 0, 0},
        {"dither 5", true, 3, 3, 30.7f, 0.0f, 0.0f, 31, 0, 0},
        {"clamped", false, 1, 1, 40.0f, -3.0f, 31.6f, 31, 0, 31},
    };
    Build({});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gc->enables.dither = c.dither;
        const __GLFragment f = Fragment(c.x, c.y, c.r, c.g, c.b, 255.0f);
        gc->frontBuffer->store(gc->frontBuffer, &f);
        const GLuint p = Pixel(&gc->frontBuffer->buffer, c.x, c.y);
        EXPECT_EQ(p >> 11, c.red);
        EXPECT_EQ((p >> 5) & 63, c.green);
        EXPECT_EQ(p & 31, c.blue);
    }
}

// The clip box's low edges are inside, its high edges outside; window row 0 is the last memory row.
TEST_F(SwBuffers, StoresStayInsideTheClipBoxAndRowsRunTopDown) {
    Build({});
    gc->scissorBox[0] = 2;
    gc->scissorBox[1] = 1;
    gc->scissorBox[2] = 3;
    gc->scissorBox[3] = 2;
    __glImmEnable(GL_SCISSOR_TEST); // clip box (2, 1) .. (5, 3)
    const __GLSwBuffer* b = &gc->frontBuffer->buffer;
    const GLint points[][3] = {{2, 1, 1}, {4, 2, 1}, {5, 1, 0}, {2, 3, 0}, {1, 1, 0}, {2, 0, 0}};
    for (const auto& p : points) {
        const __GLFragment f = Fragment(p[0], p[1], 31, 63, 31, 255);
        gc->frontBuffer->store(gc->frontBuffer, &f);
        EXPECT_EQ(Pixel(b, p[0], p[1]), p[2] ? 0xFFFFu : 0u) << p[0] << ", " << p[1];
    }
    __glImmDisable(GL_SCISSOR_TEST);
    const __GLFragment origin = Fragment(0, 0, 31, 0, 0, 255);
    gc->frontBuffer->store(gc->frontBuffer, &origin);
    GLushort first;
    std::memcpy(&first, b->base + (kHeight - 1) * kStridePixels * 2, 2);
    EXPECT_EQ(first, 0xF800) << "window (0, 0) is the first element of the last row";
}

// Store then fetch gives the colour back at every pixel size (8-bit 3-3-2, 5-6-5, 8-8-8 in three
// and four bytes, with and without alpha), and a format without alpha bits reads alpha as full
// intensity.
TEST_F(SwBuffers, RgbaRoundTripsAtEveryPixelSize) {
    struct Case {
        BYTE colorBits, alphaBits;
        GLfloat color[4];
        GLuint pixel;
    };
    const Case cases[] = {
        {8, 0, {5, 2, 1, 255}, 5u << 5 | 2u << 2 | 1u},
        {16, 0, {17, 40, 3, 31}, 17u << 11 | 40u << 5 | 3u},
        {24, 0, {200, 100, 7, 255}, 200u << 16 | 100u << 8 | 7u},
        {32, 8, {200, 100, 7, 99}, 99u << 24 | 200u << 16 | 100u << 8 | 7u},
        // No alpha bits in 32: alpha sits at shift 32 and contributes nothing.
        {32, 0, {200, 100, 7, 255}, 200u << 16 | 100u << 8 | 7u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.colorBits));
        ContextFormat format;
        format.colorBits = c.colorBits;
        format.alphaBits = c.alphaBits;
        Build(format);
        const __GLFragment f = Fragment(3, 2, c.color[0], c.color[1], c.color[2], c.color[3]);
        gc->frontBuffer->store(gc->frontBuffer, &f);
        EXPECT_EQ(Pixel(&gc->frontBuffer->buffer, 3, 2), c.pixel);
        EXPECT_EQ(Pixel(&gc->frontBuffer->buffer, 4, 2), 0u) << "the neighbour is untouched";
        GLfloat back[4] = {-1, -1, -1, -1};
        gc->frontBuffer->fetch(gc->frontBuffer, 3, 2, back);
        EXPECT_EQ(back[0], c.color[0]);
        EXPECT_EQ(back[1], c.color[1]);
        EXPECT_EQ(back[2], c.color[2]);
        EXPECT_EQ(back[3], c.alphaBits != 0 ? c.color[3] : 255.0f);
    }
}

// Colour index: the index rounded and held to the index mask (a negative index becomes the mask),
// the index write mask, and the round trip.
TEST_F(SwBuffers, IndexStoresHoldTheIndexToTheMask) {
    ContextFormat format;
    format.rgba = false;
    format.colorBits = 8;
    Build(format);
    __glImmDisable(GL_DITHER);
    struct Case {
        GLfloat index;
        GLuint writeMask;
        GLuint before, after;
    };
    const Case cases[] = {
        {7.4f, 0xFF, 0, 7},     {7.6f, 0xFF, 0, 8},       {300.0f, 0xFF, 0, 0xFF},
        {-2.0f, 0xFF, 0, 0xFF}, {0xAB, 0x0F, 0x50, 0x5B},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        __glImmIndexMask(c.writeMask);
        SetPixel(&gc->frontBuffer->buffer, 1, 1, c.before);
        const __GLFragment f = Fragment(1, 1, c.index, 0, 0, 0);
        gc->frontBuffer->store(gc->frontBuffer, &f);
        EXPECT_EQ(Pixel(&gc->frontBuffer->buffer, 1, 1), c.after);
        GLfloat back[4] = {-1, -1, -1, -1};
        gc->frontBuffer->fetch(gc->frontBuffer, 1, 1, back);
        EXPECT_EQ(back[0], GLfloat(c.after));
        EXPECT_EQ(back[1], 0.0f);
    }
}

// The colour-index clear: the index write mask keeps the protected bits, an index above the mask
// is the mask, a fraction is dithered only with DITHER on (6.5 x 16 + 0.5 = 104.5: 104 >> 4 = 6
// where the matrix has 0, (104 + 8) >> 4 = 7 where it has 8).
TEST_F(SwBuffers, IndexClearsKeepProtectedBitsAndDitherFractions) {
    ContextFormat format;
    format.rgba = false;
    format.colorBits = 8;
    Build(format);
    __GLSwColorBuffer* front = gc->frontBuffer;
    const __GLSwBuffer* b = &front->buffer;
    Fill(b, 0x50);
    __glImmIndexMask(0x0F);
    front->clearValue[0] = GLfloat(0xAB);
    front->clear(front);
    EXPECT_EQ(Pixel(b, 0, 0), 0x5Bu);
    EXPECT_EQ(Pixel(b, kWidth, 0), 0x50u) << "the padding";
    __glImmIndexMask(0xFF);
    front->clearValue[0] = 300.0f;
    front->clear(front);
    EXPECT_EQ(Pixel(b, 3, 3), 0xFFu);
    front->clearValue[0] = 6.5f;
    __glImmDisable(GL_DITHER);
    front->clear(front);
    EXPECT_EQ(Pixel(b, 1, 0), 6u);
    __glImmEnable(GL_DITHER);
    front->clear(front);
    EXPECT_EQ(Pixel(b, 0, 0), 6u);
    EXPECT_EQ(Pixel(b, 1, 0), 7u);
}

// The sixteen logic ops against their truth table: op n gives, for source bit s and destination
// bit d, bit (3 - 2 s - d) of n.
TEST_F(SwBuffers, LogicOpsFollowTheirTruthTablesAtEverySize) {
    for (const BYTE bits : {BYTE(8), BYTE(16), BYTE(24), BYTE(32)}) {
        ContextFormat format;
        format.colorBits = bits;
        format.alphaBits = bits == 32 ? 8 : 0;
        Build(format);
        const __GLSwBuffer* b = &gc->frontBuffer->buffer;
        const GLuint all = bits == 8 ? 0xFF : bits == 16 ? 0xFFFF : bits == 24 ? 0xFFFFFF : ~0u;
        // Source: red and blue full, green zero; destination: a pattern over every field.
        GLuint source = bits == 8 ? 0xE3 : bits == 16 ? 0xF81F : 0x00FF00FF;
        if (bits == 32) {
            source |= 0xFF000000u;
        }
        const GLuint destination = 0xA5C3A5C3u & all;
        __glImmEnable(GL_COLOR_LOGIC_OP);
        for (GLuint n = 0; n < 16; ++n) {
            __glImmLogicOp(GL_CLEAR + n);
            SetPixel(b, 2, 2, destination);
            const GLfloat full = bits == 8 ? 7.0f : bits == 16 ? 31.0f : 255.0f;
            const GLfloat blue = bits == 8 ? 3.0f : full;
            const __GLFragment f = Fragment(2, 2, full, 0, blue, 255);
            gc->frontBuffer->store(gc->frontBuffer, &f);
            GLuint expected = 0;
            for (GLuint bit = 0; bit < 32; ++bit) {
                const GLuint s = (source >> bit) & 1, d = (destination >> bit) & 1;
                expected |= ((n >> (3 - 2 * s - d)) & 1) << bit;
            }
            EXPECT_EQ(Pixel(b, 2, 2), expected & all)
                << std::hex << "bits " << std::dec << int(bits) << " op " << n;
        }
    }
}

// A colour write mask with red off keeps the destination's red, on store and on clear.
TEST_F(SwBuffers, RedMaskedOffKeepsTheDestinationRed) {
    Build({});
    const __GLSwBuffer* b = &gc->frontBuffer->buffer;
    Fill(b, 0x5555);
    __glImmColorMask(GL_FALSE, GL_TRUE, GL_TRUE, GL_TRUE);
    const __GLFragment f = Fragment(1, 1, 31, 63, 31, 255);
    gc->frontBuffer->store(gc->frontBuffer, &f);
    EXPECT_EQ(Pixel(b, 1, 1), (0x5555u & 0xF800) | 0x07FF);
    gc->frontBuffer->clearValue[0] = 31.0f;
    gc->frontBuffer->clearValue[1] = 0.0f;
    gc->frontBuffer->clearValue[2] = 0.0f;
    gc->frontBuffer->clear(gc->frontBuffer);
    EXPECT_EQ(Pixel(b, 4, 5), 0x5555u & 0xF800);
    EXPECT_EQ(Pixel(b, 9, 5), 0x5555u) << "the row padding is not the window's";
}

// A clear colour integral in colour-scale units is written as it is with DITHER on; a fraction is
// dithered per pixel (6.5 x 16 + 0.5 = 104.5: 104 >> 4 = 6 where the matrix has 0, 7 where 8).
TEST_F(SwBuffers, ClearsDitherOnlyAFractionalColour) {
    Build({});
    const __GLSwBuffer* b = &gc->frontBuffer->buffer;
    __glImmEnable(GL_DITHER);
    GLfloat* c = gc->frontBuffer->clearValue;
    c[0] = 6.0f;
    c[1] = 0.0f;
    c[2] = 0.0f;
    gc->frontBuffer->clear(gc->frontBuffer);
    EXPECT_EQ(Pixel(b, 0, 0) >> 11, 6u);
    EXPECT_EQ(Pixel(b, 1, 0) >> 11, 6u);
    c[0] = 6.5f;
    gc->frontBuffer->clear(gc->frontBuffer);
    EXPECT_EQ(Pixel(b, 0, 0) >> 11, 6u);
    EXPECT_EQ(Pixel(b, 1, 0) >> 11, 7u);
}

// glClear(GL_COLOR_BUFFER_BIT) with GL_FRONT_AND_BACK clears front, front-right, back, back-right
// in that order.
TEST_F(SwBuffers, FrontAndBackClearsTheFourBuffersInOrder) {
    ContextFormat format;
    format.doubleBuffered = true;
    format.stereo = true;
    Build(format);
    static std::vector<__GLSwColorBuffer*> order;
    order.clear();
    for (__GLSwColorBuffer* b : Colors()) {
        b->clear = [](__GLSwColorBuffer* buffer) { order.push_back(buffer); };
    }
    gc->colorBuffer.drawBuffer = GL_FRONT_AND_BACK;
    __glSwClear(gc, GL_COLOR_BUFFER_BIT);
    EXPECT_EQ(order, (std::vector<__GLSwColorBuffer*>{gc->frontBuffer, gc->frontRightBuffer,
                                                      gc->backBuffer, gc->backRightBuffer}));
}

// ---- stencil ------------------------------------------------------------------------------------
TEST_F(SwBuffers, StencilOpsSaturateInvertAndKeepTheWriteMask) {
    ContextFormat format;
    format.stencilBits = 8;
    Build(format);
    __GLSwStencilBuffer* s = &gc->stencilBuffer;
    __glImmEnable(GL_STENCIL_TEST);
    struct Case {
        GLenum op;
        GLuint reference, writeMask, before, after;
    };
    const Case cases[] = {
        {GL_INCR, 0, 0xFF, 255, 255},     {GL_INCR, 0, 0xFF, 254, 255},
        {GL_DECR, 0, 0xFF, 0, 0},         {GL_DECR, 0, 0xFF, 1, 0},
        {GL_INVERT, 0, 0xFF, 0x0F, 0xF0}, {GL_REPLACE, 0xAB, 0x0F, 0x50, 0x5B},
        {GL_ZERO, 0, 0xF0, 0x5A, 0x0A},   {GL_KEEP, 0x12, 0xFF, 0x77, 0x77},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.op) + " on " + std::to_string(c.before));
        __glImmStencilFunc(GL_ALWAYS, GLint(c.reference), 0xFF);
        __glImmStencilMask(c.writeMask);
        __glImmStencilOp(GL_KEEP, GL_KEEP, c.op);
        *Element(&s->buffer, 3, 4) = GLubyte(c.before);
        s->depthPassOp(s, 3, 4);
        EXPECT_EQ(*Element(&s->buffer, 3, 4), c.after);
    }
}

// The test compares reference AND value mask with stored AND value mask.
TEST_F(SwBuffers, StencilTestMasksBothSides) {
    ContextFormat format;
    format.stencilBits = 8;
    Build(format);
    __GLSwStencilBuffer* s = &gc->stencilBuffer;
    __glImmEnable(GL_STENCIL_TEST);
    __glImmStencilFunc(GL_EQUAL, 0x13, 0x0F);
    *Element(&s->buffer, 0, 0) = 0xF3;
    EXPECT_TRUE(s->test(s, 0, 0));
    *Element(&s->buffer, 0, 0) = 0xF4;
    EXPECT_FALSE(s->test(s, 0, 0));
    __glImmStencilFunc(GL_LESS, 0x13, 0xFF); // passes when 0x13 < stored
    *Element(&s->buffer, 0, 0) = 0x13;
    EXPECT_FALSE(s->test(s, 0, 0));
    *Element(&s->buffer, 0, 0) = 0x14;
    EXPECT_TRUE(s->test(s, 0, 0));
}

TEST_F(SwBuffers, StencilClearHonoursTheWriteMaskAndTheClipBox) {
    ContextFormat format;
    format.stencilBits = 8;
    Build(format);
    const __GLSwBuffer* b = &gc->stencilBuffer.buffer;
    Fill(b, 0x5A);
    __glImmClearStencil(0xFF);
    __glImmStencilMask(0);
    __glSwClear(gc, GL_STENCIL_BUFFER_BIT);
    EXPECT_EQ(Pixel(b, 0, 0), 0x5Au) << "write mask 0 changes nothing";
    __glImmStencilMask(0x0F);
    __glImmScissor(1, 2, 3, 2);
    __glImmEnable(GL_SCISSOR_TEST);
    __glSwClear(gc, GL_STENCIL_BUFFER_BIT);
    EXPECT_EQ(Pixel(b, 1, 2), 0x5Fu);
    EXPECT_EQ(Pixel(b, 3, 3), 0x5Fu);
    EXPECT_EQ(Pixel(b, 4, 3), 0x5Au);
    EXPECT_EQ(Pixel(b, 1, 4), 0x5Au);
    EXPECT_EQ(Pixel(b, 0, 2), 0x5Au);
    EXPECT_EQ(Pixel(b, 1, 1), 0x5Au);
}

// ---- depth --------------------------------------------------------------------------------------
TEST_F(SwBuffers, DepthClearScalesTheClearDepthToTheMaximum) {
    struct Case {
        BYTE bits;
        GLdouble depth;
        GLboolean write;
        GLuint expected;
    };
    const Case cases[] = {
        {16, 1.0, GL_TRUE, 0xFFFF},   {16, 0.5, GL_TRUE, 0x7FFF},  {32, 1.0, GL_TRUE, 0xFFFFFF},
        {32, 0.5, GL_TRUE, 0x7FFFFF}, {16, 1.0, GL_FALSE, 0x1234}, {32, 0.25, GL_FALSE, 0x1234},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.bits) + " " + std::to_string(c.depth));
        ContextFormat format;
        format.depthBits = c.bits;
        Build(format);
        const __GLSwBuffer* b = &gc->depthBuffer.buffer;
        Fill(b, 0x1234);
        __glImmClearDepth(c.depth);
        __glImmDepthMask(c.write);
        __glSwClear(gc, GL_DEPTH_BUFFER_BIT);
        EXPECT_EQ(Pixel(b, 0, 0), c.expected);
        EXPECT_EQ(Pixel(b, kWidth - 1, kHeight - 1), c.expected);
        EXPECT_EQ(Pixel(b, kWidth, 0), 0x1234u) << "the padding";
    }
}

// Each per-pixel table entry is the procedure its index names, and behaves as its function says.
TEST_F(SwBuffers, PerPixelDepthTablesMatchTheirNamesAndFunctions) {
    const char* functions[] = {"Never",   "Less",     "Equal",  "LEqual",
                               "Greater", "NotEqual", "GEqual", "Always"};
    for (const BYTE bits : {BYTE(16), BYTE(32)}) {
        ContextFormat format;
        format.depthBits = bits;
        Build(format);
        __GLSwDepthBuffer* d = &gc->depthBuffer;
        const auto& table = bits == 16 ? __glSwDepthPixel16Procs : __glSwDepthPixel32Procs;
        for (GLenum func = GL_NEVER; func <= GL_ALWAYS; ++func) {
            for (const bool write : {true, false}) {
                const GLuint index = GLuint(func - GL_NEVER) + (write ? 0 : 8);
                ASSERT_EQ(__glSwDepthPixelIndex(func, write), index);
                std::string name = "__glSwDepthPixel" + std::to_string(bits) + functions[index % 8];
                if (func != GL_NEVER) {
                    name += write ? "Write" : "NoWrite";
                }
                EXPECT_STREQ(__glProcName(table[index]), name.c_str());
                __glImmDepthFunc(func);
                __glImmDepthMask(write ? GL_TRUE : GL_FALSE);
                EXPECT_EQ(d->pixelTest, table[index]) << "the pick";
                // Stored 100 against 99, 100, 101.
                const bool less[] = {true, false, false}, equal[] = {false, true, false};
                for (int k = 0; k < 3; ++k) {
                    SetPixel(&d->buffer, 1, 1, 100);
                    const GLuint z = 99 + GLuint(k);
                    bool expected = false;
                    switch (func) {
                    case GL_LESS:
                        expected = less[k];
                        break;
                    case GL_EQUAL:
                        expected = equal[k];
                        break;
                    case GL_LEQUAL:
                        expected = less[k] || equal[k];
                        break;
                    case GL_GREATER:
                        expected = !less[k] && !equal[k];
                        break;
                    case GL_NOTEQUAL:
                        expected = !equal[k];
                        break;
                    case GL_GEQUAL:
                        expected = !less[k];
                        break;
                    case GL_ALWAYS:
                        expected = true;
                        break;
                    default:
                        break;
                    }
                    EXPECT_EQ(bool(d->pixelTest(d, 1, 1, z)), expected) << name << " z " << z;
                    EXPECT_EQ(Pixel(&d->buffer, 1, 1), expected && write ? z : 100u) << name;
                }
            }
        }
    }
}

// ---- the allocator ------------------------------------------------------------------------------
// A resize whose memory cannot be had keeps the old memory, width and height, and reports it.
TEST_F(SwBuffers, AFailedResizeKeepsTheOldMemory) {
    ContextFormat format;
    format.depthBits = 16;
    format.stencilBits = 8;
    Build(format);
    __GLSwDepthBuffer* d = &gc->depthBuffer;
    d->buffer.base = nullptr;
    d->buffer.size = 0;
    ASSERT_EQ(d->resize(d, 4, 3), 4);
    EXPECT_EQ(d->buffer.size, GLuint((4 * 3 + 1) * 2 - 1));
    EXPECT_EQ(d->buffer.stride, 4);
    GLubyte* const base = d->buffer.base;
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(d->resize(d, 2, 2), 2) << "a shrink keeps the memory";
    EXPECT_EQ(d->buffer.base, base);
    plat::win32::VirtualFailAfter(0);
    EXPECT_EQ(d->resize(d, 400, 300), 0);
    plat::win32::VirtualFailNone();
    EXPECT_EQ(TakeError(), GLenum(GL_OUT_OF_MEMORY));
    EXPECT_EQ(d->buffer.base, base);
    EXPECT_EQ(d->buffer.width, 2);
    EXPECT_EQ(d->buffer.height, 2);
    EXPECT_EQ(d->buffer.stride, 2);

    __GLSwStencilBuffer* s = &gc->stencilBuffer;
    s->buffer.base = nullptr;
    s->buffer.size = 0;
    plat::win32::VirtualFailAfter(0);
    EXPECT_EQ(s->resize(s, 5, 5), 0);
    plat::win32::VirtualFailNone();
    EXPECT_EQ(TakeError(), GLenum(GL_OUT_OF_MEMORY));
    EXPECT_EQ(s->buffer.base, nullptr);
    // The context's teardown frees what the resize allocated (the fixture checks every page).
}

} // namespace
} // namespace kvxtest
