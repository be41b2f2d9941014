// Software texturing: the level of detail of a pixel, the texture procedures that choose between
// magnification and minification, the filters that sample one or two mipmap levels, the nearest
// and linear level samplers of 1D and 2D textures, and the texture environments that change a
// fragment's colour by the filtered texel.
//
// A texel travels as the six-float texel record (red, green, blue, luminance, alpha, intensity in
// [0, 1], __GL_TEXEL_*). The 16-bit layouts a level names (texelLayout) are decoded in line, any
// other level through its texel-extract procedure; both give red, green, blue and alpha, and the
// record takes luminance and intensity from red, as the levels store them. Every sampler fills the
// whole record, so the filters mix six floats whatever the base format, and the environments read
// only the components their format has.
//
// Texture sizes are powers of two: GL_REPEAT wraps linear indices with a mask. Indices are built
// so that they always lie inside the level (a bordered level's border included) whatever the
// coordinates, NaN and infinities too: a bordered level is addressed without a range test.
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

#include <emmintrin.h>

#include "spine/convert.h"
#include "swrast/swrast.h"

namespace {

// s - floor(s) for any float: values of 2^23 and beyond are whole, NaN and infinities give 0. The
// result can round to 1.0 for a tiny negative s; the index builders hold it inside the level.
[[gnu::always_inline]] inline GLfloat Frac(GLfloat s) {
    if (!(std::fabs(s) < 8388608.0f)) {
        return 0.0f;
    }
    GLfloat f = static_cast<GLfloat>(static_cast<GLint>(s));
    if (f > s) {
        f -= 1.0f;
    }
    return s - f;
}

// The nearest texel index along one axis of n texels (nf = n as a float).
inline GLint NearestIndex(GLenum wrap, GLfloat s, GLint n, GLfloat nf) {
    const GLfloat u = wrap == GL_REPEAT ? nf * Frac(s) : nf * s;
    return __glTruncToIntIn(u, 0, n - 1);
}

struct LinearAxis {
    GLint i0, i1;
    GLfloat a; // the weight of i1
};

// The two texel indices and the weight of the second along one axis, from u = n x s (GL_REPEAT:
// n x the fraction of s). u is held to [0, n] (NaN gives 0), so floor(u - 0.5) lies in
// -1 .. n - 1: under GL_CLAMP index -1 and n are the border.
template <bool Repeat>
[[gnu::always_inline]] inline LinearAxis LinearIndicesOf(GLfloat u, GLint n, GLfloat nf) {
    u = u > 0.0f ? (u < nf ? u : nf) : 0.0f;
    const GLfloat x = u - 0.5f;
    GLint i0 = static_cast<GLint>(x);
    if (static_cast<GLfloat>(i0) > x) {
        --i0;
    }
    const GLfloat a = x - static_cast<GLfloat>(i0);
    if constexpr (Repeat) {
        return {i0 & (n - 1), (i0 + 1) & (n - 1), a};
    }
    return {i0, i0 + 1, a};
}

inline LinearAxis LinearIndices(GLenum wrap, GLfloat s, GLint n, GLfloat nf) {
    return wrap == GL_REPEAT ? LinearIndicesOf<true>(nf * Frac(s), n, nf)
                             : LinearIndicesOf<false>(nf * s, n, nf);
}

inline void BorderTexel(const __GLTextureState* texture, GLfloat* out) {
    const GLfloat* c = texture->borderColor;
    out[__GL_TEXEL_RED] = c[0];
    out[__GL_TEXEL_GREEN] = c[1];
    out[__GL_TEXEL_BLUE] = c[2];
    out[__GL_TEXEL_LUMINANCE] = c[0];
    out[__GL_TEXEL_ALPHA] = c[3];
    out[__GL_TEXEL_INTENSITY] = c[0];
}

// The component values of 4-, 5- and 6-bit fields (value / maximum, as the layouts' extract
// procedures compute them), so that decoding in line gives the same floats.
template <int N> constexpr std::array<GLfloat, N + 1> FieldValues() {
    std::array<GLfloat, N + 1> values{};
    for (int i = 0; i <= N; ++i) {
        values[std::size_t(i)] = GLfloat(i) / GLfloat(N);
    }
    return values;
}
constexpr std::array<GLfloat, 16> k4Bits = FieldValues<15>();
constexpr std::array<GLfloat, 32> k5Bits = FieldValues<31>();
constexpr std::array<GLfloat, 64> k6Bits = FieldValues<63>();

// Decodes one stored texel into red, green, blue, alpha: in line for the 16-bit layouts
// (Layout, __GL_TEXEL_LAYOUT_*), else through the level's texel-extract procedure.
template <GLubyte Layout>
inline void Decode(__GLContext* gc, const __GLTextureLevel* level, const GLubyte* p,
                   GLfloat* rgba) {
    if constexpr (Layout == __GL_TEXEL_LAYOUT_OTHER) {
        rgba[0] = rgba[1] = rgba[2] = 0.0f;
        rgba[3] = 1.0f;
        level->fetchTexel(gc, p, rgba);
    } else {
        GLushort word;
        std::memcpy(&word, p, 2);
        const GLuint v = word;
        if constexpr (Layout == __GL_TEXEL_LAYOUT_4444) {
            rgba[0] = k4Bits[v >> 8 & 0xF];
            rgba[1] = k4Bits[v >> 4 & 0xF];
            rgba[2] = k4Bits[v & 0xF];
            rgba[3] = k4Bits[v >> 12];
        } else if constexpr (Layout == __GL_TEXEL_LAYOUT_1555) {
            rgba[0] = k5Bits[v >> 10 & 0x1F];
            rgba[1] = k5Bits[v >> 5 & 0x1F];
            rgba[2] = k5Bits[v & 0x1F];
            rgba[3] = (v & 0x8000) != 0 ? 1.0f : 0.0f;
        } else {
            rgba[0] = k5Bits[v >> 11];
            rgba[1] = k6Bits[v >> 5 & 0x3F];
            rgba[2] = k5Bits[v & 0x1F];
            rgba[3] = 1.0f;
        }
    }
}

// Texel (i, j) of a level: a bordered level stores its image with the border, texel (i, j) at
// column i + 1 of row j + 1 (the indices reach -1 and the width at most); a level without a border
// answers an index outside it with the border texel.
template <GLubyte Layout>
inline void Fetch(__GLContext* gc, const __GLTextureState* texture, const __GLTextureLevel* level,
                  GLint i, GLint j, GLfloat* out) {
    const GLint pitch = level->width + level->rowPadding;
    GLint index;
    if (level->border != 0) {
        index = (j + 1) * pitch + i + 1;
    } else if (static_cast<GLuint>(i) >= static_cast<GLuint>(level->innerWidth) ||
               static_cast<GLuint>(j) >= static_cast<GLuint>(level->innerHeight)) {
        BorderTexel(texture, out);
        return;
    } else {
        index = j * pitch + i;
    }
    GLfloat rgba[4];
    Decode<Layout>(gc, level, level->image + index * level->bytesPerTexel, rgba);
    out[__GL_TEXEL_RED] = rgba[0];
    out[__GL_TEXEL_GREEN] = rgba[1];
    out[__GL_TEXEL_BLUE] = rgba[2];
    out[__GL_TEXEL_LUMINANCE] = rgba[0];
    out[__GL_TEXEL_ALPHA] = rgba[3];
    out[__GL_TEXEL_INTENSITY] = rgba[0];
}

// ---- level samplers ---------------------------------------------------------------------------
// Member V: bit 0 linear, bit 1 two-dimensional.
template <GLuint V, GLubyte Layout>
void SampleAs(__GLContext* gc, __GLTextureState* texture, const __GLTextureLevel* level, GLfloat s,
              GLfloat t, GLfloat* out) {
    constexpr bool linear = (V & 1) != 0, twoD = (V & 2) != 0;
    const GLint w = level->innerWidth, h = level->innerHeight;
    if constexpr (!linear) {
        const GLint i = NearestIndex(texture->wrapS, s, w, level->innerWidthF);
        const GLint j = twoD ? NearestIndex(texture->wrapT, t, h, level->innerHeightF) : 0;
        Fetch<Layout>(gc, texture, level, i, j, out);
    } else if constexpr (!twoD) {
        const LinearAxis x = LinearIndices(texture->wrapS, s, w, level->innerWidthF);
        GLfloat t0[__GL_TEXEL_COMPONENTS], t1[__GL_TEXEL_COMPONENTS];
        Fetch<Layout>(gc, texture, level, x.i0, 0, t0);
        Fetch<Layout>(gc, texture, level, x.i1, 0, t1);
        const GLfloat a0 = 1.0f - x.a;
        for (int c = 0; c < __GL_TEXEL_COMPONENTS; ++c) {
            out[c] = a0 * t0[c] + x.a * t1[c];
        }
    } else {
        const LinearAxis x = LinearIndices(texture->wrapS, s, w, level->innerWidthF);
        const LinearAxis y = LinearIndices(texture->wrapT, t, h, level->innerHeightF);
        GLfloat t00[__GL_TEXEL_COMPONENTS], t10[__GL_TEXEL_COMPONENTS];
        GLfloat t01[__GL_TEXEL_COMPONENTS], t11[__GL_TEXEL_COMPONENTS];
        Fetch<Layout>(gc, texture, level, x.i0, y.i0, t00);
        Fetch<Layout>(gc, texture, level, x.i1, y.i0, t10);
        Fetch<Layout>(gc, texture, level, x.i0, y.i1, t01);
        Fetch<Layout>(gc, texture, level, x.i1, y.i1, t11);
        const GLfloat a = x.a, b = y.a;
        const GLfloat w00 = (1.0f - a) * (1.0f - b), w10 = a * (1.0f - b);
        const GLfloat w01 = (1.0f - a) * b, w11 = a * b;
        for (int c = 0; c < __GL_TEXEL_COMPONENTS; ++c) {
            out[c] = w00 * t00[c] + w10 * t10[c] + w01 * t01[c] + w11 * t11[c];
        }
    }
}

// The sampler for the level's stored layout, chosen once per sample.
template <GLuint V>
void Sample(__GLContext* gc, __GLTextureState* texture, const __GLTextureLevel* level, GLfloat s,
            GLfloat t, GLfloat* out) {
    switch (level->texelLayout) {
    case __GL_TEXEL_LAYOUT_565:
        SampleAs<V, __GL_TEXEL_LAYOUT_565>(gc, texture, level, s, t, out);
        break;
    case __GL_TEXEL_LAYOUT_4444:
        SampleAs<V, __GL_TEXEL_LAYOUT_4444>(gc, texture, level, s, t, out);
        break;
    case __GL_TEXEL_LAYOUT_1555:
        SampleAs<V, __GL_TEXEL_LAYOUT_1555>(gc, texture, level, s, t, out);
        break;
    default:
        SampleAs<V, __GL_TEXEL_LAYOUT_OTHER>(gc, texture, level, s, t, out);
        break;
    }
}

// ---- filters ----------------------------------------------------------------------------------
// Member V: 0 nearest, 1 linear, 2 nearest-mipmap-nearest, 3 linear-mipmap-nearest,
// 4 nearest-mipmap-linear, 5 linear-mipmap-linear (the GL enums' order).
template <GLuint V>
void Filter(__GLContext* gc, __GLTextureState* texture, GLfloat lambda, GLfloat s, GLfloat t,
            GLfloat* out) {
    const __GLTexelSampleProc sample =
        (V & 1) == 0 ? texture->nearestTexelProc : texture->linearTexelProc;
    const __GLTextureLevel* levels = texture->levels;
    if constexpr (V < 2) {
        sample(gc, texture, &levels[0], s, t, out);
    } else {
        const GLint last = texture->usableLevels > 1 ? texture->usableLevels - 1 : 0;
        if constexpr (V < 4) {
            // Level 0 up to a lambda of 0.5 (NaN too), then the nearest level, held to the last.
            const GLint d = lambda > 0.5f ? __glTruncToIntIn(lambda + 0.49995f, 0, last) : 0;
            sample(gc, texture, &levels[d], s, t, out);
        } else {
            // Two levels mixed by lambda's fraction; at or beyond the last level (and for NaN) the
            // last level alone. A negative lambda counts as 0.
            if (!(lambda < static_cast<GLfloat>(last))) {
                sample(gc, texture, &levels[last], s, t, out);
                return;
            }
            const GLfloat l = lambda > 0.0f ? lambda : 0.0f;
            const GLint d = static_cast<GLint>(l);
            const GLfloat f = l - static_cast<GLfloat>(d);
            GLfloat t0[__GL_TEXEL_COMPONENTS], t1[__GL_TEXEL_COMPONENTS];
            sample(gc, texture, &levels[d], s, t, t0);
            sample(gc, texture, &levels[d + 1], s, t, t1);
            const GLfloat f0 = 1.0f - f;
            for (int c = 0; c < __GL_TEXEL_COMPONENTS; ++c) {
                out[c] = f0 * t0[c] + f * t1[c];
            }
        }
    }
}

// ---- environments -----------------------------------------------------------------------------
// Mode: 0 modulate, 1 decal, 2 blend, 3 replace; format: 0 alpha, 1 luminance, 2 luminance-alpha,
// 3 intensity, 4 RGB, 5 RGBA. `color` is the fragment's red, green, blue, alpha in colour-scale
// units, the environment colour is kept in the same units.
template <int Mode, int Format> void TexEnv(__GLContext* gc, GLfloat* color, const GLfloat* texel) {
    const __GLColorScale* scale = gc->colorScale;
    const GLfloat cmax[3] = {scale->redMax, scale->greenMax, scale->blueMax};
    const GLfloat amax = scale->alphaMax;
    const GLfloat* cc = gc->texEnv.color;
    const GLfloat at = texel[__GL_TEXEL_ALPHA];
    if constexpr (Format != 0) {
        for (int i = 0; i < 3; ++i) {
            GLfloat ct;
            if constexpr (Format == 1 || Format == 2) {
                ct = texel[__GL_TEXEL_LUMINANCE];
            } else if constexpr (Format == 3) {
                ct = texel[__GL_TEXEL_INTENSITY];
            } else {
                ct = texel[i];
            }
            if constexpr (Mode == 0) {
                color[i] = color[i] * ct;
            } else if constexpr (Mode == 1 && Format == 4) {
                color[i] = cmax[i] * ct;
            } else if constexpr (Mode == 1) {
                color[i] = color[i] * (1.0f - at) + cmax[i] * ct * at;
            } else if constexpr (Mode == 2) {
                color[i] = color[i] * (1.0f - ct) + cc[i] * ct;
            } else {
                color[i] = cmax[i] * ct;
            }
        }
    }
    if constexpr (Format == 0 || Format == 2 || Format == 5) {
        if constexpr (Mode == 0 || Mode == 2) {
            color[3] = color[3] * at;
        } else if constexpr (Mode == 3) {
            color[3] = amax * at;
        }
    } else if constexpr (Format == 3) {
        const GLfloat it = texel[__GL_TEXEL_INTENSITY];
        if constexpr (Mode == 0) {
            color[3] = color[3] * it;
        } else if constexpr (Mode == 2) {
            color[3] = color[3] * (1.0f - it) + cc[3] * it;
        } else if constexpr (Mode == 3) {
            color[3] = amax * it;
        }
    }
}

// lambda = 0.5 x log2(rho^2), from the natural logarithm; 0 for a footprint of exactly 0.
inline GLfloat Lambda(GLfloat rho2) {
    return rho2 == 0.0f ? 0.0f : std::log(rho2) * 0.7213475204445f;
}

// The squared texel footprint of a polygon's pixel at s x w, t x w, q x w: the larger over the two
// axes of the texel distance between the pixels on either side, squared, over 4. Affine: the
// primitive's q x w does not change across it (both q gradients 0), so q x w +- its gradient is
// q x w and the three reciprocals are `iq` (1 / q x w, 0 for 0), as the general form finds them.
template <bool Affine>
inline GLfloat PolygonRho2(const __GLShade* shade, GLfloat sw, GLfloat tw, GLfloat qw, GLfloat iq,
                           GLfloat w, GLfloat h) {
    auto distance = [&](const GLfloat* d, GLfloat* du, GLfloat* dv) {
        GLfloat im, ip;
        if constexpr (Affine) {
            im = ip = iq;
        } else {
            const GLfloat qm = qw - d[2], qp = qw + d[2];
            im = ip = 0.0f;
            if (qm != 0.0f && qp != 0.0f) {
                im = 1.0f / qm;
                ip = 1.0f / qp;
            }
        }
        *du = ((sw + d[0]) * ip - (sw - d[0]) * im) * w;
        *dv = ((tw + d[1]) * ip - (tw - d[1]) * im) * h;
    };
    GLfloat dudx, dvdx, dudy, dvdy;
    distance(shade->dstqdx, &dudx, &dvdx);
    distance(shade->dstqdy, &dudy, &dvdy);
    const GLfloat x = dudx * dudx + dvdx * dvdx, y = dudy * dudy + dvdy * dvdy;
    return (x > y ? x : y) * 0.25f;
}

} // namespace

