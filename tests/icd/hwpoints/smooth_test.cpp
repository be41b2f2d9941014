// The smooth-point render procedures, by the bytes they write into a sentinel-filled DMA buffer:
// the round shapes by size and their packets, the attenuated size, the cull-mode words around a
// batch; the dot points' squares and texture coordinates, the register words around them, and
// what the application sees of its texture and alpha-test state afterwards.
#include <gtest/gtest.h>

#include <string>

#include "icd/glstate/glstate.h"
#include "icd/spine/hw/hwtexture.h"
#include "icd/spine/immediate.h"
#include "icd/spine/spine.h"
#include "tests/icd/hwpoints/stream.h"

namespace kvxtest::pointline {
namespace {

// One rectangle's six vertices: (x0, y0) (x0, y1) (x1, y1) (x0, y0) (x1, y1) (x1, y0).
void ExpectRectangle(const kvx::HwVertex* v, GLfloat x0, GLfloat x1, GLfloat y0, GLfloat y1,
                     const std::string& what) {
    // Comparison is exact, and y0 is the y of the first vertex rather than the smaller one: the
    // round shapes pass the lower y first, the dot squares the higher (28, then 12).
    const GLfloat xs[6] = {x0, x0, x1, x0, x1, x1};
    const GLfloat ys[6] = {y0, y1, y1, y0, y1, y0};
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(v[k].x, xs[k]) << what << ", vertex " << k;
        EXPECT_EQ(v[k].y, ys[k]) << what << ", vertex " << k;
    }
}

// Sizes are put straight into the point state instead of going through the point-size entry point,
// so a test controls exactly the value the procedure reads. Reading back takes the words out of
// the buffer, so a test keeps the result in a local if it needs it twice.
class HwSmoothPoints : public PrimitiveFixture {
protected:
    void SetUp() override {
        PrimitiveFixture::SetUp();
        gc->point.pointSizeInUse = 1.0f;
        gc->point.pointSizeMinExt = 0.5f;
        gc->point.pointSizeMaxExt = 10.0f;
        // Factors 1, 0, 0 make the attenuation divisor 1, so a size is unchanged until a test sets
        // other factors.
        gc->point.pointDistanceAttenuation[0] = 1.0f;
        gc->point.pointDistanceAttenuation[1] = 0.0f;
        gc->point.pointDistanceAttenuation[2] = 0.0f;
    }
    // Sets the recorded state without writing to the DMA buffer, so any cull word found later
    // comes from the procedure. The enable mirror makes it write cull words, and the shadow holds
    // the word it must put back.
    void SetCull(GLuint bits) {
        hw->mirrors.cullEnable = 1;
        hw->shadow.cull = kvx::Reg3D(kvx::k3DRegCull, bits);
    }
    std::vector<StreamItem> Stream() { return ParseStream(Words()); }
};

// ---- round points -----------------------------------------------------------------------------
TEST_F(HwSmoothPoints, TheSnappedSizePicksTheShape) {
    struct Case {
        GLfloat size;
        GLuint vertices;
        GLfloat hx, hy; // the first rectangle
    };
    // The sizes sit on both sides of a change of shape: 1.375 still draws the one-pixel square,
    // 1.5 already the 2 x 2 one. Size 5 takes three rectangles, 18 vertices, the first covering x
    // 37 to 43 and y 49 to 51.
    const Case cases[] = {
        {0.5f, 6, 0.5f, 0.5f}, {1.0f, 6, 0.5f, 0.5f}, {1.375f, 6, 0.5f, 0.5f},
        {1.5f, 6, 1, 1},       {2.5f, 12, 2, 1},      {4.0f, 6, 2, 2},
        {5.0f, 18, 3, 1},      {9.5f, 18, 5, 3},      {10.0f, 18, 5, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        gc->point.pointSizeInUse = c.size;
        SetBatch({{.x = 40, .y = 50}});
        __glHwRenderSmoothPoints(gc);
        const auto packets = Read();
        ASSERT_EQ(packets.size(), 1u);
        ASSERT_EQ(packets[0].vertices.size(), c.vertices);
        // A vertex is 8 dwords and the second header word is the triangle count less one: 12
        // vertices give a length of 96 and a count word of 12 / 3 - 1 = 3.
        EXPECT_EQ(packets[0].typeLength, c.vertices * 8);
        EXPECT_EQ(packets[0].countLess1, c.vertices / 3 - 1);
        ExpectRectangle(packets[0].vertices.data(), 40 - c.hx, 40 + c.hx, 50 - c.hy, 50 + c.hy,
                        "first rectangle");
        Fill();
    }
}

TEST_F(HwSmoothPoints, SizeThreeIsACrossOfTwoRectanglesWithEveryField) {
    gc->point.pointSizeInUse = 3.0f;
    SetBatch({{.x = 10, .y = 20, .z = 0.5f, .w = 1, .s = 0.25f, .t = 0.75f, .fog = 300}});
    __glHwRenderSmoothPoints(gc);
    const auto packets = Read();
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0].typeLength, 96u); // 392 bytes
    EXPECT_EQ(packets[0].countLess1, 3u);
    ASSERT_EQ(packets[0].vertices.size(), 12u);
    // The two rectangles share the middle 2 x 2 block, so together they cover 8 + 8 - 4 = 12
    // pixels: a 4 x 4 square without its corners.
    ExpectRectangle(&packets[0].vertices[0], 8, 12, 19, 21, "4 x 2");
    ExpectRectangle(&packets[0].vertices[6], 9, 11, 18, 22, "2 x 4");
    for (const kvx::HwVertex& v : packets[0].vertices) {
        EXPECT_EQ(v.z, 0.5f);
        EXPECT_EQ(v.rhw, 1.0f);
        EXPECT_EQ(v.s, 0.25f);
        EXPECT_EQ(v.t, 0.75f);
        EXPECT_EQ(v.fog, 255); // 300 clamped
        EXPECT_EQ(v.red, 10);
        EXPECT_EQ(v.alpha, 40);
        // Read by byte offset within the 32-byte vertex; the fill value survives here because the
        // procedure stores around these bytes instead of clearing the whole record.
        const auto* bytes = reinterpret_cast<const GLubyte*>(&v);
        EXPECT_EQ(bytes[20], kSentinel); // the specular bytes are never written
        EXPECT_EQ(bytes[22], kSentinel);
    }
}

