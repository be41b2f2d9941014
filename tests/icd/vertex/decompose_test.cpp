// The polygon decompositions of the hardware path, seen through recording render slots: for each
// primitive and group, the points, segments and triangles handed to the GL_POINTS, GL_LINES,
// GL_LINE_STRIP and GL_TRIANGLES slots (the records, their colours, the clip-code OR, zOffset and
// the stipple counters at each call). Batches go through the hardware glBegin, the batch-full
// step and the End variant the state picks, as a program's would. Expected pieces are written
// from the primitives' definitions (outline edges, vertices, faces), not from the walk.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <set>
#include <vector>

#include "icd/glstate/glstate.h"
#include "icd/spine/hw/hwcontext.h"
#include "icd/vertex/vertex.h"
#include "kvx/packets.h"
#include "tests/icd/support/hw_layer_fixture.h"

namespace kvxtest {
namespace {

// One render call: the slot's mode and what it was handed.
struct Piece {
    GLuint mode = 0;
    std::vector<int> ids;       // the vertices the records are copies of
    std::vector<GLfloat> front; // each record's front red: the id of the vertex whose colour it
                                // carries (back colours are 1000 + id)
    std::vector<GLfloat> back;  // each record's back red
    GLuint clipCodeOr = 0;
    GLfloat zOffset = 0;
    GLuint stippleBit = 0; // lineStippleBit when called: 0 right after a restart
};

thread_local std::vector<Piece> tPieces;

int IdOf(const __GLVertex& v) {
    return v.reserved[0] | v.reserved[1] << 8;
}

template <GLuint Mode> void Record(__GLContext* gc) {
    Piece p;
    p.mode = Mode;
    for (GLint i = 0; i < gc->renderCount; ++i) {
        const __GLVertex& v = gc->renderFirst[i];
        p.ids.push_back(IdOf(v));
        p.front.push_back(v.r);
        p.back.push_back(v.backR);
    }
    p.clipCodeOr = gc->clipCodeOr;
    p.zOffset = gc->viewport->zOffset;
    p.stippleBit = gc->lineStippleBit;
    gc->lineStippleBit = 1; // as a software line procedure leaves it after drawing
    tPieces.push_back(p);
}

// A vertex of a test batch: clip coordinates (w 1 unless given), front red = id, back red =
// 1000 + id.
struct Vtx {
    GLfloat x, y, z = 0, w = 1;
    GLubyte edgeFlag = 1;
};

class Decompose : public HwLayerFixture {
protected:
    void SetUp() override {
        HwLayerFixture::SetUp();
        std::copy(std::begin(__glHwBatchSize), std::end(__glHwBatchSize), savedSizes_);
        std::fill(std::begin(__glHwBatchSize), std::end(__glHwBatchSize), 72u); // as at attach
    }
    void TearDown() override {
        std::copy(std::begin(savedSizes_), std::end(savedSizes_), __glHwBatchSize);
        HwLayerFixture::TearDown();
    }
    void Create(const ContextFormat& format = {}) {
        CreateHwContext(format);
        gc->pickHwProcs = nullptr; // the render picker would fill the slots again
        gc->validate(gc);
        __glHwInitPrimitiveProcs(gc); // as context creation does
        __glHwViewportChanged(gc);    // the chip's viewport: window depth 0 .. 1
        Install();
        tPieces.clear();
    }
    // The same with the render families the picker installs, which write packets.
    void CreateOnTheChip() {
        CreateHwContext();
        gc->validate(gc);
        __glHwInitPrimitiveProcs(gc);
        __glHwViewportChanged(gc);
        gc->validate(gc);
    }
    void Install() {
        gc->renderProcs[GL_POINTS] = Record<GL_POINTS>;
        gc->renderProcs[GL_LINES] = Record<GL_LINES>;
        gc->renderProcs[GL_LINE_STRIP] = Record<GL_LINE_STRIP>;
        gc->renderProcs[GL_TRIANGLES] = Record<GL_TRIANGLES>;
    }
    // Validates after a state change and puts the recorders back.
    void Changed() {
        gc->validate(gc);
        Install();
    }
    // glBegin, the vertices through the batch and its batch-full step, glEnd.
    std::vector<Piece> Draw(GLenum mode, const std::vector<Vtx>& vertices) {
        tPieces.clear();
        gc->procs->Begin(mode);
        for (size_t i = 0; i < vertices.size(); ++i) {
            const Vtx& in = vertices[i];
            __GLVertex& v = gc->vertices[gc->vertexCount];
            std::memset(&v, 0, sizeof(v));
            v.x = in.x, v.y = in.y, v.z = in.z, v.w = in.w;
            v.r = GLfloat(i);
            v.backR = GLfloat(1000 + i);
            v.edgeFlag = in.edgeFlag;
            v.reserved[0] = GLubyte(i);
            v.reserved[1] = GLubyte(i >> 8);
            // The view-volume code of the position.
            GLuint code = 0;
            code |= -in.w > in.x ? __GL_CLIP_LEFT : 0;
            code |= in.x > in.w ? __GL_CLIP_RIGHT : 0;
            code |= -in.w > in.y ? __GL_CLIP_BOTTOM : 0;
            code |= in.y > in.w ? __GL_CLIP_TOP : 0;
            code |= -in.w > in.z ? __GL_CLIP_NEAR : 0;
            code |= in.z > in.w ? __GL_CLIP_FAR : 0;
            v.clipCode = code;
            gc->clipCodeOr |= code;
            ++gc->vertexCount;
            __glHwBatchFullStep(gc);
        }
        gc->procs->End();
        return tPieces;
    }

