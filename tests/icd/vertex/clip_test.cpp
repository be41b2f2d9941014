// Clipping on the generic path, seen through feedback and selection: rejection before any work,
// the outline of a polygon cut by a plane (its own edges cut, the new edge along the plane, never
// a fan diagonal), vertices on a plane, the order of the planes, the window clamp of new
// vertices, the provoking colour of a clipped flat polygon, a polygon cut by all sixteen planes,
// clipped segments, selection hits; and the twenty interpolators with their picker against the
// attribute table. Vertices are given in clip coordinates (identity matrices); the 512 x 256
// viewport maps clip (x, y) to window (256 x + 256, 128 y + 128).
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "icd/vertex/vertex.h"
#include "tests/icd/support/feedback_reader.h"
#include "tests/icd/support/gl_state_fixture.h"

namespace {

using kvxtest::ContextFormat;
using kvxtest::FeedbackPrimitive;
using kvxtest::ReadFeedback;
using kvxtest::Segment;
using kvxtest::Segments;

class GenericClip : public kvxtest::GlStateFixture {
protected:
    void Start(GLenum type = GL_2D) {
        ContextFormat format;
        format.hardwarePath = false;
        CreateContext(format);
        SetViewport(0, 0, 512, 256);
        type_ = type;
        buffer_.assign(1 << 14, -12345.0f);
        __glImmFeedbackBuffer(GLsizei(buffer_.size()), type, buffer_.data());
        __glImmRenderMode(GL_FEEDBACK);
    }
    std::vector<FeedbackPrimitive> Finish() {
        const GLint count = __glImmRenderMode(GL_RENDER);
        EXPECT_GE(count, 0) << "feedback overflowed";
        return ReadFeedback(buffer_.data(), count, type_);
    }
    static void V(GLfloat x, GLfloat y, GLfloat z = 0) { __glImmVertex3f(x, y, z); }
    static GLfloat WX(GLfloat x) { return 256 * x + 256; }
    static GLfloat WY(GLfloat y) { return 128 * y + 128; }

    std::vector<GLfloat> buffer_;
    GLenum type_ = GL_2D;
};

TEST_F(GenericClip, APrimitiveWhollyBeyondOnePlaneIsRejectedBeforeAnyWork) {
    Start();
    __glImmEnable(GL_LIGHTING); // completion would light the vertices
    __glImmBegin(GL_TRIANGLES);
    V(1.5f, 0), V(2, 0.5f), V(3, -4); // beyond the right plane, the third also below
    __glImmEnd();
    __glImmBegin(GL_LINES);
    V(-0.5f, 0, -2), V(0.5f, 0.5f, -3); // both beyond the near plane
    __glImmEnd();
    EXPECT_TRUE(Finish().empty());
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(gc->vertexSlots[i].completed & (__GL_NEED_FRONT | __GL_NEED_WINDOW), 0u)
            << "slot " << i;
    }
}

// Only V0 and V1 lie beyond the near plane (z < -w). The pass gives (N', N, V2, V3), N on V1 - V2
// and N' on V3 - V0 at z = -1 (a third of the way from the inside vertex), drawn as the fan
// (N', N, V2), (N', V2, V3).
TEST_F(GenericClip, AQuadCutByTheNearPlaneOutlinesItsCutEdgesAndTheNewEdge) {
    const GLfloat y = WY(1.0f / 6);
    const std::vector<Segment> sides = {{WX(0.5f), y, WX(0.5f), WY(0.5f)},
                                        {WX(0.5f), WY(0.5f), WX(-0.5f), WY(0.5f)},
                                        {WX(-0.5f), WY(0.5f), WX(-0.5f), y}};
    // GL_QUADS goes as the triangles (V3, V0, V1) and (V3, V1, V2), clipped one by one: the edge
    // along the plane comes in two pieces, joined where the hidden diagonal V1 - V3 meets the
    // plane, (-1/6, 1/6).
    std::vector<Segment> quads = sides, polygon = sides;
    quads.push_back({WX(-0.5f), y, WX(-1.0f / 6), y});
    quads.push_back({WX(-1.0f / 6), y, WX(0.5f), y});
    polygon.push_back({WX(-0.5f), y, WX(0.5f), y});
    for (auto [mode, outline] : {std::pair{GL_QUADS, quads}, std::pair{GL_POLYGON, polygon}}) {
        SCOPED_TRACE(testing::Message() << "mode " << mode);
        Start();
        __glImmPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
        __glImmBegin(mode);
        V(-0.5f, -0.5f, -3), V(0.5f, -0.5f, -3), V(0.5f, 0.5f, 0), V(-0.5f, 0.5f, 0);
        __glImmEnd();
        const auto segments = Segments(Finish());
        EXPECT_TRUE(kvxtest::SameSegments(segments, outline)) << testing::PrintToString(segments);
    }
    Start();
    __glImmBegin(GL_POLYGON);
    V(-0.5f, -0.5f, -3), V(0.5f, -0.5f, -3), V(0.5f, 0.5f, 0), V(-0.5f, 0.5f, 0);
    __glImmEnd();
    EXPECT_EQ(Finish().size(), 2u) << "filled: the fan of two triangles";
}