TEST_F(HwSmoothPoints, AFractionalPositionIsKept) {
    SetBatch({{.x = 10.3f, .y = 20.6f}});
    __glHwRenderSmoothPoints(gc);
    const auto packets = Read();
    ASSERT_EQ(packets.size(), 1u);
    // The corners are written as the same float subtraction and addition that the position goes
    // through, because a rounded decimal such as 9.8f could differ in the last bit and fail the
    // exact comparison.
    ExpectRectangle(packets[0].vertices.data(), 10.3f - 0.5f, 10.3f + 0.5f, 20.6f - 0.5f,
                    20.6f + 0.5f, "shape 1");
}

TEST_F(HwSmoothPoints, EveryPointIsItsOwnPacketAndAClippedPointIsDropped) {
    SetBatch({{.x = 1, .y = 2}, {.x = 3, .y = 4}, {.x = 5, .y = 6}});
    __glHwRenderSmoothPoints(gc);
    // Even with nothing clipped there is one packet per point, unlike the dot points, which put an
    // unclipped batch into a single packet.
    EXPECT_EQ(Read().size(), 3u);

    SetBatch({{.x = 1, .y = 2}, {.x = 3, .y = 4, .clipCode = __GL_CLIP_RIGHT}, {.x = 5, .y = 6}});
    __glHwRenderSmoothPoints(gc);
    const auto packets = Read();
    ASSERT_EQ(packets.size(), 2u);
    // The second packet starts at 5 - 0.5 = 4.5, which shows that the middle point was the one
    // dropped and that the order of the others is kept.
    EXPECT_EQ(packets[1].vertices[0].x, 4.5f);
}

