// The transform state: every point-transform procedure against an independent product for a
// matrix of its type, classification, the product, the inverse transpose and normalisation; the
// matrix commands and stacks with the combined matrix and its serial numbers; viewport, depth
// range, scissor and clip box; user clip planes; the hardware viewport and scissor procedures
// told of changes made on the software path.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "tests/icd/support/float_values.h"
#include "tests/icd/support/gl_state_fixture.h"

namespace {

using kvxtest::ContextFormat;
using kvxtest::GlStateFixture;
using kvxtest::kNaN;

__GLMatrix MatrixOf(std::initializer_list<GLfloat> values) {
    __GLMatrix m{};
    std::copy(values.begin(), values.end(), m.m);
    return m;
}

__GLMatrix Identity() {
    __GLMatrix m{};
    m.m[0] = m.m[5] = m.m[10] = m.m[15] = 1.0f;
    return m;
}

bool IsZero(GLfloat v) {
    return (std::bit_cast<GLuint>(v) & 0x7FFFFFFFu) == 0;
}

// The reference: the full product in double, out[r] = sum over c of m[4c + r] * in[c], with the
// missing components z = 0 and w = 1. `bound` is the sum of the terms' magnitudes, the scale of
// the float rounding the procedures may differ by (their order of additions is free).
struct Reference {
    double value[4];
    double bound[4];
};

Reference FullProduct(const __GLMatrix& m, const GLfloat* in, int n) {
    const double v[4] = {in[0], in[1], n >= 3 ? in[2] : 0.0, n == 4 ? in[3] : 1.0};
    Reference ref{};
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            const double term = double(m.m[4 * c + r]) * v[c];
            ref.value[r] += term;
            ref.bound[r] += std::fabs(term);
        }
    }
    return ref;
}

void ExpectProduct(const __GLMatrix& m, const GLfloat* in, int n, const GLfloat* out,
                   const char* what) {
    const Reference ref = FullProduct(m, in, n);
    for (int r = 0; r < 4; ++r) {
        // A few float roundings of the largest term.
        const double tolerance = 4.0 * std::numeric_limits<GLfloat>::epsilon() * ref.bound[r];
        EXPECT_NEAR(out[r], ref.value[r], tolerance)
            << what << " with " << n << " components, row " << r;
    }
}

// ---- point transforms and classification --------------------------------------------------------
struct ClassCase {
    const char* name;
    __GLMatrix matrix;
    GLint type;
};

std::vector<ClassCase> MatricesOfEachClass() {
    const GLfloat nz = -0.0f;
    return {
        // m[15] = 0.5 alone makes a matrix general.
        {"identity with m15 = 0.5", MatrixOf({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0.5f}),
         __GL_MATRIX_GENERAL},
        {"perspective",
         MatrixOf({1.5f, 0, 0, 0, 0, 2, 0, 0, 0.25f, -0.5f, -1.2f, -1, 0, 0, -2.2f, 0}),
         __GL_MATRIX_GENERAL},
        {"affine with -0.0 in the bottom row",
         MatrixOf(
             {0.8f, 0.36f, -0.48f, nz, -0.6f, 0.48f, -0.64f, nz, 0, 0.8f, 0.6f, nz, 3, -4, 5, 1}),
         __GL_MATRIX_AFFINE},
        {"affine 2D with -0.0 z terms",
         MatrixOf({0.6f, 0.8f, nz, 0, -0.8f, 0.6f, nz, 0, nz, nz, 2.5f, 0, 7, -1, 0.5f, 1}),
         __GL_MATRIX_AFFINE_2D},
        {"scale 2D with -0.0 shears",
         MatrixOf({2, nz, 0, 0, nz, -3, 0, 0, 0, 0, 0.5f, 0, 10, 20, -30, 1}),
         __GL_MATRIX_SCALE_2D},
        {"identity with -0.0 entries",
         MatrixOf({1, nz, nz, nz, nz, 1, nz, nz, nz, nz, 1, nz, nz, nz, nz, 1}),
         __GL_MATRIX_IDENTITY},
    };
}

TEST(PointTransform, EveryProcedureEqualsTheFullProductForAMatrixOfItsType) {
    const GLfloat inputs[][4] = {{1, 2, 3, 1},
                                 {-4.5f, 0.25f, 8, 2},
                                 {0, 0, 0, 0},
                                 {1e3f, -1e-3f, 0.5f, -1},
                                 {3, 5, 7, 1.5f}};
    for (ClassCase c : MatricesOfEachClass()) {
        __glClassifyMatrix(nullptr, &c.matrix);
        ASSERT_EQ(c.matrix.matrixType, c.type) << c.name;
        const __GLPointTransformProc procs[3] = {c.matrix.xform2, c.matrix.xform3, c.matrix.xform4};
        for (int n = 2; n <= 4; ++n) {
            ASSERT_EQ(procs[n - 2], __glXformProc(c.type, n)) << c.name;
            for (const GLfloat* in : inputs) {
                GLfloat out[4];
                procs[n - 2](out, in, &c.matrix);
                ExpectProduct(c.matrix, in, n, out, c.name);
                // The general procedure is the reference's own formula in float.
                GLfloat general[4];
                __glXformProc(__GL_MATRIX_GENERAL, n)(general, in, &c.matrix);
                ExpectProduct(c.matrix, in, n, general, "general");
            }
        }
    }
}

