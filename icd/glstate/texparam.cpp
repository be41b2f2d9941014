// Texture parameters, the texture environment and texture-coordinate generation: glTexParameter,
// glTexEnv and glTexGen in every form with their getters, the accessors through which every
// texture command reaches the current target's state, the parameter counts the list compiler
// sizes its ops with, and the generic pipeline's texture-coordinate procedures.
//
// The live parameter copy of a target (texParams) is what the bound object's parameters are
// while it is bound; filters, wraps and the border colour are written to the bound object's
// state as well, the priority only to the copy (it reaches the object when it is unbound).
#include <cmath>
#include <cstring>
#include <type_traits>

#include "glstate/glstate.h"
#include "glstate/texture.h"
#include "spine/convert.h"
#include "spine/hooks.h"
#include "spine/spine.h"

namespace {

// A float parameter truncated to the enumerant it names; NaN and values beyond the GLint range
// name nothing.
GLint TruncateToEnum(GLfloat value) {
    // Written as a negated range test because NaN fails both comparisons and so lands here too.
    // The -1 becomes 0xFFFFFFFF once cast to GLenum, which matches no accepted value, so callers
    // need no separate error path. In range the fraction is dropped: 9729.7 gives 9729, GL_LINEAR.
    if (!(value > -2147483648.0f && value < 2147483648.0f)) {
        return -1;
    }
    return static_cast<GLint>(value);
}

// An integer colour or priority component: (2c + 1) / 4294965000.
GLfloat IntegerToUnit(GLint c) {
    // The sum is done in double, since 2 * c would overflow a GLint for large c. Zero maps to a
    // tiny positive value rather than 0, and the largest GLint comes out slightly above 1, so
    // users of the result still have to clamp it.
    return static_cast<GLfloat>((2.0 * c + 1.0) / 4294965000.0);
}

// [0, 1]; negative values and NaN give 0.
GLfloat ClampUnit(GLfloat value) {
    // The outer comparison is false for NaN, which is how NaN ends up as 0 instead of passing
    // through.
    return value > 0.0f ? (value < 1.0f ? value : 1.0f) : 0.0f;
}

// ---- glTexParameter ----------------------------------------------------------------------------
// The values arrive as floats (the integer forms convert with their rule first); `isInteger`
// says which conversion the unit values (border colour, priority) take.
struct ParamValues {
    // FromIntegers fills this without a detour through float; FromFloats truncates. -1 stands for
    // a float that names nothing.
    GLint asEnum;     // the first value as an enumerant
    GLfloat units[4]; // the values as unit values, before clamping
};

// Shared end of the float and integer forms. Each value is checked before anything is stored, so a
// rejected call leaves both the live copy and the bound object's state as they were.
void SetTexParameter(GLenum target, GLenum name, const ParamValues& v) {
    __GLContext* gc = __glContextOutsideBeginEnd();
    if (gc == nullptr) {
        return;
    }
    // This lookup is the one that turns proxy targets away: it answers only for the 1D and 2D
    // targets, while the state lookup below accepts proxies as well.
    __GLTexParams* params = __glLookupTexParamCopy(gc, target);
    __GLTextureState* state = __glLookupTextureState(gc, target);
    if (params == nullptr || state == nullptr) {
        __glRecordError(gc, GL_INVALID_ENUM);
        return;
    }
    const GLenum value = static_cast<GLenum>(v.asEnum);
    switch (name) {
    case GL_TEXTURE_MAG_FILTER:
        if (value != GL_NEAREST && value != GL_LINEAR) {
            __glRecordError(gc, GL_INVALID_ENUM);
            return;
        }
        params->magFilter = state->magFilter = value;
        break;
    case GL_TEXTURE_MIN_FILTER:
        // The four mipmapped minification filters have consecutive enumerant values, so a range
        // test covers them; the two plain filters lie outside that range and are compared one by
        // one.
        if (value != GL_NEAREST && value != GL_LINEAR &&
            (value < GL_NEAREST_MIPMAP_NEAREST || value > GL_LINEAR_MIPMAP_LINEAR)) {
            __glRecordError(gc, GL_INVALID_ENUM);
            return;
        }
        params->minFilter = state->minFilter = value;
        break;
    case GL_TEXTURE_WRAP_S:
    case GL_TEXTURE_WRAP_T: {
        if (value != GL_CLAMP && value != GL_REPEAT) {
            __glRecordError(gc, GL_INVALID_ENUM);
            return;
        }
        // One case serves both directions, and the same flag picks the field in both copies so
        // they cannot drift apart.
        const bool s = name == GL_TEXTURE_WRAP_S;
        (s ? params->wrapS : params->wrapT) = value;
        (s ? state->wrapS : state->wrapT) = value;
        break;
    }
    case GL_TEXTURE_BORDER_COLOR:
        for (int i = 0; i < 4; ++i) {
            // Clamping here keeps both copies within [0, 1], including the largest integer input,
            // which converts to slightly more than 1.
            params->borderColor[i] = state->borderColor[i] = ClampUnit(v.units[i]);
        }
        break;
    case GL_TEXTURE_PRIORITY:
        params->priority = ClampUnit(v.units[0]);
        // This case leaves before the shared tail, so it has to validate for itself.
        gc->validate(gc);
        return; // the live copy only, no hook
    default:
        __glRecordError(gc, GL_INVALID_ENUM);
        return;
    }
    // Reached only after a filter, wrap or border colour has been stored; each error path and the
    // priority return earlier. The hook is queued even when the new value equals the old one.
    __glQueueHook(gc, __GL_HW_HOOK_TEXTURE);
    gc->validate(gc);
}

// The border colour is missing on purpose: it needs four values, so the scalar commands must
// answer GL_INVALID_ENUM for it.
bool IsScalarTexParameter(GLenum name) {
    return name == GL_TEXTURE_MAG_FILTER || name == GL_TEXTURE_MIN_FILTER ||
           name == GL_TEXTURE_WRAP_S || name == GL_TEXTURE_WRAP_T || name == GL_TEXTURE_PRIORITY;
}

// The scalar forms take only the scalar names and hand their one value on.
template <typename T, typename Vector>
void ScalarForm(GLenum target, GLenum name, T value, bool (*isScalar)(GLenum), Vector vector) {
    __GLContext* gc = __glContextOutsideBeginEnd();
    if (gc == nullptr) {
        return;
    }
    // This check has to come before the vector call. The vector form reads four values for colour
    // and plane names, and only one exists here, so letting such a name through would read past
    // `value`.
    if (!isScalar(name)) {
        __glRecordError(gc, GL_INVALID_ENUM);
        return;
    }
    // The pointer refers to this function's own parameter and is valid only until the call
    // returns.
    vector(target, name, &value);
}

ParamValues FromFloats(GLenum name, const GLfloat* values) {
    ParamValues v{TruncateToEnum(values[0]), {values[0], 0.0f, 0.0f, 0.0f}};
    // Only the colour names read four values, because for other names the caller's array may hold
    // just one. The name has not been validated yet at this point; an unknown one reads a single
    // value and is rejected later by the setter.
    if (name == GL_TEXTURE_BORDER_COLOR || name == GL_TEXTURE_ENV_COLOR) {
        std::memcpy(v.units, values, sizeof(v.units));
    }
    return v;
}

ParamValues FromIntegers(GLenum name, const GLint* values) {
    // The first value is kept both as an exact integer and in unit form, as the name decides only
    // later which of the two is used: asEnum for filters, wraps and modes, units[0] for the
    // priority.
    ParamValues v{values[0], {IntegerToUnit(values[0]), 0.0f, 0.0f, 0.0f}};
    if (name == GL_TEXTURE_BORDER_COLOR || name == GL_TEXTURE_ENV_COLOR) {
        for (int i = 0; i < 4; ++i) {
            v.units[i] = IntegerToUnit(values[i]);
        }
    }
    return v;
}

// ---- glTexEnv ----------------------------------------------------------------------------------
void SetTexEnv(GLenum target, GLenum name, const ParamValues& v) {
    __GLContext* gc = __glContextOutsideBeginEnd();
    if (gc == nullptr) {
        return;
    }
    // The conversion to ParamValues has already happened, so a wrong target is refused only after
    // the caller's values have been read.
    if (target != GL_TEXTURE_ENV) {
        __glRecordError(gc, GL_INVALID_ENUM);
        return;
    }
    switch (name) {
    case GL_TEXTURE_ENV_MODE: {
        const GLenum mode = static_cast<GLenum>(v.asEnum);
        // The mode is checked before the store, so texEnv.mode keeps its previous value on error.
        if (mode != GL_BLEND && mode != GL_REPLACE && mode != GL_MODULATE && mode != GL_DECAL) {
            __glRecordError(gc, GL_INVALID_ENUM);
            return;
        }
        gc->texEnv.mode = mode;
        __glQueueHook(gc, __GL_HW_HOOK_TEXTURE);
        // The chip may not draw environment BLEND: that moves drawing to software while a
        // complete texture is in use.
        __glUpdateTexEnvBlendFallback(gc);
        break;
    }
    case GL_TEXTURE_ENV_COLOR: {
        // Kept in internal colour units, not as plain [0, 1] values. GetTexEnv therefore has to
        // mark it Kind::Color so that WriteAnswer converts it back.
        __glScaleClampColor(gc, gc->texEnv.color, v.units);
        __glQueueHook(gc, __GL_HW_HOOK_TEXTURE);
        break;
    }
    default:
        __glRecordError(gc, GL_INVALID_ENUM);
        return;
    }
    gc->validate(gc);
}

// Leaves out the environment colour, which makes glTexEnvf and glTexEnvi with that name an error
// rather than a read of four values from one.
bool IsScalarTexEnv(GLenum name) {
    return name == GL_TEXTURE_ENV_MODE;
}

// ---- glTexGen ----------------------------------------------------------------------------------
void SetTexGen(GLenum coord, GLenum name, const GLfloat* values) {
    __GLContext* gc = __glContextOutsideBeginEnd();
    if (gc == nullptr) {
        return;
    }
    // GL_S, GL_T, GL_R and GL_Q are consecutive, so this test also guarantees that coord - GL_S is
    // an index from 0 to 3.
    if (coord < GL_S || coord > GL_Q) {
        __glRecordError(gc, GL_INVALID_ENUM);
        return;
    }
    __GLTexGenCoord& gen = gc->texGen[coord - GL_S];
    switch (name) {
    case GL_TEXTURE_GEN_MODE: {
        const GLenum mode = static_cast<GLenum>(TruncateToEnum(values[0]));
        // Sphere mapping yields only two coordinates. __glSwTexGen relies on this check: its
        // default case treats the remaining mode as a sphere map and has no result of its own for
        // R or Q.
        const bool sphereAllowed = coord == GL_S || coord == GL_T;
        if (mode != GL_EYE_LINEAR && mode != GL_OBJECT_LINEAR &&
            !(mode == GL_SPHERE_MAP && sphereAllowed)) {
            __glRecordError(gc, GL_INVALID_ENUM);
            return;
        }
        gen.mode = mode;
        break;
    }
    case GL_OBJECT_PLANE:
        // Stored exactly as given, because it is later dotted with the object-space position.
        std::memcpy(gen.objectPlane, values, sizeof(gen.objectPlane));
        break;
    case GL_EYE_PLANE: {
        // The plane as a row vector times the inverse of the modelview matrix of the moment:
        // the inverse transpose applied as a point transform.
        if (gc->modelviewTop->inverseState != __GL_INVERSE_VALID) {
            // The inverse is brought up to date only on demand, so this must happen before
            // inverseTranspose is read; otherwise the plane would be transformed by a matrix from
            // an earlier modelview.
            __glUpdateInverseModelview(gc);
        }
        const __GLMatrix& inverse = gc->modelviewTop->inverseTranspose;
        GLfloat plane[4];
        // With a modelview that translates by -5 in z, the plane (0, 0, 1, 0) is stored as (0, 0,
        // 1, 5). An object point at z = 2 has eye z = -3, and the dot product gives -3 + 5 = 2
        // again. Later modelview changes do not touch the stored plane.
        inverse.xform4(plane, values, &inverse);
        std::memcpy(gen.eyePlane, plane, sizeof(gen.eyePlane));
        break;
    }
    default:
        __glRecordError(gc, GL_INVALID_ENUM);
        return;
    }
    gc->validate(gc);
}

bool IsScalarTexGen(GLenum name) {
    return name == GL_TEXTURE_GEN_MODE;
}

// Brings float, double and integer input to float before SetTexGen. Mode enumerants are small
// enough for a float to hold exactly, so they survive the trip and the truncation back; large
// integer or double plane values are rounded.
template <typename T> void TexGenVector(GLenum coord, GLenum name, const T* values) {
    // Only the names that take four values read four.
    const int count = name == GL_OBJECT_PLANE || name == GL_EYE_PLANE ? 4 : 1;
    GLfloat f[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    for (int i = 0; i < count; ++i) {
        f[i] = static_cast<GLfloat>(values[i]);
    }
    SetTexGen(coord, name, f);
}

// ---- parameter counts
// ----------------------------------------------------------------------------
GLint TexParameterCount(GLenum name) {
    // A negative result is the negated error code, here -1280, so one return value carries either
    // a count or an error. The counts have to agree with how many values the vector forms read for
    // the same name.
    if (IsScalarTexParameter(name)) {
        return 1;
    }
    return name == GL_TEXTURE_BORDER_COLOR ? 4 : -GLint(GL_INVALID_ENUM);
}

GLint TexEnvCount(GLenum name) {
    if (name == GL_TEXTURE_ENV_MODE) {
        return 1;
    }
    // The cast to GLint comes before the negation because GL_INVALID_ENUM may be handled as
    // unsigned, where negating would wrap to a large positive number.
    return name == GL_TEXTURE_ENV_COLOR ? 4 : -GLint(GL_INVALID_ENUM);
}

GLint TexGenCount(GLenum name) {
    if (name == GL_TEXTURE_GEN_MODE) {
        return 1;
    }
    // Both planes take four values, matching the names for which TexGenVector reads four.
    return name == GL_OBJECT_PLANE || name == GL_EYE_PLANE ? 4 : -GLint(GL_INVALID_ENUM);
}

// ---- getters -----------------------------------------------------------------------------------
// A getter gathers its answer as floats with the kind of each value, then writes the caller's
// type: colours (internal units) and normalised values have their own integer rule.
enum class Kind { Plain, Color, Normalized };

struct Answer {
    GLfloat values[4];
    // How many values the query returns. The integer colour path in WriteAnswer does not look at
    // it and hands over the whole colour.
    int count;
    Kind kind;
};

template <typename T> void WriteAnswer(const __GLContext* gc, const Answer& a, T* result) {
    // Integer results need a rule per kind, while float and double share one path and differ only
    // in the final cast.
    if constexpr (std::is_same_v<T, GLint>) {
        if (a.kind == Kind::Color) {
            __glUnscaleColorInt(gc, result, a.values);
            return;
        }
        for (int i = 0; i < a.count; ++i) {
            result[i] = a.kind == Kind::Normalized ? __glNormalizedToInt(a.values[i])
                                                   : __glTruncToInt(a.values[i]);
        }
    } else {
        // Conversion works on a full local array of four, and only `count` values are then copied
        // out, so a query for one value writes just one to the caller's memory.
        GLfloat values[4];
        if (a.kind == Kind::Color) {
            __glUnscaleColor(gc, values, a.values);
        } else {
            std::memcpy(values, a.values, sizeof(values));
        }
        for (int i = 0; i < a.count; ++i) {
            result[i] = static_cast<T>(values[i]);
        }
    }
}

template <typename T> void GetTexEnv(GLenum target, GLenum name, T* result) {
    __GLContext* gc = __glContextOutsideBeginEnd();
    if (gc == nullptr) {
        return;
    }
    if (target != GL_TEXTURE_ENV) {
        __glRecordError(gc, GL_INVALID_ENUM);
        return;
    }
    Answer a{};
    switch (name) {
    case GL_TEXTURE_ENV_MODE:
        a = {{static_cast<GLfloat>(gc->texEnv.mode)}, 1, Kind::Plain};
        if constexpr (std::is_same_v<T, GLint>) {
            *result = static_cast<GLint>(gc->texEnv.mode); // exact, not through a float
            return;
        }
        break;
    case GL_TEXTURE_ENV_COLOR:
        a.count = 4;
        a.kind = Kind::Color;
        std::memcpy(a.values, gc->texEnv.color, sizeof(a.values));
        break;
    default:
        __glRecordError(gc, GL_INVALID_ENUM);
        return;
    }
    WriteAnswer(gc, a, result);
}

template <typename T> void GetTexGen(GLenum coord, GLenum name, T* result) {
    __GLContext* gc = __glContextOutsideBeginEnd();
    if (gc == nullptr) {
        return;
    }
    if (coord < GL_S || coord > GL_Q) {
        __glRecordError(gc, GL_INVALID_ENUM);
        return;
    }
    const __GLTexGenCoord& gen = gc->texGen[coord - GL_S];
    // Starts out as a four-value answer to suit the two planes; the mode case lowers the count to
    // 1.
    Answer a{{}, 4, Kind::Plain};
    switch (name) {
    case GL_TEXTURE_GEN_MODE:
        if constexpr (std::is_same_v<T, GLint>) {
            *result = static_cast<GLint>(gen.mode);
            return;
        }
        a.values[0] = static_cast<GLfloat>(gen.mode);
        a.count = 1;
        break;
    case GL_OBJECT_PLANE:
        std::memcpy(a.values, gen.objectPlane, sizeof(a.values));
        break;
    case GL_EYE_PLANE:
        // Returns the plane after its transformation by the inverse modelview, so it matches what
        // was passed to glTexGen only if that matrix was the identity at the time.
        std::memcpy(a.values, gen.eyePlane, sizeof(a.values));
        break;
    default:
        __glRecordError(gc, GL_INVALID_ENUM);
        return;
    }
    WriteAnswer(gc, a, result);
}

template <typename T> void GetTexParameter(GLenum target, GLenum name, T* result) {
    __GLContext* gc = __glContextOutsideBeginEnd();
    if (gc == nullptr) {
        return;
    }
    // The priority and the residency answer for the proxy targets too.
    const bool proxyAllowed = name == GL_TEXTURE_PRIORITY || name == GL_TEXTURE_RESIDENT;
    // Both lookups return an element of the same texParams array; they differ only in whether the
    // two proxy slots can be reached.
    const __GLTexParams* params =
        proxyAllowed ? __glLookupTexBindingCopy(gc, target) : __glLookupTexParamCopy(gc, target);
    if (params == nullptr) {
        __glRecordError(gc, GL_INVALID_ENUM);
        return;
    }
    // Zero means that no enumerant was asked for. This works because the filter and wrap values
    // SetTexParameter accepts are all nonzero.
    GLenum enumValue = 0;
    Answer a{{}, 1, Kind::Plain};
    switch (name) {
    case GL_TEXTURE_MAG_FILTER:
        enumValue = params->magFilter;
        break;
    case GL_TEXTURE_MIN_FILTER:
        enumValue = params->minFilter;
        break;
    case GL_TEXTURE_WRAP_S:
        enumValue = params->wrapS;
        break;
    case GL_TEXTURE_WRAP_T:
        enumValue = params->wrapT;
        break;
    case GL_TEXTURE_BORDER_COLOR:
        // Normalized rather than Color: the border colour is stored as [0, 1] values, unlike the
        // environment colour, so unscaling it would give wrong numbers.
        a = {{}, 4, Kind::Normalized};
        std::memcpy(a.values, params->borderColor, sizeof(a.values));
        break;
    case GL_TEXTURE_PRIORITY:
        a.values[0] = params->priority;
        break;
    case GL_TEXTURE_RESIDENT: {
        __GLTextureObject* object = __glLookupBoundTexture(gc, target);
        // The hardware hook decides if there is one. Without it, a texture counts as resident when
        // its levels pass the check and its mipmap chain is present; the && skips the second test
        // when the first fails.
        const GLboolean resident =
            __glHwHooks.IsTextureResident != nullptr
                ? (__glHwHooks.IsTextureResident(gc, object) ? GL_TRUE : GL_FALSE)
                : static_cast<GLboolean>(__glCheckTextureLevels(gc, &object->state) &&
                                         __glIsMipmapChainPresent(&object->state));
        a.values[0] = resident;
        break;
    }
    default:
        __glRecordError(gc, GL_INVALID_ENUM);
        return;
    }
    if (enumValue != 0) {
        // The integer form writes the enumerant directly, and the other types send it through
        // WriteAnswer as a single plain value.
        if constexpr (std::is_same_v<T, GLint>) {
            *result = static_cast<GLint>(enumValue);
            return;
        }
        a.values[0] = static_cast<GLfloat>(enumValue);
    }
    WriteAnswer(gc, a, result);
}

// ---- texture-coordinate generation
// ---------------------------------------------------------------
inline GLfloat Dot4(const GLfloat* a, const GLfloat* b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
}

// The sphere-map s and t of a vertex from its eye position and normal.
void SphereMap(const __GLGenericVertex* v, GLfloat* s, GLfloat* t) {
    GLfloat u[3];
    // Only the direction from the eye to the vertex matters, so its length is removed first.
    __glNormalize(v->eye, u);
    const GLfloat* n = v->normal;
    const GLfloat a = n[0] * u[0] + n[1] * u[1] + n[2] * u[2];
    // Reflects u about the normal, r = u - 2(n·u)n. This is a true reflection only for a
    // unit-length normal; the normal is used as it stands.
    const GLfloat r[3] = {u[0] - 2.0f * a * n[0], u[1] - 2.0f * a * n[1], u[2] - 2.0f * a * n[2]};
    // For u = (0, 0, -1) and n = (0.6, 0, 0.8), a is -0.8 and r is (0.96, 0, 0.28). Then m = 2 *
    // sqrt(0.9216 + 1.6384) = 3.2, which gives s = 0.96 / 3.2 + 0.5 = 0.8 and t = 0.5.
    const GLfloat m = 2.0f * std::sqrt(r[0] * r[0] + r[1] * r[1] + (r[2] + 1.0f) * (r[2] + 1.0f));
    // m vanishes when r is (0, 0, -1), for example when u points that way and the normal is
    // perpendicular to it. The divisions would be 0 / 0, so the centre of the map is used.
    if (m == 0.0f) {
        *s = 0.5f;
        *t = 0.5f;
        return;
    }
    *s = r[0] / m + 0.5f;
    *t = r[1] / m + 0.5f;
}

// The generated coordinates through the matrix at the top of the texture stack.
void ApplyTextureMatrix(__GLContext* gc, __GLGenericVertex* v, const GLfloat* generated) {
    const __GLMatrix& m = gc->textureTop->matrix;
    // Overwrites v->texture, so it must run once per vertex; a second run would apply the matrix
    // twice. Each caller passes a local array, which keeps input and output from overlapping.
    m.xform4(v->texture, generated, &m);
}

enum class StMode { EyeLinear, ObjectLinear, SphereMap };

// S and T generated by one mode, R and Q as they are.
template <StMode Mode> void TexGenST(__GLContext* gc, __GLGenericVertex* v) {
    // All four are copied because the matrix needs a complete vector, even though only the first
    // two are replaced.
    GLfloat c[4] = {v->texture[0], v->texture[1], v->texture[2], v->texture[3]};
    if constexpr (Mode == StMode::EyeLinear) {
        // Index 0 is S and 1 is T. The enables and stored modes are not consulted here, so this
        // procedure fits only when S and T are both generated with this mode and R and Q are not
        // generated.
        c[0] = Dot4(gc->texGen[0].eyePlane, v->eye);
        c[1] = Dot4(gc->texGen[1].eyePlane, v->eye);
    } else if constexpr (Mode == StMode::ObjectLinear) {
        c[0] = Dot4(gc->texGen[0].objectPlane, v->obj);
        c[1] = Dot4(gc->texGen[1].objectPlane, v->obj);
    } else {
        SphereMap(v, &c[0], &c[1]);
    }
    ApplyTextureMatrix(gc, v, c);
}

} // namespace

// ---- targets and accessors
// -----------------------------------------------------------------------
GLint __glTextureTargetIndex(GLenum target) {
    // The result indexes texParams, curTexState and boundObject alike, so the order must stay the
    // same for all three: real targets first, then their proxies.
    switch (target) {
    case GL_TEXTURE_1D:
        return 0;
    case GL_TEXTURE_2D:
        return 1;
    case GL_PROXY_TEXTURE_1D:
        return 2;
    case GL_PROXY_TEXTURE_2D:
        return 3;
    default:
        return -1;
    }
}

__GLTexParams* __glLookupTexParamCopy(__GLContext* gc, GLenum target) {
    const GLint t = __glTextureTargetIndex(target);
    // Restricted to slots 0 and 1, which is what makes parameter commands on a proxy target fail
    // with GL_INVALID_ENUM.
    return t == 0 || t == 1 ? &gc->texParams[t] : nullptr;
}

__GLTexParams* __glLookupTexBindingCopy(__GLContext* gc, GLenum target) {
    const GLint t = __glTextureTargetIndex(target);
    // Accepts the proxy slots as well; GetTexParameter uses it for the priority and residency
    // queries.
    return t >= 0 ? &gc->texParams[t] : nullptr;
}

__GLTextureState* __glLookupTextureState(__GLContext* gc, GLenum target) {
    const GLint t = __glTextureTargetIndex(target);
    return t >= 0 ? gc->curTexState[t] : nullptr;
}

__GLTextureObject* __glLookupBoundTexture(__GLContext* gc, GLenum target) {
    const GLint t = __glTextureTargetIndex(target);
    return t >= 0 ? gc->boundObject[t] : nullptr;
}

// ---- commands ----------------------------------------------------------------------------------
void __glImmTexParameterfv(GLenum target, GLenum name, const GLfloat* values) {
    // The conversion runs before the context and the name are checked, so `values` must point to
    // at least one readable value even when the call ends in an error.
    SetTexParameter(target, name, FromFloats(name, values));
}

void __glImmTexParameteriv(GLenum target, GLenum name, const GLint* values) {
    SetTexParameter(target, name, FromIntegers(name, values));
}

void __glImmTexParameterf(GLenum target, GLenum name, GLfloat value) {
    ScalarForm(target, name, value, IsScalarTexParameter, __glImmTexParameterfv);
}

void __glImmTexParameteri(GLenum target, GLenum name, GLint value) {
    // A priority given this way follows the integer rule: 1 becomes 3 / 4294965000, practically 0,
    // and not the full priority that 1.0f means in the float form.
    ScalarForm(target, name, value, IsScalarTexParameter, __glImmTexParameteriv);
}

void __glImmTexEnvfv(GLenum target, GLenum name, const GLfloat* values) {
    SetTexEnv(target, name, FromFloats(name, values));
}

void __glImmTexEnviv(GLenum target, GLenum name, const GLint* values) {
    SetTexEnv(target, name, FromIntegers(name, values));
}

void __glImmTexEnvf(GLenum target, GLenum name, GLfloat value) {
    ScalarForm(target, name, value, IsScalarTexEnv, __glImmTexEnvfv);
}

void __glImmTexEnvi(GLenum target, GLenum name, GLint value) {
    ScalarForm(target, name, value, IsScalarTexEnv, __glImmTexEnviv);
}

void __glImmTexGenfv(GLenum coord, GLenum name, const GLfloat* values) {
    TexGenVector(coord, name, values);
}

void __glImmTexGendv(GLenum coord, GLenum name, const GLdouble* values) {
    TexGenVector(coord, name, values);
}

void __glImmTexGeniv(GLenum coord, GLenum name, const GLint* values) {
    TexGenVector(coord, name, values);
}

void __glImmTexGenf(GLenum coord, GLenum name, GLfloat value) {
    ScalarForm(coord, name, value, IsScalarTexGen, __glImmTexGenfv);
}

void __glImmTexGend(GLenum coord, GLenum name, GLdouble value) {
    ScalarForm(coord, name, value, IsScalarTexGen, __glImmTexGendv);
}

void __glImmTexGeni(GLenum coord, GLenum name, GLint value) {
    ScalarForm(coord, name, value, IsScalarTexGen, __glImmTexGeniv);
}

GLint __glTexParameterfvParamCount(GLenum name) {
    // The float and integer forms accept the same names with the same number of values, so they
    // share one count.
    return TexParameterCount(name);
}
GLint __glTexParameterivParamCount(GLenum name) {
    return TexParameterCount(name);
}
GLint __glTexEnvfvParamCount(GLenum name) {
    return TexEnvCount(name);
}
GLint __glTexEnvivParamCount(GLenum name) {
    return TexEnvCount(name);
}
GLint __glTexGendvParamCount(GLenum name) {
    return TexGenCount(name);
}
GLint __glTexGenfvParamCount(GLenum name) {
    return TexGenCount(name);
}
GLint __glTexGenivParamCount(GLenum name) {
    return TexGenCount(name);
}

// ---- getters -----------------------------------------------------------------------------------
void __glImmGetTexEnvfv(GLenum target, GLenum name, GLfloat* result) {
    GetTexEnv(target, name, result);
}
void __glImmGetTexEnviv(GLenum target, GLenum name, GLint* result) {
    GetTexEnv(target, name, result);
}
void __glImmGetTexGenfv(GLenum coord, GLenum name, GLfloat* result) {
    GetTexGen(coord, name, result);
}
void __glImmGetTexGendv(GLenum coord, GLenum name, GLdouble* result) {
    GetTexGen(coord, name, result);
}
void __glImmGetTexGeniv(GLenum coord, GLenum name, GLint* result) {
    GetTexGen(coord, name, result);
}
void __glImmGetTexParameterfv(GLenum target, GLenum name, GLfloat* result) {
    GetTexParameter(target, name, result);
}
void __glImmGetTexParameteriv(GLenum target, GLenum name, GLint* result) {
    GetTexParameter(target, name, result);
}

// ---- texture-coordinate procedures
// -------------------------------------------------------------------
void __glSwTexGenEyeLinearST(__GLContext* gc, __GLGenericVertex* v) {
    TexGenST<StMode::EyeLinear>(gc, v);
}

void __glSwTexGenObjectLinearST(__GLContext* gc, __GLGenericVertex* v) {
    TexGenST<StMode::ObjectLinear>(gc, v);
}

void __glSwTexGenSphereMapST(__GLContext* gc, __GLGenericVertex* v) {
    TexGenST<StMode::SphereMap>(gc, v);
}

void __glSwTexGen(__GLContext* gc, __GLGenericVertex* v) {
    GLfloat c[4] = {v->texture[0], v->texture[1], v->texture[2], v->texture[3]};
    GLfloat sphere[2];
    bool sphereDone = false; // S and T share one sphere-map computation
    for (int k = 0; k < 4; ++k) {
        // A coordinate that is not generated keeps the vertex's own value in c[k].
        if (!gc->enables.texGen[k]) {
            continue;
        }
        const __GLTexGenCoord& gen = gc->texGen[k];
        switch (gen.mode) {
        case GL_EYE_LINEAR:
            c[k] = Dot4(gen.eyePlane, v->eye);
            break;
        case GL_OBJECT_LINEAR:
            c[k] = Dot4(gen.objectPlane, v->obj);
            break;
        default: // GL_SPHERE_MAP, S and T only
            if (!sphereDone) {
                SphereMap(v, &sphere[0], &sphere[1]);
                sphereDone = true;
            }
            // Only S (k = 0) and T (k = 1) can have this mode, so k & 1 picks s or t and always
            // stays inside the two-element array.
            c[k] = sphere[k & 1];
            break;
        }
    }
    // Applied after the loop because each output of the matrix can depend on all four coordinates.
    ApplyTextureMatrix(gc, v, c);
}

void __glSwTexMatrixOnly(__GLContext* gc, __GLGenericVertex* v) {
    // Copied first because the transform writes its result into v->texture, the same place the
    // input comes from.
    const GLfloat c[4] = {v->texture[0], v->texture[1], v->texture[2], v->texture[3]};
    ApplyTextureMatrix(gc, v, c);
}