// V0 lies on user plane 0 at distance +0 or -0.0, V1 beyond it, V2 inside: V0 stays in the
// polygon as an inside vertex, so the pass keeps four vertices (V0, the vertex made from V0 on
// the way out, the one made on the way back in, V2): two triangles, one with V0 itself.
TEST_F(GenericClip, AVertexOnAPlaneIsInside) {
    const GLdouble planes[2][4] = {{-1, 0, 0, 0}, {-1, -0.0, -0.0, -0.0}};
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k == 0 ? "distance +0" : "distance -0.0");
        Start();
        __glImmClipPlane(GL_CLIP_PLANE0, planes[k]);
        __glImmEnable(GL_CLIP_PLANE0);
        // The distance of V0 = (0, 0.5, 0, 1) as the clipper computes it.
        const GLfloat* p = gc->eyeClipPlanes[0];
        const GLfloat d = p[0] * 0.0f + p[1] * 0.5f + p[2] * 0.0f + p[3] * 1.0f;
        ASSERT_EQ(std::signbit(d), k == 1);
        __glImmBegin(GL_TRIANGLES);
        V(0, 0.5f), V(0.5f, 0), V(-0.5f, -0.5f);
        __glImmEnd();
        const auto primitives = Finish();
        ASSERT_EQ(primitives.size(), 2u);
        int atV0 = 0;
        for (const auto& prim : primitives) {
            for (const auto& v : prim.vertices) {
                atV0 += v.x == WX(0) && v.y == WY(0.5f);
            }
        }
        EXPECT_GE(atV0, 2);
    }
}

// The interpolations of one clip, in order: the new vertices' clip x and y.
std::vector<std::pair<GLfloat, GLfloat>>& Made() {
    static std::vector<std::pair<GLfloat, GLfloat>> made;
    return made;
}
__GLClipInterpProc gRealInterp = nullptr;
void RecordingInterp(__GLGenericVertex* out, const __GLGenericVertex* a, const __GLGenericVertex* b,
                     GLfloat t) {
    gRealInterp(out, a, b, t);
    Made().push_back({out->clip[0], out->clip[1]});
}

TEST_F(GenericClip, UserPlanesClipBeforeTheViewVolume) {
    Start();
    const GLdouble below[4] = {0, -1, 0, 0.25}; // y <= 0.25
    __glImmClipPlane(GL_CLIP_PLANE0, below);
    __glImmEnable(GL_CLIP_PLANE0);
    gRealInterp = gc->polygonClipInterp;
    gc->polygonClipInterp = RecordingInterp;
    Made().clear();
    __glImmBegin(GL_TRIANGLES);
    V(-2, 0), V(0.5f, 0), V(0.5f, 1); // V0 beyond the left plane, V2 beyond the user plane
    __glImmEnd();
    ASSERT_EQ(Made().size(), 4u);
    EXPECT_FLOAT_EQ(Made()[0].second, 0.25f);
    EXPECT_FLOAT_EQ(Made()[1].second, 0.25f);
    EXPECT_FLOAT_EQ(Made()[2].first, -1.0f);
    EXPECT_FLOAT_EQ(Made()[3].first, -1.0f);
    EXPECT_EQ(Finish().size(), 2u) << "a quadrilateral";
}

