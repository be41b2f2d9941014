// The 4x4 matrix record and its arithmetic: classification into the five matrix types, the
// point-transform procedures of each type and input size, the product, the inverse transpose and
// vector normalisation. Every vertex of both paths is transformed through a procedure installed
// here, so the classification exists to pick the cheapest exact transform for a matrix: each
// procedure computes the full product's sum for its type without testing anything per vertex.
#include <bit>
#include <cstring>

#include <xmmintrin.h>

#include "glstate/glstate.h"

namespace {

// Zero means +0.0 or -0.0 (the bits without the sign are 0); one means exactly the bits of 1.0.
inline bool IsZero(GLfloat v) {
    return (std::bit_cast<GLuint>(v) & 0x7FFFFFFFu) == 0;
}
inline bool IsOne(GLfloat v) {
    return std::bit_cast<GLuint>(v) == 0x3F800000u;
}

// ---- the point-transform family -----------------------------------------------------------------
// out[r] = sum over c of m[4c + r] * in[c], with z = 0 and w = 1 for an input of 2 or 3
// components. The general and affine procedures sum whole columns in packed form (the affine one
// then sets w' to w, as its bottom row is (0, 0, 0, 1)); the 2D ones leave out the products their
// zeros make vanish. A translation term is multiplied by w even when w is 1.0: the product is
// then exact, and the multiply costs less than a test that would skip it.
template <GLint Type, int N> void Xform(GLfloat* out, const GLfloat* in, const __GLMatrix* matrix) {
    const GLfloat* m = matrix->m;
    // The input is read whole before anything is written, so `out` may be `in`.
    const GLfloat x = in[0];
    const GLfloat y = in[1];
    const GLfloat z = N >= 3 ? in[2] : 0.0f;
    const GLfloat w = N == 4 ? in[3] : 1.0f;
    if constexpr (Type == __GL_MATRIX_IDENTITY) {
        out[0] = x;
        out[1] = y;
        out[2] = z;
        out[3] = w;
    } else if constexpr (Type == __GL_MATRIX_GENERAL || Type == __GL_MATRIX_AFFINE) {
        // A column is four consecutive floats: four packed products and three packed sums.
        __m128 sum = _mm_mul_ps(_mm_loadu_ps(m), _mm_set1_ps(x));
        sum = _mm_add_ps(sum, _mm_mul_ps(_mm_loadu_ps(m + 4), _mm_set1_ps(y)));
        if constexpr (N >= 3) {
            sum = _mm_add_ps(sum, _mm_mul_ps(_mm_loadu_ps(m + 8), _mm_set1_ps(z)));
        }
        __m128 translation = _mm_loadu_ps(m + 12);
        if constexpr (N == 4) {
            translation = _mm_mul_ps(translation, _mm_set1_ps(w));
        }
        _mm_storeu_ps(out, _mm_add_ps(sum, translation));
        if constexpr (Type == __GL_MATRIX_AFFINE) {
            out[3] = w;
        }
    } else { // affine 2D and scale 2D
        const GLfloat tx = N == 4 ? m[12] * w : m[12];
        const GLfloat ty = N == 4 ? m[13] * w : m[13];
        if constexpr (Type == __GL_MATRIX_AFFINE_2D) {
            out[0] = m[0] * x + m[4] * y + tx;
            out[1] = m[1] * x + m[5] * y + ty;
        } else {
            out[0] = m[0] * x + tx;
            out[1] = m[5] * y + ty;
        }
        if constexpr (N >= 3) {
            out[2] = m[10] * z + (N == 4 ? m[14] * w : m[14]);
        } else {
            out[2] = m[14];
        }
        out[3] = w;
    }
}

constexpr __GLPointTransformProc kXformProcs[5][3] = {
    {__glXform2General, __glXform3General, __glXform4General},
    {__glXform2Affine, __glXform3Affine, __glXform4Affine},
    {__glXform2Affine2D, __glXform3Affine2D, __glXform4Affine2D},
    {__glXform2Scale2D, __glXform3Scale2D, __glXform4Scale2D},
    {__glXform2Identity, __glXform3Identity, __glXform4Identity},
};

// The cofactor of element (r, c) of a 4x4 matrix stored column by column (element (r, c) at
// 4c + r): (-1)^(r + c) times the determinant of the 3x3 minor without row r and column c.
double Cofactor4(const GLfloat* m, int r, int c) {
    int rows[3];
    int cols[3];
    for (int i = 0, j = 0; i < 4; ++i) {
        if (i != r) {
            rows[j++] = i;
        }
    }
    for (int i = 0, j = 0; i < 4; ++i) {
        if (i != c) {
            cols[j++] = i;
        }
    }
    auto at = [m, &rows, &cols](int i, int j) {
        return static_cast<double>(m[4 * cols[j] + rows[i]]);
    };
    const double minor = at(0, 0) * (at(1, 1) * at(2, 2) - at(1, 2) * at(2, 1)) -
                         at(0, 1) * (at(1, 0) * at(2, 2) - at(1, 2) * at(2, 0)) +
                         at(0, 2) * (at(1, 0) * at(2, 1) - at(1, 1) * at(2, 0));
    return ((r + c) & 1) != 0 ? -minor : minor;
}

} // namespace

