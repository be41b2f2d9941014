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

// One face: the base colour (emission and the ambient shares) plus the light's ambient, diffuse
// and specular shares against the eye normal n (negated for the back face), unclamped; the packet
// writer clamps.
template <__GLSpecularIndex kIndex>
inline void __glOneLightFace(const __GLLightSetup* l, const GLfloat* n, const __GLMaterial* m,
                             const __GLFaceLighting* face, GLfloat* rgba) {
    GLfloat c[3]; // in locals, which cannot alias the records read
#pragma GCC unroll 3
    for (int i = 0; i < 3; ++i) {
        c[i] = face->baseColor[i] + m->ambient[i] * l->ambient[i];
    }
    const GLfloat nL = n[0] * l->direction[0] + n[1] * l->direction[1] + n[2] * l->direction[2];
    if (nL > 0.0f) {
#pragma GCC unroll 3
        for (int i = 0; i < 3; ++i) {
            c[i] += nL * l->diffuse[i] * m->diffuse[i];
        }
        const GLfloat nH =
            n[0] * l->halfVector[0] + n[1] * l->halfVector[1] + n[2] * l->halfVector[2];
        const GLfloat t = face->specularTable.threshold;
        if (nH >= t) {
            const GLfloat s = __glOneLightSpecular<kIndex>(face, nH - t);
#pragma GCC unroll 3
            for (int k = 0; k < 3; ++k) {
                c[k] += s * l->specular[k] * m->specular[k];
            }
        }
    }
    rgba[0] = c[0];
    rgba[1] = c[1];
    rgba[2] = c[2];
    rgba[3] = face->alpha;
}

// The front colour of v (and, two-sided, its back colour) from the object normal: rows 0-2 of
// modelviewTop's inverse transpose applied to (normal, 1), not normalised (the one-light state
// excludes GL_NORMALIZE).
template <__GLSpecularIndex kIndex, bool kTwoSided>
inline void __glOneLightVertex(__GLContext* gc, const GLfloat* objectNormal, __GLVertex* v) {
    const GLfloat* it = gc->modelviewTop->inverseTranspose.m;
    const GLfloat* on = objectNormal;
    GLfloat n[3];
#pragma GCC unroll 3
    for (int r = 0; r < 3; ++r) {
        n[r] = it[r] * on[0] + it[4 + r] * on[1] + it[8 + r] * on[2] + it[12 + r];
    }
    const __GLLightingState& lighting = gc->lighting;
    GLfloat rgba[4];
    __glOneLightFace<kIndex>(gc->lightList, n, &lighting.frontMaterial, &gc->frontLighting, rgba);
    v->r = rgba[0];
    v->g = rgba[1];
    v->b = rgba[2];
    v->a = rgba[3];
    if constexpr (kTwoSided) {
        const GLfloat back[3] = {-n[0], -n[1], -n[2]};
        __glOneLightFace<kIndex>(gc->lightList, back, &lighting.backMaterial, &gc->backLighting,
                                 rgba);
        v->backR = rgba[0];
        v->backG = rgba[1];
        v->backB = rgba[2];
        v->backA = rgba[3];
    }
}
