// The lighting of a hardware vertex by one directional light without a spot, an infinite viewer
// and both faces' power tables: the work of the one-light lighting procedures, and of the vertex
// procedures and list executors that do it in line instead of calling a lighting procedure. One
// body serves both; they differ only in how the specular power's table index is rounded.
#pragma once

#include <xmmintrin.h>

#include "IcdTypes.h"

// How the specular table index (h - threshold) x scale becomes an entry. The lighting procedures
// add one half and truncate; the in-line paths convert the product itself with MXCSR's rounding
// in force (to nearest inside the driver's own End, whatever the application set between). An
// entry of 256 or more stands for a power of 1.
enum class __GLSpecularIndex { HalfUp, RoundingInForce };

template <__GLSpecularIndex kIndex>
inline GLfloat __glOneLightSpecular(const __GLFaceLighting* face, GLfloat x) {
    GLfloat i = x * face->specularTable.scale;
    if constexpr (kIndex == __GLSpecularIndex::HalfUp) {
        i += 0.5f;
    }
    // Range first: a huge product (a steep table scale) or NaN never reaches a conversion whose
    // result it cannot be.
    if (!(i < 256.0f)) {
        return 1.0f;
    }
    int index;
    if constexpr (kIndex == __GLSpecularIndex::HalfUp) {
        index = static_cast<int>(i);
    } else {
        index = _mm_cvtss_si32(_mm_set_ss(i)); // rounds 255.5 and up to 256
    }
    return index < 256 ? face->values[index] : 1.0f;
}

// The sum of lanes 0-2 of a product, added as (p0 + p1) + p2: the order of the scalar dot products
// it replaces.
inline GLfloat __glOneLightDot3(__m128 p) {
    const __m128 p1 = _mm_shuffle_ps(p, p, _MM_SHUFFLE(1, 1, 1, 1));
    const __m128 p2 = _mm_shuffle_ps(p, p, _MM_SHUFFLE(2, 2, 2, 2));
    return _mm_cvtss_f32(_mm_add_ss(_mm_add_ss(p, p1), p2));
}

// One face: the base colour (emission and the ambient shares) plus the light's ambient, diffuse
// and specular shares against the eye normal n (lanes 0-2; negated for the back face),
// unclamped; the packet writer clamps. The three colour channels are computed side by side, each
// lane with the scalar formula's operations in its order; lane 3 computes a throwaway from the
// neighbouring fields (every record read is wider than the three floats loaded) and is replaced by
// the face's alpha.
template <__GLSpecularIndex kIndex>
inline void __glOneLightFace(const __GLLightSetup* l, __m128 n, const __GLMaterial* m,
                             const __GLFaceLighting* face, GLfloat* rgba) {
    __m128 c = _mm_add_ps(_mm_loadu_ps(face->baseColor),
                          _mm_mul_ps(_mm_loadu_ps(m->ambient), _mm_loadu_ps(l->ambient)));
    const GLfloat nL = __glOneLightDot3(_mm_mul_ps(n, _mm_loadu_ps(l->direction)));
    if (nL > 0.0f) {
        c = _mm_add_ps(c, _mm_mul_ps(_mm_mul_ps(_mm_set1_ps(nL), _mm_loadu_ps(l->diffuse)),
                                     _mm_loadu_ps(m->diffuse)));
        const GLfloat nH = __glOneLightDot3(_mm_mul_ps(n, _mm_loadu_ps(l->halfVector)));
        const GLfloat t = face->specularTable.threshold;
        if (nH >= t) {
            const GLfloat s = __glOneLightSpecular<kIndex>(face, nH - t);
            c = _mm_add_ps(c, _mm_mul_ps(_mm_mul_ps(_mm_set1_ps(s), _mm_loadu_ps(l->specular)),
                                         _mm_loadu_ps(m->specular)));
        }
    }
    _mm_storeu_ps(rgba, c);
    rgba[3] = face->alpha;
}

// The front colour of v (and, two-sided, its back colour) from the object normal: rows 0-2 of
// modelviewTop's inverse transpose applied to (normal, 1), not normalised (the one-light state
// excludes GL_NORMALIZE). The rows side by side, each lane in the scalar row's order.
template <__GLSpecularIndex kIndex, bool kTwoSided>
inline void __glOneLightVertex(__GLContext* gc, const GLfloat* objectNormal, __GLVertex* v) {
    const GLfloat* it = gc->modelviewTop->inverseTranspose.m;
    const GLfloat* on = objectNormal;
    const __m128 n =
        _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_loadu_ps(it), _mm_set1_ps(on[0])),
                                         _mm_mul_ps(_mm_loadu_ps(it + 4), _mm_set1_ps(on[1]))),
                              _mm_mul_ps(_mm_loadu_ps(it + 8), _mm_set1_ps(on[2]))),
                   _mm_loadu_ps(it + 12));
    const __GLLightingState& lighting = gc->lighting;
    __glOneLightFace<kIndex>(gc->lightList, n, &lighting.frontMaterial, &gc->frontLighting, &v->r);
    if constexpr (kTwoSided) {
        const __m128 back = _mm_xor_ps(n, _mm_set1_ps(-0.0f));
        __glOneLightFace<kIndex>(gc->lightList, back, &lighting.backMaterial, &gc->backLighting,
                                 &v->backR);
    }
}
