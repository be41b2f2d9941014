// The software lines at record level: the fragments each line procedure hands to the fragment
// store (recorded in place of it): the diamond-exit rule, widths, the stipple and its counters,
// antialiased coverage, colours, texture and far positions; and the forms over hardware-path
// vertices, which store into the draw record.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include "icd/swrast/swrast.h"
#include "tests/icd/swrast/swrast_fixture.h"

namespace kvxtest {
namespace {

using PixelList = std::vector<std::pair<GLint, GLint>>;

std::vector<__GLFragment>& Stored() {
    static std::vector<__GLFragment> stored;
    return stored;
}
void RecordStore(__GLSwColorBuffer*, const __GLFragment* f) {
    Stored().push_back(*f);
}

struct TextureCall {
    GLfloat s, t;
};
std::vector<TextureCall>& TextureCalls() {
    static std::vector<TextureCall> calls;
    return calls;
}
void RecordTexture(__GLContext*, __GLFragment*, GLfloat s, GLfloat t, GLfloat) {
    TextureCalls().push_back({s, t});
}

class SwLines : public SwBufferFixture {
protected:
    void SetUp() override {
        SwBufferFixture::SetUp();
        Build({});
        Stored().clear();
        TextureCalls().clear();
        gc->fragmentStoreProc = RecordStore;
        for (__GLGenericVertex* v : {&a_, &b_}) {
            v->color = v->frontColor;
            v->texture[3] = 1.0f;
            v->window[3] = 1.0f;
        }
        Color(&a_, 10.0f);
        Color(&b_, 20.0f);
    }

    static void Color(__GLGenericVertex* v, GLfloat value) {
        for (GLfloat& c : v->frontColor) {
            c = value;
        }
    }

    void Line(GLfloat x0, GLfloat y0, GLfloat x1, GLfloat y1) {
        a_.window[0] = x0;
        a_.window[1] = y0;
        b_.window[0] = x1;
        b_.window[1] = y1;
        if (gc->enables.lineSmooth) {
            __glSwRenderAntialiasedLine(gc, &a_, &b_);
        } else {
            __glSwRenderLine(gc, &a_, &b_);
        }
    }

    // The pixels stored since the last clear, in order.
    static PixelList Drawn() {
        PixelList pixels;
        for (const __GLFragment& f : Stored()) {
            pixels.push_back({f.x, f.y});
        }
        Stored().clear();
        return pixels;
    }
    static PixelList Row(GLint y, std::initializer_list<GLint> xs) {
        PixelList pixels;
        for (GLint x : xs) {
            pixels.push_back({x, y});
        }
        return pixels;
    }

