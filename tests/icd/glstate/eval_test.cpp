// The evaluators: evaluated points against a double-precision Bernstein reference for every
// order, the automatic normal (unit, perpendicular to both parametric directions), the call
// sequences of the meshes against explicit glEvalCoord calls, the attributes evaluation sets and
// restores, refused maps that change nothing, grids, glGetMap, and two contexts evaluating on two
// threads at once.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "tests/icd/support/float_values.h"
#include "tests/icd/support/gl_state_fixture.h"
#include "tests/icd/support/recording_procs.h"

namespace {

using kvxtest::ContextFormat;
using kvxtest::GlStateFixture;
using kvxtest::kNaN;
using kvxtest::RecordedCall;
using kvxtest::RecordedCalls;

// ---- the reference ------------------------------------------------------------------------------
double Binomial(int n, int k) {
    // Multiplies and divides in turn: after step i the value is C(n - k + i, i), a whole number,
    // so the divisions stay exact. C(4, 2) goes 1, 3, 6. For k = 0 the loop is skipped and the
    // result is 1.
    double c = 1.0;
    for (int i = 1; i <= k; ++i) {
        c = c * (n - k + i) / i;
    }
    return c;
}

// B(order, i) at t, and its derivative with respect to t.
double Bernstein(int order, int i, double t) {
    // An order counts control points, so the polynomial degree is one less. Order 1 has degree 0
    // and is constant.
    const int n = order - 1;
    // At the ends this relies on pow(0, 0) being 1: at t = 0 the first basis function is 1 and the
    // others are 0, so the curve starts at its first control point.
    return Binomial(n, i) * std::pow(t, i) * std::pow(1.0 - t, n - i);
}

double BernsteinDerivative(int order, int i, double t) {
    const int n = order - 1;
    // A constant has no slope. The early return also keeps Bernstein from being asked for order 0.
    if (n == 0) {
        return 0.0;
    }
    double d = 0.0;
    // The derivative is n times the difference of two neighbouring functions one order lower. At
    // either end one neighbour does not exist and is left out: for order 2 the results are -1 for
    // i = 0 and +1 for i = 1.
    if (i > 0) {
        d += Bernstein(order - 1, i - 1, t);
    }
    if (i < n) {
        d -= Bernstein(order - 1, i, t);
    }
    return n * d;
}

// Control points in [-1, 1] from a fixed sequence.
std::vector<GLfloat> ControlPoints(int count, unsigned seed) {
    std::vector<GLfloat> points(count);
    // Unsigned arithmetic wraps by definition, so a given seed yields the same points on each run
    // and platform.
    unsigned x = seed * 2654435761u + 12345u;
    for (GLfloat& p : points) {
        x = x * 1103515245u + 12345u;
        // The low eight bits, the least random ones of such a generator, are dropped. The
        // remainder is 0 to 20000, so the point lies between -1 and 1 in steps of 0.0001.
        p = static_cast<GLfloat>((x >> 8) % 20001) / 10000.0f - 1.0f;
    }
    return points;
}

// The 2D surface in double: value, or with du/dv the partial derivatives in the unit parameters.
void Surface(const std::vector<GLfloat>& p, int k, int uorder, int vorder, double s, double t,
             double* out, double* du = nullptr, double* dv = nullptr) {
    for (int c = 0; c < k; ++c) {
        double value = 0, dU = 0, dV = 0;
        for (int i = 0; i < uorder; ++i) {
            for (int j = 0; j < vorder; ++j) {
                // The layout of tightly packed points: v varies fastest, then u. Point (1, 0) of a
                // 2 x 3 patch with 3 components starts at (1 x 3 + 0) x 3 = 9.
                const double pc = p[(i * vorder + j) * k + c];
                value += Bernstein(uorder, i, s) * Bernstein(vorder, j, t) * pc;
                dU += BernsteinDerivative(uorder, i, s) * Bernstein(vorder, j, t) * pc;
                dV += Bernstein(uorder, i, s) * BernsteinDerivative(vorder, j, t) * pc;
            }
        }
        out[c] = value;
        // The derivatives are written as a pair: a caller that passes du must pass dv as well.
        if (du != nullptr) {
            du[c] = dU;
            dv[c] = dV;
        }
    }
}

// An RGBA software context (colour scale 255) whose execute table records.
class EvalTest : public GlStateFixture {
protected:
    // The base fixture is set up first, as Build creates its context through it.
    void SetUp() override {
        GlStateFixture::SetUp();
        Build(true);
    }

    // Can be called again within a test to replace the RGBA context with a colour-index one; gc
    // then refers to the new context.
    void Build(bool rgba) {
        ContextFormat format;
        format.hardwarePath = false;
        format.rgba = rgba;
        format.colorBits = rgba ? 32 : 8;
        format.alphaBits = rgba ? 8 : 0;
        CreateContext(format);
        // Has to follow CreateContext, because the table belongs to the context just made. From
        // here on Begin, vertices and End are recorded instead of drawn.
        gc->execProcs = kvxtest::RecordingExecProcs();
        RecordedCalls().clear();
    }

    std::vector<RecordedCall> TakeCalls() {
        std::vector<RecordedCall> calls = std::move(RecordedCalls());
        // A moved-from vector is valid but its contents are unspecified, so it is cleared
        // explicitly before the next recording.
        RecordedCalls().clear();
        return calls;
    }