// ---- level of detail ----------------------------------------------------------------------------
GLfloat __glSwTexLodPolygon(__GLContext* gc, const __GLShade* shade, GLfloat sw, GLfloat tw,
                            GLfloat qw) {
    const __GLTextureLevel& base = gc->currentTexture->levels[0];
    return PolygonRho2<false>(shade, sw, tw, qw, 0.0f, base.innerWidthF, base.innerHeightF);
}

GLfloat __glSwTexLodLine(__GLContext* gc, const __GLGenericVertex* a, const __GLGenericVertex* b,
                         GLfloat s, GLfloat t, GLfloat qw) {
    const __GLTextureLevel& base = gc->currentTexture->levels[0];
    const GLfloat dx = b->window[0] - a->window[0], dy = b->window[1] - a->window[1];
    const GLfloat len2 = dx * dx + dy * dy;
    const GLfloat w0 = a->window[3], w1 = b->window[3];
    GLfloat ds = 0.0f, dt = 0.0f;
    if (qw != 0.0f) {
        ds = ((b->texture[0] * w1 - a->texture[0] * w0) - (w1 - w0) * s) / qw;
        dt = ((b->texture[1] * w1 - a->texture[1] * w0) - (w1 - w0) * t) / qw;
    }
    const GLfloat u = base.innerWidthF * ds, v = base.innerHeightF * dt;
    return (u * u + v * v) / len2;
}

