// Texture sampling: one function template over the texel format and the filter combination, and
// one table of its 72 members, chosen per packet. A sampler fills the texel colours of a block of
// 8 pixels of a span: coordinates, level of detail, wrapping and filter weights in SSE2 lanes, the
// texels fetched through the level's tables of column and row offsets, decoded and filtered in
// 16-bit lanes. Every lane forms exactly what a pixel on its own would form.
//
// Chip behaviour:
// * Texel address = level address + kvx::ZnlTiledOffset(x x bytes per texel, y, tile rows, level
//   pitch): the display driver's tiled copy, read with its own routine (MapTextureLevels tabulates
//   it per column and per row; the offset is the sum of the two).
// * Texels expand to 8 bits as GL's c / 15, c / 31, c / 63 round them (4-4-4-4 fields x 17, 5- and
//   6-bit fields by repeating their high bits); 5-6-5 texels have alpha 255; index texels take
//   their palette entry, decoded by the palette's format code.
// * Perspective: s = (s/w) / (1/w), t likewise, per pixel.
// * Level of detail per pixel as GL defines it: rho = the larger of the lengths of (du/dx, dv/dx)
//   and (du/dy, dv/dy) in level-0 texels, lambda = log2 rho; magnification while lambda is not
//   above the switch-over point (0.5 with a linear magnification and a nearest-mipmap
//   minification, else 0). MIPMAP_NEAREST takes level 0 up to lambda 0.5, then ceil(lambda + 0.5)
//   - 1; MIPMAP_LINEAR blends floor(lambda) and the next level by the fraction in 256ths, rounded.
//   Levels past the texture block's last one are its last one. Pixels of one block that choose
//   differently are sampled once per choice.
// * Nearest: texel floor(s x width); linear: the four texels around (s x width - 1/2, t x height -
//   1/2), weights in 256ths rounded to nearest, the two texels of each row first, then the two
//   rows, each step rounded: a texel centre returns that texel exactly.
// * Repeat wraps the texel coordinate modulo the size; clamp takes the edge texels (the chip
//   keeps no border).
#include <emmintrin.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

#include "engine3d/state.h"

