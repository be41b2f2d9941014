// Software triangles at record level: which pixels a fill covers (edges through pixel centres,
// shared edges, seeded meshes), facing and culling, two-sided flat colours, the clip and stipple
// stages, the depth span tests against a small model, the depth drivers' stencil side effects and
// polygon offset.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "icd/glstate/glstate.h"
#include "tests/icd/swrast/swrast_fixture.h"

namespace kvxtest {
namespace {

struct V {
    GLfloat x, y, z;
};

class SwTriangles : public SwBufferFixture {
protected:
    // A 32-bit RGBA window (8 bits a channel, internal units 0..255), 16-bit depth.
    void BuildRgba(ContextFormat format = {}) {
        format.colorBits = 32;
        format.alphaBits = 8;
        Build(format);
    }

    __GLGenericVertex Vertex(V p, GLfloat r = 255, GLfloat g = 255, GLfloat b = 255) {
        __GLGenericVertex v{};
        v.window[0] = p.x;
        v.window[1] = p.y;
        v.window[2] = p.z;
        v.window[3] = 1.0f;
        v.frontColor[0] = r;
        v.frontColor[1] = g;
        v.frontColor[2] = b;
        v.frontColor[3] = 255;
        v.backColor[0] = 255 - r;
        v.backColor[1] = 255 - g;
        v.backColor[2] = 255 - b;
        v.backColor[3] = 255;
        v.color = v.frontColor;
        v.edgeFlag = 1;
        v.completed = ~0u; // nothing left to complete
        return v;
    }

    void Draw(V a, V b, V c) {
        __GLGenericVertex va = Vertex(a), vb = Vertex(b), vc = Vertex(c);
        gc->provokingVertex = &vc;
        gc->triangleProc(gc, &va, &vb, &vc);
    }

    const __GLSwBuffer* Front() const { return &gc->frontBuffer->buffer; }