    GLuint savedSizes_[__GL_PRIMITIVE_MODES] = {};
};

// A zigzag of n vertices whose strip triangles and quad-strip quads run counter-clockwise: top
// row even, bottom row odd, left to right.
std::vector<Vtx> Zigzag(int n) {
    std::vector<Vtx> v;
    for (int i = 0; i < n; ++i) {
        v.push_back({0.1f * GLfloat(i / 2) - 0.5f, i % 2 == 0 ? 0.5f : -0.5f});
    }
    return v;
}

// n vertices counter-clockwise on a circle (a convex polygon, a fan, triangles, quads).
std::vector<Vtx> Circle(int n) {
    std::vector<Vtx> v;
    for (int i = 0; i < n; ++i) {
        const double a = 6.283185307179586 * i / n;
        v.push_back({GLfloat(0.5 * std::cos(a)), GLfloat(0.5 * std::sin(a))});
    }
    return v;
}

using Edge = std::pair<int, int>;

// The segments drawn, each as an unordered pair of vertex ids, with their multiplicity; strips
// and 6-record GL_LINES calls are cut into their segments.
std::multiset<Edge> Segments(const std::vector<Piece>& pieces) {
    std::multiset<Edge> out;
    auto add = [&](int a, int b) { out.insert({std::min(a, b), std::max(a, b)}); };
    for (const Piece& p : pieces) {
        if (p.mode == GL_LINES) {
            for (size_t i = 0; i + 1 < p.ids.size(); i += 2) {
                add(p.ids[i], p.ids[i + 1]);
            }
        } else if (p.mode == GL_LINE_STRIP) {
            for (size_t i = 0; i + 1 < p.ids.size(); ++i) {
                add(p.ids[i], p.ids[i + 1]);
            }
        }
    }
    return out;
}

std::multiset<int> Points(const std::vector<Piece>& pieces) {
    std::multiset<int> out;
    for (const Piece& p : pieces) {
        if (p.mode == GL_POINTS) {
            out.insert(p.ids.begin(), p.ids.end());
        }
    }
    return out;
}

std::vector<std::vector<int>> Triangles(const std::vector<Piece>& pieces) {
    std::vector<std::vector<int>> out;
    for (const Piece& p : pieces) {
        if (p.mode == GL_TRIANGLES) {
            out.push_back(p.ids);
        }
    }
    return out;
}

std::multiset<Edge> EdgesOf(std::initializer_list<Edge> edges) {
    std::multiset<Edge> out;
    for (auto [a, b] : edges) {
        out.insert({std::min(a, b), std::max(a, b)});
    }
    return out;
}

// The state that sends a batch to each group, with GL_LINE (or GL_POINT) for every face that is
// drawn: front faces kept where culling applies.
enum Group { kPolyLine, kPolyPoint, kPolyMode, kCull, kTwoSide };
const char* const kGroupNames[] = {"PolyLine", "PolyPoint", "PolyMode", "Cull", "TwoSide"};

void SetGroup(Group group, GLenum polygonMode) {
    __glImmPolygonMode(GL_FRONT_AND_BACK, polygonMode);
    switch (group) {
    case kPolyMode: // offset asks for the per-triangle walk
        __glImmEnable(polygonMode == GL_LINE ? GL_POLYGON_OFFSET_LINE : GL_POLYGON_OFFSET_POINT);
        break;
    case kCull:
        __glImmEnable(GL_CULL_FACE);
        __glImmCullFace(GL_BACK);
        break;
    case kTwoSide:
        __glImmEnable(GL_LIGHTING);
        __glImmLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 1);
        break;
    default:
        break;
    }
}

TEST_F(Decompose, EachGroupDrawsThePrimitivesOutlineAndVertices) {
    struct Case {
        const char* what;
        GLenum mode;
        std::vector<Vtx> vertices;
        std::multiset<Edge> edges;    // GL_LINE in every group
        std::multiset<int> points;    // GL_POINT in every group
        bool faceAwareDrawsIt = true; // a polygon of fewer than 3 vertices is not a face
    };
    std::vector<Vtx> noFlags = Circle(3);
    for (Vtx& v : noFlags) {
        v.edgeFlag = 0;
    }
    std::vector<Vtx> polygonOfOne = {{0.1f, 0.1f}}, polygonOfTwo = {{0.1f, 0.1f}, {0.3f, 0.2f}};
    const Case cases[] = {
        {"7 triangle vertices: two triangles",
         GL_TRIANGLES,
         Circle(7),
         EdgesOf({{0, 1}, {1, 2}, {0, 2}, {3, 4}, {4, 5}, {3, 5}}),
         {0, 1, 2, 3, 4, 5}},
        {"edge flags all clear", GL_TRIANGLES, noFlags, {}, {}},
        {"quad strip of 5: one quad",
         GL_QUAD_STRIP,
         Zigzag(5),
         EdgesOf({{0, 1}, {1, 3}, {3, 2}, {2, 0}}),
         {0, 1, 2, 3}},
        {"quads: no diagonal",
         GL_QUADS,
         Circle(4),
         EdgesOf({{0, 1}, {1, 2}, {2, 3}, {3, 0}}),
         {0, 1, 2, 3}},
        {"polygon of 5",
         GL_POLYGON,
         Circle(5),
         EdgesOf({{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 0}}),
         {0, 1, 2, 3, 4}},
        {"polygon of 1", GL_POLYGON, polygonOfOne, EdgesOf({{0, 0}}), {0}, false},
        {"polygon of 2", GL_POLYGON, polygonOfTwo, EdgesOf({{0, 1}, {1, 0}}), {0, 1}, false},
    };
    for (const Case& c : cases) {
        for (int group = kPolyLine; group <= kTwoSide; ++group) {
            for (GLenum mode : {GL_LINE, GL_POINT}) {
                if ((group == kPolyLine && mode == GL_POINT) ||
                    (group == kPolyPoint && mode == GL_LINE)) {
                    continue;
                }
                SCOPED_TRACE(testing::Message() << c.what << ", " << kGroupNames[group] << ", "
                                                << (mode == GL_LINE ? "GL_LINE" : "GL_POINT"));
                Create();
                SetGroup(Group(group), mode);
                Changed();
                const auto pieces = Draw(c.mode, c.vertices);
                const bool drawn = group <= kPolyPoint || c.faceAwareDrawsIt;
                if (mode == GL_LINE) {
                    EXPECT_EQ(Segments(pieces), drawn ? c.edges : std::multiset<Edge>{});
                } else {
                    EXPECT_EQ(Points(pieces), drawn ? c.points : std::multiset<int>{});
                }
                EXPECT_TRUE(Triangles(pieces).empty());
            }
        }
    }
}

// Strips and fans in GL_LINE: every edge of every triangle (the face-aware walk draws shared
// edges once per triangle, the line group's strip walk once); edge flags are ignored.
TEST_F(Decompose, StripsAndFansOutlineEveryEdgeWhateverTheFlags) {
    std::vector<Vtx> strip = Zigzag(5), fan = Circle(5);
    for (auto* v : {&strip, &fan}) {
        for (Vtx& x : *v) {
            x.edgeFlag = 0;
        }
    }
    Create();
    SetGroup(kPolyLine, GL_LINE);
    Changed();
    EXPECT_EQ(Segments(Draw(GL_TRIANGLE_STRIP, strip)),
              EdgesOf({{0, 1}, {0, 2}, {1, 2}, {1, 3}, {2, 3}, {2, 4}, {3, 4}}));
    EXPECT_EQ(Segments(Draw(GL_TRIANGLE_FAN, fan)),
              EdgesOf({{0, 1}, {1, 2}, {0, 2}, {0, 2}, {2, 3}, {0, 3}, {0, 3}, {3, 4}, {0, 4}}))
        << "the spokes between triangles twice";
    Create();
    SetGroup(kPolyMode, GL_LINE);
    Changed();
    EXPECT_EQ(Segments(Draw(GL_TRIANGLE_STRIP, strip)),
              EdgesOf({{0, 1}, {1, 2}, {0, 2}, {1, 2}, {2, 3}, {1, 3}, {2, 3}, {3, 4}, {2, 4}}));
}

// Flat quads in GL_LINE: every segment ends on a record carrying the fourth vertex's colour,
// which is the one the line procedure takes.
TEST_F(Decompose, FlatOutlinesTakeTheProvokingColour) {
    for (Group group : {kPolyLine, kPolyMode}) {
        SCOPED_TRACE(kGroupNames[group]);
        Create();
        __glImmShadeModel(GL_FLAT);
        SetGroup(group, GL_LINE);
        Changed();
        const auto pieces = Draw(GL_QUADS, Circle(8));
        ASSERT_EQ(pieces.size(), 8u);
        for (size_t k = 0; k < pieces.size(); ++k) {
            const int quad = pieces[k].ids[0] / 4;
            EXPECT_EQ(pieces[k].front[1], GLfloat(4 * quad + 3)) << "segment " << k;
        }
    }
    // Polygon points in flat shading: the first vertex's colour.
    Create();
    __glImmShadeModel(GL_FLAT);
    SetGroup(kPolyPoint, GL_POINT);
    Changed();
    for (const Piece& p : Draw(GL_POLYGON, Circle(4))) {
        EXPECT_EQ(p.front[0], 0.0f);
    }
}

// A non-planar quad whose first half (V0, V1, V2) faces the viewer and whose second half
// (V0, V2, V3) faces away: front GL_FILL, back GL_LINE fill the first half and outline the
// second's two outer edges, V2 - V3 and V3 - V0.
TEST_F(Decompose, MixedModesDrawEachHalfOfAQuadByItsFacing) {
    Create();
    __glImmPolygonMode(GL_FRONT, GL_FILL);
    __glImmPolygonMode(GL_BACK, GL_LINE);
    Changed();
    const auto pieces = Draw(GL_QUADS, {{0, 0}, {0.5f, 0}, {0.5f, 0.5f}, {1, 0.25f}});
    EXPECT_EQ(Triangles(pieces), (std::vector<std::vector<int>>{{0, 1, 2}}));
    EXPECT_EQ(Segments(pieces), EdgesOf({{2, 3}, {0, 3}}));
}

// A counter-clockwise triangle, front GL_LINE, back GL_FILL: outlined under GL_CCW, filled under
// GL_CW; a zero-area triangle counts as counter-clockwise.
TEST_F(Decompose, FacingFollowsTheFrontFace) {
    struct Case {
        GLenum frontFace;
        std::vector<Vtx> triangle;
        bool outlined;
    };
    const std::vector<Vtx> ccw = {{0, 0}, {0.5f, 0}, {0, 0.5f}};
    const std::vector<Vtx> flat = {{0, 0}, {0.25f, 0.25f}, {0.5f, 0.5f}};
    const Case cases[] = {
        {GL_CCW, ccw, true}, {GL_CW, ccw, false}, {GL_CCW, flat, true}, {GL_CW, flat, false}};
    for (const Case& c : cases) {
        Create();
        __glImmFrontFace(c.frontFace);
        __glImmPolygonMode(GL_FRONT, GL_LINE);
        __glImmPolygonMode(GL_BACK, GL_FILL);
        Changed();
        const auto pieces = Draw(GL_TRIANGLES, c.triangle);
        EXPECT_EQ(Segments(pieces).size(), c.outlined ? 3u : 0u) << std::hex << c.frontFace;
        EXPECT_EQ(Triangles(pieces).size(), c.outlined ? 0u : 1u) << std::hex << c.frontFace;
    }
}

// V2 lies behind the eye (w = -1). Divided as it stands the triangle would turn clockwise; cut
// at the near plane, its visible part (N1, V0, V1, N2) runs counter-clockwise: front-facing, so
// back-face culling keeps it.
TEST_F(Decompose, AVertexBehindTheNearPlaneIsJudgedOnThePartInFront) {
    Create();
    __glImmEnable(GL_CULL_FACE);
    __glImmCullFace(GL_BACK);
    __glImmPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    Changed();
    const auto pieces = Draw(GL_TRIANGLES, {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0, 1, -2, -1}});
    EXPECT_EQ(Segments(pieces).size(), 3u);
    for (const Piece& p : pieces) { // the render slot clips what reaches behind the eye
        const bool behind = std::count(p.ids.begin(), p.ids.end(), 2) > 0;
        EXPECT_EQ((p.clipCodeOr & __GL_CLIP_NEAR) != 0, behind);
    }
    __glImmCullFace(GL_FRONT);
    Changed();
    EXPECT_TRUE(Draw(GL_TRIANGLES, {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0, 1, -2, -1}}).empty());
}