TEST_F(HwSmoothPoints, CullingIsOffAroundTheBatchEvenWhenEveryPointIsClipped) {
    const GLuint cullOff = kvx::Reg3D(kvx::k3DRegCull, 1);
    const GLuint cullSaved = kvx::Reg3D(kvx::k3DRegCull, 2);
    for (GLuint clip : {0u, GLuint(__GL_CLIP_LEFT)}) {
        SCOPED_TRACE(clip);
        SetCull(2);
        SetBatch({{.x = 1, .y = 2, .clipCode = clip}, {.x = 3, .y = 4, .clipCode = clip}});
        __glHwRenderSmoothPoints(gc);
        const auto items = Stream();
        ASSERT_GE(items.size(), 2u);
        EXPECT_EQ(items.front().word, cullOff);
        EXPECT_EQ(items.back().word, cullSaved);
        // Unclipped, the stream is cull off, two packets, cull restored: four items. With both
        // points clipped the two cull words remain, because they depend on the batch having points
        // and not on any being drawn.
        EXPECT_EQ(items.size(), clip == 0 ? 4u : 2u);
        EXPECT_EQ(hw->shadow.cull, cullSaved);
    }
    // Culling is still enabled from the loop, so the empty stream shows that an empty batch
    // returns before the cull words.
    SetBatch({});
    __glHwRenderSmoothPoints(gc);
    EXPECT_TRUE(Words().empty());
}

