// Texture sampling: one function template over the texel format and the filter combination, and
// one table of its 72 members, chosen per packet. A sampler fills the texel colours of a block of
// 8 pixels of a span.
//
// Chip behaviour:
// * Texel address = level address + kvx::ZnlTiledOffset(x x bytes per texel, y, tile rows,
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
    return std::clamp(i & mask, 0, size - 1);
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

template <TexFormat F>
inline std::uint32_t Fetch(const TextureUnit& u, const TextureLevel& l, std::int32_t i,
                           std::int32_t j) {
    const std::uint32_t tileRows = 1u << u.tileShift;
    if constexpr (IsIndex(F)) {
        const std::uint8_t index = l.texels[kvx::ZnlTiledOffset(
            static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(j), tileRows, l.pitch)];
        return u.palette[index];
    } else {
        std::uint16_t texel;
        std::memcpy(&texel,
                    l.texels + kvx::ZnlTiledOffset(static_cast<std::uint32_t>(i) * 2,
                                                   static_cast<std::uint32_t>(j), tileRows,
                                                   l.pitch),
                    2);
        return UnpackTexel16(FormatCode(F), texel);
    }
}

// a + (b - a) x w / 256 on the four bytes at once (two at a time in 16-bit halves), rounded.
inline std::uint32_t Lerp(std::uint32_t a, std::uint32_t b, std::uint32_t w) {
    const std::uint32_t iw = 256 - w;
    const std::uint32_t rb = ((a & 0x00FF00FF) * iw + (b & 0x00FF00FF) * w + 0x00800080) >> 8;
    const std::uint32_t ag =
        ((a >> 8 & 0x00FF00FF) * iw + (b >> 8 & 0x00FF00FF) * w + 0x00800080) >> 8;
    return (rb & 0x00FF00FF) | (ag & 0x00FF00FF) << 8;
}

template <TexFormat F>
inline std::uint32_t Nearest(const TextureUnit& u, const TextureLevel& l, float s, float t) {
    const std::int32_t i = FloorInt(Limit(s * static_cast<float>(l.width)));
    const std::int32_t j = FloorInt(Limit(t * static_cast<float>(l.height)));
    return Fetch<F>(u, l, Wrap(i, l.wrapS, l.width), Wrap(j, l.wrapT, l.height));
}

template <TexFormat F>
inline std::uint32_t Linear(const TextureUnit& u, const TextureLevel& l, float s, float t) {
    const float x = Limit(s * static_cast<float>(l.width) - 0.5f);
    const float y = Limit(t * static_cast<float>(l.height) - 0.5f);
    const std::int32_t i0 = FloorInt(x), j0 = FloorInt(y);
    const auto wx = static_cast<std::uint32_t>((x - static_cast<float>(i0)) * 256.0f + 0.5f);
    const auto wy = static_cast<std::uint32_t>((y - static_cast<float>(j0)) * 256.0f + 0.5f);
    const std::int32_t a = Wrap(i0, l.wrapS, l.width), b = Wrap(i0 + 1, l.wrapS, l.width);
    const std::int32_t c = Wrap(j0, l.wrapT, l.height), d = Wrap(j0 + 1, l.wrapT, l.height);
    const std::uint32_t top = Lerp(Fetch<F>(u, l, a, c), Fetch<F>(u, l, b, c), wx);
    const std::uint32_t bottom = Lerp(Fetch<F>(u, l, a, d), Fetch<F>(u, l, b, d), wx);
    return Lerp(top, bottom, wy);
}

template <TexFormat F, bool Linear_>
inline std::uint32_t Filter(const TextureUnit& u, const TextureLevel& l, float s, float t) {
    if constexpr (Linear_)
        return Linear<F>(u, l, s, t);
    else
        return Nearest<F>(u, l, s, t);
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
    for (int i = 0; i < count; ++i) {
        const double px = first + i;
        const auto S = static_cast<float>(sp.base[kAttrS] + px * sp.step[kAttrS]);
        const auto T = static_cast<float>(sp.base[kAttrT] + px * sp.step[kAttrT]);
        const auto Q = static_cast<float>(sp.base[kAttrQ] + px * sp.step[kAttrQ]);
        const float inv = 1.0f / Q;
        const float s = S * inv, t = T * inv;
        std::uint32_t texel;
        if constexpr (!kNeedsLod) {
            texel = Filter<F, kMagLinear>(u, u.level[0], s, t);
        } else {
            const float ux = (d.sx - s * d.qx) * inv * u.width0;
            const float vx = (d.tx - t * d.qx) * inv * u.height0;
            const float uy = (d.sy - s * d.qy) * inv * u.width0;
            const float vy = (d.ty - t * d.qy) * inv * u.height0;
            const float rho2 = std::max(ux * ux + vx * vx, uy * uy + vy * vy);
            const float lambda = 0.5f * FastLog2(rho2, log2);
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