    // The vertices among the calls.
    std::vector<RecordedCall> TakeVertices() {
        std::vector<RecordedCall> vertices;
        // Takes the whole recording, so Begin and End calls are dropped along with it and cannot
        // be read afterwards.
        for (const RecordedCall& call : TakeCalls()) {
            if (call.kind == RecordedCall::Kind::Vertex) {
                vertices.push_back(call);
            }
        }
        return vertices;
    }
};

// ---- evaluated points ---------------------------------------------------------------------------
TEST_F(EvalTest, OneDimensionalPointsMatchTheReferenceForEveryOrder) {
    // The flag index is the distance of the target from the COLOR_4 target of the same dimension,
    // so GL_MAP1_VERTEX_4 is 8.
    gc->enables.map1[8] = GL_TRUE; // GL_MAP1_VERTEX_4
    // A domain that is not 0 to 1 makes the driver's mapping of u to the unit parameter part of
    // the test. Its width is 4, so the nine sample points are exact multiples of 0.5.
    const GLfloat u1 = -1.5f, u2 = 2.5f;
    // 30 is the highest order the driver accepts; 31 is refused in the test of refused maps.
    for (int order = 1; order <= 30; ++order) {
        SCOPED_TRACE(order);
        const std::vector<GLfloat> p = ControlPoints(4 * order, order);
        __glImmMap1f(GL_MAP1_VERTEX_4, u1, u2, 4, order, p.data());
        ASSERT_EQ(TakeError(), GL_NO_ERROR);
        for (int step = 0; step <= 8; ++step) {
            const GLfloat u = u1 + (u2 - u1) * static_cast<GLfloat>(step) / 8.0f;
            __glImmEvalCoord1f(u);
            const std::vector<RecordedCall> v = TakeVertices();
            ASSERT_EQ(v.size(), 1u);
            ASSERT_EQ(v[0].size, 4);
            // The parameter is mapped in double from the same GLfloat u that the driver received,
            // so the tolerance below covers the driver's arithmetic alone.
            const double t = (double(u) - u1) / (double(u2) - u1);
            for (int c = 0; c < 4; ++c) {
                double expect = 0.0;
                for (int i = 0; i < order; ++i) {
                    expect += Bernstein(order, i, t) * p[i * 4 + c];
                }
                EXPECT_NEAR(v[0].coords[c], expect, 2e-5) << "u " << u << " component " << c;
            }
        }
    }
}

TEST_F(EvalTest, TwoDimensionalPointsMatchTheReference) {
    gc->enables.map2[7] = GL_TRUE; // GL_MAP2_VERTEX_3
    // Unequal orders expose a swap of u and v, order 1 makes a direction constant, and 30 x 30
    // reaches the limit in both.
    const std::pair<int, int> orders[] = {{1, 1}, {2, 3}, {4, 4}, {7, 2}, {1, 30}, {30, 30}};
    for (const auto& [uorder, vorder] : orders) {
        SCOPED_TRACE(::testing::Message() << uorder << " x " << vorder);
        const std::vector<GLfloat> p = ControlPoints(3 * uorder * vorder, uorder * 31 + vorder);
        // The v domain runs downwards from 1 to -1, which is legal as long as the ends differ. The
        // points are packed, so ustride is one row of vorder points.
        __glImmMap2f(GL_MAP2_VERTEX_3, 0.0f, 2.0f, 3 * vorder, uorder, 1.0f, -1.0f, 3, vorder,
                     p.data());
        ASSERT_EQ(TakeError(), GL_NO_ERROR);
        for (GLfloat u : {0.0f, 0.25f, 1.0f, 1.75f, 2.0f}) {
            for (GLfloat v : {1.0f, 0.5f, -0.25f, -1.0f}) {
                __glImmEvalCoord2f(u, v);
                const std::vector<RecordedCall> got = TakeVertices();
                ASSERT_EQ(got.size(), 1u);
                double expect[3];
                // Maps both parameters to 0 to 1 for the reference: v = -0.25 gives (-0.25 - 1) /
                // -2 = 0.625.
                Surface(p, 3, uorder, vorder, u / 2.0, (v - 1.0) / -2.0, expect);
                for (int c = 0; c < 3; ++c) {
                    EXPECT_NEAR(got[0].coords[c], expect[c], 2e-5) << u << ", " << v;
                }
            }
        }
    }
}

TEST_F(EvalTest, DoubleAndStridedControlPointsArePackedAsFloats) {
    // Points of 3 values with a stride of 5, as doubles.
    const GLdouble points[] = {1, 2, 3, 99, 99, 4, 5, 6.1, 99, 99};
    // The 99s lie in the gap between points of 3 values at a stride of 5. One of them in the
    // read-back coefficients would mean that the stride was ignored.
    __glImmMap1d(GL_MAP1_VERTEX_3, 0.0, 1.0, 5, 2, points);
    GLfloat coeff[6] = {};
    __glImmGetMapfv(GL_MAP1_VERTEX_3, GL_COEFF, coeff);
    // 6.1 is expected as the GLfloat 6.1f, since the points are rounded when they are stored.
    EXPECT_EQ(kvxtest::Vec(coeff, 6), (std::vector<GLfloat>{1, 2, 3, 4, 5, 6.1f}));
    // 2 x 2 points of 2 values: point (i, j) at i x 6 + j x 2.
    const GLdouble grid[] = {1, 2, 3, 4, 0, 0, 5, 6, 7, 8, 0, 0};
    // With ustride 6 and vstride 2, point (1, 0) starts at value 6, which is 5. The two zeros
    // after each row are padding and must not be stored.
    __glImmMap2d(GL_MAP2_TEXTURE_COORD_2, 0.0, 1.0, 6, 2, 0.0, 1.0, 2, 2, grid);
    GLfloat coeff2[8] = {};
    __glImmGetMapfv(GL_MAP2_TEXTURE_COORD_2, GL_COEFF, coeff2);
    EXPECT_EQ(kvxtest::Vec(coeff2, 8), (std::vector<GLfloat>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(TakeError(), GL_NO_ERROR);
}

// ---- the automatic normal -----------------------------------------------------------------------
TEST_F(EvalTest, AutoNormalIsUnitAndPerpendicularToBothDirections) {
    for (const int k : {3, 4}) {
        SCOPED_TRACE(k);
        std::vector<GLfloat> p = ControlPoints(k * 16, 7 + k);
        if (k == 4) {
            for (int n = 0; n < 16; ++n) {
                // The weights are 1.5, 1.75 or 2.0. Bernstein values are non-negative and sum to
                // 1, so w stays between 1.5 and 2.0 and the divisions by it below are well
                // defined.
                p[n * 4 + 3] = 1.5f + 0.25f * GLfloat(n % 3); // positive weights
            }
        }
        const GLenum target = k == 3 ? GL_MAP2_VERTEX_3 : GL_MAP2_VERTEX_4;
        // One row holds four points of k values, hence a ustride of 4k and a vstride of k.
        __glImmMap2f(target, 0.0f, 1.0f, 4 * k, 4, 0.0f, 1.0f, k, 4, p.data());
        // A normal map with its own normal: not used under GL_AUTO_NORMAL.
        const GLfloat up[3] = {0, 0, 1};
        __glImmMap2f(GL_MAP2_NORMAL, 0.0f, 1.0f, 3, 1, 0.0f, 1.0f, 3, 1, up);
        // Clears the vertex map left on by the pass for k = 3; otherwise both vertex maps would be
        // enabled in the second pass.
        std::memset(gc->enables.map2, 0, sizeof(gc->enables.map2));
        gc->enables.map2[target - GL_MAP2_COLOR_4] = GL_TRUE;
        // The normal map is switched on deliberately. If its constant (0, 0, 1) were used, the
        // perpendicularity checks would fail on this uneven patch.
        gc->enables.map2[2] = GL_TRUE;
        gc->enables.autoNormal = GL_TRUE;
        for (double u = 0.1; u < 1.0; u += 0.2) {
            for (double v = 0.1; v < 1.0; v += 0.2) {
                __glImmEvalCoord2f(GLfloat(u), GLfloat(v));
                const std::vector<RecordedCall> got = TakeVertices();
                ASSERT_EQ(got.size(), 1u);
                const GLfloat* n = got[0].normal;
                // The directions of the surface as drawn (divided by w for 4 components).
                double value[4], du[4], dv[4];
                // The parameters are narrowed to GLfloat first, so the reference is evaluated at
                // the very point the driver was given.
                Surface(p, k, 4, 4, GLfloat(u), GLfloat(v), value, du, dv);
                if (k == 4) {
                    for (int c = 0; c < 3; ++c) {
                        // The quotient rule for x / w: (x' w - x w') / w squared. The normal must
                        // fit the projected surface, and the derivatives of the undivided
                        // coordinates point elsewhere.
                        du[c] = (du[c] * value[3] - value[c] * du[3]) / (value[3] * value[3]);
                        dv[c] = (dv[c] * value[3] - value[c] * dv[3]) / (value[3] * value[3]);
                    }
                }
                const double lu = std::sqrt(du[0] * du[0] + du[1] * du[1] + du[2] * du[2]);
                const double lv = std::sqrt(dv[0] * dv[0] + dv[1] * dv[1] + dv[2] * dv[2]);
                EXPECT_NEAR(std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]), 1.0, 1e-5);
                // Divided by the length of the tangent, so with a unit normal the value is the
                // cosine of the angle between them and the bound does not depend on how steep the
                // patch is.
                EXPECT_NEAR((n[0] * du[0] + n[1] * du[1] + n[2] * du[2]) / lu, 0.0, 1e-4);
                EXPECT_NEAR((n[0] * dv[0] + n[1] * dv[1] + n[2] * dv[2]) / lv, 0.0, 1e-4);
                // Oriented as du x dv.
                const double cross[3] = {du[1] * dv[2] - du[2] * dv[1],
                                         du[2] * dv[0] - du[0] * dv[2],
                                         du[0] * dv[1] - du[1] * dv[0]};
                // Both perpendicularity checks would also accept the opposite normal. A positive
                // product with du x dv settles the side.
                EXPECT_GT(n[0] * cross[0] + n[1] * cross[1] + n[2] * cross[2], 0.0);
            }
        }
    }
}

// ---- meshes -------------------------------------------------------------------------------------
// A bicubic patch with colour and texture coordinates, on grids whose values are exact.
class MeshTest : public EvalTest {
protected:
    void SetUp() override {
        EvalTest::SetUp();
        const std::vector<GLfloat> p = ControlPoints(3 * 16, 3);
        // A ustride of 12 is one row of four points with 3 values. The colour and texture maps are
        // 2 x 2, so their rows are 8 and 4 values long.
        __glImmMap2f(GL_MAP2_VERTEX_3, 0.0f, 1.0f, 12, 4, 0.0f, 1.0f, 3, 4, p.data());
        const std::vector<GLfloat> c = ControlPoints(4 * 4, 4);
        __glImmMap2f(GL_MAP2_COLOR_4, 0.0f, 1.0f, 8, 2, 0.0f, 1.0f, 4, 2, c.data());
        const std::vector<GLfloat> t = ControlPoints(2 * 4, 5);
        __glImmMap2f(GL_MAP2_TEXTURE_COORD_2, 0.0f, 1.0f, 4, 2, 0.0f, 1.0f, 2, 2, t.data());
        // Set directly: 7 is the three-component vertex map, 0 the colour map and 4 the
        // two-component texture map.
        gc->enables.map2[7] = GL_TRUE;
        gc->enables.map2[0] = GL_TRUE;
        gc->enables.map2[4] = GL_TRUE;
        gc->enables.autoNormal = GL_TRUE;
        // A fatal failure here stops the set-up and the test body is not run, so meshes are not
        // compared with a map missing.
        ASSERT_EQ(TakeError(), GL_NO_ERROR);
    }

