// Per-vertex lighting: the generic path's RGBA and colour-index lighting of a generic vertex,
// the hardware path's four lighting procedures over the hardware vertex, and the per-light
// procedures both sum. Validation picks each light's procedure once per state change from one
// family generated over what varies per light (directional, positional with constant or
// distance attenuation; local viewer; spot cone; how powers are taken), so the per-vertex loop
// tests no state. Powers come from the shared 256-entry tables; a light or face whose table
// could not be allocated gets the members that compute the power instead.
#include <array>
#include <bit>
#include <cmath>
#include <utility>

#include "glstate/glstate.h"
#include "glstate/onelight.h"
#include "spine/spine.h"

namespace {

// How a light's powers are taken: the generic path looks the spot cone up and computes the
// specular power; the hardware path looks both up; the exact members compute both (no table
// could be had); colour-index lighting computes both and sums specular and diffuse apart.
constexpr int kGenericPower = 0;
constexpr int kHardwarePower = 1;
constexpr int kExactPower = 2;
constexpr int kIndexPower = 3;
constexpr int kPowerKinds = 4;
// A light at infinity (no attenuation), or positional with a constant or a distance attenuation.
constexpr int kDirectional = 0;
constexpr int kConstant = 1;
constexpr int kDistance = 2;
constexpr int kAttenuationKinds = 3;

inline GLfloat Dot3(const GLfloat* a, const GLfloat* b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// The entry of x >= 0 (a value less the table's threshold), rounded half up; 256 and beyond
// (and NaN) read as past the table, where the power is 1.
inline int TableIndex(GLfloat x, GLfloat scale) {
    const GLfloat i = x * scale + 0.5f;
    return i < 256.0f ? static_cast<int>(i) : 256;
}

// The vector from the vertex P to the light (or to the viewer at the origin), unnormalised.
template <int kAttenuation> void LightVector(const GLfloat* P, const GLfloat* light, GLfloat* vp) {
    const bool vertexAtInfinity = P[3] == 0.0f; // +0 or -0
    if constexpr (kAttenuation == kDirectional) {
        for (int i = 0; i < 3; ++i) {
            vp[i] = vertexAtInfinity ? light[i] - P[i] : light[i];
        }
    } else {
        for (int i = 0; i < 3; ++i) {
            vp[i] = vertexAtInfinity ? -P[i] : light[i] / light[3] - P[i] / P[3];
        }
    }
}

// One light's share, every form but the directional fast one.
template <int kPower, int kAttenuation, bool kLocalViewer, bool kSpot>
void LightGeneral(__GLContext*, const GLfloat* P, GLfloat* color, const __GLLightSetup* l,
                  const __GLMaterial* m, const __GLFaceLighting* face, const GLfloat* N) {
    GLfloat vp[3];
    LightVector<kAttenuation>(P, l->eyePosition, vp);
    GLfloat L[3];
    const GLfloat inverseLength = __glNormalize(vp, L);

    GLfloat h[3] = {L[0], L[1], L[2] + 1.0f};
    if constexpr (kLocalViewer) {
        static constexpr GLfloat kEye[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        GLfloat v[3];
        LightVector<kConstant>(P, kEye, v);
        __glNormalize(v, v);
        h[0] = L[0] + v[0];
        h[1] = L[1] + v[1];
        h[2] = L[2] + v[2];
    }
    GLfloat H[3];
    __glNormalize(h, H);

    GLfloat a;
    if constexpr (kAttenuation == kDirectional) {
        a = 1.0f;
    } else if constexpr (kAttenuation == kConstant) {
        a = l->invConstantAttenuation;
    } else {
        const GLfloat d = inverseLength != 0.0f ? 1.0f / inverseLength : 0.0f; // |VP|
        a = 1.0f /
            (d * (d * l->quadraticAttenuation + l->linearAttenuation) + l->constantAttenuation);
    }

    if constexpr (kSpot) {
        const GLfloat c = -Dot3(L, l->unitSpotDirection);
        if constexpr (kPower == kGenericPower || kPower == kHardwarePower) {
            const GLfloat t = l->spotTable.threshold;
            if (!(c >= t && c >= l->cosCutoff)) {
                return; // outside the cone, or too far out for the power to count
            }
            const int i = TableIndex(c - t, l->spotTable.scale);
            if (i < 256) {
                a *= l->spotTable.values[i];
            }
        } else {
            const GLfloat inCone = c > 0.0f ? c : 0.0f;
            if (!(inCone >= l->cosCutoff)) {
                return;
            }
            a *= std::pow(inCone, l->spotExponent);
        }
    }
    if (a == 0.0f) {
        return;
    }

    const GLfloat nL = Dot3(N, L);
    const GLfloat nH = Dot3(N, H);
    if constexpr (kPower == kIndexPower) {
        // color[0] sums the specular, color[1] the diffuse share.
        if (nL > 0.0f) {
            color[0] += std::pow(nH > 0.0f ? nH : 0.0f, m->shininess) * l->ciSpecular * a;
            color[1] += l->ciDiffuse * a * nL;
        }
        return;
    } else {
        GLfloat sum[3];
        for (int i = 0; i < 3; ++i) {
            sum[i] = l->ambient[i] * m->ambient[i];
        }
        if (nL > 0.0f) {
            for (int i = 0; i < 3; ++i) {
                sum[i] += nL * l->diffuse[i] * m->diffuse[i];
            }
            GLfloat s = 0.0f;
            if constexpr (kPower == kHardwarePower) {
                const GLfloat x = nH - face->specularTable.threshold;
                if (x >= 0.0f) {
                    const int i = TableIndex(x, face->specularTable.scale);
                    s = i > 255 ? 1.0f : face->values[i];
                }
            } else {
                s = std::pow(nH > 0.0f ? nH : 0.0f, m->shininess);
            }
            for (int i = 0; i < 3; ++i) {
                sum[i] += s * l->specular[i] * m->specular[i];
            }
        }
        for (int i = 0; i < 3; ++i) {
            color[i] += a * sum[i];
        }
    }
}

// A directional light, an infinite viewer and no spot: the direction and half vector are
// precomputed and there is no attenuation. A vertex at infinity takes the general form.
template <int kPower>
void LightFast(__GLContext* gc, const GLfloat* P, GLfloat* color, const __GLLightSetup* l,
               const __GLMaterial* m, const __GLFaceLighting* face, const GLfloat* N) {
    if (P[3] == 0.0f) {
        LightGeneral<kPower, kDirectional, false, false>(gc, P, color, l, m, face, N);
        return;
    }
    for (int i = 0; i < 3; ++i) {
        color[i] += l->ambient[i] * m->ambient[i];
    }
    const GLfloat nL = Dot3(N, l->direction);
    if (!(nL > 0.0f)) {
        return;
    }
    for (int i = 0; i < 3; ++i) {
        color[i] += nL * l->diffuse[i] * m->diffuse[i];
    }
    const GLfloat x = Dot3(N, l->halfVector) - face->specularTable.threshold;
    if (x >= 0.0f) {
        const int i = TableIndex(x, face->specularTable.scale);
        const GLfloat s = i >= 256 ? 1.0f : face->values[i];
        for (int c = 0; c < 3; ++c) {
            color[c] += s * l->specular[c] * m->specular[c];
        }
    }
}

// The general family as one table: entry ((power x 3 + attenuation) x 2 + local) x 2 + spot.
constexpr int GeneralIndex(int power, int attenuation, bool localViewer, bool spot) {
    return ((power * kAttenuationKinds + attenuation) * 2 + (localViewer ? 1 : 0)) * 2 +
           (spot ? 1 : 0);
}

template <int... I>
constexpr std::array<__GLLightProc, sizeof...(I)>
MakeGeneralProcs(std::integer_sequence<int, I...>) {
    return {&LightGeneral<I / 12, (I / 4) % 3, ((I / 2) % 2) != 0, (I % 2) != 0>...};
}
constexpr auto kGeneralProcs =
    MakeGeneralProcs(std::make_integer_sequence<int, kPowerKinds * kAttenuationKinds * 4>());
static_assert(GeneralIndex(kPowerKinds - 1, kDistance, true, true) + 1 == kGeneralProcs.size());

constexpr __GLLightProc kNoLight =
    __glNop<__GLContext*, const GLfloat*, GLfloat*, const __GLLightSetup*, const __GLMaterial*,
            const __GLFaceLighting*, const GLfloat*>;

// Red, green and blue to [0, max]: a value whose bits, as a signed integer, are not above those
// of +0 (negative values, either zero, negative NaN) gives 0; then at most the maximum (which a
// positive NaN gives).
inline GLfloat ClampLit(GLfloat v, GLfloat max) {
    if (std::bit_cast<GLint>(v) <= 0) {
        return 0.0f;
    }
    return v < max ? v : max;
}

// ---- the hardware vertex ------------------------------------------------------------------------
// Eye coordinates and the eye normal of the vertex being built, each computed once per vertex by
// whichever consumer needs it first.
void CompleteHardwareVertex(__GLContext* gc, __GLVertex* v) {
    if (!gc->eyeValid) {
        const __GLMatrix& mv = gc->modelviewTop->matrix;
        GLfloat eye[4];
        mv.xform4(eye, gc->objectPosition, &mv);
        v->eyeX = eye[0];
        v->eyeY = eye[1];
        v->eyeZ = eye[2];
        v->eyeW = eye[3];
        gc->eyeValid = GL_TRUE;
    }
    if (!gc->normalTransformed) {
        gc->normalProc(gc->objectNormal, gc->objectNormal, &gc->modelviewTop->inverseTranspose);
        gc->normalTransformed = GL_TRUE;
    }
}

// One face of a hardware vertex through every light's hardware procedure, unclamped: the packet
// writer clamps.
void LightHardwareFace(__GLContext* gc, const GLfloat* eye, const GLfloat* normal,
                       const __GLMaterial* m, const __GLFaceLighting* face, GLfloat* rgba) {
    GLfloat color[3] = {face->baseColor[0], face->baseColor[1], face->baseColor[2]};
    for (const __GLLightSetup* l = gc->lightList; l != nullptr; l = l->nextLight) {
        l->hwLightProc(gc, eye, color, l, m, face, normal);
    }
    rgba[0] = color[0];
    rgba[1] = color[1];
    rgba[2] = color[2];
    rgba[3] = face->alpha;
}

template <bool kTwoSided> void LightVertex(__GLContext* gc, __GLVertex* v) {
    CompleteHardwareVertex(gc, v);
    const GLfloat eye[4] = {v->eyeX, v->eyeY, v->eyeZ, v->eyeW};
    const __GLLightingState& lighting = gc->lighting;
    GLfloat rgba[4];
    LightHardwareFace(gc, eye, gc->objectNormal, &lighting.frontMaterial, &gc->frontLighting, rgba);
    v->r = rgba[0];
    v->g = rgba[1];
    v->b = rgba[2];
    v->a = rgba[3];
    if constexpr (kTwoSided) {
        const GLfloat* n = gc->objectNormal;
        const GLfloat back[4] = {-n[0], -n[1], -n[2], 0.0f};
        LightHardwareFace(gc, eye, back, &lighting.backMaterial, &gc->backLighting, rgba);
        v->backR = rgba[0];
        v->backG = rgba[1];
        v->backB = rgba[2];
        v->backA = rgba[3];
    }
}

} // namespace

// ---- the per-light procedures validation installs -----------------------------------------------
void __glPickLightProcs(__GLContext* gc) {
    const bool index = gc->formatInfo.colorIndexMode;
    const bool local = gc->lighting.localViewer;
    const bool faceTables = !__glLightingUsesExactPower(gc);
    for (__GLLightSetup* l = gc->lightList; l != nullptr; l = l->nextLight) {
        const bool spot = !l->noSpot;
        int attenuation = kDirectional;
        if (l->eyePosition[3] != 0.0f) {
            const bool distance = l->linearAttenuation != 0.0f || l->quadraticAttenuation != 0.0f;
            attenuation = distance ? kDistance : kConstant;
        }
        if (index) {
            l->genericLightProc =
                kGeneralProcs[GeneralIndex(kIndexPower, attenuation, local, spot)];
            l->hwLightProc = kNoLight;
        } else if (!faceTables || (spot && l->spotTable.values == nullptr)) {
            l->genericLightProc =
                kGeneralProcs[GeneralIndex(kExactPower, attenuation, local, spot)];
            l->hwLightProc = l->genericLightProc;
        } else if (!local && !spot && attenuation == kDirectional) {
            l->genericLightProc = LightFast<kGenericPower>;
            l->hwLightProc = LightFast<kHardwarePower>;
        } else {
            l->genericLightProc =
                kGeneralProcs[GeneralIndex(kGenericPower, attenuation, local, spot)];
            l->hwLightProc = kGeneralProcs[GeneralIndex(kHardwarePower, attenuation, local, spot)];
        }
    }
}

// ---- the generic vertex -------------------------------------------------------------------------
namespace {

// Every enabled light's share for one face of a generic vertex (face 1 the front, any other value
// the back, whose normal is negated), summed onto `sums`.
void SumLights(__GLContext* gc, GLuint face, const __GLGenericVertex* v, GLfloat* sums) {
    const bool front = face == 1;
    const __GLMaterial* m = front ? &gc->lighting.frontMaterial : &gc->lighting.backMaterial;
    const __GLFaceLighting* fl = front ? &gc->frontLighting : &gc->backLighting;
    GLfloat normal[4];
    for (int i = 0; i < 4; ++i) {
        normal[i] = front ? v->normal[i] : -v->normal[i];
    }
    for (const __GLLightSetup* l = gc->lightList; l != nullptr; l = l->nextLight) {
        l->genericLightProc(gc, v->eye, sums, l, m, fl, normal);
    }
}

} // namespace

void __glApplyLightingRGBA(__GLContext* gc, GLuint face, __GLGenericVertex* v) {
    const __GLFaceLighting* fl = face == 1 ? &gc->frontLighting : &gc->backLighting;
    GLfloat color[3] = {fl->baseColor[0], fl->baseColor[1], fl->baseColor[2]};
    SumLights(gc, face, v, color);
    const __GLColorScale* s = gc->colorScale;
    GLfloat* out = face == 1 ? v->frontColor : v->backColor;
    out[0] = ClampLit(color[0], s->redMax);
    out[1] = ClampLit(color[1], s->greenMax);
    out[2] = ClampLit(color[2], s->blueMax);
    out[3] = fl->alpha;
}

void __glApplyLightingIndex(__GLContext* gc, GLuint face, __GLGenericVertex* v) {
    const __GLMaterial* m = face == 1 ? &gc->lighting.frontMaterial : &gc->lighting.backMaterial;
    GLfloat sums[3] = {0.0f, 0.0f, 0.0f}; // specular, diffuse
    SumLights(gc, face, v, sums);
    const GLfloat s = sums[0] < 1.0f ? sums[0] : 1.0f;
    const GLfloat d = sums[1];
    const GLfloat ambient = m->ambientIndex;
    GLfloat index =
        ambient + d * (1.0f - s) * (m->diffuseIndex - ambient) + s * (m->specularIndex - ambient);
    if (index > m->specularIndex) {
        index = m->specularIndex;
    }
    (face == 1 ? v->frontColor : v->backColor)[0] = __glMaskColorIndex(gc, index);
}

// ---- the hardware vertex ------------------------------------------------------------------------
void __glLightVertex(__GLContext* gc, __GLVertex* v) {
    LightVertex<false>(gc, v);
}

void __glLightVertexTwoSided(__GLContext* gc, __GLVertex* v) {
    LightVertex<true>(gc, v);
}

void __glLightVertexOneLight(__GLContext* gc, __GLVertex* v) {
    __glOneLightVertex<__GLSpecularIndex::HalfUp, false>(gc, gc->objectNormal, v);
}

void __glLightVertexOneLightTwoSided(__GLContext* gc, __GLVertex* v) {
    __glOneLightVertex<__GLSpecularIndex::HalfUp, true>(gc, gc->objectNormal, v);
}