TEST(PointTransform, OutputMayBeTheInput) {
    for (ClassCase c : MatricesOfEachClass()) {
        __glClassifyMatrix(nullptr, &c.matrix);
        GLfloat v[4] = {1.5f, -2, 3, 0.5f};
        GLfloat expected[4];
        c.matrix.xform4(expected, v, &c.matrix);
        c.matrix.xform4(v, v, &c.matrix);
        EXPECT_EQ(std::vector<GLfloat>(v, v + 4), std::vector<GLfloat>(expected, expected + 4))
            << c.name;
    }
}

TEST(PointTransform, ClassificationStopsAtTheFirstFailedCondition) {
    struct Case {
        int index;
        GLfloat value;
        GLint type;
    };
    // One entry of the identity changed: the type is the level whose condition it breaks.
    const Case cases[] = {
        {15, 0.5f, __GL_MATRIX_GENERAL},  {3, 1e-30f, __GL_MATRIX_GENERAL},
        {11, kNaN, __GL_MATRIX_GENERAL},  {15, 1.0000001f, __GL_MATRIX_GENERAL},
        {8, 0.1f, __GL_MATRIX_AFFINE},    {6, -2, __GL_MATRIX_AFFINE},
        {1, 0.5f, __GL_MATRIX_AFFINE_2D}, {4, 1e-30f, __GL_MATRIX_AFFINE_2D},
        {12, 1, __GL_MATRIX_SCALE_2D},    {0, 1.0000001f, __GL_MATRIX_SCALE_2D},
        {10, 0, __GL_MATRIX_SCALE_2D},    {14, -0.0f, __GL_MATRIX_IDENTITY},
        {7, -0.0f, __GL_MATRIX_IDENTITY},
    };
    for (const Case& c : cases) {
        __GLMatrix m = Identity();
        m.m[c.index] = c.value;
        EXPECT_EQ(__glComputeMatrixType(&m), c.type) << "m[" << c.index << "] = " << c.value;
    }
}

TEST(MatrixArithmetic, ProductIsBTimesAAndMayOverwriteB) {
    const __GLMatrix a = MatricesOfEachClass()[2].matrix;
    __GLMatrix b = MatricesOfEachClass()[1].matrix;
    __GLMatrix result;
    __glMultiplyMatrix(&a, &b, &result);
    // Column-vector terms: (B A) v = B (A v) for a column vector v.
    const GLfloat v[4] = {0.5f, -1, 2, 1};
    GLfloat av[4];
    __glXformProc(__GL_MATRIX_GENERAL, 4)(av, v, &a);
    GLfloat bav[4];
    __glXformProc(__GL_MATRIX_GENERAL, 4)(bav, av, &b);
    GLfloat rv[4];
    __glXformProc(__GL_MATRIX_GENERAL, 4)(rv, v, &result);
    for (int r = 0; r < 4; ++r) {
        EXPECT_NEAR(rv[r], bav[r], 1e-5) << r;
    }
    __glMultiplyMatrix(&a, &b, &b);
    EXPECT_EQ(0, std::memcmp(b.m, result.m, sizeof(b.m)));
}

// dst is the transpose of src's inverse exactly when src^T x dst is the identity.
void ExpectInverseTranspose(const __GLMatrix& src, const __GLMatrix& dst, const char* what) {
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            double sum = 0;
            for (int k = 0; k < 4; ++k) {
                sum += double(src.m[4 * r + k]) * dst.m[4 * c + k]; // (src^T)(r, k) x dst(k, c)
            }
            EXPECT_NEAR(sum, r == c ? 1.0 : 0.0, 1e-5) << what << " (" << r << ", " << c << ")";
        }
    }
}

TEST(MatrixArithmetic, InverseTransposeOfAffineAndGeneralMatrices) {
    for (ClassCase c : MatricesOfEachClass()) {
        if (c.matrix.m[15] == 0.5f) {
            continue; // also general, covered by the perspective matrix
        }
        __glClassifyMatrix(nullptr, &c.matrix);
        __GLMatrix inverse{};
        __glInvertMatrix(&c.matrix, &inverse);
        EXPECT_EQ(inverse.matrixType, c.matrix.matrixType) << c.name;
        ExpectInverseTranspose(c.matrix, inverse, c.name);
    }
}