GLfloat __glSwTexLodConstantPolygon(__GLContext*, const __GLShade*, GLfloat, GLfloat, GLfloat) {
    return 0.0f;
}

GLfloat __glSwTexLodConstantLine(__GLContext*, const __GLGenericVertex*, const __GLGenericVertex*,
                                 GLfloat, GLfloat, GLfloat) {
    return 0.0f;
}

// ---- texture procedures -----------------------------------------------------------------------
void __glSwTextureSampleMagOnly(__GLContext* gc, __GLFragment* fragment, GLfloat s, GLfloat t,
                                GLfloat) {
    __GLTextureState* texture = gc->currentTexture;
    GLfloat texel[__GL_TEXEL_COMPONENTS];
    texture->magFilterProc(gc, texture, 0.0f, s, t, texel);
    texture->envProc(gc, &fragment->red, texel);
}

void __glSwTextureSampleMinMag(__GLContext* gc, __GLFragment* fragment, GLfloat s, GLfloat t,
                               GLfloat rho2) {
    __GLTextureState* texture = gc->currentTexture;
    GLfloat texel[__GL_TEXEL_COMPONENTS];
    const __GLTexFilterProc filter =
        texture->switchOver >= rho2 ? texture->magFilterProc : texture->minFilterProc;
    filter(gc, texture, 0.0f, s, t, texel);
    texture->envProc(gc, &fragment->red, texel);
}