    // A mesh keeps the evaluated attributes current from one point to the next and restores them
    // only at its end, where each glEvalCoord restores them at once: Begin and End are compared
    // by their mode, the vertices with every attribute.
    std::vector<RecordedCall> TakeMesh() {
        std::vector<RecordedCall> calls = TakeCalls();
        for (RecordedCall& call : calls) {
            if (call.kind != RecordedCall::Kind::Vertex) {
                // Rebuilds the call from its kind and mode, which resets the recorded attributes
                // to their defaults so that they compare equal on both sides.
                call = RecordedCall{call.kind, call.mode};
            }
        }
        return calls;
    }

    // The explicit calls of a mesh: Begin, glEvalCoord2f at grid points (i, j), End.
    using Strip = std::vector<std::pair<int, int>>;
    std::vector<RecordedCall> Explicit(GLenum mode, const std::vector<Strip>& strips) {
        // Reads the grid from the context, so glMapGrid2 must have been called before, and with
        // non-zero segment counts because they are divisors below.
        const __GLEvalGrid2& g = gc->evalGrids.grid2;
        // Computed in GLfloat like the parameters passed on. The results are compared exactly, so
        // a grid whose steps round differently in the mesh would fail.
        const GLfloat du = (g.u2 - g.u1) / GLfloat(g.nu);
        const GLfloat dv = (g.v2 - g.v1) / GLfloat(g.nv);
        for (const Strip& strip : strips) {
            // Called through the recording table, so the explicit sequence contains the same Begin
            // and End entries as a mesh does.
            gc->execProcs->Begin(mode);
            for (const auto& [i, j] : strip) {
                __glImmEvalCoord2f(g.u1 + GLfloat(i) * du, g.v1 + GLfloat(j) * dv);
            }
            gc->execProcs->End();
        }
        // Empties the recording. A test must take the mesh's own calls before it comes here, or
        // they would end up in front of the explicit ones.
        return TakeMesh();
    }
};

TEST_F(MeshTest, FillWalksEachStripDownwardsInV) {
    __glImmMapGrid2f(2, 0.0f, 1.0f, 2, 0.0f, 1.0f);
    __glImmEvalMesh2(GL_FILL, 0, 2, 0, 2);
    const std::vector<RecordedCall> mesh = TakeMesh();
    // Two strips, each with three rows of two vertices plus Begin and End: 16 calls.
    ASSERT_EQ(mesh.size(), 2u * (6 + 2));
    EXPECT_EQ(mesh[0].mode, GL_QUAD_STRIP);
    // Each strip pairs column i with column i + 1 and runs from the highest j to the lowest. The
    // shared column 1 is therefore issued twice, once as the right side and once as the left.
    EXPECT_EQ(mesh, Explicit(GL_QUAD_STRIP, {{{0, 2}, {1, 2}, {0, 1}, {1, 1}, {0, 0}, {1, 0}},
                                             {{1, 2}, {2, 2}, {1, 1}, {2, 1}, {1, 0}, {2, 0}}}));
}

TEST_F(MeshTest, LineAndPointMeshes) {
    __glImmMapGrid2f(4, 0.0f, 1.0f, 4, 0.0f, 1.0f);
    __glImmEvalMesh2(GL_LINE, 1, 3, 0, 2);
    std::vector<Strip> lines;
    // Each grid point starts an L of two edges: down from the point above, then across to the next
    // column. Together with the closing column this draws the 12 edges of the 2 x 2 cells once
    // each.
    for (int i = 1; i < 3; ++i) {
        for (int j = 0; j <= 2; ++j) {
            Strip strip;
            // The top row has no point above it within the mesh, so its strips hold the horizontal
            // edge alone.
            if (j != 2) {
                strip.push_back({i, j + 1});
            }
            strip.push_back({i, j});
            strip.push_back({i + 1, j});
            lines.push_back(strip);
        }
    }
    // The right-hand column has no cells to its right, so it is drawn at the end as one strip
    // downwards.
    lines.push_back({{3, 2}, {3, 1}, {3, 0}});
    std::vector<RecordedCall> mesh = TakeMesh();
    EXPECT_EQ(mesh, Explicit(GL_LINE_STRIP, lines));

    __glImmEvalMesh2(GL_POINT, 3, 4, 1, 2);
    mesh = TakeMesh();
    // Points form a single Begin/End with j ascending inside each column, the opposite direction
    // to filled strips.
    EXPECT_EQ(mesh, Explicit(GL_POINTS, {{{3, 1}, {3, 2}, {4, 1}, {4, 2}}}));

    // A single column is one strip along it; an empty range of columns draws nothing, in every
    // mode.
    __glImmEvalMesh2(GL_LINE, 2, 2, 0, 1);
    mesh = TakeMesh();
    // With i1 equal to i2 there are no cells, and what remains is the closing column from j = 1
    // down to 0.
    EXPECT_EQ(mesh, Explicit(GL_LINE_STRIP, {{{2, 1}, {2, 0}}}));
    for (GLenum mode : {GL_LINE, GL_FILL}) {
        // The first column lies after the last one. Not even an empty Begin/End pair may be
        // issued.
        __glImmEvalMesh2(mode, 3, 1, 0, 2);
        EXPECT_TRUE(TakeCalls().empty()) << mode;
    }
}

// A column taller than the recording buffer evaluates the points beyond it again; the sequence is
// the same.
TEST_F(MeshTest, ColumnsBeyondTheRecordingBufferAreEvaluatedAgain) {
    const std::vector<GLfloat> p = ControlPoints(3 * 16, 9);
    // The v domain is as long as the grid has segments, so a step is exactly 1 and the parameters
    // carry no rounding that could break the exact comparison.
    __glImmMap2f(GL_MAP2_VERTEX_3, 0.0f, 2.0f, 12, 4, 0.0f, 1100.0f, 3, 4, p.data());
    // Turns the colour and texture maps off; the vertex map and the automatic normal remain and
    // are compared.
    gc->enables.map2[0] = gc->enables.map2[4] = GL_FALSE;
    __glImmMapGrid2f(2, 0.0f, 2.0f, 1100, 0.0f, 1100.0f);
    __glImmEvalMesh2(GL_FILL, 0, 2, 0, 1100);
    const std::vector<RecordedCall> mesh = TakeMesh();
    std::vector<Strip> strips(2);
    for (int i = 0; i < 2; ++i) {
        // Each column has 1101 points, so a strip has 2202 vertices. Column 1 is used by both
        // strips, so both uses must give identical values whether a point was recorded or
        // evaluated again.
        for (int j = 1100; j >= 0; --j) {
            strips[i].push_back({i, j});
            strips[i].push_back({i + 1, j});
        }
    }
    EXPECT_EQ(mesh, Explicit(GL_QUAD_STRIP, strips));
}

TEST_F(MeshTest, MeshesRestoreTheCurrentAttributes) {
    const __GLCurrentAttribs before = gc->current;
    __glImmMapGrid2f(2, 0.0f, 1.0f, 2, 0.0f, 1.0f);
    for (GLenum mode : {GL_POINT, GL_LINE, GL_FILL}) {
        __glImmEvalMesh2(mode, 0, 2, 0, 2);
        // Compares bytes rather than values, so a changed sign of zero or NaN pattern counts as a
        // difference too.
        EXPECT_EQ(0, std::memcmp(&before, &gc->current, sizeof(before))) << mode;
    }
    // Shows that the meshes did evaluate points; with nothing drawn the comparisons above would
    // pass trivially.
    EXPECT_FALSE(TakeVertices().empty());
}

TEST_F(EvalTest, OneDimensionalMeshesAndGridPoints) {
    // Two control points, (0, 0, 0) and (4, 8, 12), so the map is a straight line and the
    // coordinates can be worked out by hand.
    const GLfloat p[] = {0, 0, 0, 4, 8, 12};
    __glImmMap1f(GL_MAP1_VERTEX_3, 0.0f, 1.0f, 3, 2, p);
    gc->enables.map1[7] = GL_TRUE;
    __glImmMapGrid1f(4, 0.0f, 1.0f);
    __glImmEvalMesh1(GL_LINE, 1, 3);
    std::vector<RecordedCall> calls = TakeCalls();
    // Grid points 1 to 3 of 4 segments are u = 0.25, 0.5 and 0.75: three vertices between Begin
    // and End. Their x values are 1, 2 and 3, and z at the last is 0.75 x 12 = 9.
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[0].mode, GL_LINE_STRIP);
    EXPECT_EQ(calls[1].coords[0], 1.0f);
    EXPECT_EQ(calls[3].coords[2], 9.0f);
    __glImmEvalMesh1(GL_POINT, 2, 2);
    calls = TakeCalls();
    // A mesh from point 2 to point 2 includes both ends, so it still draws one point, at u = 0.5,
    // where y is 4.
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].mode, GL_POINTS);
    EXPECT_EQ(calls[1].coords[1], 4.0f);

    // The last grid point is u2 exactly, whatever the steps add up to.
    __glImmMap1f(GL_MAP1_VERTEX_3, 0.1f, 0.7f, 3, 2, p);
    __glImmMapGrid1f(3, 0.1f, 0.7f);
    __glImmEvalPoint1(3);
    __glImmEvalCoord1f(0.7f);
    const std::vector<RecordedCall> v = TakeVertices();
    ASSERT_EQ(v.size(), 2u);
    // Compares the whole recorded call. Three steps of 0.2 from 0.1 in GLfloat need not reach 0.7
    // exactly, so point n has to use the stored end value.
    EXPECT_EQ(v[0], v[1]);
    EXPECT_EQ(v[0].coords[0], 4.0f);
    __glImmMapGrid2f(2, 0.0f, 1.0f, 3, 0.1f, 0.7f);
    EXPECT_EQ(gc->evalGrids.grid2.nv, 3);
}

