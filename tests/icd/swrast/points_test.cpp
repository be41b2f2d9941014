// The software points at record level: the fragments each point procedure hands to the fragment
// store (recorded in place of it), the point coverage and the colour-index coverage rule, and the
// texture and fog procedures a point calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

#include "icd/swrast/swrast.h"
#include "tests/icd/swrast/swrast_fixture.h"

namespace kvxtest {
namespace {

std::vector<__GLFragment>& Stored() {
    static std::vector<__GLFragment> stored;
    return stored;
}
void RecordStore(__GLSwColorBuffer*, const __GLFragment* f) {
    Stored().push_back(*f);
}

struct TextureCall {
    GLfloat s, t, rho2;
};
std::vector<TextureCall>& TextureCalls() {
    static std::vector<TextureCall> calls;
    return calls;
}
// Records the call and paints the fragment green.
void RecordTexture(__GLContext*, __GLFragment* f, GLfloat s, GLfloat t, GLfloat rho2) {
    TextureCalls().push_back({s, t, rho2});
    f->red = 0.0f;
    f->green = 63.0f;
}
std::vector<GLfloat>& FogCalls() {
    static std::vector<GLfloat> calls;
    return calls;
}
// Records the eye z and halves the blue.
void RecordFog(__GLContext*, __GLFragment* f, GLfloat eyeZ) {
    FogCalls().push_back(eyeZ);
    f->blue *= 0.5f;
}

class SwPoints : public SwBufferFixture {
protected:
    void SetUp() override {
        SwBufferFixture::SetUp();
        Build({});
        Stored().clear();
        TextureCalls().clear();
        FogCalls().clear();
        gc->fragmentStoreProc = RecordStore;
        vertex_.color = vertex_.frontColor;
        vertex_.frontColor[0] = 31.0f;
        vertex_.frontColor[1] = 0.0f;
        vertex_.frontColor[2] = 20.0f;
        vertex_.frontColor[3] = 200.0f;
        vertex_.texture[3] = 1.0f;
    }

    void At(GLfloat x, GLfloat y, GLfloat z = 0.0f) {
        vertex_.window[0] = x;
        vertex_.window[1] = y;
        vertex_.window[2] = z;
    }

    static std::set<std::pair<GLint, GLint>> Pixels() {
        std::set<std::pair<GLint, GLint>> pixels;
        for (const __GLFragment& f : Stored()) {
            EXPECT_TRUE(pixels.insert({f.x, f.y}).second) << "stored twice: " << f.x << ", " << f.y;
        }
        return pixels;
    }
    static std::set<std::pair<GLint, GLint>> Square(GLint x0, GLint y0, GLint size) {
        std::set<std::pair<GLint, GLint>> square;
        for (GLint y = y0; y < y0 + size; ++y) {
            for (GLint x = x0; x < x0 + size; ++x) {
                square.insert({x, y});
            }
        }
        return square;
    }