void __glSwTextureSampleMipmap(__GLContext* gc, __GLFragment* fragment, GLfloat s, GLfloat t,
                               GLfloat rho2) {
    __GLTextureState* texture = gc->currentTexture;
    GLfloat texel[__GL_TEXEL_COMPONENTS];
    if (texture->switchOver >= rho2) {
        texture->magFilterProc(gc, texture, 0.0f, s, t, texel);
    } else {
        texture->minFilterProc(gc, texture, Lambda(rho2), s, t, texel);
    }
    texture->envProc(gc, &fragment->red, texel);
}

// ---- the named members --------------------------------------------------------------------------
void __glSwSampleNearest1D(__GLContext* gc, __GLTextureState* texture,
                           const __GLTextureLevel* level, GLfloat s, GLfloat t, GLfloat* out) {
    Sample<0>(gc, texture, level, s, t, out);
}
void __glSwSampleLinear1D(__GLContext* gc, __GLTextureState* texture, const __GLTextureLevel* level,
                          GLfloat s, GLfloat t, GLfloat* out) {
    Sample<1>(gc, texture, level, s, t, out);
}
void __glSwSampleNearest2D(__GLContext* gc, __GLTextureState* texture,
                           const __GLTextureLevel* level, GLfloat s, GLfloat t, GLfloat* out) {
    Sample<2>(gc, texture, level, s, t, out);
}
void __glSwSampleLinear2D(__GLContext* gc, __GLTextureState* texture, const __GLTextureLevel* level,
                          GLfloat s, GLfloat t, GLfloat* out) {
    Sample<3>(gc, texture, level, s, t, out);
}