    __GLGenericVertex a_{}, b_{};
};

TEST_F(SwLines, AliasedLinesFollowTheDiamondExitRule) {
    struct Case {
        GLfloat x0, y0, x1, y1;
        PixelList pixels;
    };
    const Case cases[] = {
        // Both ends inside their diamonds: the first pixel is drawn, the last is not.
        {0.5f, 0.5f, 4.5f, 0.5f, Row(0, {0, 1, 2, 3})},
        {4.5f, 0.5f, 0.5f, 0.5f, Row(0, {4, 3, 2, 1})},
        // Neither end inside a diamond (on pixel corners): each end hands its pixel on.
        {0.0f, 0.5f, 4.0f, 0.5f, Row(0, {0, 1, 2, 3})},
        // Both ends in the diamond of pixel 0: nothing.
        {0.3f, 0.5f, 0.6f, 0.5f, {}},
        // A zero-length line.
        {2.5f, 2.5f, 2.5f, 2.5f, {}},
        // y-major, going down.
        {1.5f, 4.5f, 2.5f, 0.5f, {{1, 4}, {1, 3}, {2, 2}, {2, 1}}},
    };
    for (const Case& c : cases) {
        Line(c.x0, c.y0, c.x1, c.y1);
        EXPECT_EQ(Drawn(), c.pixels) << c.x0 << "," << c.y0 << " - " << c.x1 << "," << c.y1;
    }
}

// Lines joined end to end share no pixel and leave no gap: a closed square of four lines through
// pixel centres draws each of its 12 edge pixels exactly once.
TEST_F(SwLines, JoinedLinesDrawEachPixelOnce) {
    const GLfloat corners[5][2] = {
        {1.5f, 1.5f}, {4.5f, 1.5f}, {4.5f, 4.5f}, {1.5f, 4.5f}, {1.5f, 1.5f}};
    for (int i = 0; i < 4; ++i) {
        Line(corners[i][0], corners[i][1], corners[i + 1][0], corners[i + 1][1]);
    }
    std::map<std::pair<GLint, GLint>, int> counts;
    for (const auto& p : Drawn()) {
        ++counts[p];
    }
    EXPECT_EQ(counts.size(), 12u);
    for (const auto& [pixel, n] : counts) {
        EXPECT_EQ(n, 1) << pixel.first << "," << pixel.second;
    }
}

TEST_F(SwLines, WideLinesAreParallelLinesAcrossTheMinorAxis) {
    struct Case {
        GLint width;
        GLfloat x0, y0, x1, y1;
        PixelList pixels;
    };
    const Case cases[] = {
        // Width 3 at minor offsets -1, 0, +1.
        {3, 0.5f, 2.5f, 2.5f, 2.5f, {{0, 1}, {1, 1}, {0, 2}, {1, 2}, {0, 3}, {1, 3}}},
        // Width 2 at -0.5 and +0.5: the rows on either side of y = 2.7.
        {2, 0.5f, 2.7f, 2.5f, 2.7f, {{0, 2}, {1, 2}, {0, 3}, {1, 3}}},
        // A 45-degree line is x-major: its copies lie above one another, not side by side.
        {2, 0.5f, 0.5f, 2.5f, 2.5f, {{0, 0}, {1, 1}, {0, 1}, {1, 2}}},
        // y-major: copies side by side.
        {3, 2.5f, 0.5f, 2.5f, 2.5f, {{1, 0}, {1, 1}, {2, 0}, {2, 1}, {3, 0}, {3, 1}}},
    };
    for (const Case& c : cases) {
        gc->line.lineWidthInt = c.width;
        Line(c.x0, c.y0, c.x1, c.y1);
        EXPECT_EQ(Drawn(), c.pixels) << "width " << c.width;
    }
}

// Pattern 0x00FF with repeat 2: 16 pixels drawn, 16 skipped, 16 drawn; the next line of a strip
// takes the pattern up where the last one left it, and every copy of a wide line has the phase.
TEST_F(SwLines, TheStipplePatternRunsOnAlongAStrip) {
    gc->enables.lineStipple = GL_TRUE;
    gc->line.lineStipplePattern = 0x00FF;
    gc->line.lineStippleFactor = 2;
    gc->lineStippleBit = 0;
    gc->lineStippleRepeat = 0;
    auto xs = [](const PixelList& pixels) {
        std::vector<GLint> out;
        for (const auto& p : pixels) {
            out.push_back(p.first);
        }
        return out;
    };
    auto range = [](GLint from, GLint to) {
        std::vector<GLint> out;
        for (GLint x = from; x < to; ++x) {
            out.push_back(x);
        }
        return out;
    };
    Line(0.5f, 0.5f, 40.5f, 0.5f); // pixels 0..39
    std::vector<GLint> expected = range(0, 16);
    for (GLint x : range(32, 40)) {
        expected.push_back(x);
    }
    EXPECT_EQ(xs(Drawn()), expected);
    EXPECT_EQ(gc->lineStippleBit, 4u); // 40 pixels of 2: bit 20 mod 16
    EXPECT_EQ(gc->lineStippleRepeat, 0u);

    Line(40.5f, 0.5f, 70.5f, 0.5f); // pixels 40..69: 40..47 finish the drawn run
    std::vector<GLint> second = range(40, 48);
    for (GLint x : range(64, 70)) {
        second.push_back(x);
    }
    EXPECT_EQ(xs(Drawn()), second);

    // Three copies, each from the same phase; the counters end as after one.
    gc->lineStippleBit = 7;
    gc->lineStippleRepeat = 1;
    gc->line.lineWidthInt = 3;
    Line(0.5f, 2.5f, 4.5f, 2.5f);
    const PixelList wide = Drawn();
    EXPECT_EQ(wide, (PixelList{{0, 1}, {0, 2}, {0, 3}})); // bit 7 ends after pixel 0
    EXPECT_EQ(gc->lineStippleBit, 9u);
    EXPECT_EQ(gc->lineStippleRepeat, 1u);
}

TEST_F(SwLines, FlatLinesTakeTheSecondColourSmoothOnesStep) {
    Line(0.5f, 0.5f, 4.5f, 0.5f);
    std::vector<GLfloat> reds;
    for (const __GLFragment& f : Stored()) {
        reds.push_back(f.red);
    }
    EXPECT_EQ(reds, (std::vector<GLfloat>{10.0f, 12.5f, 15.0f, 17.5f}));
    Stored().clear();

    gc->lighting.shadeModel = GL_FLAT;
    Line(0.5f, 0.5f, 4.5f, 0.5f);
    ASSERT_EQ(Stored().size(), 4u);
    for (const __GLFragment& f : Stored()) {
        EXPECT_EQ(f.red, 20.0f);
        EXPECT_EQ(f.alpha, 20.0f);
    }
}

// Positions far outside the window are held before the 16.16 conversion: the visible part is
// drawn and nothing overflows (the sanitizer preset checks the arithmetic).
TEST_F(SwLines, FarPositionsAreHeldBeforeTheFixedPointConversion) {
    Line(-1e7f, 2.5f, 3e9f, 2.5f);
    std::map<std::pair<GLint, GLint>, int> seen;
    for (const auto& p : Drawn()) {
        ++seen[p];
    }
    for (GLint x = 0; x < kWidth; ++x) {
        EXPECT_EQ((seen[{x, 2}]), 1) << x;
    }
    Line(3.5f, 1e9f, 3.5f, -1e9f);
    seen.clear();
    for (const auto& p : Drawn()) {
        ++seen[p];
    }
    for (GLint y = 0; y < kHeight; ++y) {
        EXPECT_EQ((seen[{3, y}]), 1) << y;
    }
}

TEST_F(SwLines, AntialiasedHorizontalLineCoversItsPixelsFully) {
    gc->enables.lineSmooth = GL_TRUE;
    gc->line.lineWidthInUse = 1.0f;
    Color(&a_, 200.0f);
    Color(&b_, 200.0f);
    Line(0.0f, 0.5f, 10.0f, 0.5f);
    PixelList expected = Row(0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    PixelList drawn;
    for (const __GLFragment& f : Stored()) {
        drawn.push_back({f.x, f.y});
        EXPECT_EQ(f.alpha, 200.0f) << "coverage 1 at " << f.x;
    }
    std::sort(drawn.begin(), drawn.end());
    EXPECT_EQ(drawn, expected);
}

// Every pixel is stored once, on both sides of x = 0 and y = 0 too (pixels come from floor, not
// trunc), and the coverages add up to the rectangle's area.
TEST_F(SwLines, AntialiasedLinesStoreEachPixelOnceWithTheRectanglesArea) {
    gc->enables.lineSmooth = GL_TRUE;
    Color(&a_, 1.0f);
    Color(&b_, 1.0f);
    struct Case {
        GLfloat width, x0, y0, x1, y1;
    };
    const Case cases[] = {
        {1.0f, -3.3f, 2.2f, 5.6f, 3.1f},   {2.0f, 1.2f, -4.7f, 2.9f, 5.3f},
        {1.5f, 6.1f, 5.2f, -2.4f, -1.9f},  {3.0f, -1.3f, -0.6f, 7.7f, 2.4f},
        {1.0f, 0.25f, 4.5f, 0.25f, -3.0f},
    };
    for (const Case& c : cases) {
        gc->line.lineWidthInUse = c.width;
        Line(c.x0, c.y0, c.x1, c.y1);
        std::map<std::pair<GLint, GLint>, int> seen;
        GLfloat area = 0.0f;
        for (const __GLFragment& f : Stored()) {
            EXPECT_EQ((++seen[{f.x, f.y}]), 1) << "stored twice: " << f.x << "," << f.y;
            area += f.alpha;
        }
        Stored().clear();
        const GLfloat len = std::hypot(c.x1 - c.x0, c.y1 - c.y0);
        EXPECT_NEAR(area, len * c.width, 0.05f * len * c.width) << c.x0 << "," << c.y0;
    }
}

TEST_F(SwLines, TexturedLinesDivideByQ) {
    gc->texturingActive = GL_TRUE;
    gc->textureProc = RecordTexture;
    gc->texLodLineProc = __glSwTexLodConstantLine;
    for (__GLGenericVertex* v : {&a_, &b_}) {
        v->texture[0] = 0.5f;
        v->texture[1] = 0.25f;
        v->texture[3] = 2.0f;
    }
    Line(0.5f, 0.5f, 3.5f, 0.5f);
    ASSERT_EQ(TextureCalls().size(), 3u);
    for (const TextureCall& call : TextureCalls()) {
        EXPECT_FLOAT_EQ(call.s, 0.25f);
        EXPECT_FLOAT_EQ(call.t, 0.125f);
    }
}

// The forms over hardware-path vertices: window positions from the clip coordinates through the
// active viewport, colours as they are in a context that renders in software for good, the same
// pixels as the generic form, stored into the draw record; s and t with q = 1.
TEST_F(SwLines, HardwareVertexLinesStoreIntoTheDrawRecord) {
    gc->fallback.contextMask |= __GL_FALLBACK_SOFTWARE;
    gc->enables.dither = GL_FALSE;
    const __GLSwBuffer* front = &gc->frontBuffer->buffer;
    __GLViewport vp = *gc->viewport;
    vp.xScale = 4.0f;
    vp.xOffset = 4.0f;
    vp.yScale = 3.0f;
    vp.yOffset = 3.0f;
    gc->viewport = &vp;
    // Window (0.5, 1.5) to (6.5, 4.5) from clip coordinates with w = 2.
    __GLVertex va{}, vb{};
    va.x = (0.5f - 4.0f) / 4.0f * 2.0f;
    va.y = (1.5f - 3.0f) / 3.0f * 2.0f;
    va.w = 2.0f;
    vb.x = (6.5f - 4.0f) / 4.0f * 2.0f;
    vb.y = (4.5f - 3.0f) / 3.0f * 2.0f;
    vb.w = 2.0f;
    for (__GLVertex* v : {&va, &vb}) {
        v->b = 31.0f;
        v->a = 255.0f;
        v->s = 0.5f;
        v->t = 0.75f;
    }
    Fill(front, 0);
    __glSwRenderLineHw(gc, &va, &vb);
    Line(0.5f, 1.5f, 6.5f, 4.5f);
    const PixelList expected = Drawn();
    ASSERT_EQ(expected.size(), 6u);
    for (GLint y = 0; y < kHeight; ++y) {
        for (GLint x = 0; x < kWidth; ++x) {
            const bool drawn = std::find(expected.begin(), expected.end(),
                                         std::pair<GLint, GLint>{x, y}) != expected.end();
            EXPECT_EQ(Pixel(front, x, y), drawn ? 31u : 0u) << x << "," << y;
        }
    }

    gc->texturingActive = GL_TRUE;
    gc->textureProc = RecordTexture;
    gc->texLodLineProc = __glSwTexLodConstantLine;
    gc->enables.lineSmooth = GL_TRUE;
    gc->line.lineWidthInUse = 1.0f;
    Fill(front, 0);
    __glSwRenderAntialiasedLineHw(gc, &va, &vb);
    ASSERT_FALSE(TextureCalls().empty());
    for (const TextureCall& call : TextureCalls()) {
        EXPECT_FLOAT_EQ(call.s, 0.5f);
        EXPECT_FLOAT_EQ(call.t, 0.75f);
    }
    EXPECT_NE(Pixel(front, 3, 3), 0u);
    EXPECT_EQ(Pixel(front, 0, 5), 0u);
}

} // namespace
} // namespace kvxtest
