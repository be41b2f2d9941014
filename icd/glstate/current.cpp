// The current attributes: the 86 immediate procedures of glColor, glIndex, glNormal, glTexCoord
// and glEdgeFlag, allowed inside and outside Begin/End, and the colour procedures that turn the
// colour as given into the current colour in internal colour units (clamped when unlit,
// unclamped for lighting, the index masked in colour-index mode). Each family is one body over
// the component type and count; the macros below only name its forms.
#include <bit>
#include <cmath>

#include "glstate/glstate.h"
#include "spine/spine.h"

namespace {

template <int N, typename T> void SetColor(const T* v) {
    __GLContext* gc = __glGetCurrentContext();
    GLfloat* color = gc->current.userColor;
    for (int i = 0; i < N; ++i) {
        color[i] = __glComponentToFloat(v[i]);
    }
    if constexpr (N == 3) {
        // A three-component colour is opaque. Without this store, the alpha of an earlier
        // four-component call would carry over.
        color[3] = 1.0f;
    }
    // Must follow the stores above, since the installed procedure reads userColor. In colour-index
    // mode that procedure is __glApplyColorIndex, which reads userIndex instead, so a glColor call
    // there leaves the index in use as it was.
    gc->colorProc(gc);
}

// The index counterpart of SetColor: same two steps, but through userIndex. In an RGBA context the
// installed procedure is not the index one, so the index is recorded without becoming the current
// colour.
template <typename T> void SetIndex(T index) {
    __GLContext* gc = __glGetCurrentContext();
    // Float holds integers exactly only up to 2^24, so a GLint index of 16777217 is stored as
    // 16777216.
    gc->current.userIndex = static_cast<GLfloat>(index); // by value; unsigned bytes as 0..255
    gc->colorProc(gc);
}

// Uses the same component conversion as colours, unlike texture coordinates, which are taken by
// value. The vector is stored without being brought to unit length, and no procedure runs
// afterwards because nothing is derived from it here.
template <typename T> void SetNormal(const T* v) {
    GLfloat* normal = __glGetCurrentContext()->current.normal;
    normal[0] = __glComponentToFloat(v[0]);
    normal[1] = __glComponentToFloat(v[1]);
    normal[2] = __glComponentToFloat(v[2]);
}

// Texture coordinates by value; a missing t or r is 0 and a missing q is 1.
// Stored straight into the current record, no staging array: copying four separately written
// floats on as one 16-byte block stalls the processor in every call.
template <int N, typename T> void SetTexCoord(const T* v) {
    GLfloat* tex = __glGetCurrentContext()->current.texture;
    tex[0] = static_cast<GLfloat>(v[0]);
    // The absent components are written on each call too, so nothing is left from an earlier call
    // with more of them: after (5, 6, 7, 8), a two-component (3, 4) gives (3, 4, 0, 1). The test
    // on N is a constant, so v[1] is not read when N is 1.
    tex[1] = N >= 2 ? static_cast<GLfloat>(v[1]) : 0.0f;
    tex[2] = N >= 3 ? static_cast<GLfloat>(v[2]) : 0.0f;
    tex[3] = N >= 4 ? static_cast<GLfloat>(v[3]) : 1.0f;
}

// The integer and the fractional part of an index; the integer part's low 32 bits in two's
// complement, so that masking behaves as on an integer however large the index.
struct IndexParts {
    GLuint low;
    GLfloat fraction;
};

// The caller picks the rounding by passing integerPart, and the fraction is measured from it. It
// must be finite: fmod of an infinity is NaN, which has no defined conversion to GLuint.
IndexParts SplitIndex(GLfloat f, GLfloat integerPart) {
    // fmod keeps the sign of its first argument, so the result lies strictly between -2^32 and
    // 2^32, and it is exact in double.
    double low = std::fmod(static_cast<double>(integerPart), 4294967296.0);
    if (low < 0.0) {
        // Moves a negative remainder into unsigned range, as converting a negative double below -1
        // to GLuint is undefined. For example, -2 becomes 4294967294, which is 0xFFFFFFFE, the
        // two's complement pattern of -2.
        low += 4294967296.0;
    }
    return {static_cast<GLuint>(low), f - integerPart};
}

} // namespace