#define KVX_SW_TEX_FILTER_DEFINE(Name, V)                                                          \
    void Name(__GLContext* gc, __GLTextureState* texture, GLfloat lambda, GLfloat s, GLfloat t,    \
              GLfloat* out) {                                                                      \
        Filter<V>(gc, texture, lambda, s, t, out);                                                 \
    }
KVX_SW_TEX_FILTER_DEFINE(__glSwTexFilterNearest, 0)
KVX_SW_TEX_FILTER_DEFINE(__glSwTexFilterLinear, 1)
KVX_SW_TEX_FILTER_DEFINE(__glSwTexFilterNearestMipmapNearest, 2)
KVX_SW_TEX_FILTER_DEFINE(__glSwTexFilterLinearMipmapNearest, 3)
KVX_SW_TEX_FILTER_DEFINE(__glSwTexFilterNearestMipmapLinear, 4)
KVX_SW_TEX_FILTER_DEFINE(__glSwTexFilterLinearMipmapLinear, 5)
#undef KVX_SW_TEX_FILTER_DEFINE

namespace {
constexpr int kModulate = 0, kDecal = 1, kBlend = 2, kReplace = 3;
constexpr int kAlpha = 0, kLuminance = 1, kLuminanceAlpha = 2, kIntensity = 3, kRGB = 4, kRGBA = 5;
} // namespace

#define KVX_SW_TEX_ENV_DEFINE(Mode, Format)                                                        \
    void __glSwTexEnv##Mode##Format(__GLContext* gc, GLfloat* color, const GLfloat* texel) {       \
        TexEnv<k##Mode, k##Format>(gc, color, texel);                                              \
    }
KVX_SW_TEX_ENV_DEFINE(Modulate, Alpha)
KVX_SW_TEX_ENV_DEFINE(Modulate, Luminance)
KVX_SW_TEX_ENV_DEFINE(Modulate, LuminanceAlpha)
KVX_SW_TEX_ENV_DEFINE(Modulate, Intensity)
KVX_SW_TEX_ENV_DEFINE(Modulate, RGB)
KVX_SW_TEX_ENV_DEFINE(Modulate, RGBA)
KVX_SW_TEX_ENV_DEFINE(Decal, RGB)
KVX_SW_TEX_ENV_DEFINE(Decal, RGBA)
KVX_SW_TEX_ENV_DEFINE(Blend, Alpha)
KVX_SW_TEX_ENV_DEFINE(Blend, Luminance)
KVX_SW_TEX_ENV_DEFINE(Blend, LuminanceAlpha)
KVX_SW_TEX_ENV_DEFINE(Blend, Intensity)
KVX_SW_TEX_ENV_DEFINE(Blend, RGB)
KVX_SW_TEX_ENV_DEFINE(Blend, RGBA)
KVX_SW_TEX_ENV_DEFINE(Replace, Alpha)
KVX_SW_TEX_ENV_DEFINE(Replace, Luminance)
KVX_SW_TEX_ENV_DEFINE(Replace, LuminanceAlpha)
KVX_SW_TEX_ENV_DEFINE(Replace, Intensity)
KVX_SW_TEX_ENV_DEFINE(Replace, RGB)
KVX_SW_TEX_ENV_DEFINE(Replace, RGBA)
#undef KVX_SW_TEX_ENV_DEFINE