#define KVX_GL_XFORM_DEFINE(N, Class, Type)                                                        \
    void __glXform##N##Class(GLfloat* out, const GLfloat* in, const __GLMatrix* m) {               \
        Xform<Type, N>(out, in, m);                                                                \
    }
KVX_GL_XFORM_LIST(KVX_GL_XFORM_DEFINE)
#undef KVX_GL_XFORM_DEFINE

__GLPointTransformProc __glXformProc(GLint matrixType, int components) {
    return kXformProcs[matrixType][components - 2];
}

// ---- matrices -----------------------------------------------------------------------------------
void __glCopyMatrix(const __GLMatrix* src, __GLMatrix* dst) {
    std::memcpy(dst->m, src->m, sizeof(dst->m));
}

void __glMakeIdentity(__GLMatrix* matrix) {
    std::memset(matrix->m, 0, sizeof(matrix->m));
    matrix->m[0] = matrix->m[5] = matrix->m[10] = matrix->m[15] = 1.0f;
}

void __glMultiplyMatrix(const __GLMatrix* a, const __GLMatrix* b, __GLMatrix* result) {
    // result[4i + j] = sum over k of a[4i + k] * b[4k + j]: B x A in column-vector terms. The
    // product is built aside, so `result` may be `b`.
    GLfloat product[16];
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            product[4 * i + j] = a->m[4 * i] * b->m[j] + a->m[4 * i + 1] * b->m[4 + j] +
                                 a->m[4 * i + 2] * b->m[8 + j] + a->m[4 * i + 3] * b->m[12 + j];
        }
    }
    std::memcpy(result->m, product, sizeof(product));
}

GLint __glComputeMatrixType(const __GLMatrix* matrix) {
    const GLfloat* m = matrix->m;
    if (!(IsZero(m[3]) && IsZero(m[7]) && IsZero(m[11]) && IsOne(m[15]))) {
        return __GL_MATRIX_GENERAL;
    }
    if (!(IsZero(m[2]) && IsZero(m[6]) && IsZero(m[8]) && IsZero(m[9]))) {
        return __GL_MATRIX_AFFINE;
    }
    if (!(IsZero(m[1]) && IsZero(m[4]))) {
        return __GL_MATRIX_AFFINE_2D;
    }
    if (!(IsZero(m[12]) && IsZero(m[13]) && IsZero(m[14]) && IsOne(m[0]) && IsOne(m[5]) &&
          IsOne(m[10]))) {
        return __GL_MATRIX_SCALE_2D;
    }
    return __GL_MATRIX_IDENTITY;
}

void __glClassifyMatrix(__GLContext*, __GLMatrix* matrix) {
    const GLint type = __glComputeMatrixType(matrix);
    matrix->matrixType = type;
    matrix->xform2 = kXformProcs[type][0];
    matrix->xform3 = kXformProcs[type][1];
    matrix->xform4 = kXformProcs[type][2];
}

