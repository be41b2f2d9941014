// Texture sampling: one function template over the texel format and the filter combination, and
// one table of its 72 members, chosen per packet. A sampler fills the texel colours of a block of
// 8 pixels of a span.
//
// Chip behaviour:
// * Texel address = level address + kvx::ZnlTiledOffset<std::uint32_t>(x x bytes per texel, y, tile
// rows,
//   level pitch): the display driver's tiled copy, read with its own routine.
// * Texels expand to 8 bits as GL's c / 15, c / 31, c / 63 round them (4-4-4-4 fields x 17, 5- and
//   6-bit fields by repeating their high bits); 5-6-5 texels have alpha 255; index texels take
//   their palette entry, decoded by the palette's format code.
// * Perspective: s = (s/w) / (1/w), t likewise, per pixel.
// * Level of detail per pixel as GL defines it: rho = the larger of the lengths of (du/dx, dv/dx)
//   and (du/dy, dv/dy) in level-0 texels, lambda = log2 rho; magnification while lambda is not
//   above the switch-over point (0.5 with a linear magnification and a nearest-mipmap
//   minification, else 0). MIPMAP_NEAREST takes level 0 up to lambda 0.5, then ceil(lambda + 0.5)
//   - 1; MIPMAP_LINEAR blends floor(lambda) and the next level by the fraction. Levels past the
//   texture block's last one are its last one.
// * Nearest: texel floor(s x width); linear: the four texels around (s x width - 1/2, t x height -
//   1/2), weights in 256ths rounded to nearest, so a texel centre returns that texel exactly.
// * Repeat wraps the texel coordinate modulo the size; clamp takes the edge texels (the chip
//   keeps no border).
#include <emmintrin.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <utility>

#include "engine3d/state.h"
#include "kvx/tiling.h"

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
inline float Limit(float v) {
    return v > -kCoordLimit ? (v < kCoordLimit ? v : kCoordLimit) : -kCoordLimit;
}
inline std::int32_t FloorInt(float v) {
    const auto t = static_cast<std::int32_t>(v);
    return t - (v < static_cast<float>(t) ? 1 : 0);
}
inline std::int32_t Wrap(std::int32_t i, std::int32_t mask, std::int32_t size) {
    const std::int32_t v = i & mask;
    const std::int32_t high = size - 1;
    const std::int32_t low = v & ~(v >> 31); // max(v, 0)
    return low < high ? low : high;
}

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

// A texel's offset in its level is the sum of its column's and its row's:
// ZnlTiledOffset(x, y) = ZnlTiledOffset(x, 0) + ZnlTiledOffset(0, y), so a bilinear footprint
// takes two of each.
inline std::uint32_t ColumnOffset(const TextureUnit& u, const TextureLevel& l, std::int32_t i) {
    return kvx::ZnlTiledOffset<std::uint32_t>(static_cast<std::uint32_t>(i) * u.bytesPerTexel, 0,
                                              1u << u.tileShift, l.pitch);
}
inline std::uint32_t RowOffset(const TextureUnit& u, const TextureLevel& l, std::int32_t j) {
    return kvx::ZnlTiledOffset<std::uint32_t>(0, static_cast<std::uint32_t>(j), 1u << u.tileShift,
                                              l.pitch);
}

// The 5-, 6- and 4-bit fields expanded to 8 bits (UnpackTexel16's rule), as tables.
struct FieldTables {
    std::uint8_t five[32], six[64], four[16];
};
constexpr FieldTables MakeFieldTables() {
    FieldTables t{};
    for (std::uint32_t c = 0; c < 32; ++c)
        t.five[c] = static_cast<std::uint8_t>(UnpackTexel16(1, c) & 0xFF); // blue of 5-6-5
    for (std::uint32_t c = 0; c < 64; ++c)
        t.six[c] = static_cast<std::uint8_t>(UnpackTexel16(1, c << 5) >> 8 & 0xFF);
    for (std::uint32_t c = 0; c < 16; ++c)
        t.four[c] = static_cast<std::uint8_t>(UnpackTexel16(2, c) & 0xFF);
    return t;
}
constexpr FieldTables kFields = MakeFieldTables();

template <TexFormat F>
inline std::uint32_t TexelAt(const TextureUnit& u, const TextureLevel& l, std::uint32_t offset) {
    if constexpr (IsIndex(F)) {
        return u.palette[l.texels[offset]];
    } else {
        std::uint16_t texel;
        std::memcpy(&texel, l.texels + offset, 2);
        const std::uint32_t t = texel;
        if constexpr (FormatCode(F) == 1) {
            return 0xFF000000u | std::uint32_t(kFields.five[t >> 11]) << 16 |
                   std::uint32_t(kFields.six[t >> 5 & 63]) << 8 | kFields.five[t & 31];
        } else if constexpr (FormatCode(F) == 0) {
            return (t & 0x8000 ? 0xFF000000u : 0) |
                   std::uint32_t(kFields.five[t >> 10 & 31]) << 16 |
                   std::uint32_t(kFields.five[t >> 5 & 31]) << 8 | kFields.five[t & 31];
        } else {
            return std::uint32_t(kFields.four[t >> 12]) << 24 |
                   std::uint32_t(kFields.four[t >> 8 & 15]) << 16 |
                   std::uint32_t(kFields.four[t >> 4 & 15]) << 8 | kFields.four[t & 15];
        }
    }
}
static_assert(kFields.five[31] == 255 && kFields.six[63] == 255 && kFields.four[15] == 255);