TEST_F(HwSmoothPoints, TheAttenuatedSizePicksTheShapeWithoutRounding) {
    struct Case {
        const char* what;
        GLfloat a, c, size, z, minimum, maximum;
        GLuint vertices;
        GLfloat hx; // the first rectangle's half width
    };
    // The divisor is the square root of a + c x z x z here, since b stays 0 from SetUp: with c = 1
    // and z = 2 it is 2, so size 4 becomes 2. A zero divisor ends at the maximum of 10, which is
    // the three-rectangle shape. In the last row 8 is cut to the maximum of 2 although the minimum
    // is 6, so the maximum has the last word.
    const Case cases[] = {
        {"4 / 2 = 2: shape 2", 0, 1, 4, 2, 0.5f, 10, 6, 1},
        {"4 / 1.6 = 2.5: shape 3", 0, 1, 4, 1.6f, 0.5f, 10, 12, 2},
        {"zero denominator: the maximum", 0, 0, 4, 2, 0.5f, 10, 18, 5},
        {"minimum above maximum: the maximum", 1, 0, 8, 0, 6, 2, 6, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gc->point.pointSizeInUse = c.size;
        gc->point.pointDistanceAttenuation[0] = c.a;
        gc->point.pointDistanceAttenuation[2] = c.c;
        gc->point.pointSizeMinExt = c.minimum;
        gc->point.pointSizeMaxExt = c.maximum;
        SetBatch({{.x = 40, .y = 50, .z = c.z}});
        __glHwRenderSmoothPointsAtten(gc);
        const auto packets = Read();
        ASSERT_EQ(packets.size(), 1u);
        EXPECT_EQ(packets[0].vertices.size(), c.vertices);
        EXPECT_EQ(packets[0].vertices[0].x, 40 - c.hx);
        Fill();
    }
}

// ---- dot points -------------------------------------------------------------------------------
class HwDotPoints : public HwSmoothPoints {
protected:
    void Draw() { __glHwRenderDotPoints(gc); }
};

TEST_F(HwDotPoints, AnEmptyBatchBuildsNothingAndWritesNothing) {
    SetCull(2);
    SetBatch({});
    Draw();
    EXPECT_TRUE(Words().empty());
    // The texture is built on the first draw that has points, so an empty batch must leave the
    // pointer null.
    EXPECT_EQ(hw->dotTexture, nullptr);
}

TEST_F(HwDotPoints, TheSizePicksTheTextureCoordinatesOfAFixedSquare) {
    struct Case {
        GLfloat size, low, high;
    };
    // The square stays 16 x 16 pixels and the coordinates scale the disc inside it. High is 1 -
    // low, which keeps the disc centred. The texture spans 16 / (high - low) pixels: 8 at size 5,
    // where the range is 2, and 16 at size 10. Coordinates beyond 0 to 1 need the clamp wrap mode;
    // repeating would draw further discs in the square.
    const Case cases[] = {{0.5f, -3.8f, 4.8f},
                          {1.0f, -3.0f, 4.0f},
                          {5.0f, -0.5f, 1.5f},
                          {7.0f, -0.2f, 1.2f},
                          {10.0f, 0.0f, 1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        gc->point.pointSizeInUse = c.size;
        SetBatch({{.x = 10, .y = 20}});
        Draw();
        // Register words surround the packets of a dot draw even with culling off, so the stream
        // is parsed and filtered; Read would take those words for packet headers and fail.
        const auto packets = Packets(Stream());
        ASSERT_EQ(packets.size(), 1u);
        ASSERT_EQ(packets[0].vertices.size(), 6u);
        const kvx::HwVertex* v = packets[0].vertices.data();
        // x 2 .. 18, y 12 .. 28; the first vertex (2, 28) with (low, low).
        ExpectRectangle(v, 2, 18, 28, 12, "square");
        const GLfloat ss[6] = {c.low, c.low, c.high, c.low, c.high, c.high};
        // s follows x and t runs against y: low t belongs to y = 28 and high t to y = 12.
        const GLfloat ts[6] = {c.low, c.high, c.high, c.low, c.high, c.low};
        for (int k = 0; k < 6; ++k) {
            EXPECT_EQ(v[k].s, ss[k]) << k;
            EXPECT_EQ(v[k].t, ts[k]) << k;
        }
    }
}

TEST_F(HwDotPoints, TheRegisterWordsAroundThePointsAndTheStateAfterwards) {
    SetCull(3);
    // Each saved value differs from what the dot draw sets (test 0 against 1, function 8 against
    // 5, reference 0x80 against 0, antialias 1 against 0), so a word that is not restored shows
    // up.
    hw->shadow.alphaTest = kvx::Reg3D(kvx::k3DRegAlphaTest, 0);
    hw->shadow.alphaFunc = kvx::Reg3D(kvx::k3DRegAlphaFunc, 8);
    hw->shadow.alphaRef = kvx::Reg3D(kvx::k3DRegAlphaRef, 0x80);
    hw->shadow.antialias = kvx::Reg3D(kvx::k3DRegAntialias, 1);
    gc->texEnv.mode = GL_DECAL;
    hw->mirrors.texEnv = GL_DECAL; // as the chip was last told
    const GLenum envBefore = gc->texEnv.mode;
    __GLTextureObject* bound2D = gc->boundObject[1];
    SetBatch({{.x = 10, .y = 20}, {.x = 30, .y = 40}, {.x = 50, .y = 60}});
    Draw();
    const auto items = Stream();
    std::vector<GLuint> words = RegisterWords(items);
    const auto packets = Packets(items);
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0].typeLength, 144u); // 584 bytes, 18 vertices
    EXPECT_EQ(packets[0].countLess1, 5u);
    // Where the packet lies in the stream: after the words with the batch values.
    std::size_t at = 0;
    // Every item ahead of the first packet is one register word, so this item index is also the
    // place where the list of register words splits into before and after.
    while (at < items.size() && !items[at].packet) {
        ++at;
    }
    const std::vector<GLuint> before(words.begin(), words.begin() + std::ptrdiff_t(at));
    const std::vector<GLuint> after(words.begin() + std::ptrdiff_t(at), words.end());
    // Guards the iterator arithmetic below, and leaves room for the cull word in front of the four
    // words compared as the tail.
    ASSERT_GE(before.size(), 5u);
    EXPECT_EQ(before.front(), kvx::Reg3D(kvx::k3DRegCull, 1));
    const std::vector<GLuint> batchTail(before.end() - 4, before.end());
    EXPECT_EQ(batchTail, (std::vector<GLuint>{kvx::Reg3D(kvx::k3DRegAlphaTest, 1),
                                              kvx::Reg3D(kvx::k3DRegAlphaFunc, 5),
                                              kvx::Reg3D(kvx::k3DRegAlphaRef, 0),
                                              kvx::Reg3D(kvx::k3DRegAntialias, 0)}));
    // The texturing and modulate words among the batch's texture words.
    EXPECT_NE(std::find(before.begin(), before.end(), kvx::Reg3D(kvx::k3DRegTexture, 1)),
              before.end());
    EXPECT_NE(std::find(before.begin(), before.end(), kvx::Reg3D(kvx::k3DRegTexEnv, 3)),
              before.end());
    ASSERT_GE(after.size(), 5u);
    // Cull is switched off first and restored last, so it encloses the other state changes.
    const std::vector<GLuint> restored(after.end() - 5, after.end());
    EXPECT_EQ(restored, (std::vector<GLuint>{kvx::Reg3D(kvx::k3DRegAlphaTest, 0),
                                             kvx::Reg3D(kvx::k3DRegAlphaFunc, 8),
                                             kvx::Reg3D(kvx::k3DRegAlphaRef, 0x80),
                                             kvx::Reg3D(kvx::k3DRegAntialias, 1),
                                             kvx::Reg3D(kvx::k3DRegCull, 3)}));
    EXPECT_NE(std::find(after.begin(), after.end(), kvx::Reg3D(kvx::k3DRegTexture, 0)),
              after.end());
    EXPECT_NE(std::find(after.begin(), after.end(), kvx::Reg3D(kvx::k3DRegTexEnv, 2)), after.end());

    // The application's side is as it was.
    EXPECT_EQ(gc->texEnv.mode, envBefore);
    // The dot texture is two-dimensional, so this is the binding that drawing with it could
    // displace.
    EXPECT_EQ(gc->boundObject[1], bound2D);
    EXPECT_FALSE(gc->texturingActive);
    // The shadow must hold the application's words again, because the next draw restores from it;
    // a leftover 0 would then be written back as if the application had set it.
    EXPECT_EQ(hw->shadow.alphaRef, kvx::Reg3D(kvx::k3DRegAlphaRef, 0x80));
    EXPECT_EQ(hw->shadow.antialias, kvx::Reg3D(kvx::k3DRegAntialias, 1));
}