TEST_F(EvalTest, EmptyGridsDrawNothingAndBadModesAreRefused) {
    gc->enables.map1[7] = gc->enables.map2[7] = GL_TRUE;
    // Zero segments are accepted without an error, and the query below must report the zero.
    __glImmMapGrid1f(0, 0.0f, 1.0f);
    EXPECT_EQ(TakeError(), GL_NO_ERROR);
    GLint segments = -1;
    __glImmGetIntegerv(GL_MAP1_GRID_SEGMENTS, &segments);
    EXPECT_EQ(segments, 0);
    __glImmEvalMesh1(GL_LINE, 0, 4);
    __glImmMapGrid2f(3, 0.0f, 1.0f, 0, 0.0f, 1.0f);
    __glImmEvalMesh2(GL_FILL, 0, 3, 0, 3);
    // A range of points on a grid without segments would need a division by zero for its step, so
    // both meshes must return before they compute one.
    EXPECT_TRUE(TakeCalls().empty());
    EXPECT_EQ(TakeError(), GL_NO_ERROR);

    // GL_FILL is valid for a two-dimensional mesh only; a curve has nothing to fill.
    __glImmEvalMesh1(GL_FILL, 0, 1);
    EXPECT_EQ(TakeError(), GL_INVALID_ENUM);
    // The first value after GL_FILL, which is no polygon mode.
    __glImmEvalMesh2(GL_FILL + 1, 0, 1, 0, 1);
    EXPECT_EQ(TakeError(), GL_INVALID_ENUM);
    const std::function<void()> outside[] = {
        [] { __glImmEvalMesh1(GL_POINT, 0, 1); },
        [] { __glImmEvalMesh2(GL_POINT, 0, 1, 0, 1); },
        [] { __glImmMapGrid1d(2, 0.0, 1.0); },
        [] { __glImmMapGrid2d(2, 0.0, 1.0, 2, 0.0, 1.0); },
    };
    for (const auto& command : outside) {
        EnterBeginEnd();
        command();
        LeaveBeginEnd();
        EXPECT_EQ(TakeError(), GL_INVALID_OPERATION);
    }
    // The grid commands tried inside Begin/End carried 2 segments, so the zero set at the start
    // shows that they stored nothing.
    EXPECT_EQ(gc->evalGrids.grid1.n, 0);
    EXPECT_TRUE(TakeCalls().empty());
}