    // Pixels drawn per row (non-zero red), and whether each row's pixels start at x = 0.
    std::vector<int> RowCounts() const {
        std::vector<int> rows(kHeight, 0);
        for (GLint y = 0; y < kHeight; ++y) {
            for (GLint x = 0; x < kWidth; ++x) {
                rows[y] += (Pixel(Front(), x, y) & 0xFF0000) != 0;
            }
        }
        return rows;
    }
};

TEST_F(SwTriangles, CoverageFollowsTheFillRule) {
    BuildRgba();
    struct Case {
        const char* what;
        V a, b, c;
        std::vector<int> rows;
    };
    const Case cases[] = {
        {"corner at the origin", {0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {3, 2, 1, 0, 0, 0}},
        {"bottom edge through row centres",
         {0, 0.5f, 0},
         {4, 0.5f, 0},
         {0, 4.5f, 0},
         {4, 3, 2, 1, 0, 0}},
        {"left edge through column centres",
         {0.5f, 0, 0},
         {4.5f, 0, 0},
         {0.5f, 4, 0},
         {4, 3, 2, 1, 0, 0}},
        {"between two row centres", {0, 2.6f, 0}, {7, 3.4f, 0}, {3, 3.0f, 0}, {0, 0, 0, 0, 0, 0}},
        {"flat top", {0, 0, 0}, {6, 4, 0}, {0, 4, 0}, {1, 2, 4, 5, 0, 0}},
        {"flat bottom", {0, 0, 0}, {6, 0, 0}, {0, 4, 0}, {5, 4, 2, 1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fill(Front(), 0);
        Draw(c.a, c.b, c.c);
        EXPECT_EQ(RowCounts(), c.rows);
        for (GLint y = 0; y < kHeight; ++y) {
            if (c.rows[y] != 0) {
                EXPECT_NE(Pixel(Front(), 0, y), 0u) << "row " << y << " starts at x = 0";
            }
        }
        // Nothing in the padding beyond the window.
        EXPECT_EQ(Pixel(Front(), kWidth, 0), 0u);
    }
}

// Positions far outside the window (as a viewport origin of 40,000 gives) are held before any
// 16.16 conversion: the visible part is drawn, a triangle wholly outside or not finite is not.
TEST_F(SwTriangles, FarPositionsAreHeldOrDropped) {
    BuildRgba();
    Fill(Front(), 0);
    Draw({0, 0, 0}, {1.0e9f, 0, 0}, {0, 4, 0});
    EXPECT_EQ(RowCounts(), (std::vector<int>{8, 8, 8, 8, 0, 0}));
    Fill(Front(), 0);
    Draw({40000, 40000, 0}, {40010, 40000, 0}, {40000, 40010, 0});
    Draw({-40000, -40000, 0}, {-39990, -40000, 0}, {-40000, -39990, 0});
    Draw({0, 0, 0}, {std::nanf(""), 0, 0}, {0, 4, 0});
    Draw({0, 0, 0}, {INFINITY, 0, 0}, {0, 4, 0});
    EXPECT_EQ(RowCounts(), (std::vector<int>{0, 0, 0, 0, 0, 0}));
}

// A jittered grid over the whole window, drawn with additive blending of one red step: every
// pixel is covered exactly once, whichever diagonal each cell takes.
TEST_F(SwTriangles, SeededMeshesCoverEveryPixelOnce) {
    BuildRgba();
    gc->enables.blend = GL_TRUE;
    gc->colorBuffer.blendSrc = GL_ONE;
    gc->colorBuffer.blendDst = GL_ONE;
    gc->validate(gc);
    for (unsigned seed = 1; seed <= 25; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        std::uniform_real_distribution<float> jitter(-0.9f, 0.9f);
        constexpr int kCols = 4, kRows = 3;
        V grid[kRows + 1][kCols + 1];
        for (int j = 0; j <= kRows; ++j) {
            for (int i = 0; i <= kCols; ++i) {
                const bool edgeX = i == 0 || i == kCols, edgeY = j == 0 || j == kRows;
                grid[j][i] = {2.0f * i + (edgeX ? 0.0f : jitter(random)),
                              2.0f * j + (edgeY ? 0.0f : jitter(random)), 0};
            }
        }
        Fill(Front(), 0);
        for (int j = 0; j < kRows; ++j) {
            for (int i = 0; i < kCols; ++i) {
                const V p00 = grid[j][i], p10 = grid[j][i + 1], p01 = grid[j + 1][i];
                const V p11 = grid[j + 1][i + 1];
                __GLGenericVertex v[4] = {Vertex(p00, 1, 0, 0), Vertex(p10, 1, 0, 0),
                                          Vertex(p11, 1, 0, 0), Vertex(p01, 1, 0, 0)};
                gc->provokingVertex = &v[2];
                // A diagonal whose two triangles keep the cell's orientation (a folded one would
                // overlap its neighbour); the random choice when both do.
                auto ccw = [](const V& a, const V& b, const V& c) {
                    return (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y) > 0.0f;
                };
                const bool first = ccw(p00, p10, p11) && ccw(p00, p11, p01);
                const bool second = ccw(p00, p10, p01) && ccw(p10, p11, p01);
                if (first && (!second || (random() & 1))) {
                    gc->triangleProc(gc, &v[0], &v[1], &v[2]);
                    gc->triangleProc(gc, &v[0], &v[2], &v[3]);
                } else {
                    gc->triangleProc(gc, &v[0], &v[1], &v[3]);
                    gc->triangleProc(gc, &v[1], &v[2], &v[3]);
                }
            }
        }
        for (GLint y = 0; y < kHeight; ++y) {
            for (GLint x = 0; x < kWidth; ++x) {
                ASSERT_EQ((Pixel(Front(), x, y) >> 16) & 0xFF, 1u) << x << ", " << y;
            }
        }
    }
}

TEST_F(SwTriangles, FacingAndCulling) {
    BuildRgba();
    const V a{0, 0, 0}, b{6, 0, 0}, c{0, 5, 0}; // counter-clockwise
    struct Case {
        const char* what;
        GLenum frontFace, cullMode;
        V v0, v1, v2;
        bool drawn;
    };
    const Case cases[] = {
        {"counter-clockwise, cull back", GL_CCW, GL_BACK, a, b, c, true},
        {"swapped, cull back", GL_CCW, GL_BACK, b, a, c, false},
        {"rotated, cull back", GL_CCW, GL_BACK, c, a, b, true},
        {"rotated twice, cull front", GL_CCW, GL_FRONT, b, c, a, false},
        {"front face clockwise, cull back", GL_CW, GL_BACK, a, b, c, false},
        {"front and back", GL_CCW, GL_FRONT_AND_BACK, a, b, c, false},
        {"front and back, swapped", GL_CCW, GL_FRONT_AND_BACK, b, a, c, false},
        {"collinear", GL_CCW, GL_FRONT, {0, 0, 0}, {3, 3, 0}, {6, 6, 0}, false},
    };
    gc->enables.cullFace = GL_TRUE;
    for (const Case& t : cases) {
        SCOPED_TRACE(t.what);
        gc->polygon.frontFaceMode = t.frontFace;
        gc->polygon.cullFaceMode = t.cullMode;
        gc->validate(gc);
        Fill(Front(), 0);
        Draw(t.v0, t.v1, t.v2);
        EXPECT_EQ(Pixel(Front(), 1, 1) != 0, t.drawn);
    }
}

std::vector<std::pair<__GLGenericVertex*, __GLGenericVertex*>> gLines;
void RecordLine(__GLContext*, __GLGenericVertex* a, __GLGenericVertex* b) {
    gLines.emplace_back(a, b);
}

// Collinear vertices count as clockwise: in line mode their edges are drawn unless back faces
// are culled.
TEST_F(SwTriangles, CollinearTrianglesAreClockwiseInPolygonModes) {
    BuildRgba();
    gc->polygon.polygonFrontMode = gc->polygon.polygonBackMode = GL_LINE;
    gc->enables.cullFace = GL_TRUE;
    for (GLenum cull : {GL_BACK, GL_FRONT}) {
        gc->polygon.cullFaceMode = cull;
        gc->validate(gc);
        ASSERT_EQ(gc->triangleProc, __glRenderTrianglePolygonMode);
        gc->lineProc = RecordLine;
        gLines.clear();
        Draw({0, 0, 0}, {3, 3, 0}, {6, 6, 0});
        EXPECT_EQ(gLines.size(), cull == GL_BACK ? 0u : 3u) << std::hex << cull;
    }
}

// Front faces as their flagged edges, back faces filled through the back fill slot.
TEST_F(SwTriangles, PolygonModesPerFace) {
    BuildRgba();
    gc->polygon.polygonFrontMode = GL_LINE;
    gc->polygon.polygonBackMode = GL_FILL;
    gc->validate(gc);
    ASSERT_EQ(gc->frontFillProc, nullptr);
    ASSERT_NE(gc->backFillProc, nullptr);
    gc->lineProc = RecordLine;
    __GLGenericVertex v[3] = {Vertex({0, 0, 0}), Vertex({6, 0, 0}), Vertex({0, 5, 0})};
    v[1].edgeFlag = 0;
    gc->provokingVertex = &v[2];
    gLines.clear();
    Fill(Front(), 0);
    gc->triangleProc(gc, &v[0], &v[1], &v[2]); // counter-clockwise: front
    ASSERT_EQ(gLines.size(), 2u);
    EXPECT_EQ(gLines[0], std::make_pair(&v[0], &v[1]));
    EXPECT_EQ(gLines[1], std::make_pair(&v[2], &v[0]));
    EXPECT_EQ(Pixel(Front(), 1, 1), 0u);
    gLines.clear();
    gc->triangleProc(gc, &v[1], &v[0], &v[2]); // clockwise: back
    EXPECT_TRUE(gLines.empty());
    EXPECT_NE(Pixel(Front(), 1, 1), 0u);
    EXPECT_EQ(gc->polygonFaceMode, GLenum(GL_FILL));
}

TEST_F(SwTriangles, FlatTwoSidedBackFacesTakeTheProvokingBackColour) {
    BuildRgba();
    gc->enables.lighting = GL_TRUE;
    gc->lighting.twoSide = GL_TRUE;
    gc->lighting.shadeModel = GL_FLAT;
    gc->validate(gc);
    __GLGenericVertex va = Vertex({0, 0, 0}, 10, 20, 30), vb = Vertex({0, 5, 0}, 40, 50, 60),
                      vc = Vertex({6, 0, 0}, 70, 80, 90); // clockwise: back-facing
    gc->provokingVertex = &vb;
    gc->triangleProc(gc, &va, &vb, &vc);
    EXPECT_EQ(Pixel(Front(), 1, 1) & 0xFFFFFF, (215u << 16) | (205u << 8) | 195u);
    for (const __GLGenericVertex* v : {&va, &vb, &vc}) {
        EXPECT_EQ(v->color, v->frontColor);
    }
    EXPECT_EQ(vb.frontColor[0], 40.0f);
    // Lighting off: back faces take front colours.
    gc->enables.lighting = GL_FALSE;
    gc->validate(gc);
    gc->triangleProc(gc, &va, &vb, &vc);
    EXPECT_EQ(Pixel(Front(), 1, 1) & 0xFFFFFF, (40u << 16) | (50u << 8) | 60u);
}

// A buffer with alpha bits keeps each vertex's alpha; without them the fast fills store the
// alpha maximum.
TEST_F(SwTriangles, SmoothFillsKeepAlphaWhereTheBufferHasIt) {
    for (GLuint alphaBits : {8u, 0u}) {
        SCOPED_TRACE(alphaBits);
        ContextFormat format;
        format.alphaBits = BYTE(alphaBits);
        format.colorBits = 32;
        Build(format);
        gc->validate(gc);
        __GLGenericVertex v[3] = {Vertex({0, 0, 0}), Vertex({6, 0, 0}), Vertex({0, 5, 0})};
        for (__GLGenericVertex& x : v) {
            x.frontColor[3] = 100;
        }
        gc->provokingVertex = &v[2];
        gc->triangleProc(gc, &v[0], &v[1], &v[2]);
        const GLuint alpha = Pixel(Front(), 1, 1) >> 24;
        EXPECT_EQ(alpha, alphaBits != 0 ? 100u : 0u);
        EXPECT_NE(Pixel(Front(), 1, 1) & 0xFFFFFF, 0u);
    }
}

// ---- hardware-path vertices ---------------------------------------------------------------------
__GLVertex HwVertex(GLfloat r, GLfloat g, GLfloat b) {
    __GLVertex v{};
    v.r = r;
    v.g = g;
    v.b = b;
    v.a = 255;
    v.backR = 255 - r;
    v.backG = 255 - g;
    v.backB = 255 - b;
    v.backA = 255;
    v.edgeFlag = 1;
    return v;
}

// The set-up over hardware vertices draws what the generic procedure draws, flat two-sided back
// faces in the provoking vertex's back colour, and leaves the vertices as they came.
TEST_F(SwTriangles, HardwareVertexSetupMatchesTheGenericOne) {
    BuildRgba();
    gc->enables.lighting = GL_TRUE;
    gc->lighting.twoSide = GL_TRUE;
    gc->lighting.shadeModel = GL_FLAT;
    gc->validate(gc);
    ASSERT_EQ(gc->fallbackSetupProc, __glSwSetupTriangleHw);
    const GLfloat w[3][4] = {{0, 0, 0, 1}, {0.5f, 5, 0, 1}, {6.5f, 0.5f, 0, 1}}; // clockwise
    __GLVertex v[3] = {HwVertex(10, 20, 30), HwVertex(40, 50, 60), HwVertex(70, 80, 90)};
    const __GLVertex before[3] = {v[0], v[1], v[2]};
    gc->fallbackSetupProc(gc, &v[0], &v[1], &v[2], w[0], w[1], w[2], &v[1]);
    std::vector<GLuint> hardware;
    for (GLint y = 0; y < kHeight; ++y) {
        for (GLint x = 0; x < kWidth; ++x) {
            hardware.push_back(Pixel(Front(), x, y));
        }
    }
    EXPECT_EQ(Pixel(Front(), 1, 1) & 0xFFFFFF, (215u << 16) | (205u << 8) | 195u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(std::memcmp(&v[i], &before[i], sizeof v[i]), 0) << i;
    }
    // The generic procedure on the same positions and colours.
    Fill(Front(), 0);
    __GLGenericVertex g[3] = {Vertex({w[0][0], w[0][1], 0}, 10, 20, 30),
                              Vertex({w[1][0], w[1][1], 0}, 40, 50, 60),
                              Vertex({w[2][0], w[2][1], 0}, 70, 80, 90)};
    gc->provokingVertex = &g[1];
    gc->triangleProc(gc, &g[0], &g[1], &g[2]);
    std::vector<GLuint> generic;
    for (GLint y = 0; y < kHeight; ++y) {
        for (GLint x = 0; x < kWidth; ++x) {
            generic.push_back(Pixel(Front(), x, y));
        }
    }
    EXPECT_EQ(hardware, generic);
}

// Hardware-scale colours are converted into the active scale unless the context renders in
// software for good.
TEST_F(SwTriangles, HardwareVertexColoursAreConverted) {
    BuildRgba();
    gc->enables.dither = GL_FALSE;
    gc->lighting.shadeModel = GL_FLAT;
    gc->validate(gc);
    __GLColorScale& hw = gc->frontBuffer->hardwareScale;
    hw.redRecip = hw.greenRecip = hw.blueRecip = hw.alphaRecip = 2.0f / 255.0f;
    const GLfloat w[3][4] = {{0, 0, 0, 1}, {6, 0, 0, 1}, {0, 5, 0, 1}};
    for (bool permanent : {true, false}) {
        SCOPED_TRACE(permanent);
        if (permanent) {
            gc->fallback.contextMask |= __GL_FALLBACK_SOFTWARE;
        } else {
            gc->fallback.contextMask &= ~__GL_FALLBACK_SOFTWARE;
        }
        Fill(Front(), 0);
        __GLVertex v[3] = {HwVertex(60, 0, 0), HwVertex(60, 0, 0), HwVertex(60, 10, 20)};
        gc->fallbackSetupProc(gc, &v[0], &v[1], &v[2], w[0], w[1], w[2], &v[2]);
        const GLuint k = permanent ? 1 : 2;
        EXPECT_EQ(Pixel(Front(), 1, 1) & 0xFFFFFF, (60 * k) << 16 | (10 * k) << 8 | (20 * k));
    }
}

// ---- span stages --------------------------------------------------------------------------------
struct Received {
    GLint x, y, count;
    GLfloat red, z;
    std::vector<GLuint> masks;
};
std::vector<Received> gSpans;
void RecordSpan(__GLSwColorBuffer*, __GLFragment* s, __GLShade*, GLint count) {
    gSpans.push_back({s->x, s->y, count, s->red, s->z, {}});
}
void RecordMaskedSpan(__GLSwColorBuffer*, __GLFragment* s, __GLShade*, GLint count, GLuint* masks) {
    gSpans.push_back({s->x, s->y, count, s->red, s->z, {masks, masks + (count + 31) / 32}});
}

TEST_F(SwTriangles, ClipStagesCutRestoreAndStipple) {
    BuildRgba();
    gc->spanStages[0] = RecordSpan;
    gc->maskedSpanStages[0] = RecordMaskedSpan;
    __GLShade shade{};
    shade.smooth = shade.depth = GL_TRUE;
    shade.dColordx[0] = 1.5f;
    shade.dzdx = 0.25f;
    const GLint box[4] = {0, 0, 4000, 40};
    std::copy(box, box + 4, gc->clipBox);
    __GLFragment span = Fragment(-10, 3, 7.0f, 0, 0, 0, 100.0f);
    const __GLFragment before = span;
    auto same = [&] {
        EXPECT_EQ(span.x, before.x);
        EXPECT_EQ(span.red, before.red);
        EXPECT_EQ(span.z, before.z);
    };

    gSpans.clear();
    __glSwClipSpan(gc->frontBuffer, &span, &shade, 20);
    ASSERT_EQ(gSpans.size(), 1u);
    EXPECT_EQ(gSpans[0].x, 0);
    EXPECT_EQ(gSpans[0].count, 10);
    EXPECT_EQ(gSpans[0].red, 7.0f + 10 * 1.5f);
    EXPECT_EQ(gSpans[0].z, 100.0f + 0.25f * 10);
    same();

    gSpans.clear();
    span.y = 40; // y1
    __glSwClipSpan(gc->frontBuffer, &span, &shade, 20);
    EXPECT_TRUE(gSpans.empty());
    span.y = 3;

    // 3,000 pixels: two pieces, the second's start advanced by the first.
    gSpans.clear();
    span.x = 0;
    __glSwClipSpan(gc->frontBuffer, &span, &shade, 3000);
    ASSERT_EQ(gSpans.size(), 2u);
    EXPECT_EQ(gSpans[0].count + gSpans[1].count, 3000);
    EXPECT_EQ(gSpans[1].x, gSpans[0].count);
    EXPECT_LE(gSpans[0].count, 2048);
    EXPECT_FLOAT_EQ(gSpans[1].red, 7.0f + GLfloat(gSpans[0].count) * 1.5f);
    EXPECT_EQ(span.x, 0);

    // Stipple row with bit 31 only: column 64 is pixel 27 of the first word from x = 37.
    gSpans.clear();
    gc->polygonStippleWords[3] = 0x80000000u;
    span.x = 37;
    __glSwClipStippledSpan(gc->frontBuffer, &span, &shade, 64);
    ASSERT_EQ(gSpans.size(), 1u);
    EXPECT_EQ(gSpans[0].masks, (std::vector<GLuint>{1u << 4, 1u << 4}));
    // A partial last word keeps only the span's own pixels.
    gSpans.clear();
    gc->polygonStippleWords[3] = ~0u;
    __glSwClipStippledSpan(gc->frontBuffer, &span, &shade, 40);
    ASSERT_EQ(gSpans.size(), 1u);
    EXPECT_EQ(gSpans[0].masks, (std::vector<GLuint>{~0u, 0xFF000000u}));
}

TEST_F(SwTriangles, FrontAndBackWritesEveryBufferOnce) {
    ContextFormat format;
    format.doubleBuffered = true;
    format.stereo = true;
    BuildRgba(format);
    gc->colorBuffer.drawBuffer = GL_FRONT_AND_BACK;
    gc->enables.blend = GL_TRUE;
    gc->colorBuffer.blendSrc = GL_ONE;
    gc->colorBuffer.blendDst = GL_ONE;
    gc->validate(gc);
    ASSERT_EQ(Colors().size(), 4u);
    __GLGenericVertex v[3] = {Vertex({0, 0, 0}, 1, 0, 0), Vertex({6, 0, 0}, 1, 0, 0),
                              Vertex({0, 5, 0}, 1, 0, 0)};
    gc->provokingVertex = &v[2];
    gc->triangleProc(gc, &v[0], &v[1], &v[2]);
    for (const __GLSwColorBuffer* b : Colors()) {
        EXPECT_EQ(Pixel(&b->buffer, 1, 1) >> 16 & 0xFF, 1u);
    }
}

TEST_F(SwTriangles, AlphaTestNeverHasNoSideEffect) {
    ContextFormat format;
    format.stencilBits = 8;
    BuildRgba(format);
    gc->enables.alphaTest = GL_TRUE;
    gc->colorBuffer.alphaFunc = GL_NEVER;
    gc->enables.stencilTest = GL_TRUE;
    gc->enables.depthTest = GL_TRUE;
    gc->stencil.stencilFunc = GL_NEVER;
    gc->stencil.stencilFail = gc->stencil.stencilDepthFail = gc->stencil.stencilDepthPass = GL_INCR;
    gc->validate(gc);
    Fill(&gc->depthBuffer.buffer, 0xFFFF);
    Draw({0, 0, 5}, {6, 0, 5}, {0, 5, 5});
    EXPECT_EQ(Pixel(Front(), 1, 1), 0u);
    EXPECT_EQ(Pixel(&gc->stencilBuffer.buffer, 1, 1), 0u);
    EXPECT_EQ(Pixel(&gc->depthBuffer.buffer, 1, 1), 0xFFFFu);
}

// The colour records' span stores write what the per-pixel store writes, for every pixel size,
// flat and smooth, dithered or not, plain and masked.
TEST_F(SwTriangles, SpanStoresEqualThePerPixelStore) {
    const std::pair<BYTE, BYTE> formats[] = {{16, 0}, {24, 0}, {32, 8}, {32, 0}};
    for (const auto& [bits, alphaBits] : formats) {
        for (bool dither : {false, true}) {
            for (GLenum model : {GL_FLAT, GL_SMOOTH}) {
                SCOPED_TRACE(testing::Message()
                             << int(bits) << "/" << int(alphaBits) << " bits, dither " << dither
                             << ", model " << std::hex << model);
                ContextFormat format;
                format.colorBits = bits;
                format.alphaBits = alphaBits;
                Build(format);
                gc->enables.dither = dither;
                gc->lighting.shadeModel = model;
                gc->validate(gc);
                __GLSwColorBuffer* b = gc->frontBuffer;
                __GLShade shade{};
                shade.smooth = model == GL_SMOOTH;
                shade.dColordx[0] = 13.3f;
                shade.dColordx[1] = -7.9f;
                shade.dColordx[2] = 4.25f;
                shade.dColordx[3] = -31.0f;
                const __GLFragment start = Fragment(0, 2, -3.0f, 40.6f, 2.5f, 200.0f);
                GLuint masks[1] = {0xB5000000u};
                for (bool masked : {false, true}) {
                    Fill(Front(), 0);
                    __GLFragment span = start;
                    masked ? b->maskedSpanStore(b, &span, &shade, kWidth, masks)
                           : b->spanStore(b, &span, &shade, kWidth);
                    std::vector<GLuint> direct;
                    for (GLint x = 0; x < kWidth; ++x) {
                        direct.push_back(Pixel(Front(), x, 2));
                    }
                    Fill(Front(), 0);
                    __GLFragment f = start;
                    for (GLint x = 0; x < kWidth; ++x) {
                        if (!masked || ((masks[0] >> (31 - x)) & 1)) {
                            b->store(b, &f);
                        }
                        ++f.x;
                        if (model == GL_SMOOTH) {
                            f.red += shade.dColordx[0];
                            f.green += shade.dColordx[1];
                            f.blue += shade.dColordx[2];
                            f.alpha += shade.dColordx[3];
                        }
                    }
                    for (GLint x = 0; x < kWidth; ++x) {
                        EXPECT_EQ(direct[x], Pixel(Front(), x, 2))
                            << "x " << x << " masked " << masked;
                    }
                }
            }
        }
    }
}

// ---- depth span tests against a model -----------------------------------------------------------
struct ModelResult {
    GLuint mask;
    GLint passes;
    GLfloat z;
    std::vector<GLuint> stored;
};

GLuint ModelSaturate(GLfloat v, GLfloat limit) {
    if (!(v > 0.0f)) {
        return 0;
    }
    return v >= limit ? GLuint(limit) : GLuint(v);
}

ModelResult Model(bool wide, GLuint slot, std::vector<GLuint> stored, GLfloat z, GLfloat offset,
                  GLuint maximum, GLfloat dz, GLint n, GLuint input, bool masked) {
    const GLuint func = slot & 7;
    const bool write = slot & 8, offsetForm = slot & 16;
    const GLfloat limit = wide ? 2147483520.0f : 65535.0f;
    ModelResult r{0, 0, z, {}};
    for (GLint i = 0; i < n; ++i) {
        const bool alive = !masked || ((input >> (31 - i)) & 1);
        GLuint d = ModelSaturate(r.z, limit);
        if (offsetForm) {
            d = ModelSaturate(GLfloat(d) + offset, std::min(GLfloat(maximum), limit));
        }
        const GLuint s = stored[i];
        const bool pass[8] = {false, d<s, d == s, d <= s, d> s, d != s, d >= s, true};
        if (alive && pass[func]) {
            r.mask |= 1u << (31 - i);
            ++r.passes;
            if (write) {
                stored[i] = d;
            }
        }
        r.z += dz;
    }
    r.stored = stored;
    return r;
}

TEST_F(SwTriangles, DepthSpanTestsMatchTheModel) {
    std::mt19937 random(7);
    for (bool wide : {false, true}) {
        for (GLuint slot = 0; slot < 32; ++slot) {
            for (bool masked : {false, true}) {
                const auto& plain = wide ? __glSwDepthSpan32Procs : __glSwDepthSpan16Procs;
                const auto& maskedTable =
                    wide ? __glSwDepthMaskedSpan32Procs : __glSwDepthMaskedSpan16Procs;
                for (GLint n : {0, 1, 13, 32}) {
                    SCOPED_TRACE(masked ? maskedTable[slot].name : plain[slot].name);
                    SCOPED_TRACE(n);
                    std::vector<GLuint> stored(32);
                    for (GLuint& s : stored) {
                        s = random() % 200;
                    }
                    stored[0] = 100; // equal to the first depth below
                    const GLfloat z = (random() & 1) ? 100.0f : 150.5f;
                    const GLfloat dz = (random() & 1) ? -7.25f : 3.5f;
                    const GLfloat offset = GLfloat(GLint(random() % 400) - 200);
                    const GLuint maximum = 180, input = GLuint(random());
                    std::vector<GLushort> e16(stored.begin(), stored.end());
                    std::vector<GLuint> e32(stored.begin(), stored.end());
                    void* p = wide ? static_cast<void*>(e32.data()) : e16.data();
                    GLfloat running = z;
                    GLint passes = 5;
                    const GLuint mask =
                        masked ? maskedTable[slot].proc(p, &running, offset, maximum, dz, n, input)
                               : plain[slot].proc(p, &running, offset, maximum, dz, &passes, n);
                    const ModelResult m =
                        Model(wide, slot, stored, z, offset, maximum, dz, n, input, masked);
                    EXPECT_EQ(mask, m.mask);
                    EXPECT_EQ(running, m.z);
                    if (!masked) {
                        EXPECT_EQ(passes, 5 + m.passes);
                    }
                    for (GLint i = 0; i < 32; ++i) {
                        const GLuint got = wide ? e32[i] : e16[i];
                        ASSERT_EQ(got, m.stored[i]) << "element " << i;
                    }
                }
            }
        }
    }
}

TEST_F(SwTriangles, DepthConversionSaturatesInsteadOfWrapping) {
    GLushort stored[3] = {10, 10, 10};
    GLfloat z = 65536.5f; // a rounding step above the 16-bit range
    GLint passes = 0;
    const auto less = __glSwDepthSpan16Procs[__glSwDepthSpanIndex(GL_LESS, true, false)].proc;
    EXPECT_EQ(less(stored, &z, 0, 0xFFFF, 0.0f, &passes, 1), 0u);
    EXPECT_EQ(stored[0], 10);
    GLfloat nan = std::nanf("");
    EXPECT_EQ(less(stored, &nan, 0, 0xFFFF, 0.0f, &passes, 1), 0x80000000u); // NaN is 0
    EXPECT_EQ(stored[0], 0);
    GLfloat negative = -5.0f;
    const auto always = __glSwDepthSpan32Procs[__glSwDepthSpanIndex(GL_ALWAYS, true, false)].proc;
    GLuint wide[1] = {77};
    always(wide, &negative, 0, 0xFFFFFF, 0.0f, &passes, 1);
    EXPECT_EQ(wide[0], 0u);
}

// The drivers: spans of any length equal one long run of the model; the stencil ops reach the
// passing and the failing pixels; a masked driver's fail word is NOT input OR pass.
TEST_F(SwTriangles, DepthDriversGroupsAndStencilSideEffects) {
    ContextFormat format;
    format.stencilBits = 8;
    BuildRgba(format);
    constexpr GLint kWide = 100;
    std::vector<GLushort> depth(kWide * 2, 50);
    std::vector<GLubyte> stencil(kWide * 2, 9);
    __GLSwDepthBuffer* db = &gc->depthBuffer;
    __GLSwStencilBuffer* sb = &gc->stencilBuffer;
    for (__GLSwBuffer* b : {&db->buffer, &sb->buffer}) {
        b->width = b->stride = kWide;
        b->height = 2;
    }
    db->buffer.base = reinterpret_cast<GLubyte*>(depth.data());
    sb->buffer.base = stencil.data();
    gc->enables.depthTest = GL_TRUE;
    gc->enables.stencilTest = GL_TRUE;
    gc->depth.depthFunc = GL_LESS;
    gc->stencil.stencilFunc = GL_ALWAYS;
    gc->stencil.stencilDepthFail = GL_INCR;
    gc->stencil.stencilDepthPass = GL_ZERO;
    gc->validate(gc);
    __GLShade shade{};
    shade.dzdx = 1.0f;
    for (GLint count : {32, 33, 70}) {
        SCOPED_TRACE(count);
        std::fill(depth.begin(), depth.end(), 50);
        std::fill(stencil.begin(), stencil.end(), 9);
        gc->spanStages[2] = RecordSpan;
        gc->maskedSpanStages[2] = RecordMaskedSpan;
        gSpans.clear();
        __GLFragment span = Fragment(0, 1, 0, 0, 0, 0, 20.0f); // row 0 of memory
        __glSwDepthTestSpan16(gc->frontBuffer, &span, &shade, count);
        // z = 20 + i passes while below 50: the first 30 pixels.
        for (GLint i = 0; i < count; ++i) {
            EXPECT_EQ(depth[i], i < 30 ? 20 + i : 50) << i;
            EXPECT_EQ(stencil[i], i < 30 ? 0 : 10) << i;
        }
        EXPECT_EQ(depth[count], 50);
        ASSERT_EQ(gSpans.size(), 1u);
        EXPECT_EQ(gSpans[0].masks.empty(), false);
    }
    // Masked: only input pixels are tested; failed input pixels get the depth-fail op.
    std::fill(depth.begin(), depth.end(), 50);
    std::fill(stencil.begin(), stencil.end(), 9);
    gSpans.clear();
    __GLFragment span = Fragment(0, 1, 0, 0, 0, 0, 45.0f);
    GLuint input[1] = {0xF0F00000u}; // pixels 0-3 and 8-11
    __glSwDepthTestMaskedSpan16(gc->frontBuffer, &span, &shade, 12, input);
    const GLubyte expected[12] = {0, 0, 0, 0, 9, 9, 9, 9, 10, 10, 10, 10};
    for (GLint i = 0; i < 12; ++i) {
        EXPECT_EQ(stencil[i], expected[i]) << i;
    }
    ASSERT_EQ(gSpans.size(), 1u);
    EXPECT_EQ(gSpans[0].masks[0], 0xF0000000u);
}

// ---- antialiased fill ---------------------------------------------------------------------------
TEST_F(SwTriangles, AntialiasedCoverage) {
    BuildRgba();
    gc->enables.polygonSmooth = GL_TRUE;
    gc->enables.dither = GL_FALSE;
    gc->validate(gc);
    const __GLSwBuffer* f = Front();
    auto alpha = [&](GLint x, GLint y) { return Pixel(f, x, y) >> 24; };
    auto red = [&](GLint x, GLint y) { return (Pixel(f, x, y) >> 16) & 0xFF; };

    // Wholly covered: coverage 1.
    Fill(f, 0);
    Draw({0, 0, 0}, {8, 0, 0}, {0, 6, 0});
    EXPECT_EQ(alpha(1, 1), 255u);

    // Half covered by the vertical edge x = 2.5: 8 of 16 samples, the colour taken at the centre
    // of the covered samples' box (x = 2.25), red rising 40 a pixel.
    Fill(f, 0);
    __GLGenericVertex v[3] = {Vertex({0, -20, 0}, 0, 0, 0), Vertex({2.5f, -20, 0}, 100, 0, 0),
                              Vertex({2.5f, 30, 0}, 100, 0, 0)};
    gc->provokingVertex = &v[2];
    gc->triangleProc(gc, &v[0], &v[1], &v[2]);
    EXPECT_EQ(alpha(2, 0), 128u);
    EXPECT_EQ(red(2, 0), 90u);
    EXPECT_EQ(Pixel(f, 3, 0), 0u);

    // A sliver whose corners snap to one row of 1/8 pixels: nothing.
    Fill(f, 0);
    Draw({0, 0.01f, 0}, {7, 0.1f, 0}, {3, 0.05f, 0});
    for (GLint x = 0; x < kWidth; ++x) {
        EXPECT_EQ(Pixel(f, x, 0), 0u) << x;
    }

    // Stipple row 0 = 0x80000000: of a triangle over row 0 only (0, 0) passes.
    gc->enables.polygonStipple = GL_TRUE;
    for (GLuint& w : gc->polygonStippleWords) {
        w = 0;
    }
    gc->polygonStippleWords[0] = 0x80000000u;
    gc->validate(gc);
    Fill(f, 0);
    Draw({-1, -1, 0}, {40, -1, 0}, {-1, 3, 0});
    for (GLint y = 0; y < kHeight; ++y) {
        for (GLint x = 0; x < kWidth; ++x) {
            EXPECT_EQ(Pixel(f, x, y) != 0, x == 0 && y == 0) << x << ", " << y;
        }
    }
}

// Textured antialiased fills: the texture is sampled at s/q and t/q at the point the coverage
// chose, the level of detail sees the gradients of s x w, t x w, q x w, and the coverage scales the
// textured alpha. The texture and the level of detail are recorded.
struct AaTexCall {
    GLint x, y;
    GLfloat s, t, rho2;
};
std::vector<AaTexCall>& AaTexCalls() {
    static std::vector<AaTexCall> calls;
    return calls;
}
struct AaLodCall {
    GLfloat sw, tw, qw, dqdx, dqdy;
};
std::vector<AaLodCall>& AaLodCalls() {
    static std::vector<AaLodCall> calls;
    return calls;
}
// Red = s x 100, green = t x 100, alpha 200 whatever came in; the level of detail is 7.
void AaRecordTexture(__GLContext*, __GLFragment* f, GLfloat s, GLfloat t, GLfloat rho2) {
    AaTexCalls().push_back({f->x, f->y, s, t, rho2});
    f->red = s * 100.0f;
    f->green = t * 100.0f;
    f->alpha = 200.0f;
}
GLfloat AaRecordLod(__GLContext*, const __GLShade* shade, GLfloat sw, GLfloat tw, GLfloat qw) {
    AaLodCalls().push_back({sw, tw, qw, shade->dstqdx[2], shade->dstqdy[2]});
    return 7.0f;
}

TEST_F(SwTriangles, TexturedAntialiasedFills) {
    BuildRgba();
    gc->enables.polygonSmooth = GL_TRUE;
    gc->enables.dither = GL_FALSE;
    gc->validate(gc);
    gc->texturingActive = GL_TRUE;
    gc->textureProc = AaRecordTexture;
    gc->texLodPolygonProc = AaRecordLod;
    gc->fallback.contextMask |= __GL_FALLBACK_SOFTWARE;
    const __GLSwBuffer* f = Front();
    auto call = [](GLint x, GLint y) {
        for (const AaTexCall& c : AaTexCalls()) {
            if (c.x == x && c.y == y) {
                return c;
            }
        }
        return AaTexCall{-1, -1, 0, 0, 0};
    };

    // Corners (0, 0), (8, 0), (0, 6) with window w 1, 0.5, 0.25 and (s, t) (0, 0), (1, 0),
    // (0, 1): at the centre of the wholly covered pixel (1, 1) the weights of B and C are 3/16
    // and 1/4, so s x w = 3/32, t x w = 1/16, q x w = 23/32: s = 3/23 and t = 2/23 (3/16 and 1/4
    // without the division). The gradients of q x w: -1/16 along x, -1/8 along y. Both forms.
    struct Form {
        const char* what;
        bool hardware;
    };
    for (const Form& form : {Form{"generic vertices", false}, Form{"hardware vertices", true}}) {
        SCOPED_TRACE(form.what);
        AaTexCalls().clear();
        AaLodCalls().clear();
        Fill(f, 0);
        const GLfloat w[3][4] = {{0, 0, 0, 1}, {8, 0, 0, 0.5f}, {0, 6, 0, 0.25f}};
        const GLfloat st[3][2] = {{0, 0}, {1, 0}, {0, 1}};
        if (form.hardware) {
            __GLVertex v[3] = {HwVertex(255, 255, 255), HwVertex(255, 255, 255),
                               HwVertex(255, 255, 255)};
            for (int i = 0; i < 3; ++i) {
                v[i].s = st[i][0];
                v[i].t = st[i][1];
            }
            gc->fallbackSetupProc(gc, &v[0], &v[1], &v[2], w[0], w[1], w[2], &v[2]);
        } else {
            __GLGenericVertex v[3];
            for (int i = 0; i < 3; ++i) {
                v[i] = Vertex({w[i][0], w[i][1], 0});
                v[i].window[3] = w[i][3];
                v[i].texture[0] = st[i][0];
                v[i].texture[1] = st[i][1];
                v[i].texture[3] = 1.0f;
            }
            gc->provokingVertex = &v[2];
            gc->triangleProc(gc, &v[0], &v[1], &v[2]);
        }
        const AaTexCall c = call(1, 1);
        ASSERT_EQ(c.x, 1);
        EXPECT_NEAR(c.s, 3.0f / 23.0f, 1e-5f);
        EXPECT_NEAR(c.t, 2.0f / 23.0f, 1e-5f);
        EXPECT_EQ(c.rho2, 7.0f);
        ASSERT_FALSE(AaLodCalls().empty());
        EXPECT_NEAR(AaLodCalls()[0].dqdx, -1.0f / 16.0f, 1e-6f);
        EXPECT_NEAR(AaLodCalls()[0].dqdy, -1.0f / 8.0f, 1e-6f);
        EXPECT_EQ(AaLodCalls().size(), AaTexCalls().size());
        // The textured colour is stored, alpha 200 at full coverage.
        EXPECT_EQ(Pixel(f, 1, 1), (200u << 24) | (13u << 16) | (9u << 8) | 255u);
    }

    // Half covered by the vertical edge x = 2.5 (s = x / 10): sampled at the centre of the
    // covered samples' box (s = 0.225, not 0.25), and the coverage scales the texture's alpha.
    AaTexCalls().clear();
    Fill(f, 0);
    __GLGenericVertex v[3] = {Vertex({0, -20, 0}), Vertex({2.5f, -20, 0}), Vertex({2.5f, 30, 0})};
    v[1].texture[0] = v[2].texture[0] = 0.25f;
    for (__GLGenericVertex& x : v) {
        x.texture[3] = 1.0f;
    }
    gc->provokingVertex = &v[2];
    gc->triangleProc(gc, &v[0], &v[1], &v[2]);
    EXPECT_NEAR(call(2, 0).s, 0.225f, 1e-5f);
    EXPECT_EQ(Pixel(f, 2, 0) >> 24, 100u);

    // q = 0 at every corner: s and t are taken as 0, not divided by zero.
    AaTexCalls().clear();
    Fill(f, 0);
    __GLGenericVertex z[3] = {Vertex({0, 0, 0}), Vertex({8, 0, 0}), Vertex({0, 6, 0})};
    z[1].texture[0] = 1.0f;
    z[2].texture[1] = 1.0f;
    gc->provokingVertex = &z[2];
    gc->triangleProc(gc, &z[0], &z[1], &z[2]);
    ASSERT_FALSE(AaTexCalls().empty());
    for (const AaTexCall& c : AaTexCalls()) {
        EXPECT_EQ(c.s, 0.0f);
        EXPECT_EQ(c.t, 0.0f);
    }
}

// ---- polygon offset -----------------------------------------------------------------------------
TEST_F(SwTriangles, PolygonOffsetMovesFilledTriangles) {
    BuildRgba();
    gc->enables.depthTest = GL_TRUE;
    gc->depth.depthFunc = GL_ALWAYS;
    struct Case {
        const char* what;
        bool fill, line;
        GLfloat factor, units;
        GLuint stored;
    };
    const Case cases[] = {
        {"units 1 on 16 bits: 2 steps", true, false, 0, 1, 1002},
        {"units -1", true, false, 0, -1, 998},
        {"only the line offset", false, true, 0, 1, 1000},
        {"none", false, false, 0, 1, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gc->enables.polygonOffsetFill = c.fill;
        gc->enables.polygonOffsetLine = c.line;
        gc->polygon.polygonOffsetFactor = c.factor;
        gc->polygon.polygonOffsetUnits = c.units;
        gc->validate(gc);
        Draw({0, 0, 1000}, {6, 0, 1000}, {0, 5, 1000});
        EXPECT_EQ(Pixel(&gc->depthBuffer.buffer, 1, 1), c.stored);
    }
    __GLShade shade{};
    shade.dzdx = 3.7f;
    shade.dzdy = 1.2f;
    gc->polygon.polygonOffsetFactor = 1;
    gc->polygon.polygonOffsetUnits = 0;
    EXPECT_EQ(__glSwPolygonOffsetTerm(gc, &shade, 0), 3.0f);
    shade.dzdx = -2147483648.0f; // the largest gradient a 32-bit integer holds, negated
    EXPECT_EQ(__glSwPolygonOffsetTerm(gc, &shade, 0), 2147483648.0f);
    // Offsets clamp at 0 and the maximum.
    GLushort stored[2] = {500, 500};
    GLfloat z = 10.0f;
    GLint passes = 0;
    const auto always = __glSwDepthSpan16Procs[__glSwDepthSpanIndex(GL_ALWAYS, true, true)].proc;
    always(stored, &z, -50.0f, 0xFFFF, 0.0f, &passes, 1);
    EXPECT_EQ(stored[0], 0);
    z = 65000.0f;
    always(stored, &z, 5000.0f, 0xFFFF, 0.0f, &passes, 1);
    EXPECT_EQ(stored[0], 0xFFFF);
}

} // namespace
} // namespace kvxtest