// ---- colour procedures --------------------------------------------------------------------------
void __glApplyColorClamped(__GLContext* gc) {
    const __GLColorScale* s = gc->colorScale;
    // The upper bounds are the scale's maxima, so a full-intensity component lands exactly on its
    // maximum without a multiplication.
    const GLfloat max[4] = {s->redMax, s->greenMax, s->blueMax, s->alphaMax};
    const GLfloat* in = gc->current.userColor;
    GLfloat* out = gc->current.color;
    for (int i = 0; i < 4; ++i) {
        // On the bits as a signed integer: 0 or less is zero or negative; from the bits of 1.0
        // up (positive NaN included) is full intensity.
        const GLint bits = std::bit_cast<GLint>(in[i]);
        // Positive floats sort in the same order as their bits, so integer compares suffice. With
        // a maximum of 248, 0.5 gives 124, 1.5 gives 248 and -0.25 gives 0; -0.0 and a NaN with
        // its sign bit set also give 0.
        out[i] = bits <= 0 ? 0.0f : (bits < 0x3F800000 ? in[i] * max[i] : max[i]);
    }
}

// Scales without limiting, so a component outside [0, 1] reaches lighting intact: 1.5 with a
// maximum of 248 becomes 372.
void __glApplyColorScaled(__GLContext* gc) {
    __glScaleColor(gc, gc->current.color, gc->current.userColor);
}

// Brings an index into the range of the scale's indexMask while keeping its fraction. Values from
// 0 to the mask come back unchanged, as do -0.0, NaN and the infinities.
GLfloat __glMaskColorIndex(const __GLContext* gc, GLfloat f) {
    const GLuint mask = gc->colorScale->indexMask;
    // Keeps NaN and the infinities away from SplitIndex, whose integer conversion needs a finite
    // value.
    if (std::isfinite(f)) {
        // The fraction is kept; only the integer part is masked. Negative indices take the floor,
        // so -1.5 becomes 0.5 + (-2 AND mask).
        if (static_cast<double>(mask) < f) {
            // With a mask of 255, 300.25 splits into 300 and 0.25; 300 AND 255 is 44, so the
            // result is 44.25.
            const IndexParts p = SplitIndex(f, std::trunc(f));
            return p.fraction + static_cast<GLfloat>(p.low & mask);
        }
        // As unsigned bits, values above 0x80000000 are the negative ones; -0.0 is exactly
        // 0x80000000 and is left out.
        if (std::bit_cast<GLuint>(f) > 0x80000000u) {
            // Traced with a mask of 255: -1.5 floors to -2, whose low bits AND 255 give 254, and
            // the fraction 0.5 makes 254.5.
            const IndexParts p = SplitIndex(f, std::floor(f));
            return p.fraction + static_cast<GLfloat>(p.low & mask);
        }
    }
    return f;
}

// Only the first component carries the index; the other three are left untouched.
void __glApplyColorIndex(__GLContext* gc) {
    gc->current.color[0] = __glMaskColorIndex(gc, gc->current.userIndex);
}

// Chooses what SetColor and SetIndex call, so it depends on the pixel format and on the
// colour-material and lighting enables, and has to run again when one of them changes. It only
// installs the pointer: current.color keeps its old value until the procedure is next called.
void __glPickColorProc(__GLContext* gc) {
    if (gc->formatInfo.colorIndexMode) {
        gc->colorProc = __glApplyColorIndex;
    } else if (gc->enables.colorMaterial) {
        // Tested before lighting, so colour material takes precedence whether or not lighting is
        // enabled.
        gc->colorProc = __glApplyColorMaterial;
    } else if (gc->enables.lighting) {
        gc->colorProc = __glApplyColorScaled;
    } else {
        gc->colorProc = __glApplyColorClamped;
    }
}

// ---- glColor ------------------------------------------------------------------------------------
#define KVX_GL_COLOR_FORMS(Suffix, T)                                                              \
    void __glImmColor3##Suffix(T r, T g, T b) {                                                    \
        const T v[3] = {r, g, b};                                                                  \
        SetColor<3>(v);                                                                            \
    }                                                                                              \
    void __glImmColor3##Suffix##v(const T* v) {                                                    \
        SetColor<3>(v);                                                                            \
    }                                                                                              \
    void __glImmColor4##Suffix(T r, T g, T b, T a) {                                               \
        const T v[4] = {r, g, b, a};                                                               \
        SetColor<4>(v);                                                                            \
    }                                                                                              \
    void __glImmColor4##Suffix##v(const T* v) {                                                    \
        SetColor<4>(v);                                                                            \
    }