// ---- what evaluation sets -----------------------------------------------------------------------
TEST_F(EvalTest, EvaluationIssuesTheEvaluatedAttributesAndRestoresTheCurrentOnes) {
    // The maps in this test have order 1 and are constant, so the chosen u does not affect the
    // results. Red above 1 and blue below 0 tell clamping from its absence.
    const GLfloat color[] = {1.5f, 0.5f, -0.5f, 0.25f};
    const GLfloat tex1[] = {0.75f};
    const GLfloat tex2[] = {0.5f, 0.25f};
    const GLfloat normal[] = {0.0f, 1.0f, 0.0f};
    const GLfloat vertex[] = {1.0f, 2.0f, 3.0f};
    __glImmMap1f(GL_MAP1_COLOR_4, 0.0f, 1.0f, 4, 1, color);
    __glImmMap1f(GL_MAP1_TEXTURE_COORD_1, 0.0f, 1.0f, 1, 1, tex1);
    __glImmMap1f(GL_MAP1_TEXTURE_COORD_2, 0.0f, 1.0f, 2, 1, tex2);
    __glImmMap1f(GL_MAP1_NORMAL, 0.0f, 1.0f, 3, 1, normal);
    __glImmMap1f(GL_MAP1_VERTEX_3, 0.0f, 1.0f, 3, 1, vertex);
    __GLEnables& on = gc->enables;
    // In order: colour, normal, one-component texture coordinate and three-component vertex.
    on.map1[0] = on.map1[2] = on.map1[3] = on.map1[7] = GL_TRUE;
    const __GLCurrentAttribs before = gc->current;

    __glImmEvalCoord1f(0.5f);
    std::vector<RecordedCall> v = TakeVertices();
    ASSERT_EQ(v.size(), 1u);
    // Unlit: clamped to [0, 1], then in internal units.
    EXPECT_EQ(kvxtest::Vec(v[0].color), (std::vector<GLfloat>{255.0f, 127.5f, 0.0f, 63.75f}));
    // The one-component map supplies s; t, r and q take 0, 0 and 1 as with glTexCoord1.
    EXPECT_EQ(kvxtest::Vec(v[0].texture), (std::vector<GLfloat>{0.75f, 0.0f, 0.0f, 1.0f}));
    EXPECT_EQ(kvxtest::Vec(v[0].normal, 3), (std::vector<GLfloat>{0.0f, 1.0f, 0.0f}));
    // The evaluated values reach the vertex through the current attributes, so the old ones have
    // to be put back afterwards.
    EXPECT_EQ(0, std::memcmp(&before, &gc->current, sizeof(before)));

    // Lit: not clamped. The larger texture map wins.
    on.lighting = GL_TRUE;
    // The one-component map stays on as well, so s = 0.5 rather than 0.75 shows which of the two
    // was used.
    on.map1[4] = GL_TRUE;
    __glImmEvalCoord1f(0.5f);
    v = TakeVertices();
    ASSERT_EQ(v.size(), 1u);
    // 1.5 x 255 is 382.5 and -0.5 x 255 is -127.5, values that the clamped case cut to 255 and 0.
    EXPECT_EQ(kvxtest::Vec(v[0].color), (std::vector<GLfloat>{382.5f, 127.5f, -127.5f, 63.75f}));
    EXPECT_EQ(kvxtest::Vec(v[0].texture), (std::vector<GLfloat>{0.5f, 0.25f, 0.0f, 1.0f}));

    // Without a vertex map nothing is issued.
    on.map1[7] = GL_FALSE;
    __glImmEvalCoord1d(0.5);
    EXPECT_TRUE(TakeCalls().empty());
    // The attribute maps are still enabled here, so evaluating them without a vertex must not
    // leave a trace in the current state either.
    EXPECT_EQ(0, std::memcmp(&before, &gc->current, sizeof(before)));
}