void __glInvertMatrix(const __GLMatrix* src, __GLMatrix* dst) {
    const GLfloat* m = src->m;
    dst->matrixType = src->matrixType;
    if (src->matrixType != __GL_MATRIX_GENERAL) {
        // [A t; 0 1]: the inverse is [A^-1, -A^-1 t; 0 1], so its transpose holds A^-1
        // transposed (the cofactors of A over det A) in the 3x3 block and -(A^-1 t) in the
        // bottom row.
        const double a00 = m[0], a10 = m[1], a20 = m[2];
        const double a01 = m[4], a11 = m[5], a21 = m[6];
        const double a02 = m[8], a12 = m[9], a22 = m[10];
        const double c00 = a11 * a22 - a12 * a21;
        const double c01 = a12 * a20 - a10 * a22;
        const double c02 = a10 * a21 - a11 * a20;
        const double det = a00 * c00 + a01 * c01 + a02 * c02;
        if (det == 0.0) {
            return; // singular: the previous inverse stays
        }
        const double c10 = a02 * a21 - a01 * a22;
        const double c11 = a00 * a22 - a02 * a20;
        const double c12 = a01 * a20 - a00 * a21;
        const double c20 = a01 * a12 - a02 * a11;
        const double c21 = a02 * a10 - a00 * a12;
        const double c22 = a00 * a11 - a01 * a10;
        // Element (r, c) of the new block is cofactor (r, c) / det.
        const double block[3][3] = {{c00 / det, c01 / det, c02 / det},
                                    {c10 / det, c11 / det, c12 / det},
                                    {c20 / det, c21 / det, c22 / det}};
        const double t[3] = {m[12], m[13], m[14]};
        GLfloat* d = dst->m;
        for (int c = 0; c < 3; ++c) {
            for (int r = 0; r < 3; ++r) {
                d[4 * c + r] = static_cast<GLfloat>(block[r][c]);
            }
            // Minus the dot product of t with column c of the new block.
            d[4 * c + 3] = static_cast<GLfloat>(
                -(t[0] * block[0][c] + t[1] * block[1][c] + t[2] * block[2][c]));
        }
        d[12] = d[13] = d[14] = 0.0f;
        d[15] = 1.0f;
        return;
    }
    double cofactor[4][4];
    for (int r = 0; r < 4; ++r) {
        cofactor[r][0] = Cofactor4(m, r, 0);
    }
    // Expanded along column 0.
    const double det = m[0] * cofactor[0][0] + m[1] * cofactor[1][0] + m[2] * cofactor[2][0] +
                       m[3] * cofactor[3][0];
    if (det == 0.0) {
        return;
    }
    for (int r = 0; r < 4; ++r) {
        for (int c = 1; c < 4; ++c) {
            cofactor[r][c] = Cofactor4(m, r, c);
        }
    }
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            dst->m[4 * c + r] = static_cast<GLfloat>(cofactor[r][c] / det);
        }
    }
}

GLfloat __glNormalize(const GLfloat* src, GLfloat* dst) {
    const GLfloat s = src[0] * src[0] + src[1] * src[1] + src[2] * src[2];
    if (!(s > 0.0f)) { // zero, negative or NaN
        dst[0] = dst[1] = dst[2] = 0.0f;
        return 0.0f;
    }
    if (s == 1.0f) {
        dst[0] = src[0];
        dst[1] = src[1];
        dst[2] = src[2];
        return s;
    }
    // 1/sqrt(s): an estimate from the float's bits (halving the exponent), then two Newton steps
    // y <- y * (3 - s*y*y) / 2 folded into one expression.
    const GLfloat y0 = std::bit_cast<GLfloat>(0x5F375A00u - (std::bit_cast<GLuint>(s) >> 1));
    const GLfloat r = s * y0 * y0;
    const GLfloat u = 3.0f - r;
    const GLfloat factor = y0 * u * (12.0f - r * u * u) * 0.0625f;
    dst[0] = src[0] * factor;
    dst[1] = src[1] * factor;
    dst[2] = src[2] * factor;
    return factor;
}