// A vertex made on the right plane projects to xOffset + xScale = 511.8, which the clamp to
// [trunc(xOffset - xScale), trunc(xOffset + xScale)] = [0, 511] brings back; the inside
// vertices keep their positions.
TEST_F(GenericClip, WindowXOfAClippedPolygonStaysOnTheViewport) {
    Start();
    SetViewport(0.5f, 0, 511.3f, 256);
    __glImmBegin(GL_TRIANGLES);
    V(0, 0), V(2, 0), V(0, 0.5f);
    __glImmEnd();
    const auto primitives = Finish();
    ASSERT_EQ(primitives.size(), 2u);
    std::set<GLfloat> xs;
    for (const auto& prim : primitives) {
        for (const auto& v : prim.vertices) {
            xs.insert(v.x);
        }
    }
    EXPECT_EQ(xs, (std::set<GLfloat>{0.5f + 511.3f / 2, 511.0f}));
}

TEST_F(GenericClip, AClippedFlatPolygonKeepsItsProvokingColour) {
    Start(GL_3D_COLOR);
    __glImmShadeModel(GL_FLAT);
    __glImmBegin(GL_TRIANGLES);
    __glImmColor3f(1, 0, 0), V(0, 0);
    __glImmColor3f(0, 1, 0), V(0, 0.5f);
    __glImmColor3f(0, 0, 1), V(2, 0.25f); // the provoking vertex, clipped away
    __glImmEnd();
    const auto primitives = Finish();
    ASSERT_EQ(primitives.size(), 2u);
    for (const auto& prim : primitives) {
        for (const auto& v : prim.vertices) {
            EXPECT_EQ(v.color[0], 0.0f);
            EXPECT_EQ(v.color[1], 0.0f);
            EXPECT_FLOAT_EQ(v.color[2], 1.0f);
        }
    }
}

// A large square on the plane z = 2x crosses all sixteen planes: ten eye-space planes cut its
// corners (each at distance 2.9 from the centre, 36 degrees apart: six user planes and the four
// scissor planes), the view volume's sides cut it to [-1, 1]^2 and near and far to
// x in [-0.5, 0.5]. Every plane makes two vertices: 32 new records, all inside the pool.
TEST_F(GenericClip, APolygonCutByAllSixteenPlanesStaysInThePool) {
    Start();
    for (int i = 0; i < 10; ++i) {
        const double a = 0.1 + 6.283185307179586 * i / 10;
        const GLdouble plane[4] = {-std::cos(a), -std::sin(a), 0, 2.9};
        if (i < 6) {
            __glImmClipPlane(GL_CLIP_PLANE0 + i, plane);
            __glImmEnable(GL_CLIP_PLANE0 + i);
        } else { // the scissor planes, as the hardware scissor emulation sets them
            for (int k = 0; k < 4; ++k) {
                gc->eyeClipPlanes[i][k] = GLfloat(plane[k]);
            }
            gc->enables.clipPlaneMask |= 1u << i;
        }
    }
    const GLint clipBox[4] = {gc->clipBox[0], gc->clipBox[1], gc->clipBox[2], gc->clipBox[3]};
    __glImmBegin(GL_POLYGON);
    V(-3, -3, -6), V(3, -3, 6), V(3, 3, 6), V(-3, 3, -6);
    __glImmEnd();
    EXPECT_EQ(gc->clipScratchNext - gc->clipScratchVertices, 32);
    EXPECT_LE(gc->clipScratchNext - gc->clipScratchVertices, __GL_CLIP_SCRATCH_VERTICES);
    EXPECT_EQ(std::memcmp(clipBox, gc->clipBox, sizeof(clipBox)), 0);
    const auto primitives = Finish();
    ASSERT_EQ(primitives.size(), 2u);
    for (const auto& prim : primitives) {
        for (const auto& v : prim.vertices) {
            EXPECT_NEAR(std::fabs(v.x - 256), 128, 1e-3) << v.x;
            EXPECT_NEAR(std::fabs(v.y - 128), 128, 1e-3) << v.y;
        }
    }
}