TEST_F(EvalTest, ColourIndexContextsEvaluateTheIndexMap) {
    // Replaces the RGBA context from the set-up; maps and enables must be given again for the new
    // one.
    Build(false);
    const GLfloat index[] = {2.0f, 6.0f};
    const GLfloat vertex[] = {0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    // Order 2 in u and 1 in v: the index runs from 2 at u = 0 to 6 at u = 1 and does not depend on
    // v.
    __glImmMap2f(GL_MAP2_INDEX, 0.0f, 1.0f, 1, 2, 0.0f, 1.0f, 1, 1, index);
    __glImmMap2f(GL_MAP2_VERTEX_4, 0.0f, 1.0f, 4, 2, 0.0f, 1.0f, 4, 1, vertex);
    // The colour map is enabled together with the index map, and in a colour-index context the
    // index map must decide.
    gc->enables.map2[1] = gc->enables.map2[0] = gc->enables.map2[8] = GL_TRUE;
    const GLfloat before = gc->current.color[0];
    __glImmEvalCoord2f(0.25f, 0.0f);
    const std::vector<RecordedCall> v = TakeVertices();
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].size, 4);
    // 2 + 0.25 x (6 - 2) = 3. The index is not multiplied by a colour scale.
    EXPECT_EQ(v[0].color[0], 3.0f);
    EXPECT_EQ(gc->current.color[0], before);
}

// ---- refused maps -------------------------------------------------------------------------------
struct MapState {
    // Large enough for the maps compared here: 2 x 3 values for the curve and 2 x 2 x 3 = 12 for
    // the surface.
    GLfloat coeff[16];
    GLfloat order[2];
    GLfloat domain[4];
    bool operator==(const MapState&) const = default;
};

MapState ReadMap(GLenum target) {
    // Zeroed first because a one-dimensional map returns fewer orders and domain values than the
    // arrays hold; the rest must compare equal.
    MapState s{};
    __glImmGetMapfv(target, GL_COEFF, s.coeff);
    __glImmGetMapfv(target, GL_ORDER, s.order);
    __glImmGetMapfv(target, GL_DOMAIN, s.domain);
    return s;
}