namespace board::e3d {

namespace {

// log2(1 + i / 256) for i = 0..256, for the level of detail.
struct Log2Table {
    float v[257];
};
const Log2Table& Log2Mantissa() {
    static const Log2Table table = [] {
        Log2Table t{};
        for (int i = 0; i <= 256; ++i)
            t.v[i] = static_cast<float>(std::log2(1.0 + i / 256.0));
        return t;
    }();
    return table;
}

// log2 of a float from its exponent and a table of its mantissa (exact for powers of two; about
// 1e-5 off elsewhere). 0 gives -127, infinity and NaN 128.
inline float FastLog2(float x, const Log2Table& table) {
    std::uint32_t bits;
    std::memcpy(&bits, &x, 4);
    const int exponent = static_cast<int>(bits >> 23 & 0xFF) - 127;
    const std::uint32_t mantissa = bits & 0x7FFFFF;
    const std::uint32_t i = mantissa >> 15;
    const float frac = static_cast<float>(mantissa & 0x7FFF) * (1.0f / 32768.0f);
    return static_cast<float>(exponent) + table.v[i] + frac * (table.v[i + 1] - table.v[i]);
}

// Texture coordinates times the level size stay inside +-2^24 (NaN at the low end), so every
// conversion to an integer is defined.
constexpr float kCoordLimit = 16777216.0f;

constexpr std::uint32_t FormatCode(TexFormat f) {
    switch (f) {
    case TexFormat::k1555:
    case TexFormat::kIndex1555:
        return 0;
    case TexFormat::k565:
    case TexFormat::kIndex565:
        return 1;
    default:
        return 2;
    }
}
constexpr bool IsIndex(TexFormat f) {
    return f == TexFormat::kIndex1555 || f == TexFormat::kIndex565 || f == TexFormat::kIndex4444;
}

// lambda = log2 rho at a pixel whose texture coordinates are (s, t) and 1/w is inv. Inlined, as
// AttrLanes below: formed for every block, a call would cost about as much as the work.
[[gnu::always_inline]] inline float Lambda(const TextureUnit& u, const LodDerivatives& d, float s,
                                           float t, float inv, const Log2Table& log2) {
    const float ux = (d.sx - s * d.qx) * inv * u.width0;
    const float vx = (d.tx - t * d.qx) * inv * u.height0;
    const float uy = (d.sy - s * d.qy) * inv * u.width0;
    const float vy = (d.ty - t * d.qy) * inv * u.height0;
    const float rho2 = std::max(ux * ux + vx * vx, uy * uy + vy * vy);
    return 0.5f * FastLog2(rho2, log2);
}

// Lambda on 4 lanes, each formed as Lambda forms it (the same operations in the same order; the
// mantissa table read lane by lane).
inline __m128 LambdaLanes(const TextureUnit& u, const LodDerivatives& d, __m128 s, __m128 t,
                          __m128 inv, const Log2Table& log2) {
    const __m128 w0 = _mm_set1_ps(u.width0), h0 = _mm_set1_ps(u.height0);
    const __m128 qx = _mm_set1_ps(d.qx), qy = _mm_set1_ps(d.qy);
    const __m128 ux =
        _mm_mul_ps(_mm_mul_ps(_mm_sub_ps(_mm_set1_ps(d.sx), _mm_mul_ps(s, qx)), inv), w0);
    const __m128 vx =
        _mm_mul_ps(_mm_mul_ps(_mm_sub_ps(_mm_set1_ps(d.tx), _mm_mul_ps(t, qx)), inv), h0);
    const __m128 uy =
        _mm_mul_ps(_mm_mul_ps(_mm_sub_ps(_mm_set1_ps(d.sy), _mm_mul_ps(s, qy)), inv), w0);
    const __m128 vy =
        _mm_mul_ps(_mm_mul_ps(_mm_sub_ps(_mm_set1_ps(d.ty), _mm_mul_ps(t, qy)), inv), h0);
    // std::max(a, b) is b where a < b, else a.
    const __m128 rho2 = _mm_max_ps(_mm_add_ps(_mm_mul_ps(uy, uy), _mm_mul_ps(vy, vy)),
                                   _mm_add_ps(_mm_mul_ps(ux, ux), _mm_mul_ps(vx, vx)));
    const __m128i bits = _mm_castps_si128(rho2);
    const __m128 exponent = _mm_cvtepi32_ps(_mm_sub_epi32(
        _mm_and_si128(_mm_srli_epi32(bits, 23), _mm_set1_epi32(0xFF)), _mm_set1_epi32(127)));
    const __m128 frac = _mm_mul_ps(_mm_cvtepi32_ps(_mm_and_si128(bits, _mm_set1_epi32(0x7FFF))),
                                   _mm_set1_ps(1.0f / 32768.0f));
    alignas(16) std::uint32_t index[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(index),
                    _mm_srli_epi32(_mm_and_si128(bits, _mm_set1_epi32(0x7FFFFF)), 15));
    const __m128 low =
        _mm_setr_ps(log2.v[index[0]], log2.v[index[1]], log2.v[index[2]], log2.v[index[3]]);
    const __m128 high = _mm_setr_ps(log2.v[index[0] + 1], log2.v[index[1] + 1],
                                    log2.v[index[2] + 1], log2.v[index[3] + 1]);
    const __m128 log2rho2 =
        _mm_add_ps(_mm_add_ps(exponent, low), _mm_mul_ps(frac, _mm_sub_ps(high, low)));
    return _mm_mul_ps(_mm_set1_ps(0.5f), log2rho2);
}

// ---- one level, 8 pixels ----------------------------------------------------------------------

// The channels of 8 texels, 16-bit lanes 0..255.
struct Texels8 {
    __m128i r, g, b, a;
};

// The texture coordinates of the 8 pixels of a block, lanes 0-3 and 4-7.
struct Coords8 {
    __m128 s[2], t[2];
};

inline __m128i Expand5(__m128i c) {
    return _mm_or_si128(_mm_slli_epi16(c, 3), _mm_srli_epi16(c, 2));
}

// 16-bit texels to channels, as UnpackTexel16 expands them.
template <TexFormat F> inline Texels8 Decode16(__m128i t) {
    const __m128i m5 = _mm_set1_epi16(31), m4 = _mm_set1_epi16(15);
    if constexpr (FormatCode(F) == 1) {
        const __m128i g6 = _mm_and_si128(_mm_srli_epi16(t, 5), _mm_set1_epi16(63));
        return {Expand5(_mm_srli_epi16(t, 11)),
                _mm_or_si128(_mm_slli_epi16(g6, 2), _mm_srli_epi16(g6, 4)),
                Expand5(_mm_and_si128(t, m5)), _mm_set1_epi16(255)};
    } else if constexpr (FormatCode(F) == 0) {
        return {Expand5(_mm_and_si128(_mm_srli_epi16(t, 10), m5)),
                Expand5(_mm_and_si128(_mm_srli_epi16(t, 5), m5)), Expand5(_mm_and_si128(t, m5)),
                _mm_and_si128(_mm_srai_epi16(t, 15), _mm_set1_epi16(255))};
    } else {
        const __m128i k17 = _mm_set1_epi16(17);
        return {_mm_mullo_epi16(_mm_and_si128(_mm_srli_epi16(t, 8), m4), k17),
                _mm_mullo_epi16(_mm_and_si128(_mm_srli_epi16(t, 4), m4), k17),
                _mm_mullo_epi16(_mm_and_si128(t, m4), k17),
                _mm_mullo_epi16(_mm_srli_epi16(t, 12), k17)};
    }
}

// 0xAARRGGBB palette entries to channels.
inline Texels8 DecodeArgb(const std::uint32_t* c) {
    const __m128i lo = _mm_load_si128(reinterpret_cast<const __m128i*>(c));
    const __m128i hi = _mm_load_si128(reinterpret_cast<const __m128i*>(c + 4));
    const __m128i m = _mm_set1_epi32(0xFF);
    auto field = [&](int shift) {
        return _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(lo, shift), m),
                               _mm_and_si128(_mm_srli_epi32(hi, shift), m));
    };
    return {field(16), field(8), field(0),
            _mm_packs_epi32(_mm_srli_epi32(lo, 24), _mm_srli_epi32(hi, 24))};
}