// a + (b - a) x w / 256 on the four bytes at once (two at a time in 16-bit halves), rounded.
inline std::uint32_t Lerp(std::uint32_t a, std::uint32_t b, std::uint32_t w) {
    const std::uint32_t iw = 256 - w;
    const std::uint32_t rb = ((a & 0x00FF00FF) * iw + (b & 0x00FF00FF) * w + 0x00800080) >> 8;
    const std::uint32_t ag =
        ((a >> 8 & 0x00FF00FF) * iw + (b >> 8 & 0x00FF00FF) * w + 0x00800080) >> 8;
    return (rb & 0x00FF00FF) | (ag & 0x00FF00FF) << 8;
}

// Lerp(Lerp(t00, t10, wx), Lerp(t01, t11, wx), wy), the same roundings, in SSE2 lanes: both rows
// at once, then the two rows.
inline std::uint32_t Bilinear(std::uint32_t t00, std::uint32_t t10, std::uint32_t t01,
                              std::uint32_t t11, std::uint32_t wx, std::uint32_t wy) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i half = _mm_set1_epi16(128);
    const __m128i left =
        _mm_unpacklo_epi8(_mm_set_epi32(0, 0, static_cast<int>(t01), static_cast<int>(t00)), zero);
    const __m128i right =
        _mm_unpacklo_epi8(_mm_set_epi32(0, 0, static_cast<int>(t11), static_cast<int>(t10)), zero);
    const __m128i rows = _mm_srli_epi16(
        _mm_add_epi16(
            _mm_add_epi16(_mm_mullo_epi16(left, _mm_set1_epi16(static_cast<short>(256 - wx))),
                          _mm_mullo_epi16(right, _mm_set1_epi16(static_cast<short>(wx)))),
            half),
        8);
    const __m128i v = _mm_srli_epi16(
        _mm_add_epi16(
            _mm_add_epi16(
                _mm_mullo_epi16(rows, _mm_set1_epi16(static_cast<short>(256 - wy))),
                _mm_mullo_epi16(_mm_srli_si128(rows, 8), _mm_set1_epi16(static_cast<short>(wy)))),
            half),
        8);
    return static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(v, v)));
}

template <TexFormat F>
inline std::uint32_t Nearest(const TextureUnit& u, const TextureLevel& l, float s, float t) {
    const std::int32_t i = FloorInt(Limit(s * static_cast<float>(l.width)));
    const std::int32_t j = FloorInt(Limit(t * static_cast<float>(l.height)));
    return TexelAt<F>(u, l,
                      ColumnOffset(u, l, Wrap(i, l.wrapS, l.width)) +
                          RowOffset(u, l, Wrap(j, l.wrapT, l.height)));
}

template <TexFormat F>
inline std::uint32_t Linear(const TextureUnit& u, const TextureLevel& l, float s, float t) {
    const float x = Limit(s * static_cast<float>(l.width) - 0.5f);
    const float y = Limit(t * static_cast<float>(l.height) - 0.5f);
    const std::int32_t i0 = FloorInt(x), j0 = FloorInt(y);
    const auto wx = static_cast<std::uint32_t>((x - static_cast<float>(i0)) * 256.0f + 0.5f);
    const auto wy = static_cast<std::uint32_t>((y - static_cast<float>(j0)) * 256.0f + 0.5f);
    const std::uint32_t a = ColumnOffset(u, l, Wrap(i0, l.wrapS, l.width));
    const std::uint32_t b = ColumnOffset(u, l, Wrap(i0 + 1, l.wrapS, l.width));
    const std::uint32_t c = RowOffset(u, l, Wrap(j0, l.wrapT, l.height));
    const std::uint32_t d = RowOffset(u, l, Wrap(j0 + 1, l.wrapT, l.height));
    return Bilinear(TexelAt<F>(u, l, a + c), TexelAt<F>(u, l, b + c), TexelAt<F>(u, l, a + d),
                    TexelAt<F>(u, l, b + d), wx, wy);
}

template <TexFormat F, bool Linear_>
inline std::uint32_t Filter(const TextureUnit& u, const TextureLevel& l, float s, float t) {
    if constexpr (Linear_)
        return Linear<F>(u, l, s, t);
    else
        return Nearest<F>(u, l, s, t);
}