TEST_F(EvalTest, RefusedMapsLeaveTheMapAsItWas) {
    // The values after the sixth are zero. The array has 124 floats, enough for the accepted map
    // of order 30 with 4 components, which reads 120.
    const GLfloat points[4 * 31] = {1, 2, 3, 4, 5, 6};
    __glImmMap1f(GL_MAP1_VERTEX_3, 0.0f, 2.0f, 3, 2, points);
    __glImmMap2f(GL_MAP2_VERTEX_3, -1.0f, 1.0f, 6, 2, 0.0f, 1.0f, 3, 2, points);
    ASSERT_EQ(TakeError(), GL_NO_ERROR);
    // Taken once before the loop. As each refused call must leave both maps alone, the same
    // snapshot serves for all the cases.
    const MapState map1 = ReadMap(GL_MAP1_VERTEX_3);
    const MapState map2 = ReadMap(GL_MAP2_VERTEX_3);
    struct {
        const char* call;
        // Marks the case that is issued between Begin and End.
        bool inside;
        std::function<void()> command;
        GLenum error;
    } const cases[] = {
        {"order 31", false, [&] { __glImmMap1f(GL_MAP1_VERTEX_3, 0, 1, 3, 31, points); },
         GL_INVALID_VALUE},
        {"order 0", false, [&] { __glImmMap1f(GL_MAP1_VERTEX_3, 0, 1, 3, 0, points); },
         GL_INVALID_VALUE},
        {"u1 == u2", false, [&] { __glImmMap1f(GL_MAP1_VERTEX_3, 1, 1, 3, 2, points); },
         GL_INVALID_VALUE},
        {"NaN", false, [&] { __glImmMap1f(GL_MAP1_VERTEX_3, kNaN, 1, 3, 2, points); },
         GL_INVALID_VALUE},
        {"equal as floats", false,
         [&] {
             // 1.0 + 1e-12 differs from 1.0 as a double but rounds to the same GLfloat, so the
             // domain has to be checked after conversion or its width would be zero.
             const GLdouble d[6] = {};
             __glImmMap1d(GL_MAP1_VERTEX_3, 1.0, 1.0 + 1e-12, 3, 2, d);
         },
         GL_INVALID_VALUE},
        {"stride 2", false, [&] { __glImmMap1f(GL_MAP1_VERTEX_3, 0, 1, 2, 3, points); },
         GL_INVALID_VALUE},
        {"2D ustride 2", false,
         [&] { __glImmMap2f(GL_MAP2_VERTEX_3, 0, 1, 2, 3, 0, 1, 3, 3, points); }, GL_INVALID_VALUE},
        {"2D vstride 2", false,
         [&] { __glImmMap2f(GL_MAP2_VERTEX_3, 0, 1, 9, 3, 0, 1, 2, 3, points); }, GL_INVALID_VALUE},
        {"2D vorder 31", false,
         [&] { __glImmMap2f(GL_MAP2_VERTEX_3, 0, 1, 3, 1, 0, 1, 3, 31, points); },
         GL_INVALID_VALUE},
        {"2D v1 == v2", false,
         [&] { __glImmMap2f(GL_MAP2_VERTEX_3, 0, 1, 6, 2, 2, 2, 3, 2, points); }, GL_INVALID_VALUE},
        {"1D target to glMap2", false,
         [&] { __glImmMap2f(GL_MAP1_VERTEX_3, 0, 1, 6, 2, 0, 1, 3, 2, points); }, GL_INVALID_ENUM},
        {"2D target to glMap1", false, [&] { __glImmMap1f(GL_MAP2_VERTEX_3, 0, 1, 3, 2, points); },
         GL_INVALID_ENUM},
        {"bad target before bad order", false,
         [&] { __glImmMap1f(GL_MAP1_VERTEX_4 + 1, 0, 1, 3, 31, points); }, GL_INVALID_ENUM},
        {"inside Begin/End", true, [&] { __glImmMap1f(GL_MAP1_VERTEX_3, 0, 1, 3, 2, points); },
         GL_INVALID_OPERATION},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        if (c.inside) {
            EnterBeginEnd();
        }
        c.command();
        // Comes before the checks, because glGetMap is refused inside Begin/End and ReadMap would
        // then return zeros.
        LeaveBeginEnd();
        EXPECT_EQ(TakeError(), c.error);
        EXPECT_EQ(ReadMap(GL_MAP1_VERTEX_3), map1);
        // Both maps are read after each case, so a refused call for one target that damaged the
        // other would be found too.
        EXPECT_EQ(ReadMap(GL_MAP2_VERTEX_3), map2);
    }
    // The highest order that is accepted, next to the refused 31 above.
    __glImmMap1f(GL_MAP1_VERTEX_4, 0, 1, 4, 30, points);
    EXPECT_EQ(TakeError(), GL_NO_ERROR);

    // Without memory for the points the map stays as it was.
    plat::win32::VirtualFailAfter(0);
    // The arguments are valid and the order differs from the stored one, so the failure comes from
    // the allocation. The new points must be obtained before the old map is given up.
    __glImmMap1f(GL_MAP1_VERTEX_3, 0, 1, 3, 5, points);
    // Allocation is restored before the checks, so the reads and later clean-up are not affected
    // by the forced failure.
    plat::win32::VirtualFailNone();
    EXPECT_EQ(TakeError(), GL_OUT_OF_MEMORY);
    EXPECT_EQ(ReadMap(GL_MAP1_VERTEX_3), map1);
}

// ---- glGetMap -----------------------------------------------------------------------------------
TEST_F(EvalTest, GetMapAnswersDefaultsAndSetMapsInEveryType) {
    GLfloat f[4] = {};
    __glImmGetMapfv(GL_MAP1_COLOR_4, GL_COEFF, f);
    // A map that was not set has order 1 and one default point, so a colour query returns four
    // values.
    EXPECT_EQ(kvxtest::Vec(f), (std::vector<GLfloat>{1, 1, 1, 1}));
    GLint order[2] = {-1, -1};
    __glImmGetMapiv(GL_MAP2_VERTEX_4, GL_ORDER, order);
    EXPECT_EQ(order[0], 1);
    EXPECT_EQ(order[1], 1);
    GLdouble domain[4] = {};
    __glImmGetMapdv(GL_MAP2_NORMAL, GL_DOMAIN, domain);
    // A surface returns its domain as u1, u2, v1, v2, by default 0 to 1 in both directions.
    EXPECT_EQ(std::vector<GLdouble>(domain, domain + 4), (std::vector<GLdouble>{0, 1, 0, 1}));
    __glImmGetMapfv(GL_MAP2_NORMAL, GL_COEFF, f);
    EXPECT_EQ(kvxtest::Vec(f, 3), (std::vector<GLfloat>{0, 0, 1}));

    const GLfloat points[] = {-2.7f, 3.9f, 0.1f, 1e10f};
    __glImmMap2f(GL_MAP2_TEXTURE_COORD_1, -1.5f, 2.5f, 2, 2, 0.25f, 0.75f, 1, 2, points);
    GLint coeff[4] = {};
    __glImmGetMapiv(GL_MAP2_TEXTURE_COORD_1, GL_COEFF, coeff);
    // Integer queries of coefficients truncate towards zero, -2.7 to -2 and 3.9 to 3, and a value
    // too large for a GLint is held at 2147483647 rather than converted.
    EXPECT_EQ(std::vector<GLint>(coeff, coeff + 4), (std::vector<GLint>{-2, 3, 0, 2147483647}));
    GLint idomain[4] = {};
    __glImmGetMapiv(GL_MAP2_TEXTURE_COORD_1, GL_DOMAIN, idomain);
    // The domain is truncated in the same way: -1.5, 2.5, 0.25 and 0.75 become -1, 2, 0 and 0.
    EXPECT_EQ(std::vector<GLint>(idomain, idomain + 4), (std::vector<GLint>{-1, 2, 0, 0}));
    GLdouble dcoeff[4] = {};
    __glImmGetMapdv(GL_MAP2_TEXTURE_COORD_1, GL_COEFF, dcoeff);
    // The stored GLfloat is widened, so the answer is the double equal to -2.7f and not the double
    // -2.7.
    EXPECT_EQ(dcoeff[0], GLdouble(-2.7f));
    __glImmGetMapiv(GL_MAP2_TEXTURE_COORD_1, GL_ORDER, order);
    EXPECT_EQ(order[0], 2);
    EXPECT_EQ(order[1], 2);
    EXPECT_EQ(TakeError(), GL_NO_ERROR);

    // Refused queries write nothing.
    GLfloat untouched[4] = {7, 7, 7, 7};
    // A valid target with an unknown query name; the next call reverses this, with a valid query
    // and a target that is no map.
    __glImmGetMapfv(GL_MAP2_TEXTURE_COORD_1, GL_ORDER + 3, untouched);
    EXPECT_EQ(TakeError(), GL_INVALID_ENUM);
    __glImmGetMapfv(GL_TEXTURE_2D, GL_COEFF, untouched);
    EXPECT_EQ(TakeError(), GL_INVALID_ENUM);
    EnterBeginEnd();
    __glImmGetMapfv(GL_MAP1_INDEX, GL_COEFF, untouched);
    LeaveBeginEnd();
    EXPECT_EQ(TakeError(), GL_INVALID_OPERATION);
    EXPECT_EQ(kvxtest::Vec(untouched), (std::vector<GLfloat>{7, 7, 7, 7}));
}