// Polygon offset on the outlines: each triangle's segments are drawn with zOffset raised by
// factor x its own steepest window slope + units x one depth step (1/65535 of the chip's window
// depth for a 16-bit buffer), and zOffset is back after glEnd. The 640 x 480 window's viewport
// has xScale 320, |yScale| 240 and zScale 0.5.
TEST_F(Decompose, OffsetOutlinesTakeTheirOwnTrianglesSlope) {
    Create();
    __glImmPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    __glImmEnable(GL_POLYGON_OFFSET_LINE);
    __glImmPolygonOffset(2.0f, 3.0f);
    Changed();
    const GLfloat entry = gc->viewport->zOffset;
    const GLfloat unit = 1.0f / 65535.0f;
    // Triangle 0 rises along x: z = 0.5 x (slope 0.5 x 0.5 / 320 per window x); triangle 1
    // along y: z = 0.25 y (0.25 x 0.5 / 240 per window y).
    const auto pieces =
        Draw(GL_TRIANGLES,
             {{0, 0, 0}, {0.4f, 0, 0.2f}, {0, 0.4f, 0}, {0, 0, 0}, {0.4f, 0, 0}, {0, 0.4f, 0.1f}});
    ASSERT_EQ(pieces.size(), 6u);
    const GLfloat expected[2] = {2.0f * (0.5f * 0.5f / 320) + 3.0f * unit,
                                 2.0f * (0.25f * 0.5f / 240) + 3.0f * unit};
    for (size_t k = 0; k < 6; ++k) {
        EXPECT_NEAR(pieces[k].zOffset - entry, expected[k / 3], 1e-7f) << "segment " << k;
    }
    EXPECT_EQ(gc->viewport->zOffset, entry);

    // A zero-area triangle is offset by the units term alone; filled triangles one by one.
    __glImmPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    __glImmEnable(GL_POLYGON_OFFSET_FILL);
    Changed();
    const auto filled = Draw(GL_TRIANGLES, {{0, 0, 0}, {0.2f, 0.2f, 0.5f}, {0.4f, 0.4f, 0}});
    ASSERT_EQ(filled.size(), 1u);
    EXPECT_NEAR(filled[0].zOffset - entry, 3.0f * unit, 1e-9f);
    EXPECT_EQ(gc->viewport->zOffset, entry);
}