TEST(MatrixArithmetic, SingularMatrixLeavesThePreviousInverse) {
    __GLMatrix previous = Identity();
    previous.m[12] = 42.0f;
    previous.matrixType = __GL_MATRIX_SCALE_2D;
    for (GLint type : {__GL_MATRIX_AFFINE, __GL_MATRIX_GENERAL}) {
        __GLMatrix singular = Identity();
        singular.m[5] = 0.0f; // a zero row: determinant exactly 0
        singular.matrixType = type;
        __GLMatrix dst = previous;
        __glInvertMatrix(&singular, &dst);
        EXPECT_EQ(0, std::memcmp(dst.m, previous.m, sizeof(dst.m))) << type;
        EXPECT_EQ(dst.matrixType, type) << "the type is copied all the same";
    }
}

TEST(MatrixArithmetic, Normalize) {
    GLfloat out[3] = {9, 9, 9};
    const GLfloat zero[3] = {0, 0, 0};
    EXPECT_EQ(__glNormalize(zero, out), 0.0f);
    EXPECT_EQ(std::vector<GLfloat>(out, out + 3), (std::vector<GLfloat>{0, 0, 0}));
    const GLfloat nan[3] = {kNaN, 1, 0};
    EXPECT_EQ(__glNormalize(nan, out), 0.0f);
    EXPECT_EQ(out[1], 0.0f);

    const GLfloat unit[3] = {1, 0, 0};
    EXPECT_EQ(__glNormalize(unit, out), 1.0f);
    EXPECT_EQ(std::vector<GLfloat>(out, out + 3), (std::vector<GLfloat>{1, 0, 0}));

    // Two Newton steps from the bit estimate: close to unit length, not exact.
    const GLfloat v[3] = {3, 4, 12};
    const GLfloat factor = __glNormalize(v, out);
    EXPECT_NEAR(factor, 1.0 / 13.0, 1e-5 / 13.0);
    EXPECT_NEAR(out[0], 3.0 / 13, 1e-5);
    EXPECT_NEAR(out[1], 4.0 / 13, 1e-5);
    EXPECT_NEAR(out[2], 12.0 / 13, 1e-5);
    GLfloat inPlace[3] = {0, -1e-3f, 0};
    __glNormalize(inPlace, inPlace);
    EXPECT_NEAR(inPlace[1], -1.0, 1e-5);
}

// ---- matrix commands and stacks -----------------------------------------------------------------
std::vector<GLfloat> Get16(GLenum name) {
    GLfloat m[16];
    __glImmGetFloatv(name, m);
    return std::vector<GLfloat>(m, m + 16);
}

std::vector<GLfloat> Floats(const __GLMatrix& m) {
    return std::vector<GLfloat>(m.m, m.m + 16);
}

GLint GetInt(GLenum name) {
    GLint v[4] = {};
    __glImmGetIntegerv(name, v);
    return v[0];
}

// P x MV as the combined matrix must hold it.
__GLMatrix Product(const __GLMatrix& projection, const __GLMatrix& modelview) {
    __GLMatrix r;
    __glMultiplyMatrix(&modelview, &projection, &r);
    return r;
}

TEST_F(GlStateFixture, DefaultsAreClassifiedIdentities) {
    CreateContext();
    EXPECT_EQ(GetInt(GL_MATRIX_MODE), GLint(GL_MODELVIEW));
    const __GLTransform* mv = gc->modelviewTop;
    EXPECT_EQ(mv, &gc->modelviewStack[0]);
    for (const __GLMatrix* m : std::initializer_list<const __GLMatrix*>{
             &mv->matrix, &mv->inverseTranspose, &mv->combined, &gc->projectionTop->matrix,
             &gc->textureTop->matrix}) {
        EXPECT_EQ(Floats(*m), Floats(Identity()));
        EXPECT_EQ(m->matrixType, __GL_MATRIX_IDENTITY);
        EXPECT_EQ(m->xform3, __glXform3Identity);
    }
    EXPECT_EQ(mv->inverseState, __GL_INVERSE_VALID);
    const GLfloat planes[6][4] = {{1, 0, 0, 1},  {-1, 0, 0, 1}, {0, 1, 0, 1},
                                  {0, -1, 0, 1}, {0, 0, 1, 1},  {0, 0, -1, 1}};
    EXPECT_EQ(0, std::memcmp(gc->frustumClipPlanes, planes, sizeof(planes)));
    for (const __GLGenericVertex& v : gc->clipScratchVertices) {
        EXPECT_EQ(v.color, v.frontColor);
        EXPECT_EQ(v.complete, __glCompleteVertexWindow);
    }
    EXPECT_EQ(std::vector<GLfloat>(gc->current.normal, gc->current.normal + 3),
              (std::vector<GLfloat>{0, 0, 1}));
}

