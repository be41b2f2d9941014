// The body of every hardware vertex procedure, written once: the immediate-mode members of the
// __glHwVertex family (hwvertex.cpp) and the display lists' vertex executors instantiate the same
// templates, so a replayed vertex is built exactly as a given one.
//
// A member turns one application vertex into the __GLVertex at vertexCount of the batch: clip
// coordinates and the view-volume clip code, the colour (current or lit), the texture coordinates
// (current, then generated or taken through the texture matrix), the fog value and the edge flag;
// then it counts the record and runs the batch-full step. Which of these it does is decided by its
// constexpr state, never per vertex; only the Clip members, used while a user or scissor plane is
// enabled, look at the state themselves.
//
// Fields written, by member (every member writes x, y, z, w, clipCode, edgeFlag):
//
//   state       r g b a        back r g b a      s t q        eyeX..eyeW        fog
//   (none)      current        -                 -            -                 -
//   Lit         lighting       two-sided         -            by lighting       -
//   Tex         current        -                 current,gen  by generation     -
//   Fog         current        -                 -            eyeZ              yes
//   LitTex      lighting       two-sided         current,gen  by either         -
//   LitFog      lighting       two-sided         -            eyeZ at least     yes
//   FogTex      current        -                 current,gen  eyeZ at least     yes
//   LitFogTex   lighting       two-sided         current,gen  eyeZ at least     yes
//   Clip        by state       by state          by state     all four          by state
//
// The eye coordinates and the eye normal are computed at most once per vertex: the members that
// call a lighting or texture-coordinate procedure fill the vertex scratch (objectPosition,
// objectNormal) and clear its two flags, and whichever consumer needs eye data first computes it
// and sets the flag for the others.
#pragma once

#include <cmath>
#include <xmmintrin.h>

#include "glstate/glstate.h"
#include "glstate/onelight.h"
#include "vertex/vertex.h"

// The bits of a state index (__glHwVertexStateIndex).
inline constexpr GLuint __GL_HW_STATE_LIT = 1;
inline constexpr GLuint __GL_HW_STATE_TEX = 2;
inline constexpr GLuint __GL_HW_STATE_FOG = 4;

// The view-volume clip code of clip coordinates; every test is strict, so a coordinate exactly on
// a boundary is inside. The bottom and near tests are written as "not above or on the boundary":
// the same for numbers, and a NaN position (the transform spreads a NaN to all four coordinates)
// gets those two bits, so it counts as outside and never reaches the chip unclipped.
inline GLuint __glHwFrustumClipCode(GLfloat x, GLfloat y, GLfloat z, GLfloat w) {
    const GLfloat nw = -w;
    return GLuint(x < nw) * __GL_CLIP_LEFT | GLuint(x > w) * __GL_CLIP_RIGHT |
           GLuint(!(y >= nw)) * __GL_CLIP_BOTTOM | GLuint(y > w) * __GL_CLIP_TOP |
           GLuint(!(z >= nw)) * __GL_CLIP_NEAR | GLuint(z > w) * __GL_CLIP_FAR;
}

// The fog value of a vertex at eye z, on the fogScale scale (250 on the hardware path: no fog;
// 0: the fog colour). d is |eye z| with a negative zero kept. e is the single-precision constant
// 2.7182817 carried in double precision through pow, as the chip's fog table was made.
inline GLfloat __glHwFogValue(const __GLContext* gc, GLfloat eyeZ) {
    constexpr double kE = double(2.7182817f);
    const GLfloat d = eyeZ < 0.0f ? -eyeZ : eyeZ;
    const __GLFogState& f = gc->fog;
    const GLfloat scale = gc->fogScale;
    switch (f.fogMode) {
    case GL_LINEAR: {
        if (f.fogEnd == f.fogStart) {
            return 0.0f;
        }
        const GLfloat factor = (f.fogEnd - d) / (f.fogEnd - f.fogStart);
        if (factor < 0.0f) {
            return 0.0f;
        }
        return factor > 1.0f ? scale : scale * factor;
    }
    case GL_EXP:
        return GLfloat(double(scale) * std::pow(kE, double(-(f.fogDensity * d))));
    case GL_EXP2: {
        const GLfloat x = f.fogDensity * d;
        return GLfloat(double(scale) * std::pow(kE, double(-(x * x))));
    }
    default:
        return 0.0f;
    }
}