// Polygons of 72 and 142 vertices end exactly on a full batch: every group still draws the
// closing edge and every vertex, each once, and no edge at a seam.
TEST_F(Decompose, PolygonsEndingOnAFullBatchKeepTheirClosingEdgeAndLastPoint) {
    for (int n : {72, 73, 142, 143}) {
        std::multiset<Edge> outline;
        std::multiset<int> points;
        for (int i = 0; i < n; ++i) {
            outline.insert({std::min(i, (i + 1) % n), std::max(i, (i + 1) % n)});
            points.insert(i);
        }
        for (int group = kPolyLine; group <= kTwoSide; ++group) {
            for (GLenum mode : {GL_LINE, GL_POINT}) {
                if ((group == kPolyLine && mode == GL_POINT) ||
                    (group == kPolyPoint && mode == GL_LINE)) {
                    continue;
                }
                SCOPED_TRACE(testing::Message() << n << " vertices, " << kGroupNames[group] << ", "
                                                << (mode == GL_LINE ? "line" : "point"));
                Create();
                SetGroup(Group(group), mode);
                Changed();
                const auto pieces = Draw(GL_POLYGON, Circle(n));
                if (mode == GL_LINE) {
                    EXPECT_EQ(Segments(pieces), outline);
                } else {
                    EXPECT_EQ(Points(pieces), points);
                }
            }
        }
    }
}