// Segments: the cut end lies on the plane; a segment passing outside a corner is dropped on the
// second plane; a flat segment takes the colour its second end was given, also when that end
// was cut away.
TEST_F(GenericClip, ClippedSegments) {
    Start(GL_3D_COLOR);
    __glImmShadeModel(GL_FLAT);
    __glImmBegin(GL_LINES);
    __glImmColor3f(1, 0, 0), V(0, 0);
    __glImmColor3f(0, 0, 1), V(2, 0.5f); // beyond the right plane: cut at (1, 0.25)
    __glImmEnd();
    EXPECT_EQ(gc->vertexSlots[1].clip[0], 2.0f) << "the caller's vertex is not moved";
    __glImmBegin(GL_LINES);
    __glImmColor3f(0, 1, 0), V(-2, 0.5f);
    V(0.5f, 2); // left, then top: dropped
    __glImmEnd();
    const auto primitives = Finish();
    ASSERT_EQ(primitives.size(), 1u);
    const auto& line = primitives[0];
    EXPECT_EQ(line.kind, FeedbackPrimitive::kLineReset);
    EXPECT_EQ(line.vertices[0].x, WX(0));
    EXPECT_EQ(line.vertices[0].y, WY(0));
    EXPECT_EQ(line.vertices[1].x, WX(1));
    EXPECT_EQ(line.vertices[1].y, WY(0.25f));
    for (const auto& v : line.vertices) {
        EXPECT_EQ(v.color[0], 0.0f);
        EXPECT_FLOAT_EQ(v.color[2], 1.0f);
    }
}

TEST_F(GenericClip, SelectionHitsOnlyForWhatIsLeftAfterClipping) {
    ContextFormat format;
    format.hardwarePath = false;
    CreateContext(format);
    GLuint hits[32] = {};
    __glImmSelectBuffer(32, hits);
    __glImmRenderMode(GL_SELECT);
    __glImmInitNames();
    __glImmPushName(7);
    __glImmBegin(GL_TRIANGLES);
    V(1.5f, 0), V(2, 0.5f), V(2, -0.5f); // beyond the right plane: no hit
    __glImmEnd();
    __glImmLoadName(8);
    __glImmBegin(GL_TRIANGLES);
    V(0, 0, -3), V(0.5f, 0, 0), V(0, 0.5f, 0); // cut by the near plane
    __glImmEnd();
    ASSERT_EQ(__glImmRenderMode(GL_RENDER), 1);
    EXPECT_EQ(hits[0], 1u);
    EXPECT_EQ(hits[1], 0u) << "the vertices made on the near plane have depth 0";
    EXPECT_NEAR(double(hits[2]), 2147483648.0, 65536.0) << "z = 0 is half way";
    EXPECT_EQ(hits[3], 8u);
}

// ---- interpolators ------------------------------------------------------------------------------
constexpr unsigned kFrontIndex = 1, kFrontRGBA = 2, kBackIndex = 4, kBackRGBA = 8, kEyeZ = 16,
                   kTexture = 32;