// m (column order) times (x, y, z, w), for a vertex of kN coordinates: the 2f form takes z as 0
// and w as 1 and the 3f form w as 1 without multiplying by them (the same sums: adding a zero
// product or multiplying by 1 changes no finite result).
template <int kN>
inline GLfloat __glHwTransformRow(const GLfloat* m, int row, GLfloat x, GLfloat y, GLfloat z,
                                  GLfloat w) {
    GLfloat r = x * m[row] + y * m[4 + row];
    if constexpr (kN >= 3) {
        r += z * m[8 + row];
    }
    if constexpr (kN == 4) {
        r += w * m[12 + row];
    } else {
        r += m[12 + row];
    }
    return r;
}

// Where a vertex's normal and texture coordinates come from: the current ones for the immediate
// procedures, the op's own for a list executor whose op carries them. `normal` holds x, y, z (the
// fourth scratch component is always the current normal's); `texture` holds s, t, r, q.

// The position and the normal into the scratch, both flags cleared (the Clip members set eyeValid
// themselves: they always compute the eye coordinates).
template <int kN>
inline void __glHwFillScratch(__GLContext* gc, GLfloat x, GLfloat y, GLfloat z, GLfloat w,
                              const GLfloat* normal) {
    GLfloat* p = gc->objectPosition;
    p[0] = x;
    p[1] = y;
    p[2] = kN >= 3 ? z : 0.0f;
    p[3] = kN == 4 ? w : 1.0f;
    GLfloat* o = gc->objectNormal;
    o[0] = normal[0];
    o[1] = normal[1];
    o[2] = normal[2];
    o[3] = gc->current.normal[3];
    gc->normalTransformed = GL_FALSE;
    gc->eyeValid = GL_FALSE;
}

// The clip code bits of three lanes' tests (lane i at bit i) spread to every second bit: lanes
// x, y, z give bits 0, 2, 4 (LEFT, BOTTOM, NEAR); shifted left once, 1, 3, 5 (RIGHT, TOP, FAR).
inline constexpr GLubyte __glHwClipSpread[8] = {0x00, 0x01, 0x04, 0x05, 0x10, 0x11, 0x14, 0x15};

// Clip coordinates and the view-volume code, ORed into the batch's. The four rows at once, one
// column per product: each lane does the scalar row's operations in the same order
// (__glHwTransformRow), so every coordinate is the same to the bit. The code is
// __glHwFrustumClipCode's, test for test: x < -w ordered, the bottom and near tests as "not
// above or on", NaN falling out as there.
template <int kN>
inline void __glHwClipPosition(__GLContext* gc, __GLVertex* v, GLfloat x, GLfloat y, GLfloat z,
                               GLfloat w) {
    const GLfloat* m = gc->modelviewTop->combined.m;
    __m128 r = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(x), _mm_loadu_ps(m)),
                          _mm_mul_ps(_mm_set1_ps(y), _mm_loadu_ps(m + 4)));
    if constexpr (kN >= 3) {
        r = _mm_add_ps(r, _mm_mul_ps(_mm_set1_ps(z), _mm_loadu_ps(m + 8)));
    }
    if constexpr (kN == 4) {
        r = _mm_add_ps(r, _mm_mul_ps(_mm_set1_ps(w), _mm_loadu_ps(m + 12)));
    } else {
        r = _mm_add_ps(r, _mm_loadu_ps(m + 12));
    }
    _mm_storeu_ps(&v->x, r);
    const __m128 cw = _mm_shuffle_ps(r, r, _MM_SHUFFLE(3, 3, 3, 3));
    const __m128 nw = _mm_xor_ps(cw, _mm_set1_ps(-0.0f));
    const int above = _mm_movemask_ps(_mm_cmpgt_ps(r, cw)) & 7;
    const int below =
        (_mm_movemask_ps(_mm_cmplt_ps(r, nw)) & 1) | (_mm_movemask_ps(_mm_cmpnge_ps(r, nw)) & 6);
    const GLuint code = GLuint(__glHwClipSpread[below]) | GLuint(__glHwClipSpread[above]) << 1;
    v->clipCode = code;
    gc->clipCodeOr |= code;
}

