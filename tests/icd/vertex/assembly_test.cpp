// Primitive assembly on the generic path, seen through feedback: glBegin and glEnd with their
// errors, what each primitive mode hands on vertex by vertex (triangle order and winding,
// segments and their stipple restarts), the outlines of quads, strips and fans in polygon mode
// GL_LINE, the pieces of a polygon longer than the vertex slots, and the held vertices lit before
// a material change inside Begin/End. Expected shapes are written from the primitive's
// definition, as window positions.
#include <gtest/gtest.h>

#include <cmath>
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

constexpr auto kPoint = FeedbackPrimitive::kPoint;
constexpr auto kLine = FeedbackPrimitive::kLine;
constexpr auto kReset = FeedbackPrimitive::kLineReset;
constexpr auto kPolygon = FeedbackPrimitive::kPolygon;

// A software-path context in feedback mode with a 512 x 256 viewport, where object (x/256 - 1,
// y/128 - 1) lands exactly on window (x, y).
class GenericAssembly : public kvxtest::GlStateFixture {
protected:
    void Start(GLenum type = GL_2D) {
        ContextFormat format;
        format.hardwarePath = false;
        CreateContext(format);
        SetViewport(0, 0, 512, 256);
        type_ = type;
        buffer_.assign(1 << 16, -12345.0f);
        __glImmFeedbackBuffer(GLsizei(buffer_.size()), type, buffer_.data());
        __glImmRenderMode(GL_FEEDBACK);
    }
    static void V(GLfloat x, GLfloat y) { __glImmVertex2f(x / 256 - 1, y / 128 - 1); }
    std::vector<FeedbackPrimitive> Finish() {
        const GLint count = __glImmRenderMode(GL_RENDER);
        EXPECT_GE(count, 0) << "feedback overflowed";
        return ReadFeedback(buffer_.data(), count, type_);
    }

    std::vector<GLfloat> buffer_;
    GLenum type_ = GL_2D;
};

// Vertices of the test primitives: a zigzag whose vertex i is at (20 + 40 i, 40 or 80).
constexpr GLfloat X(int i) {
    return 20.0f + 40.0f * GLfloat(i);
}
constexpr GLfloat Y(int i) {
    return i % 2 == 0 ? 40.0f : 80.0f;
}

// A primitive written as its kind and vertex indices into the zigzag.
struct Expected {
    FeedbackPrimitive::Kind kind;
    std::vector<int> vertices;
};

std::vector<Expected> Describe(const std::vector<FeedbackPrimitive>& primitives) {
    std::vector<Expected> out;
    for (const FeedbackPrimitive& p : primitives) {
        Expected e{p.kind, {}};
        for (const auto& v : p.vertices) {
            const int i = int(std::lround((v.x - 20.0f) / 40.0f));
            EXPECT_EQ(v.x, X(i));
            EXPECT_EQ(v.y, Y(i)) << "vertex " << i;
            e.vertices.push_back(i);
        }
        out.push_back(e);
    }
    return out;
}

bool operator==(const Expected& a, const Expected& b) {
    return a.kind == b.kind && a.vertices == b.vertices;
}

void PrintTo(const Expected& e, std::ostream* os) {
    static const char* const kNames[] = {"point", "line", "line-reset", "polygon"};
    *os << kNames[e.kind];
    for (int v : e.vertices) {
        *os << " " << v;
    }
}

TEST_F(GenericAssembly, BeginAndEndErrorsChangeNothing) {
    Start();
    __glImmEnd();
    EXPECT_EQ(TakeError(), GL_INVALID_OPERATION) << "glEnd outside Begin/End";
    // A glBegin inside Begin/End: a bad mode is reported as such, before the inside test; the
    // open GL_LINES goes on either way. (glGetError itself is refused inside, so the error is
    // read after glEnd; the first one is kept.)
    struct Case {
        GLenum mode;
        GLenum error;
    };
    for (const Case& c : {Case{10, GL_INVALID_ENUM}, Case{GL_TRIANGLES, GL_INVALID_OPERATION}}) {
        __glImmBegin(GL_LINES);
        V(X(0), Y(0));
        __glImmBegin(c.mode);
        V(X(1), Y(1));
        __glImmEnd();
        EXPECT_EQ(TakeError(), c.error) << "mode " << c.mode;
    }
    EXPECT_EQ(Describe(Finish()), (std::vector<Expected>{{kReset, {0, 1}}, {kReset, {0, 1}}}));
    EXPECT_EQ(gc->vertexStateProc, __glOutsideBeginEnd);
}