    __GLGenericVertex vertex_{};
};

TEST_F(SwPoints, AliasedPointsCoverTheirSquare) {
    struct Case {
        GLint size;
        GLfloat x, y;
        GLint x0, y0;
    };
    const Case cases[] = {
        {1, 3.9f, 2.1f, 3, 2},   {1, -0.5f, 0.5f, 0, 0}, {2, 3.5f, 3.5f, 3, 3},
        {2, 3.4f, 3.4f, 2, 2},   {3, 3.9f, 3.9f, 2, 2},  {4, 10.0f, 10.0f, 8, 8},
        {5, 10.99f, 2.0f, 8, 0},
    };
    for (const Case& c : cases) {
        Stored().clear();
        gc->point.pointSizeInt = c.size;
        At(c.x, c.y, 7.0f);
        if (c.size == 1) {
            __glSwRenderPoint(gc, &vertex_);
        } else {
            __glSwRenderWidePoint(gc, &vertex_);
        }
        EXPECT_EQ(Pixels(), Square(c.x0, c.y0, c.size)) << "size " << c.size << " at " << c.x;
        for (const __GLFragment& f : Stored()) {
            EXPECT_EQ(f.z, 7.0f);
            EXPECT_EQ(f.red, 31.0f);
            EXPECT_EQ(f.alpha, 200.0f);
        }
    }
    // Far outside the window the position is held, so the square's indices cannot overflow.
    Stored().clear();
    gc->point.pointSizeInt = 9;
    At(3e9f, -3e9f);
    __glSwRenderWidePoint(gc, &vertex_);
    ASSERT_EQ(Stored().size(), 81u);
    EXPECT_EQ(Stored().front().x, GLint(__GL_SW_COORD_LIMIT) - 4);
}

TEST_F(SwPoints, PointCoverageCountsSamplesWithinTheRadius) {
    EXPECT_EQ(__glSwPointCoverage(0.0f, 0.0f, 0.25f), 0.75f); // size 1 on the pixel centre
    EXPECT_EQ(__glSwPointCoverage(0.0f, 0.0f, 4.0f), 1.0f);
    EXPECT_EQ(__glSwPointCoverage(-2.0f, -2.0f, 4.0f), 0.0f);
    EXPECT_EQ(__glSwPointCoverage(0.5f, 0.0f, 0.25f), 0.375f); // half the samples' columns, less
}

TEST_F(SwPoints, AntialiasedRGBAPointsScaleAlphaByCoverage) {
    gc->point.pointSizeInUse = 1.0f;
    At(5.5f, 5.5f);
    __glSwRenderAntialiasedPointRGBA(gc, &vertex_);
    ASSERT_EQ(Stored().size(), 1u);
    EXPECT_EQ(Stored()[0].x, 5);
    EXPECT_EQ(Stored()[0].y, 5);
    EXPECT_EQ(Stored()[0].alpha, 150.0f);

    Stored().clear();
    gc->point.pointSizeInUse = 4.0f;
    At(10.5f, 10.5f);
    __glSwRenderAntialiasedPointRGBA(gc, &vertex_);
    GLint xmin = 100, xmax = -100, ymin = 100, ymax = -100;
    for (const __GLFragment& f : Stored()) {
        xmin = std::min(xmin, f.x);
        xmax = std::max(xmax, f.x);
        ymin = std::min(ymin, f.y);
        ymax = std::max(ymax, f.y);
        EXPECT_GT(f.alpha, 0.0f);
        EXPECT_FALSE((f.x == 8 || f.x == 12) && (f.y == 8 || f.y == 12)) << "a corner is stored";
        if (f.x == 10 && f.y == 10) {
            EXPECT_EQ(f.alpha, 200.0f);
        }
    }
    EXPECT_EQ(xmin, 8);
    EXPECT_EQ(xmax, 12);
    EXPECT_EQ(ymin, 8);
    EXPECT_EQ(ymax, 12);
    EXPECT_EQ(Pixels().count({10, 10}), 1u);
}

TEST_F(SwPoints, IndexCoverageReplacesTheLowFourBits) {
    EXPECT_EQ(__glSwApplyIndexCoverage(37.0f, 0.5f), 40.0f);
    EXPECT_EQ(__glSwApplyIndexCoverage(37.0f, 1.0f), 47.0f);
    EXPECT_EQ(__glSwApplyIndexCoverage(37.9f, 0.0f), 32.0f);

    vertex_.frontColor[0] = 37.0f;
    gc->point.pointSizeInUse = 1.0f;
    At(2.5f, 2.5f);
    __glSwRenderAntialiasedPointIndex(gc, &vertex_);
    ASSERT_EQ(Stored().size(), 1u);
    EXPECT_EQ(Stored()[0].red, __glSwApplyIndexCoverage(37.0f, 0.75f));
}

// Texture coordinates divided by q (0 for q = 0), a level of detail of 1, then fog with the eye
// z; the colour is worked out once and every covered pixel stores it.
TEST_F(SwPoints, TextureAndFogApplyOnceBeforeThePixels) {
    gc->texturingActive = GL_TRUE;
    gc->textureProc = RecordTexture;
    gc->enables.fog = GL_TRUE;
    gc->fogFragmentProc = RecordFog;
    vertex_.texture[0] = 0.5f;
    vertex_.texture[1] = 0.25f;
    vertex_.texture[3] = 2.0f;
    vertex_.eye[2] = -6.0f;
    struct Case {
        void (*proc)(__GLContext*, __GLGenericVertex*);
        GLfloat q;
        size_t pixels;
    };
    gc->point.pointSizeInt = 3;
    gc->point.pointSizeInUse = 1.0f;
    const Case cases[] = {
        {__glSwRenderPoint, 2.0f, 1},
        {__glSwRenderWidePoint, 2.0f, 9},
        {__glSwRenderAntialiasedPointRGBA, 2.0f, 1},
        {__glSwRenderPoint, 0.0f, 1},
    };
    for (const Case& c : cases) {
        Stored().clear();
        TextureCalls().clear();
        FogCalls().clear();
        vertex_.texture[3] = c.q;
        At(3.5f, 3.5f);
        c.proc(gc, &vertex_);
        ASSERT_EQ(TextureCalls().size(), 1u);
        const GLfloat iq = c.q == 0.0f ? 0.0f : 1.0f / c.q;
        EXPECT_EQ(TextureCalls()[0].s, 0.5f * iq);
        EXPECT_EQ(TextureCalls()[0].t, 0.25f * iq);
        EXPECT_EQ(TextureCalls()[0].rho2, 1.0f);
        ASSERT_EQ(FogCalls().size(), 1u);
        EXPECT_EQ(FogCalls()[0], -6.0f);
        ASSERT_EQ(Stored().size(), c.pixels);
        for (const __GLFragment& f : Stored()) {
            EXPECT_EQ(f.red, 0.0f);
            EXPECT_EQ(f.green, 63.0f);
            EXPECT_EQ(f.blue, 10.0f); // fogged after texturing
        }
    }
}

// The points over hardware-path vertices store through the self-contained store into the draw
// record: an even size centres on trunc(x + 0.50001), fog mixes the fog colour in by the vertex's
// fog factor, the antialiased form stores only covered pixels.
TEST_F(SwPoints, HardwareVertexPointsStoreIntoTheDrawRecord) {
    gc->fallback.contextMask |= __GL_FALLBACK_SOFTWARE; // colours already in the active scale
    gc->enables.dither = GL_FALSE;
    gc->fogScale = 250.0f;
    const __GLSwBuffer* front = &gc->frontBuffer->buffer;
    __GLVertex v{};
    v.r = 0.0f;
    v.g = 0.0f;
    v.b = 31.0f;
    v.a = 255.0f;
    auto lit = [&](GLint x, GLint y) { return Pixel(front, x, y) != 0; };

    Fill(front, 0);
    gc->point.pointSizeInt = 2;
    const GLfloat window[4] = {3.49999f, 2.5f, 0.0f, 1.0f};
    __glSwRenderWidePointHw(gc, &v, window);
    EXPECT_TRUE(lit(3, 2) && lit(4, 2) && lit(3, 3) && lit(4, 3));
    EXPECT_FALSE(lit(2, 2)) << "the generic rule would start at 2";

    Fill(front, 0);
    gc->enables.fog = GL_TRUE;
    gc->fog.fogColor[0] = 31.0f;
    gc->fog.fogColor[1] = gc->fog.fogColor[2] = 0.0f;
    v.fog = 125.0f; // factor 0.5: half fog colour, half vertex colour
    const GLfloat at[4] = {1.5f, 1.5f, 0.0f, 1.0f};
    __glSwRenderPointHw(gc, &v, at);
    const GLuint p = Pixel(front, 1, 1);
    EXPECT_NEAR(GLfloat(p >> 11), 15.5f, 0.5f);
    EXPECT_NEAR(GLfloat(p & 31), 15.5f, 0.5f);
    gc->enables.fog = GL_FALSE;

    Fill(front, 0);
    gc->point.pointSizeInUse = 4.0f;
    const GLfloat centre[4] = {4.5f, 3.5f, 0.0f, 1.0f};
    __glSwRenderAntialiasedPointHw(gc, &v, centre);
    EXPECT_TRUE(lit(3, 2) && lit(4, 3));
    EXPECT_FALSE(lit(2, 1)) << "a corner of the bounding square has no coverage";
}

} // namespace
} // namespace kvxtest