TEST_F(GlStateFixture, MatrixCommandsBuildTheCurrentMatrixAndItsDependants) {
    CreateContext();
    __glImmTranslatef(1, 2, 3);
    __glImmScalef(2, 2, 2);
    // current := current x M: the translation applies after the scale.
    const GLfloat expected[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 1, 2, 3, 1};
    EXPECT_EQ(Get16(GL_MODELVIEW_MATRIX), std::vector<GLfloat>(expected, expected + 16));
    const __GLTransform* mv = gc->modelviewTop;
    EXPECT_EQ(mv->matrix.matrixType, __GL_MATRIX_SCALE_2D);
    EXPECT_EQ(mv->inverseState, __GL_INVERSE_STALE);

    __glImmMatrixMode(GL_PROJECTION);
    __glImmFrustum(-1, 1, -1, 1, 1, 10);
    EXPECT_EQ(gc->projectionTop->matrix.matrixType, __GL_MATRIX_GENERAL);
    EXPECT_EQ(Floats(mv->combined), Floats(Product(gc->projectionTop->matrix, mv->matrix)));
    EXPECT_EQ(mv->combined.matrixType, __GL_MATRIX_GENERAL);
    EXPECT_EQ(mv->projectionSerial, gc->projectionTop->projectionSerial);

    __glImmMatrixMode(GL_MODELVIEW);
    __glImmLoadIdentity();
    EXPECT_EQ(mv->inverseState, __GL_INVERSE_IDENTITY);
    EXPECT_EQ(Floats(mv->combined), Floats(gc->projectionTop->matrix));

    // The double forms convert to float.
    const GLdouble d[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.1, 0, 0, 1};
    __glImmLoadMatrixd(d);
    EXPECT_EQ(Get16(GL_MODELVIEW_MATRIX)[12], 0.1f);
    __glImmMultMatrixd(d);
    EXPECT_EQ(Get16(GL_MODELVIEW_MATRIX)[12], 0.1f + 0.1f);
    EXPECT_EQ(TakeError(), GL_NO_ERROR);

    __glImmMatrixMode(GL_TEXTURE + 1);
    EXPECT_EQ(TakeError(), GL_INVALID_ENUM);
    EXPECT_EQ(GetInt(GL_MATRIX_MODE), GLint(GL_MODELVIEW));
}

TEST_F(GlStateFixture, StacksOverflowAndUnderflowAtTheirDepths) {
    CreateContext();
    struct Case {
        GLenum mode;
        GLenum depthName;
        int depth;
    };
    const Case cases[] = {{GL_MODELVIEW, GL_MODELVIEW_STACK_DEPTH, 32},
                          {GL_PROJECTION, GL_PROJECTION_STACK_DEPTH, 10},
                          {GL_TEXTURE, GL_TEXTURE_STACK_DEPTH, 10}};
    for (const Case& c : cases) {
        __glImmMatrixMode(c.mode);
        __glImmPopMatrix();
        EXPECT_EQ(TakeError(), GL_STACK_UNDERFLOW) << c.mode;
        for (int i = 1; i < c.depth; ++i) {
            __glImmTranslatef(GLfloat(i), 0, 0);
            __glImmPushMatrix();
        }
        EXPECT_EQ(TakeError(), GL_NO_ERROR);
        EXPECT_EQ(GetInt(c.depthName), c.depth);
        const std::vector<GLfloat> before =
            Floats(c.mode == GL_MODELVIEW ? gc->modelviewTop->matrix
                                          : (c.mode == GL_PROJECTION ? gc->projectionTop->matrix
                                                                     : gc->textureTop->matrix));
        __glImmPushMatrix();
        EXPECT_EQ(TakeError(), GL_STACK_OVERFLOW) << c.mode;
        EXPECT_EQ(GetInt(c.depthName), c.depth);
        // The pushed entry is a copy of the one below: popping once gives the same matrix.
        __glImmPopMatrix();
        EXPECT_EQ(GetInt(c.depthName), c.depth - 1);
        const __GLMatrix& now =
            c.mode == GL_MODELVIEW
                ? gc->modelviewTop->matrix
                : (c.mode == GL_PROJECTION ? gc->projectionTop->matrix : gc->textureTop->matrix);
        EXPECT_EQ(Floats(now), before);
    }
    EnterBeginEnd();
    __glImmPushMatrix();
    LeaveBeginEnd();
    EXPECT_EQ(TakeError(), GL_INVALID_OPERATION);
    EXPECT_EQ(GetInt(GL_TEXTURE_STACK_DEPTH), 9);
}