TEST_F(HwDotPoints, AClippedPointIsDroppedAndTheOthersArePacketsOfTheirOwn) {
    SetBatch({{.x = 10, .y = 20}, {.x = 3, .y = 4, .clipCode = __GL_CLIP_TOP}, {.x = 50, .y = 60}});
    Draw();
    const auto packets = Packets(Stream());
    ASSERT_EQ(packets.size(), 2u);
    for (const Packet& p : packets) {
        EXPECT_EQ(p.typeLength, 48u); // 200 bytes
        EXPECT_EQ(p.countLess1, 1u);
    }
    // 50 - 8 = 42: the second packet belongs to the third point.
    EXPECT_EQ(packets[1].vertices[0].x, 42.0f);
}

TEST_F(HwDotPoints, TheAttenuatedSizePicksTheCoordinates) {
    gc->point.pointSizeInUse = 4.0f;
    // With a = 0, b = 0 and c = 1 the divisor at z = 2 is 2, so the size of 4 is drawn as 2.
    gc->point.pointDistanceAttenuation[0] = 0;
    gc->point.pointDistanceAttenuation[2] = 1;
    SetBatch({{.x = 10, .y = 20, .z = 2}}); // s = 2: j = 3
    __glHwRenderDotPointsAtten(gc);
    const auto packets = Packets(Stream());
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0].vertices[0].s, -1.8f);
    // Vertex 2 is the corner with the high coordinate, worked out as 1 - low, here 2.8.
    EXPECT_EQ(packets[0].vertices[2].s, 1.0f - -1.8f);
}