// The texels at 8 byte offsets of a level.
template <TexFormat F>
inline Texels8 Fetch(const TextureUnit& u, const TextureLevel& l, const std::uint32_t* offset) {
    if constexpr (IsIndex(F)) {
        alignas(16) std::uint32_t c[8];
        for (int i = 0; i < 8; ++i)
            c[i] = u.palette[l.texels[offset[i]]];
        return DecodeArgb(c);
    } else {
        // Inserted lane by lane: a vector load of 8 separate 16-bit stores would wait for them.
        auto at = [&](int i) {
            std::uint16_t t;
            std::memcpy(&t, l.texels + offset[i], 2);
            return static_cast<int>(t);
        };
        __m128i t = _mm_cvtsi32_si128(at(0));
        t = _mm_insert_epi16(t, at(1), 1);
        t = _mm_insert_epi16(t, at(2), 2);
        t = _mm_insert_epi16(t, at(3), 3);
        t = _mm_insert_epi16(t, at(4), 4);
        t = _mm_insert_epi16(t, at(5), 5);
        t = _mm_insert_epi16(t, at(6), 6);
        t = _mm_insert_epi16(t, at(7), 7);
        return Decode16<F>(t);
    }
}

// a + (b - a) x w / 256, rounded, per 16-bit lane (w 0..256).
inline __m128i Lerp8(__m128i a, __m128i b, __m128i w) {
    const __m128i iw = _mm_sub_epi16(_mm_set1_epi16(256), w);
    return _mm_srli_epi16(
        _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(a, iw), _mm_mullo_epi16(b, w)),
                      _mm_set1_epi16(128)),
        8);
}
inline Texels8 Lerp8(const Texels8& a, const Texels8& b, __m128i w) {
    return {Lerp8(a.r, b.r, w), Lerp8(a.g, b.g, w), Lerp8(a.b, b.b, w), Lerp8(a.a, b.a, w)};
}

inline __m128 LimitLanes(__m128 v) {
    return _mm_min_ps(_mm_max_ps(v, _mm_set1_ps(-kCoordLimit)), _mm_set1_ps(kCoordLimit));
}
inline __m128i FloorLanes(__m128 v) {
    const __m128i t = _mm_cvttps_epi32(v);
    return _mm_add_epi32(t, _mm_castps_si128(_mm_cmplt_ps(v, _mm_cvtepi32_ps(t))));
}
// Wrap on 4 lanes: i & mask, then clamped to 0 .. high.
inline __m128i WrapLanes(__m128i i, __m128i mask, __m128i high) {
    const __m128i v = _mm_and_si128(i, mask);
    const __m128i low = _mm_andnot_si128(_mm_srai_epi32(v, 31), v);
    const __m128i over = _mm_cmpgt_epi32(low, high);
    return _mm_or_si128(_mm_and_si128(over, high), _mm_andnot_si128(over, low));
}