inline void __glHwCurrentColor(const __GLContext* gc, __GLVertex* v) {
    const GLfloat* c = gc->current.color;
    v->r = c[0];
    v->g = c[1];
    v->b = c[2];
    v->a = c[3];
}

// s, t and q as given (r plays no part on the chip).
inline void __glHwGivenTexture(__GLVertex* v, const GLfloat* texture) {
    v->s = texture[0];
    v->t = texture[1];
    v->q = texture[3];
}

// The count and the batch-full step that end every member.
inline void __glHwFinishVertex(__GLContext* gc) {
    ++gc->vertexCount;
    __glHwBatchFullStep(gc);
}

// The record v of a member of the state family (kState from __glHwVertexStateIndex, kN
// coordinates), everything but the count.
template <GLuint kState, int kN>
inline void __glHwVertexRecord(__GLContext* gc, __GLVertex* v, GLfloat x, GLfloat y, GLfloat z,
                               GLfloat w, const GLfloat* normal, const GLfloat* texture) {
    constexpr bool kLit = (kState & __GL_HW_STATE_LIT) != 0;
    constexpr bool kTex = (kState & __GL_HW_STATE_TEX) != 0;
    constexpr bool kFog = (kState & __GL_HW_STATE_FOG) != 0;
    constexpr bool kScratch = kLit || kTex; // someone may want eye data
    if constexpr (kScratch) {
        __glHwFillScratch<kN>(gc, x, y, z, w, normal);
    }
    __glHwClipPosition<kN>(gc, v, x, y, z, w);
    if constexpr (kLit) {
        gc->lightingProc(gc, v);
    } else {
        __glHwCurrentColor(gc, v);
    }
    if constexpr (kTex) {
        __glHwGivenTexture(v, texture);
        gc->texGenProc(gc, v);
    }
    if constexpr (kFog) {
        if (!kScratch || !gc->eyeValid) {
            v->eyeZ = __glHwTransformRow<kN>(gc->modelviewTop->matrix.m, 2, x, y, z, w);
        }
        v->fog = __glHwFogValue(gc, v->eyeZ);
    }
    v->edgeFlag = gc->current.edgeFlag;
}

// A member of the state family: the record at the batch's count, then the count.
template <GLuint kState, int kN>
inline void __glHwVertexBody(__GLContext* gc, GLfloat x, GLfloat y, GLfloat z, GLfloat w,
                             const GLfloat* normal, const GLfloat* texture) {
    __glHwVertexRecord<kState, kN>(gc, &gc->vertices[gc->vertexCount], x, y, z, w, normal, texture);
    __glHwFinishVertex(gc);
}

// The Tex member of three coordinates for an identity texture matrix and no generation: the
// current texture coordinates as they are, no scratch.
inline void __glHwVertexTexIdentityBody(__GLContext* gc, GLfloat x, GLfloat y, GLfloat z) {
    __GLVertex* v = &gc->vertices[gc->vertexCount];
    __glHwClipPosition<3>(gc, v, x, y, z, 1.0f);
    __glHwCurrentColor(gc, v);
    __glHwGivenTexture(v, gc->current.texture);
    v->edgeFlag = gc->current.edgeFlag;
    __glHwFinishVertex(gc);
}

// What the one-light members do with texture coordinates: nothing, take the given s, t and q as
// they are (no generation, identity texture matrix), or generate s and t eye-linear in line (q
// given). The eye-linear form is the generation procedure's: the eye position, the S and T eye
// planes, then the texture matrix's 2D affine part.
enum class __GLOneLightTexture { None, Given, EyeLinear };

inline void __glHwEyeLinearInLine(const __GLContext* gc, __GLVertex* v, GLfloat x, GLfloat y,
                                  GLfloat z, const GLfloat* texture) {
    const GLfloat* m = gc->modelviewTop->matrix.m;
    const GLfloat ex = __glHwTransformRow<3>(m, 0, x, y, z, 1.0f);
    const GLfloat ey = __glHwTransformRow<3>(m, 1, x, y, z, 1.0f);
    const GLfloat ez = __glHwTransformRow<3>(m, 2, x, y, z, 1.0f);
    const GLfloat ew = __glHwTransformRow<3>(m, 3, x, y, z, 1.0f);
    const GLfloat* ps = gc->texGen[0].eyePlane;
    const GLfloat* pt = gc->texGen[1].eyePlane;
    const GLfloat s = ps[0] * ex + ps[1] * ey + ps[2] * ez + ps[3] * ew;
    const GLfloat t = pt[0] * ex + pt[1] * ey + pt[2] * ez + pt[3] * ew;
    const GLfloat* u = gc->textureTop->matrix.m;
    v->s = u[0] * s + u[4] * t + u[12];
    v->t = u[1] * s + u[5] * t + u[13];
    v->q = texture[3];
}

