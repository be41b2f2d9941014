// Fog: the glFog commands and the three fog procedures of the software path, the fog factor of
// a vertex from its eye z and the blending of a fragment's colour with the fog colour by a
// factor or by the fragment's depth. The fog picker chooses among them; the hardware vertex
// procedures compute their own factor from the same state, and only the fog colour reaches the
// chip through its hook.
#include <bit>
#include <cmath>

#include "glstate/glstate.h"
#include "spine/convert.h"
#include "spine/spine.h"

namespace {

// e rounded to float, carried in double.
constexpr GLdouble kE = 2.7182817459106445;

// f for a distance z >= 0 from the eye, unclamped.
GLfloat FogFactor(const __GLFogState& fog, GLfloat z) {
    switch (fog.fogMode) {
    case GL_EXP:
        return static_cast<GLfloat>(std::pow(kE, -(static_cast<GLdouble>(z) * fog.fogDensity)));
    case GL_EXP2: {
        const GLdouble d = fog.fogDensity;
        const GLdouble zd = z;
        return static_cast<GLfloat>(std::pow(kE, -(zd * (zd * (d * d)))));
    }
    default: // GL_LINEAR; start = end leaves the full fog colour
        return fog.fogEnd != fog.fogStart ? (fog.fogEnd - z) / (fog.fogEnd - fog.fogStart) : 0.0f;
    }
}

// Negative values (-0.0 apart) give 0; values not <= 1, NaN included, give 1.
GLfloat ClampFactor(GLfloat f) {
    if (std::bit_cast<GLuint>(f) > 0x80000000u) {
        return 0.0f;
    }
    return f <= 1.0f ? f : 1.0f;
}

// The integer a float mode value names, truncated toward zero; values outside the int range
// and NaN name nothing.
GLint ModeOf(GLfloat value) {
    if (!(value > -2147483648.0f && value < 2147483648.0f)) {
        return -1;
    }
    return static_cast<GLint>(value);
}

// The low bits of a fog index the pixel format holds, from the index truncated to a 32-bit int
// (saturated, NaN gives 0; a negative index masks in two's complement).
GLfloat MaskFogIndex(const __GLContext* gc, GLdouble index) {
    const GLuint bits = gc->formatInfo.colorBits;
    const GLuint mask = bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
    return static_cast<GLfloat>(static_cast<GLuint>(__glTruncToInt(index)) & mask);
}

// One value of a glFog call in the float or the integer form.
template <typename T> void SetFog(GLenum pname, const T* params) {
    __GLContext* gc = __glContextOutsideBeginEnd();
    if (gc == nullptr) {
        return;
    }
    constexpr bool kFloat = std::is_same_v<T, GLfloat>;
    __GLFogState& fog = gc->fog;
    switch (pname) {
    case GL_FOG_INDEX:
        fog.fogIndex = MaskFogIndex(gc, static_cast<GLdouble>(params[0]));
        break;
    case GL_FOG_DENSITY: {
        bool negative;
        if constexpr (kFloat) {
            negative = std::bit_cast<GLuint>(params[0]) > 0x80000000u; // -0.0 is accepted
        } else {
            negative = params[0] < 0;
        }
        if (negative) {
            __glRecordError(gc, GL_INVALID_VALUE);
            return;
        }
        fog.fogDensity = static_cast<GLfloat>(params[0]);
        break;
    }
    case GL_FOG_START:
        fog.fogStart = static_cast<GLfloat>(params[0]);
        break;
    case GL_FOG_END:
        fog.fogEnd = static_cast<GLfloat>(params[0]);
        break;
    case GL_FOG_MODE: {
        GLint mode;
        if constexpr (kFloat) {
            mode = ModeOf(params[0]);
        } else {
            mode = params[0];
        }
        if (mode != GLint(GL_EXP) && mode != GLint(GL_EXP2) && mode != GLint(GL_LINEAR)) {
            __glRecordError(gc, GL_INVALID_ENUM);
            return;
        }
        fog.fogMode = static_cast<GLenum>(mode);
        break;
    }
    case GL_FOG_COLOR:
        if constexpr (kFloat) {
            __glScaleClampColor(gc, fog.fogColor, params);
        } else {
            __glScaleClampColorInt(gc, fog.fogColor, params);
        }
        __glQueueHook(gc, __GL_HW_HOOK_FOG);
        break;
    default:
        __glRecordError(gc, GL_INVALID_ENUM);
        return;
    }
    gc->validate(gc);
}

// The scalar forms take every name but the colour.
template <typename T> void SetFogScalar(GLenum pname, T param) {
    if (pname < GL_FOG_INDEX || pname > GL_FOG_MODE) {
        __GLContext* gc = __glContextOutsideBeginEnd();
        if (gc != nullptr) {
            __glRecordError(gc, GL_INVALID_ENUM);
        }
        return;
    }
    SetFog(pname, &param);
}

} // namespace

void __glImmFogf(GLenum pname, GLfloat param) {
    SetFogScalar(pname, param);
}

void __glImmFogfv(GLenum pname, const GLfloat* params) {
    SetFog(pname, params);
}

void __glImmFogi(GLenum pname, GLint param) {
    SetFogScalar(pname, param);
}

void __glImmFogiv(GLenum pname, const GLint* params) {
    SetFog(pname, params);
}

GLint __glFogfvParamCount(GLenum pname) {
    if (pname >= GL_FOG_INDEX && pname <= GL_FOG_MODE) {
        return 1;
    }
    return pname == GL_FOG_COLOR ? 4 : -GLint(GL_INVALID_ENUM);
}

GLint __glFogivParamCount(GLenum pname) {
    return __glFogfvParamCount(pname);
}

void __glInitFog(__GLContext* gc) {
    __GLFogState& fog = gc->fog;
    fog.fogMode = GL_EXP;
    fog.fogDensity = 1.0f;
    fog.fogStart = 0.0f;
    fog.fogEnd = 1.0f;
    // The colour and the index stay zero from the zeroed context.
}

// ---- the fog procedures -------------------------------------------------------------------------
GLfloat __glFogFactor(__GLContext* gc, const __GLGenericVertex* v) {
    return FogFactor(gc->fog, std::fabs(v->eye[2]));
}

void __glFogColorByFactor(__GLContext* gc, __GLFragment* fragment, GLfloat factor) {
    const GLfloat f = ClampFactor(factor);
    const GLfloat g = 1.0f - f;
    const __GLFogState& fog = gc->fog;
    if (gc->formatInfo.colorIndexMode) {
        fragment->red += g * fog.fogIndex;
        return;
    }
    fragment->red = f * fragment->red + g * fog.fogColor[0];
    fragment->green = f * fragment->green + g * fog.fogColor[1];
    fragment->blue = f * fragment->blue + g * fog.fogColor[2];
}

void __glFogColorByDepth(__GLContext* gc, __GLFragment* fragment, GLfloat eyeZ) {
    __glFogColorByFactor(gc, fragment, FogFactor(gc->fog, std::fabs(eyeZ)));
}