// Two-sided colours: a back face's outline and points carry back colours in the front-colour
// field (flat: the provoking vertex's back colour where the provoking colour goes); a back face
// filled flat gives its third vertex the provoking vertex's back colour.
TEST_F(Decompose, BackFacesOfTheTwoSidedGroupTakeBackColours) {
    const std::vector<Vtx> clockwiseQuad = {{0, 0}, {0, 0.5f}, {0.5f, 0.5f}, {0.5f, 0}};
    Create();
    SetGroup(kTwoSide, GL_LINE);
    Changed();
    for (const Piece& p : Draw(GL_QUADS, clockwiseQuad)) {
        for (size_t k = 0; k < p.ids.size(); ++k) {
            EXPECT_EQ(p.front[k], GLfloat(1000 + p.ids[k])) << "own back colour";
        }
    }
    __glImmShadeModel(GL_FLAT);
    Changed();
    for (const Piece& p : Draw(GL_QUADS, clockwiseQuad)) {
        EXPECT_EQ(p.front[1], 1003.0f) << "the fourth vertex's back colour";
    }
    __glImmPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    __glImmEnable(GL_POLYGON_OFFSET_FILL); // a fill that still decomposes
    Changed();
    const auto filled = Draw(GL_QUADS, clockwiseQuad);
    ASSERT_EQ(filled.size(), 2u);
    EXPECT_EQ(filled[0].ids, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(filled[0].back[2], 1003.0f);
    EXPECT_EQ(filled[0].front[2], 3.0f);
    EXPECT_EQ(filled[1].ids, (std::vector<int>{0, 2, 3}));
    EXPECT_EQ(filled[1].back[2], 1003.0f);
    // Front faces keep front colours.
    __glImmFrontFace(GL_CW);
    __glImmPolygonMode(GL_FRONT_AND_BACK, GL_POINT);
    Changed();
    for (const Piece& p : Draw(GL_QUADS, clockwiseQuad)) {
        EXPECT_EQ(p.front[0], 3.0f);
    }
}

// The stipple restarts: before each triangle of GL_TRIANGLES and each quad of GL_QUADS, once per
// call for the other modes; each piece hands on the clip-code OR of exactly its records.
TEST_F(Decompose, StippleRestartsAndClipCodesPerPiece) {
    Create();
    SetGroup(kPolyLine, GL_LINE);
    Changed();
    auto restarts = [](const std::vector<Piece>& pieces) {
        std::vector<int> at;
        for (size_t k = 0; k < pieces.size(); ++k) {
            if (pieces[k].stippleBit == 0) {
                at.push_back(int(k));
            }
        }
        return at;
    };
    EXPECT_EQ(restarts(Draw(GL_TRIANGLES, Circle(6))), (std::vector<int>{0, 3}));
    EXPECT_EQ(restarts(Draw(GL_QUADS, Circle(8))), (std::vector<int>{0, 4}));
    EXPECT_EQ(restarts(Draw(GL_POLYGON, Circle(5))), (std::vector<int>{0}));
    EXPECT_EQ(restarts(Draw(GL_TRIANGLE_STRIP, Zigzag(6))), (std::vector<int>{0}));

    // Vertex 2 beyond the right plane: only the pieces holding it carry its code.
    std::vector<Vtx> v = Circle(6);
    v[2].x = 3;
    for (const Piece& p : Draw(GL_TRIANGLES, v)) {
        const bool hasTwo = std::count(p.ids.begin(), p.ids.end(), 2) > 0;
        EXPECT_EQ(p.clipCodeOr, hasTwo ? __GL_CLIP_RIGHT : 0u);
    }
}

// The offset term by itself.
TEST_F(Decompose, PolygonOffsetDepth) {
    Create();
    __glImmPolygonOffset(1.0f, 0.0f);
    const __GLViewport* vp = gc->viewport;
    struct Case {
        GLfloat p[3][3];
        GLfloat slope; // in window units, from the plane through the points
    };
    const Case cases[] = {
        {{{0, 0, 0}, {1, 0, 0.5f}, {0, 1, 0}}, 0.5f * vp->zScale / vp->xScale},
        {{{0, 0, 0}, {1, 0, 0}, {0, 1, -0.5f}}, 0.5f * vp->zScale / std::fabs(vp->yScale)},
        {{{0, 0, 0}, {1, 0, 0.1f}, {0, 1, 0.5f}}, 0.5f * vp->zScale / std::fabs(vp->yScale)},
        {{{0, 0, 0}, {1, 1, 1}, {2, 2, 0}}, 0.0f}, // no area
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(__glHwPolygonOffsetDepth(gc, c.p[0], c.p[1], c.p[2]), c.slope, 1e-9f);
    }
    __glImmPolygonOffset(0.0f, 1.0f);
    EXPECT_FLOAT_EQ(__glHwPolygonOffsetDepth(gc, cases[0].p[0], cases[0].p[1], cases[0].p[2]),
                    1.0f / 65535.0f)
        << "one step of the 16-bit depth buffer in the chip's window depth";
}

// The pieces reach the chip: with the render families in the slots, an outline offset by polygon
// offset is three line packets at the raised depth, a filled offset triangle one triangle packet,
// and without offset the fill goes whole to the triangle family at the plain depth. Window
// positions on the 640 x 480 viewport: x = 320 cx + 320, y = 240 - 240 cy, z = 0.5 cz + 0.5.
TEST_F(Decompose, OffsetPiecesReachTheChipAsPackets) {
    CreateOnTheChip();
    __glImmEnable(GL_DEPTH_TEST);
    __glImmPolygonOffset(0.0f, 1000.0f);
    __glImmEnable(GL_POLYGON_OFFSET_LINE);
    __glImmEnable(GL_POLYGON_OFFSET_FILL);
    __glImmPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    auto packets = [&] {
        struct Read {
            GLuint type;
            std::vector<kvx::HwVertex> vertices;
        };
        std::vector<Read> out;
        const std::vector<GLuint> w = TakeWords();
        for (size_t i = 0; i + 2 <= w.size();) {
            const GLuint type = w[i] >> kvx::kPacketTypeShift;
            const GLuint dwords = w[i] & kvx::kPacketLengthMask;
            if (type > kvx::kPacketLineList || i + 2 + dwords > w.size()) {
                ADD_FAILURE() << "not a list packet: 0x" << std::hex << w[i];
                break;
            }
            Read r{type, std::vector<kvx::HwVertex>(dwords / kvx::kVertexDwords)};
            std::memcpy(r.vertices.data(), &w[i + 2], dwords * 4);
            out.push_back(r);
            i += 2 + dwords;
        }
        return out;
    };
    const std::vector<Vtx> triangle = {{0, 0}, {0.5f, 0}, {0, 0.5f}};
    gc->procs->Begin(GL_TRIANGLES); // an empty primitive runs the queued state hooks
    gc->procs->End();
    TakeWords();
    Draw(GL_TRIANGLES, triangle);
    const GLfloat raised = 0.5f + 1000.0f / 65535.0f;
    auto lines = packets();
    ASSERT_EQ(lines.size(), 3u);
    std::multiset<std::pair<std::pair<GLfloat, GLfloat>, std::pair<GLfloat, GLfloat>>> ends;
    for (const auto& p : lines) {
        EXPECT_EQ(p.type, kvx::kPacketLineList);
        ASSERT_EQ(p.vertices.size(), 2u);
        for (const kvx::HwVertex& v : p.vertices) {
            EXPECT_FLOAT_EQ(v.z, raised);
        }
        auto a = std::pair{p.vertices[0].x, p.vertices[0].y};
        auto b = std::pair{p.vertices[1].x, p.vertices[1].y};
        ends.insert({std::min(a, b), std::max(a, b)});
    }
    const std::pair<GLfloat, GLfloat> v0{320, 240}, v1{480, 240}, v2{320, 120};
    EXPECT_EQ(ends,
              (std::multiset<std::pair<std::pair<GLfloat, GLfloat>, std::pair<GLfloat, GLfloat>>>{
                  {std::min(v0, v1), std::max(v0, v1)},
                  {std::min(v1, v2), std::max(v1, v2)},
                  {std::min(v0, v2), std::max(v0, v2)}}));

    __glImmPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    gc->procs->Begin(GL_TRIANGLES);
    gc->procs->End();
    TakeWords();
    Draw(GL_TRIANGLES, triangle);
    auto fill = packets();
    ASSERT_EQ(fill.size(), 1u);
    EXPECT_EQ(fill[0].type, kvx::kPacketTriangleList);
    for (const kvx::HwVertex& v : fill[0].vertices) {
        EXPECT_FLOAT_EQ(v.z, raised);
    }

    __glImmDisable(GL_POLYGON_OFFSET_FILL);
    gc->procs->Begin(GL_TRIANGLES);
    gc->procs->End();
    TakeWords();
    Draw(GL_TRIANGLES, triangle);
    auto plain = packets();
    ASSERT_EQ(plain.size(), 1u);
    for (const kvx::HwVertex& v : plain[0].vertices) {
        EXPECT_FLOAT_EQ(v.z, 0.5f) << "zOffset is back";
    }
}

} // namespace
} // namespace kvxtest