// The record v of a Lit member of three coordinates for the one-light state, lighting in line
// from the object normal given: no call, the eye normal kept in locals. The in-line paths round
// the specular index with the rounding in force; the immediate LitTex members take the lighting
// procedure's (kIndex HalfUp), whose results they replace.
template <bool kTwoSided, __GLOneLightTexture kTexture = __GLOneLightTexture::None,
          __GLSpecularIndex kIndex = __GLSpecularIndex::RoundingInForce>
inline void __glHwVertexOneLightRecord(__GLContext* gc, __GLVertex* v, GLfloat x, GLfloat y,
                                       GLfloat z, const GLfloat* normal, const GLfloat* texture) {
    __glHwClipPosition<3>(gc, v, x, y, z, 1.0f);
    __glOneLightVertex<kIndex, kTwoSided>(gc, normal, v);
    if constexpr (kTexture == __GLOneLightTexture::Given) {
        __glHwGivenTexture(v, texture);
    } else if constexpr (kTexture == __GLOneLightTexture::EyeLinear) {
        __glHwEyeLinearInLine(gc, v, x, y, z, texture);
    }
    v->edgeFlag = gc->current.edgeFlag;
}

template <bool kTwoSided, __GLOneLightTexture kTexture = __GLOneLightTexture::None,
          __GLSpecularIndex kIndex = __GLSpecularIndex::RoundingInForce>
inline void __glHwVertexOneLightBody(__GLContext* gc, GLfloat x, GLfloat y, GLfloat z,
                                     const GLfloat* normal, const GLfloat* texture) {
    __glHwVertexOneLightRecord<kTwoSided, kTexture, kIndex>(gc, &gc->vertices[gc->vertexCount], x,
                                                            y, z, normal, texture);
    gc->normalTransformed = GL_TRUE;
    gc->eyeValid = GL_FALSE;
    __glHwFinishVertex(gc);
}

// The user and scissor plane bits of a vertex whose eye coordinates are set: bit 0x40 << i for
// each enabled plane i the eye position lies behind. A point on a plane (distance 0 or -0) is
// inside; a NaN distance is outside, so that a plane of NaN rejects every vertex.
GLuint __glHwUserClipCodes(const __GLContext* gc, const __GLVertex* v);

// A Clip member: any state, kN coordinates, the state tested here.
template <int kN>
inline void __glHwVertexClipBody(__GLContext* gc, GLfloat x, GLfloat y, GLfloat z, GLfloat w,
                                 const GLfloat* normal, const GLfloat* texture) {
    __GLVertex* v = &gc->vertices[gc->vertexCount];
    __glHwFillScratch<kN>(gc, x, y, z, w, normal);
    gc->eyeValid = GL_TRUE;
    __glHwClipPosition<kN>(gc, v, x, y, z, w);
    const GLfloat* m = gc->modelviewTop->matrix.m;
    v->eyeX = __glHwTransformRow<kN>(m, 0, x, y, z, w);
    v->eyeY = __glHwTransformRow<kN>(m, 1, x, y, z, w);
    v->eyeZ = __glHwTransformRow<kN>(m, 2, x, y, z, w);
    v->eyeW = __glHwTransformRow<kN>(m, 3, x, y, z, w);
    const GLuint user = __glHwUserClipCodes(gc, v);
    v->clipCode |= user;
    gc->clipCodeOr |= user;
    const __GLEnables& e = gc->enables;
    if (e.lighting) {
        gc->lightingProc(gc, v);
    } else {
        __glHwCurrentColor(gc, v);
    }
    if (e.texture1D || e.texture2D) {
        __glHwGivenTexture(v, texture);
        gc->texGenProc(gc, v);
    }
    if (e.fog) {
        v->fog = __glHwFogValue(gc, v->eyeZ);
    }
    v->edgeFlag = gc->current.edgeFlag;
    __glHwFinishVertex(gc);
}