// Each line defines four functions for one type. The scalar forms pack their arguments into a
// local array so that they share SetColor with the vector forms.
KVX_GL_COLOR_FORMS(b, GLbyte)
KVX_GL_COLOR_FORMS(d, GLdouble)
KVX_GL_COLOR_FORMS(f, GLfloat)
KVX_GL_COLOR_FORMS(i, GLint)
KVX_GL_COLOR_FORMS(s, GLshort)
KVX_GL_COLOR_FORMS(ub, GLubyte)
KVX_GL_COLOR_FORMS(ui, GLuint)
KVX_GL_COLOR_FORMS(us, GLushort)
#undef KVX_GL_COLOR_FORMS

// ---- glIndex ------------------------------------------------------------------------------------
#define KVX_GL_INDEX_FORMS(Suffix, T)                                                              \
    void __glImmIndex##Suffix(T index) {                                                           \
        SetIndex(index);                                                                           \
    }                                                                                              \
    void __glImmIndex##Suffix##v(const T* index) {                                                 \
        SetIndex(*index);                                                                          \
    }
KVX_GL_INDEX_FORMS(d, GLdouble)
KVX_GL_INDEX_FORMS(f, GLfloat)
KVX_GL_INDEX_FORMS(i, GLint)
KVX_GL_INDEX_FORMS(s, GLshort)
KVX_GL_INDEX_FORMS(ub, GLubyte)
#undef KVX_GL_INDEX_FORMS

// ---- glNormal -----------------------------------------------------------------------------------
#define KVX_GL_NORMAL_FORMS(Suffix, T)                                                             \
    void __glImmNormal3##Suffix(T x, T y, T z) {                                                   \
        const T v[3] = {x, y, z};                                                                  \
        SetNormal(v);                                                                              \
    }                                                                                              \
    void __glImmNormal3##Suffix##v(const T* v) {                                                   \
        SetNormal(v);                                                                              \
    }
KVX_GL_NORMAL_FORMS(b, GLbyte)
KVX_GL_NORMAL_FORMS(d, GLdouble)
KVX_GL_NORMAL_FORMS(f, GLfloat)
KVX_GL_NORMAL_FORMS(i, GLint)
KVX_GL_NORMAL_FORMS(s, GLshort)
#undef KVX_GL_NORMAL_FORMS

// ---- glTexCoord ---------------------------------------------------------------------------------
#define KVX_GL_TEX_COORD_FORMS(Suffix, T)                                                          \
    void __glImmTexCoord1##Suffix(T s) {                                                           \
        SetTexCoord<1>(&s);                                                                        \
    }                                                                                              \
    void __glImmTexCoord1##Suffix##v(const T* v) {                                                 \
        SetTexCoord<1>(v);                                                                         \
    }                                                                                              \
    void __glImmTexCoord2##Suffix(T s, T t) {                                                      \
        const T v[2] = {s, t};                                                                     \
        SetTexCoord<2>(v);                                                                         \
    }                                                                                              \
    void __glImmTexCoord2##Suffix##v(const T* v) {                                                 \
        SetTexCoord<2>(v);                                                                         \
    }                                                                                              \
    void __glImmTexCoord3##Suffix(T s, T t, T r) {                                                 \
        const T v[3] = {s, t, r};                                                                  \
        SetTexCoord<3>(v);                                                                         \
    }                                                                                              \
    void __glImmTexCoord3##Suffix##v(const T* v) {                                                 \
        SetTexCoord<3>(v);                                                                         \
    }                                                                                              \
    void __glImmTexCoord4##Suffix(T s, T t, T r, T q) {                                            \
        const T v[4] = {s, t, r, q};                                                               \
        SetTexCoord<4>(v);                                                                         \
    }                                                                                              \
    void __glImmTexCoord4##Suffix##v(const T* v) {                                                 \
        SetTexCoord<4>(v);                                                                         \
    }
KVX_GL_TEX_COORD_FORMS(d, GLdouble)
KVX_GL_TEX_COORD_FORMS(f, GLfloat)
KVX_GL_TEX_COORD_FORMS(i, GLint)
KVX_GL_TEX_COORD_FORMS(s, GLshort)
#undef KVX_GL_TEX_COORD_FORMS

// ---- glEdgeFlag ---------------------------------------------------------------------------------
void __glImmEdgeFlag(GLboolean flag) {
    // Kept as passed, so a nonzero value other than GL_TRUE is not normalised. New contexts start
    // with GL_TRUE from __glInitPolygonState.
    __glGetCurrentContext()->current.edgeFlag = flag;
}

void __glImmEdgeFlagv(const GLboolean* flag) {
    // The flag is copied during the call, so the caller may change or release its storage
    // afterwards.
    __glGetCurrentContext()->current.edgeFlag = *flag;
}
