// Lighting state: the eight lights, the front and back materials, the light model, colour
// material and the shade model, with their commands, defaults and getters; the per-light and
// per-face values every validation derives from them; and the context's cache of power tables,
// through which specular highlights and spot cones are evaluated without a power function per
// vertex. The per-vertex lighting procedures are in lightvertex.cpp.
#include <bit>
#include <climits>
#include <cmath>
#include <cstring>

#include "glstate/glstate.h"
#include "spine/spine.h"

namespace {

// ---- power tables -------------------------------------------------------------------------------
// Below the threshold x^e < 0.0005 and counts as zero; the cache gives back an unreferenced
// table's memory only once it holds this many tables.
constexpr GLdouble kPowerFloor = 0.0005;
constexpr GLint kCacheKeepBelow = 32;
constexpr GLint kCacheGrowth = 6; // entries added when the cache is full

// The cache header and its entries share one allocation, so growing the cache can move both. Any
// cache or entry pointer taken before a reallocation must be fetched again afterwards.
SIZE_T CacheBytes(GLint capacity) {
    return sizeof(__GLPowerTableCache) + SIZE_T(capacity) * sizeof(__GLPowerTableEntry);
}

// Binary search: the index of the exponent, or -1 with the insertion point in *insertAt.
GLint FindPowerTable(__GLPowerTableCache* cache, GLfloat exponent, GLint* insertAt) {
    const __GLPowerTableEntry* entries = cache->Entries();
    GLint lo = 0;
    GLint hi = cache->count;
    // Entries are kept sorted by exponent: those before lo are smaller than the one sought, those
    // from hi on are larger. With exponents 0, 10 and 50 and 20 sought, mid 1 moves lo to 2, mid 2
    // moves hi to 2, and the insertion point is 2.
    while (lo < hi) {
        const GLint mid = (lo + hi) / 2;
        // Exact equality is enough here, because only bit-identical settings need to share a
        // table; -0.0 also compares equal to 0.0 and shares its table. *insertAt is left unwritten
        // on a hit.
        if (entries[mid].exponent == exponent) {
            return mid;
        }
        if (exponent < entries[mid].exponent) {
            hi = mid;
        } else {
            lo = mid + 1;
        }
    }
    *insertAt = lo;
    return -1;
}

// (t + k (1 - t) / 255)^e in double for k = 0..255, the last one at x = 1 exactly.
void BuildPowerTable(__GLPowerTable* table, GLfloat exponent) {
    const GLdouble e = exponent;
    // Solving x^e = 0.0005 for x gives the threshold: about 0.468 for e = 10 and about 0.942 for e
    // = 128. Exponent 0 is taken apart to avoid dividing by zero; t = 0 then covers the whole of
    // [0, 1], and every entry is 1 because pow(x, 0) is 1 even at x = 0.
    const GLdouble t = exponent == 0.0f ? 0.0 : std::pow(kPowerFloor, 1.0 / e);
    const GLdouble step = (1.0 - t) / 255.0;
    // This first reference belongs to whoever asked __glGetPowerTable for the table.
    table->refCount = 1;
    table->exponent = exponent;
    table->threshold = static_cast<GLfloat>(t);
    // The inverse of step: (x - threshold) * scale turns an x in [threshold, 1] into a position
    // from 0 to 255. For e = 10 the scale is about 479, so x = 1 gives 0.532 * 479, or 255.
    // Exponents up to 128 keep t well below 1, so the divisor stays clear of zero.
    table->scale = static_cast<GLfloat>(255.0 / (1.0 - t));
    for (int k = 0; k < 255; ++k) {
        table->values[k] = static_cast<GLfloat>(std::pow(t + k * step, e));
    }
    // Stored directly, so that rounding in t + 255 * step cannot leave the full-strength entry
    // slightly off 1.
    table->values[255] = 1.0f;
}

// A table reference as a light or face keeps it; a missing table has no values.
template <typename Ref> void CopyTable(Ref& ref, __GLPowerTable* table) {
    ref.table = table;
    ref.values = table != nullptr ? table->values : nullptr;
    ref.threshold = table != nullptr ? table->threshold : 0.0f;
    ref.scale = table != nullptr ? table->scale : 256.0f;
}

// The face counterpart of CopyTable, needed because a face keeps the table and its values beside
// specularTable rather than in it. Neither function touches the reference count, so the caller
// releases the old table and passes in a reference it already owns.
void SetFaceTable(__GLFaceLighting& face, __GLPowerTable* table) {
    face.table = table;
    face.values = table != nullptr ? table->values : nullptr;
    face.specularTable.threshold = table != nullptr ? table->threshold : 0.0f;
    face.specularTable.scale = table != nullptr ? table->scale : 256.0f;
}

// ---- checks of the float and integer forms ------------------------------------------------------
// A float outside [0, max] on its bits: any negative value but -0.0 (negative NaN included), or
// one above max (positive NaN and infinity included).
bool OutsideRange(GLfloat v, GLfloat max) {
    // Non-negative floats sort in the same order as their bits read as integers. 128.0f is
    // 0x43000000, so the next float up, 0x43000001, is already outside, as is infinity at
    // 0x7F800000. -1.0f is 0xBF800000 and fails the first test, while -0.0 is exactly 0x80000000
    // and passes both.
    return std::bit_cast<GLuint>(v) > 0x80000000u ||
           std::bit_cast<GLint>(v) > std::bit_cast<GLint>(max);
}
// The conversion to float may round large integers, but the limits used here are small enough for
// that not to change the answer.
bool OutsideRange(GLint v, GLfloat max) {
    return v < 0 || GLfloat(v) > max;
}
// The comparison is strict so that -0.0, whose bits are exactly 0x80000000, counts as not
// negative. No upper limit is tested.
bool Negative(GLfloat v) {
    return std::bit_cast<GLuint>(v) > 0x80000000u;
}
bool Negative(GLint v) {
    return v < 0;
}
// A model flag: a float is true unless +0 or -0.
bool Flag(GLfloat v) {
    // Masking off the sign bit makes both zeros false; any other bit pattern, NaN included, is
    // true.
    return (std::bit_cast<GLuint>(v) & 0x7FFFFFFFu) != 0;
}
bool Flag(GLint v) {
    return v != 0;
}

// These two overloads let the templates below pick the float or integer colour conversion from the
// parameter type alone.
void ScaleColorOf(const __GLContext* gc, GLfloat* out, const GLfloat* in) {
    __glScaleColor(gc, out, in);
}
void ScaleColorOf(const __GLContext* gc, GLfloat* out, const GLint* in) {
    __glScaleColorInt(gc, out, in);
}

// The attenuation factor a name stands for.
GLfloat& Attenuation(__GLLight& l, GLenum pname) {
    // The caller must already have narrowed pname to the three attenuation names, since anything
    // else falls through to the quadratic factor.
    switch (pname) {
    case GL_CONSTANT_ATTENUATION:
        return l.constantAttenuation;
    case GL_LINEAR_ATTENUATION:
        return l.linearAttenuation;
    default:
        return l.quadraticAttenuation;
    }
}

// Integers are converted by value and not normalised as colours are: a position of 5 becomes 5.0.
template <typename T> void CopyFloats(GLfloat* out, const T* in, int n) {
    for (int i = 0; i < n; ++i) {
        out[i] = static_cast<GLfloat>(in[i]);
    }
}

// ---- glLight ------------------------------------------------------------------------------------
template <typename T> void SetLight(GLenum light, GLenum pname, const T* params) {
    // A null context ends the command before any state has been read or changed.
    __GLContext* gc = __glContextOutsideBeginEnd();
    if (gc == nullptr) {
        return;
    }
    // The subtraction is unsigned, so a name below GL_LIGHT0 wraps round to a huge index and the
    // single comparison below rejects names on both sides of the range. GL_LIGHT0 - 1 gives
    // 0xFFFFFFFF.
    const GLuint index = light - GL_LIGHT0;
    if (index >= __GL_MAX_LIGHTS) {
        __glRecordError(gc, GL_INVALID_ENUM);
        return;
    }
    __GLLight& l = gc->lighting.lights[index];
    switch (pname) {
    case GL_AMBIENT:
        ScaleColorOf(gc, l.ambient, params);
        break;
    case GL_DIFFUSE:
        ScaleColorOf(gc, l.diffuse, params);
        break;
    case GL_SPECULAR:
        ScaleColorOf(gc, l.specular, params);
        break;
    case GL_POSITION: {
        // The position is transformed by the modelview matrix in force at this call, so later
        // matrix changes do not move the light. The untransformed position is kept as well because
        // __glComputeSpotDirection needs it.
        CopyFloats(l.position, params, 4);
        const __GLMatrix& mv = gc->modelviewTop->matrix;
        mv.xform4(l.eyePosition, l.position, &mv);
        break;
    }
    case GL_SPOT_DIRECTION:
        CopyFloats(l.spotDirection, params, 3);
        l.spotDirection[3] = 1.0f;
        // This replaces the object-space direction just stored with its eye-space form, in place.
        // It must therefore run exactly once for each direction set; a second run would transform
        // the result again.
        __glComputeSpotDirection(gc, static_cast<GLint>(index));
        break;
    case GL_SPOT_EXPONENT:
        if (OutsideRange(params[0], 128.0f)) {
            __glRecordError(gc, GL_INVALID_VALUE);
            return;
        }
        l.spotExponent = static_cast<GLfloat>(params[0]);
        break;
    case GL_SPOT_CUTOFF:
        // 180 means no cone and is accepted on its own, outside the normal range of 0 to 90. So 45
        // and 180 pass, while 120 is refused.
        if (static_cast<GLfloat>(params[0]) != 180.0f && OutsideRange(params[0], 90.0f)) {
            __glRecordError(gc, GL_INVALID_VALUE);
            return;
        }
        l.spotCutoff = static_cast<GLfloat>(params[0]);
        break;
    case GL_CONSTANT_ATTENUATION:
    case GL_LINEAR_ATTENUATION:
    case GL_QUADRATIC_ATTENUATION:
        if (Negative(params[0])) {
            __glRecordError(gc, GL_INVALID_VALUE);
            return;
        }
        Attenuation(l, pname) = static_cast<GLfloat>(params[0]);
        break;
    default:
        __glRecordError(gc, GL_INVALID_ENUM);
        return;
    }
    // Every error path above returns first, so a refused call neither changes the light nor asks
    // for validation.
    gc->validate(gc);
}

// The scalar forms take the single-valued names only, checked before the light.
template <typename T> void SetLightScalar(GLenum light, GLenum pname, T param) {
    // The five single-valued names have consecutive enum values from GL_SPOT_EXPONENT to
    // GL_QUADRATIC_ATTENUATION, so a range test covers them. It also protects memory: SetLight
    // would read three or four values through &param for a position, direction or colour.
    if (pname < GL_SPOT_EXPONENT || pname > GL_QUADRATIC_ATTENUATION) {
        if (__GLContext* gc = __glContextOutsideBeginEnd()) {
            __glRecordError(gc, GL_INVALID_ENUM);
        }
        return;
    }
    SetLight(light, pname, &param);
}

// ---- glLightModel -------------------------------------------------------------------------------
template <typename T> void SetLightModel(GLenum pname, const T* params) {
    __GLContext* gc = __glContextOutsideBeginEnd();
    if (gc == nullptr) {
        return;
    }
    __GLLightingState& lighting = gc->lighting;
    switch (pname) {
    case GL_LIGHT_MODEL_LOCAL_VIEWER:
        lighting.localViewer = Flag(params[0]);
        break;
    case GL_LIGHT_MODEL_TWO_SIDE:
        lighting.twoSide = Flag(params[0]);
        break;
    case GL_LIGHT_MODEL_AMBIENT:
        ScaleColorOf(gc, lighting.lightModelAmbient, params);
        break;
    default:
        __glRecordError(gc, GL_INVALID_ENUM);
        return;
    }
    gc->validate(gc);
}

template <typename T> void SetLightModelScalar(GLenum pname, T param) {
    // The ambient colour is refused here because SetLightModel would read four values through the
    // address of a single one.
    if (pname != GL_LIGHT_MODEL_LOCAL_VIEWER && pname != GL_LIGHT_MODEL_TWO_SIDE) {
        if (__GLContext* gc = __glContextOutsideBeginEnd()) {
            __glRecordError(gc, GL_INVALID_ENUM);
        }
        return;
    }
    SetLightModel(pname, &param);
}

bool IsFace(GLenum face) {
    return face == GL_FRONT || face == GL_BACK || face == GL_FRONT_AND_BACK;
}

// ---- glMaterial ---------------------------------------------------------------------------------
template <typename T>
GLenum SetMaterial(const __GLContext* gc, __GLMaterial* m, GLenum pname, const T* params) {
    // The error is returned rather than recorded, so that Material can record it while
    // __glSetMaterialfv and __glSetMaterialiv hand it to their callers. On an error the material
    // is left as it was.
    switch (pname) {
    case GL_AMBIENT:
        ScaleColorOf(gc, m->ambient, params);
        break;
    case GL_DIFFUSE:
        ScaleColorOf(gc, m->diffuse, params);
        break;
    case GL_SPECULAR:
        ScaleColorOf(gc, m->specular, params);
        break;
    case GL_EMISSION:
        ScaleColorOf(gc, m->emission, params);
        break;
    case GL_SHININESS:
        if (OutsideRange(params[0], 128.0f)) {
            return GL_INVALID_VALUE;
        }
        m->shininess = static_cast<GLfloat>(params[0]);
        break;
    case GL_AMBIENT_AND_DIFFUSE:
        ScaleColorOf(gc, m->ambient, params);
        ScaleColorOf(gc, m->diffuse, params);
        break;
    case GL_COLOR_INDEXES: // given as ambient, diffuse, specular
        // Indexes are stored as plain numbers, without the colour scaling the other vector
        // parameters get.
        m->ambientIndex = static_cast<GLfloat>(params[0]);
        m->diffuseIndex = static_cast<GLfloat>(params[1]);
        m->specularIndex = static_cast<GLfloat>(params[2]);
        break;
    default:
        return GL_INVALID_ENUM;
    }
    return GL_NO_ERROR;
}

// Allowed inside Begin/End: the vertices still waiting are lit with the material they had.
template <typename T> void Material(GLenum face, GLenum pname, const T* params) {
    __GLContext* gc = __glGetCurrentContext();
    if (!IsFace(face)) {
        __glRecordError(gc, GL_INVALID_ENUM);
        return;
    }
    // The parameter name has not been checked yet, so even a call that ends in an error completes
    // the pending vertices. The flush has to come before the first store below.
    if (__glInBeginEnd(gc) && gc->colorNeeds != 0) {
        gc->completePendingProc(gc);
    }
    __GLLightingState& lighting = gc->lighting;
    // FRONT_AND_BACK stores the front first and stops at its error.
    GLenum error = SetMaterial(
        gc, face == GL_BACK ? &lighting.backMaterial : &lighting.frontMaterial, pname, params);
    // SetMaterial's result depends only on pname and params, so once the front has succeeded the
    // back does too: either both faces change or neither does.
    if (error == GL_NO_ERROR && face == GL_FRONT_AND_BACK) {
        error = SetMaterial(gc, &lighting.backMaterial, pname, params);
    }
    if (error != GL_NO_ERROR) {
        __glRecordError(gc, error);
        return;
    }
    gc->validate(gc);
    // With colour material enabled in RGBA mode, the tracked parameter is overwritten with the
    // current colour again, so a glMaterial value for that parameter on a tracked face does not
    // last.
    if (gc->enables.colorMaterial) {
        __glApplyColorMaterial(gc);
    }
}

template <typename T> void MaterialScalar(GLenum face, GLenum pname, T param) {
    // Shininess is the only material parameter with a single value; any other name would make
    // SetMaterial read beyond param.
    if (pname != GL_SHININESS) {
        __glRecordError(__glGetCurrentContext(), GL_INVALID_ENUM);
        return;
    }
    Material(face, pname, &param);
}

// ---- derived values -----------------------------------------------------------------------------
const GLfloat* Reciprocals(const __GLContext* gc, GLfloat (&recip)[4]) {
    // Stored colours carry the framebuffer's colour scale. These factors take it out again, either
    // to get a plain [0, 1] value or to keep a product of two scaled colours from being scaled
    // twice.
    const __GLColorScale* s = gc->colorScale;
    recip[0] = s->redRecip;
    recip[1] = s->greenRecip;
    recip[2] = s->blueRecip;
    recip[3] = s->alphaRecip;
    return recip;
}

void ComputeFaceAlpha(const __GLContext* gc, const __GLMaterial& m, __GLFaceLighting& face) {
    // The limit is in scaled units, as is the material's alpha: with a maximum of 255, a diffuse
    // alpha of 1.5 is stored as 382.5 and limited to 255. Alpha comes from the diffuse colour
    // alone, which is why TrackColor can refresh it without the rest of the face.
    const GLfloat max = gc->colorScale->alphaMax;
    const GLfloat a = m.diffuse[3];
    face.alpha = a > 0.0f ? (a < max ? a : max) : 0.0f; // NaN gives 0
}

void ComputeFaceLighting(__GLContext* gc, const __GLMaterial& m, __GLFaceLighting& face) {
    GLfloat recip[4];
    Reciprocals(gc, recip);
    const GLfloat* ambient = gc->lighting.lightModelAmbient;
    for (int i = 0; i < 3; ++i) {
        // The part of the colour that depends on no light. Both ambient factors are scaled, so one
        // scale is divided out: at a scale of 255, 0.2 times 0.2 is 51 * 51 / 255 = 10.2, which is
        // 0.04 scaled. The emission is a single scaled colour and is added as it stands.
        face.baseColor[i] = m.emission[i] + m.ambient[i] * recip[i] * ambient[i];
    }
    ComputeFaceAlpha(gc, m, face);
    // The table is looked up again only when the shininess has changed or no table is held. After
    // a failed allocation the pointer stays null, so each later call tries again.
    if (face.table == nullptr || face.shininess != m.shininess) {
        face.shininess = m.shininess;
        // Releasing may free the table while the face still points to it, so the replacement must
        // follow at once. Should the new table be unobtainable, SetFaceTable clears the pointers
        // rather than leaving the released ones.
        __glReleasePowerTable(gc, face.table);
        SetFaceTable(face, __glGetPowerTable(gc, m.shininess));
    }
}

void BuildLightList(__GLContext* gc) {
    gc->lightList = nullptr;
    for (int i = 0; i < __GL_MAX_LIGHTS; ++i) {
        if (gc->enables.light[i]) {
            // Each enabled light is pushed on the front, so the list runs from the highest index
            // down: lights 0, 2 and 5 give 5, 2, 0. Disabled lights may keep an old nextLight, but
            // nothing in the rebuilt list leads to them.
            gc->lightSetup[i].nextLight = gc->lightList;
            gc->lightList = &gc->lightSetup[i];
        }
    }
}

void SetupLight(__GLContext* gc, int index) {
    // The application's settings are read from light and the values derived from them go to l.
    // Validation does this for enabled lights only, so the entry of a disabled light may be out of
    // date until it is enabled and validated.
    const __GLLight& light = gc->lighting.lights[index];
    __GLLightSetup& l = gc->lightSetup[index];
    std::memcpy(l.eyePosition, light.eyePosition, sizeof(l.eyePosition));
    l.constantAttenuation = light.constantAttenuation;
    l.linearAttenuation = light.linearAttenuation;
    l.quadraticAttenuation = light.quadraticAttenuation;
    // The factor converts degrees to radians: a cutoff of 60 gives a cosine of 0.5.
    l.cosCutoff = static_cast<GLfloat>(std::cos(light.spotCutoff * 0.017453292));
    l.noSpot = light.spotCutoff == 180.0f;
    // A zero constant factor is legal, so the division is skipped and the field keeps its earlier
    // value; it has meaning only while constantAttenuation is not zero.
    if (light.constantAttenuation != 0.0f) {
        l.invConstantAttenuation = 1.0f / light.constantAttenuation;
    }
    GLfloat recip[4];
    Reciprocals(gc, recip);
    for (int i = 0; i < 3; ++i) {
        // Light colours are taken back to unscaled units here, so that multiplying them by a
        // scaled material colour gives a result that carries the scale once.
        l.ambient[i] = light.ambient[i] * recip[i];
        l.diffuse[i] = light.diffuse[i] * recip[i];
        l.specular[i] = light.specular[i] * recip[i];
    }
    // A single brightness for the specular and diffuse colours, using the usual luminance weights
    // for red, green and blue. The weights add up to 1, so a white light of 1.0 gives 1.0.
    l.ciSpecular = 0.3f * l.specular[0] + 0.59f * l.specular[1] + 0.11f * l.specular[2];
    l.ciDiffuse = 0.3f * l.diffuse[0] + 0.59f * l.diffuse[1] + 0.11f * l.diffuse[2];
    // From the stored eye-space direction every time, so that a direction an attribute pop
    // brought back is the one used.
    __glNormalize(light.spotDirection, l.unitSpotDirection);
    // A light without a cone needs no table, but one it already holds is kept, and setting the
    // same exponent with a cone again costs no lookup. A null table forces a new attempt even if
    // the exponent matches.
    if (!l.noSpot && (l.spotTable.table == nullptr || l.spotExponent != light.spotExponent)) {
        l.spotExponent = light.spotExponent;
        __glReleasePowerTable(gc, l.spotTable.table);
        CopyTable(l.spotTable, __glGetPowerTable(gc, light.spotExponent));
    }
    // A directional light: its direction and the half vector for an infinite viewer.
    __glNormalize(l.eyePosition, l.direction);
    // In eye space an infinite viewer lies along (0, 0, 1), so adding 1 to z sums the two unit
    // vectors. A light along (1, 0, 0) gives (1, 0, 1), normalised to about (0.707, 0, 0.707). The
    // direction must be normalised first, or the sum would lean toward the longer vector.
    const GLfloat toViewer[3] = {l.direction[0], l.direction[1], l.direction[2] + 1.0f};
    __glNormalize(toViewer, l.halfVector);
}

void InitMaterial(__GLContext* gc, __GLMaterial& m) {
    static constexpr GLfloat kAmbient[4] = {0.2f, 0.2f, 0.2f, 1.0f};
    static constexpr GLfloat kDiffuse[4] = {0.8f, 0.8f, 0.8f, 1.0f};
    static constexpr GLfloat kBlack[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    // Defaults are stored scaled like any colour set by a command, so the context's colour scale
    // must be in place before __glInitLighting runs.
    __glScaleColor(gc, m.ambient, kAmbient);
    __glScaleColor(gc, m.diffuse, kDiffuse);
    __glScaleColor(gc, m.specular, kBlack);
    __glScaleColor(gc, m.emission, kBlack);
    m.shininess = 0.0f;
    m.ambientIndex = 0.0f;
    m.specularIndex = 1.0f;
    m.diffuseIndex = 1.0f;
}

// Colour material: the current colour into the material parameter it tracks, and what that
// parameter feeds recomputed.
void TrackColor(__GLContext* gc, const GLfloat* color, __GLMaterial& m, __GLFaceLighting& face) {
    // The colour arrives already scaled, in the same units as the material, so it can be copied as
    // it is. Each case recomputes only what its parameter feeds in the face.
    switch (gc->lighting.colorMaterialMode) {
    case GL_AMBIENT:
        std::memcpy(m.ambient, color, sizeof(m.ambient));
        ComputeFaceLighting(gc, m, face);
        break;
    case GL_DIFFUSE:
        std::memcpy(m.diffuse, color, sizeof(m.diffuse));
        // Diffuse contributes only its alpha to the face values, so the base colour need not be
        // recomputed.
        ComputeFaceAlpha(gc, m, face);
        break;
    case GL_SPECULAR:
        // Nothing in the face values is computed from the specular colour, so storing it is
        // enough.
        std::memcpy(m.specular, color, sizeof(m.specular));
        break;
    case GL_EMISSION:
        std::memcpy(m.emission, color, sizeof(m.emission));
        ComputeFaceLighting(gc, m, face);
        break;
    default: // GL_AMBIENT_AND_DIFFUSE
        std::memcpy(m.ambient, color, sizeof(m.ambient));
        std::memcpy(m.diffuse, color, sizeof(m.diffuse));
        ComputeFaceLighting(gc, m, face);
        break;
    }
}

// ---- getters ------------------------------------------------------------------------------------
// The integer form of a value that is not a colour: truncated toward zero, saturated, NaN 0.
GLint Truncate(GLfloat v) {
    // The test is written in the negative so that NaN, which fails every comparison, also enters
    // this branch. -2147483648 itself comes here too and correctly gives INT_MIN.
    if (!(v > -2147483648.0f)) {
        return std::isnan(v) ? 0 : INT_MIN;
    }
    // The bound is 2^31, which a float holds exactly; INT_MAX would round up to it. The largest
    // float below it, 2147483520, still fits, so the cast cannot overflow. Truncation takes -1.7
    // to -1.
    return v < 2147483648.0f ? static_cast<GLint>(v) : INT_MAX;
}

// Writes n values, colours back in [0, 1] units (or their integer form).
template <typename T>
void PutValues(const __GLContext* gc, T* out, const GLfloat* values, int n, bool color) {
    // Colours are converted as a whole by the unscale functions, so n applies only to the other
    // values.
    if (color) {
        if constexpr (std::is_same_v<T, GLint>) {
            __glUnscaleColorInt(gc, out, values);
        } else {
            __glUnscaleColor(gc, out, values);
        }
        return;
    }
    for (int i = 0; i < n; ++i) {
        if constexpr (std::is_same_v<T, GLint>) {
            out[i] = Truncate(values[i]);
        } else {
            out[i] = values[i];
        }
    }
}

// The stored values a light parameter reads, NULL for a name glGetLight does not know.
const GLfloat* LightField(__GLLight& l, GLenum pname) {
    // The result points into the light itself, so it reflects the current state and must not be
    // kept across a later change.
    switch (pname) {
    case GL_AMBIENT:
        return l.ambient;
    case GL_DIFFUSE:
        return l.diffuse;
    case GL_SPECULAR:
        return l.specular;
    case GL_POSITION:
        return l.eyePosition; // in eye space, as stored
    case GL_SPOT_DIRECTION:
        // By now this is the eye-space direction, because __glComputeSpotDirection transformed it
        // in place. It is not normalised; the unit vector is kept in the light's setup entry.
        return l.spotDirection;
    case GL_SPOT_EXPONENT:
        return &l.spotExponent;
    case GL_SPOT_CUTOFF:
        return &l.spotCutoff;
    case GL_CONSTANT_ATTENUATION:
    case GL_LINEAR_ATTENUATION:
    case GL_QUADRATIC_ATTENUATION:
        return &Attenuation(l, pname);
    default:
        return nullptr;
    }
}

// The same for a material; the colour indexes are gathered into `indexes` in their GL order.
const GLfloat* MaterialField(const __GLMaterial& m, GLenum pname, GLfloat (&indexes)[3]) {
    // For the colour indexes the result points into the caller's array, which must outlive its
    // use. GL_AMBIENT_AND_DIFFUSE can be set but not read, as it names two separate values, so it
    // ends in the null case.
    switch (pname) {
    case GL_AMBIENT:
        return m.ambient;
    case GL_DIFFUSE:
        return m.diffuse;
    case GL_SPECULAR:
        return m.specular;
    case GL_EMISSION:
        return m.emission;
    case GL_SHININESS:
        return &m.shininess;
    case GL_COLOR_INDEXES:
        indexes[0] = m.ambientIndex;
        indexes[1] = m.diffuseIndex;
        indexes[2] = m.specularIndex;
        return indexes;
    default:
        return nullptr;
    }
}

bool IsColorName(GLenum pname) {
    // Only these names are stored scaled. A position also has four values but must be returned
    // without unscaling, so the count alone could not tell them apart.
    return pname == GL_AMBIENT || pname == GL_DIFFUSE || pname == GL_SPECULAR ||
           pname == GL_EMISSION;
}

template <typename T> void GetLight(GLenum light, GLenum pname, T* result) {
    __GLContext* gc = __glContextOutsideBeginEnd();
    if (gc == nullptr) {
        return;
    }
    const GLuint index = light - GL_LIGHT0;
    const GLfloat* values =
        index < __GL_MAX_LIGHTS ? LightField(gc->lighting.lights[index], pname) : nullptr;
    // A bad light and a bad parameter name both arrive here as null and give the same error, with
    // result left untouched.
    if (values == nullptr) {
        __glRecordError(gc, GL_INVALID_ENUM);
        return;
    }
    // Each name LightField accepts has a positive count in __glLightfvParamCount, so its negative
    // error value cannot reach PutValues.
    PutValues(gc, result, values, __glLightfvParamCount(pname), IsColorName(pname));
}

template <typename T> void GetMaterial(GLenum face, GLenum pname, T* result) {
    __GLContext* gc = __glContextOutsideBeginEnd();
    if (gc == nullptr) {
        return;
    }
    GLfloat indexes[3];
    const GLfloat* values = nullptr;
    // GL_FRONT_AND_BACK is refused because one result cannot hold two faces' values; values then
    // stays null and the error is recorded below.
    if (face == GL_FRONT || face == GL_BACK) {
        const __GLLightingState& l = gc->lighting;
        values = MaterialField(face == GL_FRONT ? l.frontMaterial : l.backMaterial, pname, indexes);
    }
    if (values == nullptr) {
        __glRecordError(gc, GL_INVALID_ENUM);
        return;
    }
    PutValues(gc, result, values, __glMaterialfvParamCount(pname), IsColorName(pname));
}

} // namespace

// ---- the power-table cache ----------------------------------------------------------------------
__GLPowerTableCache* __glInitPowerTableCache(__GLContext*) {
    // The cache starts with room for one entry and then grows by kCacheGrowth: 1, 7, 13 and so on.
    // A null result is not fatal, since __glGetPowerTable tries again when a table is first
    // wanted.
    auto* cache = static_cast<__GLPowerTableCache*>(__glAlloc(CacheBytes(1)));
    if (cache != nullptr) {
        cache->count = 0;
        cache->capacity = 1;
    }
    return cache;
}

// Each table returned carries one reference, which the caller must give back through
// __glReleasePowerTable. Null means memory ran out, and callers must be able to work without a
// table.
__GLPowerTable* __glGetPowerTable(__GLContext* gc, GLfloat exponent) {
    if (gc->powerTableCache == nullptr) {
        gc->powerTableCache = __glInitPowerTableCache(gc); // its first allocation failed
        if (gc->powerTableCache == nullptr) {
            return nullptr;
        }
    }
    __GLPowerTableCache* cache = gc->powerTableCache;
    GLint at = 0;
    const GLint found = FindPowerTable(cache, exponent, &at);
    if (found >= 0) {
        __GLPowerTable* table = cache->Entries()[found].table;
        // This may raise the count from 0, bringing back a table that was kept for reuse without
        // building it again.
        ++table->refCount;
        return table;
    }
    if (cache->count == cache->capacity) {
        const GLint capacity = cache->capacity + kCacheGrowth;
        // Room for the entry is secured before the table is allocated, so a failure at either step
        // leaves a consistent cache and nothing to undo.
        void* grown = __glRealloc(cache, CacheBytes(cache->capacity), CacheBytes(capacity));
        if (grown == nullptr) {
            return nullptr; // the cache is kept as it was
        }
        // Reallocation may have moved the cache, so the local pointer and the context's are
        // replaced together. The insertion point survives because it is an index, not a pointer.
        cache = gc->powerTableCache = static_cast<__GLPowerTableCache*>(grown);
        cache->capacity = capacity;
    }
    auto* table = static_cast<__GLPowerTable*>(__glAlloc(sizeof(__GLPowerTable)));
    if (table == nullptr) {
        return nullptr;
    }
    BuildPowerTable(table, exponent);
    __GLPowerTableEntry* entries = cache->Entries();
    // Entries from the insertion point on move up one slot to keep the order the binary search
    // relies on. The ranges overlap, hence memmove. Inserting at 2 among three entries moves one
    // of them, from slot 2 to slot 3.
    std::memmove(entries + at + 1, entries + at, SIZE_T(cache->count - at) * sizeof(*entries));
    entries[at] = {exponent, table};
    ++cache->count;
    return table;
}

void __glReleasePowerTable(__GLContext* gc, __GLPowerTable* table) {
    // Null is accepted so that a light or face that holds no table yet can release without a test
    // of its own.
    if (table == nullptr || --table->refCount > 0) {
        return;
    }
    __GLPowerTableCache* cache = gc->powerTableCache;
    // With fewer than 32 tables cached, this one stays with a count of 0 and a later request for
    // its exponent can take it up again. Only the table being released is considered: others
    // already idle stay until they are reused or the lighting state is freed.
    if (cache->count < kCacheKeepBelow) {
        return; // kept for reuse
    }
    GLint at = 0;
    const GLint index = FindPowerTable(cache, table->exponent, &at);
    if (index < 0) {
        return;
    }
    __GLPowerTableEntry* entries = cache->Entries();
    // Closing the gap keeps the entries sorted and contiguous. The capacity is not reduced, so the
    // freed slot serves the next insertion.
    std::memmove(entries + index, entries + index + 1,
                 SIZE_T(cache->count - index - 1) * sizeof(*entries));
    --cache->count;
    __glFree(table);
}

void __glFreeLighting(__GLContext* gc) {
    __GLPowerTableCache* cache = gc->powerTableCache;
    if (cache == nullptr) {
        return;
    }
    // Tables are freed whatever their reference counts. The cache is what owns them, so going
    // through it reaches the idle ones as well as those still in use.
    for (GLint i = 0; i < cache->count; ++i) {
        __glFree(cache->Entries()[i].table);
    }
    __glFree(cache);
    // Clearing the pointer makes a repeated call return early and lets __glGetPowerTable start a
    // new cache if one is wanted later.
    gc->powerTableCache = nullptr;
    // The lights and faces still point to the tables just freed, so their references are cleared
    // without a release. The null tables also make the next validation look them up again, even
    // where the exponent has not changed.
    for (__GLLightSetup& l : gc->lightSetup) {
        CopyTable(l.spotTable, nullptr);
    }
    SetFaceTable(gc->frontLighting, nullptr);
    SetFaceTable(gc->backLighting, nullptr);
}

// ---- defaults -----------------------------------------------------------------------------------
void __glInitLighting(__GLContext* gc) {
    __GLLightingState& lighting = gc->lighting;
    static constexpr GLfloat kModelAmbient[4] = {0.2f, 0.2f, 0.2f, 1.0f};
    static constexpr GLfloat kBlack[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    static constexpr GLfloat kWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    __glScaleColor(gc, lighting.lightModelAmbient, kModelAmbient);
    InitMaterial(gc, lighting.frontMaterial);
    InitMaterial(gc, lighting.backMaterial);
    for (int i = 0; i < __GL_MAX_LIGHTS; ++i) {
        __GLLight& l = lighting.lights[i];
        __glScaleColor(gc, l.ambient, kBlack);
        // Light 0 starts with white diffuse and specular colours and the others with black, so
        // enabling light 0 alone already gives visible lighting.
        __glScaleColor(gc, l.diffuse, i == 0 ? kWhite : kBlack);
        __glScaleColor(gc, l.specular, i == 0 ? kWhite : kBlack);
        static constexpr GLfloat kPosition[4] = {0.0f, 0.0f, 1.0f, 0.0f};
        std::memcpy(l.position, kPosition, sizeof(kPosition));
        // The default position is set directly in eye space, independent of the modelview matrix.
        // Its w of 0 makes it a direction, pointing along +z towards the viewer.
        std::memcpy(l.eyePosition, kPosition, sizeof(kPosition));
        static constexpr GLfloat kSpotDirection[4] = {0.0f, 0.0f, -1.0f, 0.0f};
        std::memcpy(l.spotDirection, kSpotDirection, sizeof(kSpotDirection));
        l.spotExponent = 0.0f;
        l.spotCutoff = 180.0f;
        l.constantAttenuation = 1.0f;
        l.linearAttenuation = 0.0f;
        l.quadraticAttenuation = 0.0f;

        __GLLightSetup& setup = gc->lightSetup[i];
        // -1 lies outside the accepted range of 0 to 128, so it cannot match a real exponent and
        // the first spot setup always looks for a table. The faces' shininess below starts at -1
        // for the same reason.
        setup.spotExponent = -1.0f;
        std::memcpy(setup.unitSpotDirection, kSpotDirection, sizeof(setup.unitSpotDirection));
        CopyTable(setup.spotTable, nullptr);
    }
    lighting.colorMaterialFace = GL_FRONT_AND_BACK;
    lighting.colorMaterialMode = GL_AMBIENT_AND_DIFFUSE;
    lighting.shadeModel = GL_SMOOTH;
    lighting.localViewer = GL_FALSE;
    lighting.twoSide = GL_FALSE;
    for (__GLFaceLighting* face : {&gc->frontLighting, &gc->backLighting}) {
        face->shininess = -1.0f;
        SetFaceTable(*face, nullptr);
    }
    gc->powerTableCache = __glInitPowerTableCache(gc);
}

// ---- validation ---------------------------------------------------------------------------------
void __glValidateLighting(__GLContext* gc) {
    BuildLightList(gc);
    for (int i = 0; i < __GL_MAX_LIGHTS; ++i) {
        if (gc->enables.light[i]) {
            SetupLight(gc, i);
        }
    }
    // Both faces are derived whether or not two-sided lighting is on, so both normally hold a
    // table once this has run. The procedures are picked last, when the tables that
    // __glLightingUsesExactPower looks at are up to date.
    ComputeFaceLighting(gc, gc->lighting.frontMaterial, gc->frontLighting);
    ComputeFaceLighting(gc, gc->lighting.backMaterial, gc->backLighting);
    __glPickLightProcs(gc);
}

void __glComputeSpotDirection(__GLContext* gc, GLint index) {
    __GLLight& l = gc->lighting.lights[index];
    const GLfloat* p = l.position;
    GLfloat direction[4] = {l.spotDirection[0], l.spotDirection[1], l.spotDirection[2], 0.0f};
    // With w = 0 the light has no finite position for a plane to pass through, and dividing by w
    // would fail, so the fourth component stays 0. For a position (0, 0, 5, 1) and direction (0,
    // 0, -1) it becomes 5: the plane -z + 5 = 0, which contains the light.
    if (p[3] != 0.0f) {
        // The plane through the light's position with the direction as its normal.
        direction[3] = -(p[0] * direction[0] + p[1] * direction[1] + p[2] * direction[2]) / p[3];
    }
    __GLTransform* mv = gc->modelviewTop;
    // The inverse is brought up to date only when needed, and it must be valid before
    // inverseTranspose is read below.
    if (mv->inverseState != __GL_INVERSE_VALID) {
        __glUpdateInverseModelview(gc);
    }
    // Planes and normals transform by the inverse transpose, not by the modelview matrix itself.
    // The input is a local copy because the result overwrites the stored direction.
    mv->inverseTranspose.xform4(l.spotDirection, direction, &mv->inverseTranspose);
    __glNormalize(l.spotDirection, gc->lightSetup[index].unitSpotDirection);
}

void __glComputeFaceLighting(__GLContext* gc, GLenum face) {
    // Any value other than GL_BACK selects the front, so a caller that needs both faces must call
    // twice.
    if (face == GL_BACK) {
        ComputeFaceLighting(gc, gc->lighting.backMaterial, gc->backLighting);
    } else {
        ComputeFaceLighting(gc, gc->lighting.frontMaterial, gc->frontLighting);
    }
}

bool __glLightingUsesExactPower(const __GLContext* gc) {
    // A null values pointer means that no table could be allocated, or that none has been looked
    // up yet. One face without a table is enough for a true result; the lights' spot tables are
    // not considered.
    return gc->frontLighting.values == nullptr || gc->backLighting.values == nullptr;
}

void __glPickLightingProcs(__GLContext* gc) {
    // Disabled lighting is tested first and overrides the colour mode. Each branch sets the
    // pointer, so it is not left null.
    if (!gc->enables.lighting) {
        gc->genericLightingProc = __glNopLighting;
    } else if (gc->formatInfo.colorIndexMode) {
        gc->genericLightingProc = __glApplyLightingIndex;
    } else {
        gc->genericLightingProc = __glApplyLightingRGBA;
    }
    gc->lightingProc = __glLightVertex; // the hardware vertex picker may choose a special form
}

// ---- colour material ----------------------------------------------------------------------------
void __glApplyColorMaterial(__GLContext* gc) {
    // Colour material tracks RGBA colours; in colour-index mode the current colour holds the
    // index, which the material must not take and which must not be replaced.
    if (gc->formatInfo.colorIndexMode) {
        return;
    }
    // Vertices still waiting must be completed before either the current colour or the materials
    // change below.
    if (__glInBeginEnd(gc) && gc->colorNeeds != 0) {
        gc->completePendingProc(gc);
    }
    GLfloat* color = gc->current.color;
    // The scaled colour is rebuilt from the user's colour each time, because the clamp at the end
    // of an earlier call may have cut the previous result.
    __glScaleColor(gc, color, gc->current.userColor);

    __GLLightingState& lighting = gc->lighting;
    const GLenum face = lighting.colorMaterialFace;
    // GL_FRONT_AND_BACK passes both this test and the one below, while a single face passes only
    // its own.
    if (face != GL_BACK) {
        TrackColor(gc, color, lighting.frontMaterial, gc->frontLighting);
    }
    if (face != GL_FRONT) {
        TrackColor(gc, color, lighting.backMaterial, gc->backLighting);
    }
    // The clamp comes after the materials have taken the colour, so they keep values outside the
    // normal range. With lighting enabled the current colour stays unclamped too.
    if (!gc->enables.lighting) {
        __glClampScaledColor(gc, color, color);
    }
}

// ---- commands -----------------------------------------------------------------------------------
void __glImmLightf(GLenum light, GLenum pname, GLfloat param) {
    // The type of the parameter selects the template instance, and with it the float or integer
    // checks and conversions; the same holds for the other commands below.
    SetLightScalar(light, pname, param);
}
void __glImmLightfv(GLenum light, GLenum pname, const GLfloat* params) {
    SetLight(light, pname, params);
}
void __glImmLighti(GLenum light, GLenum pname, GLint param) {
    SetLightScalar(light, pname, param);
}
void __glImmLightiv(GLenum light, GLenum pname, const GLint* params) {
    SetLight(light, pname, params);
}
void __glImmLightModelf(GLenum pname, GLfloat param) {
    SetLightModelScalar(pname, param);
}
void __glImmLightModelfv(GLenum pname, const GLfloat* params) {
    SetLightModel(pname, params);
}
void __glImmLightModeli(GLenum pname, GLint param) {
    SetLightModelScalar(pname, param);
}
void __glImmLightModeliv(GLenum pname, const GLint* params) {
    SetLightModel(pname, params);
}
void __glImmMaterialf(GLenum face, GLenum pname, GLfloat param) {
    MaterialScalar(face, pname, param);
}
void __glImmMaterialfv(GLenum face, GLenum pname, const GLfloat* params) {
    Material(face, pname, params);
}
void __glImmMateriali(GLenum face, GLenum pname, GLint param) {
    MaterialScalar(face, pname, param);
}
void __glImmMaterialiv(GLenum face, GLenum pname, const GLint* params) {
    Material(face, pname, params);
}

GLenum __glSetMaterialfv(__GLContext* gc, __GLMaterial* material, GLenum pname,
                         const GLfloat* params) {
    // Only the given material is changed. Validation, colour material and the completion of
    // pending vertices, which Material takes care of, are left to the caller.
    return SetMaterial(gc, material, pname, params);
}

GLenum __glSetMaterialiv(__GLContext* gc, __GLMaterial* material, GLenum pname,
                         const GLint* params) {
    return SetMaterial(gc, material, pname, params);
}

void __glImmColorMaterial(GLenum face, GLenum mode) {
    __GLContext* gc = __glContextOutsideBeginEnd();
    if (gc == nullptr) {
        return;
    }
    const bool trackable = mode == GL_EMISSION || mode == GL_AMBIENT || mode == GL_DIFFUSE ||
                           mode == GL_SPECULAR || mode == GL_AMBIENT_AND_DIFFUSE;
    // Both arguments are checked before either is stored, so an error leaves the old pair in
    // force. TrackColor relies on this: its default case treats any mode it does not name as
    // GL_AMBIENT_AND_DIFFUSE.
    if (!IsFace(face) || !trackable) {
        __glRecordError(gc, GL_INVALID_ENUM);
        return;
    }
    gc->lighting.colorMaterialFace = face;
    gc->lighting.colorMaterialMode = mode;
    // The current colour goes into the newly tracked parameter at once, before validation is
    // requested, so the values derived from the materials start from the updated ones.
    if (gc->enables.colorMaterial) {
        __glApplyColorMaterial(gc);
    }
    gc->validate(gc);
}

void __glImmShadeModel(GLenum mode) {
    __GLContext* gc = __glContextOutsideBeginEnd();
    if (gc == nullptr) {
        return;
    }
    if (mode != GL_FLAT && mode != GL_SMOOTH) {
        __glRecordError(gc, GL_INVALID_ENUM);
        return;
    }
    gc->lighting.shadeModel = mode;
    gc->validate(gc);
    // Queued for every accepted call, even when the mode is the same as before.
    __glQueueHook(gc, __GL_HW_HOOK_SHADE_MODEL);
}

// ---- parameter counts ---------------------------------------------------------------------------
GLint __glLightfvParamCount(GLenum pname) {
    switch (pname) {
    case GL_AMBIENT:
    case GL_DIFFUSE:
    case GL_SPECULAR:
    case GL_POSITION:
        return 4;
    case GL_SPOT_DIRECTION:
        // Three, although four components are stored: the fourth is the plane term from
        // __glComputeSpotDirection and is not returned to the application.
        return 3;
    case GL_SPOT_EXPONENT:
    case GL_SPOT_CUTOFF:
    case GL_CONSTANT_ATTENUATION:
    case GL_LINEAR_ATTENUATION:
    case GL_QUADRATIC_ATTENUATION:
        return 1;
    default:
        // Unknown names give a negative number, -1280 for GL_INVALID_ENUM (0x0500), so a caller
        // can tell an error from a count by its sign and recover the code by negating it.
        return -GLint(GL_INVALID_ENUM);
    }
}

GLint __glLightivParamCount(GLenum pname) {
    return __glLightfvParamCount(pname);
}

GLint __glLightModelfvParamCount(GLenum pname) {
    switch (pname) {
    case GL_LIGHT_MODEL_LOCAL_VIEWER:
    case GL_LIGHT_MODEL_TWO_SIDE:
        return 1;
    case GL_LIGHT_MODEL_AMBIENT:
        return 4;
    default:
        return -GLint(GL_INVALID_ENUM);
    }
}

GLint __glLightModelivParamCount(GLenum pname) {
    return __glLightModelfvParamCount(pname);
}

GLint __glMaterialfvParamCount(GLenum pname) {
    switch (pname) {
    case GL_AMBIENT:
    case GL_DIFFUSE:
    case GL_SPECULAR:
    case GL_EMISSION:
    case GL_AMBIENT_AND_DIFFUSE:
        // GL_AMBIENT_AND_DIFFUSE also counts four, since one colour is given and stored in both
        // parameters.
        return 4;
    case GL_SHININESS:
        return 1;
    case GL_COLOR_INDEXES:
        return 3;
    default:
        return -GLint(GL_INVALID_ENUM);
    }
}

GLint __glMaterialivParamCount(GLenum pname) {
    return __glMaterialfvParamCount(pname);
}

// ---- getters ------------------------------------------------------------------------------------
void __glImmGetLightfv(GLenum light, GLenum pname, GLfloat* result) {
    GetLight(light, pname, result);
}
void __glImmGetLightiv(GLenum light, GLenum pname, GLint* result) {
    GetLight(light, pname, result);
}
void __glImmGetMaterialfv(GLenum face, GLenum pname, GLfloat* result) {
    GetMaterial(face, pname, result);
}
void __glImmGetMaterialiv(GLenum face, GLenum pname, GLint* result) {
    GetMaterial(face, pname, result);
}