// lambda = log2 rho at a pixel whose texture coordinates are (s, t) and 1/w is inv.
inline float Lambda(const TextureUnit& u, const LodDerivatives& d, float s, float t, float inv,
                    const Log2Table& log2) {
    const float ux = (d.sx - s * d.qx) * inv * u.width0;
    const float vx = (d.tx - t * d.qx) * inv * u.height0;
    const float uy = (d.sy - s * d.qy) * inv * u.width0;
    const float vy = (d.ty - t * d.qy) * inv * u.height0;
    const float rho2 = std::max(ux * ux + vx * vx, uy * uy + vy * vy);
    return 0.5f * FastLog2(rho2, log2);
}

template <TexFormat F, int FilterIndex>
void Sample(const TextureUnit& u, const Span& sp, std::int32_t first, std::int32_t count,
            const LodDerivatives& d, TexelBlock* out) {
    constexpr auto kMin = static_cast<MinFilter>(FilterIndex >> 1);
    constexpr bool kMagLinear = (FilterIndex & 1) != 0;
    constexpr bool kMinLinearTexels = kMin == kMinLinear || kMin == kMinLN || kMin == kMinLL;
    // Without mipmaps and with one filter for both, lambda changes nothing.
    constexpr bool kNeedsLod =
        !((kMin == kMinNearest && !kMagLinear) || (kMin == kMinLinear && kMagLinear));
    const Log2Table& log2 = Log2Mantissa();
    const std::int32_t last = u.levels - 1;
    // An affine primitive (1/w the same at every pixel) has one 1/w and, its derivatives being
    // 0, one lambda at every pixel: both are formed once, from the first pixel, and are the
    // values every pixel would form.
    const bool affine = sp.step[kAttrQ] == 0 && d.qx == 0 && d.qy == 0;
    float affineInv = 0, affineLambda = 0;
    if (affine) {
        affineInv = 1.0f / static_cast<float>(sp.base[kAttrQ] + first * sp.step[kAttrQ]);
        if constexpr (kNeedsLod) {
            const float s0 =
                static_cast<float>(sp.base[kAttrS] + first * sp.step[kAttrS]) * affineInv;
            const float t0 =
                static_cast<float>(sp.base[kAttrT] + first * sp.step[kAttrT]) * affineInv;
            affineLambda = Lambda(u, d, s0, t0, affineInv, log2);
        }
    }
    for (int i = 0; i < count; ++i) {
        const double px = first + i;
        const auto S = static_cast<float>(sp.base[kAttrS] + px * sp.step[kAttrS]);
        const auto T = static_cast<float>(sp.base[kAttrT] + px * sp.step[kAttrT]);
        const float inv =
            affine ? affineInv : 1.0f / static_cast<float>(sp.base[kAttrQ] + px * sp.step[kAttrQ]);
        const float s = S * inv, t = T * inv;
        std::uint32_t texel;
        if constexpr (!kNeedsLod) {
            texel = Filter<F, kMagLinear>(u, u.level[0], s, t);
        } else {
            const float lambda = affine ? affineLambda : Lambda(u, d, s, t, inv, log2);
            if (!(lambda > u.lodThreshold)) {
                texel = Filter<F, kMagLinear>(u, u.level[0], s, t);
            } else if constexpr (kMin == kMinNearest || kMin == kMinLinear) {
                texel = Filter<F, kMinLinearTexels>(u, u.level[0], s, t);
            } else if constexpr (kMin == kMinNN || kMin == kMinLN) {
                std::int32_t level = 0;
                if (lambda > 0.5f) {
                    const float up = lambda + 0.5f;
                    const auto c = static_cast<std::int32_t>(up);
                    level = c + (up > static_cast<float>(c) ? 1 : 0) - 1;
                }
                texel = Filter<F, kMinLinearTexels>(u, u.level[std::min(level, last)], s, t);
            } else {
                const auto base = static_cast<std::int32_t>(lambda); // lambda > 0 here
                if (base >= last) {
                    texel = Filter<F, kMinLinearTexels>(u, u.level[last], s, t);
                } else {
                    const auto w = static_cast<std::uint32_t>(
                        (lambda - static_cast<float>(base)) * 256.0f + 0.5f);
                    texel = Lerp(Filter<F, kMinLinearTexels>(u, u.level[base], s, t),
                                 Filter<F, kMinLinearTexels>(u, u.level[base + 1], s, t), w);
                }
            }
        }
        out->r[i] = static_cast<std::uint16_t>(texel >> 16 & 0xFF);
        out->g[i] = static_cast<std::uint16_t>(texel >> 8 & 0xFF);
        out->b[i] = static_cast<std::uint16_t>(texel & 0xFF);
        out->a[i] = static_cast<std::uint16_t>(texel >> 24);
    }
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