// The dot texture is the context's own: the application's names, bindings and errors are
// untouched, and its texels are the disc whatever the unpack state.
TEST_F(HwDotPoints, TheDotTextureIsPrivateAndTheSameWhateverTheUnpackState) {
    // Settings that would spoil the texels if the build obeyed them: the row length, skipped rows
    // and alignment would move the source rows, and an alpha scale of 0 would blank the disc.
    __glImmPixelStorei(GL_UNPACK_ROW_LENGTH, 7);
    __glImmPixelStorei(GL_UNPACK_SKIP_ROWS, 2);
    __glImmPixelStorei(GL_UNPACK_ALIGNMENT, 8);
    __glImmPixelTransferf(GL_ALPHA_SCALE, 0.0f);
    SetBatch({{.x = 10, .y = 20}});
    Draw();
    ASSERT_NE(hw->dotTexture, nullptr);
    const __GLTextureObject* dot = hw->dotTexture;
    Draw();
    EXPECT_EQ(hw->dotTexture, dot) << "built once";
    EXPECT_EQ(__glImmGetError(), GLenum(GL_NO_ERROR));
    GLuint name = 0;
    __glImmGenTextures(1, &name);
    // The first name handed out is still 1, so the dot texture did not take one from the
    // application's names.
    EXPECT_EQ(name, 1u);

    const __GLTextureLevel& level = dot->state.levels[0];
    ASSERT_EQ(level.width, 16);
    ASSERT_EQ(level.height, 16);
    EXPECT_EQ(level.baseFormat, GLenum(GL_ALPHA));
    EXPECT_EQ(dot->state.minFilter, GLenum(GL_LINEAR));
    EXPECT_EQ(dot->state.wrapS, GLenum(GL_CLAMP));
    // Alpha read back through the level's own fetch: the disc's rows 3, 5 and 7 and a corner.
    const auto alphaAt = [&](GLint row, GLint column) {
        GLfloat rgba[4];
        // Row padding is counted in texels, so it is added to the width before the multiplication
        // by the texel size.
        const GLint pitch = (level.width + level.rowPadding) * level.bytesPerTexel;
        level.fetchTexel(gc, level.image + row * pitch + column * level.bytesPerTexel, rgba);
        return rgba[3];
    };
    EXPECT_EQ(alphaAt(0, 0), 0.0f);
    EXPECT_EQ(alphaAt(3, 4), 0.0f);
    EXPECT_GT(alphaAt(3, 7), 0.6f); // 255, as the chip's texel holds it
    // 51 of 255 is 0.2; the checks bracket it instead of asking for an exact float. Full and empty
    // texels convert exactly and are compared as 1 and 0.
    EXPECT_GT(alphaAt(5, 3), 0.0f); // 51
    EXPECT_LT(alphaAt(5, 3), 0.4f);
    EXPECT_EQ(alphaAt(7, 12), 1.0f);
    EXPECT_EQ(alphaAt(7, 13), 0.0f);
    EXPECT_EQ(alphaAt(15, 15), 0.0f);
}

// Building the dot texture (a 4-4-4-4 alpha texture) leaves the chip format of the application's
// bound 2D texture (5-6-5) alone. The fixture has no connection, so the bound object is given a
// record of the test's own.
TEST_F(HwDotPoints, BuildingTheDotTextureLeavesTheBoundTexturesChipFormat) {
    __GLHwTexture record{};
    gc->boundObject[1]->hwTexture = &record;
    const GLubyte texels[16] = {}; // two rows of 6 bytes, the first padded to 8
    __glImmTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 2, 2, 0, GL_RGB, GL_UNSIGNED_BYTE, texels);
    // Taken after the application's upload and before the draw, so a difference afterwards can
    // come only from the draw and the texture it builds.
    const GLuint format = record.block[2];
    const GLuint unit = record.texelUnit;
    SetBatch({{.x = 10, .y = 20}});
    Draw();
    // Without this the two comparisons below would also pass if no dot texture had been built.
    EXPECT_NE(hw->dotTexture, nullptr);
    EXPECT_EQ(record.block[2], format);
    EXPECT_EQ(record.texelUnit, unit);
    // The record is a local of this test, so the object must let go of it before the fixture is
    // torn down. The checks above are EXPECTs, which do not return early, so a failed one still
    // reaches this line.
    gc->boundObject[1]->hwTexture = nullptr;
}

} // namespace
} // namespace kvxtest::pointline