TEST_F(GlStateFixture, CombinedMatrixFollowsTheProjectionThroughPops) {
    CreateContext();
    __glImmMatrixMode(GL_PROJECTION);
    __glImmOrtho(-2, 2, -1, 1, 1, 5);
    const __GLMatrix oldProjection = gc->projectionTop->matrix;
    __glImmMatrixMode(GL_MODELVIEW);
    __glImmRotatef(30, 0, 0, 1);
    __glImmPushMatrix();
    const __GLMatrix modelview = gc->modelviewTop->matrix;

    // The projection changes while the modelview stack holds an entry below the top.
    __glImmMatrixMode(GL_PROJECTION);
    __glImmPushMatrix();
    __glImmLoadIdentity();
    EXPECT_EQ(Floats(gc->modelviewTop->combined), Floats(modelview));
    __glImmPopMatrix();
    EXPECT_EQ(Floats(gc->modelviewTop->combined), Floats(Product(oldProjection, modelview)));

    // The entry below the top was combined with the old projection; after a new one the pop
    // rebuilds it.
    __glImmFrustum(-1, 1, -1, 1, 2, 3);
    __glImmMatrixMode(GL_MODELVIEW);
    __glImmPopMatrix();
    EXPECT_EQ(Floats(gc->modelviewTop->combined),
              Floats(Product(gc->projectionTop->matrix, gc->modelviewTop->matrix)));
    EXPECT_EQ(gc->modelviewTop->projectionSerial, gc->projectionTop->projectionSerial);
    EXPECT_EQ(gc->modelviewTop->combined.matrixType, __GL_MATRIX_GENERAL);
}

TEST_F(GlStateFixture, ProjectionSerialsAreRenumberedWhenTheyRunOut) {
    CreateContext();
    __glImmMatrixMode(GL_PROJECTION);
    __glImmPushMatrix();
    __glImmPushMatrix();
    gc->nextProjectionSerial = 0xFFFFFFFF;
    __glImmScalef(2, 3, 4);
    // Every modelview entry built with no projection, the projection entries 1..10 by position.
    for (int i = 0; i < __GL_MAX_PROJECTION_STACK_DEPTH; ++i) {
        EXPECT_EQ(gc->projectionStack[i].projectionSerial, GLuint(i + 1));
    }
    EXPECT_EQ(gc->nextProjectionSerial, 11u);
    EXPECT_EQ(gc->modelviewTop->projectionSerial, 3u);
    EXPECT_EQ(Floats(gc->modelviewTop->combined), Floats(gc->projectionTop->matrix));
    __glImmLoadIdentity();
    EXPECT_EQ(gc->projectionTop->projectionSerial, 12u);
}

TEST_F(GlStateFixture, RotationKeepsExactZerosOnlyForItsSpecialAngles) {
    CreateContext();
    auto rotate = [this](GLfloat angle, GLfloat x, GLfloat y, GLfloat z) {
        __glImmLoadIdentity();
        __glImmRotatef(angle, x, y, z);
        return gc->modelviewTop->matrix;
    };
    // 180 degrees: the sine is exactly 0, so no sine term leaves residue.
    __GLMatrix m = rotate(180, 0, 0, 1);
    EXPECT_TRUE(IsZero(m.m[1]) && IsZero(m.m[4])) << m.m[1] << " " << m.m[4];
    EXPECT_NEAR(m.m[0], -1.0, 1e-6);
    // 90 degrees: the cosine is exactly 0.
    m = rotate(90, 1, 0, 0);
    EXPECT_TRUE(IsZero(m.m[5]) && IsZero(m.m[10]));
    EXPECT_EQ(m.m[6], 1.0f);
    EXPECT_EQ(m.m[9], -1.0f);
    // -90 degrees takes the computed cosine, which is not exactly 0.
    m = rotate(-90, 1, 0, 0);
    EXPECT_FALSE(IsZero(m.m[5]));
    EXPECT_NEAR(m.m[5], 0.0, 1e-6);
    // The axis is normalised; a zero axis leaves c on the diagonal and no rotation terms.
    m = rotate(60, 0, 0, 5);
    EXPECT_NEAR(m.m[1], std::sin(60 * 0.017453292), 1e-5);
    m = rotate(60, 0, 0, 0);
    const GLfloat c = std::cos(60 * 0.017453292f);
    EXPECT_EQ(m.m[0], c);
    EXPECT_EQ(m.m[5], c);
    EXPECT_EQ(m.m[10], c);
    for (int i : {1, 2, 4, 6, 8, 9}) {
        EXPECT_TRUE(IsZero(m.m[i])) << i;
    }
    __glImmRotated(90.0, 1.0, 0.0, 0.0);
    EXPECT_EQ(TakeError(), GL_NO_ERROR);
}