// ---- name tables --------------------------------------------------------------------------------
#define KVX_SW_NAMED(Name)                                                                         \
    { #Name, Name }
#define KVX_SW_NAMED_ENV(Name) KVX_SW_NAMED(__glSwTexEnv##Name),
const __GLFamilyTable<__GLTexEnvProc, 20> __glSwTexEnvProcs = {
    {KVX_GL_TEX_ENV_LIST(KVX_SW_NAMED_ENV)}};
#undef KVX_SW_NAMED_ENV
KVX_GL_REGISTER_FAMILY(__glSwTexEnvProcs, "__glSwTexEnv");

const __GLFamilyTable<__GLTexFilterProc, 6> __glSwTexFilterProcs = {{
    KVX_SW_NAMED(__glSwTexFilterNearest),
    KVX_SW_NAMED(__glSwTexFilterLinear),
    KVX_SW_NAMED(__glSwTexFilterNearestMipmapNearest),
    KVX_SW_NAMED(__glSwTexFilterLinearMipmapNearest),
    KVX_SW_NAMED(__glSwTexFilterNearestMipmapLinear),
    KVX_SW_NAMED(__glSwTexFilterLinearMipmapLinear),
}};
KVX_GL_REGISTER_FAMILY(__glSwTexFilterProcs, "__glSwTexFilter");

const __GLFamilyTable<__GLTexelSampleProc, 4> __glSwSampleProcs = {{
    KVX_SW_NAMED(__glSwSampleNearest1D),
    KVX_SW_NAMED(__glSwSampleLinear1D),
    KVX_SW_NAMED(__glSwSampleNearest2D),
    KVX_SW_NAMED(__glSwSampleLinear2D),
}};
KVX_GL_REGISTER_FAMILY(__glSwSampleProcs, "__glSwSample");
#undef KVX_SW_NAMED

// ---- the span procedures of the common states -------------------------------------------------
// A 2D texture repeated on both axes whose sampled levels are stored in one 16-bit layout without
// a border, under GL_MODULATE or GL_REPLACE of an RGB or RGBA base format, with any filter pair:
// one procedure per minification filter, magnification filter and layout textures a whole run of
// pixels. It works out every value as the general path does (the same level of detail, the same
// indices, weights and sums in the same order, the same environment), so that the pixels are the
// same; what it saves is the procedure calls, the wrap and layout tests, the two components of the
// texel record no RGB or RGBA environment reads, the reciprocals an affine primitive repeats and
// the logarithm of a footprint the previous pixel already had. A texel travels as one vector of
// red, green, blue, alpha; its fields are added from per-lane tables (the other lanes 0, so each
// sum is exact).
namespace {

struct alignas(16) Lanes {
    GLfloat c[4];
};

template <int N, int Lane> constexpr std::array<Lanes, N + 1> LaneValues() {
    std::array<Lanes, N + 1> values{};
    for (int i = 0; i <= N; ++i) {
        values[std::size_t(i)].c[Lane] = GLfloat(i) / GLfloat(N);
    }
    return values;
}
constexpr std::array<Lanes, 32> kRed5 = LaneValues<31, 0>();
constexpr std::array<Lanes, 32> kGreen5 = LaneValues<31, 1>();
constexpr std::array<Lanes, 64> kGreen6 = LaneValues<63, 1>();
constexpr std::array<Lanes, 32> kBlue5 = LaneValues<31, 2>();
constexpr std::array<Lanes, 16> kRed4 = LaneValues<15, 0>();
constexpr std::array<Lanes, 16> kGreen4 = LaneValues<15, 1>();
constexpr std::array<Lanes, 16> kBlue4 = LaneValues<15, 2>();
constexpr std::array<Lanes, 16> kAlpha4 = LaneValues<15, 3>();
constexpr std::array<Lanes, 2> kAlpha1 = LaneValues<1, 3>();

inline __m128 Load(const Lanes& l) {
    return _mm_load_ps(l.c);
}

// Texel (i, j) of a level without a border, as red, green, blue, alpha.
template <GLubyte Layout> inline __m128 TexelAt(const __GLTextureLevel* level, GLint i, GLint j) {
    const GLint pitch = level->width + level->rowPadding;
    GLushort word;
    std::memcpy(&word, level->image + (j * pitch + i) * 2, 2);
    const GLuint v = word;
    if constexpr (Layout == __GL_TEXEL_LAYOUT_4444) {
        return _mm_add_ps(_mm_add_ps(Load(kRed4[v >> 8 & 0xF]), Load(kGreen4[v >> 4 & 0xF])),
                          _mm_add_ps(Load(kBlue4[v & 0xF]), Load(kAlpha4[v >> 12])));
    } else if constexpr (Layout == __GL_TEXEL_LAYOUT_1555) {
        return _mm_add_ps(_mm_add_ps(Load(kRed5[v >> 10 & 0x1F]), Load(kGreen5[v >> 5 & 0x1F])),
                          _mm_add_ps(Load(kBlue5[v & 0x1F]), Load(kAlpha1[v >> 15])));
    } else {
        return _mm_add_ps(_mm_add_ps(Load(kRed5[v >> 11]), Load(kGreen6[v >> 5 & 0x3F])),
                          _mm_add_ps(Load(kBlue5[v & 0x1F]), Load(kAlpha1[1])));
    }
}

// The level samplers under GL_REPEAT, from the fractions of s and t. A texel whose weight is
// exactly 0 (a pixel on a texel centre along an axis) is not read: its term is +0, and adding +0
// to the non-negative sum changes nothing.
template <bool Linear, GLubyte Layout>
[[gnu::always_inline]] inline __m128 SampleRepeat(const __GLTextureLevel* level, GLfloat fs,
                                                  GLfloat ft) {
    const GLint w = level->innerWidth, h = level->innerHeight;
    if constexpr (!Linear) {
        const GLint i = __glTruncToIntIn(level->innerWidthF * fs, 0, w - 1);
        const GLint j = __glTruncToIntIn(level->innerHeightF * ft, 0, h - 1);
        return TexelAt<Layout>(level, i, j);
    } else {
        const LinearAxis x = LinearIndicesOf<true>(level->innerWidthF * fs, w, level->innerWidthF);
        const LinearAxis y =
            LinearIndicesOf<true>(level->innerHeightF * ft, h, level->innerHeightF);
        const GLfloat a = x.a, b = y.a;
        const __m128 w00 = _mm_set1_ps((1.0f - a) * (1.0f - b));
        __m128 sum = _mm_mul_ps(w00, TexelAt<Layout>(level, x.i0, y.i0));
        if (a != 0.0f) {
            const __m128 w10 = _mm_set1_ps(a * (1.0f - b));
            sum = _mm_add_ps(sum, _mm_mul_ps(w10, TexelAt<Layout>(level, x.i1, y.i0)));
        }
        if (b != 0.0f) {
            const __m128 w01 = _mm_set1_ps((1.0f - a) * b);
            sum = _mm_add_ps(sum, _mm_mul_ps(w01, TexelAt<Layout>(level, x.i0, y.i1)));
            if (a != 0.0f) {
                const __m128 w11 = _mm_set1_ps(a * b);
                sum = _mm_add_ps(sum, _mm_mul_ps(w11, TexelAt<Layout>(level, x.i1, y.i1)));
            }
        }
        return sum;
    }
}

// Filter V (the filters' numbering above) under GL_REPEAT: Filter<V> step for step.
template <GLuint V, GLubyte Layout>
[[gnu::always_inline]] inline __m128 FilterRepeat(const __GLTextureState* texture, GLfloat lambda,
                                                  GLfloat fs, GLfloat ft) {
    constexpr bool linear = (V & 1) != 0;
    const __GLTextureLevel* levels = texture->levels;
    if constexpr (V < 2) {
        return SampleRepeat<linear, Layout>(&levels[0], fs, ft);
    } else {
        const GLint last = texture->usableLevels > 1 ? texture->usableLevels - 1 : 0;
        if constexpr (V < 4) {
            const GLint d = lambda > 0.5f ? __glTruncToIntIn(lambda + 0.49995f, 0, last) : 0;
            return SampleRepeat<linear, Layout>(&levels[d], fs, ft);
        } else {
            if (!(lambda < static_cast<GLfloat>(last))) {
                return SampleRepeat<linear, Layout>(&levels[last], fs, ft);
            }
            const GLfloat l = lambda > 0.0f ? lambda : 0.0f;
            const GLint d = static_cast<GLint>(l);
            const GLfloat f = l - static_cast<GLfloat>(d);
            const __m128 t0 = SampleRepeat<linear, Layout>(&levels[d], fs, ft);
            if (f == 0.0f) {
                return t0; // 1 x t0 + 0 x t1
            }
            const __m128 t1 = SampleRepeat<linear, Layout>(&levels[d + 1], fs, ft);
            return _mm_add_ps(_mm_mul_ps(_mm_set1_ps(1.0f - f), t0),
                              _mm_mul_ps(_mm_set1_ps(f), t1));
        }
    }
}

inline bool Bit(const GLuint* masks, GLint i) {
    return ((masks[i >> 5] >> (31 - (i & 31))) & 1u) != 0;
}

// Min: the minification filter (0..5), MagLinear: the magnification filter. Affine: both q
// gradients and the q x w step are 0. The texture procedure the picker pairs with the filters
// decides per pixel as here: magnification only when the two filters are the same non-mipmap filter
// (no level of detail), else the footprint against the switch-over, and lambda for the mipmap
// filters.
template <GLuint Min, bool MagLinear, GLubyte Layout, bool Affine>
void TexSpanRun(__GLContext* gc, __GLFragment* walk, const __GLShade* shade, const GLfloat* steps,
                GLint count, const GLuint* masks, GLfloat (*colors)[4]) {
    constexpr GLuint mag = MagLinear ? 1 : 0;
    constexpr bool magOnly = Min == mag;
    const __GLTextureState* texture = gc->currentTexture;
    const GLfloat w0 = texture->levels[0].innerWidthF, h0 = texture->levels[0].innerHeightF;
    const GLfloat switchOver = texture->switchOver;
    // The environment: modulate multiplies the fragment's colour by the texel, replace the colour
    // scale's maxima; an RGB base format keeps the fragment's alpha.
    const __GLColorScale* scale = gc->colorScale;
    const __m128 maxima =
        _mm_setr_ps(scale->redMax, scale->greenMax, scale->blueMax, scale->alphaMax);
    const __m128 ones = _mm_castsi128_ps(_mm_set1_epi32(-1));
    const __m128 modulate = gc->texEnv.mode == GL_MODULATE ? ones : _mm_setzero_ps();
    const __m128 keepAlpha = texture->levels[0].baseFormat == GL_RGB
                                 ? _mm_castsi128_ps(_mm_setr_epi32(0, 0, 0, -1))
                                 : _mm_setzero_ps();
    __m128 color = _mm_setr_ps(walk->red, walk->green, walk->blue, walk->alpha);
    const __m128 dcolor = _mm_loadu_ps(steps);
    GLfloat sw = walk->s, tw = walk->t, qw = walk->q;
    const GLfloat ds = steps[4], dt = steps[5], dq = steps[6];
    GLfloat lastRho2 = std::numeric_limits<GLfloat>::quiet_NaN(), lastLambda = 0.0f;
    // Affine: q x w stays as it is along the run, and so does its reciprocal.
    const GLfloat iqRun = qw != 0.0f ? 1.0f / qw : 0.0f;
    for (GLint i = 0; i < count; ++i) {
        if (masks == nullptr || Bit(masks, i)) {
            const GLfloat iq = Affine ? iqRun : (qw != 0.0f ? 1.0f / qw : 0.0f);
            const GLfloat fs = Frac(sw * iq), ft = Frac(tw * iq);
            __m128 texel;
            if constexpr (magOnly) {
                texel = FilterRepeat<mag, Layout>(texture, 0.0f, fs, ft);
            } else {
                const GLfloat rho2 = PolygonRho2<Affine>(shade, sw, tw, qw, iq, w0, h0);
                if (switchOver >= rho2) {
                    texel = FilterRepeat<mag, Layout>(texture, 0.0f, fs, ft);
                } else {
                    GLfloat lambda = 0.0f;
                    if constexpr (Min >= 2) {
                        if (!(rho2 == lastRho2)) {
                            lastRho2 = rho2;
                            lastLambda = Lambda(rho2);
                        }
                        lambda = lastLambda;
                    }
                    texel = FilterRepeat<Min, Layout>(texture, lambda, fs, ft);
                }
            }
            const __m128 base =
                _mm_or_ps(_mm_and_ps(modulate, color), _mm_andnot_ps(modulate, maxima));
            const __m128 result = _mm_or_ps(_mm_and_ps(keepAlpha, color),
                                            _mm_andnot_ps(keepAlpha, _mm_mul_ps(base, texel)));
            _mm_storeu_ps(colors[i], result);
        }
        color = _mm_add_ps(color, dcolor);
        sw += ds;
        tw += dt;
        qw += dq;
    }
    alignas(16) GLfloat c[4];
    _mm_store_ps(c, color);
    walk->red = c[0];
    walk->green = c[1];
    walk->blue = c[2];
    walk->alpha = c[3];
    walk->s = sw;
    walk->t = tw;
    walk->q = qw;
}

template <GLuint Min, bool MagLinear, GLubyte Layout>
void TexSpan(__GLContext* gc, __GLFragment* walk, const __GLShade* shade, const GLfloat* steps,
             GLint count, const GLuint* masks, GLfloat (*colors)[4]) {
    if (shade->dstqdx[2] == 0.0f && shade->dstqdy[2] == 0.0f && steps[6] == 0.0f) {
        TexSpanRun<Min, MagLinear, Layout, true>(gc, walk, shade, steps, count, masks, colors);
    } else {
        TexSpanRun<Min, MagLinear, Layout, false>(gc, walk, shade, steps, count, masks, colors);
    }
}

template <GLubyte Layout> constexpr std::array<__GLTexSpanProc, 12> TexSpansOf() {
    return {TexSpan<0, false, Layout>, TexSpan<0, true, Layout>,  TexSpan<1, false, Layout>,
            TexSpan<1, true, Layout>,  TexSpan<2, false, Layout>, TexSpan<2, true, Layout>,
            TexSpan<3, false, Layout>, TexSpan<3, true, Layout>,  TexSpan<4, false, Layout>,
            TexSpan<4, true, Layout>,  TexSpan<5, false, Layout>, TexSpan<5, true, Layout>};
}

GLint MinFilterIndex(GLenum filter) {
    switch (filter) {
    case GL_NEAREST:
        return 0;
    case GL_LINEAR:
        return 1;
    case GL_NEAREST_MIPMAP_NEAREST:
        return 2;
    case GL_LINEAR_MIPMAP_NEAREST:
        return 3;
    case GL_NEAREST_MIPMAP_LINEAR:
        return 4;
    case GL_LINEAR_MIPMAP_LINEAR:
        return 5;
    default:
        return -1;
    }
}

} // namespace

__GLTexSpanProc __glSwPickTexSpanProc(const __GLContext* gc, const __GLTextureState* texture) {
    const GLint min = MinFilterIndex(texture->minFilter);
    const GLenum mode = gc->texEnv.mode;
    const __GLTextureLevel& base = texture->levels[0];
    if (texture->dimensions != 2 || texture->wrapS != GL_REPEAT || texture->wrapT != GL_REPEAT ||
        min < 0 || (texture->magFilter != GL_NEAREST && texture->magFilter != GL_LINEAR) ||
        (mode != GL_MODULATE && mode != GL_REPLACE) ||
        (base.baseFormat != GL_RGB && base.baseFormat != GL_RGBA)) {
        return nullptr;
    }
    // Every level the filters may sample: one layout, no border, two bytes a texel, sizes that
    // are powers of two (the repeat masks).
    const GLint levels = min >= 2 && texture->usableLevels > 1 ? texture->usableLevels : 1;
    const GLubyte layout = base.texelLayout;
    for (GLint i = 0; i < levels; ++i) {
        const __GLTextureLevel& l = texture->levels[i];
        if (l.texelLayout != layout || l.border != 0 || l.bytesPerTexel != 2 ||
            l.image == nullptr || l.innerWidth <= 0 || l.innerHeight <= 0 ||
            (l.innerWidth & (l.innerWidth - 1)) != 0 ||
            (l.innerHeight & (l.innerHeight - 1)) != 0 || l.baseFormat != base.baseFormat) {
            return nullptr;
        }
    }
    static constexpr std::array<__GLTexSpanProc, 12> k565 = TexSpansOf<__GL_TEXEL_LAYOUT_565>();
    static constexpr std::array<__GLTexSpanProc, 12> k4444 = TexSpansOf<__GL_TEXEL_LAYOUT_4444>();
    static constexpr std::array<__GLTexSpanProc, 12> k1555 = TexSpansOf<__GL_TEXEL_LAYOUT_1555>();
    const std::size_t index = std::size_t(2 * min + (texture->magFilter == GL_LINEAR ? 1 : 0));
    switch (layout) {
    case __GL_TEXEL_LAYOUT_565:
        return k565[index];
    case __GL_TEXEL_LAYOUT_4444:
        return k4444[index];
    case __GL_TEXEL_LAYOUT_1555:
        return k1555[index];
    default:
        return nullptr;
    }
}