// What each mode hands on for a number of zigzag vertices, in polygon mode GL_FILL. Triangles go
// with the provoking vertex first and keep the primitive's winding; GL_LINES restarts the
// stipple (a reset token) for every segment, strips and loops only at glBegin.
TEST_F(GenericAssembly, EveryModeHandsOnItsPrimitives) {
    struct Case {
        GLenum mode;
        int count;
        std::vector<Expected> expected;
    };
    const Case cases[] = {
        {GL_POINTS, 2, {{kPoint, {0}}, {kPoint, {1}}}},
        {GL_LINES, 5, {{kReset, {0, 1}}, {kReset, {2, 3}}}},
        {GL_LINE_STRIP, 1, {}},
        {GL_LINE_STRIP, 4, {{kReset, {0, 1}}, {kLine, {1, 2}}, {kLine, {2, 3}}}},
        {GL_LINE_LOOP, 1, {}},
        {GL_LINE_LOOP, 2, {{kReset, {0, 1}}, {kLine, {1, 0}}}},
        {GL_LINE_LOOP, 4, {{kReset, {0, 1}}, {kLine, {1, 2}}, {kLine, {2, 3}}, {kLine, {3, 0}}}},
        {GL_TRIANGLES, 4, {{kPolygon, {2, 0, 1}}}},
        {GL_TRIANGLES, 6, {{kPolygon, {2, 0, 1}}, {kPolygon, {5, 3, 4}}}},
        {GL_TRIANGLE_STRIP, 2, {}},
        {GL_TRIANGLE_STRIP,
         5,
         {{kPolygon, {0, 1, 2}}, {kPolygon, {2, 1, 3}}, {kPolygon, {2, 3, 4}}}},
        {GL_TRIANGLE_FAN, 5, {{kPolygon, {2, 0, 1}}, {kPolygon, {3, 0, 2}}, {kPolygon, {4, 0, 3}}}},
        {GL_QUADS, 7, {{kPolygon, {3, 0, 1}}, {kPolygon, {3, 1, 2}}}},
        {GL_QUAD_STRIP, 5, {{kPolygon, {2, 0, 1}}, {kPolygon, {2, 1, 3}}}},
        {GL_QUAD_STRIP,
         6,
         {{kPolygon, {2, 0, 1}},
          {kPolygon, {2, 1, 3}},
          {kPolygon, {4, 2, 3}},
          {kPolygon, {4, 3, 5}}}},
        {GL_POLYGON, 2, {}},
        {GL_POLYGON, 5, {{kPolygon, {0, 1, 2}}, {kPolygon, {0, 2, 3}}, {kPolygon, {0, 3, 4}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", " << c.count << " vertices");
        Start();
        __glImmBegin(c.mode);
        for (int i = 0; i < c.count; ++i) {
            V(X(i), Y(i));
        }
        __glImmEnd();
        EXPECT_EQ(Describe(Finish()), c.expected);
        EXPECT_EQ(TakeError(), GL_NO_ERROR);
    }
}

// Polygon mode GL_LINE outlines each primitive's own edges: a quad and a quad strip never their
// diagonals, strips and fans every edge (a fan every spoke), GL_TRIANGLES by the edge flags.
TEST_F(GenericAssembly, OutlinesShowThePrimitivesEdges) {
    struct Case {
        GLenum mode;
        int count;
        bool edgeFlags; // the current edge flag while the vertices are given
        std::vector<std::pair<int, int>> edges;
    };
    const Case cases[] = {
        {GL_QUADS, 4, true, {{0, 1}, {1, 2}, {2, 3}, {3, 0}}},
        {GL_QUADS, 4, false, {}},
        {GL_QUAD_STRIP, 4, true, {{0, 1}, {0, 2}, {1, 3}, {2, 3}}},
        {GL_QUAD_STRIP, 4, false, {{0, 1}, {0, 2}, {1, 3}, {2, 3}}}, // strips ignore the flag
        {GL_TRIANGLE_FAN, 4, true, {{0, 1}, {1, 2}, {2, 0}, {2, 3}, {3, 0}, {0, 2}}},
        {GL_TRIANGLE_STRIP, 4, false, {{0, 1}, {1, 2}, {2, 0}, {1, 3}, {3, 2}, {2, 1}}},
        {GL_TRIANGLES, 3, false, {}},
        {GL_POLYGON, 5, true, {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", flags " << c.edgeFlags);
        Start();
        __glImmPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
        __glImmEdgeFlag(c.edgeFlags);
        __glImmBegin(c.mode);
        for (int i = 0; i < c.count; ++i) {
            V(X(i), Y(i));
        }
        __glImmEnd();
        std::vector<Segment> expected;
        for (auto [a, b] : c.edges) {
            expected.push_back({X(a), Y(a), X(b), Y(b)});
        }
        const auto primitives = Finish();
        EXPECT_TRUE(kvxtest::SameSegments(Segments(primitives), expected))
            << testing::PrintToString(Segments(primitives));
    }
}

// A polygon of 99 vertices fills the slots and goes at glEnd; the hundredth sends the first 99 on
// and the rest goes on with V0, V98 and V99, the joining edge V0 - V98 never outlined.
TEST_F(GenericAssembly, PolygonsLongerThanTheSlotsGoInPieces) {
    // A convex polygon: vertex i on a circle around (256, 128).
    auto at = [](int i, int n) {
        const double a = 6.283185307179586 * i / n;
        return std::pair{GLfloat(256 + 100 * std::cos(a)), GLfloat(128 + 100 * std::sin(a))};
    };
    for (int n : {99, 100, 101}) {
        SCOPED_TRACE(testing::Message() << n << " vertices");
        for (GLenum mode : {GL_FILL, GL_LINE}) {
            Start();
            __glImmPolygonMode(GL_FRONT_AND_BACK, mode);
            __glImmBegin(GL_POLYGON);
            for (int i = 0; i < n; ++i) {
                V(at(i, n).first, at(i, n).second);
            }
            __glImmEnd();
            const auto primitives = Finish();
            if (mode == GL_FILL) {
                // 97 triangles for the first 99 vertices, then one per vertex after them.
                EXPECT_EQ(primitives.size(), size_t(n - 2)) << "triangles";
                continue;
            }
            std::vector<Segment> expected;
            for (int i = 0; i < n; ++i) {
                const auto [x0, y0] = at(i, n);
                const auto [x1, y1] = at((i + 1) % n, n);
                expected.push_back({x0, y0, x1, y1});
            }
            EXPECT_TRUE(kvxtest::SameSegments(Segments(primitives), expected, 2e-3f))
                << testing::PrintToString(Segments(primitives));
        }
    }
}

// glMaterial inside Begin/End with smooth shading: the vertices a strip still holds are lit with
// the material in force when they were given, the later ones with the new one.
TEST_F(GenericAssembly, AMaterialChangeLightsTheHeldVerticesFirst) {
    Start(GL_3D_COLOR);
    __glImmEnable(GL_LIGHTING);
    __glImmEnable(GL_LIGHT0); // white, from +z onto the default normal (0, 0, 1)
    const GLfloat red[4] = {1, 0, 0, 1}, green[4] = {0, 1, 0, 1};
    __glImmMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, red);
    __glImmBegin(GL_TRIANGLE_STRIP);
    V(X(0), Y(0));
    V(X(1), Y(1));
    __glImmMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, green);
    V(X(2), Y(2));
    V(X(3), Y(3));
    __glImmEnd();
    const auto primitives = Finish();
    ASSERT_EQ(primitives.size(), 2u);
    // Lit colour: the scene ambient 0.2 x the material ambient 0.2, plus the diffuse colour.
    const GLfloat lit[2][4] = {{1.0f, 0.04f, 0.04f, 1.0f}, {0.04f, 1.0f, 0.04f, 1.0f}};
    const int material[2][3] = {{0, 0, 1}, {1, 0, 1}}; // by triangle (0, 1, 2) and (2, 1, 3)
    for (int t = 0; t < 2; ++t) {
        for (int k = 0; k < 3; ++k) {
            for (int c = 0; c < 4; ++c) {
                EXPECT_NEAR(primitives[t].vertices[k].color[c], lit[material[t][k]][c], 1e-3f)
                    << "triangle " << t << " vertex " << k << " component " << c;
            }
        }
    }
}

} // namespace