// The 8 pixels' texels of one level, nearest or linear.
template <TexFormat F, bool Linear_>
inline Texels8 SampleLevel(const TextureUnit& u, const TextureLevel& l, const Coords8& c) {
    const __m128 width = _mm_set1_ps(static_cast<float>(l.width));
    const __m128 height = _mm_set1_ps(static_cast<float>(l.height));
    const __m128i maskS = _mm_set1_epi32(l.wrapS), maskT = _mm_set1_epi32(l.wrapT);
    const __m128i highS = _mm_set1_epi32(l.width - 1), highT = _mm_set1_epi32(l.height - 1);
    const std::uint32_t* columns = u.offsets.data() + l.columns;
    const std::uint32_t* rows = u.offsets.data() + l.rows;
    if constexpr (!Linear_) {
        alignas(16) std::int32_t i[8], j[8];
        for (int h = 0; h < 2; ++h) {
            const __m128i x = FloorLanes(LimitLanes(_mm_mul_ps(c.s[h], width)));
            const __m128i y = FloorLanes(LimitLanes(_mm_mul_ps(c.t[h], height)));
            _mm_store_si128(reinterpret_cast<__m128i*>(i + 4 * h), WrapLanes(x, maskS, highS));
            _mm_store_si128(reinterpret_cast<__m128i*>(j + 4 * h), WrapLanes(y, maskT, highT));
        }
        alignas(16) std::uint32_t offset[8];
        for (int k = 0; k < 8; ++k)
            offset[k] = columns[i[k]] + rows[j[k]];
        return Fetch<F>(u, l, offset);
    } else {
        alignas(16) std::int32_t i0[8], i1[8], j0[8], j1[8];
        __m128i wx[2], wy[2];
        const __m128 half = _mm_set1_ps(0.5f), k256 = _mm_set1_ps(256.0f);
        const __m128i one = _mm_set1_epi32(1);
        for (int h = 0; h < 2; ++h) {
            const __m128 x = LimitLanes(_mm_sub_ps(_mm_mul_ps(c.s[h], width), half));
            const __m128 y = LimitLanes(_mm_sub_ps(_mm_mul_ps(c.t[h], height), half));
            const __m128i ix = FloorLanes(x), iy = FloorLanes(y);
            wx[h] = _mm_cvttps_epi32(
                _mm_add_ps(_mm_mul_ps(_mm_sub_ps(x, _mm_cvtepi32_ps(ix)), k256), half));
            wy[h] = _mm_cvttps_epi32(
                _mm_add_ps(_mm_mul_ps(_mm_sub_ps(y, _mm_cvtepi32_ps(iy)), k256), half));
            _mm_store_si128(reinterpret_cast<__m128i*>(i0 + 4 * h), WrapLanes(ix, maskS, highS));
            _mm_store_si128(reinterpret_cast<__m128i*>(i1 + 4 * h),
                            WrapLanes(_mm_add_epi32(ix, one), maskS, highS));
            _mm_store_si128(reinterpret_cast<__m128i*>(j0 + 4 * h), WrapLanes(iy, maskT, highT));
            _mm_store_si128(reinterpret_cast<__m128i*>(j1 + 4 * h),
                            WrapLanes(_mm_add_epi32(iy, one), maskT, highT));
        }
        alignas(16) std::uint32_t o00[8], o10[8], o01[8], o11[8];
        for (int k = 0; k < 8; ++k) {
            const std::uint32_t a = columns[i0[k]], b = columns[i1[k]];
            const std::uint32_t r0 = rows[j0[k]], r1 = rows[j1[k]];
            o00[k] = a + r0;
            o10[k] = b + r0;
            o01[k] = a + r1;
            o11[k] = b + r1;
        }
        const __m128i wxs = _mm_packs_epi32(wx[0], wx[1]), wys = _mm_packs_epi32(wy[0], wy[1]);
        const Texels8 top = Lerp8(Fetch<F>(u, l, o00), Fetch<F>(u, l, o10), wxs);
        const Texels8 bottom = Lerp8(Fetch<F>(u, l, o01), Fetch<F>(u, l, o11), wxs);
        return Lerp8(top, bottom, wys);
    }
}

