// The GL_POINTS render procedures, by the bytes they write into a sentinel-filled DMA buffer: the
// packets of whole and clipped batches, the square of each size and its sub-pixel offsets, the
// attenuated sizes, the cull-mode words around a batch, and the fields each of the sixteen
// members writes or leaves. Expected corners are worked by hand from a point's window position,
// its integer size and the sub-pixel offsets of that size (sizes 2, 6 and 8 half a pixel on both
// axes, 4 and 10 on y only).
#include <gtest/gtest.h>

#include <string>

#include "icd/spine/spine.h"
#include "tests/icd/hwpoints/primitive_fixture.h"
#include "tests/icd/support/float_values.h"

namespace kvxtest::pointline {
namespace {

struct Square {
    GLfloat x0, x1, y0, y1;
};

// The square of six vertices: (x0, y0) (x0, y1) (x1, y1) (x0, y0) (x1, y1) (x1, y0).
void ExpectSquare(const kvx::HwVertex* v, const Square& q, const std::string& what) {
    const GLfloat xs[6] = {q.x0, q.x0, q.x1, q.x0, q.x1, q.x1};
    const GLfloat ys[6] = {q.y0, q.y1, q.y1, q.y0, q.y1, q.y0};
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(v[k].x, xs[k]) << what << ", vertex " << k;
        EXPECT_EQ(v[k].y, ys[k]) << what << ", vertex " << k;
    }
}

class HwPoints : public PrimitiveFixture {
protected:
    void Draw(GLuint member) { __glHwRenderPointsProcs[member].proc(gc); }
    void Draw() { Draw(__glHwRenderPointsIndex(false, false, false, false)); }
    void SetCull(GLuint bits) {
        hw->mirrors.cullEnable = 1;
        hw->shadow.cull = kvx::Reg3D(kvx::k3DRegCull, bits);
    }
};

TEST_F(HwPoints, AnEmptyBatchWritesNothingNotEvenTheCullWords) {
    SetCull(2);
    SetBatch({});
    Draw();
    EXPECT_TRUE(Words().empty());
}

TEST_F(HwPoints, ABatchInsideIsOnePacketOfSixVerticesPerPoint) {
    SetBatch({{.x = 10, .y = 20}, {.x = 30, .y = 41}, {.x = 52, .y = 60}});
    Draw();
    const auto packets = Read();
    ASSERT_EQ(packets.size(), 1u);
    // 18 vertices: 144 dwords, triangle list, 6 triangles; 8 + 18 x 32 = 584 bytes.
    EXPECT_EQ(packets[0].typeLength, 144u);
    EXPECT_EQ(packets[0].countLess1, 5u);
    ASSERT_EQ(packets[0].vertices.size(), 18u);
    ExpectSquare(&packets[0].vertices[0], {9.5f, 10.5f, 20.5f, 19.5f}, "point 0");
    ExpectSquare(&packets[0].vertices[6], {29.5f, 30.5f, 41.5f, 40.5f}, "point 1");
    ExpectSquare(&packets[0].vertices[12], {51.5f, 52.5f, 60.5f, 59.5f}, "point 2");
    for (const kvx::HwVertex& v : packets[0].vertices) {
        EXPECT_EQ(v.blue, 30);
        EXPECT_EQ(v.green, 20);
        EXPECT_EQ(v.red, 10);
        EXPECT_EQ(v.alpha, 40);
    }
}

TEST_F(HwPoints, TheSquareHasTheIntegerSizeAndTheSubPixelOffsetOfThatSize) {
    struct Case {
        GLfloat size;
        Square square; // at window position (10.25, 20.25)
    };
    const Case cases[] = {
        {0.2f, {9.75f, 10.75f, 20.75f, 19.75f}},  // below 1: size 1, no offset
        {1.49f, {9.75f, 10.75f, 20.75f, 19.75f}}, // rounds to 1
        {1.5f, {9.75f, 11.75f, 20.75f, 18.75f}},  // rounds to 2: half a pixel on both axes
        {2.0f, {9.75f, 11.75f, 20.75f, 18.75f}},
        {3.0f, {8.75f, 11.75f, 21.75f, 18.75f}},  // odd: centred
        {4.0f, {8.25f, 12.25f, 21.75f, 17.75f}},  // y only
        {6.0f, {7.75f, 13.75f, 22.75f, 16.75f}},  // both axes
        {9.5f, {5.25f, 15.25f, 24.75f, 14.75f}},  // rounds to 10: y only
        {50.0f, {5.25f, 15.25f, 24.75f, 14.75f}}, // never beyond 10 x 10
    };
    for (const Case& c : cases) {
        __glImmPointSize(c.size);
        ASSERT_EQ(gc->pendingError, GLenum(GL_NO_ERROR));
        SetBatch({{.x = 10.25f, .y = 20.25f}});
        Fill();
        Draw();
        const auto packets = Read();
        ASSERT_EQ(packets.size(), 1u) << "size " << c.size;
        ExpectSquare(packets[0].vertices.data(), c.square, "size " + std::to_string(c.size));
    }
}

TEST_F(HwPoints, APointWithAClipCodeIsDroppedAndTheOthersArePacketsOfTheirOwn) {
    // The middle point's square would reach into the view; it is dropped all the same.
    SetBatch({{.x = 10, .y = 20},
              {.x = 1.2f, .y = 0.5f, .clipCode = __GL_CLIP_RIGHT},
              {.x = 30, .y = 40}});
    Draw();
    const auto packets = Read();
    ASSERT_EQ(packets.size(), 2u);
    for (const Packet& p : packets) {
        EXPECT_EQ(p.typeLength, 48u); // 6 vertices, 200 bytes
        EXPECT_EQ(p.countLess1, 1u);
    }
    ExpectSquare(packets[0].vertices.data(), {9.5f, 10.5f, 20.5f, 19.5f}, "point 0");
    ExpectSquare(packets[1].vertices.data(), {29.5f, 30.5f, 40.5f, 39.5f}, "point 2");
}

TEST_F(HwPoints, WithCullingOnTheCullWordIsSwitchedOffAroundTheBatchAndRestored) {
    struct Case {
        const char* name;
        GLuint savedBits;
        std::vector<VertexInput> batch;
        std::size_t packetWords;
    };
    const Case cases[] = {
        {"inside, clockwise culled", 2, {{.x = 5, .y = 5}}, 2 + 6 * 8},
        {"every point clipped, counter-clockwise culled",
         3,
         {{.x = 5, .clipCode = __GL_CLIP_LEFT}, {.x = 6, .clipCode = __GL_CLIP_TOP}},
         0},
    };
    for (const Case& c : cases) {
        SetCull(c.savedBits);
        SetBatch(c.batch);
        Fill();
        Draw();
        const auto words = Words();
        ASSERT_EQ(words.size(), 2 + c.packetWords) << c.name;
        EXPECT_EQ(words.front(), kvx::Reg3D(kvx::k3DRegCull, 1)) << c.name;
        EXPECT_EQ(words.back(), kvx::Reg3D(kvx::k3DRegCull, c.savedBits)) << c.name;
        EXPECT_EQ(hw->shadow.cull, kvx::Reg3D(kvx::k3DRegCull, c.savedBits)) << c.name;
    }
    hw->mirrors.cullEnable = 0;
    SetBatch({{.x = 5, .y = 5}});
    Fill();
    Draw();
    EXPECT_EQ(Words().size(), 2u + 6 * 8) << "culling off: the packet alone";
}

TEST_F(HwPoints, AnAttenuatedPointTakesItsEdgeFromItsClipZ) {
    struct Case {
        const char* name;
        GLint size;
        GLfloat a, b, c, z;
        GLfloat minimum, maximum;
        GLfloat edge;
    };
    const Case cases[] = {
        // 2 x sqrt(1 / 16) = 0.5, rounded up to one pixel.
        {"quadratic", 2, 0, 0, 1, 4, 0.5f, 10, 1},
        {"linear", 4, 0, 1, 0, 4, 0.5f, 10, 2},                    // 4 x sqrt(1 / 4) = 2
        {"zero denominator", 2, 0, 0, 0, 4, 0.5f, 6, 6},           // infinite: the maximum
        {"negative denominator", 1, -0.25f, 0, 0, 0, 0.5f, 10, 2}, // |1 / -0.25| = 4
        {"not a number", 2, kNaN, 0, 0, 1, 3, 10, 3},              // the minimum
        {"below the minimum", 1, 1, 0, 0, 0, 5, 10, 5},
        {"minimum above maximum", 8, 1, 0, 0, 0, 5, 3, 3},
        {"1.5 rounds up", 3, 4, 0, 0, 0, 0.5f, 10, 2},
        {"2.5 rounds up", 5, 4, 0, 0, 0, 0.5f, 10, 3},
        {"below the minimum of 0.5", 1, 4.1f, 0, 0, 0, 0.5f, 10, 1}, // 0.49: 0.5, one pixel
    };
    for (const Case& c : cases) {
        __GLPointState& p = gc->point;
        p.pointSizeInt = c.size;
        p.pointDistanceAttenuation[0] = c.a;
        p.pointDistanceAttenuation[1] = c.b;
        p.pointDistanceAttenuation[2] = c.c;
        p.pointSizeMinExt = c.minimum;
        p.pointSizeMaxExt = c.maximum;
        SetBatch({{.x = 10.25f, .y = 20.25f, .z = c.z}});
        Fill();
        Draw(__glHwRenderPointsIndex(false, false, false, true));
        const auto packets = Read();
        ASSERT_EQ(packets.size(), 1u) << c.name;
        const GLfloat h = c.edge / 2;
        ExpectSquare(packets[0].vertices.data(), {10.25f - h, 10.25f + h, 20.25f + h, 20.25f - h},
                     c.name);
    }
}

TEST_F(HwPoints, EachMemberWritesItsFieldsAndLeavesTheRest) {
    // Clip (20, 40, 0.5, 2): window (10, 20), z 0.25, rhw 0.5; q is never read.
    for (GLuint member = 0; member < __glHwRenderPointsProcs.size(); ++member) {
        const bool depth = member & 8, tex = member & 4, fog = member & 2;
        const std::string name = __glHwRenderPointsProcs[member].name;
        SetBatch(
            {{.x = 20, .y = 40, .z = 0.5f, .w = 2, .s = 0.25f, .t = 0.75f, .fog = 300, .q = 5}});
        Fill();
        Draw(member);
        const auto packets = Read();
        ASSERT_EQ(packets.size(), 1u) << name;
        ExpectSquare(packets[0].vertices.data(), {9.5f, 10.5f, 20.5f, 19.5f}, name);
        for (const kvx::HwVertex& v : packets[0].vertices) {
            EXPECT_EQ(Bits(v.z), depth ? Bits(0.25f) : kSentinelWord) << name;
            EXPECT_EQ(Bits(v.rhw), tex ? Bits(0.5f) : kSentinelWord) << name;
            EXPECT_EQ(Bits(v.s), tex ? Bits(0.25f) : kSentinelWord) << name;
            EXPECT_EQ(Bits(v.t), tex ? Bits(0.75f) : kSentinelWord) << name;
            EXPECT_EQ(v.fog, fog ? 255 : kSentinel) << name << ": fog 300 saturates";
            for (std::uint8_t unused : v.unused) {
                EXPECT_EQ(unused, kSentinel) << name;
            }
            EXPECT_EQ(v.red, 10) << name;
        }
    }
}

TEST_F(HwPoints, TwoCallsOnOneBatchWriteTheSameBytes) {
    SetCull(3);
    SetBatch({{.x = 10, .y = 20}, {.x = 1.5f, .clipCode = __GL_CLIP_RIGHT}, {.x = 30, .y = 40}});
    Draw();
    const auto first = Words();
    Draw();
    EXPECT_EQ(Words(), first);
}

} // namespace
} // namespace kvxtest::pointline