TEST_F(GlStateFixture, FrustumAndOrthoCheckTheirArguments) {
    CreateContext();
    __glImmMatrixMode(GL_PROJECTION);
    struct Case {
        GLdouble l, r, b, t, n, f;
    };
    // Frustum: near and far above 0; no empty extent (also one lost in float).
    const Case badFrustums[] = {{-1, 1, -1, 1, 0, 10}, {-1, 1, -1, 1, 1, -10},
                                {1, 1, -1, 1, 1, 10},  {-1, 1, 2, 2, 1, 10},
                                {-1, 1, -1, 1, 5, 5},  {0, 1e-300, -1, 1, 1, 10}};
    for (const Case& c : badFrustums) {
        __glImmFrustum(c.l, c.r, c.b, c.t, c.n, c.f);
        EXPECT_EQ(TakeError(), GL_INVALID_VALUE) << c.l << " " << c.n << " " << c.f;
    }
    // Ortho: only empty extents; a negative near is fine.
    __glImmOrtho(-1, 1, -1, 1, 3, 3);
    EXPECT_EQ(TakeError(), GL_INVALID_VALUE);
    EXPECT_EQ(Floats(gc->projectionTop->matrix), Floats(Identity()));
    __glImmOrtho(0, 4, 0, 2, -1, 3);
    EXPECT_EQ(TakeError(), GL_NO_ERROR);
    const GLfloat ortho[16] = {0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, -0.5f, 0, -1, -1, -0.5f, 1};
    EXPECT_EQ(Floats(gc->projectionTop->matrix), std::vector<GLfloat>(ortho, ortho + 16));

    __glImmLoadIdentity();
    __glImmFrustum(-1, 3, -2, 2, 1, 3);
    // (0,0) = 2n/(r-l), (1,1) = 2n/(t-b), (0,2) = (r+l)/(r-l), (2,2) = -(f+n)/(f-n),
    // (3,2) = -1, (2,3) = -2fn/(f-n).
    const GLfloat frustum[16] = {0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0.5f, 0, -2, -1, 0, 0, -3, 0};
    EXPECT_EQ(Floats(gc->projectionTop->matrix), std::vector<GLfloat>(frustum, frustum + 16));
}

// ---- viewport, depth range, scissor, clip box ---------------------------------------------------
TEST_F(GlStateFixture, ViewportIsClampedToTheWindowAndScaled) {
    ContextFormat format;
    format.hardwarePath = false;
    CreateContext(format); // a 640 x 480 window
    __glImmViewport(10, -20, 5000, 5000);
    const __GLViewport& vp = gc->swViewport;
    EXPECT_EQ(vp.x, 10.0f);
    EXPECT_EQ(vp.y, -20.0f);
    EXPECT_EQ(vp.width, 640.0f);
    EXPECT_EQ(vp.height, 480.0f);
    EXPECT_EQ(vp.xScale, 320.0f);
    EXPECT_EQ(vp.xOffset, 330.0f);
    EXPECT_EQ(vp.yScale, 240.0f);
    EXPECT_EQ(vp.yOffset, 220.0f);

    __glImmViewport(0, 0, -1, 5);
    EXPECT_EQ(TakeError(), GL_INVALID_VALUE);
    __glImmViewport(0, 0, 5, -1);
    EXPECT_EQ(TakeError(), GL_INVALID_VALUE);
    GLint v[4];
    __glImmGetIntegerv(GL_VIEWPORT, v);
    EXPECT_EQ(std::vector<GLint>(v, v + 4), (std::vector<GLint>{10, -20, 640, 480}));
}

TEST_F(GlStateFixture, DepthRangeIsClampedToTheUnitRange) {
    ContextFormat format;
    format.hardwarePath = false;
    CreateContext(format); // a 16-bit depth buffer: depthMax 0xFFFF
    struct Case {
        GLdouble n, f, storedNear, storedFar;
    };
    const Case cases[] = {
        {-1, 2, 0, 1}, {0.25, 0.75, 0.25, 0.75}, {1, 0, 1, 0}, {std::nan(""), -0.5, 1, 0}};
    for (const Case& c : cases) {
        __glImmDepthRange(c.n, c.f);
        const __GLViewport& vp = gc->swViewport;
        EXPECT_EQ(vp.zNear, c.storedNear);
        EXPECT_EQ(vp.zFar, c.storedFar);
        EXPECT_EQ(vp.zScale, GLfloat(65535.0 * 0.5 * (c.storedFar - c.storedNear)));
        EXPECT_EQ(vp.zOffset, GLfloat(65535.0 * 0.5 * (c.storedFar + c.storedNear)));
    }
    __glImmDepthRange(0.25, 0.5);
    GLdouble range[2];
    __glImmGetDoublev(GL_DEPTH_RANGE, range);
    EXPECT_EQ(range[0], 0.25);
    EXPECT_EQ(range[1], 0.5);
}

