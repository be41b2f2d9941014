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

#include "spine/convert.h"
#include "swrast/swrast.h"

namespace {

// s - floor(s) for any float: values of 2^23 and beyond are whole, NaN and infinities give 0. The
// result can round to 1.0 for a tiny negative s; the index builders hold it inside the level.
inline GLfloat Frac(GLfloat s) {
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

// The two texel indices and the weight of the second along one axis. u is held to [0, n] (NaN
// gives 0), so floor(u - 0.5) lies in -1 .. n - 1: under GL_CLAMP index -1 and n are the border.
inline LinearAxis LinearIndices(GLenum wrap, GLfloat s, GLint n, GLfloat nf) {
    const bool repeat = wrap == GL_REPEAT;
    GLfloat u = repeat ? nf * Frac(s) : nf * s;
    u = u > 0.0f ? (u < nf ? u : nf) : 0.0f;
    const GLfloat x = u - 0.5f;
    GLint i0 = static_cast<GLint>(x);
    if (static_cast<GLfloat>(i0) > x) {
        --i0;
    }
    const GLfloat a = x - static_cast<GLfloat>(i0);
    if (repeat) {
        return {i0 & (n - 1), (i0 + 1) & (n - 1), a};
    }
    return {i0, i0 + 1, a};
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

} // namespace

// ---- level of detail ----------------------------------------------------------------------------
GLfloat __glSwTexLodPolygon(__GLContext* gc, const __GLShade* shade, GLfloat sw, GLfloat tw,
                            GLfloat qw) {
    const __GLTextureLevel& base = gc->currentTexture->levels[0];
    const GLfloat w = base.innerWidthF, h = base.innerHeightF;
    // The texel distance between the pixels on either side along one axis.
    auto distance = [&](const GLfloat* d, GLfloat* du, GLfloat* dv) {
        const GLfloat qm = qw - d[2], qp = qw + d[2];
        GLfloat im = 0.0f, ip = 0.0f;
        if (qm != 0.0f && qp != 0.0f) {
            im = 1.0f / qm;
            ip = 1.0f / qp;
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