TEST(GenericClipInterp, EachEntryWritesItsAttributesAndNothingElse) {
    // The attribute table by index: kind (flat, index, RGBA, two-sided index, two-sided RGBA),
    // then + 5 with fog (eye z), + 10 with texturing (s, t, r, q).
    const unsigned kinds[5] = {0, kFrontIndex, kFrontRGBA, kFrontIndex | kBackIndex,
                               kFrontRGBA | kBackRGBA};
    for (unsigned index = 0; index < 20; ++index) {
        unsigned expected = kinds[index % 5];
        expected |= (index / 5) % 2 ? kEyeZ : 0;
        expected |= index >= 10 ? kTexture : 0;
        SCOPED_TRACE(__glClipInterpNames[index]);
        __GLGenericVertex a, b, dst;
        auto fill = [](__GLGenericVertex& v, GLfloat base) {
            GLfloat* f = reinterpret_cast<GLfloat*>(&v);
            for (size_t i = 0; i < offsetof(__GLGenericVertex, color) / sizeof(GLfloat); ++i) {
                f[i] = base + GLfloat(i);
            }
        };
        fill(a, 100), fill(b, 300);
        std::memset(&dst, 0x5A, sizeof(dst));
        const __GLGenericVertex sentinel = dst;
        __glClipInterpProcs[index].proc(&dst, &a, &b, 0.25f);
        auto check = [&](const GLfloat* d, const GLfloat* s, const GLfloat* av, const GLfloat* bv,
                         int n, bool written, const char* what) {
            for (int i = 0; i < n; ++i) {
                if (written) {
                    EXPECT_EQ(d[i], bv[i] + 0.25f * (av[i] - bv[i])) << what << " " << i;
                } else {
                    EXPECT_EQ(std::bit_cast<GLuint>(d[i]), std::bit_cast<GLuint>(s[i]))
                        << what << " " << i;
                }
            }
        };
        check(dst.clip, sentinel.clip, a.clip, b.clip, 4, true, "clip");
        check(dst.frontColor, sentinel.frontColor, a.frontColor, b.frontColor, 1,
              expected & (kFrontIndex | kFrontRGBA), "front");
        check(dst.frontColor + 1, sentinel.frontColor + 1, a.frontColor + 1, b.frontColor + 1, 3,
              expected & kFrontRGBA, "front");
        check(dst.backColor, sentinel.backColor, a.backColor, b.backColor, 1,
              expected & (kBackIndex | kBackRGBA), "back");
        check(dst.backColor + 1, sentinel.backColor + 1, a.backColor + 1, b.backColor + 1, 3,
              expected & kBackRGBA, "back");
        check(dst.eye, sentinel.eye, a.eye, b.eye, 2, false, "eye");
        check(dst.eye + 2, sentinel.eye + 2, a.eye + 2, b.eye + 2, 1, expected & kEyeZ, "eye z");
        check(dst.eye + 3, sentinel.eye + 3, a.eye + 3, b.eye + 3, 1, false, "eye");
        check(dst.texture, sentinel.texture, a.texture, b.texture, 4, expected & kTexture, "tex");
        check(dst.window, sentinel.window, a.window, b.window, 4, false, "window");
        check(dst.obj, sentinel.obj, a.obj, b.obj, 4, false, "object");
        EXPECT_EQ(dst.edgeFlag, sentinel.edgeFlag);
        EXPECT_EQ(dst.completed, sentinel.completed);
    }
}

TEST_F(GenericClip, ThePickerChoosesByShadingColourModeTwoSidedFogAndTexturing) {
    struct Case {
        bool flat, rgba, twoSided, fog, texturing;
        const char* line;
        const char* polygon;
    };
    const Case cases[] = {
        {true, true, true, true, true, "__glClipInterpTexFog", "__glClipInterpTexFog"},
        {true, true, false, false, false, "__glClipInterp", "__glClipInterp"},
        {false, true, false, false, false, "__glClipInterpRGBA", "__glClipInterpRGBA"},
        {false, true, true, false, false, "__glClipInterpRGBA", "__glClipInterpRGBA2Side"},
        {false, false, true, true, false, "__glClipInterpFogIndex", "__glClipInterpFogIndex2Side"},
        {false, true, true, true, true, "__glClipInterpTexFogRGBA",
         "__glClipInterpTexFogRGBA2Side"},
        {false, false, false, false, false, "__glClipInterpIndex", "__glClipInterpIndex"},
    };
    for (const Case& c : cases) {
        ContextFormat format;
        format.hardwarePath = false;
        format.rgba = c.rgba;
        format.colorBits = c.rgba ? 16 : 8;
        CreateContext(format);
        __glImmShadeModel(c.flat ? GL_FLAT : GL_SMOOTH);
        if (c.twoSided) {
            __glImmEnable(GL_LIGHTING);
            __glImmLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 1);
        }
        if (c.fog) {
            __glImmEnable(GL_FOG);
        }
        gc->texturingActive = c.texturing; // what validation derives from a bound texture
        __glPickClipInterp(gc);
        EXPECT_STREQ(__glProcName(gc->lineClipInterp), c.line) << c.polygon;
        EXPECT_STREQ(__glProcName(gc->polygonClipInterp), c.polygon) << c.line;
    }
}

} // namespace