TEST_F(GlStateFixture, ClipBoxMeetsTheScissorBoxWithTheBuffers) {
    CreateContext();
    gc->bufferWidth = 200;
    gc->bufferHeight = 100;
    gc->windowOriginX = 30;
    gc->windowOriginY = 40;
    struct Case {
        GLint x, y, w, h;
        GLint box[4]; // before the window origin is added
    };
    const Case cases[] = {
        {10, 20, 50, 30, {10, 20, 60, 50}},            // inside
        {-10, -5, 50, 30, {0, 0, 40, 25}},             // clamped up to 0
        {150, 80, 100, 100, {150, 80, 200, 100}},      // clamped down to the buffers
        {200, 10, 10, 10, {0, 0, 0, 0}},               // right of the buffers: empty
        {10, 100, 10, 10, {0, 0, 0, 0}},               // above them
        {-50, 10, 20, 10, {0, 0, 0, 0}},               // left of them
        {10, 10, 0, 10, {0, 0, 0, 0}},                 // no width
        {100, 10, 0x7FFFFFF0, 10, {100, 10, 200, 20}}, // an end beyond the integer range
    };
    __glImmEnable(GL_SCISSOR_TEST);
    for (const Case& c : cases) {
        __glImmScissor(c.x, c.y, c.w, c.h);
        const GLint expected[4] = {c.box[0] + 30, c.box[1] + 40, c.box[2] + 30, c.box[3] + 40};
        EXPECT_EQ(std::vector<GLint>(gc->clipBox, gc->clipBox + 4),
                  std::vector<GLint>(expected, expected + 4))
            << c.x << ", " << c.y << ", " << c.w << ", " << c.h;
    }
    __glImmDisable(GL_SCISSOR_TEST);
    EXPECT_EQ(std::vector<GLint>(gc->clipBox, gc->clipBox + 4),
              (std::vector<GLint>{30, 40, 230, 140}));
    __glImmScissor(0, 0, -1, 5);
    EXPECT_EQ(TakeError(), GL_INVALID_VALUE);
    GLint box[4];
    __glImmGetIntegerv(GL_SCISSOR_BOX, box);
    EXPECT_EQ(std::vector<GLint>(box, box + 4), (std::vector<GLint>{100, 10, 0x7FFFFFF0, 10}));
}

TEST_F(GlStateFixture, ScissorQueuesItsHookAndValidates) {
    CreateContext();
    InstallRecordingStateHooks();
    gc->vertexNeeds = 0;
    __glImmScissor(1, 2, 3, 4);
    EXPECT_EQ(QueuedHookSlots(), std::vector<int>{18});
    EXPECT_EQ(gc->vertexNeeds, __GL_NEED_WINDOW) << "validated";
}

// ---- clip planes --------------------------------------------------------------------------------
TEST_F(GlStateFixture, ClipPlanesAreStoredInEyeSpace) {
    CreateContext();
    // Eye = object moved by (0, 0, -5) and turned 90 degrees about z.
    __glImmTranslatef(0, 0, -5);
    __glImmRotatef(90, 0, 0, 1);
    // Object space z >= 1: in eye space z_eye + 5 >= 1.
    const GLdouble zPlane[4] = {0, 0, 1, -1};
    __glImmClipPlane(GL_CLIP_PLANE2, zPlane);
    // Object space x >= 0: in eye space y_eye >= 0 (object x runs along eye y).
    const GLdouble xPlane[4] = {1, 0, 0, 0};
    __glImmClipPlane(GL_CLIP_PLANE5, xPlane);
    EXPECT_EQ(gc->modelviewTop->inverseState, __GL_INVERSE_VALID);

    GLdouble eq[4];
    __glImmGetClipPlane(GL_CLIP_PLANE2, eq);
    EXPECT_NEAR(eq[0], 0, 1e-6);
    EXPECT_NEAR(eq[1], 0, 1e-6);
    EXPECT_NEAR(eq[2], 1, 1e-6);
    EXPECT_NEAR(eq[3], 4, 1e-6);
    __glImmGetClipPlane(GL_CLIP_PLANE5, eq);
    EXPECT_NEAR(eq[0], 0, 1e-6);
    EXPECT_NEAR(eq[1], 1, 1e-6);
    EXPECT_NEAR(eq[2], 0, 1e-6);
    EXPECT_NEAR(eq[3], 0, 1e-6);
    EXPECT_EQ(TakeError(), GL_NO_ERROR);

    const GLdouble sentinel = -77.0;
    GLdouble untouched[4] = {sentinel, sentinel, sentinel, sentinel};
    __glImmClipPlane(GL_CLIP_PLANE0 + 6, zPlane);
    EXPECT_EQ(TakeError(), GL_INVALID_ENUM);
    __glImmGetClipPlane(GL_CLIP_PLANE0 + 6, untouched);
    EXPECT_EQ(TakeError(), GL_INVALID_ENUM);
    EXPECT_EQ(untouched[0], sentinel);
    EnterBeginEnd();
    __glImmGetClipPlane(GL_CLIP_PLANE0, untouched);
    __glImmClipPlane(GL_CLIP_PLANE0, zPlane);
    LeaveBeginEnd();
    EXPECT_EQ(TakeError(), GL_INVALID_OPERATION);
    EXPECT_EQ(untouched[0], sentinel);
    EXPECT_EQ(gc->eyeClipPlanes[0][2], 0.0f);
}