TEST_F(EvalTest, ValueCountsAndComponentCounts) {
    EXPECT_EQ(__glEvalComponentCount(GL_MAP1_COLOR_4), 4);
    EXPECT_EQ(__glEvalComponentCount(GL_MAP2_TEXTURE_COORD_3), 3);
    // -1 marks a name that is not a map target, so callers can tell it from a count.
    EXPECT_EQ(__glEvalComponentCount(GL_AUTO_NORMAL), -1);
    EXPECT_EQ(__glMap1fValueCount(GL_MAP1_VERTEX_4, 30), 120);
    // Order 31 is over the limit, and the count is 0 rather than 124: a caller that copies this
    // many values then reads nothing for a map that will be refused.
    EXPECT_EQ(__glMap1dValueCount(GL_MAP1_VERTEX_4, 31), 0);
    // 3 components x 4 x 5 points. A one-dimensional target in the next call gives 0.
    EXPECT_EQ(__glMap2ValueCount(GL_MAP2_NORMAL, 4, 5), 60);
    EXPECT_EQ(__glMap2SetupValueCount(GL_MAP1_NORMAL, 4, 5), 0);
}

// ---- two contexts, two threads ------------------------------------------------------------------
// Each context evaluates its own maps (different orders, so different bases) many times over; on
// two threads at once the results are those of one thread alone.
TEST_F(EvalTest, TwoContextsEvaluatingOnTwoThreadsGiveTheSingleThreadResults) {
    __GLContext* first = gc;
    ContextFormat format;
    format.hardwarePath = false;
    format.colorBits = 32;
    format.alphaBits = 8;
    __GLContext* second = CreateSharingContext(format);
    ASSERT_NE(second, nullptr);
    // CreateSharingContext gives the new context its own table pointer, so the recording table has
    // to be installed here as well.
    second->execProcs = kvxtest::RecordingExecProcs();
    const std::vector<GLfloat> p30 = ControlPoints(4 * 30, 30);
    const std::vector<GLfloat> p4 = ControlPoints(3 * 4 * 3, 4);
    // The context is made current first because the glMap calls act on the current one, while the
    // enables are written through the pointer.
    const auto setUp = [&](__GLContext* context, bool twoD) {
        MakeCurrent(context);
        if (twoD) {
            // 4 x 3 points of 3 values: a ustride of 9 is one row of three points, and the array
            // holds 36 values.
            __glImmMap2f(GL_MAP2_VERTEX_3, 0, 1, 9, 4, 0, 1, 3, 3, p4.data());
            context->enables.map2[7] = GL_TRUE;
            context->enables.autoNormal = GL_TRUE;
        } else {
            __glImmMap1f(GL_MAP1_VERTEX_4, -1, 1, 4, 30, p30.data());
            context->enables.map1[8] = GL_TRUE;
        }
    };
    setUp(first, false);
    setUp(second, true);
    const auto run = [](__GLContext* context, bool twoD) {
        // Done inside the function so that it also runs on each new thread, which starts without a
        // current context.
        __glSetCurrentContext(context);
        RecordedCalls().clear();
        for (int n = 0; n < 20000; ++n) {
            // 997 distinct parameters from 0 to just under 1, repeated about twenty times, so
            // neighbouring calls need different basis values.
            const GLfloat u = GLfloat(n % 997) / 997.0f;
            if (twoD) {
                __glImmEvalCoord2f(u, 1.0f - u);
            } else {
                // Stretches u from 0 to 1 onto the map's domain of -1 to 1.
                __glImmEvalCoord1f(u * 2.0f - 1.0f);
            }
        }
        // The recording is taken on the thread that made it and handed back by value, so the
        // caller reads it after the join and not while it is written.
        std::vector<RecordedCall> calls = std::move(RecordedCalls());
        RecordedCalls().clear();
        return calls;
    };
    // Both reference runs finish on this thread before the others start. The contexts are then
    // used again with the same maps, so any difference must come from running at the same time.
    const std::vector<RecordedCall> alone1 = run(first, false);
    const std::vector<RecordedCall> alone2 = run(second, true);
    std::vector<RecordedCall> together1, together2;
    std::thread a([&] { together1 = run(first, false); });
    std::thread b([&] { together2 = run(second, true); });
    a.join();
    b.join();
    // The second context was the last one current on this thread, so the first is made current
    // again before the test ends.
    MakeCurrent(first);
    // One vertex per call and no Begin or End. This rules out two empty recordings comparing
    // equal.
    ASSERT_EQ(alone1.size(), 20000u);
    // The comparison is exact, down to each attribute. It is passed as a plain truth value, so a
    // failure does not print thousands of calls.
    EXPECT_TRUE(alone1 == together1);
    EXPECT_TRUE(alone2 == together2);
}

} // namespace