// The attribute's value at pixels first .. first + 7 of the span, as floats: base + px x step in
// double, then rounded, as a pixel on its own forms it.
[[gnu::always_inline]] inline void AttrLanes(const Span& sp, int attr, std::int32_t first,
                                             __m128* out) {
    const __m128d base = _mm_set1_pd(sp.base[attr]), step = _mm_set1_pd(sp.step[attr]);
    const double f = first;
    __m128 pairs[4];
    for (int k = 0; k < 4; ++k) {
        const __m128d px = _mm_set_pd(f + (2 * k + 1), f + 2 * k);
        pairs[k] = _mm_cvtpd_ps(_mm_add_pd(base, _mm_mul_pd(px, step)));
    }
    out[0] = _mm_movelh_ps(pairs[0], pairs[1]);
    out[1] = _mm_movelh_ps(pairs[2], pairs[3]);
}

// What a pixel's level of detail selects: a level, its filter, and whether the next level is
// blended in (by `w` 256ths). Packed as level | linear << 4 | pair << 5.
constexpr std::uint32_t kChoiceLinear = 16, kChoicePair = 32;

template <TexFormat F, int FilterIndex>
void Sample(const TextureUnit& u, const Span& sp, std::int32_t first, std::int32_t count,
            const LodDerivatives& d, TexelBlock* out) {
    constexpr auto kMin = static_cast<MinFilter>(FilterIndex >> 1);
    constexpr bool kMagLinear = (FilterIndex & 1) != 0;
    constexpr bool kMinLinearTexels = kMin == kMinLinear || kMin == kMinLN || kMin == kMinLL;
    constexpr bool kMipmapLinear = kMin == kMinNL || kMin == kMinLL;
    // Without mipmaps and with one filter for both, lambda changes nothing.
    constexpr bool kNeedsLod =
        !((kMin == kMinNearest && !kMagLinear) || (kMin == kMinLinear && kMagLinear));
    const std::int32_t last = u.levels - 1;

    // s = (s/w) / (1/w) per pixel. An affine primitive (1/w the same at every pixel) has one 1/w
    // and, its derivatives being 0, one lambda at every pixel: both are formed once, from the
    // first pixel, and are the values every pixel would form.
    const bool affine = sp.step[kAttrQ] == 0 && d.qx == 0 && d.qy == 0;
    Coords8 c;
    __m128 S[2], T[2], inv[2];
    AttrLanes(sp, kAttrS, first, S);
    AttrLanes(sp, kAttrT, first, T);
    if (affine) {
        inv[0] = inv[1] =
            _mm_set1_ps(1.0f / static_cast<float>(sp.base[kAttrQ] + first * sp.step[kAttrQ]));
    } else {
        __m128 Q[2];
        AttrLanes(sp, kAttrQ, first, Q);
        inv[0] = _mm_div_ps(_mm_set1_ps(1.0f), Q[0]);
        inv[1] = _mm_div_ps(_mm_set1_ps(1.0f), Q[1]);
    }
    for (int h = 0; h < 2; ++h) {
        c.s[h] = _mm_mul_ps(S[h], inv[h]);
        c.t[h] = _mm_mul_ps(T[h], inv[h]);
    }

    // The choice of a pixel of level of detail lambda.
    auto choose = [&](float lambda, std::uint16_t* w) -> std::uint32_t {
        if (!(lambda > u.lodThreshold))
            return kMagLinear ? kChoiceLinear : 0;
        constexpr std::uint32_t linear = kMinLinearTexels ? kChoiceLinear : 0;
        if constexpr (kMin == kMinNearest || kMin == kMinLinear) {
            return linear;
        } else if constexpr (!kMipmapLinear) {
            std::int32_t level = 0;
            if (lambda > 0.5f) {
                const float up = lambda + 0.5f;
                const auto t = static_cast<std::int32_t>(up);
                level = t + (up > static_cast<float>(t) ? 1 : 0) - 1;
            }
            return static_cast<std::uint32_t>(std::min(level, last)) | linear;
        } else {
            const auto base = static_cast<std::int32_t>(lambda); // lambda > 0 here
            if (base >= last)
                return static_cast<std::uint32_t>(last) | linear;
            *w = static_cast<std::uint16_t>((lambda - static_cast<float>(base)) * 256.0f + 0.5f);
            return static_cast<std::uint32_t>(base) | linear | kChoicePair;
        }
    };
    auto sampleChoice = [&](std::uint32_t choice, __m128i w) {
        const TextureLevel& l = u.level[choice & 15];
        Texels8 v = (choice & kChoiceLinear) ? SampleLevel<F, true>(u, l, c)
                                             : SampleLevel<F, false>(u, l, c);
        if constexpr (kMipmapLinear) {
            if (choice & kChoicePair)
                v = Lerp8(v,
                          kMinLinearTexels
                              ? SampleLevel<F, true>(u, u.level[(choice & 15) + 1], c)
                              : SampleLevel<F, false>(u, u.level[(choice & 15) + 1], c),
                          w);
        }
        return v;
    };

    Texels8 v;
    if constexpr (!kNeedsLod) {
        v = SampleLevel<F, kMagLinear>(u, u.level[0], c);
    } else {
        const Log2Table& log2 = Log2Mantissa();
        alignas(16) std::uint16_t w[8] = {};
        if (affine) {
            const float s0 = _mm_cvtss_f32(c.s[0]), t0 = _mm_cvtss_f32(c.t[0]);
            const std::uint32_t choice =
                choose(Lambda(u, d, s0, t0, _mm_cvtss_f32(inv[0]), log2), w);
            v = sampleChoice(choice, _mm_set1_epi16(static_cast<short>(w[0])));
        } else {
            alignas(16) float lambda[8];
            std::uint32_t choice[8];
            for (int h = 0; h < 2; ++h)
                _mm_store_ps(lambda + 4 * h, LambdaLanes(u, d, c.s[h], c.t[h], inv[h], log2));
            for (int i = 0; i < count; ++i)
                choice[i] = choose(lambda[i], &w[i]);
            // Lanes past the span take the first lane's choice; they are masked off.
            for (int i = count; i < 8; ++i)
                choice[i] = choice[0];
            const __m128i weights = _mm_load_si128(reinterpret_cast<const __m128i*>(w));
            v = sampleChoice(choice[0], weights);
            // Pixels that chose otherwise than the first are sampled again, one choice at a time.
            std::uint32_t pending = 0;
            for (int i = 1; i < 8; ++i)
                pending |= (choice[i] != choice[0] ? 1u : 0u) << i;
            while (pending != 0) {
                const std::uint32_t other = choice[std::countr_zero(pending)];
                std::uint32_t lanes = 0;
                for (int i = 1; i < 8; ++i)
                    lanes |= (choice[i] == other ? 1u : 0u) << i;
                pending &= ~lanes;
                alignas(16) std::uint16_t m[8];
                for (int i = 0; i < 8; ++i)
                    m[i] = (lanes >> i & 1) ? 0xFFFF : 0;
                const __m128i mask = _mm_load_si128(reinterpret_cast<const __m128i*>(m));
                const Texels8 o = sampleChoice(other, weights);
                auto pick = [&](__m128i a, __m128i b) {
                    return _mm_or_si128(_mm_and_si128(mask, b), _mm_andnot_si128(mask, a));
                };
                v = {pick(v.r, o.r), pick(v.g, o.g), pick(v.b, o.b), pick(v.a, o.a)};
            }
        }
    }
    _mm_store_si128(reinterpret_cast<__m128i*>(out->r), v.r);
    _mm_store_si128(reinterpret_cast<__m128i*>(out->g), v.g);
    _mm_store_si128(reinterpret_cast<__m128i*>(out->b), v.b);
    _mm_store_si128(reinterpret_cast<__m128i*>(out->a), v.a);
}

template <std::size_t... I>
constexpr std::array<SamplerProc, kTexFormats * kTexFilters>
MakeSamplerTable(std::index_sequence<I...>) {
    return {&Sample<static_cast<TexFormat>(I / kTexFilters), static_cast<int>(I % kTexFilters)>...};
}
constexpr std::array<SamplerProc, kTexFormats* kTexFilters> kSamplers =
    MakeSamplerTable(std::make_index_sequence<kTexFormats * kTexFilters>{});
static_assert(kSamplers.size() == 72);

} // namespace

SamplerProc PickSampler(TexFormat format, int filter) {
    return kSamplers[static_cast<int>(format) * kTexFilters + filter];
}

} // namespace board::e3d