// ---- the hardware viewport and scissor, told of changes on the software path --------------------
int gHwViewportCalls;
int gHwScissorCalls;

// Builds the hardware viewport from the software one as the hardware layer's procedure does: y
// turned over by the window height, depth over a hardware depth scale of 1.
void HwViewportChanged(__GLContext* gc) {
    ++gHwViewportCalls;
    const __GLViewport& sw = gc->swViewport;
    __GLViewport& hw = gc->hwViewport;
    hw = sw;
    hw.y = GLfloat(gc->windowHeight) - sw.y - sw.height;
    hw.yScale = -sw.yScale;
    hw.yOffset = sw.yScale + hw.y;
    hw.zScale = GLfloat((sw.zFar - sw.zNear) * 0.5);
    hw.zOffset = GLfloat((sw.zFar + sw.zNear) * 0.5);
}

void HwScissorChanged(__GLContext*) {
    ++gHwScissorCalls;
}

TEST_F(GlStateFixture, HardwareViewportAndScissorFollowChangesMadeOnTheSoftwarePath) {
    ContextFormat format;
    format.hardwarePath = false; // the generic device procedures are active
    CreateContext(format);
    gc->hwDeviceProcs.ViewportChanged = HwViewportChanged;
    gc->hwDeviceProcs.ScissorChanged = HwScissorChanged;
    gHwViewportCalls = gHwScissorCalls = 0;

    __glImmViewport(10, 20, 100, 50);
    EXPECT_EQ(gHwViewportCalls, 1);
    EXPECT_EQ(gc->hwViewport.x, 10.0f);
    EXPECT_EQ(gc->hwViewport.y, 480.0f - 20.0f - 50.0f);
    EXPECT_EQ(gc->hwViewport.width, 100.0f);
    __glImmDepthRange(0.5, 1.0);
    EXPECT_EQ(gHwViewportCalls, 2);
    EXPECT_EQ(gc->hwViewport.zNear, 0.5);
    const int scissorCallsBefore = gHwScissorCalls;
    __glImmScissor(1, 2, 3, 4);
    __glImmEnable(GL_SCISSOR_TEST);
    __glImmMatrixMode(GL_PROJECTION);
    __glImmOrtho(-1, 1, -1, 1, -1, 1);
    EXPECT_EQ(gHwScissorCalls, scissorCallsBefore + 3);

    // Once the hardware set is active, each procedure runs once.
    gc->deviceProcs = &gc->hwDeviceProcs;
    __glImmViewport(0, 0, 20, 20);
    EXPECT_EQ(gHwViewportCalls, 3);
}

TEST_F(GlStateFixture, ViewportChangesTheScissorEmulationPlanes) {
    ContextFormat format;
    format.hardwarePath = false;
    CreateContext(format); // kHardwareOptions includes the scissor-clip option
    __glImmScissor(0, 0, 320, 240);
    __glImmViewport(0, 0, 320, 240);
    __glImmEnable(GL_SCISSOR_TEST);
    EXPECT_EQ(gc->enables.clipPlaneMask & __GL_SCISSOR_CLIP_PLANES, 0u)
        << "the box covers the viewport";
    EXPECT_EQ(gc->vertexNeeds & __GL_NEED_EYE, 0u);

    // The window grows: the viewport does, the scissor box does not.
    __glImmViewport(0, 0, 640, 480);
    EXPECT_EQ(gc->enables.clipPlaneMask & __GL_SCISSOR_CLIP_PLANES, __GL_SCISSOR_CLIP_PLANES);
    EXPECT_NE(gc->vertexNeeds & __GL_NEED_EYE, 0u) << "validated with the planes";
    EXPECT_EQ(gc->complete2Proc, __glCompleteVertex2);

    __glImmViewport(0, 0, 100, 100);
    EXPECT_EQ(gc->enables.clipPlaneMask & __GL_SCISSOR_CLIP_PLANES, 0u);
    EXPECT_EQ(gc->vertexNeeds, __GL_NEED_WINDOW);
}

} // namespace
